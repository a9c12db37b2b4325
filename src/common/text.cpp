/*
 * Turns switch text into numbers, numbers into listing text, and raw member-name bytes into
 * backslash-separated names, with a sort key and a CRC-32 besides. ParseNumber, ParseSizeBound and
 * IsSizeText all rest on ReadNumber, whose result is the position where reading stopped, so a
 * suffix can be found and the digits before it read again. The member-name functions share one
 * byte map. Apart from constant tables, nothing is kept between calls.
 */
#include "common/text.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

namespace arv {

namespace {

// One reading of a signed 32-bit number, as the switch parser's number
// conversion does it. Returns 0 on success, else the 1-based position of the
// first character that does not belong to the number; value is 0 on failure.
std::size_t ReadNumber(std::string_view t, i32& value) {
  value = 0;
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    neg = t[i] == '-';
    ++i;
  }
  std::int64_t mag = 0;
  if (i < t.size() && t[i] == '$') {
    ++i;
    std::size_t first = i;
    // Only the low 32 bits are kept, so there is no range error in hex: "$ffffffff" gives -1.
    std::uint32_t h = 0;
    for (; i < t.size(); ++i) {
      char c = t[i];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else break;
      h = (h << 4) | static_cast<std::uint32_t>(d);
    }
    // A "$" with no digit after it fails too, at the position just past the "$".
    if (i == first || i != t.size()) return i + 1;
    std::uint32_t r = neg ? 0u - h : h;
    value = static_cast<i32>(r);
    return 0;
  }
  std::size_t first = i;
  const std::int64_t limit = neg ? 2147483648LL : 2147483647LL;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c < '0' || c > '9') break;
    mag = mag * 10 + (c - '0');
    // Checked after each digit, so mag cannot overflow its 64 bits. The digit that goes too far is
    // the one reported: 10 for "2147483648".
    if (mag > limit) return i + 1;
  }
  if (i == first || i != t.size()) return i + 1;
  value = static_cast<i32>(neg ? -mag : mag);
  return 0;
}

// The number and the suffix character after it (0 when there is none).
i32 NumberAndSuffix(std::string_view text, char& suffix) {
  std::string t(text);
  LowerAscii(t);
  i32 v = 0;
  std::size_t k = ReadNumber(t, v);
  suffix = 0;
  // For "64k" the first reading stops at 3, the suffix is "k" and the second reading takes "64".
  // Text that merely ends too soon, such as "-", gives a position past the end and so no suffix.
  // What follows the suffix is ignored.
  if (k != 0) {
    suffix = k <= t.size() ? t[k - 1] : 0;
    ReadNumber(std::string_view(t).substr(0, k - 1), v);
  }
  return v;
}

}  // namespace

// The product is unsigned and wraps at 32 bits: "4096m" gives 0.
i32 ParseNumber(std::string_view text) {
  char suffix;
  std::uint32_t u = static_cast<std::uint32_t>(NumberAndSuffix(text, suffix));
  if (suffix == 'm') u *= 1048576u;
  else if (suffix == 'k') u *= 1024u;
  return static_cast<i32>(u);
}

// Multiplied in 64 bits, so "4096m" gives 4294967296 where ParseNumber wraps.
i64 ParseSizeBound(std::string_view text) {
  char suffix;
  i64 v = NumberAndSuffix(text, suffix);
  if (suffix == 'm') v *= 1048576;
  else if (suffix == 'k') v *= 1024;
  return v;
}

// Stricter than the parsers, which return a value for whatever they are given: "10kb" is refused
// here, though ParseSizeBound reads it as 10240.
bool IsSizeText(std::string_view text) {
  std::string t(text);
  LowerAscii(t);
  i32 v = 0;
  const std::size_t k = ReadNumber(t, v);
  if (k == 0) return true;
  // Only a last k or m may follow the number.
  return k == t.size() && k > 1 && (t[k - 1] == 'k' || t[k - 1] == 'm') &&
         ReadNumber(std::string_view(t).substr(0, k - 1), v) == 0;
}

// Reading stops quietly at the first character that is no digit, and no digits give 0. The
// magnitude is kept in 16 bits, so "65537" gives 1; the sign is applied afterwards.
i32 ParseInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '+')) ++i;
  bool neg = false;
  if (i < text.size() && text[i] == '-') {
    neg = true;
    ++i;
  }
  u16 v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    v = static_cast<u16>(v * 10 + (text[i] - '0'));
  return neg ? -static_cast<i32>(v) : static_cast<i32>(v);
}

std::string IntText(i64 v) { return std::to_string(v); }

// b must be below 100; a larger value yields a first character beyond "9".
std::string TwoDigits(u8 b) {
  return std::string{static_cast<char>('0' + b / 10), static_cast<char>('0' + b % 10)};
}

