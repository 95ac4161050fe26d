#pragma once

#include "periods/operacoes_movimento.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace tavir {

class FbTransaction;
class TDM;
class TDMCombos;

//! What the summary of a delivered capsule says, as the read-capsule list shows it.
struct TRemessaCapsula
{
    QString CNPJ_CPF, UF, IE, IM, Empresa, DataInicial, DataFinal, Conteudo, Finalidade, Sistema, Versao, Geracao, Regras,
        Recibo, Protocolo, Transmissao, HashArquivo, CodConteudo, ContribuinteSubstitutoNaUF;
    //! The capsule read (for a RUX media, the capsule taken out of it).
    QString Arquivo;
    //! The obligation of every listed capsule.
    QString Obrigatoriedade = QStringLiteral("S");
};

//! Reads the summary of a capsule (pEntrega "TAVIR" or "RUX") unpacked in a private folder of
//! its own: the taxpayer, the period, the content and the delivery data. Descriptions of the
//! finality and content codes come from pCombos' lists (none: left empty). A content that is not
//! read back (Prumo, not yet supported, unknown) raises its message.
TRemessaCapsula LeRemessaCapsula(const QString &pCapsula, const QString &pEntrega, const TDMCombos *pCombos);

//! What one capsule read is asked to do.
struct TOpcoesLeituraCapsula
{
    //! The capsule's row as listed.
    TRemessaCapsula Remessa;
    //! "TAVIR" or "RUX": the delivery channel recorded with a transmission.
    QString Entrega = QStringLiteral("TAVIR");
    //! The rules folder; empty: the data module's.
    QString PastaRegras;
    //! The data folder that receives the copy under "Dados/MidiaTAVIR/<IE>/<yyyymm>"; empty: the
    //! data module's PathDados.
    QString PastaDados;
    //! Rewrite the known taxpayer from the capsule? (true: yes). Empty answers yes.
    std::function<bool(const QString &pPergunta)> PerguntaContribuinte;
    //! Replace the stored period of the same taxpayer, month and obligation? Empty answers yes.
    std::function<bool(const QString &pPergunta)> PerguntaMovimento;
    //! Progress texts; may be empty.
    std::function<void(const QString &pTexto)> Progresso;
    //! A turn of the caller's event loop between records; may be empty.
    std::function<void()> CedeVez;
    //! The clock of a transmission moment that does not convert; empty: the current time.
    std::function<QDateTime()> Agora;
    //! The period engine's environment.
    TAmbienteMovimento Ambiente;
};

//! How one capsule read ended.
struct TResultadoLeituraCapsula
{
    bool Lido = false;
    bool Cancelado = false;
    int Movimento = 0;
    //! The message of a failure (the row's status).
    QString Erro;
    //! What failed after the period was complete (it stays).
    QStringList Avisos;
    //! Where the copy of the capsule was kept.
    QString Copia;
};

//! Reads one delivered capsule into the database: its record file is validated and imported as a
//! new period of its taxpayer, blocked, with its generation, signature and transmission rows, and
//! a copy of the capsule kept in the data folder. Everything is unpacked in a private folder that
//! the read makes and deletes. A capsule with critiques, or any failure, leaves the database as
//! it was (a replaced period stays); nothing of a capsule is written outside that folder but the
//! copy.
class TLeituraCapsula
{
public:
    explicit TLeituraCapsula(TDM &pDM) : m_dm(pDM) {}

    TResultadoLeituraCapsula Executa(const TOpcoesLeituraCapsula &pOpcoes);

    //! The delivery rows of period pMovimento in the caller's transaction: the generation row
    //! (its checksum over every column, computed last), the signature row when the receipt names
    //! a signer and the transmission row when it carries a protocol (a moment that does not
    //! convert takes pAgora's, or now). pCopia is where the capsule is kept, pArquivoCopiado the
    //! file with its bytes now.
    void GravaDadosEntrega(FbTransaction &pTransacao, int pMovimento, const QString &pLinhaRecibo, const QStringList &pIndice,
                           int pCodigoGeracaoPai, const QString &pCopia, const QString &pArquivoCopiado,
                           const TRemessaCapsula &pRemessa, const std::function<QDateTime()> &pAgora);

private:
    TDM &m_dm;
};

} // namespace tavir
