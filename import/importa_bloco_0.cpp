/*
 * Imports the block 0 records: taxpayer, period, identification, participants, products and the
 * smaller tables beside them. TrataRegBloco0 takes one record at a time in file order, and
 * trataRegistro routes it by its id. The opening records build an object tree in memory, which
 * periodoPrimeiro stores through the data module's datasets as soon as a record that needs the
 * period arrives. Participants and products are kept pending, because later lines complete them,
 * and are written when a following record shows they are finished. Record 0000 resets that shared
 * state, so it has to come first.
 */
#include "import/importa_bloco_0.h"

#include "database/datamodules/dm.h"
#include "import/apoio_importacao.h"
#include "import/controle_transacao.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/field.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "records/base/campo_classe_zet.h"
#include "records/base/colecao_zet_reg.h"
#include "records/base/fabrica_registros.h"
#include "records/base/registro_declarado.h"
#include "rules/interface_registro.h"

#include <QDir>
#include <QFileInfo>

namespace tavir {

namespace {

const QString kSequencial = QStringLiteral("T001_SEQUENCIAL");

bool editando(const TDataSet &ds)
{
    return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
}

bool mesmoNome(const TTabela &t, const char *nome)
{
    return t.Nome.compare(QLatin1String(nome), Qt::CaseInsensitive) == 0;
}

// A value of the identification as an integer: texts by their digits, null as 0.
int inteiroDe(const FbValue &v)
{
    if (v.isNull())
        return 0;
    // QString::toInt gives 0 for text that is not a whole number, so such a text counts the same
    // as null here.
    if (v.type() == FbValue::Type::Text)
        return v.toText().trimmed().toInt();
    return v.toInt();
}

// True when the entry of a map of the object is null (or the object has no such map).
bool nuloNoMapa(const TRegistroDeclarado &r, const char16_t *id, const char16_t *campo)
{
    const TColecaoCampos *mapa = r.InfoCampos(id);
    // A field that the map lacks is treated as null too, so the caller clears the column instead
    // of failing.
    const TCampoClasseZet *c = mapa ? mapa->FieldByName(campo) : nullptr;
    return !c || c->IsNull();
}

// The empty report datasets of the program folder copied into a period's data folder, which is
// created when missing; files already there stay.
void preparaPastaMovimento(const QString &pastaPrograma, const QString &pasta)
{
    // mkpath also creates the missing parent folders, so the period's folder can be the first one
    // under its path.
    if (!QFileInfo::exists(pasta) && !QDir().mkpath(pasta))
        throw TavirError(QStringLiteral("O diretório: \" %1\" não pode ser criado!").arg(pasta));
    const QDir origem(QDir(pastaPrograma).filePath(QStringLiteral("Dados/cdsLimpos")));
    const QDir destino(pasta);
    QStringList nomes = origem.entryList({QStringLiteral("Rel*.*")}, QDir::Files);
    // This file does not match the Rel pattern above, so it is added to the list by name.
    if (QFileInfo::exists(origem.filePath(QStringLiteral("CodBarraDados.cds"))))
        nomes.append(QStringLiteral("CodBarraDados.cds"));
    for (const QString &nome : nomes)
        if (!QFileInfo::exists(destino.filePath(nome)))
            QFile::copy(origem.filePath(nome), destino.filePath(nome));
}

} // namespace

TImportaBloco0::TImportaBloco0() = default;

TImportaBloco0::~TImportaBloco0() = default;

// Null until record 0000 has been read. The cast relies on the object made for 0000 being a
// TRegistroDeclarado.
TRegistroDeclarado *TImportaBloco0::Identificacao() const noexcept
{
    return static_cast<TRegistroDeclarado *>(FIdentificacao.get());
}

// --- Statements -----------------------------------------------------------------------------------

void TImportaBloco0::PreparaTabelasImportacao(TInterfaceRegistro &pInterfaceRegistro)
{
    // The base class prepares first; the loop below then replaces the statement and the handler of
    // the tables that block 0 treats in its own way.
    TImportaBlocoGenerico::PreparaTabelasImportacao(pInterfaceRegistro);
    // A value of -1 means the parameter has not been found yet; enfileiraFilho refuses a record
    // whose key index is still negative.
    fIndParamIncrementoPart = fIndParamIncremento0200 = fIndParamFk0200_0205 = fIndParamFk0200_0210 = -1;
    TTabelas &tabelas = pInterfaceRegistro.ContextoValidacao()->Tabelas();
    for (int i = 0; i < tabelas.Count(); ++i) {
        TTabela &t = *tabelas.getItem(i);
        TExtTabelaImp &e = Entrada(t);
        if (mesmoNome(t, "Participante") || mesmoNome(t, "Produto")) {
            // The first record begins the row; the one after it (0175, 0215) only completes it.
            const QString inicio = mesmoNome(t, "Participante") ? QStringLiteral("0150") : QStringLiteral("0200");
            MontaSqlInsercao(t, e, true, nullptr);
            e.EvPrRe = [this, inicio](TTabela &pt, TInterfaceRegistro &ir) {
                if (ir.IdRegistro() == inicio)
                    PreencheParametros(pt, ir);
                else
                    PreencheValoresTabela(ir, Entrada(pt));
            };
            (inicio == QLatin1String("0150") ? fIndParamIncrementoPart : fIndParamIncremento0200) = e.IndParamIncremento();
            // When adding to an existing period, the handler assigned above is replaced by one of
            // two others, so this has to come after the general assignment.
            if (ExecutandoAdicionar && inicio == QLatin1String("0150")) {
                if (FExecutandoAdicionarPrumo) {
                    MontaSqlParticipantePrumo(e);
                    e.EvPrRe = [this](TTabela &pt, TInterfaceRegistro &ir) { ProcessaParticipantePrumo(pt, ir); };
                } else {
                    e.EvPrRe = [this](TTabela &pt, TInterfaceRegistro &ir) { ProcessaParticipanteAdicionar(pt, ir); };
                }
            }
        } else if (mesmoNome(t, "ProdutoAnterior") || mesmoNome(t, "ProdutoComponente")) {
            // These tables hang from the product, so their statement is built with the parent's
            // entry. The position of the key parameter is remembered because the product's key is
            // known only after the product is written, when GravaProdutoPendente fills it in.
            MontaSqlInsercao(t, e, true, EntradaPai(t));
            e.EvPrRe = [this](TTabela &pt, TInterfaceRegistro &ir) { PreencheParametrosFilho(pt, ir); };
            (mesmoNome(t, "ProdutoAnterior") ? fIndParamFk0200_0205 : fIndParamFk0200_0210) = e.IndiceParametro(kSequencial);
        } else if (mesmoNome(t, "NaturezaOperacao") || mesmoNome(t, "Observacao")) {
            MontaSqlInsercao(t, e, true, nullptr);
            // Observacao is taken by this branch whenever records are being added, so the Prumo
            // branch below is reached for NaturezaOperacao alone.
            if (ExecutandoAdicionar && mesmoNome(t, "Observacao")) {
                e.EvPrRe = [this](TTabela &pt, TInterfaceRegistro &ir) { ProcessaObservacaoAdicionar(pt, ir); };
            } else if (ExecutandoAdicionar && FExecutandoAdicionarPrumo) {
                MontaSqlNaturezaOperacaoPrumo(e);
                e.EvPrRe = [this](TTabela &pt, TInterfaceRegistro &ir) { ProcessaNaturezaOperacaoPrumo(pt, ir); };
            }
        }
    }
}

// Finds the layout table of the record just read. Null means there is no layout record, no
// context, or a record without a table (TabelaId 0), and enfileiraFilho turns that into an error
// for the line.
TTabela *TImportaBloco0::tabelaDoRegistro(const TInterfaceRegistro &pInterfaceRegistro) const
{
    const TRegistroZET *registro = pInterfaceRegistro.RegistroZET();
    TContextoZET *contexto = pInterfaceRegistro.ContextoValidacao();
    if (!registro || !contexto || registro->TabelaId == 0)
        return nullptr;
    return contexto->Tabelas().getItem(registro->IndListaTabela);
}

void TImportaBloco0::executaPendente(const TPendente &pPendente)
{
    try {
        ExecutaTabela(*pPendente.tabela);
    } catch (const EDatabaseError &e) {
        // The row was begun by an earlier line: that is the one to correct.
        throw EImportacaoRegistro(pPendente.linha, pPendente.id, e.message());
    }
}

// Writes the participant begun by an earlier 0150, if there is one. It is called before records
// that need its key or that would refill the same parameters, and it does nothing when no
// participant is pending.
void TImportaBloco0::GravaParticipantePendente(TInterfaceRegistro &pInterfaceRegistro)
{
    if (!f0150Pendente.tabela || ExibeErrosParticipante)
        return;
    // No 0175 came to complete the row, so the columns that record would have filled get their
    // default values before the statement runs.
    if (!fExiste0175)
        AplicaValoresPadraoRegistro(QStringLiteral("0175"), pInterfaceRegistro);
    if (ExecutandoAdicionar && FExecutandoAdicionarPrumo) {
        // A Prumo participant is never written to the registry: a new one goes to the
        // loaded-document table, a known one nowhere.
        if (!fExisteNaBase0150) {
            // The filled parameters are copied to the separate Prumo statement, which is run in
            // place of the table's own. An error still names the line of the 0150.
            CopiaParametros(Entrada(*f0150Pendente.tabela), f0150ExistenteNaBase);
            try {
                executaPrumo(f0150ExistenteNaBase);
            } catch (const EDatabaseError &e) {
                throw EImportacaoRegistro(f0150Pendente.linha, f0150Pendente.id, e.message());
            }
        }
        f0150Pendente = TPendente();
        fExiste0175 = false;
        return;
    }
    // The statement returns the stored key, where the 0180 rows read their parent's key.
    executaPendente(f0150Pendente);
    // Cleared only after the statement has run; a database error leaves through the exception
    // above and skips these two lines.
    f0150Pendente = TPendente();
    fExiste0175 = false;
}

// Writes the pending product first and then its queued children, since the children need the key
// the product receives. Without a pending product and with an empty queue it does nothing.
void TImportaBloco0::GravaProdutoPendente(TInterfaceRegistro &pInterfaceRegistro)
{
    FbValue chave;
    if (f0200Pendente.tabela) {
        // As with participants, a product without its completing record gets the defaults of 0215.
        if (!fExiste0215)
            AplicaValoresPadraoRegistro(QStringLiteral("0215"), pInterfaceRegistro);
        executaPendente(f0200Pendente);
        // Read after the statement has run, when the parameter holds the key under which the
        // product was stored, and before the entry is filled by another 0200.
        chave = Entrada(*f0200Pendente.tabela).Valor(fIndParamIncremento0200);
        f0200Pendente = TPendente();
        fExiste0215 = false;
    }
    // Every former code and component of the product, each under the key the product got.
    for (std::size_t i = 0; i < m_qtdFilhos0200; ++i) {
        const TFilhoPendente &f = m_filhos0200[i];
        TExtTabelaImp &e = Entrada(*f.tabela);
        // The saved values go back into the table's shared entry first and the key is set last,
        // because the saved set includes the key's own position, taken before the key was known.
        for (std::size_t j = 0; j < f.valores.size(); ++j)
            e.setValor(int(j), f.valores[j]);
        e.setValor(f.indiceChave, chave);
        executaPendente(TPendente{f.tabela, f.linha, f.id});
    }
    // Only the count goes back to zero; the vector keeps its elements so the next product can
    // reuse them.
    m_qtdFilhos0200 = 0;
}

// Queues a 0205 or 0210 until the product it belongs to is written. The record needs a pending
// 0200 and a key position found by PreparaTabelasImportacao; otherwise the error names the current
// line.
void TImportaBloco0::enfileiraFilho(TInterfaceRegistro &pInterfaceRegistro, int pIndiceChave)
{
    if (!f0200Pendente.tabela)
        FalhaRegistro(pInterfaceRegistro, QStringLiteral("o registro não pertence a nenhum item (0200)."));
    TTabela *t = tabelaDoRegistro(pInterfaceRegistro);
    if (!t || pIndiceChave < 0)
        FalhaRegistro(pInterfaceRegistro, QStringLiteral("o registro não tem tabela preparada para a importação."));
    // Fills the parameters of the table's entry. The next record of the same table would overwrite
    // them, so they are copied to the queue below.
    ProcessaRegistro(pInterfaceRegistro);
    // The vector grows only when its old slots are used up. If one product has three children and
    // the next has two, the size stays 3 while the count ends at 2, and the third slot is ignored.
    if (m_qtdFilhos0200 == m_filhos0200.size())
        m_filhos0200.emplace_back();
    // The reference is taken after the possible growth, because emplace_back may move the elements
    // and leave an earlier reference dangling.
    TFilhoPendente &f = m_filhos0200[m_qtdFilhos0200++];
    const TExtTabelaImp &e = Entrada(*t);
    f.tabela = t;
    f.indiceChave = pIndiceChave;
    // The line is kept with the values because the row runs much later, when the reader is already
    // on another line.
    f.linha = LinhaArquivo();
    f.id = pInterfaceRegistro.IdRegistro();
    f.valores.resize(e.Parametros().size());
    for (std::size_t j = 0; j < f.valores.size(); ++j)
        f.valores[j] = e.Valor(int(j));
}

// --- Records ----------------------------------------------------------------------------------------

void TImportaBloco0::periodoPrimeiro()
{
    // The flag is set when PersisteMovimento succeeds, and by record 0000 when adding to an
    // existing period; in that second case the taxpayer, period and identification are not stored
    // by this road.
    if (FMovimentoCriado)
        return;
    try {
        PersisteBloco0(FEditarContribuinte, FPerfilContribuinte, FPerfilMovimento, FObrigatoriedadeMovimento);
    } catch (const EImportacaoRegistro &) {
        // An error that already names its record is passed on, so that it is not blamed on the
        // 0000.
        throw;
    } catch (const TavirError &e) {
        // The taxpayer, period and identification come from the records 0000 to 0120.
        throw EImportacaoRegistro(m_linha0000, QStringLiteral("0000"), e.message());
    }
}

void TImportaBloco0::conta()
{
    ControleTransacaoDe(*this, QLatin1StringView("0")).executeTransaction();
}

void TImportaBloco0::adicionaNaLista(const char16_t *pLista, TInterfaceRegistro &pInterfaceRegistro)
{
    // The new object is made as a child of the identification and waits in memory until
    // PersisteBloco0 stores it.
    TRegistroDeclarado *ident = Identificacao();
    std::unique_ptr<TZetReg> item = getClasseZet(ident, pInterfaceRegistro);
    if (!item)
        FalhaRegistro(pInterfaceRegistro, QStringLiteral("o registro não tem classe de objeto."));
    TColecaoZetReg *lista = ident->Lista(pLista);
    // The collection is created with the first record of its kind; a file without such records
    // leaves no list, which gravaLista accepts.
    if (!lista) {
        ident->setLista(pLista, std::make_unique<TColecaoZetReg>());
        lista = ident->Lista(pLista);
    }
    lista->Add(item);
}

// Gives a line number to database and invalid-operation errors that come without one. Errors
// already tied to a record pass through first, since a pending row may have failed for a line
// earlier than the current one.
void TImportaBloco0::TrataRegBloco0(TInterfaceRegistro &pInterfaceRegistro)
{
    try {
        trataRegistro(pInterfaceRegistro);
    } catch (const EImportacaoRegistro &) {
        throw;
    } catch (const EDatabaseError &e) {
        FalhaRegistro(pInterfaceRegistro, e.message());
    } catch (const EOperacaoInvalida &e) {
        FalhaRegistro(pInterfaceRegistro, e.message());
    }
}

void TImportaBloco0::trataRegistro(TInterfaceRegistro &ir)
{
    const QString &id = ir.IdRegistro();
    if (id == QLatin1String("0000")) {
        // The transaction is opened before the statements are prepared, and it stays open until
        // record 0990 commits it.
        ControleTransacaoDe(*this, QLatin1StringView("0")).startTransaction();
        PreparaTabelasImportacao(ir);
        // When adding, the period exists already, so it is marked as created and periodoPrimeiro
        // returns at once.
        FMovimentoCriado = ExecutandoAdicionar;
        FIdentificacao = getClasseZet(nullptr, ir);
        if (!FIdentificacao)
            FalhaRegistro(ir, QStringLiteral("o registro não tem classe de objeto."));
        // Errors while storing the taxpayer, period or identification are reported on this line.
        m_linha0000 = LinhaArquivo();
        // Pending rows, queued children and flags left by an earlier file are dropped, so they
        // cannot be written into this one.
        f0150Pendente = TPendente();
        f0200Pendente = TPendente();
        m_qtdFilhos0200 = 0;
        fExiste0175 = fExiste0215 = false;
        fExisteNaBase0150 = false;
        return;
    }
    if (id == QLatin1String("0001"))
        return;
    TRegistroDeclarado *ident = Identificacao();
    // From here on the records work on the identification object, which exists only after 0000.
    if (!ident)
        FalhaRegistro(ir, QStringLiteral("o registro veio antes da abertura do arquivo (0000)."));

    // Records that may repeat become items of a list, 0005 and 0030 to 0045 update the
    // identification object itself, and 0100 and 0120 become single child objects. None of them
    // touches the database here.
    if (id == QLatin1String("0002"))
        adicionaNaLista(u"InscricoesSubstitutas", ir);
    else if (id == QLatin1String("0007"))
        adicionaNaLista(u"OutrasInscricoes", ir);
    else if (id == QLatin1String("0020"))
        adicionaNaLista(u"EscrituracoesCentralizadas", ir);
    else if (id == QLatin1String("0025"))
        adicionaNaLista(u"BeneficiosFiscais", ir);
    else if (id == QLatin1String("0005") || id == QLatin1String("0030") || id == QLatin1String("0035")
             || id == QLatin1String("0040") || id == QLatin1String("0045"))
        ident->AtualizaLinha(ir);
    else if (id == QLatin1String("0100") || id == QLatin1String("0120")) {
        std::unique_ptr<TZetReg> filho = getClasseZet(ident, ir);
        if (!filho)
            FalhaRegistro(ir, QStringLiteral("o registro não tem classe de objeto."));
        ident->setFilho(id == QLatin1String("0100") ? u"Contabilista" : u"EmitenteAvulso", std::move(filho));
    } else if (id == QLatin1String("0150")) {
        // The order matters: the period must exist before a row is written for it, and the
        // previous participant must be written before ProcessaRegistro fills the same parameters
        // with the new one. The new row is then marked as pending for its possible 0175.
        periodoPrimeiro();
        conta();
        GravaParticipantePendente(ir);
        ProcessaRegistro(ir);
        f0150Pendente = TPendente{tabelaDoRegistro(ir), LinhaArquivo(), id};
    } else if (id == QLatin1String("0175")) {
        if (!f0150Pendente.tabela)
            FalhaRegistro(ir, QStringLiteral("o registro não pertence a nenhum participante (0150)."));
        ProcessaRegistro(ir);
        fExiste0175 = true;
    } else if (id == QLatin1String("0180")) {
        // The participant has to be stored first, because this record's row refers to its key.
        // Writing it also ends the participant, so a 0175 after this record no longer finds it
        // pending.
        GravaParticipantePendente(ir);
        // On the Prumo road no participant is in the registry to relate the row to.
        if (!(ExecutandoAdicionar && FExecutandoAdicionarPrumo))
            ProcessaRegistro(ir);
    } else if (id == QLatin1String("0200")) {
        periodoPrimeiro();
        // A product ends the run of participants, so the last of them is written here, before the
        // previous product with its queued children.
        GravaParticipantePendente(ir);
        conta();
        GravaProdutoPendente(ir);
        ProcessaRegistro(ir);
        f0200Pendente = TPendente{tabelaDoRegistro(ir), LinhaArquivo(), id};
    } else if (id == QLatin1String("0205")) {
        enfileiraFilho(ir, fIndParamFk0200_0205);
    } else if (id == QLatin1String("0210")) {
        enfileiraFilho(ir, fIndParamFk0200_0210);
    } else if (id == QLatin1String("0215")) {
        // Like 0175, this record completes a row that has not been written yet, so it is refused
        // when no product is pending.
        if (!f0200Pendente.tabela)
            FalhaRegistro(ir, QStringLiteral("o registro não pertence a nenhum item (0200)."));
        ProcessaRegistro(ir);
        fExiste0215 = true;
    } else if (id == QLatin1String("0400") || id == QLatin1String("0450")) {
        // The last participant and the last product may still be waiting when these records begin,
        // so both are written before the new record is processed.
        periodoPrimeiro();
        GravaParticipantePendente(ir);
        GravaProdutoPendente(ir);
        ProcessaRegistro(ir);
        conta();
    } else if (id == QLatin1String("0455") || id == QLatin1String("0460") || id == QLatin1String("0465")
               || id == QLatin1String("0470")) {
        ProcessaRegistro(ir);
    } else if (id == QLatin1String("0990")) {
        // The end of the block. A file without participants, products or the other tables reaches
        // its first periodoPrimeiro here, so its taxpayer and period are still stored. Whatever is
        // pending is written, the transaction is committed and a new one is opened for what
        // follows.
        periodoPrimeiro();
        GravaParticipantePendente(ir);
        GravaProdutoPendente(ir);
        TControleTransacao &c = ControleTransacaoDe(*this, QLatin1StringView("0"));
        c.commitTransaction();
        c.startTransaction();
    }
}

// --- Taxpayer, period and identification ------------------------------------------------------------

TClientDataSet &TImportaBloco0::dataSet(const QString &pNome) const
{
    TDM *dm = DataModule();
    TClientDataSet *cds = dm ? dm->FindClientDataSet(pNome) : nullptr;
    if (!cds)
        throw EImportacao(QStringLiteral("O conjunto de dados \"%1\" não existe no módulo de dados.").arg(pNome));
    if (!cds->Active())
        cds->Open();
    return *cds;
}

// Shows the step and reports whether to go on: false means the user's cancel was seen, and the
// callers then return without raising an error.
bool TImportaBloco0::passo(const QString &pTexto)
{
    NotificaProgresso(pTexto);
    return !ImportacaoCancelada();
}

// Appends one row, lets the object fill it and posts it. The dataset must already be open on the
// right parent row.
void TImportaBloco0::gravaObjeto(const QString &pNomeDataSet, TZetReg &pObjeto)
{
    TClientDataSet &ds = dataSet(pNomeDataSet);
    ds.Append();
    try {
        pObjeto.ResgataDataSet(ds);
        ds.Post();
    } catch (...) {
        // Without the cancel, a failed row would leave the dataset in insert state for the next
        // use; the original error is then raised again.
        if (ds.State() == TDataSetState::dsInsert)
            ds.Cancel();
        throw;
    }
}

// Stores a list of the identification. An absent or empty list succeeds without announcing a step,
// so false has one meaning here: the import was cancelled.
bool TImportaBloco0::gravaLista(const char16_t *pLista, const QString &pPasso, const QString &pNomeDataSet)
{
    const TColecaoZetReg *lista = Identificacao()->Lista(pLista);
    if (!lista || lista->Count() == 0)
        return true;
    if (!passo(pPasso))
        return false;
    for (int i = 0; i < lista->Count(); ++i)
        gravaObjeto(pNomeDataSet, *lista->getItem(i));
    return true;
}

// Stores the taxpayer, then the period, then the identification. Each step needs a key from the
// one before: the period takes the taxpayer's code, and the identification takes the period's
// number. A cancel between steps ends the method without an exception.
void TImportaBloco0::PersisteBloco0(bool FlgEditar, const QString &pPerfilContribuinte, const QString &pPerfilMovimento,
                                    const QString &pObrigatoriedadeMovimento)
{
    TRegistroDeclarado *ident = Identificacao();
    TDM *dm = DataModule();
    if (!ident || !dm)
        throw EImportacao(QStringLiteral("A identificação do arquivo (0000) ou o módulo de dados não foi definido."));
    if (!passo(QStringLiteral("Importando Bloco 0 - Contribuinte")))
        return;
    // With the rewrite left for the end, an existing taxpayer is only looked up: even a post with
    // nothing changed would rewrite its row in a transaction a failed import does not undo.
    if (!AdiaEdicaoContribuinte || !localizaContribuinte())
        PersisteContribuinte(FlgEditar && !AdiaEdicaoContribuinte, pPerfilContribuinte);
    if (!passo(QStringLiteral("Importando Bloco 0 - Movimento")))
        return;
    // The code was set either by localizaContribuinte, when the taxpayer was only looked up, or by
    // PersisteContribuinte.
    PersisteMovimento(FCodContribuinte, pPerfilContribuinte, pPerfilMovimento, pObrigatoriedadeMovimento);
    if (!passo(QStringLiteral("Importando Bloco 0 - Identificação")))
        return;

    // The identification of the new period, with its rows under it; the tree is stored when the
    // identification is posted, last.
    TClientDataSet &cdsIdent = dataSet(QStringLiteral("CdsIdentificacao"));
    // Closing and reopening starts the dataset afresh before the new row is appended.
    cdsIdent.Close();
    cdsIdent.Open();
    cdsIdent.Append();
    try {
        cdsIdent.FieldByName(QStringLiteral("T000_MOVIMENTO")).setAsInteger(Movimento());
        ident->setInteiro(u"IndEntradaDados", 1);
        ident->ResgataDataSet(cdsIdent);
        // Read after the object has filled the row, because the datasets below use it as the
        // second half of their parent key.
        const FbValue sequencial = cdsIdent.FieldByName(kSequencial).Value();
        // The rows under the identification start from none, keyed by the new row.
        for (const char *nome : {"CDSINSCRICOESSUBSTITUTAS", "CdsOutraInscricao", "CdsEscrituracaoCentralizada",
                                 "CdsBeneficioFiscal", "CdsContabilista", "CdsEmitenteAvulso"}) {
            // A dataset missing from the module is passed over here; dataSet raises the error
            // later if there is really a record to store in it.
            TClientDataSet *filho = dm->FindClientDataSet(QLatin1String(nome));
            if (!filho)
                continue;
            filho->Close();
            // The parameters are set by position, the period first and the sequential second, and
            // while the dataset is closed, so that Open selects the rows of the new
            // identification.
            if (filho->Params().Count() >= 2) {
                filho->Params().Items(0).setValue(FbValue(Movimento()));
                filho->Params().Items(1).setValue(sequencial);
            }
            filho->Open();
        }

        // The chain stops at the first cancelled list; the later lists are then not touched and
        // segue stays false.
        bool segue = gravaLista(u"InscricoesSubstitutas", QStringLiteral("Importando Bloco 0 - Inscrições Substitutas"),
                                QStringLiteral("CDSINSCRICOESSUBSTITUTAS"))
            && gravaLista(u"OutrasInscricoes", QStringLiteral("Importando Bloco 0 - Outras Inscrições"),
                          QStringLiteral("CdsOutraInscricao"))
            && gravaLista(u"EscrituracoesCentralizadas", QStringLiteral("Importando Bloco 0 - Escrituração Centralizada"),
                          QStringLiteral("CdsEscrituracaoCentralizada"))
            // The tax benefits are the period's as much when read from a text file as from a capsule.
            && gravaLista(u"BeneficiosFiscais", QStringLiteral("Importando Bloco 0 - Benefício Fiscal"),
                          QStringLiteral("CdsBeneficioFiscal"));
        if (segue)
            if (TZetReg *contabilista = ident->Filho(u"Contabilista")) {
                segue = passo(QStringLiteral("Importando Bloco 0 - Contabilista"));
                if (segue)
                    gravaObjeto(QStringLiteral("CdsContabilista"), *contabilista);
            }
        // When the taxpayer's rewrite is deferred, the accountant is left as well, and
        // ConcluiContribuinte handles both.
        if (segue && !AdiaEdicaoContribuinte) {
            // Starts as true so that, without a CdsContador dataset, the accountant is written
            // only when editing was asked for.
            bool temContador = true;
            if (TClientDataSet *contador = dm->FindClientDataSet(QStringLiteral("CdsContador"))) {
                contador->Close();
                contador->ParamByName(QStringLiteral("CONTRIBUINTE")).setValue(FbValue(FCodContribuinte));
                contador->Open();
                temContador = !contador->IsEmpty();
            }
            // An existing accountant is rewritten only on request, while a taxpayer without one
            // gets it from the file in either case.
            if (FlgEditar || !temContador)
                PersisteContador();
        }
        if (segue)
            if (TZetReg *emitente = ident->Filho(u"EmitenteAvulso")) {
                segue = passo(QStringLiteral("Importando Bloco 0 - Emitente Avulso"));
                if (segue)
                    gravaObjeto(QStringLiteral("CdsEmitenteAvulso"), *emitente);
            }
        if (!segue) {
            // A stop leaves nothing of the identification behind in the datasets.
            cdsIdent.Cancel();
            return;
        }

        // Set after ResgataDataSet filled the row, so these values replace what the object put in
        // the same columns. A null content indicator becomes 0.
        cdsIdent.FieldByName(QStringLiteral("T101_IND_GEF")).setAsInteger(inteiroDe(ident->Valor(u"IndConteudo")));
        TField &esc = cdsIdent.FieldByName(QStringLiteral("T101_IND_ESC"));
        esc.setAsString(ident->Texto(u"IndForma"));
        // A blank or missing form is stored as G, and a blank layout version below as 1.00, so
        // neither column is posted empty.
        if (esc.AsString().trimmed().isEmpty())
            esc.setAsString(QStringLiteral("G"));
        TField &versao = cdsIdent.FieldByName(QStringLiteral("T101_COD_VER_LC"));
        versao.setAsString(ident->Texto(u"IndVersaoLayout"));
        if (versao.AsString().trimmed().isEmpty())
            versao.setAsString(QStringLiteral("1.00"));
        // These columns are reset to null before the post, whatever the object wrote in them.
        for (const char *coluna : {"T101_PRF_ISS", "T101_PRF_ICMS", "T101_PRF_RIDF", "T101_PRF_RUDF", "T101_PRF_LMC",
                                   "T101_PRF_RV", "T101_PRF_RI", "T101_IND_EC", "T101_IND_ISS", "T101_IND_ICMS",
                                   "T101_IND_ST", "T101_IND_RT", "T101_IND_AT", "T101_IND_IPI", "T101_IND_RI"})
            cdsIdent.FieldByName(QLatin1String(coluna)).Clear();
        cdsIdent.Post();
    } catch (...) {
        // Reached also when a child row failed. The identification has not been posted then, and
        // cancelling it drops the new row from the dataset.
        if (cdsIdent.State() == TDataSetState::dsInsert)
            cdsIdent.Cancel();
        throw;
    }
}

// Searches by state registration, ignoring case. On success it sets FCodContribuinte and leaves
// the dataset on the row found, which PersisteContribuinte relies on when it calls Edit. On
// failure both the code and the caller's choice stay as they were.
bool TImportaBloco0::localizaContribuinte()
{
    TClientDataSet &c = dataSet(QStringLiteral("CdsContribuinte"));
    if (!c.Locate(QStringLiteral("IE"), FbValue(Identificacao()->Texto(u"InscricaoEstadual")), loCaseInsensitive))
        return false;
    FCodContribuinte = c.FieldByName(QStringLiteral("CONTRIBUINTE")).AsInteger();
    return true;
}

// Updates the taxpayer of the file or creates it, and leaves its code in FCodContribuinte. The
// data columns are filled when FlagEditar is set or the row is new; otherwise the existing row is
// posted unchanged.
void TImportaBloco0::PersisteContribuinte(bool FlagEditar, const QString &)
{
    TRegistroDeclarado &ident = *Identificacao();
    TClientDataSet &c = dataSet(QStringLiteral("CdsContribuinte"));
    bool editar = FlagEditar;
    bool novo = false;
    if (localizaContribuinte()) {
        c.Edit();
    } else {
        c.Append();
        // A new row has to be filled even if editing was not asked for, or it would be stored
        // without its data.
        editar = true;
        novo = true;
    }
    if (!editando(c))
        return;
    try {
        if (editar) {
            const auto texto = [&](const char *coluna, const char16_t *propriedade) {
                c.FieldByName(QLatin1String(coluna)).setAsString(ident.Texto(propriedade));
            };
            const auto inteiro = [&](const char *coluna, const char16_t *propriedade) {
                c.FieldByName(QLatin1String(coluna)).setAsInteger(inteiroDe(ident.Valor(propriedade)));
            };
            // Null in the file stays null in the registration.
            const auto inteiroOuNulo = [&](const char *coluna, const char16_t *propriedade, const char16_t *mapa,
                                           const char16_t *campo) {
                if (nuloNoMapa(ident, mapa, campo))
                    c.FieldByName(QLatin1String(coluna)).Clear();
                else
                    inteiro(coluna, propriedade);
            };
            texto("NOME_EMPR", u"NomeEmpresarial");
            texto("CPF", u"CPFContribuinte");
            texto("CNPJ", u"CNPJ");
            texto("UF", u"UF");
            texto("IE", u"InscricaoEstadual");
            texto("IM", u"InscricaoMunicipal");
            texto("SUFRAMA", u"Suframa");
            // The file gives Brazil's code; the register keeps the country's name, as for a new
            // taxpayer typed in ("Brasil").
            const QString pais = ident.Texto(u"Pais").trimmed();
            // The flag tells a real number from text, for which toInt gives 0. An empty text, 1058
            // and 01058 all become Brasil, while another code or a country's name is kept as it
            // came.
            bool numero = false;
            const int codigoPais = pais.toInt(&numero);
            c.FieldByName(QStringLiteral("PAIS")).setAsString(pais.isEmpty() || (numero && codigoPais == 1058) ? QStringLiteral("Brasil") : pais);
            texto("FANTASIA", u"NomeFantasia");
            texto("NIRE", u"Nire");
            texto("NOME_RESP", u"NomeResponsavel");
            texto("CPF_RESP", u"CPFResponsavel");
            texto("ENDE", u"Endereco");
            texto("NUM", u"Numero");
            texto("COMPL", u"Complemento");
            texto("BAIRRO", u"Bairro");
            texto("FONE", u"Fone");
            texto("FAX", u"Fax");
            texto("EMAIL", u"Email");
            c.FieldByName(QStringLiteral("CRED")).setAsString(QString());
            inteiro("IND_ISS", u"IndSujeitaISS");
            inteiro("IND_ICMS", u"IndSujeitaICMS");
            inteiro("IND_IPI", u"IndSujeitaIPI");
            inteiro("IND_RI", u"IndExiRegistroInv");
            // The property alone could not tell null from zero, so the field map of the record
            // that carried it is asked: 0000 for the municipality and 0005 for the others.
            inteiroOuNulo("COD_MUN", u"CodigoMunicipio", u"0000", u"COD_MUN");
            inteiroOuNulo("COD_ASSIN", u"CodQualificacaoAss", u"0005", u"COD_ASSIN");
            inteiroOuNulo("CEP", u"CEP", u"0005", u"CEP");
            inteiroOuNulo("CEP_CP", u"CEP_CaixaPostal", u"0005", u"CEP_CP");
            inteiroOuNulo("CP", u"CaixaPostal", u"0005", u"CP");
        }
        c.Post();
    } catch (...) {
        // Takes the dataset out of edit or insert, so that the next use does not post a
        // half-filled row.
        if (editando(c))
            c.Cancel();
        throw;
    }
    // Read after the post so that it is the stored row's code, for a new taxpayer too.
    FCodContribuinte = c.FieldByName(QStringLiteral("CONTRIBUINTE")).AsInteger();
    // The callback runs only for a taxpayer created here and after its row was posted, so it
    // receives the final code.
    if (novo && AoCriarContribuinte)
        AoCriarContribuinte(FCodContribuinte);
}

// Does the part PersisteBloco0 leaves out when AdiaEdicaoContribuinte is set: the taxpayer's
// rewrite and the accountant. It needs the identification of the file still in memory, and it
// follows the same rule for an accountant who is already registered.
void TImportaBloco0::ConcluiContribuinte(bool FlgEditar)
{
    if (!Identificacao() || !DataModule())
        throw EImportacao(QStringLiteral("A identificação do arquivo (0000) ou o módulo de dados não foi definido."));
    PersisteContribuinte(FlgEditar, FPerfilContribuinte);
    bool temContador = true;
    if (TClientDataSet *contador = DataModule()->FindClientDataSet(QStringLiteral("CdsContador"))) {
        contador->Close();
        contador->ParamByName(QStringLiteral("CONTRIBUINTE")).setValue(FbValue(FCodContribuinte));
        contador->Open();
        temContador = !contador->IsEmpty();
    }
    if (FlgEditar || !temContador)
        PersisteContador();
}

// Creates the period row for the taxpayer, makes it the current period and prepares its data
// folder. FMovimentoCriado is false during the work and becomes true at the very end, so
// periodoPrimeiro does not take a failed attempt for a finished one.
void TImportaBloco0::PersisteMovimento(int pCodContribuinte, const QString &pPerfilContribuinte,
                                       const QString &pPerfilMovimento, const QString &pObrigatoriedadeMovimento)
{
    TRegistroDeclarado &ident = *Identificacao();
    TDM &dm = *DataModule();
    FMovimentoCriado = false;
    TClientDataSet &m = dataSet(QStringLiteral("CdsMovimento"));
    try {
        // The reserved number is handed to the data module just for the Append and zeroed on
        // success and on failure, so that a later append elsewhere does not pick it up.
        dm.MovimentoReservado = MovimentoReservado;
        try {
            m.Append();
        } catch (...) {
            dm.MovimentoReservado = 0;
            throw;
        }
        dm.MovimentoReservado = 0;
        const QDate inicio = ident.Valor(u"DataInicial").toDate();
        m.FieldByName(QStringLiteral("CONTRIBUINTE")).setAsInteger(pCodContribuinte);
        m.FieldByName(QStringLiteral("DATA_INICIAL")).setValue(FbValue(inicio));
        m.FieldByName(QStringLiteral("DATA_FINAL")).setValue(FbValue(ident.Valor(u"DataFinal").toDate()));
        // Two digits of the month and four of the year: a start in month 3 gives a text beginning
        // with 03, with the zero kept.
        m.FieldByName(QStringLiteral("PERIODO_FISCAL")).setAsString(inicio.toString(QStringLiteral("MMyyyy")));
        m.FieldByName(QStringLiteral("ARQUIVO_MAG")).setAsString(QStringLiteral("1"));
        m.FieldByName(QStringLiteral("STATUS")).setAsString(QStringLiteral("N"));
        // The purpose code goes through a number to become text, so a null or blank value is
        // stored as 0.
        m.FieldByName(QStringLiteral("DOCUMENTO_SUBSTITUTO"))
            .setAsString(QString::number(inteiroDe(ident.Valor(u"CodigoFinalidade"))));
        m.FieldByName(QStringLiteral("COMMOVIMENTO")).setAsString(QStringLiteral("0"));
        m.FieldByName(QStringLiteral("ALTERA_CADASTRO")).setAsString(QStringLiteral("0"));
        m.FieldByName(QStringLiteral("CODIGO_CONVENIO")).setAsString(QStringLiteral("2"));
        m.FieldByName(QStringLiteral("CODIGO_IDENTIFICACAO_PORTARIA")).setAsString(QStringLiteral("1"));
        m.FieldByName(QStringLiteral("CNPJ_MF")).setAsString(ident.Texto(u"CNPJ"));
        m.FieldByName(QStringLiteral("SALDO_CREDOR_ANTERIOR")).setAsInteger(0);
        m.FieldByName(QStringLiteral("PERIODO_FISCAL_ANTERIOR")).setAsString(QString());
        m.FieldByName(QStringLiteral("CHECKREG")).setAsString(TDM::calcCheck(m));
        m.FieldByName(QStringLiteral("PERFIL_ORIGINAL")).setAsString(pPerfilContribuinte);
        m.FieldByName(QStringLiteral("PERFIL_RESULTANTE")).setAsString(pPerfilMovimento);
        m.FieldByName(QStringLiteral("OBRIGATORIEDADE")).setAsString(pObrigatoriedadeMovimento);
        m.FieldByName(QStringLiteral("CONTRIBUINTE_SUBSTITUTO_NA_UF")).setAsString(QStringLiteral("N"));
        // Set for obligations D and E alone; with other values the column keeps what the Append
        // gave it.
        if (pObrigatoriedadeMovimento == QLatin1String("D") || pObrigatoriedadeMovimento == QLatin1String("E"))
            m.FieldByName(QStringLiteral("POSSUI_INFO_GIAM")).setAsString(QStringLiteral("S"));
        // The before-post handling stamps the checksum of the finished row.
        m.Post();
        // Read after the post and passed to setMovimento, because the identification stored next
        // takes its key from Movimento().
        const int movimento = m.FieldByName(QStringLiteral("MOVIMENTO")).AsInteger();
        setMovimento(movimento);
        // Copies the empty report datasets from the installation folder. A failure here is still
        // inside the try, so the period does not count as created.
        preparaPastaMovimento(dm.Pastas().instalacao,
                              dm.PastaDoMovimento(movimento, m.FieldByName(QStringLiteral("PERIODO_FISCAL")).AsString(),
                                                  ident.Valor(u"DataFinal").toDate()));
    } catch (...) {
        // A failure after the Post finds the dataset no longer editing, so there is nothing left
        // to cancel.
        if (editando(m))
            m.Cancel();
        FMovimentoCriado = false;
        throw;
    }
    // Reloads the application's data of the period, which until now described another one or none.
    dm.ContextoAplicacao()->DadosMovimento().atualizaDados(Movimento());
    FMovimentoCriado = true;
}

// Copies the accountant of the open period's identification to the taxpayer's registry. It reads
// what is in CdsContabilista, so that dataset has to be filled beforehand; when it does not exist
// there is nothing to copy.
void TImportaBloco0::PersisteContador()
{
    TDM &dm = *DataModule();
    TClientDataSet *contabilista = dm.FindClientDataSet(QStringLiteral("CdsContabilista"));
    if (!contabilista)
        return;
    if (!contabilista->Active())
        contabilista->Open();
    TClientDataSet *contador = dm.FindClientDataSet(QStringLiteral("CdsContador"));
    TClientDataSet &contribuinte = dataSet(QStringLiteral("CdsContribuinte"));
    // Repositions the taxpayer only if the dataset stands on another row, because that row is
    // edited and posted below.
    if (contribuinte.FieldByName(QStringLiteral("CONTRIBUINTE")).AsInteger() != FCodContribuinte)
        contribuinte.Locate(QStringLiteral("CONTRIBUINTE"), FbValue(FCodContribuinte));
    if (contador) {
        // An old filter could hide the stored accountant and make IsEmpty true, and the loop would
        // then append a second one.
        contador->setFiltered(false);
        contador->setFilter(QString());
        contador->Close();
        contador->ParamByName(QStringLiteral("CONTRIBUINTE")).setValue(FbValue(FCodContribuinte));
        contador->Open();
    }
    const int movimento = dm.MovimentoAberto();
    const auto texto = [&](const char *coluna) { return contabilista->FieldByName(QLatin1String(coluna)).AsString(); };
    bool copiou = false;
    try {
        for (contabilista->First(); !contabilista->Eof(); contabilista->Next()) {
            // Skips rows of other periods. Without a CdsContador dataset every row is skipped, so
            // copiou stays false and nothing is applied.
            if (contabilista->FieldByName(QStringLiteral("T000_MOVIMENTO")).AsInteger() != movimento || !contador)
                continue;
            copiou = true;
            // The taxpayer enters edit state at the first copied row and is posted once, after the
            // accountant's changes were applied.
            if (!editando(contribuinte))
                contribuinte.Edit();
            // Decided again for each row: the first may append, and a second row of the same
            // period then finds the dataset no longer empty and edits instead.
            if (contador->IsEmpty())
                contador->Append();
            else
                contador->Edit();
            const auto copia = [&](const char *destino, const char *origem) {
                contador->FieldByName(QLatin1String(destino)).setAsString(texto(origem));
            };
            // Blank numbers leave what the accountant record had.
            const auto numero = [&](const char *destino, const char *origem) {
                const QString v = texto(origem).trimmed();
                if (!v.isEmpty())
                    contador->FieldByName(QLatin1String(destino)).setAsInteger(v.toInt());
            };
            copia("NOME", "T108_NOME");
            contador->FieldByName(QStringLiteral("COD_ASSIN"))
                .setAsInteger(contabilista->FieldByName(QStringLiteral("T108_COD_ASSIN")).AsInteger());
            copia("CPF", "T108_CPF");
            copia("CRC", "T108_CRC");
            const QString uf = texto("T108_UF");
            // A blank state is replaced by DV, so the column is not left empty.
            contador->FieldByName(QStringLiteral("UF")).setAsString(uf.trimmed().isEmpty() ? QStringLiteral("DV") : uf);
            copia("COD_MUN", "T108_COD_MUN");
            numero("CEP", "T108_CEP");
            copia("ENDERECO", "T108_END");
            copia("NUM", "T108_NUM");
            copia("COMPL", "T108_COMPL");
            copia("BAIRRO", "T108_BAIRRO");
            numero("CEP_CP", "T108_CEP_CP");
            numero("CP", "T108_CP");
            copia("FONE", "T108_FONE");
            copia("FAX", "T108_FAX");
            copia("EMAIL", "T108_EMAIL");
            contador->Post();
        }
        // Posting changed the dataset in memory; this sends the changes to the database. The -1
        // sets no limit on errors, so they come back as a count, and a count above 0 is turned
        // into an exception with the recorded message.
        if (copiou && contador && contador->ApplyUpdates(-1) > 0)
            throw EDatabaseError(QStringLiteral("Erro na atualização de \"%1\": %2")
                                     .arg(contador->Name(), dm.UpdateErrorRecord().MessageError));
        if (editando(contribuinte))
            contribuinte.Post();
    } catch (...) {
        // Either dataset may be the one still editing, depending on where the failure came, so
        // they are tested and cancelled separately before the error goes on.
        if (contador && editando(*contador))
            contador->Cancel();
        if (editando(contribuinte))
            contribuinte.Cancel();
        throw;
    }
}

} // namespace tavir
