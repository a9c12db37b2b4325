/*
 * Builds ACE archives byte by byte in memory and checks the catalog the reader makes of them.
 * Every block, whether main header, member or recovery record, goes through one framing helper, so
 * its size field matches its fields unless a test supplies raw bytes. The archive builder joins a
 * main header, the members and a free tail, and the tests use that tail for blocks or damage the
 * member builder can't express. The cases cover entry fields, flags, skipped headers and 64-bit
 * sizes, and how the walk ends on padding or damage.
 */
#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;

// A header: CRC16 (not checked by the reader; a value whose low byte no
// table rule takes), the size of what follows it, then type and flags and
// the type's fields.
std::string Header(unsigned type, unsigned flags, const std::string& fields) {
  // The size counts the type byte and the two flag bytes as well as the fields, but not the CRC or
  // itself. The default main header has 24 bytes of fields, so it stores 27 and takes up 31 bytes.
  return Bytes().u16(0x4242).u16(static_cast<unsigned>(3 + fields.size())).u8(type).u16(flags).str(fields);
}

// The version byte holds major and minor as tens and units: 20 is listed as v2.0, 10 as v1.0. The
// closing zero byte is the length of an empty authenticity string.
std::string Main(unsigned flags = 0, unsigned versionCreated = 20, unsigned host = 2) {
  return Header(0, flags, Bytes().str("**ACE**").u8(10).u8(versionCreated).u8(host).u8(0).u32(0).zeros(8).u8(0).str());
}

// Tests fill this by position in brace lists, so a new field belongs at the end; one put earlier
// would shift the values of existing lists.
struct File {
  std::string name;
  std::string data;
  std::uint32_t time = 0, attr = 0x20, crc = 0;
  unsigned flags = 0;
  // Because this value marks "not set", a test can't request it as a size; the largest it can ask
  // for is 0xFFFFFFFE.
  std::uint32_t orig = 0xFFFFFFFF;  // the data's size unless set
};

std::string FileHeader(const File& f) {
  Bytes b;
  b.u32(static_cast<std::uint32_t>(f.data.size()))
      .u32(f.orig == 0xFFFFFFFF ? static_cast<std::uint32_t>(f.data.size()) : f.orig)
      .u32(f.time).u32(f.attr).u32(f.crc).u32(0).u16(0).u16(static_cast<unsigned>(f.name.size())).str(f.name)
      .zeros(4);
  // Flag 0x0001 says that data follows the header and that the fields open with its size, so it is
  // set even for an empty member. Name "A" with "12345" gives 33 bytes of fields, a stored size of
  // 36 and 45 bytes in all.
  return Header(1, f.flags | 0x0001, b.str()) + f.data;
}

std::string Ace(const std::vector<File>& files, const std::string& main = Main(), const std::string& tail = "") {
  std::string s = main;
  for (const File& f : files) s += FileHeader(f);
  return s + tail;
}

TEST(AceReader, EntryFields) {
  const std::uint32_t t = arvtest::DosTime(1999, 5, 17, 9, 41, 10);
  // Windows adds bits above the DOS ones (0x80 normal, 0x800 compressed).
  File a{"DOCS\\README.TXT", "hello", t, 0x8A1, 0xCAFEBABE};
  File dir{"DOCS", "", t, 0x10};
  arv::Archive& cat = ReadBytes(Ace({a, dir}));
  EXPECT_EQ(cat.formatId, arv::FormatId::kAce);
  EXPECT_EQ(cat.resultCode, 73);
  EXPECT_EQ(cat.archiverName, "ACE v2.0");
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_TRUE(cat.status.Has(arv::Status::kCrc32));
  ASSERT_EQ(cat.count, 2);
  const arv::CatalogEntry& e = cat.Entry(1);
  EXPECT_EQ(e.path, "DOCS\\");
  EXPECT_EQ(e.name, "README.TXT");
  EXPECT_EQ(e.origSize, 5);
  EXPECT_EQ(e.packedSize, 5);
  EXPECT_EQ(static_cast<std::uint32_t>(e.time), t);
  EXPECT_EQ(static_cast<std::uint32_t>(e.crc), 0xCAFEBABE);
  // 0x8A1 is 0x800 + 0x80 + 0x21; only the archive and read-only bits may remain.
  EXPECT_EQ(e.attr, 0x21);
  EXPECT_EQ(e.hostOs, arv::HostOs::kDos);  // Win32
  EXPECT_EQ(cat.Entry(2).attr, arv::atDirectory);
  // Sizes are unsigned: 4 GiB less one byte.
  File big{"BIG", "1"};
  big.orig = 0xFFFFFFFF - 1;
  EXPECT_EQ(ReadBytes(Ace({big})).Entry(1).origSize, 0xFFFFFFFE);
  // The host is the archive's: ACE 1.0 on OS/2, on Unix.
  EXPECT_EQ(ReadBytes(Ace({a}, Main(0, 10, 1))).Entry(1).hostOs, arv::HostOs::kOs2);
  arv::Archive& onUnix = ReadBytes(Ace({a}, Main(0, 10, 3)));
  EXPECT_EQ(onUnix.Entry(1).hostOs, arv::HostOs::kUnix);
  EXPECT_EQ(onUnix.archiverName, "ACE v1.0");
}

