#include "signer/ui/frm_assinar_zet.h"

#include "platform/certstore/pkcs11_token.h"
#include "platform/certstore/pkcs12_store.h"
#include "platform/ui/dialogos.h"
#include "signer/atachador.h"
#include "signer/configuracao_certificados.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QStatusBar>
#include <QTimeZone>
#include <QVBoxLayout>

namespace tavir {

namespace {

Q_LOGGING_CATEGORY(lcDialogo, TAVIR_LOG_CATEGORY)

QString dataHora(const QDateTime &utc)
{
    return utc.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

} // namespace

ENenhumCertificadoEncontradoException::ENenhumCertificadoEncontradoException()
    : TavirError(QStringLiteral("Não foram encontrados certificados digitais!"))
{
}

TfrmAssinarZET::TfrmAssinarZET(QWidget *parent, QString pastaPkcs12, QString moduloPkcs11)
    : QDialog(parent), m_pastaPkcs12(std::move(pastaPkcs12)), m_modulo(std::move(moduloPkcs11))
{
    setObjectName(QStringLiteral("frmAssinarZET"));
    setWindowTitle(QStringLiteral("Autenticação"));
    setModal(true);
    resize(552, 254);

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

    auto *pnlCentral = new QWidget(this);
    auto *central = new QVBoxLayout(pnlCentral);
    lblSelCertificado = new QLabel(QStringLiteral("Selecione o certificado que deseja utilizar:"), pnlCentral);
    QFont negrito(QStringLiteral("Arial"));
    negrito.setBold(true);
    lblSelCertificado->setFont(negrito);
    lsbListaCertificados = new QListWidget(pnlCentral);
    lsbListaCertificados->setObjectName(QStringLiteral("lsbListaCertificados"));
    central->addWidget(lblSelCertificado);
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
    connect(lsbListaCertificados, &QListWidget::itemClicked, this, &TfrmAssinarZET::lsbListaCertificadosClick);
    connect(lsbListaCertificados, &QListWidget::currentRowChanged, this, &TfrmAssinarZET::lsbListaCertificadosClick);
    connect(lsbListaCertificados, &QListWidget::itemDoubleClicked, this, &TfrmAssinarZET::lsbListaCertificadosDblClick);
}

TfrmAssinarZET::~TfrmAssinarZET() = default;

void TfrmAssinarZET::CarregarListaCertificados(QListWidget *itens)
{
    itens->clear();
    m_certificados.clear();
    for (const Pkcs12Store::Entry &e : Pkcs12Store(m_pastaPkcs12).list())
        m_certificados.append(TCertificadoEscolhido{e.certificate, e.file, std::nullopt, {}});
    // A machine without a usable token module still lists its A1 certificates.
    const QString modulo = m_modulo.isEmpty() ? TConfiguracaoCertificados::ModuloPKCS11() : m_modulo;
    try {
        const Pkcs11Token token(modulo);
        for (const Pkcs11Token::Entry &e : token.list())
            m_certificados.append(TCertificadoEscolhido{e.certificate, {}, e, modulo});
    } catch (const TavirError &e) {
        qCWarning(lcDialogo) << "tokens não listados:" << e.message();
    }
    if (m_certificados.isEmpty())
        throw ENenhumCertificadoEncontradoException();
    for (const TCertificadoEscolhido &c : m_certificados)
        itens->addItem(c.Certificado->simpleName());
}

bool TfrmAssinarZET::preencheLista(const QString &mensagemVazia)
{
    btnAssinarMovimento->setEnabled(true);
    try {
        CarregarListaCertificados(lsbListaCertificados);
        return true;
    } catch (const ENenhumCertificadoEncontradoException &e) {
        btnAssinarMovimento->setEnabled(false);
        MessageBox(this, mensagemVazia + QStringLiteral("\r") + e.message(), QString(), TIconeMensagem::Erro);
        return false;
    }
}

void TfrmAssinarZET::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmAssinarZET::FormShow()
{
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

void TfrmAssinarZET::btnAssinarMovimentoClick()
{
    QListWidgetItem *item = lsbListaCertificados->currentItem();
    const int i = lsbListaCertificados->currentRow();
    if (!item || !item->isSelected() || i < 0 || i >= m_certificados.size()) {
        MessageBox(this, QStringLiteral("Primeiro selecione um certificado."), QString(), TIconeMensagem::Informacao);
        lsbListaCertificados->setFocus();
        return;
    }
    try {
        const TCertificadoEscolhido &c = m_certificados[i];
        FCertificadoStr = QString::fromLatin1(TAtachador::CertificadoBase64(*c.Certificado));
        FCertificadoObj = c;
    } catch (const TavirError &e) {
        MessageBox(this,
                   QStringLiteral("Erro ao tentar recuperar o certificado: \r") + item->text() + QStringLiteral("\r\r") + e.message(),
                   QString(), TIconeMensagem::Erro);
        return;
    }
    FExecutouSelecao = true;
    accept();
}

void TfrmAssinarZET::btnCancelarClick()
{
    reject();
}

void TfrmAssinarZET::reject()
{
    FExecutouSelecao = false;
    QDialog::reject();
}

void TfrmAssinarZET::ImportarArquivo(const QString &arquivo, const QByteArray &senha)
{
    Pkcs12Store(m_pastaPkcs12).importFile(arquivo, senha);
    btnAtualizarListaCertificadosClick();
}

void TfrmAssinarZET::btnImportarClick()
{
    const QString arquivo = QFileDialog::getOpenFileName(this, QStringLiteral("Importar certificado"), QString(),
                                                         QStringLiteral("Certificados A1 (*.pfx *.p12);;Todos os arquivos (*)"));
    if (arquivo.isEmpty())
        return;
    bool ok = false;
    const QString senha = QInputDialog::getText(this, QStringLiteral("Importar certificado"),
                                                QStringLiteral("Senha do arquivo do certificado:"), QLineEdit::Password,
                                                QString(), &ok);
    if (!ok)
        return;
    try {
        ImportarArquivo(arquivo, senha.toUtf8());
    } catch (const TavirError &e) {
        MessageBox(this, QStringLiteral("Não foi possível importar o certificado:\r") + e.message(), QString(), TIconeMensagem::Erro);
    }
}

TfrmVisualizaCertificado::TfrmVisualizaCertificado(const Certificate &c, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmVisualizaCertificado"));
    setWindowTitle(QStringLiteral("Certificado"));
    auto *form = new QFormLayout(this);
    const auto linha = [&](const QString &rotulo, const QString &valor) {
        auto *l = new QLabel(valor, this);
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

std::optional<TCertificadoEscolhido> TSeletorCertificadoDialogo::Escolher()
{
    TfrmAssinarZET dialogo(m_parent, m_pastaPkcs12, m_modulo);
#ifdef TAVIR_KELDOR_GANCHO_TESTE
    // Test builds only: the certificate named by the environment is chosen without the window.
    const QString escolhido = QString::fromUtf8(qgetenv("TAVIR_KELDOR_TESTE_CERTIFICADO"));
    if (!escolhido.isEmpty()) {
        dialogo.CarregarListaCertificados(dialogo.lsbListaCertificados);
        const QList<QListWidgetItem *> achados = dialogo.lsbListaCertificados->findItems(escolhido, Qt::MatchExactly);
        if (achados.isEmpty())
            return std::nullopt;
        dialogo.lsbListaCertificados->setCurrentItem(achados.first());
        dialogo.btnAssinarMovimentoClick();
        return dialogo.CertificadoObj();
    }
#endif
    dialogo.exec();
    if (!dialogo.ExecutouSelecao())
        return std::nullopt;
    return dialogo.CertificadoObj();
}

std::optional<QByteArray> TSeletorCertificadoDialogo::Senha(const TCertificadoEscolhido &escolhido)
{
#ifdef TAVIR_KELDOR_GANCHO_TESTE
    if (qEnvironmentVariableIsSet("TAVIR_KELDOR_TESTE_SENHA"))
        return qgetenv("TAVIR_KELDOR_TESTE_SENHA");
#endif
    const bool token = escolhido.Token.has_value();
    bool ok = false;
    const QString texto =
        QInputDialog::getText(m_parent, token ? QStringLiteral("PIN do token") : QStringLiteral("Senha do certificado"),
                              (token ? QStringLiteral("Informe o PIN do token para o certificado:\n")
                                     : QStringLiteral("Informe a senha do arquivo do certificado:\n")) +
                                  escolhido.Certificado->simpleName(),
                              QLineEdit::Password, QString(), &ok);
    if (!ok)
        return std::nullopt;
    return texto.toUtf8();
}

} // namespace tavir
