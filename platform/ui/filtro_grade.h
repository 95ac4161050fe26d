#pragma once

#include <QDate>
#include <QDialog>
#include <QHeaderView>
#include <QListWidget>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

class QComboBox;
class QLabel;
class QRadioButton;
class QTableView;

namespace tavir {

// The filter of a grid over the dataset model: per column, a value list with the date ranges
// of a date column and a custom dialog of one or two conditions; the columns' filters hold
// together. Every operator, date range, list entry and caption is a platform text, shown as the
// text in force for it (traduz_recursos.h).

//! A comparison of a column's value with the value given.
enum class TOperadorFiltro {
    Igual,
    Diferente,
    Menor,
    MenorIgual,
    Maior,
    MaiorIgual,
    Como, //!< the whole text against a pattern, "_" one character and "%" any run
    NaoComo,
    Vazio, //!< no value
    NaoVazio,
    IniciaCom,
    NaoIniciaCom,
    FinalizaCom,
    NaoFinalizaCom,
};

//! A span of days counted from the day of the filter's clock; weeks begin on Sunday.
enum class TFaixaData {
    Ontem,
    Hoje,
    Amanha,
    Ultimos7Dias, //!< the seven days before today
    UltimaSemana, //!< the week before this one
    Ultimos14Dias,
    UltimasDuasSemanas, //!< the two weeks before this one
    Ultimos30Dias,
    UltimoMes,
    UltimoAno,
    Passado, //!< before today
    EstaSemana,
    EsteMes,
    EsteAno,
    Proximos7Dias, //!< the seven days after today
    ProximaSemana,
    Proximos14Dias,
    ProximasDuasSemanas,
    Proximos30Dias,
    ProximoMes,
    ProximoAno,
    Futuro, //!< after today
};

//! The operators the custom dialog offers, in its order.
std::span<const TOperadorFiltro> operadoresFiltro();
//! The date ranges a date column's list offers, in its order.
std::span<const TFaixaData> faixasData();
//! The platform text of an operator ("equals") and of a date range ("is today").
QString textoPlataforma(TOperadorFiltro pOperador);
QString textoPlataforma(TFaixaData pFaixa);
//! What the user reads for them (the platform text in force).
QString legendaOperador(TOperadorFiltro pOperador);
QString legendaFaixa(TFaixaData pFaixa);

//! Whether a date falls in the range, today being pHoje.
bool faixaContem(TFaixaData pFaixa, QDate pData, QDate pHoje);
//! Whether a cell passes the comparison with pValor: its value (invalid QVariant: none) for the
//! ordering operators, its text for the text operators. Texts compare without regard to case.
//! A cell with no value passes only Vazio, Diferente and the negated text operators.
bool comparaValor(const QVariant &pValorLinha, const QString &pTextoLinha, TOperadorFiltro pOperador,
                  const QVariant &pValor);

//! One condition on a column: an operator with its value, or a date range.
struct TCondicaoFiltro
{
    TOperadorFiltro operador = TOperadorFiltro::Igual;
    QVariant valor;
    std::optional<TFaixaData> faixa;

    bool aceita(const QVariant &pValorLinha, const QString &pTextoLinha, QDate pHoje) const;
};

//! The filter of one column: one or two conditions, joined by "and" or "or".
struct TFiltroColuna
{
    std::vector<TCondicaoFiltro> condicoes;
    bool ou = false;

    bool aceita(const QVariant &pValorLinha, const QString &pTextoLinha, QDate pHoje) const;
};

//! The rows of the model below that pass every column's filter. Values come from the role
//! TDataSetTableModel::ValorRole when the model below gives it, otherwise from the display text;
//! a column's kind from headerData with that role.
class TModeloFiltroGrade : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit TModeloFiltroGrade(QObject *pPai = nullptr);

    //! The day the date ranges count from (the system's clock when unset).
    std::function<QDate()> Hoje;

    //! Sets or, with no conditions, clears a column's filter.
    void setFiltroColuna(int pColuna, const TFiltroColuna &pFiltro);
    void limpaFiltroColuna(int pColuna);
    void limpaFiltros();
    //! The column's filter, or null.
    const TFiltroColuna *filtroColuna(int pColuna) const;
    bool temFiltro() const { return !m_filtros.empty(); }

    //! The value of a cell of the model below, as the filter compares it.
    QVariant valorFonte(int pLinhaFonte, int pColuna) const;
    //! The kind of a column's values (a QMetaType id).
    int tipoColuna(int pColuna) const;
    //! The distinct values of a column over every row below, in order, with the text shown for
    //! each; rows without a value are left out.
    std::vector<std::pair<QString, QVariant>> valoresColuna(int pColuna) const;
    //! The text of a value typed by the user, read as the column's kind; invalid when it does not
    //! read as one.
    QVariant leValor(int pColuna, const QString &pTexto) const;

signals:
    void filtroAlterado();

protected:
    bool filterAcceptsRow(int pLinhaFonte, const QModelIndex &pPai) const override;

private:
    QDate hoje() const;
    std::map<int, TFiltroColuna> m_filtros;
};

