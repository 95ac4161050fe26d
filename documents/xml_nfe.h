#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <memory>
#include <unordered_map>
#include <vector>

// The element tree of one NF-e file, built in one pass of libxml2's SAX parser. Elements are known
// by their local name (the namespace plays no part) and compared case-sensitively. A file carrying
// a document type declaration or an entity reference is refused: nothing outside the file is read
// and nothing expands.
//
// One tree is meant to be reused file after file: its parser, its names and its storage stay, so a
// file costs no allocation but the texts' growth beyond the largest file seen. Element and
// attribute names are kept once each; texts are decoded once into one buffer, and the views that
// texto() hands out stay valid until the next carregar.

namespace tavir::documents {

class ArvoreXml
{
public:
    static constexpr int kNenhum = -1;

    ArvoreXml();
    ~ArvoreXml();
    ArvoreXml(const ArvoreXml &) = delete;
    ArvoreXml &operator=(const ArvoreXml &) = delete;
    ArvoreXml(ArvoreXml &&pOutra) noexcept;
    ArvoreXml &operator=(ArvoreXml &&pOutra) noexcept;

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
    const QString &nome(int pNo) const { return mNomes[mNos[pNo].nome]; }
    //! The element's own text (character data directly inside it), valid until the next carregar.
    QStringView texto(int pNo) const
    {
        const No &no = mNos[pNo];
        return QStringView(mTextos.data() + no.texto, no.tamanho);
    }
    //! The attribute's value; false when the element has no such attribute.
    bool atributo(int pNo, QStringView pNome, QString &pValor) const;
    //! Follows a path of child names ("ide/tpNF"); kNenhum when one step is missing.
    int caminho(int pNo, QStringView pCaminho) const;

private:
    struct No
    {
        int nome = 0;
        qsizetype texto = 0;
        qsizetype tamanho = 0;
        int primeiroFilho = kNenhum;
        int ultimoFilho = kNenhum;
        int proximoIrmao = kNenhum;
        int primeiroAtributo = 0;
        int atributos = 0;
    };
    struct Atributo
    {
        int nome = 0;
        qsizetype valor = 0;
        qsizetype tamanho = 0;
    };
    struct Analisador;
    friend struct Analisador;

    int idNome(const unsigned char *pNome);
    void acrescentaTexto(No &pNo, const char *pUtf8, int pTamanho);
    void limpa();

    std::vector<No> mNos;
    std::vector<Atributo> mAtributos;
    std::vector<int> mAbertos;
    //! Every text and attribute value of the file, decoded once; nodes hold ranges of it.
    std::vector<char16_t> mTextos;
    //! Distinct names seen, each decoded once; the parser's own interned name leads to its index.
    std::vector<QString> mNomes;
    std::unordered_map<const unsigned char *, int> mIdPorNome;
    QString mErro;
    bool mRecusado = false;
    bool mReiniciar = false;
    std::unique_ptr<Analisador> mAnalisador;
};

} // namespace tavir::documents
