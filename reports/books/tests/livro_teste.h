#pragma once

// A small book over the book base for the tests: rows made by the test (a document, a
// registration and its state, an order key and an amount), a left half with the document and
// the registration, a right half with the amount, an optional total row under the lines and an
// optional payload writer.

#include "reports/books/base_livro.h"

#include <QDate>

#include <functional>
#include <utility>
#include <vector>

namespace tavir::test {

struct TLinhaTeste : TLinhaLivro
{
    QString Documento;
    QString IE;
    QString UF;
    //! Text order key of the print order.
    QString Ordem;
    QDate Data;
    qint64 Valor = 0;
};

//! A row the test asks for.
struct TEntradaTeste
{
    long double Valor = 0;
    QString IE = QStringLiteral("123456789");
    QString UF = QStringLiteral("DV");
};

template <class TBase>
class TLivroTeste : public TBase
{
public:
    using TLinhas = TLinhasLivro<TLinhaTeste>;

    template <class... A>
    explicit TLivroTeste(A &&...pArgs) : TBase(std::forward<A>(pArgs)...)
    {
        this->NomeCDS = QStringLiteral("\\RelLivroTeste.cds");
        this->NomeLivro = QStringLiteral("LIVRO TESTE");
        this->TipoRelatorio = QStringLiteral("Livro");
        this->TemAbertura = true;
        this->TituloEsq = QStringLiteral("LIVRO REGISTRO TESTE - LADO ESQUERDO");
        this->TituloDir = QStringLiteral("LIVRO REGISTRO TESTE - LADO DIREITO");
        auto linhas = std::make_unique<TLinhas>(std::vector<TLinhas::TColuna>{
            TLinhas::texto("Documento", &TLinhaTeste::Documento), TLinhas::texto("IE", &TLinhaTeste::IE),
            TLinhas::texto("UF", &TLinhaTeste::UF), TLinhas::texto("Ordem", &TLinhaTeste::Ordem),
            TLinhas::data("Data", &TLinhaTeste::Data), TLinhas::valor("Valor", &TLinhaTeste::Valor)});
        m_linhas = linhas.get();
        this->defineLinhas(std::move(linhas));
        const auto celula = [](const char *coluna, double esquerda, double largura, TFormatoCelula formato, int tamanho,
                               Qt::Alignment alinhamento = Qt::AlignLeft | Qt::AlignVCenter) {
            TCelulaLivro c;
            c.Coluna = QString::fromLatin1(coluna);
            c.Esquerda = esquerda;
            c.Largura = largura;
            c.Formato = formato;
            c.Tamanho = tamanho;
            c.Alinhamento = alinhamento;
            return c;
        };
        this->CelulasEsq = {celula("Documento", 4, 80, TFormatoCelula::Texto, 9), celula("Data", 90, 70, TFormatoCelula::Data, 0),
                            celula("IE", 170, 110, TFormatoCelula::Texto, 14), celula("UF", 290, 20, TFormatoCelula::Texto, 2)};
        this->CelulasDir = {celula("Valor", 600, 110, TFormatoCelula::Valor, 0, Qt::AlignRight | Qt::AlignVCenter)};
        this->CelulasEsqTotal = {celula("Documento", 4, 80, TFormatoCelula::Texto, 9)};
        this->CelulasDirTotal = {celula("Valor", 600, 110, TFormatoCelula::Valor, 0, Qt::AlignRight | Qt::AlignVCenter)};
        this->CelulasDir.back().LimpaZerado = true;
    }

    std::vector<TEntradaTeste> Entradas;
    //! A total row under the lines.
    bool ComTotal = false;
    //! The print order's columns ("Ordem": the rows print in the reverse of their appending).
    QString IndiceTeste;
    //! The payload writer, or none.
    std::function<void(TLivroTeste &)> Escritor;
    //! Raised from Geracao when set.
    QString ErroGeracao;

    TLinhas &linhas() { return *m_linhas; }

    void Geracao(QString &Campo, QString &Valor, QString &Indice) override
    {
        if (!ErroGeracao.isEmpty())
            throw ERelatorio(ErroGeracao);
        const int n = int(Entradas.size());
        m_linhas->Reserve(n + 2);
        const QString nome = QStringLiteral("EMPRESA DE TESTE LTDA"), ie = QStringLiteral("123456789"), cnpj = QStringLiteral("11222333000181");
        for (int i = 0; i < n; ++i) {
            TLinhaTeste &l = m_linhas->Append();
            l.Sequencial = i + 1;
            l.Tipo = tipo_linha::Dado;
            l.Nome_Contribuinte = nome;
            l.Insc_Estadual = ie;
            l.CNPJ_MF = cnpj;
            l.Documento = QStringLiteral("DOC%1").arg(i + 1, 5, 10, QLatin1Char('0'));
            l.IE = Entradas[size_t(i)].IE;
            l.UF = Entradas[size_t(i)].UF;
            l.Ordem = QStringLiteral("%1").arg(n - i, 7, 10, QLatin1Char('0'));
            l.Data = QDate(2015, 3, 1 + i % 28);
            l.Valor = this->VerificaFloat(Entradas[size_t(i)].Valor);
        }
        if (ComTotal) {
            TLinhaTeste &t = m_linhas->Append();
            t.Sequencial = n + 1;
            t.Tipo = 5;
            t.Nome_Contribuinte = nome;
            t.Documento = QStringLiteral("TOTAL");
            t.Ordem = QStringLiteral("9999998");
            t.SomaInicio = 0;
            t.SomaQuantidade = n;
        }
        Campo = QStringLiteral("Ordem");
        Valor = QStringLiteral("9999999");
        Indice = IndiceTeste;
    }
    void GeracaoCdgBarra() override
    {
        if (Escritor)
            Escritor(*this);
    }

private:
    TLinhas *m_linhas = nullptr;
};

} // namespace tavir::test
