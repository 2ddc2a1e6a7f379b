#include "pilot/pilot.h"

#include <algorithm>
#include <cmath>

#include "sim/constants.h"
#include "sim/rules.h"
#include "sim/trig.h"

namespace skirmora {
namespace {

constexpr double kRamDistance = 70;  // closer than this on the present courses is a ram
constexpr int32_t kRamFrames = 60;
constexpr int32_t kThreatPasses = 6;  // frames to look at every projectile slot once

// Every level flies the same way; they differ in how quick, how steady and
// how careful they are. Set so that each level wins about seven kills in ten
// from the one below, with the help keys and without (bench_pilots plays
// it out). Against a ship on the move, a finer aim changes little: what
// decides a fight is how much of the other's fire a pilot ducks, how many
// rockets it lands and, with the help keys, its homing shots. So the Cadet
// sprays, the Pilot holds its fire for close shots and its rockets for
// close range, and the Ace ducks from far off and fights from further away.
constexpr std::array<ComputerPilot::Skill, 3> kSkills = {{
    // Delay Spread Steady Fire Rocket Dodge Range  Aim    Homing
    {14, 18.0, 25, 30, 20, 0, 200, false, false},  // Cadet
    {8, 5.0, 20, 10, 25, 20, 260, false, true},    // Pilot
    {1, 0.5, 15, 16, 100, 60, 450, true, true},    // Ace
}};

// The heading in degrees, 0..360, toward (dx, dy) (y down, growing
// clockwise): the rules' arctangent turned as GetAngle turns it, so that the
// heading HelpKey1 gives is known to the bit. GetAngle itself would change
// the angle the game keeps; here a direction of no length gives 0.
double HeadingOf(double dx, double dy) { return AngleOf(dx, dy, Arctan({dx, dy}), 0) * 180 / M_PI; }

// An angle brought into -180..180.
double Around(double degrees) {
  while (degrees > 180) degrees -= 360;
  while (degrees < -180) degrees += 360;
  return degrees;
}

int32_t FoldHeading(int32_t h) {
  while (h > 359) h -= 360;
  while (h < 0) h += 360;
  return h;
}

bool OnScreen(double x, double y) { return x >= 0 && x <= kScreenWidth && y >= 0 && y <= kScreenHeight; }

// When a shot of `speed`, leaving the muzzle ahead of the origin, meets a
// target at (dx, dy) moving by (vx, vy) a frame: the frames it flies, or a
// negative number if the target outruns it.
double InterceptFrames(double dx, double dy, double vx, double vy, double speed) {
  const double a = vx * vx + vy * vy - speed * speed;
  const double b = 2 * (dx * vx + dy * vy) - 2 * kMuzzle * speed;
  const double c = dx * dx + dy * dy - kMuzzle * kMuzzle;
  if (c <= 0) return 0;  // nearer than the muzzle
  if (a > -1e-9) {
    // The target is as fast as the shot or faster: a hit only while it comes on.
    if (b >= 0) return -1;
    return -c / b;
  }
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return -1;
  return (-b - std::sqrt(disc)) / (2 * a);
}

uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

}  // namespace

const ComputerPilot::Skill& ComputerPilot::SkillOf(PilotLevel level) { return kSkills[static_cast<size_t>(level)]; }

ComputerPilot::ComputerPilot(int32_t ship, PilotLevel level, uint64_t seed)
    : ship_(ship),
      level_(level),
      skill_(SkillOf(level)),
      random_(seed * 0x100000001B3ULL + static_cast<uint64_t>(ship) * 31 + static_cast<uint64_t>(level)) {}

void ComputerPilot::Keep(size_t slot) {
  if (!kept_) kept_ = std::make_unique<std::array<Memory, kRewindSlots>>();
  (*kept_)[slot % kRewindSlots] = Memory{random_, frame_, aimOffset_, seen_, threatShip_, threatSlot_};
}

void ComputerPilot::Recall(size_t slot) {
  if (!kept_) return;
  const Memory& m = (*kept_)[slot % kRewindSlots];
  random_ = m.Random, frame_ = m.Frame, aimOffset_ = m.AimOffset, seen_ = m.Seen;
  threatShip_ = m.ThreatShip, threatSlot_ = m.ThreatSlot;
}

double ComputerPilot::NextUniform() { return static_cast<double>(SplitMix(random_) >> 11) * 0x1p-53; }

void ComputerPilot::Look(const Game& game) {
  auto& now = seen_[static_cast<size_t>(frame_ % kSightings)];
  for (int32_t j = 1; j <= game.ShipCount; ++j) {
    const Ship& s = game.World.Ships[j];
    now[static_cast<size_t>(j - 1)] = Sighting{s.X, s.Y, s.VX, s.VY, s.Alive};
  }
}

const ComputerPilot::Sighting& ComputerPilot::Seen(int32_t j) const {
  const int64_t when = std::max<int64_t>(0, frame_ - skill_.Delay);
  return seen_[static_cast<size_t>(when % kSightings)][static_cast<size_t>(j - 1)];
}

// The coming projectile that passes nearest soonest, looked for in a sixth
// of the slots each frame (and the one found before in every frame): a
// projectile takes many frames to come, so each is seen in time. `side` is
// where it passes, relative to the ship.
bool ComputerPilot::Threatened(const Game& game, const Ship& me, double& sideX, double& sideY) {
  const double horizon = skill_.DodgeFrames;
  const double reach = kHitReach + 14;
  // Farther than it can come within the horizon, a projectile is no threat yet.
  const double far = horizon * (kLaserSpeed + 6) + reach;
  const double farSquare = far * far;
  const double reachSquare = reach * reach;
  double soonest = horizon + 1;
  int32_t foundShip = 0;
  int32_t foundSlot = 0;
  // Without a division until one is found: with r the projectile's place and
  // w its pace relative to the ship, it comes nearest after t = -r.w / w.w
  // frames, and passes |r|^2 - (r.w)^2 / w.w squared away.
  const auto consider = [&](int32_t i, int32_t k, const Bullet& b) {
    const double rx = b.X - me.X;
    const double ry = b.Y - me.Y;
    const double rr = rx * rx + ry * ry;
    if (!b.Alive || rr > farSquare) return;
    const double wx = b.Speed * CosDeg(b.Heading) - me.VX;
    const double wy = b.Speed * SinDeg(b.Heading) - me.VY;
    const double ww = wx * wx + wy * wy;
    const double closing = -(rx * wx + ry * wy);
    if (closing <= 0 || closing >= soonest * ww || (rr - reachSquare) * ww > closing * closing) return;
    const double t = closing / ww;
    soonest = t;
    foundShip = i;
    foundSlot = k;
    sideX = rx + wx * t;
    sideY = ry + wy * t;
  };
  if (threatShip_ != 0 && threatShip_ <= game.ShipCount) {
    consider(threatShip_, threatSlot_, game.World.Ships[threatShip_].Bullets[threatSlot_]);
  }
  const int32_t phase = static_cast<int32_t>(frame_ % kThreatPasses);
  for (int32_t i = 1; i <= game.ShipCount; ++i) {
    const auto& bullets = game.World.Ships[i].Bullets;
    for (int32_t k = 1 + phase; k <= kBulletSlots; k += kThreatPasses) consider(i, k, bullets[k]);
  }
  threatShip_ = foundShip;
  threatSlot_ = foundSlot;
  return foundShip != 0;
}

// The way the ship points, kept beside its heading: most of what the pilot
// weighs is how far something lies ahead or off to the side.
struct ComputerPilot::Course {
  explicit Course(int32_t heading) : Heading(heading), UX(CosDeg(heading)), UY(SinDeg(heading)) {}
  double Along(double x, double y) const { return UX * x + UY * y; }
  double Off(double x, double y) const { return std::fabs(UX * y - UY * x); }

