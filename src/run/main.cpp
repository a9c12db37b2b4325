#include <string>
#include <vector>

#include "host/console.h"
#include "host/system.h"
#include "run/program.h"

// The one place the process ends: after the output is flushed and the
// look-ahead has stopped, by returning, so that every object is torn down
// in order.
int main(int argc, char** argv) {
  arv::host::InitConsole();
  std::vector<std::string> args = arv::host::ProgramArguments(argc, argv);
  int code = 0;
  try {
    code = arv::RunProgram(args);
  } catch (const arv::host::RunEnded& e) {
    code = e.code;
  }
  arv::CloseFiles();
  return arv::host::EndProcess(code);
}
