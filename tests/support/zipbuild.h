// A byte builder for ZIP archives, laid out as the format has it.
#pragma once
#include <string>
#include <vector>

#include "support/test_support.h"

namespace arvtest {

struct Member {
  std::string name;
  std::uint32_t orig = 0, packed = 0, crc = 0, time = 0;
  unsigned version = 20, flags = 0, host = 0, internal = 0;
  std::uint32_t external = 0;
  std::string extra;          // local extra field
  bool descriptor = false;    // sizes in a data descriptor after the data
  bool descriptorSig = true;  // the descriptor starts with PK 7 8
  std::string gap;            // bytes after the member's data that belong to no member
};

// A ZIP archive laid out as the format has it: local headers with their
// data, then the central directory and the end record.
inline std::string MakeZip(const std::vector<Member>& members, const std::string& comment = "") {
  Bytes local, central;
  for (const Member& m : members) {
    std::uint32_t offset = static_cast<std::uint32_t>(local.size());
    bool d = m.descriptor;
    local.str("PK\x03\x04").u16(m.version).u16(m.flags | (d ? 8 : 0)).u16(0).u32(m.time)
        .u32(d ? 0 : m.crc).u32(d ? 0 : m.packed).u32(d ? 0 : m.orig)
        .u16(static_cast<unsigned>(m.name.size())).u16(static_cast<unsigned>(m.extra.size()))
        .str(m.name).str(m.extra).fill(m.packed, 'x');
    if (d) {
      if (m.descriptorSig) local.str("PK\x07\x08");
      local.u32(m.crc).u32(m.packed).u32(m.orig);
    }
    local.str(m.gap);
    central.str("PK\x01\x02").u8(20).u8(m.host).u16(m.version).u16(m.flags | (d ? 8 : 0)).u16(0)
        .u32(m.time).u32(m.crc).u32(m.packed).u32(m.orig).u16(static_cast<unsigned>(m.name.size()))
        .u16(0).u16(0).u16(0).u16(m.internal).u32(m.external).u32(offset).str(m.name);
  }
  Bytes end;
  end.str("PK\x05\x06").u16(0).u16(0).u16(static_cast<unsigned>(members.size()))
      .u16(static_cast<unsigned>(members.size())).u32(static_cast<std::uint32_t>(central.size()))
      .u32(static_cast<std::uint32_t>(local.size())).u16(static_cast<unsigned>(comment.size())).str(comment);
  return local.str() + central.str() + end.str();
}

}  // namespace arvtest
