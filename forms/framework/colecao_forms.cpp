/*
 * Keeps the catalogue of forms and takes an entry from its id to a form on screen.
 * PreparaAbrirForm checks the period, binds the dataset and builds the form through the factory
 * registered under the entry's class name; AbrirForm and AbrirFormCopiaChave both start there and
 * then show the result. Factories and the data module must be set before an entry is opened, or
 * the user gets a placeholder or an error message. Apart from that,
 * ControiListaIdsFormulariosPerfil turns profile and obligation into the id list that
 * AtualizaControlesPerfil reads, so it has to run first.
 */
#include "forms/framework/colecao_forms.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "forms/framework/frm_gen_form.h"
#include "forms/framework/frm_gen_form_menu.h"
#include "platform/dataset/data_set.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/ribbon.h"
#include "platform/ui/tela_em_construcao.h"
#include "rules/interface_registro.h"
#include "util/ini_file.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <cmath>

namespace tavir {

namespace {

// Menu items kept whatever the profile: printer, proxy, identification, backups.
constexpr int kItensSempreVisiveis[] = {70, 99, 221, 223, 224, 240, 252, 253, 254};

// Gives ids one text form for comparing: 202.0 becomes "202". Rounding also means that 202.4 would
// become "202".
QString idInteiro(double pId) { return QString::number(static_cast<long long>(std::llround(pId))); }

const QString kMensagemBloqueado = QStringLiteral(
    "Este Movimento está bloqueado, você está tentando gerar\rum movimento que já foi gerado anteriormente.\r\r"
    "O desbloqueio para uma nova geração deste movimento irá\rapagar as informações de Geração e/ou Transmissão atuais,\r"
    "no entanto os dados digitados ou importados neste movimento\rnão serão apagados com o desbloqueio, e as informações de\r"
    "Geração e/ou transmissão do arquivo original da mídia TAVIR\rgerada anteriormente não serão afetados.\r\r"
    "Para gerar novamente este movimento procure o botão\r\"Desbloquear Movimento para Alteração\" na janela \r"
    "\"Geração/Transmissão\" localizada no seguinte caminho:\r\"Iniciar/Fechar\".\r");

} // namespace

TConfigForm::TConfigForm(TColecaoForms *AOwner) : m_owner(AOwner) {}

TConfigForm::TConfigForm(TColecaoForms *AOwner, double NumItem) : TConfigForm(AOwner) { IDFormulario = NumItem; }

// A negative count gives no records, since a cast of -1 to size_t would ask for a huge vector.
// Growing keeps the records already filled and adds default ones.
void TConfigForm::PrepareFilhos(int NumFilhos)
{
    QtdFilhos = NumFilhos;
    Filhos.resize(static_cast<size_t>(std::max(0, NumFilhos)));
}

TColecaoForms::TColecaoForms() = default;

// A form with a Qt parent is left for that parent to free. Form is a QPointer, so one destroyed
// earlier reads as null here.
TColecaoForms::~TColecaoForms()
{
    for (auto &e : m_lista)
        if (e->Form && e->Form->parent() == nullptr)
            delete e->Form.data();
}

// Registering a name again replaces its earlier factory.
void TColecaoForms::registraClasse(const QString &pClasse, TFabricaForm pFabrica) { m_fabricas[pClasse] = std::move(pFabrica); }

// The data module and the filter combos are read when the form is created, not at registration, so
// classes may be registered before SetDM is called.
void TColecaoForms::registraClasseDM(const QString &pClasse, TFabricaFormDM pFabrica)
{
    registraClasse(pClasse, [fabrica = std::move(pFabrica)](TConfigForm &pEntrada) -> QWidget * {
        TColecaoForms *colecao = pEntrada.ColecaoForms();
        TDM *dm = colecao ? colecao->GetDM() : nullptr;
        return dm ? fabrica(*dm, colecao->DMFiltro()) : nullptr;
    });
}

// The catalogue takes ownership. Entries live on the heap, so the returned reference stays valid
// while the vector grows, and the entry is already in the list when OnAddForm runs.
TConfigForm &TColecaoForms::AdicionarForm(std::unique_ptr<TConfigForm> Form)
{
    m_lista.push_back(std::move(Form));
    TConfigForm &e = *m_lista.back();
    if (OnAddForm)
        OnAddForm(*this, e);
    return e;
}

// The ids are compared as exact doubles, without the rounding of idInteiro.
TConfigForm *TColecaoForms::ResgataForm(double NumItem) const
{
    for (const auto &e : m_lista)
        if (e->IDFormulario == NumItem)
            return e.get();
    return nullptr;
}

TConfigForm *TColecaoForms::ResgataForm(TInterfaceRegistro &pInterfaceRegistro) const
{
    for (const auto &e : m_lista) {
        if (!e->TiposRegistro.contains(pInterfaceRegistro.IdRegistro()))
            continue;
        // Starts true so that without a handler the record type alone decides. A handler that sets
        // it to false sends the search on to the next entry with the same type.
        bool match = true;
        if (OnFilterResgataForm)
            OnFilterResgataForm(*e, pInterfaceRegistro, match);
        if (match)
            return e.get();
    }
    return nullptr;
}

TConfigForm *TColecaoForms::ResgataFormPorCds(const QString &NomeCds) const
{
    // Case and outer blanks do not count on either side. An empty name matches the first entry
    // that has no dataset name.
    const QString nome = NomeCds.trimmed().toUpper();
    for (const auto &e : m_lista)
        if (e->NomeCDS.trimmed().toUpper() == nome)
            return e.get();
    return nullptr;
}

// Names come in catalogue order and are not made unique: an action listed by two admitted entries
// appears twice.
QStringList TColecaoForms::ResgataControlesMenu(const QString &pPerfil, const QString &pObrigatoriedade) const
{
    QStringList out;
    for (const auto &e : m_lista)
        if (PassaPerfil(*e, pPerfil, pObrigatoriedade))
            out += e->ItensChamadas;
    return out;
}

int TColecaoForms::ResgataIndice(double NumItem) const
{
    for (size_t i = 0; i < m_lista.size(); ++i)
        if (m_lista[i]->IDFormulario == NumItem)
            return static_cast<int>(i);
    return -1;
}

// Erasing frees the entry, so pointers to it become invalid and the indexes of later entries drop
// by one. An unknown id changes nothing.
void TColecaoForms::DeletaForm(double NumItem)
{
    const int i = ResgataIndice(NumItem);
    if (i >= 0)
        m_lista.erase(m_lista.begin() + i);
}

void TColecaoForms::DestroiFormulario(double NumItem)
{
    TConfigForm *e = ResgataForm(NumItem);
    if (!e || !e->Form)
        return;
    QWidget *f = e->Form.data();
    // The entry lets go of the form before it closes, so code run by close() finds no form there.
    e->Form = nullptr;
    f->close();
    delete f;
}

void TColecaoForms::SetaEstadoDataSet(int Indice, int Estado)
{
    // The range test also absorbs the -1 that ResgataIndice answers for an unknown id.
    if (Indice >= 0 && Indice < static_cast<int>(m_lista.size()))
        m_lista[static_cast<size_t>(Indice)]->EstadoCDS = Estado;
}

// The match is case-sensitive: "f" gives pcICMS_Integral, while "F" falls through to pcAll.
TPerfilContribuinte TColecaoForms::ConverteStringToPerfil(const QString &pPerfil)
{
    if (pPerfil == QLatin1String("f"))
        return TPerfilContribuinte::pcICMS_Integral;
    if (pPerfil == QLatin1String("g"))
        return TPerfilContribuinte::pcICMS_Intermediario;
    if (pPerfil == QLatin1String("h"))
        return TPerfilContribuinte::pcSN;
    if (pPerfil == QLatin1String("i"))
        return TPerfilContribuinte::pcISS;
    // Any other text admits only the entries open to every profile.
    return TPerfilContribuinte::pcAll;
}

TEntradaSaida TColecaoForms::EhEntradaOuSaida(const QString &pPerfil)
{
    // The size test is needed because contains() looks for a substring: "AB" and even an empty
    // text would otherwise count as esEntrada. Both give esAmbos instead.
    if (pPerfil.size() == 1 && QStringLiteral("ABCDEKLMN").contains(pPerfil))
        return TEntradaSaida::esEntrada;
    if (pPerfil.size() == 1 && QStringLiteral("FGHIJOPQR").contains(pPerfil))
        return TEntradaSaida::esSaida;
    return TEntradaSaida::esAmbos;
}

QChar TColecaoForms::ConverteStringToObrigatoriedade(const QString &pObrigatoriedade)
{
    // Exactly one capital letter from A to S, or X, is accepted. An empty text, "AB", "a" and "T"
    // all end up as "D".
    if (pObrigatoriedade.size() == 1) {
        const char16_t c = pObrigatoriedade.front().unicode();
        if ((c >= u'A' && c <= u'R') || c == u'S' || c == u'X')
            return pObrigatoriedade.front();
    }
    return QLatin1Char('D');
}

// Both halves must pass. For "f" and "E", an entry with pcICMS_Integral and "*" is admitted, but
// one with only pcSN is refused whatever its letters. An unknown profile becomes pcAll, so it
// passes only where pcAll itself is in the set.
bool TColecaoForms::PassaPerfil(const TConfigForm &pForm, const QString &pPerfil, const QString &pObrigatoriedade)
{
    const TPerfilContribuinte p = ConverteStringToPerfil(pPerfil);
    const QChar o = ConverteStringToObrigatoriedade(pObrigatoriedade);
    return (pForm.Perfil.contem(p) || pForm.Perfil.contem(TPerfilContribuinte::pcAll))
           && (pForm.admite(o) || pForm.admite(QLatin1Char('*')));
}

void TColecaoForms::ControiListaIdsFormulariosPerfil(const QString &pPerfil, const QString &pObrigatoriedade)
{
    IdsFormulariosPerfil.clear();
    for (const auto &e : m_lista)
        if (PassaPerfil(*e, pPerfil, pObrigatoriedade))
            IdsFormulariosPerfil.append(idInteiro(e->IDFormulario));
}

// Works on IdsFormulariosPerfil as it stands. Actions are hidden and can return on a later call,
// but list items are removed, so a list must be filled again before a wider profile can show them.
void TColecaoForms::AtualizaControlesPerfil(QWidget *pFormulario)
{
    if (!pFormulario)
        return;
    const auto admitido = [this](double pCodigo) { return IdsFormulariosPerfil.contains(idInteiro(pCodigo)); };
    // Plain QAction objects carry no menu code and are left alone; the cast picks out the TAcao
    // ones.
    for (QAction *a : pFormulario->findChildren<QAction *>())
        if (auto *acao = qobject_cast<TAcao *>(a))
            acao->setVisible(admitido(acao->Tag));
    // Diagnostic listing of the entries behind the menu items, asked for in the settings file.
    bool listagem = false;
    QStringList linhas{QStringLiteral("IDFormulario;TituloForm;ObrigatoriedadesValidacao;EhFormMenu")};
    if (m_dm) {
        // The settings file is built when absent, before it is read. Anything but an exact "S"
        // leaves the listing off, as does having no data module.
        if (!QFileInfo::exists(m_dm->arquivoIni()))
            m_dm->ConstroiArquivoIni();
        listagem = TIniFile(m_dm->arquivoIni()).ReadString(QStringLiteral("Parametros"), QStringLiteral("GerarArquivoObrigatoriedade"),
                                                           QStringLiteral("N"))
                   == QLatin1String("S");
    }
    // Adds one line per known code: id 202 titled T, with obligations D and A, not a menu, gives
    // "202;T;[A,D];N". The letters follow the order of the loop text, not that of the entry. One
    // arg call takes all four values, so a title holding "%1" is not expanded again.
    const auto listaLinha = [this, &linhas](double pCodigo) {
        const TConfigForm *e = ResgataForm(pCodigo);
        if (!e)
            return;
        QStringList letras;
        for (QChar c : QStringLiteral("*ABCDEFGHIJKLMNOPQRXS"))
            if (e->admite(c))
                letras.append(QString(c));
        linhas.append(QStringLiteral("%1;%2;[%3];%4")
                          .arg(QString::number(e->IDFormulario, 'g', 15), e->TituloForm, letras.join(QLatin1Char(',')),
                               e->EhFormMenu ? QStringLiteral("S") : QStringLiteral("N")));
    };
    const QString nome = pFormulario->objectName().toUpper();
    // These two windows keep all their list items. Their actions are still filtered above, and a
    // list that is already empty still hides its containers.
    const bool exceto = nome == QLatin1String("FRMMENUCONTRIBUINTES") || nome == QLatin1String("FRMMENUCONTRIBUINTES_1");
    QList<TListaMenu *> listas = pFormulario->findChildren<TListaMenu *>();
    // A docked menu screen's lists live in the main window, under its panel.
    if (auto *menu = qobject_cast<TfrmGenFormMenu *>(pFormulario); menu && menu->pnlBackground->parent() != menu)
        listas += menu->pnlBackground->findChildren<TListaMenu *>();
    for (TListaMenu *lista : listas) {
        // Runs from the last item down, because removing one shifts the indexes of those after it.
        if (!exceto)
            for (int i = lista->count() - 1; i >= 0; --i) {
                const double codigo = lista->item(i)->IndiceEstado;
                if (listagem)
                    listaLinha(codigo);
                // Code -1 is dropped even if the id list held it. The fixed codes are tested
                // afterwards and can bring back an item that the profile refuses.
                bool manter = admitido(codigo) && codigo != -1;
                for (int c : kItensSempreVisiveis)
                    manter = manter || codigo == c;
                if (!manter)
                    lista->removeItem(i);
            }
        if (lista->count() > 0)
            continue;
        // An emptied list hides its containers up to its navigation bar.
        for (QWidget *w = lista->parentWidget(); w && w != pFormulario; w = w->parentWidget()) {
            w->hide();
            if (qobject_cast<TNavBar *>(w))
                break;
        }
    }
    // The flag can be true only when m_dm was set, so the pointer is valid here.
    if (listagem) {
        // Written beside the settings file, the folder the program may write to.
        QFile f(QFileInfo(m_dm->arquivoIni()).dir().filePath(pFormulario->objectName() + QStringLiteral(".txt")));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            f.write(linhas.join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    pFormulario->update();
    // Pending events run before this returns, so slots may fire in the middle of the caller's
    // work.
    QCoreApplication::processEvents();
}

int TColecaoForms::movimentoAberto() const
{
    // Without a data module or context the answer is -1, which callers testing for a number above
    // zero treat as no open period.
    return m_dm && m_dm->ContextoAplicacao() ? m_dm->ContextoAplicacao()->DadosMovimento().Movimento : -1;
}

bool TColecaoForms::movimentoBloqueado() const
{
    return m_dm && m_dm->ContextoAplicacao() && m_dm->ContextoAplicacao()->DadosMovimento().MovimentoBloqueado;
}

QWidget *TColecaoForms::criaForm(TConfigForm &pEntrada)
{
    auto f = m_fabricas.find(pEntrada.FormClass);
    return f == m_fabricas.end() ? nullptr : f->second(pEntrada);
}

// Ends in one of four ways: null for an unknown id or after a message; EAbort for a blocked
// period; the entry without a form when its class is not registered; or the entry with its form
// bound and the wait cursor on. In the last case the caller has to restore the cursor.
TConfigForm *TColecaoForms::PreparaAbrirForm(double NumItem, QObject *Sender)
{
    TConfigForm *e = ResgataForm(NumItem);
    if (!e)
        return nullptr;
    if (e->ExigeMovimentoAberto && movimentoAberto() <= 0) {
        MessageBox(nullptr, QStringLiteral("Para executar esta ação é necessário abrir uma escrituração."), QStringLiteral("Informação"),
                   TIconeMensagem::Informacao);
        return nullptr;
    }
    if (e->ExigeMovimentoDesbloqueado && movimentoBloqueado()) {
        MessageBox(nullptr, kMensagemBloqueado, QStringLiteral("Aviso"), TIconeMensagem::Aviso);
        // Both callers run this method outside their try blocks, so the abort passes through them
        // to whoever asked for the form.
        throw EAbort();
    }
    // A form not built yet has no data to bind: the placeholder stands in for it.
    if (!classeRegistrada(e->FormClass))
        return e;
    e->ClientCDS = m_dm ? m_dm->FindComponent(e->NomeCDS) : nullptr;
    if (!e->ClientCDS) {
        MessageBox(nullptr,
                   QStringLiteral("Não foi encontrado componente de acesso a dados para esta entrada de dados. \r\nA operação será cancelada."),
                   QStringLiteral("Erro"), TIconeMensagem::Erro);
        return nullptr;
    }
    TDataSet &cds = *e->ClientCDS;
    try {
        // An open dataset is reopened only when the entry has a filter of its own and a different
        // one is set: with "A=1" in place and "A=2" wanted, it is closed, refiltered and opened
        // again.
        if (!cds.Active() || (cds.Filter() != e->Filtros && e->TemFiltro)) {
            cds.Close();
            cds.setFilter(e->Filtros);
            cds.setFiltered(e->TemFiltro);
            cds.Open();
        }
        if (!cds.Active())
            cds.Open();
    } catch (const TavirError &) {
        // The form opens over whatever state the dataset reached.
    }
    // Child datasets open before the form is built. Unknown names are skipped, but an error while
    // opening one is not caught here and reaches the caller.
    for (const TConfigFilhos &f : e->Filhos)
        if (TDataSet *filho = f.NomeCdsFilho.isEmpty() ? nullptr : m_dm->FindComponent(f.NomeCdsFilho))
            if (!filho->Active())
                filho->Open();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // A form kept from an earlier opening is reused. The ribbon groups are hidden only when a new
    // data form is about to be built, not for menu screens.
    if (!e->Form) {
        if (!e->EhFormMenu && setGruposRibbonVisiveis)
            setGruposRibbonVisiveis(false);
        e->Form = criaForm(*e);
    }
    if (e->Form->isVisible())
        e->Form->close();
    if (e->Form->isMinimized())
        e->Form->showNormal();
    // The form gets its entry on each opening, reused or not. A sender that is not a widget, such
    // as a QAction, is not passed on as the calling control.
    if (auto *g = qobject_cast<TfrmGenForm *>(e->Form.data())) {
        g->setConfiguracoes(e);
        if (auto *w = qobject_cast<QWidget *>(Sender))
            g->setCallerControl(w);
    }
    return e;
}

void TColecaoForms::AbrirForm(double NumItem, double NumItemAux, QObject *Sender, QWidget *Owner)
{
    // Read before PreparaAbrirForm, which may hide the groups; read later, it would restore the
    // hidden state.
    const bool grupos = GruposRibbonVisiveis ? GruposRibbonVisiveis() : true;
    const auto devolveGrupos = [&] {
        if (setGruposRibbonVisiveis)
            setGruposRibbonVisiveis(grupos);
    };
    TConfigForm *e = PreparaAbrirForm(NumItem, Sender);
    if (!e)
        return;
    // The destructor covers the returns and exceptions below. It empties the whole cursor stack,
    // because one restore would undo only the latest override.
    struct Cursor
    {
        ~Cursor()
        {
            while (QGuiApplication::overrideCursor())
                QGuiApplication::restoreOverrideCursor();
        }
    } cursor;
    try {
        e->IDFormularioAux = NumItemAux;
        // This is the unregistered class. PreparaAbrirForm returned before touching the ribbon, so
        // there is nothing to give back.
        if (!e->Form) {
            TfrmTelaEmConstrucao tela(Owner);
            executa(tela);
            return;
        }
        auto *g = qobject_cast<TfrmGenForm *>(e->Form.data());
        if (g && g->EstadoDataSet() == 9)
            return;
        if (g)
            g->setEstadoDataSet(e->EstadoCDS);
        // Clears what an earlier AbrirFormCopiaChave left in this entry; otherwise a normal
        // opening would still offer the copy button.
        e->MostrarBotaoCopiarChave = false;
        e->ValorChaveCopiada = QString();
        e->NomeCampoChaveCopiar.clear();
        if (e->ExecCalculosAutomaticosAntesAbrir && ExecutaCalculosAutomaticos && !ExecutaCalculosAutomaticos()) {
            e->Form = nullptr;
            devolveGrupos();
            return;
        }
        // A menu screen is not run modally: its panel is docked and its items are shown anew. The
        // form stays in the entry for the next opening.
        if (e->EhFormMenu) {
            if (auto *menu = qobject_cast<TfrmGenFormMenu *>(e->Form.data())) {
                if (AcoplaMenu)
                    AcoplaMenu(menu->pnlBackground);
                menu->ExibirItensMenu();
            }
            return;
        }
        // The entry is cleared before the modal loop, so opening the same entry from inside builds
        // a separate form. The QPointer turns null if the form is destroyed meanwhile, which makes
        // the delete below harmless.
        QPointer<QWidget> f = e->Form;
        e->Form = nullptr;
        executa(*f);
        devolveGrupos();
        delete f.data();
    } catch (const EAbort &) {
        throw;
    } catch (const TavirError &err) {
        MessageBox(nullptr, QStringLiteral("Erro no método Abrirform : ") + err.message(), QStringLiteral("Erro"), TIconeMensagem::Erro);
    }
}

// The picked value travels through the entry: the form leaves it in ValorChaveCopiada, which is
// read once the modal loop ends. ValorCampoChave is left untouched when nothing was picked.
bool TColecaoForms::AbrirFormCopiaChave(double NumItem, QObject *Sender, const QString &NomeCampoChave, QVariant &ValorCampoChave,
                                        int TipoOp, QStringList *ListaFiltro)
{
    TConfigForm *e = PreparaAbrirForm(NumItem, Sender);
    if (!e)
        return false;
    bool resultado = false;
    try {
        auto *g = qobject_cast<TfrmGenForm *>(e->Form.data());
        if (g && g->EstadoDataSet() != 9) {
            g->setEstadoDataSet(e->EstadoCDS);
            if (ListaFiltro)
                g->setListaFiltro(ListaFiltro);
            // Thrown only to reach the handler below, so a form of the wrong kind gives a message,
            // the usual clean-up and a false result.
            if (!g->ehFormManutencao())
                throw TavirError(ListaFiltro ? QStringLiteral("Formulario deve ser descendente de TfrmGenFormMan")
                                             : QStringLiteral("Formulario deve ser descendente de TfrmGenFormMan ou TfrmPadFormMan"));
            e->MostrarBotaoCopiarChave = true;
            e->ValorChaveCopiada = QString();
            e->NomeCampoChaveCopiar = NomeCampoChave;
            g->setProperty("Tag", TipoOp);
            executa(*g);
            // Null and empty strings compare equal in Qt, so either one counts as no choice.
            if (e->ValorChaveCopiada.toString() != QString()) {
                ValorCampoChave = e->ValorChaveCopiada;
                resultado = true;
            }
        } else if (!e->Form) {
            throw TavirError(QStringLiteral("Formulario deve ser descendente de TfrmGenFormMan ou TfrmPadFormMan"));
        }
    } catch (const TavirError &err) {
        MessageBox(nullptr, QStringLiteral("Erro no método Abrirform : ") + err.message(), QStringLiteral("Erro"), TIconeMensagem::Erro);
    }
    // The form is freed whether it was shown, refused or failed, so the next opening builds a new
    // one. Deleting null does nothing.
    delete e->Form.data();
    e->Form = nullptr;
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    return resultado;
}

// A widget that is not a QDialog is not shown and answers 0. Being virtual, this lets a subclass
// replace the modal loop.
int TColecaoForms::executa(QWidget &pForm)
{
    auto *d = qobject_cast<QDialog *>(&pForm);
    return d ? d->exec() : 0;
}

} // namespace tavir
