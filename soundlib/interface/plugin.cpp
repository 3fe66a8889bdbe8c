#include "soundlib/interface/plugin.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "include/npdrx.h"
#include "soundlib/interface/plugin_version.h"

namespace npdrx {
namespace {

constexpr uint16_t kPluginInterfaceVersion = 11;  // major 0, minor 11

NPPluginFuncs* g_plugin_funcs = nullptr;
NPNetscapeFuncs* g_browser_funcs = nullptr;

// Where a field of the plug-in table ends: the browser's table is only as long as its size says.
#define NPDRX_FIELD_END(field) (offsetof(NPPluginFuncs, field) + sizeof(NPPluginFuncs::field))

bool TableHolds(const NPPluginFuncs* table, size_t end) { return table->size >= end; }

// The stream records the plug-in made and has not freed.  A browser may hand NPP_NewStream
// a stream whose pdata still points at an earlier record (or at anything at all): only a
// record found here is the plug-in's to free.  Every plug-in function runs on the browser's
// thread, so the list needs no lock.
std::vector<PluginStream*>& LiveStreams() {
  static std::vector<PluginStream*> live;
  return live;
}

bool IsLive(const PluginStream* ps) {
  const std::vector<PluginStream*>& live = LiveStreams();
  return std::find(live.begin(), live.end(), ps) != live.end();
}

// A pdata that is not a live record (never set, stale, or the browser's own) counts as none.
PluginStream* StreamData(NPStream* stream) {
  if (stream == nullptr) return nullptr;
  auto* ps = static_cast<PluginStream*>(stream->pdata);
  return IsLive(ps) ? ps : nullptr;
}

void ReleaseBytes(PluginStream* ps) {
  std::free(ps->buffer);
  ps->buffer = nullptr;
  ps->size = 0;
}

void FreeStream(PluginStream* ps) {
  std::vector<PluginStream*>& live = LiveStreams();
  live.erase(std::remove(live.begin(), live.end(), ps), live.end());
  ReleaseBytes(ps);
  delete[] ps->mimeType;
  delete ps;
}

NPError New(NPMIMEType, NPP instance, uint16_t, int16_t, char*[], char*[], NPSavedData*) {
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  if (instance->pdata != nullptr) return NPERR_NO_ERROR;  // created twice: keep the first record
  instance->pdata = new (std::nothrow) PluginInstance;
  return instance->pdata != nullptr ? NPERR_NO_ERROR : NPERR_OUT_OF_MEMORY_ERROR;
}

// Any instance going away ends the music for the whole library.
NPError Destroy(NPP instance, NPSavedData** save) {
  if (instance == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  if (instance->pdata == nullptr) return NPERR_OUT_OF_MEMORY_ERROR;
  DRGL_Trash();
  delete static_cast<PluginInstance*>(instance->pdata);
  instance->pdata = nullptr;
  if (save != nullptr) *save = nullptr;  // nothing to keep for a later instance
  return NPERR_NO_ERROR;
}

NPError SetWindow(NPP, struct _NPWindow*) { return NPERR_NO_ERROR; }

char* CopyString(const char* s) {
  if (s == nullptr) s = "";
  const size_t n = std::strlen(s) + 1;
  auto* copy = new (std::nothrow) char[n];
  if (copy != nullptr) std::memcpy(copy, s, n);
  return copy;
}

NPError NewStream(NPP, NPMIMEType type, NPStream* stream, NPBool, uint16_t* stype) {
  if (stream == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  if (stype != nullptr) *stype = NP_NORMAL;
  // A record still held from before (no NPP_DestroyStream between) is freed, not leaked.
  if (PluginStream* old = StreamData(stream); old != nullptr) FreeStream(old);
  stream->pdata = nullptr;
  auto* ps = new (std::nothrow) PluginStream;
  if (ps == nullptr) return NPERR_OUT_OF_MEMORY_ERROR;
  ps->mimeType = CopyString(type);
  if (ps->mimeType == nullptr) {
    delete ps;
    return NPERR_OUT_OF_MEMORY_ERROR;
  }
  try {
    LiveStreams().push_back(ps);
  } catch (const std::bad_alloc&) {
    delete[] ps->mimeType;
    delete ps;
    return NPERR_OUT_OF_MEMORY_ERROR;
  }
  stream->pdata = ps;
  return NPERR_NO_ERROR;
}

NPError DestroyStream(NPP, NPStream* stream, NPReason reason) {
  if (stream == nullptr) return NPERR_INVALID_INSTANCE_ERROR;
  PluginStream* ps = StreamData(stream);
  if (ps == nullptr) return NPERR_OUT_OF_MEMORY_ERROR;
  if (reason == NPRES_DONE) {
    // Re-initialising discards whatever played: the stream that completes last is heard.
    DRGL_Init(nullptr);
    DRGL_PlayMusicBuffer(ps->buffer, ps->size);
  }
  FreeStream(ps);
  stream->pdata = nullptr;
  return NPERR_NO_ERROR;
}

// Not reached with normal streams; a browser that sends a file name anyway gets it played.
// A null name has nothing to play, so the library is left as it is.
void StreamAsFile(NPP, NPStream*, const char* fileName) {
  if (fileName == nullptr) return;
  DRGL_Init(nullptr);
  DRGL_PlayMusic(fileName);
}

int32_t WriteReady(NPP instance, NPStream*) {
  if (instance == nullptr || instance->pdata == nullptr) return -1;
  return 2147483647;
}

// Places `len` bytes at `offset`; the collected size becomes offset + len, so a write at
// a smaller offset shrinks it.  A write that cannot be placed (negative numbers, an end
// past kMaxPluginStreamBytes or 32 bits, no bytes, no memory) releases what was collected
// and reports -1, which makes the browser end the stream.  Bytes between the old end and
// a later offset are zeroed, so nothing uninitialised is ever played.
int32_t Write(NPP, NPStream* stream, int32_t offset, int32_t len, void* bytes) {
  PluginStream* ps = StreamData(stream);
  if (ps == nullptr) return -1;
  const int64_t end = int64_t{offset} + len;
  if (offset < 0 || len < 0 || end > kMaxPluginStreamBytes || (bytes == nullptr && len > 0)) {
    ReleaseBytes(ps);
    return -1;
  }
  if (end == 0) {
    ReleaseBytes(ps);
    return 0;
  }
  auto* grown = static_cast<uint8_t*>(std::realloc(ps->buffer, static_cast<size_t>(end)));
  if (grown == nullptr) {
    ReleaseBytes(ps);
    return -1;
  }
  if (offset > ps->size) std::memset(grown + ps->size, 0, static_cast<size_t>(offset - ps->size));
  if (len > 0) std::memcpy(grown + offset, bytes, static_cast<size_t>(len));
  ps->buffer = grown;
  ps->size = static_cast<int32_t>(end);
  return len;
}

void Print(NPP, struct _NPPrint*) {}

void UrlNotify(NPP, const char*, NPReason, void*) {}

}  // namespace

size_t LiveStreamCount() { return LiveStreams().size(); }

}  // namespace npdrx

using namespace npdrx;

extern "C" {

NPDRX_EXPORT NPError NP_GetEntryPoints(NPPluginFuncs* table) {
  if (table == nullptr || !TableHolds(table, NPDRX_FIELD_END(event))) {
    return NPERR_INVALID_FUNCTABLE_ERROR;
  }
  table->version = kPluginInterfaceVersion;
  table->newp = New;
  table->destroy = Destroy;
  table->setwindow = SetWindow;
  table->newstream = NewStream;
  table->destroystream = DestroyStream;
  table->asfile = StreamAsFile;
  table->writeready = WriteReady;
  table->write = Write;
  table->print = Print;
  table->event = nullptr;
  // Later slots only as far as the browser's table reaches; NP_Initialize completes them.
  if (TableHolds(table, NPDRX_FIELD_END(urlnotify))) table->urlnotify = nullptr;
  if (TableHolds(table, NPDRX_FIELD_END(javaClass))) table->javaClass = nullptr;
  if (TableHolds(table, NPDRX_FIELD_END(getvalue))) table->getvalue = nullptr;
  if (TableHolds(table, NPDRX_FIELD_END(setvalue))) table->setvalue = nullptr;
  g_plugin_funcs = table;
  return NPERR_NO_ERROR;
}

NPDRX_EXPORT NPError NP_Initialize(NPNetscapeFuncs* browser) {
  if (browser == nullptr) return NPERR_INVALID_FUNCTABLE_ERROR;
  if ((browser->version >> 8) != 0) return NPERR_INCOMPATIBLE_VERSION_ERROR;
  g_browser_funcs = browser;
  NPPluginFuncs* table = g_plugin_funcs;
  if (table != nullptr && (browser->version & 0xff) >= NPVERS_HAS_NOTIFICATION) {
    if (TableHolds(table, NPDRX_FIELD_END(urlnotify))) table->urlnotify = UrlNotify;
    if (TableHolds(table, NPDRX_FIELD_END(javaClass))) table->javaClass = nullptr;
  }
  return NPERR_NO_ERROR;
}

// The plug-in table is forgotten too: a browser that loads the plug-in again hands a new
// one to NP_GetEntryPoints, and the old one may be gone.
NPDRX_EXPORT NPError NP_Shutdown(void) {
  // Streams the browser never ended go with the plug-in: nothing calls it for them after this.
  while (!LiveStreams().empty()) FreeStream(LiveStreams().back());
  g_browser_funcs = nullptr;
  g_plugin_funcs = nullptr;
  return NPERR_NO_ERROR;
}

NPDRX_EXPORT const char* NP_GetMIMEDescription(void) { return MimeDescription(); }

}  // extern "C"
