/*
 * Reads datagrams on a front port and on one upstream socket per client, and puts the survivors in
 * a queue ordered by the time they are due. A single thread runs the whole loop and owns its
 * sockets, client list and queue. Other threads reach it only through the atomics for stopping,
 * cutting and counting. Traffic in both directions goes through the same loss, duplication and
 * delay step.
 */
#include "relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <queue>
#include <random>
#include <stdexcept>
#include <vector>

namespace skirmora::net::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Port 0 lets the kernel pick a free port, as the upstream sockets need.
int Socket(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) throw std::runtime_error("no UDP socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    throw std::runtime_error("relay port taken");
  }
  return fd;
}

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

struct Held {
  Clock::time_point Due;
  uint64_t Order;
  int Fd;
  sockaddr_in To;
  std::vector<uint8_t> Bytes;
  // Used with std::greater, this puts the earliest due datagram on top. Equal times fall back to
  // arrival, so order 3 leaves before order 4.
  bool operator>(const Held& o) const { return Due != o.Due ? Due > o.Due : Order > o.Order; }
};

struct Client {
  sockaddr_in Address;
  int Upstream;
};

}  // namespace

// The port is released before returning, so nothing reserves it for the caller.
uint16_t FreeUdpPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

Relay::Relay(uint16_t port, uint16_t to, Weather weather) : weather_(weather) {
  const int probe = Socket(port);  // fail here, in the test's thread, if the port is taken
  close(probe);
  thread_ = std::thread([this, port, to] { Run(port, to); });
}

Relay::~Relay() {
  stop_ = true;
  thread_.join();
}

void Relay::Run(uint16_t port, uint16_t to) {
  const int front = Socket(port);
  const sockaddr_in host = Loopback(to);
  std::vector<Client> clients;
  std::priority_queue<Held, std::vector<Held>, std::greater<>> held;
  std::mt19937_64 random(weather_.Seed);
  std::uniform_real_distribution<double> chance(0, 1);
  // Both ends are inclusive, and the minimum must not exceed the maximum.
  std::uniform_int_distribution<int32_t> delay(weather_.MinDelayMs, weather_.MaxDelayMs);
  uint64_t order = 0;
  uint8_t buffer[2048];

  const auto pass = [&](int fd, const sockaddr_in& dest, const uint8_t* data, size_t n) {
    if (Clock::now().time_since_epoch().count() < cutUntil_ || chance(random) < weather_.Drop) {
      ++dropped_;
      return;
    }
    const int copies = chance(random) < weather_.Duplicate ? 2 : 1;
    // Each copy draws its own delay. With delays of 50 ms and then 10 ms, the second copy leaves
    // first.
    for (int c = 0; c < copies; ++c) {
      held.push(Held{Clock::now() + std::chrono::milliseconds(delay(random)), order++, fd, dest,
                     std::vector<uint8_t>(data, data + n)});
    }
  };

  while (!stop_) {
    std::vector<pollfd> fds{{front, POLLIN, 0}};
    for (const Client& c : clients) fds.push_back({c.Upstream, POLLIN, 0});
    int wait = 5;
    if (!held.empty()) {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(held.top().Due - Clock::now()).count();
      // An overdue datagram gives a negative time, clamped to 0. The cap of 5 ms bounds how long a
      // stop request goes unnoticed.
      wait = static_cast<int>(std::clamp<long long>(ms, 0, 5));
    }
    poll(fds.data(), fds.size(), wait);
    if ((fds[0].revents & POLLIN) != 0) {
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = recvfrom(front, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n > 0) {
        const Client* client = nullptr;
        for (const Client& c : clients) {
          if (c.Address.sin_port == from.sin_port && c.Address.sin_addr.s_addr == from.sin_addr.s_addr) client = &c;
        }
        // The new upstream socket is not in this round's poll set; it is first polled on the next
        // turn.
        if (client == nullptr) clients.push_back({from, Socket(0)}), client = &clients.back();
        pass(client->Upstream, host, buffer, static_cast<size_t>(n));
      }
    }
    // Entry 0 is the front socket, so entry i belongs to client i - 1.
    for (size_t i = 1; i < fds.size(); ++i) {
      if ((fds[i].revents & POLLIN) == 0) continue;
      const ssize_t n = recv(clients[i - 1].Upstream, buffer, sizeof buffer, 0);
      if (n > 0) pass(front, clients[i - 1].Address, buffer, static_cast<size_t>(n));
    }
    while (!held.empty() && held.top().Due <= Clock::now()) {
      const Held& h = held.top();
      sendto(h.Fd, h.Bytes.data(), h.Bytes.size(), 0, reinterpret_cast<const sockaddr*>(&h.To), sizeof h.To);
      ++forwarded_;
      // Pop only after sending, since h refers into the queue.
      held.pop();
    }
  }
  // Datagrams still held at this point are discarded unsent and counted neither as forwarded nor
  // as dropped.
  for (const Client& c : clients) close(c.Upstream);
  close(front);
}

}  // namespace skirmora::net::testing
