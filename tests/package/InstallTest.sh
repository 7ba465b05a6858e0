#!/usr/bin/env bash
# What `cmake --install` puts in place for the desktop, checked without root: installed
# into a scratch folder, the desktop entry validates and is D-Bus activatable, and the
# session bus's service file beside it names the bus name and the installed launcher.
# Usage: InstallTest.sh <build folder>
set -euo pipefail
build=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

DESTDIR=$scratch cmake --install "$build" --prefix /usr >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
entry=$scratch/usr/share/applications/ai.velmo.Velmo.desktop
service=$scratch/usr/share/dbus-1/services/ai.velmo.Velmo.service
desktop-file-validate "$entry"
grep -qx 'DBusActivatable=true' "$entry" || fail "the entry is not D-Bus activatable"
grep -qx 'Exec=velmo %u' "$entry" || fail "the entry lost its Exec line"
[ "$(sed -n 1p "$service")" = "[D-BUS Service]" ] || fail "no service group in $service"
grep -qx 'Name=ai.velmo.Velmo' "$service" || fail "the service names another bus name"
grep -qx 'Exec=/usr/bin/velmo' "$service" || fail "the service does not start the installed launcher: $(grep Exec "$service")"
[ -x "$scratch/usr/bin/velmo" ] || fail "no launcher at /usr/bin/velmo"
echo "install test passed"
