// Every entry of the catalogue opened as the ribbon opens it, over an imported period of the test
// layout, on each of its tabs: what an accountant reads there. No caption that is a column name,
// no text cut by its widget, no editor thinner than its font, amounts with their decimals and no
// English. A picture of each form's data tab is left in the build folder (formularios/).

#include "shell/tests/janela_teste.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/ui/dialogo_check.h"
#include "platform/ui/ribbon.h"
#include "periods/ui/frm_movimento.h"
#include "reading/ui/frm_validar_arquivo.h"
#include "webservices/ui/frm_transmissao.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/ui/editor_campo.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <set>

namespace tavir::test {
namespace {

QString s(const char *p) { return QString::fromUtf8(p); }

//! A text as it is drawn: without the mnemonic marks.
QString semMnemonico(QString t)
{
    t.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    t.remove(QLatin1Char('&'));
    t.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return t;
}

//! A database column name instead of a caption: T370_COD_MOD, CODIGO_PERFIL, PRF_ICMS.
bool ehNomeDeColuna(const QString &t)
{
    static const QRegularExpression coluna(QStringLiteral("^(T\\d+[A-Z]?_\\w+|[A-Z][A-Z0-9]*(_[A-Z0-9]+)+)$"));
    return coluna.match(t.trimmed()).hasMatch();
}

//! English reaching the user: the system's, the engine's, libcurl's and Qt's own words.
QString palavraInglesa(const QString &t)
{
    static const QRegularExpression ingles(
        QStringLiteral("\\b(No such file|URL using|permission|No space left|Folder|Directory|Cancel|Open|Save|Yes|Error|Warning|"
                       "Loading|File name|Look in|Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday|January|February|"
                       "March|April|May|June|July|August|September|October|November|December)\\b"));
    const QRegularExpressionMatch m = ingles.match(t);
    return m.hasMatch() ? m.captured(1) : QString();
}

bool ehNumeroFracionario(const TField &f)
{
    const TFieldType t = f.DataType();
    return t == TFieldType::ftCurrency || t == TFieldType::ftFMTBcd || t == TFieldType::ftBCD || t == TFieldType::ftFloat;
}

//! The decimals an amount shows: the layout's for its column, two for the other values.
int decimaisEsperados(TDM &dm, const TField &f)
{
    if (const TDM::TCampoColuna *c = dm.campoDoLeiaute(f.FieldName()))
        return c->Tipo == QLatin1Char('N') ? c->Decimal : -1;
    return f.FieldName().contains(QLatin1String("VL_")) ? 2 : -1;
}

//! pt-BR with exactly that many decimals ("1.234,50").
bool temDecimais(const QString &t, int pDecimais)
{
    const QRegularExpression r(pDecimais > 0 ? QStringLiteral("^-?\\d{1,3}(\\.\\d{3})*,\\d{%1}$").arg(pDecimais)
                                             : QStringLiteral("^-?\\d{1,3}(\\.\\d{3})*$"));
    return r.match(t.trimmed()).hasMatch();
}

class FormulariosDoCatalogo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + s("/formularios"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO));
        movimento = fixture->importa(fixture::arquivoRegistrosMarco2015(testDataDir()));
        fixture->abre(movimento);
        const QString config = fixture->pastas().instalacao + s("/config_uf.ini");
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[VERSAO]\r\nCONFIG_UF=1.00\r\n[DV]\r\nMECANISMO_TRANSMISSAO=W\r\n");
        f.close();
        cifraArquivo(config);
        setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.titulo + s(": ") + p.texto;
            return p.botoes == TBotoesMensagem::Ok ? TRespostaMensagem::Ok : TRespostaMensagem::Nao;
        });
        auto c = std::make_unique<CatalogoGravado>();
        catalogo = c.get();
        // The lookup lists of the installed layout, as the program hands them to its forms.
        combos = std::make_unique<TDMCombos>(&fixture->dm());
        combos->DataModuleCreate();
        catalogo->SetDMFiltro(combos.get());
        janela = std::make_unique<JanelaGravada>(fixture->dm(), std::move(c));
        janela->TimerAplicarCor->stop();
        janela->resize(1440, 900);
        janela->show();
        QCoreApplication::processEvents();
        fixture->abre(movimento);
        // A dialog a form runs of its own is answered at once, as if cancelled.
        vigia = new QTimer;
        QObject::connect(vigia, &QTimer::timeout, [this] {
            if (QWidget *w = QApplication::activeModalWidget(); w && w != formAtual)
                if (auto *d = qobject_cast<QDialog *>(w)) {
                    modais << d->objectName() + s(" ") + d->windowTitle();
                    d->reject();
                }
        });
        vigia->start(50);
        pasta = QStringLiteral(TAVIR_PASTA_FORMULARIOS);
        QDir().mkpath(pasta);
    }
    void TearDown() override
    {
        delete vigia;
        janela.reset();
        combos.reset();
        setRespondedorMensagens(nullptr);
        fixture.reset();
    }

    void acha(const QString &pOnde, const QString &pTexto) { achados << pOnde + s(": ") + pTexto; }

    //! The checks over the widgets a tab shows.
    void examina(QWidget &pForm, const QString &pOnde)
    {
        TDM &dm = fixture->dm();
        for (QWidget *w : pForm.findChildren<QWidget *>()) {
            if (!w->isVisibleTo(&pForm) || w->width() <= 0)
                continue;
            const QString nome = pOnde + s(" ") + w->metaObject()->className() + s(" ") + w->objectName();
            const QFontMetrics fm = w->fontMetrics();
            QString texto;
            int largura = 0;
            if (auto *l = qobject_cast<QLabel *>(w)) {
                if (l->textFormat() == Qt::RichText || Qt::mightBeRichText(l->text()))
                    continue;
                texto = semMnemonico(l->text());
                if (!l->wordWrap() && !texto.contains(QLatin1Char('\n')) && !texto.contains(QLatin1Char('\r')))
                    largura = l->contentsRect().width() - 2 * l->margin() - l->indent();
            } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
                texto = semMnemonico(g->title());
            } else if (auto *c = qobject_cast<QCheckBox *>(w)) {
                texto = semMnemonico(c->text());
                largura = c->width() - 20;
            } else if (auto *r = qobject_cast<QRadioButton *>(w)) {
                texto = semMnemonico(r->text());
                largura = r->width() - 20;
            } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
                texto = semMnemonico(b->text());
            } else if (auto *t = qobject_cast<QTabWidget *>(w)) {
                for (int i = 0; i < t->count(); ++i)
                    if (t->isTabVisible(i))
                        texto += semMnemonico(t->tabText(i)) + s(" ");
            }
            if (!texto.trimmed().isEmpty()) {
                if (ehNomeDeColuna(texto))
                    acha(nome, s("nome de coluna \"") + texto + s("\""));
                if (const QString p = palavraInglesa(texto); !p.isEmpty())
                    acha(nome, s("inglês \"") + p + s("\" em \"") + texto + s("\""));
                if (largura > 0 && w->height() > 0 && fm.horizontalAdvance(texto.trimmed()) > largura)
                    acha(nome, s("texto cortado \"") + texto + s("\""));
            }
            // Editors: a line of their font high; bound ones show their whole value, amounts with decimals.
            const bool editor = qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w);
            if (editor && !qobject_cast<QLineEdit *>(w->parentWidget()) && !qobject_cast<QComboBox *>(w->parentWidget()) &&
                !qobject_cast<QAbstractSpinBox *>(w->parentWidget()) && w->height() < fm.height() + 2)
                acha(nome, s("editor de %1 px para uma linha de %2 px").arg(w->height()).arg(fm.height()));
            if (auto *e = dynamic_cast<TEditorCampo *>(w)) {
                const TField *f = e->CampoVinculado();
                auto *le = qobject_cast<QLineEdit *>(w);
                if (f && le && f->DataSet().Active() && !f->IsNull()) {
                    if (ehNumeroFracionario(*f))
                        if (const int d = decimaisEsperados(dm, *f); d >= 0 && !temDecimais(le->text(), d))
                            acha(nome, s("valor de %1 sem %2 decimais: \"%3\"").arg(f->FieldName()).arg(d).arg(le->text()));
                    const int cabe = le->contentsRect().width() - 8;
                    if (le->hasFrame() && fm.horizontalAdvance(le->text()) > cabe && le->text().size() <= 20)
                        acha(nome, s("%1 não cabe no editor: \"%2\"").arg(f->FieldName(), le->text()));
                }
            }
            if (auto *v = qobject_cast<QAbstractItemView *>(w); v && !qobject_cast<QHeaderView *>(w))
                examinaGrade(*v, nome);
        }
    }

    void examinaGrade(QAbstractItemView &v, const QString &pNome)
    {
        QAbstractItemModel *m = v.model();
        if (!m)
            return;
        auto *tv = qobject_cast<QTableView *>(&v);
        QHeaderView *h = tv ? tv->horizontalHeader() : nullptr;
        TDataSetTableModel *dados = modeloDoDataSet(m);
        for (int c = 0; c < m->columnCount(); ++c) {
            if (h && h->isSectionHidden(c))
                continue;
            const QString titulo = m->headerData(c, Qt::Horizontal).toString();
            if (ehNomeDeColuna(titulo))
                acha(pNome, s("coluna com o nome \"") + titulo + s("\""));
            if (const QString p = palavraInglesa(titulo); !p.isEmpty())
                acha(pNome, s("coluna em inglês \"") + titulo + s("\""));
            if (h && h->isVisible() && !titulo.isEmpty() && h->fontMetrics().horizontalAdvance(titulo) + 8 > h->sectionSize(c))
                acha(pNome, s("cabeçalho \"%1\" cortado (%2 px)").arg(titulo).arg(h->sectionSize(c)));
            const TField *f = dados && m == dados && c < dados->columnCount() ? dados->fieldAt(c) : nullptr;
            if (!f && dados && qobject_cast<QAbstractProxyModel *>(m) && c < dados->columnCount() && m->columnCount() >= dados->columnCount())
                f = dados->fieldAt(c);
            if (!f || !ehNumeroFracionario(*f))
                continue;
            const int d = decimaisEsperados(fixture->dm(), *f);
            if (d < 0)
                continue;
            for (int r = 0; r < std::min(m->rowCount(), 3); ++r) {
                const QString t = m->index(r, c).data(Qt::DisplayRole).toString();
                if (!t.isEmpty() && !temDecimais(t, d)) {
                    acha(pNome, s("coluna %1 sem %2 decimais: \"%3\"").arg(f->FieldName()).arg(d).arg(t));
                    break;
                }
            }
        }
    }

    //! Each tab of the form (tabs within tabs too), the data tab's picture saved.
    void percorre(QWidget &pForm, const QString &pOnde, const QString &pArquivo)
    {
        pForm.show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        examina(pForm, pOnde);
        bool fotografada = false;
        for (QTabWidget *t : pForm.findChildren<QTabWidget *>()) {
            if (!t->isVisibleTo(&pForm))
                continue;
            const int atual = t->currentIndex();
            for (int i = 0; i < t->count(); ++i) {
                if (!t->isTabVisible(i) || !t->isTabEnabled(i) || i == atual)
                    continue;
                t->setCurrentIndex(i);
                // Twice: the work a tab change posts (grids fitting their columns) runs too.
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                examina(pForm, pOnde + s(" [") + semMnemonico(t->tabText(i)) + s("]"));
                if (!fotografada && (t->widget(i)->objectName() == QLatin1String("TshDados") || i == 0)) {
                    pForm.grab().save(pArquivo);
                    fotografada = true;
                }
            }
            if (t->currentIndex() != atual)
                t->setCurrentIndex(atual);
        }
        if (!fotografada)
            pForm.grab().save(pArquivo);
    }

    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    int movimento = 0;
    std::unique_ptr<JanelaGravada> janela;
    CatalogoGravado *catalogo = nullptr;
    QTimer *vigia = nullptr;
    QPointer<QWidget> formAtual;
    std::unique_ptr<TDMCombos> combos;
    QStringList caixas, modais, achados;
    QString pasta;
};

