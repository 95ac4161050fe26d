/*
 * Stores one parsed NF-e in the open period's tables as participant, nature of operation,
 * document, items and new products, in that order, because the document row needs the first two
 * codes and the items need its sequential number. A document already stored is updated in place,
 * otherwise it is inserted. Stages report failure by a returned message or by throwing
 * FalhaGravacao, and Grava gives its caller a message in both cases. Prepared statements and
 * reserved key blocks live as long as the object, so successive documents share them. After the
 * documents, FinalizaCarga fills defaults over the whole period.
 */
#include "documents/gravador_nfe.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/tabela_auto_incremento.h"
#include "platform/dataset/field.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/text/win1252.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <map>
#include <unordered_map>

namespace tavir::documents {

using trabalho::p7;
using trabalho::TComando;
using trabalho::TTransacao;

namespace {

// Keys reserved at once from a counter: documents, and items (about fifty documents of twenty).
constexpr int kBlocoDocumentos = 64;
constexpr int kBlocoItens = 1024;

// Engine codes of a value refused by a unique index or a primary key.
constexpr long kIscUniqueKeyViolation = 335544665;
constexpr long kIscNoDup = 335544349;

// Tells a duplicate from other engine failures, so that it gets its own message and, for documents
// and items, an entry in the report.
bool duplicado(const EDatabaseError &e)
{
    return e.hasGdsCode(kIscUniqueKeyViolation) || e.hasGdsCode(kIscNoDup);
}

// In these four converters an absent value becomes SQL NULL, not an empty text or a zero. semNulos
// relies on this to tell what the note lacks from what it brings.
FbValue texto(const Texto &v) { return v ? FbValue(*v) : FbValue(); }
FbValue inteiro(const Inteiro &v) { return v ? FbValue(*v) : FbValue(); }
FbValue numero(const Numero &v) { return v ? FbValue(FbNumeric{v->digitos, v->casas}) : FbValue(); }
FbValue data(const Data &v) { return v ? FbValue(*v) : FbValue(); }

//! A statement of one table, with named columns bound in order.
struct Linha
{
    // The order matters beyond the SQL text: gravaDocumento and gravaItens read and fill some
    // columns by position.
    std::vector<std::pair<QString, FbValue>> colunas;
    void add(const char *pColuna, FbValue pValor) { colunas.emplace_back(QString::fromLatin1(pColuna), std::move(pValor)); }
};

//! Runs an INSERT or UPDATE of the columns (every value bound).
qint64 executa(TSQLDataSet &pDs, const Linha &pLinha)
{
    // Values are bound by column name, so each column of the line must be a parameter of the
    // prepared text. Binding the whole line on each run also replaces what the previous row left
    // in the reused statement.
    for (const auto &[nome, valor] : pLinha.colunas)
        pDs.ParamByName(nome).setValue(valor);
    return pDs.ExecSQL();
}

// Columns A and B of table T give "INSERT INTO T (A, B) VALUES (:A, :B)". Lines with the same
// columns in the same order give the same text, which is the key under which Preparados finds the
// prepared statement again.
QString insertDe(const QString &pTabela, const Linha &pLinha)
{
    QStringList nomes, marcas;
    for (const auto &c : pLinha.colunas) {
        nomes << c.first;
        marcas << QLatin1Char(':') + c.first;
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(pTabela, nomes.join(u", "), marcas.join(u", "));
}

//! The UPDATE of every column but the keys, which stand in the condition.
QString updateDe(const QString &pTabela, const Linha &pLinha, const QStringList &pChaves)
{
    QStringList sets, cond;
    // Parameters take the column's own name on both sides. With keys K and column A the result is
    // "UPDATE T SET A = :A WHERE K = :K". The line must hold at least one key and one other
    // column, or one of the two clauses would be empty.
    for (const auto &c : pLinha.colunas)
        (pChaves.contains(c.first) ? cond : sets) << c.first + QStringLiteral(" = :") + c.first;
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(pTabela, sets.join(u", "), cond.join(u" AND "));
}

//! The line of a reload: the keys and the values the note brings; a value it lacks stays as stored.
Linha semNulos(const Linha &pLinha, const QStringList &pChaves)
{
    // Dropping columns changes the UPDATE's text, so Preparados keeps one prepared statement for
    // each combination of columns the notes bring.
    Linha out;
    for (const auto &c : pLinha.colunas)
        if (pChaves.contains(c.first) || !c.second.isNull())
            out.colunas.push_back(c);
    return out;
}

// Gives "COLUMN : value" for each column, with nothing after the colon for a NULL, as
// relataDuplicado prints them.
QStringList descreve(const Linha &pLinha)
{
    QStringList out;
    for (const auto &[nome, valor] : pLinha.colunas)
        out << nome + QStringLiteral(" : ") + (valor.isNull() ? QString() : valor.toText());
    return out;
}

//! A failure of one stage of the document, already in the loader's words.
struct FalhaGravacao
{
    // It derives from no exception class, so one thrown inside gravaItens passes that method's own
    // catch clauses unchanged and reaches Grava without a second prefix on its message.
    QString mensagem;
};

//! A savepoint of the transaction the caller holds, around one document: rolled back (and
//! dropped) unless released, so a failed document leaves none of its rows in the transaction.
class MarcoDocumento
{
public:
    // With pAtivo false the pointer stays null and the object does nothing; Grava asks for that
    // when the document has a transaction of its own.
    MarcoDocumento(TSQLConnection &pConexao, bool pAtivo) : m_tr(pAtivo ? &pConexao.currentTransaction() : nullptr)
    {
        if (m_tr)
            m_tr->executeImmediate(QStringLiteral("SAVEPOINT TAVIR_DOCUMENTO_NFE"));
    }
    // Runs on each way out of Grava, early returns and exceptions included. It does nothing after
    // libera or once the transaction has ended.
    ~MarcoDocumento()
    {
        if (!m_tr || !m_tr->isActive())
            return;
        try {
            // Rolling back to a savepoint undoes the rows but leaves the savepoint standing, hence
            // the release that follows. ONLY limits that release to this one savepoint.
            m_tr->executeImmediate(QStringLiteral("ROLLBACK TO SAVEPOINT TAVIR_DOCUMENTO_NFE"));
            m_tr->executeImmediate(QStringLiteral("RELEASE SAVEPOINT TAVIR_DOCUMENTO_NFE ONLY"));
        } catch (...) {
            // The failure that brought us here is the one the caller sees; a transaction that
            // cannot go back to the savepoint fails at its commit.
        }
    }
    // A copy would roll back or release the same savepoint a second time.
    MarcoDocumento(const MarcoDocumento &) = delete;
    MarcoDocumento &operator=(const MarcoDocumento &) = delete;
    //! Keeps the document's rows in the transaction.
    void libera()
    {
        if (!m_tr)
            return;
        // The pointer is cleared after the release succeeds; if the release throws, the destructor
        // still rolls the document back.
        m_tr->executeImmediate(QStringLiteral("RELEASE SAVEPOINT TAVIR_DOCUMENTO_NFE ONLY"));
        m_tr = nullptr;
    }

private:
    // Not owned. Null means there is nothing left to undo: no savepoint was asked for, or it was
    // released.
    FbTransaction *m_tr;
};

} // namespace

// Two caches keyed by the SQL text, one for the INSERT and UPDATE lines and one for the other
// commands. Both work on the connection given here, which must outlive them.
struct TGravadorNFe::Preparados
{
    explicit Preparados(TSQLConnection &pConexao) : conexao(pConexao) {}

