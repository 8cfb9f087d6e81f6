// The Python module's native part, _dozororaviv: numpy arrays through the C
// interface. Conversions run without the interpreter lock; each object has
// its own lock, so one object used from several threads is converted one
// call at a time and different objects in parallel.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dozororaviv.h"

namespace py = pybind11;

namespace {

// Channels converted by one handle at a time in resample(); the channels are
// independent, so the grouping changes no bit.
constexpr int64_t kGroup = 64;

[[noreturn]] void Throw(int32_t status, const std::string& what) {
  const std::string message = what + ": " + dzr_status_message(status);
  switch (status) {
    case DZR_E_NO_MEMORY: throw std::bad_alloc();
    case DZR_E_STATE:
    case DZR_E_INTERNAL:
    case DZR_E_BUILD: throw std::runtime_error(message);
    default: throw py::value_error(message);
  }
}

void Check(int32_t status, const char* what) {
  if (status != DZR_OK) Throw(status, what);
}
int64_t Check64(int64_t value, const char* what) {
  if (value < 0) Throw(static_cast<int32_t>(value), what);
  return value;
}

// A rate: a whole number of frames per second, as an int or an integral float.
int32_t ToRate(py::handle value, const char* name) {
  const std::string n(name);
  if (py::isinstance<py::bool_>(value) ||
      !(py::hasattr(value, "__index__") || py::hasattr(value, "__float__")) ||
      py::isinstance<py::str>(value))
    throw py::type_error(n + " must be a number, not " +
                         std::string(py::str(value.get_type().attr("__name__"))));
  double v;
  try {
    v = py::float_(py::reinterpret_borrow<py::object>(value)).cast<double>();
  } catch (const py::error_already_set&) {
    throw py::value_error(n + " is out of range");
  }
  if (!std::isfinite(v)) throw py::value_error(n + " must be finite");
  if (v != std::floor(v)) throw py::value_error(n + " must be a whole number of frames per second");
  if (v < DZR_MIN_RATE || v > DZR_MAX_RATE)
    throw py::value_error(n + " must lie between " + std::to_string(DZR_MIN_RATE) + " and " +
                          std::to_string(DZR_MAX_RATE));
  return static_cast<int32_t>(v);
}

void CheckRatio(int32_t in, int32_t out) {
  if (static_cast<int64_t>(out) > static_cast<int64_t>(in) * DZR_MAX_RATIO ||
      static_cast<int64_t>(in) > static_cast<int64_t>(out) * DZR_MAX_RATIO)
    throw py::value_error("the rates lie more than " + std::to_string(DZR_MAX_RATIO) +
                          " times apart");
}

int32_t ToChannels(int64_t channels) {
  if (channels < 1 || channels > DZR_MAX_CHANNELS)
    throw py::value_error("channels must lie between 1 and " + std::to_string(DZR_MAX_CHANNELS));
  return static_cast<int32_t>(channels);
}

// float32 as it is (no copy) when it already is float32; float64, float16 and
// integers converted by value. Booleans, complex numbers and objects refused.
py::array AsSamples(py::handle x, const char* name) {
  py::array a = py::array::ensure(x);
  if (!a) throw py::type_error(std::string(name) + " must be an array of numbers");
  const char kind = a.dtype().kind();
  if (kind != 'f' && kind != 'i' && kind != 'u')
    throw py::type_error(std::string(name) + " must hold real numbers (float or integer), not " +
                         std::string(py::str(a.dtype())));
  // Misaligned float32 (a view into a byte buffer) is copied like any other.
  const bool aligned = (a.flags() & py::detail::npy_api::NPY_ARRAY_ALIGNED_) != 0;
  if (a.dtype().is(py::dtype::of<float>()) && aligned) return a;
  return a.attr("astype")(py::dtype::of<float>());
}

int64_t NormalAxis(int64_t axis, int64_t ndim) {
  if (axis < -ndim || axis >= ndim)
    throw py::value_error("axis " + std::to_string(axis) + " is out of range for an array of " +
                          std::to_string(ndim) + " dimension(s)");
  return axis < 0 ? axis + ndim : axis;
}

// Takes an object's lock without the interpreter lock: a thread that holds
// the object's lock and waits for the interpreter lock then never waits on a
// thread that holds the interpreter lock and waits for the object's.
std::unique_lock<std::mutex> Lock(std::mutex& m) {
  std::unique_lock<std::mutex> lock(m, std::defer_lock);
  py::gil_scoped_release unlocked;
  lock.lock();
  return lock;
}

py::module_ Numpy() {
  return py::module_::import("numpy");
}

// A block of a stream: 1-D for one channel, else 2-D with time on `axis`.
// Returns it as float32 with time last (a view where possible) and whether it
// was 1-D, or with time first and interleaved when that is how it lies.
struct Block {
  py::array data;  // float32, (channels, frames) or interleaved (frames, channels)
  bool oneD = false;
  bool interleaved = false;
  int64_t frames = 0;
};

Block TakeBlock(py::handle x, int32_t channels, int64_t axis, const char* name) {
  Block b;
  py::array a = AsSamples(x, name);
  if (a.ndim() == 1) {
    if (channels != 1)
      throw py::value_error(std::string(name) + " is 1-D but the object has " +
                            std::to_string(channels) + " channels");
    b.oneD = true;
    b.frames = a.shape(0);
    b.data =
        py::array::ensure(a, py::array::c_style).attr("reshape")(1, b.frames).cast<py::array>();
    return b;
  }
  if (a.ndim() != 2)
    throw py::value_error(std::string(name) + " must be 1-D or 2-D, not " +
                          std::to_string(a.ndim()) + "-D");
  const int64_t t = NormalAxis(axis, 2);
  const int64_t c = 1 - t;
  if (a.shape(c) != channels)
    throw py::value_error(std::string(name) + " has " + std::to_string(a.shape(c)) +
                          " channels on axis " + std::to_string(c) + ", the object " +
                          std::to_string(channels));
  b.frames = a.shape(t);
  if (t == 0) {
    b.interleaved = true;
    b.data = py::array::ensure(a, py::array::c_style);
  } else {
    b.data = py::array::ensure(a, py::array::c_style);
  }
  return b;
}

// The result for a block: the same layout as the block had.
py::array MakeResult(const Block& b, int32_t channels, int64_t frames) {
  std::vector<py::ssize_t> shape;
  if (b.oneD)
    shape = {static_cast<py::ssize_t>(frames)};
  else if (b.interleaved)
    shape = {static_cast<py::ssize_t>(frames), channels};
  else
    shape = {channels, static_cast<py::ssize_t>(frames)};
  return py::array_t<float>(shape);
}

// The first `frames` frames of a result laid out as MakeResult lays it out.
py::array Keep(const py::array& result, const Block& b, int64_t frames) {
  const int64_t t = b.oneD || b.interleaved ? 0 : 1;
  if (result.shape(t) == frames) return result;
  py::object index = py::slice(0, static_cast<py::ssize_t>(frames), 1);
  py::object all = py::slice(py::none(), py::none(), py::none());
  py::object key =
      b.oneD ? index : (t == 0 ? py::make_tuple(index, all) : py::make_tuple(all, index));
  return Numpy().attr("ascontiguousarray")(result.attr("__getitem__")(key)).cast<py::array>();
}

// Pointers to the rows of a C-contiguous (channels, frames) float32 array.
std::vector<const float*> Rows(const py::array& a, int32_t channels) {
  std::vector<const float*> rows;
  const auto* base = static_cast<const float*>(a.data());
  const int64_t frames = a.ndim() == 2 ? a.shape(1) : a.shape(0);
  for (int32_t c = 0; c < channels; ++c) rows.push_back(base + c * frames);
  return rows;
}
std::vector<float*> Rows(py::array& a, int32_t channels, int64_t frames) {
  std::vector<float*> rows;
  auto* base = static_cast<float*>(a.mutable_data());
  for (int32_t c = 0; c < channels; ++c) rows.push_back(base + c * frames);
  return rows;
}

// Runs a call on a block in its own layout: interleaved as it lies, else one
// row per channel, the result's rows rowLength frames apart.
template <typename Interleaved, typename Planar>
int32_t InLayout(const Block& b, py::array& result, int32_t nch, int64_t rowLength,
                 Interleaved interleaved, Planar planar) {
  if (b.interleaved)
    return interleaved(static_cast<const float*>(b.data.data()),
                       static_cast<float*>(result.mutable_data()));
  std::vector<const float*> inRows = Rows(b.data, nch);
  std::vector<float*> outRows = Rows(result, nch, rowLength);
  return planar(inRows.data(), outRows.data());
}

// ---- resample --------------------------------------------------------------

py::array Resample(py::handle x, py::handle inRate, py::handle outRate, int64_t axis) {
  const int32_t in = ToRate(inRate, "in_rate");
  const int32_t out = ToRate(outRate, "out_rate");
  CheckRatio(in, out);
  py::array a = AsSamples(x, "x");
  if (a.ndim() < 1) throw py::value_error("x must have at least one dimension");
  const int64_t ax = NormalAxis(axis, a.ndim());
  const int64_t n = a.shape(ax);
  const int64_t m = Check64(dzr_output_length(n, in, out), "output length");
  py::module_ np = Numpy();

  // Time last; the rows of the other dimensions one after another.
  py::array moved = np.attr("moveaxis")(a, ax, -1).cast<py::array>();
  std::vector<py::ssize_t> outShape(moved.shape(), moved.shape() + moved.ndim());
  outShape.back() = static_cast<py::ssize_t>(m);
  int64_t rows = 1;
  for (int64_t d = 0; d + 1 < moved.ndim(); ++d) rows *= moved.shape(d);

  // (frames, channels) in C order is interleaved as it lies: no copy either way.
  const bool interleaved =
      a.ndim() == 2 && ax == 0 && (a.flags() & py::array::c_style) && a.shape(1) <= kGroup;
  if (interleaved) {
    const auto channels = static_cast<int32_t>(a.shape(1));
    py::array_t<float> result({static_cast<py::ssize_t>(m), static_cast<py::ssize_t>(channels)});
    if (rows == 0 || m == 0) return std::move(result);
    const auto* src = static_cast<const float*>(a.data());
    float* dst = result.mutable_data();
    int32_t status = DZR_OK;
    {
      py::gil_scoped_release unlocked;
      dzr_resampler* r = nullptr;
      status = dzr_resampler_create_exact(in, out, channels, &r);
      int64_t written = 0, tail = 0;
      if (status == DZR_OK) status = dzr_resampler_process_interleaved(r, src, n, dst, m, &written);
      if (status == DZR_OK)
        status = dzr_resampler_flush_interleaved(r, dst + written * channels, m - written, &tail);
      if (status == DZR_OK && written + tail != m) status = DZR_E_INTERNAL;
      dzr_resampler_destroy(r);
    }
    Check(status, "resample");
    return std::move(result);
  }

  py::array contiguous = py::array::ensure(moved, py::array::c_style);
  py::array_t<float> result(outShape);
  if (rows == 0 || m == 0 || n == 0) return np.attr("moveaxis")(result, -1, ax).cast<py::array>();
  const auto* src = static_cast<const float*>(contiguous.data());
  float* dst = result.mutable_data();
  int32_t status = DZR_OK;
  {
    py::gil_scoped_release unlocked;
    for (int64_t first = 0; first < rows && status == DZR_OK; first += kGroup) {
      const auto group = static_cast<int32_t>(std::min(kGroup, rows - first));
      std::vector<const float*> inRows;
      std::vector<float*> outRows;
      for (int32_t c = 0; c < group; ++c) {
        inRows.push_back(src + (first + c) * n);
        outRows.push_back(dst + (first + c) * m);
      }
      dzr_resampler* r = nullptr;
      status = dzr_resampler_create_exact(in, out, group, &r);
      int64_t written = 0, tail = 0;
      if (status == DZR_OK)
        status = dzr_resampler_process_planar(r, inRows.data(), n, outRows.data(), m, &written);
      if (status == DZR_OK) {
        for (float*& p : outRows) p += written;
        status = dzr_resampler_flush_planar(r, outRows.data(), m - written, &tail);
      }
      if (status == DZR_OK && written + tail != m) status = DZR_E_INTERNAL;
      dzr_resampler_destroy(r);
    }
  }
  Check(status, "resample");
  return np.attr("moveaxis")(result, -1, ax).cast<py::array>();
}

// ---- Resampler ---------------------------------------------------------------

class PyResampler {
 public:
  PyResampler(py::handle inRate, py::handle outRate, int64_t channels, bool exact, int64_t maxBlock,
              int64_t axis)
      : in(ToRate(inRate, "in_rate")),
        out(ToRate(outRate, "out_rate")),
        nch(ToChannels(channels)),
        exactTiming(exact),
        axis(NormalAxis(axis, 2)) {
    dzr_resampler* r = nullptr;
    if (exact) {
      CheckRatio(in, out);
      Check(dzr_resampler_create_exact(in, out, nch, &r), "Resampler");
    } else {
      if (maxBlock < 1 || maxBlock > INT32_MAX) throw py::value_error("max_block is out of range");
      Check(dzr_resampler_create_stream(in, out, nch, static_cast<int32_t>(maxBlock), &r),
            "Resampler");
    }
    handle.reset(r);
    this->maxBlock = exact ? 0 : maxBlock;
  }

