#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;

const std::string kMarker("Rar!\x1A\x07\x00", 7);

// A block: CRC (not checked by the reader, left 0), type, flags, size,
// the type's fields, then the data a long block counts.
std::string Block(unsigned type, unsigned flags, const std::string& fields, const std::string& data = "") {
  return Bytes().u16(0).u8(type).u16(flags).u16(static_cast<unsigned>(7 + fields.size())).str(fields).str(data);
}

std::string Main(unsigned flags = 0, const std::string& inside = "") {
  return Block(0x73, flags, Bytes().u16(0).u32(0).str(inside));
}

struct File {
  std::string name;
  std::string data;
  std::uint32_t time = 0, crc = 0, attr = 0x20;
  unsigned host = 2, flags = 0, version = 29, method = 0x30, kind = 0x74;
  std::uint32_t unpacked = 0xFFFFFFFF;  // the data's size unless set
  std::uint32_t highPacked = 0, highUnpacked = 0;  // with flag 0x100
  std::string trailer;  // salt, extended time...
};

std::string FileBlock(const File& f) {
  Bytes b;
  b.u32(static_cast<std::uint32_t>(f.data.size()))
      .u32(f.unpacked == 0xFFFFFFFF ? static_cast<std::uint32_t>(f.data.size()) : f.unpacked)
      .u8(f.host).u32(f.crc).u32(f.time).u8(f.version).u8(f.method).u16(static_cast<unsigned>(f.name.size()))
      .u32(f.attr);
  if (f.flags & 0x100) b.u32(f.highPacked).u32(f.highUnpacked);
  b.str(f.name).str(f.trailer);
  return Block(f.kind, f.flags | 0x8000, b.str(), f.data);
}

std::string End(unsigned flags = 0) { return Block(0x7B, flags, ""); }

std::string Rar(const std::vector<File>& files, unsigned mainFlags = 0, const std::string& tail = "") {
  std::string s = kMarker + Main(mainFlags);
  for (const File& f : files) s += FileBlock(f);
  return s + tail;
}

TEST(Rar4Reader, EntryFieldsByHost) {
  const std::uint32_t t = arvtest::DosTime(2003, 6, 1, 12, 30, 0);
  File dos{"DOCS\\README.TXT", "hello", t, 0xCAFEBABE, 0x21};
  dos.host = 0;
  dos.version = 20;
  // Windows adds bits above the DOS ones (0x80 normal, 0x800 compressed).
  File win{"WIN.TXT", "abc", t, 1, 0x8A3};
  File unixFile{"src/run.sh", "#!/bin/sh\n", t, 2, 0100755};
  unixFile.host = 3;
  unixFile.version = 36;
  File unixDir{"src", "", t, 0, 040755};
  unixDir.host = 3;
  File winDir{"DOCS", "", t, 0, 0x10};
  winDir.flags = 0xE0;  // the dictionary bits all set: a directory
  File mac{"Icon", "x", t, 0, 0x1234};
  mac.host = 4;
  arv::Archive& cat = ReadBytes(Rar({dos, win, unixFile, unixDir, winDir, mac}, 0, End()));
  EXPECT_EQ(cat.formatId, arv::FormatId::kRar4);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(cat.resultCode, 71);
  EXPECT_TRUE(cat.status.Has(arv::Status::kCrc32));
  // The highest version any member needs.
  EXPECT_EQ(cat.archiverName, "RAR v3.6");
  ASSERT_EQ(cat.count, 6);
  const arv::CatalogEntry& e = cat.Entry(1);
  EXPECT_EQ(e.path, "DOCS\\");
  EXPECT_EQ(e.name, "README.TXT");
  EXPECT_EQ(e.origSize, 5);
  EXPECT_EQ(e.packedSize, 5);
  EXPECT_EQ(static_cast<std::uint32_t>(e.time), t);
  EXPECT_EQ(static_cast<std::uint32_t>(e.crc), 0xCAFEBABE);
  EXPECT_EQ(e.attr, 0x21);
  EXPECT_EQ(e.hostOs, arv::HostOs::kDos);
  EXPECT_EQ(cat.Entry(2).attr, 0x23);
  EXPECT_EQ(cat.Entry(2).hostOs, arv::HostOs::kDos);
  // A Unix mode, read as tar modes are read; "/" separates directories.
  EXPECT_EQ(cat.Entry(3).path, "src\\");
  EXPECT_EQ(cat.Entry(3).attr, arv::atReadable | arv::atExecutable);
  EXPECT_EQ(cat.Entry(3).hostOs, arv::HostOs::kUnix);
  EXPECT_EQ(cat.Entry(4).attr, arv::atReadable | arv::atExecutable | arv::atDirectory);
  EXPECT_EQ(cat.Entry(5).attr, arv::atDirectory);
  EXPECT_EQ(cat.Entry(6).attr, 0);
  EXPECT_EQ(cat.Entry(6).hostOs, arv::HostOs::kMac);
}

