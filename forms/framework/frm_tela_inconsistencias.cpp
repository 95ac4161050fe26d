// The inconsistency report: a message, the report and its save into a Windows-1252 text file.

#include "forms/framework/frm_tela_inconsistencias.h"

#include "platform/errors/errors.h"
#include "platform/text/win1252.h"
#include "platform/ui/dialogos.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QStatusBar>
#include <QVBoxLayout>

namespace tavir {

// The constructor does not set this pointer. A caller that wants the window reachable assigns it,
// and the destructor takes it back to null.
TFrmTelaInconsistencias *FrmTelaInconsistencias = nullptr;

TFrmTelaInconsistencias::TFrmTelaInconsistencias(QWidget *pPai) : QDialog(pPai)
{
    setWindowTitle(QStringLiteral("ZET 2012 - Relatório de Inconsistências"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    resize(671, 508);

    auto *caixa = new QScrollArea(this);
    caixa->setWidgetResizable(true);
    // The memo's 97 pixels plus the layout's 15 above and 15 below it: 97 + 30 = 127.
    caixa->setFixedHeight(97 + 30);
    auto *interno = new QWidget;
    auto *li = new QVBoxLayout(interno);
    li->setContentsMargins(15, 15, 15, 15);
    memoMensagem = new QPlainTextEdit(interno);
    memoMensagem->setObjectName(QStringLiteral("memoMensagem"));
    memoMensagem->setFrameShape(QFrame::NoFrame);
    memoMensagem->setBackgroundRole(QPalette::Button);
    // A text edit's surface is painted by its viewport, so the role is set there as well as on the
    // outer widget.
    memoMensagem->viewport()->setBackgroundRole(QPalette::Button);
    memoMensagem->setFixedHeight(97);
    memoMensagem->setPlainText(QStringLiteral("Neste memo você deve colocar a mensagem informando o motivo deste relatório"));
    li->addWidget(memoMensagem);
    caixa->setWidget(interno);

    memoRelatorio = new QPlainTextEdit(this);
    memoRelatorio->setObjectName(QStringLiteral("memoRelatorio"));
    memoRelatorio->setReadOnly(true);
    memoRelatorio->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Long lines scroll sideways instead of wrapping, so one row on the screen is one line of the
    // saved file.
    memoRelatorio->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto *barra = new QWidget(this);
    barra->setFixedHeight(35);
    auto *lb = new QHBoxLayout(barra);
    lb->addStretch();
    SalvarRelatorio = new QPushButton(QStringLiteral("&Salvar relatório"), barra);
    SalvarRelatorio->setObjectName(QStringLiteral("SalvarRelatorio"));
    btnClose = new QPushButton(QStringLiteral("&Fechar"), barra);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    lb->addWidget(SalvarRelatorio);
    lb->addWidget(btnClose);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addWidget(caixa);
    // The stretch factor 1 gives the report the height left over when the window grows.
    l->addWidget(memoRelatorio, 1);
    l->addWidget(barra);
    l->addWidget(StatusBar1);

    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    connect(SalvarRelatorio, &QPushButton::clicked, this, [this] { SalvarRelatorioClick(); });
}

TFrmTelaInconsistencias::~TFrmTelaInconsistencias()
{
    // Another window may have been put in the pointer meanwhile; then it must stay.
    if (FrmTelaInconsistencias == this)
        FrmTelaInconsistencias = nullptr;
}

std::function<QString(QWidget *)> &TFrmTelaInconsistencias::EscolheArquivo()
{
    // Built on the first call and handed out by reference, so an assignment through it replaces
    // the chooser for the whole run until somebody assigns again.
    static std::function<QString(QWidget *)> f = [](QWidget *pai) {
        QFileDialog d(pai, QStringLiteral("Salvar relatório de inconsistências"), QString(), QStringLiteral("Arquivos txt (*.txt)"));
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix(QStringLiteral("txt"));
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
    };
    return f;
}

void TFrmTelaInconsistencias::btnCloseClick()
{
    close();
}

QString TFrmTelaInconsistencias::GravaRelatorio(const QString &pArquivo) const
{
    QString alvo = pArquivo;
    // "relatorio" becomes "relatorio.txt", while "rel.2012" already has a suffix and keeps its
    // name. A dot in a folder's name does not count. The chooser may be replaced, so the suffix is
    // not left to the dialog alone.
    if (QFileInfo(alvo).suffix().isEmpty())
        alvo += QStringLiteral(".txt");
    QByteArray dados;
    const QString texto = memoRelatorio->toPlainText();
    if (!texto.isEmpty()) {
        // "a\nb\n" splits into "a", "b" and an empty piece; the last is dropped and the file gets
        // "a", CR LF, "b", CR LF. One empty piece goes at most, so a blank line before it is kept.
        // An empty report writes a file of zero bytes.
        QStringList linhas = texto.split(QLatin1Char('\n'));
        // A text ending in a line break has no line after it.
        if (linhas.last().isEmpty())
            linhas.removeLast();
        for (const QString &l : linhas)
            dados += text::toWin1252(l) + "\r\n";
    }
    // A read-only file stays as it is, though its folder would let the new one take its place.
    const QFileInfo info(alvo);
    // A folder with the target's name is refused here too. A path that does not exist yet passes,
    // and opening it reports what is wrong.
    if (info.exists() && (!info.isFile() || !info.isWritable()))
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo \"%1\": acesso negado.").arg(alvo));
    // Written beside the target and put in its place only when whole.
    QSaveFile f(alvo);
    // The order matters: commit runs after a complete write and is what replaces the target. If an
    // earlier step fails, f is destroyed without a commit and the old file stays.
    if (!f.open(QIODevice::WriteOnly) || f.write(dados) != dados.size() || !f.commit())
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2").arg(alvo, f.errorString()));
    return alvo;
}

void TFrmTelaInconsistencias::SalvarRelatorioClick()
{
    // A chooser set to an empty function counts as cancelled, since calling it would throw.
    const QString nome = EscolheArquivo() ? EscolheArquivo()(this) : QString();
    if (nome.isEmpty())
        return;
    try {
        // The window stays open after a save or a failure, so the user can try another file.
        GravaRelatorio(nome);
    } catch (const TavirError &e) {
        MessageBox(this, e.message(), QString(), TIconeMensagem::Erro);
    }
}

} // namespace tavir
