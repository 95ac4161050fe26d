/*
 * Collects the 9020 records with their 9030 and 9040 children and writes them after reading, by
 * one of two routes. PersisteSqlBloco9 runs its own statements on four datasets: one for the
 * files, one shared by both kinds of children, one for lookups and one for updates. For a file it
 * builds the object, fills the parameters, executes, and then uses those parameters as parent keys
 * for the children. PersisteBloco9 hands the same tree to GravaDocumentos instead.
 */
#include "import/importa_bloco_9.h"

#include "import/apoio_importacao.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/sql_data_set.h"
#include "records/base/registro_declarado.h"

namespace tavir {

using enum TGuardaRegistro;

// Each row gives an id, its parent id and how it is kept; an empty parent marks a top-level
// record.
TImportaBloco9::TImportaBloco9()
    : TImportaBlocoColetado({
          {u"9020", u"", Lista},
          {u"9030", u"9020", Colecao},
          {u"9040", u"9020", Colecao},
      })
{
}

// Defined here because the header just forward-declares TSQLDataSet, which the unique_ptr members
// must be able to destroy.
TImportaBloco9::~TImportaBloco9() = default;

// Turns a missing table into an EImportacao, so callers can use the reference without a null test.
TTabela &TImportaBloco9::tabela(const QString &pNome) const
{
    TTabela *t = ContextoEmUso().Tabelas().getTabelaByName(pNome);
    if (!t)
        throw EImportacao(QStringLiteral("O leiaute não tem a tabela %1.").arg(pNome));
    return *t;
}

// Tries the insert first and treats a duplicate as the exception. pParams must already be filled;
// it is passed to the duplicate handling as well, because the children of a file take their parent
// keys from the same object.
void TImportaBloco9::executa(TSQLDataSet &pInsert, const TTabela &pTabela, TParams &pParams,
                             const TRegistroColetado &pRegistro)
{
    // Only in the import's transaction: the dataset layer would commit the row on its own.
    TransacaoDaImportacao(Conexao());
    try {
        pInsert.ExecSQL();
    } catch (const TavirError &e) {
        // A row of the same alternate key is updated instead; anything else stops the write.
        try {
            TZetReg::TratamentoRegDuplicado(pTabela, e, e.message(), *m_atualizacao, *m_consulta, pParams);
        } catch (const TavirError &outra) {
            FalhaColetado(pRegistro, outra.message());
        }
    }
}

// Returns null when the table has no related parent. Otherwise it reads the parent's key columns
// for the current period and takes the first row; with no row it throws, as the files would have
// no keys to hang under.
std::unique_ptr<TParams> TImportaBloco9::chavesDoPai(const TTabela &pTabela)
{
    const TTabela *pai = pTabela.Relacionada();
    if (!pai)
        return nullptr;
    const QStringList &chaves = pai->KeyCompletoSl();
    TransacaoDaImportacao(Conexao());
    m_consulta->Close();
    m_consulta->setCommandText(QStringLiteral("select %1 from %2 where T000_MOVIMENTO = :T000_MOVIMENTO")
                                   .arg(chaves.join(QStringLiteral(", ")), pai->NomeCompleto()));
    m_consulta->Params().ParamByName(QStringLiteral("T000_MOVIMENTO")).setAsInteger(Movimento());
    m_consulta->Open();
    auto out = std::make_unique<TParams>();
    if (m_consulta->Eof())
        throw EImportacao(QStringLiteral("O período %1 não tem a linha de %2 a que os arquivos associados pertencem.")
                              .arg(Movimento())
                              .arg(pai->Nome));
    for (const QString &c : chaves)
        out->CreateParam(c, TFieldType::ftInteger).setValue(m_consulta->FieldByName(c).Value());
    // m_consulta is closed for reuse: executa lends the same dataset to the duplicate handling.
    m_consulta->Close();
    return out;
}

void TImportaBloco9::PersisteSqlBloco9()
{
    const QString titulo = QStringLiteral("Importando Bloco 9 - Informações de arquivos associados");
    NotificaProgresso(titulo);
    if (ImportacaoCancelada())
        return;
    const auto &arquivos = Documentos(QStringLiteral("9020"));
    const qsizetype total = qsizetype(arquivos.size());
    // Leaves before the parent lookup, so a period without associated files does not need the
    // parent row.
    if (total == 0) {
        NotificaProgresso(titulo + QStringLiteral(": 0 de 0"));
        return;
    }
    // The datasets are made anew on each run and must exist before chavesDoPai, which queries
    // through m_consulta.
    for (auto *ds : {&m_primeiroNivel, &m_segundoNivel, &m_consulta, &m_atualizacao}) {
        *ds = std::make_unique<TSQLDataSet>();
        (*ds)->setSQLConnection(Conexao());
    }
    TTabela &tArquivo = tabela(QStringLiteral("ARQUIVOASSOCIADO"));
    struct Filhos
    {
        QString id;
        TTabela *tabela;
    };
    // Both tables are resolved before the loop, so a layout lacking one fails before any file is
    // written.
    const Filhos filhos[] = {{QStringLiteral("9030"), &tabela(QStringLiteral("REGISTROARQUIVOASSOCIADO"))},
                             {QStringLiteral("9040"), &tabela(QStringLiteral("IDENTIFICACAOSIGNATARIO"))}};
    // A file's table that hangs under the period's identification takes that row's keys.
    const std::unique_ptr<TParams> pIdentificacao = chavesDoPai(tArquivo);
    // Lives outside the loop: the first file sets up the statement and its parameters, and later
    // files just refill the values.
    std::unique_ptr<TParams> p1;
    for (qsizetype i = 0; i < total; ++i) {
        const TRegistroColetado &arquivo = *arquivos[size_t(i)];
        std::unique_ptr<TRegistroDeclarado> objeto;
        try {
            objeto = MontaRegistro(arquivo, nullptr);
            if (!p1)
                p1 = objeto->ResgataSql(tArquivo, *m_primeiroNivel, pIdentificacao.get());
            if (!p1 || !objeto->ResgataParametroSql(tArquivo, *m_primeiroNivel, Movimento(), *p1, pIdentificacao.get(),
                                                    m_atualizacao.get()))
                FalhaColetado(arquivo, QStringLiteral("o registro não se grava por comando."));
        } catch (const EImportacaoRegistro &) {
            // Passed on unchanged, so that the handler below does not wrap an error already tied
            // to its record.
            throw;
        } catch (const TavirError &e) {
            FalhaColetado(arquivo, e.message());
        }
        // The file's row must go in before its children, which are linked to it through p1.
        executa(*m_primeiroNivel, tArquivo, *p1, arquivo);
        for (const Filhos &tipo : filhos) {
            // Starts null for each kind of child because 9030 and 9040 share m_segundoNivel, whose
            // statement has to be set again when the table changes.
            std::unique_ptr<TParams> p2;
            for (const TRegistroColetado *filho : FilhosDe(arquivo, tipo.id)) {
                try {
                    const std::unique_ptr<TRegistroDeclarado> f = MontaRegistro(*filho, objeto.get());
                    if (!p2)
                        p2 = f->ResgataSql(*tipo.tabela, *m_segundoNivel, p1.get());
                    if (!p2 || !f->ResgataParametroSql(*tipo.tabela, *m_segundoNivel, Movimento(), *p2, p1.get(),
                                                       m_atualizacao.get()))
                        FalhaColetado(*filho, QStringLiteral("o registro não se grava por comando."));
                } catch (const EImportacaoRegistro &) {
                    throw;
                } catch (const TavirError &e) {
                    FalhaColetado(*filho, e.message());
                }
                executa(*m_segundoNivel, *tipo.tabela, *p2, *filho);
            }
        }
        // With 250 files this reports 0, 100 and 200, and the line after the loop reports 250.
        // Cancellation is looked at just here, so up to 99 more files may be written before it
        // takes effect; rows already executed stay in the open transaction.
        if (i % 100 == 0) {
            NotificaProgresso(titulo + QStringLiteral(": %1 de %2").arg(i).arg(total));
            if (ImportacaoCancelada())
                return;
        }
    }
    NotificaProgresso(titulo + QStringLiteral(": %1 de %2").arg(total).arg(total));
}

void TImportaBloco9::PersisteBloco9()
{
    static const TPassoGravacao passo{u"9020", {{u"9030"}, {u"9040"}}};
    GravaDocumentos(passo);
}

} // namespace tavir
