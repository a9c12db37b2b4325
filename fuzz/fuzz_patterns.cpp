// Pattern matching: the first line holds patterns, every further line a
// name to match, on lists set up as the three lists of the program are.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/patterns.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> lines;
  std::string cur;
  for (std::size_t i = 0; i < size && lines.size() < 64; ++i) {
    char c = static_cast<char>(data[i]);
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else if (cur.size() < 255) {
      cur += c;
    }
  }
  lines.push_back(cur);
  struct Setup {
    arv::u8 options, width;
  } setups[] = {{0x86, 12}, {0x80, 12}, {0x86, 32}, {0x87, 12}};
  for (const Setup& s : setups) {
    arv::FileSpecList list;
    list.options = s.options & ~arv::soListFiles;  // list files would name real files
    list.width = s.width;
    list.AddLine(lines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i) list.Matches(lines[i]);
  }
  return 0;
}
