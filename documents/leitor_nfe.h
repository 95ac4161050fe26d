#pragma once

#include "documents/arquivo_nfe.h"
#include "documents/xml_nfe.h"

#include <QSet>
#include <QString>

#include <vector>

// Reading an NF-e file into TA_ArquivoNFe, and the loader's acceptance check of a file against
// the open period's taxpayer.

namespace tavir::documents {

//! A product code the document uses that the period's registry lacks, with its description.
struct ProdutoNovo
{
    QString codigo;
    QString descricao;
};

//! The taxpayer's identification in the open period; empty texts where it has none.
struct IdentificacaoContribuinte
{
    QString CNPJ;
    QString CPF;
    QString IE;
};

inline const QString kMsgXmlInvalido = QStringLiteral("Erro: Não foi possível carregar o arquivo XML");
inline const QString kMsgCancelamento = QStringLiteral("Erro: Nota de cancelamento.");
inline const QString kMsgMidiaInvalida = QStringLiteral("Mídia inválida para este processamento");
inline const QString kMsgSaidaNaoEmitente =
    QStringLiteral("Erro: Nota de saída, mas o contribuite não é o emitente.");
inline const QString kMsgEntradaNaoDestinatario =
    QStringLiteral("Erro: Nota de entrada, mas o contribuite não é o destinatário.");
inline const QString kMsgFalhaCriacao = QStringLiteral("Erro: O arquivo da nota apresenta falha(s) de criação.");

//! True when the file is an event of cancellation (procEventoNFe whose event type is 110111).
bool eEventoCancelamento(const ArvoreXml &pXml);

//! Empty when the taxpayer is the party the document names (the emitter of an exit, the addressee
//! of an entry), otherwise the message for the file's status. A CNPJ or CPF matches only when the
//! taxpayer has one; the IE must be equal, an absent one reading as empty.
QString verificaAceitacao(const ArvoreXml &pXml, const IdentificacaoContribuinte &pContribuinte);

//! Reads the document of an accepted file into pDoc (emptied first). pProdutos holds the period's
//! product codes; codes not in it, with their descriptions, are appended once to pNovos, in the
//! order met. Returns the error text, empty on success; the groups read before an error stay.
QString lerArquivoNFe(const ArvoreXml &pXml, TA_ArquivoNFe &pDoc, const QSet<QString> &pProdutos,
                      std::vector<ProdutoNovo> &pNovos);

} // namespace tavir::documents
