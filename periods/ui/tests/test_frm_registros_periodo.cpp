// The registry forms of an open period over a started data module and a real database file,
// offscreen: natures, items, participants, accountant, previous codes and components.

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm_combos.h"
#include "database/tabela_auto_incremento.h"
#include "forms/framework/colecao_forms.h"
#include "periods/tests/registros_teste.h"
#include "periods/ui/frm_participante.h"
#include "periods/ui/frm_registros_periodo.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/editores_dados.h"

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>

#include <cstdlib>

namespace tavir::test {
namespace {

// Drives the registry forms of one open period through their navigation handlers and checks the
// dataset state, the message boxes and the rows that reach the database. SetUp creates two periods
// and opens the first, so tests can show that use in the other one does not count. An entry from
// the catalogue and a new form go to mostra, which keeps the form alive and visible; ds and campo
// then work on the dataset that form edits. Message boxes are answered by a recording responder,
// and ultimaCaixa reads the latest one. Fixtures for natures, items, accountant and participants
// add their own openers and helpers.
class FormsRegistros : public Registros
{
protected:
    void SetUp() override
    {
        Registros::SetUp();
        completaReferencias(registros::referenciasNatureza());
        completaReferencias(registros::referenciasProduto());
        completaReferencias(registros::referenciasParticipante());
        // Both ids are checked because later SQL and references are built from them. Just m is
        // opened below; outro stays in the database as the period whose rows must not influence
        // the forms.
        m = motor->criarMovimento(novo());
        ASSERT_GT(m, 0);
        outro = motor->criarMovimento(novo(u"D", u"042024"));
        ASSERT_GT(outro, 0);
        ASSERT_TRUE(motor->AbrirMovimento(m));
        // Boxes are answered in code, as nobody is there to click. A box with just an Ok button
        // gets Ok and a question gets Sim, so a delete that asks for confirmation goes ahead. Each
        // box is kept as title, bar, text, which is the form the tests compare. The previous
        // responder is saved for TearDown.
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.titulo + QLatin1Char('|') + p.texto;
            return p.botoes == TBotoesMensagem::Ok ? TRespostaMensagem::Ok : TRespostaMensagem::Sim;
        });
        combos = std::make_unique<TDMCombos>(dm.get());
        combos->DataModuleCreate();
        // The home state and the foreign code as the full UF list carries them (added when the
        // layout's list lacks them), and a few municipalities.
        TMemData *ufs = combos->Lista(QStringLiteral("mdtUF"));
        ASSERT_NE(ufs, nullptr);
        QStringList presentes;
        for (ufs->First(); !ufs->Eof(); ufs->Next())
            presentes << ufs->FieldByName(QStringLiteral("CODIGOALFA")).AsString().trimmed();
        // The codes already present are collected first so that a state is appended just when
        // missing. A second EX or DV row would show up twice in the combos and in the counts taken
        // from the list.
        for (const char *uf : {"DV", "EX"}) {
            if (presentes.contains(QLatin1String(uf)))
                continue;
            ufs->Append();
            ufs->FieldByName(QStringLiteral("CODIGOALFA")).setAsString(QLatin1String(uf));
            ufs->FieldByName(QStringLiteral("DESCRICAO")).setAsString(QLatin1String(uf));
            ufs->Post();
        }
        TMemData *municipios = combos->Lista(QStringLiteral("mdtMunicipio"));
        ASSERT_NE(municipios, nullptr);
        const struct
        {
            // Two municipalities of BA and one of SP, so narrowing to either state has something
            // to keep and something to drop. The codes start with 29 for BA and 35 for SP, which
            // the participant test uses to tell them apart.
            int codigo;
            const char *nome, *uf;
        } cidades[] = {{2927408, "Salvador", "BA"}, {2910800, "Feira de Santana", "BA"}, {3550308, "São Paulo", "SP"}};
        for (const auto &c : cidades) {
            municipios->Append();
            municipios->FieldByName(QStringLiteral("CODMUNICIPIO")).setAsInteger(c.codigo);
            municipios->FieldByName(QStringLiteral("DESCRICAO")).setAsString(QString::fromUtf8(c.nome));
            municipios->FieldByName(QStringLiteral("UF")).setAsString(QLatin1String(c.uf));
            municipios->Post();
        }
        // The catalogue gets both modules before any entry is added to it by entrada.
        catalogo.SetDM(dm.get());
        catalogo.SetDMFiltro(combos.get());
    }
    void TearDown() override
    {
        // The form goes first because it was built on dm and combos. The responder is put back
        // because the installed lambda captures this fixture, which is about to disappear. The
        // combos, built on dm, are released before the base class tears down its own part.
        form.reset();
        setRespondedorMensagens(anterior);
        combos.reset();
        Registros::TearDown();
    }

