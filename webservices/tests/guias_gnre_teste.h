#pragma once

// What the tests of the GNRE guide form share: the period of the GNRE tests with its DA and ST
// totals and substitute registrations, the per-state settings of all 27 states, the loopback
// server behind the GNRE library and the download address, and a PDF made by the test.

#include "webservices/gnre/guias_gnre.h"
#include "webservices/tests/gnre_teste.h"
#include "webservices/tests/transmissor_teste.h"

#include "database/datamodules/dm_consultas_pesquisa.h"

#include <QBuffer>
#include <QMap>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace tavir::test {

//! A one-page PDF with a line of text.
inline QByteArray pdfTeste(const QString &pTexto = QStringLiteral("Guia GNRE de teste"))
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        QPainter p(&pdf);
        p.drawText(200, 200, pTexto);
    }
    return bytes;
}

class GuiasGnreTeste : public GnreBancoTeste
{
protected:
    void SetUp() override
    {
        GnreBancoTeste::SetUp();
        servidor = std::make_unique<ServidorWsTeste>();
        ASSERT_GT(servidor->porta(), 0);
        copiaBiblioteca(sg(TAVIR_KESTREL_GNRE), QStringLiteral("libKestrelGNRE.so"));
        servicosExternos(certificadosTeste().ca);
        gravaProxy(false, QString(), QString(), QString(), QString());
        dm().CancelarOperacaoGNRE = false;
        // The data folder outlives the test: no PDF of an earlier one.
        QDir(pastaGuias()).removeRecursively();
        urlDownload = servidor->url(sg("/gnre_download/"));
        configuracao();
        // The period's totals: DA of 10 and the substitute registrations, none with a value yet.
        fixture->executa({sg("delete from TA02_GIEFSTDASTTOTALUF"), sg("delete from T544_GIEFSTDAST"), sg("delete from T540_GIEFSTDADA"),
                          sg("delete from T121_INSCRICOESSUBSTITUTAS"),
                          sg("insert into T544_GIEFSTDAST (T000_MOVIMENTO, T001_SEQUENCIAL) values (1, 1)"),
                          sg("insert into T540_GIEFSTDADA (T000_MOVIMENTO, T001_SEQUENCIAL, T540_VL_TOT_DA) values (1, 1, 10)")});
    }

    void TearDown() override
    {
        servidor.reset();
        QDir(pastaGuias()).removeRecursively();
        GnreBancoTeste::TearDown();
    }

    //! ServicosExternos.ini trusting pCA.
    void servicosExternos(const QString &pCA)
    {
        gravaServicosExternos("[Conexao]\nArquivoCA=" + pCA.toUtf8() + "\nTempoConexao=5\nTempoTotal=5\nBytesPorSegundo=100000000\n[GNRE]\nEndereco=" +
                              servidor->url(sg("/gnre")).toUtf8() + "\n");
    }

    //! config_uf.ini: every state issues guides unless listed in semGuia; the own state may be
    //! chosen when origemPermitida; the states of editaveis allow editing the value.
    void configuracao()
    {
        QByteArray t = "[VERSAO]\nCONFIG_UF=1\n[GNRE]\nURLDOWNLOAD=" + urlDownload.toUtf8() + "\nPORTAL_SP=" + portalSP.toUtf8() +
                       "\nPORTAL_RJ=http://portal.rj.invalid/gnre\n";
        for (const QString &uf : TGuiasGNRE::listaUFs()) {
            t += "[" + uf.toUtf8() + "]\nMECANISMO_IDENTIFICACAO_GNRE=" + (semGuia.contains(uf) ? "N" : "S") + "\n";
            t += "MECANISMO_PERMITIRGNREORIGEM=" + QByteArray(origemPermitida ? "S" : "N") + "\n";
            t += "PERMITIR_EDITAR_GNRE=" + QByteArray(editaveis.contains(uf) ? "S" : "N") + "\n";
        }
        gravaConfigUf(t);
    }

    //! A substitute registration of the period with its ST total (null for none).
    void substituta(int pSequencial, const QString &pUF, const QString &pValorST)
    {
        fixture->executa({QStringLiteral("insert into T121_INSCRICOESSUBSTITUTAS (T000_MOVIMENTO, T001_SEQUENCIAL, T121_UF, T121_IE_ST) "
                                         "values (1, %1, '%2', '9%1')")
                              .arg(pSequencial)
                              .arg(pUF)});
        totalST(pSequencial, pUF, pValorST);
    }

    //! A row of the ST totals per state.
    void totalST(int pIncremento, const QString &pUF, const QString &pValor)
    {
        fixture->executa({QStringLiteral("insert into TA02_GIEFSTDASTTOTALUF (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                         "TA02_IND_OPER, TA02_IND_EMIT, TA02_UF, TA02_VL_TOT_ST_DEC) values (1, 1, %1, 1, 0, '%2', %3)")
                              .arg(pIncremento)
                              .arg(pUF, pValor)});
    }

    //! A guide in a given situation.
    void guiaEm(int pLote, int pCodigo, const QString &pUF, int pSituacao)
    {
        guia(pLote, pCodigo, pUF);
        fixture->executa({QStringLiteral("update GUIA set CODIGO_SITUACAO = %1 where CODIGO_GUIA = %2").arg(pSituacao).arg(pCodigo)});
    }

    //! "UF|selected|own|value" of the states grid.
    QStringList estados()
    {
        QStringList l;
        TClientDataSet &u = fixture->consultas().cdsMovimentoSubstitutoGNRE;
        const int atual = u.RecNo();
        if (u.State() != TDataSetState::dsBrowse)
            u.Post();
        for (u.First(); !u.Eof(); u.Next())
            l << u.FieldByName(sg("T121_UF")).AsString().trimmed() + QLatin1Char('|') +
                     u.FieldByName(sg("CHECKASSINAR")).AsString().trimmed() + QLatin1Char('|') +
                     u.FieldByName(sg("UFORIGEM")).AsString().trimmed() + QLatin1Char('|') +
                     u.FieldByName(sg("VALOR_PRINCIPAL")).DisplayText();
        if (atual > 0)
            u.setRecNo(atual);
        if (!u.IsEmpty())
            u.Edit();
        return l;
    }

    //! Focuses the state's row of the states grid.
    void focaEstado(const QString &pUF)
    {
        TClientDataSet &u = fixture->consultas().cdsMovimentoSubstitutoGNRE;
        if (u.State() != TDataSetState::dsBrowse)
            u.Post();
        for (u.First(); !u.Eof(); u.Next())
            if (u.FieldByName(sg("T121_UF")).AsString().trimmed() == pUF)
                break;
        ASSERT_FALSE(u.Eof()) << pUF.toStdString();
        u.Edit();
    }

    //! The download scenario of a receipt.
    void download(qint64 pRecibo, const QString &pChaves, const QByteArray &pCorpo = {})
    {
        servidor->cenario(QStringLiteral("/gnre_download/%1").arg(pRecibo), pChaves, pCorpo);
    }

    QString pastaGuias() { return pastaDados() + sg("/Dados/GuiasGNRE"); }
    QStringList arquivosGuias() { return QDir(pastaGuias()).entryList(QDir::Files); }

    std::unique_ptr<ServidorWsTeste> servidor;
    QString urlDownload;
    QString portalSP = sg("https://portal.sp.invalid/gnre");
    QStringList semGuia;
    QStringList editaveis;
    bool origemPermitida = true;
};

} // namespace tavir::test
