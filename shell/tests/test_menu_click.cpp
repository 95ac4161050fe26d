// The ribbon's tabs and buttons, their visibility by obligation, menu dispatch with its redirects,
// closing a period and the choice of the entry that edits a record.

#include "shell/tests/janela_teste.h"

#include "platform/ui/barra_status.h"
#include "layout/registro_zet.h"
#include "platform/ui/ribbon.h"
#include "shell/menus.h"
#include "forms/framework/frm_gen_form_pdf_prev.h"
#include "media/recibo_capsula.h"
#include "reports/books/ui/rpt_termo_apresentacao.h"
#include "media/ui/frm_gerar_rux.h"
#include "platform/dataset/client_data_set.h"
#include "webservices/ui/frm_assinatura.h"

#include <QMenu>

namespace tavir::test {
namespace {

// Flattens the ribbon into one string per tab, so a single list comparison checks order, object
// names, captions, key tips and groups together. A tab reads name/caption/key tip, a colon, then
// its groups as name=caption joined by commas.
TEST_F(Janela, AbasEGruposDaFitaEmOrdem)
{
    abreEMostra();
    QStringList abas;
    for (TRibbonAba *a : janela->dxRibbon->Abas()) {
        QStringList grupos;
        for (TRibbonGrupo *g : a->Grupos())
            grupos.append(g->objectName() + QLatin1Char('=') + g->Caption());
        abas.append(a->objectName() + QLatin1Char('/') + a->Caption() + QLatin1Char('/') + a->KeyTip() + QLatin1Char(':')
                    + grupos.join(QLatin1Char(',')));
    }
    // The comparison is exact, blanks included: bPrincipalBar1 has the caption "Dados " with a
    // trailing space, while bPrincipalBar3 has "Dados" without one. Moving, renaming or adding a
    // tab or group means changing this list too.
    EXPECT_EQ(abas, (QStringList{
                        QStringLiteral("tabArquivo/Iniciar/I:bPrincipalBar1=Dados ,barAcao=Escrituração,bPrincipalBar2=Ler documento"),
                        QStringLiteral("tabEditar/Editar/E:bPrincipalBar3=Dados,BarLancamentos=Lançamentos"),
                        QStringLiteral("tabConclusao/Encerrar/R:barConclusao=Conclusão"),
                        QStringLiteral("tabImpressos/Impressos/P:barOficiais=Oficiais"),
                        QStringLiteral("Complementos/Complementos/C:bPrincipalBar4=Complementos operacionais"),
                        QStringLiteral("tabUtilitarios/Utilitários/U:barUtilitarios=Utilitários técnicos"),
                        QStringLiteral("tabAjuda/Ajuda/A:barAjuda=Informações de apoio"),
                    }));
    EXPECT_EQ(janela->dxRibbon->AbaAtiva(), 0);
    // Separators are written as "-" so that their position in the menu is part of the comparison
    // as well.
    QStringList acoes;
    for (QAction *a : janela->dxRibbon->MenuAplicacao()->actions())
        acoes.append(a->isSeparator() ? QStringLiteral("-") : a->objectName());
    EXPECT_EQ(acoes, (QStringList{QStringLiteral("btnAbrirMovimento"), QStringLiteral("-"), QStringLiteral("qkbSair")}));

    // Buttons of the first group with their codes, and the state of a start without a period.
    TRibbonBotao *contribuintes = janela->botao(QStringLiteral("btnContribuintes"));
    EXPECT_EQ(contribuintes->Caption(), QStringLiteral("&Cadastro de Contribuintes"));
    EXPECT_EQ(contribuintes->Hint(), QStringLiteral("Cadastro de Contribuintes"));
    // The same 204 is the entry that a click on this button opens in
    // CodigosDeMenuERedirecionamentos, so the two expectations have to change together.
    EXPECT_EQ(contribuintes->Tag, 204);
    // The ribbon of no open period: a text file can be loaded, which makes its period.
    EXPECT_EQ(janela->botao(QStringLiteral("btnImportarArquivos"))->Hint(), QStringLiteral("importar TXT/importar Prumo"));
    for (const char *n : {"btnIdentificacao", "btnSTDA", "btnExportar", "btnTransmitir", "btnGerarGNRE", "btnRecibo",
                          "btnReciboAssinatura", "btnConcluir", "btnEscrituracao", "btnImpressos"}) {
        // The trace puts the button's name into a failure message; without it each pass of the
        // loop would report the same expression.
        SCOPED_TRACE(n);
        EXPECT_FALSE(janela->botao(QLatin1String(n))->isEnabled());
    }
    for (const char *n : {"btnContribuintes", "btnNovaEscrituracao", "btnAbrirFecharArquivo", "btnLerArquivoZET", "btnCopia", "btnMigracao",
                          "btnCarregarArqTXT"}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(janela->botao(QLatin1String(n))->isEnabled());
    }
    // Visibility is a separate state from being enabled: these four are taken off the ribbon,
    // whereas the buttons above stay on it and only change between enabled and disabled.
    for (const char *n : {"btnManual", "BTNLeiautearquivo", "BTNRegrasvalidacao", "btnFAQ"}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(janela->botao(QLatin1String(n))->LinkVisivel());
    }
    EXPECT_FALSE(janela->acao(QStringLiteral("actAcoes_Assinar"))->isEnabled());
}

// Runs one window through several obligations in a row instead of opening it anew for each, so a
// case also shows that nothing is left over from the one before it.
TEST_F(Janela, BotoesVisiveisPelaObrigatoriedadeDoMovimento)
{
    abreEMostra();
    struct Caso
    {
        char letra;
        bool stda;
    } casos[] = {{'S', true}, {'D', false}, {'G', false}, {'Z', false}, {'S', true}};
    // 'S' stands both first and last on purpose: the three letters between them hide btnSTDA and
    // its group, and the last pass proves that both can come back.
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(1, c.letra));
        // The letter is written straight into the context's data, with no period row behind it,
        // and visibilidadeBotaoMenu is then called by hand to apply it.
        dm->ContextoAplicacao()->DadosMovimento().Obrigatoriedade = QLatin1Char(c.letra);
        janela->visibilidadeBotaoMenu();
        TRibbonBotao *stda = janela->botao(QStringLiteral("btnSTDA"));
        EXPECT_EQ(stda->LinkVisivel(), c.stda);
        // A group whose every button is hidden disappears, and comes back with its button.
        EXPECT_EQ(stda->Grupo()->Visivel(), c.stda);
        // The counterpart to btnSTDA: these have to stay visible for every letter in the table,
        // and the two in the next loop have to stay hidden for every one.
        for (const char *n : {"btnContribuintes", "btnIdentificacao", "btnExportar", "btnCopia", "btnTransmitir", "btnGerarGNRE",
                              "btnRecibo", "btnReciboAssinatura", "btnSobre", "btnVerificarAtualizacao"}) {
            SCOPED_TRACE(n);
            EXPECT_TRUE(janela->botao(QLatin1String(n))->LinkVisivel());
        }
        for (const char *n : {"btnFAQ", "btnManual"}) {
            SCOPED_TRACE(n);
            EXPECT_FALSE(janela->botao(QLatin1String(n))->LinkVisivel());
        }
        // A group that keeps visible buttons must not disappear along with the btnSTDA group.
        EXPECT_TRUE(janela->botao(QStringLiteral("btnIdentificacao"))->Grupo()->Visivel());
    }
}

