// Documents added to an open period: the identification read and the checks of each mode, the
// block-8 comparison of a GI-ICMS file with the period's entries, and the import pass, whose
// failure leaves the period as it was. The period is a generated record file imported at the
// start of each case; the files to add are built from its lines.

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/tabela_auto_incremento.h"
#include "periods/registros_periodo.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/text/win1252.h"
#include "reading/adicao_documentos.h"
#include "reading/tests/arquivo_adicao_teste.h"
#include "reading/entrega_giam.h"
#include "media/recibo_capsula.h"
#include "platform/crc/crc32.h"
#include "platform/paths/app_paths.h"
#include "platform/zip/zip_archive.h"
#include "rules/interface_registro.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/gera_registros/gera_registros.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <algorithm>

#include <gtest/gtest.h>

#include <utility>

#include <memory>

namespace tavir::test {
namespace {

// The identification checks need no database.
TEST(IdentificacaoAdicao, ExtensaoEConteudoPorModo)
{
    const QString pasta = tempDir();
    const auto arquivo = [&](const char *nome, const char *conteudo, bool terceiros) {
        const QString a = pasta + QLatin1Char('/') + s(nome);
        QStringList l{s("|0000|LFPD|01032024|31032024|Empresa Ltda|52127646000138|AM|040220800|1302603|||||0|%1|").arg(s(conteudo)),
                      s("|0001|0|"), s("|0990|3|"), s("|C001|0|"), s("|C020|0|%1|P1|").arg(terceiros ? 1 : 0), s("|C990|3|"),
                      s("|9001|0|"), s("|9900|C020|1|"), s("|9990|3|"), s("|9999|10|")};
        QFile f(a);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(l.join(s("\r\n")).toLatin1());
        return a;
    };
    const struct
    {
        int menu;
        const char *nome;
        const char *conteudo;
        bool terceiros;
        const char *mensagem;
    } casos[] = {
        {modo_adicao::Prumo, "a.PRUMO", "20", false, ""},
        {modo_adicao::Prumo, "b.PRUMO", "20", true, "Apenas documentos de emissão própria ou Prumo-extrato são permitidos"},
        {modo_adicao::Prumo, "c.prumo", "91", true, ""},
        {modo_adicao::Prumo, "d.TXT", "91", false, "Mídia inválida para este processamento"},
        {modo_adicao::Prumo, "e.ZIP", "91", false, "Mídia inválida para este processamento"},
        {modo_adicao::ArquivoTexto, "f.txt", "20", true, ""},
        {modo_adicao::ArquivoTexto, "g.TXT", "30", false, "Apenas arquivos LA-ICMS são permitidos"},
        {modo_adicao::ArquivoTexto, "h.ZIP", "20", false, "Mídia inválida para este processamento"},
        {modo_adicao::Giam, "i.TXT", "30", true, ""},
        {modo_adicao::Giam, "j.TXT", "20", false, "Apenas arquivos GI-ICMS são permitidos"},
        {modo_adicao::Giam, "k.ZET", "30", false, "Mídia inválida para este processamento"},
        {modo_adicao::CapsulaGiam, "l.ZET", "30", false, ""},
        {modo_adicao::CapsulaGiam, "m.zip", "30", false, ""},
        {modo_adicao::CapsulaGiam, "n.TXT", "30", false, "Mídia inválida para este processamento"},
        {modo_adicao::CapsulaGiam, "o.Z", "30", false, ""},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString a = arquivo(c.nome, c.conteudo, c.terceiros);
        QString mensagem = ConfereExtensaoAdicao(c.menu, a);
        if (mensagem.isEmpty())
            mensagem = ConfereConteudoAdicao(c.menu, LeIdentificacaoAdicao(a, c.menu));
        EXPECT_EQ(mensagem, s(c.mensagem));
    }
}

// The obligation letter of each content code from the counted records, and a GI-ICMS text longer
// than 4096 bytes read up to its first 0030 and then from 4096 bytes before its end: a record in
// the body is not read, the last 9900 records decide.
TEST(IdentificacaoAdicao, ObrigatoriedadePelosUltimos9900)
{
    const struct
    {
        const char *conteudo;
        bool flag;
        QStringList contados;
        const char *letra;
    } casos[] = {{"20", true, {s("B020")}, "G"}, {"20", true, {s("E020")}, "I"},    {"20", false, {s("E020"), s("B001")}, "B"},
                 {"20", false, {s("E020")}, "D"}, {"21", false, {s("H010"), s("F250")}, "N"}, {"21", false, {s("F020")}, "O"},
                 {"21", false, {s("H001")}, "P"}, {"30", false, {s("8001")}, "E"},     {"30", false, {s("J001")}, "Q"},
                 {"40", false, {}, "K"},          {"91", false, {}, "A"},               {"30", false, {s("C001")}, ""}};
    for (const auto &c : casos)
        EXPECT_EQ(ObrigatoriedadeAdicao(s(c.conteudo), c.flag, c.contados), s(c.letra)) << c.conteudo << c.contados.join(',').toStdString();

    const QString a = tempDir() + s("/giam.txt");
    QStringList l{s("|0000|LFPD|01032024|99999999|Empresa Ltda|52127646000138|AM|040220800|1302603|||||0|30|"),
                  s("|0030|1|7|1|1|0|0|0|0|0|1,2,3|")};
    // The body: a third-party document that the jump passes over, and 9900 counts the jump skips.
    l << s("|C020|0|1|P1|") << s("|9900|J001|1|");
    for (int i = 0; i < 200; ++i)
        l << s("|C300|%1|ITEM%2|0,00|0,00|").arg(i).arg(i, 6, 10, QLatin1Char('0'));
    l << s("|9900|C001|1|") << s("|9900|8001|1|") << s("|9999|300|");
    QFile f(a);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(l.join(s("\r\n")).toLatin1());
    f.close();
    ASSERT_GT(QFileInfo(a).size(), 4096);
    const TIdentificacaoAdicao id = LeIdentificacaoAdicao(a, modo_adicao::Giam, [] { return QDate(2026, 12, 17); });
    EXPECT_EQ(id.Obrigatoriedade, s("E"));
    EXPECT_EQ(id.RegistrosContados, (QStringList{s("C001"), s("8001")}));
    EXPECT_TRUE(id.EmissaoPropria) << "the body was read";
    EXPECT_TRUE(id.Flag23);
    EXPECT_EQ(id.Perfil.ICMSMenos, s("S"));
    EXPECT_EQ(id.DataIniPeriodo, QDate(2024, 3, 1));
    EXPECT_EQ(id.DataFimPeriodo, QDate(2026, 12, 17)) << "a date that does not decode becomes today";
    // Read whole in the Prumo mode, the body's third-party document is seen.
    EXPECT_FALSE(LeIdentificacaoAdicao(a, modo_adicao::Prumo).EmissaoPropria);
}

class AmbienteAdicao
{
public:
    void prepara()
    {
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + s("/adicao"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO),
                                                                fixture::TFixtureRelatorios::semBanco);
        TOpcoesGeracaoRegistros o;
        o.QtdLinhas = 96; // two documents besides the fixed lines and the DeSTDA's totals
        o.Ano = 2024;
        o.Mes = 3;
        arquivo = tempDir() + s("/adicao/periodo.txt");
        geraArquivoRegistros(arquivo, o);
        linhas = geraListaRegistros(o);
        // The first case's period: the file's import into the new database, made once per build.
        primeiroMovimento = fixture::importaGuardado(*fixture, arquivo);
    }
    void encerra() { fixture.reset(); }
    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    QString arquivo;
    QStringList linhas;
    int primeiroMovimento = 0;
};

class AdicaoDocumentos : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteAdicao>::obtem(); }

    //! A fresh period of the generated file, open.
    void SetUp() override
    {
        ASSERT_NE(ambiente, nullptr);
        m = std::exchange(ambiente->primeiroMovimento, 0);
        if (m == 0)
            m = fx().importa(ambiente->arquivo);
        fx().abre(m);
        pastaTemp = tempDir() + s("/temp_adicao");
        QDir().mkpath(pastaTemp);
    }

    static fixture::TFixtureRelatorios &fx() { return *ambiente->fixture; }
    static TDM &dm() { return fx().dm(); }

    //! The lines of the generated file's block 0.
    static QStringList bloco0()
    {
        QStringList out;
        for (const QString &l : ambiente->linhas) {
            out << l;
            if (l.startsWith(s("|0990|")))
                break;
        }
        return out;
    }

    //! The lines of one block of the generated file.
    static QStringList bloco(QChar letra)
    {
        QStringList out;
        for (const QString &l : ambiente->linhas)
            if (l.size() > 1 && l.at(1) == letra)
                out << l;
        return out;
    }

    //! An LA-ICMS file (content 20) of the generated file's blocks 0, C and E, with empty blocks D,
    //! G, H and 8; the first two documents of C and of E renumbered from the numbers given.
    static QStringList arquivoLaIcms(int pPrimeiroC, int pPrimeiroE, QStringList *pBlocoE = nullptr)
    {
        const auto numero = [](int n) { return QStringLiteral("|%1|").arg(n, 9, 10, QLatin1Char('0')); };
        QStringList l = bloco0();
        for (QString &linha : l)
            if (linha.startsWith(s("|0000|")))
                linha.replace(s("|0|30|"), s("|0|20|"));
        QStringList c = bloco(QLatin1Char('C'));
        for (QString &linha : c)
            linha.replace(s("|000000001|"), numero(pPrimeiroC)).replace(s("|000000002|"), numero(pPrimeiroC + 1));
        QStringList e = bloco(QLatin1Char('E'));
        for (QString &linha : e)
            linha.replace(s("|000000001|"), numero(pPrimeiroE)).replace(s("|000000002|"), numero(pPrimeiroE + 1));
        l << c << s("|D001|1|") << s("|D990|2|") << e << s("|G001|1|") << s("|G990|2|") << s("|H001|1|") << s("|H990|2|")
          << s("|8001|1|DV|") << s("|8990|2|");
        if (pBlocoE)
            *pBlocoE = e;
        return l;
    }

    static QStringList coluna(const QString &sql)
    {
        FbAttachment a;
        anexa(a);
        return colunaEm(a, sql);
    }

    static void anexa(FbAttachment &a)
    {
        FbConnectParams p;
        p.database = fx().banco();
        p.userName = s("SYSDBA");
        a.attach(p);
    }

    //! The same over an open attachment.
    static QStringList colunaEm(FbAttachment &a, const QString &sql)
    {
        FbTransaction tr(a, FbTransaction::Scope::Autonomous);
        FbStatement stmt(tr, sql);
        FbResultSet rs = stmt.openCursor(tr);
        QStringList out;
        while (rs.next())
            out.append(rs.isNull(0) ? s("nulo") : rs.asText(0).trimmed());
        return out;
    }

    static void executa(const QString &sql)
    {
        FbAttachment a;
        anexa(a);
        a.executeImmediate(sql);
    }

    //! Every layout table's rows of the period, as "table:count" (tables with rows only).
    QStringList retrato() const
    {
        QStringList out;
        // One attachment for every table: one each took most of the case's time.
        FbAttachment a;
        anexa(a);
        TTabelas &t = dm().Contexto()->Tabelas();
        for (int i = 0; i < t.Count(); ++i) {
            const QString nome = t.getItem(i)->NomeCompleto();
            const QStringList n = colunaEm(a, s("select count(*) from %1 where T000_MOVIMENTO = %2").arg(nome).arg(m));
            if (n.value(0) != s("0"))
                out << nome + QLatin1Char(':') + n.value(0);
        }
        return out;
    }

    //! An 8530 of the period's entry of that document number, with the amounts of the entry.
    QString lancamentoDaEntrada(int numDoc) const
    {
        const QStringList l = coluna(
            s("select T370_IND_OPER || '|' || T370_IND_EMIT || '|' || T370_COD_PART || '|' || T370_COD_MOD || '|' || T370_SER || '|' || "
              "T370_NUM_DOC || '|' || lpad(extract(day from T370_DT_DOC), 2, '0') || lpad(extract(month from T370_DT_DOC), 2, '0') || "
              "extract(year from T370_DT_DOC) || '|' || replace(T370_VL_CONT, '.', ',') || '|' || replace(T370_VL_BC_ICMS, '.', ',') || "
              "'|' || replace(T370_VL_ICMS, '.', ',') from T370_LANCNF where T000_MOVIMENTO = %1 and T370_NUM_DOC = %2")
                .arg(m)
                .arg(numDoc));
        return l.isEmpty() ? QString() : s("|8530|") + l.front() + s("|0,00|0,00|");
    }

    //! A GI-ICMS file: the period's block 0, its block G and block 8 with the given quadro lines.
    QString arquivoGiam(const char *nome, const QStringList &quadro) const
    {
        QStringList l = bloco0();
        // Blocks C and E are validated (their documents refer to the registries) and not added.
        l << bloco(QLatin1Char('C')) << bloco(QLatin1Char('E')) << bloco(QLatin1Char('G')) << bloco(QLatin1Char('H'))
          << s("|8001|0|DV|") << s("|8500|1|01032024|31032024|") << quadro << s("|8990|0|");
        const QString a = pastaTemp + QLatin1Char('/') + s(nome);
        gravaArquivo(a, l);
        return a;
    }

    TOpcoesAdicao opcoes(int menu, const QString &arquivo, const char *obrigatoriedade = "E") const
    {
        TOpcoesAdicao o;
        o.Menu = menu;
        o.Arquivo = arquivo;
        o.PastaRegras = fx().pastaRegras();
        o.Obrigatoriedade = s(obrigatoriedade);
        return o;
    }

    TResultadoAdicao adiciona(const TOpcoesAdicao &o)
    {
        TAdicaoDocumentos adicao(dm());
        adicao.PastaTemporaria = pastaTemp;
        return adicao.ValidaEAdiciona(o);
    }

    static inline AmbienteAdicao *ambiente = nullptr;
    int m = 0;
    QString pastaTemp;
};

