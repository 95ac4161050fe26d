#pragma once

// The optional export "_acompanhamento" of the program's outside libraries (libKestrelWS,
// libKestrelGNRE): it sets, for the calls that follow until the library is released, a function
// told the bytes sent and received (totals 0 while unknown) several times a second, whose non-zero
// return gives the transfer up (the call then answers its failure reply with code 989).

extern "C" {
typedef int (*TFuncaoAcompanhamento)(void *contexto, long long enviados, long long totalEnvio, long long recebidos,
                                     long long totalRecebido);
typedef void (*TExportAcompanhamento)(TFuncaoAcompanhamento funcao, void *contexto);
}

namespace kestrel {
//! The code of a transfer given up by the caller's function.
constexpr int kCodigoCancelado = 989;
} // namespace kestrel
