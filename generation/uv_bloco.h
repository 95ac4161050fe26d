#pragma once

#include "generation/util_validacao.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tavir {

class TuvBloco;

//! A block generator class: its name, its letter and its constructors (CreateEx and the second
//! CreatePar: over a shared list, with a substitute UF or none).
struct TClasseBloco
{
    QString nome;
    QChar letra;
    std::function<std::unique_ptr<TuvBloco>(TContextoZET *pContexto, TRegistrosGerados *pLista, const QString &pUF)> cria;
};

//! The frame of every block generator: opening record, the block's record generators in file
//! order, closing record. Over its own list or a list shared with the caller (the file).
class TuvBloco : public TUtilValidacao
{
public:
    //! Create: own list.
    TuvBloco(TContextoZET *pContexto, QChar pBloco);
    //! CreateEx / the second CreatePar: the caller's list (not owned, neither cleared nor freed).
    TuvBloco(TContextoZET *pContexto, QChar pBloco, TRegistrosGerados *pLista, const QString &pUFSubstituto = {});
    ~TuvBloco() override;

    void setValorCriacao(const QString &pValue) override { fUFSubstituto = pValue; }
    //! A block has no document dataset.
    TDataSet *DataSetDoc() override { return nullptr; }
    //! Writes the block (gerarBloco) and returns no object.
    std::unique_ptr<TZetReg> gerarClasseZet(bool pGerarInicioFimBloco) override;

    //! Writes the block: its body when the obligation lists it, then the opening record if none
    //! was written yet ("1") and the closing record.
    virtual void gerarBloco();
    //! Writes the block of that class into the list when the obligation lists the block;
    //! otherwise writes nothing. The stream, when given, is what its generators read.
    static void gerarBlocoEx(TContextoZET *pContexto, const TClasseBloco &pClasse, TRegistrosGerados &pLista,
                             TLeituraFluxo *pFluxo = nullptr);
    //! The same for the file of a substitute UF; block 9 lists the period's associated files
    //! unless pArquivosAssociados is false.
    static void gerarBlocoEx_OutraUF(TContextoZET *pContexto, const TClasseBloco &pClasse, TRegistrosGerados &pLista,
                                     const QString &pUF, TLeituraFluxo *pFluxo = nullptr, bool pArquivosAssociados = true);
    //! Runs a record generator over every row of its document dataset (or its current row while
    //! it or a child is being edited), appending its lines after the opening record.
    virtual void gerarRegistrosClasse(const TClasseUtilValidacao &pClasse, const std::optional<QString> &pValor = {});
    //! The body of the block; empty in the frame.
    virtual void gerarRegistrosBloco() {}

    QChar Bloco() const noexcept { return fBloco; }
    const QString &UFSubstituto() const noexcept { return fUFSubstituto; }

protected:
    //! Writes the opening record ("0") unless it was written, and marks it written.
    void garanteAbertura();

    bool fRegEx = false;
    bool fRegistroAberturaGerado = false;
    QChar fBloco;
    std::unique_ptr<TUtilValidacao> fuv;
    QString fUFSubstituto;
};

//! Block 0: record 0000, 0001, the identification lines, then participants, items, natures of
//! operation and observations.
class TuvBloco0 : public TuvBloco
{
public:
    using TuvBloco::TuvBloco;
    explicit TuvBloco0(TContextoZET *pContexto) : TuvBloco(pContexto, QLatin1Char('0')) {}
    void gerarRegistrosBloco() override;
    //! The generator class of a block 0 record id, or none (0120 included).
    static const TClasseUtilValidacao *getUtilValidacao(const QString &pIdRegistro);
    //! True for the datasets whose edits change block 0 (the name found inside their list).
    static bool cdsEhDoBloco0(const QString &pNomeDataSet);
    static const TClasseBloco &classe();

    //! Registry record ids (0150, 0200, 0400, 0450) whose rows this block leaves out, with
    //! their children: registries that no record of the file could name.
    QStringList fCadastrosOmitidos;
};

//! Block 9: the associated files, one 9900 line per record type written, 9990 and 9999.
class TuvBloco9 : public TuvBloco
{
public:
    using TuvBloco::TuvBloco;
    explicit TuvBloco9(TContextoZET *pContexto) : TuvBloco(pContexto, QLatin1Char('9')) {}
    void gerarBloco() override;
    static const TClasseBloco &classe();

    bool fGerarArquivosAssociados = true;

private:
    qint32 fQtdRegAssoc = 0;
    qint32 fQtdIniReg = 0;
};

} // namespace tavir
