// A bounded random loop (fixed seed) over sample arrays built by hand: element
// types, dimensions, bounds, element sizes, feature flags, hidden element
// types, lock counts, null data, variant elements of every kind, passed to the
// three DoBlock methods. Descriptors, data and every referenced cell sit right
// before a no-access page, so a read past what the record describes faults at
// once. Each call must give the code its record calls for, leave the lock
// count as it found it, and, when the block is accepted, produce exactly what
// a twin object produces from the same values in a plain VT_R4 array.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "StressSupport.h"
#include "com/ModuleLock.h"

namespace {

using namespace vqstress;

// What the loop is doing, printed if a fault ends the process.
char currentCase[256] = "setting up";

LONG CALLBACK ReportFault(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
    return EXCEPTION_CONTINUE_SEARCH;
  std::fprintf(stderr, "access violation at %p reading %p during: %s\n",
               info->ExceptionRecord->ExceptionAddress,
               reinterpret_cast<void*>(info->ExceptionRecord->ExceptionInformation[1]),
               currentCase);
  std::fflush(stderr);
  ExitProcess(3);
}

// Memory that ends right before a no-access page (and starts after one).
class CGuarded {
 public:
  explicit CGuarded(size_t bytes) {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    const size_t page = si.dwPageSize;
    const size_t body = (bytes + page - 1) / page * page;
    const size_t total = body + 2 * page;
    base = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (!base) return;
    DWORD old = 0;
    VirtualProtect(base, page, PAGE_NOACCESS, &old);
    VirtualProtect(base + page + body, page, PAGE_NOACCESS, &old);
    start = base + page + body - bytes;
  }
  ~CGuarded() {
    if (base) VirtualFree(base, 0, MEM_RELEASE);
  }
  CGuarded(const CGuarded&) = delete;
  CGuarded& operator=(const CGuarded&) = delete;
  unsigned char* Get() const { return start; }
  explicit operator bool() const { return start != nullptr; }

