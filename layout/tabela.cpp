/*
 * Maps a layout's record types onto SQL tables, builds their keys and select statements, and reads
 * and writes the table list as delimited text or XML. A table borrows most of its columns and its
 * records from the context that owns the list, and owns just the control columns it makes or is
 * handed. Columns are told apart by full name, alias plus underscore plus name, and key order
 * follows column order. A child takes its parent's key columns by pointer, so a parent must have
 * its columns before its children get theirs. Both loaders look fields and records up in the
 * context, which must therefore be filled first, and link parents once all tables exist.
 */
#include "layout/tabela.h"

#include "layout/campo_zet.h"
#include "layout/contexto_enumerator.h"
#include "layout/contexto_zet.h"
#include "layout/layout_error.h"
#include "layout/leitura_txt_p.h"
#include "layout/leitura_xml_p.h"
#include "layout/registro_zet.h"
#include "rules/validator_utils.h"
#include "util/text_routines.h"

#include <QRegularExpression>
#include <QSet>

namespace tavir {

namespace {

// The SQL name of a column; unlike TCampoZET::NomeCompleto it never changes the field.
QString nomeCompletoCampo(const TCampoZET *campo)
{
    // An empty alias falls back to T101, so a field CODIGO without alias gives T101_CODIGO.
    // Lookups, keys and SQL text all use this form, so a change here alters column identity as
    // well as the SQL.
    return (campo->Apelido.isEmpty() ? QStringLiteral("T101") : campo->Apelido) + QLatin1Char('_') + campo->Nome();
}

QString junta(const QStringList &partes) { return partes.join(QStringLiteral(", ")); }

} // namespace

// The pattern wants one ASCII letter and then 0 to 30 letters, digits or underscores. 2_INCREMENTO
// fails because of its leading digit, while its full name T002_2_INCREMENTO passes; an empty name
// fails too.
bool nomeSQLValido(const QString &pNome)
{
    // Static, so the expression is built once and reused by the many calls verificaTabelas makes.
    static const QRegularExpression padrao(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,30}$"));
    return padrao.match(pNome).hasMatch();
}

// --- TTabela ---------------------------------------------------------------------------------

TTabela::TTabela(TTabelas *AOwner, int pId, const QString &pNome, const QString &pApelido, int pTipo,
                 const QString &pKey, bool pTemIncremento, TTabela *pRelacionada)
    : Id(pId), Nome(pNome), Apelido(pApelido), Tipo(pTipo), TemIncremento(pTemIncremento), m_owner(AOwner),
      m_chave(pKey)
{
    setRelacionada(pRelacionada);
}

TTabela::~TTabela()
{
    Clear();
    AfterScroll = nullptr;
}

// Links both ways: the parent's child list receives this table and this table remembers the
// parent. Null is accepted and makes the table a root. The parent keeps the raw address, so a
// table must not move in memory while it is linked.
void TTabela::setRelacionada(TTabela *Value)
{
    if (Value)
        Value->m_filhas.append(this);
    m_relacionada = Value;
}

// Takes a borrowed, non-null record and copies the table's identity into it, returning the
// record's index. Id, Nome, Apelido and Tipo must be final before the call, since later changes to
// the table do not reach the record.
int TTabela::addRegistro(TRegistroZET *registro)
{
    m_registros.append(registro);
    registro->TabelaId = Id;
    registro->NomeTabela = Nome;
    registro->ApelidoTabela = Apelido;
    // The first record keeps the table's own type and later ones get 2: a table of Tipo 1 with
    // three records marks them 1, 2, 2.
    registro->TipoTabela = m_registros.size() > 1 ? 2 : Tipo;
    // Matches the table's place in the list as long as Ids run from 1 in list order, which is how
    // addTabela hands them out.
    registro->IndListaTabela = Id - 1;
    return static_cast<int>(m_registros.size()) - 1;
}

// Adds a column unless one with the same full name is listed, and returns the index that name has
// either way. With doContexto true the table becomes the owner of the field; otherwise the
// caller's owner must outlive the table's use of it.
int TTabela::addCampo(TCampoZET *campo, bool doContexto)
{
    // Ownership is taken before the duplicate search, so an owned field that turns out to be
    // listed already is still freed with the table.
    if (doContexto)
        m_proprios.emplace_back(campo);
    campo->DoContexto = doContexto;
    // A blank alias must be filled before the search below, because the alias is part of the name
    // being compared. A field that already has one keeps it, which is how parent keys stay T000 or
    // T001 in a child.
    if (tiraEspacos(campo->Apelido).isEmpty())
        campo->Apelido = Apelido;
    int indice = getIndexCampoByName(nomeCompletoCampo(campo));
    if (indice < 0) {
        m_campos.append(campo);
        indice = static_cast<int>(m_campos.size()) - 1;
    }
    campo->IndListaCamposTabela = indice;
    return indice;
}

// Puts an owned field in place of the column at Index, keeping the column order. A null field or
// an index out of range changes nothing, and the field passed in is then destroyed.
void TTabela::substituiCampo(int Index, std::unique_ptr<TCampoZET> campo)
{
    if (!campo || Index < 0 || Index >= m_campos.size())
        return;
    campo->DoContexto = true;
    if (tiraEspacos(campo->Apelido).isEmpty())
        campo->Apelido = Apelido;
    campo->IndListaCamposTabela = Index;
    m_campos[Index] = campo.get();
    // The field that was replaced, if this table owned it, stays in m_proprios until ClearFld, so
    // pointers to it held elsewhere remain valid until then.
    m_proprios.push_back(std::move(campo));
    // The cached key texts may contain the old column's name, so they are dropped and built again
    // on the next request.
    m_keyCompletoSl.clear();
    resetAlternateKey();
}

// Adds the key columns in the order they take in the key: movement and sequence for Tipo 1, then
// the parent's physical keys, then the table's own increment. The parent must have been through
// this step already, or the child inherits nothing.
void TTabela::addCampoAutomatico()
{
    auto controle = [this](int id, const char *apelido, const QString &nome, const char *descricao) {
        auto campo = std::make_unique<TCampoZET>(m_owner ? &m_owner->ContextoZET()->Campos() : nullptr,
                                                 QStringLiteral("CTRL"), id, QString::fromUtf8(descricao), nome,
                                                 nome, QString(), QString(), QString(), true, QLatin1Char('N'), 13, 0,
                                                 0, QString());
        campo->Apelido = QString::fromLatin1(apelido);
        // Key must be set before children are processed, since they inherit just the columns
        // flagged as key.
        campo->Key = true;
        campo->DaAplicacao = true;
        addCampo(campo.release(), true);
    };
    if (Tipo == 1) {
        controle(1, "T000", QStringLiteral("MOVIMENTO"), "Identificação do movimento");
        controle(2, "T001", QStringLiteral("SEQUENCIAL"), "Seqüencial do registro");
    }
    if (m_relacionada) {
        // The child lists the parent's own field objects, not copies. As increment columns count
        // as physical keys, they pass down the levels: a Tipo 4 table under a Tipo 3 one, itself
        // under Tipo 1, has T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO and then its own
        // column.
        const QList<TCampoZET *> doPai = m_relacionada->m_campos;
        for (TCampoZET *campo : doPai)
            if (campo->Key && campoEhChaveFisica(campo->Nome()))
                addCampo(campo, false);
    }
    // The name carries Tipo - 2, so Tipo 4 gives T002_2_INCREMENTO. The number keeps the
    // increments of different levels apart; with equal names addCampo would treat the child's
    // column as a duplicate of the inherited one.
    if (TemIncremento)
        controle(Tipo & 0xFF, "T002", QString::number(Tipo - 2) + QStringLiteral("_INCREMENTO"),
                 "Incremento do registro");
}

// Lists the fields of all the table's records, except those named LIN. Records sharing a full
// column name end up with one column, because addCampo returns the existing index. The fields stay
// owned elsewhere.
void TTabela::addCampoRegistro()
{
    for (TRegistroZET *registro : std::as_const(m_registros))
        for (int i = 0; i < registro->Count(); ++i) {
            TCampoZET *campo = registro->getCampoZET(i);
            if (campo->Nome() != QLatin1String("LIN"))
                addCampo(campo, false);
        }
}

// Lets go of children and records without deleting them, as the lists hold borrowed pointers; only
// the fields in m_proprios are destroyed.
void TTabela::Clear()
{
    m_filhas.clear();
    m_registros.clear();
    ClearFld();
    m_keyCompletoSl.clear();
}

void TTabela::ClearFld()
{
    // The column list is emptied before the owned fields are freed, so it never holds a pointer to
    // a destroyed field.
    m_campos.clear();
    m_proprios.clear();
    IndLstExtTab = 0;
}

TCampoZET *TTabela::getCampoByName(const QString &Name) const
{
    const int i = getIndexCampoByName(Name);
    return i < 0 ? nullptr : m_campos[i];
}

// Expects the full name with alias, such as T101_CODIGO, and compares case-sensitively after both
// sides go through tiraEspacos. The first match wins and -1 means none.
int TTabela::getIndexCampoByName(const QString &Name) const
{
    const QString procurado = tiraEspacos(Name);
    for (int i = 0; i < m_campos.size(); ++i)
        if (tiraEspacos(nomeCompletoCampo(m_campos[i])) == procurado)
            return i;
    return -1;
}

// Whole names only: a column named "TO" or "AL" is no part of MOVIMENTO or SEQUENCIAL.
bool TTabela::campoEhChaveFisica(const QString &nome)
{
    return nome == QLatin1String("MOVIMENTO") || nome == QLatin1String("SEQUENCIAL") ||
           nome.endsWith(QLatin1String("INCREMENTO"));
}

// Tells whether a key column belongs in the alternate key, looking at the first record's
// occurrence. MOVIMENTO is accepted by the opening test, while SEQUENCIAL and the increments are
// accepted only through the parent rule at the end.
bool TTabela::campoEhChaveAlternativa(const QString &nome) const
{
    bool resultado = nome != QLatin1String("SEQUENCIAL") && !nome.endsWith(QLatin1String("INCREMENTO"));
    // A table without record types has no occurrence to look at; its keys count as for 'N'.
    const TRegistroZET *primeiro = getRegistro(0);
    // Occurrence '1' turns every column down. The next test needs 'N', so it cannot bring one
    // back.
    if (primeiro && primeiro->Ocorrencia() == QLatin1Char('1'))
        resultado = false;
    // Below the second level, a key column that the parent also has is accepted even if it is
    // SEQUENCIAL or an increment, so the alternate key of such a table includes the inherited
    // keys.
    if (Tipo > 2 && primeiro && primeiro->Ocorrencia() == QLatin1Char('N') && m_relacionada) {
        for (const TCampoZET *campo : std::as_const(m_relacionada->m_campos))
            if (campo->Key && campo->Nome() == nome)
                resultado = true;
    }
    return resultado;
}

// "-1" marks a text that has not been built yet. Empty cannot serve for that, because it is a
// valid result meaning that there is no alternate key.
void TTabela::resetAlternateKey()
{
    m_alternateKey = QStringLiteral("-1");
    m_alternateKeyCompleto = QStringLiteral("-1");
}

// Joins the accepted key columns in column order, with or without alias. Keys MOVIMENTO and CODIGO
// give "MOVIMENTO, CODIGO"; MOVIMENTO alone gives an empty text, since the columns then add
// nothing to the physical key.
QString TTabela::montaAlternateKey(bool completo) const
{
    QStringList partes;
    // Starts true so that a table with no accepted column also yields an empty text.
    bool todasFisicas = true;
    for (const TCampoZET *campo : m_campos) {
        if (!campo->Key || !campoEhChaveAlternativa(campo->Nome()))
            continue;
        partes << (completo ? nomeCompletoCampo(campo) : campo->Nome());
        todasFisicas = todasFisicas && campoEhChaveFisica(campo->Nome());
    }
    return todasFisicas ? QString() : junta(partes);
}

// Built on the first call and kept, even from a const table. The text reflects the columns and key
// flags of that moment and is held until resetAlternateKey.
QString TTabela::AlternateKey() const
{
    if (m_alternateKey == QLatin1String("-1"))
        m_alternateKey = montaAlternateKey(false);
    return m_alternateKey;
}

QString TTabela::AlternateKeyCompleto() const
{
    if (m_alternateKeyCompleto == QLatin1String("-1"))
        m_alternateKeyCompleto = montaAlternateKey(true);
    return m_alternateKeyCompleto;
}

// Worked out from the columns on each call, and so independent of m_chave, the key text given at
// construction or read from the text format.
QString TTabela::Key() const
{
    QStringList partes;
    for (const TCampoZET *campo : m_campos)
        if (campo->Key && campoEhChaveFisica(campo->Nome()))
            partes << campo->Nome();
    return junta(partes);
}

QString TTabela::KeyCompleto() const
{
    QStringList partes;
    for (const TCampoZET *campo : m_campos)
        if (campo->Key && campoEhChaveFisica(campo->Nome()))
            partes << nomeCompletoCampo(campo);
    return junta(partes);
}

// An empty list means not built yet, so a table without physical keys repeats the scan on every
// call. The returned reference is to the member itself: Clear and substituiCampo empty it under
// whoever holds it.
const QStringList &TTabela::KeyCompletoSl() const
{
    if (m_keyCompletoSl.isEmpty())
        for (const TCampoZET *campo : m_campos)
            if (campo->Key && campoEhChaveFisica(campo->Nome()))
                m_keyCompletoSl << nomeCompletoCampo(campo);
    return m_keyCompletoSl;
}

// Builds the select with named parameters, which the caller binds: the movement for a root table,
// movement and sequence for a child. Names go into the text unquoted, so they have to satisfy
// nomeSQLValido; verificaTabelas lists those that do not.
QString TTabela::SelectSQLCommand() const
{
    QStringList colunas;
    for (const TCampoZET *campo : m_campos)
        colunas << nomeCompletoCampo(campo);
    QString sql = QStringLiteral("select ") + junta(colunas) + QStringLiteral(" from ") + NomeCompleto();
    if (m_relacionada)
        sql += QStringLiteral(" where T000_MOVIMENTO = :T000_MOVIMENTO and T001_SEQUENCIAL = :T001_SEQUENCIAL");
    else
        sql += QStringLiteral(" where T000_MOVIMENTO = :T000_MOVIMENTO ");
    // The alternate key sets the row order. When it is empty the clause is left out, as "order by"
    // with nothing after it is not valid SQL.
    const QString ordem = AlternateKeyCompleto();
    if (!ordem.isEmpty())
        sql += QStringLiteral(" order by ") + ordem;
    return sql;
}

TCampoZET *TTabela::getCampo(int Index) const
{
    return Index >= 0 && Index < m_campos.size() ? m_campos[Index] : nullptr;
}

TRegistroZET *TTabela::getRegistro(int Index) const
{
    return Index >= 0 && Index < m_registros.size() ? m_registros[Index] : nullptr;
}

TRegistroZET *TTabela::getRegistroById(const QString &pId) const
{
    for (TRegistroZET *registro : m_registros)
        if (registro->Id() == pId)
            return registro;
    return nullptr;
}

TTabela *TTabela::getFilha(int Index) const
{
    return Index >= 0 && Index < m_filhas.size() ? m_filhas[Index] : nullptr;
}

// --- TTabelas --------------------------------------------------------------------------------

TTabelas::TTabelas(TContextoZET *AOwner) : m_owner(AOwner)
{
    // Assign and the loaders use the owner without testing it, so a list without one is refused
    // here.
    if (!AOwner)
        throw internal::erroProprietario();
}

TTabelas::~TTabelas() { Clear(); }

// Makes a blank table for the text loader, which fills in its members as it reads them.
int TTabelas::addTabela() { return addTabela({}, {}, 0, {}, false, nullptr); }

// Count() is read before the table is stored, so the first one gets Id 1 at index 0. Tables are
// held by pointer, which keeps their addresses fixed as the list grows; parent and child links
// depend on that.
int TTabelas::addTabela(const QString &pNome, const QString &pApelido, int pTipo, const QString &pKey,
                        bool pTemIncremento, TTabela *pRelacionada)
{
    m_tabelas.push_back(
        std::make_unique<TTabela>(this, Count() + 1, pNome, pApelido, pTipo, pKey, pTemIncremento, pRelacionada));
    return Count() - 1;
}

void TTabelas::Clear()
{
    // Children point at their parents' columns: let go of every link before any table goes.
    for (const auto &t : m_tabelas)
        t->Clear();
    m_tabelas.clear();
}

// Rebuilds the source's tables on this list's own context: fields and records are looked up there
// rather than shared with the source, so that context must already hold the same layout.
void TTabelas::Assign(const TTabelas &Source)
{
    // Without this test, Clear would empty the source before it was copied.
    if (&Source == this)
        return;
    Clear();
    TCamposZET &campos = m_owner->Campos();
    TRegistrosZET &registros = m_owner->Registros();
    for (const auto &origem : Source.m_tabelas) {
        TTabela *copia = getItem(addTabela(origem->Nome, origem->Apelido, origem->Tipo, origem->Key(),
                                           origem->TemIncremento, nullptr));
        for (const TCampoZET *campo : std::as_const(origem->m_campos)) {
            if (TCampoZET *proprio = campos.getCampoByName(campo->IdRegistro(), campo->Nome()))
                copia->addCampo(proprio, false);
            else // a control column the source table made for itself
                copia->addCampo(campo->Clone(&campos).release(), true);
        }
        // The copied record learns the Id of the new table, which follows its place in this list
        // and may differ from the source's.
        for (const TRegistroZET *registro : std::as_const(origem->m_registros))
            copia->addRegistro(registros.getById(registro->Id()));
    }
    // A second pass, because a child may come before its parent. Tables are matched by name,
    // ignoring case, since Ids may differ between the two lists.
    for (const auto &origem : Source.m_tabelas)
        if (origem->m_relacionada)
            if (TTabela *copia = getTabelaByName(origem->Nome))
                copia->setRelacionada(getTabelaByName(origem->m_relacionada->Nome));
}

TTabela *TTabelas::getItem(int Index) const
{
    return Index >= 0 && Index < Count() ? m_tabelas[Index].get() : nullptr;
}

// An unknown Id gives index -1, which getItem turns into null.
TTabela *TTabelas::getTabelaById(int pId) const { return getItem(getIndexOfTabelaById(pId)); }

int TTabelas::getIndexOfTabelaById(int pId) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_tabelas[i]->Id == pId)
            return i;
    return -1;
}

