#pragma once

#include "records/base/registro_declarado.h"

#include <QString>

#include <array>
#include <memory>
#include <utility>

namespace tavir {

//! The fiscal document header: the ten values that documents and their entries share (C020,
//! C700, D020, D400, E020, E100, E120). A document class is a class table row on this base; a
//! bare header is built from any of the seven records by CreateNota or CreateNotaDS.
class TNota : public TRegistroDeclarado
{
public:
    //! A document of its class table row from a line (the standard record pattern).
    TNota(const TClasseRegistro &classe, TZetReg *RegistroPai, TInterfaceRegistro &InterfaceReg);
    //! A document of its class table row from a dataset row.
    TNota(const TClasseRegistro &classe, TZetReg *RegistroPai, const TDataSet &DataSet);

    //! A bare header from a line: the kind of the seven records (else "Indefinido") and the ten
    //! values read through the setters; a missing or impossible value raises.
    static std::unique_ptr<TNota> CreateNota(const TInterfaceRegistro &InterfaceRegistro);
    //! A bare header from the current row of one of the seven datasets (null values give 0,
    //! empty text or day 0); another dataset fails at the first column.
    static std::unique_ptr<TNota> CreateNotaDS(const TDataSet &DataSet);
    //! The class of bare headers.
    static const TClasseRegistro &classeNota();
    //! The ten header fields (property and kind), in reading order.
    static const std::array<std::pair<QString, TTipoAtributo>, 10> &camposCabecalho();

    //! A bare header writes the ten values into the line, whose record id the caller has set
    //! ("LIN" gets it); a document writes its main map.
    void ResgataLinha(TInterfaceRegistro &InterfaceReg) const override;
    //! A bare header writes its ten values into the columns of the dataset's prefix; a document
    //! writes its maps.
    void ResgataDataSet(TDataSet &DataSet) override;

    int IndicadorOperacao() const { return Inteiro(u"IndicadorOperacao"); }
    void setIndicadorOperacao(int v) { setInteiro(u"IndicadorOperacao", v); }
    int IndicadorEmitente() const { return Inteiro(u"IndicadorEmitente"); }
    void setIndicadorEmitente(int v) { setInteiro(u"IndicadorEmitente", v); }
    QString CodigoParticipante() const { return Texto(u"CodigoParticipante"); }
    void setCodigoParticipante(const QString &v) { setTexto(u"CodigoParticipante", v); }
    QString CodigoModelo() const { return Texto(u"CodigoModelo"); }
    //! Stores the model code without blanks and control characters at either end.
    void setCodigoModelo(const QString &v);
    int CodigoSituacao() const { return Inteiro(u"CodigoSituacao"); }
    void setCodigoSituacao(int v) { setInteiro(u"CodigoSituacao", v); }
    QString Serie() const { return Texto(u"Serie"); }
    void setSerie(const QString &v) { setTexto(u"Serie", v); }
    int NumeroDocumento() const { return Inteiro(u"NumeroDocumento"); }
    void setNumeroDocumento(int v) { setInteiro(u"NumeroDocumento", v); }
    format::TDateTime DataEmissao() const { return Data(u"DataEmissao"); }
    void setDataEmissao(format::TDateTime v) { setData(u"DataEmissao", v); }
    format::TDateTime DataEntrada_Saida() const { return Data(u"DataEntrada_Saida"); }
    void setDataEntrada_Saida(format::TDateTime v) { setData(u"DataEntrada_Saida", v); }
    QString CodigoObservacao() const { return Texto(u"CodigoObservacao"); }
    void setCodigoObservacao(const QString &v) { setTexto(u"CodigoObservacao", v); }

    using TRegistroDeclarado::ResgataLinha;

private:
    //! A bare header of no record yet.
    TNota();
    bool ehCabecalho() const { return &Classe() == &classeNota(); }
};

} // namespace tavir
