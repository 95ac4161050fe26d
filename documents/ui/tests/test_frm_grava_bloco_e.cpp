// The posting window offscreen over a period of the test layout: a run with a document held back
// shows the report window with its explanation and blocks, then the end message.

#include "database/datamodules/dm.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "documents/tests/ambiente_periodo_importado.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/layout_tables.h"
#include "database/schema.h"
#include "documents/ui/frm_grava_bloco_e.h"
#include "forms/framework/frm_tela_inconsistencias.h"
#include "layout/contexto_zet.h"
#include "platform/ui/dialogos.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

QString s(const char *t) { return QString::fromUtf8(t); }

class AmbienteGravaBlocoE : public TAmbientePeriodoImportado
{
public:
    void prepara() { preparaEm("form_grava_bloco_e", true); }
};

TEST(FormGravaBlocoE, RelatorioDosRetidosEMensagemFinal)
{
    AmbienteGravaBlocoE *ambiente = AmbienteCompartilhado<AmbienteGravaBlocoE>::obtem();
    ASSERT_NE(ambiente, nullptr);
    TDM &dm = ambiente->fixture->dm();
    trabalho::TComando cmd(dm.sqlCon);
    {
        trabalho::TTransacao t(dm.sqlCon);
        const int mov = ambiente->movimento;
        for (const char *tabela : {"T309_DOCNFITEM", "T301_DOCNF", "T371_LANCNFVALORPARCIAL", "T370_LANCNF"})
            cmd.executa(s("DELETE FROM %1 WHERE T000_MOVIMENTO = %2").arg(QString::fromLatin1(tabela)).arg(mov));
        for (const auto &[seq, vlDoc] : {std::pair<int, const char *>{1, "100"}, {2, "null"}}) {
            cmd.executa(s("insert into T301_DOCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T301_IND_OPER, T301_IND_EMIT, T301_COD_PART, "
                          "T301_COD_MOD, T301_COD_SIT, T301_SER, T301_NUM_DOC, T301_DT_DOC, T301_VL_DOC, T301_VL_MERC, T301_IND_CONV) "
                          "values (%1, %2, 0, 1, 'PART1', '55', 0, '1', %2, '2015-03-03', %3, 100, 'S')")
                            .arg(mov).arg(seq).arg(s(vlDoc)));
            cmd.executa(s("insert into T309_DOCNFITEM (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T309_NUM_ITEM, "
                          "T309_COD_ITEM, T309_CFOP, T309_VL_ITEM) values (%1, %2, 1, 1, 'P1', 1102, 100)")
                            .arg(mov).arg(seq));
        }
        t.confirma();
    }
    QStringList caixas;
    const TRespondedorMensagens anterior = setRespondedorMensagens([&](const TPedidoMensagem &p) {
        caixas << p.texto;
        return TRespostaMensagem::Ok;
    });
    QString mensagem, relatorio;
    QTimer vigia;
    vigia.setInterval(50);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (FrmTelaInconsistencias && FrmTelaInconsistencias->isVisible()) {
            mensagem = FrmTelaInconsistencias->memoMensagem->toPlainText();
            relatorio = FrmTelaInconsistencias->memoRelatorio->toPlainText();
            FrmTelaInconsistencias->close();
        }
    });
    vigia.start();
    TFrmGravaBlocoE::MantemEscrita = false;
    EXPECT_TRUE(TFrmGravaBlocoE::GravaBlocoD(dm));
    vigia.stop();
    setRespondedorMensagens(anterior);
    EXPECT_EQ(mensagem, s("Foram encontradas algumas inconsistências durante o processo de gravar lançamentos\n"
                          "lançamentos abaixo listados não puderam ser aproveitados pelos motivos expostos."));
    EXPECT_TRUE(relatorio.startsWith(s("Inconsistência na nota fiscal. Consulte documentos pendentes!\n"
                                       "Motivo: A(s) nota(s) abaixo possui(em) valor do documento não definido.")))
        << relatorio.toStdString();
    EXPECT_TRUE(relatorio.contains(s("Documento nº: 2")));
    EXPECT_EQ(caixas, QStringList{s("Processo realizado com sucesso!")});
    EXPECT_EQ(cmd.valor(s("SELECT COUNT(*) FROM T370_LANCNF WHERE T000_MOVIMENTO = %1").arg(ambiente->movimento)).toInt(), 1);
}

} // namespace
} // namespace tavir::test
