#pragma once
// The five sound effects, each a mono signal at kRate with its final level.
#include "dsp.h"

namespace soundgen {

Signal LaserShot();      // a short bright zap: one fires every 133 ms while held
Signal RocketLaunch();   // ignition thump and a rushing tail
Signal LaserHit();       // a crackling spark of a hit
Signal RocketImpact();   // a heavy blast
Signal ShipExplosion();  // a long deep explosion with after-blasts and debris

}  // namespace soundgen
