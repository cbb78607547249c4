// XCom against component libraries of our own (xcom_test_component/): the
// test sets what their DllGetClassObject and DllCanUnloadNow return and
// reads their object counters.
#include "base/xcom.h"

#include <gtest/gtest.h>

#include "base/tests/xcom_test_component/xcom_test_component.h"
#include "ks_test/bin_dir.h"

namespace ks {
namespace base {
namespace {

const wchar_t kComponent[] = L"xcom_test_component.dll";
const wchar_t kPlain[] = L"xcom_test_plain.dll";

bool IsLoaded(const wchar_t* name) { return GetModuleHandleW(name) != nullptr; }

// Holds a load of the component of its own while a case runs, so the
// component's settings survive XCom loading and releasing it; the case
// then checks XCom's loads by dropping this one (Unpin) and asking whether
// the library is still loaded.
class XComTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Pin()); }
  void TearDown() override {
    Unpin();
    UnloadAll();
  }

  void Pin() {
    ASSERT_FALSE(IsLoaded(kComponent));
    pin_ = LoadLibraryW(ks_test::BinPath(kComponent).c_str());
    ASSERT_NE(nullptr, pin_);
    configure_ = reinterpret_cast<XcomTestConfigureFn>(
        reinterpret_cast<void*>(GetProcAddress(pin_, "XcomTestConfigure")));
    read_counters_ = reinterpret_cast<XcomTestReadCountersFn>(
        reinterpret_cast<void*>(GetProcAddress(pin_, "XcomTestReadCounters")));
    ASSERT_NE(nullptr, configure_);
    ASSERT_NE(nullptr, read_counters_);
  }
  // Leaves nothing loaded for the next case in this process.
  static void UnloadAll() {
    for (int i = 0; i < 16; ++i) {
      HMODULE m = GetModuleHandleW(kComponent);
      if (m == nullptr) return;
      FreeLibrary(m);
    }
  }

  XcomTestCounters Counters() {
    XcomTestCounters c;
    read_counters_(&c);
    return c;
  }
  // True when the component stays loaded without this fixture's load.
  bool LoadedWithoutPin() {
    Unpin();
    return IsLoaded(kComponent);
  }
  void Unpin() {
    if (pin_ != nullptr) FreeLibrary(pin_);
    pin_ = nullptr;
  }

  HRESULT Load(HINSTANCE* module, IUnknown** object) {
    return XCom::XCoLoadClassObject(ks_test::BinPath(kComponent).c_str(), IID_IUnknown, module,
                                    reinterpret_cast<void**>(object));
  }

  HMODULE pin_ = nullptr;
  XcomTestConfigureFn configure_ = nullptr;
  XcomTestReadCountersFn read_counters_ = nullptr;
};

TEST_F(XComTest, LoadGetsTheClassObjectAndUnloadGivesEverythingBack) {
  HINSTANCE module = nullptr;
  IUnknown* object = nullptr;
  ASSERT_EQ(S_OK, Load(&module, &object));
  EXPECT_EQ(pin_, module);
  ASSERT_NE(nullptr, object);
  XcomTestCounters c = Counters();
  EXPECT_EQ(1, c.live_objects);
  EXPECT_TRUE(c.last_clsid_was_null);  // no class id: the library has one class object
  EXPECT_TRUE(IsEqualIID(IID_IUnknown, c.last_iid));

  EXPECT_EQ(S_OK, XCom::XCoUnload(module, object));
  c = Counters();
  EXPECT_EQ(0, c.live_objects);
  EXPECT_EQ(1, c.can_unload_calls);
  EXPECT_FALSE(LoadedWithoutPin());
}

TEST_F(XComTest, GetClassObjectOnALoadedModule) {
  IUnknown* object = nullptr;
  const GUID iid = IID_IClassFactory;
  EXPECT_EQ(S_OK, XCom::XCoGetClassObject(pin_, iid, reinterpret_cast<void**>(&object)));
  ASSERT_NE(nullptr, object);
  EXPECT_TRUE(IsEqualIID(IID_IClassFactory, Counters().last_iid));
  EXPECT_EQ(0, XCom::XCoRelease(object));
  EXPECT_EQ(0, Counters().live_objects);
}

TEST_F(XComTest, FailuresReleaseObjectAndLibrary) {
  struct Case {
    const char* name;
    HRESULT export_result;
    bool gives_object;
    HRESULT expected;
  } cases[] = {
      {"export fails", E_OUTOFMEMORY, false, E_OUTOFMEMORY},
      {"export fails but hands out an object", CLASS_E_CLASSNOTAVAILABLE, true, CLASS_E_CLASSNOTAVAILABLE},
      {"success code without an object", S_OK, false, E_FAIL},
      {"other success code", S_FALSE, true, E_FAIL},
  };
  for (const Case& c : cases) {
    configure_(c.export_result, c.gives_object, S_OK);
    HINSTANCE module = reinterpret_cast<HINSTANCE>(1);
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(c.expected, Load(&module, &object)) << c.name;
    EXPECT_EQ(nullptr, module) << c.name;
    EXPECT_EQ(nullptr, object) << c.name;
    EXPECT_EQ(0, Counters().live_objects) << c.name;  // a handed-out object was released
  }
  EXPECT_FALSE(LoadedWithoutPin());  // and every load was given back
}

