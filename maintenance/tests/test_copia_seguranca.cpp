// Backups of a real period imported from a record file, with the rows around it that a backup
// takes or leaves: the archive's entries and their rows, the database left as it was, the
// archive of the same minute, failures that keep the earlier archive, and the templates.

#include "maintenance/copia_seguranca.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/client_data_set.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/zip/zip_archive.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/mount.h>
#include <map>
#include <memory>
#include <optional>

namespace tavir::test {
namespace {

using Valores = std::vector<std::pair<const char *, FbValue>>;

//! Every row of a query as texts, a row a line ("|" between values, "∅" for null).
QStringList linhas(FbAttachment &a, const QString &sql, const Valores &parametros = {})
{
    FbTransactionOptions op;
    op.readOnly = true;
    FbTransaction tr(a, FbTransaction::Scope::Autonomous, op);
    FbStatement st(tr, sql);
    // Values of names the statement does not use are left out.
    for (const auto &[nome, valor] : parametros)
        if (st.hasParameter(QString::fromLatin1(nome)))
            st.setParameter(QString::fromLatin1(nome), valor);
    FbResultSet rs = st.openCursor(tr);
    QStringList out;
    while (rs.next()) {
        QStringList l;
        for (int i = 0; i < rs.columnCount(); ++i)
            l.append(rs.isNull(i) ? s("∅") : rs.value(i).toText());
        out.append(l.join(QLatin1Char('|')));
    }
    tr.commit();
    return out;
}

//! The rows of an archive's entry as the same texts.
QStringList linhasDaEntrada(zip::ZipReader &r, const QString &entrada, QStringList *campos = nullptr)
{
    QBuffer b;
    b.setData(r.readEntry(entrada));
    b.open(QIODevice::ReadOnly);
    TClientDataSet cds(QStringLiteral("cdsEntrada"));
    cds.LoadFromStream(b);
    if (campos) {
        campos->clear();
        for (int i = 0; i < cds.FieldCount(); ++i)
            campos->append(cds.Fields(i).FieldName());
    }
    QStringList out;
    for (cds.First(); !cds.Eof(); cds.Next()) {
        QStringList l;
        for (int i = 0; i < cds.FieldCount(); ++i)
            l.append(cds.Fields(i).IsNull() ? s("∅") : cds.Fields(i).Value().toText());
        out.append(l.join(QLatin1Char('|')));
    }
    return out;
}

//! Every row of a query as the engine's values.
std::vector<std::vector<FbValue>> valores(FbAttachment &a, const QString &sql, const Valores &parametros = {})
{
    FbTransactionOptions op;
    op.readOnly = true;
    FbTransaction tr(a, FbTransaction::Scope::Autonomous, op);
    FbStatement st(tr, sql);
    for (const auto &[nome, valor] : parametros)
        if (st.hasParameter(QString::fromLatin1(nome)))
            st.setParameter(QString::fromLatin1(nome), valor);
    FbResultSet rs = st.openCursor(tr);
    std::vector<std::vector<FbValue>> out;
    while (rs.next()) {
        std::vector<FbValue> l;
        for (int i = 0; i < rs.columnCount(); ++i)
            l.push_back(rs.value(i));
        out.push_back(std::move(l));
    }
    tr.commit();
    return out;
}

class CopiaSeguranca : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + s("/copia"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
        movimento = fixture::importaGuardado(*fixture, fixture::arquivoRegistrosMarco2015(testDataDir()));
        copia = std::make_unique<TDMCopiaSeguranca>(fixture->dm());
        copia->Relogio = [] { return QDateTime(QDate(2026, 12, 17), QTime(10, 30, 15)); };
        copia->Pergunta = [this](const QString &p) {
            perguntas.append(p);
            return resposta;
        };
        destino = tempDir() + s("/destino");
        ASSERT_TRUE(QDir().mkpath(destino));
        contribuinte = coluna(s("select CONTRIBUINTE from MOVIMENTO where MOVIMENTO = :M")).value(0).toInt();
    }
    void TearDown() override
    {
        copia.reset();
        fixture.reset();
    }

    void executa(const QString &pSql, trabalho::Parametros pParametros = {})
    {
        TDM &dm = fixture->dm();
        trabalho::TTransacao tr(dm.sqlCon);
        trabalho::TComando(dm.sqlCon).executa(pSql, pParametros);
        tr.confirma();
    }
    //! Runs a statement with the period (:M) and its taxpayer (:C) where it names them.
    void noPeriodo(const QString &pSql)
    {
        FbTransaction tr(fixture->dm().sqlCon.attachment(), FbTransaction::Scope::Autonomous);
        FbStatement st(tr, pSql);
        if (st.hasParameter(s("M")))
            st.setParameter(s("M"), FbValue(movimento));
        if (st.hasParameter(s("C")))
            st.setParameter(s("C"), FbValue(contribuinte));
        st.execute(tr);
        tr.commit();
    }
    QStringList coluna(const QString &pSql)
    {
        return linhas(fixture->dm().sqlCon.attachment(), pSql, {{"M", FbValue(movimento)}});
    }

