#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

// One NF-e document in memory, named after the groups and element ids of the NF-e layout. A value
// the file does not inform is an empty optional; numbers keep the file's decimal digits exactly.

namespace tavir::documents {

//! A decimal number as the file writes it ("1234.56"): the digits as an integer and the count of
//! decimals, so no binary rounding comes between the file and the database.
struct NumeroNFe
{
    qint64 digitos = 0;
    int casas = 0;

    //! The text with "." as decimal mark and the file's decimals ("-0.50", "12").
    QString texto() const;
    //! The value scaled to `pCasas` decimals (pCasas >= casas), as NUMERIC columns take it.
    qint64 escalado(int pCasas) const;
    long double valor() const;
    //! -1, 0 or 1 as this value is below, equal to or above the other.
    int compara(const NumeroNFe &pOutro) const;
    NumeroNFe menos(const NumeroNFe &pOutro) const;
    bool operator==(const NumeroNFe &pOutro) const { return compara(pOutro) == 0; }

    //! Optional sign, digits, optionally "." and digits; at most 18 digits. Anything else is false.
    static bool ler(QStringView pTexto, NumeroNFe &pValor);
};

using Texto = std::optional<QString>;
using Inteiro = std::optional<int>;
using InteiroLongo = std::optional<qint64>;
using Numero = std::optional<NumeroNFe>;
using Data = std::optional<QDate>;

struct TB_IdentificacaoNFe
{
    Inteiro B02_CodUFEmitente;
    Texto B03_CodChaveAcesso;
    Texto B04_NatOperacao;
    Inteiro B05_IndFormaPgto;
    Texto B06_CodModelo;
    Inteiro B07_Serie;
    Inteiro B08_NumDocFiscal;
    Data B09_DataEmissao;
    Data B10_DataSaiEnt;
    Inteiro B11_TipoOperacao;
    Inteiro B22_TipoEmissao;
};

//! The emitter (emit) and the addressee (dest) share one shape; E18_SUFRAMA is the addressee's only.
struct TParteNFe
{
    Texto CNPJ;
    Texto CPF;
    Texto RazaoSocial;
    Texto Logradouro;
    Texto Numero;
    Texto Complemento;
    Texto Bairro;
    Inteiro CodMunicipio;
    Texto UF;
    Inteiro CEP;
    Inteiro CodPais;
    InteiroLongo Telefone;
    Texto IE;
    Texto SUFRAMA;
};
using TC_Emitente = TParteNFe;
using TE_Destinatario = TParteNFe;

struct TLocalNFe
{
    Texto CNPJ;
    Texto CodMunicipio;
    Texto UF;
};
using TF_IdLocalRetirada = TLocalNFe;
using TG_IdLocalEntrega = TLocalNFe;

struct TI25_Adicao
{
    Inteiro I26_NumAdicao;
    Inteiro I27_SeqItemAdicao;
    Texto I28_CodFabrEstrangeiro;
    Numero I29_ValorDescAdicao;
};

struct TI18_DeclaracaoImportacao
{
    Texto I19_NumDocImportacao;
    Data I20_DataRegistroDI;
    Texto I22_UFDesembaraco;
    Data I23_DataDesembaraco;
    Texto I24_CodExportador;
    std::vector<TI25_Adicao> I25_colecao;
};

struct TJ_VeiculosNovos
{
    Inteiro J02_TipoOperacao;
    Texto J03_CodIdVeiculo;
};

struct TK_MedicamentosMPFarmacia
{
    Texto K02_NumLote;
    Numero K03_QtdProdutosLote;
    Data K04_DataFrabricacao;
    Data K05_DataValidade;
    Numero K06_PrecoMaxConsumidor;
};

//! The weapon group: serial numbers of the weapon and of its barrel are texts in the NF-e layout.
struct TL_Armamentos
{
    QString L02_NumLote;
    Texto L03_QtdProdutosLote;
    Texto L04_DataFrabricacao;
    Texto L05_DescricaoArma;
};

struct TI_ProdServNFe
{
    Texto I02_CodProdServ;
    Texto I05_NCM;
    Texto I06_EXTIPI;
    Inteiro I08_CFOP;
    Texto I09_UnidComercial;
    Numero I10_QtdComercial;
    Numero I10a_ValorUnitComerc;
    Numero I11_ValorProdServ;
    Numero I17_ValorDesconto;
    std::vector<TI18_DeclaracaoImportacao> I18_colecao;
    std::optional<TJ_VeiculosNovos> J_VeiculosNovos;
    std::vector<TK_MedicamentosMPFarmacia> K_colecao;
    std::vector<TL_Armamentos> L_colecao;
};

struct TN_ICMS_ICMSST
{
    Inteiro N11_OrigemMercadoria;
    Inteiro N12_TributacaoICMS;
    Numero N15_BaseCalcICMS;
    Numero N16_AliquotaICMS;
    Numero N17_ValorICMS;
    Numero N21_BaseCalcICMSST;
    Numero N22_AliquotaICMSST;
    Numero N23_ValorICMSST;
};

//! IPI by the layout's element numbering: O11 holds the taxable quantity, O13 the IPI rate.
struct TO_IPI
{
    Texto O06_CodEnquadramento;
    Texto O09_CodSitucao;
    Numero O10_BaseCalcIPI;
    Numero O11_AliquotaIPI;
    Numero O12_ValorUnidTribut;
    Numero O13_ValorIOF;
    Numero O14_ValorIPI;
};

struct TP_ImpostoImportacao
{
    Numero P02_BaseCalcII;
    Numero P03_DespAduaneiras;
    Numero P04_ValorII;
    Numero P05_ValorIOF;
};

struct TU_ISSQN
{
    Numero U02_BaseCalcISSQN;
    Numero U03_AliqISSQN;
    Numero U04_ValorISSQN;
    Inteiro U05_CodMunFG;
    Texto U07_CodTributacao;
};

struct TM_TributosProdServ
{
    std::optional<TN_ICMS_ICMSST> N_ICMS_ICMSST;
    std::optional<TO_IPI> O_IPI;
    std::optional<TP_ImpostoImportacao> P_ImpostoImportacao;
    std::optional<TU_ISSQN> U_ISSQN;
};

struct TH_DetalheProdServ
{
    QString H02_NumItem;
    std::optional<TI_ProdServNFe> I_ProdServNFe;
    std::optional<TM_TributosProdServ> M_TributosProdServ;
};

struct TW17_ISSQN
{
    Numero W18_ValorServNaoTrib;
    Numero W19_BaseCalcISS;
    Numero W20_ValorISS;
    Numero W21_ValorPIS;
    Numero W22_ValorCOFINSServ;
};

struct TW23_RetencoesTrib
{
    Numero W24_ValorRetidoPIS;
    Numero W25_ValorRetidoCOFINS;
    Numero W26_ValorRetidoCSLL;
    Numero W27_BaseCalcIRRF;
    Numero W28_ValorIRRF;
    Numero W29_BaseCalcRetPrev;
    Numero W30_ValorRetPrev;
};

struct TW_TotaisICMS
{
    Numero W03_BaseCalcICMS;
    Numero W04_ValorICMS;
    Numero W05_BaseCalcICMSST;
    Numero W06_ValorICMSST;
    Numero W07_ValorProdServ;
    Numero W08_ValorFrete;
    Numero W09_ValorSeguro;
    Numero W10_ValorDesconto;
    Numero W12_ValorIPI;
    Numero W13_ValorPIS;
    Numero W14_ValorCOFINS;
    Numero W15_OutrasDespesas;
    Numero W16_ValorNFe;
    //! Always present; every value empty when the file has no ISSQNtot.
    TW17_ISSQN W17_ISSQN;
    //! Always present; every value empty when the file has no retTrib.
    TW23_RetencoesTrib W23_RetencoesTrib;
};

struct TX03_Transportador { Texto X04_CNPJ; };
struct TX11_RetencaoICMSTransp { Inteiro X17_CodMunFG; };
struct TX18_Veiculo { Texto X19_PlacaVeivulo; Texto X21_RegTranspCarga; };
struct TX22_Reboque { Texto X23_PlacaReboque; };
struct TX26_Volume
{
    Inteiro X27_QtdVolumesTransp;
    Texto X28_EspecieVolTransp;
    Texto X29_MarcaVolTransp;
    Texto X30_NumerVolTransp;
    Numero X31_PesoLiquido;
    Numero X32_PesoBruto;
};

struct TX_InfoTransporteNfe
{
    Inteiro X02_ModalidadeFrete;
    std::optional<TX03_Transportador> X03_Transportador;
    std::optional<TX11_RetencaoICMSTransp> X11_RetencaoICMSTransp;
    std::optional<TX18_Veiculo> X18_Veiculo;
    std::vector<TX22_Reboque> X22_colecao;
    std::vector<TX26_Volume> X26_colecao;
};

//! One NF-e document: its groups (absent ones empty) and its items in file order.
class TA_ArquivoNFe
{
public:
    std::optional<TB_IdentificacaoNFe> B_IdentificacaoNFe;
    std::optional<TC_Emitente> C_Emitente;
    std::optional<TE_Destinatario> E_Destinatario;
    std::optional<TF_IdLocalRetirada> F_IdLocalRetirada;
    std::optional<TG_IdLocalEntrega> G_IdLocalEntrega;
    std::vector<TH_DetalheProdServ> H_colecao;
    std::optional<TW_TotaisICMS> W_TotaisICMS;
    std::optional<TX_InfoTransporteNfe> X_InfoTransporteNfe;

    //! Empties every group and the items; the item list keeps its storage for the next file.
    void Clear();
    //! The item at a 0-based index; nullptr outside the list.
    const TH_DetalheProdServ *getH(int pIndex) const;
};

} // namespace tavir::documents
