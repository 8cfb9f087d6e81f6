// Identity, QueryInterface rules and lifetime of the three classes, plain and
// aggregated: every class x every interface it must and must not answer.
#include <gtest/gtest.h>

#include <windows.h>
#include <objidl.h>
#include <ocidl.h>

#include <string>
#include <vector>

#include "ObjectTestKit.h"

namespace {

using namespace object_test;

// One row per class, and the parameter of every ComObjectTest. The tests create objects through
// the row's creator and then hold them against its two lists. Both lists need at least one entry,
// because InstalledModuleLockSeesEveryObject uses the first of each.
struct ClassCase {
  const char* name;
  ObjectCreator create;
  std::vector<const IID*> answers;  // besides IUnknown
  std::vector<const IID*> refuses;
};

// The table is a function-local static, built on the first call, so it is ready whenever the suite
// below asks for it, whatever the order in which globals are initialised.
const std::vector<ClassCase>& Classes() {
  static const std::vector<ClassCase> classes = {
      {"resampler",
       CreateVQAbitraryResampler,
       {&IID_IVQAbitraryResampler, &IID_IDispatch, &IID_IConnectionPointContainer,
        &IID_ISupportErrorInfo, &IID_IProvideClassInfo, &IID_IProvideClassInfo2},
       {&IID_IVQInterpolate, &IID_IUpSampler, &DIID__IVQAbitraryResamplerEvents,
        &IID_IConnectionPoint, &IID_IPropertyNotifySink, &IID_IClassFactory, &IID_IPersist,
        &IID_IMarshal, &IID_NULL}},
      {"interpolator",
       CreateVQInterpolate,
       {&IID_IVQInterpolate, &IID_IDispatch, &IID_ISupportErrorInfo, &IID_IProvideClassInfo},
       {&IID_IVQAbitraryResampler, &IID_IUpSampler, &IID_IProvideClassInfo2,
        &IID_IConnectionPointContainer, &IID_IClassFactory, &IID_IPersist, &IID_IMarshal,
        &IID_NULL}},
      {"up-sampler",
       CreateUpSampler,
       {&IID_IUpSampler, &IID_IDispatch, &IID_IProvideClassInfo},
       {&IID_IVQAbitraryResampler, &IID_IVQInterpolate, &IID_IProvideClassInfo2,
        &IID_ISupportErrorInfo, &IID_IConnectionPointContainer, &IID_IClassFactory, &IID_IPersist,
        &IID_IMarshal, &IID_NULL}},
  };
  return classes;
}

// Put into an out pointer before a call that should fail, so that finding nullptr afterwards
// proves the callee cleared it.
void* const kJunk = reinterpret_cast<void*>(static_cast<uintptr_t>(0x5a5a5a5a));

// The identity unknown of whatever p belongs to.
IUnknown* IdentityOf(IUnknown* p) {
  // The reference is given back before returning, so counts stay as they were. The result is good
  // for comparing addresses and stays valid only while the caller keeps the object alive.
  IUnknown* id = nullptr;
  EXPECT_EQ(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&id)), S_OK);
  if (id) id->Release();
  return id;
}

