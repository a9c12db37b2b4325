// Standard output and error on Windows. In a console the text is written
// as UTF-16 with WriteConsoleW, so that every character shows whatever the
// console's code page, and the colour sequences become the console's own
// text attributes, which every Windows console shows (with or without
// virtual-terminal processing). In a pipe or a file the bytes are written
// as they are.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "host/codepage.h"
#include "host/os.h"
#include "host/windows/win.h"

namespace arv::host::os {

namespace {

struct Stream {
  bool ready = false;
  HANDLE h = INVALID_HANDLE_VALUE;
  bool console = false;
  WORD original = 0x07;  // the console's colours before the program
  WORD colour = 0x07;
  std::string carry;  // the start of a UTF-8 character the next write ends
  int escape = 0;     // 1 after ESC, 2 inside a control sequence
  std::string params;
};

Stream gOut, gErr;

void RestoreColours() {
  for (Stream* s : {&gOut, &gErr})
    if (s->console && s->colour != s->original) ::SetConsoleTextAttribute(s->h, s->original);
}

Stream& Ready(Stream& s, DWORD which) {
  if (s.ready) return s;
  s.ready = true;
  s.h = ::GetStdHandle(which);
  DWORD mode = 0;
  s.console = s.h != nullptr && s.h != INVALID_HANDLE_VALUE && ::GetConsoleMode(s.h, &mode);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (s.console && ::GetConsoleScreenBufferInfo(s.h, &info)) {
    s.original = s.colour = info.wAttributes;
    // The console keeps its own colours when the program ends.
    static const bool registered = std::atexit(RestoreColours) == 0;
    (void)registered;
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
  return w;
}

// The ANSI colour numbers (red 1, green 2, blue 4) as console bits (blue 1,
// green 2, red 4).
WORD ConsoleColour(int ansi) {
  return static_cast<WORD>(((ansi & 1) ? FOREGROUND_RED : 0) | ((ansi & 2) ? FOREGROUND_GREEN : 0) |
                           ((ansi & 4) ? FOREGROUND_BLUE : 0));
}

// A control sequence: colours (SGR) as text attributes, erase to the end of
// the line (the progress line); the others are left out.
void Control(Stream& s, wchar_t final) {
  if (final == L'm') {
    WORD a = s.colour;
    std::size_t i = 0;
    do {
      int n = 0;
      while (i < s.params.size() && s.params[i] >= '0' && s.params[i] <= '9') n = n * 10 + (s.params[i++] - '0');
      if (n == 0) a = s.original;
      else if (n == 1) a |= FOREGROUND_INTENSITY;
      else if (n == 22) a &= static_cast<WORD>(~FOREGROUND_INTENSITY);
      else if (n >= 30 && n <= 37) a = static_cast<WORD>((a & ~0x07) | ConsoleColour(n - 30));
      else if (n == 39) a = static_cast<WORD>((a & ~0x07) | (s.original & 0x07));
      else if (n >= 40 && n <= 47) a = static_cast<WORD>((a & ~0x70) | (ConsoleColour(n - 40) << 4));
      else if (n == 49) a = static_cast<WORD>((a & ~0x70) | (s.original & 0x70));
    } while (i++ < s.params.size());
    if (a != s.colour && ::SetConsoleTextAttribute(s.h, a)) s.colour = a;
  } else if (final == L'K') {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(s.h, &info)) return;
    DWORD n = 0;
    const DWORD rest = static_cast<DWORD>(info.dwSize.X - info.dwCursorPosition.X);
    ::FillConsoleOutputCharacterW(s.h, L' ', rest, info.dwCursorPosition, &n);
    ::FillConsoleOutputAttribute(s.h, s.colour, rest, info.dwCursorPosition, &n);
  }
}

bool WriteText(Stream& s, const wchar_t* p, std::size_t n) {
  for (std::size_t done = 0; done < n;) {
    DWORD put = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n - done, 8192));
    if (!::WriteConsoleW(s.h, p + done, chunk, &put, nullptr) || put == 0) return false;
    done += put;
  }
  return true;
}

bool WriteConsole(Stream& s, const std::wstring& w) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    const wchar_t c = w[i];
    if (s.escape == 0) {
      if (c != 0x1B) continue;
      if (!WriteText(s, w.data() + start, i - start)) return false;
      s.escape = 1;
    } else if (s.escape == 1) {
      s.escape = c == L'[' ? 2 : 0;
      s.params.clear();
    } else if (c >= 0x40 && c <= 0x7E) {
      Control(s, c);
      s.escape = 0;
    } else if (s.params.size() < 64) {
      s.params += static_cast<char>(c);
    }
    start = i + 1;
  }
  return WriteText(s, w.data() + start, w.size() - start);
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

bool WriteOut(const char* p, std::size_t n, int& err) {
  Stream& s = Out();
  const bool ok = s.console ? WriteConsole(s, ForConsole(s, p, n, CurrentCharset() == Charset::kUtf8))
                            : WriteBytes(s.h, p, n);
  if (!ok) err = win::ErrnoOf(::GetLastError());
  return ok;
}

void WriteErr(const std::string& text) {
  Stream& s = Err();
  if (s.console) WriteConsole(s, ForConsole(s, text.data(), text.size(), true));
  else WriteBytes(s.h, text.data(), text.size());
}

bool ErrorIsTerminalAlone() { return Err().console && !Out().console && ::GetFileType(Out().h) != FILE_TYPE_PIPE; }

// The console's colours are restored when the process ends (atexit), and
// Ctrl-C ends it as the console's handler does.
void InstallSignalHandlers() {}
void NoteColoursInUse(bool) {}
void NoteProgressShown(bool) {}

// The console is given characters, whose code-page glyphs it shows; what
// is behind a pipe cannot be told.
bool OutputIsByteTerminal() { return false; }

Charset DefaultCharset(bool localeUtf8, bool localeNamed) {
  // In a console every character can be shown.
  if (Out().console) return Charset::kUtf8;
  if (localeNamed) return localeUtf8 ? Charset::kUtf8 : Charset::kCp437;
  // Redirected from a console: what the console would show, UTF-8 after
  // "chcp 65001", otherwise the code-page bytes.
  return ::GetConsoleOutputCP() == CP_UTF8 ? Charset::kUtf8 : Charset::kCp437;
}

}  // namespace arv::host::os
