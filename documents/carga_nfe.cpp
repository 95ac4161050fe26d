#include "documents/carga_nfe.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "documents/gravador_nfe.h"
#include "documents/leitor_nfe.h"
#include "platform/dataset/field.h"
#include "platform/errors/errors.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <memory>

namespace tavir::documents {

namespace {
// The longest a group of documents stays uncommitted.
constexpr qint64 kGrupoMaximoMs = 1000;
} // namespace

TCargaNFe::TCargaNFe(TDM &pDM, const TDMCombos *pCombos) : m_dm(pDM), m_combos(pCombos) {}

QString TCargaNFe::Executa(std::vector<ArquivoCarga> &pLinhas, QString &pErroFinal)
{
    const auto progresso = [&](int pLinha, const QString &pTexto) {
        if (OnProgresso)
            OnProgresso(pLinha, pTexto);
    };
    TGravadorNFe gravador(m_dm, m_combos, QDateTime::currentDateTime());
    gravador.AntesDeGravar = AntesDeGravar;
    m_relatorio = gravador.ArquivoRelatorio();
    progresso(-1, QStringLiteral("Preparando para iniciar o processamento"));

    const int movimento = m_dm.MovimentoAberto();
    IdentificacaoContribuinte contribuinte;
    QSet<QString> produtos;
    {
        trabalho::TComando cmd(m_dm.sqlCon);
        cmd.linhas(QStringLiteral("SELECT T101_CNPJ, T101_CPF, T101_IE FROM T101_IDENTIFICACAO WHERE T000_MOVIMENTO = :M"),
                   {{"M", FbValue(movimento)}}, [&](const TDataSet &ds) {
                       contribuinte.CNPJ = ds.FieldByName(QStringLiteral("T101_CNPJ")).AsString();
                       contribuinte.CPF = ds.FieldByName(QStringLiteral("T101_CPF")).AsString();
                       contribuinte.IE = ds.FieldByName(QStringLiteral("T101_IE")).AsString();
                   });
        cmd.linhas(QStringLiteral("SELECT T112_COD_ITEM FROM T112_PRODUTO WHERE T000_MOVIMENTO = :M"), {{"M", FbValue(movimento)}},
                   [&](const TDataSet &ds) { produtos.insert(ds.FieldByName(QStringLiteral("T112_COD_ITEM")).AsString()); });
    }

    ArvoreXml xml;
    TA_ArquivoNFe doc;
    std::vector<ProdutoNovo> novos;
    // The open group: its transaction, its rows stored so far and the products they registered.
    std::unique_ptr<trabalho::TTransacao> grupo;
    std::vector<size_t> pendentes;
    QStringList produtosPendentes;
    QElapsedTimer desde;
    const auto confirmaGrupo = [&] {
        if (!grupo)
            return;
        try {
            grupo->confirma();
        } catch (const TavirError &e) {
            // None of the group's documents reached the database.
            if (m_dm.sqlCon.InTransaction()) {
                try {
                    m_dm.sqlCon.Rollback();
                } catch (const TavirError &) {
                    // The connection is gone, and its transaction with it.
                }
            }
            const QString situacao =
                QStringLiteral("Erro: Não foi possível adicionar a nota (Erro na gravação do C020 - %1)").arg(e.message());
            for (const size_t p : pendentes) {
                pLinhas[p].situacao = situacao;
                progresso(static_cast<int>(p), QString());
            }
            for (const QString &p : produtosPendentes)
                produtos.remove(p);
        }
        grupo.reset();
        pendentes.clear();
        produtosPendentes.clear();
    };
    try {
        for (size_t i = 0; i < pLinhas.size(); ++i) {
            if (grupo && (static_cast<int>(pendentes.size()) >= DocumentosPorTransacao || desde.elapsed() >= kGrupoMaximoMs))
                confirmaGrupo();
            ArquivoCarga &linha = pLinhas[i];
            const int n = static_cast<int>(i);
            const QString numero = QStringLiteral("Arquivo número %1: ").arg(n + 1);
            linha.situacao = QStringLiteral("Analisando...");
            progresso(n, QString());
            if (!linha.selecionado) {
                linha.situacao = QStringLiteral("Não selecionado.");
                continue;
            }
            QFile f(linha.caminho);
            if (!f.open(QIODevice::ReadOnly) || !xml.carregar(f.readAll())) {
                linha.situacao = kMsgXmlInvalido;
                continue;
            }
            linha.situacao = QStringLiteral("Validando...");
            progresso(n, numero + QStringLiteral("Validando..."));
            const QString recusa = verificaAceitacao(xml, contribuinte);
            if (!recusa.isEmpty()) {
                linha.situacao = recusa;
                continue;
            }
            linha.situacao = QStringLiteral("Adicionando...");
            progresso(n, numero + QStringLiteral("Adicionando..."));
            novos.clear();
            QString status;
            QString erro = lerArquivoNFe(xml, doc, produtos, novos);
            if (erro.isEmpty()) {
                if (!grupo && !m_dm.sqlCon.InTransaction()) {
                    grupo = std::make_unique<trabalho::TTransacao>(m_dm.sqlCon);
                    desde.start();
                }
                erro = gravador.Grava(doc, novos, status);
            }
            if (!erro.isEmpty()) {
                linha.situacao = QStringLiteral("Erro: Não foi possível adicionar a nota (%1)").arg(erro);
                continue;
            }
            for (const ProdutoNovo &p : novos) {
                produtos.insert(p.codigo);
                if (grupo)
                    produtosPendentes << p.codigo;
            }
            linha.situacao = status;
            if (grupo)
                pendentes.push_back(i);
            progresso(n, numero + QStringLiteral("Concluído com sucesso"));
        }
    } catch (...) {
        // The writer has already undone the document it was in; the whole ones before it stay.
        confirmaGrupo();
        throw;
    }
    confirmaGrupo();
    doc.Clear();
    gravador.DevolveChaves();

    pErroFinal = TGravadorNFe::FinalizaCarga(m_dm);
    progresso(-1, QString());
    if (QFile::exists(m_relatorio))
        return QStringLiteral("Processo concluído com alguns erros.\r\nMais detalhes no relatório gerado em:\r\n") + m_relatorio;
    return QStringLiteral("Processo concluído.");
}

} // namespace tavir::documents
