#pragma once

#include "platform/outside/shared_library.h"

#include <QString>

#include <cstdint>

// The RUX media library: RUX/libGerarMidiaRUX.so in the installation folder, loaded on use by its
// absolute path. Its one export, with C linkage:
//
//   int32_t GerarMidiaRuxEx(const char *entrada, const char *saida, const char *texto1,
//                           const char *cliente, const char *declaracao, const char *leiaute,
//                           const char *senha, const char *texto2, const char *versaoMaior,
//                           const char *versaoMenor, const char *release, const char *uf,
//                           const char *texto3, const char *chaveSoftware, char *mensagem,
//                           int32_t tamanhoMensagem);
//
// Every text is NUL-terminated Windows-1252. The result 1 means failure, with a NUL-terminated
// message of at most tamanhoMensagem bytes in `mensagem`; any other result means the medium was
// written.

namespace tavir {

extern "C" {
using TFuncGerarMidiaRuxEx = std::int32_t (*)(const char *, const char *, const char *, const char *, const char *,
                                              const char *, const char *, const char *, const char *, const char *,
                                              const char *, const char *, const char *, const char *, char *,
                                              std::int32_t);
}

//! The sixteen arguments of GerarMidiaRuxEx but the message buffer and its size, in order.
struct TArgumentosMidiaRux
{
    QString ListaEntrada;
    QString ArquivoSaida;
    QString Texto1;
    QString Cliente;
    QString Declaracao;
    QString DeclaracaoLeiaute;
    QString Senha;
    QString Texto2;
    QString VersaoMaior;
    QString VersaoMenor;
    QString Release;
    QString UF;
    QString Texto3;
    QString ChaveSoftware;
};

//! The library, loaded on first use and kept until the object goes.
class TBibliotecaMidiaRux
{
public:
    //! The message buffer's size as passed (the buffer itself holds one byte more).
    static constexpr std::int32_t kTamanhoMensagem = 2048;

    //! The installation's library: "RUX/libGerarMidiaRUX.so" under the installation folder.
    static QString caminhoPadrao();
    //! True when the installation's library file is there.
    static bool disponivel();

    //! A library at that absolute path (the installation's when empty).
    explicit TBibliotecaMidiaRux(QString pCaminho = {});

    //! Loads the library and finds its export; false with the reason in erro() when the path is
    //! not absolute, the file is missing or cannot be loaded, or the export is missing.
    bool carrega();
    const QString &erro() const noexcept { return m_erro; }
    const QString &caminho() const noexcept { return m_caminho; }

    //! Calls GerarMidiaRuxEx (loading the library first); the library's result, with its message
    //! in pMensagem. Raises TavirError with erro() when the library cannot be used.
    std::int32_t GerarMidiaRuxEx(const TArgumentosMidiaRux &pArgumentos, QString &pMensagem);

private:
    QString m_caminho;
    QString m_erro;
    SharedLibrary m_biblioteca;
    TFuncGerarMidiaRuxEx m_funcao = nullptr;
};

} // namespace tavir
