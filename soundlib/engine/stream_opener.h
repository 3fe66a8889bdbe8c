// How a synthesizer reaches the output: the real device stream by default, or an
// offline driver that captures the fill and calls it itself.
#pragma once

#include "soundlib/output/output_stream.h"

namespace npdrx {

struct StreamOpener {
  void (*open)(void* user, OutputStream* stream, FillCallback fill, void* context, const StreamFormat* format);
  void (*close)(void* user, OutputStream* stream);
  void* user;
  // Tells the output whether the stream has anything to play (SetStreamQuiet); null
  // where nothing rests, as for a captured stream.
  void (*quiet)(OutputStream* stream, bool quiet) = nullptr;
};

// OpenStream / CloseStream of the shared output device.
StreamOpener DeviceStreamOpener();

}  // namespace npdrx
