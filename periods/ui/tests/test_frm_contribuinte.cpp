// The taxpayer register over a started data module and a real database file: the confirm check's
// critiques, the other-state page, the protected state passwords, the confirmation in one
// transaction, the deletion with the taxpayer's new periods and the new-profile dialog.

#include "database/datamodules/dm_combos.h"
#include "database/datamodules/tests/inicio_teste.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/framework/colecao_forms.h"
#include "periods/ui/frm_contribuinte.h"
#include "platform/ui/app_key_event.h"
#include "platform/ui/editores_dados.h"
#include "platform/ui/dialogos.h"
#include "rules/inscricao_estadual.h"
#include "util/check_digits.h"
#include "util/ini_file.h"
#include "util/protecao_dados.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QAbstractItemView>
#include <QTableView>

#include <QApplication>
#include <QDir>

#include <cstdlib>
#include <map>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace tavir::test {
namespace {

// Documents with correct check digits, shared by the tests. The critiques test asserts their
// validity first, so a fault in a validator is not mistaken for one in the form.
const QString kCNPJ = QStringLiteral("11222333000181");
const QString kCPF = QStringLiteral("52998224725");
const QString kIESP = QStringLiteral("110042490114");

// An inscription of the unit made valid by its last digits, tried in turn.
QString ieValida(const QString &uf, const QString &base, int digitos)
{
    // Ten to the power of the digits asked for: 2 gives 100, so the endings 00 to 99 are tried.
    int limite = 1;
    for (int i = 0; i < digitos; ++i)
        limite *= 10;
    for (int n = 0; n < limite; ++n) {
        // The number is padded with zeros to keep the length fixed: 7 with two digits becomes 07.
        // An unpadded one would change the inscription's length and not just its check digits.
        const QString ie = base + QStringLiteral("%1").arg(n, digitos, 10, QLatin1Char('0'));
        if (validaInscricaoEstadual(uf, ie))
            return ie;
    }
    // Empty when no ending fits, which callers that depend on it can assert on.
    return QString();
}

// The same base with last digits the unit's check refuses.
QString ieInvalida(const QString &uf, const QString &base, int digitos)
{
    int limite = 1;
    for (int i = 0; i < digitos; ++i)
        limite *= 10;
    // The first refused ending wins. As a rule it comes at once, since few endings of a base are
    // right.
    for (int n = 0; n < limite; ++n) {
        const QString ie = base + QStringLiteral("%1").arg(n, digitos, 10, QLatin1Char('0'));
        if (!validaInscricaoEstadual(uf, ie))
            return ie;
    }
    return QString();
}

// Types a text into an editor key by key, as a user would.
void digita(QLineEdit *e, const QString &texto)
{
    for (QChar c : texto) {
        // The key code is 0 and just the text counts. Sending key events, unlike setText, passes
        // through the editor's own filtering of characters and marks the text as changed by a
        // user.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(e, &press);
    }
}

// Selects all and presses Delete, so that the editor sees a user's change, which is how the form
// tells an emptied password from an untouched one.
void apaga(QLineEdit *e)
{
    e->selectAll();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(e, &del);
}

// Qt takes a plain function as message handler, with no captured state, so the list to fill and
// the handler to call next have to be kept here.
QtMessageHandler g_anterior = nullptr;
QStringList *g_log = nullptr;
void registraLog(QtMsgType t, const QMessageLogContext &c, const QString &m)
{
    // Null while no test is collecting. Each message still goes on to the earlier handler, so the
    // test output loses nothing.
    if (g_log)
        g_log->append(m);
    if (g_anterior)
        g_anterior(t, c, m);
}

// Shared ground of the register's tests: a started data module, the lookup lists, a catalogue
// entry for the form and hooks in place of dialogs and of the table of state mechanisms. Tests
// mostly write straight to the datasets and use the form's click methods to drive it.
class Cadastro : public Inicio
{
protected:
    void SetUp() override
    {
        Inicio::SetUp();
        // Nothing below works without a started data module, so a failed start ends the set-up
        // here.
        ASSERT_TRUE(inicia());
        // Queued answers are used first. After that a box with just Ok gets Ok and any other gets
        // Sim, so by default questions such as the one before a deletion are accepted.
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.texto;
            if (!respostas.isEmpty())
                return respostas.takeFirst();
            return p.botoes == TBotoesMensagem::Ok ? TRespostaMensagem::Ok : TRespostaMensagem::Sim;
        });
        combos = std::make_unique<TDMCombos>(dm.get());
        combos->DataModuleCreate();
        // The home state's municipality as the full list carries it (the functions come with the layout).
        TMemData *municipios = combos->Lista(QStringLiteral("mdtMunicipio"));
        ASSERT_NE(municipios, nullptr);
        // Filed under the UF DV, the code the home state cases use. Without it those cases would
        // also get the critique of a municipality missing from the list.
        municipios->Append();
        municipios->FieldByName(QStringLiteral("CODMUNICIPIO")).setAsInteger(2611606);
        municipios->FieldByName(QStringLiteral("DESCRICAO")).setAsString(QStringLiteral("Recife"));
        municipios->FieldByName(QStringLiteral("UF")).setAsString(QStringLiteral("DV"));
        municipios->Post();
        catalogo.SetDM(dm.get());
        catalogo.SetDMFiltro(combos.get());
        // The catalogue owns the entry and entrada merely points at it, so it must not be deleted
        // here.
        entrada = &catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, 1));
        entrada->TituloForm = QStringLiteral("Contribuinte");
        entrada->NomeCDS = QStringLiteral("cdsContribuinte");
        // No period is opened in these tests, so the entry does not demand one, nor does it object
        // to a blocked one.
        entrada->ExigeMovimentoAberto = false;
        entrada->CriticaMovimentoBloqueado = false;
        // Fixes how each state identifies the taxpayer, so the tests depend on no outside table.
        // MG, SP and BA get L, which opens login and password; RJ gets C, which takes no login;
        // the others get N.
        TfrmContribuinte::MecanismoIdentificacao() = [](const QString &uf) {
            if (uf == QLatin1String("MG") || uf == QLatin1String("SP") || uf == QLatin1String("BA"))
                return QStringLiteral("L");
            if (uf == QLatin1String("RJ"))
                return QStringLiteral("C");
            return QStringLiteral("N");
        };
        // Answers in place of the dialog with whatever period the test has put in
        // periodoNovoPerfil.
        TfrmContribuinte::PerguntaPeriodoNovoPerfil() = [this](QWidget *) { return periodoNovoPerfil; };
    }
    void TearDown() override
    {
        // The form holds pointers to the lists and the data module, and the lists were built over
        // the data module, so they go in that order: form, lists, base.
        form.reset();
        TfrmContribuinte::MecanismoIdentificacao() = nullptr;
        setRespondedorMensagens(anterior);
        combos.reset();
        Inicio::TearDown();
    }

    TfrmContribuinte &mostra(int codigo = 1)
    {
        // The earlier form is destroyed before the new one is built. A reference returned by a
        // previous call is dead from here on, which is why tests take the new one.
        form.reset();
        // The menu code must be in the entry before setConfiguracoes hands it to the form, which
        // picks its first page or state from it.
        entrada->IDFormularioAux = codigo;
        form = std::make_unique<TfrmContribuinte>(*dm, combos.get());
        // Today is fixed at 15 March 2024, so the profile made for the current month has known
        // dates, 1 to 31 March.
        form->Hoje = [] { return QDate(2024, 3, 15); };
        form->setConfiguracoes(entrada);
        form->show();
        QApplication::processEvents();
        return *form;
    }

    TField &campo(const char *n) { return dm->cdsContribuinte.FieldByName(QLatin1String(n)); }
    TField &contador(const char *n) { return dm->cdsContador.FieldByName(QLatin1String(n)); }

    //! A new taxpayer of São Paulo with every required field.
    void novoValido(const QString &ie = kIESP)
    {
        // Goes through the form's own action so that the new row gets its defaults. The country is
        // one of them: it is not filled in below, yet the row passes the check.
        form->NavItemNovoClick();
        ASSERT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsInsert);
        campo("NOME_EMPR").setAsString(QStringLiteral("Comercial Exemplo Ltda"));
        campo("CNPJ").setAsString(kCNPJ);
        campo("IE").setAsString(ie);
        // Written to the dataset without leaving the UF editor. The form has not yet noticed a new
        // UF, so the municipality set next is not cleared.
        campo("UF").setAsString(QStringLiteral("SP"));
        campo("COD_MUN").setAsInteger(3550308);
        campo("ENDE").setAsString(QStringLiteral("Avenida Paulista"));
        campo("NUM").setAsString(QStringLiteral("1000"));
        campo("BAIRRO").setAsString(QStringLiteral("Bela Vista"));
        campo("FONE").setAsString(QStringLiteral("1133334444"));
        campo("NOME_RESP").setAsString(QStringLiteral("Maria da Silva"));
        campo("CPF_RESP").setAsString(kCPF);
        campo("COD_ASSIN").setAsInteger(203);
        // The postal code is an editor's text and not a field: it is kept as eight digits with the
        // leading zero, and reaches the row as a number through gravaCEPs.
        form->edtCEP->setText(QStringLiteral("01310100"));
    }

    // Just the texts of the critiques, in the order the check raised them. Tests compare the whole
    // list, so an extra or swapped critique fails as well.
    QStringList mensagens() const
    {
        QStringList out;
        for (const auto &[c, m] : form->Criticas())
            out << m;
        return out;
    }

    QStringList consulta(const QString &sql) { return coluna(sql); }
    // No row or a null reads as an empty text and so as 0.
    int contagem(const QString &sql) { return coluna(sql).value(0).toInt(); }

    TColecaoForms catalogo;
    TConfigForm *entrada = nullptr;
    std::unique_ptr<TDMCombos> combos;
    std::unique_ptr<TfrmContribuinte> form;
    QStringList caixas;
    QList<TRespostaMensagem> respostas;
    TRespondedorMensagens anterior;
    QString periodoNovoPerfil;
};

