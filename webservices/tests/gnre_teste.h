#pragma once

// What the GNRE tests share: a period of a real database with its identification, batches and
// guides written by hand, the GNRE library in the data folder pointed at the loopback server, the
// service's replies and result lines, and readers of the rows.

#include "database/datamodules/dm.h"
#include "database/tests/banco_vazio_teste.h"
#include "platform/dataset/client_data_set.h"
#include "platform/paths/app_paths.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/fixture_transmissao/fixture_transmissao.h"
#include "tools/testsupport/servidor_ws.h"
#include "tools/testsupport/test_support.h"
#include "util/text_routines.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <memory>

namespace tavir::test {

inline QString sg(const char *t)
{
    return QString::fromUtf8(t);
}

//! A guide result line: type "1", sequence, situation and favoured state, the rest blank.
inline QString linhaGuia(int pSequencia, const QString &pSituacao, const QString &pUF)
{
    return completaBrancosDireita(QStringLiteral("1%1").arg(pSequencia, 4, 10, QLatin1Char('0')) + pSituacao + pUF, 1224);
}

//! A rejection reason line: type "2", sequence, field (30), code (3), description (355).
inline QString linhaMotivo(int pSequencia, const QString &pCampo, int pCodigo, const QString &pDescricao)
{
    return QStringLiteral("2%1").arg(pSequencia, 4, 10, QLatin1Char('0')) + completaBrancosDireita(pCampo, 30) +
           QStringLiteral("%1").arg(pCodigo, 3, 10, QLatin1Char('0')) + completaBrancosDireita(pDescricao, 355);
}

//! The reply to a batch request; pRecibo false leaves "ns1:recibo" out.
inline QByteArray retornoLote(const QString &pCodigo, const QString &pDescricao, bool pRecibo = true,
                              const QString &pNumero = sg("1234567890"), const QString &pDataHora = sg("2024-04-02 10:15:30"),
                              const QString &pTempo = sg("3000"), const QString &pPrefixo = sg("ns1:"))
{
    const QString p = pPrefixo;
    QString t = QStringLiteral("<%1TRetLote_GNRE xmlns:ns1=\"http://www.gnre.pe.gov.br\"><%1ambiente>1</%1ambiente>"
                               "<%1situacaoRecepcao><%1codigo>%2</%1codigo><%1descricao>%3</%1descricao></%1situacaoRecepcao>")
                    .arg(p, pCodigo, pDescricao);
    if (pRecibo)
        t += QStringLiteral("<%1recibo><%1numero>%2</%1numero><%1dataHoraRecibo>%3</%1dataHoraRecibo>"
                            "<%1tempoEstimadoProc>%4</%1tempoEstimadoProc></%1recibo>")
                 .arg(p, pNumero, pDataHora, pTempo);
    return (t + QStringLiteral("</%1TRetLote_GNRE>").arg(p)).toUtf8();
}

//! The reply to a batch-result query; a null pResultado leaves "ns1:resultado" out.
inline QByteArray resultadoLote(const QString &pCodigo, const QString &pDescricao, const QString &pResultado = QString(),
                                const QString &pNumero = sg("1234567890"))
{
    QString t = QStringLiteral("<ns1:TResultLote_GNRE xmlns:ns1=\"http://www.gnre.pe.gov.br\"><ns1:ambiente>1</ns1:ambiente>"
                               "<ns1:numeroRecibo>%1</ns1:numeroRecibo><ns1:situacaoProcess><ns1:codigo>%2</ns1:codigo>"
                               "<ns1:descricao>%3</ns1:descricao></ns1:situacaoProcess>")
                    .arg(pNumero, pCodigo, pDescricao);
    if (!pResultado.isNull())
        t += QStringLiteral("<ns1:resultado>") + pResultado.toHtmlEscaped() + QStringLiteral("</ns1:resultado>");
    return (t + QStringLiteral("</ns1:TResultLote_GNRE>")).toUtf8();
}

//! One request the server received: its operation and the texts of its envelope.
struct PedidoGNRE
{
    QString operacao, versao, ambiente, mensagem;
};

inline QList<PedidoGNRE> pedidosGNRE(const ServidorWsTeste &pServidor)
{
    QList<PedidoGNRE> lista;
    for (const QByteArray &bruto : pServidor.pedidos()) {
        PedidoGNRE p;
        QXmlStreamReader r(bruto.mid(bruto.indexOf("\r\n\r\n") + 4));
        int nivel = 0;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement()) {
                ++nivel;
                if (nivel == 3) {
                    p.operacao = r.name().toString();
                } else if (nivel == 4) {
                    const QString nome = r.name().toString();
                    const QString texto = r.readElementText();
                    --nivel;
                    if (nome == QLatin1String("versaoDados"))
                        p.versao = texto;
                    else if (nome == QLatin1String("ambiente"))
                        p.ambiente = texto;
                    else if (nome == QLatin1String("mensagemXML"))
                        p.mensagem = texto;
                }
            } else if (r.isEndElement()) {
                --nivel;
            }
        }
        lista.append(p);
    }
    return lista;
}

