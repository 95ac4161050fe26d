// Starts the main data module over the given folders, begins a new period that replaces the given
// one, commits part of it, then goes on writing rows in an open transaction until it is killed.
// Arguments: installation folder, data folder, lock folder, the period to replace. Prints
// "gravando <number>" once part of the period is committed.

#include "database/datamodules/dm.h"
#include "database/tabela_auto_incremento.h"
#include "periods/substituicao_movimento.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_transaction.h"
#include "tools/testsupport/programa_interrompido.h"

#include <QDir>

#include <cstdio>

using namespace tavir;

int main(int argc, char **argv)
{
    return test::executaProgramaInterrompido(argc, argv, 5, [](TDM &dm, const QStringList &args) -> int {
        TSubstituicaoMovimento substituicao(dm);
        const int m = substituicao.iniciaMovimentoNovo(args[4].toInt());
        FbAttachment &att = dm.sqlCon.attachment();
        const int c = dm.GeradorChaves().NextID(QStringLiteral("CONTRIBUINTE"), QStringLiteral("CONTRIBUINTE"));
        {
            FbTransaction tr(att, FbTransaction::Scope::Connection);
            tr.execute(QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, IE, UF) values (:C, 'Mercearia Nova Ltda', "
                                      "'987654321', 'BA')"),
                       {{QStringLiteral("C"), c}});
            substituicao.registraContribuinteCriado(tr, m, c);
            tr.execute(QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, PERIODO_FISCAL, DATA_INICIAL, DATA_FINAL, STATUS, "
                                      "OBRIGATORIEDADE) values (:M, :C, '032024', '2024-03-01', '2024-03-31', 'N', 'D')"),
                       {{QStringLiteral("M"), m}, {QStringLiteral("C"), c}});
            tr.commit();
        }
        QDir().mkpath(args[2] + QStringLiteral("/Dados/%1_202403").arg(m));
        int s = 0;
        // Committed in steps, as the import's transaction control does.
        for (int lote = 0; lote < 3; ++lote) {
            FbTransaction tr(att, FbTransaction::Scope::Connection);
            for (int i = 0; i < 100; ++i)
                tr.execute(QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART) values (:M, :S, :P)"),
                           {{QStringLiteral("M"), m}, {QStringLiteral("S"), ++s}, {QStringLiteral("P"), QString::number(s)}});
            dm.GeradorChaves().AtualizaID(QStringLiteral("%1T110_PARTICIPANTE").arg(m, 7, 10, QLatin1Char('0')),
                                          QStringLiteral("T001_SEQUENCIAL"), s);
            tr.commit();
        }
        std::printf("gravando %d\n", m);
        std::fflush(stdout);
        FbTransaction tr(att, FbTransaction::Scope::Connection);
        for (;;)
            tr.execute(QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART) values (:M, :S, :P)"),
                       {{QStringLiteral("M"), m}, {QStringLiteral("S"), ++s}, {QStringLiteral("P"), QString::number(s)}});
    });
}