// A period without entries: each of three postings is a missing entry, numbered 1 to 3 at the
// line of its 8530; nothing is written to the period and no temporary database stays.
TEST_F(AdicaoDocumentos, GiamSemEntradasDaTresCriticasNumeradas)
{
    const QString l1 = lancamentoDaEntrada(1);
    const QString l2 = lancamentoDaEntrada(2);
    ASSERT_FALSE(l1.isEmpty());
    ASSERT_FALSE(l2.isEmpty());
    executa(s("delete from T370_LANCNF where T000_MOVIMENTO = %1").arg(m));
    // A third document: entry 2 with another number.
    QStringList campos3 = l2.split(QLatin1Char('|'));
    campos3[7] = s("3");
    const QString l3 = campos3.join(QLatin1Char('|'));
    const QString a = arquivoGiam("sem_entradas.txt", {l1, s("|8540|0,00|6108|8574,24|12,00|1028,91|0|0|0,00|0,00|"), l2, l3});
    const QStringList antes = retrato();
    const TResultadoAdicao r = adiciona(opcoes(modo_adicao::Giam, a));
    EXPECT_TRUE(r.Erro.isEmpty()) << r.Erro.toStdString();
    EXPECT_FALSE(r.Valido);
    EXPECT_TRUE(r.DivergenciasBloco8) << (r.Criticas.empty() ? std::string() : r.Criticas[0].mensagem.toStdString());
    EXPECT_FALSE(r.Adicionado);
    ASSERT_EQ(r.Criticas.size(), 3u);
    // The lines of the file's 8530 records.
    QFile f(a);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::vector<qint64> linhas8530;
    for (qint64 n = 1; !f.atEnd(); ++n)
        if (f.readLine().startsWith("|8530|"))
            linhas8530.push_back(n);
    std::vector<qint64> criticadas;
    for (int i = 0; i < 3; ++i) {
        const TCriticaAdicao &c = r.Criticas[std::size_t(i)];
        EXPECT_EQ(c.indiceCritica, i + 1);
        EXPECT_EQ(c.mensagem, s("Não existe registro (E020) correspondente na escrita."));
        EXPECT_EQ(c.registro, s("8530"));
        EXPECT_EQ(c.campo, s("COD_MOD, SER, DT_DOC, NUM_DOC, COD_PART, CNPJ, IE, CPF, VL_CONT, VL_BC_ICMS, VL_ICMS"));
        criticadas.push_back(c.linha);
    }
    std::sort(criticadas.begin(), criticadas.end());
    EXPECT_EQ(criticadas, linhas8530);
    EXPECT_EQ(retrato(), antes);
    EXPECT_FALSE(QFileInfo::exists(pastaTemp + s("/basetempBloco8.fdb")));
}

