// The archive comment collector: readers add bytes while -vc is in force,
// the listing prints them before the entries. The Catalog holds the one
// used for archive comments.
#pragma once
#include <memory>
#include <string_view>

#include "common/types.h"

namespace arv {

class TextBuffer {
 public:
  static constexpr u16 kCapacity = 16384;

  virtual ~TextBuffer() = default;
  void Init(bool ansiAllowed);
  virtual void AddChar(u8 value);
  virtual void AddString(std::string_view s);
  virtual void Print();
  virtual bool HasText() const { return length != 0; }

  bool ansiAllowed = false;
  u8 lineEnd = 0;
  std::unique_ptr<u8[]> buffer;
  u16 length = 0;
};

}  // namespace arv
