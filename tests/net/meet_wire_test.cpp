// The meeting server's messages: each verb's exact bytes both ways, and the
// decoder refusing whatever is not exactly one of them.
#include "net/meet_wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace skirmora::net::meet {
namespace {

// The digits cover every hex value and start with a zero, so a lost leading zero or upper-case
// output shows at once: this must go out as 0123456789abcdef.
constexpr uint64_t kNonce = 0x0123456789ABCDEFULL;
// The nonce's digits reversed. OFFER and ANSWER carry both ids side by side, and two different
// values make a swapped pair fail.
constexpr uint64_t kJoin = 0xFEDCBA9876543210ULL;

// A zero id or an empty string stands for a field the verb does not carry. The refusal tests use
// the same convention to put a value where none belongs, or to leave out one that must be there.
MeetMessage Make(Verb what, uint64_t nonce, uint64_t joinId, std::string code = {}, std::string text = {}) {
  MeetMessage m;
  m.What = what;
  m.Nonce = nonce;
  m.JoinId = joinId;
  m.Code = std::move(code);
  m.Text = std::move(text);
  return m;
}

// Compares all five fields that Make sets. A field added to MeetMessage has to be added here too,
// or the checks for left-over and half-written messages will pass without looking at it.
bool Same(const MeetMessage& a, const MeetMessage& b) {
  return a.What == b.What && a.Nonce == b.Nonce && a.JoinId == b.JoinId && a.Code == b.Code && a.Text == b.Text;
}

TEST(MeetWire, EveryVerbHasExactlyItsBytes) {
  // Holds spaces, a CR LF and bare line feeds, so a round trip proves that only the first line
  // break of a datagram ends its header and that the text after it stays byte for byte.
  const std::string desc = "v=0\r\na=ice-ufrag:x\na=candidate:1 1 UDP 2 192.0.2.1 5000 typ host\n";
  struct Case {
    MeetMessage Message;
    std::string Bytes;
  };
  // Ids are padded to 16 lower-case digits whatever their value: nonce 1 becomes 0000000000000001,
  // and ~0 becomes sixteen f's.
  const std::vector<Case> cases = {
      {Make(Verb::Host, kNonce, 0), "SKMEET1 HOST 0123456789abcdef"},
      {Make(Verb::Code, kNonce, 0, "K7M-QX4"), "SKMEET1 CODE 0123456789abcdef K7M-QX4"},
      {Make(Verb::Full, kNonce, 0, {}, "too many games"), "SKMEET1 FULL 0123456789abcdef\ntoo many games"},
      {Make(Verb::Alive, kNonce, 0), "SKMEET1 ALIVE 0123456789abcdef"},
      {Make(Verb::Close, 1, 0), "SKMEET1 CLOSE 0000000000000001"},
      {Make(Verb::Join, 0, kJoin, "234-ZZZ", desc), "SKMEET1 JOIN 234-ZZZ fedcba9876543210\n" + desc},
      {Make(Verb::Wait, 0, kJoin), "SKMEET1 WAIT fedcba9876543210"},
      {Make(Verb::NoCode, 0, kJoin), "SKMEET1 NOCODE fedcba9876543210"},
      {Make(Verb::Slow, 0, ~0ULL), "SKMEET1 SLOW ffffffffffffffff"},
      {Make(Verb::Offer, kNonce, kJoin, {}, desc), "SKMEET1 OFFER 0123456789abcdef fedcba9876543210\n" + desc},
      {Make(Verb::Answer, kNonce, kJoin, {}, desc), "SKMEET1 ANSWER 0123456789abcdef fedcba9876543210\n" + desc},
      // The server's copy to the joiner, which must not see the host's nonce.
      {Make(Verb::Answer, 0, kJoin, {}, desc), "SKMEET1 ANSWER 0000000000000000 fedcba9876543210\n" + desc},
      // A text may be empty, but its line break stays.
      {Make(Verb::Full, kNonce, 0), "SKMEET1 FULL 0123456789abcdef\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeMeet(c.Message), c.Bytes);
    // Every field starts out dirty, so the decoder must also reset what the verb does not carry:
    // after HOST, the join id 7, the code and the text all have to be gone.
    MeetMessage back = Make(Verb::Slow, 7, 7, "222-222", "left over");
    // Stops the test on a refusal, since comparing the fields of a message that was never decoded
    // would only add noise.
    ASSERT_TRUE(DecodeMeet(c.Bytes, back)) << c.Bytes;
    EXPECT_TRUE(Same(back, c.Message)) << c.Bytes;
  }
}

TEST(MeetWire, TheLargestDatagramFitsAndOneByteMoreDoesNot) {
  const std::string head = "SKMEET1 JOIN 234-ZZZ fedcba9876543210\n";
  // The header with its line break is 38 bytes, so the text is kMaxMeetDatagram - 38 and the whole
  // lands exactly on the limit. The subtraction is unsigned and needs a limit of at least 38.
  MeetMessage join = Make(Verb::Join, 0, kJoin, "234-ZZZ", std::string(kMaxMeetDatagram - head.size(), 'x'));
  const std::string bytes = EncodeMeet(join);
  EXPECT_EQ(bytes.size(), kMaxMeetDatagram);
  MeetMessage back;
  EXPECT_TRUE(DecodeMeet(bytes, back));

  join.Text.push_back('x');
  // An empty string is the encoder's refusal; it does not cut the text to fit.
  EXPECT_EQ(EncodeMeet(join), "");
  // The encoder gives no bytes for this size, so the oversized datagram is built by hand to test
  // the decoder's own limit.
  EXPECT_FALSE(DecodeMeet(bytes + "x", back));
}

TEST(MeetWire, EncoderRefusesBadOrStrayFields) {
  // Apart from the named fault each message suits its verb, so the refusal has to come from that
  // fault. The text with a NUL is given its length, 3, because a plain literal would end at the
  // NUL and leave the valid text "a".
  const std::vector<std::pair<const char*, MeetMessage>> cases = {
      {"zero nonce", Make(Verb::Host, 0, 0)},
      {"zero nonce on an offer", Make(Verb::Offer, 0, kJoin, {}, "d")},
      {"zero join id", Make(Verb::Wait, 0, 0)},
      {"join id on HOST", Make(Verb::Host, kNonce, kJoin)},
      {"nonce on JOIN", Make(Verb::Join, kNonce, kJoin, "234-ZZZ", "d")},
      {"code on ALIVE", Make(Verb::Alive, kNonce, 0, "234-ZZZ")},
      {"text on CODE", Make(Verb::Code, kNonce, 0, "234-ZZZ", "why")},
      {"text on WAIT", Make(Verb::Wait, 0, kJoin, {}, "why")},
      {"no code", Make(Verb::Code, kNonce, 0)},
      {"code in lower case", Make(Verb::Code, kNonce, 0, "k7m-qx4")},
      {"code without its dash", Make(Verb::Join, 0, kJoin, "K7MQX4", "d")},
      {"code with a zero", Make(Verb::Code, kNonce, 0, "K7M-QX0")},
      {"NUL in a text", Make(Verb::Join, 0, kJoin, "234-ZZZ", std::string("a\0b", 3))},
      {"no such verb", Make(static_cast<Verb>(99), kNonce, 0)},
  };
  for (const auto& [what, message] : cases) EXPECT_EQ(EncodeMeet(message), "") << what;
}

TEST(MeetWire, DecoderRefusesAnythingButExactlyOneMessage) {
  // Datagrams with a NUL state their full length, 38 + 3 = 41 and 29 + 1 = 30, or the string would
  // stop short of it. The signed id is a minus and 15 digits, 16 characters in all, so a length
  // check alone would let it through to a number parser that accepts signs.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"magic only", "SKMEET1"},
      {"another version", "SKMEET2 HOST 0123456789abcdef"},
      {"verb in lower case", "SKMEET1 host 0123456789abcdef"},
      {"no such verb", "SKMEET1 HELLO 0123456789abcdef"},
      {"missing field", "SKMEET1 OFFER 0123456789abcdef\nd"},
      {"field too many", "SKMEET1 ALIVE 0123456789abcdef 0123456789abcdef"},
      {"trailing space", "SKMEET1 HOST 0123456789abcdef "},
      {"two spaces", "SKMEET1 CODE 0123456789abcdef  K7M-QX4"},
      {"leading space", " SKMEET1 HOST 0123456789abcdef"},
      {"carriage return", "SKMEET1 HOST 0123456789abcdef\r"},
      {"hex in upper case", "SKMEET1 HOST 0123456789ABCDEF"},
      {"15 hex digits", "SKMEET1 HOST 123456789abcdef"},
      {"17 hex digits", "SKMEET1 HOST 00123456789abcdef"},
      {"not hex", "SKMEET1 HOST 0123456789abcdeg"},
      {"signed", "SKMEET1 HOST -123456789abcdef"},
      {"zero nonce", "SKMEET1 HOST 0000000000000000"},
      {"zero nonce on CODE", "SKMEET1 CODE 0000000000000000 K7M-QX4"},
      {"zero nonce on FULL", "SKMEET1 FULL 0000000000000000\nfull"},
      {"zero nonce on ALIVE", "SKMEET1 ALIVE 0000000000000000"},
      {"zero nonce on CLOSE", "SKMEET1 CLOSE 0000000000000000"},
      {"zero nonce on OFFER", "SKMEET1 OFFER 0000000000000000 fedcba9876543210\nd"},
      {"zero join id", "SKMEET1 WAIT 0000000000000000"},
      {"zero join id on ANSWER", "SKMEET1 ANSWER 0123456789abcdef 0000000000000000\nd"},
      {"text on HOST", "SKMEET1 HOST 0123456789abcdef\n"},
      {"text on NOCODE", "SKMEET1 NOCODE fedcba9876543210\nno"},
      {"JOIN without its text", "SKMEET1 JOIN 234-ZZZ fedcba9876543210"},
      {"NUL in the text", std::string("SKMEET1 JOIN 234-ZZZ fedcba9876543210\na\0b", 41)},
      {"NUL in the line", std::string("SKMEET1 HOST 0123456789abcdef\0", 30)},
      {"code in lower case", "SKMEET1 JOIN k7m-qx4 fedcba9876543210\nd"},
      {"code without its dash", "SKMEET1 JOIN K7MQX4 fedcba9876543210\nd"},
      {"code with a space", "SKMEET1 JOIN K7M QX4 fedcba9876543210\nd"},
      {"code of 5", "SKMEET1 CODE 0123456789abcdef K7M-QX"},
      {"code of 7", "SKMEET1 CODE 0123456789abcdef K7M-QX44"},
      {"dash misplaced", "SKMEET1 CODE 0123456789abcdef K7MQ-X4"},
      {"O in a code", "SKMEET1 CODE 0123456789abcdef K7M-QXO"},
      {"I in a code", "SKMEET1 CODE 0123456789abcdef K7M-QXI"},
      {"L in a code", "SKMEET1 CODE 0123456789abcdef K7M-QXL"},
      {"1 in a code", "SKMEET1 CODE 0123456789abcdef K7M-QX1"},
      {"oversized", "SKMEET1 FULL 0123456789abcdef\n" + std::string(kMaxMeetDatagram, 'x')},
  };
  for (const auto& [what, bytes] : cases) {
    // Join id 5 appears in none of the datagrams, so a decoder that stores an id before it has
    // checked the whole input is caught.
    MeetMessage m = Make(Verb::Wait, 0, 5);
    EXPECT_FALSE(DecodeMeet(bytes, m)) << what;
    // Decoding is all or nothing: on false the caller's message must still hold what it held
    // before.
    EXPECT_TRUE(Same(m, Make(Verb::Wait, 0, 5))) << what << ": a refused datagram changed the message";
  }
}

TEST(MeetWire, TypedCodesAreReadInAnyCaseWithOrWithoutTheDash) {
  // Blanks are dropped at both ends and around the middle, where the dash goes; "k7m - Qx4" and
  // "k7mqx4" both come out as K7M-QX4.
  const std::vector<std::pair<const char*, const char*>> read = {
      {"K7M-QX4", "K7M-QX4"},   {"k7m-qx4", "K7M-QX4"},    {"K7MQX4", "K7M-QX4"}, {"k7m qx4", "K7M-QX4"},
      {"k7M - Qx4", "K7M-QX4"}, {"  k7mqx4\t", "K7M-QX4"}, {"234567", "234-567"}, {"zzz-zzz", "ZZZ-ZZZ"},
  };
  // Comparing optionals lets a wrongly refused code fail as a mismatch, without reading a value
  // that is not there.
  for (const auto& [typed, code] : read) EXPECT_EQ(NormalizeCode(typed), std::optional<std::string>(code)) << typed;

  // Near misses: a blank or dash anywhere but the middle, a doubled dash, a digit or letter
  // outside the code alphabet, and addresses, which must not pass for codes. The bytes \xC3\x84
  // are negative where char is signed, so they must not reach the ctype functions without a cast
  // to unsigned char.
  const std::vector<const char*> refused = {
      "",          "K7M",      "K7M-QX",         "K7MQX",         "K7M-QX44", "K7MQX44", "192.168.0.12",
      "10.0.0.1",  "K7M--QX4", "K7MQ-X4",        "-K7MQX4",       "K7MQX4-",  "K7M_QX4", "K7M-QX0",
      "O7M-QX4",   "i7m-qx4",  "l7m-qx4",        "K7M-QX1",       "K7M.QX4",  "K7M:QX4", "K 7MQX4",
      "K7M-QX4 2", "K7M\nQX4", "K7M-QX\xC3\x84", "K7M-QX4:26113",
  };
  for (const char* typed : refused) EXPECT_EQ(NormalizeCode(typed), std::nullopt) << typed;
}

}  // namespace
}  // namespace skirmora::net::meet
