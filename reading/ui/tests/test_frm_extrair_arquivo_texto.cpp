// The extract form over media archives of the earlier system made by the test: zip files with an
// index INDICE.xml and capsules of the older transmission format, on the offscreen platform (the
// folders remembered, the listing, the ticks and the sorting, the extraction and its options,
// capsules it cannot read, and hostile archives and indexes).

#include "database/datamodules/dm.h"
#include "forms/framework/colecao_forms.h"
#include "media/legacy/ger_midia.h"
#include "media/legacy/tests/midia_teste.h"
#include "media/recibo_capsula.h"
#include "platform/paths/app_paths.h"
#include "platform/ui/dialogos.h"
#include "reading/ui/frm_extrair_arquivo_texto.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"
#include "util/ini_file.h"
#include "util/secret_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

namespace tavir::test {
namespace {

using midia::teste::RemessaTeste;
using midia::teste::SenhasTeste;
using F = TFrmExtrairArquivoTexto;

// A minimal remittance text: the 0000 line carries the period, company, CNPJ, UF, IE and IM that
// the listing test expects back, and the 9900 line counts the 0000 record. The IE "123.456"
// matters to the extraction tests, because its part before the dot names the destination subfolder
// "123".
const QString kTexto = s("|0000|LFPD|01012009|31012009|EMPRESA TESTE|11222333000181|SP|123.456|3550308|IM77|x|x|x|0|30|\r\n"
                         "|9900|0000|1|\r\n|9999|3|\r\n");

// One capsule as the index announces it. The first three fields also form the name of the
// capsule's entry in the zip, so index and entry agree only while both are made from the same
// values.
struct Entrada
{
    QString data, protocolo, sequencial, tipo;
};

// Builds the index by pasting the fields in unescaped, so a value must not hold "<" or "&"; the
// index with an entity is therefore written by hand in its test. The values used are plain ASCII,
// so their UTF-8 bytes also fit the declared ISO-8859-1.
QByteArray indiceXml(const std::vector<Entrada> &entradas)
{
    QByteArray x = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Indice><Cabecalho/><Body><Arquivos>";
    for (const Entrada &e : entradas)
        x += "<Arquivo><Data>" + e.data.toUtf8() + "</Data><Protocolo>" + e.protocolo.toUtf8() + "</Protocolo><Sequencial>" +
             e.sequencial.toUtf8() + "</Sequencial><Info><IndTipoArquivo>" + e.tipo.toUtf8() +
             "</IndTipoArquivo></Info></Arquivo>";
    return x + "</Arquivos></Body></Indice>";
}

//! A zip archive of the given entries, written with libzip under exactly those names.
void criaZip(const QString &caminho, const std::vector<std::pair<QByteArray, QByteArray>> &entradas)
{
    // The function returns void because the ASSERT macros leave it with a plain return.
    // ZIP_TRUNCATE discards an archive already at that path, so a test can write the same name
    // again.
    int erro = 0;
    zip_t *z = zip_open(QFile::encodeName(caminho).constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    ASSERT_NE(z, nullptr);
    // libzip does not copy these buffers and, with the last argument 0, does not free them either.
    // It reads them when the archive is closed, so this vector must keep the arrays alive until
    // after zip_close.
    std::vector<QByteArray> dados;
    dados.reserve(entradas.size());
    for (const auto &[nome, bytes] : entradas) {
        dados.push_back(bytes);
        zip_source_t *src = zip_source_buffer(z, dados.back().constData(), zip_uint64_t(dados.back().size()), 0);
        ASSERT_NE(src, nullptr);
        // A successful add hands the source over to the archive, so it is not freed here. The name
        // is stored as given, folders and ".." included, which the tests of unusual entry names
        // depend on. Two equal names would fail, as ZIP_FL_OVERWRITE is not passed.
        ASSERT_GE(zip_file_add(z, nome.constData(), src, ZIP_FL_ENC_UTF_8), 0) << nome.constData();
    }
    // libzip writes the file at this point; before it the archive does not exist on disk in its
    // new form.
    ASSERT_EQ(zip_close(z), 0);
}

// Reads a whole file. A file that cannot be opened gives an empty array, the same as an empty
// file, so comparing with known content also proves that the file exists.
QByteArray le(const QString &caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

//! Every file below a folder, relative to it.
QStringList arvore(const QString &pasta)
{
    // Folders themselves are not listed, so a missing folder and one holding only empty subfolders
    // both give an empty list. QDirIterator promises no order, hence the sort: expected lists must
    // be written in sorted order too.
    QStringList r;
    QDirIterator it(pasta, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        r << QDir(pasta).relativeFilePath(it.next());
    r.sort();
    return r;
}

// Gives each test its own folder tree, data module, form catalogue, passwords and automatic
// answers to message boxes. Tests build capsules with capsula(), pack them with arquivo(), open
// the form with abre() or abreNaPasta() and then read its grids. Folders come first in SetUp
// because the data module receives their paths, and the form needs both the data module and the
// catalogue.
class ExtrairArquivoTexto : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder is named after the running test, so tests do not see each other's files. It
        // is emptied at the start rather than at the end: leftovers of an interrupted run cannot
        // disturb this one, and the files of the last run remain for inspection.
        raiz = tempDir() + s("/extrair_") +
               QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QDir(raiz).removeRecursively();
        pastas.instalacao = raiz + s("/instalacao");
        pastas.dados = raiz + s("/dados");
        pastas.pastaTrava = raiz + s("/trava");
        arquivos = raiz + s("/arquivos");
        destino = raiz + s("/destino");
        for (const QString &p : {pastas.instalacao, pastas.dados, pastas.pastaTrava, arquivos, destino})
            QDir().mkpath(p);
        dm = std::make_unique<TDM>(controle, pastas);
        catalogo.SetDM(dm.get());
        // The entry 291 must be in the catalogue before abre() asks for it. Both movement
        // conditions are turned off because the fixture opens no movement.
        TConfigForm &e = catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, 291.0));
        e.NomeCDS = s("CdsContribuinte");
        e.ExigeMovimentoAberto = false;
        e.CriticaMovimentoBloqueado = false;
        // Writes the three passwords of the same SenhasTeste object that capsula() passes to the
        // generator. The two must agree, or the form could not open the capsules made here.
        QFile f(secretSettingsFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(("SenhaMidia=" + senhas.codigo + "\n" + F::kSenhaExterna + "=" + senhas.geral + "\n" + F::kSenhaInterna +
                 "=" + senhas.sistema + "\n")
                    .toUtf8());
        f.close();
        QFile::setPermissions(secretSettingsFile(), QFile::ReadOwner | QFile::WriteOwner);
        // Message boxes are answered by this function, so no test waits for a user. Each text is
        // kept in caixas; a box with just Ok gets Ok, and any other gets Sim or Nao according to
        // substituir as it stands at that moment. The previous responder is kept for TearDown.
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.texto;
            return p.botoes == TBotoesMensagem::Ok ? TRespostaMensagem::Ok
                                                   : (substituir ? TRespostaMensagem::Sim : TRespostaMensagem::Nao);
        });
    }
    void TearDown() override
    {
        // The form goes first: it was given a raw pointer to dm, and a box it might raise while
        // being destroyed still reaches the test's responder. That responder captures the fixture,
        // so it must be replaced before the fixture ends.
        form.reset();
        setRespondedorMensagens(anterior);
        QFile::remove(secretSettingsFile());
        dm.reset();
    }

