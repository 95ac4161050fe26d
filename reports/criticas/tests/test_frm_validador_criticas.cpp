// The critique viewer over a layout's configuration errors and over the critiques the validator
// finds in a faulty record file.

#include "reports/criticas/frm_validador_criticas.h"

#include "layout/contexto_zet.h"
#include "reports/criticas/tests/arquivo_com_criticas.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace tavir::test {
namespace {

// `validador` already holds the critiques of a faulty file when a test body starts. Tests check
// the viewer inside the Executa hook, which stands in for showing the window.
class ViewerCriticas : public ArquivoComCriticas
{
protected:
    void SetUp() override
    {
        ArquivoComCriticas::SetUp();
        // A date that does not exist, a line that is no record and an id outside the layout.
        validaArquivo([](QStringList &c) {
            // A line starts with a bar, so splitting leaves an empty string at 0 and the record id
            // at 1; index 10 is thus field 10. value() gives an empty string on short lines, where
            // operator[] needs the index to exist.
            if (c.value(1) == s("C020") && c.value(8) == s("000000001"))
                c[10] = s("32132024");
            // One element joins to text without a bar, which makes it a line that is no record.
            if (c.value(1) == s("0990"))
                c = QStringList{s("lixo sem separador")};
            if (c.value(1) == s("H990"))
                c[1] = s("ZZZZ");
        });
    }
    // The hook outlives the test. Left in place, it would hold a lambda whose captured references
    // are gone.
    void TearDown() override { TfrmValidadorCriticas::Executa() = anterior; }

    QStringList cabecalhos(const TfrmValidadorCriticas &j) const
    {
        QStringList t;
        for (int c = 0; c < j.stgCriticasGen->columnCount(); ++c)
            t << j.stgCriticasGen->horizontalHeaderItem(c)->text();
        return t;
    }

    // Compares addresses, not contents, so two critiques with equal texts stay apart. The tests
    // use the index as the grid row; -1 means the critique is not in the list.
    int indice(const TCritica *c) const
    {
        for (int i = 0; i < validador.Criticas()->Count(); ++i)
            if (validador.Criticas()->getItem(i) == c)
                return i;
        return -1;
    }

