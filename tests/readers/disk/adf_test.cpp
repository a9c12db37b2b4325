#include <gtest/gtest.h>

#include <map>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::ReadBytes;

constexpr std::size_t kBlock = 512;
constexpr std::uint32_t kRoot = 880;
constexpr int kHashTable = 24, kProtection = 320, kByteSize = 324, kComment = 328, kDays = 420, kName = 432,
              kRealEntry = 468, kHashChain = 496, kParent = 500, kSecondary = 508;
constexpr std::int32_t kUserDir = 2, kSoftLink = 3, kDirLink = 4, kFile = -3, kFileLink = -4;

// A double-density image built block by block: the boot block, the root
// at 880, and header blocks put where a test wants them, each hashed into
// the slot it is given. Seal sums every header block.
class Adf {
 public:
  explicit Adf(unsigned flags = 0, std::size_t blocks = 1760) : img_(blocks * kBlock, '\0') {
    img_.replace(0, 4, std::string("DOS") + static_cast<char>(flags));
    root_ = static_cast<std::uint32_t>(blocks / 2);
    Header(root_, 1, "Test Disk");
    Put(root_, 12, 72);
  }
  std::uint32_t Root() const { return root_; }
  void Put(std::uint32_t block, int off, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) img_[block * kBlock + off + i] = static_cast<char>(v >> (24 - 8 * i));
  }
  // An entry of a directory, in hash slot `slot` (or after `after` in its
  // chain).
  void Entry(std::uint32_t block, std::uint32_t dir, int slot, std::int32_t kind, const std::string& name,
             std::uint32_t size = 0, std::uint32_t protect = 0) {
    Header(block, kind, name);
    Put(block, kParent, dir);
    Put(block, kByteSize, size);
    Put(block, kProtection, protect);
    Put(dir, kHashTable + 4 * slot, block);
  }
  void Chain(std::uint32_t from, std::uint32_t to) { Put(from, kHashChain, to); }
  // A header's comment, its length byte as given (the text's length by
  // default).
  void Note(std::uint32_t block, const std::string& text, int length = -1) {
    img_[block * kBlock + kComment] = static_cast<char>(length < 0 ? text.size() : length);
    img_.replace(block * kBlock + kComment + 1, text.size(), text);
  }
  std::string Seal() {
    for (std::size_t b = 2; b < img_.size() / kBlock; ++b) {
      if (Get(b, 0) != 2) continue;
      Put(static_cast<std::uint32_t>(b), 20, 0);
      std::uint32_t sum = 0;
      for (int i = 0; i < 512; i += 4) sum += Get(b, i);
      Put(static_cast<std::uint32_t>(b), 20, 0u - sum);
    }
    return img_;
  }

 private:
  std::uint32_t Get(std::size_t block, int off) const {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(img_[block * kBlock + off + i]);
    return v;
  }
  void Header(std::uint32_t block, std::int32_t kind, const std::string& name) {
    Put(block, 0, 2);
    Put(block, 4, block);
    Put(block, kSecondary, static_cast<std::uint32_t>(kind));
    // 17 May 2024, 14:30:08.
    Put(block, kDays, 16939);
    Put(block, kDays + 4, 870);
    Put(block, kDays + 8, 400);
    img_[block * kBlock + kName] = static_cast<char>(name.size());
    img_.replace(block * kBlock + kName + 1, name.size(), name);
  }
  std::string img_;
  std::uint32_t root_;
};

std::vector<std::string> FullNames(const arv::Archive& cat) {
  std::vector<std::string> v;
  for (arv::u16 i = 1; i <= cat.count; ++i) v.push_back(cat.Entry(i).path + cat.Entry(i).name);
  return v;
}

std::string Comment(const arv::Archive& cat) {
  return std::string(reinterpret_cast<const char*>(cat.comment.buffer.get()), cat.comment.length);
}

