/*
 * Numbers instalments, keeps a municipality in step with its UF, and lists what is wrong in an
 * accountant's data. The instalment routines walk the dataset under a TVoltaCursor, which returns
 * the cursor to its row when the scope ends. restringeMunicipios narrows the list of choices to
 * one UF, while confereMunicipio clears a stored municipality once the UF differs from the one the
 * caller remembers in pUFAnt. criticasContador touches no dataset: it asks a callback for each
 * text and returns the messages in a fixed order.
 */
#include "forms/entry/calculos/calculos_registros.h"

#include "database/datamodules/dm_combos.h"
#include "platform/dataset/client_data_set.h"
#include "util/check_digits.h"
#include "util/text_routines.h"

#include <algorithm>
#include <optional>

namespace tavir::registros {

namespace {

const QString kNumParc = QStringLiteral("T682_NUM_PARC");
const QString kVencimento = QStringLiteral("T682_DT_VCTO_P");

//! Hands the data links back and the cursor to its row, whatever happens in between.
struct TVoltaCursor
{
    TDataSet &ds;
    TBookmark marca;
    explicit TVoltaCursor(TDataSet &d) : ds(d), marca(d.GetBookmark()) { ds.DisableControls(); }
    ~TVoltaCursor()
    {
        // The cursor goes back before the controls are enabled, so they do not follow the walk.
        // The bookmark is tested first because the dataset may have been closed or the row removed
        // meanwhile.
        if (ds.Active() && ds.BookmarkValid(marca))
            ds.GotoBookmark(marca);
        ds.EnableControls();
    }
};

bool editando(const TDataSet &ds)
{
    return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert;
}

} // namespace

int maiorParcela(TDataSet &pParcelas)
{
    if (!pParcelas.Active() || pParcelas.IsEmpty())
        return 0;
    TVoltaCursor volta(pParcelas);
    // The reference reads whichever row is current, so one lookup serves the whole loop.
    const TField &numero = pParcelas.FieldByName(kNumParc);
    // Starting from 0 makes rows with no number, or with negative ones, give 0, the same answer as
    // an empty dataset.
    int maior = 0;
    for (pParcelas.First(); !pParcelas.Eof(); pParcelas.Next())
        if (!numero.IsNull())
            maior = std::max(maior, numero.AsInteger());
    return maior;
}

int renumeraPorVencimento(TClientDataSet &pParcelas)
{
    if (!pParcelas.Active() || pParcelas.IsEmpty())
        return 0;
    pParcelas.CheckBrowseMode();
    struct TLinha
    {
        TBookmark marca;
        std::optional<double> vencimento;
    };
    // Rows are gathered first and edited afterwards, so that posting a new number cannot disturb
    // the walk.
    std::vector<TLinha> linhas;
    int alteradas = 0;
    {
        TVoltaCursor volta(pParcelas);
        const TField &data = pParcelas.FieldByName(kVencimento);
        for (pParcelas.First(); !pParcelas.Eof(); pParcelas.Next())
            linhas.push_back({pParcelas.GetBookmark(), data.IsNull() ? std::nullopt : std::optional(data.AsDateTime())});
        // Rows without a due date come first, and the stable sort keeps rows with equal dates in
        // their present order. Due dates of 10 March, none and 5 February are numbered 3, 1 and 2.
        std::stable_sort(linhas.begin(), linhas.end(), [](const TLinha &a, const TLinha &b) {
            if (!a.vencimento || !b.vencimento)
                return !a.vencimento && b.vencimento;
            return *a.vencimento < *b.vencimento;
        });
        TField &numero = pParcelas.FieldByName(kNumParc);
        for (size_t i = 0; i < linhas.size(); ++i) {
            pParcelas.GotoBookmark(linhas[i].marca);
            const int posicao = int(i) + 1;
            // Rows already numbered correctly are not edited, so the result counts real changes
            // and 0 means nothing was written.
            if (!numero.IsNull() && numero.AsInteger() == posicao)
                continue;
            pParcelas.Edit();
            numero.setAsInteger(posicao);
            pParcelas.Post();
            ++alteradas;
        }
    }
    return alteradas;
}

bool restringeMunicipios(TMemData &pLista, const QString &pUF, TUFVazia pVazia)
{
    pLista.LimparFiltroProgramado();
    const QString uf = pUF.trimmed();
    if (uf.isEmpty() && pVazia == TUFVazia::todos)
        return false;
    pLista.setProgramado(true);
    if (pLista.Active()) {
        pLista.DisableControls();
        const TField &campo = pLista.FieldByName(QStringLiteral("UF"));
        for (pLista.First(); !pLista.Eof(); pLista.Next())
            if (!uf.isEmpty() && campo.AsString().trimmed() == uf)
                pLista.AdicionaRegistro(pLista.RecIdCorrente());
        pLista.EnableControls();
    }
    // Filtering goes on after the walk, once the admitted rows are known; a closed list is marked
    // as filtered with nothing admitted.
    pLista.setFiltered(true);
    if (pLista.Active())
        pLista.First();
    return true;
}

bool confereMunicipio(TDataSet &pDataSet, const QString &pCampoUF, const QString &pCampoMunicipio, QString &pUFAnt)
{
    if (!pDataSet.Active())
        return false;
    const TField &campoUF = pDataSet.FieldByName(pCampoUF);
    const QString uf = campoUF.IsNull() ? QString() : campoUF.AsString().trimmed();
    // A null UF and an empty one compare equal here, so moving between them is no change.
    if (uf == pUFAnt)
        return false;
    bool limpou = false;
    if (editando(pDataSet)) {
        TField &municipio = pDataSet.FieldByName(pCampoMunicipio);
        if (!municipio.IsNull()) {
            municipio.Clear();
            limpou = true;
        }
    }
    // Remembered even when the row is not being edited, so that browsing to a row with another UF
    // does not cause its municipality to be cleared at a later edit. The result is true only if a
    // value was really removed.
    pUFAnt = uf;
    return limpou;
}

// Messages come in the order of the table, then CNPJ, CPF and the UF list check. A field can
// appear twice: an empty UF with pUFNaLista false gives both UF messages.
std::vector<TCritica> criticasContador(const std::function<QString(const QString &)> &pTexto, bool pUFNaLista)
{
    static const std::pair<const char *, const char *> kObrigatorios[] = {
        {"NOME", "Nome do contabilista/escritório de contabilidade precisa ser preenchido"},
        {"COD_ASSIN", "O código de qualificação do assinante precisa ser preenchido"},
        {"CPF", "O CPF do contabilista precisa ser preenchido"},
        {"CRC", "O CRC do contabilista precisa ser preenchido"},
        {"FONE", "O Telefone do Responsável precisa ser preenchido"},
        {"UF", "A UF - Unidade Federativa precisa ser preenchida"},
        {"CEP", "O CEP precisa ser preenchido"},
        {"ENDERECO", "O Endereço precisa ser preenchido"},
        {"NUM", "O Número do Endereço precisa ser preenchido"},
        {"BAIRRO", "O Bairro precisa ser preenchido"},
    };
    const auto texto = [&](const char *campo) { return tiraEspacos(pTexto(QLatin1String(campo))); };
    // A text the check-digit routines cannot read (letters, punctuation) is simply invalid.
    const auto valido = [](bool (*teste)(const QString &), const QString &valor) {
        for (const QChar c : valor)
            if (!c.isDigit())
                return false;
        try {
            return teste(valor);
        } catch (...) {
            return false;
        }
    };
    std::vector<TCritica> out;
    // The messages hold accented letters and are decoded as UTF-8; the field names are plain
    // ASCII, so Latin-1 is enough.
    for (const auto &[campo, mensagem] : kObrigatorios)
        if (texto(campo).isEmpty())
            out.emplace_back(QLatin1String(campo), QString::fromUtf8(mensagem));
    // The CNPJ is optional and checked only when filled in; an empty CPF was already reported as
    // required, so it gets no second message.
    if (const QString cnpj = texto("CNPJ"); !cnpj.isEmpty() && !valido(&validaCNPJ, cnpj))
        out.emplace_back(QStringLiteral("CNPJ"), QStringLiteral("O CNPJ informado é inválido"));
    if (const QString cpf = texto("CPF"); !cpf.isEmpty() && !valido(&validaCPF, cpf))
        out.emplace_back(QStringLiteral("CPF"), QStringLiteral("O CPF do Contribuinte que foi informado é inválido"));
    if (!pUFNaLista)
        out.emplace_back(QStringLiteral("UF"), QStringLiteral("A UF - Unidade Federativa é inválida. Selecione uma opção da lista."));
    return out;
}

} // namespace tavir::registros
