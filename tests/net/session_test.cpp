// A host session against a machine that breaks the rules: whatever it
// sends out of place, out of order, in another version or malformed is
// dropped and counted, and it never takes a ship it was not given; a
// machine that turns up once the game runs is turned away.
#include "net/session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "relay.h"
#include "setup/headless_game.h"

namespace skirmora::net {
namespace {

using Clock = std::chrono::steady_clock;

class Rogue {
 public:
  explicit Rogue(uint16_t port, uint32_t version = kProtocolVersion) {
    std::string error;
    transport_ = Transport::Connect({0x7F000001, port}, version, error);
    EXPECT_TRUE(transport_) << error;
  }
  void Send(const Message& m) {
    Buffer b;
    const size_t n = Encode(m, b);
    SendBytes(std::vector<uint8_t>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)));
  }
  void SendBytes(const std::vector<uint8_t>& bytes) {
    transport_->Send(0, bytes);
    transport_->Flush();
  }
  // Serves both ends until `done` holds (or two seconds pass); keeps what arrived.
  bool Until(Session& host, const std::function<bool()>& done) {
    const auto end = Clock::now() + std::chrono::seconds(2);
    while (!done()) {
      if (Clock::now() > end) return false;
      host.Poll(1);
      Transport::Event e;
      while (transport_->Poll(e, 1)) {
        if (e.Type == Transport::EventType::Connected) connected = true;
        if (e.Type == Transport::EventType::Disconnected) refused = e.Data, gone = true;
        if (e.Type == Transport::EventType::Received) {
          Message m;
          if (Decode(e.Bytes, m) == DecodeResult::Ok) received.push_back(m);
        }
      }
    }
    return true;
  }

  bool connected = false;
  bool gone = false;
  uint32_t refused = 0;
  std::vector<Message> received;

 private:
  std::unique_ptr<Transport> transport_;
};

constexpr uint64_t kRules = 0xABCDEF;

TEST(HostSession, DropsAndCountsWhatBreaksTheRules) {
  const uint16_t port = testing::FreeUdpPort();
  std::string error;
  auto host = Session::Host(port, kRules, 2, error);
  ASSERT_TRUE(host) << error;
  Rogue rogue(port);
  ASSERT_TRUE(rogue.Until(*host, [&] { return rogue.connected; }));

  // Before its hello: garbage, another version, and controls it has no ship for.
  rogue.SendBytes({1, 2, 3});
  std::vector<uint8_t> other(20, 0);
  other[0] = 'S', other[1] = 'k', other[2] = kProtocolVersion + 1, other[3] = 4;
  rogue.SendBytes(other);
  rogue.Send(Controls{1, {0, 1, 0, 0}, false});
  ASSERT_TRUE(rogue.Until(*host, [&] { return host->Stats().Dropped() == 3; }));
  EXPECT_EQ(host->Stats().Malformed, 1u);
  EXPECT_EQ(host->Stats().OtherVersion, 1u);
  EXPECT_EQ(host->Stats().Unexpected, 1u);
  EXPECT_EQ(host->Clients(), 0);

  // Its hello gives it ship 2; a second hello changes nothing.
  rogue.Send(Hello{kRules});
  rogue.Send(Hello{kRules});
  ASSERT_TRUE(rogue.Until(*host, [&] { return host->Stats().Unexpected == 2; }));
  EXPECT_TRUE(host->Full());
  ASSERT_TRUE(rogue.Until(*host, [&] { return !rogue.received.empty(); }));
  EXPECT_EQ(std::get<Welcome>(rogue.received[0]).Ship, 2);

  StartGame start;
  for (auto& ship : start.Bindings) ship.fill(0);
  for (size_t s = 0; s < 2; ++s) start.Bindings[s].fill(30);
  host->Begin(start);
  // In the game: a frame ahead of its turn, controls of the host's ship, a
  // second start of its own, a hash of no frame hashed yet.
  rogue.Send(Controls{5, {0, 1, 0, 0}, false});
  rogue.Send(Controls{1, {1, 0, 0, 0}, false});
  rogue.Send(start);
  rogue.Send(StateHash{75, 1});
  ASSERT_TRUE(rogue.Until(*host, [&] { return host->Stats().Dropped() == 8; }));
  EXPECT_EQ(host->Stats().OutOfOrder, 2u);
  EXPECT_EQ(host->Stats().Unexpected, 4u);
  // Its frame 1 in turn is taken; the same frame again is a replay.
  rogue.Send(Controls{1, {0, 1, 0, 0}, false});
  rogue.Send(Controls{1, {0, 1, 0, 0}, false});
  ASSERT_TRUE(rogue.Until(*host, [&] { return host->Stats().Dropped() == 9; }));
  EXPECT_EQ(host->Stats().OutOfOrder, 3u);
  EXPECT_EQ(host->State(), Session::Phase::Playing);

  // A machine that turns up now is turned away as one too many.
  Rogue late(port);
  ASSERT_TRUE(late.Until(*host, [&] { return late.gone; }));
  EXPECT_EQ(late.refused, kRefusedFull);
  EXPECT_EQ(host->Stats().Strangers, 1u);
  EXPECT_EQ(host->State(), Session::Phase::Playing);
}

