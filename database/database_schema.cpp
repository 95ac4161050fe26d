/*
 * Joins the fixed tables, the layout's period tables and the loaded documents' tables into one
 * checked list, and turns that list into the script that creates a database. The script, the
 * version numbers and the upgrade items are then handed to the control component, which does the
 * actual work when its Executar is called. The empty template database is built through the same
 * configure step, so it comes from the same script as any other database set up here.
 */
#include "database/database_schema.h"

#include "database/controle_base_dados.h"
#include "database/layout_tables.h"
#include "database/restricoes_periodo.h"
#include "platform/firebird/fb_error.h"
#include "platform/paths/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavir {

// checkSchema runs on the joined list and so sees the three groups together; a group appended
// after it would enter the script unchecked.
std::vector<SchemaTable> DatabaseSchema::tables(const std::vector<LayoutTable> &layout)
{
    // A copy, because fixedTables returns a reference to a shared constant list and the other
    // groups are appended here.
    std::vector<SchemaTable> todas = fixedTables();
    std::vector<SchemaTable> periodo = layoutSchema(layout);
    todas.insert(todas.end(), std::make_move_iterator(periodo.begin()), std::make_move_iterator(periodo.end()));
    // The loaded documents' participants and natures, which adding documents writes and posting reads.
    std::vector<SchemaTable> carregados = tabelasDocumentosCarregados(layout);
    todas.insert(todas.end(), std::make_move_iterator(carregados.begin()), std::make_move_iterator(carregados.end()));
    checkSchema(todas);
    return todas;
}

QStringList DatabaseSchema::creationScript(const std::vector<LayoutTable> &layout)
{
    QStringList script = schemaScript(tables(layout));
    script.append(restricoesPeriodoScript(layout));
    return script;
}

void DatabaseSchema::configure(TControleBaseDados &controle, const std::vector<LayoutTable> &layout,
                               const SchemaUpgradeWork &work)
{
    TControleCriacaoDados &criacao = controle.ControleCriacao();
    criacao.Versao = Versao;
    criacao.ReleaseVersao = ReleaseVersao;
    criacao.VersaoMinima = VersaoMinima;
    criacao.ReleaseVersaoMinima = ReleaseVersaoMinima;
    criacao.ComandosSQL = creationScript(layout);
    criacao.Comentarios = QStringList{QStringLiteral("Tirando a obrigatoriedade dos campos CNPJ e CPF do bloco 0")};
    controle.setControleVersao(upgradeItems(work));
}

QString DatabaseSchema::emptyDatabasePath()
{
    return AppPaths::dataDir() + QStringLiteral("/Banco_Vazio.fdb");
}

void DatabaseSchema::createEmptyDatabase(const QString &arquivo, const std::vector<LayoutTable> &layout)
{
    const QFileInfo destino(arquivo);
    // Raised before a folder is made or a connection set up, so an existing file is left as it
    // was.
    if (destino.exists())
        throw EDatabaseError(QStringLiteral("A base de dados vazia \"%1\" já existe.").arg(arquivo),
                             QStringLiteral("base de dados vazia"));
    const QString pasta = destino.absolutePath();
    if (!QDir().mkpath(pasta))
        throw EDatabaseError(QStringLiteral("Não foi possível criar a pasta \"%1\".").arg(pasta),
                             QStringLiteral("base de dados vazia"));
    // The control component builds a missing database under a temporary name and renames it
    // only when complete, so no half-made database ever stands under the template's name.
    QString falha;
    {
        // The connection is declared before the control component, which holds its address, so it
        // is destroyed after it. The failure text is copied out because both are gone when the
        // exception is thrown.
        FbAttachment conexao;
        TControleBaseDados controle;
        controle.setConexao(&conexao);
        TDadosConexao dados;
        dados.Clear();
        dados.Name = QStringLiteral("Local");
        dados.ServerName = pasta;
        dados.DataBaseName = destino.fileName();
        controle.setDadosConexao(dados);
        configure(controle, layout, SchemaUpgradeWork{});
        controle.OnPergunta = [](const QString &) { return true; };
        if (!controle.Executar()) {
            falha = controle.Mensagem();
            if (!controle.Erro().trimmed().isEmpty())
                falha += QStringLiteral("\nMotivo: ") + controle.Erro();
        }
    }
    if (!falha.isEmpty())
        throw EDatabaseError(falha, QStringLiteral("base de dados vazia"));
}

} // namespace tavir
