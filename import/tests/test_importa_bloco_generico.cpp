#include "import/apoio_importacao.h"
#include "import/controle_transacao.h"
#include "import/gravacao_adiada.h"
#include "import/tests/importacao_teste.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_store_loop.h"
#include "rules/validador_zet.h"
#include "tools/gera_registros/gera_registros.h"
#include "tools/testsupport/texto_teste.h"

#include <QSet>

#include <functional>

using namespace tavir;
using test::Importacao;

namespace {

// The insert of a document, of its bill and of the bill's instalment, as the layout gives them.
const char *const kInsertDocNF =
    "INSERT INTO T301_DOCNF(T001_SEQUENCIAL,T000_MOVIMENTO,T301_IND_OPER,T301_IND_EMIT,T301_COD_PART,T301_COD_MOD,"
    "T301_COD_SIT,T301_SER,T301_NUM_DOC,T301_CHV_NFE,T301_DT_EMIS,T301_DT_DOC,T301_COD_NAT,T301_IND_PGTO,T301_VL_DOC,"
    "T301_VL_DESC,T301_VL_ACMO,T301_VL_MERC,T301_VL_FRT,T301_VL_SEG,T301_VL_OUT_DA,T301_VL_OP_ISS,T301_VL_BC_ICMS,"
    "T301_VL_ICMS,T301_VL_BC_ST,T301_VL_ICMS_ST,T301_VL_AT,T301_VL_IPI,T301_COD_INF_OBS,T301_IND_CONV,T301_TEM_INCENTIVO) "
    "values(:T001_SEQUENCIAL,:T000_MOVIMENTO,:T301_IND_OPER,:T301_IND_EMIT,:T301_COD_PART,:T301_COD_MOD,:T301_COD_SIT,"
    ":T301_SER,:T301_NUM_DOC,:T301_CHV_NFE,:T301_DT_EMIS,:T301_DT_DOC,:T301_COD_NAT,:T301_IND_PGTO,:T301_VL_DOC,"
    ":T301_VL_DESC,:T301_VL_ACMO,:T301_VL_MERC,:T301_VL_FRT,:T301_VL_SEG,:T301_VL_OUT_DA,:T301_VL_OP_ISS,"
    ":T301_VL_BC_ICMS,:T301_VL_ICMS,:T301_VL_BC_ST,:T301_VL_ICMS_ST,:T301_VL_AT,:T301_VL_IPI,:T301_COD_INF_OBS,"
    ":T301_IND_CONV,:T301_TEM_INCENTIVO )";
const char *const kInsertFatura =
    "INSERT INTO T302_DOCNFFATURA(T002_1_INCREMENTO,T000_MOVIMENTO,T001_SEQUENCIAL,T302_IND_TIT,T302_DESCR_TIT,"
    "T302_NUM_TIT,T302_DT_TIT,T302_VL_TIT,T302_QTD_PARC) values(:T002_1_INCREMENTO,:T000_MOVIMENTO,:T001_SEQUENCIAL,"
    ":T302_IND_TIT,:T302_DESCR_TIT,:T302_NUM_TIT,:T302_DT_TIT,:T302_VL_TIT,:T302_QTD_PARC )";
const char *const kInsertParcela =
    "INSERT INTO T303_DOCNFFATURAPARCELA(T002_2_INCREMENTO,T000_MOVIMENTO,T001_SEQUENCIAL,T002_1_INCREMENTO,"
    "T303_NUM_PARC,T303_DT_VCTO,T303_VL_PARC) values(:T002_2_INCREMENTO,:T000_MOVIMENTO,:T001_SEQUENCIAL,"
    ":T002_1_INCREMENTO,:T303_NUM_PARC,:T303_DT_VCTO,:T303_VL_PARC )";

// Reads the record lines with the validator and hands the records of the ids to the importer,
// inside one import transaction.
void importa(TImportaBlocoGenerico &importador, TContextoZET &contexto, TControleTransacao &transacao,
             const QStringList &linhas, const QSet<QString> &ids)
{
    TValidadorZET validador;
    bool preparado = false;
    validador.OnLeuRegistro = [&](TInterfaceRegistro *ir) {
        if (!ids.contains(ir->IdRegistro()))
            return;
        if (!preparado) {
            importador.PreparaTabelasImportacao(*ir);
            preparado = true;
        }
        transacao.executeTransaction();
        importador.ProcessaRegistro(*ir);
    };
    transacao.startTransaction();
    validador.validarArquivo(&contexto, linhas);
    transacao.commitTransaction();
}

// Per document in file order: its number, its bills and, per bill, its instalments.
QStringList arvoreDoArquivo(const QStringList &linhas)
{
    QStringList out;
    for (const QString &l : linhas) {
        const QStringList campos = l.split(QLatin1Char('|'));
        const QString id = campos.value(1);
        if (id == QLatin1String("C020"))
            out.append(QString::number(campos.value(8).toLongLong())); // NUM_DOC is stored as a number: no leading zeros
        else if (id == QLatin1String("C030"))
            out.last() += QStringLiteral(" F");
        else if (id == QLatin1String("C035"))
            out.last() += QStringLiteral("P");
    }
    return out;
}

} // namespace

