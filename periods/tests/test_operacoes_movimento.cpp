/*
 * Runs the period engine against a test database, from creating a period through confirming,
 * opening and closing it. Rows, counters, the status, CHECKREG and the data folder are compared
 * after the steps that touch them. Failures are injected by table name to show that a half-done
 * creation or opening leaves nothing behind. The later tests watch what the engine reports outside
 * the database: messages, requests to the validation context and notices that the open period
 * changed.
 */
#include "periods/tests/periodo_teste.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "periods/gravacao_p.h"
#include "util/ao_sair.h"
#include "platform/firebird/fb_error.h"

using namespace tavir;
using namespace tavir::test;

namespace {

// Builds the list that linhasPorTabela should return, as table=count in the order of
// tabelasContadas. The inventory table is expected empty unless the period is an inventory.
QStringList umaLinhaDeCada(bool comInventario = false)
{
    QStringList out;
    for (const QString &t : Periodo::tabelasContadas())
        out.append(t + (t == QLatin1String("T551_INVENTARIO") && !comInventario ? QStringLiteral("=0") : QStringLiteral("=1")));
    return out;
}

class OperacoesMovimento : public Periodo
{
};

// Follows one period through its whole life, in order: each part relies on the state left by the
// one before, so a step cannot be moved without changing what the later checks mean.
TEST_F(OperacoesMovimento, CriadoConfirmadoEAbertoComUmaLinhaDeCadaTabela)
{
    const int m = motor->criarMovimento(novo());
    // On failure the engine's last message is shown, since a refused creation returns 0 and
    // explains itself only there.
    ASSERT_GT(m, 0) << (mensagens.empty() ? std::string() : mensagens.back().second.toStdString());
    EXPECT_EQ(linhasPorTabela(m), umaLinhaDeCada());
    EXPECT_EQ(status(m), QStringLiteral("F"));
    EXPECT_TRUE(checkRegConfere(m));
    EXPECT_TRUE(QDir(pastas.dados + QStringLiteral("/Dados/%1_202403").arg(m)).exists());
    // After the dates, the joined text reads f, S, S, 1 and then the fourteen digits of the CNPJ.
    // Joining also guards against nulls, because in SQL one null operand makes the whole result
    // null.
    EXPECT_EQ(coluna(QStringLiteral("select DATA_INICIAL || ' ' || DATA_FINAL || ' ' || PERFIL_RESULTANTE || POSSUI_INFO_GIAM || EXEC_CA "
                                    "|| ARQUIVO_MAG || CNPJ_MF from MOVIMENTO where MOVIMENTO = %1")
                         .arg(m)),
              QStringList{QStringLiteral("2024-03-01 2024-03-31 fSS111222333000181")});
    // The taxpayer's name keeps its apostrophe; the accountant comes from the register.
    EXPECT_EQ(coluna(QStringLiteral("select T101_NOME_EMPR || '|' || T101_COD_MUN || '|' || T101_COD_FIN || '|' || T101_COD_CTD "
                                    "from T101_IDENTIFICACAO where T000_MOVIMENTO = %1")
                         .arg(m)),
              QStringList{QStringLiteral("Padaria D'Ouro Ltda|2927408|0|20")});
    EXPECT_EQ(coluna(QStringLiteral("select T108_NOME || '|' || T108_COD_MUN from T108_CONTABILISTA where T000_MOVIMENTO = %1").arg(m)),
              QStringList{QStringLiteral("José D'Ávila|2927408")});
    // The carried balances.
    EXPECT_EQ(coluna(QStringLiteral("select T388_VL_07 || ' ' || T388_VL_01 from T388_ICMSAPURACAO where T000_MOVIMENTO = %1").arg(m)),
              QStringList{QStringLiteral("1250.50 0.00")});
    // The carried ICMS balance appears twice: in the apuração above and as an adjustment with code
    // 40 for the same 1250.50, in the taxpayer's state and as the first row of its kind.
    EXPECT_EQ(coluna(QStringLiteral("select T386_COD_AJ || ' ' || T386_VL_AJ || ' ' || T386_UF_AJ || ' ' || T002_2_INCREMENTO "
                                    "from T386_ICMSAJUSTEAPURACAO where T000_MOVIMENTO = %1")
                         .arg(m)),
              QStringList{QStringLiteral("40 1250.50 BA 1")});
    // A balance that was not given stays null and is not turned into zero.
    EXPECT_EQ(coluna(QStringLiteral("select T396_VL_007 from T396_IPIAPURACAO where T000_MOVIMENTO = %1").arg(m)),
              QStringList{QStringLiteral("nulo")});
    EXPECT_EQ(coluna(QStringLiteral("select T807_VL_REM || ' ' || T807_VL_SLD from T807_QCCCREDITOACUMULADO where T000_MOVIMENTO = %1").arg(m)),
              QStringList{QStringLiteral("100.00 100.00")});
    // The forms add rows after the ones written here.
    EXPECT_TRUE(contadores(m).contains(QStringLiteral("%1T386_ICMSAJUSTEAPURACAO.T002_2_INCREMENTO").arg(m, 7, 10, QLatin1Char('0'))));

    // A second confirmation adds nothing.
    const QStringList contadoresAntes = contadores(m);
    // Confirming has to be repeatable: the rows are updated in place and the counters do not
    // advance.
    ASSERT_TRUE(motor->confirmarMovimento(m));
    EXPECT_EQ(linhasPorTabela(m), umaLinhaDeCada());
    EXPECT_EQ(contadores(m), contadoresAntes);
    EXPECT_TRUE(checkRegConfere(m));

    // Opening: the period is the open one, completed from the register once.
    ASSERT_TRUE(motor->AbrirMovimento(m));
    EXPECT_EQ(status(m), QStringLiteral("A"));
    EXPECT_EQ(dm->MovimentoAberto(), m);
    // Opening has to bring several holders of state into line: the status in the database, the
    // data module's open period and both contexts.
    EXPECT_EQ(dm->ContextoAplicacao()->DadosIdentificacao().Movimento, m);
    EXPECT_EQ(dm->ContextoAplicacao()->DadosIdentificacao().IE, QStringLiteral("123456789"));
    EXPECT_EQ(dm->ContextoAplicacao()->DadosMovimento().Obrigatoriedade, QLatin1Char('D'));
    EXPECT_EQ(dm->Contexto()->DadosAplicacao().PerfilValidacao, QLatin1Char('f'));
    EXPECT_EQ(dm->Contexto()->DadosAplicacao().Obrigatoriedade, QLatin1Char('D'));
    EXPECT_EQ(linhasPorTabela(m), umaLinhaDeCada());
    // Written by the opening and not by the creation; both are null until a period has been
    // opened.
    EXPECT_EQ(coluna(QStringLiteral("select IND_PETR || ' ' || IND_IMUN from MOVIMENTO where MOVIMENTO = %1").arg(m)),
              QStringList{QStringLiteral("0 1")});
    // 2 and 9 are the two forms of the resulting profile f: the first form is f, the second is
    // absent.
    EXPECT_EQ(coluna(QStringLiteral("select T101_PRF_ICMS || ' ' || T101_PRF_ISS from T101_IDENTIFICACAO where T000_MOVIMENTO = %1").arg(m)),
              QStringList{QStringLiteral("2 9")});
    EXPECT_TRUE(checkRegConfere(m));

    // Closing twice.
    motor->FecharMovimento();
    // The second close finds nothing open and has to leave the status and CHECKREG as they were.
    motor->FecharMovimento();
    EXPECT_EQ(status(m), QStringLiteral("F"));
    EXPECT_EQ(dm->MovimentoAberto(), -1);
    EXPECT_EQ(dm->ContextoAplicacao()->DadosIdentificacao().Movimento, -1);
    EXPECT_TRUE(checkRegConfere(m));
    // A second opening does not copy the register again.
    executa({QStringLiteral("update CONTRIBUINTE set NOME_EMPR = 'Outro nome' where CONTRIBUINTE = 1")});
    ASSERT_TRUE(motor->AbrirMovimento(m));
    EXPECT_EQ(linhasPorTabela(m), umaLinhaDeCada());
    motor->FecharMovimento();
}

TEST_F(OperacoesMovimento, SegundaAberturaRecusada)
{
    const int m1 = motor->criarMovimento(novo());
    // The same month is allowed twice here because the obligation differs, E instead of D.
    const int m2 = motor->criarMovimento(novo(u"E"));
    ASSERT_GT(m1, 0);
    ASSERT_GT(m2, 0);
    ASSERT_TRUE(motor->AbrirMovimento(m1));
    // Drops earlier messages so that the count of one below belongs to the refused opening.
    mensagens.clear();
    EXPECT_FALSE(motor->AbrirMovimento(m2));
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_EQ(mensagens[0].second, QStringLiteral("Existe um arquivo aberto.\r\nPara abrir um arquivo todos os outros precisam estar fechados"));
    EXPECT_EQ(status(m1), QStringLiteral("A"));
    EXPECT_EQ(status(m2), QStringLiteral("F"));
    EXPECT_EQ(dm->MovimentoAberto(), m1);

    // Another program's open period: the database refuses the second, and the engine says so.
    motor->FecharMovimento();
    // The status is set behind the engine's back, while the data module has no open period. The
    // engine's own check therefore passes and the refusal has to come from the database.
    executa({QStringLiteral("update MOVIMENTO set STATUS = 'A' where MOVIMENTO = %1").arg(m1)});
    mensagens.clear();
    EXPECT_FALSE(motor->AbrirMovimento(m2));
    EXPECT_EQ(status(m2), QStringLiteral("F"));
    // The refused opening must not leave the data module believing that m2 is open.
    EXPECT_EQ(dm->MovimentoAberto(), -1);
    ASSERT_EQ(mensagens.size(), 1u);
    EXPECT_EQ(mensagens[0].first, TTipoMensagem::Aviso);
}

TEST_F(OperacoesMovimento, CriacaoQueFalhaNoMeioNaoDeixaMeioPeriodo)
{
    // Taken before any creation, as the number of counter rows that has to be found again after
    // each failure.
    const QString antes = coluna(QStringLiteral("select count(*) from CONTROLEAUTOINCREMENTO")).value(0);
    // The list runs from the period row to the QAF row, so the creation is cut off at its
    // beginning, in the middle and near its end.
    for (const char *tabela : {"MOVIMENTO", "T101_IDENTIFICACAO", "T108_CONTABILISTA", "T388_ICMSAPURACAO", "T386_ICMSAJUSTEAPURACAO",
                               "T807_QCCCREDITOACUMULADO", "T811_QAF"}) {
        SCOPED_TRACE(tabela);
        falharEm = QLatin1String(tabela);
        // Cleared in each round, so that finding the table in the list proves this round really
        // tried to write to it.
        gravadas.clear();
        int m = 0;
        EXPECT_THROW(m = motor->criarMovimento(novo()), EDatabaseError);
        // The exception skips the assignment, so m keeps its 0 and no number of a failed period
        // gets out.
        EXPECT_EQ(m, 0);
        EXPECT_TRUE(gravadas.contains(falharEm));
        EXPECT_EQ(coluna(QStringLiteral("select count(*) from MOVIMENTO")), QStringList{QStringLiteral("0")});
        for (const QString &t : tabelasContadas())
            EXPECT_EQ(coluna(QStringLiteral("select count(*) from %1").arg(t)), QStringList{QStringLiteral("0")}) << t.toStdString();
        // Only the period number's own counter moved; no counter of a period was left.
        EXPECT_EQ(coluna(QStringLiteral("select count(*) from CONTROLEAUTOINCREMENTO where TABELA <> 'MOVIMENTO'")).value(0),
                  QString::number(antes.toInt()));
        // The folder has to be absent too, since undoing the database work does not remove a
        // directory.
        EXPECT_EQ(QDir(pastas.dados + QStringLiteral("/Dados")).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    }
    // Once the fault is gone the same period is created whole.
    falharEm.clear();
    // The same engine object is used again, which shows that the failures left nothing in it that
    // blocks a new creation.
    const int m = motor->criarMovimento(novo());
    ASSERT_GT(m, 0);
    EXPECT_EQ(linhasPorTabela(m), umaLinhaDeCada());
}

// Refusals return 0 and leave a message instead of throwing. There are three of them: month 13, a
// taxpayer that does not exist and a period that already exists.
TEST_F(OperacoesMovimento, RecusasDaCriacao)
{
    TNovoMovimento d = novo();
    d.PeriodoFiscal = QStringLiteral("132024");
    EXPECT_EQ(motor->criarMovimento(d), 0);
    d = novo();
    d.Contribuinte = 99;
    EXPECT_EQ(motor->criarMovimento(d), 0);
    ASSERT_GT(motor->criarMovimento(novo()), 0);
    // The same fiscal period, inscription and document again.
    EXPECT_EQ(motor->criarMovimento(novo()), 0);
    // The successful creation in between adds no message, so the three entries match the three
    // refusals in order.
    ASSERT_EQ(mensagens.size(), 3u);
    EXPECT_EQ(mensagens[0].second, QStringLiteral("O Período fiscal informado é inválido."));
    EXPECT_EQ(mensagens[1].second, QStringLiteral("Selecione o contribuinte desejado!"));
    EXPECT_EQ(mensagens[2].second, QStringLiteral("Já existe na base do TAVIR um movimento com os mesmos dados fiscais."));
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from MOVIMENTO")), QStringList{QStringLiteral("1")});
}

TEST_F(OperacoesMovimento, PeriodoDeInventarioTemSuaLinhaDeInventario)
{
    TNovoMovimento d = novo(u"P");
    const int m = motor->criarMovimento(d);
    ASSERT_GT(m, 0);
    EXPECT_EQ(linhasPorTabela(m), umaLinhaDeCada(true));
    // Without inventory data the date is 1899-12-30, which is day zero of a Delphi date, and the
    // number is empty. The starting date is then the last day of the month, not the first as in
    // other periods.
    EXPECT_EQ(coluna(QStringLiteral("select T551_IND_DT || ' ' || T551_DT_INV || ' [' || T551_NUM_LCTO || '] ' || DATA_INICIAL "
                                    "from T551_INVENTARIO join MOVIMENTO on MOVIMENTO = T000_MOVIMENTO where T000_MOVIMENTO = %1")
                         .arg(m)),
              QStringList{QStringLiteral("0 1899-12-30 [] 2024-03-31")});
    TInventarioMovimento inv;
    inv.IND_DT = 2;
    inv.DT_INV = QDate(2024, 3, 15);
    inv.NUM_LCTO = QStringLiteral("L-77");
    // The inventory data is handed over by pointer, and the earlier confirmations do without it.
    // The existing row is updated, so the count stays at one, and the period's starting date moves
    // from 31 to 15 March with it.
    ASSERT_TRUE(motor->confirmarMovimento(m, &inv));
    EXPECT_EQ(linhasPorTabela(m), umaLinhaDeCada(true));
    EXPECT_EQ(coluna(QStringLiteral("select T551_IND_DT || ' ' || T551_DT_INV || ' [' || T551_NUM_LCTO || '] ' || DATA_INICIAL "
                                    "from T551_INVENTARIO join MOVIMENTO on MOVIMENTO = T000_MOVIMENTO where T000_MOVIMENTO = %1")
                         .arg(m)),
              QStringList{QStringLiteral("2 2024-03-15 [L-77] 2024-03-15")});
    EXPECT_TRUE(checkRegConfere(m));
}

TEST_F(OperacoesMovimento, LinhasDoPeriodoAtualizamValoresLevados)
{
    const int m = motor->criarMovimento(novo());
    ASSERT_GT(m, 0);
    // Accumulated credit already in use: remaining 100, accumulated 50, transferred 200.
    executa({QStringLiteral("update T807_QCCCREDITOACUMULADO set T807_VL_ACUM = 50, T807_VL_TUT = 200 where T000_MOVIMENTO = %1").arg(m),
             QStringLiteral("update MOVIMENTO set SALDO_CREDOR_ANTERIOR = null, IND_QAF = 1 where MOVIMENTO = %1").arg(m),
             QStringLiteral("update T805_QCC set T805_IND_QCA = 1 where T000_MOVIMENTO = %1").arg(m)});
    ASSERT_TRUE(motor->confirmarMovimento(m));
    // The remaining 100 plus the accumulated 50 give 150 available; taking away the 200
    // transferred would give -50, and the balance stops at 0.00.
    EXPECT_EQ(coluna(QStringLiteral("select T807_VL_REM || ' ' || T807_VL_PU || ' ' || T807_VL_SLD from T807_QCCCREDITOACUMULADO "
                                    "where T000_MOVIMENTO = %1")
                         .arg(m)),
              QStringList{QStringLiteral("100.00 150.00 0.00")});
    // Clearing the carried balance has two effects: the apuração takes the null as it is, while
    // the adjustment row stays and its value becomes 0.00.
    EXPECT_EQ(coluna(QStringLiteral("select T388_VL_07 from T388_ICMSAPURACAO where T000_MOVIMENTO = %1").arg(m)),
              QStringList{QStringLiteral("nulo")});
    EXPECT_EQ(coluna(QStringLiteral("select T386_VL_AJ || ' ' || T386_IND_AP from T386_ICMSAJUSTEAPURACAO where T000_MOVIMENTO = %1").arg(m)),
              QStringList{QStringLiteral("0.00 1")});
    // The 1 set by hand above is put back to 0 by the confirmation.
    EXPECT_EQ(coluna(QStringLiteral("select T805_IND_QCA from T805_QCC where T000_MOVIMENTO = %1").arg(m)), QStringList{QStringLiteral("0")});

    // The QAF indicator: "2" writes 0, anything else 1.
    for (const auto &[ind, esperado] : {std::pair{u"2", u"0"}, {u"0", u"1"}, {u"1", u"1"}, {u"", u"1"}}) {
        // Each value has a transaction of its own, committed before the query so that the result
        // can be read from outside it.
        FbTransaction tr(dm->sqlCon.attachment());
        internal::Gravacao g(tr, {});
        // The period already has its QAF row from the creation. The query expects exactly one
        // value in each round, so the call has to replace that row and not add another.
        motor->IncluirQAF(g, m, QDate(2024, 3, 1), QDate(2024, 3, 31), QString::fromUtf16(ind));
        tr.commit();
        EXPECT_EQ(coluna(QStringLiteral("select T811_IND_GIAF from T811_QAF where T000_MOVIMENTO = %1").arg(m)),
                  QStringList{QString::fromUtf16(esperado)});
    }

    // A loaded apuração gives the period its carried balances.
    executa({QStringLiteral("update T388_ICMSAPURACAO set T388_VL_07 = 77.25 where T000_MOVIMENTO = %1").arg(m)});
    // This goes the opposite way to the confirmation: the apuração's value is copied back to the
    // period row. 77.25 reads as 77.250000 because that column keeps six decimals, and the IPI
    // balance stays null as its apuração has none.
    motor->AtualizaSaldoCredorPeriodoAnterior(m);
    EXPECT_EQ(coluna(QStringLiteral("select SALDO_CREDOR_ANTERIOR from MOVIMENTO where MOVIMENTO = %1").arg(m)),
              QStringList{QStringLiteral("77.250000")});
    EXPECT_EQ(coluna(QStringLiteral("select SALDO_CREDOR_ANTERIOR_IPI from MOVIMENTO where MOVIMENTO = %1").arg(m)),
              QStringList{QStringLiteral("nulo")});
    EXPECT_TRUE(checkRegConfere(m));
}

TEST_F(OperacoesMovimento, AjusteDoSaldoNaConfirmacaoTemAUFDoContribuinte)
{
    const int m = motor->criarMovimento(novo());
    ASSERT_GT(m, 0);
    // The identification was given another UF after the period was created.
    executa({QStringLiteral("update T101_IDENTIFICACAO set T101_UF = 'PE' where T000_MOVIMENTO = %1").arg(m)});
    // The adjustment's state has to come from the taxpayer's register; taken from the
    // identification, it would now be PE.
    ASSERT_TRUE(motor->confirmarMovimento(m));
    EXPECT_EQ(coluna(QStringLiteral("select T386_UF_AJ from T386_ICMSAJUSTEAPURACAO where T000_MOVIMENTO = %1 and T386_COD_AJ = 40").arg(m)),
              QStringList{QStringLiteral("BA")});
}

TEST_F(OperacoesMovimento, TabelaOuColunaQueABaseNaoTemImpedeAConfirmacao)
{
    // A column of the identification the database lacks: the period is not created without it.
    executa({QStringLiteral("alter table T101_IDENTIFICACAO drop T101_TXT_DED")});
    try {
        // The error has to name the missing column, and the period row must be undone along with
        // the identification.
        motor->criarMovimento(novo());
        ADD_FAILURE() << "sem erro";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("T101_TXT_DED"))) << e.message().toStdString();
    }
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from MOVIMENTO")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from T101_IDENTIFICACAO")), QStringList{QStringLiteral("0")});

    // Every write of the helper refuses a table or column that is not there, writing nothing.
    FbTransaction tr(dm->sqlCon.attachment());
    internal::Gravacao g(tr, {});
    // These columns are fine in themselves, so with this row the missing table is the only thing
    // to refuse.
    const internal::Colunas linha{{QStringLiteral("T000_MOVIMENTO"), 1}, {QStringLiteral("T001_SEQUENCIAL"), 1}};
    // Covers the places where a name can be wrong: the table of an insert or an update, a column
    // being written, and the key column of an update. The last case names only existing columns to
    // write and fails on its key.
    const std::function<void()> escritas[] = {
        [&] { g.insere(QStringLiteral("T999_AUSENTE"), linha); },
        [&] { g.insere(QStringLiteral("T805_QCC"), {{QStringLiteral("T000_MOVIMENTO"), 1}, {QStringLiteral("T805_AUSENTE"), 1}}); },
        [&] { g.atualiza(QStringLiteral("T999_AUSENTE"), {{QStringLiteral("T001_SEQUENCIAL"), 2}}, QStringLiteral("T000_MOVIMENTO"), 1); },
        [&] { g.atualiza(QStringLiteral("T805_QCC"), {{QStringLiteral("T805_AUSENTE"), 2}}, QStringLiteral("T000_MOVIMENTO"), 1); },
        [&] { g.atualiza(QStringLiteral("T805_QCC"), {{QStringLiteral("T805_IND_QCA"), 2}}, QStringLiteral("T805_AUSENTE"), 1); },
    };
    for (size_t i = 0; i < std::size(escritas); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW(escritas[i](), EDatabaseError);
    }
    // Committed on purpose: a rollback would hide anything that a refused write had left in the
    // transaction.
    tr.commit();
    EXPECT_EQ(coluna(QStringLiteral("select count(*) from T805_QCC")), QStringList{QStringLiteral("0")});
}

