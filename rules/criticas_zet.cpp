/*
 * Keeps the findings of a validation and prepares them for display, either as the criticised line
 * read again from the file or as rows of a grid model. A critique stores ids, names and an offset,
 * and reaches the validator through its owning list; from there it finds the context and the path
 * of the last validated file. The line texts therefore depend on that file still matching the
 * stored offset. Filling the validation grid leaves the list as it is, while a successful filling
 * of the entry grid empties it.
 */
#include "rules/criticas_zet.h"

#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "platform/errors/errors.h"
#include "rules/file_csv.h"
#include "rules/fonte_contexto_validacao.h"
#include "util/messages.h"

#include <algorithm>

namespace tavir {

namespace {

// The colour table defines entry 1 as red and entry 2 as yellow; kRealce picks them by number as
// text and highlight colour, so their order matters.
const QString kCabecalhoRtf = QStringLiteral(
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1046{\\fonttbl{\\f0\\fmodern\\fcharset0 Courier New;}{\\f1\\fnil"
    "\\fcharset0 Tahoma;}}{\\colortbl ;\\red255\\green0\\blue0;\\red255\\green255\\blue0;}\\viewkind4\\uc1\\pard"
    "\\f0\\fs16 ");
const QString kRealce = QStringLiteral("\\cf1\\highlight2\\ul\\b ");
// Has to undo each attribute kRealce sets, or the formatting would run on into the following
// fields.
const QString kFimRealce = QStringLiteral("\\cf0\\highlight0\\ulnone\\b0 ");

// The line's own text must not be read as RTF control words or groups.
void acrescentaTextoRtf(QString &pRtf, const QString &pTexto)
{
    for (const QChar c : pTexto) {
        // A backslash in front makes these three literal in RTF: "a{b" is written as "a\{b".
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}'))
            pRtf += QLatin1Char('\\');
        pRtf += c;
    }
}

} // namespace

// --- TObjetoCriticas ----------------------------------------------------------------------------

TObjetoCriticas::TObjetoCriticas(TControleLiberacao pControleLiberacao) : fControleLiberacao(pControleLiberacao) {}

TObjetoCriticas::~TObjetoCriticas() = default;

// --- TCritica -----------------------------------------------------------------------------------

TCritica::TCritica(TCriticasZET *AOwner, const QString &pMensagemErro, const QString &pRegraErro,
                   const QString &pIdRegistro, const QString &pNomeCampo, const QString &pDescricaoResumida,
                   const QString &pConteudoCampo, quint64 pNumLinhaArquivo, quint64 pOffsetRegistroArquivo)
    : fOwner(AOwner), fMensagemErro(pMensagemErro), fRegraErro(pRegraErro), fIdRegistro(pIdRegistro),
      fDescricaoResumida(pDescricaoResumida), fNomeCampo(pNomeCampo), fConteudoCampo(pConteudoCampo),
      fNumLinhaArquivo(pNumLinhaArquivo), fOffsetRegistroArquivo(pOffsetRegistroArquivo)
{
}

// Goes through setObjeto so that the rule on who frees the object stays in one place.
TCritica::~TCritica() { setObjeto(nullptr); }

void TCritica::Assign(const TCritica &Source)
{
    if (&Source == this)
        return;
    fMensagemErro = Source.fMensagemErro;
    fRegraErro = Source.fRegraErro;
    fIdRegistro = Source.fIdRegistro;
    fDescricaoResumida = Source.fDescricaoResumida;
    fNomeCampo = Source.fNomeCampo;
    fConteudoCampo = Source.fConteudoCampo;
    fNumLinhaArquivo = Source.fNumLinhaArquivo;
    fOffsetRegistroArquivo = Source.fOffsetRegistroArquivo;
}

void TCritica::setObjeto(TObjetoCriticas *pObjeto)
{
    // Without this test, attaching the same clCritica object again would free it and leave fObjeto
    // dangling.
    if (pObjeto == fObjeto)
        return;
    TObjetoCriticas *anterior = fObjeto;
    // The new pointer is stored before the old object is freed, so fObjeto does not point at an
    // object under destruction.
    fObjeto = pObjeto;
    if (anterior && anterior->ControleLiberacao() == clCritica)
        delete anterior;
}

TRegistroZET *TCritica::Registro() const
{
    // Looked up on each call, not cached, so the result follows a changed record id; any missing
    // link in the chain gives nullptr.
    TFonteContextoValidacao *validador = fOwner ? fOwner->Owner() : nullptr;
    TContextoZET *contexto = validador ? validador->Contexto() : nullptr;
    return contexto ? contexto->Registros().getByIdRegistro(fIdRegistro) : nullptr;
}

TCampoZET *TCritica::Campo() const
{
    TRegistroZET *registro = Registro();
    if (!registro || !registro->ContextoZET())
        return nullptr;
    return registro->ContextoZET()->Campos().getCampoByName(fIdRegistro, fNomeCampo);
}

namespace {

//! The criticised line of the file as its fields, with the separator of the layout.
struct TLinhaCriticada
{
    QChar Separador;
    QStringList Campos;
};

} // namespace

static TLinhaCriticada leLinhaCriticada(const QString &pArquivo, TContextoZET *pContexto, quint64 pOffset)
{
    TLinhaCriticada l;
    // Only the first character of the layout's separator is used; without a context or a separator
    // it is '|'.
    l.Separador = pContexto && !pContexto->SeparadorLayout.isEmpty() ? pContexto->SeparadorLayout.front() : QLatin1Char('|');
    TFileTextCSV leitor(pArquivo, l.Separador, 80);
    // The reader must stand on the record before its fields are counted and read.
    leitor.LocateReg(pOffset);
    const int n = leitor.FieldCount();
    l.Campos.reserve(n);
    // The reader numbers fields from 1, while Campos starts at 0, so field i ends up at Campos[i -
    // 1].
    for (int i = 1; i <= n; ++i)
        l.Campos.append(leitor.FieldValue(i));
    return l;
}

QString TCritica::formataLinhaArquivoCritica(TContextoZET *pContexto, int &pOffSetCampo, int &pTamanhoCampo) const
{
    TFonteContextoValidacao *validador = fOwner ? fOwner->Owner() : nullptr;
    const TLinhaCriticada l = leLinhaCriticada(validador ? validador->UltimoArquivoValidado() : QString(), pContexto,
                                               fOffsetRegistroArquivo);
    const TCampoZET *campo = Campo();
    // With -1 neither idCampo == i nor idCampo + 1 == i holds for i from 1 on, so nothing is
    // highlighted and the output parameters keep their values.
    const int idCampo = campo ? campo->Id() : -1;
    const int n = static_cast<int>(l.Campos.size());
    QString rtf = kCabecalhoRtf;
    // Position in the plain line, counted from 1; the leading separator takes position 1. For
    // "|C100|5|X|" field 2 gets 2 + 4 + 1 = 7. RTF markup and escapes are not counted.
    int p = 2;
    for (int i = 1; i <= n; ++i) {
        const QString &valor = l.Campos[i - 1];
        if (idCampo == i) {
            // Opened before the separator is written, so the highlight takes in the separators on
            // both sides, while the position and length given back cover the value alone.
            rtf += kRealce;
            pOffSetCampo = p;
            pTamanhoCampo = static_cast<int>(valor.size());
        }
        rtf += l.Separador;
        // Closes the highlight one round later, after the separator that follows the field: for
        // field 2 this happens at i = 3.
        if (i > 1 && idCampo + 1 == i)
            rtf += kFimRealce;
        acrescentaTextoRtf(rtf, valor);
        p += static_cast<int>(valor.size()) + 1;
    }
    rtf += l.Separador;
    // The last field has no later round to close its highlight, so it is closed here, after the
    // final separator.
    if (campo && idCampo == n)
        rtf += kFimRealce;
    // Ends the group opened by the first brace of kCabecalhoRtf.
    rtf += QLatin1Char('}');
    return rtf;
}

QString TCritica::linhaArquivoCritica(TContextoZET *pContexto, int &pOffSetCampo, int &pTamanhoCampo) const
{
    TFonteContextoValidacao *validador = fOwner ? fOwner->Owner() : nullptr;
    const TLinhaCriticada l = leLinhaCriticada(validador ? validador->UltimoArquivoValidado() : QString(), pContexto,
                                               fOffsetRegistroArquivo);
    const TCampoZET *campo = Campo();
    const int idCampo = campo ? campo->Id() : -1;
    QString linha;
    for (int i = 1; i <= static_cast<int>(l.Campos.size()); ++i) {
        const QString &valor = l.Campos[i - 1];
        linha += l.Separador;
        if (idCampo == i) {
            // linha already ends with the separator before the value, so its size plus one is the
            // value's 1-based position: "|C100|" has 6 characters and field 2 starts at 7. This
            // agrees with formataLinhaArquivoCritica.
            pOffSetCampo = static_cast<int>(linha.size()) + 1;
            pTamanhoCampo = static_cast<int>(valor.size());
        }
        linha += valor;
    }
    linha += l.Separador;
    return linha;
}

// --- TGradeCriticas -----------------------------------------------------------------------------

void TGradeCriticas::setRowCount(int pRows)
{
    // Rows that remain keep their text, so a caller that reuses a grid must overwrite or clear
    // them. A negative count acts as zero.
    fCelulas.resize(static_cast<size_t>(std::max(pRows, 0)));
    // Each row is held at exactly fColCount cells; Cells and setCells rely on this when they check
    // the column against fColCount alone.
    for (QStringList &linha : fCelulas)
        linha.resize(fColCount);
}

void TGradeCriticas::setColCount(int pCols)
{
    fColCount = std::max(pCols, 0);
    // The 64 goes only to added columns; those already there keep their width.
    fLarguras.resize(static_cast<size_t>(fColCount), 64);
    for (QStringList &linha : fCelulas)
        linha.resize(fColCount);
}

int TGradeCriticas::ColWidths(int pCol) const
{
    return pCol >= 0 && pCol < fColCount ? fLarguras[static_cast<size_t>(pCol)] : 0;
}

void TGradeCriticas::setColWidths(int pCol, int pLargura)
{
    if (pCol >= 0 && pCol < fColCount)
        fLarguras[static_cast<size_t>(pCol)] = pLargura;
}

QString TGradeCriticas::Cells(int pCol, int pRow) const
{
    if (pCol < 0 || pCol >= fColCount || pRow < 0 || pRow >= RowCount())
        return QString();
    return fCelulas[static_cast<size_t>(pRow)][pCol];
}

void TGradeCriticas::setCells(int pCol, int pRow, const QString &pTexto)
{
    if (pCol >= 0 && pCol < fColCount && pRow >= 0 && pRow < RowCount())
        fCelulas[static_cast<size_t>(pRow)][pCol] = pTexto;
}

void TGradeCriticas::limpaLinha(int pRow)
{
    if (pRow < 0 || pRow >= RowCount())
        return;
    // Empties the texts but keeps the cells, so the row still has fColCount of them.
    for (QString &celula : fCelulas[static_cast<size_t>(pRow)])
        celula.clear();
}

// --- TCriticasZET -------------------------------------------------------------------------------

TCriticasZET::TCriticasZET(TFonteContextoValidacao *AOwner) : fOwner(AOwner) {}

TCriticasZET::~TCriticasZET() { Clear(); }

int TCriticasZET::addCritica(const QString &pMensagemErro, const QString &pRegraErro, const QString &pIdRegistro,
                             const QString &pNomeCampo, const QString &pDescricaoResumida,
                             const QString &pConteudoCampo, quint64 pNumLinhaArquivo,
                             quint64 pOffsetRegistroArquivo)
{
    // Each critique is allocated on its own, so pointers from getItem stay valid while the list
    // grows, until Clear or the list's destruction.
    fListCriticas.push_back(std::make_unique<TCritica>(this, pMensagemErro, pRegraErro, pIdRegistro, pNomeCampo,
                                                       pDescricaoResumida, pConteudoCampo, pNumLinhaArquivo,
                                                       pOffsetRegistroArquivo));
    return Count() - 1;
}

TCritica *TCriticasZET::getItem(int Index) const
{
    return Index >= 0 && Index < Count() ? fListCriticas[static_cast<size_t>(Index)].get() : nullptr;
}

void TCriticasZET::setItem(int Index, const TCritica &pCritica)
{
    TCritica *critica = getItem(Index);
    if (!critica)
        throw ERangeError(QStringLiteral("Indice fora de faixa"));
    critica->Assign(pCritica);
}

void TCriticasZET::Clear() { fListCriticas.clear(); }

void TCriticasZET::assign(const TCriticasZET *Source)
{
    if (!Source)
        throw EConvertError(QStringLiteral("Source must be TCriticasZET"));
    // Has to come before Clear, which would otherwise empty the very list being copied.
    if (Source == this)
        return;
    Clear();
    // Building new critiques makes this list their owner. Attached objects are left out, so a
    // clCritica object is not freed by two critiques.
    for (const auto &c : Source->fListCriticas)
        addCritica(c->MensagemErro(), c->RegraErro(), c->IdRegistro(), c->NomeCampo(), c->DescricaoResumida(),
                   c->ConteudoCampo(), c->NumLinhaArquivo(), c->OffsetRegistroArquivo());
}

bool TCriticasZET::preparaGridCriticasValidacao(TGradeCriticas &pGrid) const
{
    // A negative limit acts as zero: only the header and a blank row remain.
    const int limite = std::max(fLimiteExibicao, 0);
    const int n = std::min(Count(), limite);
    pGrid.Enabled = true;
    pGrid.Visible = true;
    pGrid.setColCount(4);
    // One header row, n critiques and one blank row at the end. With 3 critiques and a limit of 2
    // the grid has 4 rows, and the message below is shown.
    pGrid.setRowCount(n + 2);
    pGrid.FixedRows = 1;
    const int larguras[] = {50, 500, 60, 80};
    const QString cabecalhos[] = {QStringLiteral("Linha"), QStringLiteral("Mensagem de Erro"),
                                  QStringLiteral("Registros"), QStringLiteral("Campo")};
    for (int c = 0; c < 4; ++c) {
        // Works only after setColCount, since widths and texts outside the grid are ignored.
        pGrid.setColWidths(c, larguras[c]);
        pGrid.setCells(c, 0, cabecalhos[c]);
    }
    for (int k = 1; k <= n; ++k) {
        const TCritica &critica = *fListCriticas[static_cast<size_t>(k - 1)];
        pGrid.setCells(0, k, QString::number(critica.NumLinhaArquivo()));
        pGrid.setCells(1, k, critica.MensagemErro());
        pGrid.setCells(2, k, critica.IdRegistro());
        pGrid.setCells(3, k, critica.DescricaoResumida());
    }
    // A grid filled before may still hold an old critique in this row, because resizing keeps the
    // text.
    pGrid.limpaLinha(n + 1);
    if (Count() > limite)
        showMessage(QStringLiteral("O limite de exibição das críticas/advertências foi atingido. Só serão exibidas "
                                   "%1 críticas/advertências")
                        .arg(limite));
    return true;
}

bool TCriticasZET::preparaGridCriticasDigitacao(TGradeCriticas &pGrid, qint64 pNoRegInicioDoc, qint64 pNoRegFimDoc)
{
    std::vector<const TCritica *> selecionadas;
    // A negative end selects nothing, so the grid and the list both stay untouched.
    if (pNoRegFimDoc >= 0) {
        for (const auto &c : fListCriticas) {
            const quint64 linha = c->NumLinhaArquivo();
            // The sign is tested before the cast: -1 as quint64 would be the largest value and
            // would shut out nearly every line instead of admitting them all.
            if ((pNoRegInicioDoc < 0 || linha >= static_cast<quint64>(pNoRegInicioDoc)) &&
                linha <= static_cast<quint64>(pNoRegFimDoc))
                selecionadas.push_back(c.get());
        }
    }
    if (selecionadas.empty())
        return false;
    // Clears at the old size, before resizing, so no text of an earlier filling survives, not even
    // in the blank last row.
    for (int r = 0; r < pGrid.RowCount(); ++r)
        pGrid.limpaLinha(r);
    pGrid.Enabled = true;
    pGrid.Visible = true;
    pGrid.setColCount(2);
    pGrid.setRowCount(static_cast<int>(selecionadas.size()) + 2);
    pGrid.FixedRows = 1;
    pGrid.setColWidths(0, 500);
    pGrid.setColWidths(1, 80);
    pGrid.setCells(0, 0, QStringLiteral("Mensagem de Erro"));
    pGrid.setCells(1, 0, QStringLiteral("Campo"));
    int linha = 1;
    for (const TCritica *c : selecionadas) {
        pGrid.setCells(0, linha, c->MensagemErro());
        pGrid.setCells(1, linha, c->DescricaoResumida());
        ++linha;
    }
    // Must come last, because selecionadas holds plain pointers into the list. Critiques outside
    // the line range are dropped as well.
    Clear();
    return true;
}

} // namespace tavir
