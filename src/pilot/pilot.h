#pragma once
// A computer pilot flies one ship by pressing its bound keys in the frame's
// keyboard snapshot, as a player would, so the rules never know the
// difference and a game with pilots replays like any other. What it presses
// depends only on the game state, its own frame count and its own seeded
// generator: never on the game's random source or a clock.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "pilot/level.h"
#include "state/control_source.h"
#include "state/game.h"
#include "state/records.h"

namespace skirmora {

class ComputerPilot final : public ControlSource {
 public:
  // `seed` varies the pilot's own chances; the same seed flies the same game.
  ComputerPilot(int32_t ship, PilotLevel level, uint64_t seed = 0);

  void PressControls(const Game& game, KeyStateArray& keys) override;
  void Keep(size_t slot) override;
  void Recall(size_t slot) override;

  int32_t ShipIndex() const { return ship_; }
  PilotLevel Level() const { return level_; }

  // What a level does differently.
  struct Skill {
    int32_t Delay;        // frames the pilot's view of the other ships lags behind
    double AimSpread;     // degrees: how far its aim wanders off the true lead
    int32_t AimSteady;    // frames between two wanderings of its aim
    double FireReach;     // pixels off the lead it still fires at
    double RocketFrames;  // longest rocket flight to the lead point it fires for
    int32_t DodgeFrames;  // how far ahead it sees a projectile coming; 0: it does not look
    double Range;         // the distance it keeps from its target
    bool AimKey;          // points itself at the nearest enemy with HelpKey1
    bool HomingKey;       // steers its projectiles with HelpKey2
  };
  static const Skill& SkillOf(PilotLevel level);

  // The keys it means to hold this frame, by what they do.
  struct Controls {
    bool Left = false, Right = false, Up = false, Down = false;
    bool Fire1 = false, Fire2 = false, Help1 = false, Help2 = false;
  };

 private:
  // Another ship as the pilot last took it in.
  struct Sighting {
    double X = 0, Y = 0, VX = 0, VY = 0;
    bool Alive = false;
  };
  static constexpr int32_t kSightings = 16;  // above the longest delay

  struct Course;
  struct Lead;

  // One frame's decision, step by step.
  Controls Decide(const Game& game);
  void WanderAim();
  int32_t PickTarget(const Game& game, double px, double py) const;
  bool RunFromRams(const Game& game, const Ship& me, const Course& course, Controls& c) const;
  Lead LeadOn(int32_t target, double px, double py) const;
  std::optional<int32_t> AimKeyHeading(const Game& game, const Ship& me) const;
  void Steer(const Game& game, const Ship& me, const Lead& lead, Course& course, Controls& c) const;
  void FireAtLead(const Game& game, const Ship& me, const Lead& lead, const Course& course, Controls& c) const;
  void KeepRange(const Ship& me, const Lead& lead, const Course& course, Controls& c) const;
  bool Dodge(const Game& game, const Ship& me, const Course& course, Controls& c);
  static void KeepTurnable(const Ship& me, const Course& course, Controls& c);

  void Look(const Game& game);
  const Sighting& Seen(int32_t j) const;
  double NextUniform();
  bool Threatened(const Game& game, const Ship& me, double& sideX, double& sideY);

  // What the pilot carries from frame to frame, as a rewound game keeps it.
  struct Memory {
    uint64_t Random = 0;
    int64_t Frame = 0;
    double AimOffset = 0;
    std::array<std::array<Sighting, kMaxShips>, kSightings> Seen{};
    int32_t ThreatShip = 0;
    int32_t ThreatSlot = 0;
  };

  int32_t ship_;
  PilotLevel level_;
  const Skill& skill_;
  std::unique_ptr<std::array<Memory, kRewindSlots>> kept_;  // made at the first Keep
  uint64_t random_;
  int64_t frame_ = 0;
  double aimOffset_ = 0;
  std::array<std::array<Sighting, kMaxShips>, kSightings> seen_{};
  // The projectile it is ducking, kept between the frames that look at a
  // sixth of the slots each: ship and slot, 0 when none.
  int32_t threatShip_ = 0;
  int32_t threatSlot_ = 0;
};

// The pilots of a game, one seat per ship, owned here for the whole game.
// The game holds them by address, so a crew is never copied.
class PilotCrew {
 public:
  PilotCrew() = default;
  PilotCrew(const PilotCrew&) = delete;
  PilotCrew& operator=(const PilotCrew&) = delete;

  // Seating and clearing reach the game at the next Board; a cleared pilot
  // is destroyed at once, so Board must come before the next frame.
  void Seat(int32_t ship, PilotLevel level, uint64_t seed = 0);
  void Clear(int32_t ship);
  const ComputerPilot* At(int32_t ship) const;
  // The seated pilots, in the order they press.
  std::vector<ControlSource*> Seated();
  // Makes this crew's pilots among the game's control sources exactly its
  // seated pilots of ships in play, after every other source; the others
  // keep their order.
  void Board(Game& game);

 private:
  std::array<std::optional<ComputerPilot>, kMaxShips> seats_;
  // What the last Board put among the sources, by seat.
  std::array<const ControlSource*, kMaxShips> boarded_{};
};

}  // namespace skirmora
