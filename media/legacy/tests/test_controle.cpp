/*
 * Checks how TGerMidia reads, opens, extends and writes the control file of a media folder in its
 * three layouts, and how it parses the line kept in "Remessa.Ctl". Most tests build records with
 * usado, cut them with noLayout for the older layouts or encipher them with cifra for layout 2,
 * and put the bytes in a folder of their own. They then call midia and compare its return values,
 * the messages gathered in erros and the bytes left on disk. Layout 2 is compared after decifra,
 * while the older layouts lie in clear and are compared directly.
 */
#include "media/legacy/ger_midia.h"
#include "platform/errors/errors.h"
#include "platform/text/win1252.h"
#include "tools/testsupport/test_support.h"
#include "util/encript.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tavir;
using namespace tavir::midia;

namespace {

// Gives each test an emptied folder and a fresh TGerMidia whose error messages are collected, so a
// test can check the exact texts or that there were none. Tests that loop over several cases keep
// the same midia and empty the folder themselves.
class ControleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the test's own name goes into the path, not its fixture's, so a test of the same
        // name in ArquivoCtlTest would share this folder.
        pasta = test::tempDir() + QStringLiteral("/midia_") +
                QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an earlier run must go, because a stray file in the folder makes
        // AbrirControle ask a question instead of going on.
        QDir(pasta).removeRecursively();
        QDir().mkpath(pasta);
        midia.OnErro = [this](const QString &t) { erros << t; };
    }

    QString arquivo(const QString &nome) const { return pasta + QLatin1Char('/') + nome; }

    static QByteArray ler(const QString &caminho)
    {
        QFile f(caminho);
        // The function returns a value, so the fatal ASSERT macros can't be used here. A file that
        // won't open is reported and the test goes on with empty bytes.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << caminho.toStdString();
        return f.readAll();
    }
    static void gravar(const QString &caminho, const QByteArray &bytes)
    {
        QFile f(caminho);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static QByteArray cifra(QByteArray claro)
    {
        // QBuffer needs a pointer to a byte array it may change, hence the parameter taken by
        // value.
        QBuffer in(&claro);
        in.open(QIODevice::ReadOnly);
        QBuffer out;
        EXPECT_TRUE(TEncript().EncipherStream(in, out));
        return out.data();
    }
    static QByteArray decifra(QByteArray cifrado)
    {
        // The reverse of cifra, used to look at layout 2 files as plain records of 406 bytes each.
        QBuffer in(&cifrado);
        in.open(QIODevice::ReadOnly);
        QBuffer out;
        EXPECT_TRUE(TEncript().DecipherStream(in, out));
        return out.data();
    }

    //! A used layout-2 record.
    static TRegControle usado(int seq, const char *sistema = "TAVIR")
    {
        // The slot number also goes into the texts, so records can be told apart: 7 gives "PROT7"
        // and "7.cap". Areas not set here keep their blanks and every size byte keeps its width,
        // which lets whole records be compared byte by byte.
        TRegControle r;
        r.SeqRegistro = std::uint16_t(seq);
        r.Origem = 'I';
        gravaCampo(r.Sistema, QString::fromLatin1(sistema));
        r.TipoVersao = 'V';
        r.Versao = 3;
        r.Release = 1;
        gravaCampo(r.DataHoraGravacao, QStringLiteral("2009/03/15 10:20:30"));
        r.QtdMidias = 1;
        gravaCampo(r.Recepcionista, QStringLiteral("João"));
        gravaCampo(r.ProtocoloTransmissao, QStringLiteral("PROT") + QString::number(seq));
        gravaCampo(r.NomeCapsula, QString::number(seq) + QStringLiteral(".cap"));
        gravaCampo(r.SenhasCapsula, QStringLiteral("codigo"));
        return r;
    }
    //! The record cut to an older layout (filler zero).
    static QByteArray noLayout(const TRegControle &r, int tamanho)
    {
        // Works because the older layouts have the same fields at the same offsets as the start of
        // layout 2. The last byte kept is a size byte of layout 2 (t8, which is 100, at 144 bytes;
        // t6, which is 19, at 102), and it must become the older layout's zero filler.
        QByteArray b = bytesRegistro(r).left(tamanho);
        b[tamanho - 1] = 0;
        return b;
    }

    QString pasta;
    TGerMidia midia;
    QStringList erros;
};

