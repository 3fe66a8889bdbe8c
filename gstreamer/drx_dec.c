#include "drx_dec.h"

#include <gst/audio/audio.h>
#include <gst/base/gstadapter.h>
#include <math.h>
#include <npdrx_song.h>
#include <stdatomic.h>
#include <string.h>

GST_DEBUG_CATEGORY_STATIC(drx_dec_debug);
#define GST_CAT_DEFAULT drx_dec_debug

/* The engine's own rate and format, given untouched; others come from the song API's
 * resampler and its float output when downstream asks for them. */
#define ENGINE_RATE NPDRX_SONG_RATE_44100
#define FRAMES_PER_BUFFER 2048
#define MAX_LOOPS 1000
/* The longest play of a song (loop passes that would last longer are cut there), and what
 * is played of a song whose end or loop the analysis did not find, as `drx render` plays it. */
#define MAX_SECONDS (6 * 3600)
#define UNDETERMINED_SECONDS 60
/* More than any song the library opens: upstream is refused past it, not buffered on. */
#define MAX_SONG_BYTES (16u << 20)

enum { PROP_0, PROP_LOOPS, PROP_FADE };

struct _DrxDec {
  GstElement parent;
  GstPad* sinkpad;
  GstPad* srcpad;

  /* Properties (object lock); read when a song opens. */
  guint loops;
  gdouble fade;

  /* Streaming state.  The song handle is used under the source pad's stream lock only:
   * by the task that renders and by seeks. */
  GstAdapter* adapter;
  npdrx_song* song;
  GstSegment segment;
  guint32 seqnum;
  gboolean discont;
  gint64 stop_frame;
  gboolean is_float; /* F32 samples rather than S16 */
  /* Atomic: queries read them on other threads. */
  _Atomic gint rate;           /* as opened, and of every frame count here */
  _Atomic gint64 frame;        /* the next frame to push */
  _Atomic gint64 total_frames; /* what is played, fade included; -1 before a song opened */
};

G_DEFINE_TYPE(DrxDec, drx_dec, GST_TYPE_ELEMENT)

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-drb; audio/x-drx"));

static GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format = (string) { " GST_AUDIO_NE(S16) ", " GST_AUDIO_NE(F32) " }, "
                    "layout = (string) interleaved, rate = (int) [ 8000, 192000 ], channels = (int) 2"));

static GstClockTime frames_to_time(gint64 frames, gint rate) {
  return gst_util_uint64_scale_int((guint64)frames, GST_SECOND, rate);
}

/* The first frame that starts at `time` or later: the inverse of frames_to_time, so that
 * a seek to a frame's own time (the duration too) lands on that frame. */
static gint64 time_to_frames(GstClockTime time, gint rate) {
  return (gint64)gst_util_uint64_scale_int_ceil(time, rate, GST_SECOND);
}

/* ---- Opening a song ---------------------------------------------------------------- */

/* The name of the file upstream reads, for messages; "song" when it is no file. */
static gchar* upstream_name(DrxDec* self) {
  gchar* name = NULL;
  GstQuery* query = gst_query_new_uri();
  if (gst_pad_peer_query(self->sinkpad, query)) {
    gchar* uri = NULL;
    gst_query_parse_uri(query, &uri);
    gchar* path = uri ? g_filename_from_uri(uri, NULL, NULL) : NULL;
    if (path) name = g_path_get_basename(path);
    else if (uri) name = g_strdup(uri);
    g_free(path);
    g_free(uri);
  }
  gst_query_unref(query);
  return name ? name : g_strdup("song");
}

/* A refused song as the compiler reports one, "FILE:LINE:COLUMN: error: what", so that the
 * writer finds the place; other refusals as "FILE: why". */
static void post_open_error(DrxDec* self, const npdrx_song_error* error) {
  gchar* name = upstream_name(self);
  gchar* text;
  if (error->code == NPDRX_SONG_ERROR_COMPILE && error->line > 0)
    text = g_strdup_printf("%s:%d:%d: error: %s", name, error->line, error->column, error->message);
  else
    text = g_strdup_printf("%s: %s", name, error->message);
  if (error->code == NPDRX_SONG_ERROR_MEMORY)
    GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("%s", text), ("the song API is out of memory"));
  else
    GST_ELEMENT_ERROR(self, STREAM, DECODE, ("%s", text),
                      ("song API error %d, compiler status %d", error->code, error->compile_status));
  g_free(text);
  g_free(name);
}

