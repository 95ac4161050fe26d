/*
 * Prepares the GNRE payment guides of the open movement and looks after them once they exist.
 * carrega fills the grid of states that still have a value to pay, alternaSelecao ticks them, and
 * geraLote turns the ticked ones into a batch with one guide each, waiting to be sent. The other
 * methods read the codes stored in LOTE and GUIA to decide what can be done next: download the
 * PDF, correct a value, list the rejection reasons or delete the batch. The settings of a state
 * come through the replaceable reader Configuracao, and row edits go through the shared
 * m_dm.cdsWork, held by a Trabalho guard.
 */
#include "webservices/gnre/guias_gnre.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/tabela_auto_incremento.h"
#include "platform/dataset/client_data_set.h"
#include "platform/errors/errors.h"
#include "platform/format/date_time.h"
#include "platform/outside/outside_settings.h"
#include "platform/paths/app_paths.h"
#include "util/ao_sair.h"
#include "util/trabalho_segundo_plano.h"
#include "webservices/configuracao_uf.h"
#include "webservices/gnre/lote_gnre.h"
#include "webservices/interface_transmissor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace tavir {

namespace {

// Decodes the literal as UTF-8, which keeps the accents of the messages intact.
QString gg(const char *t)
{
    return QString::fromUtf8(t);
}

//! The own state's value: the DA total of the period plus the ST total of the state, each null as
//! 0 (as the states grid shows it). The rows of DA are kept even when the state has no ST row.
const char *const kValorOrigem =
    "(select sum(coalesce(D.T540_VL_TOT_DA, 0) + coalesce(T.TA02_VL_TOT_ST_DEC, 0)) from T540_GIEFSTDADA D "
    "left join TA02_GIEFSTDASTTOTALUF T on T.T000_MOVIMENTO = D.T000_MOVIMENTO and T.TA02_UF = %1 "
    "where D.T000_MOVIMENTO = %2)";
//! Another state's value: its ST total.
const char *const kValorSubstituta =
    "(select sum(coalesce(T.TA02_VL_TOT_ST_DEC, 0)) from TA02_GIEFSTDASTTOTALUF T where T.T000_MOVIMENTO = %2 and "
    "T.TA02_UF = %1)";

// Takes the names as QString because carrega makes them up at run time (P0, P1 and so on).
// Reopening drops the rows held before, so changes must be applied first.
void abre(TClientDataSet &cds, const QString &sql, const std::vector<std::pair<QString, FbValue>> &params)
{
    cds.Close();
    cds.setCommandText(sql);
    for (const auto &[nome, valor] : params)
        cds.ParamByName(nome).setValue(valor);
    cds.Open();
}

// No failed row is tolerated: a single error raises, and the caller's transaction is not
// confirmed.
void aplica(TClientDataSet &cds)
{
    if (cds.ChangeCount() > 0 && cds.ApplyUpdates(0) > 0)
        throw EDatabaseError(QStringLiteral("Erro na atualização de \"%1\"").arg(cds.Name()));
}

// Call it after the last field is set, since the checksum is taken from the row as it is at that
// moment.
void grava(TClientDataSet &cds)
{
    cds.FieldByName(QStringLiteral("CHECKREG")).setAsString(TDM::calcCheck(cds));
    cds.Post();
}

// Both the client dataset and its source are closed before the parameter changes, so that the Open
// fetches the rows of the new movement.
void reabreTrio(TTrioDataSet &t, int pMovimento)
{
    t.cds.Close();
    t.sqlds.Close();
    t.sqlds.ParamByName(QStringLiteral("movimento")).setValue(FbValue(pMovimento));
    t.cds.Open();
}

//! A work dataset with AfterPost off while it is used, closed afterwards.
struct Trabalho
{
    // The handler is copied in the initialiser list, before the body clears it; the destructor
    // needs that copy.
    explicit Trabalho(TClientDataSet &pCds) : cds(pCds), aposGravar(pCds.AfterPost) { cds.AfterPost = nullptr; }
    ~Trabalho()
    {
        // Closed while the handler is still off, and only then is the handler given back.
        cds.Close();
        cds.AfterPost = aposGravar;
    }
    TClientDataSet &cds;
    TDataSet::TDataSetNotifyEvent aposGravar;
};

} // namespace

TGuiasGNRE::TGuiasGNRE(TDM &pDM, TDMConsultasPesquisa &pConsultas) : m_dm(pDM), m_consultas(pConsultas)
{
    // The default reader of a state's settings; replacing this member changes where every method
    // that goes through configuracao() gets them.
    Configuracao = [](const QString &uf) { return TConfiguracaoUF::ObterConfiguracaoUf(uf); };
}

TGuiasGNRE::~TGuiasGNRE() = default;

std::unique_ptr<TConfiguracaoUF> TGuiasGNRE::configuracao(const QString &pUF)
{
    // Still works if the member was emptied, by going to the settings directly.
    return Configuracao ? Configuracao(pUF) : TConfiguracaoUF::ObterConfiguracaoUf(pUF);
}

