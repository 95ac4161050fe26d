/*
 * Composes file and capsule names by joining cleaned pieces: UF, an inscription taken from the IE
 * or the CNPJ, the period, and short codes derived from the obligation and the finality. The
 * static forms work on the strings they are given. The forms that take a movement number read
 * those values through lePeriodo and then call the matching string form, so each layout is written
 * once. The data module serves that reading and the package sequence, the layout context serves
 * the lookup of a record's block, and either one raises an error if it is null when needed.
 */
#include "generation/formata_nome_capsula.h"

#include "database/datamodules/dm.h"
#include "database/tabela_auto_incremento.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "util/text_routines.h"

#include <memory>

namespace tavir {

TFormataNomeCapsula::TFormataNomeCapsula(TDM *pOwner, TContextoZET *pContexto) : fOwner(pOwner), fContexto(pContexto) {}

TFormataNomeCapsula &TFormataNomeCapsula::obtemInstancia(TDM *pOwner, TContextoZET *pContexto)
{
    static std::unique_ptr<TFormataNomeCapsula> instancia;
    if (!instancia)
        instancia = std::make_unique<TFormataNomeCapsula>(pOwner, pContexto);
    // A reference kept from an earlier call sees this change too, since it points to the same
    // object. Relogio is left as it was.
    instancia->fOwner = pOwner;
    instancia->fContexto = pContexto;
    return *instancia;
}

QString TFormataNomeCapsula::formataIE(const QString &pIE) { return tiraEspacos(somenteAlfanumericos(pIE)); }

// The cut comes after the punctuation is gone: "12.345.678/0001-99" gives "123456780", while
// cutting first would spend places on dots.
QString TFormataNomeCapsula::formataCNPJ(const QString &pCNPJ) { return tiraEspacos(somenteAlfanumericos(pCNPJ)).left(9); }

QString TFormataNomeCapsula::parteInscricao(const QString &pCNPJ, const QString &pIE)
{
    // The test runs on the cleaned IE, so one made of punctuation alone falls back to the CNPJ,
    // while a word such as "ISENTO" counts as an IE and goes into the name.
    return somenteAlfanumericos(pIE).isEmpty() ? formataCNPJ(pCNPJ) : formataIE(pIE);
}

// Only the first character decides, and it is compared as given: a lowercase letter or a leading
// blank falls to '0'. An empty obligation has its own letter, '9', so the two cases stay distinct
// in the name.
QChar TFormataNomeCapsula::letraTipoDocumento(const QString &pObrigatoriedade)
{
    if (pObrigatoriedade.isEmpty())
        return QLatin1Char('9');
    switch (pObrigatoriedade.front().unicode()) {
    case 'A': return QLatin1Char('C');
    case 'B': case 'G': return QLatin1Char('B');
    case 'D': case 'I': return QLatin1Char('E');
    case 'E': case 'F': case 'S': return QLatin1Char('G');
    case 'K': case 'L': return QLatin1Char('I');
    case 'M': case 'N': case 'O': return QLatin1Char('F');
    case 'P': return QLatin1Char('H');
    case 'Q': return QLatin1Char('J');
    default: return QLatin1Char('0');
    }
}

// Groups the obligations more coarsely than letraTipoDocumento: 'B' and 'D' share "LA" here but
// get letters B and E there. A new obligation needs a case in both switches; 'X', for one, has a
// code here and the default '0' there.
QString TFormataNomeCapsula::siglaTipoDocumento(const QString &pObrigatoriedade)
{
    if (pObrigatoriedade.isEmpty())
        return QStringLiteral("RC");
    switch (pObrigatoriedade.front().unicode()) {
    case 'A': return QStringLiteral("DF");
    case 'B': case 'D': case 'G': case 'I': return QStringLiteral("LA");
    case 'E': case 'F': case 'Q': case 'S': return QStringLiteral("GI");
    case 'K': case 'L': return QStringLiteral("EC");
    case 'M': case 'N': case 'O': case 'P': return QStringLiteral("LC");
    case 'X': return QStringLiteral("EX");
    default: return QStringLiteral("RC");
    }
}

QString TFormataNomeCapsula::letraFinalidade(const QString &pFinalidade)
{
    const QString codigo = pFinalidade.trimmed();
    if (codigo.isEmpty())
        return QStringLiteral("E");
    // Looks at one character, so "10" gives S just like "1". Leading zeros must be removed
    // beforehand if they are not meant to count, which is what normalizaFinalidade is for.
    switch (codigo.front().unicode()) {
    case '0': return QStringLiteral("O");
    case '1': return QStringLiteral("S");
    case '6': return QStringLiteral("I");
    case '7': return QStringLiteral("T");
    case '8': return QStringLiteral("D");
    case '9': return QStringLiteral("M");
    default: return {};
    }
}

QString TFormataNomeCapsula::normalizaFinalidade(const QString &pFinalidade)
{
    const QString codigo = pFinalidade.trimmed();
    bool ok = false;
    // "06" becomes 6 and then "6", so letraFinalidade answers I; unconverted it would answer O for
    // the leading zero. Text that is not an integer, or is too large for 64 bits, comes back
    // trimmed but otherwise unchanged.
    const qlonglong n = codigo.toLongLong(&ok);
    return ok ? QString::number(n) : codigo;
}

QDateTime TFormataNomeCapsula::agora() const { return Relogio ? Relogio() : QDateTime::currentDateTime(); }

QString TFormataNomeCapsula::getNomeArquivoTexto(const QString &pUF, const QString &pIE, const QString &pPeriodo,
                                                 const QString &pFinalidade, const QString &pObrigatoriedade) const
{
    // The clock is read once so that the date and the time in the name belong to the same moment,
    // even around midnight.
    const QDateTime momento = agora();
    // With SP, IE 123456, period 202401, finality "00" and obligation "A", at 09:30 on 15 January
    // 2024, the result is SP123456_C202401O_DDF20240115-0930. There is no fallback to the CNPJ
    // here: an empty IE leaves nothing between UF and the underscore.
    return tiraEspacos(pUF) + formataIE(pIE) + QLatin1Char('_') + letraTipoDocumento(pObrigatoriedade) +
           somenteAlfanumericos(pPeriodo) + letraFinalidade(normalizaFinalidade(pFinalidade)) + QStringLiteral("_D") +
           siglaTipoDocumento(pObrigatoriedade) + momento.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-') +
           momento.toString(QStringLiteral("HHmm"));
}

TFormataNomeCapsula::TDadosPeriodo TFormataNomeCapsula::lePeriodo(int pMovimento, const QString &pObrigatoriedade) const
{
    if (!fOwner)
        throw TavirError(QStringLiteral("Módulo de dados não informado para ler o movimento %1.").arg(pMovimento));
    // The reading has a transaction of its own, so it does not depend on one the caller may have
    // open.
    FbTransaction tr(fOwner->sqlCon.attachment(), FbTransaction::Scope::Autonomous);
    FbStatement stmt(tr, QStringLiteral("select M.OBRIGATORIEDADE, I.T101_UF, I.T101_CNPJ, I.T101_IE, I.T101_DT_INI, I.T101_COD_FIN "
                                        "from MOVIMENTO M inner join T101_IDENTIFICACAO I on I.T000_MOVIMENTO = M.MOVIMENTO "
                                        "where M.MOVIMENTO = :Movimento"));
    stmt.setParameter(QStringLiteral("Movimento"), pMovimento);
    FbResultSet rs = stmt.openCursor(tr);
    // The inner join yields no row either when the movement is absent or when it has no
    // identification, so both cases end in this error. Just the first row is used.
    if (!rs.next())
        throw TavirError(QStringLiteral("Movimento %1 não encontrado: não é possível compor o nome do arquivo.").arg(pMovimento));
    TDadosPeriodo d;
    // An obligation given by the caller wins over the stored one, which allows a name for an
    // obligation other than the movement's own.
    d.Obrigatoriedade = pObrigatoriedade.isEmpty() ? rs.asText(0) : pObrigatoriedade;
    d.UF = rs.asText(1);
    d.CNPJ = rs.asText(2);
    d.IE = rs.asText(3);
    // The start date is reduced to year and month: 2024-01-01 becomes "202401".
    d.Periodo = rs.asDate(4).toString(QStringLiteral("yyyyMM"));
    d.Finalidade = rs.asText(5);
    // The cursor is closed before the commit because it was opened in this transaction.
    rs.close();
    tr.commit();
    return d;
}

QString TFormataNomeCapsula::getNomeArquivoTexto(int pMovimento, const QString &pObrigatoriedade) const
{
    const TDadosPeriodo d = lePeriodo(pMovimento, pObrigatoriedade);
    return getNomeArquivoTexto(d.UF, d.IE, d.Periodo, d.Finalidade, d.Obrigatoriedade);
}

// The given UF and IE replace those of the identification; period, finality and possibly the
// obligation still come from the database.
QString TFormataNomeCapsula::getNomeArquivoTexto(int pMovimento, const QString &pObrigatoriedade, const QString &pUF,
                                                 const QString &pIE) const
{
    const TDadosPeriodo d = lePeriodo(pMovimento, pObrigatoriedade);
    return getNomeArquivoTexto(pUF, pIE, d.Periodo, d.Finalidade, d.Obrigatoriedade);
}

// Has the layout of the text file's name without date and time, so equal input gives an equal
// name, and uses the CNPJ part when the IE is empty.
QString TFormataNomeCapsula::getNomeCapsula_zet(const QString &pUF, const QString &pCNPJ, const QString &pIE,
                                                const QString &pPeriodo, const QString &pFinalidade,
                                                const QString &pObrigatoriedade)
{
    return tiraEspacos(pUF) + parteInscricao(pCNPJ, pIE) + QLatin1Char('_') + letraTipoDocumento(pObrigatoriedade) +
           somenteAlfanumericos(pPeriodo) + letraFinalidade(normalizaFinalidade(pFinalidade)) + QStringLiteral("_D") +
           siglaTipoDocumento(pObrigatoriedade);
}

QString TFormataNomeCapsula::getNomeCapsula_zet(int pMovimento, const QString &pObrigatoriedade) const
{
    const TDadosPeriodo d = lePeriodo(pMovimento, pObrigatoriedade);
    return getNomeCapsula_zet(d.UF, d.CNPJ, d.IE, d.Periodo, d.Finalidade, d.Obrigatoriedade);
}

// The CNPJ still comes from the identification, so it is what appears after the given UF when pIE
// has no alphanumeric character.
QString TFormataNomeCapsula::getNomeCapsula_zet(int pMovimento, const QString &pObrigatoriedade, const QString &pUF,
                                                const QString &pIE) const
{
    const TDadosPeriodo d = lePeriodo(pMovimento, pObrigatoriedade);
    return getNomeCapsula_zet(pUF, d.CNPJ, pIE, d.Periodo, d.Finalidade, d.Obrigatoriedade);
}

// Five strings select this form and six the monthly one, so dropping an argument from a monthly
// call still compiles and yields this layout. SP, CNPJ 12.345.678/0001-99, year 2024, finality "0"
// and obligation "A" give SP123456780DF2024CO.
QString TFormataNomeCapsula::getNomeCapsula_zet(const QString &pUF, const QString &pCNPJ, const QString &pAno,
                                                const QString &pFinalidade, const QString &pObrigatoriedade)
{
    return tiraEspacos(pUF) + formataCNPJ(pCNPJ) + siglaTipoDocumento(pObrigatoriedade) + somenteAlfanumericos(pAno) +
           letraTipoDocumento(pObrigatoriedade) + letraFinalidade(pFinalidade.trimmed());
}

QString TFormataNomeCapsula::getNomeCapsula_zetC(const QString &pUF, const QString &pIE, const QString &pAno,
                                                 const QString &pConteudo)
{
    // pConteudo goes in untouched, so the caller must pass it ready for use in a name.
    return tiraEspacos(pUF) + formataIE(pIE) + pConteudo + somenteAlfanumericos(pAno);
}

QString TFormataNomeCapsula::getNomeCapsula_zetL(const QString &pUF, const QString &pIE, const QString &pAno,
                                                 const QString &pConteudo)
{
    // Shares the layout above; a change there alters these names as well.
    return getNomeCapsula_zetC(pUF, pIE, pAno, pConteudo);
}

QString TFormataNomeCapsula::blocoDoRegistro(const QString &pIdRegistro) const
{
    // A null context and an unknown record id both lead to the same error.
    TRegistroZET *r = fContexto ? fContexto->Registros().getByIdRegistro(pIdRegistro) : nullptr;
    if (!r)
        throw TavirError(QStringLiteral("Registro \"%1\" inexistente no contexto de validação.").arg(pIdRegistro));
    return r->IdBloco;
}

QString TFormataNomeCapsula::getNomeCapsula_zetD(const QString &pUF, const QString &pCNPJ, const QString &pIE,
                                                 const QString &pIdRegistro, QDate pData) const
{
    // An invalid date formats as empty text and raises nothing, so the caller must pass a valid
    // one. SP, IE 123456, 15 January 2024 and a record of block C give SP123456DF20240115C.
    return tiraEspacos(pUF) + parteInscricao(pCNPJ, pIE) + QStringLiteral("DF") + pData.toString(QStringLiteral("yyyyMMdd")) +
           blocoDoRegistro(pIdRegistro);
}

QString TFormataNomeCapsula::getNomeCapsula_zetI(const QString &pUF, const QString &pCNPJ, const QString &pIE,
                                                 const QString &pIdRegistro, QDate pData) const
{
    return getNomeCapsula_zetD(pUF, pCNPJ, pIE, pIdRegistro, pData);
}

QString TFormataNomeCapsula::getNomeCapsula_zetD(const QString &pUF, const QString &pCNPJ, const QString &pIE,
                                                 const QString &pPeriodo, const QString &pBloco, const QString &pFinalidade)
{
    // pPeriodo is inserted as given, without the cleaning other forms apply.
    return tiraEspacos(pUF) + parteInscricao(pCNPJ, pIE) + QStringLiteral("DF") + pPeriodo + tiraEspacos(pBloco) +
           letraFinalidade(pFinalidade.trimmed());
}

int TFormataNomeCapsula::proximaSequenciaPacote(const QString &pUF, const QString &pCNPJ, const QString &pIE,
                                                const QString &pPeriodo, const QString &pBloco) const
{
    if (!fOwner)
        throw TavirError(QStringLiteral("Módulo de dados não informado para a sequência do pacote."));
    // The key takes the whole cleaned CNPJ, not the 9-character part used in names.
    const QString inscricao = tiraEspacos(somenteAlfanumericos(pIE)).isEmpty() ? tiraEspacos(somenteAlfanumericos(pCNPJ))
                                                                               : tiraEspacos(somenteAlfanumericos(pIE));
    // The separators keep neighbouring parts from running together, as in "SP;123456;202401;C".
    // Changing this format would make the generator see different keys and so break the continuity
    // of the numbering.
    const QString chave = tiraEspacos(pUF) + QLatin1Char(';') + inscricao + QLatin1Char(';') +
                          tiraEspacos(somenteAlfanumericos(pPeriodo)) + QLatin1Char(';') +
                          tiraEspacos(somenteAlfanumericos(pBloco));
    return fOwner->GeradorChaves().NextID(chave, QStringLiteral("Sequencia_Pacote_zetP"));
}

QString TFormataNomeCapsula::getNomeCapsula_zetP(const QString &pUF, const QString &pCNPJ, const QString &pIE,
                                                 const QString &pPeriodo, const QString &pBloco) const
{
    // Every call asks the generator for a number, so a caller that needs the name again should
    // keep it rather than compose it twice.
    const int sequencia = proximaSequenciaPacote(pUF, pCNPJ, pIE, pPeriodo, pBloco);
    // Two is a minimum width: 7 becomes "07" and 123 stays "123".
    return tiraEspacos(pUF) + parteInscricao(pCNPJ, pIE) + QStringLiteral("DF") + pPeriodo + tiraEspacos(pBloco) +
           QStringLiteral("%1").arg(sequencia, 2, 10, QLatin1Char('0'));
}

} // namespace tavir
