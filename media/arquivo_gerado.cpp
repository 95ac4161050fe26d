/*
 * Takes the record files of an export through signing and into their capsules. assinarArquivos
 * hands the whole list to the signer and compares each signer's CPF with the file's receipt;
 * gerarMidias then builds one capsule per file in a run folder and moves the results into place.
 * The callback given to the capsule builder completes the receipt from the module and from the
 * signature-information file, which is deleted after reading. That file links the two steps, so
 * signing and its CPF comparison have to come before the building.
 */
#include "media/arquivo_gerado.h"

#include "database/datamodules/dm.h"
#include "media/assinador.h"
#include "media/ger_midia.h"
#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "util/ini_file.h"
#include "util/messages.h"
#include "util/text_routines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tavir {

namespace {

// Holds the process-wide replacement for the database read in cpfsPeriodo. It starts empty, and an
// empty function means that the database is asked.
TArquivosGerados::TLeitorCpfs &leitorCpfs()
{
    static TArquivosGerados::TLeitorCpfs l;
    return l;
}

// A missing file, section or key gives an empty string, not an error. Once carregaDadosAssinatura
// has deleted the information file, every key therefore reads as empty.
QString lerInformacao(const QString &arquivo, const char *chave)
{
    if (arquivo.isEmpty() || !QFileInfo(arquivo).isFile())
        return QString();
    TIniFile ini(arquivo);
    return ini.ReadString(QStringLiteral("ASSINADOR"), QLatin1String(chave), QString());
}

} // namespace

QString TArquivoGerado::pastaAssinatura()
{
    return AppPaths::privateScratchDir();
}

// Delegates first, so the file names and defaults are in place before the code is looked at. The
// code is trimmed but case-sensitive: " L " selects login and password, while "l" or an empty code
// leaves the certificate default.
TArquivoGerado::TArquivoGerado(const QString &pTipoAutenticacao, const QString &pUF, const QString &pContri_Subst_Na_Uf,
                               const QString &pNomeCapsula, const QString &pExtensaoCapsula, const QString &pNomeArqTxt,
                               const QString &pNomeArqAss, const QString &pNomeArqInfInd,
                               TObrigatoriedadeValidacao pObrigatoriedade)
    : TArquivoGerado(pNomeCapsula, pExtensaoCapsula, pNomeArqTxt, pNomeArqAss, pNomeArqInfInd, pObrigatoriedade)
{
    const QString codigo = pTipoAutenticacao.trimmed();
    if (codigo == QLatin1String("L"))
        fTipoAutenticacao = TTipoAutenticacao::taLoginSenha;
    else if (codigo == QLatin1String("C"))
        fTipoAutenticacao = TTipoAutenticacao::taCertificado;
    fUF = pUF;
    fContri_Subst_Na_Uf = pContri_Subst_Na_Uf;
}

TArquivoGerado::TArquivoGerado(const QString &pNomeCapsula, const QString &pExtensaoCapsula, const QString &pNomeArqTxt,
                               const QString &pNomeArqAss, const QString &pNomeArqInfInd,
                               TObrigatoriedadeValidacao pObrigatoriedade)
    : fNomeCapsula(pNomeCapsula), fExtensaoCapsula(pExtensaoCapsula), fNomeArqTxt(pNomeArqTxt),
      fObrigatoriedade(pObrigatoriedade), fReciboCapsulaZET(std::make_unique<TReciboCapsulaTAVIR>())
{
    // The version of the running executable, read once here; gerarLinhaRecibo writes it into the
    // receipt line.
    fVersao.GetInfo(QCoreApplication::applicationFilePath());
    // The signer writes the signed file, the signature and the signature information (CPF and
    // name in the clear) into the user's private folder.
    const QString nome = QFileInfo(pNomeArqTxt).fileName();
    // The derived names use only the file name of the record file, not its folder. For
    // "/dados/MAR.txt" they are Ass_MAR.txt, Temp_MAR.txt and Inf_Ind_MAR.txt in the private
    // folder. The signature itself goes there even when the caller names the signed file.
    const QString pasta = pastaAssinatura() + QLatin1Char('/');
    fNomeArqAss = pNomeArqAss.isEmpty() ? pasta + QStringLiteral("Ass_") + nome : pNomeArqAss;
    if (!fNomeArqAss.isEmpty())
        fNomeArqAssinatura = pasta + QStringLiteral("Temp_") + nome;
    fNomeArqInfInd = pNomeArqInfInd.isEmpty() ? pasta + QStringLiteral("Inf_Ind_") + nome : pNomeArqInfInd;
}

