#include "base/ks_path.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <atomic>
#include <cwchar>

#include "base/lock.h"
#include "base/module_export.h"

namespace ks {
namespace base {

namespace {

// Folder texts of this many characters or more are not kept.
constexpr size_t kMaxFolderChars = MAX_PATH;
// Module file names are read into buffers of this many characters.
constexpr DWORD kModuleNameChars = 2 * MAX_PATH;

// A folder text computed on first use and kept for the life of the process.
//
// The fill runs under lock_, so it happens once even when several threads
// ask at the same time, and no thread reads text_ while another writes it.
// Once ready_ is set text_ never changes, so readers that see ready_ (an
// acquire load pairing with the release store after the fill) read it
// without the lock. A failed fill leaves the cache empty; the next call
// tries again.
//
// A fill may ask for the folders it is built on (the kestro folder for
// micro_client, the module folder for ksrc), never the reverse, so the
// locks of different caches always nest in the same order.
class FolderCache {
 public:
  // fill(std::wstring*) -> bool. Returns the kept text, or null when it is
  // not available.
  template <typename Fill>
  const std::wstring* Get(Fill fill) {
    if (ready_.load(std::memory_order_acquire)) return &text_;
    AutoLock hold(lock_);
    if (!ready_.load(std::memory_order_relaxed)) {
      std::wstring text;
      if (!fill(&text)) return nullptr;
      text_ = std::move(text);
      ready_.store(true, std::memory_order_release);
    }
    return &text_;
  }

 private:
  std::atomic<bool> ready_{false};
  Lock lock_;
  std::wstring text_;  // written once, under lock_, before ready_ is set
};

// The process-wide caches, one per folder. Made on first use and never
// destroyed, so the texts handed out stay valid while the process exits.
struct Caches {
  FolderCache kestro;
  FolderCache mc_root;
  FolderCache config;
  FolderCache flash;
  FolderCache module;
  FolderCache res;
  FolderCache image;
};
Caches& caches() {
  static Caches* const instance = new Caches;
  return *instance;
}

const wchar_t* TextOrEmpty(const std::wstring* text) { return text != nullptr ? text->c_str() : L""; }

bool NonEmpty(const wchar_t* text) { return text != nullptr && *text != L'\0'; }

// The kept folder of `parent()` + `child` (which ends in a backslash),
// created when it is first computed if `create`; "" while the parent is
// unavailable or the result is too long.
const wchar_t* CachedChildFolder(FolderCache& cache, const wchar_t* (*parent)(), const wchar_t* child,
                                 bool create) {
  return TextOrEmpty(cache.Get([&](std::wstring* out) {
    const wchar_t* base = parent();
    if (!NonEmpty(base)) return false;
    *out = base;
    *out += child;
    if (out->size() >= kMaxFolderChars) return false;
    if (create) CreateDirectoryW(out->c_str(), nullptr);  // it may already exist
    return true;
  }));
}

void AssignFolder(IKSStringArgW* out, const wchar_t* folder, const wchar_t* sub) {
  if (out == nullptr) return;
  out->assign(folder, -1);
  if (NonEmpty(folder) && NonEmpty(sub)) out->append(sub, -1);
}

// Reads a module's file name; false when it cannot be read whole.
bool ModuleFileName(HMODULE module, std::wstring* out) {
  wchar_t path[kModuleNameChars];
  const DWORD n = GetModuleFileNameW(module, path, kModuleNameChars);
  if (n == 0 || n >= kModuleNameChars) return false;  // failed or cut short
  out->assign(path, n);
  return true;
}

bool FillModuleFolder(std::wstring* out) {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&FillModuleFolder), &self)) {
    return false;
  }
  if (!ModuleFileName(self, out)) return false;
  PathRemoveFileSpecW(&(*out)[0]);
  out->resize(wcslen(out->c_str()));
  KSPath::pathFormat(*out);
  return true;
}

const wchar_t* ModuleFolder() { return TextOrEmpty(caches().module.Get(FillModuleFolder)); }

template <wchar_t kSeparator>
int AppendSeparator(wchar_t* text, int capacity) {
  if (text == nullptr || capacity <= 0) return 0;
  const size_t len = wcsnlen(text, static_cast<size_t>(capacity));
  if (len == 0 || len == static_cast<size_t>(capacity)) return 0;  // empty, or unterminated
  if (text[len - 1] == kSeparator) return 1;
  if (len + 2 > static_cast<size_t>(capacity)) return 0;
  text[len] = kSeparator;
  text[len + 1] = L'\0';
  return 1;
}

template <wchar_t kSeparator>
int AppendSeparator(std::wstring& text) {
  if (!text.empty() && text.back() != kSeparator) text.push_back(kSeparator);
  return 1;
}

}  // namespace