TEST_F(Cadastro, CriticasNaOrdemDaVerificacao)
{
    ASSERT_TRUE(validaInscricaoEstadual(QStringLiteral("SP"), kIESP));
    ASSERT_TRUE(validaCNPJ(kCNPJ));
    ASSERT_TRUE(validaCPF(kCPF));
    // Seven digits and two check digits, refused by the state's rule. The assertions below also
    // make sure that the plain nine digit rule refuses it, since the case expects one critique
    // from each.
    const QString ieDV = ieInvalida(QStringLiteral("DV"), QStringLiteral("1234567"), 2);
    ASSERT_EQ(ieDV.size(), 9);
    ASSERT_FALSE(validaIENoveDigitos(ieDV));
    TfrmContribuinte &f = mostra();
    // Another taxpayer already holds this inscription.
    const QString ieOutro = ieValida(QStringLiteral("SP"), QStringLiteral("1100424900"), 2);
    // Inserted in the database without passing through the dataset, under number 900, which the
    // cleaning between cases spares. It is what the duplicate case runs into.
    executa({QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, IE, UF) values (900, 'Outro', '%1', 'SP')").arg(ieOutro)});

    const QString cepNulo = QStringLiteral("Este campo não pode ser nulo.");
    const QString curto = QStringLiteral("A quantidade de caracteres é inferior à mínima requerida.");
    const QString zeros = QStringLiteral("Este campo deve ter um conteúdo diferente de '00000000'.");
    // One change to a valid taxpayer and the exact critiques it must give, in order. An empty list
    // means that the confirmation has to save the row.
    struct Caso
    {
        const char *nome;
        std::function<void()> altera;
        QStringList esperadas;
    };
    const std::vector<Caso> casos = {
        {"válido", [] {}, {}},
        {"tudo vazio",
         [&] {
             // PAIS is cleared as well because a new row already brings it filled. Without that
             // its critique could not appear.
             for (const char *n : {"NOME_EMPR", "CNPJ", "IE", "UF", "COD_MUN", "ENDE", "NUM", "BAIRRO", "FONE", "NOME_RESP", "CPF_RESP",
                                   "COD_ASSIN", "PAIS"})
                 campo(n).Clear();
             f.edtCEP->clear();
         },
         {QStringLiteral("O Nome da Empresa precisa ser preenchido"), QStringLiteral("O CNPJ precisa ser preenchido"),
          QStringLiteral("A Inscrição Estadual precisa ser preenchida"), cepNulo, QStringLiteral("O Endereço precisa ser preenchido"),
          QStringLiteral("O Número do Endereço precisa ser preenchido"), QStringLiteral("O Bairro precisa ser preenchido"),
          QStringLiteral("A UF - Unidade Federativa precisa ser preenchida"), QStringLiteral("O País precisa ser preenchido"),
          QStringLiteral("O Nome do Responsável precisa ser preenchido"),
          QStringLiteral("A quantidade de caracteres é inferior à mínima requerida (8)."),
          QStringLiteral("O CPF do Responsável precisa ser preenchido"),
          QStringLiteral("O Telefone do Contribuinte em Dados cadastrais precisa ser preenchido"),
          QStringLiteral("A UF - Unidade Federativa é inválida. Selecione uma opção da lista."),
          QStringLiteral("O Município informado é inválido. Selecione uma opção da lista."),
          QStringLiteral("O Código do Assinante informado em Responsável é inválido. Selecione uma opção da lista.")}},
        {"inscrição fictícia sem conferir documentos",
         [&] {
             // With the inscription of twelve ones the documents are not checked: a CNPJ of 123
             // and a CPF of 1 go through and the row is saved.
             campo("IE").setAsString(QStringLiteral("111111111111"));
             campo("CNPJ").setAsString(QStringLiteral("123"));
             campo("CPF_RESP").setAsString(QStringLiteral("1"));
         },
         {}},
        {"inscrição fictícia ainda exige os campos",
         [&] {
             // The same inscription does not free the required fields. The two blanks in BAIRRO
             // count as nothing filled in.
             campo("IE").setAsString(QStringLiteral("111111111111"));
             campo("NOME_EMPR").Clear();
             campo("BAIRRO").setAsString(QStringLiteral("  "));
         },
         {QStringLiteral("O Nome da Empresa precisa ser preenchido"), QStringLiteral("O Bairro precisa ser preenchido")}},
        {"inscrição com formato errado", [&] { campo("IE").setAsString(QStringLiteral("110042490115")); },
         {QStringLiteral("O conteúdo informado não atende a regra de formatação deste campo")}},
        {"estado de origem com nove dígitos errados",
         [&] {
             // The municipality changes along with the UF, because the list check wants both to
             // agree and would otherwise add a critique of its own.
             campo("UF").setAsString(QStringLiteral("DV"));
             campo("COD_MUN").setAsInteger(2611606);
             campo("IE").setAsString(ieDV);
         },
         {QStringLiteral("O conteúdo informado não atende a regra de formatação deste campo"),
          QStringLiteral("A Inscrição Estadual informada é inválida")}},
        {"estado de origem com nove dígitos iguais",
         [&] {
             // Nine equal digits are let through in the home state, although nine wrong digits are
             // refused twice in the case above.
             campo("UF").setAsString(QStringLiteral("DV"));
             campo("COD_MUN").setAsInteger(2611606);
             campo("IE").setAsString(QStringLiteral("999999999"));
         },
         {}},
        {"estado de origem ISENTO",
         [&] {
             // ISENTO is no inscription for the taxpayer's own register: it gives the format
             // critique alone, not the second one about an invalid inscription.
             campo("UF").setAsString(QStringLiteral("DV"));
             campo("COD_MUN").setAsInteger(2611606);
             campo("IE").setAsString(QStringLiteral("ISENTO"));
         },
         {QStringLiteral("O conteúdo informado não atende a regra de formatação deste campo")}},
        {"CEP zerado", [&] { f.edtCEP->setText(QStringLiteral("00000000")); }, {zeros}},
        {"CEP de sete dígitos", [&] { f.edtCEP->setText(QStringLiteral("1234567")); }, {curto}},
        {"CEP vazio", [&] { f.edtCEP->setText(QString()); }, {cepNulo}},
        {"CEP da caixa postal zerado", [&] { f.edtCEP_CP->setText(QStringLiteral("00000000")); }, {zeros}},
        {"IM e NIRE curtos",
         [&] {
             // Both fall short of their minimum: IM has 3 of 4 characters. NIRE has 13 characters
             // as typed but just 10 digits without the blanks, one less than the 11 required, so
             // the blanks must not be counted.
             campo("IM").setAsString(QStringLiteral("123"));
             campo("NIRE").setAsString(QStringLiteral("1234 5678 9 0"));
         },
         {QStringLiteral("A quantidade de caracteres é inferior a mínima requerida(4)."),
          QStringLiteral("A quantidade de caracteres é inferior a mínima requerida (11)")}},
        {"documentos inválidos",
         [&] {
             // The valid numbers with the last digit raised by one, 81 to 82 and 25 to 26: right
             // in length, wrong in check digit.
             campo("CNPJ").setAsString(QStringLiteral("11222333000182"));
             campo("CPF_RESP").setAsString(QStringLiteral("52998224726"));
         },
         {QStringLiteral("O CNPJ informado é inválido"), QStringLiteral("O CPF do Responsável que foi informado é inválido")}},
        {"inscrição já cadastrada", [&] { campo("IE").setAsString(ieOutro); }, {QStringLiteral("Inscrição Estadual já cadastrada!")}},
        {"telefone do contador sozinho",
         [&] { contador("FONE").setAsString(QStringLiteral("1144445555")); },
         {QStringLiteral("O Código do Assinante informado em Contabilista é inválido. Selecione uma opção da lista."),
          QStringLiteral("O Nome do contador precisa ser preenchido"), QStringLiteral("O CPF do contador precisa ser preenchido"),
          QStringLiteral("O CRC do contador precisa ser preenchido"), QStringLiteral("A UF do contador precisa ser preenchida"),
          QStringLiteral("O município do contador precisa ser preenchido")}},
        {"telefone do contador sem o município do contribuinte",
         [&] {
             // One filled field is enough to make the accountant's other fields required. Here the
             // taxpayer's own municipality is missing too, which gives both the required critique
             // and the list one, ahead of the accountant's.
             contador("FONE").setAsString(QStringLiteral("1144445555"));
             campo("COD_MUN").Clear();
         },
         {QStringLiteral("O Município precisa ser preenchido"),
          QStringLiteral("O Município informado é inválido. Selecione uma opção da lista."),
          QStringLiteral("O Código do Assinante informado em Contabilista é inválido. Selecione uma opção da lista."),
          QStringLiteral("O Nome do contador precisa ser preenchido"), QStringLiteral("O CPF do contador precisa ser preenchido"),
          QStringLiteral("O CRC do contador precisa ser preenchido"), QStringLiteral("A UF do contador precisa ser preenchida"),
          QStringLiteral("O município do contador precisa ser preenchido")}},
    };
    // The accountant filled in full, with the CRC of each case.
    const auto contadorCompleto = [&](const QString &crc) {
        // Fills each field the accountant's check asks for, so that in the cases below the CRC or
        // the postal code is the one thing that can be wrong.
        contador("NOME").setAsString(QStringLiteral("João Contador"));
        contador("CPF").setAsString(QStringLiteral("11144477735"));
        contador("CRC").setAsString(crc);
        contador("COD_ASSIN").setAsInteger(900);
        contador("UF").setAsString(QStringLiteral("SP"));
        contador("COD_MUN").setAsString(QStringLiteral("3509502"));
        contador("FONE").setAsString(QStringLiteral("1933332222"));
    };
    // EX in place of a state is refused although the rest of the number has the right form, and so
    // is a number without its ending.
    std::vector<Caso> crcs = {
        {"CRC válido", [&] { contadorCompleto(QStringLiteral("SP-123456/O-1")); }, {}},
        {"CRC do exterior", [&] { contadorCompleto(QStringLiteral("EX-123456/O-1")); },
         {QStringLiteral("O CRC do contador que foi informado é inválido")}},
        {"CRC curto", [&] { contadorCompleto(QStringLiteral("SP-12345")); }, {QStringLiteral("O CRC do contador que foi informado é inválido")}},
        {"CEP do contador zerado",
         [&] {
             contadorCompleto(QStringLiteral("SP-123456/O-1"));
             f.edtContCEP->setText(QStringLiteral("00000000"));
         },
         {zeros}},
    };
    std::vector<Caso> todos = casos;
    todos.insert(todos.end(), crcs.begin(), crcs.end());
    for (const Caso &c : todos) {
        SCOPED_TRACE(c.nome);
        // Each case begins from a fresh valid row, so the critiques come from its own change and
        // not from a former case.
        novoValido();
        c.altera();
        // Emptied so that the last box looked at below is the one from this confirmation.
        caixas.clear();
        f.NavItemConfirmarClick();
        EXPECT_EQ(mensagens(), c.esperadas);
        if (c.esperadas.isEmpty()) {
            EXPECT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('|')).toStdString();
            // Saved: the next case starts over with a clean register.
            executa({QStringLiteral("delete from PERFIL where CONTRIBUINTE <> 900"), QStringLiteral("delete from CONTADOR"),
                     QStringLiteral("delete from CONTRIBUINTE where CONTRIBUINTE <> 900")});
            // The rows were deleted in the database without the dataset knowing, so it is closed
            // and opened again to read what is left. A case that kept the old row would meet the
            // duplicate critique.
            dm->cdsContribuinte.Close();
            dm->cdsContribuinte.Open();
        } else {
            // A refused confirmation keeps the row open for correction, gives one general box and
            // turns to the page that lists the critiques.
            EXPECT_NE(dm->cdsContribuinte.State(), TDataSetState::dsBrowse);
            ASSERT_FALSE(caixas.isEmpty());
            EXPECT_EQ(caixas.last(), QStringLiteral("Preenchimento incorreto dos campos.\r\nVerifique a guia Erros de Preenchimento."));
            EXPECT_EQ(f.PgcPage->currentWidget(), f.Edicao.TshErrosValidacao);
            // Drops the refused row, so that the next case can start a new one from the browsing
            // state.
            f.NavItemCancelarClick();
        }
    }
    EXPECT_EQ(contagem(QStringLiteral("select count(*) from CONTRIBUINTE")), 1) << "only the other taxpayer remains";
}

