// The decisions of a period's conclusion: the states written, the own state's mechanism from
// config_uf.ini over a real period, the notice, when to sign without asking, and the check that
// the signing left the text files as written.

#include "webservices/tests/transmissao_teste.h"

#include "media/arquivo_gerado.h"
#include "platform/ui/dialogos.h"
#include "util/checksum.h"
#include "webservices/ui/parametros_assinatura.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

using namespace tavir;
using namespace tavir::test;

namespace {

// Checks the decisions taken before a period is signed, first on hand-made values and then on a
// real period. The rows of the state list become an SQL filter and two flags, which together with
// the own state's mechanism form a TParametrosAssinatura; that structure then decides whether to
// sign without asking. The digests of the generated texts form a separate pair of calls:
// registraResumosTexto records them before the signing and textosInalterados compares them
// afterwards, so the order matters. The period tests also capture message boxes, to show when the
// settings cannot be read.
TEST(ParametrosAssinatura, FiltroDosEstados)
{
    struct Caso
    {
        const char *nome;
        std::vector<TLinhaUFAssinatura> linhas;
        bool aberta;
        QString filtro;
        bool temSubstituta, apenasOrigem;
    };
    const QString dt = s("05/04/2024 08:10:11");
    // A row holds the state, the sign mark and the transmission date. It enters the filter when
    // the mark is S or the date is blank, so BA with N and a date stays out while SE with N and
    // only spaces as date goes in. temSubstituta depends on a second state being listed, not on
    // its being written, hence true even when the filter is empty. An empty filter gives
    // apenasOrigem.
    const std::vector<Caso> casos = {
        {"lista fechada", {}, false, QString(), false, true},
        {"só a origem", {{s("AL"), s("S"), QString()}}, true, s("T121_UF = 'AL'"), false, false},
        {"origem e substituta pendente",
         {{s("AL "), s("S"), QString()}, {s("BA"), s("N"), QString()}},
         true,
         s("T121_UF = 'AL' OR T121_UF = 'BA'"),
         true,
         false},
        {"substituta transmitida fica de fora",
         {{s("AL"), s("S"), QString()}, {s("BA"), s("N"), dt}, {s("SE"), s("N"), s("  ")}},
         true,
         s("T121_UF = 'AL' OR T121_UF = 'SE'"),
         true,
         false},
        {"transmitida marcada para reassinar",
         {{s("AL"), s("S"), QString()}, {s("BA"), s("S"), dt}},
         true,
         s("T121_UF = 'AL' OR T121_UF = 'BA'"),
         true,
         false},
        {"nada a escrever: apenas a origem",
         {{s("AL"), s("N"), dt}, {s("BA"), s("N"), dt}},
         true,
         QString(),
         true,
         true},
        {"aspas no estado não escapam do texto", {{s("A'L"), s("S"), QString()}}, true, s("T121_UF = 'A''L'"), false, false},
    };
    for (const Caso &c : casos) {
        TParametrosAssinatura p;
        // The structure may be reused, so old text is planted to prove that the filter is
        // replaced, also when the new one is empty.
        p.FiltroUF = s("resto de uma execução anterior");
        preencheFiltroUF(p, c.linhas, c.aberta);
        EXPECT_EQ(p.FiltroUF, c.filtro) << c.nome;
        EXPECT_EQ(p.TEmIESubstituta, c.temSubstituta) << c.nome;
        EXPECT_EQ(p.ApenasOrigem, c.apenasOrigem) << c.nome;
    }
}

TEST(ParametrosAssinatura, QuandoAssinaSemPerguntar)
{
    struct Caso
    {
        const char *mecanismo;
        bool temSubstituta, semPerguntar;
    };
    // The mechanism C is enough by itself, whatever its case or surrounding spaces. With any other
    // letter, a substitute registration decides: L alone gives false, L with a substitute gives
    // true.
    for (const Caso &c : {Caso{"C", false, true}, Caso{"c", false, true}, Caso{" C ", false, true}, Caso{"L", false, false},
                          Caso{"", false, false}, Caso{"L", true, true}, Caso{"W", true, true}}) {
        TParametrosAssinatura p;
        p.TipoAutenticacaoOrigem = QString::fromUtf8(c.mecanismo);
        p.TEmIESubstituta = c.temSubstituta;
        EXPECT_EQ(assinaSemPerguntar(p), c.semPerguntar) << c.mecanismo << ' ' << c.temSubstituta;
    }
}

TEST(ParametrosAssinatura, AvisoComCincoOuQuatroPassos)
{
    const QString cinco = textoAvisoConclusao(s("TAVIR"), false);
    const QStringList l5 = cinco.split(s("\n\r"));
    // The pieces are a heading and five steps, separated by \n\r in that order, so splitting gives
    // six.
    ASSERT_EQ(l5.size(), 6);
    EXPECT_EQ(l5[0], s("O TAVIR vai iniciar a conclusão do(s) documento(s) acima, o que consiste em:"));
    EXPECT_TRUE(l5[1].startsWith(s("1. Gravar em um arquivo-texto os dados registrados pelo contribuinte;")));
    EXPECT_TRUE(l5[5].startsWith(s("5. Compactar o arquivo com uma segunda camada de criptografia.")));
    // The steps are padded to one common length, which keeps them aligned in the notice; a changed
    // step text must keep that length.
    for (int i = 2; i <= 5; ++i)
        EXPECT_EQ(l5[i].size(), l5[1].size()) << i;

    // With true the step that writes the text file is dropped and the rest are renumbered, so
    // signing moves to number 1 and five pieces remain.
    const QStringList l4 = textoAvisoConclusao(s("OUTRO"), true).split(s("\n\r"));
    ASSERT_EQ(l4.size(), 5);
    EXPECT_TRUE(l4[0].startsWith(s("O OUTRO vai")));
    EXPECT_TRUE(l4[1].startsWith(s("1. Assinar digitalmente o arquivo;")));
    EXPECT_TRUE(l4[4].startsWith(s("4. Compactar o arquivo")));
    EXPECT_FALSE(l4.join(QString()).contains(s("Gravar em um arquivo-texto")));
}

TEST(ParametrosAssinatura, TextoAlteradoPelaAssinaturaEhPercebido)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TArquivosGerados lista;
    QStringList textos;
    for (const char *uf : {"AL", "BA"}) {
        const QString txt = dir.filePath(s("DeSTDA_") + QLatin1String(uf) + s(".txt"));
        gravaArquivo(txt, "|0000|" + QByteArray(uf) + "|\r\n|9999|2|\r\n");
        textos << txt;
        // The list takes ownership of the entry; the path is kept in textos so that the test can
        // rewrite the file later.
        lista.addArquivoGerado(std::make_unique<TArquivoGerado>(s("C"), QLatin1String(uf), s("N"), s("DeSTDA_") + QLatin1String(uf),
                                                                s("zet"), txt, QString(), QString(),
                                                                TObrigatoriedadeValidacao::ovAll));
    }
    // A file whose text is gone keeps what it had.
    lista.addArquivoGerado(std::make_unique<TArquivoGerado>(s("C"), s("SE"), s("N"), s("DeSTDA_SE"), s("zet"),
                                                            dir.filePath(s("nao_existe.txt")), QString(), QString(),
                                                            TObrigatoriedadeValidacao::ovAll));
    // A marker value shows whether registraResumosTexto touches an entry whose file cannot be
    // read.
    lista.getItem(2)->setCRCArqTxt(s("ANTERIOR"));

