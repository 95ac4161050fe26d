/*
 * Shared guards and lookups for the block importers. They tie the work to the import's open
 * transaction, route a record to its block by number, and find columns in prepared statements.
 * Whatever an import cannot do without raises EImportacao at once, while a record of another block
 * or an absent optional column is answered with -1 for the caller to test.
 */
#include "import/apoio_importacao.h"

#include "import/controle_transacao.h"
#include "import/importa_bloco_generico.h"
#include "layout/tabela.h"
#include "platform/dataset/sql_connection.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_error.h"
#include "rules/interface_registro.h"

namespace tavir {

FbTransaction &TransacaoDaImportacao(TSQLConnection *pConexao)
{
    if (!pConexao)
        throw EImportacao(QStringLiteral("Conexão com a base de dados não definida para a importação."));
    // A closed connection counts as having no transaction, and its attachment is not touched.
    FbTransaction *aberta = pConexao->Connected() ? pConexao->attachment().currentTransaction() : nullptr;
    if (!aberta)
        throw EImportacao(
            QStringLiteral("Não há transação de importação aberta: nenhum comando da importação é gravado "
                           "fora dela."));
    return *aberta;
}

TControleTransacao &ControleTransacaoDe(const TImportaBlocoGenerico &pImportador, QLatin1StringView pBloco)
{
    TControleTransacao *controle = pImportador.ControleTransacao();
    if (!controle)
        throw EImportacao(QStringLiteral("A importação do bloco %1 não tem controle de transação.").arg(pBloco));
    return *controle;
}

// Digits are gathered left to right: "C300" goes 3, 30, 300. Results run from 0 to 999, and 0 is
// valid ("0000" in block '0'), so callers must test for a negative value.
int NumeroRegistro(QStringView pId, char16_t pBloco)
{
    if (pId.size() != 4 || pId[0].unicode() != pBloco)
        return -1;
    int n = 0;
    for (int i = 1; i < 4; ++i) {
        const char16_t c = pId[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + int(c - u'0');
    }
    return n;
}

void TrataRegistroDoBloco(TImportaBlocoGenerico &pImportador, TInterfaceRegistro &pInterfaceRegistro, char16_t pBloco,
                          const std::function<void(int pNumero)> &pTrata)
{
    const int numero = NumeroRegistro(pInterfaceRegistro.IdRegistro(), pBloco);
    if (numero < 0)
        return;
    try {
        // An EImportacaoRegistro from the handler passes through unchanged; other database errors
        // go to FalhaRegistro together with the record.
        pTrata(numero);
    } catch (const EImportacaoRegistro &) {
        throw;
    } catch (const EDatabaseError &e) {
        pImportador.FalhaRegistro(pInterfaceRegistro, e.message());
    }
}

void AbreBloco(TImportaBlocoGenerico &pImportador, TInterfaceRegistro &pInterfaceRegistro, QLatin1StringView pBloco)
{
    pImportador.PreparaTabelasImportacao(pInterfaceRegistro);
    TControleTransacao &transacao = ControleTransacaoDe(pImportador, pBloco);
    // The commit must precede the start, so that each block's work forms its own transaction.
    transacao.commitTransaction();
    transacao.startTransaction();
}

int PosicaoColuna(const TExtTabelaImp &pEntrada, QLatin1StringView pCampo, TColunaImportacao pExigencia)
{
    const QString nome = pEntrada.Tabela().Apelido + QLatin1Char('_') + pCampo;
    const int pos = pEntrada.IndiceParametro(nome);
    if (pos < 0 && pExigencia == TColunaImportacao::Obrigatoria)
        throw EImportacao(QStringLiteral("A tabela %1 do leiaute não tem a coluna %2, de que a importação precisa.")
                              .arg(pEntrada.Tabela().NomeCompleto(), nome));
    return pos;
}

} // namespace tavir
