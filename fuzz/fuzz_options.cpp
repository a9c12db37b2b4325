// Arbitrary switch tokens (one per line) through the switch parser, then a
// small archive listed with whatever they set.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// A two-member ZIP archive with a directory, written out as bytes.
std::string SmallZip() {
  std::string z;
  auto u16 = [&](unsigned v) { z += static_cast<char>(v & 0xFF); z += static_cast<char>(v >> 8); };
  auto u32 = [&](unsigned v) { u16(v & 0xFFFF); u16(v >> 16); };
  const char* names[] = {"DIR/A.TXT", "B.EXE"};
  std::string central;
  for (const char* n : names) {
    std::string name = n;
    unsigned offset = static_cast<unsigned>(z.size());
    z += "PK\x03\x04";
    u16(20); u16(0); u16(0); u32(0x1C8E5A31); u32(0x12345678); u32(3); u32(7);
    u16(static_cast<unsigned>(name.size())); u16(0);
    z += name + "abc";
    std::string save = z;
    z.clear();
    z += "PK\x01\x02";
    u16(0x0314); u16(20); u16(0); u16(0); u32(0x1C8E5A31); u32(0x12345678); u32(3); u32(7);
    u16(static_cast<unsigned>(name.size())); u16(0); u16(0); u16(0); u16(0); u32(0x81A40000u); u32(offset);
    z += name;
    central += z;
    z = save;
  }
  unsigned dirStart = static_cast<unsigned>(z.size());
  z += central;
  z += "PK\x05\x06";
  u16(0); u16(0); u16(2); u16(2); u32(static_cast<unsigned>(central.size())); u32(dirStart); u16(0);
  return z;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> tokens;
  std::string cur;
  for (std::size_t i = 0; i < size && tokens.size() < 64; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '\n') {
      tokens.push_back(cur);
      cur.clear();
    } else if (cur.size() < 255) {
      cur += c;
    }
  }
  if (!cur.empty()) tokens.push_back(cur);
  // Option files, pick lists and "@" list files would read whatever files
  // the fuzzer's directory holds (its own growing logs among them).
  for (std::string& t : tokens) {
    if (t.size() >= 3 && (t[0] == '-' || t[0] == '/') && (t[1] == 'p' || t[1] == 'P')) t.resize(3);
    if (!t.empty() && t[0] == '@') t[0] = '_';
  }
  if (!arvfuzz::StartRun(tokens)) return 0;
  static const std::string zip = SmallZip();
  arvfuzz::ProcessMemoryFile("\\F\\SMALL.ZIP", zip);
  return 0;
}
