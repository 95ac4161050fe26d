#pragma once

#include "forms/framework/frm_gen_form_man.h"
#include "maintenance/ui/modelo_lista_marcada.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTableView;

namespace tavir {

class TDMCopiaSeguranca;

//! One period of the list: what the grid shows and the outcome of its backup.
struct TPeriodoCopia
{
    bool Marca = false;
    int Movimento = 0;
    QString PeriodoFiscal;
    QString NomeEmpresa, CNPJ, CPF, IE;
    QString Obrigatoriedade, DocumentoSubstituto, ComMovimento, PossuiGuia;
    QDateTime Assinatura, Transmissao, Geracao;
    QString Stat = QStringLiteral("Aguardando...");
};

//! The periods' grid: the selection column, the identification and the status.
class TModeloPeriodosCopia : public TModeloListaMarcada<TPeriodoCopia>
{
    Q_OBJECT
public:
    enum Coluna {
        Marca, PeriodoFiscal, Contribuinte, CNPJ, CPF, IE, Documento, Finalidade, Conteudo, Assinado, Transmitido, PossuiGuia, Status,
        kQtdColunas
    };
    explicit TModeloPeriodosCopia(QObject *pPai = nullptr) : TModeloListaMarcada(&TPeriodoCopia::Marca, kQtdColunas, pPai) {}

    QVariant data(const QModelIndex &i, int role) const override;
    QVariant headerData(int s, Qt::Orientation o, int role) const override;


    //! The background of a row: light yellow on every other row, red where the status tells of
    //! a failure.
    static QColor fundo(int pLinha, const QString &pStat);
    //! True for the statuses that tell of no failure.
    static bool statusSemErro(const QString &pStat);

};

//! The backup window of catalogue entry 252: the user picks a target folder and marks periods,
//! and "&Criar cópia" writes one backup archive per marked period, each row showing its outcome.
class TFrmCopiaSeguranca : public TFrmGenFormMan
{
    Q_OBJECT
public:
    //! Over the program's backup module, or one of its own over the catalogue's data module.
    explicit TFrmCopiaSeguranca(QWidget *pPai = nullptr, TDMCopiaSeguranca *pCopia = nullptr);
    ~TFrmCopiaSeguranca() override;

    QLineEdit *edtDiretorio;
    QCheckBox *chkSobrescrever;
    QTableView *cxGridDBTableView1;
    TModeloPeriodosCopia *Modelo;
    QGroupBox *grpSituacao;
    QProgressBar *Barra;
    QLabel *lblMensagem;

    //! Asks for the target folder (empty: cancelled); the folder dialog unless set. Tests set it.
    static std::function<QString(QWidget *, const QString &)> &EscolhePasta();

    //! Reads the periods with their descriptions and latest signature and transmission.
    void abrePeriodos();
    //! "&Criar cópia": backs up every marked period.
    void NavItemNovoClick() override;
    //! Progress of the backup module.
    void acompanhaBackup(const QString &etapa, int min, int max, int progresso);
    //! A click on the selection column's header: every row marked, or every row unmarked.
    void tvwArquivosSelecionadoHeaderClick();
    //! Marks or unmarks a row.
    void alternaMarca(int pLinha);

    TDMCopiaSeguranca &copia();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    TDM *modulo() const;
    void ocupado(bool pOcupado);

    TDMCopiaSeguranca *m_copia = nullptr;
    std::unique_ptr<TDMCopiaSeguranca> m_propria;
    bool m_marcarTodos = true;
    bool m_emExecucao = false;
    bool m_iniciado = false;
};

} // namespace tavir
