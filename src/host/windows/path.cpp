// Paths on Windows: drive letters and UNC shares as roots, "\" as the
// separator, and names found again through the case-insensitive file
// system, or by their DOS names where a name has characters the code page
// lacks.
#include <algorithm>
#include <vector>

#include "host/codepage.h"
#include "host/os.h"
#include "host/path.h"
#include "host/windows/win.h"

namespace arv::host::os {

const char kHostSep = '\\';

namespace {

// A path without the "\\?\" prefix, as the user writes it.
std::string Plain(std::string p) {
  if (p.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + p.substr(8);
  if (p.rfind("\\\\?\\", 0) == 0) return p.substr(4);
  return p;
}

// The length of the root that starts a path: "C:\" or "\\server\share\".
std::size_t RootLength(const std::string& p) {
  if (p.size() >= 3 && p[1] == ':' && p[2] == '\\') return 3;
  if (p.size() > 2 && p[0] == '\\' && p[1] == '\\') {
    const std::size_t s = p.find('\\', 2);
    if (s == std::string::npos || s == 2) return 0;
    const std::size_t e = p.find('\\', s + 1);
    if (e == s + 1) return 0;
    return e == std::string::npos ? 0 : e + 1;
  }
  return 0;
}

DWORD Attributes(std::string p) {
  // A directory is asked for without its separator, except at a root.
  if (p.size() > RootLength(p) && p.back() == '\\') p.pop_back();
  return ::GetFileAttributesW(win::WidePath(p).c_str());
}

}  // namespace

std::string HostCwd() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data());
    if (n == 0) return "C:\\";
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(n);
  }
  std::string s = Plain(win::Utf8(buf));
  if (s.empty() || s.back() != '\\') s += '\\';
  return s;
}

std::string FullHostPath(const std::string& arg) {
  std::string a = arg;
  for (char& c : a)
    if (c == '/') c = '\\';
  if (a.empty()) return HostCwd();
  const std::wstring w = win::Wide(a);
  DWORD n = ::GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return HostCwd() + a;
  std::wstring full(n, L'\0');
  n = ::GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
  full.resize(n);
  std::string s = Plain(win::Utf8(full));
  // A last component of "." or ".." names a directory.
  const std::string last = a.substr(a.find_last_of('\\') + 1);
  if ((last == "." || last == "..") && s.back() != '\\') s += '\\';
  return s;
}

std::string AbsoluteDos(const std::string& dosPath) {
  if (RootLength(dosPath) > 0) return dosPath;
  const std::string cwd = CurrentDosDir();
  const std::size_t root = RootLength(cwd);
  // "\OLD": from the root of the current drive or share.
  if (!dosPath.empty() && dosPath[0] == '\\') return cwd.substr(0, root - 1) + dosPath;
  // "D:OLD": relative to the current directory on its own drive, which is
  // taken as its root unless it is the current drive.
  if (dosPath.size() >= 2 && dosPath[1] == ':') {
    if (root == 3 && cwd[0] == dosPath[0]) return cwd + dosPath.substr(2);
    return dosPath.substr(0, 2) + "\\" + dosPath.substr(2);
  }
  return cwd + dosPath;
}

std::size_t RootOf(const std::string& dosAbs, std::string& hostRoot) {
  const std::size_t n = RootLength(dosAbs);
  if (n > 0) hostRoot = Cp437ToUtf8(dosAbs.substr(0, n));
  return n;
}

bool FindComponent(const std::string& hostDir, const std::string& component, std::string& found) {
  // The name as the code page spells it, found by the file system itself;
  // it must be the same name in DOS form (not a short 8.3 alias).
  WIN32_FIND_DATAW fd;
  if (component.find_first_of("*?") == std::string::npos) {
    HANDLE h = ::FindFirstFileExW(win::WidePath(hostDir + Cp437ToUtf8(component)).c_str(), FindExInfoBasic, &fd,
                                  FindExSearchNameMatch, nullptr, 0);
    if (h != INVALID_HANDLE_VALUE) {
      ::FindClose(h);
      std::string name = win::Utf8(fd.cFileName);
      if (DosNameOf(name) == component) {
        found = name;
        return true;
      }
    }
  }
  // Otherwise a name with characters the code page lacks ("_" in its DOS
  // name): the directory is read.
  HANDLE h = ::FindFirstFileExW(win::WidePath(hostDir + "*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch,
                                nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::vector<std::string> matches;
  do {
    const wchar_t* n = fd.cFileName;
    if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) continue;
    std::string name = win::Utf8(n);
    if (DosNameOf(name) == component) matches.push_back(std::move(name));
  } while (::FindNextFileW(h, &fd));
  ::FindClose(h);
  if (matches.empty()) return false;
  found = *std::min_element(matches.begin(), matches.end());
  return true;
}

bool IsHostDirectory(const std::string& hostPath) {
  const DWORD a = Attributes(hostPath);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsRegularFile(const std::string& hostPath) {
  const DWORD a = Attributes(FullHostPath(hostPath));
  return a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

bool PathExists(const std::string& hostPath) { return Attributes(FullHostPath(hostPath)) != INVALID_FILE_ATTRIBUTES; }

}  // namespace arv::host::os
