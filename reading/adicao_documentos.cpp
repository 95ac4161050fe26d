// Documents of a file made elsewhere added to the open period: the file's identification and its
// checks by mode, the check pass, the block-8 comparison of a GI-ICMS add, and the import pass of
// the blocks the mode adds, in one transaction that a failure rolls back.

#include "reading/adicao_documentos.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/datasets_leiaute.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/layout_tables.h"
#include "database/schema.h"
#include "database/tabela_auto_incremento.h"
#include "import/contexto_importacao.h"
#include "import/controle_transacao.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "periods/operacoes_movimento.h"
#include "periods/registros_periodo.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/data_set.h"
#include "platform/dataset/field.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/paths/app_paths.h"
#include "platform/text/win1252.h"
#include "reading/despacho_blocos.h"
#include "reading/validacao_importacao.h"
#include "rules/criticas_zet.h"
#include "rules/interface_registro.h"
#include "rules/validador_zet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <tuple>

namespace tavir {

namespace {

// The casts run in this order and the first that fits gives the name, so a type deriving from
// another in the list must be tested before its base. Anything else is reported as a plain
// Exception. The name ends up in the text that ValidaEAdiciona puts in Erro when the writing
// fails.
QString tipoDeAd(const std::exception &e)
{
    if (dynamic_cast<const EImportacaoRegistro *>(&e))
        return QStringLiteral("EImportacaoRegistro");
    if (dynamic_cast<const EImportacao *>(&e))
        return QStringLiteral("EImportacao");
    if (dynamic_cast<const EDatabaseError *>(&e))
        return QStringLiteral("EDatabaseError");
    return QStringLiteral("Exception");
}

// What follows the last dot, in capitals and with the dot back in front: "mes.zet.zip" gives
// ".ZIP". A name without a suffix gives an empty string, not a lone dot.
QString extensaoAd(const QString &arquivo)
{
    const QString sufixo = QFileInfo(arquivo).suffix();
    return sufixo.isEmpty() ? QString() : QLatin1Char('.') + sufixo.toUpper();
}

// A date that is empty or impossible does not stop the reading: 31022024 is no valid date, so the
// result is the caller's today, or the system's when no function was given.
QDate dataDeAd(const QString &ddmmyyyy, const std::function<QDate()> &hoje)
{
    const QDate d = QDate::fromString(ddmmyyyy, QStringLiteral("ddMMyyyy"));
    if (d.isValid())
        return d;
    return hoje ? hoje() : QDate::currentDate();
}

QString snAd(bool v) { return v ? QStringLiteral("S") : QStringLiteral("N"); }

// A field that the record does not have, a null one and a blank one all come back as an empty
// string. Where the difference between missing and empty matters, textoOuNuloAd is the one to use.
QString campoAd(const TInterfaceRegistro &r, const char *nome)
{
    const TCampoZET *c = r.FieldByName(QLatin1String(nome));
    return c && !c->IsNull() ? c->AsString().trimmed() : QString();
}

// A field as an exact decimal; none when empty or not a number.
std::optional<FbNumeric> numeroAd(const TInterfaceRegistro &r, const char *nome)
{
    const QString t = campoAd(r, nome);
    FbNumeric n;
    if (t.isEmpty() || !FbNumeric::fromText(t, n))
        return std::nullopt;
    return n;
}

FbValue valorNumeroAd(const std::optional<FbNumeric> &n) { return n ? FbValue(*n) : FbValue(); }

// Keeps null apart from text, and passes the text on as it stands, without the trimming that
// campoAd does.
FbValue textoOuNuloAd(const TInterfaceRegistro &r, const char *nome)
{
    const TCampoZET *c = r.FieldByName(QLatin1String(nome));
    if (!c || c->IsNull())
        return FbValue();
    return FbValue(c->AsString());
}

// Cents of an amount, rounded half away from zero beyond two decimals.
qint64 centavosAd(const FbNumeric &n)
{
    qint64 out = 0;
    if (n.rescale(2, out))
        return out;
    qint64 divisor = 1;
    for (int i = 2; i < n.decimals; ++i)
        divisor *= 10;
    // Reached when rescale could not give two decimals. Division truncates toward zero, so the
    // remainder carries the sign: 12.345 is 12345 with 3 decimals, divisor 10, q 1234 and r 5;
    // twice 5 reaches 10, so the result is 1235. With -12.345 the same steps give -1234 and -5,
    // and the correction of -1 leads to -1235. 12.344 leaves r 4 and stays 1234.
    const qint64 q = n.unscaled / divisor;
    const qint64 r = n.unscaled % divisor;
    return q + (2 * std::abs(r) >= divisor ? (n.unscaled < 0 ? -1 : 1) : 0);
}

// Also serves for rates, which then come out in hundredths of a percent: 18.00 becomes 1800. Null
// stays without a value, so that a missing amount does not compare equal to zero.
std::optional<qint64> centavosDeAd(const FbValue &v)
{
    if (v.isNull())
        return std::nullopt;
    return centavosAd(v.toNumeric());
}

FbNumeric somaAd(const std::optional<FbNumeric> &a, const FbNumeric &b)
{
    if (!a)
        return b;
    const int d = std::max(a->decimals, b.decimals);
    qint64 x = 0, y = 0;
    a->rescale(d, x);
    b.rescale(d, y);
    return FbNumeric{x + y, d};
}

} // namespace

// --- Identification -----------------------------------------------------------------------------

QString ObrigatoriedadeAdicao(const QString &pConteudo, bool pFlag23, const QStringList &pContados)
{
    // Matches by the start of the counted record's code, so "B" stands for any record of that
    // block while "F200" stands for that one record.
    const auto contem = [&](const char *prefixo) {
        const QString p = QLatin1String(prefixo);
        for (const QString &r : pContados)
            if (r.startsWith(p))
                return true;
        return false;
    };
    // The tests are ranked: the first prefix found decides, whatever else was counted. Content 20
    // with both B and E records gives B's letter, "G" when the flag is set and "B" when not; E
    // records alone give "I" or "D". Moving a test changes the letter of files that hold several
    // kinds.
    if (pConteudo == QLatin1String("20")) {
        if (contem("B"))
            return pFlag23 ? QStringLiteral("G") : QStringLiteral("B");
        if (contem("E"))
            return pFlag23 ? QStringLiteral("I") : QStringLiteral("D");
    } else if (pConteudo == QLatin1String("21")) {
        if (contem("F200"))
            return QStringLiteral("M");
        if (contem("F250"))
            return QStringLiteral("N");
        if (contem("F020"))
            return QStringLiteral("O");
        if (contem("H"))
            return QStringLiteral("P");
    } else if (pConteudo == QLatin1String("30")) {
        if (contem("G") || contem("8"))
            return QStringLiteral("E");
        if (contem("J"))
            return QStringLiteral("Q");
    } else if (pConteudo == QLatin1String("40")) {
        // This content and 91 below need no particular record among those counted.
        return QStringLiteral("K");
    } else if (pConteudo == QLatin1String("91")) {
        return QStringLiteral("A");
    }
    // Empty means undecided: a content not listed above, or none of the expected records counted
    // so far. The caller then keeps the letter it had.
    return QString();
}

// Goes through the file line by line and picks out a handful of records by their code, without
// validating anything. The menu decides how much of the body is read. Any failure, from a file
// that does not open to a content code that is not a number, leaves as one TavirError with the
// cause in its message.
TIdentificacaoAdicao LeIdentificacaoAdicao(const QString &pArquivo, int pMenu, const std::function<QDate()> &pHoje)
{
    TIdentificacaoAdicao id;
    id.Arquivo = pArquivo;
    try {
        QFile f(pArquivo);
        if (!f.open(QIODevice::ReadOnly))
            throw TavirError(QStringLiteral("Não foi possível abrir o arquivo %1.").arg(pArquivo));
        const qint64 tamanho = f.size();
        bool saltou = false;
        QString ultimaObrigatoriedade;
        while (!f.atEnd()) {
            QByteArray bruto = f.readLine();
            while (bruto.endsWith('\n') || bruto.endsWith('\r'))
                bruto.chop(1);
            // Lines begin with a bar, so piece 0 is empty, the record's code is piece 1 and its
            // fields follow. value() gives an empty string past the end, which lets a short line
            // through without an index check.
            const QStringList c = text::fromWin1252(bruto).split(QLatin1Char('|'));
            const QString reg = c.value(1);
            if (reg == QLatin1String("0000")) {
                id.CNPJ = c.value(6);
                id.InscEstadual = c.value(8);
                id.Contribuinte = c.value(5);
                id.Municipio = c.value(9);
                id.UF = c.value(7);
                id.InscMunicipal = c.value(10);
                id.CodigoConteudo = c.value(15);
                if (id.CodigoConteudo == QLatin1String("91"))
                    id.Perfil.EXTRATO = QStringLiteral("S");
                id.DataIniPeriodo = dataDeAd(c.value(3), pHoje);
                id.DataFimPeriodo = dataDeAd(c.value(4), pHoje);
                id.DataIni = id.DataIniPeriodo.toString(QStringLiteral("dd/MM/yyyy"));
                id.DataFim = id.DataFimPeriodo.toString(QStringLiteral("dd/MM/yyyy"));
                id.RegistrosContados.clear();
                bool ok = false;
                const int conteudo = id.CodigoConteudo.toInt(&ok);
                if (!ok)
                    throw TavirError(QStringLiteral("'%1' não é um valor inteiro válido").arg(id.CodigoConteudo));
                // Nothing after the 0000 is read for these contents: the profile flags keep their
                // defaults and no obligation letter is worked out.
                if (conteudo < 2 || conteudo == 90)
                    break;
            } else if (reg == QLatin1String("0025")) {
                if (!c.value(2).trimmed().isEmpty())
                    id.Perfil.BF_ICMS = QStringLiteral("S");
            } else if (reg == QLatin1String("0030")) {
                TRegPerfil &p = id.Perfil;
                // One field sets three flags, of which at most one becomes "S": the value "2"
                // gives S, N, N here and in the two lines below, and any other text than 2, 1 or 0
                // gives three times "N".
                p.ICMSMais = snAd(c.value(5) == QLatin1String("2"));
                p.ICMSMenos = snAd(c.value(5) == QLatin1String("1"));
                p.SN = snAd(c.value(5) == QLatin1String("0"));
                p.ISS = snAd(c.value(4) == QLatin1String("0") || c.value(4) == QLatin1String("2"));
                p.RIDF = snAd(c.value(6) == QLatin1String("0"));
                p.RUDF = snAd(c.value(7) == QLatin1String("0"));
                p.LMC = snAd(c.value(8) == QLatin1String("0"));
                p.RV = snAd(c.value(9) == QLatin1String("0"));
                p.RI = snAd(c.value(10) == QLatin1String("0"));
                // The comma put in front makes the list's first item look like the others, so
                // "2,3" and "1,2,3" both match. "12,3" becomes ",12,3", which does not contain
                // ",2,3", so the end of a longer number is not taken for a 2.
                id.Flag23 = (QLatin1Char(',') + c.value(11)).contains(QLatin1String(",2,3"));
                if (!saltou) {
                    // Jumps once per file. The target may lie before the current position: with
                    // 5000 bytes and the 0030 at 3000, the seek goes to 904 and the same 0030 is
                    // read again; without this mark it would jump back endlessly. The Prumo menu
                    // reads the whole body of contents other than 91, because the C020 records
                    // below decide whether the file is accepted.
                    saltou = true;
                    // The counts of block 9 stand near the end: the body is passed over.
                    if (pMenu != modo_adicao::Prumo && tamanho > 4096)
                        f.seek(tamanho - 4096);
                    else if (pMenu == modo_adicao::Prumo && id.CodigoConteudo == QLatin1String("91") && tamanho > 18370)
                        f.seek(tamanho - 8370);
                }
            } else if (reg == QLatin1String("C020")) {
                // One such record settles it for the whole file; no later record sets the flag
                // back. ConfereConteudoAdicao then refuses the file in the Prumo menu unless its
                // content is 91.
                if (c.value(3) == QLatin1String("1"))
                    id.EmissaoPropria = false;
            } else if (reg == QLatin1String("9900")) {
                id.RegistrosContados.append(c.value(2).left(4));
                // Worked out again at every count, over the list so far, and the last letter found
                // stays. For content 21 an F020 counted first gives "O", and an F200 counted later
                // turns it into "M", so the order of the 9900 lines does not change the outcome.
                const QString letra = ObrigatoriedadeAdicao(id.CodigoConteudo, id.Flag23, id.RegistrosContados);
                if (!letra.isEmpty())
                    ultimaObrigatoriedade = letra;
            }
        }
        id.Obrigatoriedade = ultimaObrigatoriedade;
    } catch (const std::exception &e) {
        throw TavirError(QStringLiteral("Erro na abertura do arquivo\r\nMensagem: ") + mensagemDe(e));
    }
    return id;
}

// Returns the message to show, or an empty string when the extension suits the menu. A menu that
// the switch does not know is refused.
QString ConfereExtensaoAdicao(int pMenu, const QString &pArquivo)
{
    const QString ext = extensaoAd(pArquivo);
    bool ok = false;
    switch (pMenu) {
    case modo_adicao::Prumo: ok = ext == QLatin1String(".PRUMO"); break;
    case modo_adicao::ArquivoTexto:
    case modo_adicao::Giam: ok = ext == QLatin1String(".TXT"); break;
    // The extension holds just the part after the last dot, so ".ZIP" and ".ZET" are both found in
    // this text. The test for empty must stay: every string contains the empty one, and a file
    // without extension would pass.
    case modo_adicao::CapsulaGiam: ok = !ext.isEmpty() && QStringLiteral(".ZET.ZIP").contains(ext); break;
    default: break;
    }
    return ok ? QString() : QStringLiteral("Mídia inválida para este processamento");
}

// Follows the convention of ConfereExtensaoAdicao, an empty string for accepted. It needs an
// identification already read. The capsule menu has no rule here, so its content passes whatever
// it is.
QString ConfereConteudoAdicao(int pMenu, const TIdentificacaoAdicao &id)
{
    if (pMenu == modo_adicao::Prumo && id.CodigoConteudo != QLatin1String("91") && !id.EmissaoPropria)
        return QStringLiteral("Apenas documentos de emissão própria ou Prumo-extrato são permitidos");
    if (pMenu == modo_adicao::Giam && id.CodigoConteudo != QLatin1String("30"))
        return QStringLiteral("Apenas arquivos GI-ICMS são permitidos");
    if (pMenu == modo_adicao::ArquivoTexto && id.CodigoConteudo != QLatin1String("20"))
        return QStringLiteral("Apenas arquivos LA-ICMS são permitidos");
    return QString();
}

// --- Temporary block-8 database -----------------------------------------------------------------

struct TBaseTempBloco8::TLinha
{
    // The key, typed: the merge compares it field by field in this order.
    int indOper = 0, indEmit = 0;
    QString codMod, ser;
    QDate dtDoc;
    qint64 numDoc = 0;
    QString codPart, cnpj, ie, cpf;
    // Amounts in cents, so 10.5 and 10.50 compare equal. A missing amount equals another missing
    // one and sorts before any value, which keeps the order total even for incomplete rows.
    std::optional<qint64> vlCont, vlBc, vlIcms;
    // The row's own keys and, for a posting, the line of its 8530.
    qint64 sequencial = 0, incremento = 0, linha = 0;

