// 7z: a 32-byte signature header points to the end header, which holds the
// whole directory as a tree of numbered properties: the packed streams, the
// folders (coder chains) that unpack them, the sizes and CRCs of the
// streams in each folder, and the file list with names, times and
// attributes. The end header is usually itself packed (an "encoded
// header"): a small stream description of its own, whose folder is
// decoded here, with LZMA or LZMA2 only, into a bounded buffer. Member data
// is never decoded in a listing; -mr reaches the files of folders that
// only copy, or that LZMA or LZMA2 alone packs (decoding the folder to them).
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#ifdef ARV_HAVE_LZMA
#include <lzma.h>
#endif

#include "common/datetime.h"
#include "common/text.h"
#include "host/codepage.h"
#include "readers/cursor.h"
#include "readers/frame.h"
#include "readers/probe.h"
#include "readers/pc/foldershare.h"

namespace arv {

namespace {

using u64 = std::uint64_t;

// Signature header.
constexpr int kSignatureHeader = 32;
constexpr int kMajorVersion = 6;
constexpr int kStartHeaderCrc = 8, kNextHeaderOffset = 12, kNextHeaderSize = 20, kNextHeaderCrc = 28;

// The end header, packed or not, is read or decoded into at most this much.
constexpr u64 kMaxHeader = 16 * 1024 * 1024;
// Counts of pack streams, folders and unpacked streams that are kept in
// memory; a directory with more lists no member, and says the archive holds
// more files than can be listed.
constexpr u64 kMaxItems = u64{1} << 18;
// Coders and streams within one folder.
constexpr u64 kMaxCoderStreams = 32;
// An encoded header may describe another encoded header.
constexpr int kMaxHeaderLevels = 4;

enum Property : u64 {
  kEnd = 0x00,
  kHeader = 0x01,
  kArchiveProperties = 0x02,
  kAdditionalStreamsInfo = 0x03,
  kMainStreamsInfo = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSubStreamsInfo = 0x08,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kNumUnpackStream = 0x0D,
  kEmptyStream = 0x0E,
  kEmptyFile = 0x0F,
  kAnti = 0x10,
  kName = 0x11,
  kMTime = 0x14,
  kWinAttributes = 0x15,
  kEncodedHeader = 0x17,
};

// Coder ids, as their bytes read big-endian.
constexpr u64 kMethodCopy = 0x00, kMethodLzma2 = 0x21, kMethodLzma = 0x030101, kMethodAes = 0x06F10701;

// Windows attributes; with the Unix extension bit the high 16 bits are the
// file's Unix mode.
constexpr u32 kWinDosBits = 0x37, kWinUnixExtension = 0x8000;
constexpr u32 kUnixTypeMask = 0170000, kUnixDirectory = 0040000;

u32 Crc32(const u8* p, std::size_t n) { return arv::Crc32(std::string_view(reinterpret_cast<const char*>(p), n)); }

// The format's variable-length number: the leading one bits of the first
// byte count the bytes that follow, low byte first; the rest of the first
// byte is the top of the value.
u64 Number(Cursor& c) {
  const u8 first = c.Byte();
  u64 value = 0;
  u8 mask = 0x80;
  for (int i = 0; i < 8; ++i, mask >>= 1) {
    if ((first & mask) == 0) return value | (u64{first & (mask - 1u)} << (8 * i));
    value |= u64{c.Byte()} << (8 * i);
  }
  return value;
}

// A vector of n bits stored highest bit first, or all set.
struct Bits {
  const u8* p = nullptr;
  bool all = false;
  bool Get(u64 i) const { return all || (p && (p[i >> 3] & (0x80 >> (i & 7)))); }
};

Bits ReadBits(Cursor& c, u64 n) {
  Bits b;
  b.p = c.Take((n + 7) / 8);
  return b;
}

// Bits preceded by an "all defined" byte.
Bits ReadDefined(Cursor& c, u64 n) {
  if (c.Byte() != 0) return Bits{nullptr, true};
  return ReadBits(c, n);
}

struct Folder {
  u64 firstPack = 0, numPack = 0;  // its pack streams
  u64 numCoders = 0;
  u64 method = 0;  // of its first coder
  const u8* props = nullptr;
  u64 propsSize = 0;
  bool encrypted = false;
  std::int64_t packed = 0;
  std::int64_t unpacked = 0;
  u32 crc = 0;
  bool crcDefined = false;
  u64 streams = 1;  // unpacked streams (files) in it
  BlockShares shares;
  // -mr: where its packed stream starts in the file (-1 where it is not
  // reached), and how far its files so far take its bytes.
  std::int64_t packAt = -1;
  std::int64_t filled = 0;
};

struct Stream {
  std::int64_t size = 0;
  u32 crc = 0;
  bool crcDefined = false;
  std::size_t folder = 0;
};

struct StreamsInfo {
  u64 packPos = 0;
  std::vector<std::int64_t> packSizes;
  std::vector<Folder> folders;
  std::vector<Stream> streams;
  bool haveSubStreams = false;
  bool tooMany = false;  // more items than are kept: not read
};

// Sizes from the header are 64-bit; a value beyond 2^62 is no size at all.
constexpr u64 kMaxSize = u64{1} << 62;

bool ReadDigests(Cursor& c, u64 n, std::vector<std::pair<bool, u32>>& out) {
  Bits defined = ReadDefined(c, n);
  out.assign(n, {false, 0});
  for (u64 i = 0; i < n && !c.Short(); ++i)
    if (defined.Get(i)) out[i] = {true, static_cast<u32>(c.LeN(4))};
  return !c.Short();
}

bool ReadPackInfo(Cursor& c, StreamsInfo& s) {
  s.packPos = Number(c);
  u64 n = Number(c);
  if (n > c.Left() || s.packPos > kMaxSize) return false;
  s.tooMany = n > kMaxItems;
  if (s.tooMany) return false;
  s.packSizes.assign(n, 0);
  for (u64 id = Number(c); id != kEnd && !c.Short(); id = Number(c)) {
    if (id == kSize) {
      for (auto& size : s.packSizes) {
        u64 v = Number(c);
        if (v > kMaxSize) return false;
        size = static_cast<std::int64_t>(v);
      }
    } else if (id == kCrc) {
      std::vector<std::pair<bool, u32>> unused;
      if (!ReadDigests(c, n, unused)) return false;
    } else {
      return false;
    }
  }
  return !c.Short();
}

// One folder: its coders, the bonds between their streams, and which of
// their inputs are packed streams. Returns the count of coder outputs and
// sets the index of the one left unbound (the folder's output).
bool ReadFolder(Cursor& c, Folder& fo, u64& outputs, u64& mainOutput) {
  fo.numCoders = Number(c);
  if (fo.numCoders == 0 || fo.numCoders > kMaxCoderStreams) return false;
  u64 inputs = 0;
  outputs = 0;
  for (u64 i = 0; i < fo.numCoders; ++i) {
    u8 flags = c.Byte();
    if (flags & 0x80) return false;  // alternative methods: never written
    const u8* id = c.Take(flags & 0x0F);
    u64 method = 0;
    for (int k = 0; id && k < (flags & 0x0F); ++k) method = (method << 8) | id[k];
    u64 in = 1, out = 1;
    if (flags & 0x10) {
      in = Number(c);
      out = Number(c);
    }
    if (in > kMaxCoderStreams || out > kMaxCoderStreams) return false;
    inputs += in;
    outputs += out;
    const u8* props = nullptr;
    u64 propsSize = 0;
    if (flags & 0x20) {
      propsSize = Number(c);
      props = c.Take(propsSize);
    }
    if (method == kMethodAes) fo.encrypted = true;
    if (i == 0) {
      fo.method = method;
      fo.props = props;
      fo.propsSize = props ? propsSize : 0;
    }
    if (c.Short()) return false;
  }
  if (outputs == 0 || inputs > kMaxCoderStreams || outputs > kMaxCoderStreams || inputs + 1 < outputs) return false;
  std::vector<bool> bound(outputs, false);
  for (u64 i = 0; i + 1 < outputs; ++i) {
    u64 in = Number(c), out = Number(c);
    if (in >= inputs || out >= outputs) return false;
    bound[out] = true;
  }
  fo.numPack = inputs - (outputs - 1);
  if (fo.numPack > 1)
    for (u64 i = 0; i < fo.numPack; ++i)
      if (Number(c) >= inputs) return false;
  mainOutput = std::find(bound.begin(), bound.end(), false) - bound.begin();
  return !c.Short() && mainOutput < outputs;
}

bool ReadUnpackInfo(Cursor& c, StreamsInfo& s) {
  if (Number(c) != kFolder) return false;
  u64 n = Number(c);
  if (n > c.Left()) return false;
  s.tooMany = n > kMaxItems;
  if (s.tooMany) return false;
  if (c.Byte() != 0) return false;  // folders kept in another stream: never written
  s.folders.assign(n, Folder{});
  std::vector<std::pair<u64, u64>> outputs(n);  // count, main output
  u64 nextPack = 0;
  for (u64 i = 0; i < n; ++i) {
    Folder& fo = s.folders[i];
    if (!ReadFolder(c, fo, outputs[i].first, outputs[i].second)) return false;
    fo.firstPack = nextPack;
    nextPack += fo.numPack;
    if (nextPack > s.packSizes.size()) return false;
    for (u64 k = fo.firstPack; k < nextPack; ++k) fo.packed += s.packSizes[k];
  }
  if (Number(c) != kCodersUnpackSize) return false;
  for (u64 i = 0; i < n; ++i) {
    for (u64 k = 0; k < outputs[i].first; ++k) {
      u64 v = Number(c);
      if (v > kMaxSize) return false;
      if (k == outputs[i].second) s.folders[i].unpacked = static_cast<std::int64_t>(v);
    }
  }
  for (u64 id = Number(c); id != kEnd && !c.Short(); id = Number(c)) {
    if (id != kCrc) return false;
    std::vector<std::pair<bool, u32>> digests;
    if (!ReadDigests(c, n, digests)) return false;
    for (u64 i = 0; i < n; ++i) std::tie(s.folders[i].crcDefined, s.folders[i].crc) = digests[i];
  }
  return !c.Short();
}

// Without sub-stream information every folder unpacks to one stream.
void OneStreamPerFolder(StreamsInfo& s) {
  s.streams.clear();
  for (std::size_t i = 0; i < s.folders.size(); ++i)
    s.streams.push_back({s.folders[i].unpacked, s.folders[i].crc, s.folders[i].crcDefined, i});
}

bool ReadSubStreamsInfo(Cursor& c, StreamsInfo& s) {
  s.haveSubStreams = true;
  u64 id = Number(c);
  u64 total = s.folders.size();
  if (id == kNumUnpackStream) {
    total = 0;
    for (Folder& fo : s.folders) {
      fo.streams = Number(c);
      total += fo.streams;
      s.tooMany = fo.streams > kMaxItems || total > kMaxItems;
      if (s.tooMany) return false;
    }
    id = Number(c);
  }
  s.streams.clear();
  s.streams.reserve(total);
  for (std::size_t i = 0; i < s.folders.size(); ++i) {
    const Folder& fo = s.folders[i];
    if (fo.streams == 0) continue;
    if (fo.streams > 1 && id != kSize) return false;
    u64 sum = 0;
    for (u64 k = 1; k < fo.streams; ++k) {
      u64 v = Number(c);
      if (v > kMaxSize || c.Short()) return false;
      sum += v;
      if (sum > static_cast<u64>(fo.unpacked)) return false;
      s.streams.push_back({static_cast<std::int64_t>(v), 0, false, i});
    }
    s.streams.push_back({fo.unpacked - static_cast<std::int64_t>(sum), 0, false, i});
  }
  if (id == kSize) id = Number(c);

  // A folder of one stream whose CRC the folder gives needs no other.
  auto known = [](const Folder& fo) { return fo.streams == 1 && fo.crcDefined; };
  u64 needed = 0;
  for (const Folder& fo : s.folders)
    if (!known(fo)) needed += fo.streams;
  std::vector<std::pair<bool, u32>> digests;
  for (; id != kEnd && !c.Short(); id = Number(c)) {
    if (id == kCrc) {
      if (!ReadDigests(c, needed, digests)) return false;
    } else {
      c.Skip(Number(c));
    }
  }
  std::size_t next = 0, d = 0;
  for (const Folder& fo : s.folders) {
    for (u64 k = 0; k < fo.streams; ++k, ++next) {
      Stream& st = s.streams[next];
      if (known(fo)) {
        st.crcDefined = true;
        st.crc = fo.crc;
      } else if (d < digests.size()) {
        std::tie(st.crcDefined, st.crc) = digests[d++];
      }
    }
  }
  return !c.Short();
}

bool ReadStreamsInfo(Cursor& c, StreamsInfo& s) {
  for (u64 id = Number(c); id != kEnd; id = Number(c)) {
    bool ok = false;
    if (id == kPackInfo) ok = ReadPackInfo(c, s);
    else if (id == kUnpackInfo) ok = ReadUnpackInfo(c, s);
    else if (id == kSubStreamsInfo) ok = ReadSubStreamsInfo(c, s);
    if (!ok || c.Short()) return false;
  }
  if (!s.haveSubStreams) OneStreamPerFolder(s);
  return !c.Short();
}

// Names are UTF-16 (little-endian), NUL-terminated; they become UTF-8.
std::string NextName(Cursor& c) {
  std::u16string units;
  while (c.Left() >= 2) {
    const char16_t w = c.Le16();
    if (w == 0) break;
    units += w;
  }
  std::string out;
  host::AppendUtf16(out, units.data(), units.size(), kMaxMemberName);
  return out;
}

// The per-file properties: offsets into the header, read file by file.
struct FilesInfo {
  u64 count = 0;
  Bits emptyStream, emptyFile, anti;
  Bits timeDefined, attrDefined;
  Cursor names, times, attributes;
  bool haveNames = false, haveTimes = false, haveAttributes = false;
};

bool ReadFilesInfo(Cursor& c, FilesInfo& fi) {
  fi.count = Number(c);
  // Each file takes bytes of the header (its name at least).
  if (fi.count > c.Left()) return false;
  u64 empties = 0;
  for (u64 id = Number(c); id != kEnd; id = Number(c)) {
    Cursor p = c.Sub(Number(c));
    if (c.Short()) return false;
    switch (id) {
      case kEmptyStream:
        fi.emptyStream = ReadBits(p, fi.count);
        empties = 0;
        for (u64 i = 0; i < fi.count && !p.Short(); ++i) empties += fi.emptyStream.Get(i);
        break;
      case kEmptyFile:
        fi.emptyFile = ReadBits(p, empties);
        break;
      case kAnti:
        fi.anti = ReadBits(p, empties);
        break;
      case kName:
        if (p.Byte() != 0) break;  // names kept in another stream: never written
        fi.names = p;
        fi.haveNames = true;
        break;
      case kMTime:
        fi.timeDefined = ReadDefined(p, fi.count);
        if (p.Byte() != 0) break;
        fi.times = p;
        fi.haveTimes = true;
        break;
      case kWinAttributes:
        fi.attrDefined = ReadDefined(p, fi.count);
        if (p.Byte() != 0) break;
        fi.attributes = p;
        fi.haveAttributes = true;
        break;
      default:
        break;  // creation and access times, padding, start positions
    }
    if (p.Short()) return false;
  }
  return !c.Short();
}

// -mr: the start of the packed stream of every folder of one coder that
// is Copy (its bytes are its files one after another, as they are), LZMA
// or LZMA2 (it decodes to them).
void FindReachedFolders(ReaderFrame& f, StreamsInfo& s) {
  const std::int64_t fileSize = f.FileSize();
  std::vector<std::int64_t> packAt(s.packSizes.size(), -1);
  std::int64_t at = f.archive.dataOffset + kSignatureHeader + static_cast<std::int64_t>(s.packPos);
  for (std::size_t i = 0; i < packAt.size() && at <= fileSize; ++i) {
    packAt[i] = at;
    at += s.packSizes[i];  // each below 2^62, and at below the file's size
  }
  for (Folder& fo : s.folders)
    if (fo.numCoders == 1 && fo.numPack == 1 && !fo.encrypted && fo.firstPack < packAt.size() &&
        ((fo.method == kMethodCopy && fo.packed >= fo.unpacked) ||
         ((fo.method == kMethodLzma || fo.method == kMethodLzma2) && fo.props)))
      fo.packAt = packAt[fo.firstPack];
}

void AddFiles(ReaderFrame& f, FilesInfo& fi, StreamsInfo& s) {
  for (Folder& fo : s.folders) fo.shares = BlockShares(fo.packed, fo.unpacked);
  if (f.LooksInside()) FindReachedFolders(f, s);
  std::size_t nextStream = 0;
  u64 emptyIndex = 0;
  for (u64 i = 0; i < fi.count; ++i) {
    std::string name = fi.haveNames ? NextName(fi.names) : std::string();
    bool hasTime = fi.haveTimes && fi.timeDefined.Get(i);
    u64 ft = hasTime ? fi.times.LeN(8) : 0;
    hasTime = hasTime && !fi.times.Short();
    bool hasAttr = fi.haveAttributes && fi.attrDefined.Get(i);
    u32 win = hasAttr ? static_cast<u32>(fi.attributes.LeN(4)) : 0;
    hasAttr = hasAttr && !fi.attributes.Short();

    bool directory = false;
    if (fi.emptyStream.Get(i)) {
      // An empty stream is a directory unless it is an empty file; an anti
      // item marks a deletion in an update and is no member.
      const bool emptyFile = fi.emptyFile.Get(emptyIndex), anti = fi.anti.Get(emptyIndex);
      ++emptyIndex;
      if (anti) continue;
      directory = !emptyFile;
    }

    u16 attr = 0;
    u32 unixMode = 0;
    HostOs host = HostOs::kDos;
    if (hasAttr && (win & kWinUnixExtension) && (win >> 16) != 0) {
      const u32 mode = win >> 16;
      unixMode = mode;
      attr = UnixModeAttributes(mode);
      if ((mode & kUnixTypeMask) == kUnixDirectory) directory = true;
      host = HostOs::kUnix;
    } else if (hasAttr) {
      attr = static_cast<u16>(win & kWinDosBits);
    }
    if (hasAttr && (win & atDirectory)) directory = true;
    if (directory) attr |= atDirectory;

    std::int64_t size = 0, packed = 0;
    i32 crc = -1;
    if (!fi.emptyStream.Get(i)) {
      if (nextStream >= s.streams.size()) {
        f.Damaged(DamageReason::kOutOfRange, -1);
        return;
      }
      const Stream& st = s.streams[nextStream++];
      Folder& fo = s.folders[st.folder];
      size = st.size;
      packed = fo.shares.Next(size);
      if (st.crcDefined) crc = static_cast<i32>(st.crc);
      if (fo.encrypted) attr |= atEncrypted;
      if (fo.packAt < 0) {
        f.MemberUnreached(Unreached::kMethod);
      } else {
        if (fo.method == kMethodCopy) f.MemberBytes(fo.packAt + fo.filled, size, MemberCodec::kStored);
        else
          f.MemberInStream(fo.packAt, fo.packed, fo.method == kMethodLzma ? MemberCodec::kLzma : MemberCodec::kLzma2,
                           std::string(reinterpret_cast<const char*>(fo.props), static_cast<std::size_t>(fo.propsSize)),
                           fo.unpacked, fo.filled);
        fo.filled += size;  // the sizes of a folder's streams add up to its own
      }
    }
    // A directory is listed by its path, as the other formats list theirs.
    if (directory) name += '\\';
    f.SetUnixMode(unixMode);
    f.AddEntry(size, packed, hasTime ? FileTimeToDos(ft) : -1, crc, attr, name, host, NameForm::kMemberName,
               NameCharset::kUtf8);
  }
}

enum class Decoded { kOk, kDamaged, kEncrypted, kUnsupported };

#ifdef ARV_HAVE_LZMA
// Decodes one LZMA or LZMA2 stream of `packed` bytes at `at` into out,
// whose size is what the folder unpacks to. The dictionary need be no
// larger than that, whatever the stream's properties ask for.
bool DecodeLzma(ReaderFrame& f, std::int64_t at, std::int64_t packed, const Folder& fo, std::vector<u8>& out) {
  lzma_filter filters[2] = {};
  filters[0].id = fo.method == kMethodLzma ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA2;
  filters[1].id = LZMA_VLI_UNKNOWN;
  if (!fo.props ||
      lzma_properties_decode(&filters[0], nullptr, fo.props, static_cast<std::size_t>(fo.propsSize)) != LZMA_OK)
    return false;
  auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
  const u32 needed = std::max<u32>(LZMA_DICT_SIZE_MIN, static_cast<u32>(out.size()));
  options->dict_size = std::min<u32>(options->dict_size, needed);
  lzma_stream z = LZMA_STREAM_INIT;
  bool ok = lzma_raw_decoder(&z, filters) == LZMA_OK;
  std::vector<u8> in(65536);
  std::int64_t remaining = packed;
  f.SeekTo(at);
  z.next_out = out.data();
  z.avail_out = out.size();
  int idle = 0;
  while (ok && z.avail_out > 0) {
    if (z.avail_in == 0 && remaining > 0) {
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(remaining, std::int64_t{65536}));
      std::size_t got = f.ReadBlock(in.data(), want);
      if (got == 0) break;
      remaining -= static_cast<std::int64_t>(got);
      z.next_in = in.data();
      z.avail_in = got;
    }
    const std::size_t before = z.avail_in + z.avail_out;
    lzma_ret r = lzma_code(&z, remaining == 0 && z.avail_in == 0 ? LZMA_FINISH : LZMA_RUN);
    if (r == LZMA_STREAM_END) break;
    if (r != LZMA_OK) ok = false;
    // Neither input taken nor output given twice over: the stream is stuck.
    idle = z.avail_in + z.avail_out == before ? idle + 1 : 0;
    if (idle >= 2) ok = false;
  }
  ok = ok && z.avail_out == 0;
  lzma_end(&z);
  free(filters[0].options);
  return ok;
}
#endif

// Unpacks the end header that an encoded header describes.
Decoded DecodeHeader(ReaderFrame& f, const StreamsInfo& s, std::vector<u8>& out) {
  if (s.folders.empty() || s.packSizes.empty()) return Decoded::kDamaged;
  const Folder& fo = s.folders[0];
  if (fo.encrypted) return Decoded::kEncrypted;
  if (fo.numCoders != 1 || fo.numPack != 1) return Decoded::kUnsupported;
  if (static_cast<u64>(fo.unpacked) > kMaxHeader) return Decoded::kDamaged;
  std::int64_t at = kSignatureHeader + static_cast<std::int64_t>(s.packPos);
  const std::int64_t packed = s.packSizes[fo.firstPack];
  if (at > f.FileSize() - f.archive.dataOffset || packed > f.FileSize()) return Decoded::kDamaged;
  at += f.archive.dataOffset;
  out.assign(static_cast<std::size_t>(fo.unpacked), 0);
  if (fo.method == kMethodCopy) {
    if (packed < fo.unpacked) return Decoded::kDamaged;
    f.SeekTo(at);
    if (f.ReadBlock(out.data(), out.size()) != out.size()) return Decoded::kDamaged;
  } else if (fo.method == kMethodLzma || fo.method == kMethodLzma2) {
#ifdef ARV_HAVE_LZMA
    if (!DecodeLzma(f, at, packed, fo, out)) return Decoded::kDamaged;
#else
    return Decoded::kUnsupported;
#endif
  } else {
    return Decoded::kUnsupported;
  }
  if (fo.crcDefined && Crc32(out.data(), out.size()) != fo.crc) f.Damaged(DamageReason::kCheckFailed, at);
  return Decoded::kOk;
}

bool ReadHeader(ReaderFrame& f, Cursor& c) {
  StreamsInfo main;
  FilesInfo files;
  bool haveFiles = false;
  for (u64 id = Number(c); id != kEnd; id = Number(c)) {
    if (c.Short()) return false;
    if (id == kArchiveProperties) {
      for (u64 t = Number(c); t != 0 && !c.Short(); t = Number(c)) c.Skip(Number(c));
    } else if (id == kAdditionalStreamsInfo) {
      StreamsInfo unused;
      if (!ReadStreamsInfo(c, unused)) return false;
    } else if (id == kMainStreamsInfo) {
      if (!ReadStreamsInfo(c, main)) {
        // An archive of more blocks or files than are kept is no damage;
        // it lists none of them.
        if (main.tooMany) {
          f.Mark(Status::kTooManyEntries);
          return true;
        }
        return false;
      }
    } else if (id == kFilesInfo) {
      if (!ReadFilesInfo(c, files)) return false;
      haveFiles = true;
    } else {
      return false;
    }
  }
  if (haveFiles) AddFiles(f, files, main);
  return !c.Short();
}

}  // namespace

