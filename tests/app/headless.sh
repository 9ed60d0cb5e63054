#!/usr/bin/env bash
# The program without any display (--headless, as the systemd user unit runs
# it): with the timetable on, a task of this minute is heard on the null sink
# and written to the play history; SIGTERM ends the program with status 0 and
# leaves the timetable's file as it was.
#
# usage: headless.sh OSTREVAN   (under scripts/with-sound.sh)
set -euo pipefail
program=$1
work=$(mktemp -d /tmp/ostrevan-headless.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

mkdir -p "$work/bin" "$work/share/Quorvane" "$work/config" "$work/tmp" "$work/run"
chmod 700 "$work/run"
cp "$program" "$work/bin/ostrevan"
data=$work/share/Quorvane

# A task of this minute is late by less than the grace, so it plays as soon as
# the timetable is on. Kept away from midnight, when the day starts anew.
secs_today=$((10#$(date +%H) * 3600 + 10#$(date +%M) * 60 + 10#$(date +%S)))
if [ $secs_today -gt $((86400 - 90)) ]; then sleep $((86400 - secs_today + 2)); fi
text="无人值守，欢迎光临"
cat >"$data/timer.xml" <<XML
<TimerRecords>
    <record title="无人值守" start="$(date +%H:%M)" end="1s">$text</record>
</TimerRecords>
XML
before=$(cat "$data/timer.xml")

parecord --latency-msec=20 -d "${OSTREVAN_TEST_SINK:-ci}.monitor" --file-format=wav "$work/heard.wav" &
recorder=$!
pids+=("$recorder")
env -i PATH="$PATH" HOME="$work" XDG_DATA_HOME="$work/share" XDG_CONFIG_HOME="$work/config" \
  TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/run" LC_ALL=C.UTF-8 PULSE_SERVER="$PULSE_SERVER" \
  "$work/bin/ostrevan" --headless --start-timer >"$work/out.log" 2>&1 &
headless=$!
pids+=("$headless")

history="$data/history/$(date +%F).csv"
for _ in $(seq 1200); do
  grep -qs "$text" "$history" && break
  kill -0 "$headless" 2>/dev/null || break
  sleep 0.1
done
grep -qs "$text.*完成" "$history" || fail "the task was not played: $(cat "$work/out.log")"
kill -0 "$headless" 2>/dev/null || fail "the program ended by itself: $(cat "$work/out.log")"
grep -q 'running headless' "$work/bin/ostrevan.log" || fail "the log does not say it runs headless"

kill -TERM "$headless"
status=0
wait "$headless" || status=$?
[ "$status" = 0 ] || fail "exit status $status after SIGTERM"
kill -INT "$recorder" 2>/dev/null || true
wait "$recorder" 2>/dev/null || true
[ "$(cat "$data/timer.xml")" = "$before" ] || fail "timer.xml changed: $(cat "$data/timer.xml")"

rms=$(sox "$work/heard.wav" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
echo "heard RMS ${rms:-none}"
awk -v r="${rms:-0}" 'BEGIN { exit !(r > 0.005) }' || fail "nothing was heard on the sink (RMS ${rms:-none})"

if [ $failures -ne 0 ]; then
  echo "$failures headless check(s) failed" >&2
  exit 1
fi
echo "headless OK"
