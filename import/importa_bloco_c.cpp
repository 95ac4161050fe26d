/*
 * Turns the block C records of an import into database rows as they arrive, one numbered record at
 * a time. PreparaTabelasImportacao must run first: it picks the adding or the plain road and hangs
 * callbacks on the table entries, which fill the parameters of one reused statement per table. The
 * record dispatcher then checks that the parent row is current, runs the record and marks its row
 * current. Items, coupons and coupon items are held back as a pointer, a line and complement flags
 * until a later record forces their write. On the adding road, items are also classified against
 * the incentive registries, whose lookup object is created on first need.
 */
#include "import/importa_bloco_c.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "import/apoio_importacao.h"
#include "import/controle_transacao.h"
#include "import/valores_cadastro.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/sql_connection.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "rules/interface_registro.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tavir {

namespace {

// These ids select the application defaults of an absent complement and name the record when a
// held-back row fails.
const QString kC300 = QStringLiteral("C300");
const QString kC305 = QStringLiteral("C305");
const QString kC310 = QStringLiteral("C310");
const QString kC600 = QStringLiteral("C600");
const QString kC605 = QStringLiteral("C605");
const QString kC610 = QStringLiteral("C610");
const QString kC615 = QStringLiteral("C615");
const QString kSim = QStringLiteral("S");
const QString kNao = QStringLiteral("N");
// The direction test compares with this value alone, so an empty or unexpected IND_OPER counts as
// an exit.
const QString kEntrada = QStringLiteral("0");

// Imports (entries under benefit 3).
constexpr std::array<int, 13> kListaR{3101, 3102, 3126, 3127, 3128, 3201, 3202, 3503, 3551, 3553, 3556, 3930, 3949};
// Exits under benefits 1 and 3.
constexpr std::array<int, 178> kListaS{
    5101, 5102, 5103, 5104, 5105, 5106, 5109, 5110, 5111, 5112, 5113, 5114, 5115, 5116, 5117, 5118, 5119, 5120,
    5122, 5123, 5124, 5125, 5151, 5152, 5155, 5156, 5201, 5202, 5208, 5209, 5210, 5401, 5402, 5403, 5405, 5408,
    5409, 5410, 5411, 5412, 5413, 5414, 5415, 5501, 5502, 5503, 5504, 5505, 5551, 5552, 5553, 5554, 5555, 5556,
    5557, 5601, 5602, 5603, 5605, 5606, 5901, 5902, 5903, 5904, 5905, 5906, 5907, 5908, 5909, 5910, 5911, 5912,
    5913, 5914, 5915, 5916, 5917, 5918, 5919, 5920, 5921, 5922, 5923, 5924, 5925, 5926, 5927, 5928, 5929, 5934,
    5949, 6101, 6102, 6103, 6104, 6105, 6106, 6107, 6108, 6109, 6110, 6111, 6112, 6113, 6114, 6115, 6116, 6117,
    6118, 6119, 6120, 6122, 6123, 6124, 6125, 6151, 6152, 6155, 6156, 6201, 6202, 6208, 6209, 6210, 6401, 6402,
    6403, 6404, 6408, 6409, 6410, 6411, 6412, 6413, 6414, 6415, 6501, 6502, 6503, 6504, 6505, 6551, 6552, 6553,
    6554, 6555, 6556, 6557, 6603, 6901, 6902, 6903, 6904, 6905, 6906, 6907, 6908, 6909, 6910, 6911, 6912, 6913,
    6914, 6915, 6916, 6917, 6918, 6919, 6920, 6921, 6922, 6923, 6924, 6925, 6929, 6931, 6934, 6949};
// Exports (exits under benefit 1 only).
constexpr std::array<int, 15> kListaX{7101, 7102, 7105, 7106, 7127, 7201, 7202, 7210, 7211, 7501, 7551, 7553, 7556, 7930, 7949};
// Interstate exits that benefit 4 leaves out.
constexpr std::array<int, 104> kListaT{
    6107, 6108, 6124, 6125, 6153, 6201, 6202, 6205, 6206, 6207, 6208, 6209, 6210, 6251, 6252, 6253, 6254, 6255,
    6256, 6257, 6258, 6301, 6302, 6303, 6304, 6305, 6306, 6307, 6351, 6352, 6353, 6354, 6355, 6356, 6357, 6359,
    6360, 6404, 6410, 6411, 6412, 6413, 6414, 6415, 6501, 6502, 6503, 6504, 6505, 6551, 6552, 6553, 6554, 6555,
    6556, 6557, 6603, 6651, 6652, 6653, 6654, 6655, 6656, 6657, 6658, 6659, 6660, 6661, 6662, 6663, 6664, 6665,
    6666, 6667, 6901, 6902, 6903, 6904, 6905, 6906, 6907, 6908, 6909, 6910, 6911, 6912, 6913, 6914, 6915, 6916,
    6917, 6918, 6919, 6920, 6921, 6922, 6923, 6924, 6925, 6929, 6931, 6932, 6933, 6934};

// Strictly ascending means that a repeated code fails as well as a misplaced one. A list with
// fewer than two codes passes, since the loop starts at the second.
constexpr bool ordenada(const auto &lista)
{
    for (std::size_t i = 1; i < lista.size(); ++i)
        if (lista[i - 1] >= lista[i])
            return false;
    return true;
}
// The binary search in naLista gives wrong answers on an unsorted list, so a code added out of
// place, such as 5103 before 5102, stops the build here.
static_assert(ordenada(kListaR) && ordenada(kListaS) && ordenada(kListaX) && ordenada(kListaT));

// A CFOP is in a list only when it is one of its codes as a whole: four digits, nothing else.
template <std::size_t N>
bool naLista(const std::array<int, N> &lista, const QString &cfop)
{
    // An empty CFOP or one with punctuation, such as "5.102" with its five characters, belongs to
    // no list.
    if (cfop.size() != 4)
        return false;
    // The digits build the number from the left: "5102" gives 5, 51, 510 and then 5102, which four
    // digits cannot overflow.
    int n = 0;
    for (const QChar c : cfop) {
        if (c < u'0' || c > u'9')
            return false;
        n = n * 10 + (c.unicode() - u'0');
    }
    return std::binary_search(lista.begin(), lista.end(), n);
}

} // namespace

