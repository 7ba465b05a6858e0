#!/usr/bin/env bash
# The Debian package, end to end on this machine (as root, as CI runs it): build it from
# this build, install it with dpkg, start the installed Velmo (it finds its engine and the
# practice folder), hand it a velmo: address through xdg-open, validate the desktop entry
# and the metainfo, run lintian, remove it and check that nothing of it is left.
# Usage: PackageTest.sh <source folder> <build folder>
set -euo pipefail
root=$1
build=$2
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing a package needs root"
  exit 77
fi
if dpkg-query -W -f='${Status}' velmo 2>/dev/null | grep -q 'install ok installed'; then
  echo "skipped: a velmo package is installed already; this test does not replace it"
  exit 77
fi

fail() { echo "FAIL: $*" >&2; exit 1; }
wait_for() {  # wait_for <file> <text>: until the file holds the text (generous deadline)
  for _ in $(seq 1 1200); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no \"$2\" in $1"
}

deb=$(VELMO_PACKAGE_NO_BUILD=1 VELMO_BUILD_DIR="$build" "$root/scripts/package")
echo "package: $deb"
scratch=$(mktemp -d)
app=""
cleanup() {
  [ -n "$app" ] && kill -TERM "$app" 2>/dev/null && wait "$app" 2>/dev/null || true
  dpkg -r velmo >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# GitHub's road without a registered app is the gh program: the package names it.
[ "$(dpkg-deb -f "$deb" Suggests)" = "gh" ] || fail "the package does not suggest gh"
dpkg -i "$deb"
mapfile -t owned < <(dpkg -L velmo)

# The installed files where the program looks for them.
version=$(/usr/bin/velmo --version)
[ "$version" = "Velmo $(dpkg-query -W -f='${Version}' velmo)" ] || fail "velmo --version said: $version"
[ -x /usr/libexec/velmo/velmo-engine ] || fail "no engine in /usr/libexec/velmo"
# The application is an internal program: beside the engine, off the command path.
[ -x /usr/libexec/velmo/velmo-app ] || fail "no application in /usr/libexec/velmo"
for path in "${owned[@]}"; do
  case "$path" in */bin/velmo-app) fail "velmo-app is on the command path: $path" ;; esac
done
! command -v velmo-app >/dev/null || fail "velmo-app is on PATH: $(command -v velmo-app)"
[ -f /usr/share/velmo/Sample/questions.json ] || fail "no practice folder"
for n in 16 24 32 48 64 128 256 512; do
  file -b "/usr/share/icons/hicolor/${n}x${n}/apps/ai.velmo.Velmo.png" | grep -q "PNG image data, $n x $n" ||
    fail "no ${n}x${n} icon"
done
file -b /usr/share/icons/hicolor/symbolic/apps/ai.velmo.Velmo-symbolic.svg | grep -q "SVG Scalable Vector Graphics image" ||
  fail "no symbolic icon"
desktop-file-validate /usr/share/applications/ai.velmo.Velmo.desktop
appstreamcli validate --no-net /usr/share/metainfo/ai.velmo.Velmo.metainfo.xml
man -l /usr/share/man/man1/velmo.1.gz >/dev/null
# The manual says how to quit, every exit status and the short help flag.
manual=$(zcat /usr/share/man/man1/velmo.1.gz)
for said in 'SH QUITTING' 'Velmo 종료' 'Ctrl+Q in the main window' 'GetConnectionUnixProcessID' 'string:ai.velmo.Velmo' \
  '.SH EXIT STATUS' '.B 0' '.B 1' '.B 2' '\-h' 'velmo\-app' '/usr/libexec/velmo'; do
  grep -qF -- "$said" <<<"$manual" || fail "the manual does not say: $said"
done
! grep -qF 'pkill' <<<"$manual" || fail "the manual still sends pkill at a process that is not there"
# The package ships no README and users have no developer pane: the manual stands alone.
for unsaid in 'README' 'developer settings'; do
  ! grep -qF -- "$unsaid" <<<"$manual" || fail "the manual sends the reader to what the package does not have: $unsaid"
done
lintian --fail-on error "$deb"

# The installed Velmo starts in a fresh home, launches its engine with the practice folder
# and takes a velmo: address handed over by xdg-open through its desktop entry.
export HOME=$scratch/home XDG_DATA_HOME=$scratch/home/data XDG_STATE_HOME=$scratch/home/state
export XDG_CONFIG_HOME=$scratch/home/config QT_QPA_PLATFORM=offscreen
unset VELMO_ENGINE_BIN VELMO_ROOT VELMO_LOGIN_ITEM
mkdir -p "$HOME"
/usr/bin/velmo --debug-channel package-test >"$scratch/velmo.out" 2>&1 &
app=$!
wait_for "$XDG_STATE_HOME/velmo/app.log" "engine ready on port"
wait_for "$XDG_STATE_HOME/velmo/engine.log" "sample indexed"
for f in applications/velmo.desktop applications/ai.velmo.Velmo.desktop dbus-1/services/ai.velmo.Velmo.service; do
  [ ! -e "$XDG_DATA_HOME/$f" ] || fail "an installed Velmo wrote $f into the user's folders"
done
[ "$(xdg-mime query default x-scheme-handler/velmo)" = ai.velmo.Velmo.desktop ] || fail "velmo: is not handled by the entry"
# xdg-open hands addresses to their handlers only in a graphical session; Velmo itself runs
# offscreen here and forwards the address over the session bus.
DISPLAY=${DISPLAY:-:0} xdg-open "velmo://auth/callback?code=package-test"
wait_for "$XDG_STATE_HOME/velmo/app.log" "url received"
# A desktop that starts the entry over D-Bus opens the address with the application
# interface instead: the sign-in code is never on a command line.
[ -f /usr/share/dbus-1/services/ai.velmo.Velmo.service ] || fail "no D-Bus service file"
gdbus call --session --dest ai.velmo.Velmo --object-path /ai/velmo/Velmo \
  --method org.freedesktop.Application.Open "['velmo://auth/callback?code=package-bus']" "@a{sv} {}" >/dev/null
for _ in $(seq 1 1200); do
  [ "$(grep -c "url received" "$XDG_STATE_HOME/velmo/app.log")" -ge 2 ] && break
  sleep 0.1
done
[ "$(grep -c "url received" "$XDG_STATE_HOME/velmo/app.log")" -ge 2 ] || fail "Open over D-Bus did not reach Velmo"
# The manual's way to quit finds this process: the launcher became the application.
owner=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetConnectionUnixProcessID string:ai.velmo.Velmo | awk '{print $2}')
[ "$owner" = "$app" ] || fail "the bus name is owned by $owner, not by the started Velmo $app"
[ "$(cat /proc/"$app"/comm)" = velmo-app ] || fail "the running process is $(cat /proc/"$app"/comm)"
kill -TERM "$owner"
wait "$app" || true
app=""

# Removed, nothing of it stays.
dpkg -r velmo
for path in "${owned[@]}"; do
  case "$path" in
    /usr/share/velmo* | /usr/libexec/velmo* | /usr/share/doc/velmo*) [ ! -e "$path" ] || fail "left behind: $path" ;;
    *) [ -d "$path" ] || [ ! -e "$path" ] || fail "left behind: $path" ;;
  esac
done
! dpkg-query -W -f='${Status}' velmo 2>/dev/null | grep -q 'installed' || fail "still installed"
echo "package test passed"