    // Adds a catalogue entry and returns a reference to it. The catalogue takes the entry over, so
    // the caller must not delete it. The dataset name has to be the one the form under test edits.
    TConfigForm &entrada(double pId, const char *pCds)
    {
        TConfigForm &e = catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, pId));
        e.TituloForm = QStringLiteral("Registro");
        e.NomeCDS = QLatin1String(pCds);
        e.CriticaMovimentoBloqueado = false;
        return e;
    }
    template <class F>
    F &mostra(std::unique_ptr<F> pForm, TConfigForm &pEntrada)
    {
        // Drops the form of an earlier call. The new one was already constructed by the caller as
        // the argument, so for a moment both exist.
        form.reset();
        // The reference is taken before the move: moving a unique_ptr leaves the object at the
        // same address, so f stays valid while pForm becomes null. The typed reference is needed
        // because form holds just the base type.
        F &f = *pForm;
        form = std::move(pForm);
        // The configuration is handed over before show, so it is in place when the form opens.
        // Events are then processed to let queued work of the opening finish before the test
        // touches the controls.
        f.setConfiguracoes(&pEntrada);
        f.show();
        QApplication::processEvents();
        return f;
    }
    // Needs a form put in place by mostra. It still works after close, since the form object lives
    // until the next mostra or TearDown.
    TDataSet &ds() { return *form->DataSetEditado(); }
    TField &campo(const char *n) { return ds().FieldByName(QLatin1String(n)); }
    QString ultimaCaixa() const { return caixas.isEmpty() ? QString() : caixas.last(); }
    // The query must carry %1 where the period goes; it is always filled with m, so rows of the
    // other period stay out unless the query itself asks for them.
    QStringList valores(const QString &sql) { return coluna(sql.arg(m)); }

    int m = 0, outro = 0;
    TColecaoForms catalogo;
    std::unique_ptr<TDMCombos> combos;
    std::unique_ptr<TFrmGenFormMan> form;
    QStringList caixas;
    TRespondedorMensagens anterior;
};

// --- Natures --------------------------------------------------------------------------------------

class Naturezas : public FormsRegistros
{
protected:
    TfrmNaturezaOperacao &abre()
    {
        return mostra(std::make_unique<TfrmNaturezaOperacao>(*dm, combos.get()), entrada(22, "CdsNaturezaOperacao"));
    }
    //! A new nature confirmed with the code proposed, or the code typed when given.
    QString nova(TfrmNaturezaOperacao &f, const QString &pCodigo = {})
    {
        // Returns the code the form proposed, even when pCodigo replaces it, so a caller can check
        // the counter through the return value. The checks are EXPECT because the ASSERT macros
        // cannot be used in a function that returns a value.
        f.NavItemNovoClick();
        EXPECT_EQ(ds().State(), TDataSetState::dsInsert);
        const QString proposto = campo("T115_COD_NAT").AsString();
        if (!pCodigo.isEmpty())
            campo("T115_COD_NAT").setAsString(pCodigo);
        campo("T115_DESCR_NAT").setAsString(QStringLiteral("Venda de mercadoria"));
        f.NavItemConfirmarClick();
        // A refused confirmation leaves the dataset out of browse, and the text of the last box is
        // printed to show why.
        EXPECT_EQ(ds().State(), TDataSetState::dsBrowse) << ultimaCaixa().toStdString();
        return proposto;
    }
};

TEST_F(Naturezas, CodigoDoContadorDoPeriodo)
{
    TfrmNaturezaOperacao &f = abre();
    // No counter yet: the first code is 1.
    EXPECT_EQ(nova(f), QStringLiteral("1"));
    // Raises the counter from outside the form, as if code 57 had been used elsewhere: the next
    // proposal is 57 + 1 = 58.
    TfrmNaturezaOperacao::atualizaIncrementoNatureza(*dm, 57);
    EXPECT_EQ(nova(f), QStringLiteral("58"));
    // A code typed by hand beyond the counter: the counter moves past it.
    nova(f, QStringLiteral("100"));
    // Passing 57 again, now that 100 has been used, must not pull the counter back. The proposal
    // is therefore 101 and not 58.
    TfrmNaturezaOperacao::atualizaIncrementoNatureza(*dm, 57);
    EXPECT_EQ(nova(f), QStringLiteral("101"));
    // Read in row order, so the list also shows that the four natures were stored in the order
    // they were confirmed, with the typed 100 in place of the proposed code.
    EXPECT_EQ(valores(QStringLiteral("select T115_COD_NAT from T115_NATUREZAOPERACAO where T000_MOVIMENTO = %1 order by T001_SEQUENCIAL")),
              (QStringList{QStringLiteral("1"), QStringLiteral("58"), QStringLiteral("100"), QStringLiteral("101")}));
}

TEST_F(Naturezas, CodigoUsadoNaoMudaNemSaiDoPeriodo)
{
    TfrmNaturezaOperacao &f = abre();
    nova(f, QStringLiteral("5"));
    nova(f, QStringLiteral("6"));
    refere(QStringLiteral("T301_DocNF"), QStringLiteral("T301_COD_NAT"), QStringLiteral("5"), m);
    // The cursor is on nature 6, the last one inserted, so nature 5 has to be located before the
    // edit command acts on the current row.
    ASSERT_TRUE(ds().Locate(QStringLiteral("T115_COD_NAT"), FbValue(QStringLiteral("5"))));
    f.NavItemAlterarClick();
    // The form keeps the code the row had when editing began; without it, a change from 5 to 50
    // could not be told from an edit of the other fields.
    EXPECT_EQ(f.CodigoAnterior(), QStringLiteral("5"));
    campo("T115_COD_NAT").setAsString(QStringLiteral("50"));
    f.NavItemConfirmarClick();
    EXPECT_EQ(ultimaCaixa(), QStringLiteral("Alteração não permitida|Existem documentos fazendo referência a esta Natureza de Operação. "
                                            "Não é permitido alterar o código da Natureza."));
    // A refused change leaves the row in edit with the typed code still in it. The cancel that
    // follows gives back code 5 and returns to browse before the delete is tried.
    EXPECT_EQ(ds().State(), TDataSetState::dsEdit);
    f.NavItemCancelarClick();
    // Emptied so that the next check cannot be met by the box of the refused change.
    caixas.clear();
    f.NavItemExcluirClick();
    EXPECT_EQ(ultimaCaixa(), QStringLiteral("Exclusão não permitida|Existem documentos fazendo referência a esta Natureza de Operação"));
    // Nature 6 is used only in the other period: it changes.
    refere(QStringLiteral("T301_DocNF"), QStringLiteral("T301_COD_NAT"), QStringLiteral("6"), outro);
    ASSERT_TRUE(ds().Locate(QStringLiteral("T115_COD_NAT"), FbValue(QStringLiteral("6"))));
    f.NavItemAlterarClick();
    campo("T115_COD_NAT").setAsString(QStringLiteral("60"));
    f.NavItemConfirmarClick();
    EXPECT_EQ(ds().State(), TDataSetState::dsBrowse) << ultimaCaixa().toStdString();
    // The stored codes confirm both halves: 5 survived the change to 50 and the delete, while 6
    // became 60 despite the document in the other period.
    EXPECT_EQ(valores(QStringLiteral("select T115_COD_NAT from T115_NATUREZAOPERACAO where T000_MOVIMENTO = %1 order by T001_SEQUENCIAL")),
              (QStringList{QStringLiteral("5"), QStringLiteral("60")}));
}