// The comparison stops at its critique limit, whether the period has entries (the merge) or none;
// its progress names the record 8530 in the merge and 8535 when there is no entry at all.
TEST_F(AdicaoDocumentos, GiamLimiteDeCriticasEProgressoComESemEntradas)
{
    const QString l1 = lancamentoDaEntrada(1);
    ASSERT_FALSE(l1.isEmpty());
    // Postings of documents 91 to 93, which the period does not have.
    QStringList postings;
    for (int d = 91; d <= 93; ++d) {
        QStringList c = l1.split(QLatin1Char('|'));
        c[7] = QString::number(d);
        postings << c.join(QLatin1Char('|'));
    }
    struct Caso
    {
        const char *nome;
        bool semEntradas;
        int limite;
        std::size_t criticas;
        const char *registroDoProgresso, *outroRegistro;
    };
    // The case without entries goes last: it deletes them.
    const Caso casos[] = {
        {"com entradas, sem limite", false, 100000, 3, " do registro 8530.", " do registro 8535."},
        {"com entradas, limite 2", false, 2, 2, " do registro 8530.", " do registro 8535."},
        {"sem entradas, limite 2", true, 2, 2, " do registro 8535.", " do registro 8530."},
        {"sem entradas, sem limite", true, 100000, 3, " do registro 8535.", " do registro 8530."},
    };
    int n = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        if (c.semEntradas)
            executa(s("delete from T370_LANCNF where T000_MOVIMENTO = %1").arg(m));
        const QString a = arquivoGiam(qPrintable(s("limite_%1.txt").arg(++n)), postings);
        TOpcoesAdicao o = opcoes(modo_adicao::Giam, a);
        QStringList verificacoes;
        o.Progresso = [&verificacoes](const QString &t) {
            if (t.startsWith(s("Verificando correspondência")))
                verificacoes << t;
        };
        TAdicaoDocumentos adicao(dm());
        adicao.PastaTemporaria = pastaTemp;
        adicao.LimiteCriticasBloco8 = c.limite;
        const TResultadoAdicao r = adicao.ValidaEAdiciona(o);
        EXPECT_TRUE(r.Erro.isEmpty()) << r.Erro.toStdString();
        EXPECT_TRUE(r.DivergenciasBloco8);
        EXPECT_FALSE(r.Adicionado);
        ASSERT_EQ(r.Criticas.size(), c.criticas);
        for (std::size_t i = 0; i < r.Criticas.size(); ++i) {
            EXPECT_EQ(r.Criticas[i].indiceCritica, int(i + 1));
            EXPECT_EQ(r.Criticas[i].mensagem, s("Não existe registro (E020) correspondente na escrita."));
        }
        ASSERT_FALSE(verificacoes.isEmpty());
        for (const QString &v : verificacoes) {
            EXPECT_TRUE(v.endsWith(QLatin1String(c.registroDoProgresso))) << v.toStdString();
            EXPECT_FALSE(v.endsWith(QLatin1String(c.outroRegistro))) << v.toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(pastaTemp + s("/basetempBloco8.fdb")));
    }
}

