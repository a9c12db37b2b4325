// The archive comment collector: readers add bytes while -vc is in force,
// the listing prints them before the entries. Each Archive holds one.
#pragma once
#include <memory>
#include <string_view>

#include "common/types.h"

namespace arv {

class TextBuffer {
 public:
  static constexpr u16 kCapacity = 16384;

  virtual ~TextBuffer() = default;
  void Init();
  virtual void AddChar(u8 value);
  virtual void AddString(std::string_view s);
  // Printed terminal-safe: line ends as CR LF and tabs as they are; other
  // control characters in caret form (BEL as ^G, ESC as ^[, DEL as ^?),
  // and the 8-bit controls as "_" where they would reach a terminal.
  virtual void Print();
  virtual bool HasText() const { return length != 0; }

  u8 lineEnd = 0;
  std::unique_ptr<u8[]> buffer;
  u16 length = 0;
};

}  // namespace arv