TEST_F(Cadastro, ConfirmarGravaTudoNumaTransacaoEOPerfilDoMes)
{
    TfrmContribuinte &f = mostra();
    novoValido();
    // The key is already there while the row is still new; the profile and the accountant are
    // looked up by it after the save.
    const int chave = campo("CONTRIBUINTE").AsInteger();
    contador("NOME").setAsString(QStringLiteral("João Contador"));
    contador("CPF").setAsString(QStringLiteral("11144477735"));
    contador("CRC").setAsString(QStringLiteral("SP-123456/O-1"));
    contador("COD_ASSIN").setAsInteger(900);
    contador("UF").setAsString(QStringLiteral("SP"));
    contador("COD_MUN").setAsString(QStringLiteral("3509502"));
    contador("FONE").setAsString(QStringLiteral("1933332222"));
    TBlocoUF *mg = f.bloco(QStringLiteral("MG"));
    ASSERT_NE(mg, nullptr);
    // Nine digits more than the check needs are fixed in the base, and just the last two are
    // searched for.
    const QString ieMG = ieValida(QStringLiteral("MG"), QStringLiteral("06230790400"), 2);
    ASSERT_FALSE(ieMG.isEmpty());
    // The box is ticked before the text is set because the unit's editors are closed until then.
    mg->chk->click();
    mg->dbEdt->setText(ieMG);
    // A failure while the rows are written (the accountant's table refuses this name) leaves nothing.
    executa({QStringLiteral("create exception E_RECUSA 'recusado'"),
             QStringLiteral("create trigger T_RECUSA for CONTADOR before insert as begin if (new.NOME = 'Recusado') then "
                            "exception E_RECUSA; end")});
    // The trigger raises an exception for this name. The form's check accepts it, so the failure
    // happens in the database, while the rows are being written.
    contador("NOME").setAsString(QStringLiteral("Recusado"));
    f.NavItemConfirmarClick();
    // The row was new, but after the failed save it is left in edit and not in insert. The second
    // confirmation must nevertheless insert it, which the query on IE proves.
    EXPECT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsEdit) << "the form stays in edit";
    EXPECT_EQ(contagem(QStringLiteral("select count(*) from CONTRIBUINTE")), 0);
    EXPECT_EQ(contagem(QStringLiteral("select count(*) from PERFIL")), 0);
    EXPECT_EQ(contagem(QStringLiteral("select count(*) from INSCRICOESSUBSTITUTAS")), 0);
    contador("NOME").setAsString(QStringLiteral("João Contador"));
    f.NavItemConfirmarClick();
    ASSERT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(consulta(QStringLiteral("select IE from CONTRIBUINTE")), QStringList{kIESP});
    // The four indicators start at 1 and IND_ISS stays null. The coalesce keeps that null from
    // turning the whole joined text into null.
    EXPECT_EQ(consulta(QStringLiteral("select IND_PETR || IND_IMUN || IND_QAF || IND_REC || coalesce(IND_ISS, 'nulo') from CONTRIBUINTE")),
              QStringList{QStringLiteral("1111nulo")});
    EXPECT_EQ(consulta(QStringLiteral("select NOME from CONTADOR where CONTRIBUINTE = %1").arg(chave)), QStringList{QStringLiteral("João Contador")});
    EXPECT_EQ(consulta(QStringLiteral("select IE_ST from INSCRICOESSUBSTITUTAS where UF = 'MG'")), QStringList{ieMG});
    // The new taxpayer's STDA profile covers the whole current month and belongs to it.
    EXPECT_EQ(consulta(QStringLiteral("select PERFIL || ' ' || DATA_INICIAL || ' ' || DATA_FINAL || ' ' || PRF_ICMS || PRF_ISS || COD_BF_ICMS "
                                      "from PERFIL where CONTRIBUINTE = %1")
                           .arg(chave)),
              QStringList{QStringLiteral("h 2024-03-01 2024-03-31 091")});
    // The mark after the trimmed text tells empty from null: an empty CRED reads as the mark
    // alone, while a null would swallow it.
    EXPECT_EQ(consulta(QStringLiteral("select trim(CRED) || '|' from CONTRIBUINTE")), QStringList{QStringLiteral("|")});
}

// Three situations of the UFOrigem setting: it takes the UF of the first taxpayer when empty, it
// is left alone by a second taxpayer, and a value already there is kept.
TEST_F(Cadastro, UFOrigemSoDoPrimeiroEQuandoVazia)
{
    TfrmContribuinte &f = mostra();
    novoValido();
    f.NavItemConfirmarClick();
    ASSERT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(TIniFile(ini()).ReadString(QStringLiteral("Parametros"), QStringLiteral("UFOrigem"), QString()), QStringLiteral("SP"));
    // A second taxpayer never changes it, even once the key is emptied.
    TIniFile(ini()).WriteString(QStringLiteral("Parametros"), QStringLiteral("UFOrigem"), QString());
    // Another inscription, since repeating the first would be refused as already registered and
    // nothing would be saved.
    novoValido(ieValida(QStringLiteral("SP"), QStringLiteral("1100424901"), 2));
    campo("UF").setAsString(QStringLiteral("SP"));
    f.NavItemConfirmarClick();
    ASSERT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(TIniFile(ini()).ReadString(QStringLiteral("Parametros"), QStringLiteral("UFOrigem"), QString()), QString());

    // The first taxpayer of a database whose settings already name a UF keeps that UF.
    executa({QStringLiteral("delete from PERFIL"), QStringLiteral("delete from CONTADOR"), QStringLiteral("delete from CONTRIBUINTE")});
    // The register is read again after the direct deletion; otherwise the next taxpayer would not
    // look like the first one.
    dm->cdsContribuinte.Close();
    dm->cdsContribuinte.Open();
    // BA differs from the SP of the taxpayer about to be saved, so a setting that was overwritten
    // would be noticed.
    TIniFile(ini()).WriteString(QStringLiteral("Parametros"), QStringLiteral("UFOrigem"), QStringLiteral("BA"));
    novoValido();
    f.NavItemConfirmarClick();
    ASSERT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(TIniFile(ini()).ReadString(QStringLiteral("Parametros"), QStringLiteral("UFOrigem"), QString()), QStringLiteral("BA"));
}