 private:
  unsigned char* base = nullptr;
  unsigned char* start = nullptr;
};

bool IsNumberType(VARTYPE t) {
  switch (t) {
    case VT_R4:
    case VT_R8:
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8: return true;
    default: return false;
  }
}

// Size of the element types the conversion reads (arrays of CY, DECIMAL and
// the like are refused; only variants may hold them).
ULONG ReadableSize(VARTYPE t) {
  switch (t) {
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2: return 2;
    case VT_R4:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT: return 4;
    case VT_R8:
    case VT_I8:
    case VT_UI8: return 8;
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

size_t ValueSize(VARTYPE t) {
  switch (t) {
    case VT_CY: return sizeof(CY);
    case VT_DECIMAL: return sizeof(DECIMAL);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return ReadableSize(t) ? ReadableSize(t) : 16;
  }
}

template <class T>
T Load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool NumberAt(VARTYPE t, const void* p, float* out) {
  switch (t) {
    case VT_R4: *out = Load<float>(p); return true;
    case VT_R8: *out = static_cast<float>(Load<double>(p)); return true;
    case VT_I1: *out = static_cast<float>(Load<int8_t>(p)); return true;
    case VT_UI1: *out = static_cast<float>(Load<uint8_t>(p)); return true;
    case VT_I2: *out = static_cast<float>(Load<int16_t>(p)); return true;
    case VT_UI2: *out = static_cast<float>(Load<uint16_t>(p)); return true;
    case VT_I4:
    case VT_INT: *out = static_cast<float>(Load<int32_t>(p)); return true;
    case VT_UI4:
    case VT_UINT: *out = static_cast<float>(Load<uint32_t>(p)); return true;
    case VT_I8: *out = static_cast<float>(Load<int64_t>(p)); return true;
    case VT_UI8: *out = static_cast<float>(Load<uint64_t>(p)); return true;
    case VT_CY: return SUCCEEDED(VarR4FromCy(Load<CY>(p), out));
    case VT_DECIMAL: {
      DECIMAL d = Load<DECIMAL>(p);
      return SUCCEEDED(VarR4FromDec(&d, out));
    }
    default: return false;
  }
}

// The value a variant element stands for, false when it is not a number.
bool ElementValue(const VARIANT& v, float* out) {
  const VARTYPE t = V_VT(&v);
  if (t & VT_ARRAY) return false;
  if (t & VT_BYREF) {
    const VARTYPE base = t & VT_TYPEMASK;
    if (base == VT_VARIANT || !V_BYREF(&v)) return false;
    if (!IsNumberType(base) && base != VT_CY && base != VT_DECIMAL) return false;
    return NumberAt(base, V_BYREF(&v), out);
  }
  if (t == VT_DECIMAL) return NumberAt(VT_DECIMAL, &V_DECIMAL(&v), out);
  if (!IsNumberType(t) && t != VT_CY) return false;
  return NumberAt(t, &V_UI1(&v), out);
}

constexpr VARTYPE kTypes[] = {
    VT_EMPTY,    VT_NULL,  VT_I2,   VT_I4,      VT_R4,      VT_R8,      VT_CY, VT_DATE, VT_BSTR,
    VT_DISPATCH, VT_ERROR, VT_BOOL, VT_VARIANT, VT_UNKNOWN, VT_DECIMAL, VT_I1, VT_UI1,  VT_UI2,
    VT_UI4,      VT_I8,    VT_UI8,  VT_INT,     VT_UINT,    VT_RECORD,  0x0FFF};

// One random argument: the variant, the memory behind it and what a correct
// conversion must answer.
class CRecord {
 public:
  CRecord(std::mt19937& rng, IUnknown* someObject) : random(rng) { Build(someObject); }
  ~CRecord() {
    for (BSTR s : strings) SysFreeString(s);
    for (IUnknown* u : objects) u->Release();
  }

  VARIANT argument;
  SAFEARRAY* array = nullptr;  // the record, when there is one
  ULONG locksBefore = 0;
  // Expected outcome of the input step: S_OK with the values, or one of the
  // refusal codes (any of them when several faults apply).
  std::vector<HRESULT> refusals;
  std::vector<float> values;
  LONG lowerBound = 0;
  std::string description;
  bool unusable = false;

 private:
  uint32_t Next() { return random(); }
  bool Chance(int percent) { return static_cast<int>(Next() % 100) < percent; }

  unsigned char* Cell(size_t bytes) {
    cells.push_back(std::make_unique<CGuarded>(bytes));
    return cells.back()->Get();
  }

  void RandomBytes(unsigned char* p, size_t n) {
    for (size_t k = 0; k < n; ++k) p[k] = static_cast<unsigned char>(Next());
    // Mostly plain numbers, so that accepted blocks carry signal.
    if (n >= 4 && Chance(10)) {
      const float special[] = {NAN, INFINITY, -INFINITY, 1e-42f, -0.0f, 3.4e38f};
      const float f = special[Next() % 6];
      std::memcpy(p, &f, 4);
    }
  }

  void FillNumber(VARTYPE t, unsigned char* p) {
    const double x = std::sin(static_cast<double>(Next() % 100000) * 0.01);
    switch (t) {
      case VT_R4: {
        const float f = static_cast<float>(x);
        std::memcpy(p, &f, 4);
        break;
      }
      case VT_R8: std::memcpy(p, &x, 8); break;
      default: RandomBytes(p, ValueSize(t));
    }
  }

  // A variant element of any kind.
  void FillVariant(VARIANT* v, IUnknown* someObject) {
    VariantInit(v);
    const int kind = static_cast<int>(Next() % 10);
    VARTYPE t = kTypes[Next() % (sizeof kTypes / sizeof kTypes[0])];
    if (kind < 5) t = Chance(50) ? VARTYPE{VT_R4} : (Chance(50) ? VARTYPE{VT_R8} : t);
    if (kind == 5 && t != VT_VARIANT) {
      // By reference: to a cell of exactly the referenced size, or null.
      V_VT(v) = static_cast<VARTYPE>(VT_BYREF | t);
      if (Chance(85)) {
        unsigned char* cell = Cell(ValueSize(t));
        FillNumber(t, cell);
        V_BYREF(v) = cell;
      }
      return;
    }
    if (kind == 6) {
      V_VT(v) = static_cast<VARTYPE>(VT_BYREF | VT_VARIANT);
      V_VARIANTREF(v) = reinterpret_cast<VARIANT*>(Cell(sizeof(VARIANT)));
      VariantInit(V_VARIANTREF(v));
      return;
    }
    if (kind == 7) {
      V_VT(v) = static_cast<VARTYPE>(VT_ARRAY | VT_R4);
      V_ARRAY(v) = nullptr;
      return;
    }
    V_VT(v) = t;
    switch (t) {
      case VT_BSTR:
        V_BSTR(v) = SysAllocString(L"0.25");
        strings.push_back(V_BSTR(v));
        break;
      case VT_UNKNOWN:
      case VT_DISPATCH:
        V_UNKNOWN(v) = Chance(50) ? someObject : nullptr;
        if (V_UNKNOWN(v)) {
          someObject->AddRef();
          objects.push_back(someObject);
        }
        break;
      case VT_DECIMAL: {
        DECIMAL d;
        RandomBytes(reinterpret_cast<unsigned char*>(&d), sizeof d);
        if (Chance(70)) {
          d.scale = static_cast<BYTE>(d.scale % 29);
          d.sign &= 0x80;
        }
        V_DECIMAL(v) = d;
        V_VT(v) = VT_DECIMAL;
        break;
      }
      case VT_VARIANT:
      case VT_RECORD:
        V_VT(v) = VT_EMPTY;  // not valid by value
        break;
      default: {
        // The value union holds 8 bytes on 32-bit Windows, 16 on 64-bit.
        unsigned char* value = reinterpret_cast<unsigned char*>(&V_UI1(v));
        if (ReadableSize(t))
          FillNumber(t, value);
        else
          RandomBytes(value, sizeof(VARIANT) -
                                 static_cast<size_t>(value - reinterpret_cast<unsigned char*>(v)));
      }
    }
  }

  void Build(IUnknown* someObject) {
    VariantInit(&argument);
    const VARTYPE type =
        Chance(40) ? VARTYPE{VT_R4} : kTypes[Next() % (sizeof kTypes / sizeof kTypes[0])];
    char text[200];

    // A variant without an array, of any type.
    if (Chance(6)) {
      V_VT(&argument) = static_cast<VARTYPE>(type | (Chance(50) ? VT_BYREF : 0));
      RandomBytes(reinterpret_cast<unsigned char*>(&V_UI1(&argument)), 8);
      refusals = {E_INVALIDARG};
      std::snprintf(text, sizeof text, "no array, vt 0x%x", V_VT(&argument));
      description = text;
      return;
    }

    // The record: descriptor with the 16 bytes before it that hold hidden
    // element types, interface identifiers or record information.
    const int dimsPick = static_cast<int>(Next() % 100);
    const USHORT dims = dimsPick < 85 ? 1 : (dimsPick < 90 ? 0 : (dimsPick < 96 ? 2 : 3));
    const size_t boundsBytes = sizeof(SAFEARRAYBOUND) * dims;
    const size_t descriptor = 16 + offsetof(SAFEARRAY, rgsabound) + boundsBytes;
    unsigned char* block = Cell(descriptor);
    std::memset(block, 0, descriptor);
    array = reinterpret_cast<SAFEARRAY*>(block + 16);
    array->cDims = dims;

    const ULONG readable = ReadableSize(type);
    ULONG size = readable;
    if (!readable || Chance(10)) {
      const ULONG sizes[] = {0, 1, 2, 3, 4, 8, 16, 24, static_cast<ULONG>(sizeof(VARIANT))};
      size = sizes[Next() % (sizeof sizes / sizeof sizes[0])];
    }
    array->cbElements = size;

    ULONG total = 1;
    bool huge = false;
    for (USHORT d = 0; d < dims; ++d) {
      ULONG count = Next() % 400;
      if (Chance(8)) count = 0;
      if (d == 0 && Chance(3)) {
        const ULONG big[] = {0x80000000u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x40000000u};
        count = big[Next() % 4];
        huge = true;
      }
      if (d > 0) count = 1 + Next() % 4;
      const LONG lowers[] = {0, 1, -5, 1 << 30, INT_MAX, INT_MIN, static_cast<LONG>(Next())};
      array->rgsabound[d].cElements = count;
      array->rgsabound[d].lLbound = lowers[Next() % 7];
      total *= count;
    }
    if (!dims) total = 0;
    const ULONG firstCount = dims ? array->rgsabound[0].cElements : 0;
    lowerBound = dims ? array->rgsabound[0].lLbound : 0;

    // Feature flags, with the hidden element type mostly honest.
    const USHORT flags[] = {FADF_AUTO,    FADF_STATIC,   FADF_EMBEDDED,    FADF_FIXEDSIZE,
                            FADF_RECORD,  FADF_HAVEIID,  FADF_HAVEVARTYPE, FADF_BSTR,
                            FADF_UNKNOWN, FADF_DISPATCH, FADF_VARIANT};
    USHORT features = 0;
    if (Chance(60)) features |= FADF_HAVEVARTYPE;
    for (int k = static_cast<int>(Next() % 3); k > 0; --k) features |= flags[Next() % 11];
    array->fFeatures = features;
    const DWORD hidden = Chance(80) ? type : kTypes[Next() % (sizeof kTypes / sizeof kTypes[0])];
    std::memcpy(block + 12, &hidden, 4);

    const ULONG lockChoices[] = {0, 0, 0, 0, 1, 2, 0xFFFE, 0xFFFF, 0x10000};
    array->cLocks = lockChoices[Next() % 9];
    locksBefore = array->cLocks;

    // The data: exactly what the record describes, or a page for counts that
    // cannot be backed (whose reading would fault at once).
    const bool backed = !huge && static_cast<uint64_t>(total) * size <= (1u << 20);
    const size_t dataBytes = backed ? static_cast<size_t>(total) * size : 64;
    unsigned char* data = Cell(dataBytes);
    const bool nullData = Chance(6);
    array->pvData = nullData ? nullptr : data;
    if (backed && size) {
      if (type == VT_VARIANT && size == sizeof(VARIANT)) {
        for (ULONG k = 0; k < total; ++k)
          FillVariant(reinterpret_cast<VARIANT*>(data) + k, someObject);
      } else {
        for (ULONG k = 0; k < total; ++k) {
          unsigned char* p = data + static_cast<size_t>(k) * size;
          if (size == readable)
            FillNumber(type, p);
          else
            RandomBytes(p, size);
        }
      }
    }

    // The argument: the array by value, by reference, or by a null reference.
    const int form = static_cast<int>(Next() % 100);
    SAFEARRAY* held = array;
    if (form < 70) {
      V_VT(&argument) = static_cast<VARTYPE>(VT_ARRAY | type);
      V_ARRAY(&argument) = array;
    } else if (form < 95) {
      V_VT(&argument) = static_cast<VARTYPE>(VT_ARRAY | VT_BYREF | type);
      SAFEARRAY** cell = reinterpret_cast<SAFEARRAY**>(Cell(sizeof(SAFEARRAY*)));
      *cell = array;
      V_ARRAYREF(&argument) = cell;
    } else {
      V_VT(&argument) = static_cast<VARTYPE>(VT_ARRAY | VT_BYREF | type);
      V_ARRAYREF(&argument) = nullptr;
      held = nullptr;
    }

    std::snprintf(text, sizeof text,
                  "vt 0x%x, dims %u, count %lu, lower %ld, size %lu, features 0x%x, hidden 0x%lx, "
                  "locks 0x%lx%s%s",
                  V_VT(&argument), dims, static_cast<unsigned long>(firstCount),
                  static_cast<long>(lowerBound), static_cast<unsigned long>(size), features,
                  static_cast<unsigned long>(hidden), static_cast<unsigned long>(locksBefore),
                  nullData ? ", null data" : "", held ? "" : ", null reference");
    description = text;

    // What a correct conversion answers, fault by fault.
    if (!held) {
      refusals = {E_INVALIDARG};
      return;
    }
    void* probe = nullptr;
    const HRESULT access = SafeArrayAccessData(array, &probe);
    if (FAILED(access)) {
      refusals = {access};
      return;
    }
    SafeArrayUnaccessData(array);
    if (dims != 1 || firstCount > 0x7FFFFFFFu) refusals.push_back(E_INVALIDARG);
    VARTYPE declared = VT_EMPTY;
    if (!readable || size != readable ||
        (SUCCEEDED(SafeArrayGetVartype(array, &declared)) && declared != type))
      refusals.push_back(DISP_E_TYPEMISMATCH);
    if (dims == 1 && firstCount != 0 && nullData) refusals.push_back(E_INVALIDARG);
    if (!refusals.empty()) return;
    // A valid record of more elements than memory backs cannot be passed:
    // only its refusals can be checked.
    unusable = !backed;
    const ULONG n = backed ? firstCount : 0;
    values.resize(n);
    for (ULONG k = 0; k < n; ++k) {
      const unsigned char* p = data + static_cast<size_t>(k) * size;
      const bool ok = type == VT_VARIANT
                          ? ElementValue(*reinterpret_cast<const VARIANT*>(p), &values[k])
                          : NumberAt(type, p, &values[k]);
      if (!ok) {
        refusals = {DISP_E_TYPEMISMATCH};
        values.clear();
        return;
      }
    }
  }

  std::mt19937& random;
  std::vector<std::unique_ptr<CGuarded>> cells;
  std::vector<BSTR> strings;
  std::vector<IUnknown*> objects;
};

bool Contains(const std::vector<HRESULT>& set, HRESULT hr) {
  for (HRESULT h : set)
    if (h == hr) return true;
  return false;
}

class SampleArrayFuzz : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(apartment.Result()));
    handler = AddVectoredExceptionHandler(1, ReportFault);
  }
  void TearDown() override {
    if (handler) RemoveVectoredExceptionHandler(handler);
    EXPECT_EQ(0, GetModuleLock().GetLockCount());
  }
  CApartment apartment;
  void* handler = nullptr;
};

