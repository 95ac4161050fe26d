#pragma once

#include "layout/indice_chaves_p.h"

#include <QChar>
#include <QDomDocument>
#include <QStringList>
#include <QString>

#include <memory>
#include <vector>

namespace tavir {

class TContextoEnumerator;
class TContextoZET;
class TPerfis;

//! A taxpayer profile the layout knows.
class TPerfil
{
public:
    //! Identifier.
    const QString &Id() const { return m_id; }
    void setId(const QString &pId);
    //! Kind of the profile.
    QChar Tipo_Perfil() const { return m_tipo; }
    void setTipo_Perfil(QChar pTipo);

    //! Abbreviation.
    QString Sigla;
    //! Description.
    QString Descricao;

private:
    friend class TPerfis;
    TPerfis *m_owner = nullptr;
    QString m_id;
    QChar m_tipo;
};

//! The profiles of a layout; owned by the context.
class TPerfis
{
public:
    //! Raises ELayoutError without a context as owner.
    explicit TPerfis(TContextoZET *AOwner);
    ~TPerfis();
    TPerfis(const TPerfis &) = delete;
    TPerfis &operator=(const TPerfis &) = delete;

    //! The number of profiles.
    int Count() const { return static_cast<int>(m_perfis.size()); }
    //! Appends a blank profile; returns its position.
    int add();
    //! Appends a profile; returns its position.
    int addPerfil(const QString &pId, const QString &pSigla, QChar pTipo_Perfil, const QString &pDescricao);
    //! Frees every profile.
    void Clear();
    //! Clear, then a copy of each profile of Source.
    void assign(const TPerfis &Source);
    //! The profile at Index, or nullptr outside the list.
    TPerfil *getItem(int Index) const;
    //! The first profile with that Id and kind (as a one-character text), regardless of letter case.
    TPerfil *getPerfilById(const QString &pId, const QString &pTipo);

    //! Reads the "perfil" section; false with the reason in pErro.
    bool carregarPerfisTxt(TContextoEnumerator &pCtxEnu, QString &pErro);
    //! Writes the "perfil" section; false with the reason in pErro.
    bool salvarPerfisTxt(TContextoEnumerator &pCtxEnu, QString &pErro) const;
    //! Reads perfil.xml (names and descriptions in upper case); always true.
    bool carregarPerfis(const QDomDocument &pXML, QString &pErro);
    //! Appends the lines of perfil.xml; false with the reason in pErro.
    bool salvarPerfis(QStringList &pXML, QString &pErro) const;

private:
    friend class TPerfil;
    TContextoZET *m_owner;
    std::vector<std::unique_ptr<TPerfil>> m_perfis;
    internal::IndiceChaves m_indice;
};

} // namespace tavir
