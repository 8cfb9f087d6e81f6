// Edits the header of a finished RIFF or RF64 WAVE file in place, for what
// libsndfile cannot be told: the exact WAVE_FORMAT_EXTENSIBLE channel mask
// (it writes only masks that map one speaker to each channel, and a default
// for a few channel counts otherwise) and the PEAK chunk it always adds to
// RF64 float files, whose time stamp makes equal runs differ (it becomes a
// JUNK chunk of zeros, so nothing moves).
#pragma once

#include <cstdint>
#include <string>

class CWaveHeaderPatch {
 public:
  // The chunks before the audio data of the file open read/write at fd:
  // sets the extensible format's mask if setMask, turns PEAK into JUNK if
  // removePeak. False with a message on a read or write error; a file that
  // is no WAVE file, or has no extensible format, is left alone.
  static bool Apply(int fd, bool setMask, uint32_t mask, bool removePeak, std::string* pError);
};
