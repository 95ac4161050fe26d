/*
 * Token-level steps shared by the section readers and writers of the layout file. Each reader
 * consumes its tokens even when the value is then refused, so a caller that catches the error
 * cannot read the same token again.
 */
#include "layout/leitura_txt_p.h"

#include "layout/layout_error.h"

namespace tavir::internal {

ELayoutError erroProprietario()
{
    return ELayoutError(QStringLiteral("Proprietario deve ser um object da classe TContextoZET"));
}

void exigeMais(const TContextoEnumerator &pCtxEnu, const QString &oQue)
{
    if (pCtxEnu.Eof())
        throw ELayoutError(QStringLiteral("Arquivo de contexto incompleto: terminou durante a leitura de %1.").arg(oQue));
}

// Zero is accepted and means that no items follow.
int lerQuantidade(TContextoEnumerator &pCtxEnu, const QString &oQue)
{
    const int n = pCtxEnu.NextInteger();
    if (n < 0)
        throw ELayoutError(QStringLiteral("Quantidade inválida de %1 no arquivo de contexto: %2.").arg(oQue).arg(n));
    return n;
}

// Any other token, including an empty one or a lower-case "y", counts as false and raises nothing.
bool lerLogicoYN(TContextoEnumerator &pCtxEnu) { return pCtxEnu.Next() == QLatin1String("Y"); }

bool lerLogicoVF(TContextoEnumerator &pCtxEnu) { return pCtxEnu.Next() == QLatin1String("V"); }

bool lerMarcador(TContextoEnumerator &pCtxEnu) { return pCtxEnu.Next() == QLatin1String("S"); }

QChar lerCaractere(TContextoEnumerator &pCtxEnu)
{
    const QString token = pCtxEnu.Next();
    return token.isEmpty() ? QChar() : token[0];
}

// Accepts 0 to 255 inclusive: 255 is returned, while 256 and -1 raise ELayoutError.
int lerByte(TContextoEnumerator &pCtxEnu, const QString &oQue)
{
    const int n = pCtxEnu.NextInteger();
    if (n < 0 || n > 255)
        throw ELayoutError(QStringLiteral("Posição inválida de %1 no arquivo de contexto: %2.").arg(oQue).arg(n));
    return n;
}

int lerItemInteiro(TContextoEnumerator &pCtxEnu)
{
    // The label is skipped without being compared, so items must be read in the order gravaItem
    // wrote them.
    pCtxEnu.Next();
    return pCtxEnu.NextInteger();
}

QString lerItemTexto(TContextoEnumerator &pCtxEnu)
{
    pCtxEnu.Next();
    return pCtxEnu.Next();
}

void gravaItem(TContextoEnumerator &pCtxEnu, const char *pRotulo, int pValor)
{
    pCtxEnu.add(QString::fromLatin1(pRotulo));
    pCtxEnu.addInteger(pValor);
}

void gravaItem(TContextoEnumerator &pCtxEnu, const char *pRotulo, const QString &pValor)
{
    pCtxEnu.add(QString::fromLatin1(pRotulo));
    pCtxEnu.add(pValor);
}

} // namespace tavir::internal
