#include "pilot/duel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "pilot/pilot.h"
#include "sim/frame.h"

namespace skirmora {

DuelResult PlayDuel(Game& game, const DuelSetup& setup) {
  // Kept off the stack: the world holds every projectile slot.
  const auto before = std::make_unique<WorldState>(game.World);
  const bool helpKeys = game.HelpKeys;
  game.HelpKeys = setup.HelpKeys;
  game.World.RandomPosition = game.Random->Seeded(static_cast<float>(setup.Seed));
  const RulesSettings rules = RulesOf(game);
  SpawnAllShips(game.World, rules);

  ComputerPilot first(1, setup.First, setup.Seed);
  ComputerPilot second(2, setup.Second, setup.Seed);
  const Ship& one = game.World.Ships[1];
  const Ship& two = game.World.Ships[2];
  DuelResult result;
  KeyStateArray keys{};
  for (int64_t f = 0; f < setup.Frames; ++f) {
    const bool oneAlive = one.Alive;
    const bool twoAlive = two.Alive;
    keys.fill(0);
    first.PressControls(game, keys);
    second.PressControls(game, keys);
    StepFrame(game.World, rules, keys, nullptr);
    const bool oneDied = oneAlive && !one.Alive;
    const bool twoDied = twoAlive && !two.Alive;
    if (oneDied && twoDied) {
      ++result.Draws;
    } else if (twoDied) {
      ++result.Wins;
    } else if (oneDied) {
      ++result.Losses;
    }
  }
  game.HelpKeys = helpKeys;
  game.World = *before;
  return result;
}

void Tally::Add(const DuelResult& sample) {
  ++samples_;
  wins_ += sample.Wins;
  draws_ += sample.Draws;
  losses_ += sample.Losses;
  const double p = sample.Wins + 0.5 * sample.Draws;
  const double n = sample.Wins + sample.Draws + sample.Losses;
  pp_ += p * p;
  pn_ += p * n;
  nn_ += n * n;
}

void Tally::Add(const Tally& other) {
  samples_ += other.samples_;
  wins_ += other.wins_;
  draws_ += other.draws_;
  losses_ += other.losses_;
  pp_ += other.pp_;
  pn_ += other.pn_;
  nn_ += other.nn_;
}

double Tally::Score() const { return Games() == 0 ? 0.5 : (wins_ + 0.5 * draws_) / static_cast<double>(Games()); }

// The score is a ratio of two sums over samples, points over games; its
// error is that of the points each sample scores beyond the score's share of
// its games: sum (p - s n)^2 / (d - 1) over d samples, against d times the
// mean games squared.
double Tally::ScoreError() const {
  if (samples_ < 2 || Games() == 0) return 0.5;
  const double s = Score();
  const double d = samples_;
  const double spread = (pp_ - 2 * s * pn_ + s * s * nn_) / (d - 1);
  const double games = static_cast<double>(Games()) / d;
  return std::sqrt(std::max(spread, 0.0) / d) / games;
}

double EloOfScore(double score) {
  if (score <= 0) return -std::numeric_limits<double>::infinity();
  if (score >= 1) return std::numeric_limits<double>::infinity();
  return -400 * std::log10(1 / score - 1);
}

double Tally::Elo() const { return EloOfScore(Score()); }
double Tally::EloLow(double z) const { return EloOfScore(Score() - z * ScoreError()); }
double Tally::EloHigh(double z) const { return EloOfScore(Score() + z * ScoreError()); }

Tally PlayMatch(Game& game, PilotLevel a, PilotLevel b, bool helpKeys, int32_t seeds, int64_t frames,
                uint64_t firstSeed) {
  Tally tally;
  for (int32_t n = 0; n < seeds; ++n) {
    const uint64_t seed = firstSeed + static_cast<uint64_t>(n);
    const DuelResult ahead =
        PlayDuel(game, {.First = a, .Second = b, .HelpKeys = helpKeys, .Seed = seed, .Frames = frames});
    const DuelResult behind =
        PlayDuel(game, {.First = b, .Second = a, .HelpKeys = helpKeys, .Seed = seed, .Frames = frames});
    // One sample of the two: from the same seeds they are not independent.
    tally.Add({.Wins = ahead.Wins + behind.Losses,
               .Draws = ahead.Draws + behind.Draws,
               .Losses = ahead.Losses + behind.Wins});
  }
  return tally;
}

}  // namespace skirmora
