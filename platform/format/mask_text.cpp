#include "platform/format/mask_text.h"

#include <algorithm>
#include <vector>

namespace tavir::format {

namespace {

// One position of the picture: a character of the value, or a literal written as it stands.
struct Posicao
{
    bool entrada;
    QChar literal;
};

bool ehEntrada(QChar c)
{
    switch (c.unicode()) {
    case '0': case '9': case '#': case 'L': case 'l': case 'A': case 'a': case 'C': case 'c':
        return true;
    default:
        return false;
    }
}

} // namespace

QString formatMaskText(QStringView pMascara, QStringView pValor)
{
    // The picture runs to the first ";" that is not escaped; the sections after it follow.
    std::vector<Posicao> posicoes;
    posicoes.reserve(size_t(pMascara.size()));
    bool daDireita = false;
    qsizetype i = 0;
    for (; i < pMascara.size(); ++i) {
        const QChar c = pMascara[i];
        if (c == u';')
            break;
        if (c == u'\\') {
            if (++i < pMascara.size())
                posicoes.push_back({false, pMascara[i]});
        } else if (c == u'!') {
            daDireita = true;
        } else if (c == u'>' || c == u'<') {
            // Case directives change only what is typed.
        } else if (c == u'_') {
            posicoes.push_back({false, QLatin1Char(' ')});
        } else {
            posicoes.push_back({ehEntrada(c), c});
        }
    }
    bool salvaLiterais = true;
    QChar branco = QLatin1Char(' ');
    if (i < pMascara.size()) {
        const QStringView resto = pMascara.mid(i + 1);
        const qsizetype sep = resto.indexOf(u';');
        const QStringView salva = sep < 0 ? resto : resto.left(sep);
        salvaLiterais = !salva.startsWith(u'0');
        if (sep >= 0 && sep + 1 < resto.size())
            branco = resto[sep + 1];
    }

    QString out;
    out.reserve(qsizetype(posicoes.size()) + pValor.size());
    if (!daDireita) {
        qsizetype v = 0;
        for (const Posicao &p : posicoes) {
            if (p.entrada) {
                out.append(v < pValor.size() ? pValor[v++] : branco);
            } else {
                // A value that keeps its literals has them in place: the value's own is taken.
                if (salvaLiterais && v < pValor.size() && pValor[v] == p.literal)
                    ++v;
                out.append(p.literal);
            }
        }
        out.append(pValor.mid(v));
        return out;
    }
    // From the right: the last characters of the value go to the last positions.
    qsizetype v = pValor.size();
    for (auto p = posicoes.rbegin(); p != posicoes.rend(); ++p) {
        if (p->entrada) {
            out.append(v > 0 ? pValor[--v] : branco);
        } else {
            if (salvaLiterais && v > 0 && pValor[v - 1] == p->literal)
                --v;
            out.append(p->literal);
        }
    }
    std::reverse(out.begin(), out.end());
    out.prepend(pValor.left(v));
    return out;
}

QString inscricaoEstadualExibida(QStringView pUF, QStringView pIE)
{
    const QStringView ie = pIE.trimmed();
    if (pUF.trimmed().compare(QLatin1String("DV"), Qt::CaseInsensitive) == 0)
        return formatMaskText(u"9999999-99;0; ", ie);
    return ie.left(14).toString();
}

} // namespace tavir::format
