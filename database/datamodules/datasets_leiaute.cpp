/*
 * Holds the rules shared by the datasets of the layout's tables: their names, control columns and
 * counters, the keys of new rows, and the link between child and parent rows. Datasets are reached
 * through a lookup by the name nomeDataSet builds, and one that is not found is passed over. Other
 * functions guard the open period by fixing it as a parameter and refusing rows of another period.
 * TDataSetsDoPeriodo keeps pointers it does not own, so that the registered datasets can be closed
 * together.
 */
#include "database/datamodules/datasets_leiaute.h"

#include "database/layout_tables.h"
#include "database/tabela_auto_incremento.h"
#include "layout/campo_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/client_data_set.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_error.h"
#include "util/ao_sair.h"

#include <QSet>

#include <algorithm>

namespace tavir::leiaute {

const QString kTituloLimite = QStringLiteral("Limitação de Registro");
const QString kTextoLimite =
    QStringLiteral("Essa tela contém um registro, não é permitido ter mais de um registro por movimento para essa tela.");

namespace {

const QString kMovimento = QStringLiteral("T000_MOVIMENTO");
const QString kSequencial = QStringLiteral("T001_SEQUENCIAL");

// Two nulls are equal, and a null differs from any value. Other values compare by their text, so a
// difference of type alone does not count.
bool mesmoValor(const FbValue &a, const FbValue &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.toText() == b.toText();
}

} // namespace

// The recursion completes a parent before its children, whatever the order of the list, and the
// set lets a parent shared by several children be handled once.
void completaCamposControle(const TTabelas &tabelas)
{
    QSet<const TTabela *> feitas;
    const std::function<void(TTabela &)> completa = [&](TTabela &t) {
        if (feitas.contains(&t))
            return;
        feitas.insert(&t);
        if (t.Relacionada())
            completa(*t.Relacionada());
        // A type 1 table is complete with its period column; the others need that column and, when
        // they have an increment, its column too. A complete table is skipped, so its columns are
        // not added again.
        const bool temControle = t.Tipo == 1 ? t.getCampoByName(kMovimento) != nullptr
                                             : !t.TemIncremento || t.getCampoByName(campoIncremento(t)) != nullptr;
        if (temControle && (t.Tipo == 1 || t.getCampoByName(kMovimento)))
            return;
        t.addCampoAutomatico();
        t.resetAlternateKey();
    };
    for (int i = 0; i < tabelas.Count(); ++i)
        completa(*tabelas.getItem(i));
    aplicaColunasDoBanco(tabelas);
}

QString nomeDataSet(const TTabela &tabela)
{
    return QStringLiteral("cds") + tabela.Nome;
}

// The period is padded to seven digits: period 12 gives "0000012" followed by the table's full
// name, so each table counts separately in each period.
QString contadorPeriodo(int movimento, const TTabela &tabela)
{
    return QStringLiteral("%1").arg(movimento, 7, 10, QLatin1Char('0')) + tabela.NomeCompleto();
}

// Splits the text at the first "_" into alias and table name. When the layout has that table under
// that alias, in any case, the counter uses the layout's spelling and so agrees with the other
// overload; otherwise the text is used as given.
QString contadorPeriodo(int movimento, const QString &pTabela, const TTabelas *pTabelas)
{
    const qsizetype separador = pTabela.indexOf(QLatin1Char('_'));
    if (pTabelas && separador > 0) {
        const TTabela *t = pTabelas->getTabelaByName(pTabela.mid(separador + 1));
        if (t && t->Apelido.compare(QStringView(pTabela).left(separador), Qt::CaseInsensitive) == 0)
            return contadorPeriodo(movimento, *t);
    }
    return QStringLiteral("%1").arg(movimento, 7, 10, QLatin1Char('0')) + pTabela;
}

// A table of type 3 gives "T002_1_INCREMENTO".
QString campoIncremento(const TTabela &tabela)
{
    return QStringLiteral("T002_") + QString::number(tabela.Tipo - 2) + QStringLiteral("_INCREMENTO");
}

void tipaParametros(TParams &params, const TTabela &tabela)
{
    for (int i = 0; i < params.Count(); ++i) {
        TParam &p = params.Items(i);
        const TCampoZET *campo = tabela.getCampoByName(p.Name());
        if (!campo)
            continue;
        // Type D travels as an integer, like a number without decimals; FMTBcd keeps decimals
        // exact where a floating type could round them.
        if (campo->Tipo == QLatin1Char('D') || (campo->Tipo == QLatin1Char('N') && campo->Decimal == 0))
            p.setDataType(TFieldType::ftInteger);
        else if (campo->Tipo == QLatin1Char('N'))
            p.setDataType(TFieldType::ftFMTBcd);
        else
            p.setDataType(TFieldType::ftString);
    }
}

// Lists a table before its children. A table without a dataset does not stop the descent, so its
// children are still listed.
void listarDataSetsTabela(std::vector<TDataSet *> &lista, const TTabela &tabela, const TAchaDataSet &acha)
{
    if (TClientDataSet *cds = acha(nomeDataSet(tabela)))
        lista.push_back(cds);
    for (int i = 0; i < tabela.CountFilhas(); ++i)
        listarDataSetsTabela(lista, *tabela.getFilha(i), acha);
}

void chavesNovaLinha(TDataSet &DataSet, const TTabela &tabela, int movimento, TTabelaAutoIncremento &gerador,
                     const TAchaDataSet &acha)
{
    const QString contador = contadorPeriodo(movimento, tabela);
    if (tabela.Tipo == 1) {
        DataSet.FieldByName(kSequencial).setAsInteger(gerador.NextID(contador, kSequencial));
        DataSet.FieldByName(kMovimento).setAsInteger(movimento);
    }
    if (tabela.TemIncremento) {
        const QString campo = campoIncremento(tabela);
        DataSet.FieldByName(campo).setAsInteger(gerador.NextID(contador, campo));
    }
    const TTabela *pai = tabela.Relacionada();
    if (!pai)
        return;
    const TClientDataSet *dsPai = acha(nomeDataSet(*pai));
    if (!dsPai || !dsPai->Active())
        return;
    // The values come from the parent's current row, which must therefore be the right one. A key
    // column the parent's dataset lacks keeps the value given above.
    for (const QString &chave : tabela.KeyCompletoSl()) {
        const TField *doPai = dsPai->FindField(chave);
        TField *proprio = DataSet.FindField(chave);
        if (doPai && proprio)
            proprio->setValue(doPai->Value());
    }
}

bool pertenceAoPai(const TDataSet &DataSet, const TTabela &tabela, const TAchaDataSet &acha)
{
    const TTabela *pai = tabela.Relacionada();
    if (!pai)
        return true;
    const QStringList &chaves = pai->KeyCompletoSl();
    // The parent's first two keys are not compared. With four keys, indexes 2 and 3 are checked;
    // with two or fewer nothing is left to check and the row belongs.
    if (chaves.size() < 3)
        return true;
    const TClientDataSet *dsPai = acha(nomeDataSet(*pai));
    if (!dsPai || !dsPai->Active())
        return true;
    for (qsizetype i = 2; i < chaves.size(); ++i) {
        const TField *doPai = dsPai->FindField(chaves[i]);
        const TField *proprio = DataSet.FindField(chaves[i]);
        if (!doPai || !proprio)
            continue;
        if (!mesmoValor(doPai->Value(), proprio->Value()))
            return false;
    }
    return true;
}

// Only the table's first record decides. With occurrence "1" an empty dataset still takes a row,
// and one row present reaches the limit.
bool limiteUmaLinha(const TDataSet &DataSet, const TTabela &tabela)
{
    const TRegistroZET *primeiro = tabela.getRegistro(0);
    return primeiro && primeiro->Ocorrencia() == QLatin1Char('1') && DataSet.RecordCount() > 0;
}

// The order of the ids sets the priority: the first one the parent table has is returned.
TRegistroZET *registroApuracaoPai(const TTabela &tabela, const std::vector<const char *> &registros)
{
    const TTabela *pai = tabela.Relacionada();
    if (!pai)
        return nullptr;
    for (const char *id : registros)
        if (TRegistroZET *r = pai->getRegistroById(QLatin1String(id)))
            return r;
    return nullptr;
}

void marcaCamposProvedor(TDataSet &DataSet, const TTabela &tabela)
{
    // The key by the layout's short names (MOVIMENTO, SEQUENCIAL, n_INCREMENTO): an update or a
    // delete finds its row by the period as well as by its sequence and increment.
    for (int i = 0; i < DataSet.FieldCount(); ++i) {
        TField &f = DataSet.Fields(i);
        const TCampoZET *campo = tabela.getCampoByName(f.FieldName());
        if (!campo)
            continue;
        const bool chave = TTabela::campoEhChaveFisica(campo->Nome()) || f.FieldName() == kMovimento || f.FieldName() == kSequencial;
        f.setProviderFlags(chave ? TProviderFlags(pfInUpdate | pfInKey) : TProviderFlags(pfInUpdate));
    }
}

bool parametrosDiferem(const TClientDataSet &filho, const FbValue &movimento, const FbValue &sequencial)
{
    const TParams &p = filho.Params();
    // Without both parameters there is nothing to compare, which counts as different. The period
    // is expected at index 0 and the sequence at index 1.
    if (p.Count() < 2)
        return true;
    return !mesmoValor(p.Items(0).Value(), movimento) || !mesmoValor(p.Items(1).Value(), sequencial);
}

// Posts the parent's current row again without changing a field, with AfterScroll detached so its
// handler does not run. A row already being edited or inserted is left alone.
void regravaPaiSemRolar(TClientDataSet &pai)
{
    if (pai.State() != TDataSetState::dsBrowse)
        return;
    TDataSet::TDataSetNotifyEvent guardado = std::move(pai.AfterScroll);
    pai.AfterScroll = nullptr;
    // Puts the handler back even when Edit or Post raises.
    AoSair restaura([&] { pai.AfterScroll = std::move(guardado); });
    pai.Edit();
    pai.Post();
}

std::pair<FbValue, FbValue> chaveDaLinha(const TDataSet &DataSet)
{
    const TField *fMov = DataSet.FindField(kMovimento);
    const TField *fSeq = DataSet.FindField(kSequencial);
    return {fMov ? fMov->Value() : FbValue(), fSeq ? fSeq->Value() : FbValue()};
}

void fixaPeriodo(TParams &params, const TTabela &tabela, int movimentoAberto)
{
    TParam *p = params.FindParam(kMovimento);
    // A type 1 table takes the number even when no period is open; the others then keep the value
    // they had.
    if (!p || (tabela.Tipo != 1 && movimentoAberto < 1))
        return;
    p->setAsInteger(movimentoAberto);
}

const QString kTextoOutroPeriodo =
    QStringLiteral("Este registro pertence a outro movimento e não pode ser alterado no movimento aberto.");

// With period 12 open, a row of period 11 raises. A row whose period is still null passes, as does
// any row while no period is open.
void confereLinhaDoPeriodo(const TDataSet &DataSet, int movimentoAberto)
{
    if (movimentoAberto < 1)
        return;
    const TField *f = DataSet.FindField(kMovimento);
    if (!f || f->IsNull() || f->AsInteger() == movimentoAberto)
        return;
    throw EDatabaseError(kTextoOutroPeriodo, QStringLiteral("%1: linha do movimento %2 com o movimento %3 aberto")
                                                 .arg(DataSet.Name())
                                                 .arg(f->AsInteger())
                                                 .arg(movimentoAberto));
}

void TDataSetsDoPeriodo::registra(TDataSet &pDataSet)
{
    if (std::find(m_dataSets.begin(), m_dataSets.end(), &pDataSet) == m_dataSets.end())
        m_dataSets.push_back(&pDataSet);
}

// Has to be called before a registered dataset is destroyed, or fechaTodos would follow a dangling
// pointer.
void TDataSetsDoPeriodo::retira(const TDataSet &pDataSet)
{
    m_dataSets.erase(std::remove(m_dataSets.begin(), m_dataSets.end(), &pDataSet), m_dataSets.end());
}

void TDataSetsDoPeriodo::fechaTodos()
{
    for (TDataSet *ds : m_dataSets) {
        if (!ds->Active())
            continue;
        const TDataSetState s = ds->State();
        // Pending changes are dropped, not posted, before the dataset closes.
        if (s == TDataSetState::dsEdit || s == TDataSetState::dsInsert)
            ds->Cancel();
        ds->Close();
    }
}

} // namespace tavir::leiaute