// The statement texts of a top-level table with children, a child with children and its own
// increment, a child without children, and their update-or-insert forms; the key positions.
TEST_F(Importacao, StatementTextsForEachTableShape)
{
    importador.PreparaTabelasImportacao(preenche("C020", {}));
    TExtTabelaImp &doc = importador.Entrada(tabela("DOCNF"));
    EXPECT_EQ(doc.Sql(), s(kInsertDocNF) + s(" returning T001_SEQUENCIAL"));
    EXPECT_EQ(doc.IndParamIncremento(), 0);
    EXPECT_EQ(doc.IndParamRetorno(), int(doc.Parametros().size()));

    TExtTabelaImp &fatura = importador.Entrada(tabela("DOCNFFATURA"));
    EXPECT_EQ(fatura.Sql(), s(kInsertFatura) + s(" returning T002_1_INCREMENTO"));
    EXPECT_EQ(fatura.IndParamIncremento(), 0);

    TExtTabelaImp &parcela = importador.Entrada(tabela("DOCNFFATURAPARCELA"));
    EXPECT_EQ(parcela.Sql(), s(kInsertParcela));
    EXPECT_EQ(parcela.IndParamIncremento(), -1);
    EXPECT_EQ(parcela.IndParamRetorno(), -1);

    // The update-or-insert forms match the table's unique key, the period included.
    importador.MontaSqlInsercao(tabela("DOCNF"), doc, true, nullptr);
    EXPECT_EQ(doc.Sql(), s("UPDATE OR ") + s(kInsertDocNF)
                             + s(" MATCHING (T000_MOVIMENTO, T301_IND_OPER, T301_IND_EMIT, T301_COD_PART, T301_COD_MOD, "
                                 "T301_COD_SIT, T301_SER, T301_NUM_DOC, T301_DT_DOC) returning T001_SEQUENCIAL"));
    EXPECT_TRUE(doc.AtualizaOuInsere());
    importador.MontaSqlInsercao(tabela("DOCNFFATURAPARCELA"), parcela, true, &fatura);
    // A deeper table's unique key holds its parent rows' keys.
    EXPECT_EQ(parcela.Sql(), s("UPDATE OR ") + s(kInsertParcela)
                                 + s(" MATCHING (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T303_NUM_PARC)"));
    // A table whose rows occur once has no alternate key: no MATCHING clause.
    TTabela &ident = tabela("IDENTIFICACAO");
    TExtTabelaImp &identificacao = importador.Entrada(ident);
    const QString insertIdent = identificacao.Sql();
    ASSERT_TRUE(insertIdent.startsWith(s("INSERT INTO T101_IDENTIFICACAO(T001_SEQUENCIAL,T000_MOVIMENTO,T101_LFPD,")));
    importador.MontaSqlInsercao(ident, identificacao, true, nullptr);
    EXPECT_EQ(identificacao.Sql(), s("UPDATE OR ") + insertIdent);

    // Texts up to 256 characters are texts, above as blobs; numbers with decimals are exact.
    EXPECT_EQ(fatura.Parametros()[std::size_t(fatura.IndiceParametro(s("T302_NUM_TIT")))].Tipo, TTipoParametroImportacao::Texto);
    EXPECT_EQ(fatura.Parametros()[std::size_t(fatura.IndiceParametro(s("T302_VL_TIT")))].Tipo, TTipoParametroImportacao::Decimal);
    EXPECT_EQ(fatura.Parametros()[std::size_t(fatura.IndiceParametro(s("T302_DT_TIT")))].Tipo, TTipoParametroImportacao::Data);
}

