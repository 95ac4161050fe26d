/*
 * Fills a test database with what a transmission needs and reads it back. The usual path is
 * periodo for the taxpayer and its period, then geracao once for each capsule the caller has on
 * disk. Writes and queries run on dm().sqlCon, each method in a transaction of its own that is
 * confirmed as its last database step. The query module is built over the main one, so it is
 * dropped before the main one is stopped or started. The key counter outlives such a restart, so
 * one fixture does not repeat a key.
 */
#include "tools/fixture_transmissao/fixture_transmissao.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/client_data_set.h"
#include "util/file_routines.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

namespace tavir::fixture {

TFixtureTransmissao::TFixtureTransmissao(const QString &pRaiz, const QString &pPastaRegras, const TCriaBanco &pCriaBanco)
    : TAmbienteImportacao(pRaiz, pPastaRegras, pCriaBanco)
{
}

TFixtureTransmissao::TFixtureTransmissao(const QString &pRaiz, const QString &pPastaRegras, TSemBanco)
    : TAmbienteImportacao(pRaiz, pPastaRegras, semBanco)
{
}

// Defined here because the header only forward-declares TDMConsultasPesquisa, and the unique_ptr
// needs the complete type to delete it. Members go before the base class, so the query module is
// destroyed ahead of the environment it was built over.
TFixtureTransmissao::~TFixtureTransmissao() = default;

TDMConsultasPesquisa &TFixtureTransmissao::consultas()
{
    // Built on first use, since dm() has to be started by then; later calls return the same object
    // until one of the two methods below resets it. A reference kept across that reset dangles.
    if (!m_consultas)
        m_consultas = std::make_unique<TDMConsultasPesquisa>(dm());
    return *m_consultas;
}

void TFixtureTransmissao::encerraModulos()
{
    // The query module was constructed from dm(), so it has to go before encerra ends the main
    // module.
    m_consultas.reset();
    encerra();
}

void TFixtureTransmissao::reiniciaModulos()
{
    // Dropping the old query module makes the next consultas() build one over the newly started
    // main module.
    m_consultas.reset();
    inicia();
}

// One command object runs the statements in list order. If one of them throws, confirma is not
// reached, so the list is confirmed whole or not at all.
void TFixtureTransmissao::executa(const QStringList &pSql)
{
    trabalho::TTransacao tr(dm().sqlCon);
    trabalho::TComando c(dm().sqlCon);
    for (const QString &sql : pSql)
        c.executa(sql);
    tr.confirma();
}

QStringList TFixtureTransmissao::consulta(const QString &pSql)
{
    QStringList saida;
    trabalho::TTransacao tr(dm().sqlCon);
    // The callback keeps field 0 of each row, so further columns in the query are ignored; a query
    // without rows gives an empty list.
    trabalho::TComando(dm().sqlCon).linhas(pSql, {}, [&saida](const TDataSet &ds) { saida << ds.Fields(0).AsString(); });
    tr.confirma();
    return saida;
}

void TFixtureTransmissao::periodo(const TPeriodoTransmissao &p)
{
    trabalho::TTransacao tr(dm().sqlCon);
    trabalho::TComando c(dm().sqlCon);
    c.executa(QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, UF) values (:C, 'Farmácia Popular Ltda', :UF)"),
              {{"C", FbValue(p.contribuinte)}, {"UF", FbValue(p.ufOrigem)}});
    // The fiscal period is fixed text and has to agree with the dates bound below: '032024' goes
    // with 1 to 31 March 2024.
    c.executa(QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, DATA_INICIAL, DATA_FINAL, PERIODO_FISCAL, "
                             "COMMOVIMENTO, OBRIGATORIEDADE, DOCUMENTO_SUBSTITUTO, MOVIMENTO_BLOQUEADO) "
                             "values (:M, :C, :I, :F, '032024', '0', :O, '0', 'S')"),
              {{"M", FbValue(p.movimento)},
               {"C", FbValue(p.contribuinte)},
               {"I", FbValue(QDate(2024, 3, 1))},
               {"F", FbValue(QDate(2024, 3, 31))},
               {"O", FbValue(p.obrigatoriedade)}});
    c.executa(QStringLiteral("insert into T101_IDENTIFICACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T101_UF, T101_IE, T101_NOME_EMPR, "
                             "T101_CNPJ) values (:M, 1, :UF, :IE, 'Farmácia Popular Ltda', '52127646000138')"),
              {{"M", FbValue(p.movimento)}, {"UF", FbValue(p.ufOrigem)}, {"IE", FbValue(p.ieOrigem)}});
    // An empty ufSubstituta gives a period without substitute registration: both inserts are
    // skipped. Otherwise the registration is written twice, once under the period and once under
    // the taxpayer, and only the latter carries the login and password.
    if (!p.ufSubstituta.isEmpty()) {
        c.executa(QStringLiteral("insert into T121_INSCRICOESSUBSTITUTAS (T000_MOVIMENTO, T001_SEQUENCIAL, T121_UF, T121_IE_ST) "
                                 "values (:M, 1, :UF, :IE)"),
                  {{"M", FbValue(p.movimento)}, {"UF", FbValue(p.ufSubstituta)}, {"IE", FbValue(p.ieSubstituta)}});
        c.executa(QStringLiteral("insert into INSCRICOESSUBSTITUTAS (CONTRIBUINTE, UF, IE_ST, LOGIN_UF, SENHA_UF) "
                                 "values (:C, :UF, :IE, :L, :S)"),
                  {{"C", FbValue(p.contribuinte)},
                   {"UF", FbValue(p.ufSubstituta)},
                   {"IE", FbValue(p.ieSubstituta)},
                   {"L", p.loginSubstituta.isEmpty() ? FbValue() : FbValue(p.loginSubstituta)},
                   {"S", p.senhaSubstituta.isEmpty() ? FbValue() : FbValue(p.senhaSubstituta)}});
    }
    tr.confirma();
    // Set after the confirmation, so a failed insert leaves the context on the movement it had.
    dm().ContextoAplicacao()->DadosMovimento().Movimento = p.movimento;
}

