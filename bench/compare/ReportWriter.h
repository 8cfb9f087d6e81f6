// Writes the data behind the quality report's pictures: sweep spectrograms,
// frequency response, impulse response and a tone spectrum per converter.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "IResampler.h"

class CReportWriter {
 public:
  CReportWriter(std::string directory, int inRate, int outRate);

  // False (with a message on stderr) when a file cannot be written.
  bool Write(const std::vector<std::unique_ptr<IResampler>>& contenders);

 private:
  bool WriteMeta(const std::vector<std::unique_ptr<IResampler>>& contenders) const;
  bool WriteSweep(IResampler& r, size_t index) const;
  bool WriteResponse(const std::vector<std::unique_ptr<IResampler>>& contenders) const;
  bool WriteImpulse(const std::vector<std::unique_ptr<IResampler>>& contenders) const;
  bool WriteTone(const std::vector<std::unique_ptr<IResampler>>& contenders) const;
  std::string Path(const std::string& name) const;

  std::string directory_;
  int inRate_;
  int outRate_;
};
