// What the Windows half of the host layer shares: UTF-16 and UTF-8, wide
// paths the system takes as they are, and the system's errors as errno
// values.
#pragma once
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "host/handle.h"

namespace arv::host::win {

// UTF-16 to UTF-8 and back. A lone surrogate (a name that is no valid
// UTF-16, which NTFS allows) is carried as its own three-byte form, so that
// the name still opens after the round trip.
std::string Utf8(std::wstring_view w);
std::wstring Wide(std::string_view utf8);

// A full host path as the wide path for the file calls, behind the prefix
// "\\?\" so that paths beyond 260 characters, names ending in a dot or a
// blank and names such as AUX.ZIP are reached as they are stored.
std::wstring WidePath(const std::string& hostPath);

// The errno value that stands for a system error code.
int ErrnoOf(DWORD code);

// A file time (100 ns since 1601) as Unix seconds and the nanoseconds
// beyond them.
long long UnixSeconds(const FILETIME& ft, long* nsec = nullptr);
FILETIME FileTimeOf(long long unixSeconds);

// Whether TZ gives a zone with an offset (EST5EDT, UTC0): the C library
// reads it then; otherwise the system's zone and its rules hold.
bool TzGivesOffset();

// Junctions and symbolic links name another place; other reparse points
// (deduplicated, compressed or cloud files) are the files themselves.
inline bool IsLink(DWORD attributes, DWORD reparseTag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(reparseTag);
}
// The DOS attribute byte of a directory entry from the file system's
// attributes; target: the attributes of what a link leads to
// (INVALID_FILE_ATTRIBUTES when nothing, or when it was not followed).
// lookup: the entry was named by itself rather than listed.
std::uint8_t EntryAttributes(DWORD attributes, DWORD reparseTag, bool lookup, DWORD target);

inline HANDLE ToHandle(OsHandle h) { return reinterpret_cast<HANDLE>(h); }
inline OsHandle FromHandle(HANDLE h) { return reinterpret_cast<OsHandle>(h); }

}  // namespace arv::host::win
