#include "FileConverter.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "ChannelConverter.h"
#include "ExactChannelConverter.h"
#include "MultiChannelExactConverter.h"
#include "ProgressBar.h"
#include "SoundFileWriter.h"
#include "SoundFormat.h"
#include "SoundMetadata.h"
#include "StandardDescriptors.h"

namespace {

using ScrubCounts = CConversionSteps::ScrubCounts;

// Consecutive channels that one converter takes, reading them at the same
// positions.
struct ChannelGroup {
  int first = 0;
  int count = 0;
  std::unique_ptr<CMultiChannelResampler> converter;
  ScrubCounts counts;  // of the group's samples, not yet in the result
};

// One conversion's state, passed from step to step.
struct Job : CConversionSteps::Job<CFileConverter::Options, CFileConverter::Result> {
  using CConversionSteps::Job<CFileConverter::Options, CFileConverter::Result>::Job;

  CSoundFileReader reader;
  CSoundMetadata metadata;  // outlives the writer: the library holds its chunks until closed
  CSoundFileWriter writer;
  int channels = 0;
  int32_t inRate = 0;
  int format = 0;
  bool rf64Downgrade = false;
  int64_t inputFrames = 0;  // what the input holds
  bool damaged = false;     // reading stopped at damaged samples (--accept-short-input)
  int threadLimit = 0;      // 0: DefaultThreads()
  std::vector<ChannelGroup> groups;
};

bool Fail(Job& job, const std::string& message) {
  job.error = message;
  job.result.outcome = CFileConverter::Outcome::Failed;
  return false;
}

bool Refuse(Job& job, const std::string& message) {
  job.error = message;
  job.result.outcome = CFileConverter::Outcome::BadRequest;
  return false;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa = {}, sb = {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool IsFolder(const std::string& path) {
  struct stat st = {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Gibibytes(int64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f GiB", static_cast<double>(bytes) / (1 << 30));
  return text;
}

int Threads(const Job& job) {
  return job.threadLimit > 0 ? job.threadLimit : CFileConverter::DefaultThreads();
}

// Up to one thread per channel group for the whole conversion, so that a
// group's converter stays on its thread and the caller's thread stays free
// for reading and writing meanwhile. Start hands every group a task, Wait
// waits for all of them; a group without a thread (none asked for, or none
// could be started) runs its task in Wait, on the caller's thread.
class GroupThreads {
 public:
  GroupThreads(int groups, int threads) : status(static_cast<size_t>(groups), 0) {
    try {
      for (int g = 0; g < threads; ++g) pool.emplace_back([this, g] { Serve(g); });
    } catch (const std::system_error&) {
      // No more threads: the rest run in Wait.
    }
  }
  ~GroupThreads() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    wake.notify_all();
    for (auto& t : pool) t.join();
  }
  GroupThreads(const GroupThreads&) = delete;
  GroupThreads& operator=(const GroupThreads&) = delete;

  void Start(std::function<int32_t(int)> work) {
    std::lock_guard<std::mutex> lock(mutex);
    task = std::move(work);
    busy = static_cast<int>(pool.size());
    ++generation;
    wake.notify_all();
  }
  // The first group's failure, or 0.
  int32_t Wait() {
    for (size_t g = pool.size(); g < status.size(); ++g) status[g] = Run(static_cast<int>(g));
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [this] { return busy == 0; });
    for (int32_t s : status)
      if (s != 0) return s;
    return 0;
  }

 private:
  int32_t Run(int g) {
    try {
      return task(g);
    } catch (const std::bad_alloc&) {
      return CChannelConverter::kOutOfMemory;
    }
  }
  void Serve(int g) {
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return stop || generation != seen; });
        if (stop) return;
        seen = generation;
      }
      status[static_cast<size_t>(g)] = Run(g);
      std::lock_guard<std::mutex> lock(mutex);
      if (--busy == 0) done.notify_one();
    }
  }

  std::vector<int32_t> status;
  std::vector<std::thread> pool;
  std::mutex mutex;
  std::condition_variable wake, done;
  std::function<int32_t(int)> task;
  uint64_t generation = 0;
  int busy = 0;
  bool stop = false;
};

