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
  // The usual file name extension of a container, without the dot.
  static std::string Extension(int format);
  static std::string ContainerNames();  // comma-separated, for help texts
  static std::string SubtypeNames();

  // Bits of a linear integer subtype (8, 16, 24, 32), 0 for any other subtype.
  static int IntegerBits(int format);
  static bool IsFloatingPoint(int format);
  // Whether libsndfile can write this container to a pipe.
  static bool Streamable(int format);

  // The output format: the input's container, subtype and byte order unless
  // container or subtype (0 = keep) say otherwise. A new container without a
  // subtype keeps the input's subtype when the container takes it, else takes
  // the nearest one it does. For a pipe without a container asked for, a
  // container that cannot be streamed gives way to au. WAV with float samples
  // takes the extensible header. False with a message when no valid format
  // results.
  static bool ChooseOutput(int inputFormat, int container, int subtype, int channels,
                           int sampleRate, bool pipe, int* pFormat, std::string* pError);
};
