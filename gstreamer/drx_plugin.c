/* The "drx" GStreamer plug-in: the drxdec element and the typefinders that lead to it. */
#include <gst/gst.h>

#include "drx_dec.h"
#include "drx_typefind.h"

#define PACKAGE "zentimullo"

static gboolean plugin_init(GstPlugin* plugin) {
  return drx_typefind_register(plugin) && gst_element_register(plugin, "drxdec", GST_RANK_PRIMARY, DRX_TYPE_DEC);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, drx,
                  "Plays Melodraxotron DRB and DRX chiptune songs", plugin_init, NPDRX_VERSION, GST_LICENSE_UNKNOWN,
                  "ZentiMullo", "ZentiMullo sources")
