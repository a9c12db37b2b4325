// Byte builders shared by the Macintosh reader tests: big-endian values,
// Macintosh times, MacBinary headers and BinHex 4.0 text. They are written
// apart from the program's code (a bitwise CRC, a plain six-bit packer) so
// that a fault in the decoder cannot hide in a shared helper.
#pragma once
#include <cstdint>
#include <string>

namespace macbuild {

inline std::string Be16(unsigned v) { return {static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)}; }
inline std::string Be32(std::uint32_t v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }

// Seconds since 1 January 1904, 00:00 UTC.
inline std::uint32_t MacTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  // Days from 1 January 1970 (civil-from-days inverted).
  y -= mo <= 2;
  const int era = y / 400, yoe = y - era * 400;
  const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long long days = era * 146097LL + doe - 719468;
  return static_cast<std::uint32_t>(days * 86400 + h * 3600 + mi * 60 + s + 2082844800LL);
}

// CRC-16/XMODEM, bit by bit, most significant bit first.
inline std::uint16_t Crc16Xmodem(const std::string& bytes) {
  unsigned crc = 0;
  for (unsigned char b : bytes) {
    crc ^= static_cast<unsigned>(b) << 8;
    for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) & 0xFFFF : (crc << 1) & 0xFFFF;
  }
  return static_cast<std::uint16_t>(crc);
}

inline const char* kAlphabet = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";

// Bytes as BinHex characters, six bits each; the last one padded with zeros.
inline std::string SixBits(const std::string& bytes) {
  std::string out;
  unsigned bits = 0;
  int n = 0;
  for (unsigned char b : bytes) {
    bits = (bits << 8 | b) & 0xFFFF;
    n += 8;
    while (n >= 6) {
      n -= 6;
      out += kAlphabet[(bits >> n) & 63];
    }
  }
  if (n > 0) out += kAlphabet[(bits << (6 - n)) & 63];
  return out;
}

// A literal 0x90 as the run-length coding writes it: 0x90 0x00.
inline std::string Escape90(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c;
    if (static_cast<unsigned char>(c) == 0x90) out += '\0';
  }
  return out;
}

// The decoded bytes of a block: the header with its check value, then the
// data fork and an empty resource fork with theirs.
inline std::string BlockBytes(const std::string& name, const std::string& type, const std::string& creator,
                              const std::string& data, std::uint32_t rsrcLength = 0) {
  std::string h = std::string(1, static_cast<char>(name.size())) + name + '\0' + type + creator + Be16(0) +
                   Be32(static_cast<std::uint32_t>(data.size())) + Be32(rsrcLength);
  return h + Be16(Crc16Xmodem(h)) + data + Be16(Crc16Xmodem(data)) + std::string(rsrcLength, 'r') + Be16(0);
}

inline const char* kAnnounce = "(This file must be converted with BinHex 4.0)";

// BinHex text of already run-length coded bytes: the announcing line, then
// the characters between colons in lines of 64.
inline std::string Text(const std::string& coded, const std::string& before = "") {
  const std::string chars = ":" + SixBits(coded) + ":";
  std::string out = before + kAnnounce + "\r\n\r\n";
  for (std::size_t i = 0; i < chars.size(); i += 64) out += chars.substr(i, 64) + "\r\n";
  return out;
}

inline std::string BinHex(const std::string& name, const std::string& type, const std::string& creator,
                          const std::string& data) {
  return Text(Escape90(BlockBytes(name, type, creator, data)));
}

// A MacBinary I file holding a data fork.
inline std::string MacBinary(const std::string& name, const std::string& typeCreator, const std::string& data,
                             std::uint32_t mtime) {
  std::string h(128, '\0');
  h[1] = static_cast<char>(name.size());
  h.replace(2, name.size(), name);
  h.replace(65, 8, typeCreator);
  h.replace(83, 4, Be32(static_cast<std::uint32_t>(data.size())));
  h.replace(91, 4, Be32(mtime));
  h.replace(95, 4, Be32(mtime));
  return h + data + std::string((128 - data.size() % 128) % 128, '\0');
}

}  // namespace macbuild