// A child table whose parent key is not in the statement given as its parent's is refused, never
// prepared to insert rows without that key.
TEST_F(Importacao, MissingParentKeyIsAnError)
{
    importador.PreparaTabelasImportacao(preenche("C020", {}));
    TExtTabelaImp &doc = importador.Entrada(tabela("DOCNF"));
    TExtTabelaImp &parcela = importador.Entrada(tabela("DOCNFFATURAPARCELA"));
    const QString antes = parcela.Sql();
    EXPECT_THROW(importador.MontaSqlInsercao(tabela("DOCNFFATURAPARCELA"), parcela, false, &doc), EImportacao);
    EXPECT_THROW(importador.MontaSqlInsercao(tabela("DOCNFFATURA"), importador.Entrada(tabela("DOCNFFATURA")), false, nullptr),
                 EImportacao);
    EXPECT_EQ(parcela.Sql(), antes);
    EXPECT_TRUE(TImportaBlocoGenerico::VerificaPersistencia(s("C020"), s("C020")));
    EXPECT_FALSE(TImportaBlocoGenerico::VerificaPersistencia(s("c020"), s("C020")));
}

// Rows written behind the reading by the import's writing thread are those written at once, also
// where a document and its bills repeat the keys of the one before them and update its rows: the
// same lines imported both ways into two periods give the same rows.
TEST_F(Importacao, RowsWrittenBehindTheReadingAreThoseWrittenAtOnce)
{
    criaBanco();
    TOpcoesGeracaoRegistros opcoes;
    opcoes.QtdLinhas = 400;
    QStringList linhas = geraListaRegistros(opcoes);
    // The first document with bills and its bills once more, after its instalments.
    QStringList repetidas;
    qsizetype fim = 0;
    for (qsizetype inicio = 0; inicio < linhas.size() && repetidas.size() < 2; ++inicio) {
        if (!linhas[inicio].startsWith(s("|C020|")))
            continue;
        repetidas = QStringList{linhas[inicio]};
        for (fim = inicio + 1; fim < linhas.size() && !linhas[fim].startsWith(s("|C020|")) && !linhas[fim].startsWith(s("|C990|")); ++fim)
            if (linhas[fim].startsWith(s("|C030|")))
                repetidas << linhas[fim];
    }
    ASSERT_GT(repetidas.size(), 1);
    for (qsizetype i = 0; i < repetidas.size(); ++i)
        linhas.insert(fim + i, repetidas[i]);

    struct TImportadorAtras : TImportaBlocoGenerico
    {
        TImportadorAtras() { aceitaGravacaoAdiada(); }
    };
    TImportadorAtras atras;
    atras.setConexao(&conexao);
    atras.setGeradorChaves(&gerador);
    atras.setMovimento(kMovimento + 1);
    {
        TControleTransacao transacao(conexao);
        importa(importador, *contexto, transacao, linhas, {s("C020"), s("C030"), s("C035")});
    }
    {
        TGravacaoAdiada gravacao(conexao.attachment());
        atras.setGravacaoAdiada(&gravacao);
        TControleTransacao transacao(conexao);
        importa(atras, *contexto, transacao, linhas, {s("C020"), s("C030"), s("C035")});
        EXPECT_NO_THROW(gravacao.espera());
        EXPECT_EQ(gravacao.Falha(), nullptr);
        atras.setGravacaoAdiada(nullptr);
    }
    importador.EncerraChaves();
    atras.EncerraChaves();
    // The repeated document updated its rows both ways.
    EXPECT_TRUE(importador.Entrada(tabela("DOCNF")).AtualizaOuInsere());
    EXPECT_TRUE(atras.Entrada(tabela("DOCNF")).AtualizaOuInsere());

    const auto linhasDo = [this](int m) {
        QStringList out;
        for (const char *t : {"T301_DOCNF", "T302_DOCNFFATURA", "T303_DOCNFFATURAPARCELA"}) {
            QStringList colunas;
            for (const QString &c : coluna(s("select trim(rdb$field_name) from rdb$relation_fields where rdb$relation_name = '%1' "
                                             "and rdb$field_name <> 'T000_MOVIMENTO' order by rdb$field_position")
                                               .arg(s(t))))
                colunas << s("coalesce(cast(%1 as varchar(300)), '<nulo>')").arg(c);
            for (const QString &l : coluna(s("select %1 from %2 where T000_MOVIMENTO = %3").arg(colunas.join(s(" || '|' || ")), s(t)).arg(m)))
                out << s(t) + QLatin1Char('|') + l;
        }
        out.sort();
        return out;
    };
    const QStringList deUmaVez = linhasDo(kMovimento);
    EXPECT_GT(deUmaVez.size(), 10);
    EXPECT_EQ(linhasDo(kMovimento + 1), deUmaVez);
}

