#!/usr/bin/env bash
# Builds a Release of Sorvane and runs the core's tests in it (as users get
# the program: optimised, no sanitizers), starts the program from its build
# folder (as scripts/run.sh does) and sees it load its player link, installs it
# into a scratch prefix and validates the installed desktop entry and
# metainfo, makes the Debian package, lists it, unpacks it and starts the
# unpacked program: offscreen, where it must still be running after 3 s and
# load its player link from where it was installed, and on a virtual X server,
# where its window must come up with its title and icon.
set -euo pipefail
# (A reader in a pipeline reads to the end: "grep -q" would stop at the first
# match, and the writer's broken pipe would then fail the whole pipeline.)
cd "$(dirname "$0")/.."

build=build/package
app_id=io.github.sorvane.Sorvane
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_TESTS=ON -DSORVANE_TESTS_IN_ALL=OFF
cmake --build "$build" -j "$(nproc)"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "check-package.sh: $*" >&2
  exit 1
}

echo "== the core's tests, built as Release"
cmake --build "$build" -j "$(nproc)" --target core_tests
ctest --test-dir "$build" -L core --output-on-failure -j 2

# loads_player_link PROGRAM PLUGIN: PROGRAM, started offscreen with settings
# of its own, maps PLUGIN (its player link) within 10 s: it loads it for the
# light check of the link that the Creator makes once it is shown.
loads_player_link() {
  local program=$1 plugin
  plugin=$(realpath "$2")
  local home="$scratch/home-$RANDOM"
  mkdir -p "$home"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" QT_QPA_PLATFORM=offscreen "$program" &
  local pid=$! found=
  for _ in $(seq 100); do
    if grep -F " $plugin" "/proc/$pid/maps" >/dev/null 2>&1; then
      found=yes
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  # Started and showing the Creator, it has not loaded the media preview's
  # player library: that waits for media.
  local preview_library=
  if grep -E '/libmpv\.so|/sorvane-preview\.so' "/proc/$pid/maps" >/dev/null 2>&1; then
    preview_library=yes
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$found" ] || fail "$program did not load its player link $plugin"
  echo "$program loaded $plugin"
  [ -z "$preview_library" ] || fail "$program loaded the media preview's player library at start-up"
}

echo "== the program in its build folder"
loads_player_link "$build/src/gui/sorvane" "$build/src/gui/sorvane-player-clients.so"

echo "== cmake --install"
prefix="$scratch/root/usr"
cmake --install "$build" --prefix "$prefix"
desktop="$prefix/share/applications/$app_id.desktop"
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
[ -x "$prefix/bin/sorvane" ] || fail "no bin/sorvane"
[ -f "$prefix/share/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "no scalable icon"
desktop-file-validate "$desktop"
appstreamcli validate --no-net "$metainfo"
# The installed tree as a whole: the metainfo's launchable names the desktop entry.
appstreamcli validate-tree --no-net "$scratch/root"
grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"

# The players' clients: a Qt plugin the program loads from where it was
# installed, relative to its own folder, the first time it asks a player. The
# program itself maps no network library.
plugin=$(cd "$prefix/bin" && find .. -name sorvane-player-clients.so)
case "$plugin" in
  ../lib*/sorvane/sorvane-player-clients.so) ;;
  *) fail "the player clients' plugin is not in lib/sorvane: '$plugin'" ;;
esac
strings -a -e l "$prefix/bin/sorvane" | grep -xF "$(dirname "$plugin")/" >/dev/null ||
  fail "the program does not look for its plugin in $(dirname "$plugin")"
! ldd "$prefix/bin/sorvane" | grep 'libQt6Network' >/dev/null || fail "the program links the network library"
ldd "$prefix/bin/$plugin" | grep 'libQt6Network' >/dev/null || fail "the plugin lacks the network library"
! ldd "$prefix/bin/$plugin" | grep 'not found' >/dev/null || fail "the plugin's libraries are not all found"

# The media preview: a plugin of its own beside the player clients', the only
# file that links the player library (libmpv).
preview=$(cd "$prefix/bin" && find .. -name sorvane-preview.so)
[ "$(dirname "$preview")" = "$(dirname "$plugin")" ] ||
  fail "the media preview's plugin is not beside the player clients': '$preview'"
! readelf -d "$prefix/bin/sorvane" | grep 'libmpv' >/dev/null || fail "the program links libmpv"
readelf -d "$prefix/bin/$preview" | grep 'NEEDED.*libmpv' >/dev/null || fail "the preview's plugin does not link libmpv"
! ldd "$prefix/bin/$preview" | grep 'not found' >/dev/null || fail "the preview plugin's libraries are not all found"

echo "== cpack -G DEB"
(cd "$build" && cpack -G DEB)
deb="$build/sorvane_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb"
dpkg-deb -c "$deb"
dpkg-deb -f "$deb" Package Version Depends Recommends
dpkg-deb -f "$deb" Depends | grep 'libqt6widgets6' >/dev/null || fail "the package's dependencies were not worked out"
dpkg-deb -f "$deb" Depends | grep 'libqt6network6' >/dev/null || fail "the package misses the plugin's dependencies"
grep -q '/sorvane/sorvane-player-clients.so$' <<<"$(dpkg-deb -c "$deb")" ||
  fail "the package has no player clients' plugin"
grep -q '/sorvane/sorvane-preview.so$' <<<"$(dpkg-deb -c "$deb")" ||
  fail "the package has no media preview plugin"
dpkg-deb -f "$deb" Depends | grep 'libmpv' >/dev/null || fail "the package misses the preview's player library"
dpkg-deb -f "$deb" Recommends | grep -w 'gpac' >/dev/null || fail "the package does not recommend gpac"

echo "== the unpacked program"
dpkg-deb -x "$deb" "$scratch/unpacked"
program="$scratch/unpacked/usr/bin/sorvane"
status=0
QT_QPA_PLATFORM=offscreen timeout 3 "$program" || status=$?
[ "$status" -eq 124 ] || fail "the unpacked program ended with status $status within 3 s"
loads_player_link "$program" "$(dirname "$program")/$plugin"

# On a virtual X server: wait for the window titled "MP4 Sorvane", then read
# its class and icon, which the program sets itself.
xvfb-run -a bash -c '
  QT_QPA_PLATFORM=xcb "$1" &
  pid=$!
  window=
  for _ in $(seq 50); do
    window=$(xwininfo -root -tree | awk "/\"MP4 Sorvane\"/ { print \$1; exit }")
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  status=0
  if [ -z "$window" ]; then
    echo "check-package.sh: no window came up" >&2
    status=1
  else
    xprop -id "$window" WM_CLASS
    xprop -id "$window" WM_CLASS | grep "\"sorvane\"" >/dev/null || status=1
    icons=$(xprop -id "$window" _NET_WM_ICON | grep -o "Icon ([0-9]* x [0-9]*)" | tr "\n" " ")
    echo "_NET_WM_ICON: $icons"
    # Without an icon of its own the window has no such property at all.
    case "$icons" in
      *"Icon (16 x 16)"*"Icon (64 x 64)"*) ;;
      *) echo "check-package.sh: the window has not the program icon" >&2; status=1 ;;
    esac
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exit "$status"
' check "$program"
echo "== package check passed: $deb"
