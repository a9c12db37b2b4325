#include <gtest/gtest.h>

#include "common/text.h"
#include "host/file.h"
#include "readers/decode/decoder.h"
#include "run/program.h"
#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

std::string Fixture(const std::string& name) { return arvtest::ReadFile(arvtest::FixturePath(name)); }

// The whole stream a file decodes to, read through DecodedSource in
// pieces of the given size, and how the decoding ended.
std::string DecodeAll(const std::string& bytes, arv::Codec codec, arv::Decoder::Result& outcome,
                      std::size_t piece = 7000) {
  arvtest::FreshRun({});
  arv::host::RemoveMemoryFiles();
  arv::host::InstallMemoryFile("\\T\\S", bytes);
  arv::Archive cat;
  arv::host::File file;
  file.Open("\\T\\S");
  std::string out;
  {
    arv::ReaderFrame f(cat, file, nullptr, 0);
    arv::DecodedSource src(f, codec);
    std::string buf(piece, '\0');
    for (;;) {
      const std::size_t got = src.ReadAt(static_cast<std::int64_t>(out.size()), buf.data(), piece);
      out.append(buf, 0, got);
      if (got < piece) break;
    }
    outcome = src.Outcome();
  }
  file.Close();
  return out;
}

// compress -b 12 of mixed.tar: codes of 9 to 12 bits and two clear codes.
// The decoded stream has the length and CRC-32 that gzip's trailer gives
// for the same tar.
TEST(LzwDecoder, DecodesWhatCompressWrote) {
  const std::string gz = Fixture("decode/mz/mixed.tar.gz");
  const std::uint32_t crc = arv::Le32(reinterpret_cast<const arv::u8*>(gz.data()) + gz.size() - 8);
  const std::uint32_t size = arv::Le32(reinterpret_cast<const arv::u8*>(gz.data()) + gz.size() - 4);
  for (const char* file : {"decode/mz/mixed.tar.Z", "decode/mz/ustar.tar.Z"}) {
    SCOPED_TRACE(file);
    arv::Decoder::Result outcome;
    const std::string tar = DecodeAll(Fixture(file), arv::Codec::kCompress, outcome);
    EXPECT_EQ(outcome, arv::Decoder::Result::kEnd);
    if (std::string(file) == "decode/mz/mixed.tar.Z") {
      EXPECT_EQ(tar.size(), size);
      EXPECT_EQ(arv::Crc32(tar), crc);
    } else {
      EXPECT_EQ(tar, Fixture("unix/tar/ustar.tar"));
    }
  }
}

// Codes of 9 bits, low bit first, after the header of block mode with
// 16-bit codes at most.
std::string Codes(const std::vector<unsigned>& codes, unsigned flags = 0x90) {
  std::string s = "\x1F\x9D";
  s += static_cast<char>(flags);
  unsigned long long acc = 0;
  int bits = 0;
  for (unsigned c : codes) {
    acc |= static_cast<unsigned long long>(c) << bits;
    bits += 9;
    while (bits >= 8) {
      s += static_cast<char>(acc & 0xFF);
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits) s += static_cast<char>(acc);
  return s;
}

TEST(LzwDecoder, CodesAndTheirErrors) {
  struct Case {
    const char* what;
    std::string stream;
    std::string decoded;
    arv::Decoder::Result outcome;
  };
  using R = arv::Decoder::Result;
  const Case cases[] = {
      // 257 is the code being defined: its string is the last one and its
      // own first byte ("aa"); 258 is then "aa" and "b".
      {"a code defined by itself", Codes({'a', 257, 'b', 258}), "aaab" "aab", R::kEnd},
      {"a first code that is no byte", Codes({300, 'a'}), "", R::kDamaged},
      {"a code beyond the next entry", Codes({'a', 'b', 300}), "ab", R::kDamaged},
      {"codes wider than 16 bits", Codes({'a'}, 0x91), "", R::kDamaged},
      {"no compress header", "\x1F\x8B\x08", "", R::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    R outcome;
    EXPECT_EQ(DecodeAll(c.stream, arv::Codec::kCompress, outcome), c.decoded);
    EXPECT_EQ(outcome, c.outcome);
  }
}

// Reading before the window decodes from the start again: the bytes are
// the same as on the first pass.
TEST(DecodedSource, ReadingBackStartsAgain) {
  arvtest::FreshRun({});
  arv::host::RemoveMemoryFiles();
  arv::host::InstallMemoryFile("\\T\\S", Fixture("decode/mz/mixed.tar.Z"));
  arv::Archive cat;
  arv::host::File file;
  file.Open("\\T\\S");
  {
    arv::ReaderFrame f(cat, file, nullptr, 0);
    arv::DecodedSource src(f, arv::Codec::kCompress);
    std::string first(512, '\0'), late(512, '\0'), again(512, '\0');
    ASSERT_EQ(src.ReadAt(0, first.data(), 512), 512u);
    ASSERT_EQ(src.ReadAt(200000, late.data(), 512), 512u);
    EXPECT_EQ(src.Size(), -1);
    ASSERT_EQ(src.ReadAt(0, again.data(), 512), 512u);
    EXPECT_EQ(again, first);
    EXPECT_EQ(first.substr(0, 6), "mixed/");
    // Beyond the end: nothing, and the size is known.
    EXPECT_EQ(src.ReadAt(1 << 30, late.data(), 512), 0u);
    EXPECT_GT(src.Size(), 270000);
  }
  file.Close();
}

}  // namespace
