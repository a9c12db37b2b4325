#include "identify/identify.h"

#include <cstring>
#include <algorithm>

#include "common/text.h"
#include "host/path.h"

namespace arv {

namespace {

struct Probe {
  u8 header[512];
  std::size_t got = 0;
  u8 macData[80];
  std::string ext;
  std::int64_t fileSize = 0;

  u16 w(int i) const { return Get16(header + i); }
  bool At(int off, std::string_view bytes) const {
    return std::memcmp(header + off, bytes.data(), bytes.size()) == 0;
  }
  bool MacAt(int off, std::string_view bytes) const {
    return std::memcmp(macData + off, bytes.data(), bytes.size()) == 0;
  }
};

using namespace std::string_view_literals;

// A signature rule: the FormatId it gives (0 = no match) and the
// dataOffset it sets (-1 = leaves it).
struct Rule {
  u16 (*test)(const Probe&);
  i32 dataOffset = -1;
};

bool AllIn(const u8* p, int n, const char* set) {
  for (int i = 0; i < n; ++i)
    if (p[i] == 0 || !std::strchr(set, p[i])) return false;
  return true;
}

// The signature rules in the order they are tried; the first that matches
// wins. Strong signatures come first, weak single-byte ones (ARC's 0x1A,
// compress's 0x1F) late, and the MacBinary forms last.
const Rule kRules[] = {
    {[](const Probe& p) -> u16 { return p.ext == ".QEZ" && p.w(0) < 509 && p.header[p.w(0) + 2] == 0 ? 24 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "\x1AST"sv) || p.At(0, "\x1AHP"sv) ? 6 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(2, "\0\0"sv) && p.ext == ".CPZ" ? 15 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "PK\x03\x04"sv) ? 3 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "HPAK"sv) ? 4 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "HLSQZ"sv) ? 5 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "\x91\x33HF"sv) ? 7 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "\x60\xEA"sv) ? 8 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "HA"sv) ? 9 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "RE~^"sv) ? 44 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(20, "\xDC\xA7\xC4\xFD"sv) ? 10 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "UC2"sv) ? 31 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(3, "LH"sv) ? 20 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(2, "-lh"sv) ? 11 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(2, "-lz"sv) ? 25 : 0; }},
    {[](const Probe& p) -> u16 {
       std::string s = LowerCopy(std::string(reinterpret_cast<const char*>(p.header + 5), 6));
       return s == "$lharc" || s == "$lhice" ? 11 : 0;
     },
     1263},
    {[](const Probe& p) -> u16 { return p.header[0] == 0x1A ? 2 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "\0           \0\0"sv) ? 12 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "\x01ZPK\x01"sv) ? 13 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "\x1F\x8B"sv) ? 17 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "\x19\x01\x02\x02\x01"sv) ? 40 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "\x1F\x9F"sv) ? 18 : 0; }},
    {[](const Probe& p) -> u16 { return p.header[0] == 0x1F ? 14 : 0; }},
    {[](const Probe& p) -> u16 {
       if (!p.At(0, "\x76\xFF"sv)) return 0;
       return p.At(51, "\x77\xFF\x78\xFF"sv) ? 33 : 16;
     }},
    {[](const Probe& p) -> u16 { return p.At(0, "\xAD\x36"sv) ? 35 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "LM"sv) ? 36 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "JRchive"sv) ? 34 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "N\xF5" "F"sv) ? 42 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "\x93\xB9"sv) ? 43 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "\x84\x8C"sv) ? 1024 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "FR"sv) ? 30 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "PP"sv) || p.At(0, "PX"sv) ? 45 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "\xB4L\xCD!"sv) ? 19 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "SZDD"sv) ? 1027 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "\xA8MP\xA8"sv) ? 1028 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "\xCD sLiM"sv) ? 1029 : 0; }},
    {[](const Probe& p) -> u16 { return p.fileSize % 512 == 0 && TarHeaderPlausible(p.header) ? 22 : 0; }},
    {[](const Probe& p) -> u16 { return AllIn(p.header, 34, "0123456789abcdef") && p.ext == ".LIF" ? 21 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "DMS!"sv) ? 128 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "MDmd"sv) ? 38 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "SIT!"sv) ? 2562 : 0; }},
    {[](const Probe& p) -> u16 { return p.At(0, "DDAR"sv) ? 2567 : 0; }},
    // MacBinary: bytes 65..68 of the 128-byte header are the file type, the
    // data fork starts at 128.
    {[](const Probe& p) -> u16 { return p.MacAt(0, "SIT!"sv) && p.At(65, "SIT!"sv) ? 2562 : 0; }, 128},
    {[](const Probe& p) -> u16 { return p.MacAt(0, "DDAR"sv) && p.At(65, "APPLDSEA"sv) ? 2567 : 0; }, 128},
    {[](const Probe& p) -> u16 { return p.At(0, "\x01\x01"sv) ? 2563 : 0; }},
    {[](const Probe& p) -> u16 { return p.MacAt(0, "\x01\x01"sv) && p.At(65, "PACTCPCT"sv) ? 2563 : 0; }, 128},
    {[](const Probe& p) -> u16 { return p.MacAt(0, "\x01\x01"sv) && p.At(65, "APPL"sv) ? 2565 : 0; }, 128},
    {[](const Probe& p) -> u16 { return p.At(0, "PM"sv) ? 2566 : 0; }},
    {[](const Probe& p) -> u16 { return p.MacAt(0, "PM"sv) && p.At(65, "PIT "sv) ? 2566 : 0; }, 128},
};

