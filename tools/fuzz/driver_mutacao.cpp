// A small stand-in for libFuzzer where the compiler has none: it replays the seed inputs and then
// feeds LLVMFuzzerTestOneInput with mutations of them for a number of runs or seconds. The
// mutations are chosen by a seeded generator, so a run is repeatable; the failing input of a crash
// is written beside the seeds' folder first (-salvar=PATH) so it can be replayed.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Both functions come from the fuzz target linked with this driver. main calls the initializer
// unconditionally, so a target has to define it even if it has nothing to prepare.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace {

using Bytes = std::vector<uint8_t>;

// Reads raw bytes, with no newline translation or skipped blanks. An empty file is a valid, empty
// seed; one that cannot be opened ends the program with code 2.
Bytes le(const std::string &caminho)
{
    std::ifstream f(caminho, std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "driver_mutacao: não foi possível ler %s\n", caminho.c_str());
        std::exit(2);
    }
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Replaces the file's former content. The stream closes on return, which hands the bytes to the
// system before the target runs, so they outlast a crash of this process.
void grava(const std::string &caminho, const Bytes &dados)
{
    std::ofstream f(caminho, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(dados.data()), static_cast<std::streamsize>(dados.size()));
}

// Tokens of the layout file end with byte FF (of a record file, with "|": -separador=124); the
// mutations that keep the stream's shape work on them.
uint8_t g_separador = 0xFF;

std::vector<size_t> separadores(const Bytes &d)
{
    std::vector<size_t> s;
    for (size_t i = 0; i < d.size(); ++i)
        if (d[i] == g_separador)
            s.push_back(i);
    return s;
}

// Holds the seeds by reference: the vector must outlive the object. The generator's state advances
// with each draw, so an input depends on the seed and on the mutations made before it.
class Mutador
{
public:
    Mutador(uint64_t semente, const std::vector<Bytes> &sementes) : m_aleatorio(semente), m_sementes(sementes) {}

    // Works on its own copy, so the seed stays intact. One to four steps are applied, each to the
    // result of the one before.
    Bytes muta(Bytes d)
    {
        const int vezes = 1 + static_cast<int>(numero(4));
        for (int i = 0; i < vezes; ++i)
            passo(d);
        return d;
    }

private:
    // A draw from 0 to limite - 1. A zero limit answers 0 without using up a draw, which avoids a
    // division by zero.
    uint64_t numero(uint64_t limite) { return limite == 0 ? 0 : m_aleatorio() % limite; }

    // Cases 0 to 5 have one chance in eleven each and the token mutation the other five. On an
    // empty input only the byte insertion can have an effect.
    void passo(Bytes &d)
    {
        // Lengths are taken with strlen, so a token cannot hold a zero byte. 2147483648 and
        // -2147483649 lie just outside the signed 32-bit range.
        static const char *const tokens[] = {"", "0", "1", "-1", "2", "S", "N", "Y", "V", "x", "999999999",
                                             "2147483648", "-2147483649", "65536", "256", "C020", "0000", "9999",
                                             "E025", "DV_CFOP", "regrasconvertidas", "checksumcontexto", "\r\n",
                                             "\xEF\xBB\xBF", "\xFF\xFE", "configura\xE7\xE3o", " 12", "1.5", "\xFF"};
        const size_t n = d.size();
        switch (numero(11)) {
        case 0: // flip a bit
            if (n)
                d[numero(n)] ^= static_cast<uint8_t>(1u << numero(8));
            break;
        case 1: // set a byte
            if (n)
                d[numero(n)] = static_cast<uint8_t>(numero(256));
            break;
        case 2: // insert bytes
            // One to four copies of a single byte value; position n appends at the end.
            d.insert(d.begin() + static_cast<long>(numero(n + 1)), 1 + numero(4), static_cast<uint8_t>(numero(256)));
            break;
        case 3: // delete a range
            if (n) {
                const size_t i = numero(n);
                // Removes 1 to 64 bytes, cut at the end of the data: with n = 10, i = 8 and a draw
                // of 5, min(10, 14) leaves two bytes to erase.
                d.erase(d.begin() + static_cast<long>(i), d.begin() + static_cast<long>(std::min(n, i + 1 + numero(64))));
            }
            break;
        case 4: // cut the file short
            d.resize(numero(n + 1));
            break;
        case 5: // duplicate a range
            if (n) {
                const size_t i = numero(n);
                const size_t fim = std::min(n, i + 1 + numero(256));
                // Copied out first, because a vector must not be given a range of itself to
                // insert.
                const Bytes trecho(d.begin() + static_cast<long>(i), d.begin() + static_cast<long>(fim));
                d.insert(d.begin() + static_cast<long>(numero(d.size() + 1)), trecho.begin(), trecho.end());
            }
            break;
        default: { // replace a token, or swap two, keeping the separators
            const std::vector<size_t> s = separadores(d);
            if (s.size() < 2)
                break;
            // Picks a token with a separator on both sides, so what lies before the first or after
            // the last one is left alone. In "A|B|C|" the separators are at 1, 3 and 5; k = 1
            // gives the range 2 to 3, which is "B".
            const size_t k = 1 + numero(s.size() - 1);
            const size_t inicio = s[k - 1] + 1;
            const size_t fim = s[k];
            Bytes novo;
            if (numero(3) == 0) {
                // Token j is copied over token k and also stays in its place; j may equal k, which
                // changes nothing.
                const size_t j = 1 + numero(s.size() - 1);
                novo.assign(d.begin() + static_cast<long>(s[j - 1] + 1), d.begin() + static_cast<long>(s[j]));
            } else if (numero(5) == 0 && !m_sementes.empty()) { // a stretch of another seed
                const Bytes &outra = m_sementes[numero(m_sementes.size())];
                // Takes up to 127 bytes from anywhere in the seed, so the stretch may bring
                // separators of its own. A start at the seed's end gives an empty stretch.
                const size_t i = numero(outra.size() + 1);
                novo.assign(outra.begin() + static_cast<long>(i),
                            outra.begin() + static_cast<long>(std::min(outra.size(), i + numero(128))));
            } else {
                const char *t = tokens[numero(std::size(tokens))];
                novo.assign(t, t + std::strlen(t));
            }
            // novo is a separate copy, so erasing cannot disturb it. The position is rebuilt from
            // the index for the insertion because the erase invalidates the iterators.
            d.erase(d.begin() + static_cast<long>(inicio), d.begin() + static_cast<long>(fim));
            d.insert(d.begin() + static_cast<long>(inicio), novo.begin(), novo.end());
            break;
        }
        }
    }

