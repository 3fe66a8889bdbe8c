// Any sequence of browser calls a page can provoke, into the plug-in through the table
// NP_GetEntryPoints fills: two instances and two streams, created, written at any offset
// (negative, huge, overflowing), completed with any reason or broken, destroyed in any
// order.  The input is a first byte (the browser's minor interface version), then records
//   op (1 byte) | offset (4 bytes, little-endian) | length (2 bytes) | that many bytes
// What the plug-in collected is compared after every write with a plain model of the
// assembly rule; the sanitizers catch reads and writes out of bounds and leaks.  A completed
// stream is played and the virtual device consumes a little of it, so the bytes also go
// through the library's loader, compiler and output thread.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "include/npdrx.h"
#include "platform/audio/virtual_backend.h"
#include "soundlib/interface/plugin.h"
#include "soundlib/output/shared_output.h"

namespace {

using fuzzing::PropertyFailed;

// Writes that end past this are real but costly (the plug-in zeroes the gap), so only one
// of them is made per input; the others are folded below it.
constexpr int64_t kCheapEnd = 256 * 1024;
constexpr int kLargeWritesPerInput = 1;
// Played after each completed stream: a quarter of the ring, enough to run the fill.
constexpr int32_t kFramesAfterPlay = 1536;
// Each completed stream starts a song (a compilation, an output stream); past this many
// per input a completion becomes a user break, so one input cannot take seconds.
constexpr int kPlaysPerInput = 8;

// A stream as the browser sees it, with what the plug-in should hold for it.
struct Stream {
  NPStream np{};
  std::vector<uint8_t> model;
};

// The assembly rule: a write that can be placed makes the collected size offset + length;
// one that cannot empties the stream.
void ModelWrite(std::vector<uint8_t>& model, int32_t offset, const uint8_t* bytes, int32_t length, int32_t result) {
  if (result < 0) {
    model.clear();
    return;
  }
  model.resize(static_cast<size_t>(int64_t{offset} + length), 0);
  if (length > 0) std::memcpy(model.data() + offset, bytes, static_cast<size_t>(length));
}

bool Matches(const Stream& s) {
  const auto* ps = static_cast<const npdrx::PluginStream*>(s.np.pdata);
  if (ps->size != static_cast<int32_t>(s.model.size())) return false;
  return s.model.empty() ? ps->buffer == nullptr : std::memcmp(ps->buffer, s.model.data(), s.model.size()) == 0;
}

audio::VirtualBackend* g_device = nullptr;

class Session {
 public:
  explicit Session(uint8_t browserMinor) {
    std::memset(&table_, 0, sizeof table_);
    table_.size = sizeof table_;
    if (NP_GetEntryPoints(&table_) != NPERR_NO_ERROR) PropertyFailed();
    std::memset(&browser_, 0, sizeof browser_);
    browser_.size = sizeof browser_;
    browser_.version = browserMinor;
    if (NP_Initialize(&browser_) != NPERR_NO_ERROR) PropertyFailed();
    if ((table_.urlnotify != nullptr) != (browserMinor >= NPVERS_HAS_NOTIFICATION)) PropertyFailed();
    // The null instance and the null stream are answered, never followed.
    if (table_.destroy(nullptr, nullptr) != NPERR_INVALID_INSTANCE_ERROR) PropertyFailed();
    if (table_.destroystream(&instances_[0], nullptr, NPRES_DONE) != NPERR_INVALID_INSTANCE_ERROR) PropertyFailed();
    if (table_.write(&instances_[0], nullptr, 0, 0, nullptr) != -1) PropertyFailed();
    if (table_.writeready(nullptr, nullptr) != -1) PropertyFailed();
  }

  ~Session() {
    for (Stream& s : streams_) {
      if (s.np.pdata != nullptr) table_.destroystream(&instances_[0], &s.np, NPRES_USER_BREAK);
    }
    for (NPP_t& instance : instances_) {
      if (instance.pdata != nullptr) table_.destroy(&instance, nullptr);
    }
    NP_Shutdown();
    if (npdrx::LiveStreamCount() != 0) PropertyFailed();
    DRGL_Trash();
    npdrx::SelectOutput(0, 1, nullptr);
  }