TEST_F(FormulariosDoCatalogo, CadaEntradaLegivelEmCadaAba)
{
    TDadosMovimento &mov = fixture->dm().ContextoAplicacao()->DadosMovimento();
    ASSERT_EQ(mov.Movimento, movimento);
    std::set<QString> vistas;
    int abertas = 0;
    for (const std::unique_ptr<TConfigForm> &e : catalogo->Entradas()) {
        if (e->EhFormMenu || e->EhFormFilho || e->FormClass.isEmpty() || !catalogo->classeRegistrada(e->FormClass))
            continue;
        const QString id = QString::number(e->IDFormulario, 'g', 10);
        if (!vistas.insert(e->FormClass + s("|") + e->NomeCDS).second)
            continue;
        catalogo->aoExecutar = [&](QWidget &w) {
            formAtual = &w;
            ++abertas;
            percorre(w, id + s(" ") + e->FormClass, pasta + s("/") + id + s("_") + e->FormClass + s(".png"));
            // Closed as the user closes it: the title chain and the lists go back.
            w.close();
            formAtual = nullptr;
        };
        try {
            catalogo->AbrirForm(e->IDFormulario, 0, nullptr, janela.get());
        } catch (const EAbort &) {
        }
        mov.Movimento = movimento;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != janela.get() && w->isVisible() && qobject_cast<QDialog *>(w))
                w->hide();
    }
    catalogo->aoExecutar = nullptr;
    EXPECT_GT(abertas, 50);
    for (const QString &c : caixas)
        if (const QString p = palavraInglesa(c); !p.isEmpty())
            acha(s("caixa"), c);
    achados.removeDuplicates();
    // The findings beside the pictures, for whoever looks at them.
    QFile lista(pasta + s("/achados.txt"));
    if (lista.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        lista.write((achados.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    EXPECT_TRUE(achados.isEmpty()) << achados.size() << " achados:\n" << achados.join(QLatin1Char('\n')).toStdString();
}

// The validate mode's offer, entry 16 opened under the main window: a valid file, the yes to
// "Deseja gerar o Arquivo TAVIR e transmiti-lo agora?", and the transmission form itself opens
// with the file's identification and the validated file in its list; its critique items hidden.
TEST_F(FormulariosDoCatalogo, ValidarOfereceATransmissaoDoArquivo)
{
    vigia->stop();
    TDMConsultasPesquisa consultas(fixture->dm());
    const QString arquivo = fixture::arquivoRegistrosMarco2015(testDataDir());
    QStringList perguntas;
    setRespondedorMensagens([&](const TPedidoMensagem &p) {
        caixas << p.titulo + s(": ") + p.texto;
        if (p.botoes == TBotoesMensagem::Ok)
            return TRespostaMensagem::Ok;
        perguntas << p.texto;
        return TRespostaMensagem::Sim;
    });
    const auto check = setRespondedorDialogoCheck([](const TPedidoDialogoCheck &, bool &marcado) {
        marcado = false;
        return int(mrOk);
    });
    struct Visto
    {
        bool aberto = false;
        QString cnpj, ie, periodo, empresa, documentos;
        bool itensCriticas = true;
    } visto;
    QTimer espia;
    QObject::connect(&espia, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *t = qobject_cast<TFrmTransmissao *>(w); t && t->isVisible() && !visto.aberto) {
                visto.aberto = true;
                visto.cnpj = t->Documento->lblCNPJ->text();
                visto.ie = t->Documento->lblIE->text();
                visto.periodo = t->Documento->lblPeriodo->text();
                visto.empresa = t->Documento->lblNomeEmpresa->text();
                visto.documentos = t->Documento->lblDocumentos->text();
                visto.itensCriticas = t->NavItemImprimirCriticas->isVisible() || t->NavItemExportarExcel->isVisible() ||
                                      t->NavItemExportarCSVCriticas->isVisible();
                t->close();
            }
    });
    espia.start(20);
    TResultadoImportacaoArquivo resultado;
    QString ie, inicio;
    catalogo->aoExecutar = [&](QWidget &w) {
        auto *f = qobject_cast<TFrmValidarArquivo *>(&w);
        ASSERT_NE(f, nullptr) << w.metaObject()->className();
        formAtual = &w;
        f->show();
        QCoreApplication::processEvents();
        f->edtArquivo->setText(arquivo);
        f->edtArquivoChange(f->edtArquivo);
        ie = f->edtInscEstadual->text();
        inicio = f->edtDataIni->text();
        f->NavItemValidar->trigger();
        resultado = f->UltimoResultado();
        if (f->isVisible())
            f->close();
        formAtual = nullptr;
    };
    // The ribbon keeps "Validar" disabled in every state: the entry opens from the catalogue, as
    // its action would open it.
    TAcao *validar = janela->acao(s("actAcoes_Validar"));
    ASSERT_NE(validar, nullptr);
    catalogo->aberturas.clear();
    catalogo->AbrirForm(16, 0, validar, janela.get());
    catalogo->aoExecutar = nullptr;
    espia.stop();
    setRespondedorDialogoCheck(check);
    ASSERT_FALSE(catalogo->aberturas.empty()) << caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(catalogo->aberturas.back().id, 16.0);
    ASSERT_TRUE(resultado.Valido) << resultado.Erro.toStdString() << caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(perguntas.contains(s("Deseja gerar o Arquivo TAVIR e transmiti-lo agora?"))) << perguntas.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(visto.aberto) << "the transmission form was not shown";
    EXPECT_EQ(visto.ie, ie);
    // The period "mm/yyyy" kept as "yyyymm".
    EXPECT_EQ(visto.periodo, inicio.mid(6, 4) + inicio.mid(3, 2));
    EXPECT_EQ(visto.documentos, s("DeSTDA"));
    EXPECT_FALSE(visto.empresa.isEmpty());
    EXPECT_FALSE(visto.itensCriticas);
    EXPECT_TRUE(QFileInfo::exists(arquivo));
}

