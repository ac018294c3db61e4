/*
 * Runs two video fixtures joined end to end through the multiplexer and prints error counts,
 * stream parameters and output sizes to be read by eye; it asserts nothing.
 */
#include <gtest/gtest.h>

#include "video_test_util.h"
using namespace videotest;
TEST(Dbg, X) {
  auto es = fixtureBytes("video_mpeg1.m1v");
  auto more = fixtureBytes("video/video_480i_cbr.m2v");
  es.insert(es.end(), more.begin(), more.end());
  VideoMux m(es);
  m.run_();
  printf("errors %zu warnings %zu init null %d type %d rate %f inbuf %d\n", m.run.errors.size(),
         m.run.warnings.size(), m.run.initReturnedNull, m.video.StreamType, m.video.Rate, m.video.InBufSiz);
  auto v = m.read().find(kVideoPid);
  printf("pes %zu es %zu of %zu\n", v->pes.size(), v->es.size(), es.size());
}
