#include "readers/mac/binhex.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace arv {

namespace {

// Index i of the alphabet stands for the six-bit value i.
constexpr char kAlphabet[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
static_assert(sizeof kAlphabet == 65);

constexpr std::array<u8, 256> MakeValues() {
  std::array<u8, 256> v{};
  for (auto& x : v) x = 255;
  for (int i = 63; i >= 0; --i) v[static_cast<u8>(kAlphabet[i])] = static_cast<u8>(i);
  return v;
}
constexpr std::array<u8, 256> kValues = MakeValues();

constexpr u8 kRunMarker = 0x90;
constexpr std::size_t kMaxFileName = 63;

}  // namespace

BinHexStream::BinHexStream(ReaderFrame& f, std::int64_t startPosition)
    : inBuf(new u8[kBufferSize]), ring(new u8[kBufferSize]()), f_(f) {
  f_.SeekTo(startPosition);
  // Everything before the first ':' (the announcing line too) is skipped.
  while (NextChar() != ':')
    if (inputExhausted) return;
  foundStart = true;

  const u8 n = ReadByte();
  std::string name(n, '\0');
  name.resize(ReadBlock(name.data(), n));
  // All n name bytes are read so that the header stays in step; the first
  // 63 are kept.
  fileName = Cut(name, kMaxFileName);
  version = ReadByte();
  ReadBlock(fileType, 4);
  ReadBlock(creator, 4);
  finderFlags = ReadWordBE();
  dataLength = ReadLongBE();
  resourceLength = ReadLongBE();
  headerCrc = FinishCrc();
  storedCrc = ReadWordBE();
  headerComplete = position == std::int64_t{n} + 22;
}

u16 BinHexStream::FinishCrc() {
  UpdateCrc(0);
  UpdateCrc(0);
  return static_cast<u16>(runningCrc);
}

void BinHexStream::UpdateCrc(u8 d) {
  u32 data = d;
  for (int i = 0; i < 8; ++i) {
    data <<= 1;
    runningCrc = (runningCrc & 0x8000) ? ((runningCrc << 1) & 0xFFFF) ^ 0x1021 : (runningCrc << 1) & 0xFFFF;
    runningCrc ^= (data >> 8) & 1;
    data &= 0xFF;
  }
}

void BinHexStream::PutSixBits(u8 v) {
  for (int bit = 5; bit >= 0; --bit) {
    if (bitMask == 0) {
      bitMask = 0x80;
      ringWrite = (ringWrite + 1) % kBufferSize;
      ring[ringWrite] = 0;
    }
    if (v & (1u << bit)) ring[ringWrite] |= bitMask;
    bitMask >>= 1;
  }
}

u8 BinHexStream::NextChar() {
  if (inputExhausted) return 0;
  if (inPos >= inCount) {
    inCount = f_.ReadBlock(inBuf.get(), kBufferSize);
    inPos = 0;
    if (inCount == 0) {
      inputExhausted = true;
      return 0;
    }
  }
  return inBuf[inPos++];
}

void BinHexStream::DecodeGroup() {
  for (int i = 0; i < 4; ++i) {
    const u8 c = NextChar();
    if (inputExhausted) return;
    switch (c) {
      case '\r': case '\n': case '\t': case '\f': case ' ':
        break;  // line breaks and blanks carry no bits, but count in the group
      case ':':
        PutSixBits(0);
        return;
      default:
        // A character outside the alphabet gives 255: its six low bits.
        PutSixBits(CharValue(c));
        break;
    }
  }
}

u8 BinHexStream::TakeDecoded() {
  const u8 b = ring[ringRead];
  ringRead = (ringRead + 1) % kBufferSize;
  return b;
}

u8 BinHexStream::CharValue(u8 c) { return kValues[c]; }

bool BinHexStream::TakeByte(u8& out) {
  while (!Complete() && !inputExhausted) DecodeGroup();
  // The bits left over when the text ends are padding, not a byte.
  if (!Complete()) return false;
  out = TakeDecoded();
  return true;
}

u8 BinHexStream::ReadByte() {
  u8 result;
  if (runLeft > 0) {
    result = runByte;
    --runLeft;
  } else {
    u8 b;
    if (!TakeByte(b)) return 0;
    if (b != kRunMarker) {
      result = b;
      runByte = b;
    } else {
      u8 count;
      // A marker whose count the text no longer holds ends the data.
      if (!TakeByte(count)) return 0;
      if (count == 0) {
        result = kRunMarker;
        runByte = kRunMarker;
      } else {
        // The marker and its count stand for count - 1 more copies of the
        // byte before them; a count of 1 wraps round to 256 more.
        result = runByte;
        runLeft = static_cast<u8>(count - 2);
      }
    }
  }
  UpdateCrc(result);
  ++position;
  return result;
}

std::size_t BinHexStream::ReadBlock(void* buffer, std::size_t count) {
  u8* p = static_cast<u8*>(buffer);
  std::size_t got = 0;
  for (; got < count; ++got) {
    const std::int64_t before = position;
    p[got] = ReadByte();
    if (position == before) break;
  }
  if (got < count) std::memset(p + got, 0, count - got);
  return got;
}

u16 BinHexStream::ReadWordBE() {
  u8 b[2];
  ReadBlock(b, 2);
  return static_cast<u16>((b[0] << 8) | b[1]);
}

i32 BinHexStream::ReadLongBE() {
  u8 b[4];
  ReadBlock(b, 4);
  return static_cast<i32>((static_cast<u32>(b[0]) << 24) | (static_cast<u32>(b[1]) << 16) |
                          (static_cast<u32>(b[2]) << 8) | b[3]);
}

void BinHexStream::SkipTo(std::int64_t target) {
  // Forward only: a target at or before the position reads nothing.
  while (position < target) {
    const std::int64_t before = position;
    ReadByte();
    if (position == before) return;
  }
}

void BinHexStream::Skip(std::int64_t count) {
  if (count > 0) SkipTo(position + count);
}

BinHexSource::BinHexSource(ReaderFrame& text, std::int64_t startPosition)
    : stream_(text, startPosition), window_(new u8[kWindow]), forkLeft_(static_cast<u32>(stream_.dataLength)),
      textSize_(text.FileSize()) {
  stream_.position = 0;  // the fork's first byte
}

void BinHexSource::Next() {
  winStart_ = winEnd_;
  const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(forkLeft_, kWindow));
  const std::size_t got = want == 0 ? 0 : stream_.ReadBlock(window_.get(), want);
  forkLeft_ -= static_cast<std::int64_t>(got);
  winEnd_ = winStart_ + static_cast<std::int64_t>(got);
  if (got < want || forkLeft_ == 0) ended_ = true;
}