//! Records what the period engine asks of the validation context.
class ContextoValidacaoGravado : public TGenericContextoValidacao
{
public:
    // The base gets no context; the two overrides only note the call.
    ContextoValidacaoGravado() : TGenericContextoValidacao(nullptr) {}
    void marcaAtualizacaoBloco0(const QString &pCdsName) override { pedidos.append(QStringLiteral("marca ") + pCdsName); }
    // Both kinds of request go into one list, so their relative order can be checked. The flag is
    // written as a number, hence "gera 1" for true.
    void gerarBloco0(bool pLimparContexto) override { pedidos.append(QStringLiteral("gera %1").arg(pLimparContexto)); }
    QStringList pedidos;
};

TEST_F(OperacoesMovimento, AberturaDeixaODatasetNoPeriodoComSuaPastaEOBloco0Refeito)
{
    ContextoValidacaoGravado validacao;
    TGenericContextoValidacao *anterior = dm->ContextoValidacao;
    dm->ContextoValidacao = &validacao;
    // Puts the previous context back on leaving, even when an ASSERT returns early. Being declared
    // after validacao, it is destroyed first, so the data module does not keep a pointer to a dead
    // object.
    AoSair volta([&] { dm->ContextoValidacao = anterior; });

    // A second period gives the dataset another row to stop on, so being positioned on m is a real
    // result of the opening.
    const int outro = motor->criarMovimento(novo(u"D", u"022024"));
    const int m = motor->criarMovimento(novo());
    ASSERT_GT(outro, 0);
    ASSERT_GT(m, 0);
    ASSERT_TRUE(checkRegConfere(outro));
    ASSERT_TRUE(motor->AbrirMovimento(m));
    ASSERT_TRUE(dm->cdsMovimento.Active());
    EXPECT_EQ(dm->cdsMovimento.FieldByName(QStringLiteral("MOVIMENTO")).AsInteger(), m);
    EXPECT_EQ(dm->PathDados2, pastas.dados + QStringLiteral("/Dados/%1_202403").arg(m));
    // The order counts: block 0 is generated with the context cleared, and only then is the
    // identification marked.
    EXPECT_EQ(validacao.pedidos, (QStringList{QStringLiteral("gera 1"), QStringLiteral("marca cdsIdentificacao")}));

    // Closed, the dataset stays on the period and no folder is the open period's.
    EXPECT_TRUE(motor->FecharMovimento());
    // The return value tells whether there was a period to close.
    EXPECT_FALSE(motor->FecharMovimento());
    ASSERT_TRUE(dm->cdsMovimento.Active());
    EXPECT_EQ(dm->cdsMovimento.FieldByName(QStringLiteral("MOVIMENTO")).AsInteger(), m);
    EXPECT_EQ(dm->PathDados2, QString());

    // A period that is not opened marks block 0 all the same.
    validacao.pedidos.clear();
    // A null profile makes the engine refuse the opening, so block 0 is marked but not generated.
    executa({QStringLiteral("update MOVIMENTO set PERFIL_RESULTANTE = null where MOVIMENTO = %1").arg(outro)});
    EXPECT_FALSE(motor->AbrirMovimento(outro));
    EXPECT_EQ(validacao.pedidos, QStringList{QStringLiteral("marca cdsIdentificacao")});
}

