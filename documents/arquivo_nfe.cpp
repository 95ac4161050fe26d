/*
 * Does exact decimal arithmetic on a pair of digits and decimal count, and handles the reset and
 * item lookup of the in-memory document. Text enters through ler; comparing and subtracting first
 * bring both operands to the larger count of decimals by multiplying with powers of ten. Digits
 * are lost only where escalado rounds to fewer decimals or valor converts to floating point.
 */
#include "documents/arquivo_nfe.h"

#include "platform/format/money.h"
#include "platform/format/numbers.h"

namespace tavir::documents {

namespace {

qint64 potencia(int pCasas) { return tavir::format::power10(pCasas); }

} // namespace

QString NumeroNFe::texto() const
{
    const bool negativo = digitos < 0;
    QString absoluto = QString::number(negativo ? -digitos : digitos);
    if (casas > 0) {
        // Zeros are added until one digit stands before the point: digits 5 with 2 decimals become
        // "005", then "0.05". The sign is kept apart so that it does not count as a digit.
        if (absoluto.size() <= casas)
            absoluto = QString(casas + 1 - absoluto.size(), u'0') + absoluto;
        absoluto.insert(absoluto.size() - casas, u'.');
    }
    return negativo ? QStringLiteral("-") + absoluto : absoluto;
}

qint64 NumeroNFe::escalado(int pCasas) const
{
    if (pCasas >= casas)
        return digitos * potencia(pCasas - casas);
    // Fewer decimals than the file gave: halves away from zero.
    const qint64 divisor = potencia(casas - pCasas);
    const qint64 q = digitos / divisor;
    const qint64 r = digitos % divisor;
    // The remainder carries the sign of digitos, so its magnitude is compared. The direction comes
    // from digitos because q may already be 0: -0.5 to 0 decimals has q 0 and r -5, and gives -1.
    if (2 * (r < 0 ? -r : r) >= divisor)
        return digitos < 0 ? q - 1 : q + 1;
    return q;
}

long double NumeroNFe::valor() const
{
    return static_cast<long double>(digitos) / static_cast<long double>(potencia(casas));
}

int NumeroNFe::compara(const NumeroNFe &pOutro) const
{
    const int c = casas > pOutro.casas ? casas : pOutro.casas;
    // Widened before multiplying, since 18 digits scaled up can exceed 64 bits.
    const tavir::format::Inteiro128 a = static_cast<tavir::format::Inteiro128>(digitos) * potencia(c - casas);
    const tavir::format::Inteiro128 b = static_cast<tavir::format::Inteiro128>(pOutro.digitos) * potencia(c - pOutro.casas);
    return a < b ? -1 : (a > b ? 1 : 0);
}

NumeroNFe NumeroNFe::menos(const NumeroNFe &pOutro) const
{
    const int c = casas > pOutro.casas ? casas : pOutro.casas;
    return NumeroNFe{digitos * potencia(c - casas) - pOutro.digitos * potencia(c - pOutro.casas), c};
}

bool NumeroNFe::ler(QStringView pTexto, NumeroNFe &pValor)
{
    qsizetype i = 0;
    bool negativo = false;
    if (i < pTexto.size() && (pTexto[i] == u'-' || pTexto[i] == u'+')) {
        negativo = pTexto[i] == u'-';
        ++i;
    }
    qint64 valor = 0;
    int digitosLidos = 0;
    int casasLidas = 0;
    bool ponto = false;
    for (; i < pTexto.size(); ++i) {
        const QChar c = pTexto[i];
        if (c == u'.' && !ponto) {
            ponto = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return false;
        // Leading zeros count too; 18 digits always fit a qint64, so the accumulation below cannot
        // overflow.
        if (++digitosLidos > 18)
            return false;
        valor = valor * 10 + (c.unicode() - u'0');
        if (ponto)
            ++casasLidas;
    }
    if (digitosLidos == 0)
        return false;
    // Written only on success, so a rejected text leaves pValor as it was. "-1.50" gives digits
    // -150 with 2 decimals.
    pValor = NumeroNFe{negativo ? -valor : valor, casasLidas};
    return true;
}

void TA_ArquivoNFe::Clear()
{
    B_IdentificacaoNFe.reset();
    C_Emitente.reset();
    E_Destinatario.reset();
    F_IdLocalRetirada.reset();
    G_IdLocalEntrega.reset();
    H_colecao.clear();
    W_TotaisICMS.reset();
    X_InfoTransporteNfe.reset();
}

const TH_DetalheProdServ *TA_ArquivoNFe::getH(int pIndex) const
{
    // The negative check must precede the cast to size_t, which would turn -1 into a huge index.
    if (pIndex < 0 || pIndex >= static_cast<int>(H_colecao.size()))
        return nullptr;
    return &H_colecao[static_cast<size_t>(pIndex)];
}

} // namespace tavir::documents
