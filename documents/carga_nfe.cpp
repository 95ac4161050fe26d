#include "documents/carga_nfe.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "documents/gravador_nfe.h"
#include "documents/leitor_nfe.h"
#include "platform/dataset/field.h"
#include "platform/errors/errors.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace tavir::documents {

namespace {
// The longest a group of documents stays uncommitted.
constexpr qint64 kGrupoMaximoMs = 1000;
// The files read ahead of the one being stored: memory stays flat however many there are.
constexpr size_t kLidosAFrente = 4;

// One checked file as the reader left it: its tree, or the status that refused it.
struct ArquivoLido
{
    size_t linha = 0;
    ArvoreXml xml;
    //! The tree was read; else recusa says why not (unreadable, malformed, too large).
    bool carregado = false;
    //! The refusal: why the file was not read, or the acceptance check's status.
    QString recusa;
};

// Reads and checks the selected files in order on a thread of its own; the caller takes them
// one by one. Touches no database.
class LeitorAntecipado
{
public:
    LeitorAntecipado(const std::vector<ArquivoCarga> &pLinhas, const IdentificacaoContribuinte &pContribuinte, qint64 pLimite)
        : m_linhas(pLinhas), m_contribuinte(pContribuinte), m_limite(pLimite), m_thread([this] { executa(); })
    {
    }
    ~LeitorAntecipado()
    {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_parar = true;
        }
        m_cond.notify_all();
        m_thread.join();
    }

    //! The next file read, waiting for it; pEsperando is called about every 50 ms meanwhile.
    std::unique_ptr<ArquivoLido> proximo(const std::function<void()> &pEsperando)
    {
        std::unique_lock<std::mutex> l(m_mutex);
        while (m_prontos.empty()) {
            if (m_cond.wait_for(l, std::chrono::milliseconds(50)) == std::cv_status::timeout && pEsperando && m_prontos.empty()) {
                l.unlock();
                pEsperando();
                l.lock();
            }
        }
        std::unique_ptr<ArquivoLido> a = std::move(m_prontos.front());
        m_prontos.pop_front();
        m_cond.notify_all();
        return a;
    }

    //! A file the caller is done with: its tree and parser serve the next file read.
    void devolve(std::unique_ptr<ArquivoLido> pLido)
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_livres.push_back(std::move(pLido));
    }

private:
    void executa()
    {
        for (size_t i = 0; i < m_linhas.size(); ++i) {
            if (!m_linhas[i].selecionado)
                continue;
            std::unique_ptr<ArquivoLido> a;
            {
                std::lock_guard<std::mutex> l(m_mutex);
                if (!m_livres.empty()) {
                    a = std::move(m_livres.back());
                    m_livres.pop_back();
                }
            }
            if (a) {
                a->carregado = false;
                a->recusa.clear();
            } else {
                a = std::make_unique<ArquivoLido>();
            }
            a->linha = i;
            le(m_linhas[i].caminho, *a);
            std::unique_lock<std::mutex> l(m_mutex);
            m_cond.wait(l, [this] { return m_parar || m_prontos.size() < kLidosAFrente; });
            if (m_parar)
                return;
            m_prontos.push_back(std::move(a));
            m_cond.notify_all();
        }
    }

    void le(const QString &pCaminho, ArquivoLido &pLido) const
    {
        // Refused by its size before any byte is read, and read no further than the limit.
        if (QFileInfo(pCaminho).size() > m_limite) {
            pLido.recusa = TCargaNFe::mensagemTamanho(pCaminho, m_limite);
            return;
        }
        QFile f(pCaminho);
        if (!f.open(QIODevice::ReadOnly)) {
            pLido.recusa = kMsgXmlInvalido;
            return;
        }
        const QByteArray conteudo = f.read(m_limite + 1);
        if (conteudo.size() > m_limite) {
            pLido.recusa = TCargaNFe::mensagemTamanho(pCaminho, m_limite);
            return;
        }
        if (!pLido.xml.carregar(conteudo)) {
            pLido.recusa = kMsgXmlInvalido;
            return;
        }
        pLido.carregado = true;
        pLido.recusa = verificaAceitacao(pLido.xml, m_contribuinte);
    }

    const std::vector<ArquivoCarga> &m_linhas;
    const IdentificacaoContribuinte m_contribuinte;
    const qint64 m_limite;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<std::unique_ptr<ArquivoLido>> m_prontos;
    std::vector<std::unique_ptr<ArquivoLido>> m_livres;
    bool m_parar = false;
    std::thread m_thread;
};

} // namespace

TCargaNFe::TCargaNFe(TDM &pDM, const TDMCombos *pCombos) : m_dm(pDM), m_combos(pCombos) {}

QString TCargaNFe::mensagemTamanho(const QString &pCaminho, qint64 pLimite)
{
    return QStringLiteral("Erro: O arquivo %1 excede o tamanho máximo de %2 MB.")
        .arg(QFileInfo(pCaminho).fileName(), QString::number(double(pLimite) / double(1 << 20), 'g', 4));
}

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
    // The files' situations are only written here: the reader reads paths and selections.
    LeitorAntecipado leitor(pLinhas, contribuinte, TamanhoMaximo > 0 ? TamanhoMaximo : kTamanhoMaximoPadrao);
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
            // Handed back to the reader however this file ends, so its tree serves a later file.
            struct Emprestado
            {
                LeitorAntecipado &leitor;
                std::unique_ptr<ArquivoLido> lido;
                ~Emprestado() { leitor.devolve(std::move(lido)); }
            } emprestado{leitor, leitor.proximo([&] { progresso(n, numero + QStringLiteral("Lendo ") + linha.caminho); })};
            const std::unique_ptr<ArquivoLido> &lido = emprestado.lido;
            Q_ASSERT(lido->linha == i);
            const ArvoreXml &xml = lido->xml;
            if (!lido->carregado) {
                linha.situacao = lido->recusa;
                continue;
            }
            linha.situacao = QStringLiteral("Validando...");
            progresso(n, numero + QStringLiteral("Validando..."));
            if (!lido->recusa.isEmpty()) {
                linha.situacao = lido->recusa;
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
