// The certificate selection window, offscreen, over a store folder and a SoftHSM2 token of the
// test's own.

#include "signer/ui/frm_assinar_zet.h"

#include "platform/certstore/pkcs12_store.h"
#include "platform/ui/dialogos.h"
#include "signer/tests/ambiente_assinador_teste.h"
#include "signer/tests/token_teste.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tavir;
using tavir::test::ambientePki;

namespace {

// Opens the certificate selection window over a store folder and, in some tests, a software token,
// then works its buttons and list as a user would. Each test fills the store, opens the window
// with abre and reads the lines through itens, linhas and linhaDe. It then checks the selection
// the window hands back and the message boxes recorded by the fixture. Showing the window or
// pressing its refresh button fills the list, so a certificate stored from outside must come
// before one of these. The last test also saves a picture of the window and checks its layout.
class FrmAssinarZET : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name is part of the path, so tests do not see each other's certificates.
        base = test::tempDir() + QStringLiteral("/dialogo_") + QLatin1String(info->name());
        loja = base + QStringLiteral("/Certificados");
        QDir().mkpath(loja);
        // Answers Ok to each box and keeps it, so a test can prove that none was raised. The
        // lambda holds this, which is why TearDown restores the previous responder.
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas.push_back(p);
            return TRespostaMensagem::Ok;
        });
    }
    void TearDown() override { setRespondedorMensagens(anterior); }

    // The default module path does not exist, so only the store's files are listed unless a test
    // passes a real token module. Events are processed before returning, so that the list and the
    // layout are ready to be read.
    std::unique_ptr<TfrmAssinarZET> abre(const QString &modulo = QStringLiteral("/nao/existe/modulo.so"))
    {
        auto d = std::make_unique<TfrmAssinarZET>(nullptr, loja, modulo);
        d->show();
        QApplication::processEvents();
        return d;
    }
    QString pfx(const QString &titular) const
    {
        return ambientePki().pki->pkcs12(titular, QStringLiteral("senha-teste"), false, {QStringLiteral("intA")});
    }
    //! The holders listed (each line's text up to its first " — "), sorted.
    static QStringList itens(const TfrmAssinarZET &d)
    {
        QStringList l;
        // For "Titular Bom — válido de … — arquivo (A1)" only "Titular Bom" is kept.
        for (const QString &t : linhas(d))
            l << t.section(QStringLiteral(" — "), 0, 0);
        l.sort();
        return l;
    }
    //! The lines as the user reads them, sorted.
    static QStringList linhas(const TfrmAssinarZET &d)
    {
        QStringList l;
        for (int i = 0; i < d.lsbListaCertificados->count(); ++i)
            l << d.lsbListaCertificados->item(i)->text();
        // Sorting frees the tests from the order in the window. Upper case comes before lower
        // case, so "Titular Bom" precedes "Titular do Token A3".
        l.sort();
        return l;
    }
    //! The row of the holder's line.
    static int linhaDe(const TfrmAssinarZET &d, const QString &titular)
    {
        // The separator is part of the match, so a holder whose name merely begins another's is
        // not taken for it. The result is a row of the widget, not a position in the sorted lists
        // above, and -1 means that the holder is not listed.
        for (int i = 0; i < d.lsbListaCertificados->count(); ++i)
            if (d.lsbListaCertificados->item(i)->text().startsWith(titular + QStringLiteral(" — ")))
                return i;
        return -1;
    }
    //! A certificate's validity as the window shows it.
    static QString validade(const CertificateRef &c)
    {
        // Converted to local time before formatting, as the window's lines are; near midnight a
        // UTC date could be a day off.
        return c->validFrom().toLocalTime().toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" até ") +
               c->validTo().toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
    }
    static QString validade(const char *nome) { return validade(test::certificadoDaPki(QLatin1String(nome))); }
    //! The validity of the token's certificate (preparaToken).
    QString validadeToken() const { return validade(Certificate::loadAll(base + QStringLiteral("/softhsm/token.pem")).value(0)); }

    QString base, loja;
    std::vector<TPedidoMensagem> caixas;
    TRespondedorMensagens anterior;
};

} // namespace

