/*
 * Turns the text of a pad script into a list of steps, one text line at a time. Each line loses
 * its comment, is split into words, and has its frame and pad checked before the action word
 * decides how the rest is read. Steps come out in text order with frames that never go back, so a
 * reader can walk them once from the front. The first bad line ends the parse with a message and
 * no steps.
 */
#include "platform/pad_script.h"

#include <array>
#include <charconv>

#include "platform/gamepad.h"

namespace skirmora {
namespace {

// A name's position becomes the step's button number, so the order must match PadButton: "up" is
// entry 11, as DpadUp is.
constexpr std::array<std::string_view, kPadButtonCount> kButtons = {
    "a",  "b",    "x",    "y",    "back", "guide", "start", "leftstick", "rightstick", "leftshoulder", "rightshoulder",
    "up", "down", "left", "right"};
// In the order of PadAxis, which the trigger check in the parser also relies on.
constexpr std::array<std::string_view, kPadAxisCount> kAxes = {"leftx",  "lefty",       "rightx",
                                                               "righty", "lefttrigger", "righttrigger"};
constexpr int64_t kMaxFrame = 1'000'000'000;

template <size_t N>
int32_t Find(const std::array<std::string_view, N>& names, std::string_view word) {
  for (size_t i = 0; i < N; ++i) {
    if (names[i] == word) return static_cast<int32_t>(i);
  }
  return -1;
}

// The whole word must be the number: "12x" stops at the x and fails, as do "+5" and a value too
// big for 64 bits.
bool Number(std::string_view word, int64_t& value) {
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  return ec == std::errc() && end == word.data() + word.size();
}

// Words shown in a message: printable, and not too long.
std::string Shown(std::string_view word) {
  std::string s;
  // Counts bytes, so a character of several UTF-8 bytes shows as several question marks.
  for (const char c : word.substr(0, 24)) s += (c >= 0x20 && c < 0x7f) ? c : '?';
  return '"' + s + (word.size() > 24 ? "...\"" : "\"");
}

}  // namespace

std::vector<PadScriptStep> ParsePadScript(std::string_view text, std::string& error) {
  std::vector<PadScriptStep> steps;
  int64_t lineNo = 0;
  int64_t lastFrame = 0;
  while (!text.empty()) {
    ++lineNo;
    const size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // Without the npos case, eol + 1 would wrap to 0 and the last line would be read forever.
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string_view> words;
    bool control = false;
    // The cast keeps bytes from 0x80 up from counting as negative, and so as control characters,
    // where char is signed.
    for (const char c : line) control = control || (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r');
    size_t at = 0;
    while (at < line.size()) {
      const char c = line[at];
      if (c == ' ' || c == '\t' || c == '\r') {
        ++at;
        continue;
      }
      const size_t end = line.find_first_of(" \t\r", at);
      words.push_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
      at = end == std::string_view::npos ? line.size() : end;
    }
    // An empty list also comes from a script with no steps, so only `error` tells the two apart;
    // success leaves it untouched.
    const auto fail = [&](const std::string& problem) {
      error = "line " + std::to_string(lineNo) + ": " + problem;
      return std::vector<PadScriptStep>{};
    };
    if (control) return fail("a control character");
    if (words.empty()) continue;
    if (words.size() < 3) return fail("expected FRAME ACTION PAD");
    PadScriptStep step;
    int64_t value = 0;
    if (!Number(words[0], value) || value < 0 || value > kMaxFrame) {
      return fail("the frame " + Shown(words[0]) + " is not a whole number from 0 to 1000000000");
    }
    // Equal frames pass, so several lines can act in one frame.
    if (value < lastFrame)
      return fail("frame " + std::to_string(value) + " comes after frame " + std::to_string(lastFrame));
    // Stored now because `value` is reused for the pad and the axis value.
    step.Frame = lastFrame = value;
    if (!Number(words[2], value) || value < 1 || value > kPadScriptPads)
      return fail("the pad " + Shown(words[2]) + " is not 1 to 8");
    step.Pad = static_cast<int32_t>(value);
    const std::string_view action = words[1];
    if (action == "plug" || action == "unplug") {
      step.What = action == "unplug" ? PadScriptStep::Unplug : PadScriptStep::Plug;
      if (words.size() == 4 && words[3] == "still" && step.What == PadScriptStep::Plug) {
        step.What = PadScriptStep::PlugStill;
      } else if (words.size() != 3) {
        return fail(std::string(action) + " takes only a pad" + (action == "plug" ? " and \"still\"" : ""));
      }
      steps.push_back(step);
    } else if (action == "press" || action == "release") {
      if (words.size() < 4) return fail(std::string(action) + " needs a button");
      step.What = action == "press" ? PadScriptStep::Press : PadScriptStep::Release;
      // One step per button: "10 press 1 a b" gives two steps at frame 10, alike but for Which.
      for (size_t w = 3; w < words.size(); ++w) {
        step.Which = Find(kButtons, words[w]);
        if (step.Which < 0) return fail("unknown button " + Shown(words[w]));
        steps.push_back(step);
      }
    } else if (action == "axis") {
      if (words.size() != 5) return fail("axis takes a pad, an axis and a value");
      step.What = PadScriptStep::Axis;
      step.Which = Find(kAxes, words[3]);
      if (step.Which < 0) return fail("unknown axis " + Shown(words[3]));
      // A trigger reads 0 released to 32767 pulled; there is no less than released.
      const bool trigger = step.Which == static_cast<int32_t>(PadAxis::LeftTrigger) ||
                           step.Which == static_cast<int32_t>(PadAxis::RightTrigger);
      if (!Number(words[4], value) || value < (trigger ? 0 : -32768) || value > 32767) {
        return fail(std::string(trigger ? "the trigger value " : "the axis value ") + Shown(words[4]) +
                    (trigger ? " is not 0 to 32767" : " is not -32768 to 32767"));
      }
      step.Value = static_cast<int32_t>(value);
      steps.push_back(step);
    } else {
      return fail("unknown action " + Shown(action));
    }
  }
  return steps;
}

}  // namespace skirmora