/* The title for tags, which are UTF-8: titles written in Shift_JIS are converted, and
 * bytes that are neither are replaced rather than dropping the title. */
static gchar* title_text(const char* bytes) {
  if (g_utf8_validate(bytes, -1, NULL)) return g_strdup(bytes);
  gchar* converted = g_convert(bytes, -1, "UTF-8", "SHIFT_JIS", NULL, NULL, NULL);
  return converted ? converted : g_utf8_make_valid(bytes, -1);
}

/* How much is played, as `drx render --loops N --fade S` renders it: a song that ends to
 * its release tail; a looping one for its intro and N passes, then faded out over S
 * seconds (the song's repeat count, so that it ends there by itself). */
static gint64 start_play(npdrx_song* song, npdrx_song_info2* info, guint loops, gdouble fade) {
  const gint64 most = (gint64)MAX_SECONDS * info->sample_rate;
  if (info->ending == NPDRX_SONG_ENDS) return MIN(info->length_frames + info->tail_frames, most);
  if (info->ending != NPDRX_SONG_LOOPS) return (gint64)UNDETERMINED_SECONDS * info->sample_rate;
  npdrx_song_set_repeat_count(song, (int32_t)loops - 1, llround(fade * info->sample_rate));
  npdrx_song_get_info2(song, info);
  return MIN(info->total_frames, most);
}

/* The rate and sample format downstream takes, nearest the engine's own; that when nothing
 * is linked yet (decodebin links once the caps are known). */
static void choose_format(DrxDec* self, gint* rate, gboolean* is_float) {
  *rate = ENGINE_RATE;
  *is_float = FALSE;
  GstCaps* allowed = gst_pad_get_allowed_caps(self->srcpad);
  if (!allowed) return;
  if (!gst_caps_is_empty(allowed)) {
    allowed = gst_caps_make_writable(gst_caps_truncate(allowed));
    GstStructure* s = gst_caps_get_structure(allowed, 0);
    gst_structure_fixate_field_nearest_int(s, "rate", ENGINE_RATE);
    gst_structure_fixate_field_string(s, "format", GST_AUDIO_NE(S16));
    gint fixed = 0;
    if (gst_structure_get_int(s, "rate", &fixed) && fixed >= NPDRX_SONG_RATE_MIN && fixed <= NPDRX_SONG_RATE_MAX)
      *rate = fixed;
    const gchar* format = gst_structure_get_string(s, "format");
    *is_float = format && strcmp(format, GST_AUDIO_NE(F32)) == 0;
  }
  gst_caps_unref(allowed);
}

static void push_tags(DrxDec* self, const npdrx_song_info2* info) {
  GstTagList* tags = gst_tag_list_new_empty();
  if (info->title[0] != '\0') {
    gchar* title = title_text(info->title);
    gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, title, NULL);
    g_free(title);
  }
  gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_AUDIO_CODEC,
                   info->from_source ? "DRX song (compiled on opening)" : "DRB song", NULL);
  gst_pad_push_event(self->srcpad, gst_event_new_tag(tags));
}

static void drx_dec_loop(gpointer data);

