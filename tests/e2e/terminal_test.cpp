// No member name or file name reaches the terminal as a control sequence.
#include <gtest/gtest.h>

#include <csignal>

#include "support/test_support.h"
#include "support/zipbuild.h"

namespace {

using arvtest::Member;
using arvtest::RunArv;
using arvtest::RunWithTerminal;
using arvtest::TerminalRun;

// Control bytes in an output, other than the line ends and the tree's TAB.
bool HasControls(const std::string& out) {
  for (char c : out) {
    unsigned char b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\r' && b != '\n' && b != '\t') || b == 0x7F) return true;
  }
  return false;
}

TEST(TerminalSafety, MemberNamesWithEscapesAndBells) {
  arvtest::TempDir d;
  Member evil{"DIR\x1b[2J/CLEAR\x1b[2J\x07.TXT", 5, 5, 0, 0};
  Member del{"DEL\x7f.TXT", 5, 5, 0, 0};
  d.Write("EVIL.ZIP", arvtest::MakeZip({evil, del}));
  for (const std::vector<std::string>& sw : std::vector<std::vector<std::string>>{
           {}, {"-fp"}, {"-vnp", "-fb"}, {"-w"}, {"-b", "-fp"}, {"-t"}, {"-tf"}, {"-mx"}, {"-fi", "-fc", "-vp-10n+08"}}) {
    std::vector<std::string> args = {d.Slash() + "evil.zip"};
    args.insert(args.end(), sw.begin(), sw.end());
    arvtest::RunResult r = RunArv(args);
    EXPECT_FALSE(HasControls(r.out)) << (sw.empty() ? "default" : sw[0]);
  }
  EXPECT_NE(RunArv({d.Slash() + "evil.zip", "-b"}).out.find("CLEAR_[2J_.TXT\r\n"), std::string::npos);
  EXPECT_NE(RunArv({d.Slash() + "evil.zip", "-b", "-fp"}).out.find("DIR_[2J\\CLEAR_[2J_.TXT\r\n"), std::string::npos);
}

TEST(TerminalSafety, Utf8NamesWithControlCharacters) {
  // A UTF-8 name (flag bit 11) holding C1 controls (U+009B is CSI to some
  // terminals) and a C0 escape: none of them reaches a UTF-8 terminal.
  arvtest::TempDir d;
  Member m{"caf\xC3\xA9\xC2\x9B" "2J\x1b[0m.txt", 5, 5, 0, 0};
  m.flags = 0x800;
  d.Write("U.ZIP", arvtest::MakeZip({m}));
  for (const std::vector<std::string>& sw : std::vector<std::vector<std::string>>{{}, {"-b"}, {"-w"}, {"-tf"}, {"-mx"}}) {
    std::vector<std::string> args = {d.Slash() + "u.zip"};
    args.insert(args.end(), sw.begin(), sw.end());
    arvtest::RunResult r = RunArv(args, {{"ARVCHARSET", "utf8"}});
    EXPECT_FALSE(HasControls(r.out)) << (sw.empty() ? "default" : sw[0]);
    EXPECT_EQ(r.out.find("\xC2\x9B"), std::string::npos);
  }
  EXPECT_NE(RunArv({d.Slash() + "u.zip", "-b"}, {{"ARVCHARSET", "utf8"}}).out.find("caf\xC3\xA9_2J_[0m.txt\r\n"),
            std::string::npos);
}

TEST(TerminalSafety, HostFileNamesWithEscapes) {
  if (arvtest::kWindowsHost) GTEST_SKIP() << "Windows file names cannot hold control characters";
  arvtest::TempDir d;
  d.Write("BAD\x1b[31mNAME.ZIP", arvtest::MakeZip({Member{"A.TXT", 5, 5, 0, 0}}));
  d.Write("sub\x07/X.ZIP", arvtest::MakeZip({Member{"B.TXT", 5, 5, 0, 0}}));
  arvtest::RunResult r = RunArv({d.Slash(), "-ur", "-uv", "-ux"});
  EXPECT_FALSE(HasControls(r.out));
  // The file is still found and opened.
  EXPECT_NE(r.out.find("BAD_[31MNAME.ZIP\r\n"), std::string::npos);
  EXPECT_NE(r.out.find("A.TXT"), std::string::npos);
  EXPECT_NE(r.out.find("B.TXT"), std::string::npos);
  EXPECT_NE(r.out.find(" Searching "), std::string::npos);
  EXPECT_NE(r.out.find("SUB_\\"), std::string::npos);
  // Marked unlistable, the name is made safe as well.
  d.Write("U.LST", "*.ZIP\n");
  arvtest::RunResult u = RunArv({d.Slash(), "-pv" + d.Slash() + "u.lst"});
  EXPECT_FALSE(HasControls(u.out));
  EXPECT_NE(u.out.find("File marked as unlistable: "), std::string::npos);
}

// Comments show their control bytes in caret form, with -a as well (its
// colours are the program's own); tabs and line ends stay.
TEST(TerminalSafety, CommentsShowControlsInCaretForm) {
  arvtest::TempDir d;
  d.Write("C.ZIP", arvtest::MakeZip({Member{"A.TXT", 5, 5, 0, 0}}, std::string("\x1b[31mred\x1b[0m\a\b\x7f\tok", 18)));
  for (const char* ansi : {"-a-", "-a+"}) {
    const std::string out = RunArv({d.Slash() + "c.zip", "-vc", ansi}).out;
    EXPECT_NE(out.find("^[[31mred^[[0m^G^H^?\tok"), std::string::npos) << out;
    EXPECT_EQ(out.find("\x1b[31mred"), std::string::npos);
  }
}

// The bytes 0x80 to 0x9F of code-page output are the 8-bit controls to a
// terminal (0x9B CSI, 0x9D OSC): "_" there, in names and comments, while
// a pipe or a file keeps the code page's letters (0x9B is a cent sign).
TEST(TerminalSafety, EightBitControlsOnlyWhereATerminalWouldTakeThem) {
  if (!arvtest::kHasPseudoTerminals) GTEST_SKIP() << "no pseudo-terminals on this host";
  arvtest::TempDir d;
  d.Write("C1.ZIP", arvtest::MakeZip({Member{"A\x9b" "2J\x9d" "0;x.TXT", 5, 5, 0, 0}}, "note\x9b" "1m"));
  // The terminal shows both streams: what it received is in err.
  const std::string tty = RunWithTerminal({d.Slash() + "c1.zip", "-vc"}, arvtest::StdOut::kTerminal, "0").err;
  EXPECT_NE(tty.find("A_2J_0;x.TXT"), std::string::npos) << tty;
  EXPECT_NE(tty.find("note_1m"), std::string::npos) << tty;
  EXPECT_EQ(tty.find('\x9b'), std::string::npos);
  EXPECT_EQ(tty.find('\x9d'), std::string::npos);
  const std::string piped = RunArv({d.Slash() + "c1.zip", "-vc"}).out;
  EXPECT_NE(piped.find("A\x9b" "2J\x9d" "0;x.TXT"), std::string::npos) << piped;
  EXPECT_NE(piped.find("note\x9b" "1m"), std::string::npos);
}

TEST(TerminalSafety, ProgressLineOnlyOnATerminalAndNeverInTheListing) {
  if (!arvtest::kHasPseudoTerminals) GTEST_SKIP() << "no pseudo-terminals on this host";
  arvtest::TempDir d;
  for (int i = 0; i < 40; ++i)
    d.Write("sub" + std::to_string(i % 4) + "/A" + std::to_string(i) + ".ZIP", arvtest::MakeZip({Member{"X.TXT", 1, 1, 0, 0}}));
  TerminalRun piped = RunWithTerminal({d.Slash(), "-ur"}, arvtest::StdOut::kFile, nullptr);
  EXPECT_NE(piped.err.find("arv: 1 file examined, 1 archive, "), std::string::npos) << piped.err;
  // Erased at the end; the listing never holds it.
  EXPECT_EQ(piped.err.substr(piped.err.size() - 4), "\r\x1b[K");
  EXPECT_EQ(piped.out.find("files examined"), std::string::npos);
  EXPECT_NE(piped.out.find("Examined 40 files."), std::string::npos);
  // ARVPROGRESS=0, or the listing itself on the terminal: no progress line.
  EXPECT_EQ(RunWithTerminal({d.Slash(), "-ur"}, arvtest::StdOut::kFile, "0").err, "");
  EXPECT_EQ(RunWithTerminal({d.Slash(), "-ur"}, arvtest::StdOut::kTerminal, nullptr).err.find("files examined"),
            std::string::npos);
  // Nor with the listing going through a pipe (| head): the line would
  // stay behind when the pipe closes.
  EXPECT_EQ(RunWithTerminal({d.Slash(), "-ur"}, arvtest::StdOut::kPipe, nullptr).err, "");
}

}  // namespace

