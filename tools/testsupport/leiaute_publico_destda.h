/*
 * Reads a whole file held in memory and gathers its faults in one shared list, going on after a
 * fault, so that a single broken line can yield several texts. The bytes are first cut into lines
 * and fields, with one entry kept per line so that indexes still match line numbers. One pass in
 * file order then checks the records while it tracks the open block, the open parent's sums and
 * the period of 0000. The last passes use the tallies built there, since record counts are known
 * only when the whole file has been read.
 */
#pragma once

// A check of a DeSTDA record file against the public layout, written from the layout's own
// description and independent of the installed rules: blocks 0, G and 9 only, in that order and
// framed; only the public records, each with its public number of fields; dates, amounts and
// counts in the public formats; the fixed values of 0000; G020's dates; IND_DAD; the parent
// totals of G600 and G620; every line count of the file. Returns what is wrong, one text per
// fault (empty when the file holds).

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace tavir::test {

inline QStringList faltasLeiautePublicoDeSTDA(const QByteArray &pArquivo)
{
    QStringList faltas;
    // Only the first 50 faults are kept, so a list of 50 may stand for more, and in a badly broken
    // file the whole-file checks at the end may leave no text.
    const auto falta = [&](int pLinha, const QString &pTexto) {
        if (faltas.size() < 50)
            faltas << QStringLiteral("linha %1: %2").arg(pLinha).arg(pTexto);
    };
    // Fields per record, REG included.
    static const QMap<QString, int> kCampos{{QStringLiteral("0000"), 20}, {QStringLiteral("0001"), 2}, {QStringLiteral("0002"), 3},
                                            {QStringLiteral("0005"), 14}, {QStringLiteral("0030"), 18}, {QStringLiteral("0100"), 18},
                                            {QStringLiteral("0990"), 2},  {QStringLiteral("G001"), 2},  {QStringLiteral("G020"), 4},
                                            {QStringLiteral("G600"), 4},  {QStringLiteral("G605"), 5},  {QStringLiteral("G610"), 4},
                                            {QStringLiteral("G615"), 5},  {QStringLiteral("G620"), 7},  {QStringLiteral("G625"), 6},
                                            {QStringLiteral("G990"), 2},  {QStringLiteral("9001"), 2},  {QStringLiteral("9900"), 3},
                                            {QStringLiteral("9990"), 2},  {QStringLiteral("9999"), 2}};
    // The amount fields (1 is REG) of each record of block G.
    static const QMap<QString, QList<int>> kValores{{QStringLiteral("G600"), {2, 3, 4}}, {QStringLiteral("G605"), {3, 4, 5}},
                                                    {QStringLiteral("G610"), {2, 3, 4}}, {QStringLiteral("G615"), {3, 4, 5}},
                                                    {QStringLiteral("G620"), {4, 5, 6, 7}}, {QStringLiteral("G625"), {4, 5, 6}}};
    static const QRegularExpression kValor(QStringLiteral("^\\d+,\\d{2}$"));
    static const QRegularExpression kInteiro(QStringLiteral("^\\d+$"));
    const auto data = [](const QString &t) { return t.size() == 8 ? QDate::fromString(t, QStringLiteral("ddMMyyyy")) : QDate(); };
    // Amounts in cents (an empty amount is zero).
    const auto centavos = [](const QString &t) -> qint64 {
        if (t.isEmpty())
            return 0;
        // Dropping the comma gives whole cents, so sums compare exactly: "12,34" becomes 1234.
        // Text that is not a number counts as 0 here; the kValor check reports its format.
        QString d = t;
        d.remove(QLatin1Char(','));
        return d.toLongLong();
    };

    if (!pArquivo.endsWith("\r\n"))
        falta(0, QStringLiteral("o arquivo não termina em CR LF"));
    QList<QByteArray> brutas = pArquivo.split('\n');
    // The split leaves an empty piece after the final LF, which is not a line. An empty file also
    // gives just one such piece, and so ends with no lines at all.
    if (!brutas.isEmpty() && brutas.last().isEmpty())
        brutas.removeLast();
    QList<QStringList> linhas;
    for (int i = 0; i < brutas.size(); ++i) {
        QByteArray b = brutas[i];
        if (!b.endsWith('\r')) {
            falta(i + 1, QStringLiteral("linha sem CR LF"));
        } else {
            b.chop(1);
        }
        // The cast matters where char is signed: an accented Latin-1 letter such as 0xE3 would be
        // negative there and pass for a control character.
        for (const char c : b)
            if (static_cast<unsigned char>(c) < 0x20)
                falta(i + 1, QStringLiteral("caractere de controle"));
        const QString l = QString::fromLatin1(b);
        // Six characters is the shortest framed line, a four-character record name between two
        // bars, as in |0000|.
        if (l.size() < 6 || !l.startsWith(QLatin1Char('|')) || !l.endsWith(QLatin1Char('|'))) {
            falta(i + 1, QStringLiteral("linha não começa e termina com |: %1").arg(l));
            // The placeholder keeps linhas in step with the file's lines. Its empty record name
            // fails the kCampos lookup later, so such a line gets a second fault.
            linhas << QStringList{QString()};
            continue;
        }
        // The outer bars go first, or they would add an empty field at each end: |G001|0| gives
        // the two fields G001 and 0. REG is at index 0, so field k of the layout is at index k -
        // 1.
        linhas << l.mid(1, l.size() - 2).split(QLatin1Char('|'));
    }
    if (linhas.isEmpty())
        return {QStringLiteral("arquivo vazio")};

    QMap<QString, int> porRegistro;
    QString blocos;
    QDate dtIni, dtFin;
    int linhasBloco = 0;
    QChar blocoAtual;
    // Totals of the open parent: [0..2] the declared children's sums, the parent's line.
    qint64 somaNF = 0, somaAJ = 0, somaDEC = 0, somaComb = 0;
    int linhaPai = -1;
    QStringList pai;
    // Compares the open parent's own amounts with the sums of its children, then clears the sums
    // for the next parent. Does nothing when no parent is open.
    const auto fechaPai = [&]() {
        if (linhaPai < 0)
            return;
        const QString id = pai.value(0);
        if (id == QLatin1String("G600") || id == QLatin1String("G610")) {
            if (centavos(pai.value(1)) != somaNF || centavos(pai.value(2)) != somaAJ || centavos(pai.value(3)) != somaDEC)
                falta(linhaPai, QStringLiteral("%1 não é a soma das suas linhas").arg(id));
        } else if (id == QLatin1String("G620")) {
            // The amounts of G620 are its fields 4 to 7, hence indexes 3 to 6, against 1 to 3 in
            // G600 and G610.
            if (centavos(pai.value(3)) != somaNF || centavos(pai.value(4)) != somaAJ || centavos(pai.value(5)) != somaDEC
                || centavos(pai.value(6)) != somaComb)
                falta(linhaPai, QStringLiteral("G620 não é a soma das suas G625"));
        }
        linhaPai = -1;
        somaNF = somaAJ = somaDEC = somaComb = 0;
    };
    for (int i = 0; i < linhas.size(); ++i) {
        const QStringList &c = linhas[i];
        const QString id = c.value(0);
        const int n = i + 1;
        // A record outside the table enters neither the tallies nor its block's line count, though
        // n still counts it for 9999.
        if (!kCampos.contains(id)) {
            falta(n, QStringLiteral("registro fora do leiaute público: %1").arg(id));
            continue;
        }
        ++porRegistro[id];
        if (c.size() != kCampos.value(id))
            falta(n, QStringLiteral("%1 com %2 campos, e não %3").arg(id).arg(c.size()).arg(kCampos.value(id)));
        const QChar bloco = id.front();
        // A block starts where the first character of the record name changes; blocoAtual is null
        // at first, so the first known record starts one. 9999 never does, so a 9999 straight
        // after block G adds no 9 to blocos.
        if (bloco != blocoAtual && id != QLatin1String("9999")) {
            if (!id.endsWith(QLatin1String("001")) && id != QLatin1String("0000"))
                falta(n, QStringLiteral("o bloco %1 não abre com %1001").arg(bloco));
            blocoAtual = bloco;
            blocos += bloco;
            linhasBloco = 0;
        }
        ++linhasBloco;
        if (i == 0 && id != QLatin1String("0000"))
            falta(n, QStringLiteral("a primeira linha não é 0000"));
        if (i == linhas.size() - 1 && id != QLatin1String("9999"))
            falta(n, QStringLiteral("a última linha não é 9999"));

        if (id == QLatin1String("G600") || id == QLatin1String("G610") || id == QLatin1String("G620")) {
            // Must come before pai and linhaPai are replaced, because it checks the previous
            // parent through them.
            fechaPai();
            linhaPai = n;
            pai = c;
        } else if (id == QLatin1String("G605") || id == QLatin1String("G615")) {
            somaNF += centavos(c.value(2));
            somaAJ += centavos(c.value(3));
            somaDEC += centavos(c.value(4));
        } else if (id == QLatin1String("G625")) {
            // With 3 in its third field, a G625 adds only its last amount, and to the total in
            // field 7 of G620 instead of field 6. One line with 10,00 under another code and one
            // with 4,00 under 3 need 10,00 in field 6 and 4,00 in field 7.
            if (c.value(2) == QLatin1String("3")) {
                somaComb += centavos(c.value(5));
            } else {
                somaNF += centavos(c.value(3));
                somaAJ += centavos(c.value(4));
                somaDEC += centavos(c.value(5));
            }
        } else {
            fechaPai();
        }
        for (const int v : kValores.value(id)) {
            const QString t = c.value(v - 1);
            // An empty amount passes, matching centavos(), which takes it as zero; "5,0" and
            // "1.234,50" do not.
            if (!t.isEmpty() && !kValor.match(t).hasMatch())
                falta(n, QStringLiteral("%1 campo %2 fora do formato de valor: %3").arg(id).arg(v).arg(t));
        }

        if (id == QLatin1String("0000")) {
            dtIni = data(c.value(2));
            dtFin = data(c.value(3));
            if (c.value(1) != QLatin1String("LFPD"))
                falta(n, QStringLiteral("0000.LFPD"));
            // The last day is worked out from the first, which handles leap years: 01022024 plus a
            // month less a day is 29022024, so 28022024 fails.
            if (!dtIni.isValid() || dtIni.day() != 1 || !dtFin.isValid() || dtFin != dtIni.addMonths(1).addDays(-1))
                falta(n, QStringLiteral("0000: período não é um mês (%1 a %2)").arg(c.value(2), c.value(3)));
            // Equal emptiness means that both are filled or both are missing; exactly one must be
            // filled.
            if (c.value(5).isEmpty() == c.value(18).isEmpty())
                falta(n, QStringLiteral("0000: nem só CNPJ nem só CPF"));
            if (c.value(12) != QLatin1String("2000"))
                falta(n, QStringLiteral("0000.COD_VER %1").arg(c.value(12)));
            if (c.value(14) != QLatin1String("30"))
                falta(n, QStringLiteral("0000.COD_CTD %1").arg(c.value(14)));
            if (c.value(15) != QLatin1String("Brasil"))
                falta(n, QStringLiteral("0000.PAIS %1").arg(c.value(15)));
            if (!kInteiro.match(c.value(8)).hasMatch() || c.value(8).size() != 7)
                falta(n, QStringLiteral("0000.COD_MUN %1").arg(c.value(8)));
        } else if (id == QLatin1String("0001") || id == QLatin1String("G001") || id == QLatin1String("9001")) {
            if (c.value(1) != QLatin1String("0"))
                falta(n, QStringLiteral("%1.IND_DAD %2 num bloco com dados").arg(id, c.value(1)));
        } else if (id == QLatin1String("G020")) {
            // Relies on 0000 having come earlier, since its dates are stored when that line is
            // read.
            if (data(c.value(2)) != dtIni || data(c.value(3)) != dtFin)
                falta(n, QStringLiteral("G020: datas diferentes das do arquivo"));
        } else if (id.endsWith(QLatin1String("990")) || id == QLatin1String("9999")) {
            const QString t = c.value(1);
            if (!kInteiro.match(t).hasMatch())
                falta(n, QStringLiteral("%1: contagem %2").arg(id, t));
            // linhasBloco already includes the closing line itself. 9990 also counts the 9999
            // still to come: 9001, three 9900 and 9990 make 5 lines, so it must say 6. 9999 gives
            // the total of the file, which is its own line number.
            const int esperado = id == QLatin1String("9999") ? n : id == QLatin1String("9990") ? linhasBloco + 1 : linhasBloco;
            if (t.toInt() != esperado)
                falta(n, QStringLiteral("%1 conta %2 linhas, e são %3").arg(id, t).arg(esperado));
        } else if (id == QLatin1String("9900")) {
            if (!kInteiro.match(c.value(2)).hasMatch())
                falta(n, QStringLiteral("9900 com contagem %1").arg(c.value(2)));
        }
    }
    // A character is added at each change of block, so a return to an earlier block shows up as
    // well: a G line amid block 0 gives "0G0G9".
    if (blocos != QLatin1String("0G9"))
        falta(0, QStringLiteral("blocos %1, e não 0, G e 9").arg(blocos));
    // One 9900 per record present, with its count.
    QMap<QString, int> contados;
    for (int i = 0; i < linhas.size(); ++i)
        if (linhas[i].value(0) == QLatin1String("9900")) {
            const QString r = linhas[i].value(1);
            if (contados.contains(r))
                falta(i + 1, QStringLiteral("dois 9900 para %1").arg(r));
            contados[r] = linhas[i].value(2).toInt();
        }
    // The tally includes the 9900 lines, so 9900 needs an entry for itself. The -1 for a missing
    // entry can never equal a real count, which is at least 1.
    for (auto it = porRegistro.cbegin(); it != porRegistro.cend(); ++it)
        if (contados.value(it.key(), -1) != it.value())
            falta(0, QStringLiteral("9900 de %1: %2, e são %3").arg(it.key()).arg(contados.value(it.key(), -1)).arg(it.value()));
    if (contados.size() != porRegistro.size())
        falta(0, QStringLiteral("9900 para registros ausentes"));
    // Zero occurrences fail just as two do. 0002 and the records G600 to G625 are not in this
    // list, so a file may lack them.
    for (const char *unico : {"0000", "0001", "0005", "0030", "0100", "0990", "G001", "G020", "G990", "9001", "9990", "9999"})
        if (porRegistro.value(QLatin1String(unico)) != 1)
            falta(0, QStringLiteral("%1 aparece %2 vezes").arg(QLatin1String(unico)).arg(porRegistro.value(QLatin1String(unico))));
    // 0030: the fields every writer fills and the public layout requires, with their values.
    for (int i = 0; i < linhas.size(); ++i) {
        if (linhas[i].value(0) != QLatin1String("0030"))
            continue;
        const struct
        {
            int posicao;
            const char *nome, *valores;
        } exigidos[] = {{1, "IND_ED", "0123"}, {2, "IND_ARQ", "7"}, {3, "PRF_ISS", "029"}, {4, "PRF_ICMS", "0129"}};
        for (const auto &e : exigidos) {
            const QString v = linhas[i].value(e.posicao);
            // The size test comes first so that at(0) is never reached on an empty field. Each
            // character of valores is one allowed value, so "01" fails although "0123" contains
            // it.
            if (v.size() != 1 || !QLatin1String(e.valores).contains(v.at(0).toLatin1()))
                falta(i + 1, QStringLiteral("0030.%1 \"%2\" fora de %3").arg(QLatin1String(e.nome), v, QLatin1String(e.valores)));
        }
    }
    // G620 is left out because it may occur several times, each with its own G625 lines.
    for (const char *umNoMaximo : {"G600", "G610"})
        if (porRegistro.value(QLatin1String(umNoMaximo)) > 1)
            falta(0, QStringLiteral("mais de um %1").arg(QLatin1String(umNoMaximo)));
    return faltas;
}

} // namespace tavir::test
