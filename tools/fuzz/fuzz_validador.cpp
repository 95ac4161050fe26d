// Fuzz target of the record file validator, in the libFuzzer form. Each input is validated against
// the test layout twice: as a record file (through the file reader, whatever its bytes and line
// breaks) and as the list of its lines. A run may find anything, never crash; a run that answers
// valid has counted no critique, and no critique names a line beyond the input's last.

#include "layout/contexto_zet.h"
#include "platform/text/win1252.h"
#include "rules/criticas_zet.h"
#include "rules/validador_zet.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

[[noreturn]] void falha(const char *porque)
{
    std::fprintf(stderr, "fuzz_validador: %s\n", porque);
    std::abort();
}

tavir::TContextoZET &contexto()
{
    static std::unique_ptr<tavir::TContextoZET> ctx = [] {
        auto c = std::make_unique<tavir::TContextoZET>();
        if (!c->carregarContextoTxt(QString::fromUtf8(TAVIR_CONTEXTO_RGV_PLANO)))
            falha("contexto.rgv do leiaute de teste não carregou");
        c->DadosAplicacao().TipoValidacao = QLatin1Char('V');
        c->DadosAplicacao().Obrigatoriedade = QLatin1Char('D');
        c->DadosAplicacao().PerfilValidacao = QLatin1Char('A');
        return c;
    }();
    return *ctx;
}

QString pastaDeTrabalho()
{
    static QTemporaryDir pasta;
    return pasta.path();
}

void confere(tavir::TValidadorZET &v, bool valido, qint64 linhas)
{
    if (valido && (v.QtdErrosValidacao() != 0 || v.Criticas()->Count() != 0))
        falha("validação aceita com críticas");
    if (!valido && v.QtdErrosValidacao() == 0 && v.Criticas()->Count() == 0)
        return; // a rule that raised ends the run silently
    for (int i = 0; i < v.Criticas()->Count(); ++i)
        if (static_cast<qint64>(v.Criticas()->getItem(i)->NumLinhaArquivo()) > linhas)
            falha("crítica numa linha além da última");
    if (v.ArquivoCSV())
        falha("leitor ainda presente depois da validação");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication *app = new QCoreApplication(*argc, *argv);
    (void)app;
    qputenv("TAVIR_HOME", QFile::encodeName(pastaDeTrabalho()));
    contexto();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    tavir::TContextoZET &ctx = contexto();
    const QString texto = tavir::text::fromWin1252(bytes);
    static const QRegularExpression quebra(QStringLiteral("\r\n|\r|\n"));
    QStringList linhas = texto.split(quebra);
    if (!linhas.isEmpty() && linhas.last().isEmpty())
        linhas.removeLast(); // the break after the last line
    const qint64 maximo = linhas.size() + 1;

    const QString caminho = QDir(pastaDeTrabalho()).filePath(QStringLiteral("registros.txt"));
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate) || arquivo.write(bytes) != bytes.size())
        std::abort();
    arquivo.close();
    ctx.ArquivoValidar = caminho;
    {
        tavir::TValidadorZET v;
        confere(v, v.validarArquivo(&ctx, caminho, false), maximo);
    }
    {
        tavir::TValidadorZET v;
        confere(v, v.validarArquivo(&ctx, linhas), maximo);
    }
    {
        // The light pass over the same file only feeds the events; it may fail, never crash.
        tavir::TValidadorZET v;
        v.OnErroLeitura = [](const std::exception &, tavir::TFileCSV *, tavir::TRegistroZET *, bool &pContinue) {
            pContinue = true;
        };
        v.validarArquivo(&ctx, caminho, true);
    }
    return 0;
}
