#!/usr/bin/env bash
# Cross-builds Sorvane for 64-bit Windows on Debian 12 and tests it under Wine.
#
# Needs the Qt 6 for MinGW-w64 in ../shared/windows/qt6-mingw/ beside the
# repository (or SORVANE_WINDOWS_QT). Builds, in build/windows/ (or
# SORVANE_WINDOWS_BUILD):
#   deps/      QCoro (Core, Network) and QtKeychain (its Windows backend),
#              from Debian's source packages, for that Qt;
#   sorvane/   Sorvane, its player clients' plugin, its tests and the MP4Box
#              stand-in (Release, Ninja, SORVANE_MEDIA=OFF: no preview);
# then runs the core's tests under Wine (ctest -L wine) in a Wine prefix of
# its own (wine/).
#
# When the source packages cannot be had (apt-get source fails), it compiles
# the chapter library and the core's files with Windows-only code against the
# headers of Debian's own QCoro and QtKeychain packages (a compile check:
# nothing that needs their code is linked), builds what needs neither (the
# MP4Box stand-in and the test of the platform's file calls), runs that test
# and the stand-in under Wine, and exits with status 3.
#
# The compiler cache is used when CMAKE_CXX_COMPILER_LAUNCHER is set (as
# .ci/run sets it).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
qt=${SORVANE_WINDOWS_QT:-$root/../shared/windows/qt6-mingw}
build=${SORVANE_WINDOWS_BUILD:-$root/build/windows}
jobs=${SORVANE_WINDOWS_JOBS:-$(nproc)}
triplet=x86_64-w64-mingw32

if [ ! -d "$qt" ]; then
  echo "No Qt for MinGW-w64 at $qt: nothing to build for Windows." >&2
  exit 2
fi
qt=$(cd "$qt" && pwd)
bash "$root/scripts/deps.sh" --windows
mkdir -p "$build"
build=$(cd "$build" && pwd)

