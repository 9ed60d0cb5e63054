#!/usr/bin/env bash
# The whole program on a moved system clock (libfaketime; timers keep the real
# monotonic clock): started with --start-timer at 23:59:30 on a Friday, with a
# weekday and a weekend day set, it plays Friday's 23:59 task at once and
# Saturday's 00:00 task from the weekend list by itself, though a 23:59 row
# stands above it; a second start hands over to the first and exits; started
# again at 00:03 it neither replays the 00:00 task nor calls it missed, and
# plays the 00:04 one; started at 15:04:50 it does not play the 14:52 notice
# but plays the 15:05 one. What was spoken is read from the play history.
#
# usage: timetable_days.sh OSTREVAN
set -euo pipefail
program=$1
preload=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n 1 || true)
if [ -z "$preload" ]; then
  echo "libfaketime is not installed (Debian package faketime)" >&2
  exit 1
fi

work=$(mktemp -d /tmp/ostrevan-days.XXXXXX)
[ -n "${KEEP:-}" ] && echo "work: $work"
first=
cleanup() {
  if [ -n "$first" ]; then kill -TERM "$first" 2>/dev/null || true; fi
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

mkdir -p "$work/bin" "$work/home" "$work/config" "$work/tmp" "$work/runtime"
chmod 700 "$work/runtime"
cp "$program" "$work/bin/ostrevan"
export HOME=$work/home XDG_DATA_HOME=$work/share XDG_CONFIG_HOME=$work/config
export XDG_RUNTIME_DIR=$work/runtime TMPDIR=$work/tmp
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
export PULSE_SERVER=unix:/nonexistent/ostrevan-no-sound-server
export FAKETIME_DONT_FAKE_MONOTONIC=1
data=$work/share/Quorvane
history=$data/history
log=$work/bin/ostrevan.log

record() { printf '    <record title="%s" start="%s" end="%s">%s</record>\n' "$1" "$2" "$3" "$4"; }

mkdir -p "$data/Plan"
{
  echo '<TimerRecords>'
  record 晚安 23:59 1s 工作日晚安
  record 工作日零点 00:00 1s 工作日零点
  record 开门 14:52 2s 开门迎客
  record 下午 15:05 1s 下午好
  echo '</TimerRecords>'
} >"$data/Plan/工作日定时.xml"
{
  echo '<TimerRecords>'
  record 周末晚安 23:59 1s 周末晚安
  record 周末零点 00:00 1s 周末零点
  record 周末一刻 00:04 1s 周末一刻
  echo '</TimerRecords>'
} >"$data/Plan/周末定时.xml"
cat >"$data/Plan.xml" <<'XML'
<Plans>
    <plan name="工作日定时" type="定时模式"/>
    <plan name="周末定时" type="定时模式"/>
</Plans>
XML
cat >"$data/Calendar.xml" <<'XML'
<Calendar>
    <daySet name="工作日" text="" price="" timer="工作日定时"/>
    <daySet name="周末" text="" price="" timer="周末定时"/>
    <weekday day="1" daySet="工作日"/>
    <weekday day="2" daySet="工作日"/>
    <weekday day="3" daySet="工作日"/>
    <weekday day="4" daySet="工作日"/>
    <weekday day="5" daySet="工作日"/>
    <weekday day="6" daySet="周末"/>
    <weekday day="7" daySet="周末"/>
    <holidays daySet=""/>
</Calendar>
XML

# A program built with AddressSanitizer needs its runtime first among the
# preloaded libraries, or it refuses to start.
asan=$(ldd "$program" 2>/dev/null | awk '/libasan\.so/ { print $3; exit }')
if [ -n "$asan" ]; then
  preload="$asan:$preload"
  # libfaketime also takes over timed condition waits, so the program's bounded
  # waits for its music threads at exit end at once and the threads are left
  # behind as designed; LeakSanitizer would count them. Leaks are checked by
  # every other test, which runs on the real clock.
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fi

# Runs a command on a clock that starts at $1. Through env, so that a command
# started in the background keeps the process id that $! gives.
faked=(env "LD_PRELOAD=$preload")

# Waits up to $2 seconds for the file $1 to contain $3.
wait_for() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    if grep -q -- "$3" "$1" 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  return 1
}

# --- Friday 23:59:30, the timetable switched on from the command line.
"${faked[@]}" "FAKETIME=@2025-06-06 23:59:30" "$work/bin/ostrevan" --start-timer &
first=$!
wait_for "$history/2025-06-07.csv" 120 周末零点 || fail "Saturday's 00:00 task was not played"

# A second start hands over and exits at once; the first keeps running.
if ! timeout 30 "${faked[@]}" "FAKETIME=@2025-06-07 00:01:00" "$work/bin/ostrevan"; then
  fail "the second start did not exit by itself with 0"
fi
wait_for "$log" 10 "request from a second start: show" || fail "the first program got no request"
kill -0 "$first" 2>/dev/null || fail "the first program ended"
kill -TERM "$first"
wait "$first" || fail "the first program did not end cleanly on SIGTERM"
first=

grep -q 工作日零点 "$history"/*.csv && fail "Friday's 00:00 task was played (at start-up, 23:59:30)"
grep -q 工作日晚安 "$history/2025-06-06.csv" || fail "Friday's 23:59 task was not played at 23:59:30"
grep -q 'timerOn="1"' "$work/bin/settings.xml" || fail "the timetable on was not remembered in settings.xml"

# --- Saturday 00:03, a restart: the day's list stays, what played stays played.
"${faked[@]}" "FAKETIME=@2025-06-07 00:03:00" "$work/bin/ostrevan" &
first=$!
wait_for "$history/2025-06-07.csv" 120 周末一刻 || fail "the 00:04 task was not played after the restart"
kill -TERM "$first"
wait "$first" || fail "the restarted program did not end cleanly on SIGTERM"
first=
[ "$(grep -c 周末零点 "$history/2025-06-07.csv")" = 1 ] || fail "the 00:00 task was played again after the restart"
grep -q "周末零点) missed" "$log" && fail "the 00:00 task that played was called missed after the restart"
[ "$(grep -c "applying plan '周末定时'" "$log")" = 1 ] || fail "the day's plans were applied again at the restart"

# --- Friday 15:04:50: the 14:52 notice is 12 minutes late, the 15:05 one ahead.
# The timetable was left on: it comes back on without --start-timer.
# A clock set back: the program starts its day from the date it finds.
"${faked[@]}" "FAKETIME=@2025-06-06 15:04:50" "$work/bin/ostrevan" &
first=$!
wait_for "$history/2025-06-06.csv" 90 下午好 || fail "the 15:05 task was not played"
kill -TERM "$first"
wait "$first" || fail "the program did not end cleanly on SIGTERM"
first=
grep -q 开门迎客 "$history/2025-06-06.csv" && fail "the 14:52 notice was played at 15:04:50"
grep -q "missed today" "$log" || fail "the missed notice is not in the log"

if [ "$failures" -ne 0 ]; then
  echo "--- log"; tail -n 40 "$log" >&2 || true
  exit 1
fi
echo "timetable days: all checks passed"
