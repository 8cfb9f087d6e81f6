#include "ResampleTool.h"

#include <new>

#include "CommandLine.h"
#include "Demo.h"
#include "FileConverter.h"
#include "SoundFormat.h"

int CResampleTool::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    CCommandLine line;
    std::string error;
    if (!line.Parse(args, &error)) {
      err << "vqresample: " << error << "\n"
          << "Try 'vqresample --help'.\n";
      return kExitUsage;
    }
    if (line.action == CCommandLine::Action::Help) {
      out << CCommandLine::Usage();
      return kExitOk;
    }
    if (line.action == CCommandLine::Action::Demo) {
      return CDemo::Run(line.demoFolder, out, err) == 0 ? kExitOk : kExitFailure;
    }
    CFileConverter::Result result;
    if (!CFileConverter::Convert(line.options, err, &result, &error)) {
      err << "vqresample: " << error << "\n";
      return kExitFailure;
    }
    if (result.replacedSamples > 0)
      err << "vqresample: warning: " << result.replacedSamples
          << " non-finite input samples were read as 0\n";
    if (!line.quiet) {
      out << line.options.inputPath << " (" << result.inputRate << " Hz, " << result.inputFrames
          << " frames) -> " << line.options.outputPath << " (" << result.outputRate << " Hz, "
          << result.outputFrames << " frames, " << result.channels << " channel"
          << (result.channels == 1 ? "" : "s") << ", " << CSoundFormat::ContainerName(result.format)
          << "/" << CSoundFormat::SubtypeName(result.format) << ")\n";
    }
    return kExitOk;
  } catch (const std::bad_alloc&) {
    err << "vqresample: out of memory\n";
    return kExitFailure;
  }
}
