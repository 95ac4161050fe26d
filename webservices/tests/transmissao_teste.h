#pragma once

// What the delivery tests share: a period of a real database with the capsules of its two states
// built by the media code (signed by the stand-in signer), the state settings pointing at the
// loopback server, and readers of the transmission list and of the server's requests.

#include "database/datamodules/dm.h"
#include "database/tests/banco_vazio_teste.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "media/tests/capsula_teste.h"
#include "platform/dataset/client_data_set.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/fixture_transmissao/fixture_transmissao.h"
#include "tools/testsupport/servidor_ws.h"
#include "util/file_routines.h"
#include "util/string_cipher.h"
#include "platform/paths/app_paths.h"
#include "webservices/transmissao.h"
#include "webservices/transmissao_rux.h"

#include <QXmlStreamReader>

namespace tavir::test {

//! config_uf.ini in the data folder, enciphered, from its clear text.
inline void gravaConfigUf(const QByteArray &texto)
{
    const QString arquivo = AppPaths::userDataDir() + QStringLiteral("/config_uf.ini");
    gravaArquivo(arquivo, texto);
    cifraArquivo(arquivo);
}

//! ServicosExternos.ini in the data folder, owner only.
inline void gravaServicosExternos(const QByteArray &texto)
{
    const QString arquivo = AppPaths::userDataDir() + QStringLiteral("/ServicosExternos.ini");
    gravaArquivo(arquivo, texto);
    QFile::setPermissions(arquivo, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

//! The transmission library in the data folder, where the program looks first.
inline void copiaBiblioteca(const QString &pOrigem)
{
    const QString destino = AppPaths::userDataDir() + QStringLiteral("/libKestrelWS.so");
    QFile::remove(destino);
    ASSERT_TRUE(QFile::copy(pOrigem, destino)) << pOrigem.toStdString();
}

//! One request the server received: its path, operation and message text.
struct PedidoRecebido
{
    QString caminho, operacao, mensagem;
};

inline QList<PedidoRecebido> pedidosRecebidos(const ServidorWsTeste &pServidor)
{
    QList<PedidoRecebido> lista;
    for (const QByteArray &bruto : pServidor.pedidos()) {
        PedidoRecebido p;
        p.caminho = QString::fromUtf8(bruto.left(bruto.indexOf('\n')).split(' ').value(1));
        QXmlStreamReader r(bruto.mid(bruto.indexOf("\r\n\r\n") + 4));
        int nivel = 0;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement()) {
                ++nivel;
                if (nivel == 3)
                    p.operacao = r.name().toString();
                else if (nivel == 4 && r.name() == QLatin1String("mensagemXML"))
                    p.mensagem = r.readElementText(), --nivel;
            } else if (r.isEndElement()) {
                --nivel;
            }
        }
        lista.append(p);
    }
    return lista;
}

//! The text of the first element of that name in a message.
inline QString elemento(const QString &pXml, const QString &pNome)
{
    QXmlStreamReader r(pXml);
    while (!r.atEnd())
        if (r.readNext() == QXmlStreamReader::StartElement && r.name() == pNome)
            return r.readElementText(QXmlStreamReader::IncludeChildElements);
    return QString();
}

class TransmissaoTeste : public CapsulaTeste
{
protected:
    void SetUp() override
    {
        CapsulaTeste::SetUp();
        servidor = std::make_unique<ServidorWsTeste>();
        ASSERT_GT(servidor->porta(), 0);
        copiaBiblioteca(s(TAVIR_KESTREL_WS));
        gravaServicosExternos("[Conexao]\nArquivoCA=" + certificadosTeste().ca.toUtf8() +
                              "\nTempoConexao=5\nTempoTotal=3\nBytesPorSegundo=100000000\n");
        configura(s("W"), s("W"));
        if (!periodoDasRegrasDeTeste())
            return;
        static int n = 0;
        raiz = tmp(QStringLiteral("periodo_%1").arg(++n));
        // The empty database is made once per build and copied.
        fixture = std::make_unique<fixture::TFixtureTransmissao>(raiz, s(TAVIR_CONTEXTO_RGV_CIFRADO),
                                                                 fixture::TAmbienteImportacao::semBanco);
        fixture::iniciaGuardado(
            *fixture, QStringLiteral("base_vazia"),
            [](const QString &arquivo, const std::vector<LayoutTable> &tabelas) { criaBancoVazio(arquivo, tabelas); });
    }

