#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "platform/ui/pausa_janela.h"

#include <functional>

namespace tavir::test {

//! The private temporary folder of this test process; removed when the process ends.
QString tempDir();

//! The folder of shared fixtures (testdata/ at the repository root).
QString testDataDir();

//! A path inside testdata/.
QString testData(const QString &relative);

//! Copies the folder `de` with its subfolders into `para` (made when missing), replacing files of
//! the same name; raises std::runtime_error when a file cannot be copied.
void copiaArvore(const QString &de, const QString &para);

//! Puts at `destino` a copy of the folder `faz` fills (it is given an empty folder), kept in the
//! build's cache of test material (the folder TAVIR_CACHE_BANCOS names) as `familia`/`versao`
//! and made only when no test made that version yet; a new version removes the family's older
//! ones. Without that variable `faz` fills `destino` itself. For material that is the same in
//! every test process and slow to make (keys, generated rules).
void copiaPastaGuardada(const QString &familia, const QString &versao, const QString &destino,
                        const std::function<void(const QString &pPasta)> &faz);

//! A version for copiaPastaGuardada of material valid for a few days: today's date (UTC) and a
//! digest of the recipe that makes it.
QString versaoDoDia(const QByteArray &receita);

//! In every settings file (*.ini) under `pasta`, the folder `de` named again as `para`: a copy of
//! kept material made in another folder still names its own; raises std::runtime_error when a
//! file cannot be read or written.
void trocaPastaNasConfiguracoes(const QString &pasta, const QByteArray &de, const QByteArray &para);

//! Compiles the layout XML files of `base`/xml with the rule compiler `ferramenta` into
//! `base`/plano and `base`/cifrado. The output is made once per build for the same XML files and
//! compiler (kept with copiaPastaGuardada under `familia`, followed by the digest of what it
//! compiles when `familiaPorDigesto`, so that parallel tests of other files keep theirs) and
//! copied. Raises std::runtime_error with the compiler's errors when it fails; a failed output is
//! not kept.
void compilaContextoGuardado(const QString &familia, const QString &base, const QString &ferramenta,
                             bool familiaPorDigesto = false);

//! Runs every test inside a private temporary folder (also the process's TMPDIR and TAVIR_HOME);
//! the caller has made its application object. Ends the program with the tests' exit code (2 without
//! a folder), without the exit handlers.
[[noreturn]] int executaTestes();

//! While it lives, the self-starting windows keep their shipped pause (executaTestes shortens it):
//! for the tests of the pause itself and of what happens during it.
class PausaDasJanelasComoEnviada
{
public:
    PausaDasJanelasComoEnviada() : m_anterior(pausaJanelaTesteMs()) { pausaJanelaTesteMs() = -1; }
    ~PausaDasJanelasComoEnviada() { pausaJanelaTesteMs() = m_anterior; }
    PausaDasJanelasComoEnviada(const PausaDasJanelasComoEnviada &) = delete;
    PausaDasJanelasComoEnviada &operator=(const PausaDasJanelasComoEnviada &) = delete;

private:
    int m_anterior;
};

} // namespace tavir::test
