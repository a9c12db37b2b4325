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
void ReadBzip2(ReaderFrame&);
void ReadXz(ReaderFrame&);
void ReadZstd(ReaderFrame&);
void ReadLzip(ReaderFrame&);
void ReadLz4(ReaderFrame&);
void ReadAr(ReaderFrame&);
void ReadCpio(ReaderFrame&);
// Handlers of this table that are not archive readers (dispatch.cpp).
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
    {F::kHpack, H::kLater, "HPACK", 32, nullptr},
    {F::kSqz, H::kReader, nullptr, 47, ReadSqz},
    {F::kHyper, H::kLater, "Hyper", 31, nullptr},
    {F::kHap, H::kLater, "Hamarsoft HAP v3", 30, nullptr},
    {F::kArj, H::kReader, nullptr, 20, ReadArj},
    {F::kHa, H::kLater, "HA", 29, nullptr},
    {F::kZoo, H::kReader, nullptr, 51, ReadZoo},
    {F::kLha, H::kReader, nullptr, 39, ReadLha},
    {F::kLbr, H::kReader, "Novosielski", 36, ReadLbr},
    {F::kZiLite, H::kLater, "Zi-Lite", 52, nullptr},
    {F::kCompress, H::kReader, nullptr, 21, ReadCompress},
    {F::kCpShrink, H::kLater, "CP-Shrink", 23, nullptr},
    {F::kSq, H::kReader, "SQ", 49, ReadSq},
    {F::kGzip, H::kReader, "GNU Zip", 28, ReadGzip},
    {F::kFreeze, H::kSingleFile, "Unix Freeze v2.3", 27, nullptr},
    {F::kDiet, H::kSingleFile, "Diet v1", 24, nullptr},
    {F::kLhaAt3, H::kReader, nullptr, 39, ReadLha},
    {F::kKnowledgeDynamics, H::kLater, "Knowledge Dynamics", 38, nullptr},
    {F::kTar, H::kReader, "Unix TAR", 53, ReadTar},
    {F::kDwc, H::kReader, "DWC", 25, ReadDwc},
    {F::kQueasy, H::kReader, "Queasy", 44, ReadQueasy},
    {F::kLarc, H::kReader, "LArc", 57, ReadLha},
    {F::kAr7, H::kNothing, "AR7", 18, nullptr},
    {F::kWinFreeze, H::kReader, "Windows Freeze", 33, ReadWindowsFreeze},
    {F::kUc2, H::kReader, "UltraCompressor", 48, ReadUc2},
    {F::kCodec, H::kLater, "CoDec", 55, nullptr},
    {F::kJrchive, H::kLater, "JRchive", 56, nullptr},
    {F::kAmg, H::kLater, "AMG", 62, nullptr},
    {F::kLimit, H::kReader, nullptr, 63, ReadLimit},
    {F::kMdcd, H::kLater, "MDCD", 66, nullptr},
    {F::kYabba, H::kSingleFile, "Yabba", 64, nullptr},
    {F::kShrinkIt, H::kLater, "ShrinkIt", 65, nullptr},
    {F::kSplint, H::kReader, "Splint", 67, ReadSplint},
    {F::kRar, H::kReader, "RAR", 68, ReadRar},
    {F::kPowerPacker, H::kSingleFile, "PowerPacker", 69, nullptr},
    {F::kPmarc, H::kReader, "PMarc", 70, ReadLha},
    {F::kBzip2, H::kReader, "bzip2", 78, ReadBzip2},
    {F::kXz, H::kReader, "xz", 79, ReadXz},
    {F::kZstd, H::kReader, "Zstandard", 80, ReadZstd},
    {F::kLzip, H::kReader, "lzip", 81, ReadLzip},
    {F::kLz4, H::kReader, "LZ4", 82, ReadLz4},
    {F::kAr, H::kReader, "Unix AR", 83, ReadAr},
    {F::kCpio, H::kReader, "Unix CPIO", 84, ReadCpio},
    {F::kDms, H::kEncoded, "DMS", 61, nullptr},
    {F::kPgp, H::kEncoded, "PGP Encrypted", 41, nullptr},
    {F::kAsciiText, H::kReader, "ASCII Text", 16, ReadAsciiText},
    {F::kEscapeText, H::kNothing, nullptr, 0, nullptr},
    {F::kMsCompress, H::kEncoded, "MS Compress", 26, nullptr},
    {F::kKboom, H::kEncoded, "KBoom v1.1", 35, nullptr},
    {F::kSlim, H::kEncoded, "Slim", 45, nullptr},
    {F::kStuffIt, H::kLater, "StuffIt", 46, nullptr},
    {F::kCompactPro, H::kLater, "Compact Pro", 22, nullptr},
    {F::kBinHex, H::kNothing, "BinHex", 58, nullptr},
    {F::kCompactProSea, H::kLater, "Compact Pro", 22, nullptr},
    {F::kPackIt, H::kLater, "PackIt", 42, nullptr},
    {F::kDiskDoubler, H::kLater, "DiskDoubler", 60, nullptr},
};

}  // namespace

const FormatInfo* LookupFormat(FormatId id) {
  for (const FormatInfo& f : kFormats)
    if (f.id == id) return &f;
  return nullptr;
}

}  // namespace arv
