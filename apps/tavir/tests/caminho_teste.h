#pragma once

// What the roads of a user on the real main window share: the pictures of each step, the answers
// to the boxes, the step that runs once its form is the active modal window, the user's clicks
// and typing, the main window's show and the items of its menu screens.

#include "database/datamodules/configuracao_uf.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/dm_consulta.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "forms/framework/frm_gen_form_menu.h"
#include "maintenance/copia_seguranca.h"
#include "periods/substituicao_movimento.h"
#include "platform/ui/editores_dados.h"
#include "platform/ui/ribbon.h"
#include "platform/ui/dialogos.h"
#include "periods/ui/frm_contribuinte.h"
#include "platform/errors/errors.h"
#include "shell/frm_principal.h"
#include "tools/testsupport/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <unistd.h>
#include <utility>
#include <vector>

namespace tavir::test::caminho {

// The X server's view of the windows as a window manager keeps it (read with xprop, xwininfo and
// xdotool): which window is active, their stacking order, whose process each is.
namespace janelasX {

//! A window manager runs beside the road (the road then checks what it shows).
inline bool comGerenciador() { return qEnvironmentVariableIsSet("TAVIR_GERENCIADOR_JANELAS"); }

//! A program's standard output; empty when it failed.
inline QString executa(const QString &programa, const QStringList &argumentos)
{
    QProcess p;
    p.start(programa, argumentos);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

//! The window ids ("0x…") a property's text names, in its order.
inline QList<quint64> ids(const QString &texto)
{
    QList<quint64> r;
    static const QRegularExpression hexa(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = hexa.globalMatch(texto.section(QLatin1Char('#'), 1)); it.hasNext();)
        r << it.next().captured().toULongLong(nullptr, 16);
    return r;
}

inline quint64 ativa()
{
    return ids(executa(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")})).value(0);
}

//! The managed windows from the bottom to the top.
inline QList<quint64> pilha()
{
    return ids(executa(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}));
}

inline qint64 pid(quint64 id)
{
    const QString t = executa(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id), QStringLiteral("_NET_WM_PID")});
    return t.section(QLatin1Char('='), 1).trimmed().toLongLong();
}

//! The window a window is transient for (WM_TRANSIENT_FOR); 0 when none.
inline quint64 transienteDe(quint64 id)
{
    return ids(executa(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(id), QStringLiteral("WM_TRANSIENT_FOR")})).value(0);
}

//! The window's place on the screen (its inside, without the frame).
inline QRect geometria(quint64 id)
{
    const QString t = executa(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(id)});
    const auto campo = [&t](const char *nome) {
        const QRegularExpression re(QLatin1String(nome) + QStringLiteral(":\\s*(-?\\d+)"));
        return re.match(t).captured(1).toInt();
    };
    return QRect(campo("Absolute upper-left X"), campo("Absolute upper-left Y"), campo("Width"), campo("Height"));
}

//! The visible windows whose whole title is `titulo`.
inline QList<quint64> procura(const QString &titulo)
{
    QList<quint64> r;
    const QString t = executa(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                                          QLatin1Char('^') + QRegularExpression::escape(titulo) + QLatin1Char('$')});
    for (const QString &l : t.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        r << l.trimmed().toULongLong();
    return r;
}

//! Empty when `id` is the active window and above every other window of the processes `pids`;
//! else what the window manager shows instead.
inline QString naFrente(quint64 id, const QList<qint64> &pids)
{
    const quint64 a = ativa();
    const QList<quint64> p = pilha();
    QString r;
    if (a != id)
        r += QStringLiteral("the active window is 0x%1, not 0x%2; ").arg(a, 0, 16).arg(id, 0, 16);
    const qsizetype onde = p.indexOf(id);
    if (onde < 0)
        return r + QStringLiteral("0x%1 is not managed").arg(id, 0, 16);
    for (qsizetype i = onde + 1; i < p.size(); ++i)
        if (pids.contains(pid(p[i])))
            r += QStringLiteral("0x%1 (process %2) lies above 0x%3; ").arg(p[i], 0, 16).arg(pid(p[i])).arg(id, 0, 16);
    return r;
}

