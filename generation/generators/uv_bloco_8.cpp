/*
 * Describes block 8's generators as a table of record trees and runs them in table order.
 * TuvDocumento does the walking, while this code adds the rule for accumulated credits:
 * indicadorQCC decides IND_QCA on the 8160 record, and creditoComValores later reads it to admit
 * the 8165 rows. TuvQAF is the one generator here with a class of its own, because it can also
 * produce its 8500 record with fewer branches. Table positions tie the definitions to the class
 * descriptors, so the two lists must stay in step.
 */
#include "generation/generators/uv_bloco_8.h"

#include "records/base/campo_classe_zet.h"
#include "records/base/classe_registro.h"
#include "records/base/registro_declarado.h"

namespace tavir {

namespace {

//! An accumulated-credit row decides by its five values; an empty value counts as zero.
bool algumValorPositivo(const TRegistroDeclarado &credito)
{
    for (const char16_t *campo : {u"VL_REM", u"VL_ACUM", u"VL_PU", u"VL_TUT", u"VL_SLD"}) {
        const TColecaoCampos *mapa = credito.InfoCampos(u"8165");
        const TCampoClasseZet *c = mapa ? mapa->FieldByName(QStringView(campo)) : nullptr;
        // One value above zero is enough, and negatives do not offset it: -5, null, 0, 0 and 0.01
        // give true. A field missing from the map is passed over like a null one.
        if (c && !c->IsNull() && credito.Real(QStringView(campo)) > 0)
            return true;
    }
    return false;
}

//! IND_QCA: 1 when the first accumulated-credit row (or none) has no positive value, else 0.
void indicadorQCC(TuvDocumento &g, TRegistroDeclarado &qcc, const TDataSet &linha)
{
    bool primeira = true;
    bool comValores = false;
    g.percorreLinhas(QStringLiteral("QCCCreditoAcumulado"), &linha, [&](TDataSet &credito) {
        // The callback cannot end the walk, so later rows are skipped here instead.
        if (!primeira)
            return;
        // Cleared before the class is looked up, so a first row without a record class still
        // counts as the first and leaves the indicator at 1.
        primeira = false;
        if (const TClasseRegistro *classe = TuvDocumento::classeDoDataSet(credito.Name())) {
            // A temporary object, built just to apply the same test the 8165 records will face; it
            // is dropped when the callback returns.
            std::unique_ptr<TZetReg> obj = criaRegistroDoDataSet(*classe, &qcc, credito);
            comValores = algumValorPositivo(static_cast<TRegistroDeclarado &>(*obj));
        }
    });
    qcc.setInteiro(u"IND_QCA", comValores ? 0 : 1);
    // The field's entry is marked as not null as well, so that the computed indicator counts as
    // given.
    if (TColecaoCampos *mapa = qcc.InfoCampos(u"8160"))
        if (TCampoClasseZet *c = mapa->FieldByName(u"IND_QCA"))
            c->setIsNull(false);
}

// Needs both the owner's indicator at 0 and a positive value in this row. If the first row has 100
// and the second only zeros, the indicator is 0 and just the first is admitted; if the first has
// only zeros and the second 100, the indicator is 1 and both are left out. An owner that is
// missing or of another type also rejects the row.
bool creditoComValores(const TuvDocumento &, const TRegistroDeclarado &credito, const TDataSet &)
{
    const auto *qcc = dynamic_cast<const TRegistroDeclarado *>(credito.Dono());
    return qcc && qcc->Inteiro(u"IND_QCA") == 0 && algumValorPositivo(credito);
}

// A function rather than a constant, because three definitions of 8500 include this branch and
// each receives its own copy. It is tied to the admission of the 8500 above it.
TNoGeracao arvoreBeneficios()
{
    return {.id = u"8505", .dataSet = u"QAFBeneficioFiscal", .soComPaiAdmitido = true,
            .filhos = {{.id = u"8510", .dataSet = u"QAFAjusteBeneficio"},
                       {.id = u"8515", .dataSet = u"QAFSubApuracaoBeneficio",
                        .filhos = {{.id = u"8525", .dataSet = u"QAFItemIncentivado"}}}}};
}

TNoGeracao arvoreLancamentos()
{
    // 8540 rows come ordered by rate × 100 (the query module's order).
    return {.id = u"8530", .dataSet = u"QAFLanc", .soComPaiAdmitido = true,
            .filhos = {{.id = u"8535", .dataSet = u"QAFLancItem"}, {.id = u"8540", .dataSet = u"QAFLancValorParcial"}}};
}

// Used by the full 8500 definition alone; the two reduced ones leave this branch out.
TNoGeracao arvoreApuracoes()
{
    return {.id = u"8545", .dataSet = u"QAFApuracao", .soComPaiAdmitido = true,
            .filhos = {{.id = u"8550", .dataSet = u"QAFApuracaoConsolidaCFOP"},
                       {.id = u"8555", .dataSet = u"QAFApuracaoTotalEntSaida"},
                       {.id = u"8560", .dataSet = u"QAFApuracaoSaldo", .filhos = {{.id = u"8565", .dataSet = u"QAFApuracaoAjuste"}}},
                       {.id = u"8570", .dataSet = u"QAFApuracaoCaldrimIndCP"},
                       {.id = u"8580", .dataSet = u"QAFApuracaoCaldrimImpDECP",
                        .filhos = {{.id = u"8585", .dataSet = u"QAFApuracaoCaldrimImpFA"}}},
                       {.id = u"8590", .dataSet = u"QAFApuracaoCaldrimCD"}}};
}

// Row order matters twice: it is the order in which the block generates its records, and the
// accessors and kIndiceQAF find their entries by position.
const TDefinicaoGerador kBloco8[] = {
    {.nome = u"TuvQVA", .bloco = u'8', .id = u"8020", .dataSet = u"QVA",
     .dependentes = {{.id = u"8030", .dataSet = u"QVADetalhamentoMunicipio"},
                     {.id = u"8040", .dataSet = u"QVAAjusteValorCFOP"},
                     {.id = u"8050", .dataSet = u"QVAValorAdicionado"}}},
    {.nome = u"TuvQAB", .bloco = u'8', .id = u"8100", .dataSet = u"QAB",
     .dependentes = {{.id = u"8110", .dataSet = u"QABAquisicaoBem"}}},
    {.nome = u"TuvQCC", .bloco = u'8', .id = u"8160", .dataSet = u"QCC",
     .dependentes = {{.id = u"8165", .dataSet = u"QCCCreditoAcumulado", .condicao = creditoComValores,
                      .filhos = {{.id = u"8170", .dataSet = u"QCCCreditoAcumuladoPer"},
                                 {.id = u"8175", .dataSet = u"QCCCreditoAcumuladoUtiliz",
                                  .filhos = {{.id = u"8180", .dataSet = u"QCCCreditoAcumuladoCompDb"}}}}}},
     .preparoDocumento = indicadorQCC},
    {.nome = u"TuvQVC", .bloco = u'8', .id = u"8300", .dataSet = u"QVC",
     .dependentes = {{.id = u"8310", .dataSet = u"QVCValor"}}},
    {.nome = u"TuvQAF", .bloco = u'8', .id = u"8500", .dataSet = u"QAF",
     .dependentes = {arvoreBeneficios(), arvoreLancamentos(), arvoreApuracoes()}},
};

// Keeps the name, id and data set of the full 8500 definition but stops after benefits and
// entries.
const TDefinicaoGerador kQAFE026{.nome = u"TuvQAF", .bloco = u'8', .id = u"8500", .dataSet = u"QAF",
                                 .dependentes = {arvoreBeneficios(), arvoreLancamentos()}};
const TDefinicaoGerador kQAF8505{.nome = u"TuvQAF", .bloco = u'8', .id = u"8500", .dataSet = u"QAF",
                                 .dependentes = {arvoreBeneficios()}};

// Must equal the position of the TuvQAF row in kBloco8, as the constructor and the replaced
// factories below depend on it.
constexpr size_t kIndiceQAF = 4;

const std::vector<TClasseUtilValidacao> &classesBloco8()
{
    static const std::vector<TClasseUtilValidacao> v = [] {
        std::vector<TClasseUtilValidacao> c;
        for (const TDefinicaoGerador &d : kBloco8)
            c.push_back(TuvDocumento::classeDe(d));
        // The factories made from the table are replaced for this entry so that they create a
        // TuvQAF, whose extra methods the reduced forms need.
        c[kIndiceQAF].Create = [](TContextoZET *ctx) -> std::unique_ptr<TUtilValidacao> { return std::make_unique<TuvQAF>(ctx); };
        c[kIndiceQAF].CreatePar = [](TContextoZET *ctx, const QString &pValor) -> std::unique_ptr<TUtilValidacao> {
            auto g = std::make_unique<TuvQAF>(ctx);
            // The constructor takes no creation value, so it is set here before the generator is
            // handed over.
            g->setValorCriacao(pValor);
            return g;
        };
        return c;
    }();
    return v;
}

} // namespace

const TClasseUtilValidacao &classeTuvQVA() { return classesBloco8()[0]; }
const TClasseUtilValidacao &classeTuvQAB() { return classesBloco8()[1]; }
const TClasseUtilValidacao &classeTuvQCC() { return classesBloco8()[2]; }
const TClasseUtilValidacao &classeTuvQVC() { return classesBloco8()[3]; }
const TClasseUtilValidacao &classeTuvQAF() { return classesBloco8()[kIndiceQAF]; }

TuvQAF::TuvQAF(TContextoZET *pContexto) : TuvDocumento(pContexto, kBloco8[kIndiceQAF]) {}

// Passes the reduced definition explicitly, so the one given to the constructor is not used for
// this run.
std::unique_ptr<TZetReg> TuvQAF::gerarClasseZetE026() { return geraDocumento(kQAFE026, true); }

std::unique_ptr<TZetReg> TuvQAF::gerarClasseZet8505() { return geraDocumento(kQAF8505, true); }

void TuvBloco8::gerarRegistrosBloco()
{
    // Goes through the descriptors, not the raw table, so the replaced factories of TuvQAF apply
    // here too.
    for (const TClasseUtilValidacao &c : classesBloco8())
        gerarRegistrosClasse(c);
}

const TClasseUtilValidacao *TuvBloco8::getUtilValidacao(const QString &pIdRegistro)
{
    // Compares with the ids of the table's top rows, not of their dependents: "8500" finds
    // position 4, while "8505" gives null. The same index serves both lists because the
    // descriptors are built row by row from kBloco8.
    for (size_t i = 0; i < std::size(kBloco8); ++i)
        if (pIdRegistro == QString::fromUtf16(kBloco8[i].id))
            return &classesBloco8()[i];
    return nullptr;
}

const TClasseBloco &TuvBloco8::classe()
{
    static const TClasseBloco c{QStringLiteral("TuvBloco8"), QLatin1Char('8'),
                                [](TContextoZET *ctx, TRegistrosGerados *lista, const QString &uf) -> std::unique_ptr<TuvBloco> {
                                    // The block character is repeated here and must match the one
                                    // in the descriptor above.
                                    return std::make_unique<TuvBloco8>(ctx, QLatin1Char('8'), lista, uf);
                                }};
    return c;
}

} // namespace tavir
