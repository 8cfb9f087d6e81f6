// The input and result steps the three DoBlock methods share: every form an
// argument may take (by value, by reference, arrays of variants as script
// hosts pass them, other element types), the forms refused with nothing
// processed, the result arrays' bounds, and the failures of the automation
// calls. After every call the caller's arrays are unlocked (TestArray checks).
#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ObjectTestKit.h"

namespace {

using namespace object_test;

// Integer samples 0 to 100, so that every accepted element type holds them exactly.
std::vector<float> Signal() {
  std::vector<float> v(100);
  // 101 is prime, so the 100 values are all different and a sample out of place shows. The largest
  // is 100 (i = 30: 1110 % 101), which still fits the signed char of VT_I1.
  for (int i = 0; i < 100; ++i) v[i] = static_cast<float>((i * 37) % 101);
  return v;
}
std::vector<float> Positions() {
  // Positions 0 to 109. With 100 samples the reach ends before 93, so 93 to 109 are the 17 beyond
  // it. The whole numbers up to 109 also fit every element type used by the forms.
  return Ramp(110);
}  // the last 17 out of reach of 100 samples

// One argument and whatever it refers to.
struct Argument {
  // Held by pointer so that a TestArray never moves: ByRef hands out the address of its SAFEARRAY
  // pointer, which must stay valid while the vector grows.
  std::vector<std::unique_ptr<TestArray>> arrays;
  VARIANT held;  // the variant a VT_BYREF | VT_VARIANT argument refers to
  VARIANT v;
  // Both variants start as VT_EMPTY, and the "empty variant" form passes v just as it is. Neither
  // is cleared at the end, because the arrays they name belong to the TestArrays.
  Argument() {
    VariantInit(&held);
    VariantInit(&v);
  }
  TestArray& Add(std::unique_ptr<TestArray> a) {
    arrays.push_back(std::move(a));
    return *arrays.back();
  }
};

// Static storage, since the elements are read after the builder has returned. 256 slots exceed the
// 110 values of the longest argument, so no two elements share one.
float gByRefSamples[256];  // what VT_BYREF | VT_R4 elements point to

// T must be the C type of vt's elements: the values are written straight into the array's data,
// with no check of the element size.
template <class T>
void Typed(Argument& a, VARTYPE vt, const std::vector<float>& values) {
  TestArray& t = a.Add(std::make_unique<TestArray>(vt, static_cast<ULONG>(values.size())));
  for (size_t i = 0; i < values.size(); ++i) t.Data<T>()[i] = static_cast<T>(values[i]);
  a.v = t.ByValue();
}

// Fills an array of variants; element i gets kind(i, value).
void Variants(Argument& a, const std::vector<float>& values,
              const std::function<void(size_t, float, VARIANT*)>& element, bool byRef = false) {
  // The new array's elements are VT_EMPTY, so a callback may leave one unset. Destroying the array
  // clears its elements, which frees strings and nested arrays stored in them but nothing that a
  // VT_BYREF element points to.
  TestArray& t = a.Add(std::make_unique<TestArray>(VT_VARIANT, static_cast<ULONG>(values.size())));
  for (size_t i = 0; i < values.size(); ++i) element(i, values[i], &t.Data<VARIANT>()[i]);
  a.v = byRef ? t.ByRef() : t.ByValue();
}

void SingleVariant(size_t, float x, VARIANT* e) {
  V_VT(e) = VT_R4;
  V_R4(e) = x;
}

// Numbers of every kind a script host or native caller may put in a variant.
void MixedVariant(size_t i, float x, VARIANT* e) {
  // The kind repeats every 8 elements, so 100 values cover each case at least 12 times. The values
  // are whole numbers up to 109, so none of the conversions rounds.
  switch (i % 8) {
    case 0:
      V_VT(e) = VT_R8;
      V_R8(e) = x;
      break;
    case 1:
      V_VT(e) = VT_I2;
      V_I2(e) = static_cast<SHORT>(x);
      break;
    case 2:
      V_VT(e) = VT_I4;
      V_I4(e) = static_cast<LONG>(x);
      break;
    case 3:
      V_VT(e) = VT_UI1;
      V_UI1(e) = static_cast<BYTE>(x);
      break;
    case 4:
      V_VT(e) = VT_CY;
      VarCyFromR4(x, &V_CY(e));
      break;
    case 5:
      V_VT(e) = VT_DECIMAL;
      VarDecFromR4(x, &V_DECIMAL(e));
      break;
    case 6:
      // The element holds only a pointer, so its value needs storage of its own. Elements 6, 14,
      // 22 and so on land here.
      gByRefSamples[i % 256] = x;
      V_VT(e) = VT_BYREF | VT_R4;
      V_R4REF(e) = &gByRefSamples[i % 256];
      break;
    default:
      V_VT(e) = VT_R4;
      V_R4(e) = x;
      break;
  }
}

// One way of passing the same values. An expected S_OK also demands the plain array's output bits
// and the same stream state afterwards; an expected error demands an untouched result and an
// untouched stream.
struct Form {
  const char* name;
  HRESULT expected;  // S_OK: the same block as the plain VT_R4 array
  std::function<void(Argument&, const std::vector<float>&)> build;
};

// The first entry must remain the plain VT_R4 array, because EveryArgumentForm takes its reference
// results from Forms()[0].
const std::vector<Form>& Forms() {
  static const std::vector<Form> forms = {
      {"R4 by value", S_OK,
       [](Argument& a, const std::vector<float>& x) {
         a.v = a.Add(std::make_unique<TestArray>(x)).ByValue();
       }},
      {"R4 by reference", S_OK,
       [](Argument& a, const std::vector<float>& x) {
         a.v = a.Add(std::make_unique<TestArray>(x)).ByRef();
       }},
      {"R4 lower bound 1", S_OK,
       [](Argument& a, const std::vector<float>& x) {
         // The lower bound must not change the samples read: element 1 here is element 0 of the
         // plain array.
         a.v = a.Add(std::make_unique<TestArray>(x, 1)).ByValue();
       }},
      {"R4 lower bound -5 by reference", S_OK,
       [](Argument& a, const std::vector<float>& x) {
         a.v = a.Add(std::make_unique<TestArray>(x, -5)).ByRef();
       }},
      {"R8", S_OK, [](Argument& a, const std::vector<float>& x) { Typed<double>(a, VT_R8, x); }},
      {"I1", S_OK,
       [](Argument& a, const std::vector<float>& x) { Typed<signed char>(a, VT_I1, x); }},
      {"UI1", S_OK, [](Argument& a, const std::vector<float>& x) { Typed<BYTE>(a, VT_UI1, x); }},
      {"I2", S_OK, [](Argument& a, const std::vector<float>& x) { Typed<SHORT>(a, VT_I2, x); }},
      {"UI2", S_OK, [](Argument& a, const std::vector<float>& x) { Typed<USHORT>(a, VT_UI2, x); }},
      {"I4", S_OK, [](Argument& a, const std::vector<float>& x) { Typed<LONG>(a, VT_I4, x); }},
      {"UI4", S_OK, [](Argument& a, const std::vector<float>& x) { Typed<ULONG>(a, VT_UI4, x); }},
      {"I8", S_OK, [](Argument& a, const std::vector<float>& x) { Typed<LONGLONG>(a, VT_I8, x); }},
      {"variants of R4", S_OK,
       [](Argument& a, const std::vector<float>& x) { Variants(a, x, SingleVariant); }},
      {"variants of R4 by reference", S_OK,
       [](Argument& a, const std::vector<float>& x) { Variants(a, x, SingleVariant, true); }},
      {"variants of mixed numbers", S_OK,
       [](Argument& a, const std::vector<float>& x) { Variants(a, x, MixedVariant); }},
      {"empty variant", E_INVALIDARG, [](Argument&, const std::vector<float>&) {}},
      {"single R4 number", E_INVALIDARG,
       [](Argument& a, const std::vector<float>&) {
         V_VT(&a.v) = VT_R4;
         V_R4(&a.v) = 1.0f;
       }},
      {"reference to an array variant", E_INVALIDARG,
       [](Argument& a, const std::vector<float>& x) {
         // The inner variant is a form accepted on its own, so the refusal comes from the extra
         // level of reference. It is kept in the Argument because v points to it during the call.
         a.held = a.Add(std::make_unique<TestArray>(x)).ByValue();
         V_VT(&a.v) = VT_BYREF | VT_VARIANT;
         V_VARIANTREF(&a.v) = &a.held;
       }},
      {"null array", E_INVALIDARG,
       [](Argument& a, const std::vector<float>&) {
         V_VT(&a.v) = VT_ARRAY | VT_R4;
         V_ARRAY(&a.v) = nullptr;
       }},
      {"reference to a null array", E_INVALIDARG,
       [](Argument& a, const std::vector<float>&) {
         // Static, so that the address in the variant is still valid when the call reads it.
         static SAFEARRAY* none = nullptr;
         V_VT(&a.v) = VT_ARRAY | VT_BYREF | VT_R4;
         V_ARRAYREF(&a.v) = &none;
       }},
      {"null array reference", E_INVALIDARG,
       [](Argument& a, const std::vector<float>&) {
         V_VT(&a.v) = VT_ARRAY | VT_BYREF | VT_R4;
         // Here the reference itself is null, one level above the previous form, so it has to be
         // tested before it is followed.
         V_ARRAYREF(&a.v) = nullptr;
       }},
      {"two dimensions", E_INVALIDARG,
       [](Argument& a, const std::vector<float>& x) {
         // The second dimension has one element, so the element count equals the plain array's and
         // only the number of dimensions is wrong.
         TestArray& t = a.Add(std::make_unique<TestArray>(
             VT_R4, std::vector<SAFEARRAYBOUND>{{static_cast<ULONG>(x.size()), 0}, {1, 0}}));
         a.v = t.ByValue();
       }},
      {"strings", DISP_E_TYPEMISMATCH,
       [](Argument& a, const std::vector<float>& x) {
         TestArray& t = a.Add(std::make_unique<TestArray>(VT_BSTR, static_cast<ULONG>(x.size())));
         // The text would convert to a number, but strings are refused all the same. Destroying
         // the array frees them.
         for (size_t i = 0; i < x.size(); ++i) t.Data<BSTR>()[i] = SysAllocString(L"1");
         a.v = t.ByValue();
       }},
      {"booleans", DISP_E_TYPEMISMATCH,
       [](Argument& a, const std::vector<float>& x) { Typed<VARIANT_BOOL>(a, VT_BOOL, x); }},
      {"R4 array passed as R8", DISP_E_TYPEMISMATCH,
       [](Argument& a, const std::vector<float>& x) {
         TestArray& t = a.Add(std::make_unique<TestArray>(x));
         // Only the type in the variant changes; the array still holds 4-byte elements. Taking the
         // variant at its word would read 800 bytes from the 400 of a 100-sample block.
         t.PassAs(VT_R8);
         a.v = t.ByValue();
       }},
      {"variants with a string", DISP_E_TYPEMISMATCH,
       [](Argument& a, const std::vector<float>& x) {
         Variants(a, x, [&](size_t i, float v, VARIANT* e) {
           // The string comes last, after every other element has proved convertible, so the
           // refusal shows that nothing is processed before the whole array is converted.
           if (i == x.size() - 1) {
             V_VT(e) = VT_BSTR;
             V_BSTR(e) = SysAllocString(L"2.5");
           } else {
             SingleVariant(i, v, e);
           }
         });
       }},
      {"variants with an empty element", DISP_E_TYPEMISMATCH,
       [](Argument& a, const std::vector<float>& x) {
         Variants(a, x, [](size_t i, float v, VARIANT* e) {
           // Element 3 stays VT_EMPTY, which is refused and not read as zero.
           if (i != 3) SingleVariant(i, v, e);
         });
       }},
      {"variants with a nested array", DISP_E_TYPEMISMATCH,
       [](Argument& a, const std::vector<float>& x) {
         Variants(a, x, [](size_t i, float v, VARIANT* e) {
           if (i == 7) {
             SAFEARRAYBOUND b{2, 0};
             V_VT(e) = VT_ARRAY | VT_R4;
             V_ARRAY(e) = SafeArrayCreate(VT_R4, 1, &b);
           } else {
             SingleVariant(i, v, e);
           }
         });
       }},
      {"variants with a variant reference", DISP_E_TYPEMISMATCH,
       [](Argument& a, const std::vector<float>& x) {
         // Static, because the elements point to it after the builder returns; it also lets the
         // inner lambda use it without a capture. A reference to a variant is refused even when
         // that variant holds a number, while the VT_BYREF | VT_R4 elements of MixedVariant are
         // accepted.
         static VARIANT number;
         V_VT(&number) = VT_R4;
         V_R4(&number) = 1.0f;
         Variants(a, x, [](size_t i, float v, VARIANT* e) {
           if (i == 0) {
             V_VT(e) = VT_BYREF | VT_VARIANT;
             V_VARIANTREF(e) = &number;
           } else {
             SingleVariant(i, v, e);
           }
         });
       }},
  };
  return forms;
}

// One object class's DoBlock, with the argument under test in one slot.
struct Slot {
  // Also becomes the test's name, and FailedAccessReturnsItsCode compares it with "interpolator
  // positions", so renaming that slot changes which access fails there.
  const char* name;
  std::function<ComPtr<IUnknown>()> make;  // an object ready for a block of Signal()
  // DoBlock with the argument in this slot and plain arrays elsewhere.
  std::function<HRESULT(IUnknown*, const VARIANT&, VARIANT*)> call;
  std::vector<float> values;  // what the slot's argument holds
  // Native calls that expose the stream state an earlier call left.
  std::function<std::vector<uint32_t>(IUnknown*)> probe;
};

ComPtr<IUnknown> ReadyResampler() {
  ComPtr<IVQAbitraryResampler> r = NewResampler();
  // The maximum block of 1024 covers both the 100 samples of Signal() and the probe's 100.
  EXPECT_EQ(r->Initialize(48000, 32000, 1024), S_OK);
  return ComPtr<IUnknown>(r.Get());
}
ComPtr<IUnknown> ReadyUpSampler() {
  ComPtr<IUpSampler> u = NewUpSampler();
  EXPECT_EQ(u->Initialize(), S_OK);
  return ComPtr<IUnknown>(u.Get());
}
ComPtr<IUnknown> ReadyInterpolator() {
  // The temporary returned by NewInterpolator lives until the end of the full expression, so the
  // raw pointer is valid while the new ComPtr is built from it. The interpolator needs no
  // Initialize.
  return ComPtr<IUnknown>(NewInterpolator().Get());
}

// This downcast and the two after it hold only because the Ready functions made the IUnknown
// pointer by converting this very interface. A pointer obtained through QueryInterface may belong
// to another part of the object and must not be passed here.
IVQAbitraryResampler* AsResampler(IUnknown* p) {
  return static_cast<IVQAbitraryResampler*>(p);
}
IUpSampler* AsUpSampler(IUnknown* p) {
  return static_cast<IUpSampler*>(p);
}
IVQInterpolate* AsInterpolator(IUnknown* p) {
  return static_cast<IVQInterpolate*>(p);
}

std::vector<uint32_t> ProbeResampler(IUnknown* p) {
  // A first block primes differently from a continuation.
  std::vector<float> block = Ramp(100, 3.0f, 0.25f);
  LONG n = -1;
  float* out = nullptr;
  EXPECT_EQ(AsResampler(p)->_DoBlock(100, block.data(), &n, &out), S_OK);
  // A failed EXPECT does not stop the function, and a count still at -1 would turn into a huge
  // size_t in Bits, so it is cut to 0.
  return Bits(out, n > 0 ? n : 0);
}
std::vector<uint32_t> ProbeUpSampler(IUnknown* p) {
  std::vector<float> block = Ramp(100, 3.0f, 0.25f);
  LONG n = -1;
  float* out = nullptr;
  // The state shows in the length as well as the bits: a new stream gives 2 (100 - 25) = 150
  // outputs, a continued one 200.
  EXPECT_EQ(AsUpSampler(p)->_DoBlock(100, block.data(), &n, &out), S_OK);
  return Bits(out, n > 0 ? n : 0);
}
std::vector<uint32_t> ProbeInterpolator(IUnknown* p) {
  // Positions before the block read history.
  std::vector<float> block = Ramp(20, 500.0f);
  // The first three read up to about seven samples back, which are zeros in a new object and the
  // end of the earlier block in a used one. A block of 20 reaches positions below 13, so all four
  // are evaluated and the count must be 4.
  std::vector<float> positions = {-1.0f, -2.5f, -6.75f, 0.5f};
  LONG n = -1;
  float* out = nullptr;
  EXPECT_EQ(AsInterpolator(p)->_DoBlock(20, block.data(), 4, positions.data(), &n, &out), S_OK);
  EXPECT_EQ(n, 4);
  return Bits(out, n > 0 ? n : 0);
}

const std::vector<Slot>& Slots() {
  static const std::vector<Slot> slots = {
      {"resampler", ReadyResampler,
       [](IUnknown* p, const VARIANT& in, VARIANT* out) {
         return AsResampler(p)->DoBlock(in, out);
       },
       Signal(), ProbeResampler},
      {"up-sampler", ReadyUpSampler,
       [](IUnknown* p, const VARIANT& in, VARIANT* out) {
         return AsUpSampler(p)->DoBlock(in, out);
       },
       Signal(), ProbeUpSampler},
      {"interpolator samples", ReadyInterpolator,
       [](IUnknown* p, const VARIANT& in, VARIANT* out) {
         // The other argument is a plain valid array, so a refusal can only come from the slot
         // under test. Its destructor also checks that the call left it unlocked, even when the
         // call failed.
         TestArray positions(Positions());
         return AsInterpolator(p)->DoBlock(in, positions.ByValue(), out);
       },
       Signal(), ProbeInterpolator},
      {"interpolator positions", ReadyInterpolator,
       [](IUnknown* p, const VARIANT& in, VARIANT* out) {
         TestArray samples(Signal());
         return AsInterpolator(p)->DoBlock(samples.ByValue(), in, out);
       },
       Positions(), ProbeInterpolator},
  };
  return slots;
}

class SampleArrayTest : public ObjectTest, public ::testing::WithParamInterface<Slot> {};

TEST_P(SampleArrayTest, EveryArgumentForm) {
  const Slot& slot = GetParam();
  // The plain VT_R4 array's results and the state it leaves.
  std::vector<uint32_t> expected, expectedAfter;
  {
    ComPtr<IUnknown> object = slot.make();
    Argument a;
    Forms()[0].build(a, slot.values);
    Result out;
    ASSERT_EQ(slot.call(object.Get(), a.v, out.Put()), S_OK);
    expected = Bits(out.Samples());
    expectedAfter = slot.probe(object.Get());
    // An empty reference would make the comparisons below pass without testing anything.
    ASSERT_FALSE(expected.empty());
  }
  std::vector<uint32_t> untouched;
  {
    ComPtr<IUnknown> fresh = slot.make();
    untouched = slot.probe(fresh.Get());
  }
  // The state checks rest on this difference: were the two probes equal, a refused block that had
  // been processed would go unnoticed.
  ASSERT_NE(untouched, expectedAfter) << "the probe cannot tell a processed block";
  for (const Form& form : Forms()) {
    SCOPED_TRACE(form.name);
    // A new object for each form, since the probe itself advances the stream.
    ComPtr<IUnknown> object = slot.make();
    // Declared outside the inner block so that it outlives the input arrays. They are destroyed
    // before the samples are read, so a result that still referred to them would show.
    Result out;
    {
      Argument a;
      form.build(a, slot.values);
      EXPECT_EQ(slot.call(object.Get(), a.v, out.Put()), form.expected);
      for (auto& array : a.arrays) EXPECT_EQ(array->Locks(), 0u);
    }
    if (form.expected == S_OK) {
      EXPECT_EQ(Bits(out.Samples()), expected);
      EXPECT_EQ(slot.probe(object.Get()), expectedAfter);
    } else {
      EXPECT_EQ(out.Type(), VT_EMPTY) << "the result variant was touched";
      EXPECT_EQ(slot.probe(object.Get()), untouched) << "a refused argument was processed";
    }
  }
}

TEST_P(SampleArrayTest, FailedAccessReturnsItsCode) {
  const Slot& slot = GetParam();
  // The access of the slot's own array fails: that code, nothing processed,
  // and any array accessed before it released.
  const int slotAccess = std::string(slot.name) == "interpolator positions" ? 1 : 0;
  std::vector<uint32_t> untouched;
  {
    ComPtr<IUnknown> fresh = slot.make();
    untouched = slot.probe(fresh.Get());
  }
  ComPtr<IUnknown> object = slot.make();
  Result out;
  {
    ScopedAutomationCalls calls;
    // Accesses count from 0. The interpolator takes its samples first and its positions second, so
    // failing from 1 lets the samples through and fails the positions; the samples must then be
    // released again, which their TestArray checks.
    calls.FailAccessFrom(slotAccess, E_UNEXPECTED);
    TestArray in(slot.values);
    EXPECT_EQ(slot.call(object.Get(), in.ByValue(), out.Put()), E_UNEXPECTED);
    // The inputs are accessed before a result array is created, so there is none to destroy.
    EXPECT_EQ(calls.Created(), 0);
  }
  EXPECT_EQ(out.Type(), VT_EMPTY);
  EXPECT_EQ(slot.probe(object.Get()), untouched);
}

INSTANTIATE_TEST_SUITE_P(Objects, SampleArrayTest, ::testing::ValuesIn(Slots()),
                         [](const ::testing::TestParamInfo<Slot>& info) {
                           std::string s = info.param.name;
                           // gtest test names may hold only letters, digits and underscores, so
                           // "interpolator positions" becomes "interpolator_positions".
                           for (char& ch : s)
                             if (ch == '-' || ch == ' ') ch = '_';
                           return s;
                         });

// The result step, for the three classes.
struct ResultCase {
  const char* name;
  std::function<ComPtr<IUnknown>()> make;
  std::function<HRESULT(IUnknown*, const std::vector<float>&, VARIANT*)> call;
  // True means that the result array is created and accessed before any sample is evaluated, so a
  // failure there leaves the stream untouched. FailedResultAccess also takes it as the mark of the
  // class with two input arrays.
  bool evaluatesBeforeResult;  // the interpolator makes its result array before evaluating
  std::function<std::vector<uint32_t>(IUnknown*)> probe;
};

const std::vector<ResultCase>& ResultCases() {
  static const std::vector<ResultCase> cases = {
      {"resampler", ReadyResampler,
       [](IUnknown* p, const std::vector<float>& x, VARIANT* out) {
         TestArray in(x);
         return AsResampler(p)->DoBlock(in.ByValue(), out);
       },
       false, ProbeResampler},
      {"up-sampler", ReadyUpSampler,
       [](IUnknown* p, const std::vector<float>& x, VARIANT* out) {
         TestArray in(x);
         return AsUpSampler(p)->DoBlock(in.ByValue(), out);
       },
       false, ProbeUpSampler},
      {"interpolator", ReadyInterpolator,
       [](IUnknown* p, const std::vector<float>& x, VARIANT* out) {
         TestArray in(x);
         TestArray positions(Positions(), 1);
         return AsInterpolator(p)->DoBlock(in.ByValue(), positions.ByValue(), out);
       },
       true, ProbeInterpolator},
  };
  return cases;
}

class ResultStepTest : public ObjectTest, public ::testing::WithParamInterface<ResultCase> {
 protected:
  // Probes of an object that saw the block (advanced) and one that did not.
  void SetUp() override {
    // This override replaces the base's SetUp, so the check for leaked objects has to be called by
    // hand.
    ObjectTest::SetUp();
    const ResultCase& c = GetParam();
    ComPtr<IUnknown> fresh = c.make();
    untouched = c.probe(fresh.Get());
    // A separate object, because probing the fresh one has already moved its stream on.
    ComPtr<IUnknown> fed = c.make();
    Result out;
    ASSERT_EQ(c.call(fed.Get(), Signal(), out.Put()), S_OK);
    advanced = c.probe(fed.Get());
    ASSERT_NE(untouched, advanced);
  }
  std::vector<uint32_t> untouched, advanced;
};

TEST_P(ResultStepTest, NullResultPointerAfterProcessing) {
  const ResultCase& c = GetParam();
  ComPtr<IUnknown> object = c.make();
  ScopedAutomationCalls calls;
  // The null pointer is noticed only at the end: the array is created, the block evaluated and the
  // array destroyed again. The caller gets an error although the stream has moved on, in all three
  // classes.
  EXPECT_EQ(c.call(object.Get(), Signal(), nullptr), E_INVALIDARG);
  EXPECT_EQ(calls.Created(), 1);
  EXPECT_EQ(calls.Destroyed(), 1) << "the result array leaked";
  EXPECT_EQ(c.probe(object.Get()), advanced);
}

TEST_P(ResultStepTest, FailedCreation) {
  const ResultCase& c = GetParam();
  ComPtr<IUnknown> object = c.make();
  Result out;
  ScopedAutomationCalls calls;
  // Fails one creation only; the replacement resets the flag when it fires.
  calls.FailCreation();
  EXPECT_EQ(c.call(object.Get(), Signal(), out.Put()), E_INVALIDARG);
  EXPECT_EQ(out.Type(), VT_EMPTY);
  // The caller's variant is cleared only once there is a new array to put in it, so a failed
  // creation leaves an earlier result alone.
  EXPECT_EQ(calls.Clears(), 0);
  // The resampler and the up-sampler have processed the block; the
  // interpolator makes its array first and evaluates nothing.
  EXPECT_EQ(c.probe(object.Get()), c.evaluatesBeforeResult ? untouched : advanced);
}

TEST_P(ResultStepTest, FailedResultAccess) {
  const ResultCase& c = GetParam();
  ComPtr<IUnknown> object = c.make();
  Result out;
  ScopedAutomationCalls calls;
  // The number of input accesses is also the index of the result's, as the count starts at 0: with
  // two inputs they are accesses 0 and 1, and the result array is access 2.
  const int inputs = c.evaluatesBeforeResult ? 2 : 1;
  calls.FailAccessFrom(inputs, E_OUTOFMEMORY);
  EXPECT_EQ(c.call(object.Get(), Signal(), out.Put()), E_OUTOFMEMORY);
  EXPECT_EQ(out.Type(), VT_EMPTY);
  EXPECT_EQ(calls.Created(), 1);
  EXPECT_EQ(calls.Destroyed(), 1) << "the result array leaked";
  EXPECT_EQ(c.probe(object.Get()), c.evaluatesBeforeResult ? untouched : advanced);
}

TEST_P(ResultStepTest, EarlierResultReleasedAndFailedClearIgnored) {
  const ResultCase& c = GetParam();
  ComPtr<IUnknown> object = c.make();
  Result out;
  ScopedAutomationCalls calls;
  ASSERT_EQ(c.call(object.Get(), Signal(), out.Put()), S_OK);
  // Kept only for comparison. The next call frees this array, so the pointer must not be followed
  // after that.
  SAFEARRAY* first = V_ARRAY(&out.Get());
  EXPECT_EQ(calls.Destroyed(), 0);
  ASSERT_EQ(c.call(object.Get(), Signal(), out.Put()), S_OK);
  EXPECT_TRUE(calls.ClearedArray(first)) << "the earlier result was not released";
  EXPECT_EQ(out.Type(), VT_ARRAY | VT_R4);
  // The new array is made while the earlier one still exists, so the two cannot share an address.
  EXPECT_NE(V_ARRAY(&out.Get()), first);
  // The replacement still releases the variant and only then reports an error, so ignoring the
  // code leaks nothing.
  calls.FailClear();
  SAFEARRAY* second = V_ARRAY(&out.Get());
  EXPECT_EQ(c.call(object.Get(), Signal(), out.Put()), S_OK);
  EXPECT_TRUE(calls.ClearedArray(second));
  EXPECT_EQ(out.Type(), VT_ARRAY | VT_R4);
  EXPECT_FALSE(out.Samples().empty());
  // Counts only arrays destroyed through the call table. The earlier results were released by
  // clearing the variant, which is counted separately.
  EXPECT_EQ(calls.Destroyed(), 0) << "a result reaching the caller was destroyed";
}

INSTANTIATE_TEST_SUITE_P(Objects, ResultStepTest, ::testing::ValuesIn(ResultCases()),
                         [](const ::testing::TestParamInfo<ResultCase>& info) {
                           std::string s = info.param.name;
                           for (char& ch : s)
                             if (ch == '-') ch = '_';
                           return s;
                         });

// The interpolator's result takes the positions' bounds exactly; the other
// two return arrays indexed from 1.
TEST(ResultBounds, FollowThePositionsOrStartAtOne) {
  // This test does not use the ObjectTest fixture, so it checks the module lock itself, here and
  // at the end.
  ASSERT_EQ(GetModuleLock().GetLockCount(), 0);
  for (LONG lower : {0L, 1L, -3L, 1000L}) {
    for (ULONG count : {0UL, 5UL, 100UL}) {
      ComPtr<IVQInterpolate> i = NewInterpolator();
      TestArray samples(Signal());
      // The longest ramp ends at 2 + 99 * 0.5 = 51.5, within reach of 100 samples. With a count of
      // 0 the call must still succeed and return an empty array that keeps the lower bound.
      TestArray positions(Ramp(static_cast<int>(count), 2.0f, 0.5f), lower);
      Result out;
      ASSERT_EQ(i->DoBlock(samples.ByValue(), positions.ByValue(), out.Put()), S_OK);
      ASSERT_EQ(out.Type(), VT_ARRAY | VT_R4);
      EXPECT_EQ(out.LowerBound(), lower);
      EXPECT_EQ(out.Samples().size(), count);
    }
  }
  ComPtr<IUnknown> r = ReadyResampler();
  ComPtr<IUnknown> u = ReadyUpSampler();
  // A lower bound of 7 on the input must not carry over: both results below start at 1.
  TestArray in(Signal(), 7);
  Result ro, uo;
  ASSERT_EQ(AsResampler(r.Get())->DoBlock(in.ByValue(), ro.Put()), S_OK);
  ASSERT_EQ(AsUpSampler(u.Get())->DoBlock(in.ByValue(), uo.Put()), S_OK);
  EXPECT_EQ(ro.LowerBound(), 1);
  EXPECT_EQ(uo.LowerBound(), 1);
  EXPECT_EQ(uo.Samples().size(), 150u);  // a first block of 100: 2 (100 - 25)
  // Released by hand, because the pointers would otherwise hold their objects, and with them the
  // module lock, until after the check.
  r.Reset();
  u.Reset();
  EXPECT_EQ(GetModuleLock().GetLockCount(), 0);
}

}  // namespace
