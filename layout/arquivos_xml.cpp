/*
 * Holds the texts of the layout XML files in memory and, separately, keeps local copies of seven
 * of them in step with a source folder. The shared instance reads a folder once and ignores later
 * bulk reads until it is cleared. The updater compares the version in the local configuration copy
 * with the one it was given; when they differ, it deletes the copies and fetches the set again.
 * Each fetched file is parsed, written locally, copied under its "CAS" name and then removed.
 */
#include "layout/arquivos_xml.h"

#include "layout/layout_error.h"
#include "layout/leitura_xml_p.h"
#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "util/file_routines.h"
#include "util/string_cipher.h"
#include "util/text_routines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace tavir {

namespace {

QString caminho(const QString &pDir, const QString &nome)
{
    QString dir = AppPaths::normalizeSeparators(pDir);
    // Trailing slashes are cut so that "dados//" and "campo.xml" give "dados/campo.xml"; the size
    // test keeps a lone "/" from becoming empty.
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir + QLatin1Char('/') + nome;
}

} // namespace

namespace internal {

bool analisaXML(const QString &pTexto, QDomDocument &pXML, ErroXML &pErro)
{
    QString mensagem;
    int linha = 0;
    int coluna = 0;
    if (pXML.setContent(pTexto, &mensagem, &linha, &coluna))
        return true;
    // setContent gives a message and a position but no numeric code, so the text is parsed again
    // just to obtain one. atEnd() also turns true on an error, which ends the loop.
    QXmlStreamReader leitor(pTexto);
    while (!leitor.atEnd())
        leitor.readNext();
    pErro.codigo = static_cast<int>(leitor.error());
    pErro.descricao = mensagem;
    pErro.linha = linha;
    pErro.coluna = coluna;
    return false;
}

} // namespace internal

// --- TArquivosXML ----------------------------------------------------------------------------

TArquivosXML &TArquivosXML::obtemInstancia()
{
    static TArquivosXML instancia;
    return instancia;
}

QString TArquivosXML::nomeArquivo(TTipoArquivo pTipo)
{
    // The order must follow the values of TTipoArquivo, which index both this table and m_textos;
    // a new kind needs a name here and room in that array.
    static const char *const nomes[] = {"configuracao.xml", "perfil.xml",  "layout.xml",  "bloco.xml",
                                        "registro1.xml",    "registro.xml", "campo.xml",  "tabelas.xml",
                                        "tabela.xml",       "regrasgeracao.xml"};
    return QString::fromLatin1(nomes[pTipo]);
}

void TArquivosXML::le(const QString &pDir, bool pDecifrar)
{
    // Once a folder is set this does nothing, even for a different pDir; clear() must come first
    // to read another one.
    if (!m_diretorio.isEmpty())
        return;
    m_diretorio = AppPaths::normalizeSeparators(pDir);
    for (int tipo = taConfiguracao; tipo <= taRegrasGeracao; ++tipo) {
        const QString arquivo = caminho(m_diretorio, nomeArquivo(static_cast<TTipoArquivo>(tipo)));
        // A missing file is skipped and its text stays empty, which textoXML cannot tell from an
        // empty file.
        if (QFileInfo::exists(arquivo))
            m_textos[tipo] = pDecifrar ? lerArquivoDecifrado(arquivo) : lerArquivoTexto(arquivo);
    }
}

void TArquivosXML::lerArquivos(const QString &pDir) { le(pDir, true); }

void TArquivosXML::lerArquivosDescriptografados(const QString &pDir) { le(pDir, false); }

void TArquivosXML::lerArquivo(const QString &pDir, TTipoArquivo pTipo)
{
    const QString arquivo = caminho(pDir, nomeArquivo(pTipo));
    if (!QFileInfo::exists(arquivo))
        return;
    // Setting the folder here also makes later lerArquivos calls return at once. Texts of the
    // other kinds stay as they were.
    m_diretorio = AppPaths::normalizeSeparators(pDir);
    m_textos[pTipo] = lerArquivoDecifrado(arquivo);
}

