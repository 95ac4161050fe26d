/*
 * Exercises both connection dialogs and the store behind them without opening a window. A function
 * given to setExecutaDialogoConexao takes the place of the modal loop: it receives the built
 * dialog, checks or fills it, presses its buttons and returns a result that the dialog code treats
 * as the user's answer. Several tests check the outcome both in the values handed back and in the
 * store file read afresh. The fixture deletes that file before each test and removes the
 * replacement afterwards, so no test depends on another.
 */
#include "database/dialogs/frm_conexoes.h"

#include "database/datamodules/dm_generico.h"

#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "tools/testsupport/print_qt.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace tavir;

namespace {

TDadosConexao conexao(const QString &nome, const QString &servidor, TTipoBanco tipo = TTipoBanco::tbFirebird)
{
    TDadosConexao d;
    d.Name = nome;
    d.TipoBanco = tipo;
    d.ServerName = servidor;
    d.DataBaseName = QStringLiteral("/dados/tavir.fdb");
    d.UserName = QStringLiteral("SYSDBA");
    // The password contains the connection's name, so a test can tell whose password came back and
    // can search the grid texts for the "senha-" prefix.
    d.Password = QStringLiteral("senha-") + nome;
    return d;
}

class Conexoes : public ::testing::Test
{
protected:
    void SetUp() override { QFile::remove(TConexoesArmazenadas::arquivoPadrao()); }
    // The replacement is program-wide and may capture a test's locals by reference, as happens
    // with vistos below, so it must not outlive the test.
    void TearDown() override { setExecutaDialogoConexao(nullptr); }

    static TConexoesArmazenadas gravadas()
    {
        // A new object loaded from the file sees what was really written, not what a dialog still
        // holds in memory.
        TConexoesArmazenadas c;
        c.carrega();
        return c;
    }

    //! The message of the error the confirmation raises, empty when it confirmed.
    static QString confirma(TfrmDadosConexao &d)
    {
        // Calls the handler directly instead of clicking the button, so the TavirError arrives
        // here and not in protegido.
        try {
            d.btnConfirmarClick();
            return {};
        } catch (const TavirError &e) {
            return e.message();
        }
    }
};

} // namespace

TEST_F(Conexoes, PrimeiroInicioPropoeABaseLocalEAGuardaAtiva)
{
    QStringList vistos;
    setExecutaDialogoConexao([&](QDialog &dlg) {
        auto *d = qobject_cast<TfrmDadosConexao *>(&dlg);
        EXPECT_NE(d, nullptr);
        // EXPECT_NE does not stop the test, and the fatal ASSERT macros cannot be used in a
        // function that returns int, so a wrong dialog type leaves by hand as Rejected.
        if (!d)
            return int(QDialog::Rejected);
        vistos << d->cbTipo->currentText() << d->edtNome->text() << d->edtServidor->text() << d->edtBanco->text();
        // The dialog is not shown, so isVisible() would be false for any field; isVisibleTo(d)
        // tells whether the field would appear along with the dialog.
        EXPECT_FALSE(d->edtUsuario->isVisibleTo(d)) << "a base local não pede usuário";
        EXPECT_EQ(d->lblServidor->text(), QStringLiteral("Diretorio da Base de Dados"));
        EXPECT_EQ(confirma(*d), QString());
        return d->result();
    });
    TDadosConexao escolhida;
    ASSERT_TRUE(TfrmConexoes::recuperaConexaoAtiva(escolhida));
    EXPECT_EQ(vistos, (QStringList{QStringLiteral("Local"), QStringLiteral("Local"), AppPaths::programDir(),
                                   QStringLiteral("TAVIR.fdb")}));
    const TConexoesArmazenadas c = gravadas();
    ASSERT_EQ(c.Linhas().size(), 1u);
    // The dialog code calls only armazena on this path, not marcaAtiva: storing the first
    // connection is enough to make it active.
    EXPECT_TRUE(c.Linhas()[0].Ativa);
    EXPECT_EQ(escolhida.Name, QStringLiteral("Local"));

    // The next start finds it active and asks nothing.
    setExecutaDialogoConexao([](QDialog &) {
        ADD_FAILURE() << "nenhum diálogo devia abrir";
        return int(QDialog::Rejected);
    });
    TDadosConexao denovo;
    EXPECT_TRUE(TfrmConexoes::recuperaConexaoAtiva(denovo));
    EXPECT_EQ(denovo.DataBaseName, escolhida.DataBaseName);
}

