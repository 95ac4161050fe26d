/*
 * Turns the open period's records into lines of the generated file and finds the datasets they are
 * read from. A generator is picked by the first character of the record id; it fills the one
 * shared interface object, the obligation matrix admits or refuses the record, and an admitted
 * line goes to the list and into the count that the block's closing line reports. Child rows come
 * from a walk over a dataset, or from its current row alone while the user is editing. The
 * application context and the query module are process-wide pointers that have to be registered
 * before code relying on them runs.
 */
#include "generation/util_validacao.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/datasets_leiaute.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consulta.h"
#include "database/datamodules/dm_manutencao.h"
#include "generation/generators/uv_bloco_8.h"
#include "generation/generators/uv_bloco_a.h"
#include "generation/generators/uv_bloco_b.h"
#include "generation/generators/uv_bloco_c.h"
#include "generation/generators/uv_bloco_d.h"
#include "generation/generators/uv_bloco_e.h"
#include "generation/generators/uv_bloco_f.h"
#include "generation/generators/uv_bloco_g.h"
#include "generation/generators/uv_bloco_h.h"
#include "generation/generators/uv_bloco_i.h"
#include "generation/generators/uv_bloco_j.h"
#include "generation/generators/uv_bloco_z.h"
#include "generation/registros_gerados.h"
#include "generation/uv_bloco.h"
#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "periods/matriz_obrigatoriedade.h"
#include "platform/dataset/data_set.h"
#include "records/base/registro_declarado.h"
#include "rules/interface_registro.h"

