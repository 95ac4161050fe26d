/*
 * Converts the fourteen argument texts to Windows-1252, hands them to the one export of a library
 * opened at run time, and turns its message back into a QString. GerarMidiaRuxEx goes through
 * carrega() itself, so a caller need not load first. A load failure is kept as text in m_erro and
 * raised as TavirError, while a failure inside the library comes back as its result and message.
 */
#include "platform/outside/midia_rux.h"

#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "platform/text/win1252.h"

#include <QByteArray>

#include <array>
#include <cstring>

namespace tavir {

QString TBibliotecaMidiaRux::caminhoPadrao()
{
    return AppPaths::installDir() + QStringLiteral("/RUX/libGerarMidiaRUX.so");
}

// Loads the library into a temporary object and finds its export, so a file that exists but cannot
// be loaded gives false. The temporary releases it again on return.
bool TBibliotecaMidiaRux::disponivel()
{
    TBibliotecaMidiaRux b;
    return b.carrega();
}

TBibliotecaMidiaRux::TBibliotecaMidiaRux(QString pCaminho)
    : m_caminho(pCaminho.isEmpty() ? caminhoPadrao() : std::move(pCaminho))
{
}

// m_funcao is set only when both steps succeed, so it doubles as the "ready" mark: later calls
// return at once, and after a failure the next call tries again.
bool TBibliotecaMidiaRux::carrega()
{
    if (m_funcao)
        return true;
    m_erro.clear();
    if (!m_biblioteca.load(m_caminho)) {
        m_erro = QStringLiteral("Não foi possível carregar a biblioteca de mídias RUX (") + m_caminho +
                 QStringLiteral("): ") + m_biblioteca.error() + QLatin1Char('.');
        return false;
    }
    m_funcao = reinterpret_cast<TFuncGerarMidiaRuxEx>(m_biblioteca.symbol("GerarMidiaRuxEx"));
    if (!m_funcao) {
        m_biblioteca.unload();
        m_erro = QStringLiteral("A biblioteca de mídias RUX (") + m_caminho +
                 QStringLiteral(") não oferece a função GerarMidiaRuxEx.");
        return false;
    }
    return true;
}

std::int32_t TBibliotecaMidiaRux::GerarMidiaRuxEx(const TArgumentosMidiaRux &a, QString &pMensagem)
{
    if (!carrega())
        throw TavirError(m_erro);
    // The array owns the converted bytes and must outlive the call, which gets bare pointers into
    // it. The order is that of the C signature.
    const std::array<QByteArray, 14> t = {
        text::toWin1252(a.ListaEntrada), text::toWin1252(a.ArquivoSaida), text::toWin1252(a.Texto1),
        text::toWin1252(a.Cliente),      text::toWin1252(a.Declaracao),   text::toWin1252(a.DeclaracaoLeiaute),
        text::toWin1252(a.Senha),        text::toWin1252(a.Texto2),       text::toWin1252(a.VersaoMaior),
        text::toWin1252(a.VersaoMenor),  text::toWin1252(a.Release),      text::toWin1252(a.UF),
        text::toWin1252(a.Texto3),       text::toWin1252(a.ChaveSoftware)};
    // One byte beyond the size given, so that a message of the full size still ends in NUL.
    std::array<char, kTamanhoMensagem + 1> mensagem{};
    const std::int32_t r = m_funcao(t[0].constData(), t[1].constData(), t[2].constData(), t[3].constData(),
                                    t[4].constData(), t[5].constData(), t[6].constData(), t[7].constData(),
                                    t[8].constData(), t[9].constData(), t[10].constData(), t[11].constData(),
                                    t[12].constData(), t[13].constData(), mensagem.data(), kTamanhoMensagem);
    // Puts the last NUL back should the call have written over it; strlen below relies on it.
    mensagem[kTamanhoMensagem] = '\0';
    pMensagem = text::fromWin1252(QByteArrayView(mensagem.data(), qsizetype(std::strlen(mensagem.data()))));
    return r;
}

} // namespace tavir
