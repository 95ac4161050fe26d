#pragma once

// A small record file of the test layout with faults written into it, validated by the real
// validator so that a test gets the critiques a user would see.

#include "platform/text/win1252.h"
#include "rules/criticas_zet.h"
#include "rules/validador_zet.h"
#include "tools/gera_registros/gera_registros.h"
#include "tools/testsupport/registro_layout_teste.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>

#include <functional>

namespace tavir::test {

class ArquivoComCriticas : public RegistroLayoutTeste
{
protected:
    static QString s(const char *t) { return QString::fromUtf8(t); }

    //! Writes the generated lines, each changed by pAltera (it may clear a line to drop it), as
    //! pNome in the temporary folder, and validates the file; the critiques stay in `validador`.
    void validaArquivo(const std::function<void(QStringList &pCampos)> &pAltera, const QString &pNome = QStringLiteral("REGISTROS.TXT"))
    {
        TOpcoesGeracaoRegistros o;
        o.QtdLinhas = 96; // a few documents with several items each besides the fixed lines and the DeSTDA's totals
        linhas = geraListaRegistros(o);
        QStringList saida;
        for (const QString &l : linhas) {
            QStringList campos = l.split(QLatin1Char('|'));
            if (pAltera)
                pAltera(campos);
            if (!campos.isEmpty())
                saida << campos.join(QLatin1Char('|'));
        }
        linhas = saida;
        arquivo = QDir(tempDir()).filePath(pNome);
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const QString &l : linhas)
            f.write(text::toWin1252(l) + "\r\n");
        f.close();
        validador.setLimpaCriticasCadaValidacao(true);
        validador.validarArquivo(&ctx, arquivo, false);
    }

    //! The first critique of the record and field (empty field: one without field), or null.
    const TCritica *critica(const QString &pRegistro, const QString &pCampo) const
    {
        const TCriticasZET &l = *validador.Criticas();
        for (int i = 0; i < l.Count(); ++i)
            if (l.getItem(i)->IdRegistro() == pRegistro && l.getItem(i)->NomeCampo() == pCampo)
                return l.getItem(i);
        return nullptr;
    }

    //! The critiques as "line record.field: message", for failure messages.
    QString listaCriticas() const
    {
        QStringList t;
        const TCriticasZET &l = *validador.Criticas();
        for (int i = 0; i < l.Count(); ++i) {
            const TCritica &c = *l.getItem(i);
            t << QStringLiteral("%1 %2.%3: %4").arg(c.NumLinhaArquivo()).arg(c.IdRegistro(), c.NomeCampo(), c.MensagemErro());
        }
        return t.join(QLatin1Char('\n'));
    }

    TValidadorZET validador;
    QStringList linhas;
    QString arquivo;
};

} // namespace tavir::test
