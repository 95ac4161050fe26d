// The period identification over a started data module and a real database: the first page by
// the opening code, the accountant edited with the identification, the editor rules, the page of
// substitute inscriptions; and the exchange with the taxpayer register in both directions.

#include "database/datamodules/dm_combos.h"
#include "forms/framework/colecao_forms.h"
#include "periods/tests/periodo_teste.h"
#include "periods/ui/frm_identificacao.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/editores_dados.h"

#include <QApplication>
#include <QDir>

#include <cstdlib>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>

#include <map>

namespace tavir::test::test_frm_identificacao {
namespace {

// Types a text over what an editor holds, key by key, as a user would.
void digita(QLineEdit *e, const QString &texto)
{
    e->setFocus();
    // With everything selected, the single Delete below empties the editor, so the new text
    // replaces the old one and is not added to it.
    e->selectAll();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(e, &del);
    for (QChar c : texto) {
        // The key code is 0 because the character travels in the event's text, which is what a
        // line edit inserts. Unlike setText, this passes through the editor's own key handling,
        // one character at a time.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(e, &press);
    }
}

// Opens a fresh period in the database for each test and supplies what the form expects around it:
// the combo lists, a catalogue entry, a status bar and an answer to each message box. Tests open
// the form with mostra and then look at the form, at the rows through t101, t108 and linha, or at
// the texts gathered in caixas and barra.
class Identificacao : public Periodo
{
protected:
    void SetUp() override
    {
        Periodo::SetUp();
        // The period 032024 is the one that the status bar later shows as 03/2024.
        m = motor->criarMovimento(novo(u"D", u"032024"));
        ASSERT_GT(m, 0);
        ASSERT_TRUE(motor->AbrirMovimento(m));
        // Answers message boxes in place of a user, so that no test waits on a dialog. The text is
        // recorded first; a box with only an Ok button gets Ok, any other gets Sim. The previous
        // responder is kept so that TearDown can put it back.
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.texto;
            return p.botoes == TBotoesMensagem::Ok ? TRespostaMensagem::Ok : TRespostaMensagem::Sim;
        });
        combos = std::make_unique<TDMCombos>(dm.get());
        combos->DataModuleCreate();
        catalogo.SetDM(dm.get());
        catalogo.SetDMFiltro(combos.get());
        // The catalogue takes ownership of the entry, and entrada only points at it, so it must
        // not be deleted here.
        entrada = &catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, 19));
        entrada->TituloForm = QStringLiteral("Identificação");
        entrada->NomeCDS = QStringLiteral("CdsIdentificacao");
        // The callback is reached through a static function and captures this fixture, so it must
        // be cleared before the fixture goes away.
        TfrmIdentificacao::BarraStatus() = [this](const QString &t) { barra = t; };
    }
    void TearDown() override
    {
        // The form goes first because it was built over dm and combos. The two callbacks that
        // capture this object follow, then the lists made from dm, and last the base class's own
        // teardown.
        form.reset();
        TfrmIdentificacao::BarraStatus() = nullptr;
        setRespondedorMensagens(anterior);
        combos.reset();
        Periodo::TearDown();
    }

    // Replaces any open form with a new one, so a reference from an earlier call is dead after the
    // next call or after form.reset(). The catalogue entry is always number 19; the code given
    // here is only the opening code.
    TfrmIdentificacao &mostra(int codigo = 19)
    {
        form.reset();
        // The opening code has to be in the entry before the form receives its configuration and
        // is shown.
        entrada->IDFormularioAux = codigo;
        form = std::make_unique<TfrmIdentificacao>(*dm, combos.get());
        form->setConfiguracoes(entrada);
        form->show();
        // Lets the events queued by show() run before a test looks at the pages.
        QApplication::processEvents();
        return *form;
    }

    // Reads one column of the period's identification row, with "nulo" standing for null. The
    // parameter ends in an underscore so that it does not hide the coluna method called inside.
    QString t101(const char *coluna_)
    {
        return coluna(QStringLiteral("select %1 from T101_IDENTIFICACAO where T000_MOVIMENTO = %2").arg(QLatin1String(coluna_)).arg(m)).value(0);
    }
    QStringList t108()
    {
        // Joining with a null yields null in SQL, so each column that may be null is coalesced;
        // otherwise a single empty city would lose the whole line.
        return coluna(QStringLiteral("select T001_SEQUENCIAL || ':' || coalesce(T108_NOME, 'nulo') || ':' || coalesce(T108_UF, 'nulo') || ':' || "
                                     "coalesce(T108_COD_MUN, 'nulo') from T108_CONTABILISTA where T000_MOVIMENTO = %1")
                          .arg(m));
    }

    // Every column of a row as "COLUMN=value" ("nulo" for null).
    QStringList linha(const QString &tabela, const QString &chave, int valor)
    {
        // Takes the column names from Firebird's system table, so a column added to the table
        // later is compared too. The names come padded with blanks, hence the trim.
        const QStringList cols = coluna(QStringLiteral("select trim(rdb$field_name) from rdb$relation_fields where rdb$relation_name = '%1' "
                                                       "order by rdb$field_position")
                                            .arg(tabela));
        QStringList out;
        for (const QString &c : cols)
            out << c + QLatin1Char('=') + coluna(QStringLiteral("select %1 from %2 where %3 = %4").arg(c, tabela, chave).arg(valor)).value(0);
        return out;
    }

    // Key of the period created in SetUp, used in the where clauses of the tests.
    int m = 0;
    TColecaoForms catalogo;
    TConfigForm *entrada = nullptr;
    std::unique_ptr<TDMCombos> combos;
    // Declared after the catalogue and the lists, so it is destroyed before them even if it is
    // still open.
    std::unique_ptr<TfrmIdentificacao> form;
    TRespondedorMensagens anterior;
    // Texts of the message boxes in the order they appeared; back() is the last one shown.
    QStringList caixas;
    QString barra;
};

