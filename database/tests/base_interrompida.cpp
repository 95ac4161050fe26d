// Starts the program's database as the program does (creation or upgrade to the current schema of
// the tests' small layout) and kills itself with SIGKILL at one given point, for the tests of
// interrupted starts. Arguments: the database file and the point:
//   comando:K       after the K-th script command of the run was committed
//   confirmacao:K   inside the K-th command's transaction, after the command, before its commit
//   etapa:NOME:K    at the K-th report of that step of the file (BaseCriada, CopiaEmAndamento,
//                   CopiaConcluida, ProntaParaSubstituir, Substituida)
//   trabalho:V      in the work done in code of upgrade item V ("1.11")
// Exit status 3 when the start ended without reaching the point, 1 when it failed.

#include "database/controle_base_dados.h"
#include "database/database_schema.h"
#include "database/tests/leiaute_exemplo.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_attachment.h"

#include <QCoreApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>

using namespace tavir;

namespace {

[[noreturn]] void morre()
{
    std::fflush(nullptr);
    std::raise(SIGKILL);
    std::abort();
}

const char *nomeDaEtapa(TControleBaseDados::TEtapaArquivo e)
{
    switch (e) {
    case TControleBaseDados::TEtapaArquivo::BaseCriada: return "BaseCriada";
    case TControleBaseDados::TEtapaArquivo::CopiaEmAndamento: return "CopiaEmAndamento";
    case TControleBaseDados::TEtapaArquivo::CopiaConcluida: return "CopiaConcluida";
    case TControleBaseDados::TEtapaArquivo::ProntaParaSubstituir: return "ProntaParaSubstituir";
    case TControleBaseDados::TEtapaArquivo::Substituida: return "Substituida";
    }
    return "";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    const QString arquivo = args[1];
    const QStringList ponto = args[2].split(QLatin1Char(':'));
    const QString tipo = ponto.value(0);
    const int k = ponto.value(ponto.size() - 1).toInt();

    try {
        FbAttachment conexao;
        TControleBaseDados controle;
        controle.setConexao(&conexao);
        TDadosConexao dados;
        dados.Name = QStringLiteral("Local");
        dados.ServerName = arquivo.section(QLatin1Char('/'), 0, -2);
        dados.DataBaseName = arquivo.section(QLatin1Char('/'), -1);
        controle.setDadosConexao(dados);

        SchemaUpgradeWork trabalho;
        const auto emCodigo = [&](TScriptVersao &item, bool &) {
            if (tipo == QLatin1String("trabalho") && item.DisplayName() == ponto.value(1))
                morre();
        };
        trabalho.excluiDadosG610 = emCodigo;
        trabalho.limpaCPF = emCodigo;
        trabalho.redefineSubstitutoNaUF = emCodigo;
        trabalho.atualizaIndicadoresPerfil = emCodigo;
        DatabaseSchema::configure(controle, test::leiauteExemplo(), trabalho);

        int comandos = 0;
        TProcessaSQL &processa = controle.ProcessaSQL();
        processa.AposExecutarComando = [&](int, const QStringList &, const QStringList &) {
            if (tipo == QLatin1String("comando") && ++comandos == k)
                morre();
        };
        int confirmacoes = 0;
        const TProcessaSQL::TAntesConfirmarComando registra = processa.AntesConfirmarComando;
        processa.AntesConfirmarComando = [&](int pSequencia, FbTransaction &tr) {
            registra(pSequencia, tr);
            if (tipo == QLatin1String("confirmacao") && ++confirmacoes == k)
                morre();
        };
        int etapas = 0;
        controle.OnEtapaArquivo = [&](TControleBaseDados::TEtapaArquivo e) {
            if (tipo == QLatin1String("etapa") && ponto.value(1) == QLatin1String(nomeDaEtapa(e)) && ++etapas == k)
                morre();
        };

        if (!controle.Executar()) {
            std::fprintf(stderr, "%s\n%s\n", controle.Mensagem().toUtf8().constData(), controle.Erro().toUtf8().constData());
            return 1;
        }
    } catch (const TavirError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 3;
}
