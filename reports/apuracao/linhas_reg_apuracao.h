#pragma once

#include "reports/books/linhas_impressao.h"

#include <QString>
#include <QStringList>

#include <vector>

// The print rows of an apuração sheet (entries or exits): per group of CFOP first digit, nine
// CFOP or filler rows, the other-codes row and the subtotal row, then the rows of the grand
// total and of the apuração lines. Besides the common columns, Qualifica (group; 9 for the last
// rows), Cfop ("ALFA" on every row that is not a CFOP), Linha (running number) and Nat (the
// CFOP's description), each sheet names its own amount columns.

namespace tavir {

//! The text of Cfop on every row that is not a CFOP row.
inline const QString kCfopAlfa = QStringLiteral("ALFA");

struct TLinhaRegApuracao : TLinhaLivro
{
    qint32 Qualifica = 0;
    QString Cfop;
    qint32 Linha = 0;
    QString Nat;
    //! Cents, in the order of the sheet's amount columns.
    std::vector<qint64> Valores;
};

class TLinhasRegApuracao final : public TLinhasImpressao
{
public:
    //! The amount columns, by name.
    explicit TLinhasRegApuracao(const QStringList &pValores);

    std::vector<TLinhaRegApuracao> Linhas;
    //! Appends a row with every amount zero; answers it.
    TLinhaRegApuracao &Append();
    //! The amount column of that name; a missing one raises EDatabaseError naming it.
    int indiceValor(const QString &pNome) const;
    qint64 valor(int pLinha, const QString &pNome) const
    {
        return Linhas[size_t(pLinha)].Valores[size_t(indiceValor(pNome))];
    }
    //! The rows in the order of the index on Qualifica, Cfop, Linha.
    std::vector<qint32> ordemIndice() const;

    int RecordCount() const override { return int(Linhas.size()); }
    TLinhaLivro &Linha(int i) override { return Linhas[size_t(i)]; }
    const TLinhaLivro &Linha(int i) const override { return Linhas[size_t(i)]; }
    TLinhaLivro &AppendVazia() override { return Append(); }
    void Reserve(int n) override { Linhas.reserve(size_t(n)); }
    void Clear() override { Linhas.clear(); }
    const QString *TextoRef(int i, int c) const override;
    qint64 Inteiro(int i, int c) const override;
    QDate Data(int, int) const override { return {}; }
    void setTexto(int i, int c, const QString &v) override;
    void setInteiro(int i, int c, qint64 v) override;
    void setData(int, int, QDate) override {}

private:
    //! Columns before the amounts: Sequencial, Tipo, Nome_Contribuinte, Insc_Estadual, CNPJ_MF,
    //! Qualifica, Cfop, Linha, Nat.
    static constexpr int kFixas = 9;
    int m_quantidadeValores;
};

} // namespace tavir
