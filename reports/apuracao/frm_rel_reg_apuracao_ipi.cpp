/*
 * Turns the IPI apuração register into a one-page landscape sheet, for either the entries or the
 * exits. Construction does the data work: amounts, captions and counts become texts in m_rotulos,
 * keyed by label name, and zero lines are blanked there. The report's callbacks later draw from
 * those texts and from the footer m_rodape, through the header, grid and footer drawers shared
 * with the ICMS sheets. Label names are therefore the contract between filling and drawing: a name
 * changed on one side alone no longer finds its text. The flag m_saidas selects the register, the
 * fixed texts, the summary block and the payload.
 */
#include "reports/apuracao/frm_rel_reg_apuracao_ipi.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/format/mask_text.h"
#include "platform/format/money.h"
#include "reports/apuracao/frm_rel_reg_apuracao_icms.h"
#include "reports/books/base_livro.h"
#include "reports/books/gerador_cod_barras.h"
#include "util/text_routines.h"

#include <algorithm>

namespace tavir {

namespace {

const TFonte kCabecalho{TFace::Fixa, 8, false};
const TFonte kCabecalhoNegrito{TFace::Fixa, 8, true};
const TFonte kCorpo{TFace::Fixa, 7, false};
const TFonte kCorpoNegrito{TFace::Fixa, 7, true};
const TEstiloTexto kUmaLinha{false, true, 0};
const TEstiloTexto kLivre{false, false, 0};
constexpr Qt::Alignment kEsquerda = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kDireita = Qt::AlignRight | Qt::AlignVCenter;

// Columns of the page, in pixels from the band's left.
constexpr double kXValores = 420, kLarguraValor = 110;
// The summary block and the grid of due dates advance by this height plus one, so their lines
// stand 12 pixels apart.
constexpr double kAlturaLinha = 11;
// Fixed top of the footer inside the detail band; the summary box stretches or shrinks to end six
// pixels above it, wherever the CFOP grid stops.
constexpr double kTopoRodape = 545;
// Where the summary box splits in two; the left half is 490 pixels wide and the right half takes
// what remains of the band.
constexpr double kMeio = 490;


//! A summary line: its caption and label.
struct TLinhaResumo
{
    const char *Legenda;
    // Key into m_rotulos, not a printed text: PreencheRelatorio stores the amount under it and
    // desenhaResumo looks it up again.
    const char *Rotulo;
};
// Numbers 008 and 013 have no line of their own in these lists; they appear inside the captions of
// 015 and 014 on the exits page.
constexpr TLinhaResumo kCreditos[] = {{"001- POR ENTRADAS DO MERCADO NACIONAL", "qr_EntNac"},
                                      {"002- POR ENTRADAS DO MERCADO EXTERNO", "qr_EntExt"},
                                      {"003- POR SAÍDAS PARA O MERCADO EXTERNO", "qr_SaiExt"},
                                      {"004- ESTORNOS DE DÉBITO", "qr_DebEstornos"},
                                      {"005- OUTROS CRÉDITOS", "qr_CredOutros"},
                                      {"006- SUBTOTAL DOS CRÉDITOS", "qr_CredSubTot"},
                                      {"007- SALDO CREDOR NO PERÍODO ANTERIOR", "qr_CredSaldo"}};
constexpr TLinhaResumo kDebitos[] = {{"009- POR SAÍDAS PARA O MERCADO NACIONAL", "qr_SaiNac"},
                                     {"010- ESTORNOS DE CRÉDITO", "qr_CredEstornos"},
                                     {"011- RESSARCIMENTOS DE CRÉDITO", "qr_CredRessarc"},
                                     {"012- OUTROS DÉBITOS", "qr_DebOutros"}};
// The formulas are caption text only. The four amounts are read ready from the register, so
// changing a formula here changes no figure.
constexpr TLinhaResumo kSaldos[] = {{"014- DÉBITO TOTAL (013 = 009 + 010 + 011 + 012)", "qr_DebitoTotal"},
                                    {"015- CRÉDITO TOTAL (008 = 006 + 007)", "qr_CreditoTotal"},
                                    {"016- SALDO DEVEDOR (014 - 015)", "qr_SaldoDevedor"},
                                    {"017- SALDO CREDOR (015 - 014)", "qr_SaldoCredor"}};
//! The register columns behind the summary labels, in the same order.
constexpr const char *kColunasCreditos[] = {"EntMercNac", "EntMercExt", "SaiMercExt", "EstornosDeb",
                                            "OutrosCred", "SubCreditos", "SubCredor"};
// Paired with kDebitos by index, as the other two column lists are with their captions. The fill
// loop takes its length from the caption array, so a shorter column list would be read past its
// end.
constexpr const char *kColunasDebitos[] = {"SaiMercNac", "EstornosCred", "Ressarcimentos", "OutrosDeb"};
constexpr const char *kColunasSaldos[] = {"DebitoTotal", "CreditoTotal", "SaldoDevedor", "SaldoCredor"};

//! The adjustment codes the note counts, and their labels.
struct TAjuste
{
    // Written into the SQL as a literal and compared with T394_COD_AJ.
    int Codigo;
    // Serves three times: as the column alias in the counting query, as the field name read back
    // and as the label name. It must stay a valid SQL identifier.
    const char *Rotulo;
};
// The order is free, since results are read by name. A new entry is counted at once but is printed
// only if NotaAjuste also names its label.
constexpr TAjuste kAjustes[] = {{199, "qrlAjuste199"}, {101, "qrlAjuste101"}, {99, "qrlAjuste99"},
                                {1, "qrlAjuste1"},     {103, "qrlAjuste103"}};

// The fixed texts of one page. textos() fills the members by position, so a member added or moved
// here must be moved in both initialisers as well; the first seven are all strings, and a swap
// among them would compile without complaint.
struct TTextosPagina
{
    QString Caption, Operacao, ColunaOrigem, Registro, Ipi, Folha, Total;
    // One list entry per printed heading line: the accounting value takes one line on the entries
    // page and two on the exits page.
    QStringList Contabil, Isentas;
    QString Origens[3];
    QString Subtotais[3];
};

// Both sets are built on the first call, whichever is asked for, and live until the program ends,
// so callers may keep the reference.
const TTextosPagina &textos(bool pSaidas)
{
    static const TTextosPagina e{
        QStringLiteral("Livro Registro de Apuração do IPI - das Entradas e Aquisições"),
        QStringLiteral("ENTRADAS"),
        QStringLiteral("ORIGEM"),
        QStringLiteral("INSCRIÇÃO ESTADUAL (DV): "),
        QStringLiteral(" IPI  CREDITADO"),
        QStringLiteral("2/4"),
        QStringLiteral("ENTRADAS - TOTAL"),
        {QStringLiteral("VALOR CONTÁBIL")},
        {QStringLiteral("ISENTAS/"), QStringLiteral("Ñ-TRIBUTADAS")},
        {QStringLiteral("DO ESTADO"), QStringLiteral("DE OUTROS ESTADOS"), QStringLiteral("DO EXTERIOR")},
        {QStringLiteral("ENTRADAS DO ESTADO - SUBTOTAL"), QStringLiteral("ENTRADAS DE OUTROS ESTADOS - SUBTOTAL"),
         QStringLiteral("ENTRADAS DO EXTERIOR - SUBTOTAL")}};
    static const TTextosPagina s{
        QStringLiteral("Livro Registro de Apuração do IPI - das Saídas e Prestações"),
        QStringLiteral("SAÍDAS"),
        QStringLiteral("DESTINO"),
        QStringLiteral("INSCRIÇÃO ESTADUAL (DV):"),
        QStringLiteral("IPI DEBITADO"),
        QStringLiteral("3/4"),
        QStringLiteral("SAÍDAS - TOTAL"),
        {QStringLiteral("VALOR"), QStringLiteral("CONTÁBIL")},
        {QStringLiteral("ISENTAS /"), QStringLiteral("Ñ-TRIBUTADAS")},
        {QStringLiteral("PARA O ESTADO"), QStringLiteral("PARA OUTROS ESTADOS"), QStringLiteral("PARA O EXTERIOR")},
        {QStringLiteral("SAÍDAS PARA O ESTADO - SUBTOTAL"), QStringLiteral("SAÍDAS PARA OUTROS ESTADOS - SUBTOTAL"),
         QStringLiteral("SAÍDAS PARA O EXTERIOR - SUBTOTAL")}};
    return pSaidas ? s : e;
}

//! The label columns of a CFOP line, in the order of the register's five values.
QStringList colunasRotulo(bool pSaidas)
{
    // The names without suffix serve as label parts, even where the register's own column carries
    // "Cdg", "Tot" or "TotGeral". PreencheRelatorio pairs the two lists by index, so both must
    // come in the same order and hold five names.
    return TColunasRegApuracaoIPI::cinco(pSaidas);
}

} // namespace

const QString TfrmRelRegApuracaoIPI::kDemaisCodigos = QStringLiteral("DEMAIS CÓDIGOS FISCAIS DE OPERAÇÃO E PRESTAÇÃO");

// The amount comes in cents. OcultaLinhasZeradas recognises a zero by comparing this printed text
// with "0,00", so a different mask, say with more decimals, would stop zero lines from being
// hidden.
QString TfrmRelRegApuracaoIPI::formataValor(qint64 pCentavos) { return format::formatCentavos(u"#,##0.00", pCentavos); }

// Blocks count from 1, and a number out of range is pulled to the nearest end: 0 gives "Est" and 7
// gives "Ext".
QString TfrmRelRegApuracaoIPI::bloco(int pBloco)
{
    static const QString b[] = {QStringLiteral("Est"), QStringLiteral("Out"), QStringLiteral("Ext")};
    return b[std::clamp(pBloco, 1, 3) - 1];
}

QString TfrmRelRegApuracaoIPI::colunaIpi() const
{
    return m_saidas ? QStringLiteral("IcmsDeb") : QStringLiteral("IcmsCred");
}

// Prepares the whole page at once; printing afterwards only reads the labels and the footer. The
// callbacks set at the end capture this object's address, so it must stay alive and in place for
// as long as qrLivroReg can be drawn.
TfrmRelRegApuracaoIPI::TfrmRelRegApuracaoIPI(TLivroApuracaoIPI &pLivro, bool pSaidas)
    : m_livro(pLivro), m_saidas(pSaidas), m_caption(textos(pSaidas).Caption),
      m_rodape(std::make_unique<TRodapeRelatorio>())
{
    TLinhasRegApuracao &linhas = m_saidas ? m_livro.RelLivroRegSaiAqui() : m_livro.RelLivroRegEntAqui();
    if (m_saidas)
        LimpaDistribuicaoSaldo();
    // The fill must precede the hiding of zero lines, which reads the formatted amounts back from
    // the labels; run first, it would find no "0,00" to match.
    PreencheRelatorio(linhas);
    OcultaLinhasZeradas();
    // Comes before the flag test and the payload, since both work on m_rodape, and CriaRodape
    // begins by calling Limpar on it.
    CriaRodape();
    // In any other state no payload is generated here and the footer's filler setting is left as
    // it was.
    if (m_rodape->FlgMovimentoJaGerado() || m_rodape->FlgMovimentoJaTransmitido()) {
        GeraCodigoBarras();
        // The page draws its real payload, not the footer's filler.
        m_rodape->setCodBarraFicticio(false);
    }
    // Runs after CriaRodape because the exercise, period and book texts may have to be taken from
    // m_rodape.
    BeforePrint();
    DetailBand1BeforePrint();

    qrLivroReg.Titulo = TLivroApuracaoIPI::kTitulo;
    qrLivroReg.Orientacao = QPageLayout::Landscape;
    qrLivroReg.Unidade = TUnidade::Pixel;
    qrLivroReg.MargensMm = QMarginsF(15, 15, 25, 17);
    qrLivroReg.Paginacao = TRelatorio::TPaginacao::Fluxo;
    qrLivroReg.QuantidadeLinhas = 1;
    // The bands leave two pixels to spare: 38 for a header drawing of 36, and 545 + 83 = 628 for a
    // footer of 81 that starts at 545.
    qrLivroReg.CabecalhoPagina = {38, [this](TDesenhoBanda &d, int) { desenhaCabecalho(d); }};
    qrLivroReg.Detalhe = {kTopoRodape + 83, [this](TDesenhoBanda &d, int) { desenhaPagina(d); }};
    qrLivroReg.CaixaSimbolo = QSizeF(kSimboloRodapeLargura, kSimboloRodapeAltura);
    // The page number is ignored and payload 1 requested, as the sheet has a single page. Without
    // a payload the answer is an empty byte array. The conversion keeps one byte per character, so
    // the payload has to stay within Latin-1.
    qrLivroReg.Simbolo = [this](int) {
        const std::optional<QString> s = m_rodape->ProcessaCodigoBarra(1);
        return s ? s->toLatin1() : QByteArray();
    };
}

TfrmRelRegApuracaoIPI::~TfrmRelRegApuracaoIPI() = default;

// Stores an empty text for each day and amount cell, so that no value of an earlier fill survives
// in a cell the next one does not reach.
void TfrmRelRegApuracaoIPI::LimpaDistribuicaoSaldo()
{
    for (int n = 1; n <= TLivroApuracaoIPI::kCelulasDistribuicao; ++n) {
        m_rotulos.insert(QStringLiteral("lblDia%1").arg(n), QString());
        m_rotulos.insert(QStringLiteral("lblIpi%1").arg(n), QString());
    }
}

// Reads the register by position, not by content: a row's place alone decides which labels it
// fills. Index 12, for instance, is the second row of the second block and fills "qr_CfopOut2".
// Rows added, dropped or reordered in the register would shift all that follow into the wrong
// labels.
void TfrmRelRegApuracaoIPI::PreencheRelatorio(const TLinhasRegApuracao &pLinhas)
{
    // The header from the open period's identification.
    TDM *dm = m_livro.DM();
    // These stay empty when there is no data module or no identification row; the header then
    // prints without them.
    QString nome, ie, uf, cnpj, cpf;
    if (dm) {
        const int movimento = dm->ContextoAplicacao()->DadosMovimento().Movimento;
        bool primeira = true;
        trabalho::TComando(dm->sqlCon)
            .linhas(
                QStringLiteral("select T101_NOME_EMPR, T101_IE, T101_UF, T101_CNPJ, T101_CPF from T101_IDENTIFICACAO "
                               "where T000_MOVIMENTO = :MOVIMENTO"),
                {{"MOVIMENTO", FbValue(movimento)}}, [&](const TDataSet &d) {
                    // The callback runs once per row and cannot stop the query, so the flag makes
                    // the first row count and the later ones pass without effect.
                    if (!primeira)
                        return;
                    primeira = false;
                    nome = d.FieldByName(QStringLiteral("T101_NOME_EMPR")).AsString();
                    ie = d.FieldByName(QStringLiteral("T101_IE")).AsString();
                    uf = d.FieldByName(QStringLiteral("T101_UF")).AsString();
                    cnpj = d.FieldByName(QStringLiteral("T101_CNPJ")).AsString();
                    cpf = d.FieldByName(QStringLiteral("T101_CPF")).AsString();
                });
    }
    m_rotulos.insert(QStringLiteral("qrlNomeEmpresarial"), nome);
    // The mask applies only when the UF, trimmed and upper-cased, is "DV": 123456789 then prints
    // as 1234567-89. For another UF the registration is printed as stored.
    m_rotulos.insert(QStringLiteral("qrlInscricaoEstadual"),
                     tiraEspacos(uf).toUpper() == QLatin1String("DV") ? format::formatMaskText(u"9999999-99;0; ", ie)
                                                                      : ie);
    // The CNPJ wins when both documents are filled in, and the CPF is used only if the CNPJ is
    // blank. With neither, the caption "CNPJ:" remains with an empty number.
    if (!tiraEspacos(cnpj).isEmpty()) {
        m_rotulos.insert(QStringLiteral("qrlDocumentoLbl"), QStringLiteral("CNPJ:"));
        m_rotulos.insert(QStringLiteral("qrlDocumento"), format::formatMaskText(u"99.999.999\\/9999-99;0; ", cnpj));
    } else if (!tiraEspacos(cpf).isEmpty()) {
        m_rotulos.insert(QStringLiteral("qrlDocumentoLbl"), QStringLiteral("CPF:"));
        m_rotulos.insert(QStringLiteral("qrlDocumento"), format::formatMaskText(u"999.999.999\\-99;0; ", cpf));
    } else {
        m_rotulos.insert(QStringLiteral("qrlDocumentoLbl"), QStringLiteral("CNPJ:"));
        m_rotulos.insert(QStringLiteral("qrlDocumento"), QString());
    }

    // The register's rows in their order: three blocks of eleven, then the last rows.
    const QStringList colunas = colunasRotulo(m_saidas);
    // Label and source column are named differently: pParte completes the label, pSufixo the
    // register column. Row ten of block 2 has the label part "OutCdg" but the column suffix "Cdg",
    // since the block is known from the row and not from the column.
    const auto preenche = [&](int pLinha, const QString &pParte, const QString &pSufixo) {
        const QStringList origem = TColunasRegApuracaoIPI::cinco(m_saidas, pSufixo);
        for (int i = 0; i < 5; ++i)
            m_rotulos.insert(QStringLiteral("qr_") + colunas[i] + pParte,
                             formataValor(pLinhas.valor(pLinha, origem[i])));
    };
    // Spreads one register row over several labels: the columns of row pLinha become the lines of
    // a summary list, in list order.
    const auto resumo = [&](int pLinha, const TLinhaResumo *pRotulos, const char *const *pColunas, size_t n) {
        for (size_t i = 0; i < n; ++i)
            m_rotulos.insert(QLatin1String(pRotulos[i].Rotulo),
                             formataValor(pLinhas.valor(pLinha, QLatin1String(pColunas[i]))));
    };
    // g is the block and k the row within it, both from 1. Indexes 0 to 32 are the three blocks;
    // index 33 starts g = 4 with k = 1, the grand total, and 34 and 35 are k = 2 and 3.
    int g = 1, k = 0;
    for (int i = 0; i < pLinhas.RecordCount(); ++i) {
        const TLinhaRegApuracao &l = pLinhas.Linhas[size_t(i)];
        ++k;
        if (g <= 3) {
            const QString parte = bloco(g);
            if (k <= 9) {
                const QString n = parte + QString::number(k);
                // A row holding kCfopAlfa in place of a code prints as a blank line, amounts
                // included, rather than as zeros. It still advances k, so the rows after it keep
                // their places.
                if (tiraEspacos(l.Cfop) != kCfopAlfa) {
                    m_rotulos.insert(QStringLiteral("qr_Cfop") + n, l.Cfop);
                    m_rotulos.insert(QStringLiteral("qr_Nat") + n, l.Nat);
                    preenche(i, n, QString());
                } else {
                    m_rotulos.insert(QStringLiteral("qr_Cfop") + n, QString());
                    m_rotulos.insert(QStringLiteral("qr_Nat") + n, QString());
                    for (const QString &c : colunas)
                        m_rotulos.insert(QStringLiteral("qr_") + c + n, QString());
                }
            } else if (k == 10) {
                // Row ten gathers the remaining codes, so it shows a caption and a dash where a
                // single CFOP would stand.
                m_rotulos.insert(QStringLiteral("qrlOutros%1").arg(g), kDemaisCodigos);
                m_rotulos.insert(QStringLiteral("qr_Cfop") + parte + QStringLiteral("Cdg"), QStringLiteral(" - "));
                preenche(i, parte + QStringLiteral("Cdg"), QStringLiteral("Cdg"));
            } else {
                // Row eleven closes the block: after its subtotal k restarts and g moves on, which
                // after the third block leads to the grand total.
                m_rotulos.insert(QStringLiteral("qrlTotal%1").arg(g), textos(m_saidas).Subtotais[g - 1]);
                preenche(i, parte + QStringLiteral("Tot"), QStringLiteral("Tot"));
                k = 0;
                ++g;
            }
            continue;
        }
        // Block 4: the total row, then the summary rows; rows beyond them are ignored.
        if (k == 1) {
            preenche(i, QStringLiteral("TotGeral"), QStringLiteral("TotGeral"));
        } else if (!m_saidas && k == 2) {
            // The entries register has two summary rows, credits and then debits, while the exits
            // register has one, the balances.
            resumo(i, kCreditos, kColunasCreditos, std::size(kCreditos));
        } else if (!m_saidas && k == 3) {
            resumo(i, kDebitos, kColunasDebitos, std::size(kDebitos));
        } else if (m_saidas && k == 2) {
            resumo(i, kSaldos, kColunasSaldos, std::size(kSaldos));
        }
    }
    if (m_saidas) {
        PreencheLancamentosAjuste();
        PreencheDistribuicaoSaldo();
    }
}

// Stores "0" under the labels before querying, so the note has a number in each place even when
// the query is not run.
void TfrmRelRegApuracaoIPI::PreencheLancamentosAjuste()
{
    for (const TAjuste &a : kAjustes)
        m_rotulos.insert(QLatin1String(a.Rotulo), QStringLiteral("0"));
    m_rotulos.insert(QStringLiteral("qrlDeducoes"), QStringLiteral("0"));
    m_rotulos.insert(QStringLiteral("qrlObservacoes"), QStringLiteral("0"));
    TDM *dm = m_livro.DM();
    // A sequential of 0 skips the query, as does a missing data module, and the counts keep the
    // "0" stored above.
    if (dm && m_livro.SequencialApuracao() != 0) {
        // The codes are constants of this routine; only the period is a parameter.
        QString sql = QStringLiteral("select count(*) TOTAL");
        // One pass over the table counts all codes, each adding its own column, such as ",
        // sum(case when T394_COD_AJ = 199 then 1 else 0 end) qrlAjuste199".
        for (const TAjuste &a : kAjustes)
            sql += QStringLiteral(", sum(case when T394_COD_AJ = %1 then 1 else 0 end) %2")
                       .arg(a.Codigo)
                       .arg(QLatin1String(a.Rotulo));
        sql += QStringLiteral(" from T394_IPIAPURACAOAJUSTE where T000_MOVIMENTO = :MOVIMENTO and "
                              "T001_SEQUENCIAL = :SEQUENCIAL");
        const int movimento = dm->ContextoAplicacao()->DadosMovimento().Movimento;
        trabalho::TComando(dm->sqlCon)
            .linhas(sql,
                    {{"MOVIMENTO", FbValue(movimento)}, {"SEQUENCIAL", FbValue(m_livro.SequencialApuracao())}},
                    [&](const TDataSet &d) {
                        for (const TAjuste &a : kAjustes) {
                            // An SQL sum over no rows is null, not zero, so a period without
                            // adjustments arrives here as nulls and is printed as "0".
                            const TField &f = d.FieldByName(QLatin1String(a.Rotulo));
                            m_rotulos.insert(QLatin1String(a.Rotulo),
                                             QString::number(f.IsNull() ? 0 : f.AsInteger()));
                        }
                    });
    }
    // Must follow the counting: NotaAjuste builds its sentences from the label texts stored above,
    // and the finished lines do not change if a count is replaced later.
    for (int n = 1; n <= 3; ++n)
        m_rotulos.insert(QStringLiteral("qrlNotaAjuste%1").arg(n), NotaAjuste(n));
}

QString TfrmRelRegApuracaoIPI::NotaAjuste(int pLinha) const
{
    const auto n = [this](const char *r) { return rotulo(QLatin1String(r)); };
    switch (pLinha) {
    case 1:
        return QStringLiteral("- LANÇAMENTOS DE AJUSTE:") + n("qrlAjuste99") + QStringLiteral(" OUTROS CRÉDITOS,") +
               n("qrlAjuste1") + QStringLiteral(" ESTORNOS DE DÉBITO,") + n("qrlAjuste199") +
               QStringLiteral(" OUTROS DÉBITOS,");
    case 2:
        return n("qrlAjuste101") + QStringLiteral("ESTORNOS DE CRÉDITO, ") + n("qrlAjuste103") +
               QStringLiteral(" RESSARCIMENTOS DE CRÉDITO E ") + n("qrlDeducoes") + QStringLiteral(" DEDUÇÕES.");
    case 3:
        return QStringLiteral("- OBS.: HÁ ") + n("qrlObservacoes") +
               QStringLiteral(" OBSERVAÇÕES NOS LANÇAMENTOS DE AJUSTE DA APURAÇÃO DO IPI.");
    default:
        return {};
    }
}

void TfrmRelRegApuracaoIPI::PreencheDistribuicaoSaldo()
{
    // The list may be shorter than the grid, so all cells are emptied first and only those with a
    // due date are filled.
    LimpaDistribuicaoSaldo();
    int n = 0;
    for (const TVencimentoIPI &v : m_livro.Distribuicao()) {
        // Entries beyond the last cell have no place on the page and are left out.
        if (++n > TLivroApuracaoIPI::kCelulasDistribuicao)
            break;
        // Only the day is kept: a due date on the 8th is formatted in full and cut to "08". An
        // invalid date leaves the day blank, but its amount is still printed.
        m_rotulos.insert(QStringLiteral("lblDia%1").arg(n), v.Vencimento.isValid()
                                                                ? v.Vencimento.toString(QStringLiteral("dd/MM/yyyy")).left(2)
                                                                : QString());
        m_rotulos.insert(QStringLiteral("lblIpi%1").arg(n), formataValor(v.Valor));
    }
}

// Looks only at the other-codes and subtotal lines of each block; the nine CFOP rows and the grand
// total keep their zeros. The test is on the printed text, so an amount label that is empty counts
// as different from "0,00" and its line stays.
void TfrmRelRegApuracaoIPI::OcultaLinhasZeradas()
{
    const QStringList colunas = colunasRotulo(m_saidas);
    for (int g = 1; g <= 3; ++g) {
        for (const auto &[sufixo, legenda] : {std::pair{QStringLiteral("Cdg"), QStringLiteral("qrlOutros%1").arg(g)},
                                              std::pair{QStringLiteral("Tot"), QStringLiteral("qrlTotal%1").arg(g)}}) {
            // A line of a legal book disappears only when nothing on it is printed.
            bool zerada = true;
            // A single amount other than "0,00" keeps the whole line, its zeros included.
            for (const QString &c : colunas)
                if (tiraEspacos(rotulo(QStringLiteral("qr_") + c + bloco(g) + sufixo)) != QLatin1String("0,00"))
                    zerada = false;
            if (!zerada)
                continue;
            m_rotulos.insert(legenda, QString());
            // Only the other-codes line has a code cell; without this its dash would stand alone
            // on an otherwise blank line.
            if (sufixo == QLatin1String("Cdg"))
                m_rotulos.insert(QStringLiteral("qr_Cfop") + bloco(g) + sufixo, QString());
            for (const QString &c : colunas)
                m_rotulos.insert(QStringLiteral("qr_") + c + bloco(g) + sufixo, QString());
        }
    }
}

// Without a data module the footer stays as Limpar leaves it, with neither the filing type nor the
// fixed data loaded.
void TfrmRelRegApuracaoIPI::CriaRodape()
{
    TDM *dm = m_livro.DM();
    m_rodape->Limpar();
    if (dm) {
        m_rodape->setObrigatoriedade(QString(dm->ContextoAplicacao()->DadosMovimento().Obrigatoriedade));
        m_rodape->ProcessarDadosFixosRodape(*dm);
    }
}

// Builds the payload from the register rows, not from the labels, so lines blanked by
// OcultaLinhasZeradas still go in with their values. The result is left in m_rodape, where the
// report's symbol callback fetches it.
void TfrmRelRegApuracaoIPI::GeraCodigoBarras()
{
    const TLinhasRegApuracao &linhas = m_saidas ? m_livro.RelLivroRegSaiAqui() : m_livro.RelLivroRegEntAqui();
    // The view takes its rows through an order list; here it is the identity, 0, 1, 2 and so on,
    // so the payload follows the register's own order.
    std::vector<qint32> ordem(size_t(linhas.RecordCount()));
    for (size_t i = 0; i < ordem.size(); ++i)
        ordem[i] = qint32(i);
    TGeradorCodBarras g;
    if (m_saidas) {
        const TVisaoImpressao v(linhas, ordem, TGeradorCodBarras::CamposIPIRegSaiAqui());
        g.GeraCodigoDeBarrasRelIPIRegSaiAqui(0, v, *m_rodape);
    } else {
        const TVisaoImpressao v(linhas, ordem, TGeradorCodBarras::CamposIPIRegEntAqui());
        g.GeraCodigoDeBarrasRelIPIRegEntAqui(0, v, *m_rodape);
    }
}

// The choice of footer affects these three texts alone: the footer drawer is still given m_rodape
// for the rest.
void TfrmRelRegApuracaoIPI::BeforePrint()
{
    // The book's own footer labels, when the book has built its footer; else the page's.
    const TRodapeRelatorio &r = m_livro.Base().TemRodape() ? m_livro.Base().RodapedoRelatorio() : *m_rodape;
    m_rotulos.insert(QStringLiteral("qrlExercicio"), r.Exercicio());
    m_rotulos.insert(QStringLiteral("qrlPeriodoFiscal"), r.Periodo());
    m_rotulos.insert(QStringLiteral("qrlLivro"), r.Livro());
    // The sheet number, "2/4" or "3/4", is fixed per page and does not depend on the footer chosen
    // above.
    m_rotulos.insert(QStringLiteral("qrlFolha"), textos(m_saidas).Folha);
}

void TfrmRelRegApuracaoIPI::DetailBand1BeforePrint()
{
    m_rotulos.insert(QStringLiteral("qrlValoresExpr"), m_livro.AvisoValores());
}

// ---- drawing ------------------------------------------------------------------------------------

TFolhaApuracao TfrmRelRegApuracaoIPI::folhaApuracao() const
{
    // The description is assembled anew for each call, once for the header and once for the grid,
    // so it reflects the labels as they stand at drawing time.
    const TTextosPagina &t = textos(m_saidas);
    TFolhaApuracao f;
    f.Imposto = QStringLiteral("IPI");
    f.Operacao = t.Operacao;
    f.RotuloInscricao = t.Registro;
    f.Nome = rotulo(QStringLiteral("qrlNomeEmpresarial"));
    f.Inscricao = rotulo(QStringLiteral("qrlInscricaoEstadual"));
    f.RotuloDocumento = rotulo(QStringLiteral("qrlDocumentoLbl"));
    f.Documento = rotulo(QStringLiteral("qrlDocumento"));
    f.ColunaOrigem = t.ColunaOrigem;
    f.Total = t.Total;
    for (int g = 0; g < 3; ++g)
        f.Origens[g] = t.Origens[g];
    // The accounting value on its own, the four fiscal values under one title.
    f.TituloFiscais = QStringLiteral("IPI - VALORES FISCAIS");
    f.ColunasAntesDoTitulo = 1;
    // Heading i stands over the value column named by Colunas[i], so the five titles must keep the
    // order of colunasRotulo.
    f.Titulos[0] = t.Contabil;
    f.Titulos[1] = QStringList{QStringLiteral("BASE DE CÁLCULO")};
    f.Titulos[2] = QStringList{t.Ipi};
    f.Titulos[3] = t.Isentas;
    f.Titulos[4] = QStringList{QStringLiteral("OUTRAS")};
    f.Colunas = colunasRotulo(m_saidas);
    // Lets the grid print the " - " that PreencheRelatorio stores in the code cell of the
    // other-codes line.
    f.CodigoNaLinhaOutros = true;
    f.TotalGeralNegrito = true;
    // Captures this page, so the description must not be kept longer than the page itself.
    f.Rotulo = [this](const QString &n) { return rotulo(n); };
    return f;
}

void TfrmRelRegApuracaoIPI::desenhaCabecalho(TDesenhoBanda &d) const { desenhaCabecalhoApuracao(d, folhaApuracao()); }

// Draws from top to bottom, each part placed by the one above. If the grand total starts at 400,
// the summary box starts at 400 + 11 + 8 = 419 and is 545 - 419 - 6 = 120 high, ending at 539. A
// longer grid takes its room from this box, since the footer does not move.
void TfrmRelRegApuracaoIPI::desenhaPagina(TDesenhoBanda &d) const
{
    const double w = d.largura();
    const double yGeral = desenhaGradeApuracao(d, folhaApuracao());

    const double yBloco = yGeral + kAlturaLinha + 8;
    d.retangulo(0, yBloco, w, kTopoRodape - yBloco - 6);
    d.linha(kMeio, yBloco, kMeio, kTopoRodape - 6);
    if (m_saidas)
        desenhaResumoSaidas(d, yBloco + 3, kMeio);
    else
        desenhaResumoEntradas(d, yBloco + 3, kMeio);

    // The five texts are matched by position to the footer's note, exercise, period, book and
    // sheet; being all strings, a swapped pair would print in the wrong place unnoticed.
    desenhaRodapeApuracao(d, kTopoRodape, *m_rodape,
                          {rotulo(QStringLiteral("qrlValoresExpr")), rotulo(QStringLiteral("qrlExercicio")),
                           rotulo(QStringLiteral("qrlPeriodoFiscal")), rotulo(QStringLiteral("qrlLivro")),
                           rotulo(QStringLiteral("qrlFolha"))});
}

namespace {

//! A bold title and its lines, each with its value at the right of the half.
double desenhaResumo(TDesenhoBanda &d, double x, double lw, double y, const QString &pTitulo, const TLinhaResumo *pLinhas,
                     size_t n, const std::function<QString(const QString &)> &pRotulo)
{
    d.texto(x + 4, y, lw - 8, kAlturaLinha + 1, pTitulo, kEsquerda, kCorpoNegrito, kUmaLinha);
    y += kAlturaLinha + 1;
    for (size_t i = 0; i < n; ++i) {
        // The captions hold accented letters and are decoded as UTF-8; the label names are plain
        // ASCII, for which Latin-1 is enough.
        d.texto(x + 4, y, lw - 96, kAlturaLinha + 1, QString::fromUtf8(pLinhas[i].Legenda), kEsquerda, kCorpo,
                kUmaLinha);
        // Caption and amount must not overlap: in a half 490 wide starting at 0, the caption runs
        // from 4 to 398 and the amount from 402 to 486.
        d.texto(x + lw - 88, y, 84, kAlturaLinha + 1, pRotulo(QLatin1String(pLinhas[i].Rotulo)), kDireita, kCorpo,
                kUmaLinha);
        y += kAlturaLinha + 1;
    }
    // The y just below the last line, for whatever follows in the same half: a title and four
    // lines answer y + 5 * 12 = y + 60.
    return y;
}

} // namespace

// Both lists start at the same y and run down independently. The longer one, credits with its
// title and seven lines, needs 8 * 12 = 96 pixels of the box.
void TfrmRelRegApuracaoIPI::desenhaResumoEntradas(TDesenhoBanda &d, double y, double meio) const
{
    const auto r = [this](const QString &n) { return rotulo(n); };
    desenhaResumo(d, 0, meio, y, QStringLiteral("DEMONSTRATIVO DE CRÉDITOS"), kCreditos, std::size(kCreditos), r);
    desenhaResumo(d, meio, d.largura() - meio, y, QStringLiteral("DEMONSTRATIVO DE DÉBITOS"), kDebitos,
                  std::size(kDebitos), r);
}

void TfrmRelRegApuracaoIPI::desenhaResumoSaidas(TDesenhoBanda &d, double y, double meio) const
{
    const auto r = [this](const QString &n) { return rotulo(n); };
    // The note goes under the balances, so its place follows from the number of lines in kSaldos.
    double yn = desenhaResumo(d, 0, meio, y, QStringLiteral("SALDOS DA APURAÇÃO"), kSaldos, std::size(kSaldos), r);
    yn += 4;
    for (int n = 1; n <= 3; ++n) {
        d.texto(4, yn, meio - 8, kAlturaLinha + 1, rotulo(QStringLiteral("qrlNotaAjuste%1").arg(n)), kEsquerda, kCorpo,
                kLivre);
        yn += kAlturaLinha + 1;
    }

    // The distribution of the IPI to pay: five columns of five cells, filled column by column.
    const double x0 = meio + 4, lw = d.largura() - meio - 8;
    d.texto(x0, y, lw, kAlturaLinha + 1, QStringLiteral("OBRIGAÇÕES DE IPI A RECOLHER"), kEsquerda, kCorpoNegrito,
            kUmaLinha);
    d.texto(x0, y + kAlturaLinha + 1, lw, kAlturaLinha + 1,
            QStringLiteral("DISTRIBUIÇÃO DO SALDO DEVEDOR DO IPI PELOS PRAZOS DE RECOLHIMENTO "), kEsquerda, kCorpo,
            kUmaLinha);
    // The grid starts below the two title lines, at y + 26, and gives each column a fifth of the
    // width, of which 24 pixels go to the day and the rest, less a margin of 4, to the amount.
    const double yGrade = y + 2 * (kAlturaLinha + 1) + 2, larguraColuna = lw / 5, larguraDia = 24;
    for (int c = 0; c < 5; ++c) {
        const double xc = x0 + c * larguraColuna;
        d.texto(xc, yGrade, larguraDia, kAlturaLinha + 1, QStringLiteral("DIA"), Qt::AlignCenter, kCorpoNegrito,
                kUmaLinha);
        d.texto(xc + larguraDia, yGrade, larguraColuna - larguraDia - 4, kAlturaLinha + 1, QStringLiteral("R$"),
                kDireita, kCorpoNegrito, kUmaLinha);
        // Separators stand only between columns, hence none before the first; they run through the
        // heading and the five cells, six lines in all.
        if (c > 0)
            d.linha(xc - 2, yGrade, xc - 2, yGrade + 6 * (kAlturaLinha + 1));
    }
    d.linha(x0, yGrade + kAlturaLinha + 1, x0 + lw, yGrade + kAlturaLinha + 1);
    for (int n = 1; n <= TLivroApuracaoIPI::kCelulasDistribuicao; ++n) {
        // Integer division gives the column and the remainder the row: cell 7 has 6 / 5 = 1 and 6
        // % 5 = 1, the second cell of the second column. One is added to the row below to step
        // over the heading.
        const int coluna = (n - 1) / 5, linha = (n - 1) % 5;
        const double xc = x0 + coluna * larguraColuna, yc = yGrade + (linha + 1) * (kAlturaLinha + 1);
        d.texto(xc, yc, larguraDia, kAlturaLinha + 1, rotulo(QStringLiteral("lblDia%1").arg(n)), Qt::AlignCenter,
                kCorpo, kUmaLinha);
        d.texto(xc + larguraDia, yc, larguraColuna - larguraDia - 4, kAlturaLinha + 1,
                rotulo(QStringLiteral("lblIpi%1").arg(n)), kDireita, kCorpo, kUmaLinha);
    }
}

// ---- the two pages ------------------------------------------------------------------------------

TfrmRelRegApuracaoIPIEnt::TfrmRelRegApuracaoIPIEnt(TLivroApuracaoIPI &pLivro) : TfrmRelRegApuracaoIPI(pLivro, false) {}

// The flag is the only difference passed to the base class, which does the filling and drawing for
// both pages.
TfrmRelRegApuracaoIPISai::TfrmRelRegApuracaoIPISai(TLivroApuracaoIPI &pLivro) : TfrmRelRegApuracaoIPI(pLivro, true) {}

} // namespace tavir
