// Huge files: every format's reader ends quickly on a file whose archive
// is followed by a gigabyte of nothing (it stops at the archive's end, or
// takes the rest for padding or damage within a bounded look), and on
// sparse files of 2 TiB and 4 EiB with an archive at the start and the end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <set>

#include "support/test_support.h"

// Sparse files are made on POSIX hosts.
#ifndef _WIN32
namespace {

namespace fs = std::filesystem;
using arvtest::RunArv;

// One fixture of every format ARV identifies among them, by format id.
std::map<int, fs::path> OneFixturePerFormat() {
  const arvtest::RunResult r = RunArv({arvtest::FixturePath(""), "-ur", "-mj"});
  const std::regex file(R"re(\{"type":"file","path":"((?:[^"\\]|\\.)*)","format":[^,]*,"formatId":(\d+),)re");
  std::map<int, fs::path> chosen;
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), file); it != std::sregex_iterator(); ++it) {
    const int id = std::stoi((*it)[2]);
    fs::path p = (*it)[1].str();
    // The smallest file of each format keeps the test's own writing small.
    std::error_code ec;
    if (id != 0 && (!chosen.count(id) || fs::file_size(p, ec) < fs::file_size(chosen[id], ec))) chosen[id] = p;
  }
  return chosen;
}

// A directory on a file system that keeps sparse files of 4 EiB (tmpfs),
// else under the temporary directory (ext4 keeps 16 TiB).
struct SparseDir {
  SparseDir() {
    std::string base = fs::exists("/dev/shm") ? "/dev/shm/arv-big-XXXXXX" : (fs::temp_directory_path() / "arv-big-XXXXXX").string();
    std::vector<char> name(base.begin(), base.end());
    name.push_back('\0');
    if (mkdtemp(name.data())) path = name.data();
  }
  ~SparseDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  fs::path path;
};

// The archive's bytes at the start of a file of size bytes (sparse after
// them), and again at its end when atEnd; false where the file system
// cannot hold that size.
bool WriteSparse(const fs::path& to, const std::string& bytes, std::uintmax_t size, bool atEnd) {
  {
    std::ofstream out(to, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::error_code ec;
  fs::resize_file(to, size, ec);
  if (ec) return false;
  if (atEnd) {
    std::fstream out(to, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(size - bytes.size()));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  return true;
}

double Seconds(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(HugeFiles, EveryFormatEndsSoonAfterItsArchive) {
  SparseDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::map<int, fs::path> formats = OneFixturePerFormat();
  ASSERT_GT(formats.size(), 50u);
  // A gigabyte of zeros after the archive: read as padding, damage or
  // nothing at all, but never byte by byte or header by header.
  constexpr std::uintmax_t kGiB = std::uintmax_t{1} << 30;
  for (const auto& [id, fixture] : formats) {
    const std::string bytes = arvtest::ReadFile(fixture);
    const fs::path big = dir.path / ("gib" + fixture.extension().string());
    ASSERT_TRUE(WriteSparse(big, bytes, bytes.size() + kGiB, false));
    arvtest::RunResult r;
    const double took = Seconds([&] { r = arvtest::RunArvWithin(10, {big.string(), "-mz"}); });
    EXPECT_LT(took, 1.0) << fixture << " (format " << id << ")";
    EXPECT_EQ(r.code, 0) << fixture << r.err;
    fs::remove(big);
  }
  // 2 TiB and 4 EiB, the archive at the start and at the end: positions
  // beyond 2^40 and sizes up to the largest a file system keeps.
  for (int bits : {41, 62}) {
    int written = 0;
    for (const auto& [id, fixture] : formats) {
      const std::string bytes = arvtest::ReadFile(fixture);
      const fs::path big = dir.path / (std::to_string(id) + fixture.extension().string());
      if (!WriteSparse(big, bytes, std::uintmax_t{1} << bits, true)) break;
      ++written;
      arvtest::RunResult r;
      const double took = Seconds([&] { r = arvtest::RunArvWithin(10, {big.string(), "-mz"}); });
      EXPECT_LT(took, 2.0) << fixture << " at 2^" << bits << " (format " << id << ")";
      EXPECT_EQ(r.code, 0) << fixture << r.err;
      fs::remove(big);
    }
    if (written == 0) std::cout << "No file of 2^" << bits << " bytes can be made here: not tried\n";
  }
}

}  // namespace
#endif
