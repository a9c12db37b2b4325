// Standard output and error on Windows. In a console the text is written
// as UTF-16 with WriteConsoleW, so that every character shows whatever the
// console's code page, and the colour sequences go through the console's
// virtual-terminal processing where it has it (and are left out where it
// has not). In a pipe or a file the bytes are written as they are.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "host/codepage.h"
#include "host/os.h"
#include "host/windows/win.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace arv::host::os {

namespace {

struct Stream {
  bool ready = false;
  HANDLE h = INVALID_HANDLE_VALUE;
  bool console = false;
  bool vt = false;
  DWORD savedMode = 0;
  bool restore = false;
  std::string carry;  // the start of a UTF-8 character the next write ends
  int escape = 0;     // 1 after ESC, 2 inside a control sequence being left out
};

Stream gOut, gErr;

void RestoreModes() {
  for (Stream* s : {&gOut, &gErr})
    if (s->restore) ::SetConsoleMode(s->h, s->savedMode);
}

Stream& Ready(Stream& s, DWORD which) {
  if (s.ready) return s;
  s.ready = true;
  s.h = ::GetStdHandle(which);
  DWORD mode = 0;
  s.console = s.h != nullptr && s.h != INVALID_HANDLE_VALUE && ::GetConsoleMode(s.h, &mode);
  if (!s.console) return s;
  s.savedMode = mode;
  s.vt = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  if (!s.vt && ::SetConsoleMode(s.h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    s.vt = true;
    // The console goes back to its own mode when the program ends.
    if (!gOut.restore && !gErr.restore) std::atexit(RestoreModes);
    s.restore = true;
  }
  return s;
}

Stream& Out() { return Ready(gOut, STD_OUTPUT_HANDLE); }
Stream& Err() { return Ready(gErr, STD_ERROR_HANDLE); }

// Bytes in the output's character set as UTF-16 for the console.
std::wstring ForConsole(Stream& s, const char* p, std::size_t n, bool utf8) {
  std::wstring w;
  if (utf8) {
    std::string text = s.carry;
    text.append(p, n);
    // Hold back a character that the next write completes.
    std::size_t end = text.size(), lead = end;
    for (int k = 0; k < 3 && lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80; ++k) --lead;
    if (lead > 0) {
      const unsigned char b = static_cast<unsigned char>(text[lead - 1]);
      const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      if (b >= 0xC0 && end - (lead - 1) < need) end = lead - 1;
    }
    s.carry = text.substr(end);
    w = win::Wide(std::string_view(text).substr(0, end));
  } else {
    w.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned char b = static_cast<unsigned char>(p[i]);
      w += static_cast<wchar_t>(b < 0x80 ? b : Cp437ToUnicode(b));
    }
  }
  if (s.vt) return w;
  // Without virtual-terminal processing the sequences would show as text.
  std::wstring plain;
  plain.reserve(w.size());
  for (wchar_t c : w) {
    if (s.escape == 1) {
      s.escape = c == L'[' ? 2 : 0;
    } else if (s.escape == 2) {
      if (c >= 0x40 && c <= 0x7E) s.escape = 0;
    } else if (c == 0x1B) {
      s.escape = 1;
    } else {
      plain += c;
    }
  }
  return plain;
}

bool WriteConsole(Stream& s, const std::wstring& w) {
  for (std::size_t done = 0; done < w.size();) {
    DWORD put = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(w.size() - done, 8192));
    if (!::WriteConsoleW(s.h, w.data() + done, chunk, &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

bool WriteBytes(HANDLE h, const char* p, std::size_t n) {
  while (n > 0) {
    DWORD put = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 20));
    if (!::WriteFile(h, p, chunk, &put, nullptr)) return false;
    p += put;
    n -= put;
  }
  return true;
}

}  // namespace

bool WriteOut(const char* p, std::size_t n) {
  Stream& s = Out();
  if (s.console) return WriteConsole(s, ForConsole(s, p, n, CurrentCharset() == Charset::kUtf8));
  return WriteBytes(s.h, p, n);
}

void WriteErr(const std::string& text) {
  Stream& s = Err();
  if (s.console) WriteConsole(s, ForConsole(s, text.data(), text.size(), true));
  else WriteBytes(s.h, text.data(), text.size());
}

bool ErrorIsTerminalAlone() { return Err().console && !Out().console; }

Charset DefaultCharset(bool localeUtf8, bool localeNamed) {
  // In a console every character can be shown.
  if (Out().console) return Charset::kUtf8;
  if (localeNamed) return localeUtf8 ? Charset::kUtf8 : Charset::kCp437;
  // Redirected from a console: what the console would show, UTF-8 after
  // "chcp 65001", otherwise the code-page bytes.
  return ::GetConsoleOutputCP() == CP_UTF8 ? Charset::kUtf8 : Charset::kCp437;
}

}  // namespace arv::host::os
