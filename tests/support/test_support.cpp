/*
 * Gives tests scratch directories, runs the built program, and prepares text and times to compare
 * with its output. A TempDir owns its directory from constructor to destructor, and Write turns
 * names into paths through PathOf. RunArv only adds the program's path and leaves the run to
 * RunBinary.
 */
#include "support/test_support.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "host/file.h"

namespace arvtest {

TempDir::TempDir() {
  static std::mt19937_64 rng(std::random_device{}());
  for (;;) {
    fs::path p = fs::temp_directory_path() / ("arvtest-" + std::to_string(rng()));
    std::error_code ec;
    // False when the name is already taken, so another number is drawn and no directory is shared.
    if (fs::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
}

TempDir::~TempDir() {
  arv::host::ReleaseKeptFile();  // a file the test read in-process
  std::error_code ec;
  // Restores the owner's rights a test may have removed, without which the removal could fail.
  // Errors go to ec because a destructor must not throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

fs::path TempDir::Write(const std::string& relative, const std::string& bytes) const {
  fs::path p = (path_ / PathOf(relative)).make_preferred();
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

fs::path PathOf(const std::string& utf8) {
  // Names in the tests are UTF-8 (or bytes of another code page, which a
  // POSIX file system keeps as they are).
  if (!kWindowsHost) return fs::path(utf8);
  // The char8_t type marks the bytes as UTF-8; a plain string would be read in the system's code
  // page.
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

RunResult RunArv(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                 const std::string& cwd, const std::string& input) {
  return RunBinary(ARV_BINARY, args, env, cwd, input);
}

// A file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string FixturePath(const std::string& relative) {
  return std::string(ARV_SOURCE_DIR) + "/tests/fixtures/" + relative;
}

std::string Crlf(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '\n') r += '\r';
    r += c;
  }
  return r;
}

std::vector<std::string> MarginLines(const std::string& out, const std::string& word) {
  std::vector<std::string> lines;
  const std::string head = "\xFE " + word + " ";
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string l = out.substr(at, end - at);
    at = end + 1;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    // The cast is needed because bytes above 0x7F may be negative as char, which isdigit does not
    // accept.
    if (l.compare(0, head.size(), head) == 0 && l.size() > head.size() &&
        !std::isdigit(static_cast<unsigned char>(l[head.size()])))
      lines.push_back(l.substr(head.size()));
  }
  return lines;
}

// Seconds are halved, so odd ones round down: 2024-03-15 12:30:45 gives 0x586F63D6, which reads
// back as 44 seconds.
std::uint32_t DosTime(int year, int month, int day, int hour, int minute, int second) {
  std::uint32_t date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  std::uint32_t time = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | time;
}

}  // namespace arvtest
