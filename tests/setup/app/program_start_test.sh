#!/bin/sh
# KT5500Setup started without a display says in one line to use trw-setup and fails, instead of a toolkit
# crash; so does it with a display that cannot be opened. --write-template writes def.xml where it is told,
# with no display. $1: the program.
set -u
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() { if ! eval "$2"; then echo "FAILED: $1"; failed=1; fi; }

env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work/home" "$program" >"$work/out" 2>&1
status=$?
check "no display: exit status $status, expected 1" '[ "$status" -eq 1 ]'
check "no display: one line naming trw-setup: $(cat "$work/out")" \
    '[ "$(wc -l <"$work/out")" -eq 1 ] && grep -q "use trw-setup" "$work/out"'
check "no display: nothing written into the home folder" '[ ! -e "$work/home" ]'

# A display nobody serves (an X server that went away, a forwarded display without its tunnel).
env -u WAYLAND_DISPLAY DISPLAY=:4711 HOME="$work/home" "$program" >"$work/out" 2>&1
status=$?
check "display without a server: exit status $status, expected 1" '[ "$status" -eq 1 ]'
check "display without a server: ends with the line naming trw-setup: $(cat "$work/out")" \
    'tail -n 1 "$work/out" | grep -q "use trw-setup"'

env -u DISPLAY -u WAYLAND_DISPLAY "$program" --write-template "$work/Language" >"$work/out" 2>&1
check "--write-template: exit $? $(cat "$work/out")" '[ -s "$work/Language/def.xml" ]'
check "--write-template: the template" 'grep -q "<Language id=\"x0409\"" "$work/Language/def.xml"'
exit $failed
