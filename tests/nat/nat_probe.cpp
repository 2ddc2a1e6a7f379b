// A few UDP errands run inside the namespaces of the NAT rig, to find out
// what a home's router really does to a machine's datagrams:
//
//   nat_probe stun PORT SERVER...
//       From local PORT, one STUN binding request to each SERVER (a.b.c.d:p):
//       prints "mapped SERVER a.b.c.d:p" per server, as the server saw us.
//   nat_probe reflect SECONDS LISTEN OTHER_PORT OTHER_ADDRESS
//       Answers each datagram to LISTEN three times: from LISTEN itself, from
//       OTHER_PORT of LISTEN's address and from OTHER_ADDRESS (a.b.c.d:p), so
//       the asker learns which of them its router lets in.
//   nat_probe ask PORT REFLECTOR
//       From local PORT, asks REFLECTOR; prints "heard same|port|address"
//       for each answer that came in.
//   nat_probe punch PORT STUN MINE THEIRS DELAY_MS
//       Learns this machine's mapped address from STUN, writes it to the file
//       MINE, waits for the other machine's in the file THEIRS, waits
//       DELAY_MS more, then both send to each other's mapped address. Exits 0
//       only when each heard the other.
//
// Every wait is bounded; exit code 1 is "did not happen", 2 a bad call.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

[[noreturn]] void Usage(const std::string& why) {
  std::fprintf(stderr, "nat_probe: %s\n", why.c_str());
  std::exit(2);
}

std::optional<sockaddr_in> ParseAddress(const std::string& text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &a.sin_addr) != 1) return std::nullopt;
  char* end = nullptr;
  const long port = std::strtol(text.c_str() + colon + 1, &end, 10);
  if (*end != '\0' || port <= 0 || port > 65535) return std::nullopt;
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

sockaddr_in Address(const std::string& text) {
  const auto a = ParseAddress(text);
  if (!a) Usage("not an address:port: " + text);
  return *a;
}

std::string Text(const sockaddr_in& a) {
  char ip[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
  return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

uint16_t Port(const std::string& text) {
  char* end = nullptr;
  const long port = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || port <= 0 || port > 65535) Usage("not a port: " + text);
  return static_cast<uint16_t>(port);
}

int Bound(const sockaddr_in& at) {
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0 || bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
    std::fprintf(stderr, "nat_probe: cannot bind %s: %s\n", Text(at).c_str(), std::strerror(errno));
    std::exit(2);
  }
  return s;
}

int BoundPort(uint16_t port) {
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  any.sin_port = htons(port);
  return Bound(any);
}