// Twin objects: one gets the hand-built records, the other the same values
// as plain arrays of singles. They must agree on every code and sample.
struct Twins {
  ComPtr<IVQAbitraryResampler> resampler[2];
  ComPtr<IUpSampler> upsampler[2];
  ComPtr<IVQInterpolate> interpolator[2];
};

TEST_F(SampleArrayFuzz, HandBuiltRecordsThroughTheThreeDoBlocks) {
  // Longer runs with other seeds: VQ_FUZZ_ITERATIONS and VQ_FUZZ_SEED.
  const char* seedText = std::getenv("VQ_FUZZ_SEED");
  const char* iterationsText = std::getenv("VQ_FUZZ_ITERATIONS");
  const uint32_t seed =
      seedText ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10)) : 20261218u;
  const int iterations = iterationsText ? std::atoi(iterationsText) : 25000;
  std::mt19937 rng(seed);
  Twins t;
  for (int k = 0; k < 2; ++k) {
    t.resampler[k] = MakeResampler();
    t.upsampler[k] = MakeUpSampler();
    t.interpolator[k] = MakeInterpolator();
    ASSERT_EQ(S_OK, t.resampler[k]->Initialize(44100, 48000, 1024));
    ASSERT_EQ(S_OK, t.upsampler[k]->Initialize());
  }
  const std::vector<float> samples = TestSignal(200, 5);
  std::vector<float> positions;
  for (float p = -7.0f; p < 210.0f; p += 0.6f) positions.push_back(p);

  int accepted = 0, refused = 0;
  const DWORD started = GetTickCount();
  for (int i = 0; i < iterations; ++i) {
    CRecord record(rng, t.resampler[1].Get());
    if (record.unusable) continue;
    const int target =
        static_cast<int>(rng() % 4);  // resampler, up-sampler, interpolator samples, positions
    std::snprintf(currentCase, sizeof currentCase, "iteration %d, target %d: %s", i, target,
                  record.description.c_str());
    SCOPED_TRACE(currentCase);

    CVariant result, twinResult, clean, other;
    HRESULT hr = E_UNEXPECTED, twin = E_UNEXPECTED;
    const bool processed = record.refusals.empty();
    if (processed) HoldArray(&clean, SinglesArray(record.values, record.lowerBound));
    switch (target) {
      case 0:
        hr = t.resampler[0]->DoBlock(record.argument, &result);
        if (processed) twin = t.resampler[1]->DoBlock(clean.Get(), &twinResult);
        break;
      case 1:
        hr = t.upsampler[0]->DoBlock(record.argument, &result);
        if (processed) twin = t.upsampler[1]->DoBlock(clean.Get(), &twinResult);
        break;
      case 2:
        HoldArray(&other, SinglesArray(positions));
        hr = t.interpolator[0]->DoBlock(record.argument, other.Get(), &result);
        if (processed) twin = t.interpolator[1]->DoBlock(clean.Get(), other.Get(), &twinResult);
        break;
      default:
        HoldArray(&other, SinglesArray(samples));
        hr = t.interpolator[0]->DoBlock(other.Get(), record.argument, &result);
        if (processed) twin = t.interpolator[1]->DoBlock(other.Get(), clean.Get(), &twinResult);
        break;
    }
    if (record.array) {
      ASSERT_EQ(record.locksBefore, record.array->cLocks) << "lock count changed";
    }
    if (V_VT(&other.Get()) != VT_EMPTY) {
      ASSERT_EQ(0u, LocksOf(V_ARRAY(&other.Get())));
    }
    if (processed) {
      ++accepted;
      ASSERT_EQ(twin, hr);
      ASSERT_EQ(V_VT(&twinResult.Get()), V_VT(&result.Get()));
      LONG lower = 0, twinLower = 0;
      ASSERT_EQ(BitsOf(SinglesOf(twinResult.Get(), &twinLower)),
                BitsOf(SinglesOf(result.Get(), &lower)));
      ASSERT_EQ(twinLower, lower);
    } else {
      ++refused;
      ASSERT_TRUE(Contains(record.refusals, hr)) << "code 0x" << std::hex << hr;
      ASSERT_EQ(VT_EMPTY, V_VT(&result.Get())) << "result written for a refused argument";
    }
  }
  std::printf("seed %lu, %d records: %d accepted, %d refused, %lu ms\n",
              static_cast<unsigned long>(seed), iterations, accepted, refused,
              static_cast<unsigned long>(GetTickCount() - started));
  if (iterations >= 1000) {
    EXPECT_GT(accepted, iterations / 10);
    EXPECT_GT(refused, iterations / 10);
  }
}

