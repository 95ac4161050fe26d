#pragma once

#include "reports/apuracao/livro_apuracao.h"
#include "reports/books/rodape_relatorio.h"
#include "reports/engine/relatorio.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The middle sheets of the ICMS apuração book: one fixed landscape page each, laid out at
// creation from the book's print dataset into labels addressed by name (a column prefix, a group
// part Est, Out or Ext and a row 1 to 9, Cdg or Tot), with the sheet's own footer and its single
// page payload. The columns and captions are the sheet's data, so that another apuração book can
// lay out its own sheets with it.

namespace tavir {

class TGeradorCodBarras;
class TVisaoLinhas;

//! One line of the apuração block: its caption, the apuração row (0 or 1) and column it prints,
//! and the sign before its amount ("+", "=" or none).
struct TLinhaBlocoApuracao
{
    QString Legenda;
    int Linha = 0;
    QString Coluna;
    QString Sinal;
};

//! What one sheet prints.
struct TFolhaRegApuracao
{
    QString Caption;
    QString Operacao;     // "ENTRADAS E AQUISIÇÕES"
    QString ColunaOrigem; // "ORIGEM"
    std::array<QString, 3> Origens;
    //! The five amount headings, one or two lines each.
    std::array<QStringList, 5> TitulosValores;
    std::array<QString, 3> Subtotais;
    QString Total;
    QString Folha; // "2/4"
    //! Left and right halves of the apuração block: a bold title, then its lines (a line with an
    //! empty caption leaves its place blank; a second title may follow inside the list).
    QString TituloEsquerdo, TituloDireito, TituloDireito2;
    std::vector<TLinhaBlocoApuracao> LinhasEsquerdas, LinhasDireitas, LinhasDireitas2;
    //! The exits sheet counts the adjustment entries and the observations of the period.
    bool ContaAjustes = false;
    //! The payload's fields and writer.
    const QStringList *CamposPayload = nullptr;
    std::function<void(TGeradorCodBarras &, const TVisaoLinhas &, TRodapeRelatorio &)> Escritor;
};

//! The texts of an apuração sheet's footer.
struct TTextosRodapeApuracao
{
    QString Aviso, Exercicio, Periodo, Livro, Folha;
};
//! The footer of an apuração sheet at y0 (81 pixels high): the value note, exercise, period,
//! book and sheet, the page's symbol with its hash line, the no-fiscal-value notice and the five
//! footer lines.
void desenhaRodapeApuracao(TDesenhoBanda &d, double y0, const TRodapeRelatorio &r, const TTextosRodapeApuracao &t);

//! What an apuração sheet of the ICMS or of the IPI book prints in its header and in its grid of
//! CFOP groups; the two books' sheets differ only in these.
struct TFolhaApuracao
{
    //! "ICMS" or "IPI" after "REGISTRO DE APURAÇÃO", the operation, the registration caption.
    QString Imposto, Operacao, RotuloInscricao;
    QString Nome, Inscricao, RotuloDocumento, Documento;
    //! The origin column's heading, the three groups' origins and the grand total's caption.
    QString ColunaOrigem, Total;
    QString Origens[3];
    //! The title over the fiscal values and how many value columns precede it (the IPI book's
    //! accounting value stands on its own).
    QString TituloFiscais;
    int ColunasAntesDoTitulo = 0;
    //! The five value columns: heading lines and label column names ("qr_" + column + group + line).
    QStringList Titulos[5];
    QStringList Colunas;
    //! The other CFOPs' line prints its code cell (the IPI book's), else its caption spans the code.
    bool CodigoNaLinhaOutros = false;
    //! The grand total's values in bold (the IPI book's).
    bool TotalGeralNegrito = false;
    //! A label's text by name.
    std::function<QString(const QString &)> Rotulo;
};
//! The header band of an apuração sheet (36 pixels).
void desenhaCabecalhoApuracao(TDesenhoBanda &d, const TFolhaApuracao &f);
//! The column headings, the three CFOP groups and the grand total; answers the grand total's top.
double desenhaGradeApuracao(TDesenhoBanda &d, const TFolhaApuracao &f);

class TfrmRelRegApuracaoICMS
{
public:
    static const QString kDemaisCodigos; // "DEMAIS CÓDIGOS FISCAIS DE OPERAÇÃO E PRESTAÇÃO"

