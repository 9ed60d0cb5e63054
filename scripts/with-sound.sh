#!/usr/bin/env bash
# Runs a command with a private PulseAudio server whose only sink is a null sink
# named "ci", so sound can be played and recorded from its monitor ("ci.monitor")
# on a machine without a sound card. Exports PULSE_SERVER and OSTREVAN_TEST_SINK
# for the command; the server is stopped afterwards whatever the command returns.
set -u
if ! command -v pulseaudio >/dev/null; then
  echo "with-sound: pulseaudio is not installed; running without a sound server" >&2
  exec "$@"
fi
RUNTIME=$(mktemp -d /tmp/ostrevan-pulse.XXXXXX)
chmod 700 "$RUNTIME"
export XDG_RUNTIME_DIR=$RUNTIME
SOCK=$RUNTIME/pulse.sock
# Root (CI) needs --system=no explicitly allowed; HOME may be unwritable there too.
export HOME=${HOME:-$RUNTIME}
pulseaudio -n --daemonize=yes --use-pid-file=no --exit-idle-time=-1 --system=no \
  --disallow-exit=no -L "module-native-protocol-unix socket=$SOCK auth-anonymous=1" \
  -L "module-null-sink sink_name=ci rate=48000" -L "module-always-sink" \
  >"$RUNTIME/pulse.log" 2>&1
export PULSE_SERVER=unix:$SOCK
for _ in $(seq 50); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
if ! pactl info >/dev/null 2>&1; then
  echo "with-sound: the PulseAudio server did not start:" >&2
  cat "$RUNTIME/pulse.log" >&2
fi
pactl set-default-sink ci >/dev/null 2>&1 || true
export OSTREVAN_TEST_SINK=ci
"$@"
status=$?
pactl exit >/dev/null 2>&1 || true
rm -rf "$RUNTIME"
exit $status
