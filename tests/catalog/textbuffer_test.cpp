#include "catalog/textbuffer.h"

#include <gtest/gtest.h>

#include "host/console.h"

namespace arv {
namespace {

std::string Printed(const std::string& comment) {
  TextBuffer b;
  b.Init();
  b.AddString(comment);
  host::BeginCapture();
  b.Print();
  return host::EndCapture();
}

TEST(TextBuffer, LineEndsOfEveryConvention) {
  EXPECT_EQ(Printed("A\r\nB\r\n"), "A\r\nB\r\n");
  // Two bare line feeds count as one line end, unlike two CR LF pairs.
  EXPECT_EQ(Printed("A\n\nB"), "A\r\nB");
  EXPECT_EQ(Printed("A\r\n\r\nB"), "A\r\n\r\nB");
  EXPECT_EQ(Printed("A\rB\rC"), "A\r\nB\r\nC");
  EXPECT_EQ(Printed(""), "");
}

// No control byte of a comment reaches the terminal (with -a neither: the
// colours are the program's own): tabs and line ends stay, the others are
// shown in caret form; code-page letters stay.
TEST(TextBuffer, ControlsInCaretFormAndCapacity) {
  EXPECT_EQ(Printed("\x1b[31mred"), "^[[31mred");
  EXPECT_EQ(Printed(std::string("a\0b\x07\x08\x0c\x7f\tc\x1a", 10)), "a^@b^G^H^L^?\tc^Z");
  EXPECT_EQ(Printed("\x9b\x9d\x81"), "\x9b\x9d\x81");
  TextBuffer b;
  b.Init();
  EXPECT_FALSE(b.HasText());
  for (int i = 0; i < 20000; ++i) b.AddChar('x');
  EXPECT_EQ(b.length, 16384);
  EXPECT_TRUE(b.HasText());
}

}  // namespace
}  // namespace arv
