#!/usr/bin/env bash
# The Ethernet settings dialog under Xvfb after a search that finds two simulated Tamsin boards on loopback:
# checks the rows it lists and leaves a screenshot.
# usage: ethernet_dialog_screenshot.sh BOARD_SIM DIALOG OUT_PNG
set -u
sim=$1 dialog=$2 out=$3
for tool in xvfb-run import; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
tmp=$(mktemp -d)
# A store and locks of the test's own: the dialog never reads or writes the machine's.
export TRW_CONFIG_STORE="$tmp/config.db" TRW_LOCK_DIR="$tmp/locks"
mkdir -p "$tmp/locks"
simpid=
cleanup() { [ -n "$simpid" ] && kill "$simpid" 2>/dev/null; wait 2>/dev/null; rm -rf "$tmp"; }
trap cleanup EXIT

"$sim" --family tamsin --listen 127.0.0.1 --port 0 \
  --board 00:50:C2:4A:10:01/192.168.10.21/255.255.255.0/192.168.10.1/9100 \
  --board 00:50:C2:4A:10:02/192.168.10.22/255.255.255.0/192.168.10.1/9101/dhcp </dev/null >"$tmp/sim.out" &
simpid=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$tmp/sim.out")
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "board simulator did not start"; exit 1; }

xvfb-run -a -s "-screen 0 720x400x24" bash -c '
  "$1" --model 1 --destination 127.0.0.1 --board-port "$2" --source-port 0 --local 127.0.0.1 --search >"$3/dialog.out" 2>"$3/dialog.err" &
  pid=$!
  for _ in $(seq 200); do grep -q searched "$3/dialog.out" && break; sleep 0.05; done
  sleep 0.5
  import -window root "$4"
  kill $pid; wait $pid 2>/dev/null
  true' _ "$dialog" "$port" "$tmp" "$out"

cat "$tmp/dialog.out"
want='row: 00:50:C2:4A:10:01 192.168.10.21 port 9100
row: 00:50:C2:4A:10:02 192.168.10.22 port 9101'
got=$(grep '^row:' "$tmp/dialog.out")
if [ "$got" != "$want" ]; then
  echo "expected rows:"; echo "$want"; echo "dialog stderr:"; cat "$tmp/dialog.err"; exit 1
fi
[ -s "$out" ] || { echo "no screenshot"; exit 1; }
echo "screenshot: $out"
