/*
 * Prints the critiques of a validation as a landscape list. apresentaCriticas builds the window,
 * copies in the header texts and runs it modally; the first paint queues FormPaint, which copies
 * the critiques into cdsCriticas, passes them through a memory buffer into cdsRelatorio and then
 * enables the print actions. The band painters installed by montaRelatorio run when pages are
 * drawn and read the members and cdsRelatorio at that moment. Three flags guard the sequence:
 * m_pintado queues the build once, m_construindo blocks closing during it and m_preparado marks
 * the print data as made.
 */
#include "reports/criticas/rpt_criticas.h"

#include "database/datamodules/dm.h"
#include "layout/contexto_zet.h"
#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "platform/ui/dialogos.h"
#include "rules/criticas_zet.h"
#include "rules/fonte_contexto_validacao.h"
#include "rules/validador_zet.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QVBoxLayout>

namespace tavir {

namespace {

// The columns of the printed list, left to right, in millimetres of the landscape page's width.
struct ColunaCritica
{
    const char *titulo;
    // Name of the dataset field printed in the column; it must match one of the names defined in
    // the constructor.
    const char *campo;
    double largura;
};
// The array order is the print order, since each column starts where the one before it ends. The
// widths add up to 277 mm, against the 297 mm of an A4 landscape page, so widening one column
// means narrowing another.
const ColunaCritica kColunas[] = {
    {"REGISTRO", "TipoReg", 20}, {"LINHA", "NumLinha", 18}, {"CAMPO", "Campo", 40},
    {"CONTEÚDO LIDO", "Conteudo", 55}, {"MENSAGEM", "MensagemErro", 144},
};

} // namespace

TFonte fonteCriticas(double pPontos, bool pNegrito) { return TFonte{TFace::Proporcional, pPontos, pNegrito}; }

TrptCriticas::TrptCriticas(QWidget *pPai) : TfrmGenRelatorioQR(pPai)
{
    setWindowTitle(QStringLiteral("Relatório de Críticas"));
    qrpRelatorio.Titulo = QStringLiteral("Relatório de Críticas");
    qrpRelatorio.Orientacao = QPageLayout::Landscape;
    // The three progress widgets go above whatever the base class placed on this tab, which must
    // have a QVBoxLayout.
    auto *ld = qobject_cast<QVBoxLayout *>(TshDados->layout());
    lblMensagem = new QLabel(TshDados);
    lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
    lblCriticas = new QLabel(TshDados);
    lblCriticas->setObjectName(QStringLiteral("lblCriticas"));
    pbProgresso = new QProgressBar(TshDados);
    pbProgresso->setObjectName(QStringLiteral("pbProgresso"));
    pbProgresso->setTextVisible(false);
    ld->insertWidget(0, lblMensagem);
    ld->insertWidget(1, lblCriticas);
    ld->insertWidget(2, pbProgresso);
    // Nothing can be viewed, printed or closed through these actions until FormPaint has finished
    // or failed.
    for (QAction *a : {NavItemVisualizar, NavItemImprimir, NavItemFechar})
        a->setEnabled(false);

    // The string sizes here are the limits FormPaint cuts the texts to, so the two must change
    // together. Only cdsCriticas is defined this way; cdsRelatorio gets its structure from the
    // stream it loads.
    const auto add = [](TClientDataSet &ds) {
        ds.FieldDefs().Add(QStringLiteral("TipoCritica"), TFieldType::ftInteger);
        ds.FieldDefs().Add(QStringLiteral("NumLinha"), TFieldType::ftInteger);
        ds.FieldDefs().Add(QStringLiteral("MensagemErro"), TFieldType::ftString, 1000);
        ds.FieldDefs().Add(QStringLiteral("TipoReg"), TFieldType::ftString, 10);
        ds.FieldDefs().Add(QStringLiteral("Campo"), TFieldType::ftString, 30);
        ds.FieldDefs().Add(QStringLiteral("Conteudo"), TFieldType::ftString, 255);
    };
    add(cdsCriticas);
    // This only stores the painters, so it can run before the caller has set the header texts.
    montaRelatorio();
}

TrptCriticas::~TrptCriticas()
{
    // A window destroyed without being closed leaves no print file behind.
    cdsCriticas.Close();
    // m_preparado is still true only when the data was built and FormClose did not complete. The
    // result of the removal is ignored, as there is no window left to report it.
    cdsRelatorio.Close();
    if (m_preparado)
        QFile::remove(arquivoDados());
}

std::function<void(TrptCriticas &)> &TrptCriticas::Executa()
{
    static std::function<void(TrptCriticas &)> f = [](TrptCriticas &r) { r.exec(); };
    return f;
}

QString TrptCriticas::arquivoDados() { return AppPaths::resolve(QStringLiteral("RelCritica.cds")); }

void TrptCriticas::apresentaCriticas(TValidadorZET *pValidador, const QString &pModulo, const QString &pPeridoFiscal,
                                     const QString &pTitulo, const QString &pContribuinte, const QString &pRazao,
                                     const QString &pIE, const QString &pTituloTela)
{
    // Without a validator or a critique list no window opens at all.
    if (!pValidador || !pValidador->Criticas())
        return;
    apresentaCriticas(*pValidador->Criticas(), pModulo, pPeridoFiscal, pTitulo, pContribuinte, pRazao, pIE, pTituloTela);
}

void TrptCriticas::apresentaCriticas(const TCriticasZET &pCriticas, const QString &pModulo, const QString &pPeridoFiscal,
                                     const QString &pTitulo, const QString &pContribuinte, const QString &pRazao,
                                     const QString &pIE, const QString &pTituloTela)
{
    // The window lives on the stack and keeps only a pointer to the critiques, so the list must
    // stay unchanged in place until Executa returns.
    TrptCriticas r(QApplication::activeWindow());
    r.fCriticas = &pCriticas;
    // A list without an owner is still printed, with an empty file name and no layout version.
    const TFonteContextoValidacao *validador = pCriticas.Owner();
    r.fContexto = validador ? validador->Contexto() : nullptr;
    r.Arquivo = validador ? validador->UltimoArquivoValidado() : QString();
    r.PeriodoFiscal = pPeridoFiscal;
    r.Titulo = pTitulo;
    r.Contribuinte = pContribuinte;
    r.Modulo = pModulo;
    r.Razao = pRazao;
    r.IE = pIE;
    // A title of spaces counts as blank and leaves the constructor's titles in place.
    if (!pTituloTela.trimmed().isEmpty()) {
        r.setWindowTitle(pTituloTela);
        r.qrpRelatorio.Titulo = pTituloTela;
        r.qrcRelatorio.Titulo = pTituloTela;
    }
    Executa()(r);
}

QString linhaVersaoCriticas(const QString &pVersaoRegras)
{
    // With program version 1.2, rules 3 and ruf 4 the text is "v1.2 - rgv 3 - ruf 4". Without DM
    // the first and last values stay empty but their labels remain.
    return QStringLiteral("v") + (DM ? DM->FileInfo.FileVersion() : QString()) + QStringLiteral(" - rgv ") + pVersaoRegras +
           QStringLiteral(" - ruf ") + (DM ? DM->ruf : QString());
}

QString TrptCriticas::linhaVersao() const { return linhaVersaoCriticas(fContexto ? fContexto->VersaoXML : QString()); }

void TrptCriticas::paintEvent(QPaintEvent *e)
{
    TfrmGenRelatorioQR::paintEvent(e);
    if (m_pintado)
        return;
    // Set before the call is queued, so that further paints arriving in the meantime do not queue
    // a second build. The queued call is dropped if the window is destroyed first, because the
    // window is its context object.
    m_pintado = true;
    // After this paint, so that the window shows while the rows are copied.
    QMetaObject::invokeMethod(this, [this] { FormPaint(); }, Qt::QueuedConnection);
}

void TrptCriticas::FormPaint()
{
    // A build that failed before the data was saved leaves m_preparado false, so a later call may
    // start again.
    if (m_preparado)
        return;
    // Covers a direct call made before any paint, which would otherwise be followed by a queued
    // one.
    m_pintado = true;
    m_construindo = true;
    // Clears the flag on every way out, exceptions included. It is declared outside the try, so
    // closing is still refused while a catch block shows its message.
    struct Fim
    {
        bool &construindo;
        ~Fim() { construindo = false; }
    } fim{m_construindo};
    try {
        StatusBar->showMessage(QStringLiteral("Processando Registros.."));
        lblMensagem->setText(QStringLiteral("Criando estrutura da tabela de críticas"));
        const int n = fCriticas ? fCriticas->Count() : 0;
        // A range of 0 to 0 would turn the bar into a busy indicator, hence the minimum of 1 for
        // an empty list.
        pbProgresso->setRange(0, std::max(n, 1));
        pbProgresso->setValue(0);
        cdsCriticas.Close();
        cdsCriticas.CreateDataSet();
        cdsCriticas.DisableControls();
        // Pairs EnableControls with the DisableControls above even when a row throws. It lives
        // inside the try, so the controls are back on before the error message appears.
        struct Reabilita
        {
            TClientDataSet &ds;
            ~Reabilita() { ds.EnableControls(); }
        } reabilita{cdsCriticas};
        // The fields are looked up once here rather than by name for each critique.
        TField &tipo = cdsCriticas.FieldByName(QStringLiteral("TipoCritica"));
        TField &linha = cdsCriticas.FieldByName(QStringLiteral("NumLinha"));
        TField &mensagem = cdsCriticas.FieldByName(QStringLiteral("MensagemErro"));
        TField &registro = cdsCriticas.FieldByName(QStringLiteral("TipoReg"));
        TField &campo = cdsCriticas.FieldByName(QStringLiteral("Campo"));
        TField &conteudo = cdsCriticas.FieldByName(QStringLiteral("Conteudo"));
        for (int i = 0; i < n; ++i) {
            const TCritica &c = *fCriticas->getItem(i);
            lblMensagem->setText(QStringLiteral("Gerando Críticas. Linha: ") + QString::number(i));
            cdsCriticas.Append();
            // The same value goes into every row: it is the window's member, 0 unless set from
            // outside.
            tipo.setAsInteger(TipoCritica);
            linha.setAsInteger(static_cast<int>(c.NumLinhaArquivo()));
            // Each text is cut to its field's size, so a message of 1200 characters keeps its
            // first 1000.
            mensagem.setAsString(c.MensagemErro().left(1000));
            registro.setAsString(c.IdRegistro().left(10));
            campo.setAsString(c.NomeCampo().left(30));
            conteudo.setAsString(c.ConteudoCampo().left(255));
            cdsCriticas.Post();
            lblCriticas->setText(QStringLiteral("Críticas : %1 de %2").arg(i + 1).arg(n));
            // After rows 2000, 4000 and so on pending events are handled without user input.
            // m_construindo refuses a close request that still gets through.
            pbProgresso->setValue(i + 1);
            // The window keeps repainting over a long list.
            if (i % 2000 == 1999)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        pbProgresso->setValue(0);
        lblMensagem->setText(QStringLiteral("Processamento realizado com sucesso"));
        lblCriticas->setText(QStringLiteral("Selecione a opção desejada"));
        StatusBar->showMessage(QStringLiteral("Visualizar ou Imprimir ?"));
        // The print data passes in memory: no file beside the program.
        QBuffer dados;
        dados.open(QIODevice::ReadWrite);
        cdsCriticas.SaveToStream(dados);
        // Saving leaves the position at the end of the buffer, where loading would find nothing to
        // read.
        dados.seek(0);
        // From here on FormPaint returns at once, and the destructor removes arquivoDados() unless
        // FormClose has done so.
        m_preparado = true;
        cdsRelatorio.Close();
        cdsRelatorio.LoadFromStream(dados);
        cdsRelatorio.setIndexFieldNames(QStringLiteral("NumLinha"));
        // Taken after the load, since it tells the report how many detail rows to draw.
        qrpRelatorio.QuantidadeLinhas = cdsRelatorio.RecordCount();
        for (QAction *a : {NavItemVisualizar, NavItemImprimir, NavItemFechar})
            a->setEnabled(true);
    } catch (const TavirError &e) {
        // After a failure only closing is offered; viewing and printing stay disabled.
        NavItemFechar->setEnabled(true);
        MessageBox(this, QStringLiteral("Erro: ") + e.message(), QString(), TIconeMensagem::Erro);
    } catch (const std::exception &e) {
        NavItemFechar->setEnabled(true);
        MessageBox(this, QStringLiteral("Erro: ") + QString::fromLocal8Bit(e.what()), QString(), TIconeMensagem::Erro);
    }
}

void TrptCriticas::montaRelatorio()
{
    // Page header: the module, the title, the file and the taxpayer, then the column titles.
    qrpRelatorio.CabecalhoPagina.Altura = 38;
    // Runs when a page is drawn, not here, so it shows the texts as they are then. The box takes
    // the top 30 mm, the column titles start at 32 and the rule lies at 37.5, just inside the 38
    // of the band.
    qrpRelatorio.CabecalhoPagina.Desenha = [this](TDesenhoBanda &d, int) {
        const double w = d.largura();
        d.retangulo(0, 0, w, 30);
        d.texto(2, 1, 120, 6, Modulo, Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(10, true));
        // Half the width minus 60 centres a 120 mm area: on a width of 277 it runs from 78.5 to
        // 198.5.
        d.texto(w / 2 - 60, 1, 120, 6, Titulo, Qt::AlignCenter, fonteCriticas(11, true));
        d.texto(w - 62, 1, 60, 6, QStringLiteral("{pagina}/{paginas}"), Qt::AlignRight | Qt::AlignVCenter, fonteCriticas(8));
        d.texto(2, 8, 22, 5, QStringLiteral("ARQUIVO:"), Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8, true));
        d.texto(24, 8, w - 26, 5, Arquivo, Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8));
        d.texto(2, 14, 30, 5, QStringLiteral("CONTRIBUINTE:"), Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8, true));
        d.texto(2, 19, 18, 5, QStringLiteral("RAZÃO"), Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8, true));
        d.texto(20, 19, 120, 5, Razao, Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8));
        d.texto(142, 19, 20, 5, QStringLiteral("CNPJ/MF"), Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8, true));
        d.texto(162, 19, 45, 5, Contribuinte, Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8));
        d.texto(209, 19, 22, 5, QStringLiteral("INSCRIÇÃO"), Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8, true));
        d.texto(231, 19, w - 233, 5, IE, Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8));
        d.texto(2, 24, 120, 5, PeriodoFiscal, Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8, true));
        d.texto(142, 24, 40, 5, QStringLiteral("INSCRIÇÃO ESTADUAL: "), Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8, true));
        d.texto(182, 24, 40, 5, IE, Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8));
        d.texto(w - 92, 24, 18, 5, QStringLiteral("VERSÃO:"), Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8, true));
        d.texto(w - 74, 24, 72, 5, linhaVersao(), Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8));
        double x = 0;
        for (const ColunaCritica &c : kColunas) {
            // The columns start at 0, 20, 38, 78 and 133 mm. Each text is moved in by 1 and
            // narrowed by 2, which leaves 1 mm free on either side.
            d.texto(x + 1, 32, c.largura - 2, 5, QString::fromUtf8(c.titulo), Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8, true));
            x += c.largura;
        }
        d.linha(0, 37.5, w, 37.5);
    };
    // One row per critique, the message wrapped in its column.
    qrpRelatorio.Detalhe.Altura = 9;
    // Uses the same running x as the titles, so both stay aligned when a width changes. The 8 mm
    // text area leaves half a millimetre above and below it in the 9 mm row.
    qrpRelatorio.Detalhe.Desenha = [this](TDesenhoBanda &d, int pLinha) {
        double x = 0;
        for (const ColunaCritica &c : kColunas) {
            const TField &f = cdsRelatorio.FieldByName(QString::fromLatin1(c.campo));
            d.texto(x + 1, 0.5, c.largura - 2, 8, cdsRelatorio.displayTextAt(pLinha, f), Qt::AlignLeft | Qt::AlignTop, fonteCriticas(7));
            x += c.largura;
        }
    };
}

// An absent file counts as success. When the removal fails, the datasets are already closed but
// m_preparado keeps its value, so the destructor can try again.
bool TrptCriticas::FormClose()
{
    cdsCriticas.Close();
    cdsRelatorio.Close();
    const QString arquivo = arquivoDados();
    if (QFile::exists(arquivo) && !QFile::remove(arquivo)) {
        MessageBox(this,
                   QStringLiteral("Erro na rotina de Form Close.\rErro: ") +
                       QStringLiteral("O arquivo \"%1\" não pode ser apagado.").arg(arquivo),
                   QString(), TIconeMensagem::Erro);
        return false;
    }
    // Tells the destructor that there is nothing left to remove.
    m_preparado = false;
    return true;
}

void TrptCriticas::closeEvent(QCloseEvent *e)
{
    // m_construindo is tested first, because FormClose would close the dataset that FormPaint is
    // still filling.
    if (m_construindo || !FormClose()) {
        e->ignore();
        return;
    }
    TfrmGenRelatorioQR::closeEvent(e);
}

} // namespace tavir
