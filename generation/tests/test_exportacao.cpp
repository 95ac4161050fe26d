// The export of the open period over fixture periods: the taxpayer's file and one per substitute
// UF with their names and bytes, only the taxpayer's, a file with critiques and the critiques'
// CSV, a failure while a substitute file is written, a capsule run with its receipts and index
// lines, and the G600 sum of the critique list.

#include "generation/tests/exportacao_teste.h"

#include "generation/exportacao_arquivo.h"
#include "generation/formata_nome_capsula.h"
#include "generation/gerador_periodo.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "media/arquivo_gerado.h"
#include "platform/errors/errors.h"
#include "reading/arquivo_gerado.h"
#include "rules/validador_zet.h"
#include "tools/testsupport/pedido_encerramento.h"
#include "util/string_cipher.h"
#include "util/text_routines.h"

#include <QDir>
#include <QFile>

namespace tavir::test {
namespace {

const QDateTime kMomentoExportacao(QDate(2016, 2, 15), QTime(14, 32, 10));

struct Caixa
{
    QString texto, titulo;
};

class Exportacao : public GeracaoExportacao
{
protected:
    void SetUp() override
    {
        GeracaoExportacao::SetUp();
        TFormataNomeCapsula::obtemInstancia(&dm(), dm().Contexto()).Relogio = [] { return kMomentoExportacao; };
        pasta = tempDir() + QStringLiteral("/exportacao_") + QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir(pasta).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(pasta));
        caixas.clear();
    }
    void TearDown() override
    {
        TFormataNomeCapsula::obtemInstancia(&dm(), dm().Contexto()).Relogio = {};
        Geracao::TearDown();
    }

    //! A fixture period with the identification the names are checked against, its substitute
    //! inscriptions (with them, no documents nor registries) and its obligation D, opened.
    int periodo(int mes, const std::vector<std::pair<const char *, const char *>> &ufs)
    {
        const int m = importa(mes, 2022, false);
        EXPECT_GT(m, 0);
        QStringList c{QStringLiteral("update T101_IDENTIFICACAO set T101_COD_FIN = 0 where T000_MOVIMENTO = %1").arg(m),
                      QStringLiteral("delete from T121_INSCRICOESSUBSTITUTAS where T000_MOVIMENTO = %1").arg(m)};
        int n = 0;
        for (const auto &[uf, ie] : ufs) {
            ++n;
            QStringList nomes, valores;
            for (const QString &col : colunas(s("T121_INSCRICOESSUBSTITUTAS"))) {
                if (col == QLatin1String("T000_MOVIMENTO"))
                    valores << QString::number(m);
                else if (col.startsWith(QLatin1String("T00")))
                    valores << QString::number(n);
                else if (col == QLatin1String("T121_UF"))
                    valores << QStringLiteral("'%1'").arg(s(uf));
                else if (col == QLatin1String("T121_IE_ST"))
                    valores << QStringLiteral("'%1'").arg(s(ie));
                else
                    continue;
                nomes << col;
            }
            c << QStringLiteral("insert into T121_INSCRICOESSUBSTITUTAS (%1) values (%2)").arg(nomes.join(QLatin1Char(',')), valores.join(QLatin1Char(',')));
        }
        executa(c);
        // A substitute state's file holds blocks 0, G and 9: the registries of block 0 would
        // serve no document there.
        if (!ufs.empty())
            semDocumentosNemCadastros(m);
        abre(m);
        return m;
    }
    //! The options of an interactive run into the test's folder.
    TOpcoesExportacao opcoes(TExportacaoArquivo &e)
    {
        TOpcoesExportacao o;
        o.Arquivo = e.nomeArquivoPrincipal(pasta);
        o.PastaRegras = regrasExportacao();
        o.EhUmaExportacao = true;
        o.Mensagem = [this](const QString &t, const QString &ti) { caixas.push_back({t, ti}); };
        o.OnCriticas = [this](TValidadorZET &v, const QString &a) {
            for (const TLinhaCriticaExportacao &l : linhasCriticasExportacao(v, a, 20))
                vistas += QStringLiteral("%1 %2 %3 [%4]: %5\n").arg(l.linha).arg(l.registro, l.campo, l.ConteudoCampo, l.mensagem);
        };
        return o;
    }
    //! The expected file name of an inscription in the fixture period, a declaration (S) of its
    //! start month; the clock says 15 February 2016, 14:32.
    QString nomeEsperado(int m, const QString &uf, const QString &ie) const
    {
        const QString periodo = um(QStringLiteral("select extract(year from T101_DT_INI) * 100 + extract(month from T101_DT_INI) "
                                                  "from T101_IDENTIFICACAO where T000_MOVIMENTO = %1").arg(m));
        return uf + somenteAlfanumericos(ie) + QStringLiteral("_G") + periodo + QStringLiteral("O_DGI20160215-1432.txt");
    }
    //! One associated file of the period, its key columns filled.
    static void insereArquivoAssociado(int m)
    {
        QStringList nomes, valores;
        for (const QString &col : colunas(s("T901_ARQUIVOASSOCIADO")))
            if (col.startsWith(QLatin1String("T00"))) {
                nomes << col;
                valores << (col == QLatin1String("T000_MOVIMENTO") ? QString::number(m) : s("1"));
            }
        executa({QStringLiteral("insert into T901_ARQUIVOASSOCIADO (%1) values (%2)").arg(nomes.join(QLatin1Char(',')), valores.join(QLatin1Char(',')))});
    }
    QStringList arquivosNaPasta() const { return QDir(pasta).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name); }
    //! Compares a text with its reference file.
    void confereTexto(const char *nome, const QString &texto)
    {
        const QString arquivo = pasta + QStringLiteral("/../") + s(nome) + QStringLiteral(".txt");
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(texto.toLatin1());
        f.close();
        confereReferencia(nome, arquivo);
    }
    void instalaConfigUF()
    {
        const QString arquivo = ambiente->folders().instalacao + QStringLiteral("/config_uf.ini");
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[VERSAO]\r\nCONFIG_UF=1.00\r\n[SP]\r\nMECANISMO_IDENTIFICACAO=L\r\n[BA]\r\nMECANISMO_IDENTIFICACAO=C\r\n");
        f.close();
        cifraArquivo(arquivo);
    }

