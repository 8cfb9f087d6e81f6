// The module's class objects and lifetime, in-process: DllGetClassObject's
// codes, the cache, CreateInstance and LockServer, DllCanUnloadNow and
// unloading. Run against doZororaviv.dll and against the same server built
// with probe creators (ProbeObjects.cpp), whose objects answer IPersist.
#include <windows.h>
#include <objidl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ServerModule.h"
#include "doZororaviv.h"

namespace {

// kClasses and kInterfaces run in parallel: entry i of one belongs to entry i of the other, and
// the tests index both with the same number.
const CLSID* const kClasses[] = {&CLSID_CVQAbitraryResampler, &CLSID_CVQInterpolate,
                                 &CLSID_CUpSampler};
const IID* const kInterfaces[] = {&IID_IVQAbitraryResampler, &IID_IVQInterpolate, &IID_IUpSampler};

// A non-null start value for out pointers. A later check for null then proves that the call
// cleared the pointer, not that it was null all along.
void* const kGarbage = reinterpret_cast<void*>(static_cast<uintptr_t>(0x1234));

// Loads the server afresh for each test and checks in TearDown that the test gave back all it
// took. A test must therefore release its class objects and objects before it ends.
class ClassObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = PathFromEnvironment(L"VQ_SERVER_DLL");
    ASSERT_FALSE(path_.empty()) << "VQ_SERVER_DLL is not set";
    // Any non-empty value of the variable selects the probe expectations; they differ in the
    // interface the objects are asked for.
    probe_ = !PathFromEnvironment(L"VQ_SERVER_IS_PROBE").empty();
    module_ = std::make_unique<CServerModule>(path_);
    ASSERT_TRUE(module_->Loaded());
  }
  void TearDown() override {
    // module_ is null when SetUp stopped early or when a test dropped the load itself; there is
    // nothing to ask then.
    if (module_) {
      EXPECT_EQ(module_->canUnloadNow(), S_OK) << "a test left a lock";
    }
  }

  // The caller owns the returned reference. A failure here is recorded but does not end the test,
  // so a null pointer can come back.
  IClassFactory* GetFactory(const CLSID& clsid) {
    void* p = nullptr;
    EXPECT_EQ(module_->getClassObject(clsid, IID_IClassFactory, &p), S_OK);
    return static_cast<IClassFactory*>(p);
  }

  // The interface that class i's objects answer.
  const IID& InterfaceOf(int i) const { return probe_ ? IID_IPersist : *kInterfaces[i]; }

  std::wstring path_;
  bool probe_ = false;
  std::unique_ptr<CServerModule> module_;
};

// An outer unknown that counts the queries delegated to it.
class COuter final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    ++queries;
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The outer lives on the stack, so Release only counts and deletes nothing. The count starts at
  // 1 for the test's own hold.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  int queries = 0;
  ULONG refs = 1;
};