# The POSIX-threads compilers, as the Qt was built with (std::thread and
# std::mutex need them); named directly, whatever the alternatives say.
cc=$triplet-gcc-posix
cxx=$triplet-g++-posix
launcher=()
if [ -n "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER"
    -DCMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER")
fi
cross=(-G Ninja -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" -DQT_HOST_PATH=/usr
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx"
  -DCMAKE_RC_COMPILER=$triplet-windres "${launcher[@]}")

# Wine: a prefix of its own, quiet, and the DLLs that the programs load
# found through WINEPATH (Qt's and MinGW's runtime).
gcc_dlls=$(dirname "$("$cxx" -print-file-name=libstdc++-6.dll)")
pthread_dll=$("$cxx" -print-file-name=libwinpthread-1.dll)
export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
deps="$build/deps"
wine_path="$qt/bin;$gcc_dlls;$(dirname "$pthread_dll");$deps/install/bin"
wrapper="$build/wine-run"
cat >"$wrapper" <<EOF
#!/bin/sh
# Runs a Windows program of this build under Wine (CMAKE_CROSSCOMPILING_EMULATOR).
export WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="$wine_path\${WINEPATH:+;\$WINEPATH}" QT_PLUGIN_PATH="$qt/plugins"
exec /usr/lib/wine/wine64 "\$@"
EOF
chmod +x "$wrapper"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making the Wine prefix $WINEPREFIX"
  /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w || true
fi

# The Windows build of the tests' MP4Box stand-in, run under Wine, writes a
# chapter list with CR LF line ends (as Sorvane writes it on Windows) into a
# copy of a small MP4 file; ffprobe must read the chapters from the copy.
standin_check() {
  local exe=$1 work="$build/standin-check"
  rm -rf "$work" && mkdir -p "$work"
  ffmpeg -hide_banner -loglevel error -f lavfi -i color=c=blue:s=64x64:d=3:r=10 \
    -c:v mpeg4 "$work/in.mp4"
  printf 'CHAPTER01=00:00:00.000\r\nCHAPTER01NAME=Intro\r\nCHAPTER02=00:00:01.500\r\nCHAPTER02NAME=Talk\r\n' \
    >"$work/chapters.txt"
  (cd "$work" && "$wrapper" "$exe" -chap chapters.txt in.mp4 -out out.mp4 >/dev/null 2>&1)
  local chapters
  chapters=$(ffprobe -v error -show_entries chapter=start_time:chapter_tags=title -of csv=p=0 \
    "$work/out.mp4" | tr '\n' ' ')
  echo "Chapters written by the Windows MP4Box stand-in under Wine: $chapters"
  if [ "$chapters" != "0.000000,Intro 1.500000,Talk " ]; then
    echo "The Windows MP4Box stand-in did not write the chapters." >&2
    return 1
  fi
}

# QCoro and QtKeychain from Debian's source packages, built for this Qt.
sources_ok=1
mkdir -p "$deps/src"
for package in qcoro qtkeychain; do
  if ! compgen -G "$deps/src/$package-*/CMakeLists.txt" >/dev/null; then
    if ! (cd "$deps/src" && apt-get source "$package" >"$deps/src/$package.log" 2>&1); then
      echo "apt-get source $package failed (see $deps/src/$package.log)." >&2
      sources_ok=0
    fi
  fi
done

sorvane_options=(-DSORVANE_BUILD_TESTS=ON -DSORVANE_MEDIA=OFF
  -DCMAKE_CROSSCOMPILING_EMULATOR="$wrapper")

if [ "$sources_ok" = 1 ]; then
  if [ ! -f "$deps/install/lib/cmake/QCoro6Core/QCoro6CoreConfig.cmake" ]; then
    qcoro_src=$(compgen -G "$deps/src/qcoro-*/CMakeLists.txt" | head -n1 | xargs dirname)
    cmake -S "$qcoro_src" -B "$deps/qcoro" "${cross[@]}" -DCMAKE_INSTALL_PREFIX="$deps/install" \
      -DUSE_QT_VERSION=6 -DBUILD_TESTING=OFF -DQCORO_BUILD_EXAMPLES=OFF -DQCORO_WITH_QTDBUS=OFF \
      -DQCORO_WITH_QML=OFF -DQCORO_WITH_QTQUICK=OFF -DQCORO_WITH_QTWEBSOCKETS=OFF
    cmake --build "$deps/qcoro" -j "$jobs"
    cmake --install "$deps/qcoro"
  fi
  if [ ! -f "$deps/install/lib/cmake/Qt6Keychain/Qt6KeychainConfig.cmake" ]; then
    keychain_src=$(compgen -G "$deps/src/qtkeychain-*/CMakeLists.txt" | head -n1 | xargs dirname)
    cmake -S "$keychain_src" -B "$deps/qtkeychain" "${cross[@]}" \
      -DCMAKE_INSTALL_PREFIX="$deps/install" -DBUILD_WITH_QT6=ON -DBUILD_TRANSLATIONS=OFF \
      -DBUILD_TEST_APPLICATION=OFF -DUSE_CREDENTIAL_STORE=ON
    cmake --build "$deps/qtkeychain" -j "$jobs"
    cmake --install "$deps/qtkeychain"
  fi
  cmake -S "$root" -B "$build/sorvane" "${cross[@]}" "${sorvane_options[@]}" \
    -DCMAKE_PREFIX_PATH="$deps/install" -DCMAKE_FIND_ROOT_PATH="$qt;$deps/install"
  cmake --build "$build/sorvane" -j "$jobs"
  ctest --test-dir "$build/sorvane" -L wine --output-on-failure -j 2
  standin_check "$build/sorvane/tests/mp4box_standin.exe"
  exit 0
fi

# The compile check: Debian's QCoro and QtKeychain headers stand for the
# libraries, whose code is not linked.
echo "Without the source packages of QCoro and QtKeychain: compile check only." >&2
headers="$build/headers-only"
mkdir -p "$headers/QCoro6" "$headers/Qt6Keychain" "$headers/include/qt6keychain"
cp /usr/include/qt6keychain/*.h "$headers/include/qt6keychain/"
cat >"$headers/QCoro6/QCoro6Config.cmake" <<'EOF'
# Debian's QCoro headers, for a compile check: nothing here can be linked.
foreach(component Core Network Coro)
  if(NOT TARGET QCoro6::${component})
    add_library(QCoro6::${component} INTERFACE IMPORTED)
    set_target_properties(QCoro6::${component} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
      "/usr/include/qcoro6;/usr/include/qcoro6/qcoro;/usr/include/qcoro6/QCoro")
  endif()
endforeach()
set(QCoro6_FOUND TRUE)
EOF
cat >"$headers/Qt6Keychain/Qt6KeychainConfig.cmake" <<EOF
# Debian's QtKeychain headers, for a compile check: nothing here can be linked.
if(NOT TARGET qt6keychain)
  add_library(qt6keychain INTERFACE IMPORTED)
  set_target_properties(qt6keychain PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "$headers/include")
endif()
set(Qt6Keychain_FOUND TRUE)
EOF
cmake -S "$root" -B "$build/compile-check" "${cross[@]}" "${sorvane_options[@]}" \
  -DCMAKE_PREFIX_PATH="$headers" -DCMAKE_FIND_ROOT_PATH="$qt;$headers"
# The chapter library that the test links, and the core's other files with
# Windows-only code (grep -l Q_OS_WIN). The window's files are left to the
# full build: each of them waits for every library below it.
windows_objects=()
while IFS= read -r source; do
  case "$source" in
    src/core/chapters/* | src/core/files/* | src/core/formats/* | src/core/text/*) ;;
    src/core/thumbnails/*)
      windows_objects+=("src/core/CMakeFiles/sorvane_thumbnails.dir/${source#src/core/}.obj") ;;
    *) windows_objects+=("src/core/CMakeFiles/sorvane_core.dir/${source#src/core/}.obj") ;;
  esac
done < <(cd "$root" && grep -rl --include='*.cpp' Q_OS_WIN src/core | sort)
cmake --build "$build/compile-check" -j "$jobs" --target sorvane_chapters mp4box_standin \
  test_platform_files "${windows_objects[@]}"
ctest --test-dir "$build/compile-check" -R '^test_platform_files$' --output-on-failure
standin_check "$build/compile-check/tests/mp4box_standin.exe"
echo "Compiled the chapter library and the core's Windows-only code for Windows and ran" \
  "test_platform_files and the MP4Box stand-in under Wine;" \
  "the program, its installer and the other tests need QCoro and QtKeychain built from source." >&2
exit 3
