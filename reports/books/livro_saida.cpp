/*
 * Fills the register of outgoing documents for one period and defines how its rows print. Geracao
 * queries notes, consumer-sale ranges, transport and supply documents, tickets and summary maps in
 * turn, appends their rows and closes with a month total; the cell adjustments set up by the
 * constructor read those rows again when they print. The two halves meet in Preenchidos, whose bit
 * v says that amount column v was given a value. The taxpayer is loaded before the first row,
 * which copies it, and the rate list before the maps, whose bases are grouped by it.
 */
#include "reports/books/livro_saida.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "platform/firebird/fb_statement.h"
#include "platform/format/mask_text.h"
#include "reports/books/gerador_cod_barras.h"
#include "util/text_routines.h"

#include <QSet>

#include <algorithm>

namespace tavir {

namespace {

using namespace livro;
using TLinhas = TLinhasLivro<TLinhaSaida>;

// The position of an entry serves as its v constant, its bit in Preenchidos and its place from
// left to right on the page. Moving an entry without its constant would store and print amounts
// under the wrong heading.
const std::array<TColunaValor<TLinhaSaida>, TLivroSaida::kValores> kColunasValor{{
    {"Valor_Contabil", &TLinhaSaida::Valor_Contabil, "VALOR", "CONTÁBIL"},
    {"Base_Calc", &TLinhaSaida::Base_Calc, "BASE DE", "CÁLCULO"},
    {"ICMS_Deb", &TLinhaSaida::ICMS_Deb, "ICMS", "DEBITADO"},
    {"ICMS_Estado", &TLinhaSaida::ICMS_Estado, "SUBSTITUIÇÃO", "ESTADO"},
    {"ICMS_Outros_Est", &TLinhaSaida::ICMS_Outros_Est, "SUBSTITUIÇÃO", "OUTRAS UF"},
    {"Isenta_N_Trib", &TLinhaSaida::Isenta_N_Trib, "ISENTAS/", "Ñ-TRIBUTADAS"},
    {"Outras", &TLinhaSaida::Outras, "", "OUTRAS"},
    {"IPI_Base_Calc", &TLinhaSaida::IPI_Base_Calc, "BASE DE", "CÁLCULO"},
    {"IPI_Debitado", &TLinhaSaida::IPI_Debitado, "IPI", "DEBITADO"},
    {"IPI_Isentas_N_Trib", &TLinhaSaida::IPI_Isentas_N_Trib, "ISENTAS/", "Ñ-TRIBUTADAS"},
    {"IPI_Outras", &TLinhaSaida::IPI_Outras, "", "OUTRAS"},
}};

// Amount column v starts at 2 + 78v and is 76 wide, which leaves 2 pixels between neighbours:
// column 3 runs from 236 to 312.
constexpr double kValorEsquerda = 2, kValorPasso = 78, kValorLargura = 76;

// configuraCelulas picks these entries by index, so their order is fixed by its k[0] to k[9]. The
// headings are drawn from the same places, which keeps them above their cells.
const TColunaEsq kEsquerdas[] = {
    {"Especie", 2, 34, "", "ESP"},
    {"Serie_Subserie", 38, 30, "SÉR/", "SUB"},
    // The number wide enough for a consumer-sale range and apart from the date.
    {"Num_Documento", 70, 102, "", "NÚMERO"},
    {"Data_Emissao", 176, 46, "DATA DA", "EMISSÃO"},
    {"Nome_Emp", 226, 234, "", "NOME EMPRESARIAL"},
    {"CNPJ", 462, 104, "", "CNPJ/CPF"},
    {"Insc_Estadual", 568, 92, "INSCRIÇÃO", "ESTADUAL"},
    {"UF", 662, 18, "", "UF"},
    {"Lanc_Contabil", 684, 80, "LANÇAMENTO", "CONTÁBIL"},
    {"Fiscal", 768, 174, "OPERAÇÃO", "FISCAL"},
};

//! The digits of a number in groups of three ("000.000.123").
QString agrupado(qint64 pNumero, int pDigitos)
{
    // pDigitos is a minimum: 1234567 at 6 digits still gives "1.234.567". A negative number prints
    // as zero.
    QString t = QString::number(pNumero < 0 ? 0 : pNumero).rightJustified(pDigitos, QLatin1Char('0'));
    // Working from the right keeps the positions still to come valid after an insertion: for
    // "000000123" the points go in at 6 and then at 3.
    for (qsizetype i = t.size() - 3; i > 0; i -= 3)
        t.insert(i, QLatin1Char('.'));
    return t;
}

//! A number column that may hold a text: its value, or 0 when it does not read as a number.
qint64 numeroDaColuna(const FbRow &r, int c)
{
    if (r.isNull(c))
        return 0;
    bool ok = false;
    // The whole text must be a number once its spaces are removed, so "12A" counts as 0, not as
    // 12.
    const qint64 n = tiraEspacos(r.asText(c)).toLongLong(&ok);
    return ok ? n : 0;
}

} // namespace

const QString TLivroSaida::kIndice =
    QStringLiteral("Tipo;Data_Emissao;UF;cnpj;Insc_Estadual;Especie;Serie_SubSerie;COD_CONS;Num_Documento");
const QString TLivroSaida::kSemPeriodo = QStringLiteral("O livro de saídas precisa do período aberto.");

QString TLivroSaida::NumeroDocumento(qint64 pNumero) { return agrupado(pNumero, 9); }

QString TLivroSaida::FaixaDocumentos(qint64 pInicio, qint64 pFim)
{
    // Numbers 1 and 250 give "000.001 A 000.250", which is the 17 letters the number cell is sized
    // for. A number above 999.999 makes the text longer.
    return agrupado(pInicio, 6) + QStringLiteral(" A ") + agrupado(pFim, 6);
}

QString TLivroSaida::TextoAliquota(qint64 pCentavos)
{
    // The sign is taken off first because the remainder of a negative number is negative too: -5
    // becomes "-0,05" and 1750 becomes "17,50". These texts are also compared to match a map's
    // rates with the rate list, so a change of format must reach both sides.
    const qint64 a = pCentavos < 0 ? -pCentavos : pCentavos;
    return (pCentavos < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 100) + QLatin1Char(',') +
           QString::number(a % 100).rightJustified(2, QLatin1Char('0'));
}

int TLivroSaida::DestinoSubstituicao(const QString &pCfop)
{
    // The first digit of a CFOP tells where an outgoing operation goes: 5 is inside the state, 6
    // another state and 7 abroad, which shares the state column. An empty code or another first
    // digit gives -1, and the caller then leaves both substitution columns unfilled.
    const QString c = tiraEspacos(pCfop);
    if (c.isEmpty())
        return -1;
    if (c.front() == QLatin1Char('5') || c.front() == QLatin1Char('7'))
        return vEstado;
    if (c.front() == QLatin1Char('6'))
        return vOutrosEstados;
    return -1;
}

QStringList TLivroSaida::ListaAliquotas(std::vector<std::pair<qint64, qint64>> pParciais)
{
    // Each pair is a base and its rate, both in hundredths. Without pairs the list still holds one
    // entry, "0,00", so a partial base at rate zero finds its group.
    if (pParciais.empty())
        return {QStringLiteral("0,00")};
    // Largest base first; between equal bases the larger rate text first.
    std::sort(pParciais.begin(), pParciais.end(), [](const auto &a, const auto &b) {
        // The tie is settled on texts, not on numbers, so "7,00" goes ahead of "12,00" when their
        // bases are equal.
        if (a.first != b.first)
            return a.first > b.first;
        return TextoAliquota(a.second) > TextoAliquota(b.second);
    });
    QStringList l;
    // Bases of 900 at 12%, 500 at 17%, 200 at 7% and 100 at 25% give "12,00", "17,00" and "7,00";
    // the fourth rate is left out. Fewer pairs give a shorter list, so readers must check its
    // size.
    for (size_t i = 0; i < pParciais.size() && l.size() < 3; ++i)
        l.append(TextoAliquota(pParciais[i].second));
    return l;
}

namespace {
std::vector<TLinhas::TColuna> colunasSaida()
{
    std::vector<TLinhas::TColuna> colunas{
        TLinhas::texto("Especie", &TLinhaSaida::Especie), TLinhas::texto("Serie_Subserie", &TLinhaSaida::Serie_Subserie),
        TLinhas::texto("Num_Documento", &TLinhaSaida::Num_Documento), TLinhas::data("Data_Emissao", &TLinhaSaida::Data_Emissao),
        TLinhas::texto("Nome_Emp", &TLinhaSaida::Nome_Emp), TLinhas::texto("CNPJ", &TLinhaSaida::CNPJ),
        TLinhas::texto("UF", &TLinhaSaida::UF), TLinhas::texto("Lanc_Contabil", &TLinhaSaida::Lanc_Contabil),
        TLinhas::texto("Fiscal", &TLinhaSaida::Fiscal), TLinhas::texto("OBSS", &TLinhaSaida::OBSS),
        TLinhas::texto("Aliquota", &TLinhaSaida::Aliquota), TLinhas::inteiro("Cod_Cons", &TLinhaSaida::Cod_Cons)};
    // Taking the amounts from kColunasValor gives the row columns the same names as the cells that
    // print them.
    for (const auto &v : kColunasValor)
        colunas.push_back(TLinhas::valor(v.Nome, v.Membro));
    return colunas;
}
} // namespace

TLivroSaida::TLivroSaida(TBaseLivro &pLivro) : TParteLivro(pLivro, colunasSaida())
{
    // A book of many rows keeps most of them on file.
    m_linhas->permiteDescarte({}, {&TLinhaSaida::Preenchidos});
    m_livro.TipoRelatorio = QStringLiteral("Livro");
    m_livro.NomeCDS = QStringLiteral("\\RelLivroSaida.cds");
    m_livro.NomeLivro = QStringLiteral("LIVRO REGISTRO DE SAÍDAS(RS)");
    m_livro.ModeloLivro = QStringLiteral("MODELO 2");
    m_livro.TemAbertura = true;
    m_livro.TituloEsq = m_livro.TituloDir = QStringLiteral("REGISTRO DE SAÍDAS");
    m_livro.CamposEspeciais = {QStringLiteral("CNPJ")};
    configuraCelulas();
    // These callbacks and the cell adjustments keep the address of this object inside the base, so
    // the part must stay in place while the base can still draw. The deleted copy operations of
    // TParteLivro help to hold that rule.
    m_livro.CabecalhoContribuinte = [this](TDesenhoBanda &d, bool) { cabecalho(d); };
    m_livro.TitulosCamposEsq = [this](TDesenhoBanda &d) { titulos(d, false); };
    m_livro.TitulosCamposDir = [this](TDesenhoBanda &d) { titulos(d, true); };
}

bool TLivroSaida::Continuacao(int pPosicao) const
{
    // Positions are places in the print order, not in the order of appending. The first line has
    // no predecessor, and a position outside the order is refused before it can index a row.
    if (pPosicao <= 0 || size_t(pPosicao) >= m_livro.Ordem().size())
        return false;
    // The line is compared with its immediate predecessor, so the lines of one document count as
    // continuations just while they print next to each other. Amounts, rate and operation code are
    // left out of the test because they may differ between those lines. The type test keeps the
    // month total from being taken for a continuation.
    const TLinhaSaida &a = linhaNaPosicao(pPosicao - 1), &l = linhaNaPosicao(pPosicao);
    return l.Tipo == tipo_linha::Dado && a.Tipo == tipo_linha::Dado && a.Num_Documento == l.Num_Documento && a.Especie == l.Especie
           && a.Insc_Estadual == l.Insc_Estadual && a.Data_Emissao == l.Data_Emissao && a.Serie_Subserie == l.Serie_Subserie && a.UF == l.UF;
}

QString TLivroSaida::regraComum(int pPosicao, const QString &pTexto) const
{
    // Blanks a text that would repeat the line above. With an empty report the text goes back
    // before a row is looked up.
    if (m_livro.RelatorioSemDados || !Continuacao(pPosicao))
        return pTexto;
    // Species 21 and 22 are the exception: their continuation lines repeat the text in full.
    const QString especie = tiraEspacos(linhaNaPosicao(pPosicao).Especie);
    return especie == QLatin1String("21") || especie == QLatin1String("22") ? pTexto : QString();
}

void TLivroSaida::configuraCelulas()
{
    // An adjustment receives the print position and the formatted text and returns what is
    // printed. This one serves the columns that follow the common rule with no addition.
    const auto comum = [this](int p, const QString &t) { return regraComum(p, t); };
    std::vector<TCelulaLivro> &esq = m_livro.CelulasEsq;
    esq.clear();
    const auto &k = kEsquerdas;
    esq.push_back(celula(k[0].Coluna, k[0].Esquerda, k[0].Largura, TFormatoCelula::Texto, {}, kCentro, 4));
    // "CF" is written by the summary maps and prints as it stands; other codes print the first
    // four letters of their lookup text, or nothing when the code is unknown. The table is read
    // through this at print time, so it may still be empty when the cell is set up.
    esq.back().Ajuste = [this](int, const QString &t) {
        const QString e = tiraEspacos(t);
        return e == QLatin1String("CF") ? e : m_especies.value(e).left(4);
    };
    esq.push_back(celula(k[1].Coluna, k[1].Esquerda, k[1].Largura, TFormatoCelula::Texto, {}, kCentro, 6));
    esq.back().Ajuste = comum;
    esq.push_back(celula(k[2].Coluna, k[2].Esquerda, k[2].Largura, TFormatoCelula::Texto, {}, kDireita, 17));
    // A continuation shows a ditto mark in place of the number, for species 21 and 22 as well,
    // since regraComum is not asked here. An empty number gets no mark.
    esq.back().Ajuste = [this](int p, const QString &t) {
        if (m_livro.RelatorioSemDados || !Continuacao(p))
            return t;
        return t.isEmpty() ? QString() : QStringLiteral("    \"    ");
    };
    esq.push_back(celula(k[3].Coluna, k[3].Esquerda, k[3].Largura, TFormatoCelula::Data, QStringLiteral("dd/MM/yy"), kCentro, 8));
    esq.back().Ajuste = [this](int p, const QString &t) {
        if (m_livro.RelatorioSemDados || !Continuacao(p))
            return t;
        return t.isEmpty() ? QString() : QStringLiteral("\"");
    };
    esq.push_back(celula(k[4].Coluna, k[4].Esquerda, k[4].Largura, TFormatoCelula::Texto, {}, kEsquerda, 50));
    esq.back().Ajuste = comum;
    // The recipient's CNPJ and registration print on every line; a zero CNPJ or "ISENTO" prints
    // blank when the recipient is exempt.
    const auto documento = [this](int p, const QString &t) {
        // Texts other than these two return at once, which is what makes them print on
        // continuation lines too.
        if (t != QLatin1String("00.000.000/0000-00") && tiraEspacos(t).toUpper() != QLatin1String("ISENTO"))
            return t;
        // The registration comes from the row and not from the text, because this adjustment also
        // serves the CNPJ cell. A zero CNPJ beside a real registration goes on to the common rule:
        // printed on the document's first line, blank on its continuations.
        if (tiraEspacos(linhaNaPosicao(p).Insc_Estadual).toUpper() == QLatin1String("ISENTO"))
            return QString();
        return regraComum(p, t);
    };
    esq.push_back(celula(k[5].Coluna, k[5].Esquerda, k[5].Largura, TFormatoCelula::Texto, {}, kCentro, 18));
    esq.back().Ajuste = documento;
    esq.push_back(celula(k[6].Coluna, k[6].Esquerda, k[6].Largura, TFormatoCelula::Texto, {}, kDireita, 14));
    esq.back().Ajuste = documento;
    esq.push_back(celula(k[7].Coluna, k[7].Esquerda, k[7].Largura, TFormatoCelula::Texto, {}, kCentro, 2));
    esq.back().Ajuste = comum;
    esq.push_back(celula(k[8].Coluna, k[8].Esquerda, k[8].Largura, TFormatoCelula::Texto, {}, kEsquerda, 12));
    esq.back().Ajuste = comum;
    esq.push_back(celula(k[9].Coluna, k[9].Esquerda, k[9].Largura, TFormatoCelula::Texto, {}, kEsquerda, 30));
    // The code is looked up exactly as stored, and one that the table lacks prints blank.
    esq.back().Ajuste = [this](int, const QString &t) { return m_operacoes.value(t); };

    std::vector<TCelulaLivro> &dir = m_livro.CelulasDir;
    // The amount cells must come first, in the order of v, and the observation cell last: the
    // total line below copies them by dir[v] and dir.back().
    dir.clear();
    for (int v = 0; v < kValores; ++v) {
        dir.push_back(celula(kColunasValor[size_t(v)].Nome, kValorEsquerda + v * kValorPasso, kValorLargura, TFormatoCelula::Valor, {}, kDireita, 0));
        dir.back().Ajuste = [this, v](int p, const QString &t) {
            const TLinhaSaida &l = linhaNaPosicao(p);
            // This tells a null amount from a stored zero: without the bit the cell is blank, with
            // it the formatted value prints. For column 2 the mask is 4.
            if (!(l.Preenchidos & (1u << v)))
                return QString();
            // The values of a continuation row print (a zero accounting value excepted), so that
            // the month total is the sum of the printed lines.
            if (v == vContabil)
                return Continuacao(p) && l.Valor_Contabil == 0 ? QString() : t;
            return t;
        };
    }
    const double xObs = kValorEsquerda + int(kValores) * kValorPasso;
    // Accepts a code that reads as a number other than zero. The "0" that the maps carry therefore
    // prints blank, while "000012" prints as stored.
    const auto observacao = [](const QString &t) {
        bool ok = false;
        const qint64 n = tiraEspacos(t).toLongLong(&ok);
        return ok && n != 0;
    };
    dir.push_back(celula("OBSS", xObs, 52, TFormatoCelula::Texto, {}, kDireita, 9));
    dir.back().Ajuste = [this, observacao](int p, const QString &t) { return observacao(t) ? regraComum(p, t) : QString(); };

    // The column named here is just a carrier, since the adjustment replaces its text with the
    // fixed label.
    m_livro.CelulasEsqTotal = {celula("Tipo", 600, 342, TFormatoCelula::Texto, {}, kDireita, 12)};
    m_livro.CelulasEsqTotal.back().Fonte = kCelulaNegrito;
    m_livro.CelulasEsqTotal.back().Ajuste = [](int, const QString &) { return QStringLiteral("TOTAL DO MÊS"); };
    m_livro.CelulasDirTotal.clear();
    for (int v = 0; v < kValores; ++v) {
        // The copy keeps place, width and format, so totals line up under their column. Its
        // adjustment must be replaced, because the one copied applies the continuation rule of
        // document lines.
        m_livro.CelulasDirTotal.push_back(dir[size_t(v)]);
        m_livro.CelulasDirTotal.back().Ajuste = [this, v](int p, const QString &t) {
            return linhaNaPosicao(p).Preenchidos & (1u << v) ? t : QString();
        };
    }
    m_livro.CelulasDirTotal.push_back(dir.back());
    // The common rule is dropped for the total line, and the test for a code other than zero
    // stays.
    m_livro.CelulasDirTotal.back().Ajuste = [observacao](int, const QString &t) { return observacao(t) ? t : QString(); };
    for (TCelulaLivro &c : m_livro.CelulasDirTotal)
        c.Fonte = kCelulaNegrito;
}

void TLivroSaida::cabecalho(TDesenhoBanda &d) const
{
    m_contribuinte.desenha(d, QStringLiteral("ICMS/IPI"), QStringLiteral("SAÍDAS E PRESTAÇÕES"));
}

void TLivroSaida::titulos(TDesenhoBanda &d, bool pDireito) const
{
    const TEstiloTexto semQuebra = kSemQuebra;
    if (!pDireito) {
        // The group headings carry their own pixel spans: DESTINATÁRIO runs from 226 to 680, from
        // the left of Nome_Emp to the right of UF. A column moved in kEsquerdas needs its group
        // moved here as well.
        d.texto(2, 50, 220, 10, QStringLiteral("DOCUMENTO FISCAL"), kCentro, kCabecalhoColuna, semQuebra);
        d.texto(226, 50, 454, 10, QStringLiteral("DESTINATÁRIO"), kCentro, kCabecalhoColuna, semQuebra);
        d.texto(684, 50, 258, 10, QStringLiteral("CODIFICAÇÃO"), kCentro, kCabecalhoColuna, semQuebra);
        titulosColunas(d, kEsquerdas);
        return;
    }
    // The group headings in one row under the header's rule, above the column headings: the
    // ICMS one over the columns before the substituted ones, which have their own.
    d.texto(kValorEsquerda, 50, 3 * kValorPasso, 10, QStringLiteral("ICMS - VALORES FISCAIS"), kCentro, kCabecalhoColuna, semQuebra);
    d.texto(kValorEsquerda + 3 * kValorPasso, 50, 2 * kValorPasso, 10, QStringLiteral("ICMS SUBSTITUÍDO"), kCentro, kCabecalhoColuna, semQuebra);
    // Starts over column 7, at 2 + 7 × 78 = 548, and spans the four IPI columns. Columns 5 and 6
    // have no group heading.
    d.texto(kValorEsquerda + 7 * kValorPasso, 50, 4 * kValorPasso, 10, QStringLiteral("IPI - VALORES FISCAIS"), kCentro, kCabecalhoColuna, semQuebra);
    for (int v = 0; v < kValores; ++v) {
        const auto &c = kColunasValor[size_t(v)];
        const double x = kValorEsquerda + v * kValorPasso;
        d.texto(x, 60, kValorLargura, 10, QString::fromUtf8(c.Titulo1), kCentro, kCabecalhoColuna, semQuebra);
        d.texto(x, 70, kValorLargura, 10, QString::fromUtf8(c.Titulo2), kCentro, kCabecalhoColuna, semQuebra);
    }
    d.texto(kValorEsquerda + int(kValores) * kValorPasso, 70, 52, 10, QStringLiteral("OBS."), kCentro, kCabecalhoColuna, semQuebra);
}

void TLivroSaida::carregaTabelas(TDMCombos *pCombos)
{
    // carregaTabela keeps the text already held for a code, so without clearing, the texts of an
    // earlier generation would win over the current ones.
    m_especies.clear();
    m_operacoes.clear();
    carregaTabela(pCombos, "mdtEspeciesDocumentosFiscaisIcms", "COMPLEMENTO", m_especies);
    carregaTabela(pCombos, "mdtNOPICMSCFOPSaidas", "CLASSE", m_operacoes);
}

void TLivroSaida::Geracao(TDM &pDM, TDMCombos *pCombos, QString &Campo, QString &Valor, QString &Indice)
{
    TConsultasLivro consultas(pDM);
    const FbValue mov(pDM.ContextoAplicacao()->DadosMovimento().Movimento);
    carregaTabelas(pCombos);

    // The taxpayer.
    m_contribuinte.carrega(consultas, mov);

    TLinhas &l = *m_linhas;
    TTextosRepetidos repetido;
    const auto texto = [&repetido](const FbRow &r, int c) { return r.isNull(c) ? QString() : repetido(r.asText(c)); };
    const QString dv = QStringLiteral("DV");
    // Gathers the bits of the finished rows, so that the month total knows which columns were
    // filled at least once.
    quint32 usados = 0;
    qint32 sequencial = 0;
    // Copies column c into amount v. A null leaves the bit unset and the cell blank, while a
    // stored zero sets it.
    const auto valor = [&](TLinhaSaida &e, const FbRow &r, int c, int v) {
        if (r.isNull(c))
            return;
        e.*kColunasValor[size_t(v)].Membro = m_livro.VerificaCentavos(centavosDaColuna(r, c));
        e.Preenchidos |= 1u << v;
    };
    const auto nova = [&]() -> TLinhaSaida & { return novaLinha(sequencial); };
    // Must follow the last amount of a row: a bit set later would not reach usados, and the total
    // of that column could stay blank.
    const auto fim = [&](TLinhaSaida &e) { usados |= e.Preenchidos; };
    const auto serieSub = [&](const FbRow &r, int cSerie, int cSub) {
        QString s = aparado(r, cSerie);
        if (!r.isNull(cSub))
            s += QLatin1Char('/') + aparado(r, cSub);
        return repetido(s);
    };
    // Columns 0-3 of the queries with a recipient.
    const QString participante = colunasParticipante();
    // The participant takes columns 0 to 3, so the document's own columns start at 4 in the
    // queries that use this.
    const auto participanteDe = [&](TLinhaSaida &e, const FbRow &r) {
        e.Nome_Emp = texto(r, 0);
        e.CNPJ = repetido(aparado(r, 1));
        e.Insc_Estadual = repetido(aparado(r, 2));
        e.UF = repetido(aparado(r, 3));
    };
    const auto juncao = juncaoParticipante;
    // The coalesce matters: in SQL a null situation compared by "not in" is neither true nor
    // false, and the document would drop out. Read as 0, it stays in the book.
    const auto filtroSaidas = [](const char *t) {
        return QStringLiteral("d.T000_MOVIMENTO = :MOVIMENTO and d.%1_IND_OPER = 1 and coalesce(d.%1_COD_SIT, 0) not in ")
                   .arg(QLatin1String(t)) +
               QLatin1String(kSituacoesFora);
    };
    // A note without partial value rows is left out. The count and the listing share this filter,
    // so the progress total agrees with the rows read.
    const QString filtroNotas = filtroSaidas("T370") +
                                QStringLiteral(" and exists (select 1 from T371_LANCNFVALORPARCIAL v where v.T000_MOVIMENTO = d.T000_MOVIMENTO "
                                               "and v.T001_SEQUENCIAL = d.T001_SEQUENCIAL)");

    int total = 0;
    // RDB$DATABASE is Firebird's one-row system table, so the six counts come back as six columns
    // of a single row. Their conditions repeat those of the queries below and must change with
    // them.
    consultas.percorre(QStringLiteral("select (select count(*) from T370_LANCNF d where ") + filtroNotas +
                           QStringLiteral("), (select count(*) from T372_LANCNFVC d where d.T000_MOVIMENTO = :MOVIMENTO)"
                                          ", (select count(*) from T380_LANCSERVTRANSP d where ") + filtroSaidas("T380") +
                           QStringLiteral("), (select count(*) from T378_LANCNFFORNECIMENTO d where ") + filtroSaidas("T378") +
                           QStringLiteral("), (select count(*) from T381_LANCBILHETE d where d.T000_MOVIMENTO = :MOVIMENTO)"
                                          ", (select count(*) from T376_LANCMR d where d.T000_MOVIMENTO = :MOVIMENTO and d.T376_IND_TOT = 0)"
                                          " from RDB$DATABASE"),
                       {{"MOVIMENTO", mov}}, [&](const FbRow &r) {
                           for (int c = 0; c < 6; ++c)
                               total += r.asInteger(c);
                       });
    l.Reserve(total + m_livro.LinhasPorPagina + 2);
    int feitas = 0;
    // Unless forced, it acts when the count is a multiple of 1024, which keeps the callbacks cheap
    // in a long loop. Cancelling is noticed at the same moments and leaves Geracao by exception,
    // before the total is added.
    const auto andamento = [&](const QString &pEtapa, bool pSempre) {
        if (!pSempre && (feitas & 1023) != 0)
            return;
        if (m_livro.OnAndamento)
            m_livro.OnAndamento(pEtapa, QStringLiteral("Processando registro : %1").arg(feitas), feitas, total);
        if (m_livro.Cancelado && m_livro.Cancelado())
            throw ERelatorioCancelado();
    };

    // Notes of goods, with their recipient and their lowest CFOP, in one pass.
    andamento(QStringLiteral("Notas Fiscais"), true);
    consultas.percorre(
        QStringLiteral("select ") + participante +
            QStringLiteral("d.T370_DT_DOC, d.T370_COD_MOD, d.T370_SER, d.T370_NUM_DOC, d.T370_NUM_LCTO, d.T370_COP, d.T370_COD_INF_OBS, "
                           "d.T370_VL_CONT, d.T370_VL_BC_ICMS, d.T370_VL_ICMS, d.T370_VL_ICMS_ST, d.T370_VL_ISNT_ICMS, d.T370_VL_OUT_ICMS, "
                           "d.T370_VL_BC_IPI, d.T370_VL_IPI, d.T370_VL_ISNT_IPI, d.T370_VL_OUT_IPI, "
                           "(select min(v.T371_CFOP) from T371_LANCNFVALORPARCIAL v where v.T000_MOVIMENTO = d.T000_MOVIMENTO "
                           "and v.T001_SEQUENCIAL = d.T001_SEQUENCIAL) from T370_LANCNF d") +
            juncao("T370") + QStringLiteral("where ") + filtroNotas +
            QStringLiteral(" order by d.T370_DT_DOC, d.T370_SER, d.T370_NUM_DOC, d.T001_SEQUENCIAL"),
        {{"MOVIMENTO", mov}}, [&](const FbRow &r) {
            TLinhaSaida &e = nova();
            participanteDe(e, r);
            e.Data_Emissao = r.asDate(4);
            e.Especie = texto(r, 5);
            e.Serie_Subserie = repetido(aparado(r, 6));
            e.Num_Documento = NumeroDocumento(numeroDaColuna(r, 7));
            e.Lanc_Contabil = texto(r, 8);
            e.Fiscal = texto(r, 9);
            e.OBSS = texto(r, 10);
            valor(e, r, 11, vContabil);
            valor(e, r, 12, vBase);
            valor(e, r, 13, vDebito);
            // The substituted tax goes to one of two columns by the note's lowest CFOP: 5403 fills
            // the state column, 6403 the one for other states. With -1 the amount is not stored.
            if (const int destino = DestinoSubstituicao(aparado(r, 21)); destino >= 0)
                valor(e, r, 14, destino);
            valor(e, r, 15, vIsentas);
            valor(e, r, 16, vOutras);
            valor(e, r, 17, vIpiBase);
            valor(e, r, 18, vIpiDebito);
            valor(e, r, 19, vIpiIsentas);
            valor(e, r, 20, vIpiOutras);
            fim(e);
            ++feitas;
            andamento(QStringLiteral("Item Saída"), false);
        });

    // Consumer-sale notes and tickets by number range, without recipient.
    const auto faixas = [&](const char *t, const char *tabela, const QString &etapa, const char *ordem) {
        andamento(etapa, true);
        // One query shape serves both tables, with t as the prefix of their columns. T372 has no
        // rate read, so a typed null takes its place and column 14 exists for the handler in both
        // cases.
        consultas.percorre(
            QStringLiteral("select d.%1_COD_MOD, d.%1_SER, d.%1_SUB, d.%1_NUM_DOC_INI, d.%1_NUM_DOC_FIN, d.%1_DT_DOC, d.%1_COP, "
                           "d.%1_NUM_LCTO, d.%1_COD_INF_OBS, d.%1_VL_CONT, d.%1_VL_BC_ICMS, d.%1_VL_ICMS, d.%1_VL_ISNT_ICMS, "
                           "d.%1_VL_OUT_ICMS, %2 from %3 d where d.T000_MOVIMENTO = :MOVIMENTO order by %4")
                .arg(QLatin1String(t), QLatin1String(t) == QLatin1String("T381") ? QStringLiteral("d.T381_ALIQ_ICMS") : QStringLiteral("cast(null as integer)"),
                     QLatin1String(tabela), QLatin1String(ordem)),
            {{"MOVIMENTO", mov}}, [&](const FbRow &r) {
                TLinhaSaida &e = nova();
                e.Especie = texto(r, 0);
                e.Serie_Subserie = serieSub(r, 1, 2);
                e.Num_Documento = FaixaDocumentos(numeroDaColuna(r, 3), numeroDaColuna(r, 4));
                e.Data_Emissao = r.asDate(5);
                e.UF = dv;
                e.Fiscal = texto(r, 6);
                e.Lanc_Contabil = texto(r, 7);
                e.OBSS = texto(r, 8);
                valor(e, r, 9, vContabil);
                valor(e, r, 10, vBase);
                valor(e, r, 11, vDebito);
                valor(e, r, 12, vIsentas);
                valor(e, r, 13, vOutras);
                // A null rate leaves the text empty here, unlike the transport and supply rows,
                // which show "0,00".
                if (!r.isNull(14))
                    e.Aliquota = repetido(TextoAliquota(centavosDaColuna(r, 14)));
                fim(e);
                ++feitas;
                andamento(etapa, false);
            });
    };
    faixas("T372", "T372_LANCNFVC", QStringLiteral("NF de Venda ao Consumidor"), "d.T372_DT_DOC, d.T372_SER, d.T372_NUM_DOC_INI");

    // Transport and supply documents, with their recipient; the supply's rate from its first partial row.
    const auto servicos = [&](const char *t, bool transporte, const QString &etapa) {
        const QString p = QLatin1String(t);
        andamento(etapa, true);
        // Both variants return the same twenty columns, so one handler reads them. Columns 17 to
        // 19 come from %2: transport has its own rate, a null substituted tax and class 0, while
        // supply fills them from its tables.
        consultas.percorre(
            QStringLiteral("select ") + participante +
                QStringLiteral("d.%1_DT_DOC, d.%1_COD_MOD, d.%1_SER, d.%1_SUB, d.%1_NUM_DOC, d.%1_NUM_LCTO, d.%1_COP, d.%1_COD_INF_OBS, "
                               "d.%1_VL_CONT, d.%1_VL_BC_ICMS, d.%1_VL_ICMS, d.%1_VL_ISNT_ICMS, d.%1_VL_OUT_ICMS, %2 from %3 d")
                    .arg(p,
                         transporte ? QStringLiteral("d.T380_ALIQ_ICMS, cast(null as integer), 0")
                                    : QStringLiteral("(select first 1 v.T379_ALIQ_ICMS from T379_LANCNFFORNECIMENTOVLPARC v where "
                                                     "v.T000_MOVIMENTO = d.T000_MOVIMENTO and v.T001_SEQUENCIAL = d.T001_SEQUENCIAL "
                                                     "order by v.T379_CFOP, v.T379_ALIQ_ICMS), d.T378_VL_ICMS_ST, d.T378_COD_CONS"),
                         transporte ? QStringLiteral("T380_LANCSERVTRANSP") : QStringLiteral("T378_LANCNFFORNECIMENTO")) +
                juncao(t) + QStringLiteral("where ") + filtroSaidas(t) +
                (transporte ? QStringLiteral(" order by d.T380_DT_DOC, d.T380_SER, d.T380_NUM_DOC, d.T380_CFOP")
                            : QStringLiteral(" order by d.T378_COD_PART, d.T378_SER, d.T378_NUM_DOC, d.T378_DT_DOC")),
            {{"MOVIMENTO", mov}}, [&](const FbRow &r) {
                TLinhaSaida &e = nova();
                participanteDe(e, r);
                e.Data_Emissao = r.asDate(4);
                e.Especie = texto(r, 5);
                e.Serie_Subserie = serieSub(r, 6, 7);
                e.Num_Documento = NumeroDocumento(numeroDaColuna(r, 8));
                e.Lanc_Contabil = texto(r, 9);
                e.Fiscal = texto(r, 10);
                e.OBSS = texto(r, 11);
                valor(e, r, 12, vContabil);
                valor(e, r, 13, vBase);
                valor(e, r, 14, vDebito);
                valor(e, r, 15, vIsentas);
                valor(e, r, 16, vOutras);
                e.Aliquota = repetido(TextoAliquota(r.isNull(17) ? 0 : centavosDaColuna(r, 17)));
                // The substituted tax goes to the state column without a look at the CFOP. For
                // transport the column is null, so the cell stays blank.
                valor(e, r, 18, vEstado);
                e.Cod_Cons = r.isNull(19) ? 0 : r.asInteger(19);
                fim(e);
                ++feitas;
                andamento(etapa, false);
            });
    };
    servicos("T380", true, QStringLiteral("Serviço de Transporte"));
    servicos("T378", false, QStringLiteral("Serviço de Telecomunicação"));
    faixas("T381", "T381_LANCBILHETE", QStringLiteral("Bilhete"),
           "d.T381_DT_DOC, d.T381_SER, d.T381_SUB, d.T381_NUM_DOC_INI, d.T381_NUM_DOC_FIN");

    // The rate list: the rates of the three largest partial bases of the first totalling map.
    andamento(QStringLiteral("Mapa Resumo"), true);
    std::vector<std::pair<qint64, qint64>> parciais;
    // Without a totalling map the inner select gives null, no row matches, and the list becomes
    // the single "0,00".
    consultas.percorre(QStringLiteral("select v.T377_VL_BC_ICMS_P, v.T377_ALIQ_ICMS from T377_LANCMRVALORPARCIAL v where v.T000_MOVIMENTO = :MOVIMENTO "
                                      "and v.T001_SEQUENCIAL = (select first 1 m.T001_SEQUENCIAL from T376_LANCMR m where m.T000_MOVIMENTO = "
                                      ":MOVIMENTO and m.T376_IND_TOT = 1 order by m.T376_DT_DOC, m.T001_SEQUENCIAL)"),
                       {{"MOVIMENTO", mov}},
                       [&](const FbRow &r) { parciais.emplace_back(centavosDaColuna(r, 0), centavosDaColuna(r, 1)); });
    m_aliquotas = ListaAliquotas(std::move(parciais));

    // The maps' lines, each with its partial bases grouped by the rate list, in one pass.
    // The open map by its append position (the rows may move while they grow).
    int mapa = -1;
    qint32 mapaAtual = 0;
    std::array<qint64, 4> somas{};
    const QString outras = QStringLiteral("OUT.%");
    // Closes the open map by adding its grouped sums to the base. Slots 0 to 2 follow the rate
    // list and slot 3 takes the other rates. With 17%, 12% and 7% listed, bases of 1000,00 at 17%
    // and 50,00 at 25% stand as 100000 and 5000 in slots 0 and 3. Empty slots are skipped, so a
    // map without bases keeps its base cell blank. With no map open it does nothing.
    const auto fechaMapa = [&]() {
        if (mapa < 0)
            return;
        TLinhaSaida &e = l.Linhas[size_t(mapa)];
        for (size_t i = 0; i < somas.size(); ++i) {
            if (somas[i] == 0)
                continue;
            e.Base_Calc += m_livro.VerificaCentavos(somas[i]);
            e.Preenchidos |= 1u << vBase;
            e.Aliquota = i < 3 && i < size_t(m_aliquotas.size()) ? m_aliquotas[qsizetype(i)] : i < 3 ? QString() : outras;
        }
        // The base bit is set just above, so the row can be counted as finished only now.
        fim(e);
        mapa = -1;
    };
    // The left join still returns a map without partial rows, once and with a null base. The
    // ordering keeps the rows of one map together, which the change of sequence number below
    // depends on.
    consultas.percorre(
        QStringLiteral("select m.T001_SEQUENCIAL, m.T376_NUM_MR, m.T376_DT_DOC, m.T376_COP, m.T376_VL_CONT, m.T376_VL_ICMS, "
                       "m.T376_VL_ISNT_ICMS, v.T377_VL_BC_ICMS_P, v.T377_ALIQ_ICMS from T376_LANCMR m left join T377_LANCMRVALORPARCIAL v "
                       "on v.T000_MOVIMENTO = m.T000_MOVIMENTO and v.T001_SEQUENCIAL = m.T001_SEQUENCIAL "
                       "where m.T000_MOVIMENTO = :MOVIMENTO and m.T376_IND_TOT = 0 "
                       "order by m.T376_DT_DOC, m.T001_SEQUENCIAL, v.T377_CFOP, v.T377_ALIQ_ICMS"),
        {{"MOVIMENTO", mov}}, [&](const FbRow &r) {
            const qint32 seq = r.asInteger(0);
            if (mapa < 0 || seq != mapaAtual) {
                // The previous map must be closed before the sums are cleared, or its bases would
                // be lost.
                fechaMapa();
                mapaAtual = seq;
                somas.fill(0);
                TLinhaSaida &e = nova();
                e.Especie = repetido(QStringLiteral("CF"));
                e.Num_Documento = QString::number(std::max<qint64>(0, numeroDaColuna(r, 1))).rightJustified(2, QLatin1Char('0'));
                e.Data_Emissao = r.asDate(2);
                e.UF = dv;
                e.Fiscal = texto(r, 3);
                e.OBSS = repetido(QStringLiteral("0"));
                valor(e, r, 4, vContabil);
                valor(e, r, 5, vDebito);
                valor(e, r, 6, vIsentas);
                // Taken right after the append, while the new row is still the last one.
                mapa = l.RecordCount() - 1;
                ++feitas;
                andamento(QStringLiteral("Mapa Resumo"), false);
            }
            // The map's own row is already appended at this point; a null base just adds nothing
            // to the sums.
            if (r.isNull(7))
                return;
            // Rates are matched by their text: 1700 becomes "17,00" and finds its slot, a null
            // counts as "0,00", and a rate outside the list goes to slot 3.
            const auto i = m_aliquotas.indexOf(TextoAliquota(r.isNull(8) ? 0 : centavosDaColuna(r, 8)));
            somas[size_t(i >= 0 && i < 3 ? i : 3)] += centavosDaColuna(r, 7);
        });
    // No further row comes to close the last map, so it is closed here, before the total, which
    // needs its base bit in usados.
    fechaMapa();

    // The month total: the base sums the printed lines; the columns no document filled stay blank.
    andamento(QStringLiteral("Totais"), true);
    // Has to come after the last append, because the total covers the rows counted at this moment.
    acrescentaTotalDoMes(sequencial, usados);
    m_consultas = consultas.Quantidade();
    Campo.clear();
    Valor.clear();
    Indice = kIndice;
}

void TLivroSaida::GeracaoCdgBarra()
{
    TGeradorCodBarras g;
    g.GeraCodigoDeBarrasRelLivroSaida(m_livro.LinhasPorPagina, m_livro.visao(TGeradorCodBarras::CamposLivroSaida()),
                                      m_livro.RodapedoRelatorio());
}

} // namespace tavir