// "-" is a pipe, never a file of its own.
bool CheckNames(Job& job) {
  const auto& o = job.options;
  std::string error;
  if (!CConversionSteps::CheckNames(
          o.inputPath, o.outputPath, o.outputPath,
          [&] {
            return o.inputPath != "-" && o.outputPath != "-" && SameFile(o.inputPath, o.outputPath);
          },
          [&] { return o.outputPath != "-" && IsFolder(o.outputPath); }, &error))
    return Refuse(job, error);
  if (o.inputPath == "-" && CStandardDescriptors::WasClosed(0))
    return Refuse(job, "the standard input is closed: there is nothing to read");
  if (o.outputPath == "-" && CStandardDescriptors::WasClosed(1))
    return Refuse(job, "the standard output is closed: the result would go nowhere");
  return true;
}

// Rates, and whether the input holds every frame its header declares.
bool CheckInput(Job& job) {
  CSoundFileReader& r = job.reader;
  if (!r.Open(job.options.inputPath, &job.error, job.options.raw)) return Fail(job, job.error);
  job.channels = r.Channels();
  job.inRate = r.SampleRate();
  job.inputFrames = r.Frames();
  std::string error;
  if (!CFileConverter::CheckRates(job.inRate, job.options.outputRate, &error))
    return Refuse(job, error);
  // Before the format is chosen: a channel layout asks for WAV's extensible header.
  job.metadata.Read(r.Handle(), r.Format(), r.Descriptor());
  std::string shortness;
  if (!r.Damage().empty())
    shortness = r.Subject() + " is damaged: " + r.Damage();
  else if (r.DeclaredFrames() > r.Frames())
    shortness = r.Subject() + " ends early: its header declares " +
                std::to_string(r.DeclaredFrames()) + " frames, the file holds " +
                std::to_string(r.Frames());
  if (shortness.empty()) return true;
  if (job.options.acceptShortInput) {
    job.result.warnings.push_back(shortness + "; converting the " + std::to_string(r.Frames()) +
                                  " frames it holds (--accept-short-input)");
    return true;
  }
  return Fail(job, shortness + " (truncated or damaged; --accept-short-input converts the " +
                       std::to_string(r.Frames()) + " frames it holds)");
}

// The container: --format, else OUT's extension, else the input's.
int ChooseContainer(Job& job, int* pSubtype) {
  const auto& o = job.options;
  int nameSubtype = 0;
  const int named =
      o.outputPath == "-" ? 0 : CSoundFormat::ContainerOfName(o.outputPath, &nameSubtype);
  *pSubtype = o.subtype;
  if (o.container != 0) {
    const int asked = o.container == SF_FORMAT_WAVEX ? SF_FORMAT_WAV : o.container;
    if (named != 0 && named != asked)
      job.result.warnings.push_back("the output's name '" + o.outputPath + "' suggests " +
                                    CSoundFormat::ContainerName(named) + ", but --format writes " +
                                    CSoundFormat::ContainerName(o.container));
    return o.container;
  }
  if (*pSubtype == 0) *pSubtype = nameSubtype;
  return named;
}

// Outputs past a container's 32-bit sizes: WAV becomes RF64 unless asked
// for, others refuse. Decided before the first byte, from the length.
bool CheckSize(Job& job, int64_t outFrames) {
  const int64_t bytes = CSoundFormat::DataBytes(job.format, job.channels, outFrames);
  if (!CSoundFormat::Has32BitSizes(job.format) ||
      bytes <= CSoundFormat::k32BitLimit - CSoundFormat::kHeaderAllowance)
    return true;
  const int container = job.format & SF_FORMAT_TYPEMASK;
  const bool wav = container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX;
  const int rf64 = (job.format & ~SF_FORMAT_TYPEMASK) | SF_FORMAT_RF64;
  const std::string size = "the output holds " + Gibibytes(bytes) + " of samples, more than a " +
                           CSoundFormat::ContainerName(job.format) + " file can describe (4 GiB)";
  if (wav && job.options.container == 0 &&
      CSoundFormat::Writable(rf64, job.channels, job.options.outputRate)) {
    job.format = rf64;
    job.rf64Downgrade = true;
    job.result.warnings.push_back(size + "; writing RF64, the WAV format for large files");
    return true;
  }
  return Refuse(job, size + "; choose a container without that limit (" +
                         std::string(wav ? "rf64, " : "") + "w64, caf or flac) with --format");
}

