#!/usr/bin/env bash
# Installs the build tree into a private prefix and checks what a desktop
# and the game itself rely on: the command on PATH links to the real program,
# Data sits beside that program, and the desktop entry and AppStream
# metadata are valid; the meeting server's command, manual page and systemd
# unit are there, the unit starting the program where it was installed.
#   install_layout.sh BUILD_DIR LIBDIR BINDIR DATADIR APP_ID MANDIR
set -euo pipefail
build=$1 libdir=$2 bindir=$3 datadir=$4 app=$5 mandir=$6
prefix=$(mktemp -d "${TMPDIR:-/tmp}/skirmora-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"${CMAKE_COMMAND:-cmake}" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 ||
  { cat "$prefix.log" >&2; rm -f "$prefix.log"; fail "cmake --install failed"; }
rm -f "$prefix.log"

link="$prefix/$bindir/skirmora"
game="$prefix/$libdir/skirmora"
[ -L "$link" ] || fail "$bindir/skirmora is not a symbolic link"
case "$(readlink "$link")" in /*) fail "$bindir/skirmora links to an absolute path: $(readlink "$link")" ;; esac
[ "$(readlink -f "$link")" = "$(readlink -f "$game")" ] ||
  fail "$bindir/skirmora leads to $(readlink -f "$link"), not $libdir/skirmora/skirmora"
[ -f "$game" ] && [ -x "$game" ] || fail "$libdir/skirmora/skirmora is not an executable file"

# Data beside the program: the same tree the build made, nothing missing.
[ -d "$(dirname "$game")/Data" ] || fail "no Data folder beside the program"
diff -r "$build/game/Data" "$(dirname "$game")/Data" >/dev/null ||
  fail "the installed Data differs from the built one: $(diff -rq "$build/game/Data" "$(dirname "$game")/Data" | head -5)"
for f in Loading.bmp Exp.bmp Spark.bmp Background.bmp Ships/ShipLiveAll.bmp \
         Ships/Ship1.bmp Ships/Ship4live.bmp Weapons/Laser1.bmp Weapons/Rocket4.bmp \
         Sounds/Laser.wav Sounds/ShipExp.wav Music/Music1.mid; do
  [ -s "$(dirname "$game")/Data/$f" ] || fail "Data/$f is missing"
done
# The dialogs' pictures are built into the program, not read from Data.
[ ! -e "$(dirname "$game")/Data/Interface" ] || fail "Data/Interface is installed"

for icon in 64x64/apps/skirmora.png 128x128/apps/skirmora.png scalable/apps/skirmora.svg; do
  [ -s "$prefix/$datadir/icons/hicolor/$icon" ] || fail "icon $icon is missing"
done

desktop="$prefix/$datadir/applications/$app.desktop"
metainfo="$prefix/$datadir/metainfo/$app.metainfo.xml"
[ -f "$desktop" ] || fail "no desktop entry"
[ -f "$metainfo" ] || fail "no AppStream metadata"
out=$("${DESKTOP_FILE_VALIDATE:-desktop-file-validate}" "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate complains: $out"
grep -qx 'Exec=skirmora' "$desktop" || fail "the desktop entry does not start the command on PATH"
out=$("${APPSTREAMCLI:-appstreamcli}" validate --no-net "$metainfo" 2>&1) || fail "appstreamcli: $out"

meet_link="$prefix/$bindir/skirmora-meet" meet="$prefix/$libdir/skirmora-meet"
[ -L "$meet_link" ] || fail "$bindir/skirmora-meet is not a symbolic link"
case "$(readlink "$meet_link")" in /*) fail "$bindir/skirmora-meet links to an absolute path" ;; esac
[ "$(readlink -f "$meet_link")" = "$(readlink -f "$meet")" ] || fail "$bindir/skirmora-meet does not lead to $libdir/skirmora-meet"
[ -f "$meet" ] && [ -x "$meet" ] || fail "$libdir/skirmora-meet is not an executable file"
[ -s "$prefix/$mandir/man1/skirmora-meet.1" ] || fail "no manual page $mandir/man1/skirmora-meet.1"
unit="$prefix/lib/systemd/system/skirmora-meet.service"
[ -f "$unit" ] || fail "no systemd unit lib/systemd/system/skirmora-meet.service"
grep -qx "ExecStart=$meet --port 26113" "$unit" || fail "the unit does not start $meet: $(grep ExecStart "$unit")"
if command -v systemd-analyze >/dev/null; then
  out=$(MANPATH="$prefix/$mandir" systemd-analyze verify "$unit" 2>&1) || fail "systemd-analyze verify: $out"
fi

echo "install layout: $bindir/skirmora -> $(readlink "$link"), Data beside the program, entry and metadata valid;" \
  "skirmora-meet beside it, with its manual page and a valid unit"
