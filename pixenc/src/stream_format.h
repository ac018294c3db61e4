// What the settings mean for the coded stream: picture rate, sample aspect, level, rate control.
#pragma once
#include <cstdint>

#include "encoder_settings.h"

namespace pixenc {

struct Rational {
  int num = 0;
  int den = 1;
};

// Pictures per second of an MPEG-2 frame_rate_code (1 to 8).
Rational frameRateOf(int frameRateCode);

// The sample aspect ratio that gives the display aspect of aspect_ratio_information at this size.
Rational sampleAspectOf(int aspectCode, int width, int height);

// MPEG-2 Main profile levels, by their level code.
inline constexpr int kLevelLow = 10;
inline constexpr int kLevelMain = 8;
inline constexpr int kLevelHigh1440 = 6;
inline constexpr int kLevelHigh = 4;

// The lowest Main profile level that holds the size, luma sample rate and bit rate; throws
// PixencError when none does. The level then bounds the VBV buffer.
int mainProfileLevel(const EncoderSettings &s);

// The constant bit rate the stream carries: the asked rate rounded up to the 400 bit/s units the
// sequence header counts in, so the header names the rate the stream really has.
int64_t codedBitRate(const EncoderSettings &s);

// The VBV buffer in bits: the settings' size, made no larger than the level allows nor than
// vbv_delay can describe at the bit rate (its 16 bits of 90 kHz count up to 0.728 s of buffer), in
// whole 16384-bit units.
int64_t vbvBufferBits(const EncoderSettings &s);

// The matrix the samples are converted with: BT.709 above 576 lines, BT.601 otherwise.
enum class ColourMatrix { Bt601, Bt709 };
ColourMatrix colourMatrixForHeight(int height);

// matrix_coefficients to signal: the settings' own value when it names the matrix the samples are
// converted with, else that matrix's code, so decoders get the colours back. For standard definition
// the BT.601 codes are BT.470 BG (25 and 50 pictures a second) and SMPTE 170M (the other rates).
int signalledMatrix(const EncoderSettings &s);

// colour_primaries and transfer_characteristics to signal: the settings' for high definition; for
// standard definition BT.601's, chosen by the frame rate as for the matrix unless the settings name
// one of them, as decoders expect of SD pictures.
int signalledPrimaries(const EncoderSettings &s);
int signalledTransfer(const EncoderSettings &s);

}  // namespace pixenc
