// net_relay PORT TO_PORT SECONDS: forwards 127.0.0.1:PORT to 127.0.0.1:TO_PORT
// for SECONDS through the tests' bad network (5 % lost, 5 % doubled, each
// held 0 to 60 ms), then prints what it forwarded and lost.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "relay.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: net_relay PORT TO_PORT SECONDS\n", stderr);
    return 2;
  }
  using skirmora::net::testing::Relay;
  Relay relay(static_cast<uint16_t>(std::atoi(argv[1])), static_cast<uint16_t>(std::atoi(argv[2])), {});
  std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[3])));
  std::printf("{\"forwarded\": %llu, \"dropped\": %llu}\n", static_cast<unsigned long long>(relay.Forwarded()),
              static_cast<unsigned long long>(relay.Dropped()));
  return 0;
}
