// Delivered capsules made by the capsule builder from generated record files and read back over
// one started data module: the listing's values, the period blocked with its delivery rows and
// copy, the replacement choices, failures that leave every table as it was, and hostile capsules
// that never write outside the read's private folder.

#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "database/tests/linhas_banco.h"
#include "media/tests/capsula_teste.h"
#include "platform/crc/crc32.h"
#include "platform/dataset/sql_data_set.h"
#include "util/file_routines.h"
#include "platform/paths/app_paths.h"
#include "periods/tests/periodo_teste.h"
#include "reading/leitura_capsula.h"
#include "tools/gera_registros/gera_registros.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>


#include <functional>

namespace tavir::test {
namespace {

// A fixture used as an ordinary object, outside the run of any single test, so that one started
// data module can serve the whole suite. It opens up what its bases keep protected: the module,
// the folders and the SQL helpers.
class Ambiente : public Periodo
{
public:
    // The test framework leaves this method abstract; the empty body only makes the class one that
    // can be created.
    void TestBody() override {}
    void prepara()
    {
        SetUp();
        // A fatal assertion leaves only the function it stands in, so a failed SetUp still returns
        // here. Without this check the steps below would run on a half-built environment.
        if (HasFatalFailure())
            return;
        // The tables are completed before inicia() starts the module, and motor is released first,
        // so the start meets the full schema.
        completaEsquema(tabelasDoArquivoCompletoTeste());
        motor.reset();
        ASSERT_TRUE(inicia());
        TClientDataSet *ident = dm->FindClientDataSet(s("cdsIdentificacao"));
        ASSERT_NE(ident, nullptr);
        ident->setCommandText(s("select * from T101_IDENTIFICACAO where T000_MOVIMENTO = :T000_MOVIMENTO"));
        dm->GeradorChaves().AtualizaID(s("CONTRIBUINTE"), s("CONTRIBUINTE"), 1);
    }
    void encerra() { TearDown(); }
    TDM &modulo() { return *dm; }
    const TPastasPrograma &folders() const { return pastas; }
    using Inicio::anexa;
    using Inicio::coluna;
    using Inicio::executa;
};

// Null until SetUpTestSuite obtains it, then shared by all tests here. What one test reads into
// the database is still there for the next, so the tests that check for no change compare with a
// snapshot of their own, and those that read successfully use different months.
Ambiente *ambiente = nullptr;

using Recibo = TReciboCapsulaTAVIR;
using Preenche = std::function<void(Recibo &)>;
using AjustaResumo = std::function<void(QStringList &)>;

//! A zip archive of stored entries under any names (the builder of the program refuses them).
QByteArray zipCru(const QList<std::pair<QByteArray, QByteArray>> &pEntradas)
{
    // Two buffers grow side by side: out takes each entry's header and data, central takes the
    // matching directory records. The directory can only be added at the end, when the position of
    // each entry is known.
    QByteArray out, central;
    // Low byte first, as the zip format wants. For instance 0x04034b50 goes out as 50 4b 03 04,
    // the "PK" mark of an entry.
    const auto u16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
    const auto u32 = [&](QByteArray &b, quint32 v) {
        u16(b, quint16(v & 0xffff));
        u16(b, quint16(v >> 16));
    };
    for (const auto &[nome, dados] : pEntradas) {
        const quint32 crc = crc::ofBytes(dados.constData(), dados.size());
        // Taken before the entry's header is written: the directory record must point to the first
        // byte of that header, so the first entry has position 0.
        const quint32 pos = quint32(out.size());
        u32(out, 0x04034b50);
        // The third value is the compression method, and 0 means stored. The data can therefore be
        // copied as it is, and the two sizes below are equal.
        u16(out, 20), u16(out, 0), u16(out, 0), u16(out, 0), u16(out, 0x21);
        u32(out, crc), u32(out, quint32(dados.size())), u32(out, quint32(dados.size()));
        u16(out, quint16(nome.size())), u16(out, 0);
        // The name goes in byte for byte, without any check or normalising, which lets a name with
        // ".." or an absolute path reach the reader.
        out += nome + dados;
        u32(central, 0x02014b50);
        u16(central, 20), u16(central, 20), u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0x21);
        u32(central, crc), u32(central, quint32(dados.size())), u32(central, quint32(dados.size()));
        u16(central, quint16(nome.size())), u16(central, 0), u16(central, 0), u16(central, 0), u16(central, 0);
        u32(central, 0), u32(central, pos);
        central += nome;
    }
    // The directory starts where the entries end, so the size must be read before central is
    // appended.
    const quint32 inicio = quint32(out.size());
    out += central;
    u32(out, 0x06054b50);
    // The closing record gives the number of entries twice, for this disk and in total. Both are
    // 16 bits wide, ample for the one or two entries used here.
    u16(out, 0), u16(out, 0), u16(out, quint16(pEntradas.size())), u16(out, quint16(pEntradas.size()));
    u32(out, quint32(central.size())), u32(out, inicio), u16(out, 0);
    return out;
}

class LeituraCapsula : public CapsulaTeste
{
protected:
    // A static method of the same name hides the base's, so the base version is called by hand. It
    // runs first, before the shared environment is obtained.
    static void SetUpTestSuite()
    {
        CapsulaTeste::SetUpTestSuite();
        ambiente = AmbienteCompartilhado<Ambiente>::obtem();
    }

