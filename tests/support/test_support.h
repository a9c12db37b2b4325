// Shared helpers for the tests: temporary directories, running the built
// program, and byte builders for hand-made archive headers.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#include <cstdlib>
#include <ctime>
// The few POSIX calls the in-process tests make on the environment.
inline int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif

namespace arvtest {

namespace fs = std::filesystem;

// The host the tests run on: some behaviour is a POSIX host's or Windows'
// own, and is tested, or skipped, there.
#ifdef _WIN32
inline constexpr bool kWindowsHost = true;
#else
inline constexpr bool kWindowsHost = false;
#endif

// A UTF-8 name as a path, on every host.
fs::path PathOf(const std::string& utf8);

// A fresh directory under the system's temporary directory, removed again
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const fs::path& path() const { return path_; }
  // Writes a file (creating directories on the way) and returns its path.
  fs::path Write(const std::string& relative, const std::string& bytes) const;
  std::string Slash() const { return path_.string() + "/"; }

 private:
  fs::path path_;
};

struct RunResult {
  std::string out;
  std::string err;
  int code = -1;
};

// Runs the built arv with args, in directory cwd, with a clean environment
// (C locale, code page 437 output, TZ=UTC0) plus env.
RunResult RunArv(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {},
                 const std::string& cwd = "", const std::string& input = "");
// The same, killed when it runs longer than seconds (exit code 142, that of
// SIGALRM, on POSIX hosts; no limit elsewhere).
RunResult RunArvWithin(unsigned seconds, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {});
// The exit code of arv run with a standard output on which every write
// fails.
int RunArvWithFailingOutput(const std::vector<std::string>& args);

// Runs arv with standard error on a terminal and standard output on a pipe
// (or on the terminal too), and returns what each received. Only POSIX
// hosts have pseudo-terminals to do it with.
struct TerminalRun {
  std::string out, err;
  int code = -1;
};
inline constexpr bool kHasPseudoTerminals = !kWindowsHost;
// Where standard output goes meanwhile: the terminal too, a pipe, a file.
enum class StdOut { kTerminal, kPipe, kFile };
// signal: sent to the program after afterMs milliseconds (0: none);
// standard output is not read before it.
TerminalRun RunWithTerminal(const std::vector<std::string>& args, StdOut out, const char* progress, int signal = 0,
                            int afterMs = 0);

// The same as an unprivileged user (nobody) when the tests run as root, so
// that file permissions hold for the program as they do for users (POSIX
// hosts; elsewhere as the user the tests run as).
RunResult RunArvUnprivileged(const std::vector<std::string>& args, const std::string& cwd = "",
                             const std::map<std::string, std::string>& env = {});

// A bash command line in the same environment (POSIX hosts; elsewhere
// nothing is run and the code is -1).
RunResult RunShell(const std::string& command);

// The same with another copy of the program.
RunResult RunBinary(const std::string& binary, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env = {}, const std::string& cwd = "",
                    const std::string& input = "");

// Hides a file as the host does: on POSIX hosts its name, which starts
// with ".", already does; on Windows its hidden attribute.
void MarkHidden(const fs::path& p);
// A FIFO at p; false where the host has none.
bool MakeFifo(const fs::path& p);
// Sets a file's modification time (seconds since 1970).
void SetModificationTime(const fs::path& p, long long unixSeconds);

std::string ReadFile(const fs::path& p);
std::string FixturePath(const std::string& relative);

// Replaces "\n" by "\r\n" (expected outputs are written with plain line ends).
std::string Crlf(const std::string& s);

// The lines of a listing that start with the margin square (code page 437)
// and word, without them; not the summary's ("Examined 13 files.").
std::vector<std::string> MarginLines(const std::string& out, const std::string& word);

// Little-endian byte builder.
class Bytes {
 public:
  Bytes& u8(unsigned v) { s_ += static_cast<char>(v); return *this; }
  Bytes& u16(unsigned v) { u8(v & 0xFF); return u8((v >> 8) & 0xFF); }
  Bytes& u32(std::uint32_t v) { u16(v & 0xFFFF); return u16(v >> 16); }
  Bytes& str(const std::string& t) { s_ += t; return *this; }
  Bytes& zeros(std::size_t n) { s_.append(n, '\0'); return *this; }
  Bytes& fill(std::size_t n, char c) { s_.append(n, c); return *this; }
  std::size_t size() const { return s_.size(); }
  const std::string& str() const { return s_; }
  operator std::string() const { return s_; }

 private:
  std::string s_;
};

// DOS packed date/time.
std::uint32_t DosTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace arvtest