//! naFrente once the window manager has settled (up to 3 s of the clock, however slow the machine).
inline QString esperaNaFrente(quint64 id, const QList<qint64> &pids)
{
    QElapsedTimer relogio;
    relogio.start();
    QString r;
    do {
        r = naFrente(id, pids);
        if (r.isEmpty())
            return r;
        QTest::qWait(100);
    } while (relogio.elapsed() < 3000);
    return r;
}

//! The user's keys and clicks through the X server (as typed: to the window with the focus).
inline void xdotool(const QStringList &argumentos) { executa(QStringLiteral("xdotool"), argumentos); }

} // namespace janelasX

//! The PNG quality of the road's pictures: zlib's fastest level (Qt maps 100 - quality onto 0–9).
constexpr int kQualidadeCaptura = 80;

// The pictures of a road, numbered in the order they were taken: <prefix>_NN_<name>.png.
class Capturas
{
public:
    Capturas(const QString &pasta, const QString &prefixo) : m_pasta(pasta), m_prefixo(prefixo) {}
    //! The whole screen as the user sees it; the file's name.
    QString tira(const QString &nome)
    {
        QApplication::processEvents();
        const QString arquivo =
            QDir(m_pasta).filePath(QStringLiteral("%1_%2_%3.png").arg(m_prefixo).arg(++m_n, 2, 10, QLatin1Char('0')).arg(nome));
        QScreen *tela = QGuiApplication::primaryScreen();
        // A light compression: the same pixels, a fraction of the time a full one takes.
        const bool gravou = tela && tela->grabWindow(0).save(arquivo, "PNG", kQualidadeCaptura);
        EXPECT_TRUE(gravou) << arquivo.toStdString();
        if (gravou)
            arquivos << arquivo;
        return arquivo;
    }
    //! The numbered name of a picture made otherwise (a rendered page).
    QString proxima(const QString &nome)
    {
        const QString arquivo =
            QDir(m_pasta).filePath(QStringLiteral("%1_%2_%3.png").arg(m_prefixo).arg(++m_n, 2, 10, QLatin1Char('0')).arg(nome));
        arquivos << arquivo;
        return arquivo;
    }
    QStringList arquivos;

private:
    QString m_pasta, m_prefixo;
    int m_n = 0;
};

// Answers every message box shown, as the user would, after a picture of it: the rules' answer
// for a text that starts with theirs (or, in Trecho, holds theirs), else yes (or OK).
class Respondedor : public QObject
{
public:
    //! How a rule meets a box: Inicio, the box's text starts with the rule's and a box shown over a
    //! wait window counts too; Trecho, the text holds the rule's and only the active modal window counts.
    enum class Modo { Inicio, Trecho };

    explicit Respondedor(Capturas &c, Modo pModo = Modo::Inicio) : m_capturas(c), m_modo(pModo)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { olha(); });
        m_timer.start(50);
    }
    //! Texts of the boxes answered, "title: text", in order.
    QStringList caixas;
    //! (text, yes) pairs; the first that meets the box's text answers.
    std::vector<std::pair<QString, bool>> regras;
    //! Boxes checked in front under the window manager.
    int caixasConferidas = 0;

