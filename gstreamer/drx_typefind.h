/* Typefinders for the two song forms, so that decodebin and playbin pick drxdec by the
 * bytes rather than by the file name. */
#ifndef DRX_TYPEFIND_H
#define DRX_TYPEFIND_H

#include <gst/gst.h>

G_BEGIN_DECLS

gboolean drx_typefind_register(GstPlugin* plugin);

G_END_DECLS

#endif /* DRX_TYPEFIND_H */
