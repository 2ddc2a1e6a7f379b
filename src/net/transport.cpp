/*
 * Carries a game's connections over one ENet host and turns ENet's events into the game's own.
 * Listen and Connect take a share of the library and build an Impl that owns the host; destroying
 * it frees the host and then gives the share back. Poll frees the last message, lets a listening
 * host sweep stalled handshakes, services ENet and translates at most one event. A peer is named
 * by its index in the host's peer array, in events, sends and queries alike. ENet's memory comes
 * through a free list that all transports in the process share, behind a mutex.
 */
#include "net/transport.h"

#include <enet/enet.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "net/wire.h"

namespace skirmora::net {
namespace {

// ENet allocates a packet and its commands for every datagram sent and
// received. A game allocates nothing per frame, so those small blocks go
// back to a free list of ours instead of the C library, and come from it
// again; only larger ones (a host's tables) are the C library's.
class Blocks {
 public:
  // A small request gets a block of one full size, 1024 bytes with its header, so that a freed
  // block fits whichever small request comes next. Requests of 100 and of 1008 bytes both use the
  // list; 1009 bytes goes to malloc. The header records which way it went, and the caller gets the
  // address just behind it.
  static void* Allocate(size_t size) {
    Header* h = nullptr;
    if (size <= kPayload) {
      {
        std::lock_guard lock(Mutex());
        h = Free();
        if (h != nullptr) Free() = h->Next;
      }
      if (h == nullptr) h = static_cast<Header*>(std::malloc(sizeof(Header) + kPayload));
      if (h == nullptr) return nullptr;
      h->Tag = kPooled;
    } else {
      h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
      if (h == nullptr) return nullptr;
      h->Tag = kHeap;
    }
    return h + 1;
  }
  // Steps back from the caller's address to the header, so it takes nothing but what Allocate
  // returned. Pooled blocks are not given back to the C library: the pool stays as large as its
  // busiest moment made it.
  static void Release(void* memory) {
    if (memory == nullptr) return;
    Header* h = static_cast<Header*>(memory) - 1;
    if (h->Tag != kPooled) {
      std::free(h);
      return;
    }
    std::lock_guard lock(Mutex());
    h->Next = Free();
    Free() = h;
  }

 private:
  // The header's size is a multiple of 16, so the memory behind it keeps the block's own 16-byte
  // alignment. Next has a meaning only while the block lies in the free list.
  struct alignas(16) Header {
    Header* Next;
    uint64_t Tag;
  };
  static constexpr size_t kPayload = 1024 - sizeof(Header);
  static constexpr uint64_t kPooled = 0x536b69724d6f7261;
  static constexpr uint64_t kHeap = ~kPooled;
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static Header*& Free() {
    static Header* free = nullptr;
    return free;
  }
};

// ENet wants one initialisation per process, however many transports.
class Library {
 public:
  // The first caller starts ENet with Blocks as its allocator; later ones raise the count. A
  // failed start leaves the count as it was, so a failed Acquire must not be matched by a Release.
  static bool Acquire() {
    std::lock_guard lock(Mutex());
    static const ENetCallbacks blocks{Blocks::Allocate, Blocks::Release, nullptr};
    if (Count() == 0 && enet_initialize_with_callbacks(ENET_VERSION, &blocks) != 0) return false;
    ++Count();
    return true;
  }
  // The last release shuts ENet down, so a caller destroys its host and packets first.
  static void Release() {
    std::lock_guard lock(Mutex());
    if (--Count() == 0) enet_deinitialize();
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static int& Count() {
    static int n = 0;
    return n;
  }
};

ENetAddress ToEnet(uint32_t address, uint16_t port) {
  ENetAddress a{};
  // ENet keeps the address as it lies in memory in network order.
  const uint8_t bytes[4] = {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
                            static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
  std::memcpy(&a.host, bytes, 4);
  a.port = port;
  return a;
}

Endpoint FromEnet(const ENetAddress& a) {
  uint8_t bytes[4];
  std::memcpy(bytes, &a.host, 4);
  return Endpoint{static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                      static_cast<uint32_t>(bytes[2]) << 8 | bytes[3],
                  a.port};
}

}  // namespace

std::string Endpoint::Text() const {
  return std::to_string(Address >> 24) + "." + std::to_string((Address >> 16) & 255) + "." +
         std::to_string((Address >> 8) & 255) + "." + std::to_string(Address & 255) + ":" + std::to_string(Port);
}

bool ParseAddress(std::string_view text, uint32_t& address) {
  uint32_t result = 0;
  size_t at = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (at >= text.size() || text[at] != '.') return false;
      ++at;
    }
    const size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 3) ++at;
    if (at == start) return false;
    uint32_t v = 0;
    std::from_chars(text.data() + start, text.data() + at, v);
    if (v > 255) return false;
    result = result << 8 | v;
  }
  if (at != text.size()) return false;
  address = result;
  return true;
}