// ---------------------------------------------------------------------------
// Random call sequences: each object's raw _DoBlock reads blocks and positions
// from guarded memory (so nothing past them can be read), and a twin fed the
// same calls through DoBlock with arrays must agree with it on every code and
// sample. Counts stay within what the object's buffer holds, and the buffer
// address stays as each object documents.

// n singles copied into memory that ends at a no-access page.
class CGuardedSamples {
 public:
  CGuardedSamples(const float* from, size_t n) : memory(n * sizeof(float) + (n ? 0 : 1)) {
    data = reinterpret_cast<float*>(memory.Get() + (n ? 0 : 1));
    if (n) std::memcpy(data, from, n * sizeof(float));
  }
  float* Get() const { return data; }

 private:
  CGuarded memory;
  float* data;
};

struct Rng {
  std::mt19937 engine;
  uint32_t operator()(uint32_t bound) { return bound ? engine() % bound : 0; }
  bool Chance(int percent) { return static_cast<int>(engine() % 100) < percent; }
};

TEST_F(SampleArrayFuzz, RandomCallSequencesOnGuardedBuffers) {
  const char* seedText = std::getenv("VQ_FUZZ_SEED");
  Rng rng{
      std::mt19937(seedText ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10)) : 77u)};
  const std::vector<float> signal = TestSignal(1 << 16, 3);
  auto segment = [&](size_t n) {
    const size_t at = rng(static_cast<uint32_t>(signal.size() - n));
    return std::vector<float>(signal.begin() + static_cast<std::ptrdiff_t>(at),
                              signal.begin() + static_cast<std::ptrdiff_t>(at + n));
  };
  // Audio rates (ratios up to 24), and tiny rates paired with each other.
  const LONG rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 192000};
  const LONG tiny[] = {1, 2, 3};
  // Longer runs: VQ_FUZZ_ROUNDS (and VQ_FUZZ_SEED).
  const char* roundsText = std::getenv("VQ_FUZZ_ROUNDS");
  const int rounds = roundsText ? std::atoi(roundsText) : 120;
  int steps = 0;

  for (int round = 0; round < rounds; ++round) {
    // The resampler.
    {
      ComPtr<IVQAbitraryResampler> raw = MakeResampler(), arrays = MakeResampler();
      LONG capacity = -1;
      float* buffer = nullptr;
      for (int step = 0; step < 40; ++step, ++steps) {
        std::snprintf(currentCase, sizeof currentCase, "resampler round %d step %d", round, step);
        SCOPED_TRACE(currentCase);
        const uint32_t action = rng(100);
        if (action < 8 || (capacity < 0 && action < 50)) {
          const bool small = rng.Chance(10);
          const LONG in = small ? tiny[rng(3)] : rates[rng(10)],
                     out = small ? tiny[rng(3)] : rates[rng(10)];
          LONG max = static_cast<LONG>(16 + rng(4096));
          const HRESULT hr = raw->Initialize(in, out, max);
          ASSERT_EQ(hr, arrays->Initialize(in, out, max));
          ASSERT_TRUE(hr == S_OK || hr == E_FAIL);
          if (hr == S_OK) {
            ASSERT_EQ(S_OK, raw->GetMaximumNofOutputSamples(max, &capacity));
            ASSERT_GT(capacity, 0);
            buffer = nullptr;
          } else {
            capacity = -1;
          }
          continue;
        }
        if (action < 13) {
          LONG a = 1, b = 2;
          ASSERT_EQ(S_OK, raw->Reset(&a));
          ASSERT_EQ(S_OK, arrays->Reset(&b));
          ASSERT_EQ(a, b);
          continue;
        }
        const size_t n = action < 25 ? 0 : rng(5000);
        const std::vector<float> block = segment(n);
        CGuardedSamples guarded(block.data(), n);
        LONG count = -1;
        float* out = nullptr;
        ASSERT_EQ(S_OK,
                  raw->_DoBlock(static_cast<LONG>(n), n ? guarded.Get() : nullptr, &count, &out));
        ASSERT_GE(count, 0);
        if (capacity < 0) {
          ASSERT_EQ(0, count);
        } else {
          ASSERT_LE(count, capacity);
          if (!buffer) buffer = out;
          ASSERT_EQ(buffer, out) << "the buffer moved without an Initialize";
        }
        CVariant in, result;
        HoldArray(&in, SinglesArray(block));
        const HRESULT hr = arrays->DoBlock(in.Get(), &result);
        ASSERT_TRUE(hr == S_OK || hr == E_FAIL);
        const std::vector<float> expected = SinglesOf(result.Get());
        if (FAILED(hr)) {
          ASSERT_EQ(0, count);
        }
        ASSERT_EQ(BitsOf(expected), BitsOf(out, static_cast<size_t>(count)));
      }
    }
    // The up-sampler.
    {
      ComPtr<IUpSampler> raw = MakeUpSampler(), arrays = MakeUpSampler();
      bool configured = false, primed = false;
      LONG longest = 0;
      float* buffer = nullptr;
      for (int step = 0; step < 40; ++step, ++steps) {
        std::snprintf(currentCase, sizeof currentCase, "up-sampler round %d step %d", round, step);
        SCOPED_TRACE(currentCase);
        if (rng(100) < (configured ? 5u : 60u)) {
          ASSERT_EQ(S_OK, raw->Initialize());
          ASSERT_EQ(S_OK, arrays->Initialize());
          configured = true;
          primed = false;
          longest = 0;
          buffer = nullptr;
          continue;
        }
        const size_t n = rng(100) < 20 ? rng(60) : rng(3000);
        const std::vector<float> block = segment(n);
        CGuardedSamples guarded(block.data(), n);
        LONG count = -1;
        float* out = nullptr;
        const HRESULT hr = raw->_DoBlock(static_cast<LONG>(n), guarded.Get(), &count, &out);
        CVariant in, result;
        HoldArray(&in, SinglesArray(block));
        ASSERT_EQ(hr, arrays->DoBlock(in.Get(), &result));
        const bool accepted = configured && n >= 50;
        ASSERT_EQ(accepted ? S_OK : E_FAIL, hr);
        if (!accepted) continue;
        ASSERT_EQ(static_cast<LONG>(primed ? 2 * n : 2 * (n - 25)), count);
        primed = true;
        if (static_cast<LONG>(n) <= longest) {
          ASSERT_EQ(buffer, out) << "the buffer moved without growing";
        }
        if (static_cast<LONG>(n) > longest) longest = static_cast<LONG>(n);
        buffer = out;
        ASSERT_EQ(BitsOf(SinglesOf(result.Get())), BitsOf(out, static_cast<size_t>(count)));
      }
    }
    // The interpolator: ascending positions carried over, with non-finite
    // and huge ones among them (out of reach past the block's end).
    {
      ComPtr<IVQInterpolate> raw = MakeInterpolator(), arrays = MakeInterpolator();
      float carry = -7.0f;
      for (int step = 0; step < 40; ++step, ++steps) {
        std::snprintf(currentCase, sizeof currentCase, "interpolator round %d step %d", round,
                      step);
        SCOPED_TRACE(currentCase);
        const size_t n = rng(100) < 25 ? rng(14) : rng(400);
        const std::vector<float> block = segment(n);
        std::vector<float> positions;
        const float stride = 0.05f + static_cast<float>(rng(300)) * 0.01f;
        const size_t m = rng(200);
        float p = carry;
        for (size_t k = 0; k < m; ++k) {
          if (rng.Chance(2)) {
            const float specials[] = {NAN, INFINITY, 1e9f, 3e9f};
            positions.push_back(specials[rng(4)]);
          } else {
            positions.push_back(p);
            p += stride;
          }
        }
        CGuardedSamples guardedBlock(block.data(), n), guardedPositions(positions.data(), m);
        LONG count = -1;
        float* out = nullptr;
        ASSERT_EQ(S_OK, raw->_DoBlock(static_cast<LONG>(n), guardedBlock.Get(),
                                      static_cast<LONG>(m), guardedPositions.Get(), &count, &out));
        CVariant in, at, result;
        HoldArray(&in, SinglesArray(block));
        HoldArray(&at, SinglesArray(positions));
        ASSERT_EQ(S_OK, arrays->DoBlock(in.Get(), at.Get(), &result));
        const std::vector<float> all = SinglesOf(result.Get());
        ASSERT_EQ(m, all.size());
        ASSERT_LE(static_cast<size_t>(count), m);
        ASSERT_EQ(BitsOf(all.data(), static_cast<size_t>(count)),
                  BitsOf(out, static_cast<size_t>(count)));
        // The raw call stopped at its first position out of reach, all of
        // which lie past the block's end here: both stored the block once.
        if (static_cast<size_t>(count) < m) {
          // A position below 0 is read as one 14 samples on, in single
          // precision: just below an integer it may round up to it.
          float stop = positions[static_cast<size_t>(count)];
          if (stop < 0.0f) stop = (stop + 14.0f) - 14.0f;
          ASSERT_TRUE(!(stop < static_cast<float>(n) - 7.0f))
              << "stopped at " << stop << " of " << m << " positions, after " << count
              << ", block of " << n << ", value there " << all[static_cast<size_t>(count)]
              << ", first " << positions[0];
        }
        // The next block continues the positions past this one.
        carry = p - static_cast<float>(n);
        if (carry < -7.0f) carry = -7.0f;
        if (carry > 50.0f) carry = static_cast<float>(rng(20)) - 7.0f;
      }
    }
  }
  std::printf("%d calls in sequences\n", steps);
}

}  // namespace