// The partial ICMS of the posting against the entry's, with the tolerance of 0.10 (bounds
// included); the entry's two partial values of one CFOP and rate count as their sum.
TEST_F(AdicaoDocumentos, GiamComparaValoresParciaisComTolerancia)
{
    const QString l1 = lancamentoDaEntrada(1);
    ASSERT_FALSE(l1.isEmpty());
    // Entry 1: one partial value of 5102 at rate 0 and one of 6108 at 12, whose ICMS is set to
    // 60.00 + 40.00 in two rows of the same CFOP and rate.
    ASSERT_EQ(coluna(s("select count(*) from T371_LANCNFVALORPARCIAL p join T370_LANCNF e on e.T000_MOVIMENTO = p.T000_MOVIMENTO and "
                       "e.T001_SEQUENCIAL = p.T001_SEQUENCIAL where e.T000_MOVIMENTO = %1 and e.T370_NUM_DOC = 1")
                         .arg(m)),
              QStringList{s("2")});
    executa(s("update T371_LANCNFVALORPARCIAL set T371_CFOP = 6108, T371_ALIQ_ICMS = 12, T371_IND_IMUN = 1, T371_VL_BC_ICMS_P = 4000, T371_VL_ICMS_P = 40 "
              "where T000_MOVIMENTO = %1 and T371_CFOP = 5102 and T001_SEQUENCIAL = (select T001_SEQUENCIAL from T370_LANCNF where "
              "T000_MOVIMENTO = %1 and T370_NUM_DOC = 1)")
                .arg(m));
    executa(s("update T371_LANCNFVALORPARCIAL set T371_VL_BC_ICMS_P = 4574.24, T371_VL_ICMS_P = 60 where T000_MOVIMENTO = %1 and "
              "T371_CFOP = 6108 and T371_VL_ICMS_P <> 40 and T001_SEQUENCIAL = (select T001_SEQUENCIAL from T370_LANCNF where "
              "T000_MOVIMENTO = %1 and T370_NUM_DOC = 1)")
                .arg(m));
    const struct
    {
        QStringList parciais;
        bool passa;
    } casos[] = {
        {{s("|8540|0,00|6108|8574,24|12,00|100,00|0|0|0,00|0,00|")}, true},
        {{s("|8540|0,00|6108|8574,24|12,00|100,10|0|0|0,00|0,00|")}, true},
        {{s("|8540|0,00|6108|8574,24|12,00|99,90|0|0|0,00|0,00|")}, true},
        {{s("|8540|0,00|6108|8574,24|12,00|100,11|0|0|0,00|0,00|")}, false},
        // Two 8540 of one CFOP and rate are summed before they are compared.
        {{s("|8540|0,00|6108|8574,24|12,00|30,00|0|0|0,00|0,00|"), s("|8540|0,00|6108||12,00|70,05|1|0|0,00|0,00|")}, true},
        {{s("|8540|0,00|6108|8574,24|18,00|100,00|0|0|0,00|0,00|")}, false},
        {{}, false},
    };
    int n = 0;
    for (const auto &c : casos) {
        SCOPED_TRACE(c.parciais.join(' ').toStdString());
        const QString a = arquivoGiam(qPrintable(s("tolerancia_%1.txt").arg(++n)), QStringList{l1} + c.parciais);
        TOpcoesAdicao o = opcoes(modo_adicao::Giam, a);
        // Only the check pass is asked about: a passing file is stopped before it is written.
        o.AntesDeImportar = [](const TInterfaceRegistro &, qint64) { throw TavirError(s("parada do teste")); };
        const TResultadoAdicao r = adiciona(o);
        EXPECT_EQ(r.Valido, c.passa);
        EXPECT_EQ(r.DivergenciasBloco8, !c.passa);
        if (!c.passa) {
            ASSERT_EQ(r.Criticas.size(), 1u);
            EXPECT_EQ(r.Criticas[0].mensagem, s("Os itens do registro 8535 divergem dos registros (E025) correspondentes na escrita."));
            EXPECT_EQ(r.Criticas[0].campo, s("CFOP, ALIQ_ICMS, VL_BC_ICMS_I, VL_ICMS_I"));
        }
    }
}

