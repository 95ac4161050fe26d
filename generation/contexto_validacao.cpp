/*
 * Fills Registros with the lines to validate and sets the range of line numbers that belongs to
 * the edited document. Each preparation runs inside prepara(), which empties the list, does the
 * work and frees the generator in fuv. Block 0 is copied first and the document after it, and
 * copiaRegistros() sets the range anew at each copy, so the last copy decides it. fBloco0 keeps
 * its lines between preparations, and fGerarBloco0 tells when they must be made again.
 * registraNoModulo() has to run before the data module starts, since it installs the factory that
 * creates this context.
 */
#include "generation/contexto_validacao.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consulta.h"
#include "database/datamodules/dm_manutencao.h"
#include "generation/generators/geradores_bloco_0.h"
#include "generation/generators/uv_bloco_8.h"
#include "generation/generators/uv_bloco_g.h"
#include "generation/registros_gerados.h"
#include "generation/util_validacao.h"
#include "generation/uv_bloco.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "periods/matriz_obrigatoriedade.h"
#include "records/base/zet_reg.h"

namespace tavir {

namespace {

//! The data module that holds the dataset, or null.
const void *moduloDe(const TDataSet *pDataSet)
{
    if (!pDataSet)
        return nullptr;
    const QString nome = pDataSet->Name();
    // The name finds a candidate and the pointer comparison confirms it, so a dataset of the same
    // name in another module isn't taken for this one.
    if (DM && DM->FindComponent(nome) == pDataSet)
        return DM;
    if (DMManutencao && DMManutencao->FindClientDataSet(nome) == pDataSet)
        return DMManutencao;
    if (TDMConsulta *consulta = TUtilValidacao::Consulta(); consulta && consulta->FindDataSet(nome) == pDataSet)
        return consulta;
    return nullptr;
}

// The reference may point into the generator's own list, so the lines must be copied before the
// generator is freed.
const QStringList &linhasDe(const TUtilValidacao &pGerador)
{
    static const QStringList nenhuma;
    const QStringList *l = pGerador.RegistrosGerados().RegStrLst();
    return l ? *l : nenhuma;
}

} // namespace

TContextoValidacao::TContextoValidacao(TContextoZET *pContexto)
    : TGenericContextoValidacao(pContexto), fBloco0(std::make_unique<TuvBloco0>(pContexto))
{
}

// The registration is removed just when it is still the one made for this object; a context
// registered later by another stays.
TContextoValidacao::~TContextoValidacao()
{
    // The module's application context goes with the module.
    if (m_aplicacaoRegistrada && TUtilValidacao::ContextoAplicacao() == m_aplicacaoRegistrada)
        TUtilValidacao::RegistrarContextoAplicacao(nullptr);
}

void TContextoValidacao::registraNoModulo(std::function<void(const QString &)> pMostraEspera, std::function<void()> pEscondeEspera)
{
    // The hooks are captured by value because the factory is kept by TDM and called after this
    // function has returned.
    TDM::setFabricaContextoValidacao([pMostraEspera, pEscondeEspera](TDM &pDM) -> std::unique_ptr<TGenericContextoValidacao> {
        // The generators read the open period and the obligations of the loaded layout.
        TUtilValidacao::RegistrarContextoAplicacao(pDM.ContextoAplicacao());
        if (pDM.Contexto())
            TMatrizObrigatoriedade::obtemInstancia().carregaRegistrosObrigatoriedade(*pDM.Contexto());
        auto cv = std::make_unique<TContextoValidacao>(pDM.Contexto());
        cv->m_aplicacaoRegistrada = pDM.ContextoAplicacao();
        cv->OnMostraEspera = pMostraEspera;
        cv->OnEscondeEspera = pEscondeEspera;
        return cv;
    });
}

void TContextoValidacao::marcaAtualizacaoBloco0(const QString &pCdsName)
{
    if (TuvBloco0::cdsEhDoBloco0(pCdsName))
        fGerarBloco0 = true;
}

void TContextoValidacao::gerarBloco0(bool pLimparContexto)
{
    // The counters and sums of the last validation start again; the layout's load critiques stay.
    if (pLimparContexto && Contexto)
        Contexto->reconstroiContextoRunTime();
    fBloco0->gerarBloco();
    fGerarBloco0 = false;
}

const TClasseUtilValidacao *TContextoValidacao::classeDaRaiz(const QString &pRegistroId) const
{
    // The document record is the id's topmost ancestor.
    QString raiz = pRegistroId;
    // Without a layout, or for an id the layout doesn't know, the id itself is looked up as the
    // root.
    if (Contexto)
        if (const TRegistroZET *r = Contexto->Registros().getByIdRegistro(pRegistroId))
            raiz = r->IdRegRoot();
    return TUtilValidacao::getUtilValidacao(raiz);
}

std::unique_ptr<TUtilValidacao> TContextoValidacao::criaGerador(const QString &pRegistroId) const
{
    const TClasseUtilValidacao *classe = classeDaRaiz(pRegistroId);
    return classe ? classe->Create(Contexto) : nullptr;
}

void TContextoValidacao::copiaRegistros(const QStringList &pLinhas)
{
    // Line numbers count from 1; without markers the document runs from the first copied line
    // (block 0's own 0000 for the identification) to the line before the closing record.
    int offset = dynamic_cast<const TuvIdentificacao *>(fuv.get()) ? 0 : 1;
    NoRegistroFimDoc = -1;
    NoRegistroInicioDoc = int(Registros.size()) + offset;
    const QString inicio = TUtilValidacao::marcaInicioBloco();
    const QString fim = TUtilValidacao::marcaFimBloco();
    for (const QString &linha : pLinhas) {
        if (linha == inicio) {
            offset = 1;
            NoRegistroInicioDoc = int(Registros.size()) + 1;
        } else if (linha == fim) {
            if (NoRegistroFimDoc == -1)
                NoRegistroFimDoc = int(Registros.size()) + offset - 1;
        } else {
            Registros.append(linha);
        }
    }
    if (NoRegistroFimDoc == -1)
        NoRegistroFimDoc = int(Registros.size()) - 1;
}

void TContextoValidacao::copiaBloco0()
{
    if (fGerarBloco0) {
        fBloco0->gerarBloco();
        // Cleared after the generation returns, so an error leaves block 0 stale and the next use
        // tries again.
        fGerarBloco0 = false;
    }
    copiaRegistros(linhasDe(*fBloco0));
}

void TContextoValidacao::prepara(const std::function<void()> &pPreparo)
{
    // The window goes after the generators are freed, also when an error passes.
    struct Espera
    {
        const std::function<void()> &esconde;
        ~Espera()
        {
            if (esconde)
                esconde();
        }
    };
    if (OnMostraEspera)
        OnMostraEspera(QStringLiteral("Aguarde"));
    Espera espera{OnEscondeEspera};
    Registros.clear();
    NoRegistroInicioDoc = -1;
    NoRegistroFimDoc = -1;
    try {
        pPreparo();
    } catch (...) {
        // Half a document is never validated.
        fuv.reset();
        Registros.clear();
        NoRegistroInicioDoc = -1;
        NoRegistroFimDoc = -1;
        throw;
    }
    fuv.reset();
}

void TContextoValidacao::preparaRegistros(const QString &pRegistroId)
{
    prepara([&] {
        // prepara() has already emptied the list, so both early returns leave no lines and no
        // range. fRegistroIdOld keeps the id before.
        if (pRegistroId == QLatin1String("E026"))
            return;
        // Created before block 0 is copied, because copiaRegistros() looks at the type of fuv to
        // choose where an unmarked document starts.
        fuv = criaGerador(pRegistroId);
        if (!fuv)
            return;
        if (Contexto)
            Contexto->reconstroiContextoRunTime();
        if (pRegistroId.startsWith(QLatin1Char('0'))) {
            // The edited registry or identification stands between the markers in block 0.
            fGerarBloco0 = true;
            copiaBloco0();
        } else {
            // After a form of block 0 the kept lines were made for that form's record, so they are
            // generated again before another document follows them.
            if (fRegistroIdOld.startsWith(QLatin1Char('0')))
                fGerarBloco0 = true;
            copiaBloco0();
            std::unique_ptr<TZetReg> documento = fuv->gerarClasseZet(true);
            copiaRegistros(linhasDe(*fuv));
        }
        fuv.reset();
        // Reached just on success: after an error the earlier id stays, and with it the decision
        // above.
        fRegistroIdOld = pRegistroId;
    });
}

void TContextoValidacao::preparaRegistrosE026(const QString &pRegistroId) { preparaQAF(pRegistroId, true); }

void TContextoValidacao::preparaRegistros8505(const QString &pRegistroId) { preparaQAF(pRegistroId, false); }

void TContextoValidacao::preparaQAF(const QString &pRegistroId, bool pE026)
{
    prepara([&] {
        // Only the entries' validation counts from zero.
        if (pE026 && Contexto)
            Contexto->reconstroiContextoRunTime();
        auto qaf = std::make_unique<TuvQAF>(Contexto);
        // Taken before the move. The object stays where it is when its ownership passes to fuv,
        // and the two methods called below belong to TuvQAF.
        TuvQAF &gerador = *qaf;
        fuv = std::move(qaf);
        copiaBloco0();
        std::unique_ptr<TZetReg> documento = pE026 ? gerador.gerarClasseZetE026() : gerador.gerarClasseZet8505();
        copiaRegistros(linhasDe(gerador));
        fuv.reset();
        fRegistroIdOld = pRegistroId;
    });
}

void TContextoValidacao::preparaRegistrosSTDA(const QString &pRegistroId, bool GerarG610)
{
    prepara([&] {
        copiaBloco0();
        // G610 and G620 first, so that the G990 of the G600 run counts their lines too.
        QStringList g610;
        if (GerarG610) {
            std::unique_ptr<TUtilValidacao> g = classeTuvGIEFSTDAAT().Create(Contexto);
            std::unique_ptr<TZetReg> documento = g->gerarClasseZet(false);
            g610 = linhasDe(*g);
        }
        QStringList g620;
        {
            std::unique_ptr<TUtilValidacao> g = classeTuvGIEFSTDAST().Create(Contexto);
            std::unique_ptr<TZetReg> documento = g->gerarClasseZet(false);
            g620 = linhasDe(*g);
        }
        fuv = classeTuvGIEFSTDADA().Create(Contexto);
        std::unique_ptr<TZetReg> documento = fuv->gerarClasseZet(true);
        // One block G: G001, the G600 lines, the G610 and G620 lines, G990.
        QStringList linhas = linhasDe(*fuv);
        // The last line is the closing G990. For G001, a, b, G990 the cut is at 3, and the G610
        // and G620 lines go between b and G990. An empty list is cut at 0 and leaves just the
        // inserted lines.
        const qsizetype fechamento = linhas.isEmpty() ? 0 : linhas.size() - 1;
        linhas = linhas.mid(0, fechamento) + g610 + g620 + linhas.mid(fechamento);
        copiaRegistros(linhas);
        fuv.reset();
        fRegistroIdOld = pRegistroId;
    });
}

bool TContextoValidacao::verificaCdsPadrao(const QString &pRegistroId, TDataSet *pCdsPadrao, QString &pUVName)
{
    pUVName.clear();
    const TClasseUtilValidacao *classe = classeDaRaiz(pRegistroId);
    if (!classe)
        return false;
    // A generator is created just to ask which dataset its document comes from; nothing is
    // generated. pUVName is filled even when the answer is false.
    std::unique_ptr<TUtilValidacao> gerador = classe->Create(Contexto);
    pUVName = classe->nome;
    const void *modulo = moduloDe(gerador->DataSetDoc());
    // The null test matters: two datasets that belong to no known module would otherwise compare
    // as equal.
    return modulo && modulo == moduloDe(pCdsPadrao);
}

} // namespace tavir
