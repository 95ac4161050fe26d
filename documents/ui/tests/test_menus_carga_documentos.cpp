// The document-loading menus offscreen over a period with documents loaded by the NF-e loading
// run, the program's catalogue and its form classes: the benefit question by the period's
// marker and registry, the reclassification before the list, the inconsistent items and the
// posting, the mode dialog, the posting with the calculations, and the GIAF menu's own items.

#include "documents/ui/tests/documentos_carregados_teste.h"

#include "documents/reclassifica_indicadores.h"
#include "documents/ui/frm_grava_bloco_e.h"
#include "forms/framework/msg_espera.h"
#include "platform/ui/ribbon.h"
#include "shell/catalogo_formularios.h"
#include "shell/menus_documentos.h"

#include <QLabel>
#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>

namespace tavir::test {
namespace {

//! The program's catalogue with the forms it opens recorded and handed to a script.
class CatalogoCarga : public TColecaoForms
{
public:
    // Class names of the forms run, in order. The list grows until a test clears it, so a test
    // that checks two clicks separately empties it in between.
    QStringList abertas;
    // Stands in for the user while a form is open. When it is empty the form is just recorded,
    // which amounts to leaving it without entering data.
    std::function<void(QWidget &)> aoExecutar;

protected:
    // Runs no modal loop and returns 0 whether or not the script wrote anything. The menu can
    // therefore tell a filled benefit form from an abandoned one by the registry rows, not by this
    // result.
    int executa(QWidget &pForm) override
    {
        abertas << QString::fromLatin1(pForm.metaObject()->className());
        if (aoExecutar)
            aoExecutar(pForm);
        return 0;
    }
};

// Fixture that puts recording wrappers around the global menu actions. Reclassification, posting
// and calculations still do their real work, the mode dialog is answered from modo, and catalogue
// entries are noted instead of opened. Tests compare passos, the exact order of steps, with the
// message boxes and the table contents.
class MenusCarga : public DocumentosCarregados
{
protected:
    void SetUp() override
    {
        DocumentosCarregados::SetUp();
        // A fatal assertion inside a called function returns from that function alone, so each
        // setup stage is checked before the next one builds on it.
        if (HasFatalFailure())
            return;
        ambiente->registraBeneficio();
        if (HasFatalFailure())
            return;
        registraCatalogo(catalogo, dm().Contexto());
        registraClassesForms(catalogo);
        catalogo.SetDM(&dm());
        catalogo.SetDMFiltro(ambiente->combos.get());
        // Every entry of the three menus belongs to the profile.
        for (const int c : {201, 235, 264, 265, 266, 267, 268, 269, 270, 271, 272, 273, 285, 286, 302})
            catalogo.IdsFormulariosPerfil << QString::number(c);
        // Notes the entry number in place of opening its form, so a click on a list shows up as
        // "abre 269". A sender of another type gives a null cast and is ignored.
        catalogo.MenuClick = [this](QObject *pSender) {
            if (auto *i = qobject_cast<TItemListaMenu *>(pSender))
                passos << QStringLiteral("abre %1").arg(i->IndiceEstado);
        };
        // The copy must be taken before the wrappers are installed. They call through padrao, and
        // a later copy would make each wrapper call itself.
        padrao = acoesCargaDocumentos();
        // The windows run as they are; each step is noted first.
        acoesCargaDocumentos().Reclassifica = [this](TDM &d, QWidget *w) {
            // P stands for the apuração indicator and E for the special one, with a dash for a
            // flag that is off. Both on gives "reclassifica PE", the special one alone
            // "reclassifica -E".
            passos << QStringLiteral("reclassifica ") + QLatin1String(documents::ReclassificaIndAp ? "P" : "-")
                          + QLatin1String(documents::ReclassificaIndEsp ? "E" : "-");
            return padrao.Reclassifica(d, w);
        };
        // Answers the dialog through its own controls: the option is clicked first, then the
        // confirmation. A negative modo closes it without a choice; any other value must be a
        // valid index into RgLancamentos.
        acoesCargaDocumentos().ExecutaDialogoModo = [this](TfrmMsgGravarLancamentos &d) {
            passos << QStringLiteral("modo");
            if (modo >= 0) {
                d.RgLancamentos[size_t(modo)]->click();
                d.btnConfirmar->click();
            } else {
                d.close();
            }
        };
        acoesCargaDocumentos().Grava = [this](TDM &d, QWidget *w) {
            // The flag is read before the real posting runs, so the step shows the mode the menu
            // passed on.
            passos << (TFrmGravaBlocoE::MantemEscrita ? QStringLiteral("grava mantendo") : QStringLiteral("grava sobrescrevendo"));
            padrao.Grava(d, w);
        };
        acoesCargaDocumentos().Calcula = [this](TDM &d) {
            passos << QStringLiteral("calcula");
            padrao.Calcula(d);
        };
        // With 'N' the list opens without a reclassification step. Tests that need one set 'S'
        // themselves just before the click.
        mov().setExecutaReclassificacao(QChar(u'N'));
    }
    void TearDown() override
    {
        // The actions are global and the wrappers capture this fixture, so leaving them installed
        // would have later callers use a destroyed object.
        acoesCargaDocumentos() = padrao;
        // Puts the marker back to the unmarked state while the base fixture is still up, hence
        // before its TearDown.
        executa(QStringLiteral("UPDATE MOVIMENTO SET IND_QAF = 0 WHERE MOVIMENTO = :M"));
        DocumentosCarregados::TearDown();
    }
    TDadosMovimento &mov() { return dm().ContextoAplicacao()->DadosMovimento(); }
    // With 0 the period carries no marker. Both 1 and 2 count as marked and lead to the benefit
    // question when the registry has no incentivised item.
    void indQaf(int pValor) { executa(QStringLiteral("UPDATE MOVIMENTO SET IND_QAF = %1 WHERE MOVIMENTO = :M").arg(pValor)); }
    //! The registry without a sub-apuração above 1 that has an item.
    void semSubApuracaoIncentivada() { executa(QStringLiteral("DELETE FROM T829_QAFITEMINCENTIVADO WHERE T000_MOVIMENTO = :M")); }
    //! The menu of a catalogue entry, bound to it as the catalogue binds it.
    template <class M>
    std::unique_ptr<M> menu(double pEntrada)
    {
        // The menu belongs to the calling test and is destroyed at its end, before the fixture's
        // catalogue to which it is bound.
        auto m = std::make_unique<M>();
        m->setConfiguracoes(catalogo.ResgataForm(pEntrada));
        m->ExibirItensMenu();
        return m;
    }
    //! A click on the item of that caption in the list of that group.
    static void clica(TfrmGenFormMenu &pMenu, const QString &pGrupo, const QString &pItem)
    {
        // NavBars and Listas run in parallel, and a bar may be null. A group caption can occur
        // twice, so when the item is not in the first match the search goes on to later groups.
        for (size_t n = 0; n < pMenu.Listas.size(); ++n) {
            if (!pMenu.NavBars[n] || pMenu.NavBars[n]->Caption() != pGrupo)
                continue;
            TListaMenu *l = pMenu.Listas[n];
            for (int i = 0; i < l->count(); ++i)
                if (l->item(i)->Caption == pItem) {
                    // The click handler is given the list and no item, so the row has to be made
                    // current first.
                    l->setCurrentRow(i);
                    pMenu.lstvwGrp1Click(l);
                    return;
                }
        }
        // This failure is not fatal: the test carries on, and its later expectations on passos may
        // fail as a consequence.
        ADD_FAILURE() << "item not found: " << pItem.toStdString();
    }
    void consulta(TfrmGenFormMenu &pMenu) { clica(pMenu, QStringLiteral("Visualizar lista de documentos"), QStringLiteral("Consulta de documentos pendentes")); }
    void grava(TfrmGenFormMenu &pMenu) { clica(pMenu, QStringLiteral("Finalizar"), QStringLiteral("Gravar lançamentos")); }
    // Compares the whole text of each box, line break included. The boxes accumulate over a test,
    // so the number covers every click since caixas was last cleared.
    int perguntas() const { return int(caixas.count(QStringLiteral("O Movimento em aberto contém o marcador de operação com incentivo fiscal.\r\n"
                                                                      "Deseja Informar os dados do benefício fiscal?"))); }

