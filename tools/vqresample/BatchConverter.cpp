#include "BatchConverter.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "ProgressBar.h"
#include "ResampleTool.h"
#include "SoundFileReader.h"
#include "SoundFormat.h"

std::string CBatchConverter::OutputPath(const std::string& folder, const std::string& input,
                                        int container) {
  std::filesystem::path name = std::filesystem::path(input).filename();
  if (container != 0) name.replace_extension(CSoundFormat::Extension(container));
  return (std::filesystem::path(folder) / name).string();
}

int CBatchConverter::Run(const std::vector<std::string>& inputs, const std::string& folder,
                         const CFileConverter::Options& options, bool quiet, std::ostream& out,
                         std::ostream& err) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    err << "vqresample: the output folder '" << folder << "' does not exist\n";
    return CResampleTool::kExitUsage;
  }
  std::vector<std::string> outputs;
  std::set<std::string> seen;
  for (const std::string& in : inputs) {
    outputs.push_back(OutputPath(folder, in, options.container));
    if (!seen.insert(outputs.back()).second) {
      err << "vqresample: two inputs would both be written to '" << outputs.back() << "'\n";
      return CResampleTool::kExitUsage;
    }
  }

  // One bar over the frames of every file that declares its length.
  int64_t total = 0;
  double seconds = 0.0;
  for (const std::string& in : inputs) {
    CSoundFileReader reader;
    std::string ignored;
    if (reader.Open(in, &ignored) && reader.FramesKnown()) {
      total += reader.Frames();
      seconds += static_cast<double>(reader.Frames()) / reader.SampleRate();
    }
  }
  const bool show =
      options.progress == CFileConverter::Progress::On ||
      (options.progress == CFileConverter::Progress::Auto && CProgressBar::Wanted(seconds));
  CProgressBar progress(err, show, total, "resampling " + std::to_string(inputs.size()) + " files");

  const int threads = CFileConverter::DefaultThreads();
  const int workers = std::max(1, std::min(threads, static_cast<int>(inputs.size())));
  const int perFile = std::max(1, threads / workers);
  std::atomic<size_t> next{0};
  std::atomic<int> failures{0};
  auto work = [&]() {
    for (size_t i = next++; i < inputs.size(); i = next++) {
      CFileConverter::Options o = options;
      o.inputPath = inputs[i];
      o.outputPath = outputs[i];
      CFileConverter::Result result;
      std::string error;
      std::ostringstream message;
      if (!CFileConverter::Convert(o, err, &result, &error, &progress, perFile)) {
        ++failures;
        message << "vqresample: " << inputs[i] << ": " << error << "\n";
        progress.Print(err, message.str());
        continue;
      }
      std::ostringstream warnings;
      CResampleTool::Report(o, result, quiet, message, warnings);
      if (!warnings.str().empty()) progress.Print(err, warnings.str());
      if (!message.str().empty()) progress.Print(out, message.str());
    }
  };
  std::vector<std::thread> pool;
  try {
    for (int w = 1; w < workers; ++w) pool.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer threads: the rest is done here.
  }
  work();
  for (auto& t : pool) t.join();
  progress.Finish();
  const int failed = failures.load();
  if (!quiet)
    out << inputs.size() - static_cast<size_t>(failed) << " of " << inputs.size()
        << " files converted into " << folder << "\n";
  return failed == 0 ? CResampleTool::kExitOk : CResampleTool::kExitFailure;
}
