/*
 * Turns the GNRE service's fixed-width result text into guides with their rejection reasons, and a
 * batch's database row into a TLote. Two tables of names and widths give the record classes their
 * layout at construction, so a line can be split as soon as the object exists. TLote::doRegistro
 * copies the raw result text only, and the guides appear when carregaResultado is called with a
 * text. Guides and reasons are linked by the sequence number that both kinds of line carry.
 * Receipt numbers from the database and from replies pass through reciboGnre, so both end in the
 * same ten-digit form.
 */
#include "webservices/gnre/lote_gnre.h"

#include "platform/dataset/data_set.h"
#include "platform/errors/errors.h"
#include "platform/format/date_time.h"

#include <QStringList>

#include <algorithm>

namespace tavir {

namespace {

// One column of a result line. The tables give no offsets: a column starts where the widths before
// it end, so SituaçãoGuia is character 6, after 1 + 4. Changing a width or the order shifts every
// later column.
struct CampoLinhaGnre
{
    // UTF-16 because some names have accents. The lookups below must spell them the same way, as
    // in SituaçãoGuia.
    const char16_t *nome;
    int largura;
};

// The guide line of the result, 1224 characters.
const CampoLinhaGnre kLinhaGuia[] = {
    {u"Identificador", 1},          {u"SequencialGuia", 4},        {u"SituaçãoGuia", 1},
    {u"UfFavorecida", 2},           {u"CodigoReceita", 6},         {u"TipoDocEmitente", 1},
    {u"DocumentoEmitente", 16},     {u"RazaoSocialEmitente", 60},  {u"EnderecoEmitente", 60},
    {u"MunicipioEmitente", 50},     {u"UfEmitente", 2},            {u"CepEmitente", 8},
    {u"TelefoneEmitente", 11},      {u"TipoDocDestinatario", 1},   {u"DocumentoDestinatario", 16},
    {u"MunicipioDestinatario", 50}, {u"Produto", 255},             {u"NúmeroDocumentoOrigem", 18},
    {u"Convenio", 30},              {u"InformacoesComplementares", 300}, {u"DataVencimento", 8},
    {u"DataLimitePagamento", 8},    {u"PeríodoReferencia", 1},     {u"MesAnoReferência", 6},
    {u"Parcela", 3},                {u"ValorPrincipal", 15},       {u"AtualizacaoMonetaria", 15},
    {u"Juros", 15},                 {u"Multa", 15},                {u"RepresentacaoNumerica", 48},
    {u"CodigoBarras", 44},          {u"QtdVias", 1},               {u"NumeroControle", 16},
    {u"IdentificadorGuia", 10},     {u"GuiaGeradaContingencia", 1}, {u"Reservado", 126},
};

// The rejection reason line, 393 characters.
const CampoLinhaGnre kLinhaMotivo[] = {
    {u"Identificador", 1}, {u"SequencialGuia", 4}, {u"NomeCampo", 30}, {u"CodigoMotivoRejeicao", 3},
    {u"DescricaoMotivoRejeicao", 355},
};

// N is deduced from the table, so a row added there needs no count changed here.
template <size_t N>
void defineCamposGnre(TRecordMsg &r, const CampoLinhaGnre (&campos)[N])
{
    for (const CampoLinhaGnre &c : campos)
        r.AddField(QString::fromUtf16(c.nome), TFieldMsgType::fmtString, c.largura);
}

// Reads a column as a 32-bit number; a value outside that range becomes 0 instead of wrapping into
// another number.
qint32 inteiroLinhaGnre(const TRecordMsg &r, const QString &nome)
{
    const qint64 v = r.Fieldbyname(nome)->asInteger();
    return v < INT32_MIN || v > INT32_MAX ? 0 : qint32(v);
}

QDateTime dataHoraLoteGnre(const TDataSet &d, const char *nome)
{
    const TField &f = d.FieldByName(QLatin1String(nome));
    return f.IsNull() ? QDateTime() : format::toQDateTime(f.AsDateTime());
}

qint32 numeroLoteGnre(const TDataSet &d, const char *nome)
{
    const TField &f = d.FieldByName(QLatin1String(nome));
    return f.IsNull() ? 0 : qint32(f.AsLargeInt());
}

} // namespace

TMotivoRejeicao::TMotivoRejeicao() { defineCamposGnre(*this, kLinhaMotivo); }

void TMotivoRejeicao::CarregaDadosSerializados(const QString &pDado)
{
    // The split has to come first, as the members below are read from the columns it fills.
    setAsString(pDado);
    SequencialGuia = inteiroLinhaGnre(*this, QStringLiteral("SequencialGuia"));
    Campo = Fieldbyname(QStringLiteral("NomeCampo"))->Text();
    CodigoMotivoRejeicao = inteiroLinhaGnre(*this, QStringLiteral("CodigoMotivoRejeicao"));
    DescricaoMotivoRejeicao = Fieldbyname(QStringLiteral("DescricaoMotivoRejeicao"))->Text();
}

TGuia::TGuia() { defineCamposGnre(*this, kLinhaGuia); }

QString TGuia::descricaoSituacao(int pCodigo)
{
    switch (pCodigo) {
    case 0:
        return QStringLiteral("Guia gerada. Clique no botão Baixar guia(s)");
    case 1:
        return QStringLiteral("Invalidada pelo Portal");
    case 2:
        return QStringLiteral("Invalidada pela UF");
    case 3:
        return QStringLiteral("Erro de comunicação");
    case 7:
        return QStringLiteral("Aguardando Processamento");
    case 8:
        return QStringLiteral("Aguardando Transmissão");
    default:
        return QString();
    }
}

// Codes 7 and 8 have a text in descricaoSituacao but do not get it here, so a guide moved from 0
// to 7 keeps the text of 0 until the caller sets another.
void TGuia::setCodigoSituacao(qint32 pCodigo)
{
    m_codigoSituacao = pCodigo;
    if (pCodigo >= 0 && pCodigo <= 3)
        DescricaoSituacao = descricaoSituacao(pCodigo);
}

void TGuia::CarregaDadosSerializados(const QString &pDado)
{
    setAsString(pDado);
    setCodigoSituacao(inteiroLinhaGnre(*this, QStringLiteral("SituaçãoGuia")));
    UfFavorecida = Fieldbyname(QStringLiteral("UfFavorecida"))->Text();
    SequencialGuia = inteiroLinhaGnre(*this, QStringLiteral("SequencialGuia"));
}

QString reciboGnre(qint64 pNumero)
{
    if (pNumero <= 0)
        return QString();
    // Ten is a minimum width: 12345678 becomes 0012345678, while a longer number is not cut.
    return QStringLiteral("%1").arg(pNumero, 10, 10, QLatin1Char('0'));
}

QString reciboGnre(const QString &pTexto)
{
    const QString t = pTexto.trimmed();
    // An empty text passes this test and ends as no receipt. The explicit range admits ASCII
    // digits only, where QChar::isDigit would also take those of other scripts.
    const bool digitos = std::all_of(t.begin(), t.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    if (!digitos || t.size() > 10)
        throw EConvertError(QStringLiteral("'%1' não é um número de recibo válido").arg(pTexto));
    return reciboGnre(t.isEmpty() ? 0 : t.toLongLong());
}

std::unique_ptr<TLote> TLote::doRegistro(const TDataSet &d)
{
    auto l = std::make_unique<TLote>();
    l->CodigoLote = numeroLoteGnre(d, "CODIGO_LOTE");
    l->DatahoraRecibo = dataHoraLoteGnre(d, "DATAHORA_RECIBO");
    const TField &recibo = d.FieldByName(QStringLiteral("NUMERO_RECIBO"));
    // The numeric column has lost the leading zeros, and reciboGnre puts them back.
    l->NumeroRecibo = recibo.IsNull() ? QString() : reciboGnre(recibo.AsLargeInt());
    l->TempoEstimadoProcRecibo = numeroLoteGnre(d, "TEMPOESTIMADOPROC_RECIBO");
    l->DatahoraLote = dataHoraLoteGnre(d, "DATAHORA_LOTE");
    l->CodigoSituacaoRecepcao = numeroLoteGnre(d, "CODIGO_SITUACAORECEPCAO");
    l->DescricaoSituacaoRecepcao = d.FieldByName(QStringLiteral("DESCRICAO_SITUACAORECEPCAO")).AsString();
    l->AmbienteGnre = numeroLoteGnre(d, "AMBIENTE_GNRE");
    l->Resultado = d.FieldByName(QStringLiteral("RESULTADO")).AsString();
    l->Movimento = numeroLoteGnre(d, "MOVIMENTO");
    return l;
}

void TLote::carregaResultado(const QString &pResultado)
{
    if (pResultado.isEmpty())
        return;
    QString texto = pResultado;
    // The pair goes first, so that CR LF counts as one line end and no CR stays in a record.
    texto.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Reasons are held back until all lines are read, so a reason may come before its guide in the
    // text.
    std::vector<std::unique_ptr<TMotivoRejeicao>> motivos;
    for (const QString &linha : texto.split(QLatin1Char('\n'))) {
        // The first character decides the kind of line; blank lines and other types are skipped.
        if (linha.startsWith(QLatin1Char('1'))) {
            auto g = std::make_unique<TGuia>();
            g->CarregaDadosSerializados(linha);
            Guias.push_back(std::move(g));
        } else if (linha.startsWith(QLatin1Char('2'))) {
            auto m = std::make_unique<TMotivoRejeicao>();
            m->CarregaDadosSerializados(linha);
            motivos.push_back(std::move(m));
        }
    }
    for (const auto &g : Guias) {
        for (const auto &m : motivos) {
            if (m->SequencialGuia != g->SequencialGuia)
                continue;
            // Each guide owns its reasons, so two guides with the same sequence each need a copy.
            // Only the members are copied, not the split columns, so the copy must be read through
            // its members. CodigoGuia, CodigoLote and Movimento are still 0 here, as the line does
            // not give them.
            auto copia = std::make_unique<TMotivoRejeicao>();
            copia->SequencialGuia = m->SequencialGuia;
            copia->CodigoMotivoRejeicao = m->CodigoMotivoRejeicao;
            copia->DescricaoMotivoRejeicao = m->DescricaoMotivoRejeicao;
            copia->Campo = m->Campo;
            copia->CodigoGuia = m->CodigoGuia;
            copia->CodigoLote = m->CodigoLote;
            copia->Movimento = m->Movimento;
            g->MotivosRejeicao.push_back(std::move(copia));
        }
    }
}

} // namespace tavir