    //! False where the test makes its fixture under rules of its own, after this set-up.
    virtual bool periodoDasRegrasDeTeste() const { return true; }

    void TearDown() override
    {
        fixture.reset();
        servidor.reset();
        CapsulaTeste::TearDown();
    }

    //! config_uf.ini: the own state AL identified by certificate, BA and SE by login and
    //! certificate, each at its own path of the server.
    void configura(const QString &pMecanismoAL, const QString &pMecanismoBA, const QString &pWsdlAL = s("desc"))
    {
        const auto secao = [this](const char *uf, const QString &mecanismo, const char *identificacao, const QString &wsdl) {
            return "[" + QByteArray(uf) + "]\r\nMECANISMO_TRANSMISSAO=" + mecanismo.toUtf8() + "\r\nMECANISMO_IDENTIFICACAO=" +
                   identificacao + "\r\nWEBSERVICE_WSDL=" + wsdl.toUtf8() + "\r\nWEBSERVICE_URL=" +
                   servidor->url(s("/ws/") + QLatin1String(uf)).toUtf8() + "\r\nWEBSERVICE_SOAPACTION=urn:tavir\r\n";
        };
        gravaConfigUf(secao("AL", pMecanismoAL, "C", pWsdlAL) + secao("BA", pMecanismoBA, "L", s("desc")) +
                      secao("SE", s("W"), "C", s("desc")));
    }

    //! The period with the capsules of AL (own state) and BA; the signed bytes are kept.
    void preparaPeriodo(const fixture::TPeriodoTransmissao &pPeriodo = {})
    {
        fixture->periodo(pPeriodo);
        for (const QString &uf : {pPeriodo.ufOrigem, pPeriodo.ufSubstituta}) {
            if (uf.isEmpty())
                continue;
            const QString c = gera(true, s("DeSTDA_") + uf);
            capsulas[uf] = c;
            assinadas[uf] = leArquivo(c);
            TReciboCapsulaTAVIR r;
            r.setValor(TReciboCapsulaTAVIR::Geracao_PROTOCOLO, protocolo);
            r.setValor(TReciboCapsulaTAVIR::Geracao_RECIBO, recibo);
            geracoes[uf] = fixture->geracao(pPeriodo.movimento, uf, uf == pPeriodo.ufOrigem ? 0 : geracoes.value(pPeriodo.ufOrigem),
                                            c, r.serialize(s("1.0.0.0"), s("2024.1")));
        }
        abreLista();
    }

    //! Another substitute state with its capsule.
    void substitutaExtra(const QString &uf, const QString &ie)
    {
        fixture->executa({QStringLiteral("insert into T121_INSCRICOESSUBSTITUTAS (T000_MOVIMENTO, T001_SEQUENCIAL, T121_UF, "
                                         "T121_IE_ST) values (1, 2, '%1', '%2')").arg(uf, ie),
                          QStringLiteral("insert into INSCRICOESSUBSTITUTAS (CONTRIBUINTE, UF, IE_ST) values (1, '%1', '%2')").arg(uf, ie)});
        const QString c = gera(true, s("DeSTDA_") + uf);
        capsulas[uf] = c;
        assinadas[uf] = leArquivo(c);
        geracoes[uf] = fixture->geracao(1, uf, geracoes.value(s("AL")), c, QString());
        abreLista();
    }

    void abreLista()
    {
        TClientDataSet &l = fixture->consultas().cdsTransmissao;
        l.Close();
        for (int i = 0; i < l.Params().Count(); ++i)
            l.Params().Items(i).setValue(FbValue(1));
        l.Open();
    }

