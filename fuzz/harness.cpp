#include "harness.h"

#include "catalog/catalog.h"
#include "common/datetime.h"
#include "common/settings.h"
#include "host/console.h"
#include "host/file.h"
#include "run/program.h"

namespace arvfuzz {

namespace {
[[noreturn]] void ThrowOnExit(int code) { throw Exited{code}; }
}  // namespace

bool StartRun(const std::vector<std::string>& switches) {
  static const bool once = [] {
    arv::host::SetExitHandler(ThrowOnExit);
    arv::host::SetDiscard(true);
    return true;
  }();
  (void)once;
  arv::ResetGlobals();
  arv::Catalog& cat = arv::G().catalog;
  cat.SetFlags(arv::optLowerSmart);
  cat.marginChar = static_cast<char>(254);
  cat.viewColumns = "o-10a-11r_dt_n";
  try {
    for (const std::string& s : switches) {
      if (!s.empty() && (s[0] == '-' || s[0] == '/')) arv::ApplyOption(s);
      else cat.dataFiles.AddArgument(s);
    }
  } catch (const Exited&) {
    return false;
  }
  arv::RunSettings& r = arv::Run();
  r.zoneSetting = 0;
  arv::SetupCountry(r.dateSepOverride, r.timeSepOverride);
  if (!r.dateFromText.empty()) cat.dateMin = arv::ParseDate(r.dateFromText);
  if (!r.dateToText.empty()) cat.dateMax = static_cast<arv::i32>(static_cast<arv::u32>(arv::ParseDate(r.dateToText)) + 0xFFFF);
  return true;
}

void ProcessMemoryFile(const std::string& name, const std::string& bytes) {
  arv::host::RemoveMemoryFiles();
  arv::host::InstallMemoryFile(name, bytes, 0x1C8E5A31);
  try {
    arv::ProcessFile(name);
  } catch (const Exited&) {
  }
  arv::host::Flush();
}

}  // namespace arvfuzz
