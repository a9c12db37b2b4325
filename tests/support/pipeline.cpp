#include "support/pipeline.h"

#include "common/datetime.h"
#include "common/settings.h"
#include "host/console.h"
#include "host/file.h"
#include "identify/identify.h"
#include "run/program.h"

namespace arvtest {

void FreshRun(const std::vector<std::string>& switches) {
  arv::ResetGlobals();
  arv::Catalog& cat = arv::G().catalog;
  cat.SetFlags(arv::optLowerSmart);
  cat.marginChar = static_cast<char>(254);
  cat.viewColumns = "o-10a-11r_dt_n";
  for (const std::string& s : switches) arv::ApplyOption(s);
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
