// The registration-data download assistant: state and registration, the state's identification,
// and the download.

#include "webservices/ui/frm_wizard_baixar_dados_cadastrais.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/framework/msg_espera.h"
#include "media/assinador.h"
#include "media/ger_midia.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"
#include "rules/inscricao_estadual.h"
#include "util/fiscal_codes.h"
#include "webservices/configuracao_uf.h"
#include "webservices/interface_transmissor.h"
#include "webservices/mensagens_webservice.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tavir {

namespace {

// Decodes the literals of this form as UTF-8 explicitly, so accented text such as "Inscrição"
// reads the same whatever the locale of the machine.
QString wzTxt(const char *p)
{
    return QString::fromUtf8(p);
}

// Codes in alphabetical order, which is also the order of the list on screen. Each code must stay
// exactly two characters long, because cbUFChange recovers it by cutting the first two characters
// of the chosen item.
const char *const kUFs[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                            "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};

} // namespace

// Builds each item as code, separator and name, for example "SP - " followed by what nomeEstado
// gives for "SP". The code has to come first: the combo box stores no separate data for its items,
// so the text is the only source of the code.
QStringList TfrmWizardBaixarDadosCadastrais::itensUF()
{
    QStringList l;
    for (const char *uf : kUFs)
        l << QLatin1String(uf) + QStringLiteral(" - ") + nomeEstado(QLatin1String(uf));
    return l;
}

// Builds the four pages in code and wires their fields. The order of the calls to pagina fixes the
// page numbers: tsPasso1 is 0 and tsPasso4 is 3. aviso, avanca and btProximoClick use these bare
// numbers, so a page inserted in the middle shifts them all.
TfrmWizardBaixarDadosCadastrais::TfrmWizardBaixarDadosCadastrais(TDM &pDM, QWidget *pPai) : TfrmGenWizard(pPai), m_dm(pDM)
{
    setObjectName(QStringLiteral("frmWizardBaixarDadosCadastrais"));
    setWindowTitle(wzTxt("Baixar dados cadastrais"));
    lblTitulo->setText(wzTxt("Baixar dados cadastrais"));
    lblDetalhe->setText(wzTxt("Assistentes para baixar dados cadastrais do contribuinte na Vesmarque"));

    // Creates a page as a child of pgPassos and appends it to the stack, so its index is the
    // number of pages added before it. The layout is created here because rotulo and novoAviso add
    // to p->layout().
    const auto pagina = [this](const char *nome) {
        auto *p = new QWidget(pgPassos);
        p->setObjectName(QLatin1String(nome));
        auto *l = new QVBoxLayout(p);
        l->setAlignment(Qt::AlignTop);
        pgPassos->addWidget(p);
        return p;
    };
    const auto rotulo = [](QWidget *p, const QString &texto) {
        auto *r = new QLabel(texto, p);
        r->setWordWrap(true);
        p->layout()->addWidget(r);
        return r;
    };
    // Notices start explicitly hidden. edtIEChange reads the hidden flag of stAviso1 as "nothing
    // blocks this page", so a notice left shown here would keep the button disabled.
    const auto novoAviso = [](QWidget *p, const char *nome) {
        auto *a = new QLabel(p);
        a->setObjectName(QLatin1String(nome));
        a->setWordWrap(true);
        a->hide();
        p->layout()->addWidget(a);
        return a;
    };
    tsPasso1 = pagina("tsPasso1");
    rotulo(tsPasso1, wzTxt("Selecione o estado onde o contribuinte está cadastrado"));
    cbUF = new QComboBox(tsPasso1);
    cbUF->setObjectName(QStringLiteral("cbUF"));
    cbUF->addItems(itensUF());
    // No state is chosen at first, which makes currentText() empty and lets validaPasso1 detect
    // the missing choice. It is set before the connect below, so cbUFChange does not run during
    // construction.
    cbUF->setCurrentIndex(-1);
    tsPasso1->layout()->addWidget(cbUF);
    rotulo(tsPasso1, wzTxt("Informe a sua Inscrição Estadual (apenas números)"));
    edtIE = new QLineEdit(tsPasso1);
    edtIE->setObjectName(QStringLiteral("edtIE"));
    edtIE->setMaxLength(14);
    // The letter keys are refused; anything else is checked on "Próximo".
    edtIE->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^A-Za-z]*")), edtIE));
    tsPasso1->layout()->addWidget(edtIE);
    stAviso1 = novoAviso(tsPasso1, "stAviso1");

