// Bad input through the function table and through IDispatch: null pointers,
// out-of-range counts and rates, variants of every kind, non-finite samples
// and positions, blocks out of range and calls out of order. Each gives its
// documented code, nothing crashes, arrays are unlocked afterwards, the module
// lock count returns to zero, and where a refused call leaves the stream as it
// was, the next block gives the bits a twin fed only the good blocks gives.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "StressSupport.h"
#include "TypeLibRegistration.h"
#include <ocidl.h>
#include <olectl.h>

#include "com/AutomationCalls.h"
#include "com/ModuleLock.h"

namespace {

using namespace vqstress;

// Non-finite values used both as samples and as positions. Comparisons that involve them go
// through bit patterns, because NaN never equals itself as a float.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// The result variant is preset to this type and value before a call. A refused direct call must
// leave both as they are, which ExpectUntouched checks.
constexpr VARTYPE kSentinelType = VT_I4;
constexpr LONG kSentinel = 77;

// Registers the library for the IDispatch cases (the registration found at
// the start is put back by the object tests' keeper).
class CDispatchEnvironment : public ::testing::Environment {
 public:
  // Runs once before the first test of the program. The outcome is stored instead of asserted, so
  // the tests that use the function table can still run when registration fails.
  void SetUp() override {
    apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    result = object_test::RegisterBuiltTypeLib();
  }
  void TearDown() override {
    object_test::UnregisterBuiltTypeLib();
    // CoUninitialize must balance a successful CoInitializeEx only, S_FALSE included; calling it
    // after a failure would close an apartment that someone else opened.
    if (SUCCEEDED(apartment)) CoUninitialize();
  }
  // Static because the fixtures read it without having the environment object. It stays E_FAIL
  // until SetUp has run.
  static HRESULT result;

 private:
  HRESULT apartment = E_FAIL;
};
HRESULT CDispatchEnvironment::result = E_FAIL;
::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new CDispatchEnvironment);

// The way a test calls its object: directly through the interface's methods, or by name through
// IDispatch. The parameterised tests run once for each.
enum class Via { kTable, kDispatch };

// Base of the tests that run both ways. Its wrappers hide how the call is made, so a test states
// one expected code and one expected value for both runs.
class BadInput : public ::testing::TestWithParam<Via> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(apartment.Result()));
    if (GetParam() == Via::kDispatch) {
      ASSERT_EQ(S_OK, CDispatchEnvironment::result) << "library registration";
    }
  }
  // Runs after the test body, when the test's local pointers have released their objects. A count
  // above zero therefore means that a reference leaked.
  void TearDown() override { EXPECT_EQ(0, GetModuleLock().GetLockCount()) << "objects left alive"; }
  bool ThroughDispatch() const { return GetParam() == Via::kDispatch; }

  // A method called through the interface chosen for this run; the code is
  // the method's own (taken from the exception record through IDispatch).
  HRESULT Call(IDispatch* object, const wchar_t* name, std::vector<VARIANT> args, VARIANT* result,
               const std::function<HRESULT()>& direct) {
    // The direct form ignores name, args and result and runs the lambda. The lambda has to make
    // the same call as the name and arguments describe, or the two runs test different things.
    if (!ThroughDispatch()) return direct();
    EXCEPINFO excep{};
    const HRESULT hr = CallByName(object, name, std::move(args), result, &excep);
    // The strings in the exception record belong to the caller. The record began zeroed, and
    // freeing a null string does nothing.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    return CodeThroughDispatch(hr, excep);
  }

  HRESULT Initialize(IVQAbitraryResampler* r, LONG in, LONG out, LONG max) {
    CVariant ignored;
    return Call(r, L"Initialize", {Long(in), Long(out), Long(max)}, &ignored,
                [&] { return r->Initialize(in, out, max); });
  }
  HRESULT Query(IVQAbitraryResampler* r, const wchar_t* name, LONG n, LONG* value) {
    CVariant result;
    const HRESULT hr = Call(r, name, {Long(n)}, &result, [&] {
      return wcscmp(name, L"GetMinimumNofInputSamples") == 0
                 ? r->GetMinimumNofInputSamples(n, value)
                 : r->GetMaximumNofOutputSamples(n, value);
    });
    // A direct call has already written value inside the lambda. Through IDispatch the number
    // comes back in the result variant; one of another type becomes INT_MIN, which no test
    // expects. After a failed call by name value keeps what it held.
    if (ThroughDispatch() && SUCCEEDED(hr))
      *value = V_VT(&result.Get()) == VT_I4 ? V_I4(&result.Get()) : INT_MIN;
    return hr;
  }
  HRESULT Reset(IVQAbitraryResampler* r, LONG* value) {
    CVariant result;
    const HRESULT hr = Call(r, L"Reset", {}, &result, [&] { return r->Reset(value); });
    if (ThroughDispatch() && SUCCEEDED(hr))
      *value = V_VT(&result.Get()) == VT_I4 ? V_I4(&result.Get()) : INT_MIN;
    return hr;
  }
  template <class I>
  HRESULT Block(I* object, VARIANT in, VARIANT* out) {
    // The variant is passed as a bitwise copy, so the array stays the property of whoever built
    // it. The wrapper neither clears nor copies it.
    return Call(object, L"DoBlock", {in}, out, [&] { return object->DoBlock(in, out); });
  }
  HRESULT Interpolate(IVQInterpolate* object, VARIANT samples, VARIANT positions, VARIANT* out) {
    return Call(object, L"DoBlock", {samples, positions}, out,
                [&] { return object->DoBlock(samples, positions, out); });
  }
  HRESULT UpInitialize(IUpSampler* u) {
    CVariant ignored;
    return Call(u, L"Initialize", {}, &ignored, [&] { return u->Initialize(); });
  }

  // A member of the fixture, so it is destroyed after TearDown and after the objects of the test
  // body have been released.
  CApartment apartment;
};

// The names given here become part of each test's name, so a failure report shows which of the two
// ways of calling broke.
INSTANTIATE_TEST_SUITE_P(Both, BadInput, ::testing::Values(Via::kTable, Via::kDispatch),
                         [](const ::testing::TestParamInfo<Via>& info) {
                           return std::string(info.param == Via::kTable ? "FunctionTable"
                                                                        : "Dispatch");
                         });

// What a call made with a good block array returns, as samples.
std::vector<float> GoodBlock(IVQAbitraryResampler* r, const std::vector<float>& samples,
                             HRESULT* hr = nullptr) {
  CVariant in, out;
  HoldArray(&in, SinglesArray(samples));
  // Goes through the function table in both runs. Blocks that bring a stream into a state, or
  // compare it afterwards, are thus made the same way, and only the call under test differs.
  const HRESULT result = r->DoBlock(in.Get(), &out);
  if (hr) *hr = result;
  return SinglesOf(out.Get());
}

std::vector<float> GoodBlock(IUpSampler* u, const std::vector<float>& samples,
                             HRESULT* hr = nullptr) {
  CVariant in, out;
  HoldArray(&in, SinglesArray(samples));
  const HRESULT result = u->DoBlock(in.Get(), &out);
  if (hr) *hr = result;
  return SinglesOf(out.Get());
}

std::vector<float> GoodBlock(IVQInterpolate* i, const std::vector<float>& samples,
                             const std::vector<float>& positions, HRESULT* hr = nullptr) {
  CVariant in, at, out;
  HoldArray(&in, SinglesArray(samples));
  HoldArray(&at, SinglesArray(positions));
  const HRESULT result = i->DoBlock(in.Get(), at.Get(), &out);
  if (hr) *hr = result;
  return SinglesOf(out.Get());
}

