// The carry-over of registries from another period over a started data module and a real
// database: the options, items updated by their code without spending a number, participants
// matched with nulls, the questions of each table, benefits with their children, and a failed
// run that leaves the open period as it was.

#include "database/datamodules/datasets_leiaute.h"
#include "database/tabela_auto_incremento.h"
#include "forms/framework/frm_processa_backup.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "periods/tests/periodo_teste.h"
#include "periods/ui/frm_atualizar_movimento.h"
#include "platform/ui/dialogos.h"
#include "tools/testsupport/laco_janela.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <QCheckBox>
#include <QPlainTextEdit>

#include <deque>

namespace tavir::test::test_frm_atualizar_movimento {
namespace {

// Shared ground for the tests: three periods with OBRIGATORIEDADE D, the March one open as the
// target. Message boxes are answered by a lambda instead of a user, and the closing dialog is
// replaced by a hook that keeps its text, so a whole run goes through without blocking.
class Atualizacao : public Periodo
{
protected:
    void SetUp() override
    {
        // The base comes first: motor and dm are not declared here, and the lines below already
        // create periods through them.
        Periodo::SetUp();
        // The periods are written as month and year, so 022024 is February 2024. Source, target
        // and the third period lie in different months, which lets a test tell a date moved to the
        // target month from one copied as it was.
        origem = motor->criarMovimento(novo(u"D", u"022024"));
        destino = motor->criarMovimento(novo(u"D", u"032024"));
        outro = motor->criarMovimento(novo(u"D", u"012024"));
        ASSERT_GT(outro, 0);
        ASSERT_GT(origem, 0);
        ASSERT_GT(destino, 0);
        // The run writes into the open period. The list of sources later leaves this one out: of
        // the three periods, two remain.
        ASSERT_TRUE(motor->AbrirMovimento(destino));
        // The responder found here is kept so that TearDown can put it back. The lambda captures
        // this and must not stay installed once the fixture is gone.
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas.push_back(p.texto);
            // Queued answers go first, in order. With the queue empty, a box with just an Ok
            // button gets Ok and any other gets Sim, so a test queues an answer just where Sim is
            // not the one it wants.
            if (!respostas.empty()) {
                const TRespostaMensagem r = respostas.front();
                respostas.pop_front();
                return r;
            }
            return p.botoes == TBotoesMensagem::Ok ? TRespostaMensagem::Ok : TRespostaMensagem::Sim;
        });
        // Stands in place of showing the closing dialog. The text stays empty when a run does not
        // reach its end, and several tests read that as "did not finish".
        TfrmProcessaBackup::ExibeModal() = [this](TfrmProcessaBackup &d) { mensagemFinal = d.reMensagem->toPlainText(); };
    }
    void TearDown() override
    {
        // The form was built over dm, so it is destroyed before the base tears down what it set
        // up.
        form.reset();
        TfrmProcessaBackup::ExibeModal() = nullptr;
        setRespondedorMensagens(anterior);
        Periodo::TearDown();
    }

    TfrmAtualizarMovimento &mostra()
    {
        // The source list on dm is filled before the form is built over it. EXPECT is used because
        // this method returns a reference, and a fatal ASSERT needs a function returning void.
        EXPECT_GT(TfrmAtualizarMovimento::preparaListaOrigem(*dm), 0);
        form = std::make_unique<TfrmAtualizarMovimento>(*dm);
        form->show();
        QApplication::processEvents();
        return *form;
    }

    // Inserts a product row straight into the table, past the key counters. The dates are those of
    // February whatever the period, so an item of the target that later shows March dates proves
    // that the run rewrote them.
    void item(int m, int seq, const QString &codigo, const QString &descricao)
    {
        // The quote is doubled for SQL: Arroz D'Ouro goes in as Arroz D''Ouro. Code and
        // description are passed to one arg call, which fills both markers in a single pass, so a
        // percent sign inside a text is not taken for a marker.
        executa({QStringLiteral("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_DESCR_ITEM, T112_COD_GEN, "
                                "T112_DT_INI, T112_DT_FIN) values (%1, %2, '%3', '%4', 22, '2024-02-01', '2024-02-29')")
                     .arg(m)
                     .arg(seq)
                     .arg(codigo, QString(descricao).replace(QLatin1Char('\''), QStringLiteral("''")))});
    }

