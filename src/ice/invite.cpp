/*
 * Brings a host and its joiners together by passing their ICE descriptions through a meeting
 * server over UDP. The host obtains a code and keeps it registered; a joiner sends that code with
 * its own description, the host opens a path for it and answers with the path's description, and
 * ICE then connects the two. Both sides advance only when their Poll is called, reading the socket
 * without blocking and repeating requests on timers. Replies are matched by random numbers, the
 * host's nonce and the joiner's id, so lost or repeated datagrams do little harm.
 */
#include "ice/invite.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

namespace skirmora::ice {
namespace {

using net::meet::MeetMessage;
using net::meet::Verb;

// Steady rather than wall-clock time, so setting the system clock cannot stretch or cut short a
// timeout. Only differences between two readings mean anything.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Never returns zero, because the messages here put 0 in the nonce or join id field when they have
// none to give.
uint64_t Secret() {
  std::random_device device;
  uint64_t v = 0;
  while (v == 0) v = static_cast<uint64_t>(device()) << 32 | device();
  return v;
}

// Requests go again this often until answered; the server, or the host
// behind it, may have missed one.
constexpr int64_t kAgainMs = 500;
// The game's registration is kept alive this often (the server forgets it
// after 30 s), which also keeps this machine's NAT open towards the server.
constexpr int64_t kAliveMs = 5000;
// No word from the server for this long: it is not there.
constexpr int64_t kServerSilenceMs = 5000;
// ICE gives up on a path after this long.
constexpr int64_t kPathMs = 20000;
// Paths a host opens for one game: its players, its watchers, a few spare.
constexpr size_t kMostJoiners = 16;

// A description that fits the meeting server's datagram: a machine with many
// addresses lists more candidates than fit, and the last ones (the least
// wanted: libnice lists the best first) are left out.
std::string Fitted(std::string description) {
  // Each pass removes one whole candidate line with its newline: a line starting at 900 whose
  // newline is at 959 loses 60 characters. If the text is still too long once no candidate is
  // left, the result is empty, which the joiner's Poll turns into a failure.
  while (description.size() > net::meet::kMaxDescription) {
    const size_t last = description.rfind("a=candidate:");
    if (last == std::string::npos || last == 0) return {};
    const size_t end = description.find('\n', last);
    description.erase(last, end == std::string::npos ? std::string::npos : end + 1 - last);
  }
  return description;
}

}  // namespace

MeetSocket::~MeetSocket() { close(fd_); }

std::unique_ptr<MeetSocket> MeetSocket::Open(const net::Endpoint& server, std::string& error) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("no UDP socket could be opened: ") + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<MeetSocket>(new MeetSocket(fd, server));
}

// Delivery is not checked: a lost request is made good by the timers in the two Poll methods. A
// message that encodes to nothing is not sent.
void MeetSocket::Send(const MeetMessage& message) {
  const std::string bytes = net::meet::EncodeMeet(message);
  if (bytes.empty()) return;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(server_.Address);
  to.sin_port = htons(server_.Port);
  sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// Takes datagrams until one from the server decodes, and returns false once the non-blocking
// socket has nothing more, so callers can loop on it within a frame.
bool MeetSocket::Receive(MeetMessage& message) {
  // The spare byte lets an oversized datagram show a length above the limit instead of being cut
  // to exactly the limit.
  char buffer[net::meet::kMaxMeetDatagram + 1];
  for (;;) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) return false;
    // Only the server's word counts; anyone may send to this port.
    if (ntohl(from.sin_addr.s_addr) != server_.Address || ntohs(from.sin_port) != server_.Port) continue;
    if (net::meet::DecodeMeet(std::string_view(buffer, static_cast<size_t>(n)), message)) return true;
  }
}

// --- The host ------------------------------------------------------------------

HostInvite::HostInvite(std::unique_ptr<MeetSocket> socket, const Servers& servers, uint16_t gamePort)
    : socket_(std::move(socket)), servers_(servers), gamePort_(gamePort), nonce_(Secret()), startedMs_(NowMs()) {
  lastHeardMs_ = startedMs_;
}

