/*
 * Reads a published version list into TVersaoXml and answers, for each artefact, which version is
 * installed and whether the published one is newer. The table behind artefatosAtualizacao ties it
 * together: its member pointers tell the list reader which fields to fill, the outcome constructor
 * which results to create and the file list which archives exist. A check therefore loads the list
 * first, then passes each row to versaoInstalada and that result, with the row's published
 * version, to ComparaVersao. Fields the XML does not name stay as they were, and ComparaVersao
 * raises on an empty version.
 */
#include "webservices/update/versao_xml.h"

#include "database/datamodules/dm.h"
#include "platform/errors/errors.h"
#include "platform/format/numbers.h"
#include "platform/paths/app_paths.h"
#include "webservices/xml_mapeamento.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

namespace tavir {

namespace {

QString txt(const char *pTexto) { return QString::fromUtf8(pTexto); }

//! The first child element of that exact name.
QDomElement filho(const QDomNode &pPai, const char *pNome) { return pPai.firstChildElement(s(pNome)); }

} // namespace

// Matches each child element of the node against the table and stores its values through the row's
// member pointers. Names are compared with case, so "configUF" fills configUfMD5 and
// configUfVersao while "configUf" is passed over. A null or childless node sets nothing.
void TVersaoXml::leLista(const QDomNode &pTopo)
{
    for (QDomElement e = pTopo.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        for (const TArtefatoAtualizacao &a : artefatosAtualizacao()) {
            if (e.tagName() != a.ElementoLista)
                continue;
            // If "MD5" or "versao" occurs twice in one artefact, the last one stays.
            for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
                if (c.tagName() == QLatin1String("MD5"))
                    this->*a.MD5 = c.text();
                else if (c.tagName() == QLatin1String("versao"))
                    this->*a.Versao = c.text();
            }
        }
    }
}

void TVersaoXml::carregaXmlFromFile(const QString &pPathXml)
{
    QFile arquivo(pPathXml);
    if (!arquivo.open(QIODevice::ReadOnly))
        throw EInOutError(txt("Não foi possível abrir o arquivo %1: %2").arg(pPathXml, arquivo.errorString()));
    // The raw bytes go to the parser, not a decoded text, so the encoding named in the file's own
    // XML declaration applies.
    leDocumento(xml::leDocumento(arquivo.readAll()));
}

void TVersaoXml::carregaXmlFromString(const QString &pXml) { leDocumento(xml::leDocumento(pXml)); }

// Takes each top-level node as a possible list, so the root's name is not checked here. Comments
// and processing instructions beside the root have no child elements and add nothing.
void TVersaoXml::leDocumento(const QDomDocument &pDocumento)
{
    for (QDomNode n = pDocumento.firstChild(); !n.isNull(); n = n.nextSibling())
        leLista(n);
}

// The root's name decides how the reply is read. Nothing is reset first, so values from an earlier
// load survive wherever the new reply is silent.
void TVersaoXml::carregaXmlFromRetornoWebService(const QString &pRetorno)
{
    const QDomDocument doc = xml::leDocumento(pRetorno);
    const QDomElement raiz = doc.documentElement();
    if (raiz.tagName() == QLatin1String("corpo")) {
        const QDomElement retorno = filho(raiz, "retorno");
        if (!retorno.isNull()) {
            const QDomElement cod = filho(retorno, "cod");
            // An empty "cod" counts as 0, which is success, while a missing one leaves CodRetorno
            // alone. A code that does not convert raises here, before the message and the versions
            // are read.
            if (!cod.isNull())
                CodRetorno = cod.text().isEmpty() ? 0 : format::strToInt(cod.text());
            const QDomElement msg = filho(retorno, "msg");
            if (!msg.isNull())
                MsgRetorno = msg.text();
        }
        // The list is read whatever code came with it, so callers have to look at CodRetorno
        // themselves.
        const QDomElement versoes = filho(raiz, "versoes");
        if (!versoes.isNull())
            leLista(versoes);
    } else if (raiz.tagName() == QLatin1String("versoes")) {
        leLista(raiz);
    }
}

