// Running the built program on Windows: CreateProcessW with pipes and an
// environment block of its own.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstring>
#include <cwctype>
#include <map>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "support/windows_support.h"

namespace arvtest {

// The first call only measures and the second fills the buffer. The size is passed explicitly, so
// no terminator is counted or stored. Empty input returns early because MultiByteToWideChar treats
// a length of zero as an error.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

namespace {

// One argument as the C library's parser reads it back.
std::wstring Quote(const std::wstring& a) {
  // An empty argument must be quoted, or it would vanish from the command line.
  if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) return a;
  std::wstring q = L"\"";
  for (std::size_t i = 0;; ++i) {
    // What a run of backslashes means depends on the character after it, so the run is counted
    // before anything is written.
    std::size_t slashes = 0;
    while (i < a.size() && a[i] == L'\\') {
      ++slashes;
      ++i;
    }
    if (i == a.size()) {
      q.append(slashes * 2, L'\\');
      break;
    }
    // Doubling keeps the backslashes literal and the extra one escapes the quote, so one backslash
    // before a quote becomes three.
    if (a[i] == L'"') q.append(slashes * 2 + 1, L'\\');
    else q.append(slashes, L'\\');
    q += a[i];
  }
  return q + L"\"";
}

// Windows ignores case in variable names. With this order an entry "Path" in env replaces PATH
// instead of adding a second one, and the block comes out sorted by name.
struct NoCase {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](wchar_t x, wchar_t y) { return std::towupper(x) < std::towupper(y); });
  }
};

// The tests' environment (C locale, code page 437 output, TZ=UTC0) with
// only what the system needs to start a program, plus env.
std::wstring EnvironmentBlock(const std::map<std::string, std::string>& env) {
  std::map<std::wstring, std::wstring, NoCase> vars;
  for (const wchar_t* keep : {L"SystemRoot", L"windir", L"TEMP", L"TMP", L"SystemDrive"}) {
    wchar_t buf[1024];
    DWORD n = GetEnvironmentVariableW(keep, buf, 1024);
    // The result is 0 for an unset variable and the size needed when the buffer is too small; both
    // are skipped.
    if (n > 0 && n < 1024) vars[keep] = buf;
  }
  vars[L"PATH"] = L"C:\\windows\\system32;C:\\windows";
  vars[L"LC_ALL"] = L"C";
  vars[L"ARVCHARSET"] = L"cp437";
  vars[L"TZ"] = L"UTC0";
  // Applied last, so the caller's values win over the defaults above. An empty value removes a
  // default: {"TZ", ""} leaves TZ out of the block.
  for (auto& [k, v] : env) vars[Wide(k)] = Wide(v);
  std::wstring block;
  for (auto& [k, v] : vars) {
    if (v.empty()) continue;  // Windows has no empty variables: unset
    block += k + L"=" + v;
    block += L'\0';
  }
  // Each entry ends in a NUL and one more ends the block: A=1, NUL, B=2, NUL, NUL.
  block += L'\0';
  return block;
}

// Reading stops once the last write handle of the pipe is closed, so the caller must close its own
// copy of the write end first.
std::string ReadAll(HANDLE h) {
  std::string s;
  char buf[65536];
  DWORD n = 0;
  while (::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) s.append(buf, n);
  return s;
}

// Returns the process handle as an int, which the caller must pass to Wait exactly once. The three
// handles must be inheritable for the child to use them.
int Run(const std::string& binary, const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
        const std::string& cwd, HANDLE in, HANDLE out, HANDLE err) {
  // CreateProcessW gets no application name below, so it takes the program from this first word;
  // quoting keeps a path with spaces whole.
  std::wstring cmd = Quote(Wide(binary));
  for (const std::string& a : args) cmd += L" " + Quote(Wide(a));
  std::wstring block = EnvironmentBlock(env);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  std::wstring wcwd = Wide(cwd);
  // The command line must be a writable buffer, hence cmd.data(). The flag tells the system that
  // the block holds wide characters. An empty cwd means the current directory of the tests.
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, block.data(),
                      cwd.empty() ? nullptr : wcwd.c_str(), &si, &pi))
    throw std::runtime_error("CreateProcessW: " + std::to_string(GetLastError()));
  CloseHandle(pi.hThread);
  // Windows handles have only 32 significant bits, so the int loses nothing and Wait can widen it
  // back.
  return static_cast<int>(reinterpret_cast<std::intptr_t>(pi.hProcess));
}

// Waits without a time limit and closes the handle, after which the value must not be used again.
// Codes from 0x80000000 up come out negative: 0xC0000005 gives -1073741819.
int Wait(int process) {
  HANDLE h = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(process));
  WaitForSingleObject(h, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(h, &code);
  CloseHandle(h);
  return static_cast<int>(code);
}

// Returns the same handle so that it can be used inside a call; the caller still has to close it.
HANDLE Inheritable(HANDLE h) {
  SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return h;
}

}  // namespace

