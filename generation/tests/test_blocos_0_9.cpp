// Blocks 0 and 9 of fixture periods imported from small record files: byte-exact references, the
// obligation's verdict on registries and their dependents, the frame of a block, and the block 9
// counts checked against the lines of the written file.

#include "generation/tests/geracao_teste.h"

#include "generation/registros_gerados.h"
#include "generation/uv_bloco.h"
#include "rules/interface_registro.h"
#include "tools/testsupport/print_qt.h"

#include <QDir>
#include <QMap>

namespace tavir::test {
namespace {



QString id(const QString &l) { return l.mid(1, 4); }

class Blocos09 : public Geracao
{
protected:
    //! Generates blocks 0 and 9 into a file named after the reference and compares them.
    void referencia(const char *nome, const TOpcoesGeracaoArquivo &o = {})
    {
        const QString arquivo = tempDir() + QStringLiteral("/") + s(nome) + QStringLiteral(".txt");
        gerarArquivoBlocos(dm(), arquivo, blocos09(), o);
        confereReferencia(nome, arquivo);
    }
};

TEST_F(Blocos09, PeriodoSemCadastros)
{
    const int m = importa(1, 2024, false);
    ASSERT_GT(m, 0);
    semCadastros(m);
    abre(m);
    referencia("sem_cadastros");
    // 0000, 0001, the identification lines, 0990; then block 9.
    const QStringList l = gera(blocos09());
    ASSERT_GE(l.size(), 6);
    EXPECT_EQ(idsDe(l.mid(0, 2)), (QStringList{s("0000"), s("0001")}));
    const qsizetype fim0 = idsDe(l).indexOf(s("0990"));
    ASSERT_GT(fim0, 1);
    for (const QString &i : idsDe(l.mid(2, fim0 - 2)))
        EXPECT_TRUE(QStringList({s("0002"), s("0005"), s("0007"), s("0020"), s("0025"), s("0030"), s("0035"), s("0040"), s("0045"),
                                 s("0100"), s("0120")})
                        .contains(i))
            << i.toStdString();
}

TEST_F(Blocos09, PeriodoComCadastros)
{
    const int m = importa(2, 2024, true);
    ASSERT_GT(m, 0);
    abre(m);
    const QStringList l = idsDe(gera(blocos09()));
    for (const char *i : {"0150", "0175", "0180", "0200", "0205", "0210", "0215", "0400", "0450", "0455", "0460", "0465", "0470"})
        EXPECT_TRUE(l.contains(s(i))) << i;
    referencia("com_cadastros");
}

// The file of a substitute UF carries that UF's 0002 alone; none when the period has none for it.
TEST_F(Blocos09, UFSubstitutaEscreveSoSeu0002)
{
    const int m = importa(3, 2024, false);
    ASSERT_GT(m, 0);
    // The key columns as the database has them: the period, and a row number of each kind.
    const auto insere = [&](int n, const char *uf, const char *ie) {
        QStringList nomes, valores;
        for (const QString &c : colunas(s("T121_INSCRICOESSUBSTITUTAS"))) {
            if (c == QLatin1String("T000_MOVIMENTO"))
                valores << QString::number(m);
            else if (c.startsWith(QLatin1String("T00")))
                valores << QString::number(n);
            else if (c == QLatin1String("T121_UF"))
                valores << QStringLiteral("'%1'").arg(s(uf));
            else if (c == QLatin1String("T121_IE_ST"))
                valores << QStringLiteral("'%1'").arg(s(ie));
            else
                continue;
            nomes << c;
        }
        return QStringLiteral("insert into T121_INSCRICOESSUBSTITUTAS (%1) values (%2)").arg(nomes.join(QLatin1Char(',')), valores.join(QLatin1Char(',')));
    };
    executa({QStringLiteral("delete from T121_INSCRICOESSUBSTITUTAS where T000_MOVIMENTO = %1").arg(m), insere(1, "BA", "123456748"),
             insere(2, "SP", "110042490114")});
    abre(m);
    const QStringList proprio = gera(blocos09());
    EXPECT_EQ(proprio.filter(QRegularExpression(s("^\\|0002\\|"))), (QStringList{s("|0002|BA|123456748|"), s("|0002|SP|110042490114|")}));
    TOpcoesGeracaoArquivo o;
    o.UFSubstituto = s("BA");
    referencia("uf_substituta_ba", o);
    const QStringList ba = gera(blocos09(), o);
    EXPECT_EQ(ba.filter(QRegularExpression(s("^\\|0002\\|"))), QStringList{s("|0002|BA|123456748|")});
    o.UFSubstituto = s("RJ");
    const QStringList rj = gera(blocos09(), o);
    EXPECT_TRUE(rj.filter(QRegularExpression(s("^\\|0002\\|"))).isEmpty());
    // The rest is the same as in the taxpayer's own file.
    QStringList semUF = proprio, semUFRj = rj;
    semUF.removeIf([](const QString &l) { return l.startsWith(QLatin1String("|0002|")) || l.startsWith(QLatin1String("|0990|")) || l.startsWith(QLatin1String("|9")); });
    semUFRj.removeIf([](const QString &l) { return l.startsWith(QLatin1String("|0002|")) || l.startsWith(QLatin1String("|0990|")) || l.startsWith(QLatin1String("|9")); });
    EXPECT_EQ(semUFRj, semUF);
}

// A GIAM period: 0030 carries IND_ARQ 7 and 0000 the content 30, whatever the rows hold.
TEST_F(Blocos09, ObrigatoriedadeGiam)
{
    const int m = importa(4, 2024, false);
    ASSERT_GT(m, 0);
    executa({QStringLiteral("update T101_IDENTIFICACAO set T101_IND_ARQ = 0 where T000_MOVIMENTO = %1").arg(m)});
    abre(m, "E");
    ASSERT_EQ(matriz().ObrigatoriedadeValidacao(), TObrigatoriedadeValidacao::ovGIAM);
    referencia("giam");
    const QStringList l = gera(blocos09());
    const QStringList l0030 = l.filter(QRegularExpression(s("^\\|0030\\|")));
    ASSERT_EQ(l0030.size(), 1);
    EXPECT_EQ(campoDe(l0030[0], 3), s("7")) << l0030[0].toStdString();
    abre(m, "D");
    const QStringList d = gera(blocos09()).filter(QRegularExpression(s("^\\|0030\\|")));
    ASSERT_EQ(d.size(), 1);
    EXPECT_EQ(campoDe(d[0], 3), s("0")) << d[0].toStdString();
}

// Without the entry-mode indicator none of 0035, 0040 and 0045 is written, though their own
// columns are filled.
TEST_F(Blocos09, IndicadorDeEntradaNuloSemRegistrosDoSimples)
{
    const int m = importa(5, 2024, true);
    ASSERT_GT(m, 0);
    executa({QStringLiteral("update T101_IDENTIFICACAO set T101_IND_ED = 1, T101_IND_RS = 1, T101_IND_CRD = 1, T101_ALIQ_DED = 2.5 "
                            "where T000_MOVIMENTO = %1").arg(m)});
    abre(m);
    const QStringList com = idsDe(gera(blocos09()));
    for (const char *i : {"0035", "0040", "0045"})
        EXPECT_TRUE(com.contains(s(i))) << i;
    executa({QStringLiteral("update T101_IDENTIFICACAO set T101_IND_ED = null where T000_MOVIMENTO = %1").arg(m)});
    abre(m);
    referencia("ind_ed_nulo");
    const QStringList sem = idsDe(gera(blocos09()));
    for (const char *i : {"0035", "0040", "0045"})
        EXPECT_FALSE(sem.contains(s(i))) << i;
}

// An accountant row with every 0100 field empty writes no 0100; one with the name alone does.
TEST_F(Blocos09, ContabilistaVazioOuSoComNome)
{
    const int m = importa(6, 2024, true);
    ASSERT_GT(m, 0);
    const QStringList cs = colunas(s("T108_CONTABILISTA"));
    QStringList nulos;
    for (const QString &c : cs)
        if (c.startsWith(QLatin1String("T108_")))
            nulos << c + QStringLiteral(" = null");
    executa({QStringLiteral("update T108_CONTABILISTA set %1 where T000_MOVIMENTO = %2").arg(nulos.join(QLatin1Char(','))).arg(m)});
    abre(m);
    ASSERT_EQ(um(QStringLiteral("select count(*) from T108_CONTABILISTA where T000_MOVIMENTO = %1").arg(m)), s("1"));
    referencia("contabilista_vazio");
    EXPECT_FALSE(idsDe(gera(blocos09())).contains(s("0100")));
    executa({QStringLiteral("update T108_CONTABILISTA set T108_NOME = 'Maria Contadora' where T000_MOVIMENTO = %1").arg(m)});
    abre(m);
    referencia("contabilista_so_nome");
    const QStringList l0100 = gera(blocos09()).filter(QRegularExpression(s("^\\|0100\\|")));
    ASSERT_EQ(l0100.size(), 1);
    EXPECT_TRUE(l0100[0].startsWith(s("|0100|Maria Contadora|"))) << l0100[0].toStdString();
}

// The obligation's verdict on one record: a rejected 0150 takes its 0175 and 0180 along, a
// rejected 0450 leaves its 0455 to 0470, and what is rejected is neither written nor counted.
TEST_F(Blocos09, FiltroDaObrigatoriedade)
{
    const int m = importa(7, 2024, true);
    ASSERT_GT(m, 0);
    abre(m);
    const QStringList todos = idsDe(gera(blocos09()));
    const struct
    {
        const char *rejeitado;
        std::vector<const char *> ausentes;
        std::vector<const char *> presentes;
    } casos[] = {
        {"0150", {"0150", "0175", "0180"}, {"0200", "0400", "0450"}},
        {"0200", {"0200", "0205", "0210", "0215"}, {"0150", "0400"}},
        {"0450", {"0450"}, {"0455", "0460", "0465", "0470"}},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.rejeitado);
        matriz().OnGerarRegistro = [&](TInterfaceRegistro *ir, bool &aceito) {
            if (ir->IdRegistro() == s(c.rejeitado))
                aceito = false;
        };
        const QStringList linhas = gera(blocos09());
        const QStringList l = idsDe(linhas);
        for (const char *i : c.ausentes) {
            EXPECT_TRUE(todos.contains(s(i))) << i;
            EXPECT_FALSE(l.contains(s(i))) << i;
            // Not counted either: block 9 has no line for it.
            EXPECT_FALSE(linhas.contains(QStringLiteral("|9900|%1|").arg(s(i)), Qt::CaseSensitive)) << i;
            EXPECT_TRUE(linhas.filter(QStringLiteral("|9900|%1|").arg(s(i))).isEmpty()) << i;
        }
        for (const char *i : c.presentes)
            EXPECT_TRUE(l.contains(s(i))) << i;
    }
}

//! Checks every count of block 9 against the lines of the file.
void confereBloco9(const QStringList &l)
{
    QMap<QString, qint64> porId;
    for (const QString &linha : l)
        ++porId[id(linha)];
    const qsizetype inicio9 = idsDe(l).indexOf(QStringLiteral("9001"));
    ASSERT_GE(inicio9, 0);
    qint64 linhas9900 = 0;
    for (const QString &linha : l) {
        if (id(linha) != QLatin1String("9900"))
            continue;
        ++linhas9900;
        const QString r = campoDe(linha, 2);
        const qint64 esperado = r == QLatin1String("0005") || r == QLatin1String("0030") ? 1 : porId.value(r);
        EXPECT_EQ(campoDe(linha, 3).toLongLong(), esperado) << linha.toStdString();
        porId.remove(r);
    }
    // Every record of the file has its 9900 line.
    EXPECT_TRUE(porId.isEmpty()) << QStringList(porId.keys()).join(QLatin1Char(',')).toStdString();
    const QStringList l9990 = l.filter(QRegularExpression(QStringLiteral("^\\|9990\\|")));
    ASSERT_EQ(l9990.size(), 1);
    EXPECT_EQ(campoDe(l9990[0], 2).toLongLong(), l.size() - inicio9) << l.mid(inicio9).join(QLatin1Char('\n')).toStdString();
    const qint64 assoc = idsDe(l).count(QStringLiteral("9020")) + idsDe(l).count(QStringLiteral("9030")) + idsDe(l).count(QStringLiteral("9040"));
    EXPECT_EQ(campoDe(l9990[0], 2).toLongLong(), linhas9900 + assoc + 3);
    ASSERT_EQ(id(l.last()), QStringLiteral("9999"));
    EXPECT_EQ(campoDe(l.last(), 2).toLongLong(), l.size());
}

TEST_F(Blocos09, TotaisDoBloco9ConferemComOArquivo)
{
    const int m = importa(8, 2024, true);
    ASSERT_GT(m, 0);
    abre(m);
    const TClasseBloco blocoH{s("TuvBlocoH"), QLatin1Char('H'), [](TContextoZET *ctx, TRegistrosGerados *lista, const QString &uf) {
                                  return std::make_unique<TuvBloco>(ctx, QLatin1Char('H'), lista, uf);
                              }};
    const struct
    {
        const char *nome;
        std::vector<const TClasseBloco *> blocos;
        bool associados;
    } casos[] = {
        {"com arquivos associados", blocos09(), true},
        {"só o bloco 9, com arquivos associados", {&TuvBloco9::classe()}, true},
        {"blocos 0 e 9", blocos09(), false},
        {"só o bloco 9", {&TuvBloco9::classe()}, false},
        {"0, H vazio e 9", {&TuvBloco0::classe(), &blocoH, &TuvBloco9::classe()}, false},
    };
    ASSERT_NE(um(QStringLiteral("select count(*) from T901_ARQUIVOASSOCIADO where T000_MOVIMENTO = %1").arg(m)), s("0"));
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        if (!c.associados)
            executa({QStringLiteral("delete from T902_REGISTROARQUIVOASSOCIADO where T000_MOVIMENTO = %1").arg(m),
                     QStringLiteral("delete from T903_IDENTIFICACAOSIGNATARIO where T000_MOVIMENTO = %1").arg(m),
                     QStringLiteral("delete from T901_ARQUIVOASSOCIADO where T000_MOVIMENTO = %1").arg(m)});
        const QStringList l = gera(c.blocos);
        confereBloco9(l);
        if (!c.associados) {
            // Without associated files: 9001, the 9900 lines, 9990 and 9999.
            const qint64 n9900 = idsDe(l).count(s("9900"));
            EXPECT_EQ(campoDe(l.filter(QRegularExpression(s("^\\|9990\\|"))).value(0), 2).toLongLong(), n9900 + 3);
        }
    }
}

