// ZIP: the local headers are walked from the start of the archive to
// collect the members, then the central directory that follows them adds
// each member's host system and attributes.
#include <cstring>
#include <vector>

#include "common/text.h"
#include "readers/frame.h"

namespace arv {

namespace {

// Local file header, 30 bytes.
constexpr int kLocVersion = 4, kLocFlags = 6, kLocTime = 10, kLocCrc = 14, kLocPacked = 18,
              kLocOrig = 22, kLocNameLen = 26, kLocExtraLen = 28, kLocSize = 30;
// Central directory header, 46 bytes.
constexpr int kCenHost = 5, kCenCrc = 16, kCenPacked = 20, kCenOrig = 24,
              kCenNameLen = 28, kCenExtraLen = 30, kCenCommentLen = 32, kCenInternal = 36,
              kCenExternal = 38, kCenLocalOffset = 42, kCenSize = 46;
// End of central directory record, 22 bytes.
constexpr int kEndDirSize = 12, kEndCommentLen = 20, kEndSize = 22;

constexpr u16 kFlagEncrypted = 0x0001;
constexpr u16 kFlagDescriptor = 0x0008;  // sizes and CRC follow the data

// The "version made by" host byte: 0 MS-DOS, 1 Amiga, 2 VMS, 3 Unix,
// 4 VM/CMS, 5 Atari ST, 6 OS/2, 7 Macintosh, 8 Z-System, 9 CP/M.
HostOs MapHost(u8 zipHost) {
  using H = HostOs;
  static const H map[10] = {H::kDos, H::kAmiga, H::kVms,   H::kUnix,    H::kVmCms,
                            H::kAtariSt, H::kOs2, H::kMac, H::kZSystem, H::kCpm};
  return zipHost < 10 ? map[zipHost] : H::kUnknown;
}

std::string ReadName(ReaderFrame& f, u16 length) {
  std::string name(length < 255 ? length : 255, '\0');
  f.ReadBlock(name.data(), name.size());
  if (length > 255) f.SeekBy(length - 255);
  return name;
}

// Sizes and CRC of members whose local header defers them to a data
// descriptor (flags bit 3), taken from the central directory. The central
// directory is found through the end record at the end of the file: it ends
// where that record begins and is as long as the record says. A cursor
// moves forward through it, so each central header is read at most once.
class DeferredSizes {
 public:
  explicit DeferredSizes(ReaderFrame& f) : f_(f) {}

  // Fills the values for the local header at localPos named name.
  bool Find(std::int64_t localPos, const std::string& name, i32& packed, i32& orig, i32& crc) {
    if (!located_) Locate();
    while (cursor_ >= 0 && cursor_ + kCenSize <= end_) {
      u8 h[kCenSize];
      f_.SeekTo(cursor_);
      f_.ReadBlock(h, kCenSize);
      if (std::memcmp(h, "PK\x01\x02", 4) != 0) break;
      std::string cname = ReadName(f_, Get16(h + kCenNameLen));
      cursor_ = f_.FilePosition() + Get16(h + kCenExtraLen) + Get16(h + kCenCommentLen);
      std::int64_t offset = static_cast<u32>(Get32(h + kCenLocalOffset));
      // Stubs in front of the archive may or may not be counted in the
      // stored offsets; the name settles it when neither matches.
      if (offset + f_.cat.dataOffset == localPos || offset == localPos || cname == name) {
        packed = Get32(h + kCenPacked);
        orig = Get32(h + kCenOrig);
        crc = Get32(h + kCenCrc);
        return true;
      }
    }
    cursor_ = -1;
    return false;
  }

 private:
  void Locate() {
    located_ = true;
    const std::int64_t size = f_.FileSize();
    std::int64_t tail = size < 65557 ? size : 65557;
    std::vector<u8> buf(static_cast<std::size_t>(tail));
    f_.SeekTo(size - tail);
    f_.ReadBlock(buf.data(), buf.size());
    for (std::int64_t i = tail - kEndSize; i >= 0; --i) {
      if (std::memcmp(&buf[static_cast<std::size_t>(i)], "PK\x05\x06", 4) != 0) continue;
      std::int64_t endPos = size - tail + i;
      std::int64_t dirSize = static_cast<u32>(Get32(&buf[static_cast<std::size_t>(i) + kEndDirSize]));
      if (dirSize > endPos) return;
      end_ = endPos;
      cursor_ = endPos - dirSize;
      return;
    }
  }

