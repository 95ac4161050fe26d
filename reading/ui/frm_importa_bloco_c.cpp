/*
 * Adds the documents held in one chosen file, a text or a media file, to the period that is open.
 * Naming a file runs edtArquivoChange, which unpacks media into a private folder, reads the
 * identification, fills the read-only fields and lets ValidarContribuinte settle the profile and
 * its obligations. NavItemValidarClick relies on what that step left behind: it compares
 * fIdentificacao with the open period, then hands the text and the profile to TAdicaoDocumentos.
 * Criticisms found there are shown on the validation tab by mostraCriticas and can be printed from
 * it. fArquivoCapsula stays the file the user chose, while fArquivo moves to the text taken out of
 * it.
 */
#include "reading/ui/frm_importa_bloco_c.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/trabalho_sql.h"
#include "media/legacy/ger_midia.h"
#include "media/legacy/registros_midia.h"
#include "platform/dataset/data_set.h"
#include "platform/dataset/field.h"
#include "platform/crc/crc32.h"
#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "platform/text/win1252.h"
#include "platform/ui/dialogo_check.h"
#include "platform/ui/dialogos.h"
#include "forms/framework/colecao_forms.h"
#include "periods/perfis_contribuinte.h"
#include "reading/entrega_giam.h"
#include "reading/ui/painel_criticas.h"
#include "reports/criticas/rpt_criticas_exportacao.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

