// What identification shows a format's test: the bytes at the place it
// looks (the start of the file, after an executable's image, at a
// self-extractor's stub offset or overlay), how many of them the file
// holds, the extension of the file's name and its size. Each reader file
// exports the test of its format, written with the reader's own constants;
// identification only keeps their order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/bytes.h"

namespace arv {

namespace host {
class File;
}

struct Probe {
  // Room for the first bytes: tests may look anywhere in it (bytes beyond
  // got are zeros, or what stood there before the file was read again).
  static constexpr std::size_t kBytes = 512;
  const u8* bytes = nullptr;
  std::size_t got = 0;
  std::string_view ext;  // ".ZIP": what follows the name's last dot, upper case
  std::int64_t fileSize = 0;

  bool At(std::size_t off, std::string_view sig) const { return std::memcmp(bytes + off, sig.data(), sig.size()) == 0; }
  u16 Word(std::size_t off) const { return Le16(bytes + off); }
};

// The test of a format identified by its first bytes.
using ProbeTest = bool (*)(const Probe&);
// The test of a later format, which may read further in the file (a
// signature that lies deeper, the end of the file) and may place the
// archive's start (dataOffset, the probe's position when it is called).
using FileProbeTest = bool (*)(const Probe&, host::File&, std::int64_t& dataOffset);

}  // namespace arv