// The Unicode form after the stored name: the high byte 0x03, then codes
// for each unit: a run copied from the stored name (3), a low byte under
// the high byte (1), a whole unit (2), a low byte alone (0).
TEST(Rar4Reader, UnicodeNames) {
  const std::string plain = "Gr\xFC\xDF" "e ???.txt";
  Bytes enc;
  enc.u8(0x03);
  enc.u8(0xD5).u8(4).u8(0xB1).u8(0xB2).u8(0xB3);  // 3 1 1 1: copy 6, then three Greek letters
  enc.u8(0x80).u16(0x2013).u8('.');  // 2 0: a dash, then "."
  File f{plain + std::string(1, '\0') + enc.str(), "x"};
  f.flags = 0x200;
  // A Unicode name with no zero byte is UTF-8 already.
  File utf8{"caf\xC3\xA9.txt", "y"};
  utf8.flags = 0x200;
  // Codes that run past the field stop the name where the units end.
  File cut{std::string("AB\0\x00\xC0", 5), "z"};
  cut.flags = 0x200;
  // Without the flag: UTF-8 from a Unix archiver, the code page elsewhere.
  File fromUnix{"caf\xC3\xA9", "u"};
  fromUnix.host = 3;
  File fromDos{"caf\xC3\xA9", "d"};
  fromDos.host = 0;
  arv::Archive& cat = ReadBytes(Rar({f, utf8, cut, fromUnix, fromDos}, 0, End()));
  ASSERT_EQ(cat.count, 5);
  EXPECT_TRUE(cat.Entry(1).utf8);
  EXPECT_TRUE(cat.Entry(2).utf8);
  EXPECT_FALSE(cat.Entry(3).utf8);
  EXPECT_TRUE(cat.Entry(4).utf8);
  EXPECT_FALSE(cat.Entry(5).utf8);
  // Blanks become "_" as in every member name.
  EXPECT_EQ(cat.Entry(1).name, "Gr\xC3\xBC\xC3\x9F" "e_\xCE\xB1\xCE\xB2\xCE\xB3\xE2\x80\x93.");
  EXPECT_EQ(cat.Entry(2).name, "caf\xC3\xA9.txt");
  // Nothing decodes from a field that holds only the high byte and a flag
  // byte: the stored name stands.
  EXPECT_EQ(cat.Entry(3).name, "AB");
  EXPECT_FALSE(cat.IsDamaged());
}

