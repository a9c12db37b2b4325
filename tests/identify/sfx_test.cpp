// Self-extractors of the later era: archives appended to Windows (PE and
// NE) images, and RAR and ACE archives found by their signature after a
// DOS image.
#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;
using F = arv::FormatId;

struct Section {
  std::uint32_t rawPointer, rawSize;
};

// A PE image: a DOS header whose own image is 128 bytes, the PE header at
// 0x40 with a 32-bit optional header (its certificate directory set when
// certSize is not 0) and the sections; the bytes up to imageSize are code.
std::string Pe(const std::vector<Section>& sections, std::size_t imageSize, std::uint32_t certAt = 0,
               std::uint32_t certSize = 0) {
  Bytes b;
  b.str("MZ").u16(128).u16(1).zeros(0x3C - 6).u32(0x40);
  b.str(std::string("PE\0\0", 4)).u16(0x14C).u16(static_cast<unsigned>(sections.size())).u32(0).u32(0).u32(0).u16(224)
      .u16(0x10F);
  Bytes opt;
  opt.u16(0x10B).zeros(90).u32(16).zeros(4 * 8).u32(certAt).u32(certSize).zeros(11 * 8);
  b.str(opt.str());
  for (const Section& s : sections) b.str(std::string(".sect\0\0\0", 8)).u32(s.rawSize).u32(0x1000).u32(s.rawSize).u32(s.rawPointer).zeros(16);
  std::string image = b.str();
  image.resize(imageSize, '\xC3');
  return image;
}

// A DOS executable whose image is the given number of 512-byte pages.
std::string Exe(unsigned pages, std::size_t total) {
  std::string s = Bytes().str("MZ").u16(0).u16(pages).str();
  s.resize(total == 0 ? pages * 512 : total, '\x90');
  return s;
}

const std::vector<Section> kTwoSections = {{0x200, 0x200}, {0x400, 0x400}};  // the image ends at 0x800

std::string Rar4() {
  Bytes b;
  b.str(std::string("Rar!\x1A\x07\x00", 7)).u16(0).u8(0x73).u16(0).u16(13).u16(0).u32(0);
  b.u16(0).u8(0x74).u16(0x8000).u16(32 + 5).u32(3).u32(3).u8(2).u32(0).u32(0).u8(29).u8(0x30).u16(5).u32(0x20)
      .str("A.TXT").str("abc");
  b.u16(0).u8(0x7B).u16(0).u16(7);
  return b.str();
}

std::string Rar5() {
  Bytes b;
  b.str(std::string("Rar!\x1A\x07\x01\x00", 8)).u32(0).u8(3).u8(1).u8(0).u8(0);  // main header
  // A file header: type 2, data 3 bytes, no flags, size 3, attributes,
  // method, host, name.
  b.u32(0).u8(14).u8(2).u8(2).u8(3).u8(0).u8(3).u8(0x20).u8(0).u8(0).u8(5).str("A.TXT").str("abc");
  b.u32(0).u8(3).u8(5).u8(0).u8(0);
  return b.str();
}

std::string Ace() {
  Bytes b;
  b.u16(0x4242).u16(27).u8(0).u16(0).str("**ACE**").u8(20).u8(20).u8(2).u8(0).u32(0).zeros(8).u8(0);
  b.u16(0x4242).u16(3 + 28 + 5 + 4).u8(1).u16(1).u32(3).u32(3).u32(0).u32(0x20).u32(0).u32(0).u16(0).u16(5)
      .str("A.TXT").zeros(4).str("abc");
  return b.str();
}

