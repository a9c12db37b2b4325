// The wide, bare, tree and raw lists over a ZIP with nested directories.
#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"
#include "support/zipbuild.h"

namespace {

using arvtest::Crlf;
using arvtest::ListBytes;
using arvtest::Member;

// The listing part of the output: what follows the identification line.
std::string ListPart(const std::string& out) {
  std::size_t k = out.find(")\r\n");
  return k == std::string::npos ? out : out.substr(k + 3);
}

std::string Nested() {
  std::vector<Member> ms;
  for (const char* n : {"README.TXT", "src/main.c", "src/util/str.c", "src/util/str.h", "docs/guide.txt",
                        "src/Makefile"}) {
    Member m{n, 10, 5, 0, 0};
    m.external = 0x20;
    ms.push_back(m);
  }
  return arvtest::MakeZip(ms);
}

TEST(WideAndBare, Lists) {
  // Five 16-wide cells make an 80-column line; the cells carry no line ends.
  std::string wide = ListPart(ListBytes(Nested(), {"-w"}));
  std::string cells;
  for (const char* n : {"README.TXT", "main.c", "str.c", "str.h", "guide.txt", "Makefile"})
    cells += n + std::string(16 - std::string(n).size(), ' ');
  EXPECT_EQ(wide, "\r\n" + cells + "\r\n\r\n   6 Files.\r\n");
  // One name over 16 characters makes every cell 20 wide.
  std::string longer = ListPart(ListBytes(arvtest::MakeZip({Member{"SEVENTEEN_CHARS.X", 1, 1, 0, 0}}), {"-w"}));
  EXPECT_EQ(longer, "\r\nSEVENTEEN_CHARS.X   \r\n\r\n   1 File.\r\n");
  // Bare: one name per line; with -fp the path, with -fu slashes.
  EXPECT_EQ(ListPart(ListBytes(Nested(), {"-b"})),
            Crlf("\nREADME.TXT\nmain.c\nstr.c\nstr.h\nguide.txt\nMakefile\n"));
  EXPECT_EQ(ListPart(ListBytes(Nested(), {"-b", "-fp"})),
            Crlf("\n\\README.TXT\nsrc\\main.c\nsrc\\util\\str.c\nsrc\\util\\str.h\ndocs\\guide.txt\nsrc\\Makefile\n"));
  EXPECT_EQ(ListPart(ListBytes(Nested(), {"-b", "-fp", "-fu"})),
            Crlf("\n/README.TXT\nsrc/main.c\nsrc/util/str.c\nsrc/util/str.h\ndocs/guide.txt\nsrc/Makefile\n"));
  // Wide and bare together: bare, without paths; the filter applies.
  EXPECT_EQ(ListPart(ListBytes(Nested(), {"-w", "-b", "-fp", "*.c"})), Crlf("\nmain.c\nstr.c\n"));
  // -mq: no leading empty line.
  EXPECT_EQ(ListBytes(Nested(), {"-b", "-mq", "*.h"}), Crlf("str.h\n"));
  // Upper case with -l-.
  EXPECT_EQ(ListPart(ListBytes(Nested(), {"-b", "-l-", "m*"})), Crlf("\nMAIN.C\nMAKEFILE\n"));
}

TEST(TreeList, DirectoriesFilesAndDepth) {
  // Directories once each, in order of first appearance, upper case.
  EXPECT_EQ(ListPart(ListBytes(Nested(), {"-t"})),
            Crlf("\n\n"
                 "\xC3\xC4\xC4SRC\n"
                 "\xB3  \xC0\xC4\xC4UTIL\n"
                 "\xC0\xC4\xC4" "DOCS\n"));
  EXPECT_EQ(ListPart(ListBytes(Nested(), {"-t", "-td1", "-tp"})),
            Crlf("\n\n"
                 "\xC3\xC4\xC4SRC\n"
                 "\xC0\xC4\xC4" "DOCS\n"));
  // -td shows files too; a member at the root is a top-level node.
  EXPECT_EQ(ListPart(ListBytes(Nested(), {"-td1"})),
            Crlf("\n\n"
                 "\xC3\xC4\xC4\tREADME.TXT\n"
                 "\xC3\xC4\xC4SRC\n"
                 "\xC0\xC4\xC4" "DOCS\n"));
  // With files: each under its directory after a TAB; root members at the
  // top level; -l+ lower case.
  EXPECT_EQ(ListPart(ListBytes(Nested(), {"-tf", "-l+"})),
            Crlf("\n\n"
                 "\xC3\xC4\xC4\treadme.txt\n"
                 "\xC3\xC4\xC4src\n"
                 "\xB3  \xC3\xC4\xC4\tmain.c\n"
                 "\xB3  \xC3\xC4\xC4util\n"
                 "\xB3  \xB3  \xC3\xC4\xC4\tstr.c\n"
                 "\xB3  \xB3  \xC0\xC4\xC4\tstr.h\n"
                 "\xB3  \xC0\xC4\xC4\tmakefile\n"
                 "\xC0\xC4\xC4" "docs\n"
                 "   \xC0\xC4\xC4\tguide.txt\n"));
  // The tree does not filter; with no entries at all it prints nothing.
  EXPECT_NE(ListPart(ListBytes(Nested(), {"-t", "-s999999"})).find("UTIL"), std::string::npos);
  arvtest::Bytes rejected;
  // (A local header the file ends inside: no entry.)
  rejected.str("PK\x03\x04").u16(20).u16(0).u16(0).u32(0).u32(0).u32(10).u32(10).u16(200).u16(0).str("A");
  EXPECT_EQ(ListPart(ListBytes(rejected.str() + std::string(40, 'z'), {"-t"})),
            "\r\n\xFE This file is either damaged, incompatable, or not an archive.\r\n");
}

TEST(TreeList, DeepPathsKeepTheirDrawing) {
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "d/";
  std::string out = ListPart(ListBytes(arvtest::MakeZip({Member{deep + "x", 1, 1, 0, 0}, Member{"e/y", 1, 1, 0, 0}}), {"-t"}));
  // Level 40 is drawn with the same prefix rules as the first 31.
  std::string level40 = "\xB3  " + std::string(38 * 3, ' ') + "\xC0\xC4\xC4" "D\r\n";
  EXPECT_NE(out.find(level40), std::string::npos);
}

TEST(RawList, HexFields) {
  Member m{"README.TXT", 1000, 250, 0xFFFFFFFF, 0x1C8E5A31};
  m.external = 0x20;
  EXPECT_EQ(ListPart(ListBytes(arvtest::MakeZip({m}), {"-mx"})),
            "000003e8 000000fa 0020 1c8e5a31 ffffffff \\README.TXT\r\n");
  // Unfiltered, and the tree takes precedence over it.
  EXPECT_NE(ListPart(ListBytes(arvtest::MakeZip({m}), {"-mx", "*.DOC"})).find("README.TXT"), std::string::npos);
  EXPECT_EQ(ListPart(ListBytes(Nested(), {"-mx", "-t", "-td1"})).find("000"), std::string::npos);
}

}  // namespace
