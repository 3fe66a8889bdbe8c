// Any sequence of browser calls a page can provoke, into the plug-in: streams opened,
// written at any offset (negative, huge, overflowing), completed or broken, instances
// created and destroyed.  The input is a script of records
//   op (1 byte) | offset (4 bytes, little-endian) | length (2 bytes) | that many bytes
// and what the plug-in collected is compared after every write with a plain model of
// the assembly rule.  The sanitizers catch reads and writes out of bounds and leaks; a
// completed stream is played (there is no sound card: the virtual device is never driven).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "include/npdrx.h"
#include "soundlib/interface/plugin.h"

namespace {

[[noreturn]] void PropertyFailed() { __builtin_trap(); }

struct Reader {
  const uint8_t* at;
  size_t left;
  bool Take(void* out, size_t n) {
    if (left < n) return false;
    std::memcpy(out, at, n);
    at += n;
    left -= n;
    return true;
  }
};

// The assembly rule: the collected size becomes offset + length; a write that cannot be
// placed empties the stream.
void ModelWrite(std::vector<uint8_t>& model, int32_t offset, const uint8_t* bytes, int32_t length, int32_t result) {
  const int64_t end = int64_t{offset} + length;
  if (result < 0) {
    model.clear();
    return;
  }
  model.resize(static_cast<size_t>(end), 0);
  if (length > 0) std::memcpy(model.data() + offset, bytes, static_cast<size_t>(length));
}

bool Matches(const NPStream& stream, const std::vector<uint8_t>& model) {
  const auto* ps = static_cast<const npdrx::PluginStream*>(stream.pdata);
  if (ps->size != static_cast<int32_t>(model.size())) return false;
  return model.empty() ? ps->buffer == nullptr : std::memcmp(ps->buffer, model.data(), model.size()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("NPDRX_AUDIO", "virtual", 1);  // before any device is opened
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NPPluginFuncs table;
  std::memset(&table, 0, sizeof table);
  table.size = sizeof table;
  NP_GetEntryPoints(&table);
  NPNetscapeFuncs browser;
  std::memset(&browser, 0, sizeof browser);
  browser.version = 11;
  NP_Initialize(&browser);

  char type[] = "audio/x-drx";
  NPP_t instance{};
  table.newp(type, &instance, NP_EMBED, 0, nullptr, nullptr, nullptr);
  NPStream stream{};
  std::vector<uint8_t> model;
  bool open = table.newstream(&instance, type, &stream, 0, nullptr) == NPERR_NO_ERROR;

  Reader in{data, size};
  uint8_t op = 0;
  while (in.Take(&op, 1)) {
    int32_t offset = 0;
    uint16_t length = 0;
    if (!in.Take(&offset, 4) || !in.Take(&length, 2)) break;
    const size_t n = length < in.left ? length : in.left;
    std::vector<uint8_t> bytes(in.at, in.at + n);  // exactly what the browser hands over
    in.at += n;
    in.left -= n;
    switch (op % 6) {
      case 0:
      case 1:
      case 2: {  // the common case: a write
        if (!open) break;
        const int32_t result =
            table.write(&instance, &stream, offset, static_cast<int32_t>(n), n ? bytes.data() : nullptr);
        if (result != -1 && result != static_cast<int32_t>(n)) PropertyFailed();
        ModelWrite(model, offset, bytes.data(), static_cast<int32_t>(n), result);
        if (!Matches(stream, model)) PropertyFailed();
        break;
      }
      case 3:  // the stream ends, completely or not
        if (open) table.destroystream(&instance, &stream, static_cast<NPReason>(offset & 3));
        if (stream.pdata != nullptr) PropertyFailed();
        model.clear();
        open = table.newstream(&instance, type, &stream, 0, nullptr) == NPERR_NO_ERROR;
        break;
      case 4:
        if (table.writeready(&instance, &stream) != (instance.pdata ? 2147483647 : -1)) PropertyFailed();
        break;
      default:  // the element goes away and comes back
        table.destroy(&instance, nullptr);
        table.newp(type, &instance, NP_EMBED, 0, nullptr, nullptr, nullptr);
        break;
    }
  }
  if (open) table.destroystream(&instance, &stream, NPRES_DONE);
  table.destroy(&instance, nullptr);
  NP_Shutdown();
  DRGL_Trash();
  return 0;
}
