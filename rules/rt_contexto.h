#pragma once

#include "platform/format/date_time.h"
#include "rules/chaves_confirmadas.h"
#include "rules/modo_arredondamento.h"
#include "rules/rt_valores_agrupador.h"
#include "rules/tabela_virtual.h"
#include "rules/valor.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

// What one validation (or one run of the automatic calculations) learns while it reads a record
// file: the current value of every field, running sums, value lists and key tables, line
// counters of record types and blocks, read keys and the grouping accumulators. It mirrors the
// layout context: item i of each run-time list belongs to item i of the layout list, and each
// layout object points at its twin.

namespace tavir {

class TBloco;
class TCampoZET;
class TContextoZET;
class TRegistroZET;
class TTabelaReferencia;
class TrtBloco;
class TrtBlocos;
class TrtCampo;
class TrtCampos;
class TrtContexto;
class TrtRegistro;
class TrtRegistros;

//! The values met in a field, each with the number of times another record used it.
class TListaValor
{
public:
    //! A numeric table "lv_" + pNomeLista, in the run-time context's mode.
    TListaValor(TrtCampo *pOwner, const QString &pNomeLista);

    //! The field it belongs to.
    TrtCampo *Owner() const { return m_owner; }
    //! "lv_" + the list name.
    const QString &NomeLista() const { return m_nomeLista; }
    //! The value found never used by the last existeOcorrenciaSemUtilizacao.
    const QString &ocorrenciaSemUtilizacao() const { return m_keyOcorrenciaSemUtilizacao; }
    //! The last value of an ordered list (kept for the validator's order check).
    const QString &UltimoValorInserido() const { return m_ultimoValorInserido; }
    void setUltimoValorInserido(const QString &pValor) { m_ultimoValorInserido = pValor; }
    //! The table of values and their use counts (in memory it is written from the list when asked
    //! for, and reflects the list as it is then).
    TTabelaVirtual &Lista();
    //! The number of values.
    quint64 Count() const { return m_lista.Memoria() ? m_itens.size() : m_lista.Count(); }

    //! Stores a value not yet in the list with count 0.
    void add(const QString &pValor);
    //! True when the value is in the list; its count then grows by 1.
    bool consultar(const QString &pValor);
    //! consultar(pCampo.Valor()), read from the bytes of a value read from a file when they are
    //! their own characters (the text is not decoded for it).
    bool consultarValorDe(const TrtCampo &pCampo);
    //! True when some value was never used; the first one met becomes ocorrenciaSemUtilizacao.
    bool existeOcorrenciaSemUtilizacao();
    //! Empties the list and UltimoValorInserido.
    void clear();
    //! clear, then UltimoValorInserido of Source (the values are not copied).
    void Assign(const TListaValor &Source);

private:
    TrtCampo *m_owner;
    QString m_nomeLista;
    QString m_keyOcorrenciaSemUtilizacao;
    TTabelaVirtual m_lista;
    QString m_ultimoValorInserido;
    // In memory: the values' units one after the other, one item a value in arrival order, and an
    // index of 8-byte slots (hash, item + 1) probed linearly, at most 3/4 full.
    struct Item
    {
        qint64 inicio = 0;
        quint32 tamanho = 0;
        quint32 usos = 0; // stops at its maximum: only "never used" matters
    };
    struct Slot
    {
        quint32 hash = 0;
        quint32 item = 0; // 0: free
    };
    std::vector<char16_t> m_textos;
    std::vector<Item> m_itens;
    std::vector<Slot> m_indice;
    //! The item of a value in memory, or nullptr.
    Item *localiza(QStringView pValor, quint32 pHash);
    //! The same of the pTamanho units at pValor: a text's, or the Latin-1 bytes of one.
    template <typename Unidade> Item *localiza(const Unidade *pValor, qsizetype pTamanho, quint32 pHash);
    //! One more use of the item, when there is one; whether there is.
    static bool usa(Item *pItem);
    QStringView texto(const Item &pItem) const
    {
        return QStringView(m_textos.data() + pItem.inicio, static_cast<qsizetype>(pItem.tamanho));
    }
};

//! The run-time twin of a field: the value of the current line as read, its running sum, value
//! list, key table and the parsed reference rule.
class TrtCampo
{
public:
    TrtCampo(TrtCampos *AOwner, TCampoZET *pCampoZET);
    virtual ~TrtCampo();
    TrtCampo(const TrtCampo &) = delete;
    TrtCampo &operator=(const TrtCampo &) = delete;

