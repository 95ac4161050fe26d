#pragma once

// An installation and a data folder under a folder of the benchmark, laid out as the program's,
// with the test layout's rules and an empty database of its tables plus the columns and tables
// that the program's own layout carries and the test layout lacks (period engine, identification
// indicators), and a main data module started over them.

#include "database/database_schema.h"
#include "database/datamodules/dm.h"
#include "database/layout_tables.h"
#include "layout/contexto_zet.h"
#include "periods/tests/tabelas_motor_teste.h"
#include "platform/dataset/client_data_set.h"
#include "platform/firebird/fb_attachment.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

namespace tavir::bench {

class TAmbienteImportacao
{
public:
    //! Lays the folders out under pRaiz from the rules folder pPastaRegras (contexto.rgv).
    TAmbienteImportacao(const QString &pRaiz, const QString &pPastaRegras)
    {
        m_pastas.instalacao = pRaiz + QStringLiteral("/instalacao");
        m_pastas.dados = pRaiz + QStringLiteral("/dados");
        m_pastas.pastaTrava = pRaiz + QStringLiteral("/trava");
        m_pastas.nomePrograma = QStringLiteral("TAVIR");
        for (const QString &p : {m_pastas.instalacao + QStringLiteral("/RegrasValidacao"), m_pastas.instalacao + QStringLiteral("/Dados"),
                                 m_pastas.pastaTrava})
            QDir().mkpath(p);
        QFile::copy(pPastaRegras + QStringLiteral("/contexto.rgv"), m_pastas.instalacao + QStringLiteral("/RegrasValidacao/contexto.rgv"));
        QFile bibliotecas(m_pastas.instalacao + QStringLiteral("/Bibliotecas.ini"));
        if (bibliotecas.open(QIODevice::WriteOnly))
            bibliotecas.write("[Versoes]\nlibKestrelWS=1.0.1.0\nlibKestrelGNRE=1.0.0.0\n");
        bibliotecas.close();
        const QString modelo = m_pastas.instalacao + QStringLiteral("/Dados/Banco_Vazio.fdb");
        {
            TContextoZET ctx;
            if (!ctx.carregarContextoTxt(m_pastas.instalacao + QStringLiteral("/RegrasValidacao")))
                throw std::runtime_error("the rules do not load");
            DatabaseSchema::createEmptyDatabase(modelo, layoutTables(ctx.Tabelas()));
        }
        FbAttachment a;
        FbConnectParams p;
        p.database = modelo;
        p.userName = QStringLiteral("SYSDBA");
        a.attach(p);
        for (const QString &c : esquemaComplementar()) {
            try {
                a.executeImmediate(c);
            } catch (const std::exception &) {
                // The test layout has that table or column already.
            }
        }
        a.detach();
        inicia();
    }

    //! Starts the main data module again.
    void inicia()
    {
        m_dm.reset();
        m_controle = std::make_unique<TDMControleBaseDados>();
        m_dm = std::make_unique<TDM>(*m_controle, m_pastas);
        m_dm->OnPergunta = [](const QString &) { return true; };
        if (!m_dm->DataModuleCreate())
            throw std::runtime_error("the data module does not start");
        // The identification dataset reads every column the database has.
        if (TClientDataSet *ident = m_dm->FindClientDataSet(QStringLiteral("cdsIdentificacao")))
            ident->setCommandText(QStringLiteral("select * from T101_IDENTIFICACAO where T000_MOVIMENTO = :T000_MOVIMENTO"));
    }

    TDM &dm() { return *m_dm; }
    const TPastasPrograma &pastas() const { return m_pastas; }
    QString pastaRegras() const { return m_pastas.instalacao + QStringLiteral("/RegrasValidacao"); }
    QString banco() const { return m_pastas.dados + QStringLiteral("/TAVIR.fdb"); }

    //! The tables and columns an import writes beyond the test layout's.
    static QStringList esquemaComplementar()
    {
        const QString chave = QStringLiteral("T000_MOVIMENTO integer not null, T001_SEQUENCIAL integer not null, ");
        const auto pk = [](const char *apelido) {
            return QStringLiteral(", constraint PK_%1 primary key (T000_MOVIMENTO, T001_SEQUENCIAL))").arg(QLatin1String(apelido));
        };
        QStringList out;
        for (const char *c : {"T101_PRF_ISS smallint", "T101_PRF_ICMS smallint", "T101_PRF_RIDF smallint", "T101_PRF_RUDF smallint",
                              "T101_PRF_LMC smallint", "T101_PRF_RV smallint", "T101_PRF_RI smallint", "T101_IND_EC varchar(1)",
                              "T101_IND_ISS smallint", "T101_IND_ICMS smallint", "T101_IND_IPI smallint", "T101_IND_ST varchar(1)",
                              "T101_IND_RI varchar(1)", "T101_IND_AT varchar(1)", "T101_IND_RT varchar(1)", "T101_UF_GR varchar(2)",
                              "T101_CRED varchar(20)"})
            out.append(QStringLiteral("alter table T101_IDENTIFICACAO add ") + QLatin1String(c));
        // The engine's own tables as the period tests have them, and what the import writes besides.
        return out + test::tabelasDoMotorTeste() + QStringList{
            QStringLiteral("create table T371_LANCNFVALORPARCIAL (") + chave + QStringLiteral("T371_IND_PETR smallint") + pk("T371"),
            QStringLiteral("create table TA02_PARTICIPANTE_PRUMO (") + chave
                + QStringLiteral("TA02_COD_PART varchar(60), TA02_NOME varchar(100), TA02_COD_PAIS integer, TA02_CNPJ varchar(14), "
                                 "TA02_CPF varchar(11), TA02_IE varchar(14), TA02_UF varchar(2)")
                + pk("TA02"),
        };
    }

private:
    TPastasPrograma m_pastas;
    std::unique_ptr<TDMControleBaseDados> m_controle;
    std::unique_ptr<TDM> m_dm;
};

} // namespace tavir::bench