TEST_F(OperacoesMovimento, AberturaQueFalhaNaoAbreNemCompleta)
{
    const int m = motor->criarMovimento(novo());
    ASSERT_GT(m, 0);
    // CHECKREG goes back together with the row it belongs to, so it has to be identical after each
    // failed opening.
    const QString antes = coluna(QStringLiteral("select CHECKREG from MOVIMENTO where MOVIMENTO = %1").arg(m)).value(0);
    // The opening completes the period from the register before it counts as open. Stopping it at
    // these tables shows that the completion and the status are undone together.
    for (const char *tabela : {"T108_CONTABILISTA", "T388_ICMSAPURACAO", "T807_QCCCREDITOACUMULADO", "MOVIMENTO"}) {
        SCOPED_TRACE(tabela);
        falharEm = QLatin1String(tabela);
        EXPECT_THROW(motor->AbrirMovimento(m), EDatabaseError);
        EXPECT_EQ(status(m), QStringLiteral("F"));
        EXPECT_EQ(dm->MovimentoAberto(), -1);
        // Null means that the completion was not kept, even when the failure came at a later
        // table.
        EXPECT_EQ(coluna(QStringLiteral("select IND_PETR from MOVIMENTO where MOVIMENTO = %1").arg(m)), QStringList{QStringLiteral("nulo")});
        EXPECT_EQ(coluna(QStringLiteral("select T101_PRF_ICMS from T101_IDENTIFICACAO where T000_MOVIMENTO = %1").arg(m)),
                  QStringList{QStringLiteral("nulo")});
        EXPECT_EQ(coluna(QStringLiteral("select CHECKREG from MOVIMENTO where MOVIMENTO = %1").arg(m)).value(0), antes);
    }
    falharEm.clear();
    // A failed opening must not wear the period out: without the fault, the same period opens and
    // has one row in each table.
    ASSERT_TRUE(motor->AbrirMovimento(m));
    EXPECT_EQ(status(m), QStringLiteral("A"));
    EXPECT_EQ(linhasPorTabela(m), umaLinhaDeCada());
}

