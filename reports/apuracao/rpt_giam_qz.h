#pragma once

#include "reports/apuracao/sub_relatorio_giam.h"

#include <vector>

// The monthly form's apuração summary (sheet 3/4): the totals of entries and exits by origin,
// the apuração lines 01 to 16, the obligations to pay, the declaration with the responsible
// person and the accountant, and the signature of a transmitted period.

namespace tavir {

class TrptGiamQz : public TSubRelatorioGiam
{
public:
    //! The 83 fields of the print row after SEQUENCIAL and TIPO's places, in order (money, cents).
    static const QStringList &Campos();
    //! The identification and accountant texts the sheet prints.
    struct TDeclaracao
    {
        QString NOME_EMPR, IE, UF, CNPJ, T101_NOME_RESP, T101_CPF_RESP;
        QString T108_NOME, T108_CPF, T108_CRC, T108_CNPJ, T108_UF;
    };

    TrptGiamQz(TDM &pDM, TExecucaoGiam &pExecucao);

    //! Fills the print row from the period's totals (indicators 1 to 8) and apuração balance.
    void Geracao();

    int SEQUENCIAL = 0;
    int TIPO = 0;
    //! A money field of the print row by name (cents); raises ERelatorio for an unknown name.
    qint64 &Valor(const QString &pCampo);
    qint64 Valor(const QString &pCampo) const;
    TDeclaracao Declaracao;

    //! What the declaration prints: the IE through the state's mask for UF "DV", the CPFs, the
    //! accountant's CNPJ and CRC through their masks.
    QString textoIE() const;
    static QString textoCPF(const QString &pCPF);
    static QString textoCNPJContabilista(const QString &pCNPJ);
    static QString textoCRC(const QString &pCRC);
    //! The signer's caption: "RESPONSÁVEL:" when the accountant or the signer is the responsible
    //! person, else "CONTABILISTA:".
    QString qrlAssinante() const;
    //! The signature block prints only for a transmitted period.
    bool AssinaturaVisivel() const;

    void MontarComplementoRodape();
    void compoe(TRelatorioComposto &pComposto) override;
    void divideMil() override;

    TRelatorio qrpQz;

private:
    void desenha(TDesenhoBanda &d) const;
    std::vector<qint64> m_valores;
};

} // namespace tavir