  ReaderFrame& f_;
  bool located_ = false;
  std::int64_t cursor_ = -1;
  std::int64_t end_ = 0;
};

}  // namespace

void ReadZip(ReaderFrame& f) {
  Catalog& cat = f.cat;
  f.SeekData(0);
  std::int64_t nextPos = f.FilePosition();
  // The central pass finds every member again by its name.
  f.KeepEveryEntry();
  cat.SetFlags(stCrc32);
  u8 maxVersion = 0;
  DeferredSizes deferred(f);

  // Local pass.
  for (;;) {
    u8 h[kLocSize];
    std::int64_t headerPos = f.FilePosition();
    f.ReadBlock(h, kLocSize);
    if (std::memcmp(h, "PK\x03\x04", 4) != 0) break;
    if (maxVersion < Get16(h + kLocVersion)) maxVersion = h[kLocVersion];
    u16 flags = Get16(h + kLocFlags);
    u16 attr = (flags & kFlagEncrypted) ? atEncrypted : 0;
    std::string name = ReadName(f, Get16(h + kLocNameLen));
    u16 extraLen = Get16(h + kLocExtraLen);
    if (extraLen != 0) {
      if (f.ReadWord() == 7) cat.SetFlags(stAuthenticity);  // authenticity verification
      f.SeekBy(extraLen - 2);
    }
    i32 packed = Get32(h + kLocPacked), orig = Get32(h + kLocOrig), crc = Get32(h + kLocCrc);
    bool descriptor = false;
    if (flags & kFlagDescriptor) {
      std::int64_t dataPos = f.FilePosition();
      descriptor = deferred.Find(headerPos, std::string(name.c_str()), packed, orig, crc);
      f.SeekTo(dataPos);
    }
    f.AddEntry(orig, packed, Get32(h + kLocTime), crc, attr, name);
    nextPos = f.FilePosition() + packed;
    if (descriptor && !cat.damaged) {
      f.SeekTo(nextPos);
      u8 sig[4];
      f.ReadBlock(sig, 4);
      nextPos += std::memcmp(sig, "PK\x07\x08", 4) == 0 ? 16 : 12;
      f.SeekTo(nextPos);
    } else if (packed > 0) {
      f.SeekTo(nextPos);
    }
    if (f.AtEnd() || cat.damaged) break;
  }

  if (f.AtEnd() || cat.damaged) {
    // Local headers up to the very end leave no room for a central directory.
    cat.damaged = true;
  } else {
    // Central pass.
    if (nextPos <= f.FileSize()) {
      f.SeekTo(nextPos);
      while (!cat.damaged) {
        u8 h[kCenSize];
        f.ReadBlock(h, kCenSize);
        if (std::memcmp(h, "PK\x01\x02", 4) != 0) break;
        std::string name = ReadName(f, Get16(h + kCenNameLen));
        u16 i = cat.FindEntry(MemberName(name));
        if (i != 0) {
          CatalogEntry& e = cat.Entry(i);
          u16 attr = e.attr;
          u16 internal = Get16(h + kCenInternal);
          u32 external = static_cast<u32>(Get32(h + kCenExternal));
          if (internal & 1) attr |= atText;
          if (internal & 2) {
            cat.SetFlags(stAuthenticity);
            attr |= atMark400;
          }
          u8 host = h[kCenHost];
          if (host == 0) {
            attr |= external & 0xFF;
          } else if (host == 3) {
            // The Unix mode in the high half, read as a tar mode is read.
            u32 mode = external >> 16;
            attr |= UnixModeAttributes(mode);
            if ((mode & 0170000) == 0040000) attr |= atDirectory;
          }
          e.attr = attr;
          e.hostOs = MapHost(host);
        } else if (f.AtEnd()) {
          cat.damaged = true;
        }
        f.SeekBy(Get16(h + kCenExtraLen) + Get16(h + kCenCommentLen));
        nextPos = f.FilePosition();
      }
    }
    // The archive comment follows the end record.
    if (f.ViewComments()) {
      f.SeekTo(nextPos);
      i32 at = f.FindString("PK\x05\x06");
      if (at == 0) {
        cat.damaged = true;
      } else {
        f.SeekTo(at);
        u8 end[kEndSize];
        f.ReadBlock(end, kEndSize);
        u16 len = Get16(end + kEndCommentLen);
        for (u16 k = 0; k < len; ++k) f.AddComment(f.ReadByte());
      }
    }
  }
  f.SetArchiver("Zip v" + std::to_string(maxVersion / 10) + "." + std::to_string(maxVersion % 10));
}

}  // namespace arv