// Built on the first call and shared afterwards. Its alphabetical order is also the order in which
// ufsDesabilitadas names the states.
const QStringList &TGuiasGNRE::listaUFs()
{
    static const QStringList ufs = {gg("AC"), gg("AL"), gg("AM"), gg("AP"), gg("BA"), gg("CE"), gg("DF"), gg("ES"), gg("GO"),
                                    gg("MA"), gg("MG"), gg("MS"), gg("MT"), gg("PA"), gg("PB"), gg("PE"), gg("PI"), gg("PR"),
                                    gg("RJ"), gg("RN"), gg("RO"), gg("RR"), gg("RS"), gg("SC"), gg("SE"), gg("SP"), gg("TO")};
    return ufs;
}

const QString TGuiasGNRE::kSemEnderecoDownloadGNRE = QStringLiteral(
    "Falha no processo: O endereço de download das guias da GNRE não está configurado. Ele é a chave URLDOWNLOAD da seção [GNRE] "
    "das configurações das UFs (config_uf.ini), que a Secretaria da Fazenda fornece com a instalação.");

QString TGuiasGNRE::mensagemUFsDesabilitadas(const QStringList &pUFs)
{
    if (pUFs.isEmpty())
        return QString();
    // The last state is joined with "e" and the others with commas: AC alone stays "AC", while AC,
    // BA and SP become "AC, BA e SP".
    QString lista = pUFs.last();
    if (pUFs.size() > 1)
        lista = QStringList(pUFs.mid(0, pUFs.size() - 1)).join(gg(", ")) + gg(" e ") + pUFs.last();
    return gg("Os Estados do ") + lista +
           gg(" utilizam um modelo diferenciado de guia de pagamento. A geração das guias para estas UFs a partir do TAVIR "
              "está inabilitada.");
}

// Reads the settings of each state in the list and keeps those whose mechanism is "N", whatever
// its case or surrounding blanks.
QStringList TGuiasGNRE::ufsDesabilitadas()
{
    QStringList ufs;
    for (const QString &uf : listaUFs()) {
        try {
            const std::unique_ptr<TConfiguracaoUF> c = configuracao(uf);
            if (c && c->MecanismoIdentificacaoGNRE.trimmed().toUpper() == QLatin1String("N"))
                ufs << uf;
        } catch (const TavirError &) {
            // Without settings nothing is said of the state.
        }
    }
    return ufs;
}

bool TGuiasGNRE::semCNPJ()
{
    trabalho::TComando c(m_dm.sqlCon);
    const FbValue cnpj = c.valor(gg("SELECT C.T101_CNPJ FROM T101_IDENTIFICACAO AS C WHERE C.T000_MOVIMENTO = :M"),
                                 {{"M", FbValue(m_dm.MovimentoAberto())}});
    // A CNPJ made only of blanks counts as missing, just like a null one.
    return cnpj.isNull() || cnpj.toText().trimmed().isEmpty();
}

QString TGuiasGNRE::avisoSemCNPJ()
{
    return gg("A V I S O\r\rEste movimento encontra-se sem \"CNPJ na identificação\".\r"
              "Esta informaçao é necessária para a geração da(s) guia(s) GNRE.\r"
              "Orientamos que seja incluso o CNPJ nos dados da identificação,\r"
              "através do desbloqueio do movimento. ");
}

