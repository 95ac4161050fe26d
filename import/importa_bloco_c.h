#pragma once

#include "import/importa_bloco_generico.h"
#include "import/linhas_correntes.h"

#include <QString>

#include <memory>

namespace tavir {

class FbStatement;
class TValoresCadastro;

//! The incentive registries of one period (its benefits, their sub-apurações and the items
//! incentivised under each), asked item by item over statements prepared once, on the
//! connection's open transaction.
class TRegistrosIncentivo
{
public:
    //! Over the connection (not owned), for the period and the taxpayer's CNPJ.
    TRegistrosIncentivo(TSQLConnection &pConexao, int pMovimento, QString pCNPJ_MF);
    ~TRegistrosIncentivo();
    TRegistrosIncentivo(const TRegistrosIncentivo &) = delete;
    TRegistrosIncentivo &operator=(const TRegistrosIncentivo &) = delete;

    int Movimento() const noexcept { return m_movimento; }
    const QString &CNPJ_MF() const noexcept { return m_cnpj; }
    //! The sub-apuração and benefit indicators of the item code's first registry row, in the
    //! order of the registries' keys (the benefit, then its sub-apuração); false when the period
    //! does not register the code.
    bool busca(const QString &pCod_Item, int &pInd_ap, int &pInd_bf);
    //! Marks the note of the period and row number as holding an incentivised item.
    void marcaNota(const FbValue &pMovimento, const FbValue &pSequencial);

private:
    TSQLConnection &m_conexao;
    int m_movimento;
    QString m_cnpj;
    std::unique_ptr<FbStatement> m_busca;
    std::unique_ptr<FbStatement> m_marca;
};

//! Writes the records of block C (notes with their invoices, transport and items, consumer-sale
//! notes, fiscal coupons and utility notes) while the file is read. An item C300, a coupon C600
//! and a coupon item C610 wait until the next record shows that no further complement (C305,
//! C310, C605, C615) will come into their row. Adding documents to a period that holds data,
//! headers and items are matched against the stored rows, the file's codes are translated into
//! the period's, and each item is classified for the fiscal incentive.
class TImportaBlocoC : public TImportaBlocoGenerico
{
public:
    TImportaBlocoC();
    ~TImportaBlocoC() override;

    //! The base preparation, then the callbacks (and, adding documents, the update-or-insert
    //! statements) of the notes, items and coupons. The road is taken from ExecutandoAdicionar
    //! now and holds for the whole block.
    void PreparaTabelasImportacao(TInterfaceRegistro &pInterfaceRegistro) override;
    //! Takes one record of block C, in file order. A record that cannot be stored, or a child
    //! whose parent row is not current, raises EImportacaoRegistro naming its line; the open
    //! import transaction is left to the caller.
    void TrataRegBlocoC(TInterfaceRegistro &pInterfaceRegistro);
    //! Nothing: block C is written while the file is read.
    void PersisteBlocoC() {}

    //! Record callbacks of the notes and items.
    void GravaDocNF(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro);
    void AdicionaDocNF(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro);
    void AdicionaDocNFItem(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro);
    void AdicionaDocNFVC(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro);
    void AdicionaDocNFEE(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro);

    //! Write the waiting item, coupon or coupon item, a missing complement's fields at their
    //! application defaults; nothing when none waits.
    void GravaC300Pendente(TInterfaceRegistro &pInterfaceRegistro);
    void GravaC600Pendente(TInterfaceRegistro &pInterfaceRegistro);
    void GravaC610Pendente(TInterfaceRegistro &pInterfaceRegistro);
    //! True while an item C300, a coupon C600 or a coupon item C610 waits.
    bool C300Pendente() const noexcept { return fC300Pendente != nullptr; }
    bool C600Pendente() const noexcept { return fC600Pendente != nullptr; }
    bool C610Pendente() const noexcept { return fC610Pendente != nullptr; }

