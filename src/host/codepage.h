// Code page 437 and the host's UTF-8 names and terminal.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace arv::host {

// Unicode code point of a code-page 437 byte (0x00..0x7F map to themselves).
char32_t Cp437ToUnicode(unsigned char b);
// Append the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);
// Append n UTF-16 code units as UTF-8: a surrogate pair is one character,
// a surrogate without its partner U+FFFD. Characters are appended while
// out is shorter than limit bytes.
void AppendUtf16(std::string& out, const char16_t* units, std::size_t n, std::size_t limit = SIZE_MAX);
// Host name bytes (UTF-8) to code page 437: characters the code page has
// become their byte, others "_"; bytes that are not valid UTF-8 are kept as
// they are (old disks often hold names already in a DOS code page).
std::string HostToCp437(std::string_view host);
// Code page 437 text to UTF-8.
std::string Cp437ToUtf8(std::string_view text);

// Upper case as the country's table gives it: a to z, and the code page's
// accented small letters whose capitals it has.
std::uint8_t UpperCountryChar(std::uint8_t c);
void UpperCountry(std::string& s);
// The file-name table of code page 437 is the same as the country table.
void UpperFileName(std::string& s);

// Terminal-safe form of text that came from a file or a host name: control
// bytes (below 0x20) and DEL become "_".
std::string SafeText(std::string_view s);

// UTF-8 member names.
// Valid UTF-8 holding at least one character beyond ASCII.
bool IsUtf8Name(std::string_view s);
// The terminal-safe form of a UTF-8 name: the C0 and C1 control characters
// and DEL become "_".
std::string SafeUtf8Text(std::string_view s);
// The terminal-safe form of a member name in its character set.
std::string SafeName(std::string_view s, bool utf8);
// Bytes of the first n characters of UTF-8 text.
std::size_t Utf8Prefix(std::string_view s, std::size_t n);
// Characters (code points) of UTF-8 text.
std::size_t Utf8Chars(std::string_view s);

}  // namespace arv::host
