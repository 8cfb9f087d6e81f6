// Edits of a RIFF-style header (WAV, RIFX, RF64) held in memory, where
// libsndfile's own header is not what the file needs. The writer applies
// them to the header it sends down a pipe and, after closing, to a file's
// first bytes.
#pragma once

#include <cstdint>
#include <vector>

class CRiffHeader {
 public:
  // Whether the bytes begin a RIFF, RIFX or RF64 WAVE header.
  static bool Is(const std::vector<unsigned char>& header);
  // Sets the data chunk's size and the fact chunk's frame count (in a
  // plain RIFF or RIFX header; RF64 keeps them in ds64).
  static void SetLengths(std::vector<unsigned char>& header, uint32_t dataBytes, uint32_t frames);
  // Turns a PEAK chunk into a JUNK chunk of zeros: its time stamp would
  // make the same samples give different bytes, and libsndfile writes one
  // into RF64 float files whatever it is told. True if there was one.
  static bool RetirePeak(std::vector<unsigned char>& header);
  // Sets the channel mask of a WAVE_FORMAT_EXTENSIBLE format chunk, which
  // libsndfile writes only for layouts of one known speaker per channel.
  // False if the header has no such chunk.
  static bool SetChannelMask(std::vector<unsigned char>& header, uint32_t mask);
};
