/*
 * Lays out and assembles the printed inventory register: a section by date, a section by owner and
 * holder, one mirrored analytic section per item type, and the opening and closing terms.
 * Geracao() loads the rows and sets the counters in TDM, montaRelatorios() then builds the
 * sections, and compoe() strings them together in print order; encerra() clears the counters
 * again. Sections hold callbacks rather than finished pages, so rows, owner data and footer are
 * read through m_paginas or this object while a band is drawn. Those objects must therefore
 * outlive the printing, and a new Geracao() calls for the two later steps again.
 */
#include "reports/books/impressao_inventario.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "platform/firebird/fb_statement.h"
#include "platform/format/mask_text.h"
#include "reports/books/consultas_livro.h"
#include "reports/books/termo_livro_fiscal.h"
#include "util/text_routines.h"

namespace tavir {

namespace {

const TFonte kTitulo{TFace::Fixa, 8, true};
const TFonte kRotulo{TFace::Fixa, 8, false};
const TFonte kCelula{TFace::Fixa, 7, false};
const TFonte kCelulaNegrito{TFace::Fixa, 7, true};
const TFonte kCabecalhoColuna{TFace::Fixa, 6, true};
constexpr Qt::Alignment kDireita = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kEsquerda = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentro = Qt::AlignHCenter | Qt::AlignVCenter;
const TEstiloTexto kSemQuebra{false, true, 0};

//! Heights of the bands, in pixels: 84 + 29 x 17 + 83 fill the page between the margins.
constexpr double kCabecalho = 84, kLinha = 17, kRodape = 83;
//! The owner section prints one line more a page (its group line), a little lower.
constexpr double kLinhaPosse = 16;

// The sheet text each section hands to the footer. The terms don't use it: compoe() gives them
// their own text from the same placeholders.
const QString kFolha = QStringLiteral("{folha}/{folhas}");

//! A page of the book: A4 landscape in pixels, the books' margins, its rows in fixed pages.
void paginaLivro(TRelatorio &r, const QString &pTitulo, int pLinhas, int pPorPagina, double pEsquerda)
{
    // Starting from a fresh report drops everything set earlier, the bands, the mirroring and the
    // link to the composite included. Callers must therefore call this first and set their bands
    // afterwards.
    r = TRelatorio();
    r.Titulo = pTitulo;
    r.Orientacao = QPageLayout::Landscape;
    r.Unidade = TUnidade::Pixel;
    // Order is left, top, right, bottom, in millimetres although the drawing unit is the pixel.
    // Only the left margin varies: 15 for the date and owner sections, 20 for the analytic ones.
    r.MargensMm = QMarginsF(pEsquerda, 18, 25, 17);
    r.Paginacao = TRelatorio::TPaginacao::LinhasFixas;
    r.LinhasPorPagina = pPorPagina;
    r.QuantidadeLinhas = pLinhas;
}

// Draws a heading of two 9-pixel lines, the second directly under the first. A one-line title goes
// in pTitulo2 with an empty pTitulo1, so that it sits on the lower line beside the two-line ones.
// With the default y of 62 the heading ends at 62 + 18 = 80, the bottom edge of the header box.
void coluna(TDesenhoBanda &d, double x, double w, const char *pTitulo1, const char *pTitulo2, double y = 62)
{
    d.texto(x, y, w, 9, QString::fromUtf8(pTitulo1), kCentro, kCabecalhoColuna, kSemQuebra);
    d.texto(x, y + 9, w, 9, QString::fromUtf8(pTitulo2), kCentro, kCabecalhoColuna, kSemQuebra);
}

// Draws one cell from the top of its band. The default height fits the 17-pixel rows; a band of
// another height has to pass its own, as the owner section does.
void celula(TDesenhoBanda &d, double x, double w, const QString &t, Qt::Alignment a = kEsquerda, const TFonte &f = kCelula,
            double h = kLinha)
{
    d.texto(x, 0, w, h, t, a, f, kSemQuebra);
}

// ---- the analytic sections' columns ----------------------------------------------------------------

struct TColuna
{
    // Left edge and width in pixels. The position of an entry in its table matters too: the detail
    // methods address columns by index, and cabecalhoSecao() derives its group headings from
    // entries 0, 4 and 9 on the right and 3 and 6 on the left.
    double Esquerda, Largura;
    const char *Titulo1, *Titulo2;
};
//! Left page: NCM, item code, description, possession, CNPJ/CPF, registration, state.
const TColuna kEsq[] = {{2, 64, "", "CÓDIGO NCM"},     {68, 120, "", "CÓDIGO DO ITEM"}, {190, 460, "", "DESCRIÇÃO DO ITEM"},
                        {652, 26, "", "COD"},          {680, 110, "", "CNPJ/CPF"},      {792, 100, "", "ESTADUAL"},
                        {894, 20, "", "UF"}};
//! Right page: unit, unit value, quantity, item value, the five taxes, observation.
const TColuna kDir[] = {{2, 50, "", "UNIDADE"},          {54, 90, "", "VALOR UNITÁRIO"}, {146, 90, "", "QUANTIDADE"},
                        {238, 90, "", "VALOR DO ITEM"},  {330, 90, "ICMS A", "RECUPERAR"}, {422, 90, "IPI A", "RECUPERAR"},
                        {514, 90, "PIS A", "RECUPERAR"}, {606, 90, "COFINS A", "RECUPERAR"}, {698, 90, "TOTAL", "A RECUPERAR"},
                        {790, 60, "", "OBS."}};

// ---- the section by date's columns -----------------------------------------------------------------

constexpr double kValorData = 76, kPassoData = 106, kLarguraData = 104;
// Ties an amount of the date row to its heading through a pointer to member, so header and detail
// walk the same table and can't drift apart.
struct TValorData
{
    qint64 TLinhaInventarioData::*Membro;
    const char *Titulo1, *Titulo2;
};
// Entry v starts at 76 + v x 106: 76, 182, 288 and so on. The posting and observation columns
// follow the last entry, with seven entries at 76 + 7 x 106 = 818 and at 912, so an added entry
// moves both 106 pixels to the right and needs that much free width.
const TValorData kValoresData[] = {
    {&TLinhaInventarioData::VlEstq, "VALOR DO", "ESTOQUE"},
    {&TLinhaInventarioData::VlIcmsRec, "ICMS A", "RECUPERAR"},
    {&TLinhaInventarioData::VlIpiRec, "IPI A", "RECUPERAR"},
    {&TLinhaInventarioData::VlPisRec, "PIS A", "RECUPERAR"},
    {&TLinhaInventarioData::VlCofinsRec, "COFINS A", "RECUPERAR"},
    {&TLinhaInventarioData::VlTribNc, "TRIBUTOS", "RECUPERÁVEIS"},
    {&TLinhaInventarioData::VlEstqNc, "ESTOQUE RETIRADOS OS", "TRIBUTOS RECUPERÁVEIS"},
};

} // namespace

// ---- what every page shares ---------------------------------------------------------------------------

void TPaginasInventario::rodape(TDesenhoBanda &d, const QString &pRotuloLivro) const
{
    // Rodape is dereferenced here and is set by montaRelatorios(), so no footer can be drawn
    // before that call.
    desenhaRodapeLivro(d, *Rodape, Aviso, pRotuloLivro, kFolha);
}

// Draws the box and the two lines of identification common to all sections. It uses the band down
// to y = 31, and the callers place their own lines below that, inside the 80-pixel box. The
// document label and number are parameters because the analytic sections may show a CPF where the
// others pass the CNPJ.
void TPaginasInventario::cabecalho(TDesenhoBanda &d, const QString &pSecao, const QString &pRotuloDocumento,
                                   const QString &pDocumento) const
{
    const TIdentificacaoInventario &i = *Identificacao;
    const double w = d.largura();
    d.retangulo(0, 0, w, 80, 6);
    d.texto(8, 3, 200, 14, QStringLiteral("REGISTRO DE INVENTÁRIO"), kEsquerda, kTitulo);
    d.texto(210, 3, 150, 14, i.TipoImposto, kCentro, kTitulo);
    d.texto(370, 3, 130, 14, QStringLiteral("NOME EMPRESARIAL:"), kEsquerda, kRotulo);
    d.texto(500, 3, w - 508, 14, i.Nome, kEsquerda, kTitulo, kSemQuebra);
    d.texto(8, 17, 360, 14, pSecao, kEsquerda, kTitulo, kSemQuebra);
    d.texto(370, 17, 180, 14, QStringLiteral("INSCRIÇÃO ESTADUAL (DV):"), kEsquerda, kRotulo);
    d.texto(552, 17, 100, 14, i.IE, kEsquerda, kTitulo);
    d.texto(660, 17, 40, 14, pRotuloDocumento, kEsquerda, kRotulo);
    d.texto(700, 17, w - 708, 14, pDocumento, kEsquerda, kTitulo);
}

// ---- the section by date ----------------------------------------------------------------------------------

TrptLivroInventario_Ind_DT::TrptLivroInventario_Ind_DT(const TPaginasInventario &pPaginas) : m_paginas(pPaginas)
{
    paginaLivro(qrpRelatorio, QStringLiteral("ESTOQUE POR DATA"), int(m_paginas.Dados->SecaoData.size()), TLivroInventario::kLinhasPorPagina, 15);
    qrpRelatorio.CabecalhoPagina = {kCabecalho, [this](TDesenhoBanda &d, int) { cabecalho(d); }};
    qrpRelatorio.Detalhe = {kLinha, [this](TDesenhoBanda &d, int i) { detalhe(d, i); }};
    qrpRelatorio.RodapePagina = {kRodape, [this](TDesenhoBanda &d, int) { m_paginas.rodape(d, QStringLiteral("LIVRO   :")); }};
}

void TrptLivroInventario_Ind_DT::cabecalho(TDesenhoBanda &d) const
{
    m_paginas.cabecalho(d, QStringLiteral("ESTOQUE POR DATA"), QStringLiteral("CNPJ:"), m_paginas.Identificacao->CNPJ);
    // Every group starts a page: the page's group is its first row's.
    const int k = d.primeiraLinhaPagina();
    const auto &linhas = m_paginas.Dados->SecaoData;
    // A page without a valid first row keeps its frame and column headings and just leaves out the
    // date and description.
    if (k >= 0 && size_t(k) < linhas.size()) {
        const TLinhaInventarioData &l = linhas[size_t(k)];
        d.texto(8, 34, 50, 13, QStringLiteral("DATA:"), kEsquerda, kRotulo);
        d.texto(58, 34, 90, 13, l.DataInventario.toString(QStringLiteral("dd/MM/yyyy")), kEsquerda, kTitulo);
        d.texto(150, 34, d.largura() - 158, 13, l.Descricao, kEsquerda, kTitulo, kSemQuebra);
    }
    d.linha(0, 49, d.largura(), 49);
    coluna(d, 2, 70, "DATA DO", "INVENTÁRIO", 54);
    for (size_t v = 0; v < std::size(kValoresData); ++v)
        coluna(d, kValorData + double(v) * kPassoData, kLarguraData, kValoresData[v].Titulo1, kValoresData[v].Titulo2, 54);
    const double x = kValorData + double(std::size(kValoresData)) * kPassoData;
    coluna(d, x, 90, "LANÇAMENTO", "CONTÁBIL", 54);
    coluna(d, x + 94, 50, "", "OBS.", 54);
}

void TrptLivroInventario_Ind_DT::detalhe(TDesenhoBanda &d, int pLinha) const
{
    const TLinhaInventarioData &l = m_paginas.Dados->SecaoData[size_t(pLinha)];
    // A filler row draws nothing but still counts as a line of the fixed paging, so the rows after
    // it keep their place on the page.
    if (l.Tipo == tipo_inventario::Complementar)
        return;
    celula(d, 2, 70, l.DataInventario.toString(QStringLiteral("dd/MM/yyyy")), kCentro);
    for (size_t v = 0; v < std::size(kValoresData); ++v)
        celula(d, kValorData + double(v) * kPassoData, kLarguraData, celulaValor(l.*kValoresData[v].Membro), kDireita);
    const double x = kValorData + double(std::size(kValoresData)) * kPassoData;
    celula(d, x, 90, l.NumLancamento);
    celula(d, x + 94, 50, l.CodInfObs);
}

// ---- the section by owner and holder ----------------------------------------------------------------------

TrptLivroInventario_Ind_Posse::TrptLivroInventario_Ind_Posse(const TPaginasInventario &pPaginas) : m_paginas(pPaginas)
{
    const auto &s = m_paginas.Dados->SecaoPosse;
    // The 3 is only room for group lines; more groups than that just make the vector grow.
    m_linhas.reserve(s.size() + 3);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i].Grupo)
            m_linhas.push_back({int(i), true});
        m_linhas.push_back({int(i), false});
    }
    paginaLivro(qrpRelatorio, QStringLiteral("ESTOQUE POR PROPRIETÁRIO x POSSUIDOR"), int(m_linhas.size()), TLivroInventario::kLinhasPaginaPosse, 15);
    qrpRelatorio.CabecalhoPagina = {kCabecalho, [this](TDesenhoBanda &d, int) { cabecalho(d); }};
    qrpRelatorio.Detalhe = {kLinhaPosse, [this](TDesenhoBanda &d, int i) { detalhe(d, i); }};
    qrpRelatorio.RodapePagina = {kRodape, [this](TDesenhoBanda &d, int) { m_paginas.rodape(d, QStringLiteral("LIVRO   :")); }};
}

