// Unix tar: a sequence of 512-byte blocks, a header block per member
// followed by the member's data rounded up to whole blocks. Every block that
// looks like a header is taken as one; anything else is stepped over a block
// at a time, so the walk picks up again after damage or stray data.
//
// The dialects since v7 add records that only describe the member after
// them, and are no members themselves: GNU long names and long link names
// ("L", "K"), pax extended headers ("x", and Solaris' "X") and pax global
// headers ("g", which hold for every member after them; git archive writes
// one with the commit id as its comment). ustar splits a long path into a
// prefix and a name; GNU tar writes numbers too large for octal text in
// base-256, and stores sparse files with a map of their data, in the header
// (old GNU "S") or in pax records (the 0.x and 1.0 forms). A GNU
// multi-volume set begins each volume after the first with a continuation
// header ("M") for the member the volume before it cut.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "common/datetime.h"
#include "common/text.h"
#include "readers/frame.h"
#include "readers/probe.h"
#include "readers/unix/cpio.h"
#include "readers/unix/tar.h"

namespace arv {

namespace {

constexpr std::int64_t kBlock = 512;

// Header block fields (octal text, or base-256 in the numeric fields).
constexpr int kName = 0, kNameLen = 100, kMode = 100, kSize = 124, kMtime = 136, kChecksum = 148, kType = 156,
              kMagic = 257;
// ustar (magic "ustar" NUL): the directories of a long path.
constexpr int kPrefix = 345, kPrefixLen = 155;
// star's ustar header keeps times after a shorter prefix and ends in "tar".
constexpr int kStarPrefixLen = 131, kStarMagic = 508;
// Old GNU sparse header: the real size of the file, and whether blocks of
// further map entries follow the header (their flag is at 504 in each).
constexpr int kGnuExtended = 482, kGnuRealSize = 483, kExtensionExtended = 504;

// The longest long name, link name or pax value kept; the rest of a longer
// one is skipped. Member names are cut at 1023 bytes for each of path and
// name anyway, and no value the listing uses is longer.
constexpr std::size_t kMaxText = 4096;
// The longest pax keyword told apart; longer ones are none the reader uses.
constexpr std::size_t kMaxKeyword = 64;

// Times are kept within a range whose zone arithmetic cannot overflow: far
// beyond the dates a packed date can show either way.
constexpr i64 kTimeLimit = i64{1} << 40;
i64 ClampTime(i64 t) { return t < -kTimeLimit ? -kTimeLimit : t > kTimeLimit ? kTimeLimit : t; }

// A base-256 number as GNU tar writes it: a first byte of 0x80 (positive)
// or 0xFF (negative, two's complement), then big-endian bytes. Nothing when
// the value does not fit in 64 bits.
std::optional<i64> Base256(const u8* f, int len) {
  i64 v = f[0] == 0xFF ? -1 : 0;
  for (int i = 1; i < len; ++i) {
    if (v > std::numeric_limits<i64>::max() / 256 || v < std::numeric_limits<i64>::min() / 256) return std::nullopt;
    v = v * 256 + f[i];
  }
  return v;
}

bool IsBase256(const u8* f) { return f[0] == 0x80 || f[0] == 0xFF; }

// The size field read as OctalValue reads it, but without its 32-bit wrap:
// a size of 4 GiB or more must not come out as a small number (it would
// list a wrong size and send the walk into the member's data). The header
// test leaves the field's first bytes unchecked, so every byte is checked
// here: leading blanks, octal digits, then blanks up to the end or a NUL.
// The number ends at the first NUL, whatever follows it: a field that
// begins with NULs is 0, as GNU tar, bsdtar and Python's tarfile read it.
// A field that is no number comes back as -1, which AddEntry rejects.
i64 SizeField(const u8* f) {
  if (IsBase256(f)) return Base256(f, 12).value_or(-1);
  int i = 0;
  while (i < 12 && f[i] == ' ') ++i;
  std::int64_t v = 0;
  for (; i < 12 && f[i] != ' ' && f[i] != 0; ++i) {
    if (f[i] < '0' || f[i] > '7') return -1;
    v = v * 8 + (f[i] - '0');  // at most 12 digits: below 2^36
  }
  for (; i < 12 && f[i] != 0; ++i)
    if (f[i] != ' ') return -1;
  return v;
}

// A 12-byte time field read as OctalValue reads it, in 64 bits: eleven
// octal digits reach beyond 2106. Base-256 holds times before 1970 and
// after 2242.
i64 TimeField(const u8* f) {
  if (IsBase256(f)) {
    std::optional<i64> v = Base256(f, 12);
    return v ? ClampTime(*v) : f[0] == 0xFF ? -kTimeLimit : kTimeLimit;
  }
  int i = 0;
  while (i < 12 && f[i] == ' ') ++i;
  i64 v = 0;
  for (; i < 12 && f[i] != ' ' && f[i] != 0; ++i) v = v * 8 + (f[i] - '0');
  return v;
}

// A decimal pax value: digits only (size, GNU.sparse.size and .realsize).
std::optional<i64> PaxNumber(const std::string& s) {
  if (s.empty() || s.size() > 18) return std::nullopt;
  i64 v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

// A pax time: seconds with an optional sign and fraction. The fraction is
// dropped towards the earlier second, as a clock shows the time.
std::optional<i64> PaxTime(const std::string& s) {
  std::size_t i = 0;
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) ++i;
  const std::size_t digits = i;
  i64 v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    if (v <= kTimeLimit) v = v * 10 + (s[i] - '0');
  if (i == digits) return std::nullopt;
  bool fraction = false;
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) fraction |= s[i] != '0';
  }
  if (i != s.size()) return std::nullopt;
  v = ClampTime(v);
  return negative ? -v - (fraction ? 1 : 0) : v;
}

