#pragma once

// The conversions the migration from the older ZET system applies to its codes and texts: the
// document species, situations, consumption classes, the operation code of a CFOP, the older
// state registration and the municipality code inside it, and a few text clean-ups. All are
// functions of their arguments over constant tables, apart from the CFOP lookup list and the
// municipality table, which is read once per migration run.

#include <QHash>
#include <QString>

namespace tavir {

class TDataSet;

//! The operation code of a CFOP: "OP00" for an empty CFOP, for a situation of 80 or more and for
//! a CFOP the list does not have; otherwise the list's COP. `mdtCFOP` is the CFOP lookup list
//! (fields CFOP and COP), which is searched and left on the row found.
QString ObtemCOP(const QString &pCFOP, int pSituacao, TDataSet &mdtCFOP);

//! The two-digit model code of a document species ("NFE" → "55"); empty when not in the table.
//! The comparison is exact: case and blanks count.
QString ConverteModelo(const QString &pEspecie);
//! The class code of an older electric-energy consumption class; −1 when not in the table.
int ConverteClasseConsumoEnergia(int pClasse);
//! The class code of an older telecommunication consumption class; −1 when not in the table.
int ConverteClasseConsumo(int pClasse);
//! The two-digit situation code of a situation letter ("S" → "90"); empty when not in the table.
QString ConverteSituacao(const QString &pSituacao);

//! The digits of the text in their order; "0" when it has none.
QString SomenteDigitos(const QString &pTexto);
//! The characters of the text other than digits, in their order.
QString SemDigitos(const QString &pTexto);
//! "*" when the text is blank, otherwise the text as it is.
QString ValorOuAsterisco(const QString &pTexto);
//! The text without leading and trailing blanks, every '/' and every '-'.
QString LimpaSerie(const QString &pTexto);
//! The text without every occurrence of the character.
QString RetiraCaractere(const QString &pTexto, QChar pCaractere);

//! The older system's municipality table (MunicipioZET1.cds in the program's dataset format:
//! CODMUNICIPIO, the older three-character code, and CODMUNICIPIO2, the current code), read at
//! the first lookup and kept for the rest of the run. A missing file is an empty table.
class TTabelaMunicipioZET1
{
public:
    explicit TTabelaMunicipioZET1(QString pArquivo) : m_arquivo(std::move(pArquivo)) {}
    //! The current code of an older code (untrimmed); 0 when there is none. The file is the older
    //! system's data packet; raises EInOutError when it is there but cannot be read.
    int codigo(const QString &pCodigoAntigo);
    //! True once the file was looked for.
    bool lida() const noexcept { return m_lida; }
    //! True when the file was there when it was looked for.
    bool existe() const noexcept { return m_existe; }

private:
    QString m_arquivo;
    bool m_lida = false;
    bool m_existe = false;
    QHash<QString, int> m_codigos;
};

//! The current municipality code of an older 14-character registration (its characters 4 to 6
//! are the older municipality code); 0 when they are blank, without reading the table, and 0
//! when the table has no such code.
int ConverteMunicipio(const QString &pInscricaoEstadual, TTabelaMunicipioZET1 &pTabela);

//! The older 14-character registration in its 9-digit form: its characters 7 to 13 followed by
//! their two modulo-11 check digits. An empty text and "ISENTO" are kept. Raises EConvertError,
//! naming the registration, when those characters are not all digits.
QString ConverteInscricaoEstadual(const QString &pInscricaoEstadual);

} // namespace tavir
