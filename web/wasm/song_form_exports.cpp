// drx's own sentence for bytes that begin as a DRB image but that the player refuses (cut
// short, damaged, too new), so that the page names them as drx does instead of reporting
// them as text that fails at line 1.
#include <cstdint>
#include <string>

#include "tools/drx/song_form.h"
#include "web/wasm/export.h"

namespace {
std::string g_refusal;
}  // namespace

// "" when the bytes are an image the player loads, or text.
WEB_EXPORT(web_song_refusal) const char* web_song_refusal(const uint8_t* bytes, uint32_t length) {
  const drx::SongBytes form = drx::ClassifySong(bytes, length);
  g_refusal = form.form == drx::SongForm::kBrokenImage ? form.what : "";
  return g_refusal.c_str();
}
