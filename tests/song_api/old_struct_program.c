/* A program built against the first song API, before npdrx_song_info2: it declares what
 * that header declared (the structs it allocates, the calls it makes) and nothing newer,
 * links the shared library as it is now, and checks that the library fills exactly the
 * bytes the old structs have and that those hold what they held.  It also stands in for a
 * program built against a shorter npdrx_song_info2 than the library's.  Exit 0: it works. */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef struct npdrx_song npdrx_song;

typedef struct npdrx_song_error {
  int32_t code;
  int32_t compile_status;
  int32_t line;
  int32_t column;
  char message[256];
} npdrx_song_error;

typedef struct npdrx_song_info {
  const char* title;
  int32_t chip_mode;
  int32_t channel_count;
  int32_t sample_rate;
  int32_t format_version;
  int32_t from_source;
  int32_t ending;
  int32_t flags;
  int64_t length_frames;
  int64_t intro_frames;
  int64_t loop_frames;
  int64_t tail_frames;
} npdrx_song_info;

/* The first fields of npdrx_song_info2 only: a program from before the later ones. */
typedef struct shorter_info2 {
  uint32_t size;
  int32_t sample_rate;
  const char* title;
  int32_t chip_mode;
  int32_t channel_count;
} shorter_info2;

npdrx_song* npdrx_song_open(const void* data, size_t size, int32_t sample_rate, int32_t buffer_bytes,
                            npdrx_song_error* error);
void npdrx_song_close(npdrx_song** song);
int32_t npdrx_song_get_info(npdrx_song* song, npdrx_song_info* info);
int32_t npdrx_song_get_info2(npdrx_song* song, shorter_info2* info);
int64_t npdrx_song_render(npdrx_song* song, int16_t* out, int64_t frames);

static int failures = 0;
#define CHECK(cond)                                             \
  do {                                                          \
    if (!(cond)) {                                              \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                               \
    }                                                           \
  } while (0)

/* Whether the `n` bytes after `p` still hold the canary. */
static int untouched(const unsigned char* p, size_t n) {
  size_t i;
  for (i = 0; i < n; ++i)
    if (p[i] != 0xA5) return 0;
  return 1;
}

int main(void) {
  static const char song_text[] = "#TITLE <old program>\n#CHANNEL 2\n#A\nt120 v15 o4 c4 d4\n#B\nv15 o3 c2\n";
  static const char broken[] = "#TITLE <x>\n#CHANNEL 1\n#A\nv15 o9 c\n";
  unsigned char space[512];
  npdrx_song_info* info = (npdrx_song_info*)(void*)space;
  shorter_info2* info2 = (shorter_info2*)(void*)space;
  npdrx_song_error error;
  int16_t frames[2 * 256];
  npdrx_song* song = npdrx_song_open(song_text, sizeof song_text - 1, 44100, 0, &error);
  CHECK(song != NULL);
  if (!song) return 1;

  memset(space, 0xA5, sizeof space);
  CHECK(npdrx_song_get_info(song, info) == 1);
  CHECK(strcmp(info->title, "old program") == 0);
  CHECK(info->channel_count == 2 && info->sample_rate == 44100 && info->from_source == 1);
  CHECK(info->ending == 0 && info->length_frames > 44100);
  CHECK(untouched(space + sizeof *info, sizeof space - sizeof *info));

  memset(space, 0xA5, sizeof space);
  info2->size = sizeof *info2;
  CHECK(npdrx_song_get_info2(song, info2) == 1);
  CHECK(info2->size == sizeof *info2);
  CHECK(info2->sample_rate == 44100 && info2->channel_count == 2 && strcmp(info2->title, "old program") == 0);
  CHECK(untouched(space + sizeof *info2, sizeof space - sizeof *info2));

  memset(space, 0xA5, sizeof space);
  info2->size = 4; /* not even the size and the rate: refused, nothing written */
  CHECK(npdrx_song_get_info2(song, info2) == 0);
  CHECK(info2->size == 4 && untouched(space + 4, sizeof space - 4));

  CHECK(npdrx_song_render(song, frames, 256) == 256);
  npdrx_song_close(&song);
  CHECK(song == NULL);

  memset(&error, 0, sizeof error);
  CHECK(npdrx_song_open(broken, sizeof broken - 1, 44100, 0, &error) == NULL);
  CHECK(error.code == 3 && error.line == 4 && error.column == 6 && strstr(error.message, "octave") != NULL);
  if (failures) return 1;
  puts("the old program works");
  return 0;
}