// Offsets at which known self-extracting stubs place their archive.
struct StubGroup {
  u16 formatId;
  std::initializer_list<i32> offsets;
  u16 (*test)(const u8*);  // FormatId when the 32 bytes hold the archive
};

const StubGroup kStubs[] = {
    {3, {2934, 3002, 12784, 15349, 15770, 28374, 30948},
     [](const u8* b) -> u16 { return b[0] == 'P' && b[1] == 'K' ? 3 : 0; }},
    {8, {5345, 5377, 5523, 5763, 5779, 6017, 14666, 14778, 14858, 14972, 15104, 15106, 15202, 17026, 16959},
     [](const u8* b) -> u16 { return b[0] == 0x60 && b[1] == 0xEA && Get16(b + 2) < 2601 ? 8 : 0; }},
    {11, {649, 1295, 1635, 1636, 1702, 1704, 1870, 1945, 2569},
     [](const u8* b) -> u16 {
       if (std::memcmp(b + 2, "-lh", 3) == 0) return 11;
       return std::memcmp(b + 2, "-lz", 3) == 0 ? 25 : 0;
     }},
    {5, {13434, 13474, 13703, 19987, 20640, 22956},
     [](const u8* b) -> u16 { return std::memcmp(b, "HLSQZ", 5) == 0 ? 5 : 0; }},
    {2, {6867, 7716, 8601, 9758, 13138}, [](const u8* b) -> u16 { return b[0] == 0x1A ? 2 : 0; }},
    {13, {12341, 23786}, [](const u8* b) -> u16 { return std::memcmp(b, "\x01ZPK\x01", 5) == 0 ? 13 : 0; }},
    {36, {13250}, [](const u8* b) -> u16 { return b[0] == 'L' && b[1] == 'M' ? 36 : 0; }},
    {34, {16202}, [](const u8* b) -> u16 { return std::memcmp(b, "JRchive", 7) == 0 ? 34 : 0; }},
};

bool DwcAtEnd(host::File& f, std::int64_t size) {
  u8 tail[32] = {};
  f.Seek(size - 32);
  f.Read(tail, 32);
  return std::memcmp(tail + 29, "DWC", 3) == 0;
}

void ScanSelfExtractor(Catalog& cat, std::int64_t size) {
  cat.formatId = 0;
  for (const StubGroup& g : kStubs) {
    if (cat.formatId != 0) break;
    for (i32 off : g.offsets) {
      u8 b[32];
      cat.file.Seek(off);
      if (cat.file.Read(b, 32) != 32) continue;
      if (u16 id = g.test(b)) {
        cat.formatId = id;
        cat.dataOffset = off;
      }
    }
  }
  if (cat.formatId == 0 && DwcAtEnd(cat.file, size)) {
    cat.formatId = 23;
    cat.dataOffset = 1;  // the directory is found from the end; this marks the stub
  }
  if (cat.formatId == 0) cat.formatId = 1;
}

}  // namespace

void Identify(Catalog& cat, const std::string& fileName) {
  host::File& f = cat.file;
  f.Open(fileName);
  Probe p;
  std::string dir, name;
  host::SplitDosName(fileName, dir, name, p.ext, std::string::npos, std::string::npos);
  p.fileSize = std::min<std::int64_t>(f.Size(), 0x7FFFFFFF);
  std::memset(p.header, 0, sizeof p.header);
  p.got = f.Read(p.header, 512);
  if (p.got < 32) {
    cat.damaged = true;
    f.Close();
    return;
  }
  if (p.got == 512) std::memcpy(p.macData, p.header + 128, 80);
  else std::memset(p.macData, 0, 80);

  std::int64_t exeEnd = 0;
  bool mayScan = true;
  if (p.w(0) == 0x5A4D || p.w(0) == 0x4D5A) {
    u16 pages = p.w(4);
    // A page count of 0 describes an image longer than any file.
    exeEnd = pages == 0 ? std::int64_t{0x7FFFFFFF} : (std::int64_t{pages} - 1) * 512 + p.w(2);
    cat.formatId = 1;
    if (p.fileSize > exeEnd) {
      f.Seek(exeEnd);
      cat.dataOffset = static_cast<i32>(exeEnd);
      p.got = f.Read(p.header, 512);
    } else {
      std::memset(p.header, 0, sizeof p.header);
      mayScan = false;
    }
  }

  for (const Rule& r : kRules) {
    if (u16 id = r.test(p)) {
      cat.formatId = id;
      if (r.dataOffset >= 0) cat.dataOffset = r.dataOffset;
      f.Close();
      return;
    }
  }

  if (exeEnd != 0 && mayScan) {
    ScanSelfExtractor(cat, p.fileSize);
  } else {
    bool text = true;
    for (std::size_t i = 0; i < p.got && text; ++i) {
      u8 b = p.header[i];
      text = (b >= 0x20 && b <= 0x7E) || b == 9 || b == 10 || b == 13;
    }
    if (text) cat.formatId = 1025;
    else if (p.header[0] == 27 && p.header[1] == '[') cat.formatId = 1026;
    else if (DwcAtEnd(f, p.fileSize)) cat.formatId = 23;
    if (cat.formatId == 0 && p.fileSize > 608) {
      u8 b[32] = {};
      f.Seek(533);
      f.Read(b, 32);
      if (std::memcmp(b, "LARC", 4) == 0) {
        cat.formatId = 25;
        cat.dataOffset = 594;
      }
    }
  }
  f.Close();
}

}  // namespace arv
