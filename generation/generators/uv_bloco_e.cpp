/*
 * Describes the block E documents as a constant table and runs them, or finds one of them by
 * record id, through a vector of generator classes built once from that table. It also replaces
 * the block's opening, adding a fixed set of field-definition lines after it. Those lines do not
 * come from a data set: they are filled field by field in the block's shared record interface and
 * then added to the output. The accessors, the run and the lookup all depend on the vector keeping
 * the table's order.
 */
#include "generation/generators/uv_bloco_e.h"

#include "layout/campo_zet.h"
#include "rules/interface_registro.h"

namespace tavir {

namespace {

// Block E: each document record with the tree of its dependents, in file order. The IPI
// apuração's dependents follow only an E500 line that was written.
const TDefinicaoGerador kBlocoE[] = {
    {.nome = u"TuvLancNF", .bloco = u'E', .id = u"E020", .dataSet = u"LancNF",
     .dependentes = {{.id = u"E025", .dataSet = u"LancNFValorParcial"}}},
    {.nome = u"TuvLancNFVC", .bloco = u'E', .id = u"E050", .dataSet = u"LancNFVC",
     .dependentes = {{.id = u"E055", .dataSet = u"LancNFVCValorParcial"}}},
    {.nome = u"TuvLancCFReducaoZ", .bloco = u'E', .id = u"E060", .dataSet = u"LancCFReducaoZ",
     .dependentes = {{.id = u"E065", .dataSet = u"LancCFReducaoZVlParcial"}}},
    // E085 rows come ordered with a missing CFOP counted as 0 (the query module's order).
    {.nome = u"TuvLancMR", .bloco = u'E', .id = u"E080", .dataSet = u"LancMR",
     .dependentes = {{.id = u"E085", .dataSet = u"LancMRValorParcial"}}},
    {.nome = u"TuvLancNFFornecimento", .bloco = u'E', .id = u"E100", .dataSet = u"LancNFFornecimento",
     .dependentes = {{.id = u"E105", .dataSet = u"LancNFFornecimentoVlParc"}}},
    {.nome = u"TuvLancServTransp", .bloco = u'E', .id = u"E120", .dataSet = u"LancServTransp"},
    {.nome = u"TuvLancBilhete", .bloco = u'E', .id = u"E140", .dataSet = u"LancBilhete"},
    {.nome = u"TuvICMSPeriodoApuracao", .bloco = u'E', .id = u"E300", .dataSet = u"ICMSPeriodoApuracao",
     .dependentes = {{.id = u"E305", .dataSet = u"ICMSMapaResumo"},
                     {.id = u"E310", .dataSet = u"ICMSValorCFOP"},
                     {.id = u"E330", .dataSet = u"ICMSValorEntradaSaida"},
                     {.id = u"E340", .dataSet = u"ICMSApuracao",
                      .filhos = {{.id = u"E350", .dataSet = u"ICMSAjusteApuracao"},
                                 {.id = u"E360", .dataSet = u"ICMSObrigacaoRecolher"}}}}},
    {.nome = u"TuvIPIPeriodoApuracao", .bloco = u'E', .id = u"E500", .dataSet = u"IPIPeriodoApuracao",
     .dependentes = {{.id = u"E520", .dataSet = u"IPIValorCFOP", .soComPaiAdmitido = true},
                     {.id = u"E525", .dataSet = u"IPITotalEntradaSaida", .soComPaiAdmitido = true},
                     {.id = u"E540", .dataSet = u"IPIApuracao", .soComPaiAdmitido = true,
                      .filhos = {{.id = u"E550", .dataSet = u"IPIApuracaoAjuste"},
                                 {.id = u"E560", .dataSet = u"IPIObrigacoesRecolher"}}}}},
};

// Element i is made from row i of kBlocoE, in a function-local static, so the work is done once
// and references to the elements stay valid until the program ends.
const std::vector<TClasseUtilValidacao> &classesBlocoE()
{
    static const std::vector<TClasseUtilValidacao> v = [] {
        std::vector<TClasseUtilValidacao> c;
        for (const TDefinicaoGerador &d : kBlocoE)
            c.push_back(TuvDocumento::classeDe(d));
        return c;
    }();
    return v;
}

//! The field-definition lines that follow E001, in this order.
const struct
{
    // Kept as text because they go into the fields as they stand: the leading zero of "09" would
    // be lost in a number. The first row gives LIN_NOM E025, CAMPO_INI 16 and QTD_CAMPO 2.
    const char *linNom, *campoIni, *qtdCampo;
} kE003[] = {{"E025", "16", "2"}, {"E055", "09", "1"}, {"E065", "06", "1"}, {"E085", "10", "1"},
             {"E105", "11", "1"}, {"E310", "10", "1"}, {"E350", "10", "1"}};

} // namespace

// The indexes here and below are positions in kBlocoE, so a new row anywhere but at the end shifts
// the ones after it and these numbers must follow.
const TClasseUtilValidacao &classeTuvLancNF() { return classesBlocoE()[0]; }
const TClasseUtilValidacao &classeTuvLancNFVC() { return classesBlocoE()[1]; }
const TClasseUtilValidacao &classeTuvLancCFReducaoZ() { return classesBlocoE()[2]; }
const TClasseUtilValidacao &classeTuvLancMR() { return classesBlocoE()[3]; }
const TClasseUtilValidacao &classeTuvLancNFFornecimento() { return classesBlocoE()[4]; }
const TClasseUtilValidacao &classeTuvLancServTransp() { return classesBlocoE()[5]; }
const TClasseUtilValidacao &classeTuvLancBilhete() { return classesBlocoE()[6]; }
const TClasseUtilValidacao &classeTuvICMSPeriodoApuracao() { return classesBlocoE()[7]; }
const TClasseUtilValidacao &classeTuvIPIPeriodoApuracao() { return classesBlocoE()[8]; }

void TuvBlocoE::adicionaAberturaBloco(QChar pBloco, QChar pIndDad)
{
    // The base call comes first so that E001 stands ahead of the E003 lines. It gets a fixed "0",
    // and pIndDad only decides what follows.
    TuvBloco::adicionaAberturaBloco(pBloco, QLatin1Char('0'));
    // Asked with "1", the method stops here with E001 alone; asked with "0", it goes on to the
    // lines of kE003.
    if (pIndDad != QLatin1Char('0'))
        return;
    for (const auto &e : kE003)
        adicionaRegistroE003(QLatin1String(e.linNom), QLatin1String(e.campoIni), QLatin1String(e.qtdCampo));
}

// Fills the block's shared record interface and adds the result as a line. Whatever record the
// interface held before is replaced, so a caller must not be halfway through filling another one.
void TuvBlocoE::adicionaRegistroE003(const QString &pLinNom, const QString &pCampoIni, const QString &pQtdCampo)
{
    TInterfaceRegistro &ir = *fInterfaceRegistro;
    // The id is chosen before the fields are cleared and looked up, since they belong to the
    // chosen record.
    ir.setIdRegistro(QStringLiteral("E003"));
    ir.Clear();
    // A name the record's layout does not have is skipped without an error, so a misspelt name
    // here would just leave its field empty.
    const auto define = [&](const char *nome, const QString &valor) {
        if (TCampoZET *c = ir.FieldByName(QLatin1String(nome)))
            c->setAsString(valor);
    };
    define("UF", QStringLiteral("DV"));
    define("LIN_NOM", pLinNom);
    define("CAMPO_INI", pCampoIni);
    define("QTD_CAMPO", pQtdCampo);
    // Comes last: the line is made from the values set above.
    adicionaRegistroGerado();
}

void TuvBlocoE::gerarRegistrosBloco()
{
    for (const TClasseUtilValidacao &c : classesBlocoE())
        gerarRegistrosClasse(c);
}

// Compares with the root ids alone. E340 is a dependent of E300 and gives null, as does an id from
// another block.
const TClasseUtilValidacao *TuvBlocoE::getUtilValidacao(const QString &pIdRegistro)
{
    for (size_t i = 0; i < std::size(kBlocoE); ++i)
        if (pIdRegistro == QString::fromUtf16(kBlocoE[i].id))
            return &classesBlocoE()[i];
    return nullptr;
}

const TClasseBloco &TuvBlocoE::classe()
{
    static const TClasseBloco c{QStringLiteral("TuvBlocoE"), QLatin1Char('E'),
                                [](TContextoZET *ctx, TRegistrosGerados *lista, const QString &uf) -> std::unique_ptr<TuvBloco> {
                                    // The list and the UF come from the caller; the block letter
                                    // is fixed here and must agree with the one in the descriptor.
                                    return std::make_unique<TuvBlocoE>(ctx, QLatin1Char('E'), lista, uf);
                                }};
    return c;
}

} // namespace tavir
