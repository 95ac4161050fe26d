#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

// Capsules: the zip that carries one generated record file to the tax authority. It holds
// "documento.zip" (the record text, with the taxpayer's certificate and signature when signed),
// "resumo.txt" (the summary and the receipt line), "controle.zip" (SHA-512 digests of the parts,
// signed with the application certificate) and, after transmission, "controle_transmissao.zip".
// The files given to a build are only read; the parts are made in a private work folder and the
// capsule is written under a temporary name in the media folder and renamed when whole.

namespace tavir {

class TdmAssinador;

//! The sentence of a generation ("Gerar Documento") the system stopped.
const QString &geracaoInterrompida();

class TdmGerMidia
{
public:
    //! Called with the module and the summary lines before the summary is saved.
    using TOnGerarResumo = std::function<void(TdmGerMidia &pModulo, QStringList &pResumo)>;
    //! The time a build takes as its generation time and gives its archives' entries.
    using TRelogio = std::function<QDateTime()>;

    //! The names of the twelve part files of a build (all empty when created).
    struct TArquivosGerMidia
    {
        QString fDocumentoZip, fDocumentoTxt, fCertificadoContribuinte, fAssinaturaDocumentoTxt, fResumoTxt,
            fControleZip, fControleTxt, fCertificadoAplicacao, fAssinaturaControleTxt, fControleTransmissaoZip,
            fControleTransmissaoTxt, fAssinaturaControleTransmissaoTxt;
    };

    //! Builds one capsule in pDirMidia. pCertificadoContribuinte and pAssinaturaDocumentoTxt are
    //! empty for a document the taxpayer did not sign; pTipoAutenticacao plays no part. The given
    //! files are only read. Raises the Portuguese message of what failed.
    static void gerarMidia(const QString &pSiglaSistema, const QString &pVersaoSistema, const QString &pReleaseSistema,
                           const QString &pVersaoRegras, const QString &pTipoAutenticacao, const QString &pDirMidia,
                           const QString &pCertificadoContribuinte, const QString &pCertificadoAplicacao,
                           const QString &pDocumentoTxt, const QString &pAssinaturaDocumentoTxt,
                           const QString &pNomeCapsula, const QString &pExtensaoCapsula, QString &pNomeArqCapsula,
                           QString &pCrcZipDocumento, QString &pProtocolo, QString &pRecibo,
                           QDateTime &pDataHoraGeracao, const TOnGerarResumo &pOnGerarResumo,
                           const QString &pContri_subst_na_uf);
    //! Puts the signed transmission data into the capsule, in place of any earlier.
    static void adicionarInformacoesTransmissao(const QString &pCapsula, const QString &pProtocolo,
                                                const QString &pSessao, const QString &pDataTransmissao);
    //! The summary lines; with transmission data its receipt line carries them (channel pEntrega).
    static void extrairDocumentoResumo(const QString &pCapsula, QStringList &pResumo, const QString &pEntrega);
    //! Verifies the capsule and copies its record text beside it under the summary's
    //! "nome_documento_original"; the copy's path, or empty when the copy failed.
    static QString extrairDocumentoTexto(const QString &pCapsula);
    //! Verifies a capsule: false with the message in pMsg when a part is missing or altered or the
    //! lists cannot be read; unpacking and signer failures and a bad control signature raise.
    static bool validarCapsulaExterno(const QString &pCapsula, QString &pMsg);

    //! The clock of the builds (the current time unless set; tests fix it).
    static void setRelogio(TRelogio pRelogio);
    //! Applied to each signing client the capsules obtain (tests point it at a stand-in signer).
    static void setConfiguracaoAssinador(std::function<void(TdmAssinador &)> pConfiguracao);
    //! A fresh signing client for the system, configured as above.
    static TdmAssinador &novoAssinador(const QString &pSistema);
    //! The current signing client (or a new one), configured as above.
    static TdmAssinador &assinadorAtual(const QString &pSistema);

    const QString &NomeArqCapsula() const { return fNomeArqCapsula; }
    const QString &NomeCapsula() const { return fNomeCapsula; }
    const QString &Recibo() const { return fRecibo; }
    const QString &Protocolo() const { return fProtocolo; }
    const QDateTime &DataHoraGeracao() const { return fDataHoraGeracao; }
    const QString &SiglaSistema() const { return fSiglaSistema; }
    const QString &VersaoRegras() const { return fVersaoRegras; }
    const QString &VersaoSistema() const { return fVersaoSistema; }
    QString Entrega;

    //! The capsule's extraction folder: "Temp" beside it, then its name without extension.
    static QString pastaExtracao(const QString &pCapsula);
    //! Protocol (6 digits) and receipt number (4) from the CRC text of documento.zip.
    static void protocoloRecibo(const QString &pCrc, QString &pProtocolo, QString &pRecibo);

private:
    TdmGerMidia() = default;
    class Verificacao;

    QString fSiglaSistema, fVersaoSistema, fReleaseSistema, fVersaoRegras, fDirMidia, fNomeCapsula, fExtencaoCapsula,
        fContri_Subst_Na_Uf;
    QString fCrcZipDocumento, fProtocolo, fRecibo, fNomeArqCapsula;
    QDateTime fDataHoraGeracao;
    TOnGerarResumo fOnGerarResumo;
    TArquivosGerMidia fArquivos;
};

} // namespace tavir
