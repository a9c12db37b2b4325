/*
 * Runs a program under test in a child process and hands back its exit code and what it printed,
 * next to small helpers for scratch directories, file contents and expected values. RunArv and
 * RunArvUnprivileged go through RunBinary, which forks, wires three pipes to the child and
 * collects both output streams until they end. The child side is ExecProgram, which builds a fixed
 * environment before it replaces the process. Sanitizer options are read before the fork, because
 * the child wipes its environment.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace arvtest {

// create_directory returns false for a name that already exists, so another number is drawn and
// the destructor only deletes a directory this object made.
TempDir::TempDir() {
  static std::mt19937_64 rng(std::random_device{}());
  for (;;) {
    fs::path p = fs::temp_directory_path() / ("arvtest-" + std::to_string(rng()));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken permissions away from the directory; the owner needs them back before
  // its entries can be removed. The error_code overloads keep the destructor from throwing on file
  // system errors.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

fs::path TempDir::Write(const std::string& relative, const std::string& bytes) const {
  fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

namespace {

// In the child: the test environment, then the program.
bool gDropPrivileges = false;

[[noreturn]] void ExecProgram(const std::string& binary, const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& env, const std::string& cwd,
                              const std::string& asanOptions, const std::string& ubsanOptions) {
  if (gDropPrivileges && geteuid() == 0) {
    const gid_t nobody = 65534;
    // Groups go first: after setuid the process no longer has the right to change them.
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(121);
  }
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(120);
  clearenv();
  setenv("LC_ALL", "C", 1);
  setenv("ARVCHARSET", "cp437", 1);
  setenv("PATH", "/usr/bin:/bin", 1);
  setenv("TZ", "UTC0", 1);
  if (!asanOptions.empty()) setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
  if (!ubsanOptions.empty()) setenv("UBSAN_OPTIONS", ubsanOptions.c_str(), 1);
  // Applied last and with overwriting on, so a caller's entry replaces any default above.
  for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
  std::vector<char*> argv;
  std::string bin = binary;
  argv.push_back(bin.data());
  std::vector<std::string> copy = args;
  // argv points into copy's strings, so copy must not change from here until execv.
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(bin.c_str(), argv.data());
  // Reached only if execv failed. _exit skips the exit handlers and stream buffers inherited from
  // the test process.
  _exit(127);
}

std::string EnvOr(const char* name) {
  const char* v = getenv(name);
  return v ? v : "";
}

int ExitCodeOf(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal maps above 128: SIGSEGV, 11, gives 139.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int RunArvWritingTo(const std::string& path, const std::vector<std::string>& args) {
  const std::string asan = EnvOr("ASAN_OPTIONS"), ubsan = EnvOr("UBSAN_OPTIONS");
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path.c_str(), O_WRONLY);
    dup2(fd, 1);
    ExecProgram(ARV_BINARY, args, {}, "", asan, ubsan);
  }
  return ExitCodeOf(pid);
}

RunResult RunArv(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                 const std::string& cwd, const std::string& input) {
  return RunBinary(ARV_BINARY, args, env, cwd, input);
}

RunResult RunArvUnprivileged(const std::vector<std::string>& args, const std::string& cwd,
                             const std::map<std::string, std::string>& env) {
  // The forked child inherits this value, so it must be set before RunBinary and cleared
  // afterwards for later runs.
  gDropPrivileges = true;
  RunResult r = RunBinary(ARV_BINARY, args, env, cwd);
  gDropPrivileges = false;
  return r;
}

RunResult RunBinary(const std::string& binary, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env, const std::string& cwd,
                    const std::string& input) {
  int out[2], in[2], err[2];
  if (pipe(out) != 0 || pipe(in) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  const std::string asanOptions = EnvOr("ASAN_OPTIONS"), ubsanOptions = EnvOr("UBSAN_OPTIONS");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(in[0], 0);
    dup2(err[1], 2);
    close(out[0]);
    close(in[1]);
    close(err[0]);
    ExecProgram(binary, args, env, cwd, asanOptions, ubsanOptions);
  }
  // While the parent still held these write ends, its reads would never see end of file.
  close(out[1]);
  close(in[0]);
  close(err[1]);
  if (!input.empty()) {
    ssize_t w = write(in[1], input.data(), input.size());
    (void)w;
  }
  // Gives the child end of file on standard input, even when input is empty.
  close(in[1]);
  RunResult r;
  char buf[65536];
  // Both streams are polled together, so a child filling one pipe is not stuck while the parent
  // waits on the other.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[k].fd);
        // poll ignores negative descriptors, so the finished stream drops out.
        fds[k].fd = -1;
        --open;
      } else {
        (k == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  r.code = ExitCodeOf(pid);
  // A sanitizer's report in the program fails the test that ran it.
  if (r.err.find("Sanitizer") != std::string::npos || r.err.find("runtime error") != std::string::npos)
    ADD_FAILURE() << "arv reported on standard error:\n" << r.err;
  return r;
}

// A file that cannot be opened yields an empty string.
std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string FixturePath(const std::string& relative) {
  return std::string(ARV_SOURCE_DIR) + "/tests/fixtures/" + relative;
}

std::string Crlf(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '\n') r += '\r';
    r += c;
  }
  return r;
}

// 2024-03-15 12:30:45 gives date 0x586F and time 0x63D6, so 0x586F63D6. Seconds are halved, so 45
// is stored as 22 and reads back as 44. Years must lie in 1980 to 2107 to fit seven bits.
std::uint32_t DosTime(int year, int month, int day, int hour, int minute, int second) {
  std::uint32_t date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  std::uint32_t time = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | time;
}

}  // namespace arvtest
