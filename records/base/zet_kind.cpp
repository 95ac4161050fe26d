/*
 * Maps record kinds to their texts and back through one table, which is built on first use and
 * then kept for the whole run. A text is upper-cased before the lookup, so " lin0450 " gives
 * skLin0450, whose own text is "Lin0450".
 */
#include "records/base/zet_kind.h"

#include <QHash>

#include <array>

namespace tavir {

namespace {

struct TabelaKinds
{
    std::array<QString, kQuantidadeZetKind> textos;
    QHash<QString, TZetKind> porTexto;

    TabelaKinds()
    {
        textos[skIndefinido] = QStringLiteral("Indefinido");
#define TAVIR_ZET_KIND_TEXTO(id) textos[skLin##id] = QStringLiteral("Lin" #id);
        TAVIR_ZET_KINDS(TAVIR_ZET_KIND_TEXTO)
#undef TAVIR_ZET_KIND_TEXTO
        // The first value of a text wins, as a scan from index 0 finds it.
        for (int i = kQuantidadeZetKind - 1; i >= 0; --i)
            porTexto.insert(textos[size_t(i)].toUpper(), TZetKind(i));
    }
};

const TabelaKinds &tabela()
{
    static const TabelaKinds t;
    return t;
}

} // namespace

const QString &textoZetKind(TZetKind kind)
{
    const auto &t = tabela().textos;
    // A value past the enumeration still fits the one-byte storage, so the bound is checked first
    // and such a value takes the text of skIndefinido.
    return int(kind) < kQuantidadeZetKind ? t[kind] : t[skIndefinido];
}

TZetKind zetKindDoTexto(QStringView texto)
{
    qsizetype inicio = 0, fim = texto.size();
    while (inicio < fim && texto[inicio] == u' ')
        ++inicio;
    while (fim > inicio && texto[fim - 1] == u' ')
        --fim;
    return tabela().porTexto.value(texto.mid(inicio, fim - inicio).toString().toUpper(), skIndefinido);
}

} // namespace tavir
