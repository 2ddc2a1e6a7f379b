#include "meet/meeting_place.h"

#include <random>
#include <utility>

namespace skirmora::meet {
namespace {

using net::meet::kCodeAlphabet;
using net::meet::kCodeLetters;
using net::meet::MeetMessage;
using net::meet::Verb;

constexpr uint32_t CodeCount() {
  uint32_t n = 1;
  for (size_t i = 0; i < kCodeLetters; ++i) n *= static_cast<uint32_t>(kCodeAlphabet.size());
  return n;
}
constexpr uint32_t kCodes = CodeCount();

std::string CodeText(uint32_t code) {
  std::string text(kCodeLetters + 1, '-');
  for (size_t i = kCodeLetters + 1; i-- > 0;) {
    if (i == kCodeLetters / 2) continue;
    text[i] = kCodeAlphabet[code % kCodeAlphabet.size()];
    code /= static_cast<uint32_t>(kCodeAlphabet.size());
  }
  return text;
}

uint32_t CodeIndex(std::string_view text) {
  uint32_t code = 0;
  for (char c : text) {
    if (c != '-')
      code = code * static_cast<uint32_t>(kCodeAlphabet.size()) + static_cast<uint32_t>(kCodeAlphabet.find(c));
  }
  return code;
}

constexpr std::string_view kTooManyHere = "too many games from your address";
constexpr std::string_view kServerFull = "the meeting server is full; try again later";

std::string_view VerbName(Verb v) {
  switch (v) {
    case Verb::Host: return "HOST";
    case Verb::Code: return "CODE";
    case Verb::Full: return "FULL";
    case Verb::Alive: return "ALIVE";
    case Verb::Close: return "CLOSE";
    case Verb::Join: return "JOIN";
    case Verb::Wait: return "WAIT";
    case Verb::NoCode: return "NOCODE";
    case Verb::Slow: return "SLOW";
    case Verb::Offer: return "OFFER";
    case Verb::Answer: return "ANSWER";
  }
  return "?";
}

// The log names players by address only: nonces, join ids and codes are
// their secrets, and the descriptions hold their home addresses.
void Log(Outbox& out, std::string_view event, const Address& from, std::string_view detail) {
  std::string line;
  line.reserve(80);
  line.append(event).append(" ").append(from.Text());
  if (!detail.empty()) line.append(": ").append(detail);
  out.Log(line);
}

MeetMessage Reply(Verb what, uint64_t nonce, uint64_t joinId) {
  MeetMessage m;
  m.What = what;
  m.Nonce = nonce;
  m.JoinId = joinId;
  return m;
}

// The intrusive lists of games and joins, oldest first: each lives for a
// fixed time after its last touch, so the oldest is always the next to go.
template <class T>
void Unlink(std::vector<T>& items, uint32_t i, uint32_t& oldest, uint32_t& newest) {
  T& item = items[i];
  (item.Older == UINT32_MAX ? oldest : items[item.Older].Newer) = item.Newer;
  (item.Newer == UINT32_MAX ? newest : items[item.Newer].Older) = item.Older;
  item.Older = item.Newer = UINT32_MAX;
}

template <class T>
void PushNewest(std::vector<T>& items, uint32_t i, uint32_t& oldest, uint32_t& newest) {
  T& item = items[i];
  item.Older = newest;
  item.Newer = UINT32_MAX;
  (newest == UINT32_MAX ? oldest : items[newest].Newer) = i;
  newest = i;
}

template <class T>
uint32_t Allocate(std::vector<T>& items, std::vector<uint32_t>& free) {
  if (!free.empty()) {
    const uint32_t i = free.back();
    free.pop_back();
    return i;
  }
  items.emplace_back();
  return static_cast<uint32_t>(items.size() - 1);
}

}  // namespace

std::string Address::Text() const {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    text.append(std::to_string(Ip >> shift & 0xFF)).push_back(shift != 0 ? '.' : ':');
  }
  return text.append(std::to_string(Port));
}

void Outbox::Send(const Address& to, const MeetMessage& message) {
  // Never empty: every text we pass on was measured against its verb's room.
  const std::string bytes = net::meet::EncodeMeet(message);
  sent_.push_back({to, bytes_.size(), bytes.size()});
  bytes_.append(bytes);
}

void Outbox::Log(std::string_view line) { log_.append(line).push_back('\n'); }

Outbox::Datagram Outbox::operator[](size_t i) const {
  return {sent_[i].To, std::string_view(bytes_).substr(sent_[i].Offset, sent_[i].Length)};
}

void Outbox::Clear() {
  sent_.clear();
  bytes_.clear();
  log_.clear();
}

