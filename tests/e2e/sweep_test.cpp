// Damaged files: truncated, bit-flipped and length-mutated variants of every
// fixture and sample, through identification, reading and every list form.
// A crash or a sanitizer report ends the test program; each variant must also
// finish within a time limit. ARV_SWEEP_VARIANTS raises the number of random
// variants per file (make sweep).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "catalog/archive.h"
#include "host/console.h"
#include "host/file.h"
#include "run/program.h"
#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> SweepFiles() {
  std::vector<fs::path> files;
  for (const char* root : {"tests/fixtures", "samples"}) {
    fs::path dir = fs::path(ARV_SOURCE_DIR) / root;
    if (!fs::exists(dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      std::string ext = e.path().extension().string();
      if (ext == ".sh" || ext == ".py" || ext == ".md") continue;
      if (e.file_size() <= 256 * 1024) files.push_back(e.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

const std::vector<std::vector<std::string>> kSwitchSets = {
    {}, {"-vc", "-mt"}, {"-t", "-tf"}, {"-mx"}, {"-fb", "-fi", "-fc", "-vnhisp+05", "-oe"}, {"-w"}};

// Runs one variant through every switch set; returns the slowest time.
double RunVariant(const std::string& bytes) {
  double worst = 0;
  for (const auto& switches : kSwitchSets) {
    auto start = std::chrono::steady_clock::now();
    arvtest::FreshRun(switches);
    arv::host::RemoveMemoryFiles();
    arv::host::InstallMemoryFile("\\SWEEP\\VARIANT.DAT", bytes, 0);
    arv::host::SetDiscard(true);
    arv::RunTotals totals;
    arv::ProcessFile("\\SWEEP\\VARIANT.DAT", totals);
    arv::host::SetDiscard(false);
    worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return worst;
}

TEST(DamagedFiles, EveryFixtureSurvivesMutation) {
  const char* env = std::getenv("ARV_SWEEP_VARIANTS");
  const int randomVariants = env ? std::atoi(env) : 12;
  std::mt19937 rng(20261220);
  std::vector<fs::path> files = SweepFiles();
  ASSERT_FALSE(files.empty());
  std::size_t variants = 0;
  for (const fs::path& p : files) {
    const std::string original = arvtest::ReadFile(p);
    std::vector<std::string> set;
    // Truncations: the header region byte by byte, then in steps.
    for (std::size_t n = 0; n < original.size(); n += (n < 96 ? 1 : 1 + original.size() / 40))
      set.push_back(original.substr(0, n));
    for (int v = 0; v < randomVariants; ++v) {
      std::string s = original;
      if (s.empty()) break;
      std::uniform_int_distribution<std::size_t> at(0, s.size() - 1);
      switch (v % 4) {
        case 0:  // bit flips
          for (int k = 0; k < 1 + v % 7; ++k) s[at(rng)] ^= static_cast<char>(1 << (rng() % 8));
          break;
        case 1: {  // a 32-bit field overwritten with a size or offset that hurts
          static const std::uint32_t hurts[] = {0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 0, 1, 0xFFFF, 0x10000};
          std::size_t pos = at(rng);
          std::uint32_t v32 = hurts[rng() % 7];
          for (int k = 0; k < 4 && pos + static_cast<std::size_t>(k) < s.size(); ++k)
            s[pos + static_cast<std::size_t>(k)] = static_cast<char>(v32 >> (8 * k));
          break;
        }
        case 2:  // bytes inserted
          s.insert(at(rng), std::string(1 + rng() % 64, static_cast<char>(rng())));
          break;
        case 3:  // bytes removed
          s.erase(at(rng), 1 + rng() % 64);
          break;
      }
      set.push_back(s);
    }
    for (const std::string& s : set) {
      double t = RunVariant(s);
      ++variants;
      ASSERT_LT(t, 2.0) << p << ": a variant of " << s.size() << " bytes took " << t << " s";
    }
  }
  RecordProperty("variants", static_cast<int>(variants));
}

}  // namespace
