// The certificate selection window, offscreen, over a store folder and a SoftHSM2 token of the
// test's own.

#include "signer/ui/frm_assinar_zet.h"

#include "platform/certstore/pkcs12_store.h"
#include "platform/ui/dialogos.h"
#include "signer/tests/token_teste.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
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

class FrmAssinarZET : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        base = test::tempDir() + QStringLiteral("/dialogo_") + QLatin1String(info->name());
        loja = base + QStringLiteral("/Certificados");
        QDir().mkpath(loja);
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas.push_back(p);
            return TRespostaMensagem::Ok;
        });
    }
    void TearDown() override { setRespondedorMensagens(anterior); }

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
    static QStringList itens(const TfrmAssinarZET &d)
    {
        QStringList l;
        for (int i = 0; i < d.lsbListaCertificados->count(); ++i)
            l << d.lsbListaCertificados->item(i)->text();
        l.sort();
        return l;
    }

    QString base, loja;
    std::vector<TPedidoMensagem> caixas;
    TRespondedorMensagens anterior;
};

} // namespace

TEST_F(FrmAssinarZET, LojaVaziaEImportadoDepois)
{
    auto d = abre();
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_EQ(caixas[0].texto, QStringLiteral("Para gerar o arquivo é necessário ter um certificado digital.\r"
                                              "Não foram encontrados certificados digitais!"));
    EXPECT_EQ(caixas[0].icone, TIconeMensagem::Erro);
    EXPECT_FALSE(d->btnAssinarMovimento->isEnabled());
    EXPECT_EQ(d->lsbListaCertificados->count(), 0);

    d->btnAtualizarListaCertificados->click();
    ASSERT_EQ(caixas.size(), 2u);
    EXPECT_EQ(caixas[1].texto, QStringLiteral("Para transmitir o movimento é necessário ter um certificado digital.\r"
                                              "Não foram encontrados certificados digitais!"));

    // Another program adds a certificate while the window is open; then the window's own import.
    Pkcs12Store(loja).importFile(pfx(QStringLiteral("bom")), "senha-teste");
    d->btnAtualizarListaCertificados->click();
    EXPECT_EQ(caixas.size(), 2u);
    EXPECT_TRUE(d->btnAssinarMovimento->isEnabled());
    EXPECT_EQ(itens(*d), QStringList{QStringLiteral("Titular Bom")});

    EXPECT_THROW(d->ImportarArquivo(pfx(QStringLiteral("titularCpf")), "senha-errada"), TavirError);
    d->ImportarArquivo(pfx(QStringLiteral("titularCpf")), "senha-teste");
    EXPECT_EQ(itens(*d).size(), 2);
}

TEST_F(FrmAssinarZET, AutenticarPedeSelecaoECancelarNaoDevolveNada)
{
    Pkcs12Store(loja).importFile(pfx(QStringLiteral("bom")), "senha-teste");
    auto d = abre();
    EXPECT_TRUE(caixas.empty());
    ASSERT_EQ(itens(*d), QStringList{QStringLiteral("Titular Bom")});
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
    EXPECT_EQ(d->stbExibeDetalhes->currentMessage(), validade);
    d->btnCancelar->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_FALSE(d->ExecutouSelecao());
    EXPECT_FALSE(d->CertificadoObj().has_value());

    auto outro = abre();
    outro->lsbListaCertificados->setCurrentRow(0);
    outro->btnAssinarMovimento->click();
    EXPECT_TRUE(outro->ExecutouSelecao());
    ASSERT_TRUE(outro->CertificadoObj().has_value());
    EXPECT_TRUE(outro->CertificadoObj()->Certificado->sameAs(*bom));
    EXPECT_EQ(Certificate::fromBytes(QByteArray::fromBase64(outro->CertificadoStr().toLatin1()))->thumbprint(), bom->thumbprint());
    EXPECT_FALSE(outro->isVisible());
}

TEST_F(FrmAssinarZET, ArquivoETokenNaMesmaLista)
{
    test::preparaToken(base + QStringLiteral("/softhsm"));
    if (HasFatalFailure())
        return;
    Pkcs12Store(loja).importFile(pfx(QStringLiteral("bom")), "senha-teste");
    auto d = abre(QLatin1String(test::kModuloSoftHsm));
    EXPECT_TRUE(caixas.empty());
    ASSERT_EQ(itens(*d), (QStringList{QStringLiteral("Titular Bom"), QStringLiteral("Titular do Token A3")}));
    const auto achados = d->lsbListaCertificados->findItems(QStringLiteral("Titular do Token A3"), Qt::MatchExactly);
    d->lsbListaCertificados->setCurrentItem(achados.first());
    d->btnAssinarMovimento->click();
    ASSERT_TRUE(d->CertificadoObj().has_value());
    EXPECT_TRUE(d->CertificadoObj()->Token.has_value());
    EXPECT_TRUE(d->CertificadoObj()->ArquivoPkcs12.isEmpty());

    // A double click opens the certificate viewer on the selected certificate.
    d->show();
    QApplication::processEvents();
    // Showing again fills the list again.
    d->lsbListaCertificados->setCurrentItem(
        d->lsbListaCertificados->findItems(QStringLiteral("Titular do Token A3"), Qt::MatchExactly).value(0));
    QString visto;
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
    const QImage imagem = d->grab().toImage();
    ASSERT_FALSE(imagem.isNull());
    EXPECT_GE(imagem.width(), 400);
    const QByteArray destino = qgetenv("TAVIR_CAPTURA_DIALOGO");
    const QString arquivo = destino.isEmpty() ? base + QStringLiteral("/captura.png") : QFile::decodeName(destino);
    ASSERT_TRUE(imagem.save(arquivo));
    EXPECT_GT(QFileInfo(arquivo).size(), 2000);
    // The picture has more than the background: the list's texts and the buttons.
    QSet<QRgb> cores;
    for (int y = 0; y < imagem.height(); y += 3)
        for (int x = 0; x < imagem.width(); x += 3)
            cores.insert(imagem.pixel(x, y));
    EXPECT_GT(cores.size(), 8);
}
