/*
 * Keeps the records of block F as trees of objects and writes each tree once a later record shows
 * that it is complete. TrataRegBlocoF is the way in: the pending lists own the trees, children
 * hang from the FUlt pointers into them, and the PersisteSql methods clear those pointers before
 * the trees are freed. F020, F200 and F250 take another path, merged into a lent identification
 * object that reaches the database in one UPDATE. F001 has to come first, as it renews the
 * transaction, and F990 last, as it writes what is still pending and commits.
 */
#include "import/importa_bloco_f.h"

#include "import/apoio_importacao.h"
#include "import/controle_transacao.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/params.h"
#include "platform/firebird/fb_error.h"
#include "records/base/campo_classe_zet.h"
#include "records/base/colecao_zet_reg.h"
#include "records/base/fabrica_registros.h"
#include "records/base/registro_declarado.h"
#include "rules/interface_registro.h"

namespace tavir {

namespace {

// Has to match the parameter name written out in the WHERE clause of AtualizaIdentificacao.
const QString kMovimento = QStringLiteral("T000_MOVIMENTO");

// The unchecked cast holds because the parents passed here were made by novo, which refuses an
// object of another class.
TRegistroDeclarado &declarado(TZetReg &r) { return static_cast<TRegistroDeclarado &>(r); }

} // namespace

TImportaBlocoF::TImportaBlocoF() = default;

TImportaBlocoF::~TImportaBlocoF() = default;

TControleTransacao &TImportaBlocoF::transacao() const
{
    return ControleTransacaoDe(*this, QLatin1StringView("F"));
}

// Used at F001 and when one kind of tree gives way to the next: the kinds already written are
// committed, so a later failure cannot roll them back.
void TImportaBlocoF::iniciaTransacao()
{
    transacao().commitTransaction();
    transacao().startTransaction();
}

// Used between two trees of the same kind; a change of kind goes through iniciaTransacao, which
// commits outright.
void TImportaBlocoF::contaTransacao()
{
    transacao().executeTransaction();
}

// Builds the object for the current line, with a null parent for the top records. A factory error,
// a null result and an object of another class all end as a failure of this record, so callers get
// an object they can use without checking.
std::unique_ptr<TZetReg> TImportaBlocoF::novo(TZetReg *pPai, TInterfaceRegistro &pInterfaceRegistro)
{
    std::unique_ptr<TZetReg> r;
    try {
        r = TFabricaRegistros::instancia().cria(pPai, pInterfaceRegistro);
    } catch (const TavirError &e) {
        FalhaRegistro(pInterfaceRegistro, e.message());
    }
    if (!r || !dynamic_cast<TRegistroDeclarado *>(r.get()))
        FalhaRegistro(pInterfaceRegistro, QStringLiteral("O registro não tem classe que o guarde."));
    // Taken now because the tree is written later, when the reader already stands on another
    // record.
    r->setNumLinha(int(LinhaArquivo()));
    return r;
}

TZetReg &TImportaBlocoF::exigePai(TZetReg *pPai, const char *pPaiId, const TInterfaceRegistro &pInterfaceRegistro) const
{
    // A child out of order would hang from nothing, or from a tree already written.
    if (!pPai)
        FalhaRegistro(pInterfaceRegistro, QStringLiteral("O registro não está sob um registro %1 do bloco ainda não gravado.")
                                              .arg(QLatin1String(pPaiId)));
    return *pPai;
}

// Passes the child to the list of that name in its parent. The name is looked up at run time, so
// one the parent's class does not have is reported here instead of being followed as a null
// pointer.
void TImportaBlocoF::adicionaFilho(TZetReg &pPai, const char16_t *pLista, std::unique_ptr<TZetReg> pFilho,
                                   const TInterfaceRegistro &pInterfaceRegistro)
{
    TColecaoZetReg *lista = declarado(pPai).Lista(pLista);
    if (!lista)
        FalhaRegistro(pInterfaceRegistro, QStringLiteral("O registro pai não tem a lista %1.").arg(QString::fromUtf16(pLista)));
    try {
        lista->Add(pFilho);
    } catch (const TavirError &e) {
        FalhaRegistro(pInterfaceRegistro, e.message());
    }
}

// Each top record first writes the pending tree of the kind before it, then the pending one of its
// own kind, so a list holds at most one tree here. With F205, F210, F210, F255, the first F210
// writes the pump and commits, the second writes the first fuel and goes through contaTransacao,
// and F255 writes the second fuel and commits.
void TImportaBlocoF::TrataRegBlocoF(TInterfaceRegistro &pInterfaceRegistro)
{
    const QString &id = pInterfaceRegistro.IdRegistro();
    if (id == QLatin1String("F001")) {
        iniciaTransacao();
        // Each file's block merges into the identification object lent for that file only.
        FIdentificacao = nullptr;
        return;
    }
    if (id == QLatin1String("F020") || id == QLatin1String("F200") || id == QLatin1String("F250")) {
        // The object is owned elsewhere and must already be filled in, since these records only
        // add indicators to it.
        auto *identificacao = dynamic_cast<TRegistroDeclarado *>(FIdentificacaoPai);
        if (!identificacao || !identificacao->Completo())
            FalhaRegistro(pInterfaceRegistro, QStringLiteral("A identificação do período (registro 0000) não foi lida antes do bloco F."));
        // A non-null pointer is also what tells AtualizaIdentificacao that the block brought
        // indicators.
        FIdentificacao = identificacao;
        if (!identificacao->AtualizaLinha(pInterfaceRegistro))
            FalhaRegistro(pInterfaceRegistro, QStringLiteral("A identificação do período não recebe este registro."));
        return;
    }
    if (id == QLatin1String("F025")) {
        if (!FlstSolicitacaoImpressao.empty()) {
            PersisteSqlF025();
            contaTransacao();
        }
        FlstSolicitacaoImpressao.push_back(novo(nullptr, pInterfaceRegistro));
        FUltSolicitacaoImpressao = FlstSolicitacaoImpressao.back().get();
        FUltDocumentoSolicitado = nullptr;
        return;
    }
    if (id == QLatin1String("F030")) {
        TZetReg &pai = exigePai(FUltSolicitacaoImpressao, "F025", pInterfaceRegistro);
        auto r = novo(&pai, pInterfaceRegistro);
        // The address is taken before the move empties r, and becomes the current parent only
        // after the list has accepted the object; a refused child leaves the earlier parent in
        // place.
        TZetReg *feito = r.get();
        adicionaFilho(pai, u"DocumentoSolicitado", std::move(r), pInterfaceRegistro);
        FUltDocumentoSolicitado = feito;
        return;
    }
    if (id == QLatin1String("F035")) {
        TZetReg &pai = exigePai(FUltDocumentoSolicitado, "F030", pInterfaceRegistro);
        adicionaFilho(pai, u"DocumentoLiberado", novo(&pai, pInterfaceRegistro), pInterfaceRegistro);
        return;
    }
    if (id == QLatin1String("F205")) {
        // Only the kind just before is looked at. If a file goes from F025 straight to F210, the
        // authorisation stays pending until F990.
        if (!FlstSolicitacaoImpressao.empty()) {
            PersisteSqlF025();
            iniciaTransacao();
        }
        if (!FlstCadastroBomba.empty()) {
            PersisteSqlF205();
            contaTransacao();
        }
        FlstCadastroBomba.push_back(novo(nullptr, pInterfaceRegistro));
        return;
    }
    if (id == QLatin1String("F210")) {
        if (!FlstCadastroBomba.empty()) {
            PersisteSqlF205();
            iniciaTransacao();
        }
        if (!FlstCombustivel.empty()) {
            PersisteSqlF210();
            contaTransacao();
        }
        FlstCombustivel.push_back(novo(nullptr, pInterfaceRegistro));
        FUltCombustivel = FlstCombustivel.back().get();
        FUltCombustivelMovimentacao = nullptr;
        FUltTanqueMovimentacao = nullptr;
        return;
    }
    if (id == QLatin1String("F215")) {
        TZetReg &pai = exigePai(FUltCombustivel, "F210", pInterfaceRegistro);
        auto r = novo(&pai, pInterfaceRegistro);
        TZetReg *feito = r.get();
        adicionaFilho(pai, u"CombustivelMovimentacao", std::move(r), pInterfaceRegistro);
        FUltCombustivelMovimentacao = feito;
        // The earlier tank is still alive in the same tree, so without this reset an F225 straight
        // after a new F215 would be hung from the tank of the previous movement instead of being
        // refused.
        FUltTanqueMovimentacao = nullptr;
        return;
    }
    if (id == QLatin1String("F220")) {
        TZetReg &pai = exigePai(FUltCombustivelMovimentacao, "F215", pInterfaceRegistro);
        auto r = novo(&pai, pInterfaceRegistro);
        TZetReg *feito = r.get();
        adicionaFilho(pai, u"TanqueMovimentacao", std::move(r), pInterfaceRegistro);
        FUltTanqueMovimentacao = feito;
        return;
    }
    if (id == QLatin1String("F225") || id == QLatin1String("F230")) {
        TZetReg &pai = exigePai(FUltTanqueMovimentacao, "F220", pInterfaceRegistro);
        adicionaFilho(pai, id == QLatin1String("F225") ? u"TanqueEntrada" : u"Encerrante", novo(&pai, pInterfaceRegistro),
                      pInterfaceRegistro);
        return;
    }
    if (id == QLatin1String("F255")) {
        if (!FlstCombustivel.empty()) {
            PersisteSqlF210();
            iniciaTransacao();
        }
        if (!FlstVeiculoMovimentacao.empty()) {
            PersisteSqlF255();
            contaTransacao();
        }
        FlstVeiculoMovimentacao.push_back(novo(nullptr, pInterfaceRegistro));
        return;
    }
    if (id == QLatin1String("F990")) {
        // There may be a pending tree of several kinds at once, so each list is checked by itself.
        if (!FlstSolicitacaoImpressao.empty())
            PersisteSqlF025();
        if (!FlstCadastroBomba.empty())
            PersisteSqlF205();
        if (!FlstCombustivel.empty())
            PersisteSqlF210();
        if (!FlstVeiculoMovimentacao.empty())
            PersisteSqlF255();
        // Runs before the commit, so the indicators go in the same transaction as the last trees.
        AtualizaIdentificacao();
        transacao().commitTransaction();
    }
}

void TImportaBlocoF::persiste(Lista &pLista, const std::vector<TRamoGravacao> &pRamos)
{
    // Every tree of the list goes, written or not.
    m_gravacao.GravaEDescarta(Conexao(), Contexto(), pLista, pRamos, Movimento());
}

void TImportaBlocoF::PersisteSqlF025()
{
    static const std::vector<TRamoGravacao> ramos{{u"DocumentoSolicitado", {{u"DocumentoLiberado"}}}};
    // Cleared before the write, because the trees are freed even when it throws and the pointers
    // would then refer to freed objects.
    FUltSolicitacaoImpressao = nullptr;
    FUltDocumentoSolicitado = nullptr;
    persiste(FlstSolicitacaoImpressao, ramos);
}

void TImportaBlocoF::PersisteSqlF205()
{
    // These objects are written without children, hence the empty branch list.
    persiste(FlstCadastroBomba, {});
}

void TImportaBlocoF::PersisteSqlF210()
{
    // Receipts first, then the nozzle readings, whatever order they were read in.
    static const std::vector<TRamoGravacao> ramos{
        {u"CombustivelMovimentacao", {{u"TanqueMovimentacao", {{u"TanqueEntrada"}, {u"Encerrante"}}}}}};
    FUltCombustivel = nullptr;
    FUltCombustivelMovimentacao = nullptr;
    FUltTanqueMovimentacao = nullptr;
    persiste(FlstCombustivel, ramos);
}

void TImportaBlocoF::PersisteSqlF255()
{
    persiste(FlstVeiculoMovimentacao, {});
}

// Gathers the columns given by the three maps into one parameter set, then updates the row of the
// current period with a single statement. Without a merged record it returns before touching the
// database.
void TImportaBlocoF::AtualizaIdentificacao()
{
    auto *identificacao = dynamic_cast<TRegistroDeclarado *>(FIdentificacao);
    if (!identificacao)
        return;
    const QString f990 = QStringLiteral("F990");
    TTabela *tabela = Contexto() ? Contexto()->Tabelas().getTabelaByName(identificacao->Classe().Tabela) : nullptr;
    if (!tabela)
        FalhaRegistro(f990, QStringLiteral("A tabela %1 não está no leiaute.").arg(identificacao->Classe().Tabela));
    // Each column once, with the value of the last map that gives it one (a value, or a default);
    // a column no map gives a value keeps what the row holds.
    TParams valores;
    QStringList colunas;
    try {
        // The order decides who wins: if F020 gives a column 0 and F250 gives the same column 1,
        // the parameter is overwritten and the column still appears once in the SET list.
        for (const char16_t *id : {u"F020", u"F200", u"F250"}) {
            const TColecaoCampos *mapa = identificacao->InfoCampos(id);
            if (!mapa)
                continue;
            TParams doMapa;
            identificacao->ResgataParametros(doMapa, *tabela, id);
            for (int i = 0; i < mapa->Count(); ++i) {
                const TCampoClasseZet &e = *mapa->getCampo(i);
                // A null field with a default is still written; only one with neither is left out,
                // so it cannot erase what the row holds.
                if (e.IsNull() && e.textoValorPadrao().isEmpty())
                    continue;
                const TParam *p = doMapa.FindParam(e.NomeCampoDS());
                if (!p)
                    continue;
                // Column names are joined into the statement text, where a parameter cannot stand;
                // the values are bound.
                if (!nomeSQLValido(e.NomeCampoDS()))
                    FalhaRegistro(f990, QStringLiteral("Nome inválido para a base de dados: \"%1\".").arg(e.NomeCampoDS()));
                TParam *alvo = valores.FindParam(e.NomeCampoDS());
                if (!alvo) {
                    alvo = &valores.CreateParam(e.NomeCampoDS());
                    colunas.append(e.NomeCampoDS());
                }
                alvo->setDataType(p->DataType());
                alvo->setValue(p->Value());
            }
        }
        // A SET list without columns would not be valid SQL, so nothing is executed.
        if (colunas.isEmpty() || !nomeSQLValido(tabela->NomeCompleto()))
            return;
        QStringList atribuicoes;
        for (const QString &c : colunas)
            atribuicoes.append(c + QStringLiteral(" = :") + c);
        m_gravacao.setConexao(Conexao());
        TransacaoDaImportacao(Conexao());
        // The row of the period being imported, whatever row a dataset stands on.
        TSQLDataSet &atualiza = m_gravacao.Atualizacao();
        atualiza.Close();
        atualiza.setCommandText(QStringLiteral("UPDATE ") + tabela->NomeCompleto() + QStringLiteral(" SET ") +
                                atribuicoes.join(QStringLiteral(", ")) +
                                QStringLiteral(" WHERE T000_MOVIMENTO = :T000_MOVIMENTO"));
        for (const QString &c : colunas) {
            const TParam &p = *valores.FindParam(c);
            TParam &alvo = atualiza.ParamByName(c);
            alvo.setDataType(p.DataType());
            alvo.setValue(p.Value());
        }
        atualiza.ParamByName(kMovimento).setDataType(TFieldType::ftInteger);
        atualiza.ParamByName(kMovimento).setAsInteger(Movimento());
        // No row touched means the period has no identification row, and the indicators would be
        // lost without notice.
        if (atualiza.ExecSQL() == 0)
            FalhaRegistro(f990, QStringLiteral("O período %1 não tem a linha de identificação em que os indicadores do bloco F "
                                               "são gravados.")
                                    .arg(Movimento()));
    } catch (const EImportacaoRegistro &) {
        // Already names its record, so it goes on unchanged instead of being wrapped again by the
        // handler below.
        throw;
    } catch (const TavirError &e) {
        FalhaRegistro(f990, e.message());
    }
}

} // namespace tavir