/* Upstream has given every byte: open the song, announce the stream and start playing. */
static gboolean open_song(DrxDec* self) {
  static const guint8 nothing = 0; /* an empty file is still bytes (no text), never null */
  gint rate;
  gboolean is_float;
  choose_format(self, &rate, &is_float);
  const gsize size = gst_adapter_available(self->adapter);
  const guint8* bytes = size ? gst_adapter_map(self->adapter, size) : &nothing;
  npdrx_song_error error;
  /* 22050 Hz at the song's own pitch and tempo, as every other rate is. */
  const uint32_t flags = rate == NPDRX_SONG_RATE_22050 ? NPDRX_SONG_OPEN_RESAMPLE : 0;
  npdrx_song* song = npdrx_song_open_ex(bytes, size, rate, 0, flags, &error);
  if (size) gst_adapter_unmap(self->adapter);
  gst_adapter_clear(self->adapter);
  if (!song) {
    post_open_error(self, &error);
    return FALSE;
  }

  GST_OBJECT_LOCK(self);
  const guint loops = self->loops;
  const gdouble fade = self->fade;
  GST_OBJECT_UNLOCK(self);
  npdrx_song_info2 info = {.size = sizeof info};
  npdrx_song_get_info2(song, &info);
  const gint64 total = start_play(song, &info, loops, fade);
  GST_INFO_OBJECT(self, "\"%s\": %d channels, ending %d, intro %" G_GINT64_FORMAT " + loop %" G_GINT64_FORMAT
                  " frames; playing %" G_GINT64_FORMAT " frames at %d Hz",
                  info.title, info.channel_count, info.ending, info.intro_frames, info.loop_frames, total, rate);

  GST_PAD_STREAM_LOCK(self->srcpad);
  self->song = song;
  atomic_store(&self->frame, 0);
  atomic_store(&self->rate, rate);
  atomic_store(&self->total_frames, total);
  self->is_float = is_float;
  self->stop_frame = G_MAXINT64;
  self->discont = TRUE;
  self->seqnum = gst_util_seqnum_next();

  GstAudioInfo audio;
  gst_audio_info_set_format(&audio, self->is_float ? GST_AUDIO_FORMAT_F32 : GST_AUDIO_FORMAT_S16, self->rate, 2,
                            NULL);
  GstCaps* caps = gst_audio_info_to_caps(&audio);
  gst_pad_set_caps(self->srcpad, caps);
  gst_caps_unref(caps);
  gst_segment_init(&self->segment, GST_FORMAT_TIME);
  self->segment.duration = frames_to_time(total, self->rate);
  GstEvent* segment = gst_event_new_segment(&self->segment);
  gst_event_set_seqnum(segment, self->seqnum);
  gst_pad_push_event(self->srcpad, segment);
  push_tags(self, &info);
  gst_element_post_message(GST_ELEMENT(self), gst_message_new_duration_changed(GST_OBJECT(self)));
  gst_pad_start_task(self->srcpad, drx_dec_loop, self, NULL);
  GST_PAD_STREAM_UNLOCK(self->srcpad);
  return TRUE;
}

/* ---- Playing ------------------------------------------------------------------------ */

static void finish(DrxDec* self) {
  if (self->segment.flags & GST_SEGMENT_FLAG_SEGMENT) {
    const gint64 stop = (gint64)frames_to_time(self->frame, self->rate);
    GstMessage* done = gst_message_new_segment_done(GST_OBJECT(self), GST_FORMAT_TIME, stop);
    gst_message_set_seqnum(done, self->seqnum);
    gst_element_post_message(GST_ELEMENT(self), done);
    GstEvent* event = gst_event_new_segment_done(GST_FORMAT_TIME, stop);
    gst_event_set_seqnum(event, self->seqnum);
    gst_pad_push_event(self->srcpad, event);
  } else {
    GstEvent* eos = gst_event_new_eos();
    gst_event_set_seqnum(eos, self->seqnum);
    gst_pad_push_event(self->srcpad, eos);
  }
}

