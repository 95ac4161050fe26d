#include "rules/file_csv_contexto.h"

#include "layout/registro_zet.h"
#include "rules/rt_contexto.h"
#include "rules/validador_zet.h"

namespace tavir {

// --- shared part -------------------------------------------------------------------------------

template <class Base>
QString TLeitorContexto<Base>::getFieldValue(int pIndex) const
{
    if (pIndex < 2 || pIndex > this->MaxFields() || !fValidador || !fValidador->RegistroAtual())
        return Base::getFieldValue(pIndex);
    const TrtCampo *c = fValidador->campoRunTimeAtual(pIndex);
    return c ? c->Valor() : QString();
}

template <class Base>
void TLeitorContexto<Base>::pontoAcompanhamento()
{
    if (fValidador)
        fValidador->verificaAtualizacaoJanela();
    Base::pontoAcompanhamento();
}

template class TLeitorContexto<TFileTextCSV>;
template class TLeitorContexto<TFileStringsCSV>;

// --- TFileTextCSVContexto ----------------------------------------------------------------------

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

// --- TFileTextCSVContextoEx --------------------------------------------------------------------

void TFileTextCSVContextoEx::idRegistroLido(const QString &pIdRegistro)
{
    fCamposLinha = nullptr;
    if (fValidador) {
        fValidador->registroIdentificado(pIdRegistro);
        fCamposLinha = fValidador->camposRunTimeAtuais();
    }
}

void TFileTextCSVContextoEx::armazenaCampo(int pPos, const char *pBegin, qsizetype pLen)
{
    // A value with no field to hold it (unknown record, position past the record) is dropped.
    if (!fCamposLinha || pPos < 0 || static_cast<size_t>(pPos) >= fCamposLinha->size())
        return;
    if (TrtCampo *c = (*fCamposLinha)[static_cast<size_t>(pPos)])
        c->setFieldBufferValue(pBegin, pLen);
}

// --- TFileStringsCSVContextoEx -----------------------------------------------------------------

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

} // namespace tavir
