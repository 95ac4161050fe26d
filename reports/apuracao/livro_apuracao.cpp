/*
 * Builds the ICMS apuração book from stored figures. Geracao fills the entries rows and then the
 * exits rows, both through gera, which a TLeiauteRegApuracao steers with its column names, CFOP
 * digits and total indicators; compoe then lists the four reports. The entries step must come
 * first: it picks the period and resets FlagDividir, while the exits step uses that period and
 * divides both datasets if the flag is set by then. m_vazio gathers over both steps whether
 * content was found, and AvisoValores turns it and the flag into the printed notice.
 */
#include "reports/apuracao/livro_apuracao.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/field.h"
#include "platform/format/money.h"
#include "reports/apuracao/frm_rel_reg_apuracao_icms.h"
#include "reports/books/base_livro.h"
#include "reports/books/termo_livro_fiscal.h"
#include "util/text_routines.h"

#include <algorithm>

namespace tavir {

namespace {

//! A summed or stored amount in cents, cut to two decimals; null is zero.
qint64 centavos(const TField &f)
{
    // The integer division drops the extra decimals toward zero. With a kScale of 10000, 12.3456
    // is held as 123456 and 123456 / 100 gives 1234 cents; -12.3456 gives -1234.
    return f.IsNull() ? 0 : f.AsCurrency().scaled / (Currency::kScale / 100);
}

// The pair {"CredTot", 7} becomes "CredTot" and "T388_VL_07". The padding to two digits matters,
// because gera gets the number back from the last two characters of the name.
std::vector<std::pair<QString, QString>> linhasApuracao(std::initializer_list<std::pair<const char *, int>> pLinhas)
{
    std::vector<std::pair<QString, QString>> r;
    for (const auto &[coluna, linha] : pLinhas)
        r.emplace_back(QString::fromLatin1(coluna), QStringLiteral("T388_VL_%1").arg(linha, 2, 10, QLatin1Char('0')));
    return r;
}

} // namespace

// ---- the two datasets ---------------------------------------------------------------------------

QStringList TLeiauteRegApuracao::cinco(const QString &pSufixo) const
{
    // Skips positions 3 and 4, the two amounts that are not printed. For the entries and "Tot" the
    // third name is IcmsCredTot.
    return {ValoresCfop[0] + pSufixo, ValoresCfop[1] + pSufixo, ValoresCfop[2] + pSufixo, ValoresCfop[5] + pSufixo,
            ValoresCfop[6] + pSufixo};
}

QStringList TLeiauteRegApuracao::colunas() const
{
    // Both layouts come to 35 columns: 7 for a CFOP row, 7 with "Cdg", 5 subtotals, 5 grand totals
    // and 11 more from the apuração rows.
    QStringList c;
    for (const QString &v : ValoresCfop)
        c << v;
    for (const QString &v : ValoresCfop)
        c << v + QStringLiteral("Cdg");
    c << cinco(QStringLiteral("Tot")) << cinco(QStringLiteral("TotGeral"));
    // IcmsCredTotGeral of the entries is both a grand-total column and an apuração column. The
    // test keeps it to one column, which the grand-total row and the first apuração row fill
    // separately.
    for (const auto &linha : LinhasApuracao)
        for (const auto &[coluna, origem] : linha)
            if (!c.contains(coluna))
                c << coluna;
    return c;
}

const TLeiauteRegApuracao &TLeiauteRegApuracao::Entradas()
{
    // Built on the first call and shared from then on, so the reference stays good for later
    // callers.
    static const TLeiauteRegApuracao l{
        QStringLiteral("\\RelLivroRegEntAqui.cds"),
        {QStringLiteral("ValCont"), QStringLiteral("BaseCalc"), QStringLiteral("IcmsCred"), QStringLiteral("IcmsFont"),
         QStringLiteral("IcmsEnt"), QStringLiteral("Isenta"), QStringLiteral("Outras")},
        {QLatin1Char('1'), QLatin1Char('2'), QLatin1Char('3')},
        {QStringLiteral("Entradas Internas"), QStringLiteral("Entradas Interestaduais"),
         QStringLiteral("Entradas Exterior")},
        {1, 2, 3, 4},
        {linhasApuracao({{"CredICMSEntAqui", 1},
                         {"CredICMSEntrada", 2},
                         {"CredICMSFonte", 3},
                         {"CredOutros", 4},
                         {"DebEstornos", 5},
                         {"CredSaldo", 6},
                         {"CredTot", 7},
                         {"IcmsCredTotGeral", 8}}),
         linhasApuracao({{"DebICMSSaiPrest", 9}, {"DebOutros", 10}, {"CredEstornos", 11}, {"DebTot", 12}})}};
    return l;
}

const TLeiauteRegApuracao &TLeiauteRegApuracao::Saidas()
{
    // IcmsRecolher and IcmsSaRecolher both take T388_VL_16, so one stored amount appears under two
    // names.
    static const TLeiauteRegApuracao l{
        QStringLiteral("\\RelLivroRegSaiAqui.cds"),
        {QStringLiteral("ValCont"), QStringLiteral("BaseCalc"), QStringLiteral("IcmsDeb"), QStringLiteral("IcmsEstado"),
         QStringLiteral("IcmsOutEstado"), QStringLiteral("Isenta"), QStringLiteral("Outras")},
        {QLatin1Char('5'), QLatin1Char('6'), QLatin1Char('7')},
        {QStringLiteral("Saídas Internas"), QStringLiteral("Saídas Interestaduais"), QStringLiteral("Saídas Exterior")},
        {5, 6, 7, 8},
        {linhasApuracao({{"SaldoCredor", 13},
                         {"SaldoDevedor", 14},
                         {"Deducoes", 15},
                         {"IcmsRecolher", 16},
                         {"IcmsSaRecolher", 16}}),
         linhasApuracao({{"IcmsSubsEnt", 17},
                         {"IcmsSubsSai", 18},
                         {"CredSubTot", 19},
                         {"IcmsImport", 20},
                         {"OutrasObrig", 21},
                         {"ObrigRecTot", 22}})}};
    return l;
}

// ---- the book -----------------------------------------------------------------------------------

const QString TLivroApuracaoICMS::kNomeLivro = QStringLiteral("LIVRO REGISTRO DE APURAÇÃO DO ICMS(RAICMS), MODELO 9");
const QString TLivroApuracaoICMS::kNomeEncerramento = QStringLiteral("LIVRO REGISTRO DE APURAÇÃO DO ICMS(RAICMS)");
const QString TLivroApuracaoICMS::kSemConteudo = QStringLiteral("Livro sem conteudo informado");
const QString TLivroApuracaoICMS::kTitulo = QStringLiteral("Livro Registro de Apuração");

// The base is held by reference and must outlive the book. pDM and pCombos may be null: the rows
// then come out with zero amounts or without descriptions.
TLivroApuracaoICMS::TLivroApuracaoICMS(TBaseLivro &pBase, TDM *pDM, TDMCombos *pCombos)
    : m_base(pBase), m_dm(pDM), m_combos(pCombos), m_entradas(TLeiauteRegApuracao::Entradas().colunas()),
      m_saidas(TLeiauteRegApuracao::Saidas().colunas())
{
}

// Defined here because unique_ptr needs the complete sheet and term types to delete them, and the
// header only forward-declares those.
TLivroApuracaoICMS::~TLivroApuracaoICMS() = default;

void TLivroApuracaoICMS::configuraBase()
{
    // The base's own print rows are only there to satisfy it: this book prints none of them.
    m_base.NomeCDS = QStringLiteral("\\RelLivroObservacao.cds");
    m_base.defineLinhas(std::make_unique<TLinhasLivro<TLinhaLivro>>(std::vector<TLinhasLivro<TLinhaLivro>::TColuna>{}));
    m_base.NomeLivro = kNomeEncerramento;
    m_base.TipoRelatorio = QStringLiteral("Livro");
    // The terms are composed here, not by the base.
    m_base.TemAbertura = false;
}

// Also called from inside the row callbacks, so a cancel can stop a read halfway. The exception
// then leaves the datasets partly filled, and Geracao does not reach the update of the data
// module's flag.
void TLivroApuracaoICMS::informa(const QString &pEtapa, const QString &pStatus)
{
    if (m_base.OnAndamento)
        m_base.OnAndamento(pEtapa, pStatus, 0, 0);
    if (m_base.Cancelado && m_base.Cancelado())
        throw ERelatorioCancelado();
}

QString TLivroApuracaoICMS::AvisoValores() const
{
    if (m_base.FlagDividir)
        return TBaseLivro::kValoresDivididos;
    return m_vazio ? kSemConteudo : QString();
}

void TLivroApuracaoICMS::Geracao(QString &Campo, QString &Valor, QString &Indice)
{
    m_base.LinhasPorPagina = 99999;
    m_base.LivroMultiPaginas = false;
    m_base.CompletaUltimaPagina = false;
    // The steps below can only turn this false, so content in either dataset is enough for the
    // whole book to count as not empty.
    m_vazio = true;
    GeracaoRelRegEntAqui();
    GeracaoRelRegSaiAqui();
    if (m_dm)
        m_dm->FlagRelatorioVazio = m_vazio;
    Campo.clear();
    Valor.clear();
    Indice.clear();
}

void TLivroApuracaoICMS::GeracaoRelRegEntAqui()
{
    // Only the entries step resets the mode: what the exits step leaves covers both datasets.
    m_base.FlagDividir = false;
    // Cleared on each run so that an earlier period is not kept. It turns true only with a data
    // module present, which lets gera use m_dm unchecked wherever it has tested m_temPeriodo.
    m_temPeriodo = false;
    m_sequencialApuracao = 0;
    if (m_dm) {
        const int movimento = m_dm->ContextoAplicacao()->DadosMovimento().Movimento;
        trabalho::TComando(m_dm->sqlCon)
            .linhas(QStringLiteral("select T001_SEQUENCIAL, T382_DT_INI, T382_DT_FIN from T382_ICMSPERIODOAPURACAO "
                                   "where T000_MOVIMENTO = :MOVIMENTO order by T001_SEQUENCIAL"),
                    {{"MOVIMENTO", FbValue(movimento)}}, [this](const TDataSet &d) {
                        // The rows arrive by ascending T001_SEQUENCIAL, so the lowest one is kept
                        // and the rest are passed over.
                        if (m_temPeriodo)
                            return;
                        m_temPeriodo = true;
                        m_sequencialApuracao = d.FieldByName(QStringLiteral("T001_SEQUENCIAL")).AsInteger();
                    });
    }
    gera(m_entradas, TLeiauteRegApuracao::Entradas());
}

void TLivroApuracaoICMS::GeracaoRelRegSaiAqui()
{
    gera(m_saidas, TLeiauteRegApuracao::Saidas());
    informa(QStringLiteral("Carregando Array"));
    // Tested once both datasets are filled, so the two sheets are divided together or not at all.
    // Dividing after each fill would leave the entries whole if the flag were set during the
    // exits.
    if (m_base.FlagDividir) {
        informa(QStringLiteral("Dividindo Valores"));
        divideMil(m_entradas);
        divideMil(m_saidas);
    }
    informa(QStringLiteral("Salvando tabela..."));
}

// Changes the amounts in place, so it must run once per fill; a second pass would divide them
// again.
void TLivroApuracaoICMS::divideMil(TLinhasRegApuracao &pLinhas)
{
    for (TLinhaRegApuracao &l : pLinhas.Linhas)
        for (qint64 &v : l.Valores)
            v = format::centavosPorMil(v);
}

// Writes 36 rows: three groups of nine CFOP or filler rows, an other-codes row and a subtotal (3 ×
// 11 = 33), then the grand total and two apuração rows. Without a period the same 36 rows appear
// with zero amounts.
void TLivroApuracaoICMS::gera(TLinhasRegApuracao &pLinhas, const TLeiauteRegApuracao &pLeiaute)
{
    pLinhas.Clear();
    pLinhas.Reserve(36);
    // The -1 reaches no query, since without a data module m_temPeriodo is false.
    const int movimento = m_dm ? m_dm->ContextoAplicacao()->DadosMovimento().Movimento : -1;
    TDataSet *cfops = m_combos ? m_combos->Lista(QStringLiteral("mdtCFOP")) : nullptr;
    const QStringList cinco = pLeiaute.cinco();
    // Positions are looked up by name once, so a missing column raises here rather than in the
    // middle of the row callbacks.
    std::array<int, 5> indices{};
    for (int i = 0; i < 5; ++i)
        indices[size_t(i)] = pLinhas.indiceValor(cinco[i]);
    const auto indicesDe = [&](const QString &pSufixo) {
        std::array<int, 5> r{};
        const QStringList n = pLeiaute.cinco(pSufixo);
        for (int i = 0; i < 5; ++i)
            r[size_t(i)] = pLinhas.indiceValor(n[i]);
        return r;
    };
    const std::array<int, 5> cdg = indicesDe(QStringLiteral("Cdg")), tot = indicesDe(QStringLiteral("Tot")),
                             geral = indicesDe(QStringLiteral("TotGeral"));
    // Also counts CFOPs that get no row. With 11 CFOPs in group 1, Linha runs from 1 to 9 and the
    // other-codes row gets 12, while its Sequencial is 10.
    qint32 numero = 0;
    const auto nova = [&](int pQualifica, const QString &pCfop) -> TLinhaRegApuracao & {
        TLinhaRegApuracao &l = pLinhas.Append();
        l.Sequencial = pLinhas.RecordCount();
        l.Qualifica = pQualifica;
        l.Cfop = pCfop;
        l.Linha = ++numero;
        return l;
    };

    // One T385 row: its five printed amounts; a row with any value clears the empty book.
    const auto totais = [&](int pIndicador) {
        // Stays at five zeros when there is no period or no row with this indicator.
        std::array<qint64, 5> v{};
        if (!m_temPeriodo)
            return v;
        trabalho::TComando(m_dm->sqlCon)
            .linhas(
                QStringLiteral("select T385_VL_CONT, T385_VL_OP_ISS, T385_VL_BC_ICMS, T385_VL_ICMS, T385_VL_ICMS_ST, "
                               "T385_VL_ST_FNT, T385_VL_ST_ENT, T385_VL_AT, T385_VL_ISNT_ICMS, T385_VL_OUT_ICMS "
                               "from T385_ICMSVALORENTRADASAIDA where T000_MOVIMENTO = :MOVIMENTO and "
                               "T001_SEQUENCIAL = :SEQUENCIAL and T385_IND_TOT = :INDICADOR"),
                {{"MOVIMENTO", FbValue(movimento)},
                 {"SEQUENCIAL", FbValue(m_sequencialApuracao)},
                 {"INDICADOR", FbValue(pIndicador)}},
                [&](const TDataSet &d) {
                    // Tests ten amounts although five are printed: a row with nothing but
                    // T385_VL_OP_ISS still makes the book count as not empty.
                    for (const char *c :
                         {"T385_VL_CONT", "T385_VL_OP_ISS", "T385_VL_BC_ICMS", "T385_VL_ICMS", "T385_VL_ICMS_ST",
                          "T385_VL_ST_FNT", "T385_VL_ST_ENT", "T385_VL_AT", "T385_VL_ISNT_ICMS", "T385_VL_OUT_ICMS"})
                        if (centavos(d.FieldByName(QLatin1String(c))) != 0)
                            m_vazio = false;
                    int i = 0;
                    // This order must match that of cinco(), because v[i] goes into the column at
                    // position i of the total names.
                    for (const char *c :
                         {"T385_VL_CONT", "T385_VL_BC_ICMS", "T385_VL_ICMS", "T385_VL_ISNT_ICMS", "T385_VL_OUT_ICMS"})
                        v[size_t(i++)] = m_base.VerificaCentavos(centavos(d.FieldByName(QLatin1String(c))));
                });
        return v;
    };

    for (int g = 0; g < 3; ++g) {
        informa(pLeiaute.Status[size_t(g)]);
        std::array<qint64, 5> demais{};
        int lidas = 0;
        // "order by 2" means the second selected column, VL_CONT. Moving it would change which
        // nine CFOPs get a row of their own.
        if (m_temPeriodo) {
            // Summed by CFOP, the largest accounting value first; equal values by ascending CFOP.
            trabalho::TComando(m_dm->sqlCon)
                .linhas(QStringLiteral(
                            "select T384_CFOP, sum(T384_VL_CONT) VL_CONT, sum(T384_VL_BC_ICMS) VL_BC_ICMS, "
                            "sum(T384_VL_ICMS) VL_ICMS, sum(T384_VL_ICMS_ST) VL_ICMS_ST, sum(T384_VL_ISNT_ICMS) "
                            "VL_ISNT_ICMS, "
                            "sum(T384_VL_OP_ISS) VL_OP_ISS, sum(T384_VL_OUT_ICMS) VL_OUT_ICMS from T384_ICMSVALORCFOP "
                            "where T000_MOVIMENTO = :MOVIMENTO and T001_SEQUENCIAL = :SEQUENCIAL and "
                            "substring(cast(T384_CFOP as varchar(20)) from 1 for 1) = :INICFOP "
                            "group by T384_CFOP order by 2 desc, 1"),
                        {{"MOVIMENTO", FbValue(movimento)},
                         {"SEQUENCIAL", FbValue(m_sequencialApuracao)},
                         {"INICFOP", FbValue(QString(pLeiaute.Digitos[size_t(g)]))}},
                        [&](const TDataSet &d) {
                            // A CFOP counts as content even if its sums are zero, whereas totals
                            // and apuração values need an amount other than zero.
                            m_vazio = false;
                            informa(pLeiaute.Status[size_t(g)],
                                    QStringLiteral("Processando registro : %1").arg(numero + 1));
                            const std::array<qint64, 5> v{centavos(d.FieldByName(QStringLiteral("VL_CONT"))),
                                                          centavos(d.FieldByName(QStringLiteral("VL_BC_ICMS"))),
                                                          centavos(d.FieldByName(QStringLiteral("VL_ICMS"))),
                                                          centavos(d.FieldByName(QStringLiteral("VL_ISNT_ICMS"))),
                                                          centavos(d.FieldByName(QStringLiteral("VL_OUT_ICMS")))};
                            // The first nine rows see 0 to 8 and pass on; the tenth sees 9 and
                            // goes into demais.
                            if (lidas++ >= 9) {
                                // Beyond the ninth only the other-codes row shows it.
                                ++numero;
                                for (size_t i = 0; i < 5; ++i)
                                    demais[i] += v[i];
                                return;
                            }
                            const QString codigo = tiraEspacos(d.FieldByName(QStringLiteral("T384_CFOP")).AsString());
                            TLinhaRegApuracao &l = nova(g + 1, codigo);
                            if (cfops) {
                                bool ok = false;
                                // The list is keyed by a four-digit number: "5102" stays 5102 and
                                // "51" is padded to 5100. A code that does not convert, such as
                                // "1.102" cut to "1.10", leaves Nat empty.
                                const int chave = (codigo + QStringLiteral("0000")).left(4).toInt(&ok);
                                if (ok && cfops->Locate(QStringLiteral("CFOP"), FbValue(chave)))
                                    l.Nat = cfops->FieldByName(QStringLiteral("DESCRICAO")).AsString().toUpper();
                            }
                            for (size_t i = 0; i < 5; ++i)
                                l.Valores[size_t(indices[i])] = m_base.VerificaCentavos(v[i]);
                        });
        }
        // Four CFOPs read give five fillers; twelve are capped at nine and give none.
        for (int k = std::min(lidas, 9); k < 9; ++k)
            nova(g + 1, kCfopAlfa);
        // Written even when no CFOP went past the ninth, so that the group keeps its eleven rows.
        TLinhaRegApuracao &outros = nova(g + 1, kCfopAlfa);
        for (size_t i = 0; i < 5; ++i)
            outros.Valores[size_t(cdg[i])] = m_base.VerificaCentavos(demais[i]);
        informa(QStringLiteral("Totais"));
        const std::array<qint64, 5> t = totais(pLeiaute.IndicadoresTotal[size_t(g)]);
        TLinhaRegApuracao &subtotal = nova(g + 1, kCfopAlfa);
        for (size_t i = 0; i < 5; ++i)
            subtotal.Valores[size_t(tot[i])] = t[i];
    }

    informa(QStringLiteral("Totais Gerais"));
    const std::array<qint64, 5> t = totais(pLeiaute.IndicadoresTotal[3]);
    // Qualifica 9 places these rows after groups 1 to 3. They share "ALFA" as well, so Linha is
    // what keeps the grand total ahead of the two apuração rows.
    TLinhaRegApuracao &total = nova(9, kCfopAlfa);
    for (size_t i = 0; i < 5; ++i)
        total.Valores[size_t(geral[i])] = t[i];

    // The apuração lines.
    std::array<qint64, 23> apuracao{};
    if (m_temPeriodo) {
        // The list ends in a comma, which the T388_VL_99 of the query text closes.
        QString colunas;
        for (int i = 1; i <= 22; ++i)
            colunas += QStringLiteral("T388_VL_%1, ").arg(i, 2, 10, QLatin1Char('0'));
        trabalho::TComando(m_dm->sqlCon)
            .linhas(QStringLiteral("select %1T388_VL_99 from T388_ICMSAPURACAO where T000_MOVIMENTO = :MOVIMENTO and "
                                   "T001_SEQUENCIAL = :SEQUENCIAL")
                        .arg(colunas),
                    {{"MOVIMENTO", FbValue(movimento)}, {"SEQUENCIAL", FbValue(m_sequencialApuracao)}},
                    [&](const TDataSet &d) {
                        // T388_VL_01 to T388_VL_22 go to slots 0 to 21 and T388_VL_99 to slot 22.
                        // No layout prints slot 22; its value counts just for the empty-book test.
                        for (int i = 1; i <= 23; ++i) {
                            const qint64 v = centavos(
                                d.FieldByName(i <= 22 ? QStringLiteral("T388_VL_%1").arg(i, 2, 10, QLatin1Char('0'))
                                                      : QStringLiteral("T388_VL_99")));
                            if (v != 0)
                                m_vazio = false;
                            apuracao[size_t(i - 1)] = v;
                        }
                    });
    }
    // An origin of "T388_VL_16" gives 16 and so reads apuracao[15].
    for (const auto &linha : pLeiaute.LinhasApuracao) {
        TLinhaRegApuracao &l = nova(9, kCfopAlfa);
        for (const auto &[coluna, origem] : linha)
            l.Valores[size_t(pLinhas.indiceValor(coluna))] =
                m_base.VerificaCentavos(apuracao[size_t(origem.right(2).toInt() - 1)]);
    }

    // The rows in the order of their index, which the sheets and the payload read.
    const std::vector<qint32> ordem = pLinhas.ordemIndice();
    // Each index occurs once in the order, so the rows can be moved instead of copied. The value
    // order of the query decides which CFOPs get a row; this index decides where the row stands.
    std::vector<TLinhaRegApuracao> ordenadas;
    ordenadas.reserve(ordem.size());
    for (qint32 i : ordem)
        ordenadas.push_back(std::move(pLinhas.Linhas[size_t(i)]));
    pLinhas.Linhas = std::move(ordenadas);
}

// ---- the four sheets ----------------------------------------------------------------------------

void TLivroApuracaoICMS::compoe(TRelatorioComposto &pComposto)
{
    // Depends on the mode and on m_vazio, so Geracao must have finished before the terms are
    // composed.
    const QString aviso = AvisoValores();
    m_abertura = std::make_unique<TrptAberturaLivroFiscal>(m_dm, m_combos);
    m_abertura->qrlNomeLivro = kNomeLivro;
    m_abertura->qrlModelo.clear();
    m_abertura->qrFolha = QStringLiteral("1/4");
    m_abertura->qrlValoresExpr = aviso;
    m_abertura->TitleBand1BeforePrint();

    m_encerramento = std::make_unique<TrptEncerramentoLivroFiscal>(m_dm, m_combos);
    m_encerramento->qrlNomeLivro = kNomeEncerramento;
    m_encerramento->qrlModelo = QStringLiteral("MODELO 9");
    m_encerramento->qrFolha = QStringLiteral("4/4");
    m_encerramento->qrlValoresExpr = aviso;
    m_encerramento->TitleBand1BeforePrint();
    // The term's one band prints its page as it is: moved to the end of its report it would
    // find the page taken and leave a blank sheet before it.
    TRelatorio &e = m_encerramento->qrpRelatorio;

    m_folhaEntradas = std::make_unique<TfrmRelRegApuracaoICMSEnt>(*this);
    m_folhaSaidas = std::make_unique<TfrmRelRegApuracaoICMSSai>(*this);

    // The list holds plain pointers to reports that this book owns. It must not be used after the
    // book is destroyed, and another call here replaces the reports it pointed to. The list order
    // matches the folios, 1/4 first and 4/4 last.
    pComposto.Relatorios.clear();
    for (TRelatorio *r : {&m_abertura->qrpRelatorio, &m_folhaEntradas->qrLivroReg, &m_folhaSaidas->qrLivroReg, &e}) {
        r->Composto = &pComposto;
        pComposto.Relatorios.push_back(r);
    }
    m_base.TemAbertura = true;
}

} // namespace tavir
