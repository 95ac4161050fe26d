/*
 * Describes the block C documents as a constant table and derives from it both the whole-block run
 * and the lookup by record id. The table is turned once into a vector of generator classes in the
 * same order, and the accessors, the run and the lookup share that vector. Dependents without a
 * data set carry a condition function instead, which decides from the item or coupon whether their
 * line is written.
 */
#include "generation/generators/uv_bloco_c.h"

#include "records/base/campo_classe_zet.h"
#include "records/base/registro_declarado.h"

namespace tavir {

namespace {

// Condition of C305. The text is trimmed first, so a description of blanks alone counts as none
// and gives no line.
bool comDescricaoComplementar(const TuvDocumento &, const TRegistroDeclarado &item, const TDataSet &)
{
    return !item.Texto(u"DESCR_COMPL").trimmed().isEmpty();
}

// Condition of C310. The test is for a difference from zero, so a negative base also gives the
// line.
bool comBaseIss(const TuvDocumento &, const TRegistroDeclarado &item, const TDataSet &)
{
    return item.Real(u"VL_BC_ISS_I") != 0;
}

//! The cupom's ISS operations are given and its ISS is above zero.
bool cupomComIss(const TRegistroDeclarado &cupom)
{
    // The C600 field map is asked because it tells a value that was not given from a zero: a
    // VL_OP_ISS given as 0 passes, a null one does not.
    const TColecaoCampos *mapa = cupom.InfoCampos(u"C600");
    const TCampoClasseZet *op = mapa ? mapa->FieldByName(u"VL_OP_ISS") : nullptr;
    return op && !op->IsNull() && cupom.Real(u"Valor_ISS") > 0;
}

// Fits cupomComIss to the signature the table's conditions need; itemC615 calls the same test, so
// C605 and C615 agree on the coupon.
bool cupomC605(const TuvDocumento &, const TRegistroDeclarado &cupom, const TDataSet &) { return cupomComIss(cupom); }

bool itemC615(const TuvDocumento &, const TRegistroDeclarado &item, const TDataSet &)
{
    // The cast gives null when the item has no owner or the owner is of another type; no C615 is
    // written then.
    const auto *cupom = dynamic_cast<const TRegistroDeclarado *>(item.Dono());
    if (!cupom || !cupomComIss(*cupom))
        return false;
    // CFOP 5933 or 0 lets the line through; an item with 5102 gets no C615 even under a coupon
    // with ISS.
    const int cfop = item.Inteiro(u"CFOP");
    return cfop == 5933 || cfop == 0;
}

// Block C: each document record with the tree of its dependents, in file order.
const TDefinicaoGerador kBlocoC[] = {
    {.nome = u"TuvDocNF", .bloco = u'C', .id = u"C020", .dataSet = u"DocNF", .moduloEdicao = TModuloEdicao::Manutencao,
     .dependentes = {
         {.id = u"C030", .dataSet = u"DocNFFatura", .filhos = {{.id = u"C035", .dataSet = u"DocNFFaturaParcela"}}},
         {.id = u"C040", .dataSet = u"DocNFNotaConjugada"},
         {.id = u"C250", .dataSet = u"DocNFTransporte",
          .filhos = {{.id = u"C255", .dataSet = u"DocNFTransporteColetaEnt"},
                     {.id = u"C260", .dataSet = u"DocNFTransporteVeiculo"},
                     {.id = u"C265", .dataSet = u"DocNFTransporteFrete"}}},
         {.id = u"C300", .dataSet = u"DocNFItem",
          .filhos = {{.id = u"C305", .condicao = comDescricaoComplementar},
                     {.id = u"C310", .condicao = comBaseIss},
                     {.id = u"C315", .dataSet = u"DocNFItemMedicamento"},
                     {.id = u"C320", .dataSet = u"DocNFItemArmaFogo"},
                     {.id = u"C325", .dataSet = u"DocNFItemVeiculoNovo"}}},
     }},
    {.nome = u"TuvDocNFVC", .bloco = u'C', .id = u"C550", .dataSet = u"DocNFVC",
     .dependentes = {{.id = u"C560", .dataSet = u"DocNFVCItem"}}},
    {.nome = u"TuvDocCF", .bloco = u'C', .id = u"C600", .dataSet = u"DocCF",
     .dependentes = {{.id = u"C605", .condicao = cupomC605},
                     {.id = u"C610", .dataSet = u"DocCFItem", .filhos = {{.id = u"C615", .condicao = itemC615}}}}},
    {.nome = u"TuvDocNFEE", .bloco = u'C', .id = u"C700", .dataSet = u"DocNFEE",
     .dependentes = {{.id = u"C705", .dataSet = u"DocNFEEPontoConsumo"},
                     {.id = u"C710", .dataSet = u"DocNFEEPontoConsumoGas"},
                     {.id = u"C715", .dataSet = u"DocNFEEFatura", .filhos = {{.id = u"C720", .dataSet = u"DocNFEEFaturaParcela"}}},
                     {.id = u"C750", .dataSet = u"DocNFEEItem", .filhos = {{.id = u"C755", .dataSet = u"DocNFEEItemGas"}}}}},
};

// Element i is made from row i of kBlocoC. The accessors and getUtilValidacao rely on this match.
const std::vector<TClasseUtilValidacao> &classes()
{
    static const std::vector<TClasseUtilValidacao> v = [] {
        std::vector<TClasseUtilValidacao> c;
        for (const TDefinicaoGerador &d : kBlocoC)
            c.push_back(TuvDocumento::classeDe(d));
        return c;
    }();
    return v;
}

} // namespace

// The indexes here and below are table positions: a row inserted or moved in kBlocoC must be
// followed here.
const TClasseUtilValidacao &classeTuvDocNF() { return classes()[0]; }
const TClasseUtilValidacao &classeTuvDocNFVC() { return classes()[1]; }
const TClasseUtilValidacao &classeTuvDocCF() { return classes()[2]; }
const TClasseUtilValidacao &classeTuvDocNFEE() { return classes()[3]; }

void TuvBlocoC::gerarRegistrosBloco()
{
    for (const TClasseUtilValidacao &c : classes())
        gerarRegistrosClasse(c);
}

const TClasseBloco &TuvBlocoC::classe()
{
    static const TClasseBloco c{QStringLiteral("TuvBlocoC"), QLatin1Char('C'),
                                [](TContextoZET *ctx, TRegistrosGerados *lista, const QString &uf) -> std::unique_ptr<TuvBloco> {
                                    return std::make_unique<TuvBlocoC>(ctx, QLatin1Char('C'), lista, uf);
                                }};
    return c;
}

const TClasseUtilValidacao *TuvBlocoC::getUtilValidacao(const QString &pIdRegistro)
{
    for (size_t i = 0; i < std::size(kBlocoC); ++i)
        if (pIdRegistro == QString::fromUtf16(kBlocoC[i].id))
            return &classes()[i];
    // Dependents are not searched, so C300 ends here with null just as an unknown id does.
    return nullptr;
}

} // namespace tavir
