// The titles payable, the fuel items, the printing requests and the mask dictionary with rows,
// saved as pictures under a virtual X server when the run asks for them.

#include "forms/entry/frm_combustivel.h"
#include "forms/entry/frm_contas_pag_rec.h"
#include "forms/entry/frm_mascara.h"
#include "forms/entry/frm_solicitacao_impressao.h"
#include "forms/entry/tests/lancamentos_teste.h"

#include <QDir>

#include <cstdlib>

namespace tavir::test {
namespace {

// Saves pictures of four forms over a small period whose rows are written straight into the
// tables, with no import. The inherited setup supplies the open movement, its two participants and
// the scripted catalogue. All rows go in first; then each form is opened by its menu code with a
// script that checks the row count and grabs the window. Before each of the three forms with child
// tabs, the period's obligation letter is changed, and this has to happen before the form opens.
class CapturaRegistros : public Lancamentos
{
protected:
    //! The period's obligation letter: each form's child tabs show to their entries' obligations.
    void obrigatoriedade(const char *pLetra)
    {
        // The update goes straight to the table, past what the data module already holds. Closing
        // cdsMovimento and refreshing the context for m keeps the next form from opening on the
        // previous letter.
        executa({QStringLiteral("update MOVIMENTO set OBRIGATORIEDADE = '%1' where MOVIMENTO = %2").arg(QLatin1String(pLetra)).arg(m)});
        dm->cdsMovimento.Close();
        dm->ContextoAplicacao()->DadosMovimento().atualizaDados(m);
    }
};

TEST_F(CapturaRegistros, CapturaDosTitulosCombustiveisSolicitacoesEMascaras)
{
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    if (!pasta)
        GTEST_SKIP() << "TAVIR_CAPTURAS not set";
    // Each parent row precedes its child rows. The values hang together: the title of 300 has
    // three parcels of 100, and the second title has none. The first day's stock is 15000 + 5000 -
    // 3200.5 = 16799.5, which opens the second day, and 16799.5 - 2800 = 13999.5 closes it. The
    // month's running value is 18880.95 + 16517.20 = 35398.15. Participants '1' and O'BRIEN come
    // from the inherited setup, the latter with its quote doubled for SQL.
    executa({QStringLiteral("insert into T680_CONTASPAGREC (T000_MOVIMENTO, T001_SEQUENCIAL, T680_IND_MOV, T680_COD_PART, T680_IND_TIT, "
                            "T680_NUM_TIT, T680_DT_TIT, T680_VL_TIT, T680_QTD_PARC) values (%1, 1, 0, '1', '00', 'DUP-2024/001', "
                            "'2024-01-05', 300, 3)")
                 .arg(m),
             QStringLiteral("insert into T680_CONTASPAGREC (T000_MOVIMENTO, T001_SEQUENCIAL, T680_IND_MOV, T680_COD_PART, T680_IND_TIT, "
                            "T680_NUM_TIT, T680_DT_TIT, T680_VL_TIT, T680_QTD_PARC) values (%1, 2, 0, 'O''BRIEN', '00', 'DUP-2024/002', "
                            "'2024-01-20', 1250.5, 1)")
                 .arg(m),
             QStringLiteral("insert into T682_CONTASPAGRECPARCELAS (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T682_NUM_PARC, "
                            "T682_IND_PGTO, T682_DT_VCTO_P, T682_VL_PARC_P) values (%1, 1, 1, 1, '1', '2024-02-05', 100)")
                 .arg(m),
             QStringLiteral("insert into T682_CONTASPAGRECPARCELAS (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T682_NUM_PARC, "
                            "T682_IND_PGTO, T682_DT_VCTO_P, T682_VL_PARC_P) values (%1, 1, 2, 2, '1', '2024-03-05', 100)")
                 .arg(m),
             QStringLiteral("insert into T682_CONTASPAGRECPARCELAS (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T682_NUM_PARC, "
                            "T682_IND_PGTO, T682_DT_VCTO_P, T682_VL_PARC_P) values (%1, 1, 3, 3, '1', '2024-04-05', 100)")
                 .arg(m),
             QStringLiteral("insert into T112_PRODUTO (T000_MOVIMENTO, T001_SEQUENCIAL, T112_COD_ITEM, T112_DESCR_ITEM, T112_COD_ITEM_ANP) "
                            "values (%1, 1, 'GC', 'Gasolina comum', '320102001')")
                 .arg(m),
             QStringLiteral("insert into T406_COMBUSTIVEL (T000_MOVIMENTO, T001_SEQUENCIAL, T406_COD_ITEM) values (%1, 1, 'GC')").arg(m),
             QStringLiteral("insert into T410_COMBUSTIVELMOVIMENTACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T410_IND_TOT, "
                            "T410_DT_MOV, T410_ESTQ_INI, T410_ENTRADAS, T410_SAIDAS, T410_ESTQ_FIN, T410_VL_UNIT, T410_VOL_DISP_TOT, T410_VL_ACUM_MES, T410_ESTQ_FECH, T410_PERDAS, T410_SOBRAS, T410_VL_SAID) values "
                            "(%1, 1, 1, '0', '2024-01-02', 15000, 5000, 3200.5, 16799.5, 5.899, 20000, 18880.95, 16799.5, 0, 0, 18880.95)")
                 .arg(m),
             QStringLiteral("insert into T410_COMBUSTIVELMOVIMENTACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T410_IND_TOT, "
                            "T410_DT_MOV, T410_ESTQ_INI, T410_ENTRADAS, T410_SAIDAS, T410_ESTQ_FIN, T410_VL_UNIT, T410_VOL_DISP_TOT, T410_VL_ACUM_MES, T410_ESTQ_FECH, T410_PERDAS, T410_SOBRAS, T410_VL_SAID) values "
                            "(%1, 1, 2, '0', '2024-01-03', 16799.5, 0, 2800, 13999.5, 5.899, 16799.5, 35398.15, 13999.5, 0, 0, 16517.20)")
                 .arg(m),
             QStringLiteral("insert into T402_SOLICITACAOIMPRESSAO (T000_MOVIMENTO, T001_SEQUENCIAL, T402_UF_SF, T402_COD_MUN, "
                            "T402_COD_PART, T402_DT_AUT, T402_NUM_AUT) values (%1, 1, 'BA', '2927408', '1', '2024-01-10', '4455')")
                 .arg(m),
             QStringLiteral("insert into T403_DOCUMENTOSOLICITADO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T403_IND_DOC, "
                            "T403_COD_MOD, T403_SER, T403_SUB, T403_QTD_AUT) values (%1, 1, 1, '0', '01', '1', null, 500)")
                 .arg(m),
             QStringLiteral("insert into MASCARA (TABELA, CAMPO, ORDEM, CLASSTYPE, TAMANHO, PRECISAO, ESPECIAL, EDITMASK, CADMANUAL, ATUAL) "
                            "values ('PARTICIPANTE', 'T110_CNPJ', 4, 'TStringField', 14, 0, 'S', '99.999.999\\/9999-99;0; ', 'N', 'S')"),
             QStringLiteral("insert into MASCARA (TABELA, CAMPO, ORDEM, CLASSTYPE, TAMANHO, PRECISAO, ESPECIAL, EDITMASK, CADMANUAL, ATUAL) "
                            "values ('PARTICIPANTE', 'T110_CPF', 5, 'TStringField', 11, 0, 'N', '999.999.999\\-99;0; ', 'N', 'S')"),
             QStringLiteral("insert into MASCARA (TABELA, CAMPO, ORDEM, CLASSTYPE, TAMANHO, PRECISAO, ESPECIAL, DISPLAYFORMAT, EDITFORMAT, "
                            "CADMANUAL, ATUAL) values ('COMBUSTIVELMOVIMENTACAO', 'T410_VL_SAID', 12, 'TFMTBCDField', 13, 2, 'N', ',0.00', "
                            "'0.00', 'S', 'S')")});
    // The key equals the T112_COD_ITEM_ANP of product GC, through which the fuel form finds this
    // description. The list must be filled before that form opens.
    preencheLista(*combos, "mdtCombustiveisSolventes", "CODIGOALFA", {{"320102001", "GASOLINA C COMUM"}});
    // Grabs the form on the page it opened with. Handling one event can post others, such as a
    // repaint after a layout change, so several passes run before the picture is taken.
    const auto grava = [pasta](QWidget &f, const char *nome) {
        f.resize(1100, 760);
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        EXPECT_TRUE(f.grab().save(QDir(QString::fromLocal8Bit(pasta)).filePath(QLatin1String(nome))));
    };
    // An assertion inside a script only leaves that script, and a script that never runs checks
    // nothing. Each flag is therefore set on the script's first line and tested at the end, which
    // tells a form that never opened from one whose checks failed.
    bool rodou109 = false, rodou214 = false, rodou215 = false, rodou126 = false;
    // Each letter is picked so that the next form's first child tab is shown, which its script
    // then checks through isTabVisible(0).
    obrigatoriedade("R");
    abre<TfrmContasPagRec>(109, [&](TfrmContasPagRec &f) {
        rodou109 = true;
        // The movement is new for this test, so the count can be exact: the two titles inserted
        // above.
        ASSERT_EQ(f.DataSetEditado()->RecordCount(), 2);
        EXPECT_TRUE(f.Itens.PgcFilhos->isTabVisible(0));
        grava(f, "contas_pagar.png");
    });
    obrigatoriedade("M");
    abre<TFrmCombustivel>(214, [&](TFrmCombustivel &f) {
        rodou214 = true;
        ASSERT_EQ(f.DataSetEditado()->RecordCount(), 1);
        // Follows the whole lookup: fuel item GC leads to its product, the product to code
        // 320102001, and the code to the text put in the list above.
        EXPECT_EQ(f.edtANPDesc->text(), QStringLiteral("GASOLINA C COMUM"));
        EXPECT_TRUE(f.Itens.PgcFilhos->isTabVisible(0));
        grava(f, "combustivel.png");
    });
    obrigatoriedade("O");
    abre<TFrmSolicitacaoImpressao>(215, [&](TFrmSolicitacaoImpressao &f) {
        rodou215 = true;
        ASSERT_EQ(f.DataSetEditado()->RecordCount(), 1);
        EXPECT_TRUE(f.Itens.PgcFilhos->isTabVisible(0));
        grava(f, "solicitacao_impressao.png");
    });
    // Needs no letter of its own, as no child tab is checked here.
    abre<TfrmMascara>(126, [&](TfrmMascara &f) {
        rodou126 = true;
        // The mask rows carry no movement number, so the table may hold others beside the three
        // inserted here and only a minimum can be asked for.
        ASSERT_GE(f.cdsGrade().RecordCount(), 3);
        grava(f, "mascaras.png");
    });
    EXPECT_TRUE(rodou109 && rodou214 && rodou215 && rodou126);
}

} // namespace
} // namespace tavir::test