// Loads all that the screen works on: it finds the states to leave out, builds and opens the
// grid's query, then reopens the batches and guides. Until it has run, ufsSelecionadas has no open
// grid to read. Calling it again rebuilds the grid, and the ticks go back to "N".
void TGuiasGNRE::carrega()
{
    const int movimento = m_dm.MovimentoAberto();
    if (!m_consultas.MecanismoGNREUF && Configuracao)
        // A copy of the settings' reader: the query module may outlive this object.
        m_consultas.MecanismoGNREUF = [leitor = Configuracao](const QString &uf) {
            // A state whose settings cannot be read answers with an empty mechanism instead of
            // stopping the load.
            try {
                const std::unique_ptr<TConfiguracaoUF> c = leitor(uf);
                return c ? c->MecanismoIdentificacaoGNRE : QString();
            } catch (const TavirError &) {
                return QString();
            }
        };
    // Has to come before the split below, which reads the UFsNaoGNRE text it prepares.
    m_consultas.ResgataUFNaoGeraGNRE();

    // The states left out, each a parameter of its own (a name per use).
    QStringList fora;
    for (QString uf : m_consultas.UFsNaoGNRE.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        uf = uf.trimmed();
        // The items may come quoted as for SQL, but they are bound as parameters here, so 'SP'
        // must lose its quotes and a doubled quote becomes one. The size test keeps a lone quote
        // from counting as both the opening and the closing one.
        if (uf.size() >= 2 && uf.startsWith(QLatin1Char('\'')) && uf.endsWith(QLatin1Char('\'')))
            uf = uf.mid(1, uf.size() - 2).replace(gg("''"), gg("'"));
        fora << uf;
    }
    std::vector<std::pair<QString, FbValue>> params;
    // Names each parameter after its position: the first call stores P0 and returns ":P0" for the
    // SQL text, the next one P1. The text and the list of values therefore cannot get out of step.
    const auto parametro = [&params](const FbValue &pValor) {
        const QString nome = QStringLiteral("P%1").arg(params.size());
        params.emplace_back(nome, pValor);
        return QLatin1Char(':') + nome;
    };
    const auto condicoes = [&](const QString &pColunaUF) {
        QString t;
        // With no state to leave out the condition is dropped, because an empty "not in ()" is not
        // valid SQL.
        if (!fora.isEmpty()) {
            QStringList nomes;
            for (const QString &uf : fora)
                nomes << parametro(FbValue(uf));
            t += gg(" and ") + pColunaUF + gg(" not in (") + nomes.join(gg(", ")) + QLatin1Char(')');
        }
        // Hides a state that already has a guide in situation 0, 7 or 8: 8 is what geraLote
        // writes, 7 is set while the batch's result is pending, and 0 is what baixa requires. A
        // guide in any other situation lets the state appear again, so that a new one can be made.
        t += gg(" and not exists (select 1 from GUIA G where G.MOVIMENTO = ") + parametro(FbValue(movimento)) +
             gg(" and G.UF_FAVORECIDA = ") + pColunaUF + gg(" and G.CODIGO_SITUACAO in (0, 7, 8))");
        return t;
    };
    // The union has the own state as ORDEM 0 with UFORIGEM "S", and the states with a substitute
    // registration as ORDEM 1 with "N". The outer select exists so that the computed value can be
    // filtered and the order applied to both halves.
    QString sql = gg("select * from (select 0 as ORDEM, I.T000_MOVIMENTO, I.T101_UF as T121_UF, I.T101_IE as T121_IE_ST, "
                     "cast('N' as char(1)) as CHECKASSINAR, cast('S' as char(1)) as UFORIGEM, cast(");
    sql += QString::fromLatin1(kValorOrigem).arg(gg("I.T101_UF"), parametro(FbValue(movimento)));
    sql += gg(" as numeric(18,2)) as VALOR_PRINCIPAL from T101_IDENTIFICACAO I where I.T000_MOVIMENTO = ") + parametro(FbValue(movimento));
    sql += condicoes(gg("I.T101_UF"));
    sql += gg(" union all select 1 as ORDEM, S.T000_MOVIMENTO, S.T121_UF, S.T121_IE_ST, cast('N' as char(1)), cast('N' as char(1)), cast(");
    // The placeholders are filled by number, so it does not matter that %2 comes before %1 in this
    // text.
    sql += QString::fromLatin1(kValorSubstituta).arg(gg("S.T121_UF"), parametro(FbValue(movimento)));
    sql += gg(" as numeric(18,2)) from T121_INSCRICOESSUBSTITUTAS S where S.T000_MOVIMENTO = ") + parametro(FbValue(movimento));
    sql += condicoes(gg("S.T121_UF"));
    // Drops states whose value is zero and also those whose sum is null, since a comparison with
    // null is not true. The own state comes first, the others by their letters.
    sql += gg(") X where X.VALOR_PRINCIPAL > 0 order by X.ORDEM, X.T121_UF");

    TClientDataSet &ufs = m_consultas.cdsMovimentoSubstitutoGNRE;
    abre(ufs, sql, params);
    // The tick column is a constant computed by the query, yet alternaSelecao has to write to it.
    for (int i = 0; i < ufs.FieldCount(); ++i)
        ufs.Fields(i).setReadOnly(false);
    if (TField *v = ufs.FindField(gg("VALOR_PRINCIPAL")))
        v->setDisplayFormat(gg("0.00"));
    // The grid is left in edit mode, which is why the methods below check the dataset's state
    // before editing or moving.
    if (!ufs.IsEmpty())
        ufs.Edit();

    reabreTrio(m_dm.Lote, movimento);
    // The guides are closed first and reopened only when the movement has a batch; otherwise they
    // stay closed.
    m_dm.cdsGuia.Close();
    m_dm.Guia.sqlds.Close();
    if (!m_dm.cdsLote.IsEmpty())
        reabreTrio(m_dm.Guia, movimento);
}