namespace {
const TColuna kPosse[] = {{2, 330, "", "NOME EMPRESARIAL"}, {336, 110, "", "CNPJ/CPF"}, {450, 110, "", "INSCRIÇÃO ESTADUAL"},
                          {564, 24, "", "UF"},              {592, 250, "", "MUNICÍPIO"}, {846, 110, "", "SUBTOTAL"}};
}

void TrptLivroInventario_Ind_Posse::cabecalho(TDesenhoBanda &d) const
{
    m_paginas.cabecalho(d, QStringLiteral("ESTOQUE POR PROPRIETÁRIO x POSSUIDOR"), QStringLiteral("CNPJ:"), m_paginas.Identificacao->CNPJ);
    d.linha(0, 49, d.largura(), 49);
    for (const TColuna &c : kPosse)
        coluna(d, c.Esquerda, c.Largura, c.Titulo1, c.Titulo2, 58);
}

// pLinha counts print lines, not rows: m_linhas leads to the row and tells whether its group line
// is wanted. Rows that are neither item nor total leave their line blank.
void TrptLivroInventario_Ind_Posse::detalhe(TDesenhoBanda &d, int pLinha) const
{
    const TLinhaImpressa &p = m_linhas[size_t(pLinha)];
    const TLinhaInventarioPosse &l = m_paginas.Dados->SecaoPosse[size_t(p.Linha)];
    // Passes the 16-pixel height explicitly, since the default of celula() is the 17 pixels of the
    // other sections.
    const auto c = [&](int k, const QString &t, Qt::Alignment a = kEsquerda, const TFonte &f = kCelula) {
        celula(d, kPosse[k].Esquerda, kPosse[k].Largura, t, a, f, kLinhaPosse);
    };
    if (p.Grupo) {
        d.texto(2, 0, 40, kLinhaPosse, QStringLiteral("DATA:"), kEsquerda, kCelulaNegrito);
        d.texto(42, 0, 80, kLinhaPosse, l.DataInventario.toString(QStringLiteral("dd/MM/yyyy")), kEsquerda, kCelulaNegrito);
        d.texto(130, 0, 160, kLinhaPosse, QStringLiteral("PROPRIETÁRIO/POSSUIDOR:"), kEsquerda, kCelulaNegrito);
        d.texto(290, 0, d.largura() - 292, kLinhaPosse, l.Descricao, kEsquerda, kCelulaNegrito, kSemQuebra);
        return;
    }
    if (l.Tipo == tipo_inventario::Item) {
        c(0, l.Nome);
        c(1, celulaCnpjCpf(l.CnpjCpf));
        c(2, l.IE.isEmpty() ? QString() : format::formatMaskText(QStringLiteral("9999999-99;0;"), l.IE));
        c(3, l.UF, kCentro);
        c(4, l.Municipio);
        c(5, celulaValor(l.SubPosse), kDireita);
    } else if (l.Tipo == tipo_inventario::Total) {
        d.texto(2, 0, 400, kLinhaPosse, QStringLiteral("TOTAL EM ") + m_paginas.Dados->DataTotalPosse, kEsquerda, kCelulaNegrito);
        // The total comes from the section's own sum in Dados, not from the SubPosse of the row.
        c(5, celulaValor(m_paginas.Dados->TotalPosse), kDireita, kCelulaNegrito);
    }
}

