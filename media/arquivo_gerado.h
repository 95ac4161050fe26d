#pragma once

// The generated record files of an export: each with its signature files, its capsule and its
// delivery receipt; the list signs all of them in one signer run and builds one capsule each.

#include "media/recibo_capsula.h"
#include "periods/matriz_obrigatoriedade.h"
#include "util/file_version_information.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tavir {

class TdmGerMidia;

//! How the taxpayer authenticates the delivery.
enum class TTipoAutenticacao { taCertificado, taLoginSenha };

//! One generated record file and what goes with it into its capsule.
class TArquivoGerado
{
public:
    //! pTipoAutenticacao "L" is login and password, "C" (or anything else) a certificate. Empty
    //! names for the signed and signature-information files give the derived ones.
    TArquivoGerado(const QString &pTipoAutenticacao, const QString &pUF, const QString &pContri_Subst_Na_Uf,
                   const QString &pNomeCapsula, const QString &pExtensaoCapsula, const QString &pNomeArqTxt,
                   const QString &pNomeArqAss, const QString &pNomeArqInfInd,
                   TObrigatoriedadeValidacao pObrigatoriedade);
    TArquivoGerado(const QString &pNomeCapsula, const QString &pExtensaoCapsula, const QString &pNomeArqTxt,
                   const QString &pNomeArqAss, const QString &pNomeArqInfInd,
                   TObrigatoriedadeValidacao pObrigatoriedade);

    //! Copies UF, capsule name and extension, the four file names, obligation, authentication and
    //! the index lines.
    void Assign(const TArquivoGerado &pSource);

    //! Builds this file's capsule in pDirMidia; the given files are only read.
    void gerarMidia(const QString &pSiglaSistema, const QString &pVersaoSistema, const QString &pReleaseSistema,
                    const QString &pVersaoRegras, const QString &pCertificadoContribuinte, const QString &pCertApp,
                    const QString &pDirMidia);
    //! The summary event of the capsule: completes the receipt and appends its line.
    void gerarLinhaRecibo(TdmGerMidia &pModulo, QStringList &pResumo);
    //! Takes the signature information into the receipt, as the accountant's or the responsible
    //! person's by the open period's CPFs; the information file is deleted once read.
    void carregaDadosAssinatura();
    //! The same with the period's accountant and responsible-person CPFs given.
    void carregaDadosAssinatura(const QString &pCpfContabilista, const QString &pCpfResponsavel);

    //! The signer's CPF in the signature-information file ("CPF", else "CPF_RESP").
    QString cpfAssinante() const;

    const QString &NomeCapsula() const { return fNomeCapsula; }
    void setNomeCapsula(const QString &v) { fNomeCapsula = v; }
    const QString &ExtensaoCapsula() const { return fExtensaoCapsula; }
    void setExtensaoCapsula(const QString &v) { fExtensaoCapsula = v; }
    const QString &NomeArqTxt() const { return fNomeArqTxt; }
    void setNomeArqTxt(const QString &v) { fNomeArqTxt = v; }
    const QString &NomeArqAssinado() const { return fNomeArqAss; }
    void setNomeArqAssinado(const QString &v) { fNomeArqAss = v; }
    const QString &NomeArqAssinatura() const { return fNomeArqAssinatura; }
    void setNomeArqAssinatura(const QString &v) { fNomeArqAssinatura = v; }
    const QString &NomeArqInfInd() const { return fNomeArqInfInd; }
    void setNomeArqInfInd(const QString &v) { fNomeArqInfInd = v; }
    const QString &NomeArqAssociado() const { return fNomeArqAssociado; }
    void setNomeArqAssociado(const QString &v) { fNomeArqAssociado = v; }
    const QString &NomeArqCapsula() const { return fNomeArqCapsula; }
    void setNomeArqCapsula(const QString &v) { fNomeArqCapsula = v; }
    TObrigatoriedadeValidacao Obrigatoriedade() const { return fObrigatoriedade; }
    void setObrigatoriedade(TObrigatoriedadeValidacao v) { fObrigatoriedade = v; }
    //! The lines of the records that go into the media index, in file order.
    QStringList &RegistrosIndice() { return fRegistrosIndice; }
    const QStringList &RegistrosIndice() const { return fRegistrosIndice; }
    void setRegistrosIndice(const QStringList &v) { fRegistrosIndice = v; }
    const QString &CRCArqTxt() const { return fCRCArqTxt; }
    void setCRCArqTxt(const QString &v) { fCRCArqTxt = v; }
    TTipoAutenticacao TipoAutenticacao() const { return fTipoAutenticacao; }
    void setTipoAutenticacao(TTipoAutenticacao v) { fTipoAutenticacao = v; }
    const QString &UF() const { return fUF; }
    void setUF(const QString &v) { fUF = v; }
    const QString &Contri_Subst_Na_Uf() const { return fContri_Subst_Na_Uf; }
    void setContri_Subst_Na_Uf(const QString &v) { fContri_Subst_Na_Uf = v; }
    const QDateTime &DataHoraGeracao() const { return fDataHoraGeracao; }
    void setDataHoraGeracao(const QDateTime &v) { fDataHoraGeracao = v; }
    const QString &LocalGeracao() const { return fLocalGeracao; }
    void setLocalGeracao(const QString &v) { fLocalGeracao = v; }
    const QString &CrcZipGerado() const { return fCrcZipGerado; }
    void setCrcZipGerado(const QString &v) { fCrcZipGerado = v; }
    int CodigoGeracao() const { return fCodigoGeracao; }
    void setCodigoGeracao(int v) { fCodigoGeracao = v; }
    const QString &ProtocoloMidia() const { return fProtocoloMidia; }
    void setProtocoloMidia(const QString &v) { fProtocoloMidia = v; }
    const QString &ReciboMidia() const { return fReciboMidia; }
    void setReciboMidia(const QString &v) { fReciboMidia = v; }
    //! The delivery receipt of the file.
    TReciboCapsulaTAVIR &ReciboCapsulaZET() { return *fReciboCapsulaZET; }
    const TReciboCapsulaTAVIR &ReciboCapsulaZET() const { return *fReciboCapsulaZET; }