TEST(HostSession, RefusesOtherRulesAndOtherVersionsBeforeTheGame) {
  const uint16_t port = testing::FreeUdpPort();
  std::string error;
  auto host = Session::Host(port, kRules, 3, error);
  ASSERT_TRUE(host) << error;
  Rogue otherRules(port);
  ASSERT_TRUE(otherRules.Until(*host, [&] { return otherRules.connected; }));
  otherRules.Send(Hello{kRules + 1});
  ASSERT_TRUE(otherRules.Until(*host, [&] { return otherRules.gone; }));
  EXPECT_EQ(otherRules.refused, kRefusedVersion);

  Rogue otherVersion(port, kProtocolVersion + 1);
  ASSERT_TRUE(otherVersion.Until(*host, [&] { return otherVersion.gone; }));
  EXPECT_EQ(otherVersion.refused, kRefusedVersion);
  EXPECT_EQ(host->Clients(), 0);
}

TEST(Lockstep, MachinesThatComputeAnotherGameStopAtTheHashedFrame) {
  const uint16_t port = testing::FreeUdpPort();
  std::string error;
  auto host = Session::Host(port, kRules, 2, error);
  ASSERT_TRUE(host) << error;
  auto client = Session::Join({0x7F000001, port}, kRules, error);
  ASSERT_TRUE(client) << error;
  const auto end = Clock::now() + std::chrono::seconds(5);
  while (client->Ship() == 0 && Clock::now() < end) host->Poll(1), client->Poll(1);
  ASSERT_TRUE(host->Full());
  StartGame start;
  for (auto& ship : start.Bindings) ship.fill(0);
  for (size_t s = 0; s < 2; ++s) start.Bindings[s].fill(static_cast<uint8_t>(30 + s));
  host->Begin(start);
  while (client->State() != Session::Phase::Playing && Clock::now() < end) client->Poll(1);
  ASSERT_EQ(client->State(), Session::Phase::Playing) << client->Problem();

  // The same controls, but the client's game is one pixel off from the start.
  HeadlessGame a, b;
  for (HeadlessGame* g : {&a, &b}) g->State.ShipCount = 2;
  b.State.World.Ships[1].X = 1;
  host->Attach(a.State);
  client->Attach(b.State);
  const auto play = [](Session& s, Game& g) {
    KeyStateArray keys{};
    for (int f = 0; f < 3 * kHashInterval && s.State() == Session::Phase::Playing; ++f) {
      keys.fill(0);
      s.PressControls(g, keys);
    }
  };
  std::thread other([&] { play(*host, a.State); });
  play(*client, b.State);
  other.join();
  for (Session* s : {host.get(), client.get()}) {
    EXPECT_EQ(s->State(), Session::Phase::Failed);
    EXPECT_NE(s->Problem().find("out of step at frame 75"), std::string::npos) << s->Problem();
  }
}

}  // namespace
}  // namespace skirmora::net