namespace tavir {

namespace {

// Gives the CRC-32 of a file as hexadecimal text, or an empty string when the file can't be
// opened; callers get no exception, so an empty result is their one sign of failure.
QString crcArquivo(const QString &pArquivo)
{
    QFile f(pArquivo);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    quint32 crc = 0;
    while (!f.atEnd()) {
        // Reads blocks of 64 KiB and passes the running value back in as the seed, so the result
        // equals that of one pass over the whole file without holding it in memory.
        const QByteArray b = f.read(1 << 16);
        crc = crc::ofBytes(b.constData(), b.size(), crc);
    }
    // Padded with zeros to eight digits and in upper case: a value of 0x1a2b gives "00001A2B".
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper();
}

// The text up to and including its first 9999 record; the whole text is kept beside as "_old".
void cortaAposEncerramento(const QString &pArquivo)
{
    const QString velho = pArquivo + QStringLiteral("_old");
    // QFile::rename refuses to replace an existing file, so an "_old" left by an earlier cut has
    // to go first.
    QFile::remove(velho);
    if (!QFile::rename(pArquivo, velho))
        throw TavirError(QStringLiteral("Não foi possível preparar o arquivo %1.").arg(pArquivo));
    QFile origem(velho);
    QFile destino(pArquivo);
    if (!origem.open(QIODevice::ReadOnly) || !destino.open(QIODevice::WriteOnly))
        throw TavirError(QStringLiteral("Não foi possível preparar o arquivo %1.").arg(pArquivo));
    while (!origem.atEnd()) {
        const QByteArray linha = origem.readLine();
        // The line is written before it is tested, so the 9999 record itself stays in the text. A
        // text with no such record is copied whole.
        destino.write(linha);
        if (linha.startsWith("|9999|"))
            break;
    }
}

// An item and its buttons shown or hidden together.
void mostraItem(QAction *pItem, bool pVisivel)
{
    pItem->setVisible(pVisivel);
    // Hiding an action does not hide a QToolButton that has it as its default action, so the
    // buttons attached to it are found and switched one by one.
    for (QObject *o : pItem->associatedObjects())
        if (auto *b = qobject_cast<QToolButton *>(o))
            b->setVisible(pVisivel);
}

} // namespace

TFrmImportaBlocoC::TFrmImportaBlocoC(TDM &pDM, int pMenu, QWidget *pPai) : TFrmGenFormManEdit(pPai), m_dm(pDM), fMenu(pMenu)
{
    setObjectName(QStringLiteral("FrmImportaBlocoC"));
    setWindowTitle(QStringLiteral("Adicionar documentos"));
    const auto edit = [](QWidget *pai, const char *nome, bool somenteLeitura) {
        auto *e = new QLineEdit(pai);
        e->setObjectName(QLatin1String(nome));
        e->setReadOnly(somenteLeitura);
        return e;
    };
    auto *dados = new QVBoxLayout(TshDados);
    grbArquivo = new QGroupBox(QStringLiteral("Arquivo a ser adicionado"), TshDados);
    auto *la = new QFormLayout(grbArquivo);
    edtArquivo = edit(grbArquivo, "edtArquivo", false);
    la->addRow(QStringLiteral("Arquivo"), edtArquivo);
    edtDiretorioXML = edit(grbArquivo, "edtDiretorioXML", false);
    edtDiretorioXML->setText(m_dm.DiretorioRegras);
    la->addRow(QStringLiteral("Regras de validação"), edtDiretorioXML);
    // editingFinished comes on Enter and again when the field loses focus. Comparing with the name
    // stored by the last successful reading keeps the same file from being unpacked and read
    // twice. After erroArquivo both sides are empty, so nothing runs either.
    connect(edtArquivo, &QLineEdit::editingFinished, this, [this] {
        if (edtArquivo->text().trimmed() != fIdentificacao.Arquivo)
            edtArquivoChange();
    });
    dados->addWidget(grbArquivo);

    auto *ident = new QGroupBox(QStringLiteral(" Informações de identificação "), TshDados);
    auto *li = new QFormLayout(ident);
    edtCNPJ = edit(ident, "edtCNPJ", true);
    li->addRow(QStringLiteral("CNPJ/MF"), edtCNPJ);
    edtInscEstadual = edit(ident, "edtInscEstadual", true);
    li->addRow(QStringLiteral("Inscrição estadual"), edtInscEstadual);
    edtContrib = edit(ident, "edtContrib", true);
    li->addRow(QStringLiteral("Contribuinte"), edtContrib);
    edtMuni = edit(ident, "edtMuni", true);
    li->addRow(QStringLiteral("Município"), edtMuni);
    edtUF = edit(ident, "edtUF", true);
    li->addRow(QStringLiteral("UF"), edtUF);
    edtDataIni = edit(ident, "edtDataIni", true);
    li->addRow(QStringLiteral("Data inicial"), edtDataIni);
    edtDataFim = edit(ident, "edtDataFim", true);
    li->addRow(QStringLiteral("Data final"), edtDataFim);
    edtObrigatoriedade = edit(ident, "edtObrigatoriedade", true);
    li->addRow(QStringLiteral("Documento"), edtObrigatoriedade);
    dados->addWidget(ident);

    auto *situacao = new QGroupBox(fOperacao, TshDados);
    auto *ls = new QVBoxLayout(situacao);
    pbSituacao = new QProgressBar(situacao);
    pbSituacao->setObjectName(QStringLiteral("pbSituacao"));
    // Steps 1 to 6 are counted by the progress callback of NavItemValidarClick; 7 is kept for the
    // end of the run, whether it succeeded or failed.
    pbSituacao->setRange(0, 7);
    pbSituacao->setValue(0);
    lblProcessando = new QLabel(QStringLiteral("Progresso da ") + fOperacao.toLower(), situacao);
    lblProcessando->setObjectName(QStringLiteral("lblProcessando"));
    ls->addWidget(pbSituacao);
    ls->addWidget(lblProcessando);
    dados->addWidget(situacao);
    dados->addStretch(1);
    PgcPage->setTabText(PgcPage->indexOf(TshDados), QStringLiteral("&Arquivo"));

    GrpCriticas = new QGroupBox(QStringLiteral("Relatório de Críticas"), Edicao.TshErrosValidacao);
    GrpCriticas->setObjectName(QStringLiteral("GrpCriticas"));
    auto *lc = new QVBoxLayout(GrpCriticas);
    tvCriticas = criaGradeCriticas(GrpCriticas);
    m_modelo = new QStandardItemModel(0, 4, this);
    m_modelo->setHorizontalHeaderLabels({QStringLiteral("Linha"), QStringLiteral("Mensagem"), QStringLiteral("Registro"), QStringLiteral("Campo")});
    tvCriticas->setModel(m_modelo);
    tvCriticas->setColumnWidth(0, 60);
    tvCriticas->setColumnWidth(1, 520);
    tvCriticas->setColumnWidth(2, 70);
    tvCriticas->horizontalHeader()->setStretchLastSection(true);
    lc->addWidget(tvCriticas, 1);
    if (auto *l = qobject_cast<QBoxLayout *>(Edicao.TshErrosValidacao->layout()))
        l->insertWidget(0, GrpCriticas, 1);
    // The grid and the detail text that the base form puts on this tab give way to tvCriticas,
    // which shows this form's own list.
    Edicao.cxGridCriticas->hide();
    Edicao.memDetalhes->hide();
    PgcPage->setTabText(PgcPage->indexOf(Edicao.TshErrosValidacao), QStringLiteral("Erros de Validação"));

    // Builds an action with its text button and places the button in the given bar. The handler is
    // copied into the slot because the parameter is gone by the time the user clicks.
    const auto item = [this](const char *nome, const QString &t, const std::function<void()> &h, QBoxLayout *pLayout) {
        auto *a = new QAction(t, this);
        a->setObjectName(QLatin1String(nome));
        connect(a, &QAction::triggered, this, [this, h] {
            // Qt does not support exceptions leaving a slot, so a failure of a handler ends here
            // as a message box.
            try {
                h();
            } catch (const std::exception &e) {
                MessageBox(this, mensagemDe(e), QStringLiteral("Erro"), TIconeMensagem::Erro);
            }
        });
        auto *b = new QToolButton(this);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        pLayout->addWidget(b);
        return a;
    };
    auto *barra = new QHBoxLayout;
    // The bar is created last but inserted at position 0, which puts it above the file group.
    dados->insertLayout(0, barra);
    NavItemValidar = item("NavItemValidar", QStringLiteral("&Adicionar"), [this] { NavItemValidarClick(); }, barra);
    barra->addStretch(1);
    auto *barraCriticas = new QHBoxLayout;
    lc->insertLayout(0, barraCriticas);
    NavItemImprimir = item("NavItemImprimir", QStringLiteral("Imprimir"), [this] { NavItemImprimirClick(); }, barraCriticas);
    barraCriticas->addStretch(1);
    // Stays disabled until edtArquivoChange has accepted a file.
    NavItemValidar->setEnabled(false);
    for (QToolButton *g : {GrpEdicao, GrpOrdemFiltro})
        if (g) {
            g->setChecked(false);
            g->hide();
        }
    // The items for editing, searching and moving between records have no use here, as the form
    // works on a file and not on a record.
    for (QAction *a : {NavItemNovo, NavItemAlterar, NavItemExcluir, NavItemConfirmar, NavItemCancelar, NavItemRefresh, NavItemPesquisar,
                       NavItemSelecionar, NavItemRetornar, NavItemCopiarChave, NavPrimeiro, NavAnterior, NavProximo, NavUltimo})
        mostraItem(a, false);
    PgcPage->setTabVisible(PgcPage->indexOf(TshPesquisa), false);
    PgcPage->setCurrentWidget(TshDados);
    connect(PgcPage, &QTabWidget::currentChanged, this, [this](int) { PgcPageChange(); });
    // Called directly because the signal was connected after the data tab had been made current,
    // so no change would set the items for the first display.
    PgcPageChange();
}

TFrmImportaBlocoC::~TFrmImportaBlocoC()
{
    // Child widgets are deleted by the QWidget base destructor, after this class's own members are
    // gone. A focused field losing its focus at that point could still emit editingFinished and
    // run edtArquivoChange on a half-destroyed form.
    QObject::disconnect(edtArquivo, nullptr, this, nullptr);
    // The texts taken out of media were made in the private folder alone.
    if (!m_pastaMidia.isEmpty())
        QDir(m_pastaMidia).removeRecursively();
}

void TFrmImportaBlocoC::PgcPageChange()
{
    // Printing is offered on the criticism tab when there is something to print, and adding on the
    // data tab. It reads m_criticas, so that list must be up to date before this runs.
    const bool criticas = PgcPage->currentWidget() == Edicao.TshErrosValidacao;
    mostraItem(NavItemImprimir, criticas && !m_criticas.empty());
    mostraItem(NavItemValidar, PgcPage->currentWidget() == TshDados);
}

void TFrmImportaBlocoC::limpaCampos()
{
    for (QLineEdit *e : {edtCNPJ, edtInscEstadual, edtContrib, edtMuni, edtUF, edtDataIni, edtDataFim, edtObrigatoriedade})
        e->clear();
}

// Shows the message and puts the form back to having no file: name cleared, identification reset,
// adding disabled. NavItemValidarClick uses it too, so after most of its refusals the file must be
// chosen again.
void TFrmImportaBlocoC::erroArquivo(const QString &pMensagem)
{
    MessageBox(this, pMensagem, QStringLiteral("Erro"), TIconeMensagem::Erro);
    // Keeps clear() from emitting signals of the field while the state behind it is being reset.
    const QSignalBlocker b(edtArquivo);
    edtArquivo->clear();
    fIdentificacao = TIdentificacaoAdicao();
    edtArquivo->setFocus();
    NavItemValidar->setEnabled(false);
}

// Takes the remittance text, its index and the signature data out of a media file. On return
// fArquivo names the extracted text, cut after its 9999 record, and m_pastaMidia the folder that
// holds it. Raises TavirError when the folder, the copy or the cut fails.
void TFrmImportaBlocoC::extraiMidia(const QString &pMidia)
{
    // The media is read from a copy in a private folder: the remittance texts are made there,
    // never beside the user's file.
    if (!m_pastaMidia.isEmpty())
        QDir(m_pastaMidia).removeRecursively();
    QTemporaryDir pasta(AppPaths::privateScratchDir() + QStringLiteral("/adicao-XXXXXX"));
    if (!pasta.isValid())
        throw TavirError(QStringLiteral("Não foi possível criar uma pasta temporária para ler a mídia."));
    // The folder must outlive this local object, since fArquivo is read long after the method
    // returns. Removing it is therefore left to the next extraction or to the destructor, both
    // working from m_pastaMidia.
    pasta.setAutoRemove(false);
    m_pastaMidia = pasta.path();
    const QString copia = QDir(m_pastaMidia).filePath(NomeSeguro(QFileInfo(pMidia).fileName()));
    if (!QFile::copy(pMidia, copia))
        throw TavirError(QStringLiteral("Não foi possível ler a mídia ") + pMidia);
    m_dm.ExtraiArquivoGermidia(copia, fSerieCertificadoDigital, fLinha9995_GIAM, true, fHash_Assinatura_Giam);
    fArquivo = QDir(m_pastaMidia).filePath(QStringLiteral("REMESSA.TXT"));
    // Must come before cortaAposEncerramento: the CRC is that of the full text as extracted,
    // including whatever follows the 9999 record. Taken later, it would describe the shortened
    // text.
    fCRCArquivoGiamTxt = crcArquivo(fArquivo);
    fIndiceMidia.clear();
    // The index is optional here: when REMESSA.IND can't be opened, fIndiceMidia stays empty and
    // no error is raised.
    QFile ind(QDir(m_pastaMidia).filePath(QStringLiteral("REMESSA.IND")));
    if (ind.open(QIODevice::ReadOnly))
        while (!ind.atEnd()) {
            // Strips the line end alone, so "ABC \r\n" becomes "ABC " with its trailing space
            // kept, and then decodes the Windows-1252 bytes.
            QByteArray l = ind.readLine();
            while (l.endsWith('\n') || l.endsWith('\r'))
                l.chop(1);
            fIndiceMidia << text::fromWin1252(l);
        }
    cortaAposEncerramento(fArquivo);
}

// Tells whether the chosen media belongs to the open period: it unpacks the media and compares its
// index with the taxpayer, the dates and the generation hash in the database. False means another
// kind of media or a mismatch; any exception leaves as a TavirError, which edtArquivoChange turns
// into a message.
bool TFrmImportaBlocoC::ConfereGiamComMidia()
{
    try {
        QString ext = QStringLiteral(".") + QFileInfo(fArquivoCapsula).suffix().toUpper();
        QString midia = fArquivoCapsula;
        if (ext == QLatin1String(".ZIP")) {
            // Kept in a member, not a local, because NavItemValidarClick asks it again for the
            // path of the inner file when it computes the capsule's CRC. From here the extension
            // tested is that of the file inside the zip.
            m_zip = std::make_unique<TMidiaZip>(fArquivoCapsula, QString());
            ext = m_zip->Extensao();
            midia = m_zip->ArquivoLeitura();
        }
        if (ext != QLatin1String(".ZET"))
            return false;
        extraiMidia(midia);
        const int m = m_dm.MovimentoAberto();
        QString cnpj, ie, nome;
        QDate ini, fim;
        // With no row for the period the texts stay empty and the dates invalid; an invalid QDate
        // formats as an empty string, so the comparison below still runs, with blanks. A null date
        // column ends the same way.
        trabalho::TComando(m_dm.sqlCon)
            .linhas(QStringLiteral("select T101_CNPJ, T101_IE, T101_NOME_EMPR, T101_DT_INI, T101_DT_FIN from T101_IDENTIFICACAO "
                                   "where T000_MOVIMENTO = :M"),
                    {{"M", FbValue(m)}}, [&](const TDataSet &ds) {
                        cnpj = ds.Fields(0).AsString().trimmed();
                        ie = ds.Fields(1).AsString().trimmed();
                        nome = ds.Fields(2).AsString().trimmed();
                        ini = ds.Fields(3).Value().isNull() ? QDate() : ds.Fields(3).Value().toDate();
                        fim = ds.Fields(4).Value().isNull() ? QDate() : ds.Fields(4).Value().toDate();
                    });
        QString hash;
        GeracaoPrincipal(m_dm, m, &hash);
        return ConfereIndiceGiam(fIndiceMidia, cnpj, ie, nome, ini.toString(QStringLiteral("dd/MM/yyyy")),
                                 fim.toString(QStringLiteral("dd/MM/yyyy")), hash);
    } catch (const std::exception &e) {
        edtArquivo->setFocus();
        throw TavirError(QStringLiteral("Erro na abertura do arquivo.\r\nMensagem: ") + mensagemDe(e));
    }
}

// Reads a newly named file from scratch. Results of the previous file are dropped first, so a
// blank or missing path leaves the form empty with adding disabled. Refusals and exceptions raised
// while reading go through erroArquivo.
void TFrmImportaBlocoC::edtArquivoChange()
{
    limpaCampos();
    NavItemValidar->setEnabled(false);
    const QString nome = edtArquivo->text().trimmed();
    fIdentificacao = TIdentificacaoAdicao();
    // A new file: its profile is looked for again.
    fPerfilContribuinte.clear();
    fFlags = TFlagsPerfilArquivo();
    fObrigatoriedades.clear();
    if (nome.isEmpty() || !QFileInfo::exists(nome))
        return;
    try {
        // This check and ConfereConteudoAdicao return the text of the refusal; an empty string
        // means the file passed.
        const QString extensao = ConfereExtensaoAdicao(fMenu, nome);
        if (!extensao.isEmpty())
            return erroArquivo(extensao);
        // Both names start as the chosen file. extraiMidia later points fArquivo at the extracted
        // REMESSA.TXT, while fArquivoCapsula keeps naming the media.
        fArquivo = nome;
        fArquivoCapsula = nome;
        m_zip.reset();
        const QString ext = QLatin1Char('.') + QFileInfo(nome).suffix().toUpper();
        if (fMenu == modo_adicao::CapsulaGiam) {
            if (!ConfereGiamComMidia())
                return erroArquivo(QStringLiteral("A GIAM não corresponde à mídia ZET selecionada"));
        } else if (ext == QLatin1String(".PRUMO") || ext == QLatin1String(".ZET")) {
            extraiMidia(nome);
        }
        fIdentificacao = LeIdentificacaoAdicao(fArquivo, fMenu);
        // Holds the name as typed, not the extracted text: the editingFinished handler compares it
        // with the field, and ValidarContribuinte takes the extension from it.
        fIdentificacao.Arquivo = nome;
        const QString conteudo = ConfereConteudoAdicao(fMenu, fIdentificacao);
        if (!conteudo.isEmpty())
            return erroArquivo(conteudo);
    } catch (const std::exception &e) {
        return erroArquivo(mensagemDe(e));
    }
    edtCNPJ->setText(fIdentificacao.CNPJ);
    edtInscEstadual->setText(fIdentificacao.InscEstadual);
    edtContrib->setText(fIdentificacao.Contribuinte);
    // The municipality by its code and name.
    TConfigForm *cfg = Configuracoes();
    // The combos may not be available; the municipality is then shown by its bare code.
    TDMCombos *combos = cfg && cfg->ColecaoForms() ? cfg->ColecaoForms()->DMFiltro() : nullptr;
    edtMuni->setText(combos ? combos->CodigoComTexto(QStringLiteral("mdtMunicipio"), QStringLiteral("CODMUNICIPIO"), fIdentificacao.Municipio,
                                                     QStringLiteral("DESCRICAO"))
                            : fIdentificacao.Municipio);
    edtUF->setText(fIdentificacao.UF);
    edtDataIni->setText(fIdentificacao.DataIni);
    edtDataFim->setText(fIdentificacao.DataFim);
    edtObrigatoriedade->setText(fIdentificacao.Obrigatoriedade);
    NavItemValidar->setEnabled(ValidarContribuinte());
}

// Settles fPerfilContribuinte and the obligations it admits. A media file supplies its own
// profile; for a text the stored profile matching the state registration and period is used. The
// result is false when the user cancels the question about the profile; an empty list of
// obligations is reported but still gives true.
bool TFrmImportaBlocoC::ValidarContribuinte()
{
    lblProcessando->setText(QStringLiteral("Obtendo perfil do contribuinte no site da Vesmarque. Aguarde..."));
    if (fPerfilContribuinte.trimmed().isEmpty()) {
        const QString ext = QLatin1Char('.') + QFileInfo(fIdentificacao.Arquivo).suffix().toUpper();
        if (ext == QLatin1String(".ZET") || ext == QLatin1String(".PRUMO") || ext == QLatin1String(".ZIP")) {
            // A media file carries the profile it was made under.
            lblProcessando->setText(QStringLiteral("Carregando o perfil do contribuinte armazenado no arquivo informado..."));
            TFlagsPerfilArquivo f;
            if (TFrmValidarArquivo::lePerfilDoDocumento(TFrmValidarArquivo::documentoPerfil(fIdentificacao.Perfil), f)) {
                fFlags = f;
                fPerfilContribuinte = f.Letras;
            }
        } else {
            TOperacoesPerfil perfis(m_dm);
            const std::optional<int> chave = perfis.localizaRegistroPerfilContribuinte(
                fIdentificacao.InscEstadual, fIdentificacao.DataIniPeriodo, fIdentificacao.DataFimPeriodo, true);
            // The question is put when no stored profile was found and the user has not switched
            // the message off.
            if (!chave && TFrmValidarArquivo::MensagemPerfil(&m_dm) == QLatin1String("S")) {
                TPedidoDialogoCheck p;
                p.mensagem = QStringLiteral(
                    "O ZET irá buscar o perfil cadastral do contribuinte no sítio da Vesmarque.\rÉ necessário uma conexão ativa com a "
                    "internet. Click OK para prosseguir ou Cancela caso\rnão tenha uma conexão nesse momento.");
                p.tipo = TTipoDialogo::mtConfirmation;
                p.botoes = mbOK | mbCancel;
                p.textoCheck = QStringLiteral("Não mostrar esta mensagem novamente.");
                p.botaoPadrao = mrOk;
                bool marcado = false;
                const int r = MessageDlgCheck(this, p, marcado);
                if (marcado)
                    TFrmValidarArquivo::NaoMostrarMensagemPerfil(&m_dm);
                if (r != mrOk) {
                    NavItemValidar->setEnabled(false);
                    return false;
                }
            }
            NavItemValidar->setEnabled(false);
            // No portal is asked: the stored profile stands, or none.
            if (chave) {
                trabalho::TComando c(m_dm.sqlCon);
                const FbValue v = c.valor(QStringLiteral("select PERFIL from PERFIL where CODIGO_PERFIL = :K"), {{"K", FbValue(*chave)}});
                fPerfilContribuinte = v.isNull() ? QString() : v.toText().trimmed();
            }
        }
    }
    const auto &ignorar = TFrmValidarArquivo::IgnorarPerfilBaseLocal();
    const auto &ambiente = TFrmValidarArquivo::PerfilAmbiente();
    // Both hooks may be unset, so each is tested before it is called; the defaults are false and
    // an empty text.
    fPerfilContribuinte = TFrmValidarArquivo::perfilDoAmbiente(fPerfilContribuinte, ignorar && ignorar(), ambiente ? ambiente() : QString());

    // The obligations the profile admits for the period.
    fObrigatoriedades.clear();
    try {
        trabalho::TComando c(m_dm.sqlCon);
        // Several rows may share a registration: the lowest CONTRIBUINTE is taken, and 0 stands
        // for none.
        const FbValue contribuinte = c.valor(
            QStringLiteral("select first 1 CONTRIBUINTE from CONTRIBUINTE where upper(IE) = upper(:IE) order by CONTRIBUINTE"),
            {{"IE", FbValue(fIdentificacao.InscEstadual)}});
        // The period goes as month and year, so a start date of 1 March 2024 is passed as
        // "032024".
        fObrigatoriedades = TOperacoesMovimento(m_dm).carregaObrigatoriedades(
            fPerfilContribuinte, true, fIdentificacao.DataIniPeriodo.toString(QStringLiteral("MMyyyy")),
            contribuinte.isNull() ? 0 : contribuinte.toInt());
    } catch (const TavirError &) {
        fObrigatoriedades.clear();
    }
    if (fObrigatoriedades.empty())
        MessageBox(this, QStringLiteral("O NETROVA informa que não existe obrigatoriedade deste documento para este período fiscal."),
                   QStringLiteral("Erro"), TIconeMensagem::Erro);
    lblProcessando->setText(QStringLiteral("Aguardando Processamento..."));
    return true;
}

void TFrmImportaBlocoC::mostraCriticas(const std::vector<TCriticaAdicao> &pCriticas)
{
    // Set before the tab changes, because PgcPageChange decides from this list whether to offer
    // printing. The copy also keeps ConteudoCampo, which the grid leaves out and the report needs.
    m_criticas = pCriticas;
    m_modelo->removeRows(0, m_modelo->rowCount());
    for (const TCriticaAdicao &c : m_criticas)
        m_modelo->appendRow({new QStandardItem(QString::number(c.linha)), new QStandardItem(c.mensagem), new QStandardItem(c.registro),
                             new QStandardItem(c.campo)});
    GrpCriticas->setTitle(QStringLiteral("Relatório de críticas. (") + QString::number(m_criticas.size()) + QLatin1Char(')'));
    PgcPage->setTabVisible(PgcPage->indexOf(Edicao.TshErrosValidacao), true);
    PgcPage->setCurrentWidget(Edicao.TshErrosValidacao);
    if (!m_criticas.empty())
        tvCriticas->setCurrentIndex(m_modelo->index(0, 0));
    // Called even though the tab was just selected: when it was already the current one, no
    // currentChanged is emitted and the print item would keep its old state.
    PgcPageChange();
}

void TFrmImportaBlocoC::NavItemValidarClick()
{
    const QString nome = edtArquivo->text().trimmed();
    const auto erro = [this](const QString &m) { erroArquivo(m); };
    // A wrong rules folder is not the file's fault, so this refusal leaves the chosen file in
    // place and moves the focus to the folder.
    if (!QFileInfo::exists(QDir(edtDiretorioXML->text()).filePath(QStringLiteral("contexto.rgv")))) {
        MessageBox(this, QStringLiteral("Os arquivos de validação XML não estão no diretório informado"), QStringLiteral("Erro"),
                   TIconeMensagem::Erro);
        edtDiretorioXML->setFocus();
        return;
    }
    if (nome.isEmpty())
        return erro(QStringLiteral("Nenhum arquivo foi selecionado. Selecione um arquivo para importação"));
    if (!QFileInfo::exists(nome))
        return erro(QStringLiteral("O arquivo selecionado não existe. Selecione um arquivo válido"));
    const QString ext = QLatin1Char('.') + QFileInfo(nome).suffix().toUpper();
    if (!QStringList{QStringLiteral(".TXT"), QStringLiteral(".ZET"), QStringLiteral(".PRUMO"), QStringLiteral(".ZIP")}.contains(ext))
        return erro(QStringLiteral("Mídia inválida para este processamento"));
    TDadosMovimento &mov = m_dm.ContextoAplicacao()->DadosMovimento();
    if (m_dm.MovimentoAberto() <= 0)
        return erro(QStringLiteral("Não existe movimento em aberto"));
    // The file must match the open period in both dates and in CNPJ; these values were read when
    // the file was chosen.
    if (fIdentificacao.DataIniPeriodo != mov.Data_Inicial || fIdentificacao.DataFimPeriodo != mov.Data_Final
        || fIdentificacao.CNPJ != mov.CNPJ_MF)
        return erro(QStringLiteral("Não existe na base do ZET um movimento com os mesmos dados fiscais informado no arquivo"));
    if (fMenu == modo_adicao::Giam
        && MessageBox(this, QStringLiteral("A T E N Ç Ã O\r\rCaso existam dados de GI-ICMS, este procedimento irá substituí-los \r"),
                      QStringLiteral("Atenção"), TIconeMensagem::Aviso, TBotoesMensagem::OkCancelar)
               != TRespostaMensagem::Ok)
        return;
    if (fIdentificacao.Obrigatoriedade.isEmpty()) {
        MessageBox(this, QStringLiteral("Não foi possível identificar o tipo do arquivo a ser adicionado."), QStringLiteral("Erro"),
                   TIconeMensagem::Erro);
        return;
    }
    TOpcoesAdicao o;
    o.Menu = fMenu;
    o.Arquivo = fArquivo;
    // Decided by the chosen file's extension, since Arquivo above already names a text even when
    // it came out of media.
    o.Midia = ext != QLatin1String(".TXT");
    o.PastaRegras = edtDiretorioXML->text();
    o.Obrigatoriedade = fIdentificacao.Obrigatoriedade;
    o.PerfilContribuinte = fPerfilContribuinte;
    int passo = 0;
    // passo is captured by reference and lives as long as this call, which is enough because the
    // options are used by ValidaEAdiciona below.
    o.Progresso = [this, &passo](const QString &t) {
        lblProcessando->setText(t);
        // Only these texts move the bar, and it stops at 6: a ninth such text would still show 6.
        if (t.startsWith(QLatin1String("Importando")) || t == QLatin1String("Atualizando Movimento"))
            pbSituacao->setValue(std::min(++passo, 6));
        // Lets the label and the bar repaint during the run while clicks and keys are held back,
        // so the user can't start anything else in the middle of it.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    const bool entrega = fMenu == modo_adicao::CapsulaGiam && mov.MovimentoBloqueado;
    // Prepared when a GIAM capsule is added to a blocked period: it gathers what extraiMidia left
    // in the members and records it for the main generation. Its reference captures hold because
    // ValidaEAdiciona is called within this method.
    if (entrega)
        o.AntesDeConfirmar = [&] {
            lblProcessando->setText(QStringLiteral("Atualizando dados da geração e assinatura da GIAM"));
            TDadosEntregaGiam d;
            d.Linha9995 = fLinha9995_GIAM;
            d.SerieCertificadoDigital = fSerieCertificadoDigital;
            d.HashAssinatura = fHash_Assinatura_Giam;
            d.CRCArquivoTxt = fCRCArquivoGiamTxt;
            // For a zip the CRC is that of the media inside it, not of the zip.
            const QString capsula = m_zip ? m_zip->ArquivoLeitura() : fArquivoCapsula;
            d.CRCCapsula = crcArquivo(capsula);
            d.Indice = fIndiceMidia;
            d.NomeCapsula = midia::textoCampo(m_dm.GerMidia().CtrlReg.NomeCapsula).trimmed();
            d.LocalGeracao = m_dm.GerMidia().DirDados();
            d.ProtocoloTransmissao = midia::textoCampo(m_dm.GerMidia().CtrlReg.ProtocoloTransmissao);
            d.Obrigatoriedade = fIdentificacao.Obrigatoriedade;
            GravaDadosEntregaGiam(m_dm, d, GeracaoPrincipal(m_dm, mov.Movimento));
        };
    NavItemValidar->setEnabled(false);
    pbSituacao->setValue(0);
    TAdicaoDocumentos adicao(m_dm);
    adicao.PastaTemporaria = PastaTemporaria;
    fResultado = adicao.ValidaEAdiciona(o);
    const TResultadoAdicao &r = fResultado;
    NavItemValidar->setEnabled(true);
    // A refusal with criticisms is shown as a list. One without them falls to the next test, which
    // shows the single text in r.Erro.
    if (!r.Valido && !r.Criticas.empty()) {
        pbSituacao->setValue(pbSituacao->maximum());
        if (!r.DivergenciasBloco8) {
            lblProcessando->setText(QStringLiteral("Processamento Finalizado: O arquivo não está no formato apropriado para ser lido."));
            MessageBox(this, QStringLiteral("Leitura do arquivo concluída com erros,importação não efetuada!"), QStringLiteral("Aviso"),
                       TIconeMensagem::Aviso);
        } else {
            lblProcessando->clear();
        }
        mostraCriticas(r.Criticas);
        return;
    }
    if (!r.Adicionado) {
        lblProcessando->setText(r.Erro.startsWith(QLatin1String("Erro na gravação")) ? QStringLiteral("Erro na gravação das informações.")
                                                                                       : QStringLiteral("Erro na Importação"));
        pbSituacao->setValue(pbSituacao->maximum());
        MessageBox(this, r.Erro, QStringLiteral("Erro"), TIconeMensagem::Erro);
        return;
    }
    pbSituacao->setValue(7);
    lblProcessando->setText(QStringLiteral("Arquivo processado"));
    try {
        mov.setExecutaReclassificacao(QLatin1Char('S'));
        mov.setExecutaCalculoAutomatico(QLatin1Char('S'));
    } catch (const std::exception &) {
        // The marks are set again by the next change of the period.
    }
    fConcluido = true;
    MessageBox(this, QStringLiteral("Processo de ") + fOperacao.toLower() + QStringLiteral(" concluído"), QStringLiteral("Informação"),
               TIconeMensagem::Informacao);
    close();
}

void TFrmImportaBlocoC::NavItemImprimirClick()
{
    TDadosMovimento &mov = m_dm.ContextoAplicacao()->DadosMovimento();
    TrptCriticasExportacao rel;
    rel.DtIni = mov.Data_Inicial;
    rel.DtFin = mov.Data_Final;
    rel.CnpjMf = mov.CNPJ_MF;
    rel.Arquivo = edtArquivo->text();
    rel.Movimento = mov.Movimento;
    rel.fConexao = &m_dm.sqlCon.attachment();
    std::vector<TLinhaRelatorioCriticasExportacao> linhas;
    for (const TCriticaAdicao &c : m_criticas)
        linhas.push_back({QString::number(c.linha), c.mensagem, c.registro, c.campo, c.ConteudoCampo});
    rel.carrega(std::move(linhas));
    // Disabled while the report runs, so it can't be started a second time.
    NavItemImprimir->setEnabled(false);
    TrptCriticasExportacao::Executa()(rel);
    NavItemImprimir->setEnabled(true);
}

} // namespace tavir
