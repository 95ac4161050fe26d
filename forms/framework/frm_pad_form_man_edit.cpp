/*
 * Turns the user's filter text into an SQL condition with bound values and runs a maintenance form
 * whose list comes from the database page by page. The first show splits the consultation's SQL
 * into clauses, builds a paged query and a count query, and opens page 1. Filtering and sorting
 * rebuild the command text and then, like a new page size, go through RecarregaPaginacao, which
 * counts again; CarregaPagina changes just the page. The condition in queryFiltroInfo and the
 * values in m_valoresFiltro belong together and have to change together. Validation and the error
 * tab are delegated to Edicao.
 */
#include "forms/framework/frm_pad_form_man_edit.h"

#include "database/datamodules/dm.h"
#include "forms/framework/colecao_forms.h"
#include "forms/framework/msg_espera.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"
#include "util/configuracao_ambiente.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>

#include <typeinfo>

namespace tavir {

namespace {

// Counts nothing but the space character as blank: a tab or line break makes the text non-blank,
// unlike trimmed().isEmpty(). An empty text is blank.
bool branco(const QString &t)
{
    for (QChar c : t)
        if (c != u' ')
            return false;
    return true;
}

// Four is a minimum width: 7 gives "0007", while 12345 stays "12345".
QString quatroDigitos(int n)
{
    return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

// --- The user's filter --------------------------------------------------------------------------

struct Simbolo
{
    // Fim is the default, so a token reset by avanca() already means the end of the text.
    enum Tipo { Fim, Palavra, Texto, Numero, Operador, Abre, Fecha } tipo = Fim;
    QString texto;
};

// A recursive descent reader with one token of look-ahead in m_atual. expressao() joins terms,
// termo() reads one comparison, NOT or bracket, and avanca() fetches the next token. With the
// prefix F, "nome contem 'ana' e valor > 5" becomes "NOME LIKE :F1 AND VALOR > :F2" with the
// values "%ana%" and 5. Column names have to be in the given list, and typed values do not enter
// the SQL text.
class LeitorFiltro
{
public:
    LeitorFiltro(const QString &pTexto, const QStringList &pColunas, const QString &pPrefixo)
        : m_texto(pTexto), m_prefixo(pPrefixo)
    {
        for (const QString &c : pColunas)
            m_colunas.insert(c.toUpper());
        // Loads the first token, which le() relies on. Text that starts with an unreadable
        // character therefore throws from the constructor.
        avanca();
    }

    TFiltroSql le()
    {
        TFiltroSql f;
        f.Condicao = expressao(f);
        // expressao() stops at the first token it cannot use. Without this check "A = 1 B = 2"
        // would be cut silently after the first comparison.
        if (m_atual.tipo != Simbolo::Fim)
            erro(QStringLiteral("texto inesperado \"%1\"").arg(m_atual.texto));
        return f;
    }

private:
    [[noreturn]] void erro(const QString &pMotivo) const
    {
        throw TavirError(QStringLiteral("Filtro inválido: ") + pMotivo + QLatin1Char('.'));
    }

    // Compares unquoted words, so a quoted 'and' remains a value and is not taken for a
    // connective.
    bool palavra(const char *p) const
    {
        return m_atual.tipo == Simbolo::Palavra && m_atual.texto.compare(QString::fromUtf8(p), Qt::CaseInsensitive) == 0;
    }

    // Replaces m_atual by the next token and moves m_pos past it. At the end of the text m_atual
    // stays Fim, and further calls change nothing.
    void avanca()
    {
        while (m_pos < m_texto.size() && m_texto.at(m_pos).isSpace())
            ++m_pos;
        m_atual = Simbolo();
        if (m_pos >= m_texto.size())
            return;
        const QChar c = m_texto.at(m_pos);
        if (c == u'(' || c == u')') {
            m_atual.tipo = c == u'(' ? Simbolo::Abre : Simbolo::Fecha;
            m_atual.texto = c;
            ++m_pos;
            return;
        }
        if (c == u'\'') {
            QString v;
            ++m_pos;
            for (;;) {
                if (m_pos >= m_texto.size())
                    erro(QStringLiteral("texto entre aspas sem fim"));
                const QChar d = m_texto.at(m_pos++);
                if (d == u'\'') {
                    // A doubled quote stands for one quote inside the text: 'd''água' is read as
                    // d'água. A single quote ends the value.
                    if (m_pos < m_texto.size() && m_texto.at(m_pos) == u'\'') {
                        v += d;
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                v += d;
            }
            m_atual.tipo = Simbolo::Texto;
            m_atual.texto = v;
            return;
        }
        if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
            QString op = c;
            ++m_pos;
            // Takes a second character for <=, >=, != and <>. "!=" is then rewritten as "<>", and
            // a lone "!" is refused.
            if (m_pos < m_texto.size() && (m_texto.at(m_pos) == u'=' || (c == u'<' && m_texto.at(m_pos) == u'>'))) {
                op += m_texto.at(m_pos);
                ++m_pos;
            }
            if (op == QLatin1String("!"))
                erro(QStringLiteral("operador \"!\""));
            m_atual.tipo = Simbolo::Operador;
            m_atual.texto = op == QLatin1String("!=") ? QStringLiteral("<>") : op;
            return;
        }
        // A minus belongs to a number just when a digit follows directly. Commas and dots are
        // collected here as they stand and sorted out in termo().
        if (c.isDigit() || (c == u'-' && m_pos + 1 < m_texto.size() && m_texto.at(m_pos + 1).isDigit())) {
            qsizetype fim = m_pos + 1;
            while (fim < m_texto.size() && (m_texto.at(fim).isDigit() || m_texto.at(fim) == u',' || m_texto.at(fim) == u'.'))
                ++fim;
            m_atual.tipo = Simbolo::Numero;
            m_atual.texto = m_texto.mid(m_pos, fim - m_pos);
            m_pos = fim;
            return;
        }
        // isLetter() accepts accented letters, which lets NÃO arrive as one word. Accented column
        // names are turned away later by the pattern in termo().
        if (c.isLetter() || c == u'_') {
            qsizetype fim = m_pos + 1;
            while (fim < m_texto.size() && (m_texto.at(fim).isLetterOrNumber() || m_texto.at(fim) == u'_'))
                ++fim;
            m_atual.tipo = Simbolo::Palavra;
            m_atual.texto = m_texto.mid(m_pos, fim - m_pos);
            m_pos = fim;
            return;
        }
        erro(QStringLiteral("caractere \"%1\"").arg(c));
    }

    // Writes the connectives in the order typed and builds no tree, so the database's own
    // precedence applies: in "A OR B AND C" the AND binds first. Brackets typed by the user are
    // kept by termo().
    QString expressao(TFiltroSql &f)
    {
        QString s = termo(f);
        while (palavra("AND") || palavra("OR") || palavra("E") || palavra("OU")) {
            // The connective has to be noted before avanca() replaces it as the current token.
            const bool e = palavra("AND") || palavra("E");
            avanca();
            s += e ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
            s += termo(f);
        }
        return s;
    }

    QString termo(TFiltroSql &f)
    {
        // NOT applies to the next term alone, which may be a bracket or another NOT.
        if (palavra("NOT")) {
            avanca();
            return QStringLiteral("NOT ") + termo(f);
        }
        if (m_atual.tipo == Simbolo::Abre) {
            avanca();
            const QString s = expressao(f);
            if (m_atual.tipo != Simbolo::Fecha)
                erro(QStringLiteral("falta \")\""));
            avanca();
            return QLatin1Char('(') + s + QLatin1Char(')');
        }
        if (m_atual.tipo != Simbolo::Palavra)
            erro(QStringLiteral("esperado o nome de uma coluna"));
        // The column name is the one piece of user text copied into the SQL, so it must match the
        // plain-name pattern and also be one of the list's columns.
        const QString coluna = m_atual.texto.toUpper();
        static const QRegularExpression nome(QStringLiteral("^[A-Z_][A-Z0-9_]*$"));
        if (!nome.match(coluna).hasMatch() || !m_colunas.contains(coluna))
            erro(QStringLiteral("coluna \"%1\" desconhecida").arg(m_atual.texto));
        avanca();
        // A null test carries no value, so it returns before a parameter is numbered.
        if (palavra("IS")) {
            avanca();
            bool nao = false;
            if (palavra("NOT")) {
                nao = true;
                avanca();
            }
            if (!palavra("NULL"))
                erro(QStringLiteral("esperado NULL"));
            avanca();
            return coluna + (nao ? QStringLiteral(" IS NOT NULL") : QStringLiteral(" IS NULL"));
        }
        QString op;
        bool contem = false;
        if (m_atual.tipo == Simbolo::Operador) {
            op = m_atual.texto;
            avanca();
        } else if (palavra("LIKE")) {
            op = QStringLiteral("LIKE");
            avanca();
        } else if (palavra("CONTEM")) {
            op = QStringLiteral("LIKE");
            contem = true;
            avanca();
        } else if (palavra("NOT") || palavra("NÃO") || palavra("NAO")) {
            // NOT may stand before LIKE or CONTEM; NÃO and NAO are accepted before CONTEM alone,
            // so "NÃO LIKE" ends in the error.
            const bool ehNot = palavra("NOT");
            avanca();
            if (palavra("LIKE") && ehNot) {
                op = QStringLiteral("NOT LIKE");
            } else if (palavra("CONTEM")) {
                op = QStringLiteral("NOT LIKE");
                contem = true;
            } else {
                erro(QStringLiteral("operador desconhecido"));
            }
            // Skips the LIKE or CONTEM found above; the error branch does not return.
            avanca();
        } else {
            erro(QStringLiteral("operador desconhecido depois de \"%1\"").arg(coluna));
        }
        FbValue v;
        if (m_atual.tipo == Simbolo::Texto) {
            QString t = m_atual.texto;
            // CONTEM looks for the text anywhere: 'ana' becomes "%ana%". If the user already typed
            // a %, as in 'ana%', the pattern is left alone.
            if (contem && !t.contains(u'%'))
                t = QLatin1Char('%') + t + QLatin1Char('%');
            v = FbValue(t);
        } else if (m_atual.tipo == Simbolo::Numero) {
            QString t = m_atual.texto;
            t.replace(u',', u'.');
            bool ok = false;
            // Whole numbers are bound as 64-bit integers, and one too long for that, such as
            // 99999999999999999999, falls back to text. Numbers with decimals are bound as text
            // with a dot: "1,50" becomes "1.50".
            if (!t.contains(u'.')) {
                const qint64 n = t.toLongLong(&ok);
                v = ok ? FbValue(n) : FbValue(t);
            } else {
                v = FbValue(t);
            }
            // CONTEM needs a pattern even for a number, so 12 is searched as "%12%". It uses the
            // text as typed, before the comma was replaced.
            if (contem)
                v = FbValue(QLatin1Char('%') + m_atual.texto + QLatin1Char('%'));
        } else {
            erro(QStringLiteral("esperado um valor entre aspas ou um número"));
        }
        avanca();
        // The counter runs through the whole filter, brackets included, so parameter names do not
        // repeat. The same name goes into the value list and the condition, which is how they are
        // matched when bound.
        const QString param = m_prefixo + QString::number(++m_n);
        f.Valores.emplace_back(param, v);
        return coluna + QLatin1Char(' ') + op + QStringLiteral(" :") + param;
    }

    QString m_texto;
    QString m_prefixo;
    QSet<QString> m_colunas;
    qsizetype m_pos = 0;
    Simbolo m_atual;
    int m_n = 0;
};

// The first position of a clause keyword, -1 when absent.
qsizetype posicao(const QString &q, const char *palavra)
{
    return q.indexOf(QLatin1String(palavra));
}

} // namespace

TFiltroSql converteFiltroConsulta(const QString &pTexto, const QStringList &pColunas, const QString &pPrefixo)
{
    // Blank text means no filter and returns an empty condition without values. Other text either
    // converts completely or throws a TavirError.
    if (pTexto.trimmed().isEmpty())
        return {};
    return LeitorFiltro(pTexto, pColunas, pPrefixo).le();
}

// --- The form -------------------------------------------------------------------------------

TFrmPadFormManEdit::TFrmPadFormManEdit(QWidget *pPai) : TFrmPadFormMan(pPai), Edicao(*this, *this)
{
    setWindowTitle(QStringLiteral("PadFormManEdit"));
    Edicao.FormCreate();
    Edicao.RotuloPelaPaginacao = true;
    // The list reads through a chain: the client dataset asks the provider, and the provider asks
    // the SQL dataset. poAllowCommandText is needed because parametrosPagina() sends the command
    // text from the client side.
    dspGenericoConsultaPaginacao.setDataSet(&sqldsGenericoConsultaPaginacao);
    dspGenericoConsultaPaginacao.UpdateMode = TUpdateMode::upWhereKeyOnly;
    dspGenericoConsultaPaginacao.Options = poAllowMultiRecordUpdates | poAllowCommandText | poUseQuoteChar;
    cdsGenericoConsultaPaginacao.setProvider(&dspGenericoConsultaPaginacao);
    DtsGenericoConsulta.OnDataChange = [this](TDataSource &, TField *) { DtsGenericoConsultaDataChange(); };
    // Starting the single-shot timer again restarts its 50 ms, so sort changes in quick succession
    // end in one reload.
    TimerOrderBy.setInterval(50);
    TimerOrderBy.setSingleShot(true);
    connect(&TimerOrderBy, &QTimer::timeout, this, [this] {
        // Exceptions must not pass through Qt's event loop, so the timer's handler catches them
        // here, as the pagina wrapper does for the buttons.
        try {
            RecarregaPaginacao();
        } catch (const TavirError &e) {
            MessageBox(this, e.message(), QApplication::applicationDisplayName(), TIconeMensagem::Nenhum);
        }
    });
    // The record label stands at the left of the paging panel.
    if (auto *pag = findChild<QWidget *>(QStringLiteral("pnlControlePaginacao")))
        if (auto *lp = qobject_cast<QHBoxLayout *>(pag->layout())) {
            Edicao.TcxLabelRecno->setParent(pag);
            Edicao.TcxLabelRecno->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            lp->insertWidget(0, Edicao.TcxLabelRecno);
        }
    // Wraps a handler so that a TavirError ends in a message box instead of leaving the slot.
    const auto pagina = [this](auto f) {
        return [this, f] {
            try {
                f();
            } catch (const TavirError &e) {
                MessageBox(this, e.message(), QApplication::applicationDisplayName(), TIconeMensagem::Nenhum);
            }
        };
    };
    connect(btnPrimeiraPagina, &QPushButton::clicked, this, pagina([this] { CarregaPagina(1); }));
    connect(btnPaginaAnterior, &QPushButton::clicked, this, pagina([this] { CarregaPagina(controlePaginacaoInfo.pagina_atual - 1); }));
    connect(btnProximaPagina, &QPushButton::clicked, this, pagina([this] { CarregaPagina(controlePaginacaoInfo.pagina_atual + 1); }));
    connect(btnUltimaPagina, &QPushButton::clicked, this, pagina([this] { CarregaPagina(controlePaginacaoInfo.qtd_paginas); }));
    connect(btnFiltro, &QPushButton::clicked, this, pagina([this] { btnFiltroClick(); }));
    connect(btnLimparFiltro, &QPushButton::clicked, this, pagina([this] { btnLimparFiltroClick(); }));
    // The combo also signals when the code fills or positions it; m_carregandoPagina keeps that
    // from loading a page again. Index 0 is page 1, and -1 means an empty combo.
    connect(cbxPaginaAtual, &QComboBox::currentIndexChanged, this, [this, pagina](int i) {
        if (i >= 0 && !m_carregandoPagina)
            pagina([this, i] { CarregaPagina(i + 1); })();
    });
    connect(spnRegistrosPorPagina, &QSpinBox::valueChanged, this, [this, pagina](int) {
        // Before the list is open there is nothing to reload; IniciaPaginacao() reads the spin box
        // itself.
        if (cdsGenericoConsultaPaginacao.Active())
            pagina([this] { RecarregaPaginacao(); })();
    });
    // A QLabel has no click signal, so its mouse release is caught in eventFilter().
    lbFiltro->installEventFilter(this);
    // The navigator crosses page borders.
    const std::array<QAction *, 4> nav{NavPrimeiro, NavAnterior, NavProximo, NavUltimo};
    for (int i = 0; i < 4; ++i) {
        // Drops the handlers this form already had on the action; otherwise one click would move
        // twice. The position in nav is the button number that DxNavigatorButtonsButtonClick()
        // expects, 0 for first up to 3 for last.
        disconnect(nav[size_t(i)], &QAction::triggered, this, nullptr);
        connect(nav[size_t(i)], &QAction::triggered, this, pagina([this, i] { DxNavigatorButtonsButtonClick(i); }));
    }
    // Sorting by a column header is done by the database.
    QHeaderView *cab = DbgPesquisa->horizontalHeader();
    cab->setSectionsClickable(true);
    cab->setSortIndicatorShown(true);
    connect(cab, &QHeaderView::sectionClicked, this, [this](int c) {
        const TField *f = c >= 0 && c < cdsGenericoConsultaPaginacao.FieldCount() ? &cdsGenericoConsultaPaginacao.Fields(c) : nullptr;
        if (!f)
            return;
        // A click on the column that alone sorts the list reverses its direction; a click on
        // another column starts ascending.
        const bool asc = m_ordemGrade.size() == 1 && m_ordemGrade.front().first == f->FieldName() ? !m_ordemGrade.front().second : true;
        DbgPesquisa->horizontalHeader()->setSortIndicator(c, asc ? Qt::AscendingOrder : Qt::DescendingOrder);
        DbgTableViewDataControllerSortingChanged({{f->FieldName(), asc}});
    });
}

TFrmPadFormManEdit::~TFrmPadFormManEdit()
{
    // A pending reload must not run on a form being destroyed. The handler is removed before the
    // dataset is detached, because detaching could otherwise call it.
    TimerOrderBy.stop();
    DtsGenericoConsulta.OnDataChange = nullptr;
    DtsGenericoConsulta.setDataSet(nullptr);
}

QString TFrmPadFormManEdit::ResgataValor(QObject *Sender, TField *Field, TStructEDMascara &EDMascara)
{
    return Edicao.ResgataValorPadrao(Sender, Field, EDMascara);
}

bool TFrmPadFormManEdit::CarregaCriticas()
{
    return Edicao.CarregaCriticasPadrao();
}

void TFrmPadFormManEdit::RecuperaDadosCampo(const QString &pNomeCampo, QString &pIdRegistro, QString &pDescricao)
{
    Edicao.RecuperaDadosCampoPadrao(pNomeCampo, pIdRegistro, pDescricao);
}

bool TFrmPadFormManEdit::ValidaRegistroEmEdicao()
{
    // The check passes when there is nothing to compare or verificaCdsPadrao() accepts the
    // dataset. typeid matches the exact class, so contexts derived from the placeholder are still
    // checked. On a mismatch the message shows the class name returned in classe.
    return Edicao.ValidaRegistroEmEdicaoPadrao([this] {
        TGenericContextoValidacao *cv = Edicao.contextoValidacao();
        TConfigForm *cfg = Configuracoes();
        QString classe;
        // The data module's placeholder context generates no lines, so there is nothing to compare.
        if (!cv || !cfg || typeid(*cv) == typeid(TGenericContextoValidacao) ||
            cv->verificaCdsPadrao(cfg->TiposRegistro.value(0), DataSetEditado(), classe))
            return true;
        MessageBox(this, QStringLiteral("Erro: DataSet padrão diferente do DataSet de validação,\rdesenvolvedor corrigir a class ") + classe +
                             QLatin1Char('.'),
                   QApplication::applicationDisplayName(), TIconeMensagem::Erro);
        return false;
    });
}

void TFrmPadFormManEdit::AdicionaCritica(const QString &pDescricaoCampo, const QString &pMensagem)
{
    Edicao.AdicionaCriticaPadrao(pDescricaoCampo, pMensagem);
}

bool TFrmPadFormManEdit::ConfirmaRegistro()
{
    // The base confirmation is handed over as a callback for the validation to run; the qualified
    // call keeps it from coming back to this override.
    return confirmaComValidacao(*this, Edicao, *this, [this] { return TFrmPadFormMan::ConfirmaRegistro(); });
}

void TFrmPadFormManEdit::NavItemCancelarClick()
{
    TFrmPadFormMan::NavItemCancelarClick();
    // The listed errors belong to the edit just cancelled, so their tab is hidden with it.
    PgcPage->setTabVisible(PgcPage->indexOf(Edicao.TshErrosValidacao), false);
}

void TFrmPadFormManEdit::NavItemPesquisarClick()
{
    TFrmPadFormMan::NavItemPesquisarClick();
    if (flgPesquisar) {
        PgcPage->setCurrentWidget(TshPesquisa);
        DbgPesquisa->setFocus();
    }
    // The base may have refreshed the list, so the label is written after it.
    AtualizaRotuloRegistros();
}

void TFrmPadFormManEdit::dtsGenericoStateChange()
{
    // State changes are ignored while the form is disabled or has no open dataset. Otherwise the
    // two Edicao calls enclose the base handler and must stay on either side of it.
    if (!flgEnabled || !DtsGenerico.DataSet() || !DtsGenerico.DataSet()->Active())
        return;
    Edicao.antesStateChange();
    TFrmPadFormMan::dtsGenericoStateChange();
    Edicao.depoisStateChange();
}

TSQLConnection *TFrmPadFormManEdit::conexaoConsulta() const
{
    return dm() ? &dm()->sqlCon : nullptr;
}

int TFrmPadFormManEdit::movimentoConsulta() const
{
    return dm() ? dm()->MovimentoAberto() : -1;
}

void TFrmPadFormManEdit::showEvent(QShowEvent *e)
{
    // Copied now because it is tested again after the base showEvent, which may change it.
    const bool primeira = FFirstPaint;
    if (primeira) {
        try {
            // The paging is prepared before the base showEvent, so that the list is already open
            // and attached when the base runs.
            IniciaPaginacao();
        } catch (const TavirError &erro) {
            MessageBox(this, erro.message(), QApplication::applicationDisplayName(), TIconeMensagem::Nenhum);
            setEstadoDataSet(9);
            // Queued, so that the dialog is closed after this show event has been handled and not
            // in the middle of it.
            QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
            return;
        }
    }
    TFrmPadFormMan::showEvent(e);
    if (!primeira || EstadoDataSet() == 9)
        return;
    Edicao.FormShow();
    // The located record of the entry, searched by the database.
    TConfigForm *cfg = Configuracoes();
    TDataSet *ds = DataSetEditado();
    if (cfg && ds && cfg->ExecutarLocate && !cfg->ChaveBusca.Campos.trimmed().isEmpty()) {
        const QStringList campos = cfg->ChaveBusca.Campos.split(u';', Qt::SkipEmptyParts);
        bool todos = true;
        // The search is made just when the edited dataset has all the key fields; one missing
        // field skips it without a message.
        for (const QString &c : campos)
            todos = todos && ds->FindField(c.trimmed()) != nullptr;
        if (todos) {
            try {
                // Builds an ordinary filter from the key: the fields "A;B" give "A = :LOCATE_1 AND
                // B = :LOCATE_2". Names are checked against the list's columns because they go
                // into the SQL text. A missing value is bound as an empty text.
                QStringList termos;
                m_valoresFiltro.clear();
                for (int i = 0; i < campos.size(); ++i) {
                    const QString nome = campos.at(i).trimmed().toUpper();
                    if (!colunasLista().contains(nome))
                        throw TavirError(QStringLiteral("Coluna %1 fora da consulta.").arg(nome));
                    const QString par = QStringLiteral("LOCATE_%1").arg(i + 1);
                    termos << nome + QStringLiteral(" = :") + par;
                    m_valoresFiltro.emplace_back(par, FbValue(cfg->ChaveBusca.Valores.value(i).toString()));
                }
                queryFiltroInfo.TextFiltro = termos.join(QStringLiteral(" AND "));
                AplicaFiltroConsulta();
                // Loads the first match into the single row. When nothing matched, the row already
                // there is kept.
                if (cdsGenericoConsultaPaginacao.Active() && !cdsGenericoConsultaPaginacao.IsEmpty())
                    carregaLinhaDaLista();
            } catch (const TavirError &erro) {
                MessageBox(this,
                           QStringLiteral("Não foi possível localizar o registro referente a está crítica.\r\rDataSet - ") + ds->Name() +
                               QStringLiteral(" (") + cfg->ChaveBusca.Campos + QStringLiteral(").\r\rAnote a informações acima e envie um email para ") +
                               EmailSuporte() + QStringLiteral(".\r\r") + erro.message(),
                           QApplication::applicationDisplayName(), TIconeMensagem::Nenhum);
            }
        }
    }
    Edicao.FormPaint();
}

void TFrmPadFormManEdit::closeEvent(QCloseEvent *e)
{
    TFrmPadFormMan::closeEvent(e);
    // The base may refuse the close, for example when the row was not posted; Edicao then has to
    // stay in use.
    if (e->isAccepted())
        Edicao.FormClose();
}

bool TFrmPadFormManEdit::eventFilter(QObject *o, QEvent *e)
{
    // The filter caption opens the filter dialog.
    if (o == lbFiltro && e->type() == QEvent::MouseButtonRelease) {
        try {
            btnFiltroClick();
        } catch (const TavirError &erro) {
            MessageBox(this, erro.message(), QApplication::applicationDisplayName(), TIconeMensagem::Nenhum);
        }
        return true;
    }
    return TFrmPadFormMan::eventFilter(o, e);
}

void TFrmPadFormManEdit::keyPressEvent(QKeyEvent *e)
{
    // Edicao sees the key first, and a key it handles does not reach the base form.
    if (Edicao.FormKeyDown(e)) {
        e->accept();
        return;
    }
    TFrmPadFormMan::keyPressEvent(e);
}

// --- Paging ---------------------------------------------------------------------------------

void TFrmPadFormManEdit::DecompoeConsulta()
{
    TQueryConsultaInfo &q = queryConsultaInfo;
    // posicao() looks for upper-case keywords and takes the first occurrence, so the text is
    // upper-cased first. The clauses are expected in the order SELECT, FROM, WHERE, GROUP BY,
    // ORDER BY.
    q.QueryOriginal = sqldsGenericoConsultaPaginacao.CommandText().toUpper();
    const QString &o = q.QueryOriginal;
    const qsizetype s = posicao(o, "SELECT"), f = posicao(o, "FROM"), w = posicao(o, "WHERE"), g = posicao(o, "GROUP BY"),
                    ob = posicao(o, "ORDER BY");
    q.Select.clear();
    q.From.clear();
    q.Where.clear();
    q.GroupBy.clear();
    q.OrderBy.clear();
    q.OrderByGrid.clear();
    m_ordemGrade.clear();
    if (s < 0)
        throw TavirError(QStringLiteral("Erro: Cláusula Select não encontrada"));
    if (f < 0)
        throw TavirError(QStringLiteral("Erro: Cláusula From não encontrada"));
    // Cuts from inicio to the first clause present in fins, or to the end of the text, so fins
    // must be listed in query order. In "SELECT A FROM T WHERE B = 1", FROM is at 9 and WHERE at
    // 16: positions 13 to 15 hold " T ", trimmed to "T".
    const auto trecho = [&o](qsizetype inicio, std::initializer_list<qsizetype> fins) {
        qsizetype fim = o.size();
        for (qsizetype x : fins)
            if (x >= 0) {
                fim = x;
                break;
            }
        return o.mid(inicio, fim - inicio).trimmed();
    };
    // The numbers added to the positions are the keyword lengths: 6 for SELECT, 4 for FROM, 5 for
    // WHERE, and 8 for GROUP BY and ORDER BY.
    q.Select = o.mid(s + 6, f - s - 6).trimmed();
    q.From = trecho(f + 4, {w, g, ob});
    if (w >= 0)
        q.Where = trecho(w + 5, {g, ob});
    if (g >= 0)
        q.GroupBy = trecho(g + 8, {ob});
    if (ob >= 0)
        q.OrderBy = o.mid(ob + 8).trimmed();
    MontaConsultaPaginada();
    // From here on the command text is the paged query, so this method must run once: a second
    // pass would take FIRST and SKIP for part of the column list.
    sqldsGenericoConsultaPaginacao.setCommandText(q.QueryPaginacao);
}

QString TFrmPadFormManEdit::ordemCompleta() const
{
    const QString &ob = queryConsultaInfo.OrderBy, &og = queryConsultaInfo.OrderByGrid;
    // The column chosen in the grid leads and the query's own order breaks ties: "B DESC" over "A"
    // gives " ORDER BY B DESC, A".
    if (!branco(ob) && !branco(og))
        return QStringLiteral(" ORDER BY ") + og + QStringLiteral(", ") + ob;
    if (!branco(ob))
        return QStringLiteral(" ORDER BY ") + ob;
    if (!branco(og))
        return QStringLiteral(" ORDER BY ") + og;
    return {};
}

void TFrmPadFormManEdit::MontaConsultaPaginada()
{
    TQueryConsultaInfo &q = queryConsultaInfo;
    TConfigForm *cfg = Configuracoes();
    const bool filtroEntrada = cfg && cfg->TemFiltro;
    // FIRST and SKIP are Firebird's row limits; parametrosPagina() fills their parameters before
    // each opening.
    q.QueryPaginacao = QStringLiteral("SELECT FIRST :QTD_FIRST_REG SKIP :QTD_SKIP_REG ") + q.Select + QStringLiteral(" FROM ") + q.From;
    q.QueryTotalReg = QStringLiteral("SELECT COUNT(*) AS TOTAL FROM ") + q.From;
    QString cond;
    if (!branco(q.Where))
        cond = QStringLiteral(" WHERE ") + q.Where + (filtroEntrada ? QStringLiteral(" AND ") + cfg->Filtros : QString());
    else if (filtroEntrada)
        cond = QStringLiteral(" WHERE ") + cfg->Filtros;
    // Both queries get the same condition; otherwise the page count would not fit the rows shown.
    q.QueryPaginacao += cond;
    q.QueryTotalReg += cond;
    if (!branco(q.GroupBy)) {
        q.QueryPaginacao += QStringLiteral(" GROUP BY ") + q.GroupBy;
        // With GROUP BY a plain COUNT(*) would return one count per group. Counting the rows of a
        // subquery gives the number of groups, which is the number of rows in the list.
        q.QueryTotalReg = QStringLiteral("SELECT COUNT(*) AS TOTAL FROM (SELECT 1 AS UM FROM ") + q.From + cond +
                          QStringLiteral(" GROUP BY ") + q.GroupBy + QLatin1Char(')');
    }
    // The order matters to the paged query alone; the count has no use for it.
    q.QueryPaginacao += ordemCompleta();
}

int TFrmPadFormManEdit::ContaRegistros()
{
    TSQLConnection *con = conexaoConsulta();
    if (!con)
        return 0;
    // Picks the count query by the same test that decides whether the filter values are bound, so
    // text and values agree. Without a connection the result is 0.
    const bool filtrado = !branco(queryFiltroInfo.TextFiltro);
    TSQLDataSet ds(QStringLiteral("sqldsContaRegistros"));
    ds.setSQLConnection(con);
    ds.setCommandText(filtrado ? queryFiltroInfo.QueryTotalReg : queryConsultaInfo.QueryTotalReg);
    // The parameter is bound just when the consultation mentions it.
    if (ds.Params().FindParam(QStringLiteral("MOVIMENTO")))
        ds.ParamByName(QStringLiteral("MOVIMENTO")).setValue(FbValue(movimentoConsulta()));
    if (filtrado)
        for (const auto &[nome, valor] : m_valoresFiltro)
            ds.ParamByName(nome).setValue(valor);
    ds.Open();
    const int total = ds.IsEmpty() ? 0 : ds.FieldByName(QStringLiteral("TOTAL")).AsInteger();
    ds.Close();
    return total;
}

// Gives the list its current command text and the values for page p. The callers close the list
// before and open it afterwards, so this is where a changed filter or order reaches it.
void TFrmPadFormManEdit::parametrosPagina(int p)
{
    TControlePaginacaoInfo &c = controlePaginacaoInfo;
    TClientDataSet &cds = cdsGenericoConsultaPaginacao;
    cds.setCommandText(sqldsGenericoConsultaPaginacao.CommandText());
    cds.ParamByName(QStringLiteral("QTD_FIRST_REG")).setValue(FbValue(c.qtd_reg_pagina));
    // Skips the pages before p: with 5000 rows a page, page 3 skips 10000. The product is widened
    // first, since int could overflow on large tables.
    cds.ParamByName(QStringLiteral("QTD_SKIP_REG")).setValue(FbValue(qint64(c.qtd_reg_pagina) * (p - 1)));
    if (cds.Params().FindParam(QStringLiteral("MOVIMENTO")))
        cds.ParamByName(QStringLiteral("MOVIMENTO")).setValue(FbValue(movimentoConsulta()));
    if (!branco(queryFiltroInfo.TextFiltro))
        for (const auto &[nome, valor] : m_valoresFiltro)
            if (cds.Params().FindParam(nome))
                cds.ParamByName(nome).setValue(valor);
}

void TFrmPadFormManEdit::IniciaPaginacao()
{
    TSQLConnection *con = conexaoConsulta();
    if (con)
        sqldsGenericoConsultaPaginacao.setSQLConnection(con);
    // A form without a consultation query works without paging, and its data source is left as it
    // is.
    if (sqldsGenericoConsultaPaginacao.CommandText().trimmed().isEmpty())
        return;
    DecompoeConsulta();
    TControlePaginacaoInfo &c = controlePaginacaoInfo;
    c.qtd_reg_total = ContaRegistros();
    c.qtd_reg_pagina = spnRegistrosPorPagina->value();
    // Division rounded up: 12001 rows at 5000 give (12001 + 4999) / 5000 = 3 pages. No rows give 0
    // pages, although pagina_atual is still 1.
    c.qtd_paginas = (c.qtd_reg_total + c.qtd_reg_pagina - 1) / c.qtd_reg_pagina;
    c.pagina_atual = 1;
    parametrosPagina(1);
    cdsGenericoConsultaPaginacao.Open();
    // Attached after Open, so the grid receives a list that already has its columns and rows.
    DtsGenericoConsulta.setDataSet(&cdsGenericoConsultaPaginacao);
    ligaDataSet(DataSetEditado());
    AtualizaRotuloRegistros();
    AtualizaBotoesPaginacao();
    PreenchePaginas();
}

void TFrmPadFormManEdit::esperaInicio(const QString &pTexto)
{
    // No wait message while the form has not been painted yet. m_espera records whether one was
    // shown, so esperaFim() hides just its own.
    m_espera = !FFirstPaint;
    if (m_espera)
        TfrmMsgEsperaContextoValidacao::ShowMsgEspera(pTexto);
}

void TFrmPadFormManEdit::esperaFim()
{
    if (m_espera)
        TfrmMsgEsperaContextoValidacao::HideMsgEspera();
    m_espera = false;
}

void TFrmPadFormManEdit::RecarregaPaginacao()
{
    esperaInicio(QStringLiteral("Carregando nova página..."));
    // Takes the wait message away also when the count or the opening throws.
    struct Fim
    {
        TFrmPadFormManEdit &f;
        ~Fim() { f.esperaFim(); }
    } fim{*this};
    if (DbgPesquisa->hasFocus())
        focusPreviousChild();
    TControlePaginacaoInfo &c = controlePaginacaoInfo;
    // A filter or a new page size changes the totals, so they are computed again and the list
    // returns to page 1, where the old page number might no longer exist.
    c.qtd_reg_total = ContaRegistros();
    c.qtd_reg_pagina = spnRegistrosPorPagina->value();
    c.qtd_paginas = (c.qtd_reg_total + c.qtd_reg_pagina - 1) / c.qtd_reg_pagina;
    c.pagina_atual = 1;
    cdsGenericoConsultaPaginacao.Close();
    parametrosPagina(1);
    cdsGenericoConsultaPaginacao.Open();
    AtualizaRotuloRegistros();
    AtualizaBotoesPaginacao();
    PreenchePaginas();
}

void TFrmPadFormManEdit::CarregaPagina(int p)
{
    TControlePaginacaoInfo &c = controlePaginacaoInfo;
    // max(1, ...) still lets page 1 be loaded when the list has no pages. Other numbers out of
    // range are ignored, so callers may pass the current page plus or minus one unchecked.
    if (p < 1 || p > std::max(1, c.qtd_paginas))
        return;
    esperaInicio(PgcPage->currentWidget() == TshPesquisa ? QStringLiteral("Carregando nova página...") : QStringLiteral("Carregando registro..."));
    struct Fim
    {
        TFrmPadFormManEdit &f;
        ~Fim() { f.esperaFim(); }
    } fim{*this};
    c.pagina_atual = p;
    cdsGenericoConsultaPaginacao.Close();
    parametrosPagina(p);
    cdsGenericoConsultaPaginacao.Open();
    // Positioning the combo would signal a page change and load the same page again.
    m_carregandoPagina = true;
    cbxPaginaAtual->setCurrentIndex(p - 1);
    m_carregandoPagina = false;
    AtualizaRotuloRegistros();
    AtualizaBotoesPaginacao();
    if (p > 1 && !cdsGenericoConsultaPaginacao.IsEmpty()) {
        cdsGenericoConsultaPaginacao.Next();
        cdsGenericoConsultaPaginacao.Prior();
    }
}

void TFrmPadFormManEdit::PreenchePaginas()
{
    // The flag covers the whole refill, because clearing the combo and adding the first item to an
    // empty one also signal a change of index.
    m_carregandoPagina = true;
    cbxPaginaAtual->clear();
    for (int i = 1; i <= controlePaginacaoInfo.qtd_paginas; ++i)
        cbxPaginaAtual->addItem(quatroDigitos(i));
    cbxPaginaAtual->setCurrentIndex(cbxPaginaAtual->count() > 0 ? 0 : -1);
    m_carregandoPagina = false;
    edtQtdPaginas->setText(quatroDigitos(controlePaginacaoInfo.qtd_paginas));
}

void TFrmPadFormManEdit::AtualizaBotoesPaginacao()
{
    const TControlePaginacaoInfo &c = controlePaginacaoInfo;
    btnPrimeiraPagina->setEnabled(c.pagina_atual > 1);
    btnPaginaAnterior->setEnabled(c.pagina_atual > 1);
    btnProximaPagina->setEnabled(c.pagina_atual < c.qtd_paginas);
    btnUltimaPagina->setEnabled(c.pagina_atual < c.qtd_paginas);
    // When the total does not exceed the smallest page size, one page holds everything and another
    // size would change nothing: 800 rows with a minimum of 1000 disable the field.
    spnRegistrosPorPagina->setEnabled(spnRegistrosPorPagina->minimum() < c.qtd_reg_total);
    cbxPaginaAtual->setEnabled(c.qtd_paginas > 1);
    edtQtdPaginas->setEnabled(cbxPaginaAtual->isEnabled());
}

void TFrmPadFormManEdit::AtualizaRotuloRegistros()
{
    const TControlePaginacaoInfo &c = controlePaginacaoInfo;
    if (c.qtd_paginas < 2)
        Edicao.TcxLabelRecno->setText(QString::number(c.qtd_reg_total) + QLatin1Char(' '));
    else
        Edicao.TcxLabelRecno->setText(
            QStringLiteral("%1 / %2 ").arg(std::min<qint64>(qint64(c.qtd_reg_pagina) * c.pagina_atual, c.qtd_reg_total)).arg(c.qtd_reg_total));
}

// The names come from the fields of the list itself. Filter, sorting and record search all use
// them as the set of columns allowed into SQL text.
QStringList TFrmPadFormManEdit::colunasLista() const
{
    QStringList out;
    const TClientDataSet &cds = cdsGenericoConsultaPaginacao;
    for (int i = 0; i < cds.FieldCount(); ++i)
        out << cds.Fields(i).FieldName().toUpper();
    return out;
}

// Prepares the command text for the filter in force or, without one, restores the plain paged
// query. It leaves the list closed; the caller must reopen it.
void TFrmPadFormManEdit::montaConsultaFiltro()
{
    TQueryConsultaInfo &q = queryConsultaInfo;
    TQueryFiltroInfo &fi = queryFiltroInfo;
    TConfigForm *cfg = Configuracoes();
    const bool filtroEntrada = cfg && cfg->TemFiltro;
    if (!branco(fi.TextFiltro)) {
        fi.QueryFiltro = QStringLiteral("SELECT FIRST :QTD_FIRST_REG SKIP :QTD_SKIP_REG ") + q.Select + QStringLiteral(" FROM ") + q.From;
        QString cond;
        // The brackets hold the user's condition together: without them "A = 1 OR B = 2" after the
        // fixed condition would let rows with B = 2 past it. With no fixed condition they are not
        // needed.
        if (!branco(q.Where))
            cond = QStringLiteral(" WHERE ") + q.Where + (filtroEntrada ? QStringLiteral(" AND ") + cfg->Filtros : QString()) +
                   QStringLiteral(" AND (") + fi.TextFiltro + QLatin1Char(')');
        else if (filtroEntrada)
            cond = QStringLiteral(" WHERE ") + cfg->Filtros + QStringLiteral(" AND (") + fi.TextFiltro + QLatin1Char(')');
        else
            cond = QStringLiteral(" WHERE ") + fi.TextFiltro;
        fi.QueryFiltro += cond;
        fi.QueryTotalReg = QStringLiteral("SELECT COUNT(*) AS TOTAL FROM ") + q.From + cond;
        if (!branco(q.GroupBy)) {
            fi.QueryFiltro += QStringLiteral(" GROUP BY ") + q.GroupBy;
            fi.QueryTotalReg = QStringLiteral("SELECT COUNT(*) AS TOTAL FROM (SELECT 1 AS UM FROM ") + q.From + cond +
                               QStringLiteral(" GROUP BY ") + q.GroupBy + QLatin1Char(')');
        }
        fi.QueryFiltro += ordemCompleta();
        cdsGenericoConsultaPaginacao.Close();
        sqldsGenericoConsultaPaginacao.setCommandText(fi.QueryFiltro);
    } else {
        cdsGenericoConsultaPaginacao.Close();
        sqldsGenericoConsultaPaginacao.setCommandText(q.QueryPaginacao);
        // QueryTotalReg may keep its old text, because it is used just while TextFiltro is not
        // blank.
        fi.QueryFiltro.clear();
        m_valoresFiltro.clear();
    }
}

void TFrmPadFormManEdit::AplicaFiltroConsulta()
{
    // The query is rebuilt first, because RecarregaPaginacao() counts and opens with the texts
    // left here.
    montaConsultaFiltro();
    RecarregaPaginacao();
}

void TFrmPadFormManEdit::aplicaFiltroUsuario(const QString &pTexto)
{
    // The text is checked and turned into bound values before anything changes.
    TFiltroSql f = converteFiltroConsulta(pTexto, colunasLista());
    // Condition and values are replaced together, since the condition's parameter names refer to
    // exactly these values. Blank input leaves both empty, which removes the filter.
    queryFiltroInfo.TextFiltro = f.Condicao;
    m_valoresFiltro = std::move(f.Valores);
    AplicaFiltroConsulta();
    showFiltro(branco(pTexto) ? QString() : pTexto);
}

void TFrmPadFormManEdit::btnFiltroClick()
{
    TFrmPadFormManFilter d(this);
    d.msFiltroAnterior = fMsFiltro;
    if (!fMsFiltro.isEmpty())
        d.filterControl->setText(QString::fromUtf8(fMsFiltro));
    d.exec();
    // The result of exec() is not needed: a cancel restores the former text, and text equal to the
    // bar's caption means there is nothing to do.
    const QString legenda = d.filterControl->text();
    if (legenda == lbFiltro->text())
        return;
    aplicaFiltroUsuario(legenda);
    // Kept after the filter was applied. If the text is invalid, the call above throws and the
    // dialog next opens with the last filter that worked.
    fMsFiltro = d.msFiltroAnterior;
}

void TFrmPadFormManEdit::btnLimparFiltroClick()
{
    fMsFiltro.clear();
    queryFiltroInfo.TextFiltro.clear();
    m_valoresFiltro.clear();
    AplicaFiltroConsulta();
    // The bar is hidden last, so a failed reload leaves it on screen.
    showFiltro(QString());
}

void TFrmPadFormManEdit::OrdenaPelaGrade(const QString &pOrdem)
{
    queryConsultaInfo.OrderByGrid = pOrdem;
    // The paged query contains the order, so it is rebuilt before it is used below.
    // montaConsultaFiltro() adds the same order to the filtered one.
    MontaConsultaPaginada();
    cdsGenericoConsultaPaginacao.Close();
    if (!branco(queryFiltroInfo.TextFiltro))
        montaConsultaFiltro();
    else
        sqldsGenericoConsultaPaginacao.setCommandText(queryConsultaInfo.QueryPaginacao);
    // The list is closed at this point and stays so until the timer reopens it through
    // RecarregaPaginacao().
    TimerOrderBy.start();
}

// Turns the chosen columns into an ORDER BY list: NOME ascending and VALOR descending give "NOME
// ASC, VALOR DESC". An empty list removes the grid's order.
void TFrmPadFormManEdit::DbgTableViewDataControllerSortingChanged(const std::vector<std::pair<QString, bool>> &pColunas)
{
    const QStringList colunas = colunasLista();
    QStringList partes;
    std::vector<std::pair<QString, bool>> ordem;
    for (const auto &[nome, asc] : pColunas) {
        const QString n = nome.toUpper();
        // Only the list's own columns reach the query text.
        if (!colunas.contains(n))
            throw TavirError(QStringLiteral("Coluna %1 fora da consulta.").arg(nome));
        partes << n + (asc ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
        ordem.emplace_back(n, asc);
    }
    // Replaced after all the columns have passed the check, so an unknown column leaves the former
    // order in place.
    m_ordemGrade = std::move(ordem);
    OrdenaPelaGrade(partes.join(QStringLiteral(", ")));
}

void TFrmPadFormManEdit::DxNavigatorButtonsButtonClick(int pBotao)
{
    TClientDataSet &l = cdsGenericoConsultaPaginacao;
    TControlePaginacaoInfo &c = controlePaginacaoInfo;
    TDataSet *ds = DtsGenericoConsulta.DataSet() ? DtsGenericoConsulta.DataSet() : DataSetEditado();
    const bool lista = ds == &l && l.Active();
    // RecNo counts from 1 within the loaded page, not the whole list. An empty page counts as
    // being at both ends, so the navigator can still leave it.
    const bool primeiraLinha = lista && (l.IsEmpty() || l.RecNo() <= 1);
    const bool ultimaLinha = lista && (l.IsEmpty() || l.RecNo() >= l.RecordCount());
    if (lista && pBotao == 0 && c.pagina_atual >= 2) {
        CarregaPagina(1);
    } else if (lista && pBotao == 1 && primeiraLinha && c.pagina_atual >= 2) {
        CarregaPagina(c.pagina_atual - 1);
        // Going back over a page border should reach the neighbouring row: from the first row of
        // page 3 to the last row of page 2. A freshly opened page stands at its start, hence the
        // Last().
        l.Last();
        l.Prior();
        l.Next();
    } else if (lista && pBotao == 2 && ultimaLinha && c.pagina_atual < c.qtd_paginas) {
        // Needs no further move, because the next page opens on its first row, the neighbour of
        // the row just left.
        CarregaPagina(c.pagina_atual + 1);
    } else if (lista && pBotao == 3 && c.pagina_atual < c.qtd_paginas) {
        CarregaPagina(c.qtd_paginas);
        l.Last();
    } else if (ds && ds->Active()) {
        // Within a page, or without a paged list, the button is an ordinary move in the dataset.
        switch (pBotao) {
        case 0: ds->First(); break;
        case 1: ds->Prior(); break;
        case 2: ds->Next(); break;
        default: ds->Last(); break;
        }
    }
    atualizaBotoesNavegador();
}

void TFrmPadFormManEdit::carregaLinhaDaLista()
{
    auto *ds = dynamic_cast<TClientDataSet *>(DataSetEditado());
    TClientDataSet &l = cdsGenericoConsultaPaginacao;
    // Without an open list, a current row or the key column there is nothing to load, and the
    // single row is left untouched.
    if (!ds || !l.Active() || l.IsEmpty() || !l.FindField(QStringLiteral("T001_SEQUENCIAL")))
        return;
    // Closed before the new key is set, since the parameters are read at Open.
    ds->Close();
    ds->ParamByName(QStringLiteral("T000_MOVIMENTO")).setValue(FbValue(movimentoConsulta()));
    ds->ParamByName(QStringLiteral("T001_SEQUENCIAL")).setValue(FbValue(l.FieldByName(QStringLiteral("T001_SEQUENCIAL")).AsInteger()));
    ds->Open();
}

void TFrmPadFormManEdit::DtsGenericoConsultaDataChange()
{
    // While the user browses the search page the single row is not loaded for each move;
    // NavItemAlterarClick() and the other handlers fetch it when needed. On the data page it
    // follows the list.
    if (PgcPage->currentWidget() == TshPesquisa || !DataSetEditado() ||
        DataSetEditado()->Name().toUpper() == QLatin1String("CDSOBSERVACAO"))
        return;
    const TDataSetState s = DtsGenerico.State();
    // Reloading closes the dataset, which would throw away a row being edited or inserted.
    if (s == TDataSetState::dsEdit || s == TDataSetState::dsInsert)
        return;
    carregaLinhaDaLista();
}

} // namespace tavir
