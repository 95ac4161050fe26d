#include "tools/gera_registros/gera_registros.h"

#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "platform/text/win1252.h"
#include "rules/inscricao_estadual.h"
#include "tools/testsupport/test_support.h"
#include "util/check_digits.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

namespace tavir {
namespace {

QByteArray bytesDe(const TOpcoesGeracaoRegistros &pOpcoes)
{
    QByteArray tudo;
    geraRegistros(pOpcoes, [&](QByteArrayView pLinha) {
        tudo += pLinha;
        tudo += '\n';
    });
    return tudo;
}

// The fields of a line between its first and last "|".
QStringList camposDe(const QString &pLinha) { return pLinha.mid(1, pLinha.size() - 2).split(QLatin1Char('|')); }

TEST(GeraRegistros, MesmaSementeMesmosBytesOutraSementeOutroConteudo)
{
    TOpcoesGeracaoRegistros a;
    a.QtdLinhas = 3000;
    a.Semente = 7;
    TOpcoesGeracaoRegistros b = a;
    b.Semente = 8;
    EXPECT_EQ(bytesDe(a), bytesDe(a));
    EXPECT_NE(bytesDe(a), bytesDe(b));
}

TEST(GeraRegistros, QuantidadeDeLinhasPertoDaPedida)
{
    const struct
    {
        qint64 pedidas;
        qint64 minimo, maximo;
    } casos[] = {{1, 35, 60}, {60, 40, 70}, {1000, 970, 1000}, {50000, 49900, 50000}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.pedidas);
        TOpcoesGeracaoRegistros o;
        o.QtdLinhas = c.pedidas;
        qint64 contadas = 0;
        const TResumoGeracaoRegistros r = geraRegistros(o, [&](QByteArrayView) { ++contadas; });
        EXPECT_EQ(r.QtdLinhas, contadas);
        EXPECT_GE(contadas, c.minimo);
        EXPECT_LE(contadas, c.maximo);
        EXPECT_GE(r.QtdDocumentos, 1);
    }
}

TEST(GeraRegistros, LinhasTemOsCamposDoLeiauteEOsContadoresConferem)
{
    TContextoZET ctx;
    ASSERT_TRUE(ctx.carregarContextoTxt(QString::fromUtf8(TAVIR_CONTEXTO_RGV_PLANO)));
    TOpcoesGeracaoRegistros o;
    o.QtdLinhas = 5000;
    o.Semente = 3;
    const QStringList linhas = geraListaRegistros(o);
    ASSERT_FALSE(linhas.isEmpty());

    QHash<QString, qint64> porRegistro, porBloco;
    QHash<QString, qint64> declaradoRegistro, declaradoBloco;
    qint64 declaradoTotal = -1;
    QSet<QString> participantes, itens, participantesUsados, itensUsados;
    for (qsizetype i = 0; i < linhas.size(); ++i) {
        const QString &l = linhas[i];
        SCOPED_TRACE(l.toStdString());
        ASSERT_TRUE(l.startsWith(QLatin1Char('|')) && l.endsWith(QLatin1Char('|')));
        const QStringList c = camposDe(l);
        TRegistroZET *reg = ctx.Registros().getByIdRegistro(c[0]);
        ASSERT_NE(reg, nullptr);
        EXPECT_EQ(c.size(), reg->CamposCount());
        ++porRegistro[c[0]];
        ++porBloco[c[0].left(1)];
        if (c[0] == QLatin1String("9900"))
            declaradoRegistro[c[1]] = c[2].toLongLong();
        else if (c[0].endsWith(QLatin1String("990")))
            declaradoBloco[c[0].left(1)] = c[1].toLongLong();
        else if (c[0] == QLatin1String("9999"))
            declaradoTotal = c[1].toLongLong();
        else if (c[0] == QLatin1String("0150"))
            participantes.insert(c[1]);
        else if (c[0] == QLatin1String("0200"))
            itens.insert(c[1]);
        else if (c[0] == QLatin1String("C020"))
            participantesUsados.insert(c[3]);
        else if (c[0] == QLatin1String("C300"))
            itensUsados.insert(c[2]);
    }
    EXPECT_EQ(linhas.first().left(6), QStringLiteral("|0000|"));
    EXPECT_EQ(linhas.last().left(6), QStringLiteral("|9999|"));
    EXPECT_EQ(declaradoTotal, linhas.size());
    EXPECT_EQ(declaradoRegistro.size(), porRegistro.size());
    for (auto it = porRegistro.cbegin(); it != porRegistro.cend(); ++it)
        EXPECT_EQ(declaradoRegistro.value(it.key()), it.value()) << it.key().toStdString();
    for (auto it = porBloco.cbegin(); it != porBloco.cend(); ++it)
        EXPECT_EQ(declaradoBloco.value(it.key()), it.value()) << it.key().toStdString();
    // Every listed participant and item is used by some document, and nothing unlisted is used.
    EXPECT_EQ(participantes, participantesUsados);
    EXPECT_EQ(itens, itensUsados);
}

TEST(GeraRegistros, ArquivoComAQuebraPedidaEmWindows1252)
{
    const struct
    {
        TQuebraLinhaRegistros quebra;
        QByteArray texto;
    } casos[] = {{TQuebraLinhaRegistros::CRLF, "\r\n"}, {TQuebraLinhaRegistros::LF, "\n"}, {TQuebraLinhaRegistros::CR, "\r"}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.texto.toHex().toStdString());
        TOpcoesGeracaoRegistros o;
        o.QtdLinhas = 200;
        o.Quebra = c.quebra;
        const QString caminho = QDir(test::tempDir()).filePath(QStringLiteral("registros.txt"));
        const TResumoGeracaoRegistros r = geraArquivoRegistros(caminho, o);
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_EQ(bytes.size(), r.QtdBytes);
        EXPECT_EQ(bytes.count(c.texto), r.QtdLinhas);
        EXPECT_TRUE(bytes.endsWith("|" + c.texto));
        // The file is the list's lines, encoded in Windows-1252 ("ç", "ã" as single bytes).
        QByteArray esperado;
        for (const QString &l : geraListaRegistros(o))
            esperado += text::toWin1252(l) + c.texto;
        EXPECT_EQ(bytes, esperado);
        EXPECT_TRUE(bytes.contains("Jo\xE3o") || bytes.contains("\xE7\xE3o"));
        EXPECT_FALSE(bytes.contains("\xC3"));
    }
}

TEST(GeraRegistros, InscricoesCnpjECpfValidos)
{
    const char *ufs[] = {"DF", "GO", "SP", "RJ", "MG", "PR", "SC", "RS", "BA", "CE", "AM", "PA", "MS", "MT", "ES"};
    for (const char *uf : ufs)
        for (quint64 n = 0; n < 20; ++n) {
            const QString ie = geraInscricaoEstadual(QString::fromLatin1(uf), n);
            SCOPED_TRACE(std::string(uf) + " " + ie.toStdString());
            EXPECT_TRUE(validaInscricaoEstadual(QString::fromLatin1(uf), ie));
        }
    EXPECT_TRUE(geraInscricaoEstadual(QStringLiteral("PE"), 1).isEmpty());
    for (quint64 n = 0; n < 50; ++n) {
        const QString cnpj = geraCNPJ(n), cpf = geraCPF(n);
        EXPECT_EQ(cnpj.size(), 14);
        EXPECT_TRUE(validaCNPJ(cnpj)) << cnpj.toStdString();
        EXPECT_EQ(cpf.size(), 11);
        EXPECT_TRUE(validaCPF(cpf)) << cpf.toStdString();
    }
}

} // namespace
} // namespace tavir
