/*
 * Builds the menu screens from the tables in menus_dados.h; the class name given to the
 * constructor picks the title and the lists. registraMenus hands the catalogue a factory for each
 * name. Before a display, ExibirItensMenu calls adaptaAoPeriodo, which branches on that name and
 * changes captions, item codes or visible groups to suit the open period. The branches that swap
 * or remove items by period data first refill the lists from the tables, so one period's changes
 * don't carry over to the next.
 */
#include "shell/menus.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "forms/framework/colecao_forms.h"
#include "platform/dataset/client_data_set.h"
#include "platform/ui/ribbon.h"
#include "shell/frm_config_proxy.h"
#include "shell/menus_dados.h"
#include "shell/menus_documentos.h"

#include <QLabel>

#include <functional>
#include <span>

namespace tavir {

namespace {

// One retitling row: when letra equals the period's Obrigatoriedade, adaptaAoPeriodo applies the
// other fields to the screen. List, item and group numbers count from 1, while Listas and NavBars
// are indexed from 0.
struct Retitulo
{
    char16_t letra;
    const char16_t *titulo;
    const char16_t *resultados;   // list 1 item 3, "" to keep
    const char16_t *informacoes;  // list 7 item 1, "" to keep
    int grupo;                    // the group renamed, 0 for none
    // Read only when grupo is not 0.
    const char16_t *captionGrupo;
};

// For the letter D, the third item of list 1, "Resultados do ICMS" in the table, becomes
// "Resultados (ICMS / IPI)", and the first of list 7 becomes "Informações do ICMS". M, N, O and P
// rename the group of list 4 instead. A letter without a row, such as E, changes nothing.
constexpr Retitulo kEscrituracao[] = {
    {u'B', u"Escrituração do ISS", u"Resultados (ISS / ISS)", u"Informações do ISS", 0, u""},
    {u'D', u"Escrituração do ICMS", u"Resultados (ICMS / IPI)", u"Informações do ICMS", 0, u""},
    {u'F', u"Guia de Informação e Apuração", u"", u"", 0, u""},
    {u'G', u"Escrituração do Simples Nacional de ISS", u"Resultados (SN / IPI)", u"Informações do SN", 0, u""},
    {u'I', u"Escrituração do Simples Nacional de ICMS", u"Resultados (SN / IPI)", u"Informações do SN", 0, u""},
    {u'K', u"Escrituração do Livro Caixa - anual", u"", u"", 0, u""},
    {u'L', u"Escrituração do Livro Caixa - mensal", u"", u"", 0, u""},
    {u'M', u"Escrituração do Livro de Movimentação de Combustíveis", u"", u"", 4, u"Movimentação de combustíveis"},
    {u'N', u"Escrituração do Registro de Veículos ", u"", u"", 4, u"Veículos"},
    {u'O', u"Escrituração do Registro de Impressão de Documentos Fiscais", u"", u"", 4, u"Impressão de documentos"},
    {u'P', u"Escrituração do Registro de Inventário", u"", u"", 4, u"Inventário"},
    {u'Q', u"Guia de Informação das Demonstrações Contábeis", u"", u"", 0, u""},
};

// Both item captions are empty in these rows, so just the title and, where grupo is set, one group
// caption change. The group depends on the letter: M and P rename list 3; D, N and O rename list
// 4.
constexpr Retitulo kImpressos[] = {
    {u'B', u"Escrituração do ISS", u"", u"", 0, u""},
    {u'D', u"Impressos - Escrituração fiscal", u"", u"", 4, u"Livros da apuração do ICMS/IPI"},
    {u'F', u"Guia de Informação e Apuração", u"", u"", 0, u""},
    {u'G', u"Escrituração do Simples Nacional de ISS", u"", u"", 0, u""},
    {u'I', u"Escrituração do Simples Nacional de ICMS", u"", u"", 0, u""},
    {u'K', u"Escrituração do Livro Caixa - anual", u"", u"", 0, u""},
    {u'L', u"Escrituração do Livro Caixa - mensal", u"", u"", 0, u""},
    {u'M', u"Impressos - Livro de Movimentação de Combustíveis (LMC)", u"", u"", 3, u"Livro de Movimentação de Combustíveis (LMC)"},
    {u'N', u"Impressos - Registro de Veículos (RV)", u"", u"", 4, u"Registro de Veículos (RV)"},
    {u'O', u"Impressos - Registro de Impressão de Documentos Fiscais (RIDF)", u"", u"", 4,
     u"Registro de Impressão de Documentos Fiscais (RIDF)"},
    {u'P', u"Impressos - Registro de Inventário (RI)", u"", u"", 3, u"Registro de Inventário (RI)"},
    {u'Q', u"Guia de Informação das Demonstrações Contábeis", u"", u"", 0, u""},
};

} // namespace

// A name missing from the tables gives a screen without a title or lists from them. The object
// name drops the first letter, so TfrmMenuTabelas becomes frmMenuTabelas.
TfrmMenu::TfrmMenu(const QString &pClasse, QWidget *pPai) : TfrmGenFormMenu(pPai), m_classe(pClasse)
{
    setObjectName(pClasse.mid(1));
    for (const menus::Tela &t : menus::kTelas)
        if (pClasse == QString::fromUtf16(t.classe))
            lblTitulo->setText(QString::fromUtf16(t.titulo));
    for (const menus::Lista &l : menus::kListas) {
        if (pClasse != QString::fromUtf16(l.tela))
            continue;
        std::vector<std::pair<double, QString>> itens;
        for (int i = 0; i < l.quantos; ++i)
            itens.emplace_back(l.itens[i].codigo, QString::fromUtf16(l.itens[i].caption));
        preencheLista(l.numero, QString::fromUtf16(l.grupo), itens);
    }
}

void TfrmMenu::ExibirItensMenu()
{
    adaptaAoPeriodo();
    TfrmGenFormMenu::ExibirItensMenu();
}

// Showing the bar undoes a hide left by an earlier display. When the screen has no list of that
// number, the list ends up empty and its bar is left as it was, so callers can simply loop over 1
// to 12. Group captions are not restored.
void TfrmMenu::recarregaLista(int pNumero)
{
    TListaMenu *l = Listas[pNumero - 1];
    // Goes backwards so that a removal doesn't shift the items still to be visited.
    for (int i = l->count() - 1; i >= 0; --i)
        l->removeItem(i);
    for (const menus::Lista &d : menus::kListas)
        if (d.numero == pNumero && m_classe == QString::fromUtf16(d.tela)) {
            for (int i = 0; i < d.quantos; ++i)
                l->adicionaItem(QString::fromUtf16(d.itens[i].caption), d.itens[i].codigo);
            NavBars[pNumero - 1]->show();
        }
}

namespace {

// IND_QAF of the open period's row, with the period dataset positioned on it; 0 when unknown.
int indicadorQAF(TDM &pDM, int pMovimento)
{
    TClientDataSet &mov = pDM.cdsMovimento;
    // The dataset stays open on return; a caller that must leave it as found notes its state
    // beforehand, as adaptaInformacoesEconomicas does.
    if (!mov.Active())
        mov.Open();
    if (pMovimento <= 0 || !mov.Locate(QStringLiteral("MOVIMENTO"), FbValue(pMovimento)))
        return 0;
    const TField *f = mov.FindField(QStringLiteral("IND_QAF"));
    // Text that isn't a number also gives 0, since toInt returns 0 on failure.
    return f && !f->IsNull() ? f->AsString().trimmed().toInt() : 0;
}

} // namespace

void TfrmMenu::adaptaLancamentos(TDM &pDM, int pMovimento)
{
    // The own-issue, producer and NF-e entry forms have incentive variants of their own.
    const bool entradas = m_classe == QLatin1String("TfrmMenuEsc_Lancamentos_EA");
    static constexpr int kEntradas[] = {34, 166, 169, 170, 171}, kEntradasIncentivo[] = {292, 294, 295, 296, 297};
    static constexpr int kSaidas[] = {40, 183}, kSaidasIncentivo[] = {298, 299};
    // The lists start whole each time: the profile removes items on every show.
    for (int n = 1; n <= 12; ++n)
        recarregaLista(n);
    const bool incentivo = indicadorQAF(pDM, pMovimento) == 2;
    // The two arrays of a pair must keep equal lengths: the span takes its size from the chosen
    // array, and the codes replace each other position by position.
    const std::span<const int> codigos = entradas ? std::span<const int>(incentivo ? kEntradasIncentivo : kEntradas)
                                                  : std::span<const int>(incentivo ? kSaidasIncentivo : kSaidas);
    TListaMenu *l = Listas[0];
    // The first two items keep their codes. On the entry screen, items 3 to 7 change from 34, 166,
    // 169, 170 and 171 to 292, 294, 295, 296 and 297; on the exit screen, items 3 and 4 change
    // from 40 and 183 to 298 and 299. Reordering list 1 in the table would put codes under the
    // wrong captions.
    for (std::size_t i = 0; i < codigos.size(); ++i)
        if (l->count() > static_cast<int>(i) + 2)
            l->item(static_cast<int>(i) + 2)->IndiceEstado = codigos[i];
}

void TfrmMenu::adaptaInformacoesEconomicas(TDM &pDM, const TDadosMovimento &pMov)
{
    constexpr int kIncentivos = 5, kSimples = 7;
    for (int n = 1; n <= 12; ++n)
        recarregaLista(n);
    TClientDataSet &perfil = pDM.cdsPerfil;
    const bool abriuPerfil = !perfil.Active();
    // Noted before indicadorQAF runs, because that call opens the dataset; read afterwards, this
    // would be false and the dataset would stay open.
    const bool abriuMovimento = !pDM.cdsMovimento.Active();
    if (abriuPerfil)
        perfil.Open();
    const int qaf = indicadorQAF(pDM, pMov.Movimento);
    const TField *bf = perfil.Active() && !perfil.IsEmpty() ? perfil.FindField(QStringLiteral("COD_BF_ICMS")) : nullptr;
    // The -1 keeps a missing profile or benefit apart from a stored 0, which is tested below.
    const int codBF = bf && !bf->IsNull() ? bf->AsString().trimmed().toInt() : -1;
    const auto mantemSo = [this](int pLista, const std::function<bool(int, const TItemListaMenu &)> &pMantem) {
        TListaMenu *l = Listas[pLista - 1];
        for (int i = l->count() - 1; i >= 0; --i)
            if (!pMantem(i, *l->item(i)))
                l->removeItem(i);
    };
    // IND_QAF 0 hides the incentive group, 1 with a benefit code of 0 leaves just its first item,
    // and other combinations keep the list whole.
    if (qaf == 0)
        NavBars[kIncentivos - 1]->hide();
    else if (codBF == 0 && qaf == 1)
        mantemSo(kIncentivos, [](int i, const TItemListaMenu &) { return i == 0; });
    NavBars[kSimples - 1]->setVisible(pMov.Obrigatoriedade != QLatin1Char('E'));
    if (pMov.ComMovimento != QLatin1Char('0')) {
        for (int n : {1, 2, 3, 4, 6, 8})
            NavBars[n - 1]->hide();
        // Has to come after the IND_QAF step: it shows the group again even if that step hid it,
        // then cuts it down to item 267.
        NavBars[kIncentivos - 1]->show();
        mantemSo(kIncentivos, [](int, const TItemListaMenu &it) { return it.IndiceEstado == 267; });
    }
    if (abriuPerfil)
        perfil.Close();
    if (abriuMovimento)
        pDM.cdsMovimento.Close();
}

void TfrmMenu::adaptaAoPeriodo()
{
    // Depends on no period, so it runs before the data module is looked up.
    if (m_classe == QLatin1String("TfrmMenuTabelas")) {
        TListaMenu *l = Listas[0];
        for (int i = l->count() - 1; i >= 0; --i)
            if (l->item(i)->IndiceEstado == 22)
                l->removeItem(i);
        return;
    }
    TConfigForm *c = Configuracoes();
    TDM *dm = c && c->ColecaoForms() ? c->ColecaoForms()->GetDM() : nullptr;
    if (!dm || !dm->ContextoAplicacao())
        return;
    const TDadosMovimento &mov = dm->ContextoAplicacao()->DadosMovimento();
    if (m_classe == QLatin1String("TfrmMenuEsc_Lancamentos_EA") || m_classe == QLatin1String("TfrmMenuEsc_Lancamentos_SP")) {
        adaptaLancamentos(*dm, mov.Movimento);
        return;
    }
    if (m_classe == QLatin1String("TfrmMenuEsc_InformacoesEconomicas")) {
        adaptaInformacoesEconomicas(*dm, mov);
        return;
    }
    if (m_classe == QLatin1String("TfrmMenuGuias")) {
        // A letter other than f, g, h or i leaves the caption the bar already has.
        const QChar p = mov.PerfilValidacao;
        if (p == QLatin1Char('f') || p == QLatin1Char('g'))
            NavBars[0]->setCaption(QStringLiteral("Guias do ICMS"));
        else if (p == QLatin1Char('h'))
            NavBars[0]->setCaption(QStringLiteral("Guias do Simples Nacional"));
        else if (p == QLatin1Char('i'))
            NavBars[0]->setCaption(QStringLiteral("Guia do ISS"));
        return;
    }
    const bool escrituracao = m_classe == QLatin1String("TfrmMenuEscrituracao");
    if ((!escrituracao && m_classe != QLatin1String("TfrmMenuImpressos")) || mov.Movimento <= 0)
        return;
    // Both numbers count from 1. An empty caption keeps the present one, and the count test skips
    // an item the list doesn't have.
    const auto renomeia = [this](int pLista, int pItem, const char16_t *pCaption) {
        if (*pCaption && Listas[pLista - 1]->count() >= pItem)
            Listas[pLista - 1]->setCaptionItem(pItem - 1, QString::fromUtf16(pCaption));
    };
    const Retitulo *inicio = escrituracao ? std::begin(kEscrituracao) : std::begin(kImpressos);
    const Retitulo *fim = escrituracao ? std::end(kEscrituracao) : std::end(kImpressos);
    for (const Retitulo *r = inicio; r != fim; ++r) {
        if (mov.Obrigatoriedade != QChar(r->letra))
            continue;
        lblTitulo->setText(QString::fromUtf16(r->titulo));
        renomeia(1, 3, r->resultados);
        renomeia(7, 1, r->informacoes);
        if (r->grupo)
            NavBars[r->grupo - 1]->setCaption(QString::fromUtf16(r->captionGrupo));
    }
}

void TfrmMenu::itemClicado(TItemListaMenu *pItem)
{
    // The class is tested too because code 99 also belongs to "Totalizações do ICMS" on the
    // economic information screen.
    if (m_classe == QLatin1String("TfrmMenuConfigurarAplicativo") && pItem && pItem->IndiceEstado == 99) {
        TfrmConfigProxy proxy(this);
        proxy.exec();
        return;
    }
    // Items without an entry of their own (0 and -1) open nothing.
    if (pItem && pItem->IndiceEstado <= 0)
        return;
    TfrmGenFormMenu::itemClicado(pItem);
}

void TfrmMenu::paintEvent(QPaintEvent *e)
{
    TfrmGenFormMenu::paintEvent(e);
    if (!m_primeiraPintura)
        return;
    // Cleared before the test, so the filter is tried at the first paint and not again, even if
    // IDFormularioAux becomes 225 later.
    m_primeiraPintura = false;
    // Opened for the identification's printed forms, the screen keeps only those entries.
    if (m_classe == QLatin1String("TfrmMenuImpressos") && Configuracoes() && Configuracoes()->IDFormularioAux == 225)
        for (TListaMenu *l : Listas)
            for (int i = l->count() - 1; i >= 0; --i)
                if (l->item(i)->IndiceEstado != 223 && l->item(i)->IndiceEstado != 224)
                    l->removeItem(i);
}

QStringList classesMenus()
{
    QStringList out;
    for (const menus::Tela &t : menus::kTelas)
        out.append(QString::fromUtf16(t.classe));
    return out;
}

void registraMenus(TColecaoForms &pColecao)
{
    // The factory holds its own copy of the name, so it can still run after the loop variable is
    // gone.
    for (const QString &c : classesMenus())
        pColecao.registraClasse(c, [c](TConfigForm &) -> QWidget * { return new TfrmMenu(c); });
    // The loading menus run part of their items themselves.
    pColecao.registraClasse(QStringLiteral("TfrmMenuCarregarDocumentos"), [](TConfigForm &) -> QWidget * { return new TfrmMenuCarregarDocumentos; });
    // The names registered singly here are in kTelas too, so the loop has already registered them
    // with plain TfrmMenu; these calls with their own classes come after it.
    pColecao.registraClasse(QStringLiteral("TfrmMenuCarregarDocumentosSemProd"),
                            [](TConfigForm &) -> QWidget * { return new TfrmMenuCarregarDocumentosSemProd; });
    pColecao.registraClasse(QStringLiteral("TMenuGIAF"), [](TConfigForm &) -> QWidget * { return new TMenuGIAF; });
}

} // namespace tavir
