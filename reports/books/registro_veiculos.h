#pragma once

#include "reports/books/base_livro.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

// The vehicle register of a dealer: the movements of the vehicles it holds, 28 to a sheet on
// facing pages (the entry and the vehicle on the left, the vehicle's details and the exit on the
// right), then the list of the participants of every entry and exit, 29 lines a page, between
// the terms of opening and closing.

namespace tavir {

//! A print row of the vehicle register.
struct TLinhaVeiculo : TLinhaLivro
{
    QDate DATAENTRADA, DATASAIDA;
    QString PROPRIEDADE, CNPJENTRADA, CHASSI, MOTOR, MUNICIPIO, PLACA, UF, MARCA, MODELO, ANO, TIPONEGOCIO, CNPJSAIDA, DESC, OBSERVACAO;
    qint64 VALOR = 0, OPERACAO = 0;
};

//! A line of the participants list (Tipo 9: a blank filler).
struct TLinhaParticipanteVeiculo
{
    int Sequencial = 0, Tipo = 1;
    QString CNPJ, Nome, Endereco, Numero, Complemento, Bairro, CEP, Municipio, UF, Fone, Fax;
};

//! The participants list of the vehicle register: every participant of an entry or exit, once
//! per movement, sorted by name, 29 lines a page, with the period's footer and no payload.
class TrptRelRegitroVeiculosParticipantes
{
public:
    static constexpr int kLimiteLinhas = 29;

    //! Reads the list of the open period and completes its last page.
    TrptRelRegitroVeiculosParticipantes(TDM &pDM, const QString &pNome, const QString &pIe, const QString &pRotuloDocumento,
                                        const QString &pDocumento, const QString &pRegime);
    ~TrptRelRegitroVeiculosParticipantes();

    const std::vector<TLinhaParticipanteVeiculo> &Linhas() const noexcept { return m_linhas; }
    int Folhas() const noexcept { return int(m_linhas.size()) / kLimiteLinhas; }
    //! The printed document of a line: a CPF (11 characters) through its mask, anything else
    //! through the CNPJ mask; blank on a filler.
    static QString DocumentoImpresso(const TLinhaParticipanteVeiculo &pLinha);
    TRodapeRelatorio &RodapeRelatorio() const { return *m_rodape; }

    //! The list's pages (A4 landscape), with the document's sheet total.
    TRelatorio qrpRelatorio;
    void montaRelatorio(int pTotalFolhas);

private:
    void desenhaCabecalho(TDesenhoBanda &d) const;
    void desenhaLinha(TDesenhoBanda &d, int pLinha) const;
    void desenhaRodape(TDesenhoBanda &d) const;

    std::vector<TLinhaParticipanteVeiculo> m_linhas;
    std::unique_ptr<TRodapeRelatorio> m_rodape;
    QString m_nome, m_ie, m_rotuloDocumento, m_documento, m_regime;
    int m_totalFolhas = 0;
};

//! What the vehicle register adds to the book base; a book (with or without its window) holds
//! one and forwards its generation, payloads, layout and composition to it.
class TRegistroVeiculos
{
public:
    static constexpr int kLinhasPorPagina = 28;
    //! The property and business texts.
    static QString TextoPropriedade(int pIndicador);
    static QString TextoNegocio(int pIndicador);

    explicit TRegistroVeiculos(TBaseLivro &pLivro);
    ~TRegistroVeiculos();

    void Geracao(TDM &pDM, TDMCombos *pCombos, QString &Campo, QString &Valor, QString &Indice);
    void GeracaoCdgBarra();
    //! The base's layout with the register's header heights (115 on the first sheet, 85 after).
    void montaRelatorio(TRelatorio &pRelatorio);
    //! Opening term, register, participants list, closing term.
    void compoe(TRelatorioComposto &pComposto, TRelatorio &pLivro);

    TLinhasLivro<TLinhaVeiculo> &linhas() const { return *m_linhas; }
    TrptRelRegitroVeiculosParticipantes *Participantes() const noexcept { return m_participantes.get(); }

private:
    void configuraCelulas();
    void cabecalho(TDesenhoBanda &d, bool pDireito) const;
    void titulos(TDesenhoBanda &d, bool pDireito) const;

    TBaseLivro &m_livro;
    TDM *m_dm = nullptr;
    TLinhasLivro<TLinhaVeiculo> *m_linhas = nullptr;
    std::unique_ptr<TrptRelRegitroVeiculosParticipantes> m_participantes;
    QHash<qint64, QString> m_municipios;
    QString m_nome, m_ie, m_documento, m_rotuloDocumento = QStringLiteral("CNPJ:"), m_regime;
};

//! A vehicle register over a book base (TBaseLivro, or the book window).
template <class TBase>
class TComRegistroVeiculos : public TBase
{
public:
    template <class... A>
    explicit TComRegistroVeiculos(A &&...pArgs) : TBase(std::forward<A>(pArgs)...), m_registro(*this)
    {
    }
    TRegistroVeiculos &Registro() noexcept { return m_registro; }
    void Geracao(QString &Campo, QString &Valor, QString &Indice) override
    {
        if (!this->m_dm)
            throw ERelatorio(QStringLiteral("O registro de veículos precisa do período aberto."));
        m_registro.Geracao(*this->m_dm, this->m_combos, Campo, Valor, Indice);
    }
    void GeracaoCdgBarra() override { m_registro.GeracaoCdgBarra(); }
    void montaRelatorio(TRelatorio &pRelatorio) override { m_registro.montaRelatorio(pRelatorio); }
    void compoe(TRelatorioComposto &pComposto, TRelatorio &pLivro) override { m_registro.compoe(pComposto, pLivro); }

private:
    TRegistroVeiculos m_registro;
};

//! The vehicle register without a window (headless printing, tests).
using TRegistroVeiculosSemJanela = TComRegistroVeiculos<TBaseLivro>;

} // namespace tavir