// The fixtures as `unadf -lr` lists them: hash-table order, each
// directory's members after it; the disk's name is the comment.
TEST(AdfReader, FixturesAsUnadfListsThem) {
  const std::vector<std::string> chain = {"\\Chain60",  "\\Chain140", "\\Chain197", "\\Chain221", "\\Chain278",
                                          "\\Chain328", "\\Chain382", "\\Chain409", "\\Chain463"};
  const std::vector<std::string> tree = {"\\README",
                                         "\\Locked",
                                         "S\\",
                                         "S\\Startup-Sequence",
                                         "Docs\\",
                                         "Docs\\Manual.txt",
                                         "Docs\\Deep\\",
                                         "Docs\\Deep\\Deeper\\",
                                         "Docs\\Deep\\Deeper\\End"};
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b, std::vector<std::string> c) {
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c.begin(), c.end());
    return a;
  };
  struct Case {
    const char* file;
    const char* archiver;
    const char* disk;
    std::vector<std::string> names;
    int readme;
    bool commented;  // README and Docs carry comments
  } cases[] = {
      {"disk/adf/ofs.adf", "Amiga ADF OFS", "OFS Disk", join(chain, tree, {}), 15, true},
      {"disk/adf/ffs.adf", "Amiga ADF FFS", "FFS Disk", join(chain, tree, {"\\Big.bin"}), 15, true},
      {"disk/adf/intl.adf", "Amiga ADF FFS Intl", "Intl Disk", join(chain, {"\\Caf\xE9"}, tree), 15, true},
      {"disk/adf/dcache.adf", "Amiga ADF FFS DirCache", "Cache Disk", join(chain, tree, {}), 15, true},
      {"disk/adf/hd.adf", "Amiga ADF FFS", "HD Disk", {"\\README", "Data\\", "Data\\Table.dat"}, 13, false},
  };
  std::map<std::string, int> sizes = {{"Locked", 7},     {"Startup-Sequence", 13},
                                            {"End", 8},     {"Manual.txt", 3492}, {"Big.bin", 81920},
                                            {"Table.dat", 5000}};
  for (const Case& c : cases) {
    sizes["README"] = c.readme;
    arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath(c.file)), {"-z0", "-vc"});
    EXPECT_EQ(cat.formatId, arv::FormatId::kAdf) << c.file;
    EXPECT_EQ(cat.archiverName, c.archiver) << c.file;
    EXPECT_EQ(cat.resultCode, 87) << c.file;
    EXPECT_FALSE(cat.IsDamaged()) << c.file;
    EXPECT_EQ(Comment(cat), c.disk) << c.file;
    EXPECT_EQ(FullNames(cat), c.names) << c.file;
    // The comments unadf shows after a member's name.
    for (arv::u16 i = 1; i <= cat.count; ++i) {
      const std::string n = cat.Entry(i).path + cat.Entry(i).name;
      const char* want = !c.commented ? "" : n == "\\README" ? "Read this first" : n == "Docs\\" ? "Documentation" : "";
      EXPECT_EQ(cat.MemberComment(i), want) << c.file << " " << n;
    }
    for (arv::u16 i = 1; i <= cat.count; ++i) {
      const arv::CatalogEntry& e = cat.Entry(i);
      EXPECT_EQ(e.hostOs, arv::HostOs::kAmiga);
      EXPECT_EQ(static_cast<std::uint32_t>(e.time), arvtest::DosTime(2024, 5, 17, 14, 30, 8)) << e.name;
      EXPECT_EQ(e.crc, -1);
      auto size = sizes.find(e.name);
      if (size != sizes.end()) {
        EXPECT_EQ(e.origSize, size->second) << e.name;
        EXPECT_EQ(e.packedSize, size->second) << e.name;
      }
      if (e.name.empty()) {
        EXPECT_TRUE(e.attr & arv::atDirectory) << e.path;
      }
    }
  }
  // README is archived, Locked may be neither written nor deleted.
  arv::Archive& ofs = ReadBytes(arvtest::ReadFile(arvtest::FixturePath("disk/adf/ofs.adf")));
  EXPECT_EQ(ofs.Entry(10).attr, arv::atArchive | arv::atReadable | arv::atExecutable);
  EXPECT_EQ(ofs.Entry(11).attr, arv::atReadOnly | arv::atReadable | arv::atExecutable);
}