int TFixtureTransmissao::geracao(int pMovimento, const QString &pUF, int pPai, const QString &pCapsula, const QString &pRecibo)
{
    // Incremented before use, so the first code is 101. The same number serves as the key of the
    // signature row below.
    const int codigo = ++m_proximaChave;
    // The path is stored in two columns: "/tmp/a/x.zip" gives "/tmp/a/" as the place, with the
    // slash added by hand, and "x.zip" as the name.
    const QFileInfo info(pCapsula);
    trabalho::TTransacao tr(dm().sqlCon);
    trabalho::TComando c(dm().sqlCon);
    c.executa(QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, CODIGO_GERACAO_PAI, UF, DATAHORA_GERACAO, "
                             "LOCAL_GERACAO, NOME_ARQUIVO, CRCZIPGERADO, OBRIGATORIEDADE, PROTOCOLO_MIDIA, RECIBO_MIDIA, "
                             "NOME_SOFTWARE, VERSAO_GERACAO, VERSAO_REGRAS_VALIDACAO, RECIBO) "
                             "values (:C, :M, :P, :UF, :D, :L, :N, :CRC, 'S', '123456', '7890', 'TAVIR', '1.0.0.0', '2024.1', :R)"),
              {{"C", FbValue(codigo)},
               {"M", FbValue(pMovimento)},
               {"P", FbValue(pPai)},
               {"UF", FbValue(pUF)},
               {"D", FbValue(QDateTime(QDate(2024, 4, 2), QTime(10, 0)))},
               {"L", FbValue(info.absolutePath() + QLatin1Char('/'))},
               {"N", FbValue(info.fileName())},
               {"CRC", FbValue(calculaCRCArquivo(pCapsula))},
               {"R", FbValue(pRecibo)}});
    c.executa(QStringLiteral("insert into ASSINATURA (ASSINATURA, CODIGO_GERACAO, NOME_ASSINANTE, CPF, CNPJ, CPF_RESPONSAVEL, "
                             "TIPO_ASSINATURA) values (:A, :C, 'Assinante de Teste', '18739100960', '52127646000138', "
                             "'18739100960', 2)"),
              {{"A", FbValue(codigo)}, {"C", FbValue(codigo)}});
    tr.confirma();
    return codigo;
}

} // namespace tavir::fixture