bool ParsePort(std::string_view text, uint16_t& port) {
  // Five digits at most keep the sum below 100000, so it cannot overflow before the range check.
  if (text.empty() || text.size() > 5) return false;
  uint32_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  if (v < 1 || v > 65535) return false;
  port = static_cast<uint16_t>(v);
  return true;
}

// Splits at the last colon, so an extra colon ends up in the address part and is refused there.
// When the port is what fails, endpoint.Address has already been overwritten.
bool ParseEndpoint(std::string_view text, Endpoint& endpoint, std::string& error) {
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) {
    error = "the address must be ADDRESS:PORT, as in 192.168.0.10:26112";
    return false;
  }
  if (!ParseAddress(text.substr(0, colon), endpoint.Address)) {
    error = "the address must be four numbers 0-255 with dots, as in 192.168.0.10";
    return false;
  }
  if (!ParsePort(text.substr(colon + 1), endpoint.Port)) {
    error = "the port must be a whole number from 1 to 65535";
    return false;
  }
  return true;
}

struct Transport::Impl {
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::duration kSweepEvery = std::chrono::milliseconds(50);

  ENetHost* Host = nullptr;
  ENetPacket* Last = nullptr;  // the message the caller is looking at
  uint64_t Sent = 0;
  uint64_t Received = 0;
  // Set by Listen alone. A connecting transport leaves HandshakeSince empty, and the sweep, which
  // indexes it by peer, must not run there.
  bool Listening = false;
  // Listening: when each peer was first seen in the handshake, epoch if not.
  std::vector<Clock::time_point> HandshakeSince;
  Clock::time_point LastSweep{};

  // Also runs when the host could not be created, which is how the failing paths of Listen and
  // Connect give the library back. The release comes last because freeing packets and the host
  // still needs ENet. Destroying the host tells the peers nothing; Close does that.
  ~Impl() {
    if (Last != nullptr) enet_packet_destroy(Last);
    if (Host != nullptr) enet_host_destroy(Host);
    Library::Release();
  }

  // ENet's own counters are 32 bits wide and would wrap, so they are moved into the 64-bit totals
  // and set back to zero.
  void Count() {
    Sent += Host->totalSentData;
    Received += Host->totalReceivedData;
    Host->totalSentData = 0;
    Host->totalReceivedData = 0;
  }

  // Gives the slot whatever its state, so senders check the state themselves. ENet reuses slots:
  // after a disconnect the same number can name another connection.
  ENetPeer* Peer(int32_t id) const {
    if (id < 0 || static_cast<size_t>(id) >= Host->peerCount) return nullptr;
    return &Host->peers[id];
  }

  // ENet gives a peer that never acknowledges the host's answer its full
  // timeout; a stranger needs only one datagram to hold it that long.
  void ForgetStalledHandshakes() {
    const Clock::time_point now = Clock::now();
    if (now - LastSweep < kSweepEvery) return;
    LastSweep = now;
    for (size_t i = 0; i < Host->peerCount; ++i) {
      ENetPeer& p = Host->peers[i];
      Clock::time_point& since = HandshakeSince[i];
      // A peer in the CONNECTING state is left out: that is a request this host made itself, not
      // one a stranger sent.
      const bool handshaking = p.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
                               p.state == ENET_PEER_STATE_CONNECTION_PENDING ||
                               p.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
      if (!handshaking) {
        since = {};
      } else if (since == Clock::time_point{}) {
        // The clock starts at the first sweep that sees the handshake, not at the request. With
        // Poll called often, the slot is freed between 8000 and roughly 8100 ms after the request.
        since = now;
      } else if (now - since >= std::chrono::milliseconds(kHandshakeMs)) {
        enet_peer_reset(&p);  // it was never reported: nobody hears of it
        since = {};
      }
    }
  }
};

namespace {

// Reliable messages, and the controls.
constexpr size_t kChannels = 2;

ENetHost* MakeHost(const ENetAddress* address, size_t peers) {
  // The two zeros set no bandwidth limit either way. A null address leaves the socket unbound, and
  // the system gives it a port when it first sends.
  ENetHost* host = enet_host_create(address, peers, kChannels, 0, 0);
  if (host == nullptr) return nullptr;
  // Both ends check every datagram, and refuse anything longer than our
  // longest message before it is assembled.
  host->checksum = enet_crc32;
  host->maximumPacketSize = kMaxMessageSize;
  return host;
}

}  // namespace

