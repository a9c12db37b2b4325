#include "listing/columns.h"

#include <cmath>
#include <cstdlib>
#include <deque>

#include "common/datetime.h"
#include "common/settings.h"
#include "common/text.h"
#include "host/console.h"

namespace arv {

namespace {

const char* const kHostNames[15] = {" ",     "DOS",    "Unix",   "Amiga",  "Mac",
                                    "OS/2",  "Apple GS", "Atari ST", "VMS", "PRIMOS",
                                    "Archim", "VM/CMS", "Z-System", "CP/M", "Next"};

// v in fixed-point notation with the given decimals, right-aligned in
// width, written backwards from end: returns where the text starts. A value
// exactly halfway between two printable ones is rounded away from zero.
char* FixedText(char* end, double v, int width, int decimals) {
  const long long scale = decimals == 3 ? 1000 : decimals == 1 ? 10 : 1;
  const long long n = std::llround(v * static_cast<double>(scale));
  const bool negative = n < 0;
  const unsigned long long m = negative ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  char* p = end;
  unsigned long long frac = m % static_cast<unsigned long long>(scale), whole = m / static_cast<unsigned long long>(scale);
  for (int d = 0; d < decimals; ++d) {
    *--p = static_cast<char>('0' + frac % 10);
    frac /= 10;
  }
  if (decimals > 0) *--p = '.';
  do {
    *--p = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  if (negative) *--p = '-';
  while (end - p < width) *--p = ' ';
  return p;
}

// The cell buffer of the last printer, for the next one (of its thread:
// look-ahead workers list files too).
std::string& KeptCell() {
  thread_local std::string cell;
  return cell;
}

}  // namespace

ListingPrinter::ListingPrinter(Archive& archive) : archive_(archive), settings_(CurrentSettings()) {
  colourOn = settings_.ansi && !settings_.quiet;
  cell_.swap(KeptCell());
  ParseColumns();
}

ListingPrinter::~ListingPrinter() {
  if (cell_.capacity() <= 4096) cell_.swap(KeptCell());
}

i16 ListingPrinter::ColumnWidth(std::size_t& pos, i16 def) const {
  const std::string& v = settings_.viewColumns;
  if (pos + 1 >= v.size() || (v[pos + 1] != '+' && v[pos + 1] != '-')) return def;
  ++pos;
  i32 n = ParseNumber(v.substr(pos, 3));
  pos += 2;
  return n != 0 ? static_cast<i16>(n) : def;
}

void ListingPrinter::FitAsciiCell(std::string& cell, i16 width) { FitCellAs(cell, width, false, true); }

void ListingPrinter::FitCell(std::string& cell, i16 width, bool utf8) { FitCellAs(cell, width, utf8, false); }

void ListingPrinter::FitCellAs(std::string& cell, i16 width, bool utf8, bool ascii) {
  bool changed = false;
  if (!settings_.namesAsStored) {
    const bool lower = settings_.lowerNames;
    for (char& c : cell) {
      // The code page's table knows no UTF-8: such names change in ASCII only.
      char d = lower ? LowerChar(c)
               : utf8 && static_cast<u8>(c) >= 0x80 ? c
                                                     : static_cast<char>(UpperCountryChar(static_cast<u8>(c)));
      changed |= d != c;
      c = d;
    }
  }
  caseChanged = changed && !settings_.noNotes;
  const bool pad = width <= 0 || padRight_;
  if (ascii) {
    if (pad) PadCell(cell, width, cell.size());
    return;
  }
  const bool converted = host::MakeOutput(cell, utf8);
  // Widths count characters, not bytes (an ASCII cell has as many of both).
  if (pad) PadCell(cell, width, converted || utf8 ? host::OutputChars(cell) : cell.size());
}

// Pads a cell of chars characters to the column's width: on the right for
// a positive width, on the left for a negative one.
void ListingPrinter::PadCell(std::string& cell, i16 width, std::size_t chars) {
  const std::size_t w = static_cast<std::size_t>(std::abs(width));
  if (chars < w) {
    if (width > 0) cell.append(w - chars, ' ');
    else cell.insert(0, w - chars, ' ');
  }
}

std::size_t ListingPrinter::CellChars(const std::string& cell, bool utf8) {
  return utf8 ? host::Utf8Chars(cell) : cell.size();
}

void ListingPrinter::CutCell(std::string& cell, std::size_t n, bool utf8) {
  cell.resize(utf8 ? host::Utf8Prefix(cell, n) : std::min(n, cell.size()));
}

std::string ListingPrinter::InfoText(const CatalogEntry& e) const {
  const u16 a = e.attr;
  if (a == atNone) return "      ";
  if (settings_.unixStyle) {
    std::string s = "---------";
    if (a & atReadable) s[0] = 'r';
    if (a & atExecutable) s[2] = 'x';
    if (!(a & atReadOnly)) s[1] = 'w';
    return s;
  }
  std::string s = "------";
  if (!e.path.empty()) s[1] = '\\';
  if (a & atArchive) s[0] = 'a';
  if (a & atDirectory) s[1] = 'd';
  if (a & atVolume) s[2] = 'v';
  if (a & atSystem) s[3] = 's';
  if (a & atHidden) s[4] = 'h';
  if (a & atReadOnly) s[5] = 'r';
  return s;
}

std::string ListingPrinter::FormatLine(const CatalogEntry& e, u16 row) {
  std::string line;
  AppendLine(e, row, line);
  return line;
}

void ListingPrinter::ParseColumns() {
  // The layout and the default widths hold for the whole listing: they
  // depend on switches and on the archive's check-value width only. A run
  // lists every archive with one or two layouts: each is parsed once.
  const std::string& v = settings_.viewColumns;
  const Settings& run = settings_;
  struct Layout {
    std::string view;
    unsigned key;
    std::vector<Column> columns;
  };
  thread_local std::deque<Layout> layouts;  // bounded below; never moved
  const unsigned key = (settings_.unixStyle ? 1u : 0u) | (archive_.status.Has(Status::kCrc32) ? 2u : 0u) |
                       (run.monthNames ? 4u : 0u) | (run.shortYear ? 8u : 0u) | (run.shortTime ? 16u : 0u);
  for (const Layout& l : layouts)
    if (l.key == key && l.view == v) {
      columns_ = &l.columns;
      return;
    }
  std::vector<Column> parsed;
  for (std::size_t pos = 0; pos < v.size(); ++pos) {
    const char c = v[pos];
    i16 w = 0;
    switch (c) {
      case 'n': w = ColumnWidth(pos, 26); break;
      case 'h': w = ColumnWidth(pos, 9); break;
      case 'i': w = ColumnWidth(pos, settings_.unixStyle ? 9 : 6); break;
      case 's': w = ColumnWidth(pos, archive_.status.Has(Status::kCrc32) ? 8 : 4); break;
      case 'p': w = ColumnWidth(pos, 65); break;
      case 'o': w = ColumnWidth(pos, -9); break;
      case 'a': w = ColumnWidth(pos, -9); break;
      case 'r': w = ColumnWidth(pos, -6); break;
      case 'd': w = ColumnWidth(pos, static_cast<i16>((run.monthNames ? 11 : 10) - (run.shortYear ? 2 : 0))); break;
      case 't': w = ColumnWidth(pos, run.shortTime ? 5 : 9); break;
      default: break;  // "_" and anything else: an empty cell
    }
    parsed.push_back(Column{c, w});
  }
  if (layouts.size() < 16) {
    layouts.push_back(Layout{v, key, std::move(parsed)});
    columns_ = &layouts.back().columns;
  } else {
    ownColumns_ = std::move(parsed);
    columns_ = &ownColumns_;
  }
}

namespace {

// Text from a file or a host name, terminal-safe: control bytes and DEL
// become "_".
void AppendSafe(std::string& out, const std::string& s, bool utf8) {
  if (utf8) {
    out += host::SafeUtf8Text(s);
    return;
  }
  const std::size_t at = out.size();
  out += s;
  for (std::size_t i = at; i < out.size(); ++i) {
    const u8 b = static_cast<u8>(out[i]);
    if (b < 0x20 || b == 0x7F) out[i] = '_';
  }
}

}  // namespace

void ListingPrinter::AppendLine(const CatalogEntry& e, u16 row, std::string& line) {
  if (settings_.viewColumns.empty()) return;
  const std::size_t lineStart = line.size();
  const bool header = row == 0;
  const bool entryRow = row >= 1 && row <= archive_.count;
  const bool above = row > archive_.count;  // totals and directory headings
  const bool utf8 = e.utf8;             // the entry's (or heading's) names are UTF-8
  std::string& cell = cell_;
  // Dates and times are digits, month names, "a" or "p" and the country's
  // separators: ASCII unless a separator is not.
  const Settings& run = settings_;
  const bool asciiDates = static_cast<u8>(run.country.dateSep) < 0x80 && static_cast<u8>(run.country.timeSep) < 0x80;
  char num[64];
  char* const numEnd = num + sizeof num;
  // NumberText and FixedText write into num, ending at numEnd.
  const auto NumberText = [](char* end, i64 v) {
    char* p = end;
    const bool negative = v < 0;
    u64 m = negative ? 0 - static_cast<u64>(v) : static_cast<u64>(v);
    do {
      *--p = static_cast<char>('0' + m % 10);
      m /= 10;
    } while (m != 0);
    if (negative) *--p = '-';
    return p;
  };
  for (const Column& col : *columns_) {
    cell.clear();
    const char* direct = nullptr;  // a cell of digits in num, to the line as it is
    char colour = 0;
    const i16 w = col.width;
    switch (col.letter) {
      case 'n': {
        const std::size_t cutAt = static_cast<std::size_t>(std::abs(w - 2));
        if (header) cell = "Name";
        else if (above && row != kDirHeadingRow) cell = CountText(listedCount, "File");
        else {
          if (settings_.showPaths) AppendSafe(cell, e.path, utf8);
          AppendSafe(cell, e.name, utf8);
        }
        if (settings_.cutNames && CellChars(cell, utf8) > cutAt) {
          CutCell(cell, cutAt, utf8);
          cell += " +";
          archive_.status.Set(Status::kTruncated);
        }
        if (entryRow && e.attr != atNone && (e.attr & atEncrypted)) {
          if (w > 0) {
            CutCell(cell, cutAt, utf8);
            cell += " *";
          } else {
            cell.insert(0, "* ");
          }
        }
        // The last column's padding on the right would only be cut off the
        // line's end again: none, unless the case mark needs the room.
        padRight_ = &col != &columns_->back();
        FitCell(cell, w, utf8);
        if (!padRight_ && entryRow && caseChanged) PadCell(cell, w, host::OutputChars(cell));
        padRight_ = true;
        if (entryRow && caseChanged) {
          // The character at the column's last position (or its first).
          const std::size_t at = w > 0 ? static_cast<std::size_t>(w) - 1 : 0;
          const std::size_t from = host::OutputPrefix(cell, at);
          if (from < cell.size()) cell.replace(from, host::OutputPrefix(cell, at + 1) - from, "^");
          archive_.status.Set(Status::kCaseAdjusted);
        }
        if (settings_.unixStyle) SlashPath(cell);
        colour = row == kDirHeadingRow ? '7' : '3';
        break;
      }
      case 'h': {
        if (header) cell = "Host-OS";
        else if (above) cell = " ";
        else cell = static_cast<u8>(e.hostOs) <= 14 ? kHostNames[static_cast<u8>(e.hostOs)] : " ";
        FitAsciiCell(cell, w);
        colour = '4';
        break;
      }
      case 'i': {
        if (header) cell = "Info";
        else if (above) cell = " ";
        else cell = InfoText(e);
        FitAsciiCell(cell, w);
        colour = '4';
        break;
      }
      case 's': {
        if (header) {
          cell = "CRC";
        } else if (above || e.crc == -1) {
          cell = " ";
        } else {
          // Upper-case hexadecimal digits, as the country's table makes them.
          static const char kDigits[] = "0123456789ABCDEF";
          const u32 v = static_cast<u32>(e.crc);
          for (int shift = archive_.status.Has(Status::kCrc32) ? 28 : 12; shift >= 0; shift -= 4) cell += kDigits[(v >> shift) & 15];
        }
        FitAsciiCell(cell, w);
        colour = '0';
        break;
      }
      case 'p': {
        const std::size_t cutAt = static_cast<std::size_t>(std::abs(w - 2));
        if (header) cell = "Path";
        else if (!above) AppendSafe(cell, e.path, utf8);
        if (settings_.cutNames && CellChars(cell, utf8) > cutAt) {
          CutCell(cell, cutAt, utf8);
          cell += " +";
          archive_.status.Set(Status::kTruncated);
        }
        FitCell(cell, w, utf8);
        if (settings_.unixStyle) SlashPath(cell);
        colour = '7';
        break;
      }
      case 'o': {
        // Digits are what every case rule leaves them: numbers go to the
        // line as they are.
        if (header) cell = "Original";
        else if (e.origSize > 0 || e.packedSize == 0) direct = NumberText(numEnd, e.origSize);
        else cell = " ";
        if (!direct) FitAsciiCell(cell, w);
        colour = '1';
        break;
      }
      case 'a': {
        if (header) cell = "Archived";
        else if ((e.packedSize == 0 && e.origSize != 0) || e.packedSize == -1) cell = " ";
        else direct = NumberText(numEnd, e.packedSize);
        if (!direct) FitAsciiCell(cell, w);
        colour = '6';
        break;
      }
      case 'r': {
        if (header) {
          static const char* const kTitles[4] = {"Ratio", "%Comp", "%Orig", "Bits"};
          cell = kTitles[settings_.ratioFormat <= 3 ? settings_.ratioFormat : 0];
        } else if (e.origSize == 0 || e.packedSize == 0 || e.origSize == -1) {
          cell = " ";
          if (settings_.markDirectories && e.attr != atNone) {
            if (e.attr & atDirectory) cell = "<dir>";
            else if (e.attr & atVolume) cell = "<vol>";
          }
        } else {
          double q = static_cast<double>(e.packedSize) / static_cast<double>(e.origSize);
          char* end = numEnd;
          switch (settings_.ratioFormat) {
            case 1: *--end = '%', direct = FixedText(end, (1 - q) * 100, 4, 1); break;
            case 2: *--end = '%', direct = FixedText(end, q * 100, 4, 1); break;
            case 3: direct = FixedText(end, q * 8, 5, 3); break;
            default: direct = FixedText(end, q, 5, 3); break;
          }
        }
        if (!direct) FitAsciiCell(cell, w);
        colour = '5';
        break;
      }
      case 'd': {
        if (header) cell = "Date";
        else AppendDateText(cell, e.time);
        if (asciiDates) FitAsciiCell(cell, w);
        else FitCell(cell, w);
        colour = '2';
        break;
      }
      case 't': {
        if (header) cell = "Time";
        else AppendTimeText(cell, e.time);
        if (asciiDates) FitAsciiCell(cell, w);
        else FitCell(cell, w);
        colour = '2';
        break;
      }
      default:
        break;  // "_" and anything else: an empty cell
    }
    // Cells are not cut to a line length: long names are shown whole, cut
    // only where -fc and the column widths say.
    if (colour && colourOn) {
      line += "\x1b[1;40;3";
      line += colour;
      line += 'm';
    }
    if (direct) {
      // The padding of PadCell: on the right for a positive width, on the left for a negative one.
      const std::size_t len = static_cast<std::size_t>(numEnd - direct);
      const std::size_t width = static_cast<std::size_t>(std::abs(w));
      if (len < width && w < 0) line.append(width - len, ' ');
      line.append(direct, len);
      if (len < width && w > 0) line.append(width - len, ' ');
    } else {
      line += cell;
    }
    line += ' ';
  }
  std::size_t end = line.size();
  while (end > lineStart && line[end - 1] == ' ') --end;
  line.resize(end);
}

void ListingPrinter::SeparatorLine() const {
  std::string s;
  if (colourOn) s = "\x1b[1;40;37m";
  s.append(settings_.lineWidth, settings_.lineChar ? settings_.lineChar : static_cast<char>(196));
  s += "\r\n";
  host::Write(s);
}

}  // namespace arv
