// The meeting place's stories, on a fake clock and with codes drawn in a
// known order: what each datagram makes it send, and to whom.
#include "meet/meeting_place.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace skirmora::meet {
namespace {

using namespace std::chrono_literals;
using net::meet::MeetMessage;
using net::meet::Verb;

constexpr Address kHost{0xC6336401, 4000};       // 198.51.100.1:4000
constexpr Address kOtherHost{0xC6336402, 4000};  // 198.51.100.2:4000
constexpr Address kJoiner{0xCB007109, 5000};     // 203.0.113.9:5000
constexpr Address kOtherJoiner{0xCB00710A, 5000};
constexpr uint64_t kNonce = 0xA1;
constexpr uint64_t kJoin = 0xB2;

std::string Encode(Verb what, uint64_t nonce, uint64_t joinId, std::string code = {}, std::string text = {}) {
  MeetMessage m;
  m.What = what;
  m.Nonce = nonce;
  m.JoinId = joinId;
  m.Code = std::move(code);
  m.Text = std::move(text);
  return net::meet::EncodeMeet(m);
}
std::string Host(uint64_t nonce) { return Encode(Verb::Host, nonce, 0); }
std::string Code(uint64_t nonce, const std::string& code) { return Encode(Verb::Code, nonce, 0, code); }
std::string Full(uint64_t nonce, const std::string& why) { return Encode(Verb::Full, nonce, 0, {}, why); }
std::string Alive(uint64_t nonce) { return Encode(Verb::Alive, nonce, 0); }
std::string Close(uint64_t nonce) { return Encode(Verb::Close, nonce, 0); }
std::string JoinWith(const std::string& code, uint64_t id, const std::string& desc) {
  return Encode(Verb::Join, 0, id, code, desc);
}
std::string Wait(uint64_t id) { return Encode(Verb::Wait, 0, id); }
std::string NoCode(uint64_t id) { return Encode(Verb::NoCode, 0, id); }
std::string Slow(uint64_t id) { return Encode(Verb::Slow, 0, id); }
std::string Offer(uint64_t nonce, uint64_t id, const std::string& desc) {
  return Encode(Verb::Offer, nonce, id, {}, desc);
}
std::string Answer(uint64_t nonce, uint64_t id, const std::string& desc) {
  return Encode(Verb::Answer, nonce, id, {}, desc);
}
std::string To(const Address& a, const std::string& datagram) { return a.Text() + " " + datagram; }
using Sent = std::vector<std::string>;

class MeetingPlaceTest : public ::testing::Test {
 protected:
  explicit MeetingPlaceTest(const Limits& limits = {}) : place_(limits, [this] { return Draw(); }) {}

  // Codes come in draw order: 0 is 222-222, 1 is 222-223, and so on,
  // unless a test lines up draws of its own.
  uint64_t Draw() {
    if (draws_.empty()) return next_++;
    const uint64_t v = draws_.front();
    draws_.pop_front();
    return v;
  }

  Sent Step(const Address& from, const std::string& datagram) {
    out_.Clear();
    place_.Handle(from, datagram, now_, out_);
    return Collect();
  }
  Sent Tick() {
    out_.Clear();
    place_.Tick(now_, out_);
    return Collect();
  }
  Sent Collect() {
    Sent sent;
    for (size_t i = 0; i < out_.Size(); ++i) sent.push_back(To(out_[i].To, std::string(out_[i].Bytes)));
    log_.append(out_.LogText());
    return sent;
  }
  // Runs the clock on with the host of kNonce saying ALIVE every 10 s, as
  // a host does, so that only what a test looks at expires.
  void LiveThrough(Clock::duration d) {
    const TimePoint end = now_ + d;
    while (end - now_ > 10s) {
      now_ += 10s;
      Step(kHost, Alive(kNonce));
    }
    now_ = end;
  }
  // The log lines of the last step alone.
  std::vector<std::string> Logged() const {
    std::vector<std::string> lines;
    std::string_view text = out_.LogText();
    for (size_t end; (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1)) {
      lines.emplace_back(text.substr(0, end));
    }
    return lines;
  }