bool ChooseFormat(Job& job) {
  const auto& o = job.options;
  const bool pipe = CSoundFileWriter::IsPipe(o.outputPath);
  int subtype = 0;
  const int container = ChooseContainer(job, &subtype);
  if (!CSoundFormat::ChooseOutput(job.reader.Format(), container, subtype, job.channels,
                                  o.outputRate, pipe, job.metadata.NeedsExtensible(), &job.format,
                                  &job.error))
    return Refuse(job, job.error);
  const int64_t outFrames =
      CExactChannelConverter::OutputLength(job.inputFrames, job.inRate, o.outputRate);
  // libsndfile writes an Opus stream without audio that it cannot read back.
  if (outFrames == 0 && (job.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS)
    return Refuse(job, "cannot write an Opus file without samples (the input " + job.reader.Name() +
                           " holds none); choose ogg (Vorbis) or flac");
  return CheckSize(job, outFrames);
}

// How many converters share the channels out, each on a thread of its own:
// groups of at least two channels, which share their positions and
// coefficients, and at most one group per thread.
int GroupCount(int channels, int threads) {
  const int size = std::max(2, (channels + threads - 1) / std::max(1, threads));
  return std::max(1, (channels + size - 1) / size);
}

bool EqualRatesCopy(const Job& job) {
  return !job.options.stream && job.inRate == job.options.outputRate;
}

bool MakeConverters(Job& job) {
  if (EqualRatesCopy(job)) return true;
  const int groups = GroupCount(job.channels, Threads(job));
  for (int g = 0; g < groups; ++g) {
    ChannelGroup group;
    group.first = job.channels * g / groups;
    group.count = job.channels * (g + 1) / groups - group.first;
    if (job.options.stream)
      group.converter = std::make_unique<CChannelConverter>();
    else
      group.converter = std::make_unique<CMultiChannelExactConverter>();
    const int32_t status =
        group.converter->Initialize(job.inRate, job.options.outputRate, group.count);
    job.groups.push_back(std::move(group));
    if (status == CChannelConverter::kOutOfMemory) return Fail(job, "out of memory");
    if (status != 0)
      return Refuse(job, CConversionSteps::CannotConvert(job.inRate, job.options.outputRate,
                                                         CChannelConverter::toString(status)));
  }
  return true;
}

bool OpenOutput(Job& job) {
  CSoundFileWriter::Options w;
  w.noClobber = job.options.noClobber;
  w.rf64Downgrade = job.rf64Downgrade;
  // Down a pipe the header goes first, with the final length.
  if (CSoundFileWriter::IsPipe(job.options.outputPath))
    w.frames =
        CExactChannelConverter::OutputLength(job.inputFrames, job.inRate, job.options.outputRate);
  if (!job.writer.Open(job.options.outputPath, job.format, job.channels, job.options.outputRate,
                       &job.error, w))
    return Fail(job, job.error);
  if (job.options.dither) job.writer.EnableDither();
  // Before the first frame, so that a header sent down a pipe holds it too.
  job.metadata.Apply(job.writer, job.format, job.inRate, job.options.outputRate);
  return true;
}

void Count(const ScrubCounts& counts, CFileConverter::Result& result) {
  result.replacedSamples += counts.replaced;
  result.loudSamples += counts.loud;
}

CProgressBar MakeProgress(const Job& job, std::ostream& stream, CProgressBar* shared) {
  const double seconds = static_cast<double>(job.inputFrames) / job.inRate;
  const auto mode = job.options.progress;
  const bool show = shared == nullptr &&
                    (mode == CFileConverter::Progress::On ||
                     (mode == CFileConverter::Progress::Auto && CProgressBar::Wanted(seconds)));
  return CProgressBar(stream, show, job.inputFrames, "resampling");
}

// A read that failed part of the way: the end of the input with
// --accept-short-input, else the end of the conversion.
bool ReadFailed(Job& job, int64_t framesRead) {
  const std::string where =
      " after " + std::to_string(framesRead) + " of " + std::to_string(job.inputFrames) + " frames";
  if (!job.options.acceptShortInput)
    return Fail(
        job, job.error + where + " (--accept-short-input converts the frames before the damage)");
  job.result.warnings.push_back(job.error + where + "; converting the frames before it " +
                                "(--accept-short-input)");
  job.damaged = true;
  return true;
}

// Equal rates: the samples as they are, integer codes exactly.
bool Copy(Job& job, CProgressBar& progress, int64_t* pFramesRead) {
  const int inBits = CSoundFormat::IntegerBits(job.reader.Format());
  const bool codes = inBits > 0 && CSoundFormat::IntegerBits(job.format) > 0;
  const bool countLoud = CSoundFormat::IsFloatingPoint(job.reader.Format());
  const size_t n = static_cast<size_t>(CFileConverter::kChunkFrames) * job.channels;
  std::vector<int32_t> ints(codes ? n : 0);
  std::vector<double> values(codes ? 0 : n);
  for (;;) {
    const int64_t got =
        codes ? job.reader.Read(ints.data(), CFileConverter::kChunkFrames, &job.error)
              : job.reader.Read(values.data(), CFileConverter::kChunkFrames, &job.error);
    if (got < 0) return ReadFailed(job, *pFramesRead);
    if (got == 0) return true;
    bool ok;
    if (codes) {
      ok = job.writer.WriteCodes(ints.data(), got, inBits, &job.error);
    } else {
      ScrubCounts counts;
      const size_t n = static_cast<size_t>(got) * job.channels;
      CConversionSteps::Scrub(values.data(), 1, values.data(), n, countLoud, counts);
      Count(counts, job.result);
      ok = job.writer.Write(values.data(), got, &job.error);
    }
    if (!ok) return Fail(job, job.error);
    *pFramesRead += got;
    progress.Add(got);
  }
}

// Writes what every channel has produced, interleaved.
bool WriteOutputs(Job& job, std::vector<std::vector<float>>& outputs,
                  std::vector<float>& interleaved) {
  int64_t n = 0;
  if (!CConversionSteps::Interleave(outputs, &interleaved, &n, &job.error))
    return Fail(job, job.error);
  if (n > 0 && !job.writer.Write(interleaved.data(), n, &job.error)) return Fail(job, job.error);
  return true;
}

// Two of each buffer: the chunk being converted and the one being read or
// written.
struct Pipeline {
  Pipeline(size_t chunk, size_t channels)
      : inputs(channels, std::vector<float>(chunk)), rows(channels) {
    for (int k = 0; k < 2; ++k) {
      frames[k].resize(chunk * channels);
      outputs[k].resize(channels);
    }
    for (size_t c = 0; c < channels; ++c) rows[c] = inputs[c].data();
  }

  std::vector<float> frames[2];                // interleaved, as read
  std::vector<std::vector<float>> outputs[2];  // per channel, as converted
  std::vector<std::vector<float>> inputs;      // per channel, scrubbed
  std::vector<const float*> rows;              // inputs' rows
  std::vector<float> interleaved;              // outputs, as written
};

bool ConversionFailed(Job& job, int32_t status) {
  return Fail(job, status == CChannelConverter::kOutOfMemory
                       ? std::string("out of memory")
                       : std::string("conversion failed: ") + CChannelConverter::toString(status));
}

// Hands every group its channels of chunk k (got frames): each scrubs them
// out of frames[k] and converts them into outputs[k].
void StartChunk(GroupThreads& threads, Job& job, Pipeline& p, int k, int64_t got) {
  const bool countLoud = CSoundFormat::IsFloatingPoint(job.reader.Format());
  const auto channels = static_cast<size_t>(job.channels);
  threads.Start([&job, &p, channels, countLoud, k, got](int g) {
    ChannelGroup& group = job.groups[g];
    for (int c = group.first; c < group.first + group.count; ++c)
      CConversionSteps::Scrub(p.frames[k].data() + c, channels, p.inputs[c].data(),
                              static_cast<size_t>(got), countLoud, group.counts);
    return group.converter->Process(p.rows.data() + group.first, got,
                                    p.outputs[k].data() + group.first);
  });
}

// Ends every group's conversion and writes what the converters still held.
bool FinishGroups(Job& job, GroupThreads& threads, Pipeline& p) {
  threads.Start([&job, &p](int g) {
    const ChannelGroup& group = job.groups[g];
    return group.converter->Finish(p.outputs[0].data() + group.first);
  });
  const int32_t status = threads.Wait();
  if (status != 0) return ConversionFailed(job, status);
  return WriteOutputs(job, p.outputs[0], p.interleaved);
}

// Reads, converts and writes in a pipeline: while the groups' threads
// convert chunk k, this thread writes the outputs of chunk k - 1 and reads
// chunk k + 1.
bool Resample(Job& job, CProgressBar& progress, int64_t* pFramesRead) {
  const int64_t chunkFrames = CConversionSteps::ChunkFrames(job.inRate, job.options.outputRate);
  Pipeline p(static_cast<size_t>(chunkFrames), static_cast<size_t>(job.channels));
  // A mono file, or one thread in all, converts on this thread alone: handing
  // chunks to another thread costs more than the reading and writing it
  // would overlap there.
  const int groups = static_cast<int>(job.groups.size());
  GroupThreads threads(groups, job.channels > 1 && Threads(job) > 1 ? groups : 0);
  // Chunk k is converted from frames[k & 1] into outputs[k & 1].
  auto read = [&](int k) -> int64_t {
    const int64_t got = job.reader.Read(p.frames[k & 1].data(), chunkFrames, &job.error);
    if (got > 0) {
      *pFramesRead += got;
      progress.Add(got);
    }
    return got;
  };
  int64_t got = read(0);
  bool readFailed = got < 0;
  int last = 1;  // the chunk whose outputs Finish appends to
  for (int k = 0; got > 0; ++k) {
    StartChunk(threads, job, p, k & 1, got);
    bool ok = k == 0 || WriteOutputs(job, p.outputs[(k - 1) & 1], p.interleaved);
    got = ok ? read(k + 1) : 0;
    readFailed = got < 0;
    const int32_t status = threads.Wait();
    for (ChannelGroup& group : job.groups) Count(std::exchange(group.counts, {}), job.result);
    if (!ok) return false;
    if (status != 0) return ConversionFailed(job, status);
    last = k & 1;
  }
  if (!WriteOutputs(job, p.outputs[last], p.interleaved)) return false;
  if (readFailed && !ReadFailed(job, *pFramesRead)) return false;
  return FinishGroups(job, threads, p);
}

// Every frame read, the input as it was, the output as long as they imply.
bool Finish(Job& job, int64_t framesRead) {
  if (!job.reader.Unchanged(&job.error)) return Fail(job, job.error);
  if (framesRead != job.inputFrames &&
      !(job.damaged && !CSoundFileWriter::IsPipe(job.options.outputPath))) {
    const std::string shortness = job.reader.Subject() + " ended after " +
                                  std::to_string(framesRead) + " of its " +
                                  std::to_string(job.inputFrames) + " frames";
    const bool pipe = CSoundFileWriter::IsPipe(job.options.outputPath);
    if (!job.options.acceptShortInput || framesRead > job.inputFrames || pipe)
      return Fail(job, shortness + (pipe ? ": the header sent down the pipe declared more"
                                         : " (damaged samples)"));
    job.result.warnings.push_back(shortness + " (damaged samples); converted those " +
                                  std::to_string(framesRead) + " (--accept-short-input)");
  }
  if (!CConversionSteps::CheckLength(job.writer.FramesWritten(), framesRead, job.inRate,
                                     job.options.outputRate, &job.error))
    return Fail(job, job.error);
  if (!job.writer.Commit(&job.error)) return Fail(job, job.error);
  auto& r = job.result;
  r.outcome = CFileConverter::Outcome::Ok;
  r.droppedMetadata = job.metadata.Dropped();
  r.clippedSamples = job.writer.ClippedSamples();
  r.limitedSamples = job.writer.LimitedSamples();
  r.dithered = job.writer.Dithered();
  r.inputRate = job.inRate;
  r.outputRate = job.options.outputRate;
  r.channels = job.channels;
  r.format = job.format;
  r.inputFrames = framesRead;
  r.outputFrames = job.writer.FramesWritten();
  return true;
}

}  // namespace