    void SetUp() override
    {
        ASSERT_NE(ambiente, nullptr);
        ASSERT_FALSE(ambiente->HasFailure());
        CapsulaTeste::SetUp();
    }

    static TDM &dm() { return ambiente->modulo(); }
    // The first value of the first row, or an empty text when the query gives no row. An expected
    // "0" from a count therefore cannot be met by a query without a result.
    static QString um(const QString &sql) { return ambiente->coluna(sql).value(0); }

    // A connection of its own, opened and dropped for each snapshot, sees what is committed and
    // not what the module's connection may still hold open.
    static QStringList todasAsLinhas()
    {
        FbAttachment a;
        ambiente->anexa(a);
        return test::todasAsLinhasDoBanco(a);
    }

    // Lines only in the first list come out with "+", those only in the second with "-": with the
    // current rows first and the snapshot second, "+" is a new row and "-" a lost one. A changed
    // row gives one of each. Sets are compared, so the order and the number of equal lines do not
    // count.
    static QStringList diferenca(const QStringList &a, const QStringList &b)
    {
        QStringList out;
        const QSet<QString> sa(a.begin(), a.end()), sb(b.begin(), b.end());
        for (const QString &l : a)
            if (!sb.contains(l))
                out.append(QLatin1Char('+') + l);
        for (const QString &l : b)
            if (!sa.contains(l))
                out.append(QLatin1Char('-') + l);
        return out;
    }

    //! A generated record file of the month (every record of the layout), its lines then changed.
    QString registros(int mes, quint64 semente, const std::function<void(QList<QByteArray> &)> &muda = {})
    {
        // The generator is told to cover the whole layout from a given seed. The callers pick the
        // month to choose which period the capsule will land in.
        TOpcoesGeracaoRegistros o;
        o.QtdLinhas = 300;
        o.Semente = semente;
        o.Mes = mes;
        o.TodosRegistros = true;
        QList<QByteArray> linhas;
        // Each line is copied out of the view, since the list outlives the callback. `muda` then
        // gets all lines at once and can reach any of them by position.
        geraRegistros(o, [&](QByteArrayView l) { linhas << l.toByteArray(); });
        if (muda)
            muda(linhas);
        // The name is made of month and seed only, so a second call with the same pair overwrites
        // the first file, even when its lines were changed differently.
        const QString arquivo = tmp(QStringLiteral("registros_%1_%2.txt").arg(mes).arg(semente));
        // join() puts a line break between lines only; the one added here ends the last record.
        gravaArquivo(arquivo, linhas.join("\r\n") + "\r\n");
        return arquivo;
    }

