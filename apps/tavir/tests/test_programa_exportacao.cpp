// What the program writes for a period it imported from the record generator's file passes the
// installed layout's own validation: the file is imported by the installed program
// ("TAVIR --sem-janela --importar"), then, over the same data folder and the installation as
// built, the period is opened and written out as the export form writes it, as "Gerar Documento"
// writes it for signing, and as the migration writes it; each run keeps its file and every file
// validates again with no critique.

#include "apps/tavir/tests/consulta_banco_teste.h"
#include "apps/tavir/tests/programa_instalado.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/dm_consulta.h"
#include "forms/entry/calculos/calculos_stda.h"
#include "generation/contexto_validacao.h"
#include "generation/exportacao_arquivo.h"
#include "media/arquivo_gerado.h"
#include "periods/operacoes_movimento.h"
#include "reading/arquivo_gerado.h"
#include "reading/importacao_arquivo.h"
#include "rules/criticas_zet.h"
#include "rules/validador_zet.h"
#include "tools/testsupport/leiaute_publico_destda.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

namespace tavir::test {
namespace {

Saida executa(const QString &programa, const QStringList &argumentos, const QString &dados)
{
    return executaPrograma(programa, argumentos, ambientePrograma(dados, dados + s("/tmp")));
}

QByteArray bytesDe(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

//! The first line where two files differ, both versions; empty when they are the same.
QString primeiraDiferenca(const QString &a, const QString &b)
{
    const QList<QByteArray> la = bytesDe(a).split('\n'), lb = bytesDe(b).split('\n');
    for (qsizetype i = 0; i < std::max(la.size(), lb.size()); ++i)
        if (la.value(i) != lb.value(i))
            return QStringLiteral("linha %1:\n  %2\n  %3").arg(i + 1).arg(QString::fromLatin1(la.value(i)), QString::fromLatin1(lb.value(i)));
    return {};
}

//! The critiques of a run, for the message of a failed expectation.
QString criticasDe(const TValidadorZET *v)
{
    QString out;
    if (!v || !v->Criticas())
        return out;
    for (int i = 0; i < v->Criticas()->Count() && i < 20; ++i) {
        const TCritica *c = v->Criticas()->getItem(i);
        out += QStringLiteral("%1 %2 %3: %4\n").arg(c->NumLinhaArquivo()).arg(c->IdRegistro(), c->NomeCampo(), c->MensagemErro());
    }
    return out;
}

//! One statement on the database of a data folder, in a transaction of its own.
void executaNoBanco(const QString &dados, const QString &sql, std::initializer_list<std::pair<QString, FbValue>> parametros)
{
    FbConnectParams c;
    c.database = dados + s("/TAVIR.fdb");
    c.userName = s("SYSDBA");
    FbAttachment a;
    a.attach(c);
    FbTransaction tr(a, FbTransaction::Scope::Autonomous);
    FbStatement u(tr, sql);
    for (const auto &[nome, valor] : parametros)
        u.setParameter(nome, valor);
    u.execute(tr);
    tr.commit();
}

//! The program's start over a data folder and the installation the build lays out, the period m
//! opened, then pCorpo with the main data module; the period is closed again after it.
void comPeriodoAberto(const QString &dados, int m, const std::function<void(TDM &)> &pCorpo)
{
    TPastasPrograma pastas;
    pastas.instalacao = s(TAVIR_INSTALACAO);
    pastas.dados = dados;
    pastas.nomePrograma = s("TAVIR");
    pastas.pastaTrava = dados + s("/trava");
    ASSERT_TRUE(QDir().mkpath(pastas.pastaTrava));
    TContextoValidacao::registraNoModulo();
    TDMControleBaseDados controle;
    TDM dm(controle, pastas);
    QStringList mensagens;
    dm.OnMensagem = [&mensagens](TTipoMensagem, const QString &t) { mensagens << t; };
    dm.OnPergunta = [](const QString &) { return false; };
    ASSERT_TRUE(dm.DataModuleCreate()) << mensagens.join(QLatin1Char('\n')).toStdString();
    TDMConsulta consulta(dm);
    TDMCombos combos(&dm);
    combos.DataModuleCreate();
    ASSERT_TRUE(TOperacoesMovimento(dm).AbrirMovimento(m)) << mensagens.join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(dm.MovimentoAberto(), m);
    pCorpo(dm);
    TOperacoesMovimento(dm).FecharMovimento();
}

//! Generates a file with the extra options, imports it through the installed program, then writes
//! the period out the three ways; each run keeps the taxpayer's file and one per substitute state
//! (ufs of them), and every file validates again without critique and is a file of the public
//! DeSTDA layout (blocks 0, G and 9 only, its records and formats).
//! The identification's country, as the program writes it where the identification comes from
//! the taxpayer's register (its name), for the period imported; empty leaves the file's own.
//! With documents the generated file also has blocks C, E, H and 8, which the DeSTDA's files
//! leave out; without, the export gives back the file it imported, byte for byte.
void escritasDoPeriodoImportado(const QString &nome, const QStringList &opcoesGerador, int ufs, const QString &pais = {},
                                bool comDocumentos = false)
{
    const QString dados = tempDir() + s("/dados_") + nome;
    QDir(dados).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dados));
    const QString arquivo = tempDir() + s("/escrituracao_") + nome + s(".txt");
    const QStringList linhas = comDocumentos ? QStringList{s("--linhas"), s("500")} : QStringList{};
    const Saida g = executa(s(TAVIR_GERA_REGISTROS),
                            linhas + QStringList{s("--semente"), s("11"), s("--mes"), s("5")} + opcoesGerador + QStringList{arquivo},
                            dados);
    ASSERT_EQ(g.codigo, 0) << g.erros.toStdString();
    const Saida importacao = executa(s(TAVIR_PROGRAMA), {s("--sem-janela"), s("--importar"), arquivo}, dados);
    ASSERT_EQ(importacao.codigo, 0) << importacao.saida.toStdString() << importacao.erros.toStdString();
    const QRegularExpressionMatch concluido =
        QRegularExpression(s("Processo de importação concluído: movimento (\\d+)\\.")).match(importacao.saida);
    ASSERT_TRUE(concluido.hasMatch()) << importacao.saida.toStdString();
    const int m = concluido.captured(1).toInt();
    if (!pais.isEmpty()) {
        executaNoBanco(dados, s("update T101_IDENTIFICACAO set T101_PAIS = :P where T000_MOVIMENTO = :M"),
                       {{s("P"), FbValue(pais)}, {s("M"), FbValue(m)}});
        ASSERT_EQ(consulta(dados + s("/TAVIR.fdb"),
                           QStringLiteral("select T101_PAIS from T101_IDENTIFICACAO where T000_MOVIMENTO = %1").arg(m)),
                  QStringList{pais});
    }

