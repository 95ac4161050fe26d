#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

// The element tree of one NF-e file, built in one pass of QXmlStreamReader. Elements are known by
// their local name (the namespace plays no part) and compared case-sensitively. A file carrying
// a document type declaration or an entity reference is refused: nothing outside the file is read
// and nothing expands.

namespace tavir::documents {

class ArvoreXml
{
public:
    static constexpr int kNenhum = -1;

    //! Parses the file's bytes; false (and the tree emptied) on malformed XML, a DTD or an entity.
    //! The storage is kept between files.
    bool carregar(const QByteArray &pConteudo);
    //! The reason the last carregar failed (for logs; the user sees the loader's message).
    const QString &erro() const { return mErro; }

    int raiz() const { return mNos.empty() ? kNenhum : 0; }
    //! The first child element of that local name, kNenhum when there is none.
    int filho(int pNo, QStringView pNome) const;
    int primeiroFilho(int pNo) const { return pNo < 0 ? kNenhum : mNos[pNo].primeiroFilho; }
    int proximoIrmao(int pNo) const { return pNo < 0 ? kNenhum : mNos[pNo].proximoIrmao; }
    const QString &nome(int pNo) const { return mNos[pNo].nome; }
    //! The element's own text (character data directly inside it).
    const QString &texto(int pNo) const { return mNos[pNo].texto; }
    //! The attribute's value; false when the element has no such attribute.
    bool atributo(int pNo, QStringView pNome, QString &pValor) const;
    //! Follows a path of child names ("ide/tpNF"); kNenhum when one step is missing.
    int caminho(int pNo, QStringView pCaminho) const;

private:
    struct No
    {
        QString nome;
        QString texto;
        int primeiroFilho = kNenhum;
        int ultimoFilho = kNenhum;
        int proximoIrmao = kNenhum;
        int primeiroAtributo = 0;
        int atributos = 0;
    };
    std::vector<No> mNos;
    std::vector<std::pair<QString, QString>> mAtributos;
    QString mErro;
};

} // namespace tavir::documents
