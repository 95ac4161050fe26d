#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

struct evp_pkey_st;

namespace tavir::test {

//! A test PKI made with libcrypto in a folder at test time (no key is committed), its keys,
//! certificates and lists written as `openssl` writes them:
//!  - "raizA" (accepted root) with the intermediate "intA", and "intA2" (also under raizA, left
//!    out of the chain candidates by the tests that want it missing);
//!  - "intN" under raizA, a CA whose key usage lacks certificate signing;
//!  - "raizB" outside the anchors with its intermediate "intB";
//!  - "raizC", whose subject key identifier has 21 octets (42 hexadecimal characters), with its
//!    holder "sobC"; "intD" under raizA, whose key identifier is raizC's first 20 octets;
//!  - holders under intA: "bom", "expirado" (01/02/2020 to 01/01/2021), "naoValidoAinda",
//!    "caTrue" (basic constraints CA:TRUE), "revogado" (in intA's list), "ultimoSegundo" (valid
//!    until 31/12/2030 23:59:59 UTC), "urlMorta" (its list at the dead URL);
//!    "semIntermediaria" under intA2, "sobB" under intB, "sobIntN" under intN.
//!  - holders under intA with ICP-Brasil other names in the subject alternative name:
//!    "titularCpf" (CPF 52998224725), "titularCnpj" (CNPJ 11222333000181, responsible CPF
//!    11144477735), and "cpfZerado", "cpfIguais", "cpfDigitoErrado", "cnpjZerado", whose number is
//!    no valid one while a valid CPF lies elsewhere in the entry;
//!  - "expiradoRevogado" under intA2, expired as "expirado" and the one entry of intA2's list.
//! Each CA's list is "<base>/<ca>.crl"; `crl()` gives its DER bytes, `crlAdulterada()` the
//! same with one byte of the signature changed.
class PkiTeste
{
public:
    //! `baseCrl`: "http://127.0.0.1:<port>"; `urlMorta`: the base of a server that never answers.
    PkiTeste(const QString &pasta, const QString &baseCrl, const QString &urlMorta);

    QString pasta() const { return m_pasta; }
    //! The PEM certificate file of `nome`.
    QString certificado(const QString &nome) const;
    QString chave(const QString &nome) const;
    QByteArray der(const QString &nome) const;
    //! The current list of CA `ca` (DER).
    QByteArray crl(const QString &ca) const;
    QByteArray crlAdulterada(const QString &ca) const;
    //! A current list of CA `ca` that revokes nothing.
    QByteArray crlVazia(const QString &ca) const;
    //! A PKCS#12 file of holder `nome` with the chain `cadeia`, made with or without -legacy.
    QString pkcs12(const QString &nome, const QString &senha, bool legado, const QStringList &cadeia = {}) const;
    //! A PKCS#7 file (DER, ".p7b") holding the certificates `nomes` in that order.
    QString p7b(const QStringList &nomes, const QString &arquivo) const;

    //! Runs `openssl` with `args`; fails the test (throws) on a non-zero exit.
    static QByteArray openssl(const QStringList &args, const QString &pastaTrabalho = {});

private:
    struct Autoridade;

    void raiz(const QString &nome, const QString &cn, const QString &ski = QStringLiteral("hash"));
    void emite(const QString &nome, const QString &cn, const QString &ca, const QString &extensoes,
               const QString &inicio = {}, const QString &fim = {});
    void novaChave(const QString &nome);
    void preparaCa(const QString &nome);
    void revoga(const QString &ca, const QString &nome);
    QByteArray lista(const QString &ca, bool comRevogados) const;
    QString caminho(const QString &nome, const char *sufixo) const;

    QString m_pasta;
    QString m_base;
    QString m_morta;
    //! Keys by owner ("titulares" for the holders' shared one), and each CA's serial numbers,
    //! list numbers and revoked entries (what `openssl ca` keeps in its folder).
    QMap<QString, std::shared_ptr<evp_pkey_st>> m_chaves;
    QMap<QString, std::shared_ptr<Autoridade>> m_autoridades;
};

//! Writes at `arquivo` (PEM, PKCS#8) the RSA-2048 key `nome` of this build's tests: made once
//! and kept with copiaPastaGuardada, since its generation takes about a second of CPU. Each
//! `nome` is a different key; certificates are still made from it by each test.
void chaveRsaGuardada(const QString &nome, const QString &arquivo);

} // namespace tavir::test

#include "tools/testsupport/servidor_http_teste.h"

#include <memory>

namespace tavir::test {

//! The test PKI of this process, made on first use in its temporary folder, with its lists
//! published on a loopback HTTP server and a dead server for "urlMorta".
struct AmbientePki
{
    ServidorHttpTeste http;
    ServidorMudoTeste mudo;
    std::unique_ptr<PkiTeste> pki;

    //! Publishes the current list of every CA (undoing any adulteration).
    void publicaListas();
};

AmbientePki &ambientePki();

} // namespace tavir::test