// With no taxpayer registered, MenuClick must stop before it opens anything. Each command is tried
// both as a ribbon button and as an action, because the two reach MenuClick as different kinds of
// sender.
TEST_F(Janela, SemContribuinteNovoEAbrirAvisamCadaUmComSeuVerbo)
{
    abreEMostra();
    limpaCaixas();
    struct Caso
    {
        // Held as QObject because the table mixes ribbon buttons with actions, and MenuClick is
        // handed either kind.
        QObject *sender;
        const char16_t *verbo;
    } casos[] = {
        {janela->botao(QStringLiteral("btnNovaEscrituracao")), u"criar um novo Documento"},
        {janela->botao(QStringLiteral("btnAbrirFecharArquivo")), u"abrir a tela de Documento"},
        {janela->acao(QStringLiteral("actAcao_Novo")), u"criar um novo Documento"},
        {janela->acao(QStringLiteral("actAcoes_AbrirMovimento")), u"abrir a tela de Documento"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.sender->objectName().toStdString());
        // Cleared on each pass, so the count of one box below belongs to this sender alone and
        // does not add up over the loop.
        limpaCaixas();
        janela->MenuClick(c.sender);
        ASSERT_EQ(caixas.size(), 1u);
        const QString v = QString::fromUtf16(c.verbo);
        EXPECT_EQ(caixas[0].titulo, QStringLiteral("Aviso"));
        EXPECT_EQ(caixas[0].icone, TIconeMensagem::Aviso);
        // The verb appears twice in the message, once for what was refused and once for what can
        // be done after registering a taxpayer. The line break inside it is a bare carriage
        // return, so a newline here would not match.
        EXPECT_EQ(caixas[0].texto, QStringLiteral("Não é possível ") + v
                                       + QStringLiteral(" por não existir contribuinte cadastrado no sistema.\rCadastre um contribuinte para depois ")
                                       + v + QLatin1Char('.'));
    }
    EXPECT_TRUE(catalogo->aberturas.empty());
    // A list item never triggers the check.
    TItemListaMenu item(QStringLiteral("Novo"), 13);
    limpaCaixas();
    // The item has code 13, which is also what btnNovaEscrituracao opens at the end of this test.
    // The different outcome therefore comes from the kind of sender and not from the code.
    janela->MenuClick(&item);
    EXPECT_TRUE(caixas.empty());
    EXPECT_EQ(catalogo->aberturas, (std::vector<Abertura>{{13, 0}}));

    // With a taxpayer the document form opens.
    executa({QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, UF) values (1, 'Atacado Sol', 'DF')")});
    // The taxpayer was inserted by direct SQL, which a dataset that is already open would not
    // notice. Closing it makes the next check read the table again and find the row.
    dm->cdsContribuinte.Close();
    catalogo->aberturas.clear();
    // Uses click() this time, so the connection from the button to the menu dispatch is covered
    // along with the dispatch itself.
    janela->botao(QStringLiteral("btnNovaEscrituracao"))->click();
    EXPECT_TRUE(caixas.empty());
    EXPECT_EQ(catalogo->aberturas, (std::vector<Abertura>{{13, 0}}));
}

// Follows menu codes from list items, buttons and actions to the entry the catalogue opens. An
// Abertura holds the entry opened and then a second number: {19, 164} means that code 164 opened
// entry 19 and handed 164 on, while {204, 0} is a code that opened its own entry with nothing to
// hand on.
TEST_F(Janela, CodigosDeMenuERedirecionamentos)
{
    abreEMostra();
    struct Caso
    {
        // A double because menu codes can have a fraction, such as the 1.01 used further down.
        double item;
        Abertura abre;
    } itens[] = {
        {19, {19, 19}},   {164, {19, 164}}, {224, {19, 224}}, {219, {1, 219}},   {165, {1, 165}},   {304, {1, 304}},
        {251, {232, 251}}, {256, {232, 256}}, {257, {231, 257}}, {278, {231, 278}}, {204, {204, 0}}, {98, {98, 0}},
    };
    // Code 19 shows that a redirect is not only for foreign codes: it opens entry 19 and still
    // hands on 19, unlike 204 or 98, which hand on 0.
    for (const Caso &c : itens) {
        SCOPED_TRACE(c.item);
        catalogo->aberturas.clear();
        TItemListaMenu item(QStringLiteral("item"), c.item);
        janela->MenuClick(&item);
        EXPECT_EQ(catalogo->aberturas, std::vector<Abertura>{c.abre});
    }

    // "Configurar impressora" shows the printer setup and opens no entry.
    catalogo->aberturas.clear();
    TItemListaMenu impressora(QStringLiteral("Configurar impressora"), 70);
    janela->MenuClick(&impressora);
    EXPECT_TRUE(catalogo->aberturas.empty());
    // The fixture records the dialog by name, so the test can tell that the setup was asked for
    // although the catalogue saw no opening.
    EXPECT_EQ(janela->dialogos, QStringList{QStringLiteral("ConfigImpressora")});

    // Buttons and actions by their codes; an opening from an action gives the period dataset its
    // scroll handler back.
    const std::pair<const char *, double> botoes[] = {{"btnContribuintes", 204}, {"btnLerArquivoZET", 274}, {"btnCopia", 248},
                                                      {"btnConfiguraAplicativo", 250}, {"btnImportarArquivos", 14}};
    for (const auto &[nome, codigo] : botoes) {
        SCOPED_TRACE(nome);
        catalogo->aberturas.clear();
        janela->botao(QLatin1String(nome))->click();
        EXPECT_EQ(catalogo->aberturas, (std::vector<Abertura>{{codigo, 0}}));
    }
    for (const auto &[nome, codigo] : {std::pair<const char *, double>{"actAcoes_Validar", 16}, {"actContribuinteCadastrados", 1},
                                       {"actResultados", 210}}) {
        SCOPED_TRACE(nome);
        catalogo->aberturas.clear();
        // Emptied first, so a handler found after the trigger can only have been put there by this
        // opening.
        dm->cdsMovimento.AfterScroll = nullptr;
        // The validation action is never enabled by the ribbon's state.
        janela->acao(QLatin1String(nome))->setEnabled(true);
        // QAction::trigger does nothing on a disabled action, so without the line above a case
        // could fail for a reason that has nothing to do with its code.
        janela->acao(QLatin1String(nome))->trigger();
        EXPECT_EQ(catalogo->aberturas, (std::vector<Abertura>{{codigo, 0}}));
        EXPECT_TRUE(bool(dm->cdsMovimento.AfterScroll));
    }
    // The small button runs the import action.
    catalogo->aberturas.clear();
    // Enabled by hand so that the result does not depend on the ribbon's state without a period.
    // The expected code 14 is also the one btnImportarArquivos opens in the table above.
    janela->botao(QStringLiteral("btnImportarArquivo"))->setEnabled(true);
    janela->botao(QStringLiteral("btnImportarArquivo"))->click();
    EXPECT_EQ(catalogo->aberturas, (std::vector<Abertura>{{14, 0}}));

    // An entry whose form is not built opens the placeholder; a code without an entry opens nothing.
    catalogo->telas.clear();
    TItemListaMenu semEntrada(QStringLiteral("?"), 9999);
    janela->MenuClick(&semEntrada);
    // Here the titles in telas are checked instead of aberturas, because the question is which
    // screen was really built and not which code was asked for.
    EXPECT_TRUE(catalogo->telas.isEmpty());
    // Every entry the program can open without a period has its form by now: one is taken out.
    ASSERT_NE(catalogo->ResgataForm(1.01), nullptr);
    // The class name is overwritten with one that no form has, which sends the opening down the
    // placeholder path. The pointer was asserted just before, since a null here would crash the
    // test program instead of failing one test.
    catalogo->ResgataForm(1.01)->FormClass = QStringLiteral("TFrmAindaNaoConstruido");
    TItemListaMenu perfil(QStringLiteral("Perfil Cadastral"), 1.01);
    janela->MenuClick(&perfil);
    EXPECT_EQ(catalogo->telas, QStringList{QStringLiteral("Tela em construção")});
    // The read-capsule form is built.
    catalogo->telas.clear();
    TItemListaMenu lerArquivo(QStringLiteral("Ler arquivo-TAVIR"), 274);
    janela->MenuClick(&lerArquivo);
    EXPECT_EQ(catalogo->telas, QStringList{QStringLiteral("Ler Arquivo TAVIR")});
}

// Both receipt entries must answer with the same single warning when no generation supplies the
// receipt data, and must not go on to open anything.
TEST_F(Janela, ReciboSemGeracaoAvisa)
{
    abreEMostra();
    limpaCaixas();
    for (const char *n : {"btnRecibo", "btnReciboAssinatura"}) {
        SCOPED_TRACE(n);
        limpaCaixas();
        // MenuClick is called directly because both buttons are disabled while no period is open,
        // so the dispatch is reached without relying on a click.
        janela->MenuClick(janela->botao(QLatin1String(n)));
        ASSERT_EQ(caixas.size(), 1u);
        EXPECT_EQ(caixas[0].titulo, QStringLiteral("Aviso"));
        EXPECT_EQ(caixas[0].texto, QStringLiteral("Não foi possível localizar os dados do recibo."));
    }
    EXPECT_TRUE(catalogo->aberturas.empty());
}

// The receipt entry previews the open period's transmitted receipts, one page each, from the
// generation rows.
TEST_F(Janela, ReciboExibeOsRecibosTransmitidosDoPeriodo)
{
    abreEMostraComMovimentoAberto();
    // Builds the text kept in GERACAO.RECIBO by filling a receipt capsule and serializing it. Only
    // the receipt number and the transmission date vary, and an empty date makes the receipt one
    // that was not transmitted.
    const auto linha = [](const char *recibo, const char *dataTransmissao) {
        TReciboCapsulaTAVIR r;
        r.setValor(TReciboCapsulaTAVIR::Contribuinte_UF, QStringLiteral("DF"));
        r.setValor(TReciboCapsulaTAVIR::Geracao_RECIBO, QLatin1String(recibo));
        r.setValor(TReciboCapsulaTAVIR::Transmissao_DATA, QLatin1String(dataTransmissao));
        return r.serialize(QStringLiteral("3.1"), QStringLiteral("2024.1"));
    };
    // Three rows for period 1, of which the second has no transmission date. Two pages are
    // therefore expected, and the second page must carry receipt 3333 and not 2222. The serialized
    // text goes between SQL quotes without escaping, so values given to the lambda must not
    // contain an apostrophe.
    executa({QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF, RECIBO) values (1, 1, 'DF', '%1')")
                 .arg(linha("1111", "16/03/2024")),
             QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF, RECIBO) values (2, 1, 'GO', '%1')")
                 .arg(linha("2222", "")),
             QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF, RECIBO) values (3, 1, 'GO', '%1')")
                 .arg(linha("3333", "17/03/2024"))});
    // The preview needs a model file in cdsLimpos to copy into the period's data folder, so an
    // empty dataset with a single column is saved there first. The directory has to exist before
    // SaveToFile is called.
    ASSERT_TRUE(QDir().mkpath(dm->PathDados + QStringLiteral("cdsLimpos")));
    TClientDataSet modelo;
    modelo.FieldDefs().Add(QStringLiteral("CODPAGINA"), TFieldType::ftInteger);
    modelo.CreateDataSet();
    modelo.SaveToFile(dm->PathDados + QStringLiteral("cdsLimpos/CodBarraDados.cds"));
    QStringList paginas;
    // The hook takes the place of showing the preview and reads each page's text while the form
    // still exists. Only the strings are kept, because the form may be gone once MenuClick
    // returns.
    TfrmGenFormPDFPrev::Executa() = [&paginas](TfrmGenFormPDFPrev &j) {
        for (int p = 0; p < j.Plano().quantidadePaginas(); ++p)
            paginas.append(j.Plano().textoPagina(p));
    };
    janela->MenuClick(janela->botao(QStringLiteral("btnRecibo")));
    // The hook is shared by the whole program and its lambda refers to the local list, so it must
    // be emptied before the test ends. A later preview would otherwise write to a list that no
    // longer exists.
    TfrmGenFormPDFPrev::Executa() = {};
    EXPECT_TRUE(caixas.empty()) << textosCaixas().join(QLatin1Char('\n')).toStdString();
    // An assertion and not an expectation, because the lines below index both pages and would read
    // past the end of a shorter list.
    ASSERT_EQ(paginas.size(), 2);
    EXPECT_TRUE(paginas[0].contains(QStringLiteral("ESTADO: DISTRITO FEDERAL")));
    EXPECT_TRUE(paginas[1].contains(QStringLiteral("Recibo 3333/")));
    // The sheet total counts the receipts shown and not the generation rows: three rows with one
    // left out give "2 / 2".
    EXPECT_TRUE(paginas[1].contains(QStringLiteral("FOLHA    : 2 / 2")));
    // The period's data folder was asked for and received its barcode-data file.
    EXPECT_FALSE(dm->PathDados2.trimmed().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(dm->PathDados2 + QStringLiteral("/CodBarraDados.cds")));
}

