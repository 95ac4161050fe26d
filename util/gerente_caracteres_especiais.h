#pragma once

#include <QChar>
#include <QStringView>

#include <array>
#include <memory>

// The four groups of special characters that the barcode text codec keeps by position, and the
// case pairs of the accented letters. Characters are looked up in their upper-case form.

namespace tavir {

//! A group of up to 48 special characters, each known by its position.
class TGrupoGeral
{
public:
    virtual ~TGrupoGeral() = default;
    //! The group's characters in position order.
    virtual QStringView Caracteres() const = 0;
    //! The 0-based position of the upper-case form of the character; -1 when not in the group.
    int Ord(QChar caractere) const;
    //! The character at a position; U+0000 for a position outside the group.
    QChar Char(int ordem) const;
};

//! Tab, punctuation and the accented capitals.
class TGrupo1 : public TGrupoGeral
{
public:
    //! The 48 characters of the group.
    QStringView Caracteres() const override;
};

//! Symbols, typographic marks and Latin-1 signs.
class TGrupo2 : public TGrupoGeral
{
public:
    //! The 48 characters of the group.
    QStringView Caracteres() const override;
};

//! Control characters and the remaining Windows-1252 characters.
class TGrupo3 : public TGrupoGeral
{
public:
    //! The 48 characters of the group.
    QStringView Caracteres() const override;
};

//! The last three control characters.
class TGrupo4 : public TGrupoGeral
{
public:
    //! The 3 characters of the group.
    QStringView Caracteres() const override;
};

class TGerenteCaracteresEspeciais
{
public:
    //! The number of groups.
    static constexpr int NumeroDeGrupos = 4;

    TGerenteCaracteresEspeciais();

    //! The first group (1 to 4) that holds the character; -1 when none does.
    int GrupoQuePertence(QChar caractere) const;
    //! The character's position in its group; -1 when it is in none.
    int Ord(QChar caractere) const;
    //! The character of a group at a position; U+0000 when there is none.
    QChar Char(int grupoQuePertence, int ordem) const;
    //! The upper-case partner of an accented lower-case letter; any other character unchanged.
    static QChar ConvertParaMaiusculo(QChar caractere);
    //! The lower-case partner of an accented capital; any other character unchanged.
    static QChar ConvertParaMinusculo(QChar caractere);

private:
    std::array<std::unique_ptr<TGrupoGeral>, NumeroDeGrupos> m_grupos;
};

} // namespace tavir