    //! The rows around the period: two generations with their signatures and a transmission, a
    //! batch with a text result, the daily CFOP, the taxpayer's profiles of this and another
    //! month, its accountant and registration in another state, and counters of this period and
    //! of one whose number ends in this one's.
    void rodeiaOPeriodo()
    {
        noPeriodo(s("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF, OBRIGATORIEDADE, DATAHORA_GERACAO, HASH_GERACAO) "
                  "values (801, :M, 'DV', 'D', '2015-04-02 09:15:30', 'ABCDEF12')"));
        noPeriodo(s("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF, OBRIGATORIEDADE, CODIGO_GERACAO_PAI) values (802, :M, 'DV', 'E', 801)"));
        noPeriodo(s("insert into ASSINATURA (ASSINATURA, CODIGO_GERACAO, CPF, NOME_ASSINANTE) values (811, 801, '12345678909', 'Ana Signatária')"));
        noPeriodo(s("insert into ASSINATURA (ASSINATURA, CODIGO_GERACAO, CPF) values (812, 802, '98765432100')"));
        noPeriodo(s("insert into TRANSMISSAO (CODIGO_TRANSMISSAO, CODIGO_GERACAO, PROTOCOLO_TRANSMISSAO) values (821, 801, '12345678901234567890')"));
        noPeriodo(s("insert into LOTE (CODIGO_LOTE, MOVIMENTO, NUMERO_RECIBO, RESULTADO) values (831, :M, 4711, 'resultado do lote\ncom duas linhas')"));
        noPeriodo(s("insert into CFOPDIARIO (T000_MOVIMENTO, T001_SEQUENCIAL, DATA, CFOP_ECF) values (:M, 999, '2015-03-01', 5102)"));
        noPeriodo(s("insert into PERFIL (CODIGO_PERFIL, CONTRIBUINTE, PERFIL, DATA_INICIAL, DATA_FINAL) values (841, :C, 'a', '2015-03-01', '2015-03-31')"));
        noPeriodo(s("insert into PERFIL (CODIGO_PERFIL, CONTRIBUINTE, PERFIL, DATA_INICIAL, DATA_FINAL) values (842, :C, 'b', '2015-04-01', '2015-04-30')"));
        noPeriodo(s("update or insert into CONTADOR (CONTRIBUINTE, NOME, CRC) values (:C, 'Contadora Exemplo', 'DV-012345/O-1') matching (CONTRIBUINTE)"));
        noPeriodo(s("insert into INSCRICOESSUBSTITUTAS (CONTRIBUINTE, UF, IE_ST) values (:C, 'SP', '110042490114')"));
        const QString proprio = trabalho::p7(movimento) + s("T900_CONTAGEM");
        const QString outro = s("1") + trabalho::p7(movimento) + s("T900_CONTAGEM");
        executa(s("update or insert into CONTROLEAUTOINCREMENTO (TABELA, CAMPO, VALOR) values (:T, 'T001_SEQUENCIAL', 77) matching (TABELA, CAMPO)"),
                {{"T", FbValue(proprio)}});
        executa(s("update or insert into CONTROLEAUTOINCREMENTO (TABELA, CAMPO, VALOR) values (:T, 'T001_SEQUENCIAL', 99) matching (TABELA, CAMPO)"),
                {{"T", FbValue(outro)}});
    }

    //! Every row of every table of the database.
    QMap<QString, QStringList> todasAsLinhas()
    {
        FbAttachment &a = fixture->dm().sqlCon.attachment();
        QMap<QString, QStringList> out;
        for (const QString &t : linhas(a, s("select trim(rdb$relation_name) from rdb$relations where coalesce(rdb$system_flag, 0) = 0 "
                                            "and rdb$view_blr is null order by 1"))) {
            QStringList l = linhas(a, s("select * from \"%1\"").arg(t));
            l.sort();
            out.insert(t, l);
        }
        return out;
    }

    QString criaCopia(bool pSobrescrever = false, QString *pMsg = nullptr, bool *pOk = nullptr)
    {
        QString nome, msg;
        const bool ok = copia->CriarCopia(movimento, s("032015"), destino, nome, msg, pSobrescrever);
        if (pMsg)
            *pMsg = msg;
        if (pOk)
            *pOk = ok;
        else
            EXPECT_TRUE(ok) << msg.toStdString();
        return nome;
    }

    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    std::unique_ptr<TDMCopiaSeguranca> copia;
    int movimento = 0;
    int contribuinte = 0;
    QString destino;
    QStringList perguntas;
    bool resposta = false;
};

TEST_F(CopiaSeguranca, OArquivoTemAsEntradasNaOrdemComAsLinhasDoPeriodo)
{
    rodeiaOPeriodo();
    std::vector<std::tuple<QString, int, int, int>> progresso;
    copia->OnAcompanhaBackup = [&](TDMCopiaSeguranca &, const QString &etapa, int min, int max, int pos) {
        if (progresso.empty() || std::get<0>(progresso.back()) != etapa)
            progresso.emplace_back(etapa, min, max, pos);
    };
    const QString nome = criaCopia();
    ASSERT_FALSE(nome.isEmpty());
    EXPECT_TRUE(nome.startsWith(destino + QLatin1Char('/')));
    const QString arquivo = nome + s(".bkp");
    // The archive alone is left in the folder, the user's alone as the database is.
    EXPECT_EQ(QDir(destino).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(arquivo).fileName()});
    EXPECT_EQ(QFile::permissions(arquivo),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    // Opened with libzip's consistency check.
    zip::ZipReader r(arquivo);
    const std::vector<TEntradaCopia> entradas = copia->Entradas();
    QStringList esperadas;
    for (const TEntradaCopia &e : entradas)
        esperadas.append(e.Nome);
    ASSERT_GT(entradas.size(), 14u + 20u);
    EXPECT_EQ(r.entryNames(), esperadas);
    EXPECT_EQ(esperadas.mid(0, 14),
              (QStringList{s("Movimento.cds"), s("ControleVersao.cds"), s("ControleAutoIncremento.cds"), s("Geracao.cds"), s("Lote.cds"),
                           s("Guia.cds"), s("MotivoRejeicao.cds"), s("Transmissao.cds"), s("Assinatura.cds"), s("CFOPDiario.cds"),
                           s("Contribuinte.cds"), s("Perfil.cds"), s("Contador.cds"), s("InsSubstitutas.cds")}));
    EXPECT_TRUE(esperadas.contains(s("IDENTIFICACAO.cds")));
    EXPECT_TRUE(esperadas.contains(s("PARTICIPANTE.cds")));
    // The item buffer of the notes being typed is scratch data, left out.
    EXPECT_FALSE(esperadas.contains(s("ItemDocumento.cds")));

    // Every entry is deflated at the normal level: the central directory's flags carry no
    // "maximum" or "fast" bit (libzip's own default is the slow maximum).
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        const auto le16 = [&](qsizetype o) { return int(quint8(b[o])) | int(quint8(b[o + 1])) << 8; };
        int vistas = 0;
        for (qsizetype o = b.indexOf("PK\x01\x02"); o >= 0 && o + 46 <= b.size(); o = b.indexOf("PK\x01\x02", o + 4)) {
            const QString entrada = QString::fromUtf8(b.mid(o + 46, le16(o + 28)));
            if (!esperadas.contains(entrada))
                continue;
            ++vistas;
            EXPECT_EQ(le16(o + 10), 8) << entrada.toStdString();
            EXPECT_EQ(le16(o + 8) & 0x6, 0) << entrada.toStdString();
        }
        EXPECT_EQ(vistas, esperadas.size());
    }

