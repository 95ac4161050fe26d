/*
 * Moves a record's values between a parsed line, the object's fields, a dataset row and statement
 * parameters, and gives records their kind and order. The conversions follow a field map whose
 * entries name the line field and the column, refer to the object field and carry a null flag and
 * a default. Readers skip null entries, so the flags must be settled before they run; writers give
 * such an entry an empty text, a default or a NULL, or leave its target alone. Layout types steer
 * lines and parameters, dataset types steer rows.
 */
#include "records/base/zet_reg.h"

#include "layout/campo_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/params.h"
#include "platform/format/numbers.h"
#include "records/base/campo_classe_zet.h"
#include "rules/interface_registro.h"
#include "util/fiscal_codes.h"
#include "util/text_routines.h"

#include <limits>

namespace tavir {

namespace {

QString &letraObrigatoriedade()
{
    static QString letra;
    return letra;
}

// Turns a field missing from the line's record into ERegistroMalDefinido, so callers can use the
// result without a null test. The reference is writable although IR is const, which lets readers
// and writers share it.
TCampoZET &campoDaLinha(const TInterfaceRegistro &IR, const TCampoClasseZet &entrada)
{
    TCampoZET *campo = IR.FieldByName(entrada.NomeCampo());
    if (!campo)
        throw ERegistroMalDefinido(QStringLiteral("O registro %1 do leiaute não tem o campo %2.")
                                       .arg(IR.IdRegistro(), entrada.NomeCampo()));
    return *campo;
}

// A control column that the line's record does not carry: nothing to read or write there.
bool semCampoNaLinha(const TInterfaceRegistro &IR, const TCampoClasseZet &entrada)
{
    return entrada.SoBanco() && !IR.FieldByName(entrada.NomeCampo());
}

// A real as the exact decimal its column keeps, rounded once here (half away from zero).
FbNumeric exato(long double valor, int decimais)
{
    // The value goes through its fixed-decimal text, so what is stored is the decimal itself and
    // not a binary approximation: 0.125 at 2 decimals becomes 0.13. A text that FbNumeric refuses
    // raises, quoting the unrounded value.
    FbNumeric n;
    if (!FbNumeric::fromText(format::formatFixed(valor, decimais), n))
        throw EConvertError(format::invalidFloatMessage(format::formatGeneral(valor)));
    return n;
}

// An exact decimal as a real; its digits come back whole at 18 significant digits.
long double paraReal(const FbNumeric &n)
{
    // Both operands are converted before dividing, since an integer division would drop the
    // decimals: 12345 with 2 decimals gives 123.45, not 123.
    return static_cast<long double>(n.unscaled) / static_cast<long double>(format::power10(n.decimals));
}

// An integer of the line into a 32- or 64-bit field, by the field's kind.
void inteiroDaLinha(const TCampoZET &campo, const TReferenciaAtributo &ref)
{
    if (ref.tipo() != TTipoAtributo::Inteiro64) {
        ref.setInteiro(campo.AsInteger());
        return;
    }
    qint64 v = 0;
    if (!format::tryStrToInt64(campo.AsString().trimmed(), v)) {
        (void)campo.AsInteger(); // raises the line's own conversion error
        // Reached only when AsInteger accepts a text that tryStrToInt64 refused; without it the
        // function would go on to store the initial 0.
        throw EConvertError(format::invalidIntegerMessage(campo.AsString()));
    }
    ref.setInteiro64(v);
}

qint64 inteiroDoCampo(const TReferenciaAtributo &ref)
{
    return ref.tipo() == TTipoAtributo::Inteiro64 ? ref.Inteiro64() : ref.Inteiro();
}

bool ehInteiro(const TReferenciaAtributo &ref)
{
    return ref.tipo() == TTipoAtributo::Inteiro || ref.tipo() == TTipoAtributo::Inteiro64;
}

// The value for a text column: a number the database keeps as text goes in its digits.
QString textoDoCampo(const TReferenciaAtributo &ref)
{
    // An integer 7 goes out as "7": no leading zeros are added, whatever the width of the column.
    return ehInteiro(ref) ? QString::number(inteiroDoCampo(ref)) : ref.Texto();
}

// A text column into the object's field: a number kept as text comes back as the number.
void campoDoTexto(const TReferenciaAtributo &ref, const QString &texto)
{
    if (!ehInteiro(ref)) {
        ref.setTexto(texto);
        return;
    }
    qint64 v = 0;
    if (!format::tryStrToInt64(texto.trimmed(), v))
        throw EConvertError(format::invalidIntegerMessage(texto));
    // The text was parsed as 64 bits, so a 32-bit field needs its own range test: 2147483648
    // parses but raises here, where a plain cast would change the number.
    if (ref.tipo() == TTipoAtributo::Inteiro64)
        ref.setInteiro64(v);
    else if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw EConvertError(format::invalidIntegerMessage(texto));
    else
        ref.setInteiro(int(v));
}

// A row field's value into the object's field, by the row field's type.
void atributoDoCampo(const TField &f, const TReferenciaAtributo &ref)
{
    switch (f.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftMemo: campoDoTexto(ref, f.AsString()); break;
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
        // The width of the object's field picks the getter, not the column type, so an ftInteger
        // column can fill a 64-bit field.
        if (ref.tipo() == TTipoAtributo::Inteiro64)
            ref.setInteiro64(f.AsLargeInt());
        else
            ref.setInteiro(f.AsInteger());
        break;
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: ref.setReal(f.AsFloat()); break;
    case TFieldType::ftFMTBcd: ref.setReal(paraReal(f.AsBCD())); break;
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: ref.setData(f.AsDateTime()); break;
    default: break;
    }
}

// An entry into its line field: a null one as an empty text, the others by layout type.
void campoDoAtributo(TCampoZET &campo, const TCampoClasseZet &e)
{
    // The null flag is tested before the object's field is read, so a value still lying in that
    // field does not reach the line.
    if (e.IsNull()) {
        campo.setAsString(QString());
        return;
    }
    const TReferenciaAtributo &ref = e.EnderecoAtributo();
    switch (campo.Tipo.toUpper().unicode()) {
    case u'C': campo.setAsString(ref.Texto()); break;
    case u'D': campo.setAsDateTime(ref.Data()); break;
    case u'N':
        // A numeric field without decimals is written as an integer and one with decimals as a
        // real; the object's field must be of the matching kind.
        if (campo.Decimal <= 0)
            campo.setAsInteger(inteiroDoCampo(ref));
        else
            campo.setAsFloat(ref.Real());
        break;
    default: break;
    }
}

bool ehIndArqDaIdentificacao(const QString &nomeDataSet, const TCampoClasseZet &entrada)
{
    return nomeDataSet.toUpper() == QLatin1String("CDSIDENTIFICACAO")
           && entrada.NomeCampo().toUpper() == QLatin1String("IND_ARQ");
}

} // namespace

const QString &ObrigatoriedadeArquivo() { return letraObrigatoriedade(); }

// The letter is one value for the whole process. It must be set before a null IND_ARQ entry that
// has a default is written, because obtemIndArq works from the letter held at that moment.
void setObrigatoriedadeArquivo(const QString &letra) { letraObrigatoriedade() = letra; }

TZetReg::TZetReg() : TContent() { setKind(QStringLiteral("Indefinido")); }

// The base first receives the text as given, then setKind replaces it with the table's. Inside a
// constructor the virtual call runs this class's version, even for a derived object.
TZetReg::TZetReg(const QString &Kind) : TContent(Kind) { setKind(Kind); }

TZetReg::TZetReg(TZetKind Kind) : TContent(textoZetKind(Kind)), FZetKind(Kind) {}

TZetReg::~TZetReg() = default;

void TZetReg::setKind(const QString &Value)
{
    FZetKind = zetKindDoTexto(Value);
    // The table's text is stored instead of Value, so "lin0450" is kept as "Lin0450" and IdZetReg
    // can cut the id out at fixed positions.
    FKind = textoZetKind(FZetKind);
}

void TZetReg::setZetKind(TZetKind Value)
{
    FZetKind = Value;
    // Going through setKind keeps text and value in step: a number outside the enumeration has the
    // text "Indefinido" and so ends as skIndefinido.
    setKind(textoZetKind(Value));
}

// Keys compare as text, so "10" comes before "9". When either key raises, Less, Equal and Great
// all answer false, so a caller must not take "neither less nor equal" to mean greater.
bool TZetReg::Less(const TContent &Target) const
{
    try {
        return ChaveComparacao() < Target.ChaveComparacao();
    } catch (...) {
        return false;
    }
}

bool TZetReg::Equal(const TContent &Target) const
{
    try {
        return ChaveComparacao() == Target.ChaveComparacao();
    } catch (...) {
        return false;
    }
}

bool TZetReg::Great(const TContent &Target) const
{
    try {
        return ChaveComparacao() > Target.ChaveComparacao();
    } catch (...) {
        return false;
    }
}

TContentRecord TZetReg::ToContentRecord(int) const { return {}; }

void TZetReg::FromContentRecord(const TContentRecord &) {}

void TZetReg::ResgataLocate(QString &Campos, TVariantArray &Valores) const
{
    // Both outputs are emptied so that a caller reusing its variables does not locate by the
    // columns of an earlier record.
    Campos.clear();
    Valores.clear();
}

void TZetReg::PreencheAtributosIR(const TInterfaceRegistro &IR, const TColecaoCampos &colecCampos)
{
    for (int i = 0; i < colecCampos.Count(); ++i) {
        const TCampoClasseZet &e = *colecCampos.getCampo(i);
        // This test has to come before campoDaLinha, which would raise for a database-only column
        // that the line does not carry. A skipped entry leaves its object field as it was.
        if (e.IsNull() || semCampoNaLinha(IR, e))
            continue;
        const TCampoZET &campo = campoDaLinha(IR, e);
        const TReferenciaAtributo &ref = e.EnderecoAtributo();
        switch (campo.Tipo.toUpper().unicode()) {
        case u'C': ref.setTexto(campo.AsString()); break;
        case u'D': ref.setData(campo.AsDateTime()); break;
        case u'N':
            if (campo.Decimal <= 0)
                inteiroDaLinha(campo, ref);
            else
                ref.setReal(campo.AsFloat());
            break;
        default: break;
        }
    }
}

void TZetReg::PreencheAtributosDS(const TDataSet &DS, const TColecaoCampos &colecCampos)
{
    for (int i = 0; i < colecCampos.Count(); ++i) {
        const TCampoClasseZet &e = *colecCampos.getCampo(i);
        // The flag comes from the map and is not worked out from the row here; a null entry's
        // column is not even looked up.
        if (!e.IsNull())
            atributoDoCampo(DS.FieldByName(e.NomeCampoDS()), e.EnderecoAtributo());
    }
}

void TZetReg::PreencheAtributosDS(const TDataSet &DS, const TColecaoCampos &colecCampos,
                                  const std::vector<TField *> &Campos)
{
    // Pointers and entries are paired by index, so a list of another length cannot be matched: 12
    // entries with 11 pointers fall back to the look-up by name.
    if (size_t(colecCampos.Count()) != Campos.size()) {
        PreencheAtributosDS(DS, colecCampos);
        return;
    }
    for (int i = 0; i < colecCampos.Count(); ++i) {
        const TCampoClasseZet &e = *colecCampos.getCampo(i);
        if (e.IsNull())
            continue;
        const TField *f = Campos[size_t(i)];
        atributoDoCampo(f ? *f : DS.FieldByName(e.NomeCampoDS()), e.EnderecoAtributo());
    }
}

// Null entries are not skipped here, unlike in the readers: their fields are emptied, so a line
// object used again does not keep the previous record's text.
void TZetReg::PreencheInterfaceReg(TInterfaceRegistro &IR, const TColecaoCampos &colecCampos)
{
    for (int i = 0; i < colecCampos.Count(); ++i) {
        const TCampoClasseZet &e = *colecCampos.getCampo(i);
        if (semCampoNaLinha(IR, e))
            continue;
        campoDoAtributo(campoDaLinha(IR, e), e);
    }
}

void TZetReg::PreencheInterfaceReg(TInterfaceRegistro &IR, const TColecaoCampos &colecCampos,
                                   const std::vector<TCampoZET *> &Campos)
{
    if (size_t(colecCampos.Count()) != Campos.size()) {
        PreencheInterfaceReg(IR, colecCampos);
        return;
    }
    for (int i = 0; i < colecCampos.Count(); ++i) {
        const TCampoClasseZet &e = *colecCampos.getCampo(i);
        TCampoZET *campo = Campos[size_t(i)];
        if (!campo) {
            // Same rule as semCampoNaLinha: only a database-only entry may lack its line field.
            if (e.SoBanco())
                continue;
            campo = &campoDaLinha(IR, e); // raises, naming the field
        }
        campoDoAtributo(*campo, e);
    }
}

void TZetReg::PreencheDataset(TDataSet &DS, const TColecaoCampos &colecCampos)
{
    for (int i = 0; i < colecCampos.Count(); ++i) {
        const TCampoClasseZet &e = *colecCampos.getCampo(i);
        TField &f = DS.FieldByName(e.NomeCampoDS());
        if (e.IsNull()) {
            // Without a default the column is left alone, not cleared, so a value already in the
            // row survives.
            if (e.textoValorPadrao().isEmpty())
                continue;
            if (ehIndArqDaIdentificacao(DS.Name(), e))
                f.setAsInteger(obtemIndArq(ObrigatoriedadeArquivo()));
            else
                f.setValue(e.ValorPadrao());
            continue;
        }
        const TReferenciaAtributo &ref = e.EnderecoAtributo();
        switch (f.DataType()) {
        case TFieldType::ftString:
        case TFieldType::ftMemo: f.setAsString(textoDoCampo(ref)); break;
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftWord: f.setAsInteger(ref.Inteiro()); break;
        // A 64-bit column accepts either integer width, while the narrower columns above read the
        // field as 32 bits.
        case TFieldType::ftLargeint: f.setAsLargeInt(inteiroDoCampo(ref)); break;
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency: f.setAsFloat(double(ref.Real())); break;
        // For this column type the field's Size is its number of decimals, and the value is
        // rounded to it.
        case TFieldType::ftFMTBcd: f.setAsBCD(exato(ref.Real(), f.Size())); break;
        case TFieldType::ftDate:
        case TFieldType::ftDateTime: f.setAsDateTime(ref.Data()); break;
        default: break;
        }
    }
}

// Nine digits reach at most 999999999, below the 32-bit limit of 2147483647, while ten can exceed
// it. A column of length 0 takes 64 bits. Decimals are tested first, so a numeric column that has
// them is an exact decimal at any length.
TFieldType TZetReg::tipoParametro(const TCampoZET &coluna)
{
    switch (coluna.Tipo.toUpper().unicode()) {
    // Longer texts are memos: the text goes as text, through the column's character set.
    case u'C': return coluna.Tamanho > 256 ? TFieldType::ftMemo : TFieldType::ftString;
    case u'D': return TFieldType::ftDate;
    case u'N':
        if (coluna.Decimal > 0)
            return TFieldType::ftFMTBcd;
        // Up to 9 digits fit 32 bits; longer (or unbounded) ones need 64.
        return coluna.Tamanho >= 1 && coluna.Tamanho <= 9 ? TFieldType::ftInteger : TFieldType::ftLargeint;
    default: return TFieldType::ftString;
    }
}

void TZetReg::preencheValores(TParams &Params, const TColecaoCampos &colecCampos, const TTabela &Tabela,
                              bool limpaNulos)
{
    // Built to look like a dataset name so that the IND_ARQ test serves both paths: a table
    // Identificacao gives CDSIDENTIFICACAO.
    const QString nomeDataSet = QStringLiteral("CDS") + Tabela.Nome.toUpper();
    for (int i = 0; i < colecCampos.Count(); ++i) {
        const TCampoClasseZet &e = *colecCampos.getCampo(i);
        const TCampoZET *coluna = Tabela.getCampoByName(e.NomeCampoDS());
        // Raised before a parameter is created for the unknown column; the parameters of earlier
        // entries have already been set by then.
        if (!coluna)
            throw ERegistroMalDefinido(QStringLiteral("A tabela %1 não tem a coluna %2.")
                                           .arg(Tabela.NomeCompleto(), e.NomeCampoDS()));
        TParam *p = Params.FindParam(e.NomeCampoDS());
        if (!p)
            p = &Params.CreateParam(e.NomeCampoDS());
        // Typed by the column, whatever the value: a NULL goes as a NULL of the column's type.
        p->setDataType(tipoParametro(*coluna));
        if (e.IsNull()) {
            const QString padrao = e.textoValorPadrao();
            if (padrao.isEmpty()) {
                // When several maps fill one statement, a column set to 5 by the first map and
                // null in the second must stay 5, hence the choice to keep the value.
                if (limpaNulos)
                    p->Clear();
            } else if (ehIndArqDaIdentificacao(nomeDataSet, e)) {
                // The column's type is replaced here because this default is a computed integer,
                // not the default text.
                p->setDataType(TFieldType::ftInteger);
                p->setAsInteger(obtemIndArq(ObrigatoriedadeArquivo()));
            } else {
                p->setAsString(padrao);
            }
            continue;
        }
        const TReferenciaAtributo &ref = e.EnderecoAtributo();
        switch (coluna->Tipo.toUpper().unicode()) {
        case u'C': p->setAsString(textoDoCampo(ref)); break;
        case u'D': p->setAsDate(format::toQDate(ref.Data())); break;
        case u'N':
            if (coluna->Decimal <= 0)
                p->setAsLargeInt(inteiroDoCampo(ref));
            else
                p->setAsBCD(exato(ref.Real(), coluna->Decimal));
            break;
        default: p->setAsString(ref.Texto()); break;
        }
    }
}

void TZetReg::PreencheParametros(TParams &Params, const TColecaoCampos &colecCampos, const TTabela &Tabela)
{
    // Parameters are reused from object to object, so nulls are cleared; otherwise the previous
    // object's value would be sent again.
    preencheValores(Params, colecCampos, Tabela, true);
}

bool TZetReg::CampoNuloOuVazio(const TField &Field)
{
    if (Field.IsNull())
        return true;
    // Only ftString is tested for blanks: a memo holding spaces or a number 0 counts as filled.
    return Field.DataType() == TFieldType::ftString && tiraEspacosNovo(Field.AsString()).isEmpty();
}

} // namespace tavir