    //! A capsule of the older transmission format in its own folder; `hash` tells it apart.
    QString capsula(const QString &hash, const QString &nomeTexto = s("LFPD_2009.txt"), const QString &texto = kTexto,
                    const QString &nomeIndice = s("CAPSULA.ZIP"))
    {
        // The counter gives each capsule a new folder, so two capsules of one test never overwrite
        // each other, even with equal hashes.
        RemessaTeste r(raiz + s("/caps/") + QString::number(++capsulas));
        TReciboCapsulaTAVIR recibo;
        recibo.setValor(TReciboCapsulaTAVIR::Geracao_SOFTWARE, s("ZET"));
        recibo.setValor(TReciboCapsulaTAVIR::Geracao_DATA, s("15/03/2009"));
        recibo.setValor(TReciboCapsulaTAVIR::Geracao_HORA, s("10:20:30"));
        recibo.setValor(TReciboCapsulaTAVIR::Geracao_RECIBO, s("REC") + hash);
        // The index has two lines: the receipt, whose number is "REC" plus the hash, and the
        // document line, which ends with the hash. With "H2" the grid is expected to show the
        // receipt "RECH2" and the hash "H2".
        r.linhasIndice = {recibo.serialize(s("2.1"), s("3.4")), s("|AS_DOC|A|0123ABCD|x|x|x|x|x|") + hash + s("|")};
        r.texto = texto;
        r.nomeEntradaInterna = nomeTexto;
        r.nomeCapsulaIndice = nomeIndice;
        return r.gera(senhas);
    }

    //! An archive of the folder holding the index and the capsules under the names it gives.
    QString arquivo(const QString &nome, const std::vector<Entrada> &entradas, const std::vector<QString> &caps,
                    bool comIndice = true)
    {
        // Pairs entry i with capsule i and stops at the shorter list. With comIndice false the
        // capsules still get their regular names, so the index is the one thing the archive lacks.
        std::vector<std::pair<QByteArray, QByteArray>> itens;
        if (comIndice)
            itens.emplace_back("INDICE.xml", indiceXml(entradas));
        for (std::size_t i = 0; i < caps.size() && i < entradas.size(); ++i) {
            const Entrada &e = entradas[i];
            // The entry name is date, protocol padded to 6 and sequence padded to 4: "20090315",
            // "123" and "7" give "20090315_000123_0007". Longer values are not cut.
            const QString n = e.data + s("_") + e.protocolo.rightJustified(6, QLatin1Char('0')) + s("_") +
                              e.sequencial.rightJustified(4, QLatin1Char('0'));
            itens.emplace_back(n.toUtf8(), le(caps[i]));
        }
        const QString caminho = arquivos + QLatin1Char('/') + nome;
        criaZip(caminho, itens);
        return caminho;
    }

    // The assignment builds the new form before it destroys the previous one. Tests that open
    // several forms therefore call form.reset() first, so that the old one is gone, with its
    // settings and temporary folder, before the next starts. A reference returned earlier dies
    // with its form.
    F &abre()
    {
        form = std::make_unique<F>(dm.get());
        form->setConfiguracoes(catalogo.ResgataForm(291));
        form->show();
        QApplication::processEvents();
        return *form;
    }
    //! Shows the form on the archives' folder, the destination set, the first archive loaded.
    void gravaIni()
    {
        TIniFile ini(dm->arquivoIni());
        ini.WriteString(s("ExtrairArquivo"), s("DirDadosExtrairArquivoTexto"), arquivos);
        ini.WriteString(s("ExtrairArquivo"), s("DirDestinoExtrairArquivoTexto"), destino);
    }
    // The settings must be written before the form opens, because it takes its folders from them.
    // Calling the timer's slot directly loads the first archive's capsules at once instead of
    // waiting for the deferred load.
    F &abreNaPasta()
    {
        gravaIni();
        F &f = abre();
        f.TimerAtivarSelecionarBackupTimer();
        return f;
    }
    // A cell without an item reads as an empty string, so an expected empty text does not tell a
    // missing item from a blank one.
    static QString celula(const QTableWidget *g, int r, int c) { return g->item(r, c) ? g->item(r, c)->text() : QString(); }
    static bool marcada(const QTableWidget *g, int r) { return g->item(r, 0)->checkState() == Qt::Checked; }
    // Flips the check state through the item, which makes the grid emit its change signals as a
    // mouse click would. The row must exist and have an item in column 0.
    static void clica(QTableWidget *g, int r)
    {
        g->item(r, 0)->setCheckState(marcada(g, r) ? Qt::Unchecked : Qt::Checked);
    }
    //! Focuses an archive row and loads its capsules as the deferred load does.
    static void foca(F &f, int r)
    {
        f.tvwArquivos->setCurrentCell(r, F::caNomeArquivo);
        f.TimerAtivarSelecionarBackupTimer();
    }