    //! A capsule of the record file in its own folder, its receipt filled by `preenche`.
    QString capsulaDe(const QString &pRegistros, const QString &pNome, const Preenche &preenche = {},
                      const AjustaResumo &ajusta = {}, const QString &pSubstituto = s("N"))
    {
        const QString pasta = tmp(s("capsulas/") + pNome);
        // Several cases reuse one folder name. Emptying it first leaves only the new capsule
        // there, which the later check that the read left nothing beside it needs.
        QDir(pasta).removeRecursively();
        QDir().mkpath(pasta);
        QString arquivo, c, p, r;
        QDateTime quando;
        // The callback runs while the capsule is being built, when the protocol and receipt
        // numbers exist and the summary can still change. What it adds or alters there ends up
        // inside the finished capsule.
        TdmGerMidia::gerarMidia(s("TAVIR"), s("1.0.2"), s("3"), s("2024.1"), s("C"), pasta, certContribuinte, certApp, pRegistros,
                                assinatura, pNome, s("tavir"), arquivo, c, p, r, quando,
                                [&](TdmGerMidia &m, QStringList &resumo) {
                                    Recibo rec;
                                    // These two come from the builder and not from fixed text, so
                                    // that the receipt belongs to this very capsule.
                                    rec.setValor(Recibo::Geracao_PROTOCOLO, m.Protocolo());
                                    rec.setValor(Recibo::Geracao_RECIBO, m.Recibo());
                                    rec.setValor(Recibo::Geracao_SOFTWARE, s("TAVIR"));
                                    rec.setValor(Recibo::Geracao_DATA, s("15/03/2024"));
                                    rec.setValor(Recibo::Geracao_HORA, s("10:20:30"));
                                    rec.setValor(Recibo::AssinaturaResponsavel_RESPONSAVEL, s("Luíza Helena Andrade"));
                                    rec.setValor(Recibo::AssinaturaResponsavel_CPF, s("356.773.958-11"));
                                    rec.setValor(Recibo::AssinaturaResponsavel_CGC, s("52.127.646/0001-38"));
                                    rec.setValor(Recibo::AssinaturaResponsavel_ASSINADO_EM, s("15/03/2024 11:00:05"));
                                    rec.setValor(Recibo::AssinaturaResponsavel_HASH, s("HASHRESP"));
                                    rec.setValor(Recibo::AssinaturaContabilista_HASH, s("HASHCONT"));
                                    rec.setValor(Recibo::Transmissao_PROTOCOLO, s("20240315000123"));
                                    rec.setValor(Recibo::Transmissao_DATA, s("16/03/2024"));
                                    rec.setValor(Recibo::Transmissao_HORA, s("08:09:10"));
                                    // Runs after the defaults, so a case sets only what differs
                                    // and can blank a field that was filled above.
                                    if (preenche)
                                        preenche(rec);
                                    // The receipt lines join the summary before `ajusta` sees it,
                                    // so an adjustment can change or remove lines of either.
                                    resumo << rec.serialize(m.VersaoSistema(), m.VersaoRegras());
                                    if (ajusta)
                                        ajusta(resumo);
                                },
                                pSubstituto);
        return arquivo;
    }

    // Lists the capsule and then reads it, as two steps: Executa takes the listing's result as
    // input. A capsule that cannot be listed throws here, before any reading starts.
    TResultadoLeituraCapsula le(const QString &pCapsula, bool substitui = true, bool *perguntouMovimento = nullptr)
    {
        TOpcoesLeituraCapsula o;
        o.Remessa = LeRemessaCapsula(pCapsula, s("TAVIR"), nullptr);
        o.PastaRegras = ambiente->folders().instalacao + s("/RegrasValidacao");
        // The pointer is captured by value, so the caller's flag is set only when the question is
        // really asked. It keeps its old value otherwise, and must start as false.
        o.PerguntaMovimento = [=](const QString &) {
            if (perguntouMovimento)
                *perguntouMovimento = true;
            return substitui;
        };
        // A fixed clock, so that a value taken from "now" can be compared exactly.
        o.Agora = [] { return QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)); };
        return TLeituraCapsula(dm()).Executa(o);
    }

    //! True when the stored checksum of each row the query gives matches its dataset's.
    static bool checkRegsConferem(const QString &tabela, const QString &sql)
    {
        TSQLDataSet cds(s("cds") + tabela);
        cds.setSQLConnection(&dm().sqlCon);
        cds.setCommandText(sql);
        cds.Open();
        // Counts the rows checked. The first mismatch ends the loop with false, and a query
        // without rows is false too: otherwise a missing row would pass as a row with a good
        // checksum.
        int n = 0;
        for (cds.First(); !cds.Eof(); cds.Next(), ++n)
            if (cds.FieldByName(s("CHECKREG")).AsString() != TDM::calcCheck(cds))
                return false;
        cds.Close();
        return n > 0;
    }

    //! Every file under the folder, relative to it.
    static QStringList arquivosSob(const QString &pasta)
    {
        QStringList out;
        // Hidden and system files are included so that a leftover cannot escape the comparison.
        // Empty folders are not listed.
        QDirIterator it(pasta, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(pasta).relativeFilePath(it.next());
        // The iterator promises no order, and the lists are compared element by element.
        out.sort();
        return out;
    }
};