// Copies n samples starting at from. The range is not checked, so from + n must not exceed the
// size of s.
std::vector<float> Slice(const std::vector<float>& s, size_t from, size_t n) {
  return std::vector<float>(s.begin() + static_cast<std::ptrdiff_t>(from),
                            s.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// ---------------------------------------------------------------------------
// Argument variants of every kind. A case builds its variant around a payload
// of values; the arrays and variants it makes live in the holder, which checks
// that each array is unlocked again and frees it.

class CArgHolder {
 public:
  // Arrays go first, variants second. An array is either in the arrays list or owned by a variant
  // in the variants list, never both: clearing a variant frees the array it holds, and a second
  // owner would free it twice.
  ~CArgHolder() {
    for (SAFEARRAY* a : arrays) {
      if (!a) continue;
      while (a->cLocks > 0) SafeArrayUnlock(a);
      // The data pointer is put back before the array is destroyed. With it still null the element
      // memory would not be freed.
      if (a == nulled) a->pvData = nulledData;
      SafeArrayDestroy(a);
    }
    for (VARIANT& v : variants) VariantClear(&v);
  }
  // Takes ownership of an array and notes how many locks the case itself holds on it. A null array
  // is accepted, and the loops over the list skip it.
  SAFEARRAY* Keep(SAFEARRAY* a, ULONG locksHeld = 0) {
    arrays.push_back(a);
    locks.push_back(locksHeld);
    return a;
  }
  // The list is a deque because adding at its end does not move the existing elements. A case may
  // hold the address of one variant while it asks for the next, as the chain of references does.
  VARIANT* NewVariant() {
    variants.emplace_back();
    VariantInit(&variants.back());
    return &variants.back();
  }
  // Gives an array pointer an address that outlives the build function, as a by-reference variant
  // needs. It does not own the array; the array is freed through Keep.
  SAFEARRAY** NewArrayPointer(SAFEARRAY* a) {
    pointers.push_back(a);
    return &pointers.back();
  }
  // The array's data pointer is null while the case runs.
  void NullData(SAFEARRAY* a) {
    // There is room for one array per holder. A second call would overwrite the address saved for
    // the first.
    nulled = a;
    nulledData = a->pvData;
    a->pvData = nullptr;
  }
  // Every array holds exactly the locks its case took itself.
  void ExpectUnlocked() const {
    // The two lists run in parallel: locks[k] is the count expected for arrays[k], 0 for most
    // cases and 1 for the array its case has locked.
    for (size_t k = 0; k < arrays.size(); ++k)
      if (arrays[k]) {
        EXPECT_EQ(locks[k], LocksOf(arrays[k])) << "array " << k << " still locked";
      }
  }

 private:
  std::vector<SAFEARRAY*> arrays;
  std::vector<ULONG> locks;
  std::deque<VARIANT> variants;
  std::deque<SAFEARRAY*> pointers;
  SAFEARRAY* nulled = nullptr;
  void* nulledData = nullptr;
};

// What a case does to the object's stream. It decides whether the twin gets a block too before the
// two streams are compared.
enum class Effect {
  kRefused,     // refused at the input step: nothing processed, stream unchanged
  kEquivalent,  // processed as the payload (converted) in a VT_R4 array would be
};

// One kind of argument and what must come of it. The argument is built afresh for each call from a
// payload, so one table serves three objects with payloads of different lengths.
struct ArgCase {
  const char* name;
  std::function<VARIANT(CArgHolder&, const std::vector<float>&)> build;
  HRESULT expected;
  Effect effect;
  // The samples the object sees when the case is processed.
  std::function<std::vector<float>(const std::vector<float>&)> sees =
      [](const std::vector<float>& p) { return p; };
  // Through IDispatch the platform may hand the object its own copy of the
  // argument; where that differs, what the object then sees.
  bool copiedByDispatch = false;
  // Must be set whenever copiedByDispatch is true, since OutcomeOf then calls it without checking.
  std::function<std::vector<float>(const std::vector<float>&)> seesCopy = nullptr;
};

// The code and effect of a case for the interface in use.
struct Outcome {
  HRESULT expected;
  Effect effect;
  std::vector<float> sees;
};
Outcome OutcomeOf(const ArgCase& c, bool throughDispatch, const std::vector<float>& payload) {
  // A case marked this way changes from refused to processed when called by name, because the
  // object then receives a valid copy. The marked case and its seesCopy replace the code, the
  // effect and the samples together.
  if (throughDispatch && c.copiedByDispatch)
    return {S_OK, Effect::kEquivalent, c.seesCopy(payload)};
  return {c.expected, c.effect, c.sees(payload)};
}

// Wraps an array without taking ownership. The returned variant must not be cleared when the array
// is also in a CArgHolder.
VARIANT Holding(VARTYPE vt, SAFEARRAY* a) {
  VARIANT v;
  VariantInit(&v);
  V_VT(&v) = vt;
  V_ARRAY(&v) = a;
  return v;
}

// Creates an array of the given element type and copies the values in as raw bytes. T must have
// the size of that element type, for example int16_t for VT_I2, because nothing is converted. The
// holder owns the result.
template <class T>
SAFEARRAY* Filled(CArgHolder& h, VARTYPE type, const std::vector<T>& values, LONG lower = 0) {
  SAFEARRAY* a = h.Keep(NewArray(type, static_cast<ULONG>(values.size()), lower));
  void* data = nullptr;
  if (a && SUCCEEDED(SafeArrayAccessData(a, &data))) {
    // An empty vector may have a null data pointer, which must not be given to memcpy, so an array
    // of no elements skips the copy.
    if (!values.empty()) std::memcpy(data, values.data(), values.size() * sizeof(T));
    SafeArrayUnaccessData(a);
  }
  return a;
}

// The floats an object should see when it gets the payload as integers. A sample of 0.1234 becomes
// 123.4, is cut to 123 and is returned as 123.0. The cut is toward zero, so -0.0019 becomes -1.
std::vector<float> Scaled(const std::vector<float>& p) {
  std::vector<float> out;
  for (float v : p) out.push_back(static_cast<float>(static_cast<int>(v * 1000.0f)));
  return out;
}
// The integer form of the same numbers. Both go through the same multiplication and cut to int,
// which is what makes the samples of Scaled a valid expectation for these arrays.
template <class T>
std::vector<T> ScaledAs(const std::vector<float>& p) {
  std::vector<T> out;
  for (float v : p) out.push_back(static_cast<T>(static_cast<int>(v * 1000.0f)));
  return out;
}

// Variant elements of one kind; numbers hold the payload.
SAFEARRAY* VariantsOf(CArgHolder& h, const std::vector<float>& p,
                      const std::function<void(VARIANT*, float, size_t)>& fill) {
  // Elements start out empty, so fill writes straight into them without clearing. Strings, objects
  // and arrays placed there belong to the elements and are freed when the holder destroys the
  // array.
  SAFEARRAY* a = h.Keep(NewArray(VT_VARIANT, static_cast<ULONG>(p.size())));
  VARIANT* data = nullptr;
  if (a && SUCCEEDED(SafeArrayAccessData(a, reinterpret_cast<void**>(&data)))) {
    for (size_t k = 0; k < p.size(); ++k) fill(&data[k], p[k], k);
    SafeArrayUnaccessData(a);
  }
  return a;
}

// Builds the table of argument cases. The object passed in is borrowed, and its raw pointer is
// stored in one of the cases, so the caller must keep it alive while the cases are in use.
std::vector<ArgCase> ArgCases(IUnknown* someObject) {
  // The code for a variant that offers no usable array: a plain value, a reference to another
  // variant, or an array type with nothing behind it. An array whose elements cannot be taken as
  // numbers gives the other code.
  const HRESULT kNoArray = E_INVALIDARG;
  const HRESULT kType = DISP_E_TYPEMISMATCH;
  using P = const std::vector<float>&;
  // The refused cases come first and the processed ones start at "singles". Payloads need at least
  // ten samples, because the non-finite case writes to index 9.
  std::vector<ArgCase> cases = {
      {"empty",
       [](CArgHolder&, P) {
         VARIANT v;
         VariantInit(&v);
         return v;
       },
       kNoArray, Effect::kRefused},
      {"null",
       [](CArgHolder&, P) {
         VARIANT v;
         VariantInit(&v);
         V_VT(&v) = VT_NULL;
         return v;
       },
       kNoArray, Effect::kRefused},
      {"single number",
       [](CArgHolder&, P p) {
         VARIANT v;
         VariantInit(&v);
         V_VT(&v) = VT_R4;
         V_R4(&v) = p[0];
         return v;
       },
       kNoArray, Effect::kRefused},
      {"double number",
       [](CArgHolder&, P) {
         VARIANT v;
         VariantInit(&v);
         V_VT(&v) = VT_R8;
         V_R8(&v) = 0.5;
         return v;
       },
       kNoArray, Effect::kRefused},
      {"string",
       [](CArgHolder& h, P) {
         // The returned variant shares this string with the one in the holder. The holder frees it
         // once; the copy is never cleared.
         VARIANT* v = h.NewVariant();
         V_VT(v) = VT_BSTR;
         V_BSTR(v) = SysAllocString(L"0.5 0.25");
         return *v;
       },
       kNoArray, Effect::kRefused},
      {"null object",
       [](CArgHolder&, P) {
         VARIANT v;
         VariantInit(&v);
         V_VT(&v) = VT_DISPATCH;
         V_DISPATCH(&v) = nullptr;
         return v;
       },
       kNoArray, Effect::kRefused},
      {"reference to a single",
       [](CArgHolder& h, P p) {
         // The number must stay at a fixed address after this function returns, because the
         // argument only points to it. That is why it lives in the holder and not in a local
         // variable.
         VARIANT* held = h.NewVariant();
         V_VT(held) = VT_R4;
         V_R4(held) = p[0];
         VARIANT v;
         VariantInit(&v);
         V_VT(&v) = VT_BYREF | VT_R4;
         V_R4REF(&v) = &V_R4(held);
         return v;
       },
       kNoArray, Effect::kRefused},
      {"reference to an array variant",
       [](CArgHolder& h, P p) {
         // This array belongs to the inner variant and is freed when the holder clears that
         // variant. It is not passed to Keep, so the unlock check does not cover it.
         VARIANT* inner = h.NewVariant();
         *inner = Holding(VT_ARRAY | VT_R4, SinglesArray(p));
         VARIANT v;
         VariantInit(&v);
         V_VT(&v) = VT_BYREF | VT_VARIANT;
         V_VARIANTREF(&v) = inner;
         return v;
       },
       kNoArray, Effect::kRefused},
      {"chain of two references",
       [](CArgHolder& h, P p) {
         VARIANT* inner = h.NewVariant();
         *inner = Holding(VT_ARRAY | VT_R4, SinglesArray(p));
         VARIANT* middle = h.NewVariant();
         V_VT(middle) = VT_BYREF | VT_VARIANT;
         V_VARIANTREF(middle) = inner;
         VARIANT v;
         VariantInit(&v);
         V_VT(&v) = VT_BYREF | VT_VARIANT;
         V_VARIANTREF(&v) = middle;
         return v;
       },
       kNoArray, Effect::kRefused},
      {"array type without an array",
       [](CArgHolder&, P) { return Holding(VT_ARRAY | VT_R4, nullptr); }, kNoArray,
       Effect::kRefused},
      {"array reference that is null",
       [](CArgHolder&, P) {
         // Here the reference itself is null. The next case has a valid reference to an array
         // pointer that is null, so both levels of indirection are tried.
         VARIANT v = Holding(VT_ARRAY | VT_BYREF | VT_R4, nullptr);
         V_ARRAYREF(&v) = nullptr;
         return v;
       },
       kNoArray, Effect::kRefused},
      {"array reference to no array",
       [](CArgHolder& h, P) {
         VARIANT v;
         VariantInit(&v);
         V_VT(&v) = VT_ARRAY | VT_BYREF | VT_R4;
         V_ARRAYREF(&v) = h.NewArrayPointer(nullptr);
         return v;
       },
       kNoArray, Effect::kRefused},
      {"array of strings",
       [](CArgHolder& h, P p) {
         SAFEARRAY* a = h.Keep(NewArray(VT_BSTR, static_cast<ULONG>(p.size())));
         for (LONG k = 0; k < static_cast<LONG>(p.size()); ++k) {
           // SafeArrayPutElement stores a copy of the string, so the local one has to be freed in
           // every round.
           BSTR s = SysAllocString(L"0.5");
           SafeArrayPutElement(a, &k, s);
           SysFreeString(s);
         }
         return Holding(VT_ARRAY | VT_BSTR, a);
       },
       kType, Effect::kRefused},
      {"variants holding strings",
       [](CArgHolder& h, P p) {
         return Holding(VT_ARRAY | VT_VARIANT, VariantsOf(h, p, [](VARIANT* v, float, size_t) {
                          V_VT(v) = VT_BSTR;
                          V_BSTR(v) = SysAllocString(L"1");
                        }));
       },
       kType, Effect::kRefused},
      {"numbers and one string last",
       [](CArgHolder& h, P p) {
         // The bad element is the last one, so the type error shows up after the others have been
         // found to be numbers. The whole block must still be refused, with none of it reaching
         // the stream.
         const size_t last = p.size() - 1;
         return Holding(VT_ARRAY | VT_VARIANT,
                        VariantsOf(h, p, [last](VARIANT* v, float x, size_t k) {
                          if (k == last) {
                            V_VT(v) = VT_BSTR;
                            V_BSTR(v) = SysAllocString(L"1");
                          } else {
                            V_VT(v) = VT_R4;
                            V_R4(v) = x;
                          }
                        }));
       },
       kType, Effect::kRefused},
      {"variants holding objects",
       [someObject](CArgHolder& h, P p) {
         return Holding(VT_ARRAY | VT_VARIANT,
                        VariantsOf(h, p, [someObject](VARIANT* v, float, size_t) {
                          V_VT(v) = VT_UNKNOWN;
                          V_UNKNOWN(v) = someObject;
                          // Each element owns one reference and gives it back when the array is
                          // destroyed. Without the AddRef the object would be released too often.
                          someObject->AddRef();
                        }));
       },
       kType, Effect::kRefused},
      {"variants holding empties",
       [](CArgHolder& h, P p) {
         // The fill function does nothing, so the elements keep the empty type they were created
         // with. An empty element is refused and not read as zero.
         return Holding(VT_ARRAY | VT_VARIANT, VariantsOf(h, p, [](VARIANT*, float, size_t) {}));
       },
       kType, Effect::kRefused},
      {"variants holding arrays",
       [](CArgHolder& h, P p) {
         return Holding(VT_ARRAY | VT_VARIANT, VariantsOf(h, p, [](VARIANT* v, float x, size_t) {
                          *v = Holding(VT_ARRAY | VT_R4, SinglesArray({x}));
                        }));
       },
       kType, Effect::kRefused},
      {"array of booleans",
       [](CArgHolder& h, P p) {
         return Holding(VT_ARRAY | VT_BOOL,
                        Filled(h, VT_BOOL, std::vector<VARIANT_BOOL>(p.size(), VARIANT_TRUE)));
       },
       kType, Effect::kRefused},
      {"array of dates",
       [](CArgHolder& h, P p) {
         // A date is stored as a double, so the bytes would be readable as numbers. The element
         // type alone is the reason for the refusal.
         return Holding(VT_ARRAY | VT_DATE,
                        Filled(h, VT_DATE, std::vector<double>(p.begin(), p.end())));
       },
       kType, Effect::kRefused},
      {"singles declared as doubles",
       [](CArgHolder& h, P p) { return Holding(VT_ARRAY | VT_R8, Filled(h, VT_R4, p)); }, kType,
       Effect::kRefused},
      {"doubles declared as singles",
       [](CArgHolder& h, P p) {
         // The type in the variant and the type the array was created with disagree. Reading
         // 8-byte elements as 4-byte ones would give wrong samples, so the call must fail with a
         // type mismatch. The case before tries the opposite, where reading would run past the
         // data.
         return Holding(VT_ARRAY | VT_R4,
                        Filled(h, VT_R8, std::vector<double>(p.begin(), p.end())));
       },
       kType, Effect::kRefused},
      {"two dimensions",
       [](CArgHolder& h, P p) {
         // The second dimension has a single element, so the total is still the payload's length.
         // The number of dimensions is what gets the array refused.
         SAFEARRAYBOUND b[2] = {{static_cast<ULONG>(p.size()), 0}, {1, 0}};
         return Holding(VT_ARRAY | VT_R4, h.Keep(SafeArrayCreate(VT_R4, 2, b)));
       },
       E_INVALIDARG, Effect::kRefused},
      {"data pointer null",
       [](CArgHolder& h, P p) {
         SAFEARRAY* a = Filled(h, VT_R4, p);
         // Done after filling, so the array is complete except for its data pointer. The holder
         // remembers the pointer and restores it before freeing.
         h.NullData(a);
         return Holding(VT_ARRAY | VT_R4, a);
       },
       E_INVALIDARG, Effect::kRefused, [](const std::vector<float>& p) { return p; },
       // ITypeInfo::Invoke passes a copy: the platform's copy of no data is zeros.
       true, [](const std::vector<float>& p) { return std::vector<float>(p.size(), 0.0f); }},

      {"singles", [](CArgHolder& h, P p) { return Holding(VT_ARRAY | VT_R4, Filled(h, VT_R4, p)); },
       S_OK, Effect::kEquivalent},
      {"singles by reference",
       [](CArgHolder& h, P p) {
         VARIANT v;
         VariantInit(&v);
         V_VT(&v) = VT_ARRAY | VT_BYREF | VT_R4;
         // The variant holds the address of an array pointer. That pointer lives in the holder,
         // while the array itself was already registered by Filled.
         V_ARRAYREF(&v) = h.NewArrayPointer(Filled(h, VT_R4, p));
         return v;
       },
       S_OK, Effect::kEquivalent},
      {"lower bound -5",
       [](CArgHolder& h, P p) { return Holding(VT_ARRAY | VT_R4, Filled(h, VT_R4, p, -5)); }, S_OK,
       Effect::kEquivalent},
      {"lower bound 2^30",
       [](CArgHolder& h, P p) { return Holding(VT_ARRAY | VT_R4, Filled(h, VT_R4, p, 1 << 30)); },
       S_OK, Effect::kEquivalent},
      {"locked array",
       [](CArgHolder& h, P p) {
         SAFEARRAY* a = NewArray(VT_R4, static_cast<ULONG>(p.size()));
         void* data = nullptr;
         SafeArrayAccessData(a, &data);
         std::memcpy(data, p.data(), p.size() * sizeof(float));
         SafeArrayUnaccessData(a);
         // The samples are written first and the lock is taken afterwards and left in place. Keep
         // is told of this one lock, so the object may add its own but must bring the count back
         // to exactly 1.
         SafeArrayLock(a);
         return Holding(VT_ARRAY | VT_R4, h.Keep(a, 1));
       },
       S_OK, Effect::kEquivalent},
      {"doubles",
       [](CArgHolder& h, P p) {
         // A float widened to double and narrowed again keeps its value exactly. The output can
         // therefore be compared bit for bit with that of a VT_R4 array.
         return Holding(VT_ARRAY | VT_R8,
                        Filled(h, VT_R8, std::vector<double>(p.begin(), p.end())));
       },
       S_OK, Effect::kEquivalent},
      {"16-bit integers",
       [](CArgHolder& h, P p) {
         // Multiplying by 1000 keeps a fractional signal from being cut down to mostly zeros. The
         // twin is fed the matching floats from Scaled, not the original payload.
         return Holding(VT_ARRAY | VT_I2, Filled(h, VT_I2, ScaledAs<int16_t>(p)));
       },
       S_OK, Effect::kEquivalent, Scaled},
      {"32-bit integers",
       [](CArgHolder& h, P p) {
         return Holding(VT_ARRAY | VT_I4, Filled(h, VT_I4, ScaledAs<int32_t>(p)));
       },
       S_OK, Effect::kEquivalent, Scaled},
      {"64-bit integers",
       [](CArgHolder& h, P p) {
         return Holding(VT_ARRAY | VT_I8, Filled(h, VT_I8, ScaledAs<int64_t>(p)));
       },
       S_OK, Effect::kEquivalent, Scaled},
      {"variants holding numbers",
       [](CArgHolder& h, P p) {
         return Holding(VT_ARRAY | VT_VARIANT, VariantsOf(h, p, [](VARIANT* v, float x, size_t k) {
                          // Odd elements are doubles and even ones singles, so one array needs
                          // both conversions. The doubles come from floats and convert back
                          // without loss.
                          if (k % 2) {
                            V_VT(v) = VT_R8;
                            V_R8(v) = x;
                          } else {
                            V_VT(v) = VT_R4;
                            V_R4(v) = x;
                          }
                        }));
       },
       S_OK, Effect::kEquivalent},
      {"non-finite samples",
       [](CArgHolder& h, P p) {
         // Replaces four samples with NaN, both infinities and 1e-42, which lies below the
         // smallest normal float. The array is accepted, and such values are processed like any
         // others.
         std::vector<float> q = p;
         q[3] = kNaN;
         q[5] = kInf;
         q[8] = -kInf;
         q[9] = 1e-42f;
         return Holding(VT_ARRAY | VT_R4, Filled(h, VT_R4, q));
       },
       S_OK, Effect::kEquivalent,
       [](const std::vector<float>& p) {
         // Must put the same values at the same indexes as the build function above, since the
         // twin is fed from here.
         std::vector<float> q = p;
         q[3] = kNaN;
         q[5] = kInf;
         q[8] = -kInf;
         q[9] = 1e-42f;
         return q;
       }},
      {"zero elements",
       [](CArgHolder& h, P) {
         // An array with no elements is a valid argument. To the resampler it is a flush, and to
         // the interpolator it is a block or a position list of length zero; the up-sampler
         // refuses it, which its own test allows for.
         return Holding(VT_ARRAY | VT_R4, Filled(h, VT_R4, std::vector<float>{}));
       },
       S_OK, Effect::kEquivalent, [](const std::vector<float>&) { return std::vector<float>{}; }},
  };
  return cases;
}

// Result variant left as the caller set it.
void ExpectUntouched(VARIANT& v) {
  EXPECT_EQ(kSentinelType, V_VT(&v));
  EXPECT_EQ(kSentinel, V_I4(&v));
}
// Clears whatever the variant held before writing the marker, so it must be given an initialised
// variant. The marker owns no memory and can simply be overwritten.
void SetSentinel(VARIANT* v) {
  VariantClear(v);
  V_VT(v) = kSentinelType;
  V_I4(v) = kSentinel;
}

TEST_P(BadInput, ResamplerArgumentVariants) {
  const std::vector<float> signal = TestSignal(1200);
  const std::vector<float> first = Slice(signal, 0, 300), payload = Slice(signal, 300, 200),
                           next = Slice(signal, 500, 300);
  // Serves only as the object inside the "variants holding objects" case. It lives as long as the
  // loop, as the table needs.
  ComPtr<IVQAbitraryResampler> probe = MakeResampler();
  for (const ArgCase& c : ArgCases(probe.Get())) {
    SCOPED_TRACE(c.name);
    ComPtr<IVQAbitraryResampler> object = MakeResampler(), twin = MakeResampler();
    ASSERT_TRUE(object && twin);
    ASSERT_EQ(S_OK, object->Initialize(44100, 48000, 1024));
    ASSERT_EQ(S_OK, twin->Initialize(44100, 48000, 1024));
    // Brings both streams to the same point with a real block before the case. A case that damaged
    // or restarted the stream would go unnoticed on an object that had no history.
    ASSERT_EQ(BitsOf(GoodBlock(twin.Get(), first)), BitsOf(GoodBlock(object.Get(), first)));

    const Outcome o = OutcomeOf(c, ThroughDispatch(), payload);
    CVariant result;
    SetSentinel(&result);
    {
      // The holder ends with this block, so the argument's memory is gone before the result and
      // the stream are examined.
      CArgHolder holder;
      const VARIANT arg = c.build(holder, payload);
      EXPECT_EQ(o.expected, Block(object.Get(), arg, &result));
      holder.ExpectUnlocked();
    }
    if (o.effect == Effect::kRefused) {
      // Checked for direct calls only. Through IDispatch the result variant also passes through
      // the platform's Invoke.
      if (!ThroughDispatch()) ExpectUntouched(result.Get());
    } else {
      HRESULT hr = E_FAIL;
      // The twin gets, as plain singles, the samples the object should have seen. Its result and
      // its code must then match those of the odd argument.
      const std::vector<float> expected = GoodBlock(twin.Get(), o.sees, &hr);
      EXPECT_EQ(o.expected, hr);
      LONG lower = 0;
      EXPECT_EQ(BitsOf(expected), BitsOf(SinglesOf(result.Get(), &lower)));
      EXPECT_EQ(1, lower);
    }
    // For a refused case the twin was given nothing, so equal output shows that the object's
    // stream did not move. For a processed case both have taken one more block.
    EXPECT_EQ(BitsOf(GoodBlock(twin.Get(), next)), BitsOf(GoodBlock(object.Get(), next)))
        << "stream after the case";
  }
}

TEST_P(BadInput, UpSamplerArgumentVariants) {
  const std::vector<float> signal = TestSignal(1200);
  const std::vector<float> first = Slice(signal, 0, 100), payload = Slice(signal, 100, 120),
                           next = Slice(signal, 220, 90);
  ComPtr<IUpSampler> probe = MakeUpSampler();
  for (const ArgCase& c : ArgCases(probe.Get())) {
    SCOPED_TRACE(c.name);
    ComPtr<IUpSampler> object = MakeUpSampler(), twin = MakeUpSampler();
    ASSERT_TRUE(object && twin);
    ASSERT_EQ(S_OK, object->Initialize());
    ASSERT_EQ(S_OK, twin->Initialize());
    ASSERT_EQ(BitsOf(GoodBlock(twin.Get(), first)), BitsOf(GoodBlock(object.Get(), first)));

    // A block of no samples is refused by the stage like any short block.
    const Outcome o = OutcomeOf(c, ThroughDispatch(), payload);
    // The shared table lists the array without elements as accepted. This object refuses a block
    // of no samples, so that entry is turned into E_FAIL here.
    const HRESULT expected = o.sees.empty() && o.expected == S_OK ? E_FAIL : o.expected;
    CVariant result;
    SetSentinel(&result);
    {
      CArgHolder holder;
      const VARIANT arg = c.build(holder, payload);
      EXPECT_EQ(expected, Block(object.Get(), arg, &result));
      holder.ExpectUnlocked();
    }
    // Branches on the code and not on the case's effect. The empty array keeps the effect
    // kEquivalent in the table but is refused here, and the twin must not be fed for it.
    if (FAILED(expected)) {
      if (!ThroughDispatch()) ExpectUntouched(result.Get());
    } else {
      LONG lower = 0;
      EXPECT_EQ(BitsOf(GoodBlock(twin.Get(), o.sees)), BitsOf(SinglesOf(result.Get(), &lower)));
      EXPECT_EQ(1, lower);
    }
    EXPECT_EQ(BitsOf(GoodBlock(twin.Get(), next)), BitsOf(GoodBlock(object.Get(), next)))
        << "stream after the case";
  }
}

// Either argument of the interpolator may be the bad one; the positions reach
// past the block, so history carries into the next call.
TEST_P(BadInput, InterpolatorArgumentVariants) {
  const std::vector<float> signal = TestSignal(600);
  std::vector<float> positions, nextPositions;
  // Gives 144 positions, from -6.5 to 100.75, for blocks of 100 samples. The first ones read
  // history, and the last ones lie past the block and make the object store its tail.
  for (float p = -6.5f; p < 101.0f; p += 0.75f) positions.push_back(p);
  for (float p = -7.0f; p < 60.0f; p += 1.3f) nextPositions.push_back(p);
  const std::vector<float> first = Slice(signal, 0, 100), payload = Slice(signal, 100, 100),
                           next = Slice(signal, 200, 100);
  ComPtr<IVQInterpolate> probe = MakeInterpolator();
  // The first pass puts the odd argument in the place of the samples, the second in the place of
  // the positions. The other argument is a good one each time.
  for (int bad = 0; bad < 2; ++bad) {
    for (const ArgCase& c : ArgCases(probe.Get())) {
      SCOPED_TRACE(std::string(c.name) + (bad == 0 ? " as samples" : " as positions"));
      ComPtr<IVQInterpolate> object = MakeInterpolator(), twin = MakeInterpolator();
      ASSERT_TRUE(object && twin);
      ASSERT_EQ(BitsOf(GoodBlock(twin.Get(), first, positions)),
                BitsOf(GoodBlock(object.Get(), first, positions)));

      // In the second pass the case is built from the positions, so a processed case still carries
      // positions that make sense.
      const std::vector<float>& badPayload = bad == 0 ? payload : positions;
      const Outcome o = OutcomeOf(c, ThroughDispatch(), badPayload);
      CVariant result, good;
      SetSentinel(&result);
      HoldArray(&good, SinglesArray(bad == 0 ? positions : payload));
      {
        CArgHolder holder;
        const VARIANT arg = c.build(holder, badPayload);
        const HRESULT hr = bad == 0 ? Interpolate(object.Get(), arg, good.Get(), &result)
                                    : Interpolate(object.Get(), good.Get(), arg, &result);
        EXPECT_EQ(o.expected, hr);
        holder.ExpectUnlocked();
        // The good argument must be unlocked too, even when the call failed because of the other
        // one.
        EXPECT_EQ(0u, LocksOf(V_ARRAY(&good.Get())));
      }
      if (o.effect == Effect::kRefused) {
        if (!ThroughDispatch()) ExpectUntouched(result.Get());
      } else {
        const std::vector<float>& seen = o.sees;
        const std::vector<float> expected = bad == 0 ? GoodBlock(twin.Get(), seen, positions)
                                                     : GoodBlock(twin.Get(), payload, seen);
        EXPECT_EQ(BitsOf(expected), BitsOf(SinglesOf(result.Get())));
      }
      // nextPositions begin at -7, before the start of the block. Those outputs depend on stored
      // history, so a history changed by a refused call would show up here.
      EXPECT_EQ(BitsOf(GoodBlock(twin.Get(), next, nextPositions)),
                BitsOf(GoodBlock(object.Get(), next, nextPositions)))
          << "history after the case";
    }
  }
}

// ---------------------------------------------------------------------------
// Rates, largest blocks and counts.

constexpr HRESULT kMemory = 1;  // succeeds or fails for want of memory

TEST_P(BadInput, ResamplerConfigurations) {
  const struct {
    LONG in, out, max;
    HRESULT expected;
  } cases[] = {
      {0, 44100, 1024, E_FAIL},         {-1, 44100, 1024, E_FAIL},
      {44100, 0, 1024, E_FAIL},         {44100, -1, 1024, E_FAIL},
      {INT_MIN, INT_MIN, 1024, E_FAIL}, {48000, 32000, 0, E_FAIL},
      {48000, 32000, -1, E_FAIL},       {48000, 32000, 50, E_FAIL},
      {48000, 32000, 1 << 24, kMemory}, {44100, 48000, INT_MAX, E_FAIL},
      {INT_MAX, 1, 1024, E_FAIL},       {1, INT_MAX, 1024, E_FAIL},
      {INT_MAX, 48000, 1024, E_FAIL},   {8000, 192000, 1024, S_OK},
      {INT_MAX, INT_MAX, 1024, S_OK},   {1, 1, 1024, S_OK},
      {192000, 8000, 1 << 16, S_OK},    {44100, 48000, 1024, S_OK},
  };
  // As long as the largest block the loop below passes to _DoBlock, which is 65536 samples. The
  // configuration with blocks up to 2^24 is tried with 500 samples instead.
  const std::vector<float> signal = TestSignal(1 << 16);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.in << " -> " << c.out << ", blocks up to " << c.max);
    ComPtr<IVQAbitraryResampler> object = MakeResampler();
    ASSERT_TRUE(object);
    const HRESULT hr = Initialize(object.Get(), c.in, c.out, c.max);
    if (c.expected == kMemory) {
      // Whether the address space for buffers of that size can be had
      // depends on the platform: either configured and working, or refused.
      EXPECT_TRUE(hr == S_OK || hr == E_FAIL || hr == E_OUTOFMEMORY) << std::hex << hr;
      CVariant in, result;
      HoldArray(&in, SinglesArray(Slice(signal, 0, 500)));
      // The block has to agree with the configuration call: if Initialize reported success the
      // object must work, and if it failed the object must refuse blocks.
      EXPECT_EQ(SUCCEEDED(hr) ? S_OK : E_FAIL, Block(object.Get(), in.Get(), &result));
      continue;
    }
    ASSERT_EQ(c.expected, hr);
    LONG shortest = 0, most = 0;
    ASSERT_EQ(S_OK, Query(object.Get(), L"GetMinimumNofInputSamples", 0, &shortest));
    ASSERT_EQ(S_OK, Query(object.Get(), L"GetMaximumNofOutputSamples", c.max, &most));
    float* buffer = nullptr;
    LONG count = -1;
    if (FAILED(c.expected)) {
      // Unconfigured: no counts, and blocks are refused.
      EXPECT_EQ(-3, shortest);
      EXPECT_EQ(-3, most);
      CVariant in, result;
      HoldArray(&in, SinglesArray(Slice(signal, 0, 500)));
      EXPECT_EQ(E_FAIL, Block(object.Get(), in.Get(), &result));
      // The raw method reports an unconfigured object differently from DoBlock. It returns S_OK
      // with a count of zero and no buffer, where DoBlock returns E_FAIL.
      EXPECT_EQ(S_OK, object->_DoBlock(100, const_cast<float*>(signal.data()), &count, &buffer));
      EXPECT_EQ(0, count);
      EXPECT_EQ(nullptr, buffer);
      continue;
    }
    // A usable configuration must accept some block: the shortest allowed one is at least one
    // sample and not longer than the largest.
    ASSERT_GT(shortest, 0);
    ASSERT_LE(shortest, c.max);
    ASSERT_GT(most, 0);
    // The largest block and the flush fit the buffer the object sized.
    EXPECT_EQ(S_OK, object->_DoBlock(c.max, const_cast<float*>(signal.data()), &count, &buffer));
    EXPECT_LE(count, most);
    EXPECT_NE(nullptr, buffer);
    // A count of zero with no samples asks for the tail of the stream. Its length, too, must stay
    // within the maximum announced for the largest block.
    EXPECT_EQ(S_OK, object->_DoBlock(0, nullptr, &count, &buffer));
    EXPECT_LE(count, most);
  }
}

