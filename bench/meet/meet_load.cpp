// Load for skirmora-meet on this machine's loopback. Each host and joiner is
// an address of its own in 127.0.0.0/8, chosen per datagram (IP_PKTINFO),
// so the server's limits per address see as many machines as a real crowd.
//   meet_load PORT PID register GAMES
//   meet_load PORT PID joins GAMES SECONDS
//   meet_load PORT PID overload SECONDS RATE THREADS
// Prints key=value lines for meet.sh to gather. Every loop ends by count or
// by time; nothing is sent anywhere but 127.0.0.0/8.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/meet_wire.h"

namespace {

using namespace std::chrono_literals;
using skirmora::net::meet::DecodeMeet;
using skirmora::net::meet::EncodeMeet;
using skirmora::net::meet::MeetMessage;
using skirmora::net::meet::Verb;
using Clock = std::chrono::steady_clock;

constexpr unsigned kBatch = 64;
constexpr uint32_t kHosts = 0x7F010000;     // 127.1.0.0: 16 games each
constexpr uint32_t kJoiners = 0x7F020000;   // 127.2.0.0
constexpr uint32_t kCrowd = 0x7F800000;     // 127.128.0.0 on: the overload's many hosts, a /16 a thread
constexpr uint32_t kGreedy = 0x7F040001;    // 127.4.0.1: one address asking for many games
constexpr uint32_t kGuessers = 0x7F050000;  // 127.5.0.0: a few addresses guessing codes
constexpr uint32_t kProbe = 0x7F060000;     // 127.6.0.0: the overload's before and after
constexpr size_t kGamesPerHost = 16;
constexpr size_t kJoinerAddresses = 4096;

// What an ICE description is like: a few candidates, some 300 bytes.
const std::string kJoinerDesc =
    "v=0\na=ice-ufrag:Yq3f\na=ice-pwd:9bd1c0ffee5a1d4b7e0f2c8d\n"
    "a=candidate:1 1 UDP 2130706431 192.168.1.20 50123 typ host\n"
    "a=candidate:2 1 UDP 1694498815 203.0.113.77 50123 typ srflx raddr 192.168.1.20 rport 50123\n"
    "a=candidate:3 1 UDP 16777215 198.51.100.4 61022 typ relay raddr 203.0.113.77 rport 50123\n";
const std::string kHostDesc =
    "v=0\na=ice-ufrag:Pz8k\na=ice-pwd:77aa01de9c3b5f60e1d2c4b8\n"
    "a=candidate:1 1 UDP 2130706431 10.0.0.5 40112 typ host\n"
    "a=candidate:2 1 UDP 1694498815 198.51.100.30 40112 typ srflx raddr 10.0.0.5 rport 40112\n";

MeetMessage Make(Verb what, uint64_t nonce, uint64_t joinId, std::string code = {}, std::string text = {}) {
  MeetMessage m;
  m.What = what;
  m.Nonce = nonce;
  m.JoinId = joinId;
  m.Code = std::move(code);
  m.Text = std::move(text);
  return m;
}

// One UDP socket that sends from any loopback address and takes replies in
// batches.
class Socket {
 public:
  explicit Socket(uint16_t server) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int size = 4 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
    sockaddr_in any{};
    any.sin_family = AF_INET;
    bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof(any));
    server_.sin_family = AF_INET;
    server_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server_.sin_port = htons(server);
    for (unsigned i = 0; i < kBatch; ++i) {
      inIov_[i] = {in_[i].data(), in_[i].size()};
      inHdr_[i].msg_hdr.msg_iov = &inIov_[i];
      inHdr_[i].msg_hdr.msg_iovlen = 1;
    }
  }
  ~Socket() { close(fd_); }

  void Queue(uint32_t from, const MeetMessage& m) {
    queued_.push_back({from, EncodeMeet(m)});
    if (queued_.size() == kBatch) Flush();
  }
  // Sends what is queued; a datagram the kernel will not take now is lost,
  // as on a real network, and sent again by whoever waits for it.
  void Flush() {
    std::array<mmsghdr, kBatch> hdr{};
    std::array<iovec, kBatch> iov{};
    std::array<std::array<char, CMSG_SPACE(sizeof(in_pktinfo))>, kBatch> control{};
    for (size_t i = 0; i < queued_.size(); ++i) {
      iov[i] = {queued_[i].second.data(), queued_[i].second.size()};
      msghdr& h = hdr[i].msg_hdr;
      h.msg_name = &server_;
      h.msg_namelen = sizeof(server_);
      h.msg_iov = &iov[i];
      h.msg_iovlen = 1;
      h.msg_control = control[i].data();
      h.msg_controllen = control[i].size();
      cmsghdr* c = CMSG_FIRSTHDR(&h);
      c->cmsg_level = IPPROTO_IP;
      c->cmsg_type = IP_PKTINFO;
      c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
      in_pktinfo info{};
      info.ipi_spec_dst.s_addr = htonl(queued_[i].first);
      std::memcpy(CMSG_DATA(c), &info, sizeof(info));
    }
    for (size_t first = 0; first < queued_.size();) {
      const int n = sendmmsg(fd_, hdr.data() + first, static_cast<unsigned>(queued_.size() - first), 0);
      if (n <= 0) {
        dropped_ += queued_.size() - first;
        break;
      }
      first += static_cast<size_t>(n);
      sent_ += static_cast<size_t>(n);
    }
    queued_.clear();
  }
  // Calls `take` for each message waiting, after at most `wait` for the first.
  template <class Take>
  size_t Receive(std::chrono::milliseconds wait, Take&& take) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return 0;
    size_t total = 0;
    for (int round = 0; round < 64; ++round) {
      const int n = recvmmsg(fd_, inHdr_.data(), kBatch, MSG_DONTWAIT, nullptr);
      if (n <= 0) break;
      for (int i = 0; i < n; ++i) {
        MeetMessage m;
        if (DecodeMeet(std::string_view(in_[i].data(), inHdr_[i].msg_len), m)) take(m);
      }
      total += static_cast<size_t>(n);
      if (n < static_cast<int>(kBatch)) break;
    }
    return total;
  }
  size_t Sent() const { return sent_; }
  size_t Dropped() const { return dropped_; }

 private:
  int fd_ = -1;
  sockaddr_in server_{};
  std::vector<std::pair<uint32_t, std::string>> queued_;
  std::array<std::array<char, 2048>, kBatch> in_{};
  std::array<iovec, kBatch> inIov_{};
  std::array<mmsghdr, kBatch> inHdr_{};
  size_t sent_ = 0, dropped_ = 0;
};

