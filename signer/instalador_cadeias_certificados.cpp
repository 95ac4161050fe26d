/*
 * Matches a certificate with a chain file that holds its issuing authority, then writes the
 * non-root authorities of such a file into the user's intermediates folder. The two steps are
 * separate calls: PossivelInstalarCadeiaParaEsteCertificado changes nothing on disk and hands back
 * a path, which the caller can pass to ImportarPKCS7. Both use the helper object in `m_uteis`,
 * which carries the messages for the user and the verifier that names the destination folder and
 * the trust anchors.
 */
#include "signer/instalador_cadeias_certificados.h"

#include "platform/certstore/openssl_setup.h"
#include "platform/paths/app_paths.h"
#include "signer/classes_excecoes_assinatura_digital_cliente.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace tavir {

using Uteis = TUteisVerificacaoCertificado;

TInstaladorCadeiasCertificados::TInstaladorCadeiasCertificados(std::shared_ptr<ChainVerifier> verificador)
    : CaminhoRepositorioPKCS7(repositorioInstalado()),
      m_uteis(std::make_unique<TUteisVerificacaoCertificado>(std::move(verificador)))
{
}

QString TInstaladorCadeiasCertificados::repositorioInstalado()
{
    return AppPaths::installDir() + QStringLiteral("/PKCS7");
}

bool TInstaladorCadeiasCertificados::ListarArquivosPKCS7(QString pasta, QStringList &lista)
{
    pasta = AppPaths::normalizeSeparators(pasta);
    if (pasta.endsWith(QLatin1Char('/')))
        pasta.chop(1);
    const QDir dir(pasta);
    // By name, so the choice between two matching files does not depend on the file system.
    QStringList nomes = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    bool algum = false;
    for (const QString &nome : nomes) {
        if (!nome.endsWith(QLatin1String(".p7b"), Qt::CaseInsensitive))
            continue;
        // `lista` is appended to and never cleared, so the result tells whether this call added a
        // file, whatever the list held before.
        lista.append(pasta + QLatin1Char('/') + nome);
        algum = true;
    }
    return algum;
}

bool TInstaladorCadeiasCertificados::PossivelInstalarCadeiaParaEsteCertificado(const CertificateRef &Certificado,
                                                                               QString &CaminhoPKCS7doCertificado,
                                                                               QString &NomeDaACdoCertificado) const
{
    if (!QFileInfo(CaminhoRepositorioPKCS7).isDir())
        throw assinatura_cliente::ECaminhoParaArquivoPKCS7Invalido(CaminhoRepositorioPKCS7);
    QStringList arquivos;
    if (!ListarArquivosPKCS7(CaminhoRepositorioPKCS7, arquivos))
        return false;
    for (const QString &arquivo : arquivos) {
        QList<CertificateRef> certs;
        try {
            certs = Certificate::loadAll(arquivo);
        } catch (const TavirError &) {
            // One unreadable file must not end the search: the user is told and the next file is
            // tried.
            m_uteis->avisar(QStringLiteral("Houve um problema ao carregar o arquivo: \r") + arquivo + QStringLiteral("\r")
                            + QStringLiteral("Se houverem outros arquivos disponíveis, outras tentativas serão realizadas."));
            continue;
        }
        for (const CertificateRef &c : certs) {
            // Only the remaining certificates are compared, because ImportarPKCS7 would not
            // install a root or an end entity even if it matched.
            if (Uteis::EumCertificadoFinalDeCadeia(*c, false) || Uteis::EumCertificadoRaiz(*c, false, false))
                continue;
            if (Uteis::ChecarHierarquiaDeDoisCertficados(*c, *Certificado)) {
                // The outputs are set only on a match and keep the caller's values when the result
                // is false. The first match wins, in the name order of the list.
                NomeDaACdoCertificado = c->simpleName();
                CaminhoPKCS7doCertificado = arquivo;
                return true;
            }
        }
    }
    return false;
}

void TInstaladorCadeiasCertificados::ImportarPKCS7(const QString &CaminhoPKCS7doCertificado) const
{
    if (!QFileInfo(CaminhoPKCS7doCertificado).isFile())
        throw assinatura_cliente::ECaminhoParaArquivoPKCS7Invalido(CaminhoPKCS7doCertificado);
    const QList<CertificateRef> certs = Certificate::loadAll(CaminhoPKCS7doCertificado);
    const QString destino = m_uteis->verificador().intermediatesFolder();
    if (destino.isEmpty() || !QDir().mkpath(destino))
        throw ECertStoreError(QStringLiteral("Não foi possível criar a pasta de certificados intermediários %1.").arg(destino));
    for (const CertificateRef &c : certs) {
        // This test has to come before the isCA() one: a root is an authority as well and would
        // otherwise be written out as an intermediate.
        if (Uteis::EumCertificadoRaiz(*c, false, false)) {
            if (!m_uteis->verificador().anchors().isAnchor(*c))
                m_uteis->avisar(QStringLiteral("O certificado raiz \"") + c->simpleName()
                                + QStringLiteral("\" do arquivo não está entre as raízes confiáveis do sistema e não foi "
                                                 "instalado: certificados desta hierarquia continuarão sem confiança."));
            continue;
        }
        if (!c->isCA())
            continue;  // an end entity is never installed
        // With the thumbprint as its name, a certificate imported again replaces its own file
        // instead of adding a second one.
        const QString alvo = destino + QLatin1Char('/') + c->thumbprint() + QStringLiteral(".cer");
        QSaveFile out(alvo);
        const QByteArray der = c->toDer();
        // QSaveFile puts the file in place only at commit(), so a short write leaves no partial
        // certificate. Files already written for earlier certificates stay when a later one
        // raises.
        if (!out.open(QIODevice::WriteOnly) || out.write(der) != der.size() || !out.commit())
            throw ECertStoreError(QStringLiteral("Não foi possível gravar o certificado intermediário %1.").arg(alvo),
                                  out.errorString());
    }
}

} // namespace tavir