    // Participant rows; an empty text goes as null.
    void participante(int m, int seq, const QString &codigo, const QString &nome, const QString &cnpj, const QString &ie, const QString &cpf)
    {
        // A bare null, not an empty quoted text: SQL treats the two differently in comparisons,
        // and the matching test depends on columns that are really null on both sides.
        const auto q = [](const QString &v) { return v.isEmpty() ? QStringLiteral("null") : QLatin1Char('\'') + v + QLatin1Char('\''); };
        executa({QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_CNPJ, "
                                "T110_IE, T110_CPF, T110_UF) values (%1, %2, '%3', '%4', %5, %6, %7, 'BA')")
                     .arg(m)
                     .arg(seq)
                     .arg(codigo, nome, q(cnpj), q(ie), q(cpf))});
    }

    // Looks for the product table in the layout by its full name, ignoring case, and gives the
    // name of its key counter in the target period. The result is empty when the layout has no
    // such table, so the caller asserts on it first.
    QString contadorItens()
    {
        for (int i = 0; i < dm->Contexto()->Tabelas().Count(); ++i) {
            const TTabela &t = *dm->Contexto()->Tabelas().getItem(i);
            if (t.NomeCompleto().compare(QStringLiteral("T112_PRODUTO"), Qt::CaseInsensitive) == 0)
                return leiaute::contadorPeriodo(destino, t);
        }
        return {};
    }

    int origem = 0, destino = 0, outro = 0;
    std::unique_ptr<TfrmAtualizarMovimento> form;
    TRespondedorMensagens anterior;
    QStringList caixas;
    // Answers still to be given, front first. A test fills it after the form is shown, so that
    // nothing asked earlier could use one up.
    std::deque<TRespostaMensagem> respostas;
    QString mensagemFinal;
};

// With no box ticked the click gives one warning and stops: the list of boxes must hold that text
// alone, the target gets no row and the closing dialog is not reached.
TEST_F(Atualizacao, SemOpcaoSelecionadaAvisaENadaCopia)
{
    item(origem, 1, QStringLiteral("A1"), QStringLiteral("Arroz"));
    TfrmAtualizarMovimento &f = mostra();
    f.NavItemAtualizarTabelasClick();
    EXPECT_EQ(caixas, QStringList{QStringLiteral("Favor selecionar uma opção de atualização.")});
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from T112_PRODUTO where T000_MOVIMENTO = %1").arg(destino)).value(0), QStringLiteral("0"));
    EXPECT_TRUE(mensagemFinal.isEmpty());
}

