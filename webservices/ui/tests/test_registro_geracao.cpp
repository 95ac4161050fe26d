// The recording of a concluded period over a real database: the generation rows and their
// chain, the signatures, the lock, the replacement on a second run and the all-or-nothing rule.

#include "webservices/tests/transmissao_teste.h"

#include "media/arquivo_gerado.h"
#include "webservices/ui/registro_geracao.h"

#include <QTemporaryDir>

using namespace tavir;
using namespace tavir::test;

namespace {

// Records a concluded period with gravaGeracoes and reads the tables back to see what was stored.
// The fixture stamps the stored rows with their checksums and supplies a two-state run list,
// matching signatures and version data. The list goes in with its capsule data and comes back with
// the generation codes, which the tests use to check the parent chain and the signature rows. A
// refused signature must leave the stored rows as they were.
class RegistroGeracao : public TransmissaoTeste
{
protected:
    void SetUp() override
    {
        TransmissaoTeste::SetUp();
        fixture->periodo({});
        // The stored rows stamped as the program writes them.
        TDM &dm = fixture->dm();
        // The taxpayer datasets are closed before the rows are stamped, and the check that follows
        // must pass before any test runs. cdsMovimento is then reopened so that it holds the
        // stamped rows and not the earlier ones.
        dm.cdsContribuinte.Close();
        dm.Contribuinte.sqlds.Close();
        dm.update_CheckReg();
        ASSERT_TRUE(dm.VerificaCheckReg(true));
        fixture->dm().cdsMovimento.Close();
        fixture->dm().cdsMovimento.Open();
        ASSERT_TRUE(pasta.isValid());
    }