//! A period (1, March 2024) of a real database with its identification.
class GnreBancoTeste : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int n = 0;
        raiz = QDir(tempDir()).filePath(QStringLiteral("gnre_%1").arg(++n));
        fixture = std::make_unique<fixture::TFixtureTransmissao>(raiz, sg(TAVIR_CONTEXTO_RGV_CIFRADO),
                                                                 fixture::TAmbienteImportacao::semBanco);
        fixture::iniciaGuardado(
            *fixture, QStringLiteral("base_vazia"),
            [](const QString &arquivo, const std::vector<LayoutTable> &tabelas) { criaBancoVazio(arquivo, tabelas); });
        fixture::TPeriodoTransmissao p;
        p.ufSubstituta.clear();
        fixture->periodo(p);
        identificacao(sg("'5704000'"), sg("'8233214455'"));
    }

    void TearDown() override { fixture.reset(); }

    TDM &dm() { return fixture->dm(); }

    //! The identification's address; CEP and telephone as SQL literals (or null).
    void identificacao(const QString &pCep, const QString &pFone)
    {
        fixture->executa({QStringLiteral("update T101_IDENTIFICACAO set T101_END = 'Rua do Comércio, 100', "
                                         "T101_COD_MUN = 2704302, T101_CEP = %1, T101_FONE = %2 where T000_MOVIMENTO = 1")
                              .arg(pCep, pFone)});
    }

    //! A batch of the period.
    void lote(int pCodigo, int pSituacao, qint64 pRecibo = 0, const QString &pResultado = QString())
    {
        fixture->executa({QStringLiteral("insert into LOTE (CODIGO_LOTE, NUMERO_RECIBO, DATAHORA_LOTE, CODIGO_SITUACAORECEPCAO, "
                                         "DESCRICAO_SITUACAORECEPCAO, AMBIENTE_GNRE, RESULTADO, MOVIMENTO) values (%1, %2, "
                                         "'2024-04-01 09:00:00', %3, 'Situação inicial', 1, %4, 1)")
                              .arg(pCodigo)
                              .arg(pRecibo > 0 ? QString::number(pRecibo) : sg("null"))
                              .arg(pSituacao)
                              .arg(pResultado.isNull() ? sg("null") : QLatin1Char('\'') + pResultado + QLatin1Char('\''))});
    }

    //! A guide of a batch in situation 8.
    void guia(int pLote, int pCodigo, const QString &pUF, const QString &pValor = sg("150.5"))
    {
        fixture->executa({QStringLiteral("insert into GUIA (CODIGO_GUIA, CODIGO_SITUACAO, DESCRICAO_SITUACAO, DATA_PAGAMENTO, "
                                         "DATA_VENCIMENTO, VALOR_PRINCIPAL, CODIGO_LOTE, UF_FAVORECIDA, "
                                         "TIPO_IDENTIFICACAO_EMITENTE, RECEITA, MOVIMENTO) values (%1, 8, 'Aguardando Transmissão', "
                                         "'2024-04-10', '2024-04-15', %2, %3, '%4', 1, 100145, 1)")
                              .arg(pCodigo)
                              .arg(pValor)
                              .arg(pLote)
                              .arg(pUF)});
    }

    //! cdsLote over the period's batches, as the form loads it.
    void abreLotes()
    {
        dm().cdsLote.Close();
        dm().Lote.sqlds.Close();
        dm().Lote.sqlds.ParamByName(QStringLiteral("movimento")).setValue(FbValue(1));
        dm().cdsLote.Open();
    }

    QString valor(const QString &pSql)
    {
        const QStringList l = fixture->consulta(pSql);
        return l.isEmpty() ? sg("<nenhuma linha>") : l.first();
    }

    QStringList linhas(const QString &pSql) { return fixture->consulta(pSql); }

    //! True when every row of the table of the period carries the checksum of its values.
    bool checksumsConferem(const QString &pTabela)
    {
        TClientDataSet &w = dm().cdsWork;
        w.Close();
        w.setCommandText(QStringLiteral("select * from %1 where MOVIMENTO = 1").arg(pTabela));
        w.Open();
        bool ok = !w.Eof();
        for (w.First(); !w.Eof(); w.Next())
            ok = ok && w.FieldByName(QStringLiteral("CHECKREG")).AsString() == TDM::calcCheck(w);
        w.Close();
        return ok;
    }

    QString raiz;
    std::unique_ptr<fixture::TFixtureTransmissao> fixture;
};

} // namespace tavir::test