// The generate button follows the loaded grid, while the other three are asked of the database, so
// they reflect what has been saved and not what the datasets hold.
TBotoesGNRE TGuiasGNRE::botoes()
{
    TBotoesGNRE b;
    const int movimento = m_dm.MovimentoAberto();
    trabalho::TComando c(m_dm.sqlCon);
    b.gerar = m_consultas.cdsMovimentoSubstitutoGNRE.Active() && !m_consultas.cdsMovimentoSubstitutoGNRE.IsEmpty();
    // The same two codes that the controller's passes skip: with nothing but such batches there is
    // nothing left to transmit.
    b.transmitir = c.existe(gg("select 1 from LOTE where MOVIMENTO = :M and CODIGO_SITUACAORECEPCAO not in (402, 403)"),
                            {{"M", FbValue(movimento)}});
    b.baixar = c.existe(gg("select 1 from GUIA G join LOTE L on L.CODIGO_LOTE = G.CODIGO_LOTE and L.MOVIMENTO = G.MOVIMENTO "
                           "where G.MOVIMENTO = :M and G.CODIGO_SITUACAO = 0"),
                        {{"M", FbValue(movimento)}});
    b.excluir = c.existe(gg("select 1 from LOTE where MOVIMENTO = :M"), {{"M", FbValue(movimento)}});
    return b;
}

// Inverts the tick of the current row. Removing it needs no permission, and neither does ticking
// another state; ticking the own state depends on its PermitirGNREOrigem setting.
void TGuiasGNRE::alternaSelecao()
{
    TClientDataSet &ufs = m_consultas.cdsMovimentoSubstitutoGNRE;
    if (!ufs.Active() || ufs.IsEmpty())
        return;
    if (ufs.State() == TDataSetState::dsBrowse)
        ufs.Edit();
    TField &marca = ufs.FieldByName(gg("CHECKASSINAR"));
    const bool origem = ufs.FieldByName(gg("UFORIGEM")).AsString().trimmed() == QLatin1String("S");
    if (marca.AsString().trimmed() == QLatin1String("S")) {
        marca.setAsString(gg("N"));
    } else if (!origem) {
        marca.setAsString(gg("S"));
    } else {
        // Starts as "N", so absent or unreadable settings leave the own state unticked.
        QString permite = gg("N");
        try {
            const std::unique_ptr<TConfiguracaoUF> c = configuracao(ufs.FieldByName(gg("T121_UF")).AsString().trimmed());
            if (c)
                permite = c->PermitirGNREOrigem.trimmed().toUpper() == QLatin1String("S") ? gg("S") : gg("N");
        } catch (const TavirError &) {
        }
        marca.setAsString(permite);
    }
}

// Returns each ticked state with its origin mark, such as "SP|S" for the own state and "BA|N" for
// another, the form that geraLote takes apart. A grid that is not open gives an empty list.
QStringList TGuiasGNRE::ufsSelecionadas()
{
    QStringList lista;
    TClientDataSet &ufs = m_consultas.cdsMovimentoSubstitutoGNRE;
    if (!ufs.Active())
        return lista;
    // Posts the tick still being edited, so that the walk below sees it.
    if (ufs.State() != TDataSetState::dsBrowse)
        ufs.Post();
    // Puts the grid back in edit mode on the way out. By then the row position has been restored,
    // so the row edited is the one that was current before.
    AoSair volta{[&ufs] {
        if (!ufs.IsEmpty() && ufs.State() == TDataSetState::dsBrowse)
            ufs.Edit();
    }};
    const int atual = ufs.RecNo();
    for (ufs.First(); !ufs.Eof(); ufs.Next())
        if (ufs.FieldByName(gg("CHECKASSINAR")).AsString().trimmed() == QLatin1String("S"))
            lista << ufs.FieldByName(gg("T121_UF")).AsString().trimmed() +
                         (ufs.FieldByName(gg("UFORIGEM")).AsString().trimmed() == QLatin1String("S") ? gg("|S") : gg("|N"));
    if (atual > 0)
        ufs.setRecNo(atual);
    return lista;
}

// Recalculates the value from the same SQL pieces as the grid, so a guide gets the amount the
// grid's query gives for the state. RDB$DATABASE is Firebird's one-row table, used here to select
// a single expression.
double TGuiasGNRE::valorUF(const QString &pUF, bool pOrigem)
{
    trabalho::TComando c(m_dm.sqlCon);
    const QString sql = gg("select cast(") + QString::fromLatin1(pOrigem ? kValorOrigem : kValorSubstituta).arg(gg(":UF"), gg(":M")) +
                        gg(" as numeric(18,2)) from RDB$DATABASE");
    const FbValue v = c.valor(sql, {{"UF", FbValue(pUF)}, {"M", FbValue(m_dm.MovimentoAberto())}});
    // A sum over no rows is null in SQL, and is taken as zero.
    return v.isNull() ? 0.0 : v.toDouble();
}

