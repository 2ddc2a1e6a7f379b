#pragma once
// A UDP relay on 127.0.0.1 that treats datagrams the way a bad network
// does: it drops some, sends some twice and holds each for a while, so they
// also arrive out of order. Seeded: the same run every time.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace skirmora::net::testing {

struct Weather {
  double Drop = 0.05;
  double Duplicate = 0.05;
  int32_t MinDelayMs = 0;
  int32_t MaxDelayMs = 60;
  uint64_t Seed = 1;
};

class Relay {
 public:
  // Listens on `port` and forwards to 127.0.0.1:`to`, one upstream socket
  // per client so that the host sees each as its own machine.
  Relay(uint16_t port, uint16_t to, Weather weather);
  ~Relay();
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // Loses everything, both ways, for the next `length`: a cable pulled.
  void Cut(std::chrono::milliseconds length) {
    cutUntil_ = (std::chrono::steady_clock::now() + length).time_since_epoch().count();
  }

  uint64_t Forwarded() const { return forwarded_; }
  uint64_t Dropped() const { return dropped_; }

 private:
  void Run(uint16_t port, uint16_t to);

  Weather weather_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> forwarded_{0};
  std::atomic<uint64_t> dropped_{0};
  std::atomic<std::chrono::steady_clock::rep> cutUntil_{0};
  std::thread thread_;
};

// A UDP port on this machine that nothing uses right now.
uint16_t FreeUdpPort();

}  // namespace skirmora::net::testing