// A refused row ends the rows handed over, however its refusal came to light: when a read of the
// connection raised it and whoever read ignored it, the next row handed over and the final wait
// raise it again, naming the refused row's record, and nothing more is written.
TEST_F(Importacao, RefusalIgnoredByAReadStillEndsTheRowsWrittenBehind)
{
    criaBanco();
    executa(s("create table TESTE_ADIADA (N integer check (N <> 2))"));
    FbAttachment &a = conexao.attachment();
    {
        TGravacaoAdiada gravacao(a);
        FbTransaction tr(a, FbTransaction::Scope::Autonomous);
        FbStoreLoop insere(tr, s("TESTE_ADIADA"), {s("N")});
        const auto posta = [&](int n) {
            gravacao.tratando(n, s("X%1").arg(n));
            insere.parameters().setParameter(0, FbValue(n));
            gravacao.posta(insere, tr, {}, 0, nullptr);
        };
        posta(1);
        posta(2);
        bool levantou = false;
        try {
            FbStatement conta(tr, s("select count(*) from TESTE_ADIADA"));
            FbResultSet rs = conta.openCursor(tr);
            rs.next();
        } catch (const std::exception &) {
            levantou = true;
        }
        EXPECT_TRUE(levantou);
        ASSERT_NE(gravacao.Falha(), nullptr);
        EXPECT_EQ(gravacao.Falha()->Linha(), 2);
        const auto refusal = [](const std::function<void()> &f) {
            try {
                f();
            } catch (const EImportacaoRegistroAdiado &e) {
                return s("%1 %2").arg(e.Linha()).arg(e.IdRegistro());
            }
            return QString();
        };
        EXPECT_EQ(refusal([&] { posta(3); }), s("2 X2"));
        EXPECT_EQ(refusal([&] { gravacao.espera(); }), s("2 X2"));
        tr.commit();
    }
    EXPECT_EQ(coluna(s("select list(N) from TESTE_ADIADA")), QStringList{s("1")});
}

