// Golden listings: every fixture archive under tests/fixtures/<family>/<format>/ and
// every regression input is listed in five list forms and compared byte for
// byte with tests/golden/<family>/<format>/<fixture>.<mode>.txt. A change that alters
// any listing shows as a diff of those files.
//
// After a deliberate change, rewrite them with
//   ARV_GOLDEN_UPDATE=1 build/tests/arv_tests --gtest_filter='Golden*'
// and review the diff before committing it; never rewrite them blindly.
//
// The runs are in-process over the fixture's bytes, with a fixed file date,
// TZ=UTC0 and UTF-8 output (so that the files read as text in a diff).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "common/text.h"
#include "host/console.h"
#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct Mode {
  const char* name;
  std::vector<std::string> switches;
};

const Mode kModes[] = {
    {"list", {}},
    {"mx", {"-mx"}},
    {"vn", {"-vn+16his", "-fu", "-fi"}},
    {"tf", {"-tf"}},
    {"bare", {"-b", "-fp"}},
};

fs::path FixtureRoot() { return fs::path(ARV_SOURCE_DIR) / "tests" / "fixtures"; }
fs::path GoldenRoot() { return fs::path(ARV_SOURCE_DIR) / "tests" / "golden"; }

// "<family>/<format>/<file>" of every fixture file (not the scripts that made them).
std::vector<std::string> GoldenFixtures() {
  std::vector<std::string> out;
  if (!fs::exists(FixtureRoot())) return out;
  for (const auto& e : fs::recursive_directory_iterator(FixtureRoot())) {
    if (!e.is_regular_file()) continue;
    const std::string ext = e.path().extension().string();
    if (ext == ".sh" || ext == ".py" || ext == ".md" || ext == ".txt") continue;
    out.push_back(fs::relative(e.path(), FixtureRoot()).generic_string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string ListFixture(const std::string& relative, const Mode& mode) {
  std::string bytes = arvtest::ReadFile(FixtureRoot() / relative);
  std::string name = fs::path(relative).filename().string();
  arv::UpperCountry(name);
  setenv("TZ", "UTC0", 1);
  const arv::host::Charset before = arv::host::CurrentCharset();
  arv::host::SetCharset(arv::host::Charset::kUtf8);
  // -mt in every form, so that the archives carried in text files (BinHex,
  // AR7) are listed; it changes nothing for any other file.
  std::vector<std::string> switches = mode.switches;
  switches.push_back("-mt");
  std::string out = arvtest::ListBytes(bytes, switches, "\\GOLDEN\\" + name);
  arv::host::SetCharset(before);
  return out;
}

// The first line where two texts differ, for the failure message.
std::string FirstDifference(const std::string& want, const std::string& got) {
  std::size_t i = 0, line = 1, start = 0;
  while (i < want.size() && i < got.size() && want[i] == got[i]) {
    if (want[i] == '\n') {
      ++line;
      start = i + 1;
    }
    ++i;
  }
  auto lineAt = [&](const std::string& s) {
    std::size_t e = s.find('\n', start);
    return s.substr(start, e == std::string::npos ? std::string::npos : e - start);
  };
  return "line " + std::to_string(line) + ":\n  golden: " + lineAt(want) + "\n  now:    " + lineAt(got);
}

// A 7z archive whose end header is packed ("encoded") is listed only by a
// build with liblzma.
[[maybe_unused]] bool NeedsLzma(const std::string& relative) {
  const std::string b = arvtest::ReadFile(FixtureRoot() / relative);
  if (b.size() < 32 || b.compare(0, 6, "7z\xBC\xAF\x27\x1C") != 0) return false;
  std::uint64_t next = 0;
  for (int i = 7; i >= 0; --i) next = next << 8 | static_cast<unsigned char>(b[12 + i]);
  return next < b.size() - 32 && b[32 + next] == 0x17;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, ListingsMatch) {
  const std::string& relative = GetParam();
  const bool update = std::getenv("ARV_GOLDEN_UPDATE") != nullptr;
#ifndef ARV_HAVE_LZMA
  if (NeedsLzma(relative)) GTEST_SKIP() << "built without liblzma: the 7z directory is packed";
#endif
  for (const Mode& mode : kModes) {
    const fs::path golden = GoldenRoot() / (relative + "." + mode.name + ".txt");
    const std::string got = ListFixture(relative, mode);
    if (update) {
      fs::create_directories(golden.parent_path());
      std::ofstream(golden, std::ios::binary) << got;
      continue;
    }
    if (!fs::exists(golden)) {
      ADD_FAILURE() << golden << " is missing; make it with ARV_GOLDEN_UPDATE=1 and review it";
      continue;
    }
    const std::string want = arvtest::ReadFile(golden);
    EXPECT_TRUE(want == got) << relative << " (" << mode.name << ") differs at " << FirstDifference(want, got);
  }
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string s = info.param;
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Golden, ::testing::ValuesIn(GoldenFixtures()), TestName);

// Every golden file belongs to a fixture that is still there.
TEST(GoldenFiles, NoneIsOrphaned) {
  const std::vector<std::string> fixtures = GoldenFixtures();
  for (const auto& e : fs::recursive_directory_iterator(GoldenRoot())) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), GoldenRoot()).generic_string();
    bool found = false;
    for (const Mode& m : kModes) {
      const std::string suffix = std::string(".") + m.name + ".txt";
      if (rel.size() > suffix.size() && rel.compare(rel.size() - suffix.size(), suffix.size(), suffix) == 0 &&
          std::binary_search(fixtures.begin(), fixtures.end(), rel.substr(0, rel.size() - suffix.size())))
        found = true;
    }
    EXPECT_TRUE(found) << rel << " has no fixture";
  }
}

}  // namespace
