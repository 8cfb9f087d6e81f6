// vq_wav_fixture: makes the WAVE files the vqhost comparison converts, and
// compares two WAVE files' sample data byte for byte, through libsndfile.
//   vq_wav_fixture make OUT.wav float|pcm16|pcm24 CHANNELS FRAMES
//   vq_wav_fixture compare A.wav B.wav
//   vq_wav_fixture bits IN.wav                 (first channel, one bit pattern a line)
//   vq_wav_fixture stream IN.wav RATE BLOCK    (the engine's raw stream, likewise)
// The last two serve the Windows demo's script client: integers cross into a
// script exactly, and the raw stream (blocks of BLOCK, then the flush) is what
// a script that feeds the resampler object block by block must reproduce.
// The signal: per channel a tone of its own, a full-scale square burst whose
// overshoot after resampling must clip in integer formats, and quiet noise;
// float files also carry a NaN and an infinity, which both tools read as 0.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Lcg.h"
#include "ResampleEngine.h"

namespace {

constexpr int kRate = 44100;

int Usage() {
  std::fprintf(stderr,
               "usage: vq_wav_fixture make OUT.wav float|pcm16|pcm24 CHANNELS FRAMES\n"
               "       vq_wav_fixture compare A.wav B.wav\n"
               "       vq_wav_fixture bits IN.wav\n"
               "       vq_wav_fixture stream IN.wav RATE BLOCK\n");
  return 2;
}

// The first channel of a file as singles.
bool ReadChannel(const char* path, std::vector<float>* samples, int* rate) {
  SF_INFO info = {};
  SNDFILE* file = sf_open(path, SFM_READ, &info);
  if (!file) {
    std::fprintf(stderr, "vq_wav_fixture: cannot read %s: %s\n", path, sf_strerror(nullptr));
    return false;
  }
  std::vector<float> frames(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  const sf_count_t got = sf_readf_float(file, frames.data(), info.frames);
  sf_close(file);
  samples->clear();
  for (sf_count_t i = 0; i < got; ++i)
    samples->push_back(frames[static_cast<size_t>(i * info.channels)]);
  *rate = info.samplerate;
  return true;
}

void PrintBits(const float* x, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &x[i], sizeof bits);
    std::printf("%u\n", bits);
  }
}

int Bits(const char* path) {
  std::vector<float> x;
  int rate = 0;
  if (!ReadChannel(path, &x, &rate)) return 1;
  PrintBits(x.data(), x.size());
  return 0;
}

int Stream(const char* path, int outRate, int block) {
  std::vector<float> x;
  int rate = 0;
  if (!ReadChannel(path, &x, &rate)) return 1;
  CResampleEngine engine;
  if (block < 1 || engine.Initialize(rate, outRate, 3, 0, block) != 0) {
    std::fprintf(stderr, "vq_wav_fixture: the engine refuses %d Hz to %d Hz in blocks of %d\n",
                 rate, outRate, block);
    return 1;
  }
  std::vector<float> out(static_cast<size_t>(engine.GetMaximumNofOutputSamples(block)));
  // The blocks, then the flush (a block of no samples).
  for (size_t at = 0;;) {
    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(block), x.size() - at));
    int count = 0;
    if (engine.DoBlock(n, n ? x.data() + at : nullptr, &count, out.data()) != 0) {
      std::fprintf(stderr, "vq_wav_fixture: the engine refused the block at sample %zu\n", at);
      return 1;
    }
    PrintBits(out.data(), static_cast<size_t>(count));
    if (n == 0) break;
    at += static_cast<size_t>(n);
  }
  return 0;
}

int Make(const char* path, const std::string& kind, int channels, long frames) {
  const bool isFloat = kind == "float";
  const int bits = kind == "pcm16" ? 16 : (kind == "pcm24" ? 24 : 0);
  if ((!isFloat && bits == 0) || channels < 1 || channels > 8 || frames < 1) return Usage();
  SF_INFO info = {};
  info.samplerate = kRate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV |
                (isFloat ? SF_FORMAT_FLOAT : (bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24));
  SNDFILE* file = sf_open(path, SFM_WRITE, &info);
  if (!file) {
    std::fprintf(stderr, "vq_wav_fixture: cannot write %s: %s\n", path, sf_strerror(nullptr));
    return 1;
  }
  const double pi = 3.14159265358979323846;
  std::vector<float> data(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  vqtest::CLcg lcg(12345);
  for (long i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      const double noise = (static_cast<double>(lcg.Next() >> 8) / 16777216.0 - 0.5) * 0.002;
      const double t = static_cast<double>(i) / kRate;
      double v = 0.6 * std::sin(2.0 * pi * (440.0 + 317.0 * c) * t) + noise;
      // A square burst in the second quarter.
      if (i > frames / 4 && i < frames / 2)
        v = std::sin(2.0 * pi * 1000.0 * t) >= 0.0 ? 0.98 : -0.98;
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
    // Left-justified codes of the file's width.
    const double scale = std::ldexp(1.0, bits - 1);
    std::vector<int> codes(data.size());
    for (size_t k = 0; k < data.size(); ++k) {
      const double v = std::fmax(-1.0, std::fmin((scale - 1.0) / scale, data[k]));
      codes[k] = static_cast<int>(std::lrint(v * scale)) * (1 << (32 - bits));
    }
    ok = sf_writef_int(file, codes.data(), frames) == frames;
  }
  ok = sf_close(file) == 0 && ok;
  if (!ok) std::fprintf(stderr, "vq_wav_fixture: write error in %s\n", path);
  return ok ? 0 : 1;
}

int BytesPerSample(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 0;
  }
}

// The sample data as stored; false unless it holds all the declared frames.
bool ReadRaw(const char* path, SF_INFO* info, std::vector<unsigned char>* bytes) {
  *info = SF_INFO{};
  SNDFILE* file = sf_open(path, SFM_READ, info);
  if (!file) {
    std::fprintf(stderr, "vq_wav_fixture: cannot read %s: %s\n", path, sf_strerror(nullptr));
    return false;
  }
  // sf_read_raw takes whole frames only.
  const size_t frameBytes =
      static_cast<size_t>(BytesPerSample(info->format)) * static_cast<size_t>(info->channels);
  std::vector<unsigned char> chunk(frameBytes * 4096);
  bytes->clear();
  while (frameBytes > 0) {
    const sf_count_t n = sf_read_raw(file, chunk.data(), static_cast<sf_count_t>(chunk.size()));
    if (n <= 0) break;
    bytes->insert(bytes->end(), chunk.begin(), chunk.begin() + n);
  }
  sf_close(file);
  if (frameBytes == 0 || bytes->size() != frameBytes * static_cast<size_t>(info->frames)) {
    std::fprintf(stderr, "vq_wav_fixture: read %zu data bytes of %s, expected %lld frames of %zu\n",
                 bytes->size(), path, static_cast<long long>(info->frames), frameBytes);
    return false;
  }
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
  if (argc == 3 && std::strcmp(argv[1], "bits") == 0) return Bits(argv[2]);
  if (argc == 5 && std::strcmp(argv[1], "stream") == 0)
    return Stream(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  return Usage();
}