// Returns the message to show, or an empty text when the date is accepted.
QString TGuiasGNRE::validaDataPagamento(const QString &pTexto, const QDate &pHoje)
{
    QString semBrancos = pTexto;
    semBrancos.remove(QLatin1Char(' '));
    if (semBrancos.isEmpty())
        return gg("A data de pagamento não foi informada.");
    static const QRegularExpression forma(gg(R"(^(\d{2})/(\d{2})/(\d{4})$)"));
    const QRegularExpressionMatch m = forma.match(pTexto.trimmed());
    // The pattern captures day, month and year, and QDate takes them the other way round. It also
    // refuses dates that fit only the shape: 31/02/2025 matches but is invalid.
    const QDate data = m.hasMatch() ? QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt()) : QDate();
    if (!data.isValid())
        return gg("A data de pagamento informada é inválida.");
    // The current day itself is accepted.
    if (data < pHoje)
        return gg("A data de pagamento informada não pode ser inferior a data atual.");
    return QString();
}

// Saves the ticked states as a new batch and returns its code. One payment date serves all the
// guides, as both payment and due date.
int TGuiasGNRE::geraLote(const QDate &pPagamento)
{
    const QStringList selecionadas = ufsSelecionadas();
    const int movimento = m_dm.MovimentoAberto();
    TTabelaAutoIncremento &chaves = m_dm.GeradorChaves();
    // The batch's key name includes the movement, so each movement has its own numbering; the
    // guides below draw from a single one, "GUIA".
    const int lote = chaves.NextID(trabalho::p7(movimento) + gg("LOTE"), gg("CODIGO_LOTE"));

    Trabalho w(m_dm.cdsWork);
    // The batch and its guides are written together or not at all.
    trabalho::TTransacao tr(m_dm.sqlCon);
    // Movement -1 is used to open the table without rows, ready for the Append.
    abre(w.cds, gg("SELECT * FROM LOTE WHERE MOVIMENTO = :M"), {{gg("M"), FbValue(-1)}});
    w.cds.Append();
    w.cds.FieldByName(gg("CODIGO_LOTE")).setAsInteger(lote);
    w.cds.FieldByName(gg("MOVIMENTO")).setAsInteger(movimento);
    w.cds.FieldByName(gg("DATAHORA_LOTE")).setAsDateTime(format::fromQDateTime(QDateTime::currentDateTime()));
    // Not one of the codes the send pass skips, so the batch is picked up by the next
    // transmission.
    w.cds.FieldByName(gg("CODIGO_SITUACAORECEPCAO")).setAsInteger(888);
    w.cds.FieldByName(gg("DESCRICAO_SITUACAORECEPCAO")).setAsString(gg("Aguardando transmissão"));
    grava(w.cds);
    // The batch goes to the database before the guides that carry its code, and before w is
    // reopened on GUIA, which would drop the posted row.
    aplica(w.cds);

    abre(w.cds, gg("SELECT * FROM GUIA WHERE MOVIMENTO = :M"), {{gg("M"), FbValue(-1)}});
    for (const QString &s : selecionadas) {
        const QString uf = s.section(QLatin1Char('|'), 0, 0);
        const bool origem = s.section(QLatin1Char('|'), 1, 1) == QLatin1String("S");
        w.cds.Append();
        w.cds.FieldByName(gg("MOVIMENTO")).setAsInteger(movimento);
        w.cds.FieldByName(gg("CODIGO_LOTE")).setAsInteger(lote);
        w.cds.FieldByName(gg("CODIGO_GUIA")).setAsInteger(chaves.NextID(gg("GUIA"), gg("CODIGO_GUIA")));
        // This situation takes the state out of the grid at the next carrega.
        w.cds.FieldByName(gg("CODIGO_SITUACAO")).setAsInteger(8);
        w.cds.FieldByName(gg("DESCRICAO_SITUACAO")).setAsString(gg("Aguardando Transmissão"));
        w.cds.FieldByName(gg("DATA_PAGAMENTO")).setValue(FbValue(pPagamento));
        w.cds.FieldByName(gg("DATA_VENCIMENTO")).setValue(FbValue(pPagamento));
        w.cds.FieldByName(gg("UF_FAVORECIDA")).setAsString(uf);
        w.cds.FieldByName(gg("TIPO_IDENTIFICACAO_EMITENTE")).setAsInteger(1);
        w.cds.FieldByName(gg("RECEITA")).setAsInteger(100145);
        // Rounds to whole cents instead of truncating: a product that comes out as
        // 123455.99999999999 must give 123456, that is 1234.56, and not lose a cent.
        const qint64 centavos = qRound64(valorUF(uf, origem) * 100.0);
        w.cds.FieldByName(gg("VALOR_PRINCIPAL")).setValue(FbValue::numeric(centavos, 2));
        grava(w.cds);
    }
    // All the guides are applied in one go after the loop; they were only posted to the dataset
    // until here.
    aplica(w.cds);
    tr.confirma();
    return lote;
}

// True when at least one batch of the open movement has reception code 100.
bool TGuiasGNRE::loteEmProcessamento()
{
    trabalho::TComando c(m_dm.sqlCon);
    const FbValue n = c.valor(gg("select count(*) as qtd from lote where movimento = :codMov and CODIGO_SITUACAORECEPCAO = 100"),
                              {{"codMov", FbValue(m_dm.MovimentoAberto())}});
    return !n.isNull() && n.toInt64() > 0;
}

