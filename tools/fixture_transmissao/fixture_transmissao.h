#pragma once

// A period ready for delivery, for the transmission tests and benchmark: the environment of the
// report fixture (folders, a database of the test layout, a started main data module), a taxpayer
// with its period, identification and one substitute registration, and the generation and
// signature rows of capsules the caller built.

#include "tools/fixture_relatorios/fixture_relatorios.h"

#include <QString>
#include <QVariant>

#include <memory>

namespace tavir {

class TDMConsultasPesquisa;

namespace fixture {

//! The taxpayer, its states and their registrations.
struct TPeriodoTransmissao
{
    int movimento = 1;
    int contribuinte = 1;
    QString ufOrigem = QStringLiteral("AL");
    QString ieOrigem = QStringLiteral("240000048");
    QString ufSubstituta = QStringLiteral("BA");
    QString ieSubstituta = QStringLiteral("12345678");
    //! The substitute state's stored login (the password protected, or empty).
    QString loginSubstituta;
    QString senhaSubstituta;
    //! "S" DeSTDA.
    QString obrigatoriedade = QStringLiteral("S");
};

class TFixtureTransmissao : public TAmbienteImportacao
{
public:
    TFixtureTransmissao(const QString &pRaiz, const QString &pPastaRegras, const TCriaBanco &pCriaBanco = {});
    //! Only the folders: the caller starts the databases (see fixture::iniciaGuardado).
    TFixtureTransmissao(const QString &pRaiz, const QString &pPastaRegras, TSemBanco);
    ~TFixtureTransmissao();

    //! Writes the taxpayer, the period (March 2024), its identification and the substitute
    //! registration, and opens the period in the application context.
    void periodo(const TPeriodoTransmissao &pPeriodo);
    //! Writes the generation of the state's capsule (pai 0 for the own state) with its CRC-32 and
    //! a signature row; returns its code.
    int geracao(int pMovimento, const QString &pUF, int pPai, const QString &pCapsula, const QString &pRecibo);

    //! Runs statements in one transaction.
    void executa(const QStringList &pSql);
    //! The first column of every row, as text.
    QStringList consulta(const QString &pSql);

    //! The query data module over the started main module.
    TDMConsultasPesquisa &consultas();
    //! Releases the data modules and the database (another process may open it), and starts
    //! them again.
    void encerraModulos();
    void reiniciaModulos();

private:
    std::unique_ptr<TDMConsultasPesquisa> m_consultas;
    int m_proximaChave = 100;
};

} // namespace fixture
} // namespace tavir
