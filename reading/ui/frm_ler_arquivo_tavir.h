#pragma once

#include "forms/framework/frm_gen_form_man.h"
#include "reading/leitura_capsula.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QTableView;
class QTemporaryDir;

namespace tavir {

//! One listed capsule: what its summary says and the outcome of its read.
struct TLinhaRemessa
{
    bool Selecionado = true;
    TRemessaCapsula Remessa;
    //! The file the user chose (a RUX media or the capsule itself).
    QString Origem;
    //! The private folder a RUX media was unpacked into (empty for a capsule).
    QString DirTemp;
    QString HashArquivoAssociado, Reg0030;
    QString BfICMS = QStringLiteral("N");
    bool FlgImportado = false, FlgErro = false, FlgCancelado = false, FlgInconsistencias = false;
    int CodMovimento = -1;
    QString Status = QStringLiteral("Pronto para processar");
};

//! The grid's rows and columns.
class TModeloRemessas : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Coluna {
        Selecionado, CNPJ_CPF, UF, IE, IM, Empresa, DataInicial, DataFinal, Conteudo, Finalidade, Sistema, Versao, Geracao,
        Regras, Recibo, Protocolo, Transmissao, Status, kQtdColunas
    };
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : int(Linhas.size()); }
    int columnCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : kQtdColunas; }
    QVariant data(const QModelIndex &i, int role) const override;
    bool setData(const QModelIndex &i, const QVariant &v, int role) override;
    Qt::ItemFlags flags(const QModelIndex &i) const override;
    QVariant headerData(int s, Qt::Orientation o, int role) const override;

    void acrescenta(TLinhaRemessa pLinha);
    void mudou(int pLinha);
    void mudouTudo();

    std::vector<TLinhaRemessa> Linhas;
    //! Header glyph of the selection column: checked after a select-all, else unchecked.
    bool GlifoMarcado = false;
};

//! The read-capsule form of catalogue entry 274: the user lists delivered capsules (".tavir",
//! ".zip" or RUX media) and "&Ler" reads every selected one into the database as a blocked period
//! of its taxpayer with its delivery data, each row showing its outcome.
class TFrmLerArquivoTAVIR : public TFrmGenFormMan
{
    Q_OBJECT
public:
    explicit TFrmLerArquivoTAVIR(QWidget *pPai = nullptr);
    ~TFrmLerArquivoTAVIR() override;

    QGroupBox *grbMidia, *grbRemessas, *GrpSituacao, *GrpAcao;
    QLineEdit *edtArquivo;
    QTableView *tvwArquivos;
    TModeloRemessas *Modelo;
    QGroupBox *RgMovimento, *RgContribuinte;
    QButtonGroup *grupoMovimento, *grupoContribuinte;
    QProgressBar *pbSituacao;
    QLabel *lblProcessando;
    QLineEdit *edtTempoInicio, *edtTempoFim, *edtTempoGasto;
    QAction *NavItemLer;

    QString Sigla = QStringLiteral("TAVIR");

    //! Asks for the file to list (empty: cancelled); the open dialog unless set. Tests set it.
    static std::function<QString(QWidget *)> &EscolheArquivo();
    //! The clock of the reads' transmission moments that do not convert; empty: now.
    static std::function<QDateTime()> &Agora();

    //! The file edit changed: lists the chosen file.
    void edtArquivoChange();
    //! Lists one capsule or RUX media; raises "Erro na abertura do arquivo.\r\nMensagem: " + why.
    void AddRemessa(const QString &pArquivo, const QString &pDirTemp);
    //! "&Ler": reads every selected row, each row's outcome in its status.
    void NavItemLerClick();
    //! Select-all header: every row selected or cleared, the toggle inverted.
    void tvwArquivosSelecionadoHeaderClick();
    //! The brush and font colours of a cell (selected or focused, failed, inconsistent).
    static void coresCelula(const TLinhaRemessa &pLinha, bool pSelecionadaOuFocada, QColor &pFundo, QColor &pFonte);
    //! Deletes the private folders of the RUX media listed.
    void ApagaDiretoriosTemp();
    //! The option chosen in a group (0 ask, 1 yes to all, 2 no to all).
    int opcao(const QButtonGroup *pGrupo) const;
    //! The text shown when the run ended.
    const QString &MensagemFinal() const noexcept { return fMensagemFinal; }

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void ocupado(bool pOcupado);
    bool pergunta(QButtonGroup *pGrupo, const QString &pTexto);

    //! The delivery kind of the last listing: "TAVIR", or "RUX" after a RUX media.
    QString fEntrega = QStringLiteral("TAVIR");
    bool fSelecionarTodos = false;
    bool fEmExecucao = false;
    QString fMensagemFinal;
    std::vector<std::unique_ptr<QTemporaryDir>> fPastasRux;
};

} // namespace tavir