    // Every entry holds the rows of its query, field by field, with the table's columns.
    FbAttachment &a = fixture->dm().sqlCon.attachment();
    const Valores valores{{"M", FbValue(movimento)}, {"C", FbValue(contribuinte)},
                                       {"P", FbValue(trabalho::p7(movimento))}, {"PF", FbValue(s("032015"))}};
    int comLinhas = 0;
    for (const TEntradaCopia &e : entradas) {
        SCOPED_TRACE(e.Nome.toStdString());
        QStringList campos;
        const QStringList noArquivo = linhasDaEntrada(r, e.Nome, &campos);
        QStringList noBanco = linhas(a, e.Sql, valores);
        EXPECT_EQ(noArquivo, noBanco);
        EXPECT_EQ(campos, linhas(a, s("select trim(rdb$field_name) from rdb$relation_fields where rdb$relation_name = :T "
                                      "order by rdb$field_position"),
                                 {{"T", FbValue(e.Tabela)}}));
        comLinhas += noArquivo.isEmpty() ? 0 : 1;
    }
    EXPECT_GT(comLinhas, 20);

    // What each internal entry holds, and what it leaves out.
    EXPECT_EQ(linhasDaEntrada(r, s("Movimento.cds")).size(), 1);
    EXPECT_EQ(linhasDaEntrada(r, s("Geracao.cds")).size(), 2);
    EXPECT_EQ(linhasDaEntrada(r, s("Assinatura.cds")).size(), 2);
    EXPECT_EQ(linhasDaEntrada(r, s("Transmissao.cds")).size(), 1);
    EXPECT_EQ(linhasDaEntrada(r, s("Lote.cds")).size(), 1);
    EXPECT_TRUE(linhasDaEntrada(r, s("Lote.cds")).value(0).contains(s("resultado do lote\ncom duas linhas")));
    // The taxpayer's profiles of the period's month only.
    const QStringList perfis = linhasDaEntrada(r, s("Perfil.cds"));
    EXPECT_EQ(perfis.filter(QRegularExpression(s("^841\\|"))).size(), 1) << perfis.join(s("; ")).toStdString();
    EXPECT_TRUE(perfis.filter(QRegularExpression(s("^842\\|"))).isEmpty()) << perfis.join(s("; ")).toStdString();
    for (const QString &p : perfis)
        EXPECT_TRUE(p.contains(s("|2015-03-01"))) << p.toStdString();
    const QStringList contadores = linhasDaEntrada(r, s("ControleAutoIncremento.cds"));
    ASSERT_FALSE(contadores.isEmpty());
    for (const QString &c : contadores)
        EXPECT_TRUE(QRegularExpression(s("^") + trabalho::p7(movimento) + s("[^0-9]")).match(c).hasMatch()) << c.toStdString();
    EXPECT_EQ(contadores.filter(s("T900_CONTAGEM|T001_SEQUENCIAL|77")).size(), 1) << contadores.join(s("; ")).toStdString();
    EXPECT_TRUE(contadores.filter(s("|99")).isEmpty()) << contadores.join(s("; ")).toStdString();

    // The progress: fourteen internal steps, then one per layout table.
    ASSERT_GT(progresso.size(), 15u);
    EXPECT_EQ(progresso[0], std::make_tuple(s("Criando cópia de segurança das tabelas internas..."), 0, 14, 0));
    EXPECT_EQ(progresso[1], std::make_tuple(s("Criando cópia de MOVIMENTO..."), 0, 14, 1));
    EXPECT_EQ(progresso[14], std::make_tuple(s("Criando cópia de Inscrições Substitutas..."), 0, 14, 14));
    EXPECT_EQ(std::get<0>(progresso[15]), s("Criando cópia de ") + entradas[14].Tabela + s("..."));
    EXPECT_EQ(std::get<2>(progresso.back()), int(entradas.size()) - 15);
}

// One kind of column of the archive's tables: its type, sub-type and scale as the engine stores them.
struct TTipoColuna
{
    int tipo = 0;
    int subtipo = 0;
    int escala = 0;
    auto operator<=>(const TTipoColuna &) const = default;
};

//! A value at the edge of what a column of the kind holds (precision digits, length characters).
FbValue amostra(const TTipoColuna &k, int precisao, int comprimento)
{
    const auto noves = [](int digitos) {
        qint64 v = 0;
        for (int i = 0; i < digitos; ++i)
            v = v * 10 + 9;
        return v;
    };
    const auto texto = [](int n) {
        const QString base = s("Ébano ação ü ç ñ € — ¿ © ½ Ø ");
        QString t;
        while (t.size() < n)
            t += base;
        return t.left(n);
    };
    switch (k.tipo) {
    case 7: // smallint
    case 8: // integer
    case 16: { // bigint
        const int armazenados = k.tipo == 7 ? 4 : k.tipo == 8 ? 9 : 18;
        const qint64 v = -noves(precisao > 0 ? qMin(precisao, armazenados) : armazenados);
        return k.escala < 0 ? FbValue::numeric(v, -k.escala) : FbValue(v);
    }
    case 14: // char
    case 37: // varchar
        return FbValue(texto(comprimento));
    case 12: return FbValue(QDate(2099, 12, 31));
    case 13: return FbValue(QTime(23, 59, 59, 999));
    case 35: return FbValue::timestamp(QDate(2099, 12, 31), QTime(23, 59, 59, 999));
    case 261:
        if (k.subtipo == 1)
            return FbValue(s("primeira linha\r\nsegunda — não\n") + texto(40000));
        else {
            QByteArray b;
            for (int i = 0; i < 1024; ++i)
                b.append(char(i & 0xff));
            return FbValue(b);
        }
    case 27: return FbValue(0.1 + 0.2);
    case 10: return FbValue(0.5);
    default: return FbValue();
    }
}

