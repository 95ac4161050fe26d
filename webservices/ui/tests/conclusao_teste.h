#pragma once

// What the conclusion window's tests share: the period of the delivery fixture with the
// program's generation services registered, and a period that exports whole (imported from a
// generated record file under rules whose blocks C, E and H are optional, as a declaration of
// blocks 0, G and 9 has them), signed by the real signer KELDOR with a PKCS#12 certificate of the
// test PKI from a test installation whose trust anchor is the PKI's root.

#include "webservices/tests/transmissao_teste.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm_consulta.h"
#include "generation/ui/frm_gerar_arq_txt.h"
#include "generation/util_validacao.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "periods/matriz_obrigatoriedade.h"
#include "platform/certstore/pkcs12_store.h"
#include "platform/certstore/tests/certificados_teste.h"
#include "platform/ui/dialogos.h"
#include "reading/importacao_arquivo.h"
#include "tools/gera_registros/gera_registros.h"
#include "tools/testsupport/pki_teste.h"
#include "tools/testsupport/test_support.h"
#include "util/secret_settings.h"
#include "webservices/ui/frm_assinatura.h"
#include "webservices/ui/frm_transmissao.h"

#include <QLabel>
#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>

namespace tavir::test {

//! The rules folder of the test layout with blocks C, E and H (and their frames) optional; built
//! with the project's own tool once per build and copied into each test program's folder.
inline QString regrasBlocos0G9()
{
    static QString pasta;
    if (!pasta.isEmpty())
        return pasta;
    const QString base = tmp(s("regras_0g9"));
    QDir(base).removeRecursively();
    for (const char *p : {"/xml", "/plano", "/cifrado"})
        QDir().mkpath(base + QLatin1String(p));
    const QDir fontes(s(TAVIR_LAYOUT_TESTE_XML));
    for (const QString &nome : fontes.entryList({s("*.xml")}, QDir::Files))
        QFile::copy(fontes.filePath(nome), base + s("/xml/") + nome);
    // The first "<obrigatorio>" after each element's opening tag made optional.
    const auto opcionais = [](const QString &arquivo, const char *elemento, std::initializer_list<const char *> ids,
                              const QByteArray &sim, const QByteArray &nao) {
        QByteArray xml = leArquivo(arquivo);
        for (const char *id : ids) {
            const qsizetype de = xml.indexOf(QByteArray("<") + elemento + " id=\"" + id + "\">");
            // The element's own flag only: one already optional stays as it is.
            const qsizetype obrig = de < 0 ? -1 : xml.indexOf("<obrigatorio>", de);
            if (obrig > de && xml.mid(obrig, sim.size()) == sim)
                xml.replace(obrig, sim.size(), nao);
        }
        gravaArquivo(arquivo, xml);
    };
    opcionais(base + s("/xml/bloco.xml"), "bloco", {"C", "E", "H"}, "<obrigatorio>S</obrigatorio>", "<obrigatorio>N</obrigatorio>");
    opcionais(base + s("/xml/registro.xml"), "registro", {"C001", "C990", "E001", "E990", "H001", "H990"},
              "<obrigatorio>Y</obrigatorio>", "<obrigatorio>N</obrigatorio>");
    // The tool's output is made once per build for these XML files and copied.
    compilaContextoGuardado(s("regras_0g9"), base, s(TAVIR_GERA_CONTEXTO));
    pasta = base + s("/cifrado");
    return pasta;
}

class ConclusaoTeste : public TransmissaoTeste
{
protected:
    void SetUp() override
    {
        TransmissaoTeste::SetUp();
        m_respondedor = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.texto;
            icones << p.icone;
            if (p.texto == s("Processo finalizado!") && aoFinalizar)
                aoFinalizar();
            if (p.texto == s("Deseja assinar com certificado digital?")) {
                ++perguntasAssinatura;
                return respostaAssinatura;
            }
            return p.botoes == TBotoesMensagem::SimNao ? TRespostaMensagem::Nao : TRespostaMensagem::Ok;
        });
        TFrmAssinatura::AtualizaJanelaPrincipal() = [this] { ++atualizacoesPrincipal; };
        TFrmAssinatura::BarraStatusAssinatura() = [this](const QString &t) { painelAssinatura = t; };
    }
    void TearDown() override
    {
        TFrmGerarArqTXT::gerarArquivoParte2();
        TFrmAssinatura::AtualizaJanelaPrincipal() = nullptr;
        TFrmAssinatura::BarraStatusAssinatura() = nullptr;
        TFrmTransmissao::ImprimirRecibo() = nullptr;
        aoFinalizar = nullptr;
        TUtilValidacao::RegistrarContextoAplicacao(nullptr);
        consulta.reset();
        setRespondedorMensagens(m_respondedor);
        TransmissaoTeste::TearDown();
    }

    //! The checksums of the stored rows, as the program writes them.
    void carimba()
    {
        TDM &dm = fixture->dm();
        dm.cdsContribuinte.Close();
        dm.Contribuinte.sqlds.Close();
        dm.update_CheckReg();
    }

    //! config_uf.ini where the delivery and the export read it (the program's data folder and the
    //! data module's).
    void configuraEstados(const QByteArray &texto)
    {
        gravaConfigUf(texto);
        const QString copia = fixture->dm().Pastas().dados + s("/config_uf.ini");
        QFile::remove(copia);
        QFile::copy(AppPaths::userDataDir() + s("/config_uf.ini"), copia);
    }
    static QByteArray secaoUF(const QString &uf, const char *identificacao)
    {
        return "[" + uf.toUtf8() + "]\r\nMECANISMO_TRANSMISSAO=W\r\nMECANISMO_IDENTIFICACAO=" + identificacao + "\r\n";
    }

    //! The period opened as the program opens it, with its generation services.
    void abrePeriodo(int pMovimento)
    {
        TDM &dm = fixture->dm();
        dm.cdsMovimento.Close();
        if (TClientDataSet *ident = dm.FindClientDataSet(s("cdsIdentificacao")))
            ident->Close();
        dm.ContextoAplicacao()->DadosMovimento().atualizaDados(pMovimento);
        dm.ContextoAplicacao()->DadosIdentificacao().atualizaDados(pMovimento);
        TUtilValidacao::RegistrarContextoAplicacao(dm.ContextoAplicacao());
        TMatrizObrigatoriedade::obtemInstancia().carregaRegistrosObrigatoriedade(*dm.Contexto());
        if (!consulta)
            consulta = std::make_unique<TDMConsulta>(dm);
    }

    //! The window shown.
    std::unique_ptr<TFrmAssinatura> abre()
    {
        auto f = std::make_unique<TFrmAssinatura>(fixture->dm(), fixture->consultas());
        f->show();
        QApplication::processEvents();
        return f;
    }

    //! The stage's text when shown with its OK or error picture: "ok|texto", "erro|texto", or "".
    static QString estagio(const TFrmAssinatura &f, int i)
    {
        if (f.lblEstagio[i]->isHidden())
            return QString();
        return (f.imgEstagioOk[i]->isHidden() ? s("erro|") : s("ok|")) + f.lblEstagio[i]->text();
    }

    //! The run's loose files: text, signed, signature and index files and the request, in both
    //! data folders.
    QStringList sobras() const
    {
        QStringList l;
        for (const QString &pasta : {fixture->dm().Pastas().dados + s("/Temp"), AppPaths::userDataDir() + s("/Temp")}) {
            QDirIterator it(pasta, {s("*.txt"), s("*.TXT"), s("*.ind"), s("*.IND"), s("*.INI"), s("*.ini"), s("*.sig"), s("*.p7s"),
                                    s("*.ass"), s("*.ASS")},
                            QDir::Files);
            while (it.hasNext())
                l << it.next();
        }
        return l;
    }

    QString um(const QString &sql) { return fixture->consulta(sql).value(0); }

    QStringList caixas;
    //! The icon of each box, in the order of caixas.
    QList<TIconeMensagem> icones;
    TRespostaMensagem respostaAssinatura = TRespostaMensagem::Nao;
    int perguntasAssinatura = 0;
    int atualizacoesPrincipal = 0;
    QString painelAssinatura;
    //! Called when the end of a run is announced (the window as it is then).
    std::function<void()> aoFinalizar;
    std::unique_ptr<TDMConsulta> consulta;

