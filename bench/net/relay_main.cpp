// net_relay PORT TO_PORT SECONDS [LOSS DOUBLED MIN_MS MAX_MS]: forwards
// 127.0.0.1:PORT to 127.0.0.1:TO_PORT for SECONDS through a bad network
// (by default the tests': 5 % lost, 5 % doubled, each held 0 to 60 ms; the
// holding applies each way, so the round trip is twice it), then prints
// what it forwarded and lost.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "relay.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 8) {
    std::fputs("usage: net_relay PORT TO_PORT SECONDS [LOSS DOUBLED MIN_MS MAX_MS]\n", stderr);
    return 2;
  }
  using skirmora::net::testing::Relay;
  skirmora::net::testing::Weather weather;
  if (argc == 8) {
    weather.Drop = std::atof(argv[4]);
    weather.Duplicate = std::atof(argv[5]);
    weather.MinDelayMs = std::atoi(argv[6]);
    weather.MaxDelayMs = std::atoi(argv[7]);
  }
  Relay relay(static_cast<uint16_t>(std::atoi(argv[1])), static_cast<uint16_t>(std::atoi(argv[2])), weather);
  std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[3])));
  std::printf("{\"forwarded\": %llu, \"dropped\": %llu}\n", static_cast<unsigned long long>(relay.Forwarded()),
              static_cast<unsigned long long>(relay.Dropped()));
  return 0;
}