bool statusResolvido(TStatusEnvio pStatus)
{
    // stError and stNenhum both count as open, so an artefact that was never examined is not taken
    // for a finished one.
    return pStatus == TStatusEnvio::stEnviado || pStatus == TStatusEnvio::stJaAtualizado;
}

TRetornoEnvio::TRetornoEnvio(TStatusEnvio pStatusEnvio, const QString &pMensagem)
    : StatusEnvio(pStatusEnvio), Mensagem(pMensagem)
{
}

// The outcome object exists from construction on, so RetornoEnvio can be read before the artefact
// has been examined.
TArquivo::TArquivo(const QString &pNomeArquivo, const QString &pDiretorioLocal, const QString &pDiretorioServidor,
                   qint32 pTamanhoArquivo)
    : NomeArquivo(pNomeArquivo), DiretorioLocal(pDiretorioLocal), DiretorioServidor(pDiretorioServidor),
      TamanhoArquivo(pTamanhoArquivo), RetornoEnvio(std::make_unique<TRetornoEnvio>(TStatusEnvio::stNenhum, QString()))
{
}

TRetornoAtualizacao::TRetornoAtualizacao()
{
    // Results are created by table row. A new result member needs a row of its own, or its pointer
    // stays null.
    for (const TArtefatoAtualizacao &a : artefatosAtualizacao())
        this->*a.Retorno = std::make_unique<TRetornoEnvio>(TStatusEnvio::stNenhum, QString());
}

const std::array<TArtefatoAtualizacao, 6> &artefatosAtualizacao()
{
    using V = TVersaoXml;
    using R = TRetornoAtualizacao;
    using O = TOrigemVersaoInstalada;
    // Built once, on the first call, and shared by reference from then on; signerName() is thus
    // asked only at that moment. The values are positional and many neighbours are plain texts, so
    // a swapped pair would still compile. A further artefact also means changing the array size
    // here and in the header.
    static const std::array<TArtefatoAtualizacao, 6> tabela = {{
        {txt("TAVIR.zip"), txt("/aplicacao/"), txt("Temp/aplicacao/"), txt("aplicacao"), &V::AplicacaoMD5, &V::AplicacaoVersao,
         &R::Aplicacao, O::ProgramaEmExecucao, QString(), txt("TAVIR"), txt("Temp"), txt("NEW_TAVIR")},
        {txt("KELDOR.zip"), txt("/KELDOR/"), txt("Temp/KELDOR/"), txt("KELDOR"), &V::KELDORMD5, &V::KELDORVersao, &R::KELDOR,
         O::NotaDoArquivo, AppPaths::signerName(), txt("KELDOR"), txt("Temp"), AppPaths::signerName()},
        {txt("regrasValid.zip"), txt("/regrasValid/"), txt("Temp/regrasValid/"), txt("regrasValid"), &V::RegraValidacaoMD5,
         &V::RegraValidacaoVersao, &R::RegraValidacao, O::Regras, QString(), txt("RegrasValidacao/contexto.rgv"),
         QString(), txt("RegrasValidacao/contexto.rgv")},
        {txt("config_uf.zip"), txt("/configUf/"), txt("Temp/configUf/"), txt("configUF"), &V::configUfMD5, &V::configUfVersao,
         &R::ConfigUF, O::ConfiguracaoUF, QString(), txt("config_uf.ini"), QString(), txt("config_uf.ini")},
        {txt("libKestrelGNRE.zip"), txt("/dllGnre/"), txt("Temp/libKestrelGNRE/"), txt("dllGnre"), &V::libKestrelGNREMD5,
         &V::libKestrelGNREVersao, &R::libKestrelGNRE, O::NotaDoArquivo, txt("libKestrelGNRE.so"),
         txt("libKestrelGNRE.so"), txt("Temp"), txt("libKestrelGNRE.so")},
        {txt("libKestrelWS.zip"), txt("/dllTransmissao/"), txt("Temp/libKestrelWS/"), txt("dllTransmissao"), &V::libKestrelWSMD5,
         &V::libKestrelWSVersao, &R::libKestrelWS, O::NotaDoArquivo, txt("libKestrelWS.so"), txt("libKestrelWS.so"),
         txt("Temp"), txt("libKestrelWS.so")},
    }};
    return tabela;
}

