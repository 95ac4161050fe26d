/*
 * Keeps one shared wait window up during long work and offers two small choosers. ShowMsgEspera
 * creates or updates the window held in g_espera, a timer moves its dots, and HideMsgEspera frees
 * it. An event filter on the application lists the other windows that open meanwhile and hides the
 * wait until they are gone. Cancelling sets a flag in the data module given to setDM and stops
 * nothing by itself. Apart from the wait, one dialog asks whether to keep or overwrite entries,
 * and an input combo returns the key or text of a picked line, for instance from the list of
 * states built at the end.
 */
#include "forms/framework/msg_espera.h"

#include "database/datamodules/dm.h"
#include "util/fiscal_codes.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavir {

namespace {
// Not null means the wait is asked for, even while it is hidden under another window.
TfrmMsgEsperaContextoValidacao *g_espera = nullptr;
// Not owned; while it is null the cancel button does nothing.
TDM *g_dm = nullptr;
const QString kMensagemPadrao = QStringLiteral("Atualizando informações do movimento");

// The one rule of the wait: a box, question or window the program shows while the wait is up
// comes above it and takes the input, because the wait (kept on top) hides until the last such
// window is gone; so does another program's window the program waits for (the signer's).
class VigiaDaEspera : public QObject
{
public:
    static VigiaDaEspera &instancia()
    {
        // Created on first use and never deleted, so the filter is installed once. The application
        // object must exist by then.
        static VigiaDaEspera *v = [] {
            auto *novo = new VigiaDaEspera;
            qApp->installEventFilter(novo);
            return novo;
        }();
        return *v;
    }

    bool afastada() const { return m_outroPrograma || !m_janelas.isEmpty(); }

    void outroPrograma(bool pAfasta)
    {
        // Another program's window sends no Qt events here, so this flag stands in for it. A call
        // with true needs a later one with false, or the wait stays hidden.
        m_outroPrograma = pAfasta;
        reavalia();
    }

    //! The wait asked for (again): shown only when nothing stands above it.
    void reavalia()
    {
        // Windows that were destroyed leave a null pointer and go together with the hidden ones.
        // This runs before the test of g_espera, so the list is tidied even when no wait is up.
        m_janelas.removeIf([](const QPointer<QWidget> &w) { return !w || !w->isVisible(); });
        if (!g_espera)
            return;
        if (afastada()) {
            if (g_espera->isVisible())
                g_espera->hide();
        } else if (!g_espera->isVisible()) {
            // The Show event this sends passes through the filter as well, which skips the wait
            // itself; otherwise the wait would list itself as a window above it.
            g_espera->show();
        }
    }

    // Leaves m_outroPrograma alone: a new wait asked for while the other program is still in front
    // stays hidden.
    void esquece() { m_janelas.clear(); }

protected:
    bool eventFilter(QObject *pObjeto, QEvent *pEvento) override
    {
        const QEvent::Type t = pEvento->type();
        // The filter sees all events of the application's main thread, so the cheap test on the
        // type comes first. It answers false throughout, which lets the event go on to its
        // receiver.
        if (t != QEvent::Show && t != QEvent::Hide)
            return false;
        auto *w = qobject_cast<QWidget *>(pObjeto);
        // Windows opened while no wait was asked for are not listed. A main window that was
        // already there therefore does not keep the wait hidden.
        if (!w || !w->isWindow() || !g_espera || w == g_espera)
            return false;
        const Qt::WindowType tipo = w->windowType();
        // Menus, open combo lists and hints come and go without asking for an answer, so they do
        // not push the wait aside.
        if (tipo == Qt::Popup || tipo == Qt::ToolTip || tipo == Qt::SplashScreen || tipo == Qt::Desktop)
            return false;
        if (t == QEvent::Show) {
            if (!m_janelas.contains(w))
                m_janelas.append(w);
            // Qt marks a widget visible before it sends the Show event, so the tidying in reavalia
            // keeps the window just added.
            reavalia();
        } else {
            // After the window is gone, so that the wait does not come back between two boxes.
            QTimer::singleShot(0, this, [this] { reavalia(); });
        }
        return false;
    }

private:
    QList<QPointer<QWidget>> m_janelas;
    bool m_outroPrograma = false;
};

} // namespace

TfrmMsgEsperaContextoValidacao::TfrmMsgEsperaContextoValidacao()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      Label1(new QLabel(kMensagemPadrao, this)), BtnCancelar(new QPushButton(QStringLiteral("Cancelar"), this))
{
    setWindowTitle(QStringLiteral("Aguarde"));
    QFont f(QStringLiteral("Tahoma"));
    f.setBold(true);
    f.setPixelSize(13);
    Label1->setFont(f);
    Label1->setGeometry(10, 10, 393, 24);
    BtnCancelar->setGeometry(166, 45, 80, 25);
    Timer1.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, &TfrmMsgEsperaContextoValidacao::Timer1Timer);
    connect(BtnCancelar, &QPushButton::clicked, this, &TfrmMsgEsperaContextoValidacao::BtnCancelarClick);
}