    //! The list it belongs to.
    TrtCampos *Owner() const { return m_owner; }
    //! The layout field.
    TCampoZET *CampoZET() const { return m_campoZet; }
    //! The value list, or nullptr.
    TListaValor *ListaValor() const { return m_listaValor.get(); }
    //! The key table (key → value), or nullptr.
    TTabelaVirtual *TabelaVirtual() const { return m_tabelaVirtual.get(); }
    //! The field whose value list this field's values are tested against, or nullptr.
    TCampoZET *CampoChecarLista() const { return m_campoChecarLista; }
    //! The check-digit kind.
    TTipoDigitoCampoZET TipoDigito() const { return m_tipoDigito; }
    //! The layout field has no list of allowed values.
    bool ValorPadraoIsNull() const { return m_valorPadraoIsNull; }
    //! The critique when the value is not in the allowed list.
    const QString &MsgValorPadrao() const { return m_msgValorPadrao; }
    //! The current value is empty.
    bool IsNull() const { return m_isNull; }

    //! The value exactly as read from the line (a value read from a file block is decoded here,
    //! the first time it is asked for).
    const QString &Valor() const
    {
        if (m_textoPendente)
            decodificaBytes();
        return m_valorInt;
    }
    //! The current value was read from a file block: BytesDoValor holds its Windows-1252 bytes.
    bool TemBytesDoValor() const { return m_temBytes; }
    //! The Windows-1252 bytes the current value was read from; empty unless TemBytesDoValor.
    //! Valid until the value changes. Its first eight bytes are readable whatever its size, so that
    //! palavraComFolga (rules/hash_texto.h) reads up to eight of them.
    QByteArrayView BytesDoValor() const
    {
        return m_temBytes ? QByteArrayView(m_bytes, m_tamBytes) : QByteArrayView();
    }
    //! TemBytesDoValor and every byte is below 80 (hex), so the text is those bytes one by one.
    bool BytesDoValorAscii() const;
    //! QStringView(Valor()).trimmed().isEmpty(), told from the bytes of a value read from a file
    //! without decoding them.
    bool ValorEmBranco() const;
    //! textoParaFloat(Valor()), read once for each text and rounding mode (the rules of a line
    //! read the same field many times).
    long double NumeroDoValor() const
    {
        // An integer read once is the same in every mode: answered here, with no call.
        if (m_modoNumeroDoValor == kNumeroEmTodoModo)
            return m_numeroDoValor;
        // So is a number read in the mode still in force (the mode is one instruction to read).
        const int modo = modoFenvAtual();
        if (m_modoNumeroDoValor == modo)
            return m_numeroDoValor;
        return numeroDoValorNoModo(modo);
    }
    //! NumeroDoValor() has already read this text in rounding mode pModo (std::fegetround()), or
    //! read a number that is the same in every mode.
    bool NumeroLidoNoModo(int pModo) const
    {
        return m_modoNumeroDoValor == pModo || m_modoNumeroDoValor == kNumeroEmTodoModo;
    }
    //! NumeroDoValor() surely reads the current value without raising: it was read already, or
    //! it is 1 to 8 bytes read from a file that spell a number, told from the bytes alone without
    //! the number being read (so nothing is kept). False says nothing: NumeroDoValor tells.
    bool NumeroSemFalha() const
    {
        // A value once read as a number is one in every mode: only the rounding of its decimals moves.
        return m_modoNumeroDoValor != kSemNumeroDoValor || bytesSaoNumero();
    }
    //! Stores a value (null when empty).
    void setValor(const QString &Value);
    //! The value in its record-line form.
    virtual QString AsStringConvenio() const;
    //! The value as the program reads it.
    virtual QString AsString() const;
    //! Stores a value given in the program's form.
    virtual void setAsString(const QString &Value);
    //! The integer of AsString; raises EConvertError for a text that is no integer.
    int AsInteger() const;
    //! Writes an integer in the field's form (zero-padded to its size, at most 9 digits).
    void setAsInteger(qint64 Value);
    //! 0 for an empty value, else the number (decimal comma or point).
    long double AsFloat() const;
    //! Writes a number with the field's decimals, or rounded under the current rounding mode.
    void setAsFloat(long double Value);
    //! The DDMMYYYY value as a date; raises EConvertError for an impossible one.
    format::TDateTime AsDateTime() const;
    //! Writes a date in the field's Formato.
    void setAsDateTime(format::TDateTime Value);