// A clean GI-ICMS add replaces the period's GI-ICMS data in one transaction; a stale temporary
// database is removed first. A file that fails the check, and a failure injected in the import
// pass, leave every table of the period as it was, its GI-ICMS rows included.
TEST_F(AdicaoDocumentos, GiamSubstituiOuDeixaOPeriodoComoEstava)
{
    const QString l1 = lancamentoDaEntrada(1);
    const QString parcial = s("|8540|0,00|6108|8574,24|12,00|1028,91|0|0|0,00|0,00|");
    const QString parcialZero = s("|8540|0,00|5102|0,00|0,00|0,00|0|0|0,00|0,00|");
    executa(s("insert into T811_QAF (T000_MOVIMENTO, T001_SEQUENCIAL, T811_IND_GIAF) values (%1, 1, 1)").arg(m));
    executa(s("insert into T812_QAFLANC (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T812_IND_OPER, T812_IND_EMIT, T812_COD_PART, "
              "T812_COD_MOD, T812_SER, T812_NUM_DOC, T812_DT_DOC) values (%1, 1, 77, 0, 1, 'ANTIGO', '55', '1', 99, '2024-03-02')")
                .arg(m))
        ;
    const QStringList antes = retrato();
    ASSERT_TRUE(antes.contains(s("T812_QAFLANC:1")));

    // Refused by the check: IND_OPER 7 is no valid indicator.
    QString ruim = l1;
    ruim.replace(0, 8, s("|8530|7|"));
    TResultadoAdicao r = adiciona(opcoes(modo_adicao::Giam, arquivoGiam("ruim.txt", {ruim, parcialZero, parcial})));
    EXPECT_FALSE(r.Valido);
    EXPECT_FALSE(r.DivergenciasBloco8);
    EXPECT_FALSE(r.Criticas.empty());
    EXPECT_EQ(retrato(), antes);

    // A failure half-way through the import pass.
    const QString bom = arquivoGiam("bom.txt", {l1, parcialZero, parcial});
    TOpcoesAdicao o = opcoes(modo_adicao::Giam, bom);
    o.AntesDeImportar = [](const TInterfaceRegistro &ir, qint64) {
        if (ir.IdRegistro() == QLatin1String("8540"))
            throw TavirError(s("falha injetada"));
    };
    r = adiciona(o);
    EXPECT_TRUE(r.Valido);
    EXPECT_FALSE(r.Adicionado);
    EXPECT_TRUE(r.Erro.contains(s("falha injetada"))) << r.Erro.toStdString();
    EXPECT_EQ(retrato(), antes);

    // A stale temporary database of an interrupted run does not stop the next.
    {
        QFile velho(pastaTemp + s("/basetempBloco8.fdb"));
        ASSERT_TRUE(velho.open(QIODevice::WriteOnly));
        velho.write("restos de uma execução interrompida");
    }
    r = adiciona(opcoes(modo_adicao::Giam, bom));
    EXPECT_TRUE(r.Adicionado) << r.Erro.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pastaTemp + s("/basetempBloco8.fdb")));
    EXPECT_EQ(coluna(s("select T812_NUM_DOC || ':' || count(p.T002_2_INCREMENTO) from T812_QAFLANC l left join T813_QAFLANCVALORPARCIAL p on "
                       "p.T000_MOVIMENTO = l.T000_MOVIMENTO and p.T001_SEQUENCIAL = l.T001_SEQUENCIAL and p.T002_1_INCREMENTO = "
                       "l.T002_1_INCREMENTO where l.T000_MOVIMENTO = %1 group by T812_NUM_DOC")
                         .arg(m)),
              QStringList{s("1:2")})
        << "the period's GI-ICMS postings were replaced by the file's";
}

// Mode 235 hands over blocks 0, E and 8 only, and never the 0030 to block 0; the new entries are
// in the period, the notes of block C are not.
TEST_F(AdicaoDocumentos, ArquivoTextoImportaSoOsBlocosEE8)
{
    QStringList l = arquivoLaIcms(101, 201);
    const QString a = pastaTemp + s("/la_icms.txt");
    gravaArquivo(a, l);
    const TIdentificacaoAdicao id = LeIdentificacaoAdicao(a, modo_adicao::ArquivoTexto);
    ASSERT_EQ(ConfereConteudoAdicao(modo_adicao::ArquivoTexto, id), QString());
    ASSERT_EQ(id.Obrigatoriedade, s("D"));

    const QStringList notasAntes = coluna(s("select count(*) from T301_DOCNF where T000_MOVIMENTO = %1").arg(m));
    TOpcoesAdicao o = opcoes(modo_adicao::ArquivoTexto, a, "D");
    QStringList entregues;
    o.AntesDeImportar = [&](const TInterfaceRegistro &ir, qint64) {
        if (!entregues.contains(ir.IdRegistro()))
            entregues << ir.IdRegistro();
    };
    const TResultadoAdicao r = adiciona(o);
    ASSERT_TRUE(r.Adicionado) << r.Erro.toStdString() << (r.Criticas.empty() ? "" : r.Criticas[0].mensagem.toStdString());
    EXPECT_FALSE(entregues.contains(s("0030")));
    EXPECT_TRUE(entregues.contains(s("0000")) && entregues.contains(s("0150")) && entregues.contains(s("0990")));
    EXPECT_TRUE(entregues.contains(s("E020")) && entregues.contains(s("E990")) && entregues.contains(s("8001")));
    for (const QString &id2 : entregues)
        EXPECT_FALSE(id2.startsWith(QLatin1Char('C')) || id2.startsWith(QLatin1Char('D')) || id2.startsWith(QLatin1Char('9')))
            << id2.toStdString();
    EXPECT_EQ(coluna(s("select T370_NUM_DOC from T370_LANCNF where T000_MOVIMENTO = %1 order by 1").arg(m)),
              (QStringList{s("1"), s("2"), s("201"), s("202")}));
    EXPECT_EQ(coluna(s("select count(*) from T301_DOCNF where T000_MOVIMENTO = %1").arg(m)), notasAntes);
}

// A participant whose code is a CNPJ (14 digits, beyond the counters' range) leaves the period's
// code counters where the whole-file import would: never below what they were, never negative,
// and the next participant code drawn is a positive number.
TEST_F(AdicaoDocumentos, CodigoDeCatorzeDigitosNaoEstragaOsContadores)
{
    const QString cnpj = s("11222333000181");
    QStringList e;
    QStringList l = arquivoLaIcms(401, 301, &e);
    // The participant of the first entry, used by the file's documents.
    QString codigo;
    for (const QString &linha : e)
        if (codigo.isEmpty() && linha.startsWith(s("|E020|")))
            codigo = linha.section(QLatin1Char('|'), 4, 4);
    ASSERT_FALSE(codigo.isEmpty());
    const QString antigo = QLatin1Char('|') + codigo + QLatin1Char('|');
    int trocados = 0;
    for (QString &linha : l) {
        trocados += linha.count(antigo);
        linha.replace(antigo, QLatin1Char('|') + cnpj + QLatin1Char('|'));
    }
    ASSERT_GT(trocados, 1);
    const QString a = pastaTemp + s("/cnpj_como_codigo.txt");
    gravaArquivo(a, l);

    TTabelaAutoIncremento &gerador = dm().GeradorChaves();
    const QString part = registros::contadorParticipante(m), nat = registros::contadorNatureza(m);
    const int partAntes = gerador.getID(part, s("T110_COD_PART"));
    const int natAntes = gerador.getID(nat, s("T115_COD_NAT"));
    const TResultadoAdicao r = adiciona(opcoes(modo_adicao::ArquivoTexto, a, "D"));
    ASSERT_TRUE(r.Adicionado) << r.Erro.toStdString() << (r.Criticas.empty() ? "" : r.Criticas[0].mensagem.toStdString());
    EXPECT_GE(gerador.getID(part, s("T110_COD_PART")), std::max(partAntes, 0));
    EXPECT_GE(gerador.getID(nat, s("T115_COD_NAT")), std::max(natAntes, 0));
    bool ok = false;
    const qint64 proximo = registros::proximoCodigoParticipante(dm().sqlCon, gerador, m).toLongLong(&ok);
    EXPECT_TRUE(ok);
    EXPECT_GT(proximo, 0);
}