void TfrmMsgEsperaContextoValidacao::ShowMsgEspera(const QString &Mensagem, bool ExibeCancelar)
{
    if (!g_espera)
        g_espera = new TfrmMsgEsperaContextoValidacao;
    // The button spans 45 to 70 pixels from the top, so the tall form leaves 35 below it and the
    // short one holds the label alone.
    g_espera->setFixedSize(413, ExibeCancelar ? 105 : 70);
    g_espera->BtnCancelar->setEnabled(ExibeCancelar);
    g_espera->BtnCancelar->setVisible(ExibeCancelar);
    g_espera->Label1->setText(Mensagem.isEmpty() ? kMensagemPadrao : Mensagem);
    g_espera->Timer1.start();
    VigiaDaEspera::instancia().reavalia();
    // Lets the window paint before the caller goes on with work that blocks the event loop. Other
    // waiting events run here too, so the caller must be ready for them.
    QCoreApplication::processEvents();
}

void TfrmMsgEsperaContextoValidacao::HideMsgEspera()
{
    if (!g_espera)
        return;
    TfrmMsgEsperaContextoValidacao *w = g_espera;
    // Cleared before the window closes: the filter and a delayed reavalia then find no wait and
    // cannot show the dying window again.
    g_espera = nullptr;
    VigiaDaEspera::instancia().esquece();
    w->Timer1.stop();
    w->close();
    delete w;
}

TfrmMsgEsperaContextoValidacao *TfrmMsgEsperaContextoValidacao::Instancia() { return g_espera; }

void TfrmMsgEsperaContextoValidacao::setDM(TDM *pDM) { g_dm = pDM; }

void TfrmMsgEsperaContextoValidacao::AfastaParaOutroPrograma(bool pAfasta) { VigiaDaEspera::instancia().outroPrograma(pAfasta); }

// With no wait asked for the answer is false, even if the other program's flag is still set.
bool TfrmMsgEsperaContextoValidacao::Afastada() { return g_espera && VigiaDaEspera::instancia().afastada(); }

void TfrmMsgEsperaContextoValidacao::Timer1Timer()
{
    QString t = Label1->text() + QLatin1Char('.');
    // The text gains one dot a tick up to three; the fourth makes "....", which is cut off whole.
    // At 100 ms a tick the cycle takes 400 ms. A message that already ends in "..." loses its dots
    // on the first tick.
    if (t.contains(QLatin1String("....")))
        t.chop(4);
    Label1->setText(t);
    QCoreApplication::processEvents();
}

void TfrmMsgEsperaContextoValidacao::BtnCancelarClick()
{
    if (g_dm)
        g_dm->CancelarOperacaoGNRE = true;
}