// The server's memory and processor time, from /proc.
long RssKb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}
double CpuSeconds(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string f;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i >= 14) ticks += std::stod(f);  // utime, stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}
bool Alive(int pid) { return access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0; }

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Registers `games` games, 16 to an address, keeping up to a window of
// them asked at once and asking again after 300 ms without an answer.
struct Registered {
  std::vector<std::string> Codes;
  size_t Done = 0;
  double Seconds = 0;
};
Registered Register(Socket& s, size_t games, uint64_t tag, Clock::duration limit) {
  Registered r;
  r.Codes.assign(games, {});
  std::vector<Clock::time_point> asked(games);
  std::deque<size_t> waiting;
  constexpr size_t kWindow = 2048;
  size_t next = 0;
  const auto start = Clock::now();
  auto ask = [&](size_t i) {
    s.Queue(kHosts + static_cast<uint32_t>(i / kGamesPerHost), Make(Verb::Host, tag | (i + 1), 0));
    asked[i] = Clock::now();
    waiting.push_back(i);
  };
  while (r.Done < games && Clock::now() - start < limit) {
    while (next < games && waiting.size() < kWindow) ask(next++);
    const auto now = Clock::now();
    for (size_t k = waiting.size(); k > 0 && !waiting.empty(); --k) {
      const size_t i = waiting.front();
      if (!r.Codes[i].empty()) {
        waiting.pop_front();
      } else if (now - asked[i] > 300ms) {
        waiting.pop_front();
        ask(i);
      } else {
        break;
      }
    }
    s.Flush();
    s.Receive(1ms, [&](const MeetMessage& m) {
      const uint64_t i = (m.Nonce & ~tag) - 1;
      if (m.What == Verb::Code && (m.Nonce & tag) == tag && i < games && r.Codes[i].empty()) {
        r.Codes[i] = m.Code;
        ++r.Done;
      }
    });
  }
  r.Seconds = Seconds(Clock::now() - start);
  return r;
}

int RegisterCommand(uint16_t port, int pid, size_t games) {
  Socket s(port);
  const long before = RssKb(pid);
  const double cpu = CpuSeconds(pid);
  const Registered r = Register(s, games, uint64_t{1} << 56, 60s);
  const double used = CpuSeconds(pid) - cpu;
  std::this_thread::sleep_for(200ms);  // let the allocator settle
  const long after = RssKb(pid);
  std::printf("games=%zu\nregistered=%zu\nregister_seconds=%.3f\nregistrations_per_s=%.0f\nserver_cpu=%.2f\n", games,
              r.Done, r.Seconds, static_cast<double>(r.Done) / r.Seconds, used / r.Seconds);
  std::printf("rss_before_kb=%ld\nrss_kb=%ld\nbytes_per_game=%.0f\n", before, after,
              static_cast<double>(after - before) * 1024.0 / static_cast<double>(std::max<size_t>(r.Done, 1)));
  return r.Done == games ? 0 : 1;
}