// The import pass reads the bytes the check pass validated without checking them again: a file
// changed after its check is never added, whether it changes while the GI-ICMS postings are
// compared (a changed size is refused before anything is written) or as the import pass begins
// (the bytes it read differ: the pass is undone), and the period stays as it was.
TEST_F(AdicaoDocumentos, ArquivoAlteradoDepoisDaValidacaoNaoEAdicionado)
{
    const QString l1 = lancamentoDaEntrada(1);
    ASSERT_FALSE(l1.isEmpty());
    const QString giam = arquivoGiam("alterado_giam.txt", {l1, s("|8540|0,00|5102|0,00|0,00|0,00|0|0|0,00|0,00|"),
                                                           s("|8540|0,00|6108|8574,24|12,00|1028,91|0|0|0,00|0,00|")});
    const QString laIcms = pastaTemp + s("/alterado_la_icms.txt");
    gravaArquivo(laIcms, arquivoLaIcms(101, 201));
    const auto conteudo = [](const QString &pArquivo) {
        QFile f(pArquivo);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    const auto grava = [](const QString &pArquivo, const QByteArray &pBytes) {
        QFile f(pArquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(pBytes), pBytes.size());
    };
    // The company name of the header: one letter changed (the size stays) or one letter more.
    const auto alterado = [](QByteArray pBytes, bool pMesmoTamanho) {
        qsizetype p = pBytes.indexOf("|0000|");
        for (int k = 0; k < 4 && p >= 0; ++k)
            p = pBytes.indexOf('|', p + 1);
        EXPECT_GE(p, 0);
        ++p;
        EXPECT_NE(pBytes.at(p), '|');
        if (pMesmoTamanho)
            pBytes[p] = pBytes.at(p) == 'X' ? 'Y' : 'X';
        else
            pBytes.insert(p, 'X');
        return pBytes;
    };
    const QByteArray originalGiam = conteudo(giam), originalLaIcms = conteudo(laIcms);
    const QString entradas = s("select T370_NUM_DOC from T370_LANCNF where T000_MOVIMENTO = %1 order by 1").arg(m);
    const QString lancamentos = s("select T812_NUM_DOC from T812_QAFLANC where T000_MOVIMENTO = %1 order by 1").arg(m);
    const QStringList antes = retrato(), entradasAntes = coluna(entradas), lancamentosAntes = coluna(lancamentos);

    struct Caso
    {
        const char *nome;
        int menu;
        QString arquivo;
        QByteArray original;
        const char *obrigatoriedade;
        const char *quando;
        bool mesmoTamanho;
    };
    const Caso casos[] = {
        {"GI-ICMS, na comparação, outro tamanho", modo_adicao::Giam, giam, originalGiam, "E", "Verificando correspondência", false},
        {"GI-ICMS, na comparação, mesmo tamanho", modo_adicao::Giam, giam, originalGiam, "E", "Verificando correspondência", true},
        {"LA-ICMS, na importação, mesmo tamanho", modo_adicao::ArquivoTexto, laIcms, originalLaIcms, "D", "Importando Bloco 0", true},
        {"LA-ICMS, na importação, outro tamanho", modo_adicao::ArquivoTexto, laIcms, originalLaIcms, "D", "Importando Bloco 0", false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        grava(c.arquivo, c.original);
        TOpcoesAdicao o = opcoes(c.menu, c.arquivo, c.obrigatoriedade);
        bool alterou = false;
        o.Progresso = [&](const QString &t) {
            if (!alterou && t.startsWith(s(c.quando))) {
                alterou = true;
                grava(c.arquivo, alterado(c.original, c.mesmoTamanho));
            }
        };
        const TResultadoAdicao r = adiciona(o);
        EXPECT_TRUE(alterou);
        EXPECT_TRUE(r.Valido) << (r.Criticas.empty() ? std::string() : r.Criticas[0].mensagem.toStdString());
        EXPECT_FALSE(r.Adicionado);
        EXPECT_TRUE(r.Erro.contains(s("O arquivo foi alterado depois de validado."))) << r.Erro.toStdString();
        // Changed before the import pass: refused as it is, before the period is touched.
        if (c.menu == modo_adicao::Giam && !c.mesmoTamanho)
            EXPECT_TRUE(r.Erro.startsWith(s("O arquivo foi alterado"))) << r.Erro.toStdString();
        EXPECT_EQ(retrato(), antes);
        EXPECT_EQ(coluna(entradas), entradasAntes);
        EXPECT_EQ(coluna(lancamentos), lancamentosAntes);
        EXPECT_FALSE(QFileInfo::exists(pastaTemp + s("/basetempBloco8.fdb")));
    }
    // As they were validated, both files are added.
    for (const Caso &c : {casos[0], casos[2]}) {
        SCOPED_TRACE(c.nome);
        grava(c.arquivo, c.original);
        const TResultadoAdicao r = adiciona(opcoes(c.menu, c.arquivo, c.obrigatoriedade));
        EXPECT_TRUE(r.Adicionado) << r.Erro.toStdString() << (r.Criticas.empty() ? std::string() : r.Criticas[0].mensagem.toStdString());
    }
    EXPECT_EQ(coluna(entradas), (QStringList{s("1"), s("2"), s("201"), s("202")}));
    EXPECT_EQ(coluna(lancamentos), QStringList{s("1")});
}

// The capsule's index against the period: the name in another letter case passes, an index
// without a 9020 of the generation's hash or with other dates or registrations does not, and one
// that is no record file is refused.
TEST(CapsulaGiam, IndiceConfereComOPeriodo)
{
    const QString zero = s("|0000|LFPD|01032024|31032024|Mercearia Boa Vista Ltda|11222333000181|DF|0734567800146|");
    QStringList vinte(22);
    vinte[1] = s("9020");
    vinte[21] = s("ABCD1234");
    const QString l9020 = vinte.join(QLatin1Char('|'));
    const auto confere = [&](const QStringList &linhas, const char *nome = "MERCEARIA BOA VISTA LTDA") {
        return ConfereIndiceGiam(QStringList{s("|CABECALHO|")} + linhas, s("11222333000181"), s("0734567800146"), s(nome),
                                 s("01/03/2024"), s("31/03/2024"), s("ABCD1234"));
    };
    EXPECT_TRUE(confere({zero, s("|9001|0|"), l9020}));
    EXPECT_TRUE(confere({zero, l9020}, "mercearia boa vista ltda"));
    EXPECT_FALSE(confere({zero, s("|9001|0|")})) << "no 9020";
    EXPECT_FALSE(confere({zero, QString(l9020).replace(s("ABCD1234"), s("ABCD1235"))}));
    EXPECT_FALSE(confere({QString(zero).replace(s("31032024"), s("30032024")), l9020}));
    EXPECT_FALSE(confere({QString(zero).replace(s("0734567800146"), s("0734567800147")), l9020}));
    EXPECT_FALSE(confere({zero, l9020}, "Outra Empresa"));
    try {
        confere({s("|C001|0|"), l9020});
        FAIL() << "an index that is no record file passed";
    } catch (const TavirError &e) {
        EXPECT_EQ(e.message(), s("Conteúdo desconhecido. Verifique arquivo informado."));
    }
}

//! A zip archive of stored entries, names as given.
QByteArray zipCru(const std::vector<std::pair<QByteArray, QByteArray>> &entradas)
{
    QByteArray out, central;
    const auto u16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto u32 = [&](QByteArray &b, quint32 v) { u16(b, quint16(v & 0xFFFF)); u16(b, quint16(v >> 16)); };
    for (const auto &[nome, dados] : entradas) {
        const quint32 crc = crc::ofBytes(dados.constData(), dados.size());
        const quint32 deslocamento = quint32(out.size());
        u32(out, 0x04034b50); u16(out, 20); u16(out, 0); u16(out, 0); u16(out, 0); u16(out, 0x21);
        u32(out, crc); u32(out, quint32(dados.size())); u32(out, quint32(dados.size())); u16(out, quint16(nome.size())); u16(out, 0);
        out += nome;
        out += dados;
        u32(central, 0x02014b50); u16(central, 20); u16(central, 20); u16(central, 0); u16(central, 0); u16(central, 0);
        u16(central, 0x21); u32(central, crc); u32(central, quint32(dados.size())); u32(central, quint32(dados.size()));
        u16(central, quint16(nome.size())); u16(central, 0); u16(central, 0); u16(central, 0); u16(central, 0); u32(central, 0);
        u32(central, deslocamento);
        central += nome;
    }
    const quint32 inicio = quint32(out.size());
    out += central;
    u32(out, 0x06054b50); u16(out, 0); u16(out, 0); u16(out, quint16(entradas.size())); u16(out, quint16(entradas.size()));
    u32(out, quint32(central.size())); u32(out, inicio); u16(out, 0);
    return out;
}

QByteArray indice(const QByteArray &data, const QByteArray &doctype = {})
{
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + doctype +
           "<Indice><Body><Arquivos><Arquivo><Data>20240301</Data><Protocolo>12</Protocolo><Sequencial>3</Sequencial>"
           "<IndSistema>PRUMO</IndSistema></Arquivo><Arquivo><Data>" + data + "</Data><Protocolo>42</Protocolo><Sequencial>7</Sequencial>"
           "<IndSistema>ZET2</IndSistema></Arquivo></Arquivos></Body></Indice>";
}

// A media archive is unpacked into a private folder of its own; the inner file takes the last
// index entry's name, kept inside the folder; hostile archives and indexes are refused and leave
// nothing behind.
TEST(CapsulaGiam, MidiaZipSeguro)
{
    const QString pasta = tempDir() + s("/zips");
    QDir().mkpath(pasta);
    const auto grava = [&](const char *nome, const QByteArray &bytes) {
        const QString a = pasta + QLatin1Char('/') + s(nome);
        QFile f(a);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return a;
    };
    const QDir temporaria(AppPaths::privateScratchDir());
    const auto sobras = [&] { return temporaria.entryList({s("midiazip-*")}, QDir::Dirs | QDir::NoDotAndDotDot); };
    const QStringList antes = sobras();
    QString pastaUsada;
    {
        TMidiaZip midia(grava("bom.zip", zipCru({{"INDICE.xml", indice("20240301")}, {"20240301_000042_0007", "conteúdo"}})), QString());
        pastaUsada = midia.Pasta();
        EXPECT_EQ(midia.ArquivoLeitura(), QDir(midia.Pasta()).filePath(s("20240301_000042_0007")));
        EXPECT_EQ(midia.Sistema(), s("ZET2"));
        EXPECT_EQ(midia.Extensao(), s(".ZET"));
        EXPECT_TRUE(QFileInfo::exists(midia.ArquivoLeitura()));
        EXPECT_FALSE(QFileInfo::exists(QDir(midia.Pasta()).filePath(s("INDICE.xml"))));
        EXPECT_EQ(QFileInfo(midia.Pasta()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    }
    EXPECT_FALSE(QFileInfo::exists(pastaUsada));
    {
        // A name from the index with folders in it stays a name inside the folder.
        TMidiaZip midia(grava("nome.zip", zipCru({{"INDICE.xml", indice("../../x/evil")}})), QString());
        EXPECT_EQ(QFileInfo(midia.ArquivoLeitura()).absolutePath(), QFileInfo(midia.Pasta()).absoluteFilePath());
        EXPECT_EQ(QFileInfo(midia.ArquivoLeitura()).fileName(), s("xevil_000042_0007"));
    }
    zip::ZipLimits pequeno;
    pequeno.ratioFloor = 1024;
    const struct
    {
        const char *nome;
        QByteArray bytes;
        const char *inicio;
    } casos[] = {
        {"pai.zip", zipCru({{"INDICE.xml", indice("1")}, {"../evil", "fora"}}), "Erro extraindo o zip. Mensagem: "},
        {"absoluto.zip", zipCru({{"INDICE.xml", indice("1")}, {"/tmp/evil", "fora"}}), "Erro extraindo o zip. Mensagem: "},
        {"colisao.zip", zipCru({{"INDICE.xml", indice("1")}, {"a/x", "1"}, {"b/x", "2"}}), "Erro extraindo o zip. Mensagem: "},
        {"bomba.zip", {}, "Erro extraindo o zip. Mensagem: "},
        {"sem_indice.zip", zipCru({{"x", "1"}}), "Midia inválida para este processamento."},
        {"entidade.zip", zipCru({{"INDICE.xml", indice("&e;", "<!DOCTYPE Indice [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>")}}),
         "Arquivo Inválido."},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        QString arquivo;
        if (QByteArray(c.nome) == "bomba.zip") {
            const QString zeros = grava("zeros.bin", QByteArray(4 << 20, '\0'));
            arquivo = pasta + s("/bomba.zip");
            zip::ZipWriter w(arquivo);
            w.addFile(zeros, s("INDICE.xml"));
            w.close();
        } else {
            arquivo = grava(c.nome, c.bytes);
        }
        try {
            TMidiaZip midia(arquivo, QString(), pequeno);
            ADD_FAILURE() << "accepted";
        } catch (const TavirError &e) {
            EXPECT_TRUE(e.message().startsWith(s(c.inicio))) << e.message().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(temporaria.filePath(s("evil"))));
        EXPECT_FALSE(QFileInfo::exists(s("/tmp/evil")));
    }
    EXPECT_EQ(sobras(), antes) << "every private folder is removed";
}

// The delivery rows of a capsule signed only by the accountant and never transmitted: the
// accountant as signer with the dots of the CPF removed, no transmission row, and rows whose
// checksums hold, so that the period still opens.
TEST_F(AdicaoDocumentos, EntregaGiamAssinadaPeloContabilista)
{
    using R = TReciboCapsulaTAVIR;
    const auto linha = [](bool transmitida, const char *dataTransmissao) {
        R recibo;
        recibo.setValor(R::Geracao_DATA, s("05/04/2024"));
        recibo.setValor(R::Geracao_HORA, s("10:11:12"));
        recibo.setValor(R::Geracao_PROTOCOLO, s("123456"));
        recibo.setValor(R::Geracao_RECIBO, s("7890"));
        recibo.setValor(R::AssinaturaContabilista_CONTABILISTA, s("Maria Contadora"));
        recibo.setValor(R::AssinaturaContabilista_CPF, s("123.456.789-09"));
        recibo.setValor(R::AssinaturaContabilista_CRC, s("DF-12.345/O"));
        recibo.setValor(R::AssinaturaContabilista_ASSINADO_EM, s("06/04/2024 08:09:10"));
        recibo.setValor(R::Contabilista_CNPJ, s("11.222.333/0001-81"));
        if (transmitida) {
            recibo.setValor(R::Transmissao_PROTOCOLO, s("PROT"));
            recibo.setValor(R::Transmissao_DATA, s(dataTransmissao));
            recibo.setValor(R::Transmissao_HORA, s("12:00:00"));
        }
        return recibo.serialize(s("2.0.1"), s("2024.03"));
    };
    executa(s("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, CODIGO_GERACAO_PAI, HASH_GERACAO) values (5001, %1, 4999, 'FILHA')").arg(m));
    executa(s("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, CODIGO_GERACAO_PAI, HASH_GERACAO) values (5002, %1, 0, 'ABCD1234')").arg(m));
    QString hash;
    const int principal = GeracaoPrincipal(dm(), m, &hash);
    EXPECT_EQ(principal, 5002);
    EXPECT_EQ(hash, s("ABCD1234"));
    // The rows of the period's own generation are rewritten with their checksums by the program.
    executa(s("delete from GERACAO where MOVIMENTO = %1").arg(m));
    fx().abre(m);

    TDadosEntregaGiam d;
    d.Linha9995 = linha(false, "");
    d.CRCArquivoTxt = s("0A1B2C3D");
    d.CRCCapsula = s("FFEE0011");
    d.Indice = QStringList{s("|0000|a|"), s("|9020|b|")};
    d.NomeCapsula = s("caps.zet");
    d.LocalGeracao = s("C:\\ZET");
    d.Obrigatoriedade = s("E");
    d.SerieCertificadoDigital = s("0123ABCD");
    d.HashAssinatura = s("HASHASS");
    dm().sqlCon.StartTransaction();
    GravaDadosEntregaGiam(dm(), d, principal);
    dm().sqlCon.Commit();
    EXPECT_EQ(coluna(s("select CODIGO_GERACAO_PAI || ':' || HASH_GERACAO || ':' || RECIBO_MIDIA || ':' || NOME_ARQUIVO || ':' || "
                       "CRCZIPGERADO || ':' || INDICE || ':' || LOCAL_GERACAO || ':' || DATAHORA_GERACAO from GERACAO where MOVIMENTO = %1")
                         .arg(m)),
              QStringList{s("5002:0A1B2C3D:7890:caps.zet:FFEE0011:|0000|a||9020|b|:C:\\ZET\\REMESSA\\:2024-04-05 10:11:12.0000")});
    EXPECT_EQ(coluna(s("select a.NOME_ASSINANTE || ':' || a.CPF || ':' || a.CNPJ || ':' || a.CRC || ':' || a.DATAHORA_ASSINATURA || ':' || "
                       "a.TIPO_ASSINATURA from ASSINATURA a join GERACAO g on g.CODIGO_GERACAO = a.CODIGO_GERACAO where g.MOVIMENTO = %1")
                         .arg(m)),
              QStringList{s("Maria Contadora:123456789-09:11222333/0001-81:DF-12345/O:2024-04-06 08:09:10.0000:1")});
    EXPECT_EQ(coluna(s("select count(*) from TRANSMISSAO t join GERACAO g on g.CODIGO_GERACAO = t.CODIGO_GERACAO where g.MOVIMENTO = %1")
                         .arg(m)),
              QStringList{s("0")});
    fx().abre(m);
    EXPECT_TRUE(dm().VerificaCheckReg(true)) << "the period's generation rows keep their checksums";

    // A transmission date that does not decode takes the clock's.
    d.Linha9995 = linha(true, "2024-99-01");
    d.ProtocoloTransmissao = s("12345678901234567890XYZ");
    d.Agora = [] { return QDateTime(QDate(2026, 12, 17), QTime(9, 0)); };
    dm().sqlCon.StartTransaction();
    GravaDadosEntregaGiam(dm(), d, principal);
    dm().sqlCon.Commit();
    EXPECT_EQ(coluna(s("select t.PROTOCOLO_TRANSMISSAO || ':' || t.DATAHORA_TRANSMISSAO from TRANSMISSAO t join GERACAO g on "
                       "g.CODIGO_GERACAO = t.CODIGO_GERACAO where g.MOVIMENTO = %1")
                         .arg(m)),
              QStringList{s("12345678901234567890:2026-12-17 09:00:00.0000")});
    fx().abre(m);
    EXPECT_TRUE(dm().VerificaCheckReg(true));
}

} // namespace
} // namespace tavir::test
