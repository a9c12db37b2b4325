/*
 * Checks the HFS reader in two ways: against fixture images, and against small volumes assembled
 * in memory. The record makers return catalog records as byte strings, a leaf packs them into a
 * node of the volume, and the volume's bytes go to the reader, whose paths, attributes, sizes and
 * damage are compared. The damage and identification tests mostly start from one sound sample and
 * patch a single field, so a different result can be put down to that field. Patches are addressed
 * by node number or by offset in the volume header, so they depend on the layout the volume class
 * sets up.
 */
#include <gtest/gtest.h>

#include <map>

#include "support/pipeline.h"
#include "support/test_support.h"

namespace {

using arvtest::ReadBytes;

// Entries are numbered from 1. A folder has an empty name and its whole path in the path field,
// while a file in the root has the path "\", so joining the two gives one comparable string for
// either kind.
std::vector<std::string> FullNames(const arv::Archive& cat) {
  std::vector<std::string> v;
  for (arv::u16 i = 1; i <= cat.count; ++i) v.push_back(cat.Entry(i).path + cat.Entry(i).name);
  return v;
}

// HFS numbers are stored high byte first. The bytes are overwritten in place, so the string must
// already reach past the field.
void Put16(std::string& s, std::size_t at, unsigned v) {
  s[at] = static_cast<char>((v >> 8) & 0xFF);
  s[at + 1] = static_cast<char>(v & 0xFF);
}
void Put32(std::string& s, std::size_t at, std::uint32_t v) {
  Put16(s, at, v >> 16);
  Put16(s, at + 2, v & 0xFFFF);
}

// 1995-03-07 13:05:08 in seconds since 1904.
constexpr std::uint32_t kMacTime = 2877426308u;

// A catalog record: its key (parent ID and name) and its data.
std::string Key(std::uint32_t parent, const std::string& name) {
  std::string k(7, '\0');
  // The key length leaves out its own byte and the padding: "Locked" gives 6 + 6 = 12, though the
  // key takes 13 bytes and is padded to 14 so that its data starts at an even distance from the
  // record's start.
  k[0] = static_cast<char>(6 + name.size());
  Put32(k, 2, parent);
  k[6] = static_cast<char>(name.size());
  k += name;
  if (k.size() % 2) k += '\0';
  return k;
}
std::string Folder(std::uint32_t parent, const std::string& name, std::uint32_t id, unsigned finderFlags = 0) {
  std::string d(70, '\0');
  d[0] = 1;
  Put32(d, 6, id);
  // This is the modification date. The creation date before it stays zero, so a reader that took
  // the wrong one would fail the time checks.
  Put32(d, 14, kMacTime);
  Put16(d, 30, finderFlags);
  return Key(parent, name) + d;
}
std::string File(std::uint32_t parent, const std::string& name, std::uint32_t data, std::uint32_t rsrc,
                 unsigned flags = 0, unsigned finderFlags = 0) {
  std::string d(102, '\0');
  d[0] = 2;
  d[2] = static_cast<char>(flags);
  d.replace(4, 8, "TEXTttxt");
  Put16(d, 12, finderFlags);
  // These are the logical fork lengths. The physical lengths, at 30 and 40, stay zero, so the
  // sizes expected later can come only from the logical ones.
  Put32(d, 26, data);
  Put32(d, 36, rsrc);
  Put32(d, 48, kMacTime);
  return Key(parent, name) + d;
}
// A thread is filed under the folder's own ID with an empty name, and its data points back to the
// parent and the name. It must not be listed as a member.
std::string Thread(std::uint32_t id, std::uint32_t parent, const std::string& name) {
  std::string d(14, '\0');
  d[0] = 3;
  Put32(d, 10, parent);
  d += static_cast<char>(name.size());
  d += name;
  return Key(id, "") + d;
}

// A volume of 64 allocation blocks of 512 bytes from sector 4 on; its
// catalog is blocks 0 to 7: the header node, then leaves as tests add
// them.
class Volume {
 public:
  Volume() : bytes_(2048 + 64 * 512, '\0') {
    std::string& m = bytes_;
    const std::size_t b = 1024;
    m.replace(b, 2, "BD");
    Put16(m, b + 18, 64);
    Put32(m, b + 20, 512);
    Put16(m, b + 28, 4);
    m.replace(b + 36, 9, "\x08Test Vol");
    // The catalog's length and its first extent have to agree: 8 blocks of 512 bytes starting at
    // block 0. Blocks begin at sector 4, which is byte 2048.
    Put32(m, b + 146, 8 * 512);
    Put16(m, b + 150, 0);
    Put16(m, b + 152, 8);
    // The header node: its descriptor, first leaf 1, node size, 8 nodes.
    const std::size_t h = Node(0);
    m[h + 8] = 1;
    // The root node number at 16 stays zero, so the leaves can be reached only through this
    // first-leaf link, not by descending from the root.
    Put32(m, h + 24, 1);
    Put16(m, h + 32, 512);
    Put32(m, h + 36, 8);
  }
  // This simple sum holds because the catalog is one extent from block 0 and a node is as large as
  // a block.
  std::size_t Node(unsigned n) const { return 2048 + n * 512; }
  // A leaf: the next leaf, its records from offset 14 on, their offsets
  // and the free space's from the node's end backwards.
  void Leaf(unsigned n, unsigned next, const std::vector<std::string>& records) {
    // Nothing checks that the records fit. Sample's first leaf holds 457 bytes of records, ending
    // at 471, and its seven offsets start at 498; larger records would overwrite the offset table
    // or the next node.
    const std::size_t at = Node(n);
    Put32(bytes_, at, next);
    bytes_[at + 8] = static_cast<char>(0xFF);
    bytes_[at + 9] = 1;
    Put16(bytes_, at + 10, static_cast<unsigned>(records.size()));
    unsigned offset = 14;
    // The loop runs once more than there are records, to store the free space's offset. With a
    // first record of 31 bytes, 14 goes to byte 510 and 45 to byte 508.
    for (std::size_t i = 0; i <= records.size(); ++i) {
      Put16(bytes_, at + 512 - 2 * (i + 1), offset);
      if (i == records.size()) break;
      bytes_.replace(at + offset, records[i].size(), records[i]);
      offset += static_cast<unsigned>(records[i].size());
    }
  }
  std::string& bytes() { return bytes_; }

