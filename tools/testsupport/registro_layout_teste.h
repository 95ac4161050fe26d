#pragma once

// A test over the test layout's contexto.rgv (tavir_usa_contexto_teste) with one record
// interface that a test fills field by field, as the validator hands records on.

#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "rules/interface_registro.h"

#include <QString>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace tavir::test {

class RegistroLayoutTeste : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ctx.carregarContextoTxt(QString::fromUtf8(TAVIR_CONTEXTO_RGV_PLANO)));
        TDadosAplicacao &d = ctx.DadosAplicacao();
        d.TipoValidacao = QLatin1Char('E');
        d.Obrigatoriedade = QLatin1Char('S');
        d.PerfilValidacao = QLatin1Char('A');
    }

    //! A record of the layout with these fields.
    TInterfaceRegistro &registro(const char *id,
                                 std::initializer_list<std::pair<const char *, const char *>> campos = {})
    {
        ir.setIdRegistro(QString::fromUtf8(id));
        ir.Clear();
        ir.setIdRegistro(QString::fromUtf8(id));
        for (const auto &[n, v] : campos) {
            TCampoZET *c = ir.FieldByName(QString::fromUtf8(n));
            EXPECT_NE(c, nullptr) << id << "." << n;
            if (c)
                c->setAsString(QString::fromUtf8(v));
        }
        return ir;
    }

    TContextoZET ctx;
    TInterfaceRegistro ir{&ctx};
};

} // namespace tavir::test
