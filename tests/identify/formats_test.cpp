#include "identify/formats.h"

#include <gtest/gtest.h>

#include "identify/identify.h"

namespace arv {
namespace {

TEST(FormatTable, EveryIdentificationHasARow) {
  for (FormatId id : IdentificationOutcomes()) {
    const FormatInfo* row = LookupFormat(id);
    ASSERT_NE(row, nullptr) << "no row for FormatId " << Code(id);
    EXPECT_EQ(row->id, id);
    // A row that reads has a reader; one that only names has a name.
    if (row->handling == Handling::kReader) {
      EXPECT_NE(row->read, nullptr) << Code(id);
    }
    if (row->handling == Handling::kSingleFile || row->handling == Handling::kEncoded) {
      EXPECT_NE(row->archiver, nullptr) << Code(id);
    }
  }
  EXPECT_EQ(LookupFormat(static_cast<FormatId>(27)), nullptr);  // no such format
}

}  // namespace
}  // namespace arv
