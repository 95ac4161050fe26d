/*
 * Builds an installation under a root folder and fills it with periods for reports to read. Each
 * step rests on the one before: the rules file is copied, the template database is made from the
 * layout those rules give, and the data module is started over both. Record files then become
 * periods through the import, and abre makes one of them current. The footer rows hang from the
 * code that gravaGeracao returns, and they take their keys from one counter held in the fixture
 * object.
 */
#include "tools/fixture_relatorios/fixture_relatorios.h"

#include "database/database_schema.h"
#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/layout_tables.h"
#include "database/tests/banco_vazio_teste.h"
#include "layout/contexto_zet.h"
#include "periods/tests/tabelas_motor_teste.h"
#include "platform/dataset/client_data_set.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_insert_batch.h"
#include "platform/firebird/fb_transaction.h"
#include "reading/importacao_arquivo.h"
#include "tools/gera_registros/gera_registros.h"
#include "tools/testsupport/bibliotecas_teste.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace tavir::fixture {

// The delegated constructor has finished by the time the body runs, so the object counts as built:
// if preparaModelo or inicia raises, the destructor still releases what was made. The template
// must exist before inicia starts the module.
TAmbienteImportacao::TAmbienteImportacao(const QString &pRaiz, const QString &pPastaRegras, const TCriaBanco &pCriaBanco)
    : TAmbienteImportacao(pRaiz, pPastaRegras, semBanco)
{
    preparaModelo(pCriaBanco);
    inicia();
}

// The data folder is only named here, while the installation's folders and the lock folder are
// created. The rules are copied under the installation because preparaModelo and the import read
// them from there, not from pPastaRegras. QFile::copy does not replace a file that is already at
// the destination.
TAmbienteImportacao::TAmbienteImportacao(const QString &pRaiz, const QString &pPastaRegras, TSemBanco)
    : m_pastas(std::make_unique<TPastasPrograma>())
{
    m_pastas->instalacao = pRaiz + QStringLiteral("/instalacao");
    m_pastas->dados = pRaiz + QStringLiteral("/dados");
    m_pastas->pastaTrava = pRaiz + QStringLiteral("/trava");
    m_pastas->nomePrograma = QStringLiteral("TAVIR");
    for (const QString &p : {m_pastas->instalacao + QStringLiteral("/RegrasValidacao"),
                             m_pastas->instalacao + QStringLiteral("/Dados"), m_pastas->pastaTrava})
        QDir().mkpath(p);
    QFile::copy(pPastaRegras + QStringLiteral("/contexto.rgv"),
                m_pastas->instalacao + QStringLiteral("/RegrasValidacao/contexto.rgv"));
    tavir::test::instalaBibliotecas(m_pastas->instalacao);
}

void TAmbienteImportacao::preparaModelo(const TCriaBanco &pCriaBanco)
{
    const QString modelo = m_pastas->instalacao + QStringLiteral("/Dados/Banco_Vazio.fdb");
    TContextoZET ctx;
    if (!ctx.carregarContextoTxt(m_pastas->instalacao + QStringLiteral("/RegrasValidacao")))
        throw std::runtime_error("the rules do not load");
    // The tables come from the rules just loaded, so a different contexto.rgv gives a different
    // template.
    const std::vector<LayoutTable> tabelas = layoutTables(ctx.Tabelas());
    // The template: the layout's empty database with what the import writes besides.
    const auto faz = [&](const QString &pArquivo) {
        if (pCriaBanco)
            pCriaBanco(pArquivo, tabelas);
        else
            DatabaseSchema::createEmptyDatabase(pArquivo, tabelas);
        FbAttachment a;
        FbConnectParams p;
        p.database = pArquivo;
        p.userName = QStringLiteral("SYSDBA");
        a.attach(p);
        // Each statement has its own try, so one refused for a column that exists does not keep
        // the following ones from being applied.
        for (const QString &c : esquemaComplementar()) {
            try {
                a.executeImmediate(c);
            } catch (const std::exception &) {
                // The test layout has that table or column already.
            }
        }
        // The connection is closed before the file is handed on, to be copied or opened by the
        // data module.
        a.detach();
    };
    // The statements passed to copiaBancoGuardado describe what createEmptyDatabase makes. They
    // say nothing about a database made by the caller's function, so that one is made directly at
    // its final path.
    if (pCriaBanco)
        faz(modelo);
    else
        // Made once per build and copied where the tests keep their databases (a creation runs
        // the whole schema script); made anew where they do not, as for the benchmarks.
        test::copiaBancoGuardado(modelo, QStringLiteral("base dos relatórios"),
                                 DatabaseSchema::creationScript(tabelas) + esquemaComplementar(), faz);
}

