#include "forms/framework/frm_gen_form.h"

#include "platform/errors/errors.h"
#include "util/file_routines.h"

#include <QDir>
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
}

TRetanguloForm retanguloFormDados() { return g_retangulo; }

void setRetanguloFormDados(int Left, int Top, int Right, int Bottom, QPoint BottomRight, QPoint TopLeft)
{
    g_retangulo = {Left, Top, Right, Bottom, BottomRight, TopLeft};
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
    if (!destino.exists() && !QDir().mkdir(Pasta))
        throw TavirError(erro);
    const QDir origem(QDir(pPastaPrograma).filePath(QStringLiteral("Dados/cdsLimpos")));
    const auto copia = [&](const QString &nome) {
        const QString alvo = destino.filePath(nome);
        if (QFileInfo::exists(alvo)) {
            if (!Sobrescrever)
                return;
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
