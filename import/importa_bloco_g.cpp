/*
 * Sorts the records of block G into twenty pending lists, one per top record type, and writes each
 * list when a later record or the end of the block calls for it. TrataRegBlocoG either hangs a
 * record from the last parent of its kind or stores it with guarda; renova picks the writing
 * method of a type, and all of these end in persiste, which writes the list and empties it. The
 * parent pointers refer to objects owned by the lists, so esvazia clears them before the objects
 * go. G001 renews the transaction, and G990 writes the rest, updates the identification row and
 * commits.
 */
#include "import/importa_bloco_g.h"

#include "database/datamodules/dm.h"
#include "import/apoio_importacao.h"
#include "import/controle_transacao.h"
#include "import/valores_cadastro.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "records/base/campo_classe_zet.h"
#include "records/base/colecao_zet_reg.h"
#include "records/base/fabrica_registros.h"
#include "records/base/registro_declarado.h"
#include "rules/interface_registro.h"

namespace tavir {

namespace {

// The record ids in the order of the pending lists.
const QString (&idsPendentes())[20]
{
    // The position of an id is its Tipo value: TrataRegBlocoG turns the index straight into a
    // Tipo, so a new id has to enter the enum and this table at the same place.
    static const QString ids[20] = {
        QStringLiteral("G025"), QStringLiteral("G030"), QStringLiteral("G050"), QStringLiteral("G200"),
        QStringLiteral("G210"), QStringLiteral("G215"), QStringLiteral("G220"), QStringLiteral("G230"),
        QStringLiteral("G240"), QStringLiteral("G260"), QStringLiteral("G270"), QStringLiteral("G400"),
        QStringLiteral("G410"), QStringLiteral("G420"), QStringLiteral("G430"), QStringLiteral("G440"),
        QStringLiteral("G450"), QStringLiteral("G600"), QStringLiteral("G610"), QStringLiteral("G620")};
    return ids;
}

TRegistroDeclarado &declarado(TZetReg &r) { return static_cast<TRegistroDeclarado &>(r); }

} // namespace

TImportaBlocoG::TImportaBlocoG() = default;

TImportaBlocoG::~TImportaBlocoG() = default;

// Called by persiste before each write, because the layout context is dereferenced from there on.
void TImportaBlocoG::preparaGravacao()
{
    m_gravacao.setConexao(Conexao());
    if (!Contexto())
        throw EImportacao(QStringLiteral("O bloco G foi importado sem o contexto do leiaute."));
}

// The list owns the object. The returned pointer stays good while the list grows, since only the
// owning pointers move, and ends when esvazia runs for this type.
TZetReg *TImportaBlocoG::guarda(Tipo pTipo, TInterfaceRegistro &pInterfaceRegistro)
{
    m_pendentes[pTipo].push_back(NovoObjetoRegistro(nullptr, pInterfaceRegistro));
    return m_pendentes[pTipo].back().get();
}

void TImportaBlocoG::anexa(TZetReg *pPai, const char16_t *pColecao, TInterfaceRegistro &pInterfaceRegistro)
{
    AnexaObjetoRegistro(pPai, pColecao, pInterfaceRegistro);
}

// Clears any parent pointer that refers to an object about to be freed, so that a child read later
// is not hung from freed memory. Pointers into the lists of other types keep their value.
void TImportaBlocoG::esvazia(Tipo pTipo)
{
    for (const auto &o : m_pendentes[pTipo]) {
        TZetReg *p = o.get();
        for (TZetReg **ult : {&FUltGIEFICMSInterEstadualES, &FUltGIEFSTDADA, &FUltGIEFSTDAAT, &FUltGIEFSTDAST})
            if (*ult == p)
                *ult = nullptr;
    }
    m_pendentes[pTipo].clear();
}

// Writes a type that has no child records. The translation needs both a column suffix and the lent
// lookup; without either the objects are written with the codes of the file.
void TImportaBlocoG::persisteNivelUnico(Tipo pTipo, const char *pCodPart)
{
    if (!pCodPart || !FLstBinariaCodParticipantes) {
        persisteDoisNiveis(pTipo, {});
        return;
    }
    // Adding documents, the participant code of the file becomes the period's.
    persiste(
        pTipo, {},
        [this, pCodPart](const TRegistroDeclarado &pObjeto, TParams &pCopia) {
            const QString traduzido = FLstBinariaCodParticipantes->getValor(pObjeto.Texto(u"COD_PART"));
            // A code the lookup has no text for stays as the file gave it.
            if (traduzido.trimmed().isEmpty())
                return;
            // The column is the table's Apelido, an underscore and the suffix: an Apelido of X
            // gives X_COD_PART.
            const QString coluna =
                TGravacaoRegistros::TabelaDe(*Contexto(), pObjeto).Apelido + QLatin1Char('_') + QLatin1String(pCodPart);
            // The same value goes into the level 1 statement, the update statement and the copy,
            // so that none of them keeps the untranslated code.
            m_gravacao.Nivel(1).ParamByName(coluna).setAsString(traduzido);
            m_gravacao.Atualizacao().ParamByName(coluna).setAsString(traduzido);
            pCopia.ParamByName(coluna).setAsString(traduzido);
        },
        false);
}

// Also serves the types without children, which pass an empty branch list. Only G620 asks for the
// totals per state.
void TImportaBlocoG::persisteDoisNiveis(Tipo pTipo, const std::vector<TRamoGravacao> &pRamos)
{
    persiste(pTipo, pRamos, {}, pTipo == kG620);
}

// Writes the pending objects of one type with their branches. Returns true only when the list was
// written whole; on an empty list or a cancelled import it returns false without an error.
bool TImportaBlocoG::persiste(Tipo pTipo, const std::vector<TRamoGravacao> &pRamos,
                              const std::function<void(const TRegistroDeclarado &, TParams &)> &pAntes, bool pTotaisUF)
{
    // Tested before the guard below exists, so an import already cancelled leaves the list as it
    // is.
    if (ImportacaoCancelada())
        return false;
    Lista &lista = m_pendentes[pTipo];
    // From here on the list is emptied on every way out, including an exception or a cancellation
    // halfway, so no object is written a second time by a later call.
    struct Libera
    {
        TImportaBlocoG &imp;
        Tipo tipo;
        ~Libera() { imp.esvazia(tipo); }
    } libera{*this, pTipo};
    if (lista.empty())
        return false;
    preparaGravacao();
    if (!m_gravacao.GravaLista(*Contexto(), lista, pRamos, Movimento(), pAntes,
                               [this] { return ImportacaoCancelada(); }))
        return false;
    if (pTotaisUF) {
        // The per-state totals come from the G625 rows just written; the G621 lines build none.
        if (!DataModule())
            throw EImportacao(QStringLiteral("Os totais por UF da substituição tributária precisam do módulo de dados."));
        // The last object is still alive here, as the guard empties the list only when the method
        // returns.
        TGravacaoRegistros::NoRegistro(declarado(*lista.back()), [&] { DataModule()->AtualizaG621(Movimento()); });
    }
    return true;
}

void TImportaBlocoG::PersisteSqlG025() { persisteNivelUnico(kG025); }
void TImportaBlocoG::PersisteSqlG030() { persisteNivelUnico(kG030); }
void TImportaBlocoG::PersisteSqlG050() { persisteNivelUnico(kG050); }
void TImportaBlocoG::PersisteSqlG200() { persisteNivelUnico(kG200); }
void TImportaBlocoG::PersisteSqlG210() { persisteNivelUnico(kG210); }
void TImportaBlocoG::PersisteSqlG215() { persisteNivelUnico(kG215); }
void TImportaBlocoG::PersisteSqlG220() { persisteNivelUnico(kG220); }
void TImportaBlocoG::PersisteSqlG230() { persisteNivelUnico(kG230); }
void TImportaBlocoG::PersisteSqlG240() { persisteNivelUnico(kG240); }
void TImportaBlocoG::PersisteSqlG260() { persisteNivelUnico(kG260); }
void TImportaBlocoG::PersisteSqlG270() { persisteNivelUnico(kG270); }
void TImportaBlocoG::PersisteSqlG400() { persisteNivelUnico(kG400); }
void TImportaBlocoG::PersisteSqlG410() { persisteNivelUnico(kG410); }
void TImportaBlocoG::PersisteSqlG420() { persisteNivelUnico(kG420); }
void TImportaBlocoG::PersisteSqlG430() { persisteNivelUnico(kG430); }
void TImportaBlocoG::PersisteSqlG440() { persisteNivelUnico(kG440); }
void TImportaBlocoG::AdicionaSqlG240() { persisteNivelUnico(kG240, "COD_PART"); }
void TImportaBlocoG::AdicionaSqlG270() { persisteNivelUnico(kG270, "COD_PART"); }

void TImportaBlocoG::PersisteSqlG450()
{
    // The name is that of the child list filled by G460; it must equal the one passed to anexa, or
    // the children would not be reached.
    static const std::vector<TRamoGravacao> ramos{{u"SubtotaisUF"}};
    persisteDoisNiveis(kG450, ramos);
}

void TImportaBlocoG::PersisteSqlG600()
{
    static const std::vector<TRamoGravacao> ramos{{u"SubtotaisUF"}};
    persisteDoisNiveis(kG600, ramos);
}

void TImportaBlocoG::PersisteSqlG610()
{
    static const std::vector<TRamoGravacao> ramos{{u"GIEFSTDAATUF"}};
    persisteDoisNiveis(kG610, ramos);
}

void TImportaBlocoG::PersisteSqlG620()
{
    // G625 rows form the first branch and G621 lines the second, whichever were read first.
    static const std::vector<TRamoGravacao> ramos{{u"GIEFSTDASTUF"}, {u"GIEFSTDASTTotalUF"}};
    persisteDoisNiveis(kG620, ramos);
}

// Writes a type and commits it, then opens the next transaction. With nothing pending the current
// transaction is left alone.
void TImportaBlocoG::fecha(Tipo pTipo)
{
    if (m_pendentes[pTipo].empty())
        return;
    renova(pTipo);
    TControleTransacao &t = ControleTransacaoDe(*this, QLatin1StringView("G"));
    t.commitTransaction();
    t.startTransaction();
}

// Writes a type without committing. When documents are being added, G240 and G270 take the variant
// that translates the participant code; the other types are written the same way in both cases.
void TImportaBlocoG::renova(Tipo pTipo)
{
    if (m_pendentes[pTipo].empty())
        return;
    const bool adiciona = ExecutandoAdicionar;
    switch (pTipo) {
    case kG025: PersisteSqlG025(); break;
    case kG030: PersisteSqlG030(); break;
    case kG050: PersisteSqlG050(); break;
    case kG200: PersisteSqlG200(); break;
    case kG210: PersisteSqlG210(); break;
    case kG215: PersisteSqlG215(); break;
    case kG220: PersisteSqlG220(); break;
    case kG230: PersisteSqlG230(); break;
    case kG240: adiciona ? AdicionaSqlG240() : PersisteSqlG240(); break;
    case kG260: PersisteSqlG260(); break;
    case kG270: adiciona ? AdicionaSqlG270() : PersisteSqlG270(); break;
    case kG400: PersisteSqlG400(); break;
    case kG410: PersisteSqlG410(); break;
    case kG420: PersisteSqlG420(); break;
    case kG430: PersisteSqlG430(); break;
    case kG440: PersisteSqlG440(); break;
    case kG450: PersisteSqlG450(); break;
    case kG600: PersisteSqlG600(); break;
    case kG610: PersisteSqlG610(); break;
    case kG620: PersisteSqlG620(); break;
    case kTipos: break;
    }
}

void TImportaBlocoG::TrataRegBlocoG(TInterfaceRegistro &pInterfaceRegistro)
{
    const QString &id = pInterfaceRegistro.IdRegistro();
    const auto transacao = [this]() -> TControleTransacao & {
        return ControleTransacaoDe(*this, QLatin1StringView("G"));
    };
    if (id == QLatin1String("G001")) {
        transacao().commitTransaction();
        transacao().startTransaction();
        return;
    }
    if (id == QLatin1String("G990")) {
        // G450 comes last in this list, after the STDA types.
        for (Tipo t : {kG025, kG030, kG050, kG200, kG210, kG215, kG220, kG230, kG240, kG260, kG270, kG400, kG410,
                       kG420, kG430, kG440, kG600, kG610, kG620, kG450})
            renova(t);
        // Has to precede the commit, which closes the work of the block.
        AtualizaIdentificacao();
        transacao().commitTransaction();
        return;
    }
    if (VerificaPersistencia(id, QStringLiteral("G020"))) {
        // With no identification lent the pointer is null: the record is passed over and
        // AtualizaIdentificacao has nothing to write.
        FIdentificacao = FIdentificacaoPai;
        if (FIdentificacao) {
            try {
                FIdentificacao->AtualizaLinha(pInterfaceRegistro);
            } catch (const TavirError &e) {
                FalhaRegistro(pInterfaceRegistro, e.message());
            }
        }
        return;
    }
    // These two are accepted and nothing is kept of them.
    if (VerificaPersistencia(id, QStringLiteral("G100")) || VerificaPersistencia(id, QStringLiteral("G175")))
        return;
    // The child records are matched before the loop over the top types. Each goes to the last
    // parent stored, whose pointer is null once its list was emptied.
    if (VerificaPersistencia(id, QStringLiteral("G460"))) {
        anexa(FUltGIEFICMSInterEstadualES, u"SubtotaisUF", pInterfaceRegistro);
        return;
    }
    if (VerificaPersistencia(id, QStringLiteral("G605"))) {
        anexa(FUltGIEFSTDADA, u"SubtotaisUF", pInterfaceRegistro);
        return;
    }
    if (VerificaPersistencia(id, QStringLiteral("G615"))) {
        anexa(FUltGIEFSTDAAT, u"GIEFSTDAATUF", pInterfaceRegistro);
        return;
    }
    if (VerificaPersistencia(id, QStringLiteral("G621"))) {
        anexa(FUltGIEFSTDAST, u"GIEFSTDASTTotalUF", pInterfaceRegistro);
        return;
    }
    if (VerificaPersistencia(id, QStringLiteral("G625"))) {
        anexa(FUltGIEFSTDAST, u"GIEFSTDASTUF", pInterfaceRegistro);
        return;
    }
    // A G050, at index 2, closes G030, at index 1, and then writes an earlier G050 if one is
    // pending. Only the neighbouring type is closed: when a file goes from G025 straight to G050,
    // the G025 waits for G990.
    for (int i = 0; i < kTipos; ++i) {
        if (!VerificaPersistencia(id, idsPendentes()[i]))
            continue;
        const Tipo tipo = Tipo(i);
        // These types close only their own list, so a G450 still pending is not written by the
        // arrival of a G600.
        if (tipo == kG600 || tipo == kG610 || tipo == kG620) {
            // Each STDA record commits the one before it.
            fecha(tipo);
        } else {
            // The record of the type before this one is done: it is written and committed.
            if (tipo > kG025)
                fecha(Tipo(i - 1));
            if (!m_pendentes[tipo].empty()) {
                renova(tipo);
                transacao().executeTransaction();
            }
        }
        // Stored only after the earlier objects were written, since emptying the list afterwards
        // would take the new one too.
        TZetReg *novo = guarda(tipo, pInterfaceRegistro);
        // Only these four types have children, so only they are remembered as parents.
        if (tipo == kG450)
            FUltGIEFICMSInterEstadualES = novo;
        else if (tipo == kG600)
            FUltGIEFSTDADA = novo;
        else if (tipo == kG610)
            FUltGIEFSTDAAT = novo;
        else if (tipo == kG620)
            FUltGIEFSTDAST = novo;
        return;
    }
}

// Writes what is left in every list but neither commits nor updates the identification row, both
// of which belong to G990.
void TImportaBlocoG::PersisteUltRegistros()
{
    for (Tipo t : {kG025, kG030, kG050, kG200, kG210, kG215, kG220, kG230, kG240, kG260, kG270, kG400, kG410, kG420,
                   kG430, kG440, kG450, kG600, kG610, kG620})
        renova(t);
}

// Copies the one indicator brought by G020 into the row of the current period. If the field is
// null the row keeps its value.
void TImportaBlocoG::AtualizaIdentificacao()
{
    if (!FIdentificacao)
        return;
    const TColecaoCampos *mapa = FIdentificacao->InfoCampos(u"G020");
    const TCampoClasseZet *indGef = mapa ? mapa->FieldByName(u"IND_GEF") : nullptr;
    if (!indGef || indGef->IsNull())
        return;
    TransacaoDaImportacao(Conexao());
    TSQLDataSet atualiza;
    atualiza.setSQLConnection(Conexao());
    const QString coluna = indGef->NomeCampoDS();
    // The column name comes from the field map and is placed in the statement text, so it is
    // checked first; the indicator and the period are bound as parameters.
    if (!nomeSQLValido(coluna))
        throw EImportacao(QStringLiteral("Nome inválido para a base de dados: \"%1\".").arg(coluna));
    try {
        atualiza.setCommandText(QStringLiteral("update T101_IDENTIFICACAO set %1 = :IND_GEF where T000_MOVIMENTO = :T000_MOVIMENTO").arg(coluna));
        atualiza.ParamByName(QStringLiteral("IND_GEF")).setValue(FIdentificacao->Valor(u"IND_GEF"));
        atualiza.ParamByName(QStringLiteral("T000_MOVIMENTO")).setAsInteger(Movimento());
        atualiza.ExecSQL();
    } catch (const TavirError &e) {
        FalhaRegistro(QStringLiteral("G020"), e.message());
    }
}

} // namespace tavir
