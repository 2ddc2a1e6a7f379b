#!/usr/bin/env bash
# Installs the build tree into a private prefix and checks what a desktop
# and the game itself rely on: each command in the games folder links to its
# real program, Data sits beside the game, and the desktop entry and AppStream
# metadata are valid; every command has a manual page, the meeting server's
# systemd unit starts the program where it was installed, and the copyright
# file and the changelog are there.
#   install_layout.sh BUILD_DIR LIBDIR GAMESDIR DATADIR APP_ID MANDIR DOCDIR
set -euo pipefail
build=$1 libdir=$2 gamesdir=$3 datadir=$4 app=$5 mandir=$6 docdir=$7
prefix=$(mktemp -d "${TMPDIR:-/tmp}/skirmora-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"${CMAKE_COMMAND:-cmake}" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 ||
  { cat "$prefix.log" >&2; rm -f "$prefix.log"; fail "cmake --install failed"; }
rm -f "$prefix.log"

# Each command: a relative link to its program, and a manual page.
for program in skirmora skirmora-meet skirmora-replay; do
  link="$prefix/$gamesdir/$program" real="$prefix/$libdir/$program"
  [ -L "$link" ] || fail "$gamesdir/$program is not a symbolic link"
  case "$(readlink "$link")" in /*) fail "$gamesdir/$program links to an absolute path: $(readlink "$link")" ;; esac
  [ "$(readlink -f "$link")" = "$(readlink -f "$real")" ] ||
    fail "$gamesdir/$program leads to $(readlink -f "$link"), not $libdir/$program"
  [ -f "$real" ] && [ -x "$real" ] || fail "$libdir/$program is not an executable file"
  pages=("$prefix/$mandir"/man[1-8]/"$program".[1-8].gz)
  [ -s "${pages[0]}" ] || fail "no manual page for $program in $mandir"
  gzip -t "${pages[0]}" || fail "${pages[0]#"$prefix/"} is not gzip"
done
game="$prefix/$libdir/skirmora"
link="$prefix/$gamesdir/skirmora"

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

meet="$prefix/$libdir/skirmora-meet"
unit="$prefix/lib/systemd/system/skirmora-meet.service"
[ -f "$unit" ] || fail "no systemd unit lib/systemd/system/skirmora-meet.service"
grep -qx "ExecStart=$meet --port 26113" "$unit" || fail "the unit does not start $meet: $(grep ExecStart "$unit")"
if command -v systemd-analyze >/dev/null; then
  out=$(MANPATH="$prefix/$mandir" systemd-analyze verify "$unit" 2>&1) || fail "systemd-analyze verify: $out"
fi

[ -s "$prefix/$docdir/copyright" ] || fail "no $docdir/copyright"
gzip -t "$prefix/$docdir/changelog.Debian.gz" || fail "no gzip $docdir/changelog.Debian.gz"

echo "install layout: $gamesdir/skirmora -> $(readlink "$link"), Data beside the program, entry and metadata valid;" \
  "skirmora-meet and skirmora-replay beside it, every command with its manual page, a valid unit, copyright and changelog"
