// Fresh noise over a moving gradient, at a rate far below what the noise needs: libavcodec's rate
// control alone runs out of quantiser and its pictures underflow the VBV buffer. The encoder must
// still write a stream that fits its buffer, from the first picture and after a cut from a still
// picture to the noise (on a P, an I and a B picture): the multiplexer takes it without an underflow,
// the stream checker passes the decoder's buffers and FFmpeg decodes it without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "mux_host.h"
#include "pixenc.h"
#include "pixenc_test_support.h"
#include "test_command.h"
#include "tscheck.h"

namespace {

constexpr int kWidth = 720, kHeight = 480, kFrames = 36;

// Noise of +-127 on a gradient that drifts right, different in every frame.
std::vector<uint8_t> noisyFrame(int index) {
  uint32_t state = 0x9E3779B9u * static_cast<uint32_t>(index + 1);
  return pixtest::targaBuffer(kWidth, kHeight, [&state, index](int x, int y) {
    auto noise = [&state] {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      return static_cast<int>(state % 255) - 127;
    };
    int base = 64 + ((x + 8 * index) % kWidth) * 96 / kWidth + y * 32 / kHeight;
    auto at = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
    return pixtest::Rgb{at(base + noise()), at(base + 32 + noise()), at(base - 16 + noise())};
  });
}

// The mean luma of every decoded frame, from FFmpeg's gray output.
std::vector<double> decodedLumaMeans(const std::string &path) {
  std::string raw = path + ".gray";
  plextest::runCommand("ffmpeg -v error -y -i '" + path + "' -f rawvideo -pix_fmt gray '" + raw + "'");
  std::vector<uint8_t> bytes = pixtest::readBytes(raw);
  std::vector<double> means;
  const size_t frame = static_cast<size_t>(kWidth) * kHeight;
  for (size_t at = 0; at + frame <= bytes.size(); at += frame) {
    double sum = 0;
    for (size_t i = 0; i < frame; ++i) sum += bytes[at + i];
    means.push_back(sum / static_cast<double>(frame));
  }
  return means;
}

// The gradient alone, still.
std::vector<uint8_t> stillFrame() {
  return pixtest::targaBuffer(kWidth, kHeight, [](int x, int y) {
    auto v = static_cast<uint8_t>(64 + x * 96 / kWidth + y * 32 / kHeight);
    return pixtest::Rgb{v, static_cast<uint8_t>(v + 32), static_cast<uint8_t>(v - 16)};
  });
}

struct HoldCase {
  const char *name;
  int stillFrames;  // before the noise
};

class RateHold : public ::testing::TestWithParam<HoldCase> {};

TEST_P(RateHold, NoiseAtALowRateStillFitsTheVbvBuffer) {
  pixtest::TestRoot root;
  auto settings = pixtest::settings480i();
  settings[18] = "2000000";
  root.writeSettings(settings);
  const std::string es = root.path("noise.vbs");
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < kFrames; ++i) frames.push_back(i < GetParam().stillFrames ? stillFrame() : noisyFrame(i));
  pixtest::encodeTargas(es, frames);

  plextest::MuxRun run;
  pixtest::muxVideoAlone(pixtest::readBytes(es), run);
  for (const auto &e : run.errors) ADD_FAILURE() << "multiplexer error " << e.code << ": " << e.text;
  for (const auto &w : run.warnings) ADD_FAILURE() << "multiplexer warning " << w.code << ": " << w.text;
  ASSERT_GT(run.output.size(), 188u * 1000);

  TsCheck *check = tscheck_new(nullptr);
  tscheck_feed(check, run.output.data(), run.output.size());
  tscheck_finish(check);
  bool sawVideoBuffer = false;
  for (int32_t i = 0; i < tscheck_buffer_count(check); ++i) {
    TsCheckBuffer b{};
    ASSERT_EQ(tscheck_buffer(check, i, &b), 0);
    if (b.pid == pixtest::kMuxedVideoPid && std::strcmp(b.name, "EB") == 0) sawVideoBuffer = true;
    EXPECT_EQ(b.underflows, 0) << b.name << " of PID " << b.pid;
    EXPECT_EQ(b.overflows, 0) << b.name << " of PID " << b.pid;
  }
  EXPECT_TRUE(sawVideoBuffer);
  char *table = tscheck_table(check, "noise.ts");
  EXPECT_TRUE(tscheck_passed(check)) << table;
  tscheck_free_text(table);
  tscheck_free(check);

  if (!plextest::haveTool("ffprobe") || !plextest::haveTool("ffmpeg")) GTEST_SKIP() << "needs ffprobe and ffmpeg";
  const std::string ts = root.path("noise.ts");
  std::ofstream(ts, std::ios::binary)
      .write(reinterpret_cast<const char *>(run.output.data()), static_cast<std::streamsize>(run.output.size()));
  EXPECT_EQ(pixtest::decodeErrors(es), "");
  EXPECT_EQ(pixtest::decodeErrors(ts), "");
  EXPECT_EQ(pixtest::probe(ts).frames, kFrames);
  // Coarse as the pictures are, they keep the source's brightness (the noise averages out).
  const std::vector<double> means = decodedLumaMeans(es);
  ASSERT_EQ(means.size(), static_cast<size_t>(kFrames));
  for (int i = 0; i < kFrames; ++i) {
    const std::vector<uint8_t> &f = frames[static_cast<size_t>(i)];
    double sum = 0;
    for (size_t p = 18; p + 2 < f.size(); p += 3) sum += 0.114 * f[p] + 0.587 * f[p + 1] + 0.299 * f[p + 2];
    double sourceLuma = 16 + 219.0 / 255 * sum / static_cast<double>(kWidth * kHeight);
    EXPECT_NEAR(means[static_cast<size_t>(i)], sourceLuma, 6) << "frame " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Material, RateHold,
                         ::testing::Values(HoldCase{"noise", 0},
                                           // the buffer full and the quantiser fine when the noise starts
                                           HoldCase{"cut_to_noise", 12},
                                           // the cut on an I picture: it would take most of the buffer
                                           // before a noisy P or B picture shows what the noise costs
                                           HoldCase{"cut_to_noise_on_an_i_picture", 15},
                                           // the cut on B pictures: the P picture after them is coded
                                           // first and would take most of the buffer
                                           HoldCase{"cut_to_noise_on_a_b_picture", 10}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
