/*
 * Splits a script into commands, converts each to the dialect of the chosen product, and either
 * runs them or collects their text. The converter holds the position in the script: proximoComando
 * moves to the next command, and the tag, number and texts read afterwards belong to that one.
 * Executar and Converter both load SQLPadrao anew, so each starts from the first command.
 */
#include "database/processa_sql.h"

#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_transaction.h"

namespace tavir {

TProcessaSQL::TProcessaSQL()
{
    // Goes through the setter so that the words and the converter are set up for the same product
    // as the member.
    setTipoBanco(TTipoBanco::tbGenerico);
}

void TProcessaSQL::setTipoBanco(TTipoBanco tipo)
{
    m_tipoBanco = tipo;
    m_palavras = TKeyWords::paraTipoBanco(tipo);
    m_conversor.setTipoBanco(tipo);
}

bool TProcessaSQL::paraEsteBanco() const
{
    // Reads the tag of the current command, so it is meaningful only after proximoComando returned
    // true. With tbFirebird set, a command tagged tbOracle is skipped and an untagged one runs.
    const TTipoBanco tag = m_conversor.tipoBancoComando();
    return tag == TTipoBanco::tbGenerico || tag == m_tipoBanco;
}

void TProcessaSQL::Executar()
{
    if (!Conexao)
        throw EDatabaseError(QStringLiteral("Conexão com a base de dados não definida."), QStringLiteral("TProcessaSQL"));
    m_conversor.setScript(SQLPadrao);
    while (m_conversor.proximoComando()) {
        if (!paraEsteBanco())
            continue;
        const int sequencia = m_conversor.sequencia();
        const QStringList padrao = m_conversor.comandoPadrao();
        const QStringList convertido = m_conversor.comandoConvertido();
        if (AntesExecutarComando) {
            bool executa = true;
            AntesExecutarComando(sequencia, padrao, convertido, executa);
            // A command refused here opens no transaction and does not reach AposExecutarComando.
            if (!executa)
                continue;
        }
        const QString comando = convertido.join(u'\n');
        try {
            // The handler before the commit runs inside this try block, so a TavirError it raises
            // undoes the command and is reported like a failure of the command itself.
            FbTransaction tr(*Conexao);
            tr.executeImmediate(comando);
            if (AntesConfirmarComando)
                AntesConfirmarComando(sequencia, tr);
            // The handler may have ended the transaction itself, in which case there is nothing
            // left to commit.
            if (tr.isActive())
                tr.commit();
        } catch (const TavirError &e) {
            // The transaction is already rolled back: it ended with its scope.
            if (ErroExecutarComando)
                ErroExecutarComando(sequencia, padrao, convertido, e);
            // The Firebird codes are carried over so that callers can still tell errors apart;
            // other errors give an empty list.
            const auto *db = dynamic_cast<const EDatabaseError *>(&e);
            throw EDatabaseError(e.message() + QStringLiteral("\n\nComando Convertido: (") + QString::number(sequencia)
                                     + QStringLiteral(") ") + comando,
                                 e.where(), db ? db->gdsCodes() : std::vector<long>{});
        }
        if (AposExecutarComando)
            AposExecutarComando(sequencia, padrao, convertido);
    }
}

void TProcessaSQL::Converter()
{
    // Needs no connection. SQLConvertido is not cleared first, so a second call adds the lines
    // again.
    m_conversor.setScript(SQLPadrao);
    while (m_conversor.proximoComando())
        if (paraEsteBanco())
            SQLConvertido.append(m_conversor.comandoConvertido());
}

TTipoBanco TProcessaSQL::getTipoBanco(const QString &nome)
{
    // Upper-casing makes the names from the function below readable again: "tbFireBird" becomes
    // TBFIREBIRD.
    const QString n = nome.toUpper();
    if (n == QLatin1String("TBFIREBIRD"))
        return TTipoBanco::tbFirebird;
    if (n == QLatin1String("TBMSSQL"))
        return TTipoBanco::tbMSSQL;
    if (n == QLatin1String("TBORACLE"))
        return TTipoBanco::tbOracle;
    if (n == QLatin1String("TBACCESS"))
        return TTipoBanco::tbAccess;
    return TTipoBanco::tbGenerico;
}

QString TProcessaSQL::getTipoBanco(TTipoBanco tipo)
{
    switch (tipo) {
    case TTipoBanco::tbGenerico: return QStringLiteral("tbGenerico");
    case TTipoBanco::tbFirebird: return QStringLiteral("tbFireBird");
    case TTipoBanco::tbMSSQL: return QStringLiteral("tbMSSQL");
    case TTipoBanco::tbOracle: return QStringLiteral("tbOracle");
    case TTipoBanco::tbAccess: return QStringLiteral("tbAccess");
    }
    return QStringLiteral("tbGenerico");
}

QString TProcessaSQL::getDisplayText(TTipoBanco tipo)
{
    switch (tipo) {
    case TTipoBanco::tbGenerico: return QStringLiteral("Local");
    case TTipoBanco::tbFirebird: return QStringLiteral("Remoto (FireBird/Interbase)");
    case TTipoBanco::tbMSSQL: return QStringLiteral("Remoto (SQL Server)");
    case TTipoBanco::tbOracle: return QStringLiteral("Remoto (Oracle)");
    case TTipoBanco::tbAccess: return QStringLiteral("Remoto (Access)");
    }
    return QStringLiteral("Local");
}

QString TProcessaSQL::getDisplayText(const QString &nome)
{
    // An unknown name counts as tbGenerico and so shows "Local".
    return getDisplayText(getTipoBanco(nome));
}

} // namespace tavir