    std::mt19937_64 m_aleatorio;
    const std::vector<Bytes> &m_sementes;
};

} // namespace

int main(int argc, char **argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    // A negative count means that -runs was not given and the time limit rules. With -runs the
    // time is ignored, and -runs=0 only replays the seeds.
    long long iteracoes = -1;
    double segundos = 10;
    uint64_t semente = 1;
    std::string salvar;
    std::vector<Bytes> sementes;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // rfind from position 0 tests for a prefix, and the number added to c_str() is that
        // prefix's length. An argument that matches no option and is no folder is read as a seed
        // file.
        if (a.rfind("-runs=", 0) == 0)
            iteracoes = std::atoll(a.c_str() + 6);
        else if (a.rfind("-max_total_time=", 0) == 0)
            segundos = std::atof(a.c_str() + 16);
        else if (a.rfind("-seed=", 0) == 0)
            semente = std::strtoull(a.c_str() + 6, nullptr, 10);
        else if (a.rfind("-separador=", 0) == 0)
            g_separador = static_cast<uint8_t>(std::atoi(a.c_str() + 11));
        else if (a.rfind("-salvar=", 0) == 0)
            salvar = a.substr(8);
        else if (std::filesystem::is_directory(a)) {
            std::vector<std::string> arquivos;
            for (const auto &e : std::filesystem::directory_iterator(a))
                if (e.is_regular_file())
                    arquivos.push_back(e.path().string());
            // A directory is listed in no fixed order; sorting gives each seed a stable index,
            // without which the same -seed could pick other files. Subfolders are not entered.
            std::sort(arquivos.begin(), arquivos.end());
            for (const std::string &arquivo : arquivos)
                sementes.push_back(le(arquivo));
        } else
            sementes.push_back(le(a));
    }
    // Also reached when the folders given are empty; the modulo by sementes.size() below needs at
    // least one seed.
    if (sementes.empty()) {
        std::fprintf(stderr, "uso: driver_mutacao [-runs=N] [-max_total_time=S] [-seed=N] [-separador=BYTE] [-salvar=ARQ] "
                             "sementes ou pastas...\n");
        return 2;
    }
    // The seeds run unmutated first, each saved before the call, since a crash leaves no chance to
    // save it later.
    for (const Bytes &s : sementes) {
        if (!salvar.empty())
            grava(salvar, s);
        LLVMFuzzerTestOneInput(s.data(), s.size());
    }
    Mutador mutador(semente, sementes);
    // A second generator, seeded differently, picks the seed file, so the choice does not follow
    // the same number sequence as the mutations.
    std::mt19937_64 escolha(semente ^ 0x9E3779B97F4A7C15ull);
    const auto inicio = std::chrono::steady_clock::now();
    long long feitas = 0;
    for (;; ++feitas) {
        if (iteracoes >= 0 && feitas >= iteracoes)
            break;
        // The clock is read between inputs only, so a slow input may carry the run past its limit.
        const double passados = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
        if (iteracoes < 0 && passados >= segundos)
            break;
        const Bytes entrada = mutador.muta(sementes[escolha() % sementes.size()]);
        if (!salvar.empty())
            grava(salvar, entrada);
        LLVMFuzzerTestOneInput(entrada.data(), entrada.size());
    }
    // A timed run can be repeated by passing these two figures as -runs and -seed with the same
    // seed files and separator.
    std::printf("driver_mutacao: %lld entradas mutadas, semente %llu\n", feitas, static_cast<unsigned long long>(semente));
    return 0;
}