// Menu code 305 previews the declaration summary: one page per generation row of the open
// period, transmitted or not, each with its own state of destination.
TEST_F(Janela, ResumoDaDeclaracaoUmaPaginaPorGeracao)
{
    abreEMostraComMovimentoAberto();
    // Unlike the receipt test, each capsule holds two state registration numbers, the taxpayer's
    // own and a substitute one, so the pages can show which of the two was chosen.
    const auto linha = [](const char *uf, const char *recibo, const char *dataTransmissao) {
        TReciboCapsulaTAVIR r;
        r.setValor(TReciboCapsulaTAVIR::Contribuinte_UF, QLatin1String(uf));
        r.setValor(TReciboCapsulaTAVIR::Contribuinte_INSCRICAO_ESTADUAL_DV, QStringLiteral("0734567890012"));
        r.setValor(TReciboCapsulaTAVIR::InscricoesSubstitutas_IE, QStringLiteral("109876543"));
        r.setValor(TReciboCapsulaTAVIR::Geracao_RECIBO, QLatin1String(recibo));
        r.setValor(TReciboCapsulaTAVIR::Transmissao_DATA, QLatin1String(dataTransmissao));
        return r.serialize(QStringLiteral("3.1"), QStringLiteral("2024.1"));
    };
    // Both capsules name DF as the taxpayer's state, and only the UF column differs. The "GOIÁS"
    // expected on page two can therefore only come from the row. The second row also has no
    // transmission date and must still get its page.
    executa({QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF, RECIBO) values (1, 1, 'DF', '%1')")
                 .arg(linha("DF", "1111", "16/03/2024")),
             QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF, RECIBO) values (2, 1, 'GO', '%1')")
                 .arg(linha("DF", "2222", ""))});
    ASSERT_TRUE(QDir().mkpath(dm->PathDados + QStringLiteral("cdsLimpos")));
    TClientDataSet modelo;
    modelo.FieldDefs().Add(QStringLiteral("CODPAGINA"), TFieldType::ftInteger);
    modelo.CreateDataSet();
    modelo.SaveToFile(dm->PathDados + QStringLiteral("cdsLimpos/CodBarraDados.cds"));
    QStringList paginas;
    QString titulo;
    // The window title is captured as well, since it tells this report from the receipt preview,
    // which runs through the same hook.
    TfrmGenFormPDFPrev::Executa() = [&paginas, &titulo](TfrmGenFormPDFPrev &j) {
        titulo = j.windowTitle();
        for (int p = 0; p < j.Plano().quantidadePaginas(); ++p)
            paginas.append(j.Plano().textoPagina(p));
    };
    janela->MenuClick(janela->botao(QStringLiteral("btnReciboAssinatura")));
    TfrmGenFormPDFPrev::Executa() = {};
    EXPECT_TRUE(caixas.empty()) << textosCaixas().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(janela->dialogos.isEmpty()) << janela->dialogos.join(QLatin1Char(' ')).toStdString();
    ASSERT_EQ(paginas.size(), 2);
    EXPECT_EQ(titulo, QStringLiteral("Visualização do relatório: Resumo da Declaração"));
    EXPECT_TRUE(paginas[0].contains(QStringLiteral("ESTADO: DISTRITO FEDERAL")));
    // The line breaks around label and value pin the number to the line right below its label, so
    // the same digits elsewhere on the page would not satisfy the check. Page one goes to the
    // taxpayer's own state and shows the own registration.
    EXPECT_TRUE(paginas[0].contains(QStringLiteral("\nINSCRIÇÃO ESTADUAL:\n0734567890012\n")));
    EXPECT_TRUE(paginas[0].contains(QStringLiteral("\nFOLHA    :\n1 / 2\n")));
    EXPECT_TRUE(paginas[1].contains(QStringLiteral("ESTADO: GOIÁS")));
    // Destination GO differs from the taxpayer's state DF, so the page shows the substitute
    // registration 109876543 in place of 0734567890012.
    EXPECT_TRUE(paginas[1].contains(QStringLiteral("\nINSCRIÇÃO ESTADUAL:\n109876543\n")));
    EXPECT_TRUE(paginas[1].contains(QStringLiteral("\nFOLHA    :\n2 / 2\n")));
    EXPECT_TRUE(QFileInfo::exists(dm->PathDados2 + QStringLiteral("/CodBarraDados.cds")));
}