// --- The form ---------------------------------------------------------------------------------

TEST_F(Identificacao, CodigoDeAberturaEscolheAPrimeiraPagina)
{
    // Three codes lead to a page of their own, while 19 and 164 both open the data page. The page
    // names serve only the failure messages, because the widgets to compare with exist only once
    // the form is built.
    const std::map<int, const char *> casos = {
        {224, "TshContabilista"}, {223, "TshResponsavel"}, {221, "TshInscricoes"}, {19, "TshDados"}, {164, "TshDados"}};
    for (const auto &[codigo, pagina] : casos) {
        TfrmIdentificacao &f = mostra(codigo);
        const QWidget *atual = f.PgcPage->currentWidget();
        const QWidget *esperada = codigo == 224 ? f.TshContabilista : codigo == 223 ? f.TshResponsavel : codigo == 221 ? f.TshInscricoes : f.TshDados;
        EXPECT_EQ(atual, esperada) << codigo << " " << pagina;
        // The accountant's page keeps index 2 whichever page opens first.
        EXPECT_EQ(f.PgcPage->indexOf(f.TshContabilista), 2);
        EXPECT_FALSE(f.NavItemNovo->isEnabled());
        EXPECT_FALSE(f.NavItemExcluir->isEnabled());
        // Hidden pages stay in the tab widget and only lose their tab, so indexOf still finds
        // them.
        for (QWidget *p : f.PaginasOcultas)
            EXPECT_FALSE(f.PgcPage->isTabVisible(f.PgcPage->indexOf(p)));
    }
}

TEST_F(Identificacao, AlterarSemContabilistaEConfirmarSemPreencherNaoCriaLinha)
{
    executa({QStringLiteral("delete from T108_CONTABILISTA where T000_MOVIMENTO = %1").arg(m)});
    TfrmIdentificacao &f = mostra(224);
    f.NavItemAlterarClick();
    // With no accountant row, editing the identification starts an insert in the accountant's
    // dataset; with a row it would be an edit, as the next test shows.
    ASSERT_EQ(f.cdsContabilista().State(), TDataSetState::dsInsert);
    EXPECT_EQ(f.PgcPage->currentWidget(), f.TshContabilista);
    EXPECT_FALSE(f.NavItemImportDadosContrib->isEnabled());
    // Only a field of the identification is typed, so the accountant's insert stays untouched and
    // confirming has to drop it instead of saving an empty row.
    digita(f.edtFANTASIA, QStringLiteral("Padaria Central"));
    f.NavItemConfirmarClick();
    EXPECT_TRUE(t108().isEmpty());
    EXPECT_EQ(t101("T101_FANTASIA"), QStringLiteral("Padaria Central"));
    EXPECT_TRUE(barra.startsWith(QStringLiteral("Padaria D'Ouro Ltda - CNPJ: 11.222.333/0001-81 - IE: 123456789 - Período: 03/2024")))
        << barra.toStdString();
    // The import is disabled while an edit is under way and comes back once it is confirmed.
    EXPECT_TRUE(f.NavItemImportDadosContrib->isEnabled());
}

