// skirmora-meet: the meeting server. One thread and one UDP socket; the
// meeting place decides everything, this only moves datagrams in and out of
// the kernel in batches and writes the log to standard error.
//   skirmora-meet [--port PORT] [--max-games N]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "meet/meeting_place.h"

namespace {

using skirmora::meet::Address;
using skirmora::meet::Clock;
using skirmora::meet::MeetingPlace;
using skirmora::meet::Outbox;

constexpr uint64_t kMostGames = 10'000'000;  // some 2 GB; past that codes start to crowd
// Datagrams taken from the kernel at once, and batches before the replies
// go out: enough to cost one system call for many datagrams, few enough
// that the first in a batch is not answered late.
constexpr unsigned kBatch = 64;
constexpr int kBatchesPerRound = 16;
// Room in the kernel for a burst while we are busy with the last one.
constexpr int kSocketBuffer = 4 << 20;

volatile std::sig_atomic_t stopping = 0;
void Stop(int) { stopping = 1; }

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to log: serve on regardless
    text.remove_prefix(static_cast<size_t>(n));
  }
}

void Say(const std::string& line) { WriteAll(2, line + "\n"); }

bool ParseNumber(std::string_view text, uint64_t most, uint64_t& value) {
  if (text.empty() || text.size() > 12) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value <= most;
}

// The kernel's random numbers, fetched a block at a time: the codes must
// not be predictable from the ones a stranger was given.
class SystemRandom {
 public:
  uint64_t operator()() {
    if (left_ == 0) {
      size_t got = 0;
      while (got < sizeof(block_)) {
        const ssize_t n = getrandom(reinterpret_cast<char*>(block_.data()) + got, sizeof(block_) - got, 0);
        if (n > 0) got += static_cast<size_t>(n);
      }
      left_ = block_.size();
    }
    return block_[--left_];
  }

 private:
  std::array<uint64_t, 512> block_{};
  size_t left_ = 0;
};

class Server {
 public:
  Server(int fd, MeetingPlace& place) : fd_(fd), place_(place) {
    for (unsigned i = 0; i < kBatch; ++i) {
      iov_[i] = {buffers_[i].data(), buffers_[i].size()};
      in_[i].msg_hdr.msg_name = &from_[i];
      in_[i].msg_hdr.msg_iov = &iov_[i];
      in_[i].msg_hdr.msg_iovlen = 1;
    }
  }

  void Run() {
    auto lastTick = Clock::now();
    while (!stopping) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 1000) < 0 && errno != EINTR) {
        Say("stopping: poll failed: " + std::string(std::strerror(errno)));
        return;
      }
      const auto now = Clock::now();
      for (int round = 0; round < kBatchesPerRound && !stopping; ++round) {
        const unsigned n = Receive();
        for (unsigned i = 0; i < n; ++i) {
          const Address from{ntohl(from_[i].sin_addr.s_addr), ntohs(from_[i].sin_port)};
          // One byte more than a message may have, so an oversized one is
          // seen as such and refused, not cut to size and read.
          place_.Handle(from, std::string_view(buffers_[i].data(), in_[i].msg_len), now, out_);
        }
        if (n < kBatch) break;
      }
      if (now - lastTick >= std::chrono::seconds(1)) {
        place_.Tick(now, out_);
        lastTick = now;
      }
      Flush();
    }
  }

 private:
  unsigned Receive() {
    for (unsigned i = 0; i < kBatch; ++i) {
      in_[i].msg_hdr.msg_namelen = sizeof(from_[i]);
      in_[i].msg_hdr.msg_flags = 0;
    }
    const int n = recvmmsg(fd_, in_.data(), kBatch, MSG_DONTWAIT, nullptr);
    return n < 0 ? 0 : static_cast<unsigned>(n);
  }

  void Flush() {
    size_t lost = 0;
    for (size_t first = 0; first < out_.Size();) {
      const unsigned n = static_cast<unsigned>(std::min<size_t>(kBatch, out_.Size() - first));
      for (unsigned i = 0; i < n; ++i) {
        const Outbox::Datagram d = out_[first + i];
        to_[i] = {};
        to_[i].sin_family = AF_INET;
        to_[i].sin_addr.s_addr = htonl(d.To.Ip);
        to_[i].sin_port = htons(d.To.Port);
        outIov_[i] = {const_cast<char*>(d.Bytes.data()), d.Bytes.size()};
        toSend_[i] = {};
        toSend_[i].msg_hdr.msg_name = &to_[i];
        toSend_[i].msg_hdr.msg_namelen = sizeof(to_[i]);
        toSend_[i].msg_hdr.msg_iov = &outIov_[i];
        toSend_[i].msg_hdr.msg_iovlen = 1;
      }
      const int sent = sendmmsg(fd_, toSend_.data(), n, 0);
      if (sent > 0) {
        first += static_cast<size_t>(sent);
      } else if (sent < 0 && errno == EINTR) {
        continue;
      } else if (sent < 0 && (errno == EAGAIN || errno == ENOBUFS)) {
        // UDP promises nothing: the asker sends again.
        lost += out_.Size() - first;
        break;
      } else {
        ++lost, ++first;  // one the kernel will not take; the others may go
      }
    }
    if (lost > 0) out_.Log("dropped " + std::to_string(lost) + " replies: the send buffer is full");
    WriteAll(2, out_.LogText());
    out_.Clear();
  }

  int fd_;
  MeetingPlace& place_;
  Outbox out_;
  std::array<std::array<char, skirmora::net::meet::kMaxMeetDatagram + 1>, kBatch> buffers_{};
  std::array<sockaddr_in, kBatch> from_{};
  std::array<iovec, kBatch> iov_{};
  std::array<mmsghdr, kBatch> in_{};
  std::array<sockaddr_in, kBatch> to_{};
  std::array<iovec, kBatch> outIov_{};
  std::array<mmsghdr, kBatch> toSend_{};
};

