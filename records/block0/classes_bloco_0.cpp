/*
 * Describes one class as data: a single object and a single database table fed by two layout
 * records, 0150 and 0175. The function holds no logic beyond building that constant table on its
 * first call and returning the same one afterwards.
 */
#include "records/base/classes_blocos.h"

namespace tavir {

namespace {
// The unnamed namespace keeps these one-letter names private to this source file, so they cannot
// clash at link time.
constexpr auto C = TTipoAtributo::Texto;
constexpr auto I = TTipoAtributo::Inteiro;
} // namespace

// Block 0 registries: the participant with its merged address (0175).
const std::vector<TDefinicaoClasse> &classesBloco0()
{
    // No column or property name repeats between the two maps, which lets their fields share one
    // row and one object; a new field must keep that. The locate name is prefixo, underscore and
    // column: T110 with COD_PART gives T110_COD_PART.
    static const std::vector<TDefinicaoClasse> tabela{
        {
            .nome = u"TParticipante",
            .mapas = {{u"0150",
                       {{u"COD_PART", u"CodigoParticipante", C},
                        {u"NOME", u"Nome", C},
                        {u"COD_PAIS", u"CodigoPais", I},
                        {u"CNPJ", u"CNPJ", C},
                        {u"CPF", u"CPF", C},
                        {u"VAZIO", u"Vazio", I},
                        {u"UF", u"UF", C},
                        {u"IE", u"InscricaoEstadual", C},
                        {u"IE_ST", u"InscricaoEstadual_UF_Destino", C},
                        {u"COD_MUN", u"CodigoMunicipio", I},
                        {u"IM", u"InscricaoMunicipal", C},
                        {u"SUFRAMA", u"Suframa", C}}},
                      {u"0175",
                       {{u"CEP", u"CEP", I},
                        {u"END", u"Endereco", C},
                        {u"NUM", u"Numero", C},
                        {u"COMPL", u"Complemento", C},
                        {u"BAIRRO", u"Bairro", C},
                        {u"CEP_CP", u"CEP_CaixaPostal", I},
                        {u"CP", u"CaixaPostal", I},
                        {u"FONE", u"Fone", C},
                        {u"FAX", u"Fax", C}}}},
            .tabela = u"PARTICIPANTE",
            .prefixo = u"T110",
            .dataset = u"CDSPARTICIPANTE",
            .filhos = {{u"ParticipantesRelacionados", u"0180"}},
            .chave = {{u"CodigoParticipante"}},
            .locate = u"T110_COD_PART",
            .sql = true,
        },
    };
    return tabela;
}

} // namespace tavir
