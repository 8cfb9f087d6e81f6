// vqresample's reading path on arbitrary file bytes: the bytes become a file
// that the tool's reader opens through libsndfile, the tool's metadata reader
// parses its chunks (cue points, labels, loops, FLAC tags), then the tool's
// read loop (chunks of interleaved frames, non-finite samples read as 0)
// feeds the first channel through the tool's channel converter to the output
// rate the tool would use, and the output length must be the one the ratio
// implies.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ChannelConverter.h"
#include "FileConverter.h"
#include "FuzzSupport.h"
#include "SoundFileReader.h"
#include "SoundMetadata.h"

namespace {

constexpr int64_t kChunkFrames = 1024;
constexpr int64_t kMaxFrames = 1 << 16;  // beyond this only reading goes on
constexpr int kMaxChannels = 64;

// The bytes as a file with a path, without touching the file system.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, size_t size) {
    fd = memfd_create("input", MFD_CLOEXEC);
    if (fd < 0) return;
    size_t done = 0;
    while (done < size) {
      const ssize_t w = write(fd, data + done, size - done);
      if (w <= 0) break;
      done += static_cast<size_t>(w);
    }
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  ~MemoryFile() {
    if (fd >= 0) close(fd);
  }
  bool ok() const { return fd >= 0; }
  const std::string& Path() const { return path; }

 private:
  int fd = -1;
  std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFile file(data, size);
  if (!file.ok()) return 0;
  CSoundFileReader reader;
  std::string error;
  if (!reader.Open(file.Path(), &error)) return 0;
  const int channels = reader.Channels();
  const int32_t inRate = reader.SampleRate();
  FUZZ_CHECK(channels >= 1 && inRate >= 1, "reader accepted %d channels at %d Hz", channels,
             inRate);
  if (channels > kMaxChannels) return 0;
  CSoundMetadata metadata;
  metadata.Read(reader.Handle(), reader.Format(), reader.Descriptor());
  (void)metadata.NeedsExtensible();

  const int32_t outRate = inRate == 48000 ? 44100 : 48000;
  CChannelConverter converter;
  bool converting = CFileConverter::CheckRates(inRate, outRate, &error) &&
                    converter.Initialize(inRate, outRate) == 0;

  const size_t nofChannels = static_cast<size_t>(channels);
  std::vector<float> frames(static_cast<size_t>(kChunkFrames) * nofChannels +
                            fuzz::GuardedBuffer::kGuard);
  std::vector<float> x(static_cast<size_t>(kChunkFrames));
  std::vector<float> out;
  int64_t framesRead = 0;
  float largest = 0.0f;  // of the samples converted
  for (int chunks = 0; chunks < 4096; ++chunks) {
    const float guard = fuzz::FromBits(fuzz::GuardedBuffer::kPattern);
    for (size_t i = kChunkFrames * nofChannels; i < frames.size(); ++i) frames[i] = guard;
    const int64_t got = reader.Read(frames.data(), kChunkFrames, &error);
    for (size_t i = kChunkFrames * nofChannels; i < frames.size(); ++i)
      FUZZ_CHECK(fuzz::Bits(frames[i]) == fuzz::GuardedBuffer::kPattern,
                 "read wrote past the chunk");
    if (got <= 0) break;
    FUZZ_CHECK(got <= kChunkFrames, "read %lld frames into a chunk of %lld",
               static_cast<long long>(got), static_cast<long long>(kChunkFrames));
    if (converting && framesRead + got <= kMaxFrames) {
      for (int64_t i = 0; i < got; ++i) {
        const float v = frames[static_cast<size_t>(i) * nofChannels];
        x[static_cast<size_t>(i)] = std::isfinite(v) ? v : 0.0f;
        largest = std::fmax(largest, std::fabs(x[static_cast<size_t>(i)]));
      }
      const int32_t status = converter.Process(x.data(), got, out);
      FUZZ_CHECK(status == 0, "conversion of %d Hz failed: %d", inRate, status);
    } else {
      converting = false;
    }
    framesRead += got;
  }
  if (converting) {
    const int32_t status = converter.Finish(out);
    FUZZ_CHECK(status == 0, "flush of %d Hz failed: %d", inRate, status);
    const int64_t expected = CChannelConverter::OutputLength(framesRead, inRate, outRate);
    FUZZ_CHECK(static_cast<int64_t>(out.size()) == expected,
               "%lld frames at %d Hz gave %zu outputs, expected %lld",
               static_cast<long long>(framesRead), inRate, out.size(),
               static_cast<long long>(expected));
    if (largest <= 1e6f)
      for (float v : out) FUZZ_CHECK(std::isfinite(v), "non-finite output from finite samples");
  }
  return 0;
}
