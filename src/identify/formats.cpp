#include "identify/formats.h"

namespace arv {

// Directory readers, one source file each.
void ReadZip(ReaderFrame&);
void ReadArc(ReaderFrame&);
void ReadArj(ReaderFrame&);
void ReadLha(ReaderFrame&);
void ReadZoo(ReaderFrame&);
void ReadRar(ReaderFrame&);
void ReadGzip(ReaderFrame&);
void ReadTar(ReaderFrame&);
void ReadLbr(ReaderFrame&);
void ReadLimit(ReaderFrame&);
void ReadSqz(ReaderFrame&);
void ReadUc2(ReaderFrame&);
void ReadDwc(ReaderFrame&);
void ReadQueasy(ReaderFrame&);
void ReadWindowsFreeze(ReaderFrame&);
void ReadSq(ReaderFrame&);
void ReadSplint(ReaderFrame&);
void ReadPackIt(ReaderFrame&);
void ReadShrinkIt(ReaderFrame&);
void ReadAmg(ReaderFrame&);
void ReadCoDec(ReaderFrame&);
void ReadMdcd(ReaderFrame&);
void ReadZiLite(ReaderFrame&);
void ReadKnowledgeDynamics(ReaderFrame&);
void ReadHa(ReaderFrame&);
void ReadHap(ReaderFrame&);
void ReadHpack(ReaderFrame&);
void ReadHyper(ReaderFrame&);
void ReadJrchive(ReaderFrame&);
void ReadStuffIt(ReaderFrame&);
void ReadCompactPro(ReaderFrame&);
void ReadCpShrink(ReaderFrame&);
void ReadDiskDoubler(ReaderFrame&);
void ReadCab(ReaderFrame&);
void ReadSevenZip(ReaderFrame&);
void ReadIso9660(ReaderFrame&);
void ReadStuffIt5(ReaderFrame&);
void ReadRar4(ReaderFrame&);
void ReadRar5(ReaderFrame&);
void ReadAce(ReaderFrame&);
void ReadBzip2(ReaderFrame&);
void ReadXz(ReaderFrame&);
void ReadZstd(ReaderFrame&);
void ReadLzip(ReaderFrame&);
void ReadLz4(ReaderFrame&);
void ReadAr(ReaderFrame&);
void ReadCpio(ReaderFrame&);
void ReadFat(ReaderFrame&);
void ReadHfs(ReaderFrame&);
void ReadCpmDisk(ReaderFrame&);
void ReadC64(ReaderFrame&);
void ReadAdf(ReaderFrame&);
void ReadDms(ReaderFrame&);
void ReadLzx(ReaderFrame&);
// Unix compress (one member, or the tar inside with -mz), and text, which
// -mt searches for BinHex and AR7 blocks.
void ReadCompress(ReaderFrame&);
void ReadAsciiText(ReaderFrame&);

namespace {

using H = Handling;
using F = FormatId;

// Every FormatId the program knows, with the archiver text where the format
// fixes it and the result code it stores. A reader that builds its own
// text (with a version, say) still takes the row's code; variants that
// carry codes of their own (PAK, SAR, AR, LArc) pass them.
const FormatInfo kFormats[] = {
    {F::kNone, H::kNothing, nullptr, 0, nullptr},
    {F::kExecutable, H::kNothing, nullptr, 0, nullptr},
    {F::kArc, H::kReader, nullptr, 19, ReadArc},
    {F::kZip, H::kReader, nullptr, 50, ReadZip},
    {F::kHpack, H::kReader, "HPACK", 32, ReadHpack, true},
    {F::kSqz, H::kReader, nullptr, 47, ReadSqz},
    {F::kHyper, H::kReader, "Hyper", 31, ReadHyper},
    {F::kHap, H::kReader, "Hamarsoft HAP v3", 30, ReadHap},
    {F::kArj, H::kReader, nullptr, 20, ReadArj},
    {F::kHa, H::kReader, "HA", 29, ReadHa},
    {F::kZoo, H::kReader, nullptr, 51, ReadZoo},
    {F::kLha, H::kReader, nullptr, 39, ReadLha},
    {F::kLbr, H::kReader, "Novosielski", 36, ReadLbr},
    {F::kZiLite, H::kReader, "Zi-Lite", 52, ReadZiLite},
    {F::kCompress, H::kReader, nullptr, 21, ReadCompress},
    {F::kCpShrink, H::kReader, "CP-Shrink", 23, ReadCpShrink},
    {F::kSq, H::kReader, "SQ", 49, ReadSq},
    {F::kGzip, H::kReader, "GNU Zip", 28, ReadGzip},
    {F::kFreeze, H::kSingleFile, "Unix Freeze v2.3", 27, nullptr},
    {F::kDiet, H::kSingleFile, "Diet v1", 24, nullptr},
    {F::kLhaAt3, H::kReader, nullptr, 39, ReadLha},
    {F::kKnowledgeDynamics, H::kReader, "Knowledge Dynamics", 38, ReadKnowledgeDynamics},
    {F::kTar, H::kReader, "Unix TAR", 53, ReadTar},
    {F::kDwc, H::kReader, "DWC", 25, ReadDwc},
    {F::kQueasy, H::kReader, "Queasy", 44, ReadQueasy},
    {F::kLarc, H::kReader, "LArc", 57, ReadLha},
    // Set after reading, by the scan of a text file with -mt; no reader.
    {F::kAr7, H::kNothing, "AR7", 18, nullptr},
    {F::kWinFreeze, H::kReader, "Windows Freeze", 33, ReadWindowsFreeze},
    {F::kUc2, H::kReader, "UltraCompressor", 48, ReadUc2},
    {F::kCodec, H::kReader, nullptr, 55, ReadCoDec},
    {F::kJrchive, H::kReader, "JRchive", 56, ReadJrchive},
    {F::kAmg, H::kReader, nullptr, 62, ReadAmg},
    {F::kLimit, H::kReader, nullptr, 63, ReadLimit},
    {F::kMdcd, H::kReader, nullptr, 66, ReadMdcd},
    {F::kYabba, H::kSingleFile, "Yabba", 64, nullptr},
    {F::kShrinkIt, H::kReader, "ShrinkIt/NuFX", 65, ReadShrinkIt},
    {F::kSplint, H::kReader, "Splint", 67, ReadSplint},
    {F::kRar, H::kReader, "RAR", 68, ReadRar},
    {F::kPowerPacker, H::kSingleFile, "PowerPacker", 69, nullptr},
    {F::kPmarc, H::kReader, "PMarc", 70, ReadLha},
    {F::kCab, H::kReader, "CAB", 74, ReadCab, true},
    {F::kSevenZip, H::kReader, "7z", 75, ReadSevenZip, true},
    {F::kIso9660, H::kReader, "ISO 9660", 76, ReadIso9660, true},
    {F::kStuffIt5, H::kReader, "StuffIt 5", 77, ReadStuffIt5, true},
    // Formats that came after the DOS table; the readers name their
    // versions.
    {F::kRar4, H::kReader, nullptr, 71, ReadRar4},
    {F::kRar5, H::kReader, nullptr, 72, ReadRar5, true},
    {F::kAce, H::kReader, nullptr, 73, ReadAce},
    {F::kBzip2, H::kReader, "bzip2", 78, ReadBzip2},
    {F::kXz, H::kReader, "xz", 79, ReadXz},
    {F::kZstd, H::kReader, "Zstandard", 80, ReadZstd},
    {F::kLzip, H::kReader, "lzip", 81, ReadLzip},
    {F::kLz4, H::kReader, "LZ4", 82, ReadLz4},
    {F::kAr, H::kReader, "Unix AR", 83, ReadAr},
    {F::kCpio, H::kReader, "Unix CPIO", 84, ReadCpio},
    // Disk images: the readers name the variant.
    {F::kFat, H::kReader, nullptr, 85, ReadFat, true},
    {F::kHfs, H::kReader, nullptr, 86, ReadHfs, true},
    // The readers name the disk format.
    {F::kCpmDisk, H::kReader, "CP/M Disk Image", 89, ReadCpmDisk},
    {F::kC64, H::kReader, "C64 Disk Image", 90, ReadC64},
    {F::kAdf, H::kReader, "Amiga ADF", 87, ReadAdf, true},
    {F::kLzx, H::kReader, "LZX", 88, ReadLzx},
    {F::kDms, H::kReader, "DMS", 61, ReadDms},
    {F::kPgp, H::kEncoded, "PGP Encrypted", 41, nullptr},
    {F::kAsciiText, H::kReader, "ASCII Text", 16, ReadAsciiText},
    {F::kEscapeText, H::kNothing, nullptr, 0, nullptr},
    {F::kMsCompress, H::kEncoded, "MS Compress", 26, nullptr},
    {F::kKboom, H::kEncoded, "KBoom v1.1", 35, nullptr},
    {F::kSlim, H::kEncoded, "Slim", 45, nullptr},
    {F::kStuffIt, H::kReader, "StuffIt!", 46, ReadStuffIt},
    {F::kCompactPro, H::kReader, "Compact-Pro", 22, ReadCompactPro},
    // Set after reading, by the scan of a text file with -mt; no reader.
    {F::kBinHex, H::kNothing, "BinHex", 58, nullptr},
    {F::kCompactProSea, H::kReader, "Compact-Pro", 22, ReadCompactPro},
    {F::kPackIt, H::kReader, nullptr, 42, ReadPackIt},
    {F::kDiskDoubler, H::kReader, "DiskDoubler", 60, ReadDiskDoubler},
};

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and the caller
// must not free it. For kLarc, for example, the search passes the ReadLha rows of kLha and
// kLhaAt3, since it compares ids and not readers, and returns the row with code 57.
const FormatInfo* LookupFormat(FormatId id) {
  // Iterating by reference matters: with a copy, the address returned would be that of a local
  // that is gone after the return. The first match wins, so a second row with the same id would
  // never be reached.
  for (const FormatInfo& f : kFormats)
    if (f.id == id) return &f;
  // Callers must allow for null: DispatchReader then returns before building a frame, and
  // ReadArchiveAhead still opens and closes the file and returns true.
  return nullptr;
}

InnerFormat InnerRow(FormatId id) {
  const FormatInfo* f = LookupFormat(id);
  return f ? InnerFormat{f->archiver, f->resultCode, f->read} : InnerFormat{};
}

}  // namespace arv
