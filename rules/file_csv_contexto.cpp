/*
 * Feeds the fields of each split CSV line into the run-time fields of the record type the
 * validator has selected. Field 1, the record id, must come first, because it decides where the
 * later positions land. One text reader throws when a value has no field; the other finds the id
 * by its bytes, lets fields view the read block and drops values with no place. Those views hold
 * only as long as the block, so they become copies before the next block is read and when the
 * reader is destroyed.
 */
#include "rules/file_csv_contexto.h"
#include "rules/file_csv_p.h"

#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "platform/text/win1252.h"
#include "rules/rt_contexto.h"
#include "rules/validador_zet.h"

namespace tavir {

// --- shared part -------------------------------------------------------------------------------

template <class Base>
QString TLeitorContexto<Base>::getFieldValue(int pIndex) const
{
    // Position 1, positions past the limit and lines with no current record are answered by the
    // base reader. A position within the limit that the record lacks gives an empty text, not an
    // error.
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

// The member definitions above exist only in this file and the header declares these two
// instantiations extern, so a reader over another base needs its own line here.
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

// --- TIdsRegistroPorBytes ----------------------------------------------------------------------

void TIdsRegistroPorBytes::prepara(TRegistrosZET &pRegistros)
{
    std::vector<std::pair<quint64, TRegistroZET *>> ids;
    for (int i = 0; i < pRegistros.Count(); ++i) {
        const QString &id = pRegistros.getRegistro(i)->Id();
        // A longer id would run into the top byte of the key, which holds the length. For ids
        // skipped here procura finds nothing and registroLido hands them to the base reader.
        if (id.isEmpty() || id.size() > kMaxBytes || !text::isWin1252(id))
            continue;
        const QByteArray bytes = text::toWin1252(id);
        // What the layout's search gives for this text, when that record has this very id.
        TRegistroZET *r = pRegistros.getByIdRegistro(id);
        if (r && r->Id() == id)
            ids.emplace_back(chaveDe(bytes.constData(), bytes.size()), r);
    }
    // The size is a power of two above twice the id count, so over half the slots stay empty and
    // the probing in procura ends. With 20 ids, 41 slots are needed: the size goes 8, 16, 32, 64,
    // bits reaches 6 and the shift is 58, which leaves a 6-bit slot number.
    size_t tamanho = 8;
    int bits = 3;
    while (tamanho < 2 * ids.size() + 1) {
        tamanho *= 2;
        ++bits;
    }
    m_entradas.assign(tamanho, Entrada{});
    m_mascara = tamanho - 1;
    m_deslocamento = 64 - bits;
    for (const auto &[chave, registro] : ids) {
        size_t i = posicao(chave);
        while (m_entradas[i].registro && m_entradas[i].chave != chave)
            i = (i + 1) & m_mascara;
        if (!m_entradas[i].registro)
            m_entradas[i] = Entrada{chave, registro};
    }
}

// --- TFileTextCSVContextoEx --------------------------------------------------------------------

void TFileTextCSVContextoEx::registroLido(const char *pBegin, qsizetype pLen)
{
    // Built once and holding plain pointers, so the layout's records must stay in place and keep
    // their ids while the reader is in use.
    if (!fIdsPreparados && fValidador && fValidador->Contexto()) {
        fIds.prepara(fValidador->Contexto()->Registros());
        fIdsPreparados = true;
    }
    TRegistroZET *r = fValidador ? fIds.procura(pBegin, pLen) : nullptr;
    if (!r) {
        TLeitorContexto::registroLido(pBegin, pLen);
        return;
    }
    // A known id: its text is the record's id (the bytes one by one), and its record is already
    // found.
    atribuiTexto(fFields[1], r->Id());
    // Cleared first: if the validator throws, the assignment is never reached, and the line's
    // fields are dropped instead of landing in the previous record's.
    fCamposLinha = nullptr;
    protegido([this, r] { fCamposLinha = fValidador->registroIdentificado(r); });
}

void TFileTextCSVContextoEx::idRegistroLido(const QString &pIdRegistro)
{
    fCamposLinha = nullptr;
    if (fValidador) {
        fValidador->registroIdentificado(pIdRegistro);
        fCamposLinha = fValidador->camposRunTimeAtuais();
    }
}

// This body runs before the base reader's buffer is destroyed, so the viewed bytes can still be
// copied.
TFileTextCSVContextoEx::~TFileTextCSVContextoEx() { guardaCamposDoBloco(); }

void TFileTextCSVContextoEx::antesDeLerBloco() { guardaCamposDoBloco(); }

void TFileTextCSVContextoEx::guardaCamposDoBloco()
{
    for (TrtCampo *c : fCamposNoBloco)
        c->guardaBytes();
    fCamposNoBloco.clear();
}

void TFileTextCSVContextoEx::armazenaCampo(int pPos, const char *pBegin, qsizetype pLen)
{
    // A value with no field to hold it (unknown record, position past the record) is dropped.
    if (!fCamposLinha || pPos < 0 || static_cast<size_t>(pPos) >= fCamposLinha->size())
        return;
    TrtCampo *c = (*fCamposLinha)[static_cast<size_t>(pPos)];
    if (!c)
        return;
    // A field cut by a block boundary arrives joined in storage the reader reuses: copied.
    if (!estaNoBloco(pBegin, pLen))
        return c->setFieldBufferValue(pBegin, pLen);
    if (c->setFieldBufferView(pBegin, pLen))
        lembraCampoNoBloco(c);
}

bool TFileTextCSVContextoEx::lembraCampoNoBloco(TrtCampo *pCampo)
{
    protegido([&] { fCamposNoBloco.push_back(pCampo); });
    // False makes separaCampos stop handing fields straight to the sink.
    return !fFalhaLinha;
}

void TFileTextCSVContextoEx::splitLine()
{
    // Fields 2 and up in the block: straight to the record's run-time fields, as armazenaCampo.
    struct Sink
    {
        TFileTextCSVContextoEx &leitor;
        TrtCampo *const *campos = nullptr;
        // The positions of the line's record type (none for an unknown one).
        int prontoAte()
        {
            // Taken afresh because reading field 1 replaces the vector. With 10 entries the result
            // is 9, the last valid index; operator() relies on this bound and checks no range
            // itself.
            const std::vector<TrtCampo *> *v = leitor.fCamposLinha;
            if (!v || v->empty())
                return 0;
            campos = v->data();
            return static_cast<int>(v->size()) - 1;
        }
        bool operator()(int pPos, const char *pBegin, qsizetype pLen) const
        {
            TrtCampo *c = campos[pPos];
            if (c && c->setFieldBufferView(pBegin, pLen))
                return leitor.lembraCampoNoBloco(c);
            return true;
        }
    };
    splitLineCom(Sink{*this});
}

// --- TFileStringsCSVContextoEx -----------------------------------------------------------------

void TFileStringsCSVContextoEx::idRegistroLido(const QString &pIdRegistro)
{
    if (fValidador)
        fValidador->registroIdentificado(pIdRegistro);
}

void TFileStringsCSVContextoEx::armazenaCampo(int pPos, const QChar *pBegin, qsizetype pLen)
{
    // A position without a field is skipped silently, where TFileTextCSVContexto throws.
    if (TrtCampo *c = fValidador ? fValidador->campoRunTimeAtual(pPos) : nullptr)
        c->setFieldBufferValue(pBegin, static_cast<int>(pLen));
}

} // namespace tavir
