/*
 * Gives fiscal documents a common header of ten values, used in two forms. A full document is
 * built from its own class row and leaves reading and writing to TRegistroDeclarado. A bare header
 * has a small class of its own, is filled from a line or a dataset row by CreateNota or
 * CreateNotaDS, and is written back field by field. The document table supplies the kind and the
 * column prefix, while two parallel lists pair each property with its layout field.
 */
#include "records/base/nota.h"

#include "layout/campo_zet.h"
#include "rules/interface_registro.h"

namespace tavir {

namespace {

struct Documento
{
    const char16_t *id;
    TZetKind kind;
    // Written in upper case, because the look-up raises the searched name to upper case before
    // comparing.
    const char16_t *dataset;
    const char16_t *prefixo;
};

// The seven records a bare header is built from.
constexpr Documento kDocumentos[] = {
    {u"C020", skLinC020, u"CDSDOCNF", u"T301"},
    {u"C700", skLinC700, u"CDSDOCNFEE", u"T317"},
    {u"D020", skLinD020, u"CDSDOCSERVTRANSP", u"T340"},
    {u"D400", skLinD400, u"CDSDOCNFSC", u"T357"},
    {u"E020", skLinE020, u"CDSLANCNF", u"T370"},
    {u"E100", skLinE100, u"CDSLANCNFFORNECIMENTO", u"T378"},
    {u"E120", skLinE120, u"CDSLANCSERVTRANSP", u"T380"},
};

// The layout fields of the ten values, in the order of camposCabecalho.
constexpr const char16_t *kCamposLeiaute[] = {u"IND_OPER", u"IND_EMIT", u"COD_PART", u"COD_MOD", u"COD_SIT",
                                              u"SER",      u"NUM_DOC",  u"DT_EMIS",  u"DT_DOC",  u"COD_INF_OBS"};

// The class row of a bare header. Table, prefix and dataset stay empty because one header serves
// seven documents, and the column prefix is taken from the dataset at hand. The property names
// must match those in camposCabecalho, which are looked up in this class.
const TDefinicaoClasse &definicaoNota()
{
    static const TDefinicaoClasse d{
        .nome = u"TNota",
        .base = TBaseClasse::Registro,
        .mapas = {{u"Nota",
                   {{u"IND_OPER", u"IndicadorOperacao", TTipoAtributo::Inteiro},
                    {u"IND_EMIT", u"IndicadorEmitente", TTipoAtributo::Inteiro},
                    {u"COD_PART", u"CodigoParticipante", TTipoAtributo::Texto},
                    {u"COD_MOD", u"CodigoModelo", TTipoAtributo::Texto},
                    {u"COD_SIT", u"CodigoSituacao", TTipoAtributo::Inteiro},
                    {u"SER", u"Serie", TTipoAtributo::Texto},
                    {u"NUM_DOC", u"NumeroDocumento", TTipoAtributo::Inteiro},
                    {u"DT_EMIS", u"DataEmissao", TTipoAtributo::Data},
                    {u"DT_DOC", u"DataEntrada_Saida", TTipoAtributo::Data},
                    {u"COD_INF_OBS", u"CodigoObservacao", TTipoAtributo::Texto}}}},
        .tabela = u"",
        .prefixo = u"",
        .dataset = u"",
    };
    return d;
}

// Turns a missing layout field into an error that names record and field, so callers can use the
// result without a null test.
TCampoZET &campo(const TInterfaceRegistro &IR, const char16_t *nome)
{
    TCampoZET *c = IR.FieldByName(QString::fromUtf16(nome));
    if (!c)
        throw ERegistroMalDefinido(QStringLiteral("O registro %1 do leiaute não tem o campo %2.")
                                       .arg(IR.IdRegistro(), QString::fromUtf16(nome)));
    return *c;
}

// The case of the name does not matter: "cdsdocnf" finds the C020 entry. A dataset outside the
// table gives nullptr.
const Documento *documentoDoDataSet(const QString &nome)
{
    const QString n = nome.toUpper();
    for (const Documento &d : kDocumentos) {
        if (n == QStringView(d.dataset))
            return &d;
    }
    return nullptr;
}

} // namespace

const TClasseRegistro &TNota::classeNota()
{
    static const TClasseRegistro c(definicaoNota());
    return c;
}

// The order is part of the contract: entry i here belongs to entry i of kCamposLeiaute, so "Serie"
// and "SER" both stand at index 5. Adding or moving a value means changing both lists alike.
const std::array<std::pair<QString, TTipoAtributo>, 10> &TNota::camposCabecalho()
{
    static const std::array<std::pair<QString, TTipoAtributo>, 10> campos{{
        {QStringLiteral("IndicadorOperacao"), TTipoAtributo::Inteiro},
        {QStringLiteral("IndicadorEmitente"), TTipoAtributo::Inteiro},
        {QStringLiteral("CodigoParticipante"), TTipoAtributo::Texto},
        {QStringLiteral("CodigoModelo"), TTipoAtributo::Texto},
        {QStringLiteral("CodigoSituacao"), TTipoAtributo::Inteiro},
        {QStringLiteral("Serie"), TTipoAtributo::Texto},
        {QStringLiteral("NumeroDocumento"), TTipoAtributo::Inteiro},
        {QStringLiteral("DataEmissao"), TTipoAtributo::Data},
        {QStringLiteral("DataEntrada_Saida"), TTipoAtributo::Data},
        {QStringLiteral("CodigoObservacao"), TTipoAtributo::Texto},
    }};
    return campos;
}

// The kind text "Nota" is only a start; the two Create functions replace the kind when they
// recognise the document.
TNota::TNota() : TRegistroDeclarado(classeNota(), QStringLiteral("Nota")) {}

TNota::TNota(const TClasseRegistro &classe, TZetReg *RegistroPai, TInterfaceRegistro &InterfaceReg)
    : TRegistroDeclarado(classe, RegistroPai, InterfaceReg)
{
}

TNota::TNota(const TClasseRegistro &classe, TZetReg *RegistroPai, const TDataSet &DataSet)
    : TRegistroDeclarado(classe, RegistroPai, DataSet)
{
}

// Both Create functions set the model through here, so a code from a line and one from a column
// are treated alike before being stored.
void TNota::setCodigoModelo(const QString &v) { setTexto(u"CodigoModelo", semBrancosNasPontas(v)); }

// Fields are found by name alone, so the record must have all ten in the layout. If one is
// missing, campo throws and the half-filled header is freed with n.
std::unique_ptr<TNota> TNota::CreateNota(const TInterfaceRegistro &IR)
{
    std::unique_ptr<TNota> n(new TNota());
    // A record outside the table keeps the kind given by the constructor, and its fields are still
    // read.
    for (const Documento &d : kDocumentos) {
        if (IR.IdRegistro() == QStringView(d.id))
            n->setZetKind(d.kind);
    }
    n->setIndicadorOperacao(campo(IR, u"IND_OPER").AsInteger());
    n->setIndicadorEmitente(campo(IR, u"IND_EMIT").AsInteger());
    n->setCodigoParticipante(campo(IR, u"COD_PART").AsString());
    n->setCodigoModelo(campo(IR, u"COD_MOD").AsString());
    n->setCodigoSituacao(campo(IR, u"COD_SIT").AsInteger());
    n->setSerie(campo(IR, u"SER").AsString());
    n->setNumeroDocumento(campo(IR, u"NUM_DOC").AsInteger());
    n->setDataEmissao(campo(IR, u"DT_EMIS").AsDateTime());
    n->setDataEntrada_Saida(campo(IR, u"DT_DOC").AsDateTime());
    n->setCodigoObservacao(campo(IR, u"COD_INF_OBS").AsString());
    return n;
}

std::unique_ptr<TNota> TNota::CreateNotaDS(const TDataSet &DS)
{
    std::unique_ptr<TNota> n(new TNota());
    const Documento *d = documentoDoDataSet(DS.Name());
    if (d)
        n->setZetKind(d->kind);
    // For CDSDOCNF the prefix becomes "T301_", so IND_OPER is read from T301_IND_OPER. For a
    // dataset outside the table only "_" is left in front of the layout name.
    const QString prefixo = (d ? QString::fromUtf16(d->prefixo) : QString()) + QLatin1Char('_');
    auto coluna = [&](const char16_t *nome) -> const TField & {
        return DS.FieldByName(prefixo + QString::fromUtf16(nome));
    };
    n->setIndicadorOperacao(coluna(u"IND_OPER").AsInteger());
    n->setIndicadorEmitente(coluna(u"IND_EMIT").AsInteger());
    n->setCodigoParticipante(coluna(u"COD_PART").AsString());
    n->setCodigoModelo(coluna(u"COD_MOD").AsString());
    n->setCodigoSituacao(coluna(u"COD_SIT").AsInteger());
    n->setSerie(coluna(u"SER").AsString());
    n->setNumeroDocumento(coluna(u"NUM_DOC").AsInteger());
    n->setDataEmissao(coluna(u"DT_EMIS").AsDateTime());
    n->setDataEntrada_Saida(coluna(u"DT_DOC").AsDateTime());
    n->setCodigoObservacao(coluna(u"COD_INF_OBS").AsString());
    return n;
}

// A bare header fills just the record id and its ten values, leaving the line's other fields as
// they were; any other note goes through its class's map.
void TNota::ResgataLinha(TInterfaceRegistro &IR) const
{
    if (!ehCabecalho()) {
        TRegistroDeclarado::ResgataLinha(IR);
        return;
    }
    // The id comes from the target line, not from the kind of this note, so a header read from one
    // document can fill the line of another.
    campo(IR, u"LIN").setAsString(IR.IdRegistro());
    const auto &campos = camposCabecalho();
    for (size_t i = 0; i < campos.size(); ++i) {
        // The position in the list is not the attribute index, so the index is resolved by
        // property name in the note's own class.
        const int a = Classe().indiceAtributo(campos[i].first);
        TCampoZET &c = campo(IR, kCamposLeiaute[i]);
        switch (campos[i].second) {
        case TTipoAtributo::Texto: c.setAsString(referencia(a).Texto()); break;
        case TTipoAtributo::Inteiro: c.setAsInteger(referencia(a).Inteiro()); break;
        case TTipoAtributo::Inteiro64: c.setAsInteger(referencia(a).Inteiro64()); break;
        case TTipoAtributo::Data: c.setAsDateTime(referencia(a).Data()); break;
        case TTipoAtributo::Real: break;
        }
    }
}

// For a bare header this only assigns the ten columns; it neither starts an edit nor posts the
// row.
void TNota::ResgataDataSet(TDataSet &DS)
{
    if (!ehCabecalho()) {
        TRegistroDeclarado::ResgataDataSet(DS);
        return;
    }
    // The target dataset decides the prefix, whatever document the header came from: a header read
    // from a C020 line and written to CDSLANCNF goes to the T370_ columns.
    const Documento *d = documentoDoDataSet(DS.Name());
    const QString prefixo = (d ? QString::fromUtf16(d->prefixo) : QString()) + QLatin1Char('_');
    const auto &campos = camposCabecalho();
    for (size_t i = 0; i < campos.size(); ++i) {
        const int a = Classe().indiceAtributo(campos[i].first);
        TField &f = DS.FieldByName(prefixo + QString::fromUtf16(kCamposLeiaute[i]));
        // The kind listed in camposCabecalho selects both the accessor and the setter, so it must
        // agree with the kind the same property has in definicaoNota.
        switch (campos[i].second) {
        case TTipoAtributo::Texto: f.setAsString(referencia(a).Texto()); break;
        case TTipoAtributo::Inteiro: f.setAsInteger(referencia(a).Inteiro()); break;
        case TTipoAtributo::Inteiro64: f.setAsLargeInt(referencia(a).Inteiro64()); break;
        case TTipoAtributo::Data: f.setAsDateTime(referencia(a).Data()); break;
        case TTipoAtributo::Real: break;
        }
    }
}

} // namespace tavir