TfrmMsgGravarLancamentos::TfrmMsgGravarLancamentos(QWidget *pPai)
    : QDialog(pPai, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      btnConfirmar(new QPushButton(QStringLiteral("&Confirmar"), this)), btnCancelar(new QPushButton(QStringLiteral("C&ancelar"), this))
{
    setWindowTitle(QStringLiteral("Gravar Lançamentos"));
    setStyleSheet(QStringLiteral("QDialog { background: #cde7fe }"));
    auto *l = new QVBoxLayout(this);
    for (const QString &t : {QStringLiteral("Gravar mantendo lançamentos dos documentos coincidentes previamente registrados."),
                             QStringLiteral("Gravar sobrescrevendo lançamentos dos documentos coincidentes previamente registrados.")}) {
        auto *r = new QRadioButton(t, this);
        QFont f = r->font();
        f.setBold(true);
        r->setFont(f);
        // The position here is the value ItemSelecionado later takes, so the order of the two
        // texts must not change. Radio buttons with the same parent exclude each other without a
        // button group.
        RgLancamentos.push_back(r);
        l->addWidget(r);
        connect(r, &QRadioButton::clicked, this, &TfrmMsgGravarLancamentos::atualizaConfirmar);
    }
    auto *botoes = new QHBoxLayout;
    botoes->addWidget(btnConfirmar);
    botoes->addWidget(btnCancelar);
    l->addLayout(botoes);
    connect(btnConfirmar, &QPushButton::clicked, this, &TfrmMsgGravarLancamentos::btnConfirmarClick);
    connect(btnCancelar, &QPushButton::clicked, this, &TfrmMsgGravarLancamentos::btnCancelarClick);
    atualizaConfirmar();
}

void TfrmMsgGravarLancamentos::atualizaConfirmar()
{
    bool algum = false;
    for (QRadioButton *r : RgLancamentos)
        algum = algum || r->isChecked();
    btnConfirmar->setEnabled(algum);
}

void TfrmMsgGravarLancamentos::btnConfirmarClick()
{
    for (size_t i = 0; i < RgLancamentos.size(); ++i)
        if (RgLancamentos[i]->isChecked())
            ItemSelecionado = static_cast<int>(i);
    // close() ends the dialog as rejected for both buttons, so a caller must read ItemSelecionado
    // and not the result of exec().
    close();
}

void TfrmMsgGravarLancamentos::btnCancelarClick()
{
    for (QRadioButton *r : RgLancamentos) {
        // Qt does not let the checked button of an exclusive set be unchecked, so exclusivity is
        // lifted for the moment of clearing.
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
    ItemSelecionado = -1;
    // setChecked does not emit clicked, so the confirm button has to be updated by hand.
    atualizaConfirmar();
    close();
}

QString TInputCombo::ExecutaTela(const QString &ACaption, const QString &APrompt)
{
    QDialog d(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
    d.setWindowTitle(ACaption);
    const QFontMetrics fm(d.font());
    // The average width of the 52 letters. Positions are given in quarters of it across and
    // eighths of the font height down, rounded to the nearest pixel: with w = 7, hu(50) is 352 / 4
    // = 88; with h = 13, vu(14) is 186 / 8 = 23.
    const int w = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52;
    const int h = fm.height();
    const auto hu = [w](int n) { return (n * w + 2) / 4; };
    const auto vu = [h](int n) { return (n * h + 4) / 8; };
    auto *prompt = new QLabel(APrompt, &d);
    prompt->setWordWrap(true);
    // The prompt takes the height its wrapped text needs, and the combo, the buttons and the
    // dialog's height are each placed from the bottom edge of what stands above.
    prompt->setGeometry(hu(8), vu(8), hu(164), prompt->heightForWidth(hu(164)));
    auto *combo = new QComboBox(&d);
    combo->setEditable(false);
    combo->addItems(FList);
    combo->setCurrentIndex(FList.isEmpty() ? -1 : 0);
    combo->setGeometry(prompt->x(), prompt->geometry().bottom() + 5, hu(164), combo->sizeHint().height());
    auto *ok = new QPushButton(QStringLiteral("OK"), &d);
    auto *cancelar = new QPushButton(QStringLiteral("Cancelar"), &d);
    const int topo = combo->geometry().bottom() + 15;
    ok->setGeometry(hu(38), topo, hu(50), vu(14));
    cancelar->setGeometry(hu(92), topo, hu(50), vu(14));
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &d, &QDialog::accept);
    QObject::connect(cancelar, &QPushButton::clicked, &d, &QDialog::reject);
    // 180 units are the 164 of the prompt with 8 on each side. The buttons run from 38 to 142,
    // which leaves 38 on both sides.
    d.setFixedSize(hu(180), ok->geometry().bottom() + 13);
    if (executa(d, *combo) != QDialog::Accepted)
        return QString();
    const int i = combo->currentIndex();
    // An empty list has no current line, so even OK answers with the empty text.
    if (i < 0)
        return QString();
    // Objetos may be shorter than FList; a line past its end, like one with a null entry, answers
    // with its own text.
    if (static_cast<size_t>(i) < Objetos.size() && Objetos[static_cast<size_t>(i)])
        return Objetos[static_cast<size_t>(i)]->Chave;
    return FList.at(i);
}

int TInputCombo::executa(QDialog &pDialogo, QComboBox &) { return pDialogo.exec(); }

namespace {

//! A name without its accents, for ordering.
QString semAcentos(const QString &pTexto)
{
    // Form D splits an accented letter into the letter and its mark, and the marks are dropped.
    // "Paraíba" compares as "PARAIBA" and so comes before "PARANA"; by raw character codes the í
    // would sort after the n.
    QString out;
    for (const QChar c : pTexto.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out.toUpper();
}

} // namespace

QStringList TItem::RetornaListaUFs(std::vector<std::unique_ptr<TItem>> &pItens)
{
    static const char *const kUFs[] = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO", "MA", "MT", "MS", "MG", "PA",
                                       "PB", "PR", "DV", "PI", "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};
    std::vector<std::unique_ptr<TItem>> itens;
    for (const char *uf : kUFs)
        itens.push_back(std::make_unique<TItem>(QLatin1String(uf), nomeEstado(QLatin1String(uf))));
    std::stable_sort(itens.begin(), itens.end(),
                     [](const auto &a, const auto &b) { return semAcentos(a->Texto) < semAcentos(b->Texto); });
    QStringList linhas;
    for (auto &i : itens) {
        // The line is built before the item is moved, because the moved pointer is null
        // afterwards. Items are appended to pItens, so it must come in empty for its positions to
        // match the lines.
        linhas.append(i->Chave + QStringLiteral(" - ") + i->Texto);
        pItens.push_back(std::move(i));
    }
    return linhas;
}

} // namespace tavir
