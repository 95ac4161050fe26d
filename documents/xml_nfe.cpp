#include "documents/xml_nfe.h"

#include <QXmlStreamReader>

namespace tavir::documents {

bool ArvoreXml::carregar(const QByteArray &pConteudo)
{
    mNos.clear();
    mAtributos.clear();
    mErro.clear();
    QXmlStreamReader leitor(pConteudo);
    leitor.setNamespaceProcessing(true);
    std::vector<int> abertos;
    abertos.reserve(16);
    while (!leitor.atEnd()) {
        switch (leitor.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (abertos.empty() && !mNos.empty()) {
                leitor.raiseError(QStringLiteral("mais de um elemento raiz"));
                break;
            }
            const int indice = static_cast<int>(mNos.size());
            No no;
            no.nome = leitor.name().toString();
            const QXmlStreamAttributes atributos = leitor.attributes();
            no.primeiroAtributo = static_cast<int>(mAtributos.size());
            no.atributos = static_cast<int>(atributos.size());
            for (const QXmlStreamAttribute &a : atributos)
                mAtributos.emplace_back(a.name().toString(), a.value().toString());
            mNos.push_back(std::move(no));
            if (!abertos.empty()) {
                No &pai = mNos[abertos.back()];
                if (pai.ultimoFilho == kNenhum)
                    pai.primeiroFilho = indice;
                else
                    mNos[pai.ultimoFilho].proximoIrmao = indice;
                pai.ultimoFilho = indice;
            }
            abertos.push_back(indice);
            break;
        }
        case QXmlStreamReader::EndElement:
            abertos.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!abertos.empty())
                mNos[abertos.back()].texto.append(leitor.text());
            break;
        case QXmlStreamReader::DTD:
            leitor.raiseError(QStringLiteral("declaração de tipo de documento recusada"));
            break;
        case QXmlStreamReader::EntityReference:
            leitor.raiseError(QStringLiteral("referência a entidade recusada"));
            break;
        default:
            break;
        }
    }
    if (leitor.hasError() || mNos.empty()) {
        mErro = leitor.hasError() ? leitor.errorString() : QStringLiteral("documento vazio");
        mNos.clear();
        mAtributos.clear();
        return false;
    }
    return true;
}

int ArvoreXml::filho(int pNo, QStringView pNome) const
{
    if (pNo < 0)
        return kNenhum;
    for (int f = mNos[pNo].primeiroFilho; f != kNenhum; f = mNos[f].proximoIrmao)
        if (mNos[f].nome == pNome)
            return f;
    return kNenhum;
}

bool ArvoreXml::atributo(int pNo, QStringView pNome, QString &pValor) const
{
    if (pNo < 0)
        return false;
    const No &no = mNos[pNo];
    for (int i = no.primeiroAtributo; i < no.primeiroAtributo + no.atributos; ++i)
        if (mAtributos[i].first == pNome) {
            pValor = mAtributos[i].second;
            return true;
        }
    return false;
}

int ArvoreXml::caminho(int pNo, QStringView pCaminho) const
{
    int no = pNo;
    for (QStringView passo : pCaminho.tokenize(u'/')) {
        no = filho(no, passo);
        if (no == kNenhum)
            break;
    }
    return no;
}

} // namespace tavir::documents
