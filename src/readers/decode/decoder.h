// The stream decoders behind -mz, and the byte source that a reader reads
// a decoded stream through. Compressed bytes come through the archive's
// own frame a buffer at a time; decoded bytes go to one fixed window,
// which moves forward as the reader does, so memory stays the same however
// long the stream is.
#pragma once
#include <cstdint>
#include <functional>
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
// and handed to put a block at a time, at most limit bytes in all
// (produced). kMore: the stream holds more than limit; kNoMemory: put
// refused a block.
using DecodedBlock = std::function<bool(const u8* data, std::size_t n)>;
Decoder::Result DecodeMember(ByteSource& source, std::int64_t offset, std::int64_t size, Codec codec,
                             std::int64_t limit, const std::string& name, const DecodedBlock& put,
                             std::int64_t& produced);
// -mr: the files of raw LZMA (or LZMA2) streams of one source, as 7z
// folders hold them, decoded with the coder's properties. A file that lies after the last one
// taken from the same stream is decoded on from where that one ended, so
// that a folder whose files are examined in order is decoded once; any
// other starts the stream again. Memory: the decoder and the file taken.
class StreamFiles {
 public:
  explicit StreamFiles(ByteSource& source) : source_(source) {}
  struct File {
    std::int64_t offset = 0, size = 0;  // the packed stream in the source
    bool lzma2 = false;
    const std::string* props = nullptr;
    std::int64_t streamSize = 0;  // what the stream decodes to
    std::int64_t skip = 0;        // decoded bytes before the file's
    std::int64_t length = 0;
  };
  // The bytes that taking the file would decode.
  std::int64_t Cost(const File& file) const {
    return Continues(file) ? file.skip + file.length - at_ : file.skip + file.length;
  }
  // The file's bytes to put; decoded: the bytes decoded to reach them.
  // kNoMemory: put refused a block.
  Decoder::Result Take(const File& file, const std::string& name, const DecodedBlock& put, std::int64_t& decoded);

 private:
  bool Continues(const File& file) const {
    return decoder_ && file.offset == key_.offset && file.size == key_.size &&
           file.lzma2 == key_.lzma2 && *file.props == props_ && file.skip >= at_;
  }
  ByteSource& source_;
  File key_;
  std::string props_;
  std::unique_ptr<Decoder> decoder_;
  std::unique_ptr<CompressedInput> in_;
  std::int64_t at_ = 0;  // decoded so far
};
bool RawLzmaBuiltIn();
// A raw LZMA or LZMA2 decoder of a stream that decodes to expected bytes,
// or null when liblzma is not built in.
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
