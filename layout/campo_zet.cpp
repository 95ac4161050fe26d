/*
 * Holds the field definitions of a layout in a list that owns them, finds them by record id plus
 * position or name, copies them, and reads or writes them as a text section. Loading fills each
 * field while it is still outside the list, derives its format type, then hands it to the list and
 * links it to its record type by raw pointer. Setters on a field report to the owning list, whose
 * two indexes and resolved name lists then go stale. Record types must exist before loading and
 * must drop their pointers before the fields are freed.
 */
#include "layout/campo_zet.h"

#include "layout/condicao.h"
#include "layout/contexto_enumerator.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_campo_zet.h"
#include "layout/layout_error.h"
#include "layout/leitura_txt_p.h"
#include "layout/registro_zet.h"

namespace tavir {

// Both text loops walk this table by position, 0 to 17 and then 18 to 22, so its order is the file
// order: moving an entry would make saved files load into other flags. Perfis has to fill exactly
// the first 18 slots, because the tax markers start at a fixed 18.
const std::array<bool TCampoZET::*, 23> TCampoZET::Marcadores = [] {
    std::array<bool TCampoZET::*, 23> m{};
    for (size_t i = 0; i < Perfis.size(); ++i)
        m[i] = Perfis[i];
    m[18] = &TCampoZET::MarcadorISS;
    m[19] = &TCampoZET::MarcadorICMS;
    m[20] = &TCampoZET::MarcadorPETR;
    m[21] = &TCampoZET::MarcadorIMUN;
    m[22] = &TCampoZET::MarcadorIPI;
    return m;
}();

using internal::IndicePares;

// --- TCampoZET -------------------------------------------------------------------------------

TCampoZET::TCampoZET(TCamposZET *AOwner) : m_owner(AOwner) {}

TCampoZET::TCampoZET(TCamposZET *AOwner, const QString &pIdRegistro, int pId, const QString &pDescricao,
                     const QString &pDescricaoResumida, const QString &pNome, const QString &pValorPadrao,
                     const QString &pMsgValorPadrao, const QString &pFormato, bool pObrigatorio, QChar pTipo,
                     int pTamanho, int pDecimal, int pPreenchido, const QString &pReferencia)
    : Descricao(pDescricao), DescricaoResumida(pDescricaoResumida), ValorPadrao(pValorPadrao),
      MsgValorPadrao(pMsgValorPadrao), Formato(pFormato), Obrigatorio(pObrigatorio), Tipo(pTipo), Tamanho(pTamanho),
      Decimal(pDecimal), Preenchido(pPreenchido), Referencia(pReferencia), m_owner(AOwner),
      m_idRegistro(pIdRegistro), m_id(pId), m_nome(pNome)
{
    analisaFormato();
}

// Defined here, where TFuncaoCampoZET is complete: the header only forward-declares it, and
// unique_ptr needs the full type to delete the function.
TCampoZET::~TCampoZET() = default;

TContextoZET *TCampoZET::ContextoZET() const { return m_owner ? m_owner->ContextoZET() : nullptr; }

void TCampoZET::setIdRegistro(const QString &pIdRegistro)
{
    m_idRegistro = pIdRegistro;
    // The record id is part of both hash keys, so both indexes go stale, along with the lists kept
    // by resolveNomes. A field without an owner has nobody to notify.
    if (m_owner) {
        m_owner->m_porId.invalida();
        m_owner->mudouNomes();
    }
}

void TCampoZET::setId(int pId)
{
    m_id = pId;
    // The position is hashed in m_porId alone, so name look-ups and resolved name lists stay
    // valid.
    if (m_owner)
        m_owner->m_porId.invalida();
}

void TCampoZET::setNome(const QString &pNome)
{
    m_nome = pNome;
    if (m_owner)
        m_owner->mudouNomes();
}

// The previous function is destroyed here, so pointers taken earlier from Funcao() must not be
// used afterwards.
void TCampoZET::setFuncao(std::unique_ptr<TFuncaoCampoZET> pFuncao) { m_funcao = std::move(pFuncao); }

void TCampoZET::Assign(const TCampoZET &Source)
{
    // Clear would wipe the source before it could be read.
    if (&Source == this)
        return;
    Clear();
    // Goes through the setters because this field may already sit in a list whose indexes hash
    // these three values.
    setIdRegistro(Source.m_idRegistro);
    setId(Source.m_id);
    setNome(Source.m_nome);
    Descricao = Source.Descricao;
    DescricaoResumida = Source.DescricaoResumida;
    ValorPadrao = Source.ValorPadrao;
    Formato = Source.Formato;
    Obrigatorio = Source.Obrigatorio;
    Tipo = Source.Tipo;
    Tamanho = Source.Tamanho;
    Decimal = Source.Decimal;
    Preenchido = Source.Preenchido;
    Referencia = Source.Referencia;
    DaAplicacao = Source.DaAplicacao;
    Key = Source.Key;
    Apelido = Source.Apelido;
    for (auto flag : Marcadores)
        this->*flag = Source.*flag;
    // A function object that survived Clear is reused; otherwise a new one is made with this
    // field, not Source, as its owner.
    if (Source.m_funcao) {
        if (!m_funcao)
            m_funcao = std::make_unique<TFuncaoCampoZET>(this);
        m_funcao->Assign(*Source.m_funcao);
    }
}

std::unique_ptr<TCampoZET> TCampoZET::Clone(TCamposZET *AOwner) const
{
    // Both steps are needed: the constructor carries MsgValorPadrao and derives the format type,
    // while Assign adds the flags, Key, Apelido, DaAplicacao and the function. The setters inside
    // Assign also mark the owner's indexes stale, although the copy is not in its list yet.
    auto copia = std::make_unique<TCampoZET>(AOwner ? AOwner : m_owner, m_idRegistro, m_id, Descricao,
                                             DescricaoResumida, m_nome, ValorPadrao, MsgValorPadrao, Formato,
                                             Obrigatorio, Tipo, Tamanho, Decimal, Preenchido, Referencia);
    copia->Assign(*this);
    return copia;
}

void TCampoZET::Clear()
{
    setIdRegistro(QString());
    setId(0);
    setNome(QString());
    Descricao.clear();
    DescricaoResumida.clear();
    ValorPadrao.clear();
    Formato.clear();
    Referencia.clear();
    Obrigatorio = false;
    DaAplicacao = false;
    Tipo = QChar();
    Tamanho = 0;
    Decimal = 0;
    Preenchido = 0;
    RefCampoRunTime = nullptr;
    // The function is emptied but kept, so Funcao() stays non-null after Clear.
    if (m_funcao)
        m_funcao->Clear();
}

void TCampoZET::limpaCondicoes()
{
    if (m_funcao)
        m_funcao->setCondicao(nullptr);
}

// Reads the mask from left to right, each character overriding the type set by the one before. For
// "999,99" the first digits give type '9', the comma raises the decimals to 1, the 9 right after
// it adds nothing and the last 9 makes 2. "DDMMYYYY" gives 'D'.
void TCampoZET::analisaFormato()
{
    m_decimalFormato = 0;
    // Needs its own test, since the loop would take the leading H for text and yield 'C'.
    if (Formato == QLatin1String("HHMMSS")) {
        m_tipoFormato = QLatin1Char('T');
    } else {
        QChar anterior;
        for (const QChar c : Formato) {
            if (c == QLatin1Char('D') || c == QLatin1Char('M') || c == QLatin1Char('Y')) {
                m_tipoFormato = QLatin1Char('D');
            } else if (c == QLatin1Char('9')) {
                m_descricaoFormato = QStringLiteral("numérico");
                if (m_decimalFormato == 0)
                    m_tipoFormato = QLatin1Char('9');
                else if (anterior != QLatin1Char(','))
                    ++m_decimalFormato;
            } else if (c == QLatin1Char(',')) {
                // The comma already counts the first decimal place, which is why the 9 directly
                // behind it is skipped above.
                ++m_decimalFormato;
            } else {
                // One character outside D, M, Y, 9 and comma makes the whole mask text, whatever
                // came before, so the scan can stop.
                m_tipoFormato = QLatin1Char('C');
                break;
            }
            anterior = c;
        }
    }
    switch (m_tipoFormato.unicode()) {
    case u'9': m_descricaoFormato = QStringLiteral("numérico"); break;
    case u'C': m_descricaoFormato = QStringLiteral("alfanumérico"); break;
    case u'D': m_descricaoFormato = QStringLiteral("data"); break;
    case u'T': m_descricaoFormato = QStringLiteral("hora"); break;
    // An empty mask on a new field leaves the type null, and the description stays empty.
    default: break;
    }
}

QString TCampoZET::NomeCompleto()
{
    // The default is stored, which is why the method is not const: later reads of Apelido also see
    // "T101". With the name VALOR the result is "T101_VALOR".
    if (Apelido.isEmpty())
        Apelido = QStringLiteral("T101");
    return Apelido + QLatin1Char('_') + m_nome;
}

// --- TCamposZET ------------------------------------------------------------------------------

TCamposZET::TCamposZET(TContextoZET *AOwner) : m_owner(AOwner)
{
    if (!AOwner)
        throw internal::erroProprietario();
}

// Frees the fields without going through m_owner, unlike Clear, so the record types are not
// touched here.
TCamposZET::~TCamposZET() { liberaCampos(); }

void TCamposZET::foraDaLista(int Index) const { throw EListError::foraDaLista(Index, Count()); }

int TCamposZET::add(std::unique_ptr<TCampoZET> pCampo)
{
    // Re-homes the field, so that its later setter calls invalidate the indexes of this list.
    pCampo->m_owner = this;
    // The count before the append is the index the field will get. Both hashes are taken before
    // the move, which leaves pCampo null.
    const int posicao = Count();
    m_porId.adiciona(IndicePares::hash(pCampo->IdRegistro(), pCampo->Id()), posicao);
    m_porNome.adiciona(IndicePares::hash(pCampo->IdRegistro(), pCampo->Nome()), posicao);
    m_campos.push_back(std::move(pCampo));
    // A name resolved as missing may be this one's.
    ++m_versaoNomes;
    return posicao;
}

TCampoZET *TCamposZET::getCampoById(const QString &pRegID, int pID)
{
    // The first lambda gives the hash of entry j, the second compares the real values, so two keys
    // with the same hash cannot return the wrong field.
    const int i = m_porId.busca(
        IndicePares::hash(pRegID, pID), Count(),
        [this](int j) { return IndicePares::hash(m_campos[j]->IdRegistro(), m_campos[j]->Id()); },
        [&](int j) { return m_campos[j]->Id() == pID && m_campos[j]->IdRegistro() == pRegID; });
    return i < 0 ? nullptr : m_campos[i].get();
}

TCampoZET *TCamposZET::getCampoByName(const QString &pRegID, const QString &pNome)
{
    const int i = indexOf(pRegID, pNome);
    return i < 0 ? nullptr : m_campos[i].get();
}

int TCamposZET::indexOf(const QString &pRegID, const QString &pNome)
{
    return m_porNome.busca(
        IndicePares::hash(pRegID, pNome), Count(),
        [this](int j) { return IndicePares::hash(m_campos[j]->IdRegistro(), m_campos[j]->Nome()); },
        [&](int j) { return m_campos[j]->Nome() == pNome && m_campos[j]->IdRegistro() == pRegID; });
}

void TCamposZET::liberaCampos()
{
    m_campos.clear();
    // Both indexes and the resolved name lists refer to the fields just freed; raising the version
    // keeps resolveNomes from handing out dead pointers.
    m_porId.invalida();
    mudouNomes();
}

void TCamposZET::Clear()
{
    // The record types hold references to these fields; they must not outlive them.
    TRegistrosZET &registros = m_owner->Registros();
    for (int i = 0; i < registros.Count(); ++i)
        registros.getRegistro(i)->soltaCampos();
    liberaCampos();
}

void TCamposZET::Assign(const TCamposZET &Source)
{
    if (&Source == this)
        return;
    Clear();
    // Clones are added in source order, so indexes match those of Source. Only the list is filled:
    // no record type is linked here, as carregarTxt does.
    for (const auto &c : Source.m_campos)
        add(c->Clone(this));
}

void TCamposZET::limpaCondicoesCampos()
{
    for (const auto &c : m_campos)
        c->limpaCondicoes();
}

// Appends to the list without clearing it first. If a read raises midway, the field in progress is
// freed with its unique_ptr, while those already added stay in the list and linked.
bool TCamposZET::carregarTxt(TContextoEnumerator &pCtxEnu, QString &pErro)
{
    return internal::executaSecao(pErro, [&] {
        const QString registros = QStringLiteral("registros da seção de campos");
        const QString campos = QStringLiteral("campos");
        // From here on the reads mirror salvarTxt value by value, line breaks included; a change
        // to one side must be made in the other.
        pCtxEnu.skipNewLine();
        const int qtdRegistros = internal::lerQuantidade(pCtxEnu, registros);
        for (int r = 0; r < qtdRegistros; ++r) {
            internal::exigeMais(pCtxEnu, registros);
            pCtxEnu.skipNewLine();
            const QString idRegistro = pCtxEnu.Next();
            const int qtdCampos = internal::lerQuantidade(pCtxEnu, campos);
            for (int i = 0; i < qtdCampos; ++i) {
                internal::exigeMais(pCtxEnu, campos);
                auto campo = std::make_unique<TCampoZET>(this);
                // Written directly to the member, as are m_id and m_nome: the field is not in the
                // list yet, and a setter would invalidate the indexes for each field read.
                campo->m_idRegistro = idRegistro;
                pCtxEnu.skipNewLine();
                campo->m_id = internal::lerByte(pCtxEnu, campos);
                campo->Descricao = pCtxEnu.Next();
                campo->DescricaoResumida = pCtxEnu.Next();
                campo->m_nome = pCtxEnu.Next();
                pCtxEnu.skipNewLine();
                campo->ValorPadrao = pCtxEnu.Next();
                campo->MsgValorPadrao = pCtxEnu.Next();
                campo->Formato = pCtxEnu.Next();
                campo->Obrigatorio = internal::lerLogicoYN(pCtxEnu);
                pCtxEnu.skipNewLine();
                for (int f = 0; f < 18; ++f)
                    campo.get()->*TCampoZET::Marcadores[f] = internal::lerLogicoYN(pCtxEnu);
                pCtxEnu.skipNewLine();
                for (int f = 18; f < 23; ++f)
                    campo.get()->*TCampoZET::Marcadores[f] = internal::lerLogicoYN(pCtxEnu);
                campo->DaAplicacao = internal::lerLogicoYN(pCtxEnu);
                pCtxEnu.skipNewLine();
                campo->Tipo = internal::lerCaractere(pCtxEnu);
                campo->Tamanho = pCtxEnu.NextInteger();
                campo->Decimal = pCtxEnu.NextInteger();
                campo->Preenchido = pCtxEnu.NextInteger();
                campo->Referencia = pCtxEnu.Next();
                // The one-argument constructor analysed nothing, so this has to follow the read of
                // Formato.
                campo->analisaFormato();
                if (internal::lerMarcador(pCtxEnu)) {
                    auto funcao = std::make_unique<TFuncaoCampoZET>(campo.get());
                    funcao->carregaTxt(pCtxEnu);
                    campo->m_funcao = std::move(funcao);
                }
                // The raw pointer is taken before the move empties campo; the list owns the field
                // and the record type only refers to it.
                TCampoZET *lido = campo.get();
                add(std::move(campo));
                m_owner->Registros().getById(idRegistro)->addCampo(lido);
            }
        }
    });
}

bool TCamposZET::salvarTxt(TContextoEnumerator &pCtxEnu, QString &pErro) const
{
    return internal::executaSecao(pErro, [&] {
        // Walks the record types rather than m_campos, so fields come out grouped by record, in
        // each record's own order, and a field linked to no record is not written.
        const TRegistrosZET &registros = m_owner->Registros();
        pCtxEnu.addNewLine();
        pCtxEnu.addInteger(registros.Count());
        for (int r = 0; r < registros.Count(); ++r) {
            const TRegistroZET *registro = registros.getRegistro(r);
            pCtxEnu.addNewLine();
            pCtxEnu.add(registro->Id());
            pCtxEnu.addInteger(registro->Count());
            for (int i = 0; i < registro->Count(); ++i) {
                const TCampoZET *c = registro->getCampoZET(i);
                pCtxEnu.addNewLine();
                pCtxEnu.addInteger(c->Id());
                pCtxEnu.add(c->Descricao);
                pCtxEnu.add(c->DescricaoResumida);
                pCtxEnu.add(c->Nome());
                pCtxEnu.addNewLine();
                pCtxEnu.add(c->ValorPadrao);
                pCtxEnu.add(c->MsgValorPadrao);
                pCtxEnu.add(c->Formato);
                pCtxEnu.add(internal::textoYN(c->Obrigatorio));
                pCtxEnu.addNewLine();
                for (int f = 0; f < 18; ++f)
                    pCtxEnu.add(internal::textoYN(c->*TCampoZET::Marcadores[f]));
                pCtxEnu.addNewLine();
                for (int f = 18; f < 23; ++f)
                    pCtxEnu.add(internal::textoYN(c->*TCampoZET::Marcadores[f]));
                pCtxEnu.add(internal::textoYN(c->DaAplicacao));
                pCtxEnu.addNewLine();
                pCtxEnu.add(internal::textoCaractere(c->Tipo));
                pCtxEnu.addInteger(c->Tamanho);
                pCtxEnu.addInteger(c->Decimal);
                pCtxEnu.addInteger(c->Preenchido);
                pCtxEnu.add(c->Referencia);
                // The S or N tells the reader whether the function's own data follows.
                if (c->Funcao()) {
                    pCtxEnu.add(QStringLiteral("S"));
                    c->Funcao()->salvaTxt(pCtxEnu);
                } else {
                    pCtxEnu.add(QStringLiteral("N"));
                }
            }
        }
    });
}

// A CR LF pair becomes one tag: "a\r\nb" gives "a<br />b". An LF on its own vanishes, so "a\nb"
// gives "ab".
QString codificaQuebrasLinha(const QString &text)
{
    QString s = text;
    s.remove(QLatin1Char('\n'));
    s.replace(QLatin1Char('\r'), QStringLiteral("<br />"));
    return s;
}

// The tag must contain the space: "<BR />" is converted, "<br/>" stays as text.
QString decodificaQuebrasLinha(const QString &text)
{
    QString s = text;
    s.replace(QStringLiteral("<br />"), QStringLiteral("\r\n"), Qt::CaseInsensitive);
    return s;
}

} // namespace tavir