// What pax records (or GNU long-name records) say of a member. Each value
// is absent until a record gives it; a pax record with an empty value takes
// it away again.
struct Described {
  std::optional<std::string> longName;    // an L record
  std::optional<std::string> path;        // path
  std::optional<std::string> sparseName;  // GNU.sparse.name: the name of a sparse file
  std::optional<i64> size;                // size: the data stored in the archive
  std::optional<i64> realSize;            // GNU.sparse.size (0.x) or .realsize (1.0)
  std::optional<i64> mtime;
};

// The bytes of a record's data up to its first NUL, at most kMaxText of
// them; the reader is left wherever it stopped.
std::string ReadText(ReaderFrame& f, i64 n) {
  std::string s(static_cast<std::size_t>(std::min<i64>(n, kMaxText)), '\0');
  s.resize(f.ReadBlock(s.data(), s.size()));
  if (std::size_t nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
  return s;
}

// Reads the records of a pax header, "length keyword=value" and a line
// feed each, from its n data bytes at the current position. Returns false
// when a record is malformed or a number in it is none; the other records
// still count. The
// comment of a global header is the archive's comment (git archive puts
// the commit id there).
bool ReadPaxRecords(ReaderFrame& f, i64 n, Described& d, bool global) {
  bool sound = true;
  const i64 end = f.FilePosition() + std::min(n, f.FileSize() - f.FilePosition());
  while (f.FilePosition() < end) {
    const i64 start = f.FilePosition();
    i64 len = 0;
    int digits = 0;
    u8 c = f.ReadByte();
    for (; c >= '0' && c <= '9' && digits < 18; c = f.ReadByte(), ++digits) len = len * 10 + (c - '0');
    // The length counts the whole record; the blank and "=" and the line
    // feed need three bytes beyond the digits.
    if (digits == 0 || c != ' ' || len < digits + 3 || len > end - start) {
      // A header padded with NULs after its last record is no damage.
      return c == 0 && digits == 0;
    }
    const i64 recordEnd = start + len;
    std::string keyword;
    for (c = f.ReadByte(); c != '=' && f.FilePosition() < recordEnd; c = f.ReadByte())
      if (keyword.size() < kMaxKeyword) keyword += static_cast<char>(c);
    const i64 valueLen = recordEnd - 1 - f.FilePosition();
    if (c != '=' || valueLen < 0) return false;
    std::string value(static_cast<std::size_t>(std::min<i64>(valueLen, kMaxText)), '\0');
    f.ReadBlock(value.data(), value.size());
    f.SeekTo(recordEnd - 1);
    if (f.ReadByte() != '\n') return false;

    const bool unset = valueLen == 0;
    auto number = [&](std::optional<i64>& into, std::optional<i64> v) {
      if (unset) into.reset();
      else if (v) into = v;
      else sound = false;
    };
    if (keyword == "path") {
      d.path = unset ? std::nullopt : std::optional(value);
    } else if (keyword == "GNU.sparse.name") {
      d.sparseName = unset ? std::nullopt : std::optional(value);
    } else if (keyword == "size") {
      number(d.size, PaxNumber(value));
    } else if (keyword == "GNU.sparse.size" || keyword == "GNU.sparse.realsize") {
      number(d.realSize, PaxNumber(value));
    } else if (keyword == "mtime") {
      number(d.mtime, PaxTime(value));
    } else if (keyword == "comment" && global && f.ViewComments()) {
      for (char b : value) f.AddComment(static_cast<u8>(b));
      f.AddComment('\n');
    }
  }
  return sound;
}

// One value of a member: its own record's, else the global one's.
template <typename T>
std::optional<T> Either(const std::optional<T>& own, const std::optional<T>& global) {
  return own ? own : global;
}

}  // namespace