    TChecksum ck;
    registraResumosTexto(lista, ck);
    for (int i = 0; i < 2; ++i) {
        const TArquivoGerado &a = *lista.getItem(i);
        const QByteArray bytes = leArquivo(textos[i]);
        // Latin-1 turns each byte into one character, so the checksum covers the file's exact
        // bytes.
        EXPECT_EQ(a.CRCArqTxt(), ck.CRCString(QString::fromLatin1(bytes))) << i;
        // The receipt holds the MD5 of the same bytes in upper-case hexadecimal; a lower-case
        // digest would not compare equal.
        EXPECT_EQ(a.ReciboCapsulaZET().valor(TReciboCapsulaTAVIR::Arquivo_Hash),
                  QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper()))
            << i;
    }
    EXPECT_EQ(lista.getItem(2)->CRCArqTxt(), s("ANTERIOR"));
    // The third entry is pointed at the first text with its checksum. Otherwise its missing file
    // would make textosInalterados false and hide what the next checks are about.
    lista.getItem(2)->setNomeArqTxt(textos[0]);
    lista.getItem(2)->setCRCArqTxt(lista.getItem(0)->CRCArqTxt());

    EXPECT_TRUE(textosInalterados(lista, ck));
    // The signer rewrote the second text: same size, one character changed.
    gravaArquivo(textos[1], "|0000|BB|\r\n|9999|2|\r\n");
    // BA became BB, so the size is unchanged and only the content can reveal it.
    EXPECT_FALSE(textosInalterados(lista, ck));
    // A text removed by the signing also counts as changed.
    gravaArquivo(textos[1], "|0000|BA|\r\n|9999|2|\r\n");
    // Writing the original bytes back must give true again; then the removal below is the only
    // cause of the last result.
    ASSERT_TRUE(textosInalterados(lista, ck));
    QFile::remove(textos[0]);
    EXPECT_FALSE(textosInalterados(lista, ck));
}

