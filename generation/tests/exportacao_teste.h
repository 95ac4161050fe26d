#pragma once

// The fixture of the export's tests: the rules its files are validated with and the periods
// whose files of blocks 0, G and 9 are whole.

#include "generation/tests/geracao_teste.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tavir::test {

class GeracaoExportacao : public Geracao
{
protected:
    //! The rules folder of the test layout with blocks C, E and H (and their frames) optional,
    //! as the layout of a declaration of blocks 0, G and 9 has them; built once per program.
    static QString regrasExportacao()
    {
        static QString pasta;
        if (pasta.isEmpty()) {
            // The first "<obrigatorio>" of each element after its opening tag, made optional.
            const auto opcionais = [](const QString &pArquivo, const char *pElemento, std::initializer_list<const char *> pIds,
                                      const QByteArray &pSim, const QByteArray &pNao) {
                QFile f(pArquivo);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                QByteArray xml = f.readAll();
                f.close();
                for (const char *id : pIds) {
                    const QByteArray inicio = QByteArray("<") + pElemento + " id=\"" + id + "\">";
                    const qsizetype de = xml.indexOf(inicio);
                    ASSERT_GE(de, 0) << id;
                    const qsizetype obrig = xml.indexOf(pSim, de);
                    ASSERT_GT(obrig, de) << id;
                    xml.replace(obrig, pSim.size(), pNao);
                }
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(xml);
            };
            const QString rgv = ambiente->contextoVariante({}, [&](const QString &pXml) {
                opcionais(pXml + QStringLiteral("/bloco.xml"), "bloco", {"C", "E", "H"}, "<obrigatorio>S</obrigatorio>",
                          "<obrigatorio>N</obrigatorio>");
                // Their opening and closing records as well.
                opcionais(pXml + QStringLiteral("/registro.xml"), "registro", {"C001", "C990", "E001", "E990", "H001", "H990"},
                          "<obrigatorio>Y</obrigatorio>", "<obrigatorio>N</obrigatorio>");
            });
            pasta = QFileInfo(rgv).absolutePath();
        }
        return pasta;
    }
};

} // namespace tavir::test