void KSPath::getTovUserAppDataPathEx(IKSStringArgW* out, const wchar_t* sub) {
  if (out == nullptr) return;
  using GetFolderFn = BOOL(WINAPI*)(HWND, LPWSTR, int, BOOL);
  using CreateDirectoryFn = int(WINAPI*)(HWND, LPCWSTR);
  HMODULE shell = LoadLibraryW(L"shell32.dll");
  GetFolderFn get_folder = nullptr;
  CreateDirectoryFn create_directory = nullptr;
  if (shell != nullptr) {
    get_folder = GetExport<GetFolderFn>(shell, "SHGetSpecialFolderPathW");
    create_directory = GetExport<CreateDirectoryFn>(shell, "SHCreateDirectory");
  }
  wchar_t app_data[MAX_PATH] = {};
  if (get_folder == nullptr || !get_folder(nullptr, app_data, CSIDL_APPDATA, FALSE)) app_data[0] = L'\0';
  out->assign(app_data, -1);
  if (out->length() > 0) {
    out->append(L"\\Varnel\\", -1);
    if (create_directory != nullptr) create_directory(nullptr, out->text());
  }
  if (shell != nullptr) FreeLibrary(shell);
  if (out->length() > 0 && NonEmpty(sub)) out->append(sub, -1);
}

const wchar_t* KSPath::getKestroAppDataPath() {
  return TextOrEmpty(caches().kestro.Get([](std::wstring* out) {
    KSStringArgRefW arg(*out);
    getTovUserAppDataPathEx(&arg, L"kestro\\");
    if (out->empty() || out->size() >= kMaxFolderChars) return false;
    CreateDirectoryW(out->c_str(), nullptr);
    return true;
  }));
}

void KSPath::getKestroAppDataPathEx(IKSStringArgW* out, const wchar_t* sub) {
  AssignFolder(out, getKestroAppDataPath(), sub);
}

const wchar_t* KSPath::getKestroMCRootPath() {
  return CachedChildFolder(caches().mc_root, getKestroAppDataPath, L"micro_client\\", true);
}

void KSPath::getKestroMCGamePath(IKSStringArgW* out, const wchar_t* game) {
  if (out == nullptr) return;
  AssignFolder(out, getKestroMCRootPath(), game);
  if (out->length() > 0 && NonEmpty(game)) out->append(L"\\", 1);
}

const wchar_t* KSPath::getKestroConfigPath() {
  return CachedChildFolder(caches().config, getKestroAppDataPath, L"config\\", true);
}

void KSPath::getKestroConfigPathEx(IKSStringArgW* out, const wchar_t* sub) {
  AssignFolder(out, getKestroConfigPath(), sub);
}

const wchar_t* KSPath::getKestroFlashPath() {
  return CachedChildFolder(caches().flash, getKestroAppDataPath, L"flash\\", true);
}

void KSPath::getKestroFlashPathEx(IKSStringArgW* out, const wchar_t* sub) {
  AssignFolder(out, getKestroFlashPath(), sub);
}

const wchar_t* KSPath::getKestroResPath() {
  return CachedChildFolder(caches().res, ModuleFolder, L"ksrc\\", false);
}

void KSPath::getKestroResPathEx(IKSStringArgW* out, const wchar_t* sub) {
  AssignFolder(out, getKestroResPath(), sub);
}

const wchar_t* KSPath::getKestroImagePath() {
  return CachedChildFolder(caches().image, getKestroResPath, L"image\\", false);
}

void KSPath::getKestroIamgePathEx(IKSStringArgW* out, const wchar_t* sub) {
  AssignFolder(out, getKestroImagePath(), sub);
}

int KSPath::getCurrentModuleDirEx(IKSStringArgW* out, const wchar_t* sub) {
  const std::wstring* folder = caches().module.Get(FillModuleFolder);
  if (folder == nullptr) return 0;
  AssignFolder(out, folder->c_str(), sub);
  return 1;
}

int KSPath::getAppPath(IKSStringArgW* out) {
  if (out == nullptr) return 1;
  std::wstring path;
  out->assign(ModuleFileName(nullptr, &path) ? path.c_str() : L"", -1);
  return 1;
}

int KSPath::pathFormat(wchar_t* text, int capacity) { return AppendSeparator<L'\\'>(text, capacity); }
int KSPath::pathFormat(std::wstring& text) { return AppendSeparator<L'\\'>(text); }
int KSPath::urlFormat(wchar_t* text, int capacity) { return AppendSeparator<L'/'>(text, capacity); }
int KSPath::urlFormat(std::wstring& text) { return AppendSeparator<L'/'>(text); }

bool KSPath::pathExist(const wchar_t* path) { return path != nullptr && PathFileExistsW(path) != FALSE; }

bool KSPath::isRelativePath(const wchar_t* path) {
  if (!NonEmpty(path)) return true;
  const size_t len = wcslen(path);
  if (len < MAX_PATH) return PathIsRelativeW(path) != FALSE;
  // The shell's answer is only defined for MAX_PATH texts; longer ones get
  // the same rules, plus "scheme:\\" forms.
  if (path[0] == L'\\' || path[1] == L':') return false;
  return wcsstr(path, L":\\\\") == nullptr;
}

}  // namespace base
}  // namespace ks
