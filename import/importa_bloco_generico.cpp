/*
 * Turns the lines of an import file into rows of the database, one prepared entry per table of the
 * layout. PreparaTabelasImportacao builds each entry's INSERT text and parameter list and picks
 * its handler by whether the table has a parent and children; ProcessaRegistro then finds the
 * table of the current record and calls that handler, which fills the entry's values and writes
 * the row. Those values are shared state: a child copies its parent's keys from what the parent's
 * entry last held, so a parent must be handled before its children. Plain inserts may be handed to
 * the deferred writer, while a duplicate in a table with children switches that table to UPDATE OR
 * INSERT from then on. Keys are drawn from a reservation, either lent from outside or created on
 * the first draw.
 */
#include "import/importa_bloco_generico.h"

#include "import/gravacao_adiada.h"

#include "import/apoio_importacao.h"
#include "import/contexto_importacao.h"

#include "database/datamodules/dm.h"
#include "database/layout_tables.h"
#include "database/tabela_auto_incremento.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/sql_connection.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_store_loop.h"
#include "records/base/colecao_zet_reg.h"
#include "records/base/fabrica_registros.h"
#include "records/base/registro_declarado.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/format/date_time.h"
#include "rules/interface_registro.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace tavir {

namespace {

// The key columns by their names in the database: they appear in the statement text, and
// kSequencial also names a counter of the key reservation.
const QString kMovimento = QStringLiteral("T000_MOVIMENTO");
const QString kSequencial = QStringLiteral("T001_SEQUENCIAL");
// Record ids that mark special fields of a table: those under kControle are left out of the field
// columns, and those under kSoBanco get a column but no value from a line.
const QString kControle = QStringLiteral("CTRL");
const QString kSoBanco = QStringLiteral("BANCO");
// The field with this name keeps its column in the INSERT, but camposDe leaves it out, so the
// line's value never reaches it.
const QString kLinha = QStringLiteral("LIN");

// The table's own increment column ("T002_1_INCREMENTO" for a table of type 3).
QString colunaIncremento(const TTabela &t)
{
    // The type is shifted by two, so a table of type 4 has T002_2_INCREMENTO. The same text serves
    // as column, as counter name and as RETURNING column, so the three must keep coming from here.
    return QStringLiteral("T002_") + QString::number(t.Tipo - 2) + QStringLiteral("_INCREMENTO");
}

// The column of a field (its alias, "_" and its name), without touching the field.
QString nomeColuna(const TCampoZET &c)
{
    // A field without an alias falls under the T101 prefix: an empty alias and the name VALOR give
    // T101_VALOR.
    return (c.Apelido.isEmpty() ? QStringLiteral("T101") : c.Apelido) + QLatin1Char('_') + c.Nome();
}

// A name from the layout that is about to enter the text of a statement.
const QString &nomeSQL(const QString &nome, const TTabela &t)
{
    // Table and column names are joined into the SQL and cannot be bound as parameters, so a name
    // that fails the check stops the preparation before a statement is made from it.
    if (!nomeSQLValido(nome))
        throw EImportacao(QStringLiteral("Nome inválido para a base de dados na tabela %1: \"%2\".").arg(t.Nome, nome));
    return nome;
}

// Type letters count in either case. Text of 256 characters is still plain text and 257 makes it a
// blob; a number is decimal as soon as its decimal count is not zero. An unknown letter still gets
// a column, which valorDoCampo then fills with null.
TTipoParametroImportacao tipoDoCampo(const TCampoZET &c)
{
    switch (c.Tipo.toUpper().unicode()) {
    case u'C': return c.Tamanho > 256 ? TTipoParametroImportacao::Blob : TTipoParametroImportacao::Texto;
    case u'D': return TTipoParametroImportacao::Data;
    case u'N': return c.Decimal != 0 ? TTipoParametroImportacao::Decimal : TTipoParametroImportacao::Inteiro;
    default: return TTipoParametroImportacao::Nenhum;
    }
}

// A date of the line as ddMMyyyy digits, read in place; an invalid one as the field reads it.
QDate dataDoCampo(const TCampoZET &c)
{
    const QString texto = c.AsString();
    // Exactly eight characters take the short path: "31122023" splits into 31, 12 and 2023 with no
    // conversion of the text. Other lengths go straight to the field's own reading.
    if (texto.size() == 8) {
        const char16_t *d = reinterpret_cast<const char16_t *>(texto.constData());
        int partes[3] = {0, 0, 0};
        bool digitos = true;
        for (int i = 0; i < 8 && digitos; ++i) {
            digitos = d[i] >= u'0' && d[i] <= u'9';
            // Positions 0 and 1 build the day, 2 and 3 the month, the rest the year. A character
            // that is no digit still spoils its part here, but it has already cleared digitos, so
            // the parts are not used.
            int &parte = partes[i < 2 ? 0 : i < 4 ? 1 : 2];
            parte = parte * 10 + (d[i] - u'0');
        }
        // Eight digits need not be a date: "30022023" fails here and falls through to the field's
        // own conversion.
        if (digitos && QDate::isValid(partes[2], partes[1], partes[0]) && partes[2] > 0)
            return QDate(partes[2], partes[1], partes[0]);
    }
    return format::toQDate(c.AsDateTime());
}

// The value of a field of the line, typed as the statement resolved it.
FbValue valorDoCampo(const TCampoZET &c, char16_t pTipo, bool pDecimal)
{
    switch (pTipo) {
    case u'C': return FbValue(c.AsString());
    case u'D': return FbValue(dataDoCampo(c));
    // The text is tried first and the field's own conversion serves only as the fallback, so what
    // the line says is kept exactly whenever it parses.
    case u'N': {
        const QString texto = c.AsString();
        if (pDecimal) {
            // Exact: a value of sixteen digits keeps its cents.
            FbNumeric n;
            // The parse trims the text itself.
            if (FbNumeric::fromText(texto, n))
                return FbValue(n);
            return FbValue(double(c.AsFloat()));
        }
        bool ok = false;
        // "0012" gives 12; a text such as "12,5" does not parse as a whole number and leaves the
        // result to AsInteger.
        const qint64 inteiro = QStringView(texto).trimmed().toLongLong(&ok);
        return ok ? FbValue(inteiro) : FbValue(c.AsInteger());
    }
    default: return FbValue();
    }
}

bool ehDuplicado(const EDatabaseError &e) { return e.isUniqueViolation(); }

} // namespace

// --- TExtTabelaImp -------------------------------------------------------------------------------

TExtTabelaImp::TExtTabelaImp(TTabela &pTabela) : fTabela(&pTabela) {}

// The destructor writes to the table, so the layout's tables must outlive their entries. The 0 it
// leaves is also the position of the first entry, which is why Entrada and EntradaPai compare the
// table itself and do not trust the index alone.
TExtTabelaImp::~TExtTabelaImp()
{
    fTabela->IndLstExtTab = 0;
    EvPrRe = nullptr;
}

