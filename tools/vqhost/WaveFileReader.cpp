#include "WaveFileReader.h"

#include <mmreg.h>

#include <cstring>

namespace {

constexpr WORD kFormatPcm = 1;    // WAVE_FORMAT_PCM
constexpr WORD kFormatFloat = 3;  // WAVE_FORMAT_IEEE_FLOAT
constexpr WORD kFormatExtensible = 0xFFFE;

bool Fail(std::string* pError, const std::string& message) {
  *pError = message;
  return false;
}

}  // namespace

CWaveFileReader::~CWaveFileReader() {
  Close();
}

void CWaveFileReader::Close() {
  if (file) mmioClose(file, 0);
  file = nullptr;
  channels = 0;
  sampleRate = 0;
  frames = framesLeft = 0;
}

bool CWaveFileReader::Open(const std::wstring& path, std::string* pError) {
  Close();
  std::vector<wchar_t> name(path.begin(), path.end());
  name.push_back(L'\0');
  file = mmioOpenW(name.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF | MMIO_DENYWRITE);
  if (!file) return Fail(pError, "cannot open the input file");

  MMCKINFO riff = {};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  if (mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) {
    Close();
    return Fail(pError, "the input is not a RIFF WAVE file");
  }
  MMCKINFO chunk = {};
  chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
  if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR || chunk.cksize < 16) {
    Close();
    return Fail(pError, "the input has no usable 'fmt ' chunk");
  }
  unsigned char fmt[40] = {};
  const LONG want = static_cast<LONG>(chunk.cksize < sizeof fmt ? chunk.cksize : sizeof fmt);
  if (mmioRead(file, reinterpret_cast<HPSTR>(fmt), want) != want) {
    Close();
    return Fail(pError, "cannot read the input's 'fmt ' chunk");
  }
  auto u16 = [&](int at) { return static_cast<WORD>(fmt[at] | (fmt[at + 1] << 8)); };
  auto u32 = [&](int at) {
    return static_cast<DWORD>(fmt[at] | (fmt[at + 1] << 8) | (fmt[at + 2] << 16) |
                              (static_cast<DWORD>(fmt[at + 3]) << 24));
  };
  WORD tag = u16(0);
  const WORD nofChannels = u16(2);
  const DWORD rate = u32(4);
  const WORD blockAlign = u16(12);
  const WORD bits = u16(14);
  if (tag == kFormatExtensible) {
    // The sub-format GUID's first two bytes carry the plain format tag.
    if (want < 40) {
      Close();
      return Fail(pError, "the input's extensible format chunk is too short");
    }
    tag = u16(24);
  }
  mmioAscend(file, &chunk, 0);

  const CSampleCodec::Kind kind =
      tag == kFormatFloat ? CSampleCodec::Kind::Float : CSampleCodec::Kind::Integer;
  if ((tag != kFormatPcm && tag != kFormatFloat) || !CSampleCodec::Supported(kind, bits)) {
    Close();
    return Fail(pError, "the input's sample format (tag " + std::to_string(tag) + ", " +
                            std::to_string(bits) +
                            " bits) is not supported: use PCM of 8 to 32 bits or float");
  }
  if (nofChannels < 1 || rate < 1 || rate > 0x7FFFFFFF || blockAlign != nofChannels * (bits / 8)) {
    Close();
    return Fail(pError, "the input declares no usable channel count, rate or frame size");
  }

  chunk = {};
  chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
  if (mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) {
    Close();
    return Fail(pError, "the input has no 'data' chunk");
  }
  codec = CSampleCodec(kind, bits);
  extensible = u16(0) == kFormatExtensible;
  channels = nofChannels;
  sampleRate = static_cast<int32_t>(rate);
  // A data chunk that declares more than the file holds is read as far as
  // the file goes, as libsndfile does.
  const LONG here = mmioSeek(file, 0, SEEK_CUR);
  const LONG end = mmioSeek(file, 0, SEEK_END);
  if (here < 0 || end < here || mmioSeek(file, here, SEEK_SET) != here) {
    Close();
    return Fail(pError, "cannot read the input's 'data' chunk");
  }
  const DWORD available = static_cast<DWORD>(end - here);
  const DWORD size = chunk.cksize < available ? chunk.cksize : available;
  frames = framesLeft = size / blockAlign;
  return true;
}

int64_t CWaveFileReader::Read(float* pFrames, int64_t maxFrames, std::string* pError) {
  if (!file) {
    *pError = "input is not open";
    return -1;
  }
  const int64_t n = maxFrames < framesLeft ? maxFrames : framesLeft;
  if (n <= 0) return 0;
  const size_t samples = static_cast<size_t>(n) * static_cast<size_t>(channels);
  const size_t size = samples * static_cast<size_t>(codec.BytesPerSample());
  bytes.resize(size);
  const LONG got = mmioRead(file, reinterpret_cast<HPSTR>(bytes.data()), static_cast<LONG>(size));
  if (got < 0 || static_cast<size_t>(got) != size) {
    *pError = "read error in the input file (the data chunk is shorter than it declares)";
    return -1;
  }
  codec.Decode(bytes.data(), samples, pFrames);
  framesLeft -= n;
  return n;
}
