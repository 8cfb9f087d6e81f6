// vq_wav_fixture: makes the WAVE files the vqhost comparison converts, and
// compares two WAVE files' sample data byte for byte, through libsndfile.
//   vq_wav_fixture make OUT.wav float|pcm16 CHANNELS FRAMES
//   vq_wav_fixture compare A.wav B.wav
// The signal: per channel a tone of its own, a full-scale square burst whose
// overshoot after resampling must clip in integer formats, and quiet noise;
// float files also carry a NaN and an infinity, which both tools read as 0.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;

int Usage() {
  std::fprintf(stderr,
               "usage: vq_wav_fixture make OUT.wav float|pcm16 CHANNELS FRAMES\n"
               "       vq_wav_fixture compare A.wav B.wav\n");
  return 2;
}

int Make(const char* path, const std::string& kind, int channels, long frames) {
  const bool isFloat = kind == "float";
  if ((!isFloat && kind != "pcm16") || channels < 1 || channels > 8 || frames < 1) return Usage();
  SF_INFO info = {};
  info.samplerate = kRate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | (isFloat ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
  SNDFILE* file = sf_open(path, SFM_WRITE, &info);
  if (!file) {
    std::fprintf(stderr, "vq_wav_fixture: cannot write %s: %s\n", path, sf_strerror(nullptr));
    return 1;
  }
  const double pi = 3.14159265358979323846;
  std::vector<float> data(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  uint32_t seed = 12345;
  for (long i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      seed = seed * 1664525u + 1013904223u;
      const double noise = (static_cast<double>(seed >> 8) / 16777216.0 - 0.5) * 0.002;
      const double t = static_cast<double>(i) / kRate;
      double v = 0.6 * std::sin(2.0 * pi * (440.0 + 317.0 * c) * t) + noise;
      // A square burst in the second quarter.
      if (i > frames / 4 && i < frames / 2) v = std::sin(2.0 * pi * 1000.0 * t) >= 0.0 ? 0.98 : -0.98;
      data[static_cast<size_t>(i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          static_cast<float>(v);
    }
  }
  if (isFloat && frames > 200) {
    data[100 * static_cast<size_t>(channels)] = std::numeric_limits<float>::quiet_NaN();
    data[200 * static_cast<size_t>(channels)] = std::numeric_limits<float>::infinity();
  }
  // Integer data written as codes, so the file holds exactly these values.
  bool ok;
  if (isFloat) {
    ok = sf_writef_float(file, data.data(), frames) == frames;
  } else {
    std::vector<short> codes(data.size());
    for (size_t k = 0; k < data.size(); ++k)
      codes[k] = static_cast<short>(std::lrint(std::fmax(-1.0, std::fmin(32767.0 / 32768.0, data[k])) * 32768.0));
    ok = sf_writef_short(file, codes.data(), frames) == frames;
  }
  ok = sf_close(file) == 0 && ok;
  if (!ok) std::fprintf(stderr, "vq_wav_fixture: write error in %s\n", path);
  return ok ? 0 : 1;
}

bool ReadRaw(const char* path, SF_INFO* info, std::vector<unsigned char>* bytes) {
  *info = SF_INFO{};
  SNDFILE* file = sf_open(path, SFM_READ, info);
  if (!file) {
    std::fprintf(stderr, "vq_wav_fixture: cannot read %s: %s\n", path, sf_strerror(nullptr));
    return false;
  }
  std::vector<unsigned char> chunk(1 << 16);
  bytes->clear();
  for (;;) {
    const sf_count_t n = sf_read_raw(file, chunk.data(), static_cast<sf_count_t>(chunk.size()));
    if (n <= 0) break;
    bytes->insert(bytes->end(), chunk.begin(), chunk.begin() + n);
  }
  sf_close(file);
  return true;
}

int Compare(const char* a, const char* b) {
  SF_INFO ia, ib;
  std::vector<unsigned char> da, db;
  if (!ReadRaw(a, &ia, &da) || !ReadRaw(b, &ib, &db)) return 1;
  const int subA = ia.format & SF_FORMAT_SUBMASK, subB = ib.format & SF_FORMAT_SUBMASK;
  if (ia.channels != ib.channels || ia.samplerate != ib.samplerate || subA != subB ||
      ia.frames != ib.frames) {
    std::fprintf(stderr,
                 "vq_wav_fixture: formats differ: %d ch %d Hz subtype 0x%x %lld frames vs "
                 "%d ch %d Hz subtype 0x%x %lld frames\n",
                 ia.channels, ia.samplerate, subA, static_cast<long long>(ia.frames), ib.channels,
                 ib.samplerate, subB, static_cast<long long>(ib.frames));
    return 1;
  }
  if (da != db) {
    size_t k = 0;
    while (k < da.size() && k < db.size() && da[k] == db[k]) ++k;
    std::fprintf(stderr, "vq_wav_fixture: sample data differ from byte %zu of %zu\n", k, da.size());
    return 1;
  }
  std::printf("identical: %d ch, %d Hz, %lld frames, %zu data bytes\n", ia.channels, ia.samplerate,
              static_cast<long long>(ia.frames), da.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "make") == 0)
    return Make(argv[2], argv[3], std::atoi(argv[4]), std::atol(argv[5]));
  if (argc == 4 && std::strcmp(argv[1], "compare") == 0) return Compare(argv[2], argv[3]);
  return Usage();
}
