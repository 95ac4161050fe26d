/*
 * Keeps the optional settings of one field and moves them between memory and the token stream of
 * the layout file. carregaTxt and salvaTxt walk the same sequence of blocks: sum and virtual
 * table, value list, check-list, condition, groupers, check digit. A block that may be absent is
 * announced by an "S" marker, while the groupers are announced by a count. Tokens are matched by
 * position alone, so a change to their order or number on one side must be made on the other. The
 * object owns its grouping functions and its condition, but only points to the field.
 */
#include "layout/funcao_campo_zet.h"

#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_enumerator.h"
#include "layout/funcao_agrupador.h"
#include "layout/leitura_txt_p.h"

namespace tavir {

// Clear does not touch TemListaValor and TemTabelaVirtual; they start false through the
// initialisers in the class.
TFuncaoCampoZET::TFuncaoCampoZET(TCampoZET *AOwner) : m_owner(AOwner) { Clear(); }

// The code form of the UF expression stays empty and its root stays -1; groupers and condition
// start as nullptr and arrive through the setters.
TFuncaoCampoZET::TFuncaoCampoZET(TCampoZET *AOwner, bool /*pVariavel*/, const QString &pTipoDigito,
                                 const QString &pTipoDigitoExpressaoUF, bool pTemTabelaVirtual, bool pTemLista,
                                 bool pUnicidadeLista, bool pOrdenadoLista, bool pAvaliarLista, bool pDescartarLista,
                                 const QString &pIdRegistroChecarLista, int pPosicaoCampoChecarLista,
                                 bool pResultado_erroChecarLista, bool pVerificar_vazioChecarLista,
                                 const QString &pMensagemChecarLista, bool pSoma)
    : TipoDigito(pTipoDigito), TipoDigitoExpressaoUF(pTipoDigitoExpressaoUF), TemListaValor(pTemLista),
      TemTabelaVirtual(pTemTabelaVirtual), UnicidadeLista(pUnicidadeLista), OrdenadoLista(pOrdenadoLista),
      AvaliarLista(pAvaliarLista), DescartarLista(pDescartarLista), IdRegistroChecarLista(pIdRegistroChecarLista),
      PosicaoCampoChecarLista(pPosicaoCampoChecarLista), Resultado_erroChecarLista(pResultado_erroChecarLista),
      Verificar_vazioChecarLista(pVerificar_vazioChecarLista), MensagemChecarLista(pMensagemChecarLista),
      Soma(pSoma), m_owner(AOwner)
{
}

// Defined here because the unique_ptr members need the complete TFuncaoAgrupadores and TCondicao
// to delete them, and the header only declares those types.
TFuncaoCampoZET::~TFuncaoCampoZET() = default;

TContextoZET *TFuncaoCampoZET::ContextoZET() const { return m_owner ? m_owner->ContextoZET() : nullptr; }

void TFuncaoCampoZET::setAgrupadores(std::unique_ptr<TFuncaoAgrupadores> pAgrupadores)
{
    m_agrupadores = std::move(pAgrupadores);
}

void TFuncaoCampoZET::setCondicao(std::unique_ptr<TCondicao> pCondicao) { m_condicao = std::move(pCondicao); }

void TFuncaoCampoZET::Assign(const TFuncaoCampoZET &Source)
{
    // Without this test Clear would wipe the source before anything is copied from it.
    if (&Source == this)
        return;
    Clear();
    TipoDigito = Source.TipoDigito;
    TipoDigitoExpressaoUF = Source.TipoDigitoExpressaoUF;
    TipoDigitoExpressaoUFCrv = Source.TipoDigitoExpressaoUFCrv;
    TipoDigitoExpressaoUFFz = Source.TipoDigitoExpressaoUFFz;
    TemListaValor = Source.TemListaValor;
    TemTabelaVirtual = Source.TemTabelaVirtual;
    UnicidadeLista = Source.UnicidadeLista;
    OrdenadoLista = Source.OrdenadoLista;
    AvaliarLista = Source.AvaliarLista;
    DescartarLista = Source.DescartarLista;
    IdRegistroChecarLista = Source.IdRegistroChecarLista;
    PosicaoCampoChecarLista = Source.PosicaoCampoChecarLista;
    Resultado_erroChecarLista = Source.Resultado_erroChecarLista;
    Verificar_vazioChecarLista = Source.Verificar_vazioChecarLista;
    MensagemChecarLista = Source.MensagemChecarLista;
    Soma = Source.Soma;
    if (Source.m_agrupadores) {
        // The new list gets this object as owner, so its groupers reach the context through this
        // field and not through that of Source. m_owner itself is not copied.
        m_agrupadores = std::make_unique<TFuncaoAgrupadores>(this);
        m_agrupadores->assign(*Source.m_agrupadores);
    }
    if (Source.m_condicao) {
        m_condicao = std::make_unique<TCondicao>();
        m_condicao->Assign(*Source.m_condicao);
    }
}

void TFuncaoCampoZET::Clear()
{
    limpaRegrasValidacao();
    m_agrupadores.reset();
}

// Leaves the grouping functions in place, so the rules can be reset without losing them; Clear
// adds that step.
void TFuncaoCampoZET::limpaRegrasValidacao()
{
    TipoDigito.clear();
    TipoDigitoExpressaoUF.clear();
    TipoDigitoExpressaoUFCrv.clear();
    TipoDigitoExpressaoUFFz = -1;
    UnicidadeLista = false;
    OrdenadoLista = false;
    AvaliarLista = false;
    DescartarLista = false;
    IdRegistroChecarLista.clear();
    PosicaoCampoChecarLista = 0;
    Resultado_erroChecarLista = false;
    Verificar_vazioChecarLista = false;
    MensagemChecarLista.clear();
    Soma = false;
    m_condicao.reset();
}

void TFuncaoCampoZET::carregaTxt(TContextoEnumerator &pCtxEnu)
{
    pCtxEnu.skipNewLine();
    // The first two flags have no marker because they are present in every function block.
    Soma = internal::lerLogicoYN(pCtxEnu);
    TemTabelaVirtual = internal::lerLogicoYN(pCtxEnu);

    // The marker is itself the value of TemListaValor; the four list flags follow only after "S".
    TemListaValor = internal::lerMarcador(pCtxEnu);
    if (TemListaValor) {
        pCtxEnu.skipNewLine();
        UnicidadeLista = internal::lerLogicoYN(pCtxEnu);
        OrdenadoLista = internal::lerLogicoYN(pCtxEnu);
        AvaliarLista = internal::lerLogicoYN(pCtxEnu);
        DescartarLista = internal::lerLogicoYN(pCtxEnu);
    } else {
        // No flags follow in the stream in this case, so they are set here and values from an
        // earlier state do not survive.
        UnicidadeLista = OrdenadoLista = AvaliarLista = DescartarLista = false;
    }

    if (internal::lerMarcador(pCtxEnu)) {
        pCtxEnu.skipNewLine();
        IdRegistroChecarLista = pCtxEnu.Next();
        PosicaoCampoChecarLista = internal::lerByte(pCtxEnu, QStringLiteral("campo de lista a checar"));
        // This block writes its logical values as "V" and "F"; read with lerLogicoYN, a "V" would
        // come out as false.
        Resultado_erroChecarLista = internal::lerLogicoVF(pCtxEnu);
        MensagemChecarLista = pCtxEnu.Next();
        Verificar_vazioChecarLista = internal::lerLogicoVF(pCtxEnu);
    }

    if (internal::lerMarcador(pCtxEnu)) {
        // The condition reads its own tokens straight after the marker, with no skipNewLine here,
        // just as salvaTxt adds no line break before handing over.
        m_condicao = std::make_unique<TCondicao>();
        m_condicao->carregaTxt(pCtxEnu);
    }

    const QString agrupadores = QStringLiteral("agrupadores");
    pCtxEnu.skipNewLine();
    // A negative count raises ELayoutError; with 0 no list is created.
    const int qtdAgrupadores = internal::lerQuantidade(pCtxEnu, agrupadores);
    if (qtdAgrupadores > 0)
        m_agrupadores = std::make_unique<TFuncaoAgrupadores>(this);
    for (int i = 0; i < qtdAgrupadores; ++i) {
        // Tested before each grouper: with a count of 3 and a stream that ends after two, the pass
        // with i = 2 raises ELayoutError instead of reading on.
        internal::exigeMais(pCtxEnu, agrupadores);
        m_agrupadores->carregaAgrupadorTxt(pCtxEnu);
    }

    if (internal::lerMarcador(pCtxEnu)) {
        pCtxEnu.skipNewLine();
        TipoDigito = pCtxEnu.Next();
        TipoDigitoExpressaoUF = pCtxEnu.Next();
        TipoDigitoExpressaoUFCrv = pCtxEnu.Next();
        // The root is stored as a number beside the two texts, so loading does not compile the
        // expression; -1 stands for no root.
        TipoDigitoExpressaoUFFz = pCtxEnu.NextInteger();
    }
}

void TFuncaoCampoZET::salvaTxt(TContextoEnumerator &pCtxEnu) const
{
    const QString sim = QStringLiteral("S");
    const QString nao = QStringLiteral("N");
    pCtxEnu.addNewLine();
    pCtxEnu.add(internal::textoYN(Soma));
    pCtxEnu.add(internal::textoYN(TemTabelaVirtual));

    if (TemListaValor) {
        pCtxEnu.add(sim);
        pCtxEnu.addNewLine();
        pCtxEnu.add(internal::textoYN(UnicidadeLista));
        pCtxEnu.add(internal::textoYN(OrdenadoLista));
        pCtxEnu.add(internal::textoYN(AvaliarLista));
        pCtxEnu.add(internal::textoYN(DescartarLista));
    } else {
        pCtxEnu.add(nao);
    }

    // The record id alone decides whether the block is written; while it is empty, the position,
    // both flags and the message are left out.
    if (!IdRegistroChecarLista.isEmpty()) {
        pCtxEnu.add(sim);
        pCtxEnu.addNewLine();
        pCtxEnu.add(IdRegistroChecarLista);
        pCtxEnu.addInteger(PosicaoCampoChecarLista);
        pCtxEnu.add(internal::textoVF(Resultado_erroChecarLista));
        pCtxEnu.add(MensagemChecarLista);
        pCtxEnu.add(internal::textoVF(Verificar_vazioChecarLista));
    } else {
        pCtxEnu.add(nao);
    }

    if (m_condicao) {
        pCtxEnu.add(sim);
        m_condicao->salvaTxt(pCtxEnu);
    } else {
        pCtxEnu.add(nao);
    }

    pCtxEnu.addNewLine();
    // A missing list and an empty one are both written as 0, so a fresh object that reads either
    // back has nullptr.
    const int qtdAgrupadores = m_agrupadores ? m_agrupadores->Count() : 0;
    pCtxEnu.addInteger(qtdAgrupadores);
    for (int i = 0; i < qtdAgrupadores; ++i)
        m_agrupadores->salvaAgrupadorTxt(pCtxEnu, i);

    // TipoDigito decides for the whole block: the UF expression, its code form and its root are
    // written only beside a check-digit kind.
    if (!TipoDigito.isEmpty()) {
        pCtxEnu.add(sim);
        pCtxEnu.addNewLine();
        pCtxEnu.add(TipoDigito);
        pCtxEnu.add(TipoDigitoExpressaoUF);
        pCtxEnu.add(TipoDigitoExpressaoUFCrv);
        pCtxEnu.addInteger(TipoDigitoExpressaoUFFz);
    } else {
        pCtxEnu.add(nao);
    }
}

} // namespace tavir