private:
    static bool respondida(const QMessageBox *c) { return c->property("caminhoRespondida").toBool(); }

    void olha()
    {
        // The box the user sees: the active modal window, or one shown over a wait window.
        auto *caixa = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (m_modo == Modo::Inicio && (!caixa || !caixa->isVisible()))
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *c = qobject_cast<QMessageBox *>(w); c && c->isVisible() && !respondida(c))
                    caixa = c;
        // A box answered but still in view a while later (the click came before the box could
        // take it, on a loaded machine): its button is pressed again.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *c = qobject_cast<QMessageBox *>(w); c && c->isVisible() && respondida(c)) {
                auto *b = qobject_cast<QAbstractButton *>(c->property("caminhoBotao").value<QObject *>());
                if (b && c->property("caminhoQuando").toLongLong() + 1500 < QDateTime::currentMSecsSinceEpoch()) {
                    c->setProperty("caminhoQuando", QDateTime::currentMSecsSinceEpoch());
                    b->click();
                }
            }
        // A box is marked once answered: a new box may take the address of one already gone.
        if (!caixa || respondida(caixa) || !caixa->isVisible())
            return;
        caixa->setProperty("caminhoRespondida", true);
        const QString texto = caixa->text();
        caixas << caixa->windowTitle() + QStringLiteral(": ") + texto;
        bool sim = true;
        for (const auto &[trecho, resposta] : regras)
            if (m_modo == Modo::Trecho ? texto.contains(trecho) : texto.startsWith(trecho)) {
                sim = resposta;
                break;
            }
        m_capturas.tira(QStringLiteral("caixa"));
        // Under a window manager every box is the active window, above every other window of the program.
        if (janelasX::comGerenciador()) {
            const QString naFrente = janelasX::esperaNaFrente(quint64(caixa->winId()), {qint64(::getpid())});
            EXPECT_TRUE(naFrente.isEmpty()) << texto.toStdString() << ": " << naFrente.toStdString();
            if (!naFrente.isEmpty())
                m_capturas.tira(QStringLiteral("caixa_escondida"));
            ++caixasConferidas;
        }
        QAbstractButton *escolhido = nullptr;
        // "No" is the no of a box that also offers "Cancel".
        if (!sim)
            for (QAbstractButton *b : caixa->buttons())
                if (caixa->buttonRole(b) == QMessageBox::NoRole && !escolhido)
                    escolhido = b;
        for (QAbstractButton *b : caixa->buttons()) {
            if (escolhido)
                break;
            const QMessageBox::ButtonRole papel = caixa->buttonRole(b);
            const bool positivo = papel == QMessageBox::YesRole || papel == QMessageBox::AcceptRole;
            if (positivo == sim) {
                escolhido = b;
                break;
            }
        }
        if (!escolhido && !caixa->buttons().isEmpty())
            escolhido = caixa->buttons().first();
        if (escolhido) {
            caixa->setProperty("caminhoBotao", QVariant::fromValue<QObject *>(escolhido));
            caixa->setProperty("caminhoQuando", QDateTime::currentMSecsSinceEpoch());
            QTest::mouseClick(escolhido, Qt::LeftButton);
        }
    }

    Capturas &m_capturas;
    Modo m_modo;
    QTimer m_timer;
};

// Runs pPasso once a window of type T is the active modal window (the form a button opened); with
// pEntrada, once it is also the window that takes the user's input (no wait window above it).
// With pPronto, only once the form says it is ready (a preview that has prepared its report: the
// step must not run inside the preparation's own turns of the event loop).
template <class T>
void quandoAbrir(const std::function<void(T &)> &pPasso, bool pEntrada = false, const std::function<bool(T &)> &pPronto = {})
{
    auto *timer = new QTimer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer, pPasso, pEntrada, pPronto] {
        auto *form = dynamic_cast<T *>(QApplication::activeModalWidget());
        if (!form || !form->isVisible() || (pPronto && !pPronto(*form)))
            return;
        // A preview is in view while its report is prepared: the user acts once it shows the pages.
        if constexpr (requires(T &f) { f.Preparando(); })
            if (form->Preparando())
                return;
        timer->stop();
        timer->deleteLater();
        // The form finishes showing (what its first show defers) before the user acts.
        QTest::qWait(300);
        if (pEntrada) {
            EXPECT_TRUE(QTest::qWaitFor([form] { return QApplication::activeModalWidget() == form; }, 10000))
                << form->metaObject()->className() << " takes the user's input";
        }
        pPasso(*form);
    });
    timer->start();
}

// quandoAbrir once the form also takes the user's input.
template <class T>
void quandoAbrirComEntrada(const std::function<void(T &)> &pPasso)
{
    quandoAbrir<T>(pPasso, true);
}