// ---- the book ---------------------------------------------------------------------------------------------

TImpressaoInventario::TImpressaoInventario(TBaseLivro &pLivro) : m_livro(pLivro)
{
    m_livro.NomeCDS = TBaseLivro::kInventario;
    m_livro.NomeLivro = QStringLiteral("LIVRO REGISTRO DE INVENTÁRIO");
    m_livro.ModeloLivro = TLivroInventario::kModelo;
    m_livro.TemAbertura = true;
    m_livro.LinhasPorPagina = TLivroInventario::kLinhasPorPagina;
    m_livro.LivroMultiPaginas = true;
    // The sections keep their rows themselves; the base's rows stay empty.
    m_livro.defineLinhas(std::make_unique<TLinhasLivro<TLinhaLivro>>(std::vector<TLinhasLivro<TLinhaLivro>::TColuna>{}));
    m_paginas.Dados = &Dados;
    m_paginas.Identificacao = &Identificacao;
}

void TImpressaoInventario::identificacao(TDM &pDM)
{
    // The reset matters for a second run: the branch for a CNPJ sets no label and relies on the
    // default one, so a "CPF:" left by an earlier run would otherwise stay.
    Identificacao = TIdentificacaoInventario();
    const TDadosMovimento &mov = pDM.ContextoAplicacao()->DadosMovimento();
    Identificacao.TipoImposto = mov.Obrigatoriedade == QLatin1Char('I') ? QStringLiteral("Simples Nacional") : QStringLiteral("ICMS/IPI");
    QString ie, cnpj, cpf;
    TConsultasLivro c(pDM);
    // The column order of the select is the index order read in the callback. If the movement has
    // no identification row, the callback doesn't run and name and documents stay empty.
    c.percorre(QStringLiteral("select first 1 T101_NOME_EMPR, T101_IE, T101_CNPJ, T101_CPF from T101_IDENTIFICACAO where T000_MOVIMENTO = :MOVIMENTO"),
               {{"MOVIMENTO", FbValue(mov.Movimento)}}, [&](const FbRow &r) {
                   Identificacao.Nome = aparado(r, 0);
                   ie = aparado(r, 1);
                   cnpj = aparado(r, 2);
                   cpf = aparado(r, 3);
               });
    // An empty number bypasses the mask and stays empty, here and for the CNPJ.
    Identificacao.IE = ie.isEmpty() ? QString() : format::formatMaskText(QStringLiteral("9999999-99;0; "), ie);
    Identificacao.CNPJ = cnpj.isEmpty() ? QString() : format::formatMaskText(QStringLiteral("99.999.999/9999-99;0; "), cnpj);
    // The CPF is used only when there is no CNPJ. With both missing, the document is the empty
    // CNPJ text.
    if (cnpj.isEmpty() && !cpf.isEmpty()) {
        Identificacao.RotuloDocumento = QStringLiteral("CPF:");
        Identificacao.Documento = format::formatMaskText(QStringLiteral("999.999.999\\-99;0; "), cpf);
    } else {
        Identificacao.Documento = Identificacao.CNPJ;
    }
}