TEST_F(LeituraCapsula, ListagemComOsValoresDoResumo)
{
    const QString arq = registros(3, 1);
    const TRemessaCapsula r = LeRemessaCapsula(capsulaDe(arq, s("lista")), s("TAVIR"), nullptr);
    EXPECT_EQ(r.CNPJ_CPF, s("52127646000138"));
    EXPECT_EQ(r.IE, s("040220800"));
    EXPECT_EQ(r.DataInicial, s("01/03/2024"));
    EXPECT_EQ(r.DataFinal, s("31/03/2024"));
    EXPECT_EQ(r.CodConteudo, s("30"));
    EXPECT_EQ(r.UF, s("AM")) << "substitute \"N\": field 7 of 0000";
    EXPECT_EQ(r.Sistema, s("TAVIR"));
    // The receipt keeps day and hour in separate fields; the listing joins them with a space.
    EXPECT_EQ(r.Geracao, s("15/03/2024 10:20:30"));
    EXPECT_EQ(r.Transmissao, s("16/03/2024 08:09:10"));
    // The receipt carries the accountant's hash as well, so this also shows that the responsible's
    // comes first when both are filled.
    EXPECT_EQ(r.HashArquivo, s("HASHRESP"));
    EXPECT_EQ(r.Obrigatoriedade, s("S"));
    EXPECT_FALSE(r.Recibo.isEmpty());
    EXPECT_FALSE(r.Protocolo.isEmpty());
}

TEST_F(LeituraCapsula, CodigosDeConteudoUFDoResumoECamposDeReserva)
{
    const QString arq = registros(3, 1);
    const QString prumo = s("Arquivo com conteúdo Prumo, utilize adicionar documentos para incorporar este tipo de documento.");
    const QString naoSuportado =
        s("Arquivo com conteúdo ainda não suportado nesta versão. Aguarde nova versão com esta compatibilidade.");
    const QString desconhecido = s("Conteúdo desconhecido. Verifique arquivo informado.");
    const struct
    {
        const char *codigo;
        QString erro;
    } casos[] = {{"20", {}}, {"21", {}}, {"30", {}}, {"0", prumo}, {"1", prumo}, {"91", prumo}, {"40", naoSuportado},
                 {"90", naoSuportado}, {"92", naoSuportado}, {"93", naoSuportado}, {"99", naoSuportado},
                 {"31", desconhecido}, {"2", desconhecido}};
    // An empty `erro` in the table stands for a code that is accepted: nothing is thrown and the
    // text below stays empty. The other codes must give exactly one of the three messages.
    for (const auto &c : casos) {
        const QString cap = capsulaDe(arq, s("conteudo"), {}, [&](QStringList &resumo) {
            for (QString &l : resumo)
                if (l.startsWith(s("|0000|"))) {
                    QStringList f = l.split(QLatin1Char('|'));
                    // The line begins with the separator, so the split has an empty element at 0
                    // and "0000" at 1. Field 15 of the record is then simply element 15.
                    f[15] = s(c.codigo);
                    l = f.join(QLatin1Char('|'));
                }
        });
        QString erro;
        try {
            LeRemessaCapsula(cap, s("TAVIR"), nullptr);
        } catch (const TavirError &e) {
            erro = e.message();
        }
        EXPECT_EQ(erro, c.erro) << c.codigo;
    }

    // Blank field 6 lists field 19; a substitute text other than "N" takes 0002's UF, or none.
    const auto com = [&](const AjustaResumo &a, const QString &subst, const Preenche &p = {}) {
        // The arguments are reordered here because most calls need an adjustment and a substitute
        // text but no receipt change.
        return LeRemessaCapsula(capsulaDe(arq, s("reserva"), p, a, subst), s("TAVIR"), nullptr);
    };
    const TRemessaCapsula semCnpj = com(
        [](QStringList &resumo) {
            for (QString &l : resumo)
                if (l.startsWith(s("|0000|"))) {
                    QStringList f = l.split(QLatin1Char('|'));
                    // Two blanks, not an empty text: a field of blanks must count as missing. The
                    // blanks around the value in field 19 test that it is trimmed as well.
                    f[6] = s("  ");
                    f[19] = s(" 00580936572 ");
                    l = f.join(QLatin1Char('|'));
                }
            resumo << s("|0002|SP|123456789012|");
        },
        s("S"));
    EXPECT_EQ(semCnpj.CNPJ_CPF, s("00580936572"));
    EXPECT_EQ(semCnpj.UF, s("SP"));
    EXPECT_EQ(semCnpj.ContribuinteSubstitutoNaUF, s("S"));
    // Dropping the 0002 lines leaves a substitute without a state to take. The result must be
    // empty and not fall back to the state of 0000.
    const TRemessaCapsula semUF = com([](QStringList &resumo) { resumo.removeIf([](const QString &l) { return l.startsWith(s("|0002|")); }); },
                                      s("S"), [](Recibo &r) { r.setValor(Recibo::AssinaturaResponsavel_HASH, s("  ")); });
    EXPECT_EQ(semUF.UF.toStdString(), "");
    EXPECT_EQ(semUF.HashArquivo, s("HASHCONT")) << "no responsible's hash: the accountant's";
}