  std::deque<uint64_t> draws_;
  uint64_t next_ = 0;
  MeetingPlace place_;
  TimePoint now_{};
  Outbox out_;
  std::string log_;  // every line so far
};

TEST_F(MeetingPlaceTest, AHostGetsAFreshCodeAndTheSameOneWhenItAsksAgain) {
  EXPECT_EQ(Step(kHost, Host(kNonce)), Sent{To(kHost, Code(kNonce, "222-222"))});
  EXPECT_EQ(Logged(), std::vector<std::string>{"registered 198.51.100.1:4000: 1 open games"});
  EXPECT_EQ(Step(kHost, Host(kNonce)), Sent{To(kHost, Code(kNonce, "222-222"))});
  EXPECT_EQ(Logged(), std::vector<std::string>{});  // a repeat is no new game
  EXPECT_EQ(place_.OpenGames(), 1u);

  // A code open now is never handed out again: draws 0 and 31 are taken.
  draws_ = {0, 31, 0, 32};
  EXPECT_EQ(Step(kHost, Host(0xA2)), Sent{To(kHost, Code(0xA2, "222-232"))});
  EXPECT_EQ(Step(kHost, Host(0xA3)), Sent{To(kHost, Code(0xA3, "222-233"))});
  EXPECT_EQ(place_.OpenGames(), 3u);
}

TEST_F(MeetingPlaceTest, AGameLivesThirtySecondsFromItsLastSignOfLife) {
  Step(kHost, Host(kNonce));
  now_ += 20s;
  EXPECT_EQ(Step(kHost, Alive(kNonce)), Sent{To(kHost, Code(kNonce, "222-222"))});
  now_ += 29999ms;
  EXPECT_EQ(Tick(), Sent{});
  EXPECT_EQ(place_.OpenGames(), 1u);
  now_ += 1ms;
  EXPECT_EQ(Tick(), Sent{});
  EXPECT_EQ(Logged(), std::vector<std::string>{"expired 198.51.100.1:4000: 0 open games"});
  EXPECT_EQ(place_.OpenGames(), 0u);
  EXPECT_EQ(Step(kJoiner, JoinWith("222-222", kJoin, "d")), Sent{To(kJoiner, NoCode(kJoin))});
  EXPECT_EQ(Step(kHost, Alive(kNonce)), Sent{});  // too late: the host must register again
}

TEST_F(MeetingPlaceTest, TheHostIsFollowedWhereverItsNonceComesFrom) {
  Step(kHost, Host(kNonce));
  const Address moved{kHost.Ip, 4999};
  EXPECT_EQ(Step(moved, Alive(kNonce)), Sent{To(moved, Code(kNonce, "222-222"))});
  EXPECT_EQ(Logged(), std::vector<std::string>{"moved 198.51.100.1:4999: from 198.51.100.1:4000"});
  EXPECT_EQ(Step(kJoiner, JoinWith("222-222", kJoin, "d")),
            (Sent{To(moved, Offer(kNonce, kJoin, "d")), To(kJoiner, Wait(kJoin))}));
  // Another address with the nonce is the same host, not a new game.
  EXPECT_EQ(Step(kOtherHost, Host(kNonce)), Sent{To(kOtherHost, Code(kNonce, "222-222"))});
  EXPECT_EQ(place_.OpenGames(), 1u);
}

TEST_F(MeetingPlaceTest, ClosingEndsTheGameAtOnce) {
  Step(kHost, Host(kNonce));
  Step(kJoiner, JoinWith("222-222", kJoin, "d"));
  EXPECT_EQ(Step(kHost, Close(kNonce)), Sent{});
  EXPECT_EQ(Logged(), std::vector<std::string>{"closed 198.51.100.1:4000: 0 open games"});
  EXPECT_EQ(place_.OpenGames(), 0u);
  EXPECT_EQ(place_.KeptJoins(), 0u);
  EXPECT_EQ(Step(kJoiner, JoinWith("222-222", kJoin, "d")), Sent{To(kJoiner, NoCode(kJoin))});
}

TEST_F(MeetingPlaceTest, OnlyTheNonceSpeaksForAGame) {
  Step(kHost, Host(kNonce));
  Step(kJoiner, JoinWith("222-222", kJoin, "d"));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {Alive(0xBAD), "ignored 198.51.100.1:4000: ALIVE for no open game"},
      {Close(0xBAD), "ignored 198.51.100.1:4000: CLOSE for no open game"},
      {Answer(0xBAD, kJoin, "evil"), "ignored 198.51.100.1:4000: ANSWER for no open game"},
      {Answer(kNonce, 0xBAD, "evil"), "ignored 198.51.100.1:4000: ANSWER for no waiting join"},
      {Code(kNonce, "222-222"), "ignored 198.51.100.1:4000: CODE is not a request"},
      {Answer(0, kJoin, "evil"), "ignored 198.51.100.1:4000: ANSWER is not a request"},
      {Wait(kJoin), "ignored 198.51.100.1:4000: WAIT is not a request"},
      {"SKMEET1 HOST 00000000000000A1", "ignored 198.51.100.1:4000: not a meeting message"},
      {"GET / HTTP/1.0\r\n\r\n", "ignored 198.51.100.1:4000: not a meeting message"},
      {JoinWith("222-222", 0xC3, std::string(kMaxJoinText + 1, 'x')),
       "ignored 198.51.100.1:4000: JOIN with a description too long to offer"},
  };
  for (const auto& [datagram, line] : cases) {
    EXPECT_EQ(Step(kHost, datagram), Sent{}) << datagram;
    EXPECT_EQ(Logged(), std::vector<std::string>{line});
  }
  EXPECT_EQ(place_.OpenGames(), 1u);
  // The longest description that fits is passed on.
  EXPECT_EQ(Step(kJoiner, JoinWith("222-222", 0xC3, std::string(kMaxJoinText, 'x'))).size(), 2u);
}

