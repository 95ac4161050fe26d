/*
 * Maps the column numbers used by the print-row base onto the members of TLinhaRegApuracao. The
 * constructor declares nine fixed columns and then one amount column per given name, so a number
 * from kFixas up is an index into Valores shifted by nine. The accessors rely on that numbering,
 * and Append gives a row as many amounts as there are names.
 */
#include "reports/apuracao/linhas_reg_apuracao.h"

#include "platform/errors/errors.h"

namespace tavir {

// The order of these calls fixes the numbers in the switches below: Cfop is declared seventh and
// is case 6. A new fixed column means changing kFixas and the four switches with it.
TLinhasRegApuracao::TLinhasRegApuracao(const QStringList &pValores) : m_quantidadeValores(int(pValores.size()))
{
    adicionaColuna(QStringLiteral("Sequencial"), TTipoColuna::Inteiro);
    adicionaColuna(QStringLiteral("Tipo"), TTipoColuna::Inteiro);
    adicionaColuna(QStringLiteral("Nome_Contribuinte"), TTipoColuna::Texto);
    adicionaColuna(QStringLiteral("Insc_Estadual"), TTipoColuna::Texto);
    adicionaColuna(QStringLiteral("CNPJ_MF"), TTipoColuna::Texto);
    adicionaColuna(QStringLiteral("Qualifica"), TTipoColuna::Inteiro);
    adicionaColuna(QStringLiteral("Cfop"), TTipoColuna::Texto);
    adicionaColuna(QStringLiteral("Linha"), TTipoColuna::Inteiro);
    adicionaColuna(QStringLiteral("Nat"), TTipoColuna::Texto);
    for (const QString &v : pValores)
        adicionaColuna(v, TTipoColuna::Valor);
}

TLinhaRegApuracao &TLinhasRegApuracao::Append()
{
    TLinhaRegApuracao &l = Linhas.emplace_back();
    l.Valores.assign(size_t(m_quantidadeValores), 0);
    return l;
}

int TLinhasRegApuracao::indiceValor(const QString &pNome) const
{
    // The first amount column has number 9 and gives 9 - 9 = 0. The name of a fixed column would
    // give a negative index, so pass amount names here.
    return ColunaExigida(pNome) - kFixas;
}

std::vector<qint32> TLinhasRegApuracao::ordemIndice() const
{
    return ordemImpressao(*this, QStringLiteral("Qualifica;Cfop;Linha"));
}

const QString *TLinhasRegApuracao::TextoRef(int i, int c) const
{
    const TLinhaRegApuracao &l = Linhas[size_t(i)];
    switch (c) {
    case 2:
        return &l.Nome_Contribuinte;
    case 3:
        return &l.Insc_Estadual;
    case 4:
        return &l.CNPJ_MF;
    case 6:
        return &l.Cfop;
    case 8:
        return &l.Nat;
    default:
        return nullptr;
    }
}

qint64 TLinhasRegApuracao::Inteiro(int i, int c) const
{
    const TLinhaRegApuracao &l = Linhas[size_t(i)];
    switch (c) {
    case 0:
        return l.Sequencial;
    case 1:
        return l.Tipo;
    case 5:
        return l.Qualifica;
    case 7:
        return l.Linha;
    default:
        // Column 11 reads Valores[2]; a text column answers 0.
        return c >= kFixas ? l.Valores[size_t(c - kFixas)] : 0;
    }
}

void TLinhasRegApuracao::setTexto(int i, int c, const QString &v)
{
    TLinhaRegApuracao &l = Linhas[size_t(i)];
    switch (c) {
    case 2:
        l.Nome_Contribuinte = v;
        break;
    case 3:
        l.Insc_Estadual = v;
        break;
    case 4:
        l.CNPJ_MF = v;
        break;
    case 6:
        l.Cfop = v;
        break;
    case 8:
        l.Nat = v;
        break;
    default:
        break;
    }
}

void TLinhasRegApuracao::setInteiro(int i, int c, qint64 v)
{
    TLinhaRegApuracao &l = Linhas[size_t(i)];
    switch (c) {
    case 0:
        l.Sequencial = qint32(v);
        break;
    case 1:
        l.Tipo = qint32(v);
        break;
    case 5:
        l.Qualifica = qint32(v);
        break;
    case 7:
        l.Linha = qint32(v);
        break;
    default:
        // A text column number falls through to here and is ignored.
        if (c >= kFixas)
            l.Valores[size_t(c - kFixas)] = v;
    }
}

} // namespace tavir
