// The Windows host: attributes as the file system keeps them, junctions,
// files held by other programs, drive letters and shares, the user's
// locale, the system's zone and the console.
#include <set>

#include <gtest/gtest.h>

#include "common/datetime.h"
#include "common/settings.h"
#include "common/text.h"
#include "host/dir.h"
#include "host/file.h"
#include "host/os.h"
#include "host/path.h"
#include "host/system.h"
#include "host/windows/win.h"
#include "run/program.h"
#include "support/test_support.h"
#include "support/windows_support.h"
#include "support/zipbuild.h"

namespace {

using arvtest::Member;
using arvtest::RunArv;
using arvtest::TempDir;
namespace host = arv::host;

constexpr unsigned long kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kDirectory = 0x10, kArchive = 0x20,
                        kReparse = 0x400, kNone = 0xFFFFFFFF;
constexpr unsigned long kJunction = 0xA0000003, kSymlink = 0xA000000C, kDedup = 0x80000013;

std::string DosDir(const TempDir& d) {
  std::string s = host::HostPathToDos(d.path().string() + "\\");
  arv::UpperFileName(s);
  return s;
}

std::map<std::string, int> Listing(const std::string& pattern, std::uint8_t mask) {
  std::map<std::string, int> m;
  host::FindState st;
  for (int e = host::FindFirst(pattern, mask, st); e == 0; e = host::FindNext(st)) m[st.current.name] = st.current.attr;
  return m;
}

std::string SmallZip(const std::string& member = "A.TXT") {
  return arvtest::MakeZip({Member{member, 5, 5, 0x11223344, arvtest::DosTime(1995, 3, 7, 13, 5, 8)}});
}

TEST(WindowsHost, AttributesComeFromTheFileSystem) {
  host::ForgetDirectories();
  TempDir d;
  for (const char* n : {"Plain.zip", "hidden.zip", "sys.zip", "ro.zip", ".dot.zip"}) d.Write(n, SmallZip());
  ASSERT_TRUE(arvtest::SetFileAttributeBits(d.path() / "Plain.zip", kArchive));
  ASSERT_TRUE(arvtest::SetFileAttributeBits(d.path() / "hidden.zip", kHidden | kArchive));
  ASSERT_TRUE(arvtest::SetFileAttributeBits(d.path() / "sys.zip", kSystem | kArchive));
  ASSERT_TRUE(arvtest::SetFileAttributeBits(d.path() / "ro.zip", kReadOnly | kArchive));
  ASSERT_TRUE(arvtest::SetFileAttributeBits(d.path() / ".dot.zip", kArchive));
  for (const char* n : {"Sub", "Hid", "Marked"}) std::filesystem::create_directory(d.path() / n);
  ASSERT_TRUE(arvtest::SetFileAttributeBits(d.path() / "Hid", kHidden));
  ASSERT_TRUE(arvtest::SetFileAttributeBits(d.path() / "Marked", kReadOnly));
  const std::string dos = DosDir(d);
  auto all = Listing(dos + "*.*", 0x37);
  EXPECT_EQ(all["PLAIN.ZIP"], 0x20);
  EXPECT_EQ(all["HIDDEN.ZIP"], 0x22);
  EXPECT_EQ(all["SYS.ZIP"], 0x24);
  EXPECT_EQ(all["RO.ZIP"], 0x21);
  EXPECT_EQ(all[".DOT.ZIP"], 0x20);  // no dot-file rule on Windows
  EXPECT_EQ(all["SUB"], 0x10);
  EXPECT_EQ(all["HID"], 0x12);
  EXPECT_EQ(all["MARKED"], 0x10);  // a folder's read-only bit is the shell's mark
  // A mask without them sees neither system nor hidden entries.
  auto plain = Listing(dos + "*.*", 0x31);
  EXPECT_EQ(plain.count("HIDDEN.ZIP") + plain.count("SYS.ZIP") + plain.count("HID"), 0u);
  EXPECT_EQ(plain.count(".DOT.ZIP") + plain.count("MARKED"), 2u);
  // A whole run: hidden files are examined, system files and hidden
  // directories are passed over, a marked folder is searched.
  d.Write("Hid/IN_HID.ZIP", SmallZip());
  d.Write("Marked/IN_MARKED.ZIP", SmallZip());
  arvtest::RunResult r = RunArv({d.path().string() + "\\", "-mi", "-ur"});
  EXPECT_NE(r.out.find("Examined " + dos + "HIDDEN.ZIP"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("SYS.ZIP"), std::string::npos);
  EXPECT_NE(r.out.find("Examined " + dos + ".DOT.ZIP"), std::string::npos);
  EXPECT_EQ(r.out.find("IN_HID.ZIP"), std::string::npos);
  EXPECT_NE(r.out.find("IN_MARKED.ZIP"), std::string::npos);
}

TEST(WindowsHost, LinksAndReparsePoints) {
  // attributes, reparse tag, named by itself, what the link leads to: the
  // DOS attribute byte.
  struct Case {
    unsigned long attr, tag;
    bool lookup;
    unsigned long target;
    int want;
  };
  const Case cases[] = {
      {kDirectory | kReparse, kJunction, false, kDirectory, 0x04},            // listed: never entered
      {kDirectory | kReparse, kJunction, true, kDirectory, 0x10},             // named: the directory
      {kDirectory | kReparse, kJunction, true, kNone, 0x04},                  // leads nowhere
      {kDirectory | kReparse | kHidden | kSystem, kJunction, false, kNone, 0x06},  // "Documents and Settings"
      {kReparse | kArchive, kSymlink, false, kArchive | kReadOnly, 0x21},     // a file link: that file
      {kReparse | kArchive, kSymlink, false, kNone, 0x04},                    // dangling
      {kReparse | kArchive, kSymlink, false, kDirectory, 0x04},               // a file link to a directory
      {kReparse | kArchive, kDedup, false, kNone, 0x20},                      // a deduplicated file is a file
      {kDirectory | kReparse, kDedup, false, kNone, 0x10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(arv::host::win::EntryAttributes(c.attr, c.tag, c.lookup, c.target), c.want)
        << std::hex << c.attr << " " << c.tag << " " << c.lookup;
}

TEST(WindowsHost, JunctionsAreNotFollowedWhenListed) {
  host::ForgetDirectories();
  TempDir d;
  d.Write("Real/IN.ZIP", SmallZip("INSIDE.TXT"));
  if (!arvtest::MakeJunction(d.path() / "Real", d.path() / "Link"))
    GTEST_SKIP() << "this system makes no junctions (wine has none)";
  const std::string dos = DosDir(d);
  auto all = Listing(dos + "*.*", 0x37);
  EXPECT_EQ(all["REAL"], 0x10);
  EXPECT_EQ(all["LINK"], 0x04);
  // Named by itself it is the directory it leads to, so it can be given.
  host::FindState st;
  ASSERT_EQ(host::FindFirst(dos + "LINK", 0x13, st), 0);
  EXPECT_EQ(st.current.attr, 0x10);
  // The recursive search lists the archive once, through the real directory.
  arvtest::RunResult r = RunArv({d.path().string() + "\\", "-ur", "-mi"});
  EXPECT_NE(r.out.find(dos + "REAL\\IN.ZIP"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(dos + "LINK\\IN.ZIP"), std::string::npos);
  EXPECT_NE(RunArv({d.path().string() + "\\link\\", "-mi"}).out.find("Examined IN.ZIP"), std::string::npos);
}

TEST(WindowsHost, AFileAnotherProgramHoldsIsPassedOver) {
  TempDir d;
  d.Write("A.ZIP", SmallZip("FIRST.TXT"));
  d.Write("B.ZIP", SmallZip("HELD.TXT"));
  d.Write("C.ZIP", SmallZip("LAST.TXT"));
  arvtest::HeldFile held(d.path() / "B.ZIP");
  ASSERT_TRUE(held.held());
  arvtest::RunResult r = RunArv({d.path().string() + "\\"});
  EXPECT_NE(r.out.find("\r\n\xFE Cannot open " + DosDir(d) + "B.ZIP: Permission denied\r\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("FIRST.TXT"), std::string::npos);
  EXPECT_NE(r.out.find("LAST.TXT"), std::string::npos);
  EXPECT_EQ(r.out.find("HELD.TXT"), std::string::npos);
  EXPECT_EQ(r.code, 1);
}

TEST(WindowsHost, DriveLettersSharesAndSeparators) {
  TempDir d;
  d.Write("Old/GAME.ZIP", SmallZip("GAME.EXE"));
  const std::string dos = DosDir(d);
  // Drive letters in either case and "/" separators name the same files.
  std::string lower = d.path().string() + "/old/*.zip";
  lower[0] = static_cast<char>(lower[0] | 0x20);
  arvtest::RunResult r = RunArv({lower, "-mi"});
  EXPECT_NE(r.out.find("Examined GAME.ZIP (Zip v2.0 Archive)"), std::string::npos) << r.out;
  EXPECT_EQ(host::ExpandArchiveArgument(lower), dos + "OLD\\*.ZIP");
  EXPECT_EQ(host::ExpandArchiveArgument(d.path().string() + "\\Old\\..\\old"), dos + "OLD\\");
  // A drive that does not exist is a path not found.
  const unsigned long drives = arvtest::LogicalDrives();
  char free = 0;
  for (char c = 'Q'; c <= 'Y' && !free; ++c)
    if (!(drives & (1ul << (c - 'A')))) free = c;
  ASSERT_NE(free, 0);
  const std::string none = std::string(1, free) + ":\\";
  EXPECT_EQ(RunArv({none + "*.zip"}).out.rfind("\r\nPath not found: " + none + "\r\n", 0), 0u);
  // The root of an existing drive is searched.
  EXPECT_EQ(RunArv({dos.substr(0, 3) + "*.nothing"}).out.find("Path not found"), std::string::npos);
  // Shares: the root is the server and share, in DOS form like any path.
  std::string root;
  EXPECT_EQ(host::os::RootOf("\\\\SERVER\\SHARE\\OLD\\", root), 15u);
  EXPECT_EQ(root, "\\\\SERVER\\SHARE\\");
  EXPECT_EQ(host::os::RootOf("\\\\SERVER\\", root), 0u);
  EXPECT_EQ(host::os::AbsoluteDos("\\\\SERVER\\SHARE\\A.ZIP"), "\\\\SERVER\\SHARE\\A.ZIP");
  EXPECT_EQ(host::os::AbsoluteDos("\\OLD\\"), host::CurrentDosDir().substr(0, 2) + "\\OLD\\");  // the current drive's
  EXPECT_EQ(host::os::FullHostPath("\\\\server\\share\\old\\..\\new\\"), "\\\\server\\share\\new\\");
  std::string dir, name, ext;
  host::SplitDosName("\\\\SERVER\\SHARE\\ARC.ZIP", dir, name, ext);
  EXPECT_EQ(dir, "\\\\SERVER\\SHARE\\");
  EXPECT_EQ(name + ext, "ARC.ZIP");
}

TEST(WindowsHost, LongPathsAndReservedNames) {
  TempDir d;
  std::string deep;
  for (int i = 0; i < 12; ++i) deep += "a-directory-with-a-long-name-" + std::to_string(i) + "/";
  ASSERT_GT((d.path().string() + deep).size(), 300u);
  d.Write(deep + "DEEP.ZIP", SmallZip("DEEP.TXT"));
  arvtest::RunResult r = RunArv({d.path().string() + "\\", "-ur"});
  EXPECT_NE(r.out.find("DEEP.TXT"), std::string::npos) << r.out;
}

TEST(WindowsHost, ZoneAndFileDates) {
  TempDir d;
  d.Write("SUMMER.TXT", "x");
  arvtest::SetModificationTime(d.path() / "SUMMER.TXT", 1594814400);  // 2020-07-15 12:00:00 UTC
  auto fileTime = [&](const char* tz) {
    if (tz) setenv("TZ", tz, 1);
    else unsetenv("TZ");
    host::ReleaseKeptFile();
    host::File f;
    f.Open(DosDir(d) + "SUMMER.TXT");
    std::int32_t t = 0;
    EXPECT_TRUE(f.DosDateTime(t));
    f.Close();
    return static_cast<std::uint32_t>(t);
  };
  // TZ with an offset, as the C library reads it: daylight saving in July.
  EXPECT_EQ(fileTime("UTC0"), arvtest::DosTime(2020, 7, 15, 12, 0, 0));
  EXPECT_EQ(fileTime("EST5EDT"), arvtest::DosTime(2020, 7, 15, 8, 0, 0));
  // Without TZ the system's zone and its daylight rules.
  const bool paris = arvtest::SystemZoneIsCentralEurope();
  if (paris) {
    EXPECT_EQ(fileTime(nullptr), arvtest::DosTime(2020, 7, 15, 14, 0, 0));
    arv::ResetRun();
    arv::StartUpSettings().zoneSetting = -24;
    arv::SetupCountry(0, 0);
    EXPECT_TRUE(arv::StartUpSettings().hostZone);
    EXPECT_EQ(static_cast<std::uint32_t>(arv::UnixToDos(arv::ApplyZone(1579089600))),
              arvtest::DosTime(2020, 1, 15, 13, 0, 0));  // winter
    EXPECT_EQ(static_cast<std::uint32_t>(arv::UnixToDos(arv::ApplyZone(1594814400))),
              arvtest::DosTime(2020, 7, 15, 14, 0, 0));  // summer
  }
  setenv("TZ", "UTC0", 1);
  host::ReleaseKeptFile();
  if (!paris) GTEST_SKIP() << "the system's zone is not Central Europe's (make test-windows runs with it)";
}

TEST(WindowsHost, CountryFromTheUserLocale) {
  // LC_ALL=C: the program's own US conventions, as on every host.
  TempDir d;
  d.Write("A.ZIP", SmallZip());
  EXPECT_NE(RunArv({d.path().string() + "\\a.zip", "-mq"}).out.find("03-07-1995 01:05:08p"), std::string::npos);
  // Otherwise the user's locale, whose patterns say the order, the
  // separators and the clock.
  const std::string saved = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
  unsetenv("LC_ALL");
  unsetenv("LC_TIME");
  unsetenv("LANG");
  const host::CountryInfo c = host::HostCountry();
  if (!saved.empty()) setenv("LC_ALL", saved.c_str(), 1);
  const std::string locale = arvtest::UserLocaleName();
  if (locale == "de-DE") {
    EXPECT_EQ(c.dateOrder, 1);
    EXPECT_EQ(c.dateSep, '.');
    EXPECT_EQ(c.timeSep, ':');
    EXPECT_EQ(c.decimalSep, ',');
    EXPECT_TRUE(c.clock24);
  } else if (locale == "en-US") {
    EXPECT_EQ(c.dateOrder, 0);
    EXPECT_EQ(c.dateSep, '/');
    EXPECT_EQ(c.timeSep, ':');
    EXPECT_EQ(c.decimalSep, '.');
    EXPECT_FALSE(c.clock24);
  } else if (locale == "ja-JP") {
    EXPECT_EQ(c.dateOrder, 2);
    EXPECT_EQ(c.dateSep, '/');
    EXPECT_TRUE(c.clock24);
  } else {
    GTEST_SKIP() << "no expectations for the locale " << locale << " (make test-windows runs de-DE and en-US)";
  }
}

TEST(WindowsConsole, UnicodeTextAndColours) {
  if (!arvtest::HasConsole()) GTEST_SKIP() << "no console (make test-windows runs these on a pseudo-terminal)";
  TempDir d;
  Member a{"R\x90SUM\x90.TXT", 5, 5, 1, arvtest::DosTime(1995, 3, 7, 13, 5, 8)};
  Member b{"caf\xC3\xA9-\xE6\x97\xA5.txt", 5, 5, 2, arvtest::DosTime(1995, 3, 7, 13, 5, 8)};
  b.flags = 0x800;
  d.Write("U.ZIP", arvtest::MakeZip({a, b}));
  auto text = [](const arvtest::ConsoleText& s) {
    std::wstring all;
    for (const std::wstring& l : s.lines) all += l + L"\n";
    return all;
  };
  // UTF-8 through WriteConsoleW: the margin square, code-page names and
  // UTF-8 names all show as their characters.
  arvtest::ConsoleText screen;
  arvtest::RunResult r = arvtest::RunArvOnConsole({d.path().string() + "\\u.zip"}, {{"ARVCHARSET", ""}}, screen);
  EXPECT_EQ(r.code, 0);
  const std::wstring shown = text(screen);
  EXPECT_NE(shown.find(L"\u25A0 Examined U.ZIP"), std::wstring::npos) << shown;
  EXPECT_NE(shown.find(L"R\u00C9SUM\u00C9.TXT"), std::wstring::npos);
  EXPECT_NE(shown.find(L"caf\u00E9-\u65E5.txt"), std::wstring::npos);
  EXPECT_NE(shown.find(L"\u2500\u2500\u2500"), std::wstring::npos);  // the rules of the listing
  EXPECT_TRUE(screen.coloursKept);
  // Code page 437 forced: the same characters, through the code page.
  arvtest::ConsoleText cp;
  arvtest::RunArvOnConsole({d.path().string() + "\\u.zip", "-fu"}, {{"ARVCHARSET", "cp437"}}, cp);
  EXPECT_NE(text(cp).find(L"\u25A0 Examined U.ZIP"), std::wstring::npos);
  EXPECT_NE(text(cp).find(L"R\u00C9SUM\u00C9.TXT"), std::wstring::npos);
  // Colours: no escape character reaches the screen, some cells are
  // coloured, and the console has its own colours back at the end.
  arvtest::ConsoleText colour;
  arvtest::RunArvOnConsole({d.path().string() + "\\u.zip", "-a+"}, {}, colour);
  EXPECT_EQ(text(colour).find(L'\x1b'), std::wstring::npos);
  EXPECT_EQ(text(colour).find(L"[1;40;3"), std::wstring::npos);
  std::set<unsigned short> attrs;
  for (const auto& line : colour.attributes) attrs.insert(line.begin(), line.end());
  EXPECT_GT(attrs.size(), 1u);
  EXPECT_TRUE(colour.coloursKept);
}

}  // namespace
