#pragma once
// What machines and the meeting server say to each other. The meeting
// server only introduces: a host registers its game and gets an invite code
// to read aloud; a machine that gives the code hands over its connection
// candidates (an ICE description) and gets the host's; then the two talk
// straight, or through a TURN relay, and the meeting server hears no more
// of them. Each message is one UDP datagram of text: a first line
// "SKMEET1 VERB FIELDS..." and, for the verbs that carry one, the rest of
// the datagram after the first newline as free text (a description, a
// reason). The decoder takes nothing on trust.
//
//   host -> server   HOST nonce                 register a game
//   server -> host   CODE nonce code            its invite code (also the answer to ALIVE)
//   server -> host   FULL nonce \n reason       no game registered, and why
//   host -> server   ALIVE nonce                every few seconds, or the game expires
//   host -> server   CLOSE nonce                the game started, or the host left
//   joiner -> server JOIN code joinid \n desc   the joiner's description
//   server -> joiner WAIT joinid                the host is asked
//   server -> joiner NOCODE joinid              no open game has that code
//   server -> joiner SLOW joinid                too many wrong codes from this address
//   server -> host   OFFER nonce joinid \n desc a joiner's description
//   host -> server   ANSWER nonce joinid \n desc the host's description for that joiner
//   server -> joiner ANSWER 0 joinid \n desc    the host's description
//
// A nonce (the host's secret for its game) and a join id (the joiner's for
// its join) are 16 hexadecimal digits, neither 0 but ANSWER's to a joiner;
// a code is six characters of kCodeAlphabet written XXX-XXX. Every request
// is sent again until answered: the server answers a repeated JOIN with the
// host's ANSWER once it has it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace skirmora::net::meet {

inline constexpr uint16_t kDefaultMeetPort = 26113;
inline constexpr size_t kMaxMeetDatagram = 1400;
// No 0/O, 1/I/L: a code read aloud or off a screen is one code only.
inline constexpr std::string_view kCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
inline constexpr size_t kCodeLetters = 6;
// The longest description a JOIN or a host's ANSWER may carry: the OFFER
// it becomes says more around it and must still fit a datagram.
inline constexpr size_t kMaxDescription =
    kMaxMeetDatagram - std::string_view("SKMEET1 OFFER 0123456789abcdef 0123456789abcdef\n").size();

enum class Verb { Host, Code, Full, Alive, Close, Join, Wait, NoCode, Slow, Offer, Answer };

struct MeetMessage {
  Verb What = Verb::Host;
  uint64_t Nonce = 0;
  uint64_t JoinId = 0;
  std::string Code;  // XXX-XXX
  std::string Text;  // a description or a reason
};

// The datagram for a message; empty if it would not fit or a field is bad.
std::string EncodeMeet(const MeetMessage& message);
// False for anything that is not exactly one well-formed message.
bool DecodeMeet(std::string_view datagram, MeetMessage& message);

// What a player typed, as a code: any letter case, with or without the dash
// or spaces; nothing when it is not a code (an address, say).
std::optional<std::string> NormalizeCode(std::string_view typed);

}  // namespace skirmora::net::meet
