#include "readers/cursor.h"

#include <gtest/gtest.h>

#include "host/codepage.h"

namespace {

using arv::Cursor;
using arv::u8;

TEST(Cursor, FieldsInOrderAndAShortReadEndsEverything) {
  const u8 b[] = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB, 'h', 'i'};
  Cursor c(b, sizeof b);
  EXPECT_EQ(c.Byte(), 0x01);
  EXPECT_EQ(c.Le16(), 0x1234);
  EXPECT_EQ(c.Le32(), 0x12345678u);
  EXPECT_EQ(c.Be16(), 0xAABB);
  Cursor sub = c.Sub(2);
  EXPECT_EQ(sub.Text(2), "hi");
  EXPECT_TRUE(c.AtEnd());
  EXPECT_FALSE(c.Short());
  EXPECT_FALSE(sub.Short());

  // Four bytes wanted, three left: nothing is taken, and no smaller read
  // after it succeeds either.
  Cursor d(b, 3);
  EXPECT_EQ(d.Le32(), 0u);
  EXPECT_TRUE(d.Short());
  EXPECT_EQ(d.Byte(), 0);
  EXPECT_EQ(d.Left(), 0u);
  Cursor e(b, 3);
  EXPECT_EQ(e.Take(4), nullptr);
  EXPECT_TRUE(e.Sub(1).Short());
  // A length beyond any size is refused, never wrapped.
  Cursor g(b, sizeof b);
  EXPECT_EQ(g.Take(~arv::u64{0}), nullptr);
  EXPECT_TRUE(g.Short());
}

TEST(Utf16, PairsLoneSurrogatesAndTheLimit) {
  const char16_t text[] = {u'A', 0xD83D, 0xDE00, 0xDC00, u'\u00E9'};
  std::string out;
  arv::host::AppendUtf16(out, text, 5);
  EXPECT_EQ(out, "A\xF0\x9F\x98\x80\xEF\xBF\xBD\xC3\xA9");
  std::string cut;
  arv::host::AppendUtf16(cut, text, 5, 2);  // whole characters up to the limit
  EXPECT_EQ(cut, "A\xF0\x9F\x98\x80");
}

}  // namespace
