#pragma once

#include "forms/framework/msg_espera.h"
#include "media/recibo_capsula.h"
#include "reports/engine/relatorio.h"

#include <QImage>
#include <QMap>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

// The delivery receipt ("RECIBO DE ENTREGA DE DOCUMENTOS DIGITAIS") of a transmitted file: one A4
// page per receipt line, with the stamp of the transmission and a PDF417 symbol of its data.

namespace tavir {

class TrptRecibo
{
public:
    TrptRecibo();

    //! The receipt shown.
    TReciboCapsulaTAVIR ReciboCapsulaZET;
    //! The page: one detail band holding the whole page.
    TRelatorio QR;

    //! The page's texts by label name ("lblNomeEmpresarial", "lblCpfCnpj"…), as filled.
    QMap<QString, QString> Rotulos;
    //! True when the stamp's labels show (the receipt was transmitted).
    bool ChancelaHabilitada = false;
    //! The symbol's text.
    QString TextoCodigoBarras;

    //! Empties every data label.
    void LimparCampos();
    //! Fills the page from the receipt; the barcode-data file of PathDados2 is prepared from the
    //! clean copy in PathDados + "cdsLimpos", else the installation's "Dados/cdsLimpos" (the file
    //! error raises when it cannot be opened).
    void AtribuirValores(const QString &pPathDados, const QString &pPathDados2);
    //! True when the receipt prints (its transmission date is filled).
    bool Transmitido() const;

    //! The stamp's subtitle, around the destination state's name.
    static QString subtituloChancela(const QString &pEstado);
    //! The page's header picture.
    static const QImage &imagemCabecalho();

    //! The forms of the receipts that print, filled, in the list's order (untransmitted ones left
    //! out). Raises a line's read error or the barcode file's error.
    static std::vector<std::unique_ptr<TrptRecibo>> preparaRecibos(const std::vector<std::unique_ptr<TItem>> &pRecibos,
                                                                   const QString &pPathDados,
                                                                   const QString &pPathDados2);
    //! Previews every receipt of the list (Chave: destination state, Texto: receipt line) as the
    //! pages of the composite report, A4.
    static void ExibirRelatorioRecibo(TRelatorioComposto &pComposite,
                                      const std::vector<std::unique_ptr<TItem>> &pRecibos, const QString &pPathDados,
                                      const QString &pPathDados2);
    //! The same for one or two lines (the second when pQtdRecibos > 1), without destination states.
    static void ExibirRelatorioRecibo(TRelatorioComposto &pComposite, int pQtdRecibos, const QString &pRecibo01,
                                      const QString &pRecibo02, const QString &pPathDados, const QString &pPathDados2);
    //! Previews one receipt line as a report of its own; the barcode-data file is prepared in the
    //! folders given.
    static void ExibirRelatorio(const QString &pDados, const QString &pPathDados, const QString &pPathDados2);

    static const QString kMsgNenhumTransmitido;

private:
    void desenha(TDesenhoBanda &d) const;
    QString r(TReciboCapsulaTAVIR::Campo c) const;
};

} // namespace tavir
