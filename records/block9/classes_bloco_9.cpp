/*
 * Describes three classes as constant data, one parent and two children, each tying the fields of
 * one layout record to properties and to a table. The links are plain strings written on both
 * sides: the parent's filhos give records 9030 and 9040, which the other two entries map, and
 * those entries name the parent in classeDono. The compiler does not check these names, so
 * renaming the class or a record means editing both ends. The table is built once, on the first
 * call.
 */
#include "records/base/classes_blocos.h"

namespace tavir {

using namespace tipos_campo;

// Block 9 associated files with their record counts and signatories.
const std::vector<TDefinicaoClasse> &classesBloco9()
{
    // Each locate name is the entry's prefixo, an underscore and a column from its map: T901 with
    // ASS_HASH gives T901_ASS_HASH. A change to a prefix or key column must therefore be repeated
    // in locate. The signatory entry is identified by two columns, so its chave has two items and
    // its locate joins two names with a semicolon. Designated initializers must follow the
    // declaration order of the struct's members, and a member left out, such as classeDono in the
    // first entry, takes its default.
    static const std::vector<TDefinicaoClasse> tabela{
        {
            .nome = u"TArquivoAssociado",
            .mapas = {{u"9020",
                       {{u"LEIAUTE", u"Leiaute", C},
                        {u"ARQ_DT_INI", u"DataIni_Informacoes", D},
                        {u"ARQ_DT_FIN", u"DataFin_Informacoes", D},
                        {u"ARQ_NOME_EMPR", u"NomeEmpresarial", C},
                        {u"ARQ_CNPJ", u"CNPJ", C},
                        {u"ARQ_UF", u"UF", C},
                        {u"ARQ_IE", u"InscricaoEstadual", C},
                        {u"ARQ_COD_MUN", u"CodigoMunicipio", I},
                        {u"ARQ_IM", u"InscricaoMunicipal", C},
                        {u"VAZIO", u"Vazio", C},
                        {u"ARQ_SUFRAMA", u"Suframa", C},
                        {u"ARQ_COD_VER", u"CodVersaoLayout", I},
                        {u"ARQ_COD_FIN", u"CodigoFinalidade", I},
                        {u"ARQ_COD_CTD", u"CodigoConteudo", I},
                        {u"ARQ_PAIS", u"Pais", C},
                        {u"ARQ_CPF", u"CPF", C},
                        {u"ARQ_FANTASIA", u"NomeFantasia", C},
                        {u"ARQ_QTD_LIN", u"QuantidadeLinhas", I},
                        {u"ARQ_NOME", u"NomeArquivo", C},
                        {u"ASS_HASH", u"HashArquivo", C}}}},
            .tabela = u"ARQUIVOASSOCIADO",
            .prefixo = u"T901",
            .dataset = u"CDSARQUIVOASSOCIADO",
            .filhos = {{u"LinhasArqAssociado", u"9030"}, {u"IdentSignatarios", u"9040"}},
            .chave = {{u"ASS_HASH"}},
            .locate = u"T901_ASS_HASH",
            .sql = true,
        },
        {
            .nome = u"TRegistroArquivoAssociado",
            .mapas = {{u"9030",
                       {{u"ARQ_LIN_BLC", u"Registro", C},
                        {u"ARQ_QTD_LIN_BLC", u"TotalRegistros", I}}}},
            .tabela = u"REGISTROARQUIVOASSOCIADO",
            .prefixo = u"T902",
            .dataset = u"CDSREGISTROARQUIVOASSOCIADO",
            .classeDono = u"TArquivoAssociado",
            .propriedadeDono = u"ArquivoAssociado",
            .chave = {{u"ARQ_LIN_BLC"}},
            .locate = u"T902_ARQ_LIN_BLC",
            .sql = true,
        },
        {
            .nome = u"TIdentificacaoSignatario",
            .mapas = {{u"9040",
                       {{u"ARQ_CERT_AC", u"AutoridadeCertificadora", C},
                        {u"ARQ_CERT_SER", u"SerieCertificado", C},
                        {u"ARQ_CERT_EXP_DT", u"DataExpiracao", D},
                        {u"ARQ_CERT_EXP_HR", u"HoraExpiracao", I},
                        {u"ARQ_ALG", u"AlgoritmoAssinatura", C},
                        {u"ARQ_DT", u"DataAssinatura", D},
                        {u"ARQ_HR", u"HoraAssinatura", I},
                        {u"ARQ_SIGN", u"NomeSignatario", C},
                        {u"COD_ASSIN", u"CodQualificAss", I},
                        {u"ARQ_CERT", u"CertificadoAssinante", C},
                        {u"ARQ_ASS", u"AssinaturaArquivo", C}}}},
            .tabela = u"IDENTIFICACAOSIGNATARIO",
            .prefixo = u"T903",
            .dataset = u"CDSIDENTIFICACAOSIGNATARIO",
            .classeDono = u"TArquivoAssociado",
            .propriedadeDono = u"ArquivoAssociado",
            .chave = {{u"ARQ_CERT_AC"}, {u"ARQ_CERT_SER"}},
            .locate = u"T903_ARQ_CERT_AC; T903_ARQ_CERT_SER ",
            .sql = true,
        },

    };
    // The table is static, so the returned reference outlives the call, and const, so callers
    // share it without being able to alter it.
    return tabela;
}

} // namespace tavir
