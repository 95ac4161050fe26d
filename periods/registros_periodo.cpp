/*
 * Tells whether rows of a period still refer to a registry code, and keeps the nature and
 * participant code counters from falling behind the codes a period holds. The reference test walks
 * a list of (table, column) pairs, checks each name against the database before building SQL with
 * it, and stops at the first pair with a matching row. The counter side reads a period's codes as
 * text, takes the greatest numeric one and raises the stored counter when it stands lower. Both
 * sides use codigoNumerico to decide which codes are numbers. The period number is part of each
 * counter's key, so periods count separately.
 */
#include "periods/registros_periodo.h"

#include "database/datamodules/trabalho_sql.h"
#include "database/tabela_auto_incremento.h"

#include <algorithm>
#include <limits>

namespace tavir::registros {

namespace {

// primeiraReferencia returns an index into the list it is given, so reordering or inserting pairs
// changes what that number refers to.
constexpr TReferencia kNatureza[] = {
    {"T301_DocNF", "T301_COD_NAT"},         {"T317_DocNFEE", "T317_COD_NAT"}, {"T340_DocServTransp", "T340_COD_NAT"},
    {"T355_DocBilheteResumoDiario", "T355_COD_NAT"}, {"T357_DocNFSC", "T357_COD_NAT"}, {"T370_LancNF", "T370_COD_NAT"},
    {"T606_PlanoContas", "T606_COD_NAT"},
};

constexpr TReferencia kProduto[] = {
    {"T114_ProdutoComponente", "T114_COD_ITEM_COMP"}, {"T207_DocNFSItem", "T207_COD_ITEM"},
    {"T209_DocNFSSItem", "T209_COD_ITEM"},            {"T213_DocCFSItem", "T213_COD_ITEM"},
    {"T309_DocNFItem", "T309_COD_ITEM"},              {"T314_DocNFVCItem", "T314_COD_ITEM"},
    {"T316_DocCFItem", "T316_COD_ITEM"},              {"T319_DocNFEEItem", "T319_COD_ITEM"},
    {"T342_DocServTranspItem", "T342_COD_ITEM"},      {"T362_DocNFSCItem", "T362_COD_ITEM"},
    {"T406_Combustivel", "T406_COD_ITEM"},            {"T552_InventarioDetalhe", "T552_COD_ITEM"},
    {"T684_CadastroBens", "T684_COD_ITEM_PRNC"},      {"T814_QAFLancItem", "T814_COD_ITEM"},
};

// T409_VeiculoMovimentacao stands twice because it names participants in two columns and a pair
// holds only one.
constexpr TReferencia kParticipante[] = {
    {"T201_DocNFS", "T201_COD_PART"},
    {"T203_DocNFSTransporte", "T203_COD_PART"},
    {"T251_LancNFS", "T251_COD_PART"},
    {"T266_ISSObrigacaoRecFilial", "T266_COD_PART"},
    {"T269_ISSRegistroContrato", "T269_COD_PART"},
    {"T301_DocNF", "T301_COD_PART"},
    {"T306_DocNFTransporte", "T306_COD_PART"},
    {"T317_DocNFEE", "T317_COD_PART"},
    {"T340_DocServTransp", "T340_COD_PART"},
    {"T355_DocBilheteResumoDiario", "T355_COD_PART"},
    {"T357_DocNFSC", "T357_COD_PART"},
    {"T370_LancNF", "T370_COD_PART"},
    {"T378_LancNFFornecimento", "T378_COD_PART"},
    {"T380_LancServTransp", "T380_COD_PART"},
    {"T402_SolicitacaoImpressao", "T402_COD_PART"},
    {"T409_VeiculoMovimentacao", "T409_COD_PART_ENT"},
    {"T409_VeiculoMovimentacao", "T409_COD_PART_SAI"},
    {"T511_GIEFISSObrigacaoRecFilial", "T511_COD_PART"},
    {"T514_GIEFISSValorRetidoTomador", "T514_COD_PART"},
    {"T552_InventarioDetalhe", "T552_COD_PART"},
    {"T614_LancContabilPartidaLanc", "T614_COD_PART"},
    {"T680_ContasPagRec", "T680_COD_PART"},
    {"T812_QAFLanc", "T812_COD_PART"},
};

// The column upper-cased when it is a layout column name that the table has in the database.
QString colunaConferida(trabalho::TComando &pComando, const QString &pTabela, const QString &pColuna)
{
    // An empty table name means the table failed its own check, so the column is not looked up.
    // The empty result tells callers to build no statement, as the names are joined into the SQL
    // text.
    if (pTabela.isEmpty() || trabalho::nomeConferido(pComando, pTabela, pColuna).isEmpty())
        return {};
    return pColuna.trimmed().toUpper();
}

// Whether the column holds text (CHAR, VARCHAR, CSTRING).
bool colunaDeTexto(trabalho::TComando &pComando, const QString &pTabela, const QString &pColuna)
{
    // RDB$RELATION_FIELDS gives only the name of the column's domain; the type is in RDB$FIELDS,
    // hence the join. Firebird stores unquoted names in upper case, so the names compared here
    // must be in upper case too.
    const FbValue tipo = pComando.valor(QStringLiteral("select f.RDB$FIELD_TYPE from RDB$RELATION_FIELDS r join RDB$FIELDS f on "
                                                       "f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE where r.RDB$RELATION_NAME = :T "
                                                       "and r.RDB$FIELD_NAME = :C"),
                                        {{"T", FbValue(pTabela)}, {"C", FbValue(pColuna)}});
    // A column that is not found gives 0, which is not a text type, so the caller goes on to treat
    // it as numeric.
    const int t = tipo.isNull() ? 0 : tipo.toInt();
    return t == 14 || t == 37 || t == 40;
}

} // namespace

// The spans point into constant arrays that live as long as the program, so callers may keep them.
std::span<const TReferencia> referenciasNatureza() { return kNatureza; }
std::span<const TReferencia> referenciasProduto() { return kProduto; }
std::span<const TReferencia> referenciasParticipante() { return kParticipante; }

int primeiraReferencia(TSQLConnection &pConexao, std::span<const TReferencia> pPares, const QString &pCodigo,
                       int pMovimento)
{
    trabalho::TComando cmd(pConexao);
    for (std::size_t i = 0; i < pPares.size(); ++i) {
        const QString tabela = trabalho::nomeConferido(cmd, QLatin1String(pPares[i].tabela));
        const QString coluna = colunaConferida(cmd, tabela, QLatin1String(pPares[i].coluna));
        if (coluna.isEmpty())
            continue;
        // A numeric column can hold only a numeric code.
        FbValue codigo(pCodigo);
        if (!colunaDeTexto(cmd, tabela, coluna)) {
            // For a numeric column "007" is bound as 7 and finds a stored 7; a text column is
            // compared with "007" as given. A code such as "A12" skips the pair instead of making
            // the database convert it.
            const std::optional<int> n = codigoNumerico(pCodigo);
            if (!n)
                continue;
            codigo = FbValue(*n);
        }
        const FbValue n = cmd.valor(QStringLiteral("select count(*) from ") + tabela +
                                        QStringLiteral(" where T000_MOVIMENTO = :MOVIMENTO and ") + coluna +
                                        QStringLiteral(" = :CODIGO"),
                                    {{"MOVIMENTO", FbValue(pMovimento)}, {"CODIGO", codigo}});
        if (n.toText().toLongLong() > 0)
            return static_cast<int>(i);
    }
    return -1;
}

std::optional<int> codigoNumerico(const QString &pCodigo)
{
    const QString t = pCodigo.trimmed();
    const qsizetype inicio = t.startsWith(QLatin1Char('-')) ? 1 : 0;
    // Catches both the empty text and a lone "-", neither of which has a digit to read.
    if (t.size() <= inicio)
        return std::nullopt;
    // Only the ASCII digits pass, so "+5", "1.0" and "12A" have no value.
    for (qsizetype i = inicio; i < t.size(); ++i)
        if (t.at(i) < QLatin1Char('0') || t.at(i) > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    // ok is false past 64 bits. A 14-digit code such as 12345678000199 fits in 64 bits but not in
    // an int, and is turned away by the comparison.
    if (!ok || v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return std::nullopt;
    return static_cast<int>(v);
}

int maiorCodigoNumerico(const QStringList &pCodigos)
{
    int maior = 0;
    bool algum = false;
    for (const QString &c : pCodigos) {
        const int v = codigoNumerico(c).value_or(0);
        // The first code is taken whatever its sign, so "-5" and "-3" give -3 rather than 0. An
        // empty list gives 0.
        if (!algum || v > maior)
            maior = v;
        algum = true;
    }
    return maior;
}

QString contadorNatureza(int pMovimento) { return trabalho::p7(pMovimento) + QStringLiteral("_T115_NATUREZAOPERACAO"); }
QString contadorParticipante(int pMovimento) { return trabalho::p7(pMovimento) + QStringLiteral("_T110_PARTICIPANTE"); }
// This key has no underscore after the number and is written in mixed case, unlike the two above.
// The spelling is part of the key, so it must stay as it is.
QString contadorSequencialParticipante(int pMovimento) { return trabalho::p7(pMovimento) + QStringLiteral("T110_Participante"); }

void elevaContador(TTabelaAutoIncremento &pGerador, const QString &pTabela, const QString &pCampo, int pValor)
{
    if (pGerador.getID(pTabela, pCampo) < pValor)
        pGerador.AtualizaID(pTabela, pCampo, pValor);
}

QStringList codigosDoPeriodo(TSQLConnection &pConexao, const QString &pTabela, const QString &pColuna, int pMovimento)
{
    trabalho::TComando cmd(pConexao);
    const QString tabela = trabalho::nomeConferido(cmd, pTabela);
    const QString coluna = colunaConferida(cmd, tabela, pColuna);
    QStringList out;
    if (coluna.isEmpty())
        return out;
    // The codes come back unsorted and with duplicates, which does not matter to a search for the
    // greatest.
    cmd.linhas(QStringLiteral("select ") + coluna + QStringLiteral(" from ") + tabela +
                   QStringLiteral(" where T000_MOVIMENTO = :MOVIMENTO"),
               {{"MOVIMENTO", FbValue(pMovimento)}},
               [&out](const TDataSet &ds) { out.append(ds.Fields(0).AsString()); });
    return out;
}

namespace {

// A code as a counter value: one beyond the counter's range counts as none.
int dentroDoContador(qint64 pCodigo)
{
    return pCodigo < 0 || pCodigo > std::numeric_limits<int>::max() ? 0 : static_cast<int>(pCodigo);
}

} // namespace

void atualizaIncrementoNatureza(TSQLConnection &pConexao, TTabelaAutoIncremento &pGerador, int pMovimento, qint64 pCodigo)
{
    const int maior = maiorCodigoNumerico(
        codigosDoPeriodo(pConexao, QStringLiteral("T115_NATUREZAOPERACAO"), kCampoNatureza, pMovimento));
    // If the file brought 40 and the period holds codes up to 57, the counter is raised to 57; a
    // counter already at 60 stays there.
    elevaContador(pGerador, contadorNatureza(pMovimento), kCampoNatureza, std::max(dentroDoContador(pCodigo), maior));
}

void atualizaIncrementoParticipante(TSQLConnection &pConexao, TTabelaAutoIncremento &pGerador, int pMovimento,
                                    qint64 pCodigo)
{
    const int maior = maiorCodigoNumerico(
        codigosDoPeriodo(pConexao, QStringLiteral("T110_PARTICIPANTE"), kCampoParticipante, pMovimento));
    elevaContador(pGerador, contadorParticipante(pMovimento), kCampoParticipante, std::max(dentroDoContador(pCodigo), maior));
}

QString proximoCodigoParticipante(TSQLConnection &pConexao, TTabelaAutoIncremento &pGerador, int pMovimento)
{
    const int maior = maiorCodigoNumerico(
        codigosDoPeriodo(pConexao, QStringLiteral("T110_PARTICIPANTE"), kCampoParticipante, pMovimento));
    const QString contador = contadorParticipante(pMovimento);
    int atual = pGerador.getID(contador, kCampoParticipante);
    // With the greatest code 9 and the counter at 5, the counter moves to 10 and "10" is offered.
    // A second call finds 10 above 9, writes nothing and offers "10" again. The upper limit keeps
    // maior + 1 from overflowing; at that limit the counter's own value is used.
    if (maior >= atual && maior < std::numeric_limits<int>::max()) {
        atual = maior + 1;
        pGerador.AtualizaID(contador, kCampoParticipante, atual);
    }
    // Zero can still arrive here, for instance when the counter is 0 and the period holds only
    // negative codes.
    return atual == 0 ? QStringLiteral("1") : QString::number(atual);
}

} // namespace registros