std::unique_ptr<TArquivo> criaArquivoVersoes()
{
    return std::make_unique<TArquivo>(txt("versoes.xml"), txt("Temp/"), QString(), 0);
}

std::vector<std::unique_ptr<TArquivo>> criaListaArquivos()
{
    std::vector<std::unique_ptr<TArquivo>> lista;
    // The entries follow the table, so index i here is row i there. TArquivo takes the local
    // folder before the server folder, the reverse of their order in a table row.
    for (const TArtefatoAtualizacao &a : artefatosAtualizacao())
        lista.push_back(std::make_unique<TArquivo>(a.NomeArquivo, a.DiretorioLocal, a.DiretorioServidor, 0));
    return lista;
}

QString leVersaoArquivo(const QString &pArquivo) { return TDM::VersaoApp(pArquivo); }

QString versaoArquivoInstalado(const QString &pArquivo, const TLeitorVersaoArquivo &pLeitor)
{
    if (!QFileInfo::exists(pArquivo))
        return txt("0.0.0.0");
    try {
        // An empty std::function would throw when called, so the default reader takes its place.
        const QString versao = (pLeitor ? pLeitor : TLeitorVersaoArquivo(leVersaoArquivo))(pArquivo);
        return versao.trimmed().isEmpty() ? txt("1.0.0.0") : versao;
    } catch (const TavirError &e) {
        // Any error derived from TavirError leaves as a plain TavirError with the reason appended;
        // other exceptions pass through unchanged.
        throw TavirError(txt("Problema ao verificar arquivos básicos da configuração do sistema.\r") + e.message());
    }
}

// Picks the source by the row's origin. The rules and settings versions are handed over as given,
// so the caller must have filled them in: an empty one makes ComparaVersao raise.
QString versaoInstalada(const TArtefatoAtualizacao &pArtefato, const TFontesVersaoInstalada &pFontes)
{
    switch (pArtefato.OrigemVersao) {
    case TOrigemVersaoInstalada::ProgramaEmExecucao:
        return versaoArquivoInstalado(pFontes.programaEmExecucao.isEmpty() ? QCoreApplication::applicationFilePath()
                                                                           : pFontes.programaEmExecucao,
                                      pFontes.leitorVersao);
    case TOrigemVersaoInstalada::NotaDoArquivo:
        // The row holds a path relative to the program folder, and it must be resolved before the
        // existence test in versaoArquivoInstalado.
        return versaoArquivoInstalado(pFontes.caminhoLeitura ? pFontes.caminhoLeitura(pArtefato.ArquivoInstalado)
                                                             : AppPaths::readPath(pArtefato.ArquivoInstalado),
                                      pFontes.leitorVersao);
    case TOrigemVersaoInstalada::Regras:
        return pFontes.versaoRegras;
    case TOrigemVersaoInstalada::ConfiguracaoUF:
        return pFontes.versaoConfiguracao;
    }
    return QString();
}

bool ComparaVersao(const QString &pVersaoInstalada, const QString &pVersaoPublicada)
{
    if (pVersaoInstalada.trimmed().isEmpty() || pVersaoPublicada.trimmed().isEmpty())
        throw TavirError(txt("Erro ao comparar versões."));
    const QStringList instalada = pVersaoInstalada.split(QLatin1Char('.'));
    const QStringList publicada = pVersaoPublicada.split(QLatin1Char('.'));
    if (instalada.size() != publicada.size())
        return false;
    // Parts after the deciding one are not converted, so a malformed part raises only when the
    // comparison reaches it.
    for (qsizetype i = 0; i < instalada.size(); ++i) {
        const int a = format::strToInt(instalada.at(i));
        const int b = format::strToInt(publicada.at(i));
        if (a < b)
            return true;
        if (a > b)
            return false;
    }
    return false;
}

} // namespace tavir
