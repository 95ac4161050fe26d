#pragma once

#include "reports/apuracao/sub_relatorio_giam.h"

#include <array>
#include <vector>

// The monthly form's interstate operations (sheet 4/4): one line per federation unit other than
// the state, for the entries and for the exits, from the period's interstate records.

namespace tavir {

//! One printed line: a unit of the entries (Ind_Oper 0) or of the exits (1).
struct TLinhaGiamGia
{
    enum TCampo {
        ValorContabil, BaseCalculo, Outras, SubstPetroEner, SubstOutrosProd,
        ValorContabilNContrib, ValorContabilContrib, BaseCalculoNContrib, BaseCalculoContrib, OutrasSaidas, Substituicao,
        Quantidade
    };
    int Sequencial = 0;
    int Ind_Oper = 0;
    QString UF;
    std::array<qint64, Quantidade> Valores{}; // cents
};

class TrptGiamGia : public TSubRelatorioGiam
{
public:
    //! The 26 units, in the sheet's order.
    static const QStringList &UFs();

    TrptGiamGia(TDM &pDM, TExecucaoGiam &pExecucao);

    //! The 52 lines, filled from the period's interstate records.
    void Geracao();

    //! Entries 0 to 25, exits 26 to 51.
    std::vector<TLinhaGiamGia> cdsRelGiamGia;

    //! The symbol text, built once from the lines as they print (entries first).
    void MontarComplementoRodape();
    void compoe(TRelatorioComposto &pComposto) override;
    void divideMil() override;

    TRelatorio qrpGIAEntradas, qrpGiaSaidas;

private:
    void preenche(int pIndOper);
    void desenhaTitulo(TDesenhoBanda &d, bool pSaida) const;
    void desenhaLinha(TDesenhoBanda &d, const TLinhaGiamGia &l) const;
};

} // namespace tavir
