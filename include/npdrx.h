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
/* (declared by the sound-effect and plug-in code's owner) */

/* ---- end of sound effects and browser plug-in ----------------------------------- */

#ifdef __cplusplus
}
#endif

#endif /* NPDRX_H */