namespace {

// Interrupted in the middle of coloured output (held there by a full
// pipe), the run resets the colours before the signal ends it.
TEST(TerminalSafety, ASignalLeavesTheTerminalAsFound) {
  if (!arvtest::kHasPseudoTerminals) GTEST_SKIP() << "no pseudo-terminals on this host";
  arvtest::TempDir d;
  for (int i = 0; i < 1500; ++i) d.Write("A" + std::to_string(i) + ".ZIP", arvtest::MakeZip({Member{"X.TXT", 1, 1, 0, 0}}));
  for (int sig : {SIGTERM, SIGINT}) {
    TerminalRun r = RunWithTerminal({d.Slash(), "-a+"}, arvtest::StdOut::kPipe, "0", sig, 300);
    EXPECT_EQ(r.code, 128 + sig);
    ASSERT_GT(r.out.size(), 65536u);
    EXPECT_EQ(r.out.substr(r.out.size() - 14), "\x1b[0;40;37m\x1b[0m") << sig;
  }
}

TEST(TerminalSafety, ProgressLineWhileALargeStreamIsDecoded) {
  if (!arvtest::kHasPseudoTerminals) GTEST_SKIP() << "no pseudo-terminals on this host";
  // A tar of 3 MB of zeros in a GNU Zip file: some 3 KB on disk, three
  // windows of a megabyte to decode.
  arvtest::TempDir d;
  const std::string script =
      "import gzip, io, sys, tarfile\n"
      "b = io.BytesIO()\n"
      "with tarfile.open(fileobj=b, mode='w', format=tarfile.USTAR_FORMAT) as t:\n"
      "    i = tarfile.TarInfo('ZEROS.BIN'); i.size = 3 << 20; i.mtime = 0\n"
      "    t.addfile(i, io.BytesIO(bytes(i.size)))\n"
      "open(sys.argv[1], 'wb').write(gzip.compress(b.getvalue(), mtime=0))\n";
  arvtest::RunResult made = arvtest::RunBinary("/usr/bin/python3", {"-c", script, d.Slash() + "BIG.TGZ"}, {}, "");
  if (made.code != 0) GTEST_SKIP() << "python3 could not make the file: " << made.err;
  TerminalRun r = RunWithTerminal({d.Slash() + "BIG.TGZ", "-mz"}, arvtest::StdOut::kFile, nullptr);
  if (r.out.find("decoding is not built in") != std::string::npos) GTEST_SKIP() << "no zlib in this build";
  EXPECT_NE(r.out.find("ZEROS.BIN"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("decoding BIG.TGZ, 1 MB"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("decoding"), std::string::npos);
}

}  // namespace
