/*
 * Answers small fixed lookups from tables and switches, and finds or replaces lines in a list by
 * their record id. The functions keep no state; an unknown key gives an empty text, a default or 0
 * rather than an error. The profile bit is built on the profile letter, and both obligation codes
 * share one grouping of letters.
 */
#include "util/fiscal_codes.h"

#include "util/text_routines.h"

namespace tavir {

namespace {

struct State { const char *uf; const char *name; };

// The 27 federative units by the codes the program uses.
constexpr State kStates[] = {
    {"AC", "Acre"}, {"AL", "Alagoas"}, {"AM", "Amazonas"}, {"AP", "Amapá"}, {"BA", "Bahia"},
    {"CE", "Ceará"}, {"DF", "Distrito Federal"}, {"ES", "Espírito Santo"}, {"GO", "Goiás"},
    {"MA", "Maranhão"}, {"MG", "Minas Gerais"}, {"MS", "Mato Grosso do Sul"}, {"MT", "Mato Grosso"},
    {"PA", "Pará"}, {"PB", "Paraíba"}, {"DV", "Pernambuco"}, {"PI", "Piauí"}, {"PR", "Paraná"},
    {"RJ", "Rio de Janeiro"}, {"RN", "Rio Grande do Norte"}, {"RO", "Rondônia"}, {"RR", "Roraima"},
    {"RS", "Rio Grande do Sul"}, {"SC", "Santa Catarina"}, {"SE", "Sergipe"}, {"SP", "São Paulo"},
    {"TO", "Tocantins"},
};

// A text that textoVazio counts as empty gives a null character, which byObligation sends to its
// default case.
QChar firstChar(const QString &text)
{
    return textoVazio(text) ? QChar() : text[0];
}

// Only the first character counts, and only as a capital: "S" selects efqs, while "s" falls to
// other.
int byObligation(const QString &obrigacao, int efqs, int k, int mnop, int x, int other)
{
    switch (firstChar(obrigacao).unicode()) {
    case u'E': case u'F': case u'Q': case u'S':
        return efqs;
    case u'K':
        return k;
    case u'M': case u'N': case u'O': case u'P':
        return mnop;
    case u'X':
        return x;
    default:
        return other;
    }
}

QString linePrefix(const QString &idRegistro)
{
    return QLatin1Char('|') + idRegistro + QLatin1Char('|');
}

} // namespace

QString nomeEstado(const QString &uf)
{
    for (const State &s : kStates)
        if (uf.compare(QLatin1String(s.uf), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(s.name);
    return QString();
}

int obtemCodCtd(const QString &obrigacao) { return byObligation(obrigacao, 30, 40, 21, 91, 20); }

int obtemIndArq(const QString &obrigacao) { return byObligation(obrigacao, 7, 8, 6, 9, 5); }

QChar letraPerfil(QChar perfil, QChar direcao, QChar padrao)
{
    static const char kEntries[] = "ABCDEKLMN";
    static const char kExits[] = "FGHIJOPQR";
    if (perfil < QLatin1Char('a') || perfil > QLatin1Char('i'))
        return padrao;
    // The profile's distance from "a" indexes both strings: "f" is 5, which gives "K" for entries
    // and "O" for exits.
    const int i = perfil.unicode() - u'a';
    return QLatin1Char(direcao == QLatin1Char('E') ? kEntries[i] : kExits[i]);
}

int obtemBitPerfil(QChar perfil, QChar direcao)
{
    // The null default marks a profile outside a-i, so that it ends as 0 and not as a shift.
    const QChar letra = letraPerfil(perfil, direcao, QChar());
    if (letra.isNull())
        return 0;
    // Entry profile "a" gives A and 1 << 17 = 131072; exit profile "i" gives R and 1 << 0 = 1.
    return 1 << (17 - (letra.unicode() - u'A'));
}

QString obtemLinhaRegistro(const QStringList &linhas, const QString &idRegistro, const QString &padrao)
{
    const QString prefix = linePrefix(idRegistro);
    // Six characters are compared, which fits ids of four: "C100" becomes "|C100|".
    for (const QString &l : linhas)
        if (l.left(6) == prefix)
            return l;
    return padrao;
}

void substituiLinhaRegistro(QStringList &linhas, const QString &idRegistro, const QString &novaLinha)
{
    const QString prefix = linePrefix(idRegistro);
    for (QString &l : linhas)
        if (l.left(6) == prefix) {
            // The new line is stored as given, so it must bring its own id. Later lines with the
            // same id stay, and without a match the list is unchanged.
            l = novaLinha;
            return;
        }
}

} // namespace tavir
