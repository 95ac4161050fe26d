#pragma once

// The March 2015 period (or another record file) imported once per build of a test program and
// copied into each test's data folder: an import of the file takes most of a report or backup
// test's time, and the tests that only need its rows get the same database from every import.
// Tests of the import itself call TFixtureRelatorios::importa.

#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/testsupport/test_support.h"

#include "database/datamodules/dm.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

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
    // What makes the databases: the record file, the rules (and the layout and template they
    // give), and the code, all linked into the test program (relinked whenever one of its
    // libraries is rebuilt), besides the installation's own libraries.
    QCryptographicHash receita(QCryptographicHash::Sha256);
    detalhe::somaConteudo(receita, pArquivo);
    detalhe::somaConteudo(receita, pFixture.pastaRegras() + QStringLiteral("/contexto.rgv"));
    const QFileInfo programa(QCoreApplication::applicationFilePath());
    detalhe::somaConstrucao(receita, programa);
    QDirIterator instalacao(pFixture.pastas().instalacao, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList arquivos;
    while (instalacao.hasNext())
        arquivos << instalacao.next();
    arquivos.sort();
    // The libraries are links to the build's; the rules' copy is new in every test (its content
    // counts above).
    for (const QString &a : arquivos)
        if (QFileInfo(a).isSymLink())
            detalhe::somaConstrucao(receita, QFileInfo(QFileInfo(a).canonicalFilePath()));
    const QString familia = QStringLiteral("periodo_importado_") + programa.fileName() + QLatin1Char('_') +
                            QFileInfo(pArquivo).completeBaseName();
    // The kept folder holds the template and the data folder as the fixture's root has them,
    // the period's number and the root it was made under (the settings file names its folders).
    const QString raiz = QFileInfo(pFixture.pastas().dados).absolutePath();
    const QString modelo = QStringLiteral("/instalacao/Dados");
    const QString dados = QStringLiteral("/dados");
    const QString marca = QStringLiteral("/movimento_importado.txt");
    const QString marcaRaiz = QStringLiteral("/raiz_importacao.txt");
    if (QFileInfo(pFixture.pastas().dados).absoluteFilePath() != raiz + dados ||
        QFileInfo(pFixture.pastas().instalacao).absoluteFilePath() + QStringLiteral("/Dados") != raiz + modelo)
        throw std::logic_error("the fixture's folders are not laid out under one root");
    test::copiaPastaGuardada(familia, test::versaoDoDia(receita.result()), raiz, [&](const QString &pPasta) {
        const int movimento = importaDeFato();
        pFixture.encerra();
        test::copiaArvore(raiz + modelo, pPasta + modelo);
        test::copiaArvore(raiz + dados, pPasta + dados);
        detalhe::escreve(pPasta + marca, QByteArray::number(movimento));
        detalhe::escreve(pPasta + marcaRaiz, raiz.toUtf8());
    });
    bool ok = false;
    const int movimento = detalhe::leEApaga(raiz + marca).toInt(&ok);
    const QByteArray raizGuardada = detalhe::leEApaga(raiz + marcaRaiz);
    if (!ok || raizGuardada.isEmpty())
        throw std::runtime_error("the kept import has no period number or root");
    // The settings files name the folders of the root the import was made under.
    test::trocaPastaNasConfiguracoes(raiz + dados, raizGuardada, raiz.toUtf8());
    pFixture.inicia();
    return movimento;
}

} // namespace tavir::fixture