bool IsOctalField(const u8* f) {
  for (int i = 0; i < 13; ++i) {
    u8 b = f[i];
    if (b == ' ' || (b >= '0' && b <= '7')) continue;
    return b == 0 && i >= 2;
  }
  return true;
}

u32 OctalValue(const u8* f) {
  int i = 0;
  while (i < 12 && f[i] == ' ') ++i;
  u32 v = 0;
  for (; i < 12 && f[i] != ' ' && f[i] != 0; ++i) v = v * 8 + static_cast<u32>(f[i] - '0');
  return v;
}

namespace {

// Whether the checksum field holds the sum of the header's bytes, with the
// field itself counted as blanks; old archivers summed signed bytes.
bool TarChecksumHolds(const u8* h) {
  constexpr int kSum = 148, kSumLen = 8;
  int i = kSum;
  while (i < kSum + kSumLen && h[i] == ' ') ++i;
  if (i == kSum + kSumLen || h[i] < '0' || h[i] > '7') return false;
  long want = 0;
  for (; i < kSum + kSumLen && h[i] >= '0' && h[i] <= '7'; ++i) want = want * 8 + (h[i] - '0');
  long sum = 0, signedSum = 0;
  for (int k = 0; k < 512; ++k) {
    const u8 b = (k >= kSum && k < kSum + kSumLen) ? u8{' '} : h[k];
    sum += b;
    signedSum += static_cast<signed char>(b);
  }
  return want == sum || want == signedSum;
}

}  // namespace

bool IsTarHeader(const u8* h) {
  for (int off : {100, 108, 116, 128, 140})
    if (!IsOctalField(h + off)) return false;
  return !IsCpioTextHeader(h);
}

bool IsModernTarHeader(const u8* h) {
  struct Field {
    int at, len;
  };
  // mode, uid, gid, size, mtime
  constexpr Field kNumbers[] = {{100, 8}, {108, 8}, {116, 8}, {124, 12}, {136, 12}};
  constexpr int kType = 156, kMagic = 257;
  if (h[0] == 0 || IsCpioTextHeader(h)) return false;
  const bool ustar = std::memcmp(h + kMagic, "ustar", 5) == 0;
  // GNU tar writes its continuation headers without a magic.
  if (!ustar && h[kType] != 'V' && h[kType] != 'M') return false;
  for (const Field& n : kNumbers) {
    const u8* f = h + n.at;
    if (f[0] == 0x80 || f[0] == 0xFF) continue;  // base-256, as GNU tar writes it
    for (int i = 0; i < n.len; ++i)
      if (f[i] != ' ' && f[i] != 0 && (f[i] < '0' || f[i] > '7')) return false;
  }
  return TarChecksumHolds(h);
}

// The table's test: a file of whole 512-byte records whose first header's
// numeric fields are octal text and whose checksum holds.
bool IsTarArchive(const Probe& p) { return p.fileSize % kBlock == 0 && IsTarHeader(p.bytes); }

// A tar archive whose first header the octal test refuses: a GNU volume
// label, or base-256 numbers for a time before 1970 or after 2242, an id
// over 2,097,151 or a size of 8 GiB or more.
bool IsModernTarArchive(const Probe& p, host::File&, std::int64_t&) {
  return p.got == Probe::kBytes && p.fileSize % kBlock == 0 && IsModernTarHeader(p.bytes);
}

