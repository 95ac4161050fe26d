#pragma once

#include <QString>

namespace tavir {

//! The oldest rules version this executable accepts.
class TControleXML
{
public:
    //! Major version of the oldest rules accepted.
    int VersaoMinima = 0;
    //! Its release (two digits).
    int ReleaseMinima = 0;

    //! True when VersaoDoXML ≥ VersaoMinima × 100 + ReleaseMinima.
    bool CompararXML(int VersaoDoXML) const noexcept;
    //! The text without its "." read as an integer ("3.63" is 363); false when that is no integer.
    bool CompararXML(const QString &VersaoDoXML) const;
    //! Does nothing; false.
    bool Executar() { return false; }
};

//! The oldest version of an outside library this executable accepts, in four parts.
class TControleDLL
{
public:
    //! Major part of the minimum, as decimal text.
    QString VersionMinimal;
    //! Minor part.
    QString MinorVersionMinimal;
    //! Release part.
    QString ReleaseMinimal;
    //! Build part.
    QString BuildMinimal;

    //! The four minimum parts joined with ".".
    QString versaoMinima() const;
    //! True when the library's version text (major.minor.release.build) is at least the minimum;
    //! raises "Erro ao comparar versões." for a blank text and EConvertError for a part that is
    //! not a number; a text with another number of parts is refused.
    bool CompararVersao(const QString &pVersaoDoDLL) const;
    //! Does nothing; false.
    bool Executar() { return false; }
};

} // namespace tavir