// The body runs before the members are destroyed, so the socket is still open for the closing
// messages.
HostInvite::~HostInvite() { CloseCode(); }

std::unique_ptr<HostInvite> HostInvite::Open(const net::Endpoint& meet, const Servers& servers, uint16_t gamePort,
                                             std::string& error) {
  auto socket = MeetSocket::Open(meet, error);
  if (!socket) return nullptr;
  std::unique_ptr<HostInvite> invite(new HostInvite(std::move(socket), servers, gamePort));
  invite->Poll();
  return invite;
}

// A problem hides the code, so Poll clears it when a code arrives.
std::string HostInvite::Status() const {
  if (!problem_.empty()) return problem_;
  if (code_.empty()) return "Asking the meeting server\u2026";
  return "Invite code " + code_;
}

// Does nothing before a code exists or on a second call. Afterwards Poll takes no new joiners and
// sends no more keep-alives, but paths already opened live on and those still gathering are
// answered.
void HostInvite::CloseCode() {
  if (closed_ || code_.empty()) return;
  closed_ = true;
  // Said twice: a lost datagram would leave the code open until it expires.
  for (int i = 0; i < 2; ++i) socket_->Send({Verb::Close, nonce_, 0, {}, {}});
}

void HostInvite::Answer(Joiner& joiner) {
  socket_->Send({Verb::Answer, nonce_, joiner.Id, {}, Fitted(joiner.Path->LocalDescription())});
  joiner.Answered = true;
}

void HostInvite::Poll() {
  const int64_t now = NowMs();
  MeetMessage m;
  while (socket_->Receive(m)) {
    if (m.Nonce != nonce_) continue;
    lastHeardMs_ = now;
    if (m.What == Verb::Code) {
      code_ = m.Code;
      problem_.clear();
    } else if (m.What == Verb::Full) {
      // The code stays empty, so Poll keeps asking every 500 ms and a later Code reply clears this
      // message.
      problem_ = "The meeting server took no game: " + m.Text;
    } else if (m.What == Verb::Offer && !closed_) {
      Joiner* joiner = nullptr;
      // Joiners repeat their request until answered, so the id decides whether this offer is a new
      // joiner or one that already has a path.
      for (Joiner& j : joiners_) joiner = j.Id == m.JoinId ? &j : joiner;
      if (joiner == nullptr) {
        if (joiners_.size() >= kMostJoiners) continue;
        std::string error;
        auto path = IcePath::Start(true, servers_, gamePort_, error);
        if (!path) continue;
        // The joiner's description is stored with the path, to be applied once gathering is done;
        // a repeat that arrives before then finds this entry and is ignored.
        joiners_.push_back({m.JoinId, std::move(path), m.Text});
      } else if (joiner->Answered) {
        Answer(*joiner);  // the joiner asks again: our answer was lost
      }
    }
  }
  for (Joiner& j : joiners_) {
    if (!j.Answered && j.Path->Now() == IcePath::State::Ready) {
      j.Path->SetRemote(j.Remote);
      Answer(j);
    }
  }
  if (closed_) return;
  const int64_t every = code_.empty() ? kAgainMs : kAliveMs;
  if (now - lastSentMs_ >= every) {
    socket_->Send({code_.empty() ? Verb::Host : Verb::Alive, nonce_, 0, {}, {}});
    lastSentMs_ = now;
  }
  // Silence counts only until the first code. Opened at 10000 ms with nothing heard, the problem
  // appears at the first Poll from 15000 on, while the requests continue.
  if (code_.empty() && problem_.empty() && now - lastHeardMs_ >= kServerSilenceMs) {
    problem_ = "No answer from the meeting server at " + socket_->Server().Text();
  }
}

std::vector<PathKind> HostInvite::TakeNewPaths() {
  std::vector<PathKind> kinds;
  for (Joiner& j : joiners_) {
    if (!j.Reported && j.Path->Now() == IcePath::State::Connected) {
      j.Reported = true;
      kinds.push_back(j.Path->Kind());
    }
  }
  return kinds;
}

// --- A joiner ------------------------------------------------------------------