// Entries 89, 123 and 203 open the term of presentation of the open period; its Visualizar
// previews and its Imprimir prints the two pages, and the window closes by itself.
TEST_F(Janela, TermoDeApresentacaoPelasTresEntradas)
{
    abreEMostraComMovimentoAberto();
    // The term takes the company data from this identification row: the name and CNPJ written here
    // are looked for on the page below.
    executa({QStringLiteral("insert into T101_IDENTIFICACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T101_NOME_EMPR, T101_IE, T101_CNPJ, T101_UF, "
                            "T101_DT_INI, T101_DT_FIN) values (1, 1, 'Atacado Sol', '0734567890012', '77449828000156', 'DF', '2024-03-01', "
                            "'2024-03-31')")});
    struct Caso
    {
        double codigo;
        // Chooses which of the window's two commands the case triggers. Both must produce the same
        // two pages, one through the preview hook and the other through the print hook.
        bool imprimir;
    } const casos[] = {{89, false}, {123, true}, {203, false}};
    // The print hook may already be set when the test starts, so its value is kept and put back
    // after each case, whereas the preview hook is simply emptied.
    const auto imprimeAnterior = TfrmGenRelatorioQR::Imprime();
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.codigo);
        catalogo->telas.clear();
        limpaCaixas();
        QString pagina;
        QStringList saida;
        int previas = 0, impressas = 0;
        bool fechou = false;
        TfrmGenFormPDFPrev::Executa() = [&](TfrmGenFormPDFPrev &j) {
            ++previas;
            for (int p = 0; p < j.Plano().quantidadePaginas(); ++p)
                saida.append(j.Plano().textoPagina(p));
        };
        // Printing hands over the report plan directly, while the preview hands over its form.
        // Both lambdas fill the same list, so the page checks below serve either path.
        TfrmGenRelatorioQR::Imprime() = [&](const TPlanoRelatorio &p, TProgressoRelatorio *) {
            ++impressas;
            for (int k = 0; k < p.quantidadePaginas(); ++k)
                saida.append(p.textoPagina(k));
        };
        // Runs while the catalogue executes the form, which is the only time the window can be
        // reached. The lambda captures this pass's locals by reference and is therefore removed
        // right after AbrirForm.
        catalogo->aoExecutar = [&](QWidget &f) {
            auto *t = qobject_cast<TrptTermoApresentacao *>(&f);
            // Inside a lambda the assertion leaves only the lambda. The test itself goes on and
            // then stops at the page count, because nothing was previewed or printed.
            ASSERT_NE(t, nullptr);
            // The first page is prepared before the command runs, to have something to compare the
            // previewed or printed page with.
            pagina = t->qrcRelatorio.prepara().textoPagina(0);
            t->show();
            QCoreApplication::processEvents();
            (c.imprimir ? t->NavItemImprimir : t->NavItemVisualizar)->trigger();
            // The window counts as closed by itself only if it is hidden and both commands are
            // enabled again. A command left disabled after the run would fail this too.
            fechou = !t->isVisible() && t->NavItemVisualizar->isEnabled() && t->NavItemImprimir->isEnabled();
        };
        catalogo->AbrirForm(c.codigo, 0, nullptr, janela.get());
        catalogo->aoExecutar = {};
        TfrmGenFormPDFPrev::Executa() = {};
        TfrmGenRelatorioQR::Imprime() = imprimeAnterior;
        EXPECT_TRUE(caixas.empty()) << textosCaixas().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(catalogo->telas, QStringList{QStringLiteral("Termo de apresentação")});
        EXPECT_TRUE(pagina.contains(QStringLiteral("\nNOME EMPRESARIAL:\nAtacado Sol\n"))) << pagina.toStdString();
        // The CNPJ is stored as 14 plain digits and formatted only on the page: 77449828000156
        // becomes 77.449.828/0001-56.
        EXPECT_TRUE(pagina.contains(QStringLiteral("\nCNPJ:\n77.449.828/0001-56\n")));
        // Each counter must be exactly zero or one, so a command that both previews and prints, or
        // that runs twice, fails here.
        EXPECT_EQ(previas, c.imprimir ? 0 : 1);
        EXPECT_EQ(impressas, c.imprimir ? 1 : 0);
        ASSERT_EQ(saida.size(), 2);
        EXPECT_EQ(saida[0], pagina);
        EXPECT_TRUE(saida[1].startsWith(QStringLiteral("VESMARQUE\nTERMO DE ORIENTAÇÃO\n"))) << saida[1].toStdString();
        EXPECT_TRUE(fechou);
    }
}