TEST_P(BadInput, ResamplerCountQueries) {
  ComPtr<IVQAbitraryResampler> object = MakeResampler();
  ASSERT_TRUE(object);
  const struct {
    bool configured;
    const wchar_t* query;
    LONG n, expected;
  } cases[] = {
      {false, L"GetMinimumNofInputSamples", 100, -3},
      {false, L"GetMaximumNofOutputSamples", 100, -3},
      {true, L"GetMinimumNofInputSamples", -1, -5},
      {true, L"GetMinimumNofInputSamples", INT_MIN, -5},
      {true, L"GetMinimumNofInputSamples", 0, 74},
      {true, L"GetMinimumNofInputSamples", INT_MAX, -5},
      {true, L"GetMaximumNofOutputSamples", -1, -5},
      {true, L"GetMaximumNofOutputSamples", 0, -5},
      {true, L"GetMaximumNofOutputSamples", 1024, 684},
      {true, L"GetMaximumNofOutputSamples", INT_MAX, 1431655766},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.configured ? "configured, " : "unconfigured, ")
                 << (wcscmp(c.query, L"GetMinimumNofInputSamples") == 0 ? "minimum of "
                                                                        : "maximum of ")
                 << c.n);
    // The unconfigured cases must stay first in the table. The same object is used throughout, and
    // once initialised it never goes back to answering -3.
    if (c.configured) {
      ASSERT_EQ(S_OK, object->Initialize(48000, 32000, 1024));
    }
    LONG value = 0;
    // The query succeeds even where the value is negative: -3 stands for an unconfigured object
    // and -5 for a count out of range. For INT_MAX the answer is 1431655766, near two thirds of
    // the input, although twice INT_MAX does not fit in a LONG.
    EXPECT_EQ(S_OK, Query(object.Get(), c.query, c.n, &value));
    EXPECT_EQ(c.expected, value);
  }
  LONG value = 0;
  EXPECT_EQ(S_OK, Reset(object.Get(), &value));
  EXPECT_EQ(0, value);
  ComPtr<IVQAbitraryResampler> fresh = MakeResampler();
  // Reset on an object that was never initialised also returns S_OK and reports the state in its
  // value, here -3 where a configured object gives 0.
  EXPECT_EQ(S_OK, Reset(fresh.Get(), &value));
  EXPECT_EQ(-3, value);
}

