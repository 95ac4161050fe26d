#pragma once

// A main window over a started data module in the test's private folders: its message boxes,
// modal dialogs and catalogue openings are recorded instead of shown.

#include "database/datamodules/tests/inicio_teste.h"
#include "platform/ui/dialogos.h"
#include "forms/framework/colecao_forms.h"
#include "platform/firebird/fb_value.h"
#include "shell/frm_principal.h"
#include "util/string_cipher.h"

#include <functional>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QToolBar>

#include <memory>
#include <vector>

namespace tavir::test {

//! A catalogue opening: entry and auxiliary code.
struct Abertura
{
    double id;
    double aux;
    bool operator==(const Abertura &o) const { return id == o.id && aux == o.aux; }
};

//! The catalogue with its openings recorded; the placeholder it would show is recorded too.
class CatalogoGravado : public TColecaoForms
{
public:
    void AbrirForm(double NumItem, double NumItemAux, QObject *Sender, QWidget *Owner) override
    {
        aberturas.push_back({NumItem, NumItemAux});
        TColecaoForms::AbrirForm(NumItem, NumItemAux, Sender, Owner);
    }
    std::vector<Abertura> aberturas;
    QStringList telas;
    //! Called with each form in place of running it.
    std::function<void(QWidget &)> aoExecutar;

protected:
    int executa(QWidget &pForm) override
    {
        telas.append(pForm.windowTitle());
        if (aoExecutar)
            aoExecutar(pForm);
        return 0;
    }
};

//! The main window with its modal dialogs recorded and a screen of a chosen size.
class JanelaGravada : public TFrmPrincipal
{
public:
    JanelaGravada(TDM &dm, std::unique_ptr<CatalogoGravado> c) : TFrmPrincipal(dm, std::move(c)) {}
    QStringList dialogos;
    QSize tela{1440, 900};
    //! Called with each modal dialog in place of running it.
    std::function<void(QDialog &)> aoExecutarModal;

protected:
    int executaModal(QDialog &d) override
    {
        dialogos.append(d.objectName());
        if (aoExecutarModal)
            aoExecutarModal(d);
        return 0;
    }
    QSize tamanhoTela() const override { return tela; }
};

class Janela : public Inicio
{
protected:
    void SetUp() override
    {
        Inicio::SetUp();
        instalaConfigUF(QStringLiteral("1.00"));
        setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas.push_back(p);
            if (p.botoes == TBotoesMensagem::Ok)
                return TRespostaMensagem::Ok;
            return respostas.empty() ? TRespostaMensagem::Nao : respostas.takeFirst();
        });
    }
    void TearDown() override
    {
        janela.reset();
        setRespondedorMensagens(nullptr);
        Inicio::TearDown();
    }

    //! The state settings of the installation, enciphered, with that version.
    void instalaConfigUF(const QString &versao)
    {
        const QString arquivo = pastas.instalacao + QStringLiteral("/config_uf.ini");
        escreveArquivo(arquivo, (QStringLiteral("[VERSAO]\r\nCONFIG_UF=") + versao + QStringLiteral("\r\n[DV]\r\nMECANISMO_TRANSMISSAO=W\r\n")).toLatin1());
        cifraArquivo(arquivo);
    }

    //! Starts the data module and creates the window (not shown).
    void abre()
    {
        ASSERT_TRUE(inicia());
        auto c = std::make_unique<CatalogoGravado>();
        catalogo = c.get();
        janela = std::make_unique<JanelaGravada>(*dm, std::move(c));
        // The update question is tested on its own.
        janela->TimerAplicarCor->stop();
    }

    //! abre, then the first show.
    void abreEMostra()
    {
        abre();
        janela->show();
        QCoreApplication::processEvents();
    }

    //! A taxpayer with period 1, the window shown, then the period opened as a user opens it
    //! after the first show; the boxes recorded so far removed.
    void abreEMostraComMovimentoAberto()
    {
        EXPECT_TRUE(inicia());
        dm.reset();
        executa({QStringLiteral("insert into CONTRIBUINTE (CONTRIBUINTE, NOME_EMPR, UF) values (1, 'Atacado Sol', 'DF')"),
                 QStringLiteral("insert into MOVIMENTO (MOVIMENTO, CONTRIBUINTE, STATUS, MOVIMENTO_BLOQUEADO) values (1, 1, 'F', 'N')")});
        abreEMostra();
        dm->cdsMovimento.Locate(QStringLiteral("MOVIMENTO"), FbValue(1));
        dm->cdsMovimento.Edit();
        dm->cdsMovimento.FieldByName(QStringLiteral("STATUS")).setAsString(QStringLiteral("A"));
        dm->cdsMovimento.Post();
        dm->ContextoAplicacao()->DadosMovimento().Movimento = 1;
        limpaCaixas();
    }

    //! The captions of the boxes shown, with their texts.
    QStringList textosCaixas() const
    {
        QStringList out;
        for (const TPedidoMensagem &p : caixas)
            out.append(p.titulo + QStringLiteral(": ") + p.texto);
        return out;
    }

    //! Removes the boxes recorded so far.
    void limpaCaixas() { caixas.clear(); }

    std::unique_ptr<JanelaGravada> janela;
    CatalogoGravado *catalogo = nullptr;
    std::vector<TPedidoMensagem> caixas;
    QList<TRespostaMensagem> respostas;
};

} // namespace tavir::test
