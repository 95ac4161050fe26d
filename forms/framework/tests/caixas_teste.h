#pragma once

// Records every message box a test makes and answers it with the next planned answer, else OK
// for an OK box and the given default for a question.

#include "platform/ui/dialogos.h"

#include <QList>
#include <QStringList>

namespace tavir::test {

struct Caixas
{
    explicit Caixas(TRespostaMensagem pPadrao = TRespostaMensagem::Nao)
    {
        anterior = setRespondedorMensagens([this, pPadrao](const TPedidoMensagem &p) {
            textos << p.texto;
            if (!respostas.isEmpty())
                return respostas.takeFirst();
            return p.botoes == TBotoesMensagem::Ok ? TRespostaMensagem::Ok : pPadrao;
        });
    }
    ~Caixas() { setRespondedorMensagens(anterior); }
    Caixas(const Caixas &) = delete;
    Caixas &operator=(const Caixas &) = delete;

    QStringList textos;
    QList<TRespostaMensagem> respostas;
    TRespondedorMensagens anterior;
};

} // namespace tavir::test
