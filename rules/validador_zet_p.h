#pragma once

#include "platform/errors/errors.h"
#include "rules/modo_arredondamento.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <exception>
#include <optional>
#include <vector>

namespace tavir {
class TCampoZET;
class TDadosAplicacao;
class TRegra;
class TrtCampo;
class TValidadorZET;
}

namespace tavir::internal {

//! A rule evaluation failed and was recorded: the run ends quietly with false.
class EAbortoValidacao : public EAbort
{
};

//! The format test of a value by the field's format kind ('9', 'C', 'D', 'T'; others pass).
bool formatoValido(QChar pTipoFormato, const QString &pFormato, int pDecimal, int pDecimalFormato,
                   const QString &pValor, bool pLeituraCapsula);

//! The date formats the format check tells apart; any other reads a date of eight digits as
//! YYYYMMDD.
enum class FormaData : unsigned char { Outra, MM, YYYY, YYYYMM, MMYYYY, DDMMYYYY };

//! What the structure check of one field needs, taken from the layout once per run.
struct VerificacaoCampo
{
    TCampoZET *campo = nullptr;
    //! The field's run-time twin when the check was prepared (a run prepares its checks after it
    //! builds the twins, which last the run).
    const TrtCampo *rt = nullptr;
    char16_t tipoFormato = 0;
    bool obrigatorio = false;
    bool temReferencia = false;
    //! Neither a list of values nor a reference: a value read from a file is told by its format
    //! and size alone.
    bool soFormatoETamanho = false;
    //! Every check reads the field's own value alone (a reference, if any, looks that value up):
    //! the same bytes get the same answer.
    bool doProprioValor = false;
    //! The numeric format lets through a number without a comma (besides "0", always let through).
    bool inteiroValido = true;
    FormaData formaData = FormaData::Outra;
    //! The last value of 1 to 8 bytes read from a file that passed every check of a field whose
    //! checks read its own value alone (doProprioValor), as textoAprovado below of a text: its
    //! bytes as palavraCurta and their count (0 for none). Next to what every field reads on every
    //! line: most fields pass by it.
    mutable quint64 palavraAprovada = 0;
    mutable qsizetype tamanhoAprovado = 0;
    //! The decimals, after the comma, of the numbers the numeric format lets through: none when
    //! the field has no decimals.
    qsizetype casasMinimas = 0;
    qsizetype casasMaximas = 0;
    //! The sizes, in characters, of the values the size check lets through: from the field's
    //! size and minimum filled size, with the comma of a number with decimals, which does not
    //! count; any size when the field has none.
    qsizetype tamanhoMinimo = 0;
    qsizetype tamanhoMaximo = 0;
    //! The items of the list of valid values: the texts between two bars in a row.
    std::vector<QString> itensValorPadrao;
    //! The Windows-1252 bytes of those items Windows-1252 can write, in the same order.
    std::vector<QByteArray> itensValorPadraoBytes;
    //! Those of 1 to 8 bytes as one word each, the first byte in the lowest, the bytes past the
    //! item zero.
    struct ItemCurto
    {
        quint64 palavra = 0;
        qsizetype tamanho = 0;
    };
    std::vector<ItemCurto> itensCurtosBytes;
    //! The last text (not read from a file) the presence, format, list and size checks all let
    //! through, kept only when its storage was already shared or static: a value still holding
    //! that very storage is that text, and passes them again (the record's id on every line).
    mutable QString textoAprovado;
};

//! "|" + pValor + "|" occurs in the list the check was prepared from.
bool constaNosItens(const VerificacaoCampo &pVerificacao, const QString &pValor);

//! constaNosItens of the text of Windows-1252 bytes without a bar, read from the bytes.
bool constaNosItensBytes(const VerificacaoCampo &pVerificacao, QByteArrayView pBytes);

//! What virgulaEntreDigitos answers for bytes that are no number of digits and one comma.
constexpr qsizetype kNaoNumero = -2;

//! The place of the only comma among the n bytes at p, all the others ASCII digits; -1 when all
//! are digits (also when n is 0); kNaoNumero when another byte or a second comma is among them.
//! Read eight bytes at a time, never past the last one.
qsizetype virgulaEntreDigitos(const unsigned char *p, qsizetype n);

//! The upper case of the t Windows-1252 bytes at p written at d, which moves past them, as
//! maiusculasEm gives it for the characters below 80 (hex) and from C0 to FE but DF; false at any
//! other byte (with d anywhere among the units written). Up to eight units past the t written are
//! written over too: there must be room for t + 8 units at d.
bool escreveMaiusculasDosBytes(char16_t *&d, const unsigned char *p, qsizetype t);
//! The same written as the units' Latin-1 bytes.
bool escreveMaiusculasDosBytes(unsigned char *&d, const unsigned char *p, qsizetype t);

//! The check of a field prepared once per run.
VerificacaoCampo preparaVerificacao(TCampoZET &pCampo);

//! formatoValido of the field the check was prepared from, read from the value's units.
bool formatoCampoValido(const VerificacaoCampo &pVerificacao, QStringView pValor, bool pLeituraCapsula);
//! The same of the text of Windows-1252 bytes, read from the bytes.
bool formatoCampoValido(const VerificacaoCampo &pVerificacao, QByteArrayView pBytes, bool pLeituraCapsula);

//! The structure checks of the field a check was prepared from find nothing to say of its current
//! value: false when the full check must run to tell (and write the critiques). A value read from
//! a file is read from its bytes, decoded only for a value with a bar in a list of values.
bool campoSemCritica(const VerificacaoCampo &pVerificacao, bool pLeituraCapsula, bool pSoFormato);

//! pRegra.aplicavel(pDados.TipoValidacao, pDados.PerfilValidacao, pDados.Obrigatoriedade), searched
//! only when the rule's letters or the application's changed since the rule was last asked.
bool regraAplicavel(const TRegra &pRegra, const TDadosAplicacao &pDados);

//! While a handler runs inside a validation loop, the caller's rounding mode is back in force.
class EscopoChamador
{
public:
    explicit EscopoChamador(const TValidadorZET &v);
    EscopoChamador(const EscopoChamador &) = delete;
    EscopoChamador &operator=(const EscopoChamador &) = delete;

private:
    std::optional<TEscopoArredondamento> m_escopo;
};

} // namespace tavir::internal