// Null out-pointers are refused before anything is processed; DoBlock's
// result pointer is examined after the block (the stream has advanced).
TEST_P(BadInput, ResamplerNullPointers) {
  if (ThroughDispatch()) {
    // IDispatch callers cannot pass a null out-pointer; without a result
    // variant the call still succeeds.
    ComPtr<IVQAbitraryResampler> object = MakeResampler();
    LPOLESTR name = const_cast<LPOLESTR>(L"Reset");
    DISPID id = 0;
    ASSERT_EQ(S_OK, object->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    EXPECT_EQ(S_OK, object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none,
                                   nullptr, nullptr, nullptr));
    return;
  }
  const std::vector<float> signal = TestSignal(2000);
  const std::vector<float> first = Slice(signal, 0, 300), block = Slice(signal, 300, 250),
                           next = Slice(signal, 550, 300);
  float* out = nullptr;
  LONG count = 0;
  const struct {
    const char* name;
    std::function<HRESULT(IVQAbitraryResampler*)> call;
    HRESULT expected;
    // True only for DoBlock without a result pointer. In the other cases the object must be found
    // exactly where the first block left it.
    bool advances;  // processes the block
  } cases[] = {
      {"GetMinimumNofInputSamples",
       [](IVQAbitraryResampler* r) { return r->GetMinimumNofInputSamples(10, nullptr); }, E_POINTER,
       false},
      {"GetMaximumNofOutputSamples",
       [](IVQAbitraryResampler* r) { return r->GetMaximumNofOutputSamples(100, nullptr); },
       E_POINTER, false},
      {"Reset", [](IVQAbitraryResampler* r) { return r->Reset(nullptr); }, E_POINTER, false},
      {"_DoBlock count",
       [&](IVQAbitraryResampler* r) {
         // A junk address that is never followed. It must come back null, so the pointer that was
         // supplied is cleared even though the call fails over the missing one.
         out = reinterpret_cast<float*>(1);
         HRESULT hr = r->_DoBlock(250, const_cast<float*>(block.data()), nullptr, &out);
         EXPECT_EQ(nullptr, out);
         return hr;
       },
       E_POINTER, false},
      {"_DoBlock buffer",
       [&](IVQAbitraryResampler* r) {
         count = 9;
         HRESULT hr = r->_DoBlock(250, const_cast<float*>(block.data()), &count, nullptr);
         EXPECT_EQ(0, count);
         return hr;
       },
       E_POINTER, false},
      {"_DoBlock both",
       [](IVQAbitraryResampler* r) { return r->_DoBlock(250, nullptr, nullptr, nullptr); },
       E_POINTER, false},
      {"_DoBlock samples",
       [&](IVQAbitraryResampler* r) {
         // Missing samples with a count of 250 are not an error for the raw method: it returns
         // S_OK, delivers nothing and leaves the stream alone.
         count = 9;
         HRESULT hr = r->_DoBlock(250, nullptr, &count, &out);
         EXPECT_EQ(0, count);
         return hr;
       },
       S_OK, false},
      {"DoBlock result",
       [&](IVQAbitraryResampler* r) {
         CVariant in;
         HoldArray(&in, SinglesArray(block));
         HRESULT hr = r->DoBlock(in.Get(), nullptr);
         // The error is found after the samples were read, so this checks that the input array is
         // released on that path as well.
         EXPECT_EQ(0u, LocksOf(V_ARRAY(&in.Get())));
         return hr;
       },
       E_INVALIDARG, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IVQAbitraryResampler> object = MakeResampler(), twin = MakeResampler();
    ASSERT_EQ(S_OK, object->Initialize(44100, 48000, 1024));
    ASSERT_EQ(S_OK, twin->Initialize(44100, 48000, 1024));
    GoodBlock(object.Get(), first);
    GoodBlock(twin.Get(), first);
    EXPECT_EQ(c.expected, c.call(object.Get()));
    // The block was consumed although its output was lost. Feeding it to the twin too is what
    // makes the next outputs comparable.
    if (c.advances) GoodBlock(twin.Get(), block);
    EXPECT_EQ(BitsOf(GoodBlock(twin.Get(), next)), BitsOf(GoodBlock(object.Get(), next)));
  }
}

// Blocks the engine refuses (too short, too long, negative counts) restart the
// stream: the next block is a first block, as on a fresh object.
TEST_P(BadInput, ResamplerRefusedBlocksRestartTheStream) {
  const std::vector<float> signal = TestSignal(4000);
  const std::vector<float> first = Slice(signal, 0, 300), next = Slice(signal, 2000, 400);
  const struct {
    const char* name;
    LONG count;
    bool table;  // through _DoBlock with a count, else through DoBlock with an array of that many
  } cases[] = {
      {"short block", 10, false},
      {"block of 13", 13, false},
      {"longer than the largest", 1025, false},
      {"_DoBlock -1", -1, true},
      {"_DoBlock INT_MIN", INT_MIN, true},
      {"_DoBlock INT_MAX", INT_MAX, true},
      {"_DoBlock 1025", 1025, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // These cases call the raw method through the function table, so repeating them in the
    // dispatch run would show nothing new.
    if (c.table && ThroughDispatch()) continue;
    ComPtr<IVQAbitraryResampler> object = MakeResampler(), fresh = MakeResampler();
    ASSERT_EQ(S_OK, object->Initialize(44100, 48000, 1024));
    ASSERT_EQ(S_OK, fresh->Initialize(44100, 48000, 1024));
    // Only the object under test gets this block. If its history survived the refused block, its
    // next output would differ from that of the fresh one.
    GoodBlock(object.Get(), first);
    if (c.table) {
      LONG count = 7;
      float* out = nullptr;
      // INT_MAX is far more than the 4000 samples behind the pointer, so the count has to be
      // refused before any sample is read. The refusal shows as a count of zero, not as a failure
      // code.
      EXPECT_EQ(S_OK, object->_DoBlock(c.count, const_cast<float*>(signal.data()), &count, &out));
      EXPECT_EQ(0, count);
      // A configured object still hands out its buffer with the zero count. An object before
      // Initialize gives null here, as ResamplerCallOrders checks.
      EXPECT_NE(nullptr, out);
    } else {
      CVariant in, result;
      // The longest of these blocks has 1025 samples, one more than Initialize allowed.
      HoldArray(&in, SinglesArray(Slice(signal, 300, static_cast<size_t>(c.count))));
      SetSentinel(&result);
      EXPECT_EQ(E_FAIL, Block(object.Get(), in.Get(), &result));
      EXPECT_EQ(0u, LocksOf(V_ARRAY(&in.Get())));
      if (!ThroughDispatch()) ExpectUntouched(result.Get());
    }
    // The fresh object never saw the first block or the refused one. Equal bits therefore mean
    // that the refusal dropped the old history.
    EXPECT_EQ(BitsOf(GoodBlock(fresh.Get(), next)), BitsOf(GoodBlock(object.Get(), next)));
  }
}

// Calls out of order: blocks before Initialize, flushes twice and before any
// block, Reset and Initialize mid-stream, a failed Initialize mid-stream.
TEST_P(BadInput, ResamplerCallOrders) {
  const std::vector<float> signal = TestSignal(4000);
  const std::vector<float> a = Slice(signal, 0, 500), b = Slice(signal, 500, 700),
                           c = Slice(signal, 1200, 300);
  CVariant empty;
  // An array of no samples, used below as the flush that ends a stream.
  HoldArray(&empty, SinglesArray({}));
  {
    SCOPED_TRACE("before Initialize");
    ComPtr<IVQAbitraryResampler> object = MakeResampler();
    CVariant in, result;
    HoldArray(&in, SinglesArray(a));
    EXPECT_EQ(E_FAIL, Block(object.Get(), in.Get(), &result));
    EXPECT_EQ(E_FAIL, Block(object.Get(), empty.Get(), &result));
    LONG count = 5;
    // Set to junk so that the null check shows that an unconfigured object clears the pointer.
    float* out = reinterpret_cast<float*>(1);
    EXPECT_EQ(S_OK, object->_DoBlock(500, const_cast<float*>(a.data()), &count, &out));
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, out);
  }
  {
    SCOPED_TRACE("flush before any block, then twice");
    ComPtr<IVQAbitraryResampler> object = MakeResampler(), fresh = MakeResampler();
    ASSERT_EQ(S_OK, object->Initialize(44100, 48000, 1024));
    ASSERT_EQ(S_OK, fresh->Initialize(44100, 48000, 1024));
    CVariant result;
    // With no block before it there is no tail to deliver, so the flush is refused.
    EXPECT_EQ(E_FAIL, Block(object.Get(), empty.Get(), &result));
    GoodBlock(object.Get(), a);
    EXPECT_EQ(S_OK, Block(object.Get(), empty.Get(), &result));
    EXPECT_FALSE(SinglesOf(result.Get()).empty()) << "the tail";
    EXPECT_EQ(E_FAIL, Block(object.Get(), empty.Get(), &result)) << "nothing primed after a flush";
    // After its flush the object treats b as the first block of a new stream. The fresh object has
    // had no input at all, so the two must agree.
    EXPECT_EQ(BitsOf(GoodBlock(fresh.Get(), b)), BitsOf(GoodBlock(object.Get(), b)));
  }
  const struct {
    const char* name;
    std::function<void(IVQAbitraryResampler*)> midStream;
    // True where the step leaves the object unconfigured. Such an object must first be shown to
    // refuse blocks and then be initialised again before it is compared.
    bool refusesBlocks;
  } restarts[] = {
      {"Reset",
       [](IVQAbitraryResampler* r) {
         LONG v = 1;
         EXPECT_EQ(S_OK, r->Reset(&v));
         EXPECT_EQ(0, v);
       },
       false},
      {"Initialize",
       [](IVQAbitraryResampler* r) { EXPECT_EQ(S_OK, r->Initialize(44100, 48000, 1024)); }, false},
      {"other Initialize",
       [](IVQAbitraryResampler* r) {
         EXPECT_EQ(S_OK, r->Initialize(8000, 11025, 256));
         EXPECT_EQ(S_OK, r->Initialize(44100, 48000, 1024));
       },
       false},
      {"failed Initialize",
       [](IVQAbitraryResampler* r) { EXPECT_EQ(E_FAIL, r->Initialize(44100, 48000, 10)); }, true},
  };
  for (const auto& r : restarts) {
    SCOPED_TRACE(r.name);
    ComPtr<IVQAbitraryResampler> object = MakeResampler(), fresh = MakeResampler();
    ASSERT_EQ(S_OK, object->Initialize(44100, 48000, 1024));
    ASSERT_EQ(S_OK, fresh->Initialize(44100, 48000, 1024));
    GoodBlock(object.Get(), a);
    GoodBlock(object.Get(), b);
    // The lambdas work through the function table in both runs.
    r.midStream(object.Get());
    if (r.refusesBlocks) {
      HRESULT hr = S_OK;
      GoodBlock(object.Get(), c, &hr);
      EXPECT_EQ(E_FAIL, hr);
      LONG count = 3;
      float* out = nullptr;
      EXPECT_EQ(S_OK, object->_DoBlock(300, const_cast<float*>(c.data()), &count, &out));
      EXPECT_EQ(0, count);
      ASSERT_EQ(S_OK, object->Initialize(44100, 48000, 1024));
    }
    // Two blocks are compared. The first shows that old history is gone, and the second that the
    // restarted stream carries its own history from block to block.
    EXPECT_EQ(BitsOf(GoodBlock(fresh.Get(), a)), BitsOf(GoodBlock(object.Get(), a)));
    EXPECT_EQ(BitsOf(GoodBlock(fresh.Get(), c)), BitsOf(GoodBlock(object.Get(), c)));
  }
}

TEST_P(BadInput, UpSamplerCountsAndOrders) {
  const std::vector<float> signal = TestSignal(2000);
  const std::vector<float> a = Slice(signal, 0, 100), b = Slice(signal, 100, 200);
  ComPtr<IUpSampler> object = MakeUpSampler(), fresh = MakeUpSampler();
  CVariant value;
  LONG taps = 0;
  EXPECT_EQ(S_OK, Call(object.Get(), L"GetMinimumNofInputSamples", {}, &value,
                       [&] { return object->GetMinimumNofInputSamples(&taps); }));
  // Called by name, the method returns its count in the result variant, and the lambda that would
  // have filled taps never runs.
  if (ThroughDispatch()) taps = V_I4(&value.Get());
  EXPECT_EQ(-3, taps);
  if (!ThroughDispatch()) {
    EXPECT_EQ(E_INVALIDARG, object->GetMinimumNofInputSamples(nullptr));
  }
  HRESULT hr = S_OK;
  GoodBlock(object.Get(), a, &hr);
  EXPECT_EQ(E_FAIL, hr) << "before Initialize";
  LONG count = 0;
  float* out = nullptr;
  // Before Initialize this object's raw method fails outright. The resampler's raw method reports
  // the same state as S_OK with a count of zero.
  EXPECT_EQ(E_FAIL, object->_DoBlock(100, const_cast<float*>(a.data()), &count, &out));

  ASSERT_EQ(S_OK, UpInitialize(object.Get()));
  ASSERT_EQ(S_OK, fresh->Initialize());
  // Puts both objects mid-stream, so that a refused block that touched the history would be seen
  // in the comparison further down.
  EXPECT_EQ(BitsOf(GoodBlock(fresh.Get(), a)), BitsOf(GoodBlock(object.Get(), a)));
  // Refused blocks change no stream state: counts 49, 0, -1, INT_MIN, INT_MAX,
  // a null buffer and null out-pointers.
  const struct {
    const char* name;
    LONG n;
    bool nullSamples, nullCount, nullBuffer;
    HRESULT expected;
  } refused[] = {
      {"49", 49, false, false, false, E_FAIL},
      {"0", 0, false, false, false, E_FAIL},
      {"-1", -1, false, false, false, E_FAIL},
      {"INT_MIN", INT_MIN, false, false, false, E_FAIL},
      {"INT_MAX", INT_MAX, false, false, false, E_FAIL},
      {"null samples", 100, true, false, false, E_POINTER},
      {"null count", 100, false, true, false, E_POINTER},
      {"null buffer", 100, false, false, true, E_POINTER},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    // Both are preset to values the call could not produce. This object leaves the count as it was
    // when it fails, unlike the resampler, which sets it to zero.
    count = 12345;
    out = reinterpret_cast<float*>(8);
    EXPECT_EQ(c.expected,
              object->_DoBlock(c.n, c.nullSamples ? nullptr : const_cast<float*>(signal.data()),
                               c.nullCount ? nullptr : &count, c.nullBuffer ? nullptr : &out));
    if (!c.nullCount) {
      EXPECT_EQ(12345, count) << "not written on failure";
    }
  }
  CVariant in;
  HoldArray(&in, SinglesArray(Slice(signal, 300, 49)));
  CVariant result;
  EXPECT_EQ(E_FAIL, Block(object.Get(), in.Get(), &result));
  // The fresh object received none of the refused blocks. Equal output after all of them shows
  // that not one moved the stream.
  EXPECT_EQ(BitsOf(GoodBlock(fresh.Get(), b)), BitsOf(GoodBlock(object.Get(), b)));
  // The result pointer is examined after the block: the stream has advanced.
  if (!ThroughDispatch()) {
    CVariant block;
    HoldArray(&block, SinglesArray(a));
    EXPECT_EQ(E_INVALIDARG, object->DoBlock(block.Get(), nullptr));
    EXPECT_EQ(0u, LocksOf(V_ARRAY(&block.Get())));
    // The object has processed this block even though it reported an error, so the other must take
    // it too. In the dispatch run neither gets it, and the comparison below holds both ways.
    GoodBlock(fresh.Get(), a);
  }
  EXPECT_EQ(BitsOf(GoodBlock(fresh.Get(), b)), BitsOf(GoodBlock(object.Get(), b)));
  // Initialize mid-stream starts a new stream: the next block is a first block.
  ASSERT_EQ(S_OK, UpInitialize(object.Get()));
  const std::vector<float> restarted = GoodBlock(object.Get(), b);
  // A first block gives 2 * (200 - 25) = 350 samples. This length and the comparison with a new
  // object below show that the old history was dropped.
  EXPECT_EQ(2u * (200 - 25), restarted.size());
  ComPtr<IUpSampler> other = MakeUpSampler();
  ASSERT_EQ(S_OK, other->Initialize());
  EXPECT_EQ(BitsOf(GoodBlock(other.Get(), b)), BitsOf(restarted));
}

// Positions no window can serve: DoBlock gives 0.0 for each, _DoBlock stops
// at the first. Positions below -7 leave history alone; the others at or past
// the block's end store its tail, as an ordinary position out of reach does.
TEST_P(BadInput, InterpolatorPositionsOutOfReach) {
  const std::vector<float> signal = TestSignal(400);
  const std::vector<float> a = Slice(signal, 0, 100), b = Slice(signal, 100, 100);
  // Positions from -7 to 19.5 in steps of one half. The negative ones read the stored history, so
  // the output reveals which samples the object has kept.
  std::vector<float> probe;
  for (float p = -7.0f; p < 20.0f; p += 0.5f) probe.push_back(p);
  const struct {
    const char* name;
    float position;
    bool storesTail;
  } cases[] = {
      {"NaN", kNaN, true},      {"+inf", kInf, true},
      {"-inf", -kInf, false},   {"-7.5", -7.5f, false},
      {"-8", -8.0f, false},     {"-14", -14.0f, false},
      {"-1e30", -1e30f, false}, {"2^31", 2147483648.0f, true},
      {"1e30", 1e30f, true},    {"93 (block end)", 93.0f, true},
      {"-NaN", -kNaN, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IVQInterpolate> object = MakeInterpolator(), twin = MakeInterpolator();
    // The position 200 is past the end of the 100-sample block. It is there to make the object
    // store the tail of a, and its output does not matter.
    GoodBlock(object.Get(), a, {0.0f, 200.0f});  // history: a's tail
    GoodBlock(twin.Get(), a, {0.0f, 200.0f});
    HRESULT hr = E_FAIL;
    CVariant in, at, result;
    HoldArray(&in, SinglesArray(b));
    // The odd position sits between two ordinary ones. This shows that DoBlock goes on after it
    // and that its neighbours keep their values.
    HoldArray(&at, SinglesArray({10.0f, c.position, 11.0f}));
    EXPECT_EQ(S_OK, Interpolate(object.Get(), in.Get(), at.Get(), &result));
    const std::vector<float> values = SinglesOf(result.Get());
    ASSERT_EQ(3u, values.size());
    EXPECT_EQ(0.0f, values[1]);
    // The twin is asked for the two ordinary positions alone, so its history is not touched by
    // this call.
    EXPECT_EQ(BitsOf(GoodBlock(twin.Get(), b, {10.0f, 11.0f})),
              BitsOf(std::vector<float>{values[0], values[2]}));
    // Where the odd position makes the object store the block's tail, the twin does the same with
    // an ordinary far position. For the others, such as -7.5, the twin must keep the tail of a.
    if (c.storesTail) GoodBlock(twin.Get(), b, {200.0f});
    EXPECT_EQ(BitsOf(GoodBlock(twin.Get(), b, probe, &hr)),
              BitsOf(GoodBlock(object.Get(), b, probe)))
        << "history";

    // _DoBlock stops at the position; the count says how many came before.
    const float positions[3] = {10.0f, c.position, 11.0f};
    LONG count = -1;
    float* out = nullptr;
    EXPECT_EQ(S_OK, object->_DoBlock(100, const_cast<float*>(b.data()), 3,
                                     const_cast<float*>(positions), &count, &out));
    // The position 10 is served and the odd one ends the loop, so 11 is never reached. DoBlock
    // handled the same list to its end.
    EXPECT_EQ(1, count);
  }
}

TEST_P(BadInput, InterpolatorRawCallsAndNullPointers) {
  if (ThroughDispatch()) GTEST_SKIP() << "the hidden method has no IDispatch form";
  const std::vector<float> signal = TestSignal(400);
  const std::vector<float> a = Slice(signal, 0, 100);
  // The last position is out of reach of a 100-sample block. The good case therefore counts 3 of
  // the 4.
  const float positions[4] = {-3.0f, 5.5f, 50.0f, 99.0f};
  const struct {
    const char* name;
    LONG n;
    bool nullSamples;
    LONG m;
    bool nullPositions, nullCount, nullBuffer;
    HRESULT expected;
    LONG count;
  } cases[] = {
      {"good", 100, false, 4, false, false, false, S_OK, 3},
      {"no positions", 100, false, 0, false, false, false, S_OK, 0},
      {"negative positions count", 100, false, -1, false, false, false, S_OK, 0},
      {"INT_MIN positions", 100, false, INT_MIN, false, false, false, S_OK, 0},
      {"negative samples count", -1, false, 4, false, false, false, E_INVALIDARG, 0},
      {"INT_MIN samples", INT_MIN, false, 4, false, false, false, E_INVALIDARG, 0},
      {"no samples", 0, false, 4, false, false, false, S_OK, 0},
      {"null samples", 100, true, 4, false, false, false, E_POINTER, 0},
      {"null samples, none", 0, true, 4, false, false, false, S_OK, 0},
      {"null positions", 100, false, 4, true, false, false, E_POINTER, 0},
      {"null positions, none", 100, false, 0, true, false, false, S_OK, 0},
      {"null count", 100, false, 4, false, true, false, E_POINTER, 0},
      {"null buffer", 100, false, 4, false, false, true, E_POINTER, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IVQInterpolate> object = MakeInterpolator();
    // Preset to a value that no case expects. Refused calls must set the count to zero too,
    // whenever its pointer was given.
    LONG count = 99;
    float* out = reinterpret_cast<float*>(8);
    EXPECT_EQ(c.expected,
              object->_DoBlock(c.n, c.nullSamples ? nullptr : const_cast<float*>(a.data()), c.m,
                               c.nullPositions ? nullptr : const_cast<float*>(positions),
                               c.nullCount ? nullptr : &count, c.nullBuffer ? nullptr : &out));
    if (!c.nullCount) {
      EXPECT_EQ(c.count, count);
    }
    // A buffer is made once positions are asked for and the pointers are good.
    if (!c.nullBuffer && !c.nullCount) {
      // The buffer stays null after a failure or when no positions are asked for. With zero
      // samples and four positions the call succeeds, so there is a buffer although the count is
      // 0.
      EXPECT_EQ(c.expected != S_OK || c.m <= 0, out == nullptr);
    }
  }
  // As many positions as a count can say: either no memory, or the loop
  // stops at the first position (out of reach) without reading further.
  ComPtr<IVQInterpolate> object = MakeInterpolator();
  // One element behind a count of INT_MAX. Reading a second position would run past the array, so
  // the loop has to end at the first.
  const float distant[1] = {1e9f};
  LONG count = 99;
  float* out = nullptr;
  const HRESULT hr = object->_DoBlock(100, const_cast<float*>(a.data()), INT_MAX,
                                      const_cast<float*>(distant), &count, &out);
  EXPECT_TRUE(hr == S_OK || hr == E_OUTOFMEMORY) << std::hex << hr;
  EXPECT_EQ(0, count);

  // DoBlock's result pointer is examined after the evaluation: history has
  // taken the block's tail.
  ComPtr<IVQInterpolate> twin = MakeInterpolator();
  ComPtr<IVQInterpolate> other = MakeInterpolator();
  CVariant in, at;
  HoldArray(&in, SinglesArray(a));
  HoldArray(&at, SinglesArray({0.0f, 150.0f}));
  // The position 150 is past the block, so the evaluation stores the tail of a before the missing
  // result pointer is noticed.
  EXPECT_EQ(E_INVALIDARG, other->DoBlock(in.Get(), at.Get(), nullptr));
  EXPECT_EQ(0u, LocksOf(V_ARRAY(&in.Get())));
  EXPECT_EQ(0u, LocksOf(V_ARRAY(&at.Get())));
  GoodBlock(twin.Get(), a, {0.0f, 150.0f});
  // Positions before the start of the block, whose values depend on history. They match only if
  // the failed call stored the same tail as the twin's successful one.
  const std::vector<float> back{-6.5f, -3.0f, -1.0f};
  EXPECT_EQ(BitsOf(GoodBlock(twin.Get(), a, back)), BitsOf(GoodBlock(other.Get(), a, back)));
}

// ---------------------------------------------------------------------------
// The platform's array and variant calls failing, through the table the
// objects make them through.

constexpr HRESULT kInjected = DISP_E_ARRAYISLOCKED;

// Serves as both instruction and record: a case sets the fail members, and the replacement
// functions count in the others. The member order matters, since the cases fill it by position:
// {0, 2} makes the second access fail and {0, 0, 0, 0, true} the creation.
struct CallCounts {
  int accesses = 0, failAccess = 0;  // failAccess: the n-th access fails (0: none)
  int created = 0, destroyed = 0;
  bool failCreate = false, failClear = false, failUnaccess = false;
} counts;

SAFEARRAY* WINAPI CountedCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) {
  // Null is how SafeArrayCreate itself reports failure. Nothing is counted, because nothing was
  // made that would have to be destroyed.
  if (counts.failCreate) return nullptr;
  SAFEARRAY* a = SafeArrayCreate(vt, dims, bounds);
  if (a) ++counts.created;
  return a;
}
HRESULT WINAPI CountedAccess(SAFEARRAY* a, void** data) {
  // The counter goes up before the comparison, so it starts at 1 and a failAccess of 0 never
  // matches. A failed access takes no lock.
  if (++counts.accesses == counts.failAccess) return kInjected;
  return SafeArrayAccessData(a, data);
}
HRESULT WINAPI CountedUnaccess(SAFEARRAY* a) {
  // The lock is really given up before the failure is reported. The lock counts checked later
  // therefore stay correct in this case as well.
  const HRESULT hr = SafeArrayUnaccessData(a);
  return counts.failUnaccess ? kInjected : hr;
}
HRESULT WINAPI CountedDestroy(SAFEARRAY* a) {
  ++counts.destroyed;
  return SafeArrayDestroy(a);
}
HRESULT WINAPI CountedClear(VARIANTARG* v) {
  // The variant keeps its content. In these tests that is the marker number, which owns no memory,
  // so overwriting it afterwards loses nothing.
  if (counts.failClear) return kInjected;
  return VariantClear(v);
}

class AutomationCallFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(apartment.Result()));
    // A copy of the whole function table. The next line takes a reference to the live one, which
    // the objects use for their calls.
    saved = GetAutomationCalls();
    AutomationCalls& calls = GetAutomationCalls();
    calls.createArray = CountedCreate;
    calls.accessData = CountedAccess;
    calls.unaccessData = CountedUnaccess;
    calls.destroyArray = CountedDestroy;
    calls.clearVariant = CountedClear;
  }
  void TearDown() override {
    // The table is shared by the whole process, so it must be restored or later tests would keep
    // using the counting functions.
    GetAutomationCalls() = saved;
    EXPECT_EQ(0, GetModuleLock().GetLockCount());
  }
  CApartment apartment;
  AutomationCalls saved;
};

