/*
 * Builds the vehicle movement form and keeps its municipality list and participant boxes in step
 * with the row shown. The constructor lays out the editors over DtsGenerico and connects lookups,
 * code pickers and exit handlers through Padrao. A change of UF goes through dlcUFExit, which
 * restricts the municipality list and checks the stored municipality against UFAnt. State and data
 * changes of the dataset fill the participant boxes again from the two codes. Restricted lists are
 * given back when a close is accepted, and again on destruction.
 */
#include "forms/entry/frm_veiculo_movimentacao.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/calculos/calculos_registros.h"
#include "forms/entry/editores_lancamento.h"

#include <QCloseEvent>

namespace tavir {

namespace {

QString c409(const char *pSufixo) { return QStringLiteral("T409_") + QLatin1String(pSufixo); }

const QString kMunicipiosVeiculo = QStringLiteral("mdtMunicipio");

} // namespace

TfrmVeiculoMovimentacao::TfrmVeiculoMovimentacao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmVeiculoMovimentacao"));
    setWindowTitle(QStringLiteral("Movimentação"));
    resize(900, 600);
    QWidget *p = TshDados;
    TDataSource *f = &DtsGenerico;
    // The suffix names both sides of the binding: "UF" gives the editor dbeUF over the field
    // T409_UF, so a suffix must match the field name exactly.
    const auto ed = [&](int l, int c, const char *rotulo, const char *sufixo, TTipoEditor t = TTipoEditor::mascara) {
        return entrada::editor(p, f, TPosicao{l, c}, QString::fromUtf8(rotulo), QStringLiteral("dbe") + QLatin1String(sufixo), c409(sufixo), t);
    };
    // Informações do veículo
    dbeUF = ed(0, 0, "UF", "UF");
    dbeUF->setMaxLength(2);
    // The empty label leaves the caption to dbeUF: both controls edit T409_UF, one by typing and
    // the other by choice.
    dlcUF = entrada::lookup(p, f, TPosicao{0, 1}, QString(), QStringLiteral("dlcUF"), c409("UF"));
    dbeCOD_MUN = ed(0, 2, "Município", "COD_MUN");
    dlcCOD_MUN = entrada::lookup(p, f, TPosicao{0, 3}, QString(), QStringLiteral("dlcCOD_MUN"), c409("COD_MUN"));
    Campos = entrada::editores(p, f,
                               {{"T409_DESCR", "Complemento"},
                                {"T409_MARCA", "Marca"},
                                {"T409_MODELO", "Modelo"},
                                {"T409_ANO", "Ano fabr."},
                                {"T409_ID_VEIC", "Veículo (placa)"},
                                {"T409_CHASSI", "Chassi"},
                                {"T409_MOTOR", "Motor"},
                                {"T409_VL_VEIC", "Vl. veículo"}},
                               1, 4);
    // Registro de Movimentação do Veículo
    dlcIND_PROP = entrada::lookup(p, f, TPosicao{3, 0}, QStringLiteral("Veículo"), QStringLiteral("dlcIND_PROP"), c409("IND_PROP"));
    dlcIND_NEG = entrada::lookup(p, f, TPosicao{3, 1}, QStringLiteral("Negócio (tipo)"), QStringLiteral("dlcIND_NEG"), c409("IND_NEG"));
    Campos += entrada::editores(p, f, {{"T409_DT_ENTR", "Dt. entrada"}, {"T409_VL_OPER", "Vl. operação"}, {"T409_DT_SAID", "Dt. saída"}},
                                4, 4);
    // The participants responsible for the vehicle on its entry and on its exit.
    dbeCOD_PART_ENT = ed(5, 0, "Cód. part.", "COD_PART_ENT", TTipoEditor::botao);
    txtNome = entrada::caixa(p, TPosicao{5, 1}, QStringLiteral("Nome empresarial"), QStringLiteral("txtNome"));
    txtCNPJ = entrada::caixa(p, TPosicao{5, 2}, QStringLiteral("CNPJ"), QStringLiteral("txtCNPJ"));
    txtCPF = entrada::caixa(p, TPosicao{5, 3}, QStringLiteral("CPF"), QStringLiteral("txtCPF"));
    dbeCOD_PART_SAI = ed(6, 0, "Cód. part.", "COD_PART_SAI", TTipoEditor::botao);
    txtNomeSai = entrada::caixa(p, TPosicao{6, 1}, QStringLiteral("Nome empresarial"), QStringLiteral("txtNomeSai"));
    txtCNPJSai = entrada::caixa(p, TPosicao{6, 2}, QStringLiteral("CNPJ"), QStringLiteral("txtCNPJSai"));
    txtCPFSai = entrada::caixa(p, TPosicao{6, 3}, QStringLiteral("CPF"), QStringLiteral("txtCPFSai"));
    entrada::painelFilhos(p);

