#pragma once

// Real periods for the report tests and benchmarks: an installation and a data folder laid out as
// the program's, with the test layout's rules and a database of its tables (plus what the
// program's own layout carries and the test layout lacks), a main data module started over them,
// record files imported with the headless import, and the generation, transmission and signature
// rows that put a period's footer in each of its states.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace tavir {

class TDM;
class TDMControleBaseDados;
struct LayoutTable;
struct TPastasPrograma;

namespace fixture {

//! The folders and the started data module (raises std::runtime_error when they cannot be made).
class TAmbienteImportacao
{
public:
    //! Makes the empty database of the layout's tables at a path (a test may copy a prepared one).
    using TCriaBanco = std::function<void(const QString &pArquivo, const std::vector<LayoutTable> &pTabelas)>;
    //! Lays the folders out under pRaiz from the rules folder pPastaRegras (contexto.rgv); the
    //! empty database is made with the schema's statements unless pCriaBanco is given.
    TAmbienteImportacao(const QString &pRaiz, const QString &pPastaRegras, const TCriaBanco &pCriaBanco = {});
    //! Only lays the folders out (rules and libraries): the caller puts the databases in (a kept
    //! copy) or has them made with preparaModelo, then calls inicia.
    struct TSemBanco
    {
    };
    static constexpr TSemBanco semBanco{};
    TAmbienteImportacao(const QString &pRaiz, const QString &pPastaRegras, TSemBanco);
    ~TAmbienteImportacao();
    TAmbienteImportacao(const TAmbienteImportacao &) = delete;
    TAmbienteImportacao &operator=(const TAmbienteImportacao &) = delete;

    //! Makes the template database from the schema's statements, as the first constructor does.
    void preparaModelo() { preparaModelo({}); }
    //! Makes the template database with pCriaBanco (the schema's statements when empty).
    void preparaModelo(const TCriaBanco &pCriaBanco);
    //! Starts the main data module again.
    void inicia();
    //! True while the main data module is started.
    bool iniciado() const { return m_dm != nullptr; }
    //! Releases the main data module and its database (the folders stay), until inicia.
    void encerra();

    TDM &dm() { return *m_dm; }
    const TPastasPrograma &pastas() const { return *m_pastas; }
    QString pastaRegras() const;
    QString banco() const;

    //! The tables and columns an import writes beyond the test layout's.
    static QStringList esquemaComplementar();

private:
    std::unique_ptr<TPastasPrograma> m_pastas;
    std::unique_ptr<TDMControleBaseDados> m_controle;
    std::unique_ptr<TDM> m_dm;
};

//! A generation row of a period.
struct TGeracaoRodape
{
    QDateTime DataHora{};
    QString VersaoRegras{};
    QString VersaoGeracao{};
    QString Recibo{};
    QString Protocolo{};
    QString Obrigatoriedade = QStringLiteral("D");
};

//! The generation the report tests write most: on 10 April 2015 at 08:30:15, of rules 3.94 and
//! generator 10110, with receipt 1234 and protocol 567890 (obligation "D" until set).
TGeracaoRodape geracaoCompleta();

//! A signature row of a generation.
struct TAssinaturaRodape
{
    QString Cpf;
    QString Nome;
    QDateTime DataHora;
    QString Certificado;
    QString Hash;
};

//! The report fixture: the environment above, periods imported from record files, and the rows
//! of the footer states.
class TFixtureRelatorios : public TAmbienteImportacao
{
public:
    using TAmbienteImportacao::TAmbienteImportacao;

    //! Imports the record file as a new period and returns its number; raises std::runtime_error
    //! with the import's error and first critiques when it is not imported.
    int importa(const QString &pArquivo);
    //! Imports a record file that the record generator writes into pPasta at about pLinhas lines,
    //! for the month and year, as a new period; returns its number.
    int importaGerado(const QString &pPasta, qint64 pLinhas, int pMes = 3, int pAno = 2015, quint64 pSemente = 64);
    //! The record file importaGerado imports, written into pPasta; its name.
    static QString geraArquivo(const QString &pPasta, qint64 pLinhas, int pMes = 3, int pAno = 2015, quint64 pSemente = 64);
    //! Makes the period the open one, as the reports find it (period and identification data).
    void abre(int pMovimento);

    //! Writes a generation of the period; returns its code.
    int gravaGeracao(int pMovimento, const TGeracaoRodape &pGeracao);
    //! Writes a generation of the open period pMovimento with its obligation, the one its reports
    //! look for (pGeracao's own is not used); returns its code. Raises std::runtime_error when
    //! pMovimento is not the open period.
    int gravaGeracaoDoMovimento(int pMovimento, TGeracaoRodape pGeracao = geracaoCompleta());
    //! Writes the transmission of a generation.
    void gravaTransmissao(int pGeracao, const QString &pProtocolo, const QDateTime &pDataHora);
    //! Writes the signature of a generation.
    void gravaAssinatura(int pGeracao, const TAssinaturaRodape &pAssinatura);
    //! Removes the period's generations with their transmissions and signatures (never generated).
    void limpaRodape(int pMovimento);
    //! Writes pNotas notes of the period (T370_LANCNF), each with one partial value (T371),
    //! numbered from pPrimeira: a period of many rows for the backup and its restore.
    void escreveNotas(int pMovimento, int pNotas, int pPrimeira = 900000);

private:
    int m_proximaChave = 9000;
};

//! testdata/relatorios/: the record file of March 2015 the report fixtures import.
QString arquivoRegistrosMarco2015(const QString &pTestData);
//! testdata/relatorios/: the same period with the documents of the books' own cases (entry notes
//! of each situation, with and without partial values, the participants of the substitution
//! rule, transport and supply documents of each series form).
QString arquivoLivrosMarco2015(const QString &pTestData);
//! testdata/relatorios/: the same period with the observations of the book of observations' cases
//! (norm, collection and fiscal documents, coupon) and the records that point to them: two notes,
//! a transport document, the apuração's adjustments and obligation, the inventory, a vehicle.
QString arquivoObservacoesMarco2015(const QString &pTestData);
//! testdata/relatorios/: the same period with one observation of a long text referring to four
//! fiscal documents and the note that points to it (the observations window's case).
QString arquivoObservacaoJanelaMarco2015(const QString &pTestData);

} // namespace fixture
} // namespace tavir
