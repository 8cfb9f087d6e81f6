#include "WaveFileWriter.h"

#include <cstring>

namespace {

constexpr WORD kFormatPcm = 1;
constexpr WORD kFormatFloat = 3;
constexpr WORD kFormatExtensible = 0xFFFE;
// The sub-format GUID's bytes after its first two, which carry the plain tag:
// {0000xxxx-0000-0010-8000-00AA00389B71}.
constexpr unsigned char kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// libsndfile's channel mask for a channel count.
DWORD ChannelMask(int channels) {
  switch (channels) {
    case 1: return 0x4;   // front centre
    case 2: return 0x3;   // front left, right
    case 4: return 0x33;  // quad
    case 6: return 0x3F;  // 5.1
    case 8: return 0xFF;  // 7.1
    default: return 0;
  }
}
// Room left for the data chunk in a RIFF file of at most 4 GiB.
constexpr int64_t kMaxDataBytes = 0xFFFFFFFFll - 4096;

bool Fail(std::string* pError, const std::string& message) {
  *pError = message;
  return false;
}

void Put16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void Put32(unsigned char* p, DWORD v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>(v >> (8 * k));
}

bool WriteAll(HMMIO file, const void* p, LONG n) {
  return mmioWrite(file, static_cast<const char*>(p), n) == n;
}

}  // namespace

CWaveFileWriter::~CWaveFileWriter() {
  Abandon();
}

bool CWaveFileWriter::Open(const std::wstring& path, const CSampleCodec& sampleCodec,
                           int nofChannels, int32_t sampleRate, bool extensible,
                           std::string* pError) {
  Abandon();
  finalPath = path;
  tempPath = path + L".vqtmp";
  codec = sampleCodec;
  channels = nofChannels;
  framesWritten = bytesWritten = clippedSamples = 0;
  factValueOffset = -1;

  std::vector<wchar_t> name(tempPath.begin(), tempPath.end());
  name.push_back(L'\0');
  file = mmioOpenW(name.data(), nullptr, MMIO_CREATE | MMIO_WRITE | MMIO_ALLOCBUF | MMIO_EXCLUSIVE);
  if (!file) {
    tempPath.clear();
    return Fail(pError, "cannot create the output file");
  }

  const bool isFloat = codec.GetKind() == CSampleCodec::Kind::Float;
  const bool wide = isFloat || extensible;
  const WORD tag = isFloat ? kFormatFloat : kFormatPcm;
  const unsigned blockAlign = static_cast<unsigned>(channels * codec.BytesPerSample());
  unsigned char fmt[40] = {};
  Put16(fmt + 0, wide ? kFormatExtensible : tag);
  Put16(fmt + 2, static_cast<unsigned>(channels));
  Put32(fmt + 4, static_cast<DWORD>(sampleRate));
  Put32(fmt + 8, static_cast<DWORD>(sampleRate) * blockAlign);
  Put16(fmt + 12, blockAlign);
  Put16(fmt + 14, static_cast<unsigned>(codec.Bits()));
  if (wide) {
    Put16(fmt + 16, 22);                                   // cbSize
    Put16(fmt + 18, static_cast<unsigned>(codec.Bits()));  // valid bits
    Put32(fmt + 20, ChannelMask(channels));
    Put16(fmt + 24, tag);
    std::memcpy(fmt + 26, kSubFormatTail, sizeof kSubFormatTail);
  }
  const LONG fmtSize = wide ? 40 : 16;

  riff = {};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  MMCKINFO chunk = {};
  chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
  bool ok = mmioCreateChunk(file, &riff, MMIO_CREATERIFF) == MMSYSERR_NOERROR &&
            mmioCreateChunk(file, &chunk, 0) == MMSYSERR_NOERROR && WriteAll(file, fmt, fmtSize) &&
            mmioAscend(file, &chunk, 0) == MMSYSERR_NOERROR;
  if (ok && wide) {
    chunk = {};
    chunk.ckid = mmioFOURCC('f', 'a', 'c', 't');
    const DWORD zero = 0;
    ok = mmioCreateChunk(file, &chunk, 0) == MMSYSERR_NOERROR;
    if (ok) factValueOffset = mmioSeek(file, 0, SEEK_CUR);
    ok = ok && factValueOffset >= 0 && WriteAll(file, &zero, 4) &&
         mmioAscend(file, &chunk, 0) == MMSYSERR_NOERROR;
  }
  if (ok && isFloat) {
    const std::vector<unsigned char> pad(8 + 8 * static_cast<size_t>(channels), 0);
    chunk = {};
    chunk.ckid = mmioFOURCC('P', 'A', 'D', ' ');
    ok = mmioCreateChunk(file, &chunk, 0) == MMSYSERR_NOERROR &&
         WriteAll(file, pad.data(), static_cast<LONG>(pad.size())) &&
         mmioAscend(file, &chunk, 0) == MMSYSERR_NOERROR;
  }
  data = {};
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  ok = ok && mmioCreateChunk(file, &data, 0) == MMSYSERR_NOERROR;
  if (!ok) {
    Abandon();
    return Fail(pError, "cannot write the output file's header");
  }
  return true;
}

bool CWaveFileWriter::Write(const float* pFrames, int64_t frames, std::string* pError) {
  if (!file) return Fail(pError, "output is not open");
  if (frames <= 0) return true;
  const size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(channels);
  const size_t size = samples * static_cast<size_t>(codec.BytesPerSample());
  if (bytesWritten + static_cast<int64_t>(size) > kMaxDataBytes)
    return Fail(pError, "the output would exceed the 4 GiB a WAVE file can hold");
  bytes.resize(size);
  clippedSamples += static_cast<int64_t>(codec.Encode(pFrames, samples, bytes.data()));
  if (!WriteAll(file, bytes.data(), static_cast<LONG>(size)))
    return Fail(pError, "write error in the output file");
  framesWritten += frames;
  bytesWritten += static_cast<int64_t>(size);
  return true;
}

bool CWaveFileWriter::Finish(std::string* pError) {
  // Ascending out of a created chunk writes its size (and an odd chunk's pad byte).
  bool ok = mmioAscend(file, &data, 0) == MMSYSERR_NOERROR &&
            mmioAscend(file, &riff, 0) == MMSYSERR_NOERROR;
  if (ok && factValueOffset >= 0) {
    const DWORD value = static_cast<DWORD>(framesWritten);
    ok = mmioSeek(file, factValueOffset, SEEK_SET) == factValueOffset && WriteAll(file, &value, 4);
  }
  if (mmioClose(file, 0) != MMSYSERR_NOERROR) ok = false;
  file = nullptr;
  if (!ok) return Fail(pError, "cannot finish the output file");
  return true;
}

bool CWaveFileWriter::Commit(std::string* pError) {
  if (!file) return Fail(pError, "output is not open");
  if (!Finish(pError)) {
    Abandon();
    return false;
  }
  if (!MoveFileExW(tempPath.c_str(), finalPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    Abandon();
    return Fail(pError,
                "cannot move the result into place (error " + std::to_string(GetLastError()) + ")");
  }
  tempPath.clear();
  return true;
}

void CWaveFileWriter::Abandon() {
  if (file) mmioClose(file, 0);
  file = nullptr;
  if (!tempPath.empty()) DeleteFileW(tempPath.c_str());
  tempPath.clear();
}