private:
    TRespondedorMensagens m_respondedor;
};

//! A period that exports whole, signed by KELDOR.
class ConclusaoAssinadaTeste : public ConclusaoTeste
{
protected:
    void SetUp() override
    {
        ConclusaoTeste::SetUp();
        if (HasFatalFailure())
            return;
        // The delivery fixture under the rules of a declaration of blocks 0, G and 9.
        static int n = 0;
        raiz = tmp(QStringLiteral("assinada_%1").arg(++n));
        const QString regras = regrasBlocos0G9();
        ASSERT_FALSE(HasFailure());
        fixture = std::make_unique<fixture::TFixtureTransmissao>(raiz, regras, fixture::TAmbienteImportacao::semBanco);
        fixture::iniciaGuardado(
            *fixture, QStringLiteral("base_vazia"),
            [](const QString &arquivo, const std::vector<LayoutTable> &tabelas) { criaBancoVazio(arquivo, tabelas); });
        instalaKeldor();
    }
    bool periodoDasRegrasDeTeste() const override { return false; }

    void TearDown() override
    {
        qunsetenv("TAVIR_KELDOR_TESTE_CERTIFICADO");
        qunsetenv("TAVIR_KELDOR_TESTE_SENHA");
        QFile::remove(secretSettingsFile());
        ConclusaoTeste::TearDown();
    }

