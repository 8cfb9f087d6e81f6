// The resampler's connection points: finding and enumerating them, advising
// and unadvising sinks by cookie, and sinks released with the object.
#include <gtest/gtest.h>

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <algorithm>
#include <vector>

#include "ObjectTestKit.h"

namespace {

using namespace object_test;

// A sink that answers one outgoing interface (or none) and counts its references.
class TestSink final : public IUnknown {
 public:
  // A null answers makes a sink that knows IUnknown alone. Only the pointer is kept, so the IID
  // has to outlive the sink.
  explicit TestSink(const IID* answers) : answers(answers) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) noexcept override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The outgoing interface is answered with the sink's IUnknown, which is enough for tests that
    // only connect, list and disconnect.
    if (InlineIsEqualGUID(riid, IID_IUnknown) || (answers && InlineIsEqualGUID(riid, *answers))) {
      *ppv = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() noexcept override { return ++refs; }
  // Never deletes: the sinks live on the stack, and the tests read refs after the connections are
  // gone.
  STDMETHODIMP_(ULONG) Release() noexcept override { return --refs; }
  // Starts with the test's own reference, so a sink connected once stands at 2.
  ULONG refs = 1;

 private:
  const IID* answers;
};

// The two outgoing interfaces the resampler is expected to offer, in no required order.
const IID* const kPoints[] = {&IID_IPropertyNotifySink, &DIID__IVQAbitraryResamplerEvents};

class ConnectionPointTest : public ObjectTest {
 protected:
  void SetUp() override {
    ObjectTest::SetUp();
    ASSERT_EQ(
        CreateVQAbitraryResampler(nullptr, IID_IConnectionPointContainer, container.PutVoid()),
        S_OK);
  }
  void TearDown() override {
    // The fixture's reference goes before the base class tears down, so it cannot keep the
    // resampler alive beyond that.
    container.Reset();
    ObjectTest::TearDown();
  }
  // A failed look-up is recorded as a test failure and returns an empty pointer, hence the
  // ASSERT_TRUE in callers that go on to use the point.
  ComPtr<IConnectionPoint> Find(const IID& iid) {
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(iid, point.Put()), S_OK);
    return point;
  }
  ComPtr<IConnectionPointContainer> container;
};

// Reads the connections one at a time into a list. Each pUnk arrives with a reference that is
// released at once, so the pointers returned are for comparison and rely on the caller's sinks
// staying alive.
std::vector<CONNECTDATA> Connections(IConnectionPoint* point) {
  std::vector<CONNECTDATA> out;
  ComPtr<IEnumConnections> e;
  EXPECT_EQ(point->EnumConnections(e.Put()), S_OK);
  if (!e) return out;
  CONNECTDATA cd;
  ULONG fetched = 0;
  while (e->Next(1, &cd, &fetched) == S_OK && fetched == 1) {
    out.push_back(cd);
    cd.pUnk->Release();
  }
  return out;
}

TEST_F(ConnectionPointTest, FindsItsTwoPointsOnly) {
  for (const IID* iid : kPoints) {
    ComPtr<IConnectionPoint> point = Find(*iid);
    ASSERT_TRUE(point);
    IID got = IID_NULL;
    EXPECT_EQ(point->GetConnectionInterface(&got), S_OK);
    EXPECT_TRUE(InlineIsEqualGUID(got, *iid));
    ComPtr<IConnectionPointContainer> back;
    EXPECT_EQ(point->GetConnectionPointContainer(back.Put()), S_OK);
    EXPECT_EQ(back.Get(), container.Get());
    // The same point each time.
    EXPECT_EQ(Find(*iid).Get(), point.Get());
  }
  for (const IID* refused : {&IID_IDispatch, &IID_IUnknown, &IID_IVQAbitraryResampler, &IID_NULL}) {
    // Any non-null start value serves here; the point is that a refused look-up sets it to null.
    IConnectionPoint* point = reinterpret_cast<IConnectionPoint*>(container.Get());
    EXPECT_EQ(container->FindConnectionPoint(*refused, &point), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point, nullptr);
  }
  EXPECT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, nullptr), E_POINTER);
}

