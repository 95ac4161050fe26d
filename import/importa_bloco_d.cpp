/*
 * Supplies the rule table of block D to the collecting base class and writes the kept documents
 * once reading is over. The table decides how each record is stored under its parent, and
 * PersisteBlocoD walks matching trees of steps to write them. An id has to appear in both places
 * to be written, except for merged ones, whose values travel in the parent's text.
 */
#include "import/importa_bloco_d.h"

namespace tavir {

using enum TGuardaRegistro;

// Each parent stands before its children, as the base constructor requires. D105 hangs under D100
// and not under D020, so it needs a D100 read since the last D020.
TImportaBlocoD::TImportaBlocoD()
    : TImportaBlocoColetado({
          {u"D020", u"", Lista},
          {u"D025", u"D020", Mesclado},
          {u"D030", u"D020", Unico},
          {u"D040", u"D020", Colecao},
          {u"D050", u"D020", Unico},
          {u"D060", u"D020", Unico},
          {u"D070", u"D020", Unico},
          {u"D080", u"D020", Unico},
          {u"D090", u"D020", Colecao},
          {u"D100", u"D020", Colecao},
          {u"D105", u"D100", Colecao},
          {u"D180", u"D020", Colecao},
          {u"D185", u"D020", Unico},
          {u"D190", u"D020", Colecao},
          {u"D200", u"", Lista},
          {u"D210", u"D200", Unico},
          {u"D240", u"D200", Unico},
          {u"D250", u"D240", Colecao},
          {u"D260", u"", Lista},
          {u"D270", u"D260", Colecao},
          {u"D280", u"D260", Colecao},
          {u"D400", u"", Lista},
          {u"D405", u"D400", Unico},
          {u"D410", u"D400", Mesclado},
          {u"D450", u"D400", Colecao},
          {u"D455", u"D450", Mesclado},
      })
{
}

void TImportaBlocoD::PersisteBlocoD()
{
    struct Grupo
    {
        const char16_t *titulo;
        TPassoGravacao passo;
    };
    // A bill and a daily summary are posted before their instalments and detail lines.
    static const Grupo grupos[] = {
        {u"Importando Bloco D - Documento de Serviço de Transporte",
         {u"D020",
          {{u"D030"}, {u"D040"}, {u"D050"}, {u"D060"}, {u"D070"}, {u"D080"}, {u"D090"},
           {u"D100", {{u"D105"}}, true}, {u"D180"}, {u"D185"}, {u"D190"}}}},
        {u"Importando Bloco D - Bilhete de Passagem Rodoviário", {u"D200", {{u"D210"}, {u"D240", {{u"D250"}}, true}}}},
        {u"Importando Bloco D - Manifesto de vôo", {u"D260", {{u"D270"}, {u"D280"}}}},
        {u"Importando Bloco D - NF de Serviço de Comunicação e Telecomunicação", {u"D400", {{u"D405"}, {u"D450"}}}},
    };
    for (const Grupo &grupo : grupos) {
        const QString titulo = QString::fromUtf16(grupo.titulo);
        NotificaProgresso(titulo);
        // Also catches a cancel asked during the closing report of the previous group.
        if (ImportacaoCancelada())
            return;
        const auto &documentos = Documentos(QString::fromUtf16(grupo.passo.id));
        const qsizetype total = qsizetype(documentos.size());
        for (qsizetype i = 0; i < total; ++i) {
            GravaDataSet(*documentos[size_t(i)], grupo.passo, nullptr);
            // With 250 documents the reports show 0, 100 and 200, each after the document of that
            // index is written, and then the closing 250. A cancel here stops the loop without
            // undoing the documents already written.
            if (i % 100 == 0) {
                NotificaProgresso(titulo + QStringLiteral(": %1 de %2").arg(i).arg(total));
                if (ImportacaoCancelada())
                    return;
            }
        }
        NotificaProgresso(titulo + QStringLiteral(": %1 de %2").arg(total).arg(total));
    }
}

} // namespace tavir
