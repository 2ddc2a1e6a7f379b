#pragma once
#include <string>

#include "dsp.h"

namespace soundgen {

// 16-bit PCM, mono, kRate; throws std::runtime_error when the file cannot be written.
void WriteWave(const std::string& path, const Signal& signal);

}  // namespace soundgen
