/* The song API of libnpdrx: songs as handles that need no sound device.  Open a song from
 * memory, pull its samples into your own buffer (16-bit or float, at any rate from 8000 to
 * 192000 Hz), ask for its length and loop, say how many times it repeats, seek, mute
 * channels, fade out, close.  For game engines with their own mixer, offline renderers and
 * players; at 44100 Hz the samples are the very ones the library's device path plays.
 *
 * Units: a frame is one stereo pair of samples (first, second); positions and lengths are
 * counted in frames at the rate the song was opened with.  A channel's numbers are 0-based.
 *
 * Rates: the engine always renders at 44100 Hz.  A song opened at 44100 gets those samples
 * untouched.  Any other rate from 8000 to 192000 is made from them by a resampler (libsoxr,
 * high quality: 20-bit precision, flat to 91% of the lower rate's half, linear phase);
 * 22050 is the exception, see NPDRX_SONG_OPEN_RESAMPLE.  libsoxr.so.0 is loaded with the
 * first song that needs it; where it cannot be, and in a build without the resampler (the
 * WebAssembly one), 44100 and 22050 open and other rates are refused (ARGUMENT).
 *
 * Integers: every 64-bit argument, from INT64_MIN to INT64_MAX, is taken without overflow:
 * negative frames are refused (or clamp, where a function says so), and positions never
 * pass NPDRX_SONG_MAX_FRAME: a seek beyond it is clamped there, and rendering stops there.
 *
 * Threads: a handle is used by one thread at a time; different handles may be used on
 * different threads at once.  Nothing here touches the sound device or starts a thread, and
 * none of it interferes with the DRGL_ functions of npdrx.h.
 *
 * Errors come back as values: null handles, 0 or -1 results, and an npdrx_song_error filled
 * by npdrx_song_open.  Every function accepts a null handle and does nothing with it.
 * "Closed": npdrx_song_close takes the address of your handle variable and sets it to null,
 * so the variable is then a null handle; other copies of the pointer must not be used.
 *
 * Compatibility: functions are only ever added; a struct you allocate never changes once
 * released (npdrx_song_info, npdrx_song_channel_info, npdrx_song_error keep their layout);
 * structs that begin with a `size` field grow at their end, and the library fills only the
 * `size` bytes you give.  Every export carries a symbol version (NPDRX_0.85).
 * The guide (a complete example, building with pkg-config, running from a user prefix) is
 * installed as PREFIX/share/doc/npdrx/song-api.md, where this is PREFIX/include/npdrx_song.h. */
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

/* ---- Version -------------------------------------------------------------------- */

/* The version this header came with; npdrx_version() tells the library's at run time.
 * NPDRX_VERSION_NUMBER is major * 10000 + minor * 100 + patch, for #if tests. */
#define NPDRX_VERSION_MAJOR 0
#define NPDRX_VERSION_MINOR 85
#define NPDRX_VERSION_PATCH 0
#define NPDRX_VERSION_STRING "0.85"
#define NPDRX_VERSION_NUMBER (NPDRX_VERSION_MAJOR * 10000 + NPDRX_VERSION_MINOR * 100 + NPDRX_VERSION_PATCH)

/* The library's version as text ("0.85"), static, never null; with `number` not null,
 * `*number` gets it as NPDRX_VERSION_NUMBER counts it. */
NPDRX_SONG_EXPORT const char* npdrx_version(uint32_t* number);

typedef struct npdrx_song npdrx_song;

/* ---- Opening and closing -------------------------------------------------------- */

/* npdrx_song_error.code */
#define NPDRX_SONG_OK 0
#define NPDRX_SONG_ERROR_ARGUMENT 1 /* null data, a sample rate, buffer size or flag not offered */
#define NPDRX_SONG_ERROR_TOO_BIG 2  /* more bytes than any song the library reads */
#define NPDRX_SONG_ERROR_COMPILE 3  /* DRX text that did not compile: the compiler's words and place */
#define NPDRX_SONG_ERROR_MEMORY 4   /* out of memory */
#define NPDRX_SONG_ERROR_DAMAGED 5  /* begins as a binary song (DRB) but is cut short or broken */
#define NPDRX_SONG_ERROR_TOO_NEW 6  /* a binary song of a format version newer than this library reads */
/* New codes may be added; treat an unknown one as a failure with its message. */

