// conduit.dll seen from a program that links it: what it exports, and that
// its constructors' exceptions reach the caller across the module boundary
// (one shared C++ runtime and unwinder).
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "conduit/conduit.h"
#include "ks_test/bin_dir.h"
#include "ks_test/pe_exports.h"

namespace {

// Redirects every import slot of `module` that points at `target` while the
// object lives: the test's way to make a system call inside conduit.dll
// fail without changing the library.
class ImportPatch {
 public:
  ImportPatch(HMODULE module, void* target, void* replacement) {
    BYTE* base = reinterpret_cast<BYTE*>(module);
    IMAGE_NT_HEADERS* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return;
    for (IMAGE_IMPORT_DESCRIPTOR* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
         d->Name; ++d) {
      for (IMAGE_THUNK_DATA* t = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk); t->u1.Function; ++t) {
        if (reinterpret_cast<void*>(t->u1.Function) != target) continue;
        Swap(&t->u1.Function, reinterpret_cast<ULONG_PTR>(replacement));
        slots_.push_back(&t->u1.Function);
      }
    }
    original_ = reinterpret_cast<ULONG_PTR>(target);
  }
  ~ImportPatch() {
    for (auto* slot : slots_) Swap(slot, original_);
  }
  size_t patched() const { return slots_.size(); }

 private:
  template <class T>
  static void Swap(T* slot, ULONG_PTR value) {
    DWORD old;
    VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &old);
    *slot = static_cast<T>(value);
    VirtualProtect(slot, sizeof(*slot), old, &old);
  }
  std::vector<decltype(IMAGE_THUNK_DATA().u1.Function)*> slots_;
  ULONG_PTR original_ = 0;
};

int WSAAPI RefusingStartup(WORD, LPWSADATA) { return WSASYSNOTREADY; }

TEST(ModuleBoundaryTest, StartupFailureThrowsToTheCaller) {
  HMODULE conduit = GetModuleHandleW(L"conduit.dll");
  ASSERT_NE(nullptr, conduit);
  void* startup = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ws2_32.dll"), "WSAStartup"));
  ImportPatch patch(conduit, startup, reinterpret_cast<void*>(&RefusingStartup));
  ASSERT_EQ(1u, patch.patched());
  try {
    KtIocpSockStreamModel model;
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("Init socket system failed!", e.what());
  }
}

TEST(ModuleBoundaryTest, ModelWorksAfterARefusedStart) {
  {
    void* startup = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ws2_32.dll"), "WSAStartup"));
    ImportPatch patch(GetModuleHandleW(L"conduit.dll"), startup, reinterpret_cast<void*>(&RefusingStartup));
    EXPECT_THROW(KtIocpSockStreamModel(), std::exception);
  }
  KtIocpSockStreamModel model;
  EXPECT_NE(0xFFFFFFFFul, model.Listen("127.0.0.1", 0, static_cast<SocketStreamCallback>(nullptr), nullptr, 1,
                                       false, 1000, KtSockStreamParser::DefaultParser()));
}

class NoCopy : public SocketStreamCallbackFunctor {};

TEST(ModuleBoundaryTest, FunctorCopyFailureThrowsToTheCaller) {
  NoCopy functor;
  try {
    SocketStreamCallbackFunctor copy(functor);  // the copy constructor lives in the DLL
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ("You must implement 'Copy' function", e.what());
  }
}

TEST(ModuleBoundaryTest, ExportsThePublicClassesOnly) {
  const std::vector<std::string> names = ks_test::ReadPeExportNames(ks_test::BinPath(L"conduit.dll"));
  ASSERT_FALSE(names.empty());
  auto has = [&](const std::string& part) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.find(part) != std::string::npos; });
  };
  for (const char* name : {"18KtSockStreamParser13DefaultParser", "18KtSockStreamParser11EmptyParser",
                           "21KtIocpSockStreamModel6Listen", "21KtIocpSockStreamModel4Send",
                           "21KtIocpSockStreamModel23SpecConnectOutPortRange", "13DARULastError",
                           "27SocketStreamCallbackFunctor", "26SocketDgramCallbackFunctor", "19PipeCallbackFunctor",
                           "21KtOnlyReadINetAddress"}) {
    EXPECT_TRUE(has(name)) << name;
  }
  // No internal function or object (GCC exports the type information of a
  // class derived from an exported one; that is all of it there is).
  for (const std::string& n : names) {
    if (n.find("7conduit") == std::string::npos) continue;
    EXPECT_TRUE(n.rfind("_ZTI", 0) == 0 || n.rfind("_ZTS", 0) == 0) << n;
  }
}

}  // namespace