    //! The running sum; -1 while nothing was summed.
    long double ValorAcumulado() const { return m_temSoma ? m_valorAcumulado : -1; }
    void setValorAcumulado(long double pValor);
    //! True once something was summed since the last clearing.
    bool TemSoma() const { return m_temSoma; }
    //! Adds to the running sum.
    void fazerSoma(long double pValor);

    //! Value from the line reader's text.
    void setFieldBufferValue(const QString &pValue);
    //! Value from the first pTam characters of a buffer (null when pTam is 0).
    void setFieldBufferValue(const QChar *pBuffer, int pTam);
    //! As above, prefixed by pPrefixValue when that is not empty.
    void setFieldBufferValue(const QChar *pBuffer, int pTam, const QString &pPrefixValue);
    //! Value from pTam Windows-1252 bytes of a file reader's block (null when pTam is 0). The
    //! bytes are copied into the field's own storage and decoded when the text is asked for.
    void setFieldBufferValue(const char *pBuffer, qsizetype pTam);
    //! As above, but the bytes stay in the reader's block, which must keep them until it calls
    //! guardaBytes() and keep kFolgaPalavra readable bytes past its end (the field reads its first
    //! eight bytes as one word, whatever its size). True when the field held no such bytes before: the reader then has to
    //! remember the field for its next guardaBytes().
    bool setFieldBufferView(const char *pBuffer, qsizetype pTam)
    {
        const bool novo = !m_bytesNoBloco;
        defineBytes(pBuffer, pTam, true);
        return novo;
    }
    //! Copies bytes still in the reader's block into the field's own storage.
    void guardaBytes();

    //! Clears the value list and the key table, empties the value and the sum.
    void limpaValores();
    //! Empties the sum and, when the field function discards lists at a break, the value list.
    void limparValoresQuebraRegistro()
    {
        m_temSoma = false;
        m_valorAcumulado = 0;
        if (m_listaValor)
            descartaListaNaQuebra();
    }
    //! From now on pRegistro (a record of the same run-time context that holds this field) notes
    //! the field whenever its sum starts, so that its break empties only the sums begun since
    //! (TrtRegistro::limpaSomasDaQuebra), unless another record already does. True when pRegistro
    //! is the one; every other break that clears the field has to clear it itself.
    bool notaSomasEm(TrtRegistro *pRegistro);
    //! pRegistro notes this field's sums (notaSomasEm).
    bool SomaNotadaPor(const TrtRegistro *pRegistro) const { return pRegistro && m_registroDaSoma == pRegistro; }
    //! The break of this field's record clears its value list (the field function discards lists).
    bool DescartaListaNaQuebra() const;
    //! Looks the value of the reference rule's field up in its table; false with the message in
    //! pMsg when it is not there (never raises).
    bool validaRegraTabRef(QString &pMsg);
    //! validaRegraTabRef would pass, asked without a message or a text of the code's column.
    bool valorNaTabRef() const;
    //! The reference rule looks this field's own value up in a table the layout has: valorNaTabRef
    //! then answers the same of the same value.
    bool ReferenciaDoProprioValor() const;

    //! Name of the reference rule's table.
    const QString &NomeTabRef() const { return m_nomeTabRef; }
    //! The reference table, or nullptr when the layout has none of that name.
    TTabelaReferencia *TabRef() const { return m_tabRef; }
    //! Index, in the context's field list, of the field looked up; -1 when none.
    int CampoTabRef() const { return m_campoTabRef; }
    //! The message of the reference rule.
    const QString &MsgTabRef() const { return m_msgTabRef; }

private:
    friend class TrtCampos;
    friend class TrtContexto;
    friend class TrtRegistro;
    friend class TrtRegistros;
    void analisaReferencia(const QString &pReferencia);
    //! The run-time field whose value the reference rule looks up; nullptr when it can look
    //! nothing up (validaRegraTabRef says why).
    const TrtCampo *alvoTabRef() const;
    QString nomeCompleto() const;
    //! The value list is emptied when the field function discards lists at a break.
    void descartaListaNaQuebra();

