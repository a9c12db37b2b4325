// One line of the column listing, built from an entry and a row number
// following the user's column layout (-v). Each column letter is described
// once, in the column table of columns.cpp: its title, its default width,
// its colour and how its cell is made.
#pragma once
#include <string>
#include <vector>

#include "catalog/archive.h"
#include "common/settings.h"

namespace arv {

constexpr u32 kDirHeadingRow = 0xFFFFFFFFu;  // no entry has this number

struct ColumnDef;

class ListingPrinter {
 public:
  explicit ListingPrinter(Archive& archive);
  ~ListingPrinter();
  ListingPrinter(const ListingPrinter&) = delete;
  ListingPrinter& operator=(const ListingPrinter&) = delete;

  // Row 0 is the header, 1..count the entries, count + 1 the totals and
  // kDirHeadingRow a directory heading. The line is in the output's
  // character set (host::WriteOutput).
  std::string FormatLine(const CatalogEntry& entry, u32 row);
  // The same line appended to out.
  void AppendLine(const CatalogEntry& entry, u32 row, std::string& out);
  void SeparatorLine() const;

  bool colourOn = false;
  bool caseChanged = false;
  u32 listedCount = 0;

  // The cell a column letter makes (the column table's last field).
  enum class CellKind : u8 { kName, kHost, kInfo, kCheck, kPath, kOriginal, kArchived, kRatio, kDate, kTime };
  // What a cell of the table is made of: the row's kind and the column's
  // width, the entry (or the totals' or heading's), and where the text or
  // the number of digits goes.
  enum class Row { kHeader, kEntry, kTotals, kHeading };
  struct Cell {
    Row row;
    i16 width;
    const CatalogEntry& entry;
    std::string& text;
    // A cell of digits written from its end back to numberStart; the line
    // takes it as it is.
    char* numberEnd;
    const char* number = nullptr;
  };

 private:
  friend struct ColumnDef;
  struct Column {
    const ColumnDef* def;  // null: an empty cell ("_" and any other letter)
    i16 width;
    bool last = false;  // the line's last column
  };
  void ParseColumns();
  i16 ColumnWidth(std::size_t& pos, i16 defaultWidth) const;
  // The cells of each column letter (columns.cpp).
  inline static void NameCell(ListingPrinter& p, Cell& c);
  inline static void HostCell(ListingPrinter& p, Cell& c);
  inline static void InfoCell(ListingPrinter& p, Cell& c);
  inline static void CheckCell(ListingPrinter& p, Cell& c);
  inline static void PathCell(ListingPrinter& p, Cell& c);
  inline static void OriginalCell(ListingPrinter& p, Cell& c);
  inline static void ArchivedCell(ListingPrinter& p, Cell& c);
  inline static void RatioCell(ListingPrinter& p, Cell& c);
  inline static void DateCell(ListingPrinter& p, Cell& c);
  inline static void TimeCell(ListingPrinter& p, Cell& c);
  // Case conversion and filling of one cell, which comes in the code page
  // (or UTF-8 for a UTF-8 name) and leaves in the output's character set.
  void FitCell(std::string& cell, i16 width, bool utf8 = false);
  // The same for a cell of ASCII characters only (numbers, host names,
  // attribute letters), which the output's character set leaves alone.
  void FitAsciiCell(std::string& cell, i16 width);
  void FitCellAs(std::string& cell, i16 width, bool utf8, bool ascii);
  // The dates and times of the country: ASCII unless a separator is not.
  inline void FitDateCell(std::string& cell, i16 width);
  inline static void PadCell(std::string& cell, i16 width, std::size_t chars);
  // A name or path cell cut to n characters.
  static void CutCell(std::string& cell, std::size_t n, bool utf8);
  static std::size_t CellChars(const std::string& cell, bool utf8);
  // -fc: a name or path cell longer than its column is cut and marked.
  void CutToColumn(std::string& cell, i16 width, bool utf8);

  // The date or time cell of the last entry row, by its time and width.
  struct TimeMemo {
    bool valid = false;
    bool caseChanged = false;
    i16 width = 0;
    i32 time = 0;
    std::string text;
  };
  bool PlainName(const CatalogEntry& e) const;
  inline bool KeptTimeCell(TimeMemo& m, Cell& c);
  inline void KeepTimeCell(TimeMemo& m, const Cell& c);
  TimeMemo dateMemo_, timeMemo_;

  Archive& archive_;
  const Settings& settings_;
  const std::vector<Column>* columns_ = nullptr;  // the layout, shared by the run's printers
  std::string cell_;  // the cell being built, kept for its capacity
  bool padRight_ = true;  // whether a cell with a positive width is filled on the right
  bool lastColumn_ = false;  // the cell being made is the line's last
  bool asciiDates_ = true;
};

}  // namespace arv
