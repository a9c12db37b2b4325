#include <gtest/gtest.h>

#include "readers/mac/macbuild.h"
#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::ReadBytes;

std::string Fixture(const std::string& name) { return arvtest::ReadFile(arvtest::FixturePath(name)); }

// note.hqx: macutils' binhex of a TEXT file "Read Me<0xA5> first" with a
// 216-byte data fork and a 200-byte resource fork (make.py).
TEST(EncodedText, BinHexSingleFile) {
  const std::string text = Fixture("mac/binhex/note.hqx");
  arv::Archive& plain = ReadBytes(text);
  EXPECT_EQ(plain.formatId, arv::FormatId::kAsciiText);
  EXPECT_EQ(plain.archiverName, "ASCII Text");
  EXPECT_EQ(plain.resultCode, 16);
  EXPECT_EQ(plain.count, 0);

  arv::Archive& cat = ReadBytes(text, {"-mt"});
  EXPECT_EQ(cat.formatId, arv::FormatId::kBinHex);
  EXPECT_EQ(cat.archiverName, "BinHex");
  EXPECT_EQ(cat.resultCode, 58);
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 1);
  const arv::CatalogEntry& e = cat.Entry(1);
  EXPECT_EQ(e.path + e.name, "\\Read_Me__first");
  EXPECT_EQ(e.origSize, 216 + 200);
  EXPECT_EQ(e.packedSize, static_cast<arv::i32>(text.size()));
  EXPECT_EQ(e.time, -1);
  EXPECT_EQ(e.crc, -1);
  EXPECT_EQ(e.attr, arv::atNone);
  EXPECT_EQ(e.hostOs, arv::HostOs::kUnknown);

  const std::string out = arvtest::ListBytes(text, {"-mt"}, "\\T\\NOTE.HQX");
  EXPECT_NE(out.find("(BinHex Archive)"), std::string::npos) << out;
  EXPECT_NE(out.find("       416         674  1.620                        Read_Me__first\r\n"), std::string::npos)
      << out;
  EXPECT_NE(arvtest::ListBytes(text, {}, "\\T\\NOTE.HQX").find("(ASCII Text File)"), std::string::npos);
}

// Which reader a block goes to: its type, its creator and, for
// applications, the first word of its data fork.
TEST(EncodedText, RoutingByTypeCreatorAndFirstWord) {
  struct Case {
    const char* fixture;
    const char* archiver;
    arv::u16 count;
  } cases[] = {
      {"mac/stuffit/basic.hqx", "BinHex StuffIt!", 3},       // type SIT!
      {"mac/stuffit/sea.hqx", "BinHex StuffIt!", 3},         // APPL, "SI"
      {"mac/compactpro/basic.hqx", "BinHex Compact-Pro", 3}, // PACT
      {"mac/compactpro/sea.hqx", "BinHex Compact-Pro", 3},   // APPL, 01 01
      {"mac/diskdoubler/basic.hqx", "BinHex DiskDoubler", 3}, // APPL, DSEA, "DD"
      {"mac/diskdoubler/other.hqx", "BinHex", 1},            // APPL, "DD", another creator
      {"mac/binhex/tool.hqx", "BinHex", 1},                  // APPL holding no archive
      {"mac/binhex/runs.hqx", "BinHex", 1},                  // a type no row names
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(Fixture(c.fixture), {"-mt"});
    EXPECT_EQ(cat.archiverName, c.archiver) << c.fixture;
    EXPECT_EQ(cat.count, c.count) << c.fixture;
    EXPECT_EQ(cat.resultCode, 58) << c.fixture;
    EXPECT_EQ(cat.formatId, arv::FormatId::kBinHex) << c.fixture;
    EXPECT_FALSE(cat.IsDamaged()) << c.fixture;
  }
  // "SITD" goes to the StuffIt reader too.
  const std::string sit = Fixture("mac/stuffit/basic.sit");
  arv::Archive& sitd = ReadBytes(macbuild::BinHex("x.sit", "SITD", "SIT!", sit), {"-mt"});
  EXPECT_EQ(sitd.archiverName, "BinHex StuffIt!");
  EXPECT_EQ(sitd.count, 3);
}

TEST(EncodedText, WhereTheScanLooks) {
  // The announcing line after other lines (CR LF line ends).
  arv::Archive& mail = ReadBytes(Fixture("mac/binhex/mail.hqx"), {"-mt"});
  ASSERT_EQ(mail.count, 1);
  EXPECT_EQ(mail.Entry(1).name, "Mailed_file");

  // In lower case the line announces nothing.
  std::string lower = macbuild::BinHex("Lower", "TEXT", "ttxt", "data");
  lower[1] = 't';
  arv::Archive& l = ReadBytes(lower, {"-mt"});
  EXPECT_EQ(l.formatId, arv::FormatId::kAsciiText);
  EXPECT_EQ(l.archiverName, "ASCII Text");
  EXPECT_EQ(l.count, 0);

  // An AR7 line before a BinHex block makes the file AR7.
  arv::Archive& ar7 = ReadBytes(Fixture("mac/ar7/first.ar7"), {"-mt"});
  EXPECT_EQ(ar7.archiverName, "AR7");
  EXPECT_EQ(ar7.formatId, arv::FormatId::kAr7);
  EXPECT_EQ(ar7.count, 1);

  // Text with neither stays text.
  arv::Archive& t = ReadBytes("Just a letter.\r\nNothing encoded here at all.\r\n", {"-mt"});
  EXPECT_EQ(t.formatId, arv::FormatId::kAsciiText);
  EXPECT_EQ(t.resultCode, 16);
}

TEST(EncodedText, DamagedBlocks) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"header check value wrong", Fixture("mac/binhex/badcrc.hqx")},
      {"block ends inside the header", Fixture("mac/binhex/cut.hqx")},
      {"no ':' after the announcing line",
       std::string(macbuild::kAnnounce) + "\r\nThe data went missing in the mail.\r\n"},
      {"':' and nothing after it", std::string(macbuild::kAnnounce) + "\r\n:\r\n"},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(c.text, {"-mt"});
    EXPECT_TRUE(cat.IsDamaged()) << c.what;
    EXPECT_EQ(cat.count, 0) << c.what;
    EXPECT_EQ(cat.archiverName, "BinHex") << c.what;
    EXPECT_EQ(cat.resultCode, 58) << c.what;
    EXPECT_EQ(cat.formatId, arv::FormatId::kBinHex) << c.what;
  }
  const std::string out = arvtest::ListBytes(Fixture("mac/binhex/badcrc.hqx"), {"-mt"}, "\\T\\BAD.HQX");
  EXPECT_NE(out.find("(Possible BinHex Archive)"), std::string::npos) << out;
  EXPECT_NE(out.find(" This file is either damaged, incompatable, or not an archive."), std::string::npos);
}

}  // namespace
