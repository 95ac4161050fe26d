#!/usr/bin/env bash
# Installs what is missing, builds TAVIR with its installation folder (build/instalacao) and
# starts it. The user's data (database TAVIR.fdb, TAVIR.ini, Dados/) lives in TAVIR_HOME when set,
# else in $XDG_DATA_HOME/tavir (~/.local/share/tavir); the first start creates it. The main window
# opens; "--sem-janela" starts without a window and prints what started.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$here/tools/install-deps.sh"
"$here/tools/build.sh"
program="${TAVIR_BUILD_DIR:-$here/build}/instalacao/TAVIR"
if [ ! -x "$program" ]; then
  echo "O programa TAVIR não foi encontrado em $program: a compilação não montou a pasta de instalação." >&2
  exit 1
fi
exec "$program" "$@"