JoinInvite::JoinInvite(std::unique_ptr<MeetSocket> socket, std::unique_ptr<IcePath> path, std::string code)
    : socket_(std::move(socket)), path_(std::move(path)), code_(std::move(code)), id_(Secret()), startedMs_(NowMs()) {}

// The code is checked first, so a mistyped one opens no socket and starts no path. The port is 0
// because a joiner's bridge learns its target from the first local socket that speaks to it.
std::unique_ptr<JoinInvite> JoinInvite::Start(const std::string& code, const net::Endpoint& meet,
                                              const Servers& servers, std::string& error) {
  const auto normal = net::meet::NormalizeCode(code);
  if (!normal) {
    error = "\"" + code + "\" is not an invite code";
    return nullptr;
  }
  auto socket = MeetSocket::Open(meet, error);
  if (!socket) return nullptr;
  auto path = IcePath::Start(false, servers, 0, error);
  if (!path) return nullptr;
  return std::unique_ptr<JoinInvite>(new JoinInvite(std::move(socket), std::move(path), *normal));
}

std::string JoinInvite::Status() const {
  switch (state_) {
    case State::Asking: return "Asking the meeting server\u2026";
    case State::Trying: return "Trying a direct path\u2026";
    case State::Connected:
      if (kind_ == PathKind::Relay) return "Through the relay at " + relay_;
      return kind_ == PathKind::Punched ? "Through a hole punched to the host" : "A direct path to the host";
    case State::Failed: return problem_;
  }
  return problem_;
}

// Final: Poll returns at once in this state.
void JoinInvite::Fail(std::string problem) {
  state_ = State::Failed;
  problem_ = std::move(problem);
}

void JoinInvite::Poll() {
  if (state_ == State::Failed || state_ == State::Connected) return;
  const int64_t now = NowMs();
  MeetMessage m;
  // Accepting an answer leaves Asking and ends the loop, so a repeated answer is never applied to
  // the path twice.
  while (state_ == State::Asking && socket_->Receive(m)) {
    if (m.JoinId != id_) continue;
    if (m.What == Verb::NoCode) return Fail("No open game has the code " + code_);
    if (m.What == Verb::Slow) return Fail("Too many wrong codes from this address: wait a minute");
    // Shows that the server is there, which moves the wait from the 5 s limit to the 20 s one.
    if (m.What == Verb::Wait) waited_ = true;
    if (m.What == Verb::Answer) {
      if (!path_->SetRemote(m.Text)) return Fail("The host's answer was not a description of a path");
      state_ = State::Trying;
      answeredMs_ = now;
    }
  }
  if (state_ == State::Asking) {
    // The request carries this machine's candidates: it waits for them.
    if (path_->Now() == IcePath::State::Gathering) return;
    if (now - lastSentMs_ >= kAgainMs) {
      const std::string description = Fitted(path_->LocalDescription());
      if (description.empty()) return Fail("This machine's addresses do not fit a message to the meeting server");
      socket_->Send({Verb::Join, 0, id_, code_, description});
      lastSentMs_ = now;
    }
    // Both limits count from the start, not from the Wait: if one arrives after 3 s, the host has
    // until 20 s, not 23 s.
    if (!waited_ && now - startedMs_ >= kServerSilenceMs) {
      Fail("No answer from the meeting server at " + socket_->Server().Text());
    } else if (waited_ && now - startedMs_ >= kPathMs) {
      Fail("The host did not answer through the meeting server");
    }
    return;
  }
  const IcePath::State path = path_->Now();
  if (path == IcePath::State::Connected) {
    kind_ = path_->Kind();
    if (kind_ == PathKind::None) return;  // connected, the pair still to be named
    if (kind_ == PathKind::Relay) relay_ = path_->RelayText();
    // Set last, once the kind and any relay address are known, since Poll does nothing more after
    // this and Status reads both.
    state_ = State::Connected;
  } else if (path == IcePath::State::Failed || now - answeredMs_ >= kPathMs) {
    Fail("No path to the host opened, not even through a relay");
  }
}

}  // namespace skirmora::ice