// Loads the book's data and prepares the shared state; it builds no section. The TDM is remembered
// so that montaRelatorios() can raise its flag later.
void TImpressaoInventario::Geracao(TDM &pDM, TDMCombos *pCombos)
{
    m_dm = &pDM;
    // Old sections go first, because their line counts belong to the rows that Gera() is about to
    // replace. A run that fails afterwards then leaves no section of the previous book behind.
    m_data.reset();
    m_posse.reset();
    for (TRelatorio &r : m_secoes)
        r = TRelatorio();
    Dados.Gera(pDM, pCombos);
    // With no data the run ends here by exception, before this method sets the book's divided flag
    // or the counters in TDM.
    if (Dados.SemDados)
        throw ESemDadosLivro(TLivroInventario::kSemDados);
    identificacao(pDM);
    m_livro.FlagDividir = Dados.FlagDividir;
    m_paginas.Aviso = Dados.FlagDividir ? TLivroInventario::kValoresDivididos : QString();
    // This run owns the shared counters.
    pDM.RelTotPag = Dados.TotalFolhas();
    pDM.RelPaginaAtual = 0;
    pDM.FlagDividirRel = Dados.FlagDividir;
    pDM.FlagRelatorioCriado = false;
}

// Puts the shared counters and flags back to zero and false. A null TDM is accepted and does
// nothing.
void TImpressaoInventario::encerra(TDM *pDM)
{
    if (!pDM)
        return;
    pDM->RelTotPag = 0;
    pDM->RelPaginaAtual = 0;
    pDM->FlagDividirRel = false;
    pDM->FlagRelatorioCriado = false;
}

