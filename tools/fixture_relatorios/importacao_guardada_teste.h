#pragma once

// The March 2015 period (or another record file) imported once per build of a test program and
// copied into each test's data folder: an import of the file takes most of a report or backup
// test's time, and the tests that only need its rows get the same database from every import.
// Tests of the import itself call TFixtureRelatorios::importa. The same is done for the first
// start of the data module over the template, for the tests that write their own rows.

#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/testsupport/test_support.h"

#include "database/datamodules/dm.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <stdexcept>

namespace tavir::fixture {

namespace detalhe {

//! Adds a file's whole content to the digest; raises when it cannot be read.
inline void somaConteudo(QCryptographicHash &pDigest, const QString &pArquivo)
{
    QFile f(pArquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + pArquivo.toStdString());
    pDigest.addData(QFileInfo(pArquivo).fileName().toUtf8() + '\n');
    pDigest.addData(&f);
    pDigest.addData(QByteArrayView("\n;\n"));
}

//! Adds the size and time of a file (a link: of its target) to the digest.
inline void somaConstrucao(QCryptographicHash &pDigest, const QFileInfo &pInfo)
{
    pDigest.addData(pInfo.fileName().toUtf8() + ' ' + QByteArray::number(pInfo.size()) + ' ' +
                    QByteArray::number(pInfo.lastModified().toMSecsSinceEpoch()) + '\n');
}

inline void escreve(const QString &pArquivo, const QByteArray &pTexto)
{
    QFile f(pArquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(pTexto) != pTexto.size())
        throw std::runtime_error("cannot write " + pArquivo.toStdString());
}

//! The trimmed content of a file, which is removed; empty when there is none.
inline QByteArray leEApaga(const QString &pArquivo)
{
    QFile f(pArquivo);
    const QByteArray texto = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
    f.close();
    QFile::remove(pArquivo);
    return texto;
}

} // namespace detalhe

namespace detalhe {

//! What every kept copy of a fixture's databases depends on besides its own recipe: the rules
//! context (the layout and the template it gives), the test program, into which all import,
//! schema and data-module code is linked (relinked whenever one of its libraries is rebuilt), and
//! the installation's own libraries.
inline void somaAmbiente(QCryptographicHash &pReceita, TAmbienteImportacao &pFixture)
{
    somaConteudo(pReceita, pFixture.pastaRegras() + QStringLiteral("/contexto.rgv"));
    somaConstrucao(pReceita, QFileInfo(QCoreApplication::applicationFilePath()));
    QDirIterator instalacao(pFixture.pastas().instalacao, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList arquivos;
    while (instalacao.hasNext())
        arquivos << instalacao.next();
    arquivos.sort();
    // The libraries are links to the build's; the rules' copy is new in every test (its content
    // counts above).
    for (const QString &a : arquivos)
        if (QFileInfo(a).isSymLink())
            somaConstrucao(pReceita, QFileInfo(QFileInfo(a).canonicalFilePath()));
}

//! Puts into pFixture's root the template and the data folder that pFaz leaves there (pFaz
//! returns a note kept with them), from a copy kept per build under pFamilia and the recipe's
//! version, then starts the main data module; returns the note.
inline QByteArray iniciaDeCopia(TAmbienteImportacao &pFixture, const QString &pFamilia, const QByteArray &pReceita,
                                const std::function<QByteArray()> &pFaz)
{
    // The kept folder holds the template and the data folder as the fixture's root has them,
    // the note and the root it was made under (the settings file names its folders).
    const QString raiz = QFileInfo(pFixture.pastas().dados).absolutePath();
    const QString modelo = QStringLiteral("/instalacao/Dados");
    const QString dados = QStringLiteral("/dados");
    const QString marca = QStringLiteral("/movimento_importado.txt");
    const QString marcaRaiz = QStringLiteral("/raiz_importacao.txt");
    if (QFileInfo(pFixture.pastas().dados).absoluteFilePath() != raiz + dados ||
        QFileInfo(pFixture.pastas().instalacao).absoluteFilePath() + QStringLiteral("/Dados") != raiz + modelo)
        throw std::logic_error("the fixture's folders are not laid out under one root");
    test::copiaPastaGuardada(pFamilia, test::versaoDoDia(pReceita), raiz, [&](const QString &pPasta) {
        const QByteArray nota = pFaz();
        pFixture.encerra();
        test::copiaArvore(raiz + modelo, pPasta + modelo);
        test::copiaArvore(raiz + dados, pPasta + dados);
        escreve(pPasta + marca, nota);
        escreve(pPasta + marcaRaiz, raiz.toUtf8());
    });
    const bool existe = QFileInfo::exists(raiz + marca);
    const QByteArray nota = leEApaga(raiz + marca);
    const QByteArray raizGuardada = leEApaga(raiz + marcaRaiz);
    if (!existe || raizGuardada.isEmpty())
        throw std::runtime_error("the kept databases have no note or root");
    // The settings files name the folders of the root the databases were made under.
    test::trocaPastaNasConfiguracoes(raiz + dados, raizGuardada, raiz.toUtf8());
    pFixture.inicia();
    return nota;
}

} // namespace detalhe

//! Imports pArquivo into a fixture made with TAmbienteImportacao::semBanco and starts its main
//! data module: from a copy of the databases an import of the same file made in this build of the
//! test program (each test gets its own files), or, without the build's cache, by making the
//! template and importing as TFixtureRelatorios::importa does. The copy is versioned by the record
//! file, the rules context, the test program and the installation's libraries, and the day.
//! Returns the period's number.
inline int importaGuardado(TFixtureRelatorios &pFixture, const QString &pArquivo)
{
    if (pFixture.iniciado())
        throw std::logic_error("importaGuardado takes a fixture made without its databases");
    const auto importaDeFato = [&pFixture, &pArquivo] {
        pFixture.preparaModelo();
        pFixture.inicia();
        return pFixture.importa(pArquivo);
    };
    if (qEnvironmentVariableIsEmpty("TAVIR_CACHE_BANCOS"))
        return importaDeFato();
    QCryptographicHash receita(QCryptographicHash::Sha256);
    detalhe::somaConteudo(receita, pArquivo);
    detalhe::somaAmbiente(receita, pFixture);
    const QString familia = QStringLiteral("periodo_importado_") +
                            QFileInfo(QCoreApplication::applicationFilePath()).fileName() + QLatin1Char('_') +
                            QFileInfo(pArquivo).completeBaseName();
    bool ok = false;
    const int movimento = detalhe::iniciaDeCopia(pFixture, familia, receita.result(), [&] {
                              return QByteArray::number(importaDeFato());
                          }).toInt(&ok);
    if (!ok)
        throw std::runtime_error("the kept import has no period number");
    return movimento;
}

//! Makes the template with pCriaBanco and starts the main data module of a fixture made with
//! TAmbienteImportacao::semBanco, as the other constructor does: from a copy of the template and
//! the data folder as the first start left them in this build of the test program (each test
//! gets its own files and its own start), or, without the build's cache, by making them. The
//! copy is versioned as importaGuardado's, by pNome (what pCriaBanco makes) and the rules.
inline void iniciaGuardado(TAmbienteImportacao &pFixture, const QString &pNome,
                           const TAmbienteImportacao::TCriaBanco &pCriaBanco)
{
    if (pFixture.iniciado())
        throw std::logic_error("iniciaGuardado takes a fixture made without its databases");
    const auto iniciaDeFato = [&pFixture, &pCriaBanco] {
        pFixture.preparaModelo(pCriaBanco);
        pFixture.inicia();
    };
    if (qEnvironmentVariableIsEmpty("TAVIR_CACHE_BANCOS")) {
        iniciaDeFato();
        return;
    }
    QCryptographicHash receita(QCryptographicHash::Sha256);
    receita.addData(pNome.toUtf8() + '\n');
    detalhe::somaAmbiente(receita, pFixture);
    // One family per rules context: a program whose tests use several keeps a copy of each.
    QFile regras(pFixture.pastaRegras() + QStringLiteral("/contexto.rgv"));
    if (!regras.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + regras.fileName().toStdString());
    const QString familia =
        QStringLiteral("periodo_iniciado_") + QFileInfo(QCoreApplication::applicationFilePath()).fileName() +
        QLatin1Char('_') + pNome + QLatin1Char('_') +
        QString::fromLatin1(QCryptographicHash::hash(regras.readAll(), QCryptographicHash::Sha256).toHex().left(12));
    detalhe::iniciaDeCopia(pFixture, familia, receita.result(), [&] {
        iniciaDeFato();
        return QByteArray("iniciado");
    });
}

} // namespace tavir::fixture