typedef struct npdrx_song_error {
  int32_t code;           /* NPDRX_SONG_OK or one of NPDRX_SONG_ERROR_* */
  int32_t compile_status; /* code COMPILE: the compiler's (negative) status, else 0 */
  int32_t line;           /* code COMPILE: 1-based line of the fault in the text, 0 if it has none */
  int32_t column;         /* 1-based column there, or 0: counted as `drx check` counts it, in
                             characters of the line: each UTF-8 character is one column (a
                             tab, a CJK character too), each byte that is not UTF-8 one column;
                             lines end at LF, CR LF or CR */
  char message[256];      /* one sentence, NUL-terminated, the words `drx` prints (without its
                             "file:line:column: error: " and "[status]"), cut at 255 bytes on a
                             character's boundary; "" on success */
} npdrx_song_error;

/* Sample rates.  44100 is the engine's own.  22050 is what the device path falls back to
 * on a device without 44100: the engine renders the same frames and the song plays an
 * octave low at half tempo (a tick is a number of frames, the same at either rate).  Kept
 * so for npdrx_song_open; NPDRX_SONG_OPEN_RESAMPLE asks for 22050 at the right pitch and
 * tempo instead.  Every rate from NPDRX_SONG_RATE_MIN to NPDRX_SONG_RATE_MAX opens. */
#define NPDRX_SONG_RATE_44100 44100
#define NPDRX_SONG_RATE_22050 22050
#define NPDRX_SONG_RATE_MIN 8000
#define NPDRX_SONG_RATE_MAX 192000

/* Device buffer sizes in bytes.  The song is rendered one buffer of this size at a time, as
 * the device path fills its buffers: 8192 is the queued-buffer device (used before DRGL_Init),
 * 6144 the streaming device (after DRGL_Init).  Songs that route one voice into another
 * through scratch buffers 2 and 3 sound slightly different between the two. */
#define NPDRX_SONG_BUFFER_QUEUED 8192
#define NPDRX_SONG_BUFFER_STREAMING 6144

/* Opens a song from `size` bytes at `data`: a compiled binary song (DRB), or else DRX source
 * text compiled on the spot, exactly as DRGL_PlayMusicBuffer decides.  The bytes are copied;
 * the caller may free them on return.  `sample_rate` is 8000 to 192000 (see the rates
 * above); `buffer_bytes` is 8192, 6144, or 0 for 8192.  Returns the handle, positioned at
 * frame 0, or null with `*error` saying why (`error` may be null).  On success `*error` is
 * cleared.  The bytes are told apart as `drx` tells them, with its sentences: a binary song
 * (opens), one that is cut short or broken (DAMAGED), one of a newer format (TOO_NEW), else
 * DRX text (COMPILE when it does not compile).
 * Refused: null data (ARGUMENT), other rates or buffer sizes (ARGUMENT), more than 16 MiB,
 * or more than 4 MiB when the bytes are not a binary song (TOO_BIG). */
NPDRX_SONG_EXPORT npdrx_song* npdrx_song_open(const void* data, size_t size, int32_t sample_rate,
                                              int32_t buffer_bytes, npdrx_song_error* error);

/* npdrx_song_open_ex flags */
#define NPDRX_SONG_OPEN_RESAMPLE 1 /* 22050 Hz at the song's own pitch and tempo, through the
                                      resampler (the other rates but 44100 always are) */

/* npdrx_song_open with flags (0: the same as npdrx_song_open).  An unknown flag bit is
 * refused (ARGUMENT), so a program asking for something this library lacks hears so. */
NPDRX_SONG_EXPORT npdrx_song* npdrx_song_open_ex(const void* data, size_t size, int32_t sample_rate,
                                                 int32_t buffer_bytes, uint32_t flags, npdrx_song_error* error);

/* Warnings of the compiler about DRX text that compiled (a repeat never closed, a wave that
 * does not exist, ...): the ones `drx check` prints, in its order.  Grows at its end. */
typedef struct npdrx_song_warning {
  uint32_t size;       /* set to sizeof(npdrx_song_warning) before the call; on return the
                          bytes filled */
  int32_t line;        /* 1-based, 0 when it has no place */
  int32_t column;      /* counted as npdrx_song_error.column counts, 0 for none */
  int32_t reserved;
  const char* name;    /* as `drx check -Wno-NAME` names it: "unclosed-repeat" */
  const char* message; /* one sentence; both valid until the song is closed */
} npdrx_song_warning;