  py::array Process(py::handle x, bool last) {
    Block b = TakeBlock(x, nch, axis, "block");
    if (!exactTiming && b.frames > maxBlock)
      throw py::value_error("the block holds " + std::to_string(b.frames) +
                            " frames, more than max_block (" + std::to_string(maxBlock) + ")");
    std::unique_lock<std::mutex> lock = Lock(mutex);
    lastOneD = b.oneD;
    // Exact timing's bound covers the flush that follows; the stream's flush
    // has a bound of its own.
    int64_t bound, capacity;
    if (exactTiming) {
      bound = capacity = Check64(dzr_resampler_max_output(handle.get(), b.frames), "process");
    } else {
      bound =
          b.frames > 0 ? Check64(dzr_resampler_max_output(handle.get(), b.frames), "process") : 0;
      capacity = bound + (last ? Check64(dzr_resampler_max_output(handle.get(), 0), "process") : 0);
    }
    py::array result = MakeResult(b, nch, capacity);
    int64_t written = 0, tail = 0;
    int32_t status = DZR_OK;
    {
      py::gil_scoped_release unlocked;
      status = Run(b, result, capacity, bound, last, &written, &tail);
    }
    Check(status, last ? "process (last)" : "process");
    return Trim(result, b, written + tail);
  }