TEST_F(CopiaSeguranca, CadaTipoDeColunaDasTabelasVoltaDaEntradaComOMesmoValor)
{
    rodeiaOPeriodo();
    FbAttachment &a = fixture->dm().sqlCon.attachment();
    const std::vector<TEntradaCopia> entradas = copia->Entradas();
    const Valores parametros{{"M", FbValue(movimento)}, {"C", FbValue(contribuinte)},
                             {"P", FbValue(trabalho::p7(movimento))}, {"PF", FbValue(s("032015"))}};

    // Each kind of column the archive's tables use gets a value at its edge in one row of the
    // period, in the first column of that kind outside keys, indexes and the entry's filter whose
    // table has such a row; the period's and taxpayer's own rows, which name the archive, only
    // take the kinds no other table has.
    struct TAmostra
    {
        size_t entrada;
        QString coluna;
        FbValue valor;
    };
    std::map<TTipoColuna, std::optional<TAmostra>> tipos;
    for (int passo = 0; passo < 2; ++passo)
    for (size_t i = 0; i < entradas.size(); ++i) {
        const TEntradaCopia &e = entradas[i];
        const bool proprias = e.Tabela == s("MOVIMENTO") || e.Tabela == s("CONTRIBUINTE");
        if (proprias != (passo == 1))
            continue;
        const int onde = e.Sql.indexOf(s(" where "));
        const auto colunas = valores(
            a,
            s("select trim(rf.rdb$field_name), f.rdb$field_type, coalesce(f.rdb$field_sub_type, 0), coalesce(f.rdb$field_scale, 0), "
              "coalesce(f.rdb$field_precision, 0), coalesce(f.rdb$character_length, 0), "
              "(select count(*) from rdb$index_segments g join rdb$indices x on x.rdb$index_name = g.rdb$index_name "
              "  where x.rdb$relation_name = rf.rdb$relation_name and g.rdb$field_name = rf.rdb$field_name) "
              "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
              "where rf.rdb$relation_name = :T order by rf.rdb$field_position"),
            {{"T", FbValue(e.Tabela)}});
        for (const std::vector<FbValue> &c : colunas) {
            const TTipoColuna k{int(c[1].toInt64()), c[1].toInt64() == 261 ? int(c[2].toInt64()) : 0, int(c[3].toInt64())};
            std::optional<TAmostra> &escolhida = tipos[k];
            const QString coluna = c[0].toText();
            if (escolhida || c[6].toInt64() > 0 || onde < 0 || e.Sql.mid(onde).contains(coluna))
                continue;
            const FbValue v = amostra(k, int(c[4].toInt64()), int(c[5].toInt64()));
            if (v.isNull())
                continue;
            try {
                FbTransaction tr(a, FbTransaction::Scope::Autonomous);
                FbStatement st(tr, s("update %1 set %2 = :V where rdb$db_key = (select first 1 rdb$db_key from %1%3)")
                                       .arg(e.Tabela, coluna, e.Sql.mid(onde)));
                st.setParameter(s("V"), v);
                for (const auto &[nome, valor] : parametros)
                    if (st.hasParameter(QString::fromLatin1(nome)))
                        st.setParameter(QString::fromLatin1(nome), valor);
                st.execute(tr);
                const bool mudou = st.rowsAffected() == 1;
                tr.commit();
                if (mudou)
                    escolhida = TAmostra{i, coluna, v};
            } catch (const TavirError &) {
                // A check of the table refuses the value: the next column of the kind takes it.
            }
        }
    }
    QStringList semAmostra;
    for (const auto &[k, escolhida] : tipos)
        if (!escolhida)
            semAmostra.append(s("%1/%2/%3").arg(k.tipo).arg(k.subtipo).arg(k.escala));
    EXPECT_EQ(semAmostra, QStringList{});
    EXPECT_GE(tipos.size(), 8u);

    const QString nome = criaCopia();
    zip::ZipReader r(nome + s(".bkp"));
    for (const auto &[k, escolhida] : tipos) {
        if (!escolhida)
            continue;
        const TEntradaCopia &e = entradas[escolhida->entrada];
        SCOPED_TRACE((e.Nome + s(" ") + escolhida->coluna).toStdString());
        QBuffer b;
        b.setData(r.readEntry(e.Nome));
        b.open(QIODevice::ReadOnly);
        TClientDataSet cds(QStringLiteral("cdsEntrada"));
        cds.LoadFromStream(b);
        const TField &campo = cds.FieldByName(escolhida->coluna);
        if (k.escala < 0) {
            EXPECT_EQ(campo.DataType(), TFieldType::ftFMTBcd);
            EXPECT_EQ(campo.Size(), -k.escala);
        }
        // Every row and field of the entry is the database's value, of the same type.
        const auto noBanco = valores(a, e.Sql, parametros);
        ASSERT_EQ(cds.RecordCount(), int(noBanco.size()));
        int achados = 0;
        size_t linha = 0;
        for (cds.First(); !cds.Eof(); cds.Next(), ++linha) {
            ASSERT_EQ(cds.FieldCount(), int(noBanco[linha].size()));
            for (int i = 0; i < cds.FieldCount(); ++i) {
                const FbValue lido = cds.Fields(i).Value();
                const FbValue &banco = noBanco[linha][size_t(i)];
                EXPECT_EQ(lido.type(), banco.type()) << cds.Fields(i).FieldName().toStdString();
                EXPECT_TRUE(lido == banco) << cds.Fields(i).FieldName().toStdString() << ": " << lido.toText().left(60).toStdString()
                                           << " / " << banco.toText().left(60).toStdString();
                if (banco.type() == FbValue::Type::Numeric) {
                    EXPECT_EQ(lido.toNumeric().decimals, banco.toNumeric().decimals) << cds.Fields(i).FieldName().toStdString();
                }
            }
            const FbValue lido = campo.Value();
            // A char column comes back padded to its length.
            achados += (lido == escolhida->valor || (lido.type() == FbValue::Type::Text &&
                                                      lido.toText().trimmed() == escolhida->valor.toText().trimmed()))
                           ? 1
                           : 0;
        }
        EXPECT_EQ(achados, 1);
    }
}

TEST_F(CopiaSeguranca, UmaTabelaDeMuitasLinhasVoltaInteiraDaEntrada)
{
    // The participants of the period doubled until they take many reads of the archive.
    FbAttachment &a = fixture->dm().sqlCon.attachment();
    const QString tabela = s("T110_PARTICIPANTE");
    QStringList colunas = linhas(a, s("select trim(rdb$field_name) from rdb$relation_fields where rdb$relation_name = :T "
                                      "order by rdb$field_position"),
                                 {{"T", FbValue(tabela)}});
    ASSERT_TRUE(colunas.contains(s("T001_SEQUENCIAL")));
    QStringList origem = colunas;
    origem[origem.indexOf(s("T001_SEQUENCIAL"))] = s("T001_SEQUENCIAL + :D");
    // The participant's code is unique in its period.
    ASSERT_TRUE(colunas.contains(s("T110_COD_PART")));
    origem[origem.indexOf(s("T110_COD_PART"))] = s("'P' || (T001_SEQUENCIAL + cast(:D as integer))");
    int total = coluna(s("select count(*) from T110_PARTICIPANTE where T000_MOVIMENTO = :M")).value(0).toInt();
    ASSERT_GT(total, 0);
    while (total < 20000) {
        const int d = coluna(s("select max(T001_SEQUENCIAL) from T110_PARTICIPANTE where T000_MOVIMENTO = :M")).value(0).toInt() + 1;
        executa(s("insert into %1 (%2) select %3 from %1 where T000_MOVIMENTO = :M")
                    .arg(tabela, colunas.join(s(", ")), origem.join(s(", "))),
                {{"M", FbValue(movimento)}, {"D", FbValue(d)}});
        total *= 2;
    }
    const QString nome = criaCopia();
    zip::ZipReader r(nome + s(".bkp"));
    const QByteArray bruto = r.readEntry(s("PARTICIPANTE.cds"));
    EXPECT_GT(bruto.size(), 1 << 20);
    const QStringList noArquivo = linhasDaEntrada(r, s("PARTICIPANTE.cds"));
    EXPECT_EQ(noArquivo.size(), total);
    EXPECT_EQ(noArquivo, linhas(a, s("select * from T110_PARTICIPANTE where T000_MOVIMENTO = :M"), {{"M", FbValue(movimento)}}));
}

