/* plexcore: CBR MPEG-2 transport stream multiplexer and elementary stream file tools.
 *
 * The host registers five callbacks with initsdk, fills a MuxConfig (zero means
 * "default" almost everywhere), builds a context with mux_init and calls mux until
 * it returns a non-zero transport rate. The library performs no file I/O of its own
 * for multiplexing: input arrives through ReadCallback into an InputRing, output
 * leaves through WriteCallback. Plain C99; every record has fixed-width fields. */
#ifndef PLEXCORE_H
#define PLEXCORE_H

#include <stdint.h>

#if defined(_WIN32)
#define PLEXCORE_API __declspec(dllexport)
#else
#define PLEXCORE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- PSIFlags bits ---- */
#define PSI_PAT_SEND_WHEN_READY 0x00000001u /* PATSendWhenReady */
#define PSI_PAT_DISCONTINUITY 0x00000002u   /* PATDiscontinuity */
#define PSI_GENERATE_PSI 0x00000004u        /* GeneratePSI */
#define PSI_PAT_PRIORITY 0x00000008u        /* PATPriority */
#define PSI_PAT_VERSION_SHIFT 4             /* PATVersion, bits 4..8 */
#define PSI_PAT_VERSION_MASK 0x000001F0u

/* ---- ProgramRecord PID word ---- */
#define PROG_PCR_PID_MASK 0x00001FFFu /* PCRPID, bits 0..12 */
#define PROG_PMT_SEND_WHEN_READY 0x00002000u
#define PROG_EMPTY_PMT_FIRST 0x00004000u
#define PROG_PCR_CARRIED 0x00008000u /* written by the library */
#define PROG_PMT_PID_SHIFT 16       /* PMTPID, bits 16..28 */
#define PROG_PMT_PID_MASK 0x1FFF0000u

/* ---- ProgramRecord flags word ---- */
#define PROG_PMT_VERSION_MASK 0x0000001Fu /* PMTVersion, bits 0..4 */
#define PROG_PMT_PRIORITY 0x00000020u
#define PROG_PCR_ON_PES_START 0x00000040u

/* ---- StreamFlags (first word of every stream record) ---- */
#define SF_PID_MASK 0x00001FFFu
#define SF_SEND_WHEN_READY 0x00002000u
#define SF_TRANSPORT_PRIORITY 0x00004000u
#define SF_DISCONTINUITY 0x00008000u /* video and audio: first packet */
#define SF_RENUMBER_CC 0x00008000u   /* data streams: same bit */
#define SF_PES_PRIORITY 0x00010000u
#define SF_DATA_ALIGNMENT 0x00020000u
#define SF_COPYRIGHT 0x00040000u
#define SF_ORIGINAL_OR_COPY 0x00080000u
#define SF_RANDOM_ACCESS 0x00100000u
#define SF_SPLICE_MODE_SHIFT 21 /* SpliceMode, bits 21..22: 0 off, 1 before I, 2 after I */
#define SF_SPLICE_MODE_MASK 0x00600000u
#define SF_PCR_AT_GOP 0x00800000u      /* video */
#define SF_AC3_BUFFER_RULE 0x00800000u /* audio: same bit */
#define SF_I_PICTURE_BLANKING 0x01000000u
#define SF_CHECK_VBV_DELAY 0x02000000u

/* Write kinds passed to WriteCallback. */
#define PLEX_WRITE_NULL_PACKET 2
#define PLEX_WRITE_DATA 3

/* One pair of a descriptor list; an array of these ends with Length 0. */
typedef struct DescriptorList {
  int32_t Length;
  uint8_t *Bytes;
} DescriptorList;

/* The ring of one input stream, shared with the host during ReadCallback. The bytes from read up
 * to write (wrapping at end to base) are the unconsumed input; the host appends at write and never
 * catches up with read (at most size - 1 bytes are held). What a ReadCallback must do:
 *   - return at once when stop is non-zero;
 *   - when read == write, set read, write and scan to base and fill from base (up to size - 1);
 *   - else append after write: up to read - 1 when write is behind read; otherwise up to end (one
 *     byte less when read == base), then wrap write to base and go on up to read - 1;
 *   - it may append fewer bytes than there is room for (a pipe or a socket that delivers a little
 *     at a time): the library asks again when it needs more, and the output is the same as with
 *     a host that fills all the room at once;
 *   - a call that appends nothing means the end of that input. A host whose source has no bytes
 *     ready yet must wait for at least one byte before it returns, not return empty. */
