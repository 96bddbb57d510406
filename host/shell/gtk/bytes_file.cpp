/*
 * Puts a copy of the bytes in an anonymous memory file and seals it last, so whoever receives the
 * descriptor can rely on a fixed size and content.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "bytes_message.h"

namespace ombrel::shell {

bool seal_bytes_file(int fd) {
  return fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
}

// The bytes are copied straight into the file's pages, mapped and populated in one go.
int bytes_file(std::string_view bytes) {
  const std::size_t length = bytes.size();
  if (length == 0) return -1;
  int fd = memfd_create("ombrel-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  bool ok = ftruncate(fd, static_cast<off_t>(length)) == 0;
  if (ok) {
    void* map = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
    ok = map != MAP_FAILED;
    if (ok) {
      std::memcpy(map, bytes.data(), length);
      // The kernel refuses F_SEAL_WRITE while a writable shared mapping exists, so the unmapping
      // must come before seal_bytes_file.
      munmap(map, length);
    }
  }
  ok = ok && seal_bytes_file(fd);
  if (!ok) {
    close(fd);
    return -1;
  }
  // The caller owns the descriptor from here and must close it or pass it on.
  return fd;
}

}  // namespace ombrel::shell
