/*
 * Turns a scenario's text into a Scenario, one directive a line, and a Scenario back into such
 * text. ParseScenario cuts the text into numbered lines and hands each to Parser::Line, which
 * splits it into words, chooses the directive by the first and stores the values in the caller's
 * Scenario. The first problem ends the parse, with Fail noting its line and wording. Finish comes
 * after the last line, for a check that needs the final ship count. FormatScenario writes the
 * directives Line reads, so a change of syntax belongs in both.
 */
#include "scenario/scenario.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "state/controls.h"

namespace skirmora::replay {
namespace {

// The words are views into the line, so they last only as long as the text does.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // Blanks at the end of a line leave nothing between start and i. Skipping that keeps every
    // word non-empty, which Line relies on when it looks at the first character.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Keeps an error message on one readable line whatever the word holds.
std::string Quoted(std::string_view word) {
  constexpr size_t kShown = 40;
  std::string q = "\"";
  for (size_t i = 0; i < word.size() && i < kShown; ++i) {
    // Made unsigned so that bytes from 0x80 up are not negative where char is signed, and so not
    // taken for control characters; they pass through unchanged.
    const unsigned char c = static_cast<unsigned char>(word[i]);
    q += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  }
  if (word.size() > kShown) q += "...";
  return q + "\"";
}

// A whole decimal integer in [low, high]; the word must hold nothing else.
bool Integer(std::string_view word, int64_t low, int64_t high, int64_t& value) {
  const char* end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, value);
  return ec == std::errc{} && ptr == end && value >= low && value <= high;
}

// A float's bits: decimal, or hex after "0x".
bool Bits(std::string_view word, uint32_t& bits) {
  // Read into 64 bits so that 4294967296 is seen as too large instead of wrapping to 0.
  // "1065353216" and "0x3F800000" both give the bits of 1.0f, while "0x" alone is refused.
  uint64_t v = 0;
  int base = 10;
  if (word.starts_with("0x")) {
    word.remove_prefix(2);
    base = 16;
  }
  const char* end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, v, base);
  if (word.empty() || ec != std::errc{} || ptr != end || v > std::numeric_limits<uint32_t>::max()) return false;
  bits = static_cast<uint32_t>(v);
  return true;
}

class Parser {
 public:
  Parser(Scenario& scenario, ScenarioError& error) : s_(scenario), error_(error) {}

