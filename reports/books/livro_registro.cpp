/*
 * Supplies the pieces that books of documents share: cells whose face shrinks to fit, two-line
 * headings, lookup tables, the SQL that joins a document to its participant, and the taxpayer
 * block of the page header. A book runs TContribuinteLivro::carrega before it appends rows, since
 * these copy the taxpayer's name and document, and desenha prints the same fields later. The SQL
 * pieces expect the documents under the alias "d" and take "p" for the participant.
 */
#include "reports/books/livro_registro.h"

#include "database/datamodules/dm_combos.h"
#include "platform/firebird/fb_statement.h"
#include "platform/format/mask_text.h"

namespace tavir {

namespace livro {

// pTamanho is the widest text in letters, and 0 keeps the cell face as it is. A 50-letter name in
// 234 pixels would take about 280 at 7 points, 260 at 6.5 and 240 at 6, so it prints at 5.5, where
// it takes about 220. Shrinking ends at kMenorCelula even when the text is still too wide.
TCelulaLivro celula(const char *pColuna, double pEsquerda, double pLargura, TFormatoCelula pFormato, QString pPadrao,
                    Qt::Alignment pAlinhamento, int pTamanho)
{
    TCelulaLivro c;
    c.Coluna = QString::fromLatin1(pColuna);
    c.Esquerda = pEsquerda;
    c.Largura = pLargura;
    c.Formato = pFormato;
    c.Padrao = std::move(pPadrao);
    c.Alinhamento = pAlinhamento;
    c.Tamanho = pTamanho;
    c.Fonte = kCelula;
    // A text column too narrow for its widest text at the cell face prints in the largest smaller
    // face, by half points, that holds it whole: a name of 50 letters is never cut into another.
    if (pFormato == TFormatoCelula::Texto && pTamanho > 0)
        while (c.Fonte.Pontos > kMenorCelula && larguraFixa(pTamanho, c.Fonte.Pontos) > pLargura)
            c.Fonte.Pontos -= 0.5;
    return c;
}

double larguraFixa(int pLetras, double pPontos)
{
    // Each letter of the fixed face is 1229/2048 of an em wide; pixels are 1/96 inch.
    return pLetras * (1229.0 / 2048.0) * pPontos * 96.0 / 72.0;
}

void titulosColunas(TDesenhoBanda &d, std::span<const TColunaEsq> pColunas)
{
    for (const TColunaEsq &c : pColunas) {
        d.texto(c.Esquerda, 60, c.Largura, 10, QString::fromUtf8(c.Titulo1), kCentro, kCabecalhoColuna, kSemQuebra);
        d.texto(c.Esquerda, 70, c.Largura, 10, QString::fromUtf8(c.Titulo2), kCentro, kCabecalhoColuna, kSemQuebra);
    }
}

// Adds to pDestino without clearing it, so a caller that reloads a table must empty it first. A
// missing list or field leaves pDestino as it was.
void carregaTabela(TDMCombos *pCombos, const char *pLista, const char *pCampo, QHash<QString, QString> &pDestino)
{
    if (!pCombos)
        return;
    TMemData *l = pCombos->Lista(QLatin1String(pLista));
    if (!l)
        return;
    TField *codigo = l->FindField(QStringLiteral("CODIGOALFA")), *texto = l->FindField(QLatin1String(pCampo));
    if (!codigo || !texto)
        return;
    for (l->First(); !l->Eof(); l->Next())
        if (!pDestino.contains(codigo->AsString()))
            pDestino.insert(codigo->AsString(), texto->AsString());
}

QString colunasParticipante() { return QStringLiteral("p.T110_NOME, p.T110_CNPJ, p.T110_IE, p.T110_UF, "); }

QString juncaoParticipante(const char *pPrefixo)
{
    // The left join keeps a document whose participant is not on file, with null participant
    // columns. The trailing space lets a caller append its where clause directly.
    return QStringLiteral(" left join T110_PARTICIPANTE p on p.T000_MOVIMENTO = d.T000_MOVIMENTO and p.T110_COD_PART = d.%1_COD_PART ")
        .arg(QLatin1String(pPrefixo));
}

} // namespace livro

// The reset comes before the query, so a period without an identification row gives a blank
// taxpayer labelled CNPJ instead of the one from the previous generation.
void TContribuinteLivro::carrega(TConsultasLivro &pConsultas, const FbValue &pMovimento)
{
    *this = TContribuinteLivro();
    pConsultas.percorre(QStringLiteral("select first 1 T101_NOME_EMPR, T101_IE, T101_CNPJ, T101_CPF from T101_IDENTIFICACAO "
                                       "where T000_MOVIMENTO = :MOVIMENTO"),
                        {{"MOVIMENTO", pMovimento}}, [&](const FbRow &r) {
                            Nome = aparado(r, 0);
                            IE = aparado(r, 1);
                            Cnpj = aparado(r, 2);
                            Cpf = aparado(r, 3);
                        });
    IEImpressa = IE.isEmpty() ? QString() : format::formatMaskText(QStringLiteral("9999999-99;0; "), IE);
    if (Cnpj.isEmpty() && !Cpf.isEmpty()) {
        RotuloDocumento = QStringLiteral("CPF:");
        Documento = format::formatMaskText(QStringLiteral("999.999.999\\-99;0; "), Cpf);
    } else {
        RotuloDocumento = QStringLiteral("CNPJ:");
        Documento = Cnpj.isEmpty() ? QString() : format::formatMaskText(QStringLiteral("99.999.999/9999-99;0; "), Cnpj);
    }
}

void TContribuinteLivro::desenha(TDesenhoBanda &d, const QString &pImposto, const QString &pDireita, const QString &pRotuloIE) const
{
    using namespace livro;
    const double w = d.largura();
    d.texto(0, 3, w, 15, pImposto, kCentro, kTitulo);
    if (!pDireita.isEmpty())
        d.texto(w - 260, 3, 252, 15, pDireita, kDireita, kTitulo);
    d.texto(8, 19, 130, 13, QStringLiteral("NOME EMPRESARIAL:"), kEsquerda, kRotulo);
    d.texto(140, 19, w - 150, 13, Nome, kEsquerda, kTitulo);
    d.texto(8, 33, 180, 13, pRotuloIE, kEsquerda, kRotulo);
    d.texto(190, 33, 150, 13, IEImpressa, kEsquerda, kTitulo);
    d.texto(360, 33, 45, 13, RotuloDocumento, kEsquerda, kRotulo);
    d.texto(405, 33, 200, 13, Documento, kEsquerda, kTitulo);
}

} // namespace tavir