TEST_F(CopiaSeguranca, UmPeriodoSemGeracaoTemTransmissaoEAssinaturaVazias)
{
    // Signatures and transmissions of another period's generation stay out.
    executa(s("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, PERIODO_FISCAL, STATUS, MOVIMENTO_BLOQUEADO) values (9001, :C, '042015', 'F', 'N')"),
            {{"C", FbValue(contribuinte)}});
    executa(s("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF) values (901, 9001, 'DV')"));
    executa(s("insert into ASSINATURA (ASSINATURA, CODIGO_GERACAO) values (911, 901)"));
    executa(s("insert into TRANSMISSAO (CODIGO_TRANSMISSAO, CODIGO_GERACAO) values (921, 901)"));
    for (int vez = 0; vez < 2; ++vez) {
        const QString nome = criaCopia(true);
        zip::ZipReader r(nome + s(".bkp"));
        QStringList campos;
        EXPECT_TRUE(linhasDaEntrada(r, s("Transmissao.cds"), &campos).isEmpty());
        EXPECT_TRUE(campos.contains(s("PROTOCOLO_TRANSMISSAO")));
        EXPECT_TRUE(linhasDaEntrada(r, s("Assinatura.cds")).isEmpty());
        EXPECT_TRUE(linhasDaEntrada(r, s("Geracao.cds")).isEmpty());
    }
}

TEST_F(CopiaSeguranca, ACopiaNaoMudaNadaNoBanco)
{
    rodeiaOPeriodo();
    fixture->abre(movimento);
    const QMap<QString, QStringList> antes = todasAsLinhas();
    const int aberto = fixture->dm().MovimentoAberto();
    criaCopia();
    const QMap<QString, QStringList> depois = todasAsLinhas();
    ASSERT_EQ(antes.keys(), depois.keys());
    for (const QString &t : antes.keys())
        EXPECT_EQ(antes[t], depois[t]) << t.toStdString();
    EXPECT_EQ(fixture->dm().MovimentoAberto(), aberto);
}

TEST_F(CopiaSeguranca, ACopiaDeOutroPeriodoNaoOAbreEODeixaComoEstava)
{
    const int outro = fixture->importaGerado(tempDir(), 80, 2, 2016);
    ASSERT_NE(outro, movimento);
    fixture->abre(movimento);
    const TDadosIdentificacao &ident = fixture->dm().ContextoAplicacao()->DadosIdentificacao();
    const auto identificacaoAberta = [&] { return std::make_pair(ident.Movimento, ident.IE); };
    const auto aberta = identificacaoAberta();
    ASSERT_EQ(aberta.first, movimento);
    const QMap<QString, QStringList> antes = todasAsLinhas();

    QString nome, msg;
    ASSERT_TRUE(copia->CriarCopia(outro, s("022016"), destino, nome, msg, true)) << msg.toStdString();
    // The archive holds the other period, while this one stays the open one.
    zip::ZipReader r(nome + s(".bkp"));
    QStringList campos;
    const QStringList movimentos = linhasDaEntrada(r, s("Movimento.cds"), &campos);
    ASSERT_EQ(movimentos.size(), 1);
    EXPECT_EQ(movimentos[0].section(QLatin1Char('|'), int(campos.indexOf(s("MOVIMENTO"))), int(campos.indexOf(s("MOVIMENTO")))),
              QString::number(outro));
    EXPECT_FALSE(linhasDaEntrada(r, s("IDENTIFICACAO.cds")).isEmpty());
    EXPECT_EQ(fixture->dm().MovimentoAberto(), movimento);
    EXPECT_EQ(identificacaoAberta(), aberta);
    const QMap<QString, QStringList> depois = todasAsLinhas();
    ASSERT_EQ(antes.keys(), depois.keys());
    for (const QString &t : antes.keys())
        EXPECT_EQ(antes[t], depois[t]) << t.toStdString();
}

TEST_F(CopiaSeguranca, OArquivoDoMesmoMinutoSoESubstituidoComPermissao)
{
    const QString nome = criaCopia();
    const QString arquivo = nome + s(".bkp");
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray primeiro = f.readAll();
    f.close();

    // Not replaced: the user said No.
    resposta = false;
    QString msg;
    bool ok = true;
    criaCopia(false, &msg, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(msg, s("Operação cancelada pelo usuário"));
    ASSERT_EQ(perguntas.size(), 1);
    EXPECT_EQ(perguntas[0], s("já existe uma arquivo com o mesmo nome em:\r") + QDir::toNativeSeparators(nome) + s("\rDeseja substituir?"));

    // Replaced when the user agrees, and without a question when told to overwrite.
    executa(s("update T110_PARTICIPANTE set T110_NOME = 'NOME NOVO' where T000_MOVIMENTO = :M"), {{"M", FbValue(movimento)}});
    resposta = true;
    criaCopia(false);
    EXPECT_EQ(perguntas.size(), 2);
    criaCopia(true);
    EXPECT_EQ(perguntas.size(), 2);
    zip::ZipReader r(arquivo);
    EXPECT_TRUE(linhasDaEntrada(r, s("PARTICIPANTE.cds")).join(QLatin1Char('\n')).contains(s("NOME NOVO")));
    EXPECT_EQ(QDir(destino).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(arquivo).fileName()});
    EXPECT_NE(primeiro.size(), 0);
}

//! One entry as its two headers describe it: the central directory's, and the local header it
//! points to.
struct TCabecalhosEntrada
{
    QString Nome;
    int Versao = 0, VersaoLocal = 0;
    int Flags = 0, FlagsLocal = 0;
    quint32 Crc = 0, CrcLocal = 0;
    quint32 Compactado = 0, CompactadoLocal = 0;
    quint32 Tamanho = 0, TamanhoLocal = 0;
    //! The extra field ids of each header.
    QList<int> Extras, ExtrasLocal;
};

