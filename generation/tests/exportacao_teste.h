#pragma once

// The fixture of the export's tests: the rules its files are validated with and the periods
// whose files of blocks 0, G and 9 (a substitute state's) are whole.

#include "generation/tests/geracao_teste.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tavir::test {

class GeracaoExportacao : public Geracao
{
protected:
    //! Removes a period's documents, apuração and inventory (the rows of every table of blocks
    //! C, E and H) and its registries: its files of blocks 0, G and 9 (a substitute state's)
    //! then name no participant or item that no document of theirs uses.
    static void semDocumentosNemCadastros(int m)
    {
        QStringList c;
        TTabelas &tabelas = dm().Contexto()->Tabelas();
        for (int i = 0; i < tabelas.Count(); ++i) {
            const TTabela &t = *tabelas.getItem(i);
            for (int r = 0; r < t.CountReg(); ++r) {
                const QChar bloco = t.getRegistro(r)->Id().front();
                if (bloco == QLatin1Char('C') || bloco == QLatin1Char('E') || bloco == QLatin1Char('H')) {
                    c << QStringLiteral("delete from %1 where T000_MOVIMENTO = %2").arg(t.NomeCompleto()).arg(m);
                    break;
                }
            }
        }
        executa(c);
        semCadastros(m);
    }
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
                    // Already optional when the element's own flag is not the required one.
                    const qsizetype obrig = xml.indexOf("<obrigatorio>", de);
                    ASSERT_GT(obrig, de) << id;
                    if (xml.mid(obrig, pSim.size()) == pSim)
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
