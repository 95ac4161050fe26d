#include "platform/ui/aplicacao.h"

#include "platform/ui/dialogo_trabalho.h"

#include "platform/errors/errors.h"
#include "platform/ui/colunas_grade.h"
#include "platform/ui/dialogos.h"

#include <QLoggingCategory>
#include <QTableView>

namespace tavir {

namespace {

Q_LOGGING_CATEGORY(lcAplicacao, TAVIR_LOG_CATEGORY)

TAplicacao::TExcecaoEvent &manipulador()
{
    static TAplicacao::TExcecaoEvent m;
    return m;
}

TAplicacao::TMessageEvent &manipuladorMensagens()
{
    static TAplicacao::TMessageEvent m;
    return m;
}

// The events the message handler itself sends on its way (a close, a focus change) are not its
// messages: it sees each event once.
bool emMensagem = false;

// An error raised while the handler itself runs is shown plainly, never handed back to it.
bool emTratamento = false;

} // namespace

TAplicacao::TAplicacao(int &argc, char **argv) : QApplication(argc, argv)
{
    // Work on a worker thread shows its modal progress with "Cancelar".
    TDialogoTrabalho::instala();
}

bool TAplicacao::notify(QObject *receiver, QEvent *event)
{
    // Every grid shown reads its headers and values whole.
    if (event->type() == QEvent::Show)
        if (auto *grade = qobject_cast<QTableView *>(receiver))
            garanteColunasLegiveis(*grade);
    try {
        if (!emMensagem && manipuladorMensagens()) {
            bool tratada = false;
            emMensagem = true;
            try {
                manipuladorMensagens()(receiver, event, tratada);
            } catch (...) {
                emMensagem = false;
                throw;
            }
            emMensagem = false;
            if (tratada)
                return true;
        }
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        trataExcecao(receiver, e);
    } catch (...) {
        qCWarning(lcAplicacao) << "Erro desconhecido ao tratar o evento" << event->type();
        MessageBox(nullptr, QStringLiteral("Erro desconhecido."), QStringLiteral("Erro"), TIconeMensagem::Erro);
    }
    return false;
}

TAplicacao::TExcecaoEvent TAplicacao::setOnException(TExcecaoEvent pEvento)
{
    return std::exchange(manipulador(), std::move(pEvento));
}

TAplicacao::TMessageEvent TAplicacao::setOnMessage(TMessageEvent pEvento)
{
    return std::exchange(manipuladorMensagens(), std::move(pEvento));
}

void TAplicacao::trataExcecao(QObject *Sender, const std::exception &E)
{
    if (const auto *t = dynamic_cast<const TavirError *>(&E); t && !t->where().isEmpty())
        qCWarning(lcAplicacao).noquote() << t->message() << t->where();
    // A silent stop was asked for on purpose: nothing to show.
    if (dynamic_cast<const EAbort *>(&E))
        return;
    TExcecaoEvent m = manipulador();
    if (m && !emTratamento) {
        emTratamento = true;
        try {
            m(Sender, E);
        } catch (const std::exception &dentro) {
            emTratamento = false;
            MessageBox(nullptr, mensagemDaExcecao(dentro), QStringLiteral("Erro"), TIconeMensagem::Erro);
            return;
        }
        emTratamento = false;
        return;
    }
    MessageBox(nullptr, mensagemDaExcecao(E), QStringLiteral("Erro"), TIconeMensagem::Erro);
}

QString mensagemDaExcecao(const std::exception &E)
{
    if (const auto *t = dynamic_cast<const TavirError *>(&E))
        return t->message();
    return QString::fromUtf8(E.what());
}

} // namespace tavir