TEST_F(MeetingPlaceTest, AJoinerGetsTheHostsAnswerAndAgainWhenItAsksAgain) {
  Step(kHost, Host(kNonce));
  EXPECT_EQ(Step(kJoiner, JoinWith("222-222", kJoin, "joiner's")),
            (Sent{To(kHost, Offer(kNonce, kJoin, "joiner's")), To(kJoiner, Wait(kJoin))}));
  EXPECT_EQ(Logged(), std::vector<std::string>{"joined 203.0.113.9:5000: to the game of 198.51.100.1:4000"});
  // Before the answer, a repeat asks the host again: it may have missed it.
  now_ += 2s;
  EXPECT_EQ(Step(kJoiner, JoinWith("222-222", kJoin, "joiner's")),
            (Sent{To(kHost, Offer(kNonce, kJoin, "joiner's")), To(kJoiner, Wait(kJoin))}));
  EXPECT_EQ(Logged(), std::vector<std::string>{});

  EXPECT_EQ(Step(kHost, Answer(kNonce, kJoin, "host's")), Sent{To(kJoiner, Answer(0, kJoin, "host's"))});
  EXPECT_EQ(Logged(), std::vector<std::string>{"answered 198.51.100.1:4000: to 203.0.113.9:5000"});
  // The host's own repeat is passed on, as a repeat.
  EXPECT_EQ(Step(kHost, Answer(kNonce, kJoin, "host's")), Sent{To(kJoiner, Answer(0, kJoin, "host's"))});
  EXPECT_EQ(Logged(), std::vector<std::string>{});

  // A repeat now, from wherever the joiner's NAT put it, is answered from
  // what was kept, without the host.
  const Address moved{kJoiner.Ip, 5999};
  LiveThrough(29999ms);
  EXPECT_EQ(Step(moved, JoinWith("222-222", kJoin, "joiner's")), Sent{To(moved, Answer(0, kJoin, "host's"))});
  // Kept 30 s from the answer: then the host is asked again.
  now_ += 1ms;
  EXPECT_EQ(Step(moved, JoinWith("222-222", kJoin, "joiner's")),
            (Sent{To(kHost, Offer(kNonce, kJoin, "joiner's")), To(moved, Wait(kJoin))}));
}

TEST_F(MeetingPlaceTest, TheAnswerGoesToWhereTheJoinerLastAsked) {
  Step(kHost, Host(kNonce));
  Step(kJoiner, JoinWith("222-222", kJoin, "d"));
  Step(kOtherJoiner, JoinWith("222-222", kJoin, "d"));
  EXPECT_EQ(Step(kHost, Answer(kNonce, kJoin, "a")), Sent{To(kOtherJoiner, Answer(0, kJoin, "a"))});
  EXPECT_EQ(place_.KeptJoins(), 1u);
}

