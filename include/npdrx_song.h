/* The song API of libnpdrx: songs as handles that need no sound device.  Open a song from
 * memory, pull its samples into your own buffer, ask for its length and loop, seek, mute
 * channels, fade out, close.  For game engines with their own mixer, offline renderers and
 * players; the samples are the very ones the library's device path plays.
 *
 * Units: a frame is one stereo pair of signed 16-bit samples (first, second); positions and
 * lengths are counted in frames at the song's sample rate.  A channel's numbers are 0-based.
 *
 * Threads: a handle is used by one thread at a time; different handles may be used on
 * different threads at once.  Nothing here touches the sound device or starts a thread, and
 * none of it interferes with the DRGL_ functions of npdrx.h.
 *
 * Errors come back as values: null handles, 0 or -1 results, and an npdrx_song_error filled
 * by npdrx_song_open.  Every function accepts a null handle and does nothing with it.
 * "Closed": npdrx_song_close takes the address of your handle variable and sets it to null,
 * so the variable is then a null handle; other copies of the pointer must not be used.
 * See docs/song-api.md for a complete example. */
#ifndef NPDRX_SONG_H
#define NPDRX_SONG_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define NPDRX_SONG_EXPORT __attribute__((visibility("default")))
#else
#define NPDRX_SONG_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct npdrx_song npdrx_song;

/* ---- Opening and closing -------------------------------------------------------- */

/* npdrx_song_error.code */
#define NPDRX_SONG_OK 0
#define NPDRX_SONG_ERROR_ARGUMENT 1 /* null data, a sample rate or buffer size not offered */
#define NPDRX_SONG_ERROR_TOO_BIG 2  /* more bytes than any song the library reads */
#define NPDRX_SONG_ERROR_COMPILE 3  /* not a binary song, and the text did not compile */
#define NPDRX_SONG_ERROR_MEMORY 4   /* out of memory */

typedef struct npdrx_song_error {
  int32_t code;           /* NPDRX_SONG_OK or one of NPDRX_SONG_ERROR_* */
  int32_t compile_status; /* code COMPILE: the compiler's (negative) status, else 0 */
  int32_t line;           /* code COMPILE: 1-based line of the fault in the text, 0 if it has none */
  int32_t column;         /* 1-based column there (as the compiler's diagnostics count), or 0 */
  char message[256];      /* one sentence, NUL-terminated; "" on success */
} npdrx_song_error;

/* Sample rates a song may be opened with: those the device path renders at. */
#define NPDRX_SONG_RATE_44100 44100
#define NPDRX_SONG_RATE_22050 22050

/* Device buffer sizes in bytes.  The song is rendered one buffer of this size at a time, as
 * the device path fills its buffers: 8192 is the queued-buffer device (used before DRGL_Init),
 * 6144 the streaming device (after DRGL_Init).  Songs that route one voice into another
 * through scratch buffers 2 and 3 sound slightly different between the two. */
#define NPDRX_SONG_BUFFER_QUEUED 8192
#define NPDRX_SONG_BUFFER_STREAMING 6144

/* Opens a song from `size` bytes at `data`: a compiled binary song (DRB), or else DRX source
 * text compiled on the spot, exactly as DRGL_PlayMusicBuffer decides.  The bytes are copied;
 * the caller may free them on return.  `sample_rate` is 44100 or 22050; `buffer_bytes` is
 * 8192, 6144, or 0 for 8192.  Returns the handle, positioned at frame 0, or null with
 * `*error` saying why (`error` may be null).  On success `*error` is cleared.
 * Refused: null data (ARGUMENT), other rates or buffer sizes (ARGUMENT), more than 16 MiB,
 * or more than 4 MiB when the bytes are not a binary song (TOO_BIG). */
NPDRX_SONG_EXPORT npdrx_song* npdrx_song_open(const void* data, size_t size, int32_t sample_rate,
                                              int32_t buffer_bytes, npdrx_song_error* error);

/* Frees the song and sets `*song` to null.  Harmless with a null `song` or `*song`. */
NPDRX_SONG_EXPORT void npdrx_song_close(npdrx_song** song);

/* ---- Rendering ------------------------------------------------------------------ */

#define NPDRX_SONG_MAX_RENDER_FRAMES 1000000