// What a generation produced (capsule path, CRC, protocol, receipt number, date and place) stays
// the target's own. So does the receipt object, which each entry owns alone and which is not
// shared by the copy.
void TArquivoGerado::Assign(const TArquivoGerado &pSource)
{
    fUF = pSource.fUF;
    fNomeCapsula = pSource.fNomeCapsula;
    fExtensaoCapsula = pSource.fExtensaoCapsula;
    fNomeArqTxt = pSource.fNomeArqTxt;
    fNomeArqAss = pSource.fNomeArqAss;
    fNomeArqAssinatura = pSource.fNomeArqAssinatura;
    fNomeArqInfInd = pSource.fNomeArqInfInd;
    fObrigatoriedade = pSource.fObrigatoriedade;
    fTipoAutenticacao = pSource.fTipoAutenticacao;
    fRegistrosIndice = pSource.fRegistrosIndice;
}

// The results arrive in locals and reach the fields only after the builder returns. If it throws,
// the capsule path, CRC, protocol and the other result fields keep their former values.
void TArquivoGerado::gerarMidia(const QString &pSiglaSistema, const QString &pVersaoSistema,
                                const QString &pReleaseSistema, const QString &pVersaoRegras,
                                const QString &pCertificadoContribuinte, const QString &pCertApp,
                                const QString &pDirMidia)
{
    // A delivery with login and password carries no taxpayer signature.
    const bool login = fTipoAutenticacao == TTipoAutenticacao::taLoginSenha;
    QString capsula, crc, protocolo, recibo;
    QDateTime quando;
    // With login and password the builder gets "L" and empty strings for the taxpayer certificate
    // and the signature. With a certificate it gets "C" and both paths. The callback uses this
    // object, so the entry must stay alive during the call.
    TdmGerMidia::gerarMidia(
        pSiglaSistema, pVersaoSistema, pReleaseSistema, pVersaoRegras,
        login ? QStringLiteral("L") : QStringLiteral("C"), pDirMidia, login ? QString() : pCertificadoContribuinte,
        pCertApp, fNomeArqTxt, login ? QString() : fNomeArqAssinatura, fNomeCapsula, fExtensaoCapsula, capsula, crc,
        protocolo, recibo, quando, [this](TdmGerMidia &m, QStringList &resumo) { gerarLinhaRecibo(m, resumo); },
        fContri_Subst_Na_Uf);
    fNomeArqCapsula = capsula;
    fCrcZipGerado = crc;
    fProtocoloMidia = protocolo;
    fReciboMidia = recibo;
    fDataHoraGeracao = quando;
    // The folder is taken from the path the builder returned. Within TArquivosGerados::gerarMidias
    // that is the temporary run folder, and the list overwrites it once the capsule has been
    // moved.
    fLocalGeracao = QFileInfo(capsula).absolutePath() + QLatin1Char('/');
}

void TArquivoGerado::gerarLinhaRecibo(TdmGerMidia &pModulo, QStringList &pResumo)
{
    using R = TReciboCapsulaTAVIR;
    R &r = *fReciboCapsulaZET;
    r.setValor(R::ArquivosAssociados_SOFTWARE, QStringLiteral("TAVIR"));
    r.setValor(R::ArquivosAssociados_CONTEUDO, QString());
    r.setValor(R::ArquivosAssociados_QUANTIDADE, QStringLiteral("0"));
    // Protocol, receipt number and time come from the module because this object's own fields are
    // filled only after the builder has returned, which is later than this callback.
    r.setValor(R::Geracao_PROTOCOLO, pModulo.Protocolo());
    r.setValor(R::Geracao_RECIBO, pModulo.Recibo());
    r.setValor(R::Geracao_DATA, pModulo.DataHoraGeracao().toString(QStringLiteral("dd/MM/yyyy")));
    r.setValor(R::Geracao_HORA, pModulo.DataHoraGeracao().toString(QStringLiteral("HH:mm:ss")));
    // Must come before serialize, which turns the receipt into text: signature values set
    // afterwards would be absent from the line.
    carregaDadosAssinatura();
    pResumo << r.serialize(fVersao.FileVersion(), pModulo.VersaoRegras());
}