 private:
  std::string bytes_;
};

// Folder 20 "A" in the root, and folder 16 "Moved" in it, whose record
// comes after its file's: each path is built once every folder is known.
Volume Sample() {
  Volume v;
  v.Leaf(1, 2,
         {Thread(2, 1, "Test Vol"), Folder(1, "Test Vol", 2), File(2, "Locked", 100, 50, 0x01), Folder(2, "A", 20),
          Thread(16, 20, "Moved"), File(16, "In Moved", 7, 0, 0, 0x4000)});
  // 0x8E is an accented letter in Mac Roman; the tests expect it as "_".
  v.Leaf(2, 0, {Folder(20, "Moved", 16, 0x4000), File(20, "Caf\x8E", 0, 9)});
  return v;
}

TEST(HfsReader, FixturesAsTheMacToolsShowThem) {
  // hls -laR lists the same files and folders, with the data and resource
  // sizes that add up to these; Locked is locked, Hidden invisible.
  const std::vector<std::string> names = {
      "\\Caf_",    "Documents\\",       "\\Hidden",           "\\Locked",
      "\\Read_Me", "Documents\\Deep_Folder\\", "Documents\\Manual", "Documents\\Two_Forks",
      "Documents\\Deep_Folder\\Third\\", "Documents\\Deep_Folder\\Third\\Bottom"};
  // Sizes are looked up by bare name, so file names must be unique across the folders. A name
  // missing here makes at() throw and fails the test.
  const std::map<std::string, int> sizes = {{"Caf_", 15},   {"Hidden", 15},   {"Locked", 15}, {"Read_Me", 15},
                                            {"Manual", 2592}, {"Two_Forks", 305}, {"Bottom", 5}};
  for (const char* file : {"disk/hfs/floppy.hfs", "disk/hfs/floppy.dsk", "disk/hfs/head.hfs"}) {
    arv::Archive& cat = ReadBytes(arvtest::ReadFile(arvtest::FixturePath(file)), {"-vc", "-z0"});
    EXPECT_EQ(cat.formatId, arv::FormatId::kHfs) << file;
    // Only the .dsk fixture has a DiskCopy header around its volume; the members expected are the
    // same.
    EXPECT_EQ(cat.archiverName, std::string(file).ends_with(".dsk") ? "DiskCopy 4.2 HFS Disk Image" : "HFS Disk Image")
        << file;
    EXPECT_EQ(cat.resultCode, 86) << file;
    EXPECT_FALSE(cat.IsDamaged()) << file;
    EXPECT_EQ(FullNames(cat), names) << file;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cat.comment.buffer.get()), cat.comment.length), "Sample Disk");
    for (arv::u16 i = 1; i <= cat.count; ++i) {
      const arv::CatalogEntry& e = cat.Entry(i);
      EXPECT_EQ(e.hostOs, arv::HostOs::kMac);
      EXPECT_EQ(static_cast<std::uint32_t>(e.time), arvtest::DosTime(2024, 5, 17, 14, 30, 0)) << e.name;
      const arv::u16 expected = e.name.empty()       ? arv::atDirectory
                                : e.name == "Locked" ? arv::atReadOnly
                                : e.name == "Hidden" ? arv::atHidden
                                                     : 0;
      EXPECT_EQ(e.attr, expected) << e.path << e.name;
      if (!e.name.empty()) {
        EXPECT_EQ(e.origSize, sizes.at(e.name)) << e.name;
      }
    }
  }
}

