// The number of frames a sound file's header declares, read from the header
// itself. libsndfile trims a declared length to what the file holds, so a
// truncated file would otherwise read as a complete, shorter one. Knows
// WAV (RIFF, RIFX, RF64), W64, AIFF/AIFC, AU, CAF and FLAC; other
// containers, and headers that leave the length open (a stream's), declare
// nothing.
#pragma once

#include <cstdint>
#include <string>

class CDeclaredLength {
 public:
  static constexpr int64_t kUnknown = -1;

  struct Header {
    int64_t frames = kUnknown;
    // Set when the header points past the file's end in a way that leaves
    // no length to compare (an AU's data offset beyond the file).
    std::string damage;
  };

  // Reads the header of the file open as fd (by position, so the file's
  // offset stays where it is).
  static Header Read(int fd);
};
