// BinHex 4.0: the decoded bytes of a block of text, a forward-only stream.
// Six-bit characters become bytes, run-length sequences (marker 0x90) are
// expanded, and a CRC-16 (polynomial 0x1021) runs over the delivered bytes.
// Constructing the stream skips to the block's first ':' and reads the
// Macintosh file header that opens every block. The data fork after it is
// a byte source (BinHexSource): the StuffIt, Compact Pro and DiskDoubler
// readers read it through a frame of its own, as they read a file.
//
// The text is read 4096 bytes at a time through the reader frame. Once the
// text is used up and every decoded byte has been delivered, reads give 0
// and `position` stands still, so skips and reader loops end there.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "common/types.h"
#include "readers/decode/decoder.h"
#include "readers/frame.h"

namespace arv {

class BinHexStream {
 public:
  static constexpr std::size_t kBufferSize = 4096;

  // From startPosition on, skips to the first ':' and reads the header.
  BinHexStream(ReaderFrame& f, std::int64_t startPosition);
  ~BinHexStream() = default;
  BinHexStream(const BinHexStream&) = delete;
  BinHexStream& operator=(const BinHexStream&) = delete;

  u16 FinishCrc();

  void UpdateCrc(u8 d);
  void PutSixBits(u8 v);
  u8 NextChar();
  void DecodeGroup();
  u8 TakeDecoded();
  static u8 CharValue(u8 c);
  u8 ReadByte();
  // Returns the bytes delivered, fewer than count when the stream ran out.
  std::size_t ReadBlock(void* buffer, std::size_t count);
  u16 ReadWordBE();
  i32 ReadLongBE();
  void SkipTo(std::int64_t target);
  void Skip(std::int64_t count);

  // No decoded byte is left to deliver.
  bool Exhausted() const { return inputExhausted && runLeft == 0 && !Complete(); }

  // The ':' that opens the data was found before the text ran out.
  bool foundStart = false;
  // Every header byte up to and including the stored check value was
  // decoded (a block cut off inside its header has not).
  bool headerComplete = false;

  u8 runByte = 0;
  u8 runLeft = 0;
  std::size_t inCount = 0;
  std::size_t inPos = 0;  // 0-based here: the next input character
  std::unique_ptr<u8[]> inBuf;
  std::unique_ptr<u8[]> ring;
  u32 runningCrc = 0;
  std::int64_t position = 0;
  std::size_t ringRead = 0;   // 0-based: the next decoded byte to take
  std::size_t ringWrite = 0;  // 0-based: the byte being filled with bits
  u8 bitMask = 0x80;
  bool inputExhausted = false;

  std::string fileName;  // at most 63 characters
  u8 version = 0;
  u8 fileType[4] = {};
  u8 creator[4] = {};
  u16 headerCrc = 0;
  u16 storedCrc = 0;
  u16 finderFlags = 0;
  i32 dataLength = 0;
  i32 resourceLength = 0;

 private:
  // Decoded bytes whose eight bits are all in the ring and not yet taken.
  std::size_t Pending() const {
    return (ringWrite + kBufferSize - ringRead + (bitMask == 0 ? 1 : 0)) % kBufferSize;
  }
  bool Complete() const { return Pending() != 0; }
  // The next whole decoded byte, false when the text ran out first.
  bool TakeByte(u8& out);

  ReaderFrame& f_;
};

// The data fork of a BinHex block as a byte source: position 0 is its first
// byte, and it ends where the header's data length or the text does. It is
// read forward through a window of decoded bytes; what went before the
// window is gone (reads there deliver nothing), so a hostile link back
// cannot make the text be decoded again and again.
class BinHexSource final : public ByteSource {
 public:
  // The block from startPosition of the text frame on; header() says
  // whether its header was found whole.
  BinHexSource(ReaderFrame& text, std::int64_t startPosition);
  const BinHexStream& header() const { return stream_; }
  std::size_t ReadAt(std::int64_t pos, void* dst, std::size_t n) override;
  std::int64_t Size() override { return ended_ ? winEnd_ : -1; }
  // The fork is smaller than the text it was encoded in.
  std::int64_t PackedBound() override { return textSize_; }

 private:
  static constexpr std::size_t kWindow = 65536;
  void Next();

  BinHexStream stream_;
  std::unique_ptr<u8[]> window_;
  std::int64_t winStart_ = 0, winEnd_ = 0;
  std::int64_t forkLeft_;
  std::int64_t textSize_;
  bool ended_ = false;
};

// -mr: the data fork of the BinHex block whose text starts at start in
// text, handed to put a block at a time, at most limit bytes in all
// (produced). kMore: the fork holds more than limit; kDamaged: the block's
// header is not whole or fails its check; kNoMemory: put refused a block.
Decoder::Result DecodeBinHexFork(host::File& text, std::int64_t start, std::int64_t limit, const DecodedBlock& put,
                                 std::int64_t& produced);

}  // namespace arv