    QString raiz, arquivos, destino;
    TPastasPrograma pastas;
    TDMControleBaseDados controle;
    std::unique_ptr<TDM> dm;
    TColecaoForms catalogo;
    SenhasTeste senhas;
    std::unique_ptr<F> form;
    TRespondedorMensagens anterior;
    QStringList caixas;
    bool substituir = false;
    int capsulas = 0;
};

// Follows two capsules from index to grid: names come from the index entry, company data from the
// 0000 line of the text, and system, generation, receipt and hash from the capsule's own index.
TEST_F(ExtrairArquivoTexto, ListaAsCapsulasDoIndice)
{
    arquivo(s("a.zip"),
            {{s("20090315"), s("123"), s("7"), s("LA-ICMS")}, {s("20090316"), s("124"), s("8"), s("EXTRATO")}},
            {capsula(s("H1")), capsula(s("H2"))});
    F &f = abreNaPasta();
    ASSERT_EQ(f.tvwArquivos->rowCount(), 1);
    EXPECT_EQ(celula(f.tvwArquivos, 0, F::caSituacao), s("Aguardando"));
    // The listing sized the archive's list from its index alone: two capsules and the header.
    ASSERT_EQ(f.MatrizSelecao().size(), 1u);
    EXPECT_EQ(f.MatrizSelecao()[0].size(), 3u);
    ASSERT_EQ(f.tvwArquivosCap->rowCount(), 2);
    const QTableWidget *c = f.tvwArquivosCap;
    // The extension depends on the type in the index: LA-ICMS gives ".zet" and EXTRATO ".prumo".
    // The rest is the padded entry name, under the form's temporary folder.
    EXPECT_TRUE(celula(c, 0, F::ccArquivo).endsWith(s("/20090315_000123_0007.zet")));
    EXPECT_TRUE(celula(c, 1, F::ccArquivo).endsWith(s("/20090316_000124_0008.prumo")));
    EXPECT_TRUE(celula(c, 0, F::ccArquivo).startsWith(f.PastaTemporaria()));
    EXPECT_EQ(celula(c, 0, F::ccCNPJ_CPF), s("11222333000181"));
    EXPECT_EQ(celula(c, 0, F::ccUF), s("SP"));
    EXPECT_EQ(celula(c, 0, F::ccIE), s("123.456"));
    EXPECT_EQ(celula(c, 0, F::ccIM), s("IM77"));
    EXPECT_EQ(celula(c, 0, F::ccEmpresa), s("EMPRESA TESTE"));
    EXPECT_EQ(celula(c, 0, F::ccDataInicial), s("01/01/2009"));
    EXPECT_EQ(celula(c, 0, F::ccDataFinal), s("31/01/2009"));
    EXPECT_EQ(celula(c, 0, F::ccSistema), s("ZET"));
    EXPECT_EQ(celula(c, 0, F::ccGeracao), s("15/03/2009 10:20:30"));
    EXPECT_EQ(celula(c, 1, F::ccRecibo), s("RECH2"));
    EXPECT_EQ(celula(c, 1, F::ccHashArquivo), s("H2"));
    // The remittance text is taken out and gone again.
    EXPECT_FALSE(QFileInfo::exists(celula(c, 0, F::ccDirTemp) + s("/REMESSA.TXT")));
}

// An unknown type or a repeated hash ends the load at that point, instead of skipping just the one
// capsule. In both such cases the third capsule is acceptable by itself, so one row rather than
// two shows that the load stopped.
TEST_F(ExtrairArquivoTexto, CargasInterrompidas)
{
    struct Caso
    {
        const char *nome;
        std::vector<const char *> tipos;
        std::vector<const char *> hashes;
        int linhas;
    };
    const std::vector<Caso> casos = {
        {"outro tipo para", {"LA-ICMS", "OUTRO", "GI-ICMS"}, {"A", "B", "C"}, 1},
        {"hash repetido", {"LA-ICMS", "GI-ICMS", "LA-ICMS"}, {"A", "A", "C"}, 1},
        {"todos aceitos", {"LA-ICMS", "GI-ICMS", "EXTRATO"}, {"A", "B", "C"}, 3},
    };
    // The protocol number runs on across the cases, from 1 to 9, so entry names do not repeat
    // while the date "D" and sequence "1" stay the same.
    int n = 0;
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        QDir(arquivos).removeRecursively();
        QDir().mkpath(arquivos);
        std::vector<Entrada> e;
        std::vector<QString> caps;
        for (std::size_t i = 0; i < k.tipos.size(); ++i) {
            e.push_back({s("D"), QString::number(++n), s("1"), s(k.tipos[i])});
            caps.push_back(capsula(s(k.hashes[i])));
        }
        arquivo(s("a.zip"), e, caps);
        F &f = abreNaPasta();
        EXPECT_EQ(f.tvwArquivosCap->rowCount(), k.linhas);
        // An interrupted load leaves the grid usable, unlike an archive refused whole, which
        // leaves it disabled.
        EXPECT_TRUE(f.tvwArquivosCap->isEnabled());
        form.reset();
    }
}