// A user's click on the button that shows the action (or the action itself when none shows it).
inline void clica(QAction *a)
{
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled()) << a->text().toStdString();
    for (QObject *o : a->associatedObjects())
        if (auto *b = qobject_cast<QAbstractButton *>(o); b && b->isVisible()) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
    a->trigger();
}

// Types into a widget as the user does, key by key with the character's text, accents included.
inline void teclas(QWidget *w, const QString &texto)
{
    for (QChar c : texto) {
        QKeyEvent aperta(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &aperta);
        QKeyEvent solta(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &solta);
    }
}

// Types into an editor as the user does: the old text selected and replaced.
inline void digita(QLineEdit *e, const QString &texto)
{
    ASSERT_NE(e, nullptr);
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    teclas(e, texto);
}

// The database module's messages and questions in the program's own boxes, as the program sets them.
inline void perguntaPorCaixas(TDM &pDm)
{
    pDm.OnMensagem = [](TTipoMensagem, const QString &texto) {
        MessageBox(nullptr, texto, QStringLiteral("Mensagem"), TIconeMensagem::Informacao);
    };
    pDm.OnPergunta = [](const QString &pergunta) { return Pergunta(nullptr, pergunta, QStringLiteral("Confirmação")); };
}

// Each state's mechanisms (GNRE, delivery, identification) read from the installation's state
// settings, as the program sets them at its start.
inline void ligaMecanismosDasUFs(TDM &pDm, TDMConsultasPesquisa &pConsultas)
{
    pConsultas.MecanismoGNREUF = [&pDm](const QString &pUf) { return mecanismoIdentificacaoGNRE(pDm.Pastas(), pUf); };
    pDm.MecanismoTransmissaoUF = [&pDm](const QString &pUf) { return mecanismoTransmissao(pDm.Pastas(), pUf); };
    TfrmContribuinte::MecanismoIdentificacao() = [&pDm](const QString &pUf) {
        try {
            return mecanismoIdentificacao(pDm.Pastas(), pUf);
        } catch (const TavirError &) {
            return QStringLiteral("N");
        }
    };
}

// Shows the main window at the road's size; true once its first show has finished.
inline bool mostraPrincipal(TFrmPrincipal &pPrincipal)
{
    bool mostrada = false;
    const QMetaObject::Connection c =
        QObject::connect(&pPrincipal, &TFrmPrincipal::primeiraExibicaoConcluida, [&mostrada] { mostrada = true; });
    pPrincipal.resize(1400, 860);
    pPrincipal.show();
    const bool r = QTest::qWaitFor([&] { return mostrada; }, 30000);
    QObject::disconnect(c);
    return r;
}

// An item of the menu screen that shows, found by the state it opens.
struct ItemMenu
{
    TListaMenu *lista = nullptr;
    int indice = -1;

    //! The user's click on the item.
    void clica() const
    {
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualItemRect(lista->QListWidget::item(indice)).center());
    }
};

inline ItemMenu itemDoMenu(QWidget &pJanela, int pEstado)
{
    ItemMenu r;
    for (TListaMenu *l : pJanela.findChildren<TListaMenu *>())
        for (int i = 0; l->isVisible() && i < l->count(); ++i)
            if (l->item(i)->IndiceEstado == pEstado) {
                r.lista = l;
                r.indice = i;
            }
    return r;
}

// The lines of a record file, split into fields (field n of "|id|a|b|" at index n).
inline QList<QStringList> registros(const QString &arquivo)
{
    QFile f(arquivo);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QStringList> out;
    for (const QByteArray &l : f.readAll().split('\n'))
        if (!l.trimmed().isEmpty())
            out << QString::fromLatin1(l.trimmed()).split(QLatin1Char('|'));
    return out;
}

