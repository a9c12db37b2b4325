#include "host/console.h"

#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "host/codepage.h"

namespace arv::host {

namespace {

Charset gCharset = Charset::kCp437;
std::string gBuffer;
bool gCapturing = false;
bool gDiscard = false;
std::string gCaptured;
ExitHandler gExitHandler = nullptr;
constexpr std::size_t kFlushAt = 1 << 16;

void WriteAll(const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(1, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      gBuffer.clear();
      // Output cannot be written: nothing more can be said on it.
      if (gExitHandler) gExitHandler(kSystemErrorExit);
      std::_Exit(kSystemErrorExit);
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void Drain() {
  if (gBuffer.empty()) return;
  if (gCapturing) gCaptured += gBuffer;
  else if (!gDiscard) WriteAll(gBuffer.data(), gBuffer.size());
  gBuffer.clear();
}

}  // namespace

void InitConsole() {
  const char* forced = std::getenv("ARVCHARSET");
  if (forced && *forced) {
    std::string f = forced;
    for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (f == "cp437" || f == "437") { gCharset = Charset::kCp437; return; }
    if (f == "utf8" || f == "utf-8") { gCharset = Charset::kUtf8; return; }
  }
  // Ask the locale only for its character set; everything else keeps the
  // "C" conventions (the program formats its own numbers).
  const char* old = std::setlocale(LC_CTYPE, "");
  bool utf8 = old && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::setlocale(LC_CTYPE, "C");
  gCharset = utf8 ? Charset::kUtf8 : Charset::kCp437;
}

void SetCharset(Charset c) { gCharset = c; }
Charset CurrentCharset() { return gCharset; }

void Write(std::string_view bytes) {
  if (gCharset == Charset::kUtf8) {
    for (char c : bytes) {
      unsigned char b = static_cast<unsigned char>(c);
      if (b < 0x80) gBuffer += c;
      else AppendUtf8(gBuffer, Cp437ToUnicode(b));
    }
  } else {
    gBuffer.append(bytes);
  }
  if (gBuffer.size() >= kFlushAt) Drain();
}

void WriteChar(char c) { Write(std::string_view(&c, 1)); }

void WriteOutput(std::string_view bytes) {
  gBuffer.append(bytes);
  if (gBuffer.size() >= kFlushAt) Drain();
}

std::string ToOutput(std::string_view text, bool utf8Text) {
  if (utf8Text || gCharset != Charset::kUtf8) return std::string(text);
  return Cp437ToUtf8(text);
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

void Flush() { Drain(); }

void WriteError(std::string_view text) {
  std::string line(text);
  line += '\n';
  for (std::size_t done = 0; done < line.size();) {
    ssize_t w = ::write(2, line.data() + done, line.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // nowhere to tell it
    done += static_cast<std::size_t>(w);
  }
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

void SetExitHandler(ExitHandler h) { gExitHandler = h; }

void Exit(int code) {
  Drain();
  if (gExitHandler) gExitHandler(code);
  std::exit(code);
}

void FileSystemError(std::string_view dosName, int err) {
  std::string msg = "\r\nError: ";
  msg += SafeText(dosName);
  msg += ": ";
  msg += std::strerror(err);
  msg += "\r\n";
  Write(msg);
  Exit(kSystemErrorExit);
}

}  // namespace arv::host