// Without the RUX library in the installation the button says so and opens nothing.
TEST_F(Janela, GerarRUXSemBibliotecaAvisa)
{
    abreEMostraComMovimentoAberto();
    // A precondition of the test and not a result: with the library beside the test program the
    // handler would take another path and the message below would not come.
    ASSERT_FALSE(QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/RUX/libGerarMidiaRUX.so")));
    // The button is off the ribbon; its handler is what a click runs.
    janela->btnGerarRUXClick();
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_EQ(caixas[0].texto, TFrmGerarRUX::kMsgSemBiblioteca);
    EXPECT_TRUE(janela->dialogos.isEmpty());
}

// Closes a period twice, first one without a row and then a real one, and checks that window, data
// module and catalogue all return to the state of no open period.
TEST_F(Janela, FecharMovimentoVoltaAoEstadoSemPeriodo)
{
    ASSERT_TRUE(inicia());
    // The data module is let go before the rows are written, and the window opened afterwards
    // comes with a new one. Its datasets thus start after the rows exist and not with an earlier,
    // empty reading.
    dm.reset();
    executa({QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, UF) values (1, 'Atacado Sol', 'DF')"),
             QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, STATUS, MOVIMENTO_BLOQUEADO) values (4, 1, 'F', 'N')")});
    abreEMostra();
    // Period 9 does not exist: no row changes, and no period is held any more.
    dm->ContextoAplicacao()->DadosMovimento().Movimento = 9;
    // False reports that no row was found to close, yet the number held is dropped all the same:
    // MovimentoAberto gives -1, and period 4 keeps its status.
    EXPECT_FALSE(janela->FecharMovimento());
    EXPECT_EQ(dm->MovimentoAberto(), -1);
    EXPECT_EQ(coluna(QStringLiteral("select STATUS from MOVIMENTO")), QStringList{QStringLiteral("F")});

    // From here to the profile list, each item is set by hand to the opposite of what is expected
    // after closing, so the checks below prove that FecharMovimento reset it and did not merely
    // find it that way.
    dm->ContextoAplicacao()->DadosMovimento().Movimento = 4;
    janela->StatusBarPrincipal->setTexto(0, QStringLiteral("Movimento 4"));
    janela->StatusBarPrincipal->setVisivel(1, true);
    janela->botao(QStringLiteral("btnIdentificacao"))->setEnabled(true);
    janela->botao(QStringLiteral("btnCopia"))->setEnabled(false);
    janela->botao(QStringLiteral("btnAbrirFecharArquivo"))->setCaption(QStringLiteral("&Fechar Documento"));
    // The panels are local objects, so closing the period may detach them but not delete them.
    QWidget painel1, painel2;
    janela->acoplaPainelMenu(&painel1);
    janela->acoplaPainelMenu(&painel2);
    catalogo->IdsFormulariosPerfil = {QStringLiteral("204")};

    EXPECT_TRUE(janela->FecharMovimento());
    EXPECT_EQ(coluna(QStringLiteral("select STATUS from MOVIMENTO")), QStringList{QStringLiteral("F")});
    EXPECT_EQ(dm->MovimentoAberto(), -1);
    EXPECT_EQ(janela->StatusBarPrincipal->Texto(0), QString());
    EXPECT_FALSE(janela->StatusBarPrincipal->Visivel(1));
    EXPECT_FALSE(janela->botao(QStringLiteral("btnIdentificacao"))->isEnabled());
    EXPECT_TRUE(janela->botao(QStringLiteral("btnCopia"))->isEnabled());
    EXPECT_TRUE(janela->botao(QStringLiteral("btnNovaEscrituracao"))->isEnabled());
    EXPECT_EQ(janela->botao(QStringLiteral("btnAbrirFecharArquivo"))->Caption(), QStringLiteral("&Abrir Documento"));
    EXPECT_EQ(janela->botao(QStringLiteral("btnImportarArquivos"))->Hint(), QStringLiteral("importar TXT/importar Prumo"));
    EXPECT_TRUE(janela->PaineisMenu().isEmpty());
    EXPECT_TRUE(catalogo->IdsFormulariosPerfil.isEmpty());
}

TEST_F(Janela, AFitaSegueOEstadoDoPeriodoAbertoEFechado)
{
    ASSERT_TRUE(inicia());
    dm.reset();
    executa({QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, UF) values (1, 'Atacado Sol', 'DF')"),
             QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, STATUS, MOVIMENTO_BLOQUEADO, OBRIGATORIEDADE) "
                            "values (4, 1, 'F', 'S', 'D')")});
    abreEMostra();
    // A locked period held open: what can still be done is to transmit it.
    executa({QStringLiteral("update MOVIMENTO set STATUS = 'A' where MOVIMENTO = 4")});
    dm->ContextoAplicacao()->DadosMovimento().Movimento = 4;
    dm->ContextoAplicacao()->DadosMovimento().MovimentoBloqueado = true;
    janela->AtualizarMenuPeloMovimento(true);
    // Looks a name up as a ribbon button first and as an action second, which lets one list mix
    // both kinds. A name must exist as one of the two, because the action is used without a null
    // check.
    const auto habilitado = [this](const char *n) {
        if (TRibbonBotao *b = janela->botao(QLatin1String(n)))
            return b->isEnabled();
        return janela->acao(QLatin1String(n))->isEnabled();
    };
    // The lock shows in the difference between the two lists: identification, export and
    // transmission stay available, while signing, validating and calculating go off. Creating and
    // copying go off as well, since a period is open.
    for (const char *n : {"btnIdentificacao", "btnExportar", "btnTransmitir", "btnGuias"})
        EXPECT_TRUE(habilitado(n)) << n;
    for (const char *n : {"btnCarregarArqDoc", "btnCalculosAutomaticos", "actAcoes_Assinar", "btnNovaEscrituracao", "btnCopia",
                          "btnCarregarArqTXT", "actAcoes_Validar", "btnRecibo"})
        EXPECT_FALSE(habilitado(n)) << n;
    EXPECT_EQ(janela->botao(QStringLiteral("btnAbrirFecharArquivo"))->Caption(), QStringLiteral("&Fechar Documento"));
    // The application menu has an entry of its own for opening a period, apart from the ribbon
    // button, and its text has to change along with the button's caption.
    QAction *menuAbrir = janela->dxRibbon->MenuAplicacao()->findChild<QAction *>(QStringLiteral("btnAbrirMovimento"));
    ASSERT_NE(menuAbrir, nullptr);
    EXPECT_EQ(menuAbrir->text(), QStringLiteral("&Fechar Documento"));

    // Closed, the row is "F" with its checksum and the ribbon is the one of no period.
    EXPECT_TRUE(janela->FecharMovimento());
    EXPECT_EQ(coluna(QStringLiteral("select STATUS from MOVIMENTO")), QStringList{QStringLiteral("F")});
    ASSERT_TRUE(dm->cdsMovimento.Active());
    EXPECT_EQ(dm->cdsMovimento.FieldByName(QStringLiteral("MOVIMENTO")).AsInteger(), 4);
    // The checksum is computed again from the row as it now stands. Had closing changed STATUS
    // without renewing CHECKREG, the two values would differ.
    EXPECT_EQ(dm->cdsMovimento.FieldByName(QStringLiteral("CHECKREG")).AsString(), TDM::calcCheck(dm->cdsMovimento));
    for (const char *n : {"btnNovaEscrituracao", "btnCopia", "btnCarregarArqTXT", "btnLerArquivoZET"})
        EXPECT_TRUE(habilitado(n)) << n;
    for (const char *n : {"btnIdentificacao", "btnTransmitir", "actAcoes_Assinar"})
        EXPECT_FALSE(habilitado(n)) << n;
    // After closing, the two captions are no longer the same: the menu entry says "&Abrir" and
    // leaves the rest to its tooltip, while the button says "&Abrir Documento".
    EXPECT_EQ(menuAbrir->text(), QStringLiteral("&Abrir"));
    EXPECT_EQ(menuAbrir->toolTip(), QStringLiteral("Abrir documento"));
}