TEST(AdfReader, EntryFields) {
  Adf a;
  a.Entry(900, kRoot, 0, kFile, "plain", 1234);
  // Protection: execute and read forbidden, then archive and script set.
  a.Entry(901, kRoot, 1, kFile, "noexec", 1, 0x0A);
  a.Entry(902, kRoot, 2, kFile, "script", 1, 0x50);
  a.Entry(903, kRoot, 3, kFileLink, "hardlink");
  a.Put(903, kRealEntry, 900);
  a.Entry(904, kRoot, 4, kSoftLink, "softlink");
  a.Entry(905, kRoot, 5, kUserDir, "dir");
  a.Entry(906, 905, 0, kFile, "inside", 5);
  a.Entry(907, kRoot, 6, kDirLink, "dirlink");
  a.Put(907, kRealEntry, 905);
  // Minutes past the end of the day: no date.
  a.Entry(908, kRoot, 7, kFile, "nodate", 1);
  a.Put(908, kDays + 4, 1440);
  // Zero days: 1 January 1978, before the first DOS date.
  a.Entry(909, kRoot, 8, kFile, "early", 1);
  a.Put(909, kDays, 0);
  arv::Archive& cat = ReadBytes(a.Seal(), {"-z0"});
  EXPECT_FALSE(cat.IsDamaged());
  EXPECT_EQ(FullNames(cat), (std::vector<std::string>{"\\plain", "\\noexec", "\\script", "\\hardlink", "\\softlink",
                                                       "dir\\", "dir\\inside", "dirlink\\", "\\nodate", "\\early"}));
  EXPECT_EQ(cat.Entry(1).attr, arv::atReadable | arv::atExecutable);
  EXPECT_EQ(cat.Entry(2).attr, 0);
  EXPECT_EQ(cat.Entry(3).attr, arv::atArchive | arv::atReadable | arv::atExecutable);
  // A hard link has the size of the file it names; a soft link none.
  EXPECT_EQ(cat.Entry(4).origSize, 1234);
  EXPECT_EQ(cat.Entry(5).origSize, 0);
  EXPECT_TRUE(cat.Entry(8).attr & arv::atDirectory);
  EXPECT_EQ(cat.Entry(9).time, -1);
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(10).time), arvtest::DosTime(1980, 1, 1, 0, 0, 0));
}

// Every kind of header carries a comment of up to 79 bytes; it is kept
// only where -vc or JSON shows it, and goes with a member the filter drops.
TEST(AdfReader, MemberComments) {
  Adf a;
  a.Entry(900, kRoot, 0, kFile, "file", 10);
  a.Note(900, "Keep\tthis\nsafe\x1b");
  a.Entry(901, kRoot, 1, kUserDir, "dir");
  a.Note(901, "Documentation");
  // A length byte past the field: the field's 79 bytes.
  a.Entry(902, 901, 0, kFile, "inside", 20);
  a.Note(902, std::string(79, 'x') + "yyyy", 200);
  a.Entry(903, kRoot, 2, kSoftLink, "softlink");
  a.Note(903, "to elsewhere");
  a.Entry(904, kRoot, 3, kFileLink, "hardlink");
  a.Put(904, kRealEntry, 900);
  a.Note(904, "linked");
  a.Entry(905, kRoot, 4, kFile, "plain", 20);
  const std::string img = a.Seal();
  const auto comments = [](const arv::Archive& cat) {
    std::vector<std::string> v;
    for (arv::u16 i = 1; i <= cat.count; ++i)
      v.push_back(cat.Entry(i).path + cat.Entry(i).name + ":" + std::string(cat.MemberComment(i)));
    return v;
  };
  const std::vector<std::string> all = {"\\file:Keep\tthis\nsafe\x1b", "dir\\:Documentation",
                                        "dir\\inside:" + std::string(79, 'x'), "\\softlink:to elsewhere",
                                        "\\hardlink:linked", "\\plain:"};
  for (const std::vector<std::string>& switches : {std::vector<std::string>{"-vc"}, {"-mj", "-vc"}}) {
    arv::Archive& cat = ReadBytes(img, switches);
    EXPECT_FALSE(cat.IsDamaged());
    EXPECT_EQ(comments(cat), all) << switches[0];
  }
  // Without -vc, machine output has none either, as for the archive's.
  EXPECT_EQ(comments(ReadBytes(img, {"-mj"})), comments(ReadBytes(img)));
  EXPECT_EQ(comments(ReadBytes(img)), (std::vector<std::string>{"\\file:", "dir\\:", "dir\\inside:", "\\softlink:",
                                                                 "\\hardlink:", "\\plain:"}));
  // Only the 20-byte members pass: the 10-byte file's comment is not
  // given to the member after it.
  EXPECT_EQ(comments(ReadBytes(img, {"-vc", "-s20,20"})),
            (std::vector<std::string>{"dir\\inside:" + std::string(79, 'x'), "\\plain:"}));
}