// Returns the first table holding the record, should several list it.
TTabela *TTabelas::getTabelaByIdReg(const QString &pIdReg) const
{
    for (const auto &t : m_tabelas)
        if (t->getRegistroById(pIdReg))
            return t.get();
    return nullptr;
}

TTabela *TTabelas::getTabelaByName(const QString &pNome) const
{
    for (const auto &t : m_tabelas)
        if (t->Nome.compare(pNome, Qt::CaseInsensitive) == 0)
            return t.get();
    return nullptr;
}

// Zero stands for not found; addTabela numbers from 1.
int TTabelas::getTabelaIdByName(const QString &pNome) const
{
    const TTabela *t = getTabelaByName(pNome);
    return t ? t->Id : 0;
}

// Gathers every problem instead of stopping at the first; an empty list means that no check
// failed.
QStringList TTabelas::verificaTabelas() const
{
    // What enters SQL: the table's full name, its alias (the columns' prefix) and the full name
    // of every column.
    QStringList erros;
    auto verifica = [&erros](const QString &nome, const QString &oQue) {
        // Passing both texts to one arg() call fills them in a single pass, so a "%2" inside an
        // invalid name is not taken for a placeholder.
        if (!nomeSQLValido(nome))
            erros << QStringLiteral("Nome inválido para o banco de dados (%1): \"%2\".").arg(oQue, nome);
    };
    for (const auto &t : m_tabelas) {
        const QString tabela = QStringLiteral("tabela %1").arg(t->Id);
        verifica(t->Apelido, tabela);
        verifica(t->NomeCompleto(), tabela);
        for (const TCampoZET *campo : std::as_const(t->m_campos))
            verifica(nomeCompletoCampo(campo),
                     QStringLiteral("campo %1 do registro %2 na tabela %3").arg(campo->Id()).arg(campo->IdRegistro(), t->Nome));
        const TTabela *atual = t.get();
        // Climbs to the root counting steps. With 3 tables a chain without a loop ends by step 3,
        // so reaching step 4 proves that a table was visited twice; the break stops what would
        // otherwise never end.
        for (int passos = 0; atual; ++passos) {
            if (passos > Count()) {
                erros << QStringLiteral("A tabela \"%1\" é ancestral de si mesma.").arg(t->Nome);
                break;
            }
            atual = atual->m_relacionada;
        }
    }
    return erros;
}

