#pragma once
// The servers a player's game meets others through, from the player's own
// settings file, [Internet] group:
//   MeetServer, StunServer, TurnServer   ADDRESS:PORT, the address dotted IPv4
//   TurnUser, TurnPassword               the relay's credentials
// Nothing is built in: without MeetServer there are no invite codes. The
// program never writes this group (settings_file.h keeps it byte for byte),
// so the relay's password stays where the player put it.
#include "ice/ice_path.h"
#include "net/transport.h"
#include "ui/settings_file.h"

namespace skirmora {

struct InternetSettings {
  net::Endpoint Meet;  // a zero port: none
  ice::Servers Servers;
  bool HasMeet() const { return Meet.Port != 0; }
};

// Read afresh on every call, so an edit counts from the next server or
// connection on. A value that is not what its key needs says so in one line
// on standard error, naming the file and the key, and counts as unset; so
// does a file that cannot be read at all.
InternetSettings ReadInternetSettings();

}  // namespace skirmora
