#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;

// The length is given because the signature ends in a zero byte, which a string built from the
// bare literal would lose.
const std::string kSignature("Rar!\x1A\x07\x01\x00", 8);

// Writes seven bits a byte, lowest first, with the high bit set while more bytes follow: 300
// (0x12C) becomes AC 02. The loop tests at its end, so 0 still takes one byte.
std::string Vint(std::uint64_t v) {
  std::string s;
  do {
    unsigned b = v & 0x7F;
    v >>= 7;
    // v is already shifted here, so it tells whether another byte follows.
    s += static_cast<char>(v ? b | 0x80 : b);
  } while (v);
  return s;
}

// A header: CRC32 (not checked by the reader, left 0), the size of what
// follows it, type, flags, extra-area and data sizes, fields, extra area;
// then the data.
std::string Header(unsigned type, unsigned flags, const std::string& fields, const std::string& extra = "",
                   const std::string& data = "") {
  // The flag and the size field written below must agree. A caller that passes 0x0001 or 0x0002
  // with an empty string gets the flag without the size, so the first of its own fields is read as
  // that size; the damage cases use this.
  if (!extra.empty()) flags |= 0x0001;
  if (!data.empty()) flags |= 0x0002;
  std::string body = Vint(type) + Vint(flags);
  if (!extra.empty()) body += Vint(extra.size());
  if (!data.empty()) body += Vint(data.size());
  body += fields + extra;
  // The size covers type to extra area, but neither the CRC, the size itself nor the data.
  return Bytes().u32(0).str(Vint(body.size())).str(body).str(data);
}

// The flags go into the fields, apart from the header flags, which stay 0: Main(4) has the body 01
// 00 04 and the size 3.
std::string Main(unsigned flags = 0) { return Header(1, 0, Vint(flags)); }
std::string End(unsigned flags = 0) { return Header(5, 0, Vint(flags)); }

// An extra-area record. Its size counts the type and the data but not itself: type 1 with 40 bytes
// of data gives the size 41.
std::string Record(unsigned type, const std::string& data) {
  std::string body = Vint(type) + data;
  return Vint(body.size()) + body;
}

// The tests initialize the first fields by position (name, data, mtime, attr), so their order must
// stay.
struct File {
  std::string name;
  std::string data;
  std::int64_t mtime = -1;  // Unix seconds in the header, none when negative
  std::uint64_t attr = 0x20;
  unsigned host = 0;
  bool directory = false, crc = true, sizeUnknown = false;
  std::uint32_t crcValue = 0x12345678;
  unsigned headerFlags = 0, compression = 0, type = 2;
  // All ones means "not set", so that a test can still ask for a stored size of 0.
  std::uint64_t unpacked = ~std::uint64_t{0};  // the data's size unless set
  std::string extra;
};

std::string FileHeader(const File& f) {
  // The flags come from the same conditions that write the optional fields below, so the two
  // cannot disagree. A file with a time and a CRC gets 2 | 4 = 6.
  unsigned fileFlags = (f.directory ? 1 : 0) | (f.mtime >= 0 ? 2 : 0) | (f.crc ? 4 : 0) | (f.sizeUnknown ? 8 : 0);
  Bytes b;
  b.str(Vint(fileFlags)).str(Vint(f.unpacked == ~std::uint64_t{0} ? f.data.size() : f.unpacked)).str(Vint(f.attr));
  if (f.mtime >= 0) b.u32(static_cast<std::uint32_t>(f.mtime));
  if (f.crc) b.u32(f.crcValue);
  b.str(Vint(f.compression)).str(Vint(f.host)).str(Vint(f.name.size())).str(f.name);
  return Header(f.type, f.headerFlags, b.str(), f.extra, f.data);
}

// No end header is added; a test that wants one passes End() in the tail.
std::string Rar5(const std::vector<File>& files, unsigned archiveFlags = 0, const std::string& tail = "") {
  std::string s = kSignature + Main(archiveFlags);
  for (const File& f : files) s += FileHeader(f);
  return s + tail;
}

// 2015-06-01 12:30:00 UTC.
constexpr std::int64_t kJune2015 = 1433161800;

