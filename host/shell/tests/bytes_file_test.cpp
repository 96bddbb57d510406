/*
 * Checks that bytes_file puts bytes into a file descriptor whose content and size can no longer
 * change. A successful call gives the caller a descriptor to close, and empty input gives -1. The
 * tests read the content back and then try each way of altering it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "bytes_message.h"

namespace ombrel::shell {
namespace {

std::string read_file(int fd, std::size_t size) {
  // pread takes its own offset, so the result does not depend on the descriptor's current
  // position.
  std::string out(size, '\0');
  EXPECT_EQ(pread(fd, out.data(), size, 0), static_cast<ssize_t>(size));
  return out;
}

TEST(BytesFile, HoldsTheBytesAndCannotBeChanged) {
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<char>(i * 31 % 256));
  for (std::size_t length : {std::size_t{1}, std::size_t{2}, std::size_t{3}, bytes.size()}) {
    int fd = bytes_file(std::string_view(bytes).substr(0, length));
    ASSERT_GE(fd, 0) << length;
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), length);
    EXPECT_EQ(read_file(fd, length), bytes.substr(0, length));

    // Sealed: no writing, no growing or shrinking, no writable shared mapping.
    EXPECT_EQ(pwrite(fd, "x", 1, 0), -1);
    EXPECT_NE(ftruncate(fd, 0), 0);
    EXPECT_NE(ftruncate(fd, static_cast<off_t>(length + 1)), 0);
    EXPECT_EQ(mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
    // With close-on-exec set, a program started through exec does not inherit the descriptor.
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);
  }
}

TEST(BytesFile, RefusesNoBytes) {
  EXPECT_EQ(bytes_file(""), -1);
  EXPECT_EQ(bytes_file(std::string_view()), -1);
}

TEST(BytesFile, KeepsEveryByteValue) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  int fd = bytes_file(bytes);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(read_file(fd, bytes.size()), bytes);
  close(fd);
}

}  // namespace
}  // namespace ombrel::shell
