// The messages' bytes: every kind comes back as it went, and the decoder
// refuses whatever is not exactly one of them.
#include "net/wire.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "net/transport.h"

namespace skirmora::net {
namespace {

StartGame FullStart() {
  StartGame s;
  s.ShipCount = 3;
  s.HelpKeys = true;
  s.InputDelay = 3;
  s.Frames = 5000;
  s.SeedBits = std::bit_cast<uint32_t>(1234.5f);
  for (size_t ship = 0; ship < 3; ++ship) {
    for (size_t c = 0; c < 10; ++c) s.Bindings[ship][c] = static_cast<uint8_t>(1 + ship * 10 + c);
  }
  s.RandomCount = 2;
  s.Random[0] = 0.25;
  s.Random[1] = 0.9999;
  s.Pilots = {0, 3, 1, 0};
  return s;
}

std::vector<uint8_t> Bytes(const Message& m) {
  Buffer buffer;
  const size_t n = Encode(m, buffer);
  return {buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n)};
}

TEST(Wire, EveryKindComesBackAsItWent) {
  const std::vector<Message> messages = {
      Hello{0xFEDCBA9876543210ULL},
      Welcome{4, 4},
      FullStart(),
      Controls{kMaxFrame, {0x3FF, 0, 0x155, 1}, true},
      StateHash{75, 0x0123456789ABCDEFULL},
      Abort{AbortReason::OutOfStep, 3, 750, {1, 1, 2, 1}},
      Abort{AbortReason::OutOfStep, 0, 750, {1, 2, 2, 0}},  // no majority: none named
  };
  for (const Message& m : messages) {
    const std::vector<uint8_t> bytes = Bytes(m);
    Message back;
    ASSERT_EQ(Decode(bytes, back), DecodeResult::Ok) << "kind " << m.index();
    ASSERT_EQ(back.index(), m.index());
    EXPECT_EQ(Bytes(back), bytes) << "kind " << m.index();
  }
  // Fields read back by value, not only by bytes.
  Message back;
  ASSERT_EQ(Decode(Bytes(FullStart()), back), DecodeResult::Ok);
  const StartGame& s = std::get<StartGame>(back);
  EXPECT_EQ(s.Bindings[2][9], 30);
  EXPECT_EQ(s.Random[1], 0.9999);
  EXPECT_EQ(std::bit_cast<float>(s.SeedBits), 1234.5f);
  EXPECT_EQ(s.Pilots[1], 3);
}

TEST(Wire, RefusesWhatIsNotExactlyAMessage) {
  const std::vector<uint8_t> controls = Bytes(Controls{7, {1, 2, 0, 0}, false});
  struct Case {
    const char* What;
    std::function<void(std::vector<uint8_t>&)> Spoil;
    DecodeResult Expected;
  };
  const std::vector<Case> cases = {
      {"empty", [](auto& b) { b.clear(); }, DecodeResult::BadSize},
      {"header only", [](auto& b) { b.resize(4); }, DecodeResult::BadSize},
      {"one byte short", [](auto& b) { b.pop_back(); }, DecodeResult::BadSize},
      {"one byte long", [](auto& b) { b.push_back(0); }, DecodeResult::BadSize},
      {"oversized", [](auto& b) { b.resize(kMaxMessageSize + 1); }, DecodeResult::BadSize},
      {"not our magic", [](auto& b) { b[0] = 'X'; }, DecodeResult::NotOurs},
      {"another version", [](auto& b) { b[2] = kProtocolVersion + 1; }, DecodeResult::OtherVersion},
      {"unknown kind", [](auto& b) { b[3] = 0; }, DecodeResult::BadKind},
      {"kind past the last", [](auto& b) { b[3] = 7; }, DecodeResult::BadKind},
      {"frame 0", [](auto& b) { b[4] = 0; }, DecodeResult::BadField},
      {"frame past 2^31-1", [](auto& b) { b[7] = 0x80; }, DecodeResult::BadField},
      {"an eleventh control", [](auto& b) { b[9] = 0x04; }, DecodeResult::BadField},
      {"escape neither 0 nor 1", [](auto& b) { b[16] = 2; }, DecodeResult::BadField},
      {"an unused byte set", [](auto& b) { b[19] = 1; }, DecodeResult::BadField},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = controls;
    c.Spoil(b);
    Message m;
    EXPECT_EQ(Decode(b, m), c.Expected) << c.What;
  }
}

TEST(Wire, RefusesFieldsOutOfRangeInEveryKind) {
  const auto start = [](auto change) {
    StartGame s = FullStart();
    change(s);
    return Message(s);
  };
  const std::vector<std::pair<const char*, Message>> cases = {
      {"welcome to ship 1", Welcome{1, 2}},
      {"welcome past the count", Welcome{3, 2}},
      {"welcome to five ships", Welcome{2, 5}},
      {"start with one ship", start([](StartGame& s) { s.ShipCount = 1; })},
      {"start with no input delay", start([](StartGame& s) { s.InputDelay = 0; })},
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
      {"start with a pilot of no level", start([](StartGame& s) { s.Pilots[0] = kPilotLevelCount + 1; })},
      {"start with a pilot for a ship that does not play", start([](StartGame& s) { s.Pilots[3] = 1; })},
      {"hash of frame 0", StateHash{0, 1}},
      {"abort for no reason", Abort{static_cast<AbortReason>(0), 2, 1}},
      {"abort naming ship 5", Abort{AbortReason::Left, 5, 1}},
      {"leaving naming ship 0", Abort{AbortReason::Left, 0, 1}},
      {"leaving with groups of games", Abort{AbortReason::Left, 2, 1, {1, 2, 0, 0}}},
      {"out of step in a fifth game", Abort{AbortReason::OutOfStep, 0, 75, {1, 2, 3, 5}}},
  };
  for (const auto& [what, message] : cases) {
    Message m;
    EXPECT_EQ(Decode(Bytes(message), m), DecodeResult::BadField) << what;
  }
  // The start's help-keys byte is a truth value.
  std::vector<uint8_t> b = Bytes(FullStart());
  b[5] = 2;
  Message m;
  EXPECT_EQ(Decode(b, m), DecodeResult::BadField);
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
      EXPECT_FALSE(error.empty()) << c.Text;
      continue;
    }
    EXPECT_EQ(e.Address, c.Address) << c.Text;
    EXPECT_EQ(e.Port, c.Port) << c.Text;
    EXPECT_EQ(e.Text(), c.Text);
  }
}

}  // namespace
}  // namespace skirmora::net
