/*
 * Builds the accountant's entry page, narrows the municipality list to the UF in use and checks
 * the record with fixed rules. The UF can be typed in a box or picked from a list, both bound to
 * the same field. Leaving the box goes through dbeUFExit, while picking from the list goes
 * straight to FiltraMunicipio; both end in a filter on mdtMunicipio1. Validation reads the edited
 * row, files each critique and judges the record by whether any was filed.
 */
#include "forms/entry/frm_contador.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/calculos/calculos_registros.h"
#include "forms/entry/editores_lancamento.h"
#include "platform/ui/dialogos.h"

#include <QApplication>
#include <QTabWidget>

namespace tavir {

TFrmContador::TFrmContador(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("FrmContador"));
    setWindowTitle(QStringLiteral("Contabilista"));
    resize(860, 520);
    QWidget *p = TshDados;
    // Twelve editors in three columns from row 0 take rows 0 to 3, which is why the UF pair sits
    // on row 4 and the postal fields start on row 5. A field added here shifts those positions.
    Campos = entrada::editores(p, &DtsGenerico,
                               {{"CNPJ", "CNPJ"},
                                {"NOME", "Nome do Contador"},
                                {"COD_ASSIN", "Cód. Assinatura"},
                                {"CPF", "CPF"},
                                {"CRC", "CRC do contabilista"},
                                {"FONE", "Telefone"},
                                {"FAX", "Fax"},
                                {"EMAIL", "E-mail"},
                                {"ENDERECO", "Endereço"},
                                {"NUM", "Número"},
                                {"COMPL", "Complemento"},
                                {"BAIRRO", "Bairro"}},
                               0, 3);
    dbeUF = entrada::editor(p, &DtsGenerico, TPosicao{4, 0}, QStringLiteral("UF"), QStringLiteral("dbeUF"), QStringLiteral("UF"));
    dbeUF->setMaxLength(2);
    // textEdited fires on typing and not on setText, so the handler does not call itself. The
    // comparison avoids rewriting text already in capitals, which would send the cursor to the
    // end.
    connect(dbeUF, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (t != t.toUpper())
            dbeUF->setText(t.toUpper());
    });
    dlcUF = entrada::lookup(p, &DtsGenerico, TPosicao{4, 1}, QString(), QStringLiteral("dlcUF"), QStringLiteral("UF"), 2);
    Campos += entrada::editores(p, &DtsGenerico, {{"CEP", "CEP"}, {"CEP_CP", "CEP Caixa Postal"}, {"CP", "Caixa Postal"}}, 5, 3);
    static_cast<QBoxLayout *>(p->layout())->addStretch(1);
    Padrao.ligaLookup(dlcUF, QStringLiteral("LookUpUF1"));
    connect(dbeUF, &QLineEdit::editingFinished, this, [this] { dbeUFExit(); });
    // activated comes from a choice made by the user, so moving between records does not filter
    // the list through this path.
    connect(dlcUF, &QComboBox::activated, this, [this](int) { FiltraMunicipio(); });
    Padrao.registraLista(QStringLiteral("mdtMunicipio1"));
}

TFrmContador::~TFrmContador() = default;

// Does nothing when the list is not registered or there are no combos. The filter value is the
// text of dbeUF, also when the choice was made in dlcUF.
void TFrmContador::FiltraMunicipio()
{
    // The form's own view of the municipalities, the shared list left whole.
    if (TMemData *municipios = Padrao.lista(QStringLiteral("mdtMunicipio1")); municipios && Padrao.combos()) {
        municipios->LimparFiltroProgramado();
        Padrao.combos()->FiltrarCodigoMDataSet(*municipios, QStringLiteral("UF"), dbeUF->text());
    }
}

void TFrmContador::dbeUFExit()
{
    // An empty UF takes the else branch too; the municipalities then keep whatever filter they
    // had.
    if (!dlcUF->currentText().trimmed().isEmpty())
        FiltraMunicipio();
    else
        dlcUF->setFocus();
}

bool TFrmContador::ValidaRegistroEmEdicao()
{
    // Has to come before the checks: the verdict below is the emptiness of dmCriticas.
    Edicao.ReabreCriticas();
    TDataSet *ds = DataSetEditado();
    // No dataset, no such field and a null value all read as empty text, so the checks have one
    // case of absence to handle.
    const auto texto = [ds](const QString &pCampo) -> QString {
        const TField *f = ds ? ds->FindField(pCampo) : nullptr;
        return f && !f->IsNull() ? f->AsString() : QString();
    };
    for (const auto &[campo, mensagem] : registros::criticasContador(texto, !dlcUF->currentText().trimmed().isEmpty()))
        AdicionaCritica(campo, mensagem);
    fManutencaoValida = Edicao.dmCriticas.IsEmpty();
    if (!fManutencaoValida) {
        MessageBox(this, QStringLiteral("Preenchimento incorreto dos campos.\r\nVerifique a guia Erros de Preenchimento."),
                   QApplication::applicationDisplayName(), TIconeMensagem::Aviso);
        PgcPage->setTabVisible(PgcPage->indexOf(Edicao.TshErrosValidacao), true);
        PgcPage->setCurrentWidget(Edicao.TshErrosValidacao);
    }
    return fManutencaoValida;
}

} // namespace tavir
