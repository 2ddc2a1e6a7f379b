/*
 * Flattens a state record into a run of single values and folds them into one hash. ForEachLeaf
 * sorts each value by its type at compile time: a scalar goes to the caller's function, a table is
 * looped over, and any other record goes to Members, which asks Count how many names to bind and
 * hands the members back to ForEachLeaf. HashLeaves is that walk with a function that mixes each
 * value into a running hash. Nothing is kept between calls, but the result depends on declaration
 * order, so moving a field within a record changes its hash.
 */
#pragma once
// Walks every field of a plain record, recursively, without a list of them
// to keep up to date: an aggregate's members come from a structured binding
// of the right size, found by counting how many initialisers it takes. What
// hashes, compares or checks the rules' state this way cannot forget a
// field added later.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "state/one_based.h"

namespace skirmora::fields {

// Converts to anything: counts an aggregate's initialisers.
struct AnyField {
  // T is deduced from the member being initialised, so one AnyField stands for a whole nested
  // record or OneBased table as readily as for a number. That makes each such member count once,
  // as a structured binding needs.
  template <class T>
  constexpr operator T() const;  // never defined: only asked whether it would convert
};

// Tries one more initialiser at each recursion until T refuses. Bullet accepts 1 to 7 and refuses
// 8, so the answer is 7. A C array member with several elements would take an initialiser for each
// element, so the count would exceed the names a binding wants and Members would not compile.
template <class T, class... Taken>
consteval std::size_t Count() {
  if constexpr (requires { T{Taken{}..., AnyField{}}; }) {
    return Count<T, Taken..., AnyField>();
  } else {
    return sizeof...(Taken);
  }
}

// Tables are told apart from records because they are walked by iteration, which has no limit on
// length.
template <class T>
struct IsTable : std::false_type {};
// OneBased keeps its array private, so it is no aggregate and could not be bound member by member;
// its begin and end give the elements from index 1 up.
template <class T, std::size_t N>
struct IsTable<OneBased<T, N>> : std::true_type {};
// Without this a std::array would be treated as a record with one name per element and be refused
// beyond kMostFields elements.
template <class T, std::size_t N>
struct IsTable<std::array<T, N>> : std::true_type {};

// Raising this needs a matching branch in Members: the last else binds exactly 32 names, so a
// record of 33 fields would reach it and fail to compile. Ship, the largest record in records.h,
// has 25.
inline constexpr std::size_t kMostFields = 32;

// The members of aggregate `r` as a call f(m1, m2, ...), for up to kMostFields.
template <class R, class F>
constexpr void Members(R& r, F&& f) {
  using T = std::remove_cv_t<R>;
  constexpr std::size_t n = Count<T>();
  // An empty record counts 0 and is refused too, as there is nothing to bind.
  static_assert(n >= 1 && n <= kMostFields, "a record of the rules' state has more fields than Members can bind");
  // clang-format off
  if constexpr (n == 1) { auto& [a1] = r; f(a1); }
  else if constexpr (n == 2) { auto& [a1, a2] = r; f(a1, a2); }
  else if constexpr (n == 3) { auto& [a1, a2, a3] = r; f(a1, a2, a3); }
  else if constexpr (n == 4) { auto& [a1, a2, a3, a4] = r; f(a1, a2, a3, a4); }
  else if constexpr (n == 5) { auto& [a1, a2, a3, a4, a5] = r; f(a1, a2, a3, a4, a5); }
  else if constexpr (n == 6) { auto& [a1, a2, a3, a4, a5, a6] = r; f(a1, a2, a3, a4, a5, a6); }
  else if constexpr (n == 7) { auto& [a1, a2, a3, a4, a5, a6, a7] = r; f(a1, a2, a3, a4, a5, a6, a7); }
  else if constexpr (n == 8) { auto& [a1, a2, a3, a4, a5, a6, a7, a8] = r; f(a1, a2, a3, a4, a5, a6, a7, a8); }
  else if constexpr (n == 9) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9); }
  else if constexpr (n == 10) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10); }
  else if constexpr (n == 11) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11); }
  else if constexpr (n == 12) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12); }
  else if constexpr (n == 13) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13); }
  else if constexpr (n == 14) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14); }
  else if constexpr (n == 15) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15); }
  else if constexpr (n == 16) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16); }
  else if constexpr (n == 17) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17); }
  else if constexpr (n == 18) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18); }
  else if constexpr (n == 19) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19); }
  else if constexpr (n == 20) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20); }
  else if constexpr (n == 21) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21); }
  else if constexpr (n == 22) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22); }
  else if constexpr (n == 23) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23); }
  else if constexpr (n == 24) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24); }
  else if constexpr (n == 25) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25); }
  else if constexpr (n == 26) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26); }
  else if constexpr (n == 27) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27); }
  else if constexpr (n == 28) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28); }
  else if constexpr (n == 29) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29); }
  else if constexpr (n == 30) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29, a30] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29, a30); }
  else if constexpr (n == 31) { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29, a30, a31] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29, a30, a31); }
  else { auto& [a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29, a30, a31, a32] = r; f(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29, a30, a31, a32); }
  // clang-format on
}

