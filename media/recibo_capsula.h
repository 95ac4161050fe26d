#pragma once

// The delivery receipt of a record file: filled record by record as the validator reads the file,
// completed by the capsule builder and the transmission, and kept as one "|9995|" line.

#include <QString>

#include <array>

namespace tavir {

class TInterfaceRegistro;

//! The delivery receipt of one record file: the "|9995|" line of 100 texts, filled by the records
//! read (carregadados) and completed by the capsule builder and the transmission.
class TReciboCapsulaTAVIR
{
public:
    //! The 100 fields in line order.
    enum Campo {
        Documento_EXERCICIO,
        Documento_PERIODO,
        Documento_FINALIDADE,
        Documento_DESCRICAO_FINALIDADE,
        Documento_ESCRITURACAO,
        Contribuinte_NOME_EMPRESARIAL,
        Contribuinte_MUNICIPIO,
        Contribuinte_NOME_MUNICIPIO,
        Contribuinte_UF,
        Contribuinte_INSCRICAO_ESTADUAL_DV,
        Contribuinte_CNPJ,
        Contribuinte_INSCRICAO_MUNICIPAL,
        Contribuinte_INSCRICAO_SUFRAMA,
        Contribuinte_ENDERECO,
        Contribuinte_NO,
        Contribuinte_BAIRRO,
        Contribuinte_COMPLEMENTO,
        Contribuinte_TELEFONE,
        Contribuinte_FAX,
        Contribuinte_CAIXA_POSTAL,
        Contribuinte_CEP,
        Contribuinte_E_MAIL,
        Responsavel_NOME,
        Responsavel_CPF,
        Contabilista_NOME,
        Contabilista_CRC,
        Contabilista_CPF,
        Contabilista_CNPJ,
        Contabilista_MUNICIPIO,
        Contabilista_NOME_MUNICIPIO,
        Contabilista_UF,
        Contabilista_ENDERECO,
        Contabilista_NO,
        Contabilista_BAIRRO,
        Contabilista_COMPLEMENTO,
        Contabilista_TELEFONE,
        Contabilista_FAX,
        Contabilista_CAIXA_POSTAL,
        Contabilista_CEP,
        Contabilista_E_MAIL,
        Perfil_cadastral_DADOS,
        Perfil_cadastral_ESCRITURACAO_FISCAL,
        Perfil_cadastral_CONTABILIDADE_DIGITAL,
        Perfil_cadastral_ATIVIDADES_ISS,
        Perfil_cadastral_ATIVIDADES_ICMS,
        Perfil_cadastral_ATIVIDADES_IPI,
        Perfil_cadastral_RI,
        Perfil_cadastral_RIDF,
        Perfil_cadastral_LMC,
        Perfil_cadastral_RV,
        Conteudo_RST,
        Conteudo_RSP,
        Conteudo_RC,
        Conteudo_RE,
        Conteudo_MR_ECF,
        Conteudo_GIA,
        Conteudo_GISN,
        Conteudo_GIDCS,
        Conteudo_RIDF,
        Conteudo_LMC,
        Conteudo_RV,
        Conteudo_RI,
        Conteudo_CX,
        Conteudo_DeSTDA,
        Geracao_LEIAUTE,
        Geracao_VERSAO_LEIAUTE,
        Geracao_BLOCOS,
        Geracao_LINHAS,
        Geracao_SOFTWARE,
        Geracao_VERSAO_DO_SOFTWARE,
        Geracao_VERSAO_DA_REGRA,
        Geracao_RECIBO,
        Geracao_PROTOCOLO,
        Geracao_DATA,
        Geracao_HORA,
        Transmissao_ENTREGA,
        Transmissao_PROTOCOLO,
        Transmissao_DATA,
        Transmissao_HORA,
        Transmissao_RECEPCAO,
        ArquivosAssociados_SOFTWARE,
        ArquivosAssociados_CONTEUDO,
        ArquivosAssociados_QUANTIDADE,
        AssinaturaContabilista_CONTABILISTA,
        AssinaturaContabilista_ASSINADO_EM,
        AssinaturaContabilista_CPF,
        AssinaturaContabilista_CRC,
        AssinaturaContabilista_CERTIFICADO_DIGITAL,
        AssinaturaContabilista_HASH,
        AssinaturaResponsavel_RESPONSAVEL,
        AssinaturaResponsavel_ASSINADO_EM,
        AssinaturaResponsavel_CPF,
        AssinaturaResponsavel_CERTIFICADO_DIGITAL,
        AssinaturaResponsavel_HASH,
        AssinaturaResponsavel_CGC,
        InscricoesSubstitutas_UF,
        InscricoesSubstitutas_IE,
        Arquivo_Hash,
        AssinaturaContabilista_SERIE_CERTIFICADO_DIGITAL,
        AssinaturaResponsavel_SERIE_CERTIFICADO_DIGITAL,
        kQtdCampos
    };

    //! Takes one record just read (in file order) into the fields it keeps; the record ids it
    //! does not know change nothing. Raises what a reference-table look-up raises.
    void carregadados(const TInterfaceRegistro &ir);
    //! Records the two versions and returns the line: "|9995|" then each field and "|". A value
    //! holding "|", CR or LF would shift the fields read back: EConvertError naming the field.
    QString serialize(const QString &VSoftware, const QString &Vregras);
    //! Fills the fields from a line; one of 98 fields (written before the certificate serials)
    //! leaves both serials empty. An empty line or one of fewer than 98 fields: EConvertError.
    void unserialize(const QString &pValue);
    //! The full name of the state UFDestino (any case), or empty for another code.
    QString GetDescricaoUfDestino() const;
    //! The field's name as the receipt calls it ("fContribuinte_CNPJ").
    static QString nomeCampo(Campo pCampo);

    const QString &valor(Campo pCampo) const { return m_campos[std::size_t(pCampo)]; }
    void setValor(Campo pCampo, const QString &pValor) { m_campos[std::size_t(pCampo)] = pValor; }

    //! The system abbreviation shown as the generating software.
    QString Sistema;
    //! The accountant's CRC as the report shows it.
    QString ContabilistaCRCRel;
    //! 0000 DT_INI as "dd/mm/yyyy": the period an inventory (H020) names.
    QString PeriodoParaInventario;
    //! The destination state the receipt report names.
    QString UFDestino;

private:
    void reiniciaLeitura();
    void conteudos(const TInterfaceRegistro &ir);
    void endereco(const TInterfaceRegistro &ir, Campo pEndereco);
    void municipio(const TInterfaceRegistro &ir, Campo pMunicipio);

    std::array<QString, kQtdCampos> m_campos;
    // What the records read so far say, for the content indicators at 9999.
    bool m_0025CodBfIcms = false;
    bool m_B020Oper0 = false, m_B020Oper1 = false, m_E020Oper0 = false, m_E020Oper1 = false;
    bool m_E100Oper0 = false, m_E100Oper1 = false, m_E120Oper0 = false, m_E120Oper1 = false;
    int m_0000CodCtd = -1, m_0000CodFin = -1;
    int m_F020IndRidf = -1, m_G020IndGef = -1, m_I001IndDad = -1, m_J001IndDad = -1, m_8500IndGiaf = -1;
};

//! pValor through a display mask such as "99.999.999/9999-99;0; ": its characters fill the
//! mask's "9" and "a" positions from the left, the literals ("\" makes the next one literal) are
//! inserted, and positions left without a character show the character after the second ";".
QString aplicaMascaraExibicao(const QString &pValor, const QString &pMascara);

} // namespace tavir
