/*
 * Adapts an engine that accepts only blocks between a minimum and a maximum length to an interface
 * that takes blocks of any length. Blocks that fit go straight through; others collect in a
 * pending buffer that is cut into acceptable chunks, and Flush pads the remainder before draining
 * the engine. Start has to succeed first, since it sets the limits and the output room that the
 * later calls use. A requested CPU path is forced around both initialisation and every run.
 */
#include "EngineResampler.h"

#include <algorithm>
#include <utility>

#include "KernelBatch.h"
#include "ResampleEngine.h"
#include "nspDispatch.h"

namespace {

// Forces the CPU path (the kernel's and the FIR library's) while it lives.
class CForcedPath {
 public:
  // An empty name leaves the path selection alone, and the destructor then has nothing to undo.
  explicit CForcedPath(const std::string& name) : active_(!name.empty()) {
    if (!active_) return;
    for (NspPath p : {NspPath::Scalar, NspPath::Sse2, NspPath::Avx2, NspPath::Avx512})
      if (name == nspPathName(p)) nspForcePath(p);
  }
  ~CForcedPath() {
    if (!active_) return;
    nspClearForcedPath();
  }

 private:
  bool active_;
};

}  // namespace

CEngineResampler::CEngineResampler(int32_t mode, std::string path)
    : mode_(mode), path_(std::move(path)) {}

CEngineResampler::~CEngineResampler() = default;

std::string CEngineResampler::Name() const {
  const std::string base = mode_ == 3 ? "ours" : "ours (mode " + std::to_string(mode_) + ")";
  return path_.empty() ? base : base + " " + path_;
}

bool CEngineResampler::Start(int inRate, int outRate, int maxBlock) {
  if (!engine_) engine_.reset(new (std::nothrow) CResampleEngine());
  if (!engine_) return false;
  {
    // The FIR library picks its path when the stages are built.
    CForcedPath forced(path_);
    if (engine_->Initialize(inRate, outRate, mode_, 0, maxBlock) != 0) return false;
  }
  minBlock_ = engine_->GetMinimumNofInputSamples(0);
  maxBlock_ = maxBlock;
  // With a minimum above the caller's maximum, no chunk could satisfy both limits, so the
  // conversion is refused.
  if (minBlock_ < 1 || minBlock_ > maxBlock_) return false;
  outRoom_ = std::max(engine_->GetMaximumNofOutputSamples(maxBlock_),
                      engine_->GetMaximumNofOutputSamples(minBlock_));
  if (outRoom_ < 1) return false;
  pending_.clear();
  // Fewer than minBlock_ samples wait between calls and a call adds at most maxBlock_, so
  // gathering does not reallocate.
  pending_.reserve(static_cast<size_t>(minBlock_) + static_cast<size_t>(maxBlock_));
  startInstant_ = -1.0;
  primed_ = false;
  return true;
}

bool CEngineResampler::Run(const float* in, int32_t n, COutput& out) {
  CForcedPath forced(path_);
  int32_t produced = 0;
  if (engine_->DoBlock(n, in, &produced, out.Room(static_cast<size_t>(outRoom_))) != 0)
    return false;
  out.Commit(static_cast<size_t>(produced));
  // primed_ records that the engine has received samples in this stream, so the start instant is
  // read just once and Flush knows there is something to drain.
  if (!primed_ && n > 0) {
    startInstant_ = engine_->GetStreamStartInstant();
    primed_ = true;
  }
  return true;
}

bool CEngineResampler::Process(const float* in, int n, COutput& out) {
  if (!engine_ || n < 0) return false;
  // The shortcut needs an empty buffer; otherwise this block would overtake samples that arrived
  // earlier.
  if (pending_.empty() && n >= minBlock_ && n <= maxBlock_) return Run(in, n, out);
  // Irregular blocks: gather until a whole accepted block is available.
  pending_.insert(pending_.end(), in, in + n);
  size_t done = 0;
  // With limits of 64 and 1024, 1030 gathered samples give one chunk of 1024 and leave 6 waiting.
  while (pending_.size() - done >= static_cast<size_t>(minBlock_)) {
    const int32_t chunk =
        static_cast<int32_t>(std::min(pending_.size() - done, static_cast<size_t>(maxBlock_)));
    if (!Run(pending_.data() + done, chunk, out)) return false;
    done += static_cast<size_t>(chunk);
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
  return true;
}

bool CEngineResampler::Flush(COutput& out) {
  if (!engine_) return false;
  if (!pending_.empty()) {
    // The last short piece is completed with silence, which the flush would feed anyway.
    pending_.resize(static_cast<size_t>(minBlock_), 0.0f);
    if (!Run(pending_.data(), minBlock_, out)) return false;
    pending_.clear();
  }
  if (!primed_) return true;
  // A null block of length 0 asks the engine for its tail. Clearing primed_ afterwards makes a
  // second Flush produce nothing.
  const bool ok = Run(nullptr, 0, out);
  primed_ = false;
  return ok;
}

double CEngineResampler::StreamStartInstant() const {
  return startInstant_;
}
