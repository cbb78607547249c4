// KSPath. The platform's folders are kept process-wide once computed, so
// every case that depends on APPDATA runs in a process of its own (a
// GoogleTest death test that must exit with 0), with the process's
// HKEY_CURRENT_USER pointed at a private key whose shell-folder entry names
// a scratch folder as APPDATA. Nothing of the machine's own is touched.
#include "base/ks_path.h"

#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ks_test/bin_dir.h"
#include "ks_test/scratch_dir.h"

namespace ks {
namespace base {
namespace {

// ---- running a scenario in a fresh process ----

// Runs in the child: GoogleTest forwards no events there, so the
// scenario's results are collected here, failures written to stderr (which
// the parent shows) and the exit code set from them.
[[noreturn]] void RunScenario(void (*scenario)()) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
    scenario();
  }
  int failures = 0;
  for (int i = 0; i < results.size(); ++i) {
    const ::testing::TestPartResult& r = results.GetTestPartResult(i);
    if (!r.failed()) continue;
    ++failures;
    std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(), r.message());
  }
  std::fflush(nullptr);
  std::_Exit(failures == 0 ? 0 : 1);
}

#define EXPECT_IN_FRESH_PROCESS(scenario) \
  EXPECT_EXIT(RunScenario(scenario), ::testing::ExitedWithCode(0), "")

// Points this process's HKEY_CURRENT_USER at a new private key in which the
// shell's "User Shell Folders" entry names `app_data` as the user's
// application-data folder; the shell reads it on every request. Undone and
// deleted when the object goes.
class AppDataOverride {
 public:
  explicit AppDataOverride(const std::wstring& app_data) {
    static int serial = 0;
    key_ = L"Software\\KsTests\\AppData-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++serial);
    const std::wstring folders = key_ + L"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);  // create it under the real key
    HKEY k = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, folders.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &k, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExW(k, L"AppData", 0, REG_SZ, reinterpret_cast<const BYTE*>(app_data.c_str()),
                                            static_cast<DWORD>((app_data.size() + 1) * sizeof(wchar_t))));
    RegCloseKey(k);
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_ALL_ACCESS, &root_));
    EXPECT_EQ(ERROR_SUCCESS, RegOverridePredefKey(HKEY_CURRENT_USER, root_));
  }
  AppDataOverride(const AppDataOverride&) = delete;
  AppDataOverride& operator=(const AppDataOverride&) = delete;
  ~AppDataOverride() {
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(root_);
    RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\KsTests");  // only when empty
  }

 private:
  std::wstring key_;
  HKEY root_ = nullptr;
};

bool Exists(const std::wstring& path) { return PathFileExistsW(path.c_str()) != FALSE; }

std::wstring Get(void (*fn)(IKSStringArgW*, const wchar_t*), const wchar_t* sub) {
  KSStringArgW out(L"old");
  fn(&out, sub);
  return out.str();
}

// ---- scenarios ----