TEST_F(Identificacao, ContabilistaComTodosCamposLimposEhExcluido)
{
    executa({QStringLiteral("delete from T108_CONTABILISTA where T000_MOVIMENTO = %1").arg(m),
             QStringLiteral("insert into T108_CONTABILISTA (T000_MOVIMENTO, T001_SEQUENCIAL, T108_NOME, T108_CRC, T108_UF, T108_CEP) values "
                            "(%1, 1, 'Ana Lima', 'BA012345O8', 'BA', 40000000)")
                 .arg(m)});
    TfrmIdentificacao &f = mostra();
    f.NavItemAlterarClick();
    ASSERT_EQ(f.cdsContabilista().State(), TDataSetState::dsEdit);
    // Blanks only the fields with the T108_ prefix. The keys T000_MOVIMENTO and T001_SEQUENCIAL
    // keep their values, so the row can still be found and deleted. A single blank has to count as
    // not filled.
    for (int i = 0; i < f.cdsContabilista().FieldCount(); ++i) {
        TField &c = f.cdsContabilista().Fields(i);
        if (c.FieldName().startsWith(QLatin1String("T108_")))
            c.setAsString(QStringLiteral(" "));
    }
    // gravaCEPs copies the postal code editors into the datasets, so the editor must be emptied
    // first; otherwise it would bring 40000000 back and the accountant would count as filled.
    f.edtContCEP->clear();
    f.gravaCEPs();
    EXPECT_FALSE(f.contadorFoiPreenchido());
    f.NavItemConfirmarClick();
    EXPECT_TRUE(t108().isEmpty());
}

TEST_F(Identificacao, TrocarAUFDoContabilistaLimpaOMunicipio)
{
    executa({QStringLiteral("delete from T108_CONTABILISTA where T000_MOVIMENTO = %1").arg(m),
             QStringLiteral("insert into T108_CONTABILISTA (T000_MOVIMENTO, T001_SEQUENCIAL, T108_NOME, T108_CRC, T108_UF, T108_COD_MUN) values "
                            "(%1, 1, 'Ana Lima', 'BA012345O8', 'BA', 2927408)")
                 .arg(m)});
    struct Caso
    {
        const char *uf;
        QString esperado;
    };
    // Choosing BA again changes nothing and keeps Salvador's code 2927408; moving to SE leaves a
    // city of another state, so the city becomes null.
    for (const Caso &c : {Caso{"BA", QStringLiteral("1:Ana Lima:BA:2927408")}, Caso{"SE", QStringLiteral("1:Ana Lima:SE:nulo")}}) {
        TfrmIdentificacao &f = mostra(224);
        f.NavItemAlterarClick();
        f.cdsContabilista().FieldByName(QStringLiteral("T108_UF")).setAsString(QLatin1String(c.uf));
        // The state is set through the dataset and the focus never moves, so the handler for
        // leaving the editor is called by hand.
        f.edtContUFExit();
        f.NavItemConfirmarClick();
        EXPECT_EQ(t108(), QStringList{c.esperado}) << c.uf;
        // Puts the row back to BA and its city, so that the next case does not start from what
        // this one saved.
        executa({QStringLiteral("update T108_CONTABILISTA set T108_UF = 'BA', T108_COD_MUN = 2927408 where T000_MOVIMENTO = %1").arg(m)});
    }
}

// The identification narrows the municipalities to the period's state and the accountant's on
// lists of its own: the shared lists, which the taxpayer register and every other form read,
// keep every row and no filter, while the form is open and after it closed.
TEST_F(Identificacao, MunicipiosDaUFNumaListaPropriaSemFiltrarAsCompartilhadas)
{
    struct Municipio
    {
        const char *uf, *codigo, *nome;
    };
    // Two states, so that each filter has something to keep and something to leave out.
    const Municipio municipios[] = {{"BA", "2927408", "Salvador"}, {"BA", "2910800", "Feira de Santana"}, {"MG", "3106200", "Belo Horizonte"}};
    std::map<QString, int> linhas;
    for (const char *nome : {"mdtMunicipio", "mdtMunicipio1"}) {
        TMemData *l = combos->Lista(QLatin1String(nome));
        ASSERT_NE(l, nullptr) << nome;
        l->abre();
        for (const Municipio &mu : municipios) {
            l->Append();
            l->FieldByName(QStringLiteral("UF")).setAsString(QLatin1String(mu.uf));
            l->FieldByName(QStringLiteral("CODMUNICIPIO")).setAsString(QLatin1String(mu.codigo));
            l->FieldByName(QStringLiteral("DESCRICAO")).setAsString(QString::fromUtf8(mu.nome));
            l->Post();
        }
        // Counted after the rows above were added; this is the number that the shared list must
        // still show later.
        linhas[QLatin1String(nome)] = l->RecordCount();
    }
    // The period is in BA and the accountant in MG, so the two combo boxes must differ. With the
    // same state in both, a mixed-up filter would go unnoticed.
    executa({QStringLiteral("update T101_IDENTIFICACAO set T101_UF = 'BA' where T000_MOVIMENTO = %1").arg(m),
             QStringLiteral("delete from T108_CONTABILISTA where T000_MOVIMENTO = %1").arg(m),
             QStringLiteral("insert into T108_CONTABILISTA (T000_MOVIMENTO, T001_SEQUENCIAL, T108_NOME, T108_CRC, T108_UF, T108_COD_MUN) values "
                            "(%1, 1, 'Ana Lima', 'MG012345O8', 'MG', 3106200)")
                 .arg(m)});
    // Checks that each shared list has no filter, shows as many rows as before and still holds a
    // row of MG, which a filter left on BA would hide.
    const auto inteiras = [&](const char *pQuando) {
        for (const auto &[nome, n] : linhas) {
            TMemData *l = combos->Lista(nome);
            EXPECT_FALSE(l->Filtered()) << nome.toStdString() << " " << pQuando;
            EXPECT_EQ(l->viewRowCount(), n) << nome.toStdString() << " " << pQuando;
            bool achouMG = false;
            for (int r = 0; r < l->viewRowCount(); ++r)
                achouMG = achouMG || l->valueAt(r, l->FieldByName(QStringLiteral("UF"))).toText() == QLatin1String("MG");
            EXPECT_TRUE(achouMG) << nome.toStdString() << " " << pQuando;
        }
    };
    TfrmIdentificacao &f = mostra(19);
    // The form's own lists: the period's state's municipalities, the accountant's.
    EXPECT_GE(f.cmbCOD_MUN->findData(QStringLiteral("2927408")), 0);
    // findData gives -1 for a missing code, so 0 or more means that the city is offered and a
    // negative result that it is not.
    EXPECT_GE(f.cmbCOD_MUN->findData(QStringLiteral("2910800")), 0);
    EXPECT_LT(f.cmbCOD_MUN->findData(QStringLiteral("3106200")), 0);
    EXPECT_GE(f.cmbContCOD_MUN->findData(QStringLiteral("3106200")), 0);
    EXPECT_LT(f.cmbContCOD_MUN->findData(QStringLiteral("2927408")), 0);
    inteiras("com a identificação aberta");
    // Destroys the form, so f must not be used after this line. The second check shows that
    // closing leaves no filter behind either.
    form.reset();
    inteiras("depois de fechada");
}

