#include "OutputSink.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

sf_count_t SinkLength(void* user) {
  return static_cast<COutputSink*>(user)->Length();
}
sf_count_t SinkSeek(sf_count_t offset, int whence, void* user) {
  return static_cast<COutputSink*>(user)->Seek(offset, whence);
}
sf_count_t SinkRead(void* data, sf_count_t count, void* user) {
  return static_cast<COutputSink*>(user)->Read(data, count);
}
sf_count_t SinkWrite(const void* data, sf_count_t count, void* user) {
  return static_cast<COutputSink*>(user)->Write(data, count);
}
sf_count_t SinkTell(void* user) {
  return static_cast<COutputSink*>(user)->Position();
}

SF_VIRTUAL_IO gIo = {SinkLength, SinkSeek, SinkRead, SinkWrite, SinkTell};

}  // namespace

COutputSink::COutputSink(int descriptor, Kind k) : fd(descriptor), kind(k) {}

SF_VIRTUAL_IO* COutputSink::Io() {
  return &gIo;
}

int64_t COutputSink::Length() const {
  return pretended >= 0 ? pretended : length;
}

void COutputSink::Fail(int error, const std::string& what) {
  if (!problem.empty()) return;
  errorNumber = error;
  problem = what;
}

bool COutputSink::TruncateHere() {
  if (position >= length) return true;
  if (kind == Kind::File) {
    if (ftruncate(fd, position) != 0) {
      Fail(errno, std::strerror(errno));
      return false;
    }
  } else if (streaming) {
    Fail(0, "cannot shorten a stream already sent");
    return false;
  } else {
    image.resize(static_cast<size_t>(position));
  }
  length = position;
  return true;
}

bool COutputSink::Send(const unsigned char* data, size_t count) {
  while (count > 0) {
    const ssize_t n = write(fd, data, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(n < 0 ? errno : EIO, std::strerror(n < 0 ? errno : EIO));
      return false;
    }
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

void COutputSink::EditHeader(const Edit& edit) {
  if (!streaming) edit(image);
}

bool COutputSink::HeaderKept() const {
  std::vector<unsigned char> last = rewritten;
  if (filter) filter(last);
  return last == image;
}

bool COutputSink::EditFile(size_t count, const Edit& edit) {
  std::vector<unsigned char> head(static_cast<size_t>(std::min<int64_t>(length, count)));
  if (pread(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size())) {
    Fail(errno, std::strerror(errno));
    return false;
  }
  const std::vector<unsigned char> before = head;
  edit(head);
  if (head == before) return true;
  if (pwrite(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size())) {
    Fail(errno, std::strerror(errno));
    return false;
  }
  return true;
}

bool COutputSink::StartStream() {
  if (kind != Kind::Pipe || streaming) return true;
  streaming = true;
  if (filter) filter(image);
  rewritten = image;
  length = static_cast<int64_t>(image.size());
  return Send(image.data(), image.size());
}

sf_count_t COutputSink::Read(void* data, sf_count_t count) {
  if (count <= 0) return 0;
  if (kind == Kind::File) {
    const ssize_t n = pread(fd, data, static_cast<size_t>(count), position);
    if (n < 0) {
      Fail(errno, std::strerror(errno));
      return 0;
    }
    position += n;
    return n;
  }
  // A pipe can only give back the header it holds.
  const int64_t held = static_cast<int64_t>(image.size());
  if (position >= held) return 0;
  const int64_t n = std::min<int64_t>(count, held - position);
  std::memcpy(data, image.data() + position, static_cast<size_t>(n));
  position += n;
  return n;
}

sf_count_t COutputSink::Write(const void* data, sf_count_t count) {
  if (count <= 0) return 0;
  if (!problem.empty()) return 0;
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (kind == Kind::File) {
    sf_count_t done = 0;
    while (done < count) {
      const ssize_t n = pwrite(fd, bytes + done, static_cast<size_t>(count - done), position);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        Fail(n < 0 ? errno : ENOSPC, std::strerror(n < 0 ? errno : ENOSPC));
        return done;
      }
      done += n;
      position += n;
    }
    length = std::max(length, position);
    return done;
  }
  if (!streaming) {
    const size_t end = static_cast<size_t>(position + count);
    if (end > image.size()) image.resize(end, 0);
    std::memcpy(image.data() + position, bytes, static_cast<size_t>(count));
    position += count;
    length = static_cast<int64_t>(image.size());
    return count;
  }
  if (position == length) {
    if (!Send(bytes, static_cast<size_t>(count))) return 0;
    position += count;
    length = position;
    return count;
  }
  // Behind the stream's end: only the header again.
  if (position + count <= static_cast<int64_t>(rewritten.size())) {
    std::memcpy(rewritten.data() + position, bytes, static_cast<size_t>(count));
    position += count;
    return count;
  }
  Fail(0, "cannot seek back in a pipe");
  return 0;
}

sf_count_t COutputSink::Seek(sf_count_t offset, int whence) {
  const int64_t base = whence == SEEK_CUR ? position : (whence == SEEK_END ? Length() : 0);
  if (base + offset < 0) return -1;
  position = base + offset;
  return position;
}
