#include "support/pipeline.h"

#include "common/datetime.h"
#include "common/settings.h"
#include "host/console.h"
#include "host/file.h"
#include "identify/identify.h"
#include "run/program.h"

namespace arvtest {

namespace {
// In-process runs must not end the test program: an exit of the program
// (an unrecognized switch, a file-system error) becomes an exception that
// fails the test that caused it.
[[noreturn]] void ThrowOnExit(int code) { throw ProgramExit{code}; }
const bool kHandlerSet = (arv::host::SetExitHandler(ThrowOnExit), true);
}  // namespace

void FreshRun(const std::vector<std::string>& switches) {
  arv::ResetGlobals();
  arv::Catalog& cat = arv::G().catalog;
  cat.SetFlags(arv::optLowerSmart);
  cat.marginChar = static_cast<char>(254);
  cat.viewColumns = "o-10a-11r_dt_n";
  for (const std::string& s : switches) {
    if (!s.empty() && (s[0] == '-' || s[0] == '/')) arv::ApplyOption(s);
    else cat.dataFiles.AddArgument(s);
  }
  arv::SetupCountry(arv::Run().dateSepOverride, arv::Run().timeSepOverride);
  if (!arv::Run().dateFromText.empty()) cat.dateMin = arv::ParseDate(arv::Run().dateFromText);
  if (!arv::Run().dateToText.empty())
    cat.dateMax = static_cast<arv::i32>(static_cast<arv::u32>(arv::ParseDate(arv::Run().dateToText)) + 0xFFFF);
}

arv::Catalog& ReadBytes(const std::string& bytes, const std::vector<std::string>& switches,
                        const std::string& name) {
  FreshRun(switches);
  arv::host::RemoveMemoryFiles();
  arv::host::InstallMemoryFile(name, bytes, static_cast<arv::i32>(0x1C8E5A31));
  arv::Catalog& cat = arv::G().catalog;
  arv::host::BeginCapture();
  cat.ResetForFile();
  arv::Identify(cat, name);
  arv::ReadArchive(cat, name);
  arv::host::EndCapture();
  return cat;
}

std::string ListBytes(const std::string& bytes, const std::vector<std::string>& switches,
                      const std::string& name) {
  FreshRun(switches);
  arv::host::RemoveMemoryFiles();
  arv::host::InstallMemoryFile(name, bytes, static_cast<arv::i32>(0x1C8E5A31));
  arv::host::BeginCapture();
  arv::ProcessFile(name);
  return arv::host::EndCapture();
}

}  // namespace arvtest