// The ribbon follows the open period without being told: a period opened or closed anywhere
// (the period list, an import, a restore) changes the data module's snapshot, and the window
// refreshes from it. "Gerar Documento" follows its action.
TEST_F(Janela, AFitaSegueOPeriodoAbertoSemChamadaDaJanela)
{
    ASSERT_TRUE(inicia());
    dm.reset();
    executa({QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, UF) values (1, 'Atacado Sol', 'DF')"),
             QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, STATUS, MOVIMENTO_BLOQUEADO, OBRIGATORIEDADE) "
                            "values (4, 1, 'F', 'N', 'S')")});
    abreEMostra();
    TRibbonBotao *concluir = janela->botao(QStringLiteral("btnConcluir"));
    TRibbonBotao *stda = janela->botao(QStringLiteral("btnSTDA"));
    EXPECT_FALSE(concluir->isEnabled());
    executa({QStringLiteral("update MOVIMENTO set STATUS = 'A' where MOVIMENTO = 4")});
    // Loads the row into the snapshot just as any other part of the program would, with no call to
    // the window. Events are processed before the checks, so that a refresh waiting in the queue
    // gets its turn.
    dm->ContextoAplicacao()->DadosMovimento().atualizaDados(4);
    QCoreApplication::processEvents();
    for (const char *n : {"btnIdentificacao", "btnExportar", "btnConcluir", "btnSTDA", "btnCalculosAutomaticos"})
        EXPECT_TRUE(janela->botao(QLatin1String(n))->isEnabled()) << n;
    // Transmitting is off while the period is open and unlocked. It comes on further down, once
    // the lock is set and "btnConcluir" goes off.
    for (const char *n : {"btnNovaEscrituracao", "btnImportarArquivos", "btnCopia", "btnTransmitir"})
        EXPECT_FALSE(janela->botao(QLatin1String(n))->isEnabled()) << n;
    EXPECT_TRUE(janela->acao(QStringLiteral("actAcoes_Assinar"))->isEnabled());
    EXPECT_EQ(janela->botao(QStringLiteral("btnAbrirFecharArquivo"))->Caption(), QStringLiteral("&Fechar Documento"));
    EXPECT_TRUE(stda->LinkVisivel()) << "a DeSTDA period shows its own entry";
    // The button runs its action.
    const qsizetype antes = catalogo->aberturas.size();
    concluir->click();
    ASSERT_GT(catalogo->aberturas.size(), antes);
    EXPECT_EQ(catalogo->aberturas.back().id, 17);

    // The period locked by a generation: the action and its button go off together.
    executa({QStringLiteral("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'S' where MOVIMENTO = 4")});
    // The lock was set by direct SQL. The dataset is closed so that atualizaDados reads the row
    // again and does not meet the values held from before the update.
    dm->cdsMovimento.Close();
    dm->ContextoAplicacao()->DadosMovimento().atualizaDados(4);
    QCoreApplication::processEvents();
    EXPECT_FALSE(concluir->isEnabled());
    EXPECT_TRUE(janela->botao(QStringLiteral("btnTransmitir"))->isEnabled());

    // Closes only the snapshot and not the row, which is enough for the ribbon to go back to the
    // state without a period.
    dm->ContextoAplicacao()->DadosMovimento().fecha();
    QCoreApplication::processEvents();
    EXPECT_FALSE(concluir->isEnabled());
    EXPECT_FALSE(janela->botao(QStringLiteral("btnIdentificacao"))->isEnabled());
    EXPECT_TRUE(janela->botao(QStringLiteral("btnNovaEscrituracao"))->isEnabled());
    EXPECT_EQ(janela->botao(QStringLiteral("btnAbrirFecharArquivo"))->Caption(), QStringLiteral("&Abrir Documento"));
}

// The conclusion window's hand-overs: after a run the ribbon follows the period (open: "Assinar";
// locked: "Transmitir"), and the signing time goes to the second status panel.
TEST_F(Janela, ConclusaoAtualizaAFitaEOPainelDaAssinatura)
{
    ASSERT_TRUE(inicia());
    dm.reset();
    executa({QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, UF) values (1, 'Atacado Sol', 'DF')"),
             QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, STATUS, MOVIMENTO_BLOQUEADO, OBRIGATORIEDADE) "
                            "values (4, 1, 'A', 'N', 'S')")});
    abreEMostra();
    dm->ContextoAplicacao()->DadosMovimento().Movimento = 4;
    dm->ContextoAplicacao()->DadosMovimento().MovimentoBloqueado = false;
    // The first pair of parentheses gives the hook and the second runs it. The assertion checks
    // that opening the main window installed it, since calling an empty function would throw.
    ASSERT_TRUE(TFrmAssinatura::AtualizaJanelaPrincipal());
    TFrmAssinatura::AtualizaJanelaPrincipal()();
    EXPECT_TRUE(janela->acao(QStringLiteral("actAcoes_Assinar"))->isEnabled());
    EXPECT_FALSE(janela->botao(QStringLiteral("btnTransmitir"))->isEnabled());
    // The run locked it.
    executa({QStringLiteral("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'S' where MOVIMENTO = 4")});
    // The snapshot is changed together with the row, so the ribbon gets the same answer whichever
    // of the two it reads.
    dm->ContextoAplicacao()->DadosMovimento().MovimentoBloqueado = true;
    TFrmAssinatura::AtualizaJanelaPrincipal()();
    EXPECT_FALSE(janela->acao(QStringLiteral("actAcoes_Assinar"))->isEnabled());
    EXPECT_TRUE(janela->botao(QStringLiteral("btnTransmitir"))->isEnabled());
    ASSERT_TRUE(TFrmAssinatura::BarraStatusAssinatura());
    // The panel is addressed by an index that starts at zero, so the second panel is number 1. The
    // hook has to fill in the text and also make the panel visible.
    TFrmAssinatura::BarraStatusAssinatura()(QStringLiteral("Assinado: 05/04/2022 10:11:12"));
    EXPECT_EQ(janela->StatusBarPrincipal->Texto(1), QStringLiteral("Assinado: 05/04/2022 10:11:12"));
    EXPECT_TRUE(janela->StatusBarPrincipal->Visivel(1));
}

