#include "SoundFileReader.h"

#include <unistd.h>

CSoundFileReader::~CSoundFileReader() {
  Close();
}

void CSoundFileReader::Close() {
  if (file != nullptr) sf_close(file);
  file = nullptr;
  info = SF_INFO{};
}

bool CSoundFileReader::Open(const std::string& name, std::string* pError) {
  Close();
  path = name;
  info = SF_INFO{};
  file = name == "-" ? sf_open_fd(STDIN_FILENO, SFM_READ, &info, SF_FALSE)
                     : sf_open(name.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    *pError = "cannot open input '" + (name == "-" ? std::string("standard input") : name) +
              "': " + sf_strerror(nullptr);
    return false;
  }
  if (info.channels < 1 || info.samplerate < 1 || info.frames < 0) {
    *pError = "input '" + name + "' declares no usable channel count or sample rate";
    Close();
    return false;
  }
  return true;
}

const char* CSoundFileReader::String(int type) const {
  return file != nullptr ? sf_get_string(file, type) : nullptr;
}

int64_t CSoundFileReader::Read(float* pFrames, int64_t maxFrames, std::string* pError) {
  if (file == nullptr) {
    *pError = "input is not open";
    return -1;
  }
  const sf_count_t n = sf_readf_float(file, pFrames, maxFrames);
  if (n < 0 || (n < maxFrames && sf_error(file) != SF_ERR_NO_ERROR)) {
    *pError = "read error in '" + path + "': " + sf_strerror(file);
    return -1;
  }
  return n;
}