void TImpressaoInventario::montaRelatorios()
{
    if (!m_livro.Preparado())
        throw ERelatorio(QStringLiteral("O livro não foi preparado."));
    // Must be set before any page is drawn, as the footers of all sections go through this
    // pointer.
    m_paginas.Rodape = &m_livro.RodapedoRelatorio();
    m_data = std::make_unique<TrptLivroInventario_Ind_DT>(m_paginas);
    m_posse = std::make_unique<TrptLivroInventario_Ind_Posse>(m_paginas);
    for (int k = 0; k < TLivroInventario::kTipos; ++k)
        if (!Dados.Secoes[size_t(k)].empty())
            montaSecao(k);
    if (m_dm)
        m_dm->FlagRelatorioCriado = true;
}

// Sets up the analytic section of type k, whose rows must not be empty. Leaving out the closing
// row can save a page: at 29 lines a page, 59 rows ending in one count as 58 and fill exactly two
// pages, where 59 would open a third.
void TImpressaoInventario::montaSecao(int k)
{
    const std::vector<TLinhaInventario> &s = Dados.Secoes[size_t(k)];
    // The closing row prints nothing, not even a header.
    const int linhas = int(s.size()) - (s.back().Tipo == tipo_inventario::Encerramento ? 1 : 0);
    TRelatorio &r = m_secoes[size_t(k)];
    paginaLivro(r, QStringLiteral("ESTOQUE ANALÍTICO"), linhas, TLivroInventario::kLinhasPorPagina, 20);
    // Each row is spread over two facing pages. Both detail callbacks receive a row index and pass
    // it on unchanged to the same method, so a line on the left continues at the same height on
    // the right.
    r.PaginasEspelhadas = true;
    r.CabecalhoPagina = {kCabecalho, [this, k](TDesenhoBanda &d, int) { cabecalhoSecao(d, k, false); }};
    r.CabecalhoDireito = {kCabecalho, [this, k](TDesenhoBanda &d, int) { cabecalhoSecao(d, k, true); }};
    r.Detalhe = {kLinha, [this, k](TDesenhoBanda &d, int i) { detalheSecao(d, k, i, false); }};
    r.DetalheDireito = {kLinha, [this, k](TDesenhoBanda &d, int i) { detalheSecao(d, k, i, true); }};
    // The label is read from the base book when the footer is drawn, whereas the other two
    // sections pass a fixed text.
    r.RodapePagina = {kRodape, [this](TDesenhoBanda &d, int) { m_paginas.rodape(d, m_livro.RotuloLivro); }};
}

