// One line of the column listing, built from an entry and a row number
// following the user's column layout (-v).
#pragma once
#include <string>

#include "catalog/catalog.h"

namespace arv {

constexpr u16 kDirHeadingRow = 2050;

class ListingPrinter {
 public:
  explicit ListingPrinter(Catalog& cat);

  // Row 0 is the header, 1..count the entries, count + 1 the totals and
  // kDirHeadingRow a directory heading.
  std::string FormatLine(const CatalogEntry& entry, u16 row);
  std::string InfoText(const CatalogEntry& entry) const;
  void SeparatorLine() const;

  bool colourOn = false;
  bool caseChanged = false;
  u16 listedCount = 0;

 private:
  i16 ColumnWidth(std::size_t& pos, i16 defaultWidth) const;
  void FitCell(std::string& cell, i16 width);
  Catalog& cat_;
};

}  // namespace arv