    // What each line writes and its checks read, together at the object's start (within 64 bytes,
    // so one or two cache lines): the value's bytes, its flags, the number read from it and the
    // layout field.
    const char *m_bytes = m_bytesInternos;
    qsizetype m_tamBytes = 0;
    mutable int m_modoNumeroDoValor = kSemNumeroDoValor; // the rounding mode m_numeroDoValor was read in
    bool m_temBytes = false;
    bool m_bytesNoBloco = false; // m_bytes points into a reader's block
    bool m_valorDoPrograma = false; // without m_temBytes: the text was written by the program, not read from a file
    mutable bool m_textoPendente = false; // m_valorInt does not hold the text of m_bytes yet
    bool m_isNull = true;
    bool m_valorPadraoIsNull = true;
    TCampoZET *m_campoZet;
    mutable long double m_numeroDoValor = 0;
    TrtCampos *m_owner;
    TCampoZET *m_campoChecarLista = nullptr;
    std::unique_ptr<TListaValor> m_listaValor;
    std::unique_ptr<TTabelaVirtual> m_tabelaVirtual;
    void decodificaBytes() const;
    //! The flags of a value whose text was just written into m_valorInt.
    void textoEscrito();
    char *bytesComCapacidade(qsizetype pTam);
    //! NumeroDoValor of a value not yet read in the mode pModo, the current one.
    long double numeroDoValorNoModo(int pModo) const;
    //! NumeroSemFalha of a value not read yet: 1 to 8 bytes from a file that spell a number.
    bool bytesSaoNumero() const;
    //! numeroDoValorNoModo of 1 to 8 bytes given as palavraCurta, not those of the last reading.
    [[gnu::noinline]] long double numeroDaPalavraNova(quint64 pPalavra, int pModo) const;
    //! numeroDoValorNoModo of any other value, out of line.
    [[gnu::noinline]] long double numeroDoValorLido(int pModo) const;
    //! The value becomes pTam bytes at pBytes, decoded when its text is first asked for.
    void defineBytes(const char *pBytes, qsizetype pTam, bool pNoBloco)
    {
        m_bytes = pBytes;
        m_tamBytes = pTam;
        m_bytesNoBloco = pNoBloco;
        m_temBytes = true;
        m_textoPendente = true;
        m_modoNumeroDoValor = kSemNumeroDoValor;
        m_isNull = pTam == 0;
    }

    mutable QString m_valorInt;
    mutable QString m_valorReserva; // the other storage of the read text, while someone holds m_valorInt's
    // The bytes of a value read from a file block: short ones in the field itself.
    static constexpr qsizetype kBytesInternos = 40;
    char m_bytesInternos[kBytesInternos];
    std::unique_ptr<char[]> m_bytesExternos;
    qsizetype m_capacidadeExternos = 0;
    static constexpr int kSemNumeroDoValor = -1;
    static constexpr int kNumeroEmTodoModo = -2; // an integer read exactly: no mode changes it
    // The bytes the number in m_numeroDoValor was last read from, when it was read from 1 to 8
    // (palavraCurta and their count, 0 for none), and the mode it holds in (kNumeroEmTodoModo for
    // every one): a later value of the same bytes gives that number again.
    mutable quint64 m_palavraLida = 0;
    mutable qsizetype m_tamLido = 0;
    mutable int m_modoLido = kSemNumeroDoValor;
    long double m_valorAcumulado = 0;
    bool m_temSoma = false;
    bool m_somaNotada = false; // in m_registroDaSoma's list of sums begun
    TrtRegistro *m_registroDaSoma = nullptr; // the record that notes its sums, or nullptr
    //! The sum starts: the field's record notes it, once until its break.
    void notaSoma();
    TTabelaReferencia *m_tabRef = nullptr;
    int m_campoTabRef = -1;
    QString m_erroCampoTabRef;
    bool m_temCampoTabRef = false;
    QString m_msgTabRef;
    QString m_nomeTabRef;
    TTipoDigitoCampoZET m_tipoDigito = TTipoDigitoCampoZET::tdcsNone;
    QString m_msgValorPadrao;
};

//! A free-text field: a stored value never holds a line break ("<br />" stands for it).
class TrtCampoC : public TrtCampo
{
public:
    using TrtCampo::TrtCampo;
    //! The value with every "<br />" (any letter case) as CR LF.
    QString AsString() const override;
    //! Drops every LF and stores every CR as "<br />".
    void setAsString(const QString &Value) override;
};

//! A code text field (SERIE, SER, CST, COD_OR_IPI): read without surrounding blanks.
class TrtCampoCT : public TrtCampo
{
public:
    using TrtCampo::TrtCampo;
    //! The value without leading and trailing characters at or below the blank.
    QString AsStringConvenio() const override;
};

//! The run-time twin of a record type: line counters, read keys and the last line's position.
class TrtRegistro
{
public:
    TrtRegistro(TrtRegistros *AOwner, TRegistroZET *pRegistroZET);
    TrtRegistro(const TrtRegistro &) = delete;
    TrtRegistro &operator=(const TrtRegistro &) = delete;