/* Writes the next `frames` frames (2 x frames int16_t values, interleaved first, second)
 * into `out` and moves the position on by as many.  At most NPDRX_SONG_MAX_RENDER_FRAMES per
 * call: larger counts render that many.  After the song's end, or a finished fade, the frames
 * are silence.  Returns the frames written: 0 for a null handle, a null `out` or a count
 * below 1 (nothing written).  Allocates nothing, whatever the count, but for the scratch
 * buffers of the song's first device buffer. */
NPDRX_SONG_EXPORT int64_t npdrx_song_render(npdrx_song* song, int16_t* out, int64_t frames);

/* The position: frames rendered (or skipped by a seek) since the start.  -1 for null. */
NPDRX_SONG_EXPORT int64_t npdrx_song_tell(const npdrx_song* song);

/* Moves to frame `frame` (0 or more); what follows is exactly what rendering from the start
 * would give there.  Forward it renders the frames in between into nothing (thousands of
 * times real time); backward it restarts the song first.  Past the end of a song that ends
 * (and its tail) it goes at once.  A seek that would render more than 2^30 frames times
 * channels (an hour of an eight-channel song) goes, in a song that loops, to the same place
 * of the loop's second pass instead (the same notes at the same times; oscillator phases may
 * differ from a straight render), and is refused in any other song.
 * Returns 1, or 0 (position unchanged) for a null handle, a negative frame or a refusal. */
NPDRX_SONG_EXPORT int32_t npdrx_song_seek(npdrx_song* song, int64_t frame);

/* 1 once the position has passed the point after which only silence follows: the end plus
 * tail of a song that ends, or the end of a fade.  0 otherwise and for a null handle. */
NPDRX_SONG_EXPORT int32_t npdrx_song_ended(npdrx_song* song);

/* ---- Mute, solo, fade ------------------------------------------------------------ */

/* Mutes and solos take effect from the next device buffer the song renders, as on a device:
 * at the next multiple of 2048 frames (1536 with 6144-byte buffers) from the start, and from
 * the start when the song restarts (a seek backward).  They last across seeks. */

/* Mutes (muted 1) or unmutes (0) channel `channel`: its voice keeps running, silently, and
 * still feeds other voices it modulates.  Returns 1, or 0 for a null handle or a channel
 * outside 0 to channel count - 1. */
NPDRX_SONG_EXPORT int32_t npdrx_song_set_channel_mute(npdrx_song* song, int32_t channel, int32_t muted);
/* 1 when channel `channel` is muted; 0 when not, for a null handle or another number. */
NPDRX_SONG_EXPORT int32_t npdrx_song_channel_muted(const npdrx_song* song, int32_t channel);
/* Bit i mutes channel i, for channels 0 to 63; channels 64 and above are left as they are.
 * Returns 1, or 0 for a null handle. */
NPDRX_SONG_EXPORT int32_t npdrx_song_set_mute_mask(npdrx_song* song, uint64_t mask);
/* Bits of the muted channels among 0 to 63; 0 for a null handle. */
NPDRX_SONG_EXPORT uint64_t npdrx_song_mute_mask(const npdrx_song* song);
/* Solo: channels whose bit is set (0 to 63) play, every other channel (all of 64 and above
 * too) is muted.  A mask of 0 unmutes every channel.  Returns 1, or 0 for a null handle. */
NPDRX_SONG_EXPORT int32_t npdrx_song_set_solo_mask(npdrx_song* song, uint64_t mask);

/* Fades out from frame `start_frame` over `length_frames` frames: the gain falls linearly
 * from 1 to 0, and everything after is silence.  A start before the position fades from
 * where the song is.  A length of 0 or less removes the fade.  Seeks keep it.  Returns 1, or
 * 0 for a null handle or a negative start. */
NPDRX_SONG_EXPORT int32_t npdrx_song_set_fade(npdrx_song* song, int64_t start_frame, int64_t length_frames);

/* ---- Information ---------------------------------------------------------------- */

/* How a song (or a channel) goes on: */
#define NPDRX_SONG_ENDS 0         /* it ends: after its last note, silence (but see tail) */
#define NPDRX_SONG_LOOPS 1        /* it repeats for ever from its loop start */
#define NPDRX_SONG_UNDETERMINED 2 /* neither found within the analysis bound (see flags) */

/* npdrx_song_info.flags */
#define NPDRX_SONG_FLAG_BOUND_REACHED 1   /* the analysis stopped at its bound: the numbers are what
                                             it saw up to there */
