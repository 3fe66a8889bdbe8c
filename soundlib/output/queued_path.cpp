// The queued-buffer path: eight 8192-byte buffers kept queued on the device.  Each one
// comes back as a "buffer done" message to the output thread, which refills and requeues it.
#include <new>

#include "soundlib/output/device_paths.h"

namespace npdrx {
namespace {

int32_t ChooseDevice(audio::Backend& backend, const StreamFormat& f) {
  const uint32_t wanted = audio::WaveFormatFlag(f.bytesPerSample, f.channels, f.sampleRate == 44100);
  const int32_t count = backend.WaveOutDeviceCount();
  for (int32_t d = 0; d < count; ++d) {
    audio::WaveCaps caps;
    if (backend.WaveOutCaps(d, &caps) && (caps.formats & wanted)) return d;
  }
  return -1;
}

void FreeSamples(OutputStreamDevice& device) {
  for (uint8_t*& s : device.samples) {
    delete[] s;
    s = nullptr;
  }
}

void QueuedThread(SharedOutput* shared, OutputStreamDevice* device) {
  audio::ThreadMessage message;
  while (device->messages.Get(&message)) {
    if (message.kind != audio::ThreadMessage::kBufferDone || !message.header) continue;
    audio::WaveHeader* h = message.header;
    FillForDevice(*shared, h->data, kQueueBufferBytes);
    device->waveOut->Prepare(h);
    device->waveOut->Write(h);
  }
}

void StopThread(OutputStreamDevice& device) {
  device.messages.Post({audio::ThreadMessage::kQuit, nullptr});
  device.thread.join();
}

}  // namespace

bool NextFallbackFormat(StreamFormat* f) {
  if (f->sampleRate == 44100) {
    f->sampleRate = 22050;
  } else if (f->bytesPerSample == 2) {
    *f = {1, f->channels, 44100};
  } else if (f->channels == 2) {
    *f = {2, 1, 44100};
  } else {
    return false;
  }
  return true;
}

bool OpenQueuedPath(SharedOutput& shared, OutputStreamDevice& device) {
  audio::Backend& backend = audio::CurrentBackend();
  int32_t chosen;
  while ((chosen = ChooseDevice(backend, shared.format)) < 0)
    if (!NextFallbackFormat(&shared.format)) return false;

  for (int i = 0; i < kQueueBuffers; ++i) {
    device.samples[i] = new (std::nothrow) uint8_t[kQueueBufferBytes]();
    if (!device.samples[i]) {
      FreeSamples(device);
      return false;
    }
    device.headers[i] = audio::WaveHeader{};
    device.headers[i].data = device.samples[i];
    device.headers[i].length = kQueueBufferBytes;
  }
  // The thread and its queue exist before the device opens, so no message can be missed.
  try {
    device.thread = std::thread(QueuedThread, &shared, &device);
  } catch (...) {
    FreeSamples(device);
    return false;
  }
  const StreamFormat& f = shared.format;
  try {
    device.waveOut = backend.OpenWaveOut(chosen, {f.bytesPerSample, f.channels, f.sampleRate}, &device.messages);
  } catch (const std::bad_alloc&) {
    device.waveOut = nullptr;  // the thread is running: it is stopped below like any failed open
  }
  if (!device.waveOut) {
    StopThread(device);
    FreeSamples(device);
    return false;
  }
  shared.threadQueue = &device.messages;
  shared.waveOut = device.waveOut.get();

  // Priming on the caller's thread: the first user is the only one yet.
  device.waveOut->Pause();
  for (audio::WaveHeader& h : device.headers) {
    FillForDevice(shared, h.data, kQueueBufferBytes);
    if (!device.waveOut->Prepare(&h) || !device.waveOut->Write(&h)) break;
  }
  device.waveOut->Restart();
  return true;
}

void CloseQueuedPath(SharedOutput& shared, OutputStreamDevice& device) {
  StopThread(device);
  device.waveOut->Reset();
  for (audio::WaveHeader& h : device.headers) device.waveOut->Unprepare(&h);
  device.waveOut.reset();
  shared.waveOut = nullptr;
  shared.threadQueue = nullptr;
  FreeSamples(device);
}

}  // namespace npdrx
