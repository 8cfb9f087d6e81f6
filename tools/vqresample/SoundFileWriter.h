// Writes an audio file through libsndfile from interleaved samples.
//
// Targets. A regular file (or a name that does not exist yet) is written to
// a temporary file of a short name beside it, made and later renamed
// relative to a descriptor of its folder, so that names up to the system's
// limits work and the temporary is found even if the folder is renamed
// meanwhile. Commit gives it the replaced file's mode (and owner and group
// where the process may) and renames it to the target name; a writer
// destroyed without Commit, or a process ended by INT, TERM or HUP, removes
// it, so a failed conversion leaves the target as it was. An existing target
// the user may not write is refused with the system's message before
// anything is written; with noClobber an existing regular file is refused,
// and the final rename never replaces one that appeared meanwhile.
// "-" is the standard output; an existing device, FIFO or socket is written
// in place; nothing is ever renamed over anything but a regular file. A
// folder is refused.
//
// Pipes. Containers that libsndfile streams (au, raw, flac, ogg, mp3) go to
// a pipe as they are; containers whose header holds the data's length (wav,
// rf64, w64, aiff, caf) with fixed-width samples go through COutputSink,
// which sends the header with the final length first: Options::frames must
// then give the frames the file will hold.
//
// Metadata. After Open and before the first Write, Handle() may be given
// to sf_command, sf_set_string and sf_set_chunk; the header written before
// the first sample (and, down a pipe, the only one) holds what was set.
// What libsndfile cannot be told is mended in the header wherever the writer
// holds it (a file it reads and writes, a header held back for a pipe): the
// PEAK chunk becomes JUNK, SetChannelMask's mask goes into the format chunk.
// A finisher (SetFinisher) then changes a finished regular file in place
// before it is renamed; a pipe, a device or a write-only redirection has no
// such step (Finishes()).
//
// Samples. Integer formats are written from our own rounding with clipping
// (a sample of 1.0 or more becomes the largest code, never wraps; a NaN
// becomes 0 and counts as clipped), optionally with TPDF dither for 16 bits
// or fewer; other non-float encodings get samples clipped to [-1, 1]. Float
// formats get every finite sample as it is; an infinity becomes the largest
// finite value of its sign and a NaN 0, counted apart. Float files carry no
// PEAK chunk, so the same samples always give the same bytes.
#pragma once

#include <sndfile.h>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OutputSink.h"

class CSoundFileWriter {
 public:
  struct Options {
    int64_t frames = -1;         // the frames to be written, -1 when not known
    bool noClobber = false;      // refuse to replace an existing regular file
    bool rf64Downgrade = false;  // RF64 that stays small enough is written as WAV
  };

  CSoundFileWriter() = default;
  ~CSoundFileWriter();
  CSoundFileWriter(const CSoundFileWriter&) = delete;
  CSoundFileWriter& operator=(const CSoundFileWriter&) = delete;

  // Whether path is written as a stream that cannot seek (the standard
  // output or an existing FIFO or socket), where only some containers work.
  static bool IsPipe(const std::string& path);
  // How messages name a target: "the standard output" for "-".
  static std::string DisplayName(const std::string& path);

  // Opens the target (see above). False with a message on failure.
  bool Open(const std::string& path, int format, int channels, int sampleRate, std::string* pError,
            const Options& options);
  bool Open(const std::string& path, int format, int channels, int sampleRate,
            std::string* pError) {
    return Open(path, format, channels, sampleRate, pError, Options());
  }
  // The open file, for metadata before the first Write (see above).
  SNDFILE* Handle() const { return file; }
  // The exact WAVE_FORMAT_EXTENSIBLE channel mask of a WAVEX or RF64
  // output, before the first Write (see above). False where it cannot be
  // written: another container, or a target without a header to mend.
  bool SetChannelMask(uint32_t mask);
  // TPDF dither of one least significant bit for integer formats of 16 bits
  // or fewer, from a fixed seed; before the first Write. False when the
  // format takes no dither.
  bool EnableDither();
  // Writes interleaved frames. False with a message on a write error.
  bool Write(const float* pFrames, int64_t frames, std::string* pError);
  bool Write(const double* pFrames, int64_t frames, std::string* pError);
  // Integer codes, left-justified in 32 bits, of a file of sourceBits: copied
  // exactly into an integer format at least as wide, else rounded to it.
  bool WriteCodes(const int32_t* pFrames, int64_t frames, int sourceBits, std::string* pError);
  // Finishes the file and moves it to its name. False with a message on
  // failure (a temporary file is then removed).
  bool Commit(std::string* pError);
  // Closes and removes the temporary file.
  void Abandon();

  // Whether the finished file can still be changed in place: a regular file
  // the writer reads and writes itself (not a pipe, device or write-only
  // redirection).
  bool Finishes() const { return sink && sink->GetKind() == COutputSink::Kind::File; }
  // Runs in Commit where Finishes(), once the library has finished the file,
  // before it is synced and renamed, with a descriptor open for reading and
  // writing. Its failure fails the commit.
  void SetFinisher(std::function<bool(int fd, std::string* pError)> finish) {
    finisher = std::move(finish);
  }

  int64_t FramesWritten() const { return framesWritten; }
  int64_t ClippedSamples() const { return clippedSamples; }
  // Non-finite samples written to a float format as the nearest finite value.
  int64_t LimitedSamples() const { return limitedSamples; }
  // Whether dither reached any sample (not so when codes were copied).
  bool Dithered() const { return dithered; }

 private:
  bool OpenTarget(const std::string& path, bool noClobber, std::string* pError);
  bool OpenTemporary(std::string* pError);
  bool OpenFile(int format, int sampleRate, std::string* pError);
  bool BeginData(std::string* pError);
  bool WriteFailed(std::string* pError);
  bool CloseFile(std::string* pError);
  bool MoveIntoPlace(std::string* pError);
  void MendHeader(std::vector<unsigned char>& header) const;
  template <typename T>
  bool WriteSamples(const T* pFrames, int64_t frames, std::string* pError);
  template <typename T>
  void ToIntegers(const T* in, size_t n);

  SNDFILE* file = nullptr;
  std::unique_ptr<COutputSink> sink;
  int fd = -1;
  bool ownFd = false;
  bool stream = false;  // a pipe, FIFO or socket
  int format = 0;
  int channels = 0;
  int integerBits = 0;
  bool clipFloats = false;
  bool dither = false;
  bool dithered = false;
  bool begun = false;
  bool hasChannelMask = false;
  uint32_t channelMask = 0;
  uint64_t ditherState = 0;
  Options options;
  int64_t framesWritten = 0;
  int64_t clippedSamples = 0;
  int64_t limitedSamples = 0;
  std::string finalPath;
  std::string finalName;  // within the folder
  int folderFd = -1;
  std::string tempName;
  int tempSlot = -1;
  std::vector<int32_t> intBuffer;
  std::vector<float> floatBuffer;
  std::vector<double> doubleBuffer;
  std::function<bool(int, std::string*)> finisher;
};