// The six signature bytes and major version 0.
bool IsSevenZipArchive(const Probe& p, host::File&, std::int64_t&) {
  return p.At(0, "7z\xBC\xAF\x27\x1C") && p.bytes[kMajorVersion] == 0;
}

void ReadSevenZip(ReaderFrame& f) {
  Archive& archive = f.archive;
  f.Mark(Status::kCrc32);
  f.SeekData(0);
  u8 sh[kSignatureHeader];
  f.ReadBlock(sh, kSignatureHeader);
  // The start header's CRC covers the end header's offset, size and CRC.
  const u32 startCrc = Le32(sh + kStartHeaderCrc);
  if (startCrc != Crc32(sh + kNextHeaderOffset, kSignatureHeader - kNextHeaderOffset))
    f.Damaged(DamageReason::kCheckFailed, archive.dataOffset);
  auto get64 = [&](int at) {
    return u64{Le32(sh + at)} | u64{Le32(sh + at + 4)} << 32;
  };
  const u64 offset = get64(kNextHeaderOffset), size = get64(kNextHeaderSize);
  // What the file holds after the signature header.
  const std::int64_t room = std::max<std::int64_t>(0, f.FileSize() - archive.dataOffset - kSignatureHeader);
  f.SetArchiver();
  if (size == 0) return;  // an archive without members
  if (size > kMaxHeader) {
    f.Damaged(DamageReason::kOutOfRange, archive.dataOffset);
    return;
  }
  // The end header, which holds the directory, lies beyond the end of the
  // file: the file was cut (or its start header is damaged, which its CRC
  // has said already).
  if (offset > static_cast<u64>(room) || size > static_cast<u64>(room) - offset) {
    f.Truncated();
    return;
  }
  std::vector<u8> header(static_cast<std::size_t>(size));
  f.SeekData(kSignatureHeader + static_cast<std::int64_t>(offset));
  f.ReadBlock(header.data(), header.size());
  if (Le32(sh + kNextHeaderCrc) != Crc32(header.data(), header.size()))
    f.Damaged(DamageReason::kCheckFailed, archive.dataOffset + kSignatureHeader + static_cast<std::int64_t>(offset));

  for (int level = 0;; ++level) {
    Cursor c(header.data(), header.size());
    u64 id = Number(c);
    if (id == kHeader) {
      if (!ReadHeader(f, c)) f.Damaged(DamageReason::kNotAHeader, -1);
      return;
    }
    if (id != kEncodedHeader || level == kMaxHeaderLevels) break;
    StreamsInfo s;
    if (!ReadStreamsInfo(c, s)) break;
    std::vector<u8> decoded;
    switch (DecodeHeader(f, s, decoded)) {
      case Decoded::kOk:
        header.swap(decoded);
        continue;
      case Decoded::kEncrypted:
        // The directory itself is encrypted: nothing can be listed.
        f.Mark(Status::kPassworded);
        return;
      case Decoded::kUnsupported:
        // A header packed in a way this program does not unpack.
        f.Mark(Status::kEncoded);
        return;
      case Decoded::kDamaged:
        break;
    }
    break;
  }
  f.Damaged(DamageReason::kUndecodable, -1);
}

}  // namespace arv