//! Walks an archive's central directory and the local headers it points to; empty when the
//! directory cannot be walked.
std::vector<TCabecalhosEntrada> cabecalhos(const QByteArray &z)
{
    const auto u16 = [&](qsizetype p) { return int(quint8(z[p])) | int(quint8(z[p + 1])) << 8; };
    const auto u32 = [&](qsizetype p) { return quint32(u16(p)) | quint32(u16(p + 2)) << 16; };
    const auto extras = [&](qsizetype inicio, int tamanho) {
        QList<int> ids;
        for (qsizetype p = inicio; p + 4 <= inicio + tamanho; p += 4 + u16(p + 2))
            ids << u16(p);
        return ids;
    };
    const qsizetype fim = z.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (fim < 0 || fim + 22 > z.size())
        return {};
    std::vector<TCabecalhosEntrada> out;
    qsizetype p = qsizetype(u32(fim + 16));
    for (int i = 0; i < u16(fim + 10); ++i) {
        if (p + 46 > z.size() || u32(p) != 0x02014b50)
            return {};
        TCabecalhosEntrada e;
        const int nome = u16(p + 28), extra = u16(p + 30), comentario = u16(p + 32);
        const qsizetype local = qsizetype(u32(p + 42));
        if (local + 30 > z.size() || u32(local) != 0x04034b50)
            return {};
        e.Nome = QString::fromUtf8(z.mid(p + 46, nome));
        e.Versao = u16(p + 6);
        e.Flags = u16(p + 8);
        e.Crc = u32(p + 16);
        e.Compactado = u32(p + 20);
        e.Tamanho = u32(p + 24);
        e.Extras = extras(p + 46 + nome, extra);
        e.VersaoLocal = u16(local + 4);
        e.FlagsLocal = u16(local + 6);
        e.CrcLocal = u32(local + 14);
        e.CompactadoLocal = u32(local + 18);
        e.TamanhoLocal = u32(local + 22);
        e.ExtrasLocal = extras(local + 30 + u16(local + 26), u16(local + 28));
        out.push_back(e);
        p += 46 + nome + extra + comentario;
    }
    return out;
}