// The rules of QueryInterface, checked from every interface the object answers.
void CheckQueryRules(IUnknown* start, const ClassCase& c, IUnknown* identity) {
  // One pointer per entry of c.answers, in the same order. The loops below rely on held[i]
  // belonging to c.answers[i], and the ASSERTs leave the function before the two can get out of
  // step.
  std::vector<ComPtr<IUnknown>> held;
  for (const IID* iid : c.answers) {
    ComPtr<IUnknown> p;
    ASSERT_EQ(start->QueryInterface(*iid, p.PutVoid()), S_OK);
    ASSERT_TRUE(p);
    EXPECT_EQ(IdentityOf(p.Get()), identity);
    held.push_back(p);
  }
  for (size_t i = 0; i < held.size(); ++i) {
    SCOPED_TRACE("from interface " + std::to_string(i));
    IUnknown* from = held[i].Get();
    // Reflexive: the interface answers itself with the same pointer.
    void* self = nullptr;
    ASSERT_EQ(from->QueryInterface(*c.answers[i], &self), S_OK);
    EXPECT_EQ(self, from);
    static_cast<IUnknown*>(self)->Release();
    // Symmetric and transitive: every other interface, and back again.
    for (size_t j = 0; j < held.size(); ++j) {
      // The answer has to be the very pointer found from start, so an interface has one address no
      // matter which other interface was asked for it. The case j == i is covered as well.
      ComPtr<IUnknown> to;
      ASSERT_EQ(from->QueryInterface(*c.answers[j], to.PutVoid()), S_OK) << j;
      EXPECT_EQ(to.Get(), held[j].Get()) << j;
      ComPtr<IUnknown> back;
      ASSERT_EQ(to->QueryInterface(*c.answers[i], back.PutVoid()), S_OK) << j;
      EXPECT_EQ(back.Get(), from) << j;
    }
    for (const IID* iid : c.refuses) {
      void* p = kJunk;
      EXPECT_EQ(from->QueryInterface(*iid, &p), E_NOINTERFACE);
      EXPECT_EQ(p, nullptr);
    }
    EXPECT_EQ(from->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  }
}

class ComObjectTest : public ObjectTest, public ::testing::WithParamInterface<ClassCase> {};

TEST_P(ComObjectTest, PlainObjectKeepsTheRules) {
  const ClassCase& c = GetParam();
  ComPtr<IUnknown> unknown;
  ASSERT_EQ(c.create(nullptr, IID_IUnknown, unknown.PutVoid()), S_OK);
  // The count is exact: it holds only if no other object is alive at this point.
  EXPECT_EQ(GetModuleLock().GetLockCount(), 1);
  EXPECT_EQ(IdentityOf(unknown.Get()), unknown.Get());
  CheckQueryRules(unknown.Get(), c, unknown.Get());
  // Counts are plain: one reference per AddRef, the last Release destroys.
  EXPECT_EQ(unknown->AddRef(), 2u);
  EXPECT_EQ(unknown->Release(), 1u);
  unknown.Reset();
  EXPECT_EQ(GetModuleLock().GetLockCount(), 0);
}

TEST_P(ComObjectTest, CreatedThroughEveryInterface) {
  const ClassCase& c = GetParam();
  for (const IID* iid : c.answers) {
    void* p = kJunk;
    ASSERT_EQ(c.create(nullptr, *iid, &p), S_OK);
    ASSERT_NE(p, nullptr);
    ComPtr<IUnknown> same;
    EXPECT_EQ(static_cast<IUnknown*>(p)->QueryInterface(*iid, same.PutVoid()), S_OK);
    EXPECT_EQ(same.Get(), p);
    // This second reference has to go first; otherwise the Release below would not be the last and
    // would return 1.
    same.Reset();
    EXPECT_EQ(static_cast<IUnknown*>(p)->Release(), 0u);
    EXPECT_EQ(GetModuleLock().GetLockCount(), 0);
  }
}

TEST_P(ComObjectTest, FailedFirstQueryDestroysTheObject) {
  const ClassCase& c = GetParam();
  for (const IID* iid : c.refuses) {
    void* p = kJunk;
    // A lock count of zero after the refusal shows that nothing created on the way to the failed
    // query stays alive.
    EXPECT_EQ(c.create(nullptr, *iid, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(GetModuleLock().GetLockCount(), 0);
  }
  EXPECT_EQ(c.create(nullptr, IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(GetModuleLock().GetLockCount(), 0);
}

// A controlling unknown that answers IUnknown itself and hands every other
// request to the inner object (blind aggregation), counting what it sees.
class TestOuter final : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) noexcept override {
    ++queries;
    if (!ppv) return E_POINTER;
    if (InlineIsEqualGUID(riid, IID_IUnknown)) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    // The inner unknown does the look-up, but the interface it returns delegates AddRef, so the
    // new reference is counted in refs of this object.
    return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() noexcept override { return ++refs; }
  // Reaching zero deletes nothing: the tests keep the outer on the stack and use refs purely as a
  // counter.
  STDMETHODIMP_(ULONG) Release() noexcept override { return --refs; }

  ComPtr<IUnknown> inner;  // the non-delegating unknown
  // Starts with the test's own reference, so 1 means that nobody else holds the outer.
  ULONG refs = 1;
  // Lets a test see that a query made on an inner interface really arrived here.
  int queries = 0;
};

TEST_P(ComObjectTest, AggregatedObjectDelegatesToTheOuter) {
  const ClassCase& c = GetParam();
  TestOuter outer;
  // The aggregated form is asked for its inner unknown only.
  for (const IID* iid : c.answers) {
    void* p = kJunk;
    // COM allows only IUnknown at aggregated creation, since the outer needs the non-delegating
    // unknown to control the inner object's lifetime.
    EXPECT_EQ(c.create(&outer, *iid, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_EQ(GetModuleLock().GetLockCount(), 0);

  ASSERT_EQ(c.create(&outer, IID_IUnknown, outer.inner.PutVoid()), S_OK);
  ASSERT_TRUE(outer.inner);
  EXPECT_EQ(outer.refs, 1u) << "the inner object must not hold its outer";
  EXPECT_EQ(GetModuleLock().GetLockCount(), 1);

  // The inner unknown does not delegate: it is its own IUnknown.
  IUnknown* inner = outer.inner.Get();
  void* p = nullptr;
  ASSERT_EQ(inner->QueryInterface(IID_IUnknown, &p), S_OK);
  EXPECT_EQ(p, inner);
  static_cast<IUnknown*>(p)->Release();
  // These counts are the inner object's own; the outer's count is checked right after to show that
  // it did not move.
  EXPECT_EQ(inner->AddRef(), 2u);
  EXPECT_EQ(inner->Release(), 1u);
  EXPECT_EQ(outer.refs, 1u);

  // Every other interface belongs to the outer object's identity and counts
  // its references there.
  for (const IID* iid : c.answers) {
    IUnknown* q = nullptr;
    ASSERT_EQ(inner->QueryInterface(*iid, reinterpret_cast<void**>(&q)), S_OK);
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, inner);
    // The query on the inner unknown took its reference on the outer: 1 + 1 = 2.
    EXPECT_EQ(outer.refs, 2u);
    const int queriesBefore = outer.queries;
    void* r = nullptr;
    EXPECT_EQ(q->QueryInterface(IID_IUnknown, &r), S_OK);
    EXPECT_EQ(r, static_cast<IUnknown*>(&outer));
    EXPECT_GT(outer.queries, queriesBefore);
    // Gives back the reference behind r, taking the count from 3 to 2. The AddRef through q makes
    // it 3 again, and two Releases through q, one for that AddRef and one for the original query,
    // end at 1.
    outer.Release();
    q->AddRef();
    EXPECT_EQ(outer.refs, 3u);
    q->Release();
    q->Release();
    EXPECT_EQ(outer.refs, 1u);
  }
  // The same rules as for a plain object, now with the outer as both starting point and expected
  // identity.
  CheckQueryRules(&outer, c, &outer);
  // Interfaces the class refuses are refused through the outer too.
  for (const IID* iid : c.refuses) {
    void* q = kJunk;
    EXPECT_EQ(inner->QueryInterface(*iid, &q), E_NOINTERFACE);
    EXPECT_EQ(q, nullptr);
  }
  EXPECT_EQ(outer.refs, 1u);
  // The outer held the only reference to the inner unknown, so this destroys the aggregated object
  // and frees its lock.
  outer.inner.Reset();
  EXPECT_EQ(GetModuleLock().GetLockCount(), 0);
}

TEST_P(ComObjectTest, EveryObjectHoldsOneLock) {
  const ClassCase& c = GetParam();
  std::vector<ComPtr<IUnknown>> objects(5);
  TestOuter outer;
  for (size_t i = 0; i < objects.size(); ++i) {
    ASSERT_EQ(c.create(nullptr, IID_IUnknown, objects[i].PutVoid()), S_OK);
    EXPECT_EQ(GetModuleLock().GetLockCount(), static_cast<LONG>(i + 1));
  }
  ASSERT_EQ(c.create(&outer, IID_IUnknown, outer.inner.PutVoid()), S_OK);
  // Five plain objects and one aggregated one: 5 + 1 = 6. Clearing the vector leaves the
  // aggregated one.
  EXPECT_EQ(GetModuleLock().GetLockCount(), 6);
  objects.clear();
  EXPECT_EQ(GetModuleLock().GetLockCount(), 1);
  outer.inner.Reset();
}

// The module's lock as the server installs it: every object takes one lock
// at creation and gives it back at destruction, also when its first
// QueryInterface fails.
class CountingLock final : public IModuleLock {
 public:
  LONG Lock() noexcept override {
    ++locks;
    return ++count;
  }
  LONG Unlock() noexcept override {
    ++unlocks;
    return --count;
  }
  LONG GetLockCount() const noexcept override { return count; }
  LONG count = 0;
  // Running totals that never go down. They reveal an object that came and went within one call,
  // which count alone cannot show.
  int locks = 0, unlocks = 0;
};

TEST_P(ComObjectTest, InstalledModuleLockSeesEveryObject) {
  const ClassCase& c = GetParam();
  CountingLock lock;
  // Installed before the first object exists and removed after the block has destroyed the last,
  // so the Lock and Unlock of each object reach the same counter.
  SetModuleLock(&lock);
  {
    ComPtr<IUnknown> a, b;
    EXPECT_EQ(c.create(nullptr, IID_IUnknown, a.PutVoid()), S_OK);
    EXPECT_EQ(c.create(nullptr, *c.answers[0], b.PutVoid()), S_OK);
    EXPECT_EQ(lock.count, 2);
    void* p = nullptr;
    EXPECT_EQ(c.create(nullptr, *c.refuses[0], &p), E_NOINTERFACE);
    // Still a and b alone: the refused object has already returned its lock.
    EXPECT_EQ(lock.count, 2);
  }
  SetModuleLock(nullptr);
  EXPECT_EQ(lock.count, 0);
  // Two objects kept and one refused: 1 + 1 + 1 = 3 locks, matched by 3 unlocks.
  EXPECT_EQ(lock.locks, 3);
  EXPECT_EQ(lock.unlocks, 3);
}

INSTANTIATE_TEST_SUITE_P(Classes, ComObjectTest, ::testing::ValuesIn(Classes()),
                         [](const ::testing::TestParamInfo<ClassCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "up-sampler" becomes "up_sampler".
                           std::string s = info.param.name;
                           for (char& ch : s)
                             if (ch == '-') ch = '_';
                           return s;
                         });

}  // namespace