// No certificate: said inside the window, which offers its import (no box before or over it).
// Each import that could not sign warns at once and is stored all the same.
TEST_F(FrmAssinarZET, LojaVaziaEImportadoDepois)
{
    const test::AmbienteAssinador ambiente;
    auto d = abre();
    // Gives the window the trust anchors of the test's environment, which the import warnings
    // further down depend on.
    d->setVerificador(ambiente.verificador);
    EXPECT_TRUE(caixas.empty()) << caixas.front().texto.toStdString();
    EXPECT_TRUE(d->lblSemCertificado->isVisible());
    EXPECT_TRUE(d->lblSemCertificado->text().startsWith(QStringLiteral("Não foram encontrados certificados digitais!")));
    EXPECT_TRUE(d->lblSemCertificado->text().contains(QStringLiteral("\"Importar…\"")));
    EXPECT_FALSE(d->lsbListaCertificados->isVisible());
    EXPECT_FALSE(d->btnAssinarMovimento->isEnabled());
    EXPECT_TRUE(d->btnImportar->isVisible() && d->btnImportar->isEnabled());
    EXPECT_EQ(d->focusWidget(), d->btnImportar);
    EXPECT_EQ(d->lsbListaCertificados->count(), 0);

    // Refreshing a store that is still empty must keep to the notice inside the window and raise
    // no box.
    d->btnAtualizarListaCertificados->click();
    EXPECT_TRUE(caixas.empty());
    EXPECT_TRUE(d->lblSemCertificado->isVisible());

    // Another program adds a certificate while the window is open; then the window's own import.
    Pkcs12Store(loja).importFile(pfx(QStringLiteral("bom")), "senha-teste");
    // The certificate was written straight to the folder through another store object, so the
    // window learns of it only when refreshed.
    d->btnAtualizarListaCertificados->click();
    EXPECT_TRUE(caixas.empty());
    EXPECT_TRUE(d->btnAssinarMovimento->isEnabled());
    EXPECT_FALSE(d->lblSemCertificado->isVisible());
    EXPECT_TRUE(d->lsbListaCertificados->isVisible());
    EXPECT_EQ(itens(*d), QStringList{QStringLiteral("Titular Bom")});

    // A wrong password throws instead of returning a warning. The count of 2 below shows that the
    // failed attempt stored nothing: one line for "bom" and one for the import that worked.
    EXPECT_THROW(d->ImportarArquivo(pfx(QStringLiteral("titularCpf")), "senha-errada"), TavirError);
    // An empty text is the result for a certificate that may sign; anything else is the warning to
    // show.
    EXPECT_EQ(d->ImportarArquivo(pfx(QStringLiteral("titularCpf")), "senha-teste"), QString()) << "a certificate that may sign";
    EXPECT_EQ(itens(*d).size(), 2);
    d->ImportarArquivo(pfx(QStringLiteral("titularCnpj")), "senha-teste");
    EXPECT_EQ(linhas(*d), (QStringList{QStringLiteral("Empresa de Teste Ltda — CNPJ 11.222.333/0001-81 — válido de ") +
                                           validade("titularCnpj") + QStringLiteral(" — arquivo (A1)"),
                                       QStringLiteral("Titular Bom — válido de ") + validade("bom") + QStringLiteral(" — arquivo (A1)"),
                                       QStringLiteral("Titular Pessoa Fisica — CPF 529.982.247-25 — válido de ") + validade("titularCpf") +
                                           QStringLiteral(" — arquivo (A1)")}));

    // Out of its validity, and under a root that is no trust anchor: warned, and kept.
    struct Caso
    {
        const char *nome;
        QString aviso;
    };
    const Caso casos[] = {
        {"expirado", QStringLiteral("O certificado de Titular Expirado está fora do prazo de validade (válido de ") + validade("expirado") +
                         QStringLiteral(").\r\rO certificado foi importado, mas não poderá assinar documentos.")},
        {"sobB", QStringLiteral("O certificado de Titular Sob B não pertence a uma cadeia de certificação confiável configurada "
                                "nesta instalação.\r\rO certificado foi importado, mas não poderá assinar documentos.")},
    };
    // Three certificates are listed by now: bom, titularCpf and titularCnpj. Each case adds one
    // even though it draws a warning, so the counts expected are 4 and then 5.
    int n = 3;
    for (const Caso &c : casos) {
        // Each file carries its own intermediate, intB for sobB and intA for the other. The
        // warning for sobB is therefore about its root and not about a gap in the chain.
        const QString arquivo = ambientePki().pki->pkcs12(QLatin1String(c.nome), QStringLiteral("senha-teste"), false,
                                                          {QLatin1String(c.nome) == QLatin1String("sobB") ? QStringLiteral("intB") : QStringLiteral("intA")});
        EXPECT_EQ(d->ImportarArquivo(arquivo, "senha-teste"), c.aviso) << c.nome;
        EXPECT_EQ(itens(*d).size(), ++n) << c.nome << ": stored all the same";
    }
    // Checked first because linhaDe gives -1 for a missing holder, and the next line uses the row
    // to fetch an item.
    EXPECT_GE(linhaDe(*d, QStringLiteral("Titular Expirado")), 0);
    EXPECT_TRUE(d->lsbListaCertificados->item(linhaDe(*d, QStringLiteral("Titular Expirado")))->text().contains(QStringLiteral("vencido em ")));
}

