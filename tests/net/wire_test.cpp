// The messages' bytes: every kind comes back as it went, and the decoder
// refuses whatever is not exactly one of them. The fuzz target's seeds are
// messages of this version too.
#include "net/wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "net/transport.h"

namespace skirmora::net {
namespace {

// A start message the decoder accepts, with three of the four ships playing. The refusal tests
// change one field of it at a time, so everything else in it has to stay valid, or a refusal would
// no longer show which field caused it.
StartGame FullStart() {
  StartGame s;
  s.ShipCount = 3;
  s.HelpKeys = true;
  s.InputDelay = 3;
  s.Frames = 5000;
  s.SeedBits = std::bit_cast<uint32_t>(1234.5f);
  for (size_t ship = 0; ship < 3; ++ship) {
    // Each playing ship gets ten different codes, none of them 0, since 0 counts as unbound and is
    // refused. Ship 1 gets 1 to 10 and ship 3 gets 21 to 30, so a swapped ship or control would
    // show. The fourth ship's row is left alone because it does not play.
    for (size_t c = 0; c < 10; ++c) s.Bindings[ship][c] = static_cast<uint8_t>(1 + ship * 10 + c);
  }
  s.RandomCount = 2;
  s.Random[0] = 0.25;
  // Close to the upper end, as 1.0 itself is refused. It is read back with exact equality, so any
  // loss of precision on the way would show.
  s.Random[1] = 0.9999;
  // The fourth entry has to be 0: a pilot for a ship that does not play is refused.
  s.Pilots = {0, 3, 1, 0};
  s.PathToken = 0xC0FFEE11;
  return s;
}

// Appends the runs in order, with c.Runs serving as both the count and the next free slot. There
// is no bounds check, so a caller must pass no more than kMostRuns.
ShipControls Runs(uint32_t first, std::vector<ControlRun> runs) {
  ShipControls c;
  c.First = first;
  for (const ControlRun& r : runs) c.Run[c.Runs++] = r;
  return c;
}

Digest DigestWith(uint32_t whole, uint8_t firstPart) {
  Digest d;
  d.Whole = whole;
  // The parts count up from firstPart, so two parts that changed places would show. The cast wraps
  // a sum past 255 back round to 0.
  for (size_t p = 0; p < kDigestParts; ++p) d.Parts[p] = static_cast<uint8_t>(firstPart + p);
  return d;
}

// What a client sends in a game under way: its own ship's controls since
// what the host last said it had, and the digests of its newest final frames.
Inputs Typical() {
  Inputs in;
  in.Frame = 100;
  in.Known = {100, 100, 100, 100};
  // Two runs of one frame each, for frames 99 and 100. Ship 2 has a single run that holds one mask
  // through frames 100 to 102.
  in.Ships[0] = Runs(99, {{0x0003, 1}, {kEscapeBit, 1}});
  in.Ships[1] = Runs(100, {{0x0010, 3}});
  // Two digests, so they are of frames 97 and 98. The test of spoiled controls counts on the exact
  // byte layout of this message: a change to the runs, the digests or the distances between frame
  // numbers can move the offsets it uses.
  in.DigestsFrom = 97;
  in.DigestCount = 2;
  in.Digests[0] = DigestWith(0xDEADBEEF, 1);
  in.Digests[1] = DigestWith(0x01234567, 0xF0);
  in.DigestsKnown = 96;
  return in;
}

// Every field at its longest: each frame number as far from the frame as
// it can be, every ship with every run, every digest.
Inputs Longest() {
  Inputs in;
  // With the frame at 0 and the other numbers at the top of the range, the differences are as
  // large as they get upwards. The round trip test's farApart covers the other direction.
  in.Frame = 0;
  in.Known = {kMaxFrame, kMaxFrame, kMaxFrame, kMaxFrame};
  for (size_t s = 0; s < kNetShips; ++s) {
    ShipControls& c = in.Ships[s];
    c.Runs = kMostRuns;
    // Taking r and s off the mask gives neighbouring runs, and the same run of neighbouring ships,
    // different masks, so a mix-up between them would show.
    for (size_t r = 0; r < kMostRuns; ++r) c.Run[r] = {static_cast<uint16_t>(kMaskBits - r - s), 255};
    // Set after the runs are filled in, because Count() depends on them. The last frame is then
    // First + Count() - 1 = kMaxFrame, the highest the decoder takes.
    c.First = kMaxFrame + 1 - c.Count();
  }
  // Puts the last digest exactly on kMaxFrame; starting one frame later would be refused.
  in.DigestsFrom = kMaxFrame + 1 - kMostDigests;
  in.DigestCount = kMostDigests;
  for (size_t d = 0; d < kMostDigests; ++d) {
    in.Digests[d] = DigestWith(static_cast<uint32_t>(0xFFFFFFFF - d), static_cast<uint8_t>(0xF8 - d));
  }
  in.DigestsKnown = kMaxFrame;
  return in;
}

// Only the first n bytes of the buffer belong to the message, so the rest is cut off. The refusal
// tests also rely on Encode writing out-of-range fields as they stand, which leaves it to Decode
// to refuse them.
std::vector<uint8_t> Bytes(const Message& m) {
  Buffer buffer;
  const size_t n = Encode(m, buffer);
  return {buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n)};
}

// Where two controls messages differ, in what they carry; empty if nowhere.
std::string Difference(const Inputs& a, const Inputs& b) {
  if (a.Frame != b.Frame) return "frame";
  if (a.Known != b.Known) return "known";
  for (size_t s = 0; s < kNetShips; ++s) {
    const ShipControls &x = a.Ships[s], &y = b.Ships[s];
    const std::string ship = "ship " + std::to_string(s + 1);
    if (x.Runs != y.Runs) return ship + " runs";
    // The first frame means nothing without runs, so it is compared only when there are some. The
    // run counts are already known to be equal here, which lets one bound serve both sides in the
    // loop below.
    if (x.Runs > 0 && x.First != y.First) return ship + " first frame";
    for (size_t r = 0; r < x.Runs; ++r) {
      if (x.Run[r].Mask != y.Run[r].Mask || x.Run[r].Frames != y.Run[r].Frames) {
        return ship + " run " + std::to_string(r);
      }
    }
  }
  if (a.DigestCount != b.DigestCount) return "digest count";
  // As with the runs, the first frame counts only if there are digests to go with it.
  if (a.DigestCount > 0 && a.DigestsFrom != b.DigestsFrom) return "digests' first frame";
  for (size_t d = 0; d < a.DigestCount; ++d) {
    if (!(a.Digests[d] == b.Digests[d])) return "digest " + std::to_string(d);
  }
  if (a.DigestsKnown != b.DigestsKnown) return "digests known";
  return "";
}

TEST(Wire, EveryKindComesBackAsItWent) {
  Inputs none;  // a watcher's, before its first frame
  Inputs farApart;
  // The frame is at its highest while some of the numbers beside it are at their lowest, the
  // reverse of Longest(). Ships 1 and 2 send nothing, ship 3 starts at frame 1, the lowest
  // allowed, and ship 4's single frame is the highest.
  farApart.Frame = kMaxFrame;
  farApart.Known = {0, kMaxFrame, 1, kMaxFrame - 1};
  farApart.Ships[2] = Runs(1, {{kMaskBits, 255}, {0, 1}});
  farApart.Ships[3] = Runs(kMaxFrame, {{0x155, 1}});
  farApart.DigestsFrom = 1;
  farApart.DigestCount = 1;
  farApart.DigestsKnown = 0;
  Introduce introduce;
  introduce.Address = {0, 0x7F000001, 0, 0xC0A8000A};
  introduce.Port = {0, 26113, 0, 65535};
  const std::vector<Message> messages = {
      Hello{0xFEDCBA9876543210ULL, false},
      Hello{0x0123456789ABCDEFULL, true},
      Welcome{4, 4},
      Welcome{0, 3},  // a machine that watches
      FullStart(),
      [] {
        StartGame s = FullStart();
        // Zero is a valid value for both the input delay and the frames, so the lower ends are
        // tried here and the upper ones in the refusal tests.
        s.InputDelay = 0;
        s.Frames = 0;
        return s;
      }(),
      introduce,
      none,
      Typical(),
      farApart,
      Longest(),
      Abort{AbortReason::OutOfStep, 3, 750, {1, 1, 2, 1}, kDigestParts},
      Abort{AbortReason::OutOfStep, 0, 750, {1, 2, 2, 0}, 0},  // no majority, no part told
      Abort{AbortReason::Left, 1, kMaxFrame},
      Abort{AbortReason::Silent, 4, 9},
      Abort{AbortReason::LostHost, 2, 1},
  };
  for (size_t i = 0; i < messages.size(); ++i) {
    const Message& m = messages[i];
    SCOPED_TRACE("message " + std::to_string(i) + ", kind " + std::to_string(m.index()));
    const std::vector<uint8_t> bytes = Bytes(m);
    // Longest() is what puts this limit to the test: raising kMostRuns or kMostDigests could push
    // it past the size of a message.
    ASSERT_LE(bytes.size(), kMaxMessageSize);
    Message back;
    ASSERT_EQ(Decode(bytes, back), DecodeResult::Ok);
    // Has to stop the test on failure, since std::get below throws if the kinds differ.
    ASSERT_EQ(back.index(), m.index());
    EXPECT_EQ(Bytes(back), bytes);
    // Equal bytes alone would not reveal a field that Encode leaves out, as it would be missing
    // both times. The controls are therefore compared field by field as well.
    if (const auto* in = std::get_if<Inputs>(&m)) {
      EXPECT_EQ(Difference(std::get<Inputs>(back), *in), "");
    }
  }
  // Fields read back by value, not only by bytes.
  Message back;
  ASSERT_EQ(Decode(Bytes(FullStart()), back), DecodeResult::Ok);
  // A reference into back, good only until the next Decode puts another kind of message there.
  const StartGame& s = std::get<StartGame>(back);
  // Ship 3's last control: 1 + 2 * 10 + 9 = 30.
  EXPECT_EQ(s.Bindings[2][9], 30);
  EXPECT_EQ(s.Random[1], 0.9999);
  EXPECT_EQ(std::bit_cast<float>(s.SeedBits), 1234.5f);
  EXPECT_EQ(s.Pilots[1], 3);
  EXPECT_EQ(s.PathToken, 0xC0FFEE11u);
  ASSERT_EQ(Decode(Bytes(Hello{7, true}), back), DecodeResult::Ok);
  EXPECT_TRUE(std::get<Hello>(back).Watch);
  ASSERT_EQ(Decode(Bytes(introduce), back), DecodeResult::Ok);
  EXPECT_EQ(std::get<Introduce>(back).Address, introduce.Address);
  EXPECT_EQ(std::get<Introduce>(back).Port, introduce.Port);
}

TEST(Wire, FrameNumbersNearTheFrameTakeAByteEach) {
  // Sent many times a second: a datagram of a game under way stays small
  // however long the game has run.
  Inputs in;
  in.Frame = 1'000'000;
  // These lie +2, 0, -10 and -1 from the frame, and DigestsKnown lies -20 from it, so small
  // distances both ways have to fit in one byte.
  in.Known = {1'000'002, 1'000'000, 999'990, 999'999};
  in.DigestsKnown = 999'980;
  // 4 of header, 4 for the frame itself, 1 for which ships and digests come, 4 for what is known
  // of the four ships and 1 for the digests known: 14 bytes.
  EXPECT_EQ(Bytes(in).size(), 4u + 4 + 1 + 4 + 1);
  in.Ships[1] = Runs(999'995, {{0x001, 3}, {0x401, 2}});
  // The ship adds one byte for its first frame, one for the number of runs, and three for each
  // run, two of mask and one of length: 22 bytes in all.
  EXPECT_EQ(Bytes(in).size(), 4u + 4 + 1 + 4 + (1 + 1 + 2 * 3) + 1);
}

TEST(Wire, RefusesWhatIsNotExactlyAMessage) {
  struct Case {
    const char* What;
    std::function<void(std::vector<uint8_t>&)> Spoil;
    DecodeResult Expected;
  };
  // Each case has to give the same result for whichever kind it is applied to, so they touch only
  // the length and the four header bytes. The kinds are numbered from 1, so 7 is just past the six
  // there are; a seventh kind would need that case moved up.
  const std::vector<Case> cases = {
      {"empty", [](auto& b) { b.clear(); }, DecodeResult::BadSize},
      {"header only", [](auto& b) { b.resize(4); }, DecodeResult::BadSize},
      {"one byte short", [](auto& b) { b.pop_back(); }, DecodeResult::BadSize},
      {"one byte long", [](auto& b) { b.push_back(0); }, DecodeResult::BadSize},
      {"oversized", [](auto& b) { b.resize(kMaxMessageSize + 1); }, DecodeResult::BadSize},
      {"not our magic", [](auto& b) { b[0] = 'X'; }, DecodeResult::NotOurs},
      {"another version", [](auto& b) { b[2] = kProtocolVersion + 1; }, DecodeResult::OtherVersion},
      {"an older version", [](auto& b) { b[2] = kProtocolVersion - 1; }, DecodeResult::OtherVersion},
      {"unknown kind", [](auto& b) { b[3] = 0; }, DecodeResult::BadKind},
      {"kind past the last", [](auto& b) { b[3] = 7; }, DecodeResult::BadKind},
  };
  // Every kind of a fixed size, and the controls, which carry their own counts.
  const std::vector<Message> kinds = {Hello{1, false}, Welcome{2, 2}, FullStart(),
                                      Introduce{},     Typical(),     Abort{AbortReason::Left, 2, 1}};
  for (const Message& kind : kinds) {
    for (const Case& c : cases) {
      // Encoded afresh for each case, because Spoil changes the bytes in place.
      std::vector<uint8_t> b = Bytes(kind);
      c.Spoil(b);
      Message m;
      EXPECT_EQ(Decode(b, m), c.Expected) << c.What << ", kind " << kind.index();
    }
  }
}

TEST(Wire, RefusesControlsThatDoNotAddUp) {
  // Typical()'s bytes: 4 of header, the frame at 4, which ships and whether
  // digests come at 8, what the sender has at 9..12, ship 1 from 13 (its
  // first frame, 2 runs of mask and length at 15 and 18), ship 2 from 21 (1
  // run at 23), the digests from 26 (count at 27, 2 of 11 bytes), and what
  // the host has of the sender's digests at 50.
  const std::vector<uint8_t> typical = Bytes(Typical());
  // Guards the offsets used below: if the layout or Typical() changes, the test stops here instead
  // of spoiling the wrong bytes.
  ASSERT_EQ(typical.size(), 51u);
  // Bits 0 and 1 stand for ships 1 and 2, and bit 4 says that digests come. Bits 2 and 3 are for
  // the other two ships, and those above bit 4 must be clear.
  ASSERT_EQ(typical[8], 0x13);
  struct Case {
    const char* What;
    std::function<void(std::vector<uint8_t>&)> Spoil;
    std::optional<DecodeResult> Expected;  // none: refused, whichever way the bytes are misread
  };
  // Numbers of several bytes go low byte first, so byte 7 is the top of the frame: 0x80 there
  // turns 100 into 0x80000064, past 2^31-1. In the same way bytes 19 and 24 are the upper halves
  // of two masks. Clearing the digests' bit ends in BadSize because their bytes are then left over
  // at the end.
  const std::vector<Case> cases = {
      {"cut short", [](auto& b) { b.pop_back(); }, DecodeResult::BadSize},
      {"cut in a run", [](auto& b) { b.resize(19); }, DecodeResult::BadSize},
      {"cut in a digest", [](auto& b) { b.resize(40); }, DecodeResult::BadSize},
      {"a trailing byte", [](auto& b) { b.push_back(0); }, DecodeResult::BadSize},
      {"a ship said to come that does not", [](auto& b) { b[8] |= 0x04; }, std::nullopt},
      {"the digests said not to come", [](auto& b) { b[8] &= 0x0F; }, DecodeResult::BadSize},
      {"a frame past 2^31-1", [](auto& b) { b[7] = 0x80; }, DecodeResult::BadField},
      {"a ship past the fourth", [](auto& b) { b[8] |= 0x20; }, DecodeResult::BadField},
      {"every bit of the ships and digests", [](auto& b) { b[8] = 0xFF; }, DecodeResult::BadField},
      {"no runs", [](auto& b) { b[14] = 0; }, DecodeResult::BadField},
      {"more runs than any message has", [](auto& b) { b[14] = kMostRuns + 1; }, DecodeResult::BadField},
      {"a run of no frames", [](auto& b) { b[17] = 0; }, DecodeResult::BadField},
      {"a control past Escape", [](auto& b) { b[19] |= 0x08; }, DecodeResult::BadField},
      {"a mask's top bit", [](auto& b) { b[24] = 0x80; }, DecodeResult::BadField},
      {"no digests", [](auto& b) { b[27] = 0; }, DecodeResult::BadField},
      {"more digests than any message has", [](auto& b) { b[27] = kMostDigests + 1; }, DecodeResult::BadField},
      // A frame number's varint that never ends within the longest there is.
      {"a frame number of six bytes",
       [](auto& b) {
         // Known[0] equals the frame, so byte 9 is a difference of 0. Setting its top bit says
         // that another byte follows without changing the value, so it is the length alone that is
         // refused.
         b[9] = 0x80;
         b.insert(b.begin() + 10, {0x80, 0x80, 0x80, 0x80, 0x00});
       },
       DecodeResult::BadField},
      // The same number in two bytes as in one: the bytes would not come back as they went.
      {"a frame number longer than it needs",
       [](auto& b) {
         b[9] = 0x80;
         b.insert(b.begin() + 10, 0x00);
       },
       DecodeResult::BadField},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = typical;
    c.Spoil(b);
    Message m;
    const DecodeResult result = Decode(b, m);
    if (c.Expected) {
      EXPECT_EQ(result, *c.Expected) << c.What;
    } else {
      // Ship 3's controls would be read out of the digests' bytes, so which check fails first
      // depends on what those happen to hold. Any refusal will do.
      EXPECT_NE(result, DecodeResult::Ok) << c.What;
    }
  }

  // Frame numbers that the encoding carries but no game has.
  const auto inputs = [](auto change) {
    // Starts from a message that decodes, so the one change is the only reason for a refusal.
    Inputs in = Typical();
    change(in);
    return in;
  };
  // Ship 2 has three frames, so starting at kMaxFrame - 1 takes the last to kMaxFrame + 1. The two
  // digests starting at kMaxFrame overrun by one as well. Frame 0 is refused because controls and
  // digests begin at frame 1.
  const std::vector<std::pair<const char*, Inputs>> outOfRange = {
      {"known past 2^31-1", inputs([](Inputs& in) { in.Known[2] = kMaxFrame + 1; })},
      {"digests known past 2^31-1", inputs([](Inputs& in) { in.DigestsKnown = kMaxFrame + 1; })},
      {"controls of frame 0", inputs([](Inputs& in) { in.Ships[1].First = 0; })},
      {"controls running past 2^31-1", inputs([](Inputs& in) { in.Ships[1].First = kMaxFrame - 1; })},
      {"a digest of frame 0", inputs([](Inputs& in) { in.DigestsFrom = 0; })},
      {"digests running past 2^31-1", inputs([](Inputs& in) { in.DigestsFrom = kMaxFrame; })},
  };
  for (const auto& [what, in] : outOfRange) {
    Message m;
    EXPECT_EQ(Decode(Bytes(in), m), DecodeResult::BadField) << what;
  }
}

TEST(Wire, RefusesFieldsOutOfRangeInEveryKind) {
  const auto start = [](auto change) {
    StartGame s = FullStart();
    change(s);
    return Message(s);
  };
  // Takes the ship's number, counted from 1, so ship must be 1 to 4. The other slots stay empty.
  const auto introduce = [](size_t ship, uint32_t address, uint16_t port) {
    Introduce m;
    m.Address[ship - 1] = address;
    m.Port[ship - 1] = port;
    return Message(m);
  };
  // A welcome names ship 2 up to the count, or 0 for a watcher, and the count is 2 to 4. An
  // address and its port come together or not at all. An abort's reason runs from 1 to 4, and ship
  // 0 is accepted for OutOfStep but not for the other three.
  const std::vector<std::pair<const char*, Message>> cases = {
      {"welcome to ship 1", Welcome{1, 2}},
      {"welcome past the count", Welcome{3, 2}},
      {"welcome to five ships", Welcome{2, 5}},
      {"welcome a watcher to one ship", Welcome{0, 1}},
      {"start with one ship", start([](StartGame& s) { s.ShipCount = 1; })},
      {"start with a long input delay", start([](StartGame& s) { s.InputDelay = kMaxInputDelay + 1; })},
      {"start with an unbound control", start([](StartGame& s) { s.Bindings[1][4] = 0; })},
      {"start binding a ship that does not play", start([](StartGame& s) { s.Bindings[3][0] = 5; })},
      {"start with too many random values", start([](StartGame& s) { s.RandomCount = kMaxRandomValues + 1; })},
      {"start with a random value of 1", start([](StartGame& s) { s.Random[0] = 1.0; })},
      {"start with a negative random value", start([](StartGame& s) { s.Random[1] = -0.0001; })},
      {"start with a random value past the count", start([](StartGame& s) { s.Random[5] = 0.5; })},
      {"start with a random NaN", start([](StartGame& s) { s.Random[0] = std::nan(""); })},
      {"start with a seed of infinity",
       start([](StartGame& s) { s.SeedBits = std::bit_cast<uint32_t>(std::numeric_limits<float>::infinity()); })},
      {"start with no end past 2^31-1", start([](StartGame& s) { s.Frames = kMaxFrame + 1; })},
      {"start with a pilot of no level", start([](StartGame& s) { s.Pilots[0] = kPilotLevelCount + 1; })},
      {"start with a pilot for a ship that does not play", start([](StartGame& s) { s.Pilots[3] = 1; })},
      {"introduce the host", introduce(1, 0x7F000001, 26112)},
      {"introduce an address without a port", introduce(2, 0x7F000001, 0)},
      {"introduce a port without an address", introduce(3, 0, 26112)},
      {"abort for no reason", Abort{static_cast<AbortReason>(0), 2, 1}},
      {"abort for a reason past the last", Abort{static_cast<AbortReason>(5), 2, 1}},
      {"abort naming ship 5", Abort{AbortReason::Left, 5, 1}},
      {"leaving naming ship 0", Abort{AbortReason::Left, 0, 1}},
      {"silence naming ship 0", Abort{AbortReason::Silent, 0, 1}},
      {"the host lost by ship 0", Abort{AbortReason::LostHost, 0, 1}},
      {"leaving with groups of games", Abort{AbortReason::Left, 2, 1, {1, 2, 0, 0}}},
      {"leaving in a part of the state", Abort{AbortReason::Left, 2, 1, {}, 1}},
      {"the host lost in a part of the state", Abort{AbortReason::LostHost, 3, 1, {}, 2}},
      {"out of step in a fifth game", Abort{AbortReason::OutOfStep, 0, 75, {1, 2, 3, 5}}},
      {"out of step in a part past the last", Abort{AbortReason::OutOfStep, 0, 75, {1, 2, 0, 0}, kDigestParts + 1}},
      {"abort at a frame past 2^31-1", Abort{AbortReason::Left, 2, kMaxFrame + 1}},
  };
  for (const auto& [what, message] : cases) {
    Message m;
    EXPECT_EQ(Decode(Bytes(message), m), DecodeResult::BadField) << what;
  }
  // Truth values are 0 or 1, and unused bytes 0.
  const std::vector<std::pair<const char*, std::function<std::vector<uint8_t>()>>> bytes = {
      {"help keys of 2",
       [] {
         // HelpKeys is a truth value and could not hold a 2, so the encoded byte is changed
         // instead.
         auto b = Bytes(FullStart());
         b[5] = 2;
         return b;
       }},
      {"watching of 2",
       [] {
         // The header's 4 bytes and the 8 of the 64-bit number come first, which puts Watch at
         // byte 12.
         auto b = Bytes(Hello{1, false});
         b[12] = 2;
         return b;
       }},
      {"a hello's unused byte",
       [] {
         auto b = Bytes(Hello{1, true});
         b[15] = 1;
         return b;
       }},
      {"a welcome's unused byte",
       [] {
         auto b = Bytes(Welcome{2, 2});
         b[7] = 1;
         return b;
       }},
      {"an abort's unused byte",
       [] {
         auto b = Bytes(Abort{AbortReason::Left, 2, 1});
         b[7] = 1;
         return b;
       }},
  };
  for (const auto& [what, make] : bytes) {
    Message m;
    EXPECT_EQ(Decode(make(), m), DecodeResult::BadField) << what;
  }
}

TEST(Wire, TheFuzzSeedsAreMessagesOfThisVersion) {
  // A seed the decoder refuses at once leads the fuzzer nowhere: a new
  // version needs seeds of its own, and the one other version's seed stays
  // just past this one.
  namespace fs = std::filesystem;
  // The build has to define this macro as the path of the seeds' folder.
  const fs::path folder = SKIRMORA_NET_SEEDS;
  std::vector<size_t> kinds;
  int seeds = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::ifstream file(entry.path(), std::ios::binary);
    // istreambuf_iterator takes the bytes as they are, whereas istream_iterator would skip those
    // that look like white space. Opening the file as binary matters too, since text mode can
    // translate line ends on some platforms.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::string name = entry.path().filename().string();
    ++seeds;
    Message m;
    const DecodeResult result = Decode(bytes, m);
    if (name == "bad_version.bin") {
      EXPECT_EQ(result, DecodeResult::OtherVersion);
      // Makes sure there is a third byte to look at before the version is read from it.
      ASSERT_GE(bytes.size(), 3u);
      EXPECT_EQ(bytes[2], kProtocolVersion + 1);
      // Counted as a seed but not as a kind, so it cannot hide that a kind has no valid seed.
      continue;
    }
    ASSERT_EQ(result, DecodeResult::Ok) << name;
    kinds.push_back(m.index());
  }
  // Without this an empty folder would be reported only as a lack of each kind.
  EXPECT_GT(seeds, 0) << folder;
  // Goes through the alternatives of Message itself, so a kind added there fails this test until
  // it has a seed.
  for (size_t kind = 0; kind < std::variant_size_v<Message>; ++kind) {
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), kind), kinds.end()) << "no seed of kind " << kind;
  }
}

