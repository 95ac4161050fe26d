#pragma once

// A period of the report fixture for the monthly form's sheets: its GIEF summary records emptied
// before each test and written by the test, the sheets' PDFs read back as text and symbols.

#include "reports/apuracao/sub_relatorio_giam.h"

#include "database/datamodules/dm.h"
#include "platform/firebird/fb_value.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/testsupport/pdf_teste.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace tavir::test {

using TValores = std::vector<std::pair<QString, FbValue>>;

//! An amount in cents as a column value.
inline FbValue centavos(qint64 c) { return FbValue::numeric(c, 2); }

class AmbienteGiam
{
public:
    void prepara();
    void encerra() { fixture.reset(); }
    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    int movimento = 0;
};

class SheetGiam : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;

    static TDM &dm() { return ambiente->fixture->dm(); }
    static int movimento() { return ambiente->movimento; }

    //! Inserts a row of the period into the table; T001_SEQUENCIAL and the increment columns take
    //! the next numbers unless given.
    void insere(const QString &pTabela, TValores pValores, TValores pMais = {});
    //! Inserts a record after the records it hangs from (its foreign keys): a key column the
    //! values do not give takes the parent's first row of the period, made empty when missing.
    void registro(const QString &pTabela, TValores pValores = {});
    //! The database keeps one row per key of a record (its unique index pIndice); a period read
    //! from elsewhere may hold more. Lifts the index for the test and puts it back.
    class TChaveSuspensa
    {
    public:
        TChaveSuspensa(SheetGiam &pTeste, QString pIndice);
        ~TChaveSuspensa();

    private:
        SheetGiam &m_teste;
        QString m_indice;
    };
    void executaSql(const QString &pSql, std::initializer_list<std::pair<const char *, FbValue>> pParametros);
    //! Writes a generation (and with pTransmitida its transmission and a signature) of the period.
    void gera(bool pTransmitida, const QString &pCpfAssinante = QStringLiteral("12345678909"));

    //! The sheet alone as a document, written to a PDF in the test folder.
    QString imprime(TSubRelatorioGiam &pFolha, const QString &pNome);
    //! The page's symbols, read at the sheet's 300 dpi.
    static std::vector<QByteArray> simbolosDaPagina(const QString &pPdf, int pPagina);
    //! The symbol's text as the sheet builds it, filtered.
    static QString filtrado(const QString &pTexto);

    TExecucaoGiam execucao;
    static inline AmbienteGiam *ambiente = nullptr;

private:
    int m_sequencial = 1000;
    static inline QStringList s_pais;
};

} // namespace tavir::test
