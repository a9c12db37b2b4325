#include "listing/columns.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "common/datetime.h"
#include "common/settings.h"
#include "common/text.h"
#include "host/console.h"

namespace arv {

namespace {

// v in fixed-point notation with the given decimals, right-aligned in
// width, written backwards from end: returns where the text starts. A value
// exactly halfway between two printable ones is rounded away from zero.
inline char* FixedText(char* end, double v, int width, int decimals) {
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

// Text from a file or a host name, terminal-safe: control bytes and DEL
// become "_", and so do the 8-bit controls where they would reach a
// terminal (see C1ReachesTerminal).
void AppendSafe(std::string& out, const std::string& s, bool utf8) {
  if (utf8) {
    out += host::SafeUtf8Text(s);
    return;
  }
  const std::size_t at = out.size();
  out += s;
  const bool c1 = host::C1ReachesTerminal();
  for (std::size_t i = at; i < out.size(); ++i) {
    const u8 b = static_cast<u8>(out[i]);
    if (b < 0x20 || b == 0x7F || (c1 && b >= 0x80 && b <= 0x9F)) out[i] = '_';
  }
}

// The digits of v written backwards from end: returns where they start.
inline char* NumberText(char* end, i64 v) {
  char* p = end;
  const bool negative = v < 0;
  u64 m = negative ? 0 - static_cast<u64>(v) : static_cast<u64>(v);
  do {
    *--p = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m != 0);
  if (negative) *--p = '-';
  return p;
}

const char* RatioTitle(const Settings& s) {
  static const char* const kTitles[4] = {"Ratio", "%Comp", "%Orig", "Bits"};
  return kTitles[s.ratioFormat <= 3 ? s.ratioFormat : 0];
}

}  // namespace

// One column letter of -v: its title, its width when the layout gives
// none (negative: filled on the left), its colour (the digit of
// "\e[1;40;3Nm") and its cell. Letters that are not in the table ("_" and
// any other) are empty cells.
struct ColumnDef {
  char letter;
  const char* title;
  const char* (*titleOf)(const Settings&);  // where the title depends on the switches
  i16 (*defaultWidth)(const Settings&, const Archive&);
  char colour;
  ListingPrinter::CellKind cell;