//! A header that draws a drop-down mark at the right of every column and opens the column's
//! filter list when the mark is pressed; a press elsewhere stays the header's (sorting).
class TCabecalhoFiltro : public QHeaderView
{
    Q_OBJECT
public:
    explicit TCabecalhoFiltro(QWidget *pPai = nullptr);
    //! The mark's rectangle in a section's rectangle.
    static QRect areaMarca(const QRect &pSecao);
    //! The width the mark takes at a section's right, beside the caption.
    static constexpr int kLarguraMarca = 16 + 5 + 4;
    //! The room a section keeps at each side of its caption.
    static constexpr int kMargemTitulo = 4;
    //! The filter whose columns' marks show as set, when it is not the header's own model (a
    //! model over the filter, of the same columns).
    void setFiltro(TModeloFiltroGrade *pFiltro) { m_filtro = pFiltro; }

signals:
    void marcaPressionada(int pColuna);

protected:
    void paintSection(QPainter *pPintor, const QRect &pRet, int pSecao) const override;
    //! A section fitted to its contents has room for the caption and the mark beside it.
    QSize sectionSizeFromContents(int pSecao) const override;
    void mousePressEvent(QMouseEvent *pEvento) override;

private:
    TModeloFiltroGrade *m_filtro = nullptr;
};

//! The drop-down list of a column's filter: "(All)", "(Custom...)", "(Blanks)", "(NonBlanks)",
//! the date ranges of a date column, then the column's values. Choosing an entry sets the
//! column's filter and closes the list; "(Custom...)" opens the custom dialog.
class TListaFiltroGrade : public QListWidget
{
    Q_OBJECT
public:
    //! What an entry does, kept in its Qt::UserRole.
    enum TTipoItem { Todos, Personalizar, Brancos, Preenchidos, Faixa, Valor };
    static constexpr int TipoRole = Qt::UserRole;
    static constexpr int DadoRole = Qt::UserRole + 1;

    TListaFiltroGrade(TModeloFiltroGrade &pModelo, int pColuna, QWidget *pPai = nullptr);

    //! Acts as choosing the entry of that row (once: the list closes).
    void escolhe(int pLinha);

    //! Opens the custom dialog (the window runs modally; tests replace it).
    static std::function<void(TModeloFiltroGrade &, int, QWidget *)> &AbreDialogoPersonalizado();

private:
    void adiciona(const QString &pTexto, TTipoItem pTipo, const QVariant &pDado = {});

    TModeloFiltroGrade &m_modelo;
    int m_coluna;
    bool m_escolhido = false;
};

//! The custom filter of a column: two conditions, each an operator and a value, joined by
//! "and" or "or"; the wildcards of the pattern operators explained below.
class TDialogoFiltroPersonalizado : public QDialog
{
    Q_OBJECT
public:
    TDialogoFiltroPersonalizado(TModeloFiltroGrade &pModelo, int pColuna, QWidget *pPai = nullptr);

    QComboBox *CbxOperador1 = nullptr;
    QComboBox *CbxValor1 = nullptr;
    QComboBox *CbxOperador2 = nullptr;
    QComboBox *CbxValor2 = nullptr;
    QRadioButton *RbE = nullptr;
    QRadioButton *RbOu = nullptr;
    QLabel *LblMostre = nullptr;
    QLabel *LblColuna = nullptr;
    QLabel *LblCaracter = nullptr;
    QLabel *LblConjunto = nullptr;

    //! Reads both conditions and sets the column's filter; false (with "Invalid value" shown)
    //! when a value does not read as the column's kind.
    bool aplica();
    void accept() override;

private:
    QComboBox *criaOperadores();
    QComboBox *criaValores();
    std::optional<TCondicaoFiltro> condicao(QComboBox *pOperador, QComboBox *pValor, bool &pInvalido) const;

    TModeloFiltroGrade &m_modelo;
    int m_coluna;
};

//! Puts the filter on a grid: the model between the grid and its model, the header with the
//! marks, and the list under the column when a mark is pressed. Returns the filter's model.
TModeloFiltroGrade *instalaFiltroGrade(QTableView &pGrade, QAbstractItemModel *pModelo);
//! Opens a column's filter list under its header (what pressing the mark does).
TListaFiltroGrade *abreListaFiltro(QTableView &pGrade, int pColuna);
//! Opens the list of a column of that filter under a header of the same columns.
TListaFiltroGrade *abreListaFiltro(QHeaderView &pCabecalho, TModeloFiltroGrade &pFiltro, int pColuna);

} // namespace tavir
