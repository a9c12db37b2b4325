/*
 * Checks the text and byte helpers: numbers read from and written as text, member names cleaned
 * and turned into sort keys, letter case, and fields in either byte order. They are called
 * directly with literal input, and no settings are involved.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace arv {
namespace {

// "k" multiplies by 1024 and "m" by 1048576, "$" starts a hexadecimal number, and text that does
// not fit ends the reading. So "100kb" is 100 * 1024, but "1.5m" stops at the dot, before the
// suffix counts, and gives 1.
TEST(ParseNumber, SwitchValues) {
  struct Case {
    const char* text;
    i32 value;
  } cases[] = {{"100", 100}, {"2k", 2048},      {"1m", 1048576}, {"$ff", 255}, {"-5", -5},
               {"100kb", 102400}, {"1.5m", 1}, {"k", 0},         {"abc", 0},   {"", 0},
               {"$10", 16},  {"-2k", -2048},    {"$FF", 255},    {" 7", 7},    {"2147483647", 2147483647},
               {"99999999999", 999999999}};
  for (const Case& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << c.text;
}

TEST(ParseInt, LeadingInteger) {
  EXPECT_EQ(ParseInt("5EDT"), 5);
  EXPECT_EQ(ParseInt("-1"), -1);
  EXPECT_EQ(ParseInt(" +7x"), 7);
  EXPECT_EQ(ParseInt("94"), 94);
  EXPECT_EQ(ParseInt(""), 0);
  // The sum wraps at 16 bits, so 70000 comes back as 4464.
  EXPECT_EQ(ParseInt("70000"), 70000 - 65536);  // 16-bit accumulation
}

TEST(NumberTexts, HexTwoDigitsAndCounts) {
  EXPECT_EQ(HexLong(0x1234ABCD), "1234abcd");
  EXPECT_EQ(HexWord(0x00FF), "00ff");
  EXPECT_EQ(TwoDigits(7), "07");
  // The count is right-aligned in four columns and grows beyond them if it must; 0 reads "No", and
  // only 1 leaves off the plural "s".
  EXPECT_EQ(CountText(0, "File"), "  No Files.");
  EXPECT_EQ(CountText(1, "File"), "   1 File.");
  EXPECT_EQ(CountText(12, "File"), "  12 Files.");
  EXPECT_EQ(CountText(12345, "File"), "12345 Files.");
  EXPECT_EQ(CountText(0, "matched name"), "  No matched names.");
  EXPECT_EQ(CountText(1, "matched name"), "   1 matched name.");
  EXPECT_EQ(IntText(-42), "-42");
}

TEST(Names, MemberNameSanitizeAndKeys) {
  // The explicit length of 8 keeps the zero byte and "zz" in the input, which shows that the name
  // ends at the zero.
  EXPECT_EQ(MemberName(std::string("a/b c\0zz", 8)), "a\\b_c");
  EXPECT_EQ(MemberName("DIR\xFFNAME"), "DIR\\NAME");
  std::string mac = "a/b c\xA5";
  // Unlike MemberName, this leaves "/" as it is.
  SanitizeName(mac);
  EXPECT_EQ(mac, "a/b_c_");
  EXPECT_EQ(ExtFirstKey("README.TXT"), "TXTREADME.");
  // A name without extension gets a zero byte in front, so its key sorts before those with one.
  EXPECT_EQ(ExtFirstKey("MAKEFILE"), std::string("\0MAKEFILE", 9));
  EXPECT_EQ(ExtFirstKey("A.B.C"), "CA.B.");  // the extension follows the last dot
  EXPECT_EQ(SafeText("a\x1b[2J\x07z\x7f"), "a_[2J_z_");
}

TEST(Case, CountryUpperCase) {
  std::string s = "abc123-\x84\x81\x94\xA4\x83";
  UpperCountry(s);
  // Bytes above ASCII have capitals too, but 0x83 stays unchanged; LowerAscii below leaves such
  // bytes alone.
  EXPECT_EQ(s, "ABC123-\x8E\x9A\x99\xA5\x83");
  std::string l = "ABC\x8E";
  LowerAscii(l);
  EXPECT_EQ(l, "abc\x8E");
}

TEST(Fields, BothByteOrdersAndSwappedWords) {
  const u8 b[8] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};
  EXPECT_EQ(Le16(b), 0x3412u);
  EXPECT_EQ(Le32(b), 0x78563412u);
  EXPECT_EQ(Le64(b), 0xF0DEBC9A78563412ull);
  EXPECT_EQ(Be16(b), 0x1234u);
  EXPECT_EQ(Be32(b), 0x12345678u);
  EXPECT_EQ(Be64(b), 0x123456789ABCDEF0ull);
  // A high bit set stays a large value, never a negative one.
  const u8 high[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::int64_t{Le32(high)}, 4294967295);
  // The two 16-bit halves change places; the bytes within each keep their order.
  EXPECT_EQ(SwapWords(0x12345678u), 0x56781234u);
}

}  // namespace
}  // namespace arv
