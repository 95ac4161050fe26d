// Block A service documents: keys and locates, the owners' lists, the coupon's merged ICMS values.

#include "layout/campo_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/client_data_set.h"
#include "records/base/campo_classe_zet.h"
#include "records/base/colecao_zet_reg.h"
#include "records/tests/blocos_abd_teste.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"

#include <gtest/gtest.h>

namespace tavir::test::test_bloco_a {

// Each row names a class, its record id and field texts, then the key, locate columns and typed
// locate values expected. A key is its parts run together without a separator: numbers lose
// leading zeros, texts keep theirs, and dates are written year first. So NUM_PARC 03 gives 3, and
// IND_TIT 1 with NUM_TIT 23 gives 123. A class without a key is expected to give an empty key, no
// columns and no values.
TEST(BlocoA, KeysAndLocatesOfEveryClass)
{
    // The typed form of the text 05032014. Lines write the day first and keys the year first, so
    // the same date ends a key as 20140305.
    const QDate dia(2014, 3, 5);
    confereChaves({
        {u"TDocNFS", "A020",
         {{"IND_OPER", "1"}, {"IND_EMIT", "0"}, {"COD_PART", "F7"}, {"COD_MOD", "99"}, {"COD_SIT", "00"},
          {"SER", "A"}, {"SUB", "2"}, {"NUM_DOC", "15"}, {"DT_DOC", "10022015"}},
         "10F7990A21520150210",
         u"T201_IND_OPER; T201_IND_EMIT; T201_COD_PART; T201_COD_MOD; T201_COD_SIT; T201_SER; T201_SUB; "
         u"T201_NUM_DOC;T201_DT_DOC",
         {1, 0, s("F7"), s("99"), 0, s("A"), 2, 15, QDate(2015, 2, 10)}},
        {u"TDocNFSNotaConjugada", "A035", {{"VL_MERC", "10,00"}}, "", u"", {}},
        {u"TDocNFSTransporte", "A040", {{"IND_FRT", "1"}, {"COD_PART", "T1"}}, "", u"", {}},
        {u"TDocNFSTransporteColetaEnt", "A045", {{"IND_MOD", "1"}, {"CNPJ_COL", "11222333000181"}}, "", u"", {}},
        {u"TDocNFSFatura", "A050", {{"IND_TIT", "1"}, {"NUM_TIT", "23"}}, "123", u"T205_IND_TIT; T205_NUM_TIT",
         {1, s("23")}},
        {u"TDocNFSFaturaParcela", "A055", {{"NUM_PARC", "03"}}, "3", u"T206_NUM_PARC", {3}},
        {u"TDocNFSItem", "A200", {{"NUM_ITEM", "10"}}, "10", u"T207_NUM_ITEM", {10}},
        {u"TDocNFSS", "A300",
         {{"COD_MOD", "13"}, {"COD_SIT", "00"}, {"SER", "U"}, {"SUB", "1"}, {"NUM_DOC", "7"}, {"DT_DOC", "05032014"}},
         "130U1720140305", u"T208_COD_MOD; T208_COD_SIT; T208_SER; T208_SUB; T208_NUM_DOC;T208_DT_DOC",
         {s("13"), 0, s("U"), 1, 7, dia}},
        {u"TDocNFSSItem", "A310", {{"NUM_ITEM", "1"}}, "1", u"T209_NUM_ITEM", {1}},
        {u"TDocCFS", "A350",
         {{"COD_MOD", "2D"}, {"ECF_CX", "1"}, {"CRO", "3"}, {"CRZ", "120"}, {"NUM_DOC", "55"}, {"DT_DOC", "05032014"}},
         "2D131205520140305", u"T212_COD_MOD; T212_ECF_CX; T212_CRO; T212_CRZ; T212_NUM_DOC;T212_DT_DOC",
         {s("2D"), 1, 3, 120, 55, dia}},
        {u"TDocCFSItem", "A360", {{"NUM_ITEM", "2"}}, "2", u"T213_NUM_ITEM", {2}},
        // A date left empty keeps day 0, 30 December 1899.
        {u"TDocNFSS", "A300", {{"COD_MOD", "13"}, {"COD_SIT", "00"}, {"SER", "U"}, {"SUB", "1"}, {"NUM_DOC", "7"}},
         "130U1718991230", u"T208_COD_MOD; T208_COD_SIT; T208_SER; T208_SUB; T208_NUM_DOC;T208_DT_DOC",
         {s("13"), 0, s("U"), 1, 7, QDate(1899, 12, 30)}},
    });
}

// The document owns its bills and items, the bill its instalments, the transport its places;
// the combined-invoice values and the transport are single children attached later.
TEST(BlocoA, OwnersHoldTheirChildrenInKeyOrder)
{
    // The document is built first because its children take its address as their owner; it stays
    // in this pointer until the test ends, so those addresses remain valid.
    auto doc = daLinha(u"TDocNFS", nullptr, "A020", {{"IND_OPER", "1"}, {"NUM_DOC", "1"}});
    TRegistroDeclarado &d = reg(doc);
    EXPECT_EQ(d.Dono(), nullptr);
    ASSERT_NE(d.Lista(u"Faturas"), nullptr);
    ASSERT_NE(d.Lista(u"ItensDocNFS"), nullptr);
    EXPECT_EQ(d.Filho(u"NotaConjugada"), nullptr);
    EXPECT_EQ(d.Filho(u"NotaTransporte"), nullptr);

    // Items 9 and 10 stand as 10, 9: keys compare as texts.
    for (const char *n : {"9", "10", "2"}) {
        auto item = daLinha(u"TDocNFSItem", doc.get(), "A200", {{"NUM_ITEM", n}});
        EXPECT_EQ(reg(item).Dono(), doc.get());
        d.Lista(u"ItensDocNFS")->Add(item);
    }
    TColecaoZetReg &itens = *d.Lista(u"ItensDocNFS");
    // ASSERT rather than EXPECT, because the three getItem calls below need all three positions to
    // exist.
    ASSERT_EQ(itens.Count(), 3);
    EXPECT_EQ(itens.getItem(0)->Key(), s("10"));
    EXPECT_EQ(itens.getItem(1)->Key(), s("2"));
    EXPECT_EQ(itens.getItem(2)->Key(), s("9"));
    // The text 009 is read as the number 9, so its key is 9 and it collides with the item already
    // held.
    auto repetido = daLinha(u"TDocNFSItem", doc.get(), "A200", {{"NUM_ITEM", "009"}});
    EXPECT_THROW(itens.Add(repetido), EOperacaoInvalida);
    // A refused Add leaves the object with its caller, so the pointer is still set after the
    // exception.
    EXPECT_NE(repetido, nullptr);

    // Bills (1, 23) and (12, 3) both show the key 123, but their parts differ: both are kept.
    auto fatura = daLinha(u"TDocNFSFatura", doc.get(), "A050", {{"IND_TIT", "1"}, {"NUM_TIT", "23"}});
    // The texts run together as 1 + 23 and 12 + 3. A list that compared only the joined key would
    // lose this bill.
    auto outra = daLinha(u"TDocNFSFatura", doc.get(), "A050", {{"IND_TIT", "12"}, {"NUM_TIT", "3"}});
    EXPECT_EQ(fatura->Key(), outra->Key());
    // The addresses are taken before the list takes the bills over; the instalments below need
    // them as owners.
    TZetReg *primeira = fatura.get();
    TZetReg *segunda = outra.get();
    d.Lista(u"Faturas")->Add(fatura);
    d.Lista(u"Faturas")->Add(outra);
    EXPECT_EQ(d.Lista(u"Faturas")->Count(), 2);
    // Here both parts match the first bill, 1 with 1 and 23 with 23, so this one is a true
    // duplicate.
    auto mesma = daLinha(u"TDocNFSFatura", doc.get(), "A050", {{"IND_TIT", "1"}, {"NUM_TIT", "23"}});
    EXPECT_THROW(d.Lista(u"Faturas")->Add(mesma), EOperacaoInvalida);

    // An instalment number repeats under another bill, never under the same one.
    for (TZetReg *f : {primeira, segunda}) {
        // The instalment is built with the bill as owner, not the document, and goes into that
        // bill's own list.
        auto parcela = daLinha(u"TDocNFSFaturaParcela", f, "A055", {{"NUM_PARC", "1"}});
        EXPECT_EQ(reg(parcela).Dono(), f);
        reg(*f).Lista(u"Parcelas")->Add(parcela);
    }
    auto terceira = daLinha(u"TDocNFSFaturaParcela", primeira, "A055", {{"NUM_PARC", "1"}});
    EXPECT_THROW(reg(*primeira).Lista(u"Parcelas")->Add(terceira), EOperacaoInvalida);

    // Pick-up and delivery places have no key and are never refused.
    auto transporte = daLinha(u"TDocNFSTransporte", doc.get(), "A040", {{"IND_FRT", "1"}});
    // The address is kept before the move, which empties the local pointer.
    TZetReg *t = transporte.get();
    d.setFilho(u"NotaTransporte", std::move(transporte));
    EXPECT_EQ(d.Filho(u"NotaTransporte"), t);
    for (int i = 0; i < 2; ++i) {
        auto local = daLinha(u"TDocNFSTransporteColetaEnt", t, "A045", {{"IND_MOD", "1"}});
        EXPECT_EQ(reg(local).Dono(), t);
        reg(*t).Lista(u"ColetaEntrega")->Add(local);
    }
    EXPECT_EQ(reg(*t).Lista(u"ColetaEntrega")->Count(), 2);
    d.setFilho(u"NotaConjugada", daLinha(u"TDocNFSNotaConjugada", doc.get(), "A035", {{"VL_MERC", "1,00"}}));
    // The kind is the record id with Lin in front, so this shows that the stored child is of the
    // A035 class.
    EXPECT_EQ(d.Filho(u"NotaConjugada")->Kind(), s("LinA035"));
}

// A document read from its row starts with empty lists that take and keep items.
TEST(BlocoA, DocumentsFromARowStartWithEmptyLists)
{
    // One document class, the table and dataset its row comes from, and the list and item class
    // used to fill it.
    struct Caso
    {
        const char16_t *documento;
        const char *tabela;
        // The rows spell these names in different letter cases; a complete object is expected from
        // each of them.
        const char *dataset;
        const char16_t *lista;
        const char16_t *classeItem;
        const char *idItem;
    };
    for (const Caso &c : {Caso{u"TDocNFS", "DOCNFS", "cdsDocNFS", u"ItensDocNFS", u"TDocNFSItem", "A200"},
                          Caso{u"TDocNFSS", "DOCNFSS", "CDSDOCNFSS", u"ItensDocNFSS", u"TDocNFSSItem", "A310"},
                          Caso{u"TDocCFS", "DOCCFS", "cdsdoccfs", u"ItensDocCFS", u"TDocCFSItem", "A360"}}) {
        SCOPED_TRACE(c.tabela);
        auto ds = dataSetDaTabela(s(c.dataset), tabela(c.tabela));
        // No column is set between Append and Post, so the document is built from a row to which
        // the test gave no values.
        ds->Append();
        ds->Post();
        auto doc = criaRegistroDoDataSet(classe(c.documento), nullptr, *ds);
        // This comes before the list checks because an object that is not complete may have no
        // lists at all, as the empty balance of block B shows.
        ASSERT_TRUE(reg(doc).Completo());
        TColecaoZetReg *itens = reg(doc).Lista(c.lista);
        ASSERT_NE(itens, nullptr);
        EXPECT_EQ(itens->Count(), 0);
        for (const char *n : {"1", "2"}) {
            auto item = daLinha(c.classeItem, doc.get(), c.idItem, {{"NUM_ITEM", n}});
            itens->Add(item);
        }
        EXPECT_EQ(itens->Count(), 2);
        // Keys 1 and 2 stand in that order, so position 1 is item 2, still owned by the document.
        EXPECT_EQ(reg(*itens->getItem(1)).Dono(), doc.get());
    }
}

// A355 completes the coupon and A365 the coupon item in the same object and row: their values
// come only from their own line, and an entry that stays empty leaves its column unwritten.
TEST(BlocoA, MergedIcmsValuesOfTheCoupon)
{
    // A class whose object holds two records: the main one that creates it and the complement that
    // arrives later, both written to one row.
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
    // In each case one complement field comes as an empty text and the others carry a value.
    // VL_ISN_I is 0,00 on purpose: a zero is a value and must not be taken for null.
    const Caso casos[] = {
        {u"TDocCFS", "A350", "A355", "DOCCFS", "CDSDOCCFS",
         {{"COD_MOD", "2D"}, {"NUM_DOC", "1"}, {"VL_DOC", "100,00"}},
         {{"VL_CANC_ICMS", "1,00"}, {"VL_DESC_ICMS", "2,00"}, {"VL_ACMO_ICMS", "3,00"}, {"VL_OP_ICMS", "4,00"},
          {"VL_BC_ICMS", "5,00"}, {"VL_ICMS", "6,00"}, {"VL_ISN", "7,00"}, {"VL_NT", "8,00"}, {"VL_ST", ""}},
         "VL_ST"},
        {u"TDocCFSItem", "A360", "A365", "DOCCFSITEM", "CDSDOCCFSITEM",
         {{"NUM_ITEM", "1"}, {"VL_ITEM", "10,00"}},
         {{"VL_BC_ICMS_I", "10,00"}, {"ALIQ_ICMS", "18,00"}, {"VL_ICMS_I", "1,80"}, {"VL_ISN_I", "0,00"},
          {"VL_NT_I", ""}, {"VL_ST_I", "0,50"}},
         "VL_NT_I"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.principal);
        TInterfaceRegistro linha(&leiaute());
        preenche(linha, c.principal, c.linhaPrincipal);
        // The complement's map starts null, whatever the main line holds.
        auto r = criaRegistroDaLinha(classe(c.classe), nullptr, linha);
        TRegistroDeclarado &o = reg(r);
        // The complement's map exists as soon as the main line has built the object; only its
        // entries are null.
        TColecaoCampos *complemento = o.InfoCampos(QString::fromUtf8(c.complemento));
        ASSERT_NE(complemento, nullptr);
        for (int i = 0; i < complemento->Count(); ++i)
            EXPECT_TRUE(complemento->getCampo(i)->IsNull()) << complemento->getCampo(i)->NomeCampo().toStdString();

        // Without its line the complement writes an empty line and leaves its columns alone.
        TInterfaceRegistro saida(&leiaute());
        o.ResgataLinha(saida, QString::fromUtf8(c.complemento));
        EXPECT_EQ(saida.AsString(), linhaVazia(c.complemento));
        auto ds = dataSetDaTabela(s(c.dataset), tabela(c.tabela));
        // Append opens the new row, ResgataDataSet fills it and Post stores it; the columns are
        // then read from that same current row.
        ds->Append();
        o.ResgataDataSet(*ds);
        ds->Post();
        for (int i = 0; i < complemento->Count(); ++i)
            EXPECT_TRUE(ds->FieldByName(complemento->getCampo(i)->NomeCampoDS()).IsNull());

        // A line of another record changes nothing; the complement's own line fills it.
        preenche(linha, "A020", {{"IND_OPER", "1"}});
        EXPECT_FALSE(o.AtualizaLinha(linha));
        preenche(linha, c.complemento, c.linhaComplemento);
        // The text is kept before the object sees the line, so the later comparison is with
        // exactly what was handed in.
        const QString textoComplemento = linha.AsString();
        EXPECT_TRUE(o.AtualizaLinha(linha));
        for (int i = 0; i < complemento->Count(); ++i) {
            const TCampoClasseZet &e = *complemento->getCampo(i);
            // One comparison checks both directions: the named entry must be null, and each other
            // entry must not be.
            EXPECT_EQ(e.IsNull(), e.NomeCampo() == s(c.vazio)) << e.NomeCampo().toStdString();
        }
        o.ResgataLinha(saida, QString::fromUtf8(c.complemento));
        EXPECT_EQ(saida.AsString(), textoComplemento);
        // Called without a record id, ResgataLinha writes the main record. The line still holds
        // the complement from the call before, so it has to switch records.
        o.ResgataLinha(saida);
        EXPECT_EQ(saida.FieldByName(s("LIN"))->AsString(), s(c.principal));

        // A second row is used, so that what its columns hold comes from this write and not from
        // the earlier one.
        ds->Append();
        o.ResgataDataSet(*ds);
        ds->Post();
        for (int i = 0; i < complemento->Count(); ++i) {
            const TCampoClasseZet &e = *complemento->getCampo(i);
            EXPECT_EQ(ds->FieldByName(e.NomeCampoDS()).IsNull(), e.NomeCampo() == s(c.vazio))
                << e.NomeCampo().toStdString();
        }
    }
}

// The classes of the block follow their layout records field for field.
TEST(BlocoA, EveryFieldOfTheBlockIsMapped) { confereMapasDoBloco(u'A', 13); }

} // namespace tavir::test::test_bloco_a