TEST_F(Cadastro, CodigosDeMenuEscolhemAPrimeiraPagina)
{
    TfrmContribuinte &f230 = mostra(230);
    EXPECT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsInsert);
    EXPECT_EQ(dm->cdsContribuinte.FieldByName(QStringLiteral("PAIS")).AsString(), QStringLiteral("Brasil"));
    EXPECT_TRUE(f230.grpInscricoes->isEnabled());
    // The dataset belongs to the data module and outlives the form. The new row has to be
    // cancelled before the next form is built, or it would meet a dataset still inserting.
    f230.NavItemCancelarClick();
    TfrmContribuinte &f226 = mostra(226);
    EXPECT_TRUE(f226.EmPesquisa);
    EXPECT_EQ(f226.PgcPage->currentWidget(), f226.TshPesquisa);
    EXPECT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsBrowse);
    // Menu codes that open the form on a given page. The loop destroys and builds the form for
    // each, so no page is left over from the one before.
    const std::pair<int, QString> paginas[] = {{219, QStringLiteral("TshResponsaveis")},
                                               {220, QStringLiteral("TshContabilistas")},
                                               {304, QStringLiteral("TshInscricoes")},
                                               {1, QStringLiteral("TshDadosCadastrais")}};
    for (const auto &[codigo, nome] : paginas) {
        TfrmContribuinte &f = mostra(codigo);
        EXPECT_EQ(f.PgcPage->currentWidget()->objectName(), nome) << codigo;
    }
}

TEST_F(Cadastro, EditoresDeCEPNIREEUF)
{
    TfrmContribuinte &f = mostra();
    novoValido();
    f.edtCEP->clear();
    // Moves the postal code texts into their fields. An empty text becomes null and not 0, which
    // keeps "not informed" apart from a code of zeros.
    f.gravaCEPs();
    EXPECT_TRUE(campo("CEP").IsNull());
    f.edtCEP->setText(QStringLiteral("01310100"));
    f.gravaCEPs();
    // The field is numeric, so 01310100 is kept as 1310100. The leading zero has to be put back
    // when it is shown again.
    EXPECT_EQ(campo("CEP").AsInteger(), 1310100);
    campo("NIRE").setAsString(QStringLiteral(" 35 2 0012 3456 "));
    // Leaving the editor strips the blanks, inside and at the ends, which brings the text to its
    // 11 digits.
    f.edtNIREExit();
    EXPECT_EQ(campo("NIRE").AsString(), QStringLiteral("35200123456"));
    // A new UF clears the municipality; the same UF keeps it.
    f.edtUFExit();
    // The UF had been written without leaving the editor, so this first exit sees SP as new and
    // clears the municipality. The next exit finds the same SP and keeps it.
    EXPECT_TRUE(campo("COD_MUN").IsNull()) << "the UF typed into a new row";
    campo("COD_MUN").setAsInteger(3550308);
    f.edtUFExit();
    EXPECT_EQ(campo("COD_MUN").AsInteger(), 3550308);
    // Typed in small letters: the exit turns it into RJ, and since it differs from SP the
    // municipality is cleared.
    campo("UF").setAsString(QStringLiteral("rj"));
    f.edtUFExit();
    EXPECT_EQ(campo("UF").AsString(), QStringLiteral("RJ"));
    EXPECT_TRUE(campo("COD_MUN").IsNull());
}

TEST_F(Cadastro, PaginaDeOutrasUFs)
{
    TfrmContribuinte &f = mostra();
    // One block for each of the 26 states and the Federal District.
    ASSERT_EQ(f.Blocos.size(), 27u);
    QStringList nomes;
    for (const TBlocoUF &b : f.Blocos)
        nomes << b.uf;
    EXPECT_EQ(nomes.mid(0, 4), (QStringList{QStringLiteral("AC"), QStringLiteral("AL"), QStringLiteral("AP"), QStringLiteral("AM")}));
    // The blocks follow the names of the states and not their codes: Amapá comes before Amazonas,
    // and Mato Grosso before Mato Grosso do Sul although MS sorts before MT.
    EXPECT_LT(nomes.indexOf(QStringLiteral("MT")), nomes.indexOf(QStringLiteral("MS")));
    EXPECT_EQ(nomes.last(), QStringLiteral("TO"));
    EXPECT_EQ(f.bloco(QStringLiteral("TO"))->chk->objectName(), QStringLiteral("chkTO"));
    EXPECT_EQ(f.bloco(QStringLiteral("TO"))->dbEdtSenha->objectName(), QStringLiteral("dbEdtTOsenha"));
    EXPECT_FALSE(f.grpInscricoes->isEnabled()) << "closed while browsing";

    novoValido();
    TBlocoUF *mg = f.bloco(QStringLiteral("MG")), *rj = f.bloco(QStringLiteral("RJ")), *ba = f.bloco(QStringLiteral("BA"));
    // Ticking opens the unit's editors by its mechanism; letters never reach an IE.
    mg->chk->click();
    EXPECT_TRUE(mg->dbEdt->isEnabled());
    EXPECT_TRUE(mg->dbEdtLogin->isEnabled());
    rj->chk->click();
    EXPECT_TRUE(rj->dbEdt->isEnabled());
    EXPECT_FALSE(rj->dbEdtLogin->isEnabled()) << "a unit of mechanism C takes no login";
    // Typed by key because the filter acts on keys: the letters a, B and z are dropped, while
    // digits, dot and hyphen stay.
    digita(rj->dbEdt, QStringLiteral("12a.3B-4z"));
    EXPECT_EQ(rj->dbEdt->text(), QStringLiteral("12.3-4"));
    // Unticking empties the block.
    rj->chk->click();
    EXPECT_TRUE(rj->dbEdt->text().isEmpty());
    EXPECT_FALSE(rj->dbEdt->isEnabled());

    const QString ieMG = ieValida(QStringLiteral("MG"), QStringLiteral("06230790400"), 2);
    // Seven digits and a wrong check digit, to raise the format critique for a unit that is
    // otherwise complete.
    const QString ieRJ = ieInvalida(QStringLiteral("RJ"), QStringLiteral("1234567"), 1);
    // BA is ticked and left without an inscription, which alone is enough for its critique.
    ba->chk->click();
    mg->dbEdt->setText(ieMG);
    // A login with no password: the two are accepted just as a pair or both empty.
    digita(mg->dbEdtLogin, QStringLiteral("usuario"));
    rj->chk->click();
    rj->dbEdt->setText(ieRJ);
    TBlocoUF *ap = f.bloco(QStringLiteral("AP"));
    // AP is a unit with neither login nor password to give, so a valid inscription completes it
    // and it adds no critique.
    ap->chk->click();
    const QString ieAP = ieValida(QStringLiteral("AP"), QStringLiteral("03012345"), 1);
    ap->dbEdt->setText(ieAP);
    f.NavItemConfirmarClick();
    // The critiques come in the order of the blocks: BA, MG and RJ, whatever the order in which
    // the test filled them.
    EXPECT_EQ(mensagens(), (QStringList{QStringLiteral("A inscrição da UF BA é requerido para este campo."),
                                        QStringLiteral("O campo senha da UF MG é requerido quando o login é preenchido"),
                                        QStringLiteral("A inscrição %1 da UF RJ não atende a regra de formatação deste campo.").arg(ieRJ)}));
    // A password without login gives the other critique.
    ba->chk->click();
    // The reverse of the case before: the login goes and a password comes, so the critique now
    // names the missing login.
    apaga(mg->dbEdtLogin);
    digita(mg->dbEdtSenha, QStringLiteral("s3nha"));
    // Unticked, BA and RJ are no longer checked. They must not leave rows either, as the query
    // after the save shows.
    rj->chk->click();
    f.NavItemConfirmarClick();
    EXPECT_EQ(mensagens(), QStringList{QStringLiteral("O campo login da UF MG é requerido quando a senha é preenchida")});
    digita(mg->dbEdtLogin, QStringLiteral("usuario"));
    f.NavItemConfirmarClick();
    ASSERT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsBrowse) << mensagens().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(consulta(QStringLiteral("select UF from INSCRICOESSUBSTITUTAS order by UF")),
              (QStringList{QStringLiteral("AP"), QStringLiteral("MG")}));
}

