#pragma once

// A period opened as the program opens it to generate: the validation context over the data
// module's application context, the period's data, and the obligations of letter D. Then a test's
// child process in that state: the main data module over the folders of its first three arguments
// (installation, data, lock) and its query module, questions answered yes.

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consulta.h"
#include "generation/util_validacao.h"
#include "periods/matriz_obrigatoriedade.h"

#include <QStringList>

#include <optional>

namespace tavir::test {

//! Opens pMovimento in pDM (whose query module is up) as the program does before it generates.
inline void abrePeriodoGeracao(TDM &pDM, int pMovimento)
{
    TUtilValidacao::RegistrarContextoAplicacao(pDM.ContextoAplicacao());
    pDM.ContextoAplicacao()->DadosMovimento().atualizaDados(pMovimento);
    TMatrizObrigatoriedade &m = TMatrizObrigatoriedade::obtemInstancia();
    m.carregaRegistrosObrigatoriedade(*pDM.Contexto());
    m.setObrigatoriedadeValidacaoMovimento(QStringLiteral("D"));
}

class TPeriodoFilho
{
public:
    explicit TPeriodoFilho(const QStringList &pArgs) : fDM(fControle, pastas(pArgs))
    {
        fDM.OnPergunta = [](const QString &) { return true; };
    }

    //! Starts the data module and opens pMovimento; false when the data module does not start.
    bool abre(int pMovimento)
    {
        if (!fDM.DataModuleCreate())
            return false;
        fConsulta.emplace(fDM);
        abrePeriodoGeracao(fDM, pMovimento);
        return true;
    }

    TDM &dm() { return fDM; }
    static TMatrizObrigatoriedade &matriz() { return TMatrizObrigatoriedade::obtemInstancia(); }

private:
    static TPastasPrograma pastas(const QStringList &pArgs)
    {
        TPastasPrograma p;
        p.instalacao = pArgs.value(1);
        p.dados = pArgs.value(2);
        p.pastaTrava = pArgs.value(3);
        p.nomePrograma = QStringLiteral("TAVIR");
        return p;
    }

    TDMControleBaseDados fControle;
    TDM fDM;
    std::optional<TDMConsulta> fConsulta;
};

} // namespace tavir::test
