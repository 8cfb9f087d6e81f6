// Names and properties of libsndfile container and sample formats, and the
// choice of the output format for a conversion.
#pragma once

#include <cstdint>
#include <string>

class CSoundFormat {
 public:
  // Largest file a container with 32-bit size fields can describe.
  static constexpr int64_t k32BitLimit = 0xFFFFFFFFll;
  // Room kept below that limit for the header and metadata chunks.
  static constexpr int64_t kHeaderAllowance = int64_t{1} << 20;

  // libsndfile major format (SF_FORMAT_WAV, ...) for a name such as "wav", or 0.
  static int ParseContainer(const std::string& name);
  // libsndfile subtype (SF_FORMAT_PCM_16, ...) for a name such as "pcm16", or 0.
  static int ParseSubtype(const std::string& name);
  static std::string ContainerName(int format);
  static std::string SubtypeName(int format);
  // The usual file name extension of a container, without the dot.
  static std::string Extension(int format);
  // The container a file name's extension stands for (case-insensitive), or
  // 0 for an unknown or missing extension. Ogg files hold Vorbis unless the
  // name ends in .opus, for which pOggSubtype (if given) gets SF_FORMAT_OPUS.
  static int ContainerOfName(const std::string& path, int* pSubtype = nullptr);
  // Comma-separated, for help texts: only containers this libsndfile can write.
  static std::string ContainerNames();
  static std::string SubtypeNames();

  // Bits of a linear integer subtype (8, 16, 24, 32), 0 for any other subtype.
  static int IntegerBits(int format);
  static bool IsFloatingPoint(int format);
  // Bytes of one sample for subtypes of fixed width, else 0.
  static int BytesPerSample(int format);
  // Upper bound of the sample data's size in bytes.
  static int64_t DataBytes(int format, int channels, int64_t frames);
  // Whether the container's size fields are 32 bits wide.
  static bool Has32BitSizes(int format);

  // Whether libsndfile can write this exact format (tried on a discarding
  // virtual file, so that formats it accepts but cannot write are known).
  static bool Writable(int format, int channels, int sampleRate);
  // Whether libsndfile streams this container to a pipe by itself.
  static bool StreamsNatively(int format);
  // Whether this format goes down a pipe: natively, or with the header
  // written in advance with the final length (fixed-width samples in the
  // containers whose header libsndfile writes that way).
  static bool Streamable(int format);
  // Containers whose header is written once more, complete, before the
  // first sample, and cut to its true length (nothing else is in the file
  // yet): the codec streams (FLAC, Ogg, MPEG) write their own.
  static bool RewritesHeader(int format);

  // The output format: the requested container (0 = the one the output's
  // name stands for, else the input's) with the requested subtype, else the
  // input's subtype or the nearest one the container takes; for a pipe
  // without a container asked for, one that cannot be streamed gives way to
  // au. WAV takes the extensible header for float samples, and for a channel
  // layout that plain WAV cannot say (layout), wherever that header takes
  // the samples. False with a message when no writable format results.
  static bool ChooseOutput(int inputFormat, int container, int subtype, int channels,
                           int sampleRate, bool pipe, bool layout, int* pFormat,
                           std::string* pError);
};
