#!/usr/bin/env bash
# Installs what is missing, builds and starts TAVIR on its embedded database.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$here/tools/install-deps.sh"
"$here/tools/build.sh"
program="${TAVIR_BUILD_DIR:-$here/build}/apps/tavir/tavir"
if [ ! -x "$program" ]; then
  echo "O programa TAVIR ainda não pode ser iniciado: a sua inicialização ainda não foi construída." >&2
  exit 1
fi
exec "$program" "$@"