// Reads values in exactly the order salvarTabelasTxt writes them, so both must change together.
// Failures are thrown out of the lambda and left to executaSecao, which supplies the result.
bool TTabelas::carregarTabelasTxt(TContextoEnumerator &pCtxEnu, QString &pErro)
{
    return internal::executaSecao(pErro, [&] {
        const QString tabelas = QStringLiteral("tabelas");
        const QString campos = QStringLiteral("campos de tabela");
        const QString registros = QStringLiteral("registros de tabela");
        const QString ligacoes = QStringLiteral("tabelas relacionadas");
        TCamposZET &camposContexto = m_owner->Campos();
        TRegistrosZET &registrosContexto = m_owner->Registros();
        pCtxEnu.skipNewLine();
        const int qtdTabelas = internal::lerQuantidade(pCtxEnu, tabelas);
        for (int i = 0; i < qtdTabelas; ++i) {
            internal::exigeMais(pCtxEnu, tabelas);
            TTabela *t = getItem(addTabela());
            pCtxEnu.skipNewLine();
            // The stored Id replaces the one addTabela gave. It has to be in place before the
            // records are added, because addRegistro copies it into them.
            t->Id = pCtxEnu.NextInteger();
            t->Nome = pCtxEnu.Next();
            t->Apelido = pCtxEnu.Next();
            t->m_chave = pCtxEnu.Next();
            t->TemIncremento = internal::lerMarcador(pCtxEnu);
            t->Tipo = pCtxEnu.NextInteger();
            pCtxEnu.skipNewLine();
            const int qtdCampos = internal::lerQuantidade(pCtxEnu, campos);
            for (int c = 0; c < qtdCampos; ++c) {
                internal::exigeMais(pCtxEnu, campos);
                pCtxEnu.skipNewLine();
                const int idCampo = pCtxEnu.NextInteger();
                const QString idRegistro = pCtxEnu.Next();
                TCampoZET *campo = camposContexto.getCampoById(idRegistro, idCampo);
                if (!campo)
                    throw ELayoutError(QStringLiteral("A tabela \"%1\" usa o campo %2 do registro \"%3\", que o leiaute "
                                                      "não define.")
                                           .arg(t->Nome)
                                           .arg(idCampo)
                                           .arg(idRegistro));
                t->addCampo(campo, false);
                // The field belongs to the context, so the name, alias and key flag read here
                // change for everyone who uses that field.
                campo->setNome(pCtxEnu.Next());
                campo->Apelido = pCtxEnu.Next();
                campo->Key = internal::lerMarcador(pCtxEnu);
            }
            pCtxEnu.skipNewLine();
            const int qtdRegistros = internal::lerQuantidade(pCtxEnu, registros);
            for (int r = 0; r < qtdRegistros; ++r) {
                internal::exigeMais(pCtxEnu, registros);
                pCtxEnu.skipNewLine();
                t->addRegistro(registrosContexto.getById(pCtxEnu.Next()));
            }
        }
        // Links form a separate section after the tables, since an Id can be resolved only once
        // its table has been read.
        pCtxEnu.skipNewLine();
        const int qtdLigacoes = internal::lerQuantidade(pCtxEnu, ligacoes);
        for (int l = 0; l < qtdLigacoes; ++l) {
            internal::exigeMais(pCtxEnu, ligacoes);
            pCtxEnu.skipNewLine();
            const int id = pCtxEnu.NextInteger();
            const int idPai = pCtxEnu.NextInteger();
            TTabela *filha = getTabelaById(id);
            if (!filha)
                throw ELayoutError(QStringLiteral("Tabela %1 inexistente na relação de tabelas.").arg(id));
            filha->setRelacionada(getTabelaById(idPai));
        }
    });
}

