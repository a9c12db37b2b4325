#include "listing/columns.h"

#include <cmath>
#include <cstdlib>

#include "common/datetime.h"
#include "common/settings.h"
#include "common/text.h"
#include "host/console.h"

namespace arv {

namespace {

const char* const kHostNames[15] = {" ",     "DOS",    "Unix",   "Amiga",  "Mac",
                                    "OS/2",  "Apple GS", "Atari ST", "VMS", "PRIMOS",
                                    "Archim", "VM/CMS", "Z-System", "CP/M", "Next"};

std::string Colour(char digit) { return std::string("\x1b[1;40;3") + digit + "m"; }

// v in fixed-point notation with the given decimals, at least width wide.
// A value exactly halfway between two printable ones is rounded away from
// zero.
std::string Fixed(double v, int width, int decimals) {
  long long scale = decimals == 3 ? 1000 : decimals == 1 ? 10 : 1;
  long long n = std::llround(v * static_cast<double>(scale));
  bool negative = n < 0;
  unsigned long long m = negative ? 0ull - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  std::string s = std::to_string(m / scale);
  if (decimals > 0) {
    std::string frac = std::to_string(m % scale);
    s += '.' + std::string(static_cast<std::size_t>(decimals) - frac.size(), '0') + frac;
  }
  if (negative) s.insert(0, 1, '-');
  if (s.size() < static_cast<std::size_t>(width)) s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
  return s;
}

}  // namespace

ListingPrinter::ListingPrinter(Catalog& cat) : cat_(cat) {
  colourOn = cat.TestFlags(optAnsi) && !cat.TestFlags(optQuiet);
}

i16 ListingPrinter::ColumnWidth(std::size_t& pos, i16 def) const {
  const std::string& v = cat_.viewColumns;
  if (pos + 1 >= v.size() || (v[pos + 1] != '+' && v[pos + 1] != '-')) return def;
  ++pos;
  i32 n = ParseNumber(v.substr(pos, 3));
  pos += 2;
  return n != 0 ? static_cast<i16>(n) : def;
}

void ListingPrinter::FitCell(std::string& cell, i16 width, bool utf8) {
  bool changed = false;
  if (!cat_.TestFlags(optLowerSmart)) {
    const bool lower = cat_.TestFlags(optLowerAll);
    for (char& c : cell) {
      // The code page's table knows no UTF-8: such names change in ASCII only.
      char d = lower ? LowerChar(c)
               : utf8 && static_cast<u8>(c) >= 0x80 ? c
                                                     : static_cast<char>(UpperCountryChar(static_cast<u8>(c)));
      changed |= d != c;
      c = d;
    }
  }
  caseChanged = changed && !cat_.TestFlags(optNoNotes);
  host::MakeOutput(cell, utf8);
  // Widths count characters, not bytes.
  const std::size_t w = static_cast<std::size_t>(std::abs(width));
  const std::size_t chars = host::OutputChars(cell);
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
  if (cat_.TestFlags(optFmtU)) {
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
  const std::string& v = cat_.viewColumns;
  std::string line;
  if (v.empty()) return line;
  const RunSettings& run = Run();
  const bool header = row == 0;
  const bool entryRow = row >= 1 && row <= cat_.count;
  const bool above = row > cat_.count;  // totals and directory headings
  const bool utf8 = e.utf8;  // the entry's (or heading's) names are UTF-8
  for (std::size_t pos = 0; pos < v.size(); ++pos) {
    std::string cell;
    char colour = 0;
    switch (v[pos]) {
      case 'n': {
        i16 w = ColumnWidth(pos, 26);
        const std::size_t cutAt = static_cast<std::size_t>(std::abs(w - 2));
        if (header) cell = "Name";
        else if (above && row != kDirHeadingRow) cell = CountText(listedCount, "File");
        else cell = host::SafeName(cat_.TestFlags(optFmtP) ? e.path + e.name : e.name, utf8);
        if (cat_.TestFlags(optFmtC) && CellChars(cell, utf8) > cutAt) {
          CutCell(cell, cutAt, utf8);
          cell += " +";
          cat_.SetFlags(stTruncated);
        }
        if (entryRow && e.attr != atNone && (e.attr & atEncrypted)) {
          if (w > 0) {
            CutCell(cell, cutAt, utf8);
            cell += " *";
          } else {
            cell = "* " + cell;
          }
        }
        FitCell(cell, w, utf8);
        if (entryRow && caseChanged) {
          // The character at the column's last position (or its first).
          const std::size_t at = w > 0 ? static_cast<std::size_t>(w) - 1 : 0;
          const std::size_t from = host::OutputPrefix(cell, at);
          if (from < cell.size()) cell.replace(from, host::OutputPrefix(cell, at + 1) - from, "^");
          cat_.SetFlags(stCaseAdjusted);
        }
        if (cat_.TestFlags(optFmtU)) SlashPath(cell);
        colour = row == kDirHeadingRow ? '7' : '3';
        break;
      }
      case 'h': {
        i16 w = ColumnWidth(pos, 9);
        if (header) cell = "Host-OS";
        else if (above) cell = " ";
        else cell = static_cast<u8>(e.hostOs) <= 14 ? kHostNames[static_cast<u8>(e.hostOs)] : " ";
        FitCell(cell, w);
        colour = '4';
        break;
      }
      case 'i': {
        i16 w = ColumnWidth(pos, cat_.TestFlags(optFmtU) ? 9 : 6);
        cell = header ? "Info" : above ? " " : InfoText(e);
        FitCell(cell, w);
        colour = '4';
        break;
      }
      case 's': {
        const bool wide = cat_.TestFlags(stCrc32);
        i16 w = ColumnWidth(pos, wide ? 8 : 4);
        if (header) cell = "CRC";
        else if (above || e.crc == -1) cell = " ";
        else cell = wide ? HexLong(static_cast<u32>(e.crc)) : HexWord(static_cast<u16>(e.crc));
        UpperCountry(cell);
        FitCell(cell, w);
        colour = '0';
        break;
      }
      case 'p': {
        i16 w = ColumnWidth(pos, 65);
        const std::size_t cutAt = static_cast<std::size_t>(std::abs(w - 2));
        cell = header ? "Path" : above ? "" : host::SafeName(e.path, utf8);
        if (cat_.TestFlags(optFmtC) && CellChars(cell, utf8) > cutAt) {
          CutCell(cell, cutAt, utf8);
          cell += " +";
          cat_.SetFlags(stTruncated);
        }
        FitCell(cell, w, utf8);
        if (cat_.TestFlags(optFmtU)) SlashPath(cell);
        colour = '7';
        break;
      }
      case 'o': {
        i16 w = ColumnWidth(pos, -9);
        if (header) cell = "Original";
        else cell = (e.origSize > 0 || e.packedSize == 0) ? IntText(e.origSize) : " ";
        FitCell(cell, w);
        colour = '1';
        break;
      }
      case 'a': {
        i16 w = ColumnWidth(pos, -9);
        if (header) cell = "Archived";
        else if ((e.packedSize == 0 && e.origSize != 0) || e.packedSize == -1) cell = " ";
        else cell = IntText(e.packedSize);
        FitCell(cell, w);
        colour = '6';
        break;
      }
      case 'r': {
        i16 w = ColumnWidth(pos, -6);
        if (header) {
          static const char* const kTitles[4] = {"Ratio", "%Comp", "%Orig", "Bits"};
          cell = kTitles[cat_.ratioFormat <= 3 ? cat_.ratioFormat : 0];
        } else if (e.origSize == 0 || e.packedSize == 0 || e.origSize == -1) {
          cell = " ";
          if (cat_.TestFlags(optFmtI) && e.attr != atNone) {
            if (e.attr & atDirectory) cell = "<dir>";
            else if (e.attr & atVolume) cell = "<vol>";
          }
        } else {
          double q = static_cast<double>(e.packedSize) / static_cast<double>(e.origSize);
          switch (cat_.ratioFormat) {
            case 1: cell = Fixed((1 - q) * 100, 4, 1) + "%"; break;
            case 2: cell = Fixed(q * 100, 4, 1) + "%"; break;
            case 3: cell = Fixed(q * 8, 5, 3); break;
            default: cell = Fixed(q, 5, 3); break;
          }
        }
        FitCell(cell, w);
        colour = '5';
        break;
      }
      case 'd': {
        i16 def = static_cast<i16>((run.monthNames ? 11 : 10) - (run.shortYear ? 2 : 0));
        i16 w = ColumnWidth(pos, def);
        cell = header ? "Date" : DateText(e.time);
        FitCell(cell, w);
        colour = '2';
        break;
      }
      case 't': {
        i16 w = ColumnWidth(pos, run.shortTime ? 5 : 9);
        cell = header ? "Time" : TimeText(e.time);
        FitCell(cell, w);
        colour = '2';
        break;
      }
      default:
        break;  // "_" and anything else: an empty cell
    }
    // Cells are not cut to a line length: long names are shown whole, cut
    // only where -fc and the column widths say.
    if (colour && colourOn) line += Colour(colour);
    line += cell;
    line += ' ';
  }
  TrimRight(line);
  return line;
}

void ListingPrinter::SeparatorLine() const {
  std::string s;
  if (colourOn) s = "\x1b[1;40;37m";
  s.append(cat_.lineWidth, cat_.lineChar ? cat_.lineChar : static_cast<char>(196));
  s += "\r\n";
  host::Write(s);
}

}  // namespace arv
