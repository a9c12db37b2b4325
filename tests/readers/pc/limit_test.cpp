#include <gtest/gtest.h>

#include <chrono>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::DosTime;
using arvtest::ReadBytes;

// Comes to 8 bytes (3 + 2 + 2 + 1), which puts the first block tag at offset 8, where the format
// is recognised. The version holds one digit per nibble: 0x12 is reported as v1.2.
std::string Header(unsigned version = 0x12) { return Bytes().str("LM\x1A").zeros(2).u16(version).u8(0); }

// The length field counts the tag and itself as well as the text, so an empty comment stores 4,
// not 0.
std::string Comment(const std::string& text) { return Bytes().u16(0xC033).u16(static_cast<unsigned>(4 + text.size())).str(text); }

// The name ends at its NUL and has no length field. An empty name leads back to the root.
std::string Directory(const std::string& name) { return Bytes().u16(0xD180).u16(0).str(name).u8(0); }

// Tests fill this by position in braces, so reordering the fields would silently change their
// archives.
struct Member {
  std::string name;
  std::uint32_t orig = 0, packed = 0, time = 0, crc = 0;
  unsigned attr = 0x20, host = 0;
  // False leaves the data out while the header still states its size, so a huge packed size can be
  // tested without allocating it.
  bool withData = true;  // the packed data follows the name
};

// The fixed part is 25 bytes with the tag, followed by the name, its NUL and the packed data. The
// hand-made damaged blocks rely on that count: tag plus 23 bytes, then the name.
std::string File(const Member& m) {
  return Bytes().u16(0xF123).u16(0).u8(m.host).u8(0).u32(m.time).u16(m.attr).u8(0).u32(m.orig).u32(m.packed).u32(m.crc)
      .str(m.name).u8(0).fill(m.withData ? m.packed : 0, 'p');
}

TEST(LimitReader, EntryFields) {
  const std::uint32_t t = DosTime(1993, 7, 14, 12, 0, 30);
  std::string lim = Header(0x12) + File({"README.TXT", 1000, 600, t, 0xDEADBEEF, 0x21, 0}) +
                    File({"OTHER.TXT", 5, 5, t, 1, 0x20, 1}) + File({"a b/c", 1, 1});
  arv::Archive& cat = ReadBytes(lim);
  EXPECT_EQ(cat.formatId, arv::FormatId::kLimit);
  EXPECT_EQ(cat.archiverName, "Limit v1.2");
  EXPECT_EQ(cat.resultCode, 63);
  EXPECT_TRUE(cat.status.Has(arv::Status::kCrc32));
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 3);
  const arv::CatalogEntry& e = cat.Entry(1);
  EXPECT_EQ(e.path, "\\");
  EXPECT_EQ(e.name, "README.TXT");
  EXPECT_EQ(e.origSize, 1000);
  EXPECT_EQ(e.packedSize, 600);
  EXPECT_EQ(static_cast<std::uint32_t>(e.time), t);
  EXPECT_EQ(static_cast<std::uint32_t>(e.crc), 0xDEADBEEFu);
  EXPECT_EQ(e.attr, 0x21);
  EXPECT_EQ(e.hostOs, arv::HostOs::kDos);
  // A host byte other than 0 is an unknown host.
  EXPECT_EQ(cat.Entry(2).hostOs, arv::HostOs::kUnknown);
  // Names are member names.
  EXPECT_EQ(cat.Entry(3).path, "a_b\\");
  EXPECT_EQ(cat.Entry(3).name, "c");

  // The CRC column is 8 digits wide; an unknown host is blank.
  std::string out = arvtest::ListBytes(lim, {"-vn+16hs"});
  EXPECT_NE(out.find("README.TXT" + std::string(7, ' ') + "DOS" + std::string(7, ' ') + "DEADBEEF\r\n"),
            std::string::npos) << out;
  EXPECT_NE(out.find("OTHER.TXT" + std::string(18, ' ') + "00000001\r\n"), std::string::npos) << out;
}

TEST(LimitReader, DirectoryBlocks) {
  std::string lim = Header() + File({"TOP", 1, 1}) + Directory("DOCS") + File({"README.TXT", 2, 2}) +
                    File({"SUB", 0, 0, 0, 0, 0x10}) + Directory("DOCS/DEEP") + File({"X", 1, 1}) + Directory("") +
                    File({"ROOT", 1, 1});
  arv::Archive& cat = ReadBytes(lim);
  ASSERT_EQ(cat.count, 5);
  struct Want {
    const char* path;
    const char* name;
  } want[] = {{"\\", "TOP"}, {"DOCS\\", "README.TXT"}, {"DOCS\\SUB\\", ""}, {"DOCS\\DEEP\\", "X"}, {"\\", "ROOT"}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(cat.Entry(i + 1).path, want[i].path) << i;
    EXPECT_EQ(cat.Entry(i + 1).name, want[i].name) << i;
  }
}

TEST(LimitReader, Comments) {
  std::string lim = Header() + Comment("First line\r\nsecond line\r\n") + File({"A", 1, 1}) + Comment("") +
                    File({"B", 1, 1});
  std::string shown = arvtest::ListBytes(lim, {"-vc"});
  EXPECT_NE(shown.find("\r\nFirst line\r\nsecond line\r\n"), std::string::npos) << shown;
  EXPECT_LT(shown.find("second line"), shown.find("Original")) << shown;
  std::string plain = arvtest::ListBytes(lim);
  EXPECT_EQ(plain.find("First line"), std::string::npos) << plain;
  for (const std::vector<std::string>& sw : {std::vector<std::string>{}, std::vector<std::string>{"-vc"}}) {
    arv::Archive& cat = ReadBytes(lim, sw);
    EXPECT_EQ(arvtest::EntryNames(cat), "A B ");
    EXPECT_FALSE(cat.IsDamaged());
  }
}