// A tar archive that is not a whole number of blocks (bytes were appended
// after its end, or the file was cut): a first header whose checksum holds.
bool IsUnevenTarArchive(const Probe& p, host::File&, std::int64_t&) {
  return p.got == Probe::kBytes && p.fileSize % kBlock != 0 && p.fileSize > kBlock &&
         ((IsTarHeader(p.bytes) && TarChecksumHolds(p.bytes)) || IsModernTarHeader(p.bytes));
}

void ReadTar(ReaderFrame& f) {
  Described global;  // pax "g" records: every member after them
  Described next;    // L, x and X records: the next member only
  // A GNU volume label names the tape; it is listed with the members after
  // it, and an archive of a label alone holds no member.
  struct Label {
    std::string name;
    i32 time;
    i32 crc;
    u16 attr;
  };
  std::optional<Label> label;
  bool continuation = false;  // a GNU continuation header was seen
  bool ended = false;         // a whole zero block ended the archive
  bool malformed = false;
  std::int64_t malformedAt = -1;  // the first malformed record's header
  // The data blocks of n bytes. A size beyond the file is damage, found
  // by the caller; the walk then goes no further than the file's end.
  auto blocks = [&f](i64 n) {
    return n <= 0 ? 0 : n > f.FileSize() ? f.FileSize() + kBlock : (n + kBlock - 1) / kBlock * kBlock;
  };
  // Headers sit at multiples of 512 from the start of the file, whatever
  // identification found in front of them.
  f.SeekTo(0);
  do {
    u8 h[kBlock];
    const std::int64_t at = f.FilePosition();
    std::size_t got = f.ReadBlock(h, sizeof h);
    if (h[0] == 0) {
      // A zero block ends the archive; a part of one is where the file
      // was cut.
      ended = got == sizeof h;
      f.SeekEnd();
    } else if (got == sizeof h && (IsTarHeader(h) || IsModernTarHeader(h))) {
      const std::string_view field(reinterpret_cast<const char*>(h + kName), kNameLen);
      const std::string ownName(field.substr(0, field.find('\0')));
      if (ownName.empty()) {
        ended = true;
        f.SeekEnd();
        continue;
      }
      const char type = static_cast<char>(h[kType]);
      const i64 stored = SizeField(h + kSize);
      i64 data = at + kBlock;  // where the member's data starts
      if (type == 'L' || type == 'K' || type == 'x' || type == 'X' || type == 'g') {
        // A record that describes the next member. Its data must be in the
        // file, as a member's must.
        if (stored < 0 || stored > f.FileSize()) {
          f.Damaged(DamageReason::kOutOfRange, at);
          break;
        }
        if (type == 'L') next.longName = ReadText(f, stored);
        else if (type == 'x' || type == 'X' || type == 'g') {
          const bool sound = ReadPaxRecords(f, stored, type == 'g' ? global : next, type == 'g');
          if (!sound && !malformed) malformedAt = at;
          malformed |= !sound;
        }
        // A long link name ("K") names the target of a link: not listed.
        f.SeekTo(data + blocks(stored));
        continue;
      }

      // The member's name: its ustar prefix and name, a GNU long name, a
      // global then its own pax path (in that order, as GNU tar reads
      // them), and for a sparse file the name it had, beside the one under
      // which pax writers store it.
      std::string name = ownName;
      if (std::memcmp(h + kMagic, "ustar\0", 6) == 0) {
        const std::size_t prefixLen = std::memcmp(h + kStarMagic, "tar\0", 4) == 0 ? kStarPrefixLen : kPrefixLen;
        const std::string_view pf(reinterpret_cast<const char*>(h + kPrefix), prefixLen);
        const std::string prefix(pf.substr(0, pf.find('\0')));
        if (!prefix.empty()) name = prefix + "/" + name;
      }
      if (next.longName) name = *next.longName;
      if (auto p = Either(next.path, global.path)) name = *p;
      if (auto p = Either(next.sparseName, global.sparseName)) name = *p;
      if (MemberName(name).empty()) name = ownName;  // a path record of NULs names nothing
      const i64 size = Either(next.size, global.size).value_or(stored);
      const i64 mtime = Either(next.mtime, global.mtime).value_or(TimeField(h + kMtime));
      const std::optional<i64> realSize = Either(next.realSize, global.realSize);
      next = Described{};

      u16 attr = UnixModeAttributes(OctalValue(h + kMode));
      i64 origSize = size, packedSize = size, dataBlocks = blocks(size);
      MemberData stores = MemberData::kHere;
      if (type == 'V') {
        // A GNU volume label: the name of the tape, no file.
        label = Label{name, UnixToDos(ApplyZone(mtime)), static_cast<i32>(OctalValue(h + kChecksum)),
                      static_cast<u16>(attr | atVolume)};
        f.SeekTo(data + dataBlocks);
        continue;
      }
      if (type == 'M') {
        // The rest of a member the volume before this one began: its size
        // is what was left of it, as GNU tar lists it.
        continuation = true;
        attr |= atContinued;
        f.Mark(Status::kMultiVolume);
      }
      if (continuation && size > 0 && data + size > f.FileSize()) {
        // In a multi-volume set, a member the end of this volume cuts goes
        // on in the next one.
        attr |= atContinued;
        f.Mark(Status::kMultiVolume);
        packedSize = std::max<i64>(f.FileSize() - data, 0);
        stores = MemberData::kOtherVolume;
      } else if (type == '5' || ((type == '0' || type == 0) && !name.empty() && name.back() == '/')) {
        // Old archivers gave directories a size, but no data follows.
        if (name.back() != '/') name += '/';
        origSize = packedSize = dataBlocks = 0;
      } else if (type == 'S') {
        // Old GNU sparse: the map goes on in blocks after the header, and
        // the data after them holds only the parts that are no holes.
        origSize = SizeField(h + kGnuRealSize);
        for (u8 more = h[kGnuExtended]; more != 0;) {
          if (data >= f.FileSize()) {
            f.Damaged(DamageReason::kTruncated, data);
            break;
          }
          u8 ext[kBlock];
          f.SeekTo(data);
          f.ReadBlock(ext, sizeof ext);
          more = ext[kExtensionExtended];
          data += kBlock;
        }
        if (f.IsDamaged()) break;
      } else if (realSize) {
        origSize = *realSize;  // pax sparse
      }
      if (origSize > 0 && packedSize == 0) {
        // A sparse file of holes only: what the archive holds of it is the
        // header with its map.
        packedSize = kBlock;
      }
      i32 time = UnixToDos(ApplyZone(mtime));
      i32 crc = static_cast<i32>(OctalValue(h + kChecksum));
      if (MemberName(name).back() == '\\') attr |= atDirectory;  // not empty: see above
      if (label) {
        f.AddEntry(0, 0, label->time, label->crc, label->attr, label->name, HostOs::kUnknown, NameForm::kMemberName,
                   ReaderFrame::Utf8Name(label->name));
        label.reset();
      }
      // Data that the end of the file cuts: the member is listed with its
      // header's size, as tar lists it before it reports the end of the
      // file, and the archive is cut there.
      if (stores == MemberData::kHere) stores = f.DataAt(data, packedSize);
      // The mode field holds the permissions; the type is the header's
      // (old archivers wrote the type bits there too).
      {
        u32 mode = OctalValue(h + kMode) & 07777;
        switch (type) {
          case '1': case '0': case 0: case '7': case 'S': case 'M': mode |= 0100000; break;
          case '2': mode |= 0120000; break;
          case '3': mode |= 0020000; break;
          case '4': mode |= 0060000; break;
          case '5': mode |= 0040000; break;
          case '6': mode |= 0010000; break;
          default: break;
        }
        if (name.back() == '/') mode = (mode & 07777) | 0040000;
        f.SetUnixMode(mode);
      }
      if (origSize == packedSize) f.MemberBytes(data, packedSize, MemberCodec::kStored);
      // Tar keeps names as the Unix file system has them: UTF-8 today.
      f.AddEntry(origSize, packedSize, time, crc, attr, name, HostOs::kUnknown, NameForm::kMemberName,
                 ReaderFrame::Utf8Name(name), stores);
      if (stores == MemberData::kCut) f.Truncated();
      // Always forward: past the header and the data blocks of a size
      // AddEntry accepted.
      f.SeekTo(data + dataBlocks);
    }
    // Other blocks (damaged headers, stray data) are stepped over.
  } while (!f.AtEnd() && !f.IsDamaged());
  if (malformed) f.Damaged(DamageReason::kNotAHeader, malformedAt);
  // Tar writers end an archive with zero blocks: without them the file
  // ends where more members or the end were to come, on a block boundary
  // or not. A volume of a multi-volume set ends inside a member instead.
  if (!ended && !continuation) f.Truncated();
  f.SetArchiver();
}

}  // namespace arv