TEST_F(Cadastro, UFPropriaEscondidaESuaLinhaExcluida)
{
    TfrmContribuinte &f = mostra();
    novoValido();
    campo("UF").setAsString(QStringLiteral("MG"));
    campo("IE").setAsString(ieValida(QStringLiteral("MG"), QStringLiteral("06230790400"), 2));
    campo("COD_MUN").setAsInteger(3106200);
    // Leaving the editor tells the form that the UF is now MG, which hides that state's block but
    // also clears the municipality. That is why the municipality is set again right after.
    f.edtUFExit();
    campo("COD_MUN").setAsInteger(3106200);
    TBlocoUF *sp = f.bloco(QStringLiteral("SP"));
    EXPECT_TRUE(f.bloco(QStringLiteral("MG"))->grp->isHidden());
    EXPECT_FALSE(sp->grp->isHidden());
    // SP is another state for a taxpayer of MG, so it may hold a registration there; it is this
    // row that must disappear later.
    sp->chk->click();
    sp->dbEdt->setText(kIESP);
    f.NavItemConfirmarClick();
    ASSERT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsBrowse) << mensagens().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(consulta(QStringLiteral("select UF from INSCRICOESSUBSTITUTAS")), QStringList{QStringLiteral("SP")});

    // The taxpayer moves to the state it held a registration in: that block goes and its row too.
    f.NavItemAlterarClick();
    // The stored registration comes back into its block when the row is opened for editing.
    EXPECT_TRUE(f.bloco(QStringLiteral("SP"))->chk->isChecked());
    campo("UF").setAsString(QStringLiteral("SP"));
    campo("IE").setAsString(kIESP);
    f.edtUFExit();
    campo("COD_MUN").setAsInteger(3550308);
    // Once SP is the taxpayer's own state its block is hidden, unticked and emptied, while that of
    // MG is shown again. A hidden block that stayed ticked would still be saved.
    EXPECT_TRUE(sp->grp->isHidden());
    EXPECT_FALSE(sp->chk->isChecked());
    EXPECT_TRUE(sp->dbEdt->text().isEmpty());
    EXPECT_FALSE(f.bloco(QStringLiteral("MG"))->grp->isHidden());
    f.NavItemConfirmarClick();
    ASSERT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsBrowse) << mensagens().join(QLatin1Char('|')).toStdString();
    // The row for SP must be deleted from the table and not merely left out of the form.
    EXPECT_TRUE(consulta(QStringLiteral("select UF from INSCRICOESSUBSTITUTAS")).isEmpty());
}

// Follows one password through each place it could show up in clear: text columns, the log and the
// editor. After that it checks what happens to stored passwords when the taxpayer is edited, left
// alone or emptied.
TEST_F(Cadastro, SenhaDaUFProtegidaNuncaMostradaNemRegistrada)
{
    QStringList log;
    g_log = &log;
    // Installed before the form is built, so that messages from its opening, the typing and the
    // save are all collected.
    g_anterior = qInstallMessageHandler(registraLog);
    const QString segredo = QStringLiteral("Segr3do-da-UF#42");
    TfrmContribuinte &f = mostra();
    novoValido();
    const int chave = campo("CONTRIBUINTE").AsInteger();
    const QString ieMG = ieValida(QStringLiteral("MG"), QStringLiteral("06230790400"), 2);
    TBlocoUF *mg = f.bloco(QStringLiteral("MG"));
    mg->chk->click();
    mg->dbEdt->setText(ieMG);
    digita(mg->dbEdtLogin, QStringLiteral("usuario"));
    digita(mg->dbEdtSenha, segredo);
    f.NavItemConfirmarClick();
    ASSERT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsBrowse) << mensagens().join(QLatin1Char('|')).toStdString();
    qInstallMessageHandler(g_anterior);
    // Cleared after the old handler is back: the list is a local of this test, and the pointer
    // must not outlive it.
    g_log = nullptr;

    // No text column of any table holds the password.
    {
        // A connection of its own, which sees just what has been committed, as another program
        // would.
        FbAttachment a;
        anexa(a);
        FbTransaction tr(a, FbTransaction::Scope::Autonomous);
        std::map<QString, QStringList> colunas;
        {
            // Reads from Firebird's catalogue the columns of character and blob type (14 is CHAR,
            // 37 VARCHAR, 261 BLOB) in the tables of the database, leaving out system tables and
            // views. New tables are thus covered without touching the test.
            FbStatement stmt(tr, QStringLiteral("select trim(r.rdb$relation_name), trim(r.rdb$field_name) from rdb$relation_fields r "
                                                "join rdb$relations t on t.rdb$relation_name = r.rdb$relation_name "
                                                "join rdb$fields f on f.rdb$field_name = r.rdb$field_source "
                                                "where coalesce(t.rdb$system_flag, 0) = 0 and t.rdb$view_blr is null "
                                                "and f.rdb$field_type in (14, 37, 261)"));
            FbResultSet rs = stmt.openCursor(tr);
            while (rs.next())
                colunas[rs.asText(0)].append(rs.asText(1));
        }
        // Proof that the catalogue was read: with an empty map the loop below would check nothing
        // and still pass.
        ASSERT_TRUE(colunas.count(QStringLiteral("INSCRICOESSUBSTITUTAS")));
        // One query for each table, joining its columns with or. CONTAINING ignores case, so the
        // password would be found in another case or inside a longer text too.
        for (const auto &[tabela, nomes] : colunas) {
            QStringList condicoes;
            for (const QString &c : nomes)
                condicoes << QStringLiteral("\"%1\" containing '%2'").arg(c, segredo);
            FbStatement stmt(tr, QStringLiteral("select count(*) from \"%1\" where %2").arg(tabela, condicoes.join(QStringLiteral(" or "))));
            FbResultSet rs = stmt.openCursor(tr);
            ASSERT_TRUE(rs.next());
            EXPECT_EQ(rs.asInteger(0), 0) << tabela.toStdString();
        }
        tr.commit();
    }
    for (const QString &l : log)
        EXPECT_FALSE(l.contains(segredo)) << l.toStdString();
    // The protected text itself is kept, to be compared after an edit that does not touch the
    // password.
    const QString guardada = consulta(QStringLiteral("select SENHA_UF from INSCRICOESSUBSTITUTAS where UF = 'MG'")).value(0);
    EXPECT_TRUE(protecao::protegido(guardada));
    EXPECT_EQ(TfrmContribuinte::senhaUFDecifrada(guardada), segredo) << "the transmission reads it back";
    // The editor holds a fixed mark in place of the password. The form has to recognise that mark
    // when saving, or it would store it as the new password.
    EXPECT_EQ(mg->dbEdtSenha->text(), TfrmContribuinte::kSenhaGuardada) << "the editor shows the placeholder only";

    // An untouched editor keeps the stored password; a C unit keeps its stored credentials.
    executa({QStringLiteral("insert into INSCRICOESSUBSTITUTAS (CONTRIBUINTE, UF, IE_ST, LOGIN_UF, SENHA_UF) values (%1, 'RJ', '%2', "
                            "'loginrj', 'senharj')")
                 .arg(chave)
                 .arg(ieValida(QStringLiteral("RJ"), QStringLiteral("1234567"), 1)),
             // A password an older version stored in clear.
             QStringLiteral("insert into INSCRICOESSUBSTITUTAS (CONTRIBUINTE, UF, IE_ST, LOGIN_UF, SENHA_UF) values (%1, 'BA', '%2', "
                            "'loginba', 'antiga')")
                 .arg(chave)
                 .arg(ieValida(QStringLiteral("BA"), QStringLiteral("1234567"), 2))});
    f.NavItemAlterarClick();
    // A password stored in clear is treated like a protected one: the editor shows the mark and
    // not the text.
    EXPECT_EQ(f.bloco(QStringLiteral("BA"))->dbEdtSenha->text(), TfrmContribuinte::kSenhaGuardada);
    EXPECT_TRUE(f.bloco(QStringLiteral("RJ"))->dbEdtSenha->text().isEmpty()) << "a C unit never shows its credentials";
    f.NavItemConfirmarClick();
    ASSERT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsBrowse) << mensagens().join(QLatin1Char('|')).toStdString();
    // The same stored text, not merely the same password: an untouched editor leaves the column as
    // it was.
    EXPECT_EQ(consulta(QStringLiteral("select SENHA_UF from INSCRICOESSUBSTITUTAS where UF = 'MG'")).value(0), guardada);
    // The editors of RJ are empty because its mechanism takes no login, and that emptiness must
    // not be written over the credentials in the table.
    EXPECT_EQ(consulta(QStringLiteral("select LOGIN_UF from INSCRICOESSUBSTITUTAS where UF = 'RJ'")), QStringList{QStringLiteral("loginrj")});
    const QString rj = consulta(QStringLiteral("select SENHA_UF from INSCRICOESSUBSTITUTAS where UF = 'RJ'")).value(0);
    // Read through the decoding function, so the check holds whether the save left the text as it
    // was or protected it.
    EXPECT_EQ(TfrmContribuinte::senhaUFDecifrada(rj), QStringLiteral("senharj"));
    const QString ba = consulta(QStringLiteral("select SENHA_UF from INSCRICOESSUBSTITUTAS where UF = 'BA'")).value(0);
    EXPECT_TRUE(protecao::protegido(ba)) << "the clear password is protected once its row is written";
    EXPECT_EQ(TfrmContribuinte::senhaUFDecifrada(ba), QStringLiteral("antiga"));

    // Emptying the editor clears the password.
    f.NavItemAlterarClick();
    // Login and password are both emptied, because either one without the other would be refused.
    apaga(mg->dbEdtSenha);
    apaga(mg->dbEdtLogin);
    f.NavItemConfirmarClick();
    ASSERT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsBrowse) << mensagens().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(consulta(QStringLiteral("select coalesce(SENHA_UF, '') || '|' || coalesce(LOGIN_UF, '') from INSCRICOESSUBSTITUTAS where UF = 'MG'")),
              QStringList{QStringLiteral("|")});
}

