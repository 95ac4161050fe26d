#pragma once

#include "reading/indicadores_contribuinte.h"

#include <QChar>
#include <QString>

namespace tavir {

class TArquivoGerado;
class TContextoImportacao;
class TInterfaceRegistro;

//! The handler of the block being read: hands the record to its block's importer and sets
//! pFimBloco when the block is finished.
using TProcessaRegistroBloco = void (*)(TInterfaceRegistro &pInterfaceRegistro, TContextoImportacao &pContexto, bool &pFimBloco);

//! The handler of the block a record opens ("0000", "A001" ... "9001"), or null.
TProcessaRegistroBloco SelecionaMetodo(const TInterfaceRegistro &pInterfaceRegistro);

// The block handlers. Blocks 0, C, E, F, G, H and 8 get their closing record too; blocks A, B, D,
// I, J, Z and 9 stop before it (they are written after the file by the context's writers).
void ProcessaRegistroBloco0(TInterfaceRegistro &pInterfaceRegistro, TContextoImportacao &pContexto, bool &pFimBloco);
void ProcessaRegistroBlocoA(TInterfaceRegistro &pInterfaceRegistro, TContextoImportacao &pContexto, bool &pFimBloco);
void ProcessaRegistroBlocoB(TInterfaceRegistro &pInterfaceRegistro, TContextoImportacao &pContexto, bool &pFimBloco);
void ProcessaRegistroBlocoC(TInterfaceRegistro &pInterfaceRegistro, TContextoImportacao &pContexto, bool &pFimBloco);
void ProcessaRegistroBlocoD(TInterfaceRegistro &pInterfaceRegistro, TContextoImportacao &pContexto, bool &pFimBloco);
void ProcessaRegistroBlocoE(TInterfaceRegistro &pInterfaceRegistro, TContextoImportacao &pContexto, bool &pFimBloco);
void ProcessaRegistroBlocoF(TInterfaceRegistro &pInterfaceRegistro, TContextoImportacao &pContexto, bool &pFimBloco);
void ProcessaRegistroBlocoG(TInterfaceRegistro &pInterfaceRegistro, TContextoImportacao &pContexto, bool &pFimBloco);
void ProcessaRegistroBlocoH(TInterfaceRegistro &pInterfaceRegistro, TContextoImportacao &pContexto, bool &pFimBloco);
void ProcessaRegistroBlocoI(TInterfaceRegistro &pInterfaceRegistro, TContextoImportacao &pContexto, bool &pFimBloco);
void ProcessaRegistroBlocoJ(TInterfaceRegistro &pInterfaceRegistro, TContextoImportacao &pContexto, bool &pFimBloco);
void ProcessaRegistroBlocoZ(TInterfaceRegistro &pInterfaceRegistro, TContextoImportacao &pContexto, bool &pFimBloco);
void ProcessaRegistroBloco8(TInterfaceRegistro &pInterfaceRegistro, TContextoImportacao &pContexto, bool &pFimBloco);
void ProcessaRegistroBloco9(TInterfaceRegistro &pInterfaceRegistro, TContextoImportacao &pContexto, bool &pFimBloco);

//! What the import pass keeps from record to record: the handler of the block being read and
//! what the header records say about the file.
class TDespachoBlocos
{
public:
    //! Over the import context (not owned).
    explicit TDespachoBlocos(TContextoImportacao &pContexto) : m_contexto(pContexto) {}

    //! One record read by the validator at line pLinha: handed to its block's importer when it
    //! belongs to the obligation, else listed as not incorporated; then the header records' data.
    void LeuRegistro(TInterfaceRegistro &pInterfaceRegistro, qint64 pLinha);
    //! One record read by a validation that imports nothing: the entry and exit items (C300) and
    //! the incentive programme (0025 "DV001") are noted, and the record goes to the file being
    //! validated, its line into the index records when it is one of them and into the receipt.
    void LeuRegistroValidacao(TInterfaceRegistro &pInterfaceRegistro, TArquivoGerado *pArquivo);
    //! Back to the state before a file: no block open, nothing counted.
    void Reinicia();

    //! The obligation letter of the run: a record is imported when its obligations hold it
    //! (none until the run sets it: nothing is imported).
    QChar Obrigatoriedade;
    //! False when every record of an open block is imported, whatever its obligations (a
    //! delivered capsule holds only records of its obligation); nothing is then listed as not
    //! incorporated.
    bool FiltraObrigatoriedade = true;
    //! The handler of the block being read; null before the first block and between blocks.
    TProcessaRegistroBloco ProcessaBlocoAtual = nullptr;
    //! Record ids read but not handed to an importer, each preceded by " , ".
    QString RegistrosNaoIncorporados;
    //! The trimmed fields of the file's record 0030.
    TReg0030 Reg0030;
    //! IND_DAD of record 0001, untrimmed.
    QString IndicadorConteudo;
    //! The highest participant (0150) and nature-of-operation (0400) codes read.
    qint64 MaxCodPar = 0;
    qint64 MaxNatOper = 0;
    //! "S" once a validation met an item of an entry (CFOP below 5000), of an exit, or the
    //! incentive programme DV001; "N" until then.
    QString ItemEntrada = QStringLiteral("N");
    QString ItemSaida = QStringLiteral("N");
    QString Caldrim = QStringLiteral("N");

private:
    TContextoImportacao &m_contexto;
};

} // namespace tavir
