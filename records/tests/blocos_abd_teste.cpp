/*
 * Gives the block tests their helpers: some fill a line or build an object from it, and others
 * compare the class catalogue with the loaded layout. Lines are made over the one layout that
 * leiaute() shares, so field values written for a record remain visible to later lines of that
 * record. Broken test input raises an exception, while a wrong result is reported through the test
 * macros.
 */
#include "records/tests/blocos_abd_teste.h"

#include "layout/campo_zet.h"
#include "layout/registro_zet.h"
#include "rules/interface_registro.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavir::test {

const TClasseRegistro &classe(const char16_t *nome)
{
    const TClasseRegistro *c = TCatalogoClasses::instancia().porNome(nome);
    if (!c)
        throw std::runtime_error("the catalogue has no class " + QString::fromUtf16(nome).toStdString());
    return *c;
}

void preenche(TInterfaceRegistro &IR, const char *pId, const std::vector<ValorLinha> &valores)
{
    // The empty list selects the record and clears old values, so the loop below starts from empty
    // fields.
    preencheLinha(IR, pId, {});
    for (const auto &[nome, valor] : valores) {
        TCampoZET *c = IR.FieldByName(QString::fromUtf8(nome));
        if (!c)
            throw std::runtime_error(std::string("record ") + pId + " has no field " + nome);
        c->setAsString(QString::fromUtf8(valor));
    }
}

std::unique_ptr<TZetReg> daLinha(const char16_t *nomeClasse, TZetReg *pai, const char *pId,
                                 const std::vector<ValorLinha> &valores)
{
    TInterfaceRegistro linha(&leiaute());
    preenche(linha, pId, valores);
    return criaRegistroDaLinha(classe(nomeClasse), pai, linha);
}

void leLinha(TInterfaceRegistro &IR, const QString &texto)
{
    const QStringList partes = texto.split(QLatin1Char('|'));
    if (partes.size() < 3 || !partes.front().isEmpty() || !partes.back().isEmpty())
        throw std::runtime_error("not a record line: " + texto.toStdString());
    // The record has to be selected before Clear and RegistroZET, since both work on the current
    // one. A line that fails the count check below has therefore already changed the selection.
    IR.setIdRegistro(partes[1]);
    IR.Clear();
    const TRegistroZET *r = IR.RegistroZET();
    // The bars at both ends give two empty parts: "|A020|1|0|" splits into 5, and 5 - 2 = 3 is the
    // id plus two fields.
    if (!r || r->Count() != partes.size() - 2)
        throw std::runtime_error("the line does not fit its record: " + texto.toStdString());
    // Field 0 is the id, so field 1 takes partes[2].
    for (int i = 1; i < r->Count(); ++i)
        IR.FieldByName(r->getCampoZET(i)->Nome())->setAsString(partes[i + 1]);
}

QString linhaVazia(const char *pId)
{
    const QString id = QString::fromUtf8(pId);
    const TRegistroZET *r = leiaute().Registros().getById(id);
    QString out = QLatin1Char('|') + id + QLatin1Char('|');
    // One bar closes each field after the id: a count of 3 gives "|A020|||", which leLinha
    // accepts.
    for (int i = 1; i < r->Count(); ++i)
        out += QLatin1Char('|');
    return out;
}

void confereChaves(const std::vector<CasoChave> &casos)
{
    for (const CasoChave &c : casos) {
        SCOPED_TRACE(c.id);
        auto r = daLinha(c.classe, nullptr, c.id, c.valores);
        // A failed ASSERT leaves this function, so the remaining cases are not run.
        ASSERT_TRUE(reg(r).Completo());
        EXPECT_EQ(r->Kind(), QStringLiteral("Lin") + QString::fromUtf8(c.id));
        EXPECT_EQ(r->Key(), QString::fromUtf8(c.chave));
        QString campos;
        // Starts with a stray value so that a ResgataLocate that appends instead of replacing
        // fails the comparison below.
        TVariantArray valores{FbValue(1)};
        r->ResgataLocate(campos, valores);
        EXPECT_EQ(campos, QString::fromUtf16(c.locate));
        EXPECT_EQ(valores, c.valoresLocate);
        // The locate names one column per value.
        const QStringList colunas = campos.split(QLatin1Char(';'), Qt::SkipEmptyParts);
        EXPECT_EQ(size_t(colunas.size()), valores.size());
    }
}

void confereMapasDoBloco(QChar bloco, int quantidade, const QStringList &semClasse)
{
    const TCatalogoClasses &catalogo = TCatalogoClasses::instancia();
    int mapeados = 0;
    for (int i = 0; i < leiaute().Registros().Count(); ++i) {
        const TRegistroZET *r = leiaute().Registros().getRegistro(i);
        if (r->IdBloco != QString(bloco) || r->Id().endsWith(QLatin1String("001")) ||
            r->Id().endsWith(QLatin1String("990")) || semClasse.contains(r->Id()))
            continue;
        SCOPED_TRACE(r->Id().toStdString());
        const TClasseRegistro *c = nullptr;
        // The search runs to the end, so if several classes map the record, the last one is
        // checked.
        for (const auto &k : catalogo.classes()) {
            if (k->indiceMapa(r->Id()) >= 0)
                c = k.get();
        }
        if (!c) {
            ADD_FAILURE() << "no class maps the record";
            continue;
        }
        QStringList campos;
        for (int k = 1; k < r->Count(); ++k)
            campos << r->getCampoZET(k)->Nome();
        QStringList doMapa;
        for (const auto &e : c->Mapas[size_t(c->indiceMapa(r->Id()))].campos)
            doMapa << e.nome;
        EXPECT_EQ(doMapa, campos);
        // The key a list refuses duplicates by is the layout's: the validator's and the table's.
        if (c->Ids.front() == r->Id()) {
            QStringList chave;
            for (const auto &parte : c->Chave) {
                for (const auto &e : c->Mapas.front().campos) {
                    if (e.atributo == parte.atributo)
                        chave << e.nome;
                }
            }
            EXPECT_EQ(chave, r->CamposChave.split(QLatin1Char('|'), Qt::SkipEmptyParts));
        }
        ++mapeados;
    }
    // Without this count, a block letter that matches no record would pass with nothing checked.
    EXPECT_EQ(mapeados, quantidade);
}

} // namespace tavir::test
