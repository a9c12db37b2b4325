// Running the built program on a POSIX host: fork and exec with pipes, a
// pseudo-terminal, another user.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace arvtest {

namespace {

// In the child: the test environment, then the program.
bool gDropPrivileges = false;
// The child inherits the value at the fork, so it must be set before RunBinary is called; 0 means
// no limit.
unsigned gAlarmSeconds = 0;  // a run still going after them is killed (SIGALRM)

// Never returns: execv replaces the process, or _exit ends it with 121 (user change), 120
// (directory) or 127 (start failed). _exit is used because a plain exit would run the test
// program's own exit handlers in the child, among them the one that removes the copied binary's
// directory.
[[noreturn]] void ExecProgram(const std::string& binary, const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& env, const std::string& cwd,
                              const std::string& asanOptions, const std::string& ubsanOptions) {
  if (gDropPrivileges && geteuid() == 0) {
    const gid_t nobody = 65534;
    // The groups go before the user, since after setuid the process no longer has the right to
    // change them.
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(121);
  }
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(120);
  // A pending alarm survives execv, so it still counts for the program that is started.
  if (gAlarmSeconds > 0) alarm(gAlarmSeconds);
  clearenv();
  setenv("LC_ALL", "C", 1);
  setenv("ARVCHARSET", "cp437", 1);
  setenv("PATH", "/usr/bin:/bin", 1);
  setenv("TZ", "UTC0", 1);
  if (!asanOptions.empty()) setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
  if (!ubsanOptions.empty()) setenv("UBSAN_OPTIONS", ubsanOptions.c_str(), 1);
  // Set after the defaults and with overwriting on, so a test can replace any of them, TZ for
  // example.
  for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
  std::vector<char*> argv;
  std::string bin = binary;
  argv.push_back(bin.data());
  // execv wants writable strings, so the pointers go into this copy; it must stay unchanged until
  // the call.
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(bin.c_str(), argv.data());
  _exit(127);
}

std::string EnvOr(const char* name) {
  const char* v = getenv(name);
  return v ? v : "";
}

int ExitCodeOf(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal is reported as a shell does it, 128 plus the number: SIGALRM, 14, gives 142.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int RunArvWithFailingOutput(const std::vector<std::string>& args) {
  // On /dev/full every write fails.
  const std::string asan = EnvOr("ASAN_OPTIONS"), ubsan = EnvOr("UBSAN_OPTIONS");
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open("/dev/full", O_WRONLY);
    dup2(fd, 1);
    ExecProgram(ARV_BINARY, args, {}, "", asan, ubsan);
  }
  return ExitCodeOf(pid);
}

namespace {

// The program where another user can run it: a checkout in a private
// directory (mktemp -d makes them 0700) keeps its build out of that user's
// reach, so the binary is copied to a directory of its own under /tmp.
const std::string& ReachableBinary() {
  // The copy is made once, at the first call. If any step fails, the original path is returned and
  // the tests go on with that.
  static const std::string path = [] {
    if (geteuid() != 0) return std::string(ARV_BINARY);
    char dir[] = "/tmp/arv-test-XXXXXX";
    if (!mkdtemp(dir) || chmod(dir, 0755) != 0) return std::string(ARV_BINARY);
    const std::string copy = std::string(dir) + "/arv";
    std::error_code ec;
    std::filesystem::copy_file(ARV_BINARY, copy, ec);
    if (ec || chmod(copy.c_str(), 0755) != 0) return std::string(ARV_BINARY);
    // Static because a handler for atexit cannot capture locals. It is built before the handler is
    // registered, so it is destroyed only after the handler has run.
    static const std::string made = dir;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(made, ignored);
    });
    return copy;
  }();
  return path;
}

}  // namespace

