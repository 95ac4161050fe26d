/*
 * Gives a table view per-column filters chosen from its header. instalaFiltroGrade puts a
 * TModeloFiltroGrade between the grid and its model and a TCabecalhoFiltro on top; a press on a
 * header mark opens a TListaFiltroGrade, whose entries set a filter at once or open the
 * two-condition dialog. Both routes end in setFiltroColuna, which refilters the rows and signals
 * the header to repaint. Rows are judged in filterAcceptsRow by typed value for ordering and by
 * displayed text for patterns, with the current day passed in for the date ranges.
 */
#include "platform/ui/filtro_grade.h"

#include "platform/dataset/data_set_table_model.h"
#include "platform/format/numbers.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/traduz_recursos.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace tavir {

namespace {

// Pairs an operator with the untranslated text that serves as the key for textoRecurso.
struct TextoOperador
{
    TOperadorFiltro operador;
    const char16_t *plataforma;
};

// The custom dialog's order.
constexpr TextoOperador kOperadores[] = {
    {TOperadorFiltro::Igual, u"equals"},
    {TOperadorFiltro::Diferente, u"does not equal"},
    {TOperadorFiltro::Menor, u"is less than"},
    {TOperadorFiltro::MenorIgual, u"is less than or equal to"},
    {TOperadorFiltro::Maior, u"is greater than"},
    {TOperadorFiltro::MaiorIgual, u"is greater than or equal to"},
    {TOperadorFiltro::Como, u"like"},
    {TOperadorFiltro::NaoComo, u"not like"},
    {TOperadorFiltro::Vazio, u"is blank"},
    {TOperadorFiltro::NaoVazio, u"is not blank"},
    {TOperadorFiltro::IniciaCom, u"begins with"},
    {TOperadorFiltro::NaoIniciaCom, u"does not begin with"},
    {TOperadorFiltro::FinalizaCom, u"ends with"},
    {TOperadorFiltro::NaoFinalizaCom, u"does not end with"},
};
// Kept in the same order as kOperadores, since this list is what fills the dialog's combo boxes.
constexpr TOperadorFiltro kListaOperadores[] = {
    TOperadorFiltro::Igual,       TOperadorFiltro::Diferente,      TOperadorFiltro::Menor,
    TOperadorFiltro::MenorIgual,  TOperadorFiltro::Maior,          TOperadorFiltro::MaiorIgual,
    TOperadorFiltro::Como,        TOperadorFiltro::NaoComo,        TOperadorFiltro::Vazio,
    TOperadorFiltro::NaoVazio,    TOperadorFiltro::IniciaCom,      TOperadorFiltro::NaoIniciaCom,
    TOperadorFiltro::FinalizaCom, TOperadorFiltro::NaoFinalizaCom,
};
// Catches an operator added to one table alone; it compares lengths, not order.
static_assert(std::size(kOperadores) == std::size(kListaOperadores));

// textoPlataforma indexes this table with the enum value, so the texts must follow the declaration
// order of TFaixaData. A misplaced line would label one range with another's name.
constexpr const char16_t *kFaixas[] = {
    u"is yesterday",    u"is today",          u"is tomorrow",       u"is last 7 days",  u"is last week",
    u"is last 14 days", u"is last two weeks", u"is last 30 days",   u"is last month",   u"is last year",
    u"is past",         u"is this week",      u"is this month",     u"is this year",    u"is next 7 days",
    u"is next week",    u"is next 14 days",   u"is next two weeks", u"is next 30 days", u"is next month",
    u"is next year",    u"is future",
};
// The order in which the ranges appear in the drop-down list.
constexpr TFaixaData kListaFaixas[] = {
    TFaixaData::Ontem,
    TFaixaData::Hoje,
    TFaixaData::Amanha,
    TFaixaData::Ultimos7Dias,
    TFaixaData::UltimaSemana,
    TFaixaData::Ultimos14Dias,
    TFaixaData::UltimasDuasSemanas,
    TFaixaData::Ultimos30Dias,
    TFaixaData::UltimoMes,
    TFaixaData::UltimoAno,
    TFaixaData::Passado,
    TFaixaData::EstaSemana,
    TFaixaData::EsteMes,
    TFaixaData::EsteAno,
    TFaixaData::Proximos7Dias,
    TFaixaData::ProximaSemana,
    TFaixaData::Proximos14Dias,
    TFaixaData::ProximasDuasSemanas,
    TFaixaData::Proximos30Dias,
    TFaixaData::ProximoMes,
    TFaixaData::ProximoAno,
    TFaixaData::Futuro,
};
// Compares lengths only; a swap inside one of the tables still compiles.
static_assert(std::size(kFaixas) == std::size(kListaFaixas));

QString rec(const char16_t *pPlataforma)
{
    return textoRecurso(QString::fromUtf16(pPlataforma));
}

// Weeks begin on Sunday.
QDate inicioSemana(QDate d)
{
    // Qt numbers Monday 1 to Sunday 7. Sunday gives 7 % 7 = 0 and stays where it is; Wednesday
    // goes back 3 days.
    return d.addDays(-(d.dayOfWeek() % 7));
}

// Both ends belong to the range.
bool entre(QDate d, QDate de, QDate ate)
{
    return d >= de && d <= ate;
}

bool mesmoMes(QDate d, QDate m)
{
    // The year counts too, or a month would match the same month of other years.
    return d.year() == m.year() && d.month() == m.month();
}

QDate comoData(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    // Other types give an invalid date, which faixaContem refuses, so blank and non-date cells
    // fall outside the ranges.
    return {};
}

bool ehNumero(const QVariant &v)
{
    // Types not listed here are not treated as numbers and reach the text comparison in
    // comparaOrdem.
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool ehData(const QVariant &v)
{
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime;
}

// -1, 0 or 1; two values of one kind compare as that kind, a timestamp with a date by its day,
// anything else by its text.
int comparaOrdem(const QVariant &a, const QVariant &b)
{
    // Both sides must be numbers: the number 10 against the text 9 is compared as text and comes
    // first, because the character 1 sorts before 9.
    if (ehNumero(a) && ehNumero(b)) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (ehData(a) && ehData(b)) {
        // The time of day counts only when both sides carry one. Against a plain date, 14:30 of
        // that day is equal, so choosing a day finds its timestamps.
        if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime) {
            const QDateTime x = a.toDateTime();
            const QDateTime y = b.toDateTime();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const QDate x = comoData(a);
        const QDate y = comoData(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == QMetaType::Bool && b.typeId() == QMetaType::Bool)
        return int(a.toBool()) - int(b.toBool());
    // Case is ignored, so texts that differ only in case count as equal both in the value list and
    // in the filter.
    const int c = QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool vazio(const QVariant &v)
{
    // An empty string counts as blank just like a null, so both come under Vazio and are left out
    // of the value list.
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

QRegularExpression padraoComo(const QString &p)
{
    // Translates the two wildcards and escapes the rest, so a dot or parenthesis typed by the user
    // stands for itself: a_c% becomes a.c.* as an expression.
    QString re;
    for (const QChar c : p) {
        if (c == QLatin1Char('%'))
            re += QStringLiteral(".*");
        else if (c == QLatin1Char('_'))
            re += QLatin1Char('.');
        else
            re += QRegularExpression::escape(QString(c));
    }
    // Anchoring makes the pattern cover the whole text, so finding a word in the middle takes a %
    // on both sides. The dot also matches line breaks, which lets % run across multi-line cells.
    return QRegularExpression(QRegularExpression::anchoredPattern(re),
                              QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

std::span<const TOperadorFiltro> operadoresFiltro()
{
    // The span refers to a constant table with static lifetime, so callers may keep it.
    return kListaOperadores;
}

std::span<const TFaixaData> faixasData()
{
    return kListaFaixas;
}

QString textoPlataforma(TOperadorFiltro pOperador)
{
    // Searched by operator, so this table does not depend on the enum's numbering; an operator
    // without an entry gives an empty text.
    for (const TextoOperador &o : kOperadores)
        if (o.operador == pOperador)
            return QString::fromUtf16(o.plataforma);
    return {};
}

QString textoPlataforma(TFaixaData pFaixa)
{
    // Direct index without a bounds check: pFaixa must be one of the declared ranges.
    return QString::fromUtf16(kFaixas[size_t(pFaixa)]);
}

QString legendaOperador(TOperadorFiltro pOperador)
{
    return textoRecurso(textoPlataforma(pOperador));
}

QString legendaFaixa(TFaixaData pFaixa)
{
    return textoRecurso(textoPlataforma(pFaixa));
}

bool faixaContem(TFaixaData pFaixa, QDate d, QDate h)
{
    if (!d.isValid() || !h.isValid())
        return false;
    // Week ranges count from this Sunday, day ranges from h. With h on Wednesday the 15th, s is
    // Sunday the 12th.
    const QDate s = inicioSemana(h);
    switch (pFaixa) {
    case TFaixaData::Ontem:
        return d == h.addDays(-1);
    case TFaixaData::Hoje:
        return d == h;
    case TFaixaData::Amanha:
        return d == h.addDays(1);
    case TFaixaData::Ultimos7Dias:
        // Today is left out: from Wednesday the 15th this covers the 8th to the 14th.
        return entre(d, h.addDays(-7), h.addDays(-1));
    case TFaixaData::UltimaSemana:
        // The whole previous week, Sunday to Saturday: with s on the 12th, the 5th to the 11th. It
        // differs from the last 7 days, which end yesterday.
        return entre(d, s.addDays(-7), s.addDays(-1));
    case TFaixaData::Ultimos14Dias:
        return entre(d, h.addDays(-14), h.addDays(-1));
    case TFaixaData::UltimasDuasSemanas:
        // The two full weeks before the current one; the days of this week already gone are not
        // included.
        return entre(d, s.addDays(-14), s.addDays(-1));
    case TFaixaData::Ultimos30Dias:
        return entre(d, h.addDays(-30), h.addDays(-1));
    case TFaixaData::UltimoMes:
        // addMonths falls back to the last day of a shorter month, so from the 31st it still lands
        // in the previous month, and from January in December of the year before.
        return mesmoMes(d, h.addMonths(-1));
    case TFaixaData::UltimoAno:
        return d.year() == h.year() - 1;
    case TFaixaData::Passado:
        return d < h;
    case TFaixaData::EstaSemana:
        // Runs to Saturday, so it also takes days of this week still to come.
        return entre(d, s, s.addDays(6));
    case TFaixaData::EsteMes:
        return mesmoMes(d, h);
    case TFaixaData::EsteAno:
        return d.year() == h.year();
    case TFaixaData::Proximos7Dias:
        // Starts tomorrow: from the 15th, the 16th to the 22nd.
        return entre(d, h.addDays(1), h.addDays(7));
    case TFaixaData::ProximaSemana:
        return entre(d, s.addDays(7), s.addDays(13));
    case TFaixaData::Proximos14Dias:
        return entre(d, h.addDays(1), h.addDays(14));
    case TFaixaData::ProximasDuasSemanas:
        // Fourteen days from next Sunday: s + 7 to s + 20.
        return entre(d, s.addDays(7), s.addDays(20));
    case TFaixaData::Proximos30Dias:
        return entre(d, h.addDays(1), h.addDays(30));
    case TFaixaData::ProximoMes:
        return mesmoMes(d, h.addMonths(1));
    case TFaixaData::ProximoAno:
        return d.year() == h.year() + 1;
    case TFaixaData::Futuro:
        return d > h;
    }
    return false;
}

bool comparaValor(const QVariant &pValorLinha, const QString &pTextoLinha, TOperadorFiltro pOperador,
                  const QVariant &pValor)
{
    // A blank cell fails the positive tests and passes the negated ones, so Diferente, NaoComo,
    // NaoIniciaCom and NaoFinalizaCom keep blank rows. The pairs thus stay exact opposites.
    const bool semValor = vazio(pValorLinha);
    const QString v = pValor.toString();
    switch (pOperador) {
    case TOperadorFiltro::Vazio:
        return semValor;
    case TOperadorFiltro::NaoVazio:
        return !semValor;
    case TOperadorFiltro::Igual:
        return !semValor && comparaOrdem(pValorLinha, pValor) == 0;
    case TOperadorFiltro::Diferente:
        return semValor || comparaOrdem(pValorLinha, pValor) != 0;
    case TOperadorFiltro::Menor:
        return !semValor && comparaOrdem(pValorLinha, pValor) < 0;
    case TOperadorFiltro::MenorIgual:
        return !semValor && comparaOrdem(pValorLinha, pValor) <= 0;
    case TOperadorFiltro::Maior:
        return !semValor && comparaOrdem(pValorLinha, pValor) > 0;
    case TOperadorFiltro::MaiorIgual:
        return !semValor && comparaOrdem(pValorLinha, pValor) >= 0;
    case TOperadorFiltro::Como:
        // Patterns run over the text the grid shows, not the typed value, so a number is matched
        // with its formatting.
        return !semValor && padraoComo(v).match(pTextoLinha).hasMatch();
    case TOperadorFiltro::NaoComo:
        return semValor || !padraoComo(v).match(pTextoLinha).hasMatch();
    case TOperadorFiltro::IniciaCom:
        // An empty operand is a prefix of any text, so it accepts the rows that are not blank.
        return !semValor && pTextoLinha.startsWith(v, Qt::CaseInsensitive);
    case TOperadorFiltro::NaoIniciaCom:
        return semValor || !pTextoLinha.startsWith(v, Qt::CaseInsensitive);
    case TOperadorFiltro::FinalizaCom:
        return !semValor && pTextoLinha.endsWith(v, Qt::CaseInsensitive);
    case TOperadorFiltro::NaoFinalizaCom:
        return semValor || !pTextoLinha.endsWith(v, Qt::CaseInsensitive);
    }
    return false;
}

bool TCondicaoFiltro::aceita(const QVariant &pValorLinha, const QString &pTextoLinha, QDate pHoje) const
{
    // A range takes precedence: when `faixa` is set, `operador` and `valor` are not looked at.
    if (faixa)
        return faixaContem(*faixa, comoData(pValorLinha), pHoje);
    return comparaValor(pValorLinha, pTextoLinha, operador, valor);
}

bool TFiltroColuna::aceita(const QVariant &pValorLinha, const QString &pTextoLinha, QDate pHoje) const
{
    // Without this test, an empty filter joined by "or" would reach the end and refuse the row.
    if (condicoes.empty())
        return true;
    for (const TCondicaoFiltro &c : condicoes) {
        // Stops at the first condition that decides. With "at least 10" and "less than 20", 25
        // passes the first and fails the second, so "and" refuses it, while "or" has already
        // accepted it at the first.
        const bool a = c.aceita(pValorLinha, pTextoLinha, pHoje);
        if (ou && a)
            return true;
        if (!ou && !a)
            return false;
    }
    // Getting here means that no condition failed under "and", or that none passed under "or".
    return !ou;
}

// --- The filter's model ---------------------------------------------------------------------

TModeloFiltroGrade::TModeloFiltroGrade(QObject *pPai) : QSortFilterProxyModel(pPai)
{
}

QDate TModeloFiltroGrade::hoje() const
{
    // `Hoje`, when set, replaces the system clock, which makes the date ranges repeatable.
    return Hoje ? Hoje() : QDate::currentDate();
}

void TModeloFiltroGrade::setFiltroColuna(int pColuna, const TFiltroColuna &pFiltro)
{
    // An empty filter is erased instead of stored, so an entry in the map means an active filter;
    // the header's colour and the shortcut in filterAcceptsRow rely on that.
    if (pFiltro.condicoes.empty())
        m_filtros.erase(pColuna);
    else
        m_filtros[pColuna] = pFiltro;
    // The rows are refiltered before the signals go out, so listeners already see the new row set.
    invalidateFilter();
    emit headerDataChanged(Qt::Horizontal, pColuna, pColuna);
    emit filtroAlterado();
}

void TModeloFiltroGrade::limpaFiltroColuna(int pColuna)
{
    setFiltroColuna(pColuna, {});
}

void TModeloFiltroGrade::limpaFiltros()
{
    m_filtros.clear();
    invalidateFilter();
    // Without columns the range would be 0 to -1, which is not a valid section range to announce.
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    emit filtroAlterado();
}

const TFiltroColuna *TModeloFiltroGrade::filtroColuna(int pColuna) const
{
    const auto i = m_filtros.find(pColuna);
    // The pointer leads into the model's own map, so it should not be kept across a change of
    // filters.
    return i == m_filtros.end() ? nullptr : &i->second;
}

int TModeloFiltroGrade::tipoColuna(int pColuna) const
{
    const QAbstractItemModel *m = sourceModel();
    // The source publishes a column's type as a QMetaType number in the header under ValorRole; a
    // model that does not is treated as text.
    const QVariant t = m ? m->headerData(pColuna, Qt::Horizontal, TDataSetTableModel::ValorRole) : QVariant();
    return t.isValid() ? t.toInt() : int(QMetaType::QString);
}

QVariant TModeloFiltroGrade::valorFonte(int pLinhaFonte, int pColuna) const
{
    const QAbstractItemModel *m = sourceModel();
    // Row and column are those of the source model, not of the filtered view.
    if (!m)
        return {};
    const QModelIndex i = m->index(pLinhaFonte, pColuna);
    // A model without typed values is compared by its texts.
    if (!m->headerData(pColuna, Qt::Horizontal, TDataSetTableModel::ValorRole).isValid()) {
        // Empty text becomes an invalid value, so a blank cell is recognised the same way as in a
        // typed model.
        const QString t = i.data(Qt::DisplayRole).toString();
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
    return i.data(TDataSetTableModel::ValorRole);
}

std::vector<std::pair<QString, QVariant>> TModeloFiltroGrade::valoresColuna(int pColuna) const
{
    std::vector<std::pair<QString, QVariant>> r;
    const QAbstractItemModel *m = sourceModel();
    if (!m)
        return r;
    // Goes over the source rows, so values hidden by the current filter are still offered and the
    // user can switch straight from one to another.
    for (int l = 0; l < m->rowCount(); ++l) {
        const QVariant v = valorFonte(l, pColuna);
        // Blank cells are left out, as the list has its own entry for them.
        if (!vazio(v))
            r.emplace_back(m->index(l, pColuna).data(Qt::DisplayRole).toString(), v);
    }
    // Stability matters: among equal values the first row's text stays in front and is the one
    // kept below.
    std::stable_sort(r.begin(), r.end(),
                     [](const auto &a, const auto &b) { return comparaOrdem(a.second, b.second) < 0; });
    // std::unique compares neighbours alone, so it depends on the sort above using the same
    // comparison. Three rows with Ana, ANA and Bia leave Ana and Bia.
    r.erase(std::unique(r.begin(), r.end(),
                        [](const auto &a, const auto &b) { return comparaOrdem(a.second, b.second) == 0; }),
            r.end());
    return r;
}

QVariant TModeloFiltroGrade::leValor(int pColuna, const QString &pTexto) const
{
    // Turns typed text into the column's type; an invalid QVariant tells the dialog that the text
    // could not be read.
    const QString t = pTexto.trimmed();
    switch (tipoColuna(pColuna)) {
    case QMetaType::Double: {
        long double n = 0;
        QString semMilhar = t;
        // Dots are taken as thousands separators and dropped: 1.234,56 reaches the parser as
        // 1234,56.
        semMilhar.remove(QLatin1Char('.'));
        if (!format::tryStrToFloat(semMilhar, n))
            return {};
        return double(n);
    }
    case QMetaType::QDateTime: {
        const QDateTime dh = QDateTime::fromString(t, QStringLiteral("dd/MM/yyyy hh:mm:ss"));
        // Text without a full time falls through to the date form, and comparaOrdem then compares
        // the column's timestamps by day.
        if (dh.isValid())
            return dh;
        [[fallthrough]];
    }
    case QMetaType::QDate: {
        const QDate d = QDate::fromString(t, QStringLiteral("d/M/yyyy"));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    default:
        // Text is taken as typed apart from the outer blanks; even an empty one is a valid
        // QVariant, so it is not reported as an error.
        return t;
    }
}

bool TModeloFiltroGrade::filterAcceptsRow(int pLinhaFonte, const QModelIndex &pPai) const
{
    // Spares the cell reads below when nothing is filtered.
    if (m_filtros.empty())
        return true;
    const QAbstractItemModel *m = sourceModel();
    // Read once per row, so the columns of a row are judged against the same day even around
    // midnight.
    const QDate h = hoje();
    // Filters of different columns are joined by "and": the first one that refuses hides the row,
    // whatever joins the conditions inside a column.
    for (const auto &[coluna, filtro] : m_filtros) {
        // A grid away from its dataset has no columns for a while; its filters wait for them.
        if (coluna >= m->columnCount(pPai))
            continue;
        // Both forms go along, because ordering needs the typed value and patterns need the text
        // shown.
        const QString texto = m->index(pLinhaFonte, coluna, pPai).data(Qt::DisplayRole).toString();
        if (!filtro.aceita(valorFonte(pLinhaFonte, coluna), texto, h))
            return false;
    }
    return true;
}

// --- The header -------------------------------------------------------------------------------

TCabecalhoFiltro::TCabecalhoFiltro(QWidget *pPai) : QHeaderView(Qt::Horizontal, pPai)
{
    // A header created by hand is not clickable by default, unlike the one a table view makes for
    // itself.
    setSectionsClickable(true);
    // The caption at the left, clear of the mark at the right.
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QSize TCabecalhoFiltro::sectionSizeFromContents(int pSecao) const
{
    QSize t = QHeaderView::sectionSizeFromContents(pSecao);
    // The caption with a margin each side whatever the style's own (some keep 2 px), then the mark.
    const QString titulo = model() ? model()->headerData(pSecao, orientation(), Qt::DisplayRole).toString() : QString();
    // Takes the wider of the style's own width and the caption with two margins; the mark's room
    // is added after that, so the caption never runs under it.
    if (orientation() == Qt::Horizontal && !titulo.isEmpty())
        t.setWidth(std::max(t.width(), fontMetrics().horizontalAdvance(titulo) + 2 * kMargemTitulo));
    t.rwidth() += kLarguraMarca;
    return t;
}

// Painting and mouse handling both call this, so the place that reacts is the place drawn. For a
// section at 0, 100 wide and 24 high, right() is 99, the side 16, and the square starts at x 78, y
// 4.
QRect TCabecalhoFiltro::areaMarca(const QRect &pSecao)
{
    const int lado = std::min(16, pSecao.height());
    // Clear of the border between sections, where a press resizes.
    return QRect(pSecao.right() - lado - 5, pSecao.top() + (pSecao.height() - lado) / 2, lado, lado);
}

void TCabecalhoFiltro::paintSection(QPainter *pPintor, const QRect &pRet, int pSecao) const
{
    // The style may leave pen, brush or font changed, and the mark must start from a clean
    // painter.
    pPintor->save();
    QHeaderView::paintSection(pPintor, pRet, pSecao);
    pPintor->restore();
    // An explicitly assigned filter wins; otherwise the header's own model is tried. If neither is
    // a filter model, the mark is drawn as inactive.
    const auto *filtro = m_filtro ? m_filtro : qobject_cast<const TModeloFiltroGrade *>(model());
    const bool ativo = filtro && filtro->filtroColuna(pSecao);
    // The arrow is smaller than the square that takes the press: 16 by 16 shrinks to 8 by 6, then
    // becomes a triangle pointing down.
    const QRect a = areaMarca(pRet).adjusted(4, 5, -4, -5);
    const QPolygon seta({a.topLeft(), a.topRight(), QPoint(a.center().x(), a.bottom())});
    pPintor->save();
    pPintor->setRenderHint(QPainter::Antialiasing);
    pPintor->setPen(Qt::NoPen);
    pPintor->setBrush(ativo ? QColor(0, 90, 200) : palette().color(QPalette::ButtonText));
    pPintor->drawPolygon(seta);
    pPintor->restore();
}

void TCabecalhoFiltro::mousePressEvent(QMouseEvent *pEvento)
{
    const QPoint p = pEvento->position().toPoint();
    const int s = logicalIndexAt(p);
    // logicalIndexAt gives -1 beyond the last section; such presses go to the base class.
    if (s >= 0 && pEvento->button() == Qt::LeftButton) {
        // The viewport position already allows for horizontal scrolling, so the rectangle is in
        // the same coordinates as the mouse.
        const QRect secao(sectionViewportPosition(s), 0, sectionSize(s), height());
        if (areaMarca(secao).contains(p)) {
            // Returning without the base class keeps the press from also starting a click on the
            // section, such as a sort or a column selection.
            emit marcaPressionada(s);
            pEvento->accept();
            return;
        }
    }
    QHeaderView::mousePressEvent(pEvento);
}

// --- The drop-down list -------------------------------------------------------------------------

std::function<void(TModeloFiltroGrade &, int, QWidget *)> &TListaFiltroGrade::AbreDialogoPersonalizado()
{
    // Returned by reference, so the way the dialog opens can be replaced for the whole program.
    // The default runs it modally and returns once it is closed.
    static std::function<void(TModeloFiltroGrade &, int, QWidget *)> f = [](TModeloFiltroGrade &m, int c,
                                                                            QWidget *pai) {
        TDialogoFiltroPersonalizado d(m, c, pai);
        d.exec();
    };
    return f;
}

TListaFiltroGrade::TListaFiltroGrade(TModeloFiltroGrade &pModelo, int pColuna, QWidget *pPai)
    : QListWidget(pPai), m_modelo(pModelo), m_coluna(pColuna)
{
    setObjectName(QStringLiteral("ListaFiltroGrade"));
    // The fixed entries come first, then the ranges for date columns, then the column's distinct
    // values.
    adiciona(rec(u"(All)"), Todos);
    adiciona(rec(u"(Custom...)"), Personalizar);
    adiciona(rec(u"(Blanks)"), Brancos);
    adiciona(rec(u"(NonBlanks)"), Preenchidos);
    const int tipo = m_modelo.tipoColuna(m_coluna);
    if (tipo == QMetaType::QDate || tipo == QMetaType::QDateTime)
        for (const TFaixaData f : faixasData())
            adiciona(legendaFaixa(f), Faixa, int(f));
    for (const auto &[texto, valor] : m_modelo.valoresColuna(m_coluna))
        adiciona(texto, Valor, valor);
    // One gesture can raise both signals, depending on the platform's activation rule;
    // `m_escolhido` makes the second one harmless.
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem *i) { escolhe(row(i)); });
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem *i) { escolhe(row(i)); });
}

void TListaFiltroGrade::adiciona(const QString &pTexto, TTipoItem pTipo, const QVariant &pDado)
{
    // Constructing the item with the list as parent appends it and gives the list ownership.
    auto *i = new QListWidgetItem(pTexto, this);
    i->setData(TipoRole, int(pTipo));
    i->setData(DadoRole, pDado);
}

void TListaFiltroGrade::escolhe(int pLinha)
{
    const QListWidgetItem *i = item(pLinha);
    if (!i || m_escolhido)
        return;
    m_escolhido = true;
    const auto tipo = TTipoItem(i->data(TipoRole).toInt());
    const QVariant dado = i->data(DadoRole);
    // What is still needed is copied to locals first: abreListaFiltro sets the list to delete
    // itself on close, so no member is read after close().
    TModeloFiltroGrade &modelo = m_modelo;
    const int coluna = m_coluna;
    QWidget *dono = parentWidget();
    hide();
    close();
    TFiltroColuna f;
    switch (tipo) {
    case Todos:
        modelo.limpaFiltroColuna(coluna);
        return;
    case Personalizar:
        // The grid becomes the dialog's parent, as the list is on its way out. Cancelling there
        // leaves the column's filter as it was.
        AbreDialogoPersonalizado()(modelo, coluna, dono);
        return;
    case Brancos:
        f.condicoes.push_back({TOperadorFiltro::Vazio, {}, std::nullopt});
        break;
    case Preenchidos:
        f.condicoes.push_back({TOperadorFiltro::NaoVazio, {}, std::nullopt});
        break;
    case Faixa:
        // The operator only fills its place here; TCondicaoFiltro::aceita looks at the range
        // first.
        f.condicoes.push_back({TOperadorFiltro::Igual, {}, TFaixaData(dado.toInt())});
        break;
    case Valor:
        // The stored value is the typed one, not its text, so rows are compared by number or date.
        f.condicoes.push_back({TOperadorFiltro::Igual, dado, std::nullopt});
        break;
    }
    modelo.setFiltroColuna(coluna, f);
}

// --- The custom dialog ----------------------------------------------------------------------------

TDialogoFiltroPersonalizado::TDialogoFiltroPersonalizado(TModeloFiltroGrade &pModelo, int pColuna, QWidget *pPai)
    : QDialog(pPai), m_modelo(pModelo), m_coluna(pColuna)
{
    setObjectName(QStringLiteral("DialogoFiltroPersonalizado"));
    setWindowTitle(rec(u"Custom Filter"));
    auto *lay = new QVBoxLayout(this);
    LblMostre = new QLabel(rec(u"Show rows where:"), this);
    lay->addWidget(LblMostre);
    LblColuna = new QLabel(m_modelo.headerData(pColuna, Qt::Horizontal).toString(), this);
    QFont negrito = LblColuna->font();
    negrito.setBold(true);
    LblColuna->setFont(negrito);
    lay->addWidget(LblColuna);
    auto *grade = new QGridLayout;
    CbxOperador1 = criaOperadores();
    CbxValor1 = criaValores();
    CbxOperador2 = criaOperadores();
    CbxValor2 = criaValores();
    // Both radio buttons have the dialog as parent, which makes them exclude each other without a
    // button group.
    RbE = new QRadioButton(rec(u"and"), this);
    RbOu = new QRadioButton(rec(u"or"), this);
    RbE->setChecked(true);
    auto *juncao = new QHBoxLayout;
    juncao->addWidget(RbE);
    juncao->addWidget(RbOu);
    juncao->addStretch(1);
    grade->addWidget(CbxOperador1, 0, 0);
    grade->addWidget(CbxValor1, 0, 1);
    grade->addLayout(juncao, 1, 0, 1, 2);
    grade->addWidget(CbxOperador2, 2, 0);
    grade->addWidget(CbxValor2, 2, 1);
    grade->setColumnStretch(1, 1);
    lay->addLayout(grade);
    LblCaracter = new QLabel(rec(u"Use") + QStringLiteral(" _ ") + rec(u"to represent any single character"), this);
    LblConjunto = new QLabel(rec(u"Use") + QStringLiteral(" % ") + rec(u"to represent any series of characters"), this);
    lay->addWidget(LblCaracter);
    lay->addWidget(LblConjunto);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch(1);
    auto *ok = new QPushButton(rec(u"OK"), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setDefault(true);
    auto *cancela = new QPushButton(rec(u"Cancel"), this);
    cancela->setObjectName(QStringLiteral("BtnCancela"));
    botoes->addWidget(ok);
    botoes->addWidget(cancela);
    lay->addLayout(botoes);
    // accept is virtual, so this runs the override that applies the filter before closing.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancela, &QPushButton::clicked, this, &QDialog::reject);

    // The column's filter in force, when it is made of conditions.
    CbxOperador1->setCurrentIndex(CbxOperador1->findData(int(TOperadorFiltro::Igual)));
    if (const TFiltroColuna *atual = m_modelo.filtroColuna(pColuna)) {
        const std::pair<QComboBox *, QComboBox *> linhas[] = {{CbxOperador1, CbxValor1}, {CbxOperador2, CbxValor2}};
        for (size_t i = 0; i < std::min<size_t>(2, atual->condicoes.size()); ++i) {
            const TCondicaoFiltro &c = atual->condicoes[i];
            // A date range has no operator in these combo boxes, so loading stops and the row
            // keeps its starting state.
            if (c.faixa)
                break;
            linhas[i].first->setCurrentIndex(linhas[i].first->findData(int(c.operador)));
            QString texto = c.valor.toString();
            // A value still present in the column is shown as the grid writes it, instead of in
            // QVariant's own text form.
            for (const auto &[t, v] : m_modelo.valoresColuna(pColuna))
                if (comparaOrdem(v, c.valor) == 0 && c.valor.isValid())
                    texto = t;
            linhas[i].second->setEditText(texto);
        }
        (atual->ou ? RbOu : RbE)->setChecked(true);
    }
}

QComboBox *TDialogoFiltroPersonalizado::criaOperadores()
{
    auto *c = new QComboBox(this);
    // The blank entry carries -1, which condicao reads as an unused row.
    c->addItem(QString(), -1);
    for (const TOperadorFiltro o : operadoresFiltro())
        c->addItem(legendaOperador(o), int(o));
    c->setCurrentIndex(0);
    return c;
}

QComboBox *TDialogoFiltroPersonalizado::criaValores()
{
    auto *c = new QComboBox(this);
    c->setEditable(true);
    for (const auto &[texto, valor] : m_modelo.valoresColuna(m_coluna))
        c->addItem(texto);
    // Filling the combo box makes its first value current; clearing the text keeps it from looking
    // like the user's choice.
    c->setEditText(QString());
    return c;
}

std::optional<TCondicaoFiltro> TDialogoFiltroPersonalizado::condicao(QComboBox *pOperador, QComboBox *pValor,
                                                                     bool &pInvalido) const
{
    const int o = pOperador->currentData().toInt();
    // With both rows unused, the filter ends up without conditions, and setFiltroColuna then
    // removes the column's filter.
    if (o < 0)
        return std::nullopt;
    TCondicaoFiltro c;
    c.operador = TOperadorFiltro(o);
    const QString texto = pValor->currentText();
    switch (c.operador) {
    case TOperadorFiltro::Vazio:
    case TOperadorFiltro::NaoVazio:
        break;
    case TOperadorFiltro::Como:
    case TOperadorFiltro::NaoComo:
    case TOperadorFiltro::IniciaCom:
    case TOperadorFiltro::NaoIniciaCom:
    case TOperadorFiltro::FinalizaCom:
    case TOperadorFiltro::NaoFinalizaCom:
        // Pattern and prefix operands stay text, even in number or date columns, and keep their
        // blanks, since a leading or trailing one may be meant.
        c.valor = texto;
        break;
    default:
        c.valor = m_modelo.leValor(m_coluna, texto);
        // The flag is only raised here, never lowered, so an error in the first row survives a
        // good second row. The condition is still returned, but aplica then discards the whole
        // filter.
        if (!c.valor.isValid())
            pInvalido = true;
    }
    return c;
}

bool TDialogoFiltroPersonalizado::aplica()
{
    bool invalido = false;
    TFiltroColuna f;
    f.ou = RbOu->isChecked();
    for (const auto &[op, valor] : {std::pair{CbxOperador1, CbxValor1}, std::pair{CbxOperador2, CbxValor2}})
        if (const auto c = condicao(op, valor, invalido))
            f.condicoes.push_back(*c);
    // Checked after both rows are read and before the model is touched, so a bad value leaves the
    // filter in force unchanged.
    if (invalido) {
        MessageBox(this, rec(u"Invalid value"), QString(), TIconeMensagem::Erro);
        return false;
    }
    m_modelo.setFiltroColuna(m_coluna, f);
    return true;
}

void TDialogoFiltroPersonalizado::accept()
{
    // After a refused value the dialog stays open with the entries as typed.
    if (aplica())
        QDialog::accept();
}

// --- Putting it on a grid -------------------------------------------------------------------------

TModeloFiltroGrade *instalaFiltroGrade(QTableView &pGrade, QAbstractItemModel *pModelo)
{
    // The grid owns the filter model. From here on the grid's row numbers are those of the filter,
    // so code that needs rows of pModelo has to go through mapToSource.
    auto *filtro = new TModeloFiltroGrade(&pGrade);
    filtro->setSourceModel(pModelo);
    auto *cabecalho = new TCabecalhoFiltro(&pGrade);
    pGrade.setHorizontalHeader(cabecalho);
    pGrade.setModel(filtro);
    QObject::connect(cabecalho, &TCabecalhoFiltro::marcaPressionada, &pGrade,
                     [&pGrade](int c) { abreListaFiltro(pGrade, c); });
    // The mark's colour depends on the filter, so the visible header is repainted when a filter
    // changes.
    QObject::connect(filtro, &TModeloFiltroGrade::filtroAlterado, cabecalho,
                     [cabecalho] { cabecalho->viewport()->update(); });
    return filtro;
}

TListaFiltroGrade *abreListaFiltro(QTableView &pGrade, int pColuna)
{
    auto *filtro = qobject_cast<TModeloFiltroGrade *>(pGrade.model());
    // A grid whose model is not the filter model, for example after setModel was called with
    // another one, gets no list.
    if (!filtro)
        return nullptr;
    return abreListaFiltro(*pGrade.horizontalHeader(), *filtro, pColuna);
}

TListaFiltroGrade *abreListaFiltro(QHeaderView &pCabecalho, TModeloFiltroGrade &pFiltro, int pColuna)
{
    if (pColuna < 0 || pColuna >= pFiltro.columnCount())
        return nullptr;
    QWidget *grade = pCabecalho.parentWidget() ? pCabecalho.parentWidget() : &pCabecalho;
    auto *lista = new TListaFiltroGrade(pFiltro, pColuna, grade);
    lista->setWindowFlags(Qt::Popup);
    // The popup frees itself when it closes, by a choice or by a click outside, so the caller must
    // not keep the returned pointer.
    lista->setAttribute(Qt::WA_DeleteOnClose);
    QHeaderView *cab = &pCabecalho;
    // A popup is placed in screen coordinates; this is the lower left corner of the column's
    // header.
    const QPoint canto = cab->mapToGlobal(QPoint(cab->sectionViewportPosition(pColuna), cab->height()));
    const int linhas = std::min(lista->count(), 16);
    // At most 16 rows are shown and the rest scroll: 40 entries 20 high with a frame of 1 give 16
    // * 20 + 2 = 322. The lower bound of 1 covers a size hint of -1.
    const int altura = linhas * std::max(lista->sizeHintForRow(0), 1) + 2 * lista->frameWidth();
    lista->setGeometry(canto.x(), canto.y(), std::max(cab->sectionSize(pColuna), 200), altura);
    lista->show();
    lista->setFocus();
    return lista;
}

} // namespace tavir
