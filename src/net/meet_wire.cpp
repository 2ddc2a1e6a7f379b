#include "net/meet_wire.h"

#include <array>

namespace skirmora::net::meet {
namespace {

constexpr std::string_view kMagic = "SKMEET1";

// Which fields each verb has, in the order they are written. The fields of
// a message that its verb does not have must be left empty: a sender that
// fills one believes it says something the other end never reads.
struct Shape {
  Verb What;
  std::string_view Name;
  bool HasNonce, HasCode, HasJoinId, HasText;
};
constexpr std::array<Shape, 11> kShapes = {{
    {Verb::Host, "HOST", true, false, false, false},
    {Verb::Code, "CODE", true, true, false, false},
    {Verb::Full, "FULL", true, false, false, true},
    {Verb::Alive, "ALIVE", true, false, false, false},
    {Verb::Close, "CLOSE", true, false, false, false},
    {Verb::Join, "JOIN", false, true, true, true},
    {Verb::Wait, "WAIT", false, false, true, false},
    {Verb::NoCode, "NOCODE", false, false, true, false},
    {Verb::Slow, "SLOW", false, false, true, false},
    {Verb::Offer, "OFFER", true, false, true, true},
    {Verb::Answer, "ANSWER", true, false, true, true},
}};

const Shape* ShapeOf(Verb what) {
  for (const Shape& s : kShapes) {
    if (s.What == what) return &s;
  }
  return nullptr;
}

const Shape* ShapeNamed(std::string_view name) {
  for (const Shape& s : kShapes) {
    if (s.Name == name) return &s;
  }
  return nullptr;
}

// The host's ANSWER carries its nonce; the server's copy to the joiner
// carries 0 in its place, as the joiner must never learn the host's secret.
bool NonceAllowed(Verb what, uint64_t nonce) { return nonce != 0 || what == Verb::Answer; }

constexpr size_t kHexDigits = 16;
constexpr std::string_view kHex = "0123456789abcdef";

// Lower case only, so that a message has one spelling and a decoded one
// encodes back to the very bytes it came in.
void AppendHex(std::string& out, uint64_t v) {
  for (size_t i = 0; i < kHexDigits; ++i) out.push_back(kHex[(v >> (4 * (kHexDigits - 1 - i))) & 0xF]);
}

bool ParseHex(std::string_view text, uint64_t& v) {
  if (text.size() != kHexDigits) return false;
  v = 0;
  for (char c : text) {
    const size_t digit = kHex.find(c);
    if (digit == std::string_view::npos) return false;
    v = v << 4 | digit;
  }
  return true;
}

bool InAlphabet(char c) { return c != '\0' && kCodeAlphabet.find(c) != std::string_view::npos; }

// Exactly XXX-XXX, upper case: what the server writes and reads.
bool IsCode(std::string_view code) {
  if (code.size() != kCodeLetters + 1 || code[kCodeLetters / 2] != '-') return false;
  for (size_t i = 0; i < code.size(); ++i) {
    if (i != kCodeLetters / 2 && !InAlphabet(code[i])) return false;
  }
  return true;
}

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

std::string EncodeMeet(const MeetMessage& message) {
  const Shape* shape = ShapeOf(message.What);
  if (shape == nullptr) return {};
  if (shape->HasNonce ? !NonceAllowed(message.What, message.Nonce) : message.Nonce != 0) return {};
  if (shape->HasJoinId ? message.JoinId == 0 : message.JoinId != 0) return {};
  if (shape->HasCode ? !IsCode(message.Code) : !message.Code.empty()) return {};
  if (shape->HasText ? HasNul(message.Text) : !message.Text.empty()) return {};

  std::string out;
  out.reserve(kMagic.size() + 1 + shape->Name.size() + 2 * (kHexDigits + 1) + 1 + message.Text.size());
  out.append(kMagic).push_back(' ');
  out.append(shape->Name);
  if (shape->HasNonce) out.push_back(' '), AppendHex(out, message.Nonce);
  if (shape->HasCode) out.push_back(' '), out.append(message.Code);
  if (shape->HasJoinId) out.push_back(' '), AppendHex(out, message.JoinId);
  if (shape->HasText) out.push_back('\n'), out.append(message.Text);
  if (out.size() > kMaxMeetDatagram) return {};
  return out;
}

bool DecodeMeet(std::string_view datagram, MeetMessage& message) {
  if (datagram.size() > kMaxMeetDatagram || HasNul(datagram)) return false;
  const size_t newline = datagram.find('\n');
  std::string_view line = datagram.substr(0, newline);

  // Splits off the next space-separated word; two spaces in a row give an
  // empty word, which no field accepts.
  auto word = [&line](std::string_view& w) {
    if (line.data() == nullptr) return false;
    const size_t space = line.find(' ');
    w = line.substr(0, space);
    line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    return true;
  };
  std::string_view w;
  if (!word(w) || w != kMagic || !word(w)) return false;
  const Shape* shape = ShapeNamed(w);
  if (shape == nullptr) return false;

  MeetMessage m;
  m.What = shape->What;
  if (shape->HasNonce && !(word(w) && ParseHex(w, m.Nonce) && NonceAllowed(m.What, m.Nonce))) return false;
  if (shape->HasCode) {
    if (!word(w) || !IsCode(w)) return false;
    m.Code = w;
  }
  if (shape->HasJoinId && !(word(w) && ParseHex(w, m.JoinId) && m.JoinId != 0)) return false;
  if (line.data() != nullptr) return false;  // a word too many, or a trailing space

  if (shape->HasText) {
    if (newline == std::string_view::npos) return false;
    m.Text = datagram.substr(newline + 1);
  } else if (newline != std::string_view::npos) {
    return false;
  }
  message = std::move(m);
  return true;
}

std::optional<std::string> NormalizeCode(std::string_view typed) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!typed.empty() && blank(typed.front())) typed.remove_prefix(1);
  while (!typed.empty() && blank(typed.back())) typed.remove_suffix(1);

  std::string code;
  bool dash = false;
  for (char c : typed) {
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (InAlphabet(upper)) {
      if (code.size() == kCodeLetters / 2) code.push_back('-');
      if (code.size() == kCodeLetters + 1) return std::nullopt;
      code.push_back(upper);
    } else if ((blank(c) || (c == '-' && !dash)) && code.size() == kCodeLetters / 2) {
      // Between the halves only: "K7M QX4", "k7m-qx4", "K7M - QX4".
      dash = dash || c == '-';
    } else {
      return std::nullopt;
    }
  }
  if (code.size() != kCodeLetters + 1) return std::nullopt;
  return code;
}

}  // namespace skirmora::net::meet
