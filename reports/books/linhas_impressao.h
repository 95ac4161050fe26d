#pragma once

#include "reports/books/armazem_linhas.h"
#include "reports/books/visao_linhas.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The print rows of a legal book, plain structs that each book declares with its own columns
// (kept in memory, or for a book of many rows mostly in a temporary file), behind a column table through which the book base reaches them by name: the
// row kind, the running number, the amounts it divides by a thousand, the texts it puts in the
// filler rows, the fields of the print order and the fields the payload writers read.

namespace tavir {

//! Row kinds of a book.
namespace tipo_linha {
//! A row written by the book.
constexpr int Dado = 1;
//! A blank row completing the last page.
constexpr int Complementar = 9;
//! The one closing row after the last page (it prints nothing).
constexpr int Encerramento = 99;
} // namespace tipo_linha

//! The columns every book's print row carries; a book's row derives from it.
struct TLinhaLivro
{
    qint32 Sequencial = 0;
    qint32 Tipo = tipo_linha::Dado;
    //! A total row the base computes: the rows it sums (first position in append order and
    //! count); every amount column becomes the exact sum of those rows as printed.
    qint32 SomaInicio = -1;
    qint32 SomaQuantidade = 0;
    //! Printed in the page header.
    QString Nome_Contribuinte, Insc_Estadual, CNPJ_MF;
};

enum class TTipoColuna : quint8 {
    Texto,
    Inteiro,
    //! An amount in cents (divided in thousand mode).
    Valor,
    Data
};

//! The rows of a book behind its column table. Positions are append positions; the print order
//! is a separate list of them.
class TLinhasImpressao
{
public:
    virtual ~TLinhasImpressao() = default;

    virtual int RecordCount() const = 0;
    virtual TLinhaLivro &Linha(int pLinha) = 0;
    virtual const TLinhaLivro &Linha(int pLinha) const = 0;
    //! Appends a row with every column at its default; answers it.
    virtual TLinhaLivro &AppendVazia() = 0;
    virtual void Reserve(int pLinhas) = 0;
    virtual void Clear() = 0;

    int QuantidadeColunas() const noexcept { return int(m_nomes.size()); }
    const QString &NomeColuna(int pColuna) const { return m_nomes[size_t(pColuna)]; }
    TTipoColuna TipoColuna(int pColuna) const { return m_tipos[size_t(pColuna)]; }
    //! The column of that name (compared without regard to case), or -1.
    int Coluna(const QString &pNome) const;
    //! The same; a missing column raises EDatabaseError naming it.
    int ColunaExigida(const QString &pNome) const;

    //! A cell as text: texts as stored, integers in decimal, amounts as "1234.56", dates as
    //! dd/mm/yyyy (null dates empty).
    QString Texto(int pLinha, int pColuna) const;
    virtual const QString *TextoRef(int pLinha, int pColuna) const = 0;
    virtual qint64 Inteiro(int pLinha, int pColuna) const = 0;
    virtual QDate Data(int pLinha, int pColuna) const = 0;
    virtual void setTexto(int pLinha, int pColuna, const QString &pValor) = 0;
    virtual void setInteiro(int pLinha, int pColuna, qint64 pValor) = 0;
    virtual void setData(int pLinha, int pColuna, QDate pValor) = 0;

protected:
    void adicionaColuna(const QString &pNome, TTipoColuna pTipo);

private:
    std::vector<QString> m_nomes;
    std::vector<TTipoColuna> m_tipos;
};

//! The rows of one book: a vector of its row struct L (derived from TLinhaLivro) and the table of
//! its columns, the common ones first.
template <class L>
class TLinhasLivro final : public TLinhasImpressao
{
public:
    //! A column of the row struct: one of the member pointers is set.
    struct TColuna
    {
        const char *Nome;
        QString L::*Texto = nullptr;
        qint32 L::*Inteiro = nullptr;
        //! Cents.
        qint64 L::*Valor = nullptr;
        QDate L::*Data = nullptr;
    };
    static TColuna texto(const char *n, QString L::*m) { return {n, m, nullptr, nullptr, nullptr}; }
    static TColuna inteiro(const char *n, qint32 L::*m) { return {n, nullptr, m, nullptr, nullptr}; }
    static TColuna valor(const char *n, qint64 L::*m) { return {n, nullptr, nullptr, m, nullptr}; }
    static TColuna data(const char *n, QDate L::*m) { return {n, nullptr, nullptr, nullptr, m}; }

    explicit TLinhasLivro(std::vector<TColuna> pColunas)
    {
        m_colunas = {inteiro("Sequencial", &L::Sequencial), inteiro("Tipo", &L::Tipo),
                     texto("Nome_Contribuinte", &L::Nome_Contribuinte), texto("Insc_Estadual", &L::Insc_Estadual),
                     texto("CNPJ_MF", &L::CNPJ_MF)};
        m_colunas.insert(m_colunas.end(), pColunas.begin(), pColunas.end());
        for (const TColuna &c : m_colunas)
            adicionaColuna(QString::fromLatin1(c.Nome), c.Texto     ? TTipoColuna::Texto
                                                        : c.Inteiro ? TTipoColuna::Inteiro
                                                        : c.Valor   ? TTipoColuna::Valor
                                                                    : TTipoColuna::Data);
    }