TEST_F(ControleTest, CarregarCaiDeControleParaCtrl01ECtrl02)
{
    struct Caso
    {
        const char *presente; // the file in the folder, or empty
        int versao;
        bool resultado;
    };
    // Each case holds one file name, the layout number expected for it and whether the read
    // succeeds. An empty name leaves the folder empty, where layout -1 is expected.
    const Caso casos[] = {{"", -1, false}, {"CTRL-01", 1, true}, {"CTRL-02", 2, true}, {"CONTROLE", 0, true}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.presente);
        QDir(pasta).removeRecursively();
        QDir().mkpath(pasta);
        const QString nome = QString::fromLatin1(c.presente);
        // Two used records, a free one, then a used one that must not be loaded.
        QByteArray bytes;
        // The blank third record ends the list, so the used one behind it doesn't count and the
        // expected number is 2.
        const TRegControle regs[] = {usado(1), usado(2), TRegControle(), usado(4)};
        for (const TRegControle &r : regs)
            bytes += c.versao == 2 ? bytesRegistro(r) : c.versao == 1 ? noLayout(r, 144) : noLayout(r, 102);
        // Only layout 2 is enciphered on disk.
        if (!nome.isEmpty())
            gravar(arquivo(nome), c.versao == 2 ? cifra(bytes) : bytes);
        // The path asked for is CONTROLE in every case, so finding CTRL-01 or CTRL-02 depends on
        // the fallback within the same folder. As midia is reused, each read must replace the
        // previous list: the count stays 2 and doesn't add up.
        EXPECT_EQ(midia.LerControle(arquivo(QStringLiteral("CONTROLE"))), c.resultado);
        EXPECT_EQ(midia.VersaoControle(), c.versao);
        EXPECT_EQ(midia.CtrlCount(), c.resultado ? 2 : 0);
    }
}

TEST_F(ControleTest, Layout1ConverteComNomeDaCapsulaPeloSlot)
{
    // The cut at 144 bytes drops the name "7.cap" and the pass code "codigo", so neither can come
    // back from the file.
    QByteArray bytes = noLayout(usado(7), 144);
    gravar(arquivo(QStringLiteral("CTRL-01")), bytes);
    ASSERT_TRUE(midia.LerControle(arquivo(QStringLiteral("CTRL-01"))));
    ASSERT_EQ(midia.VersaoControle(), 1);
    ASSERT_EQ(midia.CtrlCount_01(), 1);
    ASSERT_EQ(midia.CtrlCount(), 1);
    const TRegControle r = midia.GetCtrlReg(0);
    EXPECT_EQ(midia.CtrlUltLido, 0);
    EXPECT_EQ(r.SeqRegistro, 7);
    // The name is made from SeqRegistro, which is 7, and not from the record's place in the list,
    // which is 0.
    EXPECT_EQ(textoCampo(r.NomeCapsula).trimmed(), QStringLiteral("7.zip"));
    EXPECT_EQ(textoCampo(r.Sistema), QStringLiteral("TAVIR   "));
    EXPECT_EQ(textoCampo(r.Recepcionista).trimmed(), QStringLiteral("João"));
    EXPECT_EQ(textoCampo(r.ProtocoloTransmissao).trimmed(), QStringLiteral("PROT7"));
    // Areas that layout 1 doesn't have come back as blanks over their full width, not as empty
    // texts.
    EXPECT_EQ(textoCampo(r.SenhasCapsula), QString(50, QLatin1Char(' ')));
    EXPECT_EQ(textoCampo(r.SistemaArquivo), QString(8, QLatin1Char(' ')));
    try {
        // With one record loaded, 1 is the first index outside the list.
        midia.GetCtrlReg(1);
        FAIL() << "índice fora da lista aceito";
    } catch (const TavirError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Índice do Arquivo de Controle inválido"));
    }
}

TEST_F(ControleTest, TamanhoMenorQueALarguraTerminaOTexto)
{
    TRegControle r = usado(1, "ABCDEFGH");
    // The area still holds all eight letters; only the size byte says three.
    r.t1 = 3;
    gravar(arquivo(QStringLiteral("CTRL-02")), cifra(bytesRegistro(r)));
    ASSERT_TRUE(midia.LerControle(arquivo(QStringLiteral("CTRL-02"))));
    // textoCampo keeps trailing blanks, so an exact "ABC" shows that the rest of the area became
    // NUL and wasn't padded.
    EXPECT_EQ(textoCampo(midia.GetCtrlReg(0).Sistema), QStringLiteral("ABC"));
}

