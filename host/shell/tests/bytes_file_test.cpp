#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "bytes_message.h"
#include "ombrel/core/base64.h"

namespace ombrel::shell {
namespace {

std::string read_file(int fd, std::size_t size) {
  std::string out(size, '\0');
  EXPECT_EQ(pread(fd, out.data(), size, 0), static_cast<ssize_t>(size));
  return out;
}

TEST(BytesFile, HoldsTheDecodedBytesAndCannotBeChanged) {
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<char>(i * 31 % 256));
  for (std::size_t length : {std::size_t{1}, std::size_t{2}, std::size_t{3}, bytes.size()}) {
    std::uint64_t size = 0;
    int fd = bytes_file(core::base64_encode(std::string_view(bytes).substr(0, length)), size);
    ASSERT_GE(fd, 0) << length;
    EXPECT_EQ(size, length);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), length);
    EXPECT_EQ(read_file(fd, length), bytes.substr(0, length));

    // Sealed: no writing, no growing or shrinking, no writable shared mapping.
    EXPECT_EQ(pwrite(fd, "x", 1, 0), -1);
    EXPECT_NE(ftruncate(fd, 0), 0);
    EXPECT_NE(ftruncate(fd, static_cast<off_t>(length + 1)), 0);
    EXPECT_EQ(mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), MAP_FAILED);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);
  }
}

TEST(BytesFile, RefusesWhatIsNoBase64OrEmpty) {
  for (const char* text : {"", "Zg=", "Zm9v!A==", "Zh==", "====", "Zm9vYmFy\n"}) {
    std::uint64_t size = 7;
    EXPECT_EQ(bytes_file(text, size), -1) << text;
    EXPECT_EQ(size, 7u) << text;
  }
}

}  // namespace
}  // namespace ombrel::shell