TEST_F(MeetingPlaceTest, WrongCodesSlowAnAddressDownForTheRestOfTheMinute) {
  Step(kHost, Host(kNonce));  // 222-222 is open
  const Address otherPort{kJoiner.Ip, 6000};
  now_ += 1s;
  for (uint64_t i = 1; i <= 10; ++i) {
    // A new port is the same address: no way round the count.
    const Address from = i % 2 == 0 ? kJoiner : otherPort;
    EXPECT_EQ(Step(from, JoinWith("333-333", i, "d")), Sent{To(from, NoCode(i))}) << i;
    EXPECT_EQ(Logged(),
              std::vector<std::string>{"wrong-code " + from.Text() + ": " + std::to_string(i) + " of 10 this minute"});
    now_ += 1s;
  }
  // Even a right code: a guesser that found one must not learn it.
  EXPECT_EQ(Step(kJoiner, JoinWith("222-222", 11, "d")), Sent{To(kJoiner, Slow(11))});
  EXPECT_EQ(Logged(), std::vector<std::string>{"refused-slow 203.0.113.9:5000: 10 wrong codes this minute"});
  // Others are not held back.
  EXPECT_EQ(Step(kOtherJoiner, JoinWith("222-222", 12, "d")).size(), 2u);

  LiveThrough(TimePoint{} + 1s + 59999ms - now_);
  EXPECT_EQ(Step(kJoiner, JoinWith("222-222", 13, "d")), Sent{To(kJoiner, Slow(13))});
  now_ += 1ms;  // a minute since the first wrong code
  EXPECT_EQ(Step(kJoiner, JoinWith("222-222", 14, "d")),
            (Sent{To(kHost, Offer(kNonce, 14, "d")), To(kJoiner, Wait(14))}));
  EXPECT_EQ(Step(kJoiner, JoinWith("333-333", 15, "d")), Sent{To(kJoiner, NoCode(15))});
  EXPECT_EQ(Logged(), std::vector<std::string>{"wrong-code 203.0.113.9:5000: 1 of 10 this minute"});
}

class SmallMeetingPlaceTest : public MeetingPlaceTest {
 protected:
  static Limits Small() {
    Limits l;
    l.MaxGames = 4;
    l.GamesPerAddress = 3;
    l.WrongCodesPerMinute = 2;
    l.WaitingJoinsPerGame = 2;
    l.CountedAddresses = 2;
    return l;
  }
  SmallMeetingPlaceTest() : MeetingPlaceTest(Small()) {}
};

TEST_F(SmallMeetingPlaceTest, HostsAreToldWhenThereIsNoRoomForTheirGame) {
  for (uint64_t n = 1; n <= 3; ++n) Step({kHost.Ip, static_cast<uint16_t>(4000 + n)}, Host(n));
  EXPECT_EQ(Step(kHost, Host(4)), Sent{To(kHost, Full(4, "too many games from your address"))});
  EXPECT_EQ(Logged(), std::vector<std::string>{"refused-full 198.51.100.1:4000: 3 games from this address"});
  EXPECT_EQ(Step(kOtherHost, Host(5)), Sent{To(kOtherHost, Code(5, "222-225"))});

  const Address third{0xC6336403, 4000};
  EXPECT_EQ(Step(third, Host(6)), Sent{To(third, Full(6, "the meeting server is full; try again later"))});
  EXPECT_EQ(Logged(), std::vector<std::string>{"refused-full 198.51.100.3:4000: the server holds 4 games"});
  // A game already open still gets its code, full or not.
  EXPECT_EQ(Step(kOtherHost, Host(5)), Sent{To(kOtherHost, Code(5, "222-225"))});

  // Room comes back as games end.
  Step({kHost.Ip, 4001}, Close(1));
  EXPECT_EQ(Step(kHost, Host(7)).front(), To(kHost, Code(7, "222-226")));
  EXPECT_EQ(Step(third, Host(6)).front(), To(third, Full(6, "the meeting server is full; try again later")));
}

TEST_F(SmallMeetingPlaceTest, AHostIsAskedAboutSoManyJoinsAtOnce) {
  Step(kHost, Host(kNonce));
  Step(kJoiner, JoinWith("222-222", 1, "d"));
  Step(kJoiner, JoinWith("222-222", 2, "d"));
  // A third waits unasked: nothing reaches the host, nothing is kept.
  EXPECT_EQ(Step(kOtherJoiner, JoinWith("222-222", 3, "d")), Sent{To(kOtherJoiner, Wait(3))});
  EXPECT_EQ(Logged(),
            std::vector<std::string>{"held 203.0.113.10:5000: the game of 198.51.100.1:4000 has 2 joins waiting"});
  EXPECT_EQ(place_.KeptJoins(), 2u);

  // Once one is answered, its repeat is let in, at the cost of the kept answer.
  Step(kHost, Answer(kNonce, 1, "a"));
  EXPECT_EQ(Step(kOtherJoiner, JoinWith("222-222", 3, "d")),
            (Sent{To(kHost, Offer(kNonce, 3, "d")), To(kOtherJoiner, Wait(3))}));
  EXPECT_EQ(place_.KeptJoins(), 2u);
  EXPECT_EQ(Step(kJoiner, JoinWith("222-222", 1, "d")), Sent{To(kJoiner, Wait(1))});
}

