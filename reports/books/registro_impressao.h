#pragma once

#include "reports/engine/relatorio.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The register of printing of fiscal documents (RIDF) of a print shop: for every authorisation
// of the open period, its buyer, the documents requested and the number ranges released, one
// line per released range, 28 lines a page, the authentication footer of the register on every
// page, between the terms of opening and closing.

namespace tavir {

class TDM;
class TDMCombos;
class TrptAberturaLivroFiscal;
class TrptEncerramentoLivroFiscal;

//! One line of the register: a released range with its authorisation and requested document.
struct TLinhaRIDF
{
    //! 1: a released range; 9: a filler completing the last page.
    int Tipo = 1;
    qint32 Sequencial = 0, Incremento1 = 0, Incremento2 = 0;
    QString NumAut, Cnpj, Ie, Uf, Nome;
    QString SiglaSolicitado, ModeloSolicitado, SerieSolicitada, Quantidade;
    QString NumeroInicial, NumeroFinal, DataLiberacao, SiglaLiberado, ModeloLiberado, SerieLiberada, Observacao;
    //! The line opens its authorisation (or its requested document): its cells print there only.
    bool AbreAutorizacao = false, AbreDocumento = false;
};

//! The generation state of the period as the register's footer reads it.
struct TEstadoGeracaoRIDF
{
    bool Gerado = false, Transmitido = false;
    QDateTime DataHoraGeracao, DataHoraTransmissao;
    QString CrcZip, ProtocoloTransmissao, HashAssinatura;
};

class TRegistroImpressaoDocFiscais
{
public:
    static constexpr int kLinhasPorPagina = 28;
    static const QString kTitulo;     // "Registro de Impressão de Documentos Fiscais (RIDF)"
    static const QString kNomeLivro;  // "REGISTRO DE IMPRESSÃO DE DOCUMENTOS FISCAIS(RIDF)"

    //! Over the main data module and the lookups (the model abbreviations; null: none).
    TRegistroImpressaoDocFiscais(TDM &pDM, TDMCombos *pCombos);
    ~TRegistroImpressaoDocFiscais();
    TRegistroImpressaoDocFiscais(const TRegistroImpressaoDocFiscais &) = delete;
    TRegistroImpressaoDocFiscais &operator=(const TRegistroImpressaoDocFiscais &) = delete;

    //! The clock of the "imp" line.
    std::function<QDateTime()> Agora;
    //! A random number from 0 to 999 for the placeholder symbol.
    std::function<int()> Aleatorio;
    //! Shows an error message; the data module's message hook when empty.
    std::function<void(const QString &)> OnErro;
    //! Step, status line, rows done and expected.
    std::function<void(const QString &, const QString &, int, int)> OnAndamento;

    //! Identification, lines and fillers, the generation state and the footer lines. Raises
    //! EAbort, after the message, when the period's transmission data are corrupt (a protocol of
    //! one character): the register is not printed.
    void Prepara();
    bool Preparado() const noexcept { return m_preparado; }

    const std::vector<TLinhaRIDF> &Linhas() const noexcept { return m_linhas; }
    //! Sheets of the document: the opening term, the pages of lines, the closing term.
    int TotalFolhas() const noexcept { return int(m_linhas.size()) / kLinhasPorPagina + 2; }
    const TEstadoGeracaoRIDF &Estado() const noexcept { return m_estado; }
    //! Footer lines 1 to 5 and their tops in the footer band.
    const std::array<QString, 5> &LinhasRodape() const noexcept { return m_rodape; }
    const std::array<int, 5> &TopoLinhasRodape() const noexcept { return m_topos; }
    const QString &Exercicio() const noexcept { return m_exercicio; }
    const QString &Periodo() const noexcept { return m_periodo; }
    const QString &Livro() const noexcept { return m_livro; }
    //! The label under the symbol of a generated period.
    const QString &RotuloSimbolo() const noexcept { return m_rotuloSimbolo; }
    //! The notice of a period neither generated nor transmitted (empty otherwise).
    const QString &Aviso() const noexcept { return m_aviso; }

    //! The footer lines of a state; the tops place lines 1 to 3 lower when lines 4 and 5 are out.
    static std::array<QString, 5> PreencheLinhasRodape(const TEstadoGeracaoRIDF &pEstado, const QDateTime &pAgora, const QString &pVersaoRegras,
                                                       const QString &pVersaoPrograma, std::array<int, 5> *pTopos = nullptr);
    //! The placeholder text of the symbol: three random numbers, four times the filler text,
    //! three numbers, the texts again, three numbers.
    static QString TextoFicticio(const std::function<int()> &pAleatorio);

    //! Lays the register into the report (A4 landscape, 28 lines a page, the footer on each).
    void montaRelatorio(TRelatorio &pRelatorio);
    //! Opening term, register, closing term; the terms are made on the first call.
    void compoe(TRelatorioComposto &pComposto, TRelatorio &pRegistro);

private:
    void leIdentificacao();
    void leLinhas();
    void leEstado();
    void desenhaCabecalho(TDesenhoBanda &d, bool pPrimeira) const;
    void desenhaLinha(TDesenhoBanda &d, int pLinha) const;
    void desenhaRodape(TDesenhoBanda &d) const;

    TDM &m_dm;
    TDMCombos *m_combos;
    std::vector<TLinhaRIDF> m_linhas;
    TEstadoGeracaoRIDF m_estado;
    std::array<QString, 5> m_rodape;
    std::array<int, 5> m_topos{};
    QString m_nome, m_ie, m_rotuloDocumento, m_documento, m_credenciamento;
    QString m_exercicio, m_periodo, m_livro, m_rotuloSimbolo, m_aviso;
    std::unique_ptr<TrptAberturaLivroFiscal> m_abertura;
    std::unique_ptr<TrptEncerramentoLivroFiscal> m_encerramento;
    bool m_preparado = false;
};

} // namespace tavir