size_t MeetingPlace::Keyed::operator()(uint64_t v) const {
  // MurmurHash3's finaliser: every bit of the key and the value reaches
  // every bit of the result.
  v ^= Key;
  v ^= v >> 33;
  v *= 0xFF51AFD7ED558CCDULL;
  v ^= v >> 33;
  v *= 0xC4CEB9FE1A85EC53ULL;
  v ^= v >> 33;
  return static_cast<size_t>(v);
}

// The hashes' secret changes no answer, only where entries sit in memory,
// so it need not come from the injected source that tests script.
MeetingPlace::Keyed MeetingPlace::NewKey() {
  std::random_device device;
  return Keyed{uint64_t{device()} << 32 | device()};
}

MeetingPlace::MeetingPlace(const Limits& limits, std::function<uint64_t()> random)
    : limits_(limits), random_(std::move(random)), keyed_(NewKey()) {}

void MeetingPlace::Tick(TimePoint now, Outbox& out) {
  while (oldestGame_ != kNone && now - games_[oldestGame_].Refreshed >= kGameLife) {
    const uint32_t g = oldestGame_;
    const Address host = games_[g].Host;
    EndGame(g);
    Log(out, "expired", host, std::to_string(OpenGames()) + " open games");
  }
  while (oldestJoin_ != kNone && now >= joins_[oldestJoin_].Until) DropJoin(oldestJoin_);
  while (!strikeStarts_.empty() && now - strikeStarts_.front().first >= kWrongCodeWindow) {
    const auto [since, ip] = strikeStarts_.front();
    strikeStarts_.pop_front();
    const auto s = strikes_.find(ip);
    if (s != strikes_.end() && s->second.Since == since) strikes_.erase(s);
  }
}

void MeetingPlace::Handle(const Address& from, std::string_view datagram, TimePoint now, Outbox& out) {
  Tick(now, out);
  MeetMessage m;
  if (!net::meet::DecodeMeet(datagram, m)) {
    Log(out, "ignored", from, "not a meeting message");
    return;
  }
  switch (m.What) {
    case Verb::Host: return OnHost(from, m, now, out);
    case Verb::Alive: return OnAlive(from, m, now, out);
    case Verb::Close: return OnClose(from, m, out);
    case Verb::Join: return OnJoin(from, m, now, out);
    case Verb::Answer:
      if (m.Nonce != 0) return OnAnswer(from, m, now, out);
      break;
    default: break;
  }
  Log(out, "ignored", from, std::string(VerbName(m.What)) + " is not a request");
}

uint32_t MeetingPlace::FindGame(uint64_t nonce) const {
  const auto g = byNonce_.find(nonce);
  return g == byNonce_.end() ? kNone : g->second;
}

void MeetingPlace::SendCode(const Game& game, Outbox& out) const {
  MeetMessage m = Reply(Verb::Code, game.Nonce, 0);
  m.Code = CodeText(game.Code);
  out.Send(game.Host, m);
}

void MeetingPlace::OnHost(const Address& from, const MeetMessage& m, TimePoint now, Outbox& out) {
  // The host asks again until it hears its code: the same nonce is the
  // same game, wherever it now comes from.
  if (const uint32_t g = FindGame(m.Nonce); g != kNone) {
    Refresh(g, from, now, out);
    return SendCode(games_[g], out);
  }
  auto refuse = [&](std::string_view reason, const std::string& why) {
    MeetMessage full = Reply(Verb::Full, m.Nonce, 0);
    full.Text = reason;
    out.Send(from, full);
    Log(out, "refused-full", from, why);
  };
  const auto here = gamesPerIp_.find(from.Ip);
  if (here != gamesPerIp_.end() && here->second >= limits_.GamesPerAddress) {
    return refuse(kTooManyHere, std::to_string(here->second) + " games from this address");
  }
  uint32_t code = 0;
  if (OpenGames() >= limits_.MaxGames || !NewCode(code)) {
    return refuse(kServerFull, "the server holds " + std::to_string(OpenGames()) + " games");
  }
  const uint32_t g = Allocate(games_, freeGames_);
  Game& game = games_[g];
  game = Game{};
  game.Nonce = m.Nonce;
  game.Host = from;
  game.Code = code;
  game.Refreshed = now;
  PushNewest(games_, g, oldestGame_, newestGame_);
  byNonce_.emplace(m.Nonce, g);
  byCode_.emplace(code, g);
  ++gamesPerIp_[from.Ip];
  SendCode(game, out);
  Log(out, "registered", from, std::to_string(OpenGames()) + " open games");
}

