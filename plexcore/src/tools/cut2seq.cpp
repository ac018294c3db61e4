// cut2seq: copies a video elementary stream from its first sequence header on.
#include <cstdio>
#include <exception>

#include "plexcore.h"
#include "tools/sequence_cut.h"
#include "tools/tool_io.h"

namespace plexcore::estools {
namespace {

constexpr std::size_t kBufferSize = 200277;
constexpr std::size_t kPieceSize = 200000;

const char kUsage[] =
    "\nUsage: cut2seq <input video elementary stream> <output file>\n"
    "  Copies the input from its first sequence header (00 00 01 B3) on.\n"
    "  Returns 0 on success, a negative code on failure.\n";

bool writeAll(std::FILE *file, const uint8_t *bytes, std::size_t count) {
  // A count of 0 is a success, as happens when the sequence header ends exactly at the end of a
  // piece.
  return count == 0 || std::fwrite(bytes, 1, count, file) == count;
}

int32_t runCut(int32_t count, char *arguments[]) {
  std::printf("plexcore - Plexwright transport stream multiplexer library\n");
  std::printf("Video Elementary Stream Prep Tool\n");
  std::printf("Copyright (c) the Plexwright developers\n");
  // Allocated before the arguments are looked at, so running out of memory gives -1 even when the
  // usage is wrong too.
  std::unique_ptr<uint8_t[]> buffer = allocateBuffer(kBufferSize);
  if (buffer == nullptr) {
    std::printf("\nmalloc error\n");
    return -1;
  }
  // The count leaves out a program name: arguments[0] is the input and arguments[1] the output.
  if (count != 2 || arguments == nullptr || arguments[0] == nullptr || arguments[1] == nullptr) {
    std::printf("%s", kUsage);
    return -2;
  }
  FileHandle input = openForReading(arguments[0]);
  if (input == nullptr) {
    std::printf("\nInput file open error\n");
    return -3;
  }
  // Emptying the output first would destroy the input when both name one file.
  FileHandle output = namesOpenFile(arguments[1], input.get()) ? nullptr : openForWriting(arguments[1]);
  if (output == nullptr) {
    std::printf("\nOutput file open error\n");
    return -4;
  }
  static constexpr uint8_t kSequenceHeader[4] = {0x00, 0x00, 0x01, 0xB3};
  // Lives across the reads, so the search carries on from one piece to the next.
  SequenceHeaderFinder finder;
  bool ok = true;
  bool readFailed = false;
  for (;;) {
    const std::size_t got = std::fread(buffer.get(), 1, kPieceSize, input.get());
    // Checked before the data is used, so bytes from a read that failed part way are not written.
    if (std::ferror(input.get()) != 0) {
      readFailed = true;
      break;
    }
    // End of input. If no sequence header was found, the output is empty and the result is still
    // 0.
    if (got == 0) break;
    if (finder.found()) {
      ok = writeAll(output.get(), buffer.get(), got);
    } else {
      const std::size_t after = finder.scan(buffer.get(), got);
      if (finder.found()) {
        // The header is written from the constant because its first bytes may have been in an
        // earlier piece, which the buffer no longer holds. The rest of this piece follows from
        // offset after.
        ok = writeAll(output.get(), kSequenceHeader, 4) &&
             writeAll(output.get(), buffer.get() + after, got - after);
      }
    }
    if (!ok) break;
  }
  // Buffered bytes may reach the disk only here, so a full disk can first show up in the flush or
  // the close.
  if (std::fflush(output.get()) != 0) ok = false;
  // release() gives up ownership, so the handle does not close the file a second time.
  if (std::fclose(output.release()) != 0) ok = false;
  // A write failure is reported ahead of a read failure when both happened.
  if (!ok) {
    std::printf("\nFile write error\n");
    return -5;
  }
  if (readFailed) {
    // An input that opened but cannot be read shares the open failure's result.
    std::printf("\nInput file read error\n");
    return -3;
  }
  return 0;
}

}  // namespace
}  // namespace plexcore::estools

extern "C" PLEXCORE_API int32_t cut2seq(int32_t count, char *arguments[]) {
  int32_t result = -1;
  try {
    // An exception must not cross the C interface; result then keeps its -1, the same code as a
    // failed buffer allocation.
    result = plexcore::estools::runCut(count, arguments);
  } catch (...) {
    std::printf("\nmalloc error\n");
  }
  std::fflush(stdout);
  return result;
}