TEST_F(Atualizacao, ItemExistenteEhAtualizadoSemGastarNumeroEDatasSaoDoMesDestino)
{
    item(origem, 1, QStringLiteral("A1"), QStringLiteral("Arroz D'Ouro"));
    item(origem, 2, QStringLiteral("B2"), QStringLiteral("Feijão novo"));
    item(origem, 3, QStringLiteral("C3"), QStringLiteral("Café"));
    // B2 exists in the target under number 7, not 1, so that the result shows both that the match
    // goes by item code and that new rows are numbered from the highest one in use.
    item(destino, 7, QStringLiteral("B2"), QStringLiteral("Feijão antigo"));
    TfrmAtualizarMovimento &f = mostra();
    f.cbItens->setChecked(true);
    f.NavItemAtualizarTabelasClick();
    EXPECT_EQ(mensagemFinal, QStringLiteral("Atualização Concluída!"));
    // B2 keeps 7 and takes the new description, while A1 and C3 get 8 and 9. All three dates pairs
    // become 1 to 31 March. The order by compares text here, which works because each number has
    // one digit.
    EXPECT_EQ(coluna(QStringLiteral("select T001_SEQUENCIAL || ':' || T112_COD_ITEM || ':' || T112_DESCR_ITEM || ':' || T112_COD_GEN || ':' || "
                                    "T112_DT_INI || ':' || T112_DT_FIN from T112_PRODUTO where T000_MOVIMENTO = %1 order by 1")
                         .arg(destino)),
              (QStringList{QStringLiteral("7:B2:Feijão novo:22:2024-03-01:2024-03-31"), QStringLiteral("8:A1:Arroz D'Ouro:22:2024-03-01:2024-03-31"),
                           QStringLiteral("9:C3:Café:22:2024-03-01:2024-03-31")}));
    // A1 and C3 count as inserted, B2 as updated. The two counts together cover the three source
    // rows.
    EXPECT_EQ(f.Resumo().itensInseridos, 2);
    EXPECT_EQ(f.Resumo().itensAtualizados, 1);
    // An item typed afterwards takes a number above every copied one.
    const QString contador = contadorItens();
    ASSERT_FALSE(contador.isEmpty());
    // Numbers 7, 8 and 9 are in use, so the next must be 10. A lower one would collide with a
    // copied row, and a higher one would mean that updating B2 had spent a number.
    EXPECT_EQ(dm->GeradorChaves().NextID(contador, QStringLiteral("T001_SEQUENCIAL")), 10);
    // The source keeps its rows as they were.
    EXPECT_EQ(coluna(QStringLiteral("select T112_DT_INI from T112_PRODUTO where T000_MOVIMENTO = %1 order by 1").arg(origem)).value(0),
              QStringLiteral("2024-02-01"));
}

// One way of answering the questions. The last answer of each case is meant for the pump, so the
// list is one longer than the participant questions expected.
struct CasoParticipantes
{
    // Becomes the end of the test's name, where GoogleTest accepts just letters, digits and
    // underscores.
    const char *nome;
    std::vector<TRespostaMensagem> respostas;
    int perguntas;
    // Names in the target after the run, in key order: the two rows that were there, updated or
    // not, then the one inserted.
    QStringList nomesDestino;
};

class AtualizacaoParticipantes : public Atualizacao, public ::testing::WithParamInterface<CasoParticipantes>
{
};