    comPeriodoAberto(dados, m, [&](TDM &dm) {
        const QString regras = s(TAVIR_INSTALACAO) + s("/RegrasValidacao");
        ASSERT_EQ(QDir(dm.DiretorioRegras).canonicalPath(), QDir(regras).canonicalPath());

        const auto validaDeNovo = [&](const QString &escrito) {
            SCOPED_TRACE(escrito.toStdString());
            TOpcoesImportacaoArquivo o;
            o.Arquivo = escrito;
            o.PastaRegras = regras;
            o.SoValidar = true;
            o.Pergunta = [](const QString &) { return false; };
            const TResultadoImportacaoArquivo r = TImportacaoArquivo(dm).Executa(o);
            EXPECT_TRUE(r.Valido) << r.Erro.toStdString();
            EXPECT_TRUE(r.Criticas.isEmpty()) << r.Criticas.mid(0, 10).join(QLatin1Char('\n')).toStdString();
            const QStringList faltas = faltasLeiautePublicoDeSTDA(bytesDe(escrito));
            EXPECT_TRUE(faltas.isEmpty()) << faltas.join(QLatin1Char('\n')).toStdString();
        };

        // The export form's run ("Exportar"): its file stays, with the period as it was imported.
        {
            SCOPED_TRACE("exportação");
            const QString pasta = dados + s("/Txt");
            QDir().mkpath(pasta);
            TExportacaoArquivo e(dm);
            TOpcoesExportacao o;
            o.Arquivo = e.nomeArquivoPrincipal(pasta);
            o.EhUmaExportacao = true;
            QStringList caixas;
            o.Mensagem = [&caixas](const QString &t, const QString &) { caixas << t; };
            const TResultadoExportacao r = e.Executa(o);
            ASSERT_TRUE(r.Sucesso) << r.Erro.toStdString() << "\n" << criticasDe(e.Validador()).toStdString();
            EXPECT_EQ(caixas, QStringList{ufs > 0 ? s("Arquivos Exportados com sucesso.") : s("Arquivo Exportado com sucesso.")});
            ASSERT_EQ(r.Arquivos.size(), 1 + ufs);
            if (pais.isEmpty() && !comDocumentos) {
                EXPECT_EQ(primeiraDiferenca(r.Arquivos[0], arquivo).toStdString(), std::string());
            }
            for (const QString &escrito : r.Arquivos)
                validaDeNovo(escrito);
        }
        // The run behind "Gerar Documento": the file to sign and its entry in the list.
        {
            SCOPED_TRACE("geração para assinatura");
            TExportacaoArquivo e(dm);
            TArquivosGerados lista;
            TOpcoesExportacao o;
            const QString pasta = dados + s("/Temp");
            QDir().mkpath(pasta);
            o.Arquivo = e.nomeArquivoPrincipal(pasta);
            o.ArquivosGerados = &lista;
            o.PastaUFs = pasta;
            o.ExtensaoCapsula = dm.ExtensaoCapsula;
            QStringList caixas;
            o.Mensagem = [&caixas](const QString &t, const QString &) { caixas << t; };
            const TResultadoExportacao r = e.Executa(o);
            ASSERT_TRUE(r.Sucesso) << r.Erro.toStdString() << caixas.join(QLatin1Char('\n')).toStdString() << "\n"
                                   << criticasDe(e.Validador()).toStdString();
            ASSERT_EQ(lista.Count(), 1 + ufs);
            ASSERT_EQ(r.Arquivos.size(), 1 + ufs);
            for (int i = 0; i <= ufs; ++i) {
                EXPECT_EQ(lista.getItem(i)->NomeArqTxt(), r.Arquivos.value(i));
                EXPECT_FALSE(lista.getItem(i)->RegistrosIndice().isEmpty());
                validaDeNovo(r.Arquivos.value(i));
            }
        }
        // The migration's run: its file in "Migracao" of the data folder, validated as an import.
        {
            SCOPED_TRACE("migração");
            usarArquivoMigrado = true;
            migracaoEmCurso = true;
            const bool ok = TExportacaoArquivo::gerarArquivoAutomatico(dm, nullptr, false, false, s("Migracao"), QString());
            migracaoEmCurso = false;
            EXPECT_TRUE(ok);
            EXPECT_TRUE(usarArquivoMigrado);
            usarArquivoMigrado = false;
            ASSERT_TRUE(QFileInfo::exists(arquivoExportado)) << arquivoExportado.toStdString();
            EXPECT_EQ(QFileInfo(arquivoExportado).absolutePath(), QDir(dados + s("/Migracao")).absolutePath());
            const QStringList escritos = QDir(dados + s("/Migracao")).entryList({s("*.txt")}, QDir::Files, QDir::Name);
            EXPECT_EQ(escritos.size(), 1 + ufs) << escritos.join(QLatin1Char(' ')).toStdString();
            for (const QString &escrito : escritos)
                validaDeNovo(dados + s("/Migracao/") + escrito);
        }
    });
}

//! Imports a written file through the installed program into a data folder of its own, as a user
//! who receives it would; the program's output when it does not conclude.
QString importaNumaPastaNova(const QString &pArquivo, const QString &pPasta)
{
    QDir(pPasta).removeRecursively();
    QDir().mkpath(pPasta);
    const Saida r = executa(s(TAVIR_PROGRAMA), {s("--sem-janela"), s("--importar"), pArquivo}, pPasta);
    if (r.codigo == 0 && r.saida.contains(s("Processo de importação concluído: movimento ")))
        return {};
    return r.saida + r.erros;
}

// The DeSTDA of a taxpayer who is also a substitute in SP and BA, imported by the installed
// program, its ST amounts edited through the DeSTDA entry's calculations in several sequences
// (fuels among them) and saved as its "Confirmar" saves them; after each sequence the export
// writes the taxpayer's file and one per state, and each file imports again through the installed
// program into a fresh data folder. Then BA loses its substitution lines: its file declares zeros
// in G625 lines under its G620 and imports again too.
TEST(ProgramaTavir, DeSTDAEditadaExportadaImportaDeNovoNumaPastaNova)
{
    const QString dados = tempDir() + s("/dados_destda_editada");
    QDir(dados).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dados));
    const QString arquivo = tempDir() + s("/destda_editada.txt");
    const Saida g = executa(s(TAVIR_GERA_REGISTROS),
                            {s("--semente"), s("7"), s("--mes"), s("4"), s("--uf-substituta"), s("SP"), s("--uf-substituta"),
                             s("BA"), arquivo},
                            dados);
    ASSERT_EQ(g.codigo, 0) << g.erros.toStdString();
    const Saida importacao = executa(s(TAVIR_PROGRAMA), {s("--sem-janela"), s("--importar"), arquivo}, dados);
    const QRegularExpressionMatch concluido =
        QRegularExpression(s("Processo de importação concluído: movimento (\\d+)\\.")).match(importacao.saida);
    ASSERT_TRUE(concluido.hasMatch()) << importacao.saida.toStdString() << importacao.erros.toStdString();
    const int m = concluido.captured(1).toInt();

    comPeriodoAberto(dados, m, [&](TDM &dm) {
        const QString propria = consulta(dados + s("/TAVIR.fdb"),
                                         QStringLiteral("select T101_UF from T101_IDENTIFICACAO where T000_MOVIMENTO = %1").arg(m))
                                    .value(0)
                                    .trimmed();
        ASSERT_FALSE(propria.isEmpty());

        const stda::TTabelasSTDA tabelas{dm.FindComponent(s("cdsGIEFSTDADA")), dm.FindComponent(s("cdsGIEFSTDADAUF")),
                                         dm.FindComponent(s("cdsGIEFSTDAST")), dm.FindComponent(s("cdsGIEFSTDASTTotalUF")),
                                         dm.FindComponent(s("cdsGIEFSTDASTUF"))};
        for (TDataSet *d : {tabelas.st, tabelas.stTotalUF, tabelas.stUF})
            ASSERT_NE(d, nullptr);
        // One confirmation of the entry: the pivots read, the amounts typed, written back and applied.
        const auto confirma = [&](const std::vector<std::tuple<QString, int, const char *>> &pDigitados) {
            for (TDataSet *d : {tabelas.st, tabelas.stTotalUF, tabelas.stUF})
                if (!d->Active())
                    d->Open();
            TClientDataSet pivoST(s("cdsSTSubstTrib")), pivoDA(s("cdsICMSEntrada"));
            stda::criaPivoST(pivoST);
            stda::criaPivoDA(pivoDA);
            stda::lerRegistros(tabelas, m, pivoST, pivoDA);
            for (const auto &[uf, tipo, valor] : pDigitados) {
                bool achou = false;
                for (pivoST.First(); !pivoST.Eof() && !achou; pivoST.Next())
                    achou = pivoST.FieldByName(s("T545_UF")).AsString() == uf;
                ASSERT_TRUE(achou) << uf.toStdString();
                pivoST.Prior();
                pivoST.Edit();
                pivoST.FieldByName(QStringLiteral("T545_VL_TOT_DEC_ST_%1").arg(tipo))
                    .setAsString(stda::completaDecimais(QLatin1String(valor)));
                pivoST.Post();
            }
            if (tabelas.st->State() == TDataSetState::dsBrowse && !tabelas.st->IsEmpty())
                tabelas.st->Edit();
            stda::escreveST(tabelas, pivoST, m);
            for (TDataSet *d : {tabelas.st, tabelas.stTotalUF, tabelas.stUF}) {
                auto *c = dynamic_cast<TClientDataSet *>(d);
                ASSERT_NE(c, nullptr);
                if (c->ChangeCount() > 0) {
                    ASSERT_EQ(c->ApplyUpdates(0), 0) << d->Name().toStdString();
                }
            }
        };
        // The export of the period and each of its files imported again elsewhere.
        int rodada = 0;
        const auto exportaEImportaDeNovo = [&](const char *pPasso) {
            SCOPED_TRACE(pPasso);
            ++rodada;
            const QString pasta = dados + QStringLiteral("/Txt%1").arg(rodada);
            QDir().mkpath(pasta);
            TExportacaoArquivo e(dm);
            TOpcoesExportacao o;
            o.Arquivo = e.nomeArquivoPrincipal(pasta);
            o.EhUmaExportacao = true;
            const TResultadoExportacao r = e.Executa(o);
            ASSERT_TRUE(r.Sucesso) << r.Erro.toStdString() << "\n" << criticasDe(e.Validador()).toStdString();
            ASSERT_EQ(r.Arquivos.size(), 3);
            for (int i = 0; i < r.Arquivos.size(); ++i) {
                const QString saida =
                    importaNumaPastaNova(r.Arquivos[i], tempDir() + QStringLiteral("/dados_recebidos_%1_%2").arg(rodada).arg(i));
                EXPECT_TRUE(saida.isEmpty()) << r.Arquivos[i].toStdString() << "\n" << saida.toStdString();
                const QStringList faltas = faltasLeiautePublicoDeSTDA(bytesDe(r.Arquivos[i]));
                EXPECT_TRUE(faltas.isEmpty()) << faltas.join(QLatin1Char('\n')).toStdString();
            }
        };
        const struct
        {
            const char *nome;
            std::vector<std::tuple<QString, int, const char *>> digitados;
        } sequencias[] = {
            {"SP 4.500,00 nas operações subsequentes", {{s("SP"), 0, "4500"}}},
            {"combustíveis no próprio estado e em SP", {{propria, 3, "12,34"}, {s("SP"), 3, "0,01"}}},
            {"de volta a zero e outro tipo", {{s("SP"), 0, "0"}, {s("BA"), 2, "99,90"}, {propria, 3, "0"}}},
        };
        for (const auto &q : sequencias) {
            SCOPED_TRACE(q.nome);
            confirma(q.digitados);
            exportaEImportaDeNovo(q.nome);
        }

        // BA without substitution lines: its G620 has zero G625 lines of its own to declare.
        for (TDataSet *d : {tabelas.st, tabelas.stTotalUF, tabelas.stUF})
            d->Close();
        executaNoBanco(dados, s("delete from T545_GIEFSTDASTUF where T000_MOVIMENTO = :M and T545_UF = 'BA'"), {{s("M"), FbValue(m)}});
        confirma({});
        exportaEImportaDeNovo("BA sem linhas de substituição");
        const QStringList ba = QDir(dados + QStringLiteral("/Txt%1").arg(rodada)).entryList({s("BA*.txt")}, QDir::Files);
        ASSERT_EQ(ba.size(), 1);
        const QString textoBA = QString::fromLatin1(bytesDe(dados + QStringLiteral("/Txt%1/").arg(rodada) + ba[0]));
        EXPECT_TRUE(textoBA.contains(s("|G620|1|0|||0,00|0,00|\r\n|G625|BA|0|||0,00|\r\n|G625|BA|1|||0,00|\r\n|G625|BA|2|||0,00|\r\n"
                                       "|G625|BA|3|||0,00|\r\n")))
            << textoBA.toStdString();
    });
}