// --- TRegistrosIncentivo -------------------------------------------------------------------------

TRegistrosIncentivo::TRegistrosIncentivo(TSQLConnection &pConexao, int pMovimento, QString pCNPJ_MF)
    : m_conexao(pConexao), m_movimento(pMovimento), m_cnpj(std::move(pCNPJ_MF))
{
}

// Defined here because the header only forward-declares FbStatement, and destroying the unique_ptr
// members needs the complete type.
TRegistrosIncentivo::~TRegistrosIncentivo() = default;

// Runs one prepared select per item code and reads at most one row. When it returns false the two
// output arguments are left as the caller had them, so the caller must set its own values for an
// unregistered item.
bool TRegistrosIncentivo::busca(const QString &pCod_Item, int &pInd_ap, int &pInd_bf)
{
    // The registries' key order decides which row an item registered more than once takes.
    static const QString sql = QStringLiteral(
        "select T832_.T832_IND_AP, T831_.T831_IND_BF from T829_QAFITEMINCENTIVADO T829_ "
        "join T832_QAFSUBAPURACAOBENEFICIO T832_ on T832_.T000_MOVIMENTO = T829_.T000_MOVIMENTO "
        "and T832_.T001_SEQUENCIAL = T829_.T001_SEQUENCIAL and T832_.T002_1_INCREMENTO = T829_.T002_1_INCREMENTO "
        "and T832_.T002_2_INCREMENTO = T829_.T002_2_INCREMENTO "
        "join T831_QAFBENEFICIOFISCAL T831_ on T831_.T000_MOVIMENTO = T832_.T000_MOVIMENTO "
        "and T831_.T001_SEQUENCIAL = T832_.T001_SEQUENCIAL and T831_.T002_1_INCREMENTO = T832_.T002_1_INCREMENTO "
        "where T829_.T000_MOVIMENTO = :MOVIMENTO and T829_.T829_COD_ITEM = :COD_ITEM "
        "order by T831_.T001_SEQUENCIAL, T831_.T002_1_INCREMENTO, T832_.T002_2_INCREMENTO, T829_.T002_3_INCREMENTO "
        "rows 1");
    // The transaction is asked for on every call, while the statement is kept and prepared again
    // only when the connection's attachment is no longer the one it was made on.
    FbTransaction &tr = TransacaoDaImportacao(&m_conexao);
    if (!m_busca || !m_busca->belongsTo(m_conexao.attachment()))
        m_busca = std::make_unique<FbStatement>(tr, sql);
    // Parameters go by position, so these indexes must follow the order of :MOVIMENTO and
    // :COD_ITEM in the SQL text.
    m_busca->setParameter(0, FbValue(m_movimento));
    m_busca->setParameter(1, FbValue(pCod_Item));
    FbResultSet rs = m_busca->openCursor(tr);
    if (!rs.next())
        return false;
    // A null indicator is read as 0, which keeps a registered item without an indicator distinct
    // from the -1 that DefinirItemIncentivado gives to an unregistered one.
    const FbValue ap = rs.value(0);
    const FbValue bf = rs.value(1);
    pInd_ap = ap.isNull() ? 0 : ap.toInt();
    pInd_bf = bf.isNull() ? 0 : bf.toInt();
    return true;
}

