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
            const QString rgv = ambiente->contextoVariante({}, [](const QString &pXml) {
                QFile f(pXml + QStringLiteral("/bloco.xml"));
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                QByteArray xml = f.readAll();
                f.close();
                for (const char *b : {"C", "E", "H"}) {
                    const QByteArray inicio = QByteArray("<bloco id=\"") + b + "\">";
                    const qsizetype de = xml.indexOf(inicio);
                    ASSERT_GE(de, 0) << b;
                    const qsizetype obrig = xml.indexOf("<obrigatorio>S</obrigatorio>", de);
                    ASSERT_GT(obrig, de) << b;
                    xml.replace(obrig, 28, "<obrigatorio>N</obrigatorio>");
                }
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(xml);
                f.close();
                // Their opening and closing records as well.
                QFile r(pXml + QStringLiteral("/registro.xml"));
                ASSERT_TRUE(r.open(QIODevice::ReadOnly));
                QByteArray registros = r.readAll();
                r.close();
                for (const char *id : {"C001", "C990", "E001", "E990", "H001", "H990"}) {
                    const QByteArray inicio = QByteArray("<registro id=\"") + id + "\">";
                    const qsizetype de = registros.indexOf(inicio);
                    ASSERT_GE(de, 0) << id;
                    const qsizetype obrig = registros.indexOf("<obrigatorio>Y</obrigatorio>", de);
                    ASSERT_GT(obrig, de) << id;
                    registros.replace(obrig, 28, "<obrigatorio>N</obrigatorio>");
                }
                ASSERT_TRUE(r.open(QIODevice::WriteOnly | QIODevice::Truncate));
                r.write(registros);
            });
            pasta = QFileInfo(rgv).absolutePath();
        }
        return pasta;
    }
};

} // namespace tavir::test