TEST(Rar4Reader, ArchiveAndMemberFlags) {
  struct Case {
    const char* what;
    unsigned mainFlags, fileFlags, endFlags;
    bool multiVolume, authenticity, encrypted, continued;
    const char* archiver;
  } cases[] = {
      {"plain", 0, 0, 0, false, false, false, false, "RAR v2.9"},
      {"volume", 0x0001 | 0x0100, 0, 0, true, false, false, false, "RAR v2.9"},
      {"continued from the previous volume", 0, 0x01, 0, true, false, false, true, "RAR v2.9"},
      {"continued in the next volume", 0, 0x02, 0, true, false, false, true, "RAR v2.9"},
      {"end block: a volume follows", 0, 0, 0x0001, true, false, false, false, "RAR v2.9"},
      {"authenticity", 0x0020, 0, 0, false, true, false, false, "RAR v2.9"},
      {"password", 0, 0x04, 0, false, false, true, false, "RAR v2.9"},
      {"solid", 0x0008, 0x10, 0, false, false, false, false, "RAR v2.9 Solid"},
      {"locked and solid", 0x0004 | 0x0008, 0, 0, false, false, false, false, "RAR v2.9 Locked Solid"},
  };
  for (const Case& c : cases) {
    File first{"FIRST", "1"};
    File m{"A", "0123456789"};
    m.flags = c.fileFlags;
    arv::Archive& cat = ReadBytes(Rar({first, m}, c.mainFlags, End(c.endFlags)));
    ASSERT_EQ(cat.count, 2) << c.what;
    EXPECT_FALSE(cat.IsDamaged()) << c.what;
    EXPECT_EQ(cat.status.Has(arv::Status::kMultiVolume), c.multiVolume) << c.what;
    EXPECT_EQ(cat.status.Has(arv::Status::kAuthenticity), c.authenticity) << c.what;
    EXPECT_EQ(cat.status.Has(arv::Status::kPassworded), c.encrypted) << c.what;
    EXPECT_EQ((cat.Entry(2).attr & arv::atEncrypted) != 0, c.encrypted) << c.what;
    EXPECT_EQ((cat.Entry(2).attr & arv::atContinued) != 0, c.continued) << c.what;
    EXPECT_EQ(cat.archiverName, c.archiver) << c.what;
  }
  // The old authenticity blocks and the service header of RAR 3 count as
  // the main header's flag does.
  File av{"AV", "signature"};
  av.kind = 0x7A;
  for (const std::string& block : {Block(0x76, 0, "sig"), Block(0x79, 0, "sig"), FileBlock(av)}) {
    arv::Archive& cat = ReadBytes(Rar({File{"A", "1"}}, 0, block));
    EXPECT_TRUE(cat.status.Has(arv::Status::kAuthenticity)) << block;
    EXPECT_EQ(cat.count, 1);
  }
  // With encrypted headers no member can be named: the passworded note
  // stands alone.
  std::string locked = kMarker + Main(0x0080) + std::string(64, '\x5A');
  arv::Archive& cat = ReadBytes(locked);
  EXPECT_EQ(cat.count, 0);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_TRUE(cat.status.Has(arv::Status::kPassworded));
  EXPECT_NE(arvtest::ListBytes(locked).find("\xFE This archive contains passworded files.\r\n"), std::string::npos);
}

// Service headers and old subblocks carry no member; a salt and the
// extended time inside a file header are skipped with it.
TEST(Rar4Reader, OnlyFileHeadersAreMembers) {
  File cmt{"CMT", "a comment"};
  cmt.kind = 0x7A;
  File acl{"ACL", std::string(40, 'a')};
  acl.kind = 0x7A;
  File salted{"SALTED.TXT", "enc"};
  salted.flags = 0x04 | 0x400 | 0x1000;
  salted.trailer = std::string(8, 's') + Bytes().u16(0x8000).str();
  std::string s = kMarker + Main() + FileBlock(cmt) + FileBlock(File{"ONE", "1"}) +
                  Block(0x77, 0x8000, Bytes().u32(3).u16(0x100).u8(0).str(), "sub") + FileBlock(acl) +
                  FileBlock(salted) + End();
  arv::Archive& cat = ReadBytes(s);
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 2);
  EXPECT_EQ(cat.Entry(1).name, "ONE");
  EXPECT_EQ(cat.Entry(2).name, "SALTED.TXT");
  EXPECT_EQ(cat.Entry(2).packedSize, 3);
  // A file header counts its packed data even without the long-block flag.
  std::string noFlag = FileBlock(File{"SHORT", "data"});
  noFlag[4] = 0;  // the flags' high byte
  arv::Archive& unflagged = ReadBytes(kMarker + Main() + noFlag + FileBlock(File{"NEXT", "1"}) + End());
  EXPECT_FALSE(unflagged.IsDamaged());
  ASSERT_EQ(unflagged.count, 2);
  EXPECT_EQ(unflagged.Entry(2).name, "NEXT");
  // Nothing after the end block is read.
  arv::Archive& after = ReadBytes(Rar({File{"A", "1"}}, 0, End() + FileBlock(File{"AFTER", "2"})));
  EXPECT_EQ(after.count, 1);
}