    TArmazemLinhas<L> Linhas;
    //! Keeps only a window of the rows in memory and the others in a temporary file. The columns
    //! and pInteiros, pBits (the members of L outside the columns) must hold every member of L
    //! the book reads back. Before the first row. pJanela: the rows kept in memory.
    void permiteDescarte(std::vector<qint32 L::*> pInteiros = {}, std::vector<quint32 L::*> pBits = {},
                         int pJanela = TArmazemLinhas<L>::kJanela)
    {
        m_inteiros = {&L::SomaInicio, &L::SomaQuantidade};
        m_inteiros.insert(m_inteiros.end(), pInteiros.begin(), pInteiros.end());
        m_bits = std::move(pBits);
        Linhas.permiteDescarte(&TLinhasLivro::codifica, &TLinhasLivro::decodifica, this, pJanela);
    }
    //! Appends a row of the book; answers it.
    L &Append() { return Linhas.emplace_back(); }

    int RecordCount() const override { return int(Linhas.size()); }
    TLinhaLivro &Linha(int i) override { return Linhas[size_t(i)]; }
    const TLinhaLivro &Linha(int i) const override { return Linhas[size_t(i)]; }
    TLinhaLivro &AppendVazia() override { return Linhas.emplace_back(); }
    void Reserve(int n) override { Linhas.reserve(size_t(n)); }
    void Clear() override { Linhas.clear(); }

    const QString *TextoRef(int i, int c) const override
    {
        const TColuna &k = m_colunas[size_t(c)];
        return k.Texto ? &(Linhas[size_t(i)].*k.Texto) : nullptr;
    }
    qint64 Inteiro(int i, int c) const override
    {
        const TColuna &k = m_colunas[size_t(c)];
        const L &l = Linhas[size_t(i)];
        return k.Inteiro ? l.*k.Inteiro : k.Valor ? l.*k.Valor : 0;
    }
    QDate Data(int i, int c) const override
    {
        const TColuna &k = m_colunas[size_t(c)];
        return k.Data ? Linhas[size_t(i)].*k.Data : QDate();
    }
    void setTexto(int i, int c, const QString &v) override
    {
        const TColuna &k = m_colunas[size_t(c)];
        if (k.Texto)
            Linhas[size_t(i)].*k.Texto = v;
    }
    void setInteiro(int i, int c, qint64 v) override
    {
        const TColuna &k = m_colunas[size_t(c)];
        L &l = Linhas[size_t(i)];
        if (k.Inteiro)
            l.*k.Inteiro = qint32(v);
        else if (k.Valor)
            l.*k.Valor = v;
    }
    void setData(int i, int c, QDate v) override
    {
        const TColuna &k = m_colunas[size_t(c)];
        if (k.Data)
            Linhas[size_t(i)].*k.Data = v;
    }

private:
    static void codifica(const void *pContexto, const L &l, QByteArray &b)
    {
        using namespace codigo_linha;
        const auto &t = *static_cast<const TLinhasLivro *>(pContexto);
        for (const TColuna &k : t.m_colunas) {
            if (k.Texto)
                poeTexto(b, l.*k.Texto);
            else if (k.Inteiro)
                poeValor<qint32>(b, l.*k.Inteiro);
            else if (k.Valor)
                poeValor<qint64>(b, l.*k.Valor);
            else if (k.Data)
                poeData(b, l.*k.Data);
        }
        for (qint32 L::*m : t.m_inteiros)
            poeValor<qint32>(b, l.*m);
        for (quint32 L::*m : t.m_bits)
            poeValor<quint32>(b, l.*m);
    }
    static void decodifica(const void *pContexto, const char *p, L &l)
    {
        using namespace codigo_linha;
        const auto &t = *static_cast<const TLinhasLivro *>(pContexto);
        for (const TColuna &k : t.m_colunas) {
            if (k.Texto)
                tiraTexto(p, l.*k.Texto);
            else if (k.Inteiro)
                l.*k.Inteiro = tiraValor<qint32>(p);
            else if (k.Valor)
                l.*k.Valor = tiraValor<qint64>(p);
            else if (k.Data)
                l.*k.Data = tiraData(p);
        }
        for (qint32 L::*m : t.m_inteiros)
            l.*m = tiraValor<qint32>(p);
        for (quint32 L::*m : t.m_bits)
            l.*m = tiraValor<quint32>(p);
    }

    std::vector<TColuna> m_colunas;
    std::vector<qint32 L::*> m_inteiros;
    std::vector<quint32 L::*> m_bits;
};

//! The rows in print order through a payload writer's list of fields (looked up once; a missing
//! one raises EDatabaseError): what the writer reads is what each page prints.
class TVisaoImpressao final : public TVisaoLinhas
{
public:
    TVisaoImpressao(const TLinhasImpressao &pLinhas, const std::vector<qint32> &pOrdem, const QStringList &pCampos);

    int RecordCount() const override { return int(m_ordem.size()); }
    QString Texto(int pLinha, int pCampo) const override;
    qint64 Inteiro(int pLinha, int pCampo) const override;
    qint64 Centavos(int pLinha, int pCampo) const override;
    format::TDateTime Data(int pLinha, int pCampo) const override;

private:
    const TLinhasImpressao &m_linhas;
    const std::vector<qint32> &m_ordem;
    std::vector<int> m_colunas;
};

//! The print order: the positions of every row sorted by the columns named in pIndice
//! (separated by ";", ascending, ties in append order); empty pIndice keeps the append order.
//! The closing row stays last. A missing column raises EDatabaseError.
std::vector<qint32> ordemImpressao(const TLinhasImpressao &pLinhas, const QString &pIndice);

} // namespace tavir
