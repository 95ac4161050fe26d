#include "periods/tests/periodo_teste.h"
#include <iostream>
namespace tavir::test {
namespace {
class Esq : public Periodo {};
TEST_F(Esq, Dump)
{
    for (const char *t : {"T112_PRODUTO", "T110_PARTICIPANTE", "T405_CADASTROBOMBA", "T831_QAFBENEFICIOFISCAL", "T828_QAFAJUSTEBENEFICIO",
                          "T832_QAFSUBAPURACAOBENEFICIO", "T829_QAFITEMINCENTIVADO", "T101_IDENTIFICACAO", "T121_INSCRICOESSUBSTITUTAS",
                          "CONTRIBUINTE", "CONTADOR", "INSCRICOESSUBSTITUTAS", "MOVIMENTO", "T108_CONTABILISTA"}) {
        std::cout << t << ": " << coluna(QStringLiteral("select trim(f.rdb$field_name) || ':' || t.rdb$field_type || ':' || coalesce(t.rdb$field_length,0) from rdb$relation_fields f join rdb$fields t on t.rdb$field_name = f.rdb$field_source where f.rdb$relation_name = '%1' order by f.rdb$field_position").arg(QLatin1String(t))).join(QLatin1Char(' ')).toStdString() << "\n";
        std::cout << "  idx: " << coluna(QStringLiteral("select trim(i.rdb$index_name) || '(' || coalesce(i.rdb$unique_flag,0) || ')' from rdb$indices i where i.rdb$relation_name = '%1'").arg(QLatin1String(t))).join(QLatin1Char(' ')).toStdString() << "\n";
    }
}
}
}
