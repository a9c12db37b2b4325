// A ZIP listed while it is read: its rows come from the central directory
// where local and central headers agree, and from the stored way (its rows
// given after the reading) where they do not; the listing is the same
// either way.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "catalog/archive.h"
#include "host/file.h"
#include "identify/identify.h"
#include "support/pipeline.h"
#include "support/test_support.h"
#include "support/zipbuild.h"

namespace {

using arvtest::Member;
using arvtest::MakeZip;

// What a sink saw: each member's name, and how many entries the archive
// had read when the member came.
struct Recorder final : arv::EntrySink {
  explicit Recorder(const arv::Archive& a) : archive(a) {}
  void Take(const arv::CatalogEntry& e) override {
    names.push_back(e.path + e.name);
    readWhenTaken.push_back(archive.count);
  }
  const arv::Archive& archive;
  std::vector<std::string> names;
  std::vector<arv::u32> readWhenTaken;
};

struct Streamed {
  std::vector<std::string> names;
  std::vector<arv::u32> readWhenTaken;
  std::size_t slots = 0;
  arv::u32 count = 0;
};

Streamed StreamBytes(const std::string& bytes) {
  const std::string name = "\\TEST\\MANY.ZIP";
  arvtest::FreshRun({});
  arv::host::RemoveMemoryFiles();
  arv::host::InstallMemoryFile(name, bytes);
  arv::host::File file;
  arv::Archive archive;
  Recorder sink(archive);
  EXPECT_TRUE(arv::Identify(file, archive, name));
  archive.StreamTo(&sink);
  arv::ReadArchive(file, archive, name);
  archive.StreamTo(nullptr);
  return {sink.names, sink.readWhenTaken, archive.EntrySlots(), archive.count};
}

std::vector<Member> ManyMembers(std::size_t n) {
  std::vector<Member> ms;
  for (std::size_t i = 0; i < n; ++i)
    ms.push_back(Member{"D" + std::to_string(i % 7) + "/F" + std::to_string(i) + ".TXT", 3, 3, 0, 0});
  return ms;
}

// A sound archive's members come one at a time and only the last is held;
// one with a name twice is read the stored way, every entry held, and its
// rows are the same.
TEST(ZipStreaming, SoundArchiveKeepsNoEntries) {
  constexpr std::size_t kMembers = 3000;
  std::vector<Member> ms = ManyMembers(kMembers);
  const Streamed sound = StreamBytes(MakeZip(ms));
  ASSERT_EQ(sound.names.size(), kMembers);
  EXPECT_EQ(sound.count, kMembers);
  EXPECT_EQ(sound.slots, 1u);
  for (std::size_t i = 0; i < kMembers; ++i) ASSERT_EQ(sound.readWhenTaken[i], i + 1) << i;

  ms.push_back(ms[1234]);
  const Streamed twice = StreamBytes(MakeZip(ms));
  ASSERT_EQ(twice.names.size(), kMembers + 1);
  EXPECT_EQ(twice.slots, kMembers + 1);
  for (arv::u32 read : twice.readWhenTaken) ASSERT_EQ(read, kMembers + 1);

  const arv::Archive& stored = arvtest::ReadBytes(MakeZip(ms));
  ASSERT_EQ(stored.count, kMembers + 1);
  for (arv::u32 i = 1; i <= stored.count; ++i) {
    ASSERT_EQ(stored.Entry(i).path + stored.Entry(i).name, twice.names[i - 1]);
    if (i <= kMembers) {
      ASSERT_EQ(twice.names[i - 1], sound.names[i - 1]);
    }
  }
}

// The local headers of one archive before the central directory and end
// record of another: headers that disagree.
std::string Spliced(const std::vector<Member>& local, const std::vector<Member>& central) {
  const std::string a = MakeZip(local), b = MakeZip(central);
  return a.substr(0, a.find("PK\x01\x02")) + b.substr(b.find("PK\x01\x02"));
}

// Archives whose rows the central directory alone would not give as the
// stored way does, and sound ones with what the central headers add, each
// listed streamed and stored, with the switches that show what differs.
TEST(ZipStreaming, StreamedListingIsTheStoredOne) {
  Member a{"A.TXT", 5, 5, 0x11111111, arvtest::DosTime(2000, 1, 2, 3, 4, 6)};
  Member b{"SUB/B.TXT", 7, 7, 0x22222222, arvtest::DosTime(2001, 5, 6, 7, 8, 10)};
  Member c{"C.TXT", 9, 9, 0x33333333, arvtest::DosTime(2002, 9, 10, 11, 12, 14)};
  Member unixA = a;
  unixA.host = 3;
  unixA.external = 0100755u << 16;
  Member unixB = b;
  unixB.host = 3;
  unixB.external = 0100444u << 16;
  Member renamed = unixB;
  renamed.name = "SUB/X.TXT";
  Member later = a;
  later.time = arvtest::DosTime(2010, 1, 1, 0, 0, 0);
  Member locked = a;
  locked.flags = 1;
  Member bigger = a;
  bigger.orig = 50;
  Member blank{"A B.TXT", 1, 1, 0, 0}, underscore{"A_B.TXT", 2, 2, 0, 0};
  Member slash{"D/E.TXT", 1, 1, 0, 0}, backslash{"D\\E.TXT", 2, 2, 0, 0};
  Member root{"/R.TXT", 1, 1, 0, 0}, bare{"R.TXT", 2, 2, 0, 0};
  Member utf8{"CAF\xC3\x89.TXT", 4, 4, 0, 0};
  utf8.host = 3;
  Member deferred = b;
  deferred.descriptor = true;
  Member longName{"D/" + std::string(1100, 'N'), 3, 3, 0, 0};
  longName.host = 3;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"sound", MakeZip({unixA, b, c}, "comment")},
      {"descriptor", MakeZip({deferred, unixA})},
      {"utf-8 name", MakeZip({utf8, a})},
      {"name twice", MakeZip({a, unixB, unixA, c})},
      {"blank and underscore", MakeZip({blank, underscore})},
      {"slash and backslash", MakeZip({slash, backslash})},
      {"root and bare", MakeZip({root, bare})},
      {"name longer than an entry holds", MakeZip({longName, unixB})},
      {"central order", Spliced({unixA, unixB}, {unixB, unixA})},
      {"central name", Spliced({a, unixB}, {a, renamed})},
      {"central time", Spliced({a, b}, {later, b})},
      {"central encryption", Spliced({a, b}, {locked, b})},
      {"central size", Spliced({a, b}, {bigger, b})},
      {"a central header more", Spliced({unixA, b}, {unixA, b, a})},
      {"a central header less", Spliced({a, b, c}, {a, b})},
  };
  arvtest::TempDir d;
  const auto compare = [&](const char* what, const std::vector<std::string>& sw, const char* budget) {
    std::vector<std::string> args = {d.Slash() + "CASE.ZIP"};
    args.insert(args.end(), sw.begin(), sw.end());
    std::map<std::string, std::string> env = {{"ARVLOOKAHEAD", "0"}, {"ARVSTREAM", "0"}};
    if (*budget) env["ARVMAXMEMBERS"] = budget;
    const arvtest::RunResult kept = arvtest::RunArv(args, env);
    env["ARVSTREAM"] = "1";
    const arvtest::RunResult streamed = arvtest::RunArv(args, env);
    const std::string label = std::string(what) + (sw.empty() ? "" : " " + sw[0]) + (*budget ? " budget" : "");
    EXPECT_EQ(streamed.out, kept.out) << label;
    EXPECT_EQ(streamed.code, kept.code) << label;
  };
  for (const auto& k : cases) {
    d.Write("CASE.ZIP", k.bytes);
    for (const std::vector<std::string>& sw : std::vector<std::vector<std::string>>{
             {}, {"-vnhisp", "-fu"}, {"-vc"}, {"-ri"}, {"^A.TXT"}, {"-d2001-01-01,"}, {"-fb", "-fp"}})
      compare(k.what, sw, "");
    compare(k.what, {"-vnhisp", "-ra"}, "2");
  }
}

}  // namespace