// Adds a saved taxpayer, with its profile and accountant rows, and helpers to give it periods. The
// tests then count rows by table after a deletion was accepted, refused or interrupted.
class Exclusao : public Cadastro
{
protected:
    int contribuinte = 0;
    void SetUp() override
    {
        Cadastro::SetUp();
        mostra();
        novoValido();
        form->NavItemConfirmarClick();
        ASSERT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsBrowse);
        // Read after the save, for the periods inserted by hand to belong to this taxpayer.
        contribuinte = dm->cdsContribuinte.FieldByName(QStringLiteral("CONTRIBUINTE")).AsInteger();
    }
    // Inserts a period with the given status and one CFOPDIARIO row under it, so that each test
    // also sees whether the tables of a period go or stay with it.
    void periodo(int m, const char *status)
    {
        executa({QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, STATUS, PERIODO_FISCAL) values (%1, %2, '%3', '012024')")
                     .arg(m)
                     .arg(contribuinte)
                     .arg(QLatin1String(status)),
                 QStringLiteral("insert into CFOPDIARIO (T000_MOVIMENTO, T001_SEQUENCIAL) values (%1, 1)").arg(m)});
    }
    int linhas(const char *tabela) { return contagem(QStringLiteral("select count(*) from %1").arg(QLatin1String(tabela))); }
};

TEST_F(Exclusao, PeriodosNovosVaoComOContribuinte)
{
    // Both periods have status N, which does not hold the taxpayer back. The confirmation is
    // answered Sim by default, so nothing is queued.
    periodo(11, "N");
    periodo(12, "N");
    form->NavItemExcluirClick();
    EXPECT_EQ(caixas.value(0), QStringLiteral("Confirma exclusão deste registro?"));
    EXPECT_EQ(linhas("MOVIMENTO"), 0);
    EXPECT_EQ(linhas("CFOPDIARIO"), 0);
    EXPECT_EQ(linhas("CONTRIBUINTE"), 0);
    EXPECT_EQ(linhas("PERFIL"), 0);
    EXPECT_EQ(linhas("CONTADOR"), 0);
    EXPECT_TRUE(dm->cdsContribuinte.IsEmpty());
    // With the register empty there is nothing left to delete, and the action must say so by being
    // disabled.
    EXPECT_FALSE(form->NavItemExcluir->isEnabled());
}

TEST_F(Exclusao, UmPeriodoFechadoRecusaEGuardaOsNovos)
{
    periodo(11, "N");
    // One period with status F is enough to refuse the whole deletion. The period 11 and its
    // CFOPDIARIO row must remain too: deleting the new ones before finding the closed one would
    // lose them.
    periodo(12, "F");
    form->NavItemExcluirClick();
    EXPECT_EQ(caixas.last(), QStringLiteral("Contribuinte não pode ser removido. Existe movimento para o mesmo ! "));
    EXPECT_EQ(linhas("MOVIMENTO"), 2) << "the new period is kept";
    EXPECT_EQ(linhas("CFOPDIARIO"), 2);
    EXPECT_EQ(linhas("CONTRIBUINTE"), 1);
}

TEST_F(Exclusao, RecusarAPerguntaNaoExcluiNada)
{
    periodo(11, "N");
    // Queued in place of the default Sim, so the question is the point where the deletion stops.
    respostas << TRespostaMensagem::Nao;
    form->NavItemExcluirClick();
    EXPECT_EQ(linhas("MOVIMENTO"), 1);
    EXPECT_EQ(linhas("CONTRIBUINTE"), 1);
}

TEST_F(Exclusao, FalhaNoMeioDeixaTudoComoEstava)
{
    periodo(11, "N");
    periodo(12, "N");
    const int perfis = linhas("PERFIL");
    ASSERT_GT(perfis, 0);
    // The failure is raised at three points of the deletion, each with other tables already gone.
    // The same rows serve all three rounds, so each round also proves that the one before restored
    // them.
    for (const char *falha : {"MOVIMENTO", "PERFIL", "CONTRIBUINTE"}) {
        SCOPED_TRACE(falha);
        // The table's name is captured by value, since the hook is stored on the form. It is
        // called with the table about to be deleted from, and the exception must undo what came
        // before.
        form->AntesDeExcluir = [falha](const QString &t) {
            if (t == QLatin1String(falha))
                throw EDatabaseError(QStringLiteral("falha provocada"));
        };
        form->NavItemExcluirClick();
        EXPECT_EQ(linhas("MOVIMENTO"), 2);
        EXPECT_EQ(linhas("CFOPDIARIO"), 2);
        EXPECT_EQ(linhas("CONTRIBUINTE"), 1);
        EXPECT_EQ(linhas("PERFIL"), perfis);
        EXPECT_EQ(linhas("CONTADOR"), 1);
    }
    // With the hook gone the same form deletes the taxpayer, so the three failures left neither
    // rows nor form unable to go on.
    form->AntesDeExcluir = nullptr;
    form->NavItemExcluirClick();
    EXPECT_EQ(linhas("CONTRIBUINTE"), 0);
}

// From the check of the typed period, through the dialog, to the profile saved together with the
// taxpayer, and then to how the profile grid reads.
TEST_F(Cadastro, NovoPerfilPedeOPeriodoEGravaOMesComOContribuinte)
{
    struct Caso
    {
        const char *texto;
        const char *mensagem;
    };
    // An empty message means accepted. The cases surround the rules: months 00 and 13, a year
    // before 1900, a letter, and the two sides of the lower limit, 08/2012 refused and 09/2012
    // taken.
    const Caso casos[] = {
        {"", "O Período Fiscal não foi informado."},
        {"13/2020", "O Período Fiscal informado é inválido."},
        {"00/2020", "O Período Fiscal informado é inválido."},
        {"05/1899", "O Período Fiscal informado é inválido."},
        {"0a/2020", "O Período Fiscal informado é inválido."},
        {"08/2012", "O Período Fiscal deve ser igual ou superior a 09/2012."},
        {"09/2012", ""},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(TfrmPopupNovoPerfil::validaPeriodo(QLatin1String(c.texto)), QString::fromUtf8(c.mensagem)) << c.texto;
    TfrmPopupNovoPerfil dlg;
    dlg.edtPeriodo->setText(QStringLiteral("082012"));
    dlg.btnCarregarPerfilClick();
    // Periodo stays empty when the check refuses, so the caller can tell that there is no answer
    // to use. After the valid text it holds the month and year without the slash.
    EXPECT_TRUE(dlg.Periodo.isEmpty());
    EXPECT_EQ(caixas.last(), QStringLiteral("O Período Fiscal deve ser igual ou superior a 09/2012."));
    dlg.edtPeriodo->setText(QStringLiteral("092012"));
    dlg.btnCarregarPerfilClick();
    EXPECT_EQ(dlg.Periodo, QStringLiteral("092012"));

    TfrmContribuinte &f = mostra();
    novoValido();
    periodoNovoPerfil = QStringLiteral("092012");
    // The period comes from the hook set up in the fixture. The new profile waits in memory, as
    // the count of 0 rows right after shows, because a taxpayer that is cancelled must leave no
    // profile behind.
    f.btnNovoPerfilClick();
    EXPECT_EQ(contagem(QStringLiteral("select count(*) from PERFIL")), 0) << "written with the taxpayer, not before";
    f.NavItemConfirmarClick();
    ASSERT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsBrowse);
    // The month asked for and the current month, each covering its whole month: 30 days in
    // September, 31 in March.
    EXPECT_EQ(consulta(QStringLiteral("select PERFIL || ' ' || DATA_INICIAL || ' ' || DATA_FINAL from PERFIL order by DATA_INICIAL")),
              (QStringList{QStringLiteral("h 2012-09-01 2012-09-30"), QStringLiteral("h 2024-03-01 2024-03-31")}));
    // The profile grid reads as the register shows it: captions and the lookup lists' texts,
    // the keys and the checksum hidden.
    QAbstractItemModel *m = f.grdPerfil->model();
    ASSERT_GT(m->rowCount(), 0);
    QStringList titulos, valores;
    // Hidden columns are skipped, since they hold keys that are meant to keep their raw names and
    // values.
    for (int c = 0; c < m->columnCount(); ++c) {
        if (f.grdPerfil->isColumnHidden(c))
            continue;
        titulos << m->headerData(c, Qt::Horizontal).toString();
        valores << m->index(0, c).data().toString();
    }
    // An underscore betrays a field name shown in place of a caption, and PERFIL in capitals is
    // the field name that has none.
    for (const QString &t : titulos)
        EXPECT_FALSE(t.contains(QLatin1Char('_')) || t == QStringLiteral("PERFIL")) << t.toStdString();
    EXPECT_TRUE(titulos.contains(QStringLiteral("Perfil")) && titulos.contains(QStringLiteral("Apuração do ICMS")))
        << titulos.join(QLatin1Char('|')).toStdString();
    // The grid must show the text from the lookup list. The codes h and 9, which are what the
    // table stores, must not appear in any visible cell.
    EXPECT_TRUE(valores.contains(QStringLiteral("Simples Nacional"))) << valores.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(valores.contains(QStringLiteral("h"))) << valores.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(valores.contains(QStringLiteral("9"))) << valores.join(QLatin1Char('|')).toStdString();
    // Each book by its name (its short name beside it, its hint what it registers); the DeSTDA
    // profile keeps none of them: every cell filled, every caption whole.
    for (const char *t : {"Livro de controle - gráficas (RIDF)", "Livro de controle - combustíveis (LMC)", "Livro de controle - veículos (RV)",
                          "Uso de documentos fiscais (RUDF)", "Livro de controle - inventário (RI)", "Benefício fiscal ICMS"})
        EXPECT_TRUE(titulos.contains(QString::fromUtf8(t))) << t << ": " << titulos.join(QLatin1Char('|')).toStdString();
    QHeaderView *cabecalho = f.grdPerfil->horizontalHeader();
    // The grid fits its columns once the rows it shows are read.
    QApplication::processEvents();
    QApplication::processEvents();
    for (int c = 0; c < m->columnCount(); ++c) {
        if (f.grdPerfil->isColumnHidden(c))
            continue;
        const QString t = m->headerData(c, Qt::Horizontal).toString();
        EXPECT_FALSE(m->index(0, c).data().toString().trimmed().isEmpty()) << t.toStdString() << " is empty";
        EXPECT_FALSE(m->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString().isEmpty()) << t.toStdString() << " has no hint";
        // The caption's width in the header's own font plus 8 pixels must fit in the column, or
        // the title would be shown cut.
        EXPECT_LE(cabecalho->fontMetrics().horizontalAdvance(t) + 8, cabecalho->sectionSize(c)) << t.toStdString() << " is cut";
    }
    f.grab().save(QDir::currentPath() + QStringLiteral("/cadastro_perfil.png"));

    // Without an inscription the dialog is not asked.
    f.NavItemAlterarClick();
    campo("IE").Clear();
    // A different valid period is made ready, so the box seen below can come just from the missing
    // inscription and not from the period.
    periodoNovoPerfil = QStringLiteral("102012");
    f.btnNovoPerfilClick();
    EXPECT_EQ(caixas.last(), QStringLiteral("Para obter um novo perfil, é necessário informar a inscrição estadual."));
}

