/*
 * Turns the rows a concrete book supplies into a paged fiscal report. Prepara drives the work: it
 * has the book append its rows through Geracao, scales and totals the amounts, pads the last page,
 * fixes the print order and writes the page payloads. montaRelatorio then wires bands whose
 * callbacks read that prepared state while the pages are drawn, and compoe places the result
 * between the opening and closing terms. The steps share the row store, the order vector and the
 * footer, so preparation comes first, then layout, then composition.
 */
#include "reports/books/base_livro.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "platform/errors/errors.h"
#include "platform/format/mask_text.h"
#include "platform/format/money.h"
#include "platform/format/numbers.h"
#include "reports/books/termo_livro_fiscal.h"
#include "util/text_routines.h"

#include <algorithm>
#include <utility>

namespace tavir {

namespace {

const TFonte kTexto{TFace::Fixa, 8, false};
const TFonte kTextoNegrito{TFace::Fixa, 8, true};
const TFonte kLinhasRodape{TFace::Fixa, 7, true};

} // namespace

const QString TBaseLivro::kValoresDivididos = QStringLiteral("Valores divididos por mil");
const QString TBaseLivro::kSemConteudo = QStringLiteral(" sem conteudo informado");
const QString TBaseLivro::kInventario = QStringLiteral("\\RelLivroInventario.cds");
const QString TBaseLivro::kMascaraInscricaoDV = QStringLiteral("9999999-99;0;");

// Both pointers are borrowed: the destructor frees neither, so they must outlive the book.
TBaseLivro::TBaseLivro(TDM *pDM, TDMCombos *pCombos) : m_dm(pDM), m_combos(pCombos) {}

// Defined here, where the term classes are complete, because the header only forward-declares them
// and unique_ptr needs the full type to destroy its object.
TBaseLivro::~TBaseLivro() = default;

TLinhasImpressao &TBaseLivro::cdsImpressao() const
{
    // Raises an error instead of dereferencing null. Prepara goes through this accessor before its
    // first step, which is why the private steps can use *m_linhas directly.
    if (!m_linhas)
        throw ERelatorio(QStringLiteral("O livro não definiu as suas linhas de impressão."));
    return *m_linhas;
}

TRodapeRelatorio &TBaseLivro::RodapedoRelatorio() const
{
    // The footer exists from its creation early in Prepara, so it can be present even when a later
    // step of the preparation failed.
    if (!m_rodape)
        throw ERelatorio(QStringLiteral("O rodapé do livro ainda não foi preparado."));
    return *m_rodape;
}

// The amount comes back unchanged; the side effect is the flag. One oversized amount switches the
// whole book, and the flag stays set until the next Prepara. The limit itself still fits:
// 9999999999 cents (99,999,999.99) leaves the flag alone, 10000000000 sets it.
qint64 TBaseLivro::VerificaCentavos(qint64 pCentavos)
{
    // A large debit overflows its column as a large credit does.
    if (pCentavos > kLimiteCentavos || pCentavos < -kLimiteCentavos)
        FlagDividir = true;
    return pCentavos;
}

// Cutting comes before the comparison, so 99,999,999.999 becomes 99,999,999.99 and does not switch
// the mode.
qint64 TBaseLivro::VerificaFloat(long double pValor) { return VerificaCentavos(format::centavosCortados(pValor)); }

bool TBaseLivro::inventario() const { return tiraEspacos(NomeCDS).compare(kInventario, Qt::CaseInsensitive) == 0; }

void TBaseLivro::informa(const QString &pEtapa, const QString &pStatus, int pFeitas, int pTotal, bool pSempre)
{
    // An early return skips the cancel check as well as the status, so a cancel inside a loop
    // takes effect at the next call that gets past the 100 ms limit. An invalid clock, as Prepara
    // leaves it at the start, lets the call through.
    if (!pSempre && m_relogio.isValid() && m_relogio.elapsed() < 100)
        return;
    m_relogio.start();
    if (OnAndamento)
        OnAndamento(pEtapa, pStatus, pFeitas, pTotal);
    // Cancelling unwinds by exception through whichever step is running; m_preparado is still
    // false then, so a half-built book cannot be laid out.
    if (Cancelado && Cancelado())
        throw ERelatorioCancelado();
}

void TBaseLivro::Prepara()
{
    // Lowered first and raised on the last line, so an exception anywhere between leaves the book
    // unprepared.
    m_preparado = false;
    if (tiraEspacos(NomeCDS).isEmpty())
        throw ERelatorio(QStringLiteral("Falta definir o NomeCDS"));
    TLinhasImpressao &linhas = cdsImpressao();
    // A new preparation starts from no rows.
    linhas.Clear();
    DefineTitulosCampos();
    TotalPaginasLivro = 1;
    // Cleared before Geracao, because the book's amounts set it again while they are being
    // appended.
    FlagDividir = false;
    RelatorioSemDados = false;
    m_ordem.clear();
    AvisosPreparacao.clear();
    m_relogio.invalidate();
    // Geracao fills these three: Campo and Valor mark the filler and closing rows, Indice names
    // the columns of the print order.
    QString Campo, Valor, Indice;

    // The footer of the period.
    informa(QStringLiteral("Rodapé"), QString(), 0, 0, true);
    m_rodape = std::make_unique<TRodapeRelatorio>();
    m_rodape->Limpar();
    // Without a data module the footer stays as Limpar left it and the period check is skipped.
    if (m_dm) {
        m_rodape->setObrigatoriedade(Obrigatoriedade.isEmpty() ? QString(m_dm->ContextoAplicacao()->DadosMovimento().Obrigatoriedade)
                                                               : Obrigatoriedade);
        if (!m_rodape->ProcessarDadosFixosRodape(*m_dm))
            throw EAbort();
    }
    m_rodape->setModeloLivro(ModeloLivro);

    informa(QStringLiteral("Registros"), QString(), 0, 0, true);
    // The remaining steps rewrite or extend the rows appended here, so their number is final only
    // after the fillers and the closing row.
    Geracao(Campo, Valor, Indice);

    // The notice of every page and term.
    if (FlagDividir)
        m_aviso = kValoresDivididos;
    else if (linhas.RecordCount() == 0)
        m_aviso = TipoRelatorio + kSemConteudo;
    else
        m_aviso.clear();
    // The notice must be settled by now, since the terms take a copy of it.
    if (TemAbertura)
        criaTermos();

    // Scaling precedes totalling so that a total adds the amounts as they are printed. In the
    // other order, a total scaled on its own could differ from the sum of the scaled rows above
    // it.
    divideMil();
    calculaTotais();
    // Fillers go in before the pages are counted and the order is built, so both include them.
    if (CompletaUltimaPagina && !inventario())
        completaPagina(Campo, Valor);

    // Pages of the book: every page of rows, twice on facing pages.
    const int impressas = linhas.RecordCount();
    const int porPagina = std::max(1, LinhasPorPagina);
    // Rounds up to whole pages. With 29 rows a page, 30 rows give (30 + 28) / 29 = 2, or 4 on
    // facing pages; an empty book still counts one page, or two when facing.
    TotalPaginasLivro = std::max(1, (impressas + porPagina - 1) / porPagina) * (LivroMultiPaginas ? 2 : 1);
    // rotuloFolha and compoe read these copies, so the sheet numbers keep the values of this
    // preparation even if the public settings change later.
    m_totalPaginas = TotalPaginasLivro;
    m_multiPaginas = LivroMultiPaginas;

    // The print order first: each page's payload carries the rows printed on it.
    informa(QStringLiteral("Ordenação"), QString(), 0, 0, true);
    m_ordem = ordemImpressao(linhas, Indice);
    // The taxpayer of the headers: the first row in print order that is not a filler.
    m_linhaCabecalho = m_ordem.empty() ? -1 : m_ordem.front();
    for (const qint32 i : m_ordem) {
        const int tipo = std::as_const(linhas).Linha(i).Tipo;
        if (tipo != tipo_linha::Complementar && tipo != tipo_linha::Encerramento) {
            m_linhaCabecalho = i;
            break;
        }
    }
    if (m_rodape->FlgMovimentoJaGerado() || m_rodape->FlgMovimentoJaTransmitido()) {
        informa(QStringLiteral("Códigos de barras"), QString(), 0, 0, true);
        GeracaoCdgBarra();
        m_rodape->setCodBarraFicticio(false);
    }
    // The closing row after the payloads, which read the rows the pages print; it prints on no
    // page, so it goes last in the order.
    if (!inventario()) {
        acrescentaEncerramento(Campo, Valor);
        // The closing row is the last one appended, hence its index. Adding it keeps the order as
        // long as the row store, which montaRelatorio relies on when it looks at the last
        // position.
        m_ordem.push_back(linhas.RecordCount() - 1);
    }

    // Special columns.
    m_especiais.clear();
    for (const QString &c : CamposEspeciais) {
        const int k = linhas.ColunaExigida(c);
        if (linhas.TipoColuna(k) == TTipoColuna::Texto)
            m_especiais.push_back(k);
    }
    informa(QStringLiteral("Selecione a opção desejada"), QStringLiteral("Visualizar ou Imprimir ?"), 0, 0, true);
    m_preparado = true;
}

void TBaseLivro::criaTermos()
{
    // The term objects survive from one preparation to the next; only their fields are rewritten.
    if (!m_abertura)
        m_abertura = std::make_unique<TrptAberturaLivroFiscal>(m_dm, m_combos);
    m_abertura->qrlNomeLivro = ModeloLivro.isEmpty() ? NomeLivro : NomeLivro + QStringLiteral(", ") + ModeloLivro;
    m_abertura->qrlValoresExpr = m_aviso;
    if (!m_encerramento)
        m_encerramento = std::make_unique<TrptEncerramentoLivroFiscal>(m_dm, m_combos);
    m_encerramento->qrlNomeLivro = NomeLivro;
    // compoe reads this flag to decide whether the closing term's band goes on the first or the
    // last page.
    m_encerramento->Sumario = tiraEspacos(NomeLivro) == QLatin1String("OBS");
    m_encerramento->qrlValoresExpr = m_aviso;
    for (TTermoLivroFiscal *t : {static_cast<TTermoLivroFiscal *>(m_abertura.get()), static_cast<TTermoLivroFiscal *>(m_encerramento.get())})
        t->qrlLivroLbl = RotuloLivroTermo;
    m_abertura->qrlTitulo = TituloTermoAbertura;
    m_encerramento->qrlTitulo = TituloTermoEncerramento;
}

void TBaseLivro::divideMil()
{
    // Works in place on the amount columns of all rows, totals included; integer columns keep
    // their values. A cancel midway leaves some rows scaled and others not, which the next Prepara
    // resolves by clearing them.
    if (!FlagDividir)
        return;
    TLinhasImpressao &l = *m_linhas;
    std::vector<int> valores;
    for (int c = 0; c < l.QuantidadeColunas(); ++c)
        if (l.TipoColuna(c) == TTipoColuna::Valor)
            valores.push_back(c);
    if (valores.empty())
        return;
    const int n = l.RecordCount();
    for (int i = 0; i < n; ++i) {
        for (int c : valores)
            l.setInteiro(i, c, format::centavosPorMil(l.Inteiro(i, c)));
        // True for rows 0, 4096, 8192 and so on, which keeps the clock check out of most
        // iterations.
        if ((i & 4095) == 0)
            informa(QStringLiteral("Valores divididos por mil"), QStringLiteral("Processando registro : %1").arg(i + 1), i, n);
    }
}

void TBaseLivro::calculaTotais()
{
    // A row asks for a total by naming a range of rows in SomaInicio and SomaQuantidade. Rows
    // without a range keep the amounts they already have.
    TLinhasImpressao &l = *m_linhas;
    const int n = l.RecordCount();
    std::vector<int> valores;
    for (int c = 0; c < l.QuantidadeColunas(); ++c)
        if (l.TipoColuna(c) == TTipoColuna::Valor)
            valores.push_back(c);
    // Rows are read once each, in append order (a book of many rows keeps most of them on file).
    const TLinhasImpressao &leitura = l;
    std::vector<qint64> somas(valores.size());
    for (int i = 0; i < n; ++i) {
        // Copies: the rows summed may take the total row's place in memory.
        const qint32 inicio = leitura.Linha(i).SomaInicio, quantidade = leitura.Linha(i).SomaQuantidade;
        if (quantidade <= 0 || inicio < 0)
            continue;
        // Cuts the range at the last row, so a count reaching past the end sums what is there.
        const int fim = std::min(n, inicio + quantidade);
        std::fill(somas.begin(), somas.end(), 0);
        // Only data rows count, so a subtotal inside the range is not added twice: for start 0 and
        // count 5 with a subtotal at row 3, the sum takes rows 0, 1, 2 and 4.
        for (int k = inicio; k < fim; ++k)
            if (leitura.Linha(k).Tipo == tipo_linha::Dado)
                for (size_t c = 0; c < valores.size(); ++c)
                    somas[c] += leitura.Inteiro(k, valores[c]);
        // Overwrites whatever the book had stored in the amount columns of the total row.
        for (size_t c = 0; c < valores.size(); ++c)
            l.setInteiro(i, valores[c], somas[c]);
    }
}

namespace {
//! The text a filler or closing row carries in its column (a date as dd/mm/yyyy).
void marca(TLinhasImpressao &l, int pLinha, int pColuna, const QString &pValor)
{
    // Text that does not match the pattern yields an invalid QDate, which textoCelula prints as
    // blank.
    if (l.TipoColuna(pColuna) == TTipoColuna::Data)
        l.setData(pLinha, pColuna, QDate::fromString(pValor, QStringLiteral("dd/MM/yyyy")));
    else
        l.setTexto(pLinha, pColuna, pValor);
}
} // namespace

void TBaseLivro::completaPagina(const QString &pCampo, const QString &pValor)
{
    TLinhasImpressao &l = *m_linhas;
    const int n = l.RecordCount();
    const int porPagina = std::max(1, LinhasPorPagina);
    RelatorioSemDados = n == 0;
    // Rows on the unfinished last page. With 29 a page, 40 rows leave 11 and get 18 fillers; zero
    // rows also leave 0 but go on, so an empty book prints one full page of fillers.
    const int r = n % porPagina;
    if (r == 0 && n != 0)
        return;
    const int coluna = pCampo.isEmpty() ? -1 : l.ColunaExigida(pCampo);
    // Numbering continues from the last row appended, not from the row count.
    qint32 s = n > 0 ? l.Linha(n - 1).Sequencial : 0;
    // Room for the fillers and the closing row that follows: 40 + 29 - 11 + 1 = 59.
    l.Reserve(n + porPagina - r + 1);
    // A filler carries its number, its kind and the book's mark only: its other columns stay
    // empty, so no page payload takes a row's registration for it.
    for (int k = 0; k < porPagina - r; ++k) {
        TLinhaLivro &f = l.AppendVazia();
        // The reference is used before marca goes back to the store by index, as a row's place in
        // memory may not last.
        f.Sequencial = ++s;
        f.Tipo = tipo_linha::Complementar;
        if (coluna >= 0)
            marca(l, l.RecordCount() - 1, coluna, pValor);
        informa(QStringLiteral("Registros complementares"), QStringLiteral("Processando registro : %1").arg(s), k, porPagina - r);
    }
}

void TBaseLivro::acrescentaEncerramento(const QString &pCampo, const QString &pValor)
{
    TLinhasImpressao &l = *m_linhas;
    const int n = l.RecordCount();
    // Runs after the fillers, so it continues their numbers: after rows numbered 1 to 58 the
    // closing row is 59.
    const qint32 s = n > 0 ? l.Linha(n - 1).Sequencial : 0;
    TLinhaLivro &f = l.AppendVazia();
    f.Sequencial = s + 1;
    f.Tipo = tipo_linha::Encerramento;
    if (!pCampo.isEmpty())
        marca(l, l.RecordCount() - 1, l.ColunaExigida(pCampo), pValor);
    informa(QStringLiteral("Registros complementares auxiliares"), QStringLiteral("Processando registro : %1").arg(s + 1), 0, 0);
}

// ---- masks and cells ----------------------------------------------------------------------------

void TBaseLivro::ResgataMascara(int pLinha, int pColuna, QString &pMascara) const
{
    const QString *t = m_linhas->TextoRef(pLinha, pColuna);
    const QString texto = t ? *t : QString();
    if (texto.isEmpty()) {
        pMascara.clear();
        return;
    }
    const QString nome = m_linhas->NomeColuna(pColuna).toUpper();
    // Tested before INSC, so a name holding both takes this branch. The lengths are those of bare
    // digits and match the number of 9s in each mask; any other length prints as stored.
    if (nome.contains(QLatin1String("CNPJ"))) {
        pMascara = texto.size() == 14   ? QStringLiteral("99.999.999/9999-99;0; ")
                   : texto.size() == 11 ? QStringLiteral("999.999.999-99;0; ")
                                        : QString();
    } else if (nome.contains(QLatin1String("INSC"))) {
        pMascara = texto.size() == 14 && texto.startsWith(QLatin1String("18")) ? QStringLiteral("99.9.999.9999999-9;0; ") : QString();
    }
}

QString TBaseLivro::MascaraInscricao(int pLinha, int pColuna) const
{
    const QString ie = tiraEspacos(m_linhas->Texto(pLinha, pColuna)).toUpper();
    if (ie.isEmpty() || ie == QLatin1String("ISENTO"))
        return {};
    QString mascara;
    // The state comes from the same row, so one column can mix masked and plain registrations. A
    // book without a UF column gets no mask.
    for (int c = 0; c < m_linhas->QuantidadeColunas(); ++c)
        if (m_linhas->NomeColuna(c) == QLatin1String("UF"))
            mascara = tiraEspacos(m_linhas->Texto(pLinha, c)).toUpper() == QLatin1String("DV") ? kMascaraInscricaoDV : QString();
    return mascara;
}

namespace {
bool colunaInscricao(const QString &pNome)
{
    // Compares the whole name, unlike ResgataMascara, which looks for a fragment: INSC_MUNICIPAL
    // would not count as a registration column here.
    return pNome.compare(QLatin1String("IE"), Qt::CaseInsensitive) == 0 || pNome.compare(QLatin1String("INSC_ESTADUAL"), Qt::CaseInsensitive) == 0;
}
} // namespace

QString TBaseLivro::textoCelula(int pPosicao, const TCelulaLivro &pCelula) const
{
    // Callers pass a print position; the order vector turns it into the row's index in the store.
    const int linha = m_ordem[size_t(pPosicao)];
    const TLinhaLivro &l = std::as_const(*m_linhas).Linha(linha);
    if (pCelula.LimpaEmBranco && l.Tipo == tipo_linha::Complementar)
        return {};
    // A column the book does not have prints blank instead of failing. Like the filler case above,
    // this returns before Ajuste is called.
    const int c = m_linhas->Coluna(pCelula.Coluna);
    if (c < 0)
        return {};
    QString t;
    switch (pCelula.Formato) {
    case TFormatoCelula::Texto: {
        t = m_linhas->Texto(linha, c);
        QString mascara;
        if (colunaInscricao(m_linhas->NomeColuna(c)))
            mascara = MascaraInscricao(linha, c);
        // Runs second and receives the mask found so far, so for a special column its answer
        // replaces the registration mask unless it leaves the argument untouched.
        if (std::find(m_especiais.begin(), m_especiais.end(), c) != m_especiais.end())
            ResgataMascara(linha, c, mascara);
        if (!mascara.isEmpty())
            t = format::formatMaskText(mascara, t);
        break;
    }
    case TFormatoCelula::Mascara:
        t = format::formatMaskText(pCelula.Padrao, m_linhas->Texto(linha, c));
        break;
    case TFormatoCelula::Valor:
        t = format::formatCentavos(pCelula.Padrao.isEmpty() ? kFormatoValorLivro : pCelula.Padrao, m_linhas->Inteiro(linha, c));
        break;
    case TFormatoCelula::Inteiro:
        t = pCelula.Padrao.isEmpty() ? QString::number(m_linhas->Inteiro(linha, c))
                                     : format::formatFloat(pCelula.Padrao, static_cast<long double>(m_linhas->Inteiro(linha, c)));
        break;
    case TFormatoCelula::Data: {
        const QDate d = m_linhas->Data(linha, c);
        t = d.isValid() ? d.toString(pCelula.Padrao.isEmpty() ? QStringLiteral("dd/MM/yyyy") : pCelula.Padrao) : QString();
        break;
    }
    }
    // Compares the printed text, which also catches an amount formatted as zero. The next branch
    // looks at the stored number, because a picture such as "000" prints a zero that this
    // comparison would miss.
    if (pCelula.LimpaZerado && (t == QLatin1String("0,00") || t == QLatin1String("0")))
        t.clear();
    else if (pCelula.LimpaZerado && pCelula.Formato == TFormatoCelula::Inteiro && m_linhas->Inteiro(linha, c) == 0)
        t.clear();
    // Applied last, even to a cell just emptied, and given the print position rather than the row
    // index.
    return pCelula.Ajuste ? pCelula.Ajuste(pPosicao, t) : t;
}

QString TBaseLivro::textoMaisLargo(const TCelulaLivro &pCelula) const
{
    switch (pCelula.Formato) {
    case TFormatoCelula::Valor:
        // The widest amount printed as it is, negative.
        return format::formatCentavos(pCelula.Padrao.isEmpty() ? kFormatoValorLivro : pCelula.Padrao, -kLimiteCentavos);
    case TFormatoCelula::Mascara: {
        // Counts the places the mask fills with characters and formats that many eights:
        // "99.999.999/9999-99;0; " has 14 places before its first semicolon.
        int posicoes = 0;
        const QString figura = pCelula.Padrao.section(QLatin1Char(';'), 0, 0);
        for (int i = 0; i < figura.size(); ++i) {
            // A backslash makes the next character a literal, so both are passed over.
            if (figura[i] == QLatin1Char('\\')) {
                ++i;
                continue;
            }
            if (QStringLiteral("09#LlAaCc").contains(figura[i]))
                ++posicoes;
        }
        return format::formatMaskText(pCelula.Padrao, QString(posicoes, QLatin1Char('8')));
    }
    case TFormatoCelula::Data:
        // Day and month both have two digits, so formats that drop leading zeros are measured at
        // full length too.
        return QDate(2028, 12, 28).toString(pCelula.Padrao.isEmpty() ? QStringLiteral("dd/MM/yyyy") : pCelula.Padrao);
    case TFormatoCelula::Inteiro:
        // A cell with no Tamanho is measured as one character.
        return QString(std::max(1, pCelula.Tamanho), QLatin1Char('8'));
    case TFormatoCelula::Texto:
        break;
    }
    return QString(std::max(1, pCelula.Tamanho), QLatin1Char('W'));
}

// ---- the report -----------------------------------------------------------------------------------

int TBaseLivro::paginaLivro(const TDesenhoBanda &d) const { return d.pagina() - (TemAbertura && m_abertura ? 1 : 0); }

QString TBaseLivro::rotuloFolha(int pPaginaLivro) const
{
    // Facing pages share a sheet: pages 1 and 2 are sheet 1, pages 3 and 4 sheet 2.
    const int folha = m_multiPaginas ? (pPaginaLivro - 1) / 2 + 1 : pPaginaLivro;
    const int total = m_multiPaginas ? m_totalPaginas / 2 : m_totalPaginas;
    // Shifts by one for the opening sheet and adds two to the total for both terms, whether or not
    // TemAbertura is set. In a book of four facing pages, page 3 reads "3/4".
    return QStringLiteral("%1/%2").arg(folha + 1).arg(total + 2 + FolhasAnexas);
}

void TBaseLivro::montaRelatorio(TRelatorio &r)
{
    if (!m_preparado)
        throw ERelatorio(QStringLiteral("O livro não foi preparado."));
    // The band callbacks set below capture this book and read its rows when the pages are drawn,
    // so the book must outlive the report.
    r.Orientacao = QPageLayout::Landscape;
    r.Unidade = TUnidade::Pixel;
    r.MargensMm = QMarginsF(15, 18, 25, 17);
    r.Paginacao = TRelatorio::TPaginacao::LinhasFixas;
    // The same lower bound as in Prepara; a different one would break rows over pages unlike the
    // count and the payloads.
    r.LinhasPorPagina = std::max(1, LinhasPorPagina);
    r.PaginasEspelhadas = LivroMultiPaginas;
    // Leaves the closing row out of the printed rows. Its kind is tested rather than assumed,
    // because the inventory has none and would lose a real row.
    int impressas = m_linhas->RecordCount();
    if (impressas > 0 && std::as_const(*m_linhas).Linha(m_ordem[size_t(impressas - 1)]).Tipo == tipo_linha::Encerramento)
        --impressas;
    r.QuantidadeLinhas = impressas;
    // The header alternates with the page of the book: odd pages left, even pages right.
    r.CabecalhoPagina = {AlturaCabecalho, [this](TDesenhoBanda &d, int) { desenhaCabecalho(d, paginaLivro(d) % 2 == 0); }};
    // Both sides share one callback; the header picks its half from the page's parity, while the
    // detail band asks the drawing surface which side it is on.
    r.CabecalhoDireito = LivroMultiPaginas ? r.CabecalhoPagina : TRelatorio::TBanda{};
    r.Detalhe = {AlturaDetalhe, [this](TDesenhoBanda &d, int i) { desenhaDetalhe(d, i); }};
    r.DetalheDireito = LivroMultiPaginas ? r.Detalhe : TRelatorio::TBanda{};
    r.RodapePagina = {83, [this](TDesenhoBanda &d, int) { desenhaRodape(d); }};
    r.CaixaSimbolo = QSizeF(kSimboloRodapeLargura, kSimboloRodapeAltura);
    // The payloads are numbered by the book's own pages from 1, as their writers number the rows
    // they carry: the composed print's page p (the opening term being page 1) shows the payload
    // of the book's page p minus the opening term, never payload p itself, which would hold the
    // rows of the page after.
    r.Simbolo = [this](int p) {
        // Zero-based index of the payload. With an opening term, composed page 2 gives 2 - 1 - 1 =
        // 0, the first payload; without one, page 1 does.
        const int k = p - (TemAbertura && m_abertura ? 1 : 0) - 1;
        const std::optional<QString> s = m_rodape->ProcessaCodigoBarraDaOrdem(k);
        return s ? s->toLatin1() : QByteArray();
    };
}

void TBaseLivro::compoe(TRelatorioComposto &pComposto, TRelatorio &pLivro)
{
    pComposto.Relatorios.clear();
    // Must agree with the total in rotuloFolha, since the terms and the book's pages show the same
    // number of sheets.
    const int a = (m_multiPaginas ? m_totalPaginas / 2 : m_totalPaginas) + 2 + FolhasAnexas;
    if (TemAbertura && m_abertura) {
        m_abertura->qrFolha = QStringLiteral("1/%1").arg(a);
        m_abertura->TitleBand1BeforePrint();
        m_abertura->qrpRelatorio.Composto = &pComposto;
        pComposto.Relatorios.push_back(&m_abertura->qrpRelatorio);
    }
    // Replaces the 15 mm set by montaRelatorio, so composing has to follow the layout; the reverse
    // order would bring back the narrower margin.
    pLivro.MargensMm.setLeft(20);
    // The composition keeps plain pointers, here and for the terms, so this report and the book
    // must stay alive while it is used.
    pLivro.Composto = &pComposto;
    pComposto.Relatorios.push_back(&pLivro);
    if (TemAbertura && m_encerramento) {
        m_encerramento->qrlNomeLivro = NomeLivro;
        m_encerramento->qrlModelo = ModeloLivro;
        // One argument fills both places, giving "4/4" for a total of 4.
        m_encerramento->qrFolha = QStringLiteral("%1/%1").arg(a);
        // The sheets between the two terms, attached ones included.
        m_encerramento->NumFolhas = a - 2;
        m_encerramento->TitleBand1BeforePrint();
        // The swaps below run only when the band sits in the wrong place, so composing again does
        // not move it back.
        TRelatorio &e = m_encerramento->qrpRelatorio;
        // The observations book closes with a summary band.
        if (m_encerramento->Sumario && e.CabecalhoPrimeiraPagina.ativa())
            std::swap(e.CabecalhoPrimeiraPagina, e.RodapeUltimaPagina);
        else if (!m_encerramento->Sumario && e.RodapeUltimaPagina.ativa())
            std::swap(e.CabecalhoPrimeiraPagina, e.RodapeUltimaPagina);
        e.Composto = &pComposto;
        pComposto.Relatorios.push_back(&e);
    }
}

void TBaseLivro::desenhaCabecalho(TDesenhoBanda &d, bool pDireito) const
{
    const double w = d.largura();
    d.retangulo(0, 0, w, AlturaCabecalho - 4, 6);
    d.texto(8, 3, w - 16, 15, pDireito ? TituloDir : TituloEsq, Qt::AlignLeft | Qt::AlignVCenter, kTextoNegrito);
    // A book's own taxpayer lines replace the common ones entirely; with neither these nor a
    // header row, the area stays empty.
    if (CabecalhoContribuinte) {
        CabecalhoContribuinte(d, pDireito);
    } else if (m_linhaCabecalho >= 0) {
        const int primeira = m_linhaCabecalho;
        const TLinhaLivro &l = std::as_const(*m_linhas).Linha(primeira);
        QString ie = l.Insc_Estadual;
        const int c = m_linhas->Coluna(QStringLiteral("Insc_Estadual"));
        // The mask depends on the row's state, so it is looked up for the same row that supplies
        // the taxpayer.
        const QString mascara = MascaraInscricao(primeira, c);
        if (!mascara.isEmpty())
            ie = format::formatMaskText(mascara, ie);
        d.texto(8, 19, 120, 13, QStringLiteral("CONTRIBUINTE: "), Qt::AlignLeft | Qt::AlignVCenter, kTexto);
        d.texto(130, 19, w - 140, 13, l.Nome_Contribuinte, Qt::AlignLeft | Qt::AlignVCenter, kTexto);
        d.texto(8, 33, 140, 13, QStringLiteral("INSCRIÇÃO ESTADUAL: "), Qt::AlignLeft | Qt::AlignVCenter, kTexto);
        d.texto(150, 33, 200, 13, ie, Qt::AlignLeft | Qt::AlignVCenter, kTexto);
        d.texto(360, 33, 50, 13, QStringLiteral("CNPJ: "), Qt::AlignLeft | Qt::AlignVCenter, kTexto);
        d.texto(410, 33, 200, 13, l.CNPJ_MF, Qt::AlignLeft | Qt::AlignVCenter, kTexto);
    }
    d.linha(0, 48, w, 48);
    const auto &titulos = pDireito ? TitulosCamposDir : TitulosCamposEsq;
    if (titulos)
        titulos(d);
}

void TBaseLivro::desenhaDetalhe(TDesenhoBanda &d, int pPosicao) const
{
    // The cast turns a negative position into a huge number, so this one test rejects both ends.
    if (size_t(pPosicao) >= m_ordem.size())
        return;
    const int tipo = std::as_const(*m_linhas).Linha(m_ordem[size_t(pPosicao)]).Tipo;
    if (tipo == tipo_linha::Encerramento)
        return;
    const bool direito = d.lado() == TLado::Direito;
    // Any kind other than data or filler is drawn with the total cells, and so would be a kind
    // added later.
    const bool total = tipo != tipo_linha::Dado && tipo != tipo_linha::Complementar;
    const std::vector<TCelulaLivro> &celulas = direito ? (total ? CelulasDirTotal : CelulasDir) : (total ? CelulasEsqTotal : CelulasEsq);
    for (const TCelulaLivro &c : celulas)
        d.texto(c.Esquerda, c.Topo, c.Largura, c.Altura > 0 ? c.Altura : AlturaDetalhe, textoCelula(pPosicao, c), c.Alinhamento, c.Fonte, c.Estilo);
}

// Dereferences the footer unchecked: montaRelatorio installs this callback only on a prepared
// book, which has one.
void TBaseLivro::desenhaRodape(TDesenhoBanda &d) const { desenhaRodapeLivro(d, *m_rodape, m_aviso, RotuloLivro, rotuloFolha(paginaLivro(d))); }

void desenhaRodapeLivro(TDesenhoBanda &d, const TRodapeRelatorio &r, const QString &pAviso, const QString &pRotuloLivro, const QString &pFolha)
{
    d.retangulo(0, 0, d.largura(), 81, 6);
    // A long notice runs past its box rather than being cut.
    d.texto(5, 2, 180, 14, pAviso, Qt::AlignLeft | Qt::AlignVCenter, TFonte{TFace::Fixa, 7, true}, TEstiloTexto{false, false, 0});
    // The value box ends at 81 + 104 = 185, two pixels before the symbol's left edge at 187.
    const auto campo = [&](double y, const QString &rotulo, const QString &valor) {
        d.texto(5, y, 76, 14, rotulo, Qt::AlignLeft | Qt::AlignVCenter, kTexto);
        d.texto(81, y, 104, 14, valor, Qt::AlignLeft | Qt::AlignVCenter, kTexto);
    };
    campo(21, QStringLiteral("EXERCÍCIO:"), r.Exercicio());
    campo(35, QStringLiteral("PERÍODO:"), r.Periodo());
    campo(49, pRotuloLivro, r.Livro());
    campo(63, QStringLiteral("FOLHA   :"), pFolha);
    if (r.ShowqimPDF() || r.ShowbcodRelatorio())
        d.simbolo(kSimboloRodapeEsquerda, kSimboloRodapeTopo, kSimboloRodapeLargura, kSimboloRodapeAltura);
    // Starts at 7 + 62 + 2 = 71, which leaves 10 pixels to the bottom of the box.
    d.texto(189, kTopoResumoRodape, 560, 81 - kTopoResumoRodape, r.Hash(), Qt::AlignLeft | Qt::AlignVCenter, TFonte{TFace::Fixa, 6, false});
    if (r.ShowDocSemValorFiscal())
        d.texto(kAvisoSemValorEsquerda, kAvisoSemValorTopo, kAvisoSemValorLargura, kAvisoSemValorAltura, r.DocSemValorFiscal(),
                Qt::AlignCenter, kFonteAvisoSemValor);
    int topos[5] = {2, 18, 34, 50, 66};
    if (r.ShowDocSemValorFiscal())
        for (int i = 0; i < 3; ++i)
            topos[i] = topos[i + 2];
    // Takes the addresses of what the accessors return, so these must keep returning references,
    // not copies.
    const QString *linhas[] = {&r.Linha01(), &r.Linha02(), &r.Linha03(), &r.Linha04(), &r.Linha05()};
    for (int i = 0; i < 5; ++i)
        d.texto(536, topos[i], 400, 14, *linhas[i], Qt::AlignRight | Qt::AlignVCenter, kLinhasRodape, TEstiloTexto{false, true, 0});
}

} // namespace tavir
