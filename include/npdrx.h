/* The music library's public interface: start, replace and stop background music, mix
 * sampled sound effects over it, and the browser plug-in entry points.  C linkage, fixed
 * width integers; the library copies whatever it keeps, so callers own their buffers.
 * Not safe to call from two threads at once: a caller with several threads serialises. */
#ifndef NPDRX_H
#define NPDRX_H

#include <stdint.h>

#if defined(__GNUC__)
#define NPDRX_EXPORT __attribute__((visibility("default")))
#else
#define NPDRX_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Music ---------------------------------------------------------------------- */

/* Opens the library for a window (may be null): stops the music, replaces the effect
 * mixer, and from now on plays through the streaming-buffer device.  Returns an opaque
 * non-null handle of the new effect mixer, or null when it could not be created (the music
 * functions still work). */
NPDRX_EXPORT void* DRGL_Init(void* window);

/* Stops the music and releases the effect mixer, and with it the sound device.  Harmless
 * when nothing is open, and when called twice. */
NPDRX_EXPORT void DRGL_Trash(void);

/* Plays a song from memory: a compiled binary song, or else source text.  The previous
 * song always stops first.  Returns 1 when a song was started, 0 otherwise.  A null image
 * is an empty song that plays silence (result 1).  The image may be freed on return. */
NPDRX_EXPORT int32_t DRGL_PlayMusicBuffer(const void* image, int32_t length);

/* Plays the named file (relative names resolve against the working directory).  A file
 * that cannot be opened or read changes nothing: the current song keeps playing. */
NPDRX_EXPORT void DRGL_PlayMusic(const char* fileName);

/* Stops the music; nothing happens when none plays. */
NPDRX_EXPORT void DRGL_StopMusic(void);

/* ---- Sound effects and browser plug-in ------------------------------------------ */

/* Sound effects: 8-bit signed samples (wider samples: little-endian, their top 16 bits
 * play), stereo frames left then right, at whole-number steps of 44100 Hz (rate 22050
 * repeats each frame twice).  Nine slots: 0..7 play the caller's memory in place, which
 * must stay valid until DRGL_Check reports 0 or the slot is stopped; slot 8, the local
 * slot, plays a copy made by DRGL_PlaySoundLocal.  Slot numbers are taken modulo 8.
 * A negative slot, or a width, channel count or rate of 0 or below, is refused with -1
 * and changes nothing.  Before DRGL_Init or after DRGL_Trash every slot is idle: plays
 * report -1 and DRGL_Check 0.  Functions without a stated result return 0. */

/* Plays in slot `slot` modulo 8, cutting off what it played.  Returns the slot used. */
NPDRX_EXPORT int32_t DRGL_PlaySound(int32_t slot, const void* data, int32_t length, int32_t width,
                                    int32_t channels, int32_t rate);
/* Plays in the first idle slot 0..7, else in the one with the fewest bytes left (lowest on
 * a tie).  Returns the slot used. */
NPDRX_EXPORT int32_t DRGL_PlaySoundAuto(const void* data, int32_t length, int32_t width, int32_t channels,
                                        int32_t rate);
/* Stops slot `slot` modulo 8 at once.  Returns that slot. */
NPDRX_EXPORT int32_t DRGL_StopSound(int32_t slot);
/* 1 while slot 0..8 is busy, else 0 (also for any other number). */
NPDRX_EXPORT int32_t DRGL_Check(int32_t slot);
/* Stops slots 0..7; the local slot keeps playing. */
NPDRX_EXPORT int32_t DRGL_StopSoundAll(void);
/* Plays a copy of the data in the local slot, replacing its sound; the data may be freed
 * on return.  A null address or a length of 0 or below just stops the local slot. */
NPDRX_EXPORT int32_t DRGL_PlaySoundLocal(const void* data, int32_t length, int32_t width, int32_t channels,
                                         int32_t rate);
/* Stops the local slot and frees its copy. */
NPDRX_EXPORT int32_t DRGL_StopSoundLocal(void);

/* Browser plug-in entry points (the tables are the plug-in interface's own records; see
 * soundlib/interface/plugin_api.h).  Results are that interface's error numbers. */
struct _NPPluginFuncs;
struct _NPNetscapeFuncs;
NPDRX_EXPORT int16_t NP_GetEntryPoints(struct _NPPluginFuncs* pluginFuncs);
NPDRX_EXPORT int16_t NP_Initialize(struct _NPNetscapeFuncs* browserFuncs);
NPDRX_EXPORT int16_t NP_Shutdown(void);
/* "audio/x-drx:drx:Melodraxotron Source;audio/x-drb:drb:Melodraxotron Binary" */
NPDRX_EXPORT const char* NP_GetMIMEDescription(void);

/* ---- end of sound effects and browser plug-in ----------------------------------- */

#ifdef __cplusplus
}
#endif

#endif /* NPDRX_H */