// A linear search that ignores case and gives -1 when the name is absent. The position it returns
// is valid for the parameters and for the values alike, as both lists run in parallel.
int TExtTabelaImp::IndiceParametro(const QString &pNome) const
{
    for (std::size_t i = 0; i < m_parametros.size(); ++i)
        if (m_parametros[i].Nome.compare(pNome, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const FbValue &TExtTabelaImp::Valor(const QString &pNome) const
{
    const int i = IndiceParametro(pNome);
    if (i < 0)
        throw EImportacao(QStringLiteral("O comando da tabela %1 não tem o parâmetro %2.").arg(fTabela->NomeCompleto(), pNome));
    return Valor(i);
}

// --- TExtListTabImport ---------------------------------------------------------------------------

TExtListTabImport::TExtListTabImport() = default;

TExtListTabImport::~TExtListTabImport()
{
    // Entries first, each resetting its table's position, then the list.
    while (!fLstTab.empty())
        fLstTab.pop_back();
}

// The position stored in the table is the index of its entry, and it stays right because entries
// are appended and taken away from the end. The returned reference survives later additions, since
// the list holds pointers and not the entries themselves.
TExtTabelaImp &TExtListTabImport::addTabela(TTabela &pTabela)
{
    fLstTab.push_back(std::make_unique<TExtTabelaImp>(pTabela));
    pTabela.IndLstExtTab = int(fLstTab.size()) - 1;
    return *fLstTab.back();
}

TExtTabelaImp &TExtListTabImport::getItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EImportacao(QStringLiteral("Índice de tabela de importação fora da lista: %1.").arg(Index));
    return *fLstTab[std::size_t(Index)];
}

// --- TImportaBlocoGenerico -----------------------------------------------------------------------

EImportacaoRegistro::EImportacaoRegistro(qint64 pLinha, const QString &pIdRegistro, const QString &pMotivo)
    : EImportacao(pLinha > 0 ? QStringLiteral("Linha %1, registro %2: %3").arg(pLinha).arg(pIdRegistro, pMotivo)
                             : QStringLiteral("Registro %1: %2").arg(pIdRegistro, pMotivo)),
      m_linha(pLinha), m_idRegistro(pIdRegistro), m_motivo(pMotivo)
{
}

void TImportaBlocoGenerico::FalhaRegistro(const TInterfaceRegistro &pInterfaceRegistro, const QString &pMotivo) const
{
    FalhaRegistro(pInterfaceRegistro.IdRegistro(), pMotivo);
}

// Always throws. The methods below rely on it: they use the pointer they have just tested with no
// return after the call.
void TImportaBlocoGenerico::FalhaRegistro(const QString &pIdRegistro, const QString &pMotivo) const
{
    throw EImportacaoRegistro(m_linhaArquivo, pIdRegistro, pMotivo);
}

// An error of the factory is raised again with the line and the record id added; exceptions
// outside the TavirError family pass through unchanged. The result is never null.
std::unique_ptr<TZetReg> TImportaBlocoGenerico::NovoObjetoRegistro(TZetReg *pPai, TInterfaceRegistro &pInterfaceRegistro) const
{
    std::unique_ptr<TZetReg> obj;
    try {
        obj = getClasseZet(pPai, pInterfaceRegistro);
    } catch (const TavirError &e) {
        FalhaRegistro(pInterfaceRegistro, e.message());
    }
    if (!obj)
        FalhaRegistro(pInterfaceRegistro, QStringLiteral("O registro não tem classe de gravação."));
    obj->setNumLinha(int(m_linhaArquivo));
    return obj;
}

TZetReg *TImportaBlocoGenerico::AnexaObjetoRegistro(TZetReg *pPai, const char16_t *pColecao,
                                                    TInterfaceRegistro &pInterfaceRegistro) const
{
    // A child whose parent is not pending any more would be lost with no trace.
    if (!pPai)
        FalhaRegistro(pInterfaceRegistro, QStringLiteral("O registro pai não foi informado antes deste registro."));
    std::unique_ptr<TZetReg> obj = NovoObjetoRegistro(pPai, pInterfaceRegistro);
    // The cast is unchecked, so the parent passed in must be a TRegistroDeclarado.
    TColecaoZetReg *lista = static_cast<TRegistroDeclarado &>(*pPai).Lista(pColecao);
    if (!lista)
        FalhaRegistro(pInterfaceRegistro, QStringLiteral("O registro pai não aceita este registro."));
    // The address is taken before the unique_ptr is handed to Add, because obj may no longer hold
    // the object afterwards. The caller receives a pointer it does not own.
    TZetReg *novo = obj.get();
    try {
        lista->Add(obj);
    } catch (const TavirError &e) {
        FalhaRegistro(pInterfaceRegistro, e.message());
    }
    return novo;
}

TImportaBlocoGenerico::TImportaBlocoGenerico() : fLstAuxImportacao(std::make_unique<TExtListTabImport>()) {}

// The entries go before the reservation because they keep pointers to its key ranges. Destroying
// them also writes to the layout's tables, so the context must still exist at this point.
TImportaBlocoGenerico::~TImportaBlocoGenerico()
{
    FAtualizaProgressoImportacao = nullptr;
    fLstAuxImportacao.reset();
    // The own reservation gives its unused keys back as it goes.
    m_reservaPropria.reset();
}

// A connection set on the object wins over the one of the data module. With neither the result is
// null, which executa reports as an error.
TSQLConnection *TImportaBlocoGenerico::Conexao() const noexcept
{
    if (m_conexao)
        return m_conexao;
    return FDM ? &FDM->sqlCon : nullptr;
}

TTabelaAutoIncremento *TImportaBlocoGenerico::GeradorChaves() const
{
    if (m_gerador)
        return m_gerador;
    return FDM ? &FDM->GeradorChaves() : nullptr;
}

// A lent reservation comes first; otherwise one is created on the first key drawn and kept, so
// that all tables of this object draw from the same ranges.
TReservaChaves &TImportaBlocoGenerico::reserva()
{
    if (m_reservaExterna)
        return *m_reservaExterna;
    if (!m_reservaPropria) {
        TTabelaAutoIncremento *gerador = GeradorChaves();
        if (!gerador)
            throw EImportacao(QStringLiteral("Gerador de chaves não definido para a importação."));
        m_reservaPropria = std::make_unique<TReservaChaves>(*gerador);
    }
    return *m_reservaPropria;
}

// Closes just the reservation this object created; a lent one is left to its owner.
void TImportaBlocoGenerico::EncerraChaves()
{
    if (m_reservaPropria)
        m_reservaPropria->Encerra();
}

// Throws away the earlier entries with their statements and prepares all tables of the record's
// context again. It must run before ProcessaRegistro, and again if the context's tables change,
// because the entries point to them.
void TImportaBlocoGenerico::PreparaTabelasImportacao(TInterfaceRegistro &pInterfaceRegistro)
{
    TContextoZET *contexto = pInterfaceRegistro.ContextoValidacao();
    if (!contexto)
        throw EImportacao(QStringLiteral("O registro não traz o contexto do leiaute."));
    // A context set earlier stays, even though the tables prepared below are those of the record's
    // context.
    if (!FContexto)
        FContexto = contexto;
    TTabelas &tabelas = contexto->Tabelas();
    for (int i = 0; i < tabelas.Count(); ++i)
        tabelas.getItem(i)->IndLstExtTab = 0;
    // The old entries must be gone before new ones are added: each destructor sets its table's
    // position to 0 and would wipe one just assigned.
    fLstAuxImportacao.reset();
    fLstAuxImportacao = std::make_unique<TExtListTabImport>();
    for (int i = 0; i < tabelas.Count(); ++i) {
        TTabela &t = *tabelas.getItem(i);
        // A position above 0 means that the table was already added in this loop, so it is not
        // added a second time.
        if (t.IndLstExtTab != 0)
            continue;
        TExtTabelaImp &e = fLstAuxImportacao->addTabela(t);
        const bool temPai = t.Relacionada() != nullptr;
        const bool temFilhas = t.CountFilhas() > 0;
        // A table with children takes a handler that settles the row's key before the children
        // come, since they copy it. A table with a parent takes one that also needs the parent's
        // entry.
        if (!temPai && !temFilhas)
            e.EvPrRe = [this](TTabela &pt, TInterfaceRegistro &ir) { InsereRegistro(pt, ir); };
        else if (!temPai)
            e.EvPrRe = [this](TTabela &pt, TInterfaceRegistro &ir) { InsereRegistroRetornandoChave(pt, ir); };
        else if (!temFilhas)
            e.EvPrRe = [this](TTabela &pt, TInterfaceRegistro &ir) { InsereRegistroFilho(pt, ir); };
        else
            e.EvPrRe = [this](TTabela &pt, TInterfaceRegistro &ir) { InsereRegistroFilhoRetornandoChave(pt, ir); };
        // Tables start with a plain INSERT. EntradaPai throws if the parent has no entry yet, so
        // parents must come first in the layout's list.
        MontaSqlInsercao(t, e, false, EntradaPai(t));
    }
}

// Compares the entry's table with the one asked for, because an unprepared table has position 0
// and would otherwise be given the first table's statement.
TExtTabelaImp &TImportaBlocoGenerico::Entrada(const TTabela &pTabela) const
{
    const int pos = pTabela.IndLstExtTab;
    if (pos < 0 || pos >= fLstAuxImportacao->Count() || &fLstAuxImportacao->getItem(pos).Tabela() != &pTabela)
        throw EImportacao(QStringLiteral("A tabela %1 não foi preparada para a importação.").arg(pTabela.NomeCompleto()));
    return fLstAuxImportacao->getItem(pos);
}

// Null means that the table has no parent; a parent that exists but has no entry is an error.
TExtTabelaImp *TImportaBlocoGenerico::EntradaPai(const TTabela &pTabela) const
{
    const TTabela *pai = pTabela.Relacionada();
    if (!pai)
        return nullptr;
    // The layout lists every parent before its children; a parent not prepared yet is a fault
    // of the layout, never a reason to take another table's statement.
    const int pos = pai->IndLstExtTab;
    if (pos < 0 || pos >= fLstAuxImportacao->Count() || &fLstAuxImportacao->getItem(pos).Tabela() != pai)
        throw EImportacao(QStringLiteral("A tabela-mãe %1 da tabela %2 não foi preparada antes dela.")
                              .arg(pai->NomeCompleto(), pTabela.NomeCompleto()));
    return &fLstAuxImportacao->getItem(pos);
}

// Keeps the keys of one layout at a time and reads them again when the table belongs to another
// layout or its name is not found. The returned reference holds until such a new reading clears
// the map.
const TImportaBlocoGenerico::TChavesTabela &TImportaBlocoGenerico::chavesDaTabela(const TTabela &pTabela)
{
    // The description of the layout's tables carries no control columns of its own: the keys are
    // those the database's tables were made with.
    if (m_tabelasChaves != pTabela.Owner() || !m_chaves.contains(pTabela.NomeCompleto())) {
        m_chaves.clear();
        if (!pTabela.Owner())
            throw EImportacao(QStringLiteral("A tabela %1 não pertence a um leiaute.").arg(pTabela.NomeCompleto()));
        // An alternate key equal to the primary one is stored as empty. The update statement then
        // has no MATCHING clause, there is no search for a stored row, and novaNaTabela keeps no
        // hashes for the table.
        for (const LayoutTable &d : layoutTables(*pTabela.Owner()))
            m_chaves.insert(d.name, TChavesTabela{d.key, d.alternateKey == d.key ? QStringList() : d.alternateKey});
        m_tabelasChaves = pTabela.Owner();
    }
    const auto achada = m_chaves.constFind(pTabela.NomeCompleto());
    if (achada == m_chaves.constEnd())
        throw EImportacao(QStringLiteral("A tabela %1 não está no leiaute.").arg(pTabela.NomeCompleto()));
    return *achada;
}

// Lays out the columns as own keys, parent's keys, then fields, and takes every position from that
// order. Columns A and B of a table T give "INSERT INTO T(A,B) values(:A,:B )". It is called again
// with pAtualizaOuInsere set once a duplicate shows up, and yields the same column order.
void TImportaBlocoGenerico::MontaSqlInsercao(TTabela &pTabela, TExtTabelaImp &pSqlds, bool pAtualizaOuInsere,
                                             const TExtTabelaImp *pSqldsPai)
{
    const QString nomeTabela = nomeSQL(pTabela.NomeCompleto(), pTabela);
    std::vector<TParametroImportacao> parametros;
    std::vector<TExtTabelaImp::TChavePai> chavesPai;
    auto adiciona = [&](const QString &nome, TTipoParametroImportacao tipo) {
        parametros.push_back({nomeSQL(nome, pTabela), tipo});
        return int(parametros.size()) - 1;
    };
    auto temNome = [&](const QString &nome) {
        for (const TParametroImportacao &p : parametros)
            if (p.Nome == nome)
                return true;
        return false;
    };

    // The key columns: those the row draws, then those of its parent's row.
    int posMovimento = -1;
    int posSequencial = -1;
    int posIncremento = -1;
    // Just tables of type 1 add the sequence and the period here; the others can receive them as
    // key columns of their parent.
    if (pTabela.Tipo == 1) {
        posSequencial = adiciona(kSequencial, TTipoParametroImportacao::Inteiro);
        posMovimento = adiciona(kMovimento, TTipoParametroImportacao::Inteiro);
    }
    if (pTabela.TemIncremento)
        posIncremento = adiciona(colunaIncremento(pTabela), TTipoParametroImportacao::Inteiro);
    const TChavesTabela &chaves = chavesDaTabela(pTabela);
    if (pTabela.Relacionada()) {
        // The parent's parameter list already contains the keys it took from its own parent, so
        // copying one level is enough to bring down the keys of the whole chain. Names already
        // added as the row's own keys are skipped.
        for (const QString &nome : chaves.chave) {
            if (temNome(nome))
                continue;
            const int posPai = pSqldsPai ? pSqldsPai->IndiceParametro(nome) : -1;
            // A row without its parent's key would belong to no parent.
            if (posPai < 0)
                throw EImportacao(QStringLiteral("A tabela %1 não recebe a coluna de chave %2 da tabela-mãe %3.")
                                      .arg(nomeTabela, nome, pTabela.Relacionada()->NomeCompleto()));
            const int pos = adiciona(nome, pSqldsPai->Parametros()[std::size_t(posPai)].Tipo);
            // Each pair ties a position in this row to one in the parent's, so that preencheChaves
            // copies by index for each row without comparing names.
            chavesPai.push_back({pos, posPai});
        }
    }

    // The layout fields, each at its position in the table's field list after the key columns.
    // The list carries its control columns ahead of the fields when the layout gave them, after
    // them when the data module added them; only those ahead shift the fields' positions.
    int controles = 0;
    while (controles < pTabela.Count() && pTabela.getCampo(controles)->IdRegistro() == kControle)
        ++controles;
    // Example: three key parameters and two control columns at the front give a base of 3 - 2 = 1.
    // The first real field has index 2 in the list and lands at 1 + 2 = 3, right after the keys at
    // 0, 1 and 2.
    const int baseCampos = int(parametros.size()) - controles;
    for (int i = 0; i < pTabela.Count(); ++i) {
        const TCampoZET &c = *pTabela.getCampo(i);
        if (c.IdRegistro() == kControle)
            continue;
        const int pos = adiciona(nomeColuna(c), tipoDoCampo(c));
        // A column of the database that no record carries takes no value from a line.
        if (c.IdRegistro() == kSoBanco)
            continue;
        // camposDe computes positions as base plus field index and never looks at names. A control
        // column in the middle of the fields would shift the values into the wrong columns, so it
        // is refused here.
        if (pos != baseCampos + c.IndListaCamposTabela)
            throw EImportacao(QStringLiteral("A coluna %1 da tabela %2 não está na posição do leiaute (%3 em vez de %4).")
                                  .arg(nomeColuna(c), nomeTabela)
                                  .arg(pos)
                                  .arg(c.IndListaCamposTabela));
    }

    QStringList colunas;
    QStringList valores;
    for (const TParametroImportacao &p : parametros) {
        colunas.append(p.Nome);
        valores.append(QLatin1Char(':') + p.Nome);
    }
    QString sql = QStringLiteral("INSERT INTO ") + nomeTabela + QLatin1Char('(') + colunas.join(QLatin1Char(','))
                  + QLatin1Char(')') + QStringLiteral(" values(") + valores.join(QLatin1Char(',')) + QStringLiteral(" )");
    const QString alternativa = chaves.alternativa.join(QStringLiteral(", "));
    // Putting "UPDATE OR " ahead of the INSERT makes Firebird's UPDATE OR INSERT. Without a
    // MATCHING clause Firebird matches on the primary key.
    if (pAtualizaOuInsere) {
        if (!alternativa.isEmpty())
            sql = QStringLiteral("UPDATE OR ") + sql + QStringLiteral(" MATCHING (") + alternativa + QLatin1Char(')');
        else
            sql = QStringLiteral("UPDATE OR ") + sql;
    }
    const bool temFilhas = pTabela.CountFilhas() > 0;
    QString chaveRetorno;
    if (temFilhas) {
        // The children need this one column back: the table's own increment if it has one and is
        // not of type 1, else the sequence.
        chaveRetorno = pTabela.Tipo != 1 && pTabela.TemIncremento ? colunaIncremento(pTabela) : kSequencial;
        sql += QStringLiteral(" returning ") + chaveRetorno;
    }

    // The prepared statements belong to the old text; executa and buscaLinhaGravada make new ones
    // on their next use.
    pSqlds.m_laco.reset();
    pSqlds.fSqlds.reset();
    pSqlds.m_busca.reset();
    pSqlds.m_sql = sql;
    pSqlds.m_tabelaSql = nomeTabela;
    pSqlds.m_parametros = std::move(parametros);
    // All values start as null again, so a caller that rebuilds the statement halfway through a
    // row must save them first, as executaRetornandoChave does.
    pSqlds.m_valores.assign(pSqlds.m_parametros.size(), FbValue());
    pSqlds.m_atualizaOuInsere = pAtualizaOuInsere;
    pSqlds.m_posMovimento = posMovimento;
    pSqlds.m_posSequencial = posSequencial;
    pSqlds.m_posIncremento = posIncremento;
    pSqlds.m_baseCampos = baseCampos;
    pSqlds.m_chavesPai = std::move(chavesPai);
    // The map of fields was computed with the old base and must be built again.
    pSqlds.m_registroMapeado = nullptr;
    pSqlds.m_camposMapeados.clear();
    const TRegistroZET *primeiro = pTabela.getRegistro(0);
    // If the table's first record may occur once, preencheChaves gives its row the sequence 1
    // without drawing a key.
    pSqlds.m_ocorrenciaUnica = primeiro && primeiro->Ocorrencia() == QLatin1Char('1');
    // Stays -1 for a table without children; executa and ExecutaTabela read that as a row that
    // gives no key back.
    pSqlds.fIndParamIncremento = -1;
    pSqlds.fIndParamRetorno = -1;
    if (temFilhas) {
        pSqlds.fIndParamIncremento = pSqlds.IndiceParametro(chaveRetorno);
        if (pSqlds.fIndParamIncremento < 0)
            throw EImportacao(QStringLiteral("A tabela %1 não pode ser preparada: falta o parâmetro %2 da sua chave.")
                                  .arg(nomeTabela, chaveRetorno));
        // The output parameter follows the input ones.
        pSqlds.fIndParamRetorno = int(pSqlds.m_parametros.size());
    }

    // The stored row that an UPDATE OR INSERT would match, found first so that its key stays.
    pSqlds.m_sqlBusca.clear();
    pSqlds.m_posAlternativa.clear();
    pSqlds.m_posChave.clear();
    if (pAtualizaOuInsere && !alternativa.isEmpty()) {
        QStringList condicoes;
        // With "is not distinct from" a null in the key matches a stored null, which "=" would
        // never do.
        for (const QString &coluna : chaves.alternativa) {
            const int pos = pSqlds.IndiceParametro(coluna);
            if (pos < 0)
                throw EImportacao(QStringLiteral("A tabela %1 não tem no comando a coluna %2 da sua chave alternativa.")
                                      .arg(nomeTabela, coluna));
            // Kept in the order of the conditions, because buscaLinhaGravada binds these values as
            // parameters 0, 1, 2 and so on.
            pSqlds.m_posAlternativa.push_back(pos);
            condicoes.append(nomeSQL(coluna, pTabela) + QStringLiteral(" is not distinct from :") + coluna);
        }
        QStringList colunasChave;
        for (const QString &nome : chaves.chave) {
            const int pos = pSqlds.IndiceParametro(nome);
            if (pos < 0)
                throw EImportacao(QStringLiteral("A tabela %1 não tem no comando a coluna de chave %2.").arg(nomeTabela, nome));
            // Kept in the order of the selected columns, so that result column k goes back to
            // position k of this list.
            pSqlds.m_posChave.push_back(pos);
            colunasChave.append(nomeSQL(nome, pTabela));
        }
        pSqlds.m_sqlBusca = QStringLiteral("select ") + colunasChave.join(QStringLiteral(", ")) + QStringLiteral(" from ")
                            + nomeTabela + QStringLiteral(" where ") + condicoes.join(QStringLiteral(" and "));
    }
}

// Draws the next sequence or increment. The increment may be asked for only when the table has
// one, as its range is null otherwise; preencheChaves ensures this by testing the column's
// position first.
int TImportaBlocoGenerico::proximaChave(TExtTabelaImp &pEntrada, bool pIncremento)
{
    TReservaChaves &r = reserva();
    TTabela &t = pEntrada.Tabela();
    // The ranges are looked up once and reused from row to row. A new period or a new generation
    // of the reservation makes the stored pointers stale, so both are checked before each draw.
    if (pEntrada.m_movimentoFaixas != FNumMovimento || pEntrada.m_geracaoFaixas != r.Geracao()) {
        // The counters of the period: its number in seven digits followed by the table's name.
        const QString contador = TContextoImportacao::ChaveContador(FNumMovimento, t);
        pEntrada.m_faixaSequencial = &r.Faixa(contador, kSequencial);
        pEntrada.m_faixaIncremento = t.TemIncremento ? &r.Faixa(contador, colunaIncremento(t)) : nullptr;
        pEntrada.m_movimentoFaixas = FNumMovimento;
        pEntrada.m_geracaoFaixas = r.Geracao();
    }
    const int chave = r.Proxima(pIncremento ? *pEntrada.m_faixaIncremento : *pEntrada.m_faixaSequencial);
    // The table keeps the last key drawn. A row with both a sequence and an increment draws the
    // increment last, so that is the one left here.
    t.IdSeq = chave;
    return chave;
}

// With pProprias false just the period and the parent's keys are filled and no number is used up,
// which lets the caller look for a stored row first.
void TImportaBlocoGenerico::preencheChaves(TTabela &pTabela, const TExtTabelaImp *pSqldsPai, TExtTabelaImp &pSqlds,
                                          bool pProprias)
{
    if (pSqlds.m_posSequencial >= 0) {
        if (pProprias) {
            int sequencial = 1;
            if (pSqlds.m_ocorrenciaUnica)
                pTabela.IdSeq = 1;
            else
                sequencial = proximaChave(pSqlds, false);
            pSqlds.m_valores[std::size_t(pSqlds.m_posSequencial)] = FbValue(sequencial);
        }
        pSqlds.m_valores[std::size_t(pSqlds.m_posMovimento)] = FbValue(FNumMovimento);
    }
    if (pSqlds.m_posIncremento >= 0 && pProprias)
        pSqlds.m_valores[std::size_t(pSqlds.m_posIncremento)] = FbValue(proximaChave(pSqlds, true));
    if (!pSqlds.m_chavesPai.empty()) {
        if (!pSqldsPai)
            throw EImportacao(QStringLiteral("A tabela %1 precisa do comando da tabela-mãe para as suas chaves.")
                                  .arg(pTabela.NomeCompleto()));
        // Takes whatever the parent's entry holds now, that is, the keys of the last parent row
        // filled or found.
        for (const TExtTabelaImp::TChavePai &c : pSqlds.m_chavesPai)
            pSqlds.m_valores[std::size_t(c.posicao)] = pSqldsPai->m_valores[std::size_t(c.posicaoPai)];
    }
}

// Only the last record is remembered: a run of lines of one record reuses the map, and a change of
// record builds it again. The map points to the live fields, so their values are read anew for
// each line.
const std::vector<TExtTabelaImp::TCampoMapeado> &TExtTabelaImp::camposDe(const TRegistroZET &pRegistro)
{
    if (m_registroMapeado == &pRegistro)
        return m_camposMapeados;
    m_camposMapeados.clear();
    const int qtd = int(m_valores.size());
    // Starts at 1, so field 0 of the record never reaches a column.
    for (int i = 1; i < pRegistro.Count(); ++i) {
        const TCampoZET &c = *pRegistro.getCampoZET(i);
        // With a base of 1, the field at index 2 of the table's list goes to position 3. A
        // position outside the value list is skipped.
        const int pos = m_baseCampos + c.IndListaCamposTabela;
        if (pos < 0 || pos >= qtd || c.Nome() == kLinha)
            continue;
        m_camposMapeados.push_back({&c, pos, c.Tipo.toUpper().unicode(), c.Decimal != 0});
    }
    m_registroMapeado = &pRegistro;
    return m_camposMapeados;
}

// Columns that this record does not map keep the value an earlier row left there. Without a record
// nothing changes.
void TImportaBlocoGenerico::preencheValores(TInterfaceRegistro &pInterfaceRegistro, TExtTabelaImp &pSqlds)
{
    const TRegistroZET *registro = pInterfaceRegistro.RegistroZET();
    if (!registro)
        return;
    for (const TExtTabelaImp::TCampoMapeado &m : pSqlds.camposDe(*registro)) {
        const TCampoZET &c = *m.campo;
        FbValue &v = pSqlds.m_valores[std::size_t(m.posicao)];
        // An empty field has to overwrite the value of the previous row, with the default or with
        // null. The default goes in as it stands, without passing through valorDoCampo.
        if (c.IsNull())
            v = c.ValorPadraoAplicacao.isEmpty() ? FbValue() : FbValue(c.ValorPadraoAplicacao);
        else
            v = valorDoCampo(c, m.tipo, m.decimal);
    }
}

void TImportaBlocoGenerico::PreencheParametrosTabela(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro,
                                                     const TExtTabelaImp *pSqldsPai, TExtTabelaImp &pSqlds)
{
    preencheChaves(pTabela, pSqldsPai, pSqlds, true);
    preencheValores(pInterfaceRegistro, pSqlds);
}

// Binds by index alone, which works because the statement names its parameters in the order of
// m_parametros.
void TImportaBlocoGenerico::liga(FbStatement &pStmt, const TExtTabelaImp &pEntrada)
{
    for (std::size_t i = 0; i < pEntrada.m_valores.size(); ++i)
        pStmt.setParameter(int(i), pEntrada.m_valores[i]);
}

// Writes the values the entry holds, in one of two ways: posted to the deferred writer, or run at
// once. The second is also taken when the caller asked for deferral but there is no deferred
// writer or the statement is an UPDATE OR INSERT.
void TImportaBlocoGenerico::executa(TExtTabelaImp &pEntrada, bool pAdiavel, qint64 pLinha, const QString *pIdRegistro)
{
    TSQLConnection *conexao = Conexao();
    if (!conexao)
        throw EImportacao(QStringLiteral("Conexão com a base de dados não definida para a importação."));
    FbAttachment &db = conexao->attachment();
    auto roda = [&](FbTransaction &tr) {
        // A plain INSERT stores the keys the fill drew: what its RETURNING gives back is known
        // now, and the row can be written while the next lines are read. (An UPDATE OR INSERT may
        // keep the keys of the row it matches.) It goes as a message to the table's store loop:
        // the engine neither starts a statement nor maps its parameters for each row, and the
        // loop gives back the key the row was stored with, which must be the one drawn.
        if (pAdiavel && m_adiada && !pEntrada.m_atualizaOuInsere) {
            // Left empty for a table without children. With children a null key is refused before
            // posting, since their rows would carry it on.
            std::optional<qint64> chave;
            QString retorno;
            if (pEntrada.fIndParamIncremento >= 0) {
                const FbValue &v = pEntrada.m_valores[std::size_t(pEntrada.fIndParamIncremento)];
                if (v.isNull())
                    throw EImportacao(QStringLiteral("A tabela %1 grava uma linha sem a sua chave.").arg(pEntrada.Tabela().NomeCompleto()));
                chave = v.toInt64();
            }
            // The loop is created on first use and again when the connection's attachment has
            // changed; in between, rows reuse it.
            if (!pEntrada.m_laco || !pEntrada.m_laco->parameters().belongsTo(db)) {
                QStringList colunas;
                for (const TParametroImportacao &p : pEntrada.m_parametros)
                    colunas.append(p.Nome);
                if (pEntrada.fIndParamIncremento >= 0)
                    retorno = colunas[qsizetype(pEntrada.fIndParamIncremento)];
                pEntrada.m_laco = std::make_unique<FbStoreLoop>(tr, pEntrada.m_tabelaSql, colunas, retorno);
            }
            liga(pEntrada.m_laco->parameters(), pEntrada);
            m_adiada->posta(*pEntrada.m_laco, tr, chave, pLinha, pIdRegistro);
            return;
        }
        // The statement is prepared once per attachment and then run again with new values.
        if (!pEntrada.fSqlds || !pEntrada.fSqlds->belongsTo(db))
            pEntrada.fSqlds = std::make_unique<FbStatement>(tr, pEntrada.m_sql);
        liga(*pEntrada.fSqlds, pEntrada);
        pEntrada.fSqlds->execute(tr);
        if (pEntrada.fIndParamIncremento >= 0) {
            // The key as stored goes where the children read their parent's key.
            const FbRow &r = pEntrada.fSqlds->returned();
            if (r.columnCount() > 0 && !r.isNull(0))
                pEntrada.m_valores[std::size_t(pEntrada.fIndParamIncremento)] = FbValue(r.asInt64(0));
        }
    };
    roda(TransacaoDaImportacao(conexao));
}

// Looks for the stored row with the same alternate key and, if there is one, replaces the key
// values of the entry by the stored ones. False also means that there was nothing to search with,
// as for a plain INSERT or a table without an alternate key.
bool TImportaBlocoGenerico::buscaLinhaGravada(TExtTabelaImp &pEntrada)
{
    if (pEntrada.m_sqlBusca.isEmpty())
        return false;
    FbAttachment &db = Conexao()->attachment();
    bool achou = false;
    auto roda = [&](FbTransaction &tr) {
        if (!pEntrada.m_busca || !pEntrada.m_busca->belongsTo(db))
            pEntrada.m_busca = std::make_unique<FbStatement>(tr, pEntrada.m_sqlBusca);
        FbStatement &busca = *pEntrada.m_busca;
        for (std::size_t i = 0; i < pEntrada.m_posAlternativa.size(); ++i)
            busca.setParameter(int(i), pEntrada.m_valores[std::size_t(pEntrada.m_posAlternativa[i])]);
        FbResultSet rs = busca.openCursor(tr);
        if (rs.next()) {
            for (std::size_t k = 0; k < pEntrada.m_posChave.size(); ++k)
                pEntrada.m_valores[std::size_t(pEntrada.m_posChave[k])] = rs.value(int(k));
            achou = true;
        }
    };
    roda(TransacaoDaImportacao(Conexao()));
    return achou;
}

// The path of rows whose key no child needs. Unlike executaRetornandoChave it does not turn a
// duplicate into an update: the error goes to the caller.
void TImportaBlocoGenerico::executaGuardandoChave(TExtTabelaImp &pEntrada)
{
    // An UPDATE OR INSERT would write the keys just drawn over those of the row it matches.
    if (pEntrada.m_atualizaOuInsere)
        buscaLinhaGravada(pEntrada);
    executa(pEntrada, true);
}

namespace {

// The digits of a key value as equal values in the database share them, whatever their type,
// scale or collation: a text's digits alone, a number's digits of its exact value, both without
// leading and trailing zeros (1, 1.50, '01' and 'A15' give "1", "15", "1", "15"), folded into
// pHash. Values the database takes as different may share them; equal ones always do.
class TDigitosChave
{
public:
    // A zero is held back until a digit other than zero follows. For 01050 the first zero is
    // dropped, the 1 goes in, the next zero waits and is released by the 5, and the last one is
    // never released: the result is "105".
    void digito(int pDigito)
    {
        if (pDigito == 0) {
            if (m_algum)
                ++m_zeros;
            return;
        }
        for (; m_zeros > 0; --m_zeros)
            mistura('0');
        m_algum = true;
        mistura('0' + pDigito);
    }
    void numero(quint64 pValor)
    {
        // Twenty places hold the largest 64-bit number. The digits come out last first, so they
        // are fed in reverse; the do loop yields one digit even for 0, which digito then drops.
        char d[20];
        int n = 0;
        do {
            d[n++] = char(pValor % 10);
            pValor /= 10;
        } while (pValor > 0);
        while (n > 0)
            digito(d[--n]);
    }
    //! Ends one value.
    void fim()
    {
        // Zeros still held back are trailing ones and are forgotten here. The separator keeps the
        // pair 1, 23 apart from 12, 3.
        m_zeros = 0;
        m_algum = false;
        mistura('|');
    }
    quint64 hash() const noexcept { return m_hash; }

private:
    // The exclusive or followed by a multiplication makes the order of the digits count. The
    // product wraps at 64 bits, which is well defined for unsigned numbers.
    void mistura(int c)
    {
        m_hash ^= quint64(unsigned(c));
        m_hash *= 1099511628211ull;
    }
    quint64 m_hash = 14695981039346656037ull;
    int m_zeros = 0;
    bool m_algum = false;
};

quint64 hashChave(const std::vector<FbValue> &pValores, const std::vector<int> &pPosicoes)
{
    TDigitosChave h;
    for (const int pos : pPosicoes) {
        const FbValue &v = pValores[std::size_t(pos)];
        switch (v.type()) {
        // A null adds just its separator, and so do a zero and a text without digits. They share a
        // hash, which costs no more than a row being written at once instead of deferred.
        case FbValue::Type::Null: break;
        case FbValue::Type::Text: {
            // Read through a const copy: the value's text is shared, never detached.
            const QString texto = v.toText();
            for (const QChar c : texto)
                if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                    h.digito(c.unicode() - u'0');
            break;
        }
        case FbValue::Type::Bytes: {
            const QByteArray bytes = v.toBytes();
            for (const char c : bytes)
                if (c >= '0' && c <= '9')
                    h.digito(c - '0');
            break;
        }
        case FbValue::Type::Integer:
        case FbValue::Type::Numeric: {
            // The scale is ignored: 1.50 is stored as 150 and gives "15", just as 15 does.
            const qint64 u = v.toNumeric().unscaled;
            // Subtracting from zero in unsigned arithmetic gives the magnitude even of the
            // smallest 64-bit number, whose negation would overflow as a signed value.
            h.numero(u < 0 ? quint64(0) - quint64(u) : quint64(u));
            break;
        }
        case FbValue::Type::Double: {
            const double d = std::abs(v.toDouble());
            // Six decimals are kept: 1.5 becomes 1500000 and gives "15", like the exact number
            // 1.50. The limit keeps the product near 9e18, within what llround can return; larger
            // values and NaN count as 0.
            h.numero(d < 9e12 ? quint64(std::llround(d * 1e6)) : quint64(0));
            break;
        }
        case FbValue::Type::Date: {
            const QDate d = v.toDate();
            // The digits are ordered day, month, year: 5 March 2024 gives 5032024, the same digits
            // as the text "05032024" once its leading zero is dropped.
            h.numero(quint64(d.day()) * 1000000u + quint64(d.month()) * 10000u + quint64(std::max(0, d.year())));
            break;
        }
        default: break;
        }
        h.fim();
    }
    return h.hash();
}

} // namespace

// True means that the hash was not there yet and has now been added. A hash of 0 is stored as 1,
// so those two count as the same.
bool TChavesGravadas::insere(quint64 pHash)
{
    // Open addressing over hashes (0 marks a free slot), grown at half full.
    pHash = pHash ? pHash : 1;
    // The first insertion makes 1024 slots; the 513th doubles them, as 513 * 2 exceeds 1024. The
    // old hashes are then inserted again, and as they fill at most a quarter of the new table they
    // cannot set off another growth.
    if ((m_usados + 1) * 2 > m_slots.size()) {
        std::vector<quint64> antigos(std::max<std::size_t>(1024, m_slots.size() * 2), 0);
        antigos.swap(m_slots);
        m_usados = 0;
        for (const quint64 h : antigos)
            if (h)
                insere(h);
    }
    // The size is always a power of two, so the mask replaces a division and wraps the search
    // around at the end. The search ends because at least half of the slots stay free.
    const std::size_t mascara = m_slots.size() - 1;
    for (std::size_t i = std::size_t(pHash) & mascara;; i = (i + 1) & mascara) {
        if (m_slots[i] == pHash)
            return false;
        if (m_slots[i] == 0) {
            m_slots[i] = pHash;
            ++m_usados;
            return true;
        }
    }
}

// Tells whether the row can be written behind the reading, and notes its alternate key as seen
// while deciding. False may also come from two different keys with the same hash; the row is then
// written at once, with the same result.
bool TImportaBlocoGenerico::novaNaTabela(const TTabela &pTabela, TExtTabelaImp &pEntrada)
{
    if (!m_adiada)
        return false;
    // The columns are worked out once per entry. The set of hashes is kept under the table's name
    // and not in the entry, so it outlasts a new preparation of the tables.
    if (!pEntrada.m_chavesGravadas) {
        // The rows of the table this import stored, by their alternate key: a table whose key
        // does not hold the period may meet rows of other periods, and is never written behind.
        const TChavesTabela &chaves = chavesDaTabela(pTabela);
        TChavesGravadas &g = m_chavesGravadas[pTabela.NomeCompleto()];
        g.adiavel = chaves.alternativa.isEmpty() || chaves.alternativa.contains(QStringLiteral("T000_MOVIMENTO"), Qt::CaseInsensitive);
        g.posicoes.clear();
        // An alternate key column that the statement does not carry cannot be hashed, so such a
        // table is never deferred.
        for (const QString &coluna : chaves.alternativa) {
            const int pos = pEntrada.IndiceParametro(coluna);
            if (pos < 0)
                g.adiavel = false;
            else
                g.posicoes.push_back(pos);
        }
        pEntrada.m_chavesGravadas = &g;
    }
    TChavesGravadas &g = *pEntrada.m_chavesGravadas;
    if (!g.adiavel)
        return false;
    // Without an alternate key only the keys drawn for the row make it, new by their drawing.
    return g.posicoes.empty() || g.insere(hashChave(pEntrada.m_valores, g.posicoes));
}

// Writes a row whose key the children will copy, and leaves in the entry the key it is really
// stored under. Without a record the caller has already filled the values, as PreencheParametros
// does before ExecutaTabela.
void TImportaBlocoGenerico::executaRetornandoChave(TTabela &pTabela, TInterfaceRegistro *pInterfaceRegistro,
                                                   TExtTabelaImp &pEntrada)
{
    const TExtTabelaImp *pai = pTabela.Relacionada() ? EntradaPai(pTabela) : nullptr;
    // Whether a new row still needs keys of its own: not when the caller's fill drew them.
    bool semChaves = false;
    if (!pEntrada.m_atualizaOuInsere) {
        if (pInterfaceRegistro)
            PreencheParametrosTabela(pTabela, *pInterfaceRegistro, pai, pEntrada);
        // Written behind the reading unless the row may repeat a stored one: that one must be
        // found now, for the row to update it.
        if (novaNaTabela(pTabela, pEntrada)) {
            executa(pEntrada, true);
            return;
        }
        // The insert runs at once here so that a duplicate is raised on this row, while its values
        // are still in the entry.
        try {
            executa(pEntrada);
            return;
        } catch (const EDatabaseError &e) {
            // Just a unique violation means that the row exists; other database errors go on to
            // the caller.
            if (!ehDuplicado(e))
                throw;
        }
        // The row is there already: from now on this table updates what it finds.
        std::vector<FbValue> valores = pEntrada.m_valores;
        // Rebuilding empties the values, so they are saved and put back. That is right because
        // both forms of the statement have the same columns in the same order.
        MontaSqlInsercao(pTabela, pEntrada, true, pai);
        pEntrada.m_valores = std::move(valores);
        // The keys drawn may be the ones in use.
        semChaves = true;
    } else if (pInterfaceRegistro) {
        // The table is already in update mode: the own keys are left undrawn, so a row that
        // matches a stored one uses up no number.
        preencheChaves(pTabela, pai, pEntrada, false);
        preencheValores(*pInterfaceRegistro, pEntrada);
        semChaves = true;
    }
    // A stored row keeps its key, and its children get that key; a new row is stored under the
    // keys drawn for it, once.
    if (!buscaLinhaGravada(pEntrada) && semChaves)
        preencheChaves(pTabela, pai, pEntrada, true);
    // Runs at once and not deferred, because the key that comes back has to be in the entry before
    // the first child is read.
    executa(pEntrada);
}

// Sends the current line to its table's handler. The tables must have been prepared from this same
// context, or Entrada raises an error.
void TImportaBlocoGenerico::ProcessaRegistro(TInterfaceRegistro &pInterfaceRegistro)
{
    const TRegistroZET *registro = pInterfaceRegistro.RegistroZET();
    TContextoZET *contexto = pInterfaceRegistro.ContextoValidacao();
    // A record kept in no table (an opening or closing record) writes nothing.
    if (!registro || !contexto || registro->TabelaId == 0)
        return;
    TTabela *tabela = contexto->Tabelas().getItem(registro->IndListaTabela);
    if (!tabela)
        throw EImportacao(QStringLiteral("O registro %1 não tem tabela no leiaute.").arg(registro->Id()));
    TExtTabelaImp &e = Entrada(*tabela);
    if (!e.EvPrRe)
        throw EImportacao(QStringLiteral("A tabela %1 não tem tratamento de importação.").arg(tabela->NomeCompleto()));
    e.EvPrRe(*tabela, pInterfaceRegistro);
}

void TImportaBlocoGenerico::InsereRegistro(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    TExtTabelaImp &e = Entrada(pTabela);
    PreencheParametrosTabela(pTabela, pInterfaceRegistro, nullptr, e);
    executaGuardandoChave(e);
}

// The parent's row must have been handled before, since its keys are copied from the values its
// entry holds at this moment.
void TImportaBlocoGenerico::InsereRegistroFilho(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    TExtTabelaImp &e = Entrada(pTabela);
    PreencheParametrosTabela(pTabela, pInterfaceRegistro, EntradaPai(pTabela), e);
    executaGuardandoChave(e);
}

// Fills the entry and draws its keys without writing; ExecutaTabela then stores what the entry
// holds, with whatever was changed in between.
void TImportaBlocoGenerico::PreencheParametros(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    PreencheParametrosTabela(pTabela, pInterfaceRegistro, nullptr, Entrada(pTabela));
}

void TImportaBlocoGenerico::PreencheParametrosFilho(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    PreencheParametrosTabela(pTabela, pInterfaceRegistro, EntradaPai(pTabela), Entrada(pTabela));
}

void TImportaBlocoGenerico::InsereRegistroRetornandoChave(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    executaRetornandoChave(pTabela, &pInterfaceRegistro, Entrada(pTabela));
}

void TImportaBlocoGenerico::InsereRegistroFilhoRetornandoChave(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    executaRetornandoChave(pTabela, &pInterfaceRegistro, Entrada(pTabela));
}

// Writes the values already in the entry. A table with children has a return position and takes
// the path that settles the key; the others may be deferred.
void TImportaBlocoGenerico::ExecutaTabela(TTabela &pTabela)
{
    TExtTabelaImp &e = Entrada(pTabela);
    if (e.fIndParamIncremento >= 0)
        executaRetornandoChave(pTabela, nullptr, e);
    else
        executaGuardandoChave(e);
}

// Overwrites the columns of the record's fields with their defaults, or with null where there is
// none, whatever the line holds. Nothing is written to the database.
void TImportaBlocoGenerico::AplicaValoresPadrao(TTabela &, TInterfaceRegistro &pInterfaceRegistro, TExtTabelaImp &pSqlds)
{
    const TRegistroZET *registro = pInterfaceRegistro.RegistroZET();
    if (!registro)
        return;
    for (const TExtTabelaImp::TCampoMapeado &m : pSqlds.camposDe(*registro)) {
        const TCampoZET &c = *m.campo;
        pSqlds.m_valores[std::size_t(m.posicao)] = c.ValorPadraoAplicacao.isEmpty() ? FbValue() : FbValue(c.ValorPadraoAplicacao);
    }
}

void TImportaBlocoGenerico::AplicaValoresPadraoRegistro(const QString &pIDRegistro, TInterfaceRegistro &pInterfaceRegistro)
{
    const QString anterior = pInterfaceRegistro.IdRegistro();
    // The record id is borrowed for a moment, and the field values are kept so that the line being
    // handled is not lost. RegistroZET below then answers for the borrowed record.
    pInterfaceRegistro.SetIDRegistroSemLimparValoresCampos(pIDRegistro);
    try {
        const TRegistroZET *registro = pInterfaceRegistro.RegistroZET();
        TContextoZET *contexto = pInterfaceRegistro.ContextoValidacao();
        if (registro && contexto && registro->TabelaId != 0) {
            if (TTabela *t = contexto->Tabelas().getItem(registro->IndListaTabela))
                AplicaValoresPadrao(*t, pInterfaceRegistro, Entrada(*t));
        }
    } catch (...) {
        // The former id must come back on failure too, or the caller would go on with the wrong
        // record.
        pInterfaceRegistro.SetIDRegistroSemLimparValoresCampos(anterior);
        throw;
    }
    pInterfaceRegistro.SetIDRegistroSemLimparValoresCampos(anterior);
}

// Passes the text and the cancel flag to the progress callback, if one is set.
void TImportaBlocoGenerico::NotificaProgresso(const QString &pTexto)
{
    if (FAtualizaProgressoImportacao)
        FAtualizaProgressoImportacao(pTexto, fCancelaImportacao);
    // Pending events are handled even without a callback, so other code of the application may run
    // inside this call; callers should reach it with their state consistent.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace tavir
