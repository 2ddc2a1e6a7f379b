#pragma once
// How far apart the levels are, found the only way that means anything: by
// letting them fight. A duel is a fight of two pilots, ship 1 against ship
// 2, for a fixed number of frames, and every kill in it is a game: the ship
// shot down (by the other or by its own shot) loses it, a ram that kills
// both is a draw. The first kill of a duel, from two full bars, goes to the
// better pilot far more often than the later ones, where the winner of the
// last fight is still hurt; counting every kill of long duels weighs them as
// a session of play does.
#include <cstdint>

#include "pilot/level.h"
#include "state/game.h"

namespace skirmora {

struct DuelSetup {
  PilotLevel First = PilotLevel::Pilot;   // flies ship 1
  PilotLevel Second = PilotLevel::Pilot;  // flies ship 2
  bool HelpKeys = false;
  // Seeds the game's random source (as a float: exact up to 2^24) and both
  // pilots, so that each seed is another game.
  uint64_t Seed = 1;
  int64_t Frames = 0;
};

// A duel's games, counted from the first pilot's side.
struct DuelResult {
  int32_t Wins = 0;    // the second ship alone died
  int32_t Draws = 0;   // both died in one frame
  int32_t Losses = 0;  // the first ship alone died
};

// Plays one duel on `game`, launched for two ships and not yet spawned (its
// world holds the ships' bindings): spawned from there and stepped
// silently, the pilots pressing the keys straight into the frame's
// controls. The game's world and help keys are left as they were, so the
// next duel starts from the same place.
DuelResult PlayDuel(Game& game, const DuelSetup& setup);

// The games of many duels of one level against another, from the first's
// side. The kills of one duel hang together (a hurt winner is the next one
// shot down), so the error of the score is taken over whole duels.
class Tally {
 public:
  // One sample: a duel's games, or those of duels played from the same seeds.
  void Add(const DuelResult& sample);
  void Add(const Tally& other);

  int64_t Wins() const { return wins_; }
  int64_t Draws() const { return draws_; }
  int64_t Losses() const { return losses_; }
  int64_t Games() const { return wins_ + draws_ + losses_; }
  double Score() const;  // the share of the games won, draws counting half
  // The rating difference the score stands for, and the ends of its
  // interval `z` standard errors of the score either side (1.96: 95 %).
  double Elo() const;
  double EloLow(double z = 1.96) const;
  double EloHigh(double z = 1.96) const;

 private:
  double ScoreError() const;

  int32_t samples_ = 0;
  int64_t wins_ = 0, draws_ = 0, losses_ = 0;
  // Per sample, of its points p and games n: sums of p^2, p n and n^2.
  double pp_ = 0, pn_ = 0, nn_ = 0;
};

// The rating difference a score of `score` (0..1) stands for; unbounded at
// either end.
double EloOfScore(double score);

// Duels of `a` against `b` from `seeds` seeds, `firstSeed` and on, each
// played twice, once from either seat: ship 1 moves first in every frame and
// starts in the other corner.
Tally PlayMatch(Game& game, PilotLevel a, PilotLevel b, bool helpKeys, int32_t seeds, int64_t frames,
                uint64_t firstSeed = 1);

}  // namespace skirmora