// A CPF of blanks counts as missing and leads to CPF_RESP. The value comes back as it stands in
// the file, punctuation included, so it has to go through limpaNumero before a comparison.
QString TArquivoGerado::cpfAssinante() const
{
    const QString cpf = lerInformacao(fNomeArqInfInd, "CPF");
    return cpf.trimmed().isEmpty() ? lerInformacao(fNomeArqInfInd, "CPF_RESP") : cpf;
}

void TArquivoGerado::carregaDadosAssinatura()
{
    const auto [contabilista, responsavel] = TArquivosGerados::cpfsPeriodo();
    carregaDadosAssinatura(contabilista, responsavel);
}

// Works once per signature, because the information file is removed at the end. A second call
// would read empty strings and overwrite the signature fields of the receipt with them.
void TArquivoGerado::carregaDadosAssinatura(const QString &pCpfContabilista, const QString &pCpfResponsavel)
{
    using R = TReciboCapsulaTAVIR;
    R &r = *fReciboCapsulaZET;
    const auto info = [this](const char *chave) { return lerInformacao(fNomeArqInfInd, chave); };
    const QString assinante = cpfAssinante();
    // Punctuated and bare CPFs name the same person.
    const QString contabilista = limpaNumero(pCpfContabilista), responsavel = limpaNumero(pCpfResponsavel);
    // The responsible person takes precedence. With accountant 111 and responsible person 222,
    // signer 111 fills the accountant's fields and signer 222 the responsible person's. If both
    // are 111, the signature counts as the responsible person's. The test looks only at the
    // responsible person and does not check that the signer is the accountant.
    if (contabilista != responsavel && limpaNumero(assinante) != responsavel) {
        r.setValor(R::AssinaturaContabilista_CONTABILISTA, info("NomeAssinante"));
        r.setValor(R::AssinaturaContabilista_ASSINADO_EM, info("DataHoraAssinatura"));
        r.setValor(R::AssinaturaContabilista_CPF, assinante);
        r.setValor(R::AssinaturaContabilista_CRC, info("CRC"));
        r.setValor(R::AssinaturaContabilista_CERTIFICADO_DIGITAL, info("Thumbprint"));
        r.setValor(R::AssinaturaContabilista_HASH, info("HashAssinatura"));
        r.setValor(R::AssinaturaContabilista_SERIE_CERTIFICADO_DIGITAL, info("SerieCertificado"));
    } else {
        // Almost the same fields as above under the other heading, but with the CNPJ where the
        // accountant's part has the CRC.
        r.setValor(R::AssinaturaResponsavel_RESPONSAVEL, info("NomeAssinante"));
        r.setValor(R::AssinaturaResponsavel_ASSINADO_EM, info("DataHoraAssinatura"));
        r.setValor(R::AssinaturaResponsavel_CPF, assinante);
        r.setValor(R::AssinaturaResponsavel_CGC, info("CNPJ"));
        r.setValor(R::AssinaturaResponsavel_CERTIFICADO_DIGITAL, info("Thumbprint"));
        r.setValor(R::AssinaturaResponsavel_HASH, info("HashAssinatura"));
        r.setValor(R::AssinaturaResponsavel_SERIE_CERTIFICADO_DIGITAL, info("SerieCertificado"));
    }
    // Only the exact value "N" blanks these two fields; with any other value the receipt keeps
    // what it already holds.
    if (fContri_Subst_Na_Uf == QLatin1String("N")) {
        r.setValor(R::InscricoesSubstitutas_UF, QString());
        r.setValor(R::InscricoesSubstitutas_IE, QString());
    }
    // The signer's personal data stay in the clear no longer than needed.
    if (!fNomeArqInfInd.isEmpty())
        QFile::remove(fNomeArqInfInd);
}

