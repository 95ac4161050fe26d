/*
 * Lays out one landscape sheet of the ICMS assessment register: a grid of three groups, a grand
 * total, a block of balances and a footer with a symbol. The base constructor does the loading,
 * turning rows and queries into texts kept in m_rotulos under composed names such as qr_CfopEst1.
 * The callbacks registered in qrLivroReg look those texts up later, so the filling and the drawing
 * code have to compose the same names. Header, grid and footer are free functions fed through
 * plain structures, and two derived classes supply the captions, line lists and payload writer.
 */
#include "reports/apuracao/frm_rel_reg_apuracao_icms.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/format/mask_text.h"
#include "platform/format/money.h"
#include "reports/books/base_livro.h"
#include "reports/books/gerador_cod_barras.h"
#include "util/text_routines.h"

namespace tavir {

namespace {

const TFonte kCabecalho{TFace::Fixa, 8, false};
const TFonte kCabecalhoNegrito{TFace::Fixa, 8, true};
const TFonte kCorpo{TFace::Fixa, 7, false};
const TFonte kCorpoNegrito{TFace::Fixa, 7, true};
//! The column headings: two lines under the group title, each whole in the heading band.
const TFonte kTituloColuna{TFace::Fixa, 6, true};
const TEstiloTexto kUmaLinha{false, true, 0};
const TEstiloTexto kLivre{false, false, 0};
constexpr Qt::Alignment kEsquerda = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kDireita = Qt::AlignRight | Qt::AlignVCenter;

// Columns of the sheet, in pixels from the band's left.
constexpr double kXOrigem = 0, kXCfop = 42, kXNat = 84, kXValores = 420, kLarguraValor = 110;
constexpr double kAlturaLinha = 11;
// The groups start two pixels below the 32-pixel box of column headings.
constexpr double kTopoGrupos = 34;
// The footer's top is fixed rather than computed, so whatever is drawn above it has to end before
// this position.
constexpr double kTopoRodape = 545;

// Takes a zero-based group index. A group is 11 lines of 11 pixels, 121 in all, so the tops are
// 34, 155 and 276; index 3 gives 397, the bottom of the last group, from which the grand total is
// placed.
double topoGrupo(int g)
{
    return kTopoGrupos + g * 11 * kAlturaLinha;
}

} // namespace

const QString TfrmRelRegApuracaoICMS::kDemaisCodigos = QStringLiteral("DEMAIS CÓDIGOS FISCAIS DE OPERAÇÃO E PRESTAÇÃO");

// LimpaLinhasZeradas compares these texts with "0,00" to find empty rows, so a change of mask has
// to be made there too.
QString TfrmRelRegApuracaoICMS::formataValor(qint64 pCentavos)
{
    return format::formatCentavos(u"#,##0.00", pCentavos);
}

QString TfrmRelRegApuracaoICMS::rotuloApuracao(int pLinha, const QString &pColuna)
{
    return QStringLiteral("qr_Apu%1_%2").arg(pLinha).arg(pColuna);
}

// Groups count from 1 and out-of-range numbers are clamped: 0 gives "Est" and 5 gives "Ext". The
// result is the middle part of the label names, shared by the filling, the clearing and the grid
// drawing.
QString TfrmRelRegApuracaoICMS::grupo(int pGrupo)
{
    static const QString g[] = {QStringLiteral("Est"), QStringLiteral("Out"), QStringLiteral("Ext")};
    return g[std::clamp(pGrupo, 1, 3) - 1];
}

// Loads everything up front, so that drawing runs no queries. The report callbacks capture this,
// which means the form has to stay alive and at the same address for as long as qrLivroReg can be
// rendered.
TfrmRelRegApuracaoICMS::TfrmRelRegApuracaoICMS(TLivroApuracaoICMS &pLivro, TLinhasRegApuracao &pLinhas,
                                               const TLeiauteRegApuracao &pLeiaute, TFolhaRegApuracao pFolha)
    : m_livro(pLivro), m_linhas(pLinhas), m_leiaute(pLeiaute), m_folha(std::move(pFolha)),
      m_rodape(std::make_unique<TRodapeRelatorio>())
{
    // The order matters: LimpaLinhasZeradas reads back the formatted labels that PreencheRelatorio
    // has just stored.
    PreencheRelatorio(m_linhas);
    LimpaLinhasZeradas();
    if (m_folha.ContaAjustes)
        CarregaTotaisAjustes();

    // The sheet's footer, for the open period's obligation as the book's own footer.
    TDM *dm = m_livro.DM();
    // Without a data module the footer stays as Limpar leaves it, and neither the obligation nor
    // the fixed data is filled in.
    m_rodape->Limpar();
    if (dm) {
        m_rodape->setObrigatoriedade(QString(dm->ContextoAplicacao()->DadosMovimento().Obrigatoriedade));
        m_rodape->ProcessarDadosFixosRodape(*dm);
    }
    // The sheet's own code is produced only once the period has been generated or transmitted;
    // until then the fictitious setting of the footer is left untouched.
    if (m_rodape->FlgMovimentoJaGerado() || m_rodape->FlgMovimentoJaTransmitido()) {
        GeraCodigoBarraFolha();
        m_rodape->setCodBarraFicticio(false);
    }
    // Runs after PreencheRelatorio because it replaces the notice stored there.
    DetailBand1BeforePrint();

    qrLivroReg.Titulo = TLivroApuracaoICMS::kTitulo;
    qrLivroReg.Orientacao = QPageLayout::Landscape;
    qrLivroReg.Unidade = TUnidade::Pixel;
    qrLivroReg.MargensMm = QMarginsF(15, 15, 25, 17);
    qrLivroReg.Paginacao = TRelatorio::TPaginacao::Fluxo;
    // The whole sheet is a single detail row; lines and columns are placed by hand inside
    // desenhaFolha instead of being repeated by the report engine.
    qrLivroReg.QuantidadeLinhas = 1;
    qrLivroReg.CabecalhoPagina = {38, [this](TDesenhoBanda &d, int) { desenhaCabecalho(d); }};
    // The band is 545 + 83 = 628 pixels high, which leaves two pixels below the 81-pixel footer
    // box.
    qrLivroReg.Detalhe = {kTopoRodape + 83, [this](TDesenhoBanda &d, int) { desenhaFolha(d); }};
    qrLivroReg.CaixaSimbolo = QSizeF(kSimboloRodapeLargura, kSimboloRodapeAltura);
    // Evaluated when the report asks for the symbol, not here, so it uses the footer's state at
    // that moment. No code gives an empty byte array.
    qrLivroReg.Simbolo = [this](int) {
        const std::optional<QString> s = m_rodape->ProcessaCodigoBarra(1);
        return s ? s->toLatin1() : QByteArray();
    };
}

TfrmRelRegApuracaoICMS::~TfrmRelRegApuracaoICMS() = default;

// Turns the rows into label texts purely by their position: three groups of eleven rows, one grand
// total and two apuração rows. The source therefore has to deliver filler rows for unused CFOP
// lines, since a missing row would shift all that follow it.
void TfrmRelRegApuracaoICMS::PreencheRelatorio(TLinhasRegApuracao &pLinhas)
{
    // Identification of the open period.
    TDM *dm = m_livro.DM();
    QString ie, uf, cnpj, cpf;
    if (dm) {
        const int movimento = dm->ContextoAplicacao()->DadosMovimento().Movimento;
        bool primeira = true;
        trabalho::TComando(dm->sqlCon)
            .linhas(
                QStringLiteral("select T101_NOME_EMPR, T101_IE, T101_UF, T101_CNPJ, T101_CPF from T101_IDENTIFICACAO "
                               "where T000_MOVIMENTO = :MOVIMENTO"),
                {{"MOVIMENTO", FbValue(movimento)}}, [&](const TDataSet &d) {
                    // The callback runs for each row returned, and only the first identification
                    // row counts.
                    if (!primeira)
                        return;
                    primeira = false;
                    m_nome = d.FieldByName(QStringLiteral("T101_NOME_EMPR")).AsString();
                    ie = d.FieldByName(QStringLiteral("T101_IE")).AsString();
                    uf = d.FieldByName(QStringLiteral("T101_UF")).AsString();
                    cnpj = d.FieldByName(QStringLiteral("T101_CNPJ")).AsString();
                    cpf = d.FieldByName(QStringLiteral("T101_CPF")).AsString();
                });
    }
    // The mask applies only when the state, trimmed and in upper case, is "DV"; for other states
    // the registration is printed as stored.
    m_ie = tiraEspacos(uf).toUpper() == QLatin1String("DV") ? format::formatMaskText(u"9999999-99;0; ", ie) : ie;
    // CNPJ wins when both documents are filled in, and CPF is used only if CNPJ is blank. With
    // neither, the CNPJ caption stays and the number is left empty.
    if (!tiraEspacos(cnpj).isEmpty()) {
        m_rotuloDocumento = QStringLiteral("CNPJ:");
        m_documento = format::formatMaskText(u"99.999.999\\/9999-99;0; ", cnpj);
    } else if (!tiraEspacos(cpf).isEmpty()) {
        m_rotuloDocumento = QStringLiteral("CPF:");
        m_documento = format::formatMaskText(u"999.999.999\\-99;0; ", cpf);
    } else {
        m_rotuloDocumento = QStringLiteral("CNPJ:");
        m_documento.clear();
    }
    m_rotulos.insert(QStringLiteral("qrlValoresExpr"),
                     m_livro.Base().FlagDividir ? TBaseLivro::kValoresDivididos : QString());

    // Two sets of five names are in play: the plain ones build the label keys, while the ones with
    // a suffix pick the columns to read from the row. The two lists are paired by index, so both
    // have to keep the same column order.
    const QStringList cinco = m_leiaute.cinco();
    // Stores the five amounts of one row. With pParte "EstCdg" and pSufixo "Cdg", the value of the
    // first suffixed column goes under qr_, the first plain name and EstCdg.
    const auto preenche = [&](int pLinha, const QString &pParte, const QString &pSufixo) {
        const QStringList colunas = m_leiaute.cinco(pSufixo);
        for (int i = 0; i < 5; ++i)
            m_rotulos.insert(QStringLiteral("qr_") + cinco[i] + pParte,
                             formataValor(pLinhas.valor(pLinha, colunas[i])));
    };
    int g = 1, k = 1, finais = 0;
    for (int i = 0; i < pLinhas.RecordCount(); ++i) {
        const TLinhaRegApuracao &l = pLinhas.Linhas[size_t(i)];
        if (g <= 3) {
            const QString parte = grupo(g);
            if (k <= 9) {
                const QString n = parte + QString::number(k);
                // A row whose code is kCfopAlfa only holds a place in the group: its code,
                // description and five amounts are stored as blanks instead of zeros.
                if (tiraEspacos(l.Cfop) != kCfopAlfa) {
                    m_rotulos.insert(QStringLiteral("qr_Cfop") + n, l.Cfop);
                    m_rotulos.insert(QStringLiteral("qr_Nat") + n, l.Nat);
                    preenche(i, n, QString());
                } else {
                    m_rotulos.insert(QStringLiteral("qr_Cfop") + n, QString());
                    m_rotulos.insert(QStringLiteral("qr_Nat") + n, QString());
                    for (const QString &c : cinco)
                        m_rotulos.insert(QStringLiteral("qr_") + c + n, QString());
                }
            } else if (k == 10) {
                m_rotulos.insert(QStringLiteral("qrlOutros%1").arg(g), kDemaisCodigos);
                preenche(i, parte + QStringLiteral("Cdg"), QStringLiteral("Cdg"));
            } else {
                m_rotulos.insert(QStringLiteral("qrlTotal%1").arg(g), m_folha.Subtotais[size_t(g - 1)]);
                preenche(i, parte + QStringLiteral("Tot"), QStringLiteral("Tot"));
            }
            if (++k > 11) {
                ++g;
                k = 1;
            }
            continue;
        }
        // The total row, then the two apuração rows; rows beyond them are ignored.
        ++finais;
        if (finais == 1) {
            preenche(i, QStringLiteral("TotGeral"), QStringLiteral("TotGeral"));
        } else if (finais <= 3) {
            for (const auto &[coluna, origem] : m_leiaute.LinhasApuracao[size_t(finais - 2)])
                m_rotulos.insert(rotuloApuracao(finais - 2, coluna), formataValor(pLinhas.valor(i, coluna)));
        }
    }
}

// Blanks the caption and amounts of the other-codes and subtotal rows in which all five amounts
// are zero. It works on the formatted texts, so it has to run after PreencheRelatorio; the nine
// CFOP lines and the grand total are not touched.
void TfrmRelRegApuracaoICMS::LimpaLinhasZeradas()
{
    const QStringList cinco = m_leiaute.cinco();
    for (int g = 1; g <= 3; ++g) {
        for (const auto &[sufixo, legenda] : {std::pair{QStringLiteral("Cdg"), QStringLiteral("qrlOutros%1").arg(g)},
                                              std::pair{QStringLiteral("Tot"), QStringLiteral("qrlTotal%1").arg(g)}}) {
            // One amount other than "0,00" is enough to keep the whole row, including its zeros.
            bool zerada = true;
            for (const QString &c : cinco)
                if (tiraEspacos(rotulo(QStringLiteral("qr_") + c + grupo(g) + sufixo)) != QLatin1String("0,00"))
                    zerada = false;
            if (!zerada)
                continue;
            m_rotulos.insert(legenda, QString());
            for (const QString &c : cinco)
                m_rotulos.insert(QStringLiteral("qr_") + c + grupo(g) + sufixo, QString());
        }
    }
}

// Counts the period's adjustment entries by code family and its observations, and stores the
// numbers as labels. Called only for sheets whose ContaAjustes is set.
void TfrmRelRegApuracaoICMS::CarregaTotaisAjustes()
{
    // Nome serves as the SQL column alias and, after "qrl", as the label name, so a new entry in
    // the table gets its count and its label without further code. Both strings go into the
    // statement as text and must remain constants.
    struct TContagem
    {
        const char *Nome;
        const char *Codigos;
    };
    // The families overlap: 199, 299, 399, 499 and 599 each belong to another family and to
    // Observacoes as well. The counts therefore need not add up to TotalAjustes.
    static const TContagem contagens[] = {
        {"OutrosDebitos", "300, 301, 302, 303, 304, 305, 306, 307, 399"},
        {"EstornoCreditos", "400, 405, 410, 420, 421, 423, 425, 434, 435, 436, 437, 438, 439, 440, 499"},
        {"OutrosCreditos", "100, 101, 102, 103, 104, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 199"},
        {"EstornoDebitos", "200, 201, 210, 220, 221, 299"},
        {"Deducoes", "500, 501, 550, 580, 599"},
        {"Creditos", "0, 1, 2, 10, 20, 21, 30, 31, 32, 40"},
        {"Debitos", "50, 51, 60, 61"},
        {"Saldos", "750, 755, 760, 765, 780, 785, 790, 795, 799"},
        {"Observacoes", "199, 299, 399, 499, 599"},
    };
    // Zeros are stored first so that the sheet prints "0" rather than blanks when there is no data
    // module and the routine returns early.
    for (const TContagem &c : contagens)
        m_rotulos.insert(QStringLiteral("qrl") + QLatin1String(c.Nome), QStringLiteral("0"));
    m_rotulos.insert(QStringLiteral("qrlTotalAjustes"), QStringLiteral("0"));
    m_rotulos.insert(QStringLiteral("qrlTotalObs"), QStringLiteral("0"));
    TDM *dm = m_livro.DM();
    if (!dm)
        return;
    const int movimento = dm->ContextoAplicacao()->DadosMovimento().Movimento;
    // The code lists are constants of this routine; only the period is a parameter.
    QString sql = QStringLiteral("select count(*) TotalAjustes");
    // Each family becomes one conditional sum, so a single pass over the period's entries yields
    // all the counts.
    for (const TContagem &c : contagens)
        sql += QStringLiteral(", sum(case when T386_COD_AJ in (%1) then 1 else 0 end) %2")
                   .arg(QLatin1String(c.Codigos), QLatin1String(c.Nome));
    sql += QStringLiteral(" from T386_ICMSAJUSTEAPURACAO where T000_MOVIMENTO = :MOVIMENTO");
    trabalho::TComando cmd(dm->sqlCon);
    // An aggregate without grouping returns exactly one row even if the period has no entries, so
    // the callback runs once.
    cmd.linhas(sql, {{"MOVIMENTO", FbValue(movimento)}}, [&](const TDataSet &d) {
        m_rotulos.insert(QStringLiteral("qrlTotalAjustes"),
                         QString::number(d.FieldByName(QStringLiteral("TotalAjustes")).AsInteger()));
        for (const TContagem &c : contagens)
            m_rotulos.insert(QStringLiteral("qrl") + QLatin1String(c.Nome),
                             QString::number(d.FieldByName(QLatin1String(c.Nome)).AsInteger()));
    });
    const FbValue obs =
        cmd.valor(QStringLiteral("select count(*) from T116_OBSERVACAO where T000_MOVIMENTO = :MOVIMENTO"),
                  {{"MOVIMENTO", FbValue(movimento)}});
    m_rotulos.insert(QStringLiteral("qrlTotalObs"), QString::number(obs.isNull() ? 0 : obs.toInt64()));
}

// Hands the rows to the sheet's payload writer, which receives the footer to work on. A sheet
// without a writer or without a field list produces nothing.
void TfrmRelRegApuracaoICMS::GeraCodigoBarraFolha()
{
    if (!m_folha.Escritor || !m_folha.CamposPayload)
        return;
    // The view takes an explicit row order; here it is the identity, 0 to RecordCount - 1, so the
    // payload follows the order of the rows as loaded.
    std::vector<qint32> ordem(size_t(m_linhas.RecordCount()));
    for (size_t i = 0; i < ordem.size(); ++i)
        ordem[i] = qint32(i);
    const TVisaoImpressao v(m_linhas, ordem, *m_folha.CamposPayload);
    TGeradorCodBarras g;
    m_folha.Escritor(g, v, *m_rodape);
}

// Replaces the notice that PreencheRelatorio derived from FlagDividir with the book's own text;
// the footer prints whatever is stored last.
void TfrmRelRegApuracaoICMS::DetailBand1BeforePrint()
{
    m_rotulos.insert(QStringLiteral("qrlValoresExpr"), m_livro.AvisoValores());
}

// ---- drawing ------------------------------------------------------------------------------------

void desenhaCabecalhoApuracao(TDesenhoBanda &d, const TFolhaApuracao &f)
{
    // The header has two text lines inside a 36-pixel box. The name and the document take the
    // remaining width: 430 + (w - 436) and 700 + (w - 706) both end six pixels before the right
    // edge.
    const double w = d.largura();
    d.retangulo(0, 0, w, 36, 4);
    d.texto(6, 3, 160, 14, QStringLiteral("REGISTRO DE APURAÇÃO "), kEsquerda, kCabecalho, kUmaLinha);
    d.texto(166, 3, 40, 14, f.Imposto, kEsquerda, kCabecalhoNegrito, kUmaLinha);
    d.texto(300, 3, 130, 14, QStringLiteral("NOME EMPRESARIAL:"), kEsquerda, kCabecalho, kUmaLinha);
    d.texto(430, 3, w - 436, 14, f.Nome, kEsquerda, kCabecalhoNegrito, kUmaLinha);
    d.texto(6, 19, 290, 14, f.Operacao, kEsquerda, kCabecalhoNegrito, kUmaLinha);
    d.texto(300, 19, 200, 14, f.RotuloInscricao, kEsquerda, kCabecalho, kUmaLinha);
    d.texto(500, 19, 150, 14, f.Inscricao, kEsquerda, kCabecalhoNegrito, kUmaLinha);
    d.texto(660, 19, 40, 14, f.RotuloDocumento, kEsquerda, kCabecalho, kUmaLinha);
    d.texto(700, 19, w - 706, 14, f.Documento, kEsquerda, kCabecalhoNegrito, kUmaLinha);
}

double desenhaGradeApuracao(TDesenhoBanda &d, const TFolhaApuracao &f)
{
    const double w = d.largura();
    // A sheet description without a lookup function still draws the complete grid, only with blank
    // texts.
    const auto rotulo = [&f](const QString &n) { return f.Rotulo ? f.Rotulo(n) : QString(); };
    // Column headings: the values after the first ones under the fiscal title.
    d.retangulo(0, 0, w, 32);
    d.texto(kXOrigem, 0, kXCfop - kXOrigem, 32, f.ColunaOrigem, Qt::AlignCenter, kCorpoNegrito, kLivre);
    d.texto(kXCfop, 0, kXNat - kXCfop, 32, QStringLiteral("CFOP"), Qt::AlignCenter, kCorpoNegrito, kUmaLinha);
    d.texto(kXNat + 4, 0, kXValores - kXNat - 8, 32, QStringLiteral("OPERAÇÃO/PRESTAÇÃO"), kEsquerda, kCorpoNegrito, kUmaLinha);
    // Number of value columns left of the fiscal title; the clamp to 4 keeps at least one column
    // under it. With 1, the title starts at 420 + 110 = 530 and spans 4 * 110 = 440 pixels.
    const int antes = std::clamp(f.ColunasAntesDoTitulo, 0, 4);
    const double xFiscais = kXValores + antes * kLarguraValor;
    // These headings use the full 32 pixels, since no group title stands above them.
    for (int i = 0; i < antes; ++i)
        d.texto(kXValores + i * kLarguraValor, 0, kLarguraValor - 2, 32, f.Titulos[i].join(QLatin1Char('\n')), kDireita, kTituloColuna,
                TEstiloTexto{true, true, 0});
    d.texto(xFiscais, 1, (5 - antes) * kLarguraValor, 10, f.TituloFiscais, Qt::AlignCenter, kTituloColuna, kUmaLinha);
    d.linha(xFiscais, 11, w, 11);
    // The remaining headings start under the rule at 11 and are 20 high, ending one pixel inside
    // the box.
    for (int i = antes; i < 5; ++i)
        d.texto(kXValores + i * kLarguraValor, 11, kLarguraValor - 2, 20, f.Titulos[i].join(QLatin1Char('\n')), kDireita, kTituloColuna,
                TEstiloTexto{true, true, 0});
    // The separators run to 34 instead of 32, closing the gap between the heading box and the
    // first group.
    for (double x : {kXCfop, kXNat, kXValores})
        d.linha(x, 0, x, kTopoGrupos);
    if (antes > 0)
        d.linha(xFiscais, 0, xFiscais, kTopoGrupos);

    // Draws one row of amounts. The loop is also bounded by the size of f.Colunas, so a shorter
    // column list leaves the last columns empty instead of reading past its end.
    const auto valores = [&](double y, const QString &pParte, const TFonte &pFonte) {
        for (int i = 0; i < 5 && i < f.Colunas.size(); ++i)
            d.texto(kXValores + i * kLarguraValor, y, kLarguraValor - 2, kAlturaLinha, rotulo(QStringLiteral("qr_") + f.Colunas[i] + pParte), kDireita,
                    pFonte, kUmaLinha);
    };
    for (int g = 1; g <= 3; ++g) {
        const double topo = topoGrupo(g - 1);
        const QString parte = TfrmRelRegApuracaoICMS::grupo(g);
        d.retangulo(0, topo, w, 11 * kAlturaLinha);
        // The group's origin, read upwards.
        d.texto(kXOrigem, topo, kXCfop - kXOrigem, 11 * kAlturaLinha, f.Origens[g - 1], Qt::AlignCenter, kCorpoNegrito,
                TEstiloTexto{true, true, 90});
        // The CFOP and description columns run over the nine CFOP lines; the amounts' over all.
        d.linha(kXCfop, topo, kXCfop, topo + 11 * kAlturaLinha);
        // This separator stops after the nine CFOP lines, because the subtotal caption below runs
        // across both the code and description columns.
        d.linha(kXNat, topo, kXNat, topo + 9 * kAlturaLinha);
        d.linha(kXValores, topo, kXValores, topo + 11 * kAlturaLinha);
        for (int k = 1; k <= 9; ++k) {
            const double y = topo + (k - 1) * kAlturaLinha;
            const QString n = parte + QString::number(k);
            d.texto(kXCfop, y, kXNat - kXCfop, kAlturaLinha, rotulo(QStringLiteral("qr_Cfop") + n), Qt::AlignCenter, kCorpo, kUmaLinha);
            // The fitting call receives the same width, height and font as the cell being drawn,
            // so the two have to be changed together.
            d.texto(kXNat + 3, y, kXValores - kXNat - 6, kAlturaLinha,
                    ajustaTextoCaixa(rotulo(QStringLiteral("qr_Nat") + n), kXValores - kXNat - 6, kAlturaLinha, kCorpo), kEsquerda, kCorpo, kUmaLinha);
            valores(y, n, kCorpo);
        }
        // Lines ten and eleven of the group: for the first group, 34 + 99 = 133 and 34 + 110 =
        // 144.
        const double yOutros = topo + 9 * kAlturaLinha, yTotal = topo + 10 * kAlturaLinha;
        d.linha(kXCfop, yOutros, w, yOutros);
        // With a code of its own, the other-codes line keeps the two-column layout and prints its
        // caption under the descriptions. Otherwise the caption starts in the code column and
        // gains its width.
        if (f.CodigoNaLinhaOutros) {
            d.texto(kXCfop, yOutros, kXNat - kXCfop, kAlturaLinha, rotulo(QStringLiteral("qr_Cfop") + parte + QStringLiteral("Cdg")), Qt::AlignCenter,
                    kCorpo, kUmaLinha);
            d.texto(kXNat + 3, yOutros, kXValores - kXNat - 6, kAlturaLinha, rotulo(QStringLiteral("qrlOutros%1").arg(g)), kEsquerda, kCorpo,
                    kUmaLinha);
        } else {
            d.texto(kXCfop + 3, yOutros, kXValores - kXCfop - 6, kAlturaLinha, rotulo(QStringLiteral("qrlOutros%1").arg(g)), kEsquerda, kCorpo,
                    kUmaLinha);
        }
        valores(yOutros, parte + QStringLiteral("Cdg"), kCorpo);
        d.linha(kXCfop, yTotal, w, yTotal);
        d.texto(kXCfop + 3, yTotal, kXValores - kXCfop - 6, kAlturaLinha, rotulo(QStringLiteral("qrlTotal%1").arg(g)), kEsquerda, kCorpoNegrito,
                kUmaLinha);
        valores(yTotal, parte + QStringLiteral("Tot"), kCorpo);
    }
    // Two pixels below the last group: 397 + 2 = 399.
    const double yGeral = topoGrupo(3) + 2;
    d.retangulo(0, yGeral, w, kAlturaLinha + 2);
    d.texto(kXCfop + 3, yGeral + 1, kXValores - kXCfop - 6, kAlturaLinha, f.Total, kEsquerda, kCorpoNegrito, kUmaLinha);
    valores(yGeral + 1, QStringLiteral("TotGeral"), f.TotalGeralNegrito ? kCorpoNegrito : kCorpo);
    return yGeral;
}

// Translates this form's state into the neutral description that the shared drawing functions
// take. It is rebuilt for each band, and its Rotulo captures this, so a copy must not outlive the
// form.
TFolhaApuracao TfrmRelRegApuracaoICMS::folhaApuracao() const
{
    TFolhaApuracao f;
    f.Imposto = QStringLiteral("ICMS");
    f.Operacao = m_folha.Operacao;
    f.RotuloInscricao = QStringLiteral("INSCRIÇÃO ESTADUAL (DV): ");
    f.Nome = m_nome;
    f.Inscricao = m_ie;
    f.RotuloDocumento = m_rotuloDocumento;
    f.Documento = m_documento;
    f.ColunaOrigem = m_folha.ColunaOrigem;
    f.Total = m_folha.Total;
    for (int g = 0; g < 3; ++g)
        f.Origens[g] = m_folha.Origens[size_t(g)];
    f.TituloFiscais = QStringLiteral("ICMS - VALORES FISCAIS");
    for (int i = 0; i < 5; ++i)
        f.Titulos[i] = m_folha.TitulosValores[size_t(i)];
    f.Colunas = m_leiaute.cinco();
    f.Rotulo = [this](const QString &n) { return rotulo(n); };
    return f;
}

void TfrmRelRegApuracaoICMS::desenhaCabecalho(TDesenhoBanda &d) const { desenhaCabecalhoApuracao(d, folhaApuracao()); }

// Draws the detail band from top to bottom: the grid, the apuração block in two halves, the
// adjustment notes if the sheet counts them, and the footer.
void TfrmRelRegApuracaoICMS::desenhaFolha(TDesenhoBanda &d) const
{
    const double w = d.largura();
    const double yGeral = desenhaGradeApuracao(d, folhaApuracao());

    // The apuração block in two halves.
    const double yBloco = yGeral + kAlturaLinha + 8, meio = 490, largura = w - meio - 10;
    // Each half stays clear of the dividing line at 490: the left one is 480 wide and the right
    // one starts at 500.
    const double larguraEsquerda = meio - 10;
    // The box runs from 399 + 11 + 8 = 418 to 539, six pixels above the footer, so it has room for
    // about ten lines of 12 pixels including titles.
    d.retangulo(0, yBloco, w, kTopoRodape - yBloco - 6);
    d.linha(meio, yBloco, meio, kTopoRodape - 6);
    // Draws an optional title and its lines, and returns the position below the last one so that
    // another block can follow. In each line the caption gets lw - 96 pixels, then come the sign
    // and a right-aligned amount 82 wide.
    const auto bloco = [&](double x, double lw, double y, const QString &pTitulo,
                           const std::vector<TLinhaBlocoApuracao> &pLinhas) {
        // An empty title takes no space, so the lines start directly at y.
        if (!pTitulo.isEmpty()) {
            d.texto(x + 4, y, lw - 8, kAlturaLinha + 1, pTitulo, kEsquerda, kCorpoNegrito, kUmaLinha);
            y += kAlturaLinha + 1;
        }
        for (const TLinhaBlocoApuracao &l : pLinhas) {
            // A line without a caption draws nothing but still advances y, which makes it usable
            // as a spacer.
            if (!l.Legenda.isEmpty()) {
                d.texto(x + 4, y, lw - 96, kAlturaLinha + 1, l.Legenda, kEsquerda, kCorpo, kUmaLinha);
                d.texto(x + lw - 92, y, 8, kAlturaLinha + 1, l.Sinal, Qt::AlignCenter, kCorpo, kUmaLinha);
                d.texto(x + lw - 84, y, 82, kAlturaLinha + 1, rotulo(rotuloApuracao(l.Linha, l.Coluna)), kDireita,
                        kCorpo, kUmaLinha);
            }
            y += kAlturaLinha + 1;
        }
        return y;
    };
    double y = bloco(0, larguraEsquerda, yBloco + 3, m_folha.TituloEsquerdo, m_folha.LinhasEsquerdas);
    // The second right-hand block continues where the first one ended. On the entries sheet the
    // first has one line and no title, so the second starts at 421 + 12 = 433.
    const double yd = bloco(meio + 10, largura, yBloco + 3, m_folha.TituloDireito, m_folha.LinhasDireitas);
    bloco(meio + 10, largura, yd, m_folha.TituloDireito2, m_folha.LinhasDireitas2);
    // Uses the same flag under which the constructor loaded the counts. On the outgoing sheet, a
    // title and four lines bring y from 421 to 481; the notes then start at 485, and the last, two
    // lines high, ends at 533, inside the box that closes at 539.
    if (m_folha.ContaAjustes) {
        y += 4;
        const auto n = [&](const char *c) { return rotulo(QStringLiteral("qrl") + QLatin1String(c)); };
        d.texto(
            4, y, larguraEsquerda - 8, kAlturaLinha + 1,
            QStringLiteral("- LANÇAMENTOS DE AJUSTE: %1 OUTROS DÉBITOS, %2 ESTORNOS DE CRÉDITO, %3 OUTROS CRÉDITOS,")
                .arg(n("OutrosDebitos"), n("EstornoCreditos"), n("OutrosCreditos")),
            kEsquerda, kCorpo, kLivre);
        y += kAlturaLinha + 1;
        d.texto(4, y, larguraEsquerda - 8, kAlturaLinha + 1,
                QStringLiteral("  %1 ESTORNOS DE DÉBITOS E  %2 DEDUÇÕES.").arg(n("EstornoDebitos"), n("Deducoes")),
                kEsquerda, kCorpo, kLivre);
        y += kAlturaLinha + 1;
        d.texto(4, y, larguraEsquerda - 8, kAlturaLinha * 2 + 2,
                QStringLiteral("- OBS.: HÁ %1 OBSERVAÇÕES NOS LANÇAMENTOS DE AJUSTE DA APURAÇÃO DO ICMS")
                    .arg(n("TotalObs")),
                kEsquerda, kCorpo, TEstiloTexto{true, false, 0});
    }
    desenhaRodape(d, kTopoRodape);
}

void TfrmRelRegApuracaoICMS::desenhaRodape(TDesenhoBanda &d, double y0) const
{
    const TRodapeRelatorio &r = *m_rodape;
    // The order of these texts follows the fields of TTextosRodapeApuracao: notice, year, period,
    // book and sheet number. The first comes from the labels, the last from the sheet description
    // and the rest from the footer object.
    desenhaRodapeApuracao(d, y0, r, {rotulo(QStringLiteral("qrlValoresExpr")), r.Exercicio(), r.Periodo(), r.Livro(), m_folha.Folha});
}

// Draws the footer box at y0 from texts chosen by the caller, while the symbol switches, digest,
// notice and right-hand lines come straight from r. All vertical positions are relative to y0, so
// the footer can be moved as a whole.
void desenhaRodapeApuracao(TDesenhoBanda &d, double y0, const TRodapeRelatorio &r, const TTextosRodapeApuracao &t)
{
    d.retangulo(0, y0, d.largura(), 81, 6);
    d.texto(5, y0 + 2, 180, 14, t.Aviso, kEsquerda, TFonte{TFace::Fixa, 7, true}, kLivre);
    const auto campo = [&](double y, const QString &rotulo, const QString &valor) {
        d.texto(5, y0 + y, 76, 14, rotulo, kEsquerda, kCabecalho, kUmaLinha);
        d.texto(81, y0 + y, 104, 14, valor, kEsquerda, kCabecalho, kUmaLinha);
    };
    campo(21, QStringLiteral("EXERCÍCIO:"), t.Exercicio);
    campo(35, QStringLiteral("PERÍODO  :"), t.Periodo);
    campo(49, QStringLiteral("LIVRO    :"), t.Livro);
    campo(63, QStringLiteral("FOLHA    :"), t.Folha);
    // Only reserves the symbol's place, when either display switch is on; the content comes from
    // the report's Simbolo callback.
    if (r.ShowqimPDF() || r.ShowbcodRelatorio())
        d.simbolo(kSimboloRodapeEsquerda, y0 + kSimboloRodapeTopo, kSimboloRodapeLargura, kSimboloRodapeAltura);
    // The digest stands below the symbol and its quiet zone, as on the books.
    d.texto(189, y0 + kTopoResumoRodape, 560, 81 - kTopoResumoRodape, r.Hash(), kEsquerda, TFonte{TFace::Fixa, 6, false});
    if (r.ShowDocSemValorFiscal())
        d.texto(kAvisoSemValorEsquerda, y0 + kAvisoSemValorTopo, kAvisoSemValorLargura, kAvisoSemValorAltura, r.DocSemValorFiscal(),
                Qt::AlignCenter, kFonteAvisoSemValor);
    int topos[5] = {2, 18, 34, 50, 66};
    if (r.ShowDocSemValorFiscal())
        for (int i = 0; i < 3; ++i)
            topos[i] = topos[i + 2];
    // The accessors return references, so these pointers refer to strings owned by r and are valid
    // only while r is unchanged.
    const QString *linhas[] = {&r.Linha01(), &r.Linha02(), &r.Linha03(), &r.Linha04(), &r.Linha05()};
    for (int i = 0; i < 5; ++i)
        d.texto(d.largura() - 405, y0 + topos[i], 400, 14, *linhas[i], kDireita, TFonte{TFace::Fixa, 7, true},
                kUmaLinha);
}

// ---- the two sheets -----------------------------------------------------------------------------

TFolhaRegApuracao TfrmRelRegApuracaoICMSEnt::folha()
{
    // Describes the incoming sheet. Nothing here reads the book: the texts are fixed, and the line
    // lists only name the label keys from which the amounts are taken while drawing.
    TFolhaRegApuracao f;
    f.Caption = QStringLiteral("Livro Registro de Apuração do ICMS - das Entradas e Aquisições");
    f.Operacao = QStringLiteral("ENTRADAS E AQUISIÇÕES");
    f.ColunaOrigem = QStringLiteral("ORIGEM");
    f.Origens = {QStringLiteral("DO ESTADO"), QStringLiteral("DE OUTROS ESTADOS"), QStringLiteral("DO EXTERIOR")};
    f.TitulosValores = {QStringList{QStringLiteral("VALOR CONTÁBIL")},
                        QStringList{QStringLiteral("BASE DE"), QStringLiteral("CÁLCULO")},
                        QStringList{QStringLiteral("ICMS"), QStringLiteral("CREDITADO")},
                        QStringList{QStringLiteral("ISENTAS/"), QStringLiteral("Ñ-TRIBUTADAS")},
                        QStringList{QStringLiteral("OUTRAS")}};
    f.Subtotais = {QStringLiteral("ENTRADAS E AQUISIÇÕES DO ESTADO - SUBTOTAL"),
                   QStringLiteral("ENTRADAS E AQUISIÇÕES DE OUTROS ESTADOS - SUBTOTAL"),
                   QStringLiteral("ENTRADAS E AQUISIÇÕES DO EXTERIOR - SUBTOTAL")};
    f.Total = QStringLiteral("ENTRADAS E AQUISIÇÕES - TOTAL");
    f.Folha = QStringLiteral("2/4");
    f.TituloEsquerdo = QStringLiteral("CRÉDITO DO IMPOSTO");
    f.LinhasEsquerdas = {
        {QStringLiteral("01- CRÉDITO DO ICMS DAS ENTRADAS E AQUISIÇÕES"), 0, QStringLiteral("CredICMSEntAqui"), {}},
        {QStringLiteral("02- CRÉDITO DO ICMS DA SUBSTITUIÇÃO TRIBUTÁRIA PELAS ENTRADAS"),
         0,
         QStringLiteral("CredICMSEntrada"),
         {}},
        {QStringLiteral("03- CRÉDITO DO ICMS DA SUBSTITUIÇÃO TRIBUTÁRIA NA FONTE"),
         0,
         QStringLiteral("CredICMSFonte"),
         {}},
        {QStringLiteral("04- CRÉDITO DO ICMS DA ANTECIPAÇÃO TRIBUTÁRIA NAS ENTRADAS"),
         0,
         QStringLiteral("CredOutros"),
         {}},
        {QStringLiteral("05- OUTROS CRÉDITOS"), 0, QStringLiteral("DebEstornos"), {}},
        {QStringLiteral("06- ESTORNOS DE DÉBITO"), 0, QStringLiteral("CredSaldo"), {}},
        {QStringLiteral("07- SALDO CREDOR DO PERÍODO ANTERIOR"), 0, QStringLiteral("CredTot"), {}}};
    // Line 08 level with line 01, then the debits.
    f.LinhasDireitas = {{QStringLiteral("08- VALOR TOTAL DOS CRÉDITOS (01 + 02 + 03 +  04 + 05 + 06 + 07)"),
                         0,
                         QStringLiteral("IcmsCredTotGeral"),
                         {}}};
    f.TituloDireito2 = QStringLiteral("DÉBITO DO IMPOSTO");
    f.LinhasDireitas2 = {
        {QStringLiteral("09- DÉBITO DO ICMS DAS SAÍDAS E PRESTAÇÕES"), 1, QStringLiteral("DebICMSSaiPrest"), {}},
        {QStringLiteral("10- OUTROS DÉBITOS"), 1, QStringLiteral("DebOutros"), {}},
        {QStringLiteral("11- ESTORNOS DE CRÉDITO"), 1, QStringLiteral("CredEstornos"), {}},
        {QStringLiteral("12- VALOR TOTAL DOS DÉBITOS (09 + 10 + 11)"), 1, QStringLiteral("DebTot"), {}}};
    // Only the address of the field list is kept; the list and the writer below belong to the same
    // sheet and have to be changed as a pair.
    f.CamposPayload = &TGeradorCodBarras::CamposRegEntAqui();
    f.Escritor = [](TGeradorCodBarras &g, const TVisaoLinhas &v, TRodapeRelatorio &r) {
        g.GeraCodigoDeBarrasRelRegEntAqui(0, v, r);
    };
    return f;
}

// Rows, layout and description must all be those of the incoming sheet, since the base constructor
// combines them by position and name. folha() is evaluated before the base exists, so it must not
// depend on any member of the object.
TfrmRelRegApuracaoICMSEnt::TfrmRelRegApuracaoICMSEnt(TLivroApuracaoICMS &pLivro)
    : TfrmRelRegApuracaoICMS(pLivro, pLivro.RelLivroRegEntAqui(), TLeiauteRegApuracao::Entradas(), folha())
{
}

// Describes the outgoing sheet in the same form as the incoming one, with the balances on the left
// and the amounts to be paid on the right.
TFolhaRegApuracao TfrmRelRegApuracaoICMSSai::folha()
{
    TFolhaRegApuracao f;
    f.Caption = QStringLiteral("Livro Registro de Apuração do ICMS - das Saídas e Prestações");
    f.Operacao = QStringLiteral("SAÍDAS E PRESTAÇÕES");
    f.ColunaOrigem = QStringLiteral("DESTINO");
    f.Origens = {QStringLiteral("PARA O ESTADO"), QStringLiteral("PARA OUTROS ESTADOS"),
                 QStringLiteral("PARA O EXTERIOR")};
    f.TitulosValores = {QStringList{QStringLiteral("VALOR"), QStringLiteral("CONTÁBIL")},
                        QStringList{QStringLiteral("BASE DE"), QStringLiteral("CÁLCULO")},
                        QStringList{QStringLiteral("ICMS"), QStringLiteral("DEBITADO")},
                        QStringList{QStringLiteral("ISENTAS /"), QStringLiteral("Ñ-TRIBUTADAS")},
                        QStringList{QStringLiteral("OUTRAS")}};
    f.Subtotais = {QStringLiteral("SAÍDAS E PRESTAÇÕES PARA O ESTADO - SUBTOTAL"),
                   QStringLiteral("SAÍDAS E PRESTAÇÕES PARA OUTROS ESTADOS - SUBTOTAL"),
                   QStringLiteral("SAÍDAS E PRESTAÇÕES PARA O EXTERIOR - SUBTOTAL")};
    f.Total = QStringLiteral("SAÍDAS E PRESTAÇÕES - TOTAL");
    f.Folha = QStringLiteral("3/4");
    f.TituloEsquerdo = QStringLiteral("SALDOS DA APURAÇÃO");
    f.LinhasEsquerdas = {
        {QStringLiteral("13- SALDO CREDOR A TRANSPORTAR PARA O PERÍODO SEGUINTE (08 - 12)"),
         0,
         QStringLiteral("SaldoCredor"),
         {}},
        {QStringLiteral("14- SALDO DEVEDOR (12 - 08)"), 0, QStringLiteral("SaldoDevedor"), {}},
        {QStringLiteral("15- VALOR DAS DEDUÇÕES"), 0, QStringLiteral("Deducoes"), {}},
        {QStringLiteral("16- ICMS NORMAL A RECOLHER (14 - 15)"), 0, QStringLiteral("IcmsRecolher"), {}}};
    f.TituloDireito = QStringLiteral("OBRIGAÇÕES DO ICMS A RECOLHER");
    const QString mais = QStringLiteral("+");
    f.LinhasDireitas = {
        {QStringLiteral("ICMS NORMAL A RECOLHER"), 0, QStringLiteral("IcmsRecolher"), mais},
        {QStringLiteral("ICMS DA SUBSTITUIÇÃO TRIBUTÁRIA PELAS ENTRADAS"), 1, QStringLiteral("IcmsSubsEnt"), mais},
        {QStringLiteral("ICMS DA ANTECIPAÇÃO TRIBUTÁRIA NAS ENTRADAS"), 1, QStringLiteral("IcmsSubsSai"), mais},
        {QStringLiteral("ICMS DA SUBSTITUIÇÃO TRIBUTÁRIA NAS SAÍDAS PARA O ESTADO"), 1, QStringLiteral("CredSubTot"),
         mais},
        {QStringLiteral("ICMS DA IMPORTAÇÃO"), 1, QStringLiteral("IcmsImport"), mais},
        {QStringLiteral("ICMS - OUTRAS OBRIGAÇÕES (999)"), 1, QStringLiteral("OutrasObrig"), mais},
        {QStringLiteral("TOTAL"), 1, QStringLiteral("ObrigRecTot"), QStringLiteral("=")}};
    // Makes the constructor query the adjustment counts and desenhaFolha print them below the
    // balances; the incoming sheet does not set it.
    f.ContaAjustes = true;
    f.CamposPayload = &TGeradorCodBarras::CamposRegSaiAqui();
    f.Escritor = [](TGeradorCodBarras &g, const TVisaoLinhas &v, TRodapeRelatorio &r) {
        g.GeraCodigoDeBarrasRelRegSaiAqui(0, v, r);
    };
    return f;
}

// Mirrors the incoming sheet's constructor with the outgoing rows, layout and description, which
// likewise have to match one another.
TfrmRelRegApuracaoICMSSai::TfrmRelRegApuracaoICMSSai(TLivroApuracaoICMS &pLivro)
    : TfrmRelRegApuracaoICMS(pLivro, pLivro.RelLivroRegSaiAqui(), TLeiauteRegApuracao::Saidas(), folha())
{
}

} // namespace tavir
