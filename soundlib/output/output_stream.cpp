// One running device per process, shared by at most two users.  The first user's stream
// holds the device; a second user only adds its fill to the running device.
#include "soundlib/output/output_stream.h"

#include <cstring>
#include <new>

#include "soundlib/output/device_paths.h"

namespace npdrx {

int32_t CooperativeLevel = 1;

SharedOutput& TheSharedOutput() {
  static SharedOutput shared;
  return shared;
}

void SelectOutput(int32_t useDirectSound, int32_t cooperativeLevel, void* cooperativeWindow) {
  SharedOutput& s = TheSharedOutput();
  s.useDirectSound = useDirectSound;
  CooperativeLevel = cooperativeLevel;
  s.cooperativeWindow = cooperativeWindow;
}

namespace {
bool Quiet(const OutputStream* stream) { return !stream || stream->quiet.load(std::memory_order_acquire); }
}  // namespace

bool FillForDevice(SharedOutput& shared, uint8_t* buffer, int32_t length) {
  std::memset(buffer, 0, static_cast<size_t>(length));
  std::lock_guard<std::mutex> hold(shared.fillLock);
  // A user that goes quiet inside its fill may still have written its last samples.
  const bool quietBefore = Quiet(shared.firstStream) && Quiet(shared.secondStream);
  if (shared.firstFill) shared.firstFill(&shared.format, shared.firstContext, buffer, length);
  if (shared.secondFill) shared.secondFill(&shared.format, shared.secondContext, buffer, length);
  return quietBefore && Quiet(shared.firstStream) && Quiet(shared.secondStream);
}

void SetStreamQuiet(OutputStream* stream, bool quiet) {
  if (!stream) return;
  stream->quiet.store(quiet, std::memory_order_release);
  if (!quiet) TheSharedOutput().Wake();
}

namespace {

void SetFirst(SharedOutput& s, OutputStream* stream, FillCallback fill, void* context) {
  std::lock_guard<std::mutex> hold(s.fillLock);
  s.firstStream = stream;
  s.firstFill = fill;
  s.firstContext = context;
}

void SetSecond(SharedOutput& s, OutputStream* stream, FillCallback fill, void* context) {
  std::lock_guard<std::mutex> hold(s.fillLock);
  s.secondStream = stream;
  s.secondFill = fill;
  s.secondContext = context;
}

bool OpenDevice(SharedOutput& s, OutputStream* stream) {
  OutputStreamDevice* device = new (std::nothrow) OutputStreamDevice;
  if (!device) return false;
  bool opened = false;
  // A device layer out of memory is a device that does not open; each path stops its
  // thread itself, so what is left here is freed with `device`.
  try {
    opened = s.useDirectSound == 1 ? OpenStreamingPath(s, *device) : OpenQueuedPath(s, *device);
  } catch (const std::bad_alloc&) {
    opened = false;
  }
  if (!opened) {
    delete device;
    return false;
  }
  stream->device = device;
  return true;
}

void CloseDevice(SharedOutput& s, OutputStream* stream) {
  OutputStreamDevice* device = stream->device;
  stream->device = nullptr;
  if (!device) return;
  if (device->streaming)
    CloseStreamingPath(s, *device);
  else
    CloseQueuedPath(s, *device);
  delete device;
}

}  // namespace

void OpenStream(OutputStream* stream, FillCallback fill, void* context, const StreamFormat* format) {
  if (!stream) return;
  SharedOutput& s = TheSharedOutput();
  stream->device = nullptr;
  if (s.streamUsers != 0) {
    // The running device keeps its format; a third user is not taken.
    if (s.streamUsers >= 2) return;
    SetSecond(s, stream, fill, context);
    s.streamUsers += 1;
    // A resting device plays the new user from its next fill, unless the user is not
    // ready yet (it opened quiet, and speaks when it is).
    if (!stream->quiet.load(std::memory_order_acquire)) s.Wake();
    return;
  }
  SetFirst(s, stream, fill, context);
  SetSecond(s, nullptr, nullptr, nullptr);
  s.streamUsers = 1;
  s.format = format ? *format : StreamFormat{2, 2, 44100};
  s.outputRunning = OpenDevice(s, stream) ? 1 : 0;
  // A failed open registers nobody, so the next open tries the device again (a device
  // that appears later gets used) and closing this stream does nothing.
  if (!s.outputRunning) {
    SetFirst(s, nullptr, nullptr, nullptr);
    s.streamUsers = 0;
  }
}

void CloseStream(OutputStream* stream) {
  SharedOutput& s = TheSharedOutput();
  if (!s.outputRunning || !stream) return;
  if (stream != s.firstStream && stream != s.secondStream) return;
  s.streamUsers -= 1;
  if (s.streamUsers > 0) {
    if (stream == s.firstStream) {
      // The first user leaves early: the second takes over its place and the device,
      // so the leaving user's fill is never called after this returns.
      std::lock_guard<std::mutex> hold(s.fillLock);
      s.firstStream = s.secondStream;
      s.firstFill = s.secondFill;
      s.firstContext = s.secondContext;
      s.secondStream = nullptr;
      s.secondFill = nullptr;
      s.secondContext = nullptr;
      s.firstStream->device = stream->device;
      stream->device = nullptr;
    } else {
      SetSecond(s, nullptr, nullptr, nullptr);
    }
    return;
  }
  CloseDevice(s, stream);
  SetFirst(s, nullptr, nullptr, nullptr);
  s.outputRunning = 0;
}

}  // namespace npdrx
