#include "reports/books/linhas_impressao.h"

#include "platform/firebird/fb_error.h"
#include "platform/format/numbers.h"

#include <algorithm>

namespace tavir {

void TLinhasImpressao::adicionaColuna(const QString &pNome, TTipoColuna pTipo)
{
    m_nomes.push_back(pNome);
    m_tipos.push_back(pTipo);
}

int TLinhasImpressao::Coluna(const QString &pNome) const
{
    for (size_t i = 0; i < m_nomes.size(); ++i)
        if (m_nomes[i].compare(pNome, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int TLinhasImpressao::ColunaExigida(const QString &pNome) const
{
    const int c = Coluna(pNome);
    if (c < 0)
        throw EDatabaseError(QStringLiteral("Campo '%1' não encontrado.").arg(pNome));
    return c;
}

QString TLinhasImpressao::Texto(int pLinha, int pColuna) const
{
    switch (TipoColuna(pColuna)) {
    case TTipoColuna::Texto:
        return *TextoRef(pLinha, pColuna);
    case TTipoColuna::Inteiro:
        return QString::number(Inteiro(pLinha, pColuna));
    case TTipoColuna::Valor: {
        const qint64 c = Inteiro(pLinha, pColuna);
        const qint64 a = c < 0 ? -c : c;
        return QStringLiteral("%1%2.%3").arg(c < 0 ? QStringLiteral("-") : QString()).arg(a / 100).arg(a % 100, 2, 10, QLatin1Char('0'));
    }
    case TTipoColuna::Data: {
        const QDate d = Data(pLinha, pColuna);
        return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
    }
    }
    return {};
}

// ------------------------------------------------------------------------------------------------

TVisaoImpressao::TVisaoImpressao(const TLinhasImpressao &pLinhas, const std::vector<qint32> &pOrdem, const QStringList &pCampos)
    : m_linhas(pLinhas), m_ordem(pOrdem)
{
    m_colunas.reserve(size_t(pCampos.size()));
    for (const QString &c : pCampos)
        m_colunas.push_back(pLinhas.ColunaExigida(c));
}

QString TVisaoImpressao::Texto(int pLinha, int pCampo) const { return m_linhas.Texto(m_ordem[size_t(pLinha)], m_colunas[size_t(pCampo)]); }

qint64 TVisaoImpressao::Inteiro(int pLinha, int pCampo) const
{
    const int l = m_ordem[size_t(pLinha)], c = m_colunas[size_t(pCampo)];
    switch (m_linhas.TipoColuna(c)) {
    case TTipoColuna::Texto: {
        const QString &t = *m_linhas.TextoRef(l, c);
        return t.trimmed().isEmpty() ? 0 : format::strToInt64(t.trimmed());
    }
    case TTipoColuna::Valor:
        return m_linhas.Inteiro(l, c) / 100;
    case TTipoColuna::Data:
        return 0;
    case TTipoColuna::Inteiro:
        break;
    }
    return m_linhas.Inteiro(l, c);
}

qint64 TVisaoImpressao::Centavos(int pLinha, int pCampo) const
{
    const int l = m_ordem[size_t(pLinha)], c = m_colunas[size_t(pCampo)];
    switch (m_linhas.TipoColuna(c)) {
    case TTipoColuna::Texto:
        return visao::centavosDeTexto(*m_linhas.TextoRef(l, c));
    case TTipoColuna::Inteiro:
        return m_linhas.Inteiro(l, c) * 100;
    case TTipoColuna::Data:
        return 0;
    case TTipoColuna::Valor:
        break;
    }
    return m_linhas.Inteiro(l, c);
}

format::TDateTime TVisaoImpressao::Data(int pLinha, int pCampo) const
{
    const int l = m_ordem[size_t(pLinha)], c = m_colunas[size_t(pCampo)];
    if (m_linhas.TipoColuna(c) == TTipoColuna::Texto)
        return visao::dataDeTexto(*m_linhas.TextoRef(l, c));
    const QDate d = m_linhas.Data(l, c);
    return d.isValid() ? format::fromQDate(d) : 0;
}

// ------------------------------------------------------------------------------------------------

std::vector<qint32> ordemImpressao(const TLinhasImpressao &pLinhas, const QString &pIndice)
{
    const int n = pLinhas.RecordCount();
    std::vector<qint32> ordem(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        ordem[size_t(i)] = i;
    std::vector<int> colunas;
    for (const QString &nome : pIndice.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!nome.trimmed().isEmpty())
            colunas.push_back(pLinhas.ColunaExigida(nome.trimmed()));
    if (colunas.empty())
        return ordem;
    // The closing row is the last one and stays there.
    const int fim = (n > 0 && pLinhas.Linha(n - 1).Tipo == tipo_linha::Encerramento) ? n - 1 : n;
    const auto compara = [&](qint32 a, qint32 b) {
        for (int c : colunas) {
            switch (pLinhas.TipoColuna(c)) {
            case TTipoColuna::Texto: {
                const int r = QString::compare(*pLinhas.TextoRef(a, c), *pLinhas.TextoRef(b, c), Qt::CaseInsensitive);
                if (r != 0)
                    return r < 0;
                break;
            }
            case TTipoColuna::Data: {
                const qint64 x = pLinhas.Data(a, c).isValid() ? pLinhas.Data(a, c).toJulianDay() : -1;
                const qint64 y = pLinhas.Data(b, c).isValid() ? pLinhas.Data(b, c).toJulianDay() : -1;
                if (x != y)
                    return x < y;
                break;
            }
            case TTipoColuna::Inteiro:
            case TTipoColuna::Valor: {
                const qint64 x = pLinhas.Inteiro(a, c), y = pLinhas.Inteiro(b, c);
                if (x != y)
                    return x < y;
                break;
            }
            }
        }
        return false;
    };
    std::stable_sort(ordem.begin(), ordem.begin() + fim, compara);
    return ordem;
}

} // namespace tavir