TEST_P(AtualizacaoParticipantes, RespostasValemSoParaATabela)
{
    const CasoParticipantes &c = GetParam();
    // P1 has its pair by CNPJ and inscription, with ISENTO and isento taken as equal. P2 has it by
    // CPF alone, the other two documents being null on both sides. P3 matches nothing. The codes
    // differ from the target's, so they cannot be what makes a pair.
    participante(origem, 1, QStringLiteral("P1"), QStringLiteral("Mercado Novo"), QStringLiteral("11444777000161"), QStringLiteral("ISENTO"), {});
    participante(origem, 2, QStringLiteral("P2"), QStringLiteral("Maria Nova"), {}, {}, QStringLiteral("52998224725"));
    participante(origem, 3, QStringLiteral("P3"), QStringLiteral("Loja Sem Par"), QStringLiteral("22333444000181"), {}, {});
    participante(destino, 1, QStringLiteral("1"), QStringLiteral("Mercado Velho"), QStringLiteral("11444777000161"), QStringLiteral("isento"), {});
    participante(destino, 2, QStringLiteral("2"), QStringLiteral("Maria Velha"), {}, {}, QStringLiteral("52998224725"));
    // The pump codes differ just in case, B01 against b01, and must still be taken for the same
    // pump, which raises the one pump question.
    executa({QStringLiteral("insert into T405_CADASTROBOMBA (T000_MOVIMENTO, T001_SEQUENCIAL, T405_BOMBA, T405_EQP_FAB) values (%1, 1, 'B01', 'Nova')")
                 .arg(origem),
             QStringLiteral("insert into T405_CADASTROBOMBA (T000_MOVIMENTO, T001_SEQUENCIAL, T405_BOMBA, T405_EQP_FAB) values (%1, 1, 'b01', 'Velha')")
                 .arg(destino)});
    TfrmAtualizarMovimento &f = mostra();
    respostas.assign(c.respostas.begin(), c.respostas.end());
    // Participants and pumps are the two tables switched on. The method is called directly because
    // the form does not show the pump box for periods of this kind.
    f.atualizaTabelas(false, true, true, false);
    QStringList perguntasFeitas;
    // The question is cut at its first comma, leaving the table's label and the name or code,
    // which is enough to tell who was asked about and in what order.
    for (const QString &t : caixas)
        if (t.contains(QStringLiteral("já está cadastrado")))
            perguntasFeitas << t.section(QLatin1Char(','), 0, 0);
    // Every participant question, then the pump's own: the answers "to all" do not reach the pumps.
    ASSERT_EQ(perguntasFeitas.size(), c.perguntas + 1) << perguntasFeitas.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(perguntasFeitas.back(), QStringLiteral("A bomba: \"b01\""));
    // The question names the row already in the target, Mercado Velho, and not the one arriving
    // from the source.
    EXPECT_EQ(perguntasFeitas.front(), QStringLiteral("O Participante: \"Mercado Velho\""));
    EXPECT_EQ(coluna(QStringLiteral("select T110_NOME from T110_PARTICIPANTE where T000_MOVIMENTO = %1 order by T001_SEQUENCIAL").arg(destino)),
              c.nomesDestino);
    // The participant without a match gets a code of the open period, not the source's.
    const QString codigo = coluna(QStringLiteral("select T110_COD_PART from T110_PARTICIPANTE where T000_MOVIMENTO = %1 and T110_NOME = 'Loja Sem Par'")
                                      .arg(destino))
                               .value(0);
    // P3 is the source's code, and 1 and 2 are taken in the target. A repeated code would make two
    // participants of the period indistinguishable to whatever refers to them by code.
    EXPECT_NE(codigo, QStringLiteral("P3"));
    EXPECT_NE(codigo, QStringLiteral("1"));
    EXPECT_NE(codigo, QStringLiteral("2"));
}

// An answer "to all" settles both matched participants with one question. In SimDepoisNao each is
// asked about: the first is updated to Mercado Novo and the second stays Maria Velha. Loja Sem Par
// is inserted in all three cases, since it has no pair to ask about.
INSTANTIATE_TEST_SUITE_P(
    Respostas, AtualizacaoParticipantes,
    ::testing::Values(
        CasoParticipantes{"SimParaTodos", {TRespostaMensagem::SimParaTodos, TRespostaMensagem::Nao}, 1,
                          {QStringLiteral("Mercado Novo"), QStringLiteral("Maria Nova"), QStringLiteral("Loja Sem Par")}},
        CasoParticipantes{"NaoParaTodos", {TRespostaMensagem::NaoParaTodos, TRespostaMensagem::Nao}, 1,
                          {QStringLiteral("Mercado Velho"), QStringLiteral("Maria Velha"), QStringLiteral("Loja Sem Par")}},
        CasoParticipantes{"SimDepoisNao", {TRespostaMensagem::Sim, TRespostaMensagem::Nao, TRespostaMensagem::Nao}, 2,
                          {QStringLiteral("Mercado Novo"), QStringLiteral("Maria Velha"), QStringLiteral("Loja Sem Par")}}),
    [](const auto &i) { return std::string(i.param.nome); });