/* How many warnings the text gave (0 for a binary song); 0 for a null handle.  At most the
 * compiler's own cap (it keeps the first ones, as `drx check` shows them). */
NPDRX_SONG_EXPORT int32_t npdrx_song_warning_count(const npdrx_song* song);
/* Fills `*warning` with warning `index` (0 to count - 1).  `warning->size` must be at least
 * 4.  Returns 1, or 0 for a null handle or argument or an index outside. */
NPDRX_SONG_EXPORT int32_t npdrx_song_get_warning(const npdrx_song* song, int32_t index, npdrx_song_warning* warning);

/* Frees the song and sets `*song` to null.  Harmless with a null `song` or `*song`. */
NPDRX_SONG_EXPORT void npdrx_song_close(npdrx_song** song);

/* ---- Rendering ------------------------------------------------------------------ */

#define NPDRX_SONG_MAX_RENDER_FRAMES 1000000

/* Positions never pass this frame (2^60: 190 million years at 192000 Hz). */
#define NPDRX_SONG_MAX_FRAME (INT64_C(1) << 60)

/* Writes the next `frames` frames (2 x frames int16_t values, interleaved first, second)
 * into `out` and moves the position on by as many.  At most NPDRX_SONG_MAX_RENDER_FRAMES per
 * call: larger counts render that many.  After the song's end, or a finished fade, the frames
 * are silence, except that with a repeat count of 0 or more (npdrx_song_set_repeat_count)
 * rendering stops at the end the count gives: the call that reaches it returns fewer frames
 * than asked, and later calls 0.  Returns the frames written: 0 for a null handle, a null
 * `out` or a count below 1 (nothing written).  Allocates nothing, whatever the count, but
 * for the scratch buffers of the song's first device buffer.  At rates other than 44100 (and
 * 22050 unresampled) samples are rounded from the resampler's and clipped to 16 bits. */
NPDRX_SONG_EXPORT int64_t npdrx_song_render(npdrx_song* song, int16_t* out, int64_t frames);

/* npdrx_song_render in 32-bit float (2 x frames values): at 44100 Hz (and 22050 unresampled)
 * exactly the 16-bit samples / 32768; elsewhere the resampler's own, not clipped (a peak
 * may pass 1.0 slightly).  The two may be mixed on one handle: they share the position. */
NPDRX_SONG_EXPORT int64_t npdrx_song_render_float(npdrx_song* song, float* out, int64_t frames);

/* The position: frames rendered (or skipped by a seek) since the start.  -1 for null. */
NPDRX_SONG_EXPORT int64_t npdrx_song_tell(const npdrx_song* song);
/* The same in seconds of the song: the position over the rate opened with (at 22050
 * unresampled, seconds of the half-tempo song).  -1 for null. */
NPDRX_SONG_EXPORT double npdrx_song_tell_seconds(const npdrx_song* song);
/* Which pass of its loop a song that loops is in at the position: 0 in the intro and the
 * first pass, 1 in the first repeat, and so on; 0 for a song that does not loop, -1 for
 * null. */
NPDRX_SONG_EXPORT int32_t npdrx_song_loop_pass(npdrx_song* song);

/* Moves to frame `frame` (0 or more; beyond NPDRX_SONG_MAX_FRAME, or beyond the end that a
 * repeat count gives, it goes there); what follows is exactly what rendering from the start
 * would give there (resampled: within float rounding, as the resampler starts again a few
 * thousand frames before the place).  Forward it renders the frames in between into nothing
 * (thousands of times real time); backward it restarts the song first.  Past the end of a
 * song that ends (and its tail) it goes at once.  Every seek is bounded in time (tens of
 * milliseconds): one that would render more than 2^23 frames times channels (20 s of an
 * eight-channel song) skips most of the way running only the sequencer and modulation (the
 * same notes at the same times; oscillator phases may differ from a straight render), up to
 * a bound of 2^24 channel steps and byte codes (hours of an ordinary song).  Farther still
 * it goes, in a song that loops, to the same place of the loop's first pass, and is refused
 * in any other song (or when that place too is beyond the bound).
 * Returns 1, or 0 (position unchanged) for a null handle, a negative frame or a refusal. */
