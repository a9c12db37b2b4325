#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;

struct Member {
  std::string name;
  std::uint32_t orig = 0, packed = 0, time = 0;
  std::uint16_t crc = 0;
  unsigned attr = 0x20, flags = 0;
  unsigned version = 2;
};

// The main header (signature, size, flags, an optional comment counted in
// the size), then each file header with its name and packed data.
std::string MakeRar(const std::vector<Member>& members, unsigned flags = 0, const std::string& comment = "") {
  Bytes b;
  b.str("RE~^");
  if (comment.empty()) b.u16(7).u8(flags);
  else b.u16(static_cast<unsigned>(9 + comment.size())).u8(flags | 2).u16(static_cast<unsigned>(comment.size())).str(comment);
  for (const Member& m : members) {
    b.u32(m.packed).u32(m.orig).u16(m.crc).u16(static_cast<unsigned>(21 + m.name.size())).u32(m.time).u8(m.attr)
        .u8(m.flags).u8(m.version).u8(static_cast<unsigned>(m.name.size())).u8(0).str(m.name).fill(m.packed, 'p');
  }
  return b.str();
}

const std::string kNoComment;

// The fixtures, written by make.py from the header layout (lsar knows the
// signature but cannot read this format). The values are those make.py
// stores: sizes of the stored data, its 16-bit checksums, the DOS stamps
// and attribute bytes.
TEST(RarReader, FixtureListings) {
  struct Case {
    const char* file;
    const char* raw;
    const char* note;
  } cases[] = {
      {"pc/rar/basic.rar",
       "\xFE Examined BASIC.RAR (RAR Archive)\r\n"
       "00000080 00000080 0020 1cb14d25 0000584a \\README.TXT\r\n"
       "000002bc 000002bc 0021 1d028076 000000db DOCS\\MANUAL.DOC\r\n"
       "00000000 00000000 0020 1b980000 00000000 \\EMPTY.DAT\r\n"
       "00000040 00000040 0022 1e2938e3 00009f5b DOCS\\SUB\\SECRET.TXT\r\n\r\n",
       "\xFE This archive contains passworded files.\r\n"},
      {"pc/rar/volume.rar",
       "\xFE Examined VOLUME.RAR (RAR Archive)\r\n"
       "00000015 00000015 0020 1e631861 00004f1f \\WHOLE.TXT\r\n"
       "000000c8 000000c8 0020 1e631880 00000036 \\BIG.BIN\r\n\r\n",
       "\xFE This file is part of a multipartite archive.\r\n"},
  };
  for (const Case& c : cases) {
    arvtest::RunResult r = arvtest::RunArv({arvtest::FixturePath(c.file), "-mx"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find(c.raw), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.note), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("damaged"), std::string::npos) << r.out;
  }
  // The encrypted member is marked in the listing.
  std::string out = arvtest::ListBytes(arvtest::ReadFile(arvtest::FixturePath("pc/rar/basic.rar")));
  EXPECT_NE(out.find("SECRET.TXT *"), std::string::npos) << out;
}

TEST(RarReader, EntryFields) {
  const std::uint32_t t = arvtest::DosTime(1996, 4, 30, 18, 2, 40);
  Member a{"DIR\\FILE.TXT", 1000, 400, t, 0xCAFE, 0x27};
  Member b{"name with/slash", 1, 1, 0, 0, 0x00};
  b.version = 0;  // what the members need does not show in the archiver text
  arv::Archive& cat = ReadBytes(MakeRar({a, b}, 0, "a comment inside the main header"));
  EXPECT_EQ(cat.formatId, arv::FormatId::kRar);
  EXPECT_EQ(cat.archiverName, "RAR");
  EXPECT_EQ(cat.resultCode, 68);
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  const arv::CatalogEntry& e = cat.Entry(1);
  EXPECT_EQ(e.path, "DIR\\");
  EXPECT_EQ(e.name, "FILE.TXT");
  EXPECT_EQ(e.origSize, 1000);
  EXPECT_EQ(e.packedSize, 400);
  EXPECT_EQ(static_cast<std::uint32_t>(e.time), t);
  EXPECT_EQ(e.crc, 0xCAFE);
  EXPECT_EQ(e.attr, 0x27);
  EXPECT_EQ(e.hostOs, arv::HostOs::kUnknown);
  // The name is taken as stored: no blank or slash is converted.
  EXPECT_EQ(cat.Entry(2).path, "\\");
  EXPECT_EQ(cat.Entry(2).name, "name with/slash");
  EXPECT_EQ(cat.Entry(2).attr, 0);
}

