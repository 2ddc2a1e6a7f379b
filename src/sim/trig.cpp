/*
 * Fills the shared heading table once, during static initialization.
 */
#include "sim/trig.h"

namespace skirmora {

const TrigTable kTrigTable = [] {
  TrigTable t{};
  // Headings past 359 keep their own unwrapped radians.
  for (int32_t h = 0; h < kTrigDegrees; ++h) t[static_cast<size_t>(h)] = ExactCosSin(Radians(h));
  return t;
}();

}  // namespace skirmora