TEST_F(XComTest, ReleaseCountsReferences) {
  HINSTANCE module = nullptr;
  IUnknown* object = nullptr;
  ASSERT_EQ(S_OK, Load(&module, &object));
  object->AddRef();
  EXPECT_EQ(1, XCom::XCoRelease(object));  // one reference remains
  EXPECT_EQ(1, Counters().live_objects);
  EXPECT_EQ(0, XCom::XCoRelease(object));  // the last one
  EXPECT_EQ(0, Counters().live_objects);
  EXPECT_EQ(E_INVALIDARG, XCom::XCoRelease(nullptr));
  FreeLibrary(module);  // the load XCoLoadClassObject left to us
}

TEST_F(XComTest, UnloadRules) {
  struct Case {
    const char* name;
    bool extra_reference;       // the object outlives this unload
    HRESULT can_unload_result;  // what DllCanUnloadNow says
    LONG can_unload_calls;      // whether it is asked
    bool stays_loaded;
  } cases[] = {
      {"last reference, can unload", false, S_OK, 1, false},
      {"last reference, S_FALSE", false, S_FALSE, 1, false},
      {"last reference, DllCanUnloadNow fails", false, E_UNEXPECTED, 1, true},
      {"object still referenced", true, E_UNEXPECTED, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (pin_ == nullptr) {
      ASSERT_NO_FATAL_FAILURE(Pin());
    }
    configure_(S_OK, true, c.can_unload_result);
    HINSTANCE module = nullptr;
    IUnknown* object = nullptr;
    ASSERT_EQ(S_OK, Load(&module, &object));
    if (c.extra_reference) object->AddRef();
    EXPECT_EQ(S_OK, XCom::XCoUnload(module, object));
    EXPECT_EQ(c.can_unload_calls, Counters().can_unload_calls);
    EXPECT_EQ(c.extra_reference ? 1 : 0, Counters().live_objects);
    if (c.extra_reference) object->Release();  // while the library is still pinned
    EXPECT_EQ(c.stays_loaded, LoadedWithoutPin());
    UnloadAll();
  }
}

TEST_F(XComTest, UnloadWithNullArgumentsTouchesNothing) {
  HINSTANCE module = nullptr;
  IUnknown* object = nullptr;
  ASSERT_EQ(S_OK, Load(&module, &object));
  EXPECT_EQ(E_INVALIDARG, XCom::XCoUnload(nullptr, object));
  EXPECT_EQ(E_INVALIDARG, XCom::XCoUnload(module, nullptr));
  EXPECT_EQ(1, Counters().live_objects);
  EXPECT_EQ(S_OK, XCom::XCoUnload(module, object));
  EXPECT_FALSE(LoadedWithoutPin());
}

TEST(XComLoadTest, LibraryWithoutClassObjectIsNotLeftLoaded) {
  ASSERT_FALSE(IsLoaded(kPlain));
  HINSTANCE module = nullptr;
  void* object = nullptr;
  EXPECT_EQ(E_FAIL, XCom::XCoLoadClassObject(ks_test::BinPath(kPlain).c_str(), IID_IUnknown, &module, &object));
  EXPECT_EQ(nullptr, module);
  EXPECT_EQ(nullptr, object);
  EXPECT_FALSE(IsLoaded(kPlain));
}

TEST(XComLoadTest, MissingLibraryGivesAFailureCode) {
  HINSTANCE module = nullptr;
  void* object = nullptr;
  const HRESULT hr = XCom::XCoLoadClassObject(ks_test::BinPath(L"no_such_component.dll").c_str(), IID_IUnknown,
                                              &module, &object);
  // LoadLibraryW's error as an HRESULT, so that it reads as a failure.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND), hr);
  EXPECT_EQ(nullptr, module);
}

TEST(XComLoadTest, InvalidArguments) {
  const std::wstring path = ks_test::BinPath(kComponent);
  HINSTANCE module = nullptr;
  void* object = nullptr;
  EXPECT_EQ(E_INVALIDARG, XCom::XCoLoadClassObject(nullptr, IID_IUnknown, &module, &object));
  EXPECT_EQ(E_INVALIDARG, XCom::XCoLoadClassObject(L"", IID_IUnknown, &module, &object));
  EXPECT_EQ(E_INVALIDARG, XCom::XCoLoadClassObject(path.c_str(), IID_IUnknown, nullptr, &object));
  EXPECT_EQ(E_INVALIDARG, XCom::XCoLoadClassObject(path.c_str(), IID_IUnknown, &module, nullptr));
  EXPECT_EQ(E_INVALIDARG, XCom::XCoGetClassObject(nullptr, IID_IUnknown, &object));
  EXPECT_EQ(E_INVALIDARG, XCom::XCoGetClassObject(GetModuleHandleW(nullptr), IID_IUnknown, nullptr));
  EXPECT_FALSE(IsLoaded(kComponent));
  // A module without the export.
  EXPECT_EQ(E_FAIL, XCom::XCoGetClassObject(GetModuleHandleW(nullptr), IID_IUnknown, &object));
}

}  // namespace
}  // namespace base
}  // namespace ks