    //! The list of the run: AL (own) then BA, with the capsule data the media code fills.
    std::unique_ptr<TArquivosGerados> lista(const QString &sufixo = s("1"))
    {
        auto l = std::make_unique<TArquivosGerados>();
        for (const char *uf : {"AL", "BA"}) {
            auto a = std::make_unique<TArquivoGerado>(s("C"), QLatin1String(uf), s(uf[0] == 'A' ? "N" : "S"),
                                                      s("DeSTDA_") + QLatin1String(uf), s("zet"), pasta.filePath(s("x.txt")),
                                                      QString(), QString(), TObrigatoriedadeValidacao::ovAll);
            a->setUF(QLatin1String(uf));
            // The suffix tells one run from another and the letter tells the states apart: run 1
            // gives A1B2C31A for AL and A1B2C31B for BA. The ZIP checksum below takes only the
            // suffix, so both states share it.
            a->setCRCArqTxt(s("A1B2C3") + sufixo + QLatin1Char(uf[0]));
            a->setCrcZipGerado(s("0F0E0D0") + sufixo);
            a->setLocalGeracao(pasta.path() + s("/"));
            a->setNomeArqCapsula(pasta.filePath(s("DeSTDA_") + QLatin1String(uf) + s(".zet")));
            a->setDataHoraGeracao(QDateTime(QDate(2024, 4, 2), QTime(10, 11, 12)));
            a->setProtocoloMidia(s("123456"));
            a->setReciboMidia(s("7890"));
            a->RegistrosIndice() << s("|0000|x|") << s("|B470|y|");
            l->addArquivoGerado(std::move(a));
        }
        return l;
    }
    std::vector<TDadosAssinaturaArquivo> assinaturas(const QString &cnpj)
    {
        // An empty cnpj stands for a signer identified by CPF alone.
        TDadosAssinaturaArquivo d{s("Assinante de Teste"), s("05/04/2024 08:09:10"), s("18739100960"), cnpj, QString(),
                                  s("0A1B"), s("HASH"), s("THUMB")};
        // One signature per entry of lista(), in the same order; they are equal because the tests
        // tell them apart by generation code.
        return {d, d};
    }
    QStringList geracoes()
    {
        return fixture->consulta(s("select UF || '|' || CODIGO_GERACAO_PAI || '|' || HASH_GERACAO || '|' || CRCZIPGERADO || '|' "
                                    "|| NOME_ARQUIVO from GERACAO where MOVIMENTO = 1 order by CODIGO_GERACAO"));
    }
    QString bloqueado()
    {
        return fixture->consulta(s("select coalesce(MOVIMENTO_BLOQUEADO, '') from MOVIMENTO where MOVIMENTO = 1")).value(0);
    }
    //! Every row of the tables the recording touches, but the key counters.
    QStringList estado()
    {
        // Lines from the three tables go into one list, so a single comparison before and after
        // shows a change in rows, lock or checksums.
        QStringList e;
        e << fixture->consulta(s("select CODIGO_GERACAO || '|' || UF || '|' || coalesce(HASH_GERACAO, '') || '|' || "
                                 "coalesce(CHECKREG, '') from GERACAO order by 1"));
        e << fixture->consulta(s("select ASSINATURA || '|' || CODIGO_GERACAO || '|' || coalesce(CPF, '') from ASSINATURA order by 1"));
        e << fixture->consulta(s("select MOVIMENTO || '|' || coalesce(MOVIMENTO_BLOQUEADO, '') || '|' || coalesce(CHECKREG, '') "
                                 "from MOVIMENTO order by 1"));
        return e;
    }
    QTemporaryDir pasta;
    // The version 1.2.3-4 is stored as 1234, with its punctuation removed.
    TVersoesGeracao versoes{s("TAVIR"), s("1.2.3-4"), s("2024.1")};
};

TEST_F(RegistroGeracao, GeracoesEncadeadasAssinadasEPeriodoBloqueado)
{
    auto l = lista();
    const auto a = assinaturas(s("52127646000138"));
    QString erro;
    ASSERT_TRUE(gravaGeracoes(fixture->dm(), *l, &a, versoes, erro)) << erro.toStdString();
    // The codes are assigned during the recording and handed back through the list entries.
    const int al = l->getItem(0)->CodigoGeracao(), ba = l->getItem(1)->CodigoGeracao();
    EXPECT_GT(al, 0);
    // AL comes first and has parent 0; BA carries AL's code as its parent, so the order of the
    // list forms the chain.
    EXPECT_EQ(fixture->consulta(s("select UF || '|' || CODIGO_GERACAO || '|' || CODIGO_GERACAO_PAI || '|' || HASH_GERACAO || '|' || "
                                  "CRCZIPGERADO || '|' || NOME_ARQUIVO || '|' || VERSAO_GERACAO || '|' || NOME_SOFTWARE "
                                  "from GERACAO where MOVIMENTO = 1 order by CODIGO_GERACAO")),
              (QStringList{QStringLiteral("AL|%1|0|A1B2C31A|0F0E0D01|DeSTDA_AL.zet|1234|TAVIR").arg(al),
                           QStringLiteral("BA|%1|%2|A1B2C31B|0F0E0D01|DeSTDA_BA.zet|1234|TAVIR").arg(ba).arg(al)}));
    // A filled CNPJ gives signature kind 2. The day comes first in the signer's date, so
    // 05/04/2024 is stored as 2024-04-05.
    EXPECT_EQ(fixture->consulta(s("select CODIGO_GERACAO || '|' || NOME_ASSINANTE || '|' || CPF || '|' || CNPJ || '|' || "
                                  "TIPO_ASSINATURA || '|' || DATAHORA_ASSINATURA from ASSINATURA order by CODIGO_GERACAO")),
              (QStringList{QStringLiteral("%1|Assinante de Teste|18739100960|52127646000138|2|2024-04-05 08:09:10.0000").arg(al),
                           QStringLiteral("%1|Assinante de Teste|18739100960|52127646000138|2|2024-04-05 08:09:10.0000").arg(ba)}));
    EXPECT_EQ(bloqueado(), s("S"));
    // The rows carry the checksums the transmission verifies.
    EXPECT_TRUE(fixture->dm().VerificaCheckReg(true));
}

TEST_F(RegistroGeracao, SemAssinaturaESegundaExecucaoSubstitui)
{
    auto l = lista();
    QString erro;
    // A null signature list is accepted: the two generations are written and ASSINATURA stays
    // empty.
    ASSERT_TRUE(gravaGeracoes(fixture->dm(), *l, nullptr, versoes, erro)) << erro.toStdString();
    EXPECT_TRUE(fixture->consulta(s("select count(*) from ASSINATURA")).value(0) == s("0"));
    ASSERT_EQ(fixture->consulta(s("select count(*) from GERACAO where MOVIMENTO = 1")).value(0), s("2"));

    // A CPF signer: kind 1; the earlier rows of both states are gone.
    auto l2 = lista(s("2"));
    const auto a = assinaturas(QString());
    ASSERT_TRUE(gravaGeracoes(fixture->dm(), *l2, &a, versoes, erro)) << erro.toStdString();
    // Only hashes with suffix 2 remain, so the second run replaced the rows and did not add to
    // them.
    EXPECT_EQ(fixture->consulta(s("select UF || '|' || HASH_GERACAO from GERACAO where MOVIMENTO = 1 order by CODIGO_GERACAO")),
              (QStringList{s("AL|A1B2C32A"), s("BA|A1B2C32B")}));
    EXPECT_EQ(fixture->consulta(s("select TIPO_ASSINATURA from ASSINATURA order by 1")), (QStringList{s("1"), s("1")}));
    EXPECT_TRUE(fixture->dm().VerificaCheckReg(true));
}

TEST_F(RegistroGeracao, AssinaturaRecusadaNadaFica)
{
    // An earlier run's rows must survive a failed one.
    auto l = lista();
    QString erro;
    ASSERT_TRUE(gravaGeracoes(fixture->dm(), *l, nullptr, versoes, erro));
    // The first run's lock is taken off, since a lock wrongly set by the failing run could not be
    // seen if it were already S.
    fixture->executa({s("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'N' where MOVIMENTO = 1")});
    const QStringList antes = estado();

    auto l2 = lista(s("2"));
    auto a = assinaturas(s("52127646000138"));
    // Longer than the column: the database refuses the second signature.
    a[1].CPF = QString(200, QLatin1Char('9'));
    // Only the second signature is unacceptable, so a valid first one must not be left behind
    // either.
    EXPECT_FALSE(gravaGeracoes(fixture->dm(), *l2, &a, versoes, erro));
    EXPECT_TRUE(erro.startsWith(s("Falha na criação do registro na tabela \"ASSINATURA\".\r\nErro: "))) << erro.toStdString();
    // The rows of the first run are back with the same codes, hashes and checksums, though a
    // successful run would have replaced them.
    EXPECT_EQ(estado(), antes);
    EXPECT_EQ(bloqueado(), s("N"));
}

} // namespace
