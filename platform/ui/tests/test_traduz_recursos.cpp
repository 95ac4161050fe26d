// The platform's texts in Portuguese: the table itself against what the kit's boxes and Qt's own
// widgets show.

#include "platform/ui/dialogos.h"
#include "platform/ui/traduz_recursos.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>

#include <QDate>
#include <QLocale>

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTreeView>
#include <QElapsedTimer>
#include <QDateTime>
#include <gtest/gtest.h>

#include <cstdlib>

namespace tavir {
namespace {

QString pt(const char16_t *s)
{
    return QString::fromUtf16(s);
}

QStringList textosDaCaixa(const QMessageBox &c)
{
    QStringList r;
    for (QAbstractButton *b : c.buttons())
        r << b->text();
    r.sort();
    return r;
}

TEST(TraduzRecursos, NoventaEQuatroParesAplicadosNaOrdem)
{
    const auto t = tabelaRecursos();
    ASSERT_EQ(t.size(), 94u);
    // A text given twice gets the same Portuguese text both times, so the order cannot change it.
    QHash<QString, QString> visto;
    for (const TRecursoTraduzido &r : t) {
        const QString p = pt(r.plataforma);
        if (visto.contains(p)) {
            EXPECT_EQ(visto.value(p), pt(r.portugues)) << p.toStdString();
        }
        visto.insert(p, pt(r.portugues));
    }
    for (const TRecursoTraduzido &r : t)
        EXPECT_EQ(textoRecurso(pt(r.plataforma)), pt(r.portugues)) << pt(r.plataforma).toStdString();
    // Qt's widgets ask for them by their source text, in any context; Qt's own "Cancel" button
    // says "Cancelar" (the table's "Cancela" is the filter builder's).
    for (const TRecursoTraduzido &r : t)
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", QString(pt(r.plataforma)).toUtf8().constData()),
                  pt(r.plataforma) == QLatin1String("Cancel") ? QStringLiteral("Cancelar") : pt(r.portugues));
    // Texts the table does not name stay as they are.
    EXPECT_EQ(textoRecurso(QStringLiteral("Retry")), QStringLiteral("Retry"));
    EXPECT_EQ(t[0].portugues, std::u16string_view(u"Sim"));
    EXPECT_EQ(pt(t[45].portugues), QStringLiteral("NÂO")); // "not", letter for letter
}

TEST(TraduzRecursos, UmTextoSubstituidoValeDaliEmDiante)
{
    EXPECT_EQ(textoRecurso(QStringLiteral("&Retry")), QStringLiteral("&Retry"));
    traduzRecurso(QStringLiteral("&Retry"), QStringLiteral("&Repetir"));
    EXPECT_EQ(textoRecurso(QStringLiteral("&Retry")), QStringLiteral("&Repetir"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Retry"), QStringLiteral("&Repetir"));
    // Applying the whole table again changes nothing.
    traduzRecursos();
    EXPECT_EQ(textoRecurso(QStringLiteral("&Yes")), QStringLiteral("Sim"));
}

TEST(TraduzRecursos, CaixasDoKitMostramOsTextosDaTabela)
{
    struct Caso
    {
        TBotoesMensagem botoes;
        QStringList textos;
    };
    const Caso casos[] = {
        {TBotoesMensagem::Ok, {QStringLiteral("OK")}},
        {TBotoesMensagem::SimNao, {QStringLiteral("Sim"), QStringLiteral("Não")}},
        {TBotoesMensagem::SimNaoCancelar, {QStringLiteral("Sim"), QStringLiteral("Não"), QStringLiteral("Cancelar")}},
        {TBotoesMensagem::SimNaoTodos,
         {QStringLiteral("Sim"), QStringLiteral("Não"), QStringLiteral("&Todos"), QStringLiteral("Não para todos"),
          QStringLiteral("Sim para todos")}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(int(c.botoes));
        EXPECT_EQ(textosBotoes(c.botoes), c.textos);
        const auto caixa = criaMessageBox(
            nullptr, {QStringLiteral("Título"), QStringLiteral("Texto"), TIconeMensagem::Pergunta, c.botoes});
        QStringList esperado = c.textos;
        esperado.sort();
        EXPECT_EQ(textosDaCaixa(*caixa), esperado);
    }
    // Qt's own box with the standard buttons speaks the same words.
    QMessageBox qt(QMessageBox::Question, QStringLiteral("x"), QStringLiteral("y"),
                   QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll | QMessageBox::NoToAll);
    EXPECT_EQ(qt.button(QMessageBox::Yes)->text(), QStringLiteral("Sim"));
    EXPECT_EQ(qt.button(QMessageBox::No)->text(), QStringLiteral("Não"));
    EXPECT_EQ(qt.button(QMessageBox::YesToAll)->text(), QStringLiteral("Sim para todos"));
    EXPECT_EQ(qt.button(QMessageBox::NoToAll)->text(), QStringLiteral("Não para todos"));
}

TEST(TraduzRecursos, LegendaPadraoPeloIcone)
{
    EXPECT_EQ(tituloPadrao(TIconeMensagem::Aviso), QStringLiteral("Informação"));
    EXPECT_EQ(tituloPadrao(TIconeMensagem::Informacao), QStringLiteral("Informação"));
    EXPECT_EQ(tituloPadrao(TIconeMensagem::Erro), QStringLiteral("Erro"));
    EXPECT_EQ(tituloPadrao(TIconeMensagem::Pergunta), QStringLiteral("Confirme"));
    QStringList titulos;
    setRespondedorMensagens([&titulos](const TPedidoMensagem &p) {
        titulos << p.titulo;
        return TRespostaMensagem::Ok;
    });
    MessageBox(nullptr, QStringLiteral("Atenção ao período"), QString(), TIconeMensagem::Aviso);
    MessageBox(nullptr, QStringLiteral("Atenção ao período"), QStringLiteral("Próprio"), TIconeMensagem::Aviso);
    setRespondedorMensagens(nullptr);
    EXPECT_EQ(titulos, (QStringList{QStringLiteral("Informação"), QStringLiteral("Próprio")}));
    const auto caixa = criaMessageBox(nullptr, {tituloPadrao(TIconeMensagem::Aviso), QStringLiteral("x"),
                                                TIconeMensagem::Aviso, TBotoesMensagem::Ok});
    EXPECT_EQ(caixa->windowTitle(), QStringLiteral("Informação"));
}

TEST(TraduzRecursos, DialogosDoQtEmPortugues)
{
    // Debian's qt6-translations-l10n, a dependency of the program.
    ASSERT_TRUE(carregaTraducaoQt());
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Procurar em:"));
    EXPECT_NE(QCoreApplication::translate("QPrintDialog", "Print"), QStringLiteral("Print"));
    // The file dialog's kinds of entry, missing from Qt's catalogue, and dates in Portuguese.
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"), QStringLiteral("Pasta"));
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "%1 File").arg(QStringLiteral("txt")), QStringLiteral("Arquivo txt"));
    EXPECT_EQ(QLocale().toString(QDate(2026, 3, 2), QStringLiteral("dddd, d 'de' MMMM")), QStringLiteral("segunda-feira, 2 de março"));
    // The program's texts still come first.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("Sim"));
    // Qt's own dialogs say "Cancelar"; "Cancela" is the filter builder's button only.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Cancel"), QStringLiteral("&Cancelar"));
    EXPECT_EQ(textoRecurso(QStringLiteral("Cancel")), QStringLiteral("Cancela"));
}

// Qt's file dialog as the user sees it: "Cancelar" on its button and its files' dates in pt-BR
// (dd/mm/yyyy), whatever the machine's locale.
TEST(TraduzRecursos, DialogoDeArquivosEmPortugues)
{
    ASSERT_TRUE(carregaTraducaoQt());
    const QString pasta = QDir::tempPath() + QStringLiteral("/tavir_dialogo_%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(QDir().mkpath(pasta));
    QFile f(pasta + QStringLiteral("/relatorio.pdf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    const QDateTime quando(QDate(2026, 3, 2), QTime(14, 5));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(quando, QFileDevice::FileModificationTime));
    f.close();
    QFileDialog d(nullptr, QString(), pasta, QStringLiteral("PDF (*.pdf)"));
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.show();
    QStringList botoes;
    for (QPushButton *b : d.findChildren<QPushButton *>())
        botoes << b->text();
    EXPECT_TRUE(botoes.contains(QStringLiteral("Cancelar"))) << botoes.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(botoes.contains(QStringLiteral("Cancela"))) << botoes.join(QLatin1Char('|')).toStdString();
    auto *vista = d.findChild<QTreeView *>();
    ASSERT_NE(vista, nullptr);
    QAbstractItemModel *m = vista->model();
    QString data;
    // The dialog lists the folder on a thread of its own.
    QElapsedTimer espera;
    espera.start();
    while (data.isEmpty() && espera.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        for (int r = 0; r < m->rowCount(vista->rootIndex()); ++r)
            if (m->index(r, 0, vista->rootIndex()).data().toString() == QLatin1String("relatorio.pdf"))
                data = m->index(r, 3, vista->rootIndex()).data().toString();
    }
    EXPECT_EQ(data, QStringLiteral("02/03/2026 14:05"));
    // The dialog still takes a typed name as the user's choice.
    auto *nome = d.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(nome, nullptr);
    nome->setText(pasta + QStringLiteral("/novo.pdf"));
    QMetaObject::invokeMethod(&d, "accept");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.selectedFiles(), QStringList{pasta + QStringLiteral("/novo.pdf")});
    d.close();
    QDir(pasta).removeRecursively();
}

// Saves a Yes/No box as the user sees it, in the build folder, when the run asks for it (under
// xvfb-run, with TAVIR_CAPTURAS set to the folder).
TEST(TraduzRecursos, CapturaDaCaixaSimNao)
{
    const char *pasta = std::getenv("TAVIR_CAPTURAS");
    if (!pasta)
        GTEST_SKIP() << "TAVIR_CAPTURAS not set";
    const auto caixa = criaMessageBox(nullptr, {QString(), QStringLiteral("Confirma a exclusão deste registro?"),
                                                TIconeMensagem::Pergunta, TBotoesMensagem::SimNao});
    caixa->setWindowTitle(tituloPadrao(TIconeMensagem::Pergunta));
    caixa->show();
    QApplication::processEvents();
    const QString arquivo = QDir(QString::fromLocal8Bit(pasta)).filePath(QStringLiteral("caixa_sim_nao.png"));
    EXPECT_TRUE(caixa->grab().save(arquivo));
}

} // namespace
} // namespace tavir