TEST(Rar5Reader, EntryFields) {
  File readme{"README.TXT", "hello", kJune2015};
  readme.crcValue = 0xCAFEBABE;
  File dir{"docs", "", kJune2015, 0x10};
  dir.directory = true;
  dir.crc = false;
  File unixFile{"docs/bin/run.sh", "#!/bin/sh\n", kJune2015, 0100755};
  unixFile.host = 1;
  // Windows adds bits above the DOS ones (0x80 normal, 0x2000 not indexed).
  File win{"win.txt", "x", -1, 0x20A1};
  arv::Archive& cat = ReadBytes(Rar5({readme, dir, unixFile, win}, 0, End()), {}, "\\TEST\\A.RAR");
  EXPECT_EQ(cat.formatId, arv::FormatId::kRar5);
  EXPECT_EQ(cat.resultCode, 72);
  EXPECT_EQ(cat.archiverName, "RAR v5.0");
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_TRUE(cat.status.Has(arv::Status::kCrc32));
  ASSERT_EQ(cat.count, 4);
  const arv::CatalogEntry& e = cat.Entry(1);
  EXPECT_EQ(e.name, "README.TXT");
  EXPECT_EQ(e.origSize, 5);
  EXPECT_EQ(e.packedSize, 5);
  EXPECT_EQ(static_cast<std::uint32_t>(e.crc), 0xCAFEBABE);
  // Unix seconds, shown in local time (TZ of the run: none, UTC).
  EXPECT_EQ(static_cast<std::uint32_t>(e.time), arvtest::DosTime(2015, 6, 1, 12, 30, 0));
  EXPECT_EQ(e.attr, 0x20);
  EXPECT_EQ(e.hostOs, arv::HostOs::kDos);
  // A directory has no CRC.
  EXPECT_EQ(cat.Entry(2).attr, arv::atDirectory);
  EXPECT_EQ(cat.Entry(2).crc, -1);
  EXPECT_EQ(cat.Entry(3).path, "docs\\bin\\");
  EXPECT_EQ(cat.Entry(3).attr, arv::atReadable | arv::atExecutable);
  EXPECT_EQ(cat.Entry(3).hostOs, arv::HostOs::kUnix);
  EXPECT_EQ(cat.Entry(4).attr, 0x21);
  EXPECT_EQ(cat.Entry(4).time, -1);  // no time stored
}

TEST(Rar5Reader, TimesAndZones) {
  // The time record replaces the header's Unix time; in Windows form it
  // counts 100 ns from 1601, in Unix form seconds (with nanoseconds after).
  const std::uint64_t fileTime = (kJune2015 + 11644473600ULL) * 10000000ULL;
  File windows{"W", "1", kJune2015 - 86400};
  windows.extra = Record(3, Vint(0x0002) + Bytes().u32(static_cast<std::uint32_t>(fileTime))
                                              .u32(static_cast<std::uint32_t>(fileTime >> 32)).str());
  File unixNs{"U", "1"};
  unixNs.extra = Record(3, Vint(0x0001 | 0x0002 | 0x0010) + Bytes().u32(kJune2015).u32(999999999).str());
  // Only an access time: the header's own time stands.
  File access{"A", "1", kJune2015};
  access.extra = Record(3, Vint(0x0001 | 0x0008) + Bytes().u32(12345).str());
  const std::string archive = Rar5({windows, unixNs, access});
  const std::uint32_t want = arvtest::DosTime(2015, 6, 1, 12, 30, 0);
  arv::Archive& cat = ReadBytes(archive);
  ASSERT_EQ(cat.count, 3);
  for (arv::u16 i = 1; i <= 3; ++i) EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(i).time), want) << i;
  // Converted as other Unix times: a zone of EST5 shows five hours earlier.
  arv::Archive& est = ReadBytes(archive, {"-z5"});
  ASSERT_EQ(est.count, 3);
  EXPECT_EQ(static_cast<std::uint32_t>(est.Entry(1).time), arvtest::DosTime(2015, 6, 1, 7, 30, 0));
}