// The panels form a stack: "voltar" takes off the last one added, while a change of tab empties
// the stack in one go.
TEST_F(Janela, VoltarTiraUmPainelPorVezETrocarDeAbaTiraTodos)
{
    abreEMostra();
    QWidget a, b;
    janela->acoplaPainelMenu(&a);
    janela->acoplaPainelMenu(&b);
    // isHidden tells whether the picture itself was hidden, whatever the state of the window
    // around it, which isVisible would mix in.
    EXPECT_TRUE(janela->Image1->isHidden());
    QAction *voltar = janela->dxRibbon->AcessoRapido()->actions().front();
    janela->qkbVoltarClick();
    EXPECT_EQ(janela->PaineisMenu(), QList<QWidget *>{&a});
    janela->qkbVoltarClick();
    EXPECT_TRUE(janela->PaineisMenu().isEmpty());
    EXPECT_TRUE(voltar->isEnabled());
    // With the last panel gone the back command is still enabled. This further call, made on an
    // empty stack, is the one that disables it, and the picture is checked only after it.
    janela->qkbVoltarClick();
    EXPECT_FALSE(voltar->isEnabled());
    EXPECT_FALSE(janela->Image1->isHidden()) << "the panel's picture shows again";

    // The same two widgets are attached again, which works only because taking a panel off leaves
    // the widget alive.
    janela->acoplaPainelMenu(&a);
    janela->acoplaPainelMenu(&b);
    janela->dxRibbon->setAbaAtiva(2);
    EXPECT_TRUE(janela->PaineisMenu().isEmpty());
    EXPECT_FALSE(janela->Image1->isHidden());
}

// FiltroResgataForm is given an entry and a way to read the record's fields, and answers whether
// that entry edits the record. The test supplies the fields from a map, so no dataset is needed.
TEST_F(Janela, FiltroEscolheAEntradaQueEditaORegistro)
{
    abreEMostra();
    QHash<QString, QString> campos;
    QStringList lidos;
    // Records each field name asked for, so a case can prove that nothing was read. A field
    // missing from the map reads as an empty string.
    const auto campo = [&](const QString &n) {
        lidos.append(n);
        return campos.value(n);
    };
    // The answer starts as true, so a true result means either that the entry was accepted or that
    // the filter has no rule for it, as with 9999. The last block starts from false to tell the
    // two apart.
    const auto responde = [&](double id) {
        TConfigForm e(nullptr);
        e.IDFormulario = id;
        bool match = true;
        janela->FiltroResgataForm(e, campo, match);
        return match;
    };
    campos = {{QStringLiteral("IND_OPER"), QStringLiteral("0")}, {QStringLiteral("IND_EMIT"), QStringLiteral("1")},
              {QStringLiteral("COD_MOD"), QStringLiteral("55")}};
    for (double sim : {171.0, 297.0, 173.0, 184.0, 233.0, 9999.0}) {
        SCOPED_TRACE(sim);
        EXPECT_TRUE(responde(sim));
    }
    // These entries get the same record as the list above and must refuse it. 271, 168 and 110
    // come back below with one field changed each, which shows what they were waiting for.
    for (double nao : {170.0, 34.0, 172.0, 183.0, 271.0, 110.0, 168.0}) {
        SCOPED_TRACE(nao);
        EXPECT_FALSE(responde(nao));
    }
    campos[QStringLiteral("TEM_INCENTIVO")] = QStringLiteral("S");
    EXPECT_TRUE(responde(271));
    // Only the model changes, from 55 to 04, and entry 168 turns from refused to accepted.
    campos[QStringLiteral("COD_MOD")] = QStringLiteral("04");
    EXPECT_TRUE(responde(168));
    EXPECT_TRUE(responde(169));
    // The whole map is replaced, so entry 110 is accepted on IND_MOV alone, with no other field to
    // lean on.
    campos = {{QStringLiteral("IND_MOV"), QStringLiteral("1")}};
    EXPECT_TRUE(responde(110));

    // Entry 69 reads nothing unless the period's obligation is "M".
    campos = {{QStringLiteral("IND_OPER"), QStringLiteral("1")}, {QStringLiteral("COD_MOD"), QStringLiteral("57")}};
    lidos.clear();
    // The fields already fit entry 69, as the same record is accepted once the letter is "M". The
    // refusal under "D" is therefore due to the obligation alone, and the empty list shows that it
    // was decided first.
    dm->ContextoAplicacao()->DadosMovimento().Obrigatoriedade = QLatin1Char('D');
    EXPECT_FALSE(responde(69));
    EXPECT_TRUE(lidos.isEmpty());
    dm->ContextoAplicacao()->DadosMovimento().Obrigatoriedade = QLatin1Char('M');
    EXPECT_TRUE(responde(69));
    EXPECT_TRUE(responde(198));
    // An entry left alone keeps what it came with.
    TConfigForm outra(nullptr);
    outra.IDFormulario = 500;
    bool match = false;
    janela->FiltroResgataForm(outra, campo, match);
    EXPECT_FALSE(match);
}

TEST_F(Janela, EntradaComRegistroTomaObrigatoriedadesDoLeiaute)
{
    abre();
    // An entry whose first record is 0150 takes its obligations and profiles from the layout.
    TConfigForm &doLeiaute = catalogo->AdicionarForm(std::make_unique<TConfigForm>(catalogo, 901));
    EXPECT_TRUE(doLeiaute.Obrigatoriedades.isEmpty()) << "no record: the handler leaves the entry alone";
    // Ownership goes to the catalogue when the entry is added, so from then on the test works with
    // the reference that AdicionarForm returns.
    auto comRegistro = std::make_unique<TConfigForm>(catalogo, 902);
    comRegistro->TiposRegistro = {QStringLiteral("0150"), QStringLiteral("0175")};
    const TConfigForm &participante = catalogo->AdicionarForm(std::move(comRegistro));
    const QString doLayout = dm->Contexto()->Registros().getById(QStringLiteral("0150"))->Obrigatoriedades;
    // An empty string would let the loop below pass without checking a single letter.
    ASSERT_FALSE(doLayout.isEmpty());
    // The entry is asked through admite, letter by letter, so the check does not depend on how the
    // layout's obligations are stored in it.
    for (QChar letra : doLayout) {
        SCOPED_TRACE(QString(letra).toStdString());
        EXPECT_TRUE(participante.admite(TFrmPrincipal::obrigatoriedadeDaLetra(letra)));
    }
    // The registration of participants (20) gives its own obligations, which win over the layout's.
    EXPECT_EQ(catalogo->ResgataForm(20)->Obrigatoriedades, QStringLiteral("BCDGINOP"));
    // Entries whose registration gives obligations keep them.
    EXPECT_EQ(catalogo->ResgataForm(303)->Obrigatoriedades, QStringLiteral("S"));
    EXPECT_EQ(catalogo->ResgataForm(17)->Obrigatoriedades, QStringLiteral("*"));

    // A first record the layout does not know stops the registration with its error.
    auto desconhecida = std::make_unique<TConfigForm>(catalogo, 900);
    desconhecida->TiposRegistro = {QStringLiteral("Z999")};
    // The failure line is reached only if nothing was thrown. An exception of another type is not
    // caught here and fails the test by itself.
    try {
        catalogo->AdicionarForm(std::move(desconhecida));
        ADD_FAILURE() << "no error";
    } catch (const TavirError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Registro \"Z999\" inexistente"));
    }
}

