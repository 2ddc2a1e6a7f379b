// The real skirmora-meet on a free port of this machine, a host and a joiner
// talking to it with real datagrams on 127.0.0.1. Every wait is bounded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "meet/meeting_place.h"

extern char** environ;

namespace skirmora::meet {
namespace {

using namespace std::chrono_literals;
using net::meet::MeetMessage;
using net::meet::Verb;

// Runs the server as a child process with its standard error on a pipe, which LogShows and
// ReadToEnd gather into text_. The process belongs to this object: Stop asks it to end and
// collects its status, and the destructor kills and reaps it if that did not happen.
class ServerProcess {
 public:
  explicit ServerProcess(const std::vector<std::string>& args) {
    int pipeFds[2];
    // The child's copies of both ends close at exec. Only its descriptor 2 stays open, as dup2
    // does not carry the flag over.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    log_ = pipeFds[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<std::string> all = {SKIRMORA_MEET_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    // argv points into the strings of all, so all has to stay unchanged until the spawn. The list
    // must end in a null pointer.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The child then holds the only write end, so a read returns 0 once it has ended instead of
    // waiting on.
    close(pipeFds[1]);
  }
  ~ServerProcess() {
    // After Stop has reaped the process its id may belong to another one, so it is no longer
    // signalled.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (log_ >= 0) close(log_);
  }
  bool Started() const { return pid_ > 0 && log_ >= 0; }

  // Reads the log until it holds `what`, for at most `within`.
  bool LogShows(const std::string& what, std::chrono::milliseconds within = 5s) {
    // One deadline for the whole call; each poll gets what is left of it. Lines already gathered
    // are found in text_ without reading, so callers may ask for lines in any order.
    const auto end = std::chrono::steady_clock::now() + within;
    while (text_.find(what) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd p{log_, POLLIN, 0};
      if (left <= 0ms || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      const ssize_t n = read(log_, buffer, sizeof(buffer));
      if (n <= 0) return false;
      text_.append(buffer, static_cast<size_t>(n));
    }
    return true;
  }
  const std::string& Log() const { return text_; }
  void ReadToEnd() {
    char buffer[4096];
    for (pollfd p{log_, POLLIN, 0}; poll(&p, 1, 1000) > 0;) {
      const ssize_t n = read(log_, buffer, sizeof(buffer));
      if (n <= 0) return;
      text_.append(buffer, static_cast<size_t>(n));
    }
  }

  // SIGTERM, then its exit status within five seconds; -1 if it did not end.
  int Stop() {
    // A child that has already ended keeps its status until waitpid collects it, so Stop then
    // returns that status and not the signal's.
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        ReadToEnd();  // what it said last
        // As in a shell, a death by signal becomes 128 plus its number: 143 for SIGTERM, which is
        // 15.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(50ms);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int log_ = -1;
  bool exited_ = false;
  std::string text_;
};

class Peer {
 public:
  explicit Peer(uint16_t server) : server_(server) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof(a);
    // Port 0 in the address lets the system pick a free one; getsockname reads it back for Text(),
    // which the log lines are matched against.
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~Peer() { close(fd_); }
  std::string Text() const { return "127.0.0.1:" + std::to_string(port_); }

  void Send(const std::string& datagram) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(server_);
    sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  }
  // The next message from the server within `within`.
  std::optional<MeetMessage> Receive(std::chrono::milliseconds within) const {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(within.count())) <= 0) return std::nullopt;
    char buffer[2048];
    const ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
    MeetMessage m;
    // n < 0 is tested first, since the cast would turn -1 into a huge length. A datagram that does
    // not decode is used up and counts as no message.
    if (n < 0 || !net::meet::DecodeMeet(std::string_view(buffer, static_cast<size_t>(n)), m)) return std::nullopt;
    return m;
  }
  // Sends until a message of `verb` comes back, as a real peer does: up to
  // 20 times, 250 ms apart.
  std::optional<MeetMessage> Ask(const MeetMessage& request, Verb verb) const {
    // The same bytes go out each time, so the server has to take a repeat as the same request.
    // Messages of other verbs that arrive meanwhile are dropped.
    const std::string datagram = net::meet::EncodeMeet(request);
    for (int attempt = 0; attempt < 20; ++attempt) {
      Send(datagram);
      const auto end = std::chrono::steady_clock::now() + 250ms;
      while (std::chrono::steady_clock::now() < end) {
        const auto m = Receive(50ms);
        if (m && m->What == verb) return m;
      }
    }
    return std::nullopt;
  }