// Starting from -1, the first call moves to entry 0. For an empty list the test is -1 < -1, so it
// returns false at once. After the last entry the position stays there, and further calls keep
// returning false.
bool TArquivosGeradosEnumerator::moveNext()
{
    if (m_posicao < m_lista.Count() - 1) {
        ++m_posicao;
        return true;
    }
    return false;
}

// Null before the first moveNext, since getItem(-1) lies outside the list. The list keeps
// ownership of the entry.
TArquivoGerado *TArquivosGeradosEnumerator::current() const
{
    return m_lista.getItem(m_posicao);
}

// Copies into the existing object and does not replace it, so pointers obtained from getItem stay
// valid. An index outside the list changes nothing.
void TArquivosGerados::setItem(int Index, const TArquivoGerado &pItem)
{
    if (TArquivoGerado *a = getItem(Index))
        a->Assign(pItem);
}

// Takes ownership. The entry must not be null, because the signing and building loops use every
// entry without a test. Entries live on the heap, so pointers to them survive the growth of the
// vector.
int TArquivosGerados::addArquivoGerado(std::unique_ptr<TArquivoGerado> pItem)
{
    m_itens.push_back(std::move(pItem));
    return Count() - 1;
}

// Applies to every list in the process. Passing an empty function brings back the database read.
void TArquivosGerados::setLeitorCpfs(TLeitorCpfs pLeitor)
{
    leitorCpfs() = std::move(pLeitor);
}

// Tries the installed reader first, then the database; without a data module both CPFs are empty.
// Two empty CPFs are equal, so carregaDadosAssinatura then files the signature under the
// responsible person.
std::pair<QString, QString> TArquivosGerados::cpfsPeriodo()
{
    if (leitorCpfs())
        return leitorCpfs()();
    if (!DM)
        return {};
    // This is the data module's shared work dataset. It is closed before the new command and again
    // after reading, so a caller must not have a query of its own open on it.
    TSQLDataSet &ds = DM->sqldsWork;
    ds.Close();
    // The two tables are combined without a join condition between them, each narrowed to the open
    // period. If either has no row for it, the result is empty and both CPFs stay empty, even the
    // one that exists.
    ds.setCommandText(
        QStringLiteral("select C.T108_CPF CpfContabilista, R.T101_CPF_RESP CpfResponsavel from t108_contabilista C, "
                       "t101_identificacao R where C.t000_movimento = :Movimento and R.t000_movimento = :Movimento2"));
    ds.ParamByName(QStringLiteral("Movimento")).setAsInteger(DM->MovimentoAberto());
    ds.ParamByName(QStringLiteral("Movimento2")).setAsInteger(DM->MovimentoAberto());
    ds.Open();
    std::pair<QString, QString> cpfs;
    if (!ds.IsEmpty())
        cpfs = {ds.FieldByName(QStringLiteral("CPFCONTABILISTA")).AsString(),
                ds.FieldByName(QStringLiteral("CPFRESPONSAVEL")).AsString()};
    ds.Close();
    return cpfs;
}

bool TArquivosGerados::assinarArquivos(const QString &pSiglaSistema, QString &pPathPKCS7)
{
    QStringList lista;
    // The order of the five parts is a contract with TdmAssinador, which splits at the bar and
    // assigns the parts to its keys by position: record file, signed file, signature, signature
    // information, capsule name.
    for (const auto &a : m_itens)
        lista << QStringList{a->NomeArqTxt(), a->NomeArqAssinado(), a->NomeArqAssinatura(), a->NomeArqInfInd(),
                             a->NomeCapsula()}
                     .join(QLatin1Char('|'));
    TdmAssinador &assinador = TdmGerMidia::novoAssinador(pSiglaSistema);
    const bool ok = assinador.assinarArquivos(lista, pPathPKCS7);
    if (!ok)
        return false;
    // Every file's signer must be its accountant or its responsible person.
    for (const auto &a : m_itens) {
        const QString cpf = limpaNumero(a->cpfAssinante());
        const TReciboCapsulaTAVIR &r = a->ReciboCapsulaZET();
        if (cpf == limpaNumero(r.valor(TReciboCapsulaTAVIR::Responsavel_CPF)) ||
            cpf == limpaNumero(r.valor(TReciboCapsulaTAVIR::Contabilista_CPF)))
            continue;
        const QString texto =
            QStringLiteral("Processo de assinatura não concluído: \r\r"
                           "A pessoa constante do certificado digital não foi informada no arquivo como Contabilista "
                           "ou Responsável pela Empresa perante a QUIRA.\r"
                           "Para assinar o arquivo do TAVIR é necessário que a pessoa constante do certificado "
                           "digital seja a mesma informada no arquivo como Contabilista ou Responsável");
        if (DM && DM->OnMensagem)
            DM->OnMensagem(TTipoMensagem::Erro, texto);
        else
            showMessage(texto);
        assinador.recusa(QStringLiteral("A pessoa constante do certificado digital não é o Responsável pela Empresa nem o "
                                        "Contabilista informado no arquivo: o arquivo deve ser assinado por um dos dois."),
                         QStringLiteral("Falha no processo de Assinatura."));
        // The refusal concerns the run, so the information files of all entries go, including
        // those already accepted; they hold the signer's personal data.
        for (const auto &b : m_itens)
            QFile::remove(b->NomeArqInfInd());
        return false;
    }
    return true;
}

