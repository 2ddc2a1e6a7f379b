#pragma once
// The meeting server's whole behaviour, with no socket, clock or random
// source of its own: the program hands it each datagram with the time, and
// sends and logs what it leaves in the outbox. So a test plays any story
// exactly, to the millisecond, and the program is only a loop around it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/meet_wire.h"

namespace skirmora::meet {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

// An IPv4 address and port, the address in reading order (a.b.c.d is
// a << 24 | b << 16 | c << 8 | d).
struct Address {
  uint32_t Ip = 0;
  uint16_t Port = 0;
  std::string Text() const;
  friend bool operator==(const Address&, const Address&) = default;
};

// What one call has to say: datagrams to send and lines for the log, kept
// in two buffers that the program empties after each batch, so a busy
// server does not allocate per datagram.
class Outbox {
 public:
  struct Datagram {
    Address To;
    std::string_view Bytes;
  };
  void Send(const Address& to, const net::meet::MeetMessage& message);
  void Log(std::string_view line);

  size_t Size() const { return sent_.size(); }
  Datagram operator[](size_t i) const;
  // Every line, each ending in a line break.
  std::string_view LogText() const { return log_; }
  void Clear();

 private:
  struct Sent {
    Address To;
    size_t Offset, Length;
  };
  std::vector<Sent> sent_;
  std::string bytes_;
  std::string log_;
};

// The longest description a JOIN may carry (its OFFER must still fit).
inline constexpr size_t kMaxJoinText = net::meet::kMaxDescription;

// How long things live. A host says ALIVE every few seconds, so 30 s of
// silence means it has gone; a joiner that missed the host's answer asks
// again within seconds, so the answer need not be kept longer.
inline constexpr std::chrono::seconds kGameLife{30};
inline constexpr std::chrono::seconds kJoinLife{30};
inline constexpr std::chrono::seconds kWrongCodeWindow{60};

struct Limits {
  size_t MaxGames = 200000;
  // Room for a LAN party or a few households behind one router.
  size_t GamesPerAddress = 16;
  // A player mistyping a code gets several tries a minute; someone guessing
  // codes gets ten a minute, of 887 million.
  size_t WrongCodesPerMinute = 10;
  // Joins one host has not answered yet: its players and watchers, with
  // room for retries. A joiner past them is told to wait, and let in when
  // it asks again with room.
  size_t WaitingJoinsPerGame = 16;
  // The joins kept, waiting or answered, in all games, counted with the
  // descriptions they hold. Past it the oldest go: a joiner that asks again
  // is then only asked of its host again.
  size_t JoinBytes = size_t{64} << 20;
  // Addresses whose wrong codes are counted one by one. When that many
  // have guessed within the minute, the rest share one count, so a crowd
  // of addresses can neither grow the table nor guess without limit.
  size_t CountedAddresses = 65536;
};

class MeetingPlace {
 public:
  // `random` gives the invite codes: it must be unpredictable, since a
  // code is all a joiner needs.
  MeetingPlace(const Limits& limits, std::function<uint64_t()> random);

  void Handle(const Address& from, std::string_view datagram, TimePoint now, Outbox& out);
  // Ends what has expired by `now`; Handle does the same first.
  void Tick(TimePoint now, Outbox& out);

  size_t OpenGames() const { return byNonce_.size(); }
  size_t KeptJoins() const { return byJoin_.size(); }
  size_t JoinBytes() const { return joinBytes_; }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  struct Game {
    uint64_t Nonce = 0;
    TimePoint Refreshed;
    Address Host;
    uint32_t Code = 0;  // an index into the codes, 0 .. 31^6 - 1
    uint32_t Older = kNone, Newer = kNone;
    uint32_t FirstJoin = kNone;
    uint16_t Joins = 0, Waiting = 0;
  };
  struct Join {
    uint64_t Id = 0;
    TimePoint Until;
    Address Joiner;
    uint32_t Game = kNone;
    uint32_t NextInGame = kNone;
    uint32_t Older = kNone, Newer = kNone;
    bool Answered = false;
    std::string Answer;
  };
  struct Strikes {
    TimePoint Since;
    size_t Count = 0;
  };

  // Keys chosen by strangers (nonces, join ids, addresses) are hashed with
  // a secret, so that nobody can pick keys that all fall in one bucket.
  struct Keyed {
    uint64_t Key;
    size_t operator()(uint64_t v) const;
  };
  struct JoinKey {
    uint32_t Game;
    uint64_t Id;
    friend bool operator==(const JoinKey&, const JoinKey&) = default;
  };
  struct JoinKeyed {
    Keyed Hash;
    size_t operator()(const JoinKey& k) const { return Hash(k.Id ^ (uint64_t{k.Game} << 32 | k.Game)); }
  };

  void OnHost(const Address& from, const net::meet::MeetMessage& m, TimePoint now, Outbox& out);
  void OnAlive(const Address& from, const net::meet::MeetMessage& m, TimePoint now, Outbox& out);
  void OnClose(const Address& from, const net::meet::MeetMessage& m, Outbox& out);
  void OnJoin(const Address& from, net::meet::MeetMessage& m, TimePoint now, Outbox& out);
  void OnAnswer(const Address& from, net::meet::MeetMessage& m, TimePoint now, Outbox& out);

  static Keyed NewKey();
  uint32_t FindGame(uint64_t nonce) const;
  bool NewCode(uint32_t& code);
  void Refresh(uint32_t game, const Address& from, TimePoint now, Outbox& out);
  void EndGame(uint32_t game);
  void SendCode(const Game& game, Outbox& out) const;

  uint32_t NewJoin(uint32_t game, uint64_t id, const Address& joiner, TimePoint now);
  void DropJoin(uint32_t join);
  void Touch(uint32_t join, TimePoint until);
  void KeepJoinBytesWithin(uint32_t spare);
  size_t BytesOf(const Join& join) const { return sizeof(Join) + join.Answer.size(); }

  // Null when the address may still guess; its count otherwise.
  Strikes* CountOf(uint32_t ip, TimePoint now, bool create);

  Limits limits_;
  std::function<uint64_t()> random_;
  Keyed keyed_;

  std::vector<Game> games_;
  std::vector<uint32_t> freeGames_;
  uint32_t oldestGame_ = kNone, newestGame_ = kNone;
  std::unordered_map<uint64_t, uint32_t, Keyed> byNonce_{0, keyed_};
  std::unordered_map<uint32_t, uint32_t> byCode_;  // codes are ours, drawn at random
  std::unordered_map<uint64_t, uint32_t, Keyed> gamesPerIp_{0, keyed_};

  std::vector<Join> joins_;
  std::vector<uint32_t> freeJoins_;
  uint32_t oldestJoin_ = kNone, newestJoin_ = kNone;
  std::unordered_map<JoinKey, uint32_t, JoinKeyed> byJoin_{0, JoinKeyed{keyed_}};
  size_t joinBytes_ = 0;

  std::unordered_map<uint64_t, Strikes, Keyed> strikes_{0, keyed_};
  // When each count began, oldest first, to forget counts whose minute is up.
  std::deque<std::pair<TimePoint, uint32_t>> strikeStarts_;
  Strikes crowd_;  // the shared count, once the table is full
};

}  // namespace skirmora::meet
