#include "SoundFormat.h"

#include <sndfile.h>

#include <cctype>
#include <map>
#include <mutex>
#include <utility>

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

constexpr Name kExtensions[] = {
    {"wav", SF_FORMAT_WAV},   {"wave", SF_FORMAT_WAV}, {"flac", SF_FORMAT_FLAC},
    {"aiff", SF_FORMAT_AIFF}, {"aif", SF_FORMAT_AIFF}, {"aifc", SF_FORMAT_AIFF},
    {"caf", SF_FORMAT_CAF},   {"w64", SF_FORMAT_W64},  {"rf64", SF_FORMAT_RF64},
    {"ogg", SF_FORMAT_OGG},   {"oga", SF_FORMAT_OGG},  {"opus", SF_FORMAT_OGG},
    {"au", SF_FORMAT_AU},     {"snd", SF_FORMAT_AU},   {"mp3", SF_FORMAT_MPEG},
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

bool Valid(int format, int channels, int sampleRate) {
  SF_INFO info = {};
  info.format = format;
  info.channels = channels;
  info.samplerate = sampleRate;
  return sf_format_check(&info) != 0;
}

// A virtual file that keeps only its length: what a trial writer needs.
struct Discard {
  sf_count_t length = 0;
  sf_count_t position = 0;
};

sf_count_t DiscardLength(void* user) {
  return static_cast<Discard*>(user)->length;
}
sf_count_t DiscardSeek(sf_count_t offset, int whence, void* user) {
  auto* d = static_cast<Discard*>(user);
  const sf_count_t base = whence == SEEK_CUR ? d->position : (whence == SEEK_END ? d->length : 0);
  if (base + offset < 0) return -1;
  d->position = base + offset;
  return d->position;
}
sf_count_t DiscardRead(void*, sf_count_t, void*) {
  return 0;
}
sf_count_t DiscardWrite(const void*, sf_count_t count, void* user) {
  auto* d = static_cast<Discard*>(user);
  d->position += count;
  if (d->position > d->length) d->length = d->position;
  return count;
}
sf_count_t DiscardTell(void* user) {
  return static_cast<Discard*>(user)->position;
}

bool TryWriter(int format, int channels, int sampleRate) {
  SF_VIRTUAL_IO io = {DiscardLength, DiscardSeek, DiscardRead, DiscardWrite, DiscardTell};
  Discard sink;
  SF_INFO info = {};
  info.format = format;
  info.channels = channels;
  info.samplerate = sampleRate;
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
  if (file == nullptr) return false;
  return sf_close(file) == 0;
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
    case SF_FORMAT_OGG: return (format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? "opus" : "ogg";
    default: return ContainerName(format);
  }
}

int CSoundFormat::ContainerOfName(const std::string& path, int* pSubtype) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return 0;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const int container = Find(kExtensions, extension);
  if (pSubtype != nullptr) *pSubtype = extension == "opus" ? SF_FORMAT_OPUS : 0;
  return container;
}

std::string CSoundFormat::ContainerNames() {
  std::string s;
  for (const Name& n : kContainers) {
    bool any = false;
    for (int sub : {SF_FORMAT_PCM_16, SF_FORMAT_PCM_S8, SF_FORMAT_FLOAT, SF_FORMAT_VORBIS,
                    SF_FORMAT_MPEG_LAYER_III, SF_FORMAT_DPCM_16, SF_FORMAT_PCM_U8})
      any = any || Writable(n.format | sub, 1, n.format == SF_FORMAT_MPEG ? 48000 : 8000);
    if (!any) continue;
    if (!s.empty()) s += ", ";
    s += n.name;
  }
  return s;
}

std::string CSoundFormat::SubtypeNames() {
  std::string s;
  for (const Name& n : kSubtypes) {
    if (!s.empty()) s += ", ";
    s += n.name;
  }
  return s;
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

int CSoundFormat::BytesPerSample(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 0;
  }
}

int64_t CSoundFormat::DataBytes(int format, int channels, int64_t frames) {
  // Bits per sample, rounded up, with room for block headers.
  int bits;
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
    case SF_FORMAT_VOX_ADPCM:
    case SF_FORMAT_G721_32:
    case SF_FORMAT_G723_24:
    case SF_FORMAT_G723_40:
    case SF_FORMAT_GSM610: bits = 6; break;
    case SF_FORMAT_DWVW_12:
    case SF_FORMAT_DWVW_16:
    case SF_FORMAT_DPCM_16:
    case SF_FORMAT_ALAC_16: bits = 17; break;
    case SF_FORMAT_DPCM_8: bits = 8; break;
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24: bits = 25; break;
    default: {
      const int bytes = BytesPerSample(format);
      bits = bytes > 0 ? 8 * bytes : 33;
    }
  }
  const int64_t samples = frames * channels;
  // frames and channels are bounded by the file's size, so this cannot overflow.
  return samples / 8 * bits + (samples % 8 * bits + 7) / 8;
}

