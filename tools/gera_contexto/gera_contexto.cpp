// Builds contexto.rgv, plain and enciphered, from a folder of layout XML files: the layout is
// read with the authoring loader, its rules compiled into node lists, and the file written with
// the context's own writer. Both results are loaded back before the tool reports success.

#include "layout/contexto_zet.h"
#include "platform/errors/errors.h"
#include "tools/compilador_regras/compilador_regras.h"
#include "util/file_routines.h"
#include "util/string_cipher.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

void imprime(const QString &texto) { std::fprintf(stderr, "%s\n", texto.toLocal8Bit().constData()); }

void mostraCriticas(const tavir::TContextoZET &ctx, const QString &oQue)
{
    imprime(QStringLiteral("gera_contexto: %1").arg(oQue));
    QStringList linhas;
    ctx.Erros().recuperaCriticas(linhas);
    for (const QString &linha : std::as_const(linhas))
        imprime(QStringLiteral("  ") + linha);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        imprime(QStringLiteral("uso: gera_contexto <pasta dos XML> <pasta do contexto plano> <pasta do contexto cifrado>"));
        return 2;
    }
    const QString pastaXML = args[1];
    const QString pastaPlana = args[2];
    const QString pastaCifrada = args[3];
    try {
        tavir::TContextoZET ctx;
        if (!ctx.carregarContexto(pastaXML)) {
            mostraCriticas(ctx, QStringLiteral("leiaute XML com erros"));
            return 1;
        }
        tavir::TCompiladorRegras(ctx).compilaContexto();
        tavir::criaDiretorio(pastaPlana);
        tavir::criaDiretorio(pastaCifrada);
        if (!ctx.salvarContextoTxt(pastaPlana)) {
            mostraCriticas(ctx, QStringLiteral("falha ao gravar o contexto"));
            return 1;
        }
        const QString plano = tavir::lerArquivoTexto(tavir::TContextoZET::arquivoContexto(pastaPlana));
        tavir::gravaArquivoTexto(tavir::cifraTexto(plano), tavir::TContextoZET::arquivoContexto(pastaCifrada));
        for (const QString &pasta : {pastaPlana, pastaCifrada}) {
            tavir::TContextoZET lido;
            if (!lido.carregarContextoTxt(pasta)) {
                mostraCriticas(lido, QStringLiteral("o contexto gravado em %1 não carrega").arg(pasta));
                return 1;
            }
        }
    } catch (const tavir::TavirError &e) {
        imprime(QStringLiteral("gera_contexto: ") + e.message());
        return 1;
    }
    return 0;
}
