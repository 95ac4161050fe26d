/*
 * Prepares the working database of a migration and later clears its zero amounts.
 * PreparaBancoTemporario finds the template, has it built through the constructor's callback when
 * it is absent, copies it beside the destination and renames the copy into place.
 * AnulaValoresZerados then works on a connection the caller has opened, running the updates built
 * from the kLimpezas list. The two steps share no state: one handles files under the given
 * folders, the other is static. A false result stands for a declined question, while file failures
 * raise.
 */
#include "maintenance/banco_temporario_migracao.h"

#include "database/database_schema.h"
#include "database/datamodules/dm.h"
#include "database/layout_tables.h"
#include "layout/contexto_zet.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/errors/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tavir {

namespace {

struct Limpeza
{
    const char *tabela;
    // Column names parted by exactly one blank, since the list is split at that character. A
    // literal continued on the next line has to end in a blank, or two names fuse into one; a
    // doubled blank would give an empty name and an invalid update.
    const char *colunas;
};

// The money columns the older system filled with 0 where there was no value.
constexpr Limpeza kLimpezas[] = {
    {"T370_LANCNF", "T370_VL_CONT T370_VL_OP_ISS T370_VL_BC_ICMS T370_VL_ICMS T370_VL_ICMS_ST T370_VL_ST_E T370_VL_ST_S "
                    "T370_VL_AT T370_VL_ISNT_ICMS T370_VL_OUT_ICMS T370_VL_BC_IPI T370_VL_IPI T370_VL_ISNT_IPI T370_VL_OUT_IPI"},
    {"T371_LANCNFVALORPARCIAL", "T371_VL_CONT_P T371_VL_OP_ISS_P T371_VL_BC_ICMS_P T371_VL_ICMS_P T371_VL_ICMS_ST_P "
                                "T371_VL_ISNT_ICMS_P T371_VL_OUT_ICMS_P T371_VL_BC_IPI_P T371_VL_IPI_P T371_VL_ISNT_IPI_P "
                                "T371_VL_OUT_IPI_P"},
    {"T372_LANCNFVC", "T372_VL_CONT T372_VL_BC_ICMS T372_VL_ICMS T372_VL_ISNT_ICMS T372_VL_OUT_ICMS"},
    {"T373_LANCNFVCVALORPARCIAL", "T373_VL_BC_ICMS_P T373_VL_ICMS_P T373_VL_ISNT_ICMS_P T373_VL_OUT_ICMS_P"},
    {"T378_LANCNFFORNECIMENTO", "T378_VL_CONT T378_VL_BC_ICMS T378_VL_ICMS T378_VL_ISNT_ICMS T378_VL_OUT_ICMS"},
    {"T379_LANCNFFORNECIMENTOVLPARC", "T379_VL_CONT_P T379_VL_OP_ISS_P T379_VL_BC_ICMS_P T379_VL_ICMS_P "
                                      "T379_VL_ICMS_ST_P T379_VL_ISNT_ICMS_P T379_VL_OUT_ICMS_P"},
    {"T380_LANCSERVTRANSP", "T380_VL_CONT T380_VL_BC_ICMS T380_VL_ICMS T380_VL_ISNT_ICMS T380_VL_OUT_ICMS"},
    {"T381_LANCBILHETE", "T381_VL_CONT T381_VL_BC_ICMS T381_VL_ICMS T381_VL_ISNT_ICMS T381_VL_OUT_ICMS"},
    {"T384_ICMSVALORCFOP", "T384_VL_CONT T384_VL_BC_ICMS T384_VL_ICMS T384_VL_ICMS_ST T384_VL_ISNT_ICMS T384_VL_OUT_ICMS"},
    {"T385_ICMSVALORENTRADASAIDA", "T385_VL_CONT T385_VL_BC_ICMS T385_VL_ICMS T385_VL_ICMS_ST T385_VL_ST_FNT "
                                   "T385_VL_ST_ENT T385_VL_ST_UF T385_VL_ST_OE T385_VL_ISNT_ICMS T385_VL_OUT_ICMS"},
    {"T388_ICMSAPURACAO", "T388_VL_01 T388_VL_02 T388_VL_03 T388_VL_05 T388_VL_06 T388_VL_07 T388_VL_08 T388_VL_09 "
                          "T388_VL_10 T388_VL_11 T388_VL_12 T388_VL_13 T388_VL_14 T388_VL_15 T388_VL_16 T388_VL_17 "
                          "T388_VL_18 T388_VL_19 T388_VL_20 T388_VL_21 T388_VL_22 T388_VL_99"},
};

QString causa() { return motivoSistema(); }

// An absent file counts as removed; one that exists and cannot be deleted raises.
void removeSeHouver(const QString &arquivo)
{
    QFile f(arquivo);
    if (f.exists() && !f.remove())
        throw EInOutError(QStringLiteral("Não foi possível apagar \"%1\": %2.").arg(arquivo, f.errorString()),
                          QStringLiteral("Migração"));
}

} // namespace

TBancoTemporarioMigracao::TBancoTemporarioMigracao(const TPastasPrograma &pPastas,
                                                   std::function<void(const QString &)> pCriaModelo)
    : m_pastas(pPastas), m_criaModelo(std::move(pCriaModelo))
{
}

