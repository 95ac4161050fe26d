#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace tavir {

class TContextoEnumerator;
class TRegraEnumerator;
class TCondicaoEnumerator;

//! A named sub-expression of a rule; the rule's expression names it by its id, and its message
//! is the critique when it is false.
class TFator
{
public:
    TFator() = default;
    //! Stores the values; the two expressions are kept in upper case (only a to z in the code form,
    //! whose other characters are codes).
    TFator(const QString &pIdfator, const QString &pRegraFator, const QString &pRegraFatorCrv, int pRegraFatorFz,
           const QString &pMensagemFator, const QString &pDocumentacaoFator);

    //! Copies the six values unchanged.
    void Assign(const TFator &pSource);

    //! Id of the factor within its rule.
    QString Idfator;
    //! The expression as written.
    QString RegraFator;
    //! The expression in code form; empty until translated.
    QString RegraFatorCrv;
    //! Root of its compiled nodes in the owning record's node list; -1 when none.
    int RegraFatorFz = -1;
    //! Critique text when the factor is false.
    QString MensagemFator;
    //! Documentation of the factor.
    QString DocumentacaoFator;
};

//! One validation rule: an expression, its message, where it applies and where a failure is
//! reported; owns its factors.
class TRegra
{
public:
    TRegra() = default;
    //! Stores the values; the two expressions are kept in upper case (only a to z in the code form,
    //! whose other characters are codes).
    TRegra(const QString &pNome, const QString &pTipoValidacao, const QString &pPerfilValidacao,
           const QString &pObrigatoriedade, const QString &pRegraGeral, const QString &pRegraGeralCrv,
           int pRegraGeralFz, const QString &pMensagemGeral, const QString &pDocumentacaoGeral,
           const QString &pIdRegistroObrigatorio, const QString &pIdRegistroCritica, const QString &pIdCampoCritica,
           const QString &pIdCampoRegra);
    TRegra(const TRegra &) = delete;
    TRegra &operator=(const TRegra &) = delete;

    //! Frees the factors, empties the texts, RegraGeralFz -1.
    void Clear();
    //! Clear, then copies of Source's factors (their expressions upper-cased) and its values as they are.
    void Assign(const TRegra &Source);
    //! A new rule with this rule's values and copies of its factors.
    std::unique_ptr<TRegra> Clone() const;

    //! Appends a factor, which the rule then owns; returns its index.
    int addFator(std::unique_ptr<TFator> pFator);
    //! The number of factors.
    int Count() const { return static_cast<int>(m_fatores.size()); }
    //! The factor at Index; raises EListError outside the list.
    TFator *getItem(int Index) const;
    //! Assigns pFator into the factor at Index; raises EListError outside the list.
    void setItem(int Index, const TFator &pFator);
    //! The first factor whose id equals Id exactly, or nullptr.
    TFator *getFator(const QString &Id) const;
    //! Its index, or -1.
    int indexOfFator(const QString &pId) const;

    //! An enumerator over the factors.
    TRegraEnumerator getEnumerator() const;

    //! True when each of the three application letters occurs in the rule's text of its kind.
    bool aplicavel(QChar pTipoValidacao, QChar pPerfilValidacao, QChar pObrigatoriedade) const;

    //! Name of the rule, shown in critiques.
    QString Nome;
    //! Validation-kind letters for which the rule runs.
    QString TipoValidacao;
    //! Profile letters for which the rule runs.
    QString PerfilValidacao;
    //! Obligation-kind letters for which the rule runs.
    QString Obrigatoriedade;
    //! The expression as written.
    QString RegraGeral;
    //! The expression in code form; empty until translated.
    QString RegraGeralCrv;
    //! Root of its compiled nodes in the owning record's node list; -1 when none.
    int RegraGeralFz = -1;
    //! Critique text of the rule.
    QString MensagemGeral;
    //! Documentation of the rule.
    QString DocumentacaoGeral;
    //! In an obligation condition: the record that becomes obligatory when the expression is true.
    QString IdRegistroObrigatorio;
    //! Record on which a failure is reported, when the layout has it.
    QString IdRegistroCritica;
    //! Field of that record on which a failure is reported, when it exists.
    QString IdCampoCritica;
    //! Field that holds the rule after the rules were moved to the fields they criticise.
    QString IdCampoRegra;

