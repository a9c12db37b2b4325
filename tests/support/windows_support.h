// What the tests of Windows behaviour do to the system: files held open
// by another program, attribute bits, junctions, and a console to run the
// program on and read back.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace arvtest {

std::wstring Wide(const std::string& utf8);

// A file opened without sharing: another program cannot open it meanwhile.
class HeldFile {
 public:
  explicit HeldFile(const fs::path& p);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool held() const;

 private:
  void* h_;
};

// FILE_ATTRIBUTE_* bits set on a file or directory.
bool SetFileAttributeBits(const fs::path& p, unsigned long bits);
// A junction (mount point) at link that leads to target.
bool MakeJunction(const fs::path& target, const fs::path& link);

// The console's screen after a run: its lines up to the cursor, and the
// colour attributes of each cell.
struct ConsoleText {
  std::vector<std::wstring> lines;
  std::vector<std::vector<unsigned short>> attributes;
  bool coloursKept = false;  // the console's colours are the ones it had before
};
bool HasConsole();
// Runs arv with standard output and error on the tests' console.
RunResult RunArvOnConsole(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                          ConsoleText& screen);

bool UnderWine();
// The user's locale, as "de-DE".
std::string UserLocaleName();
// The drives that exist, one bit each from A:.
unsigned long LogicalDrives();
// Whether the system's zone is Central Europe's (UTC+1, daylight saving
// from March), as make test-windows sets it for wine.
bool SystemZoneIsCentralEurope();

}  // namespace arvtest
