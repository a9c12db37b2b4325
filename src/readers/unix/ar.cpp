// Unix ar: "!<arch>" and a newline, then members, each a 60-byte header of
// text fields followed by its data, padded to an even size. GNU ar ends a
// name with "/" and keeps names longer than 15 bytes in a table member
// "//", naming the member "/" and the name's offset in it; BSD ar writes
// "#1/" and the name's length, and puts the name in front of the data.
// The symbol tables of both ("/", "/SYM64/", "__.SYMDEF" and its forms)
// are the linker's index, not members: they are not listed, as `ar t` does
// not list them. A .deb is an ar archive and lists its members.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/datetime.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr std::string_view kMagic = "!<arch>\n";
constexpr std::int64_t kMagicSize = 8, kHeaderSize = 60;
// Header fields: name (16), date (12, decimal), owner (6), group (6),
// mode (8, octal), size (10, decimal), "`" and a newline.
constexpr int kName = 0, kNameLen = 16, kDate = 16, kDateLen = 12, kMode = 40, kModeLen = 8, kSize = 48,
              kSizeLen = 10, kEnd = 58;

// A number left-aligned in a blank-padded field; -1 when the field holds
// anything else. A blank field is 0 (Windows libraries leave some blank).
std::int64_t Number(const u8* p, int len, int base) {
  int i = 0;
  std::int64_t v = 0;
  while (i < len && p[i] == ' ') ++i;
  for (; i < len && p[i] >= '0' && p[i] < '0' + base; ++i) v = v * base + (p[i] - '0');
  for (; i < len; ++i)
    if (p[i] != ' ') return -1;
  return v;
}

bool IsSymbolTable(std::string_view name) {
  return name == "/" || name == "/SYM64/" || name.substr(0, 9) == "__.SYMDEF";
}

// A name of the GNU table: up to its newline (GNU ends it with "/" first)
// or a NUL, within the table.
bool TableName(ReaderFrame& f, std::int64_t table, std::int64_t tableSize, std::int64_t offset,
               std::string& name) {
  if (table < 0 || offset >= tableSize) return false;
  f.SeekTo(table + offset);
  name.clear();
  for (std::int64_t i = offset; i < tableSize && name.size() < kMaxMemberName; ++i) {
    const char c = static_cast<char>(f.ReadByte());
    if (c == '\n' || c == 0) break;
    name += c;
  }
  if (!name.empty() && name.back() == '/') name.pop_back();
  return true;
}

}  // namespace

bool IsArArchive(const Probe& p, host::File&, std::int64_t&) { return p.At(0, kMagic); }

void ReadAr(ReaderFrame& f) {
  f.SeekData(kMagicSize);
  std::int64_t table = -1, tableSize = 0;
  while (!f.AtEnd() && !f.IsDamaged()) {
    u8 h[kHeaderSize];
    const std::size_t got = f.ReadBlock(h, sizeof h);
    const std::int64_t data = f.FilePosition();
    const std::int64_t size = Number(h + kSize, kSizeLen, 10);
    // A member must lie wholly in the file; its padding byte may be missing
    // at the very end.
    if (got != sizeof h || h[kEnd] != '`' || h[kEnd + 1] != '\n' || size < 0 || size > f.FileSize() - data) {
      f.Damaged(got != sizeof h || size > f.FileSize() - data ? DamageReason::kTruncated : DamageReason::kNotAHeader,
                data - static_cast<std::int64_t>(sizeof h));
      break;
    }
    std::string_view field(reinterpret_cast<const char*>(h + kName), kNameLen);
    field = field.substr(0, field.find_last_not_of(' ') + 1);
    std::string name;
    std::int64_t skip = 0;  // name bytes in front of the data (BSD)
    if (field == "//") {
      table = data;
      tableSize = size;
    } else if (field.size() > 1 && field[0] == '/' && field[1] >= '0' && field[1] <= '9') {
      const std::int64_t offset = Number(h + kName + 1, kNameLen - 1, 10);
      if (offset < 0 || !TableName(f, table, tableSize, offset, name)) {
        f.Damaged(DamageReason::kOutOfRange, data - static_cast<std::int64_t>(sizeof h));
        break;
      }
    } else if (field.substr(0, 3) == "#1/") {
      skip = Number(h + kName + 3, kNameLen - 3, 10);
      if (skip < 0 || skip > size) {
        f.Damaged(DamageReason::kOutOfRange, data - static_cast<std::int64_t>(sizeof h));
        break;
      }
      while (static_cast<std::int64_t>(name.size()) < skip && name.size() < kMaxMemberName) {
        const char c = static_cast<char>(f.ReadByte());
        if (c == 0) break;  // the name is padded with NULs to align the data
        name += c;
      }
    } else if (!IsSymbolTable(field)) {
      name = field;
      if (!name.empty() && name.back() == '/') name.pop_back();
    }
    if (!name.empty() && !IsSymbolTable(name)) {
      const std::int64_t length = size - skip;
      const std::int64_t date = Number(h + kDate, kDateLen, 10);
      const i32 time = date < 0 ? -1 : UnixToDos(ApplyZone(date));
      const std::int64_t mode = Number(h + kMode, kModeLen, 8);
      const u16 attr = UnixModeAttributes(mode < 0 ? 0 : static_cast<u32>(mode));
      if (mode > 0) f.SetUnixMode(static_cast<u32>(mode));
      f.MemberBytes(data + skip, length, MemberCodec::kStored);
      f.AddEntry(length, length, time, -1, attr, name, HostOs::kUnix, NameForm::kMemberName,
                 ReaderFrame::Utf8Name(name));
    }
    f.SeekTo(data + size + (size & 1));
  }
  f.SetArchiver();
}

}  // namespace arv
