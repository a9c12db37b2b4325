// The rule order: the table's signature rules in the order they are tried
// (the first that matches wins; strong signatures first, weak single-byte
// ones such as ARC's 0x1A and compress's 0x1F late, the MacBinary forms
// last), the offsets of known self-extracting stubs, and the rules of the
// formats that came after the table. Adding a format is one reader file,
// one row in the format table (formats.cpp) and one line here.
#include "identify/rules.h"

namespace arv {

// Each format's test, from its reader's file.
bool IsQueasyArchive(const Probe&);
bool IsHyperArchive(const Probe&);
bool IsCpShrinkArchive(const Probe&);
bool IsZipArchive(const Probe&);
bool IsHpackArchive(const Probe&);
bool IsSqzArchive(const Probe&);
bool IsHapArchive(const Probe&);
bool IsArjArchive(const Probe&);
bool IsHaArchive(const Probe&);
bool IsRarArchive(const Probe&);
bool IsZooArchive(const Probe&);
bool IsUc2Archive(const Probe&);
bool IsLhaAt3Archive(const Probe&);
bool IsLhaArchive(const Probe&);
bool IsLarcArchive(const Probe&);
bool IsLharcSelfExtractor(const Probe&);
bool IsArcArchive(const Probe&);
bool IsLbrArchive(const Probe&);
bool IsZiLiteArchive(const Probe&);
bool IsGzipFile(const Probe&);
bool IsYabbaFile(const Probe&);
bool IsFreezeFile(const Probe&);
bool IsCompressFile(const Probe&);
bool IsCodecArchive(const Probe&);
bool IsSqFile(const Probe&);
bool IsAmgArchive(const Probe&);
bool IsLimitArchive(const Probe&);
bool IsJrchiveArchive(const Probe&);
bool IsShrinkItArchive(const Probe&);
bool IsSplintFile(const Probe&);
bool IsPgpFile(const Probe&);
bool IsWindowsFreezeArchive(const Probe&);
bool IsPowerPackerFile(const Probe&);
bool IsDietFile(const Probe&);
bool IsMsCompressFile(const Probe&);
bool IsKboomFile(const Probe&);
bool IsSlimFile(const Probe&);
bool IsTarArchive(const Probe&);
bool IsKnowledgeDynamicsArchive(const Probe&);
bool IsDmsFile(const Probe&);
bool IsMdcdArchive(const Probe&);
bool IsStuffItArchive(const Probe&);
bool IsDiskDoublerArchive(const Probe&);
bool IsCompactProArchive(const Probe&);
bool IsPackItArchive(const Probe&);
bool IsPackItData(const Probe&);

bool IsSplitZipArchive(const Probe&, host::File&, std::int64_t&);
bool IsPmarcArchive(const Probe&, host::File&, std::int64_t&);
bool IsModernTarArchive(const Probe&, host::File&, std::int64_t&);
bool IsUnevenTarArchive(const Probe&, host::File&, std::int64_t&);
bool IsRar4Archive(const Probe&, host::File&, std::int64_t&);
bool IsRar5Archive(const Probe&, host::File&, std::int64_t&);
bool IsAceArchive(const Probe&, host::File&, std::int64_t&);
bool IsCabArchive(const Probe&, host::File&, std::int64_t&);
bool IsSevenZipArchive(const Probe&, host::File&, std::int64_t&);
bool IsStuffIt5Archive(const Probe&, host::File&, std::int64_t&);
bool IsBzip2File(const Probe&, host::File&, std::int64_t&);
bool IsXzFile(const Probe&, host::File&, std::int64_t&);
bool IsZstdFile(const Probe&, host::File&, std::int64_t&);
bool IsLzipFile(const Probe&, host::File&, std::int64_t&);
bool IsLz4File(const Probe&, host::File&, std::int64_t&);
bool IsArArchive(const Probe&, host::File&, std::int64_t&);
bool IsCpioArchive(const Probe&, host::File&, std::int64_t&);
bool IsIso9660Image(const Probe&, host::File&, std::int64_t&);
bool IsPrefixedZipArchive(const Probe&, host::File&, std::int64_t&);
bool IsEmptyZipFile(const Probe&, host::File&, std::int64_t&);
bool IsEmptyZipArchive(const Probe&);
bool IsCompleteLhaHeader(const Probe&);
bool IsCompleteLarcHeader(const Probe&);
bool IsCpmDiskImage(const Probe&, host::File&, std::int64_t&);
bool IsC64Image(const Probe&, host::File&, std::int64_t&);
bool IsFatImage(const Probe&, host::File&, std::int64_t&);
bool IsHfsImage(const Probe&, host::File&, std::int64_t&);
bool IsAdfImage(const Probe&, host::File&, std::int64_t&);
bool IsLzxArchive(const Probe&, host::File&, std::int64_t&);

namespace {

using F = FormatId;

const Rule kRules[] = {
    {F::kQueasy, IsQueasyArchive},
    {F::kHyper, IsHyperArchive},
    {F::kCpShrink, IsCpShrinkArchive},
    {F::kZip, IsZipArchive},
    {F::kHpack, IsHpackArchive},
    {F::kSqz, IsSqzArchive},
    {F::kHap, IsHapArchive},
    {F::kArj, IsArjArchive},
    {F::kHa, IsHaArchive},
    {F::kRar, IsRarArchive},
    {F::kZoo, IsZooArchive},
    {F::kUc2, IsUc2Archive},
    {F::kLhaAt3, IsLhaAt3Archive},
    {F::kLha, IsLhaArchive},
    {F::kLarc, IsLarcArchive},
    {F::kLha, IsLharcSelfExtractor, 1263},
    {F::kArc, IsArcArchive},
    {F::kLbr, IsLbrArchive},
    {F::kZiLite, IsZiLiteArchive},
    {F::kGzip, IsGzipFile},
    {F::kYabba, IsYabbaFile},
    {F::kFreeze, IsFreezeFile},
    {F::kCompress, IsCompressFile},
    {F::kCodec, IsCodecArchive},
    {F::kSq, IsSqFile},
    {F::kAmg, IsAmgArchive},
    {F::kLimit, IsLimitArchive},
    {F::kJrchive, IsJrchiveArchive},
    {F::kShrinkIt, IsShrinkItArchive},
    {F::kSplint, IsSplintFile},
    {F::kPgp, IsPgpFile},
    {F::kWinFreeze, IsWindowsFreezeArchive},
    {F::kPowerPacker, IsPowerPackerFile},
    {F::kDiet, IsDietFile},
    {F::kMsCompress, IsMsCompressFile},
    {F::kKboom, IsKboomFile},
    {F::kSlim, IsSlimFile},
    {F::kTar, IsTarArchive},
    {F::kKnowledgeDynamics, IsKnowledgeDynamicsArchive},
    {F::kDms, IsDmsFile},
    {F::kMdcd, IsMdcdArchive},
    {F::kStuffIt, IsStuffItArchive},
    {F::kDiskDoubler, IsDiskDoublerArchive},
    // MacBinary: bytes 65..72 of the 128-byte header are the file type and
    // creator, the data fork starts at 128.
    {F::kStuffIt, IsStuffItArchive, 128, "SIT!"},
    {F::kDiskDoubler, IsDiskDoublerArchive, 128, "APPLDSEA"},
    {F::kCompactPro, IsCompactProArchive},
    {F::kCompactPro, IsCompactProArchive, 128, "PACTCPCT"},
    {F::kCompactProSea, IsCompactProArchive, 128, "APPL"},
    {F::kPackIt, IsPackItArchive},
    {F::kPackIt, IsPackItData, 128, "PIT "},
};

const StubGroup kStubs[] = {
    {{2934, 3002, 12784, 15349, 15770, 28374, 30948}, {{F::kZip, IsZipArchive}}},
    {{5345, 5377, 5523, 5763, 5779, 6017, 14666, 14778, 14858, 14972, 15104, 15106, 15202, 17026, 16959},
     {{F::kArj, IsArjArchive}}},
    {{649, 1295, 1635, 1636, 1702, 1704, 1870, 1945, 2569}, {{F::kLha, IsLhaArchive}, {F::kLarc, IsLarcArchive}}},
    {{13434, 13474, 13703, 19987, 20640, 22956}, {{F::kSqz, IsSqzArchive}}},
    {{6867, 7716, 8601, 9758, 13138}, {{F::kArc, IsArcArchive}}},
    {{12341, 23786}, {{F::kZiLite, IsZiLiteArchive}}},
    {{13250}, {{F::kLimit, IsLimitArchive}}},
    {{16202}, {{F::kJrchive, IsJrchiveArchive}}},
};

const LateRule kLateRules[] = {
    {F::kZip, IsSplitZipArchive},
    {F::kPmarc, IsPmarcArchive},
    {F::kTar, IsModernTarArchive},
    {F::kRar4, IsRar4Archive},
    {F::kRar5, IsRar5Archive},
    {F::kAce, IsAceArchive},
    {F::kCab, IsCabArchive},
    {F::kSevenZip, IsSevenZipArchive},
    {F::kStuffIt5, IsStuffIt5Archive},
    {F::kBzip2, IsBzip2File},
    {F::kXz, IsXzFile},
    {F::kZstd, IsZstdFile},
    {F::kLzip, IsLzipFile},
    {F::kLz4, IsLz4File},
    {F::kAr, IsArArchive},
    {F::kCpio, IsCpioArchive},
    {F::kIso9660, IsIso9660Image},
    {F::kZip, IsEmptyZipFile},
    // After the signature rules: it reads the end of the file.
    {F::kZip, IsPrefixedZipArchive},
    // Disk images, whose first bytes may be anything that boots.
    {F::kFat, IsFatImage},
    {F::kHfs, IsHfsImage},
    // Disk images without a signature, known by their size and a directory
    // (or header) that reads as one: tried only after the signatures.
    {F::kCpmDisk, IsCpmDiskImage},
    {F::kC64, IsC64Image},
    // Weak signatures ("DOS", "LZX") made sure by what follows them.
    {F::kAdf, IsAdfImage},
    {F::kLzx, IsLzxArchive},
    // Last: a tar archive of uneven size, known by its first header alone.
    {F::kTar, IsUnevenTarArchive},
};

// Files under the 32 bytes the table's rules read: archives whose one
// header (or end record) is whole in them.
const Rule kSmallRules[] = {
    {F::kLha, IsCompleteLhaHeader},
    {F::kLarc, IsCompleteLarcHeader},
    {F::kZip, IsEmptyZipArchive},
};

}  // namespace

std::span<const Rule> TableRules() { return kRules; }
std::span<const Rule> SmallFileRules() { return kSmallRules; }
std::span<const StubGroup> StubGroups() { return kStubs; }
std::span<const LateRule> LateRules() { return kLateRules; }

}  // namespace arv
