// The identification read of a record file: its header and profile at the top, then a jump to
// block 9 at the end for the record counts, so a file of millions of lines is read in a few.

#include "reading/identificacao_arquivo.h"

#include "platform/errors/errors.h"
#include "records/base/zet_reg.h"
#include "rules/file_csv.h"

#include <QFile>

#include <algorithm>

namespace tavir {

namespace {

const QString kConteudoDesconhecido = QStringLiteral("Conteúdo desconhecido. Verifique arquivo informado.");

// Bytes read at a time when looking for block 9 from the end.
constexpr qint64 kTrecho = 65536;

QString sn(bool v)
{
    return v ? QStringLiteral("S") : QStringLiteral("N");
}

// "ddmmyyyy" as shown, "dd/mm/yyyy".
QString dataMostrada(const QString &d)
{
    // Plain slicing with no check: "01022024" gives "01/02/2024", and an empty field still gives
    // "//".
    return d.mid(0, 2) + QLatin1Char('/') + d.mid(2, 2) + QLatin1Char('/') + d.mid(4, 4);
}

} // namespace

QString TIdentificacaoArquivo::PeriodoArquivo() const
{
    // Cuts the shown text, not the parsed date: "01/02/2024" gives "2024" + "02" = "202402". With
    // the "//" of an empty start date both cuts fall past the end and the result is empty.
    return DataIni.mid(6, 4) + DataIni.mid(3, 2);
}

// Scans raw bytes in pieces from the end towards pDesde and accepts "|9001|" only right after a
// line break, so the same text inside a line does not count. A file that cannot be opened or
// positioned also gives -1, which the caller treats as no jump.
qint64 TLeitorIdentificacao::inicioBloco9(const QString &pArquivo, qint64 pDesde)
{
    QFile f(pArquivo);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    static const QByteArray abertura("|9001|");
    qint64 fim = f.size();
    QByteArray trecho;
    while (fim > pDesde) {
        // With a size of 100000 and pDesde 500, the first piece starts at 34464 and the second at
        // 500, where it is clamped; the second reads 33964 + 6 = 33970 bytes.
        const qint64 inicio = std::max(pDesde, fim - kTrecho);
        // The piece overlaps the next one by the opener's length, so a line cut between two
        // pieces is still found.
        const qint64 tamanho = std::min(fim - inicio + qint64(abertura.size()), f.size() - inicio);
        if (!f.seek(inicio))
            return -1;
        trecho = f.read(tamanho);
        qsizetype de = trecho.size();
        while (de > 0) {
            const qsizetype achou = trecho.lastIndexOf(abertura, de - 1);
            // Covers both no match (-1) and a match at index 0, whose preceding byte is outside
            // this piece. The six overlapping bytes put that match whole into the next piece,
            // where the byte before it can be checked.
            if (achou < 1)
                break;
            const char antes = trecho.at(achou - 1);
            if (antes == '\n' || antes == '\r')
                return inicio + achou - 1;
            // The next search starts at achou - 1, strictly before the rejected match, so the loop
            // ends.
            de = achou;
        }
        fim = inicio;
    }
    return -1;
}

TIdentificacaoArquivo TLeitorIdentificacao::LeIdentificacaoArquivo(const QString &pArquivo)
{
    TIdentificacaoArquivo id;
    id.Arquivo = pArquivo;
    // Record 0025 can only turn this flag to "S", so without the reset a previous file's "S" would
    // remain.
    RegPerfil.BF_ICMS = QStringLiteral("N");
    RegPerfil.EXTRATO = QStringLiteral("N");
    const QDate hoje = Hoje ? Hoje() : QDate::currentDate();
    try {
        TFileTextCSV r(pArquivo, QLatin1Char('|'), 81);
        bool primeira = true;
        bool g8 = false, j = false;
        while (!r.Eof()) {
            r.ReadLn();
            // An empty read at the end of the file is not a line: it must not reach the count or
            // the first-line check.
            if (r.FieldCount() == 0 && r.Eof())
                break;
            ++id.LinhasLidas;
            const QString reg = r.FieldValue(1);
            if (primeira) {
                primeira = false;
                // Checked on the first line only: either the id 0000 or "LFPD" in field 2 is
                // enough to go on.
                if (reg != QLatin1String("0000") && r.FieldValue(2) != QLatin1String("LFPD"))
                    throw TavirError(kConteudoDesconhecido);
            }
            if (reg == QLatin1String("0000")) {
                // The CNPJ wins when both fields are filled; the CPF in field 19 is looked at only
                // when field 6 is empty.
                if (!r.FieldValue(6).isEmpty()) {
                    id.RotuloDocumento = QStringLiteral("CNPJ/MF");
                    id.Documento = r.FieldValue(6);
                    id.MascaraDocumento = QStringLiteral("99.999.999/9999-99;0;_");
                } else if (!r.FieldValue(19).isEmpty()) {
                    id.RotuloDocumento = QStringLiteral("CPF/MF");
                    id.Documento = r.FieldValue(19);
                    id.MascaraDocumento = QStringLiteral("999.999.999\\-99;0;_");
                }
                id.InscEstadual = r.FieldValue(8);
                id.Contribuinte = r.FieldValue(5);
                id.Municipio = r.FieldValue(9);
                id.UF = r.FieldValue(7);
                id.InscMunicipal = r.FieldValue(10);
                id.DataIni = dataMostrada(r.FieldValue(3));
                id.DataFim = dataMostrada(r.FieldValue(4));
                const QDate ini = QDate::fromString(r.FieldValue(3), QStringLiteral("ddMMyyyy"));
                const QDate fim = QDate::fromString(r.FieldValue(4), QStringLiteral("ddMMyyyy"));
                // The text and the date can differ: "31022024" stays "31/02/2024" in DataIni,
                // while DataIniPeriodo becomes today.
                id.DataIniPeriodo = ini.isValid() ? ini : hoje;
                id.DataFimPeriodo = fim.isValid() ? fim : hoje;
                id.CodigoFinalidade = r.FieldValue(14);
                id.CodigoConteudo = r.FieldValue(15).trimmed();
                if (id.CodigoConteudo != QLatin1String("30"))
                    throw TavirError(kConteudoDesconhecido);
                id.RegistrosContados.clear();
            } else if (reg == QLatin1String("0005")) {
                id.Logradouro = r.FieldValue(5);
                id.Numero = r.FieldValue(6);
                id.Complemento = r.FieldValue(7);
                id.Bairro = r.FieldValue(8);
                id.CEP = r.FieldValue(4);
                id.Contato = r.FieldValue(10);
                id.Fone = r.FieldValue(12);
                id.Fax = r.FieldValue(11);
            } else if (reg == QLatin1String("0025")) {
                if (!r.FieldValue(2).trimmed().isEmpty())
                    RegPerfil.BF_ICMS = QStringLiteral("S");
            } else if (reg == QLatin1String("0030")) {
                const QString icms = r.FieldValue(5);
                const QString iss = r.FieldValue(4);
                // The three flags exclude each other: "1" in field 5 sets only ICMSMenos to "S",
                // and a value other than "0", "1" or "2" leaves all three "N". ISS, from field 4,
                // accepts both "0" and "2".
                RegPerfil.ICMSMais = sn(icms == QLatin1String("2"));
                RegPerfil.ICMSMenos = sn(icms == QLatin1String("1"));
                RegPerfil.SN = sn(icms == QLatin1String("0"));
                RegPerfil.ISS = sn(iss == QLatin1String("0") || iss == QLatin1String("2"));
                RegPerfil.RIDF = sn(r.FieldValue(6) == QLatin1String("0"));
                RegPerfil.RUDF = sn(r.FieldValue(7) == QLatin1String("0"));
                RegPerfil.LMC = sn(r.FieldValue(8) == QLatin1String("0"));
                RegPerfil.RV = sn(r.FieldValue(9) == QLatin1String("0"));
                RegPerfil.RI = sn(r.FieldValue(10) == QLatin1String("0"));
                // Only the first 0030 looks for block 9; a later one would still overwrite the
                // flags.
                if (!id.ExisteRegistro030) {
                    id.ExisteRegistro030 = true;
                    // The body is not read: on to the start of block 9, where the counts are.
                    // A jump to a fixed distance from the end could land past some of them.
                    const qint64 aqui = qint64(r.Offset()) + r.RegSize();
                    const qint64 bloco9 = inicioBloco9(pArquivo, aqui);
                    // Moves forward only. When block 9 was not found, or does not start beyond
                    // this point, reading simply continues line by line and reaches the counts
                    // that way.
                    if (bloco9 > aqui)
                        r.SeekReg(quint64(bloco9));
                }
            } else if (reg == QLatin1String("9900")) {
                const QString contado = r.FieldValue(2).left(4);
                // Ids are joined without a separator: "0000" then "C100" gives "0000C100". The
                // check below looks at the joined text, so it fails only while nothing but blanks
                // has been gathered.
                id.RegistrosContados += contado;
                if (id.RegistrosContados.trimmed().isEmpty())
                    throw TavirError(QStringLiteral("Não foi possível identificar no arquivo o tipo de obrigatoriedade.\r\nVerifique se o "
                                                    "arquivo está de acordo com o Ato Cotepe\r\ninclusive no que diz respeito ao BLOCO 9: "
                                                    "CONTROLE E ENCERRAMENTO DO ARQUIVO DIGITAL"));
                // By the block of each counted record (its first character): a digit 8 elsewhere
                // in an id ("E080", "C180") says nothing of block 8.
                const QChar bloco = contado.isEmpty() ? QChar() : contado.front();
                // Both flags stay set once met, and "S" outranks "Q" whatever the order: "J001"
                // alone gives "Q", and a later "8001" changes it to "S".
                g8 = g8 || bloco == QLatin1Char('G') || bloco == QLatin1Char('8');
                j = j || bloco == QLatin1Char('J');
                if (g8)
                    id.Obrigatoriedade = QStringLiteral("S");
                else if (j)
                    id.Obrigatoriedade = QStringLiteral("Q");
                // Runs again at each 9900 once a letter is known, so the last call carries the
                // final one. A file whose counts name none of these blocks leaves the letter empty
                // and makes no call.
                if (!id.Obrigatoriedade.isEmpty())
                    setObrigatoriedadeArquivo(id.Obrigatoriedade);
            }
        }
    } catch (const TavirError &e) {
        // Only TavirError gets this prefix; an exception of an unrelated type passes through as it
        // is. The flags already changed in RegPerfil are not restored.
        throw TavirError(QStringLiteral("Erro na abertura do arquivo.\r\nMensagem: ") + e.message());
    }
    return id;
}

} // namespace tavir