TEST_F(ConnectionPointTest, EnumeratesTwoPoints) {
  ComPtr<IEnumConnectionPoints> e;
  ASSERT_EQ(container->EnumConnectionPoints(e.Put()), S_OK);
  IConnectionPoint* points[3] = {};
  ULONG fetched = 0;
  // Asks for one more than there are: S_FALSE reports the shortfall, while fetched says that 2
  // entries are valid and need releasing.
  EXPECT_EQ(e->Next(3, points, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  std::vector<IID> iids;
  for (ULONG i = 0; i < fetched; ++i) {
    IID iid = IID_NULL;
    EXPECT_EQ(points[i]->GetConnectionInterface(&iid), S_OK);
    iids.push_back(iid);
    EXPECT_EQ(points[i], Find(iid).Get());
    points[i]->Release();
  }
  // Each interface has to appear exactly once; the order of enumeration is left open.
  for (const IID* iid : kPoints)
    EXPECT_EQ(std::count_if(iids.begin(), iids.end(),
                            [&](const IID& x) { return InlineIsEqualGUID(x, *iid) != 0; }),
              1);
  // The enumerator's standard moves.
  EXPECT_EQ(e->Next(1, points, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(e->Reset(), S_OK);
  // From here the original stands at the second point. The clone starts at the same place, so its
  // Next still finds one, while the original has a single point left and Skip(5) falls short.
  EXPECT_EQ(e->Skip(1), S_OK);
  ComPtr<IEnumConnectionPoints> clone;
  ASSERT_EQ(e->Clone(clone.Put()), S_OK);
  // A null count is allowed when asking for a single element.
  EXPECT_EQ(clone->Next(1, points, nullptr), S_OK);
  points[0]->Release();
  EXPECT_EQ(e->Skip(5), S_FALSE);
  EXPECT_EQ(container->EnumConnectionPoints(nullptr), E_POINTER);
}

TEST_F(ConnectionPointTest, PointKeepsItsObjectAlive) {
  ComPtr<IConnectionPoint> point = Find(DIID__IVQAbitraryResamplerEvents);
  // Now the point alone refers to the resampler, and the lock count of 1 shows that this is enough
  // to keep it alive.
  container.Reset();
  EXPECT_EQ(GetModuleLock().GetLockCount(), 1);
  ComPtr<IUnknown> asUnknown;
  EXPECT_EQ(point->QueryInterface(IID_IUnknown, asUnknown.PutVoid()), S_OK);
  // A point has an identity of its own; its container is reached through
  // GetConnectionPointContainer, not by query.
  EXPECT_EQ(point->QueryInterface(IID_IConnectionPointContainer, asUnknown.PutVoid()),
            E_NOINTERFACE);
  asUnknown.Reset();
  point.Reset();
  EXPECT_EQ(GetModuleLock().GetLockCount(), 0);
}

TEST_F(ConnectionPointTest, AdviseAndUnadviseByCookie) {
  for (const IID* iid : kPoints) {
    ComPtr<IConnectionPoint> point = Find(*iid);
    ASSERT_TRUE(point);
    TestSink a(iid), b(iid);
    DWORD ca = 0, cb = 0;
    ASSERT_EQ(point->Advise(&a, &ca), S_OK);
    ASSERT_EQ(point->Advise(&b, &cb), S_OK);
    EXPECT_NE(ca, 0u);
    EXPECT_NE(cb, 0u);
    EXPECT_NE(ca, cb);
    // The test's reference plus one held by the connection.
    EXPECT_EQ(a.refs, 2u);
    EXPECT_EQ(b.refs, 2u);

    std::vector<CONNECTDATA> list = Connections(point.Get());
    ASSERT_EQ(list.size(), 2u);
    // The order is left open, but each sink has to come with its own cookie.
    for (const CONNECTDATA& cd : list) {
      EXPECT_TRUE((cd.pUnk == &a && cd.dwCookie == ca) || (cd.pUnk == &b && cd.dwCookie == cb));
    }
    EXPECT_EQ(a.refs, 2u) << "the enumeration released what it handed out";

    EXPECT_EQ(point->Unadvise(ca), S_OK);
    EXPECT_EQ(a.refs, 1u);
    // A cookie works once; repeating it, passing 0 or passing a number not handed out is refused
    // without touching the other connection.
    EXPECT_EQ(point->Unadvise(ca), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(0), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(cb + 1000), CONNECT_E_NOCONNECTION);
    list = Connections(point.Get());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].pUnk, &b);
    EXPECT_EQ(list[0].dwCookie, cb);

    // A new sink never gets a cookie still or once in use.
    DWORD cc = 0;
    ASSERT_EQ(point->Advise(&a, &cc), S_OK);
    // The connection of b is still open, so sharing its cookie would leave Unadvise unable to tell
    // the two apart.
    EXPECT_NE(cc, cb);
    EXPECT_NE(cc, 0u);
    EXPECT_EQ(point->Unadvise(cc), S_OK);
    EXPECT_EQ(point->Unadvise(cb), S_OK);
    EXPECT_TRUE(Connections(point.Get()).empty());
    EXPECT_EQ(a.refs, 1u);
    EXPECT_EQ(b.refs, 1u);
  }
}

TEST_F(ConnectionPointTest, RefusesSinksWithoutTheInterface) {
  ComPtr<IConnectionPoint> events = Find(DIID__IVQAbitraryResamplerEvents);
  ComPtr<IConnectionPoint> notify = Find(IID_IPropertyNotifySink);
  TestSink none(nullptr), wrong(&IID_IPropertyNotifySink);
  // Preset to a non-zero value so that the zero found after a failed Advise is known to have been
  // written by it.
  DWORD cookie = 77;
  EXPECT_EQ(events->Advise(&none, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  // This sink does answer an outgoing interface, but that of the other point: each point insists
  // on its own.
  EXPECT_EQ(events->Advise(&wrong, &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(notify->Advise(&none, &cookie), CONNECT_E_CANNOTCONNECT);
  // Back at 1, so a refused Advise keeps no reference to the sink.
  EXPECT_EQ(none.refs, 1u);
  EXPECT_EQ(wrong.refs, 1u);
  cookie = 77;
  EXPECT_EQ(events->Advise(nullptr, &cookie), E_POINTER);
  EXPECT_EQ(cookie, 0u);
  EXPECT_EQ(events->Advise(&wrong, nullptr), E_POINTER);
  EXPECT_TRUE(Connections(events.Get()).empty());
  EXPECT_EQ(events->EnumConnections(nullptr), E_POINTER);
  EXPECT_EQ(events->GetConnectionInterface(nullptr), E_POINTER);
  EXPECT_EQ(events->GetConnectionPointContainer(nullptr), E_POINTER);
}

TEST_F(ConnectionPointTest, SinksReleasedWhenTheObjectGoes) {
  // Declared outside the block and not owned by the resampler, so their counts can still be read
  // once it is gone.
  TestSink notifySink(&IID_IPropertyNotifySink), eventSink(&DIID__IVQAbitraryResamplerEvents);
  {
    ComPtr<IConnectionPoint> notify = Find(IID_IPropertyNotifySink);
    ComPtr<IConnectionPoint> events = Find(DIID__IVQAbitraryResamplerEvents);
    DWORD c1 = 0, c2 = 0, c3 = 0;
    ASSERT_EQ(notify->Advise(&notifySink, &c1), S_OK);
    ASSERT_EQ(events->Advise(&eventSink, &c2), S_OK);
    // Advising the same sink again opens a second connection with its own reference: 1 + 1 + 1 =
    // 3.
    ASSERT_EQ(events->Advise(&eventSink, &c3), S_OK);
    EXPECT_EQ(eventSink.refs, 3u);
  }
  // The points went at the end of the block, so this drops the last reference. Nothing was
  // unadvised, and the counts of 1 below show that destruction released all three connections.
  container.Reset();
  EXPECT_EQ(GetModuleLock().GetLockCount(), 0);
  EXPECT_EQ(notifySink.refs, 1u);
  EXPECT_EQ(eventSink.refs, 1u);
}

}  // namespace