void TImpressaoInventario::cabecalhoSecao(TDesenhoBanda &d, int pIndice, bool pDireito) const
{
    m_paginas.cabecalho(d, QStringLiteral("ESTOQUE ANALÍTICO"), Identificacao.RotuloDocumento, Identificacao.Documento);
    if (pDireito) {
        // Spans columns 0 to 3, from 2 to 328, just short of the first tax column at 330. The next
        // heading covers columns 4 to 8, from 330 to 788.
        d.texto(kDir[0].Esquerda, 45, kDir[4].Esquerda - 4, 13, QStringLiteral("ESTOQUE"), kCentro, kTitulo);
        d.texto(kDir[4].Esquerda, 45, kDir[9].Esquerda - kDir[4].Esquerda - 2, 13, QStringLiteral("TRIBUTOS NÃO-CUMULATIVOS"), kCentro, kTitulo);
        d.linha(0, 59, d.largura(), 59);
        for (const TColuna &c : kDir)
            coluna(d, c.Esquerda, c.Largura, c.Titulo1, c.Titulo2);
        return;
    }
    d.texto(8, 31, 300, 14, QStringLiteral("INVENTÁRIO ANALÍTICO"), kEsquerda, kTitulo);
    // The date of the page's first row; the totals block carries the date of its section.
    const std::vector<TLinhaInventario> &s = Dados.Secoes[size_t(pIndice)];
    const int k = d.primeiraLinhaPagina();
    QString data = k >= 0 && size_t(k) < s.size() ? s[size_t(k)].DataInventario : QString();
    // Rows without a date, or a page without a valid first row, fall back to the date of the
    // totals.
    if (data.isEmpty())
        data = Dados.DataTotal;
    d.texto(8, 45, 140, 13, QStringLiteral("DATA : ") + data, kEsquerda, kTitulo);
    d.texto(150, 45, 480, 13, QStringLiteral("ITEM: ") + TLivroInventario::DescricaoTipoItem(TLivroInventario::kCodigosTipo[size_t(pIndice)]),
            kEsquerda, kTitulo, kSemQuebra);
    // Spans columns 3 to 6: from 652, 894 + 20 - 652 = 262 pixels wide.
    d.texto(kEsq[3].Esquerda, 45, kEsq[6].Esquerda + kEsq[6].Largura - kEsq[3].Esquerda, 13, QStringLiteral("PROPRIETÁRIO/POSSUIDOR"), kCentro,
            kTitulo);
    d.linha(0, 59, d.largura(), 59);
    for (const TColuna &c : kEsq)
        coluna(d, c.Esquerda, c.Largura, c.Titulo1, c.Titulo2);
}

