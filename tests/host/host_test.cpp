// The host layer against real directories and files.
#include <filesystem>

#include <gtest/gtest.h>

#include "common/text.h"
#include "host/codepage.h"
#include "host/console.h"
#include "host/dir.h"
#include "host/file.h"
#include "host/path.h"
#include "host/system.h"
#include "support/pipeline.h"
#include "support/test_support.h"

namespace arv::host {
namespace {

using arvtest::TempDir;

std::string DosDir(const TempDir& d) {
  std::string s = HostPathToDos(d.Slash());
  arv::UpperFileName(s);
  return s;
}

std::map<std::string, int> Listing(const std::string& pattern, std::uint8_t mask) {
  std::map<std::string, int> m;
  FindState st;
  for (int e = FindFirst(pattern, mask, st); e == 0; e = FindNext(st)) m[st.current.name] = st.current.attr;
  return m;
}

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { ForgetDirectories(); }
  TempDir dir;
};

TEST_F(HostTest, FindAttributesAndMasks) {
  if (arvtest::kWindowsHost) GTEST_SKIP() << "POSIX attributes (dot-files, modes, FIFOs); WindowsHost has Windows'";
  namespace fs = std::filesystem;
  dir.Write("Plain.Zip", "x");
  dir.Write(".hidden", "x");
  dir.Write("ro.txt", "x");
  fs::permissions(dir.path() / "ro.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_directory(dir.path() / "Sub");
  fs::create_directory(dir.path() / ".git");
  ASSERT_TRUE(arvtest::MakeFifo(dir.path() / "fifo"));
  fs::create_directory_symlink(".", dir.path() / "loop");
  fs::create_symlink("missing", dir.path() / "dangling");
  fs::create_symlink("Plain.Zip", dir.path() / "link.zip");
  const std::string d = DosDir(dir);
  auto all = Listing(d + "*.*", 0x37);
  EXPECT_EQ(all["PLAIN.ZIP"], 0x20);
  EXPECT_EQ(all[".HIDDEN"], 0x22);
  EXPECT_EQ(all["RO.TXT"], 0x21);
  EXPECT_EQ(all["SUB"], 0x10);
  EXPECT_EQ(all[".GIT"], 0x12);
  EXPECT_EQ(all["FIFO"], 0x04);
  EXPECT_EQ(all["LOOP"], 0x04);  // a link to a directory is never searched
  EXPECT_EQ(all["DANGLING"], 0x04);
  EXPECT_EQ(all["LINK.ZIP"], 0x20);  // a link to a file is that file
  // The search's mask sees neither system entries nor, without 0x02, hidden ones.
  auto search = Listing(d + "*.*", 0x31);
  EXPECT_EQ(search.count("FIFO"), 0u);
  EXPECT_EQ(search.count(".HIDDEN"), 0u);
  EXPECT_EQ(search.count("SUB"), 1u);
  EXPECT_EQ(Listing(d + "*.*", 0x21).count("SUB"), 0u);
  // Entries come in the order of their names.
  FindState st;
  ASSERT_EQ(FindFirst(d + "*.ZIP", 0x21, st), 0);
  EXPECT_EQ(st.current.name, "LINK.ZIP");
  ASSERT_EQ(FindNext(st), 0);
  EXPECT_EQ(st.current.name, "PLAIN.ZIP");
  EXPECT_EQ(FindNext(st), kErrNoMoreFiles);
  // Error 18 for no such entry, another for a missing directory.
  EXPECT_EQ(FindFirst(d + "NOPE.TXT", 0x21, st), kErrNoMoreFiles);
  EXPECT_EQ(FindFirst(d + "NODIR\\X.TXT", 0x21, st), kErrPathNotFound);
  // A linked directory named exactly is a directory (so it can be given).
  EXPECT_EQ(FindFirst(d + "LOOP", 0x13, st), 0);
  EXPECT_EQ(st.current.attr, 0x10);
}

TEST_F(HostTest, TheSearchExaminesRegularFilesWhenItOpensThem) {
  if (arvtest::kWindowsHost) GTEST_SKIP() << "the Windows listing gives every status";
  namespace fs = std::filesystem;
  dir.Write("a.zip", std::string(1234, 'a'));
  dir.Write("ro.zip", "xy");
  fs::permissions(dir.path() / "ro.zip", fs::perms::owner_read);
  fs::create_directory(dir.path() / "sub");
  ASSERT_TRUE(arvtest::MakeFifo(dir.path() / "fifo"));
  fs::create_symlink("a.zip", dir.path() / "link.zip");
  const std::string d = DosDir(dir);
  std::map<std::string, std::pair<int, long long>> seen;
  FindState st;
  for (int e = FindFirst(d + "*.*", 0x37, st, true); e == 0; e = FindNext(st))
    seen[st.current.name] = {st.current.attr, st.current.size};
  // Regular files: the archive bit, no read-only bit, no size yet; the rest
  // as a full listing has them (a link is examined where it points).
  EXPECT_EQ(seen["A.ZIP"], std::make_pair(0x20, kSizeOnOpen));
  EXPECT_EQ(seen["RO.ZIP"], std::make_pair(0x20, kSizeOnOpen));
  EXPECT_EQ(seen["SUB"].first, 0x10);
  EXPECT_EQ(seen["FIFO"].first, 0x04);
  EXPECT_EQ(seen["LINK.ZIP"], std::make_pair(0x20, 1234LL));
  // Opened right after it is found, the file has the size and time it has
  // when found with its status.
  auto opened = [&](bool statusOnOpen, std::int32_t& dos) {
    ReleaseKeptFile();
    FindState s;
    EXPECT_EQ(FindFirst(d + "A.Z?P", 0x21, s, statusOnOpen), 0);  // a pattern: a listing, not a lookup
    EXPECT_EQ(s.current.size, statusOnOpen ? kSizeOnOpen : 1234);
    File f;
    f.Open(d + "A.ZIP");
    EXPECT_TRUE(f.DosDateTime(dos));
    return f.Size();
  };
  std::int32_t later = 0, first = 0;
  EXPECT_EQ(opened(true, later), 1234);
  EXPECT_EQ(opened(false, first), 1234);
  EXPECT_EQ(later, first);
  EXPECT_NE(first, 0);
}

TEST_F(HostTest, OpensCaseInsensitivelyAndReadsThroughTheWindow) {
  std::string data;
  for (int i = 0; i < 100000; ++i) data += static_cast<char>(i * 7);
  dir.Write("MiXeD/Deep/File.Bin", data);
  File f;
  f.Open(DosDir(dir) + "MIXED\\DEEP\\FILE.BIN");
  EXPECT_EQ(f.Size(), 100000);
  char buf[40000];
  f.Seek(99990);
  EXPECT_EQ(f.Read(buf, 20), 10u);  // fewer at the end
  EXPECT_EQ(std::string(buf, 10), data.substr(99990));
  EXPECT_EQ(f.Read(buf, 20), 0u);
  f.Seek(200000);
  EXPECT_EQ(f.Read(buf, 1), 0u);  // none beyond it
  f.Seek(10);
  EXPECT_EQ(f.Read(buf, 30000), 30000u);  // larger than the window
  EXPECT_EQ(std::string(buf, 30000), data.substr(10, 30000));
  for (int i = 0; i < 1000; ++i) {
    f.Seek(i * 97);
    ASSERT_EQ(f.Read(buf, 3), 3u);
    ASSERT_EQ(std::string(buf, 3), data.substr(static_cast<std::size_t>(i) * 97, 3));
  }
  f.Close();
  // The exact spelling wins over another case of the same name (which on
  // Windows is the same name).
  if (arvtest::kWindowsHost) return;
  dir.Write("CASE.TXT", "upper");
  dir.Write("case.txt", "lower");
  f.Open(DosDir(dir) + "CASE.TXT");
  EXPECT_EQ(f.Read(buf, 5), 5u);
  EXPECT_EQ(std::string(buf, 5), "upper");
  f.Close();
}

TEST_F(HostTest, Utf8NamesAreShownInTheCodePageAndStillOpen) {
  dir.Write("Gr\xC3\xBC\xC3\x9F" "e.zip", "hello");  // ü and ß exist in code page 437
  dir.Write("\xE2\x82\xAC.zip", "euro");              // the euro sign does not
  auto names = Listing(DosDir(dir) + "*.*", 0x21);
  ASSERT_EQ(names.count("GR\x9A\xE1" "E.ZIP"), 1u);
  ASSERT_EQ(names.count("_.ZIP"), 1u);
  File f;
  f.Open(DosDir(dir) + "GR\x9A\xE1" "E.ZIP");
  char buf[8];
  EXPECT_EQ(f.Read(buf, 8), 5u);
  f.Close();
  FindState st;
  ASSERT_EQ(FindFirst(DosDir(dir) + "_.ZIP", 0x21, st), 0);
  f.Open(DosDir(dir) + "_.ZIP");  // opened through the entry just found
  EXPECT_EQ(f.Read(buf, 8), 4u);
  f.Close();
  EXPECT_EQ(Cp437ToUtf8("\xC4\xB3"), "\xE2\x94\x80\xE2\x94\x82");
}

// Names that differ only in case share a DOS name: the one spelt as the DOS
// name comes first, then the others in the order of their host names.
TEST_F(HostTest, EqualDosNamesComeInAFixedOrder) {
  if (arvtest::kWindowsHost) GTEST_SKIP() << "one name whatever its case on Windows";
  for (const char* n : {"readme.txt", "ReadMe.txt", "README.TXT", "b.zip", "A.ZIP"}) dir.Write(n, n);
  std::vector<std::string> order;
  FindState st;
  for (int e = FindFirst(DosDir(dir) + "*.*", 0x21, st); e == 0; e = FindNext(st))
    order.push_back(st.current.name + "=" + st.current.hostName);
  // Names that differ only in case are different files: each keeps its
  // own spelling, so that each is found again as itself.
  EXPECT_EQ(order, (std::vector<std::string>{"A.ZIP=A.ZIP", "B.ZIP=b.zip", "README.TXT=README.TXT",
                                             "ReadMe.txt=ReadMe.txt", "readme.txt=readme.txt"}));
}

// A search of a tree finds more directories than the program keeps; those it
// has let go of are found again, as the same directories.
TEST_F(HostTest, ManyDirectoriesAreEachSearchedAsThemselves) {
  const int kDirs = 2100;  // more than the 2048 found directories kept
  for (int i = 0; i < kDirs; ++i) dir.Write("d" + std::to_string(i) + "/f" + std::to_string(i) + ".zip", "x");
  const bool caseSensitive = !arvtest::kWindowsHost;
  if (caseSensitive) {
    dir.Write("ZCase/upper.zip", "x");  // searched last, after the table was emptied
    dir.Write("zcase/lower.zip", "x");
  }
  const std::string d = DosDir(dir);
  std::vector<std::string> subdirs;
  FindState st;
  for (int e = FindFirst(d + "*.*", kAttrDirectory, st); e == 0; e = FindNext(st))
    if (st.current.attr == kAttrDirectory) subdirs.push_back(st.current.name);
  st = FindState();
  ASSERT_EQ(subdirs.size(), static_cast<std::size_t>(kDirs + (caseSensitive ? 2 : 0)));
  int found = 0;
  for (const std::string& s : subdirs) {
    auto files = Listing(d + s + "\\*.*", 0x21);
    // Searched after the table was emptied, each spelling is its own
    // directory still.
    if (s == "ZCase" || s == "zcase") {
      ASSERT_EQ(files.size(), 1u) << s;
      EXPECT_EQ(files.begin()->first, s == "ZCase" ? "UPPER.ZIP" : "LOWER.ZIP");
      continue;
    }
    ASSERT_EQ(files.size(), 1u) << s;
    EXPECT_EQ(files.begin()->first, "F" + s.substr(1) + ".ZIP");
    ++found;
  }
  EXPECT_EQ(found, kDirs);
}

TEST_F(HostTest, PathsAndDates) {
  std::filesystem::create_directory(dir.path() / "A");
  std::string dos = ExpandArchiveArgument(dir.Slash() + "a/../a");
  EXPECT_EQ(dos, DosDir(dir) + "A\\");  // an existing directory gets its separator
  // The root: "\" on POSIX hosts, the current drive's on Windows.
  EXPECT_EQ(ExpandArchiveArgument("/"), arvtest::kWindowsHost ? CurrentDosDir().substr(0, 3) : "\\");
  std::string dirPart, name, ext;
  SplitDosName("\\X\\ARC.TAR.Z", dirPart, name, ext);
  EXPECT_EQ(dirPart, "\\X\\");
  EXPECT_EQ(name, "ARC");
  EXPECT_EQ(ext, ".TAR");  // cut to four characters, dot included
  dir.Write("T.TXT", "x");
  arvtest::SetModificationTime(dir.path() / "T.TXT", 1234567890);  // 2009-02-13 23:31:30 UTC
  setenv("TZ", "UTC0", 1);
  tzset();
  File f;
  f.Open(DosDir(dir) + "T.TXT");
  std::int32_t t = 0;
  ASSERT_TRUE(f.DosDateTime(t));
  EXPECT_EQ(static_cast<std::uint32_t>(t), arvtest::DosTime(2009, 2, 13, 23, 31, 30));
  f.Close();
  EXPECT_EQ(static_cast<std::uint32_t>(LocalDosTime(0)), arvtest::DosTime(1980, 1, 1, 0, 0, 0));
}

TEST_F(HostTest, TextLines) {
  dir.Write("L.TXT", "one\r\ntwo\nthree\rfour\x1Ahidden");
  std::vector<std::string> lines;
  EXPECT_TRUE(ReadTextLines(DosDir(dir) + "L.TXT", [&](const std::string& l) { lines.push_back(l); }));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "four"}));
  EXPECT_FALSE(ReadTextLines(DosDir(dir) + "NONE.TXT", [](const std::string&) {}));
}

