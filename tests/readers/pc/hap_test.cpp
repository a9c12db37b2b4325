/*
 * Checks the HAP reader on a stored fixture and on archives assembled in memory. ArchiveHeader and
 * Member produce raw bytes, the Damage cases join them into whole files, and ReadBytes turns each
 * into a catalog whose entries, count and damage flag are compared. Entries are numbered from 1,
 * and a refused member takes no number.
 */
#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::DosTime;
using arvtest::ReadBytes;

std::string ArchiveHeader() { return Bytes().str("\x91\x33HF").zeros(11); }

// The fixed part is 40 bytes: packed size at offset 4, attribute at 17, time at 18, original size
// at 22, name at 26. Damage cuts a header at 39 bytes, so it depends on this length.
std::string Member(const std::string& name, std::uint32_t orig, std::uint32_t packed, std::uint32_t time,
                   unsigned attr, bool withData = true) {
  std::string field = name;
  // Pads a short name with NULs; a 14-character name gets no terminator.
  field.resize(14, '\0');
  Bytes b;
  b.zeros(4).u32(packed).zeros(9).u8(attr).u32(time).u32(orig).str(field);
  // Left out for a packed size such as 0x7FFFFFF0, which would need almost 2 GB of fill.
  if (withData) b.fill(packed, 'd');
  return b;
}

// basic.hap is written by make.py from the header layout.
TEST(HapReader, FixtureMembers) {
  std::string bytes = arvtest::ReadFile(arvtest::FixturePath("pc/hap/basic.hap"));
  arv::Archive& cat = ReadBytes(bytes);
  EXPECT_EQ(cat.formatId, arv::FormatId::kHap);
  EXPECT_EQ(cat.archiverName, "Hamarsoft HAP v3");
  EXPECT_EQ(cat.resultCode, 30);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_FALSE(cat.status.Has(arv::Status::kCrc32));
  ASSERT_EQ(cat.count, 4);
  const arv::CatalogEntry& hidden = cat.Entry(2);
  EXPECT_EQ(hidden.name, "HIDDEN.SYS");
  EXPECT_EQ(hidden.origSize, 100);
  EXPECT_EQ(hidden.packedSize, 100);
  EXPECT_EQ(hidden.attr, 0x27);
  EXPECT_EQ(static_cast<std::uint32_t>(hidden.time), DosTime(1993, 2, 11, 8, 16, 2));
  EXPECT_EQ(hidden.crc, -1);
  EXPECT_EQ(hidden.hostOs, arv::HostOs::kUnknown);
  // A name that fills its field has all 14 characters.
  EXPECT_EQ(cat.Entry(3).name, "FOURTEENCHARS.");
  EXPECT_EQ(cat.Entry(4).origSize, 0);
  // No check value and no host: both columns stay blank.
  std::string out = arvtest::ListBytes(bytes, {"-vn+16hs"});
  EXPECT_NE(out.find("\r\nHIDDEN.SYS\r\n"), std::string::npos) << out;
}

TEST(HapReader, Damage) {
  std::string a = Member("A.TXT", 10, 10, 0, 0x20);
  std::string b = Member("B.TXT", 20, 20, 0, 0x20);
  struct Case {
    const char* what;
    std::string bytes;
    int count;
    bool damaged;
  } cases[] = {
      {"whole", ArchiveHeader() + a + b, 2, false},
      {"last header cut short", ArchiveHeader() + a + b.substr(0, 39), 1, true},
      {"a refused member, and the walk goes on", ArchiveHeader() + Member("ZERO", 5, 0, 0, 0x20) + a, 1, true},
      {"a packed size beyond the file", ArchiveHeader() + a + Member("BIG", 5, 0x7FFFFFF0, 0, 0x20, false), 1, true},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(c.bytes);
    EXPECT_EQ(cat.formatId, arv::FormatId::kHap) << c.what;
    EXPECT_EQ(cat.count, c.count) << c.what;
    EXPECT_EQ(cat.IsDamaged(), c.damaged) << c.what;
    // Holds in the refused case too: ZERO comes first but has no entry, so A.TXT is number 1.
    EXPECT_EQ(cat.Entry(1).name, "A.TXT") << c.what;
  }
}

}  // namespace