    // Ties references to the members, so the result must not outlive the row. Both the sort and
    // the merge in ComparaBaseTempBloco8 rely on this one order. The row's own keys and its line
    // stay out of it, since they differ between the two databases for the same document.
    auto chave() const { return std::tie(indOper, indEmit, codMod, ser, dtDoc, numDoc, codPart, cnpj, ie, cpf, vlCont, vlBc, vlIcms); }
};

// Keeps the paths and the data module's reference; no file is touched until a 0000 record reaches
// PopulaBaseTempBloco8. The data module has to outlive this object.
TBaseTempBloco8::TBaseTempBloco8(TDM &pDM, int pMovimento, QString pModelo, QString pPasta)
    : m_dm(pDM), m_movimento(pMovimento), m_modelo(std::move(pModelo)), m_pasta(std::move(pPasta))
{
}

// An exception leaving a destructor would end the program, so a file that cannot be removed is
// passed over here. Callers who need to know call ExcluiBaseTempBloco8 themselves first.
TBaseTempBloco8::~TBaseTempBloco8()
{
    try {
        ExcluiBaseTempBloco8();
    } catch (const std::exception &) {
    }
}

QString TBaseTempBloco8::Arquivo() const { return QDir(m_pasta).filePath(QStringLiteral("basetempBloco8.fdb")); }

// The order matters: Classe8540 works on the attachment, so it goes first, then the database is
// detached, and then its file can be removed. With nothing created it does nothing, which is why
// it can be called before, after and on failure alike.
void TBaseTempBloco8::ExcluiBaseTempBloco8()
{
    Classe8540.reset();
    if (conBaseTemp) {
        conBaseTemp->detach();
        conBaseTemp.reset();
    }
    if (QFileInfo::exists(Arquivo()) && !QFile::remove(Arquivo()))
        throw TavirError(QStringLiteral("Erro ao excluir base de dados temporária"));
}

// Starts from a copy of the empty model database and loosens it until rows taken from the file
// alone can be inserted. Anything left from an earlier run under the same name is removed first,
// because QFile::copy does not overwrite.
void TBaseTempBloco8::cria()
{
    ExcluiBaseTempBloco8();
    if (!QFileInfo::exists(m_modelo))
        throw TavirError(QStringLiteral("Erro ao contruir base de dados temporária"));
    QDir().mkpath(m_pasta);
    if (!QFile::copy(m_modelo, Arquivo()))
        throw TavirError(QStringLiteral("Erro ao contruir base de dados temporária"));
    // QFile::copy takes over the permissions of its source, so a read-only model would give a
    // database that cannot be written. The copy is also kept to its owner.
    QFile::setPermissions(Arquivo(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A copy of the main connection's parameters, in which just the database path changes; user,
    // character set and the rest stay the same for both sides of the comparison.
    FbConnectParams p = m_dm.sqlCon.Params;
    p.database = Arquivo();
    conBaseTemp = std::make_unique<FbAttachment>();
    conBaseTemp->attach(p);
    FbAttachment &a = *conBaseTemp;
    // Columns that the file may leave empty lose their requirement where they have it.
    const auto anulavel = [&](const char *tabela, std::initializer_list<const char *> colunas) {
        for (const char *c : colunas) {
            FbTransaction tr(a, FbTransaction::Scope::Autonomous);
            FbStatement s(tr, QStringLiteral("select 1 from RDB$RELATION_FIELDS where RDB$RELATION_NAME = ? and RDB$FIELD_NAME = ? "
                                             "and RDB$NULL_FLAG = 1"));
            s.setParameter(0, FbValue(QLatin1String(tabela)));
            s.setParameter(1, FbValue(QLatin1String(c)));
            FbResultSet rs = s.openCursor(tr);
            const bool requerida = rs.next();
            rs.close();
            tr.commit();
            if (requerida)
                a.executeImmediate(QStringLiteral("ALTER TABLE %1 ALTER %2 DROP NOT NULL").arg(QLatin1String(tabela), QLatin1String(c)));
        }
    };
    // Asked before a drop because Firebird raises an error when the constraint is not there, which
    // would end the whole creation.
    const auto restricao = [&](const char *nome) {
        FbTransaction tr(a, FbTransaction::Scope::Autonomous);
        FbStatement s(tr, QStringLiteral("select 1 from RDB$RELATION_CONSTRAINTS where RDB$CONSTRAINT_NAME = ?"));
        s.setParameter(0, FbValue(QLatin1String(nome)));
        FbResultSet rs = s.openCursor(tr);
        const bool existe = rs.next();
        rs.close();
        tr.commit();
        return existe;
    };
    const auto indice = [&](const char *nome) {
        FbTransaction tr(a, FbTransaction::Scope::Autonomous);
        FbStatement s(tr, QStringLiteral("select 1 from RDB$INDICES where RDB$INDEX_NAME = ?"));
        s.setParameter(0, FbValue(QLatin1String(nome)));
        FbResultSet rs = s.openCursor(tr);
        const bool existe = rs.next();
        rs.close();
        tr.commit();
        return existe;
    };
    // Gives a table its own numbering. The trigger fills the key when an insert leaves it null,
    // which the inserts for 0150, 8530 and 8540 do by not naming that column.
    const auto gerador = [&](const char *sequencia, const char *tabela, const char *gatilho, const char *coluna) {
        a.executeImmediate(QStringLiteral("CREATE SEQUENCE %1").arg(QLatin1String(sequencia)));
        a.executeImmediate(QStringLiteral("ALTER SEQUENCE %1 RESTART WITH 0").arg(QLatin1String(sequencia)));
        a.executeImmediate(QStringLiteral("CREATE OR ALTER TRIGGER %1 FOR %2 ACTIVE BEFORE INSERT POSITION 0 AS BEGIN IF (NEW.%3 IS NULL) "
                                          "THEN NEW.%3 = NEXT VALUE FOR %4; END")
                               .arg(QLatin1String(gatilho), QLatin1String(tabela), QLatin1String(coluna), QLatin1String(sequencia)));
    };
    gerador("GEN_T110_PARTICIPANTE_ID", "T110_PARTICIPANTE", "T110_PARTICIPANTE_BI", "T001_SEQUENCIAL");
    // The 0150 insert gives the code and the tax numbers but not these three columns, so a
    // requirement on them would refuse every participant.
    anulavel("T110_PARTICIPANTE", {"T110_COD_PAIS", "T110_UF", "T110_NOME"});
    gerador("GEN_T812_QAFLANC_ID", "T812_QAFLANC", "T812_QAFLANC_BI", "T002_1_INCREMENTO");
    // Postings go in with a fixed 1 in T001_SEQUENCIAL and this class writes no row of a parent
    // table for them, so the constraint has to go before the first insert.
    if (restricao("FK_T811_T812"))
        a.executeImmediate(QStringLiteral("ALTER TABLE T812_QAFLANC DROP CONSTRAINT FK_T811_T812"));
    // Holds the file line of the 8530, so that a finding can point the user to it and postings
    // with equal keys keep the order of the file.
    a.executeImmediate(QStringLiteral("ALTER TABLE T812_QAFLANC ADD T812_LINHA INTEGER"));
    gerador("GEN_T813_ID", "T813_QAFLANCVALORPARCIAL", "T813_BI", "T002_2_INCREMENTO");
    if (restricao("FK_T812_T813"))
        a.executeImmediate(QStringLiteral("ALTER TABLE T813_QAFLANCVALORPARCIAL DROP CONSTRAINT FK_T812_T813"));
    if (indice("AK_T813"))
        a.executeImmediate(QStringLiteral("DROP INDEX AK_T813"));
    // Persiste sends none of these three columns, so they have to accept null.
    anulavel("T813_QAFLANCVALORPARCIAL", {"T813_IND_AP", "T813_IND_ESP", "T813_VL_CONT_P"});
    // A posting may repeat the key of another in the file: the comparison reports each.
    if (indice("AK_T812"))
        a.executeImmediate(QStringLiteral("DROP INDEX AK_T812"));
    Classe8540 = std::make_unique<TClass8540>(a, m_movimento);
}

// Expects the records in file order: 0000 creates the database, 0150 and 8530 insert a row at
// once, 8540 lines are gathered in Classe8540 under the last 8530, and 8990 writes the last group.
// Other records are ignored. Every insert commits on its own, so the rows are visible to the
// reading transactions of the comparison.
void TBaseTempBloco8::PopulaBaseTempBloco8(const TInterfaceRegistro &r, qint64 pLinha)
{
    const QString &id = r.IdRegistro();
    try {
        if (id == QLatin1String("0000")) {
            cria();
            return;
        }
        // Before the 0000 there is no database to write to; such records are dropped without an
        // error.
        if (!conBaseTemp || !Classe8540)
            return;
        FbAttachment &a = *conBaseTemp;
        if (id == QLatin1String("0150")) {
            FbTransaction tr(a, FbTransaction::Scope::Autonomous);
            FbStatement s(tr, QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T110_COD_PART, T110_CNPJ, T110_CPF, T110_IE) "
                                             "values (?, ?, ?, ?, ?)"));
            s.setParameter(0, FbValue(m_movimento));
            s.setParameter(1, textoOuNuloAd(r, "COD_PART"));
            s.setParameter(2, textoOuNuloAd(r, "CNPJ"));
            s.setParameter(3, textoOuNuloAd(r, "CPF"));
            s.setParameter(4, textoOuNuloAd(r, "IE"));
            s.execute(tr);
            tr.commit();
        } else if (id == QLatin1String("8530")) {
            FbTransaction tr(a, FbTransaction::Scope::Autonomous);
            FbStatement s(tr, QStringLiteral("insert into T812_QAFLANC (T000_MOVIMENTO, T001_SEQUENCIAL, T812_IND_OPER, T812_IND_EMIT, "
                                             "T812_COD_PART, T812_COD_MOD, T812_SER, T812_NUM_DOC, T812_DT_DOC, T812_VL_CONT, "
                                             "T812_VL_BC_ICMS, T812_VL_ICMS, T812_LINHA) values (?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                                             "returning T002_1_INCREMENTO"));
            s.setParameter(0, FbValue(m_movimento));
            s.setParameter(1, FbValue(campoAd(r, "IND_OPER").toInt()));
            s.setParameter(2, FbValue(campoAd(r, "IND_EMIT").toInt()));
            s.setParameter(3, textoOuNuloAd(r, "COD_PART"));
            s.setParameter(4, textoOuNuloAd(r, "COD_MOD"));
            // Null when the record has no SER field at all; a field that is there but empty is
            // stored as an empty string. The comparison treats both alike, since a null QString
            // equals an empty one.
            s.setParameter(5, campoAd(r, "SER").isEmpty() && !r.FieldByName(QStringLiteral("SER")) ? FbValue() : FbValue(campoAd(r, "SER")));
            // Text that is not a number becomes 0 rather than null, as with the two indicators
            // above.
            s.setParameter(6, FbValue(campoAd(r, "NUM_DOC").toLongLong()));
            const QDate dt = QDate::fromString(campoAd(r, "DT_DOC"), QStringLiteral("ddMMyyyy"));
            s.setParameter(7, dt.isValid() ? FbValue(dt) : FbValue());
            s.setParameter(8, valorNumeroAd(numeroAd(r, "VL_CONT")));
            s.setParameter(9, valorNumeroAd(numeroAd(r, "VL_BC_ICMS")));
            s.setParameter(10, valorNumeroAd(numeroAd(r, "VL_ICMS")));
            s.setParameter(11, FbValue(pLinha));
            s.execute(tr);
            // The key the trigger gave the row, returned by the insert. It links the 8540 lines
            // that follow to this posting.
            const qint64 chave = s.returned().asInt64(0);
            tr.commit();
            Classe8540->TramentoPai(chave);
        } else if (id == QLatin1String("8540")) {
            Classe8540->PopulaRegistros(r);
        } else if (id == QLatin1String("8990")) {
            // The last posting has no 8530 after it to set off the writing of its group, so the
            // end of the block does it.
            Classe8540->Persiste();
            Classe8540->LimpaLista();
        }
    } catch (const TavirError &) {
        throw;
    } catch (const std::exception &e) {
        // Other exceptions become a TavirError with the same message, so callers meet one type;
        // those that already are one pass unchanged above.
        throw TavirError(mensagemDe(e));
    }
}

// Tells the gatherer which posting the next 8540 lines belong to; 0 means none so far. When key 2
// arrives after key 1, the lines gathered are written under 1, the list is emptied and then 2 is
// taken. Persiste reads chaveRegistroPai, so changing it first would file the lines under the
// wrong posting.
void TClass8540::TramentoPai(qint64 pChave)
{
    if (chaveRegistroPai == 0) {
        chaveRegistroPai = pChave;
    } else if (chaveRegistroPai != pChave) {
        Persiste();
        LimpaLista();
        chaveRegistroPai = pChave;
    }
}

// Adds up the lines of one posting that share CFOP and rate: bases of 100.00 and 50.50 leave a
// single item with 150.50. The entries are grouped by the same pair in testarE025Com8540, which
// compares item by item and needs equal counts. A line without an amount leaves the sum as it was,
// and a sum with no amount at all stays missing, not zero.
void TClass8540::PopulaRegistros(const TInterfaceRegistro &r)
{
    const QString cfop = campoAd(r, "CFOP");
    const QString aliq = campoAd(r, "ALIQ_ICMS");
    const std::optional<FbNumeric> bc = numeroAd(r, "VL_BC_ICMS_P");
    const std::optional<FbNumeric> icms = numeroAd(r, "VL_ICMS_P");
    for (TClassCfopAliq &i : ListaCfopAliq) {
        if (i.cfop != cfop || i.aliq_icms != aliq)
            continue;
        if (bc)
            i.vl_bc_icms_i = somaAd(i.vl_bc_icms_i, *bc);
        if (icms)
            i.vl_icms_i = somaAd(i.vl_icms_i, *icms);
        return;
    }
    ListaCfopAliq.push_back(TClassCfopAliq{cfop, aliq, bc, icms});
}

// Writes the gathered items of the current posting in one transaction, so a group is stored whole
// or not at all. It does not empty the list: the callers do that right after with LimpaLista, or
// the items would be written again under the next posting. Without a posting or items there is
// nothing to do.
void TClass8540::Persiste()
{
    if (chaveRegistroPai == 0 || ListaCfopAliq.empty())
        return;
    FbTransaction tr(m_base, FbTransaction::Scope::Autonomous);
    FbStatement s(tr, QStringLiteral("insert into T813_QAFLANCVALORPARCIAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T813_CFOP, "
                                     "T813_VL_BC_ICMS_P, T813_ALIQ_ICMS, T813_VL_ICMS_P) values (?, 1, ?, ?, ?, ?, ?)"));
    for (const TClassCfopAliq &i : ListaCfopAliq) {
        FbNumeric aliq;
        s.setParameter(0, FbValue(m_movimento));
        s.setParameter(1, FbValue(chaveRegistroPai));
        s.setParameter(2, FbValue(i.cfop.toLongLong()));
        s.setParameter(3, valorNumeroAd(i.vl_bc_icms_i));
        // A rate that is empty or not a number is stored as null, which the comparison takes as
        // "no rate".
        s.setParameter(4, !i.aliq_icms.isEmpty() && FbNumeric::fromText(i.aliq_icms, aliq) ? FbValue(aliq) : FbValue());
        s.setParameter(5, valorNumeroAd(i.vl_icms_i));
        s.execute(tr);
    }
    tr.commit();
}

namespace {

// One line of either side, reduced to whole numbers so that both sides compare exactly. An amount
// without a value is different from zero, and a null CFOP counts as 0.
struct TParcialAd
{
    qint64 cfop = 0;
    std::optional<qint64> aliq; // hundredths of a percent
    std::optional<qint64> bc, icms;
};

// Both queries must give their columns in the same order: CFOP, rate, base, tax. The parameters
// are bound by position, and the reading transaction ends before the rows are sorted.
std::vector<TParcialAd> parciaisAd(FbAttachment &a, const QString &sql, const std::vector<FbValue> &parametros)
{
    std::vector<TParcialAd> out;
    FbTransaction tr(a, FbTransaction::Scope::Autonomous);
    FbStatement s(tr, sql);
    for (std::size_t i = 0; i < parametros.size(); ++i)
        s.setParameter(int(i), parametros[i]);
    FbResultSet rs = s.openCursor(tr);
    while (rs.next()) {
        TParcialAd p;
        p.cfop = rs.isNull(0) ? 0 : rs.value(0).toInt64();
        p.aliq = centavosDeAd(rs.value(1));
        p.bc = centavosDeAd(rs.value(2));
        p.icms = centavosDeAd(rs.value(3));
        out.push_back(p);
    }
    rs.close();
    tr.commit();
    // The same order on both sides: CFOP, then rate (no rate first).
    std::sort(out.begin(), out.end(), [](const TParcialAd &x, const TParcialAd &y) { return std::tie(x.cfop, x.aliq) < std::tie(y.cfop, y.aliq); });
    return out;
}

} // namespace

bool TBaseTempBloco8::testarE025Com8540(const TLinha &e, const TLinha &l, qint64 tol)
{
    // The entry's partial values summed by CFOP and rate, as the posting's are.
    const std::vector<TParcialAd> entrada =
        parciaisAd(m_dm.sqlCon.attachment(),
                 QStringLiteral("select T371_CFOP, T371_ALIQ_ICMS, sum(T371_VL_BC_ICMS_P), sum(T371_VL_ICMS_P) from "
                                "T371_LANCNFVALORPARCIAL where T000_MOVIMENTO = ? and T001_SEQUENCIAL = ? group by T371_CFOP, T371_ALIQ_ICMS"),
                 {FbValue(m_movimento), FbValue(e.sequencial)});
    const std::vector<TParcialAd> lancamento =
        parciaisAd(*conBaseTemp,
                 QStringLiteral("select T813_CFOP, T813_ALIQ_ICMS, T813_VL_BC_ICMS_P, T813_VL_ICMS_P from T813_QAFLANCVALORPARCIAL "
                                "where T000_MOVIMENTO = ? and T001_SEQUENCIAL = ? and T002_1_INCREMENTO = ?"),
                 {FbValue(m_movimento), FbValue(l.sequencial), FbValue(l.incremento)});
    // Equal counts are a condition for the loop below, which pairs the two sorted lists by
    // position.
    if (entrada.size() != lancamento.size())
        return false;
    // Stays false when both lists are empty, so an entry and a posting without any partial values
    // count as divergent.
    bool resultado = false;
    const auto dentro = [tol](const std::optional<qint64> &a, const std::optional<qint64> &b) {
        // The limits are included: with a tolerance of 10 cents, 100.00 accepts 99.90 to 100.10. A
        // missing amount on the entry's side passes here because the loop has already refused
        // pairs where just one side lacks it.
        return !a || (b && *b >= *a - tol && *b <= *a + tol);
    };
    for (std::size_t i = 0; i < entrada.size(); ++i) {
        const TParcialAd &a = entrada[i];
        const TParcialAd &b = lancamento[i];
        if (a.bc.has_value() != b.bc.has_value() || a.icms.has_value() != b.icms.has_value())
            return false;
        if (a.cfop != b.cfop || a.aliq != b.aliq)
            return false;
        if (!dentro(a.icms, b.icms) || !dentro(a.bc, b.bc))
            return false;
        resultado = true;
    }
    return resultado;
}

// Returns true when it found divergences, not when the two sides agree. It reads both sides into
// memory, sorts them by the same key and walks them together once, adding its findings after those
// already in pCriticas.
bool TBaseTempBloco8::ComparaBaseTempBloco8(std::vector<TCriticaAdicao> &pCriticas, const std::function<void(const QString &)> &pProgresso)
{
    const auto progresso = [&](const QString &t) {
        if (pProgresso)
            pProgresso(t);
    };
    if (!conBaseTemp)
        return false;
    progresso(QStringLiteral("Preparando para dados do bloco 8 para verificação."));
    // One reader for both sides: the tables share their column names but for the prefix. The
    // posting's query adds its key and file line as columns 14 and 15, which are read just in that
    // case.
    const auto le = [&](FbAttachment &a, const QString &prefixo, bool lancamento) {
        std::vector<TLinha> out;
        const QString colunas = QStringLiteral("a.T001_SEQUENCIAL, a.%1IND_OPER, a.%1IND_EMIT, a.%1COD_MOD, a.%1SER, a.%1DT_DOC, a.%1NUM_DOC, "
                                               "a.%1COD_PART, b.T110_CNPJ, b.T110_IE, b.T110_CPF, a.%1VL_CONT, a.%1VL_BC_ICMS, "
                                               "a.%1VL_ICMS")
                                    .arg(prefixo);
        // The left join keeps documents whose participant is not registered; their tax numbers
        // then read as empty and still take part in the key.
        const QString sql = QStringLiteral("select %1%2 from %3 a left join T110_PARTICIPANTE b on b.T000_MOVIMENTO = a.T000_MOVIMENTO and "
                                           "a.%4COD_PART = b.T110_COD_PART where a.T000_MOVIMENTO = ?")
                                .arg(colunas, lancamento ? QStringLiteral(", a.T002_1_INCREMENTO, a.T812_LINHA") : QString(),
                                     lancamento ? QStringLiteral("T812_QAFLANC") : QStringLiteral("T370_LANCNF"), prefixo);
        FbTransaction tr(a, FbTransaction::Scope::Autonomous);
        FbStatement s(tr, sql);
        s.setParameter(0, FbValue(m_movimento));
        FbResultSet rs = s.openCursor(tr);
        const auto texto = [&](int i) { return rs.isNull(i) ? QString() : rs.asText(i).trimmed(); };
        while (rs.next()) {
            TLinha l;
            l.sequencial = rs.asInt64(0);
            l.indOper = rs.asInteger(1);
            l.indEmit = rs.asInteger(2);
            l.codMod = texto(3);
            l.ser = texto(4);
            l.dtDoc = rs.asDate(5);
            l.numDoc = rs.asInt64(6);
            l.codPart = texto(7);
            l.cnpj = texto(8);
            l.ie = texto(9);
            l.cpf = texto(10);
            l.vlCont = centavosDeAd(rs.value(11));
            l.vlBc = centavosDeAd(rs.value(12));
            l.vlIcms = centavosDeAd(rs.value(13));
            if (lancamento) {
                l.incremento = rs.asInt64(14);
                l.linha = rs.asInt64(15);
            }
            out.push_back(std::move(l));
        }
        rs.close();
        tr.commit();
        std::stable_sort(out.begin(), out.end(), [](const TLinha &x, const TLinha &y) {
            if (x.chave() != y.chave())
                return x.chave() < y.chave();
            return x.linha < y.linha;
        });
        return out;
    };
    const std::vector<TLinha> entradas = le(m_dm.sqlCon.attachment(), QStringLiteral("T370_"), false);
    const std::vector<TLinha> lancamentos = le(*conBaseTemp, QStringLiteral("T812_"), true);

    int indice = 0;
    const std::size_t antes = pCriticas.size();
    const auto critica = [&](const TLinha &l, bool falta) {
        TCriticaAdicao c;
        c.linha = l.linha;
        c.registro = QStringLiteral("8530");
        if (falta) {
            c.mensagem = QStringLiteral("Não existe registro (E020) correspondente na escrita.");
            c.campo = QStringLiteral("COD_MOD, SER, DT_DOC, NUM_DOC, COD_PART, CNPJ, IE, CPF, VL_CONT, VL_BC_ICMS, VL_ICMS");
        } else {
            c.mensagem = QStringLiteral("Os itens do registro 8535 divergem dos registros (E025) correspondentes na escrita.");
            c.campo = QStringLiteral("CFOP, ALIQ_ICMS, VL_BC_ICMS_I, VL_ICMS_I");
        }
        c.indiceCritica = ++indice;
        pCriticas.push_back(std::move(c));
    };
    // Counts the findings of this comparison alone, through antes. A negative setting is taken as
    // 0, and then no row is compared and the result is false.
    const std::size_t limite = std::size_t(std::max(0, LimiteCriticas));
    const auto texto = [](const TLinha &l, const char *pRegistro) {
        return QStringLiteral("Verificando correspondência entre dados da escrita escrita e a linha: %1 do registro %2.")
            .arg(l.linha)
            .arg(QLatin1String(pRegistro));
    };
    if (entradas.empty()) {
        // No entries at all: every posting is missing its entry.
        for (std::size_t il = 0; il < lancamentos.size() && pCriticas.size() - antes < limite; ++il) {
            critica(lancamentos[il], true);
            progresso(texto(lancamentos[il], "8535"));
        }
        return pCriticas.size() > antes;
    }
    std::size_t ie = 0;
    std::size_t il = 0;
    while (il < lancamentos.size() && pCriticas.size() - antes < limite) {
        const TLinha &l = lancamentos[il];
        // The posting sorts before the next entry, or no entry is left, so none can match it. With
        // entries 1 and 3 against postings 1, 2 and 3: 1 pairs up, 2 is smaller than 3 and is
        // reported, 3 pairs up.
        if (ie >= entradas.size() || l.chave() < entradas[ie].chave()) {
            critica(l, true);
            ++il;
        } else if (entradas[ie].chave() < l.chave()) {
            // An entry without a posting is passed over without a finding: the comparison asks
            // whether the file's postings exist in the books, not the reverse.
            ++ie;
        } else {
            // Equal keys mean the totals already agree to the cent; the 10 cents of tolerance
            // apply to the partial values. Both sides then move on, so one entry answers one
            // posting: a second posting with the same key needs a second entry, or it is reported
            // as missing.
            if (!testarE025Com8540(entradas[ie], l, 10))
                critica(l, false);
            ++ie;
            ++il;
        }
        progresso(texto(l, "8530"));
    }
    return pCriticas.size() > antes;
}

// --- The add --------------------------------------------------------------------------------------

namespace {

// Whether the mode hands the block of that letter to its importer.
bool blocoAdicionadoAd(int pMenu, QChar pBloco)
{
    // Block 0 goes in under every menu because the other blocks refer to its registries. Blocks
    // not listed are read past without being written.
    switch (pBloco.unicode()) {
    case u'0': return true;
    case u'C': return pMenu == modo_adicao::Prumo;
    case u'E': return pMenu == modo_adicao::ArquivoTexto;
    case u'G': return pMenu == modo_adicao::Giam || pMenu == modo_adicao::CapsulaGiam;
    case u'8': return pMenu != modo_adicao::Prumo;
    default: return false;
    }
}

// Members are destroyed in reverse order, so the validator goes before the context it was given to
// work with. The order of these two lines has to stay.
struct TLeituraAdicaoAd
{
    TContextoZET Contexto;
    TValidadorZET Validador;
};

} // namespace

// Checks the options, loads the rules, reads the file once to validate it and a second time to
// import it. Refusals and failures of the two passes come back in the result: Erro for a message,
// Criticas for findings in the file, and Adicionado is set after the commit alone. Steps outside
// the two try blocks, such as creating missing tables, let their exceptions reach the caller.
TResultadoAdicao TAdicaoDocumentos::ValidaEAdiciona(const TOpcoesAdicao &pOpcoes)
{
    TResultadoAdicao res;
    const auto progresso = [&](const QString &t) {
        if (pOpcoes.Progresso)
            pOpcoes.Progresso(t);
    };
    const int menu = pOpcoes.Menu;
    const int m = m_dm.MovimentoAberto();
    if (m <= 0) {
        res.Erro = QStringLiteral("Não existe movimento em aberto");
        return res;
    }
    if (pOpcoes.Obrigatoriedade.isEmpty()) {
        res.Erro = QStringLiteral("Informe o conteúdo do arquivo a ser importado.");
        return res;
    }
    const QString obrigatoriedade = pOpcoes.Obrigatoriedade.trimmed();
    // Blanks alone pass the test above but leave nothing after trimming, and front() below needs
    // at least one character.
    if (obrigatoriedade.isEmpty()) {
        res.Erro = QStringLiteral("Tipo de documento não informado.");
        return res;
    }

    auto leitura = std::make_unique<TLeituraAdicaoAd>();
    TContextoZET &contexto = leitura->Contexto;
    TValidadorZET &validador = leitura->Validador;
    const QString pasta = pOpcoes.PastaRegras.isEmpty() ? m_dm.DiretorioRegras : pOpcoes.PastaRegras;
    if (!QFileInfo::exists(QDir(pasta).filePath(QStringLiteral("contexto.rgv")))) {
        res.Erro = QStringLiteral("Os arquivos de validação XML não estão no diretório informado");
        return res;
    }
    progresso(QStringLiteral("Aguardando inicio do processamento."));
    if (!contexto.carregarContextoTxt(pasta)) {
        res.Erro = QStringLiteral("As regras de validação não puderam ser carregadas de %1.").arg(pasta);
        return res;
    }
    contexto.MaxQtdErr = 0;
    contexto.ArquivoValidar = pOpcoes.Arquivo;
    TDadosAplicacao &dados = contexto.DadosAplicacao();
    dados.TipoValidacao = QLatin1Char('A');
    dados.Obrigatoriedade = obrigatoriedade.front();
    const QString resultante = TOperacoesMovimento::calculaPerfilResultante(pOpcoes.PerfilContribuinte, obrigatoriedade);
    // An empty result leaves the profile that the context already had; front() may not be called
    // on an empty string.
    if (!resultante.trimmed().isEmpty())
        dados.PerfilValidacao = resultante.front();
    res.PerfilValidacao = dados.PerfilValidacao;
    dados.ExecutandoMigracao = false;
    validador.setLimpaCriticasCadaValidacao(true);

    // The check pass: no record reaches an importer; a GI-ICMS add fills the temporary database.
    std::unique_ptr<TBaseTempBloco8> base;
    if (menu == modo_adicao::Giam) {
        base = std::make_unique<TBaseTempBloco8>(m_dm, m, m_dm.Pastas().leitura(QStringLiteral("Dados/Banco_Vazio.fdb")),
                                                 PastaTemporaria.isEmpty() ? AppPaths::privateScratchDir() : PastaTemporaria);
        base->LimiteCriticas = LimiteCriticasBloco8;
        validador.OnLeuRegistro = [&](TInterfaceRegistro *ir) {
            // Filling stops at the first validation error, since the comparison runs for a valid
            // file alone and the rows would serve nothing. The line number goes along for the
            // findings; 0 stands for unknown.
            if (ir && validador.QtdErrosValidacao() == 0)
                base->PopulaBaseTempBloco8(*ir, validador.RecNoLinhaAtual().value_or(0));
        };
    }
    // The import pass reads the validated file again without checking it: this pass keeps the
    // sum of the bytes it checked, which that one's must equal.
    validador.setSomaBytesLidos(true);
    progresso(QStringLiteral("Lendo arquivo..."));
    try {
        // Clears what an interrupted run may have left, before any record is read; a file that
        // cannot be removed ends the add here with its message.
        if (base)
            base->ExcluiBaseTempBloco8();
        if (pOpcoes.Midia)
            dados.ExecutandoCalculosAutomaticos = true;
        // The last argument separates the passes: false checks the records, true in the import
        // pass just reads them.
        res.Valido = validador.validarArquivo(&contexto, pOpcoes.Arquivo, false);
        dados.ExecutandoCalculosAutomaticos = false;
        if (!res.Valido) {
            const TCriticasZET &cs = *validador.Criticas();
            // Copies the findings, because they belong to the validator, which is gone when this
            // method returns. Indexes 0 to 100000 are taken, so the list holds at most 100001.
            for (int i = 0; i < cs.Count() && i <= 100000; ++i) {
                const TCritica *c = cs.getItem(i);
                res.Criticas.push_back(TCriticaAdicao{qint64(c->NumLinhaArquivo()), c->MensagemErro(), c->IdRegistro(), c->NomeCampo(), i, QString()});
            }
        } else if (base && base->ComparaBaseTempBloco8(res.Criticas, progresso)) {
            // The file passed its own rules but does not agree with the books, so it is refused in
            // the same way; the flag lets the caller tell the two cases apart.
            res.Valido = false;
            res.DivergenciasBloco8 = true;
        }
        if (base)
            base->ExcluiBaseTempBloco8();
    } catch (const std::exception &e) {
        dados.ExecutandoCalculosAutomaticos = false;
        validador.OnLeuRegistro = {};
        // A second failure while cleaning up must not replace the first one, whose message the
        // user needs.
        try {
            if (base)
                base->ExcluiBaseTempBloco8();
        } catch (const std::exception &) {
        }
        res.Valido = false;
        res.Erro = mensagemDe(e);
        return res;
    }
    // The handler refers to base, a local destroyed before the validator, so it is taken off on
    // every way out of the check pass.
    validador.OnLeuRegistro = {};
    if (!res.Valido)
        return res;
    // Taken between the two passes, while the validator still stands at the result of the check,
    // so that the import pass can be held against it.
    const TArquivoValidado validado(validador, pOpcoes.Arquivo);

    // The import pass, with the deletion and the adjustments, in one transaction.
    leiaute::completaCamposControle(contexto.Tabelas());
    TControleTransacao transacao(m_dm.sqlCon);
    TContextoImportacao ci;
    ci.DataModule = &m_dm;
    ci.ControleBase = m_dm.ControleBaseDados;
    ci.NumMovimento = m;
    ci.setContexto(&contexto);
    ci.setControleTransacao(&transacao);
    ci.AtualizaProgressoImportacao = [&](const QString &t, bool &) { progresso(t); };
    ci.ParaCadaImportador([&](TImportaBlocoGenerico &i) {
        i.setDataModule(&m_dm);
        i.setControleDB(m_dm.ControleBaseDados);
        i.setMovimento(m);
    });
    TImportaBloco0 &b0 = ci.Bloco0();
    // Block 0 works with the data module's context, not with the one loaded for this add that ci
    // received above.
    b0.setContexto(m_dm.Contexto());

    // The block being read and whether the mode imports it.
    QChar bloco;
    bool importa = false;
    TProcessaRegistroBloco atual = nullptr;
    QString falha;
    // Follows the blocks through the import pass. With bloco null it waits for an opening record,
    // 0000 or one ending in 001; C001 opens block C and picks its importer once for all its
    // records. The block stays current until its end is seen, and then the waiting starts again.
    // Records between two blocks are ignored.
    validador.OnLeuRegistro = [&](TInterfaceRegistro *ir) {
        if (!ir || validador.QtdErrosValidacao() > 0)
            return;
        const QString &id = ir->IdRegistro();
        const qint64 linha = validador.RecNoLinhaAtual().value_or(0);
        try {
            if (bloco.isNull()) {
                if (id == QLatin1String("0000") || (id.size() == 4 && id.endsWith(QLatin1String("001")))) {
                    bloco = id == QLatin1String("0000") ? QLatin1Char('0') : id.front();
                    importa = blocoAdicionadoAd(menu, bloco);
                    // A block whose letter is allowed but which has no importer is treated like
                    // one the mode leaves out.
                    atual = importa ? SelecionaMetodo(*ir) : nullptr;
                    if (!atual)
                        importa = false;
                } else {
                    return;
                }
            }
            bool fim = false;
            // The text-file menu keeps the 0030 away from the importer. It falls to the other
            // branch, where it cannot be taken for the end of the block.
            if (importa && !(menu == modo_adicao::ArquivoTexto && id == QLatin1String("0030"))) {
                if (pOpcoes.AntesDeImportar)
                    pOpcoes.AntesDeImportar(*ir, linha);
                ci.setLinhaArquivo(linha);
                // The importer itself reports the end of its block through fim.
                atual(*ir, ci, fim);
            } else {
                // For a block passed over, the end has to be recognised here: 0990 for block 0,
                // C990 for block C.
                fim = id == (bloco == QLatin1Char('0') ? QStringLiteral("0990") : QString(bloco) + QStringLiteral("990"));
            }
            if ((menu == modo_adicao::Prumo || menu == modo_adicao::ArquivoTexto)) {
                // Keeps the highest numeric code seen, so that the period's counters can be moved
                // past it before the commit. A code such as "12A" does not convert and is left
                // out.
                const auto maximo = [&](qint64 &pMax, const char *nome) {
                    bool ok = false;
                    const qint64 v = campoAd(*ir, nome).toLongLong(&ok);
                    if (ok && v > pMax)
                        pMax = v;
                };
                if (id == QLatin1String("0150"))
                    maximo(res.MaxCodPar, "COD_PART");
                else if (id == QLatin1String("0400"))
                    maximo(res.MaxNatOper, "COD_NAT");
            }
            if (fim) {
                bloco = QChar();
                atual = nullptr;
                importa = false;
            }
        } catch (const std::exception &e) {
            // The first failure is kept with its record's code and the exception goes on to stop
            // the reading. Both the handler around validarArquivo and the check after it look at
            // falha, so the cause is reported whichever way the validator ends.
            if (falha.isEmpty())
                falha = QStringLiteral("Falha no processamento do evento de leitura do registro (") + id + QStringLiteral(")\r\n") + mensagemDe(e);
            throw;
        }
    };
    // A finding during the import means the content is no longer what was checked, so it stops the
    // pass as an exception and leads to the rollback.
    validador.OnErroValidacao = [](TFileCSV *, TCampoZET *, TRegistroZET *, TCritica *pCritica, TInterfaceRegistro *) {
        throw TavirError(pCritica ? pCritica->MensagemErro() : QStringLiteral("Arquivo inválido."));
    };

    // Changed since its check (a GI-ICMS file's comparison takes a while): nothing is written.
    if (!validado.mesmoTamanho()) {
        res.Erro = TArquivoValidado::mensagem();
        return res;
    }

    // A database made before the loaded documents' participants and natures were part of every
    // database gets their tables before a Prumo file's registries are written into them.
    if (menu == modo_adicao::Prumo && m_dm.Contexto()) {
        trabalho::TComando cmd(m_dm.sqlCon);
        for (const SchemaTable &t : tabelasDocumentosCarregados(layoutTables(m_dm.Contexto()->Tabelas()))) {
            if (!trabalho::nomeConferido(cmd, t.name).isEmpty())
                continue;
            for (QString sql : schemaScript({t})) {
                // SET TERM is an instruction to Firebird's script tool and not a statement the
                // server can run. The remaining ones lose their last character, the terminator,
                // for the same reason.
                if (sql.startsWith(QLatin1String("SET TERM")))
                    continue;
                sql.chop(1);
                // Each statement commits by itself, before the import's transaction begins, so a
                // rollback of the import leaves the new tables in place.
                trabalho::TTransacao criacao(m_dm.sqlCon);
                cmd.executa(sql);
                criacao.confirma();
            }
        }
    }

    m_dm.sqlCon.StartTransaction();
    try {
        if (menu == modo_adicao::Giam) {
            progresso(QStringLiteral("Excluindo dados de GI-ICMS"));
            // The old data goes in the same transaction as the new: if the import fails, the
            // rollback brings it back.
            m_dm.ExcluirGIAF(contexto, m);
        }
        ci.atualizaContadoresTabelasContexto();
        b0.setExecutandoAdicionarPrumo(menu == modo_adicao::Prumo);
        ci.setExecutandoAdicionar(true);
        dados.ExecutandoCalculosAutomaticos = true;
        // The check pass validated these very bytes: this pass only reads them into the records,
        // and its sum of them must be the validated one.
        bool valido = false;
        try {
            progresso(QStringLiteral("Importando Bloco 0"));
            valido = validador.validarArquivo(&contexto, pOpcoes.Arquivo, true);
        } catch (const std::exception &) {
            // The two flags are taken back on this way out as on the normal one below, before
            // anything else can raise.
            dados.ExecutandoCalculosAutomaticos = false;
            ci.setExecutandoAdicionar(false);
            if (!falha.isEmpty())
                throw TavirError(falha);
            throw;
        }
        dados.ExecutandoCalculosAutomaticos = false;
        ci.setExecutandoAdicionar(false);
        if (!falha.isEmpty())
            throw TavirError(falha);
        if (!valido)
            throw TavirError(QStringLiteral("O arquivo não passou na validação durante a importação."));
        // Stands before the commit, so that a difference between the two readings undoes
        // everything written.
        validado.confereLeitura(validador);
        res.ErrosInconsistencia = b0.ErrosInconsistencia;
        progresso(QStringLiteral("Atualizando Movimento"));
        // The period's counters never go back, the same way as after a whole-file import.
        registros::atualizaIncrementoParticipante(m_dm.sqlCon, m_dm.GeradorChaves(), m, res.MaxCodPar);
        registros::atualizaIncrementoNatureza(m_dm.sqlCon, m_dm.GeradorChaves(), m, res.MaxNatOper);
        ci.ParaCadaImportador([](TImportaBlocoGenerico &i) { i.EncerraChaves(); });
        ci.sincronizaContadoresTabelasContexto();
        // Runs inside the open transaction, after the import, because it reads the document items
        // that have just been written.
        if (menu == modo_adicao::Prumo)
            AtualizaProdutos();
        AjustaTabelasCaldrim(menu);
        // The caller's last chance to stop the add: an exception raised here is handled like any
        // other failure and rolls everything back.
        if (pOpcoes.AntesDeConfirmar)
            pOpcoes.AntesDeConfirmar();
        m_dm.sqlCon.Commit();
    } catch (const std::exception &e) {
        res.Erro = QStringLiteral("Erro na gravação das informações:") + tipoDeAd(e) + QLatin1Char('(') + mensagemDe(e) + QLatin1Char(')');
        // The message is already stored, so a rollback that fails as well cannot hide the original
        // cause. InTransaction is asked because the failure may have come when no transaction was
        // open any more.
        try {
            if (m_dm.sqlCon.InTransaction())
                m_dm.sqlCon.Rollback();
            ci.ParaCadaImportador([](TImportaBlocoGenerico &i) { i.EncerraChaves(); });
        } catch (const std::exception &) {
        }
        ci.setContexto(nullptr);
        return res;
    }
    ci.setContexto(nullptr);
    res.Adicionado = true;
    progresso(QStringLiteral("Arquivo processado."));
    return res;
}

// Gives each product of the open period the unit and NCM code found in its document items. The
// products are read into a list first, so no cursor on T112_PRODUTO is open while its rows are
// being updated.
void TAdicaoDocumentos::AtualizaProdutos()
{
    const int m = m_dm.MovimentoAberto();
    trabalho::TComando cmd(m_dm.sqlCon);
    // The product's code is matched as it is, bound.
    std::vector<std::pair<qint64, QString>> produtos;
    cmd.linhas(QStringLiteral("select T001_SEQUENCIAL, T112_COD_ITEM from T112_PRODUTO where T000_MOVIMENTO = :M"), {{"M", FbValue(m)}},
               [&](const TDataSet &ds) { produtos.emplace_back(ds.Fields(0).Value().toInt64(), ds.Fields(1).AsString()); });
    for (const auto &[seq, codigo] : produtos) {
        FbValue ncm, unid;
        bool achou = false;
        cmd.linhas(QStringLiteral("select distinct T309_UNID, T309_COD_NCM from T309_DOCNFITEM where T000_MOVIMENTO = :M and "
                                  "T309_COD_ITEM = :C"),
                   {{"M", FbValue(m)}, {"C", FbValue(codigo)}}, [&](const TDataSet &ds) {
                       // A product may appear with several units or codes; the first row the query
                       // returns is used. The query sets no order, so which one that is depends on
                       // the database.
                       if (achou)
                           return;
                       achou = true;
                       unid = ds.Fields(0).Value();
                       ncm = ds.Fields(1).Value();
                   });
        // A product that no document item mentions keeps its values.
        if (!achou)
            continue;
        // The code is stored as a number: a null one stays null, while text that does not convert
        // becomes 0.
        cmd.executa(QStringLiteral("update T112_PRODUTO set T112_NBMSH = :N, T112_UNID = :U where T000_MOVIMENTO = :M and T001_SEQUENCIAL = :S"),
                    {{"N", ncm.isNull() ? FbValue() : FbValue(ncm.toText().trimmed().toLongLong())}, {"U", unid}, {"M", FbValue(m)},
                     {"S", FbValue(seq)}});
    }
    // A product data set that is open still shows the old values, so it is closed and opened to
    // read them again.
    if (TClientDataSet *cds = m_dm.FindClientDataSet(QStringLiteral("cdsProduto")); cds && cds->Active()) {
        cds->Close();
        cds->Open();
    }
}

// Sets the change mark of the four tables for the open period: "S" after a GI-ICMS add, null after
// a Prumo one. Other menus leave it alone. It runs within the add's transaction and is undone with
// it.
void TAdicaoDocumentos::AjustaTabelasCaldrim(int pMenu)
{
    if (pMenu != modo_adicao::Giam && pMenu != modo_adicao::Prumo)
        return;
    const int m = m_dm.MovimentoAberto();
    trabalho::TComando cmd(m_dm.sqlCon);
    for (const char *t : {"T819_QAFAPURACAOCALDRIMINDCP", "T821_QAFAPURACAOCALDRIMIMPDECP", "T822_QAFAPURACAOCALDRIMIMPFA",
                          "T823_QAFAPURACAOCALDRIMCD"}) {
        const QString tabela = QLatin1String(t);
        // The mark's name takes the first four characters of its table:
        // T819_QAFAPURACAOCALDRIMINDCP has T819_IND_ALT.
        const QString coluna = tabela.left(4) + QStringLiteral("_IND_ALT");
        // A layout without the table or its mark has nothing to adjust.
        if (trabalho::nomeConferido(cmd, tabela, coluna).isEmpty())
            continue;
        // Table and column names cannot be bound as parameters, so they are put into the text;
        // they come from the fixed list above and not from the file. The period is bound.
        cmd.executa(QStringLiteral("update %1 set %2 = %3 where T000_MOVIMENTO = :M")
                        .arg(tabela, coluna, pMenu == modo_adicao::Giam ? QStringLiteral("'S'") : QStringLiteral("NULL")),
                    {{"M", FbValue(m)}});
    }
}

} // namespace tavir
