// Small helpers that write and read test files with libsndfile directly, so
// the tests do not depend on the tool's own reader and writer.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

struct TestSound {
  SF_INFO info = {};
  std::vector<float> samples;  // interleaved
  std::vector<int> ints;       // interleaved, left-justified 32-bit codes

  int64_t Frames() const { return info.frames; }
  float At(int64_t frame, int channel) const { return samples[frame * info.channels + channel]; }
};

// A new file open for writing, or nullptr.
inline SNDFILE* CreateSound(const std::string& path, int format, int rate, int channels) {
  SF_INFO info = {};
  info.format = format;
  info.samplerate = rate;
  info.channels = channels;
  return sf_open(path.c_str(), SFM_WRITE, &info);
}

// Writes interleaved floats as they are (libsndfile's own conversion).
inline bool WriteSound(const std::string& path, int format, int rate, int channels,
                       const std::vector<float>& interleaved) {
  SNDFILE* f = CreateSound(path, format, rate, channels);
  if (f == nullptr) return false;
  const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
  const bool ok = sf_writef_float(f, interleaved.data(), frames) == frames;
  return sf_close(f) == 0 && ok;
}

// Writes interleaved left-justified 32-bit codes (exact for integer formats).
inline bool WriteSoundInts(const std::string& path, int format, int rate, int channels,
                           const std::vector<int>& interleaved) {
  SNDFILE* f = CreateSound(path, format, rate, channels);
  if (f == nullptr) return false;
  const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
  const bool ok = sf_writef_int(f, interleaved.data(), frames) == frames;
  return sf_close(f) == 0 && ok;
}

// Reads to the end, so that streams whose header leaves the length open
// (written to a pipe) read as well.
inline bool ReadSound(const std::string& path, TestSound* pSound) {
  *pSound = TestSound{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &pSound->info);
  if (f == nullptr) return false;
  const int channels = pSound->info.channels;
  std::vector<float> floats(4096 * static_cast<size_t>(channels));
  std::vector<int> ints(floats.size());
  sf_count_t n;
  while ((n = sf_readf_float(f, floats.data(), 4096)) > 0)
    pSound->samples.insert(pSound->samples.end(), floats.begin(), floats.begin() + n * channels);
  bool ok = sf_error(f) == SF_ERR_NO_ERROR && sf_seek(f, 0, SEEK_SET) == 0;
  while (ok && (n = sf_readf_int(f, ints.data(), 4096)) > 0)
    pSound->ints.insert(pSound->ints.end(), ints.begin(), ints.begin() + n * channels);
  ok = ok && pSound->ints.size() == pSound->samples.size();
  pSound->info.frames = static_cast<sf_count_t>(pSound->samples.size()) / channels;
  sf_close(f);
  return ok;
}

inline std::vector<float> Sine(int64_t frames, double frequency, double rate, double amplitude,
                               double phase = 0.0) {
  std::vector<float> x(static_cast<size_t>(frames));
  for (int64_t i = 0; i < frames; ++i)
    x[i] = static_cast<float>(
        amplitude * std::sin(2.0 * 3.14159265358979323846 * frequency * i / rate + phase));
  return x;
}