TEST(RarReader, ArchiveAndMemberFlags) {
  struct Case {
    const char* what;
    unsigned mainFlags, fileFlags;
    bool multiVolume, authenticity, encrypted;
  } cases[] = {
      {"plain", 0, 0, false, false, false},
      {"volume flag", 0x01, 0, true, false, false},
      {"continued from the previous volume", 0, 0x01, true, false, false},
      {"continued in the next volume", 0, 0x02, true, false, false},
      {"authenticity", 0x10, 0, false, true, false},
      {"password", 0, 0x04, false, false, true},
      {"solid and locked", 0x0C, 0x10, false, false, false},
  };
  for (const Case& c : cases) {
    Member m{"A", 10, 10};
    m.flags = c.fileFlags;
    arv::Archive& cat = ReadBytes(MakeRar({Member{"FIRST", 1, 1}, m}, c.mainFlags));
    ASSERT_EQ(cat.count, 2) << c.what;
    EXPECT_EQ(cat.status.Has(arv::Status::kMultiVolume), c.multiVolume) << c.what;
    EXPECT_EQ(cat.status.Has(arv::Status::kAuthenticity), c.authenticity) << c.what;
    EXPECT_EQ((cat.Entry(2).attr & arv::atEncrypted) != 0, c.encrypted) << c.what;
    EXPECT_EQ(cat.status.Has(arv::Status::kPassworded), c.encrypted) << c.what;
  }
  std::string out = arvtest::ListBytes(MakeRar({Member{"A", 10, 10}}, 0x10));
  EXPECT_NE(out.find("\xFE This archive contains authentication information.\r\n"), std::string::npos) << out;
}

TEST(RarReader, SelfExtractingHeadersStartAfterTheMainHeader) {
  Bytes exe;
  exe.str("MZ").u16(44).u16(2).zeros(512 + 44 - 6);  // an image of 556 bytes
  std::string rar = MakeRar({Member{"ONE", 3, 3}, Member{"TWO", 4, 4}}, 0, "comment");
  arv::Archive& cat = ReadBytes(exe.str() + rar);
  EXPECT_EQ(cat.formatId, arv::FormatId::kRar);
  EXPECT_EQ(cat.dataOffset, 556);
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).name, "ONE");
  EXPECT_EQ(cat.Entry(2).name, "TWO");
  EXPECT_NE(arvtest::ListBytes(exe.str() + rar).find("(Self-Extracting RAR Archive)"), std::string::npos);
}

// Nothing tests a header: the sizes must lead on, or the archive is damaged.
TEST(RarReader, HeadersThatDoNotLeadOn) {
  std::string good = MakeRar({Member{"A", 5, 5}, Member{"B", 6, 6}}, 0, std::string(30, 'c'));
  struct Case {
    const char* what;
    std::string tail;
    bool damaged;
    int count;
  } cases[] = {
      // Padding to a whole block is no member and no damage.
      {"zero padding after the members", std::string(64, '\0'), false, 2},
      {"0x1A padding after the members", std::string(64, '\x1A'), false, 2},
      // A header too short for its own fields and name is no header.
      {"bytes that are no header", std::string(40, 'j'), true, 2},
      {"a header size of 0 before padding", Bytes().u32(5).u32(5).u16(0).u16(0).zeros(7).u8(1).u8(0).str("Z").zeros(9).str(),
       true, 2},
      {"packed size cancelling the header size", Bytes().u32(static_cast<std::uint32_t>(-30)).u32(0).u16(0).u16(30)
                                                     .zeros(7).u8(4).u8(0).str("BACK").zeros(10).str(),
       true, 2},
      {"packed size beyond the file", Bytes().u32(0x7FFFFFFF).u32(0x7FFFFFFF).u16(0).u16(0xFFFF).zeros(7).u8(3).u8(0)
                                          .str("BIG").str(),
       true, 2},
      {"nothing after the members", "", false, 2},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(good + c.tail);
    EXPECT_EQ(cat.IsDamaged(), c.damaged) << c.what;
    EXPECT_EQ(cat.count, c.count) << c.what;
  }
}

TEST(RarReader, ArchiveWithoutMembers) {
  // Only a main header with its comment: no member, no damage.
  std::string rar = MakeRar({}, 0, "an archive that holds nothing but this comment");
  arv::Archive& cat = ReadBytes(rar);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(cat.count, 0);
  // A main header size beyond the file reads nothing either.
  std::string beyond = rar;
  beyond[4] = '\xFF';
  beyond[5] = '\x7F';
  arv::Archive& cat2 = ReadBytes(beyond);
  EXPECT_FALSE(cat2.IsDamaged());
  EXPECT_EQ(cat2.count, 0);
}

}  // namespace
