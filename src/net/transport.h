#pragma once
// One UDP port through ENet: reliable, ordered messages on one channel and
// unreliable, unsequenced datagrams on another, with ENet's own connection
// handshake; ENet's timeout is only a backstop behind the game's own. A host listens for many
// more connections than it has ships, so that strangers cannot use up its
// room; a client has one, the host.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace skirmora::net {

// An IPv4 address and port, the address in the usual reading order
// (a.b.c.d is a << 24 | b << 16 | c << 8 | d).
struct Endpoint {
  uint32_t Address = 0;
  uint16_t Port = 0;
  std::string Text() const;
};

// Dotted IPv4 only: a name would need a lookup that can hang the dialog.
bool ParseAddress(std::string_view text, uint32_t& address);
// 1 to 65535, decimal digits only.
bool ParsePort(std::string_view text, uint16_t& port);
// "a.b.c.d:port"; on failure `error` says what is wrong.
bool ParseEndpoint(std::string_view text, Endpoint& endpoint, std::string& error);

// The longest cut a game lives through: a machine heard again within it
// plays on as if nothing happened.
inline constexpr uint32_t kSurvivedCutMs = 3000;
// A machine the game hears nothing of for this long has gone: past the cut
// a game survives, with room for the datagrams after it.
inline constexpr uint32_t kSilenceMs = kSurvivedCutMs + 1500;
// ENet's own limit for a peer that acknowledges nothing: well past the
// game's, so that the game, which knows what it waited for, says what went
// wrong, and ENet only catches a peer the game has stopped looking at.
inline constexpr uint32_t kBackstopMs = 4 * kSilenceMs;
// A host's room for connections, in the game or not yet: far more than its
// ships, so that a few strangers leave room for the players.
inline constexpr int32_t kMaxConnections = 64;
// A client's room: the host, and direct paths to and from the other players.
inline constexpr int32_t kClientConnections = 8;
// Connections one address may hold at once; further requests from it go
// unanswered. Room for the three clients behind one router, and one more.
inline constexpr int32_t kConnectionsPerAddress = 4;
// A connection that has not finished ENet's handshake by then is forgotten:
// otherwise each unanswered request holds its room for half a minute. Long
// enough for ENet's resends (1, 2 and 4 s apart) on a network that loses
// one datagram in ten.
inline constexpr uint32_t kHandshakeMs = 8000;

class Transport {
 public:
  enum class EventType { Connected, Received, Disconnected };
  struct Event {
    EventType Type = EventType::Received;
    int32_t Peer = -1;
    uint32_t Data = 0;               // the connect or disconnect word
    std::span<const uint8_t> Bytes;  // a received message, valid until the next Poll
  };

  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Null with `error` set when the port cannot be had.
  static std::unique_ptr<Transport> Listen(uint16_t port, int32_t maxPeers, std::string& error);
  // Starts connecting; a Connected or Disconnected event tells how it went.
  // `data` travels with the connection request. The connection to the host
  // is peer 0; room is left for a few more, to and from other clients.
  static std::unique_ptr<Transport> Connect(const Endpoint& host, uint32_t data, std::string& error);
  // Another connection from this port; the peer it will be, -1 if none is free.
  int32_t ConnectTo(const Endpoint& to, uint32_t data);

  // Waits up to `timeoutMs` for the next event; false when none came.
  bool Poll(Event& event, uint32_t timeoutMs);
  // Reliable and in order, on the first channel.
  void Send(int32_t peer, std::span<const uint8_t> bytes);
  // Once, or not at all, in any order, on the second.
  void SendUnreliable(int32_t peer, std::span<const uint8_t> bytes);
  // Puts what was sent on the wire now rather than at the next Poll.
  void Flush();
  // Ends a connection at once, telling the peer `data`, and forgets it.
  void Drop(int32_t peer, uint32_t data);
  // Ends every connection after what is queued has gone, waiting at most
  // `lingerMs` for the peers to confirm.
  void Close(uint32_t lingerMs);

  std::string PeerText(int32_t peer) const;
  Endpoint PeerEndpoint(int32_t peer) const;
  // The port this transport's socket holds (the one asked for, or the one
  // the system gave for 0).
  uint16_t LocalPort() const;
  // ENet's running estimate of the round trip to the peer, in milliseconds.
  uint32_t RoundTripMs(int32_t peer) const;
  // Connections that hold room here, in the handshake or past it.
  int32_t Connections() const;
  uint64_t BytesSent() const;
  uint64_t BytesReceived() const;

 private:
  struct Impl;
  explicit Transport(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace skirmora::net