TEST_F(ControleTest, PastaVaziaCriaSessentaEQuatroRegistros)
{
    // Both letters are given in lower case, and the records are expected to hold them as capitals.
    midia.setOrigem(QLatin1Char('u'));
    midia.setTipoVersao(QLatin1Char('v'));
    ASSERT_EQ(midia.AbrirControle(arquivo(QStringLiteral("CTRL-02"))), 1);
    const QByteArray claro = decifra(ler(arquivo(QStringLiteral("CTRL-02"))));
    // 64 records of 406 bytes.
    ASSERT_EQ(claro.size(), 25984);
    for (int i = 0; i < 64; ++i) {
        const auto r = registroDeBytes<TRegControle>(QByteArrayView(claro.constData() + i * 406, 406));
        // Free slots already carry their number, counted from 1, so a number in SeqRegistro
        // doesn't mark a slot as used. The system name stays blank.
        EXPECT_EQ(r.SeqRegistro, i + 1);
        EXPECT_EQ(r.Origem, 'U');
        EXPECT_EQ(r.TipoVersao, 'V');
        EXPECT_EQ(textoCampo(r.Sistema), QStringLiteral("        "));
        EXPECT_EQ(r.t8, 100);
        EXPECT_EQ(r.QtdMidias, 0);
    }
    // Free slots are found again in the file just made.
    EXPECT_EQ(midia.AbrirControle(arquivo(QStringLiteral("CTRL-02"))), 1);
}

TEST_F(ControleTest, SexagesimoQuintoSlotCresceOArquivo)
{
    QByteArray claro;
    // Fills every slot of a file of the initial size, so the next free one lies past its end.
    for (int i = 1; i <= 64; ++i)
        claro += bytesRegistro(usado(i));
    gravar(arquivo(QStringLiteral("CTRL-02")), cifra(claro));
    // A fresh run: no earlier read measured the media's storage.
    ASSERT_EQ(TGerMidia::UltimoDrive().livre, -1);
    EXPECT_EQ(midia.AbrirControle(arquivo(QStringLiteral("CTRL-02"))), 65);
    const QByteArray depois = decifra(ler(arquivo(QStringLiteral("CTRL-02"))));
    // The file grows by another block of 64 slots, not by the one slot needed: 65 is returned, but
    // 128 records are there.
    ASSERT_EQ(depois.size(), 128 * 406);
    // The 64 used records must come through the growth unchanged.
    EXPECT_EQ(depois.left(64 * 406), claro);
    const auto r65 = registroDeBytes<TRegControle>(QByteArrayView(depois.constData() + 64 * 406, 406));
    EXPECT_EQ(r65.SeqRegistro, 65);
    EXPECT_EQ(textoCampo(r65.Sistema), QStringLiteral("        "));
    EXPECT_TRUE(erros.isEmpty()) << erros.join(u'|').toStdString();
}

TEST_F(ControleTest, MultiVolumeNaoAceitaMaisArquivos)
{
    QByteArray claro;
    for (int i = 1; i <= 3; ++i) {
        TRegControle r = usado(i);
        // One record with more than one media is enough for the refusal, even as the last of
        // three.
        r.QtdMidias = i == 3 ? 2 : 1;
        claro += bytesRegistro(r);
    }
    gravar(arquivo(QStringLiteral("CTRL-02")), cifra(claro));
    EXPECT_EQ(midia.AbrirControle(arquivo(QStringLiteral("CTRL-02"))), 0);
    EXPECT_EQ(erros, QStringList{QStringLiteral("Mídia com arquivo multi-volume não suporta arquivos adicionais")});
    // The refusal must leave the records as they were. The comparison is made on the deciphered
    // contents.
    EXPECT_EQ(decifra(ler(arquivo(QStringLiteral("CTRL-02")))), claro);
}