NPDRX_SONG_EXPORT int32_t npdrx_song_seek(npdrx_song* song, int64_t frame);
/* npdrx_song_seek to `seconds` times the rate, rounded down; 0 for a negative or NaN
 * `seconds`, +infinity goes as far as a seek goes. */
NPDRX_SONG_EXPORT int32_t npdrx_song_seek_seconds(npdrx_song* song, double seconds);

/* 1 once the position has passed the point after which only silence follows: the end plus
 * tail of a song that ends, the end of a fade, or the end a repeat count gives (and at
 * NPDRX_SONG_MAX_FRAME).  0 otherwise and for a null handle. */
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
 * where the song is.  A length of 0 or less removes the fade.  Seeks keep it.  A fade that
 * would end beyond NPDRX_SONG_MAX_FRAME is cut there.  Returns 1, or 0 for a null handle or a
 * negative start. */
NPDRX_SONG_EXPORT int32_t npdrx_song_set_fade(npdrx_song* song, int64_t start_frame, int64_t length_frames);

/* ---- Repeat count ---------------------------------------------------------------- */

/* How often a song that loops plays its loop: -1 for ever (as opened), 0 the intro and the
 * loop once, N the loop N more times (N up to 1000000; more is taken as 1000000).  The song
 * then ends by itself: rendering stops there (npdrx_song_render) and npdrx_song_ended says 1;
 * a fade of `fade_frames` frames (0: none; clamped to 0 ... 2^40) carries on into the loop's
 * next pass and takes the gain from 1 to 0 over the last `fade_frames` of that length.
 * Below -1 is refused.  A song that ends is played to its end and tail, whatever the count,
 * and not faded; an undetermined song counts up to where the analysis looked (then fades).
 * The length the count gives is npdrx_song_info2.total_frames.  A fade of set_fade applies
 * too (the two gains multiply).  Returns 1, or 0 for a null handle or a refused count. */
NPDRX_SONG_EXPORT int32_t npdrx_song_set_repeat_count(npdrx_song* song, int32_t count, int64_t fade_frames);
/* The count set (-1 as opened); -2 for a null handle. */
NPDRX_SONG_EXPORT int32_t npdrx_song_repeat_count(const npdrx_song* song);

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

/* The first info struct, frozen as it was released: npdrx_song_info2 has these and more. */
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

/* npdrx_song_info and what has come since; it grows at its end (see Compatibility). */
typedef struct npdrx_song_info2 {
  uint32_t size;             /* set to sizeof(npdrx_song_info2) before the call; on return the
                                bytes the library filled (fewer when it is older than your header) */
  int32_t sample_rate;       /* as opened: the rate of every frame count here */
  const char* title;         /* the rest, down to tail_frames, as in npdrx_song_info */
  int32_t chip_mode;
  int32_t channel_count;
  int32_t format_version;
  int32_t from_source;
  int32_t ending;
  int32_t flags;
  int64_t length_frames;
  int64_t intro_frames;
  int64_t loop_frames;
  int64_t tail_frames;
  int32_t repeat_count;      /* as set, -1 for ever */
  int32_t open_flags;        /* NPDRX_SONG_OPEN_* as opened */
  int64_t fade_frames;       /* the repeat count's fade, as clamped */
  int64_t total_frames;      /* where the song ends for its repeat count: a song that ends, its
                                length + tail; one that loops, intro + (count + 1) loops + fade;
                                -1 when it never ends (count -1 of a song that loops or is
                                undetermined, or a song that sounds on) */
  double total_seconds;      /* total_frames / sample_rate, or -1 */
  int32_t resampled;         /* 1 when the samples come through the resampler */
  int32_t warning_count;     /* npdrx_song_warning_count */
} npdrx_song_info2;

/* Fills the first `info->size` bytes of `*info` (at most sizeof(npdrx_song_info2)) and sets
 * `info->size` to the bytes filled.  Returns 1, or 0 for a null handle or `info` or a
 * `size` below 8. */
NPDRX_SONG_EXPORT int32_t npdrx_song_get_info2(npdrx_song* song, npdrx_song_info2* info);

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
