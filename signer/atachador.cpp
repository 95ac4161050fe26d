/*
 * Joins a signature to its document, separates the two again, and writes the files that describe
 * the signing. In the length-prefixed form the six-digit field tells
 * DesatacharAssinaturaDoDocumento where the signature ends; in the ZET2 form the certificate and
 * the signature follow the document, each closed by a bar. The file-writing methods delete an old
 * output before they write the new one through gravaInteiro or gravaPar. For an information file,
 * AuditarCertificado must fill the audit record first, because TextoInformacoes and RegistroAS_DOC
 * take the certificate's data from it.
 */
#include "signer/atachador.h"

#include "platform/paths/app_paths.h"
#include "platform/text/win1252.h"
#include "signer/auditor_cert_zet.h"
#include "util/mem_ini_file.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include <openssl/x509.h>

namespace tavir {

namespace {

Q_LOGGING_CATEGORY(lcAtachador, TAVIR_LOG_CATEGORY)

constexpr qsizetype kTamanhoCampo = 6;

QByteArray leArquivo(const QString &nome)
{
    QFile f(nome);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Não foi possível abrir o arquivo %1.").arg(nome), f.errorString());
    QByteArray dados = f.readAll();
    // readAll gives back whatever it got before a failure, so only the error state tells a partial
    // read from a complete one.
    if (f.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Não foi possível ler o arquivo %1.").arg(nome), f.errorString());
    return dados;
}

// A missing file is fine; one that cannot be deleted stops the caller, so a stale output is not
// mistaken for a new one.
void removeSeExiste(const QString &nome)
{
    if (QFileInfo::exists(nome) && !QFile::remove(nome))
        throw EInOutError(QStringLiteral("Não foi possível excluir o arquivo %1.").arg(nome));
}

//! Writes the parts into `nome` through a file beside it, renamed over it when complete.
void gravaInteiro(const QString &nome, std::initializer_list<const QByteArray *> partes)
{
    QSaveFile out(nome);
    if (!out.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Não foi possível criar o arquivo %1.").arg(nome), out.errorString());
    // A throw in this loop skips commit(), and the QSaveFile destructor then discards the
    // temporary file without touching `nome`.
    for (const QByteArray *p : partes)
        if (out.write(*p) != p->size())
            throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(nome), out.errorString());
    if (!out.commit())
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1.").arg(nome), out.errorString());
}

void exigeAssinatura(const TAtachador &a, const QByteArray &assinatura)
{
    // The size is capped at INT_MAX before the cast so that it cannot wrap to a small or negative
    // number; the capped value has ten digits and raises the excessive-length exception.
    if (assinatura.isEmpty() || a.CodificaLenAssinaturaEmSeisBytes(qint32(qMin<qsizetype>(assinatura.size(), INT_MAX))) == "000000")
        throw EAssinaturaDeComprimentoZeroException();
}

//! Writes the second file after the first; when it fails the first goes too.
void gravaPar(const QString &primeiro, const QByteArray &dados1, const QString &segundo, const QByteArray &dados2)
{
    gravaInteiro(primeiro, {&dados1});
    // An empty second name means a single output, and `dados2` is ignored.
    if (segundo.isEmpty())
        return;
    try {
        gravaInteiro(segundo, {&dados2});
    } catch (...) {
        // The result of the removal is not checked, so the caller gets the exception that stopped
        // the second file.
        QFile::remove(primeiro);
        throw;
    }
}

} // namespace

EAssinaturaDeComprimentoZeroException::EAssinaturaDeComprimentoZeroException()
    : TavirError(QStringLiteral("Assinatura de comprimento zero!"))
{
}

// Raised by DesatacharAssinaturaDoDocumento when no byte is left after the signature.
EDadosComComprimentoZeroException::EDadosComComprimentoZeroException()
    : TavirError(QStringLiteral("Dados com comprimento zero!"))
{
}

EAssinaturaDeComprimentoExcessivoException::EAssinaturaDeComprimentoExcessivoException(qint32 NumeroBytes)
    : TavirError(QStringLiteral("A assinatura , com ") + QString::number(NumeroBytes)
                 + QStringLiteral(" bytes, excedeu o limite de bytes"))
{
}

ECabecalhoDeAssinaturaInvalidoException::ECabecalhoDeAssinaturaInvalidoException()
    : TavirError(QStringLiteral("Cabeçalho da assinatura inválido!"))
{
}

QByteArray SubstituirQuebrasDeLinha(const QByteArray &texto)
{
    // "A\r\nB" becomes "A<br />B", while a line feed without a carriage return just disappears:
    // "A\nB" becomes "AB".
    QByteArray r = texto;
    r.replace('\n', QByteArray());
    r.replace("\r", "<br />");
    return r;
}

QString RemoverEspacosExtremos(const QString &texto)
{
    // For a text of blanks only, `i` reaches `f`, the second loop does not run and the result is
    // empty. A tab is not a blank here, so a name made of a tab counts as given.
    qsizetype i = 0, f = texto.size();
    while (i < f && texto[i] == QLatin1Char(' '))
        ++i;
    while (f > i && texto[f - 1] == QLatin1Char(' '))
        --f;
    return texto.mid(i, f - i);
}

// For example, 3.14159 with 2 decimals and width 8 gives "00003.14". A text already wider than
// `largura` is returned uncut.
QString FormatarNumeroComZeros(double numero, int decimais, int largura)
{
    return QString::number(numero, 'f', decimais).rightJustified(largura, QLatin1Char('0'));
}

QByteArray TAtachador::CodificaLenAssinaturaEmSeisBytes(qint32 LenAssinatura) const
{
    // 1234 gives "001234"; the largest length that fits is 999999, as 1000000 has seven digits.
    // Zero passes as "000000", so callers must reject an empty signature themselves.
    const QByteArray texto = QByteArray::number(LenAssinatura);
    if (texto.size() > kTamanhoCampo)
        throw EAssinaturaDeComprimentoExcessivoException(LenAssinatura);
    return texto.rightJustified(kTamanhoCampo, '0');
}

void TAtachador::AtacharAssinaturaAoDocumento(QByteArray &Assinatura, QByteArray &Documento,
                                              const QString &NomeArquivoAssinado) const
{
    if (Assinatura.isEmpty())
        throw EAssinaturaDeComprimentoZeroException();
    // The length is taken before the field is put in front of the signature, so it does not count
    // its own six bytes.
    const QByteArray campo = CodificaLenAssinaturaEmSeisBytes(qint32(qMin<qsizetype>(Assinatura.size(), INT_MAX)));
    if (RemoverEspacosExtremos(NomeArquivoAssinado).isEmpty()) {
        // Both arguments change: with "ABC" and "doc", `Assinatura` becomes "000003ABC" and
        // `Documento` "000003ABCdoc". The branch that writes a file leaves both as they were.
        Assinatura.prepend(campo);
        Documento.prepend(Assinatura);
        return;
    }
    removeSeExiste(NomeArquivoAssinado);
    gravaInteiro(NomeArquivoAssinado, {&campo, &Assinatura, &Documento});
}

void TAtachador::AtacharAssinaturaAoDocumento(const QString &ArquivoParaAssinar, const QByteArray &Assinatura,
                                              QString &NomeArquivoTempAssinatura, QString &NomeArquivoComAssinatura) const
{
    if (RemoverEspacosExtremos(NomeArquivoComAssinatura).isEmpty())
        NomeArquivoComAssinatura = ArquivoParaAssinar + QStringLiteral(".ASS");
    // A stale output of an earlier run never survives this one, whatever its outcome.
    removeSeExiste(NomeArquivoComAssinatura);
    if (RemoverEspacosExtremos(NomeArquivoTempAssinatura).isEmpty())
        NomeArquivoTempAssinatura = AppPaths::privateScratchDir() + QStringLiteral("/Sign.tmp");
    removeSeExiste(NomeArquivoTempAssinatura);

    // Limpeza keeps a reference, so the name it refers to must outlive it. This local copy is
    // declared first and therefore destroyed last, and it does not depend on the caller's string.
    const QString temporario = NomeArquivoTempAssinatura;
    struct Limpeza
    {
        const QString &nome;
        // Runs on every way out, exceptions included; if the scratch file was not written yet,
        // remove just returns false.
        ~Limpeza() { QFile::remove(nome); }
    } limpeza{temporario};

    // Tested after the deletions above, so a call with an empty signature still clears the earlier
    // output.
    if (Assinatura.isEmpty())
        throw EAssinaturaDeComprimentoZeroException();
    const QByteArray campo = CodificaLenAssinaturaEmSeisBytes(qint32(qMin<qsizetype>(Assinatura.size(), INT_MAX)));
    if (campo == "000000")
        throw EAssinaturaDeComprimentoZeroException();
    // The document is read before anything is written, so an unreadable one leaves no new file
    // behind.
    const QByteArray documento = leArquivo(ArquivoParaAssinar);
    // The scratch file holds the length field and the signature; it is read back to form the front
    // of the signed document.
    gravaInteiro(temporario, {&campo, &Assinatura});
    const QByteArray prefixo = leArquivo(temporario);
    gravaInteiro(NomeArquivoComAssinatura, {&prefixo, &documento});
}

QByteArray TAtachador::DesatacharAssinaturaDoDocumento(QByteArray &Documento) const
{
    // "000003ABCdoc" returns "ABC" and leaves "doc" in `Documento`. A bad header throws before
    // `Documento` is touched, but the two zero-length exceptions below come after bytes were
    // already removed from it.
    if (Documento.size() < kTamanhoCampo)
        throw ECabecalhoDeAssinaturaInvalidoException();
    // Each byte is checked because toLongLong alone would also accept a sign or surrounding
    // spaces.
    for (qsizetype i = 0; i < kTamanhoCampo; ++i)
        if (Documento[i] < '0' || Documento[i] > '9')
            throw ECabecalhoDeAssinaturaInvalidoException();
    const qsizetype n = Documento.left(kTamanhoCampo).toLongLong();
    Documento.remove(0, kTamanhoCampo);
    // left() stops at the end of the data, so a length beyond it takes all that remains.
    // "000009ABC" yields "ABC", nothing is left over, and the call ends in
    // EDadosComComprimentoZeroException.
    const QByteArray assinatura = Documento.left(n);
    if (assinatura.isEmpty())
        throw EAssinaturaDeComprimentoZeroException();
    Documento.remove(0, assinatura.size());
    if (Documento.isEmpty())
        throw EDadosComComprimentoZeroException();
    return assinatura;
}

QString TAtachador::DecodeDateTimeToStr(format::TDateTime Valor) const
{
    return textoDataAuditoria(Valor);
}

void TAtachador::AuditarCertificado(TAuditorCertZet &auditoria, const QString &PathPKCS7) const
{
    // The chain file, scratch folder and date are set before the audit runs, so a replacement
    // given to setAuditoria receives the same inputs as Auditar.
    auditoria.CaminhoArquivoP7b = PathPKCS7;
    auditoria.CaminhoTemp = AppPaths::privateScratchDir();
    auditoria.setDataEntrega(DecodeDateTimeToStr(format::fromQDateTime(QDateTime::currentDateTime())));
    if (m_auditoria)
        m_auditoria(auditoria);
    else
        auditoria.Auditar();
    // A revoked certificate signs nothing; any other finding is kept in the record and logged.
    if (auditoria.Cert_AuditErroCodRequisitos() == 4)
        throw TavirError(auditoria.Cert_AuditErroMsgRequisitos());
    if (auditoria.Cert_AuditErroCodRequisitos() != 0)
        qCWarning(lcAtachador).noquote() << "auditoria do certificado" << auditoria.Cert_Serial() << "código"
                                         << auditoria.Cert_AuditErroCodRequisitos() << auditoria.Cert_AuditErroMsgRequisitos();
}

QString TAtachador::OidAlgoritmoChave(const Certificate &certificado)
{
    ASN1_OBJECT *alg = nullptr;
    X509_PUBKEY *chave = X509_get_X509_PUBKEY(certificado.x509());
    char texto[128] = {0};
    // The get0 call lends a pointer owned by the key, so `alg` must not be freed. The last
    // argument of OBJ_obj2txt asks for the dotted form instead of a name. A failure at any step
    // gives an empty text.
    if (!chave || X509_PUBKEY_get0_param(&alg, nullptr, nullptr, nullptr, chave) != 1 || !alg
        || OBJ_obj2txt(texto, sizeof texto, alg, 1) <= 0)
        return {};
    return QString::fromLatin1(texto);
}

QString TAtachador::NomeAlgoritmoChave(const Certificate &certificado)
{
    const QString oid = OidAlgoritmoChave(certificado);
    // These are the standard identifiers of RSA and elliptic-curve public keys; the second does
    // not tell which curve is used. An empty identifier from a failed lookup is returned as it is.
    if (oid == QLatin1String("1.2.840.113549.1.1.1"))
        return QStringLiteral("RSA");
    if (oid == QLatin1String("1.2.840.10045.2.1"))
        return QStringLiteral("ECC");
    return oid;
}

QByteArray TAtachador::CertificadoBase64(const Certificate &certificado)
{
    const QByteArray b64 = certificado.toDer().toBase64();
    QByteArray texto;
    // Leaves room for two line-end bytes per started line of 64: for 1000 characters that is 16
    // lines and 32 bytes, and the formula adds 31 + 2 = 33.
    texto.reserve(b64.size() + b64.size() / 32 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 64)
        texto += b64.mid(i, 64) + "\r\n";
    return texto;
}

QString TAtachador::RegistroAS_DOC(const TAuditorCertZet &auditoria, const QString &OidAlgoritmo,
                                   format::TDateTime DataHoraAssinatura, const QString &Hash)
{
    // The audit record holds the expiry as text, so it is turned back into a date before being
    // split into date and time pieces.
    const format::TDateTime expira = leTextoDataAuditoria(auditoria.Cert_FinValidade());
    // The order is the record's layout, and an empty piece still keeps its place as "||". In these
    // formats "nn" stands for minutes, so an expiry of 31/12/2030 23:59:58 gives
    // "31122030|235958".
    const QStringList pecas = {
        QStringLiteral("AS_DOC"),
        auditoria.Cert_ACemissoraSubject(),
        auditoria.Cert_Serial(),
        format::formatDateTime(u"ddmmyyyy", expira),
        format::formatDateTime(u"hhnnss", expira),
        OidAlgoritmo,
        format::formatDateTime(u"ddmmyyyy", DataHoraAssinatura),
        format::formatDateTime(u"hhnnss", DataHoraAssinatura),
        Hash,
    };
    return QLatin1Char('|') + pecas.join(QLatin1Char('|')) + QLatin1Char('|');
}

QByteArray TAtachador::TextoInformacoes(const TAuditorCertZet &auditoria, const QString &TipoAssinatura,
                                        const QString &OidAlgoritmo, format::TDateTime DataHoraAssinatura,
                                        const QString &Hash, bool comCrc, const QString &CRCAnterior,
                                        const QString &CRCPosterior)
{
    const QString secao = QStringLiteral("ASSINADOR");
    MemIniFile ini;
    ini.WriteString(secao, QStringLiteral("Thumbprint"), auditoria.Cert_Thumbprint());
    ini.WriteString(secao, QStringLiteral("NomeAssinante"), auditoria.Cert_SimpleName());
    ini.WriteString(secao, QStringLiteral("DataHoraAssinatura"), format::formatDateTime(u"dd/mm/yyyy hh:nn:ss", DataHoraAssinatura));
    ini.WriteString(secao, QStringLiteral("CPF"), auditoria.Cert_CPFTitular());
    ini.WriteString(secao, QStringLiteral("CNPJ"), auditoria.Cert_CNPJTitular());
    ini.WriteString(secao, QStringLiteral("CPF_RESP"), auditoria.Cert_CPFResp());
    // This key is written empty in both kinds of information file; the CRC values passed in go
    // only to the two keys at the end.
    ini.WriteString(secao, QStringLiteral("CRC"), QString());
    ini.WriteString(secao, QStringLiteral("SerieCertificado"), auditoria.Cert_Serial());
    ini.WriteString(secao, QStringLiteral("HashAssinatura"), Hash);
    ini.WriteString(secao, QStringLiteral("TipoAssinatura"), TipoAssinatura);
    // The record gets the dotted identifier, while TipoAssinatura above gets the friendly name, so
    // the two arguments must not be swapped.
    ini.WriteString(secao, QStringLiteral("AS_DOC"), RegistroAS_DOC(auditoria, OidAlgoritmo, DataHoraAssinatura, Hash));
    ini.WriteString(secao, QStringLiteral("ACemissora"), auditoria.Cert_ACemissoraSubject());
    ini.WriteString(secao, QStringLiteral("DataExpCertificado"), auditoria.Cert_FinValidade());
    // Without `comCrc` the two keys are left out entirely, not written with empty values.
    if (comCrc) {
        ini.WriteString(secao, QStringLiteral("CRCAnterior"), CRCAnterior);
        ini.WriteString(secao, QStringLiteral("CRCPosterior"), CRCPosterior);
    }
    return text::toWin1252(ini.iniText());
}

void TAtachador::AtacharAssinaturaAoDocumentoZET2ComHash(
    const QString &ArquivoParaAssinar, const QByteArray &Assinatura, format::TDateTime DataHoraAssinatura,
    const QString &NomeArquivoTempAssinatura, const QString &NomeArquivoComAssinatura, const QString &NomeArquivoInformacoes,
    const CertificateRef &Certificado, const QString &PathPKCS7, const QString &CRCAnterior, const QString &CRCPosterior,
    const QString &HashArquivoParaAssinar) const
{
    if (RemoverEspacosExtremos(NomeArquivoComAssinatura).isEmpty())
        throw TavirError(QStringLiteral("Nome Arquivo Com Assinatura em Branco"));
    // Old outputs go before the remaining checks, so a later failure cannot leave a signed file
    // from an earlier run in place.
    removeSeExiste(NomeArquivoComAssinatura);
    if (RemoverEspacosExtremos(NomeArquivoTempAssinatura).isEmpty())
        throw TavirError(QStringLiteral("Nome Arquivo Temporario da Assinatura em Branco"));
    removeSeExiste(NomeArquivoTempAssinatura);
    if (!RemoverEspacosExtremos(NomeArquivoInformacoes).isEmpty())
        removeSeExiste(NomeArquivoInformacoes);
    exigeAssinatura(*this, Assinatura);
    if (!Certificado)
        throw TavirError(QStringLiteral("Certificado do assinante não informado."));

    QByteArray saida = leArquivo(ArquivoParaAssinar);
    TAuditorCertZet auditoria(m_verificador);
    // The audit runs even when no information file is wanted, because a revoked certificate must
    // stop the call before any output is written.
    AuditarCertificado(auditoria, PathPKCS7);
    // The certificate text ends in CR LF, so its last "<br />" stands right before the bar.
    // Nothing is inserted between the document and the certificate.
    saida += SubstituirQuebrasDeLinha(CertificadoBase64(*Certificado)) + '|' + SubstituirQuebrasDeLinha(Assinatura) + '|';
    QByteArray informacoes;
    if (!RemoverEspacosExtremos(NomeArquivoInformacoes).isEmpty())
        informacoes = TextoInformacoes(auditoria, NomeAlgoritmoChave(*Certificado), OidAlgoritmoChave(*Certificado),
                                       DataHoraAssinatura, HashArquivoParaAssinar, true, CRCAnterior, CRCPosterior);
    // gravaPar tests only for an empty name, so a name made of blanks is turned into an empty one
    // here.
    gravaPar(NomeArquivoComAssinatura, saida,
             RemoverEspacosExtremos(NomeArquivoInformacoes).isEmpty() ? QString() : NomeArquivoInformacoes, informacoes);
}

void TAtachador::gravarAssinaturaDocumentoComHash(const QString &, const QByteArray &Assinatura,
                                                  format::TDateTime DataHoraAssinatura, const QString &NomeArquivoAssinatura,
                                                  const QString &NomeArquivoInformacoes, const CertificateRef &Certificado,
                                                  const QString &PathPKCS7, const QString &, const QString &,
                                                  const QString &HashArquivoParaAssinar) const
{
    if (RemoverEspacosExtremos(NomeArquivoAssinatura).isEmpty())
        throw TavirError(QStringLiteral("Nome Arquivo da Assinatura em Branco"));
    removeSeExiste(NomeArquivoAssinatura);
    // This flag decides whether the certificate is needed and the audit runs; with no information
    // file, a null `Certificado` is accepted and `PathPKCS7` is not used.
    const bool comInformacoes = !NomeArquivoInformacoes.isEmpty();
    if (comInformacoes)
        removeSeExiste(NomeArquivoInformacoes);
    exigeAssinatura(*this, Assinatura);
    QByteArray informacoes;
    if (comInformacoes) {
        if (!Certificado)
            throw TavirError(QStringLiteral("Certificado do assinante não informado."));
        TAuditorCertZet auditoria(m_verificador);
        AuditarCertificado(auditoria, PathPKCS7);
        // The CRC arguments of this method are unnamed and unused, so the text is built without
        // the CRC keys.
        informacoes = TextoInformacoes(auditoria, NomeAlgoritmoChave(*Certificado), OidAlgoritmoChave(*Certificado),
                                       DataHoraAssinatura, HashArquivoParaAssinar, false, {}, {});
    }
    gravaPar(NomeArquivoAssinatura, Assinatura, comInformacoes ? NomeArquivoInformacoes : QString(), informacoes);
}

bool TAtachador::CarregaArquivo(const QString &NomeArquivo, QByteArray &Dados) const
{
    // Cleared first so that a failed read leaves `Dados` empty and not with the bytes of an
    // earlier file.
    Dados.clear();
    try {
        Dados = leArquivo(NomeArquivo);
        return true;
    } catch (const TavirError &e) {
        // The reason goes to the callback if one is set, otherwise to the log; the caller sees
        // only false.
        if (m_aviso)
            m_aviso(e.message());
        else
            qCWarning(lcAtachador).noquote() << e.message() << e.where();
        return false;
    }
}

} // namespace tavir
