// The reader frame over a file on disk, where fields come from the file's
// 16 KB window in place or through a read that moves it.
#include <gtest/gtest.h>

#include "common/settings.h"
#include "common/text.h"
#include "host/console.h"
#include "host/path.h"
#include "listing/lists.h"
#include "readers/frame.h"
#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

// Fields and zero-ended strings that lie inside one window, across the edge
// of the first, at the end of the file and beyond it read as they would one
// byte at a time.
TEST(ReaderFrame, FieldsAndStringsAcrossTheWindowsEdges) {
  arvtest::TempDir dir;
  std::string bytes(40000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('A' + i % 23);
  for (std::size_t at : {100u, 16380u, 16390u, 39990u}) bytes[at] = '\0';
  dir.Write("F.BIN", bytes);
  std::string dos = arv::host::HostPathToDos(dir.Slash() + "F.BIN");
  arv::UpperFileName(dos);
  arv::Archive archive;
  arv::host::File file;
  file.Open(dos);
  arv::ReaderFrame f(archive, file, nullptr, 0);
  // A string read one byte at a time from bytes, as the frame must give it.
  auto expected = [&](std::size_t from) {
    std::string s;
    for (std::size_t i = from; s.size() < arv::kMaxString; ++i) {
      const char c = i < bytes.size() ? bytes[i] : '\0';
      s += c;
      if (c == 0) break;
    }
    return s;
  };
  for (std::size_t from : {0u, 90u, 16300u, 16375u, 16385u, 16389u, 16391u, 39980u, 39995u, 40000u, 50000u}) {
    SCOPED_TRACE(from);
    f.SeekTo(static_cast<std::int64_t>(from));
    EXPECT_EQ(f.ReadZString(), expected(from));
  }
  // Words and blocks straddling the edge, then running off the end (zeros).
  f.SeekTo(16383);
  EXPECT_EQ(f.ReadWord(), static_cast<arv::u16>(static_cast<arv::u8>(bytes[16383]) | static_cast<arv::u8>(bytes[16384]) << 8));
  char block[8];
  f.SeekTo(39996);
  EXPECT_EQ(f.ReadBlock(block, sizeof block), 4u);
  EXPECT_EQ(std::string(block, 8), bytes.substr(39996) + std::string(4, '\0'));
  EXPECT_EQ(f.FilePosition(), 40000);
  file.Close();
}

// A member's comment comes before its member is added, so that a listing
// written while the archive is read shows it where the listing after the
// reading does; a member the filter drops takes its comment with it.
TEST(ReaderFrame, MemberCommentsStreamAsTheyAreKept) {
  arvtest::TempDir dir;
  dir.Write("F.BIN", std::string(100, 'x'));
  std::string dos = arv::host::HostPathToDos(dir.Slash() + "F.BIN");
  arv::UpperFileName(dos);
  arv::host::File file;
  file.Open(dos);
  const auto read = [&](arv::Archive& archive) {
    archive.formatId = arv::FormatId::kLzx;
    arv::ReaderFrame f(archive, file, "Test", 0);
    f.SetMemberComment("first\r\nof two lines");
    f.AddEntry(10, 10, -1, -1, 0, "A");
    f.AddEntry(5, 5, -1, -1, 0, "B");
    f.SetMemberComment("dropped");
    f.AddEntry(90, 90, -1, -1, 0, "BIG");
    f.SetMemberComment("third");
    f.AddEntry(7, 7, -1, -1, 0, "C");
    f.SetArchiver();
  };
  arvtest::FreshRun({"-vc", "-s0,50"});
  arv::host::BeginCapture();
  arv::Archive kept;
  read(kept);
  arv::ListArchive(kept);
  const std::string stored = arv::host::EndCapture();
  EXPECT_NE(stored.find("  A\r\n  first\r\n  of two lines\r\n"), std::string::npos) << stored;
  EXPECT_NE(stored.find("  B\r\n"), std::string::npos);
  EXPECT_NE(stored.find("  C\r\n  third\r\n"), std::string::npos);
  EXPECT_EQ(stored.find("dropped"), std::string::npos);

  arv::host::BeginCapture();
  arv::Archive streamed;
  arv::StreamedListing listing(streamed, [](arv::u32) {}, nullptr);
  streamed.StreamTo(&listing);
  read(streamed);
  streamed.StreamTo(nullptr);
  listing.Finish();
  EXPECT_EQ(arv::host::EndCapture(), stored);

  // Without -vc (or JSON) nothing is kept.
  arvtest::FreshRun({});
  arv::Archive plain;
  read(plain);
  EXPECT_EQ(plain.MemberComment(1), "");
  file.Close();
}

}  // namespace
