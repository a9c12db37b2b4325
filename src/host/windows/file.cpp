// Files on Windows: CreateFileW with every sharing mode (a file another
// program has open is still read), ReadFile at an offset, and local times
// from TZ as the C library reads it or from the system's zone and its rules.
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "host/os.h"
#include "host/windows/win.h"

namespace arv::host::os {

OsHandle OpenForReading(OsHandle, const std::string&, const std::string& hostPath, int& err) {
  const std::wstring w = win::WidePath(hostPath);
  HANDLE h = ::CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // A directory cannot be opened as a file: say so as POSIX hosts do.
    const DWORD a = code == ERROR_ACCESS_DENIED ? ::GetFileAttributesW(w.c_str()) : INVALID_FILE_ATTRIBUTES;
    err = a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) ? EISDIR : win::ErrnoOf(code);
    return kNoHandle;
  }
  return win::FromHandle(h);
}

// Size and mtime are written only once every check has passed; a false return leaves them alone
// and puts the reason in err.
bool FileStatus(OsHandle fh, std::int64_t& size, long long& mtime, int& err) {
  HANDLE h = win::ToHandle(fh);
  if (::GetFileType(h) != FILE_TYPE_DISK) {  // a device: CON, NUL, a pipe
    err = EINVAL;
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) {
    err = win::ErrnoOf(::GetLastError());
    return false;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    err = EISDIR;
    return false;
  }
  size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  mtime = win::UnixSeconds(info.ftLastWriteTime);
  return true;
}

// The offset travels in the OVERLAPPED, so no call depends on where the last one ended. Returns
// the bytes read, which may be fewer than n, 0 at the end of the file, or -1 with err set.
long long ReadAt(OsHandle fh, void* dst, std::size_t n, std::int64_t pos, std::int64_t, int& err) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(pos));
  ov.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(pos) >> 32);
  // ReadFile takes a 32-bit count: a plain cast would turn an n of 4 GiB into 0, so one call asks
  // for 1 GiB at most.
  const DWORD want = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
  DWORD got = 0;
  if (!::ReadFile(win::ToHandle(fh), dst, want, &got, &ov)) {
    const DWORD code = ::GetLastError();
    // With an offset given, a read that starts at or past the end fails with this code instead of
    // succeeding with 0 bytes.
    if (code == ERROR_HANDLE_EOF) return 0;
    err = win::ErrnoOf(code);
    return -1;
  }
  return got;
}

void CloseFile(OsHandle h) { ::CloseHandle(win::ToHandle(h)); }

OsHandle CreateScratchFile(int& err) {
  wchar_t dir[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (::GetTempPathW(MAX_PATH + 1, dir) == 0 || ::GetTempFileNameW(dir, L"arv", 0, name) == 0) {
    err = win::ErrnoOf(::GetLastError());
    return kNoHandle;
  }
  // GetTempFileNameW, given 0 as its number, has already created the file to reserve the name, so
  // CREATE_NEW would fail here. Closing the handle deletes the file.
  HANDLE h = ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Taken before DeleteFileW, which can replace the last error. Without an open handle nothing
    // else would remove the reserved file.
    err = win::ErrnoOf(::GetLastError());
    ::DeleteFileW(name);
    return kNoHandle;
  }
  return win::FromHandle(h);
}

bool WriteAt(OsHandle fh, const void* src, std::size_t n, std::int64_t pos, int& err) {
  const auto* p = static_cast<const char*>(src);
  // Each pass moves on by what was really written: 2.5 GiB takes at least three passes. Bytes from
  // earlier passes stay in the file when a later one fails.
  while (n > 0) {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(pos));
    ov.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(pos) >> 32);
    const DWORD want = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
    DWORD put = 0;
    if (!::WriteFile(win::ToHandle(fh), p, want, &put, &ov) || put == 0) {
      err = put == 0 ? ENOSPC : win::ErrnoOf(::GetLastError());
      return false;
    }
    p += put;
    n -= put;
    pos += put;
  }
  return true;
}

bool IsAccessDenied(int err) { return err == EACCES; }

bool LocalTime(long long unixSeconds, std::tm& out) {
  // Times the packed dates cannot hold need no zone: before 1970 is before
  // 1980 anywhere, after 2108 beyond 2107.
  if (unixSeconds < 0) unixSeconds = 0;
  // 4354819200 is the start of 2108 in UTC; the two days more keep the local year at 2108 in zones
  // behind UTC too.
  if (unixSeconds > 4354819200LL + 2 * 86400) unixSeconds = 4354819200LL + 2 * 86400;
  if (win::TzGivesOffset()) {
    static std::string applied;
    const char* tz = std::getenv("TZ");
    // The C library parses TZ again only when its text differs from the last one applied.
    if (applied != tz) {
      applied = tz;
      ::_tzset();
    }
    const __time64_t t = unixSeconds;
    return ::_localtime64_s(&out, &t) == 0;
  }
  FILETIME ft = win::FileTimeOf(unixSeconds);
  SYSTEMTIME utc, local;
  if (!::FileTimeToSystemTime(&ft, &utc) || !::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return false;
  out = std::tm{};
  // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2. tm_yday and
  // tm_isdst stay 0 on this path.
  out.tm_year = local.wYear - 1900;
  out.tm_mon = local.wMonth - 1;
  out.tm_mday = local.wDay;
  out.tm_hour = local.wHour;
  out.tm_min = local.wMinute;
  out.tm_sec = local.wSecond;
  out.tm_wday = local.wDayOfWeek;
  return true;
}

}  // namespace arv::host::os
