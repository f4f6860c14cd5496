#!/usr/bin/env bash
# Keeps the layering: only platform/posix/ includes operating system and third-party library headers, only
# setup/**/wx/ includes wxWidgets (tests and tools are exempt), and inside service_object/ no folder includes
# a higher one, the printer model never includes the cash drawer nor the pipeline's execution, and the Control
# Object never includes the service object's core or a folder above it; the application interface (control/capi,
# include/trwpos) goes through the Control Objects only.
set -u
root=${1:?usage: check_layering.sh SOURCE_DIR}
cd "$root" || exit 2
status=0
os='#include *<(termios\.h|ifaddrs\.h|netpacket/|net/if\.h|netdb\.h|libudev\.h|sqlite3\.h|unicode/|libxml/|sys/socket\.h|netinet/|arpa/|stb_)'
hits=$(grep -rEn "$os" --include='*.cpp' --include='*.h' platform common service_object setup control 2>/dev/null |
       grep -v '^platform/posix/')
if [ -n "$hits" ]; then
  echo "Operating system or library headers outside platform/posix/:"
  echo "$hits"
  status=1
fi
wx=$(grep -rEn '#include *<wx/' --include='*.cpp' --include='*.h' platform common service_object setup control tools 2>/dev/null |
     grep -Ev '^setup/([^/]+/)*wx/')
if [ -n "$wx" ]; then
  echo "wxWidgets headers outside setup/**/wx/:"
  echo "$wx"
  status=1
fi
# Inside the service object library data flows one way: a folder includes only its own and lower folders, in
# the order base, link, translation, events, pipeline, core, model and drawer (one rank), host.
up=$(grep -rEn '#include *"service_object/[^/]+/' --include='*.cpp' --include='*.h' service_object 2>/dev/null |
     awk -F: '
       BEGIN { n = split("base link translation events pipeline core model host", names, " ")
               for (i = 1; i <= n; i++) rank[names[i]] = i
               rank["drawer"] = rank["model"] }
       { split($1, path, "/"); from = path[2]
         match($0, /#include *"service_object\/[^\/]+\//); inc = substr($0, RSTART, RLENGTH)
         sub(/.*service_object\//, "", inc); sub(/\/$/, "", inc)
         if ((from in rank) && (inc in rank) && rank[inc] > rank[from]) print }')
if [ -n "$up" ]; then
  echo "Includes of a higher folder inside service_object/ (order: base link translation events pipeline core model|drawer host):"
  echo "$up"
  status=1
fi
# The pipeline runs requests and collections and calls the model; the model turns one request into bytes and
# never runs requests back through the pipeline.
back=$(grep -rEn '#include *"service_object/pipeline/(OutputPipeline|OperationRunner|AsyncPrintThread)\.h"' \
         --include='*.cpp' --include='*.h' service_object/model 2>/dev/null)
if [ -n "$back" ]; then
  echo "The model includes the pipeline's execution:"
  echo "$back"
  status=1
fi
# Model and drawer share a rank but stay apart: the printer model never includes the cash drawer.
side=$(grep -rEn '#include *"service_object/drawer/' --include='*.cpp' --include='*.h' service_object/model 2>/dev/null)
if [ -n "$side" ]; then
  echo "The printer model includes the cash drawer:"
  echo "$side"
  status=1
fi
# The Control Object talks to a service object through its dispatch surface only: it may share the low
# folders' definitions (result codes, property indexes), never the service core or anything built on it.
co=$(grep -rEn '#include *"service_object/(core|model|drawer|host)/' --include='*.cpp' --include='*.h' control 2>/dev/null)
if [ -n "$co" ]; then
  echo "The Control Object includes the service object's core or a folder above it:"
  echo "$co"
  status=1
fi
# The application interface goes through the Control Objects only (never into the service object), and its
# public headers include nothing of the source tree.
capi=$(grep -rEn '#include *"service_object/' control/capi 2>/dev/null
       grep -rEn '#include *"(platform|control|common|service_object)/' include/trwpos 2>/dev/null)
if [ -n "$capi" ]; then
  echo "The application interface reaches past the Control Objects or its headers into the source tree:"
  echo "$capi"
  status=1
fi
[ $status -eq 0 ] && echo "layering: ok"
exit $status
