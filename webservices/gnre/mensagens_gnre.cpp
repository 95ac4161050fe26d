/*
 * Maps the GNRE batch, consultation and reply messages to XML and fills the batch message from the
 * database. Each message class has a classeXML that ties its members to element names; it is built
 * on first use and then shared for the life of the program. TGuiasXML::doLote reads the guides of
 * a batch with the issuer's data and brings each value to the form the message needs, leaving a
 * text empty when it cannot be used. mensagemGNRE then gives the text of a message without its
 * first line. The namespace comes from the settings and is fixed once read.
 */
#include "webservices/gnre/mensagens_gnre.h"

#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/sql_connection.h"
#include "util/text_routines.h"
#include "webservices/configuracoes_proxy.h"

#include <QSettings>

namespace tavir {

namespace {

using namespace xml;

QString sg(const char *pTexto) { return QString::fromLatin1(pTexto); }

// The namespace and version are empty unless given. Nested parts leave them so, while the batch,
// the consultation and the processing result pass namespaceGNRE as the namespace of their root.
TRaizXML raizGnre(const char *pNome, const QString &pNameSpace = {}, const char *pVersao = "")
{
    return TRaizXML{sg(pNome), pNameSpace, sg(pVersao)};
}

// A date column as "YYYY-MM-DD"; empty when null.
QString dataIsoGnre(const TField &f)
{
    // The fixed pattern keeps the text free of the user's regional settings.
    return f.IsNull() ? QString() : f.Value().toDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// An exact decimal with two places and a point, whatever the locale.
QString valorDuasCasasGnre(const TField &f)
{
    // Works on the unscaled integer, so an amount that fits two decimals never passes through
    // floating point.
    FbNumeric n = f.AsBCD();
    qint64 centavos = 0;
    if (!n.rescale(2, centavos)) {
        // More than two decimals: rounded half away from zero, as the column would keep it.
        const long double v = static_cast<long double>(n.unscaled);
        // The divisor is ten for each decimal beyond the second. For 12.345, unscaled 12345 with 3
        // decimals, it is 10, which gives 1234.5 cents.
        long double escala = 1;
        for (int i = 2; i < n.decimals; ++i)
            escala *= 10;
        // The cast cuts towards zero, so the half is added with the sign of the value: 1234.5
        // becomes 1235, written 12.35, and -1234.5 becomes -1235.
        centavos = qint64(v < 0 ? v / escala - 0.5L : v / escala + 0.5L);
    }
    return FbNumeric{centavos, 2}.toText(QLatin1Char('.'));
}

// A name or an address as the batch schema's text type takes it: one line of at most pMaximo
// characters without blanks at either end (the database holds Latin-1 only, as the type does).
// Blanks, line breaks and other control characters fold into one blank.
QString textoGnre(const QString &pTexto, int pMaximo)
{
    // This pass is needed before simplified, which folds white space only and would let other
    // control characters through.
    QString t = pTexto;
    for (QChar &c : t)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    // The cut can end on a blank, hence the second trim: "AV. X SUL" cut to 6 is "AV. X " and
    // leaves "AV. X".
    return t.simplified().left(pMaximo).trimmed();
}

// The text without its blanks at the ends when it is digits only, pMinimo to pMaximo of them;
// else empty.
QString soDigitos(const QString &pTexto, int pMinimo, int pMaximo)
{
    // Nothing is stripped from inside the text: "3333-4444" gives an empty result, not 33334444.
    // The length is measured after the trim, so blanks at the ends do not count.
    const QString t = pTexto.trimmed();
    if (t.size() < pMinimo || t.size() > pMaximo)
        return QString();
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QString();
    return t;
}

} // namespace

QString namespaceGNRE()
{
    // The settings file is read on the first call only. A later change of the key takes effect
    // when the program is started again, and the static class descriptions below hold the same
    // value. A missing or blank key gives the default.
    static const QString valor = [] {
        const QSettings ini(TConfiguracoesProxy::arquivoConfiguracoes(), QSettings::IniFormat);
        const QString lido = ini.value(QStringLiteral("GNRE/NameSpace")).toString().trimmed();
        return lido.isEmpty() ? QStringLiteral("http://www.gnre.pe.gov.br") : lido;
    }();
    return valor;
}

QString mensagemGNRE(const TBaseXML &pMensagem)
{
    QString texto = pMensagem.geraXML();
    // The + 2 takes the line break away with the first line, so the result begins at the start of
    // the second.
    texto.remove(0, texto.indexOf(QLatin1String("\r\n")) + 2);
    // Drops one line break at the end, so the text can be placed inside another without an extra
    // line.
    if (texto.endsWith(QLatin1String("\r\n")))
        texto.chop(2);
    return texto;
}

const TClasseXML &TContribuinteEmitenteXML::classeXML()
{
    using C = TContribuinteEmitenteXML;
    static const TClasseXML c = TClasseXML::de<C>(sg("TContribuinteEmitenteXML"), raizGnre("c03_idContribuinteEmitente"),
                                                  {omiteVazio(texto<&C::CNPJ>("CNPJ", sg("CNPJ"), true))});
    return c;
}

const TClasseXML &TReferenciaXML::classeXML()
{
    using C = TReferenciaXML;
    static const TClasseXML c = TClasseXML::de<C>(sg("TReferenciaXML"), raizGnre("c05_referencia"),
                                                  {omiteVazio(texto<&C::Periodo>("Periodo", sg("periodo"), true)),
                                                   omiteVazio(texto<&C::Mes>("Mes", sg("mes"), true)),
                                                   omiteVazio(texto<&C::Ano>("Ano", sg("ano"), true))});
    return c;
}

// Both nested parts are created here because doLote writes into them without testing the pointers.
TDadosGNREXML::TDadosGNREXML()
    : ContribuinteEmitenteXML(std::make_unique<TContribuinteEmitenteXML>()), ReferenciaXML(std::make_unique<TReferenciaXML>())
{
}

// The entries do not follow the element numbers: c27 comes between c02 and c03, and c05 is the
// last. UfFavorecida is the one text not wrapped in omiteVazio; doLote can leave others empty,
// such as a CEP or a telephone that is not plain digits.
const TClasseXML &TDadosGNREXML::classeXML()
{
    using C = TDadosGNREXML;
    static const TClasseXML c = TClasseXML::de<C>(
        sg("TDadosGNREXML"), raizGnre("TDadosGNRE"),
        {texto<&C::UfFavorecida>("UfFavorecida", sg("c01_UfFavorecida"), true),
         omiteVazio(texto<&C::Receita>("Receita", sg("c02_receita"), true)),
         omiteVazio(texto<&C::TipoIdentificacaoEmitente>("TipoIdentificacaoEmitente", sg("c27_tipoIdentificacaoEmitente"), true)),
         mensagem<&C::ContribuinteEmitenteXML>("ContribuinteEmitenteXML", sg("c03_idContribuinteEmitente"), true),
         omiteVazio(texto<&C::ValorPrincipal>("ValorPrincipal", sg("c06_valorPrincipal"), true)),
         omiteVazio(texto<&C::DataVencimento>("DataVencimento", sg("c14_dataVencimento"), true)),
         omiteVazio(texto<&C::RazaoSocialEmitente>("RazaoSocialEmitente", sg("c16_razaoSocialEmitente"), true)),
         omiteVazio(texto<&C::EnderecoEmitente>("EnderecoEmitente", sg("c18_enderecoEmitente"), true)),
         omiteVazio(texto<&C::MunicipioEmitente>("MunicipioEmitente", sg("c19_municipioEmitente"), true)),
         omiteVazio(texto<&C::UfEnderecoEmitente>("UfEnderecoEmitente", sg("c20_ufEnderecoEmitente"), true)),
         omiteVazio(texto<&C::CepEmitente>("CepEmitente", sg("c21_cepEmitente"), false)),
         omiteVazio(texto<&C::TelefoneEmitente>("TelefoneEmitente", sg("c22_telefoneEmitente"), false)),
         omiteVazio(texto<&C::DataPagamento>("DataPagamento", sg("c33_dataPagamento"), true)),
         mensagem<&C::ReferenciaXML>("ReferenciaXML", sg("c05_referencia"), true)});
    return c;
}

// The list exists from the start, so doLote can add to it at once and a batch without guides still
// has an empty list.
TGuiasXML::TGuiasXML() : Guias(std::make_unique<TListaXML>()) {}

const TClasseXML &TGuiasXML::classeXML()
{
    using C = TGuiasXML;
    // Naming TDadosGNREXML::classeXML() here builds that description first if needed, so it does
    // not matter which message is used first.
    static const TClasseXML c = TClasseXML::de<C>(sg("TGuiasXML"), raizGnre("TLote_GNRE", namespaceGNRE()),
                                                  {lista<&C::Guias>("Guias", sg("guias"), TDadosGNREXML::classeXML(), true)});
    return c;
}

// Builds the batch message in a transaction of its own, with one TDadosGNREXML per row of the
// query. A batch is found by code and period together, so both must match.
std::unique_ptr<TGuiasXML> TGuiasXML::doLote(TSQLConnection &pConexao, int pCodigoLote, int pMovimento)
{
    auto guias = std::make_unique<TGuiasXML>();
    trabalho::TTransacao tr(pConexao);
    trabalho::TComando c(pConexao);
    // The joins are inner: a period without its identification row gives no guides at all, not
    // guides with an empty issuer. The issuer's columns come from the period, so they repeat on
    // each guide of the batch.
    c.linhas(QStringLiteral("SELECT G.CODIGO_GUIA, G.CODIGO_SITUACAO, G.DESCRICAO_SITUACAO, G.UF_FAVORECIDA, G.RECEITA, "
                            "G.TIPO_IDENTIFICACAO_EMITENTE, I.T101_CNPJ, G.VALOR_PRINCIPAL, G.DATA_VENCIMENTO, "
                            "I.T101_NOME_EMPR, I.T101_END, I.T101_COD_MUN, I.T101_UF, I.T101_CEP, I.T101_FONE, "
                            "G.DATA_PAGAMENTO, M.PERIODO_FISCAL FROM GUIA G "
                            "INNER JOIN LOTE L ON (G.CODIGO_LOTE = L.CODIGO_LOTE) AND (G.MOVIMENTO = L.MOVIMENTO) "
                            "INNER JOIN MOVIMENTO M ON M.MOVIMENTO = L.MOVIMENTO "
                            "INNER JOIN T101_IDENTIFICACAO I ON I.T000_MOVIMENTO = M.MOVIMENTO "
                            "WHERE L.CODIGO_LOTE = :LOTE AND L.MOVIMENTO = :MOVIMENTO"),
             {{"LOTE", FbValue(pCodigoLote)}, {"MOVIMENTO", FbValue(pMovimento)}}, [&guias](const TDataSet &d) {
                 // The written return type matters: without it the lambda would return a copy of
                 // the field instead of a reference to it.
                 const auto campo = [&d](const char *nome) -> const TField & { return d.FieldByName(QLatin1String(nome)); };
                 const auto texto = [&campo](const char *nome) { return campo(nome).AsString(); };
                 auto g = std::make_unique<TDadosGNREXML>();
                 g->UfFavorecida = texto("UF_FAVORECIDA");
                 // A null gives an empty text, so no number is sent for a revenue code that was
                 // not set.
                 g->Receita = campo("RECEITA").IsNull() ? QString() : QString::number(campo("RECEITA").AsLargeInt());
                 g->TipoIdentificacaoEmitente = campo("TIPO_IDENTIFICACAO_EMITENTE").IsNull()
                                                    ? QString()
                                                    : QString::number(campo("TIPO_IDENTIFICACAO_EMITENTE").AsLargeInt());
                 g->ContribuinteEmitenteXML->CNPJ = texto("T101_CNPJ");
                 g->ValorPrincipal = valorDuasCasasGnre(campo("VALOR_PRINCIPAL"));
                 g->DataVencimento = dataIsoGnre(campo("DATA_VENCIMENTO"));
                 // The name and the address are cut to 60 characters, the same width these columns
                 // have in the result's guide line.
                 g->RazaoSocialEmitente = textoGnre(texto("T101_NOME_EMPR"), 60);
                 g->EnderecoEmitente = textoGnre(texto("T101_END"), 60);
                 // The seven-digit municipality code without its state prefix.
                 g->MunicipioEmitente = texto("T101_COD_MUN").mid(2, 5);
                 g->UfEnderecoEmitente = texto("T101_UF");
                 const QString cep = texto("T101_CEP");
                 // The empty test comes before the padding, so a missing CEP is not turned into
                 // zeros. A seven-digit 1310100 becomes 01310100, while one typed with a hyphen
                 // fails the digit test and ends empty.
                 g->CepEmitente = cep.isEmpty() ? QString() : soDigitos(completaEsquerda(cep, QStringLiteral("0"), 8), 8, 8);
                 // Six to eleven digits, or none: the schema takes no other telephone.
                 g->TelefoneEmitente = soDigitos(texto("T101_FONE"), 6, 11);
                 g->DataPagamento = dataIsoGnre(campo("DATA_PAGAMENTO"));
                 const QString periodo = texto("PERIODO_FISCAL");
                 g->ReferenciaXML->Periodo = QStringLiteral("0");
                 // The period is month then year without a separator: 032024 gives month 03 and
                 // year 2024.
                 g->ReferenciaXML->Mes = periodo.left(2);
                 g->ReferenciaXML->Ano = periodo.mid(2, 4);
                 guias->Guias->Add(std::move(g));
             });
    // Reached only when all rows were read; an exception in the query or in a row leaves before it
    // and no message is returned.
    tr.confirma();
    return guias;
}

// The receipt is a text entry, not an integer one, so 0012345678 keeps its leading zeros.
const TClasseXML &TConsLoteGNREXML::classeXML()
{
    using C = TConsLoteGNREXML;
    static const TClasseXML c = TClasseXML::de<C>(sg("TConsLoteGNREXML"), raizGnre("TConsLote_GNRE", namespaceGNRE()),
                                                  {texto<&C::Ambiente>("Ambiente", sg("ambiente"), true),
                                                   texto<&C::NumeroRecibo>("NumeroRecibo", sg("numeroRecibo"), true)});
    return c;
}

// The reply classes name their elements with the ns1: prefix, which the request classes above do
// not have.
const TClasseXML &TSituacaoRecepcaoXML::classeXML()
{
    using C = TSituacaoRecepcaoXML;
    static const TClasseXML c = TClasseXML::de<C>(sg("TSituacaoRecepcaoXML"), raizGnre("ns1:situacaoRecepcao"),
                                                  {texto<&C::Codigo>("Codigo", sg("ns1:codigo"), true),
                                                   texto<&C::Descricao>("Descricao", sg("ns1:descricao"), true)});
    return c;
}

// The time of receipt stays as the reply's text, so turning it into a date is left to the code
// that uses it; only the estimated time is read as an integer.
const TClasseXML &TReciboXML::classeXML()
{
    using C = TReciboXML;
    static const TClasseXML c = TClasseXML::de<C>(sg("TReciboXML"), raizGnre("ns1:recibo"),
                                                  {texto<&C::Numero>("Numero", sg("ns1:numero"), true),
                                                   texto<&C::DataHoraRecibo>("DataHoraRecibo", sg("ns1:dataHoraRecibo"), true),
                                                   inteiro<&C::TempoEstimadoProc>("TempoEstimadoProc", sg("ns1:tempoEstimadoProc"), true)});
    return c;
}

// Both parts exist from construction, before any reply is read into them.
TRetLoteGNREXML::TRetLoteGNREXML()
    : SituacaoRecepcaoXML(std::make_unique<TSituacaoRecepcaoXML>()), ReciboXML(std::make_unique<TReciboXML>())
{
}

// Unlike the processing result below, this root is described without a namespace, although its
// elements carry the same prefix.
const TClasseXML &TRetLoteGNREXML::classeXML()
{
    using C = TRetLoteGNREXML;
    static const TClasseXML c = TClasseXML::de<C>(
        sg("TRetLoteGNREXML"), raizGnre("ns1:TRetLote_GNRE"),
        {texto<&C::Ambiente>("Ambiente", sg("ns1:ambiente"), true),
         mensagem<&C::SituacaoRecepcaoXML>("SituacaoRecepcaoXML", sg("ns1:situacaoRecepcao"), true),
         mensagem<&C::ReciboXML>("ReciboXML", sg("ns1:recibo"), false)});
    return c;
}

// Has the same two members as TSituacaoRecepcaoXML but a different element name: that one tells
// how the batch was received, this one how its processing stands.
const TClasseXML &TSituacaoProcessXML::classeXML()
{
    using C = TSituacaoProcessXML;
    static const TClasseXML c = TClasseXML::de<C>(sg("TSituacaoProcessXML"), raizGnre("ns1:situacaoProcess"),
                                                  {texto<&C::Codigo>("Codigo", sg("ns1:codigo"), true),
                                                   texto<&C::Descricao>("Descricao", sg("ns1:descricao"), true)});
    return c;
}

TResultLoteGNREXML::TResultLoteGNREXML() : SituacaoProcess(std::make_unique<TSituacaoProcessXML>()) {}

// Resultado is held as one plain text; its fixed-width lines are not split here but by
// TLote::carregaResultado.
const TClasseXML &TResultLoteGNREXML::classeXML()
{
    using C = TResultLoteGNREXML;
    static const TClasseXML c = TClasseXML::de<C>(
        sg("TResultLoteGNREXML"), raizGnre("ns1:TResultLote_GNRE", namespaceGNRE()),
        {texto<&C::Ambiente>("Ambiente", sg("ns1:ambiente"), true),
         texto<&C::NumeroRecibo>("NumeroRecibo", sg("ns1:numeroRecibo"), false),
         mensagem<&C::SituacaoProcess>("SituacaoProcess", sg("ns1:situacaoProcess"), true),
         texto<&C::Resultado>("Resultado", sg("ns1:resultado"), false)});
    return c;
}

} // namespace tavir
