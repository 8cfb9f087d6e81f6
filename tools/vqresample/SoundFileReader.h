// Reads an audio file through libsndfile as interleaved frames: single or
// double precision (integer formats scaled to [-1, 1)) or, for integer
// formats, their codes exactly. Owns the SNDFILE handle.
//
// Files are opened by descriptor, so path length is the system's limit and
// libsndfile makes no guess from the name: a file without a known header is
// refused unless the caller describes headerless samples (Raw). "-" reads
// the standard input; unless it is a regular file it is first copied to an
// unnamed temporary file (in $TMPDIR, else /tmp), so that every container
// reads from a pipe exactly as from a file. The same holds for a named FIFO.
//
// Length. Frames() is what the file holds; DeclaredFrames() what its header
// says, which is more in a truncated file (see CDeclaredLength). Unchanged()
// tells whether the file was modified since it was opened.
#pragma once

#include <sndfile.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>

class CSoundFileReader {
 public:
  // Headerless samples, described by the user.
  struct Raw {
    int subtype = 0;  // SF_FORMAT_PCM_16, ...; 0: the file has a header
    int channels = 0;
    int sampleRate = 0;
    int endian = 0;  // SF_ENDIAN_*, 0: the machine's
  };

  CSoundFileReader() = default;
  ~CSoundFileReader();
  CSoundFileReader(const CSoundFileReader&) = delete;
  CSoundFileReader& operator=(const CSoundFileReader&) = delete;

  // False with a message when the file cannot be opened or read as audio.
  bool Open(const std::string& path, std::string* pError, const Raw& raw);
  bool Open(const std::string& path, std::string* pError) { return Open(path, pError, Raw{}); }
  void Close();

  // The open file and its descriptor (a file even for a pipe), for metadata.
  SNDFILE* Handle() const { return file; }
  int Descriptor() const { return fd; }
  int Format() const { return info.format; }
  int Channels() const { return info.channels; }
  int SampleRate() const { return info.samplerate; }
  // Frames the file holds (counted by decoding where libsndfile cannot say).
  int64_t Frames() const { return info.frames; }
  // Frames the header declares, or -1 when it does not say.
  int64_t DeclaredFrames() const { return declared; }
  // Why the header cannot be right, if it cannot (see CDeclaredLength).
  const std::string& Damage() const { return damage; }
  bool FramesKnown() const { return info.frames >= 0 && info.frames < SF_COUNT_MAX; }
  // How messages name the input: "the standard input" for "-".
  const std::string& Name() const { return name; }
  // The same as the subject of a sentence: "input 'x'" or "the standard input".
  const std::string& Subject() const { return subject; }

  // Read up to maxFrames interleaved frames; return the frames read (0 at
  // the end) or -1 with a message on a read error.
  int64_t Read(float* pFrames, int64_t maxFrames, std::string* pError);
  int64_t Read(double* pFrames, int64_t maxFrames, std::string* pError);
  // Left-justified 32-bit codes (exact for integer formats).
  int64_t Read(int32_t* pFrames, int64_t maxFrames, std::string* pError);

  // False with a message when the file's size or modification time changed
  // since Open: another process wrote to it or truncated it meanwhile.
  bool Unchanged(std::string* pError) const;

 private:
  bool OpenDescriptor(const std::string& path, std::string* pError);
  bool Spool(int from, std::string* pError);
  bool CountFrames(std::string* pError);
  bool ReadFailed(std::string* pError);
  template <typename T>
  int64_t ReadSome(T* pFrames, int64_t maxFrames, std::string* pError);

  SNDFILE* file = nullptr;
  SF_INFO info = {};
  int fd = -1;
  bool ownFd = false;
  int64_t declared = -1;
  std::string damage;
  std::string failure;  // a read error not yet reported
  struct stat opened = {};
  std::string name;
  std::string subject;
};
