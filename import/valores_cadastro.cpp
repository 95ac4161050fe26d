/*
 * Builds participant entries and the identity keys to file them under. An entry is stored under a
 * key and found again only with a key built from the same parts in the same order.
 */
#include "import/valores_cadastro.h"

#include <QStringList>

namespace tavir {

std::unique_ptr<TValoresParticipante> TValoresParticipante::CreateDirect(const QString &pCod_Part, int pTotal_Repeticoes,
                                                                         const QString &pLstCod_Part_Repeticoes)
{
    auto entrada = std::make_unique<TValoresParticipante>();
    entrada->fCod_Part = pCod_Part;
    entrada->fTotal_Repeticoes = pTotal_Repeticoes;
    // Empty pieces are kept: "P1||P9" also stores an empty code, and an empty list stores just
    // that one. Repeated codes collapse into one, while the total stays as given.
    const QStringList codigos = pLstCod_Part_Repeticoes.split(QLatin1Char('|'));
    for (const QString &codigo : codigos)
        entrada->flstCod_Part_Repeticoes.add(codigo, codigo);
    return entrada;
}

TValoresParticipante::TValoresParticipante(const QString &pCod_Part, int pTotal_Repeticoes, const QStringList &pCodigos)
    : fCod_Part(pCod_Part), fTotal_Repeticoes(pTotal_Repeticoes)
{
    for (const QString &codigo : pCodigos)
        flstCod_Part_Repeticoes.add(codigo, codigo);
}

QString TListaValoresParticipante::ChaveNacional(const QString &pCNPJ, const QString &pCPF, const QString &pUF,
                                                 const QString &pIE)
{
    // Empty parts keep their separators, so the same digits given as CNPJ or as CPF make different
    // keys.
    const QChar sep(0x1F);
    return pCNPJ + sep + pCPF + sep + pUF + sep + pIE;
}

QString TListaValoresParticipante::ChaveEstrangeiro(const QString &pNome, const QString &pCodPais)
{
    return pNome + QChar(0x1F) + pCodPais;
}

void TListaValoresParticipante::add(const QString &pChave, std::unique_ptr<TValoresParticipante> pValor)
{
    // QHash needs copyable values, hence the shared_ptr. A pointer from getValor must not be kept
    // across an add under the same key.
    fListValores.insert(pChave, std::shared_ptr<TValoresParticipante>(std::move(pValor)));
}

const TValoresParticipante *TListaValoresParticipante::getValor(const QString &pChave) const
{
    const auto it = fListValores.constFind(pChave);
    return it == fListValores.constEnd() ? nullptr : it->get();
}

} // namespace tavir