TEST_F(LeituraCapsula, CapsulaLidaViraMovimentoBloqueadoComDadosDeEntregaECopia)
{
    const QString cap = capsulaDe(registros(4, 3), s("DV040220800_G202404"));
    const TRemessaCapsula rem = LeRemessaCapsula(cap, s("TAVIR"), nullptr);
    const TResultadoLeituraCapsula r = le(cap);
    ASSERT_TRUE(r.Lido) << r.Erro.toStdString();
    const int m = r.Movimento;
    ASSERT_GT(m, 0);
    const QString mm = QString::number(m);
    // The four columns joined: "S" for blocked, "N" and "S" for the two after it, then month and
    // year as 042024.
    EXPECT_EQ(ambiente->coluna(QStringLiteral("select MOVIMENTO_BLOQUEADO || EXEC_CA || OBRIGATORIEDADE || PERIODO_FISCAL from MOVIMENTO "
                                              "where MOVIMENTO = %1").arg(mm)),
              QStringList{s("SNS042024")});
    // A read that ended well leaves no period marked as pending.
    EXPECT_EQ(um(s("select count(*) from MOVIMENTOPENDENTE")), s("0"));

    // The generation row: every column set, CHECKREG over all of them.
    const QStringList g = ambiente->coluna(
        QStringLiteral("select CODIGO_GERACAO_PAI || '|' || UF || '|' || NOME_ARQUIVO || '|' || CRCZIPGERADO || '|' || HASH_GERACAO "
                       "|| '|' || OBRIGATORIEDADE || '|' || NOME_SOFTWARE || '|' || VERSAO_GERACAO || '|' || VERSAO_REGRAS_VALIDACAO || '|' "
                       "|| DATAHORA_GERACAO || '|' || LOCAL_GERACAO from GERACAO where MOVIMENTO = %1").arg(mm));
    // One row must have come back before g[0] is used. As a null would make the whole joined text
    // null, the comparison below also shows that none of these columns was left empty.
    ASSERT_EQ(g.size(), 1);
    const QString crc = calculaCRCArquivo(cap);
    // The folder is named year first, 202404, although the period itself is stored as 042024.
    const QString pastaCopia = dm().PathDados + s("MidiaTAVIR/") + rem.IE + s("/202404");
    // The file's CRC is expected in two columns, so %2 appears twice. The version passed as
    // "1.0.2" is stored without its dots, as 102.
    EXPECT_EQ(g[0].toStdString(), QStringLiteral("0|%5|%1|%2|%2|S|%3|102|2024.1|2024-03-15 10:20:30.0000|%4")
                                      .arg(QFileInfo(cap).fileName(), crc, dm().SiglaSistema, pastaCopia, rem.UF)
                                      .toStdString());
    EXPECT_TRUE(um(QStringLiteral("select RECIBO from GERACAO where MOVIMENTO = %1").arg(mm)).startsWith(s("|9995|")));
    EXPECT_TRUE(um(QStringLiteral("select INDICE from GERACAO where MOVIMENTO = %1").arg(mm)).startsWith(s("|0000|")));
    // The receipt holds the numbers with dots, slash and dash, while the row holds digits only.
    // The date is turned round as well, from day first to year first.
    EXPECT_EQ(ambiente->coluna(QStringLiteral("select A.NOME_ASSINANTE || '|' || A.CNPJ || '|' || A.CPF_RESPONSAVEL || '|' || "
                                              "A.HASH_ASSINATURA || '|' || A.TIPO_ASSINATURA || '|' || A.DATAHORA_ASSINATURA from ASSINATURA A "
                                              "join GERACAO G on G.CODIGO_GERACAO = A.CODIGO_GERACAO where G.MOVIMENTO = %1").arg(mm)),
              QStringList{s("Luíza Helena Andrade|52127646000138|35677395811|HASHRESP|1|2024-03-15 11:00:05.0000")});
    EXPECT_EQ(ambiente->coluna(QStringLiteral("select T.PROTOCOLO_TRANSMISSAO || '|' || T.DATAHORA_TRANSMISSAO from TRANSMISSAO T "
                                              "join GERACAO G on G.CODIGO_GERACAO = T.CODIGO_GERACAO where G.MOVIMENTO = %1").arg(mm)),
              QStringList{s("20240315000123|2024-03-16 08:09:10.0000")});

    // The copy, and nothing of the read left beside the capsule.
    EXPECT_EQ(r.Copia.toStdString(), (pastaCopia + QLatin1Char('/') + QFileInfo(cap).fileName()).toStdString());
    EXPECT_EQ(leArquivo(r.Copia), leArquivo(cap));
    // Both the capsule's folder and the copy's must hold one file: a working file left by the read
    // in either would show up as a second entry.
    EXPECT_EQ(arquivosSob(QFileInfo(cap).absolutePath()), QStringList{QFileInfo(cap).fileName()});
    EXPECT_EQ(arquivosSob(pastaCopia), QStringList{QFileInfo(cap).fileName()});

    // Every checksum holds, and the period opens from the period list.
    EXPECT_TRUE(checkRegsConferem(s("GERACAO"), QStringLiteral("select * from GERACAO where MOVIMENTO = %1").arg(mm)));
    EXPECT_TRUE(checkRegsConferem(
        s("ASSINATURA"), QStringLiteral("select A.* from ASSINATURA A join GERACAO G on G.CODIGO_GERACAO = A.CODIGO_GERACAO where G.MOVIMENTO = %1").arg(mm)));
    EXPECT_TRUE(checkRegsConferem(
        s("TRANSMISSAO"), QStringLiteral("select T.* from TRANSMISSAO T join GERACAO G on G.CODIGO_GERACAO = T.CODIGO_GERACAO where G.MOVIMENTO = %1").arg(mm)));
    // The list was opened before this period existed. Both the client dataset and the query behind
    // it are closed so that the reopening reads the new row.
    dm().cdsMovimento.Close();
    dm().Movimento.sqlds.Close();
    dm().cdsMovimento.Open();
    // The cursor must stand on the new period before its check is called, so a failed search ends
    // the test here.
    ASSERT_TRUE(dm().cdsMovimento.Locate(s("MOVIMENTO"), FbValue(m)));
    EXPECT_TRUE(dm().VerificaCheckReg(true));
}

