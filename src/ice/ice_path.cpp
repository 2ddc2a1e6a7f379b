#include "ice/ice_path.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <netinet/in.h>
#include <nice/agent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <future>
#include <thread>

namespace skirmora::ice {
namespace {

std::string Dotted(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

// One GLib main loop for every path of the process, on a thread of its own:
// libnice's timers and sockets and the bridges run there, so that nothing
// of a path waits on the game's frames, nor a frame on a path.
class Loop {
 public:
  static Loop& Get() {
    static Loop loop;
    return loop;
  }
  GMainContext* Context() const { return context_; }
  // Runs `work` on the loop's thread and waits for it: every change to a
  // path happens there, between two of its callbacks.
  void Run(const std::function<void()>& work) {
    if (std::this_thread::get_id() == thread_.get_id()) return work();
    struct Call {
      const std::function<void()>* Work;
      std::promise<void> Done;
    } call{&work, {}};
    std::future<void> done = call.Done.get_future();
    g_main_context_invoke(
        context_,
        [](gpointer data) -> gboolean {
          auto* c = static_cast<Call*>(data);
          (*c->Work)();
          c->Done.set_value();
          return G_SOURCE_REMOVE;
        },
        &call);
    done.wait();
  }

 private:
  Loop() : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }
  ~Loop() {
    g_main_loop_quit(loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
};

// Each bridge on an address of its own, so that the host's game tells the
// machines it hears through bridges apart by address too.
std::atomic<uint32_t> nextBridge{0};

}  // namespace

const char* PathName(PathKind kind) {
  switch (kind) {
    case PathKind::Direct: return "direct";
    case PathKind::Punched: return "punched";
    case PathKind::Relay: return "relay";
    case PathKind::None: break;
  }
  return "none";
}

struct IcePath::Impl {
  NiceAgent* Agent = nullptr;
  guint Stream = 0;
  int Fd = -1;
  GSource* Readable = nullptr;
  sockaddr_in Bound{};
  // Where what comes from the other machine goes: the game's port (host),
  // or the ENet socket that first spoke to the bridge (joiner).
  sockaddr_in Target{};
  bool FixedTarget = false;
  std::atomic<bool> HaveTarget{false};
  std::atomic<bool> Gathered{false};
  std::atomic<bool> Remote{false};
  std::atomic<int> Component{NICE_COMPONENT_STATE_DISCONNECTED};
  uint8_t Buffer[2048];

  static void OnGathered(NiceAgent*, guint, gpointer data) { static_cast<Impl*>(data)->Gathered = true; }
  static void OnState(NiceAgent*, guint, guint, guint state, gpointer data) {
    static_cast<Impl*>(data)->Component = static_cast<int>(state);
  }
  static void OnReceive(NiceAgent*, guint, guint, guint length, gchar* bytes, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (!self->HaveTarget) return;
    sendto(self->Fd, bytes, length, 0, reinterpret_cast<const sockaddr*>(&self->Target), sizeof self->Target);
  }
  static gboolean OnBridge(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    for (;;) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t n =
          recvfrom(self->Fd, self->Buffer, sizeof self->Buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n < 0) break;
      // Only this machine's game speaks to a bridge: on the host its own
      // port, on a joiner the first socket that does.
      if (from.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) continue;
      if (self->FixedTarget) {
        if (from.sin_port != self->Target.sin_port) continue;
      } else if (!self->HaveTarget) {
        self->Target = from;
        self->HaveTarget = true;
      } else if (from.sin_port != self->Target.sin_port) {
        continue;
      }
      nice_agent_send(self->Agent, self->Stream, 1, static_cast<guint>(n),
                      reinterpret_cast<const gchar*>(self->Buffer));
    }
    return G_SOURCE_CONTINUE;
  }
};

IcePath::IcePath(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

IcePath::~IcePath() {
  Impl* p = impl_.get();
  Loop::Get().Run([p] {
    if (p->Readable != nullptr) {
      g_source_destroy(p->Readable);
      g_source_unref(p->Readable);
    }
    if (p->Agent != nullptr) {
      nice_agent_attach_recv(p->Agent, p->Stream, 1, Loop::Get().Context(), nullptr, nullptr);
      g_signal_handlers_disconnect_by_data(p->Agent, p);
      nice_agent_remove_stream(p->Agent, p->Stream);
      g_object_unref(p->Agent);
    }
    if (p->Fd >= 0) close(p->Fd);
  });
}

std::unique_ptr<IcePath> IcePath::Start(bool controlling, const Servers& servers, uint16_t gamePort,
                                        std::string& error) {
  auto impl = std::make_unique<Impl>();
  Impl* p = impl.get();
  p->Fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (p->Fd < 0) {
    error = std::string("no socket for the bridge: ") + std::strerror(errno);
    return nullptr;
  }
  p->Bound.sin_family = AF_INET;
  p->Bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + nextBridge++ % 250);
  if (bind(p->Fd, reinterpret_cast<const sockaddr*>(&p->Bound), sizeof p->Bound) != 0) {
    error = std::string("no loopback address for the bridge: ") + std::strerror(errno);
    close(p->Fd);
    return nullptr;
  }
  socklen_t length = sizeof p->Bound;
  getsockname(p->Fd, reinterpret_cast<sockaddr*>(&p->Bound), &length);
  if (controlling) {
    p->Target.sin_family = AF_INET;
    p->Target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    p->Target.sin_port = htons(gamePort);
    p->FixedTarget = true;
    p->HaveTarget = true;
  }
  bool ok = true;
  Loop::Get().Run([&] {
    GMainContext* context = Loop::Get().Context();
    p->Agent = nice_agent_new(context, NICE_COMPATIBILITY_RFC5245);
    g_object_set(p->Agent, "controlling-mode", controlling ? TRUE : FALSE, "ice-tcp", FALSE, "upnp", FALSE, nullptr);
    // With a TURN server the STUN server is not asked: libnice (0.1.21) would
    // never take its answer, wherever it is. It asks in the old way, without
    // the magic cookie, and the server answers in kind; that answer is first
    // tried on the relay's request on the same socket, which calls it
    // malformed rather than someone else's, so it never reaches its own
    // request and is dropped ("DROPPING packet from unknown source"), and the
    // gathering waits seconds for that request to time out. The relay's
    // answer names this machine's mapped address all the same.
    if (servers.Stun.Port != 0 && servers.Turn.Port == 0) {
      const std::string stun = Dotted(servers.Stun.Address);
      g_object_set(p->Agent, "stun-server", stun.c_str(), "stun-server-port", static_cast<guint>(servers.Stun.Port),
                   nullptr);
    }
    g_signal_connect(p->Agent, "candidate-gathering-done", G_CALLBACK(Impl::OnGathered), p);
    g_signal_connect(p->Agent, "component-state-changed", G_CALLBACK(Impl::OnState), p);
    p->Stream = nice_agent_add_stream(p->Agent, 1);
    if (servers.Turn.Port != 0) {
      const std::string turn = Dotted(servers.Turn.Address);
      nice_agent_set_relay_info(p->Agent, p->Stream, 1, turn.c_str(), servers.Turn.Port, servers.TurnUser.c_str(),
                                servers.TurnPassword.c_str(), NICE_RELAY_TYPE_TURN_UDP);
    }
    nice_agent_attach_recv(p->Agent, p->Stream, 1, context, Impl::OnReceive, p);
    p->Readable = g_unix_fd_source_new(p->Fd, G_IO_IN);
    g_source_set_callback(p->Readable, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(Impl::OnBridge)), p,
                          nullptr);
    g_source_attach(p->Readable, context);
    ok = nice_agent_gather_candidates(p->Agent, p->Stream) != FALSE;
  });
  std::unique_ptr<IcePath> path(new IcePath(std::move(impl)));
  if (!ok) {
    error = "this machine has no network address to offer";
    return nullptr;
  }
  return path;
}

IcePath::State IcePath::Now() const {
  const int c = impl_->Component;
  if (c == NICE_COMPONENT_STATE_FAILED) return State::Failed;
  if (c == NICE_COMPONENT_STATE_CONNECTED || c == NICE_COMPONENT_STATE_READY) return State::Connected;
  if (!impl_->Gathered) return State::Gathering;
  return impl_->Remote ? State::Checking : State::Ready;
}

std::string IcePath::LocalDescription() const {
  std::string text;
  Impl* p = impl_.get();
  Loop::Get().Run([&] {
    gchar* sdp = nice_agent_generate_local_sdp(p->Agent);
    if (sdp != nullptr) text = sdp;
    g_free(sdp);
  });
  return text;
}

bool IcePath::SetRemote(const std::string& description) {
  Impl* p = impl_.get();
  int added = -1;
  Loop::Get().Run([&] { added = nice_agent_parse_remote_sdp(p->Agent, description.c_str()); });
  if (added <= 0) return false;
  p->Remote = true;
  return true;
}

PathKind IcePath::Kind() const {
  Impl* p = impl_.get();
  PathKind kind = PathKind::None;
  Loop::Get().Run([&] {
    NiceCandidate* local = nullptr;
    NiceCandidate* remote = nullptr;
    if (!nice_agent_get_selected_pair(p->Agent, p->Stream, 1, &local, &remote)) return;
    const auto relayed = [](const NiceCandidate* c) { return c->type == NICE_CANDIDATE_TYPE_RELAYED; };
    const auto mapped = [](const NiceCandidate* c) {
      return c->type == NICE_CANDIDATE_TYPE_SERVER_REFLEXIVE || c->type == NICE_CANDIDATE_TYPE_PEER_REFLEXIVE;
    };
    kind = relayed(local) || relayed(remote) ? PathKind::Relay
           : mapped(local) || mapped(remote) ? PathKind::Punched
                                             : PathKind::Direct;
  });
  return kind;
}

net::Endpoint IcePath::Bridge() const { return {ntohl(impl_->Bound.sin_addr.s_addr), ntohs(impl_->Bound.sin_port)}; }

std::string IcePath::RelayText() const {
  Impl* p = impl_.get();
  std::string text;
  Loop::Get().Run([&] {
    NiceCandidate* local = nullptr;
    NiceCandidate* remote = nullptr;
    if (!nice_agent_get_selected_pair(p->Agent, p->Stream, 1, &local, &remote)) return;
    const NiceCandidate* relayed = local->type == NICE_CANDIDATE_TYPE_RELAYED ? local : remote;
    char address[NICE_ADDRESS_STRING_LEN];
    nice_address_to_string(&relayed->addr, address);
    text = std::string(address) + ":" + std::to_string(nice_address_get_port(&relayed->addr));
  });
  return text;
}

}  // namespace skirmora::ice
