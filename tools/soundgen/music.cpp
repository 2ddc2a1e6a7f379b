/*
 * Composes a 56-bar piece in 4/4 and hands it to WriteMidiFile as six tracks. MakePlan fixes the
 * chord and section of each bar for Bass, Pad and Arpeggio, while Lead, Drums and Conductor carry
 * bar numbers of their own, so moving a section means changing them all. Positions are absolute
 * ticks counted from BarStart. Nothing is random: Jitter hashes the tick, so the same notes and
 * velocities come out each time.
 */
#include "music.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "midi_writer.h"

namespace soundgen {
namespace {

constexpr uint16_t kPpq = 480;
constexpr uint32_t kSixteenth = kPpq / 4;
constexpr uint32_t kBeat = kPpq;
constexpr uint32_t kBar = 4 * kBeat;
constexpr uint32_t kMicrosPerQuarter = 428571;  // 140 bpm
constexpr int32_t kBars = 56;
// 56 * 1920 = 107520 ticks, or 224 beats, which at 140 bpm last 96 seconds. An event after this
// tick makes Encode throw.
constexpr uint32_t kEnd = kBars * kBar;

// General MIDI channels (0-based; 9 is the drum channel) and programs.
constexpr int32_t kBassChannel = 0, kLeadChannel = 1, kPadChannel = 2, kArpChannel = 3, kDrumChannel = 9;
constexpr int32_t kSynthBass1 = 38, kSawLead = 81, kWarmPad = 89, kSquareLead = 80;

// General MIDI drum keys.
constexpr int32_t kKick = 36, kSnare = 38, kClap = 39, kClosedHat = 42, kOpenHat = 46, kCrash = 49, kRide = 51;
constexpr int32_t kTomHigh = 50, kTomHighMid = 48, kTomLowMid = 47, kTomLow = 45, kTomFloor = 43;

// The order must match the rows of kVoicings, which VoicingOf indexes by the enum value.
enum class Chord { Em, C, G, D, Am, B };

struct Voicing {
  int32_t Root;                // bass register
  std::array<int32_t, 4> Pad;  // warm, close to middle C
  std::array<int32_t, 4> Arp;  // an octave up, rising
};

const Voicing& VoicingOf(Chord c) {
  static const std::array<Voicing, 6> kVoicings{{
      {40, {52, 59, 64, 67}, {64, 67, 71, 76}},  // Em
      {36, {48, 55, 64, 67}, {60, 64, 67, 72}},  // C
      {43, {55, 59, 62, 67}, {62, 67, 71, 74}},  // G
      {38, {50, 57, 62, 66}, {62, 66, 69, 74}},  // D
      {45, {57, 60, 64, 69}, {64, 69, 72, 76}},  // Am
      {35, {54, 59, 63, 66}, {63, 66, 71, 75}},  // B
  }};
  return kVoicings[static_cast<size_t>(c)];
}

enum class Section { Intro, A, B, Variation, Outro };

struct Plan {
  std::array<Chord, kBars> Chords;
  std::array<Section, kBars> Sections;
};

// Lays out chord and section bar by bar. The five fills below must meet without gaps: 8 + 16 + 16
// + 8 + 8 = 56 bars. A bar left out would keep the zero values Em and Intro.
Plan MakePlan() {
  Plan p{};
  const auto fill = [&](int32_t from, Section s, std::initializer_list<Chord> loop, int32_t barsPerChord,
                        int32_t bars) {
    std::vector<Chord> chords(loop);
    for (int32_t b = 0; b < bars; ++b) {
      p.Sections[static_cast<size_t>(from + b)] = s;
      // With two bars per chord, bars 0 and 1 take the first chord and bars 2 and 3 the second;
      // with one, the section's fifth bar wraps back to the first chord.
      p.Chords[static_cast<size_t>(from + b)] = chords[static_cast<size_t>((b / barsPerChord) % chords.size())];
    }
  };
  using enum Chord;
  fill(0, Section::Intro, {Em, C, G, D}, 2, 8);
  fill(8, Section::A, {Em, C, G, D}, 1, 16);
  fill(24, Section::B, {Am, C, D, B}, 1, 16);
  fill(40, Section::Variation, {Em, C, G, D}, 1, 8);
  fill(48, Section::Outro, {Em, C, G, D}, 2, 8);
  return p;
}

// Small deterministic variation for velocities, so repeated notes breathe.
int32_t Jitter(uint32_t tick, int32_t salt, int32_t spread) {
  // Unsigned overflow wraps by definition, so the hash does not depend on the platform. The salt
  // lets parts that play on one tick vary separately.
  uint32_t h = tick * 2654435761u ^ static_cast<uint32_t>(salt) * 40503u;
  h ^= h >> 15;
  h *= 2246822519u;
  h ^= h >> 13;
  // For spread 4 the remainder is 0 to 8, and taking 4 away gives -4 to 4.
  return static_cast<int32_t>(h % static_cast<uint32_t>(2 * spread + 1)) - spread;
}

// Note throws on velocities outside 1 to 127, so base plus accent plus jitter is clamped before it
// gets there.
int32_t Velocity(int32_t v) { return v < 1 ? 1 : (v > 127 ? 127 : v); }

uint32_t BarStart(int32_t bar) { return static_cast<uint32_t>(bar) * kBar; }

// The mixer plays the piece at the synthesizer's full gain, where the parts'
// own balance would fill the whole range; the music stays this far (as a
// share of each channel volume, about -13 dB) under the effects.
constexpr double kMusicLevel = 0.47;

void SetUpChannel(MidiTrack& t, int32_t channel, int32_t program, int32_t volume, int32_t pan, int32_t reverb) {
  t.Program(0, channel, program);
  // Controllers 7, 10, 11 and 91 are volume, pan, expression and reverb send. Adding 0.5 rounds:
  // the pad's 74 * 0.47 = 34.78 becomes 35.
  t.Controller(0, channel, 7, static_cast<int32_t>(volume * kMusicLevel + 0.5));
  t.Controller(0, channel, 10, pan);
  t.Controller(0, channel, 11, 127);
  t.Controller(0, channel, 91, reverb);
}

// --- Lead -------------------------------------------------------------------

// "B4:4 E5:2 r:2 ...": note name and octave (C4 = 60), length in sixteenths.
struct Step {
  int32_t Key;  // -1 for a rest
  uint32_t Sixteenths;
};

// Turns a melody string into steps in playing order. A token without a colon, a letter outside A
// to G or an unreadable number throws, so such a slip stops the program before the MIDI file is
// written.
std::vector<Step> ParseMelody(const std::string& text) {
  static constexpr int32_t kPitchClass[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  std::vector<Step> steps;
  std::istringstream in(text);
  std::string token;
  while (in >> token) {
    const size_t colon = token.find(':');
    if (colon == std::string::npos) throw std::logic_error("melody token without length: " + token);
    const std::string name = token.substr(0, colon);
    const auto length = static_cast<uint32_t>(std::stoul(token.substr(colon + 1)));
    if (name == "r") {
      steps.push_back({-1, length});
      continue;
    }
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (letter < 'A' || letter > 'G') throw std::logic_error("bad note name: " + token);
    int32_t pc = kPitchClass[letter - 'A'];
    size_t pos = 1;
    // The letter sits at position 0, so a b here is a flat, not the note B.
    if (pos < name.size() && name[pos] == '#') ++pc, ++pos;
    if (pos < name.size() && name[pos] == 'b') --pc, ++pos;
    const int32_t octave = std::stoi(name.substr(pos));
    // F#5 gives 12 * 6 + 6 = 78, and C4 gives 12 * 5 + 0 = 60.
    steps.push_back({12 * (octave + 1) + pc, length});
  }
  return steps;
}

// The note two steps down the E minor scale: a harmony a third below.
int32_t ThirdBelow(int32_t key) {
  static constexpr bool kInScale[12] = {true, false, true, false, true, false, true, true, false, true, false, true};
  if (!kInScale[key % 12]) return key - 3;
  int32_t k = key;
  for (int32_t steps = 0; steps < 2;) {
    --k;
    // Semitones off the scale are passed without counting: from B4, 71, the loop counts A4, 69,
    // then stops at G4, 67.
    if (kInScale[k % 12]) ++steps;
  }
  return k;
}

// Plays a melody from the start of `bar`; returns the bar after it.
int32_t PlayMelody(MidiTrack& t, int32_t bar, const std::string& text, int32_t velocity, bool harmony) {
  uint32_t tick = BarStart(bar);
  for (const Step& s : ParseMelody(text)) {
    const uint32_t length = s.Sixteenths * kSixteenth;
    if (s.Key >= 0) {
      // Legato but not slurred: a short breath before the next note.
      const uint32_t gate = length - (length >= kBeat ? 40 : 20);
      const int32_t accent = (tick % kBeat == 0 ? 8 : 0) + (length >= kBeat * 2 ? 4 : 0);
      t.Note(tick, gate, kLeadChannel, s.Key, Velocity(velocity + accent + Jitter(tick, 3, 4)));
      if (harmony) t.Note(tick, gate, kLeadChannel, ThirdBelow(s.Key), Velocity(velocity - 18 + accent));
    }
    // The full length counts here, not the gate, or each breath would pull the rest of the tune
    // forward.
    tick += length;
  }
  // Catches a miscounted phrase, which would shift all that follows: a four-bar phrase must add up
  // to 64 sixteenths, 7680 ticks. It also makes the division below exact.
  if ((tick - BarStart(bar)) % kBar != 0) throw std::logic_error("melody does not fill whole bars: " + text);
  return static_cast<int32_t>(tick / kBar);
}

// Four-bar phrases over Em C G D and Am C D B; one line per bar.
const char* const kPhraseA1 =
    "B4:4 E5:4 F#5:2 G5:2 F#5:2 E5:2 "
    "G5:6 E5:2 C5:4 E5:4 "
    "D5:4 B4:2 D5:2 G5:4 F#5:2 G5:2 "
    "A5:8 F#5:4 D5:4";
const char* const kPhraseA2 =
    "B4:4 E5:4 F#5:2 G5:2 A5:2 B5:2 "
    "C6:6 B5:2 G5:4 E5:4 "
    "D5:4 G5:4 B5:4 A5:2 G5:2 "
    "F#5:8 r:4 D5:2 F#5:2";
const char* const kPhraseA3 =
    "B4:2 B4:2 E5:4 F#5:2 G5:2 F#5:1 G5:1 F#5:1 E5:1 "
    "G5:6 A5:1 G5:1 E5:4 C5:2 E5:2 "
    "D5:2 B4:2 D5:2 G5:2 B5:4 A5:2 G5:2 "
    "A5:6 B5:2 A5:4 F#5:2 D5:2";
const char* const kPhraseA4 =
    "E5:2 G5:2 B5:4 A5:2 G5:2 F#5:2 E5:2 "
    "E5:4 G5:4 C6:4 B5:2 G5:2 "
    "B5:4 A5:2 G5:2 D5:4 G5:2 A5:2 "
    "A5:12 r:4";
const char* const kPhraseB1 =
    "A5:8 C6:4 B5:4 "
    "G5:8 E5:4 G5:4 "
    "F#5:4 A5:4 D6:8 "
    "D#6:8 B5:4 F#5:4";
const char* const kPhraseB2 =
    "E6:8 D6:4 C6:4 "
    "B5:4 C6:4 G5:8 "
    "A5:4 F#5:4 D5:4 F#5:4 "
    "B5:16";
// The first three bars open with lengths 3, 3 and 2, so their notes fall on steps 0, 3 and 6,
// where the bass of this section also strikes.
const char* const kPhraseB3 =
    "A5:3 A5:3 C6:2 r:2 A5:2 C6:2 D6:2 "
    "E6:3 D6:3 C6:2 r:2 G5:2 A5:2 C6:2 "
    "D6:3 C6:3 A5:2 r:2 F#5:2 A5:2 D6:2 "
    "D#6:6 B5:2 F#5:4 D#5:4";
const char* const kPhraseB4 =
    "A5:3 A5:3 C6:2 r:2 A5:2 C6:2 E6:2 "
    "E6:4 D6:4 C6:4 E6:4 "
    "D6:4 F#6:4 E6:4 D6:4 "
    "D#6:8 r:4 B5:2 D#6:2";

// Chains the phrases through the bar number PlayMelody returns: the A phrases run from bar 8 up to
// 24, the B phrases up to 40 and the harmonized pair up to 48, which must agree with MakePlan. The
// lead is silent before bar 6 and after bar 51.
MidiTrack Lead() {
  MidiTrack t("Lead");
  SetUpChannel(t, kLeadChannel, kSawLead, 86, 70, 50);
  // A pick-up over the intro's last chord announces the tune.
  PlayMelody(t, 6, "F#5:8 A5:8 A5:12 r:4", 88, false);
  int32_t bar = 8;
  for (const char* p : {kPhraseA1, kPhraseA2, kPhraseA3, kPhraseA4}) bar = PlayMelody(t, bar, p, 96, false);
  for (const char* p : {kPhraseB1, kPhraseB2, kPhraseB3, kPhraseB4}) bar = PlayMelody(t, bar, p, 100, false);
  for (const char* p : {kPhraseA1, kPhraseA2}) bar = PlayMelody(t, bar, p, 104, true);
  // The outro lets the tune go before the intro comes round again.
  PlayMelody(t, 48, "B4:8 E5:8 G5:8 F#5:4 E5:4 E5:16 r:16", 84, false);
  return t;
}

// --- Pad and arpeggio ---------------------------------------------------------

MidiTrack Pad(const Plan& plan) {
  MidiTrack t("Pad");
  SetUpChannel(t, kPadChannel, kWarmPad, 74, 54, 70);
  int32_t bar = 0;
  while (bar < kBars) {
    // Equal neighbouring chords are held as one note instead of being struck again each bar: the
    // intro's Em over bars 0 and 1 lasts 3840 ticks. Starting at bar + 1 makes the outer loop
    // advance by at least one bar.
    int32_t until = bar + 1;
    while (until < kBars && plan.Chords[static_cast<size_t>(until)] == plan.Chords[static_cast<size_t>(bar)]) ++until;
    uint32_t length = BarStart(until) - BarStart(bar);
    // The last chord lets go two beats early, so its release has died away
    // by the time the piece starts again.
    if (until == kBars) length -= 2 * kBeat;
    for (int32_t key : VoicingOf(plan.Chords[static_cast<size_t>(bar)]).Pad) {
      t.Note(BarStart(bar), length, kPadChannel, key, 72);
    }
    bar = until;
  }
  return t;
}

MidiTrack Arpeggio(const Plan& plan) {
  MidiTrack t("Arpeggio");
  SetUpChannel(t, kArpChannel, kSquareLead, 58, 40, 40);
  static constexpr int32_t kOrder[16] = {0, 1, 2, 1, 3, 1, 2, 1, 0, 1, 2, 1, 3, 2, 1, 2};
  for (int32_t bar = 0; bar < kBars; ++bar) {
    const Section s = plan.Sections[static_cast<size_t>(bar)];
    int32_t base = 64;
    // Runs from 46 in bar 0 to 74 in bar 7, then section A settles at 64.
    if (s == Section::Intro) base = 46 + 4 * bar;  // grows in
    if (s == Section::B) base = 68;
    if (s == Section::Variation) base = 70;
    if (s == Section::Outro) base = 70 - 3 * (bar - 48);  // fades back down
    const auto& arp = VoicingOf(plan.Chords[static_cast<size_t>(bar)]).Arp;
    for (uint32_t step = 0; step < 16; ++step) {
      const uint32_t tick = BarStart(bar) + step * kSixteenth;
      const int32_t accent = step % 4 == 0 ? 10 : 0;
      t.Note(tick, 100, kArpChannel, arp[static_cast<size_t>(kOrder[step])],
             Velocity(base + accent + Jitter(tick, 5, 3)));
    }
  }
  return t;
}

// --- Bass -----------------------------------------------------------------------

MidiTrack Bass(const Plan& plan) {
  MidiTrack t("Bass");
  SetUpChannel(t, kBassChannel, kSynthBass1, 104, 64, 20);
  const auto note = [&](uint32_t tick, uint32_t length, int32_t key, int32_t velocity) {
    t.Note(tick, length, kBassChannel, key, Velocity(velocity + Jitter(tick, 7, 3)));
  };
  for (int32_t bar = 4; bar < kBars; ++bar) {
    const Section s = plan.Sections[static_cast<size_t>(bar)];
    const int32_t root = VoicingOf(plan.Chords[static_cast<size_t>(bar)]).Root;
    const uint32_t at = BarStart(bar);
    // True for bars 4 and 5 and for 52 to 55, but the last bar is caught by the test on kBars - 1,
    // so that test must stay first.
    const bool longNotes = (s == Section::Intro && bar < 6) || (s == Section::Outro && bar >= 52);
    if (bar == kBars - 1) {
      // Two last beats of the piece belong to the drum fill alone.
      note(at, kBeat - 30, root, 100);
      note(at + kBeat, kBeat - 30, root, 96);
    } else if (longNotes) {
      note(at, 2 * kBeat - 40, root, 96);
      note(at + 2 * kBeat, 2 * kBeat - 40, root, 90);
    } else if (s == Section::B) {
      // Syncopated 3+3+4+2+4 with octave leaps.
      static constexpr uint32_t kAt[] = {0, 3, 6, 10, 12};
      // Each start plus length meets the next start, as 0 + 3 = 3 and 6 + 4 = 10, and 12 + 4
      // closes the bar at 16.
      static constexpr uint32_t kLen[] = {3, 3, 4, 2, 4};
      static constexpr int32_t kUp[] = {0, 0, 12, 0, 12};
      for (size_t k = 0; k < 5; ++k) {
        note(at + kAt[k] * kSixteenth, kLen[k] * kSixteenth - 30, root + kUp[k], k == 0 ? 112 : 100);
      }
    } else if (s == Section::Variation) {
      for (uint32_t step = 0; step < 16; ++step) {
        note(at + step * kSixteenth, kSixteenth - 20, root + (step % 4 == 2 ? 12 : 0), step % 4 == 0 ? 110 : 92);
      }
    } else {
      // The driving eighths, an octave up on the off-beats of 2 and 4.
      for (uint32_t step = 0; step < 8; ++step) {
        note(at + step * 2 * kSixteenth, 2 * kSixteenth - 40, root + (step == 3 || step == 7 ? 12 : 0),
             step % 2 == 0 ? 108 : 94);
      }
    }
  }
  return t;
}

// --- Drums ----------------------------------------------------------------------

struct DrumBar {
  // Each string needs 16 characters, as Drums reads steps 0 to 15; x is a hit and a dot is
  // silence.
  const char* Kick;
  const char* Snare;
  const char* Hat;  // x closed, o open
  int32_t HatKey;
  bool Clap;
};

// Sixteen steps to the bar.
constexpr DrumBar kIntroSparse{"x...............", "................", "x.x.x.x.x.x.x.x.", kClosedHat, false};
constexpr DrumBar kIntroBuild{"x.......x.......", "............x...", "x.x.x.x.x.x.x.x.", kClosedHat, false};
constexpr DrumBar kRock{"x.....x.x.......", "....x.......x...", "x.x.x.x.x.x.x.o.", kClosedHat, false};
constexpr DrumBar kFloor{"x...x...x...x...", "....x.......x...", "xxxxxxxxxxxxxxox", kClosedHat, true};
constexpr DrumBar kDouble{"x.....x.x.x.....", "....x.......x..x", "xxxxxxxxxxxxxxxx", kClosedHat, false};
constexpr DrumBar kOutroRide{"x.....x.x.......", "....x.......x...", "x.x.x.x.x.x.x.x.", kRide, false};
constexpr DrumBar kOutroLight{"x.......x.......", "................", "x.x.x.x.x.x.x.x.", kClosedHat, false};

enum class Fill { None, SnareBeat, TomsOneBeat, TomsTwoBeats, SnareRoll };

struct DrumPlan {
  const DrumBar* Pattern;
  Fill Ending;
  int32_t Crash;  // velocity of a crash on the downbeat, 0 for none
};

// The tests run upwards, so each sees just the bars left over by those before it. The bar numbers
// repeat the section limits in MakePlan. Each fill leads into a crash on the next bar, as 7 into 8
// or 43 into 44, and the last one into bar 0 when the piece is repeated.
DrumPlan DrumsFor(int32_t bar) {
  if (bar < 4) return {&kIntroSparse, Fill::None, bar == 0 ? 78 : 0};
  if (bar < 7) return {&kIntroBuild, Fill::None, 0};
  if (bar == 7) return {&kIntroSparse, Fill::SnareRoll, 0};
  if (bar < 24) {
    const Fill fill = bar == 15 ? Fill::TomsOneBeat : bar == 23 ? Fill::TomsTwoBeats : Fill::None;
    return {&kRock, fill, bar == 8 || bar == 16 ? 104 : 0};
  }
  if (bar < 40) {
    const Fill fill = bar == 31 ? Fill::SnareBeat : bar == 39 ? Fill::TomsTwoBeats : Fill::None;
    return {&kFloor, fill, bar == 24 || bar == 32 ? 108 : 0};
  }
  if (bar < 48) {
    const Fill fill = bar == 43 ? Fill::SnareBeat : bar == 47 ? Fill::TomsTwoBeats : Fill::None;
    return {&kDouble, fill, bar == 40 || bar == 44 ? 108 : 0};
  }
  if (bar < 52) return {&kOutroRide, Fill::None, bar == 48 ? 100 : 0};
  return {&kOutroLight, bar == kBars - 1 ? Fill::TomsTwoBeats : Fill::None, 0};
}

MidiTrack Drums() {
  MidiTrack t("Drums");
  SetUpChannel(t, kDrumChannel, 0, 112, 64, 30);
  const auto hit = [&](uint32_t tick, int32_t key, int32_t velocity) {
    t.Note(tick, kSixteenth / 2, kDrumChannel, key, Velocity(velocity + Jitter(tick, key, 5)));
  };
  for (int32_t bar = 0; bar < kBars; ++bar) {
    const DrumPlan plan = DrumsFor(bar);
    const uint32_t at = BarStart(bar);
    // First step that belongs to the fill; 16 means none, and the fill loop then does not run.
    uint32_t fillFrom = 16;
    if (plan.Ending == Fill::SnareBeat || plan.Ending == Fill::TomsOneBeat) fillFrom = 12;
    if (plan.Ending == Fill::TomsTwoBeats) fillFrom = 8;
    if (plan.Ending == Fill::SnareRoll) fillFrom = 0;
    if (plan.Crash > 0) hit(at, kCrash, plan.Crash);
    const bool quiet = bar < 4;
    for (uint32_t step = 0; step < 16; ++step) {
      const uint32_t tick = at + step * kSixteenth;
      // The kick on step 0 sounds even when a fill takes the whole bar, which is why the continue
      // comes after this line.
      if (plan.Pattern->Kick[step] == 'x' && (step < fillFrom || step == 0)) hit(tick, kKick, step == 0 ? 112 : 100);
      if (step >= fillFrom) continue;
      if (plan.Pattern->Snare[step] == 'x') hit(tick, kSnare, 106);
      if (plan.Pattern->Clap && plan.Pattern->Snare[step] == 'x') hit(tick, kClap, 84);
      const char h = plan.Pattern->Hat[step];
      // Steps on the beat get 84, the other eighths 66 and the sixteenths between 50; in the first
      // four bars each is 16 lower.
      const int32_t hatVelocity = (step % 4 == 0 ? 84 : step % 2 == 0 ? 66 : 50) - (quiet ? 16 : 0);
      if (h == 'x') hit(tick, plan.Pattern->HatKey, hatVelocity);
      if (h == 'o') hit(tick, kOpenHat, 76);
    }
    // A two-beat fill walks through all eight entries; a one-beat fill takes entries 0, 2, 4 and
    // 6, so it also moves from high to low.
    static constexpr int32_t kToms[8] = {kTomHigh,   kTomHigh,   kTomHighMid, kTomHighMid,
                                         kTomLowMid, kTomLowMid, kTomLow,     kTomFloor};
    for (uint32_t step = fillFrom; step < 16; ++step) {
      const uint32_t tick = at + step * kSixteenth;
      const auto k = step - fillFrom;
      switch (plan.Ending) {
        case Fill::SnareBeat: hit(tick, kSnare, 84 + 8 * static_cast<int32_t>(k)); break;
        case Fill::TomsOneBeat: hit(tick, kToms[2 * k], 100); break;
        case Fill::TomsTwoBeats:
          hit(tick, kToms[k], 96 + 2 * static_cast<int32_t>(k));
          if (k == 7) hit(tick, kKick, 104);
          break;
        case Fill::SnareRoll:
          // A crescendo roll over the whole bar into the first crash of the tune.
          hit(tick, kSnare, 40 + 5 * static_cast<int32_t>(k));
          break;
        case Fill::None: break;
      }
    }
  }
  return t;
}

// Holds tempo, metre and section markers but no notes. A format 1 file keeps its tempo map in the
// first track, so WriteMusic adds this one first. The marker bars repeat those of MakePlan.
MidiTrack Conductor() {
  MidiTrack t("Skirmora: Music1");
  t.TimeSignature(0, 4, 2);
  t.Tempo(0, kMicrosPerQuarter);
  t.Marker(BarStart(0), "Intro");
  t.Marker(BarStart(8), "A");
  t.Marker(BarStart(24), "B");
  t.Marker(BarStart(40), "A again");
  t.Marker(BarStart(48), "Outro");
  return t;
}

}  // namespace

// All tracks are built before the file is opened, so an exception from one of them leaves an
// existing file as it was.
void WriteMusic(const std::string& path) {
  const Plan plan = MakePlan();
  std::vector<MidiTrack> tracks;
  tracks.push_back(Conductor());
  tracks.push_back(Drums());
  tracks.push_back(Bass(plan));
  tracks.push_back(Lead());
  tracks.push_back(Pad(plan));
  tracks.push_back(Arpeggio(plan));
  WriteMidiFile(path, kPpq, tracks, kEnd);
}

}  // namespace soundgen
