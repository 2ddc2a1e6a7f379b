// Makes a bad recording from a good one for the replay tool's tests: one
// ship's mask changed in one frame (the file otherwise sound, its hashes
// those of the game recorded), another game version or other rules named,
// or the file cut short.
//   record_edit IN OUT mask FRAME SHIP BIT | version TEXT | rules | cut BYTES
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "record/recording.h"

namespace {

int Fail(const std::string& why) {
  std::fprintf(stderr, "record_edit: %s\n", why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace skirmora::record;
  if (argc < 4) return Fail("usage: record_edit IN OUT mask FRAME SHIP BIT | version TEXT | rules | cut BYTES");
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Recording r;
  std::string error;
  if (!Read(bytes, r, error)) return Fail(std::string(argv[1]) + ": " + error);

  const std::string what = argv[3];
  if (what == "mask" && argc == 7) {
    const size_t frame = std::strtoul(argv[4], nullptr, 10);
    const size_t ship = std::strtoul(argv[5], nullptr, 10);
    const unsigned bit = static_cast<unsigned>(std::strtoul(argv[6], nullptr, 10));
    if (frame < 1 || frame > r.Frames.size() || ship < 1 || ship > r.Head.ShipCount || bit >= kControls) {
      return Fail("no such frame, ship or control");
    }
    r.Frames[frame - 1][ship - 1] ^= static_cast<uint16_t>(1u << bit);
    bytes = Write(r);
  } else if (what == "version" && argc == 5) {
    r.Head.GameVersion = argv[4];
    bytes = Write(r);
  } else if (what == "rules" && argc == 4) {
    r.Head.Rules ^= 1;
    bytes = Write(r);
  } else if (what == "cut" && argc == 5) {
    bytes.resize(std::min<size_t>(bytes.size(), std::strtoul(argv[4], nullptr, 10)));
  } else {
    return Fail("unknown edit " + what);
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : Fail(std::string("cannot write ") + argv[2]);
}