// Sets the mark with a direct update on the note's key, reusing its statement in the same way as
// busca. A key that matches no row changes nothing and raises nothing here.
void TRegistrosIncentivo::marcaNota(const FbValue &pMovimento, const FbValue &pSequencial)
{
    static const QString sql = QStringLiteral("update T301_DOCNF set T301_TEM_INCENTIVO = 'S' "
                                              "where T000_MOVIMENTO = :T000_movimento and T001_SEQUENCIAL = :T001_sequencial");
    FbTransaction &tr = TransacaoDaImportacao(&m_conexao);
    if (!m_marca || !m_marca->belongsTo(m_conexao.attachment()))
        m_marca = std::make_unique<FbStatement>(tr, sql);
    m_marca->setParameter(0, pMovimento);
    m_marca->setParameter(1, pSequencial);
    m_marca->execute(tr);
}

// --- TImportaBlocoC ------------------------------------------------------------------------------

// Every failure of a record's row ends the import as that record's (TrataRegistroDoBloco, and
// the items' own line below): its rows may be written behind the reading.
TImportaBlocoC::TImportaBlocoC() { aceitaGravacaoAdiada(); }

TImportaBlocoC::~TImportaBlocoC()
{
    // The lookups belong to block 0.
    LstBinariaObservacoes = nullptr;
    LstBinariaCodParticipantes = nullptr;
    LstBinariaParticipantesCNPJ = nullptr;
}

// A CNPJ set by the caller wins even when it is empty, because the flag is tested and not the
// text. Without it the open period's CNPJ is used, and without a data module or context the result
// is empty.
QString TImportaBlocoC::CNPJContribuinte() const
{
    if (m_cnpjDefinido)
        return m_cnpjContribuinte;
    if (DataModule() && DataModule()->ContextoAplicacao())
        return DataModule()->ContextoAplicacao()->DadosMovimento().CNPJ_MF;
    return QString();
}

TControleTransacao &TImportaBlocoC::transacao() const
{
    return ControleTransacaoDe(*this, QLatin1StringView("C"));
}

// Created when the first note item is classified, with the period and CNPJ of that moment. A CNPJ
// set afterwards does not reach it until PreparaTabelasImportacao drops the object.
TRegistrosIncentivo &TImportaBlocoC::registrosIncentivo()
{
    if (!m_registrosIncentivo) {
        TSQLConnection *conexao = Conexao();
        if (!conexao)
            throw EImportacao(QStringLiteral("Conexão com a base de dados não definida para a importação."));
        m_registrosIncentivo = std::make_unique<TRegistrosIncentivo>(*conexao, Movimento(), CNPJContribuinte());
    }
    return *m_registrosIncentivo;
}

