#!/bin/sh
# The installed signer started by hand, with no argument, under a virtual X server: its message
# window must appear on the screen (found by its title among the server's windows) and stay
# until the user closes it. Run by xvfb-run; $1 is the signer, $2 a fresh data folder.
set -u
programa=$1
dados=$2
rm -rf "$dados"
mkdir -p "$dados/tmp"
TAVIR_HOME=$dados TMPDIR=$dados/tmp "$programa" >"$dados/saida.txt" 2>&1 &
pid=$!
achou=
for i in $(seq 1 100); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Assinador KELDOR'; then
        achou=1
        break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
xwininfo -root -tree | grep '"' || true
vivo=
kill -0 "$pid" 2>/dev/null && vivo=1
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
cat "$dados/saida.txt"
if [ -z "$achou" ]; then
    echo "A janela do assinador iniciado sozinho não apareceu"
    exit 1
fi
if [ -z "$vivo" ]; then
    echo "O assinador iniciado sozinho terminou sem esperar o usuário"
    exit 1
fi
echo "A janela do assinador iniciado sozinho apareceu"