TEST_F(Atualizacao, BeneficioIgualNoDestinoFicaComSeusFilhos)
{
    // The QAF of both periods, parent of the benefits.
    for (const int m : {origem, destino})
        if (coluna(QStringLiteral("select count(*) from T811_QAF where T000_MOVIMENTO = %1 and T001_SEQUENCIAL = 1").arg(m)).value(0) == QLatin1String("0"))
            executa({QStringLiteral("insert into T811_QAF (T000_MOVIMENTO, T001_SEQUENCIAL, T811_IND_GIAF) values (%1, 1, 1)").arg(m)});
    // The texts go into the statement as they are, so a caller passes either null or a date with
    // its own quotes.
    const auto beneficio = [this](int m, int inc, const QString &ind, const QString &de, const QString &nat, const QString &data) {
        executa({QStringLiteral("insert into T831_QAFBENEFICIOFISCAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T831_IND_BF, "
                                "T831_DE_BF, T831_IND_NAT, T831_DT_BF) values (%1, 1, %2, %3, %4, %5, %6)")
                     .arg(m)
                     .arg(inc)
                     .arg(ind, de, nat, data)});
    };
    // Benefit 1 has its equal in the target's row 5: same indicator, code and nature, with another
    // date. Benefit 2 has none and must be inserted. Benefit 3 has a null T831_DE_BF, and the
    // result below does not contain it.
    beneficio(origem, 1, QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("0"), QStringLiteral("'2024-02-10'"));
    beneficio(origem, 2, QStringLiteral("2"), QStringLiteral("200"), QStringLiteral("1"), QStringLiteral("null"));
    beneficio(origem, 3, QStringLiteral("3"), QStringLiteral("null"), QStringLiteral("1"), QStringLiteral("null"));
    beneficio(destino, 5, QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("0"), QStringLiteral("'2024-03-10'"));
    QStringList filhos;
    // Benefits 1 and 2 each get an adjustment, a sub-assessment numbered 4 and an item numbered 9
    // below that. Values carry the parent's number (10 and 20, IT1 and IT2), so a child copied
    // under the wrong benefit shows at once.
    for (const int inc : {1, 2})
        filhos << QStringLiteral("insert into T828_QAFAJUSTEBENEFICIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                                 "T828_DE_BF_AJ, T828_IND_NAT_AJ, T828_DT_BF_AJ) values (%1, 1, %2, 1, %3, 0, '2024-02-15')")
                      .arg(origem)
                      .arg(inc)
                      .arg(inc * 10)
               << QStringLiteral("insert into T832_QAFSUBAPURACAOBENEFICIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                                 "T832_IND_AP) values (%1, 1, %2, 4, %2)")
                      .arg(origem)
                      .arg(inc)
               << QStringLiteral("insert into T829_QAFITEMINCENTIVADO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                                 "T002_3_INCREMENTO, T829_COD_ITEM, T829_UNID, T829_PCT_BF) values (%1, 1, %2, 4, 9, 'IT%2', 'UN', 12.5)")
                      .arg(origem)
                      .arg(inc);
    // A child that belongs to the target's own benefit 5. Its 777 must survive and must not be
    // joined by the 10 of the source's equal benefit.
    filhos << QStringLiteral("insert into T828_QAFAJUSTEBENEFICIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                             "T828_DE_BF_AJ, T828_IND_NAT_AJ) values (%1, 1, 5, 1, 777, 1)")
                  .arg(destino);
    executa(filhos);
    TfrmAtualizarMovimento &f = mostra();
    ASSERT_TRUE(f.cbBeneficios->isVisible());
    EXPECT_FALSE(f.cbBombas->isVisible());
    f.cbBeneficios->setChecked(true);
    f.NavItemAtualizarTabelasClick();
    EXPECT_EQ(mensagemFinal, QStringLiteral("Atualização Concluída!"));
    const QString d = QString::number(destino);
    // Benefit 5 keeps its March date, so the equal one was not overwritten, and benefit 2 enters
    // as 6, the next number after 5. The coalesce is needed because joining a null would make the
    // whole line null.
    EXPECT_EQ(coluna(QStringLiteral("select T002_1_INCREMENTO || ':' || T831_IND_BF || ':' || T831_DE_BF || ':' || coalesce(T831_DT_BF, 'nulo') "
                                    "from T831_QAFBENEFICIOFISCAL where T000_MOVIMENTO = %1 order by 1")
                         .arg(d)),
              (QStringList{QStringLiteral("5:1:100:2024-03-10"), QStringLiteral("6:2:200:nulo")}));
    // The adjustment follows its benefit from 2 to 6 and keeps 2024-02-15: unlike the item dates,
    // this one is not moved to the target's month.
    EXPECT_EQ(coluna(QStringLiteral("select T002_1_INCREMENTO || ':' || T828_DE_BF_AJ || ':' || coalesce(T828_DT_BF_AJ, 'nulo') from "
                                    "T828_QAFAJUSTEBENEFICIO where T000_MOVIMENTO = %1 order by 1")
                         .arg(d)),
              (QStringList{QStringLiteral("5:777:nulo"), QStringLiteral("6:20:2024-02-15")}));
    // Just the first level is renumbered. The sub-assessment stays number 4 under the new parent
    // 6, and the items below it keep their 4 and 9.
    EXPECT_EQ(coluna(QStringLiteral("select T002_1_INCREMENTO || ':' || T002_2_INCREMENTO || ':' || T832_IND_AP from T832_QAFSUBAPURACAOBENEFICIO "
                                    "where T000_MOVIMENTO = %1 order by 1")
                         .arg(d)),
              QStringList{QStringLiteral("6:4:2")});
    EXPECT_EQ(coluna(QStringLiteral("select T002_1_INCREMENTO || ':' || T002_2_INCREMENTO || ':' || T002_3_INCREMENTO || ':' || T829_COD_ITEM || "
                                    "':' || T829_PCT_BF from T829_QAFITEMINCENTIVADO where T000_MOVIMENTO = %1 order by 1")
                         .arg(d)),
              QStringList{QStringLiteral("6:4:9:IT2:12.50")});
}

