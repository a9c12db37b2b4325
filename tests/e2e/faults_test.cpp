// Faults of the host the run meets and goes on from: reads that fail with
// EIO (made with a preloaded library on Linux), files that vanish or change
// while the tree is searched, output that cannot be written.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdlib>
#include <thread>

#include "support/test_support.h"
#include "support/zipbuild.h"

namespace {

using arvtest::RunArv;
using arvtest::TempDir;
namespace fs = std::filesystem;

std::string Zip(const std::string& name, std::uint32_t size) {
  arvtest::Member m{name, size, size, 0, 0x28A12345};
  return arvtest::MakeZip({m});
}

#ifdef ARV_FAULT_SHIM
// The environment that makes reads of a file fail from byte at on.
std::map<std::string, std::string> FailingReads(const std::string& name, long long at) {
  std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  // The library comes before the sanitizer's runtime in the load order.
  asan += (asan.empty() ? "" : ":") + std::string("verify_asan_link_order=0");
  return {{"LD_PRELOAD", ARV_FAULT_SHIM}, {"ARV_FAULT_EIO", name}, {"ARV_FAULT_EIO_AT", std::to_string(at)},
          {"ASAN_OPTIONS", asan}};
}

// A read that fails is that file's problem: said on standard error, the
// other files listed, exit code 1 at the end; with the look-ahead on and
// off, while identifying (at 0) and while reading the directory at the end
// of the archive.
TEST(ReadErrors, AFileThatCannotBeReadIsSaidAndTheRunGoesOn) {
  TempDir d;
  d.Write("A.ZIP", Zip("A.TXT", 10));
  d.Write("B.ZIP", Zip("B.TXT", 200000));  // its central directory 200 KB in
  d.Write("C.ZIP", Zip("C.TXT", 10));
  for (long long at : {0LL, 100000LL}) {
    for (const char* lookAhead : {"0", "1"}) {
      SCOPED_TRACE(std::string("from byte ") + std::to_string(at) + ", look-ahead " + lookAhead);
      auto env = FailingReads("/B.ZIP", at);
      env["ARVLOOKAHEAD"] = lookAhead;
      const arvtest::RunResult r = RunArv({d.Slash()}, env);
      EXPECT_EQ(r.code, 1);
      EXPECT_NE(r.out.find("A.TXT"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("C.TXT"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("B.TXT"), std::string::npos) << r.out;
      EXPECT_NE(r.err.find("Cannot read "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("B.ZIP: Input/output error\n"), std::string::npos) << r.err;
    }
  }
  // JSON lines carry it as an error object too.
  const arvtest::RunResult j = RunArv({d.Slash(), "-mj"}, FailingReads("/B.ZIP", 100000));
  EXPECT_EQ(j.code, 1);
  EXPECT_NE(j.out.find("B.ZIP\",\"message\":\"Input/output error\"}"), std::string::npos) << j.out;
  EXPECT_NE(j.out.find("\"type\":\"summary\",\"examined\":3"), std::string::npos) << j.out;
}
#endif

// Files that change while the tree is searched: rewritten, truncated,
// unlinked, replaced by a FIFO or a directory between the directory read
// and their examination. Each such file is at most said on standard error;
// every file left alone is listed, and the run never ends early.
TEST(ChangingFiles, TheTreeScanGoesOnWhileFilesChange) {
  TempDir d;
  constexpr int kStable = 150, kVolatile = 150;
  for (int i = 0; i < kStable; ++i) d.Write("S" + std::to_string(i) + ".ZIP", Zip("STABLE.TXT", 10));
  for (int i = 0; i < kVolatile; ++i) d.Write("V" + std::to_string(i) + ".ZIP", Zip("V.TXT", 10));
  // Stopped and joined however the test ends.
  struct Changer {
    std::atomic<bool> stop{false};
    std::thread thread;
    ~Changer() {
      stop.store(true);
      if (thread.joinable()) thread.join();
    }
  } changer;
  changer.thread = std::thread([&] {
    for (unsigned n = 0; !changer.stop.load(); ++n) {
      const fs::path p = d.path() / ("V" + std::to_string(n % kVolatile) + ".ZIP");
      std::error_code ec;
      try {
        switch (n % 5) {
          case 0: d.Write(p.filename().string(), Zip("V.TXT", 10 + n % 100)); break;
          case 1: fs::resize_file(p, n % 30, ec); break;
          case 2: fs::remove(p, ec); break;
          case 3:
            fs::remove(p, ec);
            if (!arvtest::MakeFifo(p)) d.Write(p.filename().string(), "x");
            break;
          default:
            fs::remove(p, ec);
            fs::create_directory(p, ec);
            fs::remove(p, ec);
            d.Write(p.filename().string(), Zip("V.TXT", 10));
            break;
        }
      } catch (...) {
        // A file the program holds open cannot be replaced on every host.
      }
    }
  });
  for (int run = 0; run < 10; ++run) {
    for (const char* lookAhead : {"0", "1"}) {
      const arvtest::RunResult r = arvtest::RunArvWithin(60, {d.Slash(), "-mq"}, {{"ARVLOOKAHEAD", lookAhead}});
      EXPECT_TRUE(r.code == 0 || r.code == 1) << r.code << r.err;
      std::size_t stable = 0;
      for (std::size_t at = r.out.find("STABLE.TXT"); at != std::string::npos; at = r.out.find("STABLE.TXT", at + 1))
        ++stable;
      EXPECT_EQ(stable, static_cast<std::size_t>(kStable)) << r.err;
      // What standard error says is about the changing files alone.
      std::size_t from = 0;
      for (std::size_t nl; (nl = r.err.find('\n', from)) != std::string::npos; from = nl + 1) {
        const std::string line = r.err.substr(from, nl - from);
        EXPECT_TRUE(line.rfind("Cannot open ", 0) == 0 || line.rfind("Cannot read ", 0) == 0) << line;
        EXPECT_NE(line.find("\\V"), std::string::npos) << line;
      }
    }
  }
}

// A tree deeper than the 4,096 bytes a host path takes in one call: every
// archive in it is found, and one named by such a path is listed.
#ifndef _WIN32
TEST(LongPaths, EveryDepthIsSearched) {
  TempDir d;
  fs::path dir = d.path();
  constexpr int kLevels = 20;  // 20 directories of 250 bytes: over 5,000
  for (int i = 0; i < kLevels; ++i) dir /= "level" + std::to_string(100 + i) + std::string(242, 'x');
  // Made and written through a descriptor of each level, since the whole
  // path is too long for one call.
  int fd = ::open(d.path().c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i <= kLevels; ++i) {
    const std::string zip = Zip("L" + std::to_string(i) + ".TXT", 5);
    int f = ::openat(fd, ("a" + std::to_string(i) + ".zip").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(f, 0);
    ASSERT_EQ(::write(f, zip.data(), zip.size()), static_cast<ssize_t>(zip.size()));
    ::close(f);
    if (i == kLevels) break;
    const std::string name = "level" + std::to_string(100 + i) + std::string(242, 'x');
    if (::mkdirat(fd, name.c_str(), 0755) != 0 && errno != EEXIST) FAIL() << name;
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    ASSERT_GE(fd, 0);
  }
  ::close(fd);
  const arvtest::RunResult r = RunArv({d.Slash(), "-ur", "-mj"});
  EXPECT_EQ(r.code, 0) << r.err;
  for (int i = 0; i <= kLevels; ++i)
    EXPECT_NE(r.out.find("\"path\":\"L" + std::to_string(i) + ".TXT\""), std::string::npos) << i;
  const std::string deepest = (dir / ("a" + std::to_string(kLevels) + ".zip")).string();
  ASSERT_GT(deepest.size(), 4096u);
  const arvtest::RunResult one = RunArv({deepest});
  EXPECT_EQ(one.code, 0) << one.err;
  EXPECT_NE(one.out.find("L20.TXT"), std::string::npos) << one.out.substr(0, 200);
}
#endif

// Output that cannot be written: a full disk is said on standard error and
// ends the run with 1; a closed pipe ends it quietly with 141.
TEST(OutputErrors, AFullDiskIsSaidAndAClosedPipeEndsQuietly) {
  TempDir d;
  d.Write("A.ZIP", Zip("A.TXT", 10));
  EXPECT_EQ(arvtest::RunArvWithFailingOutput({d.Slash()}), 1);
  if (arvtest::kWindowsHost) return;
  const arvtest::RunResult full = arvtest::RunShell("\"" ARV_BINARY "\" " + d.Slash() + " > /dev/full");
  EXPECT_EQ(full.code, 1);
  EXPECT_EQ(full.err, "arv: cannot write output: No space left on device\n");
  // Many files, so that the output outlasts the pipe's reader; SIGPIPE is
  // ignored, as under some shells and services.
  for (int i = 0; i < 1000; ++i) d.Write("M" + std::to_string(i) + ".ZIP", Zip("M.TXT", 10));
  const arvtest::RunResult pipe =
      arvtest::RunShell("trap '' PIPE; \"" ARV_BINARY "\" " + d.Slash() + " | head -c 10 >/dev/null; echo ${PIPESTATUS[0]}");
  EXPECT_EQ(pipe.out, "141\n");
  EXPECT_EQ(pipe.err, "");
}

}  // namespace

namespace {

// On a case-sensitive file system names that differ only in case are
// different files: each is examined once, under its own spelling, and an
// archive named as typed is the one of that spelling where it exists.
TEST(CaseSensitiveNames, EveryFileIsExaminedOnceAsItself) {
  if (arvtest::kWindowsHost) GTEST_SKIP() << "one name whatever its case on Windows";
  TempDir d;
  d.Write("Docs/upper.zip", Zip("UPPER.TXT", 5));
  d.Write("docs/lower.zip", Zip("LOWER.TXT", 5));
  d.Write("game.zip", Zip("LOWERGAME.TXT", 5));
  d.Write("GAME.ZIP", Zip("UPPERGAME.TXT", 5));
  const auto count = [](const std::string& out, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
  };
  for (const char* lookAhead : {"0", "1"}) {
    SCOPED_TRACE(std::string("look-ahead ") + lookAhead);
    const std::map<std::string, std::string> env = {{"ARVLOOKAHEAD", lookAhead}};
    const std::string tree = RunArv({d.Slash(), "-ur", "-mq"}, env).out;
    for (const char* member : {"UPPER.TXT", "LOWER.TXT", "LOWERGAME.TXT", "UPPERGAME.TXT"})
      EXPECT_EQ(count(tree, std::string("  ") + member), 1u) << member << "\n" << tree;
    const std::string top = RunArv({d.Slash(), "-mq"}, env).out;
    EXPECT_EQ(count(top, "GAME.TXT"), 2u) << top;
    // The spelling typed wins; where none is spelt so, both are listed.
    EXPECT_EQ(RunArv({d.Slash() + "game.zip", "-mq"}, env).out.find("UPPERGAME"), std::string::npos);
    EXPECT_NE(RunArv({d.Slash() + "GAME.ZIP", "-mq"}, env).out.find("UPPERGAME"), std::string::npos);
    EXPECT_EQ(count(RunArv({d.Slash() + "Game.Zip", "-mq"}, env).out, "GAME.TXT"), 2u);
    // Each under its own name in UTF-8 output, which shows host names.
    const std::string utf8 = RunArv({d.Slash(), "-ur"}, {{"ARVLOOKAHEAD", lookAhead}, {"ARVCHARSET", "utf8"}}).out;
    EXPECT_NE(utf8.find("/Docs/upper.zip"), std::string::npos) << utf8;
    EXPECT_NE(utf8.find("/docs/lower.zip"), std::string::npos) << utf8;
    // And in JSON lines, whose records name host paths.
    const std::string json = RunArv({d.Slash(), "-ur", "-mj"}, env).out;
    for (const char* file : {"/Docs/upper.zip\"", "/docs/lower.zip\"", "/game.zip\"", "/GAME.ZIP\""})
      EXPECT_EQ(count(json, std::string(file) + ",\"format\""), 1u) << file << "\n" << json;
  }
}

}  // namespace
