// Draws keys from the counter table of a database and prints them, one a line; used by the test
// of two processes drawing at the same time. Arguments: database file, number of keys, and
// "criar" to create the database first (the run as an ordinary user).

#include "platform/firebird/fb_attachment.h"
#include "database/tabela_auto_incremento.h"
#include "database/tabela_versao_dados.h"
#include "platform/errors/errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4)
        return 2;
    const QString banco = QString::fromLocal8Bit(argv[1]);
    const int quantas = QString::fromLocal8Bit(argv[2]).toInt();
    try {
        tavir::FbAttachment db;
        tavir::FbConnectParams params;
        params.database = banco;
        params.userName = QStringLiteral("SYSDBA");
        if (argc == 4 && QByteArray(argv[3]) == "criar")
            tavir::FbAttachment::createDatabase(params);
        db.attach(params);
        // As the program has it: the version row exists and guards the creation of new pairs.
        tavir::TTabelaVersaoDados versao;
        versao.setConexao(&db);
        versao.Open();
        tavir::TTabelaAutoIncremento chaves;
        chaves.setConexao(&db);
        chaves.setTravaCriacao(versao.NomeTabela, versao.NomeCampoID);
        chaves.garanteTabela();
        std::printf("pronto\n");
        std::fflush(stdout);
        // Both processes start drawing together once the test says so.
        const QString sinal = banco + QStringLiteral(".go");
        for (int i = 0; i < 6000 && !QFile::exists(sinal); ++i)
            QThread::msleep(5);
        for (int i = 0; i < quantas; ++i)
            std::printf("%d\n", chaves.NextID(QStringLiteral("0000001T370_LANCNF"), QStringLiteral("T001_SEQUENCIAL")));
        std::fflush(stdout);
    } catch (const tavir::TavirError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
