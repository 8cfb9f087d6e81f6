// Names and properties of libsndfile container and sample formats, and the
// choice of the output format for a conversion.
#pragma once

#include <string>

class CSoundFormat {
 public:
  // libsndfile major format (SF_FORMAT_WAV, ...) for a name such as "wav", or 0.
  static int ParseContainer(const std::string& name);
  // libsndfile subtype (SF_FORMAT_PCM_16, ...) for a name such as "pcm16", or 0.
  static int ParseSubtype(const std::string& name);
  static std::string ContainerName(int format);
  static std::string SubtypeName(int format);
  static std::string ContainerNames();  // comma-separated, for help texts
  static std::string SubtypeNames();

  // Bits of a linear integer subtype (8, 16, 24, 32), 0 for any other subtype.
  static int IntegerBits(int format);
  static bool IsFloatingPoint(int format);

  // The output format: the input's container, subtype and byte order unless
  // container or subtype (0 = keep) say otherwise. A new container without a
  // subtype keeps the input's subtype when the container takes it, else takes
  // the nearest one it does. False with a message when no valid format results.
  static bool ChooseOutput(int inputFormat, int container, int subtype, int channels,
                           int sampleRate, int* pFormat, std::string* pError);
};
