/*
 * Serves the child forms of the incentive apuração with one form class, driven by lists of field
 * and caption pairs. Registration builds a fixed table of class name, form name, title and fields,
 * and gives the collection one factory per row. A factory takes the data module from the
 * collection of the entry that asks for the form and passes the row's fields to the constructor,
 * which makes one labelled editor for each.
 */
#include "forms/entry/frm_qaf_apuracao_filhos.h"

#include "database/datamodules/dm.h"
#include "forms/entry/grade_filho_agrupada.h"
#include "forms/framework/colecao_forms.h"

#include <QBoxLayout>

#include <deque>
#include <vector>

namespace tavir {

TfrmQAFApuracaoFilho::TfrmQAFApuracaoFilho(TDM &pDM, TDMCombos *pCombos, const QString &pNome, const QString &pTitulo,
                                           const QList<entrada::TCampoRotulo> &pCampos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    setObjectName(pNome);
    setWindowTitle(pTitulo);
    resize(900, 520);
    int i = 0;
    for (const entrada::TCampoRotulo &c : pCampos) {
        const QString campo = QLatin1String(c.campo);
        // The editor's name drops everything up to the first underscore: T816_CFOP gives dbeCFOP,
        // and T819_G1_01 gives dbeG1_01.
        const QString nome = QStringLiteral("dbe") + campo.mid(campo.indexOf(QLatin1Char('_')) + 1);
        // Three boxes to a row: the fifth field has i = 4 and gets position {1, 1}.
        TDBEdit *e = entrada::editor(TshDados, &DtsGenerico, entrada::TPosicao{i / 3, i % 3}, QString::fromUtf8(c.rotulo), nome, campo);
        // Room for a whole amount ("999.999.999,99").
        e->setMinimumWidth(120);
        Editores << e;
        ++i;
    }
    entrada::painelFilhos(TshDados);
}

TfrmQAFApuracaoFilho::~TfrmQAFApuracaoFilho() = default;

void qaf::mostraColunas(QTableView *pGrade, const QList<entrada::TCampoRotulo> &pColunas)
{
    // Captions carry accented letters and are decoded as UTF-8; the field names are plain ASCII,
    // for which Latin-1 is enough.
    QList<TColunaGrade> colunas;
    for (const entrada::TCampoRotulo &c : pColunas)
        colunas.append({QLatin1String(c.campo), QString::fromUtf8(c.rotulo)});
    mostraColunasRotuladas(pGrade, colunas);
}

namespace {

using TCampos = QList<entrada::TCampoRotulo>;

//! The columns pPrefixo01 .. pPrefixoNN of a group with their captions (from 1).
template <size_t N>
TCampos camposGrupo(const char *pPrefixo, const char *const (&pRotulos)[N], size_t pUltimo = N - 1)
{
    // The names live as long as the program: the registrations keep them.
    static std::deque<QByteArray> nomes;
    TCampos out;
    // Index 0 of the captions is a filler, so the index is the column number. The twelve entries
    // of kRotulosG1 give columns 01 to 11; the i < N test stops a larger pUltimo from reading past
    // the array.
    for (size_t i = 1; i <= pUltimo && i < N; ++i) {
        // A deque does not move its elements when it grows at the end, so the pointers handed out
        // for earlier names stay good.
        nomes.push_back(QByteArray(pPrefixo) + QByteArray::number(qulonglong(i)).rightJustified(2, '0'));
        out.append(entrada::TCampoRotulo{nomes.back().constData(), pRotulos[i]});
    }
    return out;
}

} // namespace

void registraFormsApuracaoIncentivadaFilhos(TColecaoForms &pColecao)
{
    // The empty first entry keeps each caption at the index of its column, G4_01 to G4_14.
    static const char *const rotulosG4[] = {"",
                                            "Percentual de Incentivo (entradas)",
                                            "Não Incent. Prod. Incent. (entradas)",
                                            "Incent. Prod. Incent. (entradas)",
                                            "Percentual de Incentivo (saídas)",
                                            "Não Incent. Prod. Incent. (saídas)",
                                            "Incent. Prod. Incent. (saídas)",
                                            "ICMS antes Deduções",
                                            "Crédito Presumido Entradas Incent. Prod. Incent.",
                                            "Crédito Presumido Saídas Incent. Prod. Incent.",
                                            "Total Incentivos ",
                                            "Saldo Devedor ICMS após Deduções",
                                            "Índice",
                                            "Valor Frete CIF",
                                            "Valor Frete FOB "};
    struct TFilho
    {
        const char *classe, *nome, *titulo;
        TCampos campos;
    };
    // Kept with the program: the factories below refer to them.
    static const std::vector<TFilho> filhos = {
        {"TfrmQAFApuracaoConsolidaCFOP", "frmQAFApuracaoConsolidaCFOP", "Consolidação por CFOP dos Valores da Apuração Incentivada",
         qaf::lista(qaf::kColunasConsolidaCFOP)},
        {"TfrmQAFApuracaoTotalEntSaida", "frmQAFApuracaoTotalEntSaida", "Totalização das Entradas e Saídas da Apuração Incentivada",
         qaf::lista(qaf::kColunasTotais)},
        {"TfrmQAFApuracaoSaldo", "frmQAFApuracaoSaldo", "Saldos da Apuração Incentivada", qaf::lista(qaf::kColunasSaldo)},
        {"TfrmQAFApuracaoAjuste", "frmQAFApuracaoAjuste", "Ajustes da Apuração Incentivada", qaf::lista(qaf::kColunasAjuste)},
        {"TfrmQAFApuracaoCaldrimIndCP", "frmQAFApuracaoCaldrimIndCP", "Caldrim Indústria (Crédito Presumido)",
         camposGrupo("T819_G1_", qaf::kRotulosG1)},
        {"TfrmQAFApuracaoCaldrimImpDECP", "frmQAFApuracaoCaldrimImpDECP",
         "Caldrim Importação (Diferimento na Entrada e Crédito Presumido na Saída Subsequente)", camposGrupo("T821_G3_", qaf::kRotulosG3)},
        {"TfrmQAFApuracaoCaldrimImpFA", "frmQAFApuracaoCaldrimImpFA", "Caldrim Importação (Saídas Internas por Faixa de Alíquota)",
         {{"T822_IND_FX", "Faixa"},
          {"T822_G3_10", qaf::kRotulosFaixa[0]},
          {"T822_G3_11", qaf::kRotulosFaixa[1]},
          {"T822_G3_12", qaf::kRotulosFaixa[2]}}},
        {"TfrmQAFApuracaoCaldrimCD", "frmQAFApuracaoCaldrimCD", "Caldrim Central de Distribuição (Entradas/Saídas)",
         camposGrupo("T823_G4_", rotulosG4)},
    };
    // f refers to an element of the static table, not to a loop copy, so the captured reference
    // still holds after the loop has ended.
    for (const TFilho &f : filhos)
        pColecao.registraClasse(QLatin1String(f.classe), [&f](TConfigForm &pEntrada) -> QWidget * {
            // Without a collection or its data module the factory returns null. The form is made
            // without a parent, so its life is up to whoever receives it.
            TColecaoForms *colecao = pEntrada.ColecaoForms();
            TDM *dm = colecao ? colecao->GetDM() : nullptr;
            return dm ? new TfrmQAFApuracaoFilho(*dm, colecao->DMFiltro(), QLatin1String(f.nome), QString::fromUtf8(f.titulo), f.campos)
                      : nullptr;
        });
}

} // namespace tavir