TEST(AdfReader, BrokenChainsEndAndTheRestIsListed) {
  struct Case {
    const char* what;
    void (*damage)(Adf&);
    arv::DamageReason reason;
    std::vector<std::string> names;
  } cases[] = {
      {"a chain back to its own block", [](Adf& a) { a.Chain(901, 901); }, arv::DamageReason::kLoop,
       {"\\a", "\\b", "c\\"}},
      {"a chain back to the root", [](Adf& a) { a.Chain(901, kRoot); }, arv::DamageReason::kLoop,
       {"\\a", "\\b", "c\\"}},
      {"a subdirectory that is its own member", [](Adf& a) { a.Put(902, kHashTable, 902); },
       arv::DamageReason::kLoop, {"\\a", "\\b", "c\\"}},
      {"a pointer beyond the disk", [](Adf& a) { a.Chain(901, 5000); }, arv::DamageReason::kOutOfRange,
       {"\\a", "\\b", "c\\"}},
      {"a pointer to the boot block", [](Adf& a) { a.Chain(901, 1); }, arv::DamageReason::kOutOfRange,
       {"\\a", "\\b", "c\\"}},
      {"a data block in a chain", [](Adf& a) { a.Chain(901, 950); a.Put(950, 0, 8); },
       arv::DamageReason::kNotAHeader, {"\\a", "\\b", "c\\"}},
      {"a header of an unknown kind", [](Adf& a) { a.Put(900, kSecondary, 7); }, arv::DamageReason::kNotAHeader,
       {"\\b", "c\\"}},
  };
  for (const Case& c : cases) {
    Adf a;
    a.Entry(900, kRoot, 0, kFile, "a", 1);
    a.Entry(901, kRoot, 1, kFile, "b", 1);
    a.Entry(902, kRoot, 2, kUserDir, "c");
    c.damage(a);
    arv::Archive& cat = ReadBytes(a.Seal());
    EXPECT_EQ(cat.formatId, arv::FormatId::kAdf) << c.what;
    EXPECT_EQ(cat.damage.reason, c.reason) << c.what;
    EXPECT_EQ(FullNames(cat), c.names) << c.what;
  }
  // A header whose checksum fails is listed, and the disk is damaged.
  Adf bad;
  bad.Entry(900, kRoot, 0, kFile, "a", 1);
  std::string image = bad.Seal();
  image[900 * kBlock + 20] ^= 1;
  arv::Archive& cat = ReadBytes(image);
  EXPECT_EQ(cat.damage.reason, arv::DamageReason::kCheckFailed);
  EXPECT_EQ(cat.damage.offset, 900 * 512 + 20);
  EXPECT_EQ(cat.count, 1);
}

TEST(AdfReader, DeepTreesAreCut) {
  // 300 directories, each inside the last: 256 levels are entered, the
  // 257th is listed but not read.
  Adf a;
  std::uint32_t parent = kRoot;
  for (std::uint32_t i = 0; i < 300; ++i) {
    a.Entry(900 + i, parent, 0, kUserDir, "d");
    parent = 900 + i;
  }
  arv::Archive& cat = ReadBytes(a.Seal());
  EXPECT_EQ(cat.damage.reason, arv::DamageReason::kTooDeep);
  EXPECT_EQ(cat.damage.offset, (900 + 256) * 512);
  EXPECT_EQ(cat.count, 257);
}