TEST(Rar5Reader, ArchiveAndMemberFlags) {
  struct Case {
    const char* what;
    unsigned archiveFlags, headerFlags, endFlags;
    std::string extra;
    bool multiVolume, encrypted, continued;
    unsigned algorithm;
    const char* archiver;
  } cases[] = {
      {"plain", 0, 0, 0, "", false, false, false, 0, "RAR v5.0"},
      {"volume", 0x0001, 0, 0, "", true, false, false, 0, "RAR v5.0"},
      {"data from the previous volume", 0, 0x0008, 0, "", true, false, true, 0, "RAR v5.0"},
      {"data into the next volume", 0, 0x0010, 0, "", true, false, true, 0, "RAR v5.0"},
      {"end: not the last volume", 0, 0, 0x0001, "", true, false, false, 0, "RAR v5.0"},
      {"encryption record", 0, 0, 0, Record(1, std::string(40, 'e')), false, true, false, 0, "RAR v5.0"},
      {"solid", 0x0004, 0, 0, "", false, false, false, 0, "RAR v5.0 Solid"},
      {"locked", 0x0010, 0, 0, "", false, false, false, 0, "RAR v5.0 Locked"},
      {"RAR 7.0's algorithm", 0x0004 | 0x0010, 0, 0, "", false, false, false, 1, "RAR v7.0 Locked Solid"},
  };
  for (const Case& c : cases) {
    File m{"A", "0123456789", kJune2015};
    m.headerFlags = c.headerFlags;
    m.extra = c.extra;
    m.compression = c.algorithm;
    arv::Archive& cat = ReadBytes(Rar5({File{"FIRST", "1"}, m}, c.archiveFlags, End(c.endFlags)));
    ASSERT_EQ(cat.count, 2) << c.what;
    EXPECT_FALSE(cat.IsDamaged()) << c.what;
    EXPECT_EQ(cat.status.Has(arv::Status::kMultiVolume), c.multiVolume) << c.what;
    EXPECT_EQ(cat.status.Has(arv::Status::kPassworded), c.encrypted) << c.what;
    EXPECT_EQ((cat.Entry(2).attr & arv::atEncrypted) != 0, c.encrypted) << c.what;
    EXPECT_EQ((cat.Entry(2).attr & arv::atContinued) != 0, c.continued) << c.what;
    EXPECT_EQ(cat.archiverName, c.archiver) << c.what;
  }
  // Encrypted headers: the encryption header follows the signature; no
  // member can be named.
  std::string locked = kSignature + Header(4, 0, Vint(0) + Vint(1) + std::string(29, 'k')) + std::string(64, 'z');
  arv::Archive& cat = ReadBytes(locked);
  EXPECT_EQ(cat.count, 0);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_TRUE(cat.status.Has(arv::Status::kPassworded));
}

TEST(Rar5Reader, ServiceHeadersAndComments) {
  auto service = [](const std::string& name, const std::string& data, unsigned compression = 0) {
    File s{name, data};
    s.type = 3;
    s.compression = compression;
    return s;
  };
  const std::string stored = Rar5({service("CMT", "comment of RAR 5"), File{"ONE", "1"}, service("QO", std::string(30, 'q')),
                                   service("ACL", "acl"), File{"TWO", "2"}},
                                  0, End());
  arv::Archive& cat = ReadBytes(stored, {"-vc"});
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).name, "ONE");
  EXPECT_EQ(cat.Entry(2).name, "TWO");
  EXPECT_NE(arvtest::ListBytes(stored, {"-vc"}).find("comment of RAR 5"), std::string::npos);
  EXPECT_EQ(arvtest::ListBytes(stored).find("comment of RAR 5"), std::string::npos);
  // A packed comment (method 3) is not shown.
  const std::string packed = Rar5({service("CMT", "comment of RAR 5", 3 << 7), File{"ONE", "1"}});
  EXPECT_EQ(arvtest::ListBytes(packed, {"-vc"}).find("comment of RAR 5"), std::string::npos);
}