    //! The list it belongs to.
    TrtRegistros *Owner() const { return m_owner; }
    //! The layout record.
    TRegistroZET *RegistroZET() const { return m_registroZet; }
    //! Lines of this record type read so far.
    qint64 QtdRegLidos() const { return m_qtdRegLidos; }
    void setQtdRegLidos(qint64 pQtd) { m_qtdRegLidos = pQtd; }
    //! Lines of this record type read in the current document.
    qint64 QtdRegDoc() const { return m_qtdRegDoc; }
    void setQtdRegDoc(qint64 pQtd) { m_qtdRegDoc = pQtd; }
    //! The keys read, or nullptr when the record has no key fields.
    TTabelaVirtual *ListChavesLidas() const { return m_listChavesLidas.get(); }
    //! The read keys of a validation in memory, kept as hash parts and the places of their lines.
    const TChavesConfirmadas *ChavesConfirmadasLidas() const { return m_chavesConfirmadas.get(); }
    //! Line number and offset of the last line of this type.
    quint64 UltRegLidoRecNo() const { return m_ultRegLidoRecNo; }
    void setUltRegLidoRecNo(quint64 pRecNo) { m_ultRegLidoRecNo = pRecNo; }
    //! File offset of that line.
    quint64 UltRegLidoOffset() const { return m_ultRegLidoOffset; }
    void setUltRegLidoOffset(quint64 pOffset) { m_ultRegLidoOffset = pOffset; }
    //! A layout error was found on a line of this type in the current document.
    bool ErroLayout() const { return m_erroLayout; }
    void setErroLayout(bool pErro) { m_erroLayout = pErro; }
    //! The key fields (not owned).
    const QList<TCampoZET *> &ListaCamposChave() const { return m_camposChave; }
    //! The run-time block the record type belongs to, or nullptr.
    TrtBloco *Bloco() const { return m_bloco; }

