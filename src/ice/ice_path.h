#pragma once
// A path to one other machine found by ICE (RFC 8445) through libnice:
// straight, through a hole punched with a STUN server's help, or through a
// TURN relay, whichever works first. The game's own transport (ENet) knows
// none of it: each path is bridged to a UDP socket of its own on the
// loopback network, and ENet sends to and hears from that socket as if it
// were the other machine.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "net/transport.h"

namespace skirmora::ice {

// The servers a path may ask; any standard STUN/TURN server does. A zero
// port: none. The TURN credentials are the player's settings.
struct Servers {
  net::Endpoint Stun;
  net::Endpoint Turn;
  std::string TurnUser;
  std::string TurnPassword;
};

enum class PathKind { None, Direct, Punched, Relay };
// "direct", "punched", "relay".
const char* PathName(PathKind kind);

class IcePath {
 public:
  enum class State { Gathering, Ready, Checking, Connected, Failed };

  ~IcePath();
  IcePath(const IcePath&) = delete;
  IcePath& operator=(const IcePath&) = delete;

  // Starts gathering this machine's candidates. The host's side controls
  // the checks and bridges to the game's port on this machine (`gamePort`);
  // the joiner's bridges to whatever ENet socket talks to it first.
  static std::unique_ptr<IcePath> Start(bool controlling, const Servers& servers, uint16_t gamePort,
                                        std::string& error);

  State Now() const;
  // Once Ready: this machine's candidates and credentials, as SDP text.
  std::string LocalDescription() const;
  // The other machine's; the checks start. False when it is not one.
  bool SetRemote(const std::string& description);
  PathKind Kind() const;
  // Where on this machine the game reaches the other machine (joiner's side).
  net::Endpoint Bridge() const;
  // The relay's address, when the path goes through one.
  std::string RelayText() const;

 private:
  struct Impl;
  explicit IcePath(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace skirmora::ice
