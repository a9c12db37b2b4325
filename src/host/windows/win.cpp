/*
 * Translates between the UTF-8 strings, errno values and Unix seconds the host code works with and
 * the UTF-16 names, error codes, FILETIMEs and attribute bits of Win32. Paths go to the system
 * through WidePath, which builds on Wide, and the names it returns come back through Utf8. Nothing
 * here keeps state between calls, so the functions may be called in any order.
 */
#include "host/windows/win.h"

#include "host/dir.h"

#include <cerrno>
#include <cstdlib>

namespace arv::host::win {

// A surrogate without its partner is legal in an NTFS name. It falls into the three-byte branch,
// and Wide accepts that form, so such a name still opens the same file after the round trip.
std::string Utf8(std::wstring_view w) {
  std::string s;
  s.reserve(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    char32_t c = w[i];
    // A pair becomes one character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (w[++i] - 0xDC00);
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (c >> 18));
      s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return s;
}

std::wstring Wide(std::string_view s) {
  std::wstring w;
  w.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    // Zero marks a byte that cannot start a character: a stray continuation byte, or F8 and above.
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t c = 0;
    bool ok = len > 0 && i + len <= s.size();
    if (ok) {
      c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
      for (int k = 1; k < len && ok; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[i + k]);
        ok = (t & 0xC0) == 0x80;
        c = (c << 6) | (t & 0x3F);
      }
      // The smallest value each length may hold, which turns away overlong forms: C0 80 decodes to
      // 0, below 0x80.
      const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = ok && c >= least[len] && c < 0x110000;
    }
    if (!ok) {
      // A byte that is not UTF-8: taken as the code-page character it is in
      // a DOS name (Latin-1 range, where the two agree for most letters).
      w += static_cast<wchar_t>(b);
      // Only one byte is passed over, so a valid character right after a broken one is still read.
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      w += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      w += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      w += static_cast<wchar_t>(c);
    }
    i += static_cast<std::size_t>(len);
  }
  return w;
}

// The prefix lifts the MAX_PATH limit but also stops the system from resolving "/", "." and "..",
// so a rooted path must already be in full form. Relative paths go through unprefixed.
std::wstring WidePath(const std::string& hostPath) {
  std::wstring w = Wide(hostPath);
  // Tested first, since the share test below would also match this prefix.
  if (w.rfind(L"\\\\?\\", 0) == 0) return w;
  if (w.size() >= 3 && w[1] == L':' && w[2] == L'\\') return L"\\\\?\\" + w;
  // "\\server\share\a" becomes "\\?\UNC\server\share\a"; device paths starting "\\.\" stay as they
  // are.
  if (w.size() >= 3 && w[0] == L'\\' && w[1] == L'\\' && w[2] != L'.') return L"\\\\?\\UNC\\" + w.substr(2);
  return w;
}

int ErrnoOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    // A file locked by another program counts as access denied, and so satisfies IsAccessDenied.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_PRIVILEGE_NOT_HELD:
      return EACCES;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    default:
      return EIO;
  }
}

namespace {
constexpr long long kEpochDiff = 116444736000000000LL;  // 1601 to 1970 in 100 ns
}

long long UnixSeconds(const FILETIME& ft, long* nsec) {
  const long long t = static_cast<long long>((static_cast<unsigned long long>(ft.dwHighDateTime) << 32) |
                                             ft.dwLowDateTime) -
                      kEpochDiff;
  long long s = t / 10000000, r = t % 10000000;
  // Division truncates toward zero, so times before 1970 are moved down to keep the fraction
  // positive: t = -1 gives second -1 and 999999900 ns.
  if (r < 0) {
    r += 10000000;
    --s;
  }
  if (nsec) *nsec = static_cast<long>(r * 100);
  return s;
}

// Seconds before 1601 would wrap to a huge unsigned time; LocalTime and HostZoneOffsetAt pass none
// below zero.
FILETIME FileTimeOf(long long unixSeconds) {
  const unsigned long long t = static_cast<unsigned long long>(unixSeconds * 10000000LL + kEpochDiff);
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(t);
  ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return ft;
}

// True for a zone name followed by an offset, as in "CET-1CEST" or "<+03>-3". "Europe/Berlin"
// stops at the slash and gives false, which sends LocalTime to the system's zone. LocalTime also
// relies on true meaning that TZ is set.
bool TzGivesOffset() {
  const char* v = std::getenv("TZ");
  if (!v) return false;
  std::string_view tz = v;
  std::size_t i = 0;
  if (!tz.empty() && tz[0] == '<') {
    i = tz.find('>');
    if (i == std::string_view::npos) return false;
    ++i;
  } else {
    while (i < tz.size() && ((tz[i] | 0x20) >= 'a' && (tz[i] | 0x20) <= 'z')) ++i;
  }
  return i > 0 && i < tz.size() && ((tz[i] >= '0' && tz[i] <= '9') || tz[i] == '+' || tz[i] == '-');
}

namespace {

std::uint8_t FileBits(DWORD a) {
  std::uint8_t attr = 0;
  if (a & FILE_ATTRIBUTE_READONLY) attr |= kAttrReadOnly;
  if (a & FILE_ATTRIBUTE_ARCHIVE) attr |= kAttrArchive;
  if (a & FILE_ATTRIBUTE_DEVICE) attr |= kAttrSystem;
  return attr;
}

}  // namespace

// The target matters only for links; INVALID_FILE_ATTRIBUTES stands for one that was not found or
// not asked for.
std::uint8_t EntryAttributes(DWORD a, DWORD tag, bool lookup, DWORD target) {
  std::uint8_t attr = 0;
  if (a & FILE_ATTRIBUTE_HIDDEN) attr |= kAttrHidden;
  if (a & FILE_ATTRIBUTE_SYSTEM) attr |= kAttrSystem;
  const bool dir = (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (IsLink(a, tag)) {
    // A linked directory is never searched (so a search never loops); named
    // by itself it is the directory, so that the user can still give it. A
    // link that leads nowhere, or to a kind other than its own, is system.
    const bool leads = target != INVALID_FILE_ATTRIBUTES && ((target & FILE_ATTRIBUTE_DIRECTORY) != 0) == dir;
    if ((dir && !lookup) || !leads) return attr | kAttrSystem;
    // Read-only and archive come from the file the link leads to, hidden and system from the link
    // itself.
    if (!dir) return attr | FileBits(target);
  }
  // The read-only bit of a directory is the shell's mark of a customised
  // folder (Documents, Downloads), not a protection: such folders are
  // searched like any other.
  if (dir) return attr | kAttrDirectory;
  return attr | FileBits(a);
}

}  // namespace arv::host::win
