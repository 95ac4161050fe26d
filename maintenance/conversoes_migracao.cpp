/*
 * Translates codes and registration texts of the older system into the forms the new one uses,
 * through fixed tables, ranges and small text clean-ups. Most functions depend on their arguments
 * alone; ObtemCOP also moves the cursor of the list it searches, and TTabelaMunicipioZET1 keeps
 * the municipality file in memory after the first lookup, for ConverteMunicipio to draw on. An
 * unknown value is answered differently from one function to the next: empty text, -1, 0, OP00 or
 * an exception.
 */
#include "maintenance/conversoes_migracao.h"

#include "platform/dataset/client_data_set.h"
#include "platform/errors/errors.h"
#include "util/check_digits.h"
#include "util/text_routines.h"

#include <QFileInfo>

#include <array>
#include <utility>

namespace tavir {

namespace {

struct Especie
{
    const char *especie;
    const char *modelo;
};

// Several kinds share a model, such as CTAR and CTA with 10, so a model cannot be turned back into
// its kind.
constexpr std::array<Especie, 38> kModelos = {{
    {"NF", "01"},    {"NFVC", "02"}, {"CF", "2D"},   {"CFBP", "2E"},  {"NFPR", "04"},  {"NFEE", "06"},
    {"NFCEE", "06"}, {"NFTR", "07"}, {"CTRC", "08"}, {"CTAQ", "09"},  {"CTAR", "10"},  {"CTFC", "11"},
    {"BPR", "13"},   {"BPAQ", "14"}, {"BPNB", "15"}, {"BPF", "16"},   {"DT", "17"},    {"RMD", "18"},
    {"OCC", "20"},   {"NFSC", "21"}, {"NFTL", "22"}, {"GNRE", "23"},  {"ACT", "24"},   {"MC", "25"},
    {"CTMC", "26"},  {"NFTF", "27"}, {"NFFG", "28"}, {"NFFA", "29"},  {"MV", "30"},    {"BRP", "31"},
    {"NFE", "55"},   {"CTE", "57"},  {"CTA", "10"},  {"CTAC", "09"},  {"NFSTR", "07"}, {"NFSTL", "22"},
    {"NFP", "04"},   {"BPA", "14"},
}};

// Separate from the ranges of ConverteClasseConsumo: class 70 gives 20 here and 61 there, so the
// two are not interchangeable.
constexpr std::array<std::pair<int, int>, 16> kClassesEnergia = {{
    {20, 10}, {21, 10}, {70, 20}, {50, 30}, {10, 40}, {11, 40}, {40, 50}, {60, 50},
    {1, 62},  {2, 62},  {3, 62},  {4, 62},  {5, 62},  {30, 70}, {31, 70}, {80, 91},
}};

constexpr std::array<std::pair<const char *, const char *>, 5> kSituacoes = {{
    {"N", "00"}, {"S", "90"}, {"E", "00"}, {"X", "90"}, {"D", "91"},
}};

bool ehDigito(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

} // namespace

QString ObtemCOP(const QString &pCFOP, int pSituacao, TDataSet &mdtCFOP)
{
    if (pCFOP.isEmpty() || pSituacao >= 80)
        return QStringLiteral("OP00");
    // The list keeps the CFOP as a number: a text that is not one is not in it.
    bool ok = pCFOP.size() <= 9;
    // Nine digits reach at most 999999999, which fits an int. Checking the characters also keeps
    // out the signs and outer blanks that toInt would accept.
    for (QChar c : pCFOP)
        ok = ok && ehDigito(c);
    if (!ok || !mdtCFOP.Locate(QStringLiteral("CFOP"), FbValue(pCFOP.toInt())))
        return QStringLiteral("OP00");
    // Reads the row on which Locate has just placed the list.
    return mdtCFOP.FieldByName(QStringLiteral("COP")).AsString();
}

QString ConverteModelo(const QString &pEspecie)
{
    for (const Especie &e : kModelos)
        if (pEspecie == QLatin1String(e.especie))
            return QString::fromLatin1(e.modelo);
    return {};
}

int ConverteClasseConsumoEnergia(int pClasse)
{
    for (const auto &[antiga, nova] : kClassesEnergia)
        if (pClasse == antiga)
            return nova;
    return -1;
}

// Numbers between the ranges have no counterpart: 25 gives 10, while 15, 35 or 61 give -1.
int ConverteClasseConsumo(int pClasse)
{
    if ((pClasse >= 20 && pClasse <= 29) || (pClasse >= 40 && pClasse <= 49))
        return 10;
    if (pClasse == 60)
        return 21;
    if (pClasse >= 1 && pClasse <= 10)
        return 30;
    if (pClasse >= 80 && pClasse <= 89)
        return 60;
    if (pClasse == 70)
        return 61;
    return -1;
}

QString ConverteSituacao(const QString &pSituacao)
{
    for (const auto &[letra, codigo] : kSituacoes)
        if (pSituacao == QLatin1String(letra))
            return QString::fromLatin1(codigo);
    return {};
}

QString SomenteDigitos(const QString &pTexto)
{
    QString out;
    for (QChar c : pTexto)
        if (ehDigito(c))
            out.append(c);
    // "12.345-6" gives "123456" and "ISENTO" gives "0", so the result can be read as a number,
    // unlike that of SemDigitos, which may be empty.
    return out.isEmpty() ? QStringLiteral("0") : out;
}

QString SemDigitos(const QString &pTexto)
{
    QString out;
    for (QChar c : pTexto)
        if (!ehDigito(c))
            out.append(c);
    return out;
}

QString ValorOuAsterisco(const QString &pTexto)
{
    // A text with content is returned as it came, outer blanks included.
    return tiraEspacos(pTexto).isEmpty() ? QStringLiteral("*") : pTexto;
}

QString LimpaSerie(const QString &pTexto)
{
    QString out = tiraEspacos(pTexto);
    out.remove(QLatin1Char('/'));
    out.remove(QLatin1Char('-'));
    return out;
}

QString RetiraCaractere(const QString &pTexto, QChar pCaractere)
{
    QString out = pTexto;
    out.remove(pCaractere);
    return out;
}

int TTabelaMunicipioZET1::codigo(const QString &pCodigoAntigo)
{
    if (!m_lida) {
        // The file is looked for once per object, at the first call. An absent file is no error:
        // the map stays empty and a code answers 0, as an unknown one or a null CODMUNICIPIO2
        // does.
        m_lida = true;
        m_existe = QFileInfo::exists(m_arquivo);
        if (m_existe) {
            // A table of the older system: its data-packet format, as its other tables.
            TClientDataSet cds(QStringLiteral("cdsMunicipioZET1"));
            cds.LoadFromDataPacketFile(m_arquivo);
            TField &antigo = cds.FieldByName(QStringLiteral("CODMUNICIPIO"));
            TField &atual = cds.FieldByName(QStringLiteral("CODMUNICIPIO2"));
            // The first row of a code answers for it.
            for (cds.First(); !cds.Eof(); cds.Next())
                if (!m_codigos.contains(antigo.AsString()))
                    m_codigos.insert(antigo.AsString(), atual.IsNull() ? 0 : atual.AsInteger());
        }
    }
    return m_codigos.value(pCodigoAntigo, 0);
}

int ConverteMunicipio(const QString &pInscricaoEstadual, TTabelaMunicipioZET1 &pTabela)
{
    // Characters 4 to 6: "0712345678901" gives "234". A shorter text gives an empty code and
    // returns 0 without touching the table.
    const QString codigo = pInscricaoEstadual.mid(3, 3);
    if (tiraEspacos(codigo).isEmpty())
        return 0;
    return pTabela.codigo(codigo);
}

QString ConverteInscricaoEstadual(const QString &pInscricaoEstadual)
{
    if (pInscricaoEstadual.isEmpty() || pInscricaoEstadual == QLatin1String("ISENTO"))
        return pInscricaoEstadual;
    // Characters 7 to 13: "0712345678901" gives 5678901, and the result is these seven digits plus
    // two check digits. With six characters or fewer base is empty, the loop passes and the number
    // becomes 0000000.
    const QString base = pInscricaoEstadual.mid(6, 7);
    for (QChar c : base)
        if (!ehDigito(c))
            throw EConvertError(QStringLiteral("A inscrição estadual \"%1\" não tem dígitos nas posições 7 a 13.")
                                    .arg(pInscricaoEstadual));
    const QString d1 = calculaDigitosModulo11(base, 1);
    // The second digit is calculated over the base with the first one appended, so the order
    // matters.
    const QString d2 = calculaDigitosModulo11(base + d1, 1);
    const QString numero = QString::number(base.isEmpty() ? 0 : base.toLongLong());
    return completaEsquerda(numero, QStringLiteral("0"), 7) + d1 + d2;
}

} // namespace tavir
