// The installed program refuses what it must, as a user meets it: "TAVIR --sem-janela --importar"
// refuses a damaged record file with the layout's critique and leaves the database as it was; a
// rules file that does not load ends the start with a message and nothing created; a layout that
// lacks a record the program maps is logged and the start goes on; SIGTERM ends an import in order;
// and a period whose import stopped after the swap is finished by the next start.

#include "apps/tavir/tests/consulta_banco_teste.h"
#include "apps/tavir/tests/programa_instalado.h"
#include "platform/firebird/fb_attachment.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tavir::test {
namespace recusas {

QProcessEnvironment ambiente(const QString &dados, bool janela = false)
{
    return ambientePrograma(dados, dados + s("/tmp"), janela);
}

Saida executa(const QString &programa, const QStringList &argumentos, const QString &dados, bool janela = false)
{
    return executaPrograma(programa, argumentos, ambiente(dados, janela));
}

std::string texto(const Saida &r) { return (r.saida + r.erros).toStdString(); }

QByteArray le(const QString &arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool grava(const QString &arquivo, const QByteArray &conteudo)
{
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    QFile f(arquivo);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(conteudo) == conteudo.size();
}

//! A generated record file of the month, in a folder of its own.
QString geraArquivo(const QString &nome, const QStringList &opcoes)
{
    const QString arquivo = tempDir() + QLatin1Char('/') + nome;
    const Saida g = executa(s(TAVIR_GERA_REGISTROS), opcoes + QStringList{arquivo}, tempDir() + s("/gerador"));
    EXPECT_EQ(g.codigo, 0) << texto(g);
    return arquivo;
}

QList<QByteArray> linhas(const QByteArray &conteudo)
{
    QList<QByteArray> l = conteudo.split('\n');
    for (QByteArray &x : l)
        if (x.endsWith('\r'))
            x.chop(1);
    while (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

QByteArray junta(const QList<QByteArray> &l) { return l.join("\r\n") + "\r\n"; }

//! The position of the n-th line of the block that neither opens nor closes it.
qsizetype linhaDoBloco(const QList<QByteArray> &l, char bloco, int n)
{
    for (qsizetype i = 0; i < l.size(); ++i) {
        const QByteArray &x = l[i];
        if (x.size() > 5 && x[1] == bloco && !x.startsWith(QByteArray("|") + bloco + "001") &&
            !x.startsWith(QByteArray("|") + bloco + "990") && n-- == 0)
            return i;
    }
    return -1;
}

//! The line of record id, or -1.
qsizetype linhaDe(const QList<QByteArray> &l, const char *id)
{
    for (qsizetype i = 0; i < l.size(); ++i)
        if (l[i].startsWith(QByteArray("|") + id + "|"))
            return i;
    return -1;
}

//! The field (from 1, the id) of a line replaced by valor.
QByteArray comCampo(const QByteArray &linha, int campo, const QByteArray &valor)
{
    QList<QByteArray> c = linha.split('|');
    c[campo] = valor;
    return c.join('|');
}

// A file the layout refuses is refused with the layout's critique, and the database holds what
// it held before: the taxpayer, the period and its pending mark are not there.
TEST(ProgramaTavirRecusa, ArquivoDanificadoERecusadoComACriticaDoLeiauteEABaseFicaComoEstava)
{
    const QString arquivo = geraArquivo(s("base_recusas.txt"), {s("--linhas"), s("800"), s("--semente"), s("5"), s("--mes"), s("6")});
    const QList<QByteArray> base = linhas(le(arquivo));
    ASSERT_GT(base.size(), 100);
    struct Caso
    {
        const char *nome;
        std::function<void(QList<QByteArray> &)> muda;
        //! Part of the critique the import reports.
        const char *critica;
    };
    const Caso casos[] = {
        {"linha removida do bloco C", [](QList<QByteArray> &l) { l.removeAt(linhaDoBloco(l, 'C', 4)); }, "registro C990"},
        {"linha removida do bloco E", [](QList<QByteArray> &l) { l.removeAt(linhaDoBloco(l, 'E', 4)); }, "registro E990"},
        {"linha repetida no bloco C", [](QList<QByteArray> &l) { l.insert(linhaDoBloco(l, 'C', 6), l[linhaDoBloco(l, 'C', 6)]); },
         "registro C990"},
        {"contagem errada do bloco 0",
         [](QList<QByteArray> &l) {
             const qsizetype i = linhaDe(l, "0990");
             l[i] = comCampo(l[i], 2, QByteArray::number(l[i].split('|')[2].toInt() + 1));
         },
         "registro 0990"},
        {"dígito verificador errado no CNPJ",
         [](QList<QByteArray> &l) {
             QByteArray cnpj = l[0].split('|')[6];
             cnpj[cnpj.size() - 1] = cnpj.back() == '9' ? '0' : char(cnpj.back() + 1);
             l[0] = comCampo(l[0], 6, cnpj);
         },
         "campo CNPJ"},
        {"registro desconhecido", [](QList<QByteArray> &l) { l.insert(linhaDe(l, "C001") + 1, "|C999|1|"); }, "C999"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        QList<QByteArray> l = base;
        c.muda(l);
        const QString danificado = tempDir() + s("/danificado.txt");
        ASSERT_TRUE(grava(danificado, junta(l)));
        const QString dados = tempDir() + QStringLiteral("/recusa_%1").arg(qHash(QString::fromUtf8(c.nome)));
        pastaDeDadosCopiada(s("iniciada_recusas"), dados, [](const QString &pasta) {
            const Saida inicio = executa(s(TAVIR_PROGRAMA), {s("--sem-janela")}, pasta);
            ASSERT_EQ(inicio.codigo, 0) << texto(inicio);
        });
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        const QString banco = dados + s("/TAVIR.fdb");
        const QString conteudo = s("select (select count(*) from MOVIMENTO) || '|' || (select count(*) from CONTRIBUINTE) || '|' || "
                                   "(select count(*) from MOVIMENTOPENDENTE) from RDB$DATABASE");
        const QStringList antes = consulta(banco, conteudo);

        const Saida r = executa(s(TAVIR_PROGRAMA), {s("--sem-janela"), s("--importar"), danificado}, dados);
        EXPECT_TRUE(r.normal) << texto(r);
        EXPECT_EQ(r.codigo, 1) << texto(r);
        EXPECT_FALSE(r.saida.contains(s("Processo de importação concluído"))) << texto(r);
        EXPECT_TRUE(r.erros.contains(s(c.critica))) << texto(r);
        EXPECT_TRUE(r.erros.contains(s("Arquivo inválido:"))) << texto(r);
        EXPECT_EQ(consulta(banco, conteudo), antes);
    }
    // The file as generated imports.
    const QString dados = tempDir() + s("/recusa_inteiro");
    const Saida r = executa(s(TAVIR_PROGRAMA), {s("--sem-janela"), s("--importar"), arquivo}, dados);
    EXPECT_EQ(r.codigo, 0) << texto(r);
}

// A document issued by a third party imports when its participant is in block 0 (before it), and
// is refused with the layout's critique when it is not.
TEST(ProgramaTavirRecusa, DocumentoDeTerceiroPedeSeuParticipanteNoBloco0)
{
    const QString arquivo = geraArquivo(s("base_terceiros.txt"), {s("--linhas"), s("800"), s("--semente"), s("5"), s("--mes"), s("6")});
    QList<QByteArray> l = linhas(le(arquivo));
    qsizetype doc = -1;
    for (qsizetype i = 0, n = 0; i < l.size() && doc < 0; ++i)
        if (l[i].startsWith("|C020|") && n++ == 4)
            doc = i;
    ASSERT_GE(doc, 0);
    const QByteArray participante = l[doc].split('|')[4];
    ASSERT_GE(linhaDe(l, "0150"), 0);
    ASSERT_TRUE(le(arquivo).contains("|0150|" + participante + "|"));
    l[doc] = comCampo(l[doc], 3, "1");
    const struct
    {
        const char *nome;
        QByteArray participante;
        bool importa;
    } casos[] = {{"participante no bloco 0", participante, true}, {"participante ausente do bloco 0", "PART999999", false}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        QList<QByteArray> m = l;
        m[doc] = comCampo(m[doc], 4, c.participante);
        const QString terceiros = tempDir() + s("/terceiros.txt");
        ASSERT_TRUE(grava(terceiros, junta(m)));
        const QString dados = tempDir() + QStringLiteral("/terceiros_%1").arg(c.importa);
        QDir(dados).removeRecursively();
        const Saida r = executa(s(TAVIR_PROGRAMA), {s("--sem-janela"), s("--importar"), terceiros}, dados);
        EXPECT_TRUE(r.normal) << texto(r);
        EXPECT_EQ(r.codigo, c.importa ? 0 : 1) << texto(r);
        EXPECT_EQ(r.saida.contains(s("Processo de importação concluído")), c.importa) << texto(r);
        EXPECT_EQ(r.erros.contains(s("emitido por terceiros não consta do registro 0150")), !c.importa) << texto(r);
        if (c.importa) {
            EXPECT_EQ(consulta(dados + s("/TAVIR.fdb"),
                               s("select count(*) from T301_DOCNF where T301_IND_EMIT = 1 and T301_COD_PART = '%1'")
                                   .arg(QString::fromLatin1(participante))),
                      QStringList{s("1")});
        }
    }
}

// A line longer than any record, at the start of the file or inside block C, is refused without
// being held: the program ends with the reason and nothing imported.
TEST(ProgramaTavirRecusa, LinhaSemFimERecusada)
{
    const QString arquivo = geraArquivo(s("base_longa.txt"), {s("--linhas"), s("400"), s("--semente"), s("6"), s("--mes"), s("5")});
    const QList<QByteArray> base = linhas(le(arquivo));
    const QByteArray longa = QByteArray("|C020|") + QByteArray(8 << 20, '7');
    const struct
    {
        const char *nome;
        qsizetype onde;
        const char *motivo;
    } casos[] = {{"no início", 0, "Erro na abertura do arquivo."}, {"no bloco C", linhaDoBloco(base, 'C', 2), "Arquivo inválido:"}};
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        QList<QByteArray> l = base;
        l.insert(c.onde, longa);
        const QString danificado = tempDir() + s("/longa.txt");
        ASSERT_TRUE(grava(danificado, junta(l)));
        const QString dados = tempDir() + QStringLiteral("/longa_%1").arg(c.onde);
        QDir(dados).removeRecursively();
        const Saida r = executa(s(TAVIR_PROGRAMA), {s("--sem-janela"), s("--importar"), danificado}, dados);
        EXPECT_TRUE(r.normal) << texto(r).substr(0, 2000);
        EXPECT_EQ(r.codigo, 1) << texto(r).substr(0, 2000);
        EXPECT_TRUE(r.erros.contains(s("A linha tem mais de 1048576 bytes sem quebra de linha"))) << texto(r).substr(0, 2000);
        EXPECT_TRUE(r.erros.contains(s(c.motivo))) << texto(r).substr(0, 2000);
        EXPECT_EQ(consulta(dados + s("/TAVIR.fdb"), s("select count(*) from MOVIMENTO")), QStringList{s("0")});
    }
}

// A rules file that does not load whole ends the start, with and without the window, with a
// message and exit code 1, and nothing is created in the data folder.
TEST(ProgramaTavirRecusa, ArquivoDeRegrasDanificadoERecusadoNoInicio)
{
    const QByteArray rgv = le(s(TAVIR_INSTALACAO) + s("/RegrasValidacao/contexto.rgv"));
    ASSERT_GT(rgv.size(), 10000);
    // A kilobyte of the layout's definitions changed (the code tables take much of the file's
    // second half, where a changed letter only spells a different name; and a single byte may fall
    // inside a description, whose place moves with what the build writes before it).
    QByteArray trocado = rgv;
    for (qsizetype i = trocado.size() / 4; i < trocado.size() / 4 + 1024; ++i)
        trocado[i] = char(trocado[i] ^ 0x20);
    const struct
    {
        const char *nome;
        QByteArray conteudo;
    } casos[] = {{"truncado", rgv.left(1000)}, {"truncado na metade", rgv.left(rgv.size() / 2)}, {"um trecho trocado", trocado}};
    for (const auto &c : casos) {
        for (const bool janela : {false, true}) {
            SCOPED_TRACE(std::string(c.nome) + (janela ? " com janela" : " sem janela"));
            const QString dados = tempDir() + QStringLiteral("/regras_%1_%2").arg(qHash(QString::fromUtf8(c.nome))).arg(janela);
            QDir(dados).removeRecursively();
            ASSERT_TRUE(grava(dados + s("/RegrasValidacao/contexto.rgv"), c.conteudo));
            const QString captura = tempDir() + s("/regras_captura.png");
            QFile::remove(captura);
            const Saida r = janela ? executa(s(TAVIR_PROGRAMA), {s("--captura-tela"), captura}, dados, true)
                                   : executa(s(TAVIR_PROGRAMA), {s("--sem-janela")}, dados);
            EXPECT_TRUE(r.normal) << texto(r);
            EXPECT_EQ(r.codigo, 1) << texto(r);
            EXPECT_TRUE(r.erros.contains(s("O arquivo de regras de validação"))
                        && r.erros.contains(s("está danificado ou incompleto e não pôde ser carregado.")))
                << texto(r);
            EXPECT_FALSE(r.saida.contains(s("TAVIR iniciado."))) << texto(r);
            EXPECT_FALSE(QFile::exists(dados + s("/TAVIR.fdb")));
            EXPECT_FALSE(QFile::exists(captura));
        }
    }
}

// The test layout rebuilt without a record the block 9 classes map (9040): the start logs it and
// goes on, with and without the window.
TEST(ProgramaTavirRecusa, LeiauteSemUmRegistroMapeadoIniciaEAvisa)
{
    const QString fonte = tempDir() + s("/leiaute_sem_9040");
    QDir(fonte).removeRecursively();
    for (const char *pasta : {"base", "blocos", "tabelas"}) {
        const QDir origem(s(TAVIR_LAYOUT_TESTE_FONTE) + QLatin1Char('/') + s(pasta));
        for (const QString &nome : origem.entryList(QDir::Files)) {
            QByteArray conteudo = le(origem.filePath(nome));
            if (nome == QLatin1String("14_bloco_9.tsv")) {
                // The record's line and its fields, up to the next blank line.
                const qsizetype ini = conteudo.indexOf("R\t9040\t");
                ASSERT_GE(ini, 0);
                const qsizetype fim = conteudo.indexOf("\n\n", ini);
                ASSERT_GT(fim, ini);
                conteudo.remove(ini, fim + 1 - ini);
            }
            ASSERT_TRUE(grava(fonte + QLatin1Char('/') + s(pasta) + QLatin1Char('/') + nome, conteudo));
        }
    }
    const Saida xml = executa(s(TAVIR_GERA_LEIAUTE), {fonte + s("/base"), fonte + s("/blocos"), fonte + s("/xml"), fonte + s("/registros.inc")},
                              fonte);
    ASSERT_EQ(xml.codigo, 0) << texto(xml);
    // The tool's own folder gives the cipher key, as in the build.
    const Saida rgv = executaPrograma(s(TAVIR_GERA_CONTEXTO), {fonte + s("/xml"), fonte + s("/plano"), fonte + s("/cifrado")},
                                      ambientePrograma(QFileInfo(s(TAVIR_GERA_CONTEXTO)).absolutePath()));
    ASSERT_EQ(rgv.codigo, 0) << texto(rgv);

    for (const bool janela : {false, true}) {
        SCOPED_TRACE(janela ? "com janela" : "sem janela");
        const QString dados = tempDir() + QStringLiteral("/sem_9040_%1").arg(janela);
        QDir(dados).removeRecursively();
        ASSERT_TRUE(grava(dados + s("/RegrasValidacao/contexto.rgv"), le(fonte + s("/plano/contexto.rgv"))));
        const QString captura = tempDir() + QStringLiteral("/sem_9040_%1.png").arg(janela);
        QFile::remove(captura);
        const Saida r = janela ? executa(s(TAVIR_PROGRAMA), {s("--captura-tela"), captura}, dados, true)
                               : executa(s(TAVIR_PROGRAMA), {s("--sem-janela")}, dados);
        EXPECT_EQ(r.codigo, 0) << texto(r);
        EXPECT_TRUE(r.erros.contains(s("O leiaute não tem o registro 9040 da classe"))) << texto(r);
        if (janela)
            EXPECT_TRUE(QFile::exists(captura)) << texto(r);
        else
            EXPECT_TRUE(r.saida.contains(s("TAVIR iniciado."))) << texto(r);
    }
}

// SIGTERM while the headless import reads or writes: the import stops in order, nothing of the
// file stays, the exit code says it did not finish, and the next start finds the database sound.
TEST(ProgramaTavirRecusa, SigtermDuranteAImportacaoTerminaEmOrdem)
{
    // Long enough that on a loaded machine the import cannot end between the line the test reads
    // and the signal it sends (at 60,000 lines it sometimes did, and the run ended with code 0).
    const QString arquivo = geraArquivo(s("sigterm.txt"), {s("--linhas"), s("240000"), s("--semente"), s("9"), s("--mes"), s("7")});
    for (const char *quando : {"Lendo arquivo...", "Importando..."}) {
        SCOPED_TRACE(quando);
        const QString dados = tempDir() + QStringLiteral("/sigterm_%1").arg(qHash(QString::fromUtf8(quando)));
        pastaDeDadosCopiada(s("iniciada_recusas"), dados, [](const QString &pasta) {
            const Saida inicio = executa(s(TAVIR_PROGRAMA), {s("--sem-janela")}, pasta);
            ASSERT_EQ(inicio.codigo, 0) << texto(inicio);
        });
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        QProcess p;
        p.setProcessEnvironment(ambiente(dados));
        p.start(s(TAVIR_PROGRAMA), {s("--sem-janela"), s("--importar"), arquivo});
        ASSERT_TRUE(p.waitForStarted(30000));
        QByteArray erros;
        while (!erros.contains(quando) && p.state() == QProcess::Running) {
            p.waitForReadyRead(1000);
            erros += p.readAllStandardError();
        }
        ASSERT_TRUE(erros.contains(quando)) << erros.constData();
        p.terminate();
        Saida r = esperaPrograma(p, s(TAVIR_PROGRAMA));
        r.erros.prepend(QString::fromLocal8Bit(erros));
        EXPECT_TRUE(r.normal) << texto(r);
        EXPECT_EQ(r.codigo, 1) << texto(r);
        EXPECT_TRUE(r.erros.contains(s("A importação foi interrompida: o sistema pediu o encerramento do TAVIR."))) << texto(r);
        EXPECT_FALSE(r.erros.contains(s("terminate called"))) << texto(r);
        // The interruption alone: no critique, no invalid file, no write error.
        for (const char *outro : {"Arquivo inválido", "crítica", "Falha no processo", "Erro na gravação", "Erro: ", "Linha "})
            EXPECT_FALSE(r.erros.contains(s(outro))) << outro << "\n" << texto(r);
        EXPECT_TRUE(QDir(dados + s("/Temp")).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
        const QString banco = dados + s("/TAVIR.fdb");
        EXPECT_EQ(consulta(banco, s("select count(*) from MOVIMENTO")), QStringList{s("0")});
        EXPECT_EQ(consulta(banco, s("select count(*) from MOVIMENTOPENDENTE")), QStringList{s("0")});
        const Saida depois = executa(s(TAVIR_PROGRAMA), {s("--sem-janela")}, dados);
        EXPECT_EQ(depois.codigo, 0) << texto(depois);
    }
}

// A period whose import stopped after the swap (its derived values owed) is finished by the next
// start of the installed program.
TEST(ProgramaTavirRecusa, InicioConcluiOMovimentoQueAImportacaoNaoConcluiu)
{
    const QString arquivo = geraArquivo(s("derivados.txt"), {s("--linhas"), s("600"), s("--semente"), s("4"), s("--mes"), s("8")});
    const QString dados = tempDir() + s("/derivados");
    QDir(dados).removeRecursively();
    const Saida r = executa(s(TAVIR_PROGRAMA), {s("--sem-janela"), s("--importar"), arquivo}, dados);
    ASSERT_EQ(r.codigo, 0) << texto(r);
    const QString banco = dados + s("/TAVIR.fdb");
    const QString situacao = s("select MOVIMENTO || '|' || STATUS || '|' || EXEC_CA from MOVIMENTO");
    const QStringList concluido = consulta(banco, situacao);
    ASSERT_EQ(concluido.size(), 1);
    const QString m = concluido.front().section(QLatin1Char('|'), 0, 0);
    {
        // As a run killed right after the swap leaves it.
        FbConnectParams c;
        c.database = banco;
        c.userName = s("SYSDBA");
        FbAttachment a;
        a.attach(c);
        a.executeImmediate(QStringLiteral("update MOVIMENTO set STATUS = 'N', EXEC_CA = 'N' where MOVIMENTO = %1").arg(m));
        a.executeImmediate(
            QStringLiteral("insert into MOVIMENTOPENDENTE (MOVIMENTO, SITUACAO) values (%1, 'C')").arg(m));
    }
    ASSERT_NE(consulta(banco, situacao), concluido);
    const Saida depois = executa(s(TAVIR_PROGRAMA), {s("--sem-janela")}, dados);
    EXPECT_EQ(depois.codigo, 0) << texto(depois);
    EXPECT_EQ(consulta(banco, situacao), concluido);
    EXPECT_EQ(consulta(banco, s("select count(*) from MOVIMENTOPENDENTE")), QStringList{s("0")});
}

// A command line that lacks what its command works on ends with a word and code 1, before any
// data folder is touched: a script must never read it as done.
TEST(ProgramaTavirRecusa, ComandoSemOQueElePedeTerminaComCodigo1)
{
    const QString dados = tempDir() + s("/linha_de_comando");
    const std::vector<QStringList> casos = {
        {s("--importar")},
        {s("--restaurar")},
        {s("--exportar")},
        {s("--exportar"), s("1")},
        {s("--copiar"), s("1")},
        {s("--exportar"), s("5x"), dados + s("/saida")},
        {s("--copiar"), s("0"), dados + s("/saida")},
        {s("--exportar"), s("-3"), dados + s("/saida")},
    };
    for (const QStringList &caso : casos) {
        SCOPED_TRACE(caso.join(' ').toStdString());
        const Saida r = executa(s(TAVIR_PROGRAMA), QStringList{s("--sem-janela")} + caso, dados);
        EXPECT_TRUE(r.normal);
        EXPECT_EQ(r.codigo, 1);
        EXPECT_TRUE((r.saida + r.erros).contains(s("Erro: ") + caso.first())) << texto(r);
        EXPECT_FALSE(QFileInfo::exists(dados + s("/TAVIR.fdb")));
    }
}

//! Every file under the folder, by its path there, with a digest of its content.
QMap<QString, QByteArray> retratoDaPasta(const QString &pasta)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(pasta, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString arquivo = it.next();
        out.insert(arquivo.mid(pasta.size()), QCryptographicHash::hash(le(arquivo), QCryptographicHash::Sha1));
    }
    return out;
}

//! The files under the folder whose bytes name `texto`.
QStringList arquivosQueNomeiam(const QString &pasta, const QByteArray &texto)
{
    QStringList out;
    QDirIterator it(pasta, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString arquivo = it.next();
        if (le(arquivo).contains(texto))
            out << arquivo.mid(pasta.size());
    }
    return out;
}

// The data folders copied from one started folder: no file of a copy names the folder it was
// copied from, its settings name its own, and the program run on one copy (an import) leaves the
// started folder and the other copy as they were.
TEST(ProgramaTavirRecusa, PastasCopiadasDoInicioSaoIndependentes)
{
    const QString arquivo = geraArquivo(s("copias.txt"), {s("--linhas"), s("300"), s("--semente"), s("5"), s("--mes"), s("4")});
    const auto inicia = [](const QString &pasta) {
        const Saida inicio = executa(s(TAVIR_PROGRAMA), {s("--sem-janela")}, pasta);
        ASSERT_EQ(inicio.codigo, 0) << texto(inicio);
    };
    const QString a = tempDir() + s("/copia_a");
    const QString b = tempDir() + s("/copia_b");
    pastaDeDadosCopiada(s("iniciada_recusas"), a, inicia);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    pastaDeDadosCopiada(s("iniciada_recusas"), b, inicia);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const QString modelo = tempDir() + s("/modelo_iniciada_recusas");
    ASSERT_TRUE(QFileInfo::exists(modelo + s("/TAVIR.fdb")));
    for (const QString &copia : {a, b}) {
        SCOPED_TRACE(copia.toStdString());
        EXPECT_EQ(arquivosQueNomeiam(copia, modelo.toUtf8()), QStringList());
        EXPECT_TRUE(le(copia + s("/TAVIR.ini")).contains((copia + s("/Backup")).toUtf8())) << le(copia + s("/TAVIR.ini")).constData();
    }
    const QMap<QString, QByteArray> modeloAntes = retratoDaPasta(modelo);
    const QMap<QString, QByteArray> bAntes = retratoDaPasta(b);
    const Saida r = executa(s(TAVIR_PROGRAMA), {s("--sem-janela"), s("--importar"), arquivo}, a);
    ASSERT_EQ(r.codigo, 0) << texto(r);
    EXPECT_NE(retratoDaPasta(a), bAntes); // the import did change its own copy
    EXPECT_EQ(retratoDaPasta(modelo), modeloAntes);
    EXPECT_EQ(retratoDaPasta(b), bAntes);
    EXPECT_EQ(arquivosQueNomeiam(a, modelo.toUtf8()), QStringList());
    EXPECT_EQ(arquivosQueNomeiam(a, b.toUtf8()), QStringList());
}

} // namespace recusas
} // namespace tavir::test
