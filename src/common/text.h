// Small text and number routines shared by the options, the readers and the
// listing. Each behaves exactly as the program's switches and formats expect.
#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/types.h"
#include "host/codepage.h"

namespace arv {

// Number parsing.
i32 ParseNumber(std::string_view text);  // switch values: decimal, $hex, k/m suffix
i64 ParseSizeBound(std::string_view text);  // the same, with k and m in 64 bits
bool IsSizeText(std::string_view text);     // a number ParseSizeBound reads whole
i32 ParseInt(std::string_view text);     // leading integer, 16-bit accumulation

// Number texts.
std::string IntText(i64 v);
std::string TwoDigits(u8 b);
std::string HexByte(u8 b);
std::string HexWord(u16 w);
std::string HexLong(u32 v);
// At least 8 lower-case hexadecimal digits, more when the value needs them.
std::string HexSize(i64 v);
std::string CountText(u32 n, std::string_view noun);

// Strings.
std::string Spaces(std::size_t n);
// The pieces of s between blanks (runs of blanks count as one).
std::vector<std::string> SplitBlanks(const std::string& s);
std::string DropLast(std::string s);
void TrimRight(std::string& s);
char LowerChar(char c);
void LowerAscii(std::string& s);
std::string LowerCopy(std::string s);
// The code page's upper-case tables and the terminal-safe form of text live
// with the code page in the host layer.
using host::SafeText;
using host::UpperCountry;
using host::UpperCountryChar;
using host::UpperFileName;
void SlashPath(std::string& s);
void SanitizeName(std::string& s);
// A stored name as a member name: cut at a NUL and at 2046 bytes, "/" and
// 0xFF as "\\", a blank as "_" (the listing's DOS form).
std::string MemberName(std::string_view bytes);
// The same into out, whose room is kept from one name to the next.
void MemberNameInto(std::string& out, std::string_view bytes);
// What MemberName makes of each byte.
const std::array<char, 256>& MemberNameBytes();
// The same with its blanks, as machine output gives it.
std::string MemberNameKeepingBlanks(std::string_view bytes);
std::string ExtFirstKey(const std::string& name);

// The CRC-32 of ZIP, gzip and PNG (polynomial 0xEDB88320).
u32 Crc32(std::string_view bytes);

}  // namespace arv
