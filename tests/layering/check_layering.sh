#!/usr/bin/env bash
# Keeps the platform cut: only platform/posix/ includes operating system and third-party library headers,
# only setup/**/wx/ includes wxWidgets; tests and tools (the simulator drives a pseudo-terminal) are exempt.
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
[ $status -eq 0 ] && echo "layering: ok"
exit $status
