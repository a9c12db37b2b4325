#include <gtest/gtest.h>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

// The directory is not read: an UltraCompressor archive is reported as one
// that cannot be listed, whatever follows its signature.
TEST(Uc2Reader, ReportedAsEncoded) {
  for (const std::string& bytes : {std::string("UC2\x1A") + std::string(60, '\x07'), std::string("UC2") + std::string(29, '\0')}) {
    arv::Archive& cat = arvtest::ReadBytes(bytes);
    EXPECT_EQ(cat.formatId, arv::FormatId::kUc2);
    EXPECT_EQ(cat.archiverName, "UltraCompressor");
    EXPECT_EQ(cat.resultCode, 48);
    EXPECT_EQ(cat.count, 0);
    EXPECT_TRUE(cat.status.Has(arv::Status::kEncoded));
    EXPECT_FALSE(cat.IsDamaged());
  }
  std::string out = arvtest::ListBytes(std::string("UC2\x1A") + std::string(60, '\x07'));
  EXPECT_EQ(out, "\r\n\xFE Examined ARCHIVE.DAT (UltraCompressor Archive)\r\n"
                 "\r\n\xFE This file is encoded, and cannot be viewed.\r\n") << out;
}

}  // namespace
