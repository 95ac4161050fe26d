// Makes the empty template database that ships in the data folder, from the layout the program
// carries, with the same code that creates a missing database.

#include "database/database_schema.h"
#include "database/layout_tables.h"
#include "layout/contexto_zet.h"
#include "platform/errors/errors.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

// Messages go to stderr in the local 8-bit encoding, so accented text follows the console's
// character set.
void imprime(const QString &texto) { std::fprintf(stderr, "%s\n", texto.toLocal8Bit().constData()); }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // arguments() counts the program name, so 2 means just the layout folder and 3 adds the output
    // file. Wrong usage exits with 2, a failed run with 1.
    if (args.size() != 2 && args.size() != 3) {
        imprime(QStringLiteral("uso: banco_vazio <pasta do contexto.rgv> [<arquivo da base vazia>]"));
        return 2;
    }
    try {
        tavir::TContextoZET ctx;
        // A layout that doesn't load is reported by a false result, with the reasons in
        // ctx.Erros(); they are printed indented below the headline.
        if (!ctx.carregarContextoTxt(args[1])) {
            imprime(QStringLiteral("banco_vazio: o leiaute de %1 não carrega").arg(args[1]));
            QStringList linhas;
            ctx.Erros().recuperaCriticas(linhas);
            for (const QString &linha : std::as_const(linhas))
                imprime(QStringLiteral("  ") + linha);
            return 1;
        }
        // Without a second argument the file goes to the path DatabaseSchema gives for the empty
        // database.
        const QString arquivo = args.size() == 3 ? args[2] : tavir::DatabaseSchema::emptyDatabasePath();
        tavir::DatabaseSchema::createEmptyDatabase(arquivo, tavir::layoutTables(ctx.Tabelas()));
        imprime(QStringLiteral("banco_vazio: %1 criado").arg(arquivo));
    } catch (const tavir::TavirError &e) {
        imprime(QStringLiteral("banco_vazio: ") + e.message());
        return 1;
    }
    return 0;
}