// Resets the state of any earlier run, lets the base rebuild the entries, then attaches this
// block's callbacks to them. Pointers and column positions taken here stay usable only until the
// next preparation.
void TImportaBlocoC::PreparaTabelasImportacao(TInterfaceRegistro &pInterfaceRegistro)
{
    // The waiting rows point into the statement list about to be rebuilt.
    fC300Pendente = fC600Pendente = fC610Pendente = nullptr;
    fExisteC305 = fExisteC310 = fExisteC605 = fExisteC615 = false;
    m_docNF = m_item = m_docNFVC = m_docNFEE = nullptr;
    m_pos = TPosicoes();
    m_registrosIncentivo.reset();

    // The entries looked up below come from this call, so callbacks or positions set before it
    // would be tied to the old list.
    TImportaBlocoGenerico::PreparaTabelasImportacao(pInterfaceRegistro);
    TTabelas &tabelas = pInterfaceRegistro.ContextoValidacao()->Tabelas();
    // Gives null for a table the layout does not have. Each use below tests for it, so such a
    // table simply gets no callback.
    auto entrada = [&](const char *nome) -> TExtTabelaImp * {
        TTabela *t = tabelas.getTabelaByName(QString::fromLatin1(nome));
        return t ? &Entrada(*t) : nullptr;
    };
    // A negative position stands for a column the layout lacks, and the code that translates or
    // marks values skips it.
    auto opcional = [](const TExtTabelaImp &e, const char *campo) {
        return PosicaoColuna(e, QLatin1StringView(campo), TColunaImportacao::Opcional);
    };
    // Positions found this way are later used without a test for a negative value.
    auto obrigatoria = [](const TExtTabelaImp &e, const char *campo) {
        return PosicaoColuna(e, QLatin1StringView(campo), TColunaImportacao::Obrigatoria);
    };
    // Read once, so the statements and callbacks of all the tables follow the same road even if
    // the flag changes later.
    const bool adicionando = ExecutandoAdicionar;
    if ((m_docNF = entrada("DOCNF"))) {
        TTabela &t = m_docNF->Tabela();
        if (adicionando) {
            MontaSqlInsercao(t, *m_docNF, true, nullptr);
            m_docNF->EvPrRe = [this](TTabela &pt, TInterfaceRegistro &ir) { AdicionaDocNF(pt, ir); };
            m_pos.nfCodInfObs = opcional(*m_docNF, "COD_INF_OBS");
            m_pos.nfCodPart = opcional(*m_docNF, "COD_PART");
            m_pos.nfIndOper = obrigatoria(*m_docNF, "IND_OPER");
        } else {
            m_docNF->EvPrRe = [this](TTabela &pt, TInterfaceRegistro &ir) { GravaDocNF(pt, ir); };
        }
        // The conversion and incentive marks are the program's own: a layout that does not keep
        // them imports its notes without them.
        m_pos.nfIndConv = opcional(*m_docNF, "IND_CONV");
        m_pos.nfTemIncentivo = opcional(*m_docNF, "TEM_INCENTIVO");
    }
    if ((m_item = entrada("DOCNFITEM"))) {
        TTabela &t = m_item->Tabela();
        if (adicionando) {
            // Items are matched under their note, so the parent's entry goes into the statement,
            // whereas the document headers pass null.
            MontaSqlInsercao(t, *m_item, true, EntradaPai(t));
            m_item->EvPrRe = [this](TTabela &pt, TInterfaceRegistro &ir) { AdicionaDocNFItem(pt, ir); };
            m_pos.itemCfop = obrigatoria(*m_item, "CFOP");
            m_pos.itemCodItem = obrigatoria(*m_item, "COD_ITEM");
            m_pos.itemIndAp = obrigatoria(*m_item, "IND_AP");
            m_pos.itemIndEsp = obrigatoria(*m_item, "IND_ESP");
        } else {
            // The item callbacks of both roads fill parameters without executing the row; the
            // write comes later from gravaPendente, once the complements are in.
            m_item->EvPrRe = [this](TTabela &pt, TInterfaceRegistro &ir) { PreencheParametrosFilho(pt, ir); };
        }
    }
    // These two tables get a callback of this class only when adding; on the plain road their
    // entries stay as the base prepared them.
    if (adicionando && (m_docNFVC = entrada("DOCNFVC"))) {
        MontaSqlInsercao(m_docNFVC->Tabela(), *m_docNFVC, true, nullptr);
        m_docNFVC->EvPrRe = [this](TTabela &pt, TInterfaceRegistro &ir) { AdicionaDocNFVC(pt, ir); };
        m_pos.vcCodInfObs = opcional(*m_docNFVC, "COD_INF_OBS");
        m_pos.vcIndConv = opcional(*m_docNFVC, "IND_CONV");
    }
    if (adicionando && (m_docNFEE = entrada("DOCNFEE"))) {
        MontaSqlInsercao(m_docNFEE->Tabela(), *m_docNFEE, true, nullptr);
        m_docNFEE->EvPrRe = [this](TTabela &pt, TInterfaceRegistro &ir) { AdicionaDocNFEE(pt, ir); };
        m_pos.eeCodInfObs = opcional(*m_docNFEE, "COD_INF_OBS");
        m_pos.eeCodPart = opcional(*m_docNFEE, "COD_PART");
    }
    // Coupons and their items are only filled here, on both roads, since C605 or C615 may still
    // add to the row before gravaPendente writes it.
    if (TExtTabelaImp *cupom = entrada("DOCCF"))
        cupom->EvPrRe = [this](TTabela &pt, TInterfaceRegistro &ir) { PreencheParametros(pt, ir); };
    if (TExtTabelaImp *itemCupom = entrada("DOCCFITEM"))
        itemCupom->EvPrRe = [this](TTabela &pt, TInterfaceRegistro &ir) { PreencheParametrosFilho(pt, ir); };
    // Comes last because it works on the list that the base preparation has just rebuilt.
    m_correntes.prepara(ListaTabelas());
}