TEST_F(Janela, CaminhoDeMenuPelasTelasAbertas)
{
    abreEMostra();
    const QString aba = janela->dxRibbon->Aba()->Caption().trimmed();
    // Menu screens are found by name only once they exist.
    EXPECT_EQ(janela->obterCaminhoMenu(253), QString());
    TfrmMenu ipi(QStringLiteral("TfrmMenuAjustesApuracaoIPI"));
    TfrmMenu contribuintes(QStringLiteral("TfrmMenuContribuintes"));
    TfrmMenu resultados(QStringLiteral("TfrmMenuEsc_Resultados"));
    TfrmMenu escrituracao(QStringLiteral("TfrmMenuEscrituracao"));
    // The separators are not uniform: a plain backslash stands after the tab and the title, but
    // one with blanks around it comes before the item. Codes 83 and 9999 are on none of the four
    // screens and give an empty path.
    const struct
    {
        double codigo;
        QString caminho;
    } casos[] = {
        // The group equal to the title shows once; some codes leave the item out.
        {253, aba + QStringLiteral("\\Ajustes da apuração do IPI \\ Débitos do IPI")},
        {251, aba + QStringLiteral("\\Ajustes da apuração do IPI")},
        {226, aba + QStringLiteral("\\Cadastro de contribuintes\\Informações \\ Contribuintes")},
        {1, aba + QStringLiteral("\\Cadastro de contribuintes\\Informações")},
        {304, aba + QStringLiteral("\\Cadastro de contribuintes\\Informações")},
        // 207 is on two screens: the first in the search order wins.
        {207, aba + QStringLiteral("\\Escrituração\\Lançamentos Apuração \\ Entradas e Aquisições")},
        {57, aba + QStringLiteral("\\Resultados do período\\Ajustes da apuração do IPI \\ Estornos de débito")},
        {83, QString()},
        {9999, QString()},
    };
    // Each path is asked for twice, from the window and through the form collection, because both
    // ways must give the same text.
    for (const auto &c : casos) {
        EXPECT_EQ(janela->obterCaminhoMenu(c.codigo), c.caminho) << c.codigo;
        EXPECT_EQ(janela->ColecaoFormularios().ObterCaminhoMenu(c.codigo), c.caminho) << c.codigo;
    }
    // The path starts at the tab shown.
    janela->dxRibbon->setAbaAtiva(2);
    EXPECT_EQ(janela->obterCaminhoMenu(256),
              janela->dxRibbon->Aba()->Caption().trimmed() + QStringLiteral("\\Ajustes da apuração do IPI \\ Obrigações do IPI"));
}

// The cases share one database and run in order, each building on what the one before left behind.
// Moving or removing one changes what the next one meets.
TEST_F(Janela, AtualizarTabelasRecusaSemPeriodoGeradoOuSemOutroPeriodo)
{
    abreEMostraComMovimentoAberto();
    // The taxpayer and the identification of period 1 are given the same registration number, and
    // the period gets its month and obligation, so that the cases differ only in what their own
    // step prepares.
    executa({QStringLiteral("update CONTRIBUINTE set IE = '123456789' where CONTRIBUINTE = 1"),
             QStringLiteral("update MOVIMENTO set PERIODO_FISCAL = '032024', OBRIGATORIEDADE = 'D' where MOVIMENTO = 1"),
             QStringLiteral("insert into T101_IDENTIFICACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T101_IE) values (1, 1, '123456789')")});
    TRibbonBotao *botao = janela->botao(QStringLiteral("btnAtualizarTabelas"));
    ASSERT_NE(botao, nullptr);
    struct Caso
    {
        const char *nome;
        std::function<void()> prepara;
        // When the entry is refused, an empty text here stands for the lock message, of which only
        // the beginning is compared.
        QString caixa;
        bool abre;
    };
    const std::vector<Caso> casos = {
        {"sem período aberto", [this] { dm->ContextoAplicacao()->DadosMovimento().Movimento = -1; },
         QStringLiteral("Informação: Para executar esta ação é necessário abrir uma escrituração."), false},
        {"sem outro período", [this] { dm->ContextoAplicacao()->DadosMovimento().Movimento = 1; },
         QStringLiteral("Informação: Não existem dados para atualização."), false},
        {"gerado para a UF", [this] { executa({QStringLiteral("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF) values (10, 1, 'DF')")}); },
         QString(), false},
        {"outro período", [this] {
             // Takes back the generation from the case before, which would still refuse the
             // update, and adds period 2 of the same taxpayer as the other period to update from.
             executa({QStringLiteral("delete from GERACAO"),
                      QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, STATUS, MOVIMENTO_BLOQUEADO, PERIODO_FISCAL, OBRIGATORIEDADE) "
                                     "values (2, 1, 'F', 'N', '022024', 'M')")});
         },
         QString(), true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        c.prepara();
        limpaCaixas();
        catalogo->aberturas.clear();
        // The handler is called directly with the button as its sender, so the button's own
        // enabled state plays no part in the cases.
        janela->btnAtualizarTabelasClick(botao);
        if (c.abre) {
            EXPECT_TRUE(caixas.empty()) << textosCaixas().join(QLatin1Char('|')).toStdString();
            ASSERT_EQ(catalogo->aberturas.size(), 1u);
            EXPECT_EQ(catalogo->aberturas.front().id, 263);
            // Of the two periods only the other one is offered. Its obligation 'M' is shown by its
            // description, whereas the open period has 'D'.
            EXPECT_EQ(dm->AtualizarTabelas.cds.RecordCount(), 1);
            EXPECT_EQ(dm->AtualizarTabelas.cds.FieldByName(QStringLiteral("DESC_OBRIGATORIEDADE")).AsString(),
                      QStringLiteral("Livro de controle - combustíveis"));
            continue;
        }
        EXPECT_TRUE(catalogo->aberturas.empty());
        ASSERT_EQ(caixas.size(), 1u);
        if (c.caixa.isEmpty())
            EXPECT_TRUE(caixas.front().texto.startsWith(QStringLiteral("Este Movimento está bloqueado para edição, você está tentando fazer\r")));
        else
            EXPECT_EQ(textosCaixas().front(), c.caixa);
    }
}

} // namespace
} // namespace tavir::test
