#pragma once

#include "platform/dataset/client_data_set.h"

#include <QString>
#include <QWidget>

#include <vector>

class QAction;
class QGroupBox;
class QLineEdit;
class QTableView;
class QTextEdit;
class QToolButton;

namespace tavir {

class TContextoZET;
class TCritica;
class TCriticasZET;
class TDataSetTableModel;

//! What the validate form shows of the file being read, as the critique tab repeats it.
struct TIdentificacaoCriticas
{
    //! Company name, CNPJ or CPF and IE as the form shows them (with their masks).
    QString NomeEmpresa, CnpjCpf, IE;
    //! Start and end of the period as shown ("dd/mm/yyyy").
    QString DataInicial, DataFinal;
    //! The program's acronym and the operation ("importação", "validação", "adição").
    QString Sigla = QStringLiteral("TAVIR");
    QString Operacao;
};

//! One run of text of the detail of a critique.
struct TTrechoDetalhe
{
    QString Texto;
    //! The title style: bold, in the detail's blue, a size larger.
    bool Titulo = false;
    bool Sublinhado = false;
};

//! The detail of a critique as paragraphs of runs, shown as HTML.
struct TDetalheCritica
{
    std::vector<std::vector<TTrechoDetalhe>> Paragrafos;

    bool vazio() const noexcept { return Paragrafos.empty(); }
    //! The paragraphs' texts, one line each.
    QStringList linhas() const;
    //! The underlined runs, in order.
    QStringList sublinhados() const;
    //! The HTML document: Courier New throughout, titles in blue (40, 23, 192).
    QString html() const;
};

//! A rule text as detail paragraphs: "Regra: " first, its line breaks kept, the first of each of
//! "Caso:", "então:", "Condição:" and "Registro Requerido:" underlined.
std::vector<std::vector<TTrechoDetalhe>> paragrafosRegraCritica(const QString &pRegra);

//! The grid of a critique list: read only, one whole row selected, rows 20 high, no row numbers.
QTableView *criaGradeCriticas(QWidget *pPai);

//! The detail of a critique: the file line (file name without folder, company, CNPJ/CPF, IE,
//! dates), the position (line, then the field with its characteristics or the record), the
//! message and, when there is one, the rule text with the first of each of "Caso:", "então:",
//! "Condição:" and "Registro Requerido:" underlined.
//! pContexto: the layout the record and field are looked up in (null: the critique's validator's).
TDetalheCritica montaDetalheCritica(const TCritica &pCritica, const QString &pArquivo, const TIdentificacaoCriticas &pId,
                                    TContextoZET *pContexto = nullptr);

//! The critique tab of the validate form: the grid of the critiques of the last failed reading
//! with a filter, the detail of the current critique, the criticised file line with the field
//! highlighted and the print of the list.
class TPainelCriticas : public QWidget
{
    Q_OBJECT
public:
    explicit TPainelCriticas(QWidget *pPai = nullptr);
    ~TPainelCriticas() override;

    //! Most critiques loaded (positions 0 to 100000).
    static constexpr int kMaxCriticas = 100001;

    //! The identification the detail and the report repeat; the form keeps it current.
    TIdentificacaoCriticas Identificacao;

    QGroupBox *GrpCriticas = nullptr;
    QLineEdit *edtFiltroCriticas = nullptr;
    QTableView *tvGridCriticas = nullptr;
    QGroupBox *GrpDetalhes = nullptr;
    QTextEdit *memDetalhes = nullptr;
    QTextEdit *reLinhaArquivo = nullptr;
    QAction *NavItemImprimir = nullptr;
    QToolButton *btnImprimir = nullptr;
    //! linha, mensagem, registro, campo, indiceCritica.
    TClientDataSet dmCriticas{QStringLiteral("dmCriticas")};
    TDataSource dsCriticas;

    //! Loads at most kMaxCriticas critiques of the list (of the file pArquivo) into the grid and
    //! shows the first; pContexto is the layout the critiques' fields are read from (null: the
    //! list's validator's). The list must outlive the panel's use of it.
    void MostraCriticasValidador(const TCriticasZET &pCriticas, const QString &pArquivo, TContextoZET *pContexto = nullptr);
    //! Rebuilds the detail and the file line for the current row.
    void dmCriticasAfterScroll();
    //! Prints the list through the critique report.
    void NavItemImprimirClick();
    //! Recaptions the group with the number of rows the grid shows.
    void tvGridCriticasDataControllerFilterChanged();
    //! Shows only the rows whose line, record, field or message holds the text (empty: all).
    void filtraCriticas(const QString &pTexto);

    //! The detail shown for the current row.
    const TDetalheCritica &Detalhe() const noexcept { return m_detalhe; }
    //! The module text of the report: acronym, " - ", the operation in capitals, " DE ARQUIVO".
    QString moduloRelatorio() const;

signals:
    //! The critiques were loaded: the form shows this tab and enables its action.
    void CriticasMostradas(int pQuantidade);

private:
    void configuraCampos();
    const TCriticasZET *m_criticas = nullptr;
    TContextoZET *m_contexto = nullptr;
    QString m_arquivo;
    QString m_filtro;
    TDetalheCritica m_detalhe;
    TDataSetTableModel *m_modelo = nullptr;
};

} // namespace tavir
