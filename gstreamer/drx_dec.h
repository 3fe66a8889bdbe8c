/* drxdec: DRB and DRX songs in, interleaved stereo PCM out, through the song API.  The
 * whole song is collected from upstream first (songs are small), then played for the
 * intro and a chosen number of loop passes and faded out, the way `drx render` plays it. */
#ifndef DRX_DEC_H
#define DRX_DEC_H

#include <gst/gst.h>

G_BEGIN_DECLS

#define DRX_TYPE_DEC (drx_dec_get_type())
G_DECLARE_FINAL_TYPE(DrxDec, drx_dec, DRX, DEC, GstElement)

/* What the element plays unless told otherwise: what suits a music player. */
#define DRX_DEC_DEFAULT_LOOPS 2
#define DRX_DEC_DEFAULT_FADE 8.0

G_END_DECLS

#endif /* DRX_DEC_H */
