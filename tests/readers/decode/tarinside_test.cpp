#include "readers/decode/tarinside.h"

#include <gtest/gtest.h>

#include <tuple>

#include "common/settings.h"
#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::ReadBytes;

std::string Fixture(const std::string& name) { return arvtest::ReadFile(arvtest::FixturePath(name)); }

struct Stream {
  const char* file;  // under tests/fixtures/mz/, made from tar/ustar.tar and mixed.tar
  arv::FormatId id;
  const char* archiver;
  arv::u16 code;
  const char* library;  // null: ARV's own decoder
  bool built;
};

constexpr bool kZlib =
#ifdef ARV_HAVE_ZLIB
    true;
#else
    false;
#endif
constexpr bool kBzip2 =
#ifdef ARV_HAVE_BZIP2
    true;
#else
    false;
#endif
constexpr bool kLzma =
#ifdef ARV_HAVE_LZMA
    true;
#else
    false;
#endif
constexpr bool kZstd =
#ifdef ARV_HAVE_ZSTD
    true;
#else
    false;
#endif

const Stream kStreams[] = {
    {"gz", arv::FormatId::kGzip, "GNU Zip", 28, "zlib", kZlib},
    {"Z", arv::FormatId::kCompress, "Unix 16-bit Compress", 21, nullptr, true},
    {"bz2", arv::FormatId::kBzip2, "bzip2", 78, "libbz2", kBzip2},
    {"xz", arv::FormatId::kXz, "xz", 79, "liblzma", kLzma},
    {"zst", arv::FormatId::kZstd, "Zstandard", 80, "libzstd", kZstd},
    {"lz", arv::FormatId::kLzip, "lzip", 81, "liblzma", kLzma},
};

using Member = std::tuple<std::string, arv::i64, arv::i64, arv::i32, arv::i32, arv::u16>;
std::vector<Member> Members(const arv::Archive& cat) {
  std::vector<Member> out;
  for (arv::u16 i = 1; i <= cat.count; ++i) {
    const arv::CatalogEntry& e = cat.Entry(i);
    out.emplace_back(e.path + e.name, e.origSize, e.packedSize, e.time, e.crc, e.attr);
  }
  return out;
}

class TarInside : public ::testing::TestWithParam<Stream> {
 protected:
  void SetUp() override {
    if (!GetParam().built) GTEST_SKIP() << GetParam().library << " is not built in";
  }
};

// The tar inside lists as the tar file itself does, under the compressed
// file's own identification and result code; without -mz the file lists
// as before, one member.
TEST_P(TarInside, ListsTheTarArchiveItHolds) {
  const Stream& s = GetParam();
  const std::vector<Member> tar = Members(ReadBytes(Fixture("unix/tar/ustar.tar"), {"-z0"}));
  ASSERT_GT(tar.size(), 5u);
  const std::string bytes = Fixture(std::string("decode/mz/ustar.tar.") + s.file);
  arv::Archive& cat = ReadBytes(bytes, {"-mz", "-z0"});
  EXPECT_EQ(cat.formatId, s.id);
  EXPECT_EQ(cat.archiverName, s.archiver);
  EXPECT_EQ(cat.resultCode, s.code);
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_FALSE(cat.status.Has(arv::Status::kEncoded));
  EXPECT_EQ(Members(cat), tar);
  arv::Archive& plain = ReadBytes(bytes, {"-z0"});
  EXPECT_EQ(plain.count, 1);
  EXPECT_EQ(plain.Entry(1).name, "<undefined>");
  const std::string listing = arvtest::ListBytes(bytes, {"-mz"});
  EXPECT_NE(listing.find(std::string("(") + s.archiver + " Archive)"), std::string::npos) << listing;
  EXPECT_NE(listing.find("readme.txt"), std::string::npos) << listing;
}