  py::array Flush() {
    std::unique_lock<std::mutex> lock = Lock(mutex);
    Block b;
    b.oneD = lastOneD;
    b.interleaved = !lastOneD && axis == 0;
    const int64_t bound = Check64(dzr_resampler_max_output(handle.get(), 0), "flush");
    py::array result = MakeResult(b, nch, bound);
    int64_t written = 0;
    int32_t status;
    {
      py::gil_scoped_release unlocked;
      status = FlushInto(b, result, bound, 0, &written);
    }
    Check(status, "flush");
    return Trim(result, b, written);
  }

  void Reset() {
    std::unique_lock<std::mutex> lock = Lock(mutex);
    Check(dzr_resampler_reset(handle.get()), "reset");
  }
  double Delay() const {
    double d = 0.0;
    Check(dzr_resampler_delay(handle.get(), &d), "delay");
    return d;
  }
  double Latency() {
    std::unique_lock<std::mutex> lock = Lock(mutex);
    double d = 0.0;
    Check(dzr_resampler_latency(handle.get(), &d), "latency");
    return d;
  }
  double StartInstant() const {
    double d = 0.0;
    Check(dzr_resampler_start_instant(handle.get(), &d), "start_instant");
    return d;
  }
  int64_t MinInput(int64_t outputs) const {
    return Check64(dzr_resampler_min_input(handle.get(), outputs), "min_input");
  }