TEST_F(Conexoes, SemAtivaAListaAbreEAEscolhidaFicaAtiva)
{
    TConexoesArmazenadas c;
    c.armazena(conexao(QStringLiteral("Matriz"), QStringLiteral("srv1")));
    c.armazena(conexao(QStringLiteral("Filial"), QStringLiteral("srv2")));
    // Leaves both rows inactive, so recuperaConexaoAtiva goes past its first check and opens the
    // list instead of returning at once.
    c.marcaAtiva(QString());
    setExecutaDialogoConexao([](QDialog &dlg) {
        auto *l = qobject_cast<TfrmConexoes *>(&dlg);
        EXPECT_NE(l, nullptr);
        if (!l)
            return int(QDialog::Rejected);
        EXPECT_EQ(l->grdConexoes->rowCount(), 2);
        for (int i = 0; i < 2; ++i)
            EXPECT_FALSE(l->grdConexoes->item(i, 1)->text().contains(QStringLiteral("senha-"))) << "a descrição não mostra a senha";
        EXPECT_EQ(l->grdConexoes->item(1, 1)->text(), QStringLiteral("srv2:/dados/tavir.fdb SYSDBA"));
        // escolhida has no name yet, so the list opens on row 0. Último moves to row 1, Filial,
        // and Conectar copies that row and marks it active.
        l->btnUltimo->click();
        l->btnConectar->click();
        return l->result();
    });
    TDadosConexao escolhida;
    ASSERT_TRUE(TfrmConexoes::recuperaConexaoAtiva(escolhida));
    EXPECT_EQ(escolhida.Name, QStringLiteral("Filial"));
    EXPECT_EQ(escolhida.Password, QStringLiteral("senha-Filial"));
    const TConexoesArmazenadas g = gravadas();
    EXPECT_TRUE(g.Linhas()[std::size_t(g.localiza(QStringLiteral("Filial")))].Ativa);
    EXPECT_FALSE(g.Linhas()[std::size_t(g.localiza(QStringLiteral("Matriz")))].Ativa);
}

TEST_F(Conexoes, ListaPosicionaInsereEExclui)
{
    TfrmConexoes::armazenaConexao(conexao(QStringLiteral("Matriz"), QStringLiteral("srv1")));
    TfrmConexoes::armazenaConexao(conexao(QStringLiteral("Filial"), QStringLiteral("srv2")));
    TfrmConexoes lista;
    lista.carrega(QStringLiteral("FILIAL"));
    EXPECT_EQ(lista.linhaAtual(), 1) << "posiciona pelo nome sem distinguir maiúsculas";

    setExecutaDialogoConexao([](QDialog &dlg) {
        auto *d = qobject_cast<TfrmDadosConexao *>(&dlg);
        if (!d)
            return int(QDialog::Rejected);
        EXPECT_EQ(d->edtNome->text(), QString()) << "inserir começa vazio";
        d->mostra(conexao(QStringLiteral("Depósito"), QStringLiteral("srv0")));
        EXPECT_EQ(confirma(*d), QString());
        return d->result();
    });
    lista.btnInserir->click();
    EXPECT_EQ(lista.grdConexoes->rowCount(), 3);
    EXPECT_EQ(lista.grdConexoes->item(lista.linhaAtual(), 0)->text(), QStringLiteral("Depósito"));
    EXPECT_EQ(gravadas().Linhas().size(), 3u);

    // Each deletion must leave a valid current row, or the next click would do nothing and a row
    // would remain. Conectar is checked with 3, 2 and 1 rows left.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(lista.btnConectar->isEnabled());
        lista.btnExcluir->click();
    }
    EXPECT_EQ(lista.grdConexoes->rowCount(), 0);
    EXPECT_FALSE(lista.btnConectar->isEnabled()) << "sem linhas não há o que conectar";
    EXPECT_TRUE(gravadas().Linhas().empty());
}