TEST_F(ExtrairArquivoTexto, ArquivoSemIndiceNaoListaNemDeixaPasta)
{
    arquivo(s("sem.zip"), {{s("D"), s("1"), s("1"), s("LA-ICMS")}}, {capsula(s("A"))}, false);
    F &f = abreNaPasta();
    ASSERT_EQ(f.tvwArquivos->rowCount(), 1);
    EXPECT_EQ(f.tvwArquivosCap->rowCount(), 0);
    // An empty path would make QDir look at the current folder, and the next check would then say
    // nothing about the form.
    ASSERT_FALSE(f.PastaTemporaria().isEmpty());
    EXPECT_TRUE(QDir(f.PastaTemporaria()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    // The path is copied before close(), because closing is what removes the folder.
    const QString temporaria = f.PastaTemporaria();
    f.close();
    EXPECT_FALSE(QFileInfo::exists(temporaria));
}

// Runs the same archive through the two options. Restoring the name gives the capsule itself as
// CAPSULA.ZIP; extracting the content gives the text, and also the index as Remessa.Ind when the
// name is not restored. All go to "123", from the IE "123.456".
TEST_F(ExtrairArquivoTexto, OpcoesDaExtracao)
{
    struct Caso
    {
        bool restaura, conteudo;
        QStringList arquivos;
    };
    const std::vector<Caso> casos = {
        {true, true, {s("123/CAPSULA.ZIP"), s("123/LFPD_2009.txt")}},
        {false, true, {s("123/LFPD_2009.txt"), s("123/Remessa.Ind")}},
        {true, false, {s("123/CAPSULA.ZIP")}},
    };
    const QString assinatura = s("|ASSINATURA|0A1B2C|\r\n");
    // The text has a signature as its last line and the prefix "Ass_" in its name. Extraction has
    // to drop both, so the expected file is LFPD_2009.txt with exactly kTexto.
    const QString cap = capsula(s("A"), s("Ass_LFPD_2009.txt"), kTexto + assinatura);
    arquivo(s("a.zip"), {{s("D"), s("1"), s("1"), s("LA-ICMS")}}, {cap});
    for (const Caso &k : casos) {
        SCOPED_TRACE(QString(s("restaura %1 conteudo %2")).arg(k.restaura).arg(k.conteudo).toStdString());
        // The destination is removed and not made again, so the extraction itself has to create
        // the folder and its "123" subfolder.
        QDir(destino).removeRecursively();
        caixas.clear();
        F &f = abreNaPasta();
        ASSERT_EQ(f.tvwArquivosCap->rowCount(), 1);
        // Ticking the archive row selects all its capsules; without a tick there would be nothing
        // to extract.
        clica(f.tvwArquivos, 0);
        f.cbxRestaurarNome->setChecked(k.restaura);
        f.cbxExtrairConteudo->setChecked(k.conteudo);
        f.NavExtrairClick();
        EXPECT_EQ(arvore(destino), k.arquivos);
        EXPECT_EQ(f.Extraidas(), 1);
        EXPECT_EQ(celula(f.tvwArquivosCap, 0, F::ccStatus), s("100"));
        ASSERT_FALSE(caixas.isEmpty());
        EXPECT_TRUE(caixas.last().startsWith(s("Processo concluído.")));
        if (k.conteudo) {
            // The signed text without its last line, under the name without "Ass_".
            EXPECT_EQ(le(destino + s("/123/LFPD_2009.txt")), kTexto.toLatin1());
        }
        // A restored capsule must match the generated one byte for byte. Without restoring, the
        // name survives in the extracted index, read here as the 11 characters from offset 200.
        if (k.restaura)
            EXPECT_EQ(le(destino + s("/123/CAPSULA.ZIP")), le(cap));
        else
            EXPECT_TRUE(le(destino + s("/123/Remessa.Ind")).mid(200, 11) == "CAPSULA.ZIP");
        form.reset();
    }

    // With neither option the form must refuse before doing any work: the one box is the request
    // to choose, with no closing summary after it.
    caixas.clear();
    QDir(destino).removeRecursively();
    QDir().mkpath(destino);
    F &f = abreNaPasta();
    clica(f.tvwArquivos, 0);
    f.cbxRestaurarNome->setChecked(false);
    f.cbxExtrairConteudo->setChecked(false);
    f.NavExtrairClick();
    EXPECT_EQ(caixas, QStringList{s("Selecione alguma das opções de processamento.")});
    EXPECT_TRUE(arvore(destino).isEmpty());
}

// The folder is the part of the IE before the dot: "123.456" gives "123", while "123456" has no
// dot and stays whole. When that part is empty, as in "" or ".456", the base folder itself is
// used. The result ends in exactly one slash, whether or not the base already had one.
TEST_F(ExtrairArquivoTexto, PastaDestinoPelaInscricao)
{
    struct Caso
    {
        const char *ie, *base, *pasta;
    };
    for (const Caso c : {Caso{"123.456", "/d", "/d/123/"}, Caso{"123456", "/d/", "/d/123456/"}, Caso{"", "/d", "/d/"},
                         Caso{".456", "/d", "/d/"}, Caso{"ISENTO", "/d", "/d/ISENTO/"}}) {
        SCOPED_TRACE(c.ie);
        EXPECT_EQ(F::MontaPastaDestino(s(c.ie), s(c.base)), s(c.pasta));
    }
    // What is left of this IE still holds a slash, so it cannot serve as a single folder name, and
    // the call throws instead of returning a path.
    EXPECT_THROW(F::MontaPastaDestino(s("12/../x.1"), s("/d")), TavirError);
}

// A capsule the form cannot read still gets its row, with the reason as its situation, and the
// capsules after it are listed and extracted. This differs from an unknown type or repeated hash,
// which end the load.
TEST_F(ExtrairArquivoTexto, CapsulaDoFormatoAntigoNaoImpedeAsOutras)
{
    const QString antiga = raiz + s("/antiga.cap");
    QFile a(antiga);
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    a.write(QByteArray("\x1f\x8b formato antigo", 18));
    a.close();
    arquivo(s("a.zip"),
            {{s("D"), s("1"), s("1"), s("LA-ICMS")}, {s("D"), s("2"), s("1"), s("LA-ICMS")}, {s("D"), s("3"), s("1"), s("GI-ICMS")}},
            {capsula(s("A")), antiga, capsula(s("C"))});
    substituir = true; // the two capsules give files of the same names
    F &f = abreNaPasta();
    ASSERT_EQ(f.tvwArquivosCap->rowCount(), 3);
    EXPECT_EQ(celula(f.tvwArquivosCap, 1, F::ccSituacao), QString::fromUtf8(midia::kMensagemFormatoAntigo));
    clica(f.tvwArquivos, 0);
    f.NavExtrairClick();
    EXPECT_EQ(f.Extraidas(), 2);
    EXPECT_EQ(f.Falhas(), 1);
    EXPECT_EQ(celula(f.tvwArquivosCap, 0, F::ccSituacao), s("Extraída"));
    EXPECT_EQ(celula(f.tvwArquivosCap, 1, F::ccSituacao), QString::fromUtf8(midia::kMensagemFormatoAntigo));
    // The bar stays at 2 of 3, below its maximum, when one of the three capsules fails.
    EXPECT_EQ(f.Barra->value(), 2);
    EXPECT_EQ(f.Barra->maximum(), 3);
    ASSERT_FALSE(caixas.isEmpty());
    EXPECT_EQ(caixas.last(), s("Processo concluído.\r\nCápsulas extraídas: 2\r\nCápsulas não extraídas: 1"));
}

// Archives with entry names or index values that point elsewhere must add no rows and write
// nothing outside the temporary folder. The archive row itself remains listed in each case.
TEST_F(ExtrairArquivoTexto, ArquivosEIndicesHostis)
{
    const QString cap = capsula(s("A"));
    struct Caso
    {
        const char *nome;
        std::vector<std::pair<QByteArray, QByteArray>> entradas;
        bool arquivoRecusado; // refused whole: the capsule grid stays disabled
    };
    const QByteArray bom = indiceXml({{s("D"), s("1"), s("1"), s("LA-ICMS")}});
    // The first three cases spoil the entry names, and the whole archive is refused: a path
    // upwards, an absolute path, and two entries equal but for their folder. The last two have
    // acceptable entry names but a bad index, so the grid stays enabled though empty.
    const std::vector<Caso> casos = {
        {"pasta acima", {{"INDICE.xml", bom}, {"D_000001_0001", le(cap)}, {"../fora.txt", "x"}}, true},
        {"nome absoluto", {{"INDICE.xml", bom}, {"D_000001_0001", le(cap)}, {"/tmp/fora.txt", "x"}}, true},
        {"nomes que colidem", {{"INDICE.xml", bom}, {"a/D_000001_0001", le(cap)}, {"b/D_000001_0001", "x"}}, true},
        {"indice com barra", {{"INDICE.xml", indiceXml({{s("../../fora"), s("1"), s("1"), s("LA-ICMS")}})},
                              {"D_000001_0001", le(cap)}},
         false},
        {"indice com entidade",
         {{"INDICE.xml", "<?xml version=\"1.0\"?><!DOCTYPE Indice [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                         "<Indice><Body><Arquivos><Arquivo><Data>&x;</Data></Arquivo></Arquivos></Body></Indice>"},
          {"D_000001_0001", le(cap)}},
         false},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        QDir(arquivos).removeRecursively();
        QDir().mkpath(arquivos);
        criaZip(arquivos + s("/h.zip"), k.entradas);
        // The settings are written before the tree is recorded, so that this write cannot show up
        // as a difference. That is why the steps of abreNaPasta() are spelled out here.
        gravaIni();
        const QStringList antes = arvore(raiz);
        F &f = abre();
        f.TimerAtivarSelecionarBackupTimer();
        ASSERT_EQ(f.tvwArquivos->rowCount(), 1);
        EXPECT_EQ(f.tvwArquivosCap->rowCount(), 0);
        EXPECT_EQ(f.tvwArquivosCap->isEnabled(), !k.arquivoRecusado);
        EXPECT_EQ(arvore(raiz), antes);
        for (const QString &nome : arvore(f.PastaTemporaria()))
            EXPECT_FALSE(nome.contains(s("fora"))) << nome.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/fora.txt")));
        form.reset();
    }
}

// The capsule's name comes from its own index and is used when restoring. A name with a slash is
// refused even when it would stay below the destination, as "sub/dentro.zip" would, and so is
// "..". The capsule is listed normally; the refusal comes at extraction.
TEST_F(ExtrairArquivoTexto, NomeDaCapsulaNoIndiceNaoSaiDoDestino)
{
    for (const char *nome : {"../fora.zip", "sub/dentro.zip", ".."}) {
        SCOPED_TRACE(nome);
        QDir(arquivos).removeRecursively();
        QDir().mkpath(arquivos);
        QDir(destino).removeRecursively();
        arquivo(s("a.zip"), {{s("D"), s("1"), s("1"), s("LA-ICMS")}}, {capsula(s("A"), s("t.txt"), kTexto, s(nome))});
        F &f = abreNaPasta();
        ASSERT_EQ(f.tvwArquivosCap->rowCount(), 1);
        clica(f.tvwArquivos, 0);
        f.NavExtrairClick();
        EXPECT_EQ(f.Falhas(), 1);
        EXPECT_TRUE(celula(f.tvwArquivosCap, 0, F::ccSituacao).startsWith(s("Nome de arquivo recusado")));
        // The capsule would go to the "123" subfolder, so "../fora.zip" would land directly in the
        // destination, which is where the check looks.
        EXPECT_FALSE(QFileInfo::exists(destino + s("/fora.zip")));
        EXPECT_TRUE(arvore(destino).isEmpty());
        form.reset();
    }
}

// Puts a foreign file where the capsule would be restored and answers the question first with no,
// then with yes. A no counts as not extracted and leaves the file's bytes as they were.
TEST_F(ExtrairArquivoTexto, ArquivoExistenteSoESubstituidoComConsentimento)
{
    const QString cap = capsula(s("A"));
    arquivo(s("a.zip"), {{s("D"), s("1"), s("1"), s("LA-ICMS")}}, {cap});
    QDir().mkpath(destino + s("/123"));
    const QString meu = destino + s("/123/CAPSULA.ZIP");
    for (bool sim : {false, true}) {
        SCOPED_TRACE(sim);
        // The file is written anew on each pass, so the second does not depend on what the first
        // left there.
        QFile m(meu);
        ASSERT_TRUE(m.open(QIODevice::WriteOnly | QIODevice::Truncate));
        m.write("meu arquivo");
        m.close();
        substituir = sim;
        caixas.clear();
        F &f = abreNaPasta();
        clica(f.tvwArquivos, 0);
        f.NavExtrairClick();
        EXPECT_TRUE(caixas.first().contains(s("já existe")));
        EXPECT_EQ(le(meu), sim ? le(cap) : QByteArray("meu arquivo"));
        EXPECT_EQ(f.Extraidas(), sim ? 1 : 0);
        // Nothing of the capsule reaches the folder when the user keeps the file.
        EXPECT_EQ(QFileInfo::exists(destino + s("/123/LFPD_2009.txt")), sim);
        form.reset();
    }
}

// Replays a sequence of clicks on one form, each step starting from the state the previous one
// left, so the order of the table matters. After each step the selection lists and the ticks of
// both grids are compared.
TEST_F(ExtrairArquivoTexto, MarcacoesPorCliques)
{
    const std::vector<Entrada> dois = {{s("D"), s("1"), s("1"), s("LA-ICMS")}, {s("D"), s("2"), s("1"), s("LA-ICMS")}};
    arquivo(s("a.zip"), dois, {capsula(s("A")), capsula(s("B"))});
    arquivo(s("b.zip"), dois, {capsula(s("C")), capsula(s("D"))});
    using Matriz = std::vector<std::vector<bool>>;
    // In matriz the outer index is the archive. Each inner list has the two capsules in row order
    // and then the header's mark: {0, 1, 0} means that just the second capsule is selected.
    struct Passo
    {
        const char *acao;
        int linha; // the archive row focused first, or the capsule row clicked
        Matriz matriz;
        std::vector<bool> arquivos;
    };
    // Rows are sorted by name ascending first, so row i holds archive record i.
    const std::vector<Passo> passos = {
        {"arquivo", 0, {{1, 1, 1}, {0, 0, 0}}, {1, 0}},
        {"arquivo", 0, {{0, 0, 0}, {0, 0, 0}}, {0, 0}},
        {"foca", 1, {{0, 0, 0}, {0, 0, 0}}, {0, 0}},
        {"capsula", 1, {{0, 0, 0}, {0, 1, 0}}, {0, 1}},
        {"capsula", 1, {{0, 0, 0}, {0, 0, 0}}, {0, 1}},
        {"espaco", 0, {{0, 0, 0}, {1, 0, 0}}, {0, 1}},
        {"todas capsulas", 0, {{0, 0, 0}, {1, 1, 1}}, {0, 1}},
        {"todas capsulas", 0, {{0, 0, 0}, {0, 0, 0}}, {0, 1}},
        {"todos", 0, {{1, 1, 1}, {1, 1, 1}}, {1, 1}},
        {"todos", 0, {{0, 0, 0}, {0, 0, 0}}, {0, 0}},
    };
    F &f = abreNaPasta();
    // The first click on the name column sorts descending and the second ascending, so two are
    // needed to bring a.zip to row 0.
    f.tvwArquivosHeaderClick(F::caNomeArquivo);
    f.tvwArquivosHeaderClick(F::caNomeArquivo);
    ASSERT_TRUE(celula(f.tvwArquivos, 0, F::caNomeArquivo).endsWith(s("/a.zip")));
    foca(f, 0);
    for (const Passo &p : passos) {
        SCOPED_TRACE(std::string(p.acao) + " " + std::to_string(p.linha));
        const QString acao = s(p.acao);
        if (acao == s("arquivo")) {
            clica(f.tvwArquivos, p.linha);
        } else if (acao == s("foca")) {
            foca(f, p.linha);
        } else if (acao == s("capsula")) {
            clica(f.tvwArquivosCap, p.linha);
        } else if (acao == s("espaco")) {
            // The current cell is placed outside the tick column, so the space key has to reach
            // the row's tick from another column.
            f.tvwArquivosCap->setCurrentCell(p.linha, F::ccSituacao);
            QTest::keyClick(f.tvwArquivosCap, Qt::Key_Space);
        } else if (acao == s("todas capsulas")) {
            // Emitting the header's signal stands for a click on the title of column 0, the one
            // with the ticks.
            emit f.tvwArquivosCap->horizontalHeader()->sectionClicked(0);
        } else {
            emit f.tvwArquivos->horizontalHeader()->sectionClicked(0);
            // Focuses b.zip again, so that the capsule grid compared below belongs to archive 1.
            foca(f, 1);
        }
        EXPECT_EQ(f.MatrizSelecao(), p.matriz);
        for (int r = 0; r < 2; ++r)
            EXPECT_EQ(marcada(f.tvwArquivos, r), p.arquivos[std::size_t(r)]) << "arquivo " << r;
        // The capsule rows show the focused archive's entries.
        const int reg = f.tvwArquivos->currentRow();
        // Only the capsule rows are compared; the header's mark, last in each list, has no row.
        for (int c = 0; c < f.tvwArquivosCap->rowCount(); ++c)
            EXPECT_EQ(marcada(f.tvwArquivosCap, c), p.matriz[std::size_t(reg)][std::size_t(c)]) << "capsula " << c;
    }
    EXPECT_EQ(f.GlifoArquivos(), 0);
}

// A first click on another column sorts it descending, and each further click on the same column
// reverses it. The listing starts by date descending, so the first click on the date already turns
// it ascending.
TEST_F(ExtrairArquivoTexto, OrdenacaoPorCliquesNosCabecalhos)
{
    const std::vector<Entrada> um = {{s("D"), s("1"), s("1"), s("LA-ICMS")}};
    const QString cap = capsula(s("A"));
    // b.zip the oldest, a.zip in between, c.zip the newest.
    const std::vector<std::pair<const char *, int>> idades = {{"b.zip", 3}, {"a.zip", 2}, {"c.zip", 1}};
    for (const auto &[nome, dias] : idades) {
        const QString z = arquivo(s(nome), um, {cap});
        QFile f(z);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The modification time is set after the archive has been written, as writing would renew
        // it. Whole days between the files keep their order clear of the clock's resolution.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-dias), QFileDevice::FileModificationTime));
    }
    F &f = abreNaPasta();
    // Joins the base names from top to bottom: "cab" means c.zip, a.zip, b.zip.
    const auto ordem = [&f] {
        QString r;
        for (int i = 0; i < f.tvwArquivos->rowCount(); ++i)
            r += QFileInfo(celula(f.tvwArquivos, i, F::caNomeArquivo)).baseName();
        return r;
    };
    struct Clique
    {
        int coluna;
        const char *ordem;
    };
    EXPECT_EQ(ordem(), s("cab")); // newest first after the listing
    for (const Clique c : {Clique{F::caDataHora, "bac"}, Clique{F::caDataHora, "cab"}, Clique{F::caNomeArquivo, "cba"},
                           Clique{F::caNomeArquivo, "abc"}, Clique{F::caNomeArquivo, "cba"}, Clique{F::caDataHora, "cab"}}) {
        emit f.tvwArquivos->horizontalHeader()->sectionClicked(c.coluna);
        EXPECT_EQ(ordem(), s(c.ordem)) << "coluna " << c.coluna;
        EXPECT_EQ(f.tvwArquivos->currentRow(), 0);
    }
    // The selection lists follow the archives, not the rows.
    clica(f.tvwArquivos, 0);
    // The name cell carries the archive's record number, which stays with it when rows move. After
    // the sort the row number cannot be used to index the selection lists.
    const int reg = f.tvwArquivos->item(0, F::caNomeArquivo)->data(Qt::UserRole + 1).toInt();
    EXPECT_EQ(f.MatrizSelecao()[std::size_t(reg)], (std::vector<bool>{true, true}));
}

TEST_F(ExtrairArquivoTexto, PastasLembradasNoIni)
{
    const QString outra = raiz + s("/outra");
    QDir().mkpath(outra);
    {
        F &f = abre();
        // Without settings: the program folder's "Dados" when it exists, else the program folder.
        EXPECT_EQ(f.edtArquivo->text(), pastas.dados);
        // SetUp makes no "Dados" inside the data folder, so the source falls back to the folder
        // itself, while the destination proposes the subfolder though it does not exist.
        EXPECT_EQ(f.cmbDestino->text(), pastas.dados + s("/Dados"));
        f.flbRestaurarChange(outra);
        f.cmbDestino->setText(destino);
        // Closing is what saves both folders, so the file is read after it.
        f.close();
        EXPECT_FALSE(f.isVisible());
    }
    TIniFile ini(dm->arquivoIni());
    EXPECT_EQ(ini.ReadString(s("ExtrairArquivo"), s("DirDadosExtrairArquivoTexto"), {}), outra);
    EXPECT_EQ(ini.ReadString(s("ExtrairArquivo"), s("DirDestinoExtrairArquivoTexto"), {}), destino);
    form.reset();
    F &f = abre();
    EXPECT_EQ(f.edtArquivo->text(), outra);
    EXPECT_EQ(f.cmbDestino->text(), destino);

    // A settings file that cannot be written keeps the form open.
    ASSERT_TRUE(QFile::remove(dm->arquivoIni()));
    // A folder takes the place of the settings file, which makes the write fail whatever rights
    // the user running the test has.
    ASSERT_TRUE(QDir().mkpath(dm->arquivoIni()));
    caixas.clear();
    f.close();
    EXPECT_EQ(caixas, QStringList{s("Erro ao tentar salvar o caminho padrão da restauração de cópias de segurança no "
                                    "arquivo de configuração")});
    EXPECT_TRUE(f.isVisible());
    form.reset();
    // Removes the folder standing in for the settings file, once the form is gone.
    QDir(dm->arquivoIni()).removeRecursively();
}

TEST_F(ExtrairArquivoTexto, CaminhoDigitado)
{
    arquivo(s("a.zip"), {{s("D"), s("1"), s("1"), s("LA-ICMS")}}, {capsula(s("A"))});
    F &f = abre();
    struct Caso
    {
        QString caminho, titulo;
        bool habilitado;
        int linhas;
    };
    // The three cases share one form, so their order counts. The missing path keeps the one row
    // listed by the first case and just disables the group; the network path empties the grid.
    for (const Caso &c : {Caso{arquivos, s(" Unidade "), true, 1}, Caso{raiz + s("/nao_existe"), s(" Caminho Não Detectado "), false, 1},
                          Caso{s("//servidor/pasta"), s(" Caminho de Rede "), false, 0}}) {
        SCOPED_TRACE(c.caminho.toStdString());
        f.edtArquivo->setText(c.caminho);
        // Typing only starts the 600 ms timer; the folder is read when it fires. The loop lets
        // events run until then, with 5 seconds as the limit, so a timer that never stops fails
        // the checks instead of hanging the test.
        EXPECT_TRUE(f.TimerAtivarChange->isActive());
        EXPECT_EQ(f.TimerAtivarChange->interval(), 600);
        QElapsedTimer t;
        t.start();
        while (f.TimerAtivarChange->isActive() && t.elapsed() < 5000)
            QTest::qWait(20);
        EXPECT_EQ(f.grbUnidade->title(), c.titulo);
        EXPECT_EQ(f.grbUnidade->isEnabled(), c.habilitado);
        EXPECT_EQ(f.tvwArquivos->rowCount(), c.linhas);
        EXPECT_FALSE(f.Ocupado());
    }
}

TEST_F(ExtrairArquivoTexto, ContagensDoBloco9DeRemessaGrande)
{
    // A body that ends before four fifths of the file: a jump there would pass over the first
    // counts of block 9, where the obligation is read.
    const auto texto = [](const char *primeiraContagem) {
        QString t = s("|0000|LFPD|01012009|31012009|EMPRESA TESTE|11222333000181|SP|123.456|3550308|IM77|x|x|x|0|30|\r\n"
                      "|0030|1|0|2|1|1|1|1|1|\r\n");
        for (int i = 0; i < 400; ++i)
            t += s("|C100|0|1|PARTICIPANTE%1|55|00|001|%2|CHAVE|01012009|\r\n").arg(i, 5, 10, QLatin1Char('0')).arg(i);
        t += s("|9001|0|\r\n|9900|") + s(primeiraContagem) + s("|1|\r\n");
        for (int i = 0; i < 800; ++i)
            t += s("|9900|C100|%1|\r\n").arg(i);
        return t + s("|9990|803|\r\n|9999|1205|\r\n");
    };
    struct Caso
    {
        const char *contagem;
        int linhas;
    };
    // The two texts differ in the first 9900 line alone. When it counts the record 0000 the
    // capsule is listed; when the record is blank, no other line makes up for it and the capsule
    // gets no row.
    for (const Caso c : {Caso{"0000", 1}, Caso{"", 0}}) {
        SCOPED_TRACE(c.contagem);
        const QString t = texto(c.contagem);
        // These guard the test data itself. Block 9 starts near character 23,600 of about 37,100,
        // before the four-fifths mark near 29,700; with a shorter block 9 the case would no longer
        // be exercised.
        ASSERT_GT(t.size(), 25000);
        ASSERT_LT(t.indexOf(s("|9001|")), t.size() * 4 / 5);
        QDir(arquivos).removeRecursively();
        QDir().mkpath(arquivos);
        arquivo(s("a.zip"), {{s("D"), s("1"), s("1"), s("LA-ICMS")}}, {capsula(s("A"), s("t.txt"), t)});
        F &f = abreNaPasta();
        EXPECT_EQ(f.tvwArquivosCap->rowCount(), c.linhas);
        form.reset();
    }
}

// The same form class serves two catalogue entries, and the entry decides which of the two flags
// is set. abre() uses 291, so the form is built here by hand for each entry.
TEST_F(ExtrairArquivoTexto, TipoDeMidiaPelaEntrada)
{
    catalogo.AdicionarForm(std::make_unique<TConfigForm>(&catalogo, 282.0)).NomeCDS = s("CdsContribuinte");
    for (const auto &[entrada, zet, prumo] : {std::tuple{291.0, true, false}, std::tuple{282.0, false, true}}) {
        SCOPED_TRACE(entrada);
        form = std::make_unique<F>(dm.get());
        form->setConfiguracoes(catalogo.ResgataForm(entrada));
        form->show();
        QApplication::processEvents();
        EXPECT_EQ(form->fLerArquivoZet, zet);
        EXPECT_EQ(form->fLerArquivoPrumo, prumo);
        form.reset();
    }
}

TEST_F(ExtrairArquivoTexto, UmSoArquivoZip)
{
    const QString zip = arquivo(s("a.zip"), {{s("D"), s("1"), s("1"), s("LA-ICMS")}, {s("D"), s("2"), s("1"), s("LA-ICMS")}},
                                {capsula(s("A")), capsula(s("B"))});
    F &f = abreNaPasta();
    f.edtArquivo->setText(zip);
    // The typed path has started the delayed load. Stopping it leaves the action below as the one
    // load, so the state checked next does not depend on timing.
    f.TimerAtivarChange->stop();
    f.NavItemCarregarDados->trigger();
    ASSERT_EQ(f.tvwArquivos->rowCount(), 1);
    EXPECT_TRUE(marcada(f.tvwArquivos, 0));
    // A single file given by its path is listed already ticked and without a date, unlike the rows
    // of a folder listing.
    EXPECT_EQ(celula(f.tvwArquivos, 0, F::caDataHora), QString());
    // The list is sized by the first load; the archive's tick alone selects no capsule.
    EXPECT_EQ(f.MatrizSelecao(), (std::vector<std::vector<bool>>{{}}));
    f.TimerAtivarSelecionarBackupTimer();
    EXPECT_EQ(f.MatrizSelecao(), (std::vector<std::vector<bool>>{{false, false, false}}));
    EXPECT_EQ(f.tvwArquivosCap->rowCount(), 2);

    // Anything else empties both grids.
    f.edtArquivo->setText(raiz + s("/nada.txt"));
    f.TimerAtivarChange->stop();
    f.NavItemCarregarDados->trigger();
    EXPECT_EQ(f.tvwArquivos->rowCount(), 0);
    EXPECT_EQ(f.tvwArquivosCap->rowCount(), 0);
}

// Both grids with capsules listed, as the user sees them (under xvfb-run, with TAVIR_CAPTURAS).
TEST_F(ExtrairArquivoTexto, Captura)
{
    // The variable names the folder for the picture. Without it the test is skipped before any
    // capsule is made, so ordinary runs write no image.
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    if (!pasta)
        GTEST_SKIP() << "TAVIR_CAPTURAS not set";
    arquivo(s("a.zip"), {{s("20090315"), s("123"), s("7"), s("LA-ICMS")}, {s("20090316"), s("124"), s("8"), s("GI-ICMS")}},
            {capsula(s("A")), capsula(s("B"))});
    arquivo(s("b.zip"), {{s("20090401"), s("125"), s("1"), s("LA-ICMS")}}, {capsula(s("C"))});
    F &f = abreNaPasta();
    f.resize(1200, 800);
    clica(f.tvwArquivos, 0);
    // Lets pending layout and paint events run before the window is grabbed.
    QTest::qWait(200);
    EXPECT_TRUE(f.grab().save(QString::fromLocal8Bit(pasta) + s("/extrair_arquivo_texto.png")));
}

} // namespace
} // namespace tavir::test
