// The output buffer, its character set and line ends, the progress line
// and the end of the process, over the host's standard output and error.
#include "host/console.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/codepage.h"
#include "host/lookahead.h"
#include "host/os.h"
#include "host/path.h"

namespace arv::host {

namespace {

Charset gCharset = Charset::kCp437;
std::string gBuffer;
bool gCapturing = false;
bool gDiscard = false;
std::string gCaptured;
bool gOutputFailed = false;  // nothing more is written once a write failed
bool gEolLf = false;
bool gPendingCr = false;  // a CR held back until the next byte shows whether LF follows

// CR LF becomes LF: the CR is held until the byte after it is known.
void LfLineEnds(std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s) {
    if (gPendingCr) {
      gPendingCr = false;
      if (c != '\n') r += '\r';
    }
    if (c == '\r') gPendingCr = true;
    else r += c;
  }
  s.swap(r);
}
constexpr std::size_t kFlushAt = 1 << 16;

// Output that cannot be written ends the run: a closed pipe quietly, as
// the default SIGPIPE would end it (the reader has all it wanted), any
// other failure with a line on standard error.
void WriteAll(const char* p, std::size_t n) {
  if (gOutputFailed) return;
  int err = 0;
  if (os::WriteOut(p, n, err)) return;
  gOutputFailed = true;
  gBuffer.clear();
  if (err == EPIPE) throw RunEnded{kBrokenPipeExit};
  os::WriteErr(std::string("arv: cannot write output: ") + std::strerror(err) + "\n");
  throw RunEnded{kSystemErrorExit};
}

// The code page's lines, boxes and blocks as ASCII, for a terminal whose
// character set is not the code page (the output is code page because the
// locale is not UTF-8): it could show none of them.
char AsciiFor(unsigned char b) {
  if (b == 0xFE) return '*';              // the margin's square
  if (b == 0xB3 || b == 0xBA) return '|';
  if (b == 0xC4) return '-';
  if (b == 0xCD) return '=';
  if ((b >= 0xB0 && b <= 0xB2) || (b >= 0xDB && b <= 0xDF)) return '#';
  if (b >= 0xB4 && b <= 0xDA) return '+';  // corners and tees
  return static_cast<char>(b);
}

void Drain() {
  if (gBuffer.empty()) return;
  if (gEolLf) LfLineEnds(gBuffer);
  if (!gCapturing && !gDiscard && C1ReachesTerminal())
    for (char& c : gBuffer) c = AsciiFor(static_cast<unsigned char>(c));
  if (gCapturing) gCaptured += gBuffer;
  else if (!gDiscard) WriteAll(gBuffer.data(), gBuffer.size());
  gBuffer.clear();
  // One large write must not keep its room for the rest of the run.
  if (gBuffer.capacity() > 4 * kFlushAt) std::string().swap(gBuffer);
}

}  // namespace

namespace {

std::string LowerEnv(const char* name) {
  const char* v = std::getenv(name);
  std::string s = v ? v : "";
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void SetColoursInUse(bool on) { os::NoteColoursInUse(on); }

void InitConsole() {
  os::InstallSignalHandlers();
  // ARVEOL=lf: lines end with LF alone, for scripts.
  gEolLf = LowerEnv("ARVEOL") == "lf";
  const std::string forced = LowerEnv("ARVCHARSET");
  if (forced == "cp437" || forced == "437") {
    gCharset = Charset::kCp437;
    return;
  }
  if (forced == "utf8" || forced == "utf-8") {
    gCharset = Charset::kUtf8;
    return;
  }
  // The locale's character set by its name, as the first of LC_ALL,
  // LC_CTYPE and LANG that is set gives it (the locale need not be
  // installed on this host to say what the terminal expects).
  std::string locale;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    locale = LowerEnv(var);
    if (!locale.empty()) break;
  }
  const bool utf8 = locale.find("utf-8") != std::string::npos || locale.find("utf8") != std::string::npos;
  gCharset = os::DefaultCharset(utf8, !locale.empty());
}

void SetLineEndsLf(bool lf) { gEolLf = lf; }

void SetCharset(Charset c) { gCharset = c; }
Charset CurrentCharset() { return gCharset; }

bool C1ReachesTerminal() {
  static const bool terminal = os::OutputIsByteTerminal();
  return gCharset == Charset::kCp437 && terminal && !gCapturing;
}

namespace {

// Output on a worker thread goes here, or nowhere (null).
thread_local std::string* tCapture = nullptr;
thread_local std::size_t tCaptureLimit = 0;

void AppendText(std::string& to, std::string_view bytes) {
  if (gCharset == Charset::kUtf8) {
    for (char c : bytes) {
      unsigned char b = static_cast<unsigned char>(c);
      if (b < 0x80) to += c;
      else AppendUtf8(to, Cp437ToUnicode(b));
    }
  } else {
    to.append(bytes);
  }
}

// Output on a worker: to its capture, which the program writes in order.
std::string& WorkerOutput(std::size_t adding) {
  if (!tCapture || tCapture->size() + adding > tCaptureLimit) throw HandBack{};
  return *tCapture;
}

}  // namespace

void CaptureOnThisThread(std::string* into, std::size_t limit) {
  tCapture = into;
  tCaptureLimit = limit;
}

void Write(std::string_view bytes) {
  if (OnLookAheadWorker()) return AppendText(WorkerOutput(bytes.size()), bytes);
  AppendText(gBuffer, bytes);
  if (gBuffer.size() >= kFlushAt) Drain();
}

void WriteChar(char c) { Write(std::string_view(&c, 1)); }

void WriteOutput(std::string_view bytes) {
  if (OnLookAheadWorker()) {
    WorkerOutput(bytes.size()).append(bytes);
    return;
  }
  gBuffer.append(bytes);
  if (gBuffer.size() >= kFlushAt) Drain();
}

std::string ToOutput(std::string_view text, bool utf8Text) {
  if (utf8Text || gCharset != Charset::kUtf8) return std::string(text);
  return Cp437ToUtf8(text);
}

bool MakeOutput(std::string& text, bool utf8Text) {
  if (utf8Text || gCharset != Charset::kUtf8) return false;
  // Most cells are ASCII: nothing to turn.
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) {
      text = Cp437ToUtf8(text);
      return true;
    }
  return false;
}

