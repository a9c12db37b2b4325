#include "readers/decode/tarinside.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/text.h"
#include "host/console.h"
#include "host/lookahead.h"
#include "readers/decode/decoder.h"
#include "readers/unix/cpio.h"
#include "readers/unix/tar.h"

namespace arv {

namespace {

// The progress line while a large stream is decoded: the file's name and
// the megabytes decoded so far.
void ShowDecoding(const std::string& dosPath, std::int64_t decoded) {
  host::ShowActivity("decoding " + dosPath.substr(dosPath.find_last_of('\\') + 1) + ", " +
                     std::to_string(decoded >> 20) + " MB");
}

// The block members are decoded into, one for the thread: a member is
// decoded after another, and most are small (no allocation of a megabyte
// for each).
constexpr std::size_t kDecodeBlock = 1 << 20;
u8* DecodeBlock() {
  thread_local std::unique_ptr<u8[]> block(new u8[kDecodeBlock]);
  return block.get();
}

}  // namespace

std::size_t CompressedInput::Available(std::size_t want) {
  want = std::min(want, sizeof buf_);
  if (len_ - off_ < want) {
    std::memmove(buf_, buf_ + off_, len_ - off_);
    len_ -= off_;
    off_ = 0;
    std::size_t got = 0;
    if (file_) {
      file_->SeekTo(pos_);
      got = file_->ReadBlock(buf_ + len_, sizeof buf_ - len_);
    } else if (pos_ < end_) {
      got = source_->ReadAt(pos_, buf_ + len_,
                            static_cast<std::size_t>(std::min<std::int64_t>(end_ - pos_, sizeof buf_ - len_)));
    }
    len_ += got;
    pos_ += static_cast<std::int64_t>(got);
  }
  return len_ - off_;
}

const std::string& CompressedInput::FileName() const { return file_ ? file_->FileName() : *name_; }

DecodedSource::DecodedSource(ReaderFrame& file, Codec codec)
    : codec_(codec), in_(file, file.archive.dataOffset), decoder_(MakeDecoder(codec)), window_(new u8[kWindow]) {}

void DecodedSource::Restart() {
  in_.Rewind();
  decoder_ = MakeDecoder(codec_);
  winStart_ = winEnd_ = 0;
  ended_ = false;
  outcome_ = Decoder::Result::kMore;
}

void DecodedSource::Next() {
  winStart_ = winEnd_;
  std::size_t produced = 0;
  outcome_ = decoder_ ? decoder_->Decode(in_, window_.get(), kWindow, produced) : Decoder::Result::kDamaged;
  winEnd_ = winStart_ + static_cast<std::int64_t>(produced);
  ended_ = outcome_ != Decoder::Result::kMore;
  // A large stream takes a while: the progress line says where it is.
  if ((winEnd_ >> 20) != (winStart_ >> 20)) {
    ShowDecoding(in_.FileName(), winEnd_);
  }
}

std::size_t DecodedSource::ReadAt(std::int64_t pos, void* dst, std::size_t n) {
  if (pos < winStart_) Restart();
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
      Next();  // forward: the window moves on, what it held is gone
    }
  }
  return done;
}

namespace {

const char* CodecName(Codec codec) {
  switch (codec) {
    case Codec::kGzip: return "GNU Zip";
    case Codec::kCompress: return "Unix compress";
    case Codec::kBzip2: return "bzip2";
    case Codec::kXz: return "xz";
    case Codec::kZstd: return "Zstandard";
    case Codec::kLzip: return "lzip";
    case Codec::kDeflate: return "deflate";
  }
  return "";
}

void SayNoMemory(ReaderFrame& f, Codec codec) {
  f.Remark(std::string("This ") + CodecName(codec) + " stream needs more memory to decode than ARV allows.");
}

}  // namespace

Decoder::Result DecodeMember(ByteSource& source, std::int64_t offset, std::int64_t size, Codec codec,
                             std::int64_t limit, const std::string& name, const DecodedBlock& put,
                             std::int64_t& produced) {
  produced = 0;
  std::unique_ptr<Decoder> decoder = MakeDecoder(codec);
  if (!decoder) return Decoder::Result::kNoMemory;
  CompressedInput in(source, offset, size, name);
  u8* const block = DecodeBlock();
  for (;;) {
    // One byte past the limit says that there is more than it.
    const std::size_t room = static_cast<std::size_t>(std::min<std::int64_t>(kDecodeBlock, limit + 1 - produced));
    std::size_t n = 0;
    const Decoder::Result r = decoder->Decode(in, block, room, n);
    if (produced + static_cast<std::int64_t>(n) > limit) {
      produced = limit;
      return Decoder::Result::kMore;
    }
    if (n > 0 && !put(block, n)) return Decoder::Result::kNoMemory;
    const std::int64_t before = produced;
    produced += static_cast<std::int64_t>(n);
    if (r != Decoder::Result::kMore) return r;
    if ((produced >> 24) != (before >> 24)) ShowDecoding(name, produced);
  }
}