TEST_F(FrmAssinarZET, AutenticarPedeSelecaoECancelarNaoDevolveNada)
{
    Pkcs12Store(loja).importFile(pfx(QStringLiteral("bom")), "senha-teste");
    auto d = abre();
    EXPECT_TRUE(caixas.empty());
    ASSERT_EQ(itens(*d), QStringList{QStringLiteral("Titular Bom")});
    // Row -1 clears the selection. The button can still be pressed, and it answers with a box
    // instead of closing the window.
    d->lsbListaCertificados->setCurrentRow(-1);
    d->btnAssinarMovimento->click();
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_EQ(caixas[0].texto, QStringLiteral("Primeiro selecione um certificado."));
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->ExecutouSelecao());

    d->lsbListaCertificados->setCurrentRow(0);
    const CertificateRef bom = test::certificadoDaPki(QStringLiteral("bom"));
    const QString validade = QStringLiteral("Validade do certificado: de ") +
                             bom->validFrom().toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) +
                             QStringLiteral(" até ") + bom->validTo().toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    // The status bar gives the validity of the selected line to the second, while the list shows
    // dates only.
    EXPECT_EQ(d->stbExibeDetalhes->currentMessage(), validade);
    d->btnCancelar->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_FALSE(d->ExecutouSelecao());
    // A line was selected when the window was cancelled, yet nothing is handed back: selecting
    // alone does not count as choosing.
    EXPECT_FALSE(d->CertificadoObj().has_value());

    // Starts from a new window, since cancelling closed the first one.
    auto outro = abre();
    outro->lsbListaCertificados->setCurrentRow(0);
    outro->btnAssinarMovimento->click();
    EXPECT_TRUE(outro->ExecutouSelecao());
    ASSERT_TRUE(outro->CertificadoObj().has_value());
    EXPECT_TRUE(outro->CertificadoObj()->Certificado->sameAs(*bom));
    // The choice is offered both as an object and as Base64 text; the thumbprint shows that the
    // text holds the same certificate.
    EXPECT_EQ(Certificate::fromBytes(QByteArray::fromBase64(outro->CertificadoStr().toLatin1()))->thumbprint(), bom->thumbprint());
    EXPECT_FALSE(outro->isVisible());
}

TEST_F(FrmAssinarZET, ArquivoETokenNaMesmaLista)
{
    test::preparaToken(base + QStringLiteral("/softhsm"));
    // A fatal assertion inside a helper function leaves only that helper, so the test has to stop
    // itself when the token could not be prepared.
    if (HasFatalFailure())
        return;
    Pkcs12Store(loja).importFile(pfx(QStringLiteral("bom")), "senha-teste");
    auto d = abre(QLatin1String(test::kModuloSoftHsm));
    EXPECT_TRUE(caixas.empty());
    ASSERT_EQ(itens(*d), (QStringList{QStringLiteral("Titular Bom"), QStringLiteral("Titular do Token A3")}));
    // Each line tells the certificate apart: holder, CPF/CNPJ when it has one, validity, file or token.
    EXPECT_EQ(linhas(*d), (QStringList{QStringLiteral("Titular Bom — válido de ") + validade("bom") + QStringLiteral(" — arquivo (A1)"),
                                       QStringLiteral("Titular do Token A3 — válido de ") + validadeToken() +
                                           QStringLiteral(" — token (A3) Token Assinador")}));
    // Selected by holder, because the order of file and token lines in the window is not something
    // the test relies on.
    d->lsbListaCertificados->setCurrentRow(linhaDe(*d, QStringLiteral("Titular do Token A3")));
    d->btnAssinarMovimento->click();
    ASSERT_TRUE(d->CertificadoObj().has_value());
    // A choice from the token carries a token and no PKCS#12 path, which tells it apart from a
    // choice from a file.
    EXPECT_TRUE(d->CertificadoObj()->Token.has_value());
    EXPECT_TRUE(d->CertificadoObj()->ArquivoPkcs12.isEmpty());

    // A double click opens the certificate viewer on the selected certificate.
    d->show();
    QApplication::processEvents();
    // Showing again fills the list again.
    d->lsbListaCertificados->setCurrentRow(linhaDe(*d, QStringLiteral("Titular do Token A3")));
    QString visto;
    // Must be set before the double click, because that call does not return while the viewer is
    // open. The timer fires in the viewer's own event loop, copies the text of its labels and
    // accepts it; without the accept the test would hang.
    QTimer::singleShot(100, [&visto] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *v = qobject_cast<TfrmVisualizaCertificado *>(w); v && v->isVisible()) {
                for (QLabel *l : v->findChildren<QLabel *>())
                    visto += l->text() + QLatin1Char('\n');
                v->accept();
            }
    });
    d->lsbListaCertificadosDblClick();
    EXPECT_TRUE(visto.contains(QStringLiteral("CN=Titular do Token A3"))) << visto.toStdString();
    // The intermediate's name must appear too, so the viewer shows more than the holder.
    EXPECT_TRUE(visto.contains(test::certificadoDaPki(QStringLiteral("intA"))->simpleName())) << visto.toStdString();
}

