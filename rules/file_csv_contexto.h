#pragma once

#include "rules/file_csv.h"

#include <QtEndian>

#include <cstring>

#include <vector>

namespace tavir {

class TRegistrosZET;
class TValidadorZET;
class TrtCampo;

//! What the three context readers share: the validator of the run, the line's fields 2 and up
//! read from the current record type's run-time fields, and the progress check at each point
//! the reader yields.
template <class Base>
class TLeitorContexto : public Base
{
public:
    template <class Fonte>
    TLeitorContexto(const Fonte &pFonte, QChar pSeparator, int pMaxFields, TValidadorZET *pValidador)
        : Base(pFonte, pSeparator, pMaxFields), fValidador(pValidador)
    {
    }
    ~TLeitorContexto() override { fValidador = nullptr; }

    //! The validator of the run; nullptr once the reader is being discarded.
    TValidadorZET *Validador() const { return fValidador; }
    //! Field 1 from the field array; fields 2 and up from the current record type.
    QString getFieldValue(int pIndex) const override;

protected:
    void pontoAcompanhamento() override;

    TValidadorZET *fValidador;
};

extern template class TLeitorContexto<TFileTextCSV>;
extern template class TLeitorContexto<TFileStringsCSV>;

//! Reader of an already validated file: the record id selects the record type and fires the
//! validator's OnAntesCarregarCamposRegistro; the other fields go to the run-time fields. An id
//! not in the layout, or a field beyond the record's fields, makes the read of the line fail.
class TFileTextCSVContexto : public TLeitorContexto<TFileTextCSV>
{
public:
    using TLeitorContexto::TLeitorContexto;

protected:
    void idRegistroLido(const QString &pIdRegistro) override;
    void armazenaCampo(int pPos, const char *pBegin, qsizetype pLen) override;
    QString valorCampoLinha(int pPos) const override { return getFieldValue(pPos); }
};

class TRegistroZET;

//! The record types of a layout by the Windows-1252 bytes of their ids, for ids of 1 to 7 bytes:
//! a byte string finds the record the layout's own search finds for its text, and nothing else.
class TIdsRegistroPorBytes
{
public:
    //! Takes the ids of pRegistros; an id of more than 7 bytes or without Windows-1252 bytes is
    //! left out.
    void prepara(TRegistrosZET &pRegistros);
    bool preparado() const { return !m_entradas.empty(); }
    //! The record whose id is exactly those bytes, or nullptr.
    TRegistroZET *procura(const char *pBegin, qsizetype pLen) const
    {
        if (pLen < 1 || pLen > kMaxBytes)
            return nullptr;
        const quint64 chave = chaveDe(pBegin, pLen);
        for (size_t i = posicao(chave);; i = (i + 1) & m_mascara) {
            const Entrada &e = m_entradas[i];
            if (e.chave == chave)
                return e.registro;
            if (!e.registro)
                return nullptr;
        }
    }

private:
    static constexpr qsizetype kMaxBytes = 7;
    struct Entrada
    {
        quint64 chave = 0;
        TRegistroZET *registro = nullptr;
    };
    // The bytes, low byte first, and the length in the top byte: no two ids share a key.
    static quint64 chaveDe(const char *pBegin, qsizetype pLen)
    {
        quint64 chave = static_cast<quint64>(pLen) << 56;
        if (pLen == 4) {
            // Most ids: the four bytes in one read.
            const auto b = reinterpret_cast<const unsigned char *>(pBegin);
            quint32 v;
            std::memcpy(&v, b, 4);
            return chave | qFromLittleEndian(v);
        }
        for (qsizetype i = 0; i < pLen; ++i)
            chave |= static_cast<quint64>(static_cast<unsigned char>(pBegin[i])) << (8 * i);
        return chave;
    }
    size_t posicao(quint64 pChave) const
    {
        return static_cast<size_t>((pChave * 0x9E3779B97F4A7C15ULL) >> m_deslocamento) & m_mascara;
    }

    std::vector<Entrada> m_entradas;
    size_t m_mascara = 0;
    int m_deslocamento = 63;
};

//! Reader of a file being validated: the record id goes to the validator's checks while the line
//! is split; the other fields go straight from the buffer into the run-time fields (a field
//! beyond the record's fields is dropped).
class TFileTextCSVContextoEx : public TLeitorContexto<TFileTextCSV>
{
public:
    using TLeitorContexto::TLeitorContexto;
    //! The run-time fields keep copies of what they still view of the block.
    ~TFileTextCSVContextoEx() override;

protected:
    void antesDeLerBloco() override;
    void splitLine() override;
    void registroLido(const char *pBegin, qsizetype pLen) override;
    void idRegistroLido(const QString &pIdRegistro) override;
    void armazenaCampo(int pPos, const char *pBegin, qsizetype pLen) override;
    QString valorCampoLinha(int pPos) const override { return getFieldValue(pPos); }

private:
    // The layout's ids, taken at the first line.
    TIdsRegistroPorBytes fIds;
    bool fIdsPreparados = false;
    void guardaCamposDoBloco();
    //! Remembers a field that views the block; false once the line has failed.
    [[gnu::noinline]] bool lembraCampoNoBloco(TrtCampo *pCampo);

    // The run-time fields of the line's record type, taken when its id is read.
    const std::vector<TrtCampo *> *fCamposLinha = nullptr;
    // Run-time fields that may view the block (they outlive the reader).
    std::vector<TrtCampo *> fCamposNoBloco;
};

//! Reader of a list being validated, as TFileTextCSVContextoEx.
class TFileStringsCSVContextoEx : public TLeitorContexto<TFileStringsCSV>
{
public:
    using TLeitorContexto::TLeitorContexto;

protected:
    void idRegistroLido(const QString &pIdRegistro) override;
    void armazenaCampo(int pPos, const QChar *pBegin, qsizetype pLen) override;
};

} // namespace tavir