std::function<void(const QString &)> TBancoTemporarioMigracao::CriacaoDoModelo(const TContextoZET &pContexto)
{
    // Holds the context by reference, so it must outlive the returned function. The tables are
    // read from it when the function runs, not when it is made.
    return [&pContexto](const QString &pArquivo) {
        DatabaseSchema::createEmptyDatabase(pArquivo, layoutTables(pContexto.Tabelas()));
    };
}

QString TBancoTemporarioMigracao::ArquivoModelo() const { return m_pastas.leitura(QStringLiteral("Dados/Banco_Vazio.fdb")); }

QString TBancoTemporarioMigracao::ArquivoModeloCriado() const
{
    return m_pastas.dados + QStringLiteral("/Dados/Banco_Vazio.fdb");
}

QString TBancoTemporarioMigracao::ArquivoTemporario() const
{
    return m_pastas.dados + QStringLiteral("/Migracao/ZET2_temp.FDB");
}

bool TBancoTemporarioMigracao::PreparaBancoTemporario()
{
    QString modelo = ArquivoModelo();
    if (!QFileInfo::exists(modelo)) {
        // The first test matters: calling an empty std::function would throw instead of answering
        // no.
        if (!Pergunta || !Pergunta(QStringLiteral("O banco de dados vazio não foi encontrado, deseja criá-lo agora?")))
            return false;
        modelo = ArquivoModeloCriado();
        const QString pasta = QFileInfo(modelo).absolutePath();
        if (!QDir().mkpath(pasta))
            throw EInOutError(QStringLiteral("Não foi possível criar a pasta \"%1\".").arg(pasta), QStringLiteral("Migração"));
        // The creation leaves the file complete or no file at all.
        m_criaModelo(modelo);
        // The callback returns nothing, so the file itself is the evidence that it worked.
        if (!QFileInfo::exists(modelo))
            throw EDatabaseError(QStringLiteral("O banco de dados vazio \"%1\" não foi criado.").arg(modelo),
                                 QStringLiteral("Migração"));
    }
    const QString destino = ArquivoTemporario();
    const QString pasta = QFileInfo(destino).absolutePath();
    if (!QDir().mkpath(pasta))
        throw EInOutError(QStringLiteral("Não foi possível criar a pasta \"%1\".").arg(pasta), QStringLiteral("Migração"));
    // Copied under a name of its own and renamed over the earlier one, so the temporary database
    // is never a half-copied file.
    const QString provisorio = destino + QStringLiteral(".copia");
    // QFile::copy refuses to overwrite, so a .copia left by an interrupted run would block the
    // later ones.
    removeSeHouver(provisorio);
    QFile origem(modelo);
    if (!origem.copy(provisorio)) {
        const QString motivo = origem.errorString();
        // The partial copy goes without a check, so the copy's own error is the one reported. The
        // earlier database goes too, so that a result of a previous run cannot be taken for this
        // one.
        QFile::remove(provisorio);
        removeSeHouver(destino);
        throw EInOutError(
            QStringLiteral("Não foi possível copiar o banco de dados vazio \"%1\" para \"%2\": %3.").arg(modelo, provisorio, motivo),
            QStringLiteral("Migração"));
    }
    // The copy takes over the template's permissions, which may be read-only, and the migration
    // has to write to it.
    QFile::setPermissions(provisorio, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Unlike QFile::rename, the POSIX call replaces an existing destination in one step. Both
    // names lie in the same folder, so the rename does not cross file systems.
    if (std::rename(QFile::encodeName(provisorio).constData(), QFile::encodeName(destino).constData()) != 0) {
        // Taken before the removals, whose own system calls can change errno.
        const QString motivo = causa();
        QFile::remove(provisorio);
        removeSeHouver(destino);
        throw EInOutError(QStringLiteral("Não foi possível renomear \"%1\" para \"%2\": %3.").arg(provisorio, destino, motivo),
                          QStringLiteral("Migração"));
    }
    return true;
}

QStringList TBancoTemporarioMigracao::ComandosAnulaValoresZerados()
{
    QStringList out;
    for (const Limpeza &l : kLimpezas) {
        QStringList atribuicoes;
        // The same %1 is filled in twice: T372_VL_ICMS becomes "T372_VL_ICMS =
        // nullif(T372_VL_ICMS, 0)". nullif gives null for 0 and otherwise the value itself, so
        // nulls stay null and the update needs no where clause.
        for (const QString &c : QString::fromLatin1(l.colunas).split(QLatin1Char(' ')))
            atribuicoes.append(QStringLiteral("%1 = nullif(%1, 0)").arg(c));
        out.append(QStringLiteral("update %1 set %2").arg(QLatin1String(l.tabela), atribuicoes.join(QStringLiteral(", "))));
    }
    return out;
}

void TBancoTemporarioMigracao::AnulaValoresZerados(TSQLConnection &pConexao)
{
    trabalho::TTransacao tr(pConexao);
    trabalho::TComando comando(pConexao);
    for (const QString &sql : ComandosAnulaValoresZerados())
        comando.executa(sql);
    // Reached after the last statement has run; an exception from executa leaves the scope with tr
    // unconfirmed.
    tr.confirma();
}

} // namespace tavir