TEST(ProgramaTavir, PeriodoImportadoDoGeradorSaiSemCriticasNoLeiauteInstalado)
{
    escritasDoPeriodoImportado(s("exportacao"), {}, 0);
}

// A taxpayer who is also a tax substitute in two states: each state's file (blocks 0, G and 9 of
// that state, with its G620 and G625 lines) validates as well as the taxpayer's own.
TEST(ProgramaTavir, ArquivosDasUFsSubstitutasDoPeriodoImportadoSaemSemCriticas)
{
    escritasDoPeriodoImportado(s("exportacao_ufs"), {s("--uf-substituta"), s("SP"), s("--uf-substituta"), s("BA")}, 2);
}

// The identification's country as the register and the identification form keep it, by name
// (an identification brought from the register, a period created by the program): the files
// still pass the installed layout.
TEST(ProgramaTavir, PaisPeloNomeComoOCadastroGuardaSaiSemCriticas)
{
    escritasDoPeriodoImportado(s("exportacao_pais"), {}, 0, s("Brasil"));
}

// A DeSTDA period that also holds documents, their registries, apuração and inventory (a file of
// the stand-in's other blocks): what it writes for the declaration, its own file and a
// substitute state's, is still blocks 0, G and 9 alone.
TEST(ProgramaTavir, PeriodoDeSTDAComDocumentosSaiSoComOsBlocos0G9)
{
    escritasDoPeriodoImportado(s("exportacao_documentos"), {s("--uf-substituta"), s("SP")}, 1, {}, true);
}

} // namespace
} // namespace tavir::test
