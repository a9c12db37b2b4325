// The decoders of the libraries that are built in: zlib for GNU Zip,
// libbz2, liblzma for xz and lzip, libzstd. Each pulls compressed bytes
// as it needs them and stops at the end of the stream; streams written one
// after the other (gzip members, bzip2 streams, xz streams, lzip members,
// zstd frames) are decoded as the tools decode them, one after the other.
#include "readers/decode/decoder.h"

#ifdef ARV_HAVE_ZLIB
#include <zlib.h>
#endif
#ifdef ARV_HAVE_BZIP2
#include <bzlib.h>
#endif
#ifdef ARV_HAVE_LZMA
#include <lzma.h>
#endif
#ifdef ARV_HAVE_ZSTD
#include <zstd.h>
#include <zstd_errors.h>
#endif

namespace arv {

namespace {

using Result = Decoder::Result;

#ifdef ARV_HAVE_ZLIB
class GzipDecoder final : public Decoder {
 public:
  // raw: a deflate stream with no gzip header and trailer (a ZIP member).
  explicit GzipDecoder(bool raw) : raw_(raw) { ready_ = inflateInit2(&z_, raw ? -15 : 15 + 16) == Z_OK; }
  ~GzipDecoder() override {
    if (ready_) inflateEnd(&z_);
  }
  Result Decode(CompressedInput& in, u8* out, std::size_t cap, std::size_t& produced) override {
    produced = 0;
    if (!ready_) return Result::kNoMemory;
    while (produced < cap) {
      const std::size_t avail = in.Available();
      if (avail == 0) return Result::kDamaged;  // the stream stops before its end
      z_.next_in = const_cast<Bytef*>(in.Data());
      z_.avail_in = static_cast<uInt>(avail);
      z_.next_out = out + produced;
      z_.avail_out = static_cast<uInt>(cap - produced);
      const int r = inflate(&z_, Z_NO_FLUSH);
      const std::size_t used = avail - z_.avail_in, now = cap - z_.avail_out;
      in.Consume(used);
      const bool progress = used != 0 || now != produced;
      produced = now;
      if (r == Z_STREAM_END) {
        // Another member may follow; anything else after a member is
        // ignored, as gzip ignores it.
        if (!raw_ && in.Available(2) >= 2 && in.Data()[0] == 0x1F && in.Data()[1] == 0x8B && inflateReset(&z_) == Z_OK) continue;
        return Result::kEnd;
      }
      if (r == Z_MEM_ERROR) return Result::kNoMemory;
      if (r != Z_OK || !progress) return Result::kDamaged;
    }
    return Result::kMore;
  }

 private:
  z_stream z_{};
  bool raw_;
  bool ready_ = false;
};
#endif

#ifdef ARV_HAVE_BZIP2
class Bzip2Decoder final : public Decoder {
 public:
  Bzip2Decoder() { ready_ = BZ2_bzDecompressInit(&s_, 0, 0) == BZ_OK; }
  ~Bzip2Decoder() override {
    if (ready_) BZ2_bzDecompressEnd(&s_);
  }
  Result Decode(CompressedInput& in, u8* out, std::size_t cap, std::size_t& produced) override {
    produced = 0;
    if (!ready_) return Result::kNoMemory;
    while (produced < cap) {
      const std::size_t avail = in.Available();
      if (avail == 0) return Result::kDamaged;
      s_.next_in = const_cast<char*>(reinterpret_cast<const char*>(in.Data()));
      s_.avail_in = static_cast<unsigned>(avail);
      s_.next_out = reinterpret_cast<char*>(out + produced);
      s_.avail_out = static_cast<unsigned>(cap - produced);
      const int r = BZ2_bzDecompress(&s_);
      const std::size_t used = avail - s_.avail_in, now = cap - s_.avail_out;
      in.Consume(used);
      const bool progress = used != 0 || now != produced;
      produced = now;
      if (r == BZ_STREAM_END) {
        // Another stream may follow, as parallel bzip2 tools write them.
        if (in.Available(3) >= 3 && in.Data()[0] == 'B' && in.Data()[1] == 'Z' && in.Data()[2] == 'h') {
          BZ2_bzDecompressEnd(&s_);
          s_ = bz_stream{};
          ready_ = BZ2_bzDecompressInit(&s_, 0, 0) == BZ_OK;
          if (!ready_) return Result::kNoMemory;
          continue;
        }
        return Result::kEnd;
      }
      if (r == BZ_MEM_ERROR) return Result::kNoMemory;
      if (r != BZ_OK || !progress) return Result::kDamaged;
    }
    return Result::kMore;
  }

