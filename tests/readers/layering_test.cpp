// The readers reach nothing above them: what they need of identification,
// the listing and the run comes through their frame.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

TEST(Layering, ReadersIncludeNoHeaderOfTheSubsystemsAboveThem) {
  const fs::path root = fs::path(ARV_SOURCE_DIR) / "src" / "readers";
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    ++files;
    std::ifstream in(e.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      if (line.rfind("#include \"", 0) != 0) continue;
      for (const char* above : {"identify/", "listing/", "run/"})
        EXPECT_EQ(line.find(std::string("\"") + above), std::string::npos)
            << e.path().generic_string() << ":" << n << ": " << line;
    }
  }
  EXPECT_GT(files, 50);
}

}  // namespace