static void drx_dec_loop(gpointer data) {
  DrxDec* self = DRX_DEC(data);
  const gint64 frame = atomic_load(&self->frame), end = MIN(atomic_load(&self->total_frames), self->stop_frame);
  if (frame >= end) {
    gst_pad_pause_task(self->srcpad);
    finish(self);
    return;
  }
  const gint64 want = MIN(FRAMES_PER_BUFFER, end - frame);
  const gsize frame_bytes = self->is_float ? 2 * sizeof(float) : 2 * sizeof(int16_t);
  GstBuffer* buffer = gst_buffer_new_allocate(NULL, (gsize)want * frame_bytes, NULL);
  GstMapInfo map;
  gst_buffer_map(buffer, &map, GST_MAP_WRITE);
  const gint64 frames = self->is_float ? npdrx_song_render_float(self->song, (float*)map.data, want)
                                       : npdrx_song_render(self->song, (int16_t*)map.data, want);
  gst_buffer_unmap(buffer, &map);
  if (frames <= 0) { /* the song ended before its length said: nothing more to play */
    gst_buffer_unref(buffer);
    atomic_store(&self->total_frames, frame);
    return;
  }
  gst_buffer_set_size(buffer, (gssize)((gsize)frames * frame_bytes));
  GST_BUFFER_OFFSET(buffer) = (guint64)frame;
  GST_BUFFER_OFFSET_END(buffer) = (guint64)(frame + frames);
  GST_BUFFER_PTS(buffer) = frames_to_time(frame, self->rate);
  GST_BUFFER_DURATION(buffer) = frames_to_time(frame + frames, self->rate) - GST_BUFFER_PTS(buffer);
  if (self->discont) {
    GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    self->discont = FALSE;
  }
  atomic_store(&self->frame, frame + frames);

  const GstFlowReturn ret = gst_pad_push(self->srcpad, buffer);
  if (ret == GST_FLOW_OK) return;
  GST_DEBUG_OBJECT(self, "pausing: %s", gst_flow_get_name(ret));
  gst_pad_pause_task(self->srcpad);
  if (ret == GST_FLOW_EOS) {
    finish(self);
  } else if (ret == GST_FLOW_NOT_LINKED || ret < GST_FLOW_EOS) {
    GST_ELEMENT_FLOW_ERROR(self, ret);
    GstEvent* eos = gst_event_new_eos();
    gst_event_set_seqnum(eos, self->seqnum);
    gst_pad_push_event(self->srcpad, eos);
  }
}

/* Seeks in time (or in frames), flushing or not, with a stop if one is given; every seek
 * is exact to the frame, as the song API's seek is. */
static gboolean do_seek(DrxDec* self, GstEvent* event) {
  gdouble rate;
  GstFormat format;
  GstSeekFlags flags;
  GstSeekType start_type, stop_type;
  gint64 start, stop;
  gst_event_parse_seek(event, &rate, &format, &flags, &start_type, &start, &stop_type, &stop);
  if (rate <= 0.0 || (format != GST_FORMAT_TIME && format != GST_FORMAT_DEFAULT)) {
    GST_DEBUG_OBJECT(self, "refusing a seek at rate %g in %s", rate, gst_format_get_name(format));
    return FALSE;
  }
  if (format == GST_FORMAT_DEFAULT) {
    if (start_type != GST_SEEK_TYPE_NONE && start >= 0) start = (gint64)frames_to_time(start, self->rate);
    if (stop_type != GST_SEEK_TYPE_NONE && stop >= 0) stop = (gint64)frames_to_time(stop, self->rate);
  }
  const gint64 total = atomic_load(&self->total_frames);
  if (total < 0) return FALSE; /* no song yet: nothing to seek in */
  const gboolean flush = (flags & GST_SEEK_FLAG_FLUSH) != 0;
  const guint32 seqnum = gst_event_get_seqnum(event);
  if (flush) {
    GstEvent* flush_start = gst_event_new_flush_start();
    gst_event_set_seqnum(flush_start, seqnum);
    gst_pad_push_event(self->srcpad, flush_start);
  } else {
    gst_pad_pause_task(self->srcpad);
  }
  GST_PAD_STREAM_LOCK(self->srcpad);
  GstSegment segment = self->segment;
  gboolean ok = gst_segment_do_seek(&segment, rate, GST_FORMAT_TIME, flags, start_type, (guint64)start, stop_type,
                                    (guint64)stop, NULL);
  const gint64 target = MIN(time_to_frames(segment.position, self->rate), total);
  if (ok && !npdrx_song_seek(self->song, target)) {
    GST_WARNING_OBJECT(self, "the song API refused a seek to frame %" G_GINT64_FORMAT, target);
    ok = FALSE;
  }
  if (ok) {
    /* The segment starts on the frame played first, so no part of a frame is clipped. */
    segment.start = segment.time = segment.position = frames_to_time(target, self->rate);
    self->segment = segment;
    self->stop_frame = GST_CLOCK_TIME_IS_VALID(segment.stop) ? time_to_frames(segment.stop, self->rate) : G_MAXINT64;
    self->seqnum = seqnum;
    self->discont = TRUE;
    atomic_store(&self->frame, target);
  }
  if (flush) {
    GstEvent* flush_stop = gst_event_new_flush_stop(TRUE);
    gst_event_set_seqnum(flush_stop, seqnum);
    gst_pad_push_event(self->srcpad, flush_stop);
  }
  if (ok) {
    if (segment.flags & GST_SEGMENT_FLAG_SEGMENT) {
      GstMessage* message = gst_message_new_segment_start(GST_OBJECT(self), GST_FORMAT_TIME, (gint64)segment.start);
      gst_message_set_seqnum(message, seqnum);
      gst_element_post_message(GST_ELEMENT(self), message);
    }
    GstEvent* new_segment = gst_event_new_segment(&self->segment);
    gst_event_set_seqnum(new_segment, seqnum);
    gst_pad_push_event(self->srcpad, new_segment);
  }
  gst_pad_start_task(self->srcpad, drx_dec_loop, self, NULL);
  GST_PAD_STREAM_UNLOCK(self->srcpad);
  return ok;
}