// Every entry of the archive of a period imported from a generated record file is a plain zip
// entry: both its headers give its sizes and checksum (no 64-bit fields, no data descriptor after
// the data), as the archives of the program's earlier versions and its peers are; the temporary
// area the entries were written through is left empty.
TEST_F(CopiaSeguranca, AsEntradasTemOsTamanhosNosCabecalhosSemCamposDe64Bits)
{
    const QString gerado = tempDir() + s("/copia_gerado");
    ASSERT_TRUE(QDir().mkpath(gerado));
    movimento = fixture->importaGerado(gerado, 400, 4, 2015);
    rodeiaOPeriodo();
    // One entry at a time passes through the temporary area: as each starts, its own file is the
    // only one of the area the program holds open (the files have no name to list).
    const QDir temporaria(fixture->pastas().dados + s("/Temp"));
    int iniciadas = 0;
    QStringList demais;
    copia->AoIniciarEntrada = [&](const QString &e) {
        ++iniciadas;
        QStringList arquivos;
        QDirIterator it(s("/proc/self/fd"), QDir::System | QDir::Files | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString alvo = QFile::symLinkTarget(it.next());
            if (alvo.startsWith(temporaria.path() + s("/copia-")))
                arquivos << alvo;
        }
        if (arquivos.size() != 1)
            demais << e + s(": ") + arquivos.join(s(", "));
    };
    QString nome, msg;
    ASSERT_TRUE(copia->CriarCopia(movimento, s("042015"), destino, nome, msg, false)) << msg.toStdString();
    const QString arquivo = nome + s(".bkp");
    EXPECT_EQ(iniciadas, int(copia->Entradas().size()));
    EXPECT_TRUE(demais.isEmpty()) << demais.join(s("\n")).toStdString();
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::vector<TCabecalhosEntrada> entradas = cabecalhos(f.readAll());
    ASSERT_EQ(entradas.size(), copia->Entradas().size());
    zip::ZipReader r(arquivo);
    for (const TCabecalhosEntrada &e : entradas) {
        SCOPED_TRACE(e.Nome.toStdString());
        EXPECT_FALSE(e.Extras.contains(0x0001)) << "central";
        EXPECT_FALSE(e.ExtrasLocal.contains(0x0001)) << "local";
        EXPECT_LT(e.Versao & 0xff, 45);
        EXPECT_LT(e.VersaoLocal, 45);
        EXPECT_EQ(e.Flags & 0x8, 0);
        EXPECT_EQ(e.FlagsLocal & 0x8, 0);
        EXPECT_EQ(e.CrcLocal, e.Crc);
        EXPECT_EQ(e.CompactadoLocal, e.Compactado);
        EXPECT_EQ(e.TamanhoLocal, e.Tamanho);
        EXPECT_NE(e.Tamanho, 0xffffffffu);
        EXPECT_EQ(qint64(e.Tamanho), r.readEntry(e.Nome).size());
    }
    EXPECT_FALSE(linhasDaEntrada(r, s("PARTICIPANTE.cds")).isEmpty());
    EXPECT_TRUE(temporaria.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        << temporaria.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(s(", ")).toStdString();
}

// The destination's disk fills while the archive is written (a small tmpfs, filled as the last
// entry starts): the user reads what to do, by the cause of the failure, and nothing is left.
TEST_F(CopiaSeguranca, DiscoQueEncheDuranteACopiaDizPorque)
{
    destino = tempDir() + s("/destino_tmpfs");
    ASSERT_TRUE(QDir().mkpath(destino));
    if (::mount("tmpfs", QFile::encodeName(destino).constData(), "tmpfs", 0, "size=16m,mode=0700") != 0)
        GTEST_SKIP() << "sem permissão para montar um tmpfs";
    struct Desmonta
    {
        QString pasta;
        ~Desmonta() { ::umount2(QFile::encodeName(pasta).constData(), MNT_DETACH); }
    } desmonta{destino};
    const QString ultima = copia->Entradas().back().Nome;
    copia->AoIniciarEntrada = [&](const QString &e) {
        if (e != ultima)
            return;
        QFile enchimento(destino + s("/enchimento"));
        ASSERT_TRUE(enchimento.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray bloco(64 * 1024, 'x');
        while (enchimento.write(bloco) == bloco.size()) {
        }
    };
    QString msg;
    bool ok = true;
    criaCopia(true, &msg, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(msg, s("Não há espaço em disco para a cópia de segurança. Libere espaço no disco da pasta de destino ou da pasta de "
                     "dados e faça a cópia novamente."));
    EXPECT_EQ(QDir(destino).entryList(QDir::Files | QDir::Hidden), QStringList{s("enchimento")});
    EXPECT_TRUE(QDir(fixture->pastas().dados + s("/Temp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(CopiaSeguranca, UmaFalhaNaUltimaEntradaMantemOArquivoAnterior)
{
    const QString nome = criaCopia();
    const QString arquivo = nome + s(".bkp");
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray antes = f.readAll();
    f.close();
    // A backup killed half way left its partial archive behind.
    const QString sobra = destino + s("/outro_periodo.bkp.parcial.Ab12Cd");
    {
        QFile lixo(sobra);
        ASSERT_TRUE(lixo.open(QIODevice::WriteOnly));
        lixo.write("PK\x03\x04 pela metade");
    }

    const QString ultima = copia->Entradas().back().Nome;
    copia->AoIniciarEntrada = [&](const QString &e) {
        if (e == ultima)
            throw EInOutError(s("Não há espaço livre no dispositivo"));
    };
    QString msg;
    bool ok = true;
    criaCopia(true, &msg, &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(msg.startsWith(s("Erro na compactação: \rArquivo (") + QDir::toNativeSeparators(arquivo) + s(") \rMensagem ("))) << msg.toStdString();
    EXPECT_TRUE(msg.contains(s("Não há espaço livre no dispositivo"))) << msg.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), antes);
    f.close();
    // Neither the leftover nor a partial archive of this backup stays, nor its temporary files.
    EXPECT_EQ(QDir(destino).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(arquivo).fileName()});
    EXPECT_TRUE(QDir(fixture->pastas().dados + s("/Temp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// Before it starts, a backup asks for room for its archive and for its largest table, which it
// writes whole into the data folder's Temp first: both on one disk when they share it, each on
// its own otherwise. A backup refused writes nothing; one with room is written, also when the
// tables' declared lengths alone would not fit.
TEST_F(CopiaSeguranca, OEspacoLivreContaOArquivoEAMaiorTabelaNaPastaTemporaria)
{
    // A folder whose name looks like a placeholder of the message stays as it is in it.
    destino = tempDir() + s("/destino %2 cheio");
    ASSERT_TRUE(QDir().mkpath(destino));
    fixture->escreveNotas(movimento, 20000);
    const QString temporaria = fixture->pastas().dados + s("/Temp");
    // What the backup really needs: the archive, and its largest entry whole in the temporary area.
    const QString arquivo = criaCopia() + s(".bkp");
    qint64 maior = 0, linhasTotal = 0;
    {
        zip::ZipReader r(arquivo);
        for (const QString &e : r.entryNames()) {
            maior = qMax(maior, r.entrySize(e));
            linhasTotal += linhasDaEntrada(r, e).size();
        }
    }
    ASSERT_GT(maior, qint64(2) << 20);
    ASSERT_TRUE(QFile::remove(arquivo));
    // The room the archive alone is given: a few dozen bytes a row.
    const qint64 soArquivo = (qint64(1) << 20) + linhasTotal * 64;
    const qint64 muito = qint64(1) << 40;

    enum TRecusa { Aceita, NoDisco, NoDestino, NaTemporaria };
    struct TCaso
    {
        const char *nome;
        bool mesmoDisco;
        qint64 livreDestino, livreTemporaria;
        TRecusa recusa;
    };
    const TCaso casos[] = {
        {"um disco com espaço para o arquivo, não para a maior tabela ao lado", true, soArquivo + maior - 1, 0,
         NoDisco},
        // Less than the notes' columns could take by their declared lengths: the table is measured.
        {"um disco com espaço para os dois", true, soArquivo + 2 * maior + (qint64(4) << 20), 0, Aceita},
        {"pasta temporária noutro disco, menor que a maior tabela", false, muito, maior - 1, NaTemporaria},
        // The room asked of the temporary area is near what it really holds.
        {"pasta temporária noutro disco com um quarto a mais que a maior tabela", false, muito, maior + maior / 4,
         Aceita},
        {"destino sem espaço, pasta temporária noutro disco com espaço", false, soArquivo - 1, muito, NoDestino},
        {"cada um no seu disco com espaço", false, soArquivo, 2 * maior + (qint64(4) << 20), Aceita},
        {"espaço que o sistema não informa", true, -1, 0, Aceita},
    };
    for (const TCaso &c : casos) {
        SCOPED_TRACE(c.nome);
        QStringList perguntadas;
        copia->Disco = [&](const QString &p) {
            perguntadas << p;
            if (p.startsWith(temporaria) && !c.mesmoDisco)
                return TDMCopiaSeguranca::TDisco{s("temporaria"), c.livreTemporaria};
            return TDMCopiaSeguranca::TDisco{s("destino"), c.livreDestino};
        };
        QString msg;
        bool ok = false;
        criaCopia(true, &msg, &ok);
        EXPECT_TRUE(perguntadas.contains(destino) && perguntadas.contains(temporaria))
            << perguntadas.join(s(", ")).toStdString();
        EXPECT_TRUE(QDir(temporaria).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        if (c.recusa == Aceita) {
            EXPECT_TRUE(ok) << msg.toStdString();
            EXPECT_TRUE(QFile::remove(arquivo));
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(QDir(destino).entryList(QDir::Files | QDir::Hidden).isEmpty()) << msg.toStdString();
        const QString livres = QString::number((c.recusa == NaTemporaria ? c.livreTemporaria : c.livreDestino) >> 20);
        const QRegularExpression forma(
            c.recusa == NaTemporaria
                ? s("^Não há espaço livre suficiente em %1 para a cópia temporária de cada tabela da cópia de "
                    "segurança: "
                    "são necessários cerca de (\\d+) MB e há %2 MB livres\\.$")
                      .arg(QRegularExpression::escape(QDir::toNativeSeparators(temporaria)), livres)
            : c.recusa == NoDisco ? s("^Não há espaço livre suficiente em %1 para a cópia de segurança: são "
                                      "necessários cerca de (\\d+) MB, "
                                      "com a cópia temporária de cada tabela em %2, e há %3 MB livres\\.$")
                                        .arg(QRegularExpression::escape(QDir::toNativeSeparators(destino)),
                                             QRegularExpression::escape(QDir::toNativeSeparators(temporaria)), livres)
                                  : s("^Não há espaço livre suficiente em %1 para a cópia de segurança: são "
                                      "necessários cerca de (\\d+) MB "
                                      "e há %2 MB livres\\.$")
                                        .arg(QRegularExpression::escape(QDir::toNativeSeparators(destino)), livres));
        const QRegularExpressionMatch m = forma.match(msg);
        ASSERT_TRUE(m.hasMatch()) << msg.toStdString();
        // The room asked covers what is really written, and not many times over.
        const qint64 pedido = m.captured(1).toLongLong() << 20;

        const qint64 real = c.recusa == NaTemporaria ? maior : c.recusa == NoDisco ? soArquivo + maior : soArquivo;
        EXPECT_GE(pedido, real);
        EXPECT_LE(pedido, 2 * real + (qint64(2) << 20));
    }
}

TEST_F(CopiaSeguranca, UmProcessoMortoNoMeioDaCopiaMantemOArquivoAnteriorEASobraSaiNaProxima)
{
    const QString nome = criaCopia();
    const QString arquivo = nome + s(".bkp");
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray antes = f.readAll();
    f.close();
    ASSERT_FALSE(antes.isEmpty());
    const QString ultima = copia->Entradas().back().Nome;

    // Another program backs the same period up into the same folder and name, and is killed
    // while its last entry starts.
    copia.reset();
    fixture->encerra();
    QProcess filho;
    const TPastasPrograma &p = fixture->pastas();
    filho.start(s(TAVIR_COPIA_SEGURANCA_INTERROMPIDA),
                {p.instalacao, p.dados, p.pastaTrava, QString::number(movimento), s("032015"), destino, ultima});
    ASSERT_TRUE(filho.waitForStarted(30000));
    QByteArray saida;
    while (!saida.contains("copiando") && filho.state() == QProcess::Running)
        if (filho.waitForReadyRead(120000))
            saida += filho.readAllStandardOutput();
    ASSERT_TRUE(saida.contains("copiando " + ultima.toUtf8())) << saida.constData() << filho.readAllStandardError().constData();
    // The entries before it are being written beside the archive, not over it.
    const QStringList sobras = QDir(destino).entryList({s("*.bkp.parcial*")}, QDir::Files | QDir::Hidden);
    EXPECT_EQ(sobras.size(), 1) << sobras.join(s(", ")).toStdString();
    filho.kill(); // SIGKILL, and nothing when the child has already ended
    ASSERT_TRUE(filho.waitForFinished(30000));
    EXPECT_EQ(filho.exitStatus(), QProcess::CrashExit);

    fixture->inicia();
    copia = std::make_unique<TDMCopiaSeguranca>(fixture->dm());
    copia->Relogio = [] { return QDateTime(QDate(2026, 12, 17), QTime(10, 30, 15)); };
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), antes);
    f.close();
    EXPECT_EQ(QDir(destino).entryList({s("*.bkp.parcial*")}, QDir::Files | QDir::Hidden), sobras);

    // The next backup clears what the killed one left and writes the archive whole.
    EXPECT_EQ(criaCopia(true), nome);
    EXPECT_EQ(QDir(destino).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(arquivo).fileName()});
    EXPECT_TRUE(QDir(p.dados + s("/Temp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    zip::ZipReader r(arquivo);
    EXPECT_EQ(r.entryNames().size(), int(copia->Entradas().size()));
    EXPECT_EQ(linhasDaEntrada(r, s("Movimento.cds")).size(), 1);
}

TEST_F(CopiaSeguranca, UmPeriodoQueNaoExisteOuUmaPastaQueNaoExisteFalhamComAMensagem)
{
    QString nome, msg;
    EXPECT_FALSE(copia->CriarCopia(424242, s("032015"), destino, nome, msg, true));
    EXPECT_TRUE(msg.contains(s("424242"))) << msg.toStdString();
    msg.clear();
    EXPECT_FALSE(copia->CriarCopia(movimento, s("032015"), destino + s("/nao/existe"), nome, msg, true));
    EXPECT_TRUE(msg.startsWith(s("Erro na compactação: "))) << msg.toStdString();
}

TEST_F(CopiaSeguranca, OPedidoDeParadaAvisaUmaVezEACopiaSegue)
{
    QStringList avisos;
    fixture->dm().OnMensagem = [&](TTipoMensagem, const QString &t) { avisos.append(t); };
    fixture->dm().parou = true;
    criaCopia();
    EXPECT_EQ(avisos, QStringList{s("Após a realização desse registro o processo será parado.")});
    EXPECT_FALSE(fixture->dm().parou);
}

TEST_F(CopiaSeguranca, OsModelosTemOsCamposDoBancoESemLinhas)
{
    rodeiaOPeriodo();
    copia->CriarCdsLimpos();
    const QDir pasta(copia->PastaModelos());
    EXPECT_TRUE(pasta.path().endsWith(s("/dados/Dados/cdsLimpos/AtoCotepe"))) << pasta.path().toStdString();
    const QString nome = criaCopia();
    zip::ZipReader r(nome + s(".bkp"));
    const std::vector<TEntradaCopia> entradas = copia->Entradas();
    QStringList arquivos = pasta.entryList(QDir::Files);
    arquivos.sort();
    EXPECT_EQ(arquivos.size(), int(entradas.size()));
    for (const TEntradaCopia &e : entradas) {
        SCOPED_TRACE(e.Nome.toStdString());
        TClientDataSet modelo(QStringLiteral("cdsModelo"));
        modelo.LoadFromFile(pasta.filePath(e.Nome));
        QStringList camposModelo;
        for (int i = 0; i < modelo.FieldCount(); ++i)
            camposModelo.append(modelo.Fields(i).FieldName());
        QStringList camposArquivo;
        linhasDaEntrada(r, e.Nome, &camposArquivo);
        EXPECT_EQ(camposModelo, camposArquivo);
        EXPECT_EQ(modelo.RecordCount(), e.Nome == s("ControleVersao.cds") ? 1 : 0);
    }
}

TEST(DiretorioTemConteudo, SoUmaPastaComAlgoDentro)
{
    const QString raiz = tempDir() + s("/conteudo");
    QDir().mkpath(raiz + s("/vazia"));
    QDir().mkpath(raiz + s("/com_oculto"));
    QDir().mkpath(raiz + s("/com_pasta/sub"));
    QFile(raiz + s("/com_oculto/.x")).open(QIODevice::WriteOnly);
    const std::pair<const char *, bool> casos[] = {
        {"/vazia", false}, {"/nao_existe", false}, {"/com_oculto", true}, {"/com_pasta", true}};
    for (const auto &[pasta, esperado] : casos)
        EXPECT_EQ(TDMCopiaSeguranca::DiretorioTemConteudo(raiz + QString::fromLatin1(pasta)), esperado) << pasta;
}

} // namespace
} // namespace tavir::test
