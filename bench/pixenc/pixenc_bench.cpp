// The encoder as the program drives it: Targa-layout 1080i frames through ConvertTgaBufferToYuv and
// MPGStreamAddFrame into one elementary stream. Reports frames per second, CPU time and peak memory.
// The pictures are a cycle of 30 moving frames cut from one wide synthetic picture, so the input
// costs a row copy per frame, as reading a file would.
// Usage: pixenc_bench OUT.m2v [frames, default 300] [--raw FILE: write the 30-frame cycle as bgr24
// rows top-down for the ffmpeg run, and stop]
// Needs $PLEXWRIGHT_ROOT with a Pixenc.ini of 1920x1080.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pixenc.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kCycle = 30, kStep = 16;
constexpr int kWideWidth = kWidth + kCycle * kStep;

// A wide picture of soft gradients and sharp bars; frame i is its window at i * kStep.
std::vector<uint8_t> widePicture() {
  std::vector<uint8_t> p(static_cast<size_t>(kWideWidth) * kHeight * 3);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWideWidth; ++x) {
      uint8_t *px = &p[(static_cast<size_t>(y) * kWideWidth + x) * 3];
      bool bar = (x / 48) % 5 == 0;
      px[0] = static_cast<uint8_t>(bar ? 30 : (x + y) / 12);
      px[1] = static_cast<uint8_t>(bar ? 200 : y * 255 / kHeight);
      px[2] = static_cast<uint8_t>(bar ? 240 : ((x * 5) ^ (y * 3)) & 0xFF);
    }
  return p;
}

// Rows of frame i, top row first.
const uint8_t *frameRow(const std::vector<uint8_t> &wide, int i, int y) {
  return &wide[(static_cast<size_t>(y) * kWideWidth + static_cast<size_t>((i % kCycle) * kStep)) * 3];
}

void fillTarga(const std::vector<uint8_t> &wide, int i, std::vector<uint8_t> &targa) {
  std::memset(targa.data(), 0, 18);
  targa[2] = 2;
  targa[12] = kWidth & 0xFF;
  targa[13] = kWidth >> 8;
  targa[14] = kHeight & 0xFF;
  targa[15] = kHeight >> 8;
  targa[16] = 24;
  for (int y = 0; y < kHeight; ++y)  // bottom-up
    std::memcpy(&targa[18 + static_cast<size_t>(kHeight - 1 - y) * kWidth * 3], frameRow(wide, i, y),
                kWidth * 3);
}

double cpuSeconds(const rusage &u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pixenc_bench OUT.m2v [frames] [--raw FILE]\n");
    return 2;
  }
  int frames = argc > 2 && argv[2][0] != '-' ? std::atoi(argv[2]) : 300;
  std::vector<uint8_t> wide = widePicture();
  for (int a = 2; a + 1 < argc; ++a) {
    if (std::string(argv[a]) != "--raw") continue;
    std::FILE *raw = std::fopen(argv[a + 1], "wb");
    if (!raw) return 3;
    for (int i = 0; i < kCycle; ++i)
      for (int y = 0; y < kHeight; ++y) std::fwrite(frameRow(wide, i, y), 1, kWidth * 3, raw);
    return std::fclose(raw) == 0 ? 0 : 3;
  }

  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  auto start = std::chrono::steady_clock::now();
  const size_t length = 18 + static_cast<size_t>(kWidth) * kHeight * 3;
  std::vector<uint8_t> targa(length);
  try {
    MPGStreamCreate(MPG_PARMS{}, argv[1]);
    int32_t w = 0, h = 0;
    if (!MPGStreamFrameSize(&w, &h) || w != kWidth || h != kHeight) {
      std::fprintf(stderr, "Pixenc.ini must ask for %dx%d\n", kWidth, kHeight);
      return 2;
    }
    for (int i = 0; i < frames; ++i) {
      fillTarga(wide, i, targa);
      // As the program does: three zeroed planes per frame, the header's share dropped.
      uint8_t *planes[3];
      for (auto &p : planes) p = static_cast<uint8_t *>(std::calloc(length, 1));
      ConvertTgaBufferToYuv(targa.data(), planes, static_cast<int32_t>(length));
      std::memmove(planes[0], planes[0] + 6, length - 6);
      std::memmove(planes[1], planes[1] + 3, length - 3);
      std::memmove(planes[2], planes[2] + 3, length - 3);
      while (!MPGStreamIsReady()) {
      }
      MPGStreamAddFrame(planes);
      for (auto &p : planes) std::free(p);
    }
    MPGStreamClose();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  std::printf("pixenc: %d frames in %.2f s wall (%.1f fps), %.2f s CPU, peak %.1f MiB\n", frames, wall,
              frames / wall, cpuSeconds(after) - cpuSeconds(before), after.ru_maxrss / 1024.0);
  return 0;
}