// A generated file's documents, bills and instalments imported twice into one period: the
// second time documents and bills are found by their unique key and keep their stored keys, and
// the instalments, new then, hang under them. Every child row's parent is the one of the file.
TEST_F(Importacao, ThreeLevelsKeepTheirParentsAlsoThroughTheRetry)
{
    criaBanco();
    TOpcoesGeracaoRegistros opcoes;
    opcoes.QtdLinhas = 400;
    const QStringList linhas = geraListaRegistros(opcoes);
    const QStringList esperado = arvoreDoArquivo(linhas);
    ASSERT_GT(esperado.size(), 3);
    int faturas = 0;
    int parcelas = 0;
    for (const QString &d : esperado) {
        faturas += int(d.count(QLatin1Char('F')));
        parcelas += int(d.count(QLatin1Char('P')));
    }
    ASSERT_GT(parcelas, 0);

    const auto arvoreGravada = [this] {
        QStringList out;
        for (const QString &linhaDoc :
             coluna(s("select d.T301_NUM_DOC || '|' || d.T001_SEQUENCIAL from T301_DOCNF d order by d.T001_SEQUENCIAL"))) {
            const QString seq = linhaDoc.section(QLatin1Char('|'), 1);
            QString item = linhaDoc.section(QLatin1Char('|'), 0, 0);
            for (const QString &inc : coluna(s("select T002_1_INCREMENTO from T302_DOCNFFATURA where T001_SEQUENCIAL = %1 "
                                               "order by T002_1_INCREMENTO").arg(seq))) {
                item += s(" F");
                const int n = coluna(s("select count(*) from T303_DOCNFFATURAPARCELA where T001_SEQUENCIAL = %1 and "
                                       "T002_1_INCREMENTO = %2").arg(seq, inc)).value(0).toInt();
                item += QString(n, QLatin1Char('P'));
            }
            out.append(item);
        }
        return out;
    };

    {
        TControleTransacao transacao(conexao);
        importa(importador, *contexto, transacao, linhas, {s("C020"), s("C030")});
    }
    importador.EncerraChaves();
    const QStringList chavesDocs = coluna(s("select T001_SEQUENCIAL from T301_DOCNF order by 1"));
    const QStringList chavesFaturas = coluna(s("select T002_1_INCREMENTO from T302_DOCNFFATURA order by 1"));
    ASSERT_EQ(chavesDocs.size(), esperado.size());
    ASSERT_EQ(chavesFaturas.size(), faturas);
    // The counters stand at the last keys used.
    EXPECT_EQ(gerador.getID(s("0000007T301_DOCNF"), s("T001_SEQUENCIAL")), chavesDocs.last().toInt());

    // The second reading: a fresh importer draws keys past the stored ones, so a kept key can
    // only come from the stored row.
    TImportaBlocoGenerico segundo;
    segundo.setConexao(&conexao);
    segundo.setGeradorChaves(&gerador);
    segundo.setMovimento(kMovimento);
    {
        TControleTransacao transacao(conexao);
        importa(segundo, *contexto, transacao, linhas, {s("C020"), s("C030"), s("C035")});
    }
    segundo.EncerraChaves();
    EXPECT_TRUE(segundo.Entrada(tabela("DOCNF")).AtualizaOuInsere());
    EXPECT_TRUE(segundo.Entrada(tabela("DOCNFFATURA")).AtualizaOuInsere());
    EXPECT_FALSE(segundo.Entrada(tabela("DOCNFFATURAPARCELA")).AtualizaOuInsere());
    EXPECT_EQ(coluna(s("select T001_SEQUENCIAL from T301_DOCNF order by 1")), chavesDocs);
    EXPECT_EQ(coluna(s("select T002_1_INCREMENTO from T302_DOCNFFATURA order by 1")), chavesFaturas);
    EXPECT_EQ(coluna(s("select count(*) from T303_DOCNFFATURAPARCELA")), QStringList{QString::number(parcelas)});
    EXPECT_EQ(arvoreGravada(), esperado);
    EXPECT_EQ(coluna(s("select count(*) from T301_DOCNF where T000_MOVIMENTO <> 7")), QStringList{s("0")});
}

class ImportacaoTextoLongo : public Importacao
{
protected:
    void ajustaLeiaute() override
    {
        TTabela *fatura = contexto->Tabelas().getTabelaByName(s("DOCNFFATURA"));
        for (int i = 0; i < fatura->Count(); ++i) {
            TCampoZET *c = fatura->getCampo(i);
            if (c->Nome() == QLatin1String("DESCR_TIT"))
                c->Tamanho = 257;
            if (c->Nome() == QLatin1String("NUM_TIT"))
                c->Tamanho = 256;
            if (c->Nome() == QLatin1String("QTD_PARC"))
                c->ValorPadraoAplicacao = s("1");
        }
    }
};