  bool Line(int64_t number, std::string_view line) {
    line_ = number;
    // Lines are cut at the newline alone, so a file with Windows line ends leaves a carriage
    // return here that would stick to the last word.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> w = Words(line);
    // A '#' starts a comment only as the line's first word. In "frames 10 # x" it is an argument
    // like the others, and the line fails with 3 values where 1 is wanted.
    if (w.empty() || w[0].front() == '#') return true;
    const std::string_view name = w[0];
    const size_t args = w.size() - 1;
    // Count must come first in each of these chains: it proves w[1] exists before anything reads
    // it. A repeated ships line replaces the earlier one.
    if (name == "ships") return Count(w, 1) && Int(w[1], 2, 4, "ships must be 2, 3 or 4", s_.Ships);
    if (name == "helpkeys") return Count(w, 1) && OnOff(w, s_.HelpKeys);
    if (name == "showfps") return Count(w, 1) && OnOff(w, s_.ShowFPS);
    if (name == "frames") {
      int64_t n = 0;
      if (!Count(w, 1)) return false;
      if (!Integer(w[1], 0, std::numeric_limits<int32_t>::max(), n)) {
        return Fail("frames must be a whole number from 0 to 2147483647, not " + Quoted(w[1]));
      }
      s_.Frames = n;
      return true;
    }
    if (name == "bind") {
      if (!Count(w, 3)) return false;
      Binding b;
      if (!Int(w[1], 1, 4, "the ship must be 1 to 4", b.Ship)) return false;
      // -1 marks a label not found yet; otherwise Control is the label's index in kControls, which
      // FormatScenario uses to get the label back.
      b.Control = -1;
      for (size_t c = 0; c < kControls.size(); ++c) {
        if (kControls[c].Label == w[2]) b.Control = static_cast<int32_t>(c);
      }
      if (b.Control < 0) {
        // These labels are written out by hand, so a change to kControls has to be made here as
        // well.
        return Fail("unknown control " + Quoted(w[2]) +
                    " (one of Fire1 Fire2 Fire3 Up Down Left Right HelpKey1 HelpKey2 Armour)");
      }
      if (!Int(w[3], 1, 255, "the key code must be 1 to 255", b.Code)) return false;
      s_.Bindings.push_back(b);
      return true;
    }
    if (name == "random") {
      if (args == 0) return Fail("random needs at least one value");
      // Values and a seed exclude each other whichever comes first: this looks for an earlier seed
      // line, and the seed directive for an earlier random line.
      if (seedLine_ != 0) {
        return Fail("random values cannot come with a seed, given on line " + std::to_string(seedLine_));
      }
      if (randomLine_ == 0) randomLine_ = line_;
      // Values from several random lines join into one list in the order of the text.
      for (size_t i = 1; i < w.size(); ++i) {
        double v = 0;
        const char* end = w[i].data() + w[i].size();
        const auto [ptr, ec] = std::from_chars(w[i].data(), end, v);
        // from_chars also reads "inf" and "nan" as doubles, hence the test for a finite value.
        if (ec != std::errc{} || ptr != end || !std::isfinite(v)) {
          return Fail("random value " + Quoted(w[i]) + " is not a decimal number");
        }
        if (!(v >= 0 && v < 1)) return Fail("random value " + Quoted(w[i]) + " is not in [0, 1)");
        s_.Random.push_back(v);
      }
      return true;
    }
    if (name == "seed") {
      if (!Count(w, 1)) return false;
      if (randomLine_ != 0) {
        return Fail("a seed cannot come with random values, given on line " + std::to_string(randomLine_));
      }
      uint32_t bits = 0;
      if (!Bits(w[1], bits)) {
        return Fail("the seed must be a float's bits, 0 to 4294967295 or 0x0 to 0xFFFFFFFF, not " + Quoted(w[1]));
      }
      // The generator takes any float, but a seed that no game could have
      // drawn from the clock is a slip.
      if (!std::isfinite(std::bit_cast<float>(bits))) {
        return Fail("the seed " + Quoted(w[1]) + " is the bits of an infinity or NaN, not of a finite float");
      }
      s_.SeedBits = bits;
      seedLine_ = line_;
      return true;
    }
    if (name == "keys") {
      if (args == 0) return Fail("keys needs a frame number");
      KeysFrom k;
      if (!Integer(w[1], 1, std::numeric_limits<int32_t>::max(), k.From)) {
        return Fail("the keys frame must be a whole number from 1 to 2147483647, not " + Quoted(w[1]));
      }
      // Frames must strictly rise, so s_.Keys stays sorted with no frame twice; comparing with the
      // last entry is enough for that.
      if (!s_.Keys.empty() && k.From <= s_.Keys.back().From) {
        return Fail("keys frame " + std::to_string(k.From) + " must come after frame " +
                    std::to_string(s_.Keys.back().From) + " of the keys line before");
      }
      // Words 0 and 1 are the directive and the frame. "keys 75 32 13" stores frame 75 with codes
      // 32 and 13, and "keys 90" stores an empty list.
      for (size_t i = 2; i < w.size(); ++i) {
        int32_t code = 0;
        if (!Int(w[i], 1, 255, "key codes must be 1 to 255", code)) return false;
        k.Codes.push_back(code);
      }
      s_.Keys.push_back(std::move(k));
      return true;
    }
    if (name == "pilot") {
      if (args != 2 && args != 3) return Fail("pilot takes 2 or 3 values, got " + std::to_string(args));
      PilotSeat seat;
      // Kept with the seat because both the check for a second pilot and Finish name this line
      // later.
      seat.Line = line_;
      if (!Int(w[1], 1, 4, "the ship must be 1 to 4", seat.Ship)) return false;
      const std::optional<PilotLevel> level = ParsePilotLevel(w[2]);
      if (!level) return Fail("unknown pilot level " + Quoted(w[2]) + " (one of Cadet Pilot Ace)");
      seat.Level = *level;
      if (args == 3) {
        const char* end = w[3].data() + w[3].size();
        // from_chars itself reports a number too large for Seed, so no range check follows. With
        // only two values Seed keeps its default.
        const auto [ptr, ec] = std::from_chars(w[3].data(), end, seat.Seed);
        if (ec != std::errc{} || ptr != end) {
          return Fail("the pilot's seed must be a whole number from 0 to 18446744073709551615, not " + Quoted(w[3]));
        }
      }
      for (const PilotSeat& other : s_.Pilots) {
        if (other.Ship == seat.Ship) {
          return Fail("ship " + std::to_string(seat.Ship) + " already has a pilot, from line " +
                      std::to_string(other.Line));
        }
      }
      s_.Pilots.push_back(seat);
      return true;
    }
    return Fail("unknown directive " + Quoted(name));
  }

  // What only the whole scenario shows: a pilot for a ship that does not play.
  bool Finish() {
    for (const PilotSeat& seat : s_.Pilots) {
      if (seat.Ship > s_.Ships) {
        line_ = seat.Line;
        return Fail("ship " + std::to_string(seat.Ship) + " has a pilot but only " + std::to_string(s_.Ships) +
                    " ships play");
      }
    }
    return true;
  }