    //! The statement of a text, prepared on its first run.
    TSQLDataSet &comando(const QString &pSql)
    {
        // The subscript creates an empty entry for a text not seen before, and the block below
        // fills it. Later calls with an identical text get the same data set back.
        std::unique_ptr<TSQLDataSet> &ds = comandos[pSql];
        if (!ds) {
            ds = std::make_unique<TSQLDataSet>();
            ds->setSQLConnection(&conexao);
            ds->setCommandText(pSql);
        }
        return *ds;
    }
    //! The query of a text, likewise.
    TComando &consulta(const QString &pSql)
    {
        // Each text gets a TComando of its own, so one command object is not switched between
        // statements. The text is still passed on every call, as the wrappers below do.
        std::unique_ptr<TComando> &c = consultas[pSql];
        if (!c)
            c = std::make_unique<TComando>(conexao);
        return *c;
    }
    //! An INSERT or UPDATE of the line's columns.
    qint64 executaLinha(const QString &pSql, const Linha &pLinha) { return documents::executa(comando(pSql), pLinha); }
    FbValue valor(const QString &pSql, trabalho::Parametros pParametros) { return consulta(pSql).valor(pSql, pParametros); }
    bool existe(const QString &pSql, trabalho::Parametros pParametros) { return consulta(pSql).existe(pSql, pParametros); }
    qint64 executa(const QString &pSql, trabalho::Parametros pParametros) { return consulta(pSql).executa(pSql, pParametros); }
    void linhas(const QString &pSql, trabalho::Parametros pParametros, const std::function<void(const TDataSet &)> &pLinha)
    {
        consulta(pSql).linhas(pSql, pParametros, pLinha);
    }