/* ---- Pads ------------------------------------------------------------------------- */

static GstFlowReturn drx_dec_chain(GstPad* pad, GstObject* parent, GstBuffer* buffer) {
  (void)pad;
  DrxDec* self = DRX_DEC(parent);
  if (gst_adapter_available(self->adapter) + gst_buffer_get_size(buffer) > MAX_SONG_BYTES) {
    gst_buffer_unref(buffer);
    gchar* name = upstream_name(self);
    GST_ELEMENT_ERROR(self, STREAM, DECODE, ("%s: more bytes than any song the library reads (16 MiB)", name),
                      (NULL));
    g_free(name);
    return GST_FLOW_ERROR;
  }
  gst_adapter_push(self->adapter, buffer);
  return GST_FLOW_OK;
}

static gboolean drx_dec_sink_event(GstPad* pad, GstObject* parent, GstEvent* event) {
  DrxDec* self = DRX_DEC(parent);
  switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_EOS:
      gst_event_unref(event);
      return open_song(self);
    case GST_EVENT_CAPS:    /* the song's own caps come once it is open */
    case GST_EVENT_SEGMENT: /* upstream's are in bytes */
    case GST_EVENT_FLUSH_START:
      gst_event_unref(event);
      return TRUE;
    case GST_EVENT_FLUSH_STOP:
      /* Upstream starts over: so does the collection of bytes. */
      gst_adapter_clear(self->adapter);
      gst_event_unref(event);
      return TRUE;
    default:
      return gst_pad_event_default(pad, parent, event);
  }
}

static gboolean drx_dec_src_event(GstPad* pad, GstObject* parent, GstEvent* event) {
  DrxDec* self = DRX_DEC(parent);
  if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
    const gboolean ok = do_seek(self, event);
    gst_event_unref(event);
    return ok;
  }
  return gst_pad_event_default(pad, parent, event);
}

static gboolean drx_dec_src_query(GstPad* pad, GstObject* parent, GstQuery* query) {
  DrxDec* self = DRX_DEC(parent);
  const gint64 total = atomic_load(&self->total_frames), frame = atomic_load(&self->frame);
  const gint rate = atomic_load(&self->rate);
  GstFormat format;
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_DURATION:
      gst_query_parse_duration(query, &format, NULL);
      if (total < 0 || (format != GST_FORMAT_TIME && format != GST_FORMAT_DEFAULT)) break;
      gst_query_set_duration(query, format, format == GST_FORMAT_TIME ? (gint64)frames_to_time(total, rate) : total);
      return TRUE;
    case GST_QUERY_POSITION:
      gst_query_parse_position(query, &format, NULL);
      if (total < 0 || (format != GST_FORMAT_TIME && format != GST_FORMAT_DEFAULT)) break;
      gst_query_set_position(query, format, format == GST_FORMAT_TIME ? (gint64)frames_to_time(frame, rate) : frame);
      return TRUE;
    case GST_QUERY_SEEKING:
      gst_query_parse_seeking(query, &format, NULL, NULL, NULL);
      if (format != GST_FORMAT_TIME && format != GST_FORMAT_DEFAULT) break;
      gst_query_set_seeking(query, format, total >= 0, 0,
                            total < 0 ? -1 : format == GST_FORMAT_TIME ? (gint64)frames_to_time(total, rate) : total);
      return TRUE;
    default:
      break;
  }
  return gst_pad_query_default(pad, parent, query);
}

