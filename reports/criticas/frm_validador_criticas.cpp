/*
 * Shows critiques in a modal dialog: a grid, the full message below it and, for validation
 * critiques, the line of the file they refer to. The static entry points build the dialog on the
 * stack, set the context or the validator, call FormShow and only then run Executa, because
 * FormShow reads those pointers to choose what fills the grid. m_errosContexto records that
 * choice, and the row handler reads it later to know where a row's text comes from. The dialog
 * only borrows the context or validator, which must outlive the modal run.
 */
#include "reports/criticas/frm_validador_criticas.h"

#include "layout/contexto_zet.h"
#include "platform/errors/errors.h"
#include "rules/criticas_zet.h"
#include "rules/validador_zet.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace tavir {

// The offset is 1-based, and the highlight needs a separator in front of the value, so an offset
// below 2 gives the plain line and leaves both output parameters as the caller set them. Callers
// must therefore initialise them.
QString linhaArquivoCriticaHtml(const TCritica &pCritica, TContextoZET *pContexto, int &pOffSetCampo, int &pTamanhoCampo)
{
    int offset = -1, tamanho = -1;
    const QString linha = pCritica.linhaArquivoCritica(pContexto, offset, tamanho);
    QString corpo;
    if (offset >= 2) {
        // The value with the separator before and after it.
        const qsizetype inicio = offset - 2;
        // With "|C100|55|" and the value 55, offset is 7 and tamanho 2: inicio is 5 and fim is 9,
        // which selects "|55|". The limit to the line's size covers a last field with no separator
        // after it.
        const qsizetype fim = std::min<qsizetype>(linha.size(), offset - 1 + tamanho + 1);
        // The line is cut first and each piece escaped on its own. Escaping the whole line
        // beforehand would shift the offsets wherever a character such as & grows into an entity.
        corpo = linha.left(inicio).toHtmlEscaped() +
                QStringLiteral("<span style=\"color:#ff0000; background-color:#ffff00; font-weight:bold; "
                               "text-decoration:underline;\">") +
                linha.mid(inicio, fim - inicio).toHtmlEscaped() + QStringLiteral("</span>") + linha.mid(fim).toHtmlEscaped();
        pOffSetCampo = offset;
        pTamanhoCampo = tamanho;
    } else {
        corpo = linha.toHtmlEscaped();
    }
    // white-space:pre keeps runs of spaces, so positions in the displayed text still match those
    // in the plain line.
    return QStringLiteral("<p style=\"margin:0; white-space:pre; font-family:'Courier New','Liberation Mono',monospace; "
                          "font-size:8pt;\">") +
           corpo + QStringLiteral("</p>");
}

TfrmValidadorCriticas::TfrmValidadorCriticas(QWidget *pPai) : QDialog(pPai)
{
    setWindowTitle(QStringLiteral("Criticas "));
    resize(900, 560);
    auto *raiz = new QVBoxLayout(this);
    stgCriticasGen = new QTableWidget(this);
    stgCriticasGen->setObjectName(QStringLiteral("stgCriticasGen"));
    stgCriticasGen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    stgCriticasGen->setSelectionBehavior(QAbstractItemView::SelectRows);
    stgCriticasGen->setSelectionMode(QAbstractItemView::SingleSelection);
    stgCriticasGen->horizontalHeader()->setStretchLastSection(true);
    stgCriticasGen->verticalHeader()->hide();
    raiz->addWidget(stgCriticasGen, 3);
    memDetalhes = new QPlainTextEdit(this);
    memDetalhes->setObjectName(QStringLiteral("memDetalhes"));
    memDetalhes->setReadOnly(true);
    raiz->addWidget(memDetalhes, 1);
    GrpLinhaArquivo = new QGroupBox(QStringLiteral("Arquivo"), this);
    GrpLinhaArquivo->setObjectName(QStringLiteral("GrpLinhaArquivo"));
    auto *lg = new QVBoxLayout(GrpLinhaArquivo);
    lblCampoCritica = new QLabel(QStringLiteral("Selecione uma crítica"), GrpLinhaArquivo);
    lblCampoCritica->setObjectName(QStringLiteral("lblCampoCritica"));
    lg->addWidget(lblCampoCritica);
    reLinhaArquivo = new QTextEdit(GrpLinhaArquivo);
    reLinhaArquivo->setObjectName(QStringLiteral("reLinhaArquivo"));
    reLinhaArquivo->setReadOnly(true);
    reLinhaArquivo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    reLinhaArquivo->setLineWrapMode(QTextEdit::NoWrap);
    reLinhaArquivo->setFixedHeight(48);
    lg->addWidget(reLinhaArquivo);
    raiz->addWidget(GrpLinhaArquivo);
    // The signal also fires for keyboard moves, and passes row -1 when the grid loses its current
    // cell, for example when it is emptied; that case is ignored.
    connect(stgCriticasGen, &QTableWidget::currentCellChanged, this, [this](int pLinha, int, int, int) {
        if (pLinha >= 0)
            stgCriticasGenClick(pLinha);
    });
}

