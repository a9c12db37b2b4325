// LHA family: LHA (-lh methods), LArc (-lz methods) and the variant with
// "LH" at offset 3 share one member header, written in three levels. Levels
// 0 and 1 keep the name in the fixed header and count the header size from
// byte 2; level 2 keeps the name in an extended header, stores a Unix time
// and finds the member data right after its extended headers.
#include <algorithm>
#include <string>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/frame.h"

namespace arv {

namespace {

// The fixed block every header starts with, 22 bytes.
constexpr int kHdrSize = 0,  // levels 0 and 1: bytes after the first two; 0 ends the archive
    kHdrMethodChar = 5,      // the character in "-lh5-"
    kHdrPacked = 7, kHdrOrig = 11,
    kHdrTime = 15,         // levels 0 and 1: DOS packed; level 2: Unix seconds
    kHdrAttr = 19, kHdrLevel = 20,
    kHdrNameLen = 21,      // levels 0 and 1
    kHdrCrcLow = 21,       // level 2
    kBlockSize = 22;

// Extended header types the listing needs.
constexpr u8 kExtName = 0x01, kExtDirectory = 0x02;
// An extended header holds at least its size word and its type byte.
constexpr u16 kExtMinSize = 3;
// Longer extended headers are skipped unread.
constexpr u16 kExtReadLimit = 256;

// The name and directory an extended-header chain supplies.
struct ExtNames {
  std::string name, directory;  // a later header of a type replaces an earlier one
};

// Walks the extended headers from the size word at the current position to
// the size word 0 that ends them. Each header moves the position forward by
// its size, so the walk is linear in the file. A header that reaches the end
// of the file, or one too short to hold its type byte, marks the archive
// damaged and ends the walk; the result is false then. At level 1 the member's
// compressed size counts its extended headers, which are subtracted here.
bool ReadExtHeaders(ReaderFrame& f, bool level1, std::int64_t& packed, ExtNames& out) {
  for (;;) {
    u16 size = f.ReadWord();
    if (size == 0) return true;
    if (size < kExtMinSize || f.FilePosition() + size >= f.FileSize()) {
      f.cat.damaged = true;
      return false;
    }
    if (size < kExtReadLimit) {
      u8 buf[kExtReadLimit];
      f.ReadBlock(buf, size - 2u);
      u8 type = buf[0];
      std::string_view data(reinterpret_cast<const char*>(buf + 1), size - 3u);
      // Only the name and the directory become part of the member name: the
      // CRC header (type 0) comes first in real archives, and Unix archivers
      // add binary headers (permissions, owner, time) that are no text.
      if (type == kExtName) {
        out.name = MemberName(data);
      } else if (type == kExtDirectory) {
        out.directory = MemberName(data);
      }
    } else {
      f.SeekBy(size - 2);
    }
    if (level1) packed -= size;
  }
}

// A directory is stored with a separator (0xFF) after its last part; one
// without it is not joined to the name, so that no name is glued onto the
// last directory part.
std::string DirectoryPrefix(const std::string& directory) {
  return !directory.empty() && directory.back() == '\\' ? directory : std::string();
}

}  // namespace

void ReadLha(ReaderFrame& f) {
  Catalog& cat = f.cat;
  f.SeekData(0);
  u8 maxLevel = 0;
  u8 maxMethodChar = '0';
  bool sawDate = false;
  const std::int64_t fileSize = f.FileSize();

  for (;;) {
    const std::int64_t headerPos = f.FilePosition();
    u8 h[kBlockSize] = {};
    f.ReadBlock(h, kBlockSize);
    // At level 2 this is the low byte of a 16-bit header size, so a header
    // of a multiple of 256 bytes ends the archive too; writers avoid them.
    if (h[kHdrSize] == 0) break;
    const u8 level = h[kHdrLevel];
    maxLevel = std::max(maxLevel, level);
    maxMethodChar = std::max(maxMethodChar, h[kHdrMethodChar]);

    const std::int64_t storedPacked = Get32(h + kHdrPacked);
    std::int64_t packed = storedPacked;
    const i32 orig = Get32(h + kHdrOrig);
    i32 crc;
    std::string name;
    ExtNames ext;
    bool chainOk = true;
    if (level < 2) {
      // Name, CRC-16 and at level 1 the OS id; the name is kept as stored.
      const std::size_t n = h[kHdrNameLen];
      std::string rest(n + level + 2, '\0');
      f.ReadBlock(rest.data(), rest.size());
      name = rest.substr(0, n);
      crc = Get16(reinterpret_cast<const u8*>(rest.data()) + n);
      if (level == 1) chainOk = ReadExtHeaders(f, true, packed, ext);
    } else {
      crc = h[kHdrCrcLow] | (f.ReadByte() << 8);
      f.ReadByte();  // OS id
      chainOk = ReadExtHeaders(f, false, packed, ext);
      name = ext.name;
    }
    std::string fullName = DirectoryPrefix(ext.directory) + name;
    if (fullName.size() > kMaxString) fullName.resize(kMaxString);

    std::int64_t nextPos;
    if (packed < 0 || orig < 0) {
      cat.damaged = true;
      nextPos = fileSize;
    } else {
      const i32 stamp = Get32(h + kHdrTime);
      i32 time = -1;
      if (stamp != 0) {
        sawDate = true;
        time = level >= 2 ? UnixToDos(ApplyZone(stamp)) : stamp;
      }
      // Level 0 and 1 names are taken as stored; the parts from extended
      // headers have been through MemberName already.
      f.AddEntry(orig, packed, time, crc, h[kHdrAttr], fullName, HostOs::kUnknown, NameForm::kAsStored);
      // Level 2 data follows the extended headers; at levels 0 and 1 the
      // stored compressed size covers the extended headers as well. Both
      // lie beyond the header start, as no size here is negative.
      nextPos = level >= 2 ? f.FilePosition() + packed : headerPos + h[kHdrSize] + 2 + storedPacked;
      if (nextPos > fileSize) {
        cat.damaged = true;
        nextPos = fileSize;
      }
    }
    // The member's extended headers ran past the end: nothing follows.
    if (!chainOk) nextPos = fileSize;
    f.SeekTo(nextPos);
    if (f.AtEnd()) break;
  }

  if (maxLevel > 2) {
    cat.damaged = true;
    maxLevel = 0;
  }
  if (!sawDate) {
    if (cat.formatId == FormatId::kLhaAt3)
      f.SetArchiver("SAR", 54);
    else
      f.SetArchiver("AR", 17);
  } else if (cat.formatId == FormatId::kLarc) {
    f.SetArchiver();
  } else {
    const char* d = maxMethodChar <= '1' ? "1" : maxMethodChar <= '5' ? "2" : "3";
    f.SetArchiver(std::string(maxLevel == 2 ? "Unix LHA v" : "LHA v") + d);
  }
}

}  // namespace arv
