#!/usr/bin/env bash
# Runs the C program against a simulated printer in a store of its own:
#   run_c_abi_test.sh C_PROGRAM LIBRARY SIMULATOR REGSVR REGTOOL
set -euo pipefail
program=$1 library=$2 simulator=$3 regsvr=$4 regtool=$5
dir=$(mktemp -d /tmp/trw-cabi-XXXXXX)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
export TRW_CONFIG_STORE=$dir/config.db TRW_LOCK_DIR=$dir/locks TRW_SYSFS_ROOT=$dir/no-sysfs
mkdir -p "$dir/locks"
"$simulator" --link "$dir/printer" --socket "$dir/printer.ctl" </dev/null >"$dir/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -e "$dir/printer" ] && break; sleep 0.05; done
cat >"$dir/entry.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\SOFTWARE\\OLEforRetail\\ServiceOPOS\\POSPrinter\\CPrinter]
@="Tarnwick.OPOS.POSPrinter"
"Interface"="$dir/printer"
"Baudrate"="115200"
"PaperPrinterWidth"="5"
"Priority"="0"
"Model"="0"
"PortType"="0"
"FlowCtrl"="0"
REG
"$regtool" import "$dir/entry.reg"
"$regsvr" "$library"
${TRW_C_ABI_WRAPPER:-} "$program" "$(readlink -f "$library")" CPrinter