TEST_F(ClassObjectTest, UnknownClassAndNullOutPointer) {
  const CLSID unknown = IID_IPersist;  // any GUID that names no class here
  void* p = kGarbage;
  // 0x80040111 is CLASS_E_CLASSNOTAVAILABLE. The interface asked for is a valid one, so the
  // unknown class alone causes the refusal.
  EXPECT_EQ(module_->getClassObject(unknown, IID_IClassFactory, &p),
            static_cast<HRESULT>(0x80040111));
  EXPECT_EQ(p, nullptr);
  for (const CLSID* clsid : kClasses) {
    EXPECT_EQ(module_->getClassObject(*clsid, IID_IClassFactory, nullptr),
              static_cast<HRESULT>(0x80004003));
    p = kGarbage;
    // Here the class is known and the interface is not one that class objects answer, which gives
    // a different code from an unknown class.
    EXPECT_EQ(module_->getClassObject(*clsid, IID_IPersist, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
  }
}

TEST_F(ClassObjectTest, SameClassObjectForEveryRequest) {
  for (const CLSID* clsid : kClasses) {
    IClassFactory* first = GetFactory(*clsid);
    IClassFactory* second = GetFactory(*clsid);
    void* unknown = nullptr;
    ASSERT_EQ(module_->getClassObject(*clsid, IID_IUnknown, &unknown), S_OK);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // COM identity: a request for IUnknown must give the same address as the factory, which can be
    // compared directly because IClassFactory derives from IUnknown alone.
    EXPECT_EQ(unknown, static_cast<IUnknown*>(first));
    static_cast<IUnknown*>(unknown)->Release();
    second->Release();
    first->Release();
  }
  IClassFactory* a = GetFactory(CLSID_CVQAbitraryResampler);
  IClassFactory* b = GetFactory(CLSID_CVQInterpolate);
  EXPECT_NE(a, b);
  a->Release();
  b->Release();
}

TEST_F(ClassObjectTest, CreateInstanceCallsTheEntrysCreator) {
  for (int i = 0; i < 3; ++i) {
    IClassFactory* factory = GetFactory(*kClasses[i]);
    ASSERT_NE(factory, nullptr);
    IUnknown* object = nullptr;
    // The object comes back as InterfaceOf(i) but is held as IUnknown*, which works because every
    // COM interface starts with the methods of IUnknown.
    ASSERT_EQ(factory->CreateInstance(nullptr, InterfaceOf(i), reinterpret_cast<void**>(&object)),
              S_OK);
    if (probe_) {
      CLSID made{};
      ASSERT_EQ(static_cast<IPersist*>(object)->GetClassID(&made), S_OK);
      EXPECT_TRUE(IsEqualCLSID(made, *kClasses[i]));
    }
    // Each object is asked for all three interfaces and may answer only its own: class 1 accepts j
    // = 1 and refuses 0 and 2. Probe objects are identified by GetClassID instead.
    for (int j = 0; j < 3 && !probe_; ++j) {
      void* other = nullptr;
      EXPECT_EQ(object->QueryInterface(*kInterfaces[j], &other), i == j ? S_OK : E_NOINTERFACE);
      if (other) static_cast<IUnknown*>(other)->Release();
    }
    EXPECT_EQ(module_->canUnloadNow(), S_FALSE);
    object->Release();
    factory->Release();
  }
}

TEST_F(ClassObjectTest, CreateInstanceArgumentRules) {
  IClassFactory* factory = GetFactory(CLSID_CUpSampler);
  ASSERT_NE(factory, nullptr);
  COuter outer;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IUnknown, nullptr), E_POINTER);

  void* p = kGarbage;
  // 0x80040110 is CLASS_E_NOAGGREGATION. An aggregated object may be requested only as IUnknown,
  // since the outer needs the inner object's own unknown to control its lifetime.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IPersist, &p), static_cast<HRESULT>(0x80040110));
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(outer.queries, 0);

  p = kGarbage;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(module_->canUnloadNow(), S_FALSE);  // the client holds the class object
  factory->Release();
}

TEST_F(ClassObjectTest, AggregatedFormDelegatesToTheOuterUnknown) {
  for (int i = 0; i < 3; ++i) {
    IClassFactory* factory = GetFactory(*kClasses[i]);
    ASSERT_NE(factory, nullptr);
    COuter outer;
    IUnknown* inner = nullptr;
    ASSERT_EQ(factory->CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)),
              S_OK);
    ASSERT_NE(inner, nullptr);
    IUnknown* object = nullptr;
    ASSERT_EQ(inner->QueryInterface(InterfaceOf(i), reinterpret_cast<void**>(&object)), S_OK);
    // The inner object's interfaces count references on the outer unknown.
    EXPECT_EQ(outer.refs, 2u);
    void* other = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IStream, &other), E_NOINTERFACE);
    // The one query counted is the one made through object. The earlier query on inner did not
    // reach the outer, because inner is the unknown that answers for itself.
    EXPECT_EQ(outer.queries, 1);
    object->Release();
    EXPECT_EQ(outer.refs, 1u);
    EXPECT_EQ(module_->canUnloadNow(), S_FALSE);
    // The inner object must go before the outer leaves the loop body, as its interfaces refer to
    // the outer.
    inner->Release();
    factory->Release();
  }
}

