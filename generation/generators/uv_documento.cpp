/*
 * Generates a document's records from a declarative definition, a tree of nodes that give record
 * ids and, for most, a dataset. geraDocumento resets the run, loads the document's row into a
 * record object, offers it for writing and goes down the tree: geraDependentes visits the nodes,
 * geraNo walks a node's rows, and geraLinha writes one row and recurses into its children.
 * Dependent rows come from the stream chosen by iniciaExecucao or else from datasets. Objects are
 * cached by node address, so a definition has to stay in place while its generators live.
 */
#include "generation/generators/uv_documento.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consulta.h"
#include "database/datamodules/dm_manutencao.h"
#include "generation/leitura_fluxo.h"
#include "generation/registros_gerados.h"
#include "platform/dataset/data_set.h"
#include "platform/errors/errors.h"
#include "records/base/classe_registro.h"
#include "records/base/registro_declarado.h"

#include <QHash>

#include <string>

namespace tavir {

namespace {

// A definition's record id as a text over its static characters: nothing copied per line.
QString idDe(const char16_t *pId)
{
    // The QString borrows the characters, so pId must be a null-terminated text that outlives the
    // result and its copies, as a string literal does.
    return QString::fromRawData(reinterpret_cast<const QChar *>(pId), qsizetype(std::char_traits<char16_t>::length(pId)));
}

} // namespace

TuvDocumento::TuvDocumento(TContextoZET *pContexto, const TDefinicaoGerador &pDefinicao)
    : TUtilValidacao(pContexto), m_definicao(pDefinicao)
{
}

TuvDocumento::~TuvDocumento() = default;

TClasseUtilValidacao TuvDocumento::classeDe(const TDefinicaoGerador &pDefinicao)
{
    // Both lambdas hold this pointer and not a copy, so the definition has to outlive the class
    // record; a temporary would leave them dangling.
    const TDefinicaoGerador *d = &pDefinicao;
    TClasseUtilValidacao c;
    c.nome = QString::fromUtf16(d->nome);
    c.Create = [d](TContextoZET *ctx) -> std::unique_ptr<TUtilValidacao> { return std::make_unique<TuvDocumento>(ctx, *d); };
    c.CreatePar = [d](TContextoZET *ctx, const QString &v) -> std::unique_ptr<TUtilValidacao> {
        auto g = std::make_unique<TuvDocumento>(ctx, *d);
        g->setValorCriacao(v);
        return g;
    };
    return c;
}

std::vector<TClasseUtilValidacao> TuvDocumento::classesDe(std::span<const TDefinicaoGerador> pTabela)
{
    std::vector<TClasseUtilValidacao> c;
    c.reserve(pTabela.size());
    for (const TDefinicaoGerador &d : pTabela)
        c.push_back(classeDe(d));
    return c;
}

const TClasseUtilValidacao *TuvDocumento::classeDoId(std::span<const TDefinicaoGerador> pTabela,
                                                     const std::vector<TClasseUtilValidacao> &pClasses, const QString &pIdRegistro)
{
    // Entry i of pClasses must have been made from definition i, as classesDe does. Definitions
    // without an id are skipped and the first match wins. The result points into pClasses, so that
    // vector must not be resized while the pointer is in use.
    for (size_t i = 0; i < pTabela.size() && i < pClasses.size(); ++i)
        if (pTabela[i].id && pIdRegistro == QString::fromUtf16(pTabela[i].id))
            return &pClasses[i];
    return nullptr;
}

const TClasseRegistro *TuvDocumento::classeDoDataSet(const QString &pNomeDataSet)
{
    // Built once, on the first call, so classes added to the catalogue later are not found. Names
    // are matched without regard to case, and when two classes share a dataset the first one in
    // the catalogue is kept.
    static const QHash<QString, const TClasseRegistro *> indice = [] {
        QHash<QString, const TClasseRegistro *> h;
        for (const auto &c : TCatalogoClasses::instancia().classes())
            if (!c->DataSet.isEmpty() && !h.contains(c->DataSet.toUpper()))
                h.insert(c->DataSet.toUpper(), c.get());
        return h;
    }();
    return indice.value(pNomeDataSet.toUpper(), nullptr);
}

TDataSet *TuvDocumento::DataSetDoc()
{
    // Upper-cased once: the modules look their datasets up by the upper-cased name, and an
    // upper-case text is upper-cased without a copy.
    if (m_nomeDocMaiusculo.isEmpty())
        m_nomeDocMaiusculo = nomeCds(m_definicao.dataSet).toUpper();
    const QString &nome = m_nomeDocMaiusculo;
    TDataSet *editado = nullptr;
    if (m_definicao.moduloEdicao == TModuloEdicao::Manutencao)
        editado = DMManutencao ? DMManutencao->FindClientDataSet(nome) : nullptr;
    else
        editado = DM ? DM->FindComponent(nome) : nullptr;
    // A dataset in edit takes precedence over the one of the query module. editado is null here
    // when the module or the dataset is not there.
    if (emEdicao(editado))
        return editado;
    TDMConsulta *consulta = Consulta();
    return consulta ? consulta->FindDataSet(nome) : nullptr;
}

std::unique_ptr<TZetReg> TuvDocumento::gerarClasseZet(bool pGerarInicioFimBloco)
{
    return geraDocumento(m_definicao, pGerarInicioFimBloco);
}

void TuvDocumento::iniciaExecucao()
{
    // The lines of an earlier run are dropped, so the list starts empty for this document.
    m_lista->Clear();
    // Where this run reads is decided once, before the first line.
    m_dataSets.reset();
    m_fluxoDaVez = fluxoAtivo();
}

std::unique_ptr<TZetReg> TuvDocumento::geraDocumento(const TDefinicaoGerador &pDefinicao, bool pGerarInicioFimBloco)
{
    iniciaExecucao();
    const QChar bloco(pDefinicao.bloco);
    if (pGerarInicioFimBloco) {
        adicionaAberturaBloco(bloco, QLatin1Char('0'));
        // The header record needs both the block frame and a cabecalho; a document generated
        // without the frame goes straight to its row.
        if (pDefinicao.cabecalho)
            gerarRegistroIdentificacao(QString::fromUtf16(pDefinicao.cabecalho));
    }
    TDataSet *linha = linhaDocumento();
    if (!linha)
        throw EDatabaseError(QStringLiteral("Conjunto de dados cds%1 não encontrado.").arg(QString::fromUtf16(pDefinicao.dataSet)));
    abreDataSet(linha);
    const TClasseRegistro *classe = classeDaLinha(*linha);
    if (!classe)
        throw EDatabaseError(QStringLiteral("Classe de registro do conjunto de dados %1 não encontrada.").arg(linha->Name()));
    // The object handed back after the last document is made again from this row, when it can be.
    std::unique_ptr<TZetReg> objeto = std::move(m_documentoDevolvido);
    auto *reusado = dynamic_cast<TRegistroDeclarado *>(objeto.get());
    // A new object is built in three cases: nothing usable was handed back, its class differs from
    // this row's, or the reload is refused.
    if (!reusado || &reusado->Classe() != classe || !reusado->RecarregaDoDataSet(nullptr, *linha))
        objeto = criaRegistroDoDataSet(*classe, nullptr, *linha);
    auto &doc = static_cast<TRegistroDeclarado &>(*objeto);
    // These nodes are written before the document has been tested, so they take their parent as
    // admitted, and they see it before preparo has run on it.
    geraDependentes(pDefinicao.antes, doc, *linha, true);
    if (pDefinicao.preparo)
        pDefinicao.preparo(*this, doc);
    if (pDefinicao.preparoDocumento)
        pDefinicao.preparoDocumento(*this, doc, *linha);
    // Without an id the document writes no record of its own, and its dependents are treated as
    // being under an admitted parent.
    bool admitido = true;
    if (pDefinicao.id)
        admitido = gerarRegistro(doc, idDe(pDefinicao.id));
    geraDependentes(pDefinicao.dependentes, doc, *linha, admitido);
    if (pGerarInicioFimBloco)
        adicionaFechamentoBloco(bloco);
    return objeto;
}

void TuvDocumento::gerarRegistroIdentificacao(const QString &pIdRegistro)
{
    const TClasseUtilValidacao *c = TUtilValidacao::getUtilValidacao(QStringLiteral("0000"));
    if (!c)
        return;
    // The fresh generator chooses the identification's dataset; its own lines are block 0's, so
    // the object is built from the row alone.
    std::unique_ptr<TUtilValidacao> ident = c->Create(fContexto);
    TDataSet *linha = ident->DataSetDoc();
    if (!linha)
        throw EDatabaseError(QStringLiteral("Conjunto de dados cdsIdentificacao não encontrado."));
    if (!linha->Active())
        linha->Open();
    const TClasseRegistro *classe = classeDoDataSet(linha->Name());
    // With no class or no row the header record is silently left out, whereas a dataset that
    // cannot be found raises the error above.
    if (!classe || linha->IsEmpty())
        return;
    std::unique_ptr<TZetReg> objeto = criaRegistroDoDataSet(*classe, nullptr, *linha);
    gerarRegistro(static_cast<TRegistroDeclarado &>(*objeto), pIdRegistro);
}

void TuvDocumento::percorreLinhas(const QString &pDataSet, const TDataSet *pLinhaPai, const std::function<void(TDataSet &)> &pPorLinha)
{
    percorreLinhasCds(QStringLiteral("cds") + pDataSet, pLinhaPai, pPorLinha);
}

const QString &TuvDocumento::nomeCds(const char16_t *pDataSet)
{
    auto it = m_nomesCds.find(pDataSet);
    if (it == m_nomesCds.end())
        it = m_nomesCds.insert(pDataSet, QStringLiteral("cds") + QString::fromUtf16(pDataSet));
    return *it;
}

const TClasseRegistro *TuvDocumento::classeDaLinha(const TDataSet &pLinha)
{
    auto it = m_classes.constFind(&pLinha);
    // A class that was not found is stored as null and looked up again next time; only a found one
    // is served from the cache.
    if (it != m_classes.constEnd() && *it)
        return *it;
    const TClasseRegistro *classe = classeDoDataSet(pLinha.Name());
    m_classes.insert(&pLinha, classe);
    return classe;
}

void TuvDocumento::percorreLinhasCds(const QString &nome, const TDataSet *pLinhaPai, const std::function<void(TDataSet &)> &pPorLinha)
{
    // The stream is given the parent row to work with. The dataset path below does not use
    // pLinhaPai and walks the rows that the dataset itself presents.
    if (TLeituraFluxo *fluxo = m_fluxoDaVez) {
        fluxo->percorre(nome, pLinhaPai, pPorLinha);
        return;
    }
    if (!m_dataSets)
        m_dataSets = std::make_unique<TuvDataSets>(obtemDataSets());
    // The "cds" prefix is taken off again: "cdsInventarioDetalhe" becomes "InventarioDetalhe".
    const QString pDataSet = nome.mid(3);
    TDataSet *ds = m_dataSets->DataSet(pDataSet);
    if (!ds)
        throw EDatabaseError(QStringLiteral("Conjunto de dados %1 não encontrado.").arg(nome));
    gerarRegistrosFilhos(ds, [&] { pPorLinha(*ds); });
}

void TuvDocumento::geraDependentes(const std::vector<TNoGeracao> &pNos, TRegistroDeclarado &pObjeto, const TDataSet &pLinha,
                                   bool pAdmitido)
{
    for (const TNoGeracao &no : pNos)
        geraNo(no, pObjeto, pLinha, pAdmitido);
}

void TuvDocumento::geraNo(const TNoGeracao &pNo, TRegistroDeclarado &pPai, const TDataSet &pLinhaPai, bool pPaiAdmitido)
{
    // Only nodes with this flag depend on the parent's admission; the others are still generated
    // under a refused parent.
    if (pNo.soComPaiAdmitido && !pPaiAdmitido)
        return;
    if (!pNo.dataSet) {
        // A further record of the parent's own object (C305, 0175...).
        if (pNo.condicao && !pNo.condicao(*this, pPai, pLinhaPai))
            return;
        if (pNo.preparo)
            pNo.preparo(*this, pPai);
        const bool admitido = gerarRegistro(pPai, idDe(pNo.id));
        geraDependentes(pNo.filhos, pPai, pLinhaPai, admitido);
        return;
    }
    // What each row needs, reached through one reference: the row's callable is then small enough
    // to be kept without an allocation per node and parent row.
    struct TPasso
    {
        TuvDocumento &gerador;
        const TNoGeracao &no;
        TRegistroDeclarado *pai;
        bool escrito;
    } passo{*this, pNo, pNo.doPeriodo ? nullptr : &pPai, false};
    // A doPeriodo node, such as J900 under J005, gets neither the parent object nor the parent
    // row.
    percorreLinhasCds(nomeCds(pNo.dataSet), pNo.doPeriodo ? nullptr : &pLinhaPai, [&passo](TDataSet &linha) {
        if (passo.no.unico && passo.escrito)
            return;
        // geraLinha stands first because || would otherwise skip it once escrito is true. With
        // three rows of which only the first fails its condition, escrito goes false, true, true;
        // under unico the third row is not generated.
        passo.escrito = passo.gerador.geraLinha(passo.no, passo.pai, linha) || passo.escrito;
    });
}

bool TuvDocumento::geraLinha(const TNoGeracao &pNo, TRegistroDeclarado *pPai, TDataSet &pLinha)
{
    const TClasseRegistro *classe = classeDaLinha(pLinha);
    if (!classe)
        throw EDatabaseError(QStringLiteral("Classe de registro do conjunto de dados %1 não encontrada.").arg(pLinha.Name()));
    // One object per node, made again from each row: the node's rows build no object each.
    std::unique_ptr<TZetReg> &objeto = m_objetosDosNos[&pNo];
    auto *reusado = dynamic_cast<TRegistroDeclarado *>(objeto.get());
    if (!reusado || &reusado->Classe() != classe || !reusado->RecarregaDoDataSet(pPai, pLinha))
        objeto = criaRegistroDoDataSet(*classe, pPai, pLinha);
    auto &obj = static_cast<TRegistroDeclarado &>(*objeto);
    // The condition sees the loaded row before preparo has run, and a refusal drops the row
    // together with its whole subtree.
    if (pNo.condicao && !pNo.condicao(*this, obj, pLinha))
        return false;
    if (pNo.preparo)
        pNo.preparo(*this, obj);
    const bool admitido = gerarRegistro(obj, idDe(pNo.id));
    // The children have map entries of their own, so the recursion does not overwrite the object
    // they use as parent.
    geraDependentes(pNo.filhos, obj, pLinha, admitido);
    // True means that the condition passed, even if gerarRegistro did not admit the record, so
    // such a row still uses up a unico node.
    return true;
}

} // namespace tavir
