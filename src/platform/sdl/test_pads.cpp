#include "platform/sdl/test_pads.h"

#include <SDL.h>

#include <array>
#include <charconv>

#include "platform/data_file.h"
#include "platform/errors.h"

namespace skirmora {
namespace {

constexpr std::array<std::string_view, SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1> kButtons = {
    "a",  "b",    "x",    "y",    "back", "guide", "start", "leftstick", "rightstick", "leftshoulder", "rightshoulder",
    "up", "down", "left", "right"};
constexpr std::array<std::string_view, SDL_CONTROLLER_AXIS_MAX> kAxes = {"leftx",  "lefty",       "rightx",
                                                                         "righty", "lefttrigger", "righttrigger"};
constexpr int64_t kMaxFrame = 1'000'000'000;

template <size_t N>
int32_t Find(const std::array<std::string_view, N>& names, std::string_view word) {
  for (size_t i = 0; i < N; ++i) {
    if (names[i] == word) return static_cast<int32_t>(i);
  }
  return -1;
}

bool Number(std::string_view word, int64_t& value) {
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  return ec == std::errc() && end == word.data() + word.size();
}

// Words shown in a message: printable, and not too long.
std::string Shown(std::string_view word) {
  std::string s;
  for (const char c : word.substr(0, 24)) s += (c >= 0x20 && c < 0x7f) ? c : '?';
  return '"' + s + (word.size() > 24 ? "...\"" : "\"");
}

}  // namespace

std::vector<TestPads::Step> TestPads::Parse(std::string_view text, std::string& error) {
  std::vector<Step> steps;
  int64_t lineNo = 0;
  int64_t lastFrame = 0;
  while (!text.empty()) {
    ++lineNo;
    const size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string_view> words;
    bool control = false;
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
    const auto fail = [&](const std::string& problem) {
      error = "line " + std::to_string(lineNo) + ": " + problem;
      return std::vector<Step>{};
    };
    if (control) return fail("a control character");
    if (words.empty()) continue;
    if (words.size() < 3) return fail("expected FRAME ACTION PAD");
    Step step;
    int64_t value = 0;
    if (!Number(words[0], value) || value < 0 || value > kMaxFrame) {
      return fail("the frame " + Shown(words[0]) + " is not a whole number from 0 to 1000000000");
    }
    if (value < lastFrame)
      return fail("frame " + std::to_string(value) + " comes after frame " + std::to_string(lastFrame));
    step.Frame = lastFrame = value;
    if (!Number(words[2], value) || value < 1 || value > kPads)
      return fail("the pad " + Shown(words[2]) + " is not 1 to 8");
    step.Pad = static_cast<int32_t>(value);
    const std::string_view action = words[1];
    if (action == "plug" || action == "unplug") {
      step.What = action == "unplug" ? Step::Unplug : Step::Plug;
      if (words.size() == 4 && words[3] == "still" && step.What == Step::Plug) {
        step.What = Step::PlugStill;
      } else if (words.size() != 3) {
        return fail(std::string(action) + " takes only a pad" + (action == "plug" ? " and \"still\"" : ""));
      }
      steps.push_back(step);
    } else if (action == "press" || action == "release") {
      if (words.size() < 4) return fail(std::string(action) + " needs a button");
      step.What = action == "press" ? Step::Press : Step::Release;
      for (size_t w = 3; w < words.size(); ++w) {
        step.Which = Find(kButtons, words[w]);
        if (step.Which < 0) return fail("unknown button " + Shown(words[w]));
        steps.push_back(step);
      }
    } else if (action == "axis") {
      if (words.size() != 5) return fail("axis takes a pad, an axis and a value");
      step.What = Step::Axis;
      step.Which = Find(kAxes, words[3]);
      if (step.Which < 0) return fail("unknown axis " + Shown(words[3]));
      if (!Number(words[4], value) || value < -32768 || value > 32767) {
        return fail("the axis value " + Shown(words[4]) + " is not -32768 to 32767");
      }
      step.Value = static_cast<int32_t>(value);
      steps.push_back(step);
    } else {
      return fail("unknown action " + Shown(action));
    }
  }
  return steps;
}

TestPads::TestPads(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadDataFile(path, "pad script", std::size_t{1} << 20);
  std::string error;
  steps_ = Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
  if (!error.empty()) throw PlatformError(path + ": " + error);
}

TestPads::~TestPads() {
  for (int32_t p = 1; p <= kPads; ++p) Detach(p);
}

void TestPads::Detach(int32_t pad) {
  _SDL_Joystick*& joystick = pads_[pad - 1];
  if (joystick == nullptr) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
  SDL_JoystickClose(joystick);
  joystick = nullptr;
  for (int d = 0; d < SDL_NumJoysticks(); ++d) {
    if (SDL_JoystickGetDeviceInstanceID(d) == id) SDL_JoystickDetachVirtual(d);
  }
}

void TestPads::Apply(int64_t frame) {
  for (; next_ < steps_.size() && steps_[next_].Frame <= frame; ++next_) {
    const Step& s = steps_[next_];
    _SDL_Joystick*& joystick = pads_[s.Pad - 1];
    switch (s.What) {
      case Step::Plug:
      case Step::PlugStill: {
        if (joystick != nullptr) break;
        names_[s.Pad - 1] = "Test pad " + std::to_string(s.Pad);
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.name = names_[s.Pad - 1].c_str();
        if (s.What == Step::Plug) desc.Rumble = [](void*, Uint16, Uint16) { return 0; };
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) throw PlatformError(std::string("cannot plug in a virtual pad: ") + SDL_GetError());
        joystick = SDL_JoystickOpen(index);
        if (joystick == nullptr) throw PlatformError(std::string("cannot open a virtual pad: ") + SDL_GetError());
        break;
      }
      case Step::Unplug: Detach(s.Pad); break;
      case Step::Press:
      case Step::Release:
        if (joystick != nullptr) SDL_JoystickSetVirtualButton(joystick, s.Which, s.What == Step::Press ? 1 : 0);
        break;
      case Step::Axis:
        if (joystick != nullptr) SDL_JoystickSetVirtualAxis(joystick, s.Which, static_cast<Sint16>(s.Value));
        break;
    }
  }
}

}  // namespace skirmora
