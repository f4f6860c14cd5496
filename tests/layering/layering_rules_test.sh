#!/usr/bin/env bash
# The layering check itself: each rule refuses a small tree that breaks it and accepts the tree beside it.
set -u
check=${1:?usage: layering_rules_test.sh CHECK_SCRIPT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect NAME WANT(0|1) FILE INCLUDE: a tree holding one file with one include line.
expect() {
  local name=$1 want=$2 file=$3 include=$4 tree="$work/$1"
  mkdir -p "$tree/$(dirname "$file")"
  printf '#include "%s"\n' "$include" > "$tree/$file"
  "$check" "$tree" > "$tree.out" 2>&1
  local got=$?
  if [ "$got" -ne "$want" ]; then
    echo "FAIL $name: exit $got, wanted $want"; cat "$tree.out"; failures=$((failures + 1))
  fi
}

expect model-includes-drawer    1 service_object/model/A.cpp  service_object/drawer/CashDrawer.h
expect drawer-includes-model    0 service_object/drawer/A.cpp service_object/model/TextOutput.h
expect model-includes-core      0 service_object/model/A.cpp  service_object/core/POSPrinterBase.h
expect core-includes-model      1 service_object/core/A.cpp   service_object/model/TextOutput.h
expect control-includes-core    1 control/A.cpp               service_object/core/PropertyIndex.h
expect control-includes-host    1 control/A.h                 service_object/host/Module.h
expect control-includes-base    0 control/A.cpp               service_object/base/PropertyIndex.h
expect model-runs-requests      1 service_object/model/A.cpp  service_object/pipeline/OperationRunner.h
expect model-reads-progress     0 service_object/model/A.cpp  service_object/pipeline/PrintProgress.h

[ $failures -eq 0 ] && echo "layering rules: ok"
exit $((failures > 0))