    if (Padrao.combos())
        Padrao.combos()->atualizaComboParticipante();
    Padrao.ligaLookup(dlcUF, QStringLiteral("LookUpUF"));
    Padrao.ligaLookup(dlcCOD_MUN, QStringLiteral("LookUpMunicipio"));
    Padrao.ligaLookup(dlcIND_PROP, QStringLiteral("LookUpInd_PropriedadeVeiculo"));
    Padrao.ligaLookup(dlcIND_NEG, QStringLiteral("LookUpInd_TipoNegocio"));
    // The registration comes after the lookups are bound, so dlcCOD_MUN keeps the list found above
    // until dlcUFExit or dlcCOD_MUNExit binds it again.
    Padrao.registraLista(kMunicipiosVeiculo);
    // The participant codes are only picked, never typed.
    for (TDBEdit *codigo : {dbeCOD_PART_ENT, dbeCOD_PART_SAI}) {
        // Read-only stops typing but not Delete: ligaTeclaDelete watches the key before the editor
        // gets it, and clears the field itself.
        codigo->setReadOnly(true);
        Padrao.ligaSeletor(codigo, 20, 2, QStringLiteral("T110_COD_PART"), {}, [this] { atualizaParticipantes(); });
        Padrao.ligaTeclaDelete(codigo, [this] { atualizaParticipantes(); });
    }
    connect(dbeUF, &QLineEdit::editingFinished, this, [this] { dlcUFExit(); });
    // QComboBox emits activated only for a choice by the user, so a combo that merely follows the
    // dataset does not start the exit logic.
    connect(dlcUF, &QComboBox::activated, this, [this](int) { dlcUFExit(); });
    connect(dlcCOD_MUN, &QComboBox::activated, this, [this](int) { dlcCOD_MUNExit(); });
}

TfrmVeiculoMovimentacao::~TfrmVeiculoMovimentacao()
{
    // This also covers a form destroyed without an accepted close. Padrao is a member, so it still
    // exists while this body runs.
    Padrao.restauraListas();
}

void TfrmVeiculoMovimentacao::dlcUFExit()
{
    TMemData *municipios = Padrao.lista(kMunicipiosVeiculo);
    TDataSet *ds = DataSetEditado();
    if (!municipios || !ds || !ds->Active())
        return;
    // The restriction follows the text in the editor, which may not be in the field yet. With an
    // empty UF every municipality stays listed.
    const bool restrita = registros::restringeMunicipios(*municipios, dbeUF->text(), registros::TUFVazia::todos);
    Padrao.ligaLookup(dlcCOD_MUN, QStringLiteral("LookUpMunicipio"));
    // The stored municipality is checked only when the list was really restricted; without a
    // restriction there is no UF to hold it against.
    if (restrita)
        registros::confereMunicipio(*ds, c409("UF"), c409("COD_MUN"), UFAnt);
}

void TfrmVeiculoMovimentacao::dlcCOD_MUNExit()
{
    if (TMemData *municipios = Padrao.lista(kMunicipiosVeiculo)) {
        registros::restringeMunicipios(*municipios, dbeUF->text(), registros::TUFVazia::todos);
        Padrao.ligaLookup(dlcCOD_MUN, QStringLiteral("LookUpMunicipio"));
    }
}

void TfrmVeiculoMovimentacao::atualizaParticipantes()
{
    // A code that is empty or "0" empties its three boxes without a query, so a row with no
    // participants costs no database access here.
    Padrao.AtualizarDadosParticipantes(dbeCOD_PART_ENT->text().trimmed(), TCaixasParticipante{txtNome, txtCNPJ, txtCPF});
    Padrao.AtualizarDadosParticipantes(dbeCOD_PART_SAI->text().trimmed(), TCaixasParticipante{txtNomeSai, txtCNPJSai, txtCPFSai});
}

void TfrmVeiculoMovimentacao::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    atualizaParticipantes();
    // Taken at the start of an edit, before the user can change the UF, because dlcUFExit needs
    // the earlier value to notice a change. On a row without a UF it is an empty string.
    if (Padrao.editando())
        UFAnt = Padrao.texto(c409("UF"));
}

void TfrmVeiculoMovimentacao::dtsGenericoDataChange(TField *Field)
{
    TFrmGenFormManEditOBS::dtsGenericoDataChange(Field);
    atualizaParticipantes();
}

void TfrmVeiculoMovimentacao::showEvent(QShowEvent *e)
{
    TFrmGenFormManEditOBS::showEvent(e);
    // In state 9 the flag stays false, so the first show in another state still does this setup.
    // After that it must not run again: each mostraColunas call adds its own connections to the
    // grid's model.
    if (m_mostrado || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    if (Padrao.combos()) {
        Padrao.combos()->atualizaComboParticipante();
        Padrao.ligaLookup(dlcIND_PROP, QStringLiteral("LookUpInd_PropriedadeVeiculo"));
    }
    // The boxes take the disabled colours of dlcIND_PROP.
    Padrao.pintaCaixas({txtNome, txtCNPJ, txtCPF, txtNomeSai, txtCNPJSai, txtCPFSai}, dlcIND_PROP);
    // Restricts the municipalities to the UF of the row already on screen, since no exit event has
    // happened yet.
    dlcUFExit();
    TPadraoLancamento::mostraColunas(DbgPesquisa, {c409("ID_VEIC"), c409("MODELO"), c409("DT_ENTR"), c409("DT_SAID")});
}

void TfrmVeiculoMovimentacao::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEditOBS::closeEvent(e);
    // The base class may refuse the close; the form then stays open and still needs its restricted
    // list.
    if (e->isAccepted())
        Padrao.restauraListas();
}

} // namespace tavir
