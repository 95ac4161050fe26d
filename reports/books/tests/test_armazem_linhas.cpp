// The print rows of a book of many rows: with only a small window of them in memory and the others
// in the temporary file, every cell, every member outside the columns, every change made after a
// row left memory and the print order are what the same rows give when all are in memory.

#include "reports/books/linhas_impressao.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tavir::test {
namespace {

struct TLinhaArmazem : TLinhaLivro
{
    QString Nome, UF;
    QDate Data;
    qint32 Numero = 0;
    qint64 Valor = 0;
    quint32 Marcas = 0;
};

using TLinhasArmazem = TLinhasLivro<TLinhaArmazem>;

std::unique_ptr<TLinhasArmazem> linhasArmazem(int pJanela)
{
    auto l = std::make_unique<TLinhasArmazem>(std::vector<TLinhasArmazem::TColuna>{
        TLinhasArmazem::texto("Nome", &TLinhaArmazem::Nome), TLinhasArmazem::texto("UF", &TLinhaArmazem::UF),
        TLinhasArmazem::data("Data", &TLinhaArmazem::Data), TLinhasArmazem::inteiro("Numero", &TLinhaArmazem::Numero),
        TLinhasArmazem::valor("Valor", &TLinhaArmazem::Valor)});
    if (pJanela > 0)
        l->permiteDescarte({}, {&TLinhaArmazem::Marcas}, pJanela);
    return l;
}

//! Rows of every kind of cell: null and empty texts, accents, null dates, negative amounts.
void preenche(TLinhasArmazem &l, int n)
{
    static const char *const ufs[] = {"ms", "MS", "SP", "", "dv"};
    for (int i = 0; i < n; ++i) {
        TLinhaArmazem &r = l.Append();
        r.Sequencial = i + 1;
        r.Tipo = i % 50 == 49 ? 5 : tipo_linha::Dado;
        r.SomaInicio = i % 50 == 49 ? i - 49 : -1;
        r.SomaQuantidade = i % 50 == 49 ? 49 : 0;
        r.Nome_Contribuinte = QStringLiteral("CONTRIBUINTE");
        r.Nome = i % 7 == 0 ? QString() : i % 7 == 1 ? QStringLiteral("") : QStringLiteral("Açúcar e Café %1").arg(i % 13);
        r.UF = QString::fromLatin1(ufs[i % 5]);
        r.Data = i % 11 == 0 ? QDate() : QDate(2015, 3, 1 + (i * 7) % 31);
        r.Numero = (i * 37) % 101;
        r.Valor = (i % 3 == 0 ? -1 : 1) * qint64(i) * 123456789LL;
        r.Marcas = quint32(i) * 2654435761u;
    }
}

void comparaLinhas(const TLinhasArmazem &a, const TLinhasArmazem &b)
{
    ASSERT_EQ(a.RecordCount(), b.RecordCount());
    for (int i = 0; i < a.RecordCount(); ++i) {
        SCOPED_TRACE(i);
        for (int c = 0; c < a.QuantidadeColunas(); ++c) {
            ASSERT_EQ(a.Texto(i, c), b.Texto(i, c)) << a.NomeColuna(c).toStdString();
            if (a.TipoColuna(c) == TTipoColuna::Texto) {
                ASSERT_EQ(a.TextoRef(i, c)->isNull(), b.TextoRef(i, c)->isNull());
            }
        }
        const TLinhaArmazem &x = std::as_const(a.Linhas)[size_t(i)], &y = std::as_const(b.Linhas)[size_t(i)];
        ASSERT_EQ(x.SomaInicio, y.SomaInicio);
        ASSERT_EQ(x.SomaQuantidade, y.SomaQuantidade);
        ASSERT_EQ(x.Marcas, y.Marcas);
    }
}

//! The print order by the cells themselves, compared one by one.
std::vector<qint32> ordemDeReferencia(const TLinhasArmazem &l, const QString &pIndice)
{
    std::vector<int> colunas;
    for (const QString &nome : pIndice.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        colunas.push_back(l.ColunaExigida(nome));
    std::vector<qint32> ordem(size_t(l.RecordCount()));
    for (size_t i = 0; i < ordem.size(); ++i)
        ordem[i] = qint32(i);
    std::stable_sort(ordem.begin(), ordem.end(), [&](qint32 a, qint32 b) {
        for (int c : colunas) {
            if (l.TipoColuna(c) == TTipoColuna::Texto) {
                const int r = QString::compare(*l.TextoRef(a, c), *l.TextoRef(b, c), Qt::CaseInsensitive);
                if (r != 0)
                    return r < 0;
            } else if (l.TipoColuna(c) == TTipoColuna::Data) {
                const qint64 x = l.Data(a, c).isValid() ? l.Data(a, c).toJulianDay() : -1;
                const qint64 y = l.Data(b, c).isValid() ? l.Data(b, c).toJulianDay() : -1;
                if (x != y)
                    return x < y;
            } else if (l.Inteiro(a, c) != l.Inteiro(b, c)) {
                return l.Inteiro(a, c) < l.Inteiro(b, c);
            }
        }
        return false;
    });
    return ordem;
}

TEST(ArmazemLinhas, LinhasForaDaMemoriaVoltamIguais)
{
    for (const int janela : {2, 7, 64, 5000}) {
        SCOPED_TRACE(janela);
        auto memoria = linhasArmazem(0), arquivo = linhasArmazem(janela);
        preenche(*memoria, 2000);
        preenche(*arquivo, 2000);
        comparaLinhas(*memoria, *arquivo);
        // Changes to rows that had left memory, through the columns and through the members.
        for (auto *l : {memoria.get(), arquivo.get()}) {
            const int nome = l->ColunaExigida(QStringLiteral("Nome")), valor = l->ColunaExigida(QStringLiteral("Valor")),
                      data = l->ColunaExigida(QStringLiteral("Data"));
            for (int i = 0; i < 2000; i += 3) {
                l->setTexto(i, nome, QStringLiteral("Trocado %1").arg(i));
                l->setInteiro(i, valor, -i);
                l->setData(i, data, i % 2 ? QDate() : QDate(2016, 1, 1));
            }
            for (size_t i = 1; i < 2000; i += 5)
                l->Linhas[i].Marcas = quint32(i);
            l->Linhas.back().Nome = QStringLiteral("último");
        }
        comparaLinhas(*memoria, *arquivo);
        // The print order over texts compared without regard to case, dates, integers and amounts.
        // Keys of one 64-bit number a row, and keys too wide for it.
        for (const char *indice : {"UF;Data;Numero", "Tipo;Nome;Valor", "Data;UF;Nome;Sequencial", "Valor;Sequencial;Numero;Data;Nome;UF", ""}) {
            SCOPED_TRACE(indice);
            const std::vector<qint32> ordem = ordemImpressao(*arquivo, QLatin1String(indice));
            EXPECT_EQ(ordemImpressao(*memoria, QLatin1String(indice)), ordem);
            EXPECT_EQ(ordemDeReferencia(*memoria, QLatin1String(indice)), ordem);
        }
        // Emptied and filled again.
        memoria->Clear();
        arquivo->Clear();
        EXPECT_EQ(arquivo->RecordCount(), 0);
        preenche(*memoria, 300);
        preenche(*arquivo, 300);
        comparaLinhas(*memoria, *arquivo);
    }
}

TEST(ArmazemLinhas, OrdemMantemEmpatesNaOrdemDeInclusaoEEncerramentoNoFim)
{
    auto l = linhasArmazem(3);
    const char *const nomes[] = {"b", "A", "a", "B", "c", "a"};
    for (int i = 0; i < 6; ++i) {
        TLinhaArmazem &r = l->Append();
        r.Sequencial = i + 1;
        r.Nome = QLatin1String(nomes[i]);
    }
    l->Append().Tipo = tipo_linha::Encerramento;
    EXPECT_EQ(ordemImpressao(*l, QStringLiteral("Nome")), (std::vector<qint32>{1, 2, 5, 0, 3, 4, 6}));
}

} // namespace
} // namespace tavir::test