// A text of 257 characters goes as a blob, one of 256 as a text; a null field takes its
// application default or stays null; a repeated child row without children of its own is
// refused with the engine's duplicate code, and another error does not switch a table to
// update-or-insert.
TEST_F(ImportacaoTextoLongo, LongTextsNullsDefaultsAndDuplicates)
{
    criaBanco();
    const QString longo = QString(250, QLatin1Char('a')) + s("çãéíõúz");
    ASSERT_EQ(longo.size(), 257);
    const QString medio(256, QLatin1Char('n'));
    TControleTransacao transacao(conexao);
    transacao.startTransaction();
    importador.PreparaTabelasImportacao(preenche("C020", {}));
    TExtTabelaImp &fatura = importador.Entrada(tabela("DOCNFFATURA"));
    EXPECT_EQ(fatura.Parametros()[std::size_t(fatura.IndiceParametro(s("T302_DESCR_TIT")))].Tipo, TTipoParametroImportacao::Blob);
    EXPECT_EQ(fatura.Parametros()[std::size_t(fatura.IndiceParametro(s("T302_NUM_TIT")))].Tipo, TTipoParametroImportacao::Texto);

    importador.ProcessaRegistro(preenche("C020", {{"IND_OPER", s("0")}, {"IND_EMIT", s("1")}, {"COD_PART", s("P1")},
                                                  {"COD_MOD", s("01")}, {"COD_SIT", s("00")}, {"SER", s("1")},
                                                  {"NUM_DOC", s("10")}, {"DT_DOC", s("05032024")},
                                                  {"VL_DOC", s("99999999999999,99")}}));
    importador.ProcessaRegistro(preenche("C030", {{"IND_TIT", s("00")}, {"DESCR_TIT", longo}, {"NUM_TIT", medio}}));
    importador.ProcessaRegistro(preenche("C035", {{"NUM_PARC", s("1")}, {"VL_PARC", s("0,01")}}));
    // The same instalment again under the same bill.
    try {
        importador.ProcessaRegistro(*linha);
        ADD_FAILURE() << "a repeated instalment was accepted";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.isUniqueViolation()) << qPrintable(e.message());
    }
    // A value too long for its column is no duplicate: the error goes on as it is.
    EXPECT_THROW(importador.ProcessaRegistro(preenche("C020", {{"IND_OPER", s("0")}, {"IND_EMIT", s("1")},
                                                              {"COD_PART", QString(200, QLatin1Char('x'))},
                                                              {"COD_MOD", s("01")}, {"NUM_DOC", s("11")}})),
                 EDatabaseError);
    EXPECT_FALSE(importador.Entrada(tabela("DOCNF")).AtualizaOuInsere());
    // The identification occurs once per file: always row 1, and read again it rewrites that
    // row (its table has no alternate key, so the retry matches the primary key).
    TTabela &ident = tabela("IDENTIFICACAO");
    ident.IdSeq = 5;
    importador.ProcessaRegistro(preenche("0000", {{"NOME_EMPR", s("Primeira")}, {"DT_INI", s("01032024")}}));
    EXPECT_EQ(ident.IdSeq, 1);
    importador.ProcessaRegistro(preenche("0000", {{"NOME_EMPR", s("Segunda")}, {"DT_INI", s("01032024")}}));
    EXPECT_TRUE(importador.Entrada(ident).AtualizaOuInsere());
    EXPECT_EQ(importador.Entrada(ident).Sql().indexOf(s("MATCHING")), -1);
    transacao.commitTransaction();
    EXPECT_EQ(coluna(s("select T001_SEQUENCIAL || '/' || T101_NOME_EMPR || '/' || T101_DT_INI from T101_IDENTIFICACAO")),
              QStringList{s("1/Segunda/2024-03-01")});

    EXPECT_EQ(coluna(s("select T302_DESCR_TIT from T302_DOCNFFATURA")), QStringList{longo});
    EXPECT_EQ(coluna(s("select f.rdb$field_type from rdb$relation_fields r join rdb$fields f on f.rdb$field_name = "
                       "r.rdb$field_source where r.rdb$relation_name = 'T302_DOCNFFATURA' and r.rdb$field_name = "
                       "'T302_DESCR_TIT'")),
              QStringList{s("261")});
    EXPECT_EQ(coluna(s("select T302_NUM_TIT from T302_DOCNFFATURA")), QStringList{medio});
    EXPECT_EQ(coluna(s("select T302_QTD_PARC from T302_DOCNFFATURA")), QStringList{s("1")});
    EXPECT_EQ(coluna(s("select T302_DT_TIT from T302_DOCNFFATURA")), QStringList{s("nulo")});
    EXPECT_EQ(coluna(s("select T301_VL_DOC from T301_DOCNF")), QStringList{s("99999999999999.99")});
    EXPECT_EQ(coluna(s("select T303_VL_PARC || '/' || T002_1_INCREMENTO || '/' || T001_SEQUENCIAL from T303_DOCNFFATURAPARCELA")),
              QStringList{s("0.01/1/1")});
}