  int32_t Heading;
  double UX, UY;
};

// The target as the pilot sees it, and where a laser shot would meet it.
struct ComputerPilot::Lead {
  const Sighting& Target;
  double TX, TY;  // where the target is now: seen late, so moved on by the delay
  // From where the ship will be when it fires:
  double DX, DY;  // the target as the shot leaves
  double AX, AY;  // the meeting point
  double Frames;  // the laser's flight to the meeting; 0 when it cannot catch up
  bool OnScreen;  // the target has not wrapped by then, so the shot finds it there
};

// The aim wanders a little, and holds each wandering a while, so that a
// weaker pilot misses as a person would: by a steady few degrees.
void ComputerPilot::WanderAim() {
  if (frame_ % skill_.AimSteady == 0) aimOffset_ = skill_.AimSpread * (NextUniform() + NextUniform() - 1);
}

// The nearest enemy as it sees them, a little late; 0 when none lives.
int32_t ComputerPilot::PickTarget(const Game& game, double px, double py) const {
  int32_t target = 0;
  double best = 0;
  for (int32_t j = 1; j <= game.ShipCount; ++j) {
    if (j == ship_ || !Seen(j).Alive) continue;
    const Sighting& s = Seen(j);
    const double d = (s.X - px) * (s.X - px) + (s.Y - py) * (s.Y - py);
    if (target == 0 || d < best) {
      target = j;
      best = d;
    }
  }
  return target;
}

// Rams: any enemy whose course, as seen, comes within ramming distance,
// also by way of an edge: a ship that flies off one comes on at the other.
// Whether it thrusts away from the first one found.
bool ComputerPilot::RunFromRams(const Game& game, const Ship& me, const Course& course, Controls& c) const {
  const double width = kScreenWidth;
  const double height = kScreenHeight;
  for (int32_t j = 1; j <= game.ShipCount; ++j) {
    if (j == ship_ || !Seen(j).Alive) continue;
    const Sighting& s = Seen(j);
    const double vx = s.VX - me.VX;
    const double vy = s.VY - me.VY;
    const double vv = vx * vx + vy * vy;
    for (const double shiftX : {0.0, -width, width}) {
      for (const double shiftY : {0.0, -height, height}) {
        const double dx = s.X + s.VX * skill_.Delay + shiftX - me.X;
        const double dy = s.Y + s.VY * skill_.Delay + shiftY - me.Y;
        double t = vv > 1e-9 ? -(dx * vx + dy * vy) / vv : 0;
        t = std::clamp(t, 0.0, static_cast<double>(kRamFrames));
        const double mx = dx + vx * t;
        const double my = dy + vy * t;
        if (mx * mx + my * my < kRamDistance * kRamDistance) {
          // Moving along the heading shifts where it passes by the opposite.
          const bool ahead = course.Along(mx, my) > 0;
          c.Down = ahead;
          c.Up = !ahead;
          return true;
        }
      }
    }
  }
  return false;
}

ComputerPilot::Lead ComputerPilot::LeadOn(int32_t target, double px, double py) const {
  const Sighting& s = Seen(target);
  const double tx = s.X + s.VX * skill_.Delay;
  const double ty = s.Y + s.VY * skill_.Delay;
  // The target moves on in the frame before the shot leaves.
  const double dx = tx + s.VX - px;
  const double dy = ty + s.VY - py;
  const double t = std::max(InterceptFrames(dx, dy, s.VX, s.VY, kLaserSpeed), 0.0);
  return Lead{.Target = s,
              .TX = tx,
              .TY = ty,
              .DX = dx,
              .DY = dy,
              .AX = dx + s.VX * t,
              .AY = dy + s.VY * t,
              .Frames = t,
              .OnScreen = OnScreen(tx + s.VX * (t + 1), ty + s.VY * (t + 1))};
}

// The heading HelpKey1 would snap the ship to: toward the nearest enemy
// where it really is, not where the pilot saw it; none without an enemy
// alive.
std::optional<int32_t> ComputerPilot::AimKeyHeading(const Game& game, const Ship& me) const {
  int32_t nearest = 0;
  double nearestD = 0;
  for (int32_t j = 1; j <= game.ShipCount; ++j) {
    const Ship& o = game.World.Ships[j];
    if (j == ship_ || !o.Alive) continue;
    const double d = (o.X - me.X) * (o.X - me.X) + (o.Y - me.Y) * (o.Y - me.Y);
    if (nearest == 0 || d < nearestD) {
      nearest = j;
      nearestD = d;
    }
  }
  if (nearest == 0) return std::nullopt;
  const Ship& o = game.World.Ships[nearest];
  return FoldHeading(ToInt32(HeadingOf(o.X - me.X, o.Y - me.Y)));
}

// Turns toward the lead, or snaps at the nearest enemy first when that
// leaves it nearer the lead by more than a turn; `course` becomes the one
// the ship will have after this frame's turn.
void ComputerPilot::Steer(const Game& game, const Ship& me, const Lead& lead, Course& course, Controls& c) const {
  int32_t heading = course.Heading;
  const double wanted = HeadingOf(lead.AX, lead.AY) + aimOffset_;
  double error = Around(wanted - heading);
  if (game.HelpKeys && skill_.AimKey) {
    if (const std::optional<int32_t> snapped = AimKeyHeading(game, me)) {
      const double snapError = Around(wanted - *snapped);
      if (std::fabs(snapError) + kTurn < std::fabs(error)) {
        c.Help1 = true;
        heading = *snapped;
        error = snapError;
      }
    }
  }
  // Half a turn either side is as near as turning gets it.
  if (error >= kTurn / 2.0) {
    c.Right = true;
    heading += kTurn;
  } else if (error <= -kTurn / 2.0) {
    c.Left = true;
    heading -= kTurn;
  }
  course = Course(FoldHeading(heading));
}

// Fires along the heading it will have if the lead lies close to that line;
// homing shots forgive a wider miss.
void ComputerPilot::FireAtLead(const Game& game, const Ship& me, const Lead& lead, const Course& course,
                               Controls& c) const {
  const Sighting& s = lead.Target;
  const bool homing = game.HelpKeys && skill_.HomingKey;
  const double reach = skill_.FireReach * (homing ? 1.5 : 1);
  c.Fire1 =
      lead.OnScreen && course.Along(lead.AX, lead.AY) > 0 && course.Off(lead.AX, lead.AY) < reach && lead.Frames < 70;

  // A rocket only for a likely hit, and never one it would fly into itself:
  // a ship nearly as fast as its rocket along the heading runs into it.
  const double rt = InterceptFrames(lead.DX, lead.DY, s.VX, s.VY, kRocketSpeed);
  if (rt >= 0 && rt < skill_.RocketFrames * (homing ? 1.5 : 1) && me.RocketCooldown <= 1) {
    const double rx = lead.DX + s.VX * rt;
    const double ry = lead.DY + s.VY * rt;
    const bool rocketShot = OnScreen(lead.TX + s.VX * (rt + 1), lead.TY + s.VY * (rt + 1));
    const double ownPace = course.Along(me.VX, me.VY);
    c.Fire2 = rocketShot && course.Along(rx, ry) > 0 && course.Off(rx, ry) < reach && ownPace < kRocketSpeed - 1.5;
  }
}

// Keeps its range: thrusts for the pace toward or away from the target it
// wants, when it points enough along the line to the target for thrust to
// tell.
void ComputerPilot::KeepRange(const Ship& me, const Lead& lead, const Course& course, Controls& c) const {
  const Sighting& s = lead.Target;
  const double dist = std::sqrt(lead.DX * lead.DX + lead.DY * lead.DY);
  if (dist > 1e-6) {
    const double nx = lead.DX / dist;
    const double ny = lead.DY / dist;
    const double radial = nx * (s.VX - me.VX) + ny * (s.VY - me.VY);
    const double want = std::clamp((skill_.Range - dist) / 40, -2.0, 1.5);
    const double facing = course.Along(nx, ny);
    const double err = radial - want;
    if (std::fabs(facing) > 0.3 && std::fabs(err) > 0.15) {
      const bool closer = err > 0;  // wants to come on faster
      const bool up = facing > 0 ? closer : !closer;
      c.Up = up;
      c.Down = !up;
    }
  }
}

// Ducks the coming projectile it sees: thrusts away from where it will pass.
bool ComputerPilot::Dodge(const Game& game, const Ship& me, const Course& course, Controls& c) {
  double sideX = 0;
  double sideY = 0;
  if (!Threatened(game, me, sideX, sideY)) return false;
  const bool ahead = course.Along(sideX, sideY) > 0;
  c.Down = ahead;
  c.Up = !ahead;
  return true;
}

// Never faster than it can turn away from: no thrust that adds to a high
// speed along the heading.
void ComputerPilot::KeepTurnable(const Ship& me, const Course& course, Controls& c) {
  const double speed2 = me.VX * me.VX + me.VY * me.VY;
  if (speed2 > 3.5 * 3.5) {
    const double pace = course.Along(me.VX, me.VY);
    if (c.Up && pace > 0) c.Up = false;
    if (c.Down && pace < 0) c.Down = false;
  }
}

ComputerPilot::Controls ComputerPilot::Decide(const Game& game) {
  Controls c;
  const Ship& me = game.World.Ships[ship_];
  // Its projectiles fly on, and home, while it is dead.
  c.Help2 = skill_.HomingKey;
  if (!me.Alive) return c;

  WanderAim();
  // Where it will be when it fires: the move comes before the shot.
  const double px = me.X + me.VX;
  const double py = me.Y + me.VY;
  const int32_t target = PickTarget(game, px, py);
  Course course(me.Heading);

  // Running from a ram outranks everything else: a ram kills both.
  const bool ramming = RunFromRams(game, me, course, c);
  if (target != 0) {
    const Lead lead = LeadOn(target, px, py);
    Steer(game, me, lead, course, c);
    FireAtLead(game, me, lead, course, c);
    if (!ramming) KeepRange(me, lead, course, c);
  }
  // A shot it sees coming outranks keeping its range.
  const bool dodging = skill_.DodgeFrames > 0 && !ramming && Dodge(game, me, course, c);
  if (!ramming && !dodging) KeepTurnable(me, course, c);
  return c;
}

void ComputerPilot::PressControls(const Game& game, KeyStateArray& keys) {
  if (ship_ < 1 || ship_ > game.ShipCount) return;
  Look(game);
  Controls c = Decide(game);
  ++frame_;
  const bool helps = game.HelpKeys;
  const Ship& me = game.World.Ships[ship_];
  const std::pair<int32_t, bool> pressed[] = {
      {me.KeyLeft, c.Left},
      {me.KeyRight, c.Right},
      {me.KeyUp, c.Up},
      {me.KeyDown, c.Down},
      {me.KeyFire1, c.Fire1},
      {me.KeyFire2, c.Fire2},
      {me.KeyHelp1, helps && c.Help1},
      {me.KeyHelp2, helps && c.Help2},
  };
  const size_t count = helps ? 8 : 6;  // with the help keys off it leaves them alone
  const auto usable = [](int32_t code) { return code >= 1 && code <= 255 && code != kEscapeCode; };
  // The ship is the pilot's: its keys are up unless the pilot holds them,
  // except a key that another ship is bound to as well.
  std::array<uint64_t, 4> others{};
  for (int32_t j = 1; j <= game.ShipCount; ++j) {
    if (j == ship_) continue;
    const Ship& o = game.World.Ships[j];
    for (const int32_t code : {o.KeyLeft, o.KeyRight, o.KeyUp, o.KeyDown, o.KeyFire1, o.KeyFire2, o.KeyHelp1,
                               o.KeyHelp2, o.KeyFire3, o.KeyArmour}) {
      if (code >= 0 && code <= 255) others[static_cast<size_t>(code) / 64] |= uint64_t{1} << (code % 64);
    }
  }
  for (size_t n = 0; n < count; ++n) {
    const int32_t code = pressed[n].first;
    if (pressed[n].second || !usable(code)) continue;
    if ((others[static_cast<size_t>(code) / 64] >> (code % 64) & 1) == 0) keys[static_cast<size_t>(code)] = 0;
  }
  for (size_t n = 0; n < count; ++n) {
    if (pressed[n].second && usable(pressed[n].first)) keys[static_cast<size_t>(pressed[n].first)] = 128;
  }
}

void PilotCrew::Seat(int32_t ship, PilotLevel level, uint64_t seed) {
  if (ship >= 1 && ship <= kMaxShips) seats_[static_cast<size_t>(ship - 1)].emplace(ship, level, seed);
}

void PilotCrew::Clear(int32_t ship) {
  if (ship >= 1 && ship <= kMaxShips) seats_[static_cast<size_t>(ship - 1)].reset();
}

const ComputerPilot* PilotCrew::At(int32_t ship) const {
  if (ship < 1 || ship > kMaxShips) return nullptr;
  const auto& seat = seats_[static_cast<size_t>(ship - 1)];
  return seat ? &*seat : nullptr;
}

std::vector<ControlSource*> PilotCrew::Seated() {
  std::vector<ControlSource*> pilots;
  for (auto& seat : seats_) {
    if (seat) pilots.push_back(&*seat);
  }
  return pilots;
}

void PilotCrew::Board(Game& game) {
  auto& sources = game.ControlSources;
  // By what it boarded, not by what is seated now: a pilot cleared since is
  // gone, and only the address it left behind finds its place.
  const auto boarded = [this](const ControlSource* s) {
    return s != nullptr && std::find(boarded_.begin(), boarded_.end(), s) != boarded_.end();
  };
  sources.erase(std::remove_if(sources.begin(), sources.end(), boarded), sources.end());
  boarded_.fill(nullptr);
  for (size_t n = 0; n < seats_.size(); ++n) {
    auto& seat = seats_[n];
    if (!seat || seat->ShipIndex() > game.ShipCount) continue;
    sources.push_back(&*seat);
    boarded_[n] = &*seat;
  }
}

}  // namespace skirmora
