// Deleting a period: marked "D" first, then table by table, then its row, counters and folder.
// Each step commits on its own, so an interrupted deletion stays "D" and is resumed from the start.

#include "database/datamodules/dm.h"
#include "database/layout_schema.h"
#include "database/tabela_auto_incremento.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "periods/gravacao_p.h"
#include "periods/operacoes_movimento.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"

#include <QDir>

namespace tavir {

using internal::Gravacao;

namespace {

// The period tables to empty: the layout's period tables in list order, then those the engine
// writes that the layout does not list.
QStringList tabelasDoPeriodo(const TContextoZET *contexto)
{
    QStringList out;
    if (contexto) {
        const TTabelas &tabelas = contexto->Tabelas();
        for (int i = 0; i < tabelas.Count(); ++i) {
            const TTabela *t = tabelas.getItem(i);
            if (t->Tipo != 1)
                continue;
            const QString nome = t->NomeCompleto().toUpper();
            if (!isLayoutIdentifier(nome))
                throw EDatabaseError(QStringLiteral("Nome inválido para a base de dados: %1").arg(nome), QStringLiteral("exclusão"));
            out.append(nome);
        }
    }
    for (const QString &t : TOperacoesMovimento::tabelasDoMotor())
        if (!out.contains(t))
            out.append(t);
    return out;
}

// The period row, its daily CFOPs and its counters.
void excluiLinhaEContadores(TDM &dm, Gravacao &g, int pMovimento)
{
    g.executa(QStringLiteral("CFOPDIARIO"), QStringLiteral("delete from CFOPDIARIO where T000_MOVIMENTO = :M"),
              {{QStringLiteral("M"), pMovimento}});
    g.executa(QStringLiteral("MOVIMENTO"), QStringLiteral("delete from MOVIMENTO where MOVIMENTO = :M"),
              {{QStringLiteral("M"), pMovimento}});
    // A counter is the period's when its name is the seven-digit number followed by a table
    // name: "0000012T101..." is period 12's, "00000123..." is not.
    const TTabelaAutoIncremento &gerador = dm.GeradorChaves();
    for (const QString &nome : {gerador.NomeTabela, gerador.NomeCampoTabela})
        checkSchemaIdentifier(nome.toUpper());
    const QString prefixo = internal::p7(pMovimento);
    QStringList contadores;
    {
        FbStatement stmt(g.tr(), QStringLiteral("select distinct %1 from %2 where %1 starting with :P")
                                     .arg(gerador.NomeCampoTabela, gerador.NomeTabela));
        stmt.setParameter(QStringLiteral("P"), prefixo);
        FbResultSet rs = stmt.openCursor(g.tr());
        while (rs.next()) {
            const QString nome = rs.asText(0);
            if (nome.size() > prefixo.size() && !nome.at(prefixo.size()).isDigit())
                contadores.append(nome);
        }
    }
    for (const QString &nome : contadores)
        g.executa(gerador.NomeTabela, QStringLiteral("delete from %1 where %2 = :T").arg(gerador.NomeTabela, gerador.NomeCampoTabela),
                  {{QStringLiteral("T"), nome}});
}

} // namespace

void TOperacoesMovimento::excluiNoComando(Gravacao &g, int pMovimento)
{
    for (const QString &t : tabelasDoPeriodo(m_dm.Contexto())) {
        if (!g.temTabela(t) || !g.temColuna(t, QStringLiteral("T000_MOVIMENTO")))
            continue;
        g.executa(t, QStringLiteral("delete from %1 where T000_MOVIMENTO = :M").arg(t), {{QStringLiteral("M"), pMovimento}});
    }
    excluiLinhaEContadores(m_dm, g, pMovimento);
}

bool TOperacoesMovimento::excluirMovimento(int pMovimento, bool pExigePeriodoFiscal)
{
    FbAttachment &att = m_dm.sqlCon.attachment();
    const QStringList tabelas = tabelasDoPeriodo(m_dm.Contexto());
    const int maximo = int(tabelas.size()) + 3;
    int passo = 0;
    const auto progresso = [&](const QString &texto) {
        if (m_ambiente.Progresso)
            m_ambiente.Progresso(passo, maximo, texto);
    };
    progresso(QString());

    // The fiscal period names the data folder: read before anything is deleted.
    QString periodo;
    QDate dataFinal;
    bool existe = false;
    {
        FbTransaction tr(att, FbTransaction::Scope::Connection);
        Gravacao g(tr, {});
        const internal::Colunas linha = g.linha(QStringLiteral("select PERIODO_FISCAL, DATA_FINAL from MOVIMENTO where MOVIMENTO = :M"),
                                                {{QStringLiteral("M"), pMovimento}});
        existe = !linha.empty();
        if (existe) {
            periodo = linha[0].second.toText().trimmed();
            dataFinal = linha[1].second.isNull() ? QDate() : linha[1].second.toDate();
        }
        if (existe && (periodo.size() == 6 || !pExigePeriodoFiscal))
            internal::mudaSituacao(m_dm, g, pMovimento, QLatin1Char('D'));
        tr.commit();
    }
    if (!existe && pExigePeriodoFiscal)
        return false;
    if (periodo.size() != 6 && pExigePeriodoFiscal)
        throw TavirError(QStringLiteral("Erro: Período Fiscal não informado!"));

    const auto emTransacao = [&](const std::function<void(Gravacao &)> &f) {
        FbTransaction tr(att, FbTransaction::Scope::Connection);
        Gravacao g(tr, m_ambiente.AntesDeGravar);
        f(g);
        tr.commit();
    };
    for (const QString &t : tabelas) {
        ++passo;
        emTransacao([&](Gravacao &g) {
            if (!g.temTabela(t) || !g.temColuna(t, QStringLiteral("T000_MOVIMENTO")))
                return;
            progresso(QStringLiteral(" Excluindo tabela: ") + t);
            g.executa(t, QStringLiteral("delete from %1 where T000_MOVIMENTO = :M").arg(t), {{QStringLiteral("M"), pMovimento}});
        });
    }

    // The folder goes before the row, so that a deletion stopped here is still resumed.
    ++passo;
    if (existe) {
        const QString pasta = m_dm.PastaDoMovimento(pMovimento, periodo, dataFinal);
        if (QFileInfo::exists(pasta))
            QDir(pasta).removeRecursively();
    }

    // The row, its daily CFOPs and its counters in one step: a period that still has counters
    // still has its "D" row to resume from.
    ++passo;
    emTransacao([&](Gravacao &g) {
        excluiLinhaEContadores(m_dm, g, pMovimento);
    });

    // The datasets of the period's tables read anew when next opened.
    ++passo;
    if (TContextoZET *contexto = m_dm.Contexto()) {
        const TTabelas &lista = contexto->Tabelas();
        for (int i = 0; i < lista.Count(); ++i) {
            const TTabela *t = lista.getItem(i);
            progresso(QStringLiteral(" Fechando tabela: ") + t->NomeCompleto());
            if (TClientDataSet *cds = m_dm.FindClientDataSet(QStringLiteral("cds") + t->Nome))
                cds->Close();
        }
    }
    atualizaDatasets();
    passo = maximo;
    progresso(QStringLiteral(" Fim de processamento. "));
    m_dm.avisaMudancaMovimentoAberto();
    return true;
}

} // namespace tavir
