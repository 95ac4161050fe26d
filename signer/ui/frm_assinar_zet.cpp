/*
 * Lets the user pick the certificate that will sign, import an A1 file and type the password or
 * PIN. Escolher builds the selection window, fills it from the PKCS#12 store and the token module,
 * then waits in a local event loop until the user confirms or closes it. On confirmation the
 * window stays open and the choice is returned as a copy, so that the boxes of Senha and
 * SenhaIncorreta can open over it. Rows and m_certificados share one index, which is how the click
 * handlers get from the current row to its certificate. ExecutouSelecao tells whether a choice
 * stands, and has to be read before CertificadoObj.
 */
#include "signer/ui/frm_assinar_zet.h"

#include "platform/certstore/pkcs11_token.h"
#include "platform/certstore/pkcs12_store.h"
#include "platform/ui/dialogos.h"
#include "signer/atachador.h"
#include "signer/configuracao_certificados.h"
#include "signer/reprocessa_certificado.h"
#include "platform/certstore/chain_verifier.h"
#include "platform/certstore/trust_anchors.h"

#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>

namespace tavir {

namespace {

Q_LOGGING_CATEGORY(lcDialogo, TAVIR_LOG_CATEGORY)

QString dataHora(const QDateTime &utc)
{
    // The conversion to local time can change the day too: 01/01/2026 01:00 UTC reads 31/12/2025
    // 22:00:00 in a zone three hours behind.
    return utc.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString diaDe(const QDateTime &utc)
{
    return utc.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

//! "CPF 529.982.247-25" or "CNPJ 11.222.333/0001-81" of the holder; empty when the certificate
//! carries neither.
QString cadastroTitular(const Certificate &c)
{
    QByteArray san;
    try {
        san = TReprocessaCertificado::ObterExtensaoDeCertificado(c, QStringLiteral("2.5.29.17"));
    } catch (const TavirError &) {
        return {};
    }
    QString numero;
    qint32 posicao = 0;
    // CNPJ is tried before CPF, so a certificate that yields both shows the CNPJ. The length test
    // protects the fixed cuts: 11222333000181 splits into 11, 222, 333, 0001 and 81, giving
    // 11.222.333/0001-81.
    if (TReprocessaCertificado::PJ_ObterCnpj(san, numero, posicao) && numero.size() == 14)
        return QStringLiteral("CNPJ %1.%2.%3/%4-%5")
            .arg(numero.left(2), numero.mid(2, 3), numero.mid(5, 3), numero.mid(8, 4), numero.mid(12, 2));
    // The same cutting for eleven digits: 52998224725 becomes 529.982.247-25. A number of another
    // length falls through to the empty result.
    if (TReprocessaCertificado::PF_ObterCpf(san, numero, posicao) && numero.size() == 11)
        return QStringLiteral("CPF %1.%2.%3-%4").arg(numero.left(3), numero.mid(3, 3), numero.mid(6, 3), numero.mid(9, 2));
    return {};
}

// Both ends count as valid: a certificate is accepted at the very instant of validFrom and of
// validTo. It looks at the dates alone; trust in the chain is a separate question, answered in
// ImportarArquivo.
bool dentroDaValidade(const Certificate &c)
{
    const QDateTime agora = QDateTime::currentDateTimeUtc();
    return c.validFrom() <= agora && agora <= c.validTo();
}

//! Places a top-level window at the middle of its screen.
void centraNaTela(QWidget &w)
{
    QScreen *tela = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    // With no screen at all the window keeps the place and size it has.
    if (!tela)
        return;
    // The size must be settled before the move, since the offset is half of it. A window of 800 by
    // 300 on a free area of 1920 by 1080 has its centre at (959, 539), so its corner goes to (559,
    // 389).
    w.adjustSize();
    const QRect area = tela->availableGeometry();
    w.move(area.center() - QPoint(w.width() / 2, w.height() / 2));
}

} // namespace

// Names the certificate in the password and PIN box. Unlike textoItem it gives both dates even for
// an expired certificate, and does not say where the key is kept.
QString descricaoCertificado(const Certificate &c)
{
    const QString cadastro = cadastroTitular(c);
    return c.simpleName() + (cadastro.isEmpty() ? QString() : QStringLiteral(" (") + cadastro + QLatin1Char(')')) +
           QStringLiteral(", válido de ") + diaDe(c.validFrom()) + QStringLiteral(" até ") + diaDe(c.validTo());
}

// A type of its own lets preencheLista treat an empty list as a normal state of the window, while
// other errors pass through it.
ENenhumCertificadoEncontradoException::ENenhumCertificadoEncontradoException()
    : TavirError(QStringLiteral("Não foram encontrados certificados digitais!"))
{
}

// Builds the widgets and connections but reads no certificate. The list stays empty until
// CarregarListaCertificados runs, through the show event, the refresh button or a direct call.
TfrmAssinarZET::TfrmAssinarZET(QWidget *parent, QString pastaPkcs12, QString moduloPkcs11)
    : QDialog(parent), m_pastaPkcs12(std::move(pastaPkcs12)), m_modulo(std::move(moduloPkcs11))
{
    setObjectName(QStringLiteral("frmAssinarZET"));
    setWindowTitle(QStringLiteral("Autenticação"));
    setModal(true);
    resize(640, 280);

    auto *pnlEsquerda = new QWidget(this);
    pnlEsquerda->setMinimumWidth(161);
    auto *barra = new QVBoxLayout(pnlEsquerda);
    btnAssinarMovimento = new QPushButton(QStringLiteral("&Autenticar"), pnlEsquerda);
    btnAssinarMovimento->setToolTip(QStringLiteral("Assinar digitalmente o documento"));
    btnAtualizarListaCertificados = new QPushButton(QStringLiteral("A&tualizar lista de certificados"), pnlEsquerda);
    btnAtualizarListaCertificados->setToolTip(QStringLiteral("Exibir certificados existentes no computador"));
    btnImportar = new QPushButton(QStringLiteral("&Importar…"), pnlEsquerda);
    btnImportar->setToolTip(QStringLiteral("Adicionar um certificado A1 (arquivo PKCS#12)"));
    btnCancelar = new QPushButton(QStringLiteral("&Cancelar"), pnlEsquerda);
    btnCancelar->setToolTip(QStringLiteral("cancelar operação de assinatura digital"));
    barra->addWidget(btnAssinarMovimento);
    barra->addWidget(btnAtualizarListaCertificados);
    barra->addWidget(btnImportar);
    barra->addStretch(1);
    barra->addWidget(btnCancelar);
    // The column of buttons as wide as its widest caption, however wide the list grows beside it.
    int larguraBotoes = 0;
    for (QPushButton *b : {btnAssinarMovimento, btnAtualizarListaCertificados, btnImportar, btnCancelar})
        larguraBotoes = std::max(larguraBotoes, b->sizeHint().width());
    const QMargins margens = barra->contentsMargins();
    // The margins are added because the buttons sit inside them: a widest button of 230 with
    // margins of 9 on both sides needs 248, and a narrow one still gets 161. preencheLista reads
    // this minimum back to work out the room left for the list.
    pnlEsquerda->setMinimumWidth(std::max(161, larguraBotoes + margens.left() + margens.right()));

    auto *pnlCentral = new QWidget(this);
    auto *central = new QVBoxLayout(pnlCentral);
    lblSelCertificado = new QLabel(QStringLiteral("Selecione o certificado que deseja utilizar:"), pnlCentral);
    QFont negrito(QStringLiteral("Arial"));
    negrito.setBold(true);
    lblSelCertificado->setFont(negrito);
    lsbListaCertificados = new QListWidget(pnlCentral);
    lsbListaCertificados->setObjectName(QStringLiteral("lsbListaCertificados"));
    lblSemCertificado = new QLabel(pnlCentral);
    lblSemCertificado->setObjectName(QStringLiteral("lblSemCertificado"));
    lblSemCertificado->setWordWrap(true);
    lblSemCertificado->setText(
        QStringLiteral("Não foram encontrados certificados digitais!\n\nPara assinar é necessário ter um certificado digital: "
                       "use \"Importar…\" para adicionar um certificado A1 (arquivo PKCS#12) ou conecte o token e use "
                       "\"Atualizar lista de certificados\"."));
    // Hidden until preencheLista finds nothing to list; it then takes the place of the heading and
    // the list.
    lblSemCertificado->hide();
    central->addWidget(lblSelCertificado);
    central->addWidget(lblSemCertificado);
    central->addWidget(lsbListaCertificados, 1);

    stbExibeDetalhes = new QStatusBar(this);
    stbExibeDetalhes->setSizeGripEnabled(false);

    auto *corpo = new QHBoxLayout;
    corpo->addWidget(pnlEsquerda);
    corpo->addWidget(pnlCentral, 1);
    auto *tudo = new QVBoxLayout(this);
    tudo->setContentsMargins(0, 0, 0, 0);
    tudo->addLayout(corpo, 1);
    tudo->addWidget(stbExibeDetalhes);

    connect(btnAssinarMovimento, &QPushButton::clicked, this, &TfrmAssinarZET::btnAssinarMovimentoClick);
    connect(btnAtualizarListaCertificados, &QPushButton::clicked, this, &TfrmAssinarZET::btnAtualizarListaCertificadosClick);
    connect(btnImportar, &QPushButton::clicked, this, &TfrmAssinarZET::btnImportarClick);
    connect(btnCancelar, &QPushButton::clicked, this, &TfrmAssinarZET::btnCancelarClick);
    // Two signals lead to one slot: currentRowChanged follows the keyboard and changes made by
    // code, while itemClicked covers a click on the row that is already current, where no change
    // is signalled.
    connect(lsbListaCertificados, &QListWidget::itemClicked, this, &TfrmAssinarZET::lsbListaCertificadosClick);
    connect(lsbListaCertificados, &QListWidget::currentRowChanged, this, &TfrmAssinarZET::lsbListaCertificadosClick);
    connect(lsbListaCertificados, &QListWidget::itemDoubleClicked, this, &TfrmAssinarZET::lsbListaCertificadosDblClick);
}

TfrmAssinarZET::~TfrmAssinarZET() = default;

// Gathers all entries first and writes the texts last, in the same order, which keeps row i on
// entry i. Files come before tokens. Rows must not be sorted or removed in the widget alone, or
// the handlers would pick the wrong certificate.
void TfrmAssinarZET::CarregarListaCertificados(QListWidget *itens)
{
    // Clearing also drops the current row, so an index taken before a refresh must not be used
    // after it.
    itens->clear();
    m_certificados.clear();
    for (const Pkcs12Store::Entry &e : Pkcs12Store(m_pastaPkcs12).list())
        m_certificados.append(TCertificadoEscolhido{e.certificate, e.file, std::nullopt, {}});
    // A machine without a usable token module still lists its A1 certificates.
    const QString modulo = m_modulo.isEmpty() ? TConfiguracaoCertificados::ModuloPKCS11() : m_modulo;
    try {
        // Opening the module and listing its tokens are under the same guard, so a failure in
        // either leaves the file certificates already gathered. Token entries carry the module
        // path they were read through; file entries carry their file instead.
        const Pkcs11Token token(modulo);
        for (const Pkcs11Token::Entry &e : token.list())
            m_certificados.append(TCertificadoEscolhido{e.certificate, {}, e, modulo});
    } catch (const TavirError &e) {
        qCWarning(lcDialogo) << "tokens não listados:" << e.message();
    }
    // Raised only after both sources were tried; at this point the widget and m_certificados are
    // both empty.
    if (m_certificados.isEmpty())
        throw ENenhumCertificadoEncontradoException();
    for (int i = 0; i < m_certificados.size(); ++i)
        itens->addItem(textoItem(i));
}

// Needs an index within m_certificados, as it reads the entry without a check of its own.
QString TfrmAssinarZET::textoItem(int i) const
{
    const TCertificadoEscolhido &e = m_certificados.at(i);
    const Certificate &c = *e.Certificado;
    const QString cadastro = cadastroTitular(c);
    QString t = c.simpleName();
    if (!cadastro.isEmpty())
        t += QStringLiteral(" — ") + cadastro;
    // Expiry alone changes the wording. A certificate that ended on 31/12/2025 reads "vencido em
    // 31/12/2025" in 2026, while one not yet valid shows its full range, from which the user can
    // see the later start.
    if (QDateTime::currentDateTimeUtc() > c.validTo())
        t += QStringLiteral(" — vencido em ") + diaDe(c.validTo());
    else
        t += QStringLiteral(" — válido de ") + diaDe(c.validFrom()) + QStringLiteral(" até ") + diaDe(c.validTo());
    t += e.Token ? QStringLiteral(" — token (A3) ") + e.Token->tokenLabel : QStringLiteral(" — arquivo (A1)");
    return t;
}

// Refills the list and switches the window between its two states, with and without certificates.
// The text passed in goes to the log, not to the user, who reads lblSemCertificado. The result
// tells which state was set.
bool TfrmAssinarZET::preencheLista(const QString &mensagemVazia)
{
    // No certificate: said inside this window, which offers the import.
    bool tem = true;
    try {
        CarregarListaCertificados(lsbListaCertificados);
    } catch (const ENenhumCertificadoEncontradoException &e) {
        qCInfo(lcDialogo).noquote() << mensagemVazia << e.message();
        tem = false;
    }
    btnAssinarMovimento->setEnabled(tem);
    lblSemCertificado->setVisible(!tem);
    lsbListaCertificados->setVisible(tem);
    lblSelCertificado->setVisible(tem);
    if (tem) {
        // Each line whole: the list widens to its longest line (within the screen).
        int largura = 0;
        const QFontMetrics medida(lsbListaCertificados->font());
        for (int i = 0; i < lsbListaCertificados->count(); ++i)
            largura = std::max(largura, medida.horizontalAdvance(lsbListaCertificados->item(i)->text()));
        const QScreen *tela = screen() ? screen() : QGuiApplication::primaryScreen();
        // The buttons' column, the list's margins and the window's frame take their room beside the list.
        QWidget *botoes = btnAtualizarListaCertificados->parentWidget();
        // Adds up what stands beside the list, so that the limit below leaves the whole window
        // within the screen's free width.
        const int aoLado = botoes->minimumWidth() + 2 * style()->pixelMetric(QStyle::PM_LayoutLeftMargin) +
                           style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) + 40;
        const int limite = tela ? tela->availableGeometry().width() - aoLado : 900;
        // A tenth of slack, the frame and a fixed allowance go on top of the measured text: a
        // longest line of 500 with a frame of 1 gives 550 + 2 + 32 = 584. A very long line stops
        // at the limit. Without a screen the limit is 900.
        lsbListaCertificados->setMinimumWidth(std::min(largura * 11 / 10 + 2 * lsbListaCertificados->frameWidth() + 32, limite));
        if (layout()) {
            // Activating the layout makes it take in the list's new minimum width before its sizes
            // are read. The window is only widened here, so a refresh does not shrink one the user
            // has enlarged.
            layout()->activate();
            const int desejada = std::max(layout()->minimumSize().width(), layout()->sizeHint().width());
            if (width() < desejada)
                resize(desejada, height());
        }
        // A single certificate is selected at once, which also puts its validity in the status bar
        // through currentRowChanged. With several, the user has to choose.
        if (lsbListaCertificados->currentRow() < 0 && lsbListaCertificados->count() == 1)
            lsbListaCertificados->setCurrentRow(0);
        lsbListaCertificados->setFocus();
    } else {
        btnImportar->setFocus();
    }
    return tem;
}

// Showing the window reloads the list, so a caller that filled it beforehand, as Escolher does,
// has it filled a second time here.
void TfrmAssinarZET::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmAssinarZET::FormShow()
{
    // Withdraws an earlier confirmation. FCertificadoObj keeps its old value, which is why callers
    // have to ask ExecutouSelecao first.
    FExecutouSelecao = false;
    preencheLista(QStringLiteral("Para gerar o arquivo é necessário ter um certificado digital."));
}

void TfrmAssinarZET::btnAtualizarListaCertificadosClick()
{
    preencheLista(QStringLiteral("Para transmitir o movimento é necessário ter um certificado digital."));
}

void TfrmAssinarZET::lsbListaCertificadosClick()
{
    const int i = lsbListaCertificados->currentRow();
    // The row is -1 when nothing is current, for instance while the list is being cleared for a
    // refresh.
    if (i < 0 || i >= m_certificados.size())
        return;
    const CertificateRef &c = m_certificados[i].Certificado;
    stbExibeDetalhes->showMessage(QStringLiteral("Validade do certificado: de ") + dataHora(c->validFrom()) +
                                  QStringLiteral(" até ") + dataHora(c->validTo()));
}

void TfrmAssinarZET::lsbListaCertificadosDblClick()
{
    const int i = lsbListaCertificados->currentRow();
    if (i < 0 || i >= m_certificados.size())
        return;
    TfrmVisualizaCertificado visor(*m_certificados[i].Certificado, this);
    visor.exec();
}

// Confirms the current row: records the certificate, marks the choice as made, then either signals
// it with the window still open or closes the window as accepted.
void TfrmAssinarZET::btnAssinarMovimentoClick()
{
    QListWidgetItem *item = lsbListaCertificados->currentItem();
    const int i = lsbListaCertificados->currentRow();
    // A row can be current without being selected, for example after Ctrl+click takes the
    // selection off it, so both are required.
    if (!item || !item->isSelected() || i < 0 || i >= m_certificados.size()) {
        MessageBox(this, QStringLiteral("Primeiro selecione um certificado."), QString(), TIconeMensagem::Informacao);
        lsbListaCertificados->setFocus();
        return;
    }
    try {
        const TCertificadoEscolhido &c = m_certificados[i];
        // The conversion comes first because it may raise an error; in that case neither field has
        // changed, and the text and the object still speak of the same certificate.
        FCertificadoStr = QString::fromLatin1(TAtachador::CertificadoBase64(*c.Certificado));
        FCertificadoObj = c;
    } catch (const TavirError &e) {
        MessageBox(this,
                   QStringLiteral("Erro ao tentar recuperar o certificado: \r") + item->text() + QStringLiteral("\r\r") + e.message(),
                   QString(), TIconeMensagem::Erro);
        return;
    }
    FExecutouSelecao = true;
    // Kept open while the certificate signs: its password box opens over it.
    if (MantemAbertaAoEscolher) {
        // btnCancelar is left out on purpose of this list, so the user can still close the window
        // while the certificate signs.
        for (QPushButton *b : {btnAssinarMovimento, btnAtualizarListaCertificados, btnImportar})
            b->setEnabled(false);
        lsbListaCertificados->setEnabled(false);
        stbExibeDetalhes->showMessage(QStringLiteral("Assinando com o certificado de ") + FCertificadoObj->Certificado->simpleName() +
                                      QStringLiteral("..."));
        // Ends the wait in Escolher. The flag was set above because Escolher reads it as soon as
        // its loop returns.
        emit certificadoEscolhido();
        return;
    }
    accept();
}

void TfrmAssinarZET::btnCancelarClick()
{
    reject();
}

// Escape and the window's close button also arrive here through QDialog, so all these ways out
// withdraw the choice, even one already confirmed. The flag falls before the base class emits
// finished, so a listener already sees it cleared.
void TfrmAssinarZET::reject()
{
    FExecutouSelecao = false;
    QDialog::reject();
}

QString TfrmAssinarZET::ImportarArquivo(const QString &arquivo, const QByteArray &senha)
{
    // A wrong password or an unreadable file that raises an error here leaves the list as it was;
    // btnImportarClick turns the error into a message.
    const Pkcs12Store::Entry e = Pkcs12Store(m_pastaPkcs12).importFile(arquivo, senha);
    btnAtualizarListaCertificadosClick();
    // The refresh dropped the selection, so the new certificate is looked up by content. The loop
    // goes on after a match: if the same certificate is in a file on row 1 and a token on row 4,
    // row 4 ends up current.
    for (int i = 0; i < m_certificados.size(); ++i)
        if (m_certificados[i].Certificado->sameAs(*e.certificate))
            lsbListaCertificados->setCurrentRow(i);
    // Kept all the same, as the store keeps it; the user learns now why it will not sign.
    const Certificate &c = *e.certificate;
    QStringList avisos;
    if (!dentroDaValidade(c))
        avisos << QStringLiteral("O certificado de %1 está fora do prazo de validade (válido de %2 até %3).")
                      .arg(c.simpleName(), diaDe(c.validFrom()), diaDe(c.validTo()));
    // Starts as false so that a verification that fails with an error also ends in the warning
    // below.
    bool confiavel = false;
    try {
        const std::shared_ptr<ChainVerifier> verificador = m_verificador ? m_verificador : ChainVerifier::installed();
        const QList<ChainPosition> cadeia = verificador->verify(e.certificate);
        // The last position is taken as the top of the chain and must be one of the anchors. The
        // empty test comes first because last() needs at least one element.
        confiavel = !cadeia.isEmpty() && verificador->anchors().isAnchor(*cadeia.last().certificate);
        // One position marked as untrusted root or partial chain is enough to refuse, even when
        // the top is an anchor. Other status bits are not weighed here; the dates of the imported
        // certificate were checked above.
        for (const ChainPosition &p : cadeia)
            confiavel = confiavel && !(p.status & (ChainStatus::UntrustedRoot | ChainStatus::PartialChain));
    } catch (const TavirError &erro) {
        qCWarning(lcDialogo).noquote() << "cadeia não verificada:" << erro.message();
    }
    if (!confiavel)
        avisos << QStringLiteral("O certificado de %1 não pertence a uma cadeia de certificação confiável "
                                 "configurada nesta instalação.")
                      .arg(c.simpleName());
    if (avisos.isEmpty())
        return {};
    return avisos.join(QStringLiteral("\r")) + QStringLiteral("\r\rO certificado foi importado, mas não poderá assinar documentos.");
}

void TfrmAssinarZET::btnImportarClick()
{
    const QString arquivo = QFileDialog::getOpenFileName(this, QStringLiteral("Importar certificado"), QString(),
                                                         QStringLiteral("Certificados A1 (*.pfx *.p12);;Todos os arquivos (*)"));
    // An empty name means the file window was cancelled.
    if (arquivo.isEmpty())
        return;
    bool ok = false;
    const QString senha = QInputDialog::getText(this, QStringLiteral("Importar certificado"),
                                                QStringLiteral("Senha do arquivo do certificado:"), QLineEdit::Password,
                                                QString(), &ok);
    // ok tells a cancelled box from an empty password, which is a possible answer and goes on to
    // the import.
    if (!ok)
        return;
    try {
        const QString aviso = ImportarArquivo(arquivo, senha.toUtf8());
        if (!aviso.isEmpty())
            MessageBox(this, aviso, QStringLiteral("Certificado importado"), TIconeMensagem::Aviso);
    } catch (const TavirError &e) {
        MessageBox(this, QStringLiteral("Não foi possível importar o certificado:\r") + e.message(), QString(), TIconeMensagem::Erro);
    }
}

// The certificate is read only while the window is built; the labels hold their own texts, so the
// view does not depend on the reference afterwards.
TfrmVisualizaCertificado::TfrmVisualizaCertificado(const Certificate &c, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmVisualizaCertificado"));
    setWindowTitle(QStringLiteral("Certificado"));
    auto *form = new QFormLayout(this);
    const auto linha = [&](const QString &rotulo, const QString &valor) {
        auto *l = new QLabel(valor, this);
        // Lets the user copy values such as the serial number and the thumbprint.
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setWordWrap(true);
        form->addRow(rotulo, l);
    };
    linha(QStringLiteral("Emitido para:"), c.subjectName());
    linha(QStringLiteral("Emitido por:"), c.issuerName());
    linha(QStringLiteral("Número de série:"), c.serialNumber());
    linha(QStringLiteral("Válido de:"), dataHora(c.validFrom()));
    linha(QStringLiteral("Válido até:"), dataHora(c.validTo()));
    linha(QStringLiteral("Impressão digital:"), c.thumbprint());
    auto *fechar = new QPushButton(QStringLiteral("&Fechar"), this);
    connect(fechar, &QPushButton::clicked, this, &QDialog::accept);
    form->addRow(fechar);
}

TSeletorCertificadoDialogo::TSeletorCertificadoDialogo(QWidget *parent, QString pastaPkcs12, QString moduloPkcs11)
    : m_parent(parent), m_pastaPkcs12(std::move(pastaPkcs12)), m_modulo(std::move(moduloPkcs11))
{
}

TSeletorCertificadoDialogo::~TSeletorCertificadoDialogo()
{
    // The window goes before m_chamadora, which may be its transient parent. The members' order in
    // the class gives the same sequence, and should be kept.
    m_janela.reset();
}

QWidget *TSeletorCertificadoDialogo::paiDasCaixas() const
{
    // Falls back to the parent when the selection window does not exist, is not yet shown or has
    // been closed, so a box does not hang from a hidden window.
    return m_janela && m_janela->isVisible() ? m_janela.get() : m_parent;
}

std::optional<TCertificadoEscolhido> TSeletorCertificadoDialogo::Escolher()
{
    // The program's window that asked: the selection window stays above it (the window manager
    // brings it back when the user clicks the program), and centred on the screen.
    if (m_idChamadora && !m_chamadora && QGuiApplication::platformName() == QLatin1String("xcb"))
        m_chamadora.reset(QWindow::fromWinId(WId(m_idChamadora)));
    // With a calling window the dialog gets no Qt parent, as its place above that window comes
    // from the transient parent set further down. A window left from an earlier choice is replaced
    // here.
    m_janela = std::make_unique<TfrmAssinarZET>(m_chamadora ? nullptr : m_parent, m_pastaPkcs12, m_modulo);
    TfrmAssinarZET &dialogo = *m_janela;
#ifdef TAVIR_KELDOR_GANCHO_TESTE
    // Test builds only: the certificate named by the environment is chosen without the window.
    const QString escolhido = QString::fromUtf8(qgetenv("TAVIR_KELDOR_TESTE_CERTIFICADO"));
    if (!escolhido.isEmpty()) {
        dialogo.CarregarListaCertificados(dialogo.lsbListaCertificados);
        int linha = -1;
        for (int i = 0; i < dialogo.Certificados().size(); ++i)
            if (dialogo.Certificados()[i].Certificado->simpleName() == escolhido)
                linha = i;
        if (linha < 0)
            return std::nullopt;
        dialogo.lsbListaCertificados->setCurrentRow(linha);
        // Takes the same path as a user's click. MantemAbertaAoEscolher is still false at this
        // point, so the handler accepts and does not emit the signal.
        dialogo.btnAssinarMovimentoClick();
        // A copy is needed: CertificadoObj returns a reference into the window, which the next
        // line destroys.
        const std::optional<TCertificadoEscolhido> r = dialogo.CertificadoObj();
        m_janela.reset();
        return r;
    }
#endif
    dialogo.MantemAbertaAoEscolher = true;
    // Staying above all windows is the substitute used when there is no calling window to stay
    // above. The flag is set before the native window is created, since changing it later would
    // hide or recreate the window.
    dialogo.setWindowFlag(Qt::WindowStaysOnTopHint, !m_chamadora);
    // Asking for the id forces the native window into being; before that windowHandle() may be
    // null and the transient parent could not be set.
    dialogo.winId();
    if (m_chamadora && dialogo.windowHandle())
        dialogo.windowHandle()->setTransientParent(m_chamadora.get());
    // Listed first, so that the window is centred at the width its lines give it.
    dialogo.btnAtualizarListaCertificadosClick();
    centraNaTela(dialogo);
    QEventLoop espera;
    // Two ways out of the wait: certificadoEscolhido with the window still open, or finished once
    // it has closed. A local loop is used instead of exec() because exec() would return only when
    // the dialog closes, and here it must outlive the choice.
    QObject::connect(&dialogo, &TfrmAssinarZET::certificadoEscolhido, &espera, &QEventLoop::quit);
    QObject::connect(&dialogo, &QDialog::finished, &espera, &QEventLoop::quit);
    dialogo.show();
    dialogo.raise();
    dialogo.activateWindow();
    espera.exec();
    // A choice counts when it was confirmed and the window is still on screen. Otherwise the
    // window is destroyed and the empty result tells the caller that the user gave up.
    if (!dialogo.ExecutouSelecao() || !dialogo.isVisible()) {
        m_janela.reset();
        return std::nullopt;
    }
    // Returns a copy and leaves m_janela alive, so paiDasCaixas can offer it to the password boxes
    // that follow.
    return dialogo.CertificadoObj();
}

std::optional<QByteArray> TSeletorCertificadoDialogo::Senha(const TCertificadoEscolhido &escolhido)
{
#ifdef TAVIR_KELDOR_GANCHO_TESTE
    // Test builds only: the password, or the passwords of each try separated by "|"; "@file":
    // "file.pedida" is written when the password is asked, and the password is read from "file"
    // once it exists (the test acts in between, as a user would before typing it).
    if (qEnvironmentVariableIsSet("TAVIR_KELDOR_TESTE_SENHA")) {
        const QByteArray valor = qgetenv("TAVIR_KELDOR_TESTE_SENHA");
        if (valor.startsWith('@')) {
            const QString arquivo = QString::fromLocal8Bit(valor.mid(1));
            QFile pedida(arquivo + QStringLiteral(".pedida"));
            if (pedida.open(QIODevice::WriteOnly))
                pedida.close();
            // Waits up to 600 times 100 ms, one minute, for the file to appear; if it still cannot
            // be opened, the result is the same as a cancelled box.
            for (int i = 0; i < 600 && !QFile::exists(arquivo); ++i)
                QThread::msleep(100);
            QFile f(arquivo);
            if (!f.open(QIODevice::ReadOnly))
                return std::nullopt;
            return f.readAll().trimmed();
        }
        const QList<QByteArray> senhas = valor.split('|');
        // The counter lasts as long as this object and the last password repeats once the list
        // runs out: "a|b" gives a, b, b.
        return senhas.value(std::min<qsizetype>(m_tentativa++, senhas.size() - 1));
    }
#endif
    // An entry that carries a token asks for a PIN, one without it for the file's password; the
    // choice affects the texts and the object name, not the way the answer is read.
    const bool token = escolhido.Token.has_value();
    // Over the selection window, centred on it.
    QInputDialog caixa(paiDasCaixas());
    caixa.setObjectName(token ? QStringLiteral("dlgPinToken") : QStringLiteral("dlgSenhaCertificado"));
    caixa.setWindowTitle(token ? QStringLiteral("PIN do token") : QStringLiteral("Senha do certificado"));
    caixa.setLabelText((token ? QStringLiteral("Informe o PIN do token para o certificado:\n")
                              : QStringLiteral("Informe a senha do arquivo do certificado:\n")) +
                       descricaoCertificado(*escolhido.Certificado));
    caixa.setTextEchoMode(QLineEdit::Password);
    caixa.setOkButtonText(QStringLiteral("OK"));
    caixa.setCancelButtonText(QStringLiteral("Cancelar"));
    // No value means cancelled. An empty text confirmed with OK is returned as an empty password,
    // so callers must test for the value's presence and not its length.
    if (caixa.exec() != QDialog::Accepted)
        return std::nullopt;
    return caixa.textValue().toUtf8();
}

void TSeletorCertificadoDialogo::SenhaIncorreta(const TCertificadoEscolhido &escolhido, int restantes)
{
#ifdef TAVIR_KELDOR_GANCHO_TESTE
    // Test builds only: the next password comes from the environment too, with no one to read a box.
    if (qEnvironmentVariableIsSet("TAVIR_KELDOR_TESTE_SENHA")) {
        qCInfo(lcDialogo) << "senha incorreta; restam" << restantes;
        return;
    }
#endif
    const bool token = escolhido.Token.has_value();
    // The singular is for exactly one: 1 gives "Resta 1 tentativa.", 3 gives "Restam 3
    // tentativas.". The count comes from the caller; nothing is counted here.
    const QString tentativas = restantes == 1 ? QStringLiteral("Resta 1 tentativa.") : QStringLiteral("Restam %1 tentativas.").arg(restantes);
    MessageBox(paiDasCaixas(),
               (token ? QStringLiteral("PIN incorreto para o token do certificado de ") : QStringLiteral("Senha incorreta para o certificado de ")) +
                   escolhido.Certificado->simpleName() + QStringLiteral(".\r") + tentativas,
               token ? QStringLiteral("PIN incorreto") : QStringLiteral("Senha incorreta"), TIconeMensagem::Aviso);
}

} // namespace tavir
