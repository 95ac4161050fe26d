#pragma once

#include <QString>
#include <QStringList>

namespace tavir {

//! The database products a script is written for.
enum class TTipoBanco { tbGenerico, tbFirebird, tbMSSQL, tbOracle, tbAccess };

//! The dialect's words that the rewrite of a command puts in.
struct TKeyWords
{
    //! The date type.
    QString DataType;
    //! The plain BLOB type.
    QString BlobType;
    //! The binary BLOB type.
    QString BlobType0;
    //! The text BLOB type.
    QString BlobType1;
    //! Today's date.
    QString NowType;
    //! The current user.
    QString UserType;
    //! Now, date and time.
    QString DataHoraSql;

    //! The words of a product.
    static TKeyWords paraTipoBanco(TTipoBanco tipo);
};

//! Cuts a script into commands and rewrites each for the product in use. A command ends at the
//! terminator (";" unless a "SET TERM" line changed it) outside quotes and comments; the
//! terminator is not part of the command, and "SET TERM" lines are not commands.
class TConversorComandoSQL
{
public:
    //! The script to read; resets the reading.
    void setScript(const QStringList &linhas);
    //! Sets the product the rewrite writes for.
    void setTipoBanco(TTipoBanco tipo);
    //! Back to the first command: sequence 0, terminator ";".
    void reset();

    //! Reads and rewrites the next command; false at the end of the script.
    bool proximoComando();

    //! The current command's lines as read.
    const QStringList &comandoPadrao() const noexcept { return m_padrao; }
    //! The current command's lines as rewritten (a tagged command is kept as read).
    const QStringList &comandoConvertido() const noexcept { return m_convertido; }
    //! Sequence number of the current command: 1 for the first of a run.
    int sequencia() const noexcept { return m_sequencia; }
    //! The product the command is tagged for; tbGenerico for an untagged command.
    TTipoBanco tipoBancoComando() const noexcept { return m_tipoComando; }
    //! The table the command creates (after CREATE TABLE), or empty.
    const QString &nomeTabela() const noexcept { return m_nomeTabela; }

    //! The rewrite of one line of an untagged command (exposed for the dialect tests).
    QString converteLinha(const QString &linha);

private:
    QString proximoTrecho(bool &fim);
    void identificaTag();
    void identificaTabela();
    QString nomeRestricao();
    QString converteAccess(const QString &linha) const;

    QString m_texto;
    qsizetype m_posicao = 0;
    QString m_terminador = QStringLiteral(";");
    QStringList m_padrao;
    QStringList m_convertido;
    int m_sequencia = 0;
    int m_contadorRestricao = 0;
    TTipoBanco m_tipo = TTipoBanco::tbGenerico;
    TKeyWords m_palavras = TKeyWords::paraTipoBanco(TTipoBanco::tbGenerico);
    TTipoBanco m_tipoComando = TTipoBanco::tbGenerico;
    QString m_nomeTabela;
};

} // namespace tavir
