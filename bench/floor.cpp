// The least work any lister of a tree must do, as one program: walk the
// tree with readdir, and for each regular file open it, read its first 512
// bytes, for a ZIP read the end record and the central directory it places
// (for a tar with -t walk its headers), and close it; one line per file.
// ARV's times are quoted as multiples of this one's.
//   floor [-s] [-t] DIR
//   -s  only files with the archive extensions ZIP GZ TAR ARJ LZH
//   -t  walk tar headers too (one 512-byte read per member)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool onlyArchives = false, walkTar = false;
unsigned long files = 0;
std::vector<unsigned char> scratch;

std::uint32_t Le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
unsigned Le16(const unsigned char* p) { return p[0] | p[1] << 8; }

bool ArchiveName(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (!dot) return false;
  for (const char* e : {".ZIP", ".GZ", ".TAR", ".ARJ", ".LZH"})
    if (strcasecmp(dot, e) == 0) return true;
  return false;
}

unsigned ZipMembers(int fd, off_t size) {
  std::size_t tail = static_cast<std::size_t>(size < 65557 ? size : 65557);
  scratch.resize(tail);
  // The end record alone first: most archives have no comment.
  ssize_t n = pread(fd, scratch.data(), 22, size - 22);
  long at = -1;
  if (n == 22 && Le32(scratch.data()) == 0x06054b50) {
    at = 0;
  } else {
    n = pread(fd, scratch.data(), tail, size - static_cast<off_t>(tail));
    for (long i = n - 22; i >= 0; --i)
      if (Le32(scratch.data() + i) == 0x06054b50) {
        at = i;
        break;
      }
  }
  if (at < 0) return 0;
  const unsigned members = Le16(scratch.data() + at + 10);
  const std::uint32_t dirSize = Le32(scratch.data() + at + 12), dirOffset = Le32(scratch.data() + at + 16);
  if (static_cast<off_t>(dirOffset) + dirSize > size) return members;
  scratch.resize(dirSize);
  if (pread(fd, scratch.data(), dirSize, dirOffset) < 0) return 0;
  return members;
}

unsigned TarMembers(int fd, off_t size) {
  unsigned members = 0;
  unsigned char h[512];
  for (off_t pos = 0; pos < size;) {
    if (pread(fd, h, 512, pos) < 512 || h[0] == 0) break;
    ++members;
    char field[13];
    std::memcpy(field, h + 124, 12);
    field[12] = 0;
    pos += 512 + static_cast<off_t>((std::strtoul(field, nullptr, 8) + 511) / 512 * 512);
  }
  return members;
}

void OneFile(int dirfd, const char* name, const std::string& path) {
  if (onlyArchives && !ArchiveName(name)) return;
  int fd = openat(dirfd, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ++files;
  unsigned char head[512];
  ssize_t n = read(fd, head, sizeof head);
  const char* kind = "other";
  unsigned members = 0;
  if (n >= 4 && Le32(head) == 0x04034b50) {
    kind = "zip";
    members = ZipMembers(fd, lseek(fd, 0, SEEK_END));
  } else if (walkTar && n == 512 && std::memcmp(head + 257, "ustar", 5) == 0) {
    kind = "tar";
    members = TarMembers(fd, lseek(fd, 0, SEEK_END));
  }
  close(fd);
  std::printf("%s %u %s\n", kind, members, path.c_str());
}

void Walk(int dirfd, const std::string& path) {
  DIR* d = fdopendir(dirfd);
  if (!d) return;
  std::vector<std::string> subdirs;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    if (e->d_type == DT_DIR) subdirs.push_back(e->d_name);
    else if (e->d_type == DT_REG) OneFile(dirfd, e->d_name, path + e->d_name);
  }
  for (const std::string& s : subdirs) {
    int fd = openat(dirfd, s.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) Walk(fd, path + s + "/");
  }
  closedir(d);
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (std::strcmp(argv[i], "-s") == 0) onlyArchives = true;
    else if (std::strcmp(argv[i], "-t") == 0) walkTar = true;
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: floor [-s] [-t] DIR|FILE\n");
    return 2;
  }
  struct stat st;
  if (stat(argv[i], &st) == 0 && S_ISREG(st.st_mode)) {
    OneFile(AT_FDCWD, argv[i], argv[i]);
  } else {
    int fd = open(argv[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 1;
    Walk(fd, std::string(argv[i]) + "/");
  }
  std::fprintf(stderr, "%lu files\n", files);
  return 0;
}