    tsPasso2 = pagina("tsPasso2");
    rotulo(tsPasso2, wzTxt("Informe o seu usuário "));
    edtLogin = new QLineEdit(tsPasso2);
    edtLogin->setObjectName(QStringLiteral("edtLogin"));
    tsPasso2->layout()->addWidget(edtLogin);
    rotulo(tsPasso2, wzTxt("Informe a sua senha"));
    edtSenha = new QLineEdit(tsPasso2);
    edtSenha->setObjectName(QStringLiteral("edtSenha"));
    edtSenha->setEchoMode(QLineEdit::Password);
    tsPasso2->layout()->addWidget(edtSenha);
    rotulo(tsPasso2, wzTxt("Para continuar é necessário que seja informado seu usuário e senha previamente cadastrados na Vesmarque."));
    stAviso2 = novoAviso(tsPasso2, "stAviso2");

    tsPasso3 = pagina("tsPasso3");
    rotulo(tsPasso3, wzTxt("Para continuar é necessária uma identificação por certificado digital. Você deve ter o certificado da "
                           "empresa ou de um dos sócios com função gerencial ou do contador responsável. Para continuar clique em "
                           "próximo."));
    stAviso3 = novoAviso(tsPasso3, "stAviso3");

    tsPasso4 = pagina("tsPasso4");
    stAviso4 = novoAviso(tsPasso4, "stAviso4");

    // The order matters: cbUFChange shows or hides the notice of the first page, and edtIEChange
    // then reads that notice to decide on the button. Swapped, the button would follow the
    // previously chosen state.
    connect(cbUF, &QComboBox::currentIndexChanged, this, [this] {
        cbUFChange();
        edtIEChange();
    });
    // textEdited fires for typing by the user but not for setText, so code that fills these fields
    // must call the matching handler itself to refresh the button.
    connect(edtIE, &QLineEdit::textEdited, this, [this] { edtIEChange(); });
    connect(edtLogin, &QLineEdit::textEdited, this, [this] { edtLoginSenhaChange(); });
    connect(edtSenha, &QLineEdit::textEdited, this, [this] { edtLoginSenhaChange(); });

    // A fresh signing client each time, configured as the capsules' one.
    Assinar = [](const QString &pTexto) { return TdmGerMidia::novoAssinador(QStringLiteral("TAVIR")).assinarString(pTexto); };
}

TfrmWizardBaixarDadosCadastrais::~TfrmWizardBaixarDadosCadastrais() = default;

// Starts a run with no page to go back to and with the button disabled; choosing a state and
// typing a registration enable it through edtIEChange. The base class runs first, so its own setup
// cannot undo these two settings.
void TfrmWizardBaixarDadosCadastrais::FormShow()
{
    TfrmGenWizard::FormShow();
    pilhaPassos.clear();
    btProximo->setEnabled(false);
}

// Maps a page index to its notice. Any index other than 0, 1 or 2 falls to the notice of the last
// page, so a new page needs its own case here.
QLabel *TfrmWizardBaixarDadosCadastrais::aviso(int pPasso) const
{
    switch (pPasso) {
    case 0:
        return stAviso1;
    case 1:
        return stAviso2;
    case 2:
        return stAviso3;
    default:
        return stAviso4;
    }
}

// Sets the colour back from the form's palette each time, because the same label may still be red
// from an earlier avisa.
void TfrmWizardBaixarDadosCadastrais::informa(int pPasso, const QString &pTexto)
{
    QLabel *a = aviso(pPasso);
    QPalette p = a->palette();
    p.setColor(QPalette::WindowText, palette().color(QPalette::WindowText));
    a->setPalette(p);
    a->setText(pTexto);
    a->show();
}

// Disables the forward button as part of the warning. A caller that wants to allow another try
// must enable the button after this call, as the signature page does.
void TfrmWizardBaixarDadosCadastrais::avisa(int pPasso, const QString &pTexto)
{
    QLabel *a = aviso(pPasso);
    QPalette p = a->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    a->setPalette(p);
    a->setText(pTexto);
    a->show();
    btProximo->setEnabled(false);
}

void TfrmWizardBaixarDadosCadastrais::ocultaAviso(int pPasso)
{
    aviso(pPasso)->hide();
}

// Loads the settings of the chosen state and shows on the first page whether the download exists
// there. ConfigUF ends up null when no state is chosen or when its settings cannot be read;
// btProximoClick relies on validaPasso1 to stop those cases before it dereferences the pointer.
void TfrmWizardBaixarDadosCadastrais::cbUFChange()
{
    const QString uf = cbUF->currentText().left(2);
    // The old settings are dropped before anything can return or fail, so UFContribuinte is never
    // paired with the settings of another state.
    ConfigUF.reset();
    UFContribuinte = uf;
    if (uf.isEmpty())
        return;
    // Unreadable settings are not reported as an error of their own: ConfigUF stays null, and the
    // user sees the same notice as for a state that does not offer the download.
    try {
        ConfigUF = TConfiguracaoUF::ObterConfiguracaoUf(uf);
    } catch (const TavirError &) {
        ConfigUF.reset();
    }
    if (ConfigUF && ConfigUF->MecanismoObterDadosContribuinte.trimmed().toUpper() == QLatin1String("S"))
        ocultaAviso(0);
    else
        avisa(0, wzTxt("Funcionalidade não disponível para o estado selecionado."));
}

