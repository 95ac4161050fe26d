#pragma once

// The temporary database of a migration from the older ZET system: a fresh copy of the empty
// database template for every run, and the pass that turns the money values the older system
// kept as zero into nulls before the record file is generated.

#include <QString>
#include <QStringList>

#include <functional>

namespace tavir {

class TContextoZET;
class TSQLConnection;
struct TPastasPrograma;

class TBancoTemporarioMigracao
{
public:
    //! Over the program's folders (not owned). `CriaModelo` builds the empty template at a path
    //! that does not exist yet, complete or not at all (the database layer's own creation).
    TBancoTemporarioMigracao(const TPastasPrograma &pPastas, std::function<void(const QString &pArquivo)> pCriaModelo);

    //! The program's creation of the empty database with the tables of a layout (not owned),
    //! as the template is made for the installation.
    static std::function<void(const QString &pArquivo)> CriacaoDoModelo(const TContextoZET &pContexto);

    //! Asks a yes/no question; without it the answer is no.
    std::function<bool(const QString &pPergunta)> Pergunta;

    //! The template in use: the data folder's Dados/Banco_Vazio.fdb when there is one, else the
    //! installation's.
    QString ArquivoModelo() const;
    //! The template a missing one is built into: Dados/Banco_Vazio.fdb of the data folder (the
    //! installation folder is read-only).
    QString ArquivoModeloCriado() const;
    //! Migracao/ZET2_temp.FDB of the data folder.
    QString ArquivoTemporario() const;

    //! Leaves a fresh copy of the template as the temporary database, replacing one left from
    //! earlier. A missing template is built, after the user agrees, before the copy. Returns false
    //! when the user declined (nothing is built or copied). Raises EInOutError or EDatabaseError,
    //! with the cause, when the template cannot be built or the copy not made; the earlier
    //! temporary database is then gone as well.
    bool PreparaBancoTemporario();

    //! Turns every zero of the money columns of the document and apuração tables into null, one
    //! update per table, in one transaction of the connection (joining the caller's); other values
    //! and every other column stay. A failing statement raises and nothing of the pass stays.
    static void AnulaValoresZerados(TSQLConnection &pConexao);
    //! The statements of AnulaValoresZerados, in their order.
    static QStringList ComandosAnulaValoresZerados();

private:
    const TPastasPrograma &m_pastas;
    std::function<void(const QString &)> m_criaModelo;
};

} // namespace tavir
