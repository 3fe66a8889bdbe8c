#include "soundlib/interface/song_api_resampler.h"

// libsoxr rather than libsamplerate: at its high quality (20-bit, linear phase) it resamples
// stereo 44100 to 48000 Hz over five times faster than libsamplerate's fastest sinc
// converter, and is as widely packaged.
#if NPDRX_HAVE_SOXR
#include <dlfcn.h>
#include <soxr.h>
#endif

namespace npdrx {

#if NPDRX_HAVE_SOXR

namespace {

// libsoxr is loaded with the first song opened at a rate that needs it, not with the
// library: the game, the browser plug-in and 44100 Hz players never load it, nor the OpenMP
// runtime it links, which leaves memory behind when a host unloads a plug-in.  Once loaded
// it stays (RTLD_NODELETE), as resamplers of open songs may outlive any one caller.
struct Soxr {
  decltype(&soxr_create) create = nullptr;
  decltype(&soxr_process) process = nullptr;
  decltype(&soxr_clear) clear = nullptr;
  decltype(&soxr_delete) destroy = nullptr;
  decltype(&soxr_quality_spec) quality = nullptr;
  decltype(&soxr_io_spec) io = nullptr;
  decltype(&soxr_runtime_spec) runtime = nullptr;
};

template <typename Function>
bool Find(void* library, const char* name, Function& f) {
  f = reinterpret_cast<Function>(dlsym(library, name));
  return f != nullptr;
}

const Soxr* LoadSoxr() {
  static const Soxr* const loaded = []() -> const Soxr* {
    void* library = dlopen("libsoxr.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) return nullptr;
    static Soxr s;
    const bool found = Find(library, "soxr_create", s.create) && Find(library, "soxr_process", s.process) &&
                       Find(library, "soxr_clear", s.clear) && Find(library, "soxr_delete", s.destroy) &&
                       Find(library, "soxr_quality_spec", s.quality) && Find(library, "soxr_io_spec", s.io) &&
                       Find(library, "soxr_runtime_spec", s.runtime);
    return found ? &s : nullptr;
  }();
  return loaded;
}

soxr_t State(void* state) { return static_cast<soxr_t>(state); }

}  // namespace

bool StereoResampler::Available() { return LoadSoxr() != nullptr; }

const char* StereoResampler::Missing() {
  return "the resampler (libsoxr.so.0) cannot be loaded: the sample rate must be 44100 or 22050";
}

std::unique_ptr<StereoResampler> StereoResampler::Make(int32_t inputRate, int32_t outputRate) {
  const Soxr* soxr = LoadSoxr();
  if (!soxr) return nullptr;
  const soxr_io_spec_t io = soxr->io(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr->quality(SOXR_HQ, 0);
  // One thread: a song handle is one caller's, and the song API starts no threads.
  const soxr_runtime_spec_t runtime = soxr->runtime(1);
  soxr_error_t error = nullptr;
  soxr_t state = soxr->create(inputRate, outputRate, 2, &error, &io, &quality, &runtime);
  if (error || !state) return nullptr;
  return std::unique_ptr<StereoResampler>(new StereoResampler(state));
}

StereoResampler::~StereoResampler() { LoadSoxr()->destroy(State(state_)); }

bool StereoResampler::Process(const float* in, size_t frames, size_t* used, float* out, size_t capacity,
                              size_t* made) {
  // A null input would mean "flush" to soxr; the song never ends its input that way.
  static const float kNone[2] = {0, 0};
  return LoadSoxr()->process(State(state_), frames ? in : kNone, frames, used, out, capacity, made) == nullptr;
}

void StereoResampler::Clear() { LoadSoxr()->clear(State(state_)); }

#else

bool StereoResampler::Available() { return false; }
const char* StereoResampler::Missing() {
  return "this build of the library has no resampler: the sample rate must be 44100 or 22050";
}
std::unique_ptr<StereoResampler> StereoResampler::Make(int32_t, int32_t) { return nullptr; }
StereoResampler::~StereoResampler() { state_ = nullptr; }
bool StereoResampler::Process(const float*, size_t, size_t* used, float*, size_t, size_t* made) {
  *used = *made = 0;
  return false;
}
void StereoResampler::Clear() {}

#endif

}  // namespace npdrx
