// Formats without an end marker walk their headers to the end of the file:
// zeros after the last member (the padding of transfer programs, or a file
// cut inside its allocation) are no members.
#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

TEST(NoEndMarker, ZerosAfterTheLastMemberAreNoMembers) {
  const char* files[] = {"pc/hap/basic.hap",  "pc/hyper/basic.hyp", "pc/zilite/basic.zpk",
                         "pc/winfreeze/nested.frz", "pc/jrchive/basic.jrc", "pc/limit/basic.lim"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const std::string bytes = arvtest::ReadFile(arvtest::FixturePath(file));
    arv::Archive& plain = arvtest::ReadBytes(bytes);
    ASSERT_FALSE(plain.IsDamaged());
    const int count = plain.count;
    ASSERT_GT(count, 0);
    // Padding to a block: the same members, no damage.
    arv::Archive& padded = arvtest::ReadBytes(bytes + std::string(128, '\0'));
    EXPECT_EQ(padded.count, count);
    EXPECT_FALSE(padded.IsDamaged());
    // More zeros than any padding: the same members, and the archive is
    // damaged where they start.
    arv::Archive& hole = arvtest::ReadBytes(bytes + std::string(2 << 20, '\0'));
    EXPECT_EQ(hole.count, count);
    EXPECT_TRUE(hole.IsDamaged());
    EXPECT_EQ(hole.damage.offset, static_cast<std::int64_t>(bytes.size()));
  }
}

}  // namespace
