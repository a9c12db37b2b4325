// ARC and its descendants that share its header (PKARC, PAK): a chain of
// headers, each followed by the member's compressed data. The method byte
// also tells which archiver wrote the header, so the highest method seen
// names the archiver.
#include <string>
#include <string_view>

#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

// Member header, 29 bytes; method 1 headers lack the original size and
// are 25 bytes long.
constexpr int kMarker = 0, kMethod = 1, kName = 2, kNameSize = 13, kPacked = 15, kDateTime = 19,
              kCrc = 23, kOrig = 25, kHeaderSize = 29, kOldHeaderSize = 25;
constexpr u8 kMarkerByte = 0x1A;
constexpr u8 kMethodEnd = 0;
constexpr u8 kMethodOld = 1;
constexpr u8 kMethodStored = 2;
// The end marker may be followed by a short archive comment.
constexpr int kCommentSize = 32;

void SetArcArchiver(ReaderFrame& f, u8 maxMethod) {
  const char* text;
  if (maxMethod >= 20) text = "ARC v7.0";
  else if (maxMethod >= 10) return f.SetArchiver("PAK", 40);
  else if (maxMethod == 9) text = "PKARC";
  else if (maxMethod == 8) text = "ARC v5.0";
  else if (maxMethod == 7) text = "ARC v4.6";
  else if (maxMethod == 6) text = "ARC v4.1";
  else if (maxMethod == 5) text = "ARC v4.0";
  else if (maxMethod == 1) text = "ARC v1.0";
  else text = "ARC v3.1";
  f.SetArchiver(text);
}

// A byte DOS allows in a file name: no control byte, blank or character
// of its syntax. Bytes above 0x7F are the code page's letters.
bool IsDosNameByte(u8 b) {
  if (b >= 0x80) return true;
  if (b <= 0x20 || b == 0x7F) return false;
  return std::string_view("\"*+,/:;<=>?[\\]|").find(static_cast<char>(b)) == std::string_view::npos;
}

}  // namespace

// ARC's marker byte starts every header: a weak signature, tried late and
// made sure by the header it starts. An end marker there is an empty
// archive; a member header holds a DOS name ended by a NUL within its 13
// bytes, and compressed data that fits in the file (compiled terminfo
// entries, among others, begin with 0x1A and a small method number).
bool IsArcArchive(const Probe& p) {
  if (p.bytes[kMarker] != kMarkerByte) return false;
  const u8 method = p.bytes[kMethod];
  if (method == kMethodEnd) return true;
  const u8* name = p.bytes + kName;
  int n = 0;
  while (n < kNameSize && name[n] != 0 && IsDosNameByte(name[n])) ++n;
  if (n == 0 || n == kNameSize || name[n] != 0) return false;
  const std::int64_t header = method == kMethodOld ? kOldHeaderSize : kHeaderSize;
  return std::int64_t{Le32(p.bytes + kPacked)} <= p.fileSize - header;
}

void ReadArc(ReaderFrame& f) {
  Archive& archive = f.archive;
  f.SeekData(0);
  std::int64_t nextPos = archive.dataOffset;
  u8 maxMethod = 0;

  while (!f.AtEnd()) {
    std::int64_t headerPos = f.FilePosition();
    u8 h[kHeaderSize] = {};
    std::size_t got = f.ReadBlock(h, kHeaderSize);
    u8 method = h[kMethod];
    // A method 1 header is complete with 25 bytes: an old member with next
    // to no data may end the file within 29 bytes of its header.
    std::size_t need = method == kMethodOld ? kOldHeaderSize : kHeaderSize;
    if (got < need || h[kMarker] != kMarkerByte) {
      if (!f.AtEnd()) f.Damaged(got < need ? DamageReason::kTruncated : DamageReason::kNotAHeader, headerPos);
      break;
    }
    if (method == kMethodEnd) {
      if (f.ViewComments() && f.FileSize() > nextPos) {
        f.SeekTo(nextPos + 2);
        u8 text[kCommentSize];
        std::size_t n = f.ReadBlock(text, kCommentSize);
        for (std::size_t i = 0; i < n; ++i) f.AddComment(text[i]);
      }
      break;
    }
    if (method > maxMethod) maxMethod = method;
    // Date first, then time: swapped into the packed form.
    u32 stamp = Le32(h + kDateTime);
    i32 time = stamp == 0 ? -1 : static_cast<i32>(SwapWords(stamp));
    i32 packed = static_cast<i32>(Le32(h + kPacked));
    i32 orig = static_cast<i32>(Le32(h + kOrig));
    nextPos = headerPos + kHeaderSize + static_cast<std::int64_t>(packed);
    if (method == kMethodOld) {
      orig = packed;
      nextPos -= kHeaderSize - kOldHeaderSize;
    }
    if (f.FileSize() < packed) {
      f.Damaged(DamageReason::kOutOfRange, headerPos);
    } else {
      std::string_view name(reinterpret_cast<const char*>(h + kName), kNameSize);
      if ((method == kMethodOld || method == kMethodStored) && orig == packed)
        f.MemberBytes(nextPos - packed, packed, MemberCodec::kStored);
      else f.MemberUnreached(Unreached::kMethod);
      f.AddEntry(orig, packed, time, Le16(h + kCrc), atArchive, name);
    }
    // A negative size would lead back to this header or before it.
    if (nextPos <= headerPos) {
      f.Damaged(DamageReason::kLoop, headerPos);
      break;
    }
    f.SeekTo(nextPos);
  }
  SetArcArchiver(f, maxMethod);
}

}  // namespace arv
