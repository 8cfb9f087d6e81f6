#include "ConversionSteps.h"

#include "ChannelPump.h"

namespace {

bool Fail(std::string* pError, const std::string& message) {
  *pError = message;
  return false;
}

}  // namespace

bool CConversionSteps::CheckNames(const std::string& input, const std::string& output,
                                  const std::string& outputName,
                                  const std::function<bool()>& sameFile,
                                  const std::function<bool()>& outputIsFolder,
                                  std::string* pError) {
  if (output.empty()) return Fail(pError, "no output file given");
  if (input.empty()) return Fail(pError, "no input file given");
  if (sameFile()) return Fail(pError, "the output '" + outputName + "' is the input file");
  if (outputIsFolder()) return Fail(pError, "the output '" + outputName + "' is a folder");
  return true;
}

bool CConversionSteps::CheckRates(int64_t in, int64_t out, std::string* pError) {
  for (int64_t rate : {in, out}) {
    if (rate < kMinRate || rate > kMaxRate)
      return Fail(pError, "unsupported sample rate " + std::to_string(rate) + " Hz (the range is " +
                              std::to_string(kMinRate) + " to " + std::to_string(kMaxRate) +
                              " Hz)");
  }
  if (out > in * kMaxRatio || in > out * kMaxRatio)
    return Fail(pError, "cannot convert " + std::to_string(in) + " Hz to " + std::to_string(out) +
                            " Hz: the ratio exceeds " + std::to_string(kMaxRatio) + ":1");
  return true;
}

std::string CConversionSteps::CannotConvert(int32_t in, int32_t out, const char* why) {
  return "cannot convert " + std::to_string(in) + " Hz to " + std::to_string(out) + " Hz: " + why;
}

int64_t CConversionSteps::ChunkFrames(int32_t in, int32_t out) {
  int64_t frames = kChunkFrames;
  while (frames > 256 && static_cast<double>(frames) * out / in > 262144.0) frames /= 2;
  return frames;
}

bool CConversionSteps::Interleave(std::vector<std::vector<float>>& rows,
                                  std::vector<float>* pFrames, int64_t* pCount,
                                  std::string* pError) {
  const size_t n = rows[0].size();
  for (const auto& row : rows)
    if (row.size() != n) return Fail(pError, "internal error: channels produced different lengths");
  *pCount = static_cast<int64_t>(n);
  if (n == 0) return true;
  const size_t channels = rows.size();
  pFrames->resize(n * channels);
  float* frames = pFrames->data();
  for (size_t c = 0; c < channels; ++c)
    for (size_t i = 0; i < n; ++i) frames[i * channels + c] = rows[c][i];
  for (auto& row : rows) row.clear();
  return true;
}

bool CConversionSteps::CheckLength(int64_t written, int64_t framesRead, int32_t in, int32_t out,
                                   std::string* pError) {
  const int64_t expected = CChannelPump::OutputLength(framesRead, in, out);
  if (written == expected) return true;
  return Fail(pError, "internal error: wrote " + std::to_string(written) + " frames instead of " +
                          std::to_string(expected));
}
