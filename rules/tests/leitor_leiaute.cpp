/*
 * Replays one record line at a time into the run-time context and evaluates its rules, without
 * reading a file. The order inside le matters: the groupers that break on the record are reset,
 * the fields take the new values, the cached node values are dropped, and then the fields go in
 * layout order through sum, key table, rules and groupers. A rule therefore sees what the earlier
 * fields of the same line have already added.
 */
#include "rules/tests/leitor_leiaute.h"

#include "rules/validador_zet.h"

#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/dados_aplicacao.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/registro_zet.h"
#include "rules/exp_fzs.h"
#include "rules/rt_contexto.h"
#include "rules/rt_valores_agrupador.h"
#include "rules/tabela_virtual.h"
#include "util/text_routines.h"

#include <gtest/gtest.h>

namespace tavir::test {

QString pastaContextoTeste() { return QString::fromUtf8(TAVIR_CONTEXTO_RGV_PLANO); }

LeitorLeiaute::LeitorLeiaute(TContextoZET &pContexto) : m_ctx(pContexto) { m_ctx.ServicosValidador = this; }

LeitorLeiaute::~LeitorLeiaute()
{
    // Another reader may have hung itself on the context since then; its pointer is left alone.
    if (m_ctx.ServicosValidador == this)
        m_ctx.ServicosValidador = nullptr;
}

QStringList LeitorLeiaute::le(const char *pReg, const std::vector<Valor> &pValores)
{
    QStringList criticas;
    TRegistroZET *r = m_ctx.Registros().getById(QString::fromUtf8(pReg));
    // A new occurrence closes the previous one: the groupers that break on this record restart.
    for (const QString &nome : r->QuebraArupadoresAssociados())
        m_ctx.ContextoRunTime().limparValoresAgrupador(nome);
    for (int i = 0; i < r->Count(); ++i) {
        TCampoZET *c = r->getCampoZET(i);
        // Application fields keep their value from line to line; of the others, the one with Id 1
        // takes the record id and the rest are emptied.
        if (!c->DaAplicacao)
            c->RefCampoRunTime->setFieldBufferValue(c->Id() == 1 ? r->Id() : QString());
    }
    for (const Valor &v : pValores) {
        TCampoZET *c = m_ctx.Campos().getCampoByName(r->Id(), QString::fromUtf8(v.first));
        EXPECT_NE(c, nullptr) << pReg << "." << v.first;
        if (c)
            c->RefCampoRunTime->setFieldBufferValue(QString::fromUtf8(v.second));
    }
    ++linhas;
    r->addRegLidos(1);
    r->ExpressionFzs().ClearValues();

    // The record's key, under which the fields with a key list keep their values (GET reads them).
    QString chave;
    if (const TrtRegistro *rt = r->RefRegistroRunTime)
        for (const TCampoZET *c : rt->ListaCamposChave()) {
            if (!chave.isEmpty())
                chave += QChar(kSeparadorChaveAgrupador);
            chave += c->RefCampoRunTime ? c->RefCampoRunTime->Valor().trimmed() : QString();
        }

    const TDadosAplicacao &app = m_ctx.DadosAplicacao();
    for (int i = 0; i < r->Count(); ++i) {
        TCampoZET *c = r->getCampoZET(i);
        TFuncaoCampoZET *f = c->Funcao();
        if (!f)
            continue;
        // The sum and the key table take the value before the rules run, so a rule of this field
        // that reads them finds this line included.
        if (f->Soma && !c->IsNull())
            c->RefCampoRunTime->fazerSoma(c->AsFloat());
        if (TTabelaVirtual *tv = c->RefCampoRunTime->TabelaVirtual(); tv && !c->IsNull())
            tv->addS(chave, c->RefCampoRunTime->Valor());
        if (TCondicao *condicao = f->Condicao())
            for (int k = 0; k < condicao->Count(); ++k) {
                TRegra *regra = condicao->getItem(k);
                if (!regra->aplicavel(app.TipoValidacao, app.PerfilValidacao, app.Obrigatoriedade))
                    continue;
                TExpFzs &nos = r->ExpressionFzs();
                if (textoParaLogico(nos.execute(regra->RegraGeralFz, c, regra).ValueS))
                    continue;
                // Messages recorded while the nodes ran replace the rule's general message, which
                // is used when there are none.
                if (!nos.MensagensErro().isEmpty())
                    criticas << nos.MensagensErro();
                else
                    criticas << regra->MensagemGeral;
            }
        TValidadorZET::alimentaAgrupadores(m_ctx, c);
    }
    return criticas;
}

} // namespace tavir::test