    QString pasta;
    std::vector<Caixa> caixas;
    //! The first critiques of the runs, for the messages of a failed expectation.
    QString vistas;
};

TEST_F(Exportacao, ArquivoProprioEUmPorUFSubstituta)
{
    const int m = periodo(3, {{"SP", "110042490114"}, {"BA", "123456748"}});
    const QString uf = um(QStringLiteral("select T101_UF from T101_IDENTIFICACAO where T000_MOVIMENTO = %1").arg(m)).trimmed();
    const QString ie = um(QStringLiteral("select T101_IE from T101_IDENTIFICACAO where T000_MOVIMENTO = %1").arg(m));
    insereArquivoAssociado(m);
    TExportacaoArquivo e(dm());
    const TResultadoExportacao r = e.Executa(opcoes(e));
    ASSERT_TRUE(r.Sucesso) << r.Erro.toStdString() << "\n" << vistas.toStdString();
    EXPECT_EQ(r.CodigoSaida, 0);
    // The taxpayer's own file first, then the UFs in UF order.
    const QStringList esperados{nomeEsperado(m, uf, ie), nomeEsperado(m, s("BA"), s("123456748")),
                                nomeEsperado(m, s("SP"), s("110042490114"))};
    ASSERT_EQ(r.Arquivos.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(QFileInfo(r.Arquivos[i]).fileName(), esperados[i]);
    EXPECT_EQ(arquivosNaPasta().size(), 3) << arquivosNaPasta().join(QLatin1Char(' ')).toStdString();
    confereReferencia("exportacao_proprio", r.Arquivos[0]);
    confereReferencia("exportacao_uf_ba", r.Arquivos[1]);
    confereReferencia("exportacao_uf_sp", r.Arquivos[2]);
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_EQ(caixas[0].texto, s("Arquivos Exportados com sucesso."));
    EXPECT_EQ(caixas[0].titulo, s("Arquivos Gerados"));
    EXPECT_EQ(arquivoExportado, r.Arquivos[0]);
    EXPECT_EQ(um(QStringLiteral("select count(*) from T901_ARQUIVOASSOCIADO where T000_MOVIMENTO = %1").arg(m)), s("0"));
}

// The bar moves through a file as it is written and then validated, and a finished file stays at
// 100 with its outcome (it does not fall back to 0).
TEST_F(Exportacao, ProgressoAvancaPelaGravacaoEValidacao)
{
    const int m = periodo(3, {});
    (void)m;
    TExportacaoArquivo e(dm());
    TOpcoesExportacao o = opcoes(e);
    QList<std::pair<int, QString>> passos;
    o.Progresso = [&passos](int p, const QString &t) { passos.append({p, t}); };
    const TResultadoExportacao r = e.Executa(o);
    ASSERT_TRUE(r.Sucesso) << r.Erro.toStdString() << "\n" << vistas.toStdString();
    QStringList textos;
    qsizetype inicioGravacao = -1;
    for (qsizetype i = 0; i < passos.size(); ++i) {
        textos << QStringLiteral("%1 %2").arg(passos[i].first).arg(passos[i].second);
        if (inicioGravacao < 0 && passos[i].second.startsWith(QStringLiteral("Gravando o arquivo: ")))
            inicioGravacao = i;
    }
    ASSERT_GE(inicioGravacao, 0) << textos.join(QLatin1Char('\n')).toStdString();
    // From the writing on, the bar never goes back.
    for (qsizetype i = inicioGravacao + 1; i < passos.size(); ++i)
        EXPECT_GE(passos[i].first, passos[i - 1].first) << textos.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(textos.join(QLatin1Char('\n')).contains(QStringLiteral(" linhas. Validando...")));
    EXPECT_EQ(passos.last(), (std::pair<int, QString>{100, QStringLiteral("Arquivo validado.")}));
}

// A request to end while the written file is validated stops the export as an interruption:
// no critique of the file, no box, nothing left in the folder.
TEST_F(Exportacao, PedidoDeEncerramentoNaValidacaoNaoViraCritica)
{
    const int m = periodo(3, {{"SP", "110042490114"}});
    (void)m;
    TExportacaoArquivo e(dm());
    TOpcoesExportacao o = opcoes(e);
    bool criticas = false;
    o.OnCriticas = [&criticas](TValidadorZET &, const QString &) { criticas = true; };
    TPedidoEncerramentoTeste pedido;
    o.Progresso = [&pedido](int, const QString &t) {
        if (t == QStringLiteral("Validando o arquivo gravado..."))
            pedido.pede();
    };
    caixas.clear();
    const TResultadoExportacao r = e.Executa(o);
    ASSERT_TRUE(pedido.pedido());
    EXPECT_TRUE(r.Interrompido);
    EXPECT_FALSE(r.Sucesso);
    EXPECT_EQ(r.Erro, exportacaoInterrompida());
    EXPECT_FALSE(criticas);
    QStringList textos;
    for (const Caixa &c : caixas)
        textos << c.texto;
    EXPECT_EQ(textos, QStringList{});
    EXPECT_EQ(QDir(pasta).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
}

TEST_F(Exportacao, SoOArquivoDaOrigem)
{
    periodo(4, {{"SP", "110042490114"}, {"BA", "123456748"}});
    TExportacaoArquivo e(dm());
    TOpcoesExportacao o = opcoes(e);
    o.GerarApenasOrigem = true;
    const TResultadoExportacao r = e.Executa(o);
    ASSERT_TRUE(r.Sucesso) << r.Erro.toStdString() << "\n" << vistas.toStdString();
    EXPECT_EQ(r.Arquivos.size(), 1);
    EXPECT_EQ(arquivosNaPasta().size(), 1);
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_EQ(caixas[0].texto, s("Arquivo Exportado com sucesso."));
    EXPECT_EQ(caixas[0].titulo, s("Arquivo Gerado"));
}

// An invalid CNPJ in the identification: the run fails with the critiques, no file of the run
// stays (the substitute files were not written either), the critiques' CSV is as expected.
TEST_F(Exportacao, CriticasNaoDeixamArquivos)
{
    const int m = periodo(5, {{"BA", "123456748"}});
    executa({QStringLiteral("update T101_IDENTIFICACAO set T101_CNPJ = '11111111111111' where T000_MOVIMENTO = %1").arg(m)});
    abre(m);
    TExportacaoArquivo e(dm());
    TOpcoesExportacao o = opcoes(e);
    std::vector<TLinhaCriticaExportacao> linhas;
    o.OnCriticas = [&](TValidadorZET &v, const QString &a) { linhas = linhasCriticasExportacao(v, a); };
    std::vector<QChar> estados;
    o.OnEstadoUF = [&](int, QChar c) { estados.push_back(c); };
    const TResultadoExportacao r = e.Executa(o);
    EXPECT_FALSE(r.Sucesso);
    EXPECT_EQ(r.CodigoSaida, 1);
    EXPECT_TRUE(r.Arquivos.isEmpty());
    EXPECT_TRUE(arquivosNaPasta().isEmpty()) << arquivosNaPasta().join(QLatin1Char(' ')).toStdString();
    ASSERT_FALSE(linhas.empty());
    ASSERT_GE(caixas.size(), 1u);
    EXPECT_EQ(caixas[0].texto, s("Erros na geração do arquivo."));
    EXPECT_EQ(estados, std::vector<QChar>{QLatin1Char('P')});
    const QString csv = pasta + QStringLiteral("/../criticas_exportacao.csv");
    gravaCsv(csv, tabelaCsvCriticas(linhas, false));
    confereReferencia("exportacao_criticas_csv", csv);
}

// A failure while the second substitute file is being written: nothing of the run stays, neither
// the files written before nor the entries of the capsule list.
TEST_F(Exportacao, FalhaNaSegundaUFNaoDeixaNada)
{
    instalaConfigUF();
    periodo(6, {{"SP", "110042490114"}, {"BA", "123456748"}});
    TExportacaoArquivo e(dm());
    TOpcoesExportacao o = opcoes(e);
    TArquivosGerados lista;
    o.ArquivosGerados = &lista;
    o.PastaUFs = pasta;
    o.AntesDeGravar = [](const QString &, const QString &uf) {
        if (uf == QLatin1String("SP"))
            throw EInOutError(QStringLiteral("Disco cheio."));
    };
    const TResultadoExportacao r = e.Executa(o);
    EXPECT_FALSE(r.Sucesso);
    EXPECT_EQ(r.CodigoSaida, 2);
    EXPECT_EQ(r.Erro, s("Disco cheio."));
    EXPECT_TRUE(arquivosNaPasta().isEmpty()) << arquivosNaPasta().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(lista.Count(), 0);
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_EQ(caixas[0].texto, s("Não foi possível exportar o arquivo.\r\nDisco cheio."));
}

// A failed export leaves the period's associated-file rows and the folder as they were: a failure
// while a later file is written, and a later file that cannot take its final name (a folder
// stands there), after the taxpayer's file took its own over a file of an earlier export.
TEST_F(Exportacao, FalhaNaoApagaArquivosAssociadosNemDeixaArquivosRenomeados)
{
    const int m = periodo(10, {{"SP", "110042490114"}, {"BA", "123456748"}});
    const QString uf = um(QStringLiteral("select T101_UF from T101_IDENTIFICACAO where T000_MOVIMENTO = %1").arg(m)).trimmed();
    const QString ie = um(QStringLiteral("select T101_IE from T101_IDENTIFICACAO where T000_MOVIMENTO = %1").arg(m));
    insereArquivoAssociado(m);
    const QString associados = QStringLiteral("select count(*) from T901_ARQUIVOASSOCIADO where T000_MOVIMENTO = %1").arg(m);
    ASSERT_EQ(um(associados), s("1"));
    {
        TExportacaoArquivo e(dm());
        TOpcoesExportacao o = opcoes(e);
        o.AntesDeGravar = [](const QString &, const QString &pUF) {
            if (pUF == QLatin1String("SP"))
                throw EInOutError(QStringLiteral("Disco cheio."));
        };
        const TResultadoExportacao r = e.Executa(o);
        EXPECT_FALSE(r.Sucesso);
        EXPECT_EQ(um(associados), s("1"));
        EXPECT_TRUE(arquivosNaPasta().isEmpty()) << arquivosNaPasta().join(QLatin1Char(' ')).toStdString();
    }
    const QString proprio = pasta + QLatin1Char('/') + nomeEsperado(m, uf, ie);
    {
        QFile f(proprio);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("exportado antes\n");
    }
    const QString ocupado = pasta + QLatin1Char('/') + nomeEsperado(m, s("SP"), s("110042490114"));
    ASSERT_TRUE(QDir().mkpath(ocupado + s("/dentro")));
    TExportacaoArquivo e(dm());
    const TResultadoExportacao r = e.Executa(opcoes(e));
    EXPECT_FALSE(r.Sucesso);
    EXPECT_TRUE(r.Erro.contains(ocupado)) << r.Erro.toStdString();
    EXPECT_TRUE(r.Arquivos.isEmpty());
    EXPECT_EQ(um(associados), s("1"));
    QFile f(proprio);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("exportado antes\n"));
    f.close();
    EXPECT_EQ(arquivosNaPasta(), QStringList{nomeEsperado(m, uf, ie)});
    QDir(ocupado).removeRecursively();

    // Once every file can be written, the rows go with the export.
    TExportacaoArquivo depois(dm());
    const TResultadoExportacao ok = depois.Executa(opcoes(depois));
    ASSERT_TRUE(ok.Sucesso) << ok.Erro.toStdString() << "\n" << vistas.toStdString();
    EXPECT_EQ(um(associados), s("0"));
    EXPECT_EQ(arquivosNaPasta().size(), 3) << arquivosNaPasta().join(QLatin1Char(' ')).toStdString();
}

// A capsule run: one entry per file with its UF, substitute mark, authentication from the
// enciphered state settings, receipt line and index lines.
TEST_F(Exportacao, ExecucaoDeCapsula)
{
    instalaConfigUF();
    const int m = periodo(7, {{"SP", "110042490114"}, {"BA", "123456748"}});
    TExportacaoArquivo e(dm());
    TOpcoesExportacao o = opcoes(e);
    TArquivosGerados lista;
    o.ArquivosGerados = &lista;
    o.PastaUFs = pasta;
    o.ExtensaoCapsula = s(".tavir");
    const TResultadoExportacao r = e.Executa(o);
    ASSERT_TRUE(r.Sucesso) << r.Erro.toStdString() << "\n" << vistas.toStdString();
    EXPECT_TRUE(caixas.empty());
    ASSERT_EQ(lista.Count(), 3);
    const char *ufs[] = {nullptr, "BA", "SP"};
    for (int i = 0; i < 3; ++i) {
        TArquivoGerado *a = lista.getItem(i);
        EXPECT_EQ(a->NomeArqTxt(), r.Arquivos[i]);
        EXPECT_EQ(a->ExtensaoCapsula(), s(".tavir"));
        EXPECT_EQ(a->Contri_Subst_Na_Uf(), s(i == 0 ? "N" : "S"));
        if (ufs[i]) {
            EXPECT_EQ(a->UF(), s(ufs[i]));
        }
        EXPECT_EQ(a->TipoAutenticacao(), i == 2 ? TTipoAutenticacao::taLoginSenha : TTipoAutenticacao::taCertificado) << i;
        EXPECT_EQ(a->NomeCapsula(), i == 0 ? TFormataNomeCapsula::obtemInstancia(&dm(), dm().Contexto()).getNomeCapsula_zet(m, QString())
                                           : TFormataNomeCapsula::obtemInstancia(&dm(), dm().Contexto())
                                                 .getNomeCapsula_zet(m, QString(), s(ufs[i]), s(i == 1 ? "123456748" : "110042490114")));
        const char *nomes[] = {"exportacao_capsula_proprio", "exportacao_capsula_ba", "exportacao_capsula_sp"};
        confereTexto(nomes[i], a->ReciboCapsulaZET().serialize(s("1.0.0.0"), s("1.00")) + QStringLiteral("\r\n") +
                                   a->RegistrosIndice().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        // Only index records reach the index list.
        for (const QString &l : a->RegistrosIndice())
            EXPECT_TRUE(registroEhDoIndice(l.mid(1, 4))) << l.toStdString();
        EXPECT_FALSE(a->RegistrosIndice().isEmpty());
    }
}

// A migration's file with critiques: the question; yes keeps the taxpayer's file under its
// name, no removes it and drops the migrated file.
TEST_F(Exportacao, MigracaoComCriticasPergunta)
{
    const int m = periodo(8, {{"BA", "123456748"}});
    executa({QStringLiteral("update T101_IDENTIFICACAO set T101_CNPJ = '11111111111111' where T000_MOVIMENTO = %1").arg(m)});
    abre(m);
    for (const bool manter : {true, false}) {
        SCOPED_TRACE(manter ? "mantém" : "descarta");
        QDir(pasta).removeRecursively();
        QDir().mkpath(pasta);
        usarArquivoMigrado = true;
        TExportacaoArquivo e(dm());
        TOpcoesExportacao o = opcoes(e);
        o.ExecutandoMigracao = true;
        QStringList perguntas;
        o.Pergunta = [&](const QString &p) {
            perguntas << p;
            return manter;
        };
        const TResultadoExportacao r = e.Executa(o);
        EXPECT_FALSE(r.Sucesso);
        ASSERT_EQ(perguntas.size(), 1);
        EXPECT_TRUE(perguntas[0].startsWith(s("O arquivo gerado no processo de migração possui críticas"))) << perguntas[0].toStdString();
        EXPECT_EQ(arquivosNaPasta(), manter ? QStringList{QFileInfo(o.Arquivo).fileName()} : QStringList{});
        EXPECT_EQ(usarArquivoMigrado, manter);
        // A migration is validated as an import.
        EXPECT_EQ(e.Contexto()->DadosAplicacao().TipoValidacao, QLatin1Char('I'));
    }
    usarArquivoMigrado = false;
}

// A migration's own file is the whole period, as the whole-period writer writes it; so is an
// interactive export's under this layout, whose obligations list every block; where the
// period's obligation lists only blocks 0, G and 9, the export keeps to them.
// The fixture period is a DeSTDA (obligation S) that also holds documents, registries,
// apuração and inventory: the migration's file and the export's are its declaration, blocks 0, G
// and 9 alone, the same as the block generators write them.
TEST_F(Exportacao, MigracaoEExportacaoEscrevemADeclaracaoDoPeriodo)
{
    const int m = periodo(10, {});
    const auto blocos = [](const QString &arquivo) {
        QFile f(arquivo);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << arquivo.toStdString();
        QString letras;
        while (!f.atEnd()) {
            const QByteArray linha = f.readLine();
            if (linha.size() > 1 && !letras.contains(QLatin1Char(linha.at(1))))
                letras += QLatin1Char(linha.at(1));
        }
        return letras;
    };
    const auto le = [](const QString &arquivo) {
        QFile f(arquivo);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << arquivo.toStdString();
        return f.readAll();
    };
    const QString completo = pasta + QStringLiteral("/../periodo_completo_10.txt");
    gerarArquivoPeriodoCompleto(dm(), completo);
    ASSERT_TRUE(blocos(completo).contains(QLatin1Char('C'))) << blocos(completo).toStdString();
    const QString declaracao = pasta + QStringLiteral("/../periodo_destda_10.txt");
    gerarArquivoBlocos(dm(), declaracao, blocosDeSTDA(*dm().Contexto()));
    ASSERT_EQ(blocos(declaracao), s("0G9"));

    usarArquivoMigrado = true;
    TExportacaoArquivo e(dm());
    TOpcoesExportacao o = opcoes(e);
    o.ExecutandoMigracao = true;
    // A file with critiques is kept when asked, so it can be read here either way.
    o.Pergunta = [](const QString &) { return true; };
    const TResultadoExportacao r = e.Executa(o);
    ASSERT_EQ(r.Arquivos.size(), 1) << r.Erro.toStdString();
    EXPECT_EQ(le(r.Arquivos[0]), le(declaracao));
    usarArquivoMigrado = false;
    QDir(pasta).removeRecursively();
    QDir().mkpath(pasta);

    TExportacaoArquivo interativa(dm());
    const TResultadoExportacao ri = interativa.Executa(opcoes(interativa));
    ASSERT_EQ(ri.Arquivos.size(), 1) << ri.Erro.toStdString() << "\n" << vistas.toStdString();
    EXPECT_EQ(le(ri.Arquivos[0]), le(declaracao));
    QDir(pasta).removeRecursively();
    QDir().mkpath(pasta);

    // The DeSTDA of a layout whose obligation S has records of blocks 0, G and 9 only (without
    // the documents the registries of block 0 have nothing to serve).
    semCadastros(m);
    abre(m);
    std::vector<std::pair<QString, QString>> registros;
    TRegistrosZET &lista = dm().Contexto()->Registros();
    for (int i = 0; i < lista.Count(); ++i) {
        const TRegistroZET *reg = lista.getRegistro(i);
        const QChar bloco = reg->Id().front();
        registros.emplace_back(reg->Id(), bloco == QLatin1Char('0') || bloco == QLatin1Char('G') || bloco == QLatin1Char('9')
                                              ? reg->Obrigatoriedades
                                              : QString(reg->Obrigatoriedades).remove(QLatin1Char('S')));
    }
    matriz().carregaRegistrosObrigatoriedade(registros);
    TExportacaoArquivo destda(dm());
    const TResultadoExportacao rd = destda.Executa(opcoes(destda));
    matriz().carregaRegistrosObrigatoriedade(*dm().Contexto());
    ASSERT_EQ(rd.Arquivos.size(), 1) << rd.Erro.toStdString() << "\n" << vistas.toStdString();
    EXPECT_EQ(blocos(rd.Arquivos[0]), s("0G9"));
}

// A locked period is not written to: its associated-file rows stay.
TEST_F(Exportacao, PeriodoBloqueadoNaoPerdeArquivosAssociados)
{
    const int m = periodo(9, {});
    insereArquivoAssociado(m);
    const QString antes = um(QStringLiteral("select count(*) from T901_ARQUIVOASSOCIADO where T000_MOVIMENTO = %1").arg(m));
    ASSERT_NE(antes, s("0"));
    executa({QStringLiteral("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'S' where MOVIMENTO = %1").arg(m)});
    abre(m);
    ASSERT_TRUE(dm().ContextoAplicacao()->DadosMovimento().MovimentoBloqueado);
    TExportacaoArquivo e(dm());
    e.Executa(opcoes(e));
    EXPECT_EQ(um(QStringLiteral("select count(*) from T901_ARQUIVOASSOCIADO where T000_MOVIMENTO = %1").arg(m)), antes);
    // The capsule-reading mark lasts only for the run.
    EXPECT_FALSE(e.Contexto()->DadosAplicacao().ExecutandoLeituraCapsula);
    executa({QStringLiteral("update MOVIMENTO set MOVIMENTO_BLOQUEADO = 'N' where MOVIMENTO = %1").arg(m)});
}

TEST(ExportacaoSomaG600, ValoresDoArquivo)
{
    const QString arquivo = tempDir() + QStringLiteral("/soma_g600.txt");
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("|G001|0|\r\n|G600|1|x|10,50|\r\n|G600|2|y|2,25|9,99|\r\n|G610|1|2|3,00|\r\n|G620|a|b|c|d|1,00|7|\r\n|G620|a|b|c|d||\r\n");
    f.close();
    EXPECT_EQ(somaG600G620(arquivo), 137500);
    EXPECT_EQ(formataMoedaExportacao(somaG600G620(arquivo)), QStringLiteral("13,75"));
    EXPECT_EQ(formataMoedaExportacao(12345678900), QStringLiteral("1.234.567,89"));
    EXPECT_THROW(somaG600G620(tempDir() + QStringLiteral("/nao_existe.txt")), TavirError);
}

TEST(ExportacaoCsv, CelulasComSeparadorEmWindows1252)
{
    const QString arquivo = tempDir() + QStringLiteral("/criticas.csv");
    std::vector<TLinhaCriticaExportacao> linhas(1);
    linhas[0].linha = 12;
    linhas[0].campo = QStringLiteral("CNPJ");
    linhas[0].ConteudoCampo = QStringLiteral("1");
    linhas[0].mensagem = QStringLiteral("Inválido");
    linhas[0].chave = QStringLiteral("K");
    gravaCsv(arquivo, tabelaCsvCriticas(linhas, true));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("Linha;Campo;Conte\xfa" "do lido;Mensagem;Chave do Documento;\r\n12;CNPJ;1;Inv\xe1" "lido;K;\r\n"));
}

} // namespace
} // namespace tavir::test