bool CFileConverter::CheckRates(int64_t in, int64_t out, std::string* pError) {
  return CConversionSteps::CheckRates(in, out, pError);
}

int CFileConverter::DefaultThreads() {
  // The cores this process may run on (taskset, cgroups' cpusets), not all
  // the machine has.
  int cores = static_cast<int>(std::thread::hardware_concurrency());
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    cores = CPU_COUNT(&allowed);
  return std::max(1, std::min(cores, kMaxThreads));
}

bool CFileConverter::Convert(const Options& options, std::ostream& progressStream, Result* pResult,
                             std::string* pError, CProgressBar* shared, int threadLimit) {
  *pResult = Result{};
  Job job(options, *pResult, *pError);
  job.threadLimit = threadLimit;
  try {
    if (!CheckNames(job) || !CheckInput(job) || !ChooseFormat(job) || !MakeConverters(job) ||
        !OpenOutput(job))
      return false;
    CProgressBar own = MakeProgress(job, progressStream, shared);
    CProgressBar& progress = shared != nullptr ? *shared : own;
    int64_t framesRead = 0;
    const bool ok = EqualRatesCopy(job) ? Copy(job, progress, &framesRead)
                                        : Resample(job, progress, &framesRead);
    if (!ok) return false;
    if (shared == nullptr) progress.Finish();
    return Finish(job, framesRead);
  } catch (const std::bad_alloc&) {
    return Fail(job, "out of memory");
  }
}