    //! Adds pQtd to both counters and to the block's; returns the new total.
    qint64 addRegLidos(qint64 pQtd);
    //! Stores a key read (as key and value) in the key table.
    void addChave(const QString &pValor);
    //! True when the key was stored by addChave.
    bool localizaChave(const QString &pValor);
    //! The key was read before; otherwise it is kept as read (one search instead of two), in the
    //! key table.
    bool chaveRepetida(const QString &pValor);
    //! chaveRepetida for a key read from the line that starts at byte pInicioLinha of the record
    //! file: in memory the key is kept as a hash part and that place, and pConfirma rebuilds the
    //! key of an earlier line with the same hash part (an empty key is never repeated, as in the
    //! table); otherwise chaveRepetida(pValor). A run uses one of the two forms for a record type.
    bool chaveRepetida(const QString &pValor, quint64 pInicioLinha, TChavesConfirmadas::Confirmacao &pConfirma);
    //! The same for the key whose characters are the bytes' values.
    bool chaveRepetida(QLatin1StringView pValor, quint64 pInicioLinha, TChavesConfirmadas::Confirmacao &pConfirma);
    //! Zeroes the document counter and the layout-error flag, empties the read keys and, unless
    //! apenaschavesLidas, zeroes the total too.
    void limpaValores(bool apenaschavesLidas);
    //! Empties the sum of every field of this record whose sum began since the last call (the
    //! fields SomaNotadaPor this record): each other one of them has none to empty.
    void limpaSomasDaQuebra();

private:
    friend class TrtCampo;
    friend class TrtCampos;
    friend class TrtContexto;
    std::vector<TrtCampo *> m_camposComSoma; // the fields whose sum began since the last break
    TrtRegistros *m_owner;
    TRegistroZET *m_registroZet;
    qint64 m_qtdRegLidos = 0;
    qint64 m_qtdRegDoc = 0;
    std::unique_ptr<TTabelaVirtual> m_listChavesLidas;
    //! The read keys of a validation in memory given with their places (the table above then
    //! stays empty).
    std::unique_ptr<TChavesConfirmadas> m_chavesConfirmadas;
    quint64 m_ultRegLidoRecNo = 0;
    quint64 m_ultRegLidoOffset = 0;
    QList<TCampoZET *> m_camposChave;
    bool m_erroLayout = false;
    TrtBloco *m_bloco = nullptr;
};

//! The run-time twin of a block: its line counter.
class TrtBloco
{
public:
    TrtBloco(TrtBlocos *AOwner, TBloco *pBlocoZET);
    TrtBloco(const TrtBloco &) = delete;
    TrtBloco &operator=(const TrtBloco &) = delete;

    //! The list it belongs to.
    TrtBlocos *Owner() const { return m_owner; }
    //! The layout block.
    TBloco *BlocoZET() const { return m_blocoZet; }
    //! Lines of the block read.
    qint64 QtdRegLidos() const { return m_qtdRegLidos; }
    void setQtdRegLidos(qint64 pQtd) { m_qtdRegLidos = pQtd; }
    //! Adds and returns the new count.
    qint64 addRegLidos(qint64 pQtd) { return m_qtdRegLidos += pQtd; }

private:
    TrtBlocos *m_owner;
    TBloco *m_blocoZet;
    qint64 m_qtdRegLidos = 0;
};

//! The run-time fields, parallel to the layout context's field list; owns them.
class TrtCampos
{
public:
    explicit TrtCampos(TrtContexto *AOwner) : m_owner(AOwner) {}
    TrtCampos(const TrtCampos &) = delete;
    TrtCampos &operator=(const TrtCampos &) = delete;

    //! The run-time context.
    TrtContexto *Owner() const { return m_owner; }
    //! The number of items.
    int Count() const { return static_cast<int>(m_itens.size()); }
    //! A twin of pCampoZET: TrtCampoCT for the code text fields, TrtCampoC for other 'C' fields.
    TrtCampo *add(TCampoZET *pCampoZET);
    //! The item at Index; raises EListError outside the list.
    TrtCampo *getrTCampo(int Index) const;
    //! limpaValores of every item.
    void limpaValores();
    //! Frees every item.
    void clear();

private:
    TrtContexto *m_owner;
    std::vector<std::unique_ptr<TrtCampo>> m_itens;
};

//! The run-time record types, parallel to the layout's record list; owns them.
class TrtRegistros
{
public:
    explicit TrtRegistros(TrtContexto *AOwner) : m_owner(AOwner) {}
    TrtRegistros(const TrtRegistros &) = delete;
    TrtRegistros &operator=(const TrtRegistros &) = delete;

    //! The run-time context.
    TrtContexto *Owner() const { return m_owner; }
    //! The number of items.
    int Count() const { return static_cast<int>(m_itens.size()); }
    //! A twin of pRegistroZET.
    TrtRegistro *add(TRegistroZET *pRegistroZET);
    //! The item at Index; raises EListError outside the list.
    TrtRegistro *getrTRegistro(int Index) const;
    //! limpaValores(pApenasChavesLidas) of every item.
    void limpaValores(bool pApenasChavesLidas = false);
    //! Frees every item.
    void clear();

private:
    TrtContexto *m_owner;
    std::vector<std::unique_ptr<TrtRegistro>> m_itens;
};

//! The run-time blocks, parallel to the layout's block list; owns them.
class TrtBlocos
{
public:
    explicit TrtBlocos(TrtContexto *AOwner) : m_owner(AOwner) {}
    TrtBlocos(const TrtBlocos &) = delete;
    TrtBlocos &operator=(const TrtBlocos &) = delete;