// The overlay: what follows the last section's raw data.
TEST(WindowsSelfExtractors, ArchiveAtTheEndOfThePeImage) {
  const std::string pe = Pe(kTwoSections, 0x800);
  struct Case {
    const char* what;
    std::string archive;
    F formatId;
  } cases[] = {
      {"RAR 1.5 to 4", Rar4(), F::kRar4},
      {"RAR 5", Rar5(), F::kRar5},
      {"ACE", Ace(), F::kAce},
      // The table's rules are tried there first.
      {"ZIP", "PK\x03\x04" + std::string(60, '\0'), F::kZip},
      {"ARJ", "\x60\xEA" + std::string(60, '\0'), F::kArj},
      {"LHA", std::string("\x20\x00-lh5-", 7) + std::string(60, '\0'), F::kLha},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(pe + c.archive);
    EXPECT_EQ(cat.formatId, c.formatId) << c.what;
    EXPECT_EQ(cat.dataOffset, 0x800) << c.what;
  }
  arv::Archive& cat = ReadBytes(pe + Rar4());
  ASSERT_EQ(cat.count, 1);
  EXPECT_EQ(cat.Entry(1).name, "A.TXT");
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_NE(arvtest::ListBytes(pe + Ace()).find(" (Self-Extracting ACE v2.0 Archive)\r\n"), std::string::npos);
  // Sections without raw data and the section order do not matter: the
  // furthest end counts.
  arv::Archive& order = ReadBytes(Pe({{0x400, 0x400}, {0, 0}, {0x200, 0x200}}, 0x800) + Rar5());
  EXPECT_EQ(order.formatId, F::kRar5);
  EXPECT_EQ(order.dataOffset, 0x800);
}

TEST(WindowsSelfExtractors, WhatIsNoOverlay) {
  // Nothing after the image, or sections that end beyond the file: a
  // bare executable.
  EXPECT_EQ(ReadBytes(Pe(kTwoSections, 0x800)).formatId, F::kExecutable);
  EXPECT_EQ(ReadBytes(Pe({{0x200, 0x100000}}, 0x800) + "PK\x03\x04" + std::string(60, '\0')).formatId,
            F::kExecutable);
  // A signed file keeps its certificate table at the end of the image: no
  // archive is looked for there (its length word would read as an ARC
  // header), but after it.
  const std::string cert = Bytes().u32(0x11A).u16(0x200).u16(2).str() + std::string(0x11A - 8, 'c');
  EXPECT_EQ(ReadBytes(Pe(kTwoSections, 0x800, 0x800, 0x11A) + cert).formatId, F::kExecutable);
  arv::Archive& after = ReadBytes(Pe(kTwoSections, 0x800, 0x800, 0x11A) + cert + Rar4());
  EXPECT_EQ(after.formatId, F::kRar4);
  EXPECT_EQ(after.dataOffset, 0x91A);
  // Rules that read fixed places of the whole file (MacBinary, the LHA
  // stub at offset 1263) are not tried at the overlay.
  EXPECT_EQ(ReadBytes(Pe(kTwoSections, 0x800) + "abcde$LHarc" + std::string(60, '\0')).formatId, F::kExecutable);
}

// The stub offsets of DOS self-extractors and the RAR and ACE signature
// search look after the executable's image only: inside a Windows image
// they would read its code and data (Wine's DLLs hold an ARC end marker at
// such an offset).
TEST(WindowsSelfExtractors, NothingInsideTheImageIsAnArchive) {
  const std::string endMarker("\x1A\x00", 2);
  const std::int64_t arcStub = 13138;  // where one of ARC's DOS extractors keeps its archive
  auto withAt = [](std::string exe, std::int64_t at, const std::string& bytes) {
    exe.resize(static_cast<std::size_t>(at), '\xC3');
    return exe + bytes + std::string(1024, '\0');
  };
  struct Case {
    const char* what;
    std::string bytes;
    F formatId;
    std::int64_t dataOffset;
  } cases[] = {
      {"an end marker in a PE's sections", withAt(Pe({{0x200, 0x4000}}, 0x4200), arcStub, endMarker),
       F::kExecutable, 0x80},
      {"an end marker after a PE's image", withAt(Pe(kTwoSections, 0x800), arcStub, endMarker), F::kArc, arcStub},
      {"an end marker in a DOS image", withAt(Exe(27, 0), arcStub, endMarker), F::kExecutable, 27 * 512},
      {"an end marker after a DOS image", withAt(Exe(25, 0), arcStub, endMarker), F::kArc, arcStub},
      {"a RAR archive in a PE's sections", withAt(Pe({{0x200, 0x4000}}, 0x4200), 0x1000, Rar4()), F::kExecutable,
       0x80},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(c.bytes);
    EXPECT_EQ(cat.formatId, c.formatId) << c.what;
    EXPECT_EQ(cat.dataOffset, c.dataOffset) << c.what;
  }
}

