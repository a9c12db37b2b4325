// GNU Zip: one compressed member. The header gives the flags, the time and
// the optional fields; the last 8 bytes of the file give the CRC-32 and the
// original size. Flag bit 1 is today's header CRC (after the name and the
// comment); the early gzip header used it for multi-part files, whose part
// number sat after the header, and knew encrypted files (bit 5).
#include <cstdint>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/decode/tarinside.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

// Header, 10 bytes.
constexpr int kFlags = 3, kMtime = 4, kHeaderSize = 10;
constexpr int kEncryptionHeader = 12;
constexpr int kTrailerSize = 8;

constexpr u8 kFlagText = 0x01;
constexpr u8 kFlagHeaderCrc = 0x02;  // a CRC-16 of the header follows the comment
constexpr u8 kFlagExtra = 0x04;
constexpr u8 kFlagName = 0x08;
constexpr u8 kFlagComment = 0x10;
constexpr u8 kFlagEncrypted = 0x20;

// A NUL-terminated field read to its NUL (or the end of the file), however
// long it is, so that what follows is read from the right place; only the
// first bytes a member name can hold are kept. The NUL is not kept.
std::string ReadField(ReaderFrame& f, bool toComment) {
  std::string s;
  while (!f.AtEnd()) {
    u8 b = f.ReadByte();
    if (b == 0) break;
    if (toComment) f.AddComment(b);
    else if (s.size() < kMaxMemberName) s += static_cast<char>(b);
  }
  return s;
}

}  // namespace

bool IsGzipFile(const Probe& p) { return p.At(0, "\x1F\x8B"); }

void ReadGzip(ReaderFrame& f) {
  if (ListTarInside(f, Codec::kGzip)) return;
  f.SeekTo(0);
  f.Mark(Status::kCrc32);
  u16 attr = atArchive;
  u8 h[kHeaderSize];
  f.ReadBlock(h, sizeof h);
  const u8 flags = h[kFlags];
  if (flags & kFlagText) attr |= atText;
  if (flags & kFlagEncrypted) attr |= atEncrypted;
  if (flags & kFlagExtra) f.SeekBy(f.ReadWord());
  std::string name = "<undefined>";
  if (flags & kFlagName) name = MemberName(ReadField(f, false));
  if (flags & kFlagComment) ReadField(f, f.ViewComments());
  if (flags & kFlagHeaderCrc) f.SeekBy(2);
  if (flags & kFlagEncrypted) f.SeekBy(kEncryptionHeader);

  // An extra length or a field running past the end leaves the position
  // beyond the file: the packed size goes negative and is rejected.
  std::int64_t packed = static_cast<std::int64_t>(f.FileSize()) - f.FilePosition();
  packed -= kTrailerSize;
  f.SeekTo(static_cast<std::int64_t>(f.FileSize()) - kTrailerSize);
  const i32 crc = f.ReadLong();
  const i64 orig = f.ReadLong();  // the size modulo 2^32, unsigned
  // A modification time of 0 means none was stored (gzip -n, a stream).
  const i64 mtime = Le32(h + kMtime);
  const i32 time = mtime == 0 ? -1 : UnixToDos(ApplyZone(mtime));
  f.MemberBytes(f.archive.dataOffset, f.FileSize() - f.archive.dataOffset, MemberCodec::kGzip);
  // Names are as the file system that gave them has them: UTF-8 today.
  f.AddEntry(orig, packed, time, crc, attr, name, HostOs::kUnknown, NameForm::kMemberName,
             ReaderFrame::Utf8Name(name));
  f.SetArchiver();
}

}  // namespace arv
