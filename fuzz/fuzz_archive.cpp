// Arbitrary bytes as one examined file, through identification, the
// reader and every list form, and with -mr the members inside it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Three identification rules look at the extension.
  static const char* const kNames[] = {"\\F\\X.DAT", "\\F\\X.QEZ", "\\F\\X.CPZ", "\\F\\X.LIF"};
  const std::string name = kNames[size % 4];
  static const std::vector<std::vector<std::string>> kSwitchSets = {
      {},
      {"-mt"},
      {"-vc", "-a+"},
      {"-mj", "-vc", "-or"},
      {"-t", "-tf"},
      {"-mx"},
      {"-fb", "-fi", "-fc", "-vnhisp+05o-12a", "-on", "-l-"},
      {"-w", "-b", "-fp", "-fu", "-oe", "-ms", "*.*"},
      {"-mz"},
      // Members examined as files of their own (the harness keeps the
      // decoding budget small).
      {"-mr", "-mi"},
  };
  for (const auto& switches : kSwitchSets) {
    if (!arvfuzz::StartRun(switches)) continue;
    arvfuzz::ProcessMemoryFile(name, bytes);
  }
  return 0;
}
