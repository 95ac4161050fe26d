/*
 * Supplies the validator bench with its input file and a context ready to validate it. The record
 * file is generated once per line count and found again by its name in later runs. The context
 * loads the layout first and then takes the validation settings and the file's path.
 */
#include "bench/validador/arquivos_bench.h"

#include "layout/contexto_zet.h"
#include "platform/paths/app_paths.h"
#include "tools/gera_registros/gera_registros.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace tavir::bench {

QString arquivoDe(qint64 pLinhas)
{
    QDir pasta(AppPaths::privateScratchDir());
    pasta.mkpath(QStringLiteral("bench_validador"));
    pasta.cd(QStringLiteral("bench_validador"));
    const QString caminho = pasta.filePath(QStringLiteral("registros_%1.txt").arg(pLinhas));
    if (QFileInfo::exists(caminho))
        return caminho;
    TOpcoesGeracaoRegistros o;
    o.QtdLinhas = pLinhas;
    // A fixed seed, so that a line count stands for the same content whenever the file is
    // generated again; the recorded critique lists depend on it.
    o.Semente = 2024;
    QElapsedTimer t;
    t.start();
    // Written under another name and renamed at the end: an interrupted run leaves only the
    // .parcial file, which the existence check above does not take for a finished one.
    const QString parcial = caminho + QStringLiteral(".parcial");
    const TResumoGeracaoRegistros r = geraArquivoRegistros(parcial, o);
    QFile::rename(parcial, caminho);
    std::printf("gerado %s: %lld linhas, %.1f MB em %.1f s\n", qPrintable(caminho), static_cast<long long>(r.QtdLinhas),
                double(r.QtdBytes) / 1e6, double(t.elapsed()) / 1000.0);
    return caminho;
}

bool preparaContexto(TContextoZET &pContexto, const QString &pArquivo)
{
    if (!pContexto.carregarContextoTxt(QString::fromUtf8(TAVIR_CONTEXTO_RGV_PLANO))) {
        std::fprintf(stderr, "contexto.rgv do leiaute de teste não carregou\n");
        return false;
    }
    pContexto.DadosAplicacao().TipoValidacao = QLatin1Char('V');
    pContexto.DadosAplicacao().Obrigatoriedade = QLatin1Char('D');
    pContexto.DadosAplicacao().PerfilValidacao = QLatin1Char('A');
    pContexto.ArquivoValidar = pArquivo;
    return true;
}

} // namespace tavir::bench