bool CSoundFormat::Has32BitSizes(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_W64:
    case SF_FORMAT_RF64:
    case SF_FORMAT_CAF:
    case SF_FORMAT_FLAC:
    case SF_FORMAT_OGG:
    case SF_FORMAT_MPEG:
    case SF_FORMAT_RAW: return false;
    default: return true;
  }
}

bool CSoundFormat::Writable(int format, int channels, int sampleRate) {
  // SD2 keeps its header in a resource fork, which a file opened by
  // descriptor cannot have: libsndfile then writes a file nothing reads.
  if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_SD2) return false;
  if (!Valid(format, channels, sampleRate)) return false;
  static std::mutex lock;
  static std::map<std::pair<int, std::pair<int, int>>, bool> known;
  const auto key = std::make_pair(format, std::make_pair(channels, sampleRate));
  {
    std::lock_guard<std::mutex> hold(lock);
    const auto it = known.find(key);
    if (it != known.end()) return it->second;
  }
  const bool ok = TryWriter(format, channels, sampleRate);
  std::lock_guard<std::mutex> hold(lock);
  known[key] = ok;
  return ok;
}

bool CSoundFormat::StreamsNatively(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_AU:
    case SF_FORMAT_RAW:
    case SF_FORMAT_FLAC:
    case SF_FORMAT_OGG:
    case SF_FORMAT_MPEG: return true;
    default: return false;
  }
}

bool CSoundFormat::Streamable(int format) {
  if (StreamsNatively(format)) return true;
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_W64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_CAF: return BytesPerSample(format) > 0;
    default: return false;
  }
}

bool CSoundFormat::RewritesHeader(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC:
    case SF_FORMAT_OGG:
    case SF_FORMAT_MPEG:
    case SF_FORMAT_RAW: return false;
    default: return true;
  }
}

bool CSoundFormat::ChooseOutput(int inputFormat, int container, int subtype, int channels,
                                int sampleRate, bool pipe, bool layout, int* pFormat,
                                std::string* pError) {
  const int inContainer = inputFormat & SF_FORMAT_TYPEMASK;
  const int inSubtype = inputFormat & SF_FORMAT_SUBMASK;
  // A subtype in a container, with the input's byte order if the container
  // is the input's, else with the container's own.
  auto accept = [&](int outContainer, int sub) {
    const int endian = outContainer == inContainer ? (inputFormat & SF_FORMAT_ENDMASK) : 0;
    for (int f : {outContainer | sub | endian, outContainer | sub}) {
      // Float samples and channel layouts in WAV belong in the extensible
      // header: the same container, the same samples. An extensible input
      // keeps its header.
      const int extensible = (f & ~SF_FORMAT_TYPEMASK) | SF_FORMAT_WAVEX;
      if ((f & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV &&
          (IsFloatingPoint(f) || layout || inContainer == SF_FORMAT_WAVEX) &&
          Writable(extensible, channels, sampleRate) && (!pipe || Streamable(extensible)))
        f = extensible;
      if (Writable(f, channels, sampleRate) && (!pipe || Streamable(f))) {
        *pFormat = f;
        return true;
      }
    }
    return false;
  };
  // The input's subtype if possible; else the nearest precision the
  // container takes, then its lossy codecs.
  const bool wide = IntegerBits(inputFormat) > 16 || IsFloatingPoint(inputFormat);
  const int candidates[] = {inSubtype,
                            wide ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16,
                            wide ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_24,
                            SF_FORMAT_PCM_16,
                            SF_FORMAT_FLOAT,
                            SF_FORMAT_PCM_S8,
                            SF_FORMAT_PCM_U8,
                            SF_FORMAT_DPCM_16,
                            SF_FORMAT_VORBIS,
                            SF_FORMAT_OPUS,
                            SF_FORMAT_MPEG_LAYER_III};
  auto choose = [&](int outContainer) {
    if (subtype != 0) return accept(outContainer, subtype);
    for (int c : candidates)
      if (accept(outContainer, c)) return true;
    return false;
  };
  const int outContainer = container != 0 ? container : inContainer;
  if (choose(outContainer)) return true;
  // Down a pipe, a container that cannot be streamed gives way to au unless
  // it was asked for.
  if (pipe && container == 0 && choose(SF_FORMAT_AU)) return true;
  const std::string where = pipe ? " to a pipe" : "";
  if (subtype != 0)
    *pError = "cannot write " + SubtypeName(subtype) + " samples in a " +
              ContainerName(outContainer) + " file with " + std::to_string(channels) +
              " channel(s) at " + std::to_string(sampleRate) + " Hz" + where;
  else
    *pError = "cannot write a " + ContainerName(outContainer) + " file with " +
              std::to_string(channels) + " channel(s) at " + std::to_string(sampleRate) + " Hz" +
              where + "; choose another --format";
  if (pipe)
    *pError +=
        " (au, flac, ogg, mp3 and raw stream; wav, rf64, w64, aiff and caf with "
        "fixed-width samples)";
  return false;
}
