#pragma once

// The validation an import applies to a record file, set up in one place: the import's own
// validation pass and every file the program writes for delivery (the export, the file that
// "Gerar Documento" signs, each substitute state's file) prepare the layout context and the
// validator through it, so that a written file passes exactly when its import would take it.

#include <QChar>
#include <QDate>
#include <QString>

namespace tavir {

class TContextoZET;
class TValidadorZET;

//! What the validation of one record file depends on besides the file itself.
struct TParametrosValidacaoImportacao
{
    //! The obligation letter the file is read under.
    QChar Obrigatoriedade;
    //! The taxpayer's resulting profile letter; null keeps the context's.
    QChar PerfilValidacao;
    //! The first day of the file's period: the rules read it as "periodoFiscal" (yyyymm).
    QDate InicioPeriodo;
    //! A validation without import (kind "E") instead of the import's (kind "I").
    bool SoValidar = false;
};

//! Sets the context's application data (kind, obligation, profile; no calculation, migration or
//! capsule-reading flag) and the validator's options (critiques cleared at each validation, only
//! the accumulators the rules read, the fiscal period answered) as the import's validation pass
//! of pArquivo has them. The caller adds its own events and calls validarArquivo.
void preparaValidacaoImportacao(TContextoZET &pContexto, TValidadorZET &pValidador, const QString &pArquivo,
                                const TParametrosValidacaoImportacao &pParametros);

} // namespace tavir