TEST(Rar5Reader, SizesAndNames) {
  // The unpacked size is unknown for members read from a stream; sizes
  // are 64 bits.
  File unknown{"STREAM", "abc"};
  unknown.sizeUnknown = true;
  unknown.unpacked = 0;
  File utf8{"caf\xC3\xA9 au lait.txt", "x"};
  File huge{"HUGE", "1"};
  huge.unpacked = std::uint64_t{1} << 32;
  arv::Archive& cat = ReadBytes(Rar5({unknown, utf8, huge}, 0, End()));
  ASSERT_EQ(cat.count, 3);
  EXPECT_EQ(cat.Entry(1).origSize, 0);
  EXPECT_EQ(cat.Entry(1).packedSize, 3);
  EXPECT_EQ(cat.Entry(2).name, "caf\xC3\xA9_au_lait.txt");
  EXPECT_TRUE(cat.Entry(2).utf8);
  EXPECT_EQ(cat.Entry(3).origSize, std::int64_t{1} << 32);
  EXPECT_FALSE(cat.IsDamaged());
}

TEST(Rar5Reader, DamageAndPadding) {
  const std::string good = Rar5({File{"A", "12345"}, File{"B", "123456"}});
  struct Case {
    const char* what;
    std::string tail;
    bool damaged;
    int count;
  } cases[] = {
      // RAR 5 ends every archive with an end header: without one the file
      // was cut (once no damage), unless padding stands in its place.
      {"the end header after the members", End(), false, 2},
      {"nothing after the members", "", true, 2},
      {"zero padding", std::string(100, '\0'), false, 2},
      {"0x1A padding", std::string(100, '\x1A'), false, 2},
      {"a header type RAR 5 has not", Header(9, 0, "xx") + FileHeader(File{"C", "1"}), true, 2},
      {"a later header type that may be skipped",
       Header(9, 0x0004, "xx", "", "data") + FileHeader(File{"C", "1"}) + End(), false, 3},
      {"a header size over 2 MB", Bytes().u32(0).u8(0xFF).u8(0xFF).u8(0x7F).u8(2).str() + std::string(40, 'a'), true,
       2},
      {"a header cut by the end of the file", FileHeader(File{"CUT", "1234"}).substr(0, 12), true, 2},
      {"a name longer than its header", Header(2, 0, Vint(0) + Vint(1) + Vint(0) + Vint(0) + Vint(0) + Vint(50) + "N"),
       true, 2},
      {"an extra area larger than the header", Header(2, 0x0001, Vint(90) + Vint(0) + Vint(1) + Vint(0)), true, 2},
      {"a number that never ends", Header(2, 0, std::string(12, '\xFF')), true, 2},
      // A member the end of the file cuts, listed with its sizes (it was
      // left out once).
      {"data beyond the file", Header(2, 0x0002, Vint(0x7FFFFFF0) + Vint(0) + Vint(1) + Vint(0x20) + Vint(0) +
                                                     Vint(0) + Vint(1) + "Z"),
       true, 3},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(good + c.tail);
    EXPECT_EQ(cat.IsDamaged(), c.damaged) << c.what;
    EXPECT_EQ(cat.count, c.count) << c.what;
  }
}

// links.rar (made by make.py, listed alike by lsar and unrar-free): links
// carry a redirection record and no data, a kept file version is named
// with ";N", a skippable header of an unknown type is passed over.
TEST(Rar5Reader, LinksVersionsAndSkippableHeaders) {
  arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath("pc/rar5/links.rar")));
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 5);
  const char* names[] = {"target.txt", "soft.txt", "hard.txt", "notes.txt;2", "last.txt"};
  const std::int64_t sizes[] = {51, 10, 51, 15, 25};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(cat.Entry(i + 1).name, names[i]);
    EXPECT_EQ(cat.Entry(i + 1).origSize, sizes[i]) << names[i];
  }
  EXPECT_EQ(cat.Entry(2).packedSize, 0);
  // A member that should have data and has none is still damage.
  File empty{"EMPTY", ""};
  empty.unpacked = 10;
  arv::Archive& bad = ReadBytes(Rar5({File{"A", "1"}, empty}));
  EXPECT_TRUE(bad.IsDamaged());
  EXPECT_EQ(bad.count, 1);
}

}  // namespace