RunResult RunShell(const std::string&) { return RunResult{}; }

RunResult RunArvWithin(unsigned, const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  return RunArv(args, env);
}

int RunArvWithFailingOutput(const std::vector<std::string>& args) {
  // A handle opened for reading only: every write to it fails.
  HANDLE out = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  // The empty map and directory leave the defaults of EnvironmentBlock and the tests' own
  // directory in force.
  int p = Run(ARV_BINARY, args, {}, "", nullptr, Inheritable(out), nullptr);
  int code = Wait(p);
  CloseHandle(out);
  return code;
}

RunResult RunArvUnprivileged(const std::vector<std::string>& args, const std::string& cwd,
                             const std::map<std::string, std::string>& env) {
  return RunBinary(ARV_BINARY, args, env, cwd);
}

RunResult RunBinary(const std::string& binary, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env, const std::string& cwd, const std::string& input) {
  // Makes both ends of each pipe inheritable; the loop below takes that back for the ends kept
  // here.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE outR, outW, errR, errW, inR, inW;
  if (!CreatePipe(&outR, &outW, &sa, 0) || !CreatePipe(&errR, &errW, &sa, 0) || !CreatePipe(&inR, &inW, &sa, 0))
    throw std::runtime_error("CreatePipe");
  // A child that inherited inW would hold its own input open and never see its end.
  for (HANDLE h : {outR, errR, inW}) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
  int p = Run(binary, args, env, cwd, inR, outW, errW);
  // The child has its own copies of these ends. While a write end stayed open here, ReadAll would
  // never return.
  CloseHandle(outW);
  CloseHandle(errW);
  CloseHandle(inR);
  RunResult r;
  // The two outputs are drained at the same time. Read one after the other, a child that filled
  // the second pipe would block while this side still waited on the first.
  std::thread errReader([&] { r.err = ReadAll(errR); });
  if (!input.empty()) {
    DWORD n = 0;
    ::WriteFile(inW, input.data(), static_cast<DWORD>(input.size()), &n, nullptr);
  }
  // Gives the child end of file on its input, also when there was nothing to write.
  CloseHandle(inW);
  r.out = ReadAll(outR);
  errReader.join();
  CloseHandle(outR);
  CloseHandle(errR);
  // Comes after the pipes are drained, since a child blocked on a full pipe would never exit.
  r.code = Wait(p);
  return r;
}

TerminalRun RunWithTerminal(const std::vector<std::string>&, StdOut, const char*, int, int) { return {}; }

// The output is read back from the screen buffer, so out and err of the result stay empty. Without
// a console the code stays -1 and screen is left as it was.
RunResult RunArvOnConsole(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                          ConsoleText& screen) {
  HANDLE con = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  RunResult r;
  if (con == INVALID_HANDLE_VALUE) return r;
  CONSOLE_SCREEN_BUFFER_INFO info;
  GetConsoleScreenBufferInfo(con, &info);
  const SHORT width = info.dwSize.X;
  // A clean screen to read back.
  DWORD n = 0;
  COORD origin{0, 0};
  // dwSize is the whole buffer, not just the visible window. With the cursor put at the origin as
  // well, row 0 is the first line of the run.
  FillConsoleOutputCharacterW(con, L' ', static_cast<DWORD>(width) * info.dwSize.Y, origin, &n);
  FillConsoleOutputAttribute(con, info.wAttributes, static_cast<DWORD>(width) * info.dwSize.Y, origin, &n);
  SetConsoleCursorPosition(con, origin);
  const WORD coloursBefore = info.wAttributes;
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  int p = Run(ARV_BINARY, args, env, "", Inheritable(in), Inheritable(con), Inheritable(con));
  r.code = Wait(p);
  CloseHandle(in);
  GetConsoleScreenBufferInfo(con, &info);
  // The cursor row counts from 0, so a cursor on row 4 gives 5 rows. After a final line end the
  // last of them is blank.
  const SHORT rows = static_cast<SHORT>(info.dwCursorPosition.Y + 1);
  screen.lines.clear();
  screen.attributes.clear();
  for (SHORT y = 0; y < rows; ++y) {
    // Rows are read at full width and trailing spaces are then cut from the text, so spaces the
    // program printed there are lost. The attributes keep one entry per column.
    std::wstring line(static_cast<std::size_t>(width), L' ');
    std::vector<WORD> attr(static_cast<std::size_t>(width));
    COORD at{0, y};
    ReadConsoleOutputCharacterW(con, line.data(), static_cast<DWORD>(width), at, &n);
    ReadConsoleOutputAttribute(con, attr.data(), static_cast<DWORD>(width), at, &n);
    while (!line.empty() && line.back() == L' ') line.pop_back();
    screen.lines.push_back(line);
    screen.attributes.push_back(attr);
  }
  // Compares the colours set for later writes, not those of the cells.
  screen.coloursKept = info.wAttributes == coloursBefore;
  CloseHandle(con);
  return r;
}

