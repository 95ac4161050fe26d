// Writes a small data folder of the older system, or single packets of every field kind:
//   gera_dados_zet1 <pasta>
// The folder gets Contribuintes.cds, Movimento.cds, one period folder with Identificacao.cds,
// and Tipos.cds, Log.cds and Vazio.cds (every field kind with nulls; a change log; no records).

#include "platform/errors/errors.h"
#include "tools/gera_dados_zet1/gera_dados_zet1.h"

#include <QCoreApplication>
#include <QDate>
#include <QStringList>
#include <QTime>

#include <cstdio>
#include <exception>

using namespace tavir;
using namespace tavir::zet1;

// Runs straight through: each step writes one file under the folder given as argument, and a
// single try block covers them all. The first exception ends the run, and nothing here removes the
// files already written. The exit code is 0 on success, 1 when a write fails and 2 on wrong usage.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name counts as an argument, so one folder makes two.
    if (args.size() != 2) {
        std::fprintf(stderr, "uso: gera_dados_zet1 <pasta>\n");
        return 2;
    }
    // Decodes the literals as UTF-8, so accented text such as "Comércio" reaches the packet writer
    // as proper characters.
    const auto s = [](const char *p) { return QString::fromUtf8(p); };
    try {
        TPastaZET1 pasta(args[1]);
        const QString ie = s("07300001000103");
        pasta.gravaTabela(s("Contribuintes"), {{{s("Insc_Estadual"), FbValue(ie)},
                                                {s("CNPJ_MF"), FbValue(s("11222333000181"))},
                                                {s("Nome_Contribuinte"), FbValue(s("Comércio Exemplo Ltda"))},
                                                {s("UF"), FbValue(s("DV"))}}});
        // The row is tied to the taxpayer by the same `ie`. Periodo_Fiscal puts the month first
        // (032005), unlike the folder name below, and the balance is 1050 with two decimals,
        // 10.50.
        pasta.gravaTabela(s("Movimento"), {{{s("INSCRICAOESTADUAL"), FbValue(ie)},
                                            {s("DATA_INICIAL"), FbValue(QDate(2005, 3, 1))},
                                            {s("DATA_FINAL"), FbValue(QDate(2005, 3, 31))},
                                            {s("Periodo_Fiscal"), FbValue(s("032005"))},
                                            {s("SALDO_CREDOR_ANTERIOR"), FbValue::numeric(1050, 2)}}});
        // Here the period is year then month, so the table lands in the folder
        // 07300001000103_200503.
        pasta.gravaTabelaDoPeriodo(ie, s("200503"), s("Identificacao"),
                                   {{{s("NOME_CONTRIBUINTE"), FbValue(s("Comércio Exemplo Ltda"))},
                                     {s("INSC_ESTADUAL"), FbValue(ie)}}});
        // Values are matched to fields by position, so a field added or moved here needs the same
        // change in the first row below.
        const std::vector<CampoPacote> tipos = {inteiro(s("ID")),        texto(s("NOME"), 30), textoFixo(s("UF"), 2),
                                                inteiro(s("B"), 1),      inteiro(s("C"), 2),   inteiro(s("L"), 8),
                                                semSinal(s("W"), 2),     logico(s("OK")),      real(s("R")),
                                                moeda(s("M")),           bcd(s("V"), 15, 2),   data(s("D")),
                                                hora(s("H")),            dataHora(s("DH")),    memo(s("OBS")),
                                                binario(s("BIN"))};
        // The values exercise the widths: 300 does not fit in one byte, nor 2^40 in four. The
        // second row takes its size from `tipos`, so it stays all null whatever the number of
        // fields.
        gravaPacote(args[1] + s("/Tipos.cds"), tipos,
                    registros({{FbValue(1), FbValue(s("São Paulo")), FbValue(s("SP")), FbValue(-1), FbValue(300),
                                FbValue(qint64(1) << 40), FbValue(7), FbValue(true), FbValue(2.5), FbValue(10.25),
                                FbValue::numeric(-12345, 2), FbValue(QDate(2004, 2, 29)), FbValue(QTime(12, 0)),
                                FbValue::timestamp(QDate(2004, 2, 29), QTime(12, 0)), FbValue(s("texto")),
                                FbValue(QByteArray("\x01\x02", 2))},
                               std::vector<FbValue>(tipos.size())}));
        const std::vector<CampoPacote> log = {inteiro(s("ID")), texto(s("NOME"), 10)};
        // Built by hand because registros() gives only status 0. In the modified record ID is
        // flagged unchanged and carries no value, so only NOME goes from "a" to "b".
        gravaPacote(args[1] + s("/Log.cds"), log,
                    {{datapacket::kOriginal, {FbValue(1), FbValue(s("a"))}, {}},
                     {datapacket::kModified, {FbValue(), FbValue(s("b"))}, {true, false}},
                     {datapacket::kDeleted, {FbValue(2), FbValue(s("c"))}, {}}});
        // Reuses the log's two fields, giving a packet that has fields but no records.
        gravaPacote(args[1] + s("/Vazio.cds"), log, {});
    } catch (const TavirError &e) {
        std::fprintf(stderr, "gera_dados_zet1: %s\n", e.message().toLocal8Bit().constData());
        return 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "gera_dados_zet1: %s\n", e.what());
        return 1;
    }
    return 0;
}