Transport::Transport(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here and not in the header, because unique_ptr can delete an Impl only where its
// definition is known.
Transport::~Transport() = default;

std::unique_ptr<Transport> Transport::Listen(uint16_t port, int32_t maxPeers, std::string& error) {
  if (!Library::Acquire()) {
    error = "the network library could not start";
    return nullptr;
  }
  // From here on the Impl's destructor releases the library, so it must not be built before
  // Acquire has succeeded.
  auto impl = std::make_unique<Impl>();
  const ENetAddress any = ToEnet(0, port);
  impl->Host = MakeHost(&any, static_cast<size_t>(maxPeers));
  if (impl->Host == nullptr) {
    error = "UDP port " + std::to_string(port) + " is in use or not allowed";
    return nullptr;
  }
  impl->Host->duplicatePeers = static_cast<size_t>(kConnectionsPerAddress);
  impl->Listening = true;
  // One entry for each peer slot, under the same index the sweep uses.
  impl->HandshakeSince.resize(impl->Host->peerCount);
  return std::unique_ptr<Transport>(new Transport(std::move(impl)));
}

std::unique_ptr<Transport> Transport::Connect(const Endpoint& host, uint32_t data, std::string& error) {
  if (!Library::Acquire()) {
    error = "the network library could not start";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->Host = MakeHost(nullptr, static_cast<size_t>(kClientConnections));
  if (impl->Host == nullptr) {
    error = "no UDP socket could be opened";
    return nullptr;
  }
  impl->Host->duplicatePeers = static_cast<size_t>(kConnectionsPerAddress);
  const ENetAddress to = ToEnet(host.Address, host.Port);
  // ENet takes the first free slot, which on a new host is 0; that makes the host peer 0. Success
  // means a slot was taken, not that anyone answered.
  if (enet_host_connect(impl->Host, &to, kChannels, data) == nullptr) {
    error = "the connection could not be started";
    return nullptr;
  }
  enet_host_flush(impl->Host);
  return std::unique_ptr<Transport>(new Transport(std::move(impl)));
}

bool Transport::Poll(Event& event, uint32_t timeoutMs) {
  // This ends the life of the bytes handed out by the previous call, even if this one returns
  // false.
  if (impl_->Last != nullptr) {
    enet_packet_destroy(impl_->Last);
    impl_->Last = nullptr;
  }
  if (impl_->Listening) impl_->ForgetStalledHandshakes();
  ENetEvent e;
  // An error (below 0) and a quiet wait (0) look the same to the caller.
  const int got = enet_host_service(impl_->Host, &e, timeoutMs);
  impl_->Count();
  if (got <= 0) return false;
  event.Peer = static_cast<int32_t>(e.peer - impl_->Host->peers);
  event.Data = e.data;
  // A reused Event would otherwise keep a span into the packet freed above.
  event.Bytes = {};
  switch (e.type) {
    case ENET_EVENT_TYPE_CONNECT:
      event.Type = EventType::Connected;
      // The 0 keeps ENet's default retry limit. With minimum and maximum both at 4 * 4500 = 18000
      // ms, a peer is given up after 18 s without an acknowledgement.
      enet_peer_timeout(e.peer, 0, kBackstopMs, kBackstopMs);
      // ENet throws unreliable datagrams away when the round trip grows, to
      // spare a congested line; ours are a few dozen bytes, each carries
      // what the lost ones did, and dropping them is what stalls a game.
      enet_peer_throttle_configure(e.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, ENET_PEER_PACKET_THROTTLE_ACCELERATION,
                                   0);
      // At full scale ENet sends all unreliable packets, and with a deceleration of 0 a growing
      // round trip takes nothing off it.
      e.peer->packetThrottle = ENET_PEER_PACKET_THROTTLE_SCALE;
      return true;
    case ENET_EVENT_TYPE_DISCONNECT: event.Type = EventType::Disconnected; return true;
    case ENET_EVENT_TYPE_RECEIVE:
      event.Type = EventType::Received;
      // ENet hands the packet over with the event; Last keeps it alive for the span until the next
      // Poll or the destructor.
      impl_->Last = e.packet;
      event.Bytes = std::span<const uint8_t>(e.packet->data, e.packet->dataLength);
      return true;
    case ENET_EVENT_TYPE_NONE: break;
  }
  return false;
}

// Copies the bytes into a packet and queues it, so the caller may reuse its buffer at once; Flush
// or Poll puts it on the wire. An unconnected peer or a message over maximumPacketSize is dropped
// without a word.
void Transport::Send(int32_t peer, std::span<const uint8_t> bytes) {
  ENetPeer* p = impl_->Peer(peer);
  if (p == nullptr || p->state != ENET_PEER_STATE_CONNECTED) return;
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  // A successful send makes the packet ENet's; after a failed one it is still ours to destroy.
  if (packet != nullptr && enet_peer_send(p, 0, packet) != 0) enet_packet_destroy(packet);
}

void Transport::SendUnreliable(int32_t peer, std::span<const uint8_t> bytes) {
  ENetPeer* p = impl_->Peer(peer);
  if (p == nullptr || p->state != ENET_PEER_STATE_CONNECTED) return;
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_UNSEQUENCED);
  if (packet != nullptr && enet_peer_send(p, 1, packet) != 0) enet_packet_destroy(packet);
}

void Transport::Flush() {
  enet_host_flush(impl_->Host);
  impl_->Count();
}

// No Disconnected event follows here, so the caller must clear its own record of the peer.
void Transport::Drop(int32_t peer, uint32_t data) {
  ENetPeer* p = impl_->Peer(peer);
  if (p == nullptr) return;
  // Told once, then forgotten: a refused peer gets no further say.
  enet_peer_disconnect_now(p, data);
}

// The goodbyes leave as the loop services the host, so `lingerMs` must be above 0 for them to go
// out from here.
void Transport::Close(uint32_t lingerMs) {
  bool any = false;
  for (size_t i = 0; i < impl_->Host->peerCount; ++i) {
    ENetPeer& p = impl_->Host->peers[i];
    if (p.state == ENET_PEER_STATE_CONNECTED) {
      enet_peer_disconnect_later(&p, 0);
      any = true;
    }
  }
  if (!any) return;
  ENetEvent e;
  const uint32_t start = enet_time_get();
  // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFF0 to 0x10 is
  // 32 ms.
  while (enet_time_get() - start < lingerMs) {
    const int got = enet_host_service(impl_->Host, &e, 10);
    if (got < 0) break;
    // Late messages are no longer wanted, but each packet received is ours to free.
    if (got > 0 && e.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(e.packet);
    bool open = false;
    for (size_t i = 0; i < impl_->Host->peerCount; ++i) {
      const ENetPeerState s = impl_->Host->peers[i].state;
      // A zombie has already disconnected and merely waits to be reported, so it does not hold up
      // the wait.
      open = open || (s != ENET_PEER_STATE_DISCONNECTED && s != ENET_PEER_STATE_ZOMBIE);
    }
    if (!open) break;
  }
  impl_->Count();
}

int32_t Transport::ConnectTo(const Endpoint& to, uint32_t data) {
  const ENetAddress a = ToEnet(to.Address, to.Port);
  ENetPeer* p = enet_host_connect(impl_->Host, &a, kChannels, data);
  if (p == nullptr) return -1;
  enet_host_flush(impl_->Host);
  return static_cast<int32_t>(p - impl_->Host->peers);
}

uint16_t Transport::LocalPort() const {
  ENetAddress a{};
  // A port chosen by the system is known to the socket; the host's own record is the fallback.
  if (enet_socket_get_address(impl_->Host->socket, &a) != 0) return impl_->Host->address.port;
  return a.port;
}

Endpoint Transport::PeerEndpoint(int32_t peer) const {
  const ENetPeer* p = impl_->Peer(peer);
  return p == nullptr ? Endpoint{} : FromEnet(p->address);
}

std::string Transport::PeerText(int32_t peer) const {
  const ENetPeer* p = impl_->Peer(peer);
  return p == nullptr ? std::string("?") : FromEnet(p->address).Text();
}

// Until acknowledgements have come in, this is ENet's starting value and not a measurement.
uint32_t Transport::RoundTripMs(int32_t peer) const {
  const ENetPeer* p = impl_->Peer(peer);
  return p == nullptr ? 0 : p->roundTripTime;
}

int32_t Transport::Connections() const {
  int32_t n = 0;
  for (size_t i = 0; i < impl_->Host->peerCount; ++i) {
    n += impl_->Host->peers[i].state != ENET_PEER_STATE_DISCONNECTED ? 1 : 0;
  }
  return n;
}

// Totals as of the last Count: what Drop, Connect or ConnectTo sends shows up after the next Poll
// or Flush.
uint64_t Transport::BytesSent() const { return impl_->Sent; }
uint64_t Transport::BytesReceived() const { return impl_->Received; }

}  // namespace skirmora::net
