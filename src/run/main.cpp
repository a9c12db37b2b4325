/*
 * Sets up the console before RunProgram writes anything, then exits with the code it returns.
 */
#include <string>
#include <vector>

#include "host/console.h"
#include "host/system.h"
#include "run/program.h"

int main(int argc, char** argv) {
  arv::host::InitConsole();
  std::vector<std::string> args = arv::host::ProgramArguments(argc, argv);
  int code = arv::RunProgram(args);
  arv::host::Exit(code);
}
