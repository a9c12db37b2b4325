// Archives a copy or a download left short. The first header identifies
// them; the members whose headers are whole are listed (also one whose
// data the end of the file cuts, as tar, lha, arj, 7-Zip and lsar list
// it), and the archive is truncated where the file ends.
#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using F = arv::FormatId;

// Real archives cut by tests/fixtures/regression/cut/make.sh; the names are
// those the archivers' listers show of the cut files.
TEST(CutArchives, ListWhatTheyHoldAndAreTruncated) {
  const std::string kTwo = "alpha.txt beta.bin ", kThree = kTwo + "gamma.txt ";
  struct Case {
    const char* file;
    F formatId;
    std::string names;
  } cases[] = {
      {"tar-cut-in-data.tar", F::kTar, kTwo},
      {"tar-cut-on-block.tar", F::kTar, kTwo},
      {"tar-cut-after-member.tar", F::kTar, kThree},
      {"zip-cut-in-data.zip", F::kZip, kTwo},
      {"zip-no-directory.zip", F::kZip, kThree},
      {"lzh-cut-in-data.lzh", F::kLha, kTwo},
      {"arj-cut-in-data.arj", F::kArj, kTwo},
      {"arj-no-end.arj", F::kArj, kThree},
      {"rar3-cut-in-data.rar", F::kRar4, "HELLO.TXT Grüße_αβγ_–_1.txt main.c BIG.BIN "},
      {"rar3-no-end.rar", F::kRar4, "HELLO.TXT Grüße_αβγ_–_1.txt main.c BIG.BIN "},
      {"rar5-cut-in-data.rar", F::kRar5, "README.TXT docs manual.txt "},
      {"rar5-no-end.rar", F::kRar5, "README.TXT docs manual.txt Grüße_αβγ.txt run.sh secret.txt "},
      {"7z-no-end-header.7z", F::kSevenZip, ""},
      {"iso-cut-in-data.iso", F::kIso9660, "ALPHA.TXT BETA.BIN GAMMA.TXT "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = arvtest::ReadFile(arvtest::FixturePath(std::string("regression/cut/") + c.file));
    arv::Archive& cat = arvtest::ReadBytes(bytes);
    EXPECT_EQ(cat.formatId, c.formatId);
    EXPECT_EQ(cat.damage.reason, arv::DamageReason::kTruncated);
    EXPECT_EQ(cat.damage.offset, static_cast<std::int64_t>(bytes.size()));
    EXPECT_EQ(arvtest::EntryNames(cat), c.names);
  }
  // The member the cut's header belongs to is not listed; the damage is
  // where its header is cut.
  const std::string header = arvtest::ReadFile(arvtest::FixturePath("regression/cut/lzh-cut-in-header.lzh"));
  arv::Archive& cat = arvtest::ReadBytes(header);
  EXPECT_EQ(cat.damage.reason, arv::DamageReason::kTruncated);
  EXPECT_LT(cat.damage.offset, static_cast<std::int64_t>(header.size()));
  EXPECT_EQ(arvtest::EntryNames(cat), kTwo);
}

// The names in part in the order of the names in whole (first) or among
// them in the same order.
bool NamesOf(const std::string& whole, const std::string& part, bool first) {
  if (first) return whole.compare(0, part.size(), part) == 0;
  std::size_t at = 0;
  for (std::size_t b = 0, e; (e = part.find(' ', b)) != std::string::npos; b = e + 1) {
    at = (" " + whole).find(" " + part.substr(b, e - b + 1), at);
    if (at == std::string::npos) return false;
    at += e - b + 1;
  }
  return true;
}

// Every cut of a real archive short of its end (its end blocks, end
// header, end record or the end of its volume) is truncated, and lists
// the whole archive's members, or the first of them, in order. (An ISO
// image lists a directory's members after all the directories above it:
// a cut leaves out those of directories beyond it.)
TEST(CutArchives, EveryCutBeforeTheEndIsTruncated) {
  struct Case {
    const char* file;
    std::size_t from;     // the first cut looked at: after the first header
    std::size_t trailer;  // the bytes of the end, where a cut may leave the members whole
    std::size_t step;
    bool first = true;  // the members listed are the first of the whole's
  } cases[] = {
      {"unix/tar/gnu.tar", 1024, 10240 - 6144, 512},  // its end blocks start at 6144
      {"unix/tar/gnu.tar", 600, 10240 - 6144, 97},
      {"pc/zip/unix.zip", 100, 0, 61},
      {"pc/arj/plain.arj", 100, 4, 37},
      {"pc/rar4/rar3.rar", 40, 7, 13},
      {"pc/rar5/basic.rar", 40, 8, 19},
      {"pc/7z/plain.7z", 32, 0, 17},
      {"disk/iso/plain.iso", 17 * 2048, 0, 301, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string bytes = arvtest::ReadFile(arvtest::FixturePath(c.file));
    std::size_t end = bytes.size() - c.trailer;
    // A ZIP archive ends with its end record and comment.
    if (c.trailer == 0 && bytes.compare(0, 2, "PK") == 0) end = bytes.rfind("PK\x05\x06");
    arv::Archive& whole = arvtest::ReadBytes(bytes);
    ASSERT_FALSE(whole.IsDamaged());
    const F formatId = whole.formatId;
    const std::string names = arvtest::EntryNames(whole);
    for (std::size_t n = c.from; n < end; n += c.step) {
      arv::Archive& cut = arvtest::ReadBytes(bytes.substr(0, n));
      EXPECT_EQ(cut.formatId, formatId) << n;
      EXPECT_EQ(cut.damage.reason, arv::DamageReason::kTruncated) << n;
      EXPECT_TRUE(NamesOf(names, arvtest::EntryNames(cut), c.first)) << n << ": " << arvtest::EntryNames(cut);
    }
  }
}

}  // namespace
