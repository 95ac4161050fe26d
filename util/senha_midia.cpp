#include "util/senha_midia.h"

#include <algorithm>
#include <array>

namespace tavir {

namespace {

constexpr int kTamanho = 20;
constexpr int kMetade = 8;

// The program's own constants of the scheme: the value of each letter (its place in kValores),
// the order in which letter 9 names the starting value, the weights of the check letters and the
// characters a password is made of.
constexpr const char kValores[] = "kQzRbNwTfLyHcVmPxDgJsAuEoKiBtMqZaWvCnXhYeFlUrGdSpOjI";
constexpr const char kInicio[] = "MnBvCxZlKjHgFdSaPoIuYtReWqmNbVcXzLkJhGfDsApOiUyTrEwQ";
constexpr std::array<int, kMetade> kPesos = {7, 3, 11, 5, 13, 2, 17, 19};
constexpr const char kSaida[] = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kTamanhoSaida = int(sizeof kSaida) - 1;
static_assert(sizeof kValores == 53 && sizeof kInicio == 53 && kTamanhoSaida == 37);

bool ehLetra(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

int posicao(const char *pAlfabeto, QChar c)
{
    for (int i = 0; i < 52; ++i)
        if (QLatin1Char(pAlfabeto[i]) == c)
            return i;
    return -1;
}

int valor(QChar c) { return posicao(kValores, c); }

QChar digitoDaMetade(const QString &pSenha, int pInicio)
{
    int soma = 0;
    for (int i = 0; i < kMetade && pInicio + i < pSenha.size(); ++i)
        soma += kPesos[std::size_t(i)] * std::max(0, valor(pSenha.at(pInicio + i)));
    return QLatin1Char(char('A' + soma % 26));
}

// One half into its password, the chain of previous values carried on; false when a letter
// leads outside the characters of a password (a code this scheme never makes).
bool decodificaMetade(const QString &pSenha, int pInicio, int &pAnterior, QString &pSaida)
{
    pSaida.clear();
    for (int i = 0; i < kMetade; ++i) {
        const int proprio = valor(pSenha.at(pInicio + i));
        const int v = proprio < pAnterior ? proprio + 52 : proprio;
        const int indice = v - pAnterior - (i + 1);
        if (indice < 0 || indice >= kTamanhoSaida)
            return false;
        pSaida.append(QLatin1Char(kSaida[indice]));
        pAnterior = proprio;
    }
    return true;
}

} // namespace

QString digitosSenhaMidia(const QString &pSenha)
{
    return QString(digitoDaMetade(pSenha, 0)) + digitoDaMetade(pSenha, 10);
}

bool validaSenhaMidia(QString &pSenha, QString &pMensagem)
{
    pSenha = pSenha.trimmed();
    pMensagem.clear();
    if (pSenha.isEmpty())
        return true;
    if (pSenha.size() != kTamanho) {
        pMensagem = QStringLiteral("O tamanho da Senha não pode ser diferente de [%1].").arg(kTamanho);
        return false;
    }
    for (const QChar c : pSenha) {
        if (!ehLetra(c)) {
            pMensagem = QStringLiteral("O caracter \"%1\" não é um caracter válido para Senha.\r\rSó são aceitos : A..Z e a..z.").arg(c);
            return false;
        }
    }
    if (pSenha.mid(18, 2) != digitosSenhaMidia(pSenha)) {
        pMensagem = QStringLiteral("O formato da Senha inválido.");
        return false;
    }
    return true;
}

bool extraiSenhasMidia(QString &pSenha1, QString &pSenha2, QString pSenha, QString &pMensagem)
{
    pMensagem.clear();
    if (!validaSenhaMidia(pSenha, pMensagem))
        return false;
    if (pSenha.isEmpty()) {
        pSenha1.clear();
        pSenha2.clear();
        return true;
    }
    int anterior = posicao(kInicio, pSenha.at(8));
    QString primeira, segunda;
    if (!decodificaMetade(pSenha, 0, anterior, primeira) || !decodificaMetade(pSenha, 10, anterior, segunda)) {
        pMensagem = QStringLiteral("O formato da Senha inválido.");
        return false;
    }
    pSenha1 = primeira.trimmed();
    pSenha2 = segunda.trimmed();
    return true;
}

} // namespace tavir
