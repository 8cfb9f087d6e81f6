// Where libsndfile's writer puts its bytes, through its virtual I/O: every
// write goes through here, so a failure is known with the system's own
// error (a full disk says so whatever the container).
//
// File: a regular file open for reading and writing, written at any offset.
//
// Pipe: a stream that cannot seek, for containers whose header holds the
// data's length. The header stays in memory until StartStream; before it,
// the writer asks libsndfile to rewrite the header while Length() reports
// the file's final length (PretendLength), so the header that goes out
// first already holds the final sizes (EditHeader mends fields that
// libsndfile takes from elsewhere). After StartStream bytes flow on in order; rewrites
// of the header are kept apart, and HeaderKept tells at the end whether the
// header libsndfile finished with is the one that was sent. Any other write
// behind the stream's end is an error.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class COutputSink {
 public:
  enum class Kind { File, Pipe };

  COutputSink(int fd, Kind kind);
  COutputSink(const COutputSink&) = delete;
  COutputSink& operator=(const COutputSink&) = delete;

  // The callbacks for sf_open_virtual, with this object as user data.
  static SF_VIRTUAL_IO* Io();

  Kind GetKind() const { return kind; }
  int64_t Length() const;
  int64_t Position() const { return position; }
  // Pipe: what Length() reports until called again with -1.
  void PretendLength(int64_t length) { pretended = length; }
  // Drops everything from the current position on (before any sample).
  bool TruncateHere();
  // Pipe: sends the header; later bytes follow it in order.
  bool StartStream();
  bool Streaming() const { return streaming; }
  using Edit = std::function<void(std::vector<unsigned char>&)>;
  // Pipe, before StartStream: a change to the header to be sent.
  void EditHeader(const Edit& edit);
  // Pipe: a change made to every header libsndfile writes, the first as it
  // is sent and the last before HeaderKept compares them.
  void FilterHeaders(const Edit& edit) { filter = edit; }
  // Pipe: whether the last header libsndfile wrote is the one sent.
  bool HeaderKept() const;
  // File: edits the first bytes (up to count) in place; false on failure.
  bool EditFile(size_t count, const Edit& edit);

  // The first failure: the system's error number (or 0) and what failed.
  bool Failed() const { return !problem.empty(); }
  int ErrorNumber() const { return errorNumber; }
  const std::string& Problem() const { return problem; }

  sf_count_t Read(void* pData, sf_count_t count);
  sf_count_t Write(const void* pData, sf_count_t count);
  sf_count_t Seek(sf_count_t offset, int whence);

 private:
  bool Send(const unsigned char* pData, size_t count);
  void Fail(int error, const std::string& what);

  int fd;
  Kind kind;
  int64_t position = 0;
  int64_t length = 0;  // File: the file's length; Pipe: bytes in the image or sent
  int64_t pretended = -1;
  bool streaming = false;
  std::vector<unsigned char> image;      // Pipe: the header, as sent
  std::vector<unsigned char> rewritten;  // Pipe: the header as libsndfile last wrote it
  Edit filter;
  int errorNumber = 0;
  std::string problem;
};