 private:
  bz_stream s_{};
  bool ready_ = false;
};
#endif

#ifdef ARV_HAVE_LZMA
// xz streams, lzip members where liblzma decodes them (5.4 and later), and
// raw LZMA or LZMA2 streams as a 7z folder holds them (no header, the
// filter's properties from the coder; an LZMA stream of 7z has no end
// marker, so the caller stops at the size it knows).
class LzmaDecoder final : public Decoder {
 public:
  explicit LzmaDecoder(bool lzip) {
#if LZMA_VERSION >= 50040000
    if (lzip) {
      init_ = lzma_lzip_decoder(&s_, kDecoderMemory, LZMA_CONCATENATED);
      return;
    }
#endif
    init_ = lzip ? LZMA_PROG_ERROR : lzma_stream_decoder(&s_, kDecoderMemory, LZMA_CONCATENATED);
  }
  LzmaDecoder(bool lzma2, const std::string& props, std::uint64_t expected) : raw_(true) {
    lzma_filter filters[2] = {};
    filters[0].id = lzma2 ? LZMA_FILTER_LZMA2 : LZMA_FILTER_LZMA1;
    filters[1].id = LZMA_VLI_UNKNOWN;
    if (lzma_properties_decode(&filters[0], nullptr, reinterpret_cast<const u8*>(props.data()), props.size()) !=
        LZMA_OK)
      return;
    // The dictionary need be no larger than the stream, whatever the
    // properties ask for; a decoder that needs more memory than ARV gives
    // one is not made.
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    const std::uint64_t needed = std::max<std::uint64_t>(LZMA_DICT_SIZE_MIN, expected);
    if (options->dict_size > needed) options->dict_size = static_cast<u32>(needed);
    if (lzma_raw_decoder_memusage(filters) <= kDecoderMemory) init_ = lzma_raw_decoder(&s_, filters);
    else init_ = LZMA_MEMLIMIT_ERROR;
    free(filters[0].options);
  }
  ~LzmaDecoder() override { lzma_end(&s_); }
  Result Decode(CompressedInput& in, u8* out, std::size_t cap, std::size_t& produced) override {
    produced = 0;
    if (init_ != LZMA_OK) return !raw_ || init_ == LZMA_MEMLIMIT_ERROR ? Result::kNoMemory : Result::kDamaged;
    while (produced < cap) {
      const std::size_t avail = in.Available();
      s_.next_in = in.Data();
      s_.avail_in = avail;
      s_.next_out = out + produced;
      s_.avail_out = cap - produced;
      // With concatenated streams the decoder knows the end only when told
      // that the input ends.
      const lzma_ret r = lzma_code(&s_, !raw_ && avail == 0 ? LZMA_FINISH : LZMA_RUN);
      const std::size_t used = avail - s_.avail_in, now = cap - s_.avail_out;
      in.Consume(used);
      const bool progress = used != 0 || now != produced;
      // Between concatenated streams the decoder passes over padding of any
      // length without a byte of output: more than any index or padding of
      // a real file is a hole or other data, and decoding stops there.
      silent_ = now != produced ? 0 : silent_ + used;
      produced = now;
      if (r == LZMA_STREAM_END) return Result::kEnd;
      if (r == LZMA_MEM_ERROR || r == LZMA_MEMLIMIT_ERROR) return Result::kNoMemory;
      if (r != LZMA_OK || !progress || silent_ > kMaxSilentInput) return Result::kDamaged;
    }
    return Result::kMore;
  }

