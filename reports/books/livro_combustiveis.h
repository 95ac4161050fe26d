#pragma once

#include "reports/engine/relatorio.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The fuel movement book (LMC) of a fuel station: one A4 portrait form per fuel and movement
// day (opening stock per tank, fuel received per invoice, volume sold per nozzle, book and
// physical closing stock, losses and gains, the day's and the month's sales), with the
// authentication footer of the period. A day with more tanks, invoices or readings than the form
// has slots for goes on in continuation pages of the same fuel and day.

namespace tavir {

class TDM;

//! The printed texts of one page of the book.
struct TPaginaLMC
{
    static constexpr int kTanques = 9, kNotas = 9, kBicos = 17;

    //! The day's movement (from 0) and whether the page carries the lines of a day that did not
    //! fit its first page.
    int Dia = 0;
    bool Continuacao = false;
    QString Combustivel, Data;
    std::array<QString, kTanques> TanqueAbertura, VolumeAbertura, TanqueFisico, VolumeFisico;
    std::array<QString, kNotas> NotaTexto, NotaTanque, NotaVolume;
    std::array<QString, kBicos> BicoTanque, Bico, Fechamento, Abertura, Afericao, Vendas;
    QString Abertura31, Recebido43, Disponivel44, Vendas57, Valor101, Escritural6, Acumulado102, Fechamento7, PerdasGanhos8, FisicoTotal;
};

class TLivroMovimentacaoCombustiveis
{
public:
    static const QString kTitulo; // "Livro de Movimentação de Combustíveis"

    explicit TLivroMovimentacaoCombustiveis(TDM &pDM);
    ~TLivroMovimentacaoCombustiveis();
    TLivroMovimentacaoCombustiveis(const TLivroMovimentacaoCombustiveis &) = delete;
    TLivroMovimentacaoCombustiveis &operator=(const TLivroMovimentacaoCombustiveis &) = delete;

    //! The clock of the "imp" line.
    std::function<QDateTime()> Agora;
    //! A random number from 0 to 999 for the placeholder symbol.
    std::function<int()> Aleatorio;
    //! Shows an error message; the data module's message hook when empty.
    std::function<void(const QString &)> OnErro;
    std::function<void(const QString &, const QString &, int, int)> OnAndamento;

    //! Identification, the four levels of the period's fuel records (one bound query each,
    //! grouped in memory), the pages and the footer. Raises EAbort, after the message, when the
    //! period's transmission data are corrupt.
    void Prepara();
    bool Preparado() const noexcept { return m_preparado; }

    const std::vector<TPaginaLMC> &Paginas() const noexcept { return m_paginas; }
    //! Pages added for the days that overflow a form (each named by its day and fuel).
    const QStringList &Continuacoes() const noexcept { return m_continuacoes; }
    //! Queries run by the last preparation.
    int QuantidadeConsultas() const noexcept { return m_consultas; }
    const QString &Exercicio() const noexcept { return m_exercicio; }
    const QString &Periodo() const noexcept { return m_periodo; }
    const QString &Mapa() const noexcept { return m_mapa; }
    //! The no-fiscal-value notice (empty for a period generated or transmitted).
    const QString &Aviso() const noexcept { return m_aviso; }
    const std::array<QString, 5> &LinhasRodape() const noexcept { return m_linhasRodape; }
    bool FlgMovimentoJaGerado() const noexcept { return m_gerado; }
    bool FlgMovimentoJaTransmitido() const noexcept { return m_transmitido; }

    //! ",000.000": three integer digits at least, three decimals, thousands grouped.
    static QString FormataVolume(long double pValor);
    //! The shortest decimal text of a number (15 significant digits, no grouping).
    static QString FormaSimples(long double pValor);

    //! One A4 portrait page per form page; a period without movements prints the identification
    //! block alone.
    void montaRelatorio(TRelatorio &pRelatorio);

private:
    struct TDados;
    void leIdentificacao();
    void leEstado();
    void monta(const TDados &pDados);
    void desenhaIdentificacao(TDesenhoBanda &d) const;
    void desenhaFormulario(TDesenhoBanda &d, int pPagina) const;
    void desenhaRodape(TDesenhoBanda &d) const;

    TDM &m_dm;
    std::vector<TPaginaLMC> m_paginas;
    QStringList m_continuacoes;
    std::array<QString, 5> m_linhasRodape;
    QString m_nome, m_ie, m_rotuloDocumento, m_documento, m_regime, m_rotuloSimbolo;
    QString m_exercicio, m_periodo, m_mapa, m_aviso;
    QDateTime m_dataGeracao, m_dataTransmissao;
    QString m_recibo, m_protocolo, m_protocoloTransmissao;
    bool m_gerado = false, m_transmitido = false, m_preparado = false;
    int m_consultas = 0;
};

} // namespace tavir