TEST_F(Atualizacao, OpcoesPorObrigatoriedadeEBombasSoListaPeriodosM)
{
    // A fuel-book period of the same taxpayer among the sources, and the open period made a fuel book.
    const int m = outro;
    // Changed in the database before the form is shown, because the list of sources is read at
    // that moment. The February period stays D, so the two sources differ in kind.
    executa({QStringLiteral("update MOVIMENTO set OBRIGATORIEDADE = 'M' where MOVIMENTO in (%1, %2)").arg(m).arg(destino)});
    TfrmAtualizarMovimento &f = mostra();
    EXPECT_TRUE(f.cbBombas->isVisible());
    EXPECT_FALSE(f.cbBeneficios->isVisible());
    // The list lives on the data module, so the test sees the same records the form filters when a
    // box is ticked.
    TClientDataSet &lista = dm->AtualizarTabelas.cds;
    EXPECT_EQ(lista.RecordCount(), 2) << coluna(QStringLiteral("select MOVIMENTO || PERIODO_FISCAL || OBRIGATORIEDADE from MOVIMENTO")).join(QLatin1Char(' ')).toStdString();
    f.cbBombas->setChecked(true);
    ASSERT_EQ(lista.RecordCount(), 1);
    EXPECT_EQ(lista.FieldByName(QStringLiteral("MOVIMENTO")).AsInteger(), m);
    EXPECT_EQ(lista.FieldByName(QStringLiteral("DESC_OBRIGATORIEDADE")).AsString(), QStringLiteral("Livro de controle - combustíveis"));
    // Unticking must lift the filter again: both sources come back, not just the M one.
    f.cbBombas->setChecked(false);
    EXPECT_EQ(lista.RecordCount(), 2);
}