    //! Classifies an item against the period's incentive registries: pInd_ap the sub-apuração
    //! indicator (-1 for an item not registered), pInd_Esp the special incentive indicator (1 or
    //! 2; kept as the caller set it for a benefit indicator other than 0, 1, 3 and 4). pInd_Oper
    //! "0" is an entry, anything else an exit.
    static void DefinirItemIncentivado(TRegistrosIncentivo &pRegistros, const QString &pCNPJ, const QString &pCFOP,
                                       const QString &pCod_Item, const QString &pInd_Oper, int &pInd_ap, int &pInd_Esp);
    //! The special incentive indicator of a benefit indicator, CFOP, direction and CNPJs; pAtual
    //! for a benefit indicator the rules do not name.
    static int IndicadorEspecial(int pInd_bf, const QString &pCNPJ, const QString &pCNPJ_MF, const QString &pCFOP,
                                 const QString &pInd_Oper, int pAtual);
    //! Marks the stored note of a note statement as holding an incentivised item.
    static void DefinirNotaComItemIncentivado(TRegistrosIncentivo &pRegistros, const TExtTabelaImp &pNota);

    //! The taxpayer's CNPJ of the open period, that the incentive rules compare with the
    //! participant's (the data module's open period unless set here).
    QString CNPJContribuinte() const;
    void setCNPJContribuinte(const QString &pCNPJ) { m_cnpjContribuinte = pCNPJ; m_cnpjDefinido = true; }

    //! Lookups lent by the import context while adding documents (not owned; null when not
    //! lent): observation code of the file to stored code, participant code of the file to
    //! stored code, stored participant code to CNPJ.
    TValoresCadastro *LstBinariaObservacoes = nullptr;
    TValoresCadastro *LstBinariaCodParticipantes = nullptr;
    TValoresCadastro *LstBinariaParticipantesCNPJ = nullptr;

private:
    enum class TPendente { C300, C600, C610 };
    void gravaPendente(TPendente pQual, TInterfaceRegistro &pInterfaceRegistro);
    void gravaPendentes(TInterfaceRegistro &pInterfaceRegistro);
    void trata(TInterfaceRegistro &pInterfaceRegistro, int pNumero);
    void processa(TInterfaceRegistro &pInterfaceRegistro, int pPosicao);
    int posicaoDoRegistro(TInterfaceRegistro &pInterfaceRegistro);
    void exigePai(TInterfaceRegistro &pInterfaceRegistro, int pPosicao);
    void exigePendente(TInterfaceRegistro &pInterfaceRegistro, const TExtTabelaImp *pPendente, const char *pIdPai);
    TControleTransacao &transacao() const;
    void traduzObservacao(TExtTabelaImp &pEntrada, int pPosicao) const;
    void traduzParticipante(TExtTabelaImp &pEntrada, int pPosicao) const;
    void marcaConversao(TExtTabelaImp &pNota) const;
    TRegistrosIncentivo &registrosIncentivo();

    TExtTabelaImp *fC300Pendente = nullptr;
    bool fExisteC305 = false;
    bool fExisteC310 = false;
    TExtTabelaImp *fC600Pendente = nullptr;
    bool fExisteC605 = false;
    TExtTabelaImp *fC610Pendente = nullptr;
    bool fExisteC615 = false;
    // The lines of the waiting rows, for the critique of a row that cannot be stored.
    qint64 m_linhaC300 = 0;
    qint64 m_linhaC600 = 0;
    qint64 m_linhaC610 = 0;

    TLinhasCorrentes m_correntes;
    // The entries and parameter positions the callbacks use, found at preparation.
    TExtTabelaImp *m_docNF = nullptr;
    TExtTabelaImp *m_item = nullptr;
    TExtTabelaImp *m_docNFVC = nullptr;
    TExtTabelaImp *m_docNFEE = nullptr;
    struct TPosicoes
    {
        int nfIndConv = -1, nfTemIncentivo = -1, nfCodInfObs = -1, nfCodPart = -1, nfIndOper = -1;
        int itemCfop = -1, itemCodItem = -1, itemIndAp = -1, itemIndEsp = -1;
        int vcCodInfObs = -1, vcIndConv = -1;
        int eeCodInfObs = -1, eeCodPart = -1;
    } m_pos;
    std::unique_ptr<TRegistrosIncentivo> m_registrosIncentivo;
    QString m_cnpjContribuinte;
    bool m_cnpjDefinido = false;
};

} // namespace tavir
