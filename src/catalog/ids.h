// The named codes every subsystem shares: FormatId, the 16-bit code of what
// identification found (its high byte is the family), and the host system
// of a member. The numbers are those the program's result codes, raw list
// and exit codes are built on; the format table (identify/formats.cpp) has
// a row for every FormatId.
#pragma once
#include "common/types.h"

namespace arv {

enum class FormatId : u16 {
  kNone = 0,        // not identified
  kExecutable = 1,  // an executable without a recognised archive
  kArc = 2,
  kZip = 3,
  kHpack = 4,
  kSqz = 5,
  kHyper = 6,
  kHap = 7,
  kArj = 8,
  kHa = 9,
  kZoo = 10,
  kLha = 11,  // method "-lh"
  kLbr = 12,
  kZiLite = 13,
  kCompress = 14,
  kCpShrink = 15,
  kSq = 16,
  kGzip = 17,
  kFreeze = 18,
  kDiet = 19,
  kLhaAt3 = 20,  // the LHA family with "LH" at offset 3
  kKnowledgeDynamics = 21,
  kTar = 22,
  kDwc = 23,
  kQueasy = 24,
  kLarc = 25,  // method "-lz"
  kAr7 = 26,
  kWinFreeze = 30,
  kUc2 = 31,
  kCodec = 33,
  kJrchive = 34,
  kAmg = 35,
  kLimit = 36,
  kMdcd = 38,
  kYabba = 40,
  kShrinkIt = 42,
  kSplint = 43,
  kRar = 44,
  kPowerPacker = 45,
  // Formats beyond the DOS program's table, identified only when none of
  // its rules matched.
  kPmarc = 46,
  kRar4 = 47,  // RAR 1.5 to 4, "Rar!" 0x1A 0x07 0x00
  kRar5 = 48,  // "Rar!" 0x1A 0x07 0x01 0x00
  kAce = 49,
  kCab = 50,
  kSevenZip = 51,
  kIso9660 = 52,
  kStuffIt5 = 53,
  kBzip2 = 54,
  kXz = 55,
  kZstd = 56,
  kLzip = 57,
  kLz4 = 58,
  kAr = 59,
  kCpio = 60,
  kFat = 61,  // FAT12, FAT16 and FAT32 disk images, also partitioned
  kHfs = 62,  // Macintosh HFS volumes, raw or in a DiskCopy 4.2 image
  kAdf = 63,
  kLzx = 64,
  kCpmDisk = 65,  // raw images of common formats, Amstrad DSK containers
  kC64 = 66,      // D64, D71, D81 disk and T64 tape images
  kDms = 0x0080,
  kPgp = 0x0400,
  kAsciiText = 0x0401,
  kEscapeText = 0x0402,  // text starting with ESC "["
  kMsCompress = 0x0403,
  kKboom = 0x0404,
  kSlim = 0x0405,
  kStuffIt = 0x0A02,
  kCompactPro = 0x0A03,
  kBinHex = 0x0A04,  // a BinHex-encoded Macintosh file
  kCompactProSea = 0x0A05,
  kPackIt = 0x0A06,
  kDiskDoubler = 0x0A07,
};

// FormatId families (the high byte).
enum class Family : u8 { kPc = 0x00, kNotArchive = 0x04, kMac = 0x0A };

constexpr u16 Code(FormatId id) { return static_cast<u16>(id); }
constexpr Family FamilyOf(FormatId id) { return static_cast<Family>(Code(id) >> 8); }
// Identified as something: neither unknown nor a bare executable.
constexpr bool Identified(FormatId id) { return Code(id) > Code(FormatId::kExecutable); }

// Host operating system of a member, as the Host-OS column names it.
enum class HostOs : u8 {
  kUnknown = 0,
  kDos = 1,
  kUnix = 2,
  kAmiga = 3,
  kMac = 4,
  kOs2 = 5,
  kAppleGs = 6,
  kAtariSt = 7,
  kVms = 8,
  kPrimos = 9,
  kArchimedes = 10,
  kVmCms = 11,
  kZSystem = 12,
  kCpm = 13,
  kNext = 14,
};

// The name the Host-OS column and JSON give a host, or nullptr for one
// that is not known.
constexpr const char* HostOsName(HostOs host) {
  constexpr const char* kNames[] = {nullptr, "DOS",    "Unix",   "Amiga",    "Mac",  "OS/2", "Apple GS", "Atari ST",
                                    "VMS",   "PRIMOS", "Archim", "VM/CMS", "Z-System", "CP/M", "Next"};
  const auto i = static_cast<u8>(host);
  return i < sizeof kNames / sizeof kNames[0] ? kNames[i] : nullptr;
}

}  // namespace arv