TEST(Addresses, OnlyDottedFourAndPortsInRange) {
  struct Case {
    const char* Text;
    bool Ok;
    uint32_t Address;
    uint16_t Port;
  };
  const Case cases[] = {
      {"127.0.0.1:26112", true, 0x7F000001, 26112},
      {"192.168.0.10:1", true, 0xC0A8000A, 1},
      {"255.255.255.255:65535", true, 0xFFFFFFFF, 65535},
      {"127.0.0.1", false, 0, 0},
      {"127.0.0.1:", false, 0, 0},
      {"127.0.0.1:0", false, 0, 0},
      {"127.0.0.1:65536", false, 0, 0},
      {"127.0.0.1:+5", false, 0, 0},
      {"127.0.0.1:26112x", false, 0, 0},
      {"256.0.0.1:26112", false, 0, 0},
      {"1.2.3:26112", false, 0, 0},
      {"1.2.3.4.5:26112", false, 0, 0},
      {"1..3.4:26112", false, 0, 0},
      {"0001.2.3.4:26112", false, 0, 0},
      {"localhost:26112", false, 0, 0},
      {" 1.2.3.4:26112", false, 0, 0},
  };
  for (const Case& c : cases) {
    Endpoint e;
    std::string error;
    ASSERT_EQ(ParseEndpoint(c.Text, e, error), c.Ok) << c.Text;
    if (!c.Ok) {
      // A refusal has to come with a message. What is left in the endpoint is not checked, so a
      // caller should not count on it.
      EXPECT_FALSE(error.empty()) << c.Text;
      continue;
    }
    EXPECT_EQ(e.Address, c.Address) << c.Text;
    EXPECT_EQ(e.Port, c.Port) << c.Text;
    // The text has to come back exactly, so an address accepted in this table must be written the
    // way Text() writes it.
    EXPECT_EQ(e.Text(), c.Text);
  }
}

}  // namespace
}  // namespace skirmora::net
