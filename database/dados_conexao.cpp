/*
 * Describes where a connection leads and derives from it a local file path, a display text and a
 * product name. Both the path and the display text of a generic connection start from
 * caminhoLocalFormado.
 */
#include "database/dados_conexao.h"

#include "platform/paths/app_paths.h"

namespace tavir {

// Going back to tbGenerico also makes DisplayText treat the entry as a local path.
void TDadosConexao::Clear()
{
    Name.clear();
    TipoBanco = TTipoBanco::tbGenerico;
    ServerName.clear();
    DataBaseName.clear();
    UserName.clear();
    Password.clear();
}

QString TDadosConexao::caminhoLocalFormado() const
{
    // Stored connections may come with Windows separators.
    return AppPaths::normalizeSeparators(ServerName) + QLatin1Char('/') + AppPaths::normalizeSeparators(DataBaseName);
}

QString TDadosConexao::caminhoLocal() const
{
    QString path = caminhoLocalFormado();
    // Repeats because one pass only halves a run of slashes: "////" becomes "//", then "/".
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    return path;
}

QString TDadosConexao::DisplayText() const
{
    if (TipoBanco == TTipoBanco::tbGenerico) {
        QString path = caminhoLocalFormado();
        // Only the first doubled slash is reduced, such as the one where a server folder ending in
        // "/" meets the database name.
        const qsizetype doubled = path.indexOf(QLatin1String("//"));
        if (doubled >= 0)
            path.remove(doubled, 1);
        return Name + QStringLiteral(" (") + path + QLatin1Char(')');
    }
    return Name + QStringLiteral(" (") + ServerName + QLatin1Char(':') + DataBaseName + QLatin1Char(')');
}

QString TDadosConexao::DescTipoBanco() const
{
    switch (TipoBanco) {
    case TTipoBanco::tbGenerico: return QStringLiteral("Generico");
    case TTipoBanco::tbFirebird: return QStringLiteral("Firebird");
    case TTipoBanco::tbMSSQL: return QStringLiteral("MSSQL");
    case TTipoBanco::tbOracle: return QStringLiteral("Oracle");
    case TTipoBanco::tbAccess: return QStringLiteral("Access");
    }
    // Reached only by a value outside the enumeration.
    return QStringLiteral("Generico");
}

} // namespace tavir
