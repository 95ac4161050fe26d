// A generic edit form, offscreen, validating the item of an invoice being edited through the
// data module's validation context: it lists the critiques of the item's lines only.

#include "generation/tests/geracao_teste.h"

#include "database/datamodules/dm_manutencao.h"
#include "forms/framework/colecao_forms.h"
#include "forms/framework/frm_gen_form_man_edit.h"
#include "generation/contexto_validacao.h"
#include "platform/dataset/client_data_set.h"
#include "platform/ui/dialogos.h"
#include "rules/criticas_zet.h"
#include "rules/validador_zet.h"
#include "tools/testsupport/print_qt.h"

#include <QApplication>

namespace tavir::test {
namespace {

class FormularioValidacao : public Geracao
{
};

// The invoice's instalment and a participant carry values too long for their fields, as does the
// item typed in the form; only the item's critique is listed, though the validator found all three.
TEST_F(FormularioValidacao, SoAsCriticasDoItemEditado)
{
    const int m = importa(1, 2019, true);
    ASSERT_GT(m, 0);
    const QString seq = um(QStringLiteral("select min(T001_SEQUENCIAL) from T301_DOCNF where T000_MOVIMENTO = %1").arg(m));
    ASSERT_FALSE(seq.isEmpty());
    executa({QStringLiteral("update T303_DOCNFFATURAPARCELA set T303_NUM_PARC = 900 + T002_2_INCREMENTO where T000_MOVIMENTO = %1 "
                            "and T001_SEQUENCIAL = %2").arg(m).arg(seq),
             QStringLiteral("update T110_PARTICIPANTE set T110_COD_PAIS = 9876543 where T000_MOVIMENTO = %1").arg(m)});
    abre(m);
    auto *cv = dynamic_cast<TContextoValidacao *>(dm().ContextoValidacao);
    ASSERT_NE(cv, nullptr);
    cv->marcaAtualizacaoBloco0(s("cdsParticipante"));

    QStringList caixas;
    auto anterior = setRespondedorMensagens([&](const TPedidoMensagem &p) {
        caixas << p.texto;
        return TRespostaMensagem::Ok;
    });
    TDMManutencao manutencao(dm());
    TClientDataSet *docNF = manutencao.FindClientDataSet(s("cdsDocNF"));
    TClientDataSet *itens = manutencao.FindClientDataSet(s("cdsDocNFItem"));
    ASSERT_NE(docNF, nullptr);
    ASSERT_NE(itens, nullptr);
    docNF->ParamByName(s("T001_SEQUENCIAL")).setAsInteger(seq.toInt());
    docNF->Open();
    ASSERT_FALSE(docNF->IsEmpty());
    docNF->Edit();
    ASSERT_FALSE(itens->IsEmpty());
    itens->First();
    itens->Edit();
    itens->FieldByName(s("T309_NUM_ITEM")).setAsInteger(9876);

    {
        // The catalogue gives the form the data module, whose validation context it asks.
        TColecaoForms colecao;
        colecao.SetDM(&dm());
        TConfigForm entrada(&colecao);
        entrada.TiposRegistro = QStringList{s("C300")};
        TFrmGenFormManEdit form;
        form.setConfiguracoes(&entrada);
        form.ligaDataSet(itens);
        ambiente->consulta->fecharDataSets();
        EXPECT_FALSE(form.ValidaRegistroEmEdicao());
        // Every critique the validator found, by record, and those the page lists.
        QStringList encontradas;
        TCriticasZET &criticas = *form.Edicao.ValidadorZET->Criticas();
        for (int i = 0; i < criticas.Count(); ++i)
            encontradas << criticas.getItem(i)->IdRegistro().left(4);
        QStringList listadas;
        TClientDataSet &d = form.Edicao.dmCriticas;
        for (d.First(); !d.Eof(); d.Next())
            listadas << d.FieldByName(s("registro")).AsString();
        EXPECT_TRUE(encontradas.contains(s("C035"))) << encontradas.join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(encontradas.contains(s("0150"))) << encontradas.join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(listadas.contains(s("C300"))) << listadas.join(QLatin1Char(',')).toStdString();
        EXPECT_FALSE(listadas.contains(s("C035")));
        EXPECT_FALSE(listadas.contains(s("0150")));
        // The document's range holds the edited item's lines alone.
        const QStringList &linhas = cv->Registros;
        const QStringList doItem{s("C300"), s("C305"), s("C310"), s("C315"), s("C320"), s("C325")};
        ASSERT_GT(cv->NoRegistroInicioDoc, 0);
        ASSERT_GE(cv->NoRegistroFimDoc, cv->NoRegistroInicioDoc);
        EXPECT_TRUE(linhas.value(cv->NoRegistroInicioDoc - 1).startsWith(s("|C300|")));
        for (int n = cv->NoRegistroInicioDoc; n <= cv->NoRegistroFimDoc; ++n)
            EXPECT_TRUE(doItem.contains(linhas.value(n - 1).mid(1, 4))) << linhas.value(n - 1).toStdString();
        EXPECT_EQ(caixas.size(), 1);
        form.ligaDataSet(nullptr);
        form.setConfiguracoes(nullptr);
    }
    itens->Cancel();
    docNF->Cancel();
    setRespondedorMensagens(anterior);
}

} // namespace
} // namespace tavir::test
