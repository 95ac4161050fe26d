// Concludes the open period of a fixture's folders and is killed by the test while it builds the
// capsules: arguments the fixture's root and the period. It says "midia" on its standard output
// when the capsules start; from then on the stand-in signer takes its time (mode "lento").

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consulta.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "database/datamodules/dm_controle_base_dados.h"
#include "generation/contexto_validacao.h"
#include "media/assinador.h"
#include "media/ger_midia.h"
#include "platform/dataset/client_data_set.h"
#include "platform/ui/dialogos.h"
#include "webservices/ui/conclusao_periodo.h"

#include <QApplication>
#include <QGroupBox>

#include <cstdio>

// The exit code tells the test where a run ended: 2 for wrong arguments, 3 when the data module
// does not start, 1 when the conclusion reports failure and 0 when it finishes.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    using namespace tavir;
    // Nobody is there to press a button, so each message is answered with Ok and its text goes to
    // the error output, apart from the "midia" signal on the standard output.
    setRespondedorMensagens([](const TPedidoMensagem &p) {
        std::fprintf(stderr, "%s\n", p.texto.toLocal8Bit().constData());
        return TRespostaMensagem::Ok;
    });
    TdmGerMidia::setConfiguracaoAssinador([](TdmAssinador &a) {
        a.setIntervaloEspera(250);
        a.setProgramaAssinador(QStringLiteral(TAVIR_ASSINADOR_FALSO));
    });
    TPastasPrograma pastas;
    pastas.instalacao = args[1] + QStringLiteral("/instalacao");
    pastas.dados = args[1] + QStringLiteral("/dados");
    pastas.pastaTrava = args[1] + QStringLiteral("/trava");
    pastas.nomePrograma = QStringLiteral("TAVIR");
    TContextoValidacao::registraNoModulo();
    TDMControleBaseDados controle;
    TDM dm(controle, pastas);
    // Questions of the data module are answered with yes, for the same reason.
    dm.OnPergunta = [](const QString &) { return true; };
    if (!dm.DataModuleCreate())
        return 3;
    if (TClientDataSet *ident = dm.FindClientDataSet(QStringLiteral("cdsIdentificacao")))
        ident->setCommandText(QStringLiteral("select * from T101_IDENTIFICACAO where T000_MOVIMENTO = :T000_MOVIMENTO"));
    const int movimento = args[2].toInt();
    dm.ContextoAplicacao()->DadosMovimento().atualizaDados(movimento);
    dm.ContextoAplicacao()->DadosIdentificacao().atualizaDados(movimento);
    TDMConsulta consulta(dm);
    TDMConsultasPesquisa consultas(dm);
    TClientDataSet &lista = consultas.cdsMovimentoSubstituto;
    // Every parameter of the list receives the period, whatever its name, and this has to happen
    // before Open runs the query.
    for (int i = 0; i < lista.Params().Count(); ++i)
        lista.Params().Items(i).setValue(FbValue(movimento));
    lista.Open();

    QGroupBox grupo;
    QWidget aba;
    TConclusaoPeriodo c(dm, consultas);
    c.GrupoGeracao = &grupo;
    c.AbaErros = &aba;
    c.OnEspera = [](const QString &t) {
        // Recognised by the exact text of the wait message, so a change to that wording silences
        // the signal. The mode is set before the signal is printed, so a signer started afterwards
        // inherits it.
        if (t == QStringLiteral("Gerando mídia...")) {
            qputenv("TAVIR_ASSINADOR_FALSO_MODO", "lento");
            std::puts("midia");
            // Output to a pipe is buffered. Without the flush the test might not see the word in
            // time, and killing the process would lose it.
            std::fflush(stdout);
        }
    };
    return c.executa() ? 0 : 1;
}