  int32_t in, out, nch;
  bool exactTiming;
  int64_t axis;
  int64_t maxBlock = 0;

 private:
  bool lastOneD = true;

  int32_t Run(const Block& b, py::array& result, int64_t capacity, int64_t bound, bool last,
              int64_t* written, int64_t* tail) {
    int32_t status = DZR_OK;
    if (b.frames > 0)
      status = InLayout(
          b, result, nch, capacity,
          [&](const float* in, float* out) {
            return dzr_resampler_process_interleaved(handle.get(), in, b.frames, out, bound,
                                                     written);
          },
          [&](const float* const* in, float* const* out) {
            return dzr_resampler_process_planar(handle.get(), in, b.frames, out, bound, written);
          });
    if (status == DZR_OK && last) status = FlushInto(b, result, capacity, *written, tail);
    return status;
  }

  int32_t FlushInto(const Block& b, py::array& result, int64_t capacity, int64_t at,
                    int64_t* written) {
    auto* base = static_cast<float*>(result.mutable_data());
    if (b.interleaved)
      return dzr_resampler_flush_interleaved(handle.get(), base + at * nch, capacity - at, written);
    std::vector<float*> outRows = Rows(result, nch, capacity);
    for (float*& p : outRows) p += at;
    return dzr_resampler_flush_planar(handle.get(), outRows.data(), capacity - at, written);
  }