    //! Lays the sheet out from the book's dataset (identification, lines, blanking, counts), fills
    //! its footer and, for a period generated or transmitted, its payload.
    TfrmRelRegApuracaoICMS(TLivroApuracaoICMS &pLivro, TLinhasRegApuracao &pLinhas, const TLeiauteRegApuracao &pLeiaute,
                           TFolhaRegApuracao pFolha);
    virtual ~TfrmRelRegApuracaoICMS();
    TfrmRelRegApuracaoICMS(const TfrmRelRegApuracaoICMS &) = delete;
    TfrmRelRegApuracaoICMS &operator=(const TfrmRelRegApuracaoICMS &) = delete;

    //! The sheet's one page (qrLivroRegEntAqui / qrLivroRegSaiAqui).
    TRelatorio qrLivroReg;
    const TFolhaRegApuracao &Folha() const noexcept { return m_folha; }
    TRodapeRelatorio &RodapeRelatorio() const { return *m_rodape; }

    //! A label's text ("qr_ValContOut3", "qrlOutros1", "qrlValoresExpr"); empty when unknown.
    QString rotulo(const QString &pNome) const { return m_rotulos.value(pNome); }
    //! The header texts.
    const QString &NomeEmpresarial() const noexcept { return m_nome; }
    const QString &InscricaoEstadual() const noexcept { return m_ie; }
    const QString &RotuloDocumento() const noexcept { return m_rotuloDocumento; }
    const QString &Documento() const noexcept { return m_documento; }

    void PreencheRelatorio(TLinhasRegApuracao &pLinhas);
    //! Blanks an other-codes or subtotal line whose five amounts all print "0,00".
    void LimpaLinhasZeradas();
    //! Exits sheet: the adjustment entries by code list and the observations of the period.
    void CarregaTotaisAjustes();
    void GeraCodigoBarraFolha();
    //! The notice before printing: thousands, else the empty book, else none.
    void DetailBand1BeforePrint();

    static QString formataValor(qint64 pCentavos);
    //! The group part of a label name: "Est", "Out", "Ext".
    static QString grupo(int pGrupo);
    //! The label of an apuração line: its row (0 or 1) and column.
    static QString rotuloApuracao(int pLinha, const QString &pColuna);

private:
    void desenhaCabecalho(TDesenhoBanda &d) const;
    void desenhaFolha(TDesenhoBanda &d) const;
    //! What the shared sheet drawer prints of this sheet.
    TFolhaApuracao folhaApuracao() const;
    void desenhaRodape(TDesenhoBanda &d, double y) const;

    TLivroApuracaoICMS &m_livro;
    TLinhasRegApuracao &m_linhas;
    const TLeiauteRegApuracao &m_leiaute;
    TFolhaRegApuracao m_folha;
    std::unique_ptr<TRodapeRelatorio> m_rodape;
    QHash<QString, QString> m_rotulos;
    QString m_nome, m_ie, m_rotuloDocumento = QStringLiteral("CNPJ:"), m_documento;
};

//! Sheet 2/4: entries and acquisitions by CFOP, credits and debits.
class TfrmRelRegApuracaoICMSEnt final : public TfrmRelRegApuracaoICMS
{
public:
    explicit TfrmRelRegApuracaoICMSEnt(TLivroApuracaoICMS &pLivro);
    static TFolhaRegApuracao folha();
};

//! Sheet 3/4: exits and services by CFOP, balances, obligations and adjustment counts.
class TfrmRelRegApuracaoICMSSai final : public TfrmRelRegApuracaoICMS
{
public:
    explicit TfrmRelRegApuracaoICMSSai(TLivroApuracaoICMS &pLivro);
    static TFolhaRegApuracao folha();
};

} // namespace tavir
