#include "ResampleTool.h"

#include <new>
#include <sstream>

#include "BatchConverter.h"
#include "CommandLine.h"
#include "Demo.h"
#include "SoundFormat.h"

void CResampleTool::Warn(const CFileConverter::Result& result, std::ostream& err) {
  for (const std::string& w : result.warnings) err << "vqresample: warning: " << w << "\n";
}

void CResampleTool::Report(const CFileConverter::Options& options,
                           const CFileConverter::Result& result, bool quiet, std::ostream& out,
                           std::ostream& err) {
  const std::string name = options.outputPath == "-" ? "standard output" : options.outputPath;
  Warn(result, err);
  if (result.replacedSamples > 0)
    err << "vqresample: warning: " << result.replacedSamples << " non-finite input samples of '"
        << options.inputPath << "' were read as 0\n";
  if (result.loudSamples > 0)
    err << "vqresample: warning: " << result.loudSamples << " input samples of '"
        << options.inputPath << "' lie beyond full scale\n";
  if (result.clippedSamples > 0)
    err << "vqresample: warning: " << result.clippedSamples << " samples clipped in '" << name
        << "'\n";
  if (result.limitedSamples > 0)
    err << "vqresample: warning: " << result.limitedSamples << " samples of '" << name
        << "' overflowed (inputs near the largest float) and were written as the largest "
           "finite value of their sign, or 0\n";
  if (!result.droppedMetadata.empty()) {
    err << "vqresample: warning: metadata of '"
        << (options.inputPath == "-" ? std::string("standard input") : options.inputPath)
        << "' not carried to '" << name << "':";
    for (const std::string& item : result.droppedMetadata) err << "\n  dropped: " << item;
    err << "\n";
  }
  const bool narrow = CSoundFormat::IntegerBits(result.format) > 0 &&
                      CSoundFormat::IntegerBits(result.format) <= 16;
  if (options.dither && !result.dithered)
    err << "vqresample: note: no dither for " << CSoundFormat::SubtypeName(result.format)
        << " samples ("
        << (narrow ? "the samples were copied exactly" : "only integer formats of 16 bits or fewer")
        << ")\n";
  if (quiet) return;
  std::ostream& summary = options.outputPath == "-" ? err : out;
  summary << (options.inputPath == "-" ? std::string("standard input") : options.inputPath) << " ("
          << result.inputRate << " Hz, " << result.inputFrames << " frames) -> " << name << " ("
          << result.outputRate << " Hz, " << result.outputFrames << " frames, " << result.channels
          << " channel" << (result.channels == 1 ? "" : "s") << ", "
          << CSoundFormat::ContainerName(result.format) << "/"
          << CSoundFormat::SubtypeName(result.format) << (result.dithered ? ", dithered" : "")
          << ")\n";
}

int CResampleTool::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    CCommandLine line;
    std::string error;
    if (!line.Parse(args, &error)) {
      err << "vqresample: " << error << "\n"
          << "Try 'vqresample --help'.\n";
      return kExitUsage;
    }
    switch (line.action) {
      case CCommandLine::Action::Usage: err << CCommandLine::Usage(); return kExitUsage;
      case CCommandLine::Action::Help: out << CCommandLine::Usage(); return kExitOk;
      case CCommandLine::Action::Version: out << CCommandLine::Version(); return kExitOk;
      case CCommandLine::Action::Demo:
        return CDemo::Run(line.demoFolder, out, err) == 0 ? kExitOk : kExitFailure;
      case CCommandLine::Action::Batch:
        return CBatchConverter::Run(line.inputs, line.outputFolder, line.options, line.quiet, out,
                                    err);
      case CCommandLine::Action::Convert: break;
    }
    CFileConverter::Result result;
    if (!CFileConverter::Convert(line.options, err, &result, &error)) {
      Warn(result, err);
      err << "vqresample: " << error << "\n";
      return result.outcome == CFileConverter::Outcome::BadRequest ? kExitUsage : kExitFailure;
    }
    Report(line.options, result, line.quiet, out, err);
    return kExitOk;
  } catch (const std::bad_alloc&) {
    err << "vqresample: out of memory\n";
    return kExitFailure;
  }
}