TEST_F(ControleTest, LayoutsAntigosRecusamOrigemDiferente)
{
    TRegControle r = usado(1);
    // The record says 'U' while midia keeps its initial origin, since this test never calls
    // setOrigem.
    r.Origem = 'U';
    gravar(arquivo(QStringLiteral("CTRL-01")), noLayout(r, 144));
    ASSERT_TRUE(midia.LerControle(arquivo(QStringLiteral("CTRL-01"))));
    EXPECT_EQ(midia.AbrirControle(arquivo(QStringLiteral("CTRL-01"))), 0);
    EXPECT_EQ(erros, QStringList{QStringLiteral("Mídia contém arquivo com origem diferente da gravação")});
}

TEST_F(ControleTest, GravarForaDosSlotsNaoGravaNada)
{
    ASSERT_EQ(midia.AbrirControle(arquivo(QStringLiteral("CTRL-02"))), 1);
    const QByteArray antes = ler(arquivo(QStringLiteral("CTRL-02")));
    // The new file has slots 1 to 64, so these are the nearest numbers on either side.
    for (int seq : {0, 65}) {
        SCOPED_TRACE(seq);
        EXPECT_FALSE(midia.GravarControle(arquivo(QStringLiteral("CTRL-02")), usado(seq)));
        EXPECT_EQ(ler(arquivo(QStringLiteral("CTRL-02"))), antes);
    }
    EXPECT_TRUE(midia.GravarControle(arquivo(QStringLiteral("CTRL-02")), usado(64)));
    const QByteArray depois = decifra(ler(arquivo(QStringLiteral("CTRL-02"))));
    // Slot 64 starts after 63 records, at byte 25578.
    EXPECT_EQ(depois.mid(63 * 406, 406), bytesRegistro(usado(64)));
}

TEST_F(ControleTest, ArquivoAusenteNaGravacao)
{
    EXPECT_FALSE(midia.GravarControle(arquivo(QStringLiteral("OUTRO")), usado(1)));
    EXPECT_EQ(erros, QStringList{QStringLiteral("Arquivo de controle inválido ou inexistente")});
    // Without a control file loaded nothing is written.
    midia.LerControle(arquivo(QStringLiteral("CTRL-02")));
    ASSERT_EQ(midia.VersaoControle(), -1);
    // On a fresh midia the same call in an empty folder makes the file and returns 1. After a read
    // that failed, with the layout at -1, it is expected to return 0.
    EXPECT_EQ(midia.AbrirControle(arquivo(QStringLiteral("CTRL-02"))), 0);
    EXPECT_FALSE(midia.GravarControle(arquivo(QStringLiteral("CTRL-02")), usado(1)));
}

TEST_F(ControleTest, LayoutsIdaEVoltaByteAByte)
{
    struct Caso
    {
        const char *nome;
        int tamanho;
    };
    for (const Caso &c : {Caso{"CONTROLE", 102}, Caso{"CTRL-01", 144}, Caso{"CTRL-02", 406}}) {
        SCOPED_TRACE(c.nome);
        QDir(pasta).removeRecursively();
        QDir().mkpath(pasta);
        const QString nome = QString::fromLatin1(c.nome);
        QByteArray claro;
        for (int i = 1; i <= 3; ++i)
            claro += c.tamanho == 406 ? bytesRegistro(usado(i)) : noLayout(usado(i), c.tamanho);
        // Kept as written to disk, so the older layouts can be compared with it at the end.
        const QByteArray arquivoOriginal = c.tamanho == 406 ? cifra(claro) : claro;
        gravar(arquivo(nome), arquivoOriginal);
        ASSERT_TRUE(midia.LerControle(arquivo(nome)));
        ASSERT_EQ(midia.CtrlCount(), 3);
        // Write every record back over a file of blanks of the same size.
        QByteArray brancos;
        // The blanks must take up as many bytes as the three records, since GravarControle is
        // expected to replace slots in place. They all have SeqRegistro 0, so the place has to
        // come from the record being written.
        for (int i = 1; i <= 3; ++i)
            brancos += c.tamanho == 406 ? bytesRegistro(TRegControle()) : noLayout(TRegControle(), c.tamanho);
        gravar(arquivo(nome), c.tamanho == 406 ? cifra(brancos) : brancos);
        for (int i = 0; i < 3; ++i) {
            // For the older layouts this is the converted record, with a capsule name the file
            // never held. Writing it back must drop such additions for the bytes to match.
            TRegControle r = midia.GetCtrlReg(i);
            if (c.tamanho == 406)
                r = usado(i + 1); // the loaded copy of layout 2 is the record itself
            ASSERT_TRUE(midia.GravarControle(arquivo(nome), r));
        }
        const QByteArray resultado = ler(arquivo(nome));
        if (c.tamanho == 406)
            EXPECT_EQ(decifra(resultado), claro);
        else
            EXPECT_EQ(resultado, arquivoOriginal);
    }
}