TEST_F(Cadastro, DadosBaixadosPreenchemUmNovoContribuinte)
{
    TfrmContribuinte &f = mostra();
    // Field names with their values, the way downloaded data is handed to the form, which puts
    // them into a new row still to be confirmed.
    TDadosCadastraisBaixados d;
    d.Contribuinte = {{QStringLiteral("NOME_EMPR"), FbValue(QStringLiteral("Baixada SA"))},
                      {QStringLiteral("CPF"), FbValue(kCPF)},
                      {QStringLiteral("UF"), FbValue(QStringLiteral("SP"))},
                      {QStringLiteral("CEP"), FbValue(1310100)}};
    d.Contador = {{QStringLiteral("NOME"), FbValue(QStringLiteral("Contador Baixado"))}, {QStringLiteral("CRC"), FbValue(QStringLiteral("SP-1"))}};
    f.preencheDadosBaixados(d);
    ASSERT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsInsert);
    EXPECT_EQ(campo("NOME_EMPR").AsString(), QStringLiteral("Baixada SA"));
    EXPECT_EQ(campo("CPF").AsString(), kCPF);
    // The number 1310100 comes back as eight digits with its leading zero.
    EXPECT_EQ(f.edtCEP->text(), QStringLiteral("01310100"));
    EXPECT_EQ(contador("NOME").AsString(), QStringLiteral("Contador Baixado"));
    // The downloaded data has no function code for the accountant; the form fills in 900, the
    // accountant's.
    EXPECT_EQ(contador("COD_ASSIN").AsInteger(), 900);
    // The state came with the data and not from the editor, yet its own block must be hidden just
    // the same.
    EXPECT_TRUE(f.bloco(QStringLiteral("SP"))->grp->isHidden());
}

TEST_F(Cadastro, ListaDeFuncoesPorPaginaEFecharComLinhaPendente)
{
    TfrmContribuinte &f = mostra();
    // What the function list of the persons responsible or of the accountant offers; the shared
    // list stays whole.
    TMemData &funcoes = *combos->Lista(QStringLiteral("mdtDescricao_Funcao"));
    // Counted before any page is turned, as the measure for the shared list staying whole.
    const int todas = funcoes.RecordCount();
    // Reads the codes a combo offers, leaving out its blank entry, and checks at each call that
    // the shared list has neither lost records nor gained a filter. A combo that is not found
    // gives an empty list, which fails the comparison.
    const auto codigos = [&](bool contador) {
        EXPECT_EQ(funcoes.RecordCount(), todas);
        EXPECT_FALSE(funcoes.Filtered());
        auto *c = f.findChild<TDBLookupComboBox *>(contador ? QStringLiteral("dlcContCOD_ASSIN") : QStringLiteral("dlcCOD_ASSIN"));
        QStringList out;
        for (int i = 0; c && i < c->count(); ++i)
            if (const QString k = c->itemData(i).toString(); !k.isEmpty())
                out << k;
        return out;
    };
    // The persons responsible take every function of the layout's list (the 16 of the public
    // table) but the accountant's.
    f.PgcPage->setCurrentWidget(f.TshResponsaveis);
    // Fifteen codes: the table's 16 without 900, which the accountant's own combo offers alone.
    EXPECT_EQ(codigos(false), (QStringList{QStringLiteral("203"), QStringLiteral("204"), QStringLiteral("205"), QStringLiteral("206"),
                                      QStringLiteral("207"), QStringLiteral("220"), QStringLiteral("222"), QStringLiteral("223"),
                                      QStringLiteral("226"), QStringLiteral("309"), QStringLiteral("312"), QStringLiteral("313"),
                                      QStringLiteral("315"), QStringLiteral("801"), QStringLiteral("999")}));
    f.PgcPage->setCurrentWidget(f.TshContabilistas);
    EXPECT_EQ(codigos(true), QStringList{QStringLiteral("900")});
    // The check finds the responsible's function in the whole list, whatever page is shown.
    novoValido();
    // The confirmation is made from the accountant's page on purpose: code 203 is not offered
    // there, and a check against what that page offers would refuse it.
    f.PgcPage->setCurrentWidget(f.TshContabilistas);
    f.NavItemConfirmarClick();
    EXPECT_TRUE(mensagens().isEmpty()) << mensagens().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(codigos(true), QStringList{QStringLiteral("900")});

    // Closing with a row being typed: "Não" drops it, a refused confirmation keeps the form open.
    f.NavItemAlterarClick();
    campo("NOME_EMPR").setAsString(QStringLiteral("Nome que não fica"));
    respostas << TRespostaMensagem::Nao;
    f.NavItemFecharClick();
    EXPECT_EQ(caixas.last(), QStringLiteral("Existe um registro em estado de Inserção/Edição\r\rConfirma gravação deste registro?"));
    EXPECT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsBrowse);
    // The name saved before the edit is still there, so Nao discarded the change and did not write
    // it.
    EXPECT_EQ(consulta(QStringLiteral("select NOME_EMPR from CONTRIBUINTE")), QStringList{QStringLiteral("Comercial Exemplo Ltda")});
    // Builds a new form, which destroys the one f refers to. From here on the test goes through
    // the form member.
    mostra();
    form->NavItemAlterarClick();
    campo("NOME_EMPR").Clear();
    respostas << TRespostaMensagem::Sim;
    form->NavItemFecharClick();
    // Sim asks for a save, the check refuses the empty name, and so the closing is given up: the
    // row stays in edit and the window stays open with the critique.
    EXPECT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsEdit);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(mensagens(), QStringList{QStringLiteral("O Nome da Empresa precisa ser preenchido")});
    form->NavItemCancelarClick();
}