TEST_F(HostTest, CountryFromTheLocale) {
  setenv("LC_ALL", "C", 1);
  CountryInfo c = HostCountry();
  EXPECT_EQ(c.dateOrder, 0);
  EXPECT_EQ(c.dateSep, '-');
  EXPECT_EQ(c.timeSep, ':');
  EXPECT_EQ(c.decimalSep, '.');
  EXPECT_FALSE(c.clock24);
}

}  // namespace
}  // namespace arv::host

namespace arv::host {
namespace {

// A file that cannot be opened is one file's problem: an exception that
// names the file and the reason, for the run to report and go on.
TEST(HostErrors, AFileThatCannotBeOpenedIsNamedWithItsReason) {
  File f;
  bool thrown = false;
  try {
    f.Open("\\NO\\SUCH\\FILE.ZIP");
  } catch (const FileError& e) {
    thrown = true;
    EXPECT_EQ(e.op, FileOp::kOpen);
    EXPECT_EQ(e.err, ENOENT);
    EXPECT_EQ(FileErrorText(e), "Cannot open \\NO\\SUCH\\FILE.ZIP: No such file or directory");
  }
  EXPECT_TRUE(thrown);
  EXPECT_FALSE(f.IsOpen());
}

}  // namespace
}  // namespace arv::host
