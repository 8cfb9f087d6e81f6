#include "SoundFormat.h"

#include <sndfile.h>

namespace {

struct Name {
  const char* name;
  int format;
};

constexpr Name kContainers[] = {
    {"wav", SF_FORMAT_WAV},     {"wavex", SF_FORMAT_WAVEX}, {"w64", SF_FORMAT_W64},
    {"rf64", SF_FORMAT_RF64},   {"aiff", SF_FORMAT_AIFF},   {"au", SF_FORMAT_AU},
    {"caf", SF_FORMAT_CAF},     {"flac", SF_FORMAT_FLAC},   {"ogg", SF_FORMAT_OGG},
    {"mp3", SF_FORMAT_MPEG},    {"nist", SF_FORMAT_NIST},   {"voc", SF_FORMAT_VOC},
    {"ircam", SF_FORMAT_IRCAM}, {"mat4", SF_FORMAT_MAT4},   {"mat5", SF_FORMAT_MAT5},
    {"paf", SF_FORMAT_PAF},     {"svx", SF_FORMAT_SVX},     {"pvf", SF_FORMAT_PVF},
    {"htk", SF_FORMAT_HTK},     {"avr", SF_FORMAT_AVR},     {"sds", SF_FORMAT_SDS},
    {"xi", SF_FORMAT_XI},       {"mpc2k", SF_FORMAT_MPC2K}, {"wve", SF_FORMAT_WVE},
    {"sd2", SF_FORMAT_SD2},     {"raw", SF_FORMAT_RAW},
};

constexpr Name kSubtypes[] = {
    {"pcm8", SF_FORMAT_PCM_S8},         {"pcmu8", SF_FORMAT_PCM_U8},
    {"pcm16", SF_FORMAT_PCM_16},        {"pcm24", SF_FORMAT_PCM_24},
    {"pcm32", SF_FORMAT_PCM_32},        {"float", SF_FORMAT_FLOAT},
    {"double", SF_FORMAT_DOUBLE},       {"ulaw", SF_FORMAT_ULAW},
    {"alaw", SF_FORMAT_ALAW},           {"ima-adpcm", SF_FORMAT_IMA_ADPCM},
    {"ms-adpcm", SF_FORMAT_MS_ADPCM},   {"gsm610", SF_FORMAT_GSM610},
    {"vox-adpcm", SF_FORMAT_VOX_ADPCM}, {"g721-32", SF_FORMAT_G721_32},
    {"g723-24", SF_FORMAT_G723_24},     {"g723-40", SF_FORMAT_G723_40},
    {"dwvw12", SF_FORMAT_DWVW_12},      {"dwvw16", SF_FORMAT_DWVW_16},
    {"dwvw24", SF_FORMAT_DWVW_24},      {"dpcm8", SF_FORMAT_DPCM_8},
    {"dpcm16", SF_FORMAT_DPCM_16},      {"vorbis", SF_FORMAT_VORBIS},
    {"opus", SF_FORMAT_OPUS},           {"alac16", SF_FORMAT_ALAC_16},
    {"alac20", SF_FORMAT_ALAC_20},      {"alac24", SF_FORMAT_ALAC_24},
    {"alac32", SF_FORMAT_ALAC_32},      {"mp1", SF_FORMAT_MPEG_LAYER_I},
    {"mp2", SF_FORMAT_MPEG_LAYER_II},   {"mp3", SF_FORMAT_MPEG_LAYER_III},
};

template <size_t N>
int Find(const Name (&table)[N], const std::string& name) {
  for (const Name& n : table)
    if (name == n.name) return n.format;
  return 0;
}

template <size_t N>
std::string NameOf(const Name (&table)[N], int format) {
  for (const Name& n : table)
    if (format == n.format) return n.name;
  return "unknown";
}

template <size_t N>
std::string Join(const Name (&table)[N]) {
  std::string s;
  for (const Name& n : table) {
    if (!s.empty()) s += ", ";
    s += n.name;
  }
  return s;
}

bool Valid(int format, int channels, int sampleRate) {
  SF_INFO info = {};
  info.format = format;
  info.channels = channels;
  info.samplerate = sampleRate;
  return sf_format_check(&info) != 0;
}

}  // namespace