TEST_F(ClassObjectTest, CanUnloadNowSequences) {
  EXPECT_EQ(module_->canUnloadNow(), S_OK);

  // A class object held by a client keeps the module; cached only, it does not.
  IClassFactory* factory = GetFactory(CLSID_CVQAbitraryResampler);
  EXPECT_EQ(module_->canUnloadNow(), S_FALSE);
  IClassFactory* again = GetFactory(CLSID_CVQAbitraryResampler);
  // Two references to the same class object were held; giving back one must not unlock the module.
  again->Release();
  EXPECT_EQ(module_->canUnloadNow(), S_FALSE);
  factory->Release();
  EXPECT_EQ(module_->canUnloadNow(), S_OK);

  // LockServer.
  factory = GetFactory(CLSID_CUpSampler);
  // The two locks outlive the factory reference they were made through. They are undone one at a
  // time through newly fetched references, 2 to 1 to 0, and only the last one lets the module
  // unload.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(module_->canUnloadNow(), S_FALSE);
  factory = GetFactory(CLSID_CUpSampler);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
  EXPECT_EQ(module_->canUnloadNow(), S_FALSE);
  factory = GetFactory(CLSID_CUpSampler);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  factory->Release();
  EXPECT_EQ(module_->canUnloadNow(), S_OK);

  // A live object.
  factory = GetFactory(CLSID_CVQInterpolate);
  IUnknown* object = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)),
            S_OK);
  factory->Release();
  EXPECT_EQ(module_->canUnloadNow(), S_FALSE);
  object->Release();
  EXPECT_EQ(module_->canUnloadNow(), S_OK);
}

TEST_F(ClassObjectTest, SixteenThreadsGetOneClassObject) {
  for (const CLSID* clsid : kClasses) {
    // A fresh load, so the cache is empty when the threads start.
    module_.reset();
    // The old load had to be dropped first. Loading again while it was held would only raise the
    // loader's count and keep the filled cache.
    module_ = std::make_unique<CServerModule>(path_);
    ASSERT_TRUE(module_->Loaded());
    constexpr int kThreads = 16;
    std::vector<void*> got(kThreads, nullptr);
    std::vector<HRESULT> results(kThreads, E_FAIL);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      // i is copied because the loop changes it, while the rest is shared by reference. Each
      // thread writes only its own slots of results and got, so these need no lock.
      threads.emplace_back([&, i] {
        ready.fetch_add(1);
        // Each thread spins until all sixteen have arrived, so that the first requests hit the
        // empty cache as close together as possible.
        while (ready.load() < kThreads) {
        }
        results[i] = module_->getClassObject(*clsid, IID_IClassFactory, &got[i]);
      });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
      EXPECT_EQ(results[i], S_OK);
      EXPECT_EQ(got[i], got[0]);
    }
    EXPECT_EQ(module_->canUnloadNow(), S_FALSE);
    for (void* p : got)
      if (p) static_cast<IUnknown*>(p)->Release();
    // All sixteen references are back by now, so a thread that had lost a race and left an extra
    // lock would show here.
    EXPECT_EQ(module_->canUnloadNow(), S_OK);
  }
}

TEST_F(ClassObjectTest, LoadFreeCyclesLeaveNoLock) {
  // The fixture's own load must go, or module.Free() below would not be the last release and the
  // DLL would stay mapped.
  module_.reset();
  for (int cycle = 0; cycle < 25; ++cycle) {
    CServerModule module(path_);
    ASSERT_TRUE(module.Loaded()) << cycle;
    ASSERT_EQ(module.canUnloadNow(), S_OK) << cycle;
    std::vector<IUnknown*> objects;
    for (const CLSID* clsid : kClasses) {
      void* p = nullptr;
      ASSERT_EQ(module.getClassObject(*clsid, IID_IClassFactory, &p), S_OK);
      auto* factory = static_cast<IClassFactory*>(p);
      // Three objects from each of three classes make nine per cycle. They outlive their factories
      // and hold the module by themselves.
      for (int i = 0; i < 3; ++i) {
        IUnknown* object = nullptr;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)),
                  S_OK);
        objects.push_back(object);
      }
      factory->Release();
    }
    EXPECT_EQ(module.canUnloadNow(), S_FALSE);
    for (IUnknown* object : objects) object->Release();
    EXPECT_EQ(module.canUnloadNow(), S_OK) << cycle;
    HMODULE handle = module.Handle();
    module.Free();
    // GetModuleHandleW adds no reference; null means that the loader no longer knows the path.
    EXPECT_EQ(GetModuleHandleW(path_.c_str()), nullptr) << "still loaded after FreeLibrary";
    (void)handle;
  }
}

}  // namespace
