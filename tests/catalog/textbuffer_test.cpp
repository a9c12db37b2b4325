#include "catalog/textbuffer.h"

#include <gtest/gtest.h>

#include "host/console.h"

namespace arv {
namespace {

std::string Printed(const std::string& comment, bool ansi = false) {
  TextBuffer b;
  b.Init();
  b.AddString(comment);
  host::BeginCapture();
  b.Print(ansi);
  return host::EndCapture();
}

TEST(TextBuffer, LineEndsOfEveryConvention) {
  EXPECT_EQ(Printed("A\r\nB\r\n"), "A\r\nB\r\n");
  EXPECT_EQ(Printed("A\n\nB"), "A\r\nB");
  EXPECT_EQ(Printed("A\r\n\r\nB"), "A\r\n\r\nB");
  EXPECT_EQ(Printed("A\rB\rC"), "A\r\nB\r\nC");
  EXPECT_EQ(Printed(""), "");
}

TEST(TextBuffer, EscapeOnlyWithAnsiAndCapacity) {
  EXPECT_EQ(Printed("\x1b[31mred"), "[31mred");
  EXPECT_EQ(Printed("\x1b[31mred", true), "\x1b[31mred");
  TextBuffer b;
  b.Init();
  EXPECT_FALSE(b.HasText());
  for (int i = 0; i < 20000; ++i) b.AddChar('x');
  EXPECT_EQ(b.length, 16384);
  EXPECT_TRUE(b.HasText());
}

}  // namespace
}  // namespace arv