bool MeetingPlace::NewCode(uint32_t& code) {
  // With at most a few million of 887 million codes open, a draw is almost
  // never taken; the bound only keeps a broken source from hanging us.
  for (int attempt = 0; attempt < 64; ++attempt) {
    code = static_cast<uint32_t>(random_() % kCodes);
    if (!byCode_.contains(code)) return true;
  }
  return false;
}

void MeetingPlace::Refresh(uint32_t g, const Address& from, TimePoint now, Outbox& out) {
  Game& game = games_[g];
  if (!(game.Host == from)) {
    // A NAT that gave the host another port or address: follow it, or the
    // offers go where nobody listens.
    Log(out, "moved", from, "from " + game.Host.Text());
    if (--gamesPerIp_[game.Host.Ip] == 0) gamesPerIp_.erase(game.Host.Ip);
    ++gamesPerIp_[from.Ip];
    game.Host = from;
  }
  game.Refreshed = now;
  Unlink(games_, g, oldestGame_, newestGame_);
  PushNewest(games_, g, oldestGame_, newestGame_);
}

void MeetingPlace::EndGame(uint32_t g) {
  Game& game = games_[g];
  while (game.FirstJoin != kNone) DropJoin(game.FirstJoin);
  byNonce_.erase(game.Nonce);
  byCode_.erase(game.Code);
  if (--gamesPerIp_[game.Host.Ip] == 0) gamesPerIp_.erase(game.Host.Ip);
  Unlink(games_, g, oldestGame_, newestGame_);
  game = Game{};
  freeGames_.push_back(g);
}

void MeetingPlace::OnAlive(const Address& from, const MeetMessage& m, TimePoint now, Outbox& out) {
  const uint32_t g = FindGame(m.Nonce);
  if (g == kNone) return Log(out, "ignored", from, "ALIVE for no open game");
  Refresh(g, from, now, out);
  SendCode(games_[g], out);  // the host's sign that it is still listed
}

void MeetingPlace::OnClose(const Address& from, const MeetMessage& m, Outbox& out) {
  const uint32_t g = FindGame(m.Nonce);
  if (g == kNone) return Log(out, "ignored", from, "CLOSE for no open game");
  EndGame(g);
  Log(out, "closed", from, std::to_string(OpenGames()) + " open games");
}

MeetingPlace::Strikes* MeetingPlace::CountOf(uint32_t ip, TimePoint now, bool create) {
  Strikes* s = nullptr;
  if (const auto found = strikes_.find(ip); found != strikes_.end()) {
    s = &found->second;
  } else if (strikes_.size() >= limits_.CountedAddresses) {
    s = &crowd_;
  } else if (create) {
    s = &strikes_[ip];
  }
  if (s != nullptr && (s->Count == 0 || now - s->Since >= kWrongCodeWindow)) {
    if (!create) return nullptr;  // no wrong code this minute
    s->Since = now;
    s->Count = 0;
    if (s != &crowd_) strikeStarts_.emplace_back(now, ip);
  }
  return s;
}

void MeetingPlace::OnJoin(const Address& from, MeetMessage& m, TimePoint now, Outbox& out) {
  const uint64_t id = m.JoinId;
  if (m.Text.size() > kMaxJoinText) {
    return Log(out, "ignored", from, "JOIN with a description too long to offer");
  }
  // A guesser learns nothing more once slowed, not even of a right code.
  if (const Strikes* s = CountOf(from.Ip, now, false); s != nullptr && s->Count >= limits_.WrongCodesPerMinute) {
    out.Send(from, Reply(Verb::Slow, 0, id));
    return Log(out, "refused-slow", from, std::to_string(s->Count) + " wrong codes this minute");
  }
  const auto found = byCode_.find(CodeIndex(m.Code));
  if (found == byCode_.end()) {
    Strikes* s = CountOf(from.Ip, now, true);
    ++s->Count;
    out.Send(from, Reply(Verb::NoCode, 0, id));
    return Log(out, "wrong-code", from,
               std::to_string(s->Count) + " of " + std::to_string(limits_.WrongCodesPerMinute) + " this minute");
  }
  const uint32_t g = found->second;
  const auto kept = byJoin_.find({g, id});
  uint32_t j = kept == byJoin_.end() ? kNone : kept->second;
  if (j != kNone) {
    Join& join = joins_[j];
    join.Joiner = from;
    if (join.Answered) {
      // The joiner missed the answer: give it again, without troubling the host.
      MeetMessage answer = Reply(Verb::Answer, 0, id);
      answer.Text = join.Answer;
      return out.Send(from, answer);
    }
    Touch(j, now + kJoinLife);
  } else {
    Game& game = games_[g];
    if (game.Waiting >= limits_.WaitingJoinsPerGame) {
      // Not asked of the host yet, nor kept: the joiner asks again until
      // there is room, and waits meanwhile, as it would for a slow host.
      // (SLOW would tell it of wrong codes it never gave.)
      out.Send(from, Reply(Verb::Wait, 0, id));
      return Log(out, "held", from,
                 "the game of " + game.Host.Text() + " has " + std::to_string(game.Waiting) + " joins waiting");
    }
    if (game.Joins >= limits_.WaitingJoinsPerGame) {
      // Room for the new one at the cost of an answer kept for a repeat.
      uint32_t oldest = kNone;
      for (uint32_t k = game.FirstJoin; k != kNone; k = joins_[k].NextInGame) {
        if (joins_[k].Answered && (oldest == kNone || joins_[k].Until < joins_[oldest].Until)) oldest = k;
      }
      if (oldest != kNone) DropJoin(oldest);
    }
    KeepJoinBytesWithin(sizeof(Join));
    j = NewJoin(g, id, from, now);
    Log(out, "joined", from, "to the game of " + games_[g].Host.Text());
  }
  // Sent again on a repeat: the host may have missed the first.
  MeetMessage offer = Reply(Verb::Offer, games_[g].Nonce, id);
  offer.Text = std::move(m.Text);
  out.Send(games_[g].Host, offer);
  out.Send(from, Reply(Verb::Wait, 0, id));
}

