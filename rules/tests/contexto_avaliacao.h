#pragma once

#include "layout/contexto_zet.h"
#include "rules/exp_fzs.h"
#include "rules/servicos_validador.h"

#include <QString>

#include <memory>
#include <optional>

namespace tavir {
class TCampoZET;
class TRegistroZET;
}

namespace tavir::test {

//! A small EFD-like layout for evaluating rules: blocks 0, C and 9; records 0000, 0150, C100,
//! C170, C190, 9900 and 9999 with text, code, number, date and free-text fields, field
//! functions (sums, key tables, value lists, groupers), and the reference tables DV_CFOP and
//! DV_MUNICIPIOS. Its run-time values are built.
void montaContextoAvaliacao(TContextoZET &ctx);

//! Index of a field in the context's field list (fails the test when absent).
int indiceCampo(TContextoZET &ctx, const char *reg, const char *nome);
//! The field definition.
TCampoZET *campo(TContextoZET &ctx, const char *reg, const char *nome);
//! Stores the value of the current line of a field, as the line readers do.
void defineValor(TContextoZET &ctx, const char *reg, const char *nome, const QString &valor);

//! What a validator offers rule evaluation, set up by each test.
class ServicosTeste : public TServicosValidador
{
public:
    std::optional<qint64> RecNoLinhaAtual() const override { return recNo; }
    TContextoZET *ContextoOutroArquivo() const override { return outro; }

    std::optional<qint64> recNo;
    TContextoZET *outro = nullptr;
};

//! Builds node lists in tests: each call adds one node and returns its index.
class Nos
{
public:
    explicit Nos(TExpFzs &lista) : l(lista) {}

    //! A node of class No with the given text and constructor arguments.
    template <class No, class... Args>
    int no(const QString &exp, Args &&...args)
    {
        return l.add(std::make_unique<No>(&l, exp, std::forward<Args>(args)...));
    }
    //! A number or text constant.
    int cnt(const QString &texto);
    //! A text constant.
    int alfa(const QString &texto);
    //! REG.FIELD.
    int campo(const char *reg, const char *nome);
    //! A node that yields exactly this value (a base node with its value given).
    int valor(const TValor &v);

    TExpFzs &l;

private:
    int m_literais = 0;
};

//! A value in one call.
TValor valor(char tipo, const QString &texto, long double numero = 0);

} // namespace tavir::test
