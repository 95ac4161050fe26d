#pragma once

#include <QList>
#include <QString>

#include <memory>

namespace tavir {

class SharedLibrary;

//! On a worker of executaEmSegundoPlano, hands the library (loaded) the work's progress and
//! Cancel through its export "_acompanhamento", when it has one.
void ligaAcompanhamento(SharedLibrary &pBiblioteca);

//! One state's service coordinates as the transmission library takes them.
class TConfigUF
{
public:
    QString UF;
    QString Wsdl;
    QString Url;
    QString Svc;
    QString Prt;
    QString NsFault;
    QString NsException;
    QString SpAction;

    //! The name the item shows: its UF.
    const QString &GetDisplayName() const noexcept { return UF; }
};

//! The states an interface knows; owns its items.
class TConfigUFs
{
public:
    TConfigUFs() = default;
    TConfigUFs(const TConfigUFs &pOutra);
    TConfigUFs &operator=(const TConfigUFs &pOutra);

    //! Appends a new item with the eight texts; the item stays owned here.
    TConfigUF &addConfigUF(const QString &pUF, const QString &pWsdl, const QString &pUrl, const QString &pSvc,
                           const QString &pPrt, const QString &pNsFault, const QString &pNsException,
                           const QString &pSpAction);
    //! The first item whose UF is pUF exactly (case counts), or nullptr.
    const TConfigUF *getByUf(const QString &pUF) const;
    TConfigUF &getItem(int Index);
    //! Copies pItem into the item at Index.
    void setItem(int Index, const TConfigUF &pItem);
    int Count() const { return int(m_itens.size()); }

private:
    QList<std::shared_ptr<TConfigUF>> m_itens;
};

//! The proxy as the transmission library takes it; the password in the clear while held, wiped
//! when the object goes.
class TConfigProxy
{
public:
    TConfigProxy() = default;
    TConfigProxy(const TConfigProxy &) = default;
    TConfigProxy &operator=(const TConfigProxy &) = default;
    ~TConfigProxy();

    QString Servidor;
    int Porta = 0;
    QString Usuario;
    QString Senha;
};

//! The proxy of the user's settings (TConfiguracoesProxy) as the outside libraries take it: none
//! unless the proxy is on; the user and password only when both are filled.
TConfigProxy configProxyUsuario();

//! The program's side of the transmission library: one state's coordinates and the proxy, one
//! call of an export of the library per operation. The library is loaded from PathDLL (an absolute
//! path) for the call and released after it; a missing library, export or state raises
//! ETransmissorError before anything is sent. Each call that reaches the library is written to the
//! message log (registro_mensagens.h).
class TInterfaceTransmissor
{
public:
    TInterfaceTransmissor() = default;
    TInterfaceTransmissor(const TInterfaceTransmissor &) = delete;
    TInterfaceTransmissor &operator=(const TInterfaceTransmissor &) = delete;

    //! Where the program's transmission library is: "libKestrelWS.so" through AppPaths::readPath.
    static QString caminhoBiblioteca();

    TConfigUFs &ConfigUFs() noexcept { return m_configUFs; }
    const TConfigUFs &ConfigUFs() const noexcept { return m_configUFs; }
    //! Copies the given states into the owned collection.
    void setConfigUFs(const TConfigUFs &p) { m_configUFs = p; }
    TConfigProxy &ConfigProxy() noexcept { return m_configProxy; }
    const TConfigProxy &ConfigProxy() const noexcept { return m_configProxy; }
    //! Copies the given proxy into the owned one.
    void setConfigProxy(const TConfigProxy &p) { m_configProxy = p; }
    //! The library's file: an absolute path.
    QString PathDLL;

    QString autorizarTransmissaoDocumento(const QString &pUF, const QString &pCabecalho, const QString &pMensagem);
    QString transmitirDocumento(const QString &pUF, const QString &pCabecalho, const QString &pMensagem);
    QString consultarDadosCadastrais(const QString &pUF, const QString &pCabecalho, const QString &pMensagem);
    //! Header and message are empty.
    QString obterVersoesTAVIR(const QString &pUF);
    QString identificar(const QString &pUF, const QString &pCabecalho, const QString &pMensagem);
    QString obterPerfil(const QString &pUF, const QString &pCabecalho, const QString &pMensagem);
    QString confirmarRecepcaoDocumento(const QString &pUF, const QString &pCabecalho, const QString &pMensagem);

private:
    //! Calls the export "_" + pOperacao with the thirteen texts on a worker thread (the progress
    //! and Cancel shown meanwhile) and returns a copy of its reply.
    QString chamada(const QString &pOperacao, const QString &pUF, const QString &pCabecalho, const QString &pMensagem);
    //! The call itself, on the worker: the library loaded, called and released; pUrl the address used.
    QString chamadaDaBiblioteca(const QString &pOperacao, const QString &pUF, const QString &pCabecalho, const QString &pMensagem,
                                QString &pUrl) const;

    TConfigUFs m_configUFs;
    TConfigProxy m_configProxy;
};

} // namespace tavir