std::size_t OutputChars(std::string_view text) {
  if (gCharset != Charset::kUtf8) return text.size();
  std::size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::size_t OutputPrefix(std::string_view text, std::size_t n) {
  if (gCharset != Charset::kUtf8) return std::min(n, text.size());
  std::size_t i = 0;
  for (std::size_t chars = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == n) break;
      ++chars;
    }
  }
  return i;
}

void Flush() {
  if (OnLookAheadWorker()) throw HandBack{};
  Drain();
  if (gPendingCr) {  // the output ends with a lone CR
    gPendingCr = false;
    gBuffer = "\r";
    const bool lf = gEolLf;
    gEolLf = false;
    Drain();
    gEolLf = lf;
  }
}

namespace {

bool gProgressOn = false;
bool gProgressShown = false;
// The counts of the last progress line, for a line about the file being read.
unsigned long gProgressExamined = 0, gProgressArchives = 0;
std::chrono::steady_clock::time_point gProgressLast;

void WriteStderr(const std::string& s) { os::WriteErr(s); }

}  // namespace

void StartProgress() {
  const std::string off = LowerEnv("ARVPROGRESS");
  gProgressOn = os::ErrorIsTerminalAlone() && off != "0";
  gProgressShown = false;
}

void ShowProgress(unsigned long examined, unsigned long archives, std::string_view dosDir, std::string_view activity) {
  if (OnLookAheadWorker()) throw HandBack{};
  gProgressExamined = examined;
  gProgressArchives = archives;
  if (!gProgressOn) return;
  const auto now = std::chrono::steady_clock::now();
  if (gProgressShown && now - gProgressLast < std::chrono::milliseconds(100)) return;
  gProgressLast = now;
  // The directory as the host names it, made safe for the terminal.
  std::string dir;
  if (!activity.empty()) dir = Cp437ToUtf8(SafeText(activity));
  else if (ResolveDirectory(std::string(dosDir), dir) != 0) dir = Cp437ToUtf8(SafeText(dosDir));
  dir = SafeUtf8Text(dir);
  std::string line = "arv: " + std::to_string(examined) + (examined == 1 ? " file" : " files") + " examined, " +
                     std::to_string(archives) + (archives == 1 ? " archive, " : " archives, ");
  // The line fits an 80-column terminal: a long directory keeps its end.
  const std::size_t room = line.size() < 76 ? 76 - line.size() : 0;
  if (Utf8Chars(dir) > room) dir = "..." + dir.substr(Utf8Prefix(dir, Utf8Chars(dir) - room + 3));
  WriteStderr("\r" + line + dir + "\x1b[K");
  gProgressShown = true;
  os::NoteProgressShown(true);
}

void ShowActivity(std::string_view activity) { ShowProgress(gProgressExamined, gProgressArchives, "", activity); }

void EndProgress() {
  if (gProgressShown) WriteStderr("\r\x1b[K");
  gProgressShown = false;
  os::NoteProgressShown(false);
}

void WriteError(std::string_view text) {
  if (OnLookAheadWorker()) throw HandBack{};
  // The line takes the progress line's place; the next one is drawn anew.
  std::string line = gProgressShown ? "\r\x1b[K" : "";
  gProgressShown = false;
  os::NoteProgressShown(false);
  line += text;
  line += '\n';
  os::WriteErr(line);  // as far as it goes: there is nowhere else to tell it
}

void BeginCapture() {
  Drain();
  gCapturing = true;
  gCaptured.clear();
}

std::string EndCapture() {
  Drain();
  gCapturing = false;
  std::string r;
  r.swap(gCaptured);
  return r;
}

void SetDiscard(bool on) {
  Drain();
  gDiscard = on;
}

void Exit(int code) {
  Drain();
  throw RunEnded{code};
}

int EndProcess(int code) {
  try {
    Flush();
  } catch (const RunEnded& e) {
    if (code == 0) code = e.code;
  }
  // A run that ended early (a closed pipe, say) leaves no progress line.
  EndProgress();
  // No look-ahead worker may still be inside a file when the program's
  // objects are torn down.
  EndLookAhead();
  return code;
}

void FileSystemError(std::string_view dosName, int err, FileOp op) {
  // Said by the program's thread, in its order.
  if (OnLookAheadWorker()) throw HandBack{};
  throw FileError{std::string(dosName), err, op};
}

std::string FileErrorText(const FileError& e) {
  std::string msg = e.op == FileOp::kRead ? "Cannot read " : "Cannot open ";
  msg += SafeText(e.dosName);
  msg += ": ";
  // What fstat found is no regular file: it was replaced (by a FIFO, a
  // directory) after the directory was read.
  msg += e.op == FileOp::kStatus && e.err == EINVAL ? "Not a regular file" : std::strerror(e.err);
  return msg;
}

}  // namespace arv::host