std::size_t BinHexSource::ReadAt(std::int64_t pos, void* dst, std::size_t n) {
  if (pos < winStart_) return 0;
  auto* out = static_cast<u8*>(dst);
  std::size_t done = 0;
  while (done < n) {
    const std::int64_t at = pos + static_cast<std::int64_t>(done);
    if (at < winEnd_) {
      const std::size_t k = std::min(n - done, static_cast<std::size_t>(winEnd_ - at));
      std::memcpy(out + done, window_.get() + (at - winStart_), k);
      done += k;
    } else if (ended_) {
      break;
    } else {
      Next();
    }
  }
  return done;
}

Decoder::Result DecodeBinHexFork(host::File& text, std::int64_t start, std::int64_t limit, const DecodedBlock& put,
                                 std::int64_t& produced) {
  produced = 0;
  Archive scratch;  // the frame's: nothing is listed
  ReaderFrame frame(scratch, text, nullptr, 0);
  BinHexSource fork(frame, start);
  const BinHexStream& s = fork.header();
  if (!s.foundStart || !s.headerComplete || s.headerCrc != s.storedCrc) return Decoder::Result::kDamaged;
  u8 block[16384];
  for (;;) {
    const std::size_t n = fork.ReadAt(produced, block, sizeof block);
    if (n == 0) return Decoder::Result::kEnd;
    if (produced + static_cast<std::int64_t>(n) > limit) {
      produced = limit;
      return Decoder::Result::kMore;
    }
    if (!put(block, n)) return Decoder::Result::kNoMemory;
    produced += static_cast<std::int64_t>(n);
  }
}

}  // namespace arv