TEST(HfsReader, CatalogRecords) {
  Volume v = Sample();
  arv::Archive& cat = ReadBytes(v.bytes(), {"-z0"});
  ASSERT_EQ(cat.formatId, arv::FormatId::kHfs);
  EXPECT_FALSE(cat.IsDamaged());
  // The order is that of the catalog records, so the file in "Moved" precedes its folder. The
  // threads and the root folder's own record are absent.
  EXPECT_EQ(FullNames(cat),
            (std::vector<std::string>{"\\Locked", "A\\", "A\\Moved\\In_Moved", "A\\Moved\\", "A\\Caf_"}));
  // Both forks count: 100 + 50.
  EXPECT_EQ(cat.Entry(1).origSize, 150);
  EXPECT_EQ(cat.Entry(1).packedSize, 150);
  EXPECT_EQ(cat.Entry(1).attr, arv::atReadOnly);
  EXPECT_EQ(cat.Entry(3).attr, arv::atHidden);
  EXPECT_EQ(cat.Entry(4).attr, arv::atDirectory | arv::atHidden);
  EXPECT_EQ(cat.Entry(5).origSize, 9);  // a resource fork alone
  EXPECT_EQ(static_cast<std::uint32_t>(cat.Entry(1).time), arvtest::DosTime(1995, 3, 7, 13, 5, 8));
}

