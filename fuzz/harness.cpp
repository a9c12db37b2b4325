#include "harness.h"

#include "catalog/archive.h"
#include "common/settings.h"
#include "host/console.h"
#include "host/file.h"
#include "run/program.h"

namespace arvfuzz {

bool StartRun(const std::vector<std::string>& switches) {
  static const bool once = [] {
    arv::host::SetDiscard(true);
    return true;
  }();
  (void)once;
  arv::ResetRun();
  try {
    for (const std::string& s : switches) {
      if (!s.empty() && (s[0] == '-' || s[0] == '/')) arv::ApplyOption(s);
      else arv::StartUpSettings().filter.dataFiles.AddArgument(s);
    }
  } catch (const arv::host::RunEnded&) {
    return false;
  }
  // A fixed zone, so that a finding replays the same whatever TZ says.
  arv::StartUpSettings().zoneSetting = 0;
  // -mr: a few megabytes decoded per input, not the run's gigabytes (a
  // deflate bomb of a few kilobytes would otherwise take the fuzzer's
  // time and memory, and write to the disk).
  arv::StartUpSettings().decodeBudget = std::int64_t{4} << 20;
  // A date of -d that is no date ends the run here, as it does at start-up.
  try {
    arv::SetUpCountryAndDates();
  } catch (const arv::host::RunEnded&) {
    return false;
  }
  return true;
}

void ProcessMemoryFile(const std::string& name, const std::string& bytes) {
  arv::host::RemoveMemoryFiles();
  arv::host::InstallMemoryFile(name, bytes, 0x1C8E5A31);
  try {
    arv::RunTotals totals;
    arv::ProcessFile(name, totals);
  } catch (const arv::host::RunEnded&) {
  }
  try {
    arv::host::Flush();
  } catch (const arv::host::RunEnded&) {
  }
}

}  // namespace arvfuzz