typedef struct InputRing {
  uint8_t *base;  /* first byte of the storage */
  uint8_t *end;   /* one past the last byte (base + size) */
  uint8_t *read;  /* next byte the library consumes */
  uint8_t *write; /* next byte the host fills */
  int32_t size;   /* storage size in bytes */
  uint8_t *scan;  /* the library's parse position */
  int32_t stop;   /* non-zero once the library needs no more input */
} InputRing;

typedef struct VideoStreamRecord {
  uint32_t StreamFlags;
  int32_t UnitsPerPES;
  int32_t PESPerTimestamp;
  uint8_t StreamType;
  uint8_t StreamId;
  DescriptorList *ESDescriptors;
  int32_t InBufSiz;
  int32_t SmoothingRate;
  int32_t SmoothingSize;
  double Rate;
  int32_t StartOffset;
  int32_t UseOwnVbvDelay;
  int32_t StartFromBuffer;
  int32_t StreamDelay;
  void *InputHandle;
} VideoStreamRecord;

typedef struct AudioStreamRecord {
  uint32_t StreamFlags;
  int32_t UnitsPerPES;
  int32_t PESPerTimestamp;
  uint8_t StreamType;
  uint8_t StreamId;
  DescriptorList *ESDescriptors;
  int32_t RetryInterval;
  int32_t BufferSize;
  int32_t SmoothingRate;
  int32_t SmoothingSize;
  double Rate;
  int32_t StartOffset;
  int32_t OwnStart;
  int32_t StreamDelay;
  int32_t SkipFrames;
  void *InputHandle;
} AudioStreamRecord;

typedef struct DataStreamRecord {
  uint32_t StreamFlags;
  uint8_t StreamType;
  DescriptorList *ESDescriptors;
  int32_t SmoothingRate;
  int32_t SmoothingSize;
  double Rate;
  int32_t StreamDelay;
  void *InputHandle;
} DataStreamRecord;

#define PLEX_MAX_VIDEO_STREAMS 16
#define PLEX_MAX_AUDIO_STREAMS 32
#define PLEX_MAX_DATA_STREAMS 64

typedef struct ProgramRecord {
  struct ProgramRecord *Next;
  uint32_t PIDWord;   /* PCRPID, PMTSendWhenReady, EmptyPMTFirst, PCRCarried, PMTPID */
  uint32_t FlagsWord; /* PMTVersion, PMTPriority, PCROnPESStart */
  int32_t ProgramNumber;
  int32_t SmoothingRate;
  int32_t SmoothingSize;
  int32_t PCRInterval;
  DescriptorList *ProgramDescriptors;
  VideoStreamRecord *VideoStreams[PLEX_MAX_VIDEO_STREAMS];
  AudioStreamRecord *AudioStreams[PLEX_MAX_AUDIO_STREAMS];
  DataStreamRecord *ProgramDataStreams[PLEX_MAX_DATA_STREAMS];
  void *LibrarySlot; /* the library keeps the program's smoothing buffer here */
} ProgramRecord;

typedef struct MuxDuration {
  int32_t ExactFrameRate;
  int32_t Hours;
  int32_t Minutes;
  int32_t Seconds;
  int32_t Frames;
} MuxDuration;

typedef struct MuxConfig {
  void *WriteHandle;
  void *ErrorHandle;
  void *WarningHandle;
  void *ProgressHandle;
  uint32_t PSIFlags;
  int32_t NullPacketBanner;
  int32_t NetworkPID;
  int32_t OutBufPackets;
  int32_t ReadThreshold;
  int32_t ZeroByteStuffing;
  int32_t PassesPerCall;
  double StartTime;     /* 27 MHz ticks */
  double TransportRate; /* bit/s; 0 = automatic */
  int32_t Terminate;
  int32_t PrerollFrames;
  int32_t PacketSize; /* 188..512, else 188 */
  MuxDuration Duration;
  double PSIPATrep;
  double PSIPMTrep;
  int32_t TransportDelay; /* 90 kHz */
  int32_t TransportStreamId;
  ProgramRecord *Programs;
  DataStreamRecord *DataStreams[PLEX_MAX_DATA_STREAMS];
} MuxConfig;

typedef struct MuxContext MuxContext;

