#pragma once

// The version list a state's server publishes, the six artefacts the update check compares with
// it, and the outcome of a check.

#include <QString>
#include <QtGlobal>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QDomDocument;
class QDomNode;

namespace tavir {

//! The published digests and versions of the six artefacts, and the result of a version query.
class TVersaoXml
{
public:
    //! Reads a version list from a file; raises EInOutError when it cannot be read and
    //! TavirError when it is not well-formed XML.
    void carregaXmlFromFile(const QString &pPathXml);
    //! Reads a version list from a text; raises TavirError when it is not well-formed XML.
    void carregaXmlFromString(const QString &pXml);
    //! Reads the reply of the version query: root "corpo" with "retorno" (cod, msg) and
    //! "versoes", or a bare "versoes"; any other document sets nothing. Raises EConvertError for a
    //! code that is not a number.
    void carregaXmlFromRetornoWebService(const QString &pRetorno);

    QString MsgRetorno;
    //! 0 is success.
    qint32 CodRetorno = 0;
    QString AplicacaoMD5, KELDORMD5, RegraValidacaoMD5, configUfMD5, libKestrelGNREMD5, libKestrelWSMD5;
    QString AplicacaoVersao, KELDORVersao, RegraValidacaoVersao, configUfVersao, libKestrelGNREVersao,
        libKestrelWSVersao;

private:
    void leDocumento(const QDomDocument &pDocumento);
    void leLista(const QDomNode &pTopo);
};

//! The outcome of one artefact; settled once stEnviado or stJaAtualizado.
enum class TStatusEnvio { stEnviado, stJaAtualizado, stError, stNenhum };

//! True for stEnviado and stJaAtualizado.
bool statusResolvido(TStatusEnvio pStatus);

//! One artefact's outcome: "Enviado", "Já Atualizado", "Corrompido" or empty.
class TRetornoEnvio
{
public:
    TRetornoEnvio(TStatusEnvio pStatusEnvio, const QString &pMensagem);

    TStatusEnvio StatusEnvio;
    QString Mensagem;
};

//! One artefact in one run: its archive, folders, the size the server reports, the published
//! version once examined, and its outcome (stNenhum, no message, from the start).
class TArquivo
{
public:
    TArquivo(const QString &pNomeArquivo, const QString &pDiretorioLocal, const QString &pDiretorioServidor,
             qint32 pTamanhoArquivo);

    QString NomeArquivo;
    //! Below the program folder, with a trailing "/".
    QString DiretorioLocal;
    //! With a leading and a trailing "/"; empty for the version list.
    QString DiretorioServidor;
    qint32 TamanhoArquivo = 0;
    QString Versao;
    std::unique_ptr<TRetornoEnvio> RetornoEnvio;
};

//! The outcome of a whole check: the six artefacts, all stNenhum at the start.
class TRetornoAtualizacao
{
public:
    TRetornoAtualizacao();

    std::unique_ptr<TRetornoEnvio> Aplicacao, KELDOR, RegraValidacao, ConfigUF, libKestrelGNRE, libKestrelWS;
};

//! Where an artefact's installed version comes from.
enum class TOrigemVersaoInstalada {
    //! The running program's version note.
    ProgramaEmExecucao,
    //! The version note of the installed file.
    NotaDoArquivo,
    //! The version of the loaded layout context.
    Regras,
    //! The version of the per-state settings.
    ConfiguracaoUF
};

//! One of the six artefacts of an update, in the order a check examines them.
struct TArtefatoAtualizacao
{
    //! The archive on the server ("TAVIR.zip").
    QString NomeArquivo;
    //! The server folder, "/" on both sides.
    QString DiretorioServidor;
    //! The local download folder below the program folder, trailing "/".
    QString DiretorioLocal;
    //! The element of the version list that names it.
    QString ElementoLista;
    //! Its members in the version list and in the outcome of a check.
    QString TVersaoXml::*MD5;
    QString TVersaoXml::*Versao;
    std::unique_ptr<TRetornoEnvio> TRetornoAtualizacao::*Retorno;
    TOrigemVersaoInstalada OrigemVersao;
    //! The installed file whose version note counts, below the program folder (empty when the
    //! version comes from elsewhere).
    QString ArquivoInstalado;
    //! What the archive holds.
    QString ConteudoArquivo;
    //! Where it is extracted, below the program folder ("" the folder itself, "Temp").
    QString PastaExtracao;
    //! What it is installed as, below the program folder.
    QString InstaladoComo;
};

//! The six artefacts in examination order.
const std::array<TArtefatoAtualizacao, 6> &artefatosAtualizacao();
//! The version list's own entry: "versoes.xml" in "Temp/", no server folder.
std::unique_ptr<TArquivo> criaArquivoVersoes();
//! A fresh list of the six artefacts, all stNenhum, sizes 0.
std::vector<std::unique_ptr<TArquivo>> criaListaArquivos();

//! A file's version note: four numbers joined by "."; empty when the file carries none. Raises
//! TavirError when the file exists but cannot be examined.
using TLeitorVersaoArquivo = std::function<QString(const QString &pArquivo)>;
//! The default reader: the file version information of our programs.
QString leVersaoArquivo(const QString &pArquivo);

//! What the installed versions are read from.
struct TFontesVersaoInstalada
{
    //! A file below the program folder as the program reads it (the data folder's copy when an
    //! update placed one, else the installation's); by default AppPaths::readPath.
    std::function<QString(const QString &pRelativo)> caminhoLeitura;
    //! The running program's file; by default the application's.
    QString programaEmExecucao;
    //! The version of the loaded layout context.
    QString versaoRegras;
    //! The version of the per-state settings.
    QString versaoConfiguracao;
    //! The version note reader; by default leVersaoArquivo.
    TLeitorVersaoArquivo leitorVersao;
};

//! The installed version of a file: its note, "1.0.0.0" when it carries none, "0.0.0.0" when it
//! is missing. A file that cannot be examined raises "Problema ao verificar arquivos básicos da
//! configuração do sistema.\r" + the reason.
QString versaoArquivoInstalado(const QString &pArquivo, const TLeitorVersaoArquivo &pLeitor);
//! The installed version of an artefact.
QString versaoInstalada(const TArtefatoAtualizacao &pArtefato, const TFontesVersaoInstalada &pFontes);

//! True when the published version is newer than the installed one. Versions of a different
//! number of parts count as current. Raises TavirError "Erro ao comparar versões." for an empty
//! text and EConvertError for a part that is not an integer.
bool ComparaVersao(const QString &pVersaoInstalada, const QString &pVersaoPublicada);

} // namespace tavir
