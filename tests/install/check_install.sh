#!/usr/bin/env bash
# Installs the build the way `make install` does (into a staging folder) and
# checks what a user of the installed program gets: both programs side by side,
# a valid desktop entry whose command and icon exist, the cloud tool's sample
# configuration, answers to --version and --help without a display, and the
# settings and log next to the program only when its folder is writable.
#
# usage: check_install.sh CMAKE_COMMAND BUILD_DIR
set -euo pipefail
cmake=$1
build=$2

work=$(mktemp -d /tmp/ostrevan-install.XXXXXX)
runner_pid=
cleanup() {
  if [ -n "$runner_pid" ]; then kill -TERM "$runner_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

prefix=/usr/local
stage=$work/stage
DESTDIR=$stage "$cmake" --install "$build" --prefix "$prefix" >"$work/install.log"
root=$stage$prefix

# Everything lands below the prefix: no absolute install path escapes DESTDIR.
outside=$(find "$stage" -mindepth 1 -not -path "$root" -not -path "$root/*" -type f)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"

for program in ostrevan murrowin ostrevan-hq; do
  [ -x "$root/bin/$program" ] || fail "$program is not installed in bin/"
done

# Desktop entry.
entry=$root/share/applications/ostrevan.desktop
if [ ! -f "$entry" ]; then
  fail "no desktop entry in share/applications"
else
  if ! desktop-file-validate "$entry" >"$work/validate.log" 2>&1 ||
     grep -q 'error:' "$work/validate.log"; then
    fail "desktop entry does not validate: $(cat "$work/validate.log")"
  fi
  key() { sed -n "s/^$1=//p" "$entry" | head -n 1; }
  for k in 'Name\[zh_CN\]' 'Comment\[zh_CN\]'; do
    value=$(key "$k")
    # A Chinese text: at least one byte outside ASCII.
    printf '%s' "$value" | LC_ALL=C grep -q '[^ -~]' || fail "desktop entry: $k is not a Chinese text ('$value')"
  done
  command=$(key Exec | cut -d' ' -f1)
  [ -x "$root/bin/$command" ] || fail "desktop entry: Exec=$command is not an installed program"
  icon=$(key Icon)
  png=$root/share/icons/hicolor/256x256/apps/$icon.png
  svg=$root/share/icons/hicolor/scalable/apps/$icon.svg
  if [ ! -f "$png" ]; then
    fail "desktop entry: no icon $icon.png in hicolor/256x256/apps"
  else
    # Width and height from the PNG header must match the folder's size.
    size=$(od -An -tu1 -j16 -N8 "$png" | awk '{ printf "%dx%d", $3*256+$4, $7*256+$8 }')
    [ "$size" = 256x256 ] || fail "icon in 256x256/apps is $size"
  fi
  [ -f "$svg" ] && grep -q '<svg' "$svg" || fail "desktop entry: no scalable icon $icon.svg"
fi

# The icon in every size of the icon theme, each PNG as large as its folder says.
for size in 16 22 24 32 48 64 128 256 512; do
  png=$root/share/icons/hicolor/${size}x${size}/apps/ostrevan.png
  if [ -f "$png" ]; then
    got=$(od -An -tu1 -j16 -N8 "$png" | awk '{ printf "%dx%d", $3*256+$4, $7*256+$8 }')
    [ "$got" = "${size}x${size}" ] || fail "icon in ${size}x${size}/apps is $got"
  else
    fail "no icon in hicolor/${size}x${size}/apps"
  fi
done

# Manual pages, AppStream data, the user unit and the copyright of the data sets.
for page in ostrevan murrowin ostrevan-hq; do
  man=$root/share/man/man1/$page.1.gz
  if [ -f "$man" ]; then
    zcat "$man" | grep -q "^\.TH ${page^^} 1" || fail "manual page $page.1 has no proper title line"
  else
    fail "no manual page $page.1.gz"
  fi
done
metainfo=$(ls "$root"/share/metainfo/*.metainfo.xml 2>/dev/null | head -n 1 || true)
if [ -z "$metainfo" ]; then
  fail "no AppStream metainfo in share/metainfo"
elif command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
    fail "AppStream metainfo does not validate: $(cat "$work/appstream.log")"
fi
unit=$root/lib/systemd/user/ostrevan.service
if [ -f "$unit" ]; then
  grep -q '^ExecStart=ostrevan --headless' "$unit" || fail "the user unit does not start the program without a window"
else
  fail "no systemd user unit lib/systemd/user/ostrevan.service"
fi
grep -q '^License: ISC' "$root/share/doc/ostrevan/copyright" 2>/dev/null ||
  fail "the copyright file does not name the phrase dictionary's licence"

# Samples of the cloud tool's configuration.
for f in request_parameter.ini murrowin_auth.ini.example; do
  [ -s "$root/share/doc/ostrevan/murrowin/conf/$f" ] || fail "cloud tool sample conf/$f is not installed"
done

# The head office tool's sample configuration.
[ -s "$root/share/doc/ostrevan/ostrevan-hq/network.ini.example" ] ||
  fail "head office tool sample network.ini.example is not installed"

# --version and --help answer on a machine without any display.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
out=$("${nodisplay[@]}" timeout 20 "$root/bin/ostrevan" --version) || fail "--version exits with $?"
[[ $out == "ostrevan "[0-9]* ]] || fail "--version printed '$out'"
out=$("${nodisplay[@]}" timeout 20 "$root/bin/ostrevan" --help) || fail "--help exits with $?"
[[ $out == *"Usage: ostrevan"* ]] || fail "--help printed '$out'"
# Started without a display it says how to get one, instead of aborting.
status=0
out=$("${nodisplay[@]}" timeout 20 "$root/bin/ostrevan" 2>&1) || status=$?
[ "$status" = 1 ] || fail "without a display the program exits with $status"
[[ $out == *xvfb-run* ]] || fail "without a display the program printed '$out'"

# Settings and log: next to the program when its folder is writable, else in
# the data folder. Root writes everywhere, so the read-only case runs as nobody.
as_user=()
user=$(id -un)
if [ "$(id -u)" = 0 ]; then
  as_user=(runuser -u nobody --)
  user=nobody
fi

# start_program DIR HOME_DIR: runs DIR/ostrevan off screen until its log shows
# that the tabs are loaded, then ends it as a shutdown would. Prints the log path.
start_program() {
  local dir=$1 home=$2
  mkdir -p "$home/data" "$home/tmp" "$home/run"
  chmod 700 "$home/run"
  chown -R "$user" "$home"
  (cd "$home" && exec "${as_user[@]}" env -i PATH="$PATH" HOME="$home" XDG_DATA_HOME="$home/data" \
      TMPDIR="$home/tmp" XDG_RUNTIME_DIR="$home/run" QT_QPA_PLATFORM=offscreen \
      PULSE_SERVER="unix:$home/no-sound-server" LC_ALL=C.UTF-8 \
      "$dir/ostrevan" >"$home/out.log" 2>&1) &
  runner_pid=$!
  local waited=0
  until grep -qs 'load price mode' "$dir/ostrevan.log" "$home/data/Quorvane/ostrevan.log"; do
    sleep 0.2
    waited=$((waited + 1))
    if [ $waited -gt 150 ] || ! kill -0 "$runner_pid" 2>/dev/null; then
      echo "program did not start: $(cat "$home/out.log")" >&2
      break
    fi
  done
  sleep 1  # the window is complete and listens for the shutdown signal
  kill -TERM "$runner_pid" 2>/dev/null || true
  wait "$runner_pid" 2>/dev/null || true
  runner_pid=
}

# An installed program: its folder is not writable for the user.
chmod -R a+rX,go-w "$stage"
before=$(ls -A "$root/bin")
start_program "$root/bin" "$work/user"
[ -s "$work/user/data/Quorvane/ostrevan.log" ] || fail "read-only install: no log in the data folder"
[ "$(ls -A "$root/bin")" = "$before" ] || fail "read-only install: files written next to the program: $(ls -A "$root/bin")"
[ -f "$work/user/data/Quorvane/SimpleMode.xml" ] || fail "read-only install: lists not saved in the data folder"

# A portable copy in a folder the user owns.
mkdir "$work/portable"
cp "$root/bin/ostrevan" "$root/bin/murrowin" "$work/portable/"
chown -R "$user" "$work/portable"
start_program "$work/portable" "$work/user2"
[ -s "$work/portable/ostrevan.log" ] || fail "portable copy: no log next to the program"
[ ! -e "$work/user2/data/Quorvane/ostrevan.log" ] || fail "portable copy: log written to the data folder"

if [ $failures -ne 0 ]; then
  echo "$failures install check(s) failed" >&2
  exit 1
fi
echo "install layout OK"