TEST(LimitReader, UnknownWordsAreSteppedOver) {
  struct Case {
    const char* what;
    std::string between;
    const char* names;
  } cases[] = {
      {"nothing", "", "A B "},
      {"one unknown word", Bytes().u16(0x1234), "A B "},
      {"a run of unknown words", Bytes().u16(0).u16(0xFFFF).u16(0xC034), "A B "},
      // Out of step by a byte, the words read are all unknown until the end.
      {"an odd byte", "\x01", "A "},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(Header() + File({"A", 1, 1}) + c.between + File({"B", 1, 1}) + std::string(1, 'x'));
    EXPECT_EQ(arvtest::EntryNames(cat), c.names) << c.what;
    EXPECT_FALSE(cat.IsDamaged()) << c.what;
  }
}

TEST(LimitReader, DamagedArchives) {
  std::string a = File({"A", 1, 1});
  struct Case {
    const char* what;
    std::string tail;
    bool damaged;
    const char* names;
  } cases[] = {
      {"packed size beyond the file", File({"BIG", 10, 0x7FFFFFF0, 0, 0, 0x20, 0, false}) + File({"C", 1, 1}), true, "A "},
      // The size fields are unsigned: nearly 4 GiB is a size, not damage.
      {"sizes over 2 GiB", File({"HUGE", 0xFFFFFFF0, 1}) + File({"C", 1, 1}), false, "A HUGE C "},
      // The length counts the tag and itself; 0 would lead back onto the
      // tag, for ever.
      {"comment length 0", Bytes().u16(0xC033).u16(0).str(File({"C", 1, 1})), true, "A "},
      {"file header cut short", Bytes().u16(0xF123).zeros(10), false, "A "},
      {"name without its end", Bytes().u16(0xF123).zeros(23).str("NONAME"), false, "A NONAME "},
  };
  for (const Case& c : cases) {
    for (const std::vector<std::string>& sw : {std::vector<std::string>{}, std::vector<std::string>{"-vc"}}) {
      arv::Archive& cat = ReadBytes(Header() + a + c.tail, sw);
      EXPECT_EQ(cat.IsDamaged(), c.damaged) << c.what;
      EXPECT_EQ(arvtest::EntryNames(cat), c.names) << c.what;
    }
  }
}

TEST(LimitReader, TextBeginningLmStaysText) {
  // "LM" is a weak signature: only the tag of a comment, directory or file
  // block at offset 8 makes it a Limit archive.
  struct Case {
    const char* what;
    std::string bytes;
    arv::FormatId id;
  } cases[] = {
      {"text", "LMAO, that README was long.\r\nSecond line of plain text here.\r\n", arv::FormatId::kAsciiText},
      {"binary without a block tag", "LM\x1A\0\0\x12\0\0\x01\x02" + std::string(40, '\x01'), arv::FormatId::kNone},
      {"comment first", Header() + Comment("c") + File({"A", 1, 1}) + std::string(20, 'z'), arv::FormatId::kLimit},
      {"directory first", Header() + Directory("D") + File({"A", 1, 1}), arv::FormatId::kLimit},
      {"file first", Header() + File({"A", 1, 1}), arv::FormatId::kLimit},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadBytes(c.bytes).formatId, c.id) << c.what;
}

TEST(LimitReader, SelfExtracting) {
  // At the end of the executable image.
  Bytes exe;
  exe.str("MZ").u16(44).u16(2).zeros(512 + 44 - 6);
  std::string lim = Header(0x13) + Directory("D") + File({"ONE", 3, 3});
  arv::Archive& cat = ReadBytes(exe.str() + lim);
  EXPECT_EQ(cat.formatId, arv::FormatId::kLimit);
  EXPECT_EQ(cat.dataOffset, 556);
  EXPECT_EQ(cat.archiverName, "Limit v1.3");
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).path, "D\\");

  // At the offset of the known stub, found by the table scan.
  std::string stub = exe.str();
  stub.resize(13250, '\x90');
  arv::Archive& c2 = ReadBytes(stub + lim);
  EXPECT_EQ(c2.formatId, arv::FormatId::kLimit);
  EXPECT_EQ(c2.dataOffset, 13250);
  EXPECT_EQ(arvtest::EntryNames(c2), "ONE ");
  EXPECT_NE(arvtest::ListBytes(stub + lim).find("(Self-Extracting Limit v1.3 Archive)"), std::string::npos);
}

// Many short runs of zero words among other words: each run is stepped
// over at once, so the walk stays linear in the file.
TEST(LimitReader, RunsOfZeroWordsAreSteppedOverAtOnce) {
  // Timed against the same walk over words that are not zero, so a slow
  // build (sanitizers) slows both alike.
  auto timed = [](const std::string& run, double* seconds) -> arv::Archive& {
    std::string between;
    for (int i = 0; i < 200000; ++i) between += run;
    const auto start = std::chrono::steady_clock::now();
    arv::Archive& cat = ReadBytes(Header() + File({"A", 1, 1}) + between + File({"B", 1, 1}) + std::string(1, 'x'));
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return cat;
  };
  double words = 0, zeros = 0;
  EXPECT_EQ(arvtest::EntryNames(timed("\x12\x34\x56\x78\x12\x34", &words)), "A B ");
  arv::Archive& cat = timed(std::string(4, '\0') + "\x12\x34", &zeros);
  EXPECT_LT(zeros, 4 * words + 0.05);
  EXPECT_EQ(arvtest::EntryNames(cat), "A B ");
  EXPECT_FALSE(cat.IsDamaged());
}

}  // namespace