  void Step(uint8_t op, int32_t offset, const std::vector<uint8_t>& bytes) {
    NPP_t& instance = instances_[(op >> 3) & 1];
    Stream& s = streams_[(op >> 4) & 1];
    switch (op & 7) {
      case 0:
      case 1:
      case 2:  // the common case: a write
        Write(instance, s, Fold(offset, bytes.size()), bytes);
        break;
      case 3: {  // the stream ends, completely or not; reasons past the three known ones too
        auto reason = static_cast<NPReason>(offset);
        if (reason == NPRES_DONE && s.np.pdata != nullptr && ++plays_ > kPlaysPerInput) reason = NPRES_USER_BREAK;
        DestroyStream(instance, s, reason);
        break;
      }
      case 4: {
        char type[] = "audio/x-drb";
        uint16_t stype = 0;
        // A browser may also open a stream again over a record it never ended (odd offsets).
        if (s.np.pdata != nullptr && offset % 2 == 0) table_.destroystream(&instance, &s.np, NPRES_NETWORK_ERR);
        if (table_.newstream(&instance, type, &s.np, 0, &stype) != NPERR_NO_ERROR || stype != NP_NORMAL) {
          PropertyFailed();
        }
        s.model.clear();
        break;
      }
      case 5: {
        const int32_t expected = instance.pdata != nullptr ? 2147483647 : -1;
        if (table_.writeready(&instance, &s.np) != expected) PropertyFailed();
        break;
      }
      case 6: {  // the element goes away
        const bool live = instance.pdata != nullptr;
        const NPError result = table_.destroy(&instance, nullptr);
        if (result != (live ? NPERR_NO_ERROR : NPERR_OUT_OF_MEMORY_ERROR) || instance.pdata != nullptr) {
          PropertyFailed();
        }
        break;
      }
      default: {  // a new element (or the same one created again)
        char type[] = "audio/x-drx";
        if (table_.newp(type, &instance, NP_EMBED, 0, nullptr, nullptr, nullptr) != NPERR_NO_ERROR) {
          PropertyFailed();
        }
        break;
      }
    }
  }

 private:
  // Keeps the hostile values (negative, past the stream limit or 32 bits) as they are and
  // folds costly large ends once the input has used its share of them.
  int32_t Fold(int32_t offset, size_t length) {
    const int64_t end = int64_t{offset} + static_cast<int64_t>(length);
    if (offset < 0 || end <= kCheapEnd || end > npdrx::kMaxPluginStreamBytes) return offset;
    if (largeWrites_ < kLargeWritesPerInput) {
      ++largeWrites_;
      return offset;
    }
    return static_cast<int32_t>(offset % (kCheapEnd - static_cast<int64_t>(length)));
  }

  void Write(NPP_t& instance, Stream& s, int32_t offset, const std::vector<uint8_t>& bytes) {
    const auto n = static_cast<int32_t>(bytes.size());
    // A copy the plug-in may not keep: it must take what it needs during the call.
    std::vector<uint8_t> handed(bytes);
    const int32_t result = table_.write(&instance, &s.np, offset, n, n ? handed.data() : nullptr);
    if (s.np.pdata == nullptr) {
      if (result != -1) PropertyFailed();
      return;
    }
    if (result != -1 && result != n) PropertyFailed();
    const bool placeable = offset >= 0 && int64_t{offset} + n <= npdrx::kMaxPluginStreamBytes;
    if (placeable && result == -1) PropertyFailed();  // nothing here runs out of memory
    if (!placeable && result != -1) PropertyFailed();
    ModelWrite(s.model, offset, bytes.data(), n, result);
    if (!Matches(s)) PropertyFailed();
  }

  void DestroyStream(NPP_t& instance, Stream& s, NPReason reason) {
    const bool open = s.np.pdata != nullptr;
    const NPError result = table_.destroystream(&instance, &s.np, reason);
    if (result != (open ? NPERR_NO_ERROR : NPERR_OUT_OF_MEMORY_ERROR) || s.np.pdata != nullptr) PropertyFailed();
    s.model.clear();
    // A completed stream is playing now (or was rejected): let the device run its fill.
    if (open && reason == NPRES_DONE) g_device->Consume(kFramesAfterPlay);
    g_device->ClearRecorded();
  }

  NPPluginFuncs table_;
  NPNetscapeFuncs browser_;
  NPP_t instances_[2]{};
  Stream streams_[2];
  int largeWrites_ = 0;
  int plays_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static audio::VirtualBackend device;  // never destroyed while a test can run
  g_device = &device;
  audio::SelectBackend(g_device);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::Reader in{data, size};
  uint8_t minor = 11;
  in.Take(&minor, 1);
  Session session(minor);
  uint8_t op = 0;
  while (in.Take(&op, 1)) {
    int32_t offset = 0;
    uint16_t length = 0;
    if (!in.Take(&offset, 4) || !in.Take(&length, 2)) break;
    const size_t n = length < in.left ? length : in.left;
    std::vector<uint8_t> bytes(in.at, in.at + n);
    in.at += n;
    in.left -= n;
    session.Step(op, offset, bytes);
    // One record per stream at most: one a second NPP_NewStream replaced is freed.
    if (npdrx::LiveStreamCount() > 2) PropertyFailed();
  }
  return 0;
}
