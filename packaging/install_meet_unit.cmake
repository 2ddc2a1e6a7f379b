# Run by `cmake --install` (and so by cpack): installs the meeting server's
# systemd unit with ExecStart naming the program where this install puts
# it. The unit in the source tree names the Debian package's path, so that
# it works as it stands when copied by hand.
set(program "${CMAKE_INSTALL_PREFIX}/${SKIRMORA_MEET_PROGRAM_DIR}/skirmora-meet")
file(READ "${SKIRMORA_MEET_UNIT}" unit)
string(REPLACE "/usr/lib/skirmora/skirmora-meet" "${program}" unit "${unit}")
set(dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/systemd/system")
file(MAKE_DIRECTORY "${dir}")
message(STATUS "Installing: ${dir}/skirmora-meet.service")
file(WRITE "${dir}/skirmora-meet.service" "${unit}")
