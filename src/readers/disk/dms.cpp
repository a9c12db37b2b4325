// DMS: an Amiga disk packed track by track. A 56-byte file header ("DMS!",
// the disk's information and a CRC-16 of it), then the tracks, each a
// 20-byte header ("TR", the track's number, its packed and unpacked sizes,
// flags, compression mode, a checksum of the unpacked data, a CRC of the
// packed data and one of the header) and its packed data. The disk is
// listed as one member: the unpacked size and date of the header, the
// packed data of the tracks walked. Two tracks beyond the disk carry text:
// a banner and a FILEID.DIZ, which are the archive comment where they are
// stored or run-length coded (the other modes are not decoded). For -mr
// the disk is reached where its tracks are all stored, from track 0 on.
#include <string>
#include <vector>

#include "common/datetime.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr int kHeaderSize = 56;
// File header fields, big-endian.
constexpr int kInfo = 10, kDate = 12, kUnpackedSize = 24, kHeaderCrc = 54;
// The CRC covers the header after "DMS!", up to the CRC itself.
constexpr int kHeaderCrcFrom = 4;
constexpr u16 kEncrypted = 0x0002;

constexpr int kTrackHeaderSize = 20;
constexpr int kTrackNumber = 2, kPackedLength = 6, kUnpackedLength = 10, kTrackMode = 13, kDataCrc = 16,
              kTrackCrc = 18;
constexpr u16 kBannerTrack = 0xFFFF, kFileIdTrack = 80;
constexpr u8 kStored = 0, kRunLength = 1;
constexpr u8 kRunMark = 0x90, kLongRun = 0xFF;

// CRC-16 with the reflected polynomial 0xA001, from 0.
u16 Crc16(const u8* p, std::size_t n) {
  u16 crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? static_cast<u16>((crc >> 1) ^ 0xA001) : static_cast<u16>(crc >> 1);
  }
  return crc;
}

// A text track's bytes into the comment, up to its unpacked length, on a
// line of their own.
void AddText(ReaderFrame& f, const std::vector<u8>& data, u8 mode, std::size_t length) {
  std::string text;
  if (mode == kStored) {
    text.assign(data.begin(), data.end());
  } else {
    // Run-length coding: kRunMark, a count and the byte (a count of
    // kLongRun is followed by a 16-bit count); kRunMark and 0 is the mark
    // itself.
    for (std::size_t i = 0; i < data.size() && text.size() < length;) {
      const u8 b = data[i++];
      if (b != kRunMark) {
        text += static_cast<char>(b);
        continue;
      }
      if (i >= data.size()) break;
      std::size_t n = data[i++];
      if (n == 0) {
        text += static_cast<char>(kRunMark);
        continue;
      }
      if (i >= data.size()) break;
      const u8 value = data[i++];
      if (n == kLongRun) {
        if (i + 2 > data.size()) break;
        n = Be16(data.data() + i);
        i += 2;
      }
      text.append(std::min(n, length - text.size()), static_cast<char>(value));
    }
  }
  if (text.size() > length) text.resize(length);
  // The NULs that pad a banner, and its last line end, are not text.
  while (!text.empty() && (text.back() == '\0' || text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.empty()) return;
  if (f.archive.comment.HasText()) f.AddComment('\n');
  for (char c : text) f.AddComment(static_cast<u8>(c));
}

// The member's name: the file's own, without its extension.
std::string DiskName(const std::string& path) {
  std::string base = path.substr(path.find_last_of("\\/:") + 1);
  if (const std::size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
  return base.empty() ? "disk" : base;
}

}  // namespace

bool IsDmsFile(const Probe& p) { return p.At(0, "DMS!"); }

void ReadDms(ReaderFrame& f) {
  u8 h[kHeaderSize];
  f.SeekData(0);
  if (!f.ReadExact(h, kHeaderSize)) {
    f.SetArchiver();
    return;
  }
  const std::int64_t start = f.archive.dataOffset;
  if (Crc16(h + kHeaderCrcFrom, kHeaderCrc - kHeaderCrcFrom) != Be16(h + kHeaderCrc))
    f.Damaged(DamageReason::kCheckFailed, start + kHeaderCrc);
  const bool encrypted = Be16(h + kInfo) & kEncrypted;
  if (encrypted) f.Mark(Status::kPassworded);

  // Each track takes at least its header: the walk ends with the file.
  std::int64_t packed = 0;
  // -mr: the data of the disk's tracks while each is stored and the next;
  // why the disk is not reached where one is not.
  std::vector<host::FilePiece> tracks;
  Unreached unreached = Unreached::kNo;
  while (!f.AtEnd()) {
    const std::int64_t at = f.FilePosition();
    u8 t[kTrackHeaderSize];
    const std::size_t got = f.ReadBlock(t, kTrackHeaderSize);
    if (got < kTrackHeaderSize || t[0] != 'T' || t[1] != 'R') {
      // Transfer programs padded files to whole blocks.
      f.SeekTo(at);
      if (!f.OnlyPaddingFollows())
        f.Damaged(got < kTrackHeaderSize ? DamageReason::kTruncated : DamageReason::kNotAHeader, at);
      break;
    }
    if (Crc16(t, kTrackCrc) != Be16(t + kTrackCrc)) {
      f.Damaged(DamageReason::kCheckFailed, at + kTrackCrc);
      break;
    }
    const u16 length = Be16(t + kPackedLength);
    if (length > f.FileSize() - f.FilePosition()) {
      f.Damaged(DamageReason::kTruncated, at);
      break;
    }
    packed += length;
    const u16 number = Be16(t + kTrackNumber);
    const u8 mode = t[kTrackMode];
    if (f.LooksInside() && number < kFileIdTrack && unreached == Unreached::kNo) {
      if (mode != kStored || Be16(t + kUnpackedLength) != length) unreached = Unreached::kMethod;
      else if (number != tracks.size()) unreached = Unreached::kNotRead;
      else tracks.push_back({at + kTrackHeaderSize, length});
    }
    // The banner is encrypted with the disk; FILEID.DIZ never is. Text
    // whose CRC fails is not shown (track data is read for -vc only, so
    // it is no damage).
    const bool text = number == kFileIdTrack || (number == kBannerTrack && !encrypted);
    if (text && f.ViewComments() && (mode == kStored || mode == kRunLength)) {
      std::vector<u8> data(length);
      f.ReadBlock(data.data(), length);
      if (Crc16(data.data(), length) == Be16(t + kDataCrc)) AddText(f, data, mode, Be16(t + kUnpackedLength));
    }
    f.SeekTo(at + kTrackHeaderSize + length);
  }
  // A disk without a track of data is no member: the file ends before
  // its tracks.
  const u32 unpacked = Be32(h + kUnpackedSize);
  if (packed == 0 && unpacked != 0) f.Damaged(DamageReason::kTruncated, f.FilePosition());
  const i32 time = UnixToDos(ApplyZone(Be32(h + kDate)));
  if (f.LooksInside()) {
    // A disk whose tracks are not all there (a part of it packed) is not
    // reached either.
    std::int64_t held = 0;
    for (const host::FilePiece& p : tracks) held += p.length;
    if (unreached == Unreached::kNo && held == unpacked) f.MemberPieces(std::move(tracks));
    else f.MemberUnreached(unreached == Unreached::kNo ? Unreached::kNotRead : unreached);
  }
  f.AddEntry(unpacked, packed, time, -1, encrypted ? atEncrypted : 0, DiskName(f.FileName()),
             HostOs::kAmiga, NameForm::kAsStored);
  f.SetArchiver();
}

}  // namespace arv