int CSoundFormat::ParseContainer(const std::string& name) {
  return Find(kContainers, name);
}
int CSoundFormat::ParseSubtype(const std::string& name) {
  return Find(kSubtypes, name);
}
std::string CSoundFormat::ContainerName(int format) {
  return NameOf(kContainers, format & SF_FORMAT_TYPEMASK);
}
std::string CSoundFormat::SubtypeName(int format) {
  return NameOf(kSubtypes, format & SF_FORMAT_SUBMASK);
}
std::string CSoundFormat::Extension(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAVEX: return "wav";
    case SF_FORMAT_MAT4:
    case SF_FORMAT_MAT5: return "mat";
    case SF_FORMAT_NIST: return "sph";
    default: return ContainerName(format);
  }
}

std::string CSoundFormat::ContainerNames() {
  return Join(kContainers);
}
std::string CSoundFormat::SubtypeNames() {
  return Join(kSubtypes);
}

int CSoundFormat::IntegerBits(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 8;
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    case SF_FORMAT_PCM_32: return 32;
    default: return 0;
  }
}

bool CSoundFormat::IsFloatingPoint(int format) {
  const int sub = format & SF_FORMAT_SUBMASK;
  return sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
}

bool CSoundFormat::Streamable(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_AU:
    case SF_FORMAT_RAW:
    case SF_FORMAT_FLAC:
    case SF_FORMAT_OGG:
    case SF_FORMAT_MPEG: return true;
    default: return false;
  }
}

bool CSoundFormat::ChooseOutput(int inputFormat, int container, int subtype, int channels,
                                int sampleRate, bool pipe, int* pFormat, std::string* pError) {
  const int inContainer = inputFormat & SF_FORMAT_TYPEMASK;
  const int inSubtype = inputFormat & SF_FORMAT_SUBMASK;
  int outContainer = container != 0 ? container : inContainer;
  if (pipe && container == 0 && !Streamable(outContainer)) outContainer = SF_FORMAT_AU;
  // Byte order only carries over within the same container.
  const int endian = outContainer == inContainer ? (inputFormat & SF_FORMAT_ENDMASK) : 0;
  // A subtype with the input's byte order, else with the container's own.
  auto accept = [&](int sub) {
    for (int f : {outContainer | sub | endian, outContainer | sub}) {
      if (Valid(f, channels, sampleRate)) {
        // Float samples in WAV belong in the extensible header.
        const int extensible = (f & ~SF_FORMAT_TYPEMASK) | SF_FORMAT_WAVEX;
        if ((f & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && IsFloatingPoint(f) &&
            Valid(extensible, channels, sampleRate))
          f = extensible;
        *pFormat = f;
        return true;
      }
    }
    return false;
  };

  if (subtype != 0) {
    if (accept(subtype)) return true;
    *pError = "the " + ContainerName(outContainer) + " container cannot hold " +
              SubtypeName(subtype) + " samples with " + std::to_string(channels) + " channel(s)";
    return false;
  }
  // Keep the input's subtype if possible; else the nearest precision the
  // container takes, then its lossy codecs.
  const bool wide = IntegerBits(inputFormat) > 16 || IsFloatingPoint(inputFormat);
  const int candidates[] = {inSubtype,
                            wide ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16,
                            wide ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_24,
                            SF_FORMAT_PCM_16,
                            SF_FORMAT_FLOAT,
                            SF_FORMAT_VORBIS,
                            SF_FORMAT_OPUS,
                            SF_FORMAT_MPEG_LAYER_III};
  for (int c : candidates)
    if (accept(c)) return true;
  *pError = "libsndfile cannot write a " + ContainerName(outContainer) + " file with " +
            std::to_string(channels) + " channel(s); choose another --format";
  return false;
}
