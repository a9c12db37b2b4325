// The stream decoders behind -mz, and the byte source that a reader reads
// a decoded stream through. Compressed bytes come through the archive's
// own frame a buffer at a time; decoded bytes go to one fixed window,
// which moves forward as the reader does, so memory stays the same however
// long the stream is.
#pragma once
#include <cstdint>
#include <memory>

#include "readers/decode/tarinside.h"
#include "readers/frame.h"

namespace arv {

// The compressed bytes from a start offset of the archive file, read
// forward through its frame.
class CompressedInput {
 public:
  CompressedInput(ReaderFrame& file, std::int64_t start) : file_(&file), start_(start), pos_(start) {}
  // The size bytes from start of a source (a member's packed data).
  CompressedInput(ByteSource& source, std::int64_t start, std::int64_t size, const std::string& name)
      : source_(&source), name_(&name), start_(start), end_(start + size), pos_(start) {}
  // The bytes not yet consumed: at least want of them (up to the buffer's
  // size) unless the file ends first; 0 at its end.
  std::size_t Available(std::size_t want = 1);
  const u8* Data() const { return buf_ + off_; }
  void Consume(std::size_t n) { off_ += n; }
  void Rewind() { pos_ = start_, off_ = len_ = 0; }
  // The DOS path of the compressed file.
  const std::string& FileName() const;

 private:
  ReaderFrame* file_ = nullptr;
  ByteSource* source_ = nullptr;
  const std::string* name_ = nullptr;
  std::int64_t start_, end_ = INT64_MAX, pos_;  // pos_: the file offset of buf_[len_]
  u8 buf_[16384];
  std::size_t off_ = 0, len_ = 0;
};

class Decoder {
 public:
  enum class Result {
    kMore,      // out is full; more may follow
    kEnd,       // the stream ended as it should
    kDamaged,   // the data is no valid stream, or stops before its end
    kNoMemory,  // the stream needs more memory than ARV gives a decoder
  };
  virtual ~Decoder() = default;
  // Decodes into out, up to cap bytes; produced tells how many came. kMore
  // only when all cap bytes came.
  virtual Result Decode(CompressedInput& in, u8* out, std::size_t cap, std::size_t& produced) = 0;
};

// A fresh decoder of the codec, or null when its library is not built in.
std::unique_ptr<Decoder> MakeDecoder(Codec codec);
bool DecoderBuiltIn(Codec codec);

// -mr: a member's packed bytes (size bytes from offset of source) decoded
// into out, at most limit bytes. kMore: the stream holds more than limit.
Decoder::Result DecodeMember(ByteSource& source, std::int64_t offset, std::int64_t size, Codec codec,
                             std::int64_t limit, const std::string& name, std::string& out);
// -mr: length bytes of a raw LZMA (or LZMA2) stream of size bytes from
// offset of source, decoded with the coder's properties, after the skip
// bytes that come before them (a file of a 7z folder: those of the files
// before it), into out. decoded: the bytes decoded, skipped or kept.
Decoder::Result DecodeInStream(ByteSource& source, std::int64_t offset, std::int64_t size, bool lzma2,
                               const std::string& props, std::int64_t skip, std::int64_t length,
                               const std::string& name, std::string& out, std::int64_t& decoded);
bool RawLzmaBuiltIn();
// A raw LZMA or LZMA2 decoder of a stream that decodes to at least
// expected bytes, or null when liblzma is not built in.
std::unique_ptr<Decoder> MakeRawLzmaDecoder(bool lzma2, const std::string& props, std::uint64_t expected);
// Unix compress, decoded by ARV itself.
std::unique_ptr<Decoder> MakeLzwDecoder();
// What a decoder may allocate (liblzma's limit; libzstd keeps its own
// window limit of 128 MiB): 256 MiB, more than any preset of xz or lzip
// needs.
constexpr std::uint64_t kDecoderMemory = 256u << 20;

// The decoded stream of the archive file from its data offset, as a byte
// source. Reading before the window starts the decoding again from the
// beginning (readers go forward: only the first block is read twice).
class DecodedSource final : public ByteSource {
 public:
  DecodedSource(ReaderFrame& file, Codec codec);
  bool BuiltIn() const { return decoder_ != nullptr; }
  std::size_t ReadAt(std::int64_t pos, void* dst, std::size_t n) override;
  std::int64_t Size() override { return ended_ ? winEnd_ : -1; }
  // Decodes what is left of the stream, for its checks: as far as a
  // tar's padding to its last record may go (more is other data, which is
  // not decoded).
  void Drain() {
    const std::int64_t from = winEnd_;
    while (!ended_ && winEnd_ - from < ReaderFrame::kMaxPadding) Next();
  }
  // How the decoding stopped: kMore while it has not.
  Decoder::Result Outcome() const { return outcome_; }

 private:
  static constexpr std::size_t kWindow = 65536;
  void Restart();
  void Next();

  Codec codec_;
  CompressedInput in_;
  std::unique_ptr<Decoder> decoder_;
  std::unique_ptr<u8[]> window_;
  std::int64_t winStart_ = 0, winEnd_ = 0;
  bool ended_ = false;
  Decoder::Result outcome_ = Decoder::Result::kMore;
};

}  // namespace arv