  py::array Trim(const py::array& result, const Block& b, int64_t frames) const {
    return Keep(result, b, frames);
  }

  struct Deleter {
    void operator()(dzr_resampler* r) const { dzr_resampler_destroy(r); }
  };
  std::unique_ptr<dzr_resampler, Deleter> handle;
  std::mutex mutex;
};

// ---- Interpolator ------------------------------------------------------------

class PyInterpolator {
 public:
  PyInterpolator(int64_t channels, int64_t axis)
      : nch(ToChannels(channels)), axis(NormalAxis(axis, 2)) {
    dzr_interpolator* p = nullptr;
    Check(dzr_interpolator_create(nch, &p), "Interpolator");
    handle.reset(p);
  }

  py::array Process(py::handle x, py::handle positions, bool stop) {
    Block b = TakeBlock(x, nch, axis, "block");
    if (b.frames > INT32_MAX) throw py::value_error("the block is too long");
    py::array p = AsSamples(positions, "positions");
    if (p.ndim() != 1) throw py::value_error("positions must be 1-D");
    p = py::array::ensure(p, py::array::c_style);
    const int64_t m = p.shape(0);
    if (m > INT32_MAX) throw py::value_error("too many positions");
    std::unique_lock<std::mutex> lock = Lock(mutex);
    py::array result = MakeResult(b, nch, m);
    int64_t written = 0;
    int32_t status;
    const int32_t rule = stop ? DZR_STOP_AT_REACH : DZR_ZERO_OUT_OF_REACH;
    {
      py::gil_scoped_release unlocked;
      const auto* q = static_cast<const float*>(p.data());
      status = InLayout(
          b, result, nch, m,
          [&](const float* in, float* out) {
            return dzr_interpolator_process_interleaved(handle.get(), in, b.frames, q, m, rule, out,
                                                        m, &written);
          },
          [&](const float* const* in, float* const* out) {
            return dzr_interpolator_process_planar(handle.get(), in, b.frames, q, m, rule, out, m,
                                                   &written);
          });
    }
    Check(status, "process");
    return Keep(result, b, written);
  }

  void Reset() {
    std::unique_lock<std::mutex> lock = Lock(mutex);
    Check(dzr_interpolator_reset(handle.get()), "reset");
  }

  int32_t nch;
  int64_t axis;

 private:
  struct Deleter {
    void operator()(dzr_interpolator* p) const { dzr_interpolator_destroy(p); }
  };
  std::unique_ptr<dzr_interpolator, Deleter> handle;
  std::mutex mutex;
};

// ---- UpSampler ---------------------------------------------------------------

class PyUpSampler {
 public:
  PyUpSampler(int64_t channels, int64_t axis)
      : nch(ToChannels(channels)), axis(NormalAxis(axis, 2)) {
    dzr_upsampler* u = nullptr;
    Check(dzr_upsampler_create(nch, &u), "UpSampler");
    handle.reset(u);
  }

