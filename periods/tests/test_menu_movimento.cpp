/*
 * Tests three sets of rules on plain values, without a period engine or a database. The menu tests
 * turn a set of facts about the open or selected period into button states, captions and hints.
 * The profile tests reduce profile letters to one resulting letter and list the obligations to
 * offer for them. The last group picks the profile row that covers a range of dates, converts
 * letters to and from the two numeric forms, and recognises placeholder state inscriptions.
 */
#include "periods/menu_movimento.h"
#include "periods/operacoes_movimento.h"
#include "periods/perfis_contribuinte.h"

#include <gtest/gtest.h>

using namespace tavir;

namespace {

TEST(MenuMovimento, SemMovimentoAberto)
{
    // Empty braces leave the facts at their defaults, which stand for no open period.
    const TEstadoMenuMovimento e = AtualizarMenuPeloMovimento({});
    // What is enabled without a period are the ways to start, import or copy one; the second list
    // works on an open period and stays off. The button's name is streamed so that a failure tells
    // which one it was.
    for (const char *n : {"btnNovaEscrituracao", "btnImportarArquivos", "btnImportarArquivo", "btnLerArquivoZET", "btnCopia",
                          "btnMigracao", "btnCarregarArqTXT"})
        EXPECT_TRUE(e.botao(QLatin1String(n)).Enabled) << n;
    for (const char *n : {"btnIdentificacao", "btnExportar", "btnAtualizarTabelas", "actAcoes_Assinar", "btnTransmitir", "btnRecibo",
                          "btnCalculosAutomaticos", "btnTabelas", "actAcoes_Validar"})
        EXPECT_FALSE(e.botao(QLatin1String(n)).Enabled) << n;
    EXPECT_EQ(e.botao(QStringLiteral("btnAbrirFecharArquivo")).Caption, QStringLiteral("&Abrir Documento"));
    EXPECT_EQ(e.botao(QStringLiteral("btnAbrirMovimento")).Caption, QStringLiteral("&Abrir"));
    EXPECT_EQ(e.botao(QStringLiteral("btnAbrirMovimento")).LargeImageIndex, 0);
    EXPECT_EQ(e.botao(QStringLiteral("btnImportarArquivos")).Hint, QStringLiteral("importar TXT/importar Prumo"));
}

// Each case checks one button against one set of facts. The sets are copies of an earlier one with
// a field or two changed, so a wrong result points to the field that differs.
TEST(MenuMovimento, ComMovimentoAbertoPorEstado)
{
    struct Caso
    {
        const char *nome;
        TFatosMenuMovimento fatos;
        const char *botao;
        bool habilitado;
    };
    // The base is an open, unblocked period of obligation D that has GIAM information; the sets
    // below derive from it directly or through another copy.
    TFatosMenuMovimento aberto;
    aberto.MovAberto = true;
    aberto.Obrigatoriedade = QStringLiteral("D");
    aberto.PossuiInfoGiam = QStringLiteral("S");
    TFatosMenuMovimento bloqueado = aberto;
    bloqueado.Bloqueado = true;
    // Copied from the blocked set, so the missing GIAM information is the only difference that can
    // turn transmission off.
    TFatosMenuMovimento semGiam = bloqueado;
    semGiam.PossuiInfoGiam = QStringLiteral("N");
    TFatosMenuMovimento giam = bloqueado;
    giam.Obrigatoriedade = QStringLiteral("E");
    // Both facts are set here and neither in the plain blocked set, which serves as the opposite
    // case for btnGerarRUX.
    TFatosMenuMovimento rux = bloqueado;
    rux.TransmiteRUX = true;
    rux.MovimentoDaUFOrigem = true;
    TFatosMenuMovimento inventario = aberto;
    inventario.Obrigatoriedade = QStringLiteral("P");
    // Only MovAberto differs from the open inventory, and that reverses btnCarregarArqTXT: off
    // while the inventory is open, on once it is closed.
    TFatosMenuMovimento inventarioFechado = inventario;
    inventarioFechado.MovAberto = false;
    TFatosMenuMovimento lmc = aberto;
    lmc.Obrigatoriedade = QStringLiteral("M");
    TFatosMenuMovimento gerado = aberto;
    gerado.Gerado = true;
    TFatosMenuMovimento gnre = bloqueado;
    gnre.GnrePermitida = true;
    TFatosMenuMovimento assinado = aberto;
    assinado.SelecionadoAssinado = true;
    // A selected period that is signed offers the GIAM insertion only as long as it has no GIAM
    // information yet.
    TFatosMenuMovimento assinadoGiam = assinado;
    assinadoGiam.SelecionadoPossuiInfoGiam = QStringLiteral("S");
    // Transmission shows how the facts combine. The open period is refused for not being blocked,
    // the blocked one with D and GIAM information passes, and from there either losing the GIAM
    // information or changing the obligation to E turns the button off again.
    const Caso casos[] = {
        {"aberto: dados e assinatura", aberto, "btnCarregarArqDoc", true},
        {"aberto: assinar", aberto, "actAcoes_Assinar", true},
        {"aberto: calculos", aberto, "btnCalculosAutomaticos", true},
        {"aberto: sem novo", aberto, "btnNovaEscrituracao", false},
        {"aberto sem bloqueio nao transmite", aberto, "btnTransmitir", false},
        {"bloqueado: sem carga", bloqueado, "btnCarregarArqDoc", false},
        {"bloqueado: sem assinar", bloqueado, "actAcoes_Assinar", false},
        {"bloqueado: sem TXT", bloqueado, "btnCarregarArqTXT", false},
        {"bloqueado: transmite", bloqueado, "btnTransmitir", true},
        {"D sem GIAM nao transmite", semGiam, "btnTransmitir", false},
        {"GIAM nao transmite", giam, "btnTransmitir", false},
        {"RUX so pela UF de origem", rux, "btnGerarRUX", true},
        {"RUX exige o mecanismo", bloqueado, "btnGerarRUX", false},
        {"inventario aberto sem TXT", inventario, "btnCarregarArqTXT", false},
        {"inventario fechado carrega TXT", inventarioFechado, "btnCarregarArqTXT", true},
        {"LMC sem TXT", lmc, "btnCarregarArqTXT", false},
        {"recibo so transmitido", gerado, "btnRecibo", false},
        {"recibo de assinatura gerado", gerado, "btnReciboAssinatura", true},
        {"GNRE", gnre, "btnGerarGNRE", true},
        {"GNRE nao permitida", bloqueado, "btnGerarGNRE", false},
        {"inserir GIAM assinado", assinado, "btninserirghcms", true},
        {"inserir GIAM ja com GIAM", assinadoGiam, "btninserirghcms", false},
        {"nunca", aberto, "btnRelatorio", false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(AtualizarMenuPeloMovimento(c.fatos).botao(QLatin1String(c.botao)).Enabled, c.habilitado);
    }
    // podeTransmitir has to agree with btnTransmitir, which the table shows on for the blocked set
    // and off for the one without GIAM information.
    EXPECT_TRUE(AtualizarMenuPeloMovimento(bloqueado).podeTransmitir);
    EXPECT_FALSE(AtualizarMenuPeloMovimento(semGiam).podeTransmitir);
    const TEstadoMenuMovimento e = AtualizarMenuPeloMovimento(aberto);
    EXPECT_EQ(e.botao(QStringLiteral("btnAbrirFecharArquivo")).Caption, QStringLiteral("&Fechar Documento"));
    EXPECT_EQ(e.botao(QStringLiteral("btnAbrirMovimento")).Hint, QStringLiteral("Fechar documento"));
    // The icon changes along with the caption: index 0 without an open period, index 2 with one.
    EXPECT_EQ(e.botao(QStringLiteral("btnAbrirMovimento")).LargeImageIndex, 2);
    EXPECT_EQ(e.botao(QStringLiteral("btnAdicionarArquivo")).Hint, QStringLiteral("TXT/Prumo/NF-e/CT-e"));

    // "Gerar GNRE" left off because the substitute states' guides come from their own portals
    // says so in its hint.
    TFatosMenuMovimento portal = bloqueado;
    portal.UfsGuiaNoPortal = {QStringLiteral("RJ"), QStringLiteral("SP")};
    TFatosMenuMovimento soSP = bloqueado;
    soSP.UfsGuiaNoPortal = {QStringLiteral("SP")};
    // When some guide can still be issued, the button is on and keeps its usual hint, even though
    // RJ and SP remain in the list.
    TFatosMenuMovimento portalComOutras = portal;
    portalComOutras.GnrePermitida = true;
    // The hint names the states joined by "e", as in "RJ e SP". With no state in the list, a
    // disabled button keeps the ordinary hint, so being disabled is not enough to bring up the
    // portal text.
    const struct
    {
        const char *nome;
        TFatosMenuMovimento fatos;
        bool habilitado;
        QString hint;
    } hints[] = {
        {"RJ e SP", portal, false,
         QStringLiteral("As guias de RJ e SP não são geradas pelo TAVIR: emita-as no portal da Secretaria da Fazenda do Estado.")},
        {"so SP", soSP, false, QStringLiteral("As guias de SP não são geradas pelo TAVIR: emita-as no portal da Secretaria da Fazenda do Estado.")},
        {"com outras UFs", portalComOutras, true, QStringLiteral("Gerar GNRE")},
        {"sem substitutas", bloqueado, false, QStringLiteral("Gerar GNRE")},
    };
    for (const auto &h : hints) {
        SCOPED_TRACE(h.nome);
        const TEstadoBotao b = AtualizarMenuPeloMovimento(h.fatos).botao(QStringLiteral("btnGerarGNRE"));
        EXPECT_EQ(b.Enabled, h.habilitado);
        EXPECT_EQ(b.Hint, h.hint);
    }
}

TEST(PerfilMovimento, PerfilResultanteEObrigatoriedadesOferecidas)
{
    // In these pairs h wins over g and i, g wins over f, and f wins over i. An empty or unknown
    // profile gives f.
    const std::pair<const char16_t *, const char16_t *> resultantes[] = {
        {u"fg", u"g"}, {u"", u"f"}, {u"hi", u"h"}, {u"fi", u"f"}, {u"i", u"i"}, {u"gh", u"h"}, {u"x", u"f"}};
    for (const auto &[perfis, esperado] : resultantes)
        EXPECT_EQ(TOperacoesMovimento::calculaPerfilResultante(QString::fromUtf16(perfis)), QString::fromUtf16(esperado));

    // Joins the codes in the order offered, so the comparison below checks the order as well as
    // the choice.
    const auto codigos = [](const std::vector<TObrigatoriedadeOferecida> &l) {
        QString s;
        for (const TObrigatoriedadeOferecida &o : l)
            s += o.codigo;
        return s;
    };
    // In these fields 0 admits a book and 1 does not. With profile fi, PRF_RIDF 0 and PRF_RV 0
    // give O and N, while the 1 in PRF_LMC and PRF_RI keeps M and P out: the expected ON.
    TAdmissaoPerfil livros;
    livros.PRF_RIDF = 0;
    livros.PRF_LMC = 1;
    livros.PRF_RV = 0;
    livros.PRF_RI = 1;
    // Left at its defaults, it admits none of the optional books.
    TAdmissaoPerfil nada;
    TAdmissaoPerfil iss;
    iss.IND_ISS = 0;
    iss.IND_RI = 0;
    struct Caso
    {
        const char16_t *perfis;
        bool importacao;
        TAdmissaoPerfil admissao;
        const char16_t *esperado;
    };
    // Importing does not look at the admissions here: fi gets DEMOPN with nothing admitted, while
    // f alone without importing gets an empty list. The ISS admission also depends on the letters:
    // i gives BP, but hi gives only G.
    const Caso casos[] = {
        {u"fi", false, livros, u"ON"},  {u"fi", true, nada, u"DEMOPN"}, {u"f", false, nada, u""},    {u"g", true, nada, u"DMOPQ"},
        {u"h", false, nada, u"S"},      {u"hi", false, iss, u"G"},      {u"hi", true, nada, u"GKNO"}, {u"i", false, iss, u"BP"},
        {u"", true, nada, u""},         {u"gh", false, nada, u"S"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(QString::fromUtf16(c.perfis).toStdString() + (c.importacao ? " importando" : ""));
        EXPECT_EQ(codigos(TOperacoesMovimento::obrigatoriedadesDoPerfil(QString::fromUtf16(c.perfis), c.importacao, c.admissao)),
                  QString::fromUtf16(c.esperado));
    }
    // The table compares codes only; this checks a whole entry, with its code, description and
    // short name.
    const auto s = TOperacoesMovimento::obrigatoriedadesDoPerfil(QStringLiteral("h"), false, nada);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0], (TObrigatoriedadeOferecida{QStringLiteral("S"), QStringLiteral("DeSTDA"), QStringLiteral("SN DeSTDA")}));
}

TEST(PerfisContribuinte, LinhaQueCobreOPeriodo)
{
    // The first argument is only the row's own number. The search returns a position in the
    // vector, so the row numbered 2 is found as 1.
    const auto linha = [](int k, const char16_t *perfil, QDate i, QDate f) {
        return TLinhaPerfil{k, QString::fromUtf16(perfil), i, f};
    };
    // The order matters because the first covering row wins. From 10 to 20 March both the March
    // row and the yearly h row cover the range, and the March row comes first, so the answer is 1.
    const std::vector<TLinhaPerfil> linhas{
        linha(1, u"  ", QDate(2019, 1, 1), QDate(2019, 12, 31)),   // no letters: never covers
        linha(2, u"fi", QDate(2019, 3, 1), QDate(2019, 3, 31)),
        linha(3, u"h", QDate(2019, 1, 1), QDate(2019, 12, 31)),
        linha(4, u"g", QDate(2020, 1, 1), QDate()),                // open end: never covers
    };
    struct Caso
    {
        const char *nome;
        QDate inicio, fim;
        int esperado;
    };
    // The whole range has to lie inside one row, with both ends included. December 2019 to January
    // 2020 begins inside the yearly row but ends after it, so the result is -1, the sign for no
    // row.
    const Caso casos[] = {
        {"o primeiro que cobre", QDate(2019, 3, 1), QDate(2019, 3, 31), 1},
        {"parte do mes", QDate(2019, 3, 10), QDate(2019, 3, 20), 1},
        {"ano inteiro", QDate(2019, 1, 1), QDate(2019, 12, 31), 2},
        {"passa do fim", QDate(2019, 12, 1), QDate(2020, 1, 31), -1},
        {"antes do inicio", QDate(2018, 12, 1), QDate(2018, 12, 31), -1},
        {"sem data final", QDate(2020, 2, 1), QDate(2020, 2, 29), -1},
        {"extremos incluidos", QDate(2019, 12, 31), QDate(2019, 12, 31), 2},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(TOperacoesPerfil::linhaQueCobre(linhas, c.inicio, c.fim), c.esperado);
    }
}

TEST(PerfisContribuinte, LetrasParaFormasDoPerfil)
{
    struct Caso
    {
        const char16_t *letras;
        std::optional<TFormasPerfil> formas;
    };
    // The first number is 2 for f, 1 for g and 0 when h joins either of them; the second is 2 for
    // i and 0 when h is there too, and 9 marks an absent form. So fhi gives 0 and 0, and hi
    // without f or g gives 9 and 0. Having f and g together, h alone or no letters yields no forms
    // at all.
    const Caso casos[] = {
        {u"f", TFormasPerfil{2, 9}},   {u"fh", TFormasPerfil{0, 9}},  {u"g", TFormasPerfil{1, 9}},  {u"gh", TFormasPerfil{0, 9}},
        {u"fi", TFormasPerfil{2, 2}},  {u"fhi", TFormasPerfil{0, 0}}, {u"gi", TFormasPerfil{1, 2}}, {u"ghi", TFormasPerfil{0, 0}},
        {u"i", TFormasPerfil{9, 2}},   {u"hi", TFormasPerfil{9, 0}},  {u"fgh", std::nullopt},       {u"fgi", std::nullopt},
        {u"h", std::nullopt},          {u"", std::nullopt},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(QString::fromUtf16(c.letras).toStdString());
        EXPECT_EQ(TOperacoesPerfil::formasDasLetras(QString::fromUtf16(c.letras)), c.formas);
    }
    // And back from the two forms.
    EXPECT_EQ(TOperacoesPerfil::ObterDescricaoPerfil(9, 9), QStringLiteral("t"));
    // The way back is not an exact inverse: 0 and 2 read as hi here, while hi converts to 9 and 0
    // above. Null forms read like two absent ones and give t.
    EXPECT_EQ(TOperacoesPerfil::ObterDescricaoPerfil(0, 2), QStringLiteral("hi"));
    EXPECT_EQ(TOperacoesPerfil::ObterDescricaoPerfil(2, 9), QStringLiteral("f"));
    EXPECT_EQ(TOperacoesPerfil::ObterDescricaoPerfil(1, 2), QStringLiteral("gi"));
    EXPECT_EQ(TOperacoesPerfil::ObterDescricaoPerfil(FbValue(), FbValue()), QStringLiteral("t"));
}

TEST(PerfisContribuinte, InscricaoFicticia)
{
    // One digit repeated counts only at a length accepted for the state: nine ones pass for BA and
    // eight do not, though eight zeros pass for RJ.
    EXPECT_TRUE(TOperacoesPerfil::IEFake(QStringLiteral("111111111"), QStringLiteral("BA")));
    EXPECT_FALSE(TOperacoesPerfil::IEFake(QStringLiteral("11111111"), QStringLiteral("BA")));
    EXPECT_TRUE(TOperacoesPerfil::IEFake(QStringLiteral("00000000"), QStringLiteral("RJ")));
    EXPECT_FALSE(TOperacoesPerfil::IEFake(QStringLiteral("123456789"), QStringLiteral("BA")));
    // A state code that is not known gives false even for repeated digits, whereas a known one is
    // accepted in lower case, as ro is below.
    EXPECT_FALSE(TOperacoesPerfil::IEFake(QStringLiteral("111111111"), QStringLiteral("XX")));
    EXPECT_TRUE(TOperacoesPerfil::IEFake(QStringLiteral("99999999999999"), QStringLiteral("ro")));
}

} // namespace
