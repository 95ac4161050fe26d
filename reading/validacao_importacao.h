#pragma once

// The validation an import applies to a record file, set up in one place: the import's own
// validation pass and every file the program writes for delivery (the export, the file that
// "Gerar Documento" signs, each substitute state's file) prepare the layout context and the
// validator through it, so that a written file passes exactly when its import would take it.

#include <QChar>
#include <QDate>
#include <QString>
#include <QtGlobal>

#include <utility>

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

//! What the validation pass of a file read, for a pass that reads the same file again without
//! checking it: a file changed in between is never taken for the validated one. The validator
//! sums the bytes of both passes (setSomaBytesLidos before the first).
class TArquivoValidado
{
public:
    //! The bytes pValidador's validation pass of pArquivo, just run, read.
    TArquivoValidado(const TValidadorZET &pValidador, const QString &pArquivo);
    //! The file still has the size validated: asked before anything is written.
    bool mesmoTamanho() const;
    //! Raises mensagem() unless pValidador's read of the file, just run, read the validated bytes.
    void confereLeitura(const TValidadorZET &pValidador) const;
    //! What the user is told of a file changed after its validation.
    static QString mensagem();

private:
    QString m_arquivo;
    std::pair<quint32, quint64> m_bytes;
};

} // namespace tavir