// Returns a reference to one function shared by the whole process, so an assignment stays in force
// for later calls too.
std::function<void(TfrmValidadorCriticas &)> &TfrmValidadorCriticas::Executa()
{
    static std::function<void(TfrmValidadorCriticas &)> f = [](TfrmValidadorCriticas &j) { j.exec(); };
    return f;
}

void TfrmValidadorCriticas::mostraCriticasContexto(TContextoZET *pContexto)
{
    TfrmValidadorCriticas j(QApplication::activeWindow());
    j.fContexto = pContexto;
    j.FormShow();
    Executa()(j);
}

void TfrmValidadorCriticas::mostraCriticasValidador(TValidadorZET *pValidador)
{
    TfrmValidadorCriticas j(QApplication::activeWindow());
    j.fValidador = pValidador;
    j.FormShow();
    Executa()(j);
}

// A validator takes precedence over fContexto. Its context's errors are shown only when there are
// some, otherwise its critiques are. A context given without a validator goes to the error list
// even when that list is empty.
void TfrmValidadorCriticas::FormShow()
{
    stgCriticasGen->clear();
    stgCriticasGen->setRowCount(0);
    m_errosContexto = false;
    TContextoZET *contexto = fValidador ? fValidador->Contexto() : fContexto;
    if (contexto && (!fValidador || contexto->Erros().Count(ccTodos) > 0)) {
        mostraErrosContexto(*contexto);
    } else if (fValidador) {
        mostraCriticasValidacao();
    }
}

void TfrmValidadorCriticas::mostraErrosContexto(TContextoZET &pContexto)
{
    m_errosContexto = true;
    GrpLinhaArquivo->hide();
    const TCriticasContexto &erros = pContexto.Erros();
    // With 50 errors and a limit of 20, 20 rows are shown; a negative limit counts as 0.
    const int n = std::min(erros.Count(ccTodos), std::max(erros.LimiteExibicao, 0));
    // Without the blocker, setCurrentCell below would run the row handler through the connected
    // signal, and the direct call would then run it a second time.
    const QSignalBlocker bloqueio(stgCriticasGen);
    stgCriticasGen->setColumnCount(2);
    stgCriticasGen->setHorizontalHeaderLabels({QStringLiteral("Contexto"), QStringLiteral("Mensagem")});
    stgCriticasGen->setColumnWidth(0, 150);
    stgCriticasGen->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        const TCriticaContexto *c = erros.getItem(i);
        stgCriticasGen->setItem(i, 0, new QTableWidgetItem(c->Arquivo));
        stgCriticasGen->setItem(i, 1, new QTableWidgetItem(c->Mensagem));
    }
    if (n > 0) {
        // The first error is opened at once, so m_errosContexto must already be true here.
        stgCriticasGen->setCurrentCell(0, 0);
        stgCriticasGenClick(0);
    }
}