// Defined here because the header only declares the types the pointers hold, and deleting them
// needs their full definitions. Members go in reverse order of declaration, so the data module is
// destroyed before the control object and the folders it was given.
TAmbienteImportacao::~TAmbienteImportacao() = default;

void TAmbienteImportacao::inicia()
{
    // The old module goes first because it was built on the control object that the next line
    // replaces. This also lets inicia be called again on a started fixture.
    m_dm.reset();
    m_controle = std::make_unique<TDMControleBaseDados>();
    m_dm = std::make_unique<TDM>(*m_controle, *m_pastas);
    // Questions are answered yes, since no user is there to reply. The answer is set before
    // DataModuleCreate so that it also covers questions raised during the start.
    m_dm->OnPergunta = [](const QString &) { return true; };
    if (!m_dm->DataModuleCreate())
        throw std::runtime_error("the data module does not start");
    // The identification dataset reads every column the database has.
    if (TClientDataSet *ident = m_dm->FindClientDataSet(QStringLiteral("cdsIdentificacao")))
        ident->setCommandText(
            QStringLiteral("select * from T101_IDENTIFICACAO where T000_MOVIMENTO = :T000_MOVIMENTO"));
}

// Same order as in inicia: the module before the control object it uses. Afterwards dm() has
// nothing to refer to until inicia runs again; iniciado tells which state holds.
void TAmbienteImportacao::encerra()
{
    m_dm.reset();
    m_controle.reset();
}

QString TAmbienteImportacao::pastaRegras() const
{
    return m_pastas->instalacao + QStringLiteral("/RegrasValidacao");
}
// Only builds the path of the database in the data folder, which is apart from the template in the
// installation; it does not check that the file exists.
QString TAmbienteImportacao::banco() const
{
    return m_pastas->dados + QStringLiteral("/TAVIR.fdb");
}

// The statements are in the order preparaModelo runs them. Each column gets its own alter table,
// so a layout that has some of the columns still receives the others. This text is also part of
// what identifies the kept template, so a change here must show in the returned list.
QStringList TAmbienteImportacao::esquemaComplementar()
{
    const QString chave = QStringLiteral("T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, ");
    // Closes the create table as well: pk("T371") gives the constraint PK_T371 and the final
    // parenthesis. In the same way chave ends in a comma, so at least one column must follow it.
    const auto pk = [](const char *apelido) {
        return QStringLiteral(", constraint PK_%1 primary key (T000_MOVIMENTO, T001_SEQUENCIAL))")
            .arg(QLatin1String(apelido));
    };
    QStringList out;
    for (const char *c :
         {"T101_PRF_ISS smallint", "T101_PRF_ICMS smallint", "T101_PRF_RIDF smallint", "T101_PRF_RUDF smallint",
          "T101_PRF_LMC smallint", "T101_PRF_RV smallint", "T101_PRF_RI smallint", "T101_IND_EC varchar(1)",
          "T101_IND_ISS smallint", "T101_IND_ICMS smallint", "T101_IND_IPI smallint", "T101_IND_ST varchar(1)",
          "T101_IND_RI varchar(1)", "T101_IND_AT varchar(1)", "T101_IND_RT varchar(1)", "T101_UF_GR varchar(2)",
          "T101_CRED varchar(20)"})
        out.append(QStringLiteral("alter table T101_IDENTIFICACAO add ") + QLatin1String(c));
    // The engine's own tables as the period tests have them, and what the import writes besides.
    return out + test::tabelasDoMotorTeste() +
           QStringList{
               QStringLiteral("create table T371_LANCNFVALORPARCIAL (") + chave +
                   QStringLiteral("T371_IND_PETR smallint") + pk("T371"),
           };
}