// Joins, each a whole introduction: the joiner's JOIN, the server's OFFER
// to the host, the host's ANSWER and the server's ANSWER to the joiner.
int JoinsCommand(uint16_t port, int pid, size_t games, double seconds) {
  Socket s(port);
  const uint64_t hostTag = uint64_t{2} << 56, joinTag = uint64_t{3} << 56;
  const Registered r = Register(s, games, hostTag, 60s);
  if (r.Done != games) {
    std::printf("registered=%zu\n", r.Done);
    return 1;
  }
  constexpr size_t kWindow = 1024;
  const size_t most = static_cast<size_t>(seconds * 1e6) + kWindow;  // more than can be done
  std::vector<Clock::time_point> first(most), asked(most);
  std::vector<bool> done(most);
  std::deque<size_t> waiting;
  std::vector<double> latencyUs;
  latencyUs.reserve(most);
  size_t next = 0, completed = 0, resent = 0;
  auto ask = [&](size_t j) {
    s.Queue(kJoiners + static_cast<uint32_t>(j % kJoinerAddresses),
            Make(Verb::Join, 0, joinTag | (j + 1), r.Codes[j % games], kJoinerDesc));
    asked[j] = Clock::now();
    waiting.push_back(j);
  };
  const double cpu = CpuSeconds(pid);
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < end) {
    while (waiting.size() < kWindow && next < most) {
      first[next] = Clock::now();
      ask(next++);
    }
    const auto now = Clock::now();
    for (size_t k = waiting.size(); k > 0 && !waiting.empty(); --k) {
      const size_t j = waiting.front();
      if (done[j]) {
        waiting.pop_front();
      } else if (now - asked[j] > 500ms) {
        waiting.pop_front();
        ask(j);
        ++resent;
      } else {
        break;
      }
    }
    s.Flush();
    s.Receive(1ms, [&](const MeetMessage& m) {
      if (m.What == Verb::Offer) {
        const uint64_t game = (m.Nonce & ~hostTag) - 1;
        s.Queue(kHosts + static_cast<uint32_t>(game / kGamesPerHost),
                Make(Verb::Answer, m.Nonce, m.JoinId, {}, kHostDesc));
      } else if (m.What == Verb::Answer) {
        const uint64_t j = (m.JoinId & ~joinTag) - 1;
        if (j < next && !done[j]) {
          done[j] = true;
          ++completed;
          latencyUs.push_back(std::chrono::duration<double, std::micro>(Clock::now() - first[j]).count());
        }
      }
    });
  }
  const double took = Seconds(Clock::now() - start);
  const double used = CpuSeconds(pid) - cpu;
  std::sort(latencyUs.begin(), latencyUs.end());
  auto pct = [&](double p) {
    return latencyUs.empty() ? 0.0 : latencyUs[static_cast<size_t>(p * (latencyUs.size() - 1))];
  };
  std::printf("games=%zu\njoins=%zu\njoin_seconds=%.3f\njoins_per_s=%.0f\njoin_resent=%zu\n", games, completed, took,
              static_cast<double>(completed) / took, resent);
  std::printf("join_p50_us=%.0f\njoin_p99_us=%.0f\nserver_cpu=%.2f\nrss_kb=%ld\n", pct(0.5), pct(0.99), used / took,
              RssKb(pid));
  return 0;
}

// Far more than the server can answer, open loop, from several threads:
// fresh games from many addresses (past --max-games), many games from one
// address, and wrong codes from a few. Then one more host and joiner, to
// see that the server still answers at once.
struct Tally {
  std::atomic<size_t> Sent{0}, Code{0}, FullHere{0}, FullServer{0}, NoCode{0}, Slow{0}, Other{0};
};