QString TArquivosXML::nomeArquivoXML(TTipoArquivo pTipo) const { return caminho(m_diretorio, nomeArquivo(pTipo)); }

void TArquivosXML::salvarArquivos(const QString &pDir) const
{
    // Empty texts are skipped, so a kind that was not read does not overwrite its file in pDir
    // with nothing.
    for (int tipo = taConfiguracao; tipo <= taRegrasGeracao; ++tipo)
        if (!m_textos[tipo].isEmpty())
            gravaArquivoTexto(m_textos[tipo], caminho(pDir, nomeArquivo(static_cast<TTipoArquivo>(tipo))));
}

void TArquivosXML::criptografaArquivos(const QString &pDir)
{
    // A blank pDir falls back on the folder already known; any other replaces it, while the texts
    // in memory stay unchanged.
    if (!tiraEspacos(pDir).isEmpty())
        m_diretorio = AppPaths::normalizeSeparators(pDir);
    if (tiraEspacos(m_diretorio).isEmpty())
        throw ELayoutError(QStringLiteral("Falta definição da localização dos arquivos"));
    for (int tipo = taConfiguracao; tipo <= taRegrasGeracao; ++tipo) {
        const QString arquivo = caminho(m_diretorio, nomeArquivo(static_cast<TTipoArquivo>(tipo)));
        if (QFileInfo::exists(arquivo))
            cifraArquivo(arquivo);
    }
}

void TArquivosXML::clear()
{
    m_diretorio.clear();
    for (QString &texto : m_textos)
        texto.clear();
}

// --- TDownLoadXML ----------------------------------------------------------------------------

TDownLoadXML::TDownLoadXML(const QString &versao, const QString &camWeb, const QString &camLocal)
    : m_versao(versao), m_camWeb(camWeb), m_camLocal(camLocal)
{
}

QString TDownLoadXML::nomeCopia(const QString &pArquivo)
{
    // Only the file's own name is cut: a folder with a "." must not change where the copy goes.
    const QString normalizado = AppPaths::normalizeSeparators(pArquivo);
    // Without a slash barra is -1, which leaves the folder empty and takes the whole text as the
    // name. "v1.0/campo.xml" becomes "v1.0/campo.CAS", and "campo", having no dot, becomes
    // "campoCAS".
    const qsizetype barra = normalizado.lastIndexOf(QLatin1Char('/'));
    const QString pasta = normalizado.left(barra + 1);
    QString nome = normalizado.mid(barra + 1);
    const qsizetype ponto = nome.indexOf(QLatin1Char('.'));
    if (ponto >= 0)
        nome.truncate(ponto + 1);
    return pasta + nome + QStringLiteral("CAS");
}

bool TDownLoadXML::carregaXML(const QString &pCaminho, QDomDocument &pXML)
{
    Error.clear();
    internal::ErroXML erro;
    QString texto;
    try {
        texto = lerArquivoTexto(pCaminho);
    } catch (const TavirError &e) {
        // A read error leaves code, line and column at 0, and its message makes the test below
        // skip the parse.
        erro.descricao = e.message();
    }
    if (erro.descricao.isEmpty() && internal::analisaXML(texto, pXML, erro))
        return true;
    QString motivo = erro.descricao;
    motivo.remove(QLatin1Char('\r'));
    motivo.remove(QLatin1Char('\n'));
    Error = QStringLiteral("-->Erro carregando configurações.\r\n O processo de validacao precisa de conectividade "
                           "com o sitio da Vesmarque \r\n Error number: %1\r\n Reason: %2\r\n Line: %3\r\n Column: %4")
                .arg(erro.codigo)
                .arg(motivo)
                .arg(erro.linha)
                .arg(erro.coluna);
    return false;
}