// Blocks listed by the obligation are written even without rows (opening and closing, two
// lines); a block the obligation does not list is absent.
TEST_F(Blocos09, MolduraDoBloco)
{
    const int m = importa(9, 2024, false);
    ASSERT_GT(m, 0);
    abre(m);
    const QChar indDad = dm().ContextoAplicacao()->DadosMovimento().ComMovimento;
    const TClasseBloco blocoH{s("TuvBlocoH"), QLatin1Char('H'), [](TContextoZET *ctx, TRegistrosGerados *lista, const QString &uf) {
                                  return std::make_unique<TuvBloco>(ctx, QLatin1Char('H'), lista, uf);
                              }};
    EXPECT_EQ(gera({&blocoH}), (QStringList{QStringLiteral("|H001|%1|").arg(indDad), s("|H990|2|")}));
    // Outside block E the argument does not change IND_DAD; block 8 carries UF "DV".
    TRegistrosGerados lista;
    TInterfaceRegistro ir(dm().Contexto());
    TUtilValidacao::adicionaRegistroAberturaBloco(ir, lista, QLatin1Char('0'), indDad == QLatin1Char('1') ? QLatin1Char('0') : QLatin1Char('1'));
    TUtilValidacao::adicionaRegistroAberturaBloco(ir, lista, QLatin1Char('E'), QLatin1Char('7'));
    TUtilValidacao::adicionaRegistroAberturaBloco(ir, lista, QLatin1Char('8'), QLatin1Char('7'));
    ASSERT_EQ(lista.Count(), 3);
    EXPECT_EQ(lista.RegStrLst()->at(0), QStringLiteral("|0001|%1|").arg(indDad));
    EXPECT_EQ(lista.RegStrLst()->at(1), s("|E001|7|"));
    EXPECT_TRUE(lista.RegStrLst()->at(2).startsWith(QStringLiteral("|8001|%1|DV|").arg(indDad))) << lista.RegStrLst()->at(2).toStdString();
    // An obligation whose blocks do not include it: nothing at all.
    matriz().setObrigatoriedadeValidacao(TObrigatoriedadeValidacao::ovISS);
    ASSERT_FALSE(matriz().BlocoValido(TObrigatoriedadeValidacao::ovISS, QLatin1Char('H')));
    EXPECT_EQ(gera({&blocoH, &TuvBloco0::classe()}), QStringList());
}

} // namespace
} // namespace tavir::test
