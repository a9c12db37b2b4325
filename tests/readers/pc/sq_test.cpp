#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::Bytes;
using arvtest::ReadBytes;

// The signature, the checksum, the stored name and a NUL, then the tree
// and the codes (here stand-in bytes).
std::string MakeSq(const std::string& name, std::size_t rest = 100) {
  return Bytes().u16(0xFF76).u16(0x1234).str(name).u8(0).fill(rest, '\x81').str();
}

// The files make.py squeezed; lsar names them README.TXT and MY NOTES.TXT
// and unpacks them with good checksums. SQ stores no original size.
TEST(SqReader, SqueezedFiles) {
  struct Case {
    const char* file;
    const char* path;
    const char* name;
  } cases[] = {
      {"pc/sq/readme.tqt", "\\", "README.TXT"},
      {"pc/sq/notes.nqs", "\\", "MY_NOTES.TXT"},  // the blank becomes "_"
  };
  for (const Case& c : cases) {
    const std::string bytes = arvtest::ReadFile(arvtest::FixturePath(c.file));
    arv::Archive& cat = ReadBytes(bytes);
    EXPECT_EQ(cat.formatId, arv::FormatId::kSq) << c.file;
    EXPECT_FALSE(cat.IsDamaged()) << c.file;
    EXPECT_EQ(cat.archiverName, "SQ") << c.file;
    EXPECT_EQ(cat.resultCode, 49) << c.file;
    ASSERT_EQ(cat.count, 1) << c.file;
    const arv::CatalogEntry& e = cat.Entry(1);
    EXPECT_EQ(e.path, c.path) << c.file;
    EXPECT_EQ(e.name, c.name) << c.file;
    EXPECT_EQ(e.origSize, 0) << c.file;
    EXPECT_EQ(e.packedSize, static_cast<arv::i32>(bytes.size())) << c.file;
    EXPECT_EQ(e.time, cat.ArchiveTime()) << c.file;  // the file's own date
    EXPECT_EQ(e.crc, -1) << c.file;
    EXPECT_EQ(e.attr, arv::atNone) << c.file;
  }
  // The original size column stays blank.
  std::string out = arvtest::ListBytes(arvtest::ReadFile(arvtest::FixturePath("pc/sq/notes.nqs")));
  EXPECT_NE(out.find("\r\n                   730         "), std::string::npos) << out;
}

TEST(SqReader, StoredNames) {
  struct Case {
    const char* what;
    std::string name;
    const char* path;
    std::string member;
  } cases[] = {
      {"a path with slashes", "b:src/main.c", "b:src\\", "main.c"},
      {"no name", "", "", ""},
      // No NUL within 255 bytes: the first 255 are the name.
      {"no NUL", std::string(300, 'N'), "\\", std::string(255, 'N')},
  };
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(MakeSq(c.name));
    ASSERT_EQ(cat.count, 1) << c.what;
    EXPECT_EQ(cat.Entry(1).path, c.path) << c.what;
    EXPECT_EQ(cat.Entry(1).name, c.member) << c.what;
  }
}

}  // namespace