TEST_F(LeituraCapsula, NaoParaTodosMantemOMovimentoESimSubstitui)
{
    const QString cap = capsulaDe(registros(5, 5), s("maio"));
    const TResultadoLeituraCapsula primeira = le(cap);
    ASSERT_TRUE(primeira.Lido) << primeira.Erro.toStdString();
    // Taken after the first read, so it includes the period that the refusal must leave alone.
    const QStringList antes = todasAsLinhas();
    bool perguntou = false;
    const TResultadoLeituraCapsula nao = le(cap, false, &perguntou);
    EXPECT_TRUE(perguntou);
    // A refusal is reported as cancelled, apart from failure: it is neither read nor given an
    // error text.
    EXPECT_TRUE(nao.Cancelado);
    EXPECT_FALSE(nao.Lido);
    EXPECT_TRUE(nao.Erro.isEmpty());
    EXPECT_EQ(diferenca(todasAsLinhas(), antes), QStringList{});

    const TResultadoLeituraCapsula sim = le(cap, true);
    ASSERT_TRUE(sim.Lido) << sim.Erro.toStdString();
    // Replacing means a new period number, not a rewrite of the old row. The counts below show
    // that the old period and its generation row are gone and that the new one has a single
    // generation row.
    EXPECT_NE(sim.Movimento, primeira.Movimento);
    EXPECT_EQ(um(QStringLiteral("select count(*) from MOVIMENTO where MOVIMENTO = %1").arg(primeira.Movimento)), s("0"));
    EXPECT_EQ(um(QStringLiteral("select count(*) from GERACAO where MOVIMENTO = %1").arg(primeira.Movimento)), s("0"));
    EXPECT_EQ(um(QStringLiteral("select count(*) from GERACAO where MOVIMENTO = %1").arg(sim.Movimento)), s("1"));
}

