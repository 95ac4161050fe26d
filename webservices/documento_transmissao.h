#pragma once

// The messages of one state's transmission of a capsule, and the transmission body, which
// carries the capsule itself and is built by hand rather than through the mapping.

#include "webservices/mensagens_webservice.h"

#include <QString>

#include <memory>

namespace tavir {

class TArquivoGerado;
class TConfiguracaoUF;

//! Holds the messages of one state's transmission.
class TDocumentoTransmissao
{
public:
    //! Creates the generated-file record (empty) and the four messages.
    TDocumentoTransmissao();
    ~TDocumentoTransmissao();

    //! The capsule's file: the generation folder followed by the capsule name and, when the
    //! record has one, "." and its extension.
    QString caminhoCapsula() const;

    //! The transmission body: "corpo" holding "protTransmissao" (the authorisation reply's),
    //! "arquivoBase64" (the capsule in Base64, lines of 76 characters joined by CR LF) and
    //! "md5Arquivo" (32 upper-case hexadecimal digits). The capsule is read once, in blocks;
    //! the result is the only copy of its Base64 text. Raises EInOutError when it cannot be read.
    QString GeraXMLDocumentoEnvio() const;

    //! The generated-file record of the capsule (owned).
    std::unique_ptr<TArquivoGerado> ArquivoGerado;
    //! The period's code.
    int Movimento = 0;
    std::unique_ptr<TCabecalhoXML> CabecalhoXML;
    std::unique_ptr<TDadosAutorizacaoXML> DadosAutorizacaoXML;
    std::unique_ptr<TRetornoAutorizacaoXML> RetornoAutorizacaoXML;
    std::unique_ptr<TRetornoTransmissaoXML> RetornoTransmissaoXML;
    //! The state's settings, set by the caller and not owned.
    TConfiguracaoUF *ConfiguracaoUF = nullptr;
};

} // namespace tavir