    //! The authorisation reply of a state.
    void autoriza(const QString &uf, int cod, const QString &protocolo = s("P20240405000012345678"),
                  const QString &dataInicio = s("2024-04-05T08:09:10"))
    {
        QByteArray xml = "<corpo><retorno><cod>" + QByteArray::number(cod) + "</cod><msg>Autorização " +
                         QByteArray(cod == 0 ? "concedida" : "negada") + "</msg></retorno>";
        if (!dataInicio.isEmpty())
            xml += "<dataInicio>" + dataInicio.toUtf8() + "</dataInicio>";
        if (!protocolo.isEmpty())
            xml += "<protTransmissao>" + protocolo.toUtf8() + "</protTransmissao>";
        servidor->cenario(s("/ws/") + uf + s("@autorizarTransmissaoDocumento"), s("operacao=autorizarTransmissaoDocumento"),
                          xml + "</corpo>");
    }

    //! The transmission reply of a state: scenario keys and reply text.
    void transmissao(const QString &uf, const QString &chaves, const QByteArray &xml)
    {
        servidor->cenario(s("/ws/") + uf + s("@transmitirDocumento"), chaves, xml);
    }
    void aceita(const QString &uf)
    {
        transmissao(uf, s("operacao=transmitirDocumento"),
                    "<corpo><retorno><cod>0</cod><msg>Recebido</msg></retorno><dataInicio>2024-04-05T08:10:11</dataInicio>"
                    "<dataFim>2024-04-05T08:10:12</dataFim></corpo>");
    }

    //! SITUACAO and OBSERVACAO of a state's row, "|"-joined.
    QString linha(const QString &uf)
    {
        TClientDataSet &l = fixture->consultas().cdsTransmissao;
        for (l.First(); !l.Eof(); l.Next())
            if (l.FieldByName(s("UF")).AsString().trimmed() == uf)
                return l.FieldByName(s("SITUACAO")).AsString().trimmed() + QLatin1Char('|') +
                       l.FieldByName(s("OBSERVACAO")).AsString().trimmed();
        return QString();
    }

    //! Runs the transmission; the raised message, or empty.
    QString executa()
    {
        TTransmissao t(fixture->dm(), fixture->consultas());
        TTransmissaoRUX rux(fixture->dm(), fixture->consultas());
        rux.Relogio = [] { return QDateTime(QDate(2024, 4, 2), QTime(10, 5, 7)); };
        t.TransmissaoRUX = &rux;
        t.OnStatus = [this](const QString &texto) {
            if (aoStatus)
                aoStatus(texto);
        };
        t.OnInformaLogin = [this](QString &login, QString &senha, const QString &uf) {
            dialogos << uf;
            login = loginDigitado;
            senha = senhaDigitada;
            return respostaDialogo;
        };
        try {
            t.RealizarTransmissao(1);
        } catch (const TavirError &e) {
            return e.message();
        }
        return QString();
    }

    QString transmissoes(const QString &uf)
    {
        return fixture->consulta(QStringLiteral("select count(*) from TRANSMISSAO where CODIGO_GERACAO = %1").arg(geracoes.value(uf))).value(0);
    }
    QString copia(const QString &uf)
    {
        const QFileInfo i(capsulas.value(uf));
        return i.absolutePath() + s("/Copia_") + i.fileName();
    }

    std::unique_ptr<ServidorWsTeste> servidor;
    std::unique_ptr<fixture::TFixtureTransmissao> fixture;
    QString raiz;
    QMap<QString, QString> capsulas;
    QMap<QString, QByteArray> assinadas;
    QMap<QString, int> geracoes;
    QStringList dialogos;
    QString loginDigitado = s("contador.ba");
    QString senhaDigitada = s("s3nh@-digitada");
    int respostaDialogo = 1;
    //! Called with each progress text of the run (a test acts between its steps).
    std::function<void(const QString &)> aoStatus;
};

} // namespace tavir::test