// The municipality is checked against the whole list, whatever filter another form (the period's
// identification narrows it to one state) left on the shared list, and that filter stays.
TEST_F(Cadastro, MunicipioConfereNaListaInteiraQualquerFiltro)
{
    const QString invalido = QStringLiteral("O Município informado é inválido. Selecione uma opção da lista.");
    // The filter left on the list, the taxpayer's UF and municipality, and whether that pair must
    // be accepted. The filter must make no difference to the answer.
    struct Caso
    {
        const char *nome;
        const char *filtroUF; //!< the state another form filtered the list to; null: none
        const char *uf;
        int municipio;
        bool valido;
    };
    // 3550308 lies in SP and 3106200 in MG, and 3550399 in neither. The wrong pairs are tried both
    // with the filter of the UF and with that of the municipality, so a check that trusted the
    // filtered list would fail somewhere.
    const Caso casos[] = {
        {"sem filtro", nullptr, "SP", 3550308, true},
        {"lista de MG na identificação", "MG", "SP", 3550308, true},
        {"lista do estado próprio", "DV", "SP", 3550308, true},
        {"lista de SP, município de MG", "SP", "SP", 3106200, false},
        {"lista de MG, município de MG sob SP", "MG", "SP", 3106200, false},
        {"código que não existe", "MG", "SP", 3550399, false},
        {"MG com a lista de SP", "SP", "MG", 3106200, true},
    };
    TMemData &municipios = *combos->Lista(QStringLiteral("mdtMunicipio"));
    TfrmContribuinte &f = mostra();
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        novoValido();
        campo("UF").setAsString(QLatin1String(c.uf));
        campo("COD_MUN").setAsInteger(c.municipio);
        // Applied after the row is filled, to be the state the check finds.
        if (c.filtroUF)
            combos->FiltrarCodigoMDataSet(municipios, QStringLiteral("UF"), QLatin1String(c.filtroUF));
        else
            combos->RetirarFiltroMDataSet(municipios);
        // Taken after filtering: the check may look beyond the filter but has to hand the list
        // back with the same records visible.
        const int antes = municipios.RecordCount();
        const bool filtrada = municipios.Filtered();
        // The check alone, without a save. Just the municipality's critique is looked for, because
        // the UF changed to MG no longer fits the SP inscription and may raise others.
        f.ValidaCadastroContribuinte();
        EXPECT_EQ(!mensagens().contains(invalido), c.valido) << mensagens().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(municipios.RecordCount(), antes);
        EXPECT_EQ(municipios.Filtered(), filtrada);
        f.NavItemCancelarClick();
    }
    // Through "Confirmar" with the list left at MG: the São Paulo taxpayer is saved.
    combos->FiltrarCodigoMDataSet(municipios, QStringLiteral("UF"), QStringLiteral("MG"));
    novoValido();
    f.NavItemConfirmarClick();
    EXPECT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsBrowse) << mensagens().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(consulta(QStringLiteral("select COD_MUN from CONTRIBUINTE")), QStringList{QStringLiteral("3550308")});
    combos->RetirarFiltroMDataSet(municipios);
}

// Esc as the program has it (its key tracker on): Esc in an open list closes the list only; Esc
// or closing the window with the taxpayer being typed asks the register's question first.
TEST_F(Cadastro, EscFechaAListaEPerguntaAntesDeDescartar)
{
    // Works while it lives, so it is a local of this test and the others run without it.
    TAppKeyEvent teclado;
    teclado.Active = true;
    const QString pergunta = QStringLiteral("Existe um registro em estado de Inserção/Edição\r\rConfirma gravação deste registro?");
    // Sends the key to the given widget and lets the events that follow from it run, since closing
    // a list or a window may come later than the key itself.
    const auto tecla = [](QWidget *w, int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
        QApplication::processEvents();
    };
    TfrmContribuinte &f = mostra();
    TDBLookupComboBox *uf = nullptr;
    // Found by field and data source together, because the field name alone could also fit a combo
    // of another dataset.
    for (TDBLookupComboBox *c : f.findChildren<TDBLookupComboBox *>())
        if (c->DataField() == QLatin1String("UF") && c->Fonte() == &f.DtsGenerico)
            uf = c;
    ASSERT_NE(uf, nullptr);
    novoValido();
    // The list open over the new taxpayer: Esc closes it and nothing else happens.
    f.PgcPage->setCurrentWidget(f.TshDados);
    uf->setFocus();
    uf->showPopup();
    QApplication::processEvents();
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    caixas.clear();
    // Goes to the list's view, which has the keyboard while it is open. The new row, its texts and
    // the window must remain as they were, with no question asked.
    tecla(uf->view(), Qt::Key_Escape);
    EXPECT_FALSE(uf->view()->isVisible());
    EXPECT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsInsert);
    EXPECT_EQ(campo("NOME_EMPR").AsString(), QStringLiteral("Comercial Exemplo Ltda"));
    EXPECT_TRUE(caixas.isEmpty()) << caixas.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(f.isVisible());

    // Esc in an editor, then the window's close, with the answers in turn.
    struct Caso
    {
        const char *nome;
        bool esc; //!< false: the window closed by its title bar
        TRespostaMensagem resposta;
        TDataSetState estado; //!< the taxpayer's state afterwards
        bool aberta;          //!< the window still shown
        int gravados;         //!< taxpayers in the database afterwards
    };
    // The cases run in this order and build on each other. The saved count goes to 1 with the
    // third and stays there, because the last two save nothing.
    const Caso casos[] = {
        {"Esc, Cancelar: continua digitando", true, TRespostaMensagem::Cancelar, TDataSetState::dsInsert, true, 0},
        {"Esc, Não: descartado, a tela fica", true, TRespostaMensagem::Nao, TDataSetState::dsBrowse, true, 0},
        {"Esc, Sim: confirmado", true, TRespostaMensagem::Sim, TDataSetState::dsBrowse, true, 1},
        {"fechar, Cancelar", false, TRespostaMensagem::Cancelar, TDataSetState::dsInsert, true, 1},
        {"fechar, Não: descartado e fechada", false, TRespostaMensagem::Nao, TDataSetState::dsBrowse, false, 1},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // A case may leave the window closed; it is shown again so that the next one starts from a
        // visible form.
        if (!f.isVisible()) {
            f.show();
            QApplication::processEvents();
        }
        // After Cancelar the row is still being typed and serves the next case. Just a case that
        // ended the insertion needs a new one.
        if (dm->cdsContribuinte.State() != TDataSetState::dsInsert)
            novoValido();
        f.PgcPage->setCurrentWidget(f.TshDados);
        QLineEdit *editor = f.edtCEP;
        editor->setFocus();
        caixas.clear();
        // The queue is replaced and not added to, so an answer that went unused cannot slip into
        // the next case.
        respostas = {c.resposta};
        if (c.esc) {
            tecla(editor, Qt::Key_Escape);
        } else {
            // A click somewhere first (the last key is no longer Esc), then the window's close.
            QMouseEvent clique(QEvent::MouseButtonPress, QPointF(2, 2), editor->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                               Qt::LeftButton, Qt::NoModifier);
            // The key tracker remembers the last input. Without this press the close would follow
            // an Esc of the former case and could be taken for one.
            QApplication::sendEvent(editor, &clique);
            f.close();
        }
        QApplication::processEvents();
        // The question must be the first box shown, before anything is saved or dropped.
        EXPECT_EQ(caixas.value(0), pergunta);
        EXPECT_EQ(dm->cdsContribuinte.State(), c.estado);
        EXPECT_EQ(f.isVisible(), c.aberta);
        EXPECT_EQ(contagem(QStringLiteral("select count(*) from CONTRIBUINTE")), c.gravados) << mensagens().join(QLatin1Char('|')).toStdString();
    }
}

// Saves a filled taxpayer and its other-state page as the user sees them, in the build folder,
// when the run asks for it (under xvfb-run, with TAVIR_CAPTURAS set to the folder).
TEST_F(Cadastro, CapturaDoContribuinteESuasOutrasUFs)
{
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    if (!pasta)
        GTEST_SKIP() << "TAVIR_CAPTURAS not set";
    TfrmContribuinte &f = mostra();
    // A fixed size keeps the pictures comparable from one run to the next.
    f.resize(1100, 760);
    novoValido();
    campo("FANTASIA").setAsString(QStringLiteral("Exemplo"));
    campo("COMPL").setAsString(QStringLiteral("Sala 12"));
    campo("EMAIL").setAsString(QStringLiteral("contato@exemplo.com.br"));
    TBlocoUF *mg = f.bloco(QStringLiteral("MG"));
    mg->chk->click();
    mg->dbEdt->setText(ieValida(QStringLiteral("MG"), QStringLiteral("06230790400"), 2));
    digita(mg->dbEdtLogin, QStringLiteral("usuario.mg"));
    digita(mg->dbEdtSenha, QStringLiteral("uma-senha"));
    TBlocoUF *rj = f.bloco(QStringLiteral("RJ"));
    rj->chk->click();
    rj->dbEdt->setText(ieValida(QStringLiteral("RJ"), QStringLiteral("1234567"), 1));
    // Saved and then opened for editing, so the picture shows the blocks as read back from the
    // database, with the password replaced by its mark.
    f.NavItemConfirmarClick();
    ASSERT_EQ(dm->cdsContribuinte.State(), TDataSetState::dsBrowse) << mensagens().join(QLatin1Char('|')).toStdString();
    f.NavItemAlterarClick();
    const QDir destino(QString::fromLocal8Bit(pasta));
    f.PgcPage->setCurrentWidget(f.TshDados);
    QApplication::processEvents();
    EXPECT_TRUE(f.grab().save(destino.filePath(QStringLiteral("contribuinte_dados.png"))));
    f.PgcPage->setCurrentWidget(f.TshInscricoes);
    QApplication::processEvents();
    EXPECT_TRUE(f.grab().save(destino.filePath(QStringLiteral("contribuinte_outras_ufs.png"))));
    // Leaves the dataset browsing before the form is destroyed in TearDown.
    f.NavItemCancelarClick();
}

} // namespace
} // namespace tavir::test