// The same with a DLL built by MinGW-w64: its read-only data repeats ARC
// end markers over the extractors' offsets. It is a plain executable; an
// ARC archive appended to it is found after its image.
TEST(SelfExtractorFixtures, MarkersInADllsDataAreNoArchive) {
  const std::string dll = arvtest::ReadFile(arvtest::FixturePath("regression/misread/data.dll"));
  arv::Archive& plain = ReadBytes(dll);
  EXPECT_EQ(plain.formatId, F::kExecutable);
  EXPECT_EQ(plain.count, 0);
  arv::Archive& sfx = ReadBytes(arvtest::ReadFile(arvtest::FixturePath("regression/misread/arc-overlay.dll")));
  EXPECT_EQ(sfx.formatId, F::kArc);
  EXPECT_EQ(sfx.dataOffset, static_cast<std::int64_t>(dll.size()));
  EXPECT_FALSE(sfx.IsDamaged());
  ASSERT_EQ(sfx.count, 3);
  EXPECT_EQ(sfx.Entry(1).name, "hash.txt");
  EXPECT_EQ(sfx.Entry(3).name, "short.txt");
}

// Extractors made by real tools: a Windows LHA extractor keeps a block of
// its own (with "LH" at offset 3) between the image and the archive, and
// the PMarc .COM stub ends in a "-pms-" header that stands for itself.
TEST(SelfExtractorFixtures, ArchiveBehindTheExtractorsOwnData) {
  struct Case {
    const char* file;
    F formatId;
    std::int64_t dataOffset;
    std::vector<std::string> names;
  } cases[] = {
      {"pc/sfx/lha-block-pe.exe", F::kLha, 4096 + 512, {"README.TXT", "SETUP.BAT"}},
      {"pc/sfx/pmarc-sfx.com", F::kPmarc, 643, {"GREETING.TXT", "NOCLOCK.TXT"}},
  };
  for (const Case& c : cases) {
    const std::string bytes = arvtest::ReadFile(arvtest::FixturePath(c.file));
    arv::Archive& cat = ReadBytes(bytes);
    EXPECT_EQ(cat.formatId, c.formatId) << c.file;
    EXPECT_EQ(cat.dataOffset, c.dataOffset) << c.file;
    EXPECT_FALSE(cat.IsDamaged()) << c.file;
    ASSERT_EQ(cat.count, static_cast<int>(c.names.size())) << c.file;
    for (std::size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(cat.Entry(static_cast<int>(i) + 1).name, c.names[i]);
  }
}

// The NE image ends with its last segment (with its relocations), resource
// or non-resident names.
TEST(WindowsSelfExtractors, ArchiveAtTheEndOfTheNeImage) {
  auto ne = [](unsigned segmentFlags, std::uint16_t resourceAt, std::uint32_t namesAt) {
    Bytes b;
    b.str("MZ").u16(64).u16(1).zeros(0x3C - 6).u32(0x40);
    Bytes h;
    h.str("NE").zeros(0x1C - 2).u16(1).zeros(2).u16(0x10).u16(0x40).u16(0x48).u16(0x48 + 24).zeros(4).u32(namesAt)
        .zeros(2).u16(4).zeros(12);
    b.str(h.str());
    b.u16(0x20).u16(0x100).u16(segmentFlags).u16(0x100);  // at 0x200, 0x100 bytes
    // Shift 4: an icon of 0x100 bytes at resourceAt << 4 (none at 0).
    b.u16(4).u16(0x8003).u16(1).u32(0).u16(resourceAt).u16(0x10).u16(0x30).u16(0x8001).u32(0).u16(0);
    std::string s = b.str();
    s.resize(0x300, '\x90');
    s += Bytes().u16(3).str();  // relocation count, read when the segment has relocations
    s.resize(0x800, '\x90');
    return s;
  };
  struct Case {
    const char* what;
    unsigned flags;
    std::uint16_t resourceAt;
    std::uint32_t namesAt;
    std::int32_t end;
  } cases[] = {
      {"the resource ends the image", 0, 0x40, 0x100, 0x500},
      {"the segment's relocations end the image", 0x0100, 0, 0x100, 0x31A},
      {"the non-resident names end the image", 0, 0, 0x380, 0x390},
  };
  for (const Case& c : cases) {
    std::string exe = ne(c.flags, c.resourceAt, c.namesAt);
    exe.resize(static_cast<std::size_t>(c.end));
    arv::Archive& cat = ReadBytes(exe + Rar4());
    EXPECT_EQ(cat.formatId, F::kRar4) << c.what;
    EXPECT_EQ(cat.dataOffset, c.end) << c.what;
  }
}

// A DOS image whose module data comes before the archive: the RAR and ACE
// signatures are looked for in the 256 KB after the image, where a main
// header follows them.
TEST(DosSelfExtractors, SignatureSearchAfterTheImage) {
  auto exe = [](std::size_t moduleData, const std::string& archive) {
    std::string s = Bytes().str("MZ").u16(0).u16(2).str();  // an image of 1024 bytes
    s.resize(1024 + moduleData, '\x90');
    return s + archive;
  };
  const std::int64_t kLast = 256 * 1024 - 1;
  struct Case {
    const char* what;
    std::size_t at;
    std::string archive;
    F formatId;
    std::int64_t dataOffset;
  } cases[] = {
      {"RAR 1.5 to 4", 5000, Rar4(), F::kRar4, 1024 + 5000},
      {"RAR 5", 100, Rar5(), F::kRar5, 1024 + 100},
      {"ACE: the archive starts before its signature", 777, Ace(), F::kAce, 1024 + 777},
      {"the last place looked at", static_cast<std::size_t>(kLast), Rar4(), F::kRar4, 1024 + kLast},
      {"beyond the 256 KB", static_cast<std::size_t>(kLast + 1), Rar4(), F::kExecutable, 1024},
      {"a RAR signature without a main header", 300, std::string("Rar!\x1A\x07\x00", 7) + std::string(40, 'x'),
       F::kExecutable, 1024},
      {"an ACE signature without a main header", 300, Bytes().u16(0).u16(27).u8(1).u16(0).str("**ACE**").zeros(30),
       F::kExecutable, 1024},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(exe(c.at, c.archive));
    EXPECT_EQ(cat.formatId, c.formatId) << c.what;
    EXPECT_EQ(cat.dataOffset, c.dataOffset) << c.what;
  }
  // The first signature found is taken.
  arv::Archive& first = ReadBytes(exe(2000, Ace() + Rar4()));
  EXPECT_EQ(first.formatId, F::kAce);
  EXPECT_EQ(first.count, 1);
  // Right at the end of the DOS image the later formats' rules find them.
  arv::Archive& atEnd = ReadBytes(exe(0, Rar5()));
  EXPECT_EQ(atEnd.formatId, F::kRar5);
  EXPECT_EQ(atEnd.dataOffset, 1024);
}

// The later signatures are tried only when no rule of the table matched:
// an ACE archive whose header CRC reads "HA" (and holds a NUL after it)
// stays an HA archive, as it always was. One whose CRC begins with 0x1A
// was an ARC archive once; the bytes after it are no ARC header (its name
// would begin with a control byte), so it is the ACE archive it is.
TEST(LaterSignatures, TriedAfterTheTable) {
  std::string ace = Ace();
  EXPECT_EQ(ReadBytes(ace).formatId, F::kAce);
  ace.replace(0, 2, "HA");
  EXPECT_EQ(ReadBytes(ace).formatId, F::kHa);
  ace.replace(0, 2, "\x1A\x42");
  EXPECT_EQ(ReadBytes(ace).formatId, F::kAce);
  EXPECT_EQ(ReadBytes(Rar4()).formatId, F::kRar4);
  EXPECT_EQ(ReadBytes(Rar5() + std::string(10, '\0')).formatId, F::kRar5);
  // Text that begins like RAR is no RAR.
  EXPECT_EQ(ReadBytes("Rar! is how this text begins, and it goes on for a while.").formatId, F::kAsciiText);
}

}  // namespace
