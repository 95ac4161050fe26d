/*
 * Answers what a book's print rows hold, by column name and type, and works out the order in which
 * they print. The rows themselves never move: ordemImpressao returns a list of append positions,
 * built from one packed 64-bit number a row when the keys fit and from a table of separate keys
 * otherwise. TVisaoImpressao then reads through that list, turning a print position into an append
 * position and a field position into a column. It keeps references to the rows and to the order,
 * so both must outlive it, and the order must be computed again when rows are added.
 */
#include "reports/books/linhas_impressao.h"

#include "platform/firebird/fb_error.h"
#include "platform/format/numbers.h"

#include <QHash>

#include <algorithm>
#include <limits>
#include <type_traits>

namespace tavir {

// The two vectors grow together, and the position of the push becomes the column number. A derived
// class must register its columns in the order of its own table, because TLinhasLivro uses the
// same number to index m_colunas.
void TLinhasImpressao::adicionaColuna(const QString &pNome, TTipoColuna pTipo)
{
    m_nomes.push_back(pNome);
    m_tipos.push_back(pTipo);
}

int TLinhasImpressao::Coluna(const QString &pNome) const
{
    // The first match wins, so a book column named like one of the common columns, which are
    // registered first, is not reachable by name.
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
        // The pointer is null for a column that is not text, so this dereference relies on the
        // column type tested above.
        return *TextoRef(pLinha, pColuna);
    case TTipoColuna::Inteiro:
        return QString::number(Inteiro(pLinha, pColuna));
    case TTipoColuna::Valor: {
        const qint64 c = Inteiro(pLinha, pColuna);
        // The sign is split off before dividing, because -5 / 100 is 0 and would lose it: -5 cents
        // gives "-0.05" and 123456 gives "1234.56".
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
    // The position of a name in pCampos becomes the pCampo of every reader below, so the caller's
    // list and its field numbers must keep the same order.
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
        // Blank text counts as 0 and does not reach the conversion.
        return t.trimmed().isEmpty() ? 0 : format::strToInt64(t.trimmed());
    }
    case TTipoColuna::Valor:
        // Cents are dropped toward zero: 1999 gives 19 and -1999 gives -19.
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
        // An integer column holds whole units, so 12 becomes 1200 cents.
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
    // TLinhasLivro answers a null date for a column of another type, so such a column gives 0 here
    // just as an empty date does.
    const QDate d = m_linhas.Data(l, c);
    return d.isValid() ? format::fromQDate(d) : 0;
}

// ------------------------------------------------------------------------------------------------

namespace {

//! The print order by one 64-bit number a row when the keys fit it together (each key over its
//! range, a text as its rank among the column's texts compared without regard to case): the rows
//! are read twice, 8 bytes a row kept. False (nothing done) when they do not fit.
bool ordenaCompacta(const TLinhasImpressao &l, const std::vector<int> &colunas, int fim, std::vector<qint32> &ordem)
{
    const size_t k = colunas.size();
    std::vector<QHash<QString, qint32>> textos(k);
    std::vector<qint64> minimo(k, std::numeric_limits<qint64>::max()), maximo(k, std::numeric_limits<qint64>::min());
    // The sort key of a cell before ranking. A text gets a provisional number in order of first
    // appearance (0, 1, 2...), which says nothing yet about its alphabetical place; a null date
    // gives -1 and so comes before the usual dates.
    const auto bruto = [&](int i, size_t j) -> qint64 {
        const int c = colunas[j];
        switch (l.TipoColuna(c)) {
        case TTipoColuna::Texto: {
            const QString &t = *l.TextoRef(i, c);
            auto it = textos[j].constFind(t);
            if (it == textos[j].constEnd())
                it = textos[j].insert(t, qint32(textos[j].size()));
            return it.value();
        }
        case TTipoColuna::Data: {
            const QDate d = l.Data(i, c);
            return d.isValid() ? d.toJulianDay() : -1;
        }
        case TTipoColuna::Inteiro:
        case TTipoColuna::Valor:
            break;
        }
        return l.Inteiro(i, c);
    };
    // The first pass fills the text dictionaries and finds the range of each key; the second pass
    // below meets the same texts and gets the same numbers.
    for (int i = 0; i < fim; ++i)
        for (size_t j = 0; j < k; ++j) {
            const qint64 v = bruto(i, j);
            minimo[j] = std::min(minimo[j], v);
            maximo[j] = std::max(maximo[j], v);
        }
    // Texts by rank; equal but for case, the same rank.
    std::vector<std::vector<qint32>> postos(k);
    for (size_t j = 0; j < k; ++j) {
        if (l.TipoColuna(colunas[j]) != TTipoColuna::Texto || textos[j].isEmpty())
            continue;
        // Inverts the dictionary, so that a provisional number indexes its text. The numbers are
        // dense, which makes the vector exactly as long as the dictionary.
        std::vector<QString> distintos(size_t(textos[j].size()));
        for (auto it = textos[j].cbegin(); it != textos[j].cend(); ++it)
            distintos[size_t(it.value())] = it.key();
        std::vector<qint32> porOrdem(distintos.size());
        for (size_t d = 0; d < porOrdem.size(); ++d)
            porOrdem[d] = qint32(d);
        std::sort(porOrdem.begin(), porOrdem.end(), [&](qint32 a, qint32 b) {
            return QString::compare(distintos[size_t(a)], distintos[size_t(b)], Qt::CaseInsensitive) < 0;
        });
        std::vector<qint32> &posto = postos[j];
        posto.resize(distintos.size());
        // The rank grows only where the text changes: "abc", "ABC" and "b" get 0, 0 and 1.
        qint32 r = 0;
        for (size_t d = 0; d < porOrdem.size(); ++d) {
            if (d > 0 && QString::compare(distintos[size_t(porOrdem[d - 1])], distintos[size_t(porOrdem[d])], Qt::CaseInsensitive) != 0)
                ++r;
            posto[size_t(porOrdem[d])] = r;
        }
        // The range measured in the first pass was that of provisional numbers; the packed key
        // holds ranks, so the limits are replaced.
        minimo[j] = 0;
        maximo[j] = r;
    }
    std::vector<int> bits(k, 0);
    int total = 0;
    for (size_t j = 0; j < k; ++j) {
        // Without rows the limits still hold their starting values and their difference means
        // nothing.
        if (fim == 0)
            break;
        const quint64 faixa = quint64(maximo[j]) - quint64(minimo[j]);
        // The bits needed for the offset from the minimum: a range of 5 takes 3 bits. A constant
        // column takes none, and zero is tested apart because the builtin is undefined for it.
        bits[j] = faixa == 0 ? 0 : 64 - __builtin_clzll(faixa);
        total += bits[j];
    }
    // Nothing in ordem has changed yet, so the caller can go on with the wider method.
    if (total > 64)
        return false;
    std::vector<quint64> numeros(static_cast<size_t>(fim));
    for (int i = 0; i < fim; ++i) {
        quint64 chave = 0;
        for (size_t j = 0; j < k; ++j) {
            qint64 v = bruto(i, j);
            if (!postos[j].empty())
                v = postos[j][size_t(v)];
            const quint64 u = quint64(v) - quint64(minimo[j]);
            // Earlier keys end up in the higher bits, so comparing two numbers compares the keys
            // in turn: offsets 4 and 1 in 3 and 2 bits give 4 * 4 + 1 = 17. A 64-bit key leaves no
            // bits for the others and replaces the number, since a shift by 64 is undefined.
            chave = bits[j] >= 64 ? u : bits[j] == 0 ? chave : (chave << bits[j]) | u;
        }
        numeros[size_t(i)] = chave;
    }
    std::stable_sort(ordem.begin(), ordem.begin() + fim, [&](qint32 a, qint32 b) { return numeros[size_t(a)] < numeros[size_t(b)]; });
    return true;
}

} // namespace

std::vector<qint32> ordemImpressao(const TLinhasImpressao &pLinhas, const QString &pIndice)
{
    const int n = pLinhas.RecordCount();
    std::vector<qint32> ordem(static_cast<size_t>(n));
    // Starting from append order is what lets the stable sorts below leave ties in that order.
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
    if (ordenaCompacta(pLinhas, colunas, fim, ordem))
        return ordem;
    // Else the keys are read once, row by row in append order (a book of many rows keeps most of
    // them on file), a text as its rank among the column's texts compared without regard to case.
    const size_t k = colunas.size();
    // Only amounts need 64-bit keys; ranks, day numbers and integer columns go into 32 bits, which
    // halves the table.
    bool largas = false;
    for (int c : colunas)
        largas = largas || pLinhas.TipoColuna(c) == TTipoColuna::Valor;
    // The null pointer passed in carries only the key type and is never dereferenced.
    const auto ordena = [&](auto *pTipo) {
        using T = std::remove_pointer_t<decltype(pTipo)>;
        // One flat table, row after row: key j of row i is at i * k + j.
        std::vector<T> chaves(size_t(fim) * k);
        std::vector<QHash<QString, qint32>> textos(k);
        for (int i = 0; i < fim; ++i)
            for (size_t j = 0; j < k; ++j) {
                const int c = colunas[j];
                T &v = chaves[size_t(i) * k + j];
                switch (pLinhas.TipoColuna(c)) {
                case TTipoColuna::Texto: {
                    const QString &t = *pLinhas.TextoRef(i, c);
                    auto it = textos[j].constFind(t);
                    if (it == textos[j].constEnd())
                        it = textos[j].insert(t, qint32(textos[j].size()));
                    v = T(it.value());
                    break;
                }
                case TTipoColuna::Data: {
                    const QDate d = pLinhas.Data(i, c);
                    v = d.isValid() ? T(d.toJulianDay()) : T(-1);
                    break;
                }
                case TTipoColuna::Inteiro:
                case TTipoColuna::Valor:
                    v = T(pLinhas.Inteiro(i, c));
                    break;
                }
            }
        for (size_t j = 0; j < k; ++j) {
            // Only text keys have filled a dictionary; the others already hold their final value.
            if (textos[j].isEmpty())
                continue;
            std::vector<QString> distintos(size_t(textos[j].size()));
            for (auto it = textos[j].cbegin(); it != textos[j].cend(); ++it)
                distintos[size_t(it.value())] = it.key();
            std::vector<qint32> porOrdem(distintos.size());
            for (size_t d = 0; d < porOrdem.size(); ++d)
                porOrdem[d] = qint32(d);
            std::sort(porOrdem.begin(), porOrdem.end(), [&](qint32 a, qint32 b) {
                return QString::compare(distintos[size_t(a)], distintos[size_t(b)], Qt::CaseInsensitive) < 0;
            });
            // Texts equal but for case share their rank.
            std::vector<qint32> posto(distintos.size());
            qint32 r = 0;
            for (size_t d = 0; d < porOrdem.size(); ++d) {
                if (d > 0 && QString::compare(distintos[size_t(porOrdem[d - 1])], distintos[size_t(porOrdem[d])], Qt::CaseInsensitive) != 0)
                    ++r;
                posto[size_t(porOrdem[d])] = r;
            }
            // Provisional numbers give way to ranks for the whole column before the sort reads any
            // of them.
            for (int i = 0; i < fim; ++i) {
                T &v = chaves[size_t(i) * k + j];
                v = T(posto[size_t(v)]);
            }
        }
        // The first key that differs decides. Rows equal in every key answer false both ways, and
        // the stable sort keeps them in append order.
        std::stable_sort(ordem.begin(), ordem.begin() + fim, [&](qint32 a, qint32 b) {
            const T *x = &chaves[size_t(a) * k], *y = &chaves[size_t(b) * k];
            for (size_t j = 0; j < k; ++j)
                if (x[j] != y[j])
                    return x[j] < y[j];
            return false;
        });
    };
    if (largas)
        ordena(static_cast<qint64 *>(nullptr));
    else
        ordena(static_cast<qint32 *>(nullptr));
    return ordem;
}

} // namespace tavir
