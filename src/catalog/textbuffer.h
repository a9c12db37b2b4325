// The archive comment collector: readers add bytes while -vc is in force,
// the listing prints them before the entries. Each Archive holds one.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "common/types.h"

namespace arv {

// Comment bytes as TextBuffer::Print writes them, in the output's character
// set. lineEnd is the line end the text uses: 0 until its first CR or LF,
// then that byte.
std::string CommentOutput(std::string_view text, bool utf8, u8& lineEnd);

class TextBuffer {
 public:
  static constexpr u16 kCapacity = 16384;

  virtual ~TextBuffer() = default;
  void Init();
  virtual void AddChar(u8 value);
  virtual void AddString(std::string_view s);
  // Printed terminal-safe: line ends as CR LF and tabs as they are; other
  // control characters in caret form (BEL as ^G, ESC as ^[, DEL as ^?),
  // and the 8-bit controls as "_" where they would reach a terminal. UTF-8
  // text is written as it is in UTF-8 output (its 8-bit controls as "_"),
  // as its bytes in code-page output.
  virtual void Print();
  virtual bool HasText() const { return length != 0; }
  std::string_view Text() const { return {reinterpret_cast<const char*>(buffer.get()), length}; }

  u8 lineEnd = 0;
  std::unique_ptr<u8[]> buffer;
  u16 length = 0;
  // The text is UTF-8, not the code page (the reader says so).
  bool utf8 = false;
};

}  // namespace arv