void TfrmValidadorCriticas::mostraCriticasValidacao()
{
    GrpLinhaArquivo->show();
    TGradeCriticas grade;
    // The grid is addressed as (column, row), and its row 0 holds the column titles.
    fValidador->Criticas()->preparaGridCriticasValidacao(grade);
    const QSignalBlocker bloqueio(stgCriticasGen);
    stgCriticasGen->setColumnCount(grade.ColCount());
    QStringList cabecalhos;
    for (int c = 0; c < grade.ColCount(); ++c) {
        cabecalhos << grade.Cells(c, 0);
        stgCriticasGen->setColumnWidth(c, grade.ColWidths(c));
    }
    stgCriticasGen->setHorizontalHeaderLabels(cabecalhos);
    // The rows below the header, without the grid's closing empty row.
    const int n = std::max(grade.RowCount() - 2, 0);
    // With a RowCount of 5, three critiques remain, and table row 0 takes grid row 1. The row
    // handler uses the table row as an index into Criticas(), so the table must keep this order
    // and must not be sorted.
    stgCriticasGen->setRowCount(n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < grade.ColCount(); ++c)
            stgCriticasGen->setItem(r, c, new QTableWidgetItem(grade.Cells(c, r + 1)));
}

void TfrmValidadorCriticas::stgCriticasGenClick(int pLinha)
{
    if (m_errosContexto) {
        // Column 1 holds the message set by mostraErrosContexto.
        const QTableWidgetItem *item = stgCriticasGen->item(pLinha, 1);
        memDetalhes->setPlainText(item ? item->text() : QString());
        memDetalhes->setFocus();
        memDetalhes->moveCursor(QTextCursor::Start);
        return;
    }
    if (!fValidador)
        return;
    // Everything is reset before the lookup, so that nothing of the previous row stays on screen
    // when getItem returns null.
    GrpLinhaArquivo->setTitle(QStringLiteral("Arquivo: ") + fValidador->UltimoArquivoValidado());
    lblCampoCritica->setText(QStringLiteral("Selecione uma crítica"));
    memDetalhes->clear();
    reLinhaArquivo->clear();
    const TCritica *c = fValidador->Criticas()->getItem(pLinha);
    if (!c)
        return;
    // A critique without a field name is labelled with its record instead.
    QString rotulo = QStringLiteral("Linha: ") + QString::number(c->NumLinhaArquivo());
    if (!c->NomeCampo().isEmpty())
        rotulo += QStringLiteral(" Campo: ") + c->NomeCampo();
    else
        rotulo += QStringLiteral(" Registro: ") + c->IdRegistro();
    lblCampoCritica->setText(rotulo);
    memDetalhes->setPlainText(c->MensagemErro());
    memDetalhes->setFocus();
    memDetalhes->moveCursor(QTextCursor::Start);
    // The label and the message are already set, so a failure to read the file costs only the
    // highlighted line.
    try {
        int offset = -1, tamanho = -1;
        reLinhaArquivo->setHtml(linhaArquivoCriticaHtml(*c, fValidador->Contexto(), offset, tamanho));
        // The caret at the start of the criticised field.
        QTextCursor cursor(reLinhaArquivo->document());
        // characterCount includes the closing paragraph mark, hence the minus one.
        const int fimTexto = reLinhaArquivo->document()->characterCount() - 1;
        // Converts the 1-based offset into a 0-based position, 7 becoming 6, kept within the text.
        // With no highlighted field, offset is still -1 and the caret goes to the start.
        cursor.setPosition(offset > 0 ? std::clamp(offset - 1, 0, std::max(fimTexto, 0)) : 0);
        reLinhaArquivo->setTextCursor(cursor);
    } catch (const std::exception &) {
        // The line is left empty when the file cannot be read.
        reLinhaArquivo->clear();
    }
}

} // namespace tavir
