// The windowed file mapping: small files, window placement, and a sparse file beyond 4 GB.

#include "inspect/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/memory_map.h"
#include "test_files.h"

namespace plexwright {
namespace {

using test::Bytes;

const uint64_t kGranule = mappingGranularity();

Bytes counting(size_t size) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return bytes;
}

TEST(MappedFile, RefusesMissingEmptyAndDirectory) {
  test::TempDir dir;
  MappedFile file;
  EXPECT_FALSE(file.Open(dir.file("missing")));
  EXPECT_FALSE(file.Open(dir.write("empty", {})));
  EXPECT_FALSE(file.Open(dir.path()));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Size(), 0u);
  EXPECT_EQ(file.ByteAt(0), nullptr);
}

TEST(MappedFile, RefusesSpecialFilesWithoutWaiting) {
  // Nothing writes the FIFO: opening it for reading in the ordinary way would wait for ever, so
  // the attempt runs in a child process that a time limit ends.
  test::TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string &path : {fifo, std::string("/dev/null"), std::string("/dev/zero")}) {
    EXPECT_EXIT(
        {
          alarm(20);
          MappedFile file;
          std::exit(file.Open(path) || file.IsOpen() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "")
        << path;
  }
}

TEST(MappedFile, OneByteFile) {
  test::TempDir dir;
  MappedFile file;
  ASSERT_TRUE(file.Open(dir.write("one", {0x5A})));
  EXPECT_EQ(file.Size(), 1u);
  EXPECT_FALSE(file.HasWindow());
  EXPECT_EQ(file.WindowStart(), 1u);  // empty window at the end of the file
  ASSERT_NE(file.ByteAt(0), nullptr);
  EXPECT_EQ(*file.ByteAt(0), 0x5A);
  uint64_t available = 99;
  const uint8_t *block = file.ReadBlock(0, 188, available);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(available, 1u);
  EXPECT_EQ(block[0], 0x5A);
}

TEST(MappedFile, BlocksAtTheEnd) {
  test::TempDir dir;
  const Bytes bytes = counting(1000);
  MappedFile file;
  ASSERT_TRUE(file.Open(dir.write("f", bytes)));
  uint64_t available = 0;
  const uint8_t *block = file.ReadBlock(999, 150, available);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(available, 1u);
  EXPECT_EQ(block[0], bytes[999]);
  EXPECT_EQ(file.ReadBlock(1000, 150, available), nullptr);
  EXPECT_EQ(available, 0u);
  EXPECT_EQ(file.ReadBlock(5000, 1, available), nullptr);
}

TEST(MappedFile, SequentialBytesMapOneWindowPerGranule) {
  test::TempDir dir;
  const size_t size = static_cast<size_t>(3 * kGranule + kGranule / 2);
  const Bytes bytes = counting(size);
  MappedFile file;
  ASSERT_TRUE(file.Open(dir.write("f", bytes)));
  for (size_t i = 0; i < size; ++i) {
    const uint8_t *byte = file.ByteAt(i);
    ASSERT_NE(byte, nullptr) << i;
    ASSERT_EQ(*byte, bytes[i]) << i;
  }
  EXPECT_EQ(file.WindowsMapped(), 4u);
  // The last window runs from its granule to the end of the file, not a full granule.
  EXPECT_EQ(file.WindowStart(), 3 * kGranule);
  EXPECT_EQ(file.WindowEnd(), size);
}

TEST(MappedFile, ByteAtEndLeavesTheWindow) {
  test::TempDir dir;
  const Bytes bytes = counting(static_cast<size_t>(2 * kGranule + 10));
  MappedFile file;
  ASSERT_TRUE(file.Open(dir.write("f", bytes)));
  ASSERT_NE(file.ByteAt(kGranule + 3), nullptr);
  EXPECT_EQ(file.ByteAt(bytes.size()), nullptr);
  EXPECT_EQ(file.ByteAt(bytes.size() + 12345), nullptr);
  EXPECT_EQ(file.WindowStart(), kGranule);
  EXPECT_EQ(file.WindowEnd(), 2 * kGranule);
  EXPECT_EQ(file.WindowsMapped(), 1u);
  EXPECT_EQ(*file.ByteAt(kGranule + 4), bytes[kGranule + 4]);
}

TEST(MappedFile, BlockReadsAlwaysRemap) {
  test::TempDir dir;
  const Bytes bytes = counting(static_cast<size_t>(kGranule * 2));
  MappedFile file;
  ASSERT_TRUE(file.Open(dir.write("f", bytes)));
  uint64_t available = 0;
  file.ReadBlock(100, 150, available);
  file.ReadBlock(100, 150, available);
  EXPECT_EQ(file.WindowsMapped(), 2u);
  // A block crossing a granule boundary grows the window past the granule.
  const uint8_t *block = file.ReadBlock(kGranule - 50, 150, available);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(available, 150u);
  EXPECT_EQ(file.WindowStart(), 0u);
  EXPECT_EQ(file.WindowEnd(), kGranule + 100);
  EXPECT_TRUE(std::equal(block, block + 150, bytes.begin() + static_cast<long>(kGranule - 50)));
}

// A block longer than a granule that is not a multiple of it: the window still starts on a granule.
TEST(MappedFile, LargeUnalignedBlock) {
  test::TempDir dir;
  const Bytes bytes = counting(static_cast<size_t>(kGranule * 6));
  MappedFile file;
  ASSERT_TRUE(file.Open(dir.write("f", bytes)));
  const uint64_t wanted = kGranule + kGranule / 2;
  uint64_t available = 0;
  const uint8_t *block = file.ReadBlock(2 * kGranule, wanted, available);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(available, wanted);
  EXPECT_EQ(file.WindowStart() % kGranule, 0u);
  EXPECT_TRUE(std::equal(block, block + wanted, bytes.begin() + static_cast<long>(2 * kGranule)));
}

TEST(MappedFile, OpenAnotherFileClosesTheFirst) {
  test::TempDir dir;
  MappedFile file;
  ASSERT_TRUE(file.Open(dir.write("a", Bytes(5000, 0x11))));
  ASSERT_NE(file.ByteAt(10), nullptr);
  ASSERT_TRUE(file.Open(dir.write("b", Bytes(20, 0x22))));
  EXPECT_EQ(file.Size(), 20u);
  EXPECT_EQ(*file.ByteAt(10), 0x22);
  EXPECT_EQ(file.ByteAt(30), nullptr);
  EXPECT_FALSE(file.Open(dir.file("missing")));
  EXPECT_FALSE(file.IsOpen());
  file.Close();  // closing a closed object is harmless
}

// Another process shortens the file while it is open: accesses past the new end yield null.
TEST(MappedFile, FileShortenedWhileOpen) {
  test::TempDir dir;
  const std::string path = dir.write("f", counting(static_cast<size_t>(4 * kGranule)));
  MappedFile file;
  ASSERT_TRUE(file.Open(path));
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kGranule)), 0);
  EXPECT_EQ(file.Size(), 4 * kGranule);
  EXPECT_EQ(file.ByteAt(3 * kGranule), nullptr);
  uint64_t available = 7;
  EXPECT_EQ(file.ReadBlock(2 * kGranule, 150, available), nullptr);
  EXPECT_EQ(available, 0u);
  ASSERT_NE(file.ByteAt(10), nullptr);
  EXPECT_TRUE(file.IsOpen());
}