// The file is named after the batch's receipt number, which baixa later takes back from the name
// for the address. Without a receipt the path is empty, meaning there is nothing to fetch.
QString TGuiasGNRE::arquivoGuia(int pLote)
{
    trabalho::TComando c(m_dm.sqlCon);
    const FbValue recibo = c.valor(gg("select NUMERO_RECIBO from LOTE where MOVIMENTO = :M and CODIGO_LOTE = :L"),
                                   {{"M", FbValue(m_dm.MovimentoAberto())}, {"L", FbValue(pLote)}});
    const QString numero = recibo.isNull() ? QString() : reciboGnre(recibo.toInt64());
    if (numero.isEmpty())
        return QString();
    return AppPaths::resolve(gg("Dados\\GuiasGNRE")) + QLatin1Char('/') + numero + gg(".pdf");
}

QString TGuiasGNRE::textoStatusHttp(long pStatus)
{
    // The leading space and the closing full stop fit the phrase into the caller's sentence, after
    // "Falha no processo:".
    const auto frase = [](const char *t) { return gg(" \"") + gg(t) + gg("\"."); };
    switch (pStatus) {
    case 302:
        return frase("Lote não cadastrado neste ambiente");
    case 403:
        return frase("Acesso Proibido ou negado pelo servidor");
    case 404:
        return frase("O Endereço não foi encontrado");
    case 405:
        return frase("Método não permitido pelo servidor");
    case 411:
        return frase("Tamanho Requerido pelo servidor");
    case 505:
        return frase("Versão não suportada");
    default:
        return QStringLiteral("HTTP/1.1 %1").arg(pStatus);
    }
}

// Goes through the local conditions first and reaches the network only when all of them hold. A
// failure returns at once with its text in mensagem, and the file appears under its final name
// only after a complete write.
TDownloadGNRE TGuiasGNRE::baixa(int pLote)
{
    TDownloadGNRE r;
    trabalho::TComando c(m_dm.sqlCon);
    const int movimento = m_dm.MovimentoAberto();
    const FbValue emZero = c.valor(gg("select count(*) from GUIA where MOVIMENTO = :M and CODIGO_LOTE = :L and CODIGO_SITUACAO = 0"),
                                   {{"M", FbValue(movimento)}, {"L", FbValue(pLote)}});
    r.arquivo = arquivoGuia(pLote);
    // Needs at least one guide of the batch in situation 0 as well as a receipt number to name the
    // file.
    if (emZero.isNull() || emZero.toInt64() == 0 || r.arquivo.isEmpty()) {
        r.situacao = TDownloadGNRE::Situacao::Indisponivel;
        r.mensagem = gg("Este Lote não está disponível para ser baixado.");
        return r;
    }
    const QString pasta = QFileInfo(r.arquivo).absolutePath();
    // mkpath creates the missing parent folders too, and succeeds when the folder is already
    // there.
    if (!QDir().mkpath(pasta)) {
        r.mensagem = gg("Falha no processo: Não foi possível criar a pasta ") + pasta;
        return r;
    }
    // A file already there is used as it is. Because downloads are written under another name
    // first, a PDF with this name was completely written.
    if (QFileInfo::exists(r.arquivo)) {
        r.situacao = TDownloadGNRE::Situacao::JaExistia;
        return r;
    }

    // The address comes from the own state's settings; it gives the bar code the user pays by,
    // so it is fetched over verified https only.
    QString base;
    try {
        const std::unique_ptr<TConfiguracaoUF> cfg = configuracao(QString());
        base = cfg ? cfg->UrlDownloadGNRE.trimmed() : QString();
    } catch (const TavirError &e) {
        r.mensagem = gg("Falha no processo: ") + e.message();
        return r;
    }
    if (base.isEmpty()) {
        r.mensagem = kSemEnderecoDownloadGNRE;
        return r;
    }
    const QString numero = QFileInfo(r.arquivo).completeBaseName();
    HttpsRequest pedido;
    // The number is joined directly to the configured address, so the setting must end with the
    // separator it needs, such as a slash.
    pedido.url = base + numero;
    const QUrl url(pedido.url);
    // An address without a scheme fails this test as well, not only one with http.
    if (base.isEmpty() || url.scheme().compare(gg("https"), Qt::CaseInsensitive) != 0) {
        r.mensagem = gg("Falha no processo: O endereço de download da GNRE deve ser https: \"") + base + gg("\".");
        return r;
    }
    pedido.contentType = QByteArrayLiteral("text/xml; charset=utf-8");
    pedido.headers = {{QByteArrayLiteral("Content-Encoding"), QByteArrayLiteral("utf-8")},
                      {QByteArrayLiteral("Accept-Charset"), QByteArrayLiteral("utf-8")}};
    pedido.maxRedirects = 10;
    const OutsideSettings ajustes = OutsideSettings::read();
    pedido.transport = ajustes.transport;
    const TConfigProxy proxy = configProxyUsuario();
    pedido.proxyHost = proxy.Servidor;
    pedido.proxyPort = proxy.Porta;
    pedido.proxyUser = proxy.Usuario;
    pedido.proxyPassword = proxy.Senha;

    // The download waits on the network: on a worker thread, with its progress and Cancel.
    HttpsResult resposta;
    // The lambda works on pedido and resposta by reference and the result is read right below, so
    // this call must return only when the work is over.
    executaEmSegundoPlano(gg("Baixando a guia da GNRE..."), [&](TAcompanhamento &a) {
        pedido.progress = [&a](qint64, qint64, qint64 recebidos, qint64 total) {
            a.progresso(recebidos, total);
            // The return value says whether to go on: pressing Cancel makes it false.
            return !a.cancelado();
        };
        resposta = getHttps(pedido);
    });
    // Checked before the status, which has a meaning only when a reply has arrived.
    if (resposta.failure != HttpsResult::Failure::None) {
        r.mensagem = gg("Falha no processo: Erro de comunicação com o servidor. ") + resposta.detail;
        return r;
    }
    if (resposta.status != 200) {
        r.mensagem = gg("Falha no processo: ") + textoStatusHttp(resposta.status);
        return r;
    }
    // A server may answer 200 with an error page; the signature at the start of the body tells a
    // PDF from that.
    if (!resposta.body.startsWith("%PDF-")) {
        r.mensagem = gg("Falha no processo: O servidor não devolveu uma guia em PDF.");
        return r;
    }
    // Written beside the target and renamed once whole: a cut download leaves no PDF behind.
    const QString parcial = r.arquivo + gg(".part");
    QFile f(parcial);
    // The count written is compared with the body's size, and flush brings out errors still hidden
    // by the buffer, such as a full disk, before the rename.
    const bool escrito = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(resposta.body) == resposta.body.size() &&
                         f.flush();
    f.close();
    // QFile::rename does not overwrite an existing file, so a target created in the meantime also
    // ends here, with the partial file removed.
    if (!escrito || !QFile::rename(parcial, r.arquivo)) {
        QFile::remove(parcial);
        r.mensagem = gg("Falha no processo: Não foi possível gravar o arquivo ") + r.arquivo;
        return r;
    }
    r.situacao = TDownloadGNRE::Situacao::Baixado;
    return r;
}