TEST_F(Identificacao, CEPLimpoFicaNuloENIRESemBrancos)
{
    TfrmIdentificacao &f = mostra();
    f.NavItemAlterarClick();
    ASSERT_TRUE(f.edtCEP->isEnabled());
    // setText alone changes only the editor; gravaCEPs is what carries the value to the dataset
    // field.
    f.edtCEP->setText(QStringLiteral("40020000"));
    f.gravaCEPs();
    EXPECT_EQ(f.cdsIdentificacao().FieldByName(QStringLiteral("T101_CEP")).AsString(), QStringLiteral("40020000"));
    // Blanks must be stored as null, not as text. The field held 40020000 a moment ago, so the
    // null shows that it was really cleared.
    f.edtCEP->setText(QStringLiteral("   "));
    f.gravaCEPs();
    digita(f.edtNIRE, QStringLiteral("2 9200 0123"));
    // Leaving the editor strips the blanks inside the number: "2 9200 0123" becomes "292000123".
    f.edtNIREExit();
    f.NavItemConfirmarClick();
    EXPECT_EQ(t101("T101_CEP"), QStringLiteral("nulo"));
    EXPECT_EQ(t101("T101_NIRE"), QStringLiteral("292000123"));
}

TEST_F(Identificacao, UFPropriaNuncaApareceEInscricaoSubstitutaMarcada)
{
    // One inscription for another state and one for BA, the period's own, which must stay off the
    // page even though its row exists.
    executa({QStringLiteral("insert into T121_INSCRICOESSUBSTITUTAS (T000_MOVIMENTO, T001_SEQUENCIAL, T121_UF, T121_IE_ST) values (%1, 1, 'SE', "
                            "'271234567')")
                 .arg(m),
             QStringLiteral("insert into T121_INSCRICOESSUBSTITUTAS (T000_MOVIMENTO, T001_SEQUENCIAL, T121_UF, T121_IE_ST) values (%1, 2, 'BA', "
                            "'999')")
                 .arg(m)});
    TfrmIdentificacao &f = mostra(221);
    // The checks on BA mean something only if BA is the period's state, so that is settled first.
    ASSERT_EQ(t101("T101_UF"), QStringLiteral("BA"));
    // isHidden tells whether the group itself was hidden, whatever the state of the widgets around
    // it, which isVisible would mix in.
    EXPECT_TRUE(f.linhaUF(QStringLiteral("BA"))->grp->isHidden());
    EXPECT_FALSE(f.linhaUF(QStringLiteral("SE"))->grp->isHidden());
    EXPECT_TRUE(f.linhaUF(QStringLiteral("SE"))->chk->isChecked());
    EXPECT_EQ(f.linhaUF(QStringLiteral("SE"))->dbEdt->text(), QStringLiteral("271234567"));
    EXPECT_FALSE(f.linhaUF(QStringLiteral("AL"))->chk->isChecked());
    // No edit has been started, so the inscriptions can be seen but not changed.
    EXPECT_FALSE(f.grpInscricoes->isEnabled());
}