// Writes the table count, each table with its counted fields and records, and then the counted
// child and parent Id pairs. Each count precedes its items because the loader uses it to know how
// many to read.
bool TTabelas::salvarTabelasTxt(TContextoEnumerator &pCtxEnu, QString &pErro) const
{
    return internal::executaSecao(pErro, [&] {
        pCtxEnu.addNewLine();
        pCtxEnu.addInteger(Count());
        int filhas = 0;
        for (const auto &t : m_tabelas) {
            pCtxEnu.addNewLine();
            pCtxEnu.addInteger(t->Id);
            pCtxEnu.add(t->Nome);
            pCtxEnu.add(t->Apelido);
            // Writes the stored key text, whereas the XML form writes the key worked out by Key().
            pCtxEnu.add(t->m_chave);
            pCtxEnu.add(t->TemIncremento ? QStringLiteral("S") : QStringLiteral("N"));
            pCtxEnu.addInteger(t->Tipo);
            pCtxEnu.addNewLine();
            pCtxEnu.addInteger(t->Count());
            for (const TCampoZET *campo : std::as_const(t->m_campos)) {
                pCtxEnu.addNewLine();
                pCtxEnu.addInteger(campo->Id());
                pCtxEnu.add(campo->IdRegistro());
                pCtxEnu.add(campo->Nome());
                pCtxEnu.add(campo->Apelido);
                pCtxEnu.add(campo->Key ? QStringLiteral("S") : QStringLiteral("N"));
            }
            pCtxEnu.addNewLine();
            pCtxEnu.addInteger(t->CountReg());
            for (const TRegistroZET *registro : std::as_const(t->m_registros)) {
                pCtxEnu.addNewLine();
                pCtxEnu.add(registro->Id());
            }
            // Children are counted here because their number must be written before the first
            // pair: three tables with two children give 2 and then two pairs.
            if (t->m_relacionada)
                ++filhas;
        }
        pCtxEnu.addNewLine();
        pCtxEnu.addInteger(filhas);
        for (const auto &t : m_tabelas) {
            if (!t->m_relacionada)
                continue;
            pCtxEnu.addNewLine();
            pCtxEnu.addInteger(t->Id);
            pCtxEnu.addInteger(t->m_relacionada->Id);
        }
    });
}

