#!/usr/bin/env bash
# Imports copies of a generated record file, each with one line removed or one line repeated, into
# the installed program (a fresh data folder each), and counts how each ended: refused (exit 1 to
# 127), imported (exit 0, a fault the layout missed) or crashed (128 and up).
# Usage: tools/mutacoes_linhas.sh [build folder] [copies of each kind] [seed]
set -u
build=${1:-build}
copias=${2:-30}
semente=${3:-11}
prog="$build/instalacao/TAVIR"
gen="$build/tools/gera_registros/gera_registros"
[ -x "$prog" ] && [ -x "$gen" ] || { echo "mutacoes_linhas: build the project first ($prog, $gen)"; exit 2; }
w=$(mktemp -d "${TMPDIR:-/tmp}/mutacoes.XXXXXX")
trap 'rm -rf "$w"' EXIT
"$gen" --linhas 1500 --semente "$semente" "$w/base.txt" >/dev/null || exit 2

declare -A total
for tipo in removida repetida; do
  total[$tipo,recusado]=0; total[$tipo,importado]=0; total[$tipo,abortou]=0
  for ((k = 0; k < copias; k++)); do
    # A line chosen by the seed, never the first (0000, which names the file) for a removal.
    python3 - "$w/base.txt" "$w/m.txt" "$tipo" "$semente" "$k" <<'PY'
import random, sys
src, dst, tipo, semente, k = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
linhas = open(src, 'rb').read().split(b'\r\n')
if linhas and linhas[-1] == b'':
    linhas.pop()
i = random.Random(semente * 1000 + k).randrange(1, len(linhas))
if tipo == 'removida':
    del linhas[i]
else:
    linhas.insert(i, linhas[i])
open(dst, 'wb').write(b'\r\n'.join(linhas) + b'\r\n')
print(linhas[i - 1][:6].decode('latin-1'), file=open(dst + '.reg', 'w'))
PY
    rm -rf "$w/home" "$w/tmp"; mkdir -p "$w/home" "$w/tmp"
    TAVIR_HOME="$w/home" TMPDIR="$w/tmp" timeout 300 "$prog" --sem-janela --importar "$w/m.txt" >"$w/saida.txt" 2>&1
    rc=$?
    if [ $rc = 0 ]; then r=importado; echo "  importado: $tipo perto de $(cat "$w/m.txt.reg")"
    elif [ $rc -ge 128 ]; then r=abortou; echo "  abortou ($rc): $tipo perto de $(cat "$w/m.txt.reg")"
    else r=recusado; fi
    total[$tipo,$r]=$((total[$tipo,$r] + 1))
  done
  echo "linha $tipo: ${total[$tipo,recusado]} recusadas, ${total[$tipo,importado]} importadas, ${total[$tipo,abortou]} abortaram (de $copias)"
done
[ "${total[removida,importado]}${total[repetida,importado]}${total[removida,abortou]}${total[repetida,abortou]}" = 0000 ]