// Adds to the base fixture a responder that records the boxes and answers Ok, and a helper that
// opens the list of substitute states.
class ParametrosAssinaturaPeriodo : public TransmissaoTeste
{
protected:
    void SetUp() override
    {
        TransmissaoTeste::SetUp();
        m_respondedor = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.texto;
            return TRespostaMensagem::Ok;
        });
    }
    void TearDown() override
    {
        setRespondedorMensagens(m_respondedor);
        TransmissaoTeste::TearDown();
    }
    void abreSubstitutas()
    {
        TClientDataSet &l = fixture->consultas().cdsMovimentoSubstituto;
        // The list is closed before its parameters are set, so that Open runs the query again and
        // sees rows inserted since the last time.
        l.Close();
        for (int i = 0; i < l.Params().Count(); ++i)
            l.Params().Items(i).setValue(FbValue(1));
        l.Open();
    }
    TRespondedorMensagens m_respondedor;
    QStringList caixas;
};

TEST_F(ParametrosAssinaturaPeriodo, EstadosDaListaEMecanismoDaOrigem)
{
    fixture->periodo({});
    abreSubstitutas();
    TParametrosAssinatura p;
    ASSERT_TRUE(preencheParametrosAssinatura(fixture->dm(), fixture->consultas(), p));
    EXPECT_EQ(p.FiltroUF, s("T121_UF = 'AL' OR T121_UF = 'BA'"));
    EXPECT_TRUE(p.TEmIESubstituta);
    EXPECT_FALSE(p.ApenasOrigem);
    EXPECT_EQ(p.TipoAutenticacaoOrigem, s("C"));
    EXPECT_TRUE(caixas.isEmpty());

    // BA transmitted: left out unless ticked again.
    const int g = fixture->geracao(1, s("BA"), 0, gera(true, s("DeSTDA_BA")), QString());
    fixture->executa({QStringLiteral("insert into TRANSMISSAO (CODIGO_TRANSMISSAO, CODIGO_GERACAO, DATAHORA_TRANSMISSAO) "
                                     "values (900, %1, '2024-04-05 08:10:11')")
                          .arg(g)});
    // Without this reopening the list would still hold BA as not transmitted.
    abreSubstitutas();
    ASSERT_TRUE(preencheParametrosAssinatura(fixture->dm(), fixture->consultas(), p));
    EXPECT_EQ(p.FiltroUF, s("T121_UF = 'AL'"));
    // BA is out of the filter but still in the list, so the flag stays true.
    EXPECT_TRUE(p.TEmIESubstituta);

    TClientDataSet &l = fixture->consultas().cdsMovimentoSubstituto;
    // The tick goes to the last row, and the next line proves that this is BA before it is edited.
    // The value is trimmed because the column may come padded.
    l.Last();
    ASSERT_EQ(l.FieldByName(s("T121_UF")).AsString().trimmed(), s("BA"));
    l.Edit();
    l.FieldByName(s("CHECKASSINAR")).setAsString(s("S"));
    l.Post();
    // The list is not reopened after Post: the mark is read from the open dataset, and it
    // outweighs the transmission date.
    ASSERT_TRUE(preencheParametrosAssinatura(fixture->dm(), fixture->consultas(), p));
    EXPECT_EQ(p.FiltroUF, s("T121_UF = 'AL' OR T121_UF = 'BA'"));
}

TEST_F(ParametrosAssinaturaPeriodo, SemConfiguracaoDosEstadosNaoProssegue)
{
    fixture->periodo({});
    fixture->consultas().cdsMovimentoSubstituto.Close();
    QFile::remove(AppPaths::userDataDir() + s("/config_uf.ini"));
    TParametrosAssinatura p;
    // A leftover C would make assinaSemPerguntar answer true, so a failed reading must clear it.
    p.TipoAutenticacaoOrigem = s("C");
    EXPECT_FALSE(preencheParametrosAssinatura(fixture->dm(), fixture->consultas(), p));
    EXPECT_EQ(caixas, QStringList{s("Erros ao resgatar valor do arquivo config_uf.ini.")});
    EXPECT_TRUE(p.TipoAutenticacaoOrigem.isEmpty());
    // The list closed: only the own state.
    EXPECT_FALSE(p.TEmIESubstituta);
    EXPECT_TRUE(p.ApenasOrigem);
}

} // namespace
