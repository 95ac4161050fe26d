#include "database/datamodules/datasets_leiaute.h"

#include "database/layout_tables.h"
#include "database/tabela_auto_incremento.h"
#include "layout/campo_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/client_data_set.h"
#include "util/ao_sair.h"

#include <QSet>

namespace tavir::leiaute {

const QString kTituloLimite = QStringLiteral("Limitação de Registro");
const QString kTextoLimite =
    QStringLiteral("Essa tela contém um registro, não é permitido ter mais de um registro por movimento para essa tela.");

namespace {

const QString kMovimento = QStringLiteral("T000_MOVIMENTO");
const QString kSequencial = QStringLiteral("T001_SEQUENCIAL");

bool mesmoValor(const FbValue &a, const FbValue &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a.toText() == b.toText();
}

} // namespace

void completaCamposControle(const TTabelas &tabelas)
{
    QSet<const TTabela *> feitas;
    const std::function<void(TTabela &)> completa = [&](TTabela &t) {
        if (feitas.contains(&t))
            return;
        feitas.insert(&t);
        if (t.Relacionada())
            completa(*t.Relacionada());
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

QString contadorPeriodo(int movimento, const TTabela &tabela)
{
    return QStringLiteral("%1").arg(movimento, 7, 10, QLatin1Char('0')) + tabela.NomeCompleto();
}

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
        if (campo->Tipo == QLatin1Char('D') || (campo->Tipo == QLatin1Char('N') && campo->Decimal == 0))
            p.setDataType(TFieldType::ftInteger);
        else if (campo->Tipo == QLatin1Char('N'))
            p.setDataType(TFieldType::ftFMTBcd);
        else
            p.setDataType(TFieldType::ftString);
    }
}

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

bool limiteUmaLinha(const TDataSet &DataSet, const TTabela &tabela)
{
    const TRegistroZET *primeiro = tabela.getRegistro(0);
    return primeiro && primeiro->Ocorrencia() == QLatin1Char('1') && DataSet.RecordCount() > 0;
}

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
    for (int i = 0; i < DataSet.FieldCount(); ++i) {
        TField &f = DataSet.Fields(i);
        if (!tabela.getCampoByName(f.FieldName()))
            continue;
        f.setProviderFlags(TTabela::campoEhChaveFisica(f.FieldName()) ? TProviderFlags(pfInUpdate | pfInKey)
                                                                       : TProviderFlags(pfInUpdate));
    }
}

bool parametrosDiferem(const TClientDataSet &filho, const FbValue &movimento, const FbValue &sequencial)
{
    const TParams &p = filho.Params();
    if (p.Count() < 2)
        return true;
    return !mesmoValor(p.Items(0).Value(), movimento) || !mesmoValor(p.Items(1).Value(), sequencial);
}

void regravaPaiSemRolar(TClientDataSet &pai)
{
    if (pai.State() != TDataSetState::dsBrowse)
        return;
    TDataSet::TDataSetNotifyEvent guardado = std::move(pai.AfterScroll);
    pai.AfterScroll = nullptr;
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

} // namespace tavir::leiaute
