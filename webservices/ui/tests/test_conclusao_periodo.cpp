// The conclusion run over a real period: the paths that stop before anything is recorded.

#include "webservices/tests/transmissao_teste.h"

#include "platform/ui/dialogos.h"
#include "webservices/ui/conclusao_periodo.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>

using namespace tavir;
using namespace tavir::test;

namespace {

// Runs the conclusion object directly, with no window: each test stamps the period, may then spoil
// one thing, runs executa() and expects false. The message responder gathers box texts in caixas
// and the stage callback gathers estagios, so a test can tell how far the run got; nadaGravado()
// then checks the database and the Temp folder.
class ConclusaoPeriodo : public TransmissaoTeste
{
protected:
    void SetUp() override
    {
        TransmissaoTeste::SetUp();
        // The previous responder is kept because this lambda captures the fixture and must not
        // outlive it; TearDown puts it back.
        m_respondedor = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.texto;
            return TRespostaMensagem::Ok;
        });
        fixture->periodo({});
        // The period still open for its conclusion.
        fixture->executa({s("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'N' where MOVIMENTO = 1")});
        TClientDataSet &l = fixture->consultas().cdsMovimentoSubstituto;
        // Each parameter of the substitutes' query gets 1, the key of the period under test.
        for (int i = 0; i < l.Params().Count(); ++i)
            l.Params().Items(i).setValue(FbValue(1));
        l.Open();
    }
    void TearDown() override
    {
        setRespondedorMensagens(m_respondedor);
        TransmissaoTeste::TearDown();
    }
    // Call it before a test's own tampering: a change made afterwards is what leaves the record at
    // odds with its stamp.
    void carimba()
    {
        TDM &dm = fixture->dm();
        dm.cdsContribuinte.Close();
        dm.Contribuinte.sqlds.Close();
        dm.update_CheckReg();
    }
    std::unique_ptr<TConclusaoPeriodo> conclusao()
    {
        auto c = std::make_unique<TConclusaoPeriodo>(fixture->dm(), fixture->consultas());
        // A stage becomes "number|ok|text", ok printed as 1 or 0: stage 0 failing gives
        // "0|0|Erro...".
        c->OnEstagio = [this](int e, bool ok, const QString &t) { estagios << QStringLiteral("%1|%2|%3").arg(e).arg(ok).arg(t); };
        c->GrupoGeracao = &grupo;
        c->AbaErros = &aba;
        return c;
    }
    //! Nothing recorded: no generation, the period open, no loose file in Temp.
    void nadaGravado()
    {
        EXPECT_EQ(fixture->consulta(s("select count(*) from GERACAO")).value(0), s("0"));
        // A null lock column counts as open, through the coalesce to 'N'.
        EXPECT_NE(fixture->consulta(s("select coalesce(MOVIMENTO_BLOQUEADO, 'N') from MOVIMENTO where MOVIMENTO = 1")).value(0), s("S"));
        EXPECT_FALSE(fixture->dm().FlgGerandoMidia);
        const QDir temp(fixture->dm().Pastas().dados + s("/Temp"));
        EXPECT_TRUE(temp.entryList({s("*.txt"), s("*.INI"), s("*.ind")}, QDir::Files).isEmpty()) << temp.path().toStdString();
    }
    TRespondedorMensagens m_respondedor;
    QStringList caixas, estagios;
    QGroupBox grupo;
    QWidget aba;
};

TEST_F(ConclusaoPeriodo, DadosAlteradosPorForaNadaEscreve)
{
    carimba();
    // Written by plain SQL after the stamp, so the run refuses the period before reporting a
    // stage.
    fixture->executa({s("update MOVIMENTO set PERIODO_FISCAL = '012000' where MOVIMENTO = 1")});
    EXPECT_FALSE(conclusao()->executa());
    EXPECT_EQ(caixas, QStringList{s("ATENÇÃO\r\n\r\nOs dados deste Movimento estão corrompidos, entre em contato com o "
                                    "Administrador do sistema.")});
    EXPECT_TRUE(estagios.isEmpty());
    nadaGravado();
}

TEST_F(ConclusaoPeriodo, SemConfiguracaoDosEstadosParaAntesDeExportar)
{
    carimba();
    QFile::remove(AppPaths::userDataDir() + s("/config_uf.ini"));
    EXPECT_FALSE(conclusao()->executa());
    EXPECT_EQ(caixas, QStringList{s("Erros ao resgatar valor do arquivo config_uf.ini.")});
    EXPECT_TRUE(estagios.isEmpty());
    nadaGravado();
}

TEST_F(ConclusaoPeriodo, ExportacaoComCriticasNadaGrava)
{
    carimba();
    // Held in a variable, unlike the other tests' temporaries, because ExportacaoFalhou() is read
    // after the run.
    auto c = conclusao();
    EXPECT_FALSE(c->executa());
    EXPECT_TRUE(c->ExportacaoFalhou());
    EXPECT_EQ(estagios, QStringList{s("0|0|Erro na geração do arquivo. Utilize a funcionalidade 'Complementos\\Exportar' para "
                                      "detalhes sobre o erro.")});
    nadaGravado();
}

} // namespace
