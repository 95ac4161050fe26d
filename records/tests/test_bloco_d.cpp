// Block D transport, ticket, manifest and communication documents: keys and locates, the
// documents' lists and single children, and the substitution complements merged into them.

#include "layout/campo_zet.h"
#include "records/base/campo_classe_zet.h"
#include "records/base/colecao_zet_reg.h"
#include "records/base/nota.h"
#include "records/tests/blocos_abd_teste.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"

#include <gtest/gtest.h>

namespace tavir::test::test_bloco_d {

// Each row gives a class, a record id, the values of one line, the key text expected and the
// locate columns with their typed values. The key is its parts written one after another with no
// separator, in the order of the locate columns: for D020 the parts 0, 1, P1, 07, 0, U, 0, 1234
// and 20140305 give 01P1070U0123420140305. COD_SIT "00" counts as the number 0, and the date taken
// is DT_DOC, not DT_EMIS. A row with an empty key expects no locate columns and no values either.
TEST(BlocoD, KeysAndLocatesOfEveryClass)
{
    // The line writes this date day first, as 05032014, while the key writes it year first, as
    // 20140305; the locate value is the date itself.
    const QDate dia(2014, 3, 5);
    // A date that the line leaves out still takes its place in the key, as 30 December 1899. The
    // second D090 row has no DT_DOC, so its parts 08, 1, 2 and 30 are followed by 18991230, and
    // its last locate value is this date.
    const QDate zero(1899, 12, 30);
    // Adjoining literals such as "0812" "30" "18991230" are joined by the language into one
    // string, so the gaps between them are not part of the key. D090 and D250 stand twice, with
    // and without DT_DOC, to cover both forms of the date part.
    confereChaves({
        {u"TDocServTransp", "D020",
         {{"IND_OPER", "0"}, {"IND_EMIT", "1"}, {"COD_PART", "P1"}, {"COD_MOD", "07"}, {"COD_SIT", "00"},
          {"SER", "U"}, {"SUB", "0"}, {"NUM_DOC", "1234"}, {"DT_EMIS", "01032014"}, {"DT_DOC", "05032014"}},
         "01P1070U0123420140305",
         u"T340_IND_OPER; T340_IND_EMIT; T340_COD_PART; T340_COD_MOD; T340_COD_SIT; T340_SER; T340_SUB; "
         u"T340_NUM_DOC; T340_DT_DOC",
         {0, 1, s("P1"), s("07"), 0, s("U"), 0, 1234, dia}},
        {u"TDocServTranspNFST", "D030", {{"COD_MUN_ORIG", "5300108"}}, "", u"", {}},
        {u"TDocServTranspItem", "D040", {{"NUM_ITEM", "9"}}, "9", u"T342_NUM_ITEM", {9}},
        {u"TDocServTranspCTRodoviario", "D050", {{"IND_FRT", "1"}}, "", u"", {}},
        {u"TDocServTranspCTAquaviario", "D060", {{"IND_FRT", "1"}}, "", u"", {}},
        {u"TDocServTranspCTAereo", "D070", {{"IND_FRT", "1"}}, "", u"", {}},
        {u"TDocServTranspCTMultiMod", "D080", {{"IND_FRT", "1"}}, "", u"", {}},
        {u"TDocServTranspCTMultiModMd", "D090",
         {{"COD_MOD", "08"}, {"SER", "1"}, {"SUB", "2"}, {"NUM_DOC", "30"}, {"DT_DOC", "05032014"}},
         "0812302014" "0305", u"T347_COD_MOD; T347_SER; T347_SUB; T347_NUM_DOC; T347_DT_DOC",
         {s("08"), s("1"), 2, 30, dia}},
        {u"TDocServTranspCTMultiModMd", "D090", {{"COD_MOD", "08"}, {"SER", "1"}, {"SUB", "2"}, {"NUM_DOC", "30"}},
         "0812" "30" "18991230", u"T347_COD_MOD; T347_SER; T347_SUB; T347_NUM_DOC; T347_DT_DOC",
         {s("08"), s("1"), 2, 30, zero}},
        {u"TDocServTranspFatura", "D100", {{"IND_TIT", "1"}, {"NUM_TIT", "23"}}, "123", u"T348_IND_TIT; T348_NUM_TIT",
         {1, s("23")}},
        {u"TDocServTranspFaturaParc", "D105", {{"NUM_PARC", "2"}}, "2", u"T349_NUM_PARC", {2}},
        {u"TDocServTranspCargaTransp", "D180", {{"COD_MOD", "55"}, {"SER", "1"}, {"NUM_DOC", "77"}}, "55177" "18991230",
         u"T350_COD_MOD; T350_SER; T350_NUM_DOC; T350_DT_DOC", {s("55"), s("1"), 77, zero}},
        {u"TDocServTranspColetaEnt", "D185", {{"IND_MOD", "1"}}, "", u"", {}},
        {u"TDocServTranspVeiculoComp", "D190", {{"ID_VEIC", "JKL1234"}, {"UF_VEIC", "DF"}}, "JKL1234DF",
         u"T352_ID_VEIC; T352_UF_VEIC", {s("JKL1234"), s("DF")}},
        {u"TDocBilhete", "D200",
         {{"COD_MOD", "13"}, {"COD_SIT", "00"}, {"SER", "A"}, {"SUB", "0"}, {"NUM_DOC", "123"}, {"DT_DOC", "05032014"}},
         "130A012320140305", u"T353_COD_MOD; T353_COD_SIT; T353_SER; T353_SUB; T353_NUM_DOC; T353_DT_DOC",
         {s("13"), 0, s("A"), 0, 123, dia}},
        {u"TDocBilheteBP", "D210", {{"COD_LINHA", "L1"}}, "", u"", {}},
        {u"TDocBilheteResumoDiario", "D240", {{"COD_PART", "P1"}}, "", u"", {}},
        {u"TDocBilheteResumoDiarioDet", "D250",
         {{"COD_MOD", "13"}, {"SER", "A"}, {"SUB", "1"}, {"NUM_DOC_INI", "100"}, {"NUM_DOC_FIN", "199"},
          {"DT_DOC", "05032014"}},
         "13A110019920140305", u"T356_COD_MOD; T356_SER; T356_SUB; T356_NUM_DOC_INI; T356_NUM_DOC_FIN; T356_DT_DOC",
         {s("13"), s("A"), 1, 100, 199, dia}},
        {u"TDocBilheteResumoDiarioDet", "D250",
         {{"COD_MOD", "13"}, {"SER", "A"}, {"SUB", "1"}, {"NUM_DOC_INI", "100"}, {"NUM_DOC_FIN", "199"}},
         "13A110019918991230", u"T356_COD_MOD; T356_SER; T356_SUB; T356_NUM_DOC_INI; T356_NUM_DOC_FIN; T356_DT_DOC",
         {s("13"), s("A"), 1, 100, 199, zero}},
        {u"TDocManifesto", "D260",
         {{"COD_MOD", "2B"}, {"COD_SIT", "00"}, {"VOO", "G31020"}, {"NUM_DOC", "5"}, {"DT_DOC", "05032014"}},
         "2B0G31020520140305", u"T358_COD_MOD; T358_COD_SIT; T358_VOO; T358_NUM_DOC; T358_DT_DOC",
         {s("2B"), 0, s("G31020"), 5, dia}},
        {u"TDocManifestoCidade", "D270", {{"COD_IATA_INI", "AAA"}, {"COD_IATA_FIN", "BBB"}, {"DT_DOC", "05032014"}},
         "AAABBB20140305", u"T359_COD_IATA_INI; T359_COD_IATA_FIN; T359_DT_DOC", {s("AAA"), s("BBB"), dia}},
        {u"TDocManifestoBilhete", "D280",
         {{"COD_MOD", "2B"}, {"COD_SIT", "00"}, {"VOO", "G3"}, {"CNX", "C1"}, {"NUM_DOC", "9"}},
         "2B0G3C1918991230", u"T360_COD_MOD; T360_COD_SIT; T360_VOO; T360_CNX; T360_NUM_DOC; T360_DT_DOC",
         {s("2B"), 0, s("G3"), s("C1"), 9, zero}},
        {u"TDocNFSC", "D400",
         {{"IND_OPER", "1"}, {"IND_EMIT", "0"}, {"COD_PART", "C9"}, {"COD_MOD", "22"}, {"COD_SIT", "00"},
          {"SER", "B"}, {"SUB", "3"}, {"NUM_DOC", "88"}, {"DT_EMIS", "01032014"}, {"DT_DOC", "05032014"}},
         "10C9220B38820140305",
         u"T357_IND_OPER; T357_IND_EMIT; T357_COD_PART; T357_COD_MOD; T357_COD_SIT; T357_SER; T357_SUB; "
         u"T357_NUM_DOC; T357_DT_DOC",
         {1, 0, s("C9"), s("22"), 0, s("B"), 3, 88, dia}},
        {u"TDocNFSCTerminalFaturado", "D405", {{"TERM", "6133334444"}}, "", u"", {}},
        {u"TDocNFSCItem", "D450", {{"NUM_ITEM", "2"}, {"COD_CLASS", "5"}}, "25", u"T362_NUM_ITEM; T362_COD_CLASS",
         {2, 5}},
    });
}

// The two documents on the header base read their ten header values through it.
TEST(BlocoD, DocumentsCarryTheHeader)
{
    auto transporte = daLinha(u"TDocServTransp", nullptr, "D020",
                              {{"IND_OPER", "0"}, {"IND_EMIT", "1"}, {"COD_PART", "P1"}, {"COD_MOD", "57"},
                               {"NUM_DOC", "42"}, {"DT_EMIS", "01032014"}, {"DT_DOC", "05032014"}, {"COD_INF_OBS", "OB1"}});
    // The object was made from a class name, so a run-time cast is what shows that it stands on
    // TNota. The ASSERT that follows ends the test on null before the pointer is used.
    auto *nota = dynamic_cast<TNota *>(transporte.get());
    ASSERT_NE(nota, nullptr);
    EXPECT_EQ(nota->IndicadorEmitente(), 1);
    EXPECT_EQ(nota->CodigoModelo(), s("57"));
    EXPECT_EQ(nota->NumeroDocumento(), 42);
    // DT_EMIS and DT_DOC hold different days, 1 and 5 March, so a header that mixed up the two
    // dates would fail on this check or the next.
    EXPECT_EQ(nota->DataEmissao(), format::encodeDate(2014, 3, 1));
    EXPECT_EQ(nota->DataEntrada_Saida(), format::encodeDate(2014, 3, 5));
    EXPECT_EQ(nota->CodigoObservacao(), s("OB1"));
    // The same identity is checked in two forms: here as the enumerated kind, and for D400 below
    // as the text "LinD400".
    EXPECT_EQ(nota->ZetKind(), skLinD020);

    auto comunicacao = daLinha(u"TDocNFSC", nullptr, "D400", {{"COD_PART", "C9"}, {"SER", "B"}});
    auto *nfsc = dynamic_cast<TNota *>(comunicacao.get());
    ASSERT_NE(nfsc, nullptr);
    EXPECT_EQ(nfsc->CodigoParticipante(), s("C9"));
    EXPECT_EQ(nfsc->Serie(), s("B"));
    EXPECT_EQ(nfsc->Kind(), s("LinD400"));
    // The object was created with a null owner and must report exactly that, since a top-level
    // document belongs to no other record.
    EXPECT_EQ(nfsc->Dono(), nullptr);

    // The other classes of the block are plain records.
    auto bilhete = daLinha(u"TDocBilhete", nullptr, "D200", {{"COD_MOD", "13"}});
    // Code that reaches a document through TNota gets null for a ticket, although D200 also
    // carries a model, a number and a date; such code has to test the cast first.
    EXPECT_EQ(dynamic_cast<TNota *>(bilhete.get()), nullptr);
}

// The transport document owns five lists and six single complements; its bills own their
// instalments; the ticket owns its data and its daily summary, the summary its detail lines;
// the manifest its city pairs and tickets; the communication invoice its terminal and items.
TEST(BlocoD, OwnersHoldTheirChildren)
{
    auto doc = daLinha(u"TDocServTransp", nullptr, "D020", {{"NUM_DOC", "1"}});
    TRegistroDeclarado &d = reg(doc);
    // The lists must exist as soon as the document is created, empty and before a child is added,
    // because the code below calls Add on them without creating them first.
    for (const char16_t *lista :
         {u"ItensDocServTransp", u"ComplementoMultiModMd", u"Faturas", u"CargasTransportadas", u"VeiculosCompostos"}) {
        ASSERT_NE(d.Lista(lista), nullptr);
        EXPECT_EQ(d.Lista(lista)->Count(), 0);
    }
    // One row per single complement: the property that holds it on the document, the class to
    // create and the record id its line needs.
    struct Complemento
    {
        const char16_t *propriedade;
        const char16_t *classe;
        const char *id;
    };
    for (const Complemento &c : {Complemento{u"ComplementoNFST", u"TDocServTranspNFST", "D030"},
                                 Complemento{u"ComplementoRodoviario", u"TDocServTranspCTRodoviario", "D050"},
                                 Complemento{u"ComplementoAquaviario", u"TDocServTranspCTAquaviario", "D060"},
                                 Complemento{u"ComplementoAereo", u"TDocServTranspCTAereo", "D070"},
                                 Complemento{u"ComplementoMultiMod", u"TDocServTranspCTMultiMod", "D080"},
                                 Complemento{u"ColetaEntrega", u"TDocServTranspColetaEnt", "D185"}}) {
        SCOPED_TRACE(c.id);
        // The property is null until a complement is attached, so a caller has to expect null for
        // a document whose complement line did not come.
        EXPECT_EQ(d.Filho(c.propriedade), nullptr);
        auto r = daLinha(c.classe, doc.get(), c.id, {});
        EXPECT_EQ(reg(r).Dono(), doc.get());
        // The address is taken before the move, because r is empty once ownership has passed to
        // the document. The last check then shows that the property gives back the very same
        // object, not a copy.
        TZetReg *p = r.get();
        d.setFilho(c.propriedade, std::move(r));
        EXPECT_EQ(d.Filho(c.propriedade), p);
    }

    // Items 9 and 10 come out as 10, 9; a number repeats only under another document.
    TColecaoZetReg &itens = *d.Lista(u"ItensDocServTransp");
    for (const char *n : {"9", "10"}) {
        auto item = daLinha(u"TDocServTranspItem", doc.get(), "D040", {{"NUM_ITEM", n}});
        itens.Add(item);
    }
    // Numbers in a key are ordered as text, so "10" stands before "9" although it was added
    // second.
    EXPECT_EQ(chaves(itens), (QStringList{s("10"), s("9")}));
    auto repetido = daLinha(u"TDocServTranspItem", doc.get(), "D040", {{"NUM_ITEM", "9"}});
    // A refused object stays with the caller: the same repetido is added to another document's
    // list a few lines below.
    EXPECT_THROW(itens.Add(repetido), EOperacaoInvalida);
    auto outroDoc = daLinha(u"TDocServTransp", nullptr, "D020", {{"NUM_DOC", "2"}});
    // Duplicates are looked for inside one list. This item is accepted here even though it was
    // created with the first document as its owner.
    reg(outroDoc).Lista(u"ItensDocServTransp")->Add(repetido);
    EXPECT_EQ(reg(outroDoc).Lista(u"ItensDocServTransp")->Count(), 1);

    // Bills (1, 23) and (12, 3) show the same key text and are both kept.
    TColecaoZetReg &faturas = *d.Lista(u"Faturas");
    auto f1 = daLinha(u"TDocServTranspFatura", doc.get(), "D100", {{"IND_TIT", "1"}, {"NUM_TIT", "23"}});
    auto f2 = daLinha(u"TDocServTranspFatura", doc.get(), "D100", {{"IND_TIT", "12"}, {"NUM_TIT", "3"}});
    // Both keys read 123, one from 1 and 23, the other from 12 and 3. Equal key text is therefore
    // no proof of a duplicate; the list compares the parts.
    EXPECT_EQ(f1->Key(), f2->Key());
    // The bill's address is kept before Add, so that the bill can serve as the owner of its
    // instalments without going through f1 afterwards.
    TZetReg *fatura = f1.get();
    faturas.Add(f1);
    faturas.Add(f2);
    EXPECT_EQ(faturas.Count(), 2);
    auto parcela = daLinha(u"TDocServTranspFaturaParc", fatura, "D105", {{"NUM_PARC", "1"}});
    EXPECT_EQ(reg(parcela).Dono(), fatura);
    reg(*fatura).Lista(u"Parcelas")->Add(parcela);
    auto mesmaParcela = daLinha(u"TDocServTranspFaturaParc", fatura, "D105", {{"NUM_PARC", "1"}});
    // Under one bill the instalment number is the whole key, so a second number 1 is refused.
    EXPECT_THROW(reg(*fatura).Lista(u"Parcelas")->Add(mesmaParcela), EOperacaoInvalida);

    // The ticket starts without its data and summary; the summary owns its detail lines.
    auto bilhete = daLinha(u"TDocBilhete", nullptr, "D200", {{"COD_MOD", "13"}});
    TRegistroDeclarado &b = reg(bilhete);
    EXPECT_EQ(b.Filho(u"BilhetePassagem"), nullptr);
    EXPECT_EQ(b.Filho(u"ResumoDiario"), nullptr);
    b.setFilho(u"BilhetePassagem", daLinha(u"TDocBilheteBP", bilhete.get(), "D210", {{"COD_LINHA", "L1"}}));
    auto resumo = daLinha(u"TDocBilheteResumoDiario", bilhete.get(), "D240", {{"COD_PART", "P1"}});
    EXPECT_EQ(reg(resumo).Dono(), bilhete.get());
    // The summary moves into the ticket on the next line; this pointer stays good because the
    // object itself does not move, and the detail lines below use it as their owner.
    TZetReg *r = resumo.get();
    b.setFilho(u"ResumoDiario", std::move(resumo));
    EXPECT_EQ(reg(*b.Filho(u"BilhetePassagem")).Dono(), bilhete.get());
    // The higher starting number is added first, so the check after the loop can tell sorting from
    // plain insertion order.
    for (const char *ini : {"200", "100"}) {
        auto det = daLinha(u"TDocBilheteResumoDiarioDet", r, "D250",
                           {{"COD_MOD", "13"}, {"SER", "A"}, {"NUM_DOC_INI", ini}, {"NUM_DOC_FIN", "299"}});
        EXPECT_EQ(reg(det).Dono(), r);
        reg(*r).Lista(u"Detalhes")->Add(det);
    }
    EXPECT_EQ(reg(*r).Lista(u"Detalhes")->Count(), 2);
    // "100" can come only from the line that starts at 100: the other one has 200, 299 and
    // 18991230 in its key, where that sequence does not occur. Finding it at index 0 shows that
    // the line added second was sorted to the front.
    EXPECT_TRUE(reg(*r).Lista(u"Detalhes")->getItem(0)->Key().contains(s("100")));

    // The manifest's two lists.
    auto manifesto = daLinha(u"TDocManifesto", nullptr, "D260", {{"VOO", "G3"}});
    TRegistroDeclarado &m = reg(manifesto);
    auto cidade = daLinha(u"TDocManifestoCidade", manifesto.get(), "D270", {{"COD_IATA_INI", "AAA"}});
    auto passagem = daLinha(u"TDocManifestoBilhete", manifesto.get(), "D280", {{"VOO", "G3"}});
    EXPECT_EQ(reg(cidade).Dono(), manifesto.get());
    EXPECT_EQ(reg(passagem).Dono(), manifesto.get());
    m.Lista(u"ManifestoCidade")->Add(cidade);
    m.Lista(u"ManifestoBilhete")->Add(passagem);
    EXPECT_EQ(m.Lista(u"ManifestoCidade")->Count(), 1);
    EXPECT_EQ(m.Lista(u"ManifestoBilhete")->Count(), 1);

    // The communication invoice: items (2, 5) and (10, 1) stand as 101, 25; items (1, 14) and
    // (11, 4) show the same key text and are both kept, each part compared in its turn; the
    // billed terminal is attached later.
    auto nfsc = daLinha(u"TDocNFSC", nullptr, "D400", {{"NUM_DOC", "1"}});
    TRegistroDeclarado &n = reg(nfsc);
    // Unlike the lists, which exist from the start, the single child is null until setFilho gives
    // the document its terminal.
    EXPECT_EQ(n.Filho(u"TerminalFaturado"), nullptr);
    TColecaoZetReg &itensNfsc = *n.Lista(u"ItensDocNFSC");
    // The pairs are chosen so that two of them, (1, 14) and (11, 4), run together into the same
    // text 114, while the order of adding differs from the order expected below.
    for (auto [item, classe] : {std::pair{"2", "5"}, std::pair{"10", "1"}, std::pair{"1", "14"}, std::pair{"11", "4"}}) {
        auto i = daLinha(u"TDocNFSCItem", nfsc.get(), "D450", {{"NUM_ITEM", item}, {"COD_CLASS", classe}});
        EXPECT_EQ(reg(i).Dono(), nfsc.get());
        itensNfsc.Add(i);
    }
    // Comparing part by part as text puts the item numbers in the order 1, 10, 11, 2, which gives
    // 114, 101, 114, 25. Sorting the joined keys would have put 101 first, so this order shows
    // which comparison is used.
    EXPECT_EQ(chaves(itensNfsc), (QStringList{s("114"), s("101"), s("114"), s("25")}));
    auto itemRepetido = daLinha(u"TDocNFSCItem", nfsc.get(), "D450", {{"NUM_ITEM", "10"}, {"COD_CLASS", "1"}});
    // Item 10 with class 1 is already in the list and both parts are equal, so this one is
    // refused.
    EXPECT_THROW(itensNfsc.Add(itemRepetido), EOperacaoInvalida);
    n.setFilho(u"TerminalFaturado", daLinha(u"TDocNFSCTerminalFaturado", nfsc.get(), "D405", {{"TERM", "61"}}));
    EXPECT_EQ(n.Filho(u"TerminalFaturado")->Kind(), s("LinD405"));
}

// D025, D410 and D455 complete their document or item in the same object and row: a line of
// the main record leaves them null, their own line fills what it holds, and an entry left
// empty stays null through the dataset and back to the line.
TEST(BlocoD, MergedSubstitutionComplements)
{
    // principal and complemento are two record ids served by one class and one table row. The
    // value lists fill the two lines, and vazio names the single complement field whose value is
    // given as an empty text.
    struct Caso
    {
        const char16_t *classe;
        const char *principal;
        const char *complemento;
        const char *tabela;
        const char *dataset;
        std::vector<ValorLinha> linhaPrincipal;
        std::vector<ValorLinha> linhaComplemento;
        const char *vazio; //!< the complement's field left empty
    };
    const Caso casos[] = {
        {u"TDocServTransp", "D020", "D025", "DOCSERVTRANSP", "CDSDOCSERVTRANSP",
         {{"COD_MOD", "57"}, {"NUM_DOC", "1"}, {"VL_DOC", "100,00"}},
         {{"COD_PART_NI", "P9"}, {"VL_BC_ST_NI", ""}, {"ALIQ_ST_NI", "12,00"}, {"VL_ICMS_ST_NI", "3,60"}},
         "VL_BC_ST_NI"},
        {u"TDocNFSC", "D400", "D410", "DOCNFSC", "CDSDOCNFSC",
         {{"COD_MOD", "22"}, {"NUM_DOC", "2"}, {"VL_DOC", "50,00"}},
         {{"VL_BC_ST", "50,00"}, {"VL_ICMS_ST", ""}},
         "VL_ICMS_ST"},
        {u"TDocNFSCItem", "D450", "D455", "DOCNFSCITEM", "CDSDOCNFSCITEM",
         {{"NUM_ITEM", "1"}, {"COD_CLASS", "101"}, {"VL_ITEM", "10,00"}},
         {{"VL_BC_ST_I", "10,00"}, {"ALIQ_ST", ""}, {"VL_ICMS_ST_I", "1,20"}},
         "ALIQ_ST"},
    };
    // Each case follows one object through its life: created from the main line, written and read
    // back without its complement, offered a foreign line, then completed by its own second line
    // and written again.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.principal);
        const QString idComplemento = QString::fromUtf8(c.complemento);
        TInterfaceRegistro linha(&leiaute());
        preenche(linha, c.principal, c.linhaPrincipal);
        auto r = criaRegistroDaLinha(classe(c.classe), nullptr, linha);
        TRegistroDeclarado &o = reg(r);
        // InfoCampos gives the fields that belong to the complement alone. The object starts with
        // them null because the main line does not carry them.
        TColecaoCampos *complemento = o.InfoCampos(idComplemento);
        ASSERT_NE(complemento, nullptr);
        for (int i = 0; i < complemento->Count(); ++i)
            EXPECT_TRUE(complemento->getCampo(i)->IsNull());

        // Without its line: an empty line, untouched columns, and read back the same.
        TInterfaceRegistro saida(&leiaute());
        // Passing the id chooses which of the object's two lines is written. Without it, as
        // further down, the main line comes out.
        o.ResgataLinha(saida, idComplemento);
        EXPECT_EQ(saida.AsString(), linhaVazia(c.complemento));
        auto ds = dataSetDaTabela(s(c.dataset), tabela(c.tabela));
        ds->Append();
        // The object fills the row between Append and Post. The complement columns must stay null
        // there: a 0 in them would read back as a complement that was really given.
        o.ResgataDataSet(*ds);
        ds->Post();
        for (int i = 0; i < complemento->Count(); ++i)
            EXPECT_TRUE(ds->FieldByName(complemento->getCampo(i)->NomeCampoDS()).IsNull());
        auto lido = criaRegistroDoDataSet(classe(c.classe), nullptr, *ds);
        ASSERT_TRUE(reg(lido).Completo());
        reg(lido).ResgataLinha(saida, idComplemento);
        EXPECT_EQ(saida.AsString(), linhaVazia(c.complemento));
        reg(lido).ResgataLinha(saida);
        // The text is copied because saida is used again on the next line for the original object;
        // the two main lines are then compared with each other.
        const QString lida = saida.AsString();
        o.ResgataLinha(saida);
        EXPECT_EQ(lida, saida.AsString());

        // A line of another record changes nothing.
        preenche(linha, "D040", {{"NUM_ITEM", "1"}});
        // False means that the line was not for this object. D040 is neither the main record nor
        // the complement in the three cases, so the same line serves for each of them.
        EXPECT_FALSE(o.AtualizaLinha(linha));
        for (int i = 0; i < complemento->Count(); ++i)
            EXPECT_TRUE(complemento->getCampo(i)->IsNull());

        // The complement's line: the empty field stays null, the others take their values.
        preenche(linha, c.complemento, c.linhaComplemento);
        // The text is taken from the filled line itself and becomes the reference for both round
        // trips below, through the object and through the dataset.
        const QString textoComplemento = linha.AsString();
        EXPECT_TRUE(o.AtualizaLinha(linha));
        for (int i = 0; i < complemento->Count(); ++i) {
            const TCampoClasseZet &e = *complemento->getCampo(i);
            // The comparison works in both directions: the field named in vazio must be null and
            // the others must not be. For D025, VL_BC_ST_NI stays null while COD_PART_NI,
            // ALIQ_ST_NI and VL_ICMS_ST_NI hold values.
            EXPECT_EQ(e.IsNull(), e.NomeCampo() == s(c.vazio)) << e.NomeCampo().toStdString();
        }
        o.ResgataLinha(saida, idComplemento);
        EXPECT_EQ(saida.AsString(), textoComplemento);
        // This appends a second row to the same dataset. The checks and the new object below read
        // the row just posted, with the complement, not the earlier one without it.
        ds->Append();
        o.ResgataDataSet(*ds);
        ds->Post();
        for (int i = 0; i < complemento->Count(); ++i) {
            const TCampoClasseZet &e = *complemento->getCampo(i);
            EXPECT_EQ(ds->FieldByName(e.NomeCampoDS()).IsNull(), e.NomeCampo() == s(c.vazio));
        }
        auto completo = criaRegistroDoDataSet(classe(c.classe), nullptr, *ds);
        reg(completo).ResgataLinha(saida, idComplemento);
        // An empty entry must come back as empty and not as 0,00, or this text would differ from
        // the line that was read.
        EXPECT_EQ(saida.AsString(), textoComplemento);
    }
}

// The count 26 agrees with the 23 record ids in the key table above plus D025, D410 and D455,
// which have no class of their own. A record added to the block changes this number.
TEST(BlocoD, EveryFieldOfTheBlockIsMapped) { confereMapasDoBloco(u'D', 26); }

} // namespace tavir::test::test_bloco_d