// With no transaction open on the connection, a record's statement, whether a plain insert, a
// key-returning one or one that looks for the stored row first, is refused before it runs: no
// row of an import is committed on its own. In the import's transaction the same rows go in.
TEST_F(Importacao, StatementsOutsideTheImportTransactionAreRefused)
{
    criaBanco();
    importador.PreparaTabelasImportacao(preenche("C020", {}));
    const auto nota = [&](const char *numero) -> TInterfaceRegistro & {
        return preenche("C020", {{"IND_OPER", s("0")},
                                 {"IND_EMIT", s("1")},
                                 {"COD_PART", s("P1")},
                                 {"COD_MOD", s("01")},
                                 {"COD_SIT", s("00")},
                                 {"SER", s("1")},
                                 {"NUM_DOC", s(numero)},
                                 {"DT_DOC", s("05032024")}});
    };
    struct Caso
    {
        const char *nome;
        std::function<void()> grava;
    };
    const std::vector<Caso> casos{
        {"key-returning insert", [&] { importador.ProcessaRegistro(nota("1")); }},
        {"plain insert of a table without children",
         [&] {
             importador.ProcessaRegistro(preenche("0000", {{"NOME_EMPR", s("Empresa")}, {"DT_INI", s("01032024")}}));
         }},
        {"update-or-insert that looks for the stored row",
         [&] {
             importador.MontaSqlInsercao(tabela("DOCNF"), importador.Entrada(tabela("DOCNF")), true, nullptr);
             importador.ProcessaRegistro(nota("2"));
         }},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        try {
            c.grava();
            ADD_FAILURE() << "a statement ran outside the import's transaction";
        } catch (const EImportacao &e) {
            EXPECT_TRUE(e.message().contains(s("transação"))) << qPrintable(e.message());
        }
    }
    EXPECT_EQ(coluna(s("select count(*) from T301_DOCNF")), QStringList{s("0")});
    EXPECT_EQ(coluna(s("select count(*) from T101_IDENTIFICACAO")), QStringList{s("0")});

    TControleTransacao transacao(conexao);
    transacao.startTransaction();
    importador.ProcessaRegistro(nota("3"));
    transacao.commitTransaction();
    EXPECT_EQ(coluna(s("select T301_NUM_DOC from T301_DOCNF")), QStringList{s("3")});
}

// A record id's number within its block, and a column of a table's statement: a missing optional
// column answers -1, a missing required one is an error naming the table and the column.
TEST_F(Importacao, RecordNumbersAndColumnsOfAStatement)
{
    const std::vector<std::pair<const char *, int>> numeros{{"C300", 300}, {"C001", 1},   {"E300", -1}, {"c300", -1},
                                                            {"C30", -1},   {"C3000", -1}, {"C3A0", -1}, {"", -1}};
    for (const auto &[id, numero] : numeros)
        EXPECT_EQ(NumeroRegistro(s(id), u'C'), numero) << id;

    importador.PreparaTabelasImportacao(preenche("C020", {}));
    const TExtTabelaImp &doc = importador.Entrada(tabela("DOCNF"));
    EXPECT_EQ(PosicaoColuna(doc, QLatin1StringView("COD_PART"), TColunaImportacao::Obrigatoria),
              doc.IndiceParametro(s("T301_COD_PART")));
    EXPECT_GE(PosicaoColuna(doc, QLatin1StringView("IND_CONV"), TColunaImportacao::Opcional), 0);
    EXPECT_EQ(PosicaoColuna(doc, QLatin1StringView("NAO_HA"), TColunaImportacao::Opcional), -1);
    try {
        PosicaoColuna(doc, QLatin1StringView("NAO_HA"), TColunaImportacao::Obrigatoria);
        ADD_FAILURE() << "a missing required column was accepted";
    } catch (const EImportacao &e) {
        EXPECT_TRUE(e.message().contains(s("T301_DOCNF")) && e.message().contains(s("T301_NAO_HA")))
            << qPrintable(e.message());
    }
}
