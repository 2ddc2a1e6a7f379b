#pragma once
// Invitations through the meeting server: the host's game registers and
// gets a code to read aloud, and answers every machine that gives the code
// with an ICE path of its own; a joiner gives the code, gets the host's
// description, and once the path is up the game connects through it as it
// would to an address. The meeting server hears only the introductions.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ice/ice_path.h"
#include "net/meet_wire.h"
#include "net/transport.h"

namespace skirmora::ice {

// The datagram socket a machine talks to the meeting server through.
class MeetSocket {
 public:
  ~MeetSocket();
  static std::unique_ptr<MeetSocket> Open(const net::Endpoint& server, std::string& error);
  void Send(const net::meet::MeetMessage& message);
  // The next well-formed message from the server, if one is waiting.
  bool Receive(net::meet::MeetMessage& message);
  const net::Endpoint& Server() const { return server_; }

 private:
  MeetSocket(int fd, const net::Endpoint& server) : fd_(fd), server_(server) {}
  int fd_;
  net::Endpoint server_;
};

class HostInvite {
 public:
  // Registers at `meet`; joiners' paths bridge to this machine's `gamePort`.
  static std::unique_ptr<HostInvite> Open(const net::Endpoint& meet, const Servers& servers, uint16_t gamePort,
                                          std::string& error);
  ~HostInvite();
  // Handles what arrived and what is due; call it often while the game is open.
  void Poll();
  // The invite code, once the server gave one.
  const std::string& Code() const { return code_; }
  // Why there is no code: the server's refusal, or its silence.
  const std::string& Problem() const { return problem_; }
  std::string Status() const;
  // Each path that came up since the last call, by kind.
  std::vector<PathKind> TakeNewPaths();
  // The game started: the code expires, the paths stay.
  void CloseCode();

 private:
  struct Joiner {
    uint64_t Id = 0;
    std::unique_ptr<IcePath> Path;
    std::string Remote;
    bool Answered = false;
    bool Reported = false;
  };
  HostInvite(std::unique_ptr<MeetSocket> socket, const Servers& servers, uint16_t gamePort);
  void Answer(Joiner& joiner);

  std::unique_ptr<MeetSocket> socket_;
  Servers servers_;
  uint16_t gamePort_;
  uint64_t nonce_;
  std::string code_;
  std::string problem_;
  bool closed_ = false;
  int64_t lastSentMs_ = -1000000;
  int64_t lastHeardMs_ = 0;
  int64_t startedMs_ = 0;
  std::vector<Joiner> joiners_;
};

class JoinInvite {
 public:
  enum class State { Asking, Trying, Connected, Failed };
  static std::unique_ptr<JoinInvite> Start(const std::string& code, const net::Endpoint& meet, const Servers& servers,
                                           std::string& error);
  void Poll();
  State Now() const { return state_; }
  std::string Status() const;
  const std::string& Problem() const { return problem_; }
  // Once connected: where the game connects to reach the host, and how.
  net::Endpoint Bridge() const { return path_->Bridge(); }
  PathKind Kind() const { return kind_; }

 private:
  JoinInvite(std::unique_ptr<MeetSocket> socket, std::unique_ptr<IcePath> path, std::string code);
  void Fail(std::string problem);

  std::unique_ptr<MeetSocket> socket_;
  std::unique_ptr<IcePath> path_;
  std::string code_;
  uint64_t id_;
  State state_ = State::Asking;
  PathKind kind_ = PathKind::None;
  std::string problem_;
  std::string relay_;
  bool waited_ = false;  // the server knows the code and asked the host
  int64_t startedMs_;
  int64_t lastSentMs_ = -1000000;
  int64_t answeredMs_ = 0;
};

}  // namespace skirmora::ice
