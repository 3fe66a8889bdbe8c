#include "soundlib/interface/song_api_resampler.h"

// libsoxr rather than libsamplerate: at its high quality (20-bit, linear phase) it resamples
// stereo 44100 to 48000 Hz over ten times faster than libsamplerate's fastest sinc
// converter, and is as widely packaged.
#if NPDRX_HAVE_SOXR
#include <soxr.h>
#endif

namespace npdrx {

#if NPDRX_HAVE_SOXR

namespace {
soxr_t Soxr(void* state) { return static_cast<soxr_t>(state); }
}  // namespace

bool StereoResampler::Available() { return true; }

std::unique_ptr<StereoResampler> StereoResampler::Make(int32_t inputRate, int32_t outputRate) {
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  // One thread: a song handle is one caller's, and the song API starts no threads.
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  soxr_t state = soxr_create(inputRate, outputRate, 2, &error, &io, &quality, &runtime);
  if (error || !state) return nullptr;
  return std::unique_ptr<StereoResampler>(new StereoResampler(state));
}

StereoResampler::~StereoResampler() { soxr_delete(Soxr(state_)); }

bool StereoResampler::Process(const float* in, size_t frames, size_t* used, float* out, size_t capacity,
                              size_t* made) {
  // A null input would mean "flush" to soxr; the song never ends its input that way.
  static const float kNone[2] = {0, 0};
  return soxr_process(Soxr(state_), frames ? in : kNone, frames, used, out, capacity, made) == nullptr;
}

void StereoResampler::Clear() { soxr_clear(Soxr(state_)); }

#else

bool StereoResampler::Available() { return false; }
std::unique_ptr<StereoResampler> StereoResampler::Make(int32_t, int32_t) { return nullptr; }
StereoResampler::~StereoResampler() { state_ = nullptr; }
bool StereoResampler::Process(const float*, size_t, size_t* used, float*, size_t, size_t* made) {
  *used = *made = 0;
  return false;
}
void StereoResampler::Clear() {}

#endif

}  // namespace npdrx