// --- TFixtureRelatorios -----------------------------------------------------------------------

int TFixtureRelatorios::importa(const QString &pArquivo)
{
    // Needs a started data module. Questions are answered yes so that the import runs unattended,
    // and a refusal carries at most ten critiques to keep the message readable.
    TOpcoesImportacaoArquivo op;
    op.Arquivo = pArquivo;
    op.PastaRegras = pastaRegras();
    op.Pergunta = [](const QString &) { return true; };
    const TResultadoImportacaoArquivo r = TImportacaoArquivo(dm()).Executa(op);
    if (!r.Importado)
        throw std::runtime_error((QStringLiteral("the record file was not imported: ") + r.Erro + QLatin1Char('\n') +
                                  r.Criticas.mid(0, 10).join(QLatin1Char('\n')))
                                     .toStdString());
    return r.Movimento;
}

int TFixtureRelatorios::importaGerado(const QString &pPasta, qint64 pLinhas, int pMes, int pAno, quint64 pSemente)
{
    return importa(geraArquivo(pPasta, pLinhas, pMes, pAno, pSemente));
}

QString TFixtureRelatorios::geraArquivo(const QString &pPasta, qint64 pLinhas, int pMes, int pAno, quint64 pSemente)
{
    TOpcoesGeracaoRegistros o;
    o.QtdLinhas = pLinhas;
    o.Semente = pSemente;
    o.Mes = pMes;
    o.Ano = pAno;
    // The month is padded to two digits: 5000 lines for March 2015 give
    // registros_2015_03_5000.txt. The seed is not in the name, so calls that differ only in the
    // seed use the same path.
    const QString arquivo =
        pPasta + QStringLiteral("/registros_%1_%2_%3.txt").arg(pAno).arg(pMes, 2, 10, QLatin1Char('0')).arg(pLinhas);
    geraArquivoRegistros(arquivo, o);
    return arquivo;
}

void TFixtureRelatorios::abre(int pMovimento)
{
    // Both datasets are closed first so that neither keeps rows of the period opened before. The
    // check at the end catches a number for which no period was opened.
    dm().cdsMovimento.Close();
    if (TClientDataSet *ident = dm().FindClientDataSet(QStringLiteral("cdsIdentificacao")))
        ident->Close();
    dm().ContextoAplicacao()->DadosMovimento().atualizaDados(pMovimento);
    dm().ContextoAplicacao()->DadosIdentificacao().atualizaDados(pMovimento);
    if (dm().MovimentoAberto() != pMovimento)
        throw std::runtime_error("the period does not open");
}

TGeracaoRodape geracaoCompleta()
{
    TGeracaoRodape g;
    // A fixed moment, not the clock, so that a footer printed from it reads the same on every run.
    g.DataHora = QDateTime(QDate(2015, 4, 10), QTime(8, 30, 15));
    g.VersaoRegras = QStringLiteral("3.94");
    g.VersaoGeracao = QStringLiteral("10110");
    g.Recibo = QStringLiteral("1234");
    g.Protocolo = QStringLiteral("567890");
    return g;
}

int TFixtureRelatorios::gravaGeracao(int pMovimento, const TGeracaoRodape &g)
{
    // The counter starts at 9000, so the first key is 9001, and generations, transmissions and
    // signatures draw from it in turn. It is not read from the database: a second fixture object
    // over the same database would start at 9001 again.
    const int codigo = ++m_proximaChave;
    trabalho::TTransacao tr(dm().sqlCon);
    trabalho::TComando(dm().sqlCon)
        .executa(QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, DATAHORA_GERACAO, OBRIGATORIEDADE, "
                                "VERSAO_REGRAS_VALIDACAO, VERSAO_GERACAO, RECIBO_MIDIA, PROTOCOLO_MIDIA) values (:C, "
                                ":M, :D, :O, :R, :V, "
                                ":REC, :P)"),
                 {{"C", FbValue(codigo)},
                  {"M", FbValue(pMovimento)},
                  {"D", FbValue(g.DataHora)},
                  {"O", FbValue(g.Obrigatoriedade)},
                  {"R", FbValue(g.VersaoRegras)},
                  {"V", FbValue(g.VersaoGeracao)},
                  {"REC", FbValue(g.Recibo)},
                  {"P", FbValue(g.Protocolo)}});
    tr.confirma();
    return codigo;
}