    //! KELDOR in a test installation trusting the PKI's root, with the user's intermediate, and
    //! the holder's PKCS#12 file in the user's store chosen through the test builds' hook.
    void instalaKeldor(const char *titular = "bom")
    {
        ambientePki().http.silencia(false);
        ambientePki().publicaListas();
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const PkiTeste &pki = *ambientePki().pki;
        const QString instalacao = raiz + s("/keldor");
        QDir().mkpath(instalacao + s("/Confianca"));
        keldor = instalacao + s("/keldor");
        QFile::remove(keldor);
        ASSERT_TRUE(QFile::copy(s(TAVIR_KELDOR), keldor));
        QFile::copy(pki.certificado(s("raizA")), instalacao + s("/Confianca/raizA.pem"));
        gravaArquivo(instalacao + s("/Confianca/hierarquias.conf"),
                     certificadoDaPki(s("raizA"))->subjectKeyId().toHex().toUpper() + "\n");
        const QString dados = AppPaths::userDataDir();
        QDir().mkpath(dados + s("/Certificados/Intermediarias"));
        QFile::remove(dados + s("/Certificados/Intermediarias/intA.pem"));
        QFile::copy(pki.certificado(s("intA")), dados + s("/Certificados/Intermediarias/intA.pem"));
        // The application's certificate in the rules folder, its password in the installation's secrets.
        QDir().mkpath(AppPaths::rulesDir());
        const QString pfx = AppPaths::rulesDir() + s("/TAVIR.PFX");
        QFile::remove(pfx);
        ASSERT_TRUE(QFile::copy(pki.pkcs12(s("bom"), s("senha-app"), false, {s("intA")}), pfx));
        gravaArquivo(secretSettingsFile(), "SenhaCertificadoAplicacao=senha-app\n");
        QFile::setPermissions(secretSettingsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const CertificateRef c = Certificate::loadAll(pki.certificado(QString::fromUtf8(titular))).first();
        Pkcs12Store().importFile(pki.pkcs12(QString::fromUtf8(titular), s("senha-a1"), false), "senha-a1");
        qputenv("TAVIR_KELDOR_TESTE_CERTIFICADO", c->simpleName().toUtf8());
        qputenv("TAVIR_KELDOR_TESTE_SENHA", "senha-a1");
        titularCertificado = c->simpleName();
        const QString programa = keldor;
        TdmGerMidia::setConfiguracaoAssinador([programa](TdmAssinador &a) {
            a.setIntervaloEspera(250);
            a.setProgramaAssinador(programa);
        });
    }
    //! The fake signer instead, in a mode of its own.
    void assinadorFalso(const char *modo)
    {
        qputenv("TAVIR_ASSINADOR_FALSO_MODO", modo);
        TdmAssinador::liberaInstancia();
        TdmGerMidia::setConfiguracaoAssinador([](TdmAssinador &a) {
            a.setIntervaloEspera(250);
            a.setProgramaAssinador(s(TAVIR_ASSINADOR_FALSO));
        });
    }

    //! Imports a generated record file as the period, shaped as the export's fixture periods
    //! (original purpose; with substitute registrations, whose files hold blocks 0, G and 9, no
    //! documents nor registries), with those substitute registrations; opened, stamped.
    int periodoExportavel(const std::vector<std::pair<QString, QString>> &pSubstitutas = {}, int mes = 3)
    {
        TOpcoesGeracaoRegistros o;
        o.QtdLinhas = 60;
        o.Semente = 3;
        o.Mes = mes;
        o.Ano = 2022;
        const QString arquivo = raiz + QStringLiteral("/registros_%1.txt").arg(mes);
        geraArquivoRegistros(arquivo, o);
        TOpcoesImportacaoArquivo op;
        op.Arquivo = arquivo;
        op.PastaRegras = fixture->pastaRegras();
        op.Pergunta = [](const QString &) { return true; };
        const TResultadoImportacaoArquivo r = TImportacaoArquivo(fixture->dm()).Executa(op);
        EXPECT_TRUE(r.Importado) << r.Erro.toStdString() << r.Criticas.mid(0, 10).join(QLatin1Char('\n')).toStdString();
        const int m = r.Movimento;
        QStringList c{QStringLiteral("update T101_IDENTIFICACAO set T101_COD_FIN = 0 where T000_MOVIMENTO = %1").arg(m),
                      QStringLiteral("delete from T121_INSCRICOESSUBSTITUTAS where T000_MOVIMENTO = %1").arg(m),
                      QStringLiteral("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'N' where MOVIMENTO = %1").arg(m),
                      // The test signer gives no CPF unless told: the accountant is a firm here.
                      QStringLiteral("update T108_CONTABILISTA set T108_CPF = null where T000_MOVIMENTO = %1").arg(m)};
        if (!pSubstitutas.empty()) {
            TTabelas &tabelas = fixture->dm().Contexto()->Tabelas();
            for (int i = 0; i < tabelas.Count(); ++i) {
                const TTabela &t = *tabelas.getItem(i);
                for (int k = 0; k < t.CountReg(); ++k) {
                    const QChar bloco = t.getRegistro(k)->Id().front();
                    if (bloco == QLatin1Char('C') || bloco == QLatin1Char('E') || bloco == QLatin1Char('H')) {
                        c << QStringLiteral("delete from %1 where T000_MOVIMENTO = %2").arg(t.NomeCompleto()).arg(m);
                        break;
                    }
                }
            }
            for (const char *t : {"T111_PARTICIPANTERELACIONADO", "T110_PARTICIPANTE", "T113_PRODUTOANTERIOR", "T114_PRODUTOCOMPONENTE",
                                  "T112_PRODUTO", "T115_NATUREZAOPERACAO", "T117_OBSERVACAONORMA", "T118_OBSERVACAODOCARRECADACAO",
                                  "T119_OBSERVACAODOCFISCAL", "T120_OBSERVACAOCUPOMFISCAL", "T116_OBSERVACAO"})
                c << QStringLiteral("delete from %1 where T000_MOVIMENTO = %2").arg(QLatin1String(t)).arg(m);
        }
        int seq = 0;
        for (const auto &[uf, ie] : pSubstitutas)
            c << QStringLiteral("insert into T121_INSCRICOESSUBSTITUTAS (T000_MOVIMENTO, T001_SEQUENCIAL, T121_UF, T121_IE_ST) "
                                "values (%1, %2, '%3', '%4')")
                     .arg(m)
                     .arg(++seq)
                     .arg(uf, ie);
        fixture->executa(c);
        ufOrigem = um(QStringLiteral("select T101_UF from T101_IDENTIFICACAO where T000_MOVIMENTO = %1").arg(m)).trimmed();
        ieOrigem = um(QStringLiteral("select T101_IE from T101_IDENTIFICACAO where T000_MOVIMENTO = %1").arg(m)).trimmed();
        abrePeriodo(m);
        carimba();
        return m;
    }

    //! The own state's identification mechanism, and the substitutes' certificate.
    void mecanismo(const char *pIdentificacao, const QStringList &pSubstitutas = {})
    {
        QByteArray texto = secaoUF(ufOrigem, pIdentificacao);
        for (const QString &uf : pSubstitutas)
            texto += secaoUF(uf, "C");
        configuraEstados(texto);
    }

    //! The period's capsules, in the media folder the run chose.
    QStringList capsulas(int m)
    {
        const QString pasta = um(QStringLiteral("select first 1 LOCAL_GERACAO from GERACAO where MOVIMENTO = %1").arg(m));
        return QDir(pasta).entryList(QDir::Files);
    }

    QString keldor, titularCertificado, ufOrigem, ieOrigem;
};

} // namespace tavir::test
