# shellcheck shell=bash
# For the checks that run the real game under an X server of their own:
# starting the server, finding the game's window and ending what they
# started. Sourced by those checks, never run by itself.

xvfb_pid=

# stop_pid PID: ends a child of ours and reaps it (2 s for it to go by
# itself, then KILL). Reaped here, so its id is never used again.
stop_pid() {
  kill "$1" 2>/dev/null
  for _ in $(seq 1 20); do
    case $(sed 's/.*) //; s/ .*//' "/proc/$1/stat" 2>/dev/null) in Z | "") break ;; esac
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

# The game a check started last, and stop_engine, which ends it if it still
# runs (a case that failed half-way leaves it behind).
engine_pid=
stop_engine() {
  [ -n "$engine_pid" ] || return 0
  stop_pid "$engine_pid"
  engine_pid=
}

# start_xvfb LOG FIRST LAST [WxH]: an Xvfb of our own on the first free
# display from FIRST to LAST, with a screen of WxH (1024x768 unless told);
# sets xvfb_pid and exports DISPLAY. Fails when none starts.
start_xvfb() {
  local log=$1 first=$2 last=$3 size=${4:-1024x768} n
  for n in $(seq "$first" "$last"); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp -noreset >"$log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
      # Ours only when its lock names our server (another may have won :n).
      if DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
        if [ "$(tr -d ' \n' <"/tmp/.X$n-lock" 2>/dev/null)" = "$xvfb_pid" ]; then
          export DISPLAY=":$n"
          return 0
        fi
        break
      fi
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    stop_pid "$xvfb_pid"
    xvfb_pid=
  done
  return 1
}

# stop_xvfb: ends our server, if one runs.
stop_xvfb() {
  [ -n "$xvfb_pid" ] || return 0
  stop_pid "$xvfb_pid"
  xvfb_pid=
}

# engine_window [XDOTOOL-OPTION...]: the first window titled "engine", if any.
engine_window() {
  xdotool search "$@" --name '^engine$' 2>/dev/null | head -n 1
}

# demo_window [XDOTOOL-OPTION...]: the playable demo's window, titled by its
# Quest.ini.
demo_window() {
  xdotool search "$@" --name '^The Village$' 2>/dev/null | head -n 1
}

# screen_window WINDOWED: the game's window on a 1920 x 1080 screen once it
# exists: titled "engine" when WINDOWED is 01, else the nameless window that
# covers the screen (the library's full-screen window).
# shellcheck disable=SC2317  # called through wait_window
screen_window() {
  if [ "$1" = 01 ]; then
    engine_window --onlyvisible
  else
    xwininfo -root -children 2>/dev/null | awk '/\(has no name\).* 1920x1080\+0\+0/ {print $1; exit}'
  fi
}

# wait_window PID COMMAND...: runs COMMAND, which prints a window id or
# nothing, every 0.1 s until it prints one (then printed here), PID ends or
# 10 s pass.
wait_window() {
  local pid=$1 w
  shift
  for _ in $(seq 1 100); do
    w=$("$@")
    [ -n "$w" ] && { echo "$w"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
