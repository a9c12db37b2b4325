#include <string>
#include <vector>

#include "host/console.h"
#include "run/program.h"

int main(int argc, char** argv) {
  arv::host::InitConsole();
  std::vector<std::string> args(argv + 1, argv + argc);
  int code = arv::RunProgram(args);
  arv::host::Exit(code);
}