    CatalogoCarga catalogo;
    TAcoesCargaDocumentos padrao;
    QStringList passos;
    // Index of the option to pick in the mode dialog, so 1 is the second one; -1 closes the
    // dialog.
    int modo = -1;
};

TEST_F(MenusCarga, GruposEItensDosTresMenus)
{
    auto m = menu<TfrmMenuCarregarDocumentos>(266);
    EXPECT_EQ(m->lblTitulo->text(), QStringLiteral("Carga de documentos"));
    QStringList grupos;
    // isHidden reflects the bar's own state, whereas isVisible would also depend on its parents
    // being shown. Null bars and empty lists are left out of the comparison.
    for (size_t n = 0; n < m->NavBars.size(); ++n)
        if (m->NavBars[n] && !m->NavBars[n]->isHidden() && m->Listas[n]->count() > 0)
            grupos << m->NavBars[n]->Caption() + QLatin1Char(':') + m->Listas[n]->captions().join(u',');
    EXPECT_EQ(grupos, (QStringList{QStringLiteral("Adicionar:Prumo (emissão própria ou Prumo-extrato),NFe (emissão própria),CTe (emissão própria)"),
                                   QStringLiteral("Exclusão seletiva de incentivo:Itens entrada - NF,Itens entrada - NFe,Itens saída - NF,Itens saída - NFe"),
                                   QStringLiteral("Visualizar lista de documentos:Consulta de documentos pendentes,Excluir documentos pendentes,Itens inconsistentes"),
                                   QStringLiteral("Finalizar:Gravar lançamentos")}));
    // Two bars share this caption. Counting them makes the test fail if one is absent, which the
    // check inside the loop could not notice.
    int ocultos = 0;
    for (TNavBar *n : m->NavBars)
        if (n && n->Caption() == QStringLiteral("Reclassificação indicadores")) {
            EXPECT_TRUE(n->isHidden());
            ++ocultos;
        }
    EXPECT_EQ(ocultos, 2);
    auto g = menu<TMenuGIAF>(264);
    EXPECT_EQ(g->lblTitulo->text(), QStringLiteral("GIAF"));
    EXPECT_EQ(g->Listas[3]->captions(), (QStringList{QStringLiteral("Indicador de apuração"), QStringLiteral("Indicador especial CD")}));
    EXPECT_EQ(g->NavBars[7]->Caption(), QStringLiteral("Finalizar"));
    auto s = menu<TfrmMenuCarregarDocumentosSemProd>(201);
    EXPECT_EQ(s->Listas[1]->captions(), QStringList{QStringLiteral("Consulta de documentos pendentes")});
}

TEST_F(MenusCarga, SemMarcadorNenhumaPerguntaEModoFechadoNadaGrava)
{
    indQaf(0);
    // SetUp registers a benefit, which by itself would suppress the question. Removing it leaves
    // the marker as the sole reason for not asking.
    semSubApuracaoIncentivada();
    auto m = menu<TfrmMenuCarregarDocumentos>(266);
    consulta(*m);
    EXPECT_EQ(passos, QStringList{QStringLiteral("abre 269")});
    passos.clear();
    modo = -1;
    grava(*m);
    EXPECT_EQ(passos, QStringList{QStringLiteral("modo")}) << "closed without a choice: no posting, no calculations";
    EXPECT_EQ(perguntas(), 0);
    EXPECT_EQ(conta("T301_DOCNF"), 2);
}

TEST_F(MenusCarga, MarcadorSemBeneficioNaoAbreAConsultaMasNaoGrava)
{
    for (int qaf : {1, 2}) {
        SCOPED_TRACE(qaf);
        indQaf(qaf);
        semSubApuracaoIncentivada();
        passos.clear();
        caixas.clear();
        auto m = menu<TfrmMenuCarregarDocumentos>(266);
        // The answer is set again before each click that is expected to ask.
        respostas = {TRespostaMensagem::Nao};
        consulta(*m);
        EXPECT_EQ(passos, QStringList{QStringLiteral("abre 269")});
        respostas = {TRespostaMensagem::Nao};
        grava(*m);
        // passos was not cleared after the list opened, so the same single entry proves that the
        // second click added nothing.
        EXPECT_EQ(passos, QStringList{QStringLiteral("abre 269")}) << "no mode dialog after No";
        EXPECT_EQ(perguntas(), 2);
        // The menu without item review asks the same.
        passos.clear();
        auto s = menu<TfrmMenuCarregarDocumentosSemProd>(201);
        respostas = {TRespostaMensagem::Nao};
        grava(*s);
        EXPECT_TRUE(passos.isEmpty());
    }
    // A registry with an incentivised sub-apuração: no question.
    ambiente->registraBeneficio();
    // Set again after the registry changes, in the same order as SetUp, so that opening the list
    // brings no reclassification step.
    mov().setExecutaReclassificacao(QChar(u'N'));
    caixas.clear();
    passos.clear();
    auto m = menu<TfrmMenuCarregarDocumentos>(266);
    consulta(*m);
    // The marker is still 2 from the last pass of the loop, so the registered benefit alone
    // accounts for the silence.
    EXPECT_EQ(perguntas(), 0);
    EXPECT_EQ(passos, QStringList{QStringLiteral("abre 269")});
}

TEST_F(MenusCarga, SimAbreOsBeneficiosEODialogoSegueQuandoOsDadosForamGravados)
{
    indQaf(2);
    semSubApuracaoIncentivada();
    auto m = menu<TfrmMenuCarregarDocumentos>(266);
    // The user leaves the benefit form without data: the click ends.
    respostas = {TRespostaMensagem::Sim};
    grava(*m);
    EXPECT_EQ(catalogo.abertas, QStringList{QStringLiteral("tavir::TfrmQAFBeneficioFiscal")});
    EXPECT_TRUE(passos.isEmpty());
    // The user saves an item in the incentivised sub-apuração: the mode dialog follows.
    catalogo.abertas.clear();
    // The row is written while the benefit form is supposedly open, so the menu finds it when it
    // looks at the registry again after the form returns.
    catalogo.aoExecutar = [this](QWidget &) {
        executa(QStringLiteral("insert into T829_QAFITEMINCENTIVADO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                               "T002_3_INCREMENTO, T829_COD_ITEM, T829_DESCR_ITEM, T829_UNID) values (:M, 1, 1, 2, 1, 'PROD001', "
                               "'PRODUTO INCENTIVADO', 'UN')"));
    };
    respostas = {TRespostaMensagem::Sim};
    modo = -1;
    grava(*m);
    EXPECT_EQ(catalogo.abertas, QStringList{QStringLiteral("tavir::TfrmQAFBeneficioFiscal")});
    EXPECT_EQ(passos, QStringList{QStringLiteral("modo")});
    EXPECT_EQ(perguntas(), 2);
}

TEST_F(MenusCarga, ReclassificacaoQueFalhaParaListaInconsistentesEGravacao)
{
    // Makes any update of the items fail inside the database, so the real reclassification meets a
    // real error. The exception must exist before the trigger that raises it, and the trigger is
    // dropped first afterwards.
    executa(QStringLiteral("CREATE EXCEPTION E_RECLASSIFICA_TESTE 'reclassificação recusada'"));
    executa(QStringLiteral("CREATE TRIGGER TR_RECLASSIFICA_TESTE FOR T309_DOCNFITEM BEFORE UPDATE AS BEGIN EXCEPTION E_RECLASSIFICA_TESTE; END"));
    auto m = menu<TfrmMenuCarregarDocumentos>(266);
    modo = 1;
    for (const auto &[grupo, item] : {std::pair{u"Visualizar lista de documentos", u"Consulta de documentos pendentes"},
                                      std::pair{u"Visualizar lista de documentos", u"Itens inconsistentes"},
                                      std::pair{u"Finalizar", u"Gravar lançamentos"}}) {
        mov().setExecutaReclassificacao(QChar(u'S'));
        clica(*m, QString::fromUtf16(grupo), QString::fromUtf16(item));
    }
    executa(QStringLiteral("DROP TRIGGER TR_RECLASSIFICA_TESTE"));
    executa(QStringLiteral("DROP EXCEPTION E_RECLASSIFICA_TESTE"));
    // No "abre" step appears, so neither list opened. The third click shows "modo" before its
    // reclassification because the mode is chosen first, and no "grava" follows.
    EXPECT_EQ(passos, (QStringList{QStringLiteral("reclassifica PE"), QStringLiteral("reclassifica PE"), QStringLiteral("modo"),
                                   QStringLiteral("reclassifica PE")}));
    EXPECT_EQ(caixas.filter(QStringLiteral("reclassificação recusada")).size(), 3) << caixas.join(u'|').toStdString();
    // A failed reclassification leaves the flag at 'S', so it stays pending for the next attempt.
    EXPECT_EQ(mov().ExecutaReclassificacao(), QChar(u'S'));
    EXPECT_EQ(conta("T301_DOCNF"), 2);
}

TEST_F(MenusCarga, SegundaOpcaoReclassificaGravaSobrescrevendoECalcula)
{
    // The menu without item review opens its list without reclassifying.
    mov().setExecutaReclassificacao(QChar(u'S'));
    auto s = menu<TfrmMenuCarregarDocumentosSemProd>(201);
    consulta(*s);
    EXPECT_EQ(passos, QStringList{QStringLiteral("abre 269")});
    passos.clear();
    // The entries of the imported period make room for the posted ones, as in the posting's own tests.
    for (const char *t : {"T814_QAFLANCITEM", "T812_QAFLANC", "T371_LANCNFVALORPARCIAL", "T370_LANCNF"})
        executa(QStringLiteral("DELETE FROM %1 WHERE T000_MOVIMENTO = :M").arg(QLatin1String(t)));
    // Starts from the opposite value, so "grava sobrescrevendo" can appear only if the menu itself
    // switched the flag off.
    TFrmGravaBlocoE::MantemEscrita = true;
    auto m = menu<TfrmMenuCarregarDocumentos>(266);
    modo = 1;
    grava(*m);
    EXPECT_EQ(passos, (QStringList{QStringLiteral("modo"), QStringLiteral("reclassifica PE"), QStringLiteral("grava sobrescrevendo"),
                                   QStringLiteral("calcula")}));
    EXPECT_EQ(mov().ExecutaReclassificacao(), QChar(u'N'));
    // Posting empties the pending documents: the two that the other tests still count are gone,
    // and their numbers turn up among the entries below.
    EXPECT_EQ(conta("T301_DOCNF"), 0) << caixas.join(u'|').toStdString();
    EXPECT_GE(valor(QStringLiteral("SELECT COUNT(*) FROM T370_LANCNF WHERE T000_MOVIMENTO = :M AND T370_NUM_DOC IN (7701, 7702)")).toInt(), 2);
}

TEST_F(MenusCarga, GIAFGravaSobrescrevendoSemPerguntarEReclassificaUmIndicador)
{
    // The marker is set and no incentivised item exists, the very state in which the other menus
    // ask. The zero questions at the end therefore belong to this menu's own behaviour.
    indQaf(2);
    semSubApuracaoIncentivada();
    TFrmGravaBlocoE::MantemEscrita = true;
    auto g = menu<TMenuGIAF>(264);
    mov().setExecutaReclassificacao(QChar(u'S'));
    clica(*g, QStringLiteral("Reclassificar indicadores da Giaf"), QStringLiteral("Indicador especial CD"));
    // Set again because a successful reclassification turns the flag to 'N'; both clicks thus
    // start from the same state.
    mov().setExecutaReclassificacao(QChar(u'S'));
    clica(*g, QStringLiteral("Reclassificar indicadores da Giaf"), QStringLiteral("Indicador de apuração"));
    EXPECT_EQ(mov().ExecutaReclassificacao(), QChar(u'N'));
    grava(*g);
    // One indicator is reclassified per click, and the posting comes with neither a mode dialog
    // nor the calculations.
    EXPECT_EQ(passos, (QStringList{QStringLiteral("reclassifica -E"), QStringLiteral("reclassifica P-"), QStringLiteral("grava sobrescrevendo")}));
    EXPECT_EQ(perguntas(), 0);
    // The group has another caption in this menu, so the consulta helper would not find the item.
    // The entry opened is also different, 265 instead of 269.
    clica(*g, QStringLiteral("Visualizar pendências"), QStringLiteral("Consulta de documentos pendentes"));
    EXPECT_EQ(passos.last(), QStringLiteral("abre 265"));
}

} // namespace
} // namespace tavir::test