// Also run under a virtual X server by CTest, which keeps the picture in the build folder.
TEST_F(FrmAssinarZET, CapturaComArquivoEToken)
{
    test::preparaToken(base + QStringLiteral("/softhsm"));
    if (HasFatalFailure())
        return;
    Pkcs12Store(loja).importFile(pfx(QStringLiteral("bom")), "senha-teste");
    auto d = abre(QLatin1String(test::kModuloSoftHsm));
    ASSERT_EQ(itens(*d), (QStringList{QStringLiteral("Titular Bom"), QStringLiteral("Titular do Token A3")}));
    d->lsbListaCertificados->setCurrentRow(0);
    QApplication::processEvents();
    // Each line whole (the window as wide as its longest line), unless the window already takes
    // the screen's width.
    const QFontMetrics medida(d->lsbListaCertificados->font());
    // The width left for windows, without panels or docks. On a screen of 800 the line check below
    // applies to windows narrower than 700; wider ones may have to cut their lines.
    const int tela = d->screen()->availableGeometry().width();
    for (int i = 0; i < d->lsbListaCertificados->count(); ++i)
        if (d->width() < tela - 100) {
            // The text's width plus 12 pixels to spare must fit the visible part of the list.
            EXPECT_LE(medida.horizontalAdvance(d->lsbListaCertificados->item(i)->text()) + 12, d->lsbListaCertificados->viewport()->width())
                << d->lsbListaCertificados->item(i)->text().toStdString() << ": window " << d->width() << " of " << tela;
        }
    // The window inside the screen, each button as wide as its caption asks, at the window's size
    // and at the narrowest the user can make it.
    EXPECT_LE(d->frameGeometry().width(), tela);
    // A button narrower than its size hint would cut its caption. Hidden buttons are skipped, as
    // the user never reads them.
    const auto botoesInteiros = [&d](const char *pOnde) {
        for (QPushButton *b : d->findChildren<QPushButton *>())
            if (b->isVisible())
                EXPECT_GE(b->width(), b->sizeHint().width()) << pOnde << ": " << b->text().toStdString() << " of " << b->width() << " px";
    };
    botoesInteiros("window");
    const QSize tamanho = d->size();
    // The layout takes up the new width only when events are processed, so the measuring has to
    // wait for the next line.
    d->resize(d->minimumSizeHint().width(), d->height());
    QApplication::processEvents();
    botoesInteiros("narrowest");
    // Back to the original size, so that the picture shows the window as it first opens.
    d->resize(tamanho);
    QApplication::processEvents();
    const QImage imagem = d->grab().toImage();
    ASSERT_FALSE(imagem.isNull());
    EXPECT_GE(imagem.width(), 400);
    const QByteArray destino = qgetenv("TAVIR_CAPTURA_DIALOGO");
    // The variable, when set, names the file that receives the picture; otherwise it goes into the
    // test's own folder.
    const QString arquivo = destino.isEmpty() ? base + QStringLiteral("/captura.png") : QFile::decodeName(destino);
    ASSERT_TRUE(imagem.save(arquivo));
    EXPECT_GT(QFileInfo(arquivo).size(), 2000);
    // The picture has more than the background: the list's texts and the buttons.
    QSet<QRgb> cores;
    // Looks at every third pixel in both directions, about one in nine, which is plenty to tell a
    // drawn window from an empty one. A plain background would give a single colour, and at least
    // 9 are asked for.
    for (int y = 0; y < imagem.height(); y += 3)
        for (int x = 0; x < imagem.width(); x += 3)
            cores.insert(imagem.pixel(x, y));
    EXPECT_GT(cores.size(), 8);
}