TEST_F(Naturezas, AbertaParaEscolherSoMostraOSentidoDeQuemChama)
{
    // Two natures that differ in the first letter of T115_COP, S for the sale and E for the
    // purchase. They are written by SQL before a form is opened, so each opening below finds both.
    executa({QStringLiteral("insert into T115_NATUREZAOPERACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T115_COD_NAT, T115_DESCR_NAT, T115_COP) "
                            "values (%1, 1, '1', 'Venda', 'S01')")
                 .arg(m),
             QStringLiteral("insert into T115_NATUREZAOPERACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T115_COD_NAT, T115_DESCR_NAT, T115_COP) "
                            "values (%1, 2, '2', 'Compra', 'E01')")
                 .arg(m)});
    // Tag 1 must list just the S01 nature, tag 2 just the E01 one, and 0 both. Having 0 last also
    // shows that nothing of the earlier filters remains.
    for (const int tag : {1, 2, 0}) {
        SCOPED_TRACE(tag);
        auto nova = std::make_unique<TfrmNaturezaOperacao>(*dm, combos.get());
        // The tag is set between construction and mostra, so the form already has it when it is
        // configured and shown.
        nova->setProperty("Tag", tag);
        TfrmNaturezaOperacao &f = mostra(std::move(nova), entrada(22, "CdsNaturezaOperacao"));
        QStringList codigos;
        for (ds().First(); !ds().Eof(); ds().Next())
            codigos << campo("T115_COD_NAT").AsString();
        EXPECT_EQ(codigos, tag == 1 ? QStringList{QStringLiteral("1")}
                           : tag == 2 ? QStringList{QStringLiteral("2")}
                                      : (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        f.close();
        // The dataset outlives the form, so a filter left on after closing would hide natures from
        // whoever uses it next.
        EXPECT_FALSE(ds().Filtered()) << "the shared dataset is left unfiltered";
    }
}

// --- Items -----------------------------------------------------------------------------------------

class Itens : public FormsRegistros
{
protected:
    TfrmProduto &abre() { return mostra(std::make_unique<TfrmProduto>(*dm, combos.get()), entrada(21, "CdsProduto")); }
    void novo(TfrmProduto &f, const QString &pCodigo)
    {
        // The ASSERT macros end just this helper on failure, not the test that called it. The
        // confirmation check prints the last box, which tells why an item was refused.
        f.NavItemNovoClick();
        ASSERT_EQ(ds().State(), TDataSetState::dsInsert);
        campo("T112_COD_ITEM").setAsString(pCodigo);
        campo("T112_DESCR_ITEM").setAsString(QStringLiteral("Farinha de trigo ") + pCodigo);
        f.NavItemConfirmarClick();
        ASSERT_EQ(ds().State(), TDataSetState::dsBrowse) << ultimaCaixa().toStdString();
    }
};

TEST_F(Itens, ComponenteDeOutroItemNaoSaiNemMudaDeCodigo)
{
    TfrmProduto &f = abre();
    novo(f, QStringLiteral("P1"));
    novo(f, QStringLiteral("P2"));
    // P2 is only a component of P1 (the first item row).
    refere(QStringLiteral("T114_ProdutoComponente"), QStringLiteral("T114_COD_ITEM_COMP"), QStringLiteral("P2"), m);
    // The component row was written directly to the database. The form reloads first, and the
    // reload may move the cursor, so P2 is located afterwards.
    f.NavItemRefreshClick();
    ASSERT_TRUE(ds().Locate(QStringLiteral("T112_COD_ITEM"), FbValue(QStringLiteral("P2"))));
    f.NavItemExcluirClick();
    EXPECT_EQ(ultimaCaixa(), QStringLiteral("Exclusão não permitida|Existem documentos fazendo referência a este produto"));
    // The count is taken from the database and not from the form, to prove that the refused delete
    // did not remove the row there.
    EXPECT_EQ(valores(QStringLiteral("select count(*) from T112_PRODUTO where T000_MOVIMENTO = %1 and T112_COD_ITEM = 'P2'")),
              QStringList{QStringLiteral("1")});
    f.NavItemAlterarClick();
    campo("T112_COD_ITEM").setAsString(QStringLiteral("P2X"));
    f.NavItemConfirmarClick();
    EXPECT_EQ(ultimaCaixa(), QStringLiteral("Alteração não permitida|Existem documentos fazendo referência a este produto. Não é "
                                            "permitido alterar o código do produto."));
    EXPECT_EQ(ds().State(), TDataSetState::dsEdit);
    f.NavItemCancelarClick();
}

// The two lists are checked at different moments: P7 must be in cdsCodANPProd right after the
// confirmation, with the form still open, and P8 must be in cdsProdutos once the form has closed.
TEST_F(Itens, ListasDeItensSeguemAConfirmacaoEOFechamento)
{
    TfrmProduto &f = abre();
    novo(f, QStringLiteral("P7"));
    TClientDataSet &anp = combos->cdsCodANPProd();
    ASSERT_TRUE(anp.Active());
    EXPECT_TRUE(anp.Locate(QStringLiteral("T112_COD_ITEM"), FbValue(QStringLiteral("P7"))));
    novo(f, QStringLiteral("P8"));
    f.close();
    TClientDataSet &produtos = combos->cdsProdutos();
    ASSERT_TRUE(produtos.Active());
    EXPECT_TRUE(produtos.Locate(QStringLiteral("T112_COD_ITEM"), FbValue(QStringLiteral("P8"))));
}

TEST_F(Itens, GeneroDiferenteDeServicoLimpaOCodigoDeServico)
{
    TfrmProduto &f = abre();
    f.NavItemNovoClick();
    ASSERT_EQ(ds().State(), TDataSetState::dsInsert);
    EXPECT_FALSE(f.dbeCodLst->isEnabled());
    // Typing in the genre box is enough to switch the service code controls; no exit handler is
    // called. Genre 0 enables them, while the empty genre of a new item leaves them disabled.
    f.dbeCodGen->setText(QStringLiteral("0"));
    EXPECT_TRUE(f.dbeCodLst->isEnabled());
    EXPECT_TRUE(f.dlcCodLst->isEnabled());
    campo("T112_COD_LST").setAsString(QStringLiteral("1401"));
    // Leaving genre 0 must clear the field as well as disable the controls. Otherwise the 1401 set
    // above would be saved with an item whose service code can no longer be seen or edited.
    f.dbeCodGen->setText(QStringLiteral("7"));
    EXPECT_TRUE(campo("T112_COD_LST").IsNull());
    EXPECT_TRUE(f.dbeCodLst->text().isEmpty());
    EXPECT_FALSE(f.dbeCodLst->isEnabled());
    EXPECT_FALSE(f.dlcCodLst->isEnabled());
    f.dbeCodGen->setText(QStringLiteral("0"));
    EXPECT_TRUE(f.dbeCodLst->isEnabled());
    f.NavItemCancelarClick();
}

TEST_F(Itens, PaginaDaANPSoParaCombustiveis)
{
    TfrmProduto &f = abre();
    // The page stays in the tab widget and is just hidden, so its index is looked up from the page
    // itself and its visibility is asked separately.
    EXPECT_FALSE(f.PgcPage->isTabVisible(f.PgcPage->indexOf(f.TshANP)));
}

// --- Accountant ---------------------------------------------------------------------------------------

class Contabilista : public FormsRegistros
{
protected:
    TfrmContabilista &abre()
    {
        return mostra(std::make_unique<TfrmContabilista>(*dm, combos.get()), entrada(19.01, "cdsContabilista"));
    }
    // Walks the shared state list, not a combo of the form, so a filter left on that list would
    // shorten the result. The walk leaves the cursor at the end.
    QStringList ufsVisiveis()
    {
        TMemData *l = combos->Lista(QStringLiteral("mdtUF"));
        QStringList out;
        for (l->First(); !l->Eof(); l->Next())
            out << l->FieldByName(QStringLiteral("CODIGOALFA")).AsString().trimmed();
        return out;
    }
};

TEST_F(Contabilista, CRCComUFConhecidaEListaDeUFsInteiraAoFechar)
{
    TfrmContabilista &f = abre();
    ASSERT_GT(ufsVisiveis().size(), 2) << "the UF list shows every UF while the form lives";
    ASSERT_TRUE(ufsVisiveis().contains(QStringLiteral("BA")));
    const struct
    {
        const char *crc;
        // The first two characters must be a known state in capitals. An empty or blank CRC is
        // accepted. EX is refused although SetUp makes sure the state list has it, so being in the
        // list is not enough.
        bool aceito;
    } casos[] = {{"", true}, {"   ", true}, {"BA012345O8", true}, {"EX012345O8", false}, {"ZZ012345O8", false}, {"ba012345O8", false}};
    for (const auto &c : casos) {
        // Cleared for each case, because an accepted value must raise no box and ultimaCaixa would
        // otherwise return the refusal of an earlier one.
        caixas.clear();
        f.dbeCRC->setText(QLatin1String(c.crc));
        EXPECT_EQ(f.dbeCRCExit(), c.aceito) << c.crc;
        EXPECT_EQ(ultimaCaixa(), c.aceito ? QString() : QStringLiteral("Erro|CRC inválido!")) << c.crc;
    }
    // The edit command does nothing here.
    f.NavItemAlterarClick();
    EXPECT_EQ(ds().State(), TDataSetState::dsBrowse);
    // The other forms see every UF after it, as before it.
    const QStringList todas = ufsVisiveis();
    f.close();
    EXPECT_EQ(ufsVisiveis(), todas);
}

TEST_F(FormsRegistros, EscrituracaoCentralizadaMunicipiosDaUF)
{
    TfrmEscrituracaoCentralizada &f =
        mostra(std::make_unique<TfrmEscrituracaoCentralizada>(*dm, combos.get()), entrada(19.03, "cdsEscrituracaoCentralizada"));
    for (const char *uf : {"BA", "SP"}) {
        // Setting the text from code moves no focus, so the exit handler that narrows the
        // municipalities is called by hand.
        f.dbeUF->setText(QLatin1String(uf));
        f.dbeUFExit();
        // The form's list offers the UF's municipalities; the shared list stays whole.
        TMemData *municipios = combos->Lista(QStringLiteral("mdtMunicipio"));
        QStringList ufs;
        for (municipios->First(); !municipios->Eof(); municipios->Next())
            ufs << municipios->FieldByName(QStringLiteral("UF")).AsString();
        // The expected number comes from the shared list. It must be above zero and below the
        // whole, or a combo that was not narrowed could pass the comparison.
        const int daUF = int(ufs.filter(QLatin1String(uf)).size());
        EXPECT_GT(daUF, 0) << uf;
        EXPECT_LT(daUF, ufs.size()) << uf;
        EXPECT_EQ(f.dlcMunicipio->count(), daUF) << uf;
        // The count alone would accept the right number of wrong rows, so each code offered is
        // looked up in the shared list together with its state.
        for (int i = 0; i < f.dlcMunicipio->count(); ++i)
            EXPECT_TRUE(municipios->ContemSemFiltro({QStringLiteral("CODMUNICIPIO"), QStringLiteral("UF")},
                                                    {f.dlcMunicipio->itemData(i).toString(), QLatin1String(uf)}))
                << uf << " " << f.dlcMunicipio->itemData(i).toString().toStdString();
    }
}

// --- Previous codes and components -----------------------------------------------------------------------

TEST_F(FormsRegistros, DataFinalNaoAntesDaInicial)
{
    const struct
    {
        const char *inicio, *fim;
        // Equal dates pass, and so does a pair with one side empty or with an impossible date such
        // as 31/02/2024. The last pair shows that real dates are compared: as text, 10/03/2025
        // sorts before 11/03/2024 and would be accepted, yet it is a year later and must be
        // refused.
        bool aceito;
    } casos[] = {{"10/03/2024", "01/03/2024", false}, {"01/03/2024", "10/03/2024", true}, {"10/03/2024", "10/03/2024", true},
                 {"", "01/03/2024", true},           {"10/03/2024", "", true},          {"10/03/2024", "31/02/2024", true},
                 {"10/03/2025", "11/03/2024", false}};
    // Neither form needs a data module or has to be shown, since the date check reads just the two
    // boxes. Both share the base TFrmPeriodoDatas, so one loop runs the seven cases on each.
    TFrmProdutoAnterior anteriorForm;
    TFrmProdutoComponente componente;
    for (TFrmPeriodoDatas *f : std::initializer_list<TFrmPeriodoDatas *>{&anteriorForm, &componente})
        for (const auto &c : casos) {
            SCOPED_TRACE((f->objectName() + QLatin1Char(' ') + QLatin1String(c.inicio) + QLatin1Char('-') + QLatin1String(c.fim)).toStdString());
            caixas.clear();
            f->dbeDataInicial->setText(QLatin1String(c.inicio));
            f->dbeDataFinal->setText(QLatin1String(c.fim));
            EXPECT_EQ(f->dbeDataFinalExit(), c.aceito);
            EXPECT_EQ(ultimaCaixa(), c.aceito ? QString() : QStringLiteral("Erro|Data final menor doque a inicial!"));
        }
}

// --- Participants ------------------------------------------------------------------------------------------

class Participantes : public FormsRegistros
{
protected:
    TFrmParticipante &abre()
    {
        // The entry is created once per test and reused, so what one opening leaves in it reaches
        // the next. Checks on EstadoCDS across two openings depend on this.
        if (!e20)
            e20 = &entrada(20, "CdsParticipante");
        return mostra(std::make_unique<TFrmParticipante>(*dm, combos.get()), *e20);
    }
    // The cast is valid just after abre, which puts a TFrmParticipante in form; before it, form is
    // null.
    TFrmParticipante &f() { return static_cast<TFrmParticipante &>(*form); }
    void participantes(int pMovimento, const QStringList &pCodigos)
    {
        QStringList sql;
        // Rows go straight into the table with numbers from m_seq, which keeps rising across calls
        // and periods: four codes for m take 1 to 4, and the next row, even in the other period,
        // takes 5. The code fills %3 twice, in the code and in the name.
        for (const QString &c : pCodigos)
            sql << QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_COD_PAIS, "
                                  "T110_UF, T110_COD_MUN) values (%1, %2, '%3', 'Mercearia %3', 1058, 'BA', 2927408)")
                       .arg(pMovimento)
                       .arg(++m_seq)
                       .arg(c);
        executa(sql);
    }
    //! Puts the participant of that code in edit.
    void altera(const QString &pCodigo)
    {
        TClientDataSet &c = f().cdsGenericoConsultaPaginacao;
        // Order matters here: the paged list is reloaded to see rows inserted by SQL, the
        // participant is located in it, and recarregaLinha brings that row to the edited dataset
        // before the edit command acts on it.
        f().RecarregaPaginacao();
        ASSERT_TRUE(c.Locate(QStringLiteral("T110_COD_PART"), FbValue(pCodigo))) << pCodigo.toStdString();
        f().recarregaLinha();
        f().NavItemAlterarClick();
        ASSERT_EQ(ds().State(), TDataSetState::dsEdit);
    }
    //! The codes a combo of the form offers.
    static QStringList oferecidos(const TDBLookupComboBox *pCombo)
    {
        // Reads the data behind each entry, which holds the code, and not the text shown to the
        // user.
        QStringList out;
        for (int i = 0; i < pCombo->count(); ++i)
            out << pCombo->itemData(i).toString().trimmed();
        return out;
    }
    //! The UFs the form offers.
    QStringList ufsVisiveis() { return oferecidos(f().dlcUF); }
    //! The shared lists of states and municipalities stay whole, whatever the form narrowed.
    void listasCompartilhadasInteiras()
    {
        for (const char *n : {"mdtUF", "mdtMunicipio"}) {
            TMemData *l = combos->Lista(QLatin1String(n));
            ASSERT_NE(l, nullptr) << n;
            // Besides having no filter, the state list must still find both EX and BA, the two
            // sides the country choice separates. The lookups move the cursor of the shared list.
            EXPECT_FALSE(l->Filtered()) << n;
        }
        TMemData *ufs = combos->Lista(QStringLiteral("mdtUF"));
        EXPECT_TRUE(ufs->Locate(QStringLiteral("CODIGOALFA"), FbValue(QStringLiteral("EX"))));
        EXPECT_TRUE(ufs->Locate(QStringLiteral("CODIGOALFA"), FbValue(QStringLiteral("BA"))));
    }
    QStringList criticas()
    {
        // Gives the filling errors of the last confirmation as field, colon, message, in the order
        // the form recorded them.
        QStringList out;
        TClientDataSet &c = f().Edicao.dmCriticas;
        for (c.First(); !c.Eof(); c.Next())
            out << c.FieldByName(QStringLiteral("campo")).AsString() + QLatin1Char(':') + c.FieldByName(QStringLiteral("mensagem")).AsString();
        return out;
    }
    // Owned by the catalogue; null until the first abre of the test.
    TConfigForm *e20 = nullptr;
    int m_seq = 0;
};

TEST_F(Participantes, ProximoCodigoProposto)
{
    const QString cont = registros::contadorParticipante(m);
    struct Caso
    {
        QStringList codigos;
        int contador;
        const char *proposto;
        int contadorDepois;
    };
    // The proposal follows the highest numeric code or the counter, whichever calls for more. With
    // 1, 2, A7, 15 and counter 3, 15 + 1 gives 16. With counter 16 and no participant 16, it is 16
    // again; once 16 is used, it is 17. Codes such as A7 or 12A do not count, while 12 between
    // blanks does. With just -4 the proposal is 1 and the counter stays at 0.
    const Caso casos[] = {
        {{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("A7"), QStringLiteral("15")}, 3, "16", 16},
        {{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("A7"), QStringLiteral("15")}, 16, "16", 16},
        {{QStringLiteral("1"), QStringLiteral("16")}, 16, "17", 17},
        {{QStringLiteral("A"), QStringLiteral("B7")}, 0, "1", 1},
        {{QStringLiteral("-4")}, 0, "1", 0},
        {{QStringLiteral(" 12 ")}, 0, "13", 13},
        {{QStringLiteral("12A")}, 0, "1", 1},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.codigos.join(QLatin1Char(',')).toStdString());
        // Clears both periods, so codes of an earlier case cannot raise the proposal. The 500 then
        // written to the other period must have no effect on it either.
        executa({QStringLiteral("delete from T110_PARTICIPANTE")});
        participantes(m, c.codigos);
        participantes(outro, {QStringLiteral("500")});
        // Sets the counter outright, downwards too: the third case leaves it at 17 and the fourth
        // has to start from 0.
        dm->GeradorChaves().AtualizaID(cont, registros::kCampoParticipante, c.contador);
        abre();
        f().NavItemNovoClick();
        ASSERT_EQ(ds().State(), TDataSetState::dsInsert);
        EXPECT_EQ(campo("T110_COD_PART").AsString(), QLatin1String(c.proposto));
        EXPECT_EQ(campo("T110_COD_PAIS").AsInteger(), 1058);
        // Read before anything is confirmed: proposing a code already moves the counter, and the
        // cancel comes afterwards.
        EXPECT_EQ(dm->GeradorChaves().getID(cont, registros::kCampoParticipante), c.contadorDepois);
        f().NavItemCancelarClick();
    }
}

