/*
 * Turns the identification row, held as texts by field name, into what the sheet shows: the joined
 * symbol text, the wording of its codes, the obligation markers and the masked numbers. The
 * functions work on their arguments and keep nothing between calls except the constant field list.
 * Carry-over from one row to the next happens only through the TRotulos that the caller passes to
 * aplicaRotulos again.
 */
#include "reports/apuracao/identificacao_giam.h"

#include "platform/format/mask_text.h"
#include "platform/format/money.h"
#include "util/text_routines.h"

namespace tavir::identificacao_giam {

const QStringList &camposCodigoDeBarras()
{
    // Each literal piece but the last ends in a space; without it two names would fuse into one
    // key, and both fields would drop out of the symbol.
    static const QStringList c = QStringLiteral(
                                     "Exercicio Periodo_Fiscal Com_Movimento Documento_Substituto Nome_Contribuinte Insc_Estadual CNPJ_MF "
                                     "Insc_Municipal Insc_Suframa Municipio UF Endereco Complemento Numero Bairro CEP Telefone Fax E_Mail Nome_Resp "
                                     "CPF_Resp Nome_Cont CRC_Contador CPF_Cont CNPJ_Cont UF_Cont Endereco_Cont Num_Endereco_Cont Bairro_Cont "
                                     "Complemento_Cont Telefone_Contador Fax_Cont CEP_Cont Email_Cont Municipio_Cont Perfil_Dados Perfil_Escrituracao "
                                     "Perfil_Contabilidade Perfil_ISS Perfil_ICMS Perfil_IPI Perfil_Subst Perfil_RI Perfil_RIDF Perfil_RUDF Perfil_LMC "
                                     "Perfil_RV")
                                     .split(QLatin1Char(' '));
    return c;
}

QString MontaTextoCodigoDeBarras(const TCampos &pLinha)
{
    QString t;
    // A field absent from the row adds nothing, and with no separator the later texts move up, so
    // order and content alone define the symbol.
    for (const QString &c : camposCodigoDeBarras())
        t += pLinha.value(c);
    return t;
}

namespace {
// Without a match pRotulo is left untouched, which is what carries a label over between rows.
void tabela(QString &pRotulo, const QString &pValor, std::initializer_list<std::pair<const char *, const char *>> pTextos)
{
    for (const auto &[k, v] : pTextos)
        if (pValor == QLatin1String(k)) {
            pRotulo = QString::fromUtf8(v);
            return;
        }
}
// pVazio is the one code that prints blank; everything else, including an empty or absent field,
// gives "Sim".
QString simNao(const QString &pValor, const char *pVazio) { return pValor == QLatin1String(pVazio) ? QString() : QStringLiteral("Sim"); }
} // namespace

void aplicaRotulos(TRotulos &r, const TCampos &l)
{
    tabela(r.qrlCom_Movimento, l.value(QStringLiteral("Com_Movimento")), {{"0", "COM MOVIMENTO"}, {"1", "(NÃO)"}});
    // Example: a row with "1" prints SUBSTITUTO; a following "3", not in the table, still prints
    // SUBSTITUTO, while a fresh TRotulos would show "retificador".
    tabela(r.qrlGuia_Subst, l.value(QStringLiteral("Documento_Substituto")),
           {{"0", "ORIGINAL"}, {"1", "SUBSTITUTO"}, {"2", "RETIFICADOR"}, {"6", "INTIMAÇÃO/ORIG."}, {"7", "INTIMAÇÃO/SUBS."},
            {"8", "ATO D.O.E/ORIG."}, {"9", "ATO D.O.E/SUBS."}});
    tabela(r.qrlDados, l.value(QStringLiteral("Perfil_Dados")), {{"0", "Digitação"}, {"1", "Importação"}, {"2", "Validação"}});
    tabela(r.qrlEscrituracao, l.value(QStringLiteral("Perfil_Escrituracao")),
           {{"0", "Simplificada"}, {"1", "Intermediária"}, {"2", "Integral"}, {"3", "Não Obrigado"}});
    tabela(r.qrlContabilidade, l.value(QStringLiteral("Perfil_Contabilidade")),
           {{"0", "Completa (Digital)"}, {"1", "Completa (Papel)"}, {"2", "Simplificada (Digital)"}, {"3", "Simplificada (Papel)"},
            {"4", "Livro Caixa (Digital)"}, {"5", "Livro Caixa (Papel)"}, {"9", "Não Obrigado"}});
    // From here on each label is overwritten for every row, so nothing carries over.
    r.qrlISS = simNao(l.value(QStringLiteral("Perfil_ISS")), "1");
    const char *perfis[] = {"Perfil_ICMS", "Perfil_IPI", "Perfil_Subst", "Perfil_RI", "Perfil_RIDF", "Perfil_RUDF", "Perfil_LMC", "Perfil_RV"};
    // Here "1" means "Não", the reverse of the "0" test used for the bookkeeping markers. The
    // index needs the eight entries TRotulos starts with, as operator[] does not grow the list.
    for (int i = 0; i < 8; ++i)
        r.Perfis[i] = l.value(QLatin1String(perfis[i])) == QLatin1String("1") ? QStringLiteral("Não") : QStringLiteral("Sim");
    // Keys must match the row's spelling exactly, hyphen in "Escrituracao_MR-ECF" included: a
    // failed lookup is empty and would print "Sim".
    const char *escr[] = {"Escrituracao_RE", "Escrituracao_MR-ECF", "Escrituracao_RS", "Perfil_RAICMS", "Escrituracao_GIAM", "Escrituracao_Giaf",
                          "Escrituracao_Gia"};
    for (int i = 0; i < 7; ++i)
        r.Escrituracoes[i] = simNao(l.value(QLatin1String(escr[i])), "0");
    r.lblDocEntrada = l.value(QStringLiteral("Doc_Entrada"));
    r.lblDocSaida = l.value(QStringLiteral("Doc_Saida"));
    r.lblCFEmitidos = l.value(QStringLiteral("CF_Emitido"));
    const QString va = l.value(QStringLiteral("ValorAdicionado"));
    // Only the bare "0" is blanked; a formatted "0,00" is printed.
    r.lblValorAdicionado = va == QLatin1String("0") ? QString() : va;
    const char *ctl[] = {"Escrituracao_Centralizada", "Aquisicao_Bens", "Controle_Cred_Acum", "Valores_Tipo_Consumo"};
    for (int i = 0; i < 4; ++i)
        r.Controles[i] = simNao(l.value(QLatin1String(ctl[i])), "0");
}

TMarcadoresObrigacao marcadoresObrigacao(const QString &pObrigatoriedade, bool pBeneficioDV001, int pIndGiaf, int pIndGef, bool pInterestadual)
{
    const bool obrigado = QStringList{QStringLiteral("B"), QStringLiteral("D"), QStringLiteral("G"), QStringLiteral("I")}.contains(pObrigatoriedade);
    const auto um = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    // Example: "D", true, 0, 1, false gives GIAM "1", Giaf "1", Gia "0". Outside the four codes
    // all three are "0".
    return {um(obrigado), um(obrigado && pBeneficioDV001 && pIndGiaf == 0), um(obrigado && pIndGef == 1 && pInterestadual)};
}

QString textoValorAdicionado(qint64 pCentavos) { return format::formatCentavos(u",0.00", pCentavos); }

// The mask's second field, 0, means the text comes without punctuation: "01310100" becomes
// "01310-100".
QString mascaraCEP(const QString &pTexto) { return format::formatMaskText(u"!99999\\-999;0;", pTexto); }
QString mascaraTelefone(const QString &pTexto) { return format::formatMaskText(u"!\\(99\\)9999\\-9999;0;", pTexto); }
QString mascaraCPF(const QString &pTexto) { return format::formatMaskText(u"!000\\.000\\.000\\-00;0;", pTexto); }

QString mascaraCNPJ(const QString &pTexto)
{
    // Returning early keeps bare punctuation from printing for a missing number.
    if (pTexto.isEmpty())
        return {};
    return format::formatMaskText(u"!99\\.999\\.999\\/9999\\-99;0;", pTexto);
}

TNumeroContribuinte numeroContribuinte(const QString &pCNPJ, const QString &pCPF)
{
    // The CNPJ wins when both are filled.
    if (!tiraEspacos(pCNPJ).isEmpty())
        return {QStringLiteral("CNPJ:"), mascaraCNPJ(tiraEspacos(pCNPJ))};
    if (!tiraEspacos(pCPF).isEmpty())
        return {QStringLiteral("CPF:"), mascaraCPF(tiraEspacos(pCPF))};
    return {QStringLiteral("CNPJ:"), QString()};
}

} // namespace tavir::identificacao_giam