void Flood(uint16_t port, int thread, double rate, Clock::time_point end, Tally& t) {
  Socket s(port);
  const uint64_t tag = static_cast<uint64_t>(0x10 + thread) << 56;
  auto count = [&t](const MeetMessage& m) {
    switch (m.What) {
      case Verb::Code: ++t.Code; break;
      case Verb::Full: ++(m.Text.find("your address") != std::string::npos ? t.FullHere : t.FullServer); break;
      case Verb::NoCode: ++t.NoCode; break;
      case Verb::Slow: ++t.Slow; break;
      default: ++t.Other;
    }
  };
  const auto start = Clock::now();
  uint64_t n = 0;
  while (Clock::now() < end) {
    for (unsigned b = 0; b < kBatch; ++b, ++n) {
      const uint64_t id = tag | (n + 1);
      switch (n % 3) {
        case 0:
          s.Queue(kCrowd + static_cast<uint32_t>(thread << 16 | (n / 3 / kGamesPerHost & 0xFFFF)),
                  Make(Verb::Host, id, 0));
          break;
        case 1: s.Queue(kGreedy, Make(Verb::Host, id, 0)); break;
        default: s.Queue(kGuessers + static_cast<uint32_t>(n % 4), Make(Verb::Join, 0, id, "ZZZ-ZZ2", "d"));
      }
    }
    s.Flush();
    s.Receive(0ms, count);
    // Paced to the rate, a batch at a time.
    const auto due = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(n / rate));
    while (Clock::now() < due) s.Receive(0ms, count);
  }
  const auto drain = Clock::now() + 500ms;
  while (Clock::now() < drain) s.Receive(10ms, count);
  t.Sent += s.Sent();
}

int OverloadCommand(uint16_t port, int pid, double seconds, double rate, int threads) {
  Socket probe(port);
  // A game registered before, to be joined after.
  const uint64_t nonce = uint64_t{0x20} << 56 | 1;
  std::string code;
  for (int i = 0; i < 20 && code.empty(); ++i) {
    probe.Queue(kProbe + 1, Make(Verb::Host, nonce, 0));
    probe.Flush();
    probe.Receive(100ms, [&](const MeetMessage& m) {
      if (m.What == Verb::Code) code = m.Code;
    });
  }
  if (code.empty()) {
    std::printf("probe_registered=0\n");
    return 1;
  }

  Tally t;
  const long rssBefore = RssKb(pid);
  const double cpu = CpuSeconds(pid);
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i) pool.emplace_back(Flood, port, i, rate / threads, end, std::ref(t));
  for (std::thread& th : pool) th.join();
  const double took = Seconds(end - start);
  const double used = CpuSeconds(pid) - cpu;

  // After: a joiner from a fresh address, and the probe's host staying alive.
  const auto asked = Clock::now();
  std::string after = "none";
  for (int i = 0; i < 20 && after == "none"; ++i) {
    probe.Queue(kProbe + 2, Make(Verb::Join, 0, 1, code, kJoinerDesc));
    probe.Flush();
    probe.Receive(100ms, [&](const MeetMessage& m) {
      if (m.What == Verb::Wait || m.What == Verb::Offer) after = "WAIT";
      if (m.What == Verb::Slow || m.What == Verb::NoCode) after = m.What == Verb::Slow ? "SLOW" : "NOCODE";
    });
  }
  const double probeMs = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
  const size_t answered = t.Code + t.FullHere + t.FullServer + t.NoCode + t.Slow + t.Other;
  std::printf("offered=%zu\noffered_per_s=%.0f\nanswered=%zu\nanswered_per_s=%.0f\nunanswered=%zu\n", t.Sent.load(),
              static_cast<double>(t.Sent) / took, answered, static_cast<double>(answered) / took, t.Sent - answered);
  std::printf("code=%zu\nfull_address=%zu\nfull_server=%zu\nnocode=%zu\nslow=%zu\nother=%zu\n", t.Code.load(),
              t.FullHere.load(), t.FullServer.load(), t.NoCode.load(), t.Slow.load(), t.Other.load());
  std::printf("server_cpu=%.2f\nrss_before_kb=%ld\nrss_kb=%ld\nalive=%d\nafter=%s\nafter_ms=%.1f\n", used / took,
              rssBefore, RssKb(pid), Alive(pid) ? 1 : 0, after.c_str(), probeMs);
  return Alive(pid) && after == "WAIT" ? 0 : 1;
}

int Usage() {
  std::fprintf(stderr,
               "usage: meet_load PORT PID register GAMES\n"
               "       meet_load PORT PID joins GAMES SECONDS\n"
               "       meet_load PORT PID overload SECONDS RATE THREADS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return Usage();
  const uint16_t port = static_cast<uint16_t>(std::stoi(argv[1]));
  const int pid = std::stoi(argv[2]);
  const std::string what = argv[3];
  if (what == "register" && argc == 5) return RegisterCommand(port, pid, std::stoul(argv[4]));
  if (what == "joins" && argc == 6) return JoinsCommand(port, pid, std::stoul(argv[4]), std::stod(argv[5]));
  if (what == "overload" && argc == 7) {
    return OverloadCommand(port, pid, std::stod(argv[4]), std::stod(argv[5]), std::stoi(argv[6]));
  }
  return Usage();
}
