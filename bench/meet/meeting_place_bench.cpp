// The meeting place alone, without the kernel: what one registration and
// one whole join (JOIN, then the host's ANSWER) cost, with 100,000 games
// open. Beside meet.sh's figures for the real server this shows how much
// of a datagram's cost is the server's own and how much the system calls'.
#include <benchmark/benchmark.h>

#include "meet/meeting_place.h"

namespace {

using skirmora::meet::Address;
using skirmora::meet::Limits;
using skirmora::meet::MeetingPlace;
using skirmora::meet::Outbox;
using skirmora::meet::TimePoint;
using skirmora::net::meet::EncodeMeet;
using skirmora::net::meet::MeetMessage;
using skirmora::net::meet::Verb;

constexpr size_t kGames = 100000;
const std::string kDesc(300, 'd');

std::string Encode(Verb what, uint64_t nonce, uint64_t joinId, std::string code = {}, std::string text = {}) {
  MeetMessage m;
  m.What = what;
  m.Nonce = nonce;
  m.JoinId = joinId;
  m.Code = std::move(code);
  m.Text = std::move(text);
  return EncodeMeet(m);
}

Address HostOf(size_t game) { return {0x7F010000 + static_cast<uint32_t>(game / 16), 4000}; }

// A place with `kGames` open and their codes.
struct Open {
  explicit Open(const Limits& limits = {})
      : Place(limits, [this] { return draw = draw * 6364136223846793005ULL + 1442695040888963407ULL; }) {
    for (size_t g = 0; g < kGames; ++g) {
      Place.Handle(HostOf(g), Encode(Verb::Host, g + 1, 0), TimePoint{}, Out);
      Codes.emplace_back(Out[0].Bytes.substr(Out[0].Bytes.size() - 7));
      Out.Clear();
    }
  }
  uint64_t draw = 1;
  MeetingPlace Place;
  std::vector<std::string> Codes;
  Outbox Out;
};

void BM_Register(benchmark::State& state) {
  Open open;
  std::vector<std::pair<std::string, std::string>> hosts;
  for (uint64_t i = 0; i < 4096; ++i) {
    hosts.emplace_back(Encode(Verb::Host, (uint64_t{1} << 40) + i, 0), Encode(Verb::Close, (uint64_t{1} << 40) + i, 0));
  }
  size_t i = 0;
  for (auto _ : state) {
    // Each new game is closed again at once, so the count stays at 100,000.
    const Address from{0x7F020000 + static_cast<uint32_t>(i % 4096), 5000};
    open.Place.Handle(from, hosts[i % 4096].first, TimePoint{}, open.Out);
    open.Place.Handle(from, hosts[i % 4096].second, TimePoint{}, open.Out);
    open.Out.Clear();
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Register);

void BM_Join(benchmark::State& state) {
  // Room for fewer kept joins than the round of datagrams below, so every
  // JOIN is a new one and lets the oldest go, as at a busy server's steady
  // state.
  Limits limits;
  limits.JoinBytes = 2 << 20;
  Open open(limits);
  constexpr uint64_t kRound = 16384;
  std::vector<std::pair<std::string, std::string>> round;
  for (uint64_t id = 1; id <= kRound; ++id) {
    const size_t g = id * 7919 % kGames;
    round.emplace_back(Encode(Verb::Join, 0, id, open.Codes[g], kDesc), Encode(Verb::Answer, g + 1, id, {}, kDesc));
  }
  uint64_t n = 0;
  for (auto _ : state) {
    const uint64_t id = n % kRound + 1;
    const size_t g = id * 7919 % kGames;
    const Address joiner{0x7F030000 + static_cast<uint32_t>(id % 4096), 6000};
    open.Place.Handle(joiner, round[id - 1].first, TimePoint{}, open.Out);
    open.Place.Handle(HostOf(g), round[id - 1].second, TimePoint{}, open.Out);
    benchmark::DoNotOptimize(open.Out.Size());
    open.Out.Clear();
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Join);

}  // namespace

BENCHMARK_MAIN();