// For each failure: the code, the arrays unlocked, every array the object
// made either handed out or destroyed, and the stream advanced exactly when
// the block was processed before the failure.
TEST_F(AutomationCallFailures, EachObjectReportsAndCleansUp) {
  const std::vector<float> signal = TestSignal(3000);
  const std::vector<float> first = Slice(signal, 0, 300), block = Slice(signal, 300, 200),
                           next = Slice(signal, 500, 300);
  std::vector<float> positions;
  for (float p = -6.0f; p < 100.0f; p += 0.9f) positions.push_back(p);
  const struct {
    const char* name;
    CallCounts setting;
    HRESULT resampler, interpolator;  // the up-sampler answers as the resampler
    // The flags show two orders of work. The resampler reads its input, processes it and then
    // makes the result array, so a failure there comes after the stream has moved. The
    // interpolator opens two inputs and has its result array ready before it evaluates, so the
    // same failures leave its history alone.
    bool resamplerAdvances, interpolatorAdvances;
  } cases[] = {
      {"result array not created", {0, 0, 0, 0, true}, E_INVALIDARG, E_INVALIDARG, true, false},
      {"first access fails", {0, 1}, kInjected, kInjected, false, false},
      {"second access fails", {0, 2}, kInjected, kInjected, true, false},
      {"third access fails", {0, 3}, S_OK, kInjected, true, false},
      {"clearing the old result fails", {0, 0, 0, 0, false, true}, S_OK, S_OK, true, true},
      {"unaccess fails", {0, 0, 0, 0, false, false, true}, S_OK, S_OK, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IVQAbitraryResampler> r = MakeResampler(), rTwin = MakeResampler();
    ComPtr<IUpSampler> u = MakeUpSampler(), uTwin = MakeUpSampler();
    ComPtr<IVQInterpolate> i = MakeInterpolator(), iTwin = MakeInterpolator();
    ASSERT_EQ(S_OK, r->Initialize(44100, 48000, 1024));
    ASSERT_EQ(S_OK, rTwin->Initialize(44100, 48000, 1024));
    ASSERT_EQ(S_OK, u->Initialize());
    ASSERT_EQ(S_OK, uTwin->Initialize());
    // Object and twin both start mid-stream. The counting functions are already installed but no
    // failure is set, so these calls go through normally.
    for (IVQAbitraryResampler* x : {r.Get(), rTwin.Get()}) GoodBlock(x, first);
    for (IUpSampler* x : {u.Get(), uTwin.Get()}) GoodBlock(x, first);
    for (IVQInterpolate* x : {i.Get(), iTwin.Get()}) GoodBlock(x, first, positions);

    CVariant in, at;
    HoldArray(&in, SinglesArray(block));
    HoldArray(&at, SinglesArray(positions));
    for (int object = 0; object < 3; ++object) {
      SCOPED_TRACE(object == 0 ? "resampler" : object == 1 ? "up-sampler" : "interpolator");
      CVariant result;
      SetSentinel(&result);
      // Sets the failure and zeroes the counters immediately before the one call under test.
      counts = c.setting;
      const HRESULT hr = object == 0   ? r->DoBlock(in.Get(), &result)
                         : object == 1 ? u->DoBlock(in.Get(), &result)
                                       : i->DoBlock(in.Get(), at.Get(), &result);
      const CallCounts seen = counts;
      // Copied and reset at once, so the checks and the blocks that follow run without the
      // failure.
      counts = CallCounts{};
      const HRESULT expected = object == 2 ? c.interpolator : c.resampler;
      EXPECT_EQ(expected, hr);
      EXPECT_EQ(0u, LocksOf(V_ARRAY(&in.Get())));
      EXPECT_EQ(0u, LocksOf(V_ARRAY(&at.Get())));
      const int handedOut = SUCCEEDED(hr) ? 1 : 0;
      // For example, when the resampler's second access fails, one array was made, none was handed
      // out and one must be destroyed. On success the single array made is the caller's and none
      // is destroyed.
      EXPECT_EQ(seen.created - handedOut, seen.destroyed)
          << "arrays made and not handed out must be destroyed";
      if (SUCCEEDED(hr)) {
        // Holds also where clearing the old value or releasing the data reported an error: the
        // call still succeeds and the new array takes the marker's place.
        EXPECT_EQ(VT_ARRAY | VT_R4, V_VT(&result.Get()));
      } else {
        ExpectUntouched(result.Get());
      }
    }
    // The up-sampler works in the same order as the resampler, so one flag covers both twins.
    if (c.resamplerAdvances) {
      GoodBlock(rTwin.Get(), block);
      GoodBlock(uTwin.Get(), block);
    }
    if (c.interpolatorAdvances) GoodBlock(iTwin.Get(), block, positions);
    EXPECT_EQ(BitsOf(GoodBlock(rTwin.Get(), next)), BitsOf(GoodBlock(r.Get(), next)));
    EXPECT_EQ(BitsOf(GoodBlock(uTwin.Get(), next)), BitsOf(GoodBlock(u.Get(), next)));
    EXPECT_EQ(BitsOf(GoodBlock(iTwin.Get(), next, positions)),
              BitsOf(GoodBlock(i.Get(), next, positions)));
  }
}

// ---------------------------------------------------------------------------
// The standard interfaces the objects serve, with null pointers and values
// out of range in every parameter.

class ServiceInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(apartment.Result()));
    // Everything in these tests relies on the registered library, so a failed registration stops
    // them here and not with misleading codes later.
    ASSERT_EQ(S_OK, CDispatchEnvironment::result) << "library registration";
  }
  void TearDown() override { EXPECT_EQ(0, GetModuleLock().GetLockCount()); }
  CApartment apartment;
};