TEST_F(LeituraCapsula, CriticaOuFalhaAposAImportacaoDeixamOBancoComoEstava)
{
    // A critique at record 20: a date that is no date.
    const QString comCritica = capsulaDe(registros(6, 7, [](QList<QByteArray> &l) {
                                             // The list counts from 0, so element 19 is the record
                                             // that the error message calls "Linha 20". The
                                             // assertion in the next line leaves only this lambda,
                                             // not the test.
                                             QList<QByteArray> f = l[19].split('|');
                                             ASSERT_GT(f.size(), 3);
                                             // Day 32 of month 13: eight digits in the right
                                             // shape, so it is the value that fails and not the
                                             // length.
                                             f[3] = "32132024";
                                             l[19] = f.join('|');
                                         }),
                                         s("critica"));
    const QString boa = capsulaDe(registros(7, 9), s("julho"));
    const QStringList antes = todasAsLinhas();
    const TResultadoLeituraCapsula r = le(comCritica);
    EXPECT_FALSE(r.Lido);
    EXPECT_TRUE(r.Erro.startsWith(s("O arquivo possui críticas de validação e não foi lido:\r\nLinha 20,"))) << r.Erro.toStdString();
    EXPECT_EQ(diferenca(todasAsLinhas(), antes), QStringList{});

    // The copy cannot be made (a file stands where its folder goes): after the import pass.
    const QString raiz = dm().PathDados + s("MidiaTAVIR/") + LeRemessaCapsula(boa, s("TAVIR"), nullptr).IE;
    // An earlier copy may have left this folder behind. It is cleared so that a plain file can
    // take the name 202407, which makes creating the folder of that name impossible.
    QDir(raiz).removeRecursively();
    QDir().mkpath(raiz);
    gravaArquivo(raiz + s("/202407"), "no caminho");
    const TResultadoLeituraCapsula f = le(boa);
    EXPECT_FALSE(f.Lido);
    EXPECT_TRUE(f.Erro.startsWith(s("Erro na gravação das informações:"))) << f.Erro.toStdString();
    // At this point the import had already passed, so an unchanged database means that its rows
    // were taken back and not that they were never written.
    EXPECT_EQ(diferenca(todasAsLinhas(), antes), QStringList{});
    // The obstacle has to go, or the last read would fail in the same way. That read shows that
    // the failure left the shared module usable.
    QFile::remove(raiz + s("/202407"));

    // The next one is read.
    const TResultadoLeituraCapsula depois = le(boa);
    EXPECT_TRUE(depois.Lido) << depois.Erro.toStdString();
}

TEST_F(LeituraCapsula, ReciboSemAssinanteSemProtocoloOuComDataInvalida)
{
    // The three cases share one record file and so one period. From the second on, the read
    // replaces the period before it, with the default answer of le().
    const QString arq = registros(8, 11);
    const struct
    {
        const char *nome;
        Preenche preenche;
        const char *assinaturas, *transmissoes;
    } casos[] = {
        {"sem_assinante", [](Recibo &r) { r.setValor(Recibo::AssinaturaResponsavel_RESPONSAVEL, s(" ")); }, "0", "1"},
        {"sem_protocolo", [](Recibo &r) { r.setValor(Recibo::Transmissao_PROTOCOLO, s("  ")); }, "1", "0"},
        {"contabilista",
         [](Recibo &r) {
             // With the responsible blank and the accountant named, one signature row is still
             // expected, and it must be the accountant's.
             r.setValor(Recibo::AssinaturaResponsavel_RESPONSAVEL, QString());
             r.setValor(Recibo::AssinaturaContabilista_CONTABILISTA, s("Contador Um"));
             r.setValor(Recibo::AssinaturaContabilista_CPF, s("187.391.009-60"));
             // The shape is right but February has no day 31. The transmission row is still
             // written, with the fixed clock's time in place of the date.
             r.setValor(Recibo::Transmissao_DATA, s("31/02/2024"));
         },
         "1", "1"},
    };
    for (const auto &c : casos) {
        const TResultadoLeituraCapsula r = le(capsulaDe(arq, s(c.nome), c.preenche));
        ASSERT_TRUE(r.Lido) << c.nome << r.Erro.toStdString();
        const QString g = um(QStringLiteral("select CODIGO_GERACAO from GERACAO where MOVIMENTO = %1").arg(r.Movimento));
        EXPECT_EQ(um(QStringLiteral("select count(*) from ASSINATURA where CODIGO_GERACAO = %1").arg(g)), s(c.assinaturas)) << c.nome;
        EXPECT_EQ(um(QStringLiteral("select count(*) from TRANSMISSAO where CODIGO_GERACAO = %1").arg(g)), s(c.transmissoes)) << c.nome;
    }
    // The highest key belongs to the last capsule read, so the accountant case must stay at the
    // end of the table for the two checks below.
    const QString g = um(s("select max(CODIGO_GERACAO) from GERACAO"));
    EXPECT_TRUE(um(QStringLiteral("select DATAHORA_TRANSMISSAO from TRANSMISSAO where CODIGO_GERACAO = %1").arg(g))
                    .startsWith(s("2025-01-02 03:04:05"))) << "a date that does not convert: the clock's now";
    EXPECT_EQ(um(QStringLiteral("select NOME_ASSINANTE || '|' || CPF from ASSINATURA where CODIGO_GERACAO = %1").arg(g)),
              s("Contador Um|18739100960"));
}