TEST_F(SmallMeetingPlaceTest, ACrowdOfGuessersSharesOneCount) {
  Step(kHost, Host(kNonce));
  // Two addresses fill the table; every other shares one count of 2.
  for (uint32_t i = 0; i < 4; ++i) {
    const Address from{kJoiner.Ip + i, 5000};
    EXPECT_EQ(Step(from, JoinWith("333-333", 10 + i, "d")), Sent{To(from, NoCode(10 + i))});
  }
  const Address stranger{kJoiner.Ip + 9, 5000};
  EXPECT_EQ(Step(stranger, JoinWith("222-222", 20, "d")), Sent{To(stranger, Slow(20))});
  // The counted ones keep their own.
  EXPECT_EQ(Step(kJoiner, JoinWith("222-222", 21, "d")).size(), 2u);
  // A minute on, the shared count starts afresh, even with the table full again.
  LiveThrough(60s);
  for (uint32_t i = 0; i < 2; ++i) Step({kJoiner.Ip + i, 5000}, JoinWith("333-333", 30 + i, "d"));
  EXPECT_EQ(Step(stranger, JoinWith("222-222", 20, "d")),
            (Sent{To(kHost, Offer(kNonce, 20, "d")), To(stranger, Wait(20))}));
}

TEST(MeetingPlaceJoinBytes, TheOldestJoinsGoFirstWhenTheirMemoryIsFull) {
  Limits limits;
  limits.JoinBytes = 1000;  // a handful of joins
  uint64_t draw = 0;
  MeetingPlace place(limits, [&draw] { return draw++; });
  Outbox out;
  const TimePoint now{};
  place.Handle(kHost, Host(kNonce), now, out);
  for (uint64_t id = 1; id <= 100; ++id)
    place.Handle({kJoiner.Ip, static_cast<uint16_t>(id)}, JoinWith("222-222", id, "d"), now, out);
  EXPECT_LE(place.JoinBytes(), limits.JoinBytes);
  EXPECT_GT(place.KeptJoins(), 0u);
  EXPECT_LT(place.KeptJoins(), 100u);

  // The newest is still kept: its answer reaches it.
  out.Clear();
  place.Handle(kHost, Answer(kNonce, 100, "a"), now, out);
  ASSERT_EQ(out.Size(), 1u);
  EXPECT_EQ(out[0].To, (Address{kJoiner.Ip, 100}));
  // One let go is only asked of its host again.
  out.Clear();
  place.Handle({kJoiner.Ip, 1}, JoinWith("222-222", 1, "d"), now, out);
  ASSERT_EQ(out.Size(), 2u);
  EXPECT_EQ(out[0].Bytes, Offer(kNonce, 1, "d"));
}

TEST_F(MeetingPlaceTest, TheLogNamesAddressesNeverSecrets) {
  const std::string desc = "a=candidate:1 1 UDP 2130706431 192.0.2.44 50123 typ host";
  const std::string answer = "a=candidate:1 1 UDP 2130706431 192.0.2.55 40000 typ host";
  const uint64_t nonce = 0x5EC12E7000000001ULL, join = 0x5EC12E7000000002ULL;
  Step(kHost, Host(nonce));
  Step(kHost, Host(nonce));
  Step(kJoiner, JoinWith("222-222", join, desc));
  Step(kHost, Answer(nonce, join, answer));
  Step(kJoiner, JoinWith("222-222", join, desc));
  for (uint64_t i = 1; i <= 11; ++i) Step(kOtherJoiner, JoinWith("333-333", join + i, desc));
  Step(kHost, Close(nonce));
  Step(kHost, Close(nonce));
  Step(kHost, Host(nonce + 1));
  now_ += 31s;
  Tick();

  ASSERT_FALSE(log_.empty());
  for (const std::string& secret : {std::string("5ec12e7"), std::string("222-222"), std::string("333-333"),
                                    std::string("192.0.2."), std::string("candidate")}) {
    EXPECT_EQ(log_.find(secret), std::string::npos) << secret << " in\n" << log_;
  }
  // One event a line, each naming the address it came from.
  const std::vector<std::string> events = {"registered",   "joined", "answered", "wrong-code",
                                           "refused-slow", "closed", "ignored",  "expired"};
  for (const std::string& event : events) {
    EXPECT_NE(log_.find(event + " "), std::string::npos) << event << " missing in\n" << log_;
  }
}

}  // namespace
}  // namespace skirmora::meet