// Deletes from the innermost table outwards, reasons, guides and batch, so no row is left pointing
// at a deleted one, and does it in one transaction. With the guides gone, their states can return
// to the grid at the next carrega.
void TGuiasGNRE::excluiLote(int pLote)
{
    trabalho::TTransacao tr(m_dm.sqlCon);
    trabalho::TComando c(m_dm.sqlCon);
    const FbValue movimento(m_dm.MovimentoAberto());
    const FbValue lote(pLote);
    // The guides and reasons go with the batch; removed here too, should the database lack the
    // cascade.
    c.executa(gg("DELETE FROM MOTIVOREJEICAO WHERE MOVIMENTO = :movimento AND CODIGO_LOTE = :codigo_lote"),
              {{"movimento", movimento}, {"codigo_lote", lote}});
    c.executa(gg("DELETE FROM GUIA WHERE MOVIMENTO = :movimento AND CODIGO_LOTE = :codigo_lote"),
              {{"movimento", movimento}, {"codigo_lote", lote}});
    c.executa(gg("DELETE FROM LOTE WHERE MOVIMENTO= :movimento AND CODIGO_LOTE = :codigo_lote"),
              {{"movimento", movimento}, {"codigo_lote", lote}});
    tr.confirma();
}

// Only an explicit "S" in the state's settings allows the edit; absent or unreadable settings
// count as a refusal.
bool TGuiasGNRE::podeEditarValor(const QString &pUF)
{
    try {
        const std::unique_ptr<TConfiguracaoUF> c = configuracao(pUF.trimmed());
        return c && c->PermitirEditarGNRE.trimmed().toUpper() == QLatin1String("S");
    } catch (const TavirError &) {
        return false;
    }
}

// Reads an amount without using floating point. The comma is required, and signs or thousands
// separators are refused; on false pCentavos is left unchanged.
bool TGuiasGNRE::leValor(const QString &pTexto, qint64 &pCentavos)
{
    static const QRegularExpression forma(gg(R"(^(\d{1,10}),(\d{0,2})$)"));
    const QRegularExpressionMatch m = forma.match(pTexto.trimmed());
    if (!m.hasMatch())
        return false;
    // Fills the decimals up to two digits: in "12,5" the "5" becomes "500" and then "50", giving
    // 1250 cents, and "12," gives 1200.
    const QString centavos = (m.captured(2) + gg("00")).left(2);
    pCentavos = m.captured(1).toLongLong() * 100 + centavos.toLongLong();
    return true;
}