TEST_F(Participantes, NovoGravadoEAberturaSeguinteNaPesquisa)
{
    abre();
    // The state is kept in the entry and not in the form. It is 0 on the first opening, with no
    // participants, and must be 4 when the form is opened again after one was saved.
    EXPECT_EQ(e20->EstadoCDS, 0);
    f().NavItemNovoClick();
    ASSERT_EQ(ds().State(), TDataSetState::dsInsert);
    campo("T110_NOME").setAsString(QStringLiteral("Distribuidora Sol Ltda"));
    campo("T110_CNPJ").setAsString(QStringLiteral("11222333000181"));
    campo("T110_IM").setAsString(QStringLiteral(" 12345 "));
    f().dbeCEP->setText(QStringLiteral("01310100"));
    f().NavItemConfirmarClick();
    ASSERT_EQ(ds().State(), TDataSetState::dsBrowse) << ultimaCaixa().toStdString();
    // Shows what saving does to the typed values: the blanks around the IM are gone, and the CEP
    // 01310100 is stored as a number, so its leading zero is lost. The country was not typed and
    // comes from the default of a new participant.
    EXPECT_EQ(valores(QStringLiteral("select T110_COD_PART || '|' || T110_CNPJ || '|' || T110_IM || '|' || T110_CEP || '|' || T110_COD_PAIS "
                                     "from T110_PARTICIPANTE where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("1|11222333000181|12345|1310100|1058")});
    // The code was consumed: the next new participant gets the following one.
    f().NavItemNovoClick();
    EXPECT_EQ(campo("T110_COD_PART").AsString(), QStringLiteral("2"));
    // The same code typed again is only warned about.
    f().dbeCodigo->setText(QStringLiteral("1"));
    campo("T110_COD_PART").setAsString(QStringLiteral("1"));
    caixas.clear();
    // The handler returns false and shows a box, but the dataset stays in insert, so another code
    // can be typed.
    EXPECT_FALSE(f().dbeCodigoExit());
    EXPECT_EQ(ultimaCaixa().section(QLatin1Char('|'), 1), QStringLiteral("Este código de participante já está cadastrado.\r\nFavor inserir outro código."));
    f().NavItemCancelarClick();
    abre();
    EXPECT_EQ(e20->EstadoCDS, 4);
}

TEST_F(Participantes, CodigoUsadoNoPeriodoNaoMudaNemSai)
{
    participantes(m, {QStringLiteral("P9"), QStringLiteral("P10")});
    // The use of P9 is in a vehicle movement and not in a T301_DocNF document, so the check has to
    // look beyond the main document table.
    refere(QStringLiteral("T409_VeiculoMovimentacao"), QStringLiteral("T409_COD_PART_SAI"), QStringLiteral("P9"), m);
    refere(QStringLiteral("T301_DocNF"), QStringLiteral("T301_COD_PART"), QStringLiteral("P10"), outro);
    abre();
    altera(QStringLiteral("P9"));
    campo("T110_COD_PART").setAsString(QStringLiteral("P99"));
    f().NavItemConfirmarClick();
    EXPECT_EQ(ultimaCaixa(), QStringLiteral("Alteração não permitida|Existem documentos fazendo referência a este participante. Não é "
                                            "permitido alterar o código do participante."));
    EXPECT_EQ(ds().State(), TDataSetState::dsEdit);
    f().NavItemCancelarClick();
    caixas.clear();
    f().NavItemExcluirClick();
    EXPECT_EQ(ultimaCaixa(), QStringLiteral("Exclusão não permitida|Existem documentos fazendo referência a este participante"));
    // P10 is referred to only by a document of the other period.
    altera(QStringLiteral("P10"));
    f().NavItemCancelarClick();
    caixas.clear();
    f().NavItemExcluirClick();
    // P9 remains under its own code, so neither P99 nor the delete got through, and P10 is gone
    // because its one reference is in the other period.
    EXPECT_EQ(valores(QStringLiteral("select T110_COD_PART from T110_PARTICIPANTE where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("P9")}) << caixas.join(QLatin1Char(';')).toStdString();
}

TEST_F(Participantes, LinhaQueColideComAChaveDeOutraGanhaONumeroSeguinte)
{
    // Written beside the form, without moving the row-number counter.
    participantes(m, {QStringLiteral("A1"), QStringLiteral("A2")});
    abre();
    f().NavItemNovoClick();
    ASSERT_EQ(ds().State(), TDataSetState::dsInsert);
    // Without this condition there would be no collision and the test would pass without trying
    // the renumbering. Numbers 1 and 2 are taken, so the row must be saved as 3. Its code is 1,
    // since A1 and A2 are not numeric.
    ASSERT_LE(campo("T001_SEQUENCIAL").AsInteger(), 2) << "the new row starts on a number the period already has";
    campo("T110_NOME").setAsString(QStringLiteral("Transportadora Rio Ltda"));
    f().NavItemConfirmarClick();
    ASSERT_EQ(ds().State(), TDataSetState::dsBrowse) << ultimaCaixa().toStdString();
    EXPECT_EQ(valores(QStringLiteral("select T001_SEQUENCIAL || ':' || T110_COD_PART from T110_PARTICIPANTE where T000_MOVIMENTO = %1 "
                                     "order by T001_SEQUENCIAL")),
              (QStringList{QStringLiteral("1:A1"), QStringLiteral("2:A2"), QStringLiteral("3:1")}));
}

TEST_F(Participantes, PaisUFEMunicipio)
{
    participantes(m, {QStringLiteral("7")});
    abre();
    altera(QStringLiteral("7"));
    EXPECT_FALSE(campo("T110_UF").IsNull());
    // Setting the field from code does not stand for leaving the control, so the form's filter
    // method is called right after it.
    campo("T110_COD_PAIS").setAsInteger(249);
    f().filtraUFsPorPais();
    EXPECT_EQ(ufsVisiveis(), QStringList{QStringLiteral("EX")});
    EXPECT_TRUE(campo("T110_UF").IsNull());
    EXPECT_TRUE(campo("T110_COD_MUN").IsNull());
    listasCompartilhadasInteiras();
    // Filled again so that the next change of country has a value to empty; otherwise the later
    // null check would prove nothing.
    campo("T110_UF").setAsString(QStringLiteral("EX"));
    // Brazil again: every UF but "EX", and UF and municipality emptied once more.
    campo("T110_COD_PAIS").setAsInteger(1058);
    f().filtraUFsPorPais();
    const QStringList ufs = ufsVisiveis();
    EXPECT_TRUE(ufs.contains(QStringLiteral("BA")));
    EXPECT_TRUE(ufs.contains(QStringLiteral("DV")));
    EXPECT_FALSE(ufs.contains(QStringLiteral("EX")));
    EXPECT_TRUE(campo("T110_UF").IsNull());
    // A new UF narrows the municipalities and empties the one chosen.
    campo("T110_UF").setAsString(QStringLiteral("BA"));
    // A São Paulo municipality under BA, a pair that must not survive leaving the state box.
    campo("T110_COD_MUN").setAsInteger(3550308);
    f().dbeUFExit();
    EXPECT_TRUE(campo("T110_COD_MUN").IsNull());
    // The form's own list of municipalities: those of BA only.
    const QStringList vistos = oferecidos(f().dlcMunicipio);
    EXPECT_TRUE(vistos.contains(QStringLiteral("2910800")));
    EXPECT_FALSE(vistos.contains(QStringLiteral("3550308")));
    EXPECT_TRUE(std::all_of(vistos.begin(), vistos.end(), [](const QString &c) { return c.startsWith(QLatin1String("29")); }))
        << vistos.join(QLatin1Char(' ')).toStdString();
    listasCompartilhadasInteiras();
    f().NavItemCancelarClick();
    // Cancelling leaves the shared lists unfiltered.
    listasCompartilhadasInteiras();
}

TEST_F(Participantes, CEPCurtoViraCritica)
{
    abre();
    f().NavItemNovoClick();
    campo("T110_NOME").setAsString(QStringLiteral("Padaria Pão Quente"));
    // Seven digits here against eight in the CEP of the postal box below, so exactly one error is
    // expected, and it must name the first field.
    f().dbeCEP->setText(QStringLiteral("4002000"));
    f().dbeCEPCP->setText(QStringLiteral("40020000"));
    f().NavItemConfirmarClick();
    EXPECT_EQ(ds().State(), TDataSetState::dsInsert);
    EXPECT_EQ(criticas(), QStringList{QStringLiteral("CEP:O CEP do Participante informado é inválido")});
    EXPECT_EQ(ultimaCaixa().section(QLatin1Char('|'), 1), QStringLiteral("Preenchimento incorreto dos campos.\r\nVerifique a guia Erros de Preenchimento."));
    // The refused participant is still in insert, so the same record is corrected and confirmed
    // again. The errors start afresh each time: the second attempt lists just the postal box CEP.
    f().dbeCEP->setText(QString());
    f().dbeCEPCP->setText(QStringLiteral("123"));
    f().NavItemConfirmarClick();
    EXPECT_EQ(criticas(), QStringList{QStringLiteral("CEP Caixa Postal:O CEP Caixa Postal do Participante informado é inválido")});
    f().dbeCEPCP->setText(QString());
    f().NavItemConfirmarClick();
    EXPECT_EQ(ds().State(), TDataSetState::dsBrowse) << ultimaCaixa().toStdString();
    // An empty CEP must be stored as null, not zero. Joining a null with || would make the whole
    // result null, so each one is turned into -1 first.
    EXPECT_EQ(valores(QStringLiteral("select coalesce(T110_CEP, -1) || '|' || coalesce(T110_CEP_CP, -1) from T110_PARTICIPANTE where "
                                     "T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("-1|-1")});
}

TEST_F(Participantes, CPFOuCNPJ)
{
    abre();
    f().NavItemNovoClick();
    // Filling one document disables the other box and leaves its own enabled; emptying it gives
    // both back. Setting the text is enough, with no exit handler called.
    f().dbeCNPJ->setText(QStringLiteral("11222333000181"));
    EXPECT_FALSE(f().dbeCPF->isEnabled());
    EXPECT_TRUE(f().dbeCNPJ->isEnabled());
    f().dbeCNPJ->setText(QString());
    EXPECT_TRUE(f().dbeCPF->isEnabled());
    f().dbeCPF->setText(QStringLiteral("52998224725"));
    EXPECT_FALSE(f().dbeCNPJ->isEnabled());
    f().NavItemCancelarClick();
}

TEST_F(Participantes, PeriodoBloqueadoNaoPropoeCodigo)
{
    participantes(m, {QStringLiteral("3")});
    executa({QStringLiteral("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'S' where MOVIMENTO = %1").arg(m)});
    // The lock was written by SQL, so the open dataset and the movement data held by the
    // application context are both refreshed. The check that follows confirms that the context
    // sees the lock.
    dm->cdsMovimento.Close();
    dm->cdsMovimento.Open();
    dm->ContextoAplicacao()->DadosMovimento().atualizaDados(m);
    ASSERT_TRUE(dm->ContextoAplicacao()->DadosMovimento().MovimentoBloqueado);
    abre();
    f().NavItemNovoClick();
    ASSERT_EQ(ds().State(), TDataSetState::dsInsert);
    // A new row can still be started, but without a code. In an unlocked period, participant 3
    // with the counter at 0 would lead to 4; here the counter must stay at 0 as well.
    EXPECT_TRUE(campo("T110_COD_PART").AsString().isEmpty());
    EXPECT_EQ(dm->GeradorChaves().getID(registros::contadorParticipante(m), registros::kCampoParticipante), 0);
    f().NavItemCancelarClick();
}

// Saves a participant being edited as the user sees it, in the build folder, when the run asks for
// it (under xvfb-run, with TAVIR_CAPTURAS set to the folder).
TEST_F(Participantes, CapturaDoParticipante)
{
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    if (!pasta)
        GTEST_SKIP() << "TAVIR_CAPTURAS not set";
    participantes(m, {QStringLiteral("7"), QStringLiteral("8")});
    abre();
    f().resize(1000, 720);
    altera(QStringLiteral("7"));
    campo("T110_CNPJ").setAsString(QStringLiteral("11222333000181"));
    campo("T110_IE").setAsString(QStringLiteral("123456789"));
    campo("T110_END").setAsString(QStringLiteral("Rua Chile"));
    campo("T110_NUM").setAsString(QStringLiteral("12"));
    campo("T110_BAIRRO").setAsString(QStringLiteral("Centro"));
    f().dbeCEP->setText(QStringLiteral("40020000"));
    // The CNPJ was set through the field, so the form is told to bring the enabled state of the
    // two document boxes up to date before the picture is taken.
    f().AlteraEstadoCPF_CNPJ();
    f().PgcPage->setCurrentWidget(f().TshDados);
    // Lets the pending layout and painting finish, so the picture shows the chosen page. The save
    // fails, and the test with it, if the folder does not exist.
    QApplication::processEvents();
    EXPECT_TRUE(f().grab().save(QDir(QString::fromLocal8Bit(pasta)).filePath(QStringLiteral("participante.png"))));
    f().NavItemCancelarClick();
}

} // namespace
} // namespace tavir::test