namespace tavir {

namespace {

// Neither pointer is owned: nothing here deletes them, so whoever registers an object must replace
// it or register null before destroying it.
TContextoAplicacao *g_contextoAplicacao = nullptr;
TDMConsulta *g_consulta = nullptr;

// A field missing from the current record's layout is skipped silently, so the record id must be
// set before this is called.
void defineCampo(TInterfaceRegistro &ir, const QString &nome, const QString &valor)
{
    if (TCampoZET *c = ir.FieldByName(nome))
        c->setAsString(valor);
}

//! Appends the interface's line and counts it.
void emite(TInterfaceRegistro &ir, TRegistrosGerados &lista)
{
    lista.Add(ir.AsString());
    ir.addQtdReg(1);
}

} // namespace

// m_lista starts on the object's own list, and appends go through it. Members are initialised in
// declaration order, so the header must declare fRegistrosGerados before m_lista.
TUtilValidacao::TUtilValidacao(TContextoZET *pContexto)
    : fContexto(pContexto), fInterfaceRegistro(std::make_unique<TInterfaceRegistro>(pContexto)),
      fRegistrosGerados(std::make_unique<TRegistrosGerados>()), m_lista(fRegistrosGerados.get())
{
}

TUtilValidacao::~TUtilValidacao() = default;

void TUtilValidacao::devolveObjeto(std::unique_ptr<TZetReg> pObjeto) { pObjeto.reset(); }

void TUtilValidacao::RegistrarContextoAplicacao(TContextoAplicacao *pContexto) { g_contextoAplicacao = pContexto; }

TContextoAplicacao *TUtilValidacao::ContextoAplicacao() { return g_contextoAplicacao; }

void TUtilValidacao::RegistrarConsulta(TDMConsulta *pConsulta) { g_consulta = pConsulta; }

// A registered module takes precedence over the global DMConsulta. Both may be null, so callers
// test the result.
TDMConsulta *TUtilValidacao::Consulta() { return g_consulta ? g_consulta : DMConsulta; }

void TUtilValidacao::abreDataSet(TDataSet *pDataSet) const
{
    if (!pDataSet || pDataSet->Active())
        return;
    TDMConsulta *consulta = Consulta();
    // Compared by pointer as well as by name: a dataset of the same name from another module skips
    // the parent handling and is simply opened.
    if (consulta && fContexto && consulta->FindDataSet(pDataSet->Name()) == pDataSet) {
        // mid(3) drops the "cds" prefix, so cdsT001_X looks up table T001_X.
        const TTabela *tabela = fContexto->Tabelas().getTabelaByName(pDataSet->Name().mid(3));
        if (tabela && tabela->Relacionada()) {
            if (TDataSet *pai = consulta->FindDataSet(leiaute::nomeDataSet(*tabela->Relacionada()))) {
                // Opened again, so that it opens its children for its current row.
                pai->Close();
                // Having just been closed, the parent gets past the Active test at the top, and
                // its own parent is reopened in the same way, up to a table without one.
                abreDataSet(pai);
            }
        }
    }
    // Tested again because reopening the parent may already have opened this dataset.
    if (!pDataSet->Active())
        pDataSet->Open();
}

// A dataset in key-setting state counts as being edited too. Null gives false, so lookup results
// can be passed in unchecked.
bool TUtilValidacao::emEdicao(const TDataSet *pDataSet)
{
    if (!pDataSet)
        return false;
    const TDataSetState s = pDataSet->State();
    return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert || s == TDataSetState::dsSetKey;
}

void TUtilValidacao::adicionaAberturaBloco(QChar pBloco, QChar pIndDad)
{
    adicionaRegistroAberturaBloco(*fInterfaceRegistro, *m_lista, pBloco, pIndDad);
}

void TUtilValidacao::adicionaFechamentoBloco(QChar pBloco) { adicionaRegistroFechamentoBloco(*fInterfaceRegistro, *m_lista, pBloco); }

// pIndDad matters for block E alone; other blocks take ComMovimento from the registered context,
// or leave the field empty when there is none.
void TUtilValidacao::adicionaRegistroAberturaBloco(TInterfaceRegistro &pInterface, TRegistrosGerados &pLista, QChar pBloco,
                                                   QChar pIndDad)
{
    pInterface.setIdRegistro(QString(pBloco) + QStringLiteral("001"));
    pInterface.Clear();
    QChar indDad = g_contextoAplicacao ? g_contextoAplicacao->DadosMovimento().ComMovimento : QChar();
    if (pBloco == QLatin1Char('8'))
        defineCampo(pInterface, QStringLiteral("UF"), QStringLiteral("DV"));
    if (pBloco == QLatin1Char('E'))
        indDad = pIndDad;
    // A null QChar is turned into an empty string here, as QString(QChar()) would hold one NUL
    // character.
    defineCampo(pInterface, QStringLiteral("IND_DAD"), indDad.isNull() ? QString() : QString(indDad));
    emite(pInterface, pLista);
}

void TUtilValidacao::adicionaRegistroFechamentoBloco(TInterfaceRegistro &pInterface, TRegistrosGerados &pLista, QChar pBloco)
{
    pInterface.setIdRegistro(QString(pBloco) + QStringLiteral("990"));
    pInterface.Clear();
    const TBloco *bloco = pInterface.Bloco();
    // The extra 1 is the closing line itself, which emite counts after its text is built: with 4
    // lines counted so far, the field says 5.
    const qint64 linhas = (bloco ? bloco->QtdRegistros() : 0) + 1;
    defineCampo(pInterface, QStringLiteral("QTD_LIN_") + pBloco, QString::number(linhas));
    emite(pInterface, pLista);
}

// The match is on the exact character: "C020" goes to block C, while "c020", "9001" or an empty id
// give null, which callers must handle.
const TClasseUtilValidacao *TUtilValidacao::getUtilValidacao(const QString &pIdRegistro)
{
    if (pIdRegistro.isEmpty())
        return nullptr;
    switch (pIdRegistro.front().unicode()) {
    case u'0':
        return TuvBloco0::getUtilValidacao(pIdRegistro);
    case u'A':
        return TuvBlocoA::getUtilValidacao(pIdRegistro);
    case u'B':
        return TuvBlocoB::getUtilValidacao(pIdRegistro);
    case u'C':
        return TuvBlocoC::getUtilValidacao(pIdRegistro);
    case u'D':
        return TuvBlocoD::getUtilValidacao(pIdRegistro);
    case u'E':
        return TuvBlocoE::getUtilValidacao(pIdRegistro);
    case u'F':
        return TuvBlocoF::getUtilValidacao(pIdRegistro);
    case u'G':
        return TuvBlocoG::getUtilValidacao(pIdRegistro);
    case u'H':
        return TuvBlocoH::getUtilValidacao(pIdRegistro);
    case u'I':
        return TuvBlocoI::getUtilValidacao(pIdRegistro);
    case u'J':
        return TuvBlocoJ::getUtilValidacao(pIdRegistro);
    case u'Z':
        return TuvBlocoZ::getUtilValidacao(pIdRegistro);
    case u'8':
        return TuvBloco8::getUtilValidacao(pIdRegistro);
    default:
        // Block 9 has no generators.
        return nullptr;
    }
}

// Overwrites whatever the shared interface held. False means the matrix refused the record and no
// line was added.
bool TUtilValidacao::gerarRegistro(const TRegistroDeclarado &pObjeto, const QString &pIdRegistro)
{
    pObjeto.ResgataLinha(*fInterfaceRegistro, pIdRegistro);
    return adicionaRegistroGerado();
}

bool TUtilValidacao::adicionaRegistroGerado()
{
    TMatrizObrigatoriedade &matriz = TMatrizObrigatoriedade::obtemInstancia();
    // Asked once per record type while the matrix stays as it is.
    const TRegistroZET *registro = fInterfaceRegistro->RegistroZET();
    const TObrigatoriedadeValidacao obrigatoriedade = matriz.ObrigatoriedadeValidacao();
    // Cached answers hold for one matrix version and one validation mode; a change in either
    // empties the cache, or records would be admitted under outdated rules.
    if (m_admissoes.versao != matriz.VersaoRegistros() || m_admissoes.obrigatoriedade != obrigatoriedade) {
        m_admissoes.porRegistro.clear();
        m_admissoes.versao = matriz.VersaoRegistros();
        m_admissoes.obrigatoriedade = obrigatoriedade;
    }
    bool admitido = false;
    // The key is the record type's pointer. Without a record type the matrix is asked on each call
    // and the answer is not stored.
    if (const auto it = registro ? m_admissoes.porRegistro.constFind(registro) : m_admissoes.porRegistro.constEnd();
        it != m_admissoes.porRegistro.constEnd()) {
        admitido = *it;
    } else {
        admitido = matriz.RegistroValido(obrigatoriedade, fInterfaceRegistro->IdRegistro());
        if (registro)
            m_admissoes.porRegistro.insert(registro, admitido);
    }
    // Called for refused records as well, and before emite, so the current line is not yet in the
    // list or the count.
    if (matriz.OnGerarRegistro)
        matriz.OnGerarRegistro(fInterfaceRegistro.get(), admitido);
    if (admitido)
        emite(*fInterfaceRegistro, *m_lista);
    return admitido;
}

// pPorLinha runs once for a dataset being edited, at most once when a child is being edited, and
// otherwise once per row. It must leave this dataset's cursor where it found it, because the loop
// advances from there.
void TUtilValidacao::gerarRegistrosFilhos(TDataSet *pDataSet, const std::function<void()> &pPorLinha)
{
    if (!pDataSet)
        return;
    if (emEdicao(pDataSet)) {
        // The markers go in through Add rather than emite, so they do not count as records. They
        // are written even if pPorLinha adds nothing between them.
        m_lista->Add(marcaInicioBloco());
        pPorLinha();
        m_lista->Add(marcaFimBloco());
        return;
    }
    if (!pDataSet->Active())
        pDataSet->Open();
    // Checked before First, since moving the cursor would leave the row whose children are being
    // edited.
    if (temFilhaEmEdicao(*pDataSet)) {
        if (!pDataSet->IsEmpty())
            pPorLinha();
        return;
    }
    // Every dataset of the modules can be walked from its first row.
    pDataSet->First();
    while (!pDataSet->Eof()) {
        pPorLinha();
        pDataSet->Next();
    }
}

// Looks at direct children only; an edit in a grandchild does not show here.
bool TUtilValidacao::temFilhaEmEdicao(const TDataSet &pDataSet) const
{
    const TTabela *tabela = fContexto ? fContexto->Tabelas().getTabelaByName(pDataSet.Name().mid(3)) : nullptr;
    if (!tabela)
        return false;
    // The child datasets of the same module: the one that owns this dataset.
    const auto mesmoModulo = [&](const QString &nome) -> TDataSet * {
        // The same dataset name can exist in several modules, so the owner is the one whose lookup
        // returns this very object. The child is then sought there and nowhere else.
        if (DMManutencao && DMManutencao->FindClientDataSet(pDataSet.Name()) == &pDataSet)
            return DMManutencao->FindClientDataSet(nome);
        if (DM && DM->FindComponent(pDataSet.Name()) == &pDataSet)
            return DM->FindComponent(nome);
        if (TDMConsulta *consulta = Consulta(); consulta && consulta->FindDataSet(pDataSet.Name()) == &pDataSet)
            return consulta->FindDataSet(nome);
        return nullptr;
    };
    for (int i = 0; i < tabela->CountFilhas(); ++i)
        if (emEdicao(mesmoModulo(QStringLiteral("cds") + tabela->getFilha(i)->Nome)))
            return true;
    return false;
}

TuvDataSets TUtilValidacao::dataSetsDM()
{
    // Without the module, the caller still gets a usable resolver, one that answers null to every
    // name.
    if (!DM)
        return TuvDataSets([](const QString &) -> TDataSet * { return nullptr; });
    return TuvDataSets::create(*DM);
}

TuvDataSets TUtilValidacao::dataSetsConsulta()
{
    TDMConsulta *consulta = Consulta();
    if (!consulta)
        return TuvDataSets([](const QString &) -> TDataSet * { return nullptr; });
    return TuvDataSets::create(*consulta);
}

TuvDataSets TUtilValidacao::dataSetsManutencao()
{
    if (!DMManutencao)
        return TuvDataSets([](const QString &) -> TDataSet * { return nullptr; });
    return TuvDataSets::create(*DMManutencao);
}

// Unless the document is being edited, data comes from the query module. During an edit it comes
// from the module that holds the document, so that related datasets belong to the same one.
TuvDataSets TUtilValidacao::obtemDataSets()
{
    TDataSet *doc = DataSetDoc();
    if (!emEdicao(doc))
        return dataSetsConsulta();
    if (DMManutencao && doc && DMManutencao->FindClientDataSet(doc->Name()) == doc)
        return dataSetsManutencao();
    return dataSetsDM();
}

// Null even with a stream set while the document or a direct child is being edited; callers must
// be ready to do without it.
TLeituraFluxo *TUtilValidacao::fluxoAtivo()
{
    if (!m_fluxo)
        return nullptr;
    TDataSet *doc = DataSetDoc();
    if (emEdicao(doc) || (doc && doc->Active() && temFilhaEmEdicao(*doc)))
        return nullptr;
    return m_fluxo;
}

TDataSet *TUtilValidacao::linhaDocumento()
{
    // An explicitly set row takes precedence over the document's dataset.
    if (m_linhaDocumento)
        return m_linhaDocumento;
    return DataSetDoc();
}

} // namespace tavir