#define NPDRX_SONG_FLAG_LOOPS_UNALIGNED 2 /* channels loop with lengths whose common multiple lies
                                             beyond the bound: loop_frames is the longest channel
                                             loop instead of the whole song's period */
#define NPDRX_SONG_FLAG_SOUNDS_ON 4       /* after the end some voice never falls silent (an envelope
                                             holding a level without a release): tail_frames is
                                             where the analysis stopped looking */
#define NPDRX_SONG_FLAG_TEMPO_STOPPED 8   /* a tempo of 0 stopped the sequence: the song "ends" there */

/* Chip modes (#PRAGMA of the source). */
#define NPDRX_SONG_CHIP_UNKNOWN -1 /* a binary song does not record it */
#define NPDRX_SONG_CHIP_NONE 0
#define NPDRX_SONG_CHIP_FAMICOM 1
#define NPDRX_SONG_CHIP_GAMEBOY 2

typedef struct npdrx_song_info {
  const char* title;         /* the song's title bytes as written (DRX text: as typed), NUL-
                                terminated; valid until the song is closed.  Never null. */
  int32_t chip_mode;         /* NPDRX_SONG_CHIP_* */
  int32_t channel_count;     /* 0 to 65535 */
  int32_t sample_rate;       /* as opened */
  int32_t format_version;    /* of the binary song (85 for one the compiler made) */
  int32_t from_source;       /* 1 when the bytes were DRX text, 0 for a binary song */
  int32_t ending;            /* NPDRX_SONG_ENDS, _LOOPS or _UNDETERMINED */
  int32_t flags;             /* NPDRX_SONG_FLAG_* */
  int64_t length_frames;     /* ENDS: the frame at which the last channel ended.  LOOPS: intro +
                                one loop.  UNDETERMINED: how far the analysis looked. */
  int64_t intro_frames;      /* LOOPS: frames before the loop starts; otherwise length_frames */
  int64_t loop_frames;       /* LOOPS: frames of one pass of the loop; otherwise 0 */
  int64_t tail_frames;       /* ENDS: frames after length_frames until the release or envelope of
                                the last notes has fallen silent; otherwise 0 */
} npdrx_song_info;

/* Fills `*info`.  Length and loop are found once, on the first call, by stepping the song's
 * sequencer without rendering (milliseconds for a song of minutes), bounded so that no song
 * can hang it: at most 2^22 sequencer ticks (19 hours at the default tempo) and a fixed
 * amount of work in all (so less song time for songs of very many channels); past the bound
 * the result is UNDETERMINED with FLAG_BOUND_REACHED.  When channels loop with different lengths, the song's loop is the
 * whole period after which every channel is back in step (their least common multiple),
 * starting once the last channel has reached its loop start (or its end); when that period is
 * beyond the bound, the longest channel loop, with FLAG_LOOPS_UNALIGNED.
 * Returns 1, or 0 for a null handle or null `info`. */
NPDRX_SONG_EXPORT int32_t npdrx_song_get_info(npdrx_song* song, npdrx_song_info* info);

typedef struct npdrx_song_channel_info {
  int32_t ending;            /* NPDRX_SONG_ENDS, _LOOPS or _UNDETERMINED, for this channel alone */
  int32_t reserved;
  int64_t end_frame;         /* ENDS: the frame at which it read its last code; otherwise -1 */
  int64_t loop_start_frame;  /* LOOPS: the frame at which its loop begins; otherwise -1 */
  int64_t loop_frames;       /* LOOPS: frames of one pass (the first pass: later passes differ
                                only when a tempo change in another channel falls inside) */
  int64_t end_tick;          /* the same three in sequencer ticks (tempo-independent), or -1 */
  int64_t loop_start_tick;
  int64_t loop_ticks;
} npdrx_song_channel_info;

/* Fills `*info` for channel `channel` (the same analysis as npdrx_song_get_info).  Returns 1,
 * or 0 for a null handle, null `info` or a channel outside 0 to channel count - 1. */
NPDRX_SONG_EXPORT int32_t npdrx_song_get_channel_info(npdrx_song* song, int32_t channel,
                                                      npdrx_song_channel_info* info);

#ifdef __cplusplus
}
#endif

#endif /* NPDRX_SONG_H */
