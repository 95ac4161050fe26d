/*
 * Supplies the record tests with a shared layout, lines filled by field name, objects built from
 * those lines, and empty data sets shaped like the layout's tables. The layout is loaded once and
 * then reused by the other helpers, so what a test writes into its fields is seen by the next one.
 */
#include "records/tests/leiaute_teste.h"

#include "layout/campo_zet.h"
#include "layout/criticas_contexto.h"
#include "layout/tabela.h"
#include "records/base/colecao_zet_reg.h"
#include "records/base/fabrica_registros.h"
#include "records/base/registro_declarado.h"
#include "rules/interface_registro.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavir::test {

TContextoZET &leiaute()
{
    // If loading throws, the static stays uninitialised and the next call tries again.
    static TContextoZET *ctx = [] {
        auto *c = new TContextoZET();
        if (!c->carregarContextoTxt(QString::fromUtf8(TAVIR_CONTEXTO_RGV_PLANO)))
            throw std::runtime_error("the test layout's contexto.rgv does not load");
        return c;
    }();
    return *ctx;
}

TTabela &tabela(const char *nome)
{
    TTabela *t = leiaute().Tabelas().getTabelaByName(QString::fromUtf8(nome));
    if (!t)
        throw std::runtime_error(std::string("the test layout has no table ") + nome);
    return *t;
}

void preencheLinha(TInterfaceRegistro &IR, const char *pId, std::initializer_list<ValorLinha> valores)
{
    const QString id = QString::fromUtf8(pId);
    // A line already on this record is emptied first, so values from an earlier call do not mix
    // with the new ones.
    if (IR.IdRegistro() == id)
        IR.Clear();
    IR.setIdRegistro(id);
    for (const auto &[nome, valor] : valores) {
        TCampoZET *c = IR.FieldByName(QString::fromUtf8(nome));
        if (!c)
            throw std::runtime_error(std::string("record ") + pId + " has no field " + nome);
        c->setAsString(QString::fromUtf8(valor));
    }
}

std::unique_ptr<TClientDataSet> dataSetDaTabela(const QString &pNome, const TTabela &pTabela)
{
    auto ds = std::make_unique<TClientDataSet>(pNome);
    for (int i = 0; i < pTabela.Count(); ++i) {
        const TCampoZET *c = pTabela.getCampo(i);
        // The field's own alias wins over the table's: alias T301 and field IND_OPER give
        // T301_IND_OPER.
        const QString nome = c->Apelido.isEmpty() ? pTabela.Apelido + QLatin1Char('_') + c->Nome()
                                                  : c->Apelido + QLatin1Char('_') + c->Nome();
        // A repeated column name keeps its first definition.
        if (ds->FieldDefs().Find(nome))
            continue;
        switch (c->Tipo.toUpper().unicode()) {
        case u'D': ds->FieldDefs().Add(nome, TFieldType::ftDate); break;
        case u'N':
            // With Decimal 2 the column is a decimal of size 2 and precision 18; with 0 it is an
            // integer.
            if (c->Decimal > 0) {
                TFieldDef &d = ds->FieldDefs().Add(nome, TFieldType::ftFMTBcd, c->Decimal);
                d.Precision = 18;
            } else {
                ds->FieldDefs().Add(nome, TFieldType::ftInteger);
            }
            break;
        // A text column gets at least size 1.
        default: ds->FieldDefs().Add(nome, TFieldType::ftString, c->Tamanho > 0 ? c->Tamanho : 1); break;
        }
    }
    ds->CreateDataSet();
    return ds;
}

TRegistroDeclarado &reg(const std::unique_ptr<TZetReg> &r) { return static_cast<TRegistroDeclarado &>(*r); }

std::unique_ptr<TZetReg> le(const char *id, std::initializer_list<ValorLinha> valores, TZetReg *dono)
{
    TInterfaceRegistro linha(&leiaute());
    preencheLinha(linha, id, valores);
    // Unlike daLinha, this lets getClasseZet choose the class from the line's record, and a null
    // result means none was found.
    auto r = getClasseZet(dono, linha);
    if (!r)
        throw std::runtime_error(std::string("no class for ") + id);
    return r;
}

QStringList chaves(const TColecaoZetReg &l)
{
    QStringList out;
    for (int i = 0; i < l.Count(); ++i)
        out << l.getItem(i)->Key();
    return out;
}

bool adiciona(TZetReg &dono, const char16_t *lista, std::unique_ptr<TZetReg> r)
{
    try {
        static_cast<TRegistroDeclarado &>(dono).Lista(lista)->Add(r);
        return true;
    } catch (const EOperacaoInvalida &) {
        return false;
    }
}

} // namespace tavir::test
