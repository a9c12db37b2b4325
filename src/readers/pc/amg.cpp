// AMG: a 12-byte archive header with the archiver's version, then a chain
// of 38-byte member headers, each followed by the member's data. A header
// gives the length of its whole record, header included. Values are
// little-endian.
#include <string>

#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr int kVersion = 2, kFirstHeader = 12;

// Member header.
constexpr int kRecordLength = 2, kOrig = 6, kTime = 10, kAttr = 14, kName = 21, kNameField = 8, kExt = 29,
              kExtField = 3, kHeaderSize = 38;

// A zero-padded field: its first byte always, the rest up to a zero byte.
void AppendField(std::string& s, const u8* field, int width) {
  s += static_cast<char>(field[0]);
  for (int i = 1; i < width && field[i] != 0; ++i) s += static_cast<char>(field[i]);
}

}  // namespace

bool IsAmgArchive(const Probe& p) { return p.At(0, "\xAD\x36"); }

void ReadAmg(ReaderFrame& f) {
  f.SeekData(kVersion);
  const u8 version = f.ReadByte();
  f.SeekData(kFirstHeader);
  do {
    u8 h[kHeaderSize];
    if (!f.ReadExact(h, kHeaderSize)) {
      break;
    }
    std::string name;
    AppendField(name, h + kName, kNameField);
    if (h[kExt] != 0) {
      name += '.';
      AppendField(name, h + kExt, kExtField);
    }
    // A record shorter than its header gives a negative size, which the
    // entry rejects as damage: the walk never goes back.
    const std::int64_t packed = std::int64_t{Le32(h + kRecordLength)} - kHeaderSize;
    f.AddEntry(Le32(h + kOrig), packed, Le32(h + kTime), -1, Le16(h + kAttr), name,
               HostOs::kUnknown, NameForm::kAsStored);
    f.SeekBy(packed);
  } while (!f.AtEnd() && !f.IsDamaged());
  f.SetArchiver("AMG " + VersionText(version));
}

}  // namespace arv