TEST_F(Atualizacao, FalhaNaQuinquagesimaLinhaDeixaODestinoComoEstava)
{
    QStringList linhas;
    for (int i = 1; i <= 40; ++i)
        linhas << QStringLiteral("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_DESCR_ITEM) values (%1, %2, 'I%2', 'Item')")
                      .arg(origem)
                      .arg(i);
    // With 40 items and 20 participants, row 50 can be reached just because the count runs on from
    // one table to the next. The failure therefore falls among the participants, after the items
    // have been written.
    for (int i = 1; i <= 20; ++i)
        linhas << QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_CPF) values "
                                 "(%1, %2, 'P%2', 'Pessoa', '%3')")
                      .arg(origem)
                      .arg(i)
                      .arg(10000000000LL + i);
    executa(linhas);
    // I5 is also in the source with the description Item, so the run has an update to undo as well
    // as inserts. Reading Antes afterwards proves that it was undone.
    item(destino, 1, QStringLiteral("I5"), QStringLiteral("Antes"));
    // The key counters are compared too: a failed run that left them advanced would make gaps in
    // the numbers of the next one.
    const QStringList contadoresAntes = contadores(destino);
    TfrmAtualizarMovimento &f = mostra();
    // The hook is called with the row count before a row is written. Throwing here acts as a
    // database error in the middle of the run.
    f.AntesDeGravar = [](const QString &, int linha) {
        if (linha == 50)
            throw EDatabaseError(QStringLiteral("falha provocada"));
    };
    f.cbItens->setChecked(true);
    f.cbParticipantes->setChecked(true);
    f.NavItemAtualizarTabelasClick();
    EXPECT_TRUE(caixas.contains(QStringLiteral("Erro: falha provocada"))) << caixas.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(mensagemFinal.isEmpty());
    // The progress window must be gone after the failure; left open it would stay over the form
    // with nothing to close it.
    EXPECT_FALSE(f.frmProcessa->isVisible());
    EXPECT_EQ(coluna(QStringLiteral("select T001_SEQUENCIAL || ':' || T112_COD_ITEM || ':' || T112_DESCR_ITEM from T112_PRODUTO where "
                                    "T000_MOVIMENTO = %1")
                         .arg(destino)),
              QStringList{QStringLiteral("1:I5:Antes")});
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from T110_PARTICIPANTE where T000_MOVIMENTO = %1").arg(destino)).value(0), QStringLiteral("0"));
    EXPECT_EQ(contadores(destino), contadoresAntes);
}

// 5,000 items go while the window keeps turning; a click on "Atualizar Tabelas" in the middle of the
// run starts nothing, and the open period ends with every item once.
TEST_F(Atualizacao, SegundoCliqueDuranteAExecucaoNaoComecaOutra)
{
    // Enough rows for the run to still be writing when the queued click arrives.
    constexpr int kItens = 5000;
    // One block executed by the server, so the setup does not send 5,000 statements. Inside it :i
    // is the block's variable, while %1 and %2 are filled in here.
    executa({QStringLiteral("execute block as declare i integer = 1; begin while (i <= %2) do begin "
                            "insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_DESCR_ITEM) "
                            "values (%1, :i, 'I' || :i, 'Item ' || :i); i = i + 1; end end")
                 .arg(origem)
                 .arg(kItens)});
    TfrmAtualizarMovimento &f = mostra();
    f.cbItens->setChecked(true);
    QToolButton *botao = nullptr;
    // The button is found through the action it carries, so the click takes the same road as a
    // user's and respects the action being disabled.
    for (QToolButton *b : f.findChildren<QToolButton *>())
        if (b->defaultAction() == f.NavItemAtualizarTabelas)
            botao = b;
    ASSERT_NE(botao, nullptr);
    int linhaAtual = 0, linhaDoClique = 0, conclusoes = 0;
    bool acaoLigadaNoClique = true;
    f.AntesDeGravar = [&](const QString &, int linha) {
        linhaAtual = linha;
        // A zero timer does not run here but at the next turn of the event loop, which in the
        // middle of a run comes just if the run lets the window process its events. Three roads
        // are tried then: the button, the action and the handler itself.
        if (linha == 100)
            QTimer::singleShot(0, &f, [&] {
                linhaDoClique = linhaAtual;
                acaoLigadaNoClique = f.NavItemAtualizarTabelas->isEnabled();
                QTest::mouseClick(botao, Qt::LeftButton);
                f.NavItemAtualizarTabelas->trigger();
                f.NavItemAtualizarTabelasClick();
            });
    };
    // Replaces the fixture's hook to count the endings as well: a second run started by any of the
    // three attempts would make it two.
    TfrmProcessaBackup::ExibeModal() = [&](TfrmProcessaBackup &d) {
        mensagemFinal = d.reMensagem->toPlainText();
        ++conclusoes;
    };
    qint64 maior = 0;
    {
        // The click returns when the run is over, so the measurer's life covers the whole run. The
        // value it gives is the one held to the limit of 250 below.
        MedidorDoLaco medidor;
        QTest::mouseClick(botao, Qt::LeftButton);
        maior = medidor.imprime(QStringLiteral("atualização de 5.000 itens"));
    }
    EXPECT_LE(maior, 250);
    // The click came while the run was writing, and found its start disabled.
    EXPECT_GT(linhaDoClique, 100);
    // Together the two bounds prove that the click really landed during the run. Had the timer not
    // fired, the value would still be 0 and the test would fail instead of passing for nothing.
    EXPECT_LT(linhaDoClique, kItens);
    EXPECT_FALSE(acaoLigadaNoClique);
    EXPECT_EQ(conclusoes, 1);
    EXPECT_EQ(mensagemFinal, QStringLiteral("Atualização Concluída!"));
    EXPECT_TRUE(caixas.filter(QStringLiteral("Erro")).isEmpty()) << caixas.join(QLatin1Char('|')).toStdString();
    // Rows, distinct codes, lowest and highest number in one line: 5000:5000:1:5000 leaves no room
    // for a repeated item or for a gap in the numbering.
    EXPECT_EQ(coluna(QStringLiteral("select count(*) || ':' || count(distinct T112_COD_ITEM) || ':' || min(T001_SEQUENCIAL) || ':' || "
                                    "max(T001_SEQUENCIAL) from T112_PRODUTO where T000_MOVIMENTO = %1")
                         .arg(destino)),
              QStringList{QStringLiteral("5000:5000:1:5000")});
    EXPECT_EQ(f.Resumo().itensInseridos, kItens);
    // Over, the form takes a new run again.
    EXPECT_TRUE(f.NavItemAtualizarTabelas->isEnabled());
    EXPECT_TRUE(f.cbItens->isEnabled());
    // The guard must be released at the end, or the form would refuse a later run.
    EXPECT_FALSE(f.emExecucao());
}