void TImportaBlocoC::TrataRegBlocoC(TInterfaceRegistro &pInterfaceRegistro)
{
    TrataRegistroDoBloco(*this, pInterfaceRegistro, u'C', [&](int pNumero) { trata(pInterfaceRegistro, pNumero); });
}

// Each case decides which held-back rows must be written before the record may touch its own
// statement. For C600, C605, C610, C610, C990 the coupon is written at the first C610, the first
// item at the second C610, and the second item at C990.
void TImportaBlocoC::trata(TInterfaceRegistro &pInterfaceRegistro, int pNumero)
{
    TInterfaceRegistro &ir = pInterfaceRegistro;
    switch (pNumero) {
    case 1:
        AbreBloco(*this, ir, QLatin1StringView("C"));
        return;
    case 20:
    case 550:
    case 700:
        // A document starts once the rows the previous one left waiting are written.
        gravaPendentes(ir);
        transacao().executeTransaction();
        processa(ir, posicaoDoRegistro(ir));
        return;
    case 30:
    case 35:
    case 40:
    case 250:
    case 255:
    case 260:
    case 265:
    case 560:
    case 705:
    case 710:
    case 715:
    case 720:
    case 750:
    case 755:
        processa(ir, posicaoDoRegistro(ir));
        return;
    // The previous item goes first, because both items share one statement and filling it again
    // would overwrite the values still waiting.
    case 300: {
        GravaC300Pendente(ir);
        const int pos = posicaoDoRegistro(ir);
        processa(ir, pos);
        if (pos >= 0) {
            fC300Pendente = &ListaTabelas().getItem(pos);
            // Kept because the write happens while a later line is being read, and a failure must
            // name the item's own line.
            m_linhaC300 = LinhaArquivo();
        }
        return;
    }
    // A complement has no row of its own: it fills parameters of the waiting item, so it needs
    // that item and does not go through the parent check in processa. The flag keeps gravaPendente
    // from replacing its values with defaults.
    case 305:
    case 310:
        exigePendente(ir, fC300Pendente, "C300");
        ProcessaRegistro(ir);
        (pNumero == 305 ? fExisteC305 : fExisteC310) = true;
        return;
    // These records close the item to further complements, so it is written before they are
    // processed.
    case 315:
    case 320:
    case 325:
        GravaC300Pendente(ir);
        processa(ir, posicaoDoRegistro(ir));
        return;
    case 600: {
        gravaPendentes(ir);
        transacao().executeTransaction();
        const int pos = posicaoDoRegistro(ir);
        processa(ir, pos);
        if (pos >= 0) {
            fC600Pendente = &ListaTabelas().getItem(pos);
            m_linhaC600 = LinhaArquivo();
        }
        return;
    }
    case 605:
        exigePendente(ir, fC600Pendente, "C600");
        ProcessaRegistro(ir);
        fExisteC605 = true;
        return;
    // The coupon is written before its first item is processed, and the preceding item before its
    // statement is filled again. As a result a coupon and a coupon item do not wait at the same
    // time.
    case 610: {
        GravaC600Pendente(ir);
        GravaC610Pendente(ir);
        const int pos = posicaoDoRegistro(ir);
        processa(ir, pos);
        if (pos >= 0) {
            fC610Pendente = &ListaTabelas().getItem(pos);
            m_linhaC610 = LinhaArquivo();
        }
        return;
    }
    case 615:
        exigePendente(ir, fC610Pendente, "C610");
        ProcessaRegistro(ir);
        fExisteC615 = true;
        return;
    // The last item or coupon of the block has no following record to push it out, so it is
    // written here, ahead of the commit that must include it.
    case 990:
        gravaPendentes(ir);
        transacao().commitTransaction();
        return;
    default: return;
    }
}

// A negative result means the record has no place in the statement list; processa then ignores it
// and nothing is left waiting.
int TImportaBlocoC::posicaoDoRegistro(TInterfaceRegistro &pInterfaceRegistro)
{
    return TLinhasCorrentes::posicao(pInterfaceRegistro);
}

