#pragma once

#include "database/datamodules/dm_generico.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tavir {

class TContextoAplicacao;
class TuvBloco0;
class TUtilValidacao;
struct TClasseUtilValidacao;

//! The lines a data-entry form validates: block 0, then the edited document framed by its block's
//! opening and closing records, with the range of lines that belong to the document. Block 0's
//! lines are kept between preparations and generated again only when block 0 data changed.
class TContextoValidacao : public TGenericContextoValidacao
{
public:
    //! Over the program's layout context (not owned); block 0 is generated before its first use.
    explicit TContextoValidacao(TContextoZET *pContexto);
    ~TContextoValidacao() override;

    //! Block 0 becomes stale when the dataset is one of block 0's; never fresh here.
    void marcaAtualizacaoBloco0(const QString &pCdsName) override;
    //! Block 0 and the current document of the id's root record, framed by its block; nothing for
    //! "E026" or an id without a generator.
    void preparaRegistros(const QString &pRegistroId) override;
    //! Block 0 and the incentive quadro's entries and benefits.
    void preparaRegistrosE026(const QString &pRegistroId) override;
    //! Block 0 and the incentive quadro's benefits.
    void preparaRegistros8505(const QString &pRegistroId) override;
    //! Block 0, then G600, G610 (when asked) and G620 in one block G; the counters of the last
    //! validation are kept.
    void preparaRegistrosSTDA(const QString &pRegistroId, bool GerarG610) override;
    //! Generates block 0 again, the counters of the last validation cleared first when asked.
    void gerarBloco0(bool pLimparContexto) override;
    //! Whether the generator of the id's root record reads its document from the module of the
    //! given dataset; its class name in pUVName. False when the id has no generator.
    bool verificaCdsPadrao(const QString &pRegistroId, TDataSet *pCdsPadrao, QString &pUVName) override;

    //! Makes the main data module create this context at its start-up, with these wait hooks; the
    //! generators are then given the module's application context and the layout's obligations.
    static void registraNoModulo(std::function<void(const QString &pTexto)> pMostraEspera = {},
                                 std::function<void()> pEscondeEspera = {});

    //! The wait window shown around each preparation (the windows set them; none: nothing shown).
    std::function<void(const QString &pTexto)> OnMostraEspera;
    std::function<void()> OnEscondeEspera;

    //! True while block 0 must be generated again before its lines are used.
    bool Bloco0Pendente() const noexcept { return fGerarBloco0; }
    //! The record id of the last preparation.
    const QString &RegistroIdAnterior() const noexcept { return fRegistroIdOld; }

private:
    //! The generator class of the id's root record, or null.
    const TClasseUtilValidacao *classeDaRaiz(const QString &pRegistroId) const;
    //! The generator of the id's root record, or null.
    std::unique_ptr<TUtilValidacao> criaGerador(const QString &pRegistroId) const;
    //! Appends generated lines, setting the document range by the markers.
    void copiaRegistros(const QStringList &pLinhas);
    //! Block 0's lines, generated first when stale.
    void copiaBloco0();
    //! Block 0 and the incentive quadro's E026 variant (entries and benefits) or its 8505 one.
    void preparaQAF(const QString &pRegistroId, bool pE026);
    //! Runs a preparation with the wait window shown; on an error the list is emptied and the
    //! range unset before it propagates.
    void prepara(const std::function<void()> &pPreparo);

    std::unique_ptr<TuvBloco0> fBloco0;
    std::unique_ptr<TUtilValidacao> fuv;
    bool fGerarBloco0 = true;
    QString fRegistroIdOld;
    //! The application context registered for the generators at start-up, or null.
    TContextoAplicacao *m_aplicacaoRegistrada = nullptr;
};

} // namespace tavir
