#!/usr/bin/env bash
# What a shop gets from the Debian package, checked on this machine as root:
# the package builds, lintian finds no error in it, its AppStream data is
# valid, apt-get installs it with every dependency, the installed program
# reads with the installed dictionary, and the installed program started from
# the menu's command speaks a timetable task on a null sink. Then the systemd
# user unit's command starts the program without a window and SIGTERM ends it
# cleanly.
#
# usage: check_package.sh BUILD_DIR   (run by make package-check, as root)
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

work=$(mktemp -d /tmp/ostrevan-package.XXXXXX)
chmod 755 "$work"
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
step() { echo "== $*"; }

deb=$(ls "$root"/ostrevan_*_amd64.deb 2>/dev/null | head -n 1 || true)
[ -n "$deb" ] || { echo "no ostrevan_*_amd64.deb in $root: run make package first" >&2; exit 1; }

step "lintian $(basename "$deb")"
lintian --tag-display-limit 0 --info "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
if grep -q '^E: ' "$work/lintian.log"; then
  fail "lintian reports errors"
fi

step "contents"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's#^\./#/#' >"$work/contents"
for f in /usr/bin/ostrevan /usr/bin/murrowin /usr/bin/ostrevan-hq \
         /usr/share/ostrevan/reading-dict.bin /usr/share/ostrevan/Holidays.xml \
         /usr/share/applications/ostrevan.desktop \
         /usr/share/icons/hicolor/48x48/apps/ostrevan.png /usr/share/icons/hicolor/scalable/apps/ostrevan.svg \
         /usr/share/man/man1/ostrevan.1.gz /usr/share/man/man1/murrowin.1.gz /usr/share/man/man1/ostrevan-hq.1.gz \
         /usr/share/doc/ostrevan/copyright /usr/lib/systemd/user/ostrevan.service; do
  grep -qx "$f" "$work/contents" || fail "the package lacks $f"
done
metainfo=$(grep -x '/usr/share/metainfo/.*\.metainfo\.xml' "$work/contents" | head -n 1 || true)
[ -n "$metainfo" ] || fail "the package has no AppStream metainfo"
# Nothing outside /usr: user data and /etc stay the user's and the admin's.
outside=$(grep -v -e '^/usr/' -e '^/$' -e '^/usr$' "$work/contents" || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
dpkg-deb -I "$deb" >"$work/control"
for maint in preinst postinst prerm postrm; do
  grep -q " $maint\$" "$work/control" && fail "the package runs a $maint script"
done
grep -q '^ Depends:.*libqt6widgets6' "$work/control" || fail "Depends lacks the Qt libraries: $(grep Depends "$work/control")"
grep -q '^ Depends:.*espeak-ng-data' "$work/control" || fail "Depends lacks espeak-ng-data"
grep -q '^ Recommends:.*mosquitto-clients' "$work/control" || fail "Recommends lacks mosquitto-clients"

step "apt-get install"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q --no-install-recommends --reinstall "$deb" >"$work/apt.log" 2>&1 || {
  cat "$work/apt.log"
  fail "apt-get install failed"
}
[ -x /usr/bin/ostrevan ] || { echo "FAIL: /usr/bin/ostrevan is not installed" >&2; exit 1; }

if [ -n "$metainfo" ]; then
  appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 || {
    cat "$work/appstream.log"
    fail "appstreamcli validate failed"
  }
fi
desktop-file-validate /usr/share/applications/ostrevan.desktop || fail "the desktop entry does not validate"

step "ostrevan --reading"
out=$(env -u DISPLAY /usr/bin/ostrevan --reading 一楼两小时 2>&1) || fail "--reading exits with $?"
echo "$out"
# The dictionary knows 小时 (xiao3 shi2); 两 before a time unit is liang
# (tone 2 by sandhi before xiao3), never er4.
[[ $out == *" liang"* && $out == *"xiao3 shi2"* && $out != *er4* ]] || fail "--reading did not read with the dictionary: $out"

# A fresh user of the installed program. It runs as root here: the private
# sound server of with-sound.sh lets only its own user in.
home=$work/home
mkdir -p "$home/share/Quorvane" "$home/config" "$home/tmp" "$home/run"
chmod 700 "$home/run"
clean_env=(env -i PATH=/usr/bin:/bin HOME="$home" XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config"
           TMPDIR="$home/tmp" XDG_RUNTIME_DIR="$home/run" LC_ALL=C.UTF-8 PULSE_SERVER="$PULSE_SERVER")

# A task of this minute: late by less than the grace, so it plays as soon as
# the timetable is on. Kept away from midnight, when the day starts anew.
secs_today=$(( 10#$(date +%H) * 3600 + 10#$(date +%M) * 60 + 10#$(date +%S) ))
if [ $secs_today -gt $((86400 - 90)) ]; then sleep $((86400 - secs_today + 2)); fi
start=$(date +%H:%M)
text="安装检查，欢迎光临"
cat >"$home/share/Quorvane/timer.xml" <<XML
<TimerRecords>
    <record title="安装检查" start="$start" end="1s">$text</record>
</TimerRecords>
XML

step "the installed program speaks a task at $start"
parecord --latency-msec=20 -d "$OSTREVAN_TEST_SINK.monitor" --file-format=wav "$work/heard.wav" &
recorder=$!
pids+=("$recorder")
(cd "$home" && exec "${clean_env[@]}" xvfb-run -a -s '-screen 0 1366x768x24' \
   /usr/bin/ostrevan --start-timer >"$work/gui.log" 2>&1) &
gui=$!
pids+=("$gui")
history="$home/share/Quorvane/history/$(date +%F).csv"
for _ in $(seq 900); do
  grep -qs "$text" "$history" && break
  kill -0 "$gui" 2>/dev/null || break
  sleep 0.1
done
grep -qs "$text" "$history" || fail "the task was not played: $(cat "$work/gui.log")"
# xvfb-run waits for its program: end the program, by its own process id.
program=$(pgrep -P "$(pgrep -P "$gui" -x xvfb-run || echo "$gui")" -x ostrevan || true)
[ -n "$program" ] && kill -TERM $program
wait "$gui" 2>/dev/null || true
kill -INT "$recorder" 2>/dev/null || true
wait "$recorder" 2>/dev/null || true
rms=$(sox "$work/heard.wav" -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
echo "heard RMS ${rms:-none}"
awk -v r="${rms:-0}" 'BEGIN { exit !(r > 0.005) }' || fail "nothing was heard on the sink (RMS ${rms:-none})"

step "the systemd user unit's command"
unit=/usr/lib/systemd/user/ostrevan.service
exec_line=$(sed -n 's/^ExecStart=//p' "$unit")
read -r -a command <<<"$exec_line"
[ "${command[0]}" = ostrevan ] || fail "ExecStart runs '${command[0]}'"
(cd "$home" && exec "${clean_env[@]}" /usr/bin/"${command[@]}" >"$work/headless.log" 2>&1) &
headless=$!
pids+=("$headless")
log="$home/share/Quorvane/ostrevan.log"
for _ in $(seq 300); do
  grep -qs 'headless' "$log" && break
  kill -0 "$headless" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$headless" 2>/dev/null || fail "the headless program ended by itself: $(cat "$work/headless.log")"
kill -TERM "$headless" 2>/dev/null || true
status=0
wait "$headless" || status=$?
[ "$status" = 0 ] || fail "the headless program exited with $status after SIGTERM"

if [ $failures -ne 0 ]; then
  echo "$failures package check(s) failed" >&2
  exit 1
fi
echo "package OK: $(basename "$deb")"