TEST(AdfReader, CutImagesListWhatTheyHold) {
  Adf a;
  a.Entry(900, kRoot, 0, kFile, "before", 1);
  a.Entry(1500, kRoot, 1, kFile, "beyond", 1);
  const std::string image = a.Seal();
  // Cut after block 1000: the entry at 1500 is gone.
  arv::Archive& cut = ReadBytes(image.substr(0, 1001 * kBlock));
  EXPECT_EQ(cut.formatId, arv::FormatId::kAdf);
  EXPECT_EQ(cut.damage.reason, arv::DamageReason::kTruncated);
  EXPECT_EQ(cut.damage.offset, 1500 * 512);
  EXPECT_EQ(FullNames(cut), std::vector<std::string>{"\\before"});
  // Cut inside the block of an entry, and after every block used: still
  // a damaged image.
  EXPECT_EQ(ReadBytes(image.substr(0, 1500 * kBlock + 100)).damage.offset, 1500 * 512);
  arv::Archive& tail = ReadBytes(image.substr(0, 1600 * kBlock));
  EXPECT_EQ(tail.count, 2);
  EXPECT_EQ(tail.damage.offset, 1600 * 512);
}

// Every long of every header block of a real-tool-checked disk set to
// values that hurt (pointers to nowhere, to the root, to the block
// itself): each reading ends, and no block is listed twice.
TEST(AdfReader, HurtfulValuesInEveryHeaderField) {
  const std::string disk = arvtest::ReadFile(arvtest::FixturePath("disk/adf/ofs.adf"));
  std::vector<std::uint32_t> headers;
  for (std::uint32_t b = 2; b < 1760; ++b)
    if (disk.compare(b * kBlock, 4, std::string("\0\0\0\2", 4)) == 0) headers.push_back(b);
  ASSERT_EQ(headers.size(), 19u);  // the root and 18 entries
  for (std::uint32_t b : headers) {
    for (int off = 0; off < 512; off += 4) {
      for (std::uint32_t v : {0xFFFFFFFFu, b, kRoot, 1759u}) {
        std::string s = disk;
        for (int i = 0; i < 4; ++i) s[b * kBlock + off + i] = static_cast<char>(v >> (24 - 8 * i));
        arv::Archive& cat = ReadBytes(s);
        if (cat.formatId != arv::FormatId::kAdf) {
          EXPECT_EQ(b, kRoot) << "only a changed root block can make the disk unknown";
          continue;
        }
        ASSERT_LE(cat.count, 18) << "block " << b << " offset " << off;
      }
    }
  }
}

TEST(AdfReader, Identification) {
  const std::string good = Adf().Seal();
  EXPECT_EQ(ReadBytes(good).formatId, arv::FormatId::kAdf);
  EXPECT_EQ(ReadBytes(Adf(1, 3520).Seal()).formatId, arv::FormatId::kAdf);
  std::string flags8 = good, rootType = good, badSum = good;
  flags8[3] = 8;
  rootType[kRoot * kBlock + kSecondary + 3] = 2;  // a directory, not the root
  badSum[kRoot * kBlock + 20] ^= 1;
  struct Case {
    const char* what;
    std::string bytes;
    arv::FormatId id;
  } cases[] = {
      {"flags beyond DOS7", flags8, arv::FormatId::kNone},
      {"no root block at 880", rootType, arv::FormatId::kNone},
      {"a whole image whose root checksum fails", badSum, arv::FormatId::kAdf},
      {"a cut image whose root checksum fails", badSum.substr(0, 1000 * kBlock), arv::FormatId::kNone},
      {"a cut image", good.substr(0, 1000 * kBlock), arv::FormatId::kAdf},
      {"cut before its root", good.substr(0, 800 * kBlock), arv::FormatId::kNone},
      {"an image one block too large", good + std::string(kBlock, '\0'), arv::FormatId::kNone},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadBytes(c.bytes).formatId, c.id) << c.what;
  EXPECT_EQ(ReadBytes(badSum).damage.reason, arv::DamageReason::kCheckFailed);
  // The boot block's flags name the variant.
  const char* variants[] = {"Amiga ADF OFS",          "Amiga ADF FFS",          "Amiga ADF OFS Intl",
                            "Amiga ADF FFS Intl",     "Amiga ADF OFS DirCache", "Amiga ADF FFS DirCache",
                            "Amiga ADF OFS LongNames", "Amiga ADF FFS LongNames"};
  for (unsigned flags = 0; flags < 8; ++flags)
    EXPECT_EQ(ReadBytes(Adf(flags).Seal()).archiverName, variants[flags]) << flags;
}

}  // namespace
