#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

namespace tavir {

//! A set of registry codes found in a period (or any text pairs): keys compare exactly.
class TValoresCadastro
{
public:
    //! Adds the pair, replacing the value of a key already present.
    void add(const QString &pChave, const QString &pValor) { fListValores.insert(pChave, pValor); }
    //! The value of a key, or empty text when the key is absent.
    QString getValor(const QString &pChave) const { return fListValores.value(pChave); }
    //! True when the key is present (its value may be empty).
    bool contem(const QString &pChave) const { return fListValores.contains(pChave); }
    //! Every value, for iteration.
    const QHash<QString, QString> &getValores() const noexcept { return fListValores; }
    //! The number of pairs.
    int count() const noexcept { return int(fListValores.size()); }

private:
    QHash<QString, QString> fListValores;
};

//! The participant code chosen for one identity (CNPJ, CPF, IE and state, or name and country),
//! with the number of registry rows sharing the identity and every code among them.
class TValoresParticipante
{
public:
    TValoresParticipante() = default;
    //! An entry of that code and count holding the codes given.
    TValoresParticipante(const QString &pCod_Part, int pTotal_Repeticoes, const QStringList &pCodigos);
    //! An entry of that code and count; the list is split at every "|", each piece a code.
    static std::unique_ptr<TValoresParticipante> CreateDirect(const QString &pCod_Part, int pTotal_Repeticoes,
                                                              const QString &pLstCod_Part_Repeticoes);

    const QString &Cod_Part() const noexcept { return fCod_Part; }
    int Total_Repeticoes() const noexcept { return fTotal_Repeticoes; }
    const TValoresCadastro &LstCod_Part_Repeticoes() const noexcept { return flstCod_Part_Repeticoes; }

private:
    QString fCod_Part;
    int fTotal_Repeticoes = 0;
    TValoresCadastro flstCod_Part_Repeticoes;
};

//! Participant entries by identity key; owns its entries.
class TListaValoresParticipante
{
public:
    //! Stores the entry under the key, replacing (and freeing) one stored there.
    void add(const QString &pChave, std::unique_ptr<TValoresParticipante> pValor);
    //! The entry of a key, or null when the key is absent.
    const TValoresParticipante *getValor(const QString &pChave) const;
    //! The number of entries.
    int count() const noexcept { return int(fListValores.size()); }

    //! The key of a domestic identity: its parts joined by U+001F, which no field holds, so that
    //! identities whose texts run together alike stay apart (null and empty parts are alike).
    static QString ChaveNacional(const QString &pCNPJ, const QString &pCPF, const QString &pUF, const QString &pIE);
    //! The key of a foreign identity: name and country code, joined the same way.
    static QString ChaveEstrangeiro(const QString &pNome, const QString &pCodPais);

private:
    QHash<QString, std::shared_ptr<TValoresParticipante>> fListValores;
};

} // namespace tavir
