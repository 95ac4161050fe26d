/*
 * Supplies the base dialog of the framework's forms, together with values that all forms share
 * through free functions: the data-form rectangle, the area callback and the active system name.
 * The dialog watches the application's tooltip events and answers those of the main status bar
 * with the text of the panel under the pointer. The folder routine fills a period's folder from
 * the empty datasets.
 */
#include "forms/framework/frm_gen_form.h"

#include "platform/errors/errors.h"
#include "platform/ui/barra_status.h"
#include "util/file_routines.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QToolTip>
#include <QFile>
#include <QFileInfo>

namespace tavir {

namespace {
TRetanguloForm g_retangulo;
} // namespace

TfrmGenForm::TfrmGenForm(QWidget *pPai) : QDialog(pPai)
{
    setWindowTitle(QStringLiteral("Generico"));
    resize(383, 236);
    // Installed on the application, so eventFilter also sees objects outside this form, such as
    // the status bar.
    qApp->installEventFilter(this);
}

int TfrmGenForm::painelSobOPonteiro(int w0, int w1, int w2, int x)
{
    // Strict comparisons leave the borders out. With widths 100, 50 and 80, x = 120 gives 1, x =
    // 150 gives -1 and x = 200 gives 2.
    if (w0 + w1 < x && x < w0 + w1 + w2)
        return 2;
    if (w0 < x && x < w0 + w1)
        return 1;
    if (0 < x && x < w0)
        return 0;
    return -1;
}

bool TfrmGenForm::ApplicationEvents2ShowHint(QObject *pControle, int x, QString &HintStr)
{
    auto *barra = qobject_cast<TBarraStatus *>(pControle);
    // Three panels are required because the widths 0 to 2 are read next.
    if (!barra || barra->objectName() != QLatin1String("StatusBarPrincipal") || barra->QtdPaineis() < 3)
        return false;
    const int p = painelSobOPonteiro(barra->Largura(0), barra->Largura(1), barra->Largura(2), x);
    if (p < 0)
        return false;
    HintStr = barra->Texto(p);
    return true;
}

bool TfrmGenForm::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        QString dica;
        auto *he = static_cast<QHelpEvent *>(e);
        if (ApplicationEvents2ShowHint(o, he->pos().x(), dica)) {
            QToolTip::showText(he->globalPos(), dica, static_cast<QWidget *>(o));
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

TRetanguloForm retanguloFormDados() { return g_retangulo; }

void setRetanguloFormDados(int Left, int Top, int Right, int Bottom, QPoint BottomRight, QPoint TopLeft)
{
    g_retangulo = {Left, Top, Right, Bottom, BottomRight, TopLeft};
}

std::function<std::optional<TAreaFormDados>()> &AjustaFormDados()
{
    static std::function<std::optional<TAreaFormDados>()> f;
    return f;
}

QString &SistemaAtivo()
{
    static QString sistema = QStringLiteral("TAVIR");
    return sistema;
}

void CopiaCdsLimposMovimento(const QString &Pasta, bool Sobrescrever)
{
    CopiaCdsLimposMovimento(diretorioAplicacao(), Pasta, Sobrescrever);
}

void CopiaCdsLimposMovimento(const QString &pPastaPrograma, const QString &Pasta, bool Sobrescrever)
{
    const QString erro = QStringLiteral("O diretório: \" %1\" não pode ser criado!").arg(Pasta);
    QDir destino(Pasta);
    // mkdir makes just the last folder of the path, so a missing parent also ends in this error.
    if (!destino.exists() && !QDir().mkdir(Pasta))
        throw TavirError(erro);
    const QDir origem(QDir(pPastaPrograma).filePath(QStringLiteral("Dados/cdsLimpos")));
    const auto copia = [&](const QString &nome) {
        const QString alvo = destino.filePath(nome);
        if (QFileInfo::exists(alvo)) {
            if (!Sobrescrever)
                return;
            // QFile::copy refuses to overwrite, so the old file has to go first.
            QFile::remove(alvo);
        }
        // A copy that fails is skipped: the report fills its dataset anew when it is missing.
        QFile::copy(origem.filePath(nome), alvo);
    };
    for (const QString &nome : origem.entryList({QStringLiteral("Rel*.*")}, QDir::Files))
        copia(nome);
    if (QFileInfo::exists(origem.filePath(QStringLiteral("CodBarraDados.cds"))))
        copia(QStringLiteral("CodBarraDados.cds"));
}

} // namespace tavir
