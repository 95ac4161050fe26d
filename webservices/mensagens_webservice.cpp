/*
 * Describes, for the XML mapping, the messages exchanged with the web service: which member goes
 * with which element and how its value is converted. Each classeXML builds one description on
 * first use and returns that same object afterwards. Outer messages own their nested parts through
 * pointers that their constructors fill, and the login, app and retorno parts are reused by
 * several of them. The code here holds the descriptions only; reading and writing the XML is left
 * to the mapping classes.
 */
#include "webservices/mensagens_webservice.h"

#include "platform/format/numbers.h"

namespace tavir {

namespace {

using namespace xml;

// Meant for the plain ASCII names used here; characters outside Latin-1 in a literal would come
// out wrong.
QString s(const char *pTexto) { return QString::fromLatin1(pTexto); }

// Fills only the root's name and leaves the other two texts null, so the messages here carry
// nothing but a name in their root description.
TRaizXML raiz(const char *pNome) { return TRaizXML{s(pNome), QString(), QString()}; }

} // namespace

const TClasseXML &TCabecalhoXML::classeXML()
{
    using C = TCabecalhoXML;
    // A function-local static is initialised once, on the first call, even when several threads
    // arrive together, so the returned reference can be kept. Each entry names the member twice,
    // as a pointer and as a text; rename both together, since a mismatch between them compiles.
    static const TClasseXML c = TClasseXML::de<C>(s("TCabecalhoXML"), raiz("cabecalho"),
                                                  {texto<&C::versao>("versao", s("versao"), true),
                                                   texto<&C::tpAmb>("tpAmb", s("tpAmb"), true)});
    return c;
}

// Shared by the authorisation and registration-data requests, so a change to these elements alters
// both messages.
const TClasseXML &TLoginXML::classeXML()
{
    using C = TLoginXML;
    static const TClasseXML c = TClasseXML::de<C>(s("TLoginXML"), raiz("login"),
                                                  {texto<&C::usuario>("usuario", s("usuario"), false),
                                                   texto<&C::senha>("senha", s("senha"), false)});
    return c;
}

// Also part of both requests. Its versao is separate from the versao of TCabecalhoXML, although
// the element name is the same.
const TClasseXML &TAppXML::classeXML()
{
    using C = TAppXML;
    static const TClasseXML c = TClasseXML::de<C>(
        s("TAppXML"), raiz("app"), {texto<&C::nome>("nome", s("nome"), true), texto<&C::versao>("versao", s("versao"), true)});
    return c;
}

// The texts on the right are the element names and differ from the members in case: TamArquivo
// maps to "tamArquivo". XML names are case-sensitive, so copying the member's spelling would
// produce another element.
const TClasseXML &TDocumentoXML::classeXML()
{
    using C = TDocumentoXML;
    static const TClasseXML c = TClasseXML::de<C>(s("TDocumentoXML"), raiz("documento"),
                                                  {texto<&C::Descricao>("Descricao", s("descricao"), true),
                                                   inteiro<&C::Periodo>("Periodo", s("periodo"), true),
                                                   texto<&C::Finalidade>("Finalidade", s("finalidade"), true),
                                                   texto<&C::TamArquivo>("TamArquivo", s("tamArquivo"), true),
                                                   texto<&C::VersaoRv>("VersaoRv", s("versaoRv"), true),
                                                   texto<&C::ReciboMidia>("ReciboMidia", s("reciboMidia"), true),
                                                   texto<&C::ProtocoloMidia>("ProtocoloMidia", s("protocoloMidia"), true),
                                                   texto<&C::ComDadosInformados>("ComDadosInformados", s("comDadosInformados"), true)});
    return c;
}

// Turns a byte count into units of 1024 bytes with two decimals and grouped thousands: 1536 bytes
// give 1.5, shown with decimals 50, and 100 bytes give 0.0977, shown with decimals 10.
QString TDocumentoXML::formataTamArquivo(qint64 pBytes)
{
    // The division is done in long double; in integers, 1536 / 1024 would lose the half and any
    // file under 1024 bytes would show as zero.
    return format::formatFloat(u"#,##0.00", static_cast<long double>(pBytes) / 1024.0L);
}

// Creates the three nested parts at once, so code filling a new request can write through login,
// app and documento without allocating them first.
TDadosAutorizacaoXML::TDadosAutorizacaoXML()
    : login(std::make_unique<TLoginXML>()), app(std::make_unique<TAppXML>()), documento(std::make_unique<TDocumentoXML>())
{
}

// The request for authorisation to transmit. Identification numbers are mapped as text, which
// keeps leading zeros that an integer would drop.
const TClasseXML &TDadosAutorizacaoXML::classeXML()
{
    using C = TDadosAutorizacaoXML;
    static const TClasseXML c = TClasseXML::de<C>(s("TDadosAutorizacaoXML"), raiz("corpo"),
                                                  {texto<&C::CnpjCpf>("CnpjCpf", s("cnpjCpf"), true),
                                                   texto<&C::Ie>("Ie", s("ie"), true),
                                                   texto<&C::Uf>("Uf", s("uf"), true),
                                                   texto<&C::crcContador>("crcContador", s("crcContador"), false),
                                                   texto<&C::cpfResponsavel>("cpfResponsavel", s("cpfResponsavel"), true),
                                                   texto<&C::cnpjCertificado>("cnpjCertificado", s("cnpjCertificado"), false),
                                                   texto<&C::cpfCertificado>("cpfCertificado", s("cpfCertificado"), false),
                                                   mensagem<&C::login>("login", s("login"), false),
                                                   mensagem<&C::app>("app", s("app"), true),
                                                   mensagem<&C::documento>("documento", s("documento"), true)});
    return c;
}

// The status part of all three replies described below. The code is mapped as an integer, so it is
// compared as a number, while msg stays text.
const TClasseXML &TRetornoXML::classeXML()
{
    using C = TRetornoXML;
    static const TClasseXML c = TClasseXML::de<C>(
        s("TRetornoXML"), raiz("retorno"), {inteiro<&C::cod>("cod", s("cod"), true), texto<&C::msg>("msg", s("msg"), true)});
    return c;
}

// Appears only inside the authorisation reply. The port is an integer; the other four values are
// text.
const TClasseXML &TFtpXML::classeXML()
{
    using C = TFtpXML;
    static const TClasseXML c = TClasseXML::de<C>(s("TFtpXML"), raiz("ftp"),
                                                  {texto<&C::host>("host", s("host"), false),
                                                   inteiro<&C::porta>("porta", s("porta"), false),
                                                   texto<&C::user>("user", s("user"), false),
                                                   texto<&C::password>("password", s("password"), false),
                                                   texto<&C::diretorio>("diretorio", s("diretorio"), false)});
    return c;
}

// Both parts exist from the start, so retorno and ftp can be dereferenced on a newly built reply,
// before anything has been read into it.
TRetornoAutorizacaoXML::TRetornoAutorizacaoXML()
    : retorno(std::make_unique<TRetornoXML>()), ftp(std::make_unique<TFtpXML>())
{
}

// Its root is "corpo", as in the other requests and replies here that nest further parts. The root
// name therefore does not tell these messages apart, and the code that reads a reply has to choose
// the class from the operation it called.
const TClasseXML &TRetornoAutorizacaoXML::classeXML()
{
    using C = TRetornoAutorizacaoXML;
    static const TClasseXML c = TClasseXML::de<C>(s("TRetornoAutorizacaoXML"), raiz("corpo"),
                                                  {mensagem<&C::retorno>("retorno", s("retorno"), true),
                                                   inteiro<&C::tipoEnvio>("tipoEnvio", s("tipoEnvio"), false),
                                                   dataHora<&C::dataInicio>("dataInicio", s("dataInicio"), false),
                                                   texto<&C::protTransmissao>("protTransmissao", s("protTransmissao"), false),
                                                   mensagem<&C::ftp>("ftp", s("ftp"), false)});
    return c;
}

// Only the status is nested here; the two dates are plain members and need no allocation.
TRetornoTransmissaoXML::TRetornoTransmissaoXML() : retorno(std::make_unique<TRetornoXML>()) {}

// The transmission reply shares retorno and dataInicio with the authorisation reply, but it has an
// end time and no ftp part.
const TClasseXML &TRetornoTransmissaoXML::classeXML()
{
    using C = TRetornoTransmissaoXML;
    static const TClasseXML c = TClasseXML::de<C>(s("TRetornoTransmissaoXML"), raiz("corpo"),
                                                  {mensagem<&C::retorno>("retorno", s("retorno"), true),
                                                   dataHora<&C::dataInicio>("dataInicio", s("dataInicio"), false),
                                                   dataHora<&C::dataFim>("dataFim", s("dataFim"), false)});
    return c;
}

// Allocates the same login and app types as the authorisation request; each request owns its own
// instances, so filling one does not affect the other.
TDadosObterDadosCadastraisXML::TDadosObterDadosCadastraisXML()
    : login(std::make_unique<TLoginXML>()), app(std::make_unique<TAppXML>())
{
}

// Differs from the authorisation request in carrying a signature text and no documento part.
// CnpjCpf, Ie and Uf use the same element names in both, so a renamed element has to be changed in
// each list.
const TClasseXML &TDadosObterDadosCadastraisXML::classeXML()
{
    using C = TDadosObterDadosCadastraisXML;
    static const TClasseXML c = TClasseXML::de<C>(s("TDadosObterDadosCadastraisXML"), raiz("corpo"),
                                                  {texto<&C::CnpjCpf>("CnpjCpf", s("cnpjCpf"), true),
                                                   texto<&C::Ie>("Ie", s("ie"), true),
                                                   texto<&C::Uf>("Uf", s("uf"), true),
                                                   mensagem<&C::login>("login", s("login"), false),
                                                   texto<&C::Assinatura>("Assinatura", s("assinatura"), true),
                                                   mensagem<&C::app>("app", s("app"), true)});
    return c;
}

// The members carry a "p" that the elements lack: pNomeEmpr maps to "nomeEmpr". When adding a
// field, drop the prefix in the element name only, and keep it in both the member pointer and the
// member text.
const TClasseXML &TDadosCadastraisContribuinteXML::classeXML()
{
    using C = TDadosCadastraisContribuinteXML;
    static const TClasseXML c = TClasseXML::de<C>(s("TDadosCadastraisContribuinteXML"), raiz("contribuinte"),
                                                  {texto<&C::pNomeEmpr>("pNomeEmpr", s("nomeEmpr"), false),
                                                   texto<&C::pFantasia>("pFantasia", s("fantasia"), false),
                                                   texto<&C::pCnpj>("pCnpj", s("cnpj"), false),
                                                   texto<&C::pCpf>("pCpf", s("cpf"), false),
                                                   texto<&C::pUf>("pUf", s("uf"), false),
                                                   texto<&C::pIe>("pIe", s("ie"), false),
                                                   texto<&C::pCodMunIbge>("pCodMunIbge", s("codMunIbge"), false),
                                                   texto<&C::pIm>("pIm", s("im"), false),
                                                   texto<&C::pSuframa>("pSuframa", s("suframa"), false),
                                                   texto<&C::pPais>("pPais", s("pais"), false),
                                                   texto<&C::pNomeResp>("pNomeResp", s("nomeResp"), false),
                                                   inteiro<&C::pCodAssin>("pCodAssin", s("codAssin"), false),
                                                   texto<&C::pCpfResp>("pCpfResp", s("cpfResp"), false),
                                                   texto<&C::pCep>("pCep", s("cep"), false),
                                                   texto<&C::pEnd>("pEnd", s("end"), false),
                                                   texto<&C::pNum>("pNum", s("num"), false),
                                                   texto<&C::pCompl>("pCompl", s("compl"), false),
                                                   texto<&C::pBairro>("pBairro", s("bairro"), false),
                                                   texto<&C::pCepCp>("pCepCp", s("cepCp"), false),
                                                   texto<&C::pCp>("pCp", s("cp"), false),
                                                   texto<&C::pFone>("pFone", s("fone"), false),
                                                   texto<&C::pFax>("pFax", s("fax"), false),
                                                   texto<&C::pEmail>("pEmail", s("email"), false)});
    return c;
}

// Many elements have the same names as in the contribuinte part, but the two lists are
// independent: here the name element is "nome" instead of "nomeEmpr", and "crc" exists only in
// this one. A change to a common element such as the address must be made in both.
const TClasseXML &TDadosCadastraisContabilistaXML::classeXML()
{
    using C = TDadosCadastraisContabilistaXML;
    static const TClasseXML c = TClasseXML::de<C>(s("TDadosCadastraisContabilistaXML"), raiz("contabilista"),
                                                  {texto<&C::pNome>("pNome", s("nome"), false),
                                                   inteiro<&C::pCodAssin>("pCodAssin", s("codAssin"), false),
                                                   texto<&C::pCnpj>("pCnpj", s("cnpj"), false),
                                                   texto<&C::pCpf>("pCpf", s("cpf"), false),
                                                   texto<&C::pCrc>("pCrc", s("crc"), false),
                                                   texto<&C::pCep>("pCep", s("cep"), false),
                                                   texto<&C::pEnd>("pEnd", s("end"), false),
                                                   texto<&C::pNum>("pNum", s("num"), false),
                                                   texto<&C::pCompl>("pCompl", s("compl"), false),
                                                   texto<&C::pBairro>("pBairro", s("bairro"), false),
                                                   texto<&C::pUf>("pUf", s("uf"), false),
                                                   texto<&C::pCodMunIbge>("pCodMunIbge", s("codMunIbge"), false),
                                                   texto<&C::pCepCp>("pCepCp", s("cepCp"), false),
                                                   texto<&C::pCp>("pCp", s("cp"), false),
                                                   texto<&C::pFone>("pFone", s("fone"), false),
                                                   texto<&C::pFax>("pFax", s("fax"), false),
                                                   texto<&C::pEmail>("pEmail", s("email"), false)});
    return c;
}

// All three parts are allocated even though a reply may bring only the status, so a non-null
// Contribuinte or Contabilista does not prove that the service sent that data.
TRetornoObterDadosCadastraisXML::TRetornoObterDadosCadastraisXML()
    : Retorno(std::make_unique<TRetornoXML>()), Contribuinte(std::make_unique<TDadosCadastraisContribuinteXML>()),
      Contabilista(std::make_unique<TDadosCadastraisContabilistaXML>())
{
}

// The members start with a capital while the elements do not, so Retorno maps to "retorno". The
// status uses the same TRetornoXML as the other replies, which lets callers test cod in the same
// way for each of them.
const TClasseXML &TRetornoObterDadosCadastraisXML::classeXML()
{
    using C = TRetornoObterDadosCadastraisXML;
    static const TClasseXML c = TClasseXML::de<C>(s("TRetornoObterDadosCadastraisXML"), raiz("corpo"),
                                                  {mensagem<&C::Retorno>("Retorno", s("retorno"), true),
                                                   mensagem<&C::Contribuinte>("Contribuinte", s("contribuinte"), false),
                                                   mensagem<&C::Contabilista>("Contabilista", s("contabilista"), false)});
    return c;
}

} // namespace tavir
