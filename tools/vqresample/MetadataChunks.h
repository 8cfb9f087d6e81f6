// The bytes of the metadata chunks that vqresample writes itself, because
// libsndfile writes them for no container (cue labels, region lengths, RF64
// cue points and loops, AIFF loops) or writes them incompletely (smpl without
// its manufacturer and sampler fields, cart with its tag text altered). Every
// sample position in them goes through a CPositionScale.
//
// libsndfile pads a chunk it is handed to a multiple of four bytes with
// zeros; the lists built here are already a multiple of four, so no bytes
// appear outside their subchunks.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

#include "IffChunks.h"
#include "PositionScale.h"

// A cue point: where it is, and its label.
struct MetadataCue {
  uint32_t id = 0;
  uint32_t position = 0;      // play-order position (the RIFF cue's dwPosition)
  uint32_t sampleOffset = 0;  // the frame it marks
  std::string label;
};

class CMetadataChunks {
 public:
  using Bytes = std::vector<uint8_t>;

  // RIFF 'cue ' chunk: every point in the data chunk.
  static Bytes RiffCue(const std::vector<MetadataCue>& cues, const CPositionScale& scale);
  // RIFF 'LIST' of type 'adtl': the input's own list with its ltxt region
  // lengths rescaled (labl and note as they are), else labels built from the
  // cue names. Empty when there is nothing to write.
  static Bytes RiffAdtl(const Bytes* inputAdtl, const std::vector<MetadataCue>& cues,
                        const CPositionScale& scale);
  // A RIFF 'LIST' (its type, then subchunks) rebuilt with every subchunk a
  // multiple of four bytes long, text subchunks padded with NULs inside their
  // size; empty if the list is malformed.
  static Bytes AlignList(const Bytes& list);
  // RIFF 'smpl' of the input, its loops and sample period carried to the new
  // rate (a loop's end, the last sample it plays, follows the exclusive end).
  // False if the chunk is malformed.
  static bool RescaleSmpl(Bytes* smpl, const CPositionScale& scale, int outRate);
  // RIFF 'smpl' made from libsndfile's instrument (an AIFF instrument).
  static Bytes RiffSmpl(const SF_INSTRUMENT& instrument, const CPositionScale& scale, int outRate);
  // 'cart' with its post timers (sample positions) rescaled; false if short.
  static bool RescaleCart(Bytes* cart, const CPositionScale& scale);
  // AIFF 'MARK' for the loop ends and the cues, and 'INST' for the
  // instrument (null: none). The loops' markers come first, each its own:
  // libsndfile takes the first two per loop for the loops, the rest for cues.
  static void Aiff(const std::vector<MetadataCue>& cues, const SF_INSTRUMENT* instrument,
                   const CPositionScale& scale, Bytes* mark, Bytes* inst);

  // Readers for the RIFF chunks libsndfile parses in WAV but not in RF64:
  // the points of a 'cue ' chunk, the labels of an 'adtl' list (by cue id),
  // the instrument of a 'smpl' chunk. False (or nothing) if malformed.
  static std::vector<MetadataCue> ParseRiffCue(const Bytes& cue);
  static void ParseLabels(const Bytes& adtl, std::vector<MetadataCue>* pCues);
  static bool ParseSmpl(const Bytes& smpl, SF_INSTRUMENT* pInstrument);

  static uint32_t Le32(const uint8_t* p) { return CIffChunks::Read32(p, true); }
  static void PutLe32(uint8_t* p, uint32_t v) { CIffChunks::Write32(p, v, true); }
};
