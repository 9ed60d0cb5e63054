#!/usr/bin/env bash
# The shop's package on a clean Debian 12: a minimal root made with debootstrap
# from the mirror apt uses here, `apt-get install ./ostrevan_….deb` in it, then
# the installed program reads, and speaks a timetable task on a null sink
# under Xvfb (the sound and screen tools are installed after the package, so
# they do not hide a missing dependency). Needs root and the network to the
# mirror; run by hand (it downloads a few hundred MB).
#
# usage: check-package-clean-root.sh ostrevan_VERSION_amd64.deb [ROOT_DIR]
set -euo pipefail
deb=$(realpath "$1")
root=${2:-/tmp/ostrevan-clean-root}
mirror=${MIRROR:-http://deb.debian.org/debian}

if [ ! -x "$root/usr/bin/apt-get" ]; then
  debootstrap --variant=minbase bookworm "$root" "$mirror"
fi
cat >"$root/etc/apt/sources.list" <<LIST
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb ${mirror%/debian}/debian-security bookworm-security main
LIST
mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
trap 'umount "$root/proc" 2>/dev/null || true' EXIT
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

in_root apt-get update -q
in_root apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")"
echo "== ostrevan --reading"
out=$(in_root /usr/bin/ostrevan --reading 一楼两小时)
echo "$out"
[[ $out == *"xiao3 shi2"* ]] || { echo "FAIL: not read with the installed dictionary" >&2; exit 1; }

echo "== the installed program speaks under Xvfb"
in_root apt-get install -y -q --no-install-recommends xvfb xauth pulseaudio pulseaudio-utils sox procps
cat >"$root/tmp/speak.sh" <<'SCRIPT'
set -eu
export XDG_RUNTIME_DIR=$(mktemp -d) HOME=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
pulseaudio -n --daemonize=yes --use-pid-file=no --exit-idle-time=-1 --system=no \
  -L "module-native-protocol-unix socket=$XDG_RUNTIME_DIR/pulse.sock auth-anonymous=1" \
  -L "module-null-sink sink_name=ci rate=48000" >/dev/null 2>&1
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse.sock
for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
mkdir -p "$HOME/.local/share/Quorvane"
printf '<TimerRecords>\n    <record title="检查" start="%s" end="1s">全新系统，欢迎光临</record>\n</TimerRecords>\n' \
  "$(date +%H:%M)" >"$HOME/.local/share/Quorvane/timer.xml"
parecord --latency-msec=20 -d ci.monitor --file-format=wav /tmp/heard.wav & rec=$!
xvfb-run -a -s '-screen 0 1366x768x24' /usr/bin/ostrevan --start-timer >/tmp/gui.log 2>&1 & gui=$!
csv="$HOME/.local/share/Quorvane/history/$(date +%F).csv"
for _ in $(seq 600); do grep -qs 全新系统 "$csv" && break; sleep 0.1; done
kill -TERM $(pgrep -x ostrevan) 2>/dev/null || true
wait $gui || true
kill -INT $rec; wait $rec || true
grep 全新系统 "$csv"
rms=$(sox /tmp/heard.wav -n stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
echo "heard RMS $rms"
awk -v r="${rms:-0}" 'BEGIN { exit !(r > 0.005) }'
pactl exit || true
SCRIPT
in_root bash /tmp/speak.sh
echo "clean root OK"