void MeetingPlace::OnAnswer(const Address& from, MeetMessage& m, TimePoint now, Outbox& out) {
  const uint32_t g = FindGame(m.Nonce);
  if (g == kNone) return Log(out, "ignored", from, "ANSWER for no open game");
  const auto kept = byJoin_.find({g, m.JoinId});
  if (kept == byJoin_.end()) return Log(out, "ignored", from, "ANSWER for no waiting join");
  Refresh(g, from, now, out);  // an answer is as good a sign of life as ALIVE

  const uint32_t j = kept->second;
  Join& join = joins_[j];
  const bool first = !join.Answered;
  if (first) {
    join.Answered = true;
    --games_[g].Waiting;
  }
  joinBytes_ -= BytesOf(join);
  join.Answer = std::move(m.Text);
  joinBytes_ += BytesOf(join);
  Touch(j, now + kJoinLife);

  MeetMessage answer = Reply(Verb::Answer, 0, join.Id);
  answer.Text = join.Answer;
  out.Send(join.Joiner, answer);
  if (first) Log(out, "answered", from, "to " + join.Joiner.Text());
  // Made room for last: the answer just kept is the newest and goes last.
  KeepJoinBytesWithin(0);
}

uint32_t MeetingPlace::NewJoin(uint32_t g, uint64_t id, const Address& joiner, TimePoint now) {
  const uint32_t j = Allocate(joins_, freeJoins_);
  Join& join = joins_[j];
  join = Join{};
  join.Id = id;
  join.Joiner = joiner;
  join.Game = g;
  join.Until = now + kJoinLife;
  Game& game = games_[g];
  join.NextInGame = game.FirstJoin;
  game.FirstJoin = j;
  ++game.Joins;
  ++game.Waiting;
  PushNewest(joins_, j, oldestJoin_, newestJoin_);
  byJoin_.emplace(JoinKey{g, id}, j);
  joinBytes_ += BytesOf(join);
  return j;
}

void MeetingPlace::DropJoin(uint32_t j) {
  Join& join = joins_[j];
  Game& game = games_[join.Game];
  for (uint32_t* link = &game.FirstJoin; *link != kNone; link = &joins_[*link].NextInGame) {
    if (*link == j) {
      *link = join.NextInGame;
      break;
    }
  }
  --game.Joins;
  if (!join.Answered) --game.Waiting;
  byJoin_.erase(JoinKey{join.Game, join.Id});
  Unlink(joins_, j, oldestJoin_, newestJoin_);
  joinBytes_ -= BytesOf(join);
  join = Join{};  // and its answer's memory with it
  freeJoins_.push_back(j);
}

void MeetingPlace::Touch(uint32_t j, TimePoint until) {
  joins_[j].Until = until;
  Unlink(joins_, j, oldestJoin_, newestJoin_);
  PushNewest(joins_, j, oldestJoin_, newestJoin_);
}

void MeetingPlace::KeepJoinBytesWithin(uint32_t spare) {
  while (oldestJoin_ != kNone && joinBytes_ + spare > limits_.JoinBytes) DropJoin(oldestJoin_);
}

}  // namespace skirmora::meet