  static constexpr std::size_t kLetters = 10;
  static const ColumnDef* Of(char letter);
  static const ColumnDef* Table();
};

const ColumnDef* ColumnDef::Table() {
  using P = ListingPrinter;
  static const ColumnDef kColumns[kLetters] = {
      {'n', "Name", nullptr, [](const Settings&, const Archive&) -> i16 { return 26; }, '3', P::CellKind::kName},
      {'h', "Host-OS", nullptr, [](const Settings&, const Archive&) -> i16 { return 9; }, '4', P::CellKind::kHost},
      {'i', "Info", nullptr, [](const Settings& s, const Archive&) -> i16 { return s.unixStyle ? 9 : 6; }, '4',
       P::CellKind::kInfo},
      {'s', "CRC", nullptr,
       [](const Settings&, const Archive& a) -> i16 { return a.status.Has(Status::kCrc32) ? 8 : 4; }, '0',
       P::CellKind::kCheck},
      {'p', "Path", nullptr, [](const Settings&, const Archive&) -> i16 { return 65; }, '7', P::CellKind::kPath},
      {'o', "Original", nullptr, [](const Settings&, const Archive&) -> i16 { return -9; }, '1', P::CellKind::kOriginal},
      {'a', "Archived", nullptr, [](const Settings&, const Archive&) -> i16 { return -9; }, '6', P::CellKind::kArchived},
      {'r', nullptr, RatioTitle, [](const Settings&, const Archive&) -> i16 { return -6; }, '5', P::CellKind::kRatio},
      {'d', "Date", nullptr,
       [](const Settings& s, const Archive&) -> i16 { return static_cast<i16>((s.monthNames ? 11 : 10) - (s.shortYear ? 2 : 0)); },
       '2', P::CellKind::kDate},
      {'t', "Time", nullptr, [](const Settings& s, const Archive&) -> i16 { return s.shortTime ? 5 : 9; }, '2',
       P::CellKind::kTime},
  };
  return kColumns;
}

const ColumnDef* ColumnDef::Of(char letter) {
  for (std::size_t k = 0; k < kLetters; ++k)
    if (Table()[k].letter == letter) return &Table()[k];
  return nullptr;
}

ListingPrinter::ListingPrinter(Archive& archive) : archive_(archive), settings_(CurrentSettings()) {
  colourOn = settings_.ansi && !settings_.quiet;
  asciiDates_ = static_cast<u8>(settings_.country.dateSep) < 0x80 && static_cast<u8>(settings_.country.timeSep) < 0x80;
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

inline void ListingPrinter::FitDateCell(std::string& cell, i16 width) {
  if (asciiDates_) FitAsciiCell(cell, width);
  else FitCell(cell, width);
}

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
inline void ListingPrinter::PadCell(std::string& cell, i16 width, std::size_t chars) {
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

void ListingPrinter::CutToColumn(std::string& cell, i16 width, bool utf8) {
  const std::size_t cutAt = static_cast<std::size_t>(std::abs(width - 2));
  if (settings_.cutNames && CellChars(cell, utf8) > cutAt) {
    CutCell(cell, cutAt, utf8);
    cell += " +";
    archive_.status.Set(Status::kTruncated);
  }
}

std::string ListingPrinter::FormatLine(const CatalogEntry& e, u32 row) {
  std::string line;
  AppendLine(e, row, line);
  return line;
}

void ListingPrinter::ParseColumns() {
  // The layout and the default widths hold for the whole listing: they
  // depend on switches and on the archive's check-value width only. A run
  // lists every archive with one or two layouts: each is parsed once.
  const std::string& v = settings_.viewColumns;
  struct Layout {
    unsigned generation;
    bool crc32;
    std::vector<Column> columns;
  };
  thread_local std::deque<Layout> layouts;  // bounded below; never moved
  const unsigned generation = SettingsGeneration();
  const bool crc32 = archive_.status.Has(Status::kCrc32);
  for (const Layout& l : layouts)
    if (l.generation == generation && l.crc32 == crc32) {
      columns_ = &l.columns;
      return;
    }
  std::vector<Column> parsed;
  for (std::size_t pos = 0; pos < v.size(); ++pos) {
    const ColumnDef* def = ColumnDef::Of(v[pos]);
    parsed.push_back(Column{def, def ? ColumnWidth(pos, def->defaultWidth(settings_, archive_)) : i16{0}});
  }
  if (!parsed.empty()) parsed.back().last = true;
  if (layouts.size() >= 16) layouts.pop_front();
  layouts.push_back(Layout{generation, crc32, std::move(parsed)});
  columns_ = &layouts.back().columns;
}

inline void ListingPrinter::NameCell(ListingPrinter& p, Cell& c) {
  const CatalogEntry& e = c.entry;
  const bool utf8 = e.utf8;
  const i16 w = c.width;
  std::string& cell = c.text;
  if (c.row == Row::kTotals) {
    cell = CountText(p.listedCount, "File");
  } else if (p.settings_.showPaths) {
    AppendSafe(cell, e.path, utf8);
    AppendSafe(cell, e.name, utf8);
  } else if (e.name.empty() && e.path.size() > 1) {
    // A directory member (a name that ends with its separator) has no name
    // of its own: its last directory, with the separator that says what it
    // is.
    const std::size_t start = e.path.size() > 1 ? e.path.rfind('\\', e.path.size() - 2) : std::string::npos;
    AppendSafe(cell, start == std::string::npos ? e.path : e.path.substr(start + 1), utf8);
  } else {
    AppendSafe(cell, e.name, utf8);
  }
  p.CutToColumn(cell, w, utf8);
  const bool entryRow = c.row == Row::kEntry;
  if (entryRow && e.attr != atNone && (e.attr & atEncrypted)) {
    if (w > 0) {
      CutCell(cell, static_cast<std::size_t>(std::abs(w - 2)), utf8);
      cell += " *";
    } else {
      cell.insert(0, "* ");
    }
  }
  // The last column's padding on the right would only be cut off the
  // line's end again: none, unless the case mark needs the room.
  p.padRight_ = !p.lastColumn_;
  p.FitCell(cell, w, utf8);
  if (!p.padRight_ && entryRow && p.caseChanged) PadCell(cell, w, host::OutputChars(cell));
  p.padRight_ = true;
  if (entryRow && p.caseChanged) {
    // The character at the column's last position (or its first).
    const std::size_t at = w > 0 ? static_cast<std::size_t>(w) - 1 : 0;
    const std::size_t from = host::OutputPrefix(cell, at);
    if (from < cell.size()) cell.replace(from, host::OutputPrefix(cell, at + 1) - from, "^");
    p.archive_.status.Set(Status::kCaseAdjusted);
  }
  if (p.settings_.unixStyle) SlashPath(cell);
}

inline void ListingPrinter::HostCell(ListingPrinter& p, Cell& c) {
  if (c.row == Row::kEntry) {
    const char* name = HostOsName(c.entry.hostOs);
    c.text = name ? name : " ";
  } else {
    c.text = " ";
  }
  p.FitAsciiCell(c.text, c.width);
}

inline void ListingPrinter::InfoCell(ListingPrinter& p, Cell& c) {
  const CatalogEntry& e = c.entry;
  if (c.row != Row::kEntry) {
    c.text = " ";
  } else if (e.attr == atNone) {
    c.text = "      ";
  } else if (p.settings_.unixStyle) {
    // The owner's letters; group and others are not stored.
    c.text = AttributeLetters(e.attr, true) + "------";
  } else {
    c.text = AttributeLetters(e.attr, false);
    if (!e.path.empty() && !(e.attr & atDirectory)) c.text[1] = '\\';
  }
  p.FitAsciiCell(c.text, c.width);
}

inline void ListingPrinter::CheckCell(ListingPrinter& p, Cell& c) {
  if (c.row != Row::kEntry || c.entry.crc == -1) {
    c.text = " ";
  } else {
    // Upper-case hexadecimal digits, as the country's table makes them.
    static const char kDigits[] = "0123456789ABCDEF";
    const u32 v = static_cast<u32>(c.entry.crc);
    for (int shift = p.archive_.status.Has(Status::kCrc32) ? 28 : 12; shift >= 0; shift -= 4)
      c.text += kDigits[(v >> shift) & 15];
  }
  p.FitAsciiCell(c.text, c.width);
}

inline void ListingPrinter::PathCell(ListingPrinter& p, Cell& c) {
  const bool utf8 = c.entry.utf8;
  if (c.row == Row::kEntry) AppendSafe(c.text, c.entry.path, utf8);
  p.CutToColumn(c.text, c.width, utf8);
  p.FitCell(c.text, c.width, utf8);
  if (p.settings_.unixStyle) SlashPath(c.text);
}

// Digits are what every case rule leaves them: numbers go to the line as
// they are.
inline void ListingPrinter::OriginalCell(ListingPrinter& p, Cell& c) {
  const CatalogEntry& e = c.entry;
  if (e.origSize > 0 || e.packedSize == 0) {
    c.number = NumberText(c.numberEnd, e.origSize);
  } else {
    c.text = " ";
    p.FitAsciiCell(c.text, c.width);
  }
}

inline void ListingPrinter::ArchivedCell(ListingPrinter& p, Cell& c) {
  const CatalogEntry& e = c.entry;
  if ((e.packedSize == 0 && e.origSize != 0) || e.packedSize == -1) {
    c.text = " ";
    p.FitAsciiCell(c.text, c.width);
  } else {
    c.number = NumberText(c.numberEnd, e.packedSize);
  }
}

inline void ListingPrinter::RatioCell(ListingPrinter& p, Cell& c) {
  const CatalogEntry& e = c.entry;
  if (e.origSize == 0 || e.packedSize == 0 || e.origSize == -1) {
    c.text = " ";
    if (p.settings_.markDirectories && e.attr != atNone) {
      if (e.attr & atDirectory) c.text = "<dir>";
      else if (e.attr & atVolume) c.text = "<vol>";
    }
    p.FitAsciiCell(c.text, c.width);
    return;
  }
  const double q = static_cast<double>(e.packedSize) / static_cast<double>(e.origSize);
  char* end = c.numberEnd;
  switch (p.settings_.ratioFormat) {
    case 1: *--end = '%', c.number = FixedText(end, (1 - q) * 100, 4, 1); break;
    case 2: *--end = '%', c.number = FixedText(end, q * 100, 4, 1); break;
    case 3: c.number = FixedText(end, q * 8, 5, 3); break;
    default: c.number = FixedText(end, q, 5, 3); break;
  }
}

// Members of an archive mostly share a few times: the cell of the last
// time is kept, and what makes it depends on nothing else the listing
// changes.
inline bool ListingPrinter::KeptTimeCell(TimeMemo& m, Cell& c) {
  if (c.row != Row::kEntry || !m.valid || m.time != c.entry.time || m.width != c.width) return false;
  c.text.assign(m.text);
  caseChanged = m.caseChanged;
  return true;
}

inline void ListingPrinter::KeepTimeCell(TimeMemo& m, const Cell& c) {
  if (c.row != Row::kEntry) return;
  m.valid = true;
  m.time = c.entry.time;
  m.width = c.width;
  m.text.assign(c.text);
  m.caseChanged = caseChanged;
}

inline void ListingPrinter::DateCell(ListingPrinter& p, Cell& c) {
  if (p.KeptTimeCell(p.dateMemo_, c)) return;
  AppendDateText(c.text, c.entry.time);
  p.FitDateCell(c.text, c.width);
  p.KeepTimeCell(p.dateMemo_, c);
}

inline void ListingPrinter::TimeCell(ListingPrinter& p, Cell& c) {
  if (p.KeptTimeCell(p.timeMemo_, c)) return;
  AppendTimeText(c.text, c.entry.time);
  p.FitDateCell(c.text, c.width);
  p.KeepTimeCell(p.timeMemo_, c);
}

namespace {

// The line as its cells are made: into a buffer on the stack, which goes
// to the line when it is full and at the end (a few appends to the line
// instead of several per cell). Bytes are written through a local pointer:
// a store through a char pointer could change the count, which the
// compiler would read again after every byte.
class LineOut {
 public:
  explicit LineOut(std::string& line) : line_(line) {}
  void Put(char c) {
    if (n_ == kRoom) Flush();
    buf_[n_++] = c;
  }
  void Put(const char* p, std::size_t k) {
    if (char* to = Room(k)) {
      for (const char* end = p + k; p != end;) *to++ = *p++;
      n_ += k;
    } else {
      line_.append(p, k);
    }
  }
  void Blanks(std::size_t k) {
    if (char* to = Room(k)) {
      std::memset(to, ' ', k);
      n_ += k;
    } else {
      line_.append(k, ' ');
    }
  }
  // Text from a file, terminal-safe (see AppendSafe).
  void PutSafe(const std::string& s, bool c1) {
    char* to = Room(s.size());
    if (!to) {
      Flush();
      const std::size_t at = line_.size();
      line_ += s;
      for (std::size_t i = at; i < line_.size(); ++i) line_[i] = Safe(line_[i], c1);
      return;
    }
    for (char c : s) *to++ = Safe(c, c1);
    n_ += s.size();
  }
  void Flush() {
    line_.append(buf_, n_);
    n_ = 0;
  }

 private:
  static char Safe(char c, bool c1) {
    const u8 b = static_cast<u8>(c);
    return b < 0x20 || b == 0x7F || (c1 && b >= 0x80 && b <= 0x9F) ? '_' : c;
  }
  // Where k more bytes go in the buffer, or null where they are more than it holds.
  char* Room(std::size_t k) {
    if (k > kRoom - n_) {
      Flush();
      if (k > kRoom) return nullptr;
    }
    return buf_ + n_;
  }
  static constexpr std::size_t kRoom = 240;
  std::string& line_;
  std::size_t n_ = 0;
  char buf_[kRoom];
};

}  // namespace

// A name cell that the case rules, the character set, a cut and the marks
// all leave as stored: a code-page name alone (no path), in code-page
// output.
bool ListingPrinter::PlainName(const CatalogEntry& e) const {
  return !e.name.empty() && !e.utf8 && settings_.namesAsStored && !settings_.showPaths && !settings_.cutNames &&
         !settings_.unixStyle && (e.attr == atNone || !(e.attr & atEncrypted)) &&
         host::CurrentCharset() == host::Charset::kCp437;
}

void ListingPrinter::AppendLine(const CatalogEntry& e, u32 row, std::string& line) {
  if (settings_.viewColumns.empty()) return;
  const std::size_t lineStart = line.size();
  LineOut out(line);
  const Row kind = row == 0                  ? Row::kHeader
                   : row == kDirHeadingRow   ? Row::kHeading
                   : row > archive_.count    ? Row::kTotals
                                             : Row::kEntry;
  char num[64];
  char* const numEnd = num + sizeof num;
  Cell cell{kind, 0, e, cell_, numEnd};
  std::string& text = cell_;
  const std::string* plainName = nullptr;
  for (const Column& col : *columns_) {
    text.clear();
    cell.width = col.width;
    cell.number = nullptr;
    char colour = 0;
    if (const ColumnDef* def = col.def) {
      lastColumn_ = col.last;
      if (kind == Row::kHeader) {
        text = def->titleOf ? def->titleOf(settings_) : def->title;
        // The header's name cell is a name cell in all but its text.
        if (def->letter == 'n') {
          CutToColumn(text, col.width, false);
          padRight_ = !lastColumn_;
          FitCell(text, col.width);
          padRight_ = true;
          if (settings_.unixStyle) SlashPath(text);
        } else if (def->letter == 'p') {
          CutToColumn(text, col.width, false);
          FitCell(text, col.width);
          if (settings_.unixStyle) SlashPath(text);
        } else {
          FitAsciiCell(text, col.width);
        }
      } else {
        // The cells of the letters, each made where it is inlined.
        switch (def->cell) {
          case CellKind::kName:
            if (kind == Row::kEntry && PlainName(e)) plainName = &e.name;
            else NameCell(*this, cell);
            break;
          case CellKind::kHost: HostCell(*this, cell); break;
          case CellKind::kInfo: InfoCell(*this, cell); break;
          case CellKind::kCheck: CheckCell(*this, cell); break;
          case CellKind::kPath: PathCell(*this, cell); break;
          case CellKind::kOriginal: OriginalCell(*this, cell); break;
          case CellKind::kArchived: ArchivedCell(*this, cell); break;
          case CellKind::kRatio: RatioCell(*this, cell); break;
          case CellKind::kDate: DateCell(*this, cell); break;
          case CellKind::kTime: TimeCell(*this, cell); break;
        }
      }
      colour = def->letter == 'n' && kind == Row::kHeading ? '7' : def->colour;
    }
    // Cells are not cut to a line length: long names are shown whole, cut
    // only where -fc and the column widths say.
    if (colour && colourOn) {
      out.Put("\x1b[1;40;3", 8);
      out.Put(colour);
      out.Put('m');
    }
    if (plainName) {
      // The name cell of NameCell and FitCell, where neither changes a byte
      // but the terminal-unsafe ones.
      const std::size_t len = plainName->size();
      const std::size_t width = static_cast<std::size_t>(std::abs(col.width));
      const bool pad = (col.width <= 0 || !col.last) && len < width;
      if (pad && col.width < 0) out.Blanks(width - len);
      out.PutSafe(*plainName, host::C1ReachesTerminal());
      if (pad && col.width > 0) out.Blanks(width - len);
      caseChanged = false;
      plainName = nullptr;
    } else if (cell.number) {
      // The padding of PadCell: on the right for a positive width, on the left for a negative one.
      const std::size_t len = static_cast<std::size_t>(numEnd - cell.number);
      const std::size_t width = static_cast<std::size_t>(std::abs(col.width));
      if (len < width && col.width < 0) out.Blanks(width - len);
      out.Put(cell.number, len);
      if (len < width && col.width > 0) out.Blanks(width - len);
    } else {
      out.Put(text.data(), text.size());
    }
    out.Put(' ');
  }
  out.Flush();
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
