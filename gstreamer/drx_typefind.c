#include "drx_typefind.h"

#include <string.h>

/* A compiled song begins with the 13 letters of the library's name and a zero byte. */
static const guint8 drb_magic[14] = "Melodraxotron";

/* DRX text is looked for this far: far enough for a long comment before the header. */
#define DRX_SCAN_BYTES 16384

static void drb_type_find(GstTypeFind* find, gpointer unused) {
  (void)unused;
  const guint8* data = gst_type_find_peek(find, 0, sizeof drb_magic);
  if (data && memcmp(data, drb_magic, sizeof drb_magic) == 0)
    gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_MAXIMUM, "audio/x-drb");
}

/* The first bytes of the stream, as many as there are up to `most`. */
static const guint8* peek_start(GstTypeFind* find, guint most, guint* size) {
  const guint64 length = gst_type_find_get_length(find);
  guint want = length > 0 && length < most ? (guint)length : most;
  for (; want >= 16; want /= 2) {
    const guint8* data = gst_type_find_peek(find, 0, want);
    if (data) {
      *size = want;
      return data;
    }
  }
  return NULL;
}

static gboolean directive_at(const guint8* data, guint size, guint at, const char* word) {
  const guint n = (guint)strlen(word);
  if (at + n > size || memcmp(data + at, word, n) != 0) return FALSE;
  /* a whole word: "#TITLE" ends where a blank or '<' follows, "#CHANNEL" at a blank or digit */
  return at + n == size || !g_ascii_isalpha(data[at + n]);
}

/* A header directive or a channel block ("#A" to "#Z" as a word) starts at `at`. */
static gboolean any_directive_at(const guint8* data, guint size, guint at) {
  static const char* const words[] = {"#TITLE", "#CHANNEL", "#WAV", "#TABLE", "#OCTAVE", "#VOLUME", "#PRAGMA", "#END"};
  for (size_t i = 0; i < G_N_ELEMENTS(words); ++i)
    if (directive_at(data, size, at, words[i])) return TRUE;
  return at + 1 < size && data[at] == '#' && g_ascii_isupper(data[at + 1]) &&
         (at + 2 == size || !g_ascii_isalpha(data[at + 2]));
}

/* DRX has no magic: it is text that begins (after blanks and comments, { } which nest)
 * with a directive, and whose header holds both a #TITLE and a #CHANNEL outside comments.
 * Bytes are read as the compiler reads them (two-byte Shift_JIS characters, backslash
 * escapes); binary bytes (NUL, most control codes) rule it out. */
static void drx_type_find(GstTypeFind* find, gpointer unused) {
  (void)unused;
  guint size = 0;
  const guint8* data = peek_start(find, DRX_SCAN_BYTES, &size);
  if (!data) return;
  const gboolean bom = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
  guint depth = 0;
  gboolean title = FALSE, channel = FALSE, begun = FALSE;
  for (guint i = bom ? 3 : 0; i < size && !(title && channel); ++i) {
    const guint8 c = data[i];
    if (c == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f')) return;
    if (!begun && depth == 0 && c != '{' && !g_ascii_isspace(c)) {
      if (!any_directive_at(data, size, i)) return; /* other text first: not a song */
      begun = TRUE;
    }
    if (c == '\\' || (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
      /* an escape, or a Shift_JIS pair: the next byte is part of it, even a '{' or '}' */
      ++i;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (depth > 0) --depth; /* (a title may hold one) */
    } else if (depth == 0 && c == '#') {
      title = title || directive_at(data, size, i, "#TITLE");
      channel = channel || directive_at(data, size, i, "#CHANNEL");
    }
  }
  if (title && channel) gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_NEARLY_CERTAIN, "audio/x-drx");
}

static GstStaticCaps drb_caps = GST_STATIC_CAPS("audio/x-drb");
static GstStaticCaps drx_caps = GST_STATIC_CAPS("audio/x-drx");

gboolean drx_typefind_register(GstPlugin* plugin) {
  return gst_type_find_register(plugin, "audio/x-drb", GST_RANK_PRIMARY, drb_type_find, "drb",
                                gst_static_caps_get(&drb_caps), NULL, NULL) &&
         gst_type_find_register(plugin, "audio/x-drx", GST_RANK_PRIMARY, drx_type_find, "drx",
                                gst_static_caps_get(&drx_caps), NULL, NULL);
}