    //! The run-time context.
    TrtContexto *Owner() const { return m_owner; }
    //! The number of items.
    int Count() const { return static_cast<int>(m_itens.size()); }
    //! A twin of pBlocoZET.
    TrtBloco *add(TBloco *pBlocoZET);
    //! The item at Index; raises EListError outside the list.
    TrtBloco *getrTBloco(int Index) const;
    //! Zeroes every counter.
    void limpaValores();
    //! Frees every item.
    void clear();

private:
    TrtContexto *m_owner;
    std::vector<std::unique_ptr<TrtBloco>> m_itens;
};

//! The run-time mirror of a layout context with the values of one validation.
class TrtContexto
{
public:
    //! One twin per layout field, record and block, in layout order, then limpaValores; tables
    //! are in memory or in files as the context's ValidacaoEmMemoria says now.
    explicit TrtContexto(TContextoZET *AOwner);
    ~TrtContexto();
    TrtContexto(const TrtContexto &) = delete;
    TrtContexto &operator=(const TrtContexto &) = delete;

    //! The layout context (not owned).
    TContextoZET *Owner() const { return m_owner; }
    //! One twin per layout field.
    TrtCampos &Campos() { return m_campos; }
    //! One twin per layout record type.
    TrtRegistros &Registros() { return m_registros; }
    //! One twin per layout block.
    TrtBlocos &Blocos() { return m_blocos; }
    //! The grouping accumulators.
    TrtListaValoresAgrupador &ListaValoresAgrupador() { return m_listaValoresAgrupador; }
    //! The tables are kept in memory.
    bool Memoria() const { return m_memoria; }
    //! The scratch folder of this run's file tables.
    std::shared_ptr<TPastaTabelasVirtuais> Pasta() const { return m_pasta; }

    //! Frees every twin and accumulator; the layout objects lose their links to them.
    void clear();
    //! Clears every field and record, zeroes the block counters, empties the context's critique
    //! list and frees every accumulator.
    void limpaValores();
    //! Frees every accumulator.
    void limparValoresAgrupador();
    //! Empties the accumulator of that name, when there is one.
    void limparValoresAgrupador(const QString &pNomeAgrupador);
    //! Empties the accumulators of pCampo's groupers that clear at a break of their own record.
    void limparValoresAgrupadorQuebraRegistro(TCampoZET *pCampo);

private:
    void desligaGemeos();

    TContextoZET *m_owner;
    bool m_memoria;
    std::shared_ptr<TPastaTabelasVirtuais> m_pasta;
    TrtCampos m_campos;
    TrtRegistros m_registros;
    TrtBlocos m_blocos;
    TrtListaValoresAgrupador m_listaValoresAgrupador;
};

//! The character of Windows-1252 byte b is one of the blanks QStringView::trimmed takes from the
//! ends of a text: 09 to 0D, 20 and A0 (85 is the ellipsis there, no blank).
inline bool byteWin1252EmBranco(unsigned char b)
{
    return b <= 0x20 ? b == 0x20 || (b >= 0x09 && b <= 0x0D) : b == 0xA0;
}

//! The text of a key field: an 'N' field's number in its size (or decimals), zero-padded;
//! IND_AP and other types as they stand.
QString textoCampoChave(const TCampoZET &pCampo);
//! pDestino += textoCampoChave(pCampo).toUpper(), without a text of its own for the usual fields.
void acrescentaChaveMaiuscula(QString &pDestino, const TCampoZET &pCampo);
//! The units acrescentaChaveMaiuscula appends, written from pDestino on (room for the larger of
//! the value's size and the field's size), for a text whose upper case is found by arithmetic or
//! an integer of digits only; returns the end written, or nullptr (and what was written means
//! nothing) when the field needs acrescentaChaveMaiuscula.
char16_t *escreveChaveMaiuscula(char16_t *pDestino, const TCampoZET &pCampo);

} // namespace tavir
