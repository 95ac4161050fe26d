#pragma once

#include "platform/errors/errors.h"

#include <QString>

#include <functional>

namespace tavir {

class EArquivoDeOrigemNaoExiste : public TavirError
{
public:
    explicit EArquivoDeOrigemNaoExiste(const QString &caminho);
};

class EImpossivelCarregarArquivoVazioParaMemoriaException : public TavirError
{
public:
    explicit EImpossivelCarregarArquivoVazioParaMemoriaException(const QString &caminho);
};

class EImpossivelCarregarDadoVazioParaArquivoException : public TavirError
{
public:
    explicit EImpossivelCarregarDadoVazioParaArquivoException(const QString &caminho);
};

//! The digests a document is signed by.
enum class THashlAgorithm { haMD5 = 0, haSHA512 = 1 };

//! Moves a document between files and memory for the signer: a file as Windows-1252 text, a
//! file's digest, a text into a file. An owner may look at or veto each transfer.
class TCarregaDados
{
public:
    //! Before a transfer: the size may be changed, and `PodeContinuarCarga` set to false skips it.
    using TAntesDeCarregar = std::function<void(const QString &CaminhoArquivo, qint64 &Tamanho, bool &PodeContinuarCarga)>;
    using TDepoisDeCarregar = std::function<void(const QString &CaminhoArquivo, qint64 &Tamanho)>;

    TAntesDeCarregar AntesDeCarregarParaMem;
    TDepoisDeCarregar DepoisDeCarregarParaMem;
    TAntesDeCarregar AntesDeCarregarParaArq;
    TDepoisDeCarregar DepoisDeCarregarParaArq;

    //! The file's bytes as Windows-1252 text; a missing or empty file raises.
    void CarregaArquivoParaMemoria(const QString &CaminhoArquivo, QString &Dados) const;
    QString CarregaArquivoParaMemoria(const QString &CaminhoArquivo) const;
    //! The upper-case hexadecimal digest of the file's bytes, read as a stream (an empty file has
    //! the digest of empty input). `AcessoExclusivo` has no effect.
    void CarregaHashArquivoParaMemoria(const QString &CaminhoArquivo, THashlAgorithm HashAlgorithm, QString &RetornoHash,
                                       bool AcessoExclusivo = false) const;
    //! Writes the text in Windows-1252 into the file, replacing it whole; an empty text raises.
    void CarregaDadosParaArquivo(const QString &CaminhoArquivo, const QString &Dados) const;
};

} // namespace tavir