TEST_F(ControleTest, ArquivoEstranhoPerguntaECancelarDaMenosUm)
{
    gravar(arquivo(QStringLiteral("notas.txt")), "x");
    QStringList perguntas;
    // Answering false cancels: the open gives -1, which differs from the 0 of a refusal, and no
    // control file is made.
    midia.OnRepetirCancelar = [&](const QString &p) {
        perguntas << p;
        return false;
    };
    EXPECT_EQ(midia.AbrirControle(arquivo(QStringLiteral("CTRL-02"))), -1);
    EXPECT_EQ(perguntas,
              QStringList{QStringLiteral("Mídia para gravação deve estar vazia.\r\rArquivo notas.txt encontrado.")});
    EXPECT_FALSE(QFile::exists(arquivo(QStringLiteral("CTRL-02"))));

    // Retry searches again and asks again while the file is there; once it is gone the control
    // file is made.
    perguntas.clear();
    midia.OnRepetirCancelar = [&](const QString &p) {
        perguntas << p;
        // The file goes away during the second question, so the search after it finds the folder
        // empty and exactly two questions are counted.
        if (perguntas.size() == 2)
            QFile::remove(arquivo(QStringLiteral("notas.txt")));
        return true;
    };
    EXPECT_EQ(midia.AbrirControle(arquivo(QStringLiteral("CTRL-02"))), 1);
    EXPECT_EQ(perguntas.size(), 2);
    EXPECT_TRUE(QFile::exists(arquivo(QStringLiteral("CTRL-02"))));
}

TEST_F(ControleTest, NomesDeControleComOuSemDatNaoPerguntam)
{
    // Throwing makes a test fail at the first question, whatever the open would have returned
    // afterwards.
    midia.OnRepetirCancelar = [](const QString &) -> bool { throw TavirError(QStringLiteral("não devia perguntar")); };
    for (const char *nome : {"CTRL-01.DAT", "CTRL-02.DAT", "CONTROLE"}) {
        SCOPED_TRACE(nome);
        QDir(pasta).removeRecursively();
        QDir().mkpath(pasta);
        // One byte is too short for a record of any layout, so these files are accepted for their
        // names and not for their contents.
        gravar(arquivo(QString::fromLatin1(nome)), "x");
        EXPECT_EQ(midia.AbrirControle(arquivo(QStringLiteral("CTRL-02"))), 1);
    }
}

TEST_F(ControleTest, UmaOperacaoDeCadaVez)
{
    bool dentro = false;
    gravar(arquivo(QStringLiteral("notas.txt")), "x");
    midia.OnRepetirCancelar = [&](const QString &) {
        // The question is asked while AbrirControle is still running, which is the moment when
        // midia must be the current object and a second object must be turned away. The flag also
        // shows that the callback ran at all.
        dentro = TGerMidia::Atual() == &midia;
        TGerMidia outra;
        EXPECT_THROW(outra.LerControle(arquivo(QStringLiteral("CTRL-02"))), TavirError);
        return false;
    };
    EXPECT_EQ(midia.AbrirControle(arquivo(QStringLiteral("CTRL-02"))), -1);
    EXPECT_TRUE(dentro);
    // The cancelled open must release its place, or every later operation would be turned away.
    EXPECT_EQ(TGerMidia::Atual(), nullptr);
}

// --- "Remessa.Ctl" ---------------------------------------------------------------------------

class ArquivoCtlTest : public ControleTest
{
protected:
    QString ctl(const QString &linha)
    {
        const QString caminho = arquivo(QStringLiteral("Remessa.Ctl"));
        // The line is enciphered as text first and converted to Windows-1252 bytes afterwards.
        gravar(caminho, text::toWin1252(TEncript().EncriptRecord(linha)));
        return caminho;
    }
};