    // A copy taken while the fixture is built, before a test can replace the hook.
    std::function<void(TfrmValidadorCriticas &)> anterior = TfrmValidadorCriticas::Executa();
};

TEST_F(ViewerCriticas, CriticasDoValidadorComALinhaDoArquivo)
{
    const TCriticasZET &l = *validador.Criticas();
    const TCritica *data = critica(s("C020"), s("DT_EMIS"));
    const TCritica *semCampo = critica(s("C001"), QString());
    ASSERT_TRUE(data && semCampo) << listaCriticas().toStdString();
    // The expectations below run only if the viewer calls the hook, so this flag catches a window
    // that was not shown.
    bool executou = false;
    TfrmValidadorCriticas::Executa() = [&](TfrmValidadorCriticas &j) {
        executou = true;
        EXPECT_EQ(j.windowTitle(), s("Criticas "));
        EXPECT_EQ(cabecalhos(j), QStringList({s("Linha"), s("Mensagem de Erro"), s("Registros"), s("Campo")}));
        // A failed ASSERT in here leaves the lambda only; the test goes on after
        // mostraCriticasValidador.
        ASSERT_EQ(j.stgCriticasGen->rowCount(), l.Count());
        EXPECT_FALSE(j.GrpLinhaArquivo->isHidden());
        EXPECT_EQ(j.lblCampoCritica->text(), s("Selecione uma crítica"));

        // A critique of a field: its line and field, the message, the line with the caret on the field.
        j.stgCriticasGen->setCurrentCell(indice(data), 1);
        EXPECT_EQ(j.GrpLinhaArquivo->title(), s("Arquivo: ") + arquivo);
        EXPECT_EQ(j.lblCampoCritica->text(), s("Linha: %1 Campo: DT_EMIS").arg(data->NumLinhaArquivo()));
        EXPECT_EQ(j.memDetalhes->toPlainText(), data->MensagemErro());
        // Critiques count file lines from 1 and the list from 0.
        const QString linha = linhas.value(qsizetype(data->NumLinhaArquivo()) - 1);
        EXPECT_EQ(j.reLinhaArquivo->toPlainText(), linha);
        // indexOf finds the bar before the value, and 1 more is its first character: in
        // "|C020|32132024|" the bar is at 5 and the caret belongs at 6.
        const qsizetype inicio = linha.indexOf(s("|32132024|")) + 1;
        EXPECT_EQ(j.reLinhaArquivo->textCursor().position(), inicio);
        EXPECT_TRUE(j.reLinhaArquivo->toHtml().contains(s("#ffff00")));

        // A critique without field shows its record.
        j.stgCriticasGen->setCurrentCell(indice(semCampo), 0);
        EXPECT_EQ(j.lblCampoCritica->text(), s("Linha: %1 Registro: C001").arg(semCampo->NumLinhaArquivo()));
        EXPECT_EQ(j.reLinhaArquivo->toPlainText(), s("|C001|0|"));
        // No field means nothing to highlight, so the yellow of the previous selection must be
        // gone too.
        EXPECT_FALSE(j.reLinhaArquivo->toHtml().contains(s("#ffff00")));
    };
    TfrmValidadorCriticas::mostraCriticasValidador(&validador);
    EXPECT_TRUE(executou);

    // The file gone: the line stays empty, the rest is shown.
    QFile::remove(arquivo);
    // Only the file is gone; no new validation ran, so `data` still points into the validator's
    // list.
    TfrmValidadorCriticas::Executa() = [&](TfrmValidadorCriticas &j) {
        j.stgCriticasGen->setCurrentCell(indice(data), 0);
        EXPECT_EQ(j.memDetalhes->toPlainText(), data->MensagemErro());
        EXPECT_TRUE(j.reLinhaArquivo->toPlainText().isEmpty());
    };
    TfrmValidadorCriticas::mostraCriticasValidador(&validador);
}

TEST_F(ViewerCriticas, ErrosDoContextoVemAntesDasCriticas)
{
    // Critiques must exist here, or the two rows expected below would not prove that context
    // errors displace them.
    ASSERT_GT(validador.Criticas()->Count(), 0);
    ctx.Erros().addCritica(ccExpressao, s("Expressão inválida: SUM(C020.VL_DOC"), s("regras.xml"));
    ctx.Erros().addCritica(ccArquivo, s("Tabela não encontrada"), s("tabelas.xml"));
    // Both entry points must show the same window for a layout with errors.
    for (const bool peloValidador : {true, false}) {
        SCOPED_TRACE(peloValidador ? "validator" : "context");
        bool executou = false;
        TfrmValidadorCriticas::Executa() = [&](TfrmValidadorCriticas &j) {
            executou = true;
            EXPECT_EQ(cabecalhos(j), QStringList({s("Contexto"), s("Mensagem")}));
            ASSERT_EQ(j.stgCriticasGen->rowCount(), 2);
            EXPECT_EQ(j.stgCriticasGen->item(1, 0)->text(), s("tabelas.xml"));
            EXPECT_TRUE(j.GrpLinhaArquivo->isHidden());
            // The first row is selected and its message shown.
            EXPECT_EQ(j.stgCriticasGen->currentRow(), 0);
            EXPECT_EQ(j.memDetalhes->toPlainText(), s("Expressão inválida: SUM(C020.VL_DOC"));
            j.stgCriticasGen->setCurrentCell(1, 0);
            EXPECT_EQ(j.memDetalhes->toPlainText(), s("Tabela não encontrada"));
        };
        if (peloValidador)
            TfrmValidadorCriticas::mostraCriticasValidador(&validador);
        else
            TfrmValidadorCriticas::mostraCriticasContexto(&ctx);
        EXPECT_TRUE(executou);
    }
}

} // namespace
} // namespace tavir::test