    TSQLConnection &conexao;
    std::unordered_map<QString, std::unique_ptr<TSQLDataSet>> comandos;
    std::unordered_map<QString, std::unique_ptr<TComando>> consultas;
};

// pCombos may be null, but gravaNatureza then refuses each document for want of a CFOP list.
// pInicio names the duplicates report, so one start time means one file for the whole load.
TGravadorNFe::TGravadorNFe(TDM &pDM, const TDMCombos *pCombos, const QDateTime &pInicio)
    : m_dm(pDM), m_combos(pCombos), m_inicio(pInicio), m_preparados(std::make_unique<Preparados>(pDM.sqlCon))
{
}

// Gives back the unused part of the reserved key blocks. No exception may leave a destructor, so a
// failure here is swallowed.
TGravadorNFe::~TGravadorNFe()
{
    try {
        DevolveChaves();
    } catch (...) {
        // Keys not given back are only gaps in the numbering.
    }
}

// Returns the first of pQuantidade consecutive keys for the table and field, taken from a block in
// memory, so the counter is visited once per block and not once per row. The caller may use
// exactly the keys from the returned one to that plus pQuantidade - 1.
int TGravadorNFe::chaves(const QString &pTabela, const QString &pCampo, int pQuantidade, int pBloco)
{
    auto f = std::find_if(m_faixas.begin(), m_faixas.end(),
                          [&](const Faixa &pFaixa) { return pFaixa.tabela == pTabela && pFaixa.campo == pCampo; });
    if (f == m_faixas.end())
        f = m_faixas.insert(m_faixas.end(), Faixa{pTabela, pCampo});
    // What is left of the block is ultimo - proximo + 1. A request larger than pBloco reserves its
    // full size, so the keys handed out are consecutive in any case.
    if (f->ultimo - f->proximo + 1 < pQuantidade) {
        const int quantidade = std::max(pQuantidade, pBloco);
        const int primeiro = m_dm.GeradorChaves().ReservaIDs(pTabela, pCampo, quantidade);
        // The rest of the former block goes on when the new one follows it; else it stays unused.
        if (primeiro != f->ultimo + 1)
            f->proximo = primeiro;
        // With proximo 60 and ultimo 64, five keys are left. A request for 10 with a block of 1024
        // that starts at 65 leaves proximo at 60 and moves ultimo to 1088, so 60 to 69 are handed
        // out. Had the new block started at 100, keys 60 to 64 would be skipped and ultimo would
        // become 1123.
        f->ultimo = primeiro + quantidade - 1;
    }
    const int primeiro = f->proximo;
    f->proximo += pQuantidade;
    return primeiro;
}

// Returns the tail of each block that was reserved but not handed out; used-up blocks are passed
// over.
void TGravadorNFe::DevolveChaves()
{
    for (Faixa &f : m_faixas) {
        if (f.proximo > f.ultimo)
            continue;
        const int reservado = f.ultimo;
        // The range is closed before the counter is called, so these keys cannot be handed out
        // again even if the call throws. With proximo 70 and ultimo 1088, the counter is given
        // 1088 as the old top and 69 as the new one, and the next request reserves afresh.
        f.ultimo = f.proximo - 1;
        m_dm.GeradorChaves().DevolveIDs(f.tabela, f.campo, reservado, f.ultimo);
    }
}

// Built from the load's start and not from the current time, so repeated calls give the same text.
// Dashes stand where a time has colons, which Windows file names do not accept.
QString TGravadorNFe::Carimbo() const { return m_inicio.toString(QStringLiteral("dd-MM-yyyy HH-mm-ss")); }

QString TGravadorNFe::ArquivoRelatorio() const
{
    // The path is joined without a separator, so PathDados has to end with its own.
    return m_dm.PathDados + QStringLiteral("relatorio") + Carimbo() + QStringLiteral(".txt");
}

// Optional hook, called with the table's name just before a row is inserted or updated; the
// removal of leftover items does not call it. The calls stand inside the stages' try blocks, so a
// TavirError raised by the hook becomes that stage's failure message.
void TGravadorNFe::antes(const QString &pTabela)
{
    if (AntesDeGravar)
        AntesDeGravar(pTabela);
}

// Returns an empty text on success and the failure's message otherwise. pStatus is set on success
// alone, to tell an update from an addition.
QString TGravadorNFe::Grava(const TA_ArquivoNFe &pDoc, const std::vector<ProdutoNovo> &pNovos, QString &pStatus)
{
    m_movimento = m_dm.MovimentoAberto();
    if (!pDoc.B_IdentificacaoNFe)
        return QStringLiteral("Erro na gravação do C020 - documento sem identificação");
    // In the caller's transaction the document is a savepoint of it; else a transaction of its own.
    const bool emTransacao = m_dm.sqlCon.InTransaction();
    // emTransacao has to be read before this object exists, since afterwards the connection may be
    // in a transaction because of it. The savepoint is declared later and so destroyed first,
    // while the transaction around it is still there.
    TTransacao transacao(m_dm.sqlCon);
    MarcoDocumento marco(m_dm.sqlCon, emTransacao);
    QString codigoParticipante, codigoNatureza;
    QString erro = gravaParticipante(pDoc, codigoParticipante);
    if (!erro.isEmpty())
        return erro;
    erro = gravaNatureza(pDoc, codigoNatureza);
    if (!erro.isEmpty())
        return erro;
    int sequencial = 0;
    bool atualizado = false;
    erro = gravaDocumento(pDoc, codigoParticipante, codigoNatureza, sequencial, atualizado);
    if (!erro.isEmpty())
        return erro;
    // These two stages throw where the earlier ones return a message. Exceptions other than
    // FalhaGravacao go on to the caller, and the destructors undo the document on the way.
    try {
        gravaItens(pDoc, sequencial);
        gravaProdutos(pNovos);
        // Released while the transaction is still open, so that the marker's destructor no longer
        // takes the rows back.
        marco.libera();
        transacao.confirma();
    } catch (const FalhaGravacao &f) {
        return f.mensagem;
    }
    pStatus = atualizado ? kMsgAtualizado : kMsgAdicionado;
    return {};
}

// Finds the other party of the note among the period's participants, or adds it, and gives its
// code in pCodigo. Type 0 (entry) takes the emitter, type 1 (exit) the recipient. A participant
// already stored is used as it stands; the note's name or address does not update it.
QString TGravadorNFe::gravaParticipante(const TA_ArquivoNFe &pDoc, QString &pCodigo)
{
    const Inteiro &tipo = pDoc.B_IdentificacaoNFe->B11_TipoOperacao;
    if (!tipo || (*tipo != 0 && *tipo != 1))
        return QStringLiteral("Erro na gravação do 0150 - Tipo da nota inválido");
    const bool entrada = *tipo == 0;
    const std::optional<TParteNFe> &opcional = entrada ? pDoc.C_Emitente : pDoc.E_Destinatario;
    if (!opcional)
        return QStringLiteral("Erro na gravação do 0150 - Tipo da nota inválido");
    const TParteNFe &p = *opcional;
    // "ISENTO" and an absent IE are both stored and looked up as no IE.
    const FbValue ie = p.IE && *p.IE != u"ISENTO" && !p.IE->isEmpty() ? FbValue(*p.IE) : FbValue();
    // Trimming makes a blank number count as absent, both in the lookups and in the row.
    const QString cnpj = p.CNPJ.value_or(QString()).trimmed();
    const QString cpf = p.CPF.value_or(QString()).trimmed();
    try {
        Preparados &cmd = *m_preparados;
        const FbValue m(m_movimento);
        // IS NOT DISTINCT FROM treats two NULLs as equal, so a party without IE finds the row
        // stored without one; a plain "=" would not match. The CAST gives the bare parameter a
        // type inside UPPER. As the IE is part of every lookup, one CNPJ with two IEs makes two
        // participants.
        const QString porIe = QStringLiteral("SELECT T110_COD_PART FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M AND "
                                             "UPPER(T110_IE) IS NOT DISTINCT FROM UPPER(CAST(:IE AS VARCHAR(20))) AND ");
        FbValue achado;
        if (!cnpj.isEmpty())
            achado = cmd.valor(porIe + QStringLiteral("UPPER(T110_CNPJ) = UPPER(:D)"), {{"M", m}, {"IE", ie}, {"D", FbValue(cnpj)}});
        if (achado.isNull() && !cpf.isEmpty())
            achado = cmd.valor(porIe + QStringLiteral("UPPER(T110_CPF) = UPPER(:D)"), {{"M", m}, {"IE", ie}, {"D", FbValue(cpf)}});
        // A party without CNPJ and CPF (a foreign one) is known by its name and country.
        if (achado.isNull() && cnpj.isEmpty() && cpf.isEmpty() && p.RazaoSocial && p.CodPais)
            achado = cmd.valor(porIe + QStringLiteral("T110_CNPJ IS NULL AND T110_CPF IS NULL AND T110_NOME = :N AND "
                                                      "T110_COD_PAIS = :P"),
                               {{"M", m}, {"IE", ie}, {"N", FbValue(*p.RazaoSocial)}, {"P", FbValue(*p.CodPais)}});
        // From here on the party is new. The required fields are checked after this return because
        // a known participant does not need them.
        if (!achado.isNull()) {
            pCodigo = achado.toText();
            return {};
        }
        // All missing fields are gathered first so that the message for an exit can name them
        // together; an entry gets a general message.
        QStringList faltam;
        if (!p.RazaoSocial)
            faltam << QStringLiteral("T110_NOME");
        if (!p.CodPais)
            faltam << QStringLiteral("T110_COD_PAIS");
        if (!p.UF)
            faltam << QStringLiteral("T110_UF");
        if (!faltam.isEmpty()) {
            if (entrada)
                return QStringLiteral("Erro na gravação do 0150 - Um campo obrigatório não está preenchido no arquivo");
            if (faltam.size() == 1)
                return QStringLiteral("Erro na gravação do 0150 - O campo obrigatório %1 precisa ser preenchido no arquivo")
                    .arg(faltam.front());
            return QStringLiteral("Erro na gravação do 0150 - Os campos obrigatórios %1 precisam ser preenchido no arquivo")
                .arg(faltam.join(QStringLiteral(", ")));
        }
        // The code is the CNPJ (else the CPF) and the time; a suffix when another party has it.
        const QString base = (cnpj.isEmpty() ? cpf : cnpj) + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
        QString codigo = base;
        // Tries base, then base_2, base_3 and so on until the period has no such code. A party
        // with neither CNPJ nor CPF has the fourteen digits of the time alone as its base, so two
        // of them added within one second are told apart by the suffix.
        for (int n = 2; cmd.existe(QStringLiteral("SELECT 1 FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M AND T110_COD_PART = :C"),
                                   {{"M", m}, {"C", FbValue(codigo)}});
             ++n)
            codigo = base + QLatin1Char('_') + QString::number(n);
        Linha l;
        l.add("T000_MOVIMENTO", m);
        // The counter's name starts with the period, so each period numbers its participants
        // separately.
        l.add("T001_SEQUENCIAL", FbValue(m_dm.GeradorChaves().NextID(p7(m_movimento) + QStringLiteral("T110_PARTICIPANTE"),
                                                                    QStringLiteral("T001_SEQUENCIAL"))));
        l.add("T110_COD_PART", FbValue(codigo));
        l.add("T110_NOME", texto(p.RazaoSocial));
        l.add("T110_COD_PAIS", inteiro(p.CodPais));
        l.add("T110_UF", texto(p.UF));
        // An absent number must be stored as NULL and not as an empty text, because the lookup by
        // name and country asks for T110_CNPJ IS NULL and T110_CPF IS NULL.
        l.add("T110_CNPJ", cnpj.isEmpty() ? FbValue() : FbValue(cnpj));
        l.add("T110_CPF", cpf.isEmpty() ? FbValue() : FbValue(cpf));
        l.add("T110_IE", ie);
        l.add("T110_COD_MUN", inteiro(p.CodMunicipio));
        if (!entrada)
            l.add("T110_SUFRAMA", texto(p.SUFRAMA));
        // For other values of Obrigatoriedade the address and phone columns are left out of the
        // INSERT altogether.
        const QChar obrigatoriedade = m_dm.ContextoAplicacao()->DadosMovimento().Obrigatoriedade;
        if (obrigatoriedade == u'B' || obrigatoriedade == u'N' || obrigatoriedade == u'O') {
            l.add("T110_CEP", inteiro(p.CEP));
            l.add("T110_END", texto(p.Logradouro));
            l.add("T110_NUM", texto(p.Numero));
            l.add("T110_COMPL", texto(p.Complemento));
            l.add("T110_BAIRRO", texto(p.Bairro));
            l.add("T110_FONE", p.Telefone ? FbValue(QString::number(*p.Telefone)) : FbValue());
        }
        antes(QStringLiteral("T110_PARTICIPANTE"));
        m_preparados->executaLinha(insertDe(QStringLiteral("T110_PARTICIPANTE"), l), l);
        // Handed out after the INSERT has succeeded, so a failure leaves the caller's code
        // untouched.
        pCodigo = codigo;
    } catch (const EDatabaseError &e) {
        if (duplicado(e))
            return QStringLiteral("Erro na gravação do 0150 - registro duplicado");
        return QStringLiteral("Erro na gravação do 0150 - ") + e.message();
    } catch (const TavirError &e) {
        return QStringLiteral("Erro na gravação do 0150 - ") + e.message();
    }
    return {};
}

// Turns the first item's CFOP into its COP through the mdtCFOP list, then finds the period's
// nature with that COP or adds one. The first item decides for the whole document; the CFOPs of
// the others are not looked at here.
QString TGravadorNFe::gravaNatureza(const TA_ArquivoNFe &pDoc, QString &pCodigo)
{
    const QString semClasse =
        QStringLiteral("Erro na gravação do C020 - \"CFOP\" informado não possui \"Classe de Operação (COP)\" correspondente");
    const TH_DetalheProdServ *primeiro = pDoc.getH(0);
    if (!primeiro || !primeiro->I_ProdServNFe || !primeiro->I_ProdServNFe->I08_CFOP)
        return semClasse;
    const int cfop = *primeiro->I_ProdServNFe->I08_CFOP;
    try {
        // A missing list, a closed one and a CFOP not in it all end in the same message. The CFOP
        // is looked up as text.
        TMemData *lista = m_combos ? m_combos->Lista(QStringLiteral("mdtCFOP")) : nullptr;
        if (!lista || !lista->Active() || !lista->Locate(QStringLiteral("CFOP"), FbValue(QString::number(cfop))))
            return semClasse;
        const QString cop = lista->FieldByName(QStringLiteral("COP")).AsString();
        if (cop.isEmpty())
            return semClasse;
        Preparados &cmd = *m_preparados;
        const FbValue m(m_movimento);
        const FbValue achado = cmd.valor(
            QStringLiteral("SELECT T115_COD_NAT FROM T115_NATUREZAOPERACAO WHERE T000_MOVIMENTO = :M AND T115_COP = :C"),
            {{"M", m}, {"C", FbValue(cop)}});
        if (!achado.isNull()) {
            pCodigo = achado.toText();
            return {};
        }
        QString descricao;
        // The entries' list is searched before the exits' one, and the first that has the COP
        // gives the description. m_combos cannot be null here, since the CFOP list above came from
        // it.
        for (const char *nome : {"mdtNOPICMSCFOPEntradas", "mdtNOPICMSCFOPSaidas"}) {
            TMemData *classes = m_combos->Lista(QString::fromLatin1(nome));
            if (classes && classes->Active() && classes->Locate(QStringLiteral("CODIGOALFA"), FbValue(cop))) {
                descricao = classes->FieldByName(QStringLiteral("DESCRICAO")).AsString();
                break;
            }
        }
        if (descricao.isEmpty())
            descricao = QStringLiteral("DESCRIÇÃO COP ") + cop;
        TTabelaAutoIncremento &gerador = m_dm.GeradorChaves();
        // Two counters are drawn for a new nature, and their names differ by the underscore before
        // T115: this one numbers the nature's code, the one below the row's key. With one name for
        // both they would share their numbers.
        pCodigo = QString::number(gerador.NextID(p7(m_movimento) + QStringLiteral("_T115_NATUREZAOPERACAO"),
                                                 QStringLiteral("T115_COD_NAT")));
        Linha l;
        l.add("T000_MOVIMENTO", m);
        l.add("T001_SEQUENCIAL", FbValue(gerador.NextID(p7(m_movimento) + QStringLiteral("T115_NATUREZAOPERACAO"),
                                                       QStringLiteral("T001_SEQUENCIAL"))));
        l.add("T115_COD_NAT", FbValue(pCodigo));
        l.add("T115_DESCR_NAT", FbValue(descricao));
        l.add("T115_COP", FbValue(cop));
        antes(QStringLiteral("T115_NATUREZAOPERACAO"));
        m_preparados->executaLinha(insertDe(QStringLiteral("T115_NATUREZAOPERACAO"), l), l);
    } catch (const TavirError &e) {
        return QStringLiteral("Erro na gravação do C020 - ") + e.message();
    }
    return {};
}

// Adds the products whose code the period lacks; a stored product keeps its description. A code
// repeated in pNovos is added once, because the check on its second turn already sees the row
// inserted in this transaction.
void TGravadorNFe::gravaProdutos(const std::vector<ProdutoNovo> &pNovos)
{
    try {
        Preparados &cmd = *m_preparados;
        const FbValue m(m_movimento);
        for (const ProdutoNovo &p : pNovos) {
            if (cmd.existe(QStringLiteral("SELECT 1 FROM T112_PRODUTO WHERE T000_MOVIMENTO = :M AND T112_COD_ITEM = :C"),
                           {{"M", m}, {"C", FbValue(p.codigo)}}))
                continue;
            Linha l;
            l.add("T000_MOVIMENTO", m);
            // The block size is the length of the list, so twelve new products cost at most one
            // visit to the counter, while keys are still drawn one at a time for those that turn
            // out to be missing.
            l.add("T001_SEQUENCIAL", FbValue(chaves(p7(m_movimento) + QStringLiteral("T112_PRODUTO"), QStringLiteral("T001_SEQUENCIAL"),
                                                    1, static_cast<int>(pNovos.size()))));
            l.add("T112_COD_ITEM", FbValue(p.codigo));
            l.add("T112_DESCR_ITEM", FbValue(p.descricao));
            antes(QStringLiteral("T112_PRODUTO"));
            m_preparados->executaLinha(insertDe(QStringLiteral("T112_PRODUTO"), l), l);
        }
    } catch (const TavirError &e) {
        throw FalhaGravacao{QStringLiteral("Erro na gravação do 0200 - ") + e.message()};
    }
}

// Writes the document's row. pSequencial receives the stored row's key or a new one, and
// pAtualizado tells which; gravaItens hangs the items on that key. Grava has already made sure the
// identification is present.
QString TGravadorNFe::gravaDocumento(const TA_ArquivoNFe &pDoc, const QString &pParticipante, const QString &pNatureza,
                                     int &pSequencial, bool &pAtualizado)
{
    const TB_IdentificacaoNFe &b = *pDoc.B_IdentificacaoNFe;
    // Emission types 2 to 5 keep their number; the normal one (1) and the other contingencies are regular.
    int situacao = 0;
    if (b.B22_TipoEmissao && *b.B22_TipoEmissao >= 2 && *b.B22_TipoEmissao <= 5)
        situacao = *b.B22_TipoEmissao;
    // An NF-e access key has 44 digits. A blank one counts as absent and sends the lookup below to
    // the participant and number instead.
    const QString chave = b.B03_CodChaveAcesso ? b.B03_CodChaveAcesso->trimmed().left(44) : QString();
    Linha l;
    const FbValue m(m_movimento);
    l.add("T000_MOVIMENTO", m);
    // Holds the place of the key, filled in by position once the lookup has settled it. The lookup
    // also reads positions 5, 7 and 8 (model, series and number), so a column inserted among the
    // first nine means changing those indexes.
    l.add("T001_SEQUENCIAL", FbValue());
    l.add("T301_IND_OPER", inteiro(b.B11_TipoOperacao));
    l.add("T301_IND_EMIT", FbValue(0));
    l.add("T301_COD_PART", FbValue(pParticipante));
    l.add("T301_COD_MOD", texto(b.B06_CodModelo));
    l.add("T301_COD_SIT", FbValue(situacao));
    l.add("T301_SER", b.B07_Serie ? FbValue(QString::number(*b.B07_Serie)) : FbValue());
    l.add("T301_NUM_DOC", inteiro(b.B08_NumDocFiscal));
    l.add("T301_CHV_NFE", chave.isEmpty() ? FbValue() : FbValue(chave));
    l.add("T301_DT_EMIS", data(b.B09_DataEmissao));
    l.add("T301_DT_DOC", data(b.B10_DataSaiEnt));
    l.add("T301_COD_NAT", FbValue(pNatureza));
    l.add("T301_IND_PGTO", inteiro(b.B05_IndFormaPgto));
    // Without a totals group each amount below is bound as NULL: a new document stores no amounts,
    // and a reloaded one keeps those it had.
    const TW_TotaisICMS *w = pDoc.W_TotaisICMS ? &*pDoc.W_TotaisICMS : nullptr;
    const Numero nada;
    l.add("T301_VL_DOC", numero(w ? w->W16_ValorNFe : nada));
    l.add("T301_VL_DESC", numero(w ? w->W10_ValorDesconto : nada));
    l.add("T301_VL_MERC", numero(w ? w->W07_ValorProdServ : nada));
    l.add("T301_VL_FRT", numero(w ? w->W08_ValorFrete : nada));
    l.add("T301_VL_SEG", numero(w ? w->W09_ValorSeguro : nada));
    l.add("T301_VL_OUT_DA", numero(w ? w->W15_OutrasDespesas : nada));
    l.add("T301_VL_OP_ISS", numero(w ? w->W17_ISSQN.W18_ValorServNaoTrib : nada));
    l.add("T301_VL_BC_ICMS", numero(w ? w->W03_BaseCalcICMS : nada));
    l.add("T301_VL_ICMS", numero(w ? w->W04_ValorICMS : nada));
    l.add("T301_VL_BC_ST", numero(w ? w->W05_BaseCalcICMSST : nada));
    l.add("T301_VL_ICMS_ST", numero(w ? w->W06_ValorICMSST : nada));
    l.add("T301_VL_IPI", numero(w ? w->W12_ValorIPI : nada));
    try {
        Preparados &cmd = *m_preparados;
        // The same note by its access key; without one, by participant, model, series and number.
        FbValue existente;
        // Both lookups stay within the open period. In the second, a missing model or series
        // matches a row that lacks it too, for which "=" would not do; the CASTs give those
        // parameters a type.
        if (!chave.isEmpty())
            existente = cmd.valor(QStringLiteral("SELECT T001_SEQUENCIAL FROM T301_DOCNF WHERE T000_MOVIMENTO = :M AND T301_CHV_NFE = :K"),
                                  {{"M", m}, {"K", FbValue(chave)}});
        else
            existente = cmd.valor(
                QStringLiteral("SELECT T001_SEQUENCIAL FROM T301_DOCNF WHERE T000_MOVIMENTO = :M AND T301_COD_PART = :P AND "
                               "T301_COD_MOD IS NOT DISTINCT FROM CAST(:O AS VARCHAR(10)) AND "
                               "T301_SER IS NOT DISTINCT FROM CAST(:S AS VARCHAR(10)) AND T301_NUM_DOC = :N"),
                {{"M", m}, {"P", FbValue(pParticipante)}, {"O", l.colunas[5].second}, {"S", l.colunas[7].second},
                 {"N", l.colunas[8].second}});
        pAtualizado = !existente.isNull();
        // A reload keeps the stored key, so the items already attached to it still belong to the
        // document.
        pSequencial = pAtualizado ? existente.toInt()
                                  : chaves(p7(m_movimento) + QStringLiteral("T301_DOCNF"), QStringLiteral("T001_SEQUENCIAL"), 1,
                                           kBlocoDocumentos);
        l.colunas[1].second = FbValue(pSequencial);
        antes(QStringLiteral("T301_DOCNF"));
        const QString tabela = QStringLiteral("T301_DOCNF");
        if (pAtualizado) {
            const QStringList chavesDoc{QStringLiteral("T000_MOVIMENTO"), QStringLiteral("T001_SEQUENCIAL")};
            const Linha recarga = semNulos(l, chavesDoc);
            m_preparados->executaLinha(updateDe(tabela, recarga, chavesDoc), recarga);
        } else {
            m_preparados->executaLinha(insertDe(tabela, l), l);
        }
    } catch (const EDatabaseError &e) {
        // A duplicate can still arise here when the lookup found nothing but a unique index
        // refuses the row. The report gets the full line, NULLs included, and not the shortened
        // one of a reload.
        if (duplicado(e)) {
            const QString msg = QStringLiteral("Erro na gravação do C020 - registro único duplicado (Detalhes: %1)").arg(e.message());
            relataDuplicado(QStringLiteral("C020"), e.message(), descreve(l));
            return msg;
        }
        return QStringLiteral("Erro na gravação do C020 - ") + e.message();
    } catch (const TavirError &e) {
        return QStringLiteral("Erro na gravação do C020 - ") + e.message();
    }
    return {};
}

// Brings the document's stored items in line with the note: a number already stored is updated, a
// new one inserted, and one the note no longer has deleted. Failures leave as FalhaGravacao.
void TGravadorNFe::gravaItens(const TA_ArquivoNFe &pDoc, int pSequencial)
{
    const FbValue m(m_movimento);
    const FbValue seq(pSequencial);
    // Declared outside the try so that the catch clause can still describe the row being written
    // when the failure came.
    Linha l;
    try {
        Preparados &cmd = *m_preparados;
        std::map<int, int> existentes; // item number -> increment
        cmd.linhas(QStringLiteral("SELECT T309_NUM_ITEM, T002_1_INCREMENTO FROM T309_DOCNFITEM WHERE T000_MOVIMENTO = :M AND "
                                  "T001_SEQUENCIAL = :S"),
                   {{"M", m}, {"S", seq}}, [&](const TDataSet &ds) {
                       existentes[ds.FieldByName(QStringLiteral("T309_NUM_ITEM")).AsInteger()] =
                           ds.FieldByName(QStringLiteral("T002_1_INCREMENTO")).AsInteger();
                   });
        // The new items' increments drawn at once: the items not stored yet, and a repeated number.
        int novos = 0;
        {
            // This count must follow the same rule as the choice between update and insert below,
            // or the loop would run past the keys reserved for it. With items 1 and 2 stored and a
            // note bringing 1, 2, 2 and 3, it gives two: the second 2 and the 3.
            QSet<int> vistos;
            for (const TH_DetalheProdServ &h : pDoc.H_colecao) {
                bool ok = false;
                // A number that cannot be read is not counted; the loop below stops the document
                // when it reaches it.
                const int numeroItem = h.H02_NumItem.toInt(&ok);
                if (ok && (!existentes.count(numeroItem) || vistos.contains(numeroItem)))
                    ++novos;
                vistos.insert(numeroItem);
            }
        }
        int proximoIncremento =
            novos > 0 ? chaves(p7(m_movimento) + QStringLiteral("T309_DOCNFITEM"), QStringLiteral("T002_1_INCREMENTO"), novos, kBlocoItens)
                      : 0;
        QSet<int> lidos;
        for (const TH_DetalheProdServ &h : pDoc.H_colecao) {
            const TI_ProdServNFe &p = *h.I_ProdServNFe;
            const TM_TributosProdServ &imp = *h.M_TributosProdServ;
            bool ok = false;
            const int numeroItem = h.H02_NumItem.toInt(&ok);
            if (!ok)
                throw FalhaGravacao{QStringLiteral("Erro na gravação do C300 - número do item inválido: ") + h.H02_NumItem};
            l = Linha();
            l.add("T000_MOVIMENTO", m);
            l.add("T001_SEQUENCIAL", seq);
            // Position 2, filled further down with the stored increment or a new one, once it is
            // known whether the item is updated or inserted.
            l.add("T002_1_INCREMENTO", FbValue());
            l.add("T309_NUM_ITEM", FbValue(numeroItem));
            l.add("T309_COD_ITEM", texto(p.I02_CodProdServ));
            const QString unidade = p.I09_UnidComercial.value_or(QString()).trimmed();
            // "0" stands for an absent unit, the same value FinalizaCarga gives to products
            // without one.
            l.add("T309_UNID", FbValue(unidade.isEmpty() ? QStringLiteral("0") : unidade));
            l.add("T309_VL_UNIT", numero(p.I10a_ValorUnitComerc));
            l.add("T309_QTD", numero(p.I10_QtdComercial));
            l.add("T309_VL_DESC_I", numero(p.I17_ValorDesconto));
            // The discount comes off whenever it does not exceed the product's value.
            Numero valorItem = p.I11_ValorProdServ;
            // A value of 100.00 with a discount of 10.00 is stored as 90.00, and with a discount
            // of 100.00 as zero. With a discount of 120.00 it stays 100.00, while the discount
            // column above still receives the 120.00.
            if (valorItem && p.I17_ValorDesconto && p.I17_ValorDesconto->compara(*valorItem) <= 0)
                valorItem = valorItem->menos(*p.I17_ValorDesconto);
            l.add("T309_VL_ITEM", numero(valorItem));
            bool ncmOk = false;
            // The NCM is stored as a number, so leading zeros drop out: "01012100" becomes
            // 1012100. A text that is not a whole number is stored as NULL.
            const int ncm = p.I05_NCM ? p.I05_NCM->toInt(&ncmOk) : 0;
            l.add("T309_COD_NCM", ncmOk ? FbValue(ncm) : FbValue());
            const std::optional<TN_ICMS_ICMSST> &icms = imp.N_ICMS_ICMSST;
            // The CST is the origin followed by the tax code padded to two digits: origin 1 with
            // code 0 gives "100", origin 0 with code 10 gives "010". If either part is missing, no
            // partial code is stored.
            if (icms && icms->N11_OrigemMercadoria && icms->N12_TributacaoICMS)
                l.add("T309_CST", FbValue(QString::number(*icms->N11_OrigemMercadoria)
                                          + QStringLiteral("%1").arg(*icms->N12_TributacaoICMS, 2, 10, QChar(u'0'))));
            else
                l.add("T309_CST", FbValue());
            l.add("T309_CFOP", inteiro(p.I08_CFOP));
            const Numero nada;
            l.add("T309_VL_BC_ICMS_I", numero(icms ? icms->N15_BaseCalcICMS : nada));
            l.add("T309_ALIQ_ICMS", numero(icms ? icms->N16_AliquotaICMS : nada));
            l.add("T309_VL_ICMS_I", numero(icms ? icms->N17_ValorICMS : nada));
            l.add("T309_VL_BC_ST_I", numero(icms ? icms->N21_BaseCalcICMSST : nada));
            l.add("T309_ALIQ_ST", numero(icms ? icms->N22_AliquotaICMSST : nada));
            l.add("T309_VL_ICMS_ST_I", numero(icms ? icms->N23_ValorICMSST : nada));
            const std::optional<TO_IPI> &ipi = imp.O_IPI;
            l.add("T309_VL_BC_IPI", numero(ipi ? ipi->O10_BaseCalcIPI : nada));
            l.add("T309_ALIQ_IPI", numero(ipi ? ipi->O13_ValorIOF : nada));
            l.add("T309_VL_IPI_I", numero(ipi ? ipi->O14_ValorIPI : nada));
            const auto achado = existentes.find(numeroItem);
            // Just the first item of a number takes over the stored row. A repeat within the same
            // note is inserted as a row of its own instead of overwriting the one just written.
            const bool atualiza = achado != existentes.end() && !lidos.contains(numeroItem);
            lidos.insert(numeroItem);
            const QString tabela = QStringLiteral("T309_DOCNFITEM");
            if (atualiza) {
                // Keeping the stored increment leaves the row's key unchanged; it is also part of
                // the UPDATE's condition.
                l.colunas[2].second = FbValue(achado->second);
                antes(tabela);
                const QStringList chavesItem{QStringLiteral("T000_MOVIMENTO"), QStringLiteral("T001_SEQUENCIAL"),
                                             QStringLiteral("T002_1_INCREMENTO")};
                // The incentive indicators are not in this line, so a reload leaves them as they
                // were stored.
                const Linha recarga = semNulos(l, chavesItem);
                m_preparados->executaLinha(updateDe(tabela, recarga, chavesItem), recarga);
            } else {
                l.colunas[2].second = FbValue(proximoIncremento++);
                // The incentive indicators wait for the reclassification.
                l.add("T309_IND_AP", FbValue());
                l.add("T309_IND_ESP", FbValue());
                antes(tabela);
                m_preparados->executaLinha(insertDe(tabela, l), l);
            }
        }
        // Items an earlier load stored that this one lacks.
        for (const auto &[numeroItem, incremento] : existentes)
            if (!lidos.contains(numeroItem))
                cmd.executa(QStringLiteral("DELETE FROM T309_DOCNFITEM WHERE T000_MOVIMENTO = :M AND T001_SEQUENCIAL = :S AND "
                                           "T002_1_INCREMENTO = :I"),
                            {{"M", m}, {"S", seq}, {"I", FbValue(incremento)}});
    } catch (const EDatabaseError &e) {
        // At this point l holds the last row built, so the report shows the item that was refused.
        if (duplicado(e)) {
            relataDuplicado(QStringLiteral("C300"), e.message(), descreve(l));
            throw FalhaGravacao{QStringLiteral("Erro na gravação do C300 - registro único duplicado (Detalhes: %1)").arg(e.message())};
        }
        throw FalhaGravacao{QStringLiteral("Erro na gravação do C300 - ") + e.message()};
    } catch (const TavirError &e) {
        throw FalhaGravacao{QStringLiteral("Erro na gravação do C300 - ") + e.message()};
    }
}

// Appends one block for a refused row to the load's report. The file lies outside the transaction,
// so the entry remains after the document is rolled back. If the file cannot be opened the entry
// is dropped silently, and the caller still returns its own message.
void TGravadorNFe::relataDuplicado(const QString &pRegistro, const QString &pMensagem, const QStringList &pParametros)
{
    const QString caminho = ArquivoRelatorio();
    QDir().mkpath(QFileInfo(caminho).absolutePath());
    QFile f(caminho);
    // Must be asked before the open below, which creates the file; otherwise the heading would not
    // be written.
    const bool novo = !f.exists();
    // The report names the parties: made readable by the user only, before anything is written.
    const QFileDevice::Permissions soDono = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append, soDono))
        return;
    f.setPermissions(soDono); // an earlier copy of other mode
    QStringList linhas;
    if (novo) {
        linhas << QString(53, u'-') + QStringLiteral("Análise das notas que não foram adicionadas por duplicidade do índice")
                      + QString(63, u'-')
               << QStringLiteral("Início do processamento: ") + m_inicio.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))
               << QString() << QString(91, u'-') + QStringLiteral("INÍCIO") + QString(89, u'-');
    }
    // The columns end up on one line, for example "|A : 1 | B :  | " where B is NULL.
    QString parametros = QStringLiteral("|");
    for (const QString &p : pParametros)
        parametros += p + QStringLiteral(" | ");
    linhas << QString() << QString(187, u'-')
           << QStringLiteral("Erro na gravação do %1 - registro único duplicado (Detalhes: %2)").arg(pRegistro, pMensagem)
           << parametros << QString(187, u'-');
    // Each call writes the same encoding and line ends, so blocks appended later match what the
    // file already holds. The final line break keeps the next block from starting on this one's
    // last line.
    f.write(text::toWin1252(linhas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

// Closing step over the whole open period, not just the documents of one load. The two updates
// have separate transactions: a failure of the first is returned as text and the second still
// runs, whereas a failure of the second leaves as an exception before the reclassification flag is
// set.
QString TGravadorNFe::FinalizaCarga(TDM &pDM)
{
    const int m = pDM.MovimentoAberto();
    TComando cmd(pDM.sqlCon);
    QString erro;
    try {
        TTransacao t(pDM.sqlCon);
        // Touches rows whose indicator is still NULL; a value set earlier is kept, so running this
        // again changes nothing more.
        cmd.executa(QStringLiteral("UPDATE T301_DOCNF SET T301_IND_CONV = 'S' WHERE T000_MOVIMENTO = :M AND T301_IND_CONV IS NULL"),
                    {{"M", FbValue(m)}});
        t.confirma();
    } catch (const TavirError &e) {
        erro = QStringLiteral("Erro ao atualizar dados | detalhes:") + e.message();
    }
    {
        TTransacao t(pDM.sqlCon);
        cmd.executa(QStringLiteral("UPDATE T112_PRODUTO SET T112_UNID = '0' WHERE T000_MOVIMENTO = :M AND "
                                   "(T112_UNID IS NULL OR TRIM(T112_UNID) = '')"),
                    {{"M", FbValue(m)}});
        t.confirma();
    }
    // Set even when the first update failed, since that failure is merely reported through the
    // returned text.
    pDM.ContextoAplicacao()->DadosMovimento().setExecutaReclassificacao(QChar(u'S'));
    return erro;
}

} // namespace tavir::documents