TEST_F(LeituraCapsula, CapsulasHostisSaoRecusadasSemEscreverForaDaPastaPrivada)
{
    const QString base = tmp(s("hostis"));
    QDir(base).removeRecursively();
    const QString pasta = base + s("/capsulas");
    QDir().mkpath(pasta + s("/Temp"));
    // A user's own file in a folder called Temp, right beside the capsules. The read must neither
    // clear that folder nor use it as its working place.
    gravaArquivo(pasta + s("/Temp/meu.txt"), "do usuário");

    // A zip bomb: an entry of 40 MiB of zeros, far beyond the compression ratio allowed.
    {
        const QString zeros = tmp(s("zeros.bin"));
        {
            QFile f(zeros);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Growing an empty file fills it with zeros: 40 shifted left by 20 is 41,943,040
            // bytes, which compress to very little.
            ASSERT_TRUE(f.resize(qint64(40) << 20));
        }
        zip::ZipWriter w(pasta + s("/bomba.tavir"));
        w.addFile(zeros, s("documento.zip"));
        w.close();
        QFile::remove(zeros);
    }

    const QString boaArq = registros(9, 13);
    // The archive itself is sound; only the name in its summary points two folders up. This tests
    // the use of that name, not the handling of the zip entries.
    const QString hostilNome = capsulaDe(boaArq, s("nome_hostil"), {}, [](QStringList &resumo) {
        for (QString &l : resumo)
            if (l.startsWith(s("nome_documento_original=")))
                l = s("nome_documento_original=../../fora_hostil.txt");
    });
    QFile::copy(hostilNome, pasta + s("/nome_hostil.tavir"));
    // Extracted from the capsules' folder, this name would land in `base`, and the absolute one of
    // the next capsule points there too, so the listing of `base` would reveal either.
    gravaArquivo(pasta + s("/sobe.tavir"), zipCru({{"../fora_sobe.txt", "x"}, {"resumo.txt", "|0000|"}}));
    gravaArquivo(pasta + s("/absoluto.tavir"), zipCru({{(base + s("/fora_absoluto.txt")).toUtf8(), "x"}}));

    const QStringList antes = todasAsLinhas();
    // Listed after all four capsules are in place, so that any difference at the end comes from
    // the reads alone.
    const QStringList escritosAntes = arquivosSob(base);
    for (const char *nome : {"nome_hostil.tavir", "sobe.tavir", "absoluto.tavir", "bomba.tavir"}) {
        const QString cap = pasta + QLatin1Char('/') + s(nome);
        TOpcoesLeituraCapsula o;
        // The listing's result is filled in by hand, since three of these capsules cannot be
        // listed. It takes them past that step, so Executa itself has to refuse them.
        o.Remessa.Arquivo = cap;
        o.Remessa.IE = s("040220800");
        o.Remessa.DataInicial = s("01/09/2024");
        o.PastaRegras = ambiente->folders().instalacao + s("/RegrasValidacao");
        const TResultadoLeituraCapsula r = TLeituraCapsula(dm()).Executa(o);
        EXPECT_FALSE(r.Lido) << nome;
        EXPECT_FALSE(r.Erro.isEmpty()) << nome;
        bool listada = true;
        try {
            LeRemessaCapsula(cap, s("TAVIR"), nullptr);
        } catch (const TavirError &) {
            listada = false;
        }
        // Listing reads only the summary: the document's name plays no part there.
        EXPECT_EQ(listada, s(nome) == s("nome_hostil.tavir")) << nome;
    }
    EXPECT_EQ(diferenca(todasAsLinhas(), antes), QStringList{});
    EXPECT_EQ(arquivosSob(base), escritosAntes) << "nothing written beside or above the capsules";
    EXPECT_EQ(leArquivo(pasta + s("/Temp/meu.txt")), QByteArray("do usuário"));
    // These places lie outside `base`, where the listing above does not look, so they are checked
    // by name.
    EXPECT_FALSE(QFile::exists(tmp(s("fora_hostil.txt"))));
    EXPECT_FALSE(QFile::exists(tmp(s("capsulas/fora_hostil.txt"))));
    // The private folders of the reads are gone.
    EXPECT_TRUE(QDir(AppPaths::privateScratchDir()).entryList({s("capsula-*")}, QDir::Dirs).isEmpty());
}

} // namespace
} // namespace tavir::test
