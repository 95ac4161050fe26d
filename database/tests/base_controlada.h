#pragma once

// A local database in the test's private folder under the database control, with the helpers the
// schema tests share: the version row as text, one-off statements and queries, a small layout.

#include "database/controle_base_dados.h"
#include "database/conversor_comando_sql.h"
#include "database/database_schema.h"
#include "platform/firebird/fb_error.h"
#include "database/tests/leiaute_exemplo.h"
#include "database/tests/metadados_teste.h"
#include "tools/testsupport/test_support.h"

#include <gtest/gtest.h>

namespace tavir::test {

//! The commands of a script as the processor cuts them, in order.
inline std::vector<QString> comandosDoScript(const QStringList &script)
{
    TConversorComandoSQL c;
    c.setScript(script);
    std::vector<QString> out;
    while (c.proximoComando())
        out.push_back(c.comandoPadrao().join(u'\n'));
    return out;
}

//! The sequence number (from 1) of the first command that contains the text.
inline int sequenciaDoComando(const QStringList &script, const QString &trecho)
{
    const std::vector<QString> comandos = comandosDoScript(script);
    for (std::size_t i = 0; i < comandos.size(); ++i) {
        if (comandos[i].contains(trecho))
            return int(i) + 1;
    }
    return 0;
}

class BaseControlada : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dados.Name = QStringLiteral("Local");
        dados.ServerName = tempDir();
        dados.DataBaseName = QStringLiteral("tavir.fdb");
        caminho = tempDir() + QStringLiteral("/tavir.fdb");
        controle.setConexao(&conexao);
        controle.setDadosConexao(dados);
        controle.OnPergunta = [this](const QString &) {
            ++perguntas;
            return true;
        };
    }

    //! "1.13 [0] 5": version, state character and resume point of the version row.
    QString estado()
    {
        TTabelaVersaoDados &t = controle.ControleCriacao().TabelaVersaoDados();
        t.Refresh();
        return QStringLiteral("%1 [%2] %3")
            .arg(TScriptSQL::textoVersao(t.Versao(), t.ReleaseVersao()), TTabelaVersaoDados::caractereSituacao(t.Situacao()))
            .arg(t.SeqUltCmdExec());
    }

    void executa(const QString &sql, const std::vector<FbNamedValue> &params = {})
    {
        FbTransaction tr(conexao);
        tr.execute(sql, params);
        tr.commit();
    }

    QStringList consulta(const QString &sql, const std::vector<FbNamedValue> &params = {})
    {
        return consultaColuna(conexao, sql, params);
    }

    QString falha() const { return controle.Mensagem() + QStringLiteral(" / ") + controle.Erro(); }

    TDadosConexao dados;
    QString caminho;
    FbAttachment conexao;
    TControleBaseDados controle;
    int perguntas = 0;
};

} // namespace tavir::test
