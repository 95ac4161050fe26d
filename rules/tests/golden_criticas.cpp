/*
 * Renders a critique list as text that can be hashed, recorded and read back for comparison, and
 * makes repeatable damage to valid record lines. Damaged lines validated under the test context
 * give a list for serializaCriticas, and gravandoGolden tells whether that text is to be recorded
 * or compared. The damage depends on the order in which danificaLinhas draws from its generator,
 * so a change to the draws or to the junk table changes the damaged lines and with them the lists
 * recorded from them.
 */
#include "rules/tests/golden_criticas.h"

#include "layout/contexto_zet.h"
#include "rules/criticas_zet.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstdlib>
#include <iterator>
#include <stdexcept>

namespace tavir::test {

namespace {

// The backslash is doubled so that a tab and the two characters \t in a text stay apart: the tab
// becomes \t, the two characters become \\t. With tabs and line breaks gone, each critique stays
// one line of seven columns.
QString escapa(const QString &t)
{
    QString r;
    r.reserve(t.size());
    for (QChar c : t) {
        switch (c.unicode()) {
        case u'\\':
            r += QLatin1String("\\\\");
            break;
        case u'\t':
            r += QLatin1String("\\t");
            break;
        case u'\r':
            r += QLatin1String("\\r");
            break;
        case u'\n':
            r += QLatin1String("\\n");
            break;
        default:
            r += c;
        }
    }
    return r;
}

// splitmix64: the same numbers on every platform and compiler.
class Aleatorio
{
public:
    explicit Aleatorio(quint64 pSemente) : m_estado(pSemente) {}
    quint64 proximo()
    {
        quint64 z = (m_estado += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    //! 0 .. pLimite - 1
    qsizetype ate(qsizetype pLimite) { return pLimite <= 0 ? 0 : static_cast<qsizetype>(proximo() % quint64(pLimite)); }

private:
    quint64 m_estado;
};

QString lixo(Aleatorio &a, bool pSoNumeros)
{
    static const char *const kLixos[] = {"X",        "1X",     "ABC DEF",  "ção", "  ",       "1.000,00",
                                         "-1",       "0",      ",5",       "1,234567",   "99999999999999999999",
                                         "31022024", "00000000", "9,9,9", "123456789012345678901234567890"};
    // the entries from the seventh on are made of digits, commas and signs only
    const qsizetype inicio = pSoNumeros ? 6 : 0;
    // There are fifteen entries: with pSoNumeros the index is 6 + 0..8, from "-1" to the last,
    // otherwise 0..14. None of them holds a bar, so the damaged line keeps its number of fields.
    return QString::fromUtf8(kLixos[inicio + a.ate(qsizetype(std::size(kLixos)) - inicio)]);
}

} // namespace

QString serializaCriticas(bool pValido, qint64 pQtdErros, const TCriticasZET &pCriticas)
{
    QString r = QStringLiteral("resultado %1 erros %2 criticas %3\n")
                    .arg(pValido ? QStringLiteral("valido") : QStringLiteral("invalido"))
                    .arg(pQtdErros)
                    .arg(pCriticas.Count());
    for (int i = 0; i < pCriticas.Count(); ++i) {
        const TCritica *c = pCriticas.getItem(i);
        r += QString::number(c->NumLinhaArquivo()) + QLatin1Char('\t') + QString::number(c->OffsetRegistroArquivo()) +
             QLatin1Char('\t') + escapa(c->IdRegistro()) + QLatin1Char('\t') + escapa(c->NomeCampo()) +
             QLatin1Char('\t') + escapa(c->ConteudoCampo()) + QLatin1Char('\t') + escapa(c->MensagemErro()) +
             QLatin1Char('\t') + escapa(c->RegraErro()) + QLatin1Char('\n');
    }
    return r;
}

QByteArray hashTexto(const QString &pTexto)
{
    return QCryptographicHash::hash(pTexto.toUtf8(), QCryptographicHash::Sha256).toHex();
}

QStringList danificaLinhas(QStringList &pLinhas, quint64 pSemente, int pQtd, bool pSoNumeros)
{
    Aleatorio a(pSemente);
    // A round that needs a field on a line without one is spent without an entry here, so the
    // result can be shorter than pQtd.
    QStringList feitas;
    for (int k = 0; k < pQtd && pLinhas.size() > 2; ++k) {
        const qsizetype i = a.ate(pLinhas.size());
        QString &l = pLinhas[i];
        // "|C100|0|1|" splits into five parts, the first and the last empty; pos is then 2 + 0..1,
        // which leaves out the record id and the part after the closing bar.
        QStringList partes = l.split(QLatin1Char('|'));
        const int tipo = static_cast<int>(a.ate(10));
        // a field position of the line, past the record id (partes[0] is before the first bar)
        const qsizetype pos = partes.size() > 3 ? 2 + a.ate(partes.size() - 3) : -1;
        switch (tipo) {
        case 0:
        case 1:
        case 2:
            if (pos < 0)
                continue;
            partes[pos] = lixo(a, pSoNumeros);
            l = partes.join(QLatin1Char('|'));
            break;
        case 3:
            if (pos < 0)
                continue;
            partes[pos].clear();
            l = partes.join(QLatin1Char('|'));
            break;
        case 4:
            pLinhas.removeAt(i);
            break;
        case 5: {
            // l refers into the list that the insertion shifts, so the text is copied first.
            const QString copia = l;
            pLinhas.insert(i, copia);
            break;
        }
        case 6: {
            const qsizetype j = a.ate(pLinhas.size());
            pLinhas.swapItemsAt(i, j);
            break;
        }
        case 7:
            l.chop(1);
            break;
        case 8:
            pLinhas.insert(i, QStringLiteral("|Z%1|1|").arg(a.ate(1000), 3, 10, QLatin1Char('0')));
            break;
        case 9:
            // A line without a field to remove gets one more instead: inserting before the last
            // part turns "|C100|0|" into "|C100|0|1|".
            if (a.ate(2) == 0 && pos >= 0)
                partes.removeAt(pos);
            else
                partes.insert(partes.size() - 1, QStringLiteral("1"));
            l = partes.join(QLatin1Char('|'));
            break;
        }
        // i + 1 is the place of the line at the time of the change; later removals and insertions
        // can shift it.
        feitas << QStringLiteral("%1 linha %2").arg(tipo).arg(i + 1);
    }
    return feitas;
}

std::unique_ptr<TContextoZET> contextoDoLeiauteDeTeste()
{
    auto ctx = std::make_unique<TContextoZET>();
    if (!ctx->carregarContextoTxt(QString::fromUtf8(TAVIR_CONTEXTO_RGV_PLANO)))
        throw std::runtime_error("contexto.rgv do leiaute de teste não carregou");
    TDadosAplicacao &d = ctx->DadosAplicacao();
    d.TipoValidacao = QLatin1Char('V');
    d.Obrigatoriedade = QLatin1Char('D');
    d.PerfilValidacao = QLatin1Char('A');
    return ctx;
}

QString pastaGolden()
{
    return QString::fromUtf8(TAVIR_GOLDEN_DIR);
}

QString leGolden(const QString &pNome)
{
    QFile f(QDir(pastaGolden()).filePath(pNome));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

void gravaGolden(const QString &pNome, const QString &pTexto)
{
    QDir().mkpath(pastaGolden());
    // commit puts the finished file in the place of the old one, so a write cut short leaves the
    // recorded list as it was.
    QSaveFile f(QDir(pastaGolden()).filePath(pNome));
    if (f.open(QIODevice::WriteOnly)) {
        f.write(pTexto.toUtf8());
        f.commit();
    }
}

bool gravandoGolden()
{
    // An empty value or one that begins with 0 counts as unset: "1" records, "0" and "" compare.
    const char *v = std::getenv("TAVIR_GRAVA_GOLDEN");
    return v && *v && *v != '0';
}

} // namespace tavir::test