// The obligation is read from the data of the open period, hence the check: call abre for
// pMovimento first. pGeracao is a copy, so the caller's own value keeps its obligation.
int TFixtureRelatorios::gravaGeracaoDoMovimento(int pMovimento, TGeracaoRodape pGeracao)
{
    if (dm().MovimentoAberto() != pMovimento)
        throw std::runtime_error("the generation's period is not the open one");
    pGeracao.Obrigatoriedade = QString(dm().ContextoAplicacao()->DadosMovimento().Obrigatoriedade);
    return gravaGeracao(pMovimento, pGeracao);
}

// pGeracao is the code gravaGeracao returned, not the period's number; limpaRodape finds this row
// again through that code.
void TFixtureRelatorios::gravaTransmissao(int pGeracao, const QString &pProtocolo, const QDateTime &pDataHora)
{
    trabalho::TTransacao tr(dm().sqlCon);
    trabalho::TComando(dm().sqlCon)
        .executa(QStringLiteral("insert into TRANSMISSAO (CODIGO_TRANSMISSAO, CODIGO_GERACAO, PROTOCOLO_TRANSMISSAO, "
                                "DATAHORA_TRANSMISSAO) "
                                "values (:T, :C, :P, :D)"),
                 {{"T", FbValue(++m_proximaChave)},
                  {"C", FbValue(pGeracao)},
                  {"P", FbValue(pProtocolo)},
                  {"D", FbValue(pDataHora)}});
    tr.confirma();
}

void TFixtureRelatorios::gravaAssinatura(int pGeracao, const TAssinaturaRodape &a)
{
    trabalho::TTransacao tr(dm().sqlCon);
    trabalho::TComando(dm().sqlCon)
        .executa(QStringLiteral(
                     "insert into ASSINATURA (ASSINATURA, CODIGO_GERACAO, CPF, NOME_ASSINANTE, DATAHORA_ASSINATURA, "
                     "CERTIFICADO_DIGITAL, HASH_ASSINATURA) values (:A, :C, :CPF, :N, :D, :CERT, :H)"),
                 {{"A", FbValue(++m_proximaChave)},
                  {"C", FbValue(pGeracao)},
                  {"CPF", FbValue(a.Cpf)},
                  {"N", FbValue(a.Nome)},
                  {"D", FbValue(a.DataHora)},
                  {"CERT", FbValue(a.Certificado)},
                  {"H", FbValue(a.Hash)}});
    tr.confirma();
}

// Transmissions and signatures go first because they are found through the period's GERACAO rows;
// with those deleted, the subselect would be empty and the others would stay behind. A period
// without generations is left as it is.
void TFixtureRelatorios::limpaRodape(int pMovimento)
{
    trabalho::TTransacao tr(dm().sqlCon);
    trabalho::TComando cmd(dm().sqlCon);
    const QString geracoes = QStringLiteral("(select CODIGO_GERACAO from GERACAO where MOVIMENTO = :M)");
    cmd.executa(QStringLiteral("delete from TRANSMISSAO where CODIGO_GERACAO in ") + geracoes,
                {{"M", FbValue(pMovimento)}});
    cmd.executa(QStringLiteral("delete from ASSINATURA where CODIGO_GERACAO in ") + geracoes,
                {{"M", FbValue(pMovimento)}});
    cmd.executa(QStringLiteral("delete from GERACAO where MOVIMENTO = :M"), {{"M", FbValue(pMovimento)}});
    tr.confirma();
}