 private:
  int fd_ = -1;
  uint16_t server_ = 0, port_ = 0;
};

MeetMessage Make(Verb what, uint64_t nonce, uint64_t joinId, std::string code = {}, std::string text = {}) {
  MeetMessage m;
  m.What = what;
  m.Nonce = nonce;
  m.JoinId = joinId;
  m.Code = std::move(code);
  m.Text = std::move(text);
  return m;
}

TEST(MeetServer, IntroducesAJoinerToAHostOverRealDatagrams) {
  // Port 0 makes the server take a free port, which the test then learns from the log. The limit
  // of 2 is what the check for Full further down needs.
  ServerProcess server({"--port", "0", "--max-games", "2"});
  ASSERT_TRUE(server.Started());
  // Waiting for the end of the line makes sure the port number has arrived whole.
  ASSERT_TRUE(server.LogShows(", at most 2 games\n")) << server.Log();
  const size_t at = server.Log().find("listening on 0.0.0.0:");
  ASSERT_NE(at, std::string::npos) << server.Log();
  // The searched text is 21 characters long, and stoi stops at the first character after the
  // digits.
  const uint16_t port = static_cast<uint16_t>(std::stoi(server.Log().substr(at + 21)));

  const Peer host(port), joiner(port), other(port);
  // Both start with the same eight hex digits, so the one search of the log at the end covers
  // both.
  const uint64_t nonce = 0x7E57AB1E00000001ULL, join = 0x7E57AB1E00000002ULL;
  const auto code = host.Ask(Make(Verb::Host, nonce, 0), Verb::Code);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(code->Nonce, nonce);
  EXPECT_EQ(net::meet::NormalizeCode(code->Code), code->Code);

  const std::string offerDesc = "a=candidate:1 1 UDP 2130706431 127.0.0.1 40001 typ host";
  const std::string answerDesc = "a=candidate:1 1 UDP 2130706431 127.0.0.1 40002 typ host";
  // The host has not answered yet, so the joiner is told to wait while the server passes its
  // description on to the host as an offer.
  ASSERT_TRUE(joiner.Ask(Make(Verb::Join, 0, join, code->Code, offerDesc), Verb::Wait).has_value());
  const auto offer = host.Receive(2s);
  ASSERT_TRUE(offer.has_value());
  EXPECT_EQ(offer->What, Verb::Offer);
  EXPECT_EQ(offer->Nonce, nonce);
  EXPECT_EQ(offer->JoinId, join);
  EXPECT_EQ(offer->Text, offerDesc);

  host.Send(net::meet::EncodeMeet(Make(Verb::Answer, nonce, join, {}, answerDesc)));
  const auto answer = joiner.Receive(2s);
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->What, Verb::Answer);
  // The host's nonce must not reach the joiner.
  EXPECT_EQ(answer->Nonce, 0u);
  EXPECT_EQ(answer->Text, answerDesc);
  // A joiner that missed it asks again and gets the same.
  const auto again = joiner.Ask(Make(Verb::Join, 0, join, code->Code, offerDesc), Verb::Answer);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->Text, answerDesc);

  // --max-games holds: a second game fits, a third does not.
  ASSERT_TRUE(other.Ask(Make(Verb::Host, 2, 0), Verb::Code).has_value());
  // A new nonce asks for a new game, even from the same address; the two open ones have the host's
  // nonce and 2.
  const auto full = other.Ask(Make(Verb::Host, 3, 0), Verb::Full);
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->Text, "the meeting server is full; try again later");

  // Nothing too long is read, and the server answers on.
  other.Send(std::string(3000, 'x'));
  host.Send(net::meet::EncodeMeet(Make(Verb::Close, nonce, 0)));
  // A new join id, so that this is not a repeat of the join already answered. The code went with
  // the closed game.
  ASSERT_TRUE(joiner.Ask(Make(Verb::Join, 0, join + 1, code->Code, offerDesc), Verb::NoCode).has_value());

  for (const std::string& line :
       {"registered " + host.Text() + ": 1 open games", "joined " + joiner.Text() + ": to the game of " + host.Text(),
        "answered " + host.Text() + ": to " + joiner.Text(), "refused-full " + other.Text(),
        "ignored " + other.Text() + ": not a meeting message", "closed " + host.Text() + ": 1 open games",
        "wrong-code " + joiner.Text()}) {
    EXPECT_TRUE(server.LogShows(line)) << line << " not in\n" << server.Log();
  }
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_NE(server.Log().find("stopped: 1 open games forgotten"), std::string::npos) << server.Log();
  EXPECT_EQ(server.Log().find("7e57ab1e"), std::string::npos) << "a secret in the log:\n" << server.Log();
}

TEST(MeetServer, RefusesBadOptionsAndAPortItCannotHave) {
  // Address and port stay zero, so the system picks a free port on all addresses. The socket stays
  // open until after the loop, which keeps that port taken for the last case.
  const int taken = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  socklen_t n = sizeof(a);
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  getsockname(taken, reinterpret_cast<sockaddr*>(&a), &n);
  const std::string busy = std::to_string(ntohs(a.sin_port));

  // 65536 is one past the range, 26113x goes on after the number, and the lone --port has no
  // value.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--port", "65536"}, "the port must be 0 to 65535"},
      {{"--port", "26113x"}, "the port must be 0 to 65535"},
      {{"--max-games", "0"}, "--max-games must be 1 to 10000000"},
      {{"--max-games", "-5"}, "--max-games must be 1 to 10000000"},
      {{"--verbose", "1"}, "unknown option: --verbose"},
      {{"--port"}, "missing or unknown option: --port"},
      {{"--port", busy}, "cannot listen on UDP port " + busy},
  };
  for (const auto& [args, says] : cases) {
    ServerProcess server(args);
    ASSERT_TRUE(server.Started());
    EXPECT_TRUE(server.LogShows(says)) << args[0] << ": " << server.Log();
    EXPECT_NE(server.Stop(), 0) << args[0];
  }
  close(taken);
}

}  // namespace
}  // namespace skirmora::meet
