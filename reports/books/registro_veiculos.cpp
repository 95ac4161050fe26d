/*
 * Fills and lays out the register of vehicles, one row per vehicle movement of the open period,
 * and annexes the list of the participants named in those movements. The constructor wires rows,
 * cells and drawing callbacks into a borrowed TBaseLivro, which does the paging. Geracao then
 * reads the period's identification, the movements and the participants; the callbacks read what
 * it stored when they draw, so it has to run before anything is laid out or composed.
 * montaRelatorio adjusts the base layout, and compoe slips the participants list in behind the
 * register with one sheet total shared between them.
 */
#include "reports/books/registro_veiculos.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/field.h"
#include "platform/firebird/fb_statement.h"
#include "platform/format/mask_text.h"
#include "reports/books/consultas_livro.h"
#include "reports/books/gerador_cod_barras.h"
#include "reports/books/termo_livro_fiscal.h"
#include "util/text_routines.h"

namespace tavir {

namespace {

using TLinhasVeiculo = TLinhasLivro<TLinhaVeiculo>;

const TFonte kFonteVeiculo{TFace::Fixa, 7, false};
const TFonte kFonteVeiculoNegrito{TFace::Fixa, 7, true};
const TFonte kFonteVeiculoTitulo{TFace::Fixa, 8, true};
const TFonte kFonteVeiculoRotulo{TFace::Fixa, 8, false};
const TFonte kFonteVeiculoColuna{TFace::Fixa, 6, true};
constexpr Qt::Alignment kEsqVeiculo = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentroVeiculo = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr Qt::Alignment kDirVeiculo = Qt::AlignRight | Qt::AlignVCenter;
const TEstiloTexto kSemQuebraVeiculo{false, true, 0};

//! A cell of a page of the register: column, left, width, heading, alignment, widest text.
struct TCelulaVeiculo
{
    // Has to match a column name given to TLinhasVeiculo in the constructor, since the book's
    // cells refer to their data by this text. configuraCelulas also picks formats and adjustments
    // by comparing it.
    const char *Coluna;
    double Esquerda, Largura;
    // Holds UTF-8 with accents, so it is decoded with fromUtf8 when drawn; Coluna is plain ASCII
    // and goes through fromLatin1.
    const char *Titulo;
    Qt::Alignment Alinhamento;
    // The two amount columns, VALOR and OPERACAO, carry 0 here; the text and date columns carry a
    // positive length.
    int Tamanho;
};
// Cells of the left page. Each starts 2 units after the end of the one before (0 + 66 + 2 = 68)
// and the last ends at 834 + 100 = 934. Widening one means shifting those after it, and also the
// VEÍCULO group heading in titulos, which spans 304 to 934, from PLACA to VALOR.
const TCelulaVeiculo kEsquerdaVeiculo[] = {
    {"DATAENTRADA", 0, 66, "ENTRADA", kCentroVeiculo, 10},     {"PROPRIEDADE", 68, 120, "PROPRIEDADE", kEsqVeiculo, 20},
    {"CNPJENTRADA", 190, 112, "CNPJ/CPF DE ENTRADA", kCentroVeiculo, 18}, {"PLACA", 304, 56, "PLACA", kCentroVeiculo, 7},
    {"UF", 362, 22, "UF", kCentroVeiculo, 2},                 {"MUNICIPIO", 386, 150, "MUNICÍPIO", kEsqVeiculo, 25},
    {"MARCA", 538, 120, "MARCA", kEsqVeiculo, 20},            {"MODELO", 660, 130, "MODELO", kEsqVeiculo, 22},
    {"ANO", 792, 40, "ANO", kCentroVeiculo, 4},               {"VALOR", 834, 100, "VALOR", kDirVeiculo, 0},
};
// Cells of the right page, with the same gap of 2 and the same end, 882 + 52 = 934. The group
// headings in titulos rest on these positions: CHASSI to DESC fill 0 to 464, DATASAIDA to
// OBSERVACAO fill 466 to 934.
const TCelulaVeiculo kDireitaVeiculo[] = {
    {"CHASSI", 0, 140, "CHASSI", kEsqVeiculo, 24},            {"MOTOR", 142, 120, "MOTOR", kEsqVeiculo, 20},
    {"DESC", 264, 200, "COMPLEMENTO", kEsqVeiculo, 34},       {"DATASAIDA", 466, 66, "SAÍDA", kCentroVeiculo, 10},
    {"TIPONEGOCIO", 534, 130, "NEGÓCIO", kEsqVeiculo, 22},    {"CNPJSAIDA", 666, 112, "CNPJ/CPF DE SAIDA", kCentroVeiculo, 18},
    {"OPERACAO", 780, 100, "VALOR", kDirVeiculo, 0},          {"OBSERVACAO", 882, 52, "OBS.", kDirVeiculo, 6},
};

const QString kMascaraCnpjVeiculo = QStringLiteral("99.999.999/9999-99;0; ");
const QString kMascaraCpfVeiculo = QStringLiteral("999.999.999-99;0; ");

//! The document of a participant: the CNPJ, or the CPF when the CNPJ is empty.
QString documentoParticipante(const FbRow &r, int pCnpj, int pCpf)
{
    // pCnpj and pCpf are positions in the select list, so they change whenever a query's columns
    // are reordered. With both columns empty the result is empty.
    const QString cnpj = aparado(r, pCnpj);
    return cnpj.isEmpty() ? aparado(r, pCpf) : cnpj;
}

QString regimeDoPeriodo(TDM &pDM)
{
    // Obligation 'I' gives the Simples Nacional text; any other letter falls to ICMS/IPI. The same
    // text heads the register and the participants list.
    return pDM.ContextoAplicacao()->DadosMovimento().Obrigatoriedade == QLatin1Char('I') ? QStringLiteral("Simples Nacional")
                                                                                          : QStringLiteral("ICMS/IPI");
}

} // namespace

// ---- the participants list ------------------------------------------------------------------------

TrptRelRegitroVeiculosParticipantes::TrptRelRegitroVeiculosParticipantes(TDM &pDM, const QString &pNome, const QString &pIe,
                                                                         const QString &pRotuloDocumento, const QString &pDocumento,
                                                                         const QString &pRegime)
    : m_rodape(std::make_unique<TRodapeRelatorio>()), m_nome(pNome), m_ie(pIe), m_rotuloDocumento(pRotuloDocumento), m_documento(pDocumento),
      m_regime(pRegime)
{
    TConsultasLivro consultas(pDM);
    trabalho::TComando cmd(pDM.sqlCon);
    // The address columns the database has (the layouts differ in them).
    const auto coluna = [&cmd](const char *pColuna) {
        const bool existe = !trabalho::nomeConferido(cmd, QStringLiteral("T110_PARTICIPANTE"), QLatin1String(pColuna)).isEmpty();
        // A missing column is replaced by a typed null rather than dropped, so the select list
        // keeps its twelve positions and the numeric reads below stay right whichever columns
        // exist.
        return existe ? QStringLiteral("p.") + QLatin1String(pColuna) : QStringLiteral("cast(null as varchar(1))");
    };
    // The placeholders fill positions 3 to 7 (address to postal code) and 10 and 11 (phone and
    // fax), around the fixed T110_COD_MUN at 8 and T110_UF at 9. A participant qualifies as the
    // entry or the exit party of a movement, and the join on T000_MOVIMENTO keeps both tables in
    // the same period.
    const QString sql = QStringLiteral("select p.T110_CNPJ, p.T110_CPF, p.T110_NOME, %1, %2, %3, %4, %5, p.T110_COD_MUN, p.T110_UF, %6, %7 "
                                       "from T110_PARTICIPANTE p join T409_VEICULOMOVIMENTACAO v on v.T000_MOVIMENTO = p.T000_MOVIMENTO "
                                       "and (p.T110_COD_PART = v.T409_COD_PART_ENT or p.T110_COD_PART = v.T409_COD_PART_SAI) "
                                       "where p.T000_MOVIMENTO = :MOVIMENTO order by p.T110_NOME")
                            .arg(coluna("T110_END"), coluna("T110_NUM"), coluna("T110_COMPL"), coluna("T110_BAIRRO"), coluna("T110_CEP"),
                                 coluna("T110_FONE"), coluna("T110_FAX"));
    int sequencial = 0;
    consultas.percorre(sql, {{"MOVIMENTO", FbValue(pDM.ContextoAplicacao()->DadosMovimento().Movimento)}}, [&](const FbRow &r) {
        TLinhaParticipanteVeiculo &l = m_linhas.emplace_back();
        l.Sequencial = ++sequencial;
        l.CNPJ = documentoParticipante(r, 0, 1);
        l.Nome = aparado(r, 2);
        l.Endereco = aparado(r, 3);
        l.Numero = aparado(r, 4);
        l.Complemento = aparado(r, 5);
        l.Bairro = aparado(r, 6);
        l.CEP = aparado(r, 7);
        // The municipality stays the stored code here; unlike the register's MUNICIPIO cell, no
        // lookup turns it into a name.
        l.Municipio = aparado(r, 8);
        l.UF = aparado(r, 9);
        l.Fone = aparado(r, 10);
        l.Fax = aparado(r, 11);
    });
    const int n = int(m_linhas.size());
    // Fills the last page with blank rows so that the fixed-line layout ends on a full page. Were
    // the limit 30, 65 rows would give a remainder of 5 and 25 fillers, and 0 rows a whole page of
    // 30. An exact multiple such as 60 must skip the loop, which would otherwise start at 0 and
    // add an empty page.
    if (n == 0 || n % kLimiteLinhas != 0)
        for (int i = n % kLimiteLinhas; i < kLimiteLinhas; ++i) {
            TLinhaParticipanteVeiculo &f = m_linhas.emplace_back();
            f.Sequencial = ++sequencial;
            // Type 9 marks a filler: DocumentoImpresso returns nothing for it and desenhaLinha
            // leaves its band blank.
            f.Tipo = 9;
        }
    // The footer of the open period's obligation; the list draws no payload.
    m_rodape->Limpar();
    m_rodape->setObrigatoriedade(QString(pDM.ContextoAplicacao()->DadosMovimento().Obrigatoriedade));
    // A failure leaves the constructor by exception, so no list exists without its footer. In
    // Geracao this happens before m_participantes and FolhasAnexas are assigned.
    if (!m_rodape->ProcessarDadosFixosRodape(pDM))
        throw EAbort();
}

TrptRelRegitroVeiculosParticipantes::~TrptRelRegitroVeiculosParticipantes() = default;

QString TrptRelRegitroVeiculosParticipantes::DocumentoImpresso(const TLinhaParticipanteVeiculo &l)
{
    // The empty test comes before the mask, so a participant without a document prints blank and
    // not the mask's bare punctuation.
    if (l.Tipo == 9 || l.CNPJ.isEmpty())
        return {};
    // The length alone chooses the mask: 11 characters take the CPF one, so 12345678901 prints as
    // 123.456.789-01, and any other length takes the CNPJ one. This works because the stored
    // document has no punctuation of its own.
    return format::formatMaskText(l.CNPJ.size() == 11 ? kMascaraCpfVeiculo : kMascaraCnpjVeiculo, l.CNPJ);
}

void TrptRelRegitroVeiculosParticipantes::montaRelatorio(int pTotalFolhas)
{
    // Kept for the footer, which is drawn later. The total covers the whole composed document and
    // so comes from compoe, not from this list's own row count.
    m_totalFolhas = pTotalFolhas;
    TRelatorio &r = qrpRelatorio;
    r.Titulo = QStringLiteral("Participantes");
    r.Orientacao = QPageLayout::Landscape;
    r.Unidade = TUnidade::Pixel;
    r.MargensMm = QMarginsF(15, 10, 15, 10);
    r.Paginacao = TRelatorio::TPaginacao::LinhasFixas;
    r.LinhasPorPagina = kLimiteLinhas;
    // Counts the fillers too, which makes it a multiple of LinhasPorPagina.
    r.QuantidadeLinhas = int(m_linhas.size());
    // The band callbacks capture this and run when the report is drawn, so the object must stay
    // alive, at the same address, until then.
    r.CabecalhoPagina = {84, [this](TDesenhoBanda &d, int) { desenhaCabecalho(d); }};
    r.Detalhe = {17, [this](TDesenhoBanda &d, int i) { desenhaLinha(d, i); }};
    r.RodapePagina = {83, [this](TDesenhoBanda &d, int) { desenhaRodape(d); }};
}

namespace {
// Pairs a heading with a pointer to the row member printed under it. The header and the row loop
// both walk the one table, so a column added or moved here changes in both places.
struct TColunaParticipante
{
    QString TLinhaParticipanteVeiculo::*Membro;
    const char *Titulo;
    double Esquerda, Largura;
};
// Starts are 2 units after the previous end, as in the register's tables, but this list runs
// wider, to 932 + 66 = 998.
const TColunaParticipante kColunasParticipante[] = {
    {&TLinhaParticipanteVeiculo::CNPJ, "CNPJ/CPF", 0, 112},        {&TLinhaParticipanteVeiculo::Nome, "NOME", 114, 220},
    {&TLinhaParticipanteVeiculo::Endereco, "ENDEREÇO", 336, 190},  {&TLinhaParticipanteVeiculo::Numero, "NUM", 528, 36},
    {&TLinhaParticipanteVeiculo::Complemento, "COMPL", 566, 70},   {&TLinhaParticipanteVeiculo::Bairro, "BAIRRO", 638, 90},
    {&TLinhaParticipanteVeiculo::CEP, "CEP", 730, 52},             {&TLinhaParticipanteVeiculo::Municipio, "MUNICÍPIO", 784, 56},
    {&TLinhaParticipanteVeiculo::UF, "UF", 842, 20},               {&TLinhaParticipanteVeiculo::Fone, "FONE", 864, 66},
    {&TLinhaParticipanteVeiculo::Fax, "FAX", 932, 66},
};
} // namespace

void TrptRelRegitroVeiculosParticipantes::desenhaCabecalho(TDesenhoBanda &d) const
{
    const double w = d.largura();
    d.retangulo(0, 0, w, 80, 6);
    d.texto(8, 3, 400, 15, QStringLiteral("REGISTRO DE VEÍCULOS"), kEsqVeiculo, kFonteVeiculoTitulo);
    d.texto(0, 3, w, 15, m_regime, kCentroVeiculo, kFonteVeiculoTitulo);
    d.texto(w - 260, 3, 252, 15, QStringLiteral("PARTICIPANTES"), kDirVeiculo, kFonteVeiculoTitulo);
    d.texto(8, 19, 130, 13, QStringLiteral("NOME EMPRESARIAL:"), kEsqVeiculo, kFonteVeiculoRotulo);
    d.texto(140, 19, w - 150, 13, m_nome, kEsqVeiculo, kFonteVeiculoTitulo);
    d.texto(8, 33, 180, 13, QStringLiteral("INSCRIÇÃO ESTADUAL (DV):"), kEsqVeiculo, kFonteVeiculoRotulo);
    d.texto(190, 33, 150, 13, m_ie, kEsqVeiculo, kFonteVeiculoTitulo);
    d.texto(360, 33, 45, 13, m_rotuloDocumento, kEsqVeiculo, kFonteVeiculoRotulo);
    d.texto(405, 33, 200, 13, m_documento, kEsqVeiculo, kFonteVeiculoTitulo);
    d.linha(0, 48, w, 48);
    for (const TColunaParticipante &c : kColunasParticipante)
        d.texto(c.Esquerda, 62, c.Largura, 14, QString::fromUtf8(c.Titulo), kCentroVeiculo, kFonteVeiculoColuna, kSemQuebraVeiculo);
}

void TrptRelRegitroVeiculosParticipantes::desenhaLinha(TDesenhoBanda &d, int pLinha) const
{
    // An index outside the rows draws nothing instead of reading past the vector. The check for
    // negatives must come before the cast to size_t, which would turn them into huge values.
    if (pLinha < 0 || size_t(pLinha) >= m_linhas.size())
        return;
    const TLinhaParticipanteVeiculo &l = m_linhas[size_t(pLinha)];
    if (l.Tipo == 9)
        return;
    for (const TColunaParticipante &c : kColunasParticipante) {
        // Comparing the member pointer singles out the document column, which needs its mask and
        // is centred; the other columns print the stored text, left aligned.
        const QString t = c.Membro == &TLinhaParticipanteVeiculo::CNPJ ? DocumentoImpresso(l) : l.*c.Membro;
        d.texto(c.Esquerda, 0, c.Largura, 17, t, c.Membro == &TLinhaParticipanteVeiculo::CNPJ ? kCentroVeiculo : kEsqVeiculo, kFonteVeiculo,
                kSemQuebraVeiculo);
    }
}

void TrptRelRegitroVeiculosParticipantes::desenhaRodape(TDesenhoBanda &d) const
{
    const TRodapeRelatorio &r = *m_rodape;
    d.retangulo(0, 0, d.largura(), 81, 6);
    const auto campo = [&](double y, const QString &rotulo, const QString &valor) {
        d.texto(5, y, 76, 14, rotulo, kEsqVeiculo, kFonteVeiculoRotulo);
        d.texto(81, y, 104, 14, valor, kEsqVeiculo, kFonteVeiculoRotulo);
    };
    campo(21, QStringLiteral("EXERCÍCIO:"), r.Exercicio());
    campo(35, QStringLiteral("PERÍODO  :"), r.Periodo());
    campo(49, QStringLiteral("LIVRO    :"), r.Livro());
    // The sheets run on through the document: the list follows the register's sheets.
    campo(63, QStringLiteral("FOLHA    :"), QStringLiteral("%1/%2").arg(d.folha()).arg(m_totalFolhas));
    d.texto(189, 67, 560, 12, r.Hash(), kEsqVeiculo, TFonte{TFace::Fixa, 6, false});
    int topos[5] = {2, 18, 34, 50, 66};
    if (r.ShowDocSemValorFiscal()) {
        d.texto(368, 22, 300, 40, r.DocSemValorFiscal(), Qt::AlignCenter, kFonteVeiculoNegrito);
        for (int i = 0; i < 3; ++i)
            topos[i] = topos[i + 2];
    }
    const QString *linhas[] = {&r.Linha01(), &r.Linha02(), &r.Linha03(), &r.Linha04(), &r.Linha05()};
    for (int i = 0; i < 5; ++i)
        if (i < 3 || !linhas[i]->isEmpty())
            d.texto(d.largura() - 404, topos[i], 400, 14, *linhas[i], kDirVeiculo, kFonteVeiculoNegrito, kSemQuebraVeiculo);
}

// ---- the register ---------------------------------------------------------------------------------

QString TRegistroVeiculos::TextoPropriedade(int pIndicador)
{
    // An unknown code yields an empty text, so the row is still listed with a blank cell.
    // TextoNegocio follows the same rule.
    switch (pIndicador) {
    case 0: return QStringLiteral("Veículo Próprio");
    case 1: return QStringLiteral("Veículo de Terceiros");
    default: return {};
    }
}

QString TRegistroVeiculos::TextoNegocio(int pIndicador)
{
    switch (pIndicador) {
    case 0: return QStringLiteral("Intermediação de venda");
    case 1: return QStringLiteral("Depositário");
    case 2: return QStringLiteral("Exposição");
    case 3: return QStringLiteral("Conserto e similares");
    default: return {};
    }
}

// Keeps a reference to the book and hands it callbacks that capture this, so the two objects
// depend on each other: neither may be used for drawing once the other is gone.
TRegistroVeiculos::TRegistroVeiculos(TBaseLivro &pLivro) : m_livro(pLivro)
{
    m_livro.TipoRelatorio = QStringLiteral("Registro");
    m_livro.NomeCDS = QStringLiteral("\\RelRegistroVeiculos.cds");
    m_livro.NomeLivro = QStringLiteral("REGISTRO DE VEÍCULOS");
    m_livro.ModeloLivro.clear();
    m_livro.TemAbertura = true;
    m_livro.LinhasPorPagina = kLinhasPorPagina;
    m_livro.LivroMultiPaginas = true;
    m_livro.TituloEsq = m_livro.TituloDir = QStringLiteral("REGISTRO DE VEÍCULOS");
    // The participant's document takes the CPF mask at 11 digits and the CNPJ mask at 14.
    m_livro.CamposEspeciais = {QStringLiteral("CNPJENTRADA"), QStringLiteral("CNPJSAIDA")};
    // Binds column names to row members. The names are the contract with the cell tables: a name
    // changed here must change in kEsquerdaVeiculo or kDireitaVeiculo as well, and in
    // configuraCelulas where it is tested.
    auto linhas = std::make_unique<TLinhasVeiculo>(std::vector<TLinhasVeiculo::TColuna>{
        TLinhasVeiculo::data("DATAENTRADA", &TLinhaVeiculo::DATAENTRADA), TLinhasVeiculo::texto("PROPRIEDADE", &TLinhaVeiculo::PROPRIEDADE),
        TLinhasVeiculo::texto("CNPJENTRADA", &TLinhaVeiculo::CNPJENTRADA), TLinhasVeiculo::texto("CHASSI", &TLinhaVeiculo::CHASSI),
        TLinhasVeiculo::texto("MOTOR", &TLinhaVeiculo::MOTOR), TLinhasVeiculo::texto("MUNICIPIO", &TLinhaVeiculo::MUNICIPIO),
        TLinhasVeiculo::texto("PLACA", &TLinhaVeiculo::PLACA), TLinhasVeiculo::texto("UF", &TLinhaVeiculo::UF),
        TLinhasVeiculo::texto("MARCA", &TLinhaVeiculo::MARCA), TLinhasVeiculo::texto("MODELO", &TLinhaVeiculo::MODELO),
        TLinhasVeiculo::texto("ANO", &TLinhaVeiculo::ANO), TLinhasVeiculo::valor("VALOR", &TLinhaVeiculo::VALOR),
        TLinhasVeiculo::data("DATASAIDA", &TLinhaVeiculo::DATASAIDA), TLinhasVeiculo::texto("TIPONEGOCIO", &TLinhaVeiculo::TIPONEGOCIO),
        TLinhasVeiculo::texto("CNPJSAIDA", &TLinhaVeiculo::CNPJSAIDA), TLinhasVeiculo::valor("OPERACAO", &TLinhaVeiculo::OPERACAO),
        TLinhasVeiculo::texto("DESC", &TLinhaVeiculo::DESC), TLinhasVeiculo::texto("OBSERVACAO", &TLinhaVeiculo::OBSERVACAO)});
    // The raw pointer is taken before the move empties the unique_ptr. From then on the book owns
    // the rows and m_linhas is just the typed way in that Geracao uses to append; it dangles if
    // the book is given other rows.
    m_linhas = linhas.get();
    m_livro.defineLinhas(std::move(linhas));
    configuraCelulas();
    m_livro.CabecalhoContribuinte = [this](TDesenhoBanda &d, bool pDireito) { cabecalho(d, pDireito); };
    m_livro.TitulosCamposEsq = [this](TDesenhoBanda &d) { titulos(d, false); };
    m_livro.TitulosCamposDir = [this](TDesenhoBanda &d) { titulos(d, true); };
}

TRegistroVeiculos::~TRegistroVeiculos() = default;

void TRegistroVeiculos::configuraCelulas()
{
    const auto celula = [](const TCelulaVeiculo &k) {
        TCelulaLivro c;
        c.Coluna = QString::fromLatin1(k.Coluna);
        c.Esquerda = k.Esquerda;
        c.Largura = k.Largura;
        c.Alinhamento = k.Alinhamento;
        c.Tamanho = k.Tamanho;
        c.Fonte = kFonteVeiculo;
        const QString nome = c.Coluna;
        // Dates and amounts get their format by column name; the remaining cells keep the default
        // format of TCelulaLivro.
        if (nome == QLatin1String("DATAENTRADA") || nome == QLatin1String("DATASAIDA"))
            c.Formato = TFormatoCelula::Data;
        else if (nome == QLatin1String("VALOR") || nome == QLatin1String("OPERACAO"))
            c.Formato = TFormatoCelula::Valor;
        return c;
    };
    // Clearing first lets the cells be configured again without doubling the columns.
    m_livro.CelulasEsq.clear();
    for (const TCelulaVeiculo &k : kEsquerdaVeiculo) {
        m_livro.CelulasEsq.push_back(celula(k));
        // The row holds the municipality code and the name is looked up at drawing time, in the
        // map Geracao filled. A text that is not a number, or a code absent from the map, prints
        // blank rather than showing the raw code.
        if (QLatin1String(k.Coluna) == QLatin1String("MUNICIPIO"))
            m_livro.CelulasEsq.back().Ajuste = [this](int, const QString &t) {
                bool ok = false;
                const qint64 codigo = tiraEspacos(t).toLongLong(&ok);
                return ok ? m_municipios.value(codigo) : QString();
            };
    }
    m_livro.CelulasDir.clear();
    for (const TCelulaVeiculo &k : kDireitaVeiculo) {
        m_livro.CelulasDir.push_back(celula(k));
        const QLatin1String nome(k.Coluna);
        // A zero operation value and a "0" observation print blank.
        if (nome == QLatin1String("OPERACAO"))
            m_livro.CelulasDir.back().LimpaZerado = true;
        else if (nome == QLatin1String("OBSERVACAO"))
            m_livro.CelulasDir.back().Ajuste = [](int, const QString &t) { return tiraEspacos(t) == QLatin1String("0") ? QString() : t; };
    }
}

void TRegistroVeiculos::cabecalho(TDesenhoBanda &d, bool pDireito) const
{
    const double w = d.largura();
    d.texto(0, 3, w, 15, m_regime, kCentroVeiculo, kFonteVeiculoTitulo);
    // The left page alone carries this label; the remaining header texts are repeated on both
    // pages.
    if (!pDireito)
        d.texto(w - 260, 3, 252, 15, QStringLiteral("OPERAÇÕES"), kDirVeiculo, kFonteVeiculoTitulo);
    d.texto(8, 19, 130, 13, QStringLiteral("NOME EMPRESARIAL:"), kEsqVeiculo, kFonteVeiculoRotulo);
    d.texto(140, 19, w - 150, 13, m_nome, kEsqVeiculo, kFonteVeiculoTitulo);
    d.texto(8, 33, 180, 13, QStringLiteral("INSCRIÇÃO ESTADUAL (DV):"), kEsqVeiculo, kFonteVeiculoRotulo);
    d.texto(190, 33, 150, 13, m_ie, kEsqVeiculo, kFonteVeiculoTitulo);
    d.texto(360, 33, 45, 13, m_rotuloDocumento, kEsqVeiculo, kFonteVeiculoRotulo);
    d.texto(405, 33, 200, 13, m_documento, kEsqVeiculo, kFonteVeiculoTitulo);
}

void TRegistroVeiculos::titulos(TDesenhoBanda &d, bool pDireito) const
{
    if (!pDireito) {
        d.texto(304, 50, 630, 10, QStringLiteral("VEÍCULO"), kCentroVeiculo, kFonteVeiculoColuna, kSemQuebraVeiculo);
        for (const TCelulaVeiculo &c : kEsquerdaVeiculo)
            d.texto(c.Esquerda, 64, c.Largura, 12, QString::fromUtf8(c.Titulo), kCentroVeiculo, kFonteVeiculoColuna, kSemQuebraVeiculo);
        return;
    }
    d.texto(0, 50, 464, 10, QStringLiteral("VEÍCULO"), kCentroVeiculo, kFonteVeiculoColuna, kSemQuebraVeiculo);
    d.texto(466, 50, 468, 10, QStringLiteral("OPERAÇÃO"), kCentroVeiculo, kFonteVeiculoColuna, kSemQuebraVeiculo);
    for (const TCelulaVeiculo &c : kDireitaVeiculo)
        d.texto(c.Esquerda, 64, c.Largura, 12, QString::fromUtf8(c.Titulo), kCentroVeiculo, kFonteVeiculoColuna, kSemQuebraVeiculo);
}

void TRegistroVeiculos::Geracao(TDM &pDM, TDMCombos *pCombos, QString &Campo, QString &Valor, QString &Indice)
{
    m_dm = &pDM;
    m_regime = regimeDoPeriodo(pDM);
    // Emptied before the null check, so without lookups the map holds no names from an earlier run
    // and the municipality cells print blank.
    m_municipios.clear();
    if (pCombos)
        if (TMemData *l = pCombos->Lista(QStringLiteral("mdtMunicipio"))) {
            // Both fields must exist before the list is walked. The walk moves the list's own
            // cursor and leaves it at the end.
            TField *codigo = l->FindField(QStringLiteral("CODMUNICIPIO")), *nome = l->FindField(QStringLiteral("DESCRICAO"));
            if (codigo && nome)
                for (l->First(); !l->Eof(); l->Next())
                    m_municipios.insert(codigo->AsLargeInt(), nome->AsString());
        }

    TConsultasLivro consultas(pDM);
    const FbValue mov(pDM.ContextoAplicacao()->DadosMovimento().Movimento);
    QString cnpj, cpf;
    // Cleared by hand because the callback below does not run when the period has no
    // identification row; the values of an earlier run would otherwise remain.
    m_nome.clear();
    m_ie.clear();
    consultas.percorre(QStringLiteral("select first 1 T101_NOME_EMPR, T101_IE, T101_CNPJ, T101_CPF from T101_IDENTIFICACAO where T000_MOVIMENTO = :MOVIMENTO"),
                       {{"MOVIMENTO", mov}}, [&](const FbRow &r) {
                           m_nome = aparado(r, 0);
                           m_ie = aparado(r, 1);
                           cnpj = aparado(r, 2);
                           cpf = aparado(r, 3);
                       });
    // Nine digits are split seven and two: 123456789 becomes 1234567-89. An empty registration
    // skips the mask so that no lone hyphen is printed.
    if (!m_ie.isEmpty())
        m_ie = format::formatMaskText(QStringLiteral("9999999-99;0; "), m_ie);
    // The CPF is used when it is the sole document present. With both, the CNPJ wins; with
    // neither, the label stays CNPJ with a blank beside it.
    if (cnpj.isEmpty() && !cpf.isEmpty()) {
        m_rotuloDocumento = QStringLiteral("CPF:");
        m_documento = format::formatMaskText(QStringLiteral("999.999.999\\-99;0; "), cpf);
    } else {
        m_rotuloDocumento = QStringLiteral("CNPJ:");
        m_documento = cnpj.isEmpty() ? QString() : format::formatMaskText(kMascaraCnpjVeiculo, cnpj);
    }

    // The exit participant is joined on the left: a vehicle not yet sold is listed, its exit blank.
    TLinhasVeiculo &l = *m_linhas;
    TTextosRepetidos repetido;
    qint32 sequencial = 0;
    consultas.percorre(
        QStringLiteral("select v.T409_DT_ENTR, v.T409_IND_PROP, e.T110_CNPJ, e.T110_CPF, v.T409_DESCR, v.T409_CHASSI, v.T409_MOTOR, v.T409_COD_MUN, "
                       "v.T409_ID_VEIC, v.T409_UF, v.T409_MARCA, v.T409_MODELO, v.T409_ANO, v.T409_VL_VEIC, v.T409_DT_SAID, v.T409_IND_NEG, "
                       "s.T110_CNPJ, s.T110_CPF, v.T409_VL_OPER, v.T409_COD_INF_OBS "
                       "from T409_VEICULOMOVIMENTACAO v "
                       "join T110_PARTICIPANTE e on e.T000_MOVIMENTO = v.T000_MOVIMENTO and e.T110_COD_PART = v.T409_COD_PART_ENT "
                       "left join T110_PARTICIPANTE s on s.T000_MOVIMENTO = v.T000_MOVIMENTO and s.T110_COD_PART = v.T409_COD_PART_SAI "
                       "where v.T000_MOVIMENTO = :MOVIMENTO order by v.T409_DT_ENTR, v.T001_SEQUENCIAL"),
        {{"MOVIMENTO", mov}}, [&](const FbRow &r) {
            TLinhaVeiculo &e = l.Append();
            e.Tipo = tipo_linha::Dado;
            e.Sequencial = ++sequencial;
            e.Nome_Contribuinte = m_nome;
            // Takes the document already masked, which is a CPF when the declarant has no CNPJ.
            e.CNPJ_MF = m_documento;
            e.DATAENTRADA = r.asDate(0);
            // Null is tested before the conversion because 0 is a real code, the own vehicle, and
            // a missing indicator must not be taken for it. TIPONEGOCIO below does the same, where
            // 0 is also a valid kind of business.
            e.PROPRIEDADE = r.isNull(1) ? QString() : repetido(TextoPropriedade(r.asInteger(1)));
            e.CNPJENTRADA = repetido(documentoParticipante(r, 2, 3));
            e.DESC = aparado(r, 4);
            e.CHASSI = aparado(r, 5);
            e.MOTOR = aparado(r, 6);
            e.MUNICIPIO = repetido(aparado(r, 7));
            e.PLACA = aparado(r, 8);
            e.UF = repetido(aparado(r, 9));
            e.MARCA = repetido(aparado(r, 10));
            e.MODELO = repetido(aparado(r, 11));
            e.ANO = repetido(aparado(r, 12));
            e.VALOR = centavosDaColuna(r, 13);
            e.DATASAIDA = r.asDate(14);
            e.TIPONEGOCIO = r.isNull(15) ? QString() : repetido(TextoNegocio(r.asInteger(15)));
            e.CNPJSAIDA = repetido(documentoParticipante(r, 16, 17));
            e.OPERACAO = centavosDaColuna(r, 18);
            e.OBSERVACAO = repetido(aparado(r, 19));
            // The mask 255 lets through multiples of 256, so progress is reported at rows 256, 512
            // and so on. The expected count is passed as 0 because the query is read without
            // counting its rows first.
            if (m_livro.OnAndamento && (sequencial & 255) == 0)
                m_livro.OnAndamento(QStringLiteral("Movimentação"), QStringLiteral("Processando registro : %1").arg(sequencial), sequencial, 0);
        });

    // The participants list, counted in the book's sheets.
    m_participantes = std::make_unique<TrptRelRegitroVeiculosParticipantes>(pDM, m_nome, m_ie, m_rotuloDocumento, m_documento, m_regime);
    // Has to be set before compoe, which adds it to the sheet total printed on the list.
    m_livro.FolhasAnexas = m_participantes->Folhas();
    Campo.clear();
    Valor.clear();
    Indice.clear();
}

void TRegistroVeiculos::GeracaoCdgBarra()
{
    TGeradorCodBarras g;
    // Reads the rows and the footer held by the book, so it belongs after Geracao. The page size
    // passed is the same constant the constructor gave the book.
    g.GeraCodigoDeBarrasRelRegistroVeiculos(kLinhasPorPagina, m_livro.visao(TGeradorCodBarras::CamposRegistroVeiculos()),
                                            m_livro.RodapedoRelatorio());
}

void TRegistroVeiculos::montaRelatorio(TRelatorio &r)
{
    // The qualified name calls the base layout directly, without virtual dispatch, so an override
    // that forwards here does not call itself again. It runs first because the lines below replace
    // some of the values it sets.
    m_livro.TBaseLivro::montaRelatorio(r);
    // The header is 115 high on the first sheet and 85 on the next ones, with the same texts.
    r.MargensMm.setTop(10);
    r.MargensMm.setBottom(10);
    // An empty band of 30 on the first page makes up the difference: 30 + 85 = 115. The texts
    // themselves are drawn by the page header, so nothing is drawn here.
    r.CabecalhoPrimeiraPagina = {30, [](TDesenhoBanda &, int) {}};
    r.CabecalhoPagina.Altura = 85;
    r.CabecalhoDireito.Altura = 85;
}

void TRegistroVeiculos::compoe(TRelatorioComposto &pComposto, TRelatorio &pLivro)
{
    m_livro.TBaseLivro::compoe(pComposto, pLivro);
    // Without a previous Geracao there is no list, and the composite stays as the base built it.
    if (!m_participantes)
        return;
    // Halves the page count because a left and a right page make up one sheet, then adds two
    // sheets and the annexed ones: 8 pages with 2 annexed give 4 + 2 + 2 = 8. The list prints this
    // as the total after the slash in its FOLHA field.
    const int total = (m_livro.TotalPaginas() / 2) + 2 + m_livro.FolhasAnexas;
    m_participantes->montaRelatorio(total);
    m_participantes->qrpRelatorio.Composto = &pComposto;
    // The list goes between the register and the closing term.
    auto &l = pComposto.Relatorios;
    // Inserting at pos + 1 puts the list right behind the register; if the register is not in the
    // composite, the list goes last. The composite receives a plain pointer into m_participantes,
    // so running Geracao again, which replaces that object, leaves an earlier composite pointing
    // at a destroyed report.
    const auto pos = std::find(l.begin(), l.end(), &pLivro);
    l.insert(pos == l.end() ? l.end() : pos + 1, &m_participantes->qrpRelatorio);
}

} // namespace tavir
