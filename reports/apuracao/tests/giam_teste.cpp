/*
 * Gives the monthly form's tests a stored period in a fixture database and the means to write just
 * the rows a sheet should read. SetUp empties the period's tables. registro then finds a record's
 * parents through the database catalogue, creates them where the period has none, and hands the
 * completed values to insere, which fills the remaining key columns and commits the row. gera adds
 * the generation that the sheet footer reads, and imprime turns a sheet into a PDF whose symbols
 * can be read back. The suite shares the environment and s_pais, the list of parent tables
 * registro had to fill, which the next SetUp empties as well.
 */
#include "reports/apuracao/tests/giam_teste.h"

#include "tools/fixture_relatorios/importacao_guardada_teste.h"

#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/sql_data_set.h"
#include "reports/engine/relatorio.h"
#include "tools/testsupport/test_support.h"
#include "util/text_routines.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>

namespace tavir::test {

// The three steps depend on each other: the import needs the fixture, and opening the period needs
// the number the import returns.
void AmbienteGiam::prepara()
{
    fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + QStringLiteral("/giam"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
    movimento = fixture::importaGuardado(*fixture, fixture::arquivoRegistrosMarco2015(testDataDir()));
    fixture->abre(movimento);
}

void SheetGiam::SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteGiam>::obtem(); }

void SheetGiam::SetUp()
{
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against an absent
    // environment or a period number of 0.
    ASSERT_NE(ambiente, nullptr);
    ASSERT_NE(ambiente->movimento, 0);
    ambiente->fixture->limpaRodape(movimento());
    for (const char *t : {"T504_GIEFMAPARESUMO", "T516_GIEFICMSTOTALENTRADASAIDA", "T519_GIEFICMSSALDOAPURACAO", "T521_GIEFICMSINTERESTADUALUF",
                          "T520_GIEFICMSINTERESTADUALES", "T108_CONTABILISTA", "T828_QAFAJUSTEBENEFICIO", "T829_QAFITEMINCENTIVADO",
                          "T832_QAFSUBAPURACAOBENEFICIO", "T831_QAFBENEFICIOFISCAL", "T819_QAFAPURACAOCALDRIMINDCP",
                          "T821_QAFAPURACAOCALDRIMIMPDECP", "T822_QAFAPURACAOCALDRIMIMPFA", "T823_QAFAPURACAOCALDRIMCD", "T806_QABAQUISICAOBEM",
                          "T808_QCCCREDITOACUMULADOPER", "T809_QCCCREDITOACUMULADOUTILIZ", "T807_QCCCREDITOACUMULADO", "T502_GIEFDOCUMENTO",
                          "T503_GIEFCUPOMREGISTRADO", "T107_BENEFICIOFISCAL", "T803_QVADETALHAMENTOMUNICIPIO", "T826_QVCVALOR",
                          "T106_ESCRITURACAOCENTRALIZADA"})
        executaSql(QStringLiteral("delete from %1 where T000_MOVIMENTO = :M").arg(QLatin1String(t)), {{"M", FbValue(movimento())}});
    // The parent records the tests made (the period has none of its own).
    for (qsizetype i = s_pais.size() - 1; i >= 0; --i)
        executaSql(QStringLiteral("delete from %1 where T000_MOVIMENTO = :M").arg(s_pais[i]), {{"M", FbValue(movimento())}});
}

SheetGiam::TChaveSuspensa::TChaveSuspensa(SheetGiam &pTeste, QString pIndice) : m_teste(pTeste), m_indice(std::move(pIndice))
{
    // executaSql commits on its own, so the index is already inactive when the test writes its
    // duplicate rows.
    m_teste.executaSql(QStringLiteral("alter index %1 inactive").arg(m_indice), {});
}

SheetGiam::TChaveSuspensa::~TChaveSuspensa()
{
    // The rows go first: a unique index cannot be activated again while the table still holds
    // duplicates of its key.
    m_teste.SetUp();
    m_teste.executaSql(QStringLiteral("alter index %1 active").arg(m_indice), {});
}

void SheetGiam::executaSql(const QString &pSql, std::initializer_list<std::pair<const char *, FbValue>> pParametros)
{
    trabalho::TTransacao tr(dm().sqlCon);
    trabalho::TComando(dm().sqlCon).executa(pSql, pParametros);
    tr.confirma();
}

void SheetGiam::insere(const QString &pTabela, TValores pValores, TValores pMais)
{
    // The column list comes from the catalogue, so the automatic values below fit any table. RDB$
    // names are padded with blanks, hence the trim.
    QStringList colunas;
    trabalho::TComando(dm().sqlCon)
        .linhas(QStringLiteral("select trim(RDB$FIELD_NAME) as N from RDB$RELATION_FIELDS where RDB$RELATION_NAME = :T"), {{"T", FbValue(pTabela)}},
                [&](const TDataSet &ds) { colunas << ds.FieldByName(QStringLiteral("N")).AsString(); });
    // A misspelt table name has no columns and stops here. The assertion leaves insere alone; the
    // calling test goes on.
    ASSERT_FALSE(colunas.isEmpty()) << pTabela.toStdString();
    for (auto &m : pMais)
        pValores.push_back(std::move(m));
    // Tells whether the caller gave the column. The automatic values ask this first, because
    // naming a column twice would make the insert invalid.
    const auto tem = [&](const QString &c) {
        for (const auto &[n, v] : pValores)
            if (n == c)
                return true;
        return false;
    };
    // Added without asking tem, so callers must not pass T000_MOVIMENTO themselves.
    pValores.emplace_back(QStringLiteral("T000_MOVIMENTO"), FbValue(movimento()));
    if (colunas.contains(QStringLiteral("T001_SEQUENCIAL")) && !tem(QStringLiteral("T001_SEQUENCIAL"))) {
        // The rows hang from the period's identification row.
        const FbValue seq = trabalho::TComando(dm().sqlCon)
                                .valor(QStringLiteral("select min(T001_SEQUENCIAL) from T101_IDENTIFICACAO where T000_MOVIMENTO = :M"),
                                       {{"M", FbValue(movimento())}});
        pValores.emplace_back(QStringLiteral("T001_SEQUENCIAL"), seq);
    }
    // Counts up from 1000 within one test: a table with two such columns left open gets 1001 and
    // 1002 on the first insert.
    for (const QString &c : colunas)
        if (c.endsWith(QStringLiteral("_INCREMENTO")) && !tem(c))
            pValores.emplace_back(c, FbValue(++m_sequencial));
    // A column's name also serves as its parameter's name, so T108_CPF is bound through :T108_CPF.
    QStringList nomes, marcas;
    for (const auto &[n, v] : pValores) {
        nomes << n;
        marcas << QLatin1Char(':') + n;
    }
    trabalho::TTransacao tr(dm().sqlCon);
    TSQLDataSet ds;
    ds.setSQLConnection(&dm().sqlCon);
    ds.setCommandText(QStringLiteral("insert into %1 (%2) values (%3)").arg(pTabela, nomes.join(QLatin1Char(',')), marcas.join(QLatin1Char(','))));
    for (const auto &[n, v] : pValores)
        ds.ParamByName(n).setValue(v);
    ds.ExecSQL();
    tr.confirma();
}

void SheetGiam::registro(const QString &pTabela, TValores pValores)
{
    std::vector<std::pair<QString, QString>> fks; // constraint, parent
    // The joins go from the foreign key to the unique constraint it refers to, and from there to
    // the table that owns it, the parent.
    trabalho::TComando(dm().sqlCon)
        .linhas(QStringLiteral("select trim(c.RDB$CONSTRAINT_NAME) as C, trim(p.RDB$RELATION_NAME) as PAI from RDB$RELATION_CONSTRAINTS c "
                               "join RDB$REF_CONSTRAINTS r on r.RDB$CONSTRAINT_NAME = c.RDB$CONSTRAINT_NAME "
                               "join RDB$RELATION_CONSTRAINTS p on p.RDB$CONSTRAINT_NAME = r.RDB$CONST_NAME_UQ "
                               "where c.RDB$RELATION_NAME = :T and c.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY'"),
                {{"T", FbValue(pTabela)}},
                [&](const TDataSet &ds) { fks.emplace_back(ds.FieldByName(QStringLiteral("C")).AsString(), ds.FieldByName(QStringLiteral("PAI")).AsString()); });
    const auto dado = [&](const QString &c) {
        for (const auto &[n, v] : pValores)
            if (n == c)
                return true;
        return false;
    };
    for (const auto &[fk, pai] : fks) {
        // insere ties the row to the identification row itself through T001_SEQUENCIAL, and
        // following a table's reference to itself would recurse without end.
        if (pai == QLatin1String("T101_IDENTIFICACAO") || pai == pTabela)
            continue;
        // These names are read from the child's key but selected from the parent, so both tables
        // must call the column the same.
        QStringList faltam;
        bool incrementoNaChave = false;
        trabalho::TComando(dm().sqlCon)
            .linhas(QStringLiteral("select trim(s.RDB$FIELD_NAME) as F from RDB$RELATION_CONSTRAINTS c join RDB$INDEX_SEGMENTS s on "
                                   "s.RDB$INDEX_NAME = c.RDB$INDEX_NAME where c.RDB$CONSTRAINT_NAME = :C order by s.RDB$FIELD_POSITION"),
                    {{"C", FbValue(fk)}}, [&](const TDataSet &ds) {
                        const QString f = ds.FieldByName(QStringLiteral("F")).AsString();
                        // Separates a key whose increments were all given, which needs nothing
                        // more, from a key without increments, whose parent row must still exist.
                        incrementoNaChave |= f.endsWith(QStringLiteral("_INCREMENTO"));
                        if (f.endsWith(QStringLiteral("_INCREMENTO")) && !dado(f))
                            faltam << f;
                    });
        if (incrementoNaChave && faltam.isEmpty())
            continue; // the test names the parent row itself
        // Names come from the database's own catalogue.
        const QString sel = QStringLiteral("select %1 from %2 where T000_MOVIMENTO = :M")
                                .arg(faltam.isEmpty() ? QStringLiteral("T000_MOVIMENTO") : faltam.join(QLatin1Char(',')), pai);
        if (!trabalho::TComando(dm().sqlCon).existe(sel, {{"M", FbValue(movimento())}})) {
            // The recursion lists a grandparent before its child. With G above P, s_pais holds G,
            // P, and SetUp's backward walk deletes P before G.
            registro(pai);
            if (!s_pais.contains(pai))
                s_pais << pai;
        }
        // Only the first row counts. Values appended here are seen by dado, so later foreign keys
        // that use the same column treat it as given.
        bool primeira = true;
        trabalho::TComando(dm().sqlCon).linhas(sel, {{"M", FbValue(movimento())}}, [&](const TDataSet &ds) {
            if (!primeira)
                return;
            primeira = false;
            for (const QString &f : faltam)
                pValores.emplace_back(f, FbValue(ds.FieldByName(f).AsInteger()));
        });
    }
    insere(pTabela, std::move(pValores));
}

void SheetGiam::gera(bool pTransmitida, const QString &pCpfAssinante)
{
    fixture::TGeracaoRodape g = fixture::geracaoCompleta();
    // The monthly form's footer reads the generation of obligation "E".
    g.Obrigatoriedade = QStringLiteral("E");
    const int codigo = ambiente->fixture->gravaGeracao(movimento(), g);
    if (!pTransmitida)
        return;
    // Both records hang from the generation's code. The signature is dated 8:45, a quarter of an
    // hour before the transmission.
    ambiente->fixture->gravaTransmissao(codigo, QStringLiteral("12345678 123456 1234"), QDateTime(QDate(2015, 4, 11), QTime(9, 0, 0)));
    fixture::TAssinaturaRodape a;
    a.Cpf = pCpfAssinante;
    a.Nome = QStringLiteral("FULANO DE TAL");
    a.DataHora = QDateTime(QDate(2015, 4, 11), QTime(8, 45, 0));
    a.Certificado = QStringLiteral("CN=FULANO DE TAL");
    a.Hash = QStringLiteral("ABCDEF0123456789");
    ambiente->fixture->gravaAssinatura(codigo, a);
}

QString SheetGiam::imprime(TSubRelatorioGiam &pFolha, const QString &pNome)
{
    TRelatorioComposto composto;
    // Clearing first keeps the sheet from being laid out twice should the composite call the
    // handler again.
    composto.OnAddReports = [&pFolha](TRelatorioComposto &c) {
        c.Relatorios.clear();
        pFolha.compoe(c);
    };
    const TPlanoRelatorio plano = composto.prepara();
    const QString pdf = tempDir() + QLatin1Char('/') + pNome;
    renderizaPDF(plano, pdf);
    return pdf;
}

std::vector<QByteArray> SheetGiam::simbolosDaPagina(const QString &pPdf, int pPagina)
{
    // The qualifier is needed: inside the class the plain name finds this two-argument member,
    // which hides the free function.
    return test::simbolosDaPagina(pPdf, pPagina, 300);
}

QString SheetGiam::filtrado(const QString &pTexto) { return somenteAlfanumericos(pTexto); }

} // namespace tavir::test