void FoldersUnderAppData() {
  ks_test::ScratchDir scratch;
  const std::wstring app_data = scratch.Join(L"Roaming");
  ASSERT_TRUE(CreateDirectoryW(app_data.c_str(), nullptr));
  AppDataOverride override_app_data(app_data);
  const std::wstring kestro = app_data + L"\\Varnel\\kestro\\";
  ASSERT_FALSE(Exists(kestro));

  EXPECT_EQ(app_data + L"\\Varnel\\kestro\\user_history.dat",
            Get(KSPath::getTovUserAppDataPathEx, L"kestro\\user_history.dat"));
  EXPECT_EQ(app_data + L"\\Varnel\\", Get(KSPath::getTovUserAppDataPathEx, nullptr));
  EXPECT_TRUE(Exists(app_data + L"\\Varnel"));
  EXPECT_FALSE(Exists(kestro));  // only the kestro getters create it

  EXPECT_EQ(kestro, KSPath::getKestroAppDataPath());
  EXPECT_TRUE(Exists(kestro));
  EXPECT_EQ(KSPath::getKestroAppDataPath(), KSPath::getKestroAppDataPath());  // the kept text
  EXPECT_EQ(kestro + L"a.txt", Get(KSPath::getKestroAppDataPathEx, L"a.txt"));
  EXPECT_EQ(kestro, Get(KSPath::getKestroAppDataPathEx, L""));
  EXPECT_EQ(kestro, Get(KSPath::getKestroAppDataPathEx, nullptr));

  struct Child {
    const wchar_t* (*folder)();
    void (*folder_ex)(IKSStringArgW*, const wchar_t*);
    std::wstring expected;
  } children[] = {
      {KSPath::getKestroMCRootPath, KSPath::getKestroMCGamePath, kestro + L"micro_client\\"},
      {KSPath::getKestroConfigPath, KSPath::getKestroConfigPathEx, kestro + L"config\\"},
      {KSPath::getKestroFlashPath, KSPath::getKestroFlashPathEx, kestro + L"flash\\"},
  };
  for (const Child& c : children) {
    EXPECT_FALSE(Exists(c.expected));
    EXPECT_EQ(c.expected, c.folder());
    EXPECT_TRUE(Exists(c.expected));  // created on first use
    EXPECT_EQ(c.expected, Get(c.folder_ex, L""));
    c.folder_ex(nullptr, L"x");  // a null out does nothing
  }
  EXPECT_EQ(kestro + L"config\\ui.ini", Get(KSPath::getKestroConfigPathEx, L"ui.ini"));
  EXPECT_EQ(kestro + L"flash\\f.swf", Get(KSPath::getKestroFlashPathEx, L"f.swf"));
  EXPECT_EQ(kestro + L"micro_client\\g1\\", Get(KSPath::getKestroMCGamePath, L"g1"));
  EXPECT_FALSE(Exists(kestro + L"micro_client\\g1"));  // game folders are not created
  EXPECT_EQ(kestro + L"micro_client\\", Get(KSPath::getKestroMCGamePath, nullptr));
}

void FoldersAreNeverRefreshed() {
  ks_test::ScratchDir scratch;
  const std::wstring first = scratch.Join(L"first"), second = scratch.Join(L"second");
  ASSERT_TRUE(CreateDirectoryW(first.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(second.c_str(), nullptr));
  // emplace undoes the previous override before it makes the next one.
  std::optional<AppDataOverride> override_app_data;
  override_app_data.emplace(first);
  const wchar_t* kept = KSPath::getKestroAppDataPath();
  EXPECT_EQ(first + L"\\Varnel\\kestro\\", kept);

  override_app_data.emplace(second);
  EXPECT_EQ(second + L"\\Varnel\\x", Get(KSPath::getTovUserAppDataPathEx, L"x"));  // computed every time
  EXPECT_EQ(kept, KSPath::getKestroAppDataPath());
  EXPECT_EQ(first + L"\\Varnel\\kestro\\", KSPath::getKestroAppDataPath());
  // Folders first asked for now are still built on the kept one.
  EXPECT_EQ(first + L"\\Varnel\\kestro\\config\\", KSPath::getKestroConfigPath());
}

void TooLongFolderIsNotKept() {
  ks_test::ScratchDir scratch;
  // An APPDATA the shell can name, but + "\Varnel\kestro\" is 260 or more.
  std::wstring long_app_data = scratch.path() + L"L";
  CreateDirectoryW(long_app_data.c_str(), nullptr);
  while (long_app_data.size() < 250) {
    long_app_data += L"\\" + std::wstring(std::min<size_t>(40, 250 - long_app_data.size()), L'd');
    ASSERT_TRUE(CreateDirectoryW(long_app_data.c_str(), nullptr)) << long_app_data.size();
  }
  std::optional<AppDataOverride> override_app_data;
  override_app_data.emplace(long_app_data);
  ASSERT_GE(Get(KSPath::getTovUserAppDataPathEx, L"kestro\\").size(), 260u);

  EXPECT_STREQ(L"", KSPath::getKestroAppDataPath());
  EXPECT_EQ(L"", Get(KSPath::getKestroAppDataPathEx, L"a.txt"));  // never a bare relative "a.txt"
  EXPECT_STREQ(L"", KSPath::getKestroMCRootPath());
  EXPECT_EQ(L"", Get(KSPath::getKestroMCGamePath, L"g1"));
  EXPECT_EQ(L"", Get(KSPath::getKestroConfigPathEx, L"ui.ini"));

  // Nothing was kept, so the next call tries again.
  const std::wstring short_app_data = scratch.Join(L"S");
  ASSERT_TRUE(CreateDirectoryW(short_app_data.c_str(), nullptr));
  override_app_data.emplace(short_app_data);
  EXPECT_EQ(short_app_data + L"\\Varnel\\kestro\\", KSPath::getKestroAppDataPath());
}

void AppDataUnavailable() {
  ks_test::ScratchDir scratch;
  AppDataOverride override_app_data(scratch.Join(L"does-not-exist"));  // the shell refuses it
  EXPECT_EQ(L"", Get(KSPath::getTovUserAppDataPathEx, L"kestro\\user_history.dat"));
  EXPECT_STREQ(L"", KSPath::getKestroAppDataPath());
  EXPECT_STREQ(L"", KSPath::getKestroFlashPath());
  EXPECT_EQ(L"", Get(KSPath::getKestroFlashPathEx, L"f.swf"));
  EXPECT_FALSE(Exists(scratch.Join(L"does-not-exist")));
}

void ConcurrentFirstUse() {
  ks_test::ScratchDir scratch;
  const std::wstring app_data = scratch.Join(L"Roaming");
  ASSERT_TRUE(CreateDirectoryW(app_data.c_str(), nullptr));
  AppDataOverride override_app_data(app_data);

  const wchar_t* (*const getters[])() = {
      KSPath::getKestroImagePath, KSPath::getKestroMCRootPath, KSPath::getKestroConfigPath,
      KSPath::getKestroFlashPath,  KSPath::getKestroResPath,    KSPath::getKestroAppDataPath,
  };
  const size_t kGetters = sizeof(getters) / sizeof(getters[0]);
  const int kThreads = 8;
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<std::vector<const wchar_t*>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      WaitForSingleObject(go, 60000);
      // Each thread walks the getters from a different start.
      seen[t].resize(kGetters);
      for (size_t i = 0; i < kGetters; ++i) {
        const size_t g = (i + t) % kGetters;
        seen[t][g] = getters[g]();
      }
    });
  }
  SetEvent(go);
  for (std::thread& th : threads) th.join();
  CloseHandle(go);

  for (size_t g = 0; g < kGetters; ++g) {
    const wchar_t* text = getters[g]();
    EXPECT_NE(L'\0', *text) << g;
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(text, seen[t][g]) << "getter " << g << " thread " << t;
  }
  EXPECT_EQ(app_data + L"\\Varnel\\kestro\\micro_client\\", KSPath::getKestroMCRootPath());
  EXPECT_TRUE(Exists(KSPath::getKestroMCRootPath()));
  EXPECT_TRUE(Exists(KSPath::getKestroConfigPath()));
}

