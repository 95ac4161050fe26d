/*
 * Builds the text of one block: opening record, lines of the block's record generators, closing
 * record. gerarBloco drives it, and gerarRegistrosClasse runs one generator at a time, copying
 * that generator's own list into m_lista after each document. The opening record is held back
 * until there is a line to follow it, with fRegistroAberturaGerado keeping it single. Block 0 puts
 * record 0000 ahead of its opening record, while block 9 replaces the whole frame because it
 * counts what the earlier blocks wrote. It must therefore run last over the same layout context.
 */
#include "generation/uv_bloco.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consulta.h"
#include "generation/generators/geradores_bloco_0.h"
#include "generation/leitura_fluxo.h"
#include "generation/registros_gerados.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "periods/matriz_obrigatoriedade.h"
#include "platform/dataset/data_set.h"
#include "platform/errors/errors.h"
#include "records/base/campo_classe_zet.h"
#include "records/base/registro_declarado.h"
#include "rules/interface_registro.h"

namespace tavir {

namespace {

// Asks the matrix for its current obligation on each call, so the answer follows a change of
// obligation between two blocks.
bool blocoValido(QChar bloco)
{
    const TMatrizObrigatoriedade &m = TMatrizObrigatoriedade::obtemInstancia();
    return m.BlocoValido(m.ObrigatoriedadeValidacao(), bloco);
}

} // namespace

TuvBloco::TuvBloco(TContextoZET *pContexto, QChar pBloco) : TUtilValidacao(pContexto), fBloco(pBloco) {}

// With a null list the base's own list stays in use and fRegEx stays false, so gerarBloco clears
// it as in the other constructor.
TuvBloco::TuvBloco(TContextoZET *pContexto, QChar pBloco, TRegistrosGerados *pLista, const QString &pUFSubstituto)
    : TUtilValidacao(pContexto), fBloco(pBloco), fUFSubstituto(pUFSubstituto)
{
    if (pLista) {
        // The own list is freed here, so m_lista, which pointed at it, has to be redirected at
        // once. fRegEx then keeps gerarBloco from clearing lines that earlier blocks left in the
        // shared list.
        fRegistrosGerados.reset();
        m_lista = pLista;
        fRegEx = true;
    }
}

TuvBloco::~TuvBloco() = default;

// The result is null by design: the block's lines stay in the list, and the flag is ignored
// because gerarBloco writes the frame itself.
std::unique_ptr<TZetReg> TuvBloco::gerarClasseZet(bool)
{
    gerarBloco();
    return nullptr;
}

void TuvBloco::garanteAbertura()
{
    if (fRegistroAberturaGerado)
        return;
    adicionaAberturaBloco(fBloco, QLatin1Char('0'));
    fRegistroAberturaGerado = true;
}

// A block the obligation does not list still gets its opening and closing records when called
// directly; gerarBlocoEx_OutraUF is what leaves such a block out altogether.
void TuvBloco::gerarBloco()
{
    if (!fRegEx)
        m_lista->Clear();
    fRegistroAberturaGerado = false;
    if (blocoValido(fBloco))
        gerarRegistrosBloco();
    // Still unset here means the body was skipped or produced no line, so the opening record is
    // passed "1" instead of the "0" of garanteAbertura.
    if (!fRegistroAberturaGerado) {
        adicionaAberturaBloco(fBloco, QLatin1Char('1'));
        fRegistroAberturaGerado = true;
    }
    // Has to stay last, since the closing record carries the number of lines in the block.
    adicionaFechamentoBloco(fBloco);
}

void TuvBloco::gerarBlocoEx(TContextoZET *pContexto, const TClasseBloco &pClasse, TRegistrosGerados &pLista,
                            TLeituraFluxo *pFluxo)
{
    gerarBlocoEx_OutraUF(pContexto, pClasse, pLista, QString(), pFluxo);
}

void TuvBloco::gerarBlocoEx_OutraUF(TContextoZET *pContexto, const TClasseBloco &pClasse, TRegistrosGerados &pLista,
                                    const QString &pUF, TLeituraFluxo *pFluxo, bool pArquivosAssociados)
{
    std::unique_ptr<TuvBloco> bloco = pClasse.cria(pContexto, &pLista, pUF);
    bloco->setLeituraFluxo(pFluxo);
    // Only block 9 has this switch, and it must be set before gerarBloco reads it.
    if (auto *b9 = dynamic_cast<TuvBloco9 *>(bloco.get()))
        b9->fGerarArquivosAssociados = pArquivosAssociados;
    if (blocoValido(bloco->Bloco()))
        bloco->gerarBloco();
}

// Chooses one of four ways to read: the current row between markers when the document is in edit,
// the stream, the current row alone when a child is in edit, or a full walk of the dataset. All of
// them go through the same step, so lines reach the list in the same manner.
void TuvBloco::gerarRegistrosClasse(const TClasseUtilValidacao &pClasse, const std::optional<QString> &pValor)
{
    fuv = pValor ? pClasse.CreatePar(fContexto, *pValor) : pClasse.Create(fContexto);
    // The generator is freed however the block ends.
    struct Libera
    {
        std::unique_ptr<TUtilValidacao> &uv;
        ~Libera() { uv.reset(); }
    } libera{fuv};
    fuv->setLeituraFluxo(LeituraFluxo());
    // One document: the generator refills its own list, and those lines are copied before the
    // object goes back for reuse. A document without lines does not trigger the opening record.
    const auto passo = [this] {
        std::unique_ptr<TZetReg> objeto = fuv->gerarClasseZet(false);
        const QStringList *linhas = fuv->RegistrosGerados().RegStrLst();
        if (linhas && !linhas->isEmpty()) {
            garanteAbertura();
            m_lista->AddStrings(*linhas);
        }
        fuv->devolveObjeto(std::move(objeto));
    };
    TDataSet *ds = fuv->DataSetDoc();
    if (!ds)
        throw EDatabaseError(QStringLiteral("Conjunto de dados do gerador %1 não encontrado.").arg(pClasse.nome));
    // The row in edit is written alone and the cursor is not moved. If the opening record is still
    // missing, it falls between the two markers.
    if (emEdicao(ds)) {
        m_lista->Add(marcaInicioBloco());
        passo();
        m_lista->Add(marcaFimBloco());
        return;
    }
    // Tested before abreDataSet, so this path does not open the document dataset here. An active
    // dataset with a child in edit is left to the branch below, which reads the datasets instead
    // of the stream.
    if (TLeituraFluxo *fluxo = LeituraFluxo(); fluxo && !(ds->Active() && temFilhaEmEdicao(*ds))) {
        fluxo->percorre(ds->Name(), nullptr, [&](TDataSet &linha) {
            fuv->setLinhaDocumento(&linha);
            passo();
        });
        // The row pointer came from the callback, so it is dropped once the walk ends.
        fuv->setLinhaDocumento(nullptr);
        return;
    }
    abreDataSet(ds);
    // A child's edit belongs to the current document row; going to First here would leave that
    // row, so just this one is written.
    if (temFilhaEmEdicao(*ds)) {
        if (!ds->IsEmpty())
            passo();
        return;
    }
    ds->First();
    while (!ds->Eof()) {
        passo();
        ds->Next();
    }
}

// --- Block 0 ---------------------------------------------------------------------------------

const TClasseBloco &TuvBloco0::classe()
{
    // Built on the first call and kept for the program's life, so callers may hold the reference.
    // The letter given to the constructor must match the one in the descriptor.
    static const TClasseBloco c{QStringLiteral("TuvBloco0"), QLatin1Char('0'),
                                [](TContextoZET *ctx, TRegistrosGerados *lista, const QString &uf) -> std::unique_ptr<TuvBloco> {
                                    return std::make_unique<TuvBloco0>(ctx, QLatin1Char('0'), lista, uf);
                                }};
    return c;
}

// Writes the identification first and the registries after it. The same member fuv serves both
// phases, so the identification generator must be finished with before the loop starts.
void TuvBloco0::gerarRegistrosBloco()
{
    if (TDMConsulta *consulta = Consulta())
        consulta->fecharDataSets();
    // A substitute UF selects another identification class, which receives that UF as its creation
    // value.
    fuv = fUFSubstituto.isEmpty() ? classeTuvIdentificacao().Create(fContexto)
                                  : classeTuvIdentificacao_OutraUF().CreatePar(fContexto, fUFSubstituto);
    struct Libera
    {
        std::unique_ptr<TUtilValidacao> &uv;
        ~Libera() { uv.reset(); }
    } libera{fuv};
    fuv->setLeituraFluxo(LeituraFluxo());
    TDataSet *identificacaoDM = DM ? DM->FindComponent(QStringLiteral("cdsIdentificacao")) : nullptr;
    // Edit state is taken from the identification dataset of DM, not from the generator's
    // DataSetDoc. It decides both the markers and whether the stream may be used.
    const bool editada = emEdicao(identificacaoDM);

    // Expects a non-null object that is a TRegistroDeclarado. The generator has already filled its
    // own list by now, but those lines are added only after 0000 and the opening record.
    const auto escreve = [&](std::unique_ptr<TZetReg> objeto) {
        auto &ident = static_cast<TRegistroDeclarado &>(*objeto);
        if (editada)
            m_lista->Add(marcaInicioBloco());
        const TMatrizObrigatoriedade &m = TMatrizObrigatoriedade::obtemInstancia();
        // These adjustments have to precede gerarRegistro, which fills the 0000 line from this
        // object.
        if (m.ObrigatoriedadeValidacao() == TObrigatoriedadeValidacao::ovGIAM) {
            ident.setInteiro(u"ConteudoArquivo", 30);
            if (TColecaoCampos *mapa = ident.InfoCampos(u"0000"))
                if (TCampoClasseZet *c = mapa->FieldByName(u"COD_CTD"))
                    c->setIsNull(false);
        }
        // 0000 comes first, before the block's opening record.
        gerarRegistro(ident, QStringLiteral("0000"));
        adicionaAberturaBloco(fBloco, QLatin1Char('0'));
        // Set by hand because garanteAbertura was bypassed; without it the first registry line
        // would bring a second opening record.
        fRegistroAberturaGerado = true;
        if (const QStringList *linhas = fuv->RegistrosGerados().RegStrLst())
            m_lista->AddStrings(*linhas);
        if (editada)
            m_lista->Add(marcaFimBloco());
    };

    TDataSet *doc = fuv->DataSetDoc();
    bool feito = false;
    if (TLeituraFluxo *fluxo = LeituraFluxo(); fluxo && doc && !editada) {
        // The period's single identification row, through the stream.
        fluxo->percorre(doc->Name(), nullptr, [&](TDataSet &linha) {
            // Further rows are ignored, so the block cannot get a second 0000.
            if (feito)
                return;
            fuv->setLinhaDocumento(&linha);
            escreve(fuv->gerarClasseZet(false));
            fuv->setLinhaDocumento(nullptr);
            feito = true;
        });
    }
    // Reached when the stream was not used or handed over no row; the generator then works without
    // a stream row set.
    if (!feito)
        escreve(fuv->gerarClasseZet(false));
    libera.uv.reset();

    // The order of this table is the order of the registries in the file. Leaving out an id skips
    // its whole generator, dependents included.
    const std::pair<const TClasseUtilValidacao *, const char *> cadastros[] = {{&classeTuvParticipante(), "0150"},
                                                                                {&classeTuvProduto(), "0200"},
                                                                                {&classeTuvNaturezaOperacao(), "0400"},
                                                                                {&classeTuvObservacao(), "0450"}};
    for (const auto &[classe, id] : cadastros)
        if (!fCadastrosOmitidos.contains(QLatin1String(id)))
            gerarRegistrosClasse(*classe);
}

const TClasseUtilValidacao *TuvBloco0::getUtilValidacao(const QString &pIdRegistro)
{
    static const QStringList identificacao{QStringLiteral("0000"), QStringLiteral("0002"), QStringLiteral("0005"),
                                           QStringLiteral("0007"), QStringLiteral("0020"), QStringLiteral("0025"),
                                           QStringLiteral("0030"), QStringLiteral("0035"), QStringLiteral("0040"),
                                           QStringLiteral("0045"), QStringLiteral("0100")};
    if (identificacao.contains(pIdRegistro))
        return &classeTuvIdentificacao();
    if (pIdRegistro == QLatin1String("0150") || pIdRegistro == QLatin1String("0175") || pIdRegistro == QLatin1String("0180"))
        return &classeTuvParticipante();
    if (pIdRegistro == QLatin1String("0200") || pIdRegistro == QLatin1String("0205") || pIdRegistro == QLatin1String("0210")
        || pIdRegistro == QLatin1String("0215"))
        return &classeTuvProduto();
    if (pIdRegistro == QLatin1String("0400"))
        return &classeTuvNaturezaOperacao();
    static const QStringList observacao{QStringLiteral("0450"), QStringLiteral("0455"), QStringLiteral("0460"),
                                        QStringLiteral("0465"), QStringLiteral("0470")};
    if (observacao.contains(pIdRegistro))
        return &classeTuvObservacao();
    return nullptr;
}

bool TuvBloco0::cdsEhDoBloco0(const QString &pNomeDataSet)
{
    static const QString lista = QStringLiteral(
        "cdsIdentificacao,cdsInscricoesSubstitutas,cdsOutraInscricao,cdsEscrituracaoCentralizada,cdsBeneficioFiscal,"
        "cdsContabilista,cdsParticipante,cdsParticipanteRelacionado,cdsNaturezaOperacao,cdsProduto,"
        "cdsProdutoComponente,cdsProdutoAnterior,cdsObservacao,cdsObservacaoNorma,cdsObservacaoDocArrecadacao,"
        "cdsObservacaoCupomFiscal,cdsObservacaoDocFiscal");
    // The emptiness test is needed because contains answers true for an empty string. The match is
    // on a substring and ignores case.
    return !pNomeDataSet.isEmpty() && lista.contains(pNomeDataSet, Qt::CaseInsensitive);
}

// --- Block 9 ---------------------------------------------------------------------------------

const TClasseBloco &TuvBloco9::classe()
{
    static const TClasseBloco c{QStringLiteral("TuvBloco9"), QLatin1Char('9'),
                                [](TContextoZET *ctx, TRegistrosGerados *lista, const QString &uf) -> std::unique_ptr<TuvBloco> {
                                    return std::make_unique<TuvBloco9>(ctx, QLatin1Char('9'), lista, uf);
                                }};
    return c;
}

// Counts first, writes after: 9001, a 9900 line per record type with a count, then the 9900 lines
// of 9900, 9990 and 9999, whose counts are entered ahead of the records themselves. It does not
// ask whether the obligation lists the block.
void TuvBloco9::gerarBloco()
{
    if (!fRegEx)
        m_lista->Clear();
    fRegistroAberturaGerado = false;
    // Lines already in the list belong to earlier blocks; this mark lets the later subtraction
    // isolate those of block 9.
    fQtdIniReg = m_lista->Count();
    if (fGerarArquivosAssociados)
        gerarRegistrosClasse(classeTuvArquivoAssociado());

    TInterfaceRegistro &ir = *fInterfaceRegistro;
    const auto linha9900 = [&](const QString &id, qint64 qtd) {
        ir.setIdRegistro(QStringLiteral("9900"));
        ir.Clear();
        if (TCampoZET *c = ir.FieldByName(QStringLiteral("LIN_BLC")))
            c->setAsString(id);
        if (TCampoZET *c = ir.FieldByName(QStringLiteral("QTD_LIN_BLC")))
            c->setAsInteger(qtd);
        // Appended without the matrix and not counted here (step 5 counts them all at once).
        m_lista->Add(ir.AsString());
    };
    fQtdRegAssoc = 0;
    // 9001 before the totals, so that it has its own 9900 line even in a file of block 9 alone.
    garanteAbertura();
    TRegistrosZET &registros = fContexto->Registros();
    for (int i = 0; i < registros.Count(); ++i) {
        TRegistroZET *r = registros.getRegistro(i);
        const qint64 qtd = r->QtdRegLidos();
        if (qtd <= 0)
            continue;
        garanteAbertura();
        const QString &id = r->Id();
        // A record type counted again after its 9900 line was taken (9001 itself) keeps its count.
        const qint64 atual = r->QtdRegLidos();
        // 0005 and 0030 are reported as 1 whatever their counter holds.
        linha9900(id, id == QLatin1String("0005") || id == QLatin1String("0030") ? 1 : atual);
        if (id == QLatin1String("9020") || id == QLatin1String("9030") || id == QLatin1String("9040"))
            fQtdRegAssoc += qint32(atual);
    }
    garanteAbertura();

    const auto conta = [&](const QString &id, qint64 qtd) {
        ir.setIdRegistro(id);
        ir.addQtdReg(qtd);
    };
    // Lines added since the start, less the associated ones, are 9001 plus the 9900 lines so far.
    // Adding 2 turns that into the final number of 9900 lines, as three are still to come. With
    // only 9001 counted, the list grew by 2, giving 4: for 9001, 9900, 9990 and 9999.
    conta(QStringLiteral("9900"), m_lista->Count() - fQtdIniReg - fQtdRegAssoc + 2);
    TRegistroZET *r9900 = registros.getByIdRegistro(QStringLiteral("9900"));
    const qint64 qtd9900 = r9900 ? r9900->QtdRegLidos() : 0;
    linha9900(QStringLiteral("9900"), qtd9900);
    conta(QStringLiteral("9990"), 1);
    linha9900(QStringLiteral("9990"), 1);
    conta(QStringLiteral("9999"), 1);
    linha9900(QStringLiteral("9999"), 1);

    ir.setIdRegistro(QStringLiteral("9990"));
    ir.Clear();
    // The 3 stands for 9001, 9990 and 9999. Four 9900 lines and no associated ones give 7.
    if (TCampoZET *c = ir.FieldByName(QStringLiteral("QTD_LIN_9")))
        c->setAsString(QString::number(qtd9900 + fQtdRegAssoc + 3));
    adicionaRegistroGerado();

    ir.setIdRegistro(QStringLiteral("9999"));
    ir.Clear();
    if (TCampoZET *c = ir.FieldByName(QStringLiteral("QTD_LIN")))
        c->setAsString(QString::number(fQtdIniReg + ir.QtdRegArq() + fQtdRegAssoc - 1));
    adicionaRegistroGerado();
}

} // namespace tavir
