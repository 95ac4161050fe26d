/*
 * Runs a record object from a class table: TClasseRegistro lists attributes, field maps, children
 * and key parts, and one generic class does the work. The values live in m_valores, one variant
 * per table attribute, while the map entries in m_mapas hold references into it beside their null
 * flags. A constructor fills both from a text line or a dataset row, the Resgata methods carry
 * them back to lines, datasets and SQL parameters, and the typed accessors reach the same values
 * by property name. When the source does not match the class, the object keeps zero values and has
 * no maps or child slots.
 */
#include "records/base/registro_declarado.h"

#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "platform/format/numbers.h"
#include "records/base/campo_classe_zet.h"
#include "rules/interface_registro.h"

namespace tavir {

namespace {

// Joins the key parts for comparison; no field of a record line can hold it.
constexpr QChar kSeparadorChave = QChar(0x1F);

// The key a map's name look-ups are kept under: the class's serial, the map's position below.
quint64 chaveMapa(const TClasseRegistro &classe, size_t mapa) { return (classe.Serie << 8) | quint64(mapa & 0xFF); }

} // namespace

// Moves two indexes inwards past code units up to 0x20, so tabs and line ends go as well as
// spaces, while a no-break space (0xA0) stays. Inner blanks are kept: "\t AB C \r" gives "AB C". A
// text of blanks alone ends with inicio equal to fim and gives an empty string.
QString semBrancosNasPontas(const QString &texto)
{
    qsizetype inicio = 0, fim = texto.size();
    while (inicio < fim && texto[inicio].unicode() <= 0x20)
        ++inicio;
    while (fim > inicio && texto[fim - 1].unicode() <= 0x20)
        --fim;
    return texto.mid(inicio, fim - inicio);
}

// Prepares zero values only. Maps and child slots come from the two reading constructors, which
// delegate to the TZetKind variant first so that the references they hand out point at existing
// values.
TRegistroDeclarado::TRegistroDeclarado(const TClasseRegistro &classe, const QString &Kind)
    : TZetReg(Kind), m_classe(&classe)
{
    iniciaValores();
}

TRegistroDeclarado::TRegistroDeclarado(const TClasseRegistro &classe, TZetKind Kind)
    : TZetReg(Kind), m_classe(&classe)
{
    iniciaValores();
}

TRegistroDeclarado::TRegistroDeclarado(const TClasseRegistro &classe, TZetReg *RegistroPai,
                                       TInterfaceRegistro &InterfaceReg)
    : TRegistroDeclarado(classe, classe.KindZet)
{
    // A line of another record, even of a sub-record merged into this class, leaves the object
    // without maps: registroNulo then answers true and ResgataLinha throws.
    if (InterfaceReg.IdRegistro() != classe.Ids.front())
        return;
    if (!classe.ClasseDono.isEmpty())
        m_dono = RegistroPai;
    // A field with a fixed length keeps its text without outer blanks and control characters, cut
    // to that length; one of nothing else is left as it came.
    for (const TClasseRegistro::Campo &c : classe.Mapas.front().campos) {
        // The cut is made in the line itself, ahead of the null flags and values read below, so
        // both see the shortened text. With a length of 3, " ABCD " becomes "ABC".
        if (c.corte <= 0)
            continue;
        if (TCampoZET *campo = InterfaceReg.FieldByName(c.nome)) {
            const QString t = semBrancosNasPontas(campo->AsString());
            if (!t.isEmpty())
                campo->setAsString(t.left(c.corte));
        }
    }
    // The main map from the line; the maps of merged sub-records start null until their lines come.
    for (size_t i = 0; i < classe.Mapas.size(); ++i)
        m_mapas.push_back(GravaInfoCamposIR(classe.Mapas[i], InterfaceReg, i > 0));
    // Needs the main map in place, because its entries carry the references through which the
    // values reach m_valores.
    PreencheAtributosIR(InterfaceReg, *m_mapas.front());
    criaFilhos();
}

// Builds every map from the same row, merged sub-records included, unlike the line constructor,
// which reads just the main map. The dataset name is compared without regard to case.
TRegistroDeclarado::TRegistroDeclarado(const TClasseRegistro &classe, TZetReg *RegistroPai, const TDataSet &DataSet)
    : TRegistroDeclarado(classe, classe.KindZet)
{
    if (DataSet.Name().compare(classe.DataSet, Qt::CaseInsensitive) != 0)
        return;
    if (!classe.ClasseDono.isEmpty())
        m_dono = RegistroPai;
    // Each map's columns are looked up in the dataset once, then by position for every row.
    m_mapas.reserve(classe.Mapas.size());
    // Holds addresses of the vectors that resolveFields returns and uses them after further calls
    // to it, so those vectors have to stay where they are until the fill loop ends.
    std::vector<const std::vector<TField *> *> campos;
    campos.reserve(classe.Mapas.size());
    for (size_t m = 0; m < classe.Mapas.size(); ++m) {
        const TClasseRegistro::Mapa &mapa = classe.Mapas[m];
        // The cache key packs the class serial above eight bits of map position: serial 3 and map
        // 2 give 3 * 256 + 2 = 770. Keys stay distinct for up to 256 maps in a class.
        campos.push_back(&DataSet.resolveFields(chaveMapa(classe, m), int(mapa.campos.size()),
                                                [&](int i) -> const QString & { return mapa.campos[size_t(i)].coluna; }));
        m_mapas.push_back(GravaInfoCamposDS(mapa, DataSet, *campos.back()));
    }
    for (size_t m = 0; m < m_mapas.size(); ++m)
        PreencheAtributosDS(DataSet, *m_mapas[m], *campos[m]);
    criaFilhos();
    // Set last, and not by the line constructor, so RecarregaDoDataSet accepts only objects that
    // came complete from a dataset row.
    m_construidoDeLinha = true;
}

TRegistroDeclarado::~TRegistroDeclarado()
{
    // Children go first, while the values and maps of their parent still exist. The owner is
    // merely forgotten, not deleted, and m_valores outlives the maps that point into it because
    // members are destroyed after this body.
    m_unicos.clear();
    m_listas.clear();
    m_dono = nullptr;
    m_mapas.clear();
}

// Reuses an object for another row instead of building a new one, keeping its maps and value
// slots. Each false return comes before the record's state is touched, so the caller can still
// construct a fresh object; after true, values, null flags, owner and children are those of the
// new row.
bool TRegistroDeclarado::RecarregaDoDataSet(TZetReg *RegistroPai, const TDataSet &DataSet)
{
    const TClasseRegistro &classe = *m_classe;
    if (!m_construidoDeLinha || m_mapas.size() != classe.Mapas.size())
        return false;
    // The dataset's name is compared again only when it is another text than the one last
    // found to be the class's (a text kept here is never changed in place).
    const QString &nome = DataSet.Name();
    if (m_nomeDataSetConferido.isEmpty() || nome.constData() != m_nomeDataSetConferido.constData()
        || nome.size() != m_nomeDataSetConferido.size()) {
        if (nome.compare(classe.DataSet, Qt::CaseInsensitive) != 0)
            return false;
        // The copy shares its buffer with the dataset's name and keeps it alive, so a later match
        // of address and length can only mean the same text.
        m_nomeDataSetConferido = nome;
    }
    if (ZetKind() != classe.KindZet)
        setZetKind(classe.KindZet);
    setRecordSize(0);
    setNumLinha(0);
    setOffSet(0);
    setRecNo(0);
    setRelacionado(nullptr);
    m_dono = classe.ClasseDono.isEmpty() ? nullptr : RegistroPai;
    // Values are overwritten inside their variants and the vector is not rebuilt, since the map
    // entries still point at these very slots. The reset matters for attributes that the new row
    // does not fill.
    for (size_t a = 0; a < m_valores.size(); ++a) {
        Valor_t &v = m_valores[a];
        switch (classe.Atributos[a].tipo) {
        case TTipoAtributo::Texto: std::get<QString>(v) = QString(); break;
        case TTipoAtributo::Inteiro: std::get<int>(v) = 0; break;
        case TTipoAtributo::Real: std::get<long double>(v) = 0.0L; break;
        case TTipoAtributo::Data: std::get<double>(v) = 0.0; break;
        case TTipoAtributo::Inteiro64: std::get<qint64>(v) = 0; break;
        }
    }
    for (size_t m = 0; m < classe.Mapas.size(); ++m) {
        const TClasseRegistro::Mapa &mapa = classe.Mapas[m];
        const std::vector<TField *> &campos = DataSet.resolveFields(
            chaveMapa(classe, m), int(mapa.campos.size()), [&](int i) -> const QString & { return mapa.campos[size_t(i)].coluna; });
        TColecaoCampos &entradas = *m_mapas[m];
        for (size_t i = 0; i < mapa.campos.size(); ++i) {
            const TField &f = campos[i] ? *campos[i] : DataSet.FieldByName(mapa.campos[i].coluna);
            // The flags are renewed before PreencheAtributosDS receives the map, with the same
            // null test that GravaInfoCamposDS applies to a new object.
            entradas.getCampo(int(i))->setIsNull(classe.NuloOuVazioDS ? CampoNuloOuVazio(f) : f.IsNull());
        }
        PreencheAtributosDS(DataSet, entradas, campos);
    }
    // The children a new object starts with: empty lists where the class creates them, nothing else.
    for (size_t i = 0; i < classe.Filhos.size(); ++i) {
        if (classe.Filhos[i].lista && classe.Filhos[i].criada) {
            // An empty list is kept to spare an allocation; one with children is replaced, which
            // ends the old collection. Pointers taken earlier from Lista may therefore dangle
            // after a reload.
            if (!m_listas[i] || m_listas[i]->Count() > 0)
                m_listas[i] = std::make_unique<TColecaoZetReg>();
        } else {
            m_listas[i].reset();
        }
        m_unicos[i].reset();
    }
    return true;
}

// Fixes the number and order of the slots for the object's whole life: slot i has the type of
// Atributos[i]. Adding or removing slots later would break the addresses given out by referencia.
void TRegistroDeclarado::iniciaValores()
{
    m_valores.reserve(m_classe->Atributos.size());
    for (const TAtributoClasse &a : m_classe->Atributos) {
        // The literal's type selects the variant alternative: 0.0L is a Real, 0.0 a Data, 0 an
        // Inteiro. Changing a literal would make the matching std::get throw.
        switch (a.tipo) {
        case TTipoAtributo::Texto: m_valores.emplace_back(QString()); break;
        case TTipoAtributo::Inteiro: m_valores.emplace_back(0); break;
        case TTipoAtributo::Real: m_valores.emplace_back(0.0L); break;
        case TTipoAtributo::Data: m_valores.emplace_back(0.0); break;
        case TTipoAtributo::Inteiro64: m_valores.emplace_back(qint64(0)); break;
        }
    }
}

// Both vectors get one slot per entry of Filhos, so a single index from filho serves either. Slots
// of the other kind, and of lists not marked criada, stay null.
void TRegistroDeclarado::criaFilhos()
{
    m_listas.resize(m_classe->Filhos.size());
    m_unicos.resize(m_classe->Filhos.size());
    for (size_t i = 0; i < m_classe->Filhos.size(); ++i) {
        if (m_classe->Filhos[i].lista && m_classe->Filhos[i].criada)
            m_listas[i] = std::make_unique<TColecaoZetReg>();
    }
}

// Gives out the address of the slot, not a copy, so a write through a map entry is at once visible
// to the getters. The index must be valid, as it is not checked here.
TReferenciaAtributo TRegistroDeclarado::referencia(int atributo)
{
    Valor_t &v = m_valores[size_t(atributo)];
    switch (m_classe->Atributos[size_t(atributo)].tipo) {
    case TTipoAtributo::Texto: return TReferenciaAtributo::texto(&std::get<QString>(v));
    case TTipoAtributo::Inteiro: return TReferenciaAtributo::inteiro(&std::get<int>(v));
    case TTipoAtributo::Real: return TReferenciaAtributo::real(&std::get<long double>(v));
    case TTipoAtributo::Data: return TReferenciaAtributo::data(&std::get<double>(v));
    case TTipoAtributo::Inteiro64: return TReferenciaAtributo::inteiro64(&std::get<qint64>(v));
    }
    return {};
}

// Lets the const map builders obtain writable references, which the entries need for filling the
// values later.
TReferenciaAtributo TRegistroDeclarado::referencia(int atributo) const
{
    return const_cast<TRegistroDeclarado *>(this)->referencia(atributo);
}

// Adds one entry per table field, in table order; ResgataLinha and AtualizaLinha depend on entry i
// matching mapa.campos[i]. With nulos set, entries start null except those marked nuloDoPrincipal,
// which take their flag from the main line.
std::unique_ptr<TColecaoCampos> TRegistroDeclarado::GravaInfoCamposIR(const TClasseRegistro::Mapa &mapa,
                                                                      const TInterfaceRegistro &IR, bool nulos) const
{
    auto out = std::make_unique<TColecaoCampos>();
    out->reserve(int(mapa.campos.size()));
    for (const TClasseRegistro::Campo &c : mapa.campos) {
        bool nulo = true;
        // nuloForcado wins over the other flags: such an entry is null and the line is not even
        // asked for the field.
        if ((!nulos || c.nuloDoPrincipal) && !c.nuloForcado) {
            const TCampoZET *campo = IR.FieldByName(c.nome);
            // A field absent from the layout is an error unless it is marked soBanco, in which
            // case the entry is simply null.
            if (!campo && !c.soBanco)
                throw ERegistroMalDefinido(
                    QStringLiteral("O registro %1 do leiaute não tem o campo %2.").arg(IR.IdRegistro(), c.nome));
            nulo = !campo || campo->IsNull();
        }
        out->Add(c.nome, c.coluna, referencia(c.atributo), c.valorPadrao, nulo);
        if (c.soBanco)
            out->getCampo(out->Count() - 1)->setSoBanco(true);
    }
    return out;
}

std::unique_ptr<TColecaoCampos> TRegistroDeclarado::GravaInfoCamposDS(const TClasseRegistro::Mapa &mapa,
                                                                      const TDataSet &DS,
                                                                      const std::vector<TField *> &campos) const
{
    auto out = std::make_unique<TColecaoCampos>();
    out->reserve(int(mapa.campos.size()));
    for (size_t i = 0; i < mapa.campos.size(); ++i) {
        const TClasseRegistro::Campo &c = mapa.campos[i];
        const TField &f = campos[i] ? *campos[i] : DS.FieldByName(c.coluna);
        out->Add(c.nome, c.coluna, referencia(c.atributo), c.valorPadrao,
                 m_classe->NuloOuVazioDS ? CampoNuloOuVazio(f) : f.IsNull());
        if (c.soBanco)
            out->getCampo(out->Count() - 1)->setSoBanco(true);
    }
    return out;
}

// Only parts marked seNaoNulo can count as null. For those, a missing map or entry counts as null
// too, so an object that was not filled yields no text for them.
bool TRegistroDeclarado::parteNula(const TClasseRegistro::ParteChave &parte) const
{
    if (!parte.seNaoNulo)
        return false;
    if (parte.mapa < 0 || size_t(parte.mapa) >= m_mapas.size())
        return true;
    const TCampoClasseZet *e = m_mapas[size_t(parte.mapa)]->getCampo(parte.entrada);
    return !e || e->IsNull();
}

// Turns one key part into text by the attribute's type; the part's format matters just for Real
// and Data.
QString TRegistroDeclarado::textoParte(const TClasseRegistro::ParteChave &parte) const
{
    const Valor_t &v = m_valores[size_t(parte.atributo)];
    switch (m_classe->Atributos[size_t(parte.atributo)].tipo) {
    case TTipoAtributo::Texto: return std::get<QString>(v);
    case TTipoAtributo::Inteiro: return QString::number(std::get<int>(v));
    case TTipoAtributo::Inteiro64: return QString::number(std::get<qint64>(v));
    case TTipoAtributo::Real:
        if (parte.formato == TFormatoChave::Picture)
            return format::formatFloat(parte.picture, std::get<long double>(v));
        return format::formatGeneral(std::get<long double>(v));
    case TTipoAtributo::Data: {
        const double d = std::get<double>(v);
        int hora = 0, minuto = 0, segundo = 0, milesimo = 0;
        switch (parte.formato) {
        case TFormatoChave::DataHora: return format::formatDateTime(d);
        case TFormatoChave::Serial: return format::formatGeneral(d);
        case TFormatoChave::DataCurta:
            // The time is shown only when there is one: midnight exactly gives the date alone,
            // while a single millisecond is enough to bring in the full date and time.
            format::decodeTime(d, hora, minuto, segundo, milesimo);
            return hora || minuto || segundo || milesimo ? format::formatDateTime(d) : format::formatDate(d);
        default: break;
        }
        // The remaining formats use fixed widths, so the text sorts by date: 5 March 2024 gives
        // "20240305", and DataHoraCompacta at 14:07:09 gives "20240305140709". Milliseconds are
        // dropped.
        int ano = 0, mes = 0, dia = 0;
        format::decodeDate(d, ano, mes, dia);
        QString out = QStringLiteral("%1%2%3")
                          .arg(ano, 4, 10, QLatin1Char('0'))
                          .arg(mes, 2, 10, QLatin1Char('0'))
                          .arg(dia, 2, 10, QLatin1Char('0'));
        if (parte.formato == TFormatoChave::DataHoraCompacta) {
            format::decodeTime(d, hora, minuto, segundo, milesimo);
            out += QStringLiteral("%1%2%3")
                       .arg(hora, 2, 10, QLatin1Char('0'))
                       .arg(minuto, 2, 10, QLatin1Char('0'))
                       .arg(segundo, 2, 10, QLatin1Char('0'));
        }
        return out;
    }
    }
    return {};
}

// Joins the parts with nothing between them, so "1" and "23" read the same as "12" and "3";
// ChaveComparacao keeps those apart. A part marked textoSempre is written even when null, with the
// text of its stored value.
QString TRegistroDeclarado::Key() const
{
    QString out;
    for (const auto &parte : m_classe->Chave) {
        if (!parte.textoSempre && parteNula(parte))
            continue;
        out += textoParte(parte);
    }
    return out;
}

// Puts a separator between parts and leaves a null part's place empty, so positions still line up.
// Unlike Key, it ignores textoSempre.
QString TRegistroDeclarado::ChaveComparacao() const
{
    QString out;
    for (size_t i = 0; i < m_classe->Chave.size(); ++i) {
        if (i > 0)
            out += kSeparadorChave;
        if (!parteNula(m_classe->Chave[i]))
            out += textoParte(m_classe->Chave[i]);
    }
    // A key of empty parts is empty: such objects are never duplicates.
    for (const QChar c : out) {
        // One character other than the separator is enough to keep the key. Three null parts leave
        // two separators and fall through to the empty result, but an Inteiro 0 that is not null
        // adds "0" and counts.
        if (c != kSeparadorChave)
            return out;
    }
    return QString();
}

void TRegistroDeclarado::ResgataDataSet(TDataSet &DataSet)
{
    // Another dataset is passed over silently. The class table has to hold its name in upper case
    // for this test to match, unlike the test in the constructor.
    if (DataSet.Name().toUpper() != m_classe->DataSet)
        return;
    for (const auto &mapa : m_mapas)
        PreencheDataset(DataSet, *mapa);
}

// The values follow the order of ValoresLocate, which must agree with the column order in the
// Locate text. Earlier contents of Valores are discarded.
void TRegistroDeclarado::ResgataLocate(QString &Campos, TVariantArray &Valores) const
{
    Campos = m_classe->Locate;
    Valores.clear();
    for (int a : m_classe->ValoresLocate)
        Valores.push_back(Valor(m_classe->Atributos[size_t(a)].propriedade));
}

void TRegistroDeclarado::ResgataLinha(TInterfaceRegistro &InterfaceReg) const
{
    ResgataLinha(InterfaceReg, m_classe->Ids.front());
}

// Writes the map of one record id, which may be a merged sub-record. It throws both when the class
// has no such map and when the object was built without its maps.
void TRegistroDeclarado::ResgataLinha(TInterfaceRegistro &InterfaceReg, QStringView id) const
{
    const int m = m_classe->indiceMapa(id);
    TColecaoCampos *mapa = m < 0 || size_t(m) >= m_mapas.size() ? nullptr : m_mapas[size_t(m)].get();
    if (!mapa)
        throw ERegistroMalDefinido(QStringLiteral("O objeto %1 não tem o mapa de campos do registro %2.")
                                       .arg(m_classe->Nome, id.toString()));
    // The map's own id: the interface keeps it without a copy being made per line.
    InterfaceReg.setIdRegistro(m_classe->Mapas[size_t(m)].id);
    // Without a validation context there is no layout cache to use, so the overload without
    // resolved fields does the copy.
    TContextoZET *contexto = InterfaceReg.ContextoValidacao();
    if (!contexto) {
        PreencheInterfaceReg(InterfaceReg, *mapa);
        return;
    }
    // The map's fields are looked up in the layout once, then by position for every line.
    const TClasseRegistro::Mapa &definicao = m_classe->Mapas[size_t(m)];
    // The id must already be set on the interface, because it is read back here to choose the
    // record whose fields are resolved.
    const std::vector<TCampoZET *> &campos = contexto->Campos().resolveNomes(
        chaveMapa(*m_classe, size_t(m)), InterfaceReg.IdRegistro(), int(definicao.campos.size()),
        [&](int i) -> const QString & { return definicao.campos[size_t(i)].nome; });
    PreencheInterfaceReg(InterfaceReg, *mapa, campos);
}

// Takes a merged sub-record's line into an object that already has its main line. It first settles
// the null flags and then copies the values in one pass. False means the line was not used: its id
// is unknown, it is the main record's own, or the object is not complete.
bool TRegistroDeclarado::AtualizaLinha(const TInterfaceRegistro &InterfaceReg)
{
    const int m = m_classe->indiceMapa(InterfaceReg.IdRegistro());
    if (m <= 0 || !Completo())
        return false;
    TColecaoCampos &mapa = *m_mapas[size_t(m)];
    const auto &campos = m_classe->Mapas[size_t(m)].campos;
    // Entries that keep the main line's flag but find no value here are skipped by the copy.
    std::vector<int> saltados;
    for (int i = 0; i < mapa.Count(); ++i) {
        TCampoClasseZet &e = *mapa.getCampo(i);
        const TCampoZET *campo = InterfaceReg.FieldByName(e.NomeCampo());
        if (!campo) {
            if (e.SoBanco()) {
                e.setIsNull(true);
                continue;
            }
            throw ERegistroMalDefinido(QStringLiteral("O registro %1 do leiaute não tem o campo %2.")
                                           .arg(InterfaceReg.IdRegistro(), e.NomeCampo()));
        }
        if (!campos[size_t(i)].nuloDoPrincipal) {
            // An ordinary entry is null exactly when this line's field is.
            e.setIsNull(campo->IsNull());
        } else if (!e.IsNull() && campo->IsNull()) {
            // The entry is not null in the main line but has no value here. Marking it null for
            // the length of the copy protects the value already stored, and its position is kept
            // so the flag can be put back.
            e.setIsNull(true);
            saltados.push_back(i);
        }
    }
    PreencheAtributosIR(InterfaceReg, mapa);
    // Restores the main line's flag, which must wait until the copy is done or the empty field
    // would be copied as well.
    for (int i : saltados)
        mapa.getCampo(i)->setIsNull(false);
    return true;
}

// The pointer is borrowed from the object and null for an unknown id or an unfilled object.
// Changes made through it alter the object's own entries, although the method is const.
TColecaoCampos *TRegistroDeclarado::InfoCampos(QStringView id) const
{
    const int m = m_classe->indiceMapa(id);
    return m < 0 || size_t(m) >= m_mapas.size() ? nullptr : m_mapas[size_t(m)].get();
}

void TRegistroDeclarado::ResgataParametros(TParams &Params, const TTabela &Tabela, QStringView id) const
{
    // An empty id stands for the class's main record.
    const QString idMapa = id.isEmpty() ? m_classe->Ids.front() : id.toString();
    TColecaoCampos *mapa = InfoCampos(idMapa);
    if (!mapa)
        throw ERegistroMalDefinido(
            QStringLiteral("O objeto %1 não tem o mapa de campos do registro %2.").arg(m_classe->Nome, idMapa));
    PreencheParametros(Params, *mapa, Tabela);
}

// Looks at the flags of the main map and not at the values, so a field read as 0 still makes the
// record non-null. Merged sub-records do not count.
bool TRegistroDeclarado::registroNulo() const
{
    if (m_mapas.empty())
        return true;
    const TColecaoCampos &mapa = *m_mapas.front();
    for (int i = 0; i < mapa.Count(); ++i) {
        if (!mapa.getCampo(i)->IsNull())
            return false;
    }
    return true;
}

// The gate for both SQL methods: the class must allow SQL, the object must be complete and the
// table must be the class's own. The class table holds that name in upper case.
bool TRegistroDeclarado::temSql(const TTabela &Tabela) const
{
    return m_classe->Sql && Completo() && Tabela.Nome.toUpper() == m_classe->Tabela;
}

// Hands all maps to PreencheSqls as one list whose order is main map, extra columns, merged
// sub-records. Null means that this object has no SQL for the table.
std::unique_ptr<TParams> TRegistroDeclarado::ResgataSql(const TTabela &Tabela, TSQLDataSet &sqldsWork,
                                                        const TParams *ParamPai) const
{
    if (!temSql(Tabela))
        return nullptr;
    std::vector<const TColecaoCampos *> mapas;
    mapas.reserve(m_mapas.size() + 1);
    for (const auto &m : m_mapas)
        mapas.push_back(m.get());
    // The columns of no field stand after the main map's, null until the caller sets them.
    TColecaoCampos extras;
    if (!m_classe->ColunasInsert.empty()) {
        for (const TClasseRegistro::Campo &c : m_classe->ColunasInsert)
            extras.Add(c.nome, c.coluna, TReferenciaAtributo(), true);
        // Needs at least one map ahead of it. The list points at a local collection, so it is good
        // only until this method returns.
        mapas.insert(mapas.begin() + 1, &extras);
    }
    return PreencheSqls(Tabela, mapas, sqldsWork, ParamPai);
}

// Runs once per map, and the last argument is true for the main map alone: three maps give true,
// false, false. The pointer returned refers to the parameters of the last call and is not owned by
// the caller.
TParams *TRegistroDeclarado::ResgataParametroSql(TTabela &Tabela, TSQLDataSet &sqldsWork, int Movimento,
                                                 TParams &CopiaParam, const TParams *ParamPai,
                                                 TSQLDataSet *sqldsUpdate) const
{
    if (!temSql(Tabela))
        return nullptr;
    TParams *out = nullptr;
    for (size_t i = 0; i < m_mapas.size(); ++i)
        out = &PreencheParametroSql(Tabela, *m_mapas[i], sqldsWork, Movimento, CopiaParam, ParamPai, sqldsUpdate,
                                    m_classe->CondicaoUpdate, i == 0);
    return out;
}

// Resolves a property name to its slot and insists on the exact type, so the std::get in the
// accessors cannot meet another alternative. Inteiro and Inteiro64 are different types here, with
// no conversion between them.
int TRegistroDeclarado::atributo(QStringView nome, TTipoAtributo tipo) const
{
    const int a = m_classe->indiceAtributo(nome);
    if (a < 0)
        throw ERegistroMalDefinido(
            QStringLiteral("A classe %1 não tem o campo %2.").arg(m_classe->Nome, nome.toString()));
    if (m_classe->Atributos[size_t(a)].tipo != tipo)
        throw ERegistroMalDefinido(
            QStringLiteral("O campo %2 da classe %1 é de outro tipo.").arg(m_classe->Nome, nome.toString()));
    return a;
}

QString TRegistroDeclarado::Texto(QStringView nome) const
{
    return std::get<QString>(m_valores[size_t(atributo(nome, TTipoAtributo::Texto))]);
}
// Like the other typed setters, it changes the value only and leaves the null flags of the map
// entries as they are.
void TRegistroDeclarado::setTexto(QStringView nome, const QString &valor)
{
    std::get<QString>(m_valores[size_t(atributo(nome, TTipoAtributo::Texto))]) = valor;
}
int TRegistroDeclarado::Inteiro(QStringView nome) const
{
    return std::get<int>(m_valores[size_t(atributo(nome, TTipoAtributo::Inteiro))]);
}
void TRegistroDeclarado::setInteiro(QStringView nome, int valor)
{
    std::get<int>(m_valores[size_t(atributo(nome, TTipoAtributo::Inteiro))]) = valor;
}
qint64 TRegistroDeclarado::Inteiro64(QStringView nome) const
{
    return std::get<qint64>(m_valores[size_t(atributo(nome, TTipoAtributo::Inteiro64))]);
}
void TRegistroDeclarado::setInteiro64(QStringView nome, qint64 valor)
{
    std::get<qint64>(m_valores[size_t(atributo(nome, TTipoAtributo::Inteiro64))]) = valor;
}
long double TRegistroDeclarado::Real(QStringView nome) const
{
    return std::get<long double>(m_valores[size_t(atributo(nome, TTipoAtributo::Real))]);
}
void TRegistroDeclarado::setReal(QStringView nome, long double valor)
{
    std::get<long double>(m_valores[size_t(atributo(nome, TTipoAtributo::Real))]) = valor;
}
format::TDateTime TRegistroDeclarado::Data(QStringView nome) const
{
    return std::get<double>(m_valores[size_t(atributo(nome, TTipoAtributo::Data))]);
}
void TRegistroDeclarado::setData(QStringView nome, format::TDateTime valor)
{
    std::get<double>(m_valores[size_t(atributo(nome, TTipoAtributo::Data))]) = valor;
}

// Accepts an attribute of any type, unlike the typed getters, and converts on the way out: a Real
// narrows from long double to double, and a Data becomes a plain date without its time of day.
FbValue TRegistroDeclarado::Valor(QStringView nome) const
{
    const int a = m_classe->indiceAtributo(nome);
    if (a < 0)
        throw ERegistroMalDefinido(
            QStringLiteral("A classe %1 não tem o campo %2.").arg(m_classe->Nome, nome.toString()));
    const Valor_t &v = m_valores[size_t(a)];
    switch (m_classe->Atributos[size_t(a)].tipo) {
    case TTipoAtributo::Texto: return FbValue(std::get<QString>(v));
    case TTipoAtributo::Inteiro: return FbValue(std::get<int>(v));
    case TTipoAtributo::Real: return FbValue(double(std::get<long double>(v)));
    case TTipoAtributo::Data: return FbValue(format::toQDate(std::get<double>(v)));
    case TTipoAtributo::Inteiro64: return FbValue(std::get<qint64>(v));
    }
    return {};
}

// Finds the slot index and checks that the child is of the kind asked for, so asking for a list
// under a single child's name throws instead of returning null.
int TRegistroDeclarado::filho(QStringView propriedade, bool lista) const
{
    const int f = m_classe->indiceFilho(propriedade);
    if (f < 0 || m_classe->Filhos[size_t(f)].lista != lista)
        throw ERegistroMalDefinido(QStringLiteral("A classe %1 não tem o %3 %2.")
                                       .arg(m_classe->Nome, propriedade.toString(),
                                            lista ? QStringLiteral("lista") : QStringLiteral("filho")));
    return f;
}

TColecaoZetReg *TRegistroDeclarado::Lista(QStringView propriedade) const
{
    const size_t f = size_t(filho(propriedade, true));
    // An object whose constructor stopped early has no slots, so a valid name gives null there, as
    // it does for a list that was not created.
    return f < m_listas.size() ? m_listas[f].get() : nullptr;
}

void TRegistroDeclarado::setLista(QStringView propriedade, std::unique_ptr<TColecaoZetReg> valor)
{
    const size_t f = size_t(filho(propriedade, true));
    // Makes the slots on first use for objects that did not pass through criaFilhos, so they can
    // receive children too.
    if (m_listas.size() <= f)
        m_listas.resize(m_classe->Filhos.size());
    m_listas[f] = std::move(valor);
}

TZetReg *TRegistroDeclarado::Filho(QStringView propriedade) const
{
    const size_t f = size_t(filho(propriedade, false));
    return f < m_unicos.size() ? m_unicos[f].get() : nullptr;
}

// Takes ownership and destroys any child held before, which leaves pointers from an earlier Filho
// call dangling. The result tells whether one was there, so passing null to remove an existing
// child also gives true.
bool TRegistroDeclarado::setFilho(QStringView propriedade, std::unique_ptr<TZetReg> valor)
{
    const size_t f = size_t(filho(propriedade, false));
    if (m_unicos.size() <= f)
        m_unicos.resize(m_classe->Filhos.size());
    const bool substituiu = m_unicos[f] != nullptr;
    m_unicos[f] = std::move(valor);
    return substituiu;
}

} // namespace tavir