bool HasConsole() {
  HANDLE con = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
  if (con == INVALID_HANDLE_VALUE) return false;
  CloseHandle(con);
  return true;
}

// Share mode 0 refuses other opens until the destructor closes the handle. The open itself fails
// if another handle to the file conflicts with that, and held() then returns false.
HeldFile::HeldFile(const fs::path& p) {
  h_ = CreateFileW(p.wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

HeldFile::~HeldFile() {
  if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
}

bool HeldFile::held() const { return h_ != INVALID_HANDLE_VALUE; }

// Replaces the whole attribute set, whereas MarkHidden adds its bit to those already there.
bool SetFileAttributeBits(const fs::path& p, unsigned long bits) {
  return SetFileAttributesW(p.wstring().c_str(), bits) != 0;
}

bool MakeJunction(const fs::path& target, const fs::path& link) {
  // A mount-point reparse point, as mklink /J makes it.
  if (!CreateDirectoryW(link.wstring().c_str(), nullptr)) return false;
  // Backup semantics are needed to open a directory at all, and the reparse flag opens the link
  // itself rather than what it leads to.
  HANDLE h = CreateFileW(link.wstring().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const std::wstring subst = L"\\??\\" + fs::absolute(target).wstring();
  const std::wstring print = fs::absolute(target).wstring();
  // Eight bytes of header, eight of offsets and lengths, then both names with a NUL each, two
  // bytes per character. For C:\t that is 16 + (8 + 4 + 2) * 2 = 44. The vector starts zeroed,
  // which supplies the NULs.
  std::vector<unsigned char> buf(8 + 8 + (subst.size() + print.size() + 2) * 2);
  auto put16 = [&](std::size_t at, std::size_t v) {
    buf[at] = static_cast<unsigned char>(v);
    buf[at + 1] = static_cast<unsigned char>(v >> 8);
  };
  const std::size_t substBytes = subst.size() * 2, printBytes = print.size() * 2;
  buf[0] = 0x03;  // IO_REPARSE_TAG_MOUNT_POINT 0xA0000003
  buf[3] = 0xA0;
  // The length leaves out the 8-byte header: 36 in the example above.
  put16(4, buf.size() - 8);
  put16(8, 0);
  put16(10, substBytes);
  // Offsets count from byte 16, where the names start; the 2 skips the first name's NUL.
  put16(12, substBytes + 2);
  put16(14, printBytes);
  std::memcpy(buf.data() + 16, subst.data(), substBytes);
  std::memcpy(buf.data() + 16 + substBytes + 2, print.data(), printBytes);
  DWORD n = 0;
  const bool ok = DeviceIoControl(h, 0x000900A4 /* FSCTL_SET_REPARSE_POINT */, buf.data(),
                                  static_cast<DWORD>(buf.size()), nullptr, 0, &n, nullptr) != 0;
  CloseHandle(h);
  return ok;
}

void MarkHidden(const fs::path& p) {
  SetFileAttributesW(p.wstring().c_str(), GetFileAttributesW(p.wstring().c_str()) | FILE_ATTRIBUTE_HIDDEN);
}

bool MakeFifo(const fs::path&) { return false; }

void SetModificationTime(const fs::path& p, long long unixSeconds) {
  // Backup semantics let this work on directories too. If the open fails, the time stays unchanged
  // and nothing is reported.
  HANDLE h = CreateFileW(p.wstring().c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  // FILETIME counts 100 ns steps from 1601: ten million a second, plus the distance to 1970. One
  // second gives 116444736010000000.
  const unsigned long long t = static_cast<unsigned long long>(unixSeconds * 10000000LL + 116444736000000000LL);
  FILETIME ft{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
  SetFileTime(h, nullptr, nullptr, &ft);
  CloseHandle(h);
}

// Wine's ntdll exports this function and Windows' own does not. The DLL is in every process, so it
// need not be loaded.
bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

std::string UserLocaleName() {
  wchar_t buf[LOCALE_NAME_MAX_LENGTH];
  int n = GetUserDefaultLocaleName(buf, LOCALE_NAME_MAX_LENGTH);
  std::string s;
  // n counts the terminator, so "de-DE" gives 6 and five characters are copied; a failed call
  // gives 0 and an empty string.
  for (int i = 0; i + 1 < n; ++i) s += static_cast<char>(buf[i]);
  return s;
}

unsigned long LogicalDrives() { return GetLogicalDrives(); }

bool SystemZoneIsCentralEurope() {
  TIME_ZONE_INFORMATION z;
  // Bias is the minutes to add to local time to reach UTC, so -60 is UTC+1; the daylight bias
  // takes off another 60 in summer.
  return GetTimeZoneInformation(&z) != TIME_ZONE_ID_INVALID && z.Bias == -60 && z.DaylightDate.wMonth == 3 &&
         z.DaylightBias == -60;
}

}  // namespace arvtest
