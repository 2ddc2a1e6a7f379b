// Whole network games of the replay tool on 127.0.0.1: every machine prints
// the trace of the hot-seat game of all machines' keys, directly and through
// a relay that loses, doubles, delays and reorders datagrams; a machine that
// dies or plays other rules ends or refuses the game with a line saying why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/transport.h"
#include "platform/keyboard.h"
#include "relay.h"
#include "state/controls.h"

extern char** environ;

namespace skirmora::net::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class Process {
 public:
  Process(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) : err_(err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Process() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The exit code, or -1 after `limit` (and the process is killed).
  int Wait(std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto end = Clock::now() + limit;
    while (pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() > end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }
  void Kill() { kill(pid_, SIGKILL); }
  std::string Errors() const { return Read(err_); }
  // Waits until the process's stderr holds `text`; false on timeout or exit.
  bool Said(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(60)) const {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      if (Errors().find(text) != std::string::npos) return true;
      siginfo_t info{};
      if (pid_ > 0 && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid != 0) {
        return Errors().find(text) != std::string::npos;  // it ended without saying so
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  fs::path err_;
};

// The ten default keys of each ship, by ship 1..4.
std::vector<int32_t> ShipKeys(int32_t ship) {
  const auto& b = kDefaultBindings[static_cast<size_t>(ship - 1)];
  return {b.begin(), b.end()};
}

// A game of `ships` ships: each machine's script, and the hot-seat
// scenario of all their keys together. Machine 0 is the host (ship 1),
// machine m flies ship m + 1.
struct Game {
  std::vector<std::string> Scripts;
  std::string Merged;
};

// With `escapeAt`, machine `escaper` (the last, unless told) presses Escape
// then, ending the game.
Game MakeGame(int32_t ships, int64_t frames, uint64_t seed, int64_t escapeAt = 0, int32_t escaper = -1) {
  std::mt19937_64 random(seed);
  // Each machine's keys from a frame on, at moments of its own from frame 1.
  std::vector<std::map<int64_t, std::set<int32_t>>> changes(static_cast<size_t>(ships));
  std::set<int64_t> moments;
  for (int32_t m = 0; m < ships; ++m) {
    const std::vector<int32_t> keys = ShipKeys(m + 1);
    for (int64_t f = 1 + m; f <= frames; f += 20 + static_cast<int64_t>(random() % 60)) {
      std::set<int32_t>& down = changes[static_cast<size_t>(m)][f];
      for (const int32_t k : keys) {
        if (random() % 3 == 0) down.insert(k);
      }
      moments.insert(f);
    }
  }
  if (escapeAt > 0) {
    changes[static_cast<size_t>(escaper < 0 ? ships - 1 : escaper)][escapeAt] = {kEscapeCode};
    moments.insert(escapeAt);
  }
  const auto line = [](int64_t frame, const std::set<int32_t>& keys) {
    std::string l = "keys " + std::to_string(frame);
    for (const int32_t k : keys) l += " " + std::to_string(k);
    return l + "\n";
  };
  Game g;
  const std::string head = "ships " + std::to_string(ships) + "\nrandom 0.11 0.52 0.93 0.27 0.74 0.05 0.66\n";
  const std::string length = "frames " + std::to_string(frames) + "\n";
  for (int32_t m = 0; m < ships; ++m) {
    // The ships and random lines of a client count for nothing: give it others.
    std::string script = m == 0 ? head + length : "ships 4\nrandom 0.5\n" + length;
    for (const auto& [f, keys] : changes[static_cast<size_t>(m)]) script += line(f, keys);
    g.Scripts.push_back(script);
  }
  g.Merged = head + length;
  std::vector<std::set<int32_t>> current(static_cast<size_t>(ships));
  for (const int64_t f : moments) {
    std::set<int32_t> all;
    for (int32_t m = 0; m < ships; ++m) {
      const auto& mine = changes[static_cast<size_t>(m)];
      if (const auto it = mine.find(f); it != mine.end()) current[static_cast<size_t>(m)] = it->second;
      all.insert(current[static_cast<size_t>(m)].begin(), current[static_cast<size_t>(m)].end());
    }
    g.Merged += line(f, all);
  }
  return g;
}

class Peers : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("skirmora-peers-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  fs::path Path(const std::string& name) const { return dir_ / (round_ + name); }

  std::unique_ptr<Process> Replay(const std::string& script, std::vector<std::string> args, const std::string& name) {
    Write(Path(name + ".scn"), script);
    args.insert(args.begin(), {SKIRMORA_REPLAY_TOOL, Path(name + ".scn").string()});
    return std::make_unique<Process>(args, Path(name + ".jsonl"), Path(name + ".err"));
  }

  // Plays `game` with the host on `port` and clients joining at `joinPort`,
  // each client only once the one before has its ship, and `watchers`
  // machines watching (the last processes); returns the processes.
  std::vector<std::unique_ptr<Process>> Play(const Game& game, uint16_t port, uint16_t joinPort,
                                             const std::vector<std::string>& extra = {}, int watchers = 0) {
    round_ = std::to_string(game.Scripts.size()) + "ships-";
    std::vector<std::unique_ptr<Process>> p;
    const auto with = [&extra](std::vector<std::string> args) {
      args.insert(args.end(), extra.begin(), extra.end());
      return args;
    };
    const std::string join = "127.0.0.1:" + std::to_string(joinPort);
    p.push_back(Replay(game.Scripts[0], with({"--host", std::to_string(port)}), "machine0"));
    for (int w = 0; w < watchers; ++w) {
      p.push_back(Replay(game.Scripts[0], with({"--watch", join, "--net-stats"}), "watcher" + std::to_string(w)));
      EXPECT_TRUE(p.back()->Said("{\"watching\": true}")) << p.back()->Errors();
    }
    for (size_t m = 1; m < game.Scripts.size(); ++m) {
      p.insert(p.end() - watchers,
               Replay(game.Scripts[m], with({"--join", join, "--net-stats"}), "machine" + std::to_string(m)));
      EXPECT_TRUE(p[m]->Said("{\"ship\": " + std::to_string(m + 1) + "}")) << p[m]->Errors();
    }
    return p;
  }

  // Every machine, and every watcher, printed the hot-seat game of all the keys.
  void ExpectTheHotSeatGame(const Game& game, std::vector<std::unique_ptr<Process>>& p, int watchers = 0) {
    for (size_t m = 0; m < p.size(); ++m) {
      EXPECT_EQ(p[m]->Wait(), 0) << "process " << m << ": " << p[m]->Errors();
    }
    auto merged = Replay(game.Merged, {}, "merged");
    ASSERT_EQ(merged->Wait(), 0) << merged->Errors();
    const std::string expected = Read(Path("merged.jsonl"));
    ASSERT_FALSE(expected.empty());
    const size_t players = p.size() - static_cast<size_t>(watchers);
    for (size_t m = 0; m < p.size(); ++m) {
      const std::string name = m < players ? "machine" + std::to_string(m) : "watcher" + std::to_string(m - players);
      // Compared whole, but reported short: the traces are megabytes.
      EXPECT_TRUE(Read(Path(name + ".jsonl")) == expected)
          << name << "'s trace differs from the hot-seat game's (" << dir_ << ")";
    }
  }

  fs::path dir_;
  std::string round_;  // names the files of one game apart from the next
};

TEST_F(Peers, TwoThreeAndFourMachinesPlayTheHotSeatGame) {
  for (int32_t ships = 2; ships <= 4; ++ships) {
    SCOPED_TRACE("ships " + std::to_string(ships));
    // In the game of two, the client's Escape ends it for both.
    Game game = MakeGame(ships, 5000, static_cast<uint64_t>(ships), ships == 2 ? 4000 : 0);
    if (ships == 3) {
      // A computer flies the host's ship; every machine seats it from the host's start.
      game.Scripts[0] += "pilot 1 ace\n";
      game.Merged += "pilot 1 ace\n";
      game.Scripts[1] += "pilot 2 cadet\n";  // a client's pilot lines count for nothing
    }
    const uint16_t port = FreeUdpPort();
    auto p = Play(game, port, port);
    ExpectTheHotSeatGame(game, p);
    // On one machine every client reaches every other straight.
    const std::string paths = "\"direct_paths\": " + std::to_string(ships - 2) + ",";
    for (size_t m = 1; m < p.size(); ++m) EXPECT_NE(p[m]->Errors().find(paths), std::string::npos) << p[m]->Errors();
  }
}

TEST_F(Peers, AGameOfNoEndPlaysUntilTheHostEndsIt) {
  // As the game's own host starts it: 0 frames, no end. The client's script
  // says 3 frames, which count for nothing; the host's Escape ends the game.
  Game game = MakeGame(2, 600, 11, 450, 0);
  const std::string length = "frames 600\n";
  const size_t at = game.Scripts[0].find(length);
  ASSERT_NE(at, std::string::npos);
  game.Scripts[0].replace(at, length.size(), "frames 0\n");
  game.Scripts[1].replace(game.Scripts[1].find(length), length.size(), "frames 3\n");
  const uint16_t port = FreeUdpPort();
  auto p = Play(game, port, port);
  ExpectTheHotSeatGame(game, p);
}

TEST_F(Peers, TheHostsSeedIsTheGames) {
  // A client's seed counts for nothing, as its random lines do.
  Game game = MakeGame(2, 300, 5);
  const std::string random = "random 0.11 0.52 0.93 0.27 0.74 0.05 0.66\n";
  for (std::string* script : {&game.Scripts[0], &game.Merged}) {
    const size_t at = script->find(random);
    ASSERT_NE(at, std::string::npos);
    script->replace(at, random.size(), "seed 0x3F9DF3B6\n");
  }
  game.Scripts[1] = "seed 7\n" + game.Scripts[1].substr(game.Scripts[1].find("frames"));
  const uint16_t port = FreeUdpPort();
  auto p = Play(game, port, port);
  ExpectTheHotSeatGame(game, p);
}

TEST_F(Peers, ABadNetworkChangesNothingButTime) {
  // Every datagram of a client, and every one the host sends it, through a
  // relay that loses a tenth, doubles some and holds each 40 to 80 ms each
  // way, so that they overtake each other: the clients' controls reach each
  // other through the host, well past the input delay, and every machine
  // plays most frames on guesses it has to take back. A watcher joins
  // through the relay too.
  for (int32_t ships = 2; ships <= 4; ++ships) {
    SCOPED_TRACE("ships " + std::to_string(ships));
    const Game game = MakeGame(ships, 400, static_cast<uint64_t>(7 + ships));
    const uint16_t port = FreeUdpPort();
    const uint16_t relayPort = FreeUdpPort();
    Relay relay(relayPort, port, Weather{.Drop = 0.1, .Duplicate = 0.05, .MinDelayMs = 40, .MaxDelayMs = 80});
    auto p = Play(game, port, relayPort, {}, 1);
    ExpectTheHotSeatGame(game, p, 1);
    EXPECT_GT(relay.Dropped(), 0u);
    // The relay answers from its own port, so no path opens past it: every
    // control goes through the host, and the game is the same.
    for (int32_t m = 1; m < ships; ++m) {
      EXPECT_NE(p[static_cast<size_t>(m)]->Errors().find("\"direct_paths\": 0,"), std::string::npos);
    }
    // The guesses were wrong, and taken back.
    const std::string figures = p[1]->Errors();
    EXPECT_EQ(figures.find("\"rollbacks\": 0,"), std::string::npos) << figures;
  }
}

TEST_F(Peers, TheLinkLivesThroughACutOfThreeSeconds) {
  const Game game = MakeGame(3, 900, 17);
  const uint16_t port = FreeUdpPort();
  const uint16_t relayPort = FreeUdpPort();
  Relay relay(relayPort, port, Weather{.Drop = 0.02, .Duplicate = 0, .MinDelayMs = 5, .MaxDelayMs = 15});
  auto p = Play(game, port, relayPort, {"--fps", "75"});
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (fs::file_size(Path("machine0.jsonl")) < 200000 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  relay.Cut(std::chrono::milliseconds(kSurvivedCutMs));
  ExpectTheHotSeatGame(game, p);
}

TEST_F(Peers, AWatcherThatLeavesOrComesLateSlowsNoOne) {
  const Game game = MakeGame(2, 1500, 21);
  const uint16_t port = FreeUdpPort();
  // Paced, so that the game is still on when the late watcher comes.
  auto p = Play(game, port, port, {"--fps", "150"}, 1);
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (fs::file_size(Path("machine0.jsonl")) < 400000 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One watcher goes mid-game without a word; another comes, plays the
  // game from its start to catch up, and watches it to the end.
  p.back()->Kill();
  EXPECT_EQ(p.back()->Wait(), 128 + SIGKILL);
  auto late = Replay(game.Scripts[0], {"--watch", "127.0.0.1:" + std::to_string(port)}, "watcher0");
  p.back() = std::move(late);
  ExpectTheHotSeatGame(game, p, 1);
}

TEST_F(Peers, AMachineThatDiesEndsTheGameEverywhereNamingIt) {
  // Through a slow relay, so that the others are going back over guessed
  // frames when it dies.
  const Game game = MakeGame(3, 1000000, 3);
  const uint16_t port = FreeUdpPort();
  const uint16_t relayPort = FreeUdpPort();
  Relay relay(relayPort, port, Weather{.Drop = 0.02, .Duplicate = 0, .MinDelayMs = 30, .MaxDelayMs = 60});
  auto p = Play(game, port, relayPort, {"--fps", "75"});
  // Let the game run a little, then pull ship 3's plug.
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (fs::file_size(Path("machine2.jsonl")) < 200000 && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  p[2]->Kill();
  EXPECT_EQ(p[2]->Wait(), 128 + SIGKILL);
  for (size_t m = 0; m < 2; ++m) {
    EXPECT_EQ(p[m]->Wait(std::chrono::seconds(20)), 1) << "machine " << m;
    // A machine killed says nothing more: the others lose the connection to it.
    const std::string errors = p[m]->Errors();
    EXPECT_NE(errors.find("ost the connection to ship 3's machine"), std::string::npos)
        << "machine " << m << ": " << errors;
  }
}

TEST_F(Peers, AGameOutOfStepStopsAtItsFrameAndEachMachineWritesItsGame) {
  // Ship 3's machine computes another game from frame 200 on; the other two
  // agree, so it is the one named, in the part of the game that differs.
  constexpr int kOffAt = 200;
  const Game game = MakeGame(3, 1000, 9);
  const fs::path state = dir_ / "state";
  setenv("XDG_STATE_HOME", state.c_str(), 1);
  const uint16_t port = FreeUdpPort();
  round_ = "3ships-";
  std::vector<std::unique_ptr<Process>> p;
  const std::string join = "127.0.0.1:" + std::to_string(port);
  // Paced, so that every frame's digests go out on their own and the frame is found exactly.
  p.push_back(Replay(game.Scripts[0], {"--host", std::to_string(port), "--fps", "150"}, "machine0"));
  p.push_back(Replay(game.Scripts[1], {"--join", join, "--fps", "150", "--net-stats"}, "machine1"));
  ASSERT_TRUE(p[1]->Said("{\"ship\": 2}")) << p[1]->Errors();
  p.push_back(
      Replay(game.Scripts[2], {"--join", join, "--fps", "150", "--play-off-at", std::to_string(kOffAt)}, "machine2"));
  const std::string said = "The game went out of step at frame " + std::to_string(kOffAt) +
                           " in the ships: the host and ship 2's machine agree; ship 3's machine computed another game";
  for (size_t m = 0; m < p.size(); ++m) {
    EXPECT_EQ(p[m]->Wait(), 1) << "machine " << m;
    std::string errors = p[m]->Errors();
    // Only the host knows the clients' addresses.
    for (size_t open = errors.find(" (127."); open != std::string::npos; open = errors.find(" (127.", open)) {
      errors.erase(open, errors.find(')', open) + 1 - open);
    }
    EXPECT_NE(errors.find(said), std::string::npos) << "machine " << m << ": " << errors;
    // It says where it wrote its game; the game written plays, hot seat, what this machine played.
    const std::string where = "game up to frame " + std::to_string(kOffAt) + " is in ";
    const size_t at = errors.find(where);
    ASSERT_NE(at, std::string::npos) << errors;
    const std::string path = errors.substr(at + where.size(), errors.find('\n', at) - at - where.size());
    EXPECT_EQ(fs::path(path).parent_path(), state / "skirmora");
    if (m == 2) continue;  // its own game is not in its controls
    const std::string name = "replayed" + std::to_string(m);
    auto again = std::make_unique<Process>(std::vector<std::string>{SKIRMORA_REPLAY_TOOL, path}, Path(name + ".jsonl"),
                                           Path(name + ".err"));
    ASSERT_EQ(again->Wait(), 0) << again->Errors();
    const std::string played = Read(Path("machine" + std::to_string(m) + ".jsonl"));
    const std::string replayed = Read(Path(name + ".jsonl"));
    ASSERT_FALSE(replayed.empty());
    EXPECT_TRUE(played.starts_with(replayed)) << "machine " << m << "'s game is not what " << path << " plays";
  }
  unsetenv("XDG_STATE_HOME");
}

TEST_F(Peers, MachinesThatMeetByInviteCodePlayTheHotSeatGame) {
  // The meeting server on a port of its own choosing, which it names first.
  auto meet = std::make_unique<Process>(std::vector<std::string>{SKIRMORA_MEET_SERVER, "--port", "0"}, Path("meet.out"),
                                        Path("meet.err"));
  ASSERT_TRUE(meet->Said("listening on 0.0.0.0:", std::chrono::seconds(10))) << meet->Errors();
  const std::string listening = meet->Errors();
  const size_t colon = listening.find(':', listening.find("0.0.0.0"));
  const std::string server =
      "127.0.0.1:" + listening.substr(colon + 1, listening.find_first_not_of("0123456789", colon + 1) - colon - 1);

  const Game game = MakeGame(3, 600, 31);
  round_ = "3ships-";
  std::vector<std::unique_ptr<Process>> p;
  p.push_back(Replay(game.Scripts[0], {"--host-code", "--meet", server}, "machine0"));
  ASSERT_TRUE(p[0]->Said("invite ")) << p[0]->Errors();
  const std::string said = p[0]->Errors();
  const std::string code = said.substr(said.find("invite ") + 7, 7);
  for (size_t m = 1; m < game.Scripts.size(); ++m) {
    // As a player types it: any case, no dash.
    std::string typed = code.substr(0, 3) + code.substr(4);
    for (char& ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    p.push_back(
        Replay(game.Scripts[m], {"--join", typed, "--meet", server, "--net-stats"}, "machine" + std::to_string(m)));
    ASSERT_TRUE(p.back()->Said("{\"ship\": " + std::to_string(m + 1) + "}")) << p.back()->Errors();
  }
  ExpectTheHotSeatGame(game, p);
  // On one machine every candidate is the machine's own: direct paths, each
  // reported on both ends.
  for (size_t m = 0; m < p.size(); ++m) {
    EXPECT_NE(p[m]->Errors().find("path direct\n"), std::string::npos) << p[m]->Errors();
  }
  // The code was given up when the game started: no one joins with it now.
  auto late = Replay(game.Scripts[1], {"--join", code, "--meet", server}, "late");
  EXPECT_EQ(late->Wait(std::chrono::seconds(30)), 2);
  EXPECT_NE(late->Errors().find("No open game has the code " + code), std::string::npos) << late->Errors();
}

TEST_F(Peers, AMachineThatCannotJoinSaysWhyInOneLine) {
  const Game game = MakeGame(2, 1000000, 5);
  const uint16_t port = FreeUdpPort();
  auto p = Play(game, port, port);
  const std::string join = "127.0.0.1:" + std::to_string(port);
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    std::string Line;
  };
  const uint16_t nobody = FreeUdpPort();
  const std::vector<Case> cases = {
      {"version", {"--join", join, "--claim-protocol", "99"}, "Refused: another version of the game"},
      {"full", {"--join", join}, "Refused: the game is full"},
      {"nobody",
       {"--join", "127.0.0.1:" + std::to_string(nobody)},
       "No answer from 127.0.0.1:" + std::to_string(nobody)},
      {"in-use", {"--host", std::to_string(port)}, "UDP port " + std::to_string(port) + " is in use"},
      {"address", {"--join", "127.0.0.300:26112"}, "the address must be four numbers"},
  };
  for (const Case& c : cases) {
    auto peer = Replay(game.Scripts[1], c.Args, c.Name);
    EXPECT_EQ(peer->Wait(std::chrono::seconds(30)), 2) << c.Name;
    const std::string errors = peer->Errors();
    EXPECT_EQ(errors, "skirmora-replay: " + c.Line + errors.substr(std::min(errors.size(), 17 + c.Line.size())))
        << c.Name;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << c.Name << ": " << errors;
  }
  // The game itself went on: both machines are still playing.
  for (auto& machine : p) EXPECT_EQ(machine->Wait(std::chrono::seconds(0)), -1);
}

}  // namespace
}  // namespace skirmora::net::testing
