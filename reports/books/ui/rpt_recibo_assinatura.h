#pragma once

#include "media/recibo_capsula.h"
#include "reports/engine/relatorio.h"

#include <QImage>
#include <QMap>
#include <QString>

#include <memory>
#include <vector>

// The declaration summary ("RESUMO DA DECLARAÇÃO"): one A4 portrait page per generated document
// of the open period, from its delivery receipt, with a PDF417 symbol of its generation and
// transmission stamps. The pages of one call are previewed as one composite report.

namespace tavir {

class TItem;

class TrptReciboAssinatura
{
public:
    //! The labels empty (FormCreate).
    TrptReciboAssinatura();
    ~TrptReciboAssinatura();
    TrptReciboAssinatura(const TrptReciboAssinatura &) = delete;
    TrptReciboAssinatura &operator=(const TrptReciboAssinatura &) = delete;

    //! The receipt printed; owned by the form.
    std::unique_ptr<TReciboCapsulaTAVIR> ReciboCapsulaZET;
    //! The page: one band holding everything; titled "Visualização do relatório: Resumo da Declaração".
    TRelatorio qrpRelatorio;
    //! The captions of the page's labels by name ("lblConNomeEmp", "QRLabel15", "qrlContabilista",
    //! "qrlRecibo"…), as filled.
    QMap<QString, QString> Rotulos;
    //! The symbol's text, as given to the barcode control.
    QString TextoCodigoBarras;

    //! Empties the value labels (lbl…, lblDocMovimento included; not lblCodBarra nor the footer).
    void LimparCampos();
    //! Fills the page from the receipt and runs the barcode step.
    void AtribuirValores();
    //! Prepares the barcode-data file of the period's folder and the symbol's text.
    void GerarCodigoBarras();
    //! The document kind from the content flags, the last "Sim" winning.
    void QRBand3BeforePrint();

    //! The caption of a label (empty for an unknown name).
    QString rotulo(const QString &pNome) const { return Rotulos.value(pNome); }

    //! Previews one page per item (Chave: the state of destination; Texto: the serialized
    //! receipt), in list order, as the pages of pComposite on A4. PathDados is the program's data
    //! folder, PathDados2 the period's. Every form of the call is freed afterwards, also when a
    //! step fails; errors reach the caller.
    static void ExibirRelatorioRecibo(TRelatorioComposto &pComposite, const std::vector<std::unique_ptr<TItem>> &pRecibos,
                                      const QString &pPathDados, const QString &pPathDados2);
    //! The forms of the call in progress (empty outside one), in creation order.
    static const std::vector<std::unique_ptr<TrptReciboAssinatura>> &Formularios();
    //! The composite's list becomes the pages of the forms of the call, in creation order.
    static void AtribuirRelatorio2(TRelatorioComposto &pComposite);
    //! The emblem of the heading.
    static const QImage &Emblema();
    //! A document number's caption: "CNPJ:" for 14 digits, "CPF:" for 11, else by its length
    //! ("CNPJ:" above 15 characters).
    static QString rotuloDocumento(const QString &pDocumento);

private:
    QString r(TReciboCapsulaTAVIR::Campo c) const;
    void set(const char *pNome, const QString &pValor);
};

} // namespace tavir
