#pragma once
// Whether the game's SIMD paths are compiled: wherever the processor has
// SSE2 (every x86-64), unless the build is configured with SKIRMORA_SIMD=OFF.
// That build compiles the plain code that every SIMD path must match bit for
// bit, so the tests and replay traces prove both. Test with #if SKIRMORA_SSE2:
// the build warns of the name undefined where this header was forgotten.
#if defined(__SSE2__) && !defined(SKIRMORA_NO_SIMD)
#define SKIRMORA_SSE2 1
#include <emmintrin.h>
#else
#define SKIRMORA_SSE2 0
#endif
