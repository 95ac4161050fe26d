/*
 * Keeps encoded rows as one run of bytes addressed by offset, its older part in a temporary file
 * and its newest part in memory. Appending fills the memory part, which moves to the file as a
 * whole once it reaches a block. Reading picks the side by comparing the offset with m_gravados,
 * the border between the two.
 */
#include "reports/books/armazem_linhas.h"

#include "platform/paths/app_paths.h"
#include "reports/engine/relatorio.h"

#include <QTemporaryFile>

namespace tavir {

namespace {
//! Appended rows are written in blocks of this size.
constexpr qsizetype kBloco = 1 << 20;

[[noreturn]] void falha(const QTemporaryFile *pArquivo)
{
    throw ERelatorio(QStringLiteral("Não foi possível usar o arquivo temporário das linhas do livro: %1")
                         .arg(pArquivo ? pArquivo->errorString() : QString()));
}
} // namespace

TArquivoLinhas::TArquivoLinhas() = default;
TArquivoLinhas::~TArquivoLinhas() = default;

qint64 TArquivoLinhas::grava(const QByteArray &pDados)
{
    // With 1,048,600 bytes written and 40 pending, the next row starts at 1,048,640.
    const qint64 p = m_gravados + m_pendente.size();
    m_pendente.append(pDados);
    if (m_pendente.size() >= kBloco)
        descarrega();
    return p;
}

void TArquivoLinhas::descarrega()
{
    if (m_pendente.isEmpty())
        return;
    if (!m_arquivo) {
        // In the user's private scratch folder, removed when the book is done.
        m_arquivo = std::make_unique<QTemporaryFile>(AppPaths::privateScratchDir() + QStringLiteral("/linhas-XXXXXX"));
        if (!m_arquivo->open())
            falha(m_arquivo.get());
    }
    // The seek is needed because reads move the same file position.
    if (!m_arquivo->seek(m_gravados) || m_arquivo->write(m_pendente) != m_pendente.size())
        falha(m_arquivo.get());
    m_gravados += m_pendente.size();
    m_pendente.clear();
}

void TArquivoLinhas::le(qint64 pPosicao, qint32 pTamanho, QByteArray &pDados)
{
    pDados.resize(pTamanho);
    // Flushes move whole rows, so a row lies entirely on one side.
    if (pPosicao >= m_gravados) {
        std::memcpy(pDados.data(), m_pendente.constData() + (pPosicao - m_gravados), size_t(pTamanho));
        return;
    }
    if (!m_arquivo->seek(pPosicao) || m_arquivo->read(pDados.data(), pTamanho) != pTamanho)
        falha(m_arquivo.get());
}

void TArquivoLinhas::limpa()
{
    m_pendente.clear();
    m_gravados = 0;
    if (m_arquivo)
        m_arquivo->resize(0);
}

} // namespace tavir