TEST_F(OperacoesMovimento, PeriodoSemPerfilNaoAbre)
{
    const int m = motor->criarMovimento(novo());
    ASSERT_GT(m, 0);
    // A profile made only of spaces counts as none, and the user is told so.
    executa({QStringLiteral("update MOVIMENTO set PERFIL_RESULTANTE = '  ' where MOVIMENTO = %1").arg(m)});
    EXPECT_FALSE(motor->AbrirMovimento(m));
    EXPECT_EQ(status(m), QStringLiteral("F"));
    ASSERT_FALSE(mensagens.empty());
    EXPECT_EQ(mensagens.back().second, QStringLiteral("Este arquivo não tem perfil"));
}

TEST_F(OperacoesMovimento, ObrigatoriedadesDoPerfilNoBanco)
{
    // The profile row of March admits no control book; the taxpayer keeps ICMS.
    EXPECT_FALSE(motor->validaObrigatoriedade(QStringLiteral("f"), QStringLiteral("D"), QStringLiteral("032024"), 1));
    // 0 admits the LMC book in that profile row. The answer for M then turns true in March, which
    // the row covers, and stays false in April.
    executa({QStringLiteral("update PERFIL set PRF_LMC = 0 where CODIGO_PERFIL = 1001")});
    EXPECT_TRUE(motor->validaObrigatoriedade(QStringLiteral("f"), QStringLiteral("M"), QStringLiteral("032024"), 1));
    EXPECT_FALSE(motor->validaObrigatoriedade(QStringLiteral("f"), QStringLiteral("M"), QStringLiteral("042024"), 1));
    // A month that is not a number is today's (June 2024 by the fixed clock).
    EXPECT_EQ(motor->obtemDatasPeriodoFiscal(QStringLiteral("xx2023")), std::make_pair(QDate(2023, 6, 1), QDate(2023, 6, 30)));
    // Both dates are changed in place and become the first and last day of one whole month, here
    // February 2025; the days 10 and 3 are lost.
    QDate inicio(2024, 2, 10), fim(2025, 3, 3);
    TDM::AjustaDataPerfil(inicio, fim);
    EXPECT_EQ(std::make_pair(inicio, fim), std::make_pair(QDate(2025, 2, 1), QDate(2025, 2, 28)));
}