 private:
  static constexpr std::size_t kMaxSilentInput = std::size_t{16} << 20;
  lzma_stream s_ = LZMA_STREAM_INIT;
  lzma_ret init_ = LZMA_PROG_ERROR;
  bool raw_ = false;
  std::size_t silent_ = 0;  // input consumed since the last output
};
#endif

#ifdef ARV_HAVE_ZSTD
class ZstdDecoder final : public Decoder {
 public:
  ZstdDecoder() : d_(ZSTD_createDStream()) {
    if (d_ && ZSTD_isError(ZSTD_initDStream(d_))) {
      ZSTD_freeDStream(d_);
      d_ = nullptr;
    }
  }
  ~ZstdDecoder() override { ZSTD_freeDStream(d_); }
  Result Decode(CompressedInput& in, u8* out, std::size_t cap, std::size_t& produced) override {
    produced = 0;
    if (!d_) return Result::kNoMemory;
    while (produced < cap) {
      const std::size_t avail = in.Available();
      // Between frames the stream may end; inside one it must not.
      if (avail == 0) return frameDone_ ? Result::kEnd : Result::kDamaged;
      ZSTD_inBuffer ib{in.Data(), avail, 0};
      ZSTD_outBuffer ob{out + produced, cap - produced, 0};
      const std::size_t r = ZSTD_decompressStream(d_, &ob, &ib);
      in.Consume(ib.pos);
      produced += ob.pos;
      if (ZSTD_isError(r)) {
        const ZSTD_ErrorCode e = ZSTD_getErrorCode(r);
        return e == ZSTD_error_frameParameter_windowTooLarge || e == ZSTD_error_memory_allocation
                   ? Result::kNoMemory
                   : Result::kDamaged;
      }
      frameDone_ = r == 0;
      if (ib.pos == 0 && ob.pos == 0) return Result::kDamaged;
    }
    return Result::kMore;
  }

 private:
  ZSTD_DStream* d_;
  bool frameDone_ = false;
};
#endif

}  // namespace

bool DecoderBuiltIn(Codec codec) {
  switch (codec) {
    case Codec::kCompress: return true;
    case Codec::kGzip:
    case Codec::kDeflate:
#ifdef ARV_HAVE_ZLIB
      return true;
#else
      return false;
#endif
    case Codec::kBzip2:
#ifdef ARV_HAVE_BZIP2
      return true;
#else
      return false;
#endif
    case Codec::kXz:
#ifdef ARV_HAVE_LZMA
      return true;
#else
      return false;
#endif
    case Codec::kLzip:
#if defined(ARV_HAVE_LZMA) && LZMA_VERSION >= 50040000
      return true;
#else
      return false;
#endif
    case Codec::kZstd:
#ifdef ARV_HAVE_ZSTD
      return true;
#else
      return false;
#endif
  }
  return false;
}

bool RawLzmaBuiltIn() {
#ifdef ARV_HAVE_LZMA
  return true;
#else
  return false;
#endif
}

std::unique_ptr<Decoder> MakeRawLzmaDecoder([[maybe_unused]] bool lzma2, [[maybe_unused]] const std::string& props,
                                            [[maybe_unused]] std::uint64_t expected) {
#ifdef ARV_HAVE_LZMA
  return std::make_unique<LzmaDecoder>(lzma2, props, expected);
#else
  return nullptr;
#endif
}

std::unique_ptr<Decoder> MakeDecoder(Codec codec) {
  switch (codec) {
    case Codec::kCompress: return MakeLzwDecoder();
#ifdef ARV_HAVE_ZLIB
    case Codec::kGzip: return std::make_unique<GzipDecoder>(false);
    case Codec::kDeflate: return std::make_unique<GzipDecoder>(true);
#endif
#ifdef ARV_HAVE_BZIP2
    case Codec::kBzip2: return std::make_unique<Bzip2Decoder>();
#endif
#ifdef ARV_HAVE_LZMA
    case Codec::kXz: return std::make_unique<LzmaDecoder>(false);
#if LZMA_VERSION >= 50040000
    case Codec::kLzip: return std::make_unique<LzmaDecoder>(true);
#endif
#endif
#ifdef ARV_HAVE_ZSTD
    case Codec::kZstd: return std::make_unique<ZstdDecoder>();
#endif
    default: return nullptr;
  }
}

}  // namespace arv
