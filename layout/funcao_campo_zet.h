#pragma once

#include <QDomElement>
#include <QString>
#include <QStringList>

#include <memory>

namespace tavir {

class TCampoZET;
class TCondicao;
class TContextoEnumerator;
class TContextoZET;
class TFuncaoAgrupadores;

//! The optional checks and computations of one field: check-digit kind, value list, check
//! against another field's list, running sum, grouping functions and rules.
class TFuncaoCampoZET
{
public:
    //! An empty function.
    explicit TFuncaoCampoZET(TCampoZET *AOwner);
    //! A function with these settings; pVariavel is accepted and ignored.
    TFuncaoCampoZET(TCampoZET *AOwner, bool pVariavel, const QString &pTipoDigito,
                    const QString &pTipoDigitoExpressaoUF, bool pTemTabelaVirtual, bool pTemLista,
                    bool pUnicidadeLista, bool pOrdenadoLista, bool pAvaliarLista, bool pDescartarLista,
                    const QString &pIdRegistroChecarLista, int pPosicaoCampoChecarLista,
                    bool pResultado_erroChecarLista, bool pVerificar_vazioChecarLista,
                    const QString &pMensagemChecarLista, bool pSoma);
    ~TFuncaoCampoZET();
    TFuncaoCampoZET(const TFuncaoCampoZET &) = delete;
    TFuncaoCampoZET &operator=(const TFuncaoCampoZET &) = delete;

    //! The field it belongs to (not owned).
    TCampoZET *Owner() const { return m_owner; }
    //! The layout context of the owning field; nullptr when there is none.
    TContextoZET *ContextoZET() const;

    //! Clear, then copies every setting, the grouping functions and the condition of Source.
    void Assign(const TFuncaoCampoZET &Source);
    //! limpaRegrasValidacao, then frees the grouping functions.
    void Clear();
    //! Resets the settings and frees the condition; TemListaValor and TemTabelaVirtual stay.
    void limpaRegrasValidacao();

    //! The grouping functions, or nullptr.
    TFuncaoAgrupadores *Agrupadores() const { return m_agrupadores.get(); }
    //! Replaces the grouping functions (nullptr removes them).
    void setAgrupadores(std::unique_ptr<TFuncaoAgrupadores> pAgrupadores);
    //! The rules of the field, or nullptr.
    TCondicao *Condicao() const { return m_condicao.get(); }
    //! Replaces the rules (nullptr removes them).
    void setCondicao(std::unique_ptr<TCondicao> pCondicao);

    //! Reads the function block of the "campo" section; raises EConvertError or ELayoutError.
    void carregaTxt(TContextoEnumerator &pCtxEnu);
    //! Writes the function block.
    void salvaTxt(TContextoEnumerator &pCtxEnu) const;
    //! The function of a campo.xml "funcao" element; nullptr for a null element.
    static std::unique_ptr<TFuncaoCampoZET> carregaXML(TCampoZET *AOwner, const QDomElement &pFuncao);
    //! Appends the "funcao" element, unless the function has no settings.
    void salvaXML(QStringList &pXML) const;

    //! Check-digit kind: "CNPJ", "CPF", "IE", "CRC", "CFDF" or "INSCIMOVELDF"; empty: none.
    QString TipoDigito;
    //! For "IE": expression whose value is the state of the registration; and its code form.
    QString TipoDigitoExpressaoUF;
    QString TipoDigitoExpressaoUFCrv;
    //! Root of the compiled UF expression in its record's node list; -1 when none.
    int TipoDigitoExpressaoUFFz = -1;
    //! The run-time field keeps a list of the values met.
    bool TemListaValor = false;
    //! The run-time field feeds a virtual table.
    bool TemTabelaVirtual = false;
    //! A value may occur once only.
    bool UnicidadeLista = false;
    //! Values must come in non-decreasing order.
    bool OrdenadoLista = false;
    //! At the end of the file every value must have been used by another record.
    bool AvaliarLista = false;
    //! Carried by the file forms; no check reads it.
    bool DescartarLista = false;
    //! Record of the field whose value list this one is tested against; empty: none.
    QString IdRegistroChecarLista;
    //! Position of that field in that record.
    int PosicaoCampoChecarLista = 0;
    //! The look-up result that counts as correct.
    bool Resultado_erroChecarLista = false;
    //! Check also an empty value.
    bool Verificar_vazioChecarLista = false;
    //! Critique text of a failed check-list.
    QString MensagemChecarLista;
    //! The run-time field adds up the values.
    bool Soma = false;

private:
    TCampoZET *m_owner;
    std::unique_ptr<TFuncaoAgrupadores> m_agrupadores;
    std::unique_ptr<TCondicao> m_condicao;
};

} // namespace tavir