// Creates all tables in a first pass over the elements and links parents in a second, so a child
// may precede its parent in the document.
bool TTabelas::carregarTabelas(const QDomDocument &pXML, QString &pErro)
{
    return internal::executaSecao(pErro, [&] {
        TCamposZET &camposContexto = m_owner->Campos();
        TRegistrosZET &registrosContexto = m_owner->Registros();
        const QList<QDomElement> elementos = internal::elementosPorCaminho(pXML, {QStringLiteral("tabela")});
        for (const QDomElement &e : elementos) {
            const int id = textoParaInteiro(e.attribute(QStringLiteral("id")));
            TTabela *t = getItem(addTabela(obtemValorAtributoXML(e, QStringLiteral("nome")),
                                           obtemValorAtributoXML(e, QStringLiteral("apelido")),
                                           obtemValorAtributoXMLInteiro(e, QStringLiteral("tipo")),
                                           obtemValorAtributoXML(e, QStringLiteral("key")),
                                           obtemValorAtributoXML(e, QStringLiteral("temincremento")) ==
                                               QLatin1String("S"),
                                           nullptr));
            // Replaces the Id given by position before any record is added, as addRegistro copies
            // it.
            t->Id = id;
            for (const QDomElement &c : internal::filhos(obtemAtributoXML(e, QStringLiteral("campos")))) {
                const QString idRegistro = obtemValorAtributoXML(c, QStringLiteral("registro"));
                const QString idCampo = internal::primeiroAtributo(c);
                try {
                    TCampoZET *campo = camposContexto.getCampoById(idRegistro, textoParaInteiro(idCampo));
                    if (!campo)
                        throw ELayoutError(QStringLiteral("o leiaute não define esse campo"));
                    t->addCampo(campo, false);
                    campo->Apelido = obtemValorAtributoXML(c, QStringLiteral("apelido"));
                    campo->Key = obtemValorAtributoXML(c, QStringLiteral("key")) == QLatin1String("S");
                } catch (const TavirError &falha) {
                    // Wraps the failure so that the message names the record and field being read,
                    // which the inner text does not contain.
                    throw ELayoutError(QStringLiteral("erro ao tratar campo \"%1,%2\": %3")
                                           .arg(idRegistro, idCampo, falha.message()));
                }
            }
            for (const QDomElement &r : internal::filhos(obtemAtributoXML(e, QStringLiteral("registros"))))
                t->addRegistro(registrosContexto.getById(internal::primeiroAtributo(r)));
        }
        for (const QDomElement &e : elementos) {
            TTabela *t = getTabelaById(textoParaInteiro(e.attribute(QStringLiteral("id"))));
            const QDomNode pai = obtemAtributoXML(e, QStringLiteral("relacionadaId"));
            // Root tables have no relacionadaId element, as salvarTabelas writes it just for
            // children; a missing one leaves the table without a parent.
            if (t && !pai.isNull())
                t->setRelacionada(getTabelaById(textoParaInteiro(obtemTextoNoXML(pai))));
        }
    });
}