//! Types the taxpayer of a record file (its 0000 and 0005 fields) into the register's "Dados" and
//! "Responsáveis" tabs of a new entry, leaving a picture of each.
inline void digitaContribuinte(TfrmContribuinte &f, const QStringList &r0000, const QStringList &r0005, const QString &ie,
                               Capturas &capturas)
{
    clica(f.NavItemNovo);
    f.PgcPage->setCurrentWidget(f.TshDados);
    digita(f.edtNOME_EMPR, r0000.value(5));
    digita(f.edtCNPJ, r0000.value(6));
    digita(f.edtUF, r0000.value(7));
    digita(f.edtIE, ie);
    digita(f.edtCOD_MUN, r0000.value(9));
    digita(f.edtENDE, r0005.value(6));
    digita(f.edtNUM, r0005.value(7));
    digita(f.edtBAIRRO, r0005.value(9));
    digita(f.edtCEP, r0005.value(5));
    digita(f.edtFONE, r0005.value(12));
    capturas.tira(QStringLiteral("cadastro_dados"));
    f.PgcPage->setCurrentWidget(f.TshResponsaveis);
    digita(f.edtNOME_RESP, r0005.value(2));
    digita(f.edtCPF_RESP, r0005.value(4));
    digita(f.edtCOD_ASSIN, r0005.value(3));
    capturas.tira(QStringLiteral("cadastro_responsavel"));
}

//! Clicks the ribbon's tab of that caption; false when there is none.
inline bool abreAba(TFrmPrincipal &pPrincipal, const QString &pNome)
{
    auto *abas = pPrincipal.dxRibbon->findChild<QTabBar *>();
    if (!abas)
        return false;
    for (int i = 0; i < abas->count(); ++i)
        if (abas->tabText(i).remove(QLatin1Char('&')) == pNome) {
            QTest::mouseClick(abas, Qt::LeftButton, {}, abas->tabRect(i).center());
            QTest::qWait(200);
            return true;
        }
    return false;
}

//! The folders of a road's program: the given installation, and data and lock folders of its own
//! in the test's folder (made here).
inline TPastasPrograma pastasDoCaminho(const QString &pInstalacao)
{
    TPastasPrograma pastas;
    pastas.instalacao = pInstalacao;
    pastas.dados = tempDir() + QStringLiteral("/dados");
    pastas.pastaTrava = tempDir() + QStringLiteral("/trava");
    QDir().mkpath(pastas.dados);
    QDir().mkpath(pastas.pastaTrava);
    return pastas;
}

//! The program started over its folders as its main does: the data module (the database made on
//! its question), then the query, lookup and backup modules, then the main window shown.
class ProgramaIniciado
{
public:
    explicit ProgramaIniciado(const TPastasPrograma &pPastas) : dm(controle, pPastas) { perguntaPorCaixas(dm); }
    ~ProgramaIniciado()
    {
        if (copiaSeguranca)
            TDMCopiaSeguranca::defineInstancia(nullptr);
    }
    ProgramaIniciado(const ProgramaIniciado &) = delete;
    ProgramaIniciado &operator=(const ProgramaIniciado &) = delete;

    //! The database and the modules; false when the data module would not start.
    bool criaModulos()
    {
        if (!dm.DataModuleCreate())
            return false;
        moduloConsulta.emplace(dm);
        TSubstituicaoMovimento(dm).retomaPendencias();
        combos.emplace(&dm);
        combos->DataModuleCreate();
        copiaSeguranca.emplace(dm);
        TDMCopiaSeguranca::defineInstancia(&*copiaSeguranca);
        return true;
    }
    //! The main window with the lookup lists (and the states' mechanisms when asked), shown.
    bool mostraJanela(bool pMecanismosDasUFs)
    {
        principal.emplace(dm);
        principal->ColecaoFormularios().SetDMFiltro(&*combos);
        consultas.emplace(dm);
        if (pMecanismosDasUFs)
            ligaMecanismosDasUFs(dm, *consultas);
        return mostraPrincipal(*principal);
    }

    TDMControleBaseDados controle;
    TDM dm;
    std::optional<TDMConsulta> moduloConsulta;
    std::optional<TDMCombos> combos;
    std::optional<TDMCopiaSeguranca> copiaSeguranca;
    std::optional<TFrmPrincipal> principal;
    std::optional<TDMConsultasPesquisa> consultas;
};

} // namespace tavir::test::caminho