TEST_F(Conexoes, DadosDaConexaoExigemOsCamposNaOrdem)
{
    // Each case fills the fields and then blanks the one named by branco; an empty mensagem means
    // that the confirmation must succeed. The local type accepts a blank user because that field
    // is hidden, and the last case blanks nothing.
    struct Caso
    {
        TTipoBanco tipo;
        const char16_t *branco;
        const char16_t *mensagem;
    };
    const Caso casos[] = {
        {TTipoBanco::tbGenerico, u"nome", u"Informe Nome da Conexão"},
        {TTipoBanco::tbGenerico, u"servidor", u"Informe Diretorio da Base de Dados"},
        {TTipoBanco::tbGenerico, u"banco", u"Informe Nome do Banco de Dados"},
        {TTipoBanco::tbGenerico, u"usuario", u""},
        {TTipoBanco::tbFirebird, u"servidor", u"Informe Nome do Servidor"},
        {TTipoBanco::tbFirebird, u"usuario", u"Informe Nome do Usuário"},
        {TTipoBanco::tbOracle, u"senha", u"Informe Senha do Usuário"},
        {TTipoBanco::tbMSSQL, u"", u""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(QString::fromUtf16(c.mensagem).toStdString());
        TfrmDadosConexao d;
        d.mostra(conexao(QStringLiteral("X"), QStringLiteral("srv"), c.tipo));
        const QString branco = QString::fromUtf16(c.branco);
        QLineEdit *campo = branco == u"nome"       ? d.edtNome
                           : branco == u"servidor" ? d.edtServidor
                           : branco == u"banco"    ? d.edtBanco
                           : branco == u"usuario"  ? d.edtUsuario
                           : branco == u"senha"    ? d.edtSenha
                                                   : nullptr;
        // Three spaces rather than an empty text, which covers the trimming in btnConfirmarClick.
        if (campo)
            campo->setText(QStringLiteral("   "));
        EXPECT_EQ(confirma(d), QString::fromUtf16(c.mensagem));
        EXPECT_EQ(d.result(), c.mensagem[0] ? int(QDialog::Rejected) : int(QDialog::Accepted));
        if (c.mensagem[0]) {
            // focusWidget() gives the last child that setFocus was called on, so the check works
            // without a visible window.
            EXPECT_EQ(d.focusWidget(), campo) << "o campo em branco recebe o foco";
        }
    }
}

TEST_F(Conexoes, TrocarOTipoAMaoAcertaUsuarioESenha)
{
    TfrmDadosConexao d;
    d.mostra(conexao(QStringLiteral("X"), QStringLiteral("srv"), TTipoBanco::tbOracle));
    EXPECT_EQ(d.edtUsuario->text(), QStringLiteral("SYSDBA")) << "mostrar não mexe no usuário";
    // setCurrentIndex does not emit activated, so the signal is sent by hand to act as the user's
    // choice. Index 3 is Firebird in kTipos.
    d.cbTipo->setCurrentIndex(3);
    emit d.cbTipo->activated(3);
    EXPECT_EQ(d.tipo(), TTipoBanco::tbFirebird);
    // mostra had put "SYSDBA" in the field; the lower-case value shows that the loaded credentials
    // replaced it.
    EXPECT_EQ(d.edtUsuario->text(), QStringLiteral("sysdba"));
    EXPECT_FALSE(d.edtSenha->text().isEmpty());
    EXPECT_EQ(d.edtSenha->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.lblServidor->text(), QStringLiteral("Nome do Servidor"));
    d.cbTipo->setCurrentIndex(2);
    emit d.cbTipo->activated(2);
    EXPECT_EQ(d.edtUsuario->text(), QString());
    EXPECT_EQ(d.edtSenha->text(), QString());
    EXPECT_EQ(d.dados().TipoBanco, TTipoBanco::tbOracle);

    // Access is not offered: it shows as local.
    d.mostra(conexao(QStringLiteral("Y"), QStringLiteral("srv"), TTipoBanco::tbAccess));
    EXPECT_EQ(d.cbTipo->currentText(), QStringLiteral("Local"));
    EXPECT_EQ(d.cbTipo->count(), 4);
}

TEST_F(Conexoes, ModuloDeDadosGenericoUsaOsDialogos)
{
    TDMGenerico dm;
    ligaDialogosConexao(dm);
    ASSERT_TRUE(dm.OnRecuperaConexaoAtiva && dm.OnMostraConexoes && dm.OnArmazenaConexao);
    dm.OnArmazenaConexao(conexao(QStringLiteral("Matriz"), QStringLiteral("srv1")));
    TDadosConexao ativa;
    // No replacement is set at this point, so the stored connection must already be active;
    // otherwise a real modal dialog would open and wait.
    EXPECT_TRUE(dm.OnRecuperaConexaoAtiva(ativa));
    EXPECT_EQ(ativa.Name, QStringLiteral("Matriz"));
    setExecutaDialogoConexao([](QDialog &) { return int(QDialog::Rejected); });
    EXPECT_FALSE(dm.OnMostraConexoes(ativa)) << "Sair devolve falso";
}