    //! Whether the rule runs for the application letters it was last asked with (the
    //! validator's, kept so each line does not search the rule's letters again); not copied.
    struct TAplicacao
    {
        // the rule's letters as they were (held, so they cannot change in place unseen)
        QString LetrasTipo;
        QString LetrasPerfil;
        QString LetrasObrigatoriedade;
        // the application's
        QChar TipoValidacao;
        QChar PerfilValidacao;
        QChar Obrigatoriedade;
        bool Pronta = false;
        bool Roda = false;    // the kind and the profile letters occur
        bool Executa = false; // and the obligation letter too
    };
    mutable TAplicacao Aplicacao;

private:
    std::vector<std::unique_ptr<TFator>> m_fatores;
};

//! A set of rules: the condition of a field function, or the break or obligation condition of a
//! record type; owns its rules.
class TCondicao
{
public:
    TCondicao() = default;
    TCondicao(const TCondicao &) = delete;
    TCondicao &operator=(const TCondicao &) = delete;

    //! Frees every rule.
    void Clear();
    //! Clear, then a Clone of each rule of Source.
    void Assign(const TCondicao &Source);
    //! Appends a new empty rule and returns it.
    TRegra *addRegra();
    //! Appends pRegra, which the condition then owns; returns its index.
    int addRegra(std::unique_ptr<TRegra> pRegra);
    //! The number of rules.
    int Count() const { return static_cast<int>(m_regras.size()); }
    //! The rule at Index; raises EListError outside the list.
    TRegra *getItem(int Index) const
    {
        if (Index < 0 || Index >= Count())
            foraDaLista(Index);
        return m_regras[static_cast<size_t>(Index)].get();
    }
    //! Assigns pRegra into the rule at Index; raises EListError outside the list.
    void setItem(int Index, const TRegra &pRegra);
    //! Index of the first rule named pNomeRegra exactly, or -1.
    int indexOfRegra(const QString &pNomeRegra) const;

    //! An enumerator over the rules.
    TCondicaoEnumerator getEnumerator() const;

    //! Reads the rules and factors from the layout file's token stream (they keep their texts as
    //! stored); raises EConvertError or ELayoutError on a damaged stream.
    void carregaTxt(TContextoEnumerator &pCtxEnu);
    //! Writes the rules and factors to the token stream.
    void salvaTxt(TContextoEnumerator &pCtxEnu) const;
    //! Appends the "regras" element of the rules; nothing for a condition without rules.
    void salvaXML(QStringList &pXML) const;

private:
    [[noreturn]] void foraDaLista(int Index) const;

    std::vector<std::unique_ptr<TRegra>> m_regras;
};

//! Walks the factors of a rule: moveNext, then current.
class TRegraEnumerator
{
public:
    explicit TRegraEnumerator(const TRegra *ARegra) : m_regra(ARegra) {}
    //! Advances; false after the last factor.
    bool moveNext();
    //! The factor at the position.
    TFator *current() const { return m_regra->getItem(m_posicao); }

private:
    const TRegra *m_regra;
    int m_posicao = -1;
};

//! Walks the rules of a condition: moveNext, then current.
class TCondicaoEnumerator
{
public:
    explicit TCondicaoEnumerator(const TCondicao *ACondicao) : m_condicao(ACondicao) {}
    //! Advances; false after the last rule.
    bool moveNext();
    //! The rule at the position.
    TRegra *current() const { return m_condicao->getItem(m_posicao); }

private:
    const TCondicao *m_condicao;
    int m_posicao = -1;
};

} // namespace tavir