 private:
  // Returns false so that a caller can report and give up in one return statement. The line
  // reported is line_, which must be set before.
  bool Fail(std::string problem) {
    error_.Line = line_;
    error_.Problem = std::move(problem);
    return false;
  }

  bool Count(const std::vector<std::string_view>& w, size_t wanted) {
    // Line has already turned away empty lines, so w holds at least the directive and the
    // subtraction cannot wrap.
    if (w.size() - 1 == wanted) return true;
    return Fail(std::string(w[0]) + " takes " + std::to_string(wanted) + (wanted == 1 ? " value" : " values") +
                ", got " + std::to_string(w.size() - 1));
  }

  bool Int(std::string_view word, int32_t low, int32_t high, const char* rule, int32_t& out) {
    int64_t v = 0;
    if (!Integer(word, low, high, v)) return Fail(std::string(rule) + ", not " + Quoted(word));
    // The cast loses nothing, as both bounds are 32-bit; out is left alone on failure.
    out = static_cast<int32_t>(v);
    return true;
  }

  bool OnOff(const std::vector<std::string_view>& w, bool& out) {
    if (w[1] == "on" || w[1] == "off") {
      out = w[1] == "on";
      return true;
    }
    return Fail(std::string(w[0]) + " must be on or off, not " + Quoted(w[1]));
  }

  Scenario& s_;
  ScenarioError& error_;
  int64_t line_ = 0;
  // Lines are numbered from 1, which leaves 0 free to mean none in both of these.
  int64_t randomLine_ = 0;  // the first random line, or 0
  int64_t seedLine_ = 0;    // the last seed line, or 0
};

}  // namespace

// Nothing is cleared first: lists are added to what the scenario already holds, and after a
// failure it keeps what was read up to there.
bool ParseScenario(std::string_view text, Scenario& scenario, ScenarioError& error) {
  Parser parser(scenario, error);
  int64_t number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (!parser.Line(++number, text.substr(start, end - start))) return false;
    // Past a last line without a newline this is one beyond the size, which ends the loop; a
    // newline at the very end adds no further line.
    start = end + 1;
  }
  return parser.Finish();
}

// The scenario should hold either a seed or random values, not both, as Line refuses text with the
// two together.
std::string FormatScenario(const Scenario& s) {
  using std::to_string;
  std::string out = "ships " + to_string(s.Ships) + "\n";
  out += s.HelpKeys ? "helpkeys on\n" : "helpkeys off\n";
  out += s.ShowFPS ? "showfps on\n" : "showfps off\n";
  out += "frames " + to_string(s.Frames) + "\n";
  for (const Binding& b : s.Bindings) {
    // An index outside kControls is written as "?" rather than used to read past the table.
    const bool known = b.Control >= 0 && b.Control < static_cast<int32_t>(kControls.size());
    const std::string_view label = known ? kControls[static_cast<size_t>(b.Control)].Label : "?";
    out += "bind " + to_string(b.Ship) + " " + std::string(label) + " " + to_string(b.Code) + "\n";
  }
  // Tests whether a seed was given, not its value, so a seed of 0 is still written.
  if (s.SeedBits) {
    // Hex, as a float's bits read best: 0x3F800000 is 1.
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(*s.SeedBits));
    out += "seed " + std::string(buf) + "\n";
  }
  // to_chars gives the shortest text that reads back as the very same
  // double; a few values a line keep a long list readable.
  constexpr size_t kValuesALine = 8;
  for (size_t i = 0; i < s.Random.size(); ++i) {
    // Ten values make two lines, of 8 and 2, each opening with the directive; Line joins them
    // again into one list.
    out += i % kValuesALine == 0 ? "random " : " ";
    // The shortest form of a double takes at most 24 characters, so to_chars cannot run out of
    // room here.
    char buf[32];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, s.Random[i]).ptr);
    if (i % kValuesALine == kValuesALine - 1 || i + 1 == s.Random.size()) out += '\n';
  }
  for (const PilotSeat& p : s.Pilots) {
    out += "pilot " + to_string(p.Ship) + " " + std::string(PilotLevelName(p.Level)) + " " + to_string(p.Seed) + "\n";
  }
  for (const KeysFrom& k : s.Keys) {
    // A frame without codes gives a line with the frame alone, which Line accepts and reads back
    // as an empty list.
    out += "keys " + to_string(k.From);
    for (const int32_t code : k.Codes) out += " " + to_string(code);
    out += '\n';
  }
  return out;
}

}  // namespace skirmora::replay