// Calls leaf(v) for every number and truth value in `r`, in declaration
// order, through records and tables alike. A pointer or anything else that
// is not plain data does not compile: the rules' state is a value.
template <class R, class Leaf>
constexpr void ForEachLeaf(R& r, Leaf&& leaf) {
  using T = std::remove_cv_t<R>;
  if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
    // The leaf receives a reference to the field itself, so a walk over a non-const record may
    // also write to it.
    leaf(r);
  } else if constexpr (IsTable<T>::value) {
    // Visits every slot, whether or not it is in use: dead projectiles count, and so do ShipTable
    // entries past Used, which its own operator[] would refuse. Resize resets those entries, so
    // ships dropped from the table leave no trace in a hash.
    for (auto& item : r) ForEachLeaf(item, leaf);
  } else {
    static_assert(std::is_aggregate_v<T> && !std::is_pointer_v<T>, "the rules' state holds only plain records");
    // The comma fold runs left to right, which is what keeps declaration order. The leaf is passed
    // on as the same object throughout, so one that carries state sees the whole walk.
    Members(r, [&](auto&... m) { (ForEachLeaf(m, leaf), ...); });
  }
}

// A 64-bit hash of every leaf's bits, in order: the same on every machine
// for the same value (a double by its bits, so -0 and 0 differ).
template <class R>
uint64_t HashLeaves(const R& r) {
  // The start must not be 0: zero leaves at the front would then leave the hash at 0, however many
  // there were.
  uint64_t h = 0xCBF29CE484222325ULL;
  ForEachLeaf(r, [&h](const auto& v) {
    using V = std::remove_cvref_t<decltype(v)>;
    uint64_t bits = 0;
    if constexpr (std::is_same_v<V, bool>) {
      bits = v ? 1 : 0;
    } else if constexpr (sizeof(V) == 8) {
      bits = std::bit_cast<uint64_t>(v);
    } else if constexpr (sizeof(V) == 4) {
      // Goes through the unsigned type of the same size, so the upper half stays zero: an int32_t
      // of -1 gives 0xFFFFFFFF, not 64 set bits. A float is taken by its bits as well.
      bits = std::bit_cast<uint32_t>(v);
    } else {
      // Stops a wider type, such as a 16-byte long double, from being cut down to 64 bits
      // unnoticed.
      static_assert(sizeof(V) == 1 || sizeof(V) == 2, "a leaf of the rules' state of an unexpected size");
      bits = static_cast<uint64_t>(v);
    }
    // Each leaf is mixed into the result of all before it, so swapping two different values
    // normally changes the hash. The multiplier is odd, so this step and the next can both be
    // undone; two walks of the same shape that differ in just one leaf therefore always end in
    // different hashes.
    h = (h ^ bits) * 0x100000001B3ULL;
    // A multiply carries differences only upwards, so this brings high bits back down. Without it
    // a flipped top bit, such as a double's sign, would stay in the top bit alone, and two flipped
    // signs would cancel out.
    h ^= h >> 29;
  });
  return h;
}

}  // namespace skirmora::fields
