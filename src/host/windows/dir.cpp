// Directory listings on Windows: FindFirstFileExW over the whole directory
// (the system's own wildcards would also match the short 8.3 names), the
// attributes as the file system keeps them, and junctions and directory
// links never followed when a directory is listed.
#include <vector>

#include "host/os.h"
#include "host/path.h"
#include "host/windows/win.h"

namespace arv::host::os {

namespace {

// The attributes, size and time of what a link leads to, as the system
// follows it; false when it leads nowhere.
bool Target(const std::string& hostPath, DWORD& attributes, long long& size, long long& mtime, long& nsec) {
  HANDLE h = ::CreateFileW(win::WidePath(hostPath).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION t;
  const bool ok = ::GetFileInformationByHandle(h, &t) != 0;
  ::CloseHandle(h);
  if (!ok) return false;
  attributes = t.dwFileAttributes;
  size = static_cast<long long>((static_cast<unsigned long long>(t.nFileSizeHigh) << 32) | t.nFileSizeLow);
  mtime = win::UnixSeconds(t.ftLastWriteTime, &nsec);
  return true;
}

// The attribute byte, size and time of one entry.
void Classify(const WIN32_FIND_DATAW& fd, const std::string& hostPath, bool lookup, FoundEntry& e) {
  const DWORD a = fd.dwFileAttributes;
  const DWORD tag = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? fd.dwReserved0 : 0;
  e.size = static_cast<long long>((static_cast<unsigned long long>(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow);
  e.mtime = win::UnixSeconds(fd.ftLastWriteTime, &e.mtimeNsec);
  DWORD target = INVALID_FILE_ATTRIBUTES;
  // A link is followed for a file it leads to, or for a directory named by
  // itself; a listed linked directory is never entered.
  if (win::IsLink(a, tag) && (lookup || !(a & FILE_ATTRIBUTE_DIRECTORY))) {
    long long size = 0, mtime = 0;
    long nsec = 0;
    if (Target(hostPath, target, size, mtime, nsec) && !(a & FILE_ATTRIBUTE_DIRECTORY)) {
      e.size = size;
      e.mtime = mtime;
      e.mtimeNsec = nsec;
    }
  }
  e.attr = win::EntryAttributes(a, tag, lookup, target);
  if (e.attr & kAttrDirectory) e.size = 0;
}

}  // namespace

// The listing gives every entry's status: statusOnOpen changes nothing.
int ListMatches(const std::string& hostDir, const std::string& namePattern, bool lookup, std::uint8_t mask, bool,
                FoundList& out, OsHandle& dir) {
  dir = kNoHandle;  // files are opened by their full paths
  WIN32_FIND_DATAW fd;
  HANDLE h = ::FindFirstFileExW(win::WidePath(hostDir + "*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch,
                                nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES) return 0;  // an empty root
    return code == ERROR_ACCESS_DENIED ? kErrAccessDenied : kErrPathNotFound;
  }
  do {
    const wchar_t* n = fd.cFileName;
    if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) continue;
    FoundEntry e;
    e.hostName = win::Utf8(n);
    e.name = DosNameOf(e.hostName);
    if (lookup ? e.name != namePattern : !WildMatch(namePattern.c_str(), e.name.c_str())) continue;
    Classify(fd, hostDir + e.hostName, lookup, e);
    if (Admitted(e.attr, mask)) out.Add(e.name, e.hostName, e.attr, e.size, e.mtime, e.mtimeNsec);
  } while (::FindNextFileW(h, &fd));
  ::FindClose(h);
  return 0;
}

void CloseDirectory(OsHandle) {}

int FindRoot(const std::string& pattern, std::uint8_t mask, FoundEntry& e) {
  const bool drive = pattern.size() == 2 && pattern[1] == ':' && ((pattern[0] | 0x20) >= 'a' && (pattern[0] | 0x20) <= 'z');
  bool share = false;
  if (pattern.size() > 2 && pattern[0] == '\\' && pattern[1] == '\\') {
    const std::size_t s = pattern.find('\\', 2);
    share = s != std::string::npos && s > 2 && s + 1 < pattern.size() && pattern.find('\\', s + 1) == std::string::npos;
  }
  if (!drive && !share) return -1;
  std::string host;
  if (!(mask & kAttrDirectory) || RootOf(pattern + "\\", host) == 0 || !IsHostDirectory(host)) return kErrNoMoreFiles;
  e = FoundEntry();
  e.name = pattern;
  e.hostName = host;
  e.attr = kAttrDirectory;
  return 0;
}

}  // namespace arv::host::os
