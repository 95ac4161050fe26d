#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace tavir {

class TContextoZET;
class TInterfaceRegistro;

//! The obligation of a period: the kind of document it delivers. The letter of each value is what
//! the database, the layout and the form catalogue store.
enum class TObrigatoriedadeValidacao : std::uint8_t {
    ovAll, ovPrumo, ovISS, ovGISS, ovICMS, ovGIAM, ovRVA, ovSNN, ovGSNN, ovSNE, ovGSNE,
    ovLC, ovMFM, ovLMC, ovRV, ovRIDF, ovRI, ovGIDC, ovIC, ovEXT, ovSTDA
};

//! A set of obligations (bit n is the value n).
class TObrigatoriedadesValidacao
{
public:
    void incluir(TObrigatoriedadeValidacao o) noexcept { m_bits |= 1u << unsigned(o); }
    bool contem(TObrigatoriedadeValidacao o) const noexcept { return (m_bits >> unsigned(o)) & 1u; }
    bool vazio() const noexcept { return m_bits == 0; }
    friend bool operator==(TObrigatoriedadesValidacao, TObrigatoriedadesValidacao) = default;

private:
    std::uint32_t m_bits = 0;
};

//! Decides whether a record about to be generated is written (Accept starts as the matrix's answer).
using TOnGerarRegistro = std::function<void(TInterfaceRegistro *pInterfaceRegistro, bool &Accept)>;

//! Which records and blocks of the record file belong to each obligation, built from the
//! obligation letters of the layout's record types, and the open period's obligation. One
//! instance per run (obtemInstancia); lists are texts ",id,id," searched for ",id".
class TMatrizObrigatoriedade
{
public:
    static constexpr int kQuantidade = 21;

    //! The run's instance, created on first call with empty lists and obligation ovAll.
    static TMatrizObrigatoriedade &obtemInstancia();

    //! A fresh matrix (empty lists, ovAll); tests and tools use their own.
    TMatrizObrigatoriedade() = default;

    //! The letter of the obligation; ovAll and anything outside the table give "D".
    static QString ConverteObrigatoriedadeToString(TObrigatoriedadeValidacao pObrigatoriedade);
    //! The obligation of exactly that letter (A to S, X); any other text gives ovICMS.
    static TObrigatoriedadeValidacao ConverteStringToObrigatoriedade(const QString &pObrigatoriedade);
    //! The title the period lists show for the obligation ("" for those without one).
    static QString Descricao(TObrigatoriedadeValidacao pObrigatoriedade);
    //! The short name ("" for those without one).
    static QString Sigla(TObrigatoriedadeValidacao pObrigatoriedade);

    //! Rebuilds every list from the record registry of the layout context.
    void carregaRegistrosObrigatoriedade(const TContextoZET &pContexto);
    //! The same from (record id, obligation letters) pairs in registry order.
    void carregaRegistrosObrigatoriedade(const std::vector<std::pair<QString, QString>> &pRegistros);
    //! Appends pObr2's merged lists to pObr1's; the unmerged lists stay.
    void mergeRegistrosObrigatoriedades(TObrigatoriedadeValidacao pObr1, TObrigatoriedadeValidacao pObr2);

    //! True when ",letter" is in the obligation's (merged) block list; no special case for ovAll.
    bool BlocoValido(TObrigatoriedadeValidacao pObrigatoriedadeValidacao, QChar pBloco) const;
    //! True for ovAll, else when ",id" is in the obligation's (merged) record list.
    bool RegistroValido(TObrigatoriedadeValidacao pObrigatoriedadeValidacao, const QString &pRegistro) const;
    //! The same against the lists as last loaded.
    bool RegistroValidoSemMerge(TObrigatoriedadeValidacao pObrigatoriedadeValidacao, const QString &pRegistro) const;
    //! The obligations of a record id of the layout; empty for an id it does not have.
    static TObrigatoriedadesValidacao obtemDocumentosRegistro(const QString &pRegistro, const TContextoZET &pContexto);
    //! The obligations of a text of letters (letters outside the table count as ovICMS).
    static TObrigatoriedadesValidacao documentosDasLetras(const QString &pLetras);

    //! The current obligation (the open period's).
    TObrigatoriedadeValidacao ObrigatoriedadeValidacao() const noexcept { return m_obrigatoriedade; }
    void setObrigatoriedadeValidacao(TObrigatoriedadeValidacao o) noexcept { m_obrigatoriedade = o; }
    //! The current obligation as its letter.
    QString ObrigatoriedadeValidacaoMovimento() const { return ConverteObrigatoriedadeToString(m_obrigatoriedade); }
    //! Stores the obligation of the letter (ConverteStringToObrigatoriedade).
    void setObrigatoriedadeValidacaoMovimento(const QString &pLetra)
    {
        m_obrigatoriedade = ConverteStringToObrigatoriedade(pLetra);
    }

    //! Called before a record is generated, when set.
    TOnGerarRegistro OnGerarRegistro;
    //! Changes whenever the record lists change, so that an answer of RegistroValido kept by a
    //! caller is known to be stale.
    quint64 VersaoRegistros() const noexcept { return m_versaoRegistros; }

private:
    using Listas = std::array<QString, kQuantidade>;
    Listas m_registros;
    Listas m_blocos;
    Listas m_registrosSemMerge;
    Listas m_blocosSemMerge;
    TObrigatoriedadeValidacao m_obrigatoriedade = TObrigatoriedadeValidacao::ovAll;
    quint64 m_versaoRegistros = 0;
};

} // namespace tavir
