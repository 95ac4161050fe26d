// The titles payable and receivable over an open period of a real database, offscreen: the
// instalments numbered by due date on saving, the movement indicator of each menu code, and an
// instalment the database refuses leaving title and instalments as they were.

#include "forms/entry/frm_contas_pag_rec.h"
#include "forms/entry/tests/lancamentos_teste.h"

namespace tavir::test {
namespace {

class ContasPagRec : public Lancamentos
{
protected:
    //! A new title of the open form with the fields the layout asks for.
    static void titulo(TfrmContasPagRec &f, const char *pNumero)
    {
        f.NavItemNovoClick();
        TDataSet &ds = *f.DataSetEditado();
        ASSERT_EQ(ds.State(), TDataSetState::dsInsert);
        poe(ds, "T680_COD_PART", QStringLiteral("1"));
        poe(ds, "T680_IND_TIT", QStringLiteral("0"));
        poe(ds, "T680_NUM_TIT", QLatin1String(pNumero));
        poe(ds, "T680_VL_TIT", QStringLiteral("300"));
    }
    //! An instalment typed in the child form opened by the title's new-row button.
    void parcela(TfrmContasPagRec &f, const char *pVencimento, const char *pValor, bool pAceita = true)
    {
        const QString vencimento = QLatin1String(pVencimento), valor = QLatin1String(pValor);
        depois<TfrmContasPagRecParcelas>([=, this](TfrmContasPagRecParcelas &p) {
            TDataSet &ds = *p.DataSetEditado();
            EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
            poe(ds, "T682_DT_VCTO_P", vencimento);
            poe(ds, "T682_VL_PARC_P", valor);
            poe(ds, "T682_IND_PGTO", QStringLiteral("1"));
            p.NavItemConfirmarClick();
            if (pAceita) {
                EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
            }
        });
        f.Itens.BtnNovo01Click(f.Itens.BtnNovo[0]);
    }
    //! The period's obligation letter: the instalment tab shows only to the obligations of its entry.
    void obrigatoriedade(const char *pLetra)
    {
        executa({QStringLiteral("update MOVIMENTO set OBRIGATORIEDADE = '%1' where MOVIMENTO = %2").arg(QLatin1String(pLetra)).arg(m)});
        dm->cdsMovimento.Close();
        dm->ContextoAplicacao()->DadosMovimento().atualizaDados(m);
    }
    QStringList parcelasGravadas(const char *pTitulo)
    {
        return valores(QStringLiteral("select p.T682_NUM_PARC || ' ' || p.T682_DT_VCTO_P || ' ' || p.T682_VL_PARC_P from "
                                      "T682_CONTASPAGRECPARCELAS p join T680_CONTASPAGREC t on t.T000_MOVIMENTO = p.T000_MOVIMENTO "
                                      "and t.T001_SEQUENCIAL = p.T001_SEQUENCIAL where t.T000_MOVIMENTO = %1 and t.T680_NUM_TIT = '")
                       + QLatin1String(pTitulo) + QStringLiteral("' order by p.T682_NUM_PARC"));
    }
};

TEST_F(ContasPagRec, ParcelasNumeradasPeloVencimentoEIndicadorDoCodigo)
{
    // Entry 110's instalment tab is offered to a period of the GIAM obligation.
    obrigatoriedade("E");
    bool rodou = false;
    abre<TfrmContasPagRec>(110, [&](TfrmContasPagRec &f) {
        rodou = true;
        titulo(f, "TIT-110");
        // Typed in the order March, January, February: numbered 1, 2, 3 as they come.
        parcela(f, "10/03/2024", "100");
        parcela(f, "10/01/2024", "101");
        parcela(f, "10/02/2024", "102");
        EXPECT_EQ(coluna(QStringLiteral("select count(*) from T682_CONTASPAGRECPARCELAS")).value(0), QStringLiteral("0"))
            << "nothing is written before the title is saved";
        TClientDataSet *parcelas = f.Parcelas();
        ASSERT_NE(parcelas, nullptr);
        QStringList digitadas;
        for (parcelas->First(); !parcelas->Eof(); parcelas->Next())
            digitadas << valor(*parcelas, "T682_NUM_PARC");
        digitadas.sort();
        EXPECT_EQ(digitadas, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(maiorParcelaContas(), 3);
    });
    EXPECT_TRUE(rodou);
    EXPECT_EQ(parcelasGravadas("TIT-110"), (QStringList{QStringLiteral("1 2024-01-10 101.00"), QStringLiteral("2 2024-02-10 102.00"),
                                                       QStringLiteral("3 2024-03-10 100.00")}));
    // Entry 109 (its instalment tab belongs to another obligation) saves the payable indicator.
    abre<TfrmContasPagRec>(109, [&](TfrmContasPagRec &f) {
        titulo(f, "TIT-109");
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_EQ(valores(QStringLiteral("select T680_NUM_TIT || '=' || T680_IND_MOV from T680_CONTASPAGREC where T000_MOVIMENTO = %1 "
                                     "order by T680_NUM_TIT")),
              (QStringList{QStringLiteral("TIT-109=0"), QStringLiteral("TIT-110=1")}));
}

TEST_F(ContasPagRec, ParcelaRecusadaDeixaTituloEParcelasComoEstavamEOFormEmEdicao)
{
    obrigatoriedade("E");
    abre<TfrmContasPagRec>(110, [&](TfrmContasPagRec &f) {
        titulo(f, "TIT-A");
        parcela(f, "10/02/2024", "50");
        parcela(f, "10/01/2024", "60");
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    const QStringList antes = parcelasGravadas("TIT-A");
    ASSERT_EQ(antes, (QStringList{QStringLiteral("1 2024-01-10 60.00"), QStringLiteral("2 2024-02-10 50.00")}));
    executa({QStringLiteral("alter table T682_CONTASPAGRECPARCELAS add constraint CK_TESTE_PARCELA check (T682_VL_PARC_P >= 0)")});
    caixas.clear();
    abre<TfrmContasPagRec>(110, [&](TfrmContasPagRec &f) {
        TDataSet &ds = *f.DataSetEditado();
        ASSERT_EQ(valor(ds, "T680_NUM_TIT"), QStringLiteral("TIT-A"));
        f.NavItemAlterarClick();
        ASSERT_EQ(ds.State(), TDataSetState::dsEdit);
        poe(ds, "T680_DESCR_TIT", QStringLiteral("alterado"));
        // Due first: it would take number 1 and move the others.
        parcela(f, "05/01/2024", "-5");
        f.NavItemConfirmarClick();
        EXPECT_EQ(ds.State(), TDataSetState::dsEdit) << "the form stays in edit";
        EXPECT_TRUE(ultimaCaixa().startsWith(QLatin1String("Erro|Erro ao salvar registro"))) << ultimaCaixa().toStdString();
        EXPECT_EQ(valor(ds, "T680_DESCR_TIT"), QStringLiteral("alterado")) << "what was typed stays";
        EXPECT_EQ(f.Parcelas()->RecordCount(), 3);
        f.NavItemCancelarClick();
    });
    EXPECT_EQ(parcelasGravadas("TIT-A"), antes);
    EXPECT_EQ(valores(QStringLiteral("select coalesce(T680_DESCR_TIT, 'nulo') from T680_CONTASPAGREC where T000_MOVIMENTO = %1")),
              QStringList{QStringLiteral("nulo")});
}

TEST_F(ContasPagRec, CadaEntradaMostraAAbaDeParcelasASuaObrigatoriedade)
{
    // 109.01 and 110.01 edit the same dataset: each tab follows its own entry's obligation
    // letters, 109.01's "R" and 110.01's "E" and "L".
    const std::tuple<const char *, double, bool> casos[] = {
        {"R", 109, true}, {"R", 110, false}, {"E", 109, false}, {"E", 110, true}, {"L", 110, true}, {"D", 109, false}};
    for (const auto &[letra, codigo, visivel] : casos) {
        SCOPED_TRACE(std::string(letra) + " " + std::to_string(codigo));
        obrigatoriedade(letra);
        bool rodou = false;
        abre<TfrmContasPagRec>(codigo, [&, visivel = visivel](TfrmContasPagRec &f) {
            rodou = true;
            EXPECT_EQ(f.Itens.PgcFilhos->isTabVisible(0), visivel);
        });
        EXPECT_TRUE(rodou);
    }
    // In a period of its own obligation, entry 109 takes instalments through its tab.
    obrigatoriedade("R");
    abre<TfrmContasPagRec>(109, [&](TfrmContasPagRec &f) {
        titulo(f, "TIT-R");
        parcela(f, "10/02/2024", "150");
        parcela(f, "10/01/2024", "150");
        f.NavItemConfirmarClick();
        EXPECT_EQ(f.DataSetEditado()->State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
    });
    EXPECT_EQ(parcelasGravadas("TIT-R"), (QStringList{QStringLiteral("1 2024-01-10 150.00"), QStringLiteral("2 2024-02-10 150.00")}));
}

} // namespace
} // namespace tavir::test
