/*
 * Gives generic code typed access to the value fields of record objects. A TReferenciaAtributo
 * carries an untyped address and its kind, and its accessors go through campo(), which checks both
 * before the cast. TCampoClasseZet joins such a reference to its names, null flag and default, and
 * TColecaoCampos keeps the entries in order in one vector. The addresses are borrowed, so the
 * record object must live as long as the map is used to reach its values.
 */
#include "records/base/campo_classe_zet.h"

namespace tavir {

namespace {

const char *nomeTipo(TTipoAtributo tipo)
{
    switch (tipo) {
    case TTipoAtributo::Texto: return "texto";
    case TTipoAtributo::Inteiro: return "inteiro";
    case TTipoAtributo::Inteiro64: return "inteiro de 64 bits";
    case TTipoAtributo::Real: return "real";
    case TTipoAtributo::Data: return "data";
    }
    // Reached only by a value outside the enumeration, since each kind returns above.
    return "?";
}

} // namespace

// The accessors' casts rely on this check. The kind must match exactly, without conversion:
// Inteiro() on an Inteiro64 field throws instead of reading part of it.
void *TReferenciaAtributo::campo(TTipoAtributo tipo) const
{
    // Tested first because an empty reference has the kind Texto and would pass the next test when
    // a text is asked for.
    if (!m_endereco)
        throw ERegistroMalDefinido(QStringLiteral("Campo de registro sem atributo associado."));
    if (tipo != m_tipo)
        throw ERegistroMalDefinido(QStringLiteral("Atributo do tipo %1 usado como %2.")
                                       .arg(QLatin1String(nomeTipo(m_tipo)), QLatin1String(nomeTipo(tipo))));
    return m_endereco;
}

QString TReferenciaAtributo::Texto() const { return *static_cast<QString *>(campo(TTipoAtributo::Texto)); }
// The setters are const because they change the field pointed to, not the reference.
void TReferenciaAtributo::setTexto(const QString &valor) const { *static_cast<QString *>(campo(TTipoAtributo::Texto)) = valor; }
int TReferenciaAtributo::Inteiro() const { return *static_cast<int *>(campo(TTipoAtributo::Inteiro)); }
void TReferenciaAtributo::setInteiro(int valor) const { *static_cast<int *>(campo(TTipoAtributo::Inteiro)) = valor; }
qint64 TReferenciaAtributo::Inteiro64() const { return *static_cast<qint64 *>(campo(TTipoAtributo::Inteiro64)); }
void TReferenciaAtributo::setInteiro64(qint64 valor) const
{
    *static_cast<qint64 *>(campo(TTipoAtributo::Inteiro64)) = valor;
}
long double TReferenciaAtributo::Real() const { return *static_cast<long double *>(campo(TTipoAtributo::Real)); }
void TReferenciaAtributo::setReal(long double valor) const
{
    *static_cast<long double *>(campo(TTipoAtributo::Real)) = valor;
}
format::TDateTime TReferenciaAtributo::Data() const
{
    return *static_cast<format::TDateTime *>(campo(TTipoAtributo::Data));
}
void TReferenciaAtributo::setData(format::TDateTime valor) const
{
    *static_cast<format::TDateTime *>(campo(TTipoAtributo::Data)) = valor;
}

TCampoClasseZet::TCampoClasseZet(const QString &nome, TReferenciaAtributo endAtrib, const FbValue &pValorPadrao,
                                 bool ehNulo, const QString &nomeCompl)
    : FNomeCampo(nome), FNomeCampoDS(nomeCompl), FIsNull(ehNulo), FEnderecoAtributo(endAtrib),
      FValorPadrao(pValorPadrao)
{
}

TCampoClasseZet *TColecaoCampos::getCampo(int Index) const
{
    // Index is tested as a signed number first; -1 converted to size_t would be a huge position.
    return Index < 0 || Index >= Count() ? nullptr : const_cast<TCampoClasseZet *>(&FCampos[size_t(Index)]);
}

int TColecaoCampos::Add(std::unique_ptr<TCampoClasseZet> Item)
{
    // Only the contents move into the vector. The object Item owns is destroyed on return, so a
    // pointer the caller kept to it is no longer valid; Item must not be null.
    FCampos.push_back(std::move(*Item));
    return Count() - 1;
}

int TColecaoCampos::Add(const QString &Nome, const QString &NomeCompl, TReferenciaAtributo EndAtrib, bool isNull)
{
    return Add(Nome, NomeCompl, EndAtrib, FbValue(QString()), isNull);
}

int TColecaoCampos::Add(const QString &Nome, const QString &NomeCompl, TReferenciaAtributo EndAtrib,
                        const FbValue &pValorPadrao, bool isNull)
{
    // The constructor takes the column name last, unlike Add; swapping the two names would still
    // compile.
    FCampos.emplace_back(Nome, EndAtrib, pValorPadrao, isNull, NomeCompl);
    return Count() - 1;
}

TCampoClasseZet *TColecaoCampos::FieldByName(QStringView Nome) const
{
    // Both names of an entry are tested before the next entry, so an earlier column name wins over
    // a later layout name.
    for (const auto &c : FCampos) {
        if (Nome.compare(c.NomeCampo(), Qt::CaseInsensitive) == 0
            || Nome.compare(c.NomeCampoDS(), Qt::CaseInsensitive) == 0)
            return const_cast<TCampoClasseZet *>(&c);
    }
    return nullptr;
}

} // namespace tavir
