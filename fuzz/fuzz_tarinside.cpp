// Arbitrary bytes as the tar archive inside a compressed file: wrapped in
// a GNU Zip stream of stored blocks and in a Zstandard frame of raw blocks
// (no compression, so every byte of the input reaches the tar reader), and
// listed with -mz through the decoded stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/text.h"
#include "harness.h"

namespace {

void Put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string GzipStored(const std::string& tar) {
  std::string s("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10);
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(65535, tar.size() - at);
    s += static_cast<char>(at + n == tar.size() ? 1 : 0);
    s += static_cast<char>(n & 0xFF);
    s += static_cast<char>(n >> 8);
    s += static_cast<char>(~n & 0xFF);
    s += static_cast<char>((~n >> 8) & 0xFF);
    s.append(tar, at, n);
    at += n;
  } while (at < tar.size());
  Put32(s, arv::Crc32(tar));
  Put32(s, static_cast<std::uint32_t>(tar.size()));
  return s;
}

std::string ZstdRaw(const std::string& tar) {
  std::string s;
  Put32(s, 0xFD2FB528);
  s += '\x00';  // no content size, a window descriptor follows
  s += '\x58';  // a window of 2 MiB
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(65536, tar.size() - at);
    const std::uint32_t header = static_cast<std::uint32_t>(n << 3) | (at + n == tar.size() ? 1 : 0);
    s += static_cast<char>(header & 0xFF);
    s += static_cast<char>((header >> 8) & 0xFF);
    s += static_cast<char>(header >> 16);
    s.append(tar, at, n);
    at += n;
  } while (at < tar.size());
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string tar(reinterpret_cast<const char*>(data), size);
  for (const std::string& file : {GzipStored(tar), ZstdRaw(tar)}) {
    if (!arvfuzz::StartRun({"-mz"})) continue;
    arvfuzz::ProcessMemoryFile("\\F\\X.TGZ", file);
  }
  return 0;
}
