// Unix compress: LZW codes of 9 bits growing to at most 16, written low
// bit first after a 3-byte header (0x1F 0x9D, then the largest code width
// and the block-mode bit). The codes come in groups of eight of one width:
// when the width grows, and after a clear code (block mode), the rest of
// the group is padding and is skipped, exactly as compress wrote it.
#include <algorithm>
#include <vector>

#include "readers/decode/decoder.h"

namespace arv {

namespace {

using Result = Decoder::Result;

constexpr int kInitBits = 9, kMaxBits = 16;
constexpr u32 kClear = 256;
constexpr u8 kBitsMask = 0x1F, kBlockMode = 0x80;

class LzwDecoder final : public Decoder {
 public:
  LzwDecoder() : prefix_(1u << kMaxBits), suffix_(1u << kMaxBits), stack_(1u << kMaxBits) {}

  Result Decode(CompressedInput& in, u8* out, std::size_t cap, std::size_t& produced) override {
    produced = 0;
    if (!started_) {
      if (in.Available(3) < 3 || in.Data()[0] != 0x1F || in.Data()[1] != 0x9D) return Result::kDamaged;
      maxBits_ = in.Data()[2] & kBitsMask;
      blockMode_ = (in.Data()[2] & kBlockMode) != 0;
      in.Consume(3);
      if (maxBits_ < kInitBits || maxBits_ > kMaxBits) return Result::kDamaged;
      maxMaxCode_ = 1u << maxBits_;
      for (u32 i = 0; i < 256; ++i) suffix_[i] = static_cast<u8>(i);
      freeEnt_ = blockMode_ ? kClear + 1 : kClear;
      SetWidth(kInitBits);
      started_ = true;
    }
    for (;;) {
      // The string of the last code goes out first, from the top of the
      // stack, as far as out has room.
      while (stackLen_ > 0 && produced < cap) out[produced++] = stack_[--stackLen_];
      if (produced == cap) return Result::kMore;
      if (ended_) return Result::kEnd;
      if (freeEnt_ > maxCode_) {
        SkipToGroupEnd();
        SetWidth(bits_ + 1);
        continue;
      }
      u32 code;
      // compress writes no end mark: the stream ends where its codes do.
      if (!ReadCode(in, code)) {
        ended_ = true;
        continue;
      }
      if (oldCode_ < 0) {
        if (code >= 256) return Result::kDamaged;
        oldCode_ = static_cast<int>(code);
        finChar_ = static_cast<u8>(code);
        stack_[stackLen_++] = finChar_;
        continue;
      }
      if (code == kClear && blockMode_) {
        // The table starts again; the next code adds an entry at 256, which
        // no code names, as compress's own decoder does.
        freeEnt_ = kClear;
        SkipToGroupEnd();
        SetWidth(kInitBits);
        continue;
      }
      const u32 inCode = code;
      if (code >= freeEnt_) {
        if (code > freeEnt_) return Result::kDamaged;
        stack_[stackLen_++] = finChar_;  // a string that repeats its own first byte
        code = static_cast<u32>(oldCode_);
      }
      // Each entry's prefix is an older entry, so the chain is at most the
      // table long, and the stack holds it.
      while (code >= 256) {
        if (stackLen_ >= stack_.size()) return Result::kDamaged;
        stack_[stackLen_++] = suffix_[code];
        code = prefix_[code];
      }
      finChar_ = suffix_[code];
      if (stackLen_ >= stack_.size()) return Result::kDamaged;
      stack_[stackLen_++] = finChar_;
      if (freeEnt_ < maxMaxCode_) {
        prefix_[freeEnt_] = static_cast<u16>(oldCode_);
        suffix_[freeEnt_] = finChar_;
        ++freeEnt_;
      }
      oldCode_ = static_cast<int>(inCode);
    }
  }

 private:
  void SetWidth(int bits) {
    bits_ = bits;
    maxCode_ = bits_ == maxBits_ ? maxMaxCode_ : (1u << bits_) - 1;
    groupCodes_ = 0;
  }

  // The next code of bits_ bits, after any padding; false when fewer bits
  // are left.
  bool ReadCode(CompressedInput& in, u32& code) {
    while (skipBits_ > 0) {
      if (bitCount_ == 0) {
        if (in.Available() == 0) return false;
        if (skipBits_ >= 8) {
          in.Consume(1);
          skipBits_ -= 8;
          continue;
        }
        bitBuf_ = in.Data()[0];
        in.Consume(1);
        bitCount_ = 8;
      }
      const u32 d = std::min<u32>(skipBits_, static_cast<u32>(bitCount_));
      bitBuf_ >>= d;
      bitCount_ -= static_cast<int>(d);
      skipBits_ -= d;
    }
    while (bitCount_ < bits_) {
      if (in.Available() == 0) return false;
      bitBuf_ |= static_cast<u32>(in.Data()[0]) << bitCount_;
      in.Consume(1);
      bitCount_ += 8;
    }
    code = bitBuf_ & ((1u << bits_) - 1);
    bitBuf_ >>= bits_;
    bitCount_ -= bits_;
    groupCodes_ = (groupCodes_ + 1) % 8;
    return true;
  }

  // The padding to the end of the group of eight codes of this width, read
  // before the next code.
  void SkipToGroupEnd() { skipBits_ = groupCodes_ == 0 ? 0 : (8 - groupCodes_) * static_cast<u32>(bits_); }

  bool started_ = false, blockMode_ = false, ended_ = false;
  int maxBits_ = 0, bits_ = kInitBits, oldCode_ = -1, bitCount_ = 0;
  u32 maxMaxCode_ = 0, maxCode_ = 0, freeEnt_ = 0, groupCodes_ = 0, skipBits_ = 0, bitBuf_ = 0;
  u8 finChar_ = 0;
  std::vector<u16> prefix_;
  std::vector<u8> suffix_;
  std::vector<u8> stack_;
  std::size_t stackLen_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> MakeLzwDecoder() { return std::make_unique<LzwDecoder>(); }

}  // namespace arv