std::string HexByte(u8 b) {
  static const char digits[] = "0123456789abcdef";
  return std::string{digits[b >> 4], digits[b & 15]};
}
std::string HexWord(u16 w) { return HexByte(static_cast<u8>(w >> 8)) + HexByte(static_cast<u8>(w)); }
std::string HexLong(u32 v) { return HexWord(static_cast<u16>(v >> 16)) + HexWord(static_cast<u16>(v)); }

std::string HexSize(i64 v) {
  // Values that fit 32 bits, signed or unsigned, take eight digits, so -1 is "ffffffff". Others
  // take as many digits as they need.
  if (v >= INT32_MIN && v <= static_cast<i64>(UINT32_MAX)) return HexLong(static_cast<u32>(v));
  std::string s;
  for (u64 u = static_cast<u64>(v); u != 0; u >>= 4) s.insert(s.begin(), "0123456789abcdef"[u & 15]);
  return s;
}

std::string CountText(u32 n, std::string_view noun) {
  std::string s;
  if (n == 0) {
    s = "  No";
  } else {
    s = std::to_string(n);
    // Right-aligned to four places, in line with "  No"; longer numbers are not cut.
    if (s.size() < 4) s.insert(0, 4 - s.size(), ' ');
  }
  s += ' ';
  s += noun;
  if (n != 1) s += 's';
  s += '.';
  return s;
}

std::string Spaces(std::size_t n) { return std::string(n, ' '); }

std::vector<std::string> SplitBlanks(const std::string& s) {
  std::vector<std::string> pieces;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    std::size_t j = s.find(' ', i);
    if (j == std::string::npos) j = s.size();
    // Blanks at the end leave i and j both at the size, which must not add an empty piece.
    if (j > i) pieces.push_back(s.substr(i, j - i));
    i = j;
  }
  return pieces;
}

std::string DropLast(std::string s) {
  if (!s.empty()) s.pop_back();
  return s;
}

void TrimRight(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

void LowerAscii(std::string& s) {
  for (char& c : s) c = LowerChar(c);
}

std::string LowerCopy(std::string s) {
  LowerAscii(s);
  return s;
}

void SlashPath(std::string& s) {
  for (char& c : s)
    if (c == '\\') c = '/';
}

void SanitizeName(std::string& s) {
  for (char& c : s) {
    u8 b = static_cast<u8>(c);
    if (b < 0x21 || b > 0x7E || c == '\\') c = '_';
  }
}

const std::array<char, 256>& MemberNameBytes() {
  // "/" and 0xFF separate directories as "\\" does; a blank becomes "_".
  static const auto kMap = [] {
    std::array<char, 256> m{};
    for (int c = 0; c < 256; ++c) m[c] = static_cast<char>(c);
    m['/'] = m[0xFF] = '\\';
    m[' '] = '_';
    return m;
  }();
  return kMap;
}

namespace {

void MapNameInto(std::string& s, std::string_view bytes, bool blanks) {
  std::size_t n = std::min(bytes.size(), kMaxMemberName);
  // A name ends at its first zero byte, looked for only within the length cap.
  if (const void* nul = std::memchr(bytes.data(), 0, n)) n = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data());
  const std::array<char, 256>& map = MemberNameBytes();
  s.assign(bytes.data(), n);
  for (char& c : s)
    if (c != ' ' || !blanks) c = map[static_cast<u8>(c)];
}

}  // namespace

std::string MemberName(std::string_view bytes) {
  std::string s;
  MapNameInto(s, bytes, false);
  return s;
}

void MemberNameInto(std::string& out, std::string_view bytes) { MapNameInto(out, bytes, false); }

std::string MemberNameKeepingBlanks(std::string_view bytes) {
  std::string s;
  MapNameInto(s, bytes, true);
  return s;
}

std::string ExtFirstKey(const std::string& name) {
  // The extension follows the last dot, as for patterns.
  std::size_t d = name.rfind('.');
  // The leading zero byte sorts names without a dot ahead of the others. "GAME.ZIP" becomes
  // "ZIPGAME.".
  if (d == std::string::npos) return std::string(1, '\0') + name;
  return name.substr(d + 1) + name.substr(0, d + 1);
}

u32 Crc32(std::string_view bytes) {
  static const auto table = [] {
    std::array<u32, 256> t{};
    for (u32 i = 0; i < 256; ++i) {
      u32 c = i;
      // Eight shifts, one for each bit of the index, using the reflected CRC-32 polynomial; the
      // main loop can then take a whole byte at a time.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  u32 c = 0xFFFFFFFFu;
  for (char b : bytes) c = table[(c ^ static_cast<u8>(b)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

}  // namespace arv
