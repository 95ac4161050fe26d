#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$here/tools/install-deps.sh"
"$here/tools/build.sh"
cd "${TAVIR_BUILD_DIR:-$here/build}"
# Many tests spend part of their time waiting (a program they started, the database, a virtual X
# server): half as many tests again as there are cores keep the cores busy.
cores=$(nproc)
ctest --output-on-failure --parallel "$(( cores + (cores + 1) / 2 ))" "$@"