// Every change of the open period reaches the data module's notice, which the main window's
// ribbon follows: the opening (after everything it does), the close, an unlock and a deletion.
TEST_F(OperacoesMovimento, CadaMudancaDoPeriodoAbertoEAvisada)
{
    const int m = motor->criarMovimento(novo());
    const int outro = motor->criarMovimento(novo(u"E"));
    ASSERT_GT(m, 0);
    ASSERT_GT(outro, 0);
    int avisos = 0;
    int abertoNoUltimoAviso = 0;
    QString pastaNoUltimoAviso;
    // Keeps what the data module shows at the moment of the latest notice. A notice given too
    // early, before the folder is set, would be seen as an empty path.
    dm->AoMudarMovimentoAberto = [&] {
        ++avisos;
        abertoNoUltimoAviso = dm->MovimentoAberto();
        pastaNoUltimoAviso = dm->PathDados2;
    };
    // The notice refers to local variables of this test, so it has to be removed before they go
    // out of scope.
    AoSair solta([this] { dm->AoMudarMovimentoAberto = nullptr; });
    ASSERT_TRUE(motor->AbrirMovimento(m));
    // The number of notices is left open on purpose: an opening may give several, and what matters
    // is the state at the last one.
    EXPECT_GE(avisos, 1);
    EXPECT_EQ(abertoNoUltimoAviso, m);
    EXPECT_FALSE(pastaNoUltimoAviso.isEmpty()) << "the last notice comes once the opening is complete";
    avisos = 0;
    motor->FecharMovimento();
    EXPECT_GE(avisos, 1);
    EXPECT_EQ(abertoNoUltimoAviso, -1);
    avisos = 0;
    // The block is written straight to the table, which gives no notice, so whatever is counted
    // below comes from the unlock.
    executa({QStringLiteral("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'S' where MOVIMENTO = %1").arg(outro)});
    ASSERT_TRUE(motor->desbloquearMovimento(outro, false));
    EXPECT_GE(avisos, 1) << "an unlock";
    avisos = 0;
    ASSERT_TRUE(motor->excluirMovimento(outro));
    EXPECT_GE(avisos, 1) << "a deletion";
    // A refused opening changes nothing and says nothing.
    ASSERT_TRUE(motor->AbrirMovimento(m));
    avisos = 0;
    // The period is already open, so opening it again is refused.
    EXPECT_FALSE(motor->AbrirMovimento(m));
    EXPECT_EQ(avisos, 0);
    motor->FecharMovimento();
}

} // namespace
