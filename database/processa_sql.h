#pragma once

#include "database/conversor_comando_sql.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tavir {

class FbAttachment;
class FbTransaction;
class TavirError;

//! Runs a script written once for several database products: each command that is untagged or
//! tagged for the connection's product, rewritten into its dialect, in a transaction of its own.
class TProcessaSQL
{
public:
    //! Before a command; setting pExecutaComandoSQL false skips it.
    using TAntesExecutarComando = std::function<void(int pSequencia, const QStringList &pComandoSQLPadrao,
                                                     const QStringList &pComandoSQLConvertido,
                                                     bool &pExecutaComandoSQL)>;
    //! After a command was committed.
    using TAposExecutarComando =
        std::function<void(int pSequencia, const QStringList &pComandoSQLPadrao, const QStringList &pComandoSQLConvertido)>;
    //! After a command failed and was rolled back; the error is raised afterwards all the same.
    using TErroExecutarComando = std::function<void(int pSequencia, const QStringList &pComandoSQLPadrao,
                                                    const QStringList &pComandoSQLConvertido, const TavirError &pErro)>;
    //! After a command ran, inside its transaction, before the commit: what is written here is
    //! committed together with the command or not at all.
    using TAntesConfirmarComando = std::function<void(int pSequencia, FbTransaction &pTransacao)>;

    //! For the local product (tbGenerico).
    TProcessaSQL();

    //! The connection the commands run on (not owned).
    FbAttachment *Conexao = nullptr;
    //! The script to run.
    QStringList SQLPadrao;
    //! Filled by Converter.
    QStringList SQLConvertido;
    //! Before each command.
    TAntesExecutarComando AntesExecutarComando;
    //! After each committed command.
    TAposExecutarComando AposExecutarComando;
    //! After a failed command.
    TErroExecutarComando ErroExecutarComando;
    //! Inside each command's transaction, before its commit.
    TAntesConfirmarComando AntesConfirmarComando;

    //! The product the script is rewritten for.
    TTipoBanco TipoBanco() const noexcept { return m_tipoBanco; }
    //! Sets the product and loads its words.
    void setTipoBanco(TTipoBanco tipo);
    //! The words of the current product.
    const TKeyWords &KeyWords() const noexcept { return m_palavras; }

    //! Runs SQLPadrao; raises EDatabaseError at the first failing command, the commands before
    //! it staying committed. The message ends with "Comando Convertido: (n) " and the command.
    void Executar();
    //! Appends to SQLConvertido the rewritten lines of every command for this product; runs nothing.
    void Converter();

    //! The product of a name text ("tbFireBird", any case); tbGenerico for anything else.
    static TTipoBanco getTipoBanco(const QString &nome);
    //! The name text of a product ("tbGenerico", "tbFireBird", ...).
    static QString getTipoBanco(TTipoBanco tipo);
    //! The text shown for a product ("Local", "Remoto (FireBird/Interbase)", ...).
    static QString getDisplayText(TTipoBanco tipo);
    //! The text shown for a product given by its name text.
    static QString getDisplayText(const QString &nome);

private:
    bool paraEsteBanco() const;

    TTipoBanco m_tipoBanco = TTipoBanco::tbGenerico;
    TKeyWords m_palavras;
    TConversorComandoSQL m_conversor;
};

} // namespace tavir