// Needs a registration, a state and no standing notice. isHidden() reports the label's own flag,
// whereas isVisible() would also be false whenever the page or the window is not on screen.
void TfrmWizardBaixarDadosCadastrais::edtIEChange()
{
    btProximo->setEnabled(!edtIE->text().trimmed().isEmpty() && !cbUF->currentText().trimmed().isEmpty() && stAviso1->isHidden());
}

// Blank-only text counts as missing in both fields, the same test btProximoClick repeats before
// leaving the page.
void TfrmWizardBaixarDadosCadastrais::edtLoginSenhaChange()
{
    btProximo->setEnabled(!edtLogin->text().trimmed().isEmpty() && !edtSenha->text().trimmed().isEmpty());
}

// Checks from the cheapest to the dearest and stops at the first failure, showing its notice on
// page 0. Returning true guarantees a non-null ConfigUF, which btProximoClick and
// baixaDadosCadastrais dereference without testing.
bool TfrmWizardBaixarDadosCadastrais::validaPasso1()
{
    if (cbUF->currentText().trimmed().isEmpty()) {
        avisa(0, wzTxt("Selecione o estado"));
        return false;
    }
    if (!ConfigUF || ConfigUF->MecanismoObterDadosContribuinte.trimmed().toUpper() != QLatin1String("S")) {
        avisa(0, wzTxt("Funcionalidade não disponível para o estado selecionado"));
        return false;
    }
    const QString ie = edtIE->text().trimmed();
    if (ie.isEmpty()) {
        avisa(0, wzTxt("Informe a inscrição estadual"));
        return false;
    }
    if (!validaInscricaoEstadual(UFContribuinte, ie)) {
        avisa(0, wzTxt("Inscrição estadual invalida"));
        return false;
    }
    // The database is asked last, when the number already has a valid form for the state. A
    // taxpayer already registered under it ends the assistant's path here, before any
    // identification is requested.
    trabalho::TComando cmd(m_dm.sqlCon);
    if (cmd.existe(QStringLiteral("select * from CONTRIBUINTE where IE = :IE"), {{"IE", FbValue(ie)}})) {
        avisa(0, wzTxt("Já existe um contribuinte cadastrado com a inscrição estadual informada"));
        return false;
    }
    return true;
}

// The page being left is pushed before mostraPasso changes passoAtual(). With mechanism "L" the
// stack grows to {0} and then {0, 1}; with "N" it is {0} and the last page opens at once. Arriving
// at the last page starts the download within this same call.
void TfrmWizardBaixarDadosCadastrais::avanca(int pPasso)
{
    pilhaPassos.push_back(passoAtual());
    mostraPasso(pPasso);
    // Removes a notice left from an earlier visit. It must come before the download, which shows
    // its own result in the notice of the last page.
    ocultaAviso(pPasso);
    if (pPasso != qtdPassos() - 1)
        return;
    try {
        baixaDadosCadastrais();
    } catch (const TavirError &e) {
        // A library or mapping failure: its message, and only back or cancel from here.
        flgErroNaConsulta = true;
        btAnterior->setEnabled(true);
        btProximo->setEnabled(false);
        MessageBox(this, e.message(), QString(), TIconeMensagem::Erro);
    }
}

