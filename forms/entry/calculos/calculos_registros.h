#pragma once

// The rules of the smaller registries of the period that need no window: the numbering of a
// title's instalments, the municipality list restricted by a UF, and the accountant's checks.

#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace tavir {

class TClientDataSet;
class TDataSet;
class TMemData;

namespace registros {

// --- Instalments of a title ---------------------------------------------------------------------

//! The largest T682_NUM_PARC of the instalments' rows; 0 when there are none (or it is closed).
int maiorParcela(TDataSet &pParcelas);
//! Numbers the instalments 1, 2, 3 ... in order of due date (T682_DT_VCTO_P; rows without a
//! date come first, rows of one date keep their order). Only rows whose number changes are
//! edited; the cursor goes back to the row it was on. Returns the rows renumbered.
int renumeraPorVencimento(TClientDataSet &pParcelas);

// --- UF and municipality ------------------------------------------------------------------------

//! What an empty UF offers.
enum class TUFVazia {
    //! Every municipality (vehicle movement, collection document).
    todos,
    //! None (fiscal document).
    nenhum
};

//! Restricts the municipality list (columns UF, CODMUNICIPIO) to the rows of pUF, any previous
//! restriction dropped first. An empty UF leaves the list whole or empty, as pVazia says. Returns
//! whether the list was restricted (the row's municipality is then checked against the UF).
bool restringeMunicipios(TMemData &pLista, const QString &pUF, TUFVazia pVazia);

//! After a restriction: when the row's UF (field pCampoUF, trimmed) differs from pUFAnt, the
//! municipality field is emptied while the row is edited or inserted, and pUFAnt takes the UF.
//! True when the municipality was emptied.
bool confereMunicipio(TDataSet &pDataSet, const QString &pCampoUF, const QString &pCampoMunicipio, QString &pUFAnt);

// --- The accountant -----------------------------------------------------------------------------

//! One critique: the field and its message.
using TCritica = std::pair<QString, QString>;

//! The accountant's checks, in their order: each required field blank after trimming, a CNPJ
//! with wrong check digits (an empty one passes), a CPF with wrong check digits or of one repeated
//! digit, and a UF the list does not hold (pUFNaLista false). pTexto reads a field's text.
std::vector<TCritica> criticasContador(const std::function<QString(const QString &)> &pTexto, bool pUFNaLista);

} // namespace registros
} // namespace tavir