/* Messages (code, header, text) go to ErrorCallback (fatal: the call is abandoned, mux_init returns
 * null, mux a negative value) and WarningCallback (the multiplex goes on). Besides the data faults
 * found while multiplexing, mux_init refuses a configuration whose numbers would stop the clock,
 * never end the multiplex or wrap it:
 *   fatal 4   a data stream's Rate is not greater than 0 (or not a number);
 *   fatal 5   a StreamDelay below 0 (PID of the stream in the header, none for data streams);
 *   fatal 8   an audio SkipFrames below 0;
 *   fatal 41, 42  PSIPATrep, PSIPMTrep not greater than 0 (or not a number) when PSI is built;
 *   fatal 43  a Duration field below 0;
 *   fatal 51  a Duration, Frames included, beyond 24 hours;
 *   fatal 65  "Configuration value out of range: %s.\n", the text naming the field, its value and
 *             what is accepted: TransportRate other than 0 (automatic) or 1000..1e9 bit/s (an
 *             automatic rate above 1e9 too); a video or audio Rate other than 0 or 1000..1e9, a data
 *             Rate above 0 outside 1000..1e9, any stream rate taken from its input above 1e9;
 *             PSIPATrep or PSIPMTrep above 0 outside 0.001..1000; a StartTime that is not finite; a
 *             TransportDelay below 0; a SmoothingSize below 0, a SmoothingRate below 0, or below 1000
 *             when the buffer exists (both non-zero); a PCRInterval above 1000 ms (0 or less means
 *             40 ms); PrerollFrames outside 0..61 in terminated mode; a Duration shorter than one
 *             second; an OutBufPackets above 100000; a TransportRate not above the sum of the rates of
 *             the streams that send when ready (PAT or PMT with their SendWhenReady flags, streams
 *             with SF_SEND_WHEN_READY, the PCR-only streams of programs whose PCRPID names no stream):
 *             those would take every slot and the multiplex would never end.
 * A StartTime outside the clock's range (2^33 periods of 90 kHz) is reduced modulo that range.
 * PIDs a decoder cannot use are reported by mux_init with warnings (the multiplex is still built;
 * a host that wants a clean stream refuses the configuration on them):
 *   warning 17  "PMT PID = 0x%04X, illegal value\n": a PMTPID of 0x0000-0x000F or 0x1FFF (PSI built);
 *   warning 18  "PCR PID = 0x%04X, illegal value\n": a PCRPID of 0x0000-0x000F or 0x1FFF;
 *   warning 19  "Elementary stream PID = 0x%04X, illegal value\n": a video, audio or listed data
 *               stream (StreamType non-zero) on 0x0000-0x000F, 0x1FFF, a PMT PID, or a PID an earlier
 *               such stream already uses.
 * Their headers carry no PID; the text names it. A PCRPID equal to a PMT PID, to a data stream's PID
 * or to another program's stream is legal: that stream carries the PCR for every program naming it. */

typedef int32_t (*ProgressCallback)(void *progressHandle, int32_t packetsWritten);
typedef void (*WriteCallback)(void *writeHandle, const uint8_t *bytes, int32_t count, int32_t kind);
typedef void (*ErrorCallback)(void *errorHandle, int32_t code, const char *header, const char *message,
                              const char *extra);
typedef void (*WarningCallback)(void *warningHandle, int32_t code, const char *header, const char *message,
                                int32_t zero);
typedef void (*ReadCallback)(void *inputHandle, InputRing *ring);

PLEXCORE_API void initsdk(ProgressCallback progress, WriteCallback write, ErrorCallback error,
                          WarningCallback warning, ReadCallback read);
/* Optional, after initsdk (which clears it): a write callback that says whether the bytes were
 * written. It takes the place of WriteCallback. Every write is a whole number of packets (one packet,
 * or a block of OutBufPackets packets, or the final partial block). A non-zero result means the
 * write failed: the library raises fatal 3 "Error writing to output file.\n" (fatal 2 "Error writing
 * null packet to output file.\n" when it was a null packet written on its own), writes nothing more
 * (no final flush), releases the context, and mux returns a negative value. With the plain
 * WriteCallback a host that cannot write stops the multiplex from its ProgressCallback instead,
 * which ends it like a normal end. */
typedef int32_t (*CheckedWriteCallback)(void *writeHandle, const uint8_t *bytes, int32_t count, int32_t kind);
PLEXCORE_API void initsdk_checked_write(CheckedWriteCallback write);
PLEXCORE_API MuxContext *mux_init(MuxConfig *config);
PLEXCORE_API double mux(MuxContext *context);

/* File tools: (argument count, arguments without the program name); 0 or a negative code. */
PLEXCORE_API int32_t mp2demux(int32_t count, char *arguments[]);
PLEXCORE_API int32_t mp2dur(int32_t count, char *arguments[]);
PLEXCORE_API int32_t cut2seq(int32_t count, char *arguments[]);

#ifdef __cplusplus
}
#endif

#endif /* PLEXCORE_H */