TEST_F(ArquivoCtlTest, VinteCampos)
{
    // The fields follow the record's order from Origem on, without SeqRegistro and the size bytes.
    // The four status values differ (2, 3, 4 and 5), so two fields read in the wrong order would
    // show.
    const QString linha =
        QStringLiteral("|U|TAVIR   |V|3|1|2009/03/15 10:20:30|1|2|3|UNIDADE|Recepcionista|2009/03/16 11:00:00|4|"
                       "2009/03/17 12:00:00|PROTO123|5|capsula.zip|CodigoSenha|assoc.txt|SISARQ|");
    const TRegControle r = midia.LerArquivoCtl(ctl(linha));
    EXPECT_EQ(r.Origem, 'U');
    EXPECT_EQ(textoCampo(r.Sistema), QStringLiteral("TAVIR   "));
    EXPECT_EQ(r.TipoVersao, 'V');
    EXPECT_EQ(r.Versao, 3);
    EXPECT_EQ(r.Release, 1);
    EXPECT_EQ(textoCampo(r.DataHoraGravacao), QStringLiteral("2009/03/15 10:20:30"));
    EXPECT_EQ(r.QtdMidias, 1);
    EXPECT_EQ(r.StatusGravacao, 2);
    EXPECT_EQ(r.StatusRecibo, 3);
    // "UNIDADE" has 7 letters and gets 13 blanks to fill the area of 20.
    EXPECT_EQ(textoCampo(r.UnidadeReceptora), QStringLiteral("UNIDADE             "));
    EXPECT_EQ(textoCampo(r.Recepcionista).trimmed(), QStringLiteral("Recepcionista"));
    EXPECT_EQ(textoCampo(r.DataHoraRecepcao), QStringLiteral("2009/03/16 11:00:00"));
    EXPECT_EQ(r.StatusRecepcao, 4);
    EXPECT_EQ(textoCampo(r.DataHoraTransmissao), QStringLiteral("2009/03/17 12:00:00"));
    EXPECT_EQ(textoCampo(r.ProtocoloTransmissao).trimmed(), QStringLiteral("PROTO123"));
    EXPECT_EQ(r.StatusTransmissao, 5);
    EXPECT_EQ(textoCampo(r.NomeCapsula).trimmed(), QStringLiteral("capsula.zip"));
    EXPECT_EQ(textoCampo(r.SenhasCapsula).trimmed(), QStringLiteral("CodigoSenha"));
    EXPECT_EQ(textoCampo(r.ArquivoAssociado).trimmed(), QStringLiteral("assoc.txt"));
    EXPECT_EQ(textoCampo(r.SistemaArquivo), QStringLiteral("SISARQ  "));
    // The size stays at the area's width and doesn't become the 11 letters of "capsula.zip".
    EXPECT_EQ(r.t8, 100);
}

TEST_F(ArquivoCtlTest, CampoLongoEhCortado)
{
    // Twelve letters for an area of 8: the last four are dropped without an error. The line also
    // ends after two fields, which is accepted.
    const TRegControle r = midia.LerArquivoCtl(ctl(QStringLiteral("|I|SISTEMALONGO|")));
    EXPECT_EQ(textoCampo(r.Sistema), QStringLiteral("SISTEMAL"));
}

TEST_F(ArquivoCtlTest, UltimoCampoSemBarraEncerraALeitura)
{
    const TRegControle r = midia.LerArquivoCtl(ctl(QStringLiteral("|I|TAVIR|X|7")));
    EXPECT_EQ(r.Origem, 'I');
    EXPECT_EQ(textoCampo(r.Sistema), QStringLiteral("TAVIR   "));
    EXPECT_EQ(r.TipoVersao, 'X');
    // A field counts only once a bar closes it. "X" is closed and taken, while the 7 behind it is
    // not, so Versao keeps its 0.
    EXPECT_EQ(r.Versao, 0);
}

TEST_F(ArquivoCtlTest, NumeroInvalidoLevanta)
{
    // The closing bar matters here: it makes "tres" a complete field, which then has to be
    // converted to a number.
    EXPECT_THROW(midia.LerArquivoCtl(ctl(QStringLiteral("|I|TAVIR|X|tres|"))), EConvertError);
    EXPECT_THROW(midia.LerArquivoCtl(arquivo(QStringLiteral("ausente.ctl"))), EInOutError);
}

} // namespace