TEST_F(Identificacao, PeriodoBloqueadoAbreComImportacaoDesabilitada)
{
    for (const bool bloqueado : {false, true}) {
        // Set before the form is opened, and each turn of the loop opens a new form, so the form
        // starts with the flag already in place.
        dm->ContextoAplicacao()->DadosMovimento().MovimentoBloqueado = bloqueado;
        TfrmIdentificacao &f = mostra();
        EXPECT_EQ(f.NavItemImportDadosContrib->isEnabled(), !bloqueado);
        // A locked period only bars data from coming in; sending its data to the register changes
        // nothing in the period.
        EXPECT_TRUE(f.NavItemExportParaContrib->isEnabled());
    }
}

// --- The exchange -----------------------------------------------------------------------------

class Troca : public Identificacao
{
protected:
    void SetUp() override
    {
        Identificacao::SetUp();
        // A doubled quote is SQL for a single apostrophe. Names such as D'Ouro are there so that
        // the exchange must carry an apostrophe through unharmed in both directions.
        executa({QStringLiteral("update CONTRIBUINTE set NOME_EMPR = 'Padaria D''Ouro Ltda', FANTASIA = 'Pão D''Água', IM = '778899', "
                                "NIRE = '29200012345', SUFRAMA = '123456789', PAIS = 'Brasil', NOME_RESP = 'Rui D''Amico', CPF_RESP = '11144477735', "
                                "ENDE = 'Rua do Sol', NUM = '45A', COMPL = 'Loja 2', BAIRRO = 'Barra', CEP = 40140000, CEP_CP = 40140999, CP = 321, "
                                "FONE = '7133334444', FAX = '7133335555', EMAIL = 'loja@example.com', UF_GR = 'SE', CRED = 'CR-77', "
                                "COD_MUN = 2927408, CPF = '52998224725' where CONTRIBUINTE = 1"),
                 QStringLiteral("update CONTADOR set NOME = 'José D''Ávila', CNPJ = '11444777000161', COD_ASSIN = 900, ENDERECO = 'Av. Sete', "
                                "NUM = '10', COMPL = 'Sala 3', BAIRRO = 'Centro', CEP = 40020001, CEP_CP = 40020002, CP = 12, FONE = '7130001111', "
                                "FAX = '7130002222' where CONTRIBUINTE = 1")});
        // The updates above go straight to the tables, so the checksum of the register's row is
        // brought up to date before a test relies on it.
        dm->update_CheckReg();
    }
};

TEST_F(Troca, ImportacaoCopiaCadaColunaDoCadastro)
{
    // Starts with a CPF and a wrong T101_LFPD in the period, so that the import has to change
    // both: the first to null and the second to "LFPD".
    executa({QStringLiteral("update T101_IDENTIFICACAO set T101_CPF = '52998224725', T101_LFPD = 'XXXX' where T000_MOVIMENTO = %1").arg(m)});
    EXPECT_TRUE(TfrmIdentificacao::importaDadosContribuinte(*dm, m).isEmpty());
    // The register holds both a CNPJ and a CPF for the taxpayer, and the period ends with the CNPJ
    // alone. The accountant below keeps both.
    const std::vector<std::pair<const char *, const char *>> esperado = {
        {"T101_NOME_EMPR", "Padaria D'Ouro Ltda"}, {"T101_CNPJ", "11222333000181"}, {"T101_CPF", "nulo"}, {"T101_UF", "BA"},
        {"T101_IE", "123456789"}, {"T101_COD_MUN", "2927408"}, {"T101_IM", "778899"}, {"T101_SUFRAMA", "123456789"}, {"T101_PAIS", "Brasil"},
        {"T101_FANTASIA", "Pão D'Água"}, {"T101_NIRE", "29200012345"}, {"T101_NOME_RESP", "Rui D'Amico"}, {"T101_CPF_RESP", "11144477735"},
        {"T101_CEP", "40140000"}, {"T101_END", "Rua do Sol"}, {"T101_NUM", "45A"}, {"T101_COMPL", "Loja 2"}, {"T101_BAIRRO", "Barra"},
        {"T101_CEP_CP", "40140999"}, {"T101_CP", "321"}, {"T101_FONE", "7133334444"}, {"T101_FAX", "7133335555"},
        {"T101_EMAIL", "loja@example.com"}, {"T101_UF_GR", "SE"}, {"T101_CRED", "CR-77"}, {"T101_LFPD", "LFPD"}};
    for (const auto &[c, v] : esperado)
        EXPECT_EQ(t101(c), QString::fromUtf8(v)) << c;
    // No column is coalesced here, so a single null among them would make the whole line null and
    // the comparison fail.
    EXPECT_EQ(coluna(QStringLiteral("select T001_SEQUENCIAL || '|' || T108_NOME || '|' || T108_COD_ASSIN || '|' || T108_CNPJ || '|' || T108_CPF || '|' || "
                                    "T108_CRC || '|' || T108_UF || '|' || T108_COD_MUN || '|' || T108_CEP || '|' || T108_END || '|' || T108_NUM || '|' || "
                                    "T108_COMPL || '|' || T108_BAIRRO || '|' || T108_CEP_CP || '|' || T108_CP || '|' || T108_FONE || '|' || T108_FAX || "
                                    "'|' || T108_EMAIL from T108_CONTABILISTA where T000_MOVIMENTO = %1")
                         .arg(m)),
              QStringList{QStringLiteral("1|José D'Ávila|900|11444777000161|52998224725|BA012345O8|BA|2927408|40020001|Av. Sete|10|Sala 3|Centro|"
                                         "40020002|12|7130001111|7130002222|contador@example.com")});
}