// Saves the progress dialog while the items go and when the run ends, when the run asks for it
// (under xvfb-run, with TAVIR_CAPTURAS set to the folder).
TEST_F(Atualizacao, CapturaDoProgresso)
{
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    if (!pasta)
        GTEST_SKIP() << "TAVIR_CAPTURAS not set";
    QStringList linhas;
    for (int i = 1; i <= 40; ++i)
        linhas << QStringLiteral("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_DESCR_ITEM) values (%1, %2, 'I%2', 'Item')")
                      .arg(origem)
                      .arg(i);
    executa(linhas);
    // A folder here, not the period of the same name in the fixture, which it hides in this test.
    const QDir destino(QString::fromLocal8Bit(pasta));
    TfrmAtualizarMovimento &f = mostra();
    f.resize(900, 560);
    f.cbItens->setChecked(true);
    // There are no participants in the source, so this table adds nothing; the run must still
    // reach its end.
    f.cbParticipantes->setChecked(true);
    QApplication::processEvents();
    EXPECT_TRUE(f.grab().save(destino.filePath(QStringLiteral("atualizar_tabelas.png"))));
    bool salvo = false;
    f.AntesDeGravar = [&](const QString &, int linha) {
        // Row 25 of 40 shows the progress window part of the way. Events are processed first so
        // that what is grabbed has been painted.
        if (linha == 25) {
            QApplication::processEvents();
            salvo = f.frmProcessa->grab().save(destino.filePath(QStringLiteral("atualizar_tabelas_progresso.png")));
        }
    };
    TfrmProcessaBackup::ExibeModal() = [&](TfrmProcessaBackup &d) {
        d.show();
        QApplication::processEvents();
        EXPECT_TRUE(d.grab().save(destino.filePath(QStringLiteral("atualizar_tabelas_concluida.png"))));
        mensagemFinal = d.reMensagem->toPlainText();
    };
    f.NavItemAtualizarTabelasClick();
    // False when the hook did not reach row 25 or when the picture could not be written.
    EXPECT_TRUE(salvo);
    EXPECT_EQ(mensagemFinal, QStringLiteral("Atualização Concluída!"));
}

} // namespace
} // namespace tavir::test::test_frm_atualizar_movimento