  py::array Process(py::handle x) {
    Block b = TakeBlock(x, nch, axis, "block");
    if (b.frames < dzr_upsampler_min_block())
      throw py::value_error("the block holds " + std::to_string(b.frames) +
                            " frames; the up-sampler needs at least " +
                            std::to_string(dzr_upsampler_min_block()));
    std::unique_lock<std::mutex> lock = Lock(mutex);
    const int64_t bound = Check64(dzr_upsampler_max_output(handle.get(), b.frames), "process");
    py::array result = MakeResult(b, nch, bound);
    int64_t written = 0;
    int32_t status;
    {
      py::gil_scoped_release unlocked;
      status = InLayout(
          b, result, nch, bound,
          [&](const float* in, float* out) {
            return dzr_upsampler_process_interleaved(handle.get(), in, b.frames, out, bound,
                                                     &written);
          },
          [&](const float* const* in, float* const* out) {
            return dzr_upsampler_process_planar(handle.get(), in, b.frames, out, bound, &written);
          });
    }
    Check(status, "process");
    return Keep(result, b, written);
  }

  void Reset() {
    std::unique_lock<std::mutex> lock = Lock(mutex);
    Check(dzr_upsampler_reset(handle.get()), "reset");
  }

  int32_t nch;
  int64_t axis;

 private:
  struct Deleter {
    void operator()(dzr_upsampler* u) const { dzr_upsampler_destroy(u); }
  };
  std::unique_ptr<dzr_upsampler, Deleter> handle;
  std::mutex mutex;
};

}  // namespace

PYBIND11_MODULE(_dozororaviv, m) {
  m.doc() = "Native part of dozororaviv (see the package's documentation).";
  m.attr("__version__") = dzr_version();
  m.attr("MAX_RATE") = DZR_MAX_RATE;
  m.attr("MAX_RATIO") = DZR_MAX_RATIO;
  m.attr("MAX_CHANNELS") = DZR_MAX_CHANNELS;

  m.def("resample", &Resample, py::arg("x"), py::arg("in_rate"), py::arg("out_rate"),
        py::arg("axis") = -1);
  m.def(
      "output_length",
      [](int64_t frames, py::handle inRate, py::handle outRate) {
        return Check64(
            dzr_output_length(frames, ToRate(inRate, "in_rate"), ToRate(outRate, "out_rate")),
            "output_length");
      },
      py::arg("frames"), py::arg("in_rate"), py::arg("out_rate"));

  py::class_<PyResampler>(m, "Resampler")
      .def(py::init<py::handle, py::handle, int64_t, bool, int64_t, int64_t>(), py::arg("in_rate"),
           py::arg("out_rate"), py::arg("channels") = 1, py::arg("exact") = true,
           py::arg("max_block") = 4096, py::arg("axis") = -1)
      .def("process", &PyResampler::Process, py::arg("block"), py::arg("last") = false)
      .def("flush", &PyResampler::Flush)
      .def("reset", &PyResampler::Reset)
      .def("min_input", &PyResampler::MinInput, py::arg("outputs") = 0)
      .def_property_readonly("delay", &PyResampler::Delay)
      .def_property_readonly("latency", &PyResampler::Latency)
      .def_property_readonly("start_instant", &PyResampler::StartInstant)
      .def_readonly("in_rate", &PyResampler::in)
      .def_readonly("out_rate", &PyResampler::out)
      .def_readonly("channels", &PyResampler::nch)
      .def_readonly("exact", &PyResampler::exactTiming)
      .def_readonly("max_block", &PyResampler::maxBlock);

  py::class_<PyInterpolator>(m, "Interpolator")
      .def(py::init<int64_t, int64_t>(), py::arg("channels") = 1, py::arg("axis") = -1)
      .def("process", &PyInterpolator::Process, py::arg("block"), py::arg("positions"),
           py::arg("stop") = true)
      .def("reset", &PyInterpolator::Reset)
      .def_readonly("channels", &PyInterpolator::nch);

  py::class_<PyUpSampler>(m, "UpSampler")
      .def(py::init<int64_t, int64_t>(), py::arg("channels") = 1, py::arg("axis") = -1)
      .def("process", &PyUpSampler::Process, py::arg("block"))
      .def("reset", &PyUpSampler::Reset)
      .def_readonly("channels", &PyUpSampler::nch)
      .def_property_readonly_static("min_block",
                                    [](py::object) { return dzr_upsampler_min_block(); });
}