TEST_F(Troca, ImportacaoDeZerosEVaziosGravaNulo)
{
    // Mixes zeros and nulls in the numeric columns, since both must end as null in the period: a
    // zero box number or postal code means that none was given.
    executa({QStringLiteral("update CONTRIBUINTE set CP = 0, COD_MUN = null, CEP = null where CONTRIBUINTE = 1"),
             QStringLiteral("update CONTADOR set CP = 0, CEP = 0, COD_MUN = null where CONTRIBUINTE = 1")});
    TfrmIdentificacao::importaDadosContribuinte(*dm, m);
    EXPECT_EQ(t101("T101_CP"), QStringLiteral("nulo"));
    EXPECT_EQ(t101("T101_COD_MUN"), QStringLiteral("nulo"));
    EXPECT_EQ(t101("T101_CEP"), QStringLiteral("nulo"));
    EXPECT_EQ(coluna(QStringLiteral("select coalesce(T108_CP, 'nulo') || coalesce(T108_CEP, 'nulo') || coalesce(T108_COD_MUN, 'nulo') from "
                                    "T108_CONTABILISTA where T000_MOVIMENTO = %1")
                         .arg(m)),
              QStringList{QStringLiteral("nulonulonulo")});
}

TEST_F(Troca, ContadorDoCadastroVazioExcluiODoPeriodo)
{
    // The period must start with an accountant, or finding none at the end would prove nothing.
    ASSERT_FALSE(t108().isEmpty());
    // CPF gets a blank where the other columns get null, so a blank must also count as empty. With
    // nothing left in the register, the import deletes the period's accountant.
    executa({QStringLiteral("update CONTADOR set NOME = null, CPF = ' ', CNPJ = null, CRC = null, COD_ASSIN = null, EMAIL = null, ENDERECO = null, "
                            "NUM = null, COMPL = null, BAIRRO = null, CEP = null, CEP_CP = null, CP = null, FONE = null, FAX = null, UF = null, "
                            "UF_MUN = null, COD_MUN = null where CONTRIBUINTE = 1")});
    TfrmIdentificacao::importaDadosContribuinte(*dm, m);
    EXPECT_TRUE(t108().isEmpty());
}

TEST_F(Troca, ContadorSemCRCFalhaEDeixaTudoComoEstava)
{
    // Only the CRC is blank and the rest is filled. That is an incomplete accountant, which stops
    // the import, unlike the wholly empty one in the test before.
    executa({QStringLiteral("update CONTADOR set CRC = '  ' where CONTRIBUINTE = 1")});
    // Copies of both rows before the import, the identification with all its columns, to compare
    // with afterwards.
    const QStringList identAntes = linha(QStringLiteral("T101_IDENTIFICACAO"), QStringLiteral("T000_MOVIMENTO"), m);
    const QStringList contAntes = t108();
    TfrmIdentificacao &f = mostra();
    f.NavItemImportDadosContribClick();
    EXPECT_TRUE(caixas.contains(QStringLiteral("Campo obrigatório - CRC do contabilista"))) << caixas.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(caixas.contains(QStringLiteral("Importação de dados realizada com sucesso.")));
    // The identification has no error of its own, yet it too must be unchanged: the import is
    // taken as a whole or not at all.
    EXPECT_EQ(linha(QStringLiteral("T101_IDENTIFICACAO"), QStringLiteral("T000_MOVIMENTO"), m), identAntes);
    EXPECT_EQ(t108(), contAntes);
}