// A position without a parent passes at once. Otherwise the parent's row must be current, or the
// child would be stored under the wrong document or under none.
void TImportaBlocoC::exigePai(TInterfaceRegistro &pInterfaceRegistro, int pPosicao)
{
    const int pai = m_correntes.pai(pPosicao);
    if (pai < 0 || m_correntes.corrente(pai))
        return;
    // The message names the parent by the id of its table's first record, or by the table name
    // when the table lists no record.
    const TRegistroZET *registroPai = ListaTabelas().getItem(pai).Tabela().getRegistro(0);
    FalhaRegistro(pInterfaceRegistro, QStringLiteral("falta antes dele, no mesmo documento, o registro %1 a que ele pertence.")
                                          .arg(registroPai ? registroPai->Id() : ListaTabelas().getItem(pai).Tabela().Nome));
}

void TImportaBlocoC::exigePendente(TInterfaceRegistro &pInterfaceRegistro, const TExtTabelaImp *pPendente, const char *pIdPai)
{
    if (!pPendente)
        FalhaRegistro(pInterfaceRegistro, QStringLiteral("falta antes dele o registro %1 que ele complementa.")
                                              .arg(QLatin1String(pIdPai)));
}

// The row is marked current only after the record has been processed, so one that raises does not
// become a parent for the records after it.
void TImportaBlocoC::processa(TInterfaceRegistro &pInterfaceRegistro, int pPosicao)
{
    if (pPosicao < 0)
        return;
    exigePai(pInterfaceRegistro, pPosicao);
    ProcessaRegistro(pInterfaceRegistro);
    m_correntes.preenchida(pPosicao);
}

// The coupon comes before the coupon item, keeping the order of parent before child.
void TImportaBlocoC::gravaPendentes(TInterfaceRegistro &pInterfaceRegistro)
{
    GravaC300Pendente(pInterfaceRegistro);
    GravaC600Pendente(pInterfaceRegistro);
    GravaC610Pendente(pInterfaceRegistro);
}

void TImportaBlocoC::GravaC300Pendente(TInterfaceRegistro &pInterfaceRegistro) { gravaPendente(TPendente::C300, pInterfaceRegistro); }

void TImportaBlocoC::GravaC600Pendente(TInterfaceRegistro &pInterfaceRegistro) { gravaPendente(TPendente::C600, pInterfaceRegistro); }

void TImportaBlocoC::GravaC610Pendente(TInterfaceRegistro &pInterfaceRegistro) { gravaPendente(TPendente::C610, pInterfaceRegistro); }

// Takes the waiting row and its flags out of the members, fills absent complements with defaults,
// and executes the statement. With nothing waiting it only clears the flags, so callers may use it
// freely.
void TImportaBlocoC::gravaPendente(TPendente pQual, TInterfaceRegistro &pInterfaceRegistro)
{
    TExtTabelaImp *entrada = nullptr;
    // Coupons and coupon items have a single complement, so for them the second flag stays true
    // and the C310 defaults are not applied.
    bool primeiro = true;
    bool segundo = true;
    qint64 linha = 0;
    const QString *id = nullptr;
    switch (pQual) {
    case TPendente::C300:
        // Reading and clearing in one step also readies the flags for the next item, which must
        // start with no complement seen.
        entrada = std::exchange(fC300Pendente, nullptr);
        primeiro = std::exchange(fExisteC305, false);
        segundo = std::exchange(fExisteC310, false);
        linha = m_linhaC300;
        id = &kC300;
        break;
    case TPendente::C600:
        entrada = std::exchange(fC600Pendente, nullptr);
        primeiro = std::exchange(fExisteC605, false);
        linha = m_linhaC600;
        id = &kC600;
        break;
    case TPendente::C610:
        entrada = std::exchange(fC610Pendente, nullptr);
        primeiro = std::exchange(fExisteC615, false);
        linha = m_linhaC610;
        id = &kC610;
        break;
    }
    // The reference goes before the write: a row that fails is not written again later.
    if (!entrada)
        return;
    try {
        // The statement serves row after row: a complement this row lacks must not keep the
        // previous row's values.
        if (!primeiro)
            AplicaValoresPadraoRegistro(pQual == TPendente::C300 ? kC305 : pQual == TPendente::C600 ? kC605 : kC615,
                                        pInterfaceRegistro);
        // For an item followed by C310 alone, the C305 fields were set to defaults above and the
        // C310 values read from the file are left as they are.
        if (!segundo)
            AplicaValoresPadraoRegistro(kC310, pInterfaceRegistro);
        // An entry prepared for matching goes through the update-or-insert path. The other path is
        // given the waiting row's line and id, because by now the reader is on a later record.
        if (entrada->AtualizaOuInsere())
            ExecutaTabela(entrada->Tabela());
        else
            ExecutaComando(*entrada, linha, *id);
    } catch (const EDatabaseError &e) {
        throw EImportacaoRegistro(linha, *id, e.message());
    }
}