TEST(KSPathTest, FoldersUnderAppData) { EXPECT_IN_FRESH_PROCESS(FoldersUnderAppData); }
TEST(KSPathTest, FoldersAreNeverRefreshed) { EXPECT_IN_FRESH_PROCESS(FoldersAreNeverRefreshed); }
TEST(KSPathTest, TooLongFolderIsNotKept) { EXPECT_IN_FRESH_PROCESS(TooLongFolderIsNotKept); }
TEST(KSPathTest, AppDataUnavailable) { EXPECT_IN_FRESH_PROCESS(AppDataUnavailable); }
TEST(KSPathTest, ConcurrentFirstUse) { EXPECT_IN_FRESH_PROCESS(ConcurrentFirstUse); }

// ---- module folders (the same in every process) ----

TEST(KSPathTest, ModuleFolders) {
  const std::wstring bin = ks_test::BinDir();  // the test program's folder
  KSStringArgW out;
  EXPECT_EQ(1, KSPath::getCurrentModuleDirEx(&out, nullptr));
  EXPECT_EQ(bin, out.str());
  EXPECT_EQ(1, KSPath::getCurrentModuleDirEx(&out, L"x.dll"));
  EXPECT_EQ(bin + L"x.dll", out.str());
  EXPECT_EQ(1, KSPath::getCurrentModuleDirEx(nullptr, L"x.dll"));

  EXPECT_EQ(bin + L"ksrc\\", KSPath::getKestroResPath());
  EXPECT_EQ(bin + L"ksrc\\ksrc.db", Get(KSPath::getKestroResPathEx, L"ksrc.db"));
  EXPECT_EQ(bin + L"ksrc\\image\\", KSPath::getKestroImagePath());
  EXPECT_EQ(bin + L"ksrc\\image\\a.png", Get(KSPath::getKestroIamgePathEx, L"a.png"));

  wchar_t exe[MAX_PATH * 2];
  GetModuleFileNameW(nullptr, exe, MAX_PATH * 2);
  EXPECT_EQ(1, KSPath::getAppPath(&out));
  EXPECT_EQ(exe, out.str());
  EXPECT_EQ(1, KSPath::getAppPath(nullptr));
}