TEST_F(Troca, UFTransmitidaEhMantidaENomeadaNaMensagem)
{
    // The period has an inscription for SE, the register has one for AL only. The generation row
    // ties SE to this period and the transmission row points to that generation, which marks SE as
    // already sent.
    executa({QStringLiteral("insert into T121_INSCRICOESSUBSTITUTAS (T000_MOVIMENTO, T001_SEQUENCIAL, T121_UF, T121_IE_ST) values (%1, 50, 'SE', "
                            "'271234567')")
                 .arg(m),
             QStringLiteral("insert into INSCRICOESSUBSTITUTAS (CONTRIBUINTE, UF, IE_ST) values (1, 'AL', '240000048')"),
             QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF) values (10, %1, 'SE')").arg(m),
             QStringLiteral("insert into TRANSMISSAO (CODIGO_TRANSMISSAO, CODIGO_GERACAO) values (30, 10)")});
    TfrmIdentificacao &f = mostra();
    f.NavItemImportDadosContribClick();
    // SE keeps its number although the register has no row for it, and AL comes in beside it.
    EXPECT_EQ(coluna(QStringLiteral("select T121_UF || ':' || T121_IE_ST from T121_INSCRICOESSUBSTITUTAS where T000_MOVIMENTO = %1 order by 1").arg(m)),
              (QStringList{QStringLiteral("AL:240000048"), QStringLiteral("SE:271234567")}));
    EXPECT_TRUE(caixas.contains(QStringLiteral("Não foi possível realizar a atualização dos dados de identificação da(s) Uf(s) SE porque os arquivos "
                                               "já foram transmitidos.")))
        << caixas.join(QLatin1Char('|')).toStdString();
    // The notice about SE does not stop the import: the success message still comes, and comes
    // last.
    EXPECT_EQ(caixas.back(), QStringLiteral("Importação de dados realizada com sucesso."));
    // The open form shows the imported inscription without being opened again.
    EXPECT_TRUE(f.linhaUF(QStringLiteral("AL"))->chk->isChecked());
}

TEST_F(Troca, ExportacaoCopiaCadaColunaEPreservaInscricoesDoCadastro)
{
    // The values differ from those of the register, apart from the country, so an unchanged column
    // shows up. T101_CEP_CP is null on purpose: it must clear the 40140999 that the register
    // holds. Of the inscriptions, PE is on both sides, AL only in the period and RN only in the
    // register.
    executa({QStringLiteral("update T101_IDENTIFICACAO set T101_NOME_EMPR = 'Forno D''Ouro ME', T101_CNPJ = '22333444000181', T101_UF = 'SE', "
                            "T101_IE = '271234567', T101_IM = 'IM-1', T101_SUFRAMA = 'SF1', T101_PAIS = 'Brasil', T101_FANTASIA = 'Forno', "
                            "T101_NIRE = 'N1', T101_NOME_RESP = 'Lia D''Or', T101_CPF_RESP = '22233344405', T101_COD_MUN = 2800308, "
                            "T101_CEP = 49000000, T101_END = 'Rua A', T101_NUM = '1', T101_COMPL = 'C', T101_BAIRRO = 'B', T101_FONE = 'F', "
                            "T101_FAX = 'X', T101_UF_GR = 'AL', T101_CRED = 'K9', T101_EMAIL = 'e@example.com', T101_CEP_CP = null, "
                            "T101_CP = 7 where T000_MOVIMENTO = %1")
                 .arg(m),
             QStringLiteral("delete from T108_CONTABILISTA where T000_MOVIMENTO = %1").arg(m),
             QStringLiteral("insert into T108_CONTABILISTA (T000_MOVIMENTO, T001_SEQUENCIAL, T108_NOME, T108_COD_ASSIN, T108_CPF, T108_CRC, T108_UF, "
                            "T108_COD_MUN, T108_END, T108_CEP, T108_EMAIL) values (%1, 1, 'Ana D''Lima', 900, '11144477735', 'SE000111O2', 'SE', "
                            "2800308, 'Av B', 49000001, 'ana@example.com')")
                 .arg(m),
             QStringLiteral("insert into T121_INSCRICOESSUBSTITUTAS (T000_MOVIMENTO, T001_SEQUENCIAL, T121_UF, T121_IE_ST) values (%1, 1, 'PE', '1')").arg(m),
             QStringLiteral("insert into T121_INSCRICOESSUBSTITUTAS (T000_MOVIMENTO, T001_SEQUENCIAL, T121_UF, T121_IE_ST) values (%1, 2, 'AL', '2')").arg(m),
             QStringLiteral("insert into INSCRICOESSUBSTITUTAS (CONTRIBUINTE, UF, IE_ST, LOGIN_UF) values (1, 'PE', '999', 'login')"),
             QStringLiteral("insert into INSCRICOESSUBSTITUTAS (CONTRIBUINTE, UF, IE_ST) values (1, 'RN', '888')")});
    TfrmIdentificacao &f = mostra();
    f.NavItemExportParaContribClick();
    EXPECT_EQ(caixas.back(), QStringLiteral("Exportação de dados realizada com sucesso."));
    // The register's CPF ends null as well, because the period's row has none: an empty column is
    // copied like a filled one.
    const std::vector<std::pair<const char *, const char *>> esperado = {
        {"NOME_EMPR", "Forno D'Ouro ME"}, {"CNPJ", "22333444000181"}, {"CPF", "nulo"}, {"UF", "SE"}, {"IE", "271234567"}, {"IM", "IM-1"},
        {"SUFRAMA", "SF1"}, {"PAIS", "Brasil"}, {"FANTASIA", "Forno"}, {"NIRE", "N1"}, {"NOME_RESP", "Lia D'Or"}, {"CPF_RESP", "22233344405"},
        {"COD_MUN", "2800308"}, {"CEP", "49000000"}, {"ENDE", "Rua A"}, {"NUM", "1"}, {"COMPL", "C"}, {"BAIRRO", "B"}, {"FONE", "F"},
        {"FAX", "X"}, {"UF_GR", "AL"}, {"CRED", "K9"}, {"EMAIL", "e@example.com"}, {"CEP_CP", "nulo"}, {"CP", "7"}};
    for (const auto &[c, v] : esperado)
        EXPECT_EQ(coluna(QStringLiteral("select %1 from CONTRIBUINTE where CONTRIBUINTE = 1").arg(QLatin1String(c))).value(0), QString::fromUtf8(v)) << c;
    // NUM and CNPJ were left out of the period's accountant, so they must replace the register's
    // '10' and '11444777000161' with null. Only these two are coalesced; an unexpected null
    // elsewhere would lose the whole line.
    EXPECT_EQ(coluna(QStringLiteral("select NOME || '|' || COD_ASSIN || '|' || CPF || '|' || CRC || '|' || UF || '|' || COD_MUN || '|' || "
                                    "ENDERECO || '|' || CEP || '|' || EMAIL || '|' || coalesce(NUM, 'nulo') || '|' || coalesce(CNPJ, 'nulo') from "
                                    "CONTADOR where CONTRIBUINTE = 1")),
              QStringList{QStringLiteral("Ana D'Lima|900|11144477735|SE000111O2|SE|2800308|Av B|49000001|ana@example.com|nulo|nulo")});
    // Inscriptions are added but not overwritten or removed: AL arrives with its number 2, PE
    // keeps 999 and its login instead of taking the period's 1, and RN stays.
    EXPECT_EQ(coluna(QStringLiteral("select UF || ':' || IE_ST || ':' || coalesce(LOGIN_UF, '-') from INSCRICOESSUBSTITUTAS where CONTRIBUINTE = 1 "
                                    "order by UF")),
              (QStringList{QStringLiteral("AL:2:-"), QStringLiteral("PE:999:login"), QStringLiteral("RN:888:-")}));
    // The register's row keeps a checksum that verifies.
    EXPECT_TRUE(dm->VerificaCheckReg(false));
}

