// gera_registros: writes a valid record file of the test layout.
//   gera_registros [--linhas N] [--semente S] [--lf | --cr] [--ano A --mes M] [--todos]
//                  [--apuracao-icms | --giam] [--uf-substituta UF]... ARQUIVO
// Without options the file is the DeSTDA as the public layout has it (blocks 0, G and 9, with
// its totals); --linhas N adds documents (blocks C, E, H and 8) up to about N lines.
// --todos adds one line of every other record of the layout (every block, every record id).
// --uf-substituta registers the taxpayer as a tax substitute in that state (one 0002 line and
// four G625 lines each). --apuracao-icms writes the ICMS/IPI apuração and --giam the state's
// monthly form instead (1000 lines unless told).

#include "platform/errors/errors.h"
#include "tools/gera_registros/gera_registros.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int uso()
{
    std::fprintf(stderr, "uso: gera_registros [--linhas N] [--semente S] [--lf | --cr] [--ano A --mes M] [--todos] [--apuracao-icms | --giam] [--uf-substituta UF]... ARQUIVO\n");
    return 2;
}

bool numero(const char *pTexto, long long &pValor)
{
    char *fim = nullptr;
    pValor = std::strtoll(pTexto, &fim, 10);
    return fim && *fim == '\0' && fim != pTexto;
}

} // namespace

int main(int argc, char **argv)
{
    tavir::TOpcoesGeracaoRegistros opcoes;
    const char *arquivo = nullptr;
    bool documento = false;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        long long v = 0;
        auto valor = [&](long long pMin) {
            if (i + 1 >= argc || !numero(argv[i + 1], v) || v < pMin)
                return false;
            ++i;
            return true;
        };
        if (std::strcmp(a, "--linhas") == 0) {
            if (!valor(1))
                return uso();
            opcoes.QtdLinhas = v;
        } else if (std::strcmp(a, "--semente") == 0) {
            if (!valor(0))
                return uso();
            opcoes.Semente = static_cast<quint64>(v);
        } else if (std::strcmp(a, "--ano") == 0) {
            if (!valor(1990))
                return uso();
            opcoes.Ano = static_cast<int>(v);
        } else if (std::strcmp(a, "--mes") == 0) {
            if (!valor(1) || v > 12)
                return uso();
            opcoes.Mes = static_cast<int>(v);
        } else if (std::strcmp(a, "--todos") == 0) {
            opcoes.TodosRegistros = true;
        } else if (std::strcmp(a, "--apuracao-icms") == 0 || std::strcmp(a, "--giam") == 0) {
            if (documento)
                return uso();
            documento = true;
            opcoes.Documento = std::strcmp(a, "--giam") == 0 ? tavir::TDocumentoRegistros::GIAM
                                                             : tavir::TDocumentoRegistros::ApuracaoICMS;
        } else if (std::strcmp(a, "--uf-substituta") == 0) {
            if (i + 1 >= argc || std::strlen(argv[i + 1]) != 2)
                return uso();
            const QString uf = QString::fromLatin1(argv[++i]).toUpper();
            if (opcoes.UFsSubstitutas.contains(uf))
                return uso();
            opcoes.UFsSubstitutas << uf;
        } else if (std::strcmp(a, "--lf") == 0) {
            opcoes.Quebra = tavir::TQuebraLinhaRegistros::LF;
        } else if (std::strcmp(a, "--cr") == 0) {
            opcoes.Quebra = tavir::TQuebraLinhaRegistros::CR;
        } else if (a[0] == '-' || arquivo) {
            return uso();
        } else {
            arquivo = a;
        }
    }
    if (!arquivo)
        return uso();
    // The other documents are made of documents.
    if (documento && opcoes.QtdLinhas <= 0)
        opcoes.QtdLinhas = 1000;
    try {
        const tavir::TResumoGeracaoRegistros r = tavir::geraArquivoRegistros(QString::fromLocal8Bit(arquivo), opcoes);
        std::printf("%lld linhas, %lld bytes, %lld documentos\n", static_cast<long long>(r.QtdLinhas),
                    static_cast<long long>(r.QtdBytes), static_cast<long long>(r.QtdDocumentos));
    } catch (const tavir::TavirError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