TEST(Rar4Reader, Comments) {
  // RAR 2 keeps its comment inside the main header, RAR 3 in a service
  // header; only stored ones are shown, and only with -vc.
  auto inside = [](unsigned method) {
    std::string text = "comment of RAR 2";
    return Block(0x75, 0, Bytes().u16(static_cast<unsigned>(text.size())).u8(20).u8(method).u16(0).str(text));
  };
  File cmt{"CMT", "comment of RAR 3"};
  cmt.kind = 0x7A;
  File packed = cmt;
  packed.method = 0x33;
  // RAR 2 members need version 2.0 and end with no end block; RAR 3 writes one.
  File rar2{"A", "1"};
  rar2.version = 20;
  struct Case {
    const char* what;
    std::string archive;
    const char* shown;
  } cases[] = {
      {"RAR 2, stored", kMarker + Main(0x02, inside(0x30)) + FileBlock(rar2), "comment of RAR 2"},
      {"RAR 2, packed", kMarker + Main(0x02, inside(0x33)) + FileBlock(rar2), nullptr},
      {"RAR 3, stored", kMarker + Main() + FileBlock(cmt) + FileBlock(File{"A", "1"}) + End(), "comment of RAR 3"},
      {"RAR 3, packed", kMarker + Main() + FileBlock(packed) + FileBlock(File{"A", "1"}) + End(), nullptr},
  };
  for (const Case& c : cases) {
    std::string out = arvtest::ListBytes(c.archive, {"-vc"});
    if (c.shown) EXPECT_NE(out.find(c.shown), std::string::npos) << c.what << out;
    else EXPECT_EQ(out.find("comment of"), std::string::npos) << c.what << out;
    EXPECT_EQ(arvtest::ListBytes(c.archive).find("comment of"), std::string::npos) << c.what;
    arv::Archive& cat = ReadBytes(c.archive, {"-vc"});
    EXPECT_EQ(cat.count, 1) << c.what;
    EXPECT_FALSE(cat.IsDamaged()) << c.what;
  }
}

TEST(Rar4Reader, Sizes) {
  // The high halves join the low ones.
  File large{"LARGE", "abc"};
  large.flags = 0x100;
  large.unpacked = 10;
  File huge = large;
  huge.name = "HUGE";
  huge.highUnpacked = 1;
  // A member read from a stream of unknown length: both halves 0x7FFFFFFF.
  File stream{"STREAM", "x"};
  stream.flags = 0x100;
  stream.unpacked = 0x7FFFFFFF;
  stream.highUnpacked = 0x7FFFFFFF;
  // A packed size whose high half leads beyond the file: a member the end
  // of the file cuts, listed with its sizes (it was left out once).
  File beyond = large;
  beyond.name = "BEYOND";
  beyond.highPacked = 1;
  arv::Archive& cat = ReadBytes(Rar({large, stream, huge, beyond}));
  ASSERT_EQ(cat.count, 4);
  EXPECT_EQ(cat.Entry(1).origSize, 10);
  EXPECT_EQ(cat.Entry(1).packedSize, 3);
  EXPECT_EQ(cat.Entry(2).origSize, 0);
  EXPECT_EQ(cat.Entry(3).origSize, (std::int64_t{1} << 32) + 10);
  EXPECT_EQ(cat.Entry(4).packedSize, (std::int64_t{1} << 32) + 3);
  EXPECT_EQ(cat.damage.reason, arv::DamageReason::kTruncated);
}

TEST(Rar4Reader, DamageAndPadding) {
  std::string good = Rar({File{"A", "12345"}, File{"B", "123456"}});
  struct Case {
    const char* what;
    std::string tail;
    bool damaged;
    int count;
  } cases[] = {
      // RAR 3 ends its archives with an end block: without one the file
      // was cut (once no damage), unless padding stands in its place.
      {"the end block after the members", End(), false, 2},
      {"nothing after the members", "", true, 2},
      {"zero padding", std::string(100, '\0'), false, 2},
      {"0x1A padding", std::string(100, '\x1A'), false, 2},
      {"a block type no RAR writes", Block(0x99, 0, "xx") + FileBlock(File{"C", "1"}), true, 2},
      {"a header size below the base header", Bytes().u16(0).u8(0x74).u16(0x8000).u16(6).str(), true, 2},
      {"a name longer than the header", Block(0x74, 0x8000, Bytes().u32(0).u32(0).u8(0).u32(0).u32(0).u8(20)
                                                               .u8(0x30).u16(200).u32(0).str("N")),
       true, 2},
      {"packed size beyond the file: a cut member", Block(0x74, 0x8000, Bytes().u32(0x7FFFFFF0).u32(1).u8(0).u32(0)
                                                             .u32(0).u8(20).u8(0x30).u16(1).u32(0).str("Z")),
       true, 3},
      {"a header cut by the end of the file", FileBlock(File{"CUT", "1234"}).substr(0, 20), true, 2},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(good + c.tail);
    EXPECT_EQ(cat.IsDamaged(), c.damaged) << c.what;
    EXPECT_EQ(cat.count, c.count) << c.what;
  }
  // Only a marker and a main header: no member, no damage.
  arv::Archive& empty = ReadBytes(kMarker + Main() + std::string(30, '\0'));
  EXPECT_EQ(empty.count, 0);
  EXPECT_FALSE(empty.IsDamaged());
  EXPECT_EQ(empty.archiverName, "RAR");
}

}  // namespace
