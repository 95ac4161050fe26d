#include "rules/file_csv_contexto.h"

#include "layout/registro_zet.h"
#include "rules/rt_contexto.h"
#include "rules/validador_zet.h"

namespace tavir {

namespace {

// Field pIndex of a context reader: the record id from the array, the rest from the run-time
// fields of the current record type (empty when the record has no such field).
template <class Leitor, class Base>
QString valorContexto(const Leitor &leitor, TValidadorZET *validador, int pIndex)
{
    if (pIndex < 2 || pIndex > leitor.MaxFields() || !validador || !validador->RegistroAtual())
        return leitor.Base::getFieldValue(pIndex);
    const TrtCampo *c = validador->campoRunTimeAtual(pIndex);
    return c ? c->Valor() : QString();
}

} // namespace

// --- TFileTextCSVContexto ----------------------------------------------------------------------

TFileTextCSVContexto::TFileTextCSVContexto(const QString &pFileName, QChar pSeparator, int pMaxFields,
                                           TValidadorZET *pValidador)
    : TFileTextCSV(pFileName, pSeparator, pMaxFields), fValidador(pValidador)
{
}

TFileTextCSVContexto::~TFileTextCSVContexto() { fValidador = nullptr; }

QString TFileTextCSVContexto::getFieldValue(int pIndex) const
{
    return valorContexto<TFileTextCSVContexto, TFileTextCSV>(*this, fValidador, pIndex);
}

QString TFileTextCSVContexto::valorCampoLinha(int pPos) const { return getFieldValue(pPos); }

void TFileTextCSVContexto::idRegistroLido(const QString &pIdRegistro)
{
    if (fValidador)
        fValidador->registroIdentificadoLeitura(pIdRegistro);
}

void TFileTextCSVContexto::armazenaCampo(int pPos, const char *pBegin, qsizetype pLen)
{
    TrtCampo *c = fValidador ? fValidador->campoRunTimeAtual(pPos) : nullptr;
    if (!c) {
        const TRegistroZET *r = fValidador ? fValidador->RegistroAtual() : nullptr;
        throw TavirError(QStringLiteral("O registro \"%1\" não tem o campo %2.")
                             .arg(r ? r->Id() : FieldValue(1))
                             .arg(pPos));
    }
    c->setFieldBufferValue(pBegin, pLen);
}

void TFileTextCSVContexto::pontoAcompanhamento()
{
    if (fValidador)
        fValidador->verificaAtualizacaoJanela();
    TFileTextCSV::pontoAcompanhamento();
}

// --- TFileTextCSVContextoEx --------------------------------------------------------------------

TFileTextCSVContextoEx::TFileTextCSVContextoEx(const QString &pFileName, QChar pSeparator, int pMaxFields,
                                               TValidadorZET *pValidador)
    : TFileTextCSV(pFileName, pSeparator, pMaxFields), fValidador(pValidador)
{
}

TFileTextCSVContextoEx::~TFileTextCSVContextoEx() { fValidador = nullptr; }

QString TFileTextCSVContextoEx::getFieldValue(int pIndex) const
{
    return valorContexto<TFileTextCSVContextoEx, TFileTextCSV>(*this, fValidador, pIndex);
}

QString TFileTextCSVContextoEx::valorCampoLinha(int pPos) const { return getFieldValue(pPos); }

void TFileTextCSVContextoEx::idRegistroLido(const QString &pIdRegistro)
{
    if (fValidador)
        fValidador->registroIdentificado(pIdRegistro);
}

void TFileTextCSVContextoEx::armazenaCampo(int pPos, const char *pBegin, qsizetype pLen)
{
    // A value with no field to hold it (unknown record, position past the record) is dropped.
    if (TrtCampo *c = fValidador ? fValidador->campoRunTimeAtual(pPos) : nullptr)
        c->setFieldBufferValue(pBegin, pLen);
}

void TFileTextCSVContextoEx::pontoAcompanhamento()
{
    if (fValidador)
        fValidador->verificaAtualizacaoJanela();
    TFileTextCSV::pontoAcompanhamento();
}

// --- TFileStringsCSVContextoEx -----------------------------------------------------------------

TFileStringsCSVContextoEx::TFileStringsCSVContextoEx(const QStringList &pLista, QChar pSeparator, int pMaxFields,
                                                     TValidadorZET *pValidador)
    : TFileStringsCSV(pLista, pSeparator, pMaxFields), fValidador(pValidador)
{
}

TFileStringsCSVContextoEx::~TFileStringsCSVContextoEx() { fValidador = nullptr; }

QString TFileStringsCSVContextoEx::getFieldValue(int pIndex) const
{
    return valorContexto<TFileStringsCSVContextoEx, TFileStringsCSV>(*this, fValidador, pIndex);
}

void TFileStringsCSVContextoEx::idRegistroLido(const QString &pIdRegistro)
{
    if (fValidador)
        fValidador->registroIdentificado(pIdRegistro);
}

void TFileStringsCSVContextoEx::armazenaCampo(int pPos, const QChar *pBegin, qsizetype pLen)
{
    if (TrtCampo *c = fValidador ? fValidador->campoRunTimeAtual(pPos) : nullptr)
        c->setFieldBufferValue(pBegin, static_cast<int>(pLen));
}

void TFileStringsCSVContextoEx::pontoAcompanhamento()
{
    if (fValidador)
        fValidador->verificaAtualizacaoJanela();
    TFileStringsCSV::pontoAcompanhamento();
}

} // namespace tavir