// A second call for the same period needs a range that does not overlap: 1000 notes from 900000
// take the numbers 900000 to 900999. The inner block ends the life of both batches, which work on
// tr, before the commit.
void TFixtureRelatorios::escreveNotas(int pMovimento, int pNotas, int pPrimeira)
{
    FbTransaction tr(dm().sqlCon.attachment());
    {
        FbInsertBatch notas(tr, QStringLiteral("T370_LANCNF"),
                            {QStringLiteral("T000_MOVIMENTO"), QStringLiteral("T001_SEQUENCIAL"), QStringLiteral("T370_IND_OPER"),
                             QStringLiteral("T370_IND_EMIT"), QStringLiteral("T370_COD_PART"), QStringLiteral("T370_COD_MOD"),
                             QStringLiteral("T370_COD_SIT"), QStringLiteral("T370_SER"), QStringLiteral("T370_NUM_DOC"),
                             QStringLiteral("T370_DT_EMIS"), QStringLiteral("T370_DT_DOC"), QStringLiteral("T370_COP"),
                             QStringLiteral("T370_VL_CONT"), QStringLiteral("T370_VL_BC_ICMS"), QStringLiteral("T370_VL_ICMS"),
                             QStringLiteral("T370_VL_ICMS_ST")});
        FbInsertBatch parciais(tr, QStringLiteral("T371_LANCNFVALORPARCIAL"),
                               {QStringLiteral("T000_MOVIMENTO"), QStringLiteral("T001_SEQUENCIAL"), QStringLiteral("T002_1_INCREMENTO"),
                                QStringLiteral("T371_CFOP"), QStringLiteral("T371_VL_CONT_P"), QStringLiteral("T371_VL_BC_ICMS_P"),
                                QStringLiteral("T371_VL_ICMS_P")});
        for (int i = 0; i < pNotas; ++i) {
            // The amount has two implied decimals: note 0 gets 10000 (100.00), note 1 gets 17919
            // (179.19), and none passes 50099.99. As 7919 shares no factor with 5000000, amounts
            // repeat only after five million notes. The LL keeps the product from overflowing an
            // int.
            const qint64 valor = 10000 + (i * 7919LL) % 5000000;
            // Runs through the 31 days of March: note 30 falls on the 31st and note 31 on the 1st
            // again.
            const QDate dia(2015, 3, 1 + i % 31);
            // The tax is 17 percent in whole cents, rounded down: 17919 gives 3046. Every third
            // note also has a substitution amount of a tenth of its value. The participants repeat
            // after 200 notes, BENCH0 to BENCH199.
            const FbValue n[] = {FbValue(pMovimento), FbValue(pPrimeira + i), FbValue(i % 2), FbValue(1),
                                 FbValue(QStringLiteral("BENCH%1").arg(i % 200)), FbValue(QStringLiteral("55")), FbValue(0),
                                 FbValue(QStringLiteral("1")), FbValue(100000 + i), FbValue(dia), FbValue(dia), FbValue(QStringLiteral("SV20")),
                                 FbValue::numeric(valor, 2), FbValue::numeric(valor, 2), FbValue::numeric(valor * 17 / 100, 2),
                                 FbValue::numeric(i % 3 == 0 ? valor / 10 : 0, 2)};
            notas.add(tr, n);
            // The same period and sequence number tie this row to its note. It is the only partial
            // value, so it carries the note's full amounts, and its CFOP follows the operation:
            // 1102 with 0, 5102 with 1.
            const FbValue p[] = {FbValue(pMovimento), FbValue(pPrimeira + i), FbValue(1), FbValue(i % 2 ? 5102 : 1102),
                                 FbValue::numeric(valor, 2), FbValue::numeric(valor, 2), FbValue::numeric(valor * 17 / 100, 2)};
            parciais.add(tr, p);
        }
        // Rows still held by the batches must be sent before the commit, the notes ahead of their
        // partial values.
        notas.flush();
        parciais.flush();
    }
    tr.commit();
}

// Like the three functions below, this only joins a fixed name to the test data folder. A missing
// file shows when something reads it.
QString arquivoRegistrosMarco2015(const QString &pTestData)
{
    return pTestData + QStringLiteral("/relatorios/registros_032015.txt");
}

QString arquivoLivrosMarco2015(const QString &pTestData) { return pTestData + QStringLiteral("/relatorios/livros_032015.txt"); }

QString arquivoObservacoesMarco2015(const QString &pTestData) { return pTestData + QStringLiteral("/relatorios/observacoes_032015.txt"); }

QString arquivoObservacaoJanelaMarco2015(const QString &pTestData) { return pTestData + QStringLiteral("/relatorios/observacao_janela_032015.txt"); }

} // namespace tavir::fixture
