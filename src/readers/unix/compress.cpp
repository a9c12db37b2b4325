// Unix compress: "\x1F\x9D" and a byte whose low five bits give the
// largest code width. The original size is not stored: the file lists as
// one member of unknown size, or with -mz as the tar archive it holds.
#include <string>

#include "common/text.h"
#include "readers/decode/tarinside.h"
#include "readers/frame.h"
#include "readers/probe.h"

namespace arv {

namespace {

constexpr int kFlags = 2;  // after the magic
constexpr u8 kWidthBits = 0x1F;

}  // namespace

// A weak signature (one byte, which the table's gzip and Freeze rules
// come before): tried late.
bool IsCompressFile(const Probe& p) { return p.bytes[0] == 0x1F; }

void ReadCompress(ReaderFrame& f) {
  f.SeekData(kFlags);
  const u8 bits = f.ReadByte() & kWidthBits;
  const std::string archiver = "Unix " + TwoDigits(bits) + "-bit Compress";
  if (ListTarInside(f, Codec::kCompress, archiver.c_str())) return;
  f.AddFileOfUnknownSize();
  f.SetArchiver(archiver);
}

}  // namespace arv
