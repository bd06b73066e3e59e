# Sourced by the other scripts: installs what building and running Quorvel
# under Wine needs on Debian, and configures and builds it in $BUILD_DIR.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

need_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      as_root dpkg --add-architecture i386
    fi
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

need_locales() {
  local missing=()
  for l in "$@"; do
    locale -a 2>/dev/null | grep -qix "${l/UTF-8/utf8}" || missing+=("$l")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    for l in "${missing[@]}"; do
      as_root sed -i "s/^# *\($l UTF-8\)/\1/" /etc/locale.gen
      grep -q "^$l UTF-8" /etc/locale.gen || echo "$l UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
    done
    as_root locale-gen >/dev/null
  fi
}

BUILD_PACKAGES=(cmake make g++-mingw-w64-i686 binutils-mingw-w64-i686)
WINE_PACKAGES=(wine wine32:i386 xvfb xauth xdotool x11-utils fonts-wqy-microhei locales)
# Faces with the widths of a Chinese Windows' dialog fonts: a Song, and two Hei.
DIALOG_FONT_PACKAGES=(fonts-arphic-uming fonts-wqy-zenhei fonts-noto-cjk)

# The host's compiler, for the build of the logic with the sanitizers.
NATIVE_PACKAGES=(g++ libc6-dev)
build_native_tests() {
  cmake -S "$ROOT/tests/native" -B "$BUILD_DIR/native" >/dev/null
  cmake --build "$BUILD_DIR/native" -j "$(nproc)"
}

build_quorvel() {
  cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-i686.cmake" "$@" >/dev/null
  cmake --build "$BUILD_DIR" -j "$(nproc)"
}

# A Wine prefix of the build's own (or the one named), with a virtual desktop
# so that windows have their captions and close boxes as on Windows, and no
# debugger for a program that crashes: Wine's would hold the crashed process
# open until the test's time-out, where on its own the process ends at once.
# A prefix made to an earlier recipe is made anew: raise the number with it.
WINE_SCREEN=1280x1024
WINE_PREFIX_RECIPE=2
wine_prefix_is_ready() {
  [ "$(cat "$1/.quorvel-ready" 2>/dev/null)" = "$WINE_PREFIX_RECIPE" ]
}
prepare_wine_prefix() {
  export WINEPREFIX=${1:-$BUILD_DIR/wineprefix} WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
  # A Wine server left from an earlier run still speaks to that run's display.
  wineserver -k >/dev/null 2>&1 || true
  if ! wine_prefix_is_ready "$WINEPREFIX"; then
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$WINE_SCREEN" /f >/dev/null 2>&1
    # Wine starts winedbg where the key names no debugger, and asks first
    # where Auto is 0: a debugger that cannot be started, started without
    # asking, is none.
    local aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
    wine reg add "$aedebug" /v Debugger /d 'quorvel-tests-start-no-debugger' /f >/dev/null 2>&1
    wine reg add "$aedebug" /v Auto /d 1 /f >/dev/null 2>&1
    wineserver -w
    echo "$WINE_PREFIX_RECIPE" >"$WINEPREFIX/.quorvel-ready"
  fi
}

# The face that Windows' dialog fonts come out in, in the prefix in use: the
# names a dialog or a Chinese Windows asks for, put in for by FACE, or by the
# face Wine picks itself for "-". Read when the Wine server starts.
DIALOG_FONT_NAMES=("MS Shell Dlg" "MS Shell Dlg 2" "SimSun" "Tahoma" "Microsoft Sans Serif")
set_dialog_face() {
  local key='HKCU\Software\Wine\Fonts\Replacements'
  for name in "${DIALOG_FONT_NAMES[@]}"; do
    if [ "$1" = - ]; then
      wine reg delete "$key" /v "$name" /f >/dev/null 2>&1 || true
    else
      wine reg add "$key" /v "$name" /d "$1" /f >/dev/null 2>&1
    fi
  done
}

# Up once a desktop window on the display belongs to a process of this prefix:
# the other prefix of the tests shows a desktop of the same name there.
wine_desktop_is_up() {
  local window pid
  for window in $(xwininfo -root -tree 2>/dev/null | awk '/Wine desktop/ {print $1}'); do
    pid=$(xprop -id "$window" _NET_WM_PID 2>/dev/null | awk '{print $NF}')
    [ -r "/proc/$pid/environ" ] && tr '\0' '\n' <"/proc/$pid/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}

# Started up front and detached from our output, so that no later test's
# output pipe is held open by the desktop process that Wine starts on demand.
# A busy machine can take many seconds to start a Wine server and its
# desktop; a desktop process that ended without one is started again.
start_wine_desktop() {
  local log=$WINEPREFIX/desktop.log pid= started=$(date +%s%N)
  local deadline=$((SECONDS + 60))
  wineserver -p >/dev/null 2>&1 || true  # already running is as good
  while [ $SECONDS -lt $deadline ]; do
    if [ -z "$pid" ]; then
      setsid wine explorer /desktop=Default,$WINE_SCREEN </dev/null >>"$log" 2>&1 &
      pid=$!
    elif ! kill -0 "$pid" 2>/dev/null; then
      echo "the desktop's process ended after $((($(date +%s%N) - started) / 1000000)) ms; started again" >>"$log"
      # Once it has ended without a desktop, Wine's errors say why.
      WINEDEBUG=err+all setsid wine explorer /desktop=Default,$WINE_SCREEN </dev/null >>"$log" 2>&1 &
      pid=$!
    fi
    if wine_desktop_is_up; then
      echo "up in $((($(date +%s%N) - started) / 1000000)) ms" >>"$log"
      return 0
    fi
    sleep 0.2
  done
  {
    echo "the desktops on $DISPLAY, by window, title and process:"
    xwininfo -root -tree 2>/dev/null | awk '/Wine desktop/ {print $1, $2, $3, $4}' | while read -r window title; do
      echo "$window $title $(xprop -id "$window" _NET_WM_PID 2>/dev/null | awk '{print $NF}')"
    done
    echo "Wine's processes:"
    ps -eo pid,args | grep -E '[w]ineserver|[e]xplorer|\.exe' || true
  } >>"$log"
  echo "The Wine desktop of $WINEPREFIX did not come up on $DISPLAY in 60 s; what Wine said ($log):" >&2
  tail -n 40 "$log" >&2
  return 1
}
