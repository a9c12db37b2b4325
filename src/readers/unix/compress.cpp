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
constexpr u8 kMinWidth = 9, kMaxWidth = 16;

}  // namespace

// A weak signature (one byte, which the table's gzip and Freeze rules
// come before): tried late, and made sure by the code width, which
// compress keeps between 9 and 16 bits (glibc's locale files begin with
// 0x1F and a width of 3).
bool IsCompressFile(const Probe& p) {
  const u8 bits = p.bytes[kFlags] & kWidthBits;
  return p.bytes[0] == 0x1F && bits >= kMinWidth && bits <= kMaxWidth;
}

void ReadCompress(ReaderFrame& f) {
  f.SeekData(kFlags);
  const u8 bits = f.ReadByte() & kWidthBits;
  const std::string archiver = "Unix " + TwoDigits(bits) + "-bit Compress";
  if (ListTarInside(f, Codec::kCompress, archiver.c_str())) return;
  f.MemberBytes(0, f.FileSize(), MemberCodec::kCompress);
  f.AddFileOfUnknownSize();
  f.SetArchiver(archiver);
}

}  // namespace arv
