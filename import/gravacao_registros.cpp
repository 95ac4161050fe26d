/*
 * Writes trees of record objects to the database with one reusable INSERT per tree level.
 * GravaLista takes the top objects in order: Preenche fills the level's statement and the
 * parameter copy, Executa runs it, and GravaFilhos goes down into the child collections, using
 * that copy as the children's parent keys. The statements are shared members, so a filled row has
 * to run before its level is filled again, and setConexao has to come before a write. Failures
 * pass through NoRegistro and reRaise, which tie them to the line of the record.
 */
#include "import/gravacao_registros.h"

#include "import/apoio_importacao.h"
#include "import/importa_bloco_generico.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "platform/firebird/fb_error.h"
#include "records/base/colecao_zet_reg.h"
#include "records/base/registro_declarado.h"
#include "records/base/zet_reg.h"

namespace tavir {

namespace {

const QString kMovimento = QStringLiteral("T000_MOVIMENTO");
const QString kSequencial = QStringLiteral("T001_SEQUENCIAL");

} // namespace

TGravacaoRegistros::TGravacaoRegistros()
{
    // The two key parameters are created once here; ChavesPeriodo later finds them by name and
    // changes their values alone.
    m_chavesPeriodo.CreateParam(kMovimento, TFieldType::ftInteger);
    m_chavesPeriodo.CreateParam(kSequencial, TFieldType::ftInteger);
}

void TGravacaoRegistros::setConexao(TSQLConnection *pConexao)
{
    m_conexao = pConexao;
    for (TSQLDataSet &ds : m_niveis)
        ds.setSQLConnection(pConexao);
    m_consulta.setSQLConnection(pConexao);
    m_atualizacao.setSQLConnection(pConexao);
}

TTabela &TGravacaoRegistros::TabelaDe(const TContextoZET &pContexto, const TRegistroDeclarado &pObjeto)
{
    TTabela *t = pContexto.Tabelas().getTabelaByName(pObjeto.Classe().Tabela);
    if (!t)
        Falha(pObjeto, QStringLiteral("O leiaute não tem a tabela %1.").arg(pObjeto.Classe().Tabela));
    return *t;
}

namespace {

QString idDe(const TRegistroDeclarado &pObjeto)
{
    // The id shown in error messages: the first one declared for the class, or the object's own
    // when the class declares none.
    return pObjeto.Classe().Ids.isEmpty() ? pObjeto.IdZetReg() : pObjeto.Classe().Ids.front();
}

} // namespace

void TGravacaoRegistros::Falha(const TRegistroDeclarado &pObjeto, const QString &pMotivo)
{
    throw EImportacaoRegistro(pObjeto.NumLinha(), idDe(pObjeto), pMotivo);
}

// Works only while an exception is being handled, because the bare throw below raises the current
// one again. An error that is neither of the two types caught leaves unchanged.
void TGravacaoRegistros::reRaise(const TRegistroDeclarado &pObjeto)
{
    try {
        throw;
    } catch (const EImportacaoRegistro &) {
        // An error that already names a record keeps its own line instead of being wrapped again
        // with this object's.
        throw;
    } catch (const TavirError &e) {
        Falha(pObjeto, e.message());
    }
}

bool TGravacaoRegistros::Preenche(const TRegistroDeclarado &pObjeto, TTabela &pTabela, int pNivel,
                                  std::unique_ptr<TParams> &pCopia, const TParams *pPai, int pMovimento)
{
    // Rows of a class without statements of its own are rebuilt from others; any other object its
    // class cannot write would be lost without a word.
    if (!pObjeto.Classe().Sql)
        return false;
    TSQLDataSet &insert = Nivel(pNivel);
    NoRegistro(pObjeto, [&] {
        // The level's data set may still be open from an earlier row, so it is closed before being
        // built or refilled.
        insert.Close();
        // An empty copy marks the first object of a batch, the one for which the INSERT is built.
        // A copy has to stay with one table: kept across another build on the same level, it would
        // no longer match the statement.
        if (!pCopia)
            pCopia = pObjeto.ResgataSql(pTabela, insert, pPai);
        if (!pCopia || !pObjeto.ResgataParametroSql(pTabela, insert, pMovimento, *pCopia, pPai, &m_atualizacao))
            Falha(pObjeto,
                  pObjeto.Completo()
                      ? QStringLiteral("A tabela %1 não se grava pela classe %2.")
                            .arg(pTabela.NomeCompleto(), pObjeto.Classe().Nome)
                      : QStringLiteral("O registro está incompleto para a classe %2: a tabela %1 não se grava por ele.")
                            .arg(pTabela.NomeCompleto(), pObjeto.Classe().Nome));
    });
    return true;
}

void TGravacaoRegistros::TrataDuplicado(const TRegistroDeclarado &pObjeto, const TTabela &pTabela,
                                        const std::exception &pErro, const QString &pMensagem, TParams &pCopia)
{
    NoRegistro(pObjeto, [&] { TZetReg::TratamentoRegDuplicado(pTabela, pErro, pMensagem, m_atualizacao, m_consulta, pCopia); });
}

void TGravacaoRegistros::Executa(const TRegistroDeclarado &pObjeto, const TTabela &pTabela, int pNivel, TParams &pCopia)
{
    // Checked before the INSERT, so that the row cannot run outside the import's transaction.
    TransacaoDaImportacao(m_conexao);
    try {
        Nivel(pNivel).ExecSQL();
    } catch (const EDatabaseError &e) {
        TrataDuplicado(pObjeto, pTabela, e, e.message(), pCopia);
    }
}

bool TGravacaoRegistros::Grava(const TRegistroDeclarado &pObjeto, TTabela &pTabela, int pNivel,
                               std::unique_ptr<TParams> &pCopia, const TParams *pPai, int pMovimento)
{
    if (!Preenche(pObjeto, pTabela, pNivel, pCopia, pPai, pMovimento))
        return false;
    Executa(pObjeto, pTabela, pNivel, *pCopia);
    return true;
}

void TGravacaoRegistros::GravaFilhos(const TContextoZET &pContexto, const TRegistroDeclarado &pPai, const TParams &pChavesPai,
                                     int pNivel, const std::vector<TRamoGravacao> &pRamos, int pMovimento)
{
    // Each branch starts with an empty copy, which makes Preenche rebuild the INSERT of this
    // level; the previous branch may have left another table's statement there.
    for (const TRamoGravacao &ramo : pRamos) {
        const TColecaoZetReg *lista = pPai.Lista(ramo.colecao);
        if (!lista || lista->Count() == 0)
            continue;
        std::unique_ptr<TParams> copia;
        TTabela *tabela = nullptr;
        for (int i = 0; i < lista->Count(); ++i) {
            const auto &filho = static_cast<const TRegistroDeclarado &>(*lista->getItem(i));
            // The table is looked up for the first child and kept for the rest, so a collection is
            // expected to hold records of one table.
            if (!tabela)
                tabela = &TabelaDe(pContexto, filho);
            // A child table without an increment of its own holds one row per parent row: a second
            // record under the same parent would be written over the first one's row.
            if (i > 0 && tabela->Relacionada() && !tabela->TemIncremento)
                Falha(filho, QStringLiteral("o registro %1 a que ele pertence já tem o registro %2 da linha %3, e cada %1 tem um só.")
                                 .arg(idDe(pPai), idDe(filho))
                                 .arg(lista->getItem(0)->NumLinha()));
            // False means the class has no statements of its own, so the remaining items of the
            // collection are left too.
            if (!Grava(filho, *tabela, pNivel, copia, &pChavesPai, pMovimento))
                break;
            // At this point the copy holds the keys of the child just written, and it must be used
            // before the next sibling refills it. Level 2 passes 3 down and level 3 passes 4; a
            // fifth level would make Nivel throw, since it reads the array with at().
            if (!ramo.filhos.empty())
                GravaFilhos(pContexto, filho, *copia, pNivel + 1, ramo.filhos, pMovimento);
        }
    }
}

bool TGravacaoRegistros::GravaLista(const TContextoZET &pContexto, const std::vector<std::unique_ptr<TZetReg>> &pLista,
                                    const std::vector<TRamoGravacao> &pRamos, int pMovimento,
                                    const std::function<void(const TRegistroDeclarado &, TParams &)> &pAntes,
                                    const std::function<bool()> &pCancelada)
{
    if (pLista.empty())
        return true;
    // The first object decides the table and the parent keys for the whole list.
    TTabela &tabela = TabelaDe(pContexto, static_cast<const TRegistroDeclarado &>(*pLista.front()));
    const TParams *pai = PaiDaTabela(tabela, pMovimento);
    std::unique_ptr<TParams> copia;
    for (const auto &o : pLista) {
        const auto &objeto = static_cast<const TRegistroDeclarado &>(*o);
        if (!Preenche(objeto, tabela, 1, copia, pai, pMovimento))
            return false;
        // Runs between filling and executing, so changes made by the callback reach the row, and
        // its errors are reported for this object.
        if (pAntes)
            NoRegistro(objeto, [&] { pAntes(objeto, *copia); });
        Executa(objeto, tabela, 1, *copia);
        GravaFilhos(pContexto, objeto, *copia, 2, pRamos, pMovimento);
        // Asked after the object's whole tree is written, so a cancel does not cut a tree in half.
        // A cancel after the last object also returns false.
        if (pCancelada && pCancelada())
            return false;
    }
    return true;
}

void TGravacaoRegistros::GravaEDescarta(TSQLConnection *pConexao, const TContextoZET *pContexto,
                                        std::vector<std::unique_ptr<TZetReg>> &pLista,
                                        const std::vector<TRamoGravacao> &pRamos, int pMovimento)
{
    if (pLista.empty())
        return;
    // The guard's destructor empties the list on every way out from here, including the missing
    // context raised just below.
    struct Libera
    {
        std::vector<std::unique_ptr<TZetReg>> &lista;
        ~Libera() { lista.clear(); }
    } libera{pLista};
    if (!pContexto)
        throw EImportacao(QStringLiteral("Os registros foram importados sem o contexto do leiaute."));
    setConexao(pConexao);
    GravaLista(*pContexto, pLista, pRamos, pMovimento);
}

const TParams &TGravacaoRegistros::ChavesPeriodo(int pMovimento)
{
    // Returns a reference to the shared member: a later call with another period changes the
    // values seen through an earlier reference.
    m_chavesPeriodo.ParamByName(kMovimento).setAsInteger(pMovimento);
    m_chavesPeriodo.ParamByName(kSequencial).setAsInteger(1);
    return m_chavesPeriodo;
}

const TParams *TGravacaoRegistros::PaiDaTabela(const TTabela &pTabela, int pMovimento)
{
    if (pTabela.Tipo == 1 || !pTabela.Relacionada())
        return nullptr;
    return &ChavesPeriodo(pMovimento);
}

} // namespace tavir
