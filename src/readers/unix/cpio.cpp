// Unix cpio: members, each a header, the name (its length, with the NUL
// that ends it, counted in the header) and the data, up to the member
// "TRAILER!!!". Four header forms, all members of an archive in the same:
// odc, the portable form ("070707" and octal text fields, nothing padded);
// newc ("070701", hexadecimal text fields, name and data each padded to a
// multiple of four bytes); crc (newc with "070702" and a checksum of the
// data, shown as the member's check value); and the old binary form
// (16-bit words in the byte order of the machine that wrote it, name and
// data padded to an even size).
#include <cstdint>
#include <cstring>
#include <string>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"
#include "readers/unix/cpio.h"

namespace arv {

namespace {

enum class Form { kOdc, kNewc, kCrc, kBinary, kBinarySwapped };

// odc header, 76 bytes of octal text.
constexpr int kOdcSize = 76, kOdcMode = 18, kOdcMtime = 48, kOdcNameSize = 59, kOdcFileSize = 65;
// newc and crc header, 110 bytes of hexadecimal text.
constexpr int kNewcSize = 110, kNewcMode = 14, kNewcMtime = 46, kNewcFileSize = 54, kNewcNameSize = 94,
              kNewcCheck = 102;
// Binary header, 13 words; the time and the file size are two words each,
// the high word first.
constexpr int kBinSize = 26, kBinMode = 6, kBinMtime = 16, kBinNameSize = 20, kBinFileSize = 22;

constexpr u32 kTypeMask = 0170000, kTypeDirectory = 0040000;

struct Header {
  u32 mode = 0;
  std::int64_t mtime = 0, nameSize = 0, fileSize = 0;
  i32 check = -1;
};

// A text field of digits in base 8 or 16, every byte a digit; -1 when not.
std::int64_t Digits(const u8* p, int len, int base) {
  std::int64_t v = 0;
  for (int i = 0; i < len; ++i) {
    int d;
    if (p[i] >= '0' && p[i] <= '9') d = p[i] - '0';
    else if (p[i] >= 'a' && p[i] <= 'f') d = p[i] - 'a' + 10;
    else if (p[i] >= 'A' && p[i] <= 'F') d = p[i] - 'A' + 10;
    else return -1;
    if (d >= base) return -1;
    v = v * base + d;
  }
  return v;
}

int HeaderSize(Form form) {
  switch (form) {
    case Form::kOdc: return kOdcSize;
    case Form::kNewc:
    case Form::kCrc: return kNewcSize;
    default: return kBinSize;
  }
}

// The padding of names and data: newc and crc align to four bytes from the
// start of the archive, the binary form to two, odc not at all.
std::int64_t Align(Form form, std::int64_t rel) {
  switch (form) {
    case Form::kOdc: return rel;
    case Form::kNewc:
    case Form::kCrc: return (rel + 3) / 4 * 4;
    default: return (rel + 1) / 2 * 2;
  }
}

bool FormOf(const u8* h, Form& form) {
  if (std::memcmp(h, "070707", 6) == 0) form = Form::kOdc;
  else if (std::memcmp(h, "070701", 6) == 0) form = Form::kNewc;
  else if (std::memcmp(h, "070702", 6) == 0) form = Form::kCrc;
  else if (h[0] == 0xC7 && h[1] == 0x71) form = Form::kBinary;  // 070707 as a little-endian word
  else if (h[0] == 0x71 && h[1] == 0xC7) form = Form::kBinarySwapped;
  else return false;
  return true;
}

// The header's fields; false when one of them is no number (every field
// of the text forms is checked, used or not).
bool Parse(Form form, const u8* h, Header& r) {
  switch (form) {
    case Form::kOdc: {
      if (Digits(h + 6, 6, 8) < 0 || Digits(h + 12, 6, 8) < 0 || Digits(h + 24, 12, 8) < 0 || Digits(h + 36, 12, 8) < 0)
        return false;
      const std::int64_t mode = Digits(h + kOdcMode, 6, 8);
      r.mtime = Digits(h + kOdcMtime, 11, 8);
      r.nameSize = Digits(h + kOdcNameSize, 6, 8);
      r.fileSize = Digits(h + kOdcFileSize, 11, 8);
      r.mode = static_cast<u32>(mode);
      return mode >= 0 && r.mtime >= 0 && r.nameSize >= 0 && r.fileSize >= 0;
    }
    case Form::kNewc:
    case Form::kCrc: {
      for (int off : {6, 22, 30, 38, 62, 70, 78, 86})
        if (Digits(h + off, 8, 16) < 0) return false;
      const std::int64_t mode = Digits(h + kNewcMode, 8, 16);
      const std::int64_t check = Digits(h + kNewcCheck, 8, 16);
      r.mtime = Digits(h + kNewcMtime, 8, 16);
      r.nameSize = Digits(h + kNewcNameSize, 8, 16);
      r.fileSize = Digits(h + kNewcFileSize, 8, 16);
      r.mode = static_cast<u32>(mode);
      if (form == Form::kCrc) r.check = static_cast<i32>(check);
      return mode >= 0 && check >= 0 && r.mtime >= 0 && r.nameSize >= 0 && r.fileSize >= 0;
    }
    default: {
      const bool swapped = form == Form::kBinarySwapped;
      auto word = [&](int off) -> u32 { return swapped ? (h[off] << 8) | h[off + 1] : Le16(h + off); };
      r.mode = word(kBinMode);
      r.mtime = (static_cast<std::int64_t>(word(kBinMtime)) << 16) | word(kBinMtime + 2);
      r.nameSize = word(kBinNameSize);
      r.fileSize = (static_cast<std::int64_t>(word(kBinFileSize)) << 16) | word(kBinFileSize + 2);
      return true;
    }
  }
}

const char* ArchiverText(Form form) {
  switch (form) {
    case Form::kOdc: return "Unix CPIO odc";
    case Form::kNewc: return "Unix CPIO newc";
    case Form::kCrc: return "Unix CPIO crc";
    default: return "Unix CPIO binary";
  }
}

}  // namespace

// odc: 70 octal digits; newc and crc: 104 hexadecimal digits. Such a block
// also passes tar's octal test, yet it is no tar header; a tar member whose
// name merely begins with those digits is not mistaken for one.
bool IsCpioTextHeader(const u8* h) {
  auto all = [h](int from, int to, const char* digits) {
    for (int i = from; i < to; ++i)
      if (!h[i] || !std::strchr(digits, h[i])) return false;
    return true;
  };
  if (std::memcmp(h, "070707", 6) == 0) return all(6, 76, "01234567");
  if (std::memcmp(h, "070701", 6) == 0 || std::memcmp(h, "070702", 6) == 0)
    return all(6, 110, "0123456789abcdefABCDEF");
  return false;
}

bool IsCpioStart(const u8* h, std::size_t n) {
  if (n >= 110 && IsCpioTextHeader(h)) return true;
  const bool little = n >= 26 && h[0] == 0xC7 && h[1] == 0x71, big = n >= 26 && h[0] == 0x71 && h[1] == 0xC7;
  if (!little && !big) return false;
  const std::size_t nameSize = little ? Le16(h + 20) : static_cast<std::size_t>((h[20] << 8) | h[21]);
  if (nameSize < 2 || 26 + nameSize > n) return false;
  for (std::size_t i = 0; i + 1 < nameSize; ++i)
    if (h[26 + i] == 0) return false;
  return h[26 + nameSize - 1] == 0;
}

// The first header of any of the four forms.
bool IsCpioArchive(const Probe& p, host::File&, std::int64_t&) { return IsCpioStart(p.bytes, p.got); }

void ReadCpio(ReaderFrame& f) {
  Archive& archive = f.archive;
  const std::int64_t start = archive.dataOffset;
  f.SeekData(0);
  u8 h[kNewcSize];
  f.ReadBlock(h, 6);
  Form form = Form::kOdc;
  if (!FormOf(h, form)) {
    f.Damaged(DamageReason::kNotAHeader, archive.dataOffset);
    f.SetArchiver();
    return;
  }
  const int headerSize = HeaderSize(form);
  if (form == Form::kCrc) f.Mark(Status::kCrc32);
  bool trailer = false;
  f.SeekData(0);
  // Every member moves on by its header at least.
  while (!f.AtEnd() && !f.IsDamaged()) {
    const std::int64_t at = f.FilePosition();
    Form memberForm;
    Header m;
    if (f.ReadBlock(h, static_cast<std::size_t>(headerSize)) != static_cast<std::size_t>(headerSize) ||
        !FormOf(h, memberForm) || memberForm != form || !Parse(form, h, m) || m.nameSize == 0) {
      f.Damaged(f.FilePosition() - at < headerSize ? DamageReason::kTruncated : DamageReason::kNotAHeader, at);
      break;
    }
    std::string name;
    for (std::int64_t i = 0; i < m.nameSize && name.size() < kMaxMemberName; ++i) {
      const char c = static_cast<char>(f.ReadByte());
      if (c == 0) break;
      name += c;
    }
    if (name == "TRAILER!!!") {
      trailer = true;
      break;
    }
    const std::int64_t dataStart = start + Align(form, at - start + headerSize + m.nameSize);
    if (m.fileSize > f.FileSize() - dataStart) {
      f.Damaged(DamageReason::kTruncated, at);  // the member runs past the end of the file
      break;
    }
    u16 attr = UnixModeAttributes(m.mode);
    if ((m.mode & kTypeMask) == kTypeDirectory) {
      // A directory is listed as tar and ZIP list theirs: by its path.
      attr |= atDirectory;
      if (!name.empty() && name.back() != '/') name += '/';
    }
    f.SetUnixMode(m.mode);
    f.MemberBytes(dataStart, m.fileSize, MemberCodec::kStored);
    f.AddEntry(m.fileSize, m.fileSize, UnixToDos(ApplyZone(m.mtime)), m.check, attr, name, HostOs::kUnix,
               NameForm::kMemberName, ReaderFrame::Utf8Name(name));
    f.SeekTo(start + Align(form, dataStart - start + m.fileSize));
  }
  // An archive ends with its trailer; without it, it was cut.
  if (!trailer) f.Damaged(DamageReason::kTruncated);
  f.SetArchiver(ArchiverText(form));
}

}  // namespace arv
