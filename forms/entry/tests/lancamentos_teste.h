#pragma once

// An open period over a started data module, the program's catalogue with its form classes and
// the lookup lists, and a catalogue whose forms run a script each in place of a user.

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/frm_lanc_nf.h"
#include "forms/entry/frm_lanc_nf_valor_parcial.h"
#include "forms/entry/frm_observacoes.h"
#include "forms/entry/padrao_lancamento.h"
#include "forms/framework/colecao_forms.h"
#include "periods/tests/periodo_teste.h"
#include "platform/ui/dialogos.h"
#include "shell/catalogo_formularios.h"

#include <QApplication>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>

#include <deque>
#include <tuple>
#include <vector>

namespace tavir::test {

//! The catalogue with each form it would run handed to the next script instead; a form the
//! script leaves open is closed.
class CatalogoRoteiro : public TColecaoForms
{
public:
    std::deque<std::function<void(QWidget &)>> roteiros;
    QStringList abertas;

protected:
    int executa(QWidget &pForm) override
    {
        abertas.append(pForm.metaObject()->className());
        pForm.show();
        QApplication::processEvents();
        if (!roteiros.empty()) {
            auto r = std::move(roteiros.front());
            roteiros.pop_front();
            r(pForm);
        }
        if (pForm.isVisible())
            pForm.close();
        auto *d = qobject_cast<QDialog *>(&pForm);
        return d ? d->result() : 0;
    }
};

//! The model columns of a grid's shown columns, in the order shown.
inline std::vector<int> indicesVisiveis(const QTableView *pGrade)
{
    std::vector<int> r;
    const QHeaderView *h = pGrade->horizontalHeader();
    for (int v = 0; v < h->count(); ++v)
        if (const int c = h->logicalIndex(v); !pGrade->isColumnHidden(c))
            r.push_back(c);
    return r;
}

//! The captions of a grid's shown columns, in the order shown.
inline QStringList rotulosVisiveis(const QTableView *pGrade)
{
    QStringList r;
    for (const int c : indicesVisiveis(pGrade))
        r << pGrade->model()->headerData(c, Qt::Horizontal).toString();
    return r;
}

//! Appends rows (key, description) to a lookup list.
inline void preencheLista(TDMCombos &pCombos, const char *pLista, const char *pChave,
                          std::initializer_list<std::pair<const char *, const char *>> pLinhas)
{
    TMemData *l = pCombos.Lista(QLatin1String(pLista));
    ASSERT_NE(l, nullptr) << pLista;
    l->abre();
    for (const auto &[c, d] : pLinhas) {
        l->Append();
        l->FieldByName(QLatin1String(pChave)).setAsString(QLatin1String(c));
        l->FieldByName(QStringLiteral("DESCRICAO")).setAsString(QString::fromUtf8(d));
        l->Post();
    }
    l->First();
}

//! Appends three municipalities (two of BA, one of MG) to the municipality list.
inline void preencheMunicipios(TDMCombos &pCombos)
{
    TMemData *l = pCombos.Lista(QStringLiteral("mdtMunicipio"));
    ASSERT_NE(l, nullptr);
    l->abre();
    for (const auto &[uf, codigo, nome] : {std::tuple{"BA", "2927408", "Salvador"}, {"BA", "2910800", "Feira de Santana"},
                                           {"MG", "3106200", "Belo Horizonte"}}) {
        l->Append();
        l->FieldByName(QStringLiteral("UF")).setAsString(QLatin1String(uf));
        l->FieldByName(QStringLiteral("CODMUNICIPIO")).setAsString(QLatin1String(codigo));
        l->FieldByName(QStringLiteral("DESCRICAO")).setAsString(QLatin1String(nome));
        l->Post();
    }
}

//! Operations of older layouts beside the installed classes (the models and the situations come
//! from the installed layout's tables).
inline void preencheListasSemTabela(TDMCombos &pCombos)
{
    for (const char *l : {"mdtNOPICMSCFOPEntradas", "mdtNOPICMSCFOPall"})
        preencheLista(pCombos, l, "CODIGOALFA",
                      {{"EA10", "Compras para comercialização"}, {"EC10", "Compras para uso e consumo"},
                       {"EI10", "Compras para industrialização"}});
    for (const char *l : {"mdtNOPICMSCFOPSaidas", "mdtNOPICMSCFOPall"})
        preencheLista(pCombos, l, "CODIGOALFA", {{"SV10", "Vendas"}, {"SB10", "Bonificações"}, {"SO10", "Outras saídas"}});
}

class Lancamentos : public Periodo
{
protected:
    //! The lists of the open form (its own views of what it restricts) while a TListasDoForm
    //! lives; the shared lists otherwise.
    TPadraoLancamento *padrao = nullptr;
    struct TListasDoForm
    {
        TPadraoLancamento *&atual;
        TListasDoForm(TPadraoLancamento *&pAtual, TPadraoLancamento &pForm) : atual(pAtual) { atual = &pForm; }
        ~TListasDoForm() { atual = nullptr; }
    };
    TMemData *listaAberta(const QString &pNome) const { return padrao ? padrao->lista(pNome) : combos->Lista(pNome); }
    void SetUp() override
    {
        Periodo::SetUp();
        m = motor->criarMovimento(novo());
        ASSERT_GT(m, 0);
        ASSERT_TRUE(motor->AbrirMovimento(m));
        anterior = setRespondedorMensagens([this](const TPedidoMensagem &p) {
            caixas << p.titulo + QLatin1Char('|') + p.texto;
            if (p.botoes == TBotoesMensagem::Ok)
                return TRespostaMensagem::Ok;
            return respostas.empty() ? TRespostaMensagem::Sim : respostas.takeFirst();
        });
        combos = std::make_unique<TDMCombos>(dm.get());
        combos->DataModuleCreate();
        preencheListasSemTabela(*combos);
        registraCatalogo(catalogo, dm->Contexto());
        registraClassesForms(catalogo);
        catalogo.SetDM(dm.get());
        catalogo.SetDMFiltro(combos.get());
        executa({QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_CNPJ, "
                                "T110_IE, T110_UF) values (%1, 1, '1', 'Distribuidora Irmãos Araújo S.A.', '11444777000161', "
                                "'123456789', 'DV')")
                     .arg(m),
                 QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_CPF, "
                                "T110_IE, T110_UF) values (%1, 2, 'O''BRIEN', 'Sebastião O''Brien', '52998224725', '0623079040081', 'MG')")
                     .arg(m)});
    }
    void TearDown() override
    {
        catalogo.roteiros.clear();
        setRespondedorMensagens(anterior);
        combos.reset();
        Periodo::TearDown();
    }

    //! Opens a catalogue entry by its menu code with the script for its form.
    template <class F>
    void abre(double pCodigo, std::function<void(F &)> pRoteiro)
    {
        catalogo.roteiros.push_back([pRoteiro](QWidget &w) {
            auto *f = dynamic_cast<F *>(&w);
            ASSERT_NE(f, nullptr) << w.metaObject()->className();
            pRoteiro(*f);
        });
        catalogo.AbrirForm(pCodigo, 0, nullptr, nullptr);
    }
    //! The script of the next form the catalogue runs (a child form opened by a button).
    template <class F>
    void depois(std::function<void(F &)> pRoteiro)
    {
        catalogo.roteiros.push_back([pRoteiro](QWidget &w) {
            auto *f = dynamic_cast<F *>(&w);
            ASSERT_NE(f, nullptr) << w.metaObject()->className();
            pRoteiro(*f);
        });
    }
    static void poe(TDataSet &ds, const char *pCampo, const QString &pValor)
    {
        if (pValor.isNull())
            ds.FieldByName(QLatin1String(pCampo)).Clear();
        else
            ds.FieldByName(QLatin1String(pCampo)).setAsString(pValor);
    }
    static QString valor(TDataSet &ds, const char *pCampo)
    {
        const TField &f = ds.FieldByName(QLatin1String(pCampo));
        return f.IsNull() ? QStringLiteral("nulo") : f.AsString();
    }
    //! A partial value typed in the child form opened by the note's new-row button.
    void parcial(TfrmLancNF &f, const char *pCFOP, const char *pContabil, const char *pBase = nullptr, const char *pAliquota = nullptr,
                 const char *pICMS = nullptr)
    {
        const QString cfop = QLatin1String(pCFOP), contabil = QLatin1String(pContabil), base = QLatin1String(pBase),
                      aliq = QLatin1String(pAliquota), icms = QLatin1String(pICMS);
        depois<TfrmLancNfValorParcial>([=, this](TfrmLancNfValorParcial &p) {
            TDataSet &ds = *p.DataSetEditado();
            EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
            poe(ds, "T371_CFOP", cfop);
            poe(ds, "T371_VL_CONT_P", contabil);
            poe(ds, "T371_VL_BC_ICMS_P", base.isEmpty() ? QString() : base);
            poe(ds, "T371_ALIQ_ICMS", aliq.isEmpty() ? QStringLiteral("0") : aliq);
            poe(ds, "T371_VL_ICMS_P", icms.isEmpty() ? QString() : icms);
            p.NavItemConfirmarClick();
            EXPECT_EQ(ds.State(), TDataSetState::dsBrowse) << caixas.join(QLatin1Char('\n')).toStdString();
        });
        f.BtnNovo01Click();
    }
    //! The note's fields the layout asks for, on a new note of the open form.
    void cabecalho(TfrmLancNF &f, const char *pNumero, const char *pContabil, const char *pParticipante = "1")
    {
        TDataSet &ds = *f.DataSetEditado();
        poe(ds, "T370_COD_SIT", QStringLiteral("00"));
        poe(ds, "T370_NUM_DOC", QLatin1String(pNumero));
        poe(ds, "T370_SER", QStringLiteral("1"));
        poe(ds, "T370_IND_PGTO", QStringLiteral("0"));
        poe(ds, "T370_COD_PART", QLatin1String(pParticipante));
        poe(ds, "T370_VL_CONT", QLatin1String(pContabil));
    }
    QStringList valores(const QString &sql) { return coluna(sql.arg(m)); }
    QString ultimaCaixa() const { return caixas.isEmpty() ? QString() : caixas.last(); }

    int m = 0;
    CatalogoRoteiro catalogo;
    std::unique_ptr<TDMCombos> combos;
    QStringList caixas;
    QList<TRespostaMensagem> respostas;
    TRespondedorMensagens anterior;
};

} // namespace tavir::test