TEST(HfsReader, DamagedCatalogs) {
  Volume loop = Sample();
  Put32(loop.bytes(), loop.Node(2), 1);  // the second leaf leads back to the first
  Volume beyond = Sample();
  Put32(beyond.bytes(), beyond.Node(1), 8);  // past the catalog's eight nodes
  Volume index = Sample();
  index.bytes()[index.Node(2) + 8] = 0;
  Volume offsets = Sample();
  // The last two bytes of a node hold its first record's offset, and 600 lies outside a 512-byte
  // node.
  Put16(offsets.bytes(), offsets.Node(2) + 510, 600);
  Volume count = Sample();
  // An offset table for so many records would need 128 KB, far more than the node.
  Put16(count.bytes(), count.Node(2) + 10, 0xFFFF);
  Volume nodeSize = Sample();
  Put16(nodeSize.bytes(), nodeSize.Node(0) + 32, 100);
  Volume folders;
  // Folders 30 and 31 name each other as parent, so following parents would never reach the root.
  // The paths must still end, and the file whose parent 99 does not exist goes to the root.
  folders.Leaf(1, 0, {Folder(31, "X", 30), Folder(30, "Y", 31), File(30, "F", 1, 0), File(99, "Lost", 1, 0)});
  Volume cut = Sample();
  struct Case {
    const char* what;
    std::string bytes;
    arv::DamageReason reason;
    std::vector<std::string> names;
  } cases[] = {
      {"a leaf chain that loops", loop.bytes(), arv::DamageReason::kLoop,
       {"\\Locked", "A\\", "A\\Moved\\In_Moved", "A\\Moved\\", "A\\Caf_"}},
      // Without the second leaf, "Moved" is no folder the catalog holds:
      // its file is put at the root.
      {"a leaf beyond the catalog", beyond.bytes(), arv::DamageReason::kOutOfRange, {"\\Locked", "A\\", "\\In_Moved"}},
      {"an index node in the chain", index.bytes(), arv::DamageReason::kNotAHeader, {"\\Locked", "A\\", "\\In_Moved"}},
      {"a record beyond its node", offsets.bytes(), arv::DamageReason::kNotAHeader,
       {"\\Locked", "A\\", "\\In_Moved"}},
      {"65535 records in a node", count.bytes(), arv::DamageReason::kOutOfRange, {"\\Locked", "A\\", "\\In_Moved"}},
      {"100-byte nodes", nodeSize.bytes(), arv::DamageReason::kOutOfRange, {}},
      {"folders that are each other's parent", folders.bytes(), arv::DamageReason::kLoop,
       {"X\\Y\\X\\", "X\\Y\\", "X\\F", "\\Lost"}},
      {"an image cut in the second leaf", cut.bytes().substr(0, cut.Node(2) + 100), arv::DamageReason::kTruncated,
       {"\\Locked", "A\\", "\\In_Moved"}},
  };
  // A damaged catalog is still recognised as HFS and keeps the members read before the fault,
  // unlike the images in the identification test.
  for (const Case& c : cases) {
    arv::Archive& cat = ReadBytes(c.bytes);
    EXPECT_EQ(cat.formatId, arv::FormatId::kHfs) << c.what;
    EXPECT_EQ(cat.damage.reason, c.reason) << c.what;
    EXPECT_EQ(FullNames(cat), c.names) << c.what;
  }
}

TEST(HfsReader, Identification) {
  const std::string volume = Sample().bytes();
  // A DiskCopy 4.2 image: name, data size, tag size, check values, disk
  // format, format byte, magic word, then the volume.
  auto diskCopy = [&volume](unsigned nameLength, std::uint32_t dataSize, unsigned magic) {
    // The name length is passed apart from the name so that 64 can be tried: the field has 64
    // bytes, one of them the length. The check values stay zero, and the image is expected to be
    // accepted even so.
    std::string h(84, '\0');
    h[0] = static_cast<char>(nameLength);
    h.replace(1, 8, "Test Vol");
    Put32(h, 0x40, dataSize);
    h[0x50] = 1;
    h[0x51] = 0x22;
    Put16(h, 0x52, magic);
    return h + volume;
  };
  // The volume is 34816 bytes, or 68 blocks of 512. Taking off 100 breaks the whole-block rule,
  // and adding 512 claims a block the file does not have.
  const auto size = static_cast<std::uint32_t>(volume.size());
  arv::Archive& dc = ReadBytes(diskCopy(8, size, 0x0100));
  EXPECT_EQ(dc.formatId, arv::FormatId::kHfs);
  EXPECT_EQ(dc.archiverName, "DiskCopy 4.2 HFS Disk Image");
  EXPECT_EQ(dc.count, 5);
  struct Case {
    const char* what;
    std::string bytes;
  } none[] = {
      {"a DiskCopy name of 64 bytes", diskCopy(64, size, 0x0100)},
      {"a data size of no whole blocks", diskCopy(8, size - 100, 0x0100)},
      {"a data size beyond the file", diskCopy(8, size + 512, 0x0100)},
      {"another magic word", diskCopy(8, size, 0x0101)},
      {"no allocation block size", [&] {
         // Each case patches its own copy, because the volume is captured by reference and shared
         // with the others.
         std::string v = volume;
         Put32(v, 1024 + 20, 0);
         return v;
       }()},
      {"no volume name", [&] {
         std::string v = volume;
         v[1024 + 36] = 0;
         return v;
       }()},
      {"an MFS volume", [&] {
         std::string v = volume;
         v.replace(1024, 2, "\xD2\xD7");
         return v;
       }()},
  };
  for (const Case& c : none) EXPECT_EQ(ReadBytes(c.bytes).formatId, arv::FormatId::kNone) << c.what;
}

}  // namespace