// ---- text helpers ----

TEST(KSPathTest, PathAndUrlFormatBuffers) {
  struct Case {
    const wchar_t* text;
    int capacity;  // 0: the buffer's size
    int result;
    const wchar_t* after;
    bool url;
  } cases[] = {
      {L"C:\\dir", 0, 1, L"C:\\dir\\", false},
      {L"C:\\dir\\", 0, 1, L"C:\\dir\\", false},
      {L"C:\\dir", 7, 0, L"C:\\dir", false},  // room for the terminator only
      {L"C:\\dir", 8, 1, L"C:\\dir\\", false},
      {L"", 0, 0, L"", false},
      {L"C:\\dir", -1, 0, L"C:\\dir", false},
      {L"http://h/p", 0, 1, L"http://h/p/", true},
      {L"http://h/p/", 0, 1, L"http://h/p/", true},
      {L"http://h/p", 11, 0, L"http://h/p", true},
      {L"a\\", 0, 1, L"a\\/", true},  // only "/" counts for URLs
  };
  for (const Case& c : cases) {
    wchar_t buf[32];
    wcscpy(buf, c.text);
    const int capacity = c.capacity != 0 ? c.capacity : 32;
    EXPECT_EQ(c.result, c.url ? KSPath::urlFormat(buf, capacity) : KSPath::pathFormat(buf, capacity)) << c.text;
    EXPECT_STREQ(c.after, buf);
  }
  EXPECT_EQ(0, KSPath::pathFormat(nullptr, 10));
  wchar_t unterminated[4] = {L'a', L'b', L'c', L'd'};
  EXPECT_EQ(0, KSPath::pathFormat(unterminated, 4));  // no terminator inside capacity
  EXPECT_EQ(0, KSPath::urlFormat(unterminated, 4));
}

TEST(KSPathTest, PathAndUrlFormatStrings) {
  struct Case {
    std::wstring text, path, url;
  } cases[] = {
      {L"C:\\dir", L"C:\\dir\\", L"C:\\dir/"},
      {L"C:\\dir\\", L"C:\\dir\\", L"C:\\dir\\/"},
      {L"h/p/", L"h/p/\\", L"h/p/"},
      {L"", L"", L""},
  };
  for (const Case& c : cases) {
    std::wstring path = c.text, url = c.text;
    EXPECT_EQ(1, KSPath::pathFormat(path));
    EXPECT_EQ(1, KSPath::urlFormat(url));
    EXPECT_EQ(c.path, path);
    EXPECT_EQ(c.url, url);
  }
}

TEST(KSPathTest, IsRelativePath) {
  const std::wstring tail(300, L'x');
  struct Case {
    std::wstring path;
    bool relative;
  } cases[] = {
      {L"", true},
      {L"C:\\Windows", false},
      {L"\\\\server\\share", false},
      {L"dir\\file.txt", true},
      {L"..\\file.txt", true},
      // Longer than MAX_PATH: the same answers.
      {L"C:\\" + tail, false},
      {L"\\\\server\\" + tail, false},
      {L"\\" + tail, false},
      {L"file:\\\\" + tail, false},
      {L"dir\\" + tail, true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.relative, KSPath::isRelativePath(c.path.c_str())) << c.path.substr(0, 20).c_str();
  EXPECT_TRUE(KSPath::isRelativePath(nullptr));
}

TEST(KSPathTest, PathExist) {
  ks_test::ScratchDir scratch;
  ASSERT_TRUE(scratch.WriteFile(L"f.txt", "x"));
  EXPECT_TRUE(KSPath::pathExist(scratch.path().c_str()));
  EXPECT_TRUE(KSPath::pathExist(scratch.Join(L"f.txt").c_str()));
  EXPECT_FALSE(KSPath::pathExist(scratch.Join(L"missing").c_str()));
  EXPECT_FALSE(KSPath::pathExist(L""));
  EXPECT_FALSE(KSPath::pathExist(nullptr));
}

}  // namespace
}  // namespace base
}  // namespace ks
