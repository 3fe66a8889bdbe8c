/*
 * Fits the output device's stream functions to the pointers a StreamOpener holds; the two wrappers
 * drop the user argument.
 */
#include "soundlib/engine/stream_opener.h"

namespace npdrx {
namespace {
void OpenDevice(void*, OutputStream* stream, FillCallback fill, void* context, const StreamFormat* format) {
  OpenStream(stream, fill, context, format);
}
void CloseDevice(void*, OutputStream* stream) { CloseStream(stream); }
}  // namespace

// Filled by position, so the order must match the struct's fields; user is null because neither
// wrapper reads it.
StreamOpener DeviceStreamOpener() { return {OpenDevice, CloseDevice, nullptr, SetStreamQuiet}; }

}  // namespace npdrx