// An empty code is left alone, but for any other code the lookup's answer is stored whatever it
// is, unlike in traduzParticipante.
void TImportaBlocoC::traduzObservacao(TExtTabelaImp &pEntrada, int pPosicao) const
{
    if (!LstBinariaObservacoes || pPosicao < 0)
        return;
    const QString codigo = pEntrada.Valor(pPosicao).toText();
    if (!codigo.isEmpty())
        pEntrada.setValor(pPosicao, FbValue(LstBinariaObservacoes->getValor(codigo)));
}

// When the lookup gives a blank answer, the code from the file stays in the parameter.
void TImportaBlocoC::traduzParticipante(TExtTabelaImp &pEntrada, int pPosicao) const
{
    if (!LstBinariaCodParticipantes || pPosicao < 0)
        return;
    const QString codigo = LstBinariaCodParticipantes->getValor(pEntrada.Valor(pPosicao).toText());
    if (!codigo.trimmed().isEmpty())
        pEntrada.setValor(pPosicao, FbValue(codigo));
}

// The incentive mark starts at "N" for every note written; an item classified later may turn it to
// "S" through marcaNota, so the header has to be written before its items.
void TImportaBlocoC::marcaConversao(TExtTabelaImp &pNota) const
{
    if (m_pos.nfIndConv >= 0)
        pNota.setValor(m_pos.nfIndConv, FbValue(kSim));
    if (m_pos.nfTemIncentivo >= 0)
        pNota.setValor(m_pos.nfTemIncentivo, FbValue(kNao));
}

// Callback of the plain road: codes stay as the file has them, and the marks go in after the
// filling so that they are what gets written.
void TImportaBlocoC::GravaDocNF(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    TExtTabelaImp &e = Entrada(pTabela);
    PreencheParametrosTabela(pTabela, pInterfaceRegistro, nullptr, e);
    marcaConversao(e);
    ExecutaComando(e);
}

// Callback of the adding road. Translation follows the filling because it reads the file's codes
// from the parameters and replaces them in place.
void TImportaBlocoC::AdicionaDocNF(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    TExtTabelaImp &e = Entrada(pTabela);
    PreencheParametrosTabela(pTabela, pInterfaceRegistro, nullptr, e);
    traduzObservacao(e, m_pos.nfCodInfObs);
    traduzParticipante(e, m_pos.nfCodPart);
    marcaConversao(e);
    // A stored note keeps its key, which its children then take.
    ExecutaTabela(pTabela);
}

// Fills the item under its note and, for a C300 under a DOCNF note, adds the incentive indicators.
// The note is marked only for a sub-apuração indicator above 1, so -1, 0 and 1 leave it at "N".
void TImportaBlocoC::AdicionaDocNFItem(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    TExtTabelaImp &e = Entrada(pTabela);
    TExtTabelaImp *nota = EntradaPai(pTabela);
    PreencheParametrosTabela(pTabela, pInterfaceRegistro, nota, e);
    // Other records that fill this same table stop here, and the indicators set by their C300
    // remain in the parameters.
    if (pInterfaceRegistro.IdRegistro() != kC300 || !nota || nota != m_docNF)
        return;
    // The note's participant code was already translated by AdicionaDocNF, which is why this
    // lookup is keyed by the stored code and not by the file's. Without a lookup or column the
    // CNPJ is empty.
    const QString cnpj = LstBinariaParticipantesCNPJ && m_pos.nfCodPart >= 0
                             ? LstBinariaParticipantesCNPJ->getValor(nota->Valor(m_pos.nfCodPart).toText())
                             : QString();
    // The zero in indEsp is what gets stored when the benefit indicator has no rule, for example
    // 2.
    int indAp = 0;
    int indEsp = 0;
    DefinirItemIncentivado(registrosIncentivo(), cnpj, e.Valor(m_pos.itemCfop).toText(), e.Valor(m_pos.itemCodItem).toText(),
                           nota->Valor(m_pos.nfIndOper).toText(), indAp, indEsp);
    e.setValor(m_pos.itemIndAp, FbValue(indAp));
    e.setValor(m_pos.itemIndEsp, FbValue(indEsp));
    // A layout without the incentive mark has no note to mark.
    if (indAp > 1 && m_pos.nfTemIncentivo >= 0)
        DefinirNotaComItemIncentivado(registrosIncentivo(), *nota);
}