// Draws one half of a row. Items are finished inside the switch, subtotals and the grand total go
// on below it, and other types leave the line blank on both pages. For a total, the left page
// carries its caption and the right page its amounts, with dashes in the columns that have none.
void TImpressaoInventario::detalheSecao(TDesenhoBanda &d, int pIndice, int pLinha, bool pDireito) const
{
    const TLinhaInventario &l = Dados.Secoes[size_t(pIndice)][size_t(pLinha)];
    const auto esq = [&](int k, const QString &t, Qt::Alignment a = kEsquerda) { celula(d, kEsq[k].Esquerda, kEsq[k].Largura, t, a); };
    const auto dir = [&](int k, const QString &t, Qt::Alignment a = kDireita, const TFonte &f = kCelula) {
        celula(d, kDir[k].Esquerda, kDir[k].Largura, t, a, f);
    };
    switch (l.Tipo) {
    case tipo_inventario::Item:
        if (!pDireito) {
            esq(0, celulaNcm(l.CodigoNCM));
            esq(1, l.CodigoItem);
            esq(2, l.Descricao);
            esq(3, l.CodPosse, kCentro);
            esq(4, celulaCnpjCpf(l.CnpjCpf), kDireita);
            esq(5, l.IE, kDireita);
            esq(6, l.UF, kCentro);
        } else {
            dir(0, l.Unidade, kCentro);
            dir(1, celulaValor(l.ValorUnitario));
            // The quantity is already text and is printed as it stands, unlike the amounts around
            // it.
            dir(2, l.Quantidade);
            dir(3, celulaValor(l.ValorItem));
            dir(4, celulaValor(l.IcmsRec));
            dir(5, celulaValor(l.IpiRec));
            dir(6, celulaValor(l.PisRec));
            dir(7, celulaValor(l.CofinsRec));
            dir(8, celulaValor(l.TribRec));
            dir(9, l.Observacao, kCentro);
        }
        return;
    case tipo_inventario::SubtotalNCM:
    case tipo_inventario::SubtotalPosse:
    case tipo_inventario::SubtotalItem:
    case tipo_inventario::TotalGeral:
        break;
    default:
        // Fillers and blank totals lines.
        return;
    }
    if (!pDireito) {
        QString t;
        if (l.Tipo == tipo_inventario::SubtotalNCM) {
            t = QStringLiteral("SUBTOTAL POR NCM   : ") + celulaNcm(l.CodigoNCM);
            if (!l.Descricao.isEmpty())
                t += QStringLiteral(" ") + l.Descricao;
        } else if (l.Tipo == tipo_inventario::SubtotalPosse) {
            t = QStringLiteral("SUBTOTAL POR POSSE : ") + l.Descricao;
        } else if (l.Tipo == tipo_inventario::SubtotalItem) {
            t = QStringLiteral("SUBTOTAL POR ITEM  : ") + l.Descricao;
        } else {
            t = QStringLiteral("TOTAL DO ESTOQUE EM ") + Dados.DataTotal;
        }
        celula(d, 2, d.largura() - 4, t, kEsquerda, kCelulaNegrito);
        return;
    }
    const QString traco = QStringLiteral("-");
    for (int k : {0, 1, 2, 9})
        dir(k, traco, kCentro, kCelulaNegrito);
    if (l.Tipo == tipo_inventario::TotalGeral) {
        const TTotaisInventario &t = Dados.Totais;
        int k = 3;
        // k runs from 3 to 8, so the order of this list must match the columns of kDir: item
        // value, ICMS, IPI, PIS, COFINS, total to recover.
        for (qint64 v : {t.Item, t.Icms, t.Ipi, t.Pis, t.Cofins, t.Trib})
            dir(k++, celulaValor(v), kDireita, kCelulaNegrito);
        return;
    }
    // Subtotals show only the item value; the five tax columns, 4 to 8, get dashes.
    dir(3, celulaValor(l.ValorItem), kDireita, kCelulaNegrito);
    for (int k = 4; k <= 8; ++k)
        dir(k, traco, kCentro, kCelulaNegrito);
}