TEST_F(ServiceInput, DispatchAndClassInfo) {
  ComPtr<IDispatch> objects[3] = {
      Make<IDispatch>(CreateVQAbitraryResampler, IID_IDispatch),
      Make<IDispatch>(CreateVQInterpolate, IID_IDispatch),
      Make<IDispatch>(CreateUpSampler, IID_IDispatch),
  };
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    IDispatch* d = objects[k].Get();
    ASSERT_TRUE(d);
    EXPECT_EQ(E_POINTER, d->QueryInterface(IID_IUnknown, nullptr));
    // A small non-null address that is never followed. It must be replaced with null when the
    // interface is not served.
    void* none = reinterpret_cast<void*>(8);
    EXPECT_EQ(E_NOINTERFACE, d->QueryInterface(IID_IClassFactory, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(E_POINTER, d->GetTypeInfoCount(nullptr));
    EXPECT_EQ(E_POINTER, d->GetTypeInfo(0, LOCALE_USER_DEFAULT, nullptr));
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(8);
    EXPECT_EQ(DISP_E_BADINDEX, d->GetTypeInfo(1, LOCALE_USER_DEFAULT, &info));
    EXPECT_EQ(nullptr, info);
    EXPECT_EQ(DISP_E_BADINDEX, d->GetTypeInfo(UINT_MAX, LOCALE_USER_DEFAULT, &info));

    LPOLESTR name = const_cast<LPOLESTR>(L"DoBlock");
    DISPID id = 0;
    EXPECT_EQ(DISP_E_UNKNOWNINTERFACE,
              d->GetIDsOfNames(IID_IUnknown, &name, 1, LOCALE_USER_DEFAULT, &id));
    EXPECT_EQ(S_OK, d->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id));
    // Missing arrays and names are refused before the type information reads them.
    EXPECT_EQ(E_INVALIDARG, d->GetIDsOfNames(IID_NULL, nullptr, 1, LOCALE_USER_DEFAULT, &id));
    EXPECT_EQ(E_INVALIDARG, d->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, nullptr));
    LPOLESTR nullName = nullptr;
    EXPECT_EQ(E_INVALIDARG, d->GetIDsOfNames(IID_NULL, &nullName, 1, LOCALE_USER_DEFAULT, &id));
    // The first name is good and the second is null, so the entries after the first have to be
    // examined as well.
    LPOLESTR secondNull[2] = {name, nullptr};
    DISPID ids[2] = {0, 0};
    EXPECT_EQ(E_INVALIDARG, d->GetIDsOfNames(IID_NULL, secondNull, 2, LOCALE_USER_DEFAULT, ids));
    LPOLESTR empty = const_cast<LPOLESTR>(L"");
    EXPECT_EQ(DISP_E_UNKNOWNNAME, d->GetIDsOfNames(IID_NULL, &empty, 1, LOCALE_USER_DEFAULT, &id));

    // Invoke: no parameter record, a record that claims arguments it lacks,
    // unknown members, other interfaces.
    CVariant result;
    EXCEPINFO excep{};
    UINT argErr = 0;
    DISPPARAMS none0{nullptr, nullptr, 0, 0};
    // Claims two arguments without an array to hold them. The call must fail rather than read
    // through the null pointer, and the test accepts any failure code.
    DISPPARAMS lying{nullptr, nullptr, 2, 0};
    EXPECT_TRUE(FAILED(d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, nullptr,
                                 &result, &excep, &argErr)));
    EXPECT_TRUE(FAILED(d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &lying,
                                 &result, &excep, &argErr)));
    EXPECT_EQ(DISP_E_UNKNOWNINTERFACE,
              d->Invoke(id, IID_IUnknown, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none0, &result,
                        &excep, &argErr));
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, d->Invoke(12345, IID_NULL, LOCALE_USER_DEFAULT,
                                               DISPATCH_METHOD, &none0, &result, &excep, &argErr));
    EXPECT_TRUE(FAILED(d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none0,
                                 &result, nullptr, nullptr)))
        << "missing arguments";
    EXPECT_TRUE(FAILED(d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &none0,
                                 &result, nullptr, nullptr)));

    ComPtr<IProvideClassInfo> classInfo;
    ASSERT_EQ(S_OK, d->QueryInterface(IID_IProvideClassInfo, classInfo.PutVoid()));
    EXPECT_EQ(E_POINTER, classInfo->GetClassInfo(nullptr));
    ComPtr<IProvideClassInfo2> classInfo2;
    // These checks apply to objects that offer this interface; one that does not is not counted as
    // a failure.
    if (SUCCEEDED(d->QueryInterface(IID_IProvideClassInfo2, classInfo2.PutVoid()))) {
      GUID guid;
      EXPECT_EQ(E_POINTER, classInfo2->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr));
      EXPECT_EQ(E_INVALIDARG, classInfo2->GetGUID(0xFFFFFFFFu, &guid));
      // The variable was not initialised, so this shows that the method writes a null GUID when it
      // refuses the kind.
      EXPECT_EQ(GUID_NULL, guid);
    }
  }
}

