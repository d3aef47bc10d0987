#!/usr/bin/env bash
# Sourced by the test and record commands with the services wanted as arguments
# (default: all three): starts each once and exports what the programs need to reach it.
#   source scripts/test-env.sh [pulse] [display] [wine]
#   - a PulseAudio server with a null sink "mic", whose monitor is the default capture
#     source, and a faint hiss playing into it (a monitor with no stream delivers no frames);
#     a second one, "mic2", with a 440 Hz tone playing into it and a name that needs escaping
#     in JSON; and a suspended one, "deaf", whose monitor delivers no frames at all
#   - an Xvfb display, 1920 x 1080 (ORLENDA_DISPLAY, default :71)
#   - a Wine prefix of the tests' own, with PulseAudio as its audio driver, and a
#     persistent wineserver so each start is fast
# Everything started here is left running for later runs; nothing is started twice.
# ORLENDA_WINE_DPI=N (default 96) picks a prefix of its own whose display runs at N DPI
# (the registry's LogPixels), for the tests of a scaled display; the 96-DPI one stays as it is.

export ORLENDA_STATE=${ORLENDA_STATE:-/tmp/orlenda-test}
mkdir -p "$ORLENDA_STATE"
mkdir -p "$ORLENDA_STATE/runtime" && chmod 700 "$ORLENDA_STATE/runtime"
ORLENDA_WINE_DPI=${ORLENDA_WINE_DPI:-96}
if [ "$ORLENDA_WINE_DPI" = 96 ]; then
  export WINEPREFIX="$ORLENDA_STATE/wineprefix"
else
  export WINEPREFIX="$ORLENDA_STATE/wineprefix-dpi$ORLENDA_WINE_DPI"
fi
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINE=/usr/lib/wine/wine64
case " ${*:-pulse display wine} " in
  *" display "*) export DISPLAY=${ORLENDA_DISPLAY:-:71} ;;
esac
case " ${*:-pulse display wine} " in
  *" pulse "*) export XDG_RUNTIME_DIR="$ORLENDA_STATE/runtime"; unset PULSE_SERVER ;;
esac

# Whether the process in PIDFILE is alive and is the one started from here (its command line
# holds WHAT): a process id left from an earlier boot may belong to another process now.
orlenda_running() {
  local pidfile=$1 what=$2 pid
  [ -f "$pidfile" ] || return 1
  pid=$(cat "$pidfile")
  [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] &&
    tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF -- "$what"
}

orlenda_start_pulse() {
  if ! pactl info >/dev/null 2>&1; then
    pulseaudio -D --exit-idle-time=-1 -n --load="module-null-sink sink_name=mic" \
      --load=module-native-protocol-unix >"$ORLENDA_STATE/pulseaudio.log" 2>&1
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  fi
  local sinks
  sinks=$(pactl list short sinks)
  if ! grep -q $'\tmic2\t' <<<"$sinks"; then
    pactl load-module module-null-sink sink_name=mic2 \
      'sink_properties=device.description="Zweites\ Mikrofon\ \"Zoë\""' >/dev/null
  fi
  if ! grep -q $'\tdeaf\t' <<<"$sinks"; then
    pactl load-module module-null-sink sink_name=deaf \
      'sink_properties=device.description="Stummes\ Mikrofon"' >/dev/null
  fi
  # Suspended, an idle null sink's monitor never starts delivering, even when recorded.
  pactl suspend-sink deaf 1
  pactl set-default-source mic.monitor
  pactl set-default-sink mic
  # The room's noise: a faint hiss (peaks of about 10 in 32767, level 0.000), as a real
  # microphone in a quiet room delivers; exact zeros are what a muted source delivers.
  local pidfile="$ORLENDA_STATE/silence.pid"
  if ! orlenda_running "$pidfile" "whitenoise vol 0.0003"; then
    if orlenda_running "$pidfile" "sox -q -n -t pulseaudio mic"; then
      kill "$(cat "$pidfile")" 2>/dev/null || true  # an older stream of exact zeros
    fi
    sox -q -n -t pulseaudio mic synth 86400 whitenoise vol 0.0003 >/dev/null 2>&1 &
    echo $! >"$pidfile"
    disown $! 2>/dev/null || true
  fi
  orlenda_keep_playing tone2.pid "sox -q -n -t pulseaudio mic2 synth" mic2 440 0.5
}

