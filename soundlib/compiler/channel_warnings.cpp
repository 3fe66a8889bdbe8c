// Warnings of the channel pass. A small model follows what the sequencer will do to each
// voice (its type, its wave number, where a sine voice sends its output) in the order of
// the text, and each note is checked against it; the bytes written are never touched.
#include <string>

#include "soundlib/compiler/channel_compiler.h"

namespace npdrx::compiler {
namespace {

constexpr int32_t kSine = 3;
constexpr int32_t kUserWave = 4;
constexpr int32_t kRegisterWave = 14;
constexpr int32_t kScratchBuffers = 4;

// What the voices accept as a type (any other value leaves the type as it was).
bool IsVoiceType(int32_t t) { return t <= 4 || t == 13 || t == 14; }

// A sine voice's "@n" nibble names buffer (n mod 5) - 1; -1 names none of them.
int32_t SineBuffer(int32_t nibble) { return nibble % 5 - 1; }

// The value count of the table the player keeps for `number` (the last record), -1 for none.
int32_t TableLength(const SongHeader& song, int32_t number) {
  for (auto t = song.tables.rbegin(); t != song.tables.rend(); ++t)
    if ((*t)[0] == number) return (*t)[1];
  return -1;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

void ChannelCompiler::StartVoiceModel() {
  if (warnings_ == nullptr) return;
  if (state_.channel == 0)
    for (const DefinitionRecord& wave : song_.waves) defined_waves_.set(wave[0]);
  int32_t ch = state_.channel;
  if (song_.chip_mode == ChipMode::kFamicom && ch < 3) {
    state_.voice_type = ch < 2 ? 1 : kUserWave;
    state_.wave_param = ch < 2 ? 3 : 0;
  } else if (song_.chip_mode == ChipMode::kGameboy && ch < 3) {
    // Channel D's type 15 is no voice type: it stays a square.
    state_.voice_type = ch < 2 ? 13 : kRegisterWave;
  }
  VoiceModelChanged();
}

void ChannelCompiler::OpenPass(int slot) {
  if (slot == kLoopPointSlot) state_.has_loop_point = true;
  state_.notes_at_open[slot] = state_.notes;
  state_.before_first_note |= 1u << slot;
  state_.voice_set_before_note &= ~(1u << slot);
}

void ChannelCompiler::CheckPassAgain(int slot) {
  if (slot == kLoopPointSlot && !state_.has_loop_point) return;
  bool body_has_note = state_.notes > state_.notes_at_open[slot];
  bool start_sets_voice = (state_.voice_set_before_note >> slot & 1) != 0;
  if (body_has_note && !start_sets_voice) CheckNote(in_.LastTaken());
}

// Only wave voices and sine voices sent off the output have something to check.
void ChannelCompiler::VoiceModelChanged() {
  state_.voice_set_before_note |= state_.before_first_note;
  int32_t type = state_.voice_type;
  state_.voice_needs_check = warnings_ != nullptr &&
                             (type == kUserWave || type == kRegisterWave || state_.sine_routed_away);
}

void ChannelCompiler::TrackVoiceType(int32_t value, const ReaderPosition& at) {
  int32_t type = value & 15;
  if (!IsVoiceType(type)) return;
  state_.voice_type = type;
  if (type == 1) state_.wave_param = 3;
  if (type == kSine || type == kUserWave || type == 13 || type == kRegisterWave) {
    state_.wave_param = 0;
    state_.wave_chosen_at = at;
  }
  // The routing stays as it was; only a sine voice is checked for it.
  if (type != kSine) state_.sine_routed_away = false;
  VoiceModelChanged();
}

void ChannelCompiler::TrackWaveParam(int32_t value, const ReaderPosition& at) {
  state_.wave_param = value;
  state_.wave_chosen_at = at;
  if (state_.voice_type == kSine) {
    int32_t source = SineBuffer(value >> 4);
    if ((value >> 4) != 0 && source >= 0) modulated_from_[state_.channel] |= 1u << source;
    state_.sine_routed_away = (value & 15) != 0;
    state_.sine_route_value = value;
    state_.sine_route_at = at;
  }
  VoiceModelChanged();
}

void ChannelCompiler::TrackModulation(int32_t depth, int32_t source) {
  if (depth != 0 && source < kScratchBuffers) modulated_from_[state_.channel] |= 1u << source;
}

void ChannelCompiler::TrackOutput() {
  state_.sine_routed_away = false;
  VoiceModelChanged();
}

void ChannelCompiler::CheckNote(const ReaderPosition& note) {
  state_.voice_needs_check = false;
  int32_t type = state_.voice_type;
  if ((type == kUserWave || type == kRegisterWave) && !defined_waves_[static_cast<size_t>(state_.wave_param)]) {
    std::string wave = std::to_string(state_.wave_param);
    std::string missing = "wave " + wave + ", which no '#WAV " + wave + "' defines";
    if (state_.wave_chosen_at.line == 0) {
      warnings_->Add(WarningKind::kUndefinedWave, note,
                     std::string("channel ") + static_cast<char>('A' + state_.channel) +
                         " of a GAMEBOY song plays " + missing + ": the channel is silent");
    } else {
      warnings_->Add(WarningKind::kUndefinedWave, state_.wave_chosen_at,
                     "this wave voice plays " + missing + ": it is silent");
    }
  }
  if (type == kSine && state_.sine_routed_away) {
    // Bounded: the log keeps a hundred warnings, and each of these becomes at most one.
    if (routed_sines_.size() < WarningLog::kMaxWarnings)
      routed_sines_.push_back({state_.channel, SineBuffer(state_.sine_route_value & 15),
                               state_.sine_route_value, state_.sine_route_at});
  }
}

void ChannelCompiler::WatchSecondMinus(int32_t letter, int32_t sign) {
  // Read the '-' to learn where it stands, then leave it to the length as a peek would.
  in_.NextNonBlank();
  second_minus_ = in_.LastTaken();
  in_.PushBack('-');
  second_minus_letter_ = letter;
  second_minus_sign_ = sign;
}

void ChannelCompiler::ReportSecondMinus() {
  std::string note(1, static_cast<char>(second_minus_letter_));
  note += static_cast<char>(second_minus_sign_);
  warnings_->Add(WarningKind::kDoubleAccidental, second_minus_,
                 Quoted(note + "-") + " is read as " + Quoted(note) +
                     ": a note takes one sign, and a '-' with no number after it is dropped");
  second_minus_ = {};
}

void ChannelCompiler::CheckEnvelope(int32_t table, int32_t speed, const ReaderPosition& at) {
  if (warnings_ == nullptr || speed == 0) return;  // speed 0 turns the envelope off
  int32_t length = TableLength(song_, table);
  if (length > 0) return;
  std::string number = std::to_string(table);
  warnings_->Add(WarningKind::kUndefinedTable, at,
                 length < 0 ? "envelope table " + number + " is not defined (no '#TABLE " + number +
                                  "'): the envelope changes nothing"
                            : "envelope table " + number + " is empty: the envelope changes nothing");
}

void ChannelCompiler::WarnAbout(WarningKind kind, const ReaderPosition& at, const std::string& message) {
  if (warnings_ != nullptr) warnings_->Add(kind, at, message);
}

std::string ChannelCompiler::ChannelLabel() const {
  return std::string("channel ") + static_cast<char>('A' + state_.channel);
}

// The player keeps the last "$" it passed; inside a loop it jumps back into the loop's body,
// whose count is spent, and the loop never ends.
void ChannelCompiler::CheckLoopPoint(const ReaderPosition& at) {
  if (state_.loop_depth > 0) {
    const ReaderPosition& opened = state_.loop_opened[state_.loop_depth - 1];
    WarnAbout(WarningKind::kLoopPoint, at,
              "'$' inside the loop '/:' of line " + std::to_string(opened.line) +
                  ": the jump back to it re-enters the loop, which then never ends, so nothing after its "
                  "':/' plays again; put the '$' before the '/:' or after the ':/'");
  } else if (state_.has_loop_point) {
    const ReaderPosition& first = state_.loop_point_at;
    bool same = first.line == at.line && first.column == at.column && first.line_start == at.line_start;
    WarnAbout(WarningKind::kLoopPoint, at,
              same ? "'$' inside a text repeat '[...]' is read on every pass: " + ChannelLabel() +
                         " loops back to the last of them only; put the '$' outside the repeat"
                   : "a second '$' in " + ChannelLabel() + ": the song loops back to the last '$' only, and the "
                         "one on line " + std::to_string(first.line) + " marks nothing; keep one");
  }
  state_.loop_point_at = at;
}

void ChannelCompiler::CheckChannelEnd() {
  if (state_.first_note_at.line != 0 && !state_.volume_set)
    WarnAbout(WarningKind::kNoVolume, state_.first_note_at,
              ChannelLabel() + " plays notes but sets no volume: it stays at 0 and is silent; set one before "
                               "its first note ('v12')");
}

void ChannelCompiler::WarnSilentSines() {
  if (warnings_ == nullptr) return;
  for (const RoutedSine& routed : routed_sines_) {
    std::string number = std::to_string(routed.value);
    std::string value = Quoted("@" + number);
    std::string lead = value + " on a sine voice is not a duty or a wave number: it takes the voice off the output";
    if (routed.buffer < 0) {
      warnings_->Add(WarningKind::kSineRouting, routed.at, lead + " and into no modulation buffer, so the channel is silent");
      continue;
    }
    bool read_later = false;
    for (int32_t ch = routed.channel + 1; ch < song_.channel_count && ch < 27; ++ch)
      read_later = read_later || (modulated_from_[static_cast<size_t>(ch)] >> routed.buffer & 1) != 0;
    if (read_later) continue;
    std::string buffer = std::to_string(routed.buffer);
    warnings_->Add(WarningKind::kSineRouting, routed.at,
                   lead + " into modulation buffer " + buffer + ", and no later channel is modulated from buffer " +
                       buffer + ", so the channel is silent");
  }
}

}  // namespace npdrx::compiler