// The text is converted before the dataset or the transaction is opened, so a bad value touches
// nothing. Whether the state allows the edit is a separate question, answered by podeEditarValor.
void TGuiasGNRE::gravaValor(int pGuia, const QString &pTexto)
{
    qint64 centavos = 0;
    if (!leValor(pTexto, centavos))
        throw EConvertError(gg("'") + pTexto + gg("' não é um valor válido (use o formato 0,00)."));
    Trabalho w(m_dm.cdsWork);
    trabalho::TTransacao tr(m_dm.sqlCon);
    abre(w.cds, gg("SELECT * FROM GUIA WHERE MOVIMENTO = :M AND CODIGO_GUIA = :G"),
         {{gg("M"), FbValue(m_dm.MovimentoAberto())}, {gg("G"), FbValue(pGuia)}});
    // The guide is looked up within the open movement, so a code belonging to another movement is
    // reported as not found.
    if (w.cds.Eof())
        throw EDatabaseError(gg("A guia não foi encontrada."));
    w.cds.Edit();
    w.cds.FieldByName(gg("VALOR_PRINCIPAL")).setValue(FbValue::numeric(centavos, 2));
    grava(w.cds);
    aplica(w.cds);
    tr.confirma();
}

// All the joins are inner ones: a reason is listed only if its guide, movement and taxpayer exist.
std::vector<TMotivoGNRE> TGuiasGNRE::motivos(int pLote, int pGuia)
{
    std::vector<TMotivoGNRE> lista;
    trabalho::TComando c(m_dm.sqlCon);
    c.linhas(gg("select C.NOME_EMPR, R.CODIGO_LOTE, G.UF_FAVORECIDA, R.CAMPO, R.CODIGO_MOTIVOREJEICAO, "
                "R.DESCRICAO_MOTIVOREJEICAO from MOTIVOREJEICAO R "
                "join MOVIMENTO M on M.MOVIMENTO = R.MOVIMENTO "
                "join CONTRIBUINTE C on C.CONTRIBUINTE = M.CONTRIBUINTE "
                "join GUIA G on G.CODIGO_GUIA = R.CODIGO_GUIA and G.CODIGO_LOTE = R.CODIGO_LOTE and G.MOVIMENTO = R.MOVIMENTO "
                "where R.MOVIMENTO = :M and R.CODIGO_LOTE = :L and R.CODIGO_GUIA = :G order by R.CODIGO_MOTIVOREJEICAO"),
             {{"M", FbValue(m_dm.MovimentoAberto())}, {"L", FbValue(pLote)}, {"G", FbValue(pGuia)}}, [&lista](const TDataSet &ds) {
                 const auto v = [&ds](const char *n) { return ds.FieldByName(QLatin1String(n)).AsString().trimmed(); };
                 // The code and description are joined into one text, such as "12 - descrição",
                 // for the last column of the list.
                 lista.push_back({v("NOME_EMPR"), v("CODIGO_LOTE"), v("UF_FAVORECIDA"), v("CAMPO"),
                                  v("CODIGO_MOTIVOREJEICAO") + gg(" - ") + v("DESCRICAO_MOTIVOREJEICAO")});
             });
    return lista;
}

// Every value is followed by a semicolon, the last one too, so the heading and the rows have the
// same five columns. The order of the titles must follow that of the fields in the inner loop.
QByteArray TGuiasGNRE::csvMotivos(const std::vector<TMotivoGNRE> &pMotivos)
{
    QString t;
    for (const char *c : {"Nome do Contribuinte", "Cód. Lote", "UF", "Campo", "Motivo da Rejeição"})
        t += gg(c) + QLatin1Char(';');
    t += gg("\r\n");
    for (const TMotivoGNRE &m : pMotivos) {
        for (const QString *v : {&m.nomeContribuinte, &m.codigoLote, &m.uf, &m.campo, &m.motivo})
            t += *v + QLatin1Char(';');
        t += gg("\r\n");
    }
    return t.toUtf8();
}

// Looks up the key PORTAL_ plus the state's letters, so " sp " reads PORTAL_SP. An empty return
// means there is no usable address, whether it is absent, unreadable or refused below.
QString TGuiasGNRE::enderecoPortal(const QString &pUF)
{
    QString endereco;
    try {
        endereco = lerChaveConfiguracaoUF(AppPaths::readPath(gg("config_uf.ini")), gg("GNRE"), gg("PORTAL_") + pUF.trimmed().toUpper(),
                                          QString())
                       .trimmed();
    } catch (const TavirError &) {
        return QString();
    }
    // Strict parsing refuses a malformed address instead of repairing it, and one without a host
    // or with a scheme other than https is not returned either.
    const QUrl url(endereco, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(gg("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        return QString();
    return endereco;
}

} // namespace tavir
