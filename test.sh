#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$here/tools/install-deps.sh"
"$here/tools/build.sh"
cd "${TAVIR_BUILD_DIR:-$here/build}"
# The tests' temporary folders (their databases, data folders and files) go to memory when the
# machine has /dev/shm: the file system's journal and block bookkeeping cost the tests about a
# tenth of their processor time on disk. A whole run keeps under half a gigabyte there; a small
# /dev/shm (a container's 64 MB) is passed over. TAVIR_TESTES_TMPDIR chooses another folder.
base_tmp=${TAVIR_TESTES_TMPDIR:-}
if [ -z "$base_tmp" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  livre_kb=$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')
  if [ "${livre_kb:-0}" -ge $((2 * 1024 * 1024)) ]; then
    base_tmp=/dev/shm
  fi
fi
if [ -n "$base_tmp" ]; then
  tmp_testes=$(mktemp -d "$base_tmp/tavir-testes.XXXXXX")
  trap 'rm -rf "$tmp_testes"' EXIT
  export TMPDIR="$tmp_testes"
fi
# Many tests spend part of their time waiting (a program they started, the database, a virtual X
# server): half as many tests again as there are cores keep the cores busy.
cores=$(nproc)
ctest --output-on-failure --parallel "$(( cores + (cores + 1) / 2 ))" "$@"
