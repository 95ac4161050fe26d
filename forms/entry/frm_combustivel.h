#pragma once

#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/frm_gen_form_man_edit_obs.h"

class QLineEdit;

namespace tavir {

class TDBEdit;
class TDBLookupComboBox;
class TMemData;

//! The description of a fuel or solvent code in the list of fuels and solvents; empty for an
//! empty code or one the list does not hold (every row is looked at, whatever the list shows).
QString descricaoCombustivel(TMemData *pLista, const QString &pCodigo);

//! The pump registry (record F205): the pumps the meter readings point into.
class TFrmCadastroBomba : public TFrmGenFormManEdit
{
    Q_OBJECT
public:
    TFrmCadastroBomba(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TFrmCadastroBomba() override;

    TPadraoLancamento Padrao;
    TDBEdit *dbeIND_BOMB;
    TDBLookupComboBox *dlcIND_BOMB;
    QList<TDBEdit *> Campos;

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_mostrado = false;
};

//! One fuel sold in the period (record F210): its item, picked from the item registry, shown
//! with its description, its ANP code and that code's description.
class TFrmCombustivel : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TFrmCombustivel(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TFrmCombustivel() override;

    TPadraoLancamento Padrao;
    TDBEdit *dbeCOD_ITEM;
    QLineEdit *txtNome, *edtANP, *edtANPDesc;
    //! The item queries run so far.
    int Consultas = 0;

    //! The item's description, its ANP code and the code's description; a code empty or "0"
    //! empties the three boxes without asking the database.
    void AtualizarDadosProduto(const QString &pCodigo);
    //! The text of the search grid's "Descrição" column for the ANP code it receives.
    QString DbgTableViewColumn3GetDisplayText(const QString &AText) const;

    void dtsGenericoStateChange() override;
    void dtsGenericoDataChange(TField *Field) override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_mostrado = false;
};

//! The daily or monthly stock movement of a fuel (record F215).
class TFrmCombustivelMovimentacao : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TFrmCombustivelMovimentacao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TFrmCombustivelMovimentacao() override;

    TPadraoLancamento Padrao;
    TDBEdit *dbeIND_TOT;
    TDBLookupComboBox *dlcIND_TOT;
    QList<TDBEdit *> Campos;

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_mostrado = false;
};

//! The movement of one tank on the day (record F220), with its entries and meter readings.
class TFrmTanqueMovimentacao : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TFrmTanqueMovimentacao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TFrmTanqueMovimentacao() override;

    TPadraoLancamento Padrao;
    QList<TDBEdit *> Campos;

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_mostrado = false;
};

//! An invoice that brought fuel into a tank (record F225): opened as its catalogue entry, it
//! offers the Nota Fiscal (01) and the NF-e (55) models only, until its first save or cancel.
class TFrmTanqueEntrada : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TFrmTanqueEntrada(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TFrmTanqueEntrada() override;

    TPadraoLancamento Padrao;
    TDBEdit *dbeIND_OPER, *dbeIND_EMIT, *dbeUF, *dbeCOD_MOD;
    TDBLookupComboBox *dlcIND_OPER, *dlcIND_EMIT, *dlcUF, *dlcCOD_MOD;
    QList<TDBEdit *> Campos, Valores;

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_mostrado = false;
};

//! The pump-meter reading of a nozzle (record F230): its pump, picked from the pump registry,
//! shown with the pump's model.
class TfrmEncerrante : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    TfrmEncerrante(TDM &pDM, TDMCombos *pCombos, QWidget *pPai = nullptr);
    ~TfrmEncerrante() override;

    TPadraoLancamento Padrao;
    TDBEdit *dbeBOMBA;
    QLineEdit *txtNome;
    QList<TDBEdit *> Campos;
    //! The pump queries run so far.
    int Consultas = 0;

    //! The pump's model; a code empty or "0" empties the box without asking the database.
    void AtualizaDadosBomba(const QString &pCodigo);

    void dtsGenericoStateChange() override;
    void dtsGenericoDataChange(TField *Field) override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_mostrado = false;
};

} // namespace tavir
