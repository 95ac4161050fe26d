/*
 * Builds the guide's identification sheet from the open period and joins it to the sheets that
 * follow. The constructor configures the book and gives it the row set; Geracao then reads the
 * accountant and the identification rows, adds the markers from CarregaMarcadoresConteudo, stores
 * the cut texts and takes the barcode text from the last row. That text and the month figures are
 * passed to m_folhas, so Geracao has to finish before the reports are composed. The table in
 * camposTexto ties column name, width and row member together; row storage, barcode and labels
 * loop over it. Drawing reads the stored rows and does not go back to the database.
 */
#include "reports/apuracao/guia_giam.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/field.h"
#include "platform/errors/errors.h"
#include "platform/format/date_time.h"
#include "platform/format/mask_text.h"
#include "util/text_routines.h"

#include <cmath>

namespace tavir {

namespace guia_giam {

//! A text field of the identification row: its name, stored width and member.
struct TCampoTexto
{
    // Doubles as column name and as key in the TCampos maps, so a renamed entry must be renamed
    // where the map is filled as well.
    const char *Nome;
    // Counted in characters and applied with left() when Geracao copies a value into the row; a
    // longer text is cut without notice.
    int Largura;
    // A pointer to member lets one loop read or write the text fields of any row without naming
    // them.
    QString TLinhaIdentificacaoGiam::*Membro;
};

using L = TLinhaIdentificacaoGiam;

// Built on the first call and shared by reference afterwards. The order here is the order of the
// text columns made by criaLinhas. A key that does not match gives an empty text, not an error:
// "Escrituracao_MR-ECF" has a hyphen that its member Escrituracao_MR_ECF cannot have, so the two
// spellings differ on purpose of the language.
const std::vector<TCampoTexto> &camposTexto()
{
    // The value added keeps its whole text: at ten characters one million would print "1.000.000,".
    static const std::vector<TCampoTexto> c = {
        {"Exercicio", 4, &L::Exercicio},
        {"Documento_Substituto", 1, &L::Documento_Substituto},
        {"Com_Movimento", 1, &L::Com_Movimento},
        {"Insc_Estadual", 14, &L::Insc_Estadual},
        {"CNPJ_MF", 14, &L::CNPJ_MF},
        {"CPF_MF", 20, &L::CPF_MF},
        {"Insc_Municipal", 14, &L::Insc_Municipal},
        {"Insc_Suframa", 9, &L::Insc_Suframa},
        {"Municipio", 60, &L::Municipio},
        {"UF", 19, &L::UF},
        {"Endereco", 40, &L::Endereco},
        {"Complemento", 15, &L::Complemento},
        {"Bairro", 20, &L::Bairro},
        {"Caixa_Postal", 10, &L::Caixa_Postal},
        {"CEP", 8, &L::CEP},
        {"Telefone", 12, &L::Telefone},
        {"E_Mail", 100, &L::E_Mail},
        {"Fax", 12, &L::Fax},
        {"Nome_Resp", 40, &L::Nome_Resp},
        {"CPF_Resp", 11, &L::CPF_Resp},
        {"Nome_Cont", 50, &L::Nome_Cont},
        {"CRC_Contador", 10, &L::CRC_Contador},
        {"CPF_Cont", 11, &L::CPF_Cont},
        {"CNPJ_Cont", 14, &L::CNPJ_Cont},
        {"UF_Cont", 19, &L::UF_Cont},
        {"Endereco_Cont", 60, &L::Endereco_Cont},
        {"Bairro_Cont", 20, &L::Bairro_Cont},
        {"Complemento_Cont", 15, &L::Complemento_Cont},
        {"Telefone_Contador", 12, &L::Telefone_Contador},
        {"Fax_Cont", 12, &L::Fax_Cont},
        {"Caixa_Postal_Cont", 10, &L::Caixa_Postal_Cont},
        {"CEP_Cont", 8, &L::CEP_Cont},
        {"Email_Cont", 100, &L::Email_Cont},
        {"Altera_Cadastro", 1, &L::Altera_Cadastro},
        {"Telefone_Resp", 12, &L::Telefone_Resp},
        {"E_mail_Resp", 100, &L::E_mail_Resp},
        {"Consumo_Energia", 10, &L::Consumo_Energia},
        {"Escrituracao_MRO", 1, &L::Escrituracao_MRO},
        {"Escrituracao_RO", 1, &L::Escrituracao_RO},
        {"Perfil_Dados", 1, &L::Perfil_Dados},
        {"Perfil_Escrituracao", 1, &L::Perfil_Escrituracao},
        {"Perfil_Contabilidade", 1, &L::Perfil_Contabilidade},
        {"Perfil_ISS", 1, &L::Perfil_ISS},
        {"Perfil_ICMS", 1, &L::Perfil_ICMS},
        {"Perfil_IPI", 1, &L::Perfil_IPI},
        {"Perfil_Subst", 1, &L::Perfil_Subst},
        {"Perfil_RI", 1, &L::Perfil_RI},
        {"Perfil_RIDF", 1, &L::Perfil_RIDF},
        {"Perfil_RUDF", 1, &L::Perfil_RUDF},
        {"Perfil_LMC", 1, &L::Perfil_LMC},
        {"Perfil_RV", 1, &L::Perfil_RV},
        {"Escrituracao_RE", 1, &L::Escrituracao_RE},
        {"Escrituracao_MR-ECF", 1, &L::Escrituracao_MR_ECF},
        {"Escrituracao_RS", 1, &L::Escrituracao_RS},
        {"Perfil_RAICMS", 1, &L::Perfil_RAICMS},
        {"Escrituracao_GIAM", 1, &L::Escrituracao_GIAM},
        {"Escrituracao_Giaf", 1, &L::Escrituracao_Giaf},
        {"Escrituracao_Gia", 1, &L::Escrituracao_Gia},
        {"Doc_Entrada", 8, &L::Doc_Entrada},
        {"Doc_Saida", 8, &L::Doc_Saida},
        {"CF_Emitido", 8, &L::CF_Emitido},
        {"ValorAdicionado", 24, &L::ValorAdicionado},
        {"Escrituracao_Centralizada", 1, &L::Escrituracao_Centralizada},
        {"Aquisicao_Bens", 1, &L::Aquisicao_Bens},
        {"Controle_Cred_Acum", 1, &L::Controle_Cred_Acum},
        {"Valores_Tipo_Consumo", 1, &L::Valores_Tipo_Consumo},
        {"Nome_Contribuinte", 60, &L::Nome_Contribuinte},
        {"Periodo_Fiscal", 16, &L::Periodo_Fiscal},
        {"Numero", 6, &L::Numero},
        {"Num_Endereco_Cont", 6, &L::Num_Endereco_Cont},
        {"Municipio_Cont", 60, &L::Municipio_Cont},
    };
    return c;
}

// Turns the field table into the column list of the row set. A field added to camposTexto
// therefore becomes a column without a change here, unless the base already supplies it.
std::unique_ptr<TLinhasIdentificacaoGiam> criaLinhas()
{
    using T = TLinhasIdentificacaoGiam;
    // The date column is placed by hand because camposTexto holds text members and cannot describe
    // it.
    std::vector<T::TColuna> colunas{T::data("Dt_Exercicio_Financeiro", &L::Dt_Exercicio_Financeiro)};
    for (const TCampoTexto &c : camposTexto())
        // The base's own columns (taxpayer, registration, CNPJ) are already in the table.
        if (qstrcmp(c.Nome, "Insc_Estadual") != 0 && qstrcmp(c.Nome, "CNPJ_MF") != 0 && qstrcmp(c.Nome, "Nome_Contribuinte") != 0)
            colunas.push_back(T::texto(c.Nome, c.Membro));
    return std::make_unique<T>(std::move(colunas));
}

//! A numeric sum or value in cents; null is zero.
qint64 centavos(const FbValue &v)
{
    // A SQL sum over no rows is null, so a period without records counts as zero.
    if (v.isNull())
        return 0;
    // The number arrives as an integer plus its count of decimals: 12345 with 3 decimals means
    // 12.345.
    const FbNumeric n = v.toNumeric();
    qint64 c = n.unscaled;
    // Integer division drops the extra decimals without rounding: 12349 with 3 decimals becomes
    // 1234 cents, not 1235.
    for (int i = n.decimals; i > 2; --i)
        c /= 10;
    // Scales up values with fewer than two decimals: a plain count of 7 becomes 700. Callers that
    // sum counts must divide by 100 afterwards.
    for (int i = n.decimals; i < 2; ++i)
        c *= 10;
    return c;
}

//! A stored integer as its decimal text, "0" when empty.
QString inteiro(const QString &pTexto)
{
    // The text goes through a number, so "007" comes back as "7", and a text that is not a whole
    // number falls back to "0".
    bool ok = false;
    const qint64 n = tiraEspacos(pTexto).toLongLong(&ok);
    return ok ? QString::number(n) : QStringLiteral("0");
}

QString umZero(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

// The regular and the bold font share face and size, and the layout uses the single character
// width kCaractere for both.
const TFonte kTexto{TFace::Fixa, 8, false};
const TFonte kNegrito{TFace::Fixa, 8, true};
constexpr TEstiloTexto kUmaLinha{false, true, 0};
constexpr Qt::Alignment kEsquerda = Qt::AlignLeft | Qt::AlignVCenter;
//! Millimetres of one character of the 8-point fixed face, and the height of a line.
constexpr double kCaractere = 1.70;
// The vertical step of the detail layout; the height measured for the detail band follows from it.
constexpr double kLinha = 4.6;
// Millimetres, the unit set in montaRelatorio. The frames are drawn 2 and 1 shorter than these
// bands, which leaves a gap to the neighbouring band.
constexpr double kAlturaCabecalho = 24, kAlturaRodape = 30;

// Lets the constructor's initialiser list refuse a null pointer before a reference is formed from
// it. Because construction fails in that case, the other methods can dereference m_dm without
// testing it.
TDM &dmExigido(TDM *pDM)
{
    if (!pDM)
        throw ERelatorio(QStringLiteral("A guia precisa do módulo de dados do período."));
    return *pDM;
}

} // namespace guia_giam
using namespace guia_giam;

const QString TGuiaGIAM::kTitulo = QStringLiteral("GIAM - Guia da Apuração do ICMS");
const QString TGuiaGIAM::kRelatorio = QStringLiteral("Documento de Arrecadação Estadual");
const QString TGuiaGIAM::kFolha = QStringLiteral("1/4");
// Compared with T107_COD_BF_ICMS when the obligation markers are worked out.
const QString TGuiaGIAM::kBeneficioGiaf = QStringLiteral("DV001");

// Gives the stored width of a text field, matched by exact name. Zero means that the name is not
// in the table, which is also the answer for the date column Dt_Exercicio_Financeiro.
int TGuiaGIAM::largura(const QString &pCampo)
{
    for (const TCampoTexto &c : camposTexto())
        if (pCampo == QLatin1String(c.Nome))
            return c.Largura;
    return 0;
}

// Prepares the book but reads no data; that is left to Geracao. Throws ERelatorio when pDM is
// null, while pCombos may be null and then municipality names stay empty.
TGuiaGIAM::TGuiaGIAM(TBaseLivro &pLivro, TDM *pDM, TDMCombos *pCombos, std::function<QDate()> pRelogio)
    : m_livro(pLivro), m_dm(pDM), m_combos(pCombos), m_folhas(dmExigido(pDM), std::move(pRelogio))
{
    m_livro.NomeCDS = QStringLiteral("\\RelGiamIdentificacao.cds");
    m_livro.Obrigatoriedade = QStringLiteral("E");
    m_livro.TipoRelatorio = QStringLiteral("Guia");
    m_livro.NomeLivro = kTitulo;
    m_livro.LivroMultiPaginas = false;
    m_livro.TemAbertura = false;
    auto linhas = criaLinhas();
    // The plain pointer must be taken before the move, since the unique_ptr is empty afterwards.
    // The book owns the rows; m_linhas merely points at them and holds good as long as the book
    // keeps this row set.
    m_linhas = linhas.get();
    m_livro.defineLinhas(std::move(linhas));
}

// Finds a municipality's description by its code and returns it in upper case. A code that is not
// a number, a missing list or field, or a code without a match gives an empty text, so the sheet
// is still produced.
QString TGuiaGIAM::nomeMunicipio(const QString &pCodigo) const
{
    bool ok = false;
    // Codes are compared as integers, so "0012" finds the entry 12.
    const int codigo = tiraEspacos(pCodigo).toInt(&ok);
    if (!ok || !m_combos)
        return {};
    TMemData *l = m_combos->Lista(QStringLiteral("mdtMunicipio"));
    if (!l)
        return {};
    TField *k = l->FindField(QStringLiteral("CODMUNICIPIO")), *d = l->FindField(QStringLiteral("DESCRICAO"));
    if (!k || !d)
        return {};
    // Walks the list from its start and moves the list's own cursor, which stays on the match or
    // at the end. With duplicate codes the first entry wins.
    for (l->First(); !l->Eof(); l->Next())
        if (!k->IsNull() && k->AsInteger() == codigo)
            return d->AsString().toUpper();
    return {};
}

// Loads the guide in a fixed order: reset, accountant, movement flag, identification rows, markers
// for each row, barcode text, and last the following sheets. The three output texts are returned
// empty.
void TGuiaGIAM::Geracao(QString &Campo, QString &Valor, QString &Indice)
{
    Campo.clear();
    Valor.clear();
    Indice.clear();
    // One row per identification row and the closing row: no filler rows.
    m_livro.CompletaUltimaPagina = false;
    // Clears what an earlier run left, so that a period without identification rows ends with an
    // empty barcode text and zero month figures rather than the old ones.
    TextoParaCodigoDeBarras.clear();
    Qtde_Dias_Mes = 0;
    Mes = Ano = 0;
    // Stays false until the last line of this method. After a cancelled or failed run
    // AvisoIdentificacao therefore uses the book's own notice and does not consult the other
    // sheets.
    m_preparadas = false;
    m_linhas->Clear();
    TDM &dm = *m_dm;
    const int movimento = dm.MovimentoAberto();
    const trabalho::Parametros periodo{{"Movimento", FbValue(movimento)}};

    // The accountant's first row serves every identification row.
    identificacao_giam::TCampos contador;
    // The callback runs for each accountant row; this flag keeps the first, which is the one with
    // the lowest T001_SEQUENCIAL. It also tells afterwards whether there was a row at all.
    bool primeiro = true;
    trabalho::TComando(dm.sqlCon)
        .linhas(QStringLiteral("select T108_NOME, T108_CPF, T108_CNPJ, T108_CRC, T108_FONE, T108_FAX, T108_CP, T108_EMAIL, T108_UF, T108_END, "
                               "T108_NUM, T108_BAIRRO, T108_COMPL, T108_CEP, T108_COD_MUN from T108_CONTABILISTA where (T000_MOVIMENTO = :Movimento) "
                               "order by T001_SEQUENCIAL"),
                periodo, [&](const TDataSet &ds) {
                    if (!primeiro)
                        return;
                    primeiro = false;
                    const auto t = [&](const char *c) { return ds.FieldByName(QLatin1String(c)).AsString(); };
                    // The keys are the names in camposTexto, and the values are still uncut; the
                    // widths are applied when the row is stored.
                    contador = {{QStringLiteral("Nome_Cont"), t("T108_NOME")},
                                {QStringLiteral("CRC_Contador"), t("T108_CRC")},
                                {QStringLiteral("CPF_Cont"), t("T108_CPF")},
                                {QStringLiteral("CNPJ_Cont"), t("T108_CNPJ")},
                                {QStringLiteral("UF_Cont"), t("T108_UF")},
                                {QStringLiteral("Endereco_Cont"), t("T108_END")},
                                {QStringLiteral("Bairro_Cont"), t("T108_BAIRRO")},
                                {QStringLiteral("Complemento_Cont"), t("T108_COMPL")},
                                {QStringLiteral("Telefone_Contador"), t("T108_FONE")},
                                {QStringLiteral("Fax_Cont"), t("T108_FAX")},
                                {QStringLiteral("Caixa_Postal_Cont"), inteiro(t("T108_CP"))},
                                {QStringLiteral("CEP_Cont"), t("T108_CEP")},
                                {QStringLiteral("Email_Cont"), t("T108_EMAIL")},
                                {QStringLiteral("Num_Endereco_Cont"), t("T108_NUM")},
                                {QStringLiteral("Municipio_Cont"), nomeMunicipio(t("T108_COD_MUN"))}};
                });
    // Gives the same "0" that inteiro yields for an empty box number. The other accountant keys
    // stay absent, and a lookup of an absent key returns an empty text.
    if (primeiro)
        contador.insert(QStringLiteral("Caixa_Postal_Cont"), QStringLiteral("0"));

    // Belongs to the period, not to a row, so it is read once and reused below. Null leaves
    // Com_Movimento empty, which is not the same as "0".
    const FbValue comMovimento =
        trabalho::TComando(dm.sqlCon).valor(QStringLiteral("select COMMOVIMENTO from MOVIMENTO where MOVIMENTO = :Movimento"), periodo);

    // Holds one identification row until the result set has been read. Collecting the rows first
    // lets the marker queries run after this query has finished and gives the total that the
    // progress messages need.
    struct TIdentificacao
    {
        identificacao_giam::TCampos Campos;
        // Sequencial keeps the database sequence, which the fiscal benefit query needs; the row's
        // own number is assigned later.
        int Sequencial = 0, IndGef = 0;
        QDate Inicio;
    };
    std::vector<TIdentificacao> idents;
    trabalho::TComando(dm.sqlCon)
        .linhas(QStringLiteral("select * from T101_IDENTIFICACAO where (T000_MOVIMENTO = :Movimento) order by T001_SEQUENCIAL"), periodo,
                [&](const TDataSet &ds) {
                    const auto t = [&](const char *c) { return ds.FieldByName(QLatin1String(c)).AsString(); };
                    // The reference is used within this one call. It must not be kept, because the
                    // next emplace_back may move the vector's elements.
                    TIdentificacao &i = idents.emplace_back();
                    i.Sequencial = ds.FieldByName(QStringLiteral("T001_SEQUENCIAL")).AsInteger();
                    const TField &gef = ds.FieldByName(QStringLiteral("T101_IND_GEF"));
                    i.IndGef = gef.IsNull() ? 0 : gef.AsInteger();
                    const TField &ini = ds.FieldByName(QStringLiteral("T101_DT_INI")), &fim = ds.FieldByName(QStringLiteral("T101_DT_FIN"));
                    // A null start date gives an invalid QDate, which leaves Exercicio empty and
                    // keeps the row from setting the month figures.
                    i.Inicio = ini.IsNull() ? QDate() : format::toQDate(ini.AsDateTime());
                    // Drops the time of day before formatting. A full month prints like "01/jan a
                    // 31/jan", 15 characters, within the 16 stored for Periodo_Fiscal; null dates
                    // leave just the " a " between them.
                    const auto diaMes = [](const TField &f) {
                        return f.IsNull() ? QString() : format::formatDateTime(u"dd/mmm", std::floor(f.AsDateTime()));
                    };
                    // Starts from the accountant's fields and adds the identification fields. The
                    // two sets of keys do not overlap, so neither replaces a value of the other.
                    i.Campos = contador;
                    i.Campos.insert(identificacao_giam::TCampos{{QStringLiteral("Exercicio"), i.Inicio.isValid() ? QString::number(i.Inicio.year()) : QString()},
                                     {QStringLiteral("Documento_Substituto"), inteiro(t("T101_COD_FIN"))},
                                     {QStringLiteral("Com_Movimento"), comMovimento.isNull() ? QString() : tiraEspacos(comMovimento.toText())},
                                     {QStringLiteral("Insc_Estadual"), t("T101_IE")},
                                     {QStringLiteral("CNPJ_MF"), t("T101_CNPJ")},
                                     {QStringLiteral("CPF_MF"), t("T101_CPF")},
                                     {QStringLiteral("Insc_Municipal"), t("T101_IM")},
                                     {QStringLiteral("Insc_Suframa"), t("T101_SUFRAMA")},
                                     {QStringLiteral("Municipio"), nomeMunicipio(t("T101_COD_MUN"))},
                                     {QStringLiteral("UF"), t("T101_UF")},
                                     {QStringLiteral("Endereco"), t("T101_END")},
                                     {QStringLiteral("Complemento"), t("T101_COMPL")},
                                     {QStringLiteral("Bairro"), t("T101_BAIRRO")},
                                     {QStringLiteral("Caixa_Postal"), inteiro(t("T101_CP"))},
                                     {QStringLiteral("CEP"), t("T101_CEP")},
                                     {QStringLiteral("Telefone"), t("T101_FONE")},
                                     {QStringLiteral("E_Mail"), t("T101_EMAIL")},
                                     {QStringLiteral("Fax"), t("T101_FAX")},
                                     {QStringLiteral("Nome_Resp"), t("T101_NOME_RESP")},
                                     {QStringLiteral("CPF_Resp"), t("T101_CPF_RESP")},
                                     {QStringLiteral("Perfil_Dados"), t("T101_IND_ED")},
                                     {QStringLiteral("Perfil_Escrituracao"), t("T101_PRF_ICMS")},
                                     {QStringLiteral("Perfil_Contabilidade"), t("T101_IND_EC")},
                                     {QStringLiteral("Perfil_ISS"), t("T101_IND_ISS")},
                                     {QStringLiteral("Perfil_ICMS"), t("T101_IND_ICMS")},
                                     {QStringLiteral("Perfil_IPI"), t("T101_IND_IPI")},
                                     {QStringLiteral("Perfil_Subst"), t("T101_IND_ST")},
                                     {QStringLiteral("Perfil_RI"), t("T101_IND_RI")},
                                     {QStringLiteral("Perfil_RIDF"), t("T101_PRF_RIDF")},
                                     {QStringLiteral("Perfil_RUDF"), t("T101_PRF_RUDF")},
                                     {QStringLiteral("Perfil_LMC"), t("T101_PRF_LMC")},
                                     {QStringLiteral("Perfil_RV"), t("T101_PRF_RV")},
                                     {QStringLiteral("Nome_Contribuinte"), t("T101_NOME_EMPR")},
                                     {QStringLiteral("Periodo_Fiscal"), diaMes(ini) + QStringLiteral(" a ") + diaMes(fim)},
                                     {QStringLiteral("Numero"), t("T101_NUM")}});
                });

    const int total = int(idents.size());
    for (int k = 0; k < total; ++k) {
        TIdentificacao &i = idents[size_t(k)];
        // With several rows the last one that has a start date decides the month figures. A start
        // in February of a leap year gives 29 days and month 2; a row without a date leaves the
        // earlier figures in place.
        if (i.Inicio.isValid()) {
            Qtde_Dias_Mes = i.Inicio.daysInMonth();
            Mes = quint16(i.Inicio.month());
            Ano = quint16(i.Inicio.year());
        }
        // Must come before the copy below, because the markers are written into the same map that
        // the copy reads.
        CarregaMarcadoresConteudo(i.Campos, i.Sequencial, i.IndGef);
        TLinhaIdentificacaoGiam &l = m_linhas->Append();
        // Numbers the rows from 1 in reading order; this is not the T001_SEQUENCIAL of the table.
        l.Sequencial = k + 1;
        l.Tipo = tipo_linha::Dado;
        // Each text is cut to its width here: a municipality name of 70 characters keeps its first
        // 60. A key missing from the map gives an empty member.
        for (const TCampoTexto &c : camposTexto())
            l.*c.Membro = i.Campos.value(QLatin1String(c.Nome)).left(c.Largura);
        if (m_livro.OnAndamento)
            m_livro.OnAndamento(QStringLiteral("Identificação"), QStringLiteral("Processando registro : %1").arg(k + 1), k + 1, total);
        // Checked after each stored row. The exception leaves the rows read so far in m_linhas and
        // m_preparadas false, so another run has to start from the reset above.
        if (m_livro.Cancelado && m_livro.Cancelado())
            throw ERelatorioCancelado();
    }
    // Takes the last row because the guide has one barcode text however many rows there are.
    // Without rows the text stays empty from the reset.
    if (!m_linhas->Linhas.empty())
        MontaTextoCodigoDeBarras(m_linhas->Linhas.back());

    // The sheets that follow, once, from the same moment of the database.
    if (m_livro.OnAndamento)
        m_livro.OnAndamento(QStringLiteral("Folhas da guia"), QString(), 0, 0);
    // Needs the finished barcode text and month figures, so it cannot move above the loop.
    m_folhas.prepara(TextoParaCodigoDeBarras, Qtde_Dias_Mes, Mes, Ano);
    m_preparadas = true;
}

// Adds the markers and document totals to one row's fields. Apart from the benefit query, which
// uses pSequencial, and pIndGef, the inputs belong to the period, so the rows of one period differ
// in the three obligation markers at most.
void TGuiaGIAM::CarregaMarcadoresConteudo(identificacao_giam::TCampos &pLinha, int pSequencial, int pIndGef)
{
    TDM &dm = *m_dm;
    trabalho::TComando sql(dm.sqlCon);
    const FbValue movimento(dm.MovimentoAberto());
    const trabalho::Parametros periodo{{"Movimento", movimento}};
    const auto existe = [&](const QString &pSql, trabalho::Parametros pParametros) { return sql.existe(pSql, std::move(pParametros)); };
    // Sums come back in cents, with null as zero, whatever the scale of the column.
    const auto soma = [&](const QString &pSql, trabalho::Parametros pParametros) { return centavos(sql.valor(pSql, std::move(pParametros))); };

    // Shared by two markers: operation 0 answers for Escrituracao_RE and operation 1 for
    // Escrituracao_RS. The document counts further down use the same two values.
    const QString documentos =
        QStringLiteral("select first 1 T000_MOVIMENTO from T502_GIEFDOCUMENTO where (T502_IND_OPER = :Operacao) and (T000_MOVIMENTO = :Movimento)");
    pLinha.insert(QStringLiteral("Escrituracao_RE"), umZero(existe(documentos, {{"Operacao", FbValue(0)}, {"Movimento", movimento}})));
    pLinha.insert(QStringLiteral("Escrituracao_MR-ECF"),
                  umZero(existe(QStringLiteral("select first 1 T000_MOVIMENTO from T503_GIEFCUPOMREGISTRADO where (T000_MOVIMENTO = :Movimento)"),
                                periodo)));
    pLinha.insert(QStringLiteral("Escrituracao_RS"), umZero(existe(documentos, {{"Operacao", FbValue(1)}, {"Movimento", movimento}})));

    // The balance of the apuração counts when one of the amounts of its first row is positive.
    QStringList saldos;
    // Pads the number to two digits to match the column names: 3 gives "(T519_VL_03 > 0)" and 22
    // gives "(T519_VL_22 > 0)".
    for (int i = 1; i <= 22; ++i)
        saldos << QStringLiteral("(T519_VL_%1 > 0)").arg(i, 2, 10, QLatin1Char('0'));
    // Column 99 lies outside the run from 01 to 22 and is appended by itself.
    saldos << QStringLiteral("(T519_VL_99 > 0)");
    bool raicms = false, primeira = true;
    // A null amount compares as unknown and does not satisfy the condition, so it needs no
    // coalesce: the case yields 1 when some other amount is positive and 0 otherwise.
    sql.linhas(QStringLiteral("select case when %1 then 1 else 0 end as POSITIVO from T519_GIEFICMSSALDOAPURACAO where (T000_MOVIMENTO = :Movimento) "
                              "order by T001_SEQUENCIAL")
                   .arg(saldos.join(QStringLiteral(" or "))),
               periodo, [&](const TDataSet &ds) {
                   // Later rows are passed over even if they hold positive amounts. Without a row
                   // the marker stays false.
                   if (!primeira)
                       return;
                   primeira = false;
                   raicms = ds.FieldByName(QStringLiteral("POSITIVO")).AsInteger() == 1;
               });
    pLinha.insert(QStringLiteral("Perfil_RAICMS"), umZero(raicms));

    // The sequence in the filter ties the benefit to this identification row; a benefit recorded
    // under another sequence does not count.
    const bool beneficio = existe(QStringLiteral("select first 1 T000_MOVIMENTO from T107_BENEFICIOFISCAL where (T000_MOVIMENTO = :Movimento) and "
                                                 "(T001_SEQUENCIAL = :Sequencial) and (T107_COD_BF_ICMS = :Beneficio)"),
                                  {{"Movimento", movimento}, {"Sequencial", FbValue(pSequencial)}, {"Beneficio", FbValue(kBeneficioGiaf)}});
    const FbValue giaf =
        sql.valor(QStringLiteral("select first 1 T811_IND_GIAF from T811_QAF where (T000_MOVIMENTO = :Movimento) order by T001_SEQUENCIAL"), periodo);
    const bool interestadual =
        existe(QStringLiteral("select first 1 T000_MOVIMENTO from T520_GIEFICMSINTERESTADUALES where (T000_MOVIMENTO = :Movimento)"), periodo);
    // Without an application context the letter is a null character, and the markers are still
    // worked out from the other inputs.
    const QChar letra = dm.ContextoAplicacao() ? dm.ContextoAplicacao()->DadosMovimento().Obrigatoriedade : QChar();
    // The three markers are decided together from the obligation letter, the benefit, the two
    // indicators and the interstate entries. A null T811_IND_GIAF enters as 0.
    const identificacao_giam::TMarcadoresObrigacao m =
        identificacao_giam::marcadoresObrigacao(QString(letra), beneficio, giaf.isNull() ? 0 : int(giaf.toInt64()), pIndGef, interestadual);
    pLinha.insert(QStringLiteral("Escrituracao_GIAM"), m.GIAM);
    pLinha.insert(QStringLiteral("Escrituracao_Giaf"), m.Giaf);
    pLinha.insert(QStringLiteral("Escrituracao_Gia"), m.Gia);

    const QString qtdDocumentos =
        QStringLiteral("select sum(T502_QTD_DOC) from T502_GIEFDOCUMENTO where (T502_IND_OPER = :Operacao) and (T000_MOVIMENTO = :Movimento)");
    // soma returns hundredths, so 37 documents arrive as 3700 and the division restores 37.
    // Removing it would print a hundred times the count.
    pLinha.insert(QStringLiteral("Doc_Entrada"), QString::number(soma(qtdDocumentos, {{"Operacao", FbValue(0)}, {"Movimento", movimento}}) / 100));
    pLinha.insert(QStringLiteral("Doc_Saida"), QString::number(soma(qtdDocumentos, {{"Operacao", FbValue(1)}, {"Movimento", movimento}}) / 100));
    pLinha.insert(QStringLiteral("CF_Emitido"),
                  QString::number(soma(QStringLiteral("select sum(T503_QTD_DOC) from T503_GIEFCUPOMREGISTRADO where (T000_MOVIMENTO = :Movimento)"),
                                       periodo) /
                                  100));
    // Stays in cents here, unlike the counts above, because this is an amount and
    // textoValorAdicionado receives it undivided.
    pLinha.insert(QStringLiteral("ValorAdicionado"),
                  identificacao_giam::textoValorAdicionado(
                      soma(QStringLiteral("select sum(T803_VL_AD_MUN) from T803_QVADETALHAMENTOMUNICIPIO where (T000_MOVIMENTO = :Movimento)"), periodo)));

    const FbValue centr = sql.valor(
        QStringLiteral("select first 1 T106_IND_CENTR from T106_ESCRITURACAOCENTRALIZADA where (T000_MOVIMENTO = :Movimento) order by T001_SEQUENCIAL"),
        periodo);
    // The value 1 alone sets the marker; null or another number gives "0".
    pLinha.insert(QStringLiteral("Escrituracao_Centralizada"), umZero(!centr.isNull() && centr.toInt64() == 1));
    // The coalesce on each column matters: in SQL one null term makes the whole addition null, and
    // that row would then drop out of the sum.
    pLinha.insert(QStringLiteral("Aquisicao_Bens"),
                  umZero(soma(QStringLiteral("select sum(coalesce(T806_VL_EEL, 0) + coalesce(T806_VL_COM, 0) + coalesce(T806_VL_ATV, 0) + "
                                             "coalesce(T806_VL_OUT, 0)) from T806_QABAQUISICAOBEM where (T000_MOVIMENTO = :Movimento)"),
                              periodo) > 0));
    // Set by a total above zero; a zero or negative total, or no rows, gives "0".
    pLinha.insert(QStringLiteral("Controle_Cred_Acum"),
                  umZero(soma(QStringLiteral("select sum(T807_VL_SLD) from T807_QCCCREDITOACUMULADO where (T000_MOVIMENTO = :Movimento)"), periodo) > 0));
    pLinha.insert(QStringLiteral("Valores_Tipo_Consumo"),
                  umZero(soma(QStringLiteral("select sum(T826_VL_OUT_ICMS) from T826_QVCVALOR where (T000_MOVIMENTO = :Movimento)"), periodo) > 0));
}

// Turns a stored row back into the map that the label routine expects. The values are the cut
// texts, and pLinha must be a valid index, as it is not checked here.
identificacao_giam::TCampos TGuiaGIAM::campos(int pLinha) const
{
    identificacao_giam::TCampos c;
    const TLinhaIdentificacaoGiam &l = m_linhas->Linhas[size_t(pLinha)];
    for (const TCampoTexto &k : camposTexto())
        c.insert(QLatin1String(k.Nome), l.*k.Membro);
    return c;
}

// Works from the stored row, so the barcode text is built from the cut texts and not from the
// longer ones in the database.
void TGuiaGIAM::MontaTextoCodigoDeBarras(const TLinhaIdentificacaoGiam &pLinha)
{
    identificacao_giam::TCampos c;
    for (const TCampoTexto &k : camposTexto())
        c.insert(QLatin1String(k.Nome), pLinha.*k.Membro);
    TextoParaCodigoDeBarras = identificacao_giam::MontaTextoCodigoDeBarras(c);
}

// Replays the rows from the start on each call: for row 2 it applies rows 0, 1 and 2 in turn, so
// the result does not depend on which row was drawn before. Rows of another type are passed over,
// and an index beyond the end stops at the last row.
identificacao_giam::TRotulos TGuiaGIAM::rotulos(int pLinha) const
{
    // Each row starts from the labels the previous row left.
    identificacao_giam::TRotulos r;
    for (int i = 0; i <= pLinha && i < m_linhas->RecordCount(); ++i)
        if (m_linhas->Linhas[size_t(i)].Tipo == tipo_linha::Dado)
            identificacao_giam::aplicaRotulos(r, campos(i));
    return r;
}

// Chooses the notice for the footer of the identification sheet. Before the following sheets are
// prepared, or when FlagDividirGIAM is set, it is the book's notice; otherwise those sheets supply
// it.
QString TGuiaGIAM::AvisoIdentificacao() const
{
    if (!m_preparadas)
        return m_livro.AvisoValores();
    return m_folhas.Execucao().FlagDividirGIAM ? m_livro.AvisoValores() : m_folhas.ValoresExprIdentificacao();
}

// ---- the identification sheet ---------------------------------------------------------------------

void TGuiaGIAM::montaRelatorio(TRelatorio &r)
{
    // Rows and footer texts must exist before the height can be measured below, so an unprepared
    // book is refused.
    if (!m_livro.Preparado())
        throw ERelatorio(QStringLiteral("O livro não foi preparado."));
    // The identification sheet has no payload: its footer shows no placeholder either.
    m_livro.RodapedoRelatorio().setCodBarraFicticio(false);
    r.Titulo = kRelatorio;
    r.Orientacao = QPageLayout::Portrait;
    r.Unidade = TUnidade::Milimetro;
    // Side margins of 15 leave 180 on a page 210 wide. desenhaDetalhe assumes that same 180 when
    // it measures, so the two must change together.
    r.MargensMm = QMarginsF(15, 17, 15, 17);
    r.Paginacao = TRelatorio::TPaginacao::Fluxo;
    r.PaginasEspelhadas = false;
    int linhas = 0;
    double altura = 0;
    // Measuring pass: with a null band desenhaDetalhe draws nothing and returns the height it
    // would take. The tallest row sets the band height, and rows that are not data are left out of
    // both figures.
    for (int i = 0; i < m_linhas->RecordCount(); ++i)
        if (m_linhas->Linhas[size_t(i)].Tipo == tipo_linha::Dado) {
            ++linhas;
            altura = std::max(altura, desenhaDetalhe(nullptr, i));
        }
    r.QuantidadeLinhas = linhas;
    r.CabecalhoPagina = {kAlturaCabecalho, [this](TDesenhoBanda &d, int) { desenhaCabecalho(d); }};
    // The report's line number is used directly as an index into m_linhas, so the data rows must
    // come before any other kind. The callbacks capture this, so the guide must outlive the
    // report.
    r.Detalhe = {altura, [this](TDesenhoBanda &d, int i) { desenhaDetalhe(&d, i); }};
    r.RodapePagina = {kAlturaRodape, [this](TDesenhoBanda &d, int) { desenhaRodape(d); }};
    // The same 100 by 16 as the box in desenhaRodape; change both together.
    r.CaixaSimbolo = QSizeF(100, 16);
    const TRodapeRelatorio *rodape = &m_livro.RodapedoRelatorio();
    // The page number is ignored and payload 0 is asked for each time. No payload becomes an empty
    // byte array.
    r.Simbolo = [rodape](int) {
        const std::optional<QString> s = rodape->ProcessaCodigoBarraDaOrdem(0);
        return s ? s->toLatin1() : QByteArray();
    };
}

// Puts the identification sheet first and lets m_folhas add its own after it. The composite stores
// the address of pIdentificacao, so that report has to outlive it.
void TGuiaGIAM::compoe(TRelatorioComposto &pComposto, TRelatorio &pIdentificacao)
{
    pComposto.Relatorios.clear();
    pIdentificacao.Composto = &pComposto;
    pComposto.Relatorios.push_back(&pIdentificacao);
    m_folhas.compoe(pComposto);
}

void TGuiaGIAM::desenhaCabecalho(TDesenhoBanda &d) const
{
    const TRodapeRelatorio &r = m_livro.RodapedoRelatorio();
    const double w = d.largura();
    d.retangulo(0, 0, w, kAlturaCabecalho - 2, 2);
    // The state's emblem.
    d.retangulo(2, 2, 18, 18, 1);
    d.texto(23, 3, 80, 5, QStringLiteral("ESTADO DE DRAVONIA"), kEsquerda, kTexto, kUmaLinha);
    d.texto(23, 8, 80, 5, QStringLiteral("VESMARQUE"), kEsquerda, kTexto, kUmaLinha);
    d.texto(23, 13, 80, 5, QStringLiteral("INFORMAÇÕES ECONÔMICO-FISCAIS"), kEsquerda, kNegrito, kUmaLinha);
    // The addresses of the five footer texts are collected so that one loop can draw them. Steps
    // of 3.7 from 1.5 put the fifth line between 16.3 and 20, inside the 22 high frame.
    const QString *linhas[] = {&r.Linha01(), &r.Linha02(), &r.Linha03(), &r.Linha04(), &r.Linha05()};
    for (int i = 0; i < 5; ++i)
        d.texto(w - 92, 1.5 + i * 3.7, 90, 3.7, *linhas[i], Qt::AlignRight | Qt::AlignVCenter, TFonte{TFace::Fixa, 7, false}, kUmaLinha);
}

// One routine both measures and draws, which keeps the band height equal to what is printed.
// Anything added here must move x and y in both cases and touch d only when it is not null.
double TGuiaGIAM::desenhaDetalhe(TDesenhoBanda *d, int pLinha) const
{
    using namespace identificacao_giam;
    const TLinhaIdentificacaoGiam &l = m_linhas->Linhas[size_t(pLinha)];
    const TRotulos rot = rotulos(pLinha);
    // The 180 stands in for the band width while measuring. If it differed from the real width,
    // lines would wrap differently and the measured height would not fit.
    const double w = d ? d->largura() : 180;
    // x at zero means that the current line is still empty; quebra, secao and par rely on this.
    double y = 1, x = 0;

    // Advances y but does not look at x, so it suits the headings before the first pair and not a
    // line already begun.
    const auto centro = [&](const QString &t, double pPontos) {
        if (d)
            d->texto(0, y, w, kLinha + 1, t, Qt::AlignHCenter | Qt::AlignVCenter, TFonte{TFace::Fixa, pPontos, true}, kUmaLinha);
        y += kLinha + 1;
    };
    // Ends a line in progress first; otherwise the rule and title would be drawn over its pairs.
    const auto secao = [&](const QString &t) {
        if (x > 0)
            y += kLinha;
        x = 0;
        y += 1;
        if (d) {
            d->linha(0, y, w, y);
            d->texto(0, y + 0.3, w, kLinha, t, kEsquerda, kNegrito, kUmaLinha);
        }
        y += kLinha + 0.3;
    };
    // Does nothing on an empty line, so two calls in a row do not leave a blank line.
    const auto quebra = [&] {
        if (x > 0)
            y += kLinha;
        x = 0;
    };
    // A caption and its value, from left to right; a pair that does not fit goes to the next line.
    const auto par = [&](const QString &pRotulo, const QString &pValor, int pCaracteres, bool pNegrito = false,
                         Qt::Alignment pAlinhamento = kEsquerda) {
        // A millimetre beyond the characters' widths: the glyphs as drawn run a little past them.
        const double wr = pRotulo.size() * kCaractere + 1, wv = pCaracteres * kCaractere + 1;
        // Example at width 180: a caption of 11 characters (19.7) and a value of 60 (103) leave x
        // at 125.2 with the gap. The UF pair, 6.1 plus 33.3, ends at 164.6 and stays on the line.
        // The test x > 0 keeps a pair that is too wide from leaving an empty line above it.
        if (x > 0 && x + wr + wv > w)
            quebra();
        if (d) {
            d->texto(x, y, wr, kLinha, pRotulo, kEsquerda, kTexto, kUmaLinha);
            d->texto(x + wr, y, wv, kLinha, pValor, pAlinhamento, pNegrito ? kNegrito : kTexto, kUmaLinha);
        }
        // The 2.5 gap is added after the fit test, so it does not by itself push the last pair of
        // a line down.
        x += wr + wv + 2.5;
    };
    // Box numbers are stored as "0" when empty; this prints them blank.
    const auto semZero = [](const QString &t) { return t == QLatin1String("0") || t == QLatin1String("0,00") ? QString() : t; };

    centro(QStringLiteral("INFORMAÇÕES ECONÔMICO-FISCAIS"), 10);
    centro(QStringLiteral("DADOS CADASTRAIS"), 9);

    secao(QStringLiteral("DOCUMENTO"));
    par(QStringLiteral("EXERCÍCIO: "), l.Exercicio, 4, true);
    par(QStringLiteral("PERÍODO:"), l.Periodo_Fiscal, 16, true);
    par(QStringLiteral("FINALIDADE:"), rot.qrlGuia_Subst, 16, true, Qt::AlignHCenter | Qt::AlignVCenter);
    par(QStringLiteral("CONTEÚDO:"), rot.qrlCom_Movimento, 14, true, Qt::AlignHCenter | Qt::AlignVCenter);

    secao(QStringLiteral("CONTRIBUINTE"));
    par(QStringLiteral("NOME EMPRESARIAL:"), l.Nome_Contribuinte, 60, true);
    quebra();
    QString ie = l.Insc_Estadual;
    // The mask comes from the book and depends on the row. Without one the registration is printed
    // as stored.
    const QString mascaraIE = m_livro.MascaraInscricao(pLinha, m_linhas->Coluna(QStringLiteral("Insc_Estadual")));
    if (!mascaraIE.isEmpty())
        ie = format::formatMaskText(mascaraIE, ie);
    par(QStringLiteral("INSCRIÇÃO ESTADUAL DV:"), ie, 16, true);
    // The caption changes with the number chosen from the CNPJ and CPF, so both come from one
    // call.
    const TNumeroContribuinte numero = numeroContribuinte(l.CNPJ_MF, l.CPF_MF);
    par(numero.Rotulo, numero.Texto, 20, true);
    quebra();
    par(QStringLiteral("INSCRIÇÃO MUNICIPAL:"), l.Insc_Municipal, 14);
    par(QStringLiteral("INSCRIÇÃO SUFRAMA:"), l.Insc_Suframa, 9);
    quebra();
    par(QStringLiteral("MUINICÍPIO:"), l.Municipio, 60);
    par(QStringLiteral("UF:"), l.UF, 19);
    quebra();
    par(QStringLiteral("ENDEREÇO:"), l.Endereco, 40);
    par(QStringLiteral("COMPLEMENTO:"), l.Complemento, 15);
    par(QStringLiteral("Nº:"), l.Numero, 6);
    quebra();
    par(QStringLiteral("BAIRRO: "), l.Bairro, 20);
    par(QStringLiteral("CAIXA POSTAL:"), semZero(l.Caixa_Postal), 10);
    // Masked values get more room than their stored width: 9 for the 8 of the CEP here, and below
    // 14 for the 11 of a CPF and 18 for the 14 of a CNPJ.
    par(QStringLiteral("CEP:"), mascaraCEP(l.CEP), 9);
    par(QStringLiteral("TELEFONE:"), mascaraTelefone(l.Telefone), 13);
    quebra();
    // Up to 100 characters are stored but 70 get room here. That places FAX at 135.4, ending at
    // 166.3, on the same line; room for 100 would push it down.
    par(QStringLiteral("E-MAIL:"), l.E_Mail, 70);
    par(QStringLiteral("FAX:"), mascaraTelefone(l.Fax), 13);

    secao(QStringLiteral("RESPONSÁVEL"));
    par(QStringLiteral("NOME:"), l.Nome_Resp, 40, true);
    par(QStringLiteral("CPF:"), mascaraCPF(l.CPF_Resp), 14, true);

    secao(QStringLiteral("CONTABILISTA"));
    par(QStringLiteral("NOME:"), l.Nome_Cont, 50, true);
    par(QStringLiteral("CPF:"), mascaraCPF(l.CPF_Cont), 14, true);
    quebra();
    par(QStringLiteral("CNPJ:"), mascaraCNPJ(l.CNPJ_Cont), 18);
    par(QStringLiteral("CRC:"), l.CRC_Contador, 10);
    par(QStringLiteral("UF:"), l.UF_Cont, 19);
    quebra();
    par(QStringLiteral("ENDEREÇO:"), l.Endereco_Cont, 44);
    par(QStringLiteral("COMPLEMENTO:"), l.Complemento_Cont, 15);
    par(QStringLiteral("Nº:"), l.Num_Endereco_Cont, 6);
    quebra();
    par(QStringLiteral("BAIRRO:"), l.Bairro_Cont, 20);
    par(QStringLiteral("CAIXA POSTAL:"), semZero(l.Caixa_Postal_Cont), 10);
    par(QStringLiteral("CEP:"), mascaraCEP(l.CEP_Cont), 9);
    par(QStringLiteral("TELEFONE:"), mascaraTelefone(l.Telefone_Contador), 13);
    quebra();
    par(QStringLiteral("E-MAIL:"), l.Email_Cont, 48);
    par(QStringLiteral("FAX:"), mascaraTelefone(l.Fax_Cont), 13);
    // Wraps without a quebra: the e-mail and fax pairs leave x at 131.4, and this pair needs 87
    // more, past the 180 available.
    par(QStringLiteral("MUNICÍPIO:"), l.Municipio_Cont, 40);

    secao(QStringLiteral("PERFIL E MARCADORES"));
    par(QStringLiteral("DADOS:"), rot.qrlDados, 10);
    par(QStringLiteral("ESCRITURAÇÃO FISCAL:"), rot.qrlEscrituracao, 13);
    par(QStringLiteral("CONTABILIDADE:"), rot.qrlContabilidade, 22);
    quebra();
    par(QStringLiteral("OPERAÇÕES DO ISS:"), rot.qrlISS, 3);
    const char *perfis[] = {"OPERAÇÕES DO ICMS:", "OPERAÇÕES COM ST:", "OPERAÇÕES DO IPI:", "RI:", "RIDF:", "RUDF:", "LMC:", "RV:"};
    // The labels' order: ICMS, IPI, ST, RI, RIDF, RUDF, LMC, RV.
    const int deles[] = {0, 2, 1, 3, 4, 5, 6, 7};
    for (int i = 0; i < 8; ++i) {
        // Breaks before RI, so the ISS pair and the first three profiles share a line and the five
        // short ones follow on the next.
        if (i == 3)
            quebra();
        par(QString::fromUtf8(perfis[i]), rot.Perfis[deles[i]], 3);
    }

    secao(QStringLiteral("CONTEÚDO"));
    // Captions and rot.Escrituracoes are matched by position, so a change of order must be made on
    // both sides.
    const char *conteudo[] = {"RE:", "MR-ECF:", "RS:", "RAICMS:", "GIAM:", "GIAF:", "GIA:"};
    for (int i = 0; i < 7; ++i)
        par(QString::fromUtf8(conteudo[i]), rot.Escrituracoes[i], 3);
    quebra();
    par(QStringLiteral("ENTRADA (DFs):"), rot.lblDocEntrada, 8);
    par(QStringLiteral("SAÍDA (DFs):"), rot.lblDocSaida, 8);
    par(QStringLiteral("SAÍDA (CFs):"), rot.lblCFEmitidos, 8);
    quebra();
    par(QStringLiteral("VALOR ADICIONADO (IPM):"), rot.lblValorAdicionado, 24);
    quebra();
    // Goods, accumulated credit, consumption, centralised bookkeeping.
    const char *controles[] = {"BENS P/ USO/CONSUMO/ATIVO: ", "CRÉDITO ACUMULADO:", "CONSUMO CONTINUADO:", "ESCRITURAÇÃO CENTRALIZADA:"};
    // The centralised bookkeeping label is stored first but printed last: position 0 reads
    // Controles[1] and position 3 reads Controles[0].
    const int ordem[] = {1, 2, 3, 0};
    for (int i = 0; i < 4; ++i)
        par(QString::fromUtf8(controles[i]), rot.Controles[ordem[i]], 3);
    // Closes the last line so that its height is included in the returned value.
    quebra();
    return y + 1;
}

// Draws the notice and period data on the left and the symbol box with the hash on the right. It
// reads the book's footer object, so that must be filled before printing.
void TGuiaGIAM::desenhaRodape(TDesenhoBanda &d) const
{
    const TRodapeRelatorio &r = m_livro.RodapedoRelatorio();
    const double w = d.largura();
    d.retangulo(0, 0, w, kAlturaRodape - 1, 2);
    d.texto(2, 1, 70, 4, AvisoIdentificacao(), kEsquerda, TFonte{TFace::Fixa, 7, true}, TEstiloTexto{false, false, 0});
    const auto campo = [&](double y, const QString &rotulo, const QString &valor) {
        d.texto(2, y, 22, 4, rotulo, kEsquerda, kTexto, kUmaLinha);
        d.texto(24, y, 46, 4, valor, kEsquerda, kNegrito, kUmaLinha);
    };
    campo(6, QStringLiteral("EXERCÍCIO:"), r.Exercicio());
    campo(11, QStringLiteral("PERÍODO  :"), r.Periodo());
    campo(16, m_livro.RotuloLivro, r.Livro());
    campo(21, QStringLiteral("FOLHA    :"), kFolha);
    // Right-aligns the 100 wide box with 2 to spare. At a width of 180 it starts at 78, clear of
    // the left column, which ends at 70.
    const double xs = w - 102;
    // Either flag reserves the symbol; the payload itself comes from the Simbolo callback set in
    // montaRelatorio.
    if (r.ShowqimPDF() || r.ShowbcodRelatorio())
        d.simbolo(xs, 3, 100, 16);
    // Uses the same box as the symbol, so the two would overlap if both conditions held.
    if (r.ShowDocSemValorFiscal())
        d.texto(xs, 3, 100, 16, r.DocSemValorFiscal(), Qt::AlignCenter, kNegrito);
    d.texto(xs, 21, 100, 4, r.Hash(), kEsquerda, TFonte{TFace::Fixa, 6, false}, kUmaLinha);
}

} // namespace tavir