// Consumer-sale notes have their observation code translated and the conversion mark set; no
// participant is handled here.
void TImportaBlocoC::AdicionaDocNFVC(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    TExtTabelaImp &e = Entrada(pTabela);
    PreencheParametrosTabela(pTabela, pInterfaceRegistro, nullptr, e);
    traduzObservacao(e, m_pos.vcCodInfObs);
    if (m_pos.vcIndConv >= 0)
        e.setValor(m_pos.vcIndConv, FbValue(kSim));
    ExecutaTabela(pTabela);
}

// Utility notes have both the observation and the participant translated, but receive no
// conversion mark.
void TImportaBlocoC::AdicionaDocNFEE(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    TExtTabelaImp &e = Entrada(pTabela);
    PreencheParametrosTabela(pTabela, pInterfaceRegistro, nullptr, e);
    traduzObservacao(e, m_pos.eeCodInfObs);
    traduzParticipante(e, m_pos.eeCodPart);
    ExecutaTabela(pTabela);
}

// An unregistered item leaves with pInd_ap at -1 and takes benefit 0, which makes its special
// indicator 1.
void TImportaBlocoC::DefinirItemIncentivado(TRegistrosIncentivo &pRegistros, const QString &pCNPJ, const QString &pCFOP,
                                            const QString &pCod_Item, const QString &pInd_Oper, int &pInd_ap, int &pInd_Esp)
{
    int bf = 0;
    if (!pRegistros.busca(pCod_Item, pInd_ap, bf)) {
        pInd_ap = -1;
        bf = 0;
    }
    pInd_Esp = IndicadorEspecial(bf, pCNPJ, pRegistros.CNPJ_MF(), pCFOP, pInd_Oper, pInd_Esp);
}

// Returns 2 when the operation falls under the benefit and 1 when it does not. It depends on its
// arguments alone, so a rule can be checked without a database.
int TImportaBlocoC::IndicadorEspecial(int pInd_bf, const QString &pCNPJ, const QString &pCNPJ_MF, const QString &pCFOP,
                                      const QString &pInd_Oper, int pAtual)
{
    const bool entrada = pInd_Oper == kEntrada;
    switch (pInd_bf) {
    case 0: return 1;
    // The whole condition, direction included, is evaluated before the choice: an exit with 5102
    // or 7101 gives 2, and any entry gives 1.
    case 1: return !entrada && (naLista(kListaS, pCFOP) || naLista(kListaX, pCFOP)) ? 2 : 1;
    // The list depends on the direction: an entry with 3102 or an exit with 5102 gives 2, while an
    // exit with 7101 gives 1 because the export list is not consulted.
    case 3: return (entrada ? naLista(kListaR, pCFOP) : naLista(kListaS, pCFOP)) ? 2 : 1;
    // An entry counts only for CFOP 2152 or 2409 between establishments of one company, whose
    // CNPJs share their first eight digits.
    case 4:
        if (entrada)
            return QStringView(pCNPJ).left(8) == QStringView(pCNPJ_MF).left(8)
                           && (pCFOP == QLatin1String("2152") || pCFOP == QLatin1String("2409"))
                       ? 2
                       : 1;
        // The exclusions are tested before the general rule for codes starting with 6: 6101 is not
        // listed and gives 2, 6107 is listed and gives 1, and 5102 gives 1 for its first digit.
        if (naLista(kListaT, pCFOP))
            return 1;
        return pCFOP.startsWith(QLatin1Char('6')) ? 2 : 1;
    default: return pAtual;
    }
}

// Takes the key from the note's own parameters, so the note must have been executed first for them
// to hold the key of its stored row.
void TImportaBlocoC::DefinirNotaComItemIncentivado(TRegistrosIncentivo &pRegistros, const TExtTabelaImp &pNota)
{
    pRegistros.marcaNota(pNota.Valor(QStringLiteral("T000_MOVIMENTO")), pNota.Valor(QStringLiteral("T001_SEQUENCIAL")));
}

} // namespace tavir