// The period form from "Abrir Documento": "A&brir" opens the period and the window shows the
// period's tab, the entries' group and "DeSTDA" (a DeSTDA period), with "Sair" shown and enabled;
// the form closed on a period without data hides the group and "DeSTDA".
TEST_F(FormulariosDoCatalogo, FecharOFormDoPeriodoFazAParteDaJanela)
{
    vigia->stop();
    TDM &dm = fixture->dm();
    // The program's query module, which the period list reads.
    TDMConsultasPesquisa consultas(dm);
    trabalho::TComando cmd(dm.sqlCon);
    ASSERT_EQ(cmd.valor(QStringLiteral("select OBRIGATORIEDADE || COMMOVIMENTO from MOVIMENTO where MOVIMENTO = :M"), {{"M", FbValue(movimento)}})
                  .toText(),
              s("S0"));
    setRespondedorMensagens([&](const TPedidoMensagem &p) {
        caixas << p.titulo + s(": ") + p.texto;
        return p.botoes == TBotoesMensagem::Ok ? TRespostaMensagem::Ok : TRespostaMensagem::Sim;
    });
    TAcao *sair = janela->acao(s("actSair"));
    ASSERT_NE(sair, nullptr);
    sair->setVisible(false);
    sair->setEnabled(false);
    janela->dxRibbon->setAbaAtiva(0);
    // As a user finds it after closing the document.
    janela->FecharMovimento();
    ASSERT_LE(dm.MovimentoAberto(), 0);
    bool abriu = false;
    catalogo->aoExecutar = [&](QWidget &w) {
        auto *f = qobject_cast<TfrmMovimento *>(&w);
        ASSERT_NE(f, nullptr) << w.metaObject()->className();
        formAtual = &w;
        f->show();
        QCoreApplication::processEvents();
        if (f->localizaPeriodo(movimento))
            f->NavItemAbrirMovimento->trigger();
        abriu = dm.MovimentoAberto() == movimento;
        if (f->isVisible())
            f->close();
        formAtual = nullptr;
    };
    QToolButton *abrir = janela->findChild<QToolButton *>(s("btnAbrirFecharArquivo"));
    ASSERT_NE(abrir, nullptr);
    abrir->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(abriu) << caixas.join(QLatin1Char('\n')).toStdString();
    auto *lancamentos = janela->findChild<TRibbonGrupo *>(s("BarLancamentos"));
    ASSERT_NE(lancamentos, nullptr);
    EXPECT_EQ(janela->dxRibbon->AbaAtiva(), 1);
    EXPECT_TRUE(lancamentos->Visivel());
    EXPECT_TRUE(janela->botao(s("btnSTDA"))->LinkVisivel());
    EXPECT_TRUE(sair->isVisible() && sair->isEnabled());

    // The same list closed on a period without data: the entries are hidden, also after the
    // ribbon follows the period again.
    cmd.executa(QStringLiteral("update MOVIMENTO set COMMOVIMENTO = '1' where MOVIMENTO = :M"), {{"M", FbValue(movimento)}});
    catalogo->aoExecutar = [&](QWidget &w) {
        auto *f = qobject_cast<TfrmMovimento *>(&w);
        ASSERT_NE(f, nullptr);
        formAtual = &w;
        f->show();
        QCoreApplication::processEvents();
        f->localizaPeriodo(movimento);
        f->close();
        formAtual = nullptr;
    };
    abrir->click();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    catalogo->aoExecutar = nullptr;
    EXPECT_FALSE(lancamentos->Visivel());
    EXPECT_FALSE(janela->botao(s("btnSTDA"))->LinkVisivel());
    cmd.executa(QStringLiteral("update MOVIMENTO set COMMOVIMENTO = '0' where MOVIMENTO = :M"), {{"M", FbValue(movimento)}});
}

// A code editor with its lookup beside it shows, in the lookup, what the stored code means: the
// inventory's date indicator of the imported period (1) and the obligation dialog's lists.
TEST_F(FormulariosDoCatalogo, LookupAoLadoDoCodigoMostraOSignificado)
{
    QString codigo, texto;
    catalogo->aoExecutar = [&](QWidget &w) {
        formAtual = &w;
        w.show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        auto *ed = w.findChild<QLineEdit *>(s("dbeIND_DT"));
        auto *lk = w.findChild<QComboBox *>(s("dlcIND_DT"));
        if (ed && lk) {
            codigo = ed->text().trimmed();
            texto = lk->currentText();
        }
        w.close();
        formAtual = nullptr;
    };
    catalogo->AbrirForm(103, 0, nullptr, janela.get());
    catalogo->aoExecutar = nullptr;
    EXPECT_EQ(codigo, s("1"));
    EXPECT_EQ(texto, s("levantado no último dia do ano civil, divergente da data do balanço"));
}

} // namespace
} // namespace tavir::test
