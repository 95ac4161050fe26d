// Writes the empty page-payload dataset the reports copy into a period's data folder:
//   modelo_cod_barras <arquivo>   (Dados/cdsLimpos/CodBarraDados.cds of the installation)
// Fields: CODPAGINA (the page in the composed print) and DADOSCOMPACTADOS (the page's payload).

#include "platform/dataset/client_data_set.h"
#include "platform/dataset/field.h"
#include "platform/errors/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "uso: modelo_cod_barras <arquivo>\n");
        return 2;
    }
    try {
        const QString arquivo = args.at(1);
        QDir().mkpath(QFileInfo(arquivo).absolutePath());
        tavir::TClientDataSet cds(QStringLiteral("cdsCodBarDados"));
        cds.FieldDefs().Add(QStringLiteral("CODPAGINA"), tavir::TFieldType::ftInteger);
        cds.FieldDefs().Add(QStringLiteral("DADOSCOMPACTADOS"), tavir::TFieldType::ftMemo);
        cds.CreateDataSet();
        cds.SaveToFile(arquivo);
    } catch (const tavir::TavirError &e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