// A sink that lives on the stack. Release only counts down and never deletes, and the count starts
// at 1 for the variable itself. A final count of 1 therefore means that every reference taken by
// others was returned.
class CSink final : public IPropertyNotifySink {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Accepts just these two interfaces. That lets the sink connect to the property notification
    // point and be rejected by the events point.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IPropertyNotifySink))
      return E_NOINTERFACE;
    *ppv = static_cast<IPropertyNotifySink*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  HRESULT STDMETHODCALLTYPE OnChanged(DISPID) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnRequestEdit(DISPID) override { return S_OK; }
  ULONG refs = 1;
};

TEST_F(ServiceInput, ConnectionPointsAndEnumerators) {
  // Declared outside the block so that it outlives the resampler and can be examined after the
  // resampler has gone.
  CSink sink;
  {
    ComPtr<IVQAbitraryResampler> r = MakeResampler();
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, r->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()));
    EXPECT_EQ(E_POINTER, container->FindConnectionPoint(IID_IPropertyNotifySink, nullptr));
    EXPECT_EQ(E_POINTER, container->EnumConnectionPoints(nullptr));
    IConnectionPoint* missing = reinterpret_cast<IConnectionPoint*>(8);
    EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_IDispatch, &missing));
    EXPECT_EQ(nullptr, missing);

    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_IPropertyNotifySink, point.Put()));
    EXPECT_EQ(E_POINTER, point->GetConnectionInterface(nullptr));
    EXPECT_EQ(E_POINTER, point->GetConnectionPointContainer(nullptr));
    EXPECT_EQ(E_POINTER, point->EnumConnections(nullptr));
    DWORD cookie = 5;
    EXPECT_EQ(E_POINTER, point->Advise(nullptr, &cookie));
    // The cookie was 5 before the call, so zero shows that a failing Advise clears it.
    EXPECT_EQ(0u, cookie);
    EXPECT_EQ(E_POINTER, point->Advise(&sink, nullptr));
    ComPtr<IConnectionPoint> events;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID__IVQAbitraryResamplerEvents, events.Put()));
    EXPECT_EQ(CONNECT_E_CANNOTCONNECT, events->Advise(&sink, &cookie))
        << "the sink lacks the interface";
    // Nothing is connected yet, so even small numbers that might later be handed out as cookies
    // must be refused.
    for (DWORD bad : {0u, 1u, 2u, 0xFFFFFFFFu})
      EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(bad)) << bad;

    ASSERT_EQ(S_OK, point->Advise(&sink, &cookie));
    EXPECT_EQ(S_OK, point->Unadvise(cookie));
    EXPECT_EQ(CONNECT_E_NOCONNECTION, point->Unadvise(cookie)) << "twice";
    // This connection is left in place on purpose. The enumerator below has to find it, and the
    // release of the object has to drop it.
    ASSERT_EQ(S_OK, point->Advise(&sink, &cookie));

    // Enumerators: null arrays, counts beyond what is there, huge skips.
    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(S_OK, container->EnumConnectionPoints(points.Put()));
    ULONG fetched = 7;
    EXPECT_EQ(E_POINTER, points->Next(1, nullptr, &fetched));
    EXPECT_EQ(0u, fetched);
    IConnectionPoint* got[4] = {};
    // Without a pointer for the number fetched, a caller asking for two could not know how many
    // entries it got, so the call is refused.
    EXPECT_EQ(E_POINTER, points->Next(2, got, nullptr));
    EXPECT_EQ(S_OK, points->Next(0, got, &fetched));
    // Asks for four where there are two. The call delivers what there is, reports the number and
    // answers S_FALSE.
    EXPECT_EQ(S_FALSE, points->Next(4, got, &fetched));
    EXPECT_EQ(2u, fetched);
    // Each pointer handed out carries a reference for the caller. Keeping one would leave the
    // object alive and fail the lock count check in TearDown.
    for (ULONG k = 0; k < fetched; ++k) got[k]->Release();
    EXPECT_EQ(S_OK, points->Reset());
    // The largest possible skip must stop at the end and not wrap around to an earlier entry. The
    // Next that follows finds nothing left.
    EXPECT_EQ(S_FALSE, points->Skip(0xFFFFFFFFu));
    EXPECT_EQ(S_FALSE, points->Next(1, got, &fetched));
    EXPECT_EQ(E_POINTER, points->Clone(nullptr));

    ComPtr<IEnumConnections> connections;
    ASSERT_EQ(S_OK, point->EnumConnections(connections.Put()));
    CONNECTDATA data[3] = {};
    EXPECT_EQ(S_FALSE, connections->Next(3, data, &fetched));
    ASSERT_EQ(1u, fetched);
    EXPECT_EQ(cookie, data[0].dwCookie);
    // The entry holds a reference to the sink. Without this release the count checked at the end
    // would be 2.
    data[0].pUnk->Release();
    EXPECT_EQ(S_FALSE, connections->Skip(2));
  }
  EXPECT_EQ(1u, sink.refs) << "the connected sink is released with the object";
}
// Blocks shorter than the 13 samples history holds: positions out of reach
// keep the stream's newest 13 samples, as if the short blocks had come as one
// longer block, however many such positions one call holds; an empty block
// keeps history as it was.
TEST(InterpolatorShortBlocks, HistoryHoldsTheStreamsNewestSamples) {
  CApartment apartment;
  ASSERT_TRUE(SUCCEEDED(apartment.Result()));
  const std::vector<float> signal = TestSignal(400, 99);
  // Positions from -7 to 3.5, so the outputs depend on the stored history as well as on the start
  // of the next block.
  std::vector<float> back;
  for (float p = -7.0f; p < 4.0f; p += 0.5f) back.push_back(p);
  const std::vector<float> out{1000.0f};  // out of reach of any block here
  // Several out of reach in one call, one of them after a position that reads history.
  const std::vector<float> outs{1000.0f, 1001.0f, -2.0f, kNaN, 2000.0f};
  // Each list gives the lengths of successive blocks. For {100, 5} history must hold the last 8
  // samples of the first block and the 5 of the second; for {100, 3, 0, 4, 2} it holds 4 of the
  // first and the 9 that followed.
  const std::vector<size_t> splits[] = {{100, 5},          {100, 1}, {100, 12}, {100, 13}, {100, 0},
                                        {100, 3, 0, 4, 2}, {5},      {0},       {7, 7}};
  for (const auto& split : splits) {
    std::vector<float> whole;
    ComPtr<IVQInterpolate> pieces = MakeInterpolator(), joined = MakeInterpolator();
    size_t offset = 0;
    for (size_t n : split) {
      const std::vector<float> block = Slice(signal, offset, n);
      offset += n;
      whole.insert(whole.end(), block.begin(), block.end());
      HRESULT hr = E_FAIL;
      // The output is ignored here; the call is made for its effect on history. Several far
      // positions in one call must store the tail once, not push the block's samples in again for
      // each.
      GoodBlock(pieces.Get(), block, outs, &hr);
      EXPECT_EQ(S_OK, hr);
    }
    // The same samples as one block with a single far position. This is the plain case that the
    // pieces are measured against.
    GoodBlock(joined.Get(), whole, out);
    // Starts at 300, after the samples used by any of the splits, the longest of which takes 113.
    const std::vector<float> next = Slice(signal, 300, 50);
    SCOPED_TRACE(::testing::Message() << split.size() << " blocks, " << whole.size() << " samples");
    EXPECT_EQ(BitsOf(GoodBlock(joined.Get(), next, back)),
              BitsOf(GoodBlock(pieces.Get(), next, back)));
    // The same through the raw path, whose stop stores the tail.
    ComPtr<IVQInterpolate> raw = MakeInterpolator();
    offset = 0;
    for (size_t n : split) {
      LONG count = -1;
      float* buffer = nullptr;
      EXPECT_EQ(S_OK,
                raw->_DoBlock(static_cast<LONG>(n), const_cast<float*>(signal.data() + offset), 1,
                              const_cast<float*>(out.data()), &count, &buffer));
      // The single position is out of reach, so the loop stops before producing a value. The tail
      // must be stored all the same.
      EXPECT_EQ(0, count);
      offset += n;
    }
    EXPECT_EQ(BitsOf(GoodBlock(joined.Get(), next, back)),
              BitsOf(GoodBlock(raw.Get(), next, back)));
  }
}

}  // namespace