int Usage(const char* why) {
  if (why != nullptr) std::fprintf(stderr, "skirmora-meet: %s\n", why);
  std::fprintf(why != nullptr ? stderr : stdout,
               "usage: skirmora-meet [--port PORT] [--max-games N]\n"
               "  --port PORT     UDP port to listen on, on every address (default %u; 0 picks a free one)\n"
               "  --max-games N   open games at most, 1 to %llu (default 200000)\n",
               unsigned{skirmora::net::meet::kDefaultMeetPort}, static_cast<unsigned long long>(kMostGames));
  return why != nullptr ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t port = skirmora::net::meet::kDefaultMeetPort;
  skirmora::meet::Limits limits;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    uint64_t value = 0;
    if (arg == "--help" || arg == "-h") return Usage(nullptr);
    if (i + 1 >= argc) return Usage(("missing or unknown option: " + std::string(arg)).c_str());
    if (arg == "--port") {
      if (!ParseNumber(argv[++i], 65535, port)) return Usage("the port must be 0 to 65535");
    } else if (arg == "--max-games") {
      if (!ParseNumber(argv[++i], kMostGames, value) || value == 0) {
        return Usage(("--max-games must be 1 to " + std::to_string(kMostGames)).c_str());
      }
      limits.MaxGames = value;
    } else {
      return Usage(("unknown option: " + std::string(arg)).c_str());
    }
  }

  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Say("skirmora-meet: no UDP socket: " + std::string(std::strerror(errno)));
    return 1;
  }
  for (const int option : {SO_RCVBUF, SO_SNDBUF}) setsockopt(fd, SOL_SOCKET, option, &kSocketBuffer, sizeof(int));
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  any.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t length = sizeof(any);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof(any)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&any), &length) != 0) {
    Say("skirmora-meet: cannot listen on UDP port " + std::to_string(port) + ": " + std::strerror(errno));
    return 1;
  }

  struct sigaction stop {};
  stop.sa_handler = Stop;  // no SA_RESTART: the wait in poll ends at once
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);

  MeetingPlace place(limits, SystemRandom());
  Say("listening on 0.0.0.0:" + std::to_string(ntohs(any.sin_port)) + ", at most " + std::to_string(limits.MaxGames) +
      " games");
  Server server(fd, place);
  server.Run();
  Say("stopped: " + std::to_string(place.OpenGames()) + " open games forgotten");
  close(fd);
  return 0;
}
