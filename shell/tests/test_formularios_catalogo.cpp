// Every entry of the catalogue opened as the ribbon opens it, over imported periods of the test
// layout of each obligation the catalogue serves (the DeSTDA "S" and the ledger "D"), on each of
// its tabs: what an accountant reads there. No caption that is a column name, no text or value cut
// by its widget (a header's filter mark counted), no editor thinner than its font, no code without
// its meaning where a lookup list knows it, no grid without columns, amounts with their decimals
// and no English. A picture of each tab is left in the build folder (formularios/).

#include "shell/tests/janela_teste.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/dm_consulta.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/ui/dialogo_check.h"
#include "platform/ui/ribbon.h"
#include "periods/operacoes_movimento.h"
#include "periods/ui/frm_movimento.h"
#include "reading/ui/frm_validar_arquivo.h"
#include "tools/testsupport/texto_teste.h"
#include "webservices/ui/frm_transmissao.h"
#include "platform/dataset/data_set_table_model.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/ui/editor_campo.h"
#include "platform/ui/editores_dados.h"
#include "platform/ui/filtro_grade.h"
#include "platform/ui/grade_agrupada.h"
#include "platform/ui/legenda_titulo.h"
#include "periods/ui/frm_contribuinte.h"
#include "forms/framework/colecao_forms.h"
#include "forms/framework/frm_gen_form_man.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"
#include "forms/framework/frm_gen_form_menu.h"
#include "generation/contexto_validacao.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "database/tests/linhas_banco.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "database/datamodules/datasets_leiaute.h"
#include "database/datamodules/dm_manutencao.h"
#include "forms/entry/frm_lancamentos_stda.h"
#include "tools/gera_registros/gera_registros.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace tavir::test {
namespace {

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

//! A caption that only repeats its column's name: "NIRE" over NIRE. The acronyms that are the
//! captions the layout and the forms give themselves stay.
bool repeteNomeDoCampo(const QString &pTitulo, const TField *pCampo)
{
    static const QStringList siglas = {QStringLiteral("UF"), QStringLiteral("IE"), QStringLiteral("CNPJ"), QStringLiteral("CPF"),
                                       QStringLiteral("CEP"), QStringLiteral("CFOP"), QStringLiteral("CRC"), QStringLiteral("NCM"),
                                       QStringLiteral("CST"), QStringLiteral("ICMS"), QStringLiteral("IPI"), QStringLiteral("ISS"),
                                       QStringLiteral("NIRE"), QStringLiteral("SUFRAMA")};
    const QString t = pTitulo.trimmed();
    if (!pCampo || t.isEmpty() || t != t.toUpper() || siglas.contains(t))
        return false;
    // The whole name, its part after the table's prefix ("SER" over T380_SER) or its last part
    // ("RIDF" over PRF_RIDF).
    static const QRegularExpression prefixo(QStringLiteral("^T\\d+[A-Z]?_"));
    QString sufixo = pCampo->FieldName().toUpper();
    sufixo.remove(prefixo);
    return t.compare(pCampo->FieldName(), Qt::CaseInsensitive) == 0 || t == sufixo || t == sufixo.section(QLatin1Char('_'), -1);
}

//! A caption that names no content: a numbered "Valor 07", or the layout's "Campo sem conteúdo"
//! of a field the record keeps empty.
bool ehTituloGenerico(const QString &pTitulo)
{
    static const QRegularExpression generico(QStringLiteral("^(valor\\s*\\d+|campo sem conte\\w+do)$"),
                                             QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return generico.match(pTitulo.trimmed()).hasMatch();
}

//! The first data rows of a grid's model (column 0), at most pMaximo: a table's first rows, a
//! grouping tree's first rows under their groups.
QList<QModelIndex> linhasDeDados(const QAbstractItemModel &pModelo, int pMaximo)
{
    QList<QModelIndex> out;
    const auto *agrupado = qobject_cast<const TModeloAgrupado *>(&pModelo);
    std::function<void(const QModelIndex &)> desce = [&](const QModelIndex &pPai) {
        for (int r = 0; r < pModelo.rowCount(pPai) && out.size() < pMaximo; ++r) {
            const QModelIndex i = pModelo.index(r, 0, pPai);
            if (agrupado && agrupado->ehGrupo(i))
                desce(i);
            else
                out << i;
        }
    };
    desce({});
    return out;
}

//! The lookup list that gives a field's codes their meaning, by the field's name (its last part
//! after the table's prefix): the list, its key column and its shown column. The UF's two letters
//! are its official short name and stand alone.
struct TListaDoCampo
{
    const char *campo, *lista, *chave, *exibido;
};
const TListaDoCampo kListasDosCampos[] = {
    {"COD_MUN", "mdtMunicipio", "CODMUNICIPIO", "DESCRICAO"},
    {"IND_PETR", "mdtIND_PETR", "CODIGO", "DESCRICAO"},
    {"IND_IMUN", "mdtInd_Imun", "CODIGO", "DESCRICAO"},
    {"COD_ASSIN", "mdtDescricao_Funcao", "CODIGONUMERICO", "DESCRICAO"},
    {"PAIS", "mdtPais", "CODIGONUMERICO", "DESCRICAO"},
    {"COD_PAIS", "mdtPais", "CODIGONUMERICO", "DESCRICAO"},
    {"COD_SIT", "mdtSituacaoDocumento", "CODIGONUMERICO", "DESCRICAO"},
    {"COP", "mdtNOPICMSCFOPall", "CODIGOALFA", "DESCRICAO"},
    {"COD_GEN", "mdtGeneroItemMercadoriaServico", "CODIGONUMERICO", "DESCRICAO"},
    {"IND_ARQ", "mdtIndConteudoArquivo", "CODIGONUMERICO", "DESCRICAO"},
    {"COD_FIN", "mdtFinalidade", "CODIGONUMERICO", "DESCRICAO"},
    {"COD_CTD", "mdtConteudoArquivo", "CODIGONUMERICO", "DESCRICAO"},
    // The service documents' models are the service list's; the other documents', the goods' list.
    {"T251_COD_MOD", "mdtDocumentosFiscaisISS", "CODIGOALFA", "DESCRICAO"},
    {"T253_COD_MOD", "mdtDocumentosFiscaisISS", "CODIGOALFA", "DESCRICAO"},
    {"T255_COD_MOD", "mdtDocumentosFiscaisISS", "CODIGOALFA", "DESCRICAO"},
    {"COD_MOD", "mdtEspeciesDocumentosFiscaisIcms", "CODIGOALFA", "DESCRICAO"},
    {"IND_PGTO", "mdtIndPag", "CODIGO", "DESCRICAO"},
};

//! A text that gives a code's meaning: the meaning itself, or the code and it ("SV20 - VENDA").
bool daOSignificado(const QString &pTexto, const QString &pCodigo, const QString &pSignificado)
{
    const QString t = pTexto.trimmed();
    return t.compare(pSignificado, Qt::CaseInsensitive) == 0 ||
           t.compare(pCodigo.trimmed() + QStringLiteral(" - ") + pSignificado, Qt::CaseInsensitive) == 0;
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
bool temDecimais(const QString &t, int pDecimais, bool pSemMilhares = false)
{
    const QString inteira = pSemMilhares ? QStringLiteral("(\\d+|\\d{1,3}(\\.\\d{3})*)") : QStringLiteral("\\d{1,3}(\\.\\d{3})*");
    const QRegularExpression r(pDecimais > 0 ? QStringLiteral("^-?%1,\\d{%2}$").arg(inteira).arg(pDecimais)
                                             : QStringLiteral("^-?%1$").arg(inteira));
    return r.match(t.trimmed()).hasMatch();
}

//! The width of pW that its parents up to pForm leave in sight (side to side: a box scrolled
//! below the fold is reached by scrolling).
int larguraVisivel(const QWidget &pW, const QWidget &pForm)
{
    int esquerda = 0, direita = pW.width(), origem = 0;
    const QWidget *w = &pW;
    while (w && w != &pForm && !w->isWindow()) {
        origem += w->x();
        const QWidget *pai = w->parentWidget();
        if (!pai)
            break;
        esquerda = std::max(esquerda, -origem);
        direita = std::min(direita, pai->width() - origem);
        w = pai;
    }
    return std::max(direita - esquerda, 0);
}

//! The CRC of a PNG chunk (its type and data).
quint32 crcPng(const QByteArray &pBytes)
{
    static const std::array<quint32, 256> tabela = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char b : pBytes)
        c = tabela[(c ^ quint8(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

//! A picture as an RGB PNG compressed at zlib's fastest level, rows unfiltered: the same pixels
//! as QPixmap::save writes in about a third of its time (its filter search and level 6 are most of
//! the walk of the catalogue otherwise).
QByteArray pngRapido(const QPixmap &pFoto)
{
    const QImage img = pFoto.toImage().convertToFormat(QImage::Format_RGB888);
    const qsizetype largura = qsizetype(img.width()) * 3;
    // The rows of every picture in one buffer: pages of a new one each time cost more than the copy.
    static QByteArray linhas;
    linhas.resize(qsizetype(largura + 1) * img.height());
    char *p = linhas.data();
    for (int y = 0; y < img.height(); ++y) {
        *p++ = 0; // no filter
        std::memcpy(p, img.constScanLine(y), size_t(largura));
        p += largura;
    }
    const auto pedaco = [](QByteArray &pSaida, const char *pTipo, const QByteArray &pDados) {
        char n[4];
        qToBigEndian<quint32>(quint32(pDados.size()), n);
        pSaida.append(n, 4);
        const QByteArray tipoEDados = QByteArray(pTipo, 4) + pDados;
        pSaida += tipoEDados;
        qToBigEndian<quint32>(crcPng(tipoEDados), n);
        pSaida.append(n, 4);
    };
    QByteArray cabecalho(13, '\0');
    qToBigEndian<quint32>(quint32(img.width()), cabecalho.data());
    qToBigEndian<quint32>(quint32(img.height()), cabecalho.data() + 4);
    cabecalho[8] = 8; // bits per sample
    cabecalho[9] = 2; // RGB
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    pedaco(png, "IHDR", cabecalho);
    pedaco(png, "IDAT", qCompress(linhas, 1).mid(4)); // the zlib stream, without Qt's length prefix
    pedaco(png, "IEND", {});
    return png;
}

//! Writes a picture's bytes to a file of the build folder.
void gravaFoto(const QByteArray &pPng, const QString &pArquivo)
{
    QFile f(pArquivo);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(pPng);
}

//! The screen an accountant works on; a maximised window takes it less its title bar.
constexpr int kTelaLargura = 1440, kTelaAltura = 870;

class FormulariosDoCatalogo : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The data module as the program makes it: the generators' validation context and the
        // query module they read the open period through (the automatic calculations need both).
        TContextoValidacao::registraNoModulo();
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + s("/formularios"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO));
        consulta = std::make_unique<TDMConsulta>(fixture->dm());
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
        abreComoOPrograma(movimento);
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
        consulta.reset();
        fixture.reset();
        TDM::setFabricaContextoValidacao({});
    }

    void acha(const QString &pOnde, const QString &pTexto) { achados << pOnde + s(": ") + pTexto; }

    //! The meaning a lookup list gives a field's code; empty when no list is known for the field
    //! or the list does not know the code.
    QString significado(const QString &pCampo, const QString &pCodigo) const
    {
        const QString campo = pCampo.toUpper();
        const QString codigo = pCodigo.trimmed();
        if (codigo.isEmpty())
            return {};
        for (const TListaDoCampo &l : kListasDosCampos) {
            const QString nome = QLatin1String(l.campo);
            if (campo != nome && !campo.endsWith(QLatin1Char('_') + nome))
                continue;
            TMemData *lista = combos->Lista(QLatin1String(l.lista));
            if (!lista || !lista->Active())
                return {};
            const TField *k = lista->FindField(QLatin1String(l.chave)), *d = lista->FindField(QLatin1String(l.exibido));
            if (!k || !d)
                return {};
            const bool filtrada = lista->Filtered();
            lista->setFiltered(false);
            QString t;
            for (int r = 0; r < lista->viewRowCount() && t.isEmpty(); ++r)
                if (lista->valueAt(r, *k).toText().trimmed() == codigo)
                    t = lista->valueAt(r, *d).toText().trimmed();
            lista->setFiltered(filtrada);
            return t;
        }
        return {};
    }

    //! What a combo draws: its item's text, or the placeholder it shows without one.
    static QString textoMostrado(const QComboBox &c)
    {
        return c.currentIndex() < 0 && !c.isEditable() ? c.placeholderText() : c.currentText();
    }

    //! Some widget of the form shows the code's meaning (a combo's, a box's or a label's text).
    static bool mostraTexto(QWidget &pForm, const QString &pCodigo, const QString &pTexto)
    {
        for (QWidget *w : pForm.findChildren<QWidget *>()) {
            if (!w->isVisibleTo(&pForm))
                continue;
            QString t;
            if (auto *c = qobject_cast<QComboBox *>(w))
                t = textoMostrado(*c);
            else if (auto *l = qobject_cast<QLineEdit *>(w))
                t = l->text();
            else if (auto *r = qobject_cast<QLabel *>(w))
                t = r->text();
            if (daOSignificado(t, pCodigo, pTexto))
                return true;
        }
        return false;
    }

    //! The checks over the widgets a tab shows.
    void examina(QWidget &pForm, const QString &pOnde)
    {
        TDM &dm = fixture->dm();
        // The page inside the maximised window: no part of it behind a horizontal scroll bar.
        for (QScrollArea *a : pForm.findChildren<QScrollArea *>()) {
            if (!a->isVisibleTo(&pForm) || !a->widget() || !a->widgetResizable())
                continue;
            const int escondidos = a->widget()->minimumSizeHint().width() - a->viewport()->width();
            if (escondidos > 0 || a->horizontalScrollBar()->isVisible())
                acha(pOnde + s(" ") + a->objectName(), s("página mais larga que a janela (%1 px escondidos)").arg(std::max(escondidos, 0)));
        }
        // A page that does not scroll squeezes what is wider than the window.
        for (QTabWidget *t : pForm.findChildren<QTabWidget *>())
            if (QWidget *pg = t->currentWidget(); pg && t->isVisibleTo(&pForm) && pg->layout() &&
                                                  !pg->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly))
                if (const int escondidos = pg->minimumSizeHint().width() - pg->width(); escondidos > 0)
                    acha(pOnde + s(" ") + pg->objectName(), s("página mais larga que a janela (%1 px apertados)").arg(escondidos));
        for (QWidget *w : pForm.findChildren<QWidget *>()) {
            if (!w->isVisibleTo(&pForm) || w->width() <= 0)
                continue;
            const QString nome = pOnde + s(" ") + w->metaObject()->className() + s(" ") + w->objectName();
            // A box or a list whose frame covers part of it (wider than the room it was given).
            if ((qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)) && !qobject_cast<QComboBox *>(w->parentWidget()) &&
                !qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
                if (const int coberto = w->width() - larguraVisivel(*w, pForm); coberto > 2)
                    acha(nome, s("caixa coberta em %1 px pelo quadro que a contém").arg(coberto));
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
                // A frame of tabs with none to show is an empty frame.
                if (t->count() > 0 && texto.trimmed().isEmpty() && t->isVisible())
                    acha(nome, s("quadro de abas sem aba visível"));
            }
            if (!texto.trimmed().isEmpty()) {
                if (ehNomeDeColuna(texto))
                    acha(nome, s("nome de coluna \"") + texto + s("\""));
                if (ehTituloGenerico(texto))
                    acha(nome, s("título genérico \"") + texto + s("\""));
                // A title under a menu path that was not found starts at its separator.
                if (texto.trimmed().startsWith(QLatin1Char('\\')))
                    acha(nome, s("título sem o caminho do menu \"") + texto + s("\""));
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
            // A box of its own (no field behind it) shows its whole value too.
            if (auto *le = qobject_cast<QLineEdit *>(w); le && !dynamic_cast<TEditorCampo *>(w) &&
                                                         !qobject_cast<QComboBox *>(w->parentWidget()) &&
                                                         !qobject_cast<QAbstractSpinBox *>(w->parentWidget()) &&
                                                         le->echoMode() == QLineEdit::Normal && le->hasFrame() &&
                                                         !le->text().isEmpty() &&
                                                         fm.horizontalAdvance(le->text()) > le->contentsRect().width() - 8)
                acha(nome, s("caixa não mostra o valor inteiro: \"%1\"").arg(le->text()));
            // A code a lookup list knows shows with its meaning.
            if (auto *e = qobject_cast<TDBEdit *>(w)) {
                const TField *f = e->CampoVinculado();
                if (f && f->DataSet().Active() && !f->IsNull())
                    if (const QString m = significado(f->FieldName(), f->AsString()); !m.isEmpty() && !mostraTexto(pForm, f->AsString(), m))
                        acha(nome, s("código %1 \"%2\" sem o significado \"%3\"").arg(f->FieldName(), e->text(), m));
            }
            // The country reads by its name.
            if (auto *e = qobject_cast<TDBEdit *>(w); e && e->CampoVinculado() &&
                                                     (e->DataField().toUpper() == QLatin1String("PAIS") ||
                                                      e->DataField().toUpper().endsWith(QLatin1String("_PAIS"))) &&
                                                     e->text().trimmed() == QLatin1String("1058"))
                acha(nome, s("país pelo código \"1058\" e não \"Brasil\""));
            if (auto *c = dynamic_cast<TDBLookupComboBox *>(w)) {
                const TField *f = c->CampoVinculado();
                // Blank while its list knows the code (a code the list lacks may stand alone).
                const QString codigo = f && f->DataSet().Active() && !f->IsNull() ? f->AsString().trimmed() : QString();
                const QString mostrado = textoMostrado(*c);
                if (!codigo.isEmpty() && mostrado.trimmed().isEmpty() &&
                    (c->findData(codigo) >= 0 || !significado(f->FieldName(), codigo).isEmpty()))
                    acha(nome, s("lista de %1 em branco para o código \"%2\"").arg(f->FieldName(), f->AsString()));
                // The list beside a code is there for its meaning: the bare code is no text shown.
                if (const QString m = codigo.isEmpty() ? QString() : significado(f->FieldName(), codigo);
                    !m.isEmpty() && mostrado.trimmed() == codigo)
                    acha(nome, s("lista de %1 mostra só o código \"%2\" e não \"%3\"").arg(f->FieldName(), codigo, m));
                // Its text whole in the box (the arrow takes its room), or, wider than any box, in its tip.
                if (!mostrado.isEmpty() && fm.horizontalAdvance(mostrado) > c->width() - 28 &&
                    !(c->toolTip() == mostrado && c->width() >= TDBLookupComboBox::kLarguraMaxima - 2))
                    acha(nome, s("texto cortado na lista \"%1\"").arg(mostrado));
            }
            if (auto *e = dynamic_cast<TEditorCampo *>(w)) {
                const TField *f = e->CampoVinculado();
                auto *le = qobject_cast<QLineEdit *>(w);
                if (f && le && f->DataSet().Active() && !f->IsNull()) {
                    // A box with an edit mask shows the value in its mask's places (no thousands).
                    const bool mascara = !le->inputMask().isEmpty();
                    if (ehNumeroFracionario(*f))
                        if (const int d = decimaisEsperados(dm, *f); d >= 0 && !temDecimais(le->text(), d, mascara))
                            acha(nome, s("valor de %1 sem %2 decimais: \"%3\"").arg(f->FieldName()).arg(d).arg(le->text()));
                    const int cabe = le->contentsRect().width() - 8;
                    if (le->hasFrame() && fm.horizontalAdvance(le->text()) > cabe)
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
        if (!m) {
            if (v.isVisible())
                acha(pNome, s("grade sem colunas"));
            return;
        }
        auto *tv = qobject_cast<QTableView *>(&v);
        auto *arvore = qobject_cast<QTreeView *>(&v);
        // The headers of every kind of grid: tables and the trees of the grouping grids.
        QHeaderView *h = tv ? tv->horizontalHeader() : arvore ? arvore->header() : nullptr;
        TDataSetTableModel *dados = modeloDoDataSet(m);
        // A grouping tree's columns are those of the dataset model below its grouping.
        auto *agrupado = qobject_cast<TModeloAgrupado *>(m);
        if (!dados && agrupado && agrupado->fonte())
            dados = modeloDoDataSet(agrupado->fonte());
        const QList<QModelIndex> linhas = linhasDeDados(*m, 3);
        const auto celula = [&](int pLinha, int pColuna) { return linhas[pLinha].siblingAtColumn(pColuna).data(Qt::DisplayRole).toString(); };
        // A grid the user reads has columns.
        int visiveis = 0;
        for (int c = 0; c < m->columnCount(); ++c)
            visiveis += h && h->isSectionHidden(c) ? 0 : 1;
        if (visiveis == 0 && v.isVisible())
            acha(pNome, s("grade sem colunas"));
        // A table shows its columns' captions, with rows or without (trees of folders have none).
        if (tv && v.isVisible() && tv->horizontalHeader()->isHidden())
            acha(pNome, s("grade sem cabeçalho"));
        // The filter mark takes its room at the right of each header.
        const int marca = qobject_cast<TCabecalhoFiltro *>(h) ? TCabecalhoFiltro::kLarguraMarca : 0;
        QStringList textosLinha0;
        for (int c = 0; c < m->columnCount(); ++c)
            if (!(h && h->isSectionHidden(c)) && !linhas.isEmpty())
                textosLinha0 << celula(0, c).trimmed();
        for (int c = 0; c < m->columnCount(); ++c) {
            if (h && h->isSectionHidden(c))
                continue;
            const QString titulo = m->headerData(c, Qt::Horizontal).toString();
            const TField *f = dados && m == dados && c < dados->columnCount() ? dados->fieldAt(c) : nullptr;
            if (!f && dados && (qobject_cast<QAbstractProxyModel *>(m) || agrupado) && c < dados->columnCount() &&
                m->columnCount() >= dados->columnCount())
                f = dados->fieldAt(c);
            // The pending documents' "SER" is the caption their screen was given.
            const bool dadoPelaTela = titulo == QLatin1String("SER") && pNome.contains(QLatin1String("TfrmGIAFConsDocPendentes"));
            if (ehNomeDeColuna(titulo) || (repeteNomeDoCampo(titulo, f) && !dadoPelaTela))
                acha(pNome, s("coluna com o nome \"") + titulo + s("\""));
            if (const QString p = palavraInglesa(titulo); !p.isEmpty())
                acha(pNome, s("coluna em inglês \"") + titulo + s("\""));
            if (ehTituloGenerico(titulo))
                acha(pNome, s("coluna com o título genérico \"%1\"%2").arg(titulo, f ? s(" (") + f->FieldName() + s(")") : QString()));
            if (h && h->isVisible() && !titulo.isEmpty() && h->fontMetrics().horizontalAdvance(titulo) + 8 + marca > h->sectionSize(c))
                acha(pNome, s("cabeçalho \"%1\" cortado (%2 px)").arg(titulo).arg(h->sectionSize(c)));
            // The search reads the documents, not the keys the program joins them by.
            static const QRegularExpression chaveInterna(QStringLiteral("^(T000_MOVIMENTO|T001_SEQUENCIAL|T002_\\d+_INCREMENTO)$"),
                                                         QRegularExpression::CaseInsensitiveOption);
            auto *form = qobject_cast<TFrmGenFormMan *>(v.window());
            if (f && form && form->DbgPesquisa == &v && chaveInterna.match(f->FieldName()).hasMatch())
                acha(pNome, s("coluna de chave interna \"%1\" (%2)").arg(titulo, f->FieldName()));
            // A caption that carries its codes' legend, or a column whose layout field's description
            // does: the cells read the meaning, not the bare code.
            TLegendaTitulo legenda = TLegendaTitulo::de(titulo);
            if (const TDM::TCampoColuna *cc = legenda.Significados.isEmpty() && f ? fixture->dm().campoDoLeiaute(f->FieldName()) : nullptr)
                legenda = TLegendaTitulo::de(cc->Titulo);
            for (int r = 0; r < int(linhas.size()) && !legenda.Significados.isEmpty(); ++r)
                if (const QString t = celula(r, c).trimmed(); legenda.Significados.contains(t)) {
                    acha(pNome, s("coluna \"%1\" com o código \"%2\" sem o significado da legenda").arg(titulo, t));
                    break;
                }
            // A column of codes has their meaning beside it in the grid.
            if (f && !linhas.isEmpty()) {
                const QString codigo = celula(0, c).trimmed();
                const QString sig = significado(f->FieldName(), codigo);
                if (!sig.isEmpty() && std::none_of(textosLinha0.cbegin(), textosLinha0.cend(),
                                                   [&](const QString &x) { return daOSignificado(x, codigo, sig); }))
                    acha(pNome, s("coluna %1 com o código \"%2\" sem o significado \"%3\"").arg(titulo, codigo, sig));
            }
            if (!f || !ehNumeroFracionario(*f))
                continue;
            const int d = decimaisEsperados(fixture->dm(), *f);
            if (d < 0)
                continue;
            for (int r = 0; r < linhas.size(); ++r) {
                const QString t = celula(r, c);
                if (!t.isEmpty() && !temDecimais(t, d)) {
                    acha(pNome, s("coluna %1 sem %2 decimais: \"%3\"").arg(f->FieldName()).arg(d).arg(t));
                    break;
                }
            }
        }
    }

    //! Some widget under pPai that shows something (a box, a label, a grid, a list, a button).
    static bool mostraConteudo(QWidget &pPai, QWidget &pForm)
    {
        for (QWidget *w : pPai.findChildren<QWidget *>())
            if (w->isVisibleTo(&pForm) && w->width() > 0 && w->height() > 0 &&
                (qobject_cast<QLineEdit *>(w) || qobject_cast<QLabel *>(w) || qobject_cast<QAbstractItemView *>(w) ||
                 qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractButton *>(w) || qobject_cast<QAbstractSpinBox *>(w)))
                return true;
        return false;
    }

    //! The data page shows something. A frame of child tabs that the period's profile hides is
    //! said so, with whether the profile offers the entry itself; a page left empty by it only
    //! where the profile does not offer the entry (the ribbon does not reach it).
    void examinaPaginaDeDados(QWidget &pForm, const QString &pOnde)
    {
        auto *f = qobject_cast<TFrmGenFormMan *>(&pForm);
        if (!f || !f->TshDados || f->PgcPage->indexOf(f->TshDados) < 0 || !f->PgcPage->isTabVisible(f->PgcPage->indexOf(f->TshDados)))
            return;
        auto *filhos = f->findChild<QWidget *>(s("PnlEdicaoFilhos"));
        auto *pgc = filhos ? filhos->findChild<QTabWidget *>(s("PgcFilhos")) : nullptr;
        TConfigForm *cfg = f->Configuracoes();
        const bool ocultas = pgc && cfg && !cfg->Filhos.empty() && !pgc->isVisibleTo(&pForm);
        const TDadosMovimento &m = fixture->dm().ContextoAplicacao()->DadosMovimento();
        const bool oferecido = cfg && TColecaoForms::PassaPerfil(*cfg, QString(m.PerfilValidacao), QString(m.Obrigatoriedade));
        if (ocultas)
            ocultasPeloPerfil << pOnde + s(" (perfil %1%2)").arg(QString(m.PerfilValidacao), oferecido ? s(", form oferecido") : QString());
        if (mostraConteudo(*f->TshDados, pForm))
            return;
        paginasVazias << pOnde;
        if (!ocultas || oferecido)
            acha(pOnde, s("página de dados sem conteúdo"));
    }

    //! A tab the user opens shows something: the page each visible frame of tabs shows (the data
    //! page aside, which its own check judges with the profile).
    void examinaAbasVazias(QWidget &pForm, const QString &pOnde)
    {
        auto *f = qobject_cast<TFrmGenFormMan *>(&pForm);
        for (QTabWidget *t : pForm.findChildren<QTabWidget *>()) {
            QWidget *pg = t->currentWidget();
            if (!pg || !t->isVisibleTo(&pForm) || !t->tabBar()->isVisibleTo(&pForm) || (f && pg == f->TshDados) ||
                !t->isTabVisible(t->currentIndex()))
                continue;
            if (!mostraConteudo(*pg, pForm))
                acha(pOnde + s(" ") + t->objectName(), s("aba \"%1\" sem conteúdo").arg(semMnemonico(t->tabText(t->currentIndex()))));
        }
    }

    //! Each tab of the form (tabs within tabs too), the data tab's picture saved.
    void percorre(QWidget &pForm, const QString &pOnde, const QString &pArquivo)
    {
        const qsizetype antes = caixas.size();
        // As the user sees it on a screen of 1440 × 900, the window maximised.
        if (pForm.isWindow() && !pForm.isModal() && pForm.maximumWidth() >= kTelaLargura)
            pForm.resize(kTelaLargura, kTelaAltura);
        pForm.show();
        QCoreApplication::processEvents();
        // Painted once, as a screen paints it: what a form does at its first paint shows too.
        pForm.grab();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // A form that closed itself at its first paint shows the user nothing of what it holds: a
        // report with nothing to print says so and closes; a form closed by an error failed.
        if (!pForm.isVisible()) {
            for (qsizetype i = antes; i < caixas.size(); ++i)
                if (caixas[i].startsWith(s("Erro")))
                    acha(pOnde, s("o form fechou-se ao abrir (%1)").arg(caixas[i]));
            return;
        }
        vistos << pOnde;
        // A form with a record counter: whether the period gave it rows to show.
        if (auto *f = qobject_cast<TFrmGenFormMan *>(&pForm); f && f->DtsGenerico.DataSet() && f->DtsGenerico.DataSet()->Active())
            (f->DtsGenerico.DataSet()->RecordCount() > 0 ? comLinhas : semLinhas) << pOnde;
        examina(pForm, pOnde);
        examinaPaginaDeDados(pForm, pOnde);
        examinaAbasVazias(pForm, pOnde);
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
                examinaAbasVazias(pForm, pOnde + s(" [") + semMnemonico(t->tabText(i)) + s("]"));
                // One picture of the tab, under its own name and, for the data tab, the form's.
                const QByteArray foto = pngRapido(pForm.grab());
                if (!fotografada && (t->widget(i)->objectName() == QLatin1String("TshDados") || i == 0)) {
                    gravaFoto(foto, pArquivo);
                    fotografada = true;
                }
                QString arquivo = pArquivo;
                arquivo.insert(arquivo.size() - 4, s("_") + t->objectName() + s("_%1").arg(i));
                gravaFoto(foto, arquivo);
            }
            // Back on the tab it showed, as the user finds it again once the work its change posts has run.
            if (t->currentIndex() != atual) {
                t->setCurrentIndex(atual);
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                examinaAbasVazias(pForm, pOnde + s(" [") + semMnemonico(t->tabText(atual)) + s(" de novo]"));
            }
        }
        QCoreApplication::processEvents();
        if (!fotografada)
            gravaFoto(pngRapido(pForm.grab()), pArquivo);
    }

    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    int movimento = 0;
    std::unique_ptr<JanelaGravada> janela;
    CatalogoGravado *catalogo = nullptr;
    QTimer *vigia = nullptr;
    QPointer<QWidget> formAtual;
    std::unique_ptr<TDMCombos> combos;
    std::unique_ptr<TDMConsulta> consulta;
    QStringList caixas, modais, achados, ocultasPeloPerfil, paginasVazias, vistos, comLinhas, semLinhas;
    QString pasta;


    //! Opens every entry of the catalogue over the open period, each on every tab; the number
    //! of forms opened. pObrigacao names the pictures and the findings.
    int percorreCatalogo(const QString &pObrigacao)
    {
        int abertas = 0;
        paraCadaEntrada([&](const TConfigForm &e, const QString &id, QWidget &w) {
            formAtual = &w;
            ++abertas;
            percorre(w, pObrigacao + s(" ") + id + s(" ") + e.FormClass,
                     pasta + s("/") + pObrigacao + s("_") + id + s("_") + e.FormClass + s(".png"));
            // Closed as the user closes it: the title chain and the lists go back.
            w.close();
            formAtual = nullptr;
        });
        return abertas;
    }

    //! Opens every entry of the catalogue (menus and child forms aside) as the ribbon opens it
    //! over the open period, each form it runs handed to pForm; after each entry pDepois (when
    //! given) says whether to go on. The open period stays, a dialog left up is hidden.
    void paraCadaEntrada(const std::function<void(const TConfigForm &, const QString &, QWidget &)> &pForm,
                         const std::function<bool(const TConfigForm &, const QString &)> &pDepois = {})
    {
        TDadosMovimento &mov = fixture->dm().ContextoAplicacao()->DadosMovimento();
        const int aberto = mov.Movimento;
        for (const std::unique_ptr<TConfigForm> &e : catalogo->Entradas()) {
            if (e->EhFormMenu || e->EhFormFilho || e->FormClass.isEmpty() || !catalogo->classeRegistrada(e->FormClass))
                continue;
            const QString id = QString::number(e->IDFormulario, 'g', 10);
            catalogo->aoExecutar = [&](QWidget &w) { pForm(*e, id, w); };
            try {
                catalogo->AbrirForm(e->IDFormulario, 0, nullptr, janela.get());
            } catch (const EAbort &) {
            }
            mov.Movimento = aberto;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w != janela.get() && w->isVisible() && qobject_cast<QDialog *>(w))
                    w->hide();
            if (pDepois && !pDepois(*e, id))
                break;
        }
        catalogo->aoExecutar = nullptr;
    }

    //! A generated record file of a month of 2015 with documents and one line of every record of
    //! the layout (notes, transport, apurações, inventory…): the rows the forms show.
    QString arquivoGerado(int pMes, TDocumentoRegistros pDocumento)
    {
        TOpcoesGeracaoRegistros o;
        o.Ano = 2015;
        o.Mes = pMes;
        o.QtdLinhas = 400;
        o.Semente = 7;
        o.TodosRegistros = true;
        o.Documento = pDocumento;
        const QString arquivo = tempDir() + s("/gerado_2015%1.txt").arg(pMes, 2, 10, QLatin1Char('0'));
        geraArquivoRegistros(arquivo, o);
        return arquivo;
    }

    //! Imports a record file as the period of an obligation and opens it.
    int importaComo(const QString &pArquivo, const QString &pObrigacao)
    {
        const int m = fixture->importa(pArquivo);
        trabalho::TTransacao tr(fixture->dm().sqlCon);
        trabalho::TComando(fixture->dm().sqlCon)
            .executa(QStringLiteral("update MOVIMENTO set OBRIGATORIEDADE = :O where MOVIMENTO = :M"),
                     {{"O", FbValue(pObrigacao)}, {"M", FbValue(m)}});
        tr.confirma();
        abreComoOPrograma(m);
        return m;
    }

    //! Opens the period as "Abrir" does: the layout's context takes its profile and obligation.
    void abreComoOPrograma(int pMovimento)
    {
        TOperacoesMovimento(fixture->dm()).FecharMovimento();
        ASSERT_TRUE(TOperacoesMovimento(fixture->dm()).AbrirMovimento(pMovimento)) << caixas.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(fixture->dm().MovimentoAberto(), pMovimento);
    }
};

TEST_F(FormulariosDoCatalogo, CadaEntradaLegivelEmCadaAba)
{
    TDadosMovimento &mov = fixture->dm().ContextoAplicacao()->DadosMovimento();
    ASSERT_EQ(mov.Movimento, movimento);
    // The DeSTDA period first, then a ledger period with its notes, adjustments and obligations;
    // both imported from generated files that give most forms rows to show.
    importaComo(arquivoGerado(1, TDocumentoRegistros::DeSTDA), s("S"));
    ASSERT_EQ(mov.Obrigatoriedade, QLatin1Char('S'));
    const int deSTDA = percorreCatalogo(s("S"));
    EXPECT_GT(deSTDA, 50);
    const qsizetype comLinhasDeSTDA = comLinhas.size(), semLinhasDeSTDA = semLinhas.size();
    importaComo(arquivoGerado(2, TDocumentoRegistros::DeSTDA), s("D"));
    ASSERT_EQ(mov.Obrigatoriedade, QLatin1Char('D'));
    const int livros = percorreCatalogo(s("D"));
    EXPECT_GT(livros, 50);
    // Most forms with a record counter show rows on each period.
    EXPECT_GT(comLinhasDeSTDA, semLinhasDeSTDA) << semLinhas.mid(0, semLinhasDeSTDA).join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(comLinhas.size() - comLinhasDeSTDA, semLinhas.size() - semLinhasDeSTDA)
        << semLinhas.mid(semLinhasDeSTDA).join(QLatin1Char('\n')).toStdString();
    QFile linhas(pasta + s("/forms_sem_linhas.txt"));
    if (linhas.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        linhas.write((s("com linhas: %1 (S) e %2 (D)\n").arg(comLinhasDeSTDA).arg(comLinhas.size() - comLinhasDeSTDA) +
                      semLinhas.join(QLatin1Char('\n')) + QLatin1Char('\n'))
                         .toUtf8());
    for (const QString &c : caixas)
        if (const QString p = palavraInglesa(c); !p.isEmpty())
            acha(s("caixa"), c);
    achados.removeDuplicates();
    // The forms whose child tabs the period's profile hides: the layout gives their records no
    // profile, so neither fixture period offers them; the list stays beside the pictures.
    QFile ocultas(pasta + s("/abas_ocultas_pelo_perfil.txt"));
    if (ocultas.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        ocultas.write((ocultasPeloPerfil.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    QFile vazias(pasta + s("/paginas_de_dados_vazias.txt"));
    if (vazias.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        vazias.write((paginasVazias.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    // The apuração view, its obligations and the incentive apuração: their values and grids show;
    // their item tabs are the profile's to hide where the profile does not offer the form either.
    // The ledger's profile (f, Integral) offers the ICMS apuração's tabs, which the layout's
    // records mark for it.
    for (const char *e : {"56 ", "262 ", "199 "})
        for (const QString &o : {s("S "), s("D ")}) {
            const QString onde = o + QLatin1String(e);
            const auto comeca = [&](const QString &t) { return t.startsWith(onde); };
            EXPECT_TRUE(std::any_of(vistos.begin(), vistos.end(), comeca)) << onde.toStdString() << "was not seen open";
            EXPECT_TRUE(std::none_of(paginasVazias.begin(), paginasVazias.end(), comeca)) << onde.toStdString() << "shows an empty data page";
            const bool oferecidas = o == s("D ") && qstrcmp(e, "199 ") != 0 && mov.PerfilValidacao == QLatin1Char('f');
            const auto oculta = std::find_if(ocultasPeloPerfil.begin(), ocultasPeloPerfil.end(), comeca);
            if (oferecidas)
                EXPECT_EQ(oculta, ocultasPeloPerfil.end()) << oculta->toStdString();
            else if (oculta == ocultasPeloPerfil.end())
                ADD_FAILURE() << onde.toStdString() << "is not among the forms whose child tabs the profile hides";
            else
                EXPECT_FALSE(oculta->contains(s("form oferecido"))) << oculta->toStdString();
        }
    // The value-added form of the ICMS profiles shows its three tabs on the ledger period, whose
    // profile and obligation it serves; its header is never shown, so hidden tabs would leave it blank.
    {
        const QString onde = s("D 74 ");
        const auto comeca = [&](const QString &t) { return t.startsWith(onde); };
        EXPECT_TRUE(std::any_of(vistos.begin(), vistos.end(), comeca)) << "D 74 was not seen open";
        EXPECT_TRUE(std::none_of(paginasVazias.begin(), paginasVazias.end(), comeca)) << "D 74 shows an empty data page";
        EXPECT_TRUE(std::none_of(ocultasPeloPerfil.begin(), ocultasPeloPerfil.end(), comeca)) << "D 74's tabs are hidden by the profile";
    }
    // The findings beside the pictures, for whoever looks at them.
    QFile lista(pasta + s("/achados.txt"));
    if (lista.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        lista.write((achados.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    // Faults seen and not mended yet, each named with its reason: each must still be found (a
    // mended one leaves this list), and nothing else may be.
    static const std::vector<const char *> conhecidos = {};
    for (const char *c : conhecidos) {
        const qsizetype antes = achados.size();
        achados.erase(std::remove_if(achados.begin(), achados.end(), [&](const QString &a) { return a.contains(QLatin1String(c)); }),
                      achados.end());
        EXPECT_LT(achados.size(), antes) << c << ": no longer found; leave it out of the known faults";
    }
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
    // The period as the normal mode shows it: MM/YYYY.
    EXPECT_EQ(visto.periodo, inicio.mid(3, 7));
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

// What a form shows when the ribbon opens it, captured by pVer before it closes.
#define ABRE_E_VE(pEntrada, pVer)                                                                                     \
    do {                                                                                                              \
        catalogo->aoExecutar = [&](QWidget &w) {                                                                      \
            formAtual = &w;                                                                                           \
            w.show();                                                                                                 \
            QCoreApplication::processEvents();                                                                        \
            QCoreApplication::processEvents();                                                                        \
            pVer(w);                                                                                                  \
            w.close();                                                                                                \
            formAtual = nullptr;                                                                                      \
        };                                                                                                            \
        catalogo->AbrirForm(pEntrada, 0, nullptr, janela.get());                                                      \
        catalogo->aoExecutar = nullptr;                                                                               \
    } while (false)

//! The visible headers of a grid in the order the user reads them.
QStringList cabecalhosVisiveis(QTableView &pGrade)
{
    QStringList out;
    QHeaderView *h = pGrade.horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int l = h->logicalIndex(v);
        if (!h->isSectionHidden(l))
            out << pGrade.model()->headerData(l, Qt::Horizontal).toString();
    }
    return out;
}

// The register's codes are chosen from lists beside them that show their meaning and search as
// the user types; its search reads who the taxpayer is and where, by name.
TEST_F(FormulariosDoCatalogo, CadastroEscolheOsCodigosDeListasComBusca)
{
    QString uf, municipio, combustivel, imunidade, funcao, ufEscolhida, municipioDepois, primeiraDoRJ;
    QStringList pesquisa;
    int achadosNaBusca = -1;
    bool busca = false;
    const auto ver = [&](QWidget &w) {
        auto *f = qobject_cast<TfrmContribuinte *>(&w);
        ASSERT_NE(f, nullptr);
        auto *dlcUF = w.findChild<TDBLookupComboBox *>(s("dlcUF"));
        auto *dlcMun = w.findChild<TDBLookupComboBox *>(s("dlcCOD_MUN"));
        ASSERT_TRUE(dlcUF && dlcMun);
        uf = dlcUF->currentText();
        municipio = dlcMun->currentText();
        combustivel = w.findChild<TDBLookupComboBox *>(s("dlcIND_PETR"))->currentText();
        imunidade = w.findChild<TDBLookupComboBox *>(s("dlcIND_IMUN"))->currentText();
        funcao = w.findChild<TDBLookupComboBox *>(s("dlcCOD_ASSIN"))->currentText();
        busca = dlcUF->isEditable() && dlcUF->completer() && dlcUF->completer()->filterMode() == Qt::MatchContains;
        f->PgcPage->setCurrentWidget(f->TshPesquisa);
        QCoreApplication::processEvents();
        pesquisa = cabecalhosVisiveis(*f->DbgPesquisa);
        f->PgcPage->setCurrentWidget(f->TshDados);
        // Typing part of a name finds it; the name chosen stores its code and the municipalities follow.
        f->NavItemAlterarClick();
        dlcUF->completer()->setCompletionPrefix(s("janei"));
        achadosNaBusca = dlcUF->completer()->completionCount();
        dlcUF->setEditText(s("Rio de Janeiro"));
        emit dlcUF->lineEdit()->editingFinished();
        ufEscolhida = fixture->dm().cdsContribuinte.FieldByName(s("UF")).AsString();
        municipioDepois = fixture->dm().cdsContribuinte.FieldByName(s("COD_MUN")).AsString();
        primeiraDoRJ = dlcMun->count() > 0 ? dlcMun->itemData(0).toString() : QString();
        f->NavItemCancelarClick();
    };
    ABRE_E_VE(1, ver);
    EXPECT_EQ(uf, s("Mato Grosso do Sul"));
    EXPECT_EQ(municipio, s("Campo Grande"));
    EXPECT_EQ(combustivel, s("Sem envolver combustível ou lubrificante"));
    EXPECT_EQ(imunidade, s("Sem envolver item imune do ICMS ou IPI"));
    EXPECT_FALSE(funcao.isEmpty()) << "the responsible's function 203 by its name";
    EXPECT_TRUE(busca);
    EXPECT_EQ(achadosNaBusca, 1);
    EXPECT_EQ(ufEscolhida, s("RJ"));
    EXPECT_TRUE(municipioDepois.isEmpty()) << "a new UF clears the municipality";
    EXPECT_TRUE(primeiraDoRJ.startsWith(s("33"))) << primeiraDoRJ.toStdString() << ": the municipalities of RJ only";
    EXPECT_EQ(pesquisa, (QStringList{s("Nome empresarial"), s("Nome fantasia"), s("CNPJ"), s("CPF"), s("Inscrição estadual"),
                                     s("Inscrição municipal"), s("UF"), s("Município"), s("Responsável")}));
}

// The period's identification shows the country by its name, as the register does.
TEST_F(FormulariosDoCatalogo, IdentificacaoMostraOPaisPeloNome)
{
    QString pais;
    const auto ver = [&](QWidget &w) {
        for (TDBEdit *e : w.findChildren<TDBEdit *>())
            if (e->DataField() == QLatin1String("T101_PAIS"))
                pais = e->text();
    };
    ABRE_E_VE(19, ver);
    EXPECT_EQ(pais, s("Brasil"));
}

// The codes whose lists come from the installed layout or the stored lists read by their
// meaning: the country 1058 in the layout's own list (not only the forms' fallback), the DeSTDA
// profile's file content 7, and on a ledger period the operation class of an exit note, in its
// list beside the code and in the search grid.
TEST_F(FormulariosDoCatalogo, CodigosDasListasDoLeiauteComOSignificado)
{
    EXPECT_EQ(significado(s("T101_PAIS"), s("1058")), s("Brasil"));
    QString conteudo, textoConteudo;
    const auto verPerfil = [&](QWidget &w) {
        auto *ed = w.findChild<QLineEdit *>(s("dbeIND_ARQ"));
        auto *lk = w.findChild<QComboBox *>(s("dlcIND_ARQ"));
        ASSERT_TRUE(ed && lk);
        conteudo = ed->text().trimmed();
        textoConteudo = lk->currentText();
    };
    ABRE_E_VE(164, verPerfil);
    EXPECT_EQ(conteudo, s("7"));
    EXPECT_EQ(textoConteudo, s("Guias de informação econômico-fiscal"));

    importaComo(fixture::arquivoObservacoesMarco2015(testDataDir()), s("D"));
    QString cop, textoCop;
    QStringList operacoes;
    const auto verNota = [&](QWidget &w) {
        auto *f = qobject_cast<TFrmGenFormMan *>(&w);
        ASSERT_NE(f, nullptr);
        auto *lk = w.findChild<QComboBox *>(s("dlcCOP"));
        ASSERT_NE(lk, nullptr);
        TField *campo = f->DtsGenerico.DataSet() ? f->DtsGenerico.DataSet()->FindField(s("T370_COP")) : nullptr;
        ASSERT_NE(campo, nullptr);
        cop = campo->AsString().trimmed();
        textoCop = lk->currentText();
        f->PgcPage->setCurrentWidget(f->TshPesquisa);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // The operation's column, under its layout caption.
        QAbstractItemModel *m = f->DbgPesquisa->model();
        for (int c = 0; m && c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString().endsWith(s("operação"), Qt::CaseInsensitive))
                for (int r = 0; r < m->rowCount(); ++r)
                    operacoes << m->index(r, c).data(Qt::DisplayRole).toString().trimmed();
    };
    ABRE_E_VE(183, verNota);
    EXPECT_EQ(cop, s("SV20"));
    EXPECT_EQ(textoCop, s("SV20 - VENDA DE MERCADORIA"));
    operacoes.removeAll(QString());
    ASSERT_FALSE(operacoes.isEmpty());
    for (const QString &o : operacoes)
        EXPECT_EQ(o, s("SV20 - VENDA DE MERCADORIA"));
}

// The search grids of the transport documents and the printing requests: the model's short name,
// the participant's name, CNPJ, IE and UF, codes by their meaning, each header whole beside its
// filter mark.
TEST_F(FormulariosDoCatalogo, PesquisasDeTransporteEImpressaoComOsSignificados)
{
    QStringList transporte, impressao, cortados;
    const auto cabecalhos = [&](QWidget &w, QStringList &pOnde) {
        auto *f = qobject_cast<TFrmGenFormMan *>(&w);
        ASSERT_NE(f, nullptr);
        f->PgcPage->setCurrentWidget(f->TshPesquisa);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        pOnde = cabecalhosVisiveis(*f->DbgPesquisa);
        QHeaderView *h = f->DbgPesquisa->horizontalHeader();
        for (int c = 0; c < h->count(); ++c) {
            const QString t = f->DbgPesquisa->model()->headerData(c, Qt::Horizontal).toString();
            if (!h->isSectionHidden(c) && h->fontMetrics().horizontalAdvance(t) + 8 + TCabecalhoFiltro::kLarguraMarca > h->sectionSize(c))
                cortados << t;
        }
    };
    const auto verTransporte = [&](QWidget &w) { cabecalhos(w, transporte); };
    const auto verImpressao = [&](QWidget &w) { cabecalhos(w, impressao); };
    ABRE_E_VE(28, verTransporte);
    ABRE_E_VE(215, verImpressao);
    ASSERT_GE(transporte.size(), 12);
    EXPECT_EQ(transporte.mid(0, 3), (QStringList{s("Modelo"), s("Dt. emissão"), s("Dt. entrada")}));
    EXPECT_EQ(transporte.mid(5, 4), (QStringList{s("Participante"), s("CNPJ"), s("IE"), s("UF")}));
    EXPECT_TRUE(transporte.contains(s("Situação")) && transporte.last() == s("Operação")) << transporte.join(s(", ")).toStdString();
    EXPECT_EQ(impressao, (QStringList{s("UF"), s("Município"), s("Participante"), s("Data da autorização")}));
    EXPECT_TRUE(cortados.isEmpty()) << cortados.join(s(", ")).toStdString();
}

// The item forms started on the search show their data page as a tab beside it, the editors in
// order and each code's list beside its code under the code's caption.
TEST_F(FormulariosDoCatalogo, FormsDeConsultaMostramAAbaDeDados)
{
    QStringList abas;
    QString primeiro;
    bool listaAoLado = false;
    const auto ver = [&](QWidget &w) {
        auto *f = qobject_cast<TFrmGenFormMan *>(&w);
        ASSERT_NE(f, nullptr);
        for (int i = 0; i < f->PgcPage->count(); ++i)
            if (f->PgcPage->isTabVisible(i))
                abas << semMnemonico(f->PgcPage->tabText(i));
        auto *form = f->TshDados->findChild<QFormLayout *>(s("formulario"));
        if (form && form->rowCount() > 0)
            if (auto *l = qobject_cast<QLabel *>(form->itemAt(0, QFormLayout::LabelRole)->widget()))
                primeiro = l->text();
        auto *cod = w.findChild<QLineEdit *>(s("dbeT112_COD_GEN"));
        auto *lista = w.findChild<QComboBox *>(s("dlcCodGen"));
        listaAoLado = cod && lista && cod->parentWidget() == lista->parentWidget();
    };
    ABRE_E_VE(69, ver);
    EXPECT_TRUE(abas.contains(s("Dados")) && abas.contains(s("Pesquisa"))) << abas.join(s(", ")).toStdString();
    EXPECT_EQ(primeiro, s("Cód. item"));
    EXPECT_TRUE(listaAoLado);
    abas.clear();
    ABRE_E_VE(20, ver);
    EXPECT_TRUE(abas.contains(s("Dados")) && abas.contains(s("Pesquisa"))) << abas.join(s(", ")).toStdString();
}

} // namespace
} // namespace tavir::test

namespace tavir::test {
namespace {

//! The captions of the columns a grid (a table or a tree of groups) shows, in the user's order.
QStringList colunasVisiveis(QAbstractItemView &pGrade)
{
    QHeaderView *h = nullptr;
    if (auto *t = qobject_cast<QTableView *>(&pGrade))
        h = t->horizontalHeader();
    else if (auto *a = qobject_cast<QTreeView *>(&pGrade))
        h = a->header();
    QStringList out;
    if (!h || !pGrade.model() || h->isHidden())
        return out;
    for (int v = 0; v < h->count(); ++v)
        if (const int l = h->logicalIndex(v); !h->isSectionHidden(l))
            out << pGrade.model()->headerData(l, Qt::Horizontal).toString();
    return out;
}

// The item tabs of the ICMS apuração view and of its obligations, on a period whose profile the
// entries carry (as a layout whose records bear the ICMS profile marks gives them): each tab's
// grid shows the columns of its rows.
TEST_F(FormulariosDoCatalogo, ItensDasApuracoesNumPerfilQueAsOferece)
{
    importaComo(fixture::arquivoObservacoesMarco2015(testDataDir()), s("D"));
    for (const std::unique_ptr<TConfigForm> &e : catalogo->Entradas())
        for (double id : {56.0, 56.01, 56.02, 262.0})
            if (e->IDFormulario == id)
                e->Perfil.inclui(TPerfilContribuinte::pcICMS_Integral);
    std::map<QString, QStringList> colunas;
    std::map<QString, QString> segundaColuna;
    const auto ver = [&](QWidget &w) {
        w.grab();
        QCoreApplication::processEvents();
        auto *pgc = w.findChild<QTabWidget *>(s("PgcFilhos"));
        ASSERT_NE(pgc, nullptr);
        for (int i = 0; i < pgc->count(); ++i) {
            if (!pgc->isTabVisible(i))
                continue;
            pgc->setCurrentIndex(i);
            QCoreApplication::processEvents();
            for (QAbstractItemView *v : pgc->widget(i)->findChildren<QAbstractItemView *>())
                if (v->isVisibleTo(&w) && !qobject_cast<QHeaderView *>(v))
                    if (const QStringList c = colunasVisiveis(*v); !c.isEmpty()) {
                        const QString aba = w.objectName() + s(" ") + pgc->tabText(i);
                        colunas[aba] = c;
                        // The second column of the first row: the code with its meaning.
                        if (auto *t = qobject_cast<QTableView *>(v); t && t->model()->rowCount() > 0)
                            segundaColuna[aba] = t->model()->index(0, t->horizontalHeader()->logicalIndex(1)).data().toString();
                    }
        }
    };
    ABRE_E_VE(262, ver);
    ABRE_E_VE(56, ver);
    const QStringList ajustes{s("UF"), s("Ajuste"), s("Valor"), s("Núm. DAE"), s("Origem do processo"), s("Processo"),
                              s("Descrição do processo"), s("Observação"), s("Sub-apuração")};
    const QStringList obrigacoes{s("UF"), s("Obrigação"), s("Período de referência"), s("Código de receita"), s("Valor"),
                                 s("Vencimento"), s("Origem do processo"), s("Processo"), s("Descrição do processo"), s("Observação")};
    for (const char *aba : {"Créditos", "Débitos", "Saldos"})
        EXPECT_EQ(colunas[s("frmICMSApuracao ") + s(aba)], ajustes) << aba;
    EXPECT_EQ(colunas[s("frmICMSApuracao Obrigações")], obrigacoes);
    // The obligations' tabs: the first two grouped by the obligation (its column is the group's).
    QStringList agrupadas = obrigacoes;
    agrupadas.removeAll(s("Obrigação"));
    for (const char *aba : {"ICMS normal", "ICMS-ST p/ entradas"})
        EXPECT_EQ(colunas[s("frmICMSApuracaoManObrig ") + s(aba)], agrupadas) << aba;
    for (const char *aba : {"ICMS-AT p/ entradas", "ICMS-ST p/ o Estado", "ICMS da importação", "Outras obrigações", "ICMS-ST p/ o outro estado"})
        EXPECT_EQ(colunas[s("frmICMSApuracaoManObrig ") + s(aba)], obrigacoes) << aba;
    // The period's adjustments in the view: a code its list knows reads with its meaning.
    TMemData *lista = combos->Lista(s("mdtAjusteApuracaoICMS"));
    ASSERT_NE(lista, nullptr);
    int vistos = 0;
    for (const auto &[aba, texto] : segundaColuna) {
        if (!aba.startsWith(s("frmICMSApuracao ")) || aba.endsWith(s("Obrigações")))
            continue;
        ++vistos;
        const QString codigo = texto.section(s(" - "), 0, 0);
        bool conhecido = false;
        const bool filtrada = lista->Filtered();
        lista->setFiltered(false);
        if (const TField *k = lista->FindField(s("CODIGONUMERICO")))
            for (int r = 0; r < lista->viewRowCount() && !conhecido; ++r)
                conhecido = lista->valueAt(r, *k).toText().trimmed() == codigo;
        lista->setFiltered(filtrada);
        EXPECT_EQ(texto.contains(s(" - ")), conhecido) << aba.toStdString() << ": " << texto.toStdString();
    }
    EXPECT_GT(vistos, 0) << "the period's adjustments were not listed";
}

//! The record file of the fixture's period as another taxpayer of the same state and month
//! delivers it: the same rows under another name, CNPJ and inscription (valid check digits).
QString arquivoDeOutroContribuinte(const QString &pOrigem, const QString &pDestino)
{
    QFile origem(pOrigem);
    if (!origem.open(QIODevice::ReadOnly))
        return {};
    QByteArray dados = origem.readAll();
    const qsizetype fim = dados.indexOf('\n');
    QByteArray primeira = dados.left(fim);
    primeira.replace("77449828000156", "11222333000181");
    primeira.replace("|284712809|", "|281234566|");
    const qsizetype nome = primeira.indexOf("|Farm");
    if (nome >= 0)
        primeira.replace(nome + 1, primeira.indexOf('|', nome + 1) - nome - 1, "Drogaria Central do Gama Ltda");
    dados.replace(0, fim, primeira);
    QFile destino(pDestino);
    if (!destino.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    destino.write(dados);
    return pDestino;
}

//! Changes one value of the row being edited as a user would type it: a name, description or
//! complement first (their last letter), else an amount (plus one). The field's name, or empty.
QString mudaUmValor(TDM &pDM, TDataSet &pDs)
{
    static const QStringList textos = {QStringLiteral("DESCR"), QStringLiteral("NOME"), QStringLiteral("OBS"), QStringLiteral("COMPL"),
                                       QStringLiteral("HIST"), QStringLiteral("TXT"), QStringLiteral("END")};
    const auto candidato = [&](bool pTexto) -> TField * {
        for (int i = 0; i < pDs.FieldCount(); ++i) {
            TField &f = pDs.Fields(i);
            const QString n = f.FieldName().toUpper();
            const TDM::TCampoColuna *c = pDM.campoDoLeiaute(n);
            if (!c || f.ReadOnly() || f.IsNull() || n.startsWith(QLatin1String("T000_")) || n.startsWith(QLatin1String("T001_")) ||
                n.endsWith(QLatin1String("INCREMENTO")))
                continue;
            if (pTexto && c->Tipo != QLatin1Char('N') && c->Tipo != QLatin1Char('D') && !f.AsString().trimmed().isEmpty() &&
                std::any_of(textos.begin(), textos.end(), [&](const QString &t) { return n.contains(t); }))
                return &f;
            if (!pTexto && c->Tipo == QLatin1Char('N') && c->Decimal > 0)
                return &f;
        }
        return nullptr;
    };
    if (TField *f = candidato(true)) {
        QString v = f->AsString().trimmed();
        v[v.size() - 1] = v.back() == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        f->setAsString(v);
        return f->FieldName();
    }
    if (TField *f = candidato(false)) {
        f->setAsCurrency(Currency::fromScaled(f->AsCurrency().scaled + Currency::kScale));
        return f->FieldName();
    }
    return {};
}

// Two taxpayers' periods of one month in the database, the first the fixture's and the second
// the same file under another taxpayer (so each row of the second has a twin of the same keys in
// the first). Through every editable entry of a period table, opened as the ribbon opens it over
// the second period: a row changed and confirmed, a new row confirmed and a row deleted, each
// with the form's calculations. No row of the first period changes, value for value.
TEST_F(FormulariosDoCatalogo, OutroPeriodoIntactoAoIncluirAlterarEExcluirEmCadaEntrada)
{
    vigia->stop();
    TDM &dm = fixture->dm();
    const int primeiro = movimento;
    const QString arquivo = arquivoDeOutroContribuinte(fixture::arquivoRegistrosMarco2015(testDataDir()),
                                                       tempDir() + s("/outro_contribuinte_032015.txt"));
    ASSERT_FALSE(arquivo.isEmpty());
    const int segundo = fixture->importa(arquivo);
    ASSERT_NE(segundo, primeiro);
    const auto contribuinte = [&](int m) {
        return trabalho::TComando(dm.sqlCon).valor(s("select CONTRIBUINTE from MOVIMENTO where MOVIMENTO = %1").arg(m)).toText();
    };
    ASSERT_NE(contribuinte(segundo), contribuinte(primeiro)) << "the second period is not of another taxpayer";
    abreComoOPrograma(segundo);
    // Each table's query prepared once for the walk's many reads.
    TLinhasDoPeriodo linhasDoPeriodo(dm.sqlCon.attachment());
    const QStringList antes = linhasDoPeriodo(primeiro);
    const QStringList segundoAntes = linhasDoPeriodo(segundo);
    ASSERT_GT(antes.size(), 20);
    // Questions answered yes (the deletes), a form's own dialogs cancelled.
    setRespondedorMensagens([this](const TPedidoMensagem &p) {
        caixas << p.titulo + s(": ") + p.texto;
        return p.botoes == TBotoesMensagem::Ok ? TRespostaMensagem::Ok : TRespostaMensagem::Sim;
    });
    janela->aoExecutarModal = [](QDialog &d) { d.reject(); };

    struct TFeito
    {
        QString entrada, tabela;
        bool alterou = false, incluiu = false, excluiu = false, itens = false;
    };
    std::vector<TFeito> feitos;
    QStringList ignoradas;
    const auto editando = [](const TDataSet &ds) {
        return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
    };
    paraCadaEntrada(
        [&](const TConfigForm &e, const QString &id, QWidget &w) {
            formAtual = &w;
            w.show();
            QCoreApplication::processEvents();
            auto *f = dynamic_cast<TFrmGenFormMan *>(&w);
            TDataSet *ds = f ? f->DataSetEditado() : nullptr;
            const TTabela *tabela = ds ? dm.tabelaDoDataSet(*ds) : nullptr;
            if (!tabela || !f->NavItemAlterar) {
                ignoradas << id + s(" ") + e.FormClass + (ds ? s(" ") + ds->Name() : QString());
                w.close();
                formAtual = nullptr;
                return;
            }
            TFeito feito{id + s(" ") + e.FormClass, tabela->NomeCompleto()};
            const auto confirma = [&] {
                f->NavItemConfirmar->trigger();
                QCoreApplication::processEvents();
                if (!editando(*ds))
                    return true;
                f->NavItemCancelar->trigger();
                if (editando(*ds))
                    ds->Cancel();
                return false;
            };
            // The datasets of the table's items, of the module the form's own dataset is of.
            const auto filho = [&](const TTabela &t) -> TClientDataSet * {
                const QString n = leiaute::nomeDataSet(t);
                if (dm.FindClientDataSet(leiaute::nomeDataSet(*tabela)) == ds)
                    return dm.FindClientDataSet(n);
                return DMManutencao ? DMManutencao->FindClientDataSet(n) : nullptr;
            };
            // A row of the second period changed, with the first row of each of its items; the
            // last item of a table with several deleted.
            if (ds->Active() && !ds->IsEmpty()) {
                f->NavItemAlterar->trigger();
                if (ds->State() == TDataSetState::dsEdit) {
                    bool mudou = !mudaUmValor(dm, *ds).isEmpty();
                    for (int i = 0; i < tabela->CountFilhas(); ++i) {
                        TClientDataSet *c = filho(*tabela->getFilha(i));
                        if (!c || !c->Active() || c->IsEmpty())
                            continue;
                        c->First();
                        c->Edit();
                        if (!mudaUmValor(dm, *c).isEmpty()) {
                            c->Post();
                            mudou = true;
                            feito.itens = true;
                        } else {
                            c->Cancel();
                        }
                        if (c->RecordCount() > 1) {
                            c->Last();
                            c->Delete();
                            feito.itens = true;
                        }
                    }
                    if (auto *stda = qobject_cast<TfrmLancamentosSTDA *>(&w); stda && !stda->cdsSTSubstTrib.IsEmpty()) {
                        TDataSet &p = stda->cdsSTSubstTrib;
                        p.First();
                        p.Edit();
                        TField &v = p.FieldByName(s("T545_VL_TOT_DEC_ST_0"));
                        v.setAsCurrency(Currency::fromScaled(v.AsCurrency().scaled + 4500 * Currency::kScale));
                        p.Post();
                        mudou = true;
                    }
                    feito.alterou = confirma() && mudou;
                }
            }
            // A new row.
            if (f->NavItemNovo->isEnabled()) {
                f->NavItemNovo->trigger();
                if (ds->State() == TDataSetState::dsInsert)
                    feito.incluiu = confirma();
            }
            // A row deleted, where the table holds more than the period's one row.
            const TRegistroZET *r = tabela->getRegistro(0);
            if (ds->Active() && !ds->IsEmpty() && !(r && r->Ocorrencia() == QLatin1Char('1')) && f->NavItemExcluir->isEnabled()) {
                const int linhas = ds->RecordCount();
                ds->Last();
                f->NavItemExcluir->trigger();
                QCoreApplication::processEvents();
                feito.excluiu = ds->Active() && ds->RecordCount() < linhas;
            }
            feitos.push_back(feito);
            w.close();
            formAtual = nullptr;
        },
        // Each entry's work on the first period shows at once, with the entry that did it.
        [&](const TConfigForm &e, const QString &id) {
            const QStringList depois = linhasDoPeriodo(primeiro);
            EXPECT_EQ(depois, antes) << id.toStdString() << " " << e.FormClass.toStdString() << " changed the first period:\n"
                                     << diferencaLinhas(antes, depois).toStdString();
            return depois == antes;
        });
    janela->aoExecutarModal = nullptr;
    // The walk did its work on the second period: forms of period tables, rows changed, added
    // and deleted there.
    QStringList resumo;
    int alteradas = 0, incluidas = 0, excluidas = 0, comItens = 0;
    for (const TFeito &f : feitos) {
        comItens += f.alterou && f.itens;
        alteradas += f.alterou;
        incluidas += f.incluiu;
        excluidas += f.excluiu;
        resumo << f.entrada + s(" ") + f.tabela + (f.alterou ? s(" alterou") : QString()) + (f.incluiu ? s(" incluiu") : QString()) +
                      (f.excluiu ? s(" excluiu") : QString()) + (f.itens ? s(" itens") : QString());
    }
    resumo << s("-- fora das tabelas do período:") << ignoradas;
    QFile lista(pasta + s("/outro_periodo_intacto.txt"));
    if (lista.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        lista.write((resumo.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    EXPECT_GT(feitos.size(), 20u) << resumo.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(alteradas, 5) << resumo.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(incluidas, 1) << resumo.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(excluidas, 2) << resumo.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(comItens, 1) << resumo.join(QLatin1Char('\n')).toStdString();
    EXPECT_NE(test::linhasDoPeriodo(dm.sqlCon.attachment(), segundo), segundoAntes);
    EXPECT_EQ(test::linhasDoPeriodo(dm.sqlCon.attachment(), primeiro), antes);
}

// The ICMS apuração's item tabs reached from the ribbon of a ledger period that the period list
// opened, offered by the period's own profile (the layout's marks on its records): the view from
// "Apuração do ICMS", the obligations from "Ajustes da apuração do ICMS". A period without a
// resulting profile takes its taxpayer's profile row, not the letters it was made with; a DeSTDA
// period offers neither the tabs nor the main window's "Resultados".
TEST_F(FormulariosDoCatalogo, ItensDaApuracaoPeloPerfilDoPeriodoAbertoPelaLista)
{
    vigia->stop();
    TDM &dm = fixture->dm();
    TDMConsultasPesquisa consultas(dm);
    setRespondedorMensagens([&](const TPedidoMensagem &p) {
        caixas << p.titulo + s(": ") + p.texto;
        return p.botoes == TBotoesMensagem::Ok ? TRespostaMensagem::Ok : TRespostaMensagem::Sim;
    });
    // Opens the period as a user does: the ribbon's "Abrir Documento", the period, "Abrir".
    const auto abrePelaLista = [&](int pMovimento) {
        janela->FecharMovimento();
        bool abriu = false;
        catalogo->aoExecutar = [&](QWidget &w) {
            auto *f = qobject_cast<TfrmMovimento *>(&w);
            ASSERT_NE(f, nullptr) << w.metaObject()->className();
            formAtual = &w;
            f->show();
            QCoreApplication::processEvents();
            const bool achou = f->localizaPeriodo(pMovimento);
            if (achou)
                f->NavItemAbrirMovimento->trigger();
            abriu = dm.MovimentoAberto() == pMovimento;
            if (!abriu)
                caixas << s("período %1 %2 na lista, aberto %3").arg(pMovimento).arg(achou ? s("achado") : s("não achado")).arg(dm.MovimentoAberto());
            if (f->isVisible())
                f->close();
            formAtual = nullptr;
        };
        QToolButton *abrir = janela->findChild<QToolButton *>(s("btnAbrirFecharArquivo"));
        abrir->click();
        QCoreApplication::processEvents();
        catalogo->aoExecutar = nullptr;
        return abriu;
    };
    // The item tabs a form of the ribbon shows: its menu button, the menu's item of the entry.
    const auto abasVisiveis = [&](const char *pBotao, double pEntrada) {
        QStringList abas;
        catalogo->aoExecutar = [&](QWidget &w) {
            formAtual = &w;
            w.show();
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            if (auto *pgc = w.findChild<QTabWidget *>(s("PgcFilhos")); pgc && pgc->isVisibleTo(&w))
                for (int i = 0; i < pgc->count(); ++i)
                    if (pgc->isTabVisible(i))
                        abas << pgc->tabText(i);
            w.close();
            formAtual = nullptr;
        };
        janela->botao(QString::fromLatin1(pBotao))->click();
        QCoreApplication::processEvents();
        bool clicado = false;
        for (TListaMenu *lista : janela->findChildren<TListaMenu *>())
            for (int i = 0; i < lista->count() && !clicado; ++i)
                if (lista->isVisibleTo(janela.get()) && lista->item(i)->IndiceEstado == pEntrada) {
                    lista->setCurrentRow(i);
                    emit lista->itemClicked(static_cast<QListWidget *>(lista)->item(i));
                    clicado = true;
                }
        QCoreApplication::processEvents();
        catalogo->aoExecutar = nullptr;
        return clicado ? abas : QStringList{s("(sem o item no menu)")};
    };
    // First the DeSTDA period (profile h): no results action, the conclusion still there; no
    // apuração item tabs.
    ASSERT_TRUE(abrePelaLista(movimento)) << caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(janela->acao(s("actResultados"))->isVisible());
    EXPECT_TRUE(janela->acao(s("actAcoes_Assinar"))->isVisible());
    EXPECT_EQ(abasVisiveis("btnApuracaoICMS", 56), QStringList{s("(sem o item no menu)")});
    // The ledger replaces the DeSTDA period of the month.
    const int livro = importaComo(fixture::arquivoObservacoesMarco2015(testDataDir()), s("D"));
    trabalho::TComando cmd(dm.sqlCon);
    const auto perfilDoCadastro = [&] {
        return cmd.valor(QStringLiteral("select first 1 p.PERFIL from PERFIL p join MOVIMENTO m on m.CONTRIBUINTE = p.CONTRIBUINTE and "
                                        "p.DATA_INICIAL <= m.DATA_INICIAL and p.DATA_FINAL >= m.DATA_FINAL where m.MOVIMENTO = :M"),
                         {{"M", FbValue(livro)}})
            .toText()
            .trimmed();
    };
    // The taxpayer keeps the ICMS in full (Integral) for the ledger's month: its register's
    // profile row and the period's resulting profile say so, as a period made for it has them.
    cmd.executa(QStringLiteral("update PERFIL p set p.PERFIL = 'f', p.PRF_ICMS = 2, p.PRF_ISS = 9 where exists (select 1 from MOVIMENTO m "
                               "where m.MOVIMENTO = :M and m.CONTRIBUINTE = p.CONTRIBUINTE and p.DATA_INICIAL <= m.DATA_INICIAL and "
                               "p.DATA_FINAL >= m.DATA_FINAL)"),
                {{"M", FbValue(livro)}});
    cmd.executa(QStringLiteral("update MOVIMENTO set PERFIL_ORIGINAL = 'f', PERFIL_RESULTANTE = 'f' where MOVIMENTO = :M"), {{"M", FbValue(livro)}});
    ASSERT_EQ(perfilDoCadastro(), s("f"));
    dm.update_CheckReg();

    const QStringList ajustes{s("Créditos"), s("Débitos"), s("Saldos"), s("Obrigações")};
    const QStringList obrigacoes{s("ICMS normal"),       s("ICMS-ST p/ entradas"), s("ICMS-AT p/ entradas"), s("ICMS-ST p/ o Estado"),
                                 s("ICMS da importação"), s("Outras obrigações"),   s("ICMS-ST p/ o outro estado")};
    ASSERT_TRUE(abrePelaLista(livro)) << caixas.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(abasVisiveis("btnApuracaoICMS", 56), ajustes);
    EXPECT_EQ(abasVisiveis("btnSaidasPrestacoes", 262), obrigacoes);
    // The main window's actions follow the profile: the results of a ledger, the conclusion.
    EXPECT_TRUE(janela->acao(s("actResultados"))->isVisible());
    EXPECT_TRUE(janela->acao(s("actAcoes_Assinar"))->isVisible());

    // A row without a resulting profile (the engine opens none such, the menus still follow one):
    // the taxpayer register's profile of the month counts, not the letters the period was made with.
    cmd.executa(QStringLiteral("update MOVIMENTO set PERFIL_RESULTANTE = null, PERFIL_ORIGINAL = 'h' where MOVIMENTO = :M"),
                {{"M", FbValue(livro)}});
    catalogo->IdsFormulariosPerfil.clear();
    catalogo->aoExecutar = [&](QWidget &w) {
        auto *f = qobject_cast<TfrmMovimento *>(&w);
        ASSERT_NE(f, nullptr);
        formAtual = &w;
        f->show();
        QCoreApplication::processEvents();
        TDataSet *ds = f->DataSetEditado();
        ASSERT_NE(ds, nullptr);
        ds->Close();
        ds->Open();
        ASSERT_TRUE(ds->Locate(QStringLiteral("MOVIMENTO"), FbValue(livro)));
        f->AtualizarMenuPeloPerfil();
        f->close();
        formAtual = nullptr;
    };
    janela->findChild<QToolButton *>(s("btnAbrirFecharArquivo"))->click();
    QCoreApplication::processEvents();
    catalogo->aoExecutar = nullptr;
    EXPECT_TRUE(catalogo->IdsFormulariosPerfil.contains(s("56"))) << catalogo->IdsFormulariosPerfil.join(' ').toStdString();
    EXPECT_TRUE(catalogo->IdsFormulariosPerfil.contains(s("262")));
}

// The lookup lists of the lookup module stay whole while each entry form is open, a row is typed,
// its item forms are opened, and after it closes: a form restricts its own view of a list, never
// the list the other forms share. What the forms offer stays as it was (a table of form, combo and
// codes). The offers of every form are left in formularios/listas_das_entradas.txt.
TEST_F(FormulariosDoCatalogo, ListasCompartilhadasInteirasEmCadaEntrada)
{
    vigia->stop();
    // A ledger period with a row in most tables: the forms and their item forms open on rows.
    importaComo(arquivoGerado(2, TDocumentoRegistros::DeSTDA), s("D"));
    // The participants' list is refilled by the note forms (its rows, not a restriction).
    combos->atualizaComboParticipante();
    janela->aoExecutarModal = [](QDialog &d) { d.reject(); };
    std::map<QString, int> linhas;
    for (const std::unique_ptr<TMemData> &l : combos->Listas())
        if (l->Active()) {
            ASSERT_FALSE(l->Filtered()) << l->Name().toStdString();
            linhas[l->Name()] = l->RecordCount();
        }
    ASSERT_GT(linhas.size(), 30u);
    QStringList restritas;
    const auto inteiras = [&](const QString &pOnde) {
        for (const std::unique_ptr<TMemData> &l : combos->Listas()) {
            if (!l->Active() || !linhas.count(l->Name()))
                continue;
            if (l->Filtered() || l->Programado() || l->RecordCount() != linhas[l->Name()])
                restritas << s("%1: %2 com %3 de %4 linhas%5")
                                 .arg(pOnde, l->Name())
                                 .arg(l->RecordCount())
                                 .arg(linhas[l->Name()])
                                 .arg(l->Filtered() ? s(", filtrada \"") + l->Filter() + s("\"") : QString());
        }
    };
    // The keys each combo of a form offers, by "entry class stage combo".
    std::map<QString, QStringList> oferecidos;
    const auto anota = [&](QWidget &pForm, const QString &pOnde) {
        for (TDBLookupComboBox *c : pForm.findChildren<TDBLookupComboBox *>()) {
            QStringList chaves;
            for (int i = 0; i < c->count(); ++i)
                chaves << c->itemData(i).toString().trimmed();
            oferecidos[pOnde + s(" ") + c->objectName()] = chaves;
        }
    };
    const auto processa = [] {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    };
    const auto cancela = [&](TFrmGenFormMan &f) {
        if (TDataSet *ds = f.DataSetEditado(); ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert)) {
            f.NavItemCancelar->trigger();
            processa();
            if (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert)
                ds->Cancel();
        }
    };
    QStringList abertos;
    int nivel = 0;
    QString onde;
    // An item form, opened by its parent's button: shown, a row begun, cancelled and closed.
    const auto filho = [&](QWidget &w) {
        const QString antes = onde;
        onde += s(" > ") + w.metaObject()->className();
        abertos << onde;
        w.show();
        processa();
        w.grab();
        processa();
        inteiras(onde);
        anota(w, onde);
        if (auto *f = qobject_cast<TFrmGenFormMan *>(&w); f && w.isVisible()) {
            if (TDataSet *ds = f->DataSetEditado(); ds && ds->State() == TDataSetState::dsBrowse && f->NavItemNovo->isEnabled()) {
                f->NavItemNovo->trigger();
                processa();
                inteiras(onde + s(" novo"));
                anota(w, onde + s(" novo"));
            }
            cancela(*f);
        }
        w.close();
        processa();
        inteiras(onde + s(" fechado"));
        onde = antes;
    };
    const auto itens = [&](TFrmGenFormMan &f, const QString &pEtapa) {
        auto *o = dynamic_cast<TFrmGenFormManEditOBS *>(&f);
        if (!o || !o->Itens.PgcFilhos)
            return;
        QTabWidget *abas = o->Itens.PgcFilhos;
        for (int k = 0; k < abas->count(); ++k) {
            // Every item tab, the ones the period's profile hides too.
            if (!abas->isTabEnabled(k) || !o->DataSetEditado())
                continue;
            const TDataSetState st = o->DataSetEditado()->State();
            if (st != TDataSetState::dsEdit && st != TDataSetState::dsInsert)
                return;
            abas->setCurrentIndex(k);
            processa();
            // The tab's Alterar on its first row, else its Novo: the item form opens.
            for (int i = 0; i < TRecursosItensObs::kItens; ++i)
                for (QPushButton *b : {o->Itens.BtnAlterar[size_t(i)], o->Itens.BtnNovo[size_t(i)]})
                    if (b && b->isEnabled() && abas->widget(k)->isAncestorOf(b)) {
                        b->click();
                        processa();
                        inteiras(onde + s(" ") + pEtapa + s(" item %1").arg(k + 1));
                        i = TRecursosItensObs::kItens;
                        break;
                    }
        }
    };
    paraCadaEntrada([&](const TConfigForm &e, const QString &id, QWidget &w) {
        if (nivel > 1) {
            w.close();
            return;
        }
        if (nivel == 1) {
            ++nivel;
            filho(w);
            --nivel;
            return;
        }
        ++nivel;
        formAtual = &w;
        onde = id + s(" ") + e.FormClass;
        w.show();
        processa();
        w.grab();
        processa();
        inteiras(onde + s(" aberto"));
        anota(w, onde + s(" aberto"));
        if (auto *f = qobject_cast<TFrmGenFormMan *>(&w); f && w.isVisible() && f->DataSetEditado()) {
            TDataSet *ds = f->DataSetEditado();
            if (f->NavItemAlterar && f->NavItemAlterar->isEnabled() && ds->Active() && !ds->IsEmpty()) {
                f->NavItemAlterar->trigger();
                processa();
                inteiras(onde + s(" alterando"));
                anota(w, onde + s(" alterando"));
                itens(*f, s("alterando"));
                cancela(*f);
            }
            if (f->NavItemNovo && f->NavItemNovo->isEnabled()) {
                f->NavItemNovo->trigger();
                processa();
                inteiras(onde + s(" novo"));
                anota(w, onde + s(" novo"));
                itens(*f, s("novo"));
                cancela(*f);
            }
        }
        w.close();
        processa();
        inteiras(onde + s(" fechado"));
        formAtual = nullptr;
        --nivel;
    });
    janela->aoExecutarModal = nullptr;
    QFile arquivo(pasta + s("/listas_das_entradas.txt"));
    if (arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        for (const auto &[k, v] : oferecidos)
            arquivo.write((k + s(": ") + v.join(QLatin1Char(' ')) + QLatin1Char('\n')).toUtf8());
    EXPECT_TRUE(restritas.isEmpty()) << restritas.size() << " lists restricted in place:\n"
                                     << restritas.mid(0, 40).join(QLatin1Char('\n')).toStdString();
    // What the combos offer, as they offered it when each form restricted the shared list: the
    // codes (the count and the first and last for the long lists).
    const struct
    {
        const char *onde, *combo, *chaves;
        int quantos;
    } kOfertas[] = {
        {"34 TfrmLancNF_Entrada aberto", "dlcModelo", "01", 1},
        {"41 TfrmLancNfvc aberto", "dlcCOD_MOD", nullptr, 29},
        {"166 TfrmLancNF_Entrada > tavir::TfrmLancNfValorParcial_Entrada", "dlcCFOP", "1101 3949", 284},
        {"166 TfrmLancNF_Entrada > tavir::TfrmLancNfValorParcial_Entrada", "dlcIndPetr", "0", 1},
        {"183 TfrmLancNF_Saida > tavir::TfrmLancNfValorParcial_Saida", "dlcCFOP", "5101 7949", 325},
        {"183 TfrmLancNF_Saida > tavir::TfrmLancNfValorParcial_Saida", "dlcIndPetr", "0 1 2", 3},
        {"29 TfrmLancNFFornecimento_Entrada aberto", "dlcCOD_MOD", "29", 1},
        {"227 TfrmLancNFFornecimento_Entrada > tavir::TfrmLancNFFornecimentoVlParc_Entrada", "dlcCFOP", "1252", 1},
        {"229 TfrmLancNFFornecimento_Saida > tavir::TfrmLancNFFornecimentoVlParc_Saida", "dlcCFOP", "5252", 1},
        {"28 TfrmLancServTransp_Entrada aberto", "dlcCFOP", "1352 1353", 2},
        {"28 TfrmLancServTransp_Entrada aberto", "dlcCOD_MOD", "07", 1},
        {"36 TfrmLancServTransp_Saida aberto", "dlcCFOP", "5357 5359", 2},
        {"188 TfrmLancBilhete aberto", "dlcCFOP", "5357 5359", 2},
        {"188 TfrmLancBilhete aberto", "dlcCOD_MOD", "14", 1},
        {"187 TfrmLancCFReducaoZ aberto", "dlcCOD_MOD", "2E", 1},
        {"187 TfrmLancCFReducaoZ > tavir::TfrmLancCFReducaoZVlParcial", "dlcCFOP", "5357 6357", 2},
        {"292 TfrmLancNF_Entrada_GIAF novo", "dlcCOD_SIT", "80 81 90 91 99", 5},
        {"292 TfrmLancNF_Entrada_GIAF > tavir::TfrmLancNFItem_GIAF", "dlcCFOP", "1101 3949", 284},
        {"292 TfrmLancNF_Entrada_GIAF > tavir::TfrmLancNFItem_GIAF", "dlcIND_ESP", "1 2", 2},
        {"102 TfrmQVA > tavir::TfrmQVADetalhamentoMunicipio", "dlcIND_DET", "5 6 7 9", 4},
        {"102 TfrmQVA > tavir::TfrmQVADetalhamentoMunicipio", "dlcCOD_MUN", "1100015 9999999", 5573},
        {"267 TfrmQAFBeneficioFiscal > tavir::TfrmQAFSubApuracaoBeneficio", "cbIND_AP", "2 20", 19},
        {"69 TfrmProduto aberto", "dlcCodGen", "22 27", 2},
        {"21 TfrmProduto aberto", "dlcCodGen", "0 97", 98},
        {"19 TfrmIdentificacao > tavir::TfrmContabilista", "dlcT108_UF", "RO EX", 29},
    };
    for (const auto &o : kOfertas) {
        const QString chave = QLatin1String(o.onde) + s(" ") + QLatin1String(o.combo);
        const auto achado = oferecidos.find(chave);
        if (achado == oferecidos.end()) {
            ADD_FAILURE() << chave.toStdString() << " was not seen";
            continue;
        }
        const QStringList &v = achado->second;
        EXPECT_EQ(v.size(), o.quantos) << chave.toStdString() << ": " << v.join(QLatin1Char(' ')).toStdString();
        if (o.chaves) {
            const QString visto = v.size() > 2 && QString::fromLatin1(o.chaves).count(QLatin1Char(' ')) == 1 ? v.first() + s(" ") + v.last()
                                                                                                             : v.join(QLatin1Char(' '));
            EXPECT_EQ(visto, QLatin1String(o.chaves)) << chave.toStdString();
        }
    }
    EXPECT_GT(abertos.size(), 10) << abertos.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace tavir::test