RunResult RunArvUnprivileged(const std::vector<std::string>& args, const std::string& cwd,
                             const std::map<std::string, std::string>& env) {
  // Has an effect only when the tests run as root; otherwise the child keeps the current user.
  gDropPrivileges = true;
  RunResult r = RunBinary(ReachableBinary(), args, env, cwd);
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
  // The parent must drop its write ends, or the reads below would never see the end of the output.
  close(out[1]);
  close(in[0]);
  close(err[1]);
  if (!input.empty()) {
    // Sent whole before any output is read, so the input has to fit into what a pipe holds.
    ssize_t w = write(in[1], input.data(), input.size());
    (void)w;
  }
  // Closing gives the program its end of input, without which one that reads standard input would
  // wait forever.
  close(in[1]);
  RunResult r;
  char buf[65536];
  // Both streams are watched together, so a program that fills one pipe is not held up while the
  // other is being read.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[k].fd);
        // poll skips negative descriptors, so a finished stream stays in the array without being
        // reported again.
        fds[k].fd = -1;
        --open;
      } else {
        (k == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  // Waiting comes after the streams are drained; the other way round, a program blocked on a full
  // pipe would never exit.
  r.code = ExitCodeOf(pid);
  // A sanitizer's report in the program fails the test that ran it.
  if (r.err.find("Sanitizer") != std::string::npos || r.err.find("runtime error") != std::string::npos)
    ADD_FAILURE() << "arv reported on standard error:\n" << r.err;
  return r;
}

// The command sees the environment built by ExecProgram, not that of the test process.
RunResult RunShell(const std::string& command) { return RunBinary("/bin/bash", {"-c", command}); }

RunResult RunArvWithin(unsigned seconds, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env) {
  gAlarmSeconds = seconds;
  RunResult r = RunBinary(ARV_BINARY, args, env);
  gAlarmSeconds = 0;
  return r;
}

// Standard error goes to the terminal in each case, so r.err holds what the terminal received,
// including standard output when that is sent there too. A signal of 0 means that none is sent.
TerminalRun RunWithTerminal(const std::vector<std::string>& args, StdOut out, const char* progress, int signal,
                            int afterMs) {
  int master, slave, pipefd[2];
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || pipe(pipefd) != 0) return {};
  char fileName[] = "/tmp/arv-out-XXXXXX";
  const int file = out == StdOut::kFile ? mkstemp(fileName) : -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(slave, 2);
    dup2(out == StdOut::kTerminal ? slave : out == StdOut::kFile ? file : pipefd[1], 1);
    close(master);
    close(pipefd[0]);
    clearenv();
    setenv("LC_ALL", "C", 1);
    setenv("ARVCHARSET", "cp437", 1);
    if (progress) setenv("ARVPROGRESS", progress, 1);
    std::vector<char*> argv = {const_cast<char*>(ARV_BINARY)};
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(ARV_BINARY, argv.data());
    _exit(127);
  }
  // With the parent's copy closed, reading the master fails once the program has gone, and that
  // ends its stream.
  close(slave);
  close(pipefd[1]);
  TerminalRun r;
  char buf[65536];
  pollfd fds[2] = {{pipefd[0], POLLIN, 0}, {master, POLLIN, 0}};
  const auto start = std::chrono::steady_clock::now();
  bool sent = signal == 0;
  for (int open = 2; open > 0;) {
    const int waited = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    if (!sent && waited >= afterMs) {
      kill(pid, signal);
      sent = true;
    }
    // Before the signal only the terminal is polled. A readable pipe that is deliberately not read
    // would make poll return at once, over and over.
    pollfd* watch = sent ? fds : fds + 1;
    // Before the signal the wait lasts for the rest of afterMs, at least 1 ms: with 200 asked for
    // and 150 gone, 50. Afterwards 10 seconds of silence end the loop.
    const int n = poll(watch, sent ? 2 : 1, sent ? 10000 : std::max(1, afterMs - waited));
    if (n < 0) break;
    if (n == 0) {
      if (sent) break;
      continue;
    }
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      // Standard output is left unread until the signal is sent: a full
      // pipe holds the program in the middle of its output.
      if (k == 0 && !sent) continue;
      ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[k].fd);
        fds[k].fd = -1;
        --open;
      } else {
        (k == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
      }
    }
  }
  r.code = ExitCodeOf(pid);
  if (file >= 0) {
    // Read after the program has exited, so the file is complete; the pipe carried nothing in this
    // case.
    r.out = ReadFile(fileName);
    close(file);
    unlink(fileName);
  }
  return r;
}

// Nothing to set here: on POSIX a name is hidden by its leading dot.
void MarkHidden(const fs::path&) {}

bool MakeFifo(const fs::path& p) { return mkfifo(p.c_str(), 0644) == 0; }

void SetModificationTime(const fs::path& p, long long unixSeconds) {
  // The access time is set as well, to the epoch, because utime takes both.
  struct utimbuf times = {0, 0};
  times.modtime = static_cast<time_t>(unixSeconds);
  utime(p.c_str(), &times);
}

}  // namespace arvtest