bool TDownLoadXML::getXMLLocal(const QString &pFileXML, QDomDocument &pXML)
{
    Error.clear();
    try {
        QFile::copy(nomeCopia(pFileXML), pFileXML);
    } catch (const TavirError &e) {
        Error = QStringLiteral("--> Erro na tentativa de descriptografar. Mensagem: ") + e.message();
        return false;
    }
    const bool carregado = carregaXML(pFileXML, pXML);
    QFile::remove(pFileXML);
    return carregado;
}

void TDownLoadXML::baixarArquivosXML(QString &result)
{
    // The early returns below leave this "N" standing; "Y" is set only after the whole list is
    // done.
    result = QStringLiteral("N");
    Error.clear();
    // rmdir removes only an empty folder; one that holds files stays, and mkpath accepts a folder
    // that exists.
    QDir().rmdir(m_camLocal);
    QDir().mkpath(m_camLocal);
    // configuracao.xml comes last because UpdateFileXML takes its copy as the sign that a set is
    // present: a run that stops earlier is started over on the next call.
    static const char *const arquivos[] = {"tabelas.xml", "campo.xml",  "registro.xml",    "registro1.xml",
                                           "bloco.xml",   "layout.xml", "configuracao.xml"};
    for (const char *nome : arquivos) {
        const QString arquivo = QString::fromLatin1(nome);
        QDomDocument documento;
        if (!carregaXML(caminho(m_camWeb, arquivo), documento))
            return;
        const QString local = caminho(m_camLocal, arquivo);
        try {
            gravaArquivoTexto(documento.toString(2), local);
            QFile::copy(local, nomeCopia(local));
        } catch (const TavirError &) {
            Error = arquivo == QLatin1String("registro.xml") ? QStringLiteral("--> Error na tentativa de criptografar")
                                                             : QStringLiteral("--> Erro na tentativa de criptografar");
            return;
        }
        if (!QFile::remove(local))
            return;
    }
    result = QStringLiteral("Y");
}

void TDownLoadXML::UpdateFileXML(QString &result)
{
    result = QStringLiteral("N");
    Error.clear();
    try {
        if (!QFileInfo::exists(caminho(m_camLocal, QStringLiteral("configuracao.CAS")))) {
            baixarArquivosXML(result);
            return;
        }
        QDomDocument documento;
        if (!getXMLLocal(caminho(m_camLocal, QStringLiteral("configuracao.xml")), documento))
            return;
        const QList<QDomElement> parametros = internal::elementosPorCaminho(
            documento, {QStringLiteral("configuracao"), QStringLiteral("componentes"), QStringLiteral("validador"),
                        QStringLiteral("parametros")});
        QString versaoCopias;
        if (!parametros.isEmpty()) {
            const QList<QDomElement> itens = internal::filhos(parametros.first());
            // The version is the "valor" of the seventh item, index 6. With fewer items it stays
            // empty and matches only a blank m_versao.
            if (itens.size() > 6)
                versaoCopias = itens[6].attribute(QStringLiteral("valor"));
        }
        if (tiraEspacos(versaoCopias) == tiraEspacos(m_versao)) {
            result = QStringLiteral("Y");
            return;
        }
        // The configuration copy goes last, so if the removal is cut short the next call still
        // finds the old version and begins again.
        for (const char *copia : {"tabelas.CAS", "campo.CAS", "bloco.CAS", "layout.CAS", "registro.CAS",
                                  "registro1.CAS", "configuracao.CAS"})
            QFile::remove(caminho(m_camLocal, QString::fromLatin1(copia)));
        // Any other file in the folder makes rmdir fail, and the result then stays "N" with no new
        // fetch.
        if (QDir().rmdir(m_camLocal))
            baixarArquivosXML(result);
    } catch (const TavirError &) {
        Error = QStringLiteral("--> Erro na tentativa de carregar parametros dos arquivos.");
        result = QStringLiteral("N");
    }
}

} // namespace tavir