// Members larger than the compressed file and than the decoding window,
// and (for compress) clear codes and codes of 9 to 12 bits.
TEST_P(TarInside, MembersLargerThanTheFileAndTheWindow) {
  const Stream& s = GetParam();
  arv::Archive& cat = ReadBytes(Fixture(std::string("decode/mz/mixed.tar.") + s.file), {"-mz", "-z0"});
  EXPECT_FALSE(cat.IsDamaged());
  ASSERT_EQ(cat.count, 4);
  const char* names[] = {"mixed\\", "mixed\\changing.txt", "mixed\\first.txt", "mixed\\last.txt"};
  const arv::i64 sizes[] = {0, 24600, 100000, 150000};
  for (arv::u16 i = 1; i <= 4; ++i) {
    EXPECT_EQ(cat.Entry(i).path + cat.Entry(i).name, names[i - 1]);
    EXPECT_EQ(cat.Entry(i).origSize, sizes[i - 1]);
    EXPECT_EQ(cat.Entry(i).time, static_cast<arv::i32>(arvtest::DosTime(2022, 2, 22, 22, 22, 22)));
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, TarInside, ::testing::ValuesIn(kStreams),
                         [](const ::testing::TestParamInfo<Stream>& p) {
                           return std::string(p.param.file) == "Z" ? std::string("compress") : std::string(p.param.file);
                         });

// A stream cut short lists the members before the cut; one whose last
// block fails its check lists them all. Both get the damaged note.
TEST(TarInsideDamage, WhatWasReadIsListed) {
  if (!kZlib || !kBzip2) GTEST_SKIP() << "zlib or libbz2 is not built in";
  arv::Archive& cut = ReadBytes(Fixture("decode/mz/cut.tar.gz"), {"-mz"});
  EXPECT_TRUE(cut.IsDamaged());
  EXPECT_EQ(cut.count, 2);
  arv::Archive& corrupt = ReadBytes(Fixture("decode/mz/corrupt.tar.bz2"), {"-mz"});
  EXPECT_TRUE(corrupt.IsDamaged());
  EXPECT_EQ(corrupt.count, 4);
  EXPECT_NE(arvtest::ListBytes(Fixture("decode/mz/cut.tar.gz"), {"-mz"}).find("damaged"), std::string::npos);
}

// Only a tar is listed so: a cpio archive (whose header passes for a tar
// header) and a text stay one member, as without -mz.
TEST(TarInsideDamage, OtherContentsListAsBefore) {
  if (!kZlib) GTEST_SKIP() << "zlib is not built in";
  for (const char* file : {"decode/mz/odc.cpio.gz", "unix/gzip/named.gz"}) {
    SCOPED_TRACE(file);
    const std::string bytes = Fixture(file);
    const std::vector<Member> before = Members(ReadBytes(bytes));
    arv::Archive& cat = ReadBytes(bytes, {"-mz"});
    EXPECT_FALSE(cat.IsDamaged());
    EXPECT_EQ(Members(cat), before);
  }
}

// A codec whose library is missing: one line says so and the file lists
// as without -mz.
TEST(TarInsideDamage, DecodingNotBuiltInIsSaid) {
  for (const Stream& s : kStreams) {
    if (s.built) continue;
    const std::string out = arvtest::ListBytes(Fixture(std::string("decode/mz/ustar.tar.") + s.file), {"-mz"});
    EXPECT_NE(out.find(std::string(" ") + s.archiver + " decoding is not built in.\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("<undefined>"), std::string::npos) << out;
    return;
  }
  GTEST_SKIP() << "every decoder is built in";
}

TEST(TarInsideDamage, SwitchOnAndOff) {
  arvtest::FreshRun({"-mz"});
  EXPECT_TRUE(arv::StartUpSettings().listTarInside);
  arvtest::FreshRun({"-mz", "-m-"});
  EXPECT_FALSE(arv::StartUpSettings().listTarInside);
  arvtest::FreshRun({"-mxz"});
  EXPECT_TRUE(arv::StartUpSettings().listTarInside);
}

}  // namespace