// Appends the document line by line to pXML, leaving whatever the list already holds in front of
// it.
bool TTabelas::salvarTabelas(QStringList &pXML, QString &pErro) const
{
    return internal::executaSecao(pErro, [&] {
        using internal::elementoXML;
        pXML << internal::declaracaoXML() << QStringLiteral("<tabelas>");
        for (const auto &t : m_tabelas) {
            pXML << QStringLiteral("  <tabela id=\"%1\">").arg(t->Id);
            pXML << elementoXML(4, "nome", t->Nome) << elementoXML(4, "apelido", t->Apelido)
                 << elementoXML(4, "key", t->Key())
                 << elementoXML(4, "temincremento", t->TemIncremento ? QStringLiteral("S") : QStringLiteral("N"))
                 << elementoXML(4, "tipo", QString::number(t->Tipo));
            if (t->m_relacionada)
                pXML << elementoXML(4, "relacionadaId", QString::number(t->m_relacionada->Id));
            pXML << QStringLiteral("  <campos>");
            for (const TCampoZET *campo : std::as_const(t->m_campos)) {
                pXML << QStringLiteral("  <campo id=\"%1\">").arg(campo->Id());
                pXML << elementoXML(4, "registro", campo->IdRegistro()) << elementoXML(4, "nome", campo->Nome())
                     << elementoXML(4, "apelido", campo->Apelido)
                     << elementoXML(4, "key", campo->Key ? QStringLiteral("S") : QStringLiteral("N"));
                pXML << QStringLiteral("  </campo>");
            }
            pXML << QStringLiteral("  </campos>") << QStringLiteral("  <registros>");
            // Record ids are text and go through atributoXML before entering the attribute; table
            // and field ids are numbers and need no such step.
            for (const TRegistroZET *registro : std::as_const(t->m_registros))
                pXML << QStringLiteral("  <registro id=\"%1\">").arg(internal::atributoXML(registro->Id()))
                     << QStringLiteral("  </registro>");
            pXML << QStringLiteral("  </registros>") << QStringLiteral("  </tabela>");
        }
        pXML << QStringLiteral("</tabelas>");
    });
}

} // namespace tavir