// Fills the composite in print order: opening term, date section, owner section, analytic sections
// by type, closing term. It stores pointers to reports owned by this object and the base book.
// Call it after montaRelatorios(), which resets the analytic reports and with them their link to
// c, and again after each new Geracao(), which destroys the date and owner sections.
void TImpressaoInventario::compoe(TRelatorioComposto &c)
{
    // Emptying the list first lets the method run again on the same composite without entering
    // reports twice.
    c.Relatorios.clear();
    c.Titulo = m_livro.NomeLivro;
    // The terms carry the book's names; the closing one states the sheets of the plan.
    if (TrptAberturaLivroFiscal *a = m_livro.rptAberturaLivroFiscal()) {
        a->qrlNomeLivro = TLivroInventario::kNomeAbertura;
        a->qrlModelo = TLivroInventario::kModelo;
        a->qrlValoresExpr = m_paginas.Aviso;
        // The opening term comes first in the list, so its sheet number is written as a fixed 1;
        // the closing term, the last entry, uses the total for both numbers.
        a->qrFolha = QStringLiteral("1/{folhas}");
        a->TitleBand1BeforePrint();
        a->qrpRelatorio.Composto = &c;
        c.Relatorios.push_back(&a->qrpRelatorio);
    }
    if (m_data && !Dados.SecaoData.empty()) {
        m_data->qrpRelatorio.Composto = &c;
        c.Relatorios.push_back(&m_data->qrpRelatorio);
    }
    // Once built, the owner section goes in even without rows, while the date and analytic
    // sections need at least one.
    if (m_posse) {
        m_posse->qrpRelatorio.Composto = &c;
        c.Relatorios.push_back(&m_posse->qrpRelatorio);
    }
    for (int k = 0; k < TLivroInventario::kTipos; ++k)
        if (!Dados.Secoes[size_t(k)].empty()) {
            m_secoes[size_t(k)].Composto = &c;
            c.Relatorios.push_back(&m_secoes[size_t(k)]);
        }
    if (TrptEncerramentoLivroFiscal *e = m_livro.rptEncerramentoLivroFiscal()) {
        e->qrlNomeLivro = TLivroInventario::kNomeEncerramento;
        e->qrlModelo = TLivroInventario::kModelo;
        e->qrlValoresExpr = m_paginas.Aviso;
        e->qrFolha = QStringLiteral("{folhas}/{folhas}");
        e->Sumario = false;
        e->TitleBand1BeforePrint();
        e->qrpRelatorio.Composto = &c;
        c.Relatorios.push_back(&e->qrpRelatorio);
    }
}

} // namespace tavir