TEST_F(Troca, ExportacaoSemContabilistaNoPeriodoNaoMexeNoDoCadastro)
{
    // Without an accountant in the period there is nothing to send, and the register's must
    // survive. This differs from the import, where an empty accountant in the register deletes the
    // one in the period.
    executa({QStringLiteral("delete from T108_CONTABILISTA where T000_MOVIMENTO = %1").arg(m)});
    // Taken before the export with all columns, so that any change to the accountant's row is
    // noticed.
    const QStringList antes = linha(QStringLiteral("CONTADOR"), QStringLiteral("CONTRIBUINTE"), 1);
    TfrmIdentificacao::exportaParaContribuinte(*dm, m);
    EXPECT_EQ(linha(QStringLiteral("CONTADOR"), QStringLiteral("CONTRIBUINTE"), 1), antes);
}

// Saves the identification's pages as the user sees them, when the run asks for it (under
// xvfb-run, with TAVIR_CAPTURAS set to the folder).
TEST_F(Troca, CapturaDaIdentificacao)
{
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    if (!pasta)
        GTEST_SKIP() << "TAVIR_CAPTURAS not set";
    // Fills the period from the register first, so that the pictures show pages with data.
    TfrmIdentificacao::importaDadosContribuinte(*dm, m);
    TfrmIdentificacao &f = mostra();
    f.resize(1000, 720);
    f.NavItemAlterarClick();
    const QDir destino(QString::fromLocal8Bit(pasta));
    for (const auto &[pagina, arquivo] : {std::pair{f.TshDados, "identificacao_dados.png"}, std::pair{f.TshContabilista, "identificacao_contabilista.png"}}) {
        f.PgcPage->setCurrentWidget(pagina);
        // Lets the page just chosen be laid out and painted before it is grabbed.
        QApplication::processEvents();
        EXPECT_TRUE(f.grab().save(destino.filePath(QLatin1String(arquivo))));
    }
    // Ends the edit without saving, so that the form is not closed in the middle of it.
    f.NavItemCancelarClick();
}

} // namespace
} // namespace tavir::test::test_frm_identificacao
