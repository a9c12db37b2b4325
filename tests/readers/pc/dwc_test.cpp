#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::DosTime;
using arvtest::ReadBytes;

struct Member {
  std::string name, path;
  std::uint32_t orig = 0, packed = 0;
  std::int32_t unixTime = 0;
  std::uint16_t crc = 0;
};

// The members' data (packed bytes, then the path text), the table of
// entries of entrySize bytes, the 27-byte trailer. count overrides the
// trailer's 32-bit count when it is not -1.
std::string MakeDwc(const std::vector<Member>& members, std::int32_t archiveTime, unsigned entrySize = 34,
                    std::int64_t count = -1) {
  Bytes b;
  b.fill(8, 'S');  // not text, so that the archive is looked for at the end
  b.u8(0x80);
  std::vector<std::uint32_t> positions;
  for (const Member& m : members) {
    positions.push_back(static_cast<std::uint32_t>(b.size()));
    b.fill(m.packed, 'p').str(m.path);
  }
  for (std::size_t i = 0; i < members.size(); ++i) {
    const Member& m = members[i];
    std::string name = m.name;
    name.resize(13, '\0');
    Bytes e;
    e.str(name).u32(m.orig).u32(static_cast<std::uint32_t>(m.unixTime)).u32(m.packed).u32(positions[i]);
    e.u8(2).u8(0).u8(static_cast<unsigned>(m.path.size())).u16(m.crc);
    std::string entry = e.str();
    entry.resize(entrySize, 'e');
    b.str(entry);
  }
  b.u16(27).u8(entrySize).zeros(13).u32(static_cast<std::uint32_t>(archiveTime));
  b.u32(count < 0 ? static_cast<std::uint32_t>(members.size()) : static_cast<std::uint32_t>(count)).str("DWC");
  return b.str();
}

constexpr std::int32_t kMay1996 = 832017600;  // 1996-05-13 20:00:00 UTC

TEST(DwcReader, EntryFieldsPathsAndArchiveDate) {
  arv::Archive& cat = ReadBytes(MakeDwc({{"README.TXT", "", 100, 60, kMay1996, 0xBEEF},
                                         {"MANUAL.DOC", "DOCS\\SUB\\", 300, 200, kMay1996 + 3600, 0x1234}},
                                        kMay1996 + 86400),
                                {"-z0"});
  EXPECT_EQ(cat.formatId, arv::FormatId::kDwc);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(cat.archiverName, "DWC");
  EXPECT_EQ(cat.resultCode, 25);
  EXPECT_EQ(static_cast<std::uint32_t>(cat.ArchiveTime()), DosTime(1996, 5, 14, 20, 0, 0));
  ASSERT_EQ(cat.count, 2);
  const arv::CatalogEntry& a = cat.Entry(1);
  EXPECT_EQ(a.path, "\\");  // no path text: at the root
  EXPECT_EQ(a.name, "README.TXT");
  EXPECT_EQ(a.origSize, 100);
  EXPECT_EQ(a.packedSize, 60);
  EXPECT_EQ(static_cast<std::uint32_t>(a.time), DosTime(1996, 5, 13, 20, 0, 0));
  EXPECT_EQ(a.crc, 0xBEEF);
  EXPECT_EQ(a.attr, arv::atArchive);
  EXPECT_EQ(a.hostOs, arv::HostOs::kUnknown);
  const arv::CatalogEntry& b = cat.Entry(2);
  EXPECT_EQ(b.path, "DOCS\\SUB\\");  // the path text after the member's data
  EXPECT_EQ(b.name, "MANUAL.DOC");
  EXPECT_EQ(static_cast<std::uint32_t>(b.time), DosTime(1996, 5, 13, 21, 0, 0));

  // Member and archive times follow the zone setting.
  arv::Archive& z = ReadBytes(MakeDwc({{"A", "", 1, 1, kMay1996, 0}}, kMay1996), {"-z5"});
  EXPECT_EQ(static_cast<std::uint32_t>(z.ArchiveTime()), DosTime(1996, 5, 13, 15, 0, 0));
  EXPECT_EQ(static_cast<std::uint32_t>(z.Entry(1).time), DosTime(1996, 5, 13, 15, 0, 0));
  std::string out = arvtest::ListBytes(MakeDwc({{"A", "", 1, 1, kMay1996, 0}}, kMay1996 + 86400), {"-z0"});
  EXPECT_NE(out.find("05-14-1996 08:00:00p     1 File."), std::string::npos) << out;
}

TEST(DwcReader, NamesFillingTheirFieldAndOddEntrySizes) {
  // A 13-byte name has no NUL; longer entries keep their fields in the
  // first 34 bytes and are stepped over whole.
  for (unsigned size : {34u, 40u, 50u, 64u, 255u}) {
    SCOPED_TRACE(size);
    arv::Archive& cat =
        ReadBytes(MakeDwc({{"ABCDEFGHI.TXT", "", 5, 5, kMay1996, 7}, {"B.TXT", "D\\", 6, 6, kMay1996, 8}}, 0, size));
    EXPECT_FALSE(cat.IsDamaged());
    ASSERT_EQ(cat.count, 2);
    EXPECT_EQ(cat.Entry(1).name, "ABCDEFGHI.TXT");
    EXPECT_EQ(cat.Entry(1).crc, 7);
    EXPECT_EQ(cat.Entry(2).path + cat.Entry(2).name, "D\\B.TXT");
    EXPECT_EQ(cat.Entry(2).origSize, 6);
  }
}

TEST(DwcReader, TrailersThatCannotBeRead) {
  const std::vector<Member> one = {{"A.TXT", "", 5, 5, kMay1996, 1}};
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      // Too short an entry: its fields would come from the next one.
      {"entry size below 34", MakeDwc(one, 0, 33)},
      {"entry size 0", MakeDwc(one, 0, 0)},
      // A count whose table would start before the file.
      {"count too large", MakeDwc(one, 0, 34, 0x10001)},
      {"count over 16 bits", MakeDwc(one, 0, 34, 0xFFFFFFFF)},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(c.bytes);
    EXPECT_EQ(cat.formatId, arv::FormatId::kDwc) << c.what;
    EXPECT_TRUE(cat.IsDamaged()) << c.what;
    EXPECT_EQ(cat.count, 0) << c.what;
    // The trailer itself is sound: the archive is a damaged DWC archive.
    EXPECT_EQ(cat.archiverName, "DWC") << c.what;
  }
}

TEST(DwcReader, RejectedEntriesAreSkipped) {
  // The middle entry has an original size but no packed bytes.
  arv::Archive& cat = ReadBytes(MakeDwc({{"A", "", 1, 1, 0, 0}, {"B", "", 9, 0, 0, 0}, {"C", "", 2, 2, 0, 0}}, 0));
  EXPECT_TRUE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).name, "A");
  EXPECT_EQ(cat.Entry(2).name, "C");
}

TEST(DwcReader, SelfExtractingFixture) {
  arvtest::RunResult r = arvtest::RunArv({arvtest::FixturePath("pc/dwc/sfx.exe"), "-mx"});
  EXPECT_NE(r.out.find("(Self-Extracting DWC Archive)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" DOCS\\MANUAL.TXT\r\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("damaged"), std::string::npos) << r.out;
}

}  // namespace
