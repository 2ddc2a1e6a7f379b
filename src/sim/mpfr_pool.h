#pragma once
// MPFR's working space from a fixed pool instead of the heap, so that the
// rare frame in which MPFR settles a cosine, sine or arctangent allocates
// nothing either.
#include <cstddef>

namespace skirmora {

// Hands GMP (and so MPFR) the pool's allocation functions; once is enough,
// later calls do nothing.
void UseMpfrPool();

// How many blocks GMP has had from the heap since the pool took over, for
// the tests: only blocks too big for the pool, or asked for when it is spent.
size_t MpfrPoolMisses();
// How many blocks of the pool's sizes GMP has asked it for.
size_t MpfrPoolServed();

}  // namespace skirmora
