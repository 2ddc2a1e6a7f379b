// Two paths on this machine find each other by their descriptions alone
// and carry the game's datagrams both ways through their bridges, as the
// host's and a joiner's do across the internet.
#include "ice/ice_path.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace skirmora::ice {
namespace {

using Clock = std::chrono::steady_clock;

// A UDP socket on 127.0.0.1 standing in for the game's ENet one.
struct Socket {
  int Fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  uint16_t Port = 0;
  Socket() {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(Fd, reinterpret_cast<sockaddr*>(&a), &n);
    Port = ntohs(a.sin_port);
  }
  ~Socket() { close(Fd); }
  void SendTo(const net::Endpoint& to, const std::string& text) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(to.Address);
    a.sin_port = htons(to.Port);
    sendto(Fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // The next datagram within two seconds, and where it came from.
  std::string Receive(net::Endpoint* from = nullptr) const {
    const auto end = Clock::now() + std::chrono::seconds(2);
    char buffer[2048];
    while (Clock::now() < end) {
      sockaddr_in a{};
      socklen_t n = sizeof a;
      const ssize_t got = recvfrom(Fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&a), &n);
      if (got >= 0) {
        if (from != nullptr) *from = {ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
        return std::string(buffer, static_cast<size_t>(got));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
  }
};

bool Until(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (!done() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

TEST(IcePath, TwoPathsMeetByTheirDescriptionsAndBridgeTheGameBothWays) {
  Socket hostGame, joinerGame;
  std::string error;
  auto host = IcePath::Start(true, {}, hostGame.Port, error);
  ASSERT_TRUE(host) << error;
  auto joiner = IcePath::Start(false, {}, 0, error);
  ASSERT_TRUE(joiner) << error;
  ASSERT_TRUE(Until([&] { return host->Now() == IcePath::State::Ready && joiner->Now() == IcePath::State::Ready; },
                    std::chrono::seconds(10)));
  EXPECT_FALSE(host->SetRemote("not a description"));
  ASSERT_TRUE(host->SetRemote(joiner->LocalDescription()));
  ASSERT_TRUE(joiner->SetRemote(host->LocalDescription()));
  ASSERT_TRUE(
      Until([&] { return host->Now() == IcePath::State::Connected && joiner->Now() == IcePath::State::Connected; },
            std::chrono::seconds(15)));
  // On one machine every candidate is a host candidate: a direct path.
  EXPECT_EQ(joiner->Kind(), PathKind::Direct);

  // The joiner's game speaks to its bridge; the host's game hears it from
  // the host's bridge, and its answer comes back the same way.
  joinerGame.SendTo(joiner->Bridge(), "hello");
  net::Endpoint from;
  EXPECT_EQ(hostGame.Receive(&from), "hello");
  EXPECT_EQ(from.Port, host->Bridge().Port);
  hostGame.SendTo(from, "welcome");
  EXPECT_EQ(joinerGame.Receive(), "welcome");
  // A third socket on this machine is not the game the bridge serves.
  Socket stranger;
  stranger.SendTo(joiner->Bridge(), "forged");
  EXPECT_EQ(hostGame.Receive(), "");
}

}  // namespace
}  // namespace skirmora::ice