Decoder::Result StreamFiles::Take(const File& file, const std::string& name, const DecodedBlock& put,
                                  std::int64_t& decoded) {
  decoded = 0;
  if (!Continues(file)) {
    decoder_ = MakeRawLzmaDecoder(file.lzma2, *file.props, static_cast<std::uint64_t>(file.streamSize));
    if (!decoder_) return Decoder::Result::kNoMemory;
    in_ = std::make_unique<CompressedInput>(source_, file.offset, file.size, name);
    key_ = file;
    props_ = *file.props;
    at_ = 0;
  }
  // A stream that fails is not gone on with.
  struct Drop {
    StreamFiles& s;
    bool keep = false;
    ~Drop() {
      if (!keep) s.decoder_.reset();
    }
  } drop{*this};
  u8* const block = DecodeBlock();
  const std::int64_t end = file.skip + file.length;
  while (at_ < end) {
    // The bytes of the files before this one are decoded and dropped; its
    // own go to put.
    const bool skipping = at_ < file.skip;
    const std::int64_t want = std::min<std::int64_t>(kDecodeBlock, (skipping ? file.skip : end) - at_);
    std::size_t produced = 0;
    const Decoder::Result r = decoder_->Decode(*in_, block, static_cast<std::size_t>(want), produced);
    if (!skipping && produced > 0 && !put(block, produced)) return Decoder::Result::kNoMemory;
    const std::int64_t before = at_;
    at_ += static_cast<std::int64_t>(produced);
    decoded += static_cast<std::int64_t>(produced);
    if (at_ == end) break;
    // The stream ends before its files do: it is damaged.
    if (r == Decoder::Result::kEnd) return Decoder::Result::kDamaged;
    if (r != Decoder::Result::kMore) return r;
    if ((at_ >> 24) != (before >> 24)) ShowDecoding(name, at_);
  }
  drop.keep = true;
  return Decoder::Result::kEnd;
}

bool ListTarInside(ReaderFrame& f, Codec codec, const char* archiver) {
  if (!f.settings.listTarInside) return false;
  // A decoder may take hundreds of megabytes: one at a time, on the
  // program's thread.
  if (host::OnLookAheadWorker()) throw host::HandBack{};
  DecodedSource stream(f, codec);
  if (!stream.BuiltIn()) {
    f.Remark(std::string(CodecName(codec)) + " decoding is not built in.");
    return false;
  }
  u8 h[512];
  if (stream.ReadAt(0, h, sizeof h) < sizeof h) {
    // Too short for a tar archive; when the decoding failed, the file is
    // listed as it is, with the note that it is damaged.
    if (stream.Outcome() == Decoder::Result::kNoMemory) SayNoMemory(f, codec);
    else if (stream.Outcome() == Decoder::Result::kDamaged) f.Damaged(DamageReason::kUndecodable, -1);
    return false;
  }
  // The header tests of the tar reader itself (which refuse cpio's text
  // headers); the binary cpio form is refused here.
  if (h[0] == 0 || !(IsTarHeader(h) || IsModernTarHeader(h)) || IsCpioStart(h, sizeof h)) return false;
  const InnerFormat tarRow = f.Inner(FormatId::kTar);
  if (!tarRow.read) return false;
  ReaderFrame tar(f, stream, archiver ? archiver : f.Archiver(), f.ResultCode());
  tarRow.read(tar);
  // The rest of the stream (the padding after the tar's end, the stream's
  // own trailer) is decoded too, so that a file cut or damaged after the
  // last header is noted as well. The members read before a failure stay
  // listed.
  if (!f.IsDamaged()) stream.Drain();
  if (stream.Outcome() == Decoder::Result::kNoMemory) SayNoMemory(f, codec);
  if (stream.Outcome() == Decoder::Result::kDamaged || stream.Outcome() == Decoder::Result::kNoMemory)
    f.Damaged(DamageReason::kUndecodable, -1);
  return true;
}

}  // namespace arv