// The same bit means different things in the two headers: 0x1000 is authenticity in the main
// header but continuation in a member, and 0x4000 is locked in one and password in the other. The
// rows fail if the reader mixes them up.
TEST(AceReader, ArchiveAndMemberFlags) {
  struct Case {
    const char* what;
    unsigned mainFlags, fileFlags;
    bool multiVolume, authenticity, encrypted, continued;
  } cases[] = {
      {"plain", 0, 0, false, false, false, false},
      {"multi-volume", 0x0800, 0, true, false, false, false},
      {"continued from the previous volume", 0, 0x1000, true, false, false, true},
      {"continued in the next volume", 0, 0x2000, true, false, false, true},
      {"authenticity string", 0x1000, 0, false, true, false, false},
      {"password", 0, 0x4000, false, false, true, false},
      {"solid and locked", 0x8000 | 0x4000, 0x8000, false, false, false, false},
  };
  for (const Case& c : cases) {
    File m{"A", "0123456789"};
    m.flags = c.fileFlags;
    // The flags sit on the second member, so the archive's status has to be gathered beyond the
    // first one.
    arv::Archive& cat = ReadBytes(Ace({File{"FIRST", "1"}, m}, Main(c.mainFlags)));
    ASSERT_EQ(cat.count, 2) << c.what;
    EXPECT_FALSE(cat.IsDamaged()) << c.what;
    EXPECT_EQ(cat.status.Has(arv::Status::kMultiVolume), c.multiVolume) << c.what;
    EXPECT_EQ(cat.status.Has(arv::Status::kAuthenticity), c.authenticity) << c.what;
    EXPECT_EQ(cat.status.Has(arv::Status::kPassworded), c.encrypted) << c.what;
    EXPECT_EQ((cat.Entry(2).attr & arv::atEncrypted) != 0, c.encrypted) << c.what;
    EXPECT_EQ((cat.Entry(2).attr & arv::atContinued) != 0, c.continued) << c.what;
  }
}

// Recovery records carry no member; their data (flag 0x0001) is skipped.
// A main header with an authenticity string and a comment is skipped by
// its size.
TEST(AceReader, OtherHeaders) {
  std::string main = Header(0, 0x1000 | 0x0002, Bytes().str("**ACE**").u8(20).u8(20).u8(2).u8(0).u32(0).zeros(8)
                                                    .u8(5).str("AV-ID").u16(6).str("packed").str());
  // The leading 40 is the data size. A reader that ignored it would look for the next header among
  // the 'r' bytes and never reach TWO.
  std::string recovery = Header(2, 0x0001, Bytes().u32(40).str("recovery").str()) + std::string(40, 'r');
  arv::Archive& cat = ReadBytes(Ace({File{"ONE", "1"}}, main, recovery + FileHeader(File{"TWO", "22"})));
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).name, "ONE");
  EXPECT_EQ(cat.Entry(2).name, "TWO");
  EXPECT_TRUE(cat.status.Has(arv::Status::kAuthenticity));
  // The comment is stored compressed: -vc shows nothing of it.
  EXPECT_EQ(arvtest::ListBytes(Ace({File{"ONE", "1"}}, main), {"-vc"}).find("packed"), std::string::npos);
  // Sizes of 64 bits (type 3, flag 0x0004) join both halves.
  std::string wide = Header(3, 0x0001 | 0x0004, Bytes().u32(3).u32(0).u32(9).u32(0).u32(0).u32(0x20).u32(7).u32(0)
                                                    .u16(0).u16(4).str("WIDE").zeros(4).str()) + "abc";
  // Each size is written low half first, so 3 and 0 join to a packed size of 3, which matches the
  // three data bytes.
  arv::Archive& w = ReadBytes(Ace({}, Main(), wide));
  ASSERT_EQ(w.count, 1);
  EXPECT_EQ(w.Entry(1).name, "WIDE");
  EXPECT_EQ(w.Entry(1).origSize, 9);
  EXPECT_EQ(w.Entry(1).packedSize, 3);
  EXPECT_EQ(w.Entry(1).crc, 7);
  EXPECT_FALSE(w.IsDamaged());
}

// Each tail follows two good members, and these must stay listed even when the tail is damage. The
// short header declares 2 bytes where type and flags need 3; the cut one keeps 8 of its 38.
TEST(AceReader, DamageAndPadding) {
  const std::string good = Ace({File{"A", "12345"}, File{"B", "123456"}});
  struct Case {
    const char* what;
    std::string tail;
    bool damaged;
    int count;
  } cases[] = {
      {"nothing after the members", "", false, 2},
      {"zero padding", std::string(100, '\0'), false, 2},
      {"0x1A padding", std::string(100, '\x1A'), false, 2},
      {"a header too short for its type and flags", Bytes().u16(0).u16(2).u8(1).u8(0).str() + "junk", true, 2},
      {"a file header without its packed size", Header(1, 0, std::string(40, '\0')), true, 2},
      {"a name longer than the header", Header(1, 1, Bytes().zeros(26).u16(100).str("N")), true, 2},
      {"a header cut by the end of the file", FileHeader(File{"CUT", "1234"}).substr(0, 12), true, 2},
      {"packed size beyond the file", Header(1, 1, Bytes().u32(0x7FFFFFF0).u32(1).zeros(18).u16(1).str("Z")), true,
       2},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(good + c.tail);
    EXPECT_EQ(cat.IsDamaged(), c.damaged) << c.what;
    EXPECT_EQ(cat.count, c.count) << c.what;
  }
}

}  // namespace