TEST(MappedFile, SparseFileBeyondFourGigabytes) {
  test::TempDir dir;
  const std::string path = dir.file("big.ts");
  const uint64_t size = (uint64_t{5} << 30) + 1234;  // 5 GiB and a little, not a granule multiple
  const uint64_t far = (uint64_t{1} << 32) + 777777;
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  const uint8_t farByte = 0xC3, lastByte = 0x3C;
  ASSERT_EQ(pwrite(fd, &farByte, 1, static_cast<off_t>(far)), 1);
  ASSERT_EQ(pwrite(fd, &lastByte, 1, static_cast<off_t>(size - 1)), 1);
  close(fd);

  MappedFile file;
  ASSERT_TRUE(file.Open(path));
  EXPECT_EQ(file.Size(), size);
  ASSERT_NE(file.ByteAt(far), nullptr);
  EXPECT_EQ(*file.ByteAt(far), farByte);
  EXPECT_EQ(file.WindowStart(), far / kGranule * kGranule);
  EXPECT_EQ(file.WindowEnd(), file.WindowStart() + kGranule);
  EXPECT_EQ(*file.ByteAt(far - 1), 0);
  // The low 32 bits of the offset alone address a different byte.
  EXPECT_EQ(*file.ByteAt(far & 0xFFFFFFFFu), 0);

  ASSERT_NE(file.ByteAt(size - 1), nullptr);
  EXPECT_EQ(*file.ByteAt(size - 1), lastByte);
  EXPECT_EQ(file.WindowStart(), (size - 1) / kGranule * kGranule);
  EXPECT_EQ(file.WindowEnd(), size);

  uint64_t available = 0;
  const uint8_t *block = file.ReadBlock(size - 1, 188, available);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(available, 1u);
  EXPECT_EQ(block[0], lastByte);
  EXPECT_EQ(file.ByteAt(size), nullptr);
}

}  // namespace
}  // namespace plexwright
