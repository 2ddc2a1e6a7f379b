#pragma once

namespace skirmora::exact_detail {

// A value as the sum of two doubles, Lo below half a unit in the last place of Hi.
struct DoubleDouble {
  double Hi;
  double Lo;
};

}  // namespace skirmora::exact_detail
