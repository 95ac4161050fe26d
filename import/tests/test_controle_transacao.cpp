#include "import/controle_transacao.h"
#include "import/tests/importacao_teste.h"
#include "platform/firebird/fb_error.h"
#include "tools/testsupport/texto_teste.h"

using namespace tavir;
using test::Importacao;

// Counted statements stay invisible to a second attachment until the commit point: 15001 counts
// leave the transaction open, the 15002nd commits them, begins a new transaction and counts
// itself in it. Starting again inside a transaction changes nothing; committing without one only
// resets the counter; the controller's end rolls back what it holds; one controller per connection.
TEST_F(Importacao, TransactionCommitsAfterMoreThan15000CountedStatements)
{
    criaBanco();
    executa(s("create table CONTAGEM (N integer)"));
    TControleTransacao transacao(conexao);
    EXPECT_THROW(TControleTransacao outro(conexao), EDatabaseError);
    transacao.commitTransaction();
    EXPECT_EQ(transacao.Qtd(), 0);
    transacao.startTransaction();
    FbStatement insere(conexao.currentTransaction(), s("insert into CONTAGEM (N) values (:N)"));
    const auto conta = [&] { return coluna(s("select count(*) from CONTAGEM")).value(0).toInt(); };
    for (int i = 1; i <= TControleTransacao::kLimiteComandos + 1; ++i) {
        transacao.executeTransaction();
        insere.setParameter(0, i);
        insere.execute(conexao.currentTransaction());
    }
    EXPECT_EQ(transacao.Qtd(), 15001);
    EXPECT_TRUE(transacao.EmTransacao());
    EXPECT_EQ(conta(), 0);
    transacao.startTransaction();
    EXPECT_EQ(transacao.Qtd(), 15001);

    transacao.executeTransaction();
    EXPECT_EQ(transacao.Qtd(), 1);
    EXPECT_EQ(conta(), 15001);
    insere.setParameter(0, 15002);
    insere.execute(conexao.currentTransaction());
    EXPECT_EQ(conta(), 15001);
    transacao.commitTransaction();
    EXPECT_EQ(conta(), 15002);
    EXPECT_FALSE(transacao.EmTransacao());

    // A transaction the controller did not begin is not its to end, and it begins none beside it.
    {
        FbTransaction alheia(conexao.attachment());
        transacao.startTransaction();
        EXPECT_FALSE(transacao.EmTransacao());
        alheia.execute(s("insert into CONTAGEM (N) values (0)"));
        transacao.commitTransaction();
        EXPECT_TRUE(alheia.isActive());
        alheia.rollback();
    }
    EXPECT_EQ(conta(), 15002);

    {
        TControleTransacao *fim = nullptr;
        TSQLConnection segunda;
        segunda.Params = conexao.Params;
        segunda.Open();
        fim = new TControleTransacao(segunda);
        fim->startTransaction();
        segunda.currentTransaction().execute(s("insert into CONTAGEM (N) values (-1)"));
        delete fim;
        EXPECT_FALSE(segunda.InTransaction());
    }
    EXPECT_EQ(conta(), 15002);
    transacao.desabilitaIndicesAplicacao();
    transacao.habilitaIndicesAplicacao();
    EXPECT_EQ(coluna(s("select count(*) from rdb$indices where rdb$index_inactive = 1")), QStringList{s("0")});
}
