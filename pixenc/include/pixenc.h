/* pixenc: RGB frames from Targa buffers into one MPEG-2 video elementary stream file.
 *
 * One stream at a time per process, called from one thread:
 *
 *   MPGStreamCreate(parms, "clip.vbs");          settings come from Pixenc.ini in the system root
 *   for each frame:
 *     ConvertTgaBufferToYuv(targa, planes, n);    three zeroed planes of n bytes each
 *     drop the header's share of each plane      first 6 bytes of plane 0, first 3 of planes 1 and 2
 *     while (!MPGStreamIsReady()) {}
 *     MPGStreamAddFrame(planes);                  the planes may be freed on return
 *   MPGStreamClose();                            flushes and completes the file
 *
 * or, per frame, with the pixels as they stand (no planes, no header):
 *     while (!MPGStreamIsReady()) {}
 *     MPGStreamAddPicture(topRow, stride);        converted and encoded on the library's threads
 *
 * The settings file is Pixenc.ini in the system root: $PLEXWRIGHT_ROOT when set and not empty, else
 * $XDG_DATA_HOME/plexwright, else ~/.local/share/plexwright. Its lines are numbered from 0 and each
 * value sits at the start of its line (the rest of the line is free text):
 *   10 frames per GOP         11 distance between I or P pictures (1: no B pictures)
 *   14 width                  15 height                  16 aspect_ratio_information (1..4)
 *   17 frame_rate_code (1..8) 18 bit rate in bit/s       19 vbv_buffer_size in units of 16384 bits
 *   24 progressive_sequence   26 video_format (0..5)     27..29 colour primaries, transfer, matrix
 *   33 top_field_first
 * The stream is constant bit rate with the given VBV buffer, Main profile 4:2:0 at the lowest level
 * that holds its size, picture rate and bit rate. Pictures too busy for the rate to hold in the VBV
 * buffer are coded coarser and, if need be, lightly smoothed first (one line on stderr at Close says
 * how many). The rate is rounded up to the header's 400 bit/s
 * units and the buffer cut to what that level allows and to what vbv_delay can describe at that
 * rate (0.728 s), so every picture carries a real vbv_delay; matrix_coefficients names the matrix
 * converted with. Sizes up to 576 lines are described as BT.601 (primaries, transfer and matrix:
 * BT.470 BG at 25 and 50 pictures a second, SMPTE 170M at the other rates, unless the settings name
 * one of the two); larger ones carry the settings' primaries and transfer with the BT.709 matrix.
 *
 * Plane layout. ConvertTgaBufferToYuv works in buffer order on 3-byte pixels (blue, green, red): one
 * luma byte per pixel into plane 0, one Cb (plane 1) and one Cr (plane 2) byte per pair of pixels,
 * studio range, BT.709 for sizes above 576 lines and BT.601 otherwise. So a plane of n bytes
 * receives n/3 luma or n/6 chroma bytes, and the 18-byte header yields 6 and 3 bytes.
 * MPGStreamAddFrame reads, for the stream's width W and height H (the settings' lines 14 and 15,
 * also given by MPGStreamFrameSize): W*H luma bytes and W/2*H bytes of each chroma plane, rows
 * bottom-up as a Targa stores them.
 *
 * Failures. In C++ every function except MPGStreamIsReady and MPGStreamFrameSize reports a failure
 * by throwing PixencError (a std::runtime_error) whose what() says what went wrong; a C caller
 * cannot catch it and must not call in with bad arguments or without the settings file.
 */
#ifndef PIXENC_H
#define PIXENC_H

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#if defined(_WIN32)
#define PIXENC_API __declspec(dllexport)
#else
#define PIXENC_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#include <stdexcept>
#include <string>

/* What every pixenc call throws on failure. */
class PIXENC_API PixencError : public std::runtime_error {
 public:
  explicit PixencError(const std::string &what);
  ~PixencError() override;
};

extern "C" {
#endif

/* Call parameters of MPGStreamCreate: both fields 0 (other values are reserved). 8 bytes. */
typedef struct MPG_PARMS {
  uint32_t reserved;
  uint8_t reservedFlags;
} MPG_PARMS;

/* Reads the settings and opens the stream file at path (created or emptied). A stream still open
 * from an earlier Create is abandoned first: its pending frames are dropped and its file closed as
 * it stands. Returns true; throws on bad or missing settings or when the file cannot be written. */
PIXENC_API bool MPGStreamCreate(MPG_PARMS parms, const char *path);

/* Converts a Targa buffer of length bytes (3 bytes per pixel, header included) into the three
 * planes, each at least length bytes. Throws on null pointers or a negative length. */
PIXENC_API void ConvertTgaBufferToYuv(const uint8_t *targa, uint8_t **planes, int32_t length);

/* True once the next frame may be added. Waits while the encoder is still busy with the earlier
 * frames; never waits when no stream is open. */
PIXENC_API bool MPGStreamIsReady(void);

/* Takes one frame of the open stream's size (plane layout above). Throws when no stream is open,
 * on null planes, or when encoding or writing an earlier frame failed. */
PIXENC_API void MPGStreamAddFrame(uint8_t **planes);

/* Takes one frame of the open stream's size as 24-bit pixels (blue, green, red bytes): rows of
 * width x 3 bytes, the top row at topRow and each next row stride bytes further (a negative stride
 * walks a picture stored bottom-up). Studio-range Y'CbCr with the stream's matrix, luma as
 * ConvertTgaBufferToYuv gives it; chroma low-passed and halved across and down at MPEG-2's 4:2:0
 * siting: on the even luma samples across, and down midway between two rows of a progressive
 * picture or a quarter and three quarters of the way between two rows of each field of an
 * interlaced one. The conversion runs on the library's own thread; the pixels may be reused on
 * return. Throws as MPGStreamAddFrame. */
PIXENC_API void MPGStreamAddPicture(const uint8_t *topRow, int32_t stride);

/* Encodes what is pending, ends the stream with a sequence end code and closes the file. Throws
 * when no stream is open or when encoding or writing failed (the stream is closed either way). */
PIXENC_API void MPGStreamClose(void);

/* The open stream's frame size in pixels; false (and both left alone) when no stream is open. */
PIXENC_API bool MPGStreamFrameSize(int32_t *width, int32_t *height);

#ifdef __cplusplus
}
#endif

#endif /* PIXENC_H */