void Send(int s, const sockaddr_in& to, const std::string& data) {
  // A refused or unroutable datagram is the very thing a probe finds out: no error.
  sendto(s, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// One datagram within `wait`, or nothing.
std::optional<std::string> Receive(int s, milliseconds wait, sockaddr_in& from) {
  pollfd p{s, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return std::nullopt;
  char buffer[1500];
  socklen_t length = sizeof from;
  const ssize_t n = recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
  if (n < 0) return std::nullopt;
  return std::string(buffer, static_cast<size_t>(n));
}

constexpr uint32_t kMagicCookie = 0x2112A442;

// The mapped address a STUN server (RFC 5389) saw this socket's request come from.
std::optional<sockaddr_in> StunMapped(int s, const sockaddr_in& server) {
  std::random_device entropy;
  std::string request(20, '\0');
  request[1] = 0x01;  // Binding request, no attributes
  for (int i = 0; i < 4; ++i) request[4 + i] = static_cast<char>(kMagicCookie >> (24 - 8 * i));
  for (int i = 8; i < 20; ++i) request[i] = static_cast<char>(entropy());
  for (int attempt = 0; attempt < 8; ++attempt) {
    Send(s, server, request);
    const auto end = Clock::now() + milliseconds(250);
    while (Clock::now() < end) {
      sockaddr_in from{};
      const auto reply = Receive(s, milliseconds(50), from);
      if (!reply || reply->size() < 20 || (*reply)[0] != 0x01 || (*reply)[1] != 0x01 ||
          reply->compare(8, 12, request, 8, 12) != 0) {
        continue;
      }
      const auto byte = [&](size_t i) { return static_cast<uint8_t>((*reply)[i]); };
      const size_t length = std::min<size_t>(reply->size() - 20, byte(2) << 8 | byte(3));
      for (size_t at = 20; at + 4 <= 20 + length;) {
        const uint16_t type = static_cast<uint16_t>(byte(at) << 8 | byte(at + 1));
        const uint16_t size = static_cast<uint16_t>(byte(at + 2) << 8 | byte(at + 3));
        const size_t value = at + 4;
        if (value + size > reply->size()) break;
        // XOR-MAPPED-ADDRESS, or the old MAPPED-ADDRESS, of family IPv4.
        if ((type == 0x0020 || type == 0x0001) && size >= 8 && byte(value + 1) == 0x01) {
          const uint16_t xorPort = type == 0x0020 ? kMagicCookie >> 16 : 0;
          const uint32_t xorAddress = type == 0x0020 ? kMagicCookie : 0;
          sockaddr_in mapped{};
          mapped.sin_family = AF_INET;
          mapped.sin_port = htons(static_cast<uint16_t>((byte(value + 2) << 8 | byte(value + 3)) ^ xorPort));
          const uint32_t address = static_cast<uint32_t>(byte(value + 4)) << 24 | byte(value + 5) << 16 |
                                   byte(value + 6) << 8 | byte(value + 7);
          mapped.sin_addr.s_addr = htonl(address ^ xorAddress);
          return mapped;
        }
        at = value + ((size + 3u) & ~3u);
      }
    }
  }
  return std::nullopt;
}

int Stun(const std::vector<std::string>& args) {
  if (args.size() < 2) Usage("stun PORT SERVER...");
  const int s = BoundPort(Port(args[0]));
  int missing = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    const auto mapped = StunMapped(s, Address(args[i]));
    if (mapped) {
      std::printf("mapped %s %s\n", args[i].c_str(), Text(*mapped).c_str());
    } else {
      std::printf("unanswered %s\n", args[i].c_str());
      ++missing;
    }
  }
  return missing == 0 ? 0 : 1;
}

int Reflect(const std::vector<std::string>& args) {
  if (args.size() != 4) Usage("reflect SECONDS LISTEN OTHER_PORT OTHER_ADDRESS");
  const auto limit = std::chrono::seconds(std::atoi(args[0].c_str()));
  const sockaddr_in listen = Address(args[1]);
  sockaddr_in otherPort = listen;
  otherPort.sin_port = htons(Port(args[2]));
  const int same = Bound(listen);
  const int port = Bound(otherPort);
  const int address = Bound(Address(args[3]));
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    sockaddr_in from{};
    const auto asked = Receive(same, milliseconds(100), from);
    if (!asked || asked->rfind("ask ", 0) != 0) continue;
    const std::string token = asked->substr(4);
    // The strangers first: were they last, the asker might stop listening
    // on the first answer before they could arrive.
    Send(address, from, "address " + token);
    Send(port, from, "port " + token);
    Send(same, from, "same " + token);
  }
  return 0;
}

int Ask(const std::vector<std::string>& args) {
  if (args.size() != 2) Usage("ask PORT REFLECTOR");
  const int s = BoundPort(Port(args[0]));
  const sockaddr_in reflector = Address(args[1]);
  const std::string token = std::to_string(std::random_device()());
  bool same = false, port = false, address = false;
  for (int attempt = 0; attempt < 10 && !same; ++attempt) {
    Send(s, reflector, "ask " + token);
    const auto end = Clock::now() + milliseconds(200);
    while (Clock::now() < end) {
      sockaddr_in from{};
      const auto answer = Receive(s, milliseconds(20), from);
      if (!answer) continue;
      same |= *answer == "same " + token;
      port |= *answer == "port " + token;
      address |= *answer == "address " + token;
    }
  }
  // The others left the reflector before the answer from the same port did;
  // a little longer for any still on the way.
  const auto end = Clock::now() + milliseconds(300);
  while (same && Clock::now() < end) {
    sockaddr_in from{};
    const auto answer = Receive(s, milliseconds(20), from);
    if (!answer) continue;
    port |= *answer == "port " + token;
    address |= *answer == "address " + token;
  }
  if (same) std::printf("heard same\n");
  if (port) std::printf("heard port\n");
  if (address) std::printf("heard address\n");
  return same ? 0 : 1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int Punch(const std::vector<std::string>& args) {
  if (args.size() != 5) Usage("punch PORT STUN MINE THEIRS DELAY_MS");
  const int s = BoundPort(Port(args[0]));
  const auto mapped = StunMapped(s, Address(args[1]));
  if (!mapped) {
    std::printf("no answer from the STUN server\n");
    return 1;
  }
  // Whole or not at all: the other machine polls for the file.
  const std::string mine = args[2];
  std::ofstream(mine + ".part") << Text(*mapped);
  std::rename((mine + ".part").c_str(), mine.c_str());

  std::optional<sockaddr_in> theirs;
  for (const auto end = Clock::now() + std::chrono::seconds(10); !theirs && Clock::now() < end;) {
    theirs = ParseAddress(ReadFile(args[3]));
    if (!theirs) std::this_thread::sleep_for(milliseconds(10));
  }
  if (!theirs) {
    std::printf("the other machine never said where it is\n");
    return 1;
  }
  std::this_thread::sleep_for(milliseconds(std::atoi(args[4].c_str())));

  // "punch 0" until this machine hears the other, "punch 1" after; done when
  // the other says 1 too, and then a few more so that it hears ours.
  bool heard = false, heardBack = false;
  for (const auto end = Clock::now() + std::chrono::seconds(3); !heardBack && Clock::now() < end;) {
    Send(s, *theirs, heard ? "punch 1" : "punch 0");
    const auto next = Clock::now() + milliseconds(50);
    while (Clock::now() < next) {
      sockaddr_in from{};
      const auto got = Receive(s, milliseconds(10), from);
      if (!got || got->rfind("punch ", 0) != 0) continue;
      heard = true;
      heardBack |= *got == "punch 1";
    }
  }
  for (int i = 0; heard && i < 5; ++i) {
    Send(s, *theirs, "punch 1");
    std::this_thread::sleep_for(milliseconds(20));
  }
  std::printf("%s (mapped %s, other %s, heard it: %s)\n", heard && heardBack ? "punched" : "not punched",
              Text(*mapped).c_str(), Text(*theirs).c_str(), heard ? "yes" : "no");
  return heard && heardBack ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Usage("stun|reflect|ask|punch ...");
  const std::string mode = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (mode == "stun") return Stun(args);
  if (mode == "reflect") return Reflect(args);
  if (mode == "ask") return Ask(args);
  if (mode == "punch") return Punch(args);
  Usage("no such errand: " + mode);
}
