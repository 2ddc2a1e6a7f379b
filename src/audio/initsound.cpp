#include "audio/initsound.h"

namespace skirmora {

void InitSound(Game& game) { (void)game; }

}  // namespace skirmora