    //! The folder of the derived signature files: the user's private folder.
    static QString pastaAssinatura();

private:
    QString fNomeCapsula, fExtensaoCapsula, fNomeArqTxt, fNomeArqAss, fNomeArqAssinatura, fNomeArqInfInd,
        fNomeArqAssociado, fNomeArqCapsula;
    TObrigatoriedadeValidacao fObrigatoriedade = TObrigatoriedadeValidacao::ovAll;
    QStringList fRegistrosIndice;
    QString fCRCArqTxt;
    TTipoAutenticacao fTipoAutenticacao = TTipoAutenticacao::taCertificado;
    QString fUF, fContri_Subst_Na_Uf;
    QDateTime fDataHoraGeracao;
    QString fLocalGeracao, fCrcZipGerado;
    int fCodigoGeracao = 0;
    QString fProtocoloMidia, fReciboMidia;
    std::unique_ptr<TReciboCapsulaTAVIR> fReciboCapsulaZET;
    TFileVersionInformation fVersao;
};

class TArquivosGerados;

//! Walks a list: starts before the first entry.
class TArquivosGeradosEnumerator
{
public:
    explicit TArquivosGeradosEnumerator(const TArquivosGerados &pLista) : m_lista(pLista) {}
    bool moveNext();
    TArquivoGerado *current() const;

private:
    const TArquivosGerados &m_lista;
    int m_posicao = -1;
};

//! The generated files of a run; owns them.
class TArquivosGerados
{
public:
    void Clear() { m_itens.clear(); }
    int Count() const { return int(m_itens.size()); }
    //! The entry at the index, or null outside the list.
    TArquivoGerado *getItem(int Index) const
    {
        return Index >= 0 && Index < Count() ? m_itens[std::size_t(Index)].get() : nullptr;
    }
    //! Copies the entry's data into the entry at the index.
    void setItem(int Index, const TArquivoGerado &pItem);
    //! Appends the entry; its index.
    int addArquivoGerado(std::unique_ptr<TArquivoGerado> pItem);
    TArquivosGeradosEnumerator getEnumerator() const { return TArquivosGeradosEnumerator(*this); }

    //! Signs every file in one signer run; false when the signer refused or the signer is neither
    //! accountant nor responsible person of some file (its final message then says so).
    bool assinarArquivos(const QString &pSiglaSistema, QString &pPathPKCS7);
    //! Builds the capsules of all files in pDirMidia, all or none; true, or raises.
    bool gerarMidias(const QString &pSiglaSistema, const QString &pVersaoSistema, const QString &pReleaseSistema,
                     const QString &pVersaoRegras, const QString &pCertificadoContribuinte, const QString &pDirMidia);

    //! The accountant's and the responsible person's CPF of the open period (from the database).
    using TLeitorCpfs = std::function<std::pair<QString, QString>()>;
    static void setLeitorCpfs(TLeitorCpfs pLeitor);
    static std::pair<QString, QString> cpfsPeriodo();

private:
    std::vector<std::unique_ptr<TArquivoGerado>> m_itens;
};

} // namespace tavir
