#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// Writes valid record files of the test layout (testdata/layout) for the tests, the benchmarks
// and as fuzzing seeds. By default the file is the DeSTDA as the public layout has it: blocks 0,
// G and 9, with the taxpayer, its accountant, its substitute registrations and the DeSTDA totals
// (G600/G605, G620/G625 for the taxpayer's state and each substitute state). Asked for a number
// of lines, it also holds documents up to about that many lines: blocks 0, C, E, G, H, 8 and 9
// (without G, or without G and 8, for the other documents of TDocumentoRegistros) with real codes
// from the layout's reference tables, valid CNPJ, CPF and state registrations, documents whose
// items and totals satisfy the layout's rules, and the block 9 counts. Rows come in the order of
// their alternate keys and values in the form the program's generators write them, so that a
// file imported and written back out comes back the same. The content depends only on the
// options (the same seed gives the same bytes), and the lines are produced one at a time; only
// the order of the documents is kept (a number each), so the memory used grows little with the
// file. On request the file also holds one line of every other record of the layout
// (TodosRegistros), written from the record table that the build makes from the layout's block
// tables.

namespace tavir {

//! The line break written after every line.
enum class TQuebraLinhaRegistros { CRLF, LF, CR };

//! The document the file is, among the obligations the test layout serves.
enum class TDocumentoRegistros {
    //! The DeSTDA (obligation S), the document the program imports as a whole file: content
    //! 30, blocks 0, G and 9; with documents (a number of lines asked for), blocks 0, C, E, G,
    //! H, 8 and 9; block 9 counting block G names it.
    DeSTDA,
    //! The ICMS/IPI apuração (obligation D), a file the program adds to an open period: content
    //! 20, blocks 0, C, E, H and 9, without blocks G and 8.
    ApuracaoICMS,
    //! The state's monthly form (obligation E), also added to an open period: content 30,
    //! blocks 0, C, E, H, 8 and 9, without block G.
    GIAM,
};

//! What to generate.
struct TOpcoesGeracaoRegistros
{
    //! Lines wanted; the file comes as close as the shape of its documents allows (at least the
    //! smallest valid file with documents, about 85 lines). 0, for the DeSTDA: no documents, the
    //! file of blocks 0, G and 9 alone.
    qint64 QtdLinhas = 0;
    //! Seed of the content.
    quint64 Semente = 1;
    //! Line break.
    TQuebraLinhaRegistros Quebra = TQuebraLinhaRegistros::CRLF;
    //! Year of the period of the file.
    int Ano = 2024;
    //! Month of the period of the file (1-12).
    int Mes = 3;
    //! Also one line of every other record of the layout's block tables (every block, every
    //! record id): each under the first line of its parent, with content of its fields' kinds.
    bool TodosRegistros = false;
    //! The document (obligation) the file is.
    TDocumentoRegistros Documento = TDocumentoRegistros::DeSTDA;
    //! The states where the taxpayer is also registered as a tax substitute: one 0002 line each,
    //! in state order, with a valid registration of that state (a state the generator builds none
    //! for is refused).
    QStringList UFsSubstitutas;
};

//! What was generated.
struct TResumoGeracaoRegistros
{
    //! Lines written.
    qint64 QtdLinhas = 0;
    //! Bytes written, line breaks included.
    qint64 QtdBytes = 0;
    //! Lines per record id.
    QMap<QString, qint64> QtdPorRegistro;
    //! Documents of block C (C020 lines).
    qint64 QtdDocumentos = 0;
    //! Participants (0150 lines).
    qint64 QtdParticipantes = 0;
    //! Items (0200 lines).
    qint64 QtdItens = 0;
};

//! Generates the lines and hands each one, Windows-1252 and without its break, to pGrava.
TResumoGeracaoRegistros geraRegistros(const TOpcoesGeracaoRegistros &pOpcoes,
                                      const std::function<void(QByteArrayView pLinha)> &pGrava);

//! Writes the record file; raises EInOutError when the file cannot be written.
TResumoGeracaoRegistros geraArquivoRegistros(const QString &pArquivo, const TOpcoesGeracaoRegistros &pOpcoes);

//! The lines as text (decoded from Windows-1252), one entry per line; for small files.
QStringList geraListaRegistros(const TOpcoesGeracaoRegistros &pOpcoes);

//! A valid state registration of the state, deterministic by the number; empty for a state
//! whose registrations the generator cannot build.
QString geraInscricaoEstadual(const QString &pUF, quint64 pNumero);

//! A valid CNPJ (establishment 0001), deterministic by the number.
QString geraCNPJ(quint64 pNumero);

//! A valid CPF, deterministic by the number.
QString geraCPF(quint64 pNumero);

} // namespace tavir
