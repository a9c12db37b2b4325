#include "identify/formats.h"

#include <array>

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
// Handlers of this table that are not archive readers (dispatch.cpp).
void ReadCompress(ReaderFrame&);
void ReadAsciiText(ReaderFrame&);

namespace {

using H = Handling;

// Every FormatId the program knows. Archiver texts and result codes are
// those the handling fixes; a reader sets its own when it runs.
const FormatInfo kFormats[] = {
    {0, H::kNothing, nullptr, 0, nullptr},
    {1, H::kNothing, nullptr, 0, nullptr},
    {2, H::kReader, nullptr, 19, ReadArc},
    {3, H::kReader, nullptr, 50, ReadZip},
    {4, H::kLater, "HPACK", 32, nullptr},
    {5, H::kLater, "SQZ", 47, nullptr},
    {6, H::kLater, "Hyper", 31, nullptr},
    {7, H::kLater, "Hamarsoft HAP v3", 30, nullptr},
    {8, H::kReader, nullptr, 20, ReadArj},
    {9, H::kLater, "HA", 29, nullptr},
    {10, H::kReader, nullptr, 51, ReadZoo},
    {11, H::kReader, nullptr, 39, ReadLha},
    {12, H::kLater, "LBR", 36, nullptr},
    {13, H::kLater, "Zi-Lite", 52, nullptr},
    {14, H::kReader, nullptr, 21, ReadCompress},
    {15, H::kLater, "CP-Shrink", 23, nullptr},
    {16, H::kLater, "SQ", 49, nullptr},
    {17, H::kReader, nullptr, 28, ReadGzip},
    {18, H::kSingleFile, "Unix Freeze v2.3", 27, nullptr},
    {19, H::kSingleFile, "Diet v1", 24, nullptr},
    {20, H::kReader, nullptr, 39, ReadLha},
    {21, H::kLater, "Knowledge Dynamics", 38, nullptr},
    {22, H::kReader, nullptr, 53, ReadTar},
    {23, H::kLater, "DWC", 25, nullptr},
    {24, H::kLater, "Queasy", 44, nullptr},
    {25, H::kReader, nullptr, 57, ReadLha},
    {26, H::kNothing, nullptr, 18, nullptr},
    {30, H::kLater, "Windows Freeze", 33, nullptr},
    {31, H::kLater, "UC2", 48, nullptr},
    {33, H::kLater, "CoDec", 55, nullptr},
    {34, H::kLater, "JRchive", 56, nullptr},
    {35, H::kLater, "AMG", 62, nullptr},
    {36, H::kLater, "Limit", 63, nullptr},
    {38, H::kLater, "MDCD", 66, nullptr},
    {40, H::kSingleFile, "Yabba", 64, nullptr},
    {42, H::kLater, "ShrinkIt", 65, nullptr},
    {43, H::kLater, "Splint", 67, nullptr},
    {44, H::kReader, nullptr, 68, ReadRar},
    {45, H::kSingleFile, "PowerPacker", 69, nullptr},
    {128, H::kEncoded, "DMS", 61, nullptr},
    {1024, H::kEncoded, "PGP Encrypted", 41, nullptr},
    {1025, H::kReader, nullptr, 16, ReadAsciiText},
    {1026, H::kNothing, nullptr, 0, nullptr},
    {1027, H::kEncoded, "MS Compress", 26, nullptr},
    {1028, H::kEncoded, "KBoom v1.1", 35, nullptr},
    {1029, H::kEncoded, "Slim", 45, nullptr},
    {2562, H::kLater, "StuffIt", 46, nullptr},
    {2563, H::kLater, "Compact Pro", 22, nullptr},
    {2564, H::kNothing, nullptr, 58, nullptr},
    {2565, H::kLater, "Compact Pro", 22, nullptr},
    {2566, H::kLater, "PackIt", 42, nullptr},
    {2567, H::kLater, "DiskDoubler", 60, nullptr},
};

}  // namespace

const FormatInfo* LookupFormat(u16 formatId) {
  for (const FormatInfo& f : kFormats)
    if (f.id == formatId) return &f;
  return nullptr;
}

}  // namespace arv
