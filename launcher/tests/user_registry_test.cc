// The per-user registry values the launcher reads. HKEY_CURRENT_USER of the
// test process is redirected to a key of its own, so the prefix's real
// values are neither read nor changed.
#include "launcher/user_registry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "install_tree.h"
#include "launcher/launch_params.h"

namespace ks {
namespace launcher {
namespace {

// Each test creates its own uniquely named key under the real HKEY_CURRENT_USER and maps this
// process's HKEY_CURRENT_USER onto it. A subkey written through root_ as Software\Varnel\Kestro is
// then what the code under test reads at that path under HKEY_CURRENT_USER.
class UserRegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    root_name_ = L"Software\\KsLauncherTest\\" + ks_launcher_test::UniqueName(L"r");
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, root_name_.c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &root_, nullptr));
    // The key must be created under the real hive before the override makes root_ stand in for it.
    ASSERT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CURRENT_USER, root_));
  }
  void TearDown() override {
    // The override is removed first, so the delete below names the key under the real hive and not
    // a path inside the redirected one.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(root_);
    RegDeleteTreeW(HKEY_CURRENT_USER, root_name_.c_str());
  }

  void Set(const std::wstring& subkey, const wchar_t* name, DWORD type, const void* data,
           DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root_, subkey.c_str(), 0, nullptr, 0, KEY_WRITE,
                                             nullptr, &key, nullptr));
    // The result is ignored; callers pass any type and byte size, including strings with no
    // terminator.
    RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
  }
  void SetString(const std::wstring& subkey, const wchar_t* name, const std::wstring& value) {
    // The size counts the terminator, so 1023 characters give (1023 + 1) * 2 = 2048 bytes.
    Set(subkey, name, REG_SZ, value.c_str(),
        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }

  std::wstring root_name_;
  HKEY root_ = nullptr;
};

TEST_F(UserRegistryTest, LastOemIdIsZeroWithoutTheValue) {
  EXPECT_EQ(L"0", ReadLastOemId());
  SetString(L"Software\\Varnel\\Kestro", L"other", L"x");
  EXPECT_EQ(L"0", ReadLastOemId());
}

TEST_F(UserRegistryTest, LastOemIdFillsAMissingOemid) {
  SetString(L"Software\\Varnel\\Kestro", L"szLastOemId", L"77");
  EXPECT_EQ(L"77", ReadLastOemId());
  LaunchParams params;
  // ReadLastOemId serves as the fallback when the command line carries no -oemid.
  params.parseCommandLine(L"KSLauncher.exe -scmd g1 web 1", ReadLastOemId);
  EXPECT_EQ(L"77", params.get(L"-oemid"));
}

TEST_F(UserRegistryTest, ValuesThatAreNoFittingStringAreNotRead) {
  const DWORD number = 5;
  Set(L"Software\\Varnel\\Kestro", L"szLastOemId", REG_DWORD, &number, sizeof(number));
  EXPECT_EQ(L"0", ReadLastOemId());
  // 1024 characters plus the terminator make 2050 bytes, just over the 2048 bytes that are still
  // read below.
  SetString(L"Software\\Varnel\\Kestro", L"szLastOemId", std::wstring(1024, L'9'));  // 2050 bytes
  EXPECT_EQ(L"0", ReadLastOemId());
  SetString(L"Software\\Varnel\\Kestro", L"szLastOemId", std::wstring(1023, L'9'));  // 2048 bytes
  EXPECT_EQ(std::wstring(1023, L'9'), ReadLastOemId());
}

TEST_F(UserRegistryTest, StringWithoutTerminatorIsReadWhole) {
  // Two characters take 4 bytes with no terminating zero.
  const wchar_t text[] = {L'4', L'2'};
  Set(L"Software\\Varnel\\Kestro", L"szLastOemId", REG_SZ, text, sizeof(text));
  EXPECT_EQ(L"42", ReadLastOemId());
}

TEST_F(UserRegistryTest, RecordedClientPathPerPartner) {
  SetString(L"Software\\Varnel\\Kestro\\98", L"CurVerPath", L"C:\\Kestro\\4.1");
  EXPECT_EQ(L"C:\\Kestro\\4.1", ReadRecordedClientPath(L"98"));
  EXPECT_EQ(L"", ReadRecordedClientPath(L"12"));
  // 260 characters plus the terminator make 522 bytes, which is too long, so the path reads as
  // empty.
  SetString(L"Software\\Varnel\\Kestro\\12", L"CurVerPath", std::wstring(260, L'x'));  // 522 bytes
  EXPECT_EQ(L"", ReadRecordedClientPath(L"12"));
}

}  // namespace
}  // namespace launcher
}  // namespace ks
