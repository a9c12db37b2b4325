/*
 * Converts between code page 437 and UTF-8, folds letters to upper case and replaces control
 * characters for the terminal. One table of the upper 128 bytes serves both directions: it is
 * indexed on the way to Unicode and inverted at first use for the way back. UTF-8 input passes
 * through one strict decoder; a length of 0 from it means invalid, and the caller decides what
 * becomes of that byte. SafeText also asks the console about its present state, so its result can
 * differ between two moments of a run.
 */
#include "host/codepage.h"

#include <unordered_map>

#include "host/console.h"

namespace arv::host {

namespace {

const char16_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Built at the first call and kept until the process ends, so it can still be used while other
// static objects are destroyed.
const std::unordered_map<char32_t, unsigned char>& ReverseTable() {
  static const auto* table = [] {
    auto* m = new std::unordered_map<char32_t, unsigned char>;
    for (int i = 0; i < 128; ++i) (*m)[kHigh[i]] = static_cast<unsigned char>(0x80 + i);
    return m;
  }();
  return *table;
}

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when invalid.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
  // The caller must have i inside s. cp may hold a partial value when the result is 0, so test the
  // length before using it.
  unsigned char b = static_cast<unsigned char>(s[i]);
  std::size_t n;
  if (b < 0x80) { cp = b; return 1; }
  if ((b & 0xE0) == 0xC0) { n = 2; cp = b & 0x1F; }
  else if ((b & 0xF0) == 0xE0) { n = 3; cp = b & 0x0F; }
  else if ((b & 0xF8) == 0xF0) { n = 4; cp = b & 0x07; }
  else return 0;
  // A sequence cut off by the end of s is refused here, before the loop could read past it.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms and surrogates are not characters.
  static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  // The bytes C0 AF would give 0x2F with n = 2; that is below 0x80, so the pair is refused.
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// Upper-case forms of the code-page 437 bytes 0x80..0xFF. Letters whose
// capital exists in the code page map to it; everything else is unchanged.
struct UpperTable {
  unsigned char map[128];
  UpperTable() {
    for (int i = 0; i < 128; ++i) map[i] = static_cast<unsigned char>(0x80 + i);
    // Each pair is a small letter and its capital. A letter without a capital in the code page,
    // such as 0x85, has no pair and stays as it is.
    const unsigned char pairs[][2] = {{0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
                           {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}};
    for (auto& p : pairs) map[p[0] - 0x80] = p[1];
  }
};
const UpperTable kUpper;

}  // namespace

char32_t Cp437ToUnicode(unsigned char b) { return b < 0x80 ? b : kHigh[b - 0x80]; }

// The value is not checked, so a surrogate must be replaced beforehand, as AppendUtf16 does.
// 0x2592 takes the three-byte branch and gives E2 96 92.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The limit counts what out already holds and is tested before each character, so the last one can
// pass it by up to three bytes.
void AppendUtf16(std::string& out, const char16_t* units, std::size_t n, std::size_t limit) {
  for (std::size_t i = 0; i < n && out.size() < limit; ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
}

std::string HostToCp437(std::string_view host) {
  std::string out;
  // Each round of the loop takes at least one byte and adds exactly one, so this room is enough.
  out.reserve(host.size());
  const auto& rev = ReverseTable();
  for (std::size_t i = 0; i < host.size();) {
    char32_t cp;
    std::size_t n = DecodeUtf8(host, i, cp);
    if (n == 0) {
      // Only one byte is passed over, so decoding picks up again at once: C3 followed by "a" keeps
      // both bytes.
      out += host[i];
      ++i;
      continue;
    }
    i += n;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else {
      auto it = rev.find(cp);
      out += it == rev.end() ? '_' : static_cast<char>(it->second);
    }
  }
  return out;
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) out += c;
    else AppendUtf8(out, kHigh[b - 0x80]);
  }
  return out;
}

std::uint8_t UpperCountryChar(std::uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 32);
  if (c >= 0x80) return kUpper.map[c - 0x80];
  return c;
}

void UpperCountry(std::string& s) {
  for (char& c : s) c = static_cast<char>(UpperCountryChar(static_cast<std::uint8_t>(c)));
}

void UpperFileName(std::string& s) { UpperCountry(s); }

std::string SafeText(std::string_view s) {
  std::string r(s);
  // In the code page 0x80 to 0x9F are mostly letters, so they are given up only when a terminal
  // could take them for controls.
  const bool c1 = C1ReachesTerminal();
  for (char& c : r) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || (c1 && b >= 0x80 && b <= 0x9F)) c = '_';
  }
  return r;
}

bool IsUtf8Name(std::string_view s) {
  // Most names are ASCII, which is no UTF-8 name: one pass over the bytes.
  std::size_t high = 0;
  while (high < s.size() && static_cast<unsigned char>(s[high]) < 0x80) ++high;
  if (high == s.size()) return false;
  bool beyondAscii = false;
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp;
    std::size_t n = DecodeUtf8(s, i, cp);
    if (n == 0) return false;
    beyondAscii |= cp >= 0x80;
    i += n;
  }
  return beyondAscii;
}

std::string SafeUtf8Text(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp;
    std::size_t n = DecodeUtf8(s, i, cp);
    if (n == 0) {  // not UTF-8 after all: one byte, as safe as SafeText makes it
      r += SafeText(s.substr(i, 1));
      ++i;
      continue;
    }
    // The code point is tested, not the bytes: U+00C0 is C3 80, and its second byte is no control.
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) r += '_';
    else r.append(s.substr(i, n));
    i += n;
  }
  return r;
}

std::string SafeName(std::string_view s, bool utf8) { return utf8 ? SafeUtf8Text(s) : SafeText(s); }

std::size_t Utf8Prefix(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t chars = 0; i < s.size(); ++i) {
    // Stopping only where the next character begins keeps the last one whole: for 61 C3 A9 62 and
    // n = 2 the result is 3.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == n) break;
      ++chars;
    }
  }
  return i;
}

// Counts the bytes that begin a character, by the same test as Utf8Prefix, so that the two agree
// even on invalid text.
std::size_t Utf8Chars(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace arv::host