// Chooses the route from the identification mechanism of the state: "C" goes through pages 0, 2,
// 3, "L" through 0, 1, 3 and "N" straight from 0 to 3. An unknown letter stays on page 0 with a
// warning. On the last page the button closes the assistant.
void TfrmWizardBaixarDadosCadastrais::btProximoClick()
{
    switch (passoAtual()) {
    case 0: {
        if (!validaPasso1())
            return;
        const QString mecanismo = ConfigUF->MecanismoIdentificacaoConsultarCadastro.trimmed().toUpper();
        if (mecanismo == QLatin1String("C")) {
            avanca(2);
        } else if (mecanismo == QLatin1String("L")) {
            avanca(1);
            // The fields may be empty or still filled from an earlier visit, so the button is
            // worked out again for the page just shown.
            edtLoginSenhaChange();
        } else if (mecanismo == QLatin1String("N")) {
            avanca(3);
        } else {
            avisa(0, wzTxt("Mecanismo de Identificação para obter dados cadastrais desconhecido."));
        }
        return;
    }
    case 1:
        if (edtLogin->text().trimmed().isEmpty()) {
            avisa(1, wzTxt("Informe o seu usuário"));
            return;
        }
        if (edtSenha->text().trimmed().isEmpty()) {
            avisa(1, wzTxt("Informe a sua senha"));
            return;
        }
        // A signature obtained on an earlier pass through the certificate page must not travel
        // with a request identified by login.
        fAssinatura.clear();
        avanca(3);
        return;
    case 2: {
        // Disabled while the signer runs, so the step cannot be started a second time meanwhile.
        btProximo->setEnabled(false);
        // An unset Assinar gives an empty text, which is handled exactly like a signature that
        // could not be obtained.
        fAssinatura = Assinar ? Assinar(edtIE->text()) : QString();
        if (fAssinatura.isEmpty()) {
            avisa(2, wzTxt("Não foi possível obter a assinatura digital"));
            // avisa has just disabled the button; it is enabled again so the user can retry the
            // signature without leaving the page.
            btProximo->setEnabled(true);
            return;
        }
        avanca(3);
        return;
    }
    default:
        // "&Finalizar": no cancel question.
        TfrmGenWizard::btProximoClick();
        fechaSemPerguntar();
    }
}

// Returns to the page actually visited before, not to the index below: after the route 0, 2, 3 it
// shows 2 and then 0. Once the stack is empty the button is disabled, as there is nothing left to
// go back to.
void TfrmWizardBaixarDadosCadastrais::btAnteriorClick()
{
    btProximo->setEnabled(true);
    // Must run before mostraPasso, while passoAtual() still names the page being left.
    ocultaAviso(passoAtual());
    if (!pilhaPassos.empty()) {
        const int anterior = pilhaPassos.back();
        pilhaPassos.pop_back();
        mostraPasso(anterior);
    } else {
        TfrmGenWizard::btAnteriorClick();
    }
    btAnterior->setEnabled(!pilhaPassos.empty());
}

// Builds the request from the fields of the earlier pages, sends it and shows the outcome on the
// last page. Errors raised as TavirError are left to avanca; a refusal by the service arrives as a
// non-zero code in the reply and is handled here.
void TfrmWizardBaixarDadosCadastrais::baixaDadosCadastrais()
{
    TfrmMsgEsperaContextoValidacao::ShowMsgEspera(wzTxt("Baixando dados cadastrais, aguarde..."));
    // Its destructor hides the wait message on every way out, including an exception from the
    // transmission or from reading the reply.
    struct Esconde
    {
        ~Esconde() { TfrmMsgEsperaContextoValidacao::HideMsgEspera(); }
    } esconde;
    TCabecalhoXML cabecalho;
    cabecalho.versao = QStringLiteral("01.00");
    TDadosObterDadosCadastraisXML pedido;
    pedido.Ie = edtIE->text().trimmed();
    pedido.Uf = UFContribuinte;
    pedido.login->usuario = edtLogin->text().trimmed();
    pedido.login->senha = edtSenha->text();
    pedido.Assinatura = fAssinatura;
    pedido.app->nome = QStringLiteral("TAVIR");
    pedido.app->versao = TDM::getVersaoFormatada();
    std::unique_ptr<TInterfaceTransmissor> transmissor = TConfiguracaoUF::ObterConfigIntefaceTransmisssao(*ConfigUF);
    // The raw reply is stored before it is read, so it is also kept when the reply carries an
    // error code. flgErroNaConsulta is what tells the two outcomes apart.
    retornoDadosCadastraisXML = transmissor->consultarDadosCadastrais(UFContribuinte, cabecalho.geraXML(), pedido.geraXML());
    TRetornoObterDadosCadastraisXML retorno;
    retorno.carregaXML(retornoDadosCadastraisXML);
    if (retorno.Retorno->cod != 0) {
        flgErroNaConsulta = true;
        avisa(3, wzTxt("Erro ao tentar baixar os dados cadastrais ") + QLatin1Char('\r') + wzTxt("Código do erro: ") +
                     QString::number(retorno.Retorno->cod) + QLatin1Char('\r') + wzTxt("Erro: ") + retorno.Retorno->msg);
        btAnterior->setEnabled(true);
        btProximo->setEnabled(false);
    } else {
        flgErroNaConsulta = false;
        informa(3, wzTxt("Dados cadastrais baixados com sucesso, clique em Finalizar para visualizar e complementar os dados."));
        // After a successful download the only way forward is to finish. These button states are
        // set after avanca has called mostraPasso, so the change of page cannot overwrite them.
        btAnterior->setEnabled(false);
        btProximo->setEnabled(true);
    }
}

} // namespace tavir