bool TArquivosGerados::gerarMidias(const QString &pSiglaSistema, const QString &pVersaoSistema,
                                   const QString &pReleaseSistema, const QString &pVersaoRegras,
                                   const QString &pCertificadoContribuinte, const QString &pDirMidia)
{
    QString certApp;
    {
        // Fetched before anything is created in the media folder, so a refusal by the signer
        // leaves that folder untouched. The one certificate then serves every capsule of the run.
        TdmAssinador &assinador = TdmGerMidia::novoAssinador(pSiglaSistema);
        if (!assinador.obterCertificadoApp(certApp))
            throw TavirError(assinador.MensagemFinal());
    }
    if (!QDir().mkpath(pDirMidia))
        throw EInOutError(QStringLiteral("O diretório selecionado para geração não existe e\r\r"
                                         "o sistema não conseguiu criar automaticamente."));
    // The inputs are only read, so every capsule takes the same certificates. The capsules are
    // built in a folder of this run inside the media folder and moved into place only when all are
    // built: a run builds all or none, and a failure never touches an earlier run's capsule of the
    // same name.
    const QString destino = QDir(pDirMidia).absolutePath();
    // Lies inside the destination so that the later rename stays within one file system, where it
    // moves the capsule without copying it. The folder and whatever is still in it disappear when
    // this object goes out of scope, also after an exception.
    QTemporaryDir pastaDaRodada(destino + QStringLiteral("/.geracao-XXXXXX"));
    if (!pastaDaRodada.isValid())
        throw EInOutError(QStringLiteral("Não foi possível gravar as cápsulas em %1").arg(QDir::toNativeSeparators(destino)));
    try {
        for (const auto &a : m_itens)
            a->gerarMidia(pSiglaSistema, pVersaoSistema, pReleaseSistema, pVersaoRegras, pCertificadoContribuinte,
                          certApp, pastaDaRodada.path());
        // A separate loop, so no capsule is moved before the last one has been built.
        for (const auto &a : m_itens) {
            const QString lugar = destino + QLatin1Char('/') + QFileInfo(a->NomeArqCapsula()).fileName();
            // On POSIX systems std::rename replaces an existing capsule of the same name in one
            // step, whereas QFile::rename refuses an existing target.
            if (std::rename(QFile::encodeName(a->NomeArqCapsula()).constData(), QFile::encodeName(lugar).constData()) != 0)
                throw EInOutError(QStringLiteral("Não foi possível gravar a cápsula %1: %2")
                                      .arg(QDir::toNativeSeparators(lugar), QString::fromLocal8Bit(std::strerror(errno))));
            // Path and folder still point into the run folder, which is about to be removed, so
            // both are set to the final place.
            a->setNomeArqCapsula(lugar);
            a->setLocalGeracao(destino + QLatin1Char('/'));
        }
    } catch (...) {
        // Clears the names so that no entry keeps a path into the run folder, which is removed
        // while the exception leaves the function.
        for (const auto &a : m_itens)
            a->setNomeArqCapsula(QString());
        throw;
    }
    return true;
}

} // namespace tavir