# Keeps a sine of FREQUENCY at VOLUME playing into SINK, started once (PIDFILE, WHAT as for
# orlenda_running).
orlenda_keep_playing() {
  local pidfile="$ORLENDA_STATE/$1" what=$2 sink=$3 frequency=$4 volume=$5
  if ! orlenda_running "$pidfile" "$what"; then
    sox -q -n -t pulseaudio "$sink" synth 86400 sine "$frequency" vol "$volume" >/dev/null 2>&1 &
    echo $! >"$pidfile"
    disown $! 2>/dev/null || true
  fi
}

# Whether a server answers on DISPLAY: a socket file alone is no proof, since a server that
# was killed, or a machine restored from a snapshot, leaves its socket and lock behind.
orlenda_display_answers() {
  xdpyinfo >/dev/null 2>&1
}

orlenda_start_display() {
  local n=${DISPLAY#:}
  if ! orlenda_display_answers; then
    # Clear what a dead server left, or Xvfb refuses the number while the lock's process id
    # belongs to some other process. A server of this script's that no longer answers goes too.
    local lock="/tmp/.X$n-lock" pid
    if [ -f "$lock" ]; then
      pid=$(tr -d ' \n' <"$lock")
      if [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ]; then
        kill -9 "$pid" 2>/dev/null || true
      fi
    fi
    rm -f "$lock" "/tmp/.X11-unix/X$n"
    (Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >"$ORLENDA_STATE/xvfb.log" 2>&1 &)
    for _ in $(seq 100); do orlenda_display_answers && break; sleep 0.1; done
    if ! orlenda_display_answers; then
      echo "test-env: Xvfb did not start on $DISPLAY:" >&2
      cat "$ORLENDA_STATE/xvfb.log" >&2
      return 1
    fi
    # A Wine server still running from before this display holds a desktop on the old one,
    # where no window can be made any more: end it, so that Wine starts afresh on this one.
    # The same for every prefix here. (It answers 1 when none is running.)
    local prefix
    for prefix in "$ORLENDA_STATE"/wineprefix*; do
      [ -d "$prefix" ] || continue
      WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
      WINEPREFIX=$prefix /usr/lib/wine/wineserver -w 2>/dev/null || true
    done
    rm -f "$ORLENDA_STATE"/desktop-holder*.pid
  fi
}

orlenda_start_wine() {
  if [ ! -f "$WINEPREFIX/.orlenda-ready" ]; then
    local log="$ORLENDA_STATE/wineboot-$(basename "$WINEPREFIX").log"
    DISPLAY= "$WINE" wineboot -i >"$log" 2>&1
    DISPLAY= "$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f >>"$log" 2>&1
    if [ "$ORLENDA_WINE_DPI" != 96 ]; then
      DISPLAY= "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
        /d "$ORLENDA_WINE_DPI" /f >>"$log" 2>&1
    fi
    # Read at the server's next start: this one ends once the set-up's programs have.
    /usr/lib/wine/wineserver -w
    touch "$WINEPREFIX/.orlenda-ready"
  fi
  # A persistent server: each start of a Windows program takes well under a second.
  # It answers 2 when one is running already; that must not end a script run with set -e.
  # A server it starts keeps the standard streams it is given for as long as it lives, so
  # it gets none of the caller's: a pipe from this script would otherwise never end.
  /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 || true
  # The first program in a prefix starts Wine's resident services, which inherit its
  # standard streams and keep them open for as long as the server lives; start them here on
  # /dev/null, or a test reading a recorder's output to its end would wait for ever.
  # They keep the screen size that this first program finds: with the display when there is
  # one, or every later window gets a 1024 x 768 desktop instead of the Xvfb screen.
  "$WINE" cmd /c exit </dev/null >/dev/null 2>&1
  if [ -n "${DISPLAY:-}" ]; then
    orlenda_hold_wine_desktop
  fi
}

# A resident program on the display keeps Wine's desktop on it (see the program's comment).
orlenda_hold_wine_desktop() {
  local pidfile="$ORLENDA_STATE/desktop-holder-$(basename "$WINEPREFIX").pid"
  local exe="$ORLENDA_STATE/desktop-holder.exe"
  if orlenda_running "$pidfile" desktop-holder.exe; then
    return
  fi
  if [ ! -f "$exe" ]; then
    x86_64-w64-mingw32-gcc-posix -O1 -static -o "$exe" \
      "$(dirname "${BASH_SOURCE[0]}")/wine_desktop_holder_win32.c" -luser32 || return 0
  fi
  "$WINE" "$exe" </dev/null >/dev/null 2>&1 &
  echo $! >"$pidfile"
  disown $! 2>/dev/null || true
}

for service in "${@:-pulse display wine}"; do
  for s in $service; do
    case "$s" in
      pulse) orlenda_start_pulse ;;
      display) orlenda_start_display ;;
      wine) orlenda_start_wine ;;
    esac
  done
done