static gboolean drx_dec_src_activate_mode(GstPad* pad, GstObject* parent, GstPadMode mode, gboolean active) {
  (void)parent;
  if (mode != GST_PAD_MODE_PUSH) return FALSE;
  return active ? TRUE : gst_pad_stop_task(pad);
}

/* ---- The element --------------------------------------------------------------------- */

static void reset(DrxDec* self) {
  gst_adapter_clear(self->adapter);
  npdrx_song_close(&self->song);
  atomic_store(&self->total_frames, -1);
  atomic_store(&self->frame, 0);
  gst_segment_init(&self->segment, GST_FORMAT_TIME);
}

static GstStateChangeReturn drx_dec_change_state(GstElement* element, GstStateChange transition) {
  DrxDec* self = DRX_DEC(element);
  if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) reset(self);
  const GstStateChangeReturn ret = GST_ELEMENT_CLASS(drx_dec_parent_class)->change_state(element, transition);
  if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) reset(self);
  return ret;
}

static void drx_dec_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  DrxDec* self = DRX_DEC(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
    case PROP_LOOPS: self->loops = g_value_get_uint(value); break;
    case PROP_FADE: self->fade = g_value_get_double(value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
  }
  GST_OBJECT_UNLOCK(self);
}

static void drx_dec_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  DrxDec* self = DRX_DEC(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
    case PROP_LOOPS: g_value_set_uint(value, self->loops); break;
    case PROP_FADE: g_value_set_double(value, self->fade); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
  }
  GST_OBJECT_UNLOCK(self);
}

static void drx_dec_finalize(GObject* object) {
  DrxDec* self = DRX_DEC(object);
  npdrx_song_close(&self->song);
  g_object_unref(self->adapter);
  G_OBJECT_CLASS(drx_dec_parent_class)->finalize(object);
}

static void drx_dec_class_init(DrxDecClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  GST_DEBUG_CATEGORY_INIT(drx_dec_debug, "drxdec", 0, "DRB and DRX song decoder");
  object_class->set_property = drx_dec_set_property;
  object_class->get_property = drx_dec_get_property;
  object_class->finalize = drx_dec_finalize;
  const GParamFlags flags = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY;
  g_object_class_install_property(
      object_class, PROP_LOOPS,
      g_param_spec_uint("loops", "Loop passes",
                        "Passes of the loop a looping song plays after its intro, before the fade (taken when "
                        "a song starts)",
                        1, MAX_LOOPS, DRX_DEC_DEFAULT_LOOPS, flags));
  g_object_class_install_property(
      object_class, PROP_FADE,
      g_param_spec_double("fade", "Fade-out",
                          "Seconds over which a looping song fades out after its last pass; 0 stops it there "
                          "(taken when a song starts)",
                          0.0, MAX_SECONDS, DRX_DEC_DEFAULT_FADE, flags));
  element_class->change_state = drx_dec_change_state;
  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_set_static_metadata(element_class, "DRB and DRX song decoder", "Codec/Decoder/Audio",
                                        "Plays Melodraxotron chiptune songs (compiled DRB and DRX source) as "
                                        "stereo PCM (16-bit or float, any rate) through the library's song API",
                                        "ZentiMullo developers");
}

static void drx_dec_init(DrxDec* self) {
  self->loops = DRX_DEC_DEFAULT_LOOPS;
  self->fade = DRX_DEC_DEFAULT_FADE;
  self->adapter = gst_adapter_new();
  self->total_frames = -1;
  self->rate = ENGINE_RATE;
  gst_segment_init(&self->segment, GST_FORMAT_TIME);

  self->sinkpad = gst_pad_new_from_static_template(&sink_template, "sink");
  gst_pad_set_chain_function(self->sinkpad, drx_dec_chain);
  gst_pad_set_event_function(self->sinkpad, drx_dec_sink_event);
  gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);

  self->srcpad = gst_pad_new_from_static_template(&src_template, "src");
  gst_pad_set_event_function(self->srcpad, drx_dec_src_event);
  gst_pad_set_query_function(self->srcpad, drx_dec_src_query);
  gst_pad_set_activatemode_function(self->srcpad, drx_dec_src_activate_mode);
  gst_pad_use_fixed_caps(self->srcpad);
  gst_element_add_pad(GST_ELEMENT(self), self->srcpad);
}
