/*
 * Drives the closing of a period as one synchronous call, in which failed steps go back to the
 * caller as stage notices and a false result. TConclusaoPeriodo keeps the list of generated files
 * between runs, since the next run still needs the old names to delete leftovers. executa() fills
 * that list through the export, then passes it to signing, capsule building and recording in that
 * order. From the moment FlgGerandoMidia is set, its returns pass through limpeza(), which resets
 * the flag. A failed export is the exception to immediate cleanup: its work is held until
 * liberaExportacao() so that its critiques can still be read.
 */
#include "webservices/ui/conclusao_periodo.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "database/datamodules/trabalho_sql.h"
#include "generation/ui/frm_gerar_arq_txt.h"
#include "layout/contexto_zet.h"
#include "media/assinador.h"
#include "media/ger_midia.h"
#include "platform/errors/errors.h"
#include "platform/processes/sinal_encerramento.h"
#include "platform/ui/dialogos.h"
#include "util/checksum.h"
#include "util/file_routines.h"
#include "util/file_version_information.h"
#include "util/text_routines.h"
#include "webservices/ui/registro_geracao.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavir {

TConclusaoPeriodo::TConclusaoPeriodo(TDM &pDM, TDMConsultasPesquisa &pConsultas) : m_dm(pDM), m_consultas(pConsultas) {}

// The text also goes to the status bar, so a listener that sets only OnStatus still sees the stage
// messages.
void TConclusaoPeriodo::estagio(int pEstagio, bool pOk, const QString &pTexto)
{
    status(pTexto);
    if (OnEstagio)
        OnEstagio(pEstagio, pOk, pTexto);
}

void TConclusaoPeriodo::status(const QString &pTexto)
{
    // Calling an empty std::function throws, so an unset callback is skipped and the run can go on
    // without a window.
    if (OnStatus)
        OnStatus(pTexto);
}

void TConclusaoPeriodo::espera(const QString &pTexto)
{
    if (OnEspera)
        OnEspera(pTexto);
}

// Runs after success and failure alike. The list itself is not cleared, so names may point to
// files already gone; QFile::remove then just returns false. The capsules are not among the names
// removed.
void TConclusaoPeriodo::limpeza(const QString &pCertificado)
{
    espera(QStringLiteral("Finalizando processo..."));
    // Empty when nothing was signed, because assinarArquivos() is the only step that can fill this
    // path.
    if (!pCertificado.isEmpty())
        QFile::remove(pCertificado);
    for (int i = 0; i < m_arquivos.Count(); ++i) {
        const TArquivoGerado &a = *m_arquivos.getItem(i);
        for (const QString &f : {a.NomeArqTxt(), a.NomeArqAssinado(), a.NomeArqAssinatura(), a.NomeArqInfInd()})
            if (!f.isEmpty())
                QFile::remove(f);
    }
    QFile::remove(m_dm.Pastas().dados + QStringLiteral("/Temp/ParametroAssinador.INI"));
    m_dm.FlgGerandoMidia = false;
}

// Used when PastaMidia is empty. A period starting on 2024-03-01 gives a path ending in "/202403"
// after the registration. A null date, or a query without rows, leaves that part empty.
QString TConclusaoPeriodo::pastaMidiaPadrao() const
{
    trabalho::TComando cmd(m_dm.sqlCon);
    QString ie, periodo;
    cmd.linhas(QStringLiteral("select i.T101_IE, m.DATA_INICIAL from MOVIMENTO m left join T101_IDENTIFICACAO i "
                              "on i.T000_MOVIMENTO = m.MOVIMENTO where m.MOVIMENTO = :M"),
               {{"M", FbValue(m_dm.MovimentoAberto())}}, [&](const TDataSet &ds) {
                   ie = somenteAlfanumericos(ds.FieldByName(QStringLiteral("T101_IE")).AsString().trimmed());
                   const TField &d = ds.FieldByName(QStringLiteral("DATA_INICIAL"));
                   periodo = d.IsNull() ? QString() : d.Value().toDate().toString(QStringLiteral("yyyyMM"));
               });
    return m_dm.Pastas().dados + QStringLiteral("/MidiaTAVIR/") + ie + QLatin1Char('/') + periodo;
}

// The flag makes repeated calls harmless: the next run, the window's closing and its destructor
// may all call this, but gerarArquivoParte2() runs once per failed export.
void TConclusaoPeriodo::liberaExportacao()
{
    if (!m_exportacaoFalhou)
        return;
    TFrmGerarArqTXT::gerarArquivoParte2();
    m_exportacaoFalhou = false;
}

// Returns true only after the generations are recorded. Some false returns send no stage notice,
// for example when the parameters are not filled or the stored checksums do not match, so callers
// need a fallback text.
bool TConclusaoPeriodo::executa()
{
    espera(QStringLiteral("Iniciando processamento..."));
    m_parametros = {};
    if (!preencheParametrosAssinatura(m_dm, m_consultas, m_parametros)) {
        limpeza(QString());
        return false;
    }
    // Asked when there is a substitute registration but no state was chosen. It comes before any
    // deletion and before FlgGerandoMidia is set, so answering no leaves the previous run's state
    // as it was.
    if (m_parametros.TEmIESubstituta && m_parametros.FiltroUF.trimmed().isEmpty() &&
        MessageBox(nullptr, QStringLiteral("Apenas o movimento de origem será assinado.\rDeseja assinar?"),
                   QStringLiteral("Confirmação de Assinatura"), TIconeMensagem::Pergunta,
                   TBotoesMensagem::SimNao) != TRespostaMensagem::Sim) {
        estagio(1, false, QStringLiteral("Processo interrompido pelo usuário."));
        return false;
    }
    // A failed export still holds its work here; it has to be released before gerarArquivoParte1()
    // starts another.
    liberaExportacao();
    // The previous run's work: its files and the request's leftovers beside the first signed one.
    for (int i = 0; i < m_arquivos.Count(); ++i) {
        const TArquivoGerado &a = *m_arquivos.getItem(i);
        for (const QString &f : {a.NomeArqAssinado(), a.NomeArqInfInd(), a.NomeArqTxt()})
            if (!f.isEmpty())
                QFile::remove(f);
    }
    // The folder is taken from the first signed file's name, so this must happen before
    // m_arquivos.Clear() below.
    if (m_arquivos.Count() > 0 && !m_arquivos.getItem(0)->NomeArqAssinado().isEmpty()) {
        const QDir pastaAssinado = QFileInfo(m_arquivos.getItem(0)->NomeArqAssinado()).absoluteDir();
        for (const char *f : {"Remessa.ind", "Remessa.Zip", "Remessa.Log", "Remessa.Ctl"})
            QFile::remove(pastaAssinado.filePath(QLatin1String(f)));
    }
    // Cleared up front so that a run that fails or goes unsigned does not show the signing time of
    // an earlier one.
    m_assinadoEm.clear();
    if (OnInicio)
        OnInicio();
    m_dm.FlgGerandoMidia = true;
    QString certificado;
    // Captures certificado by reference: the path is still empty here, and limpeza() must see the
    // value it has when the run ends.
    const auto fim = [&](bool pOk) {
        limpeza(certificado);
        return pOk;
    };
    espera(QStringLiteral("Gerando arquivo texto..."));
    if (!m_dm.VerificaCheckReg(false)) {
        MessageBox(nullptr,
                   QStringLiteral("ATENÇÃO\r\n\r\nOs dados deste Movimento estão corrompidos, entre em contato com o "
                                  "Administrador do sistema."),
                   QStringLiteral("Atenção"), TIconeMensagem::Erro);
        return fim(false);
    }

    status(QStringLiteral("Iniciando Geração do arquivo Texto..."));
    // The old names have served their purpose in the deletions above; from here the list belongs
    // to the new run.
    m_arquivos.Clear();
    trabalho::TComando cmd(m_dm.sqlCon);
    const QString obrigacao = cmd.valor(QStringLiteral("select OBRIGATORIEDADE from MOVIMENTO where MOVIMENTO = :M"),
                                        {{"M", FbValue(m_dm.MovimentoAberto())}})
                                  .toText()
                                  .trimmed();
    // True for the codes B, D, G and I; any other value, including an empty one, gives false.
    const bool giam = obrigacao == QLatin1String("B") || obrigacao == QLatin1String("D") || obrigacao == QLatin1String("G") ||
                      obrigacao == QLatin1String("I");
    // Asked by the system to end: the run stops between its stages, its files go and nothing of
    // it is recorded.
    const auto interrompido = [&](int pEstagio) {
        if (!encerramentoPedido())
            return false;
        estagio(pEstagio, false, geracaoInterrompida());
        return true;
    };
    if (!TFrmGerarArqTXT::gerarArquivoParte1(&m_arquivos, false, giam, QString(), GrupoGeracao, AbaErros,
                                             m_parametros.ApenasOrigem, m_parametros.FiltroUF)) {
        // An export stopped by the shutdown request has no critiques to show, so its work is
        // released at once instead of being kept as a failed export.
        if (interrompido(0)) {
            TFrmGerarArqTXT::gerarArquivoParte2();
            return fim(false);
        }
        // Must be set before the stage notice: the window's handler asks ExportacaoFalhou() to
        // decide whether to open the critiques tab.
        m_exportacaoFalhou = true;
        estagio(0, false,
                QStringLiteral("Erro na geração do arquivo. Utilize a funcionalidade 'Complementos\\Exportar' para "
                               "detalhes sobre o erro."));
        status(QStringLiteral("Não é possível prosseguir devido a erros na Exportação do arquivo."));
        return fim(false);
    }
    TFrmGerarArqTXT::gerarArquivoParte2();
    estagio(0, true, QStringLiteral("Arquivo texto gerado com sucesso"));
    status(QStringLiteral("Geração do arquivo texto realizada com sucesso."));

    if (interrompido(1))
        return fim(false);
    espera(QStringLiteral("Assinando o arquivo..."));
    TChecksum checksum;
    // The digests are taken before the signer touches the files; textosInalterados() compares
    // against them afterwards.
    registraResumosTexto(m_arquivos, checksum);
    bool assinar = assinaSemPerguntar(m_parametros);
    // With a shutdown pending the question is skipped, and the check before the media stage ends
    // the run.
    if (!assinar && !encerramentoPedido()) {
        switch (MessageBox(nullptr, QStringLiteral("Deseja assinar com certificado digital?"),
                           QStringLiteral("Confirmação de Autenticação"), TIconeMensagem::Pergunta,
                           TBotoesMensagem::SimNaoCancelar)) {
        case TRespostaMensagem::Sim:
            assinar = true;
            break;
        // Going on unsigned is a valid choice: assinar stays false and recording gets a null
        // signature list. Cancelling, by contrast, ends the run.
        case TRespostaMensagem::Nao:
            break;
        default:
            estagio(1, false, QStringLiteral("Processo interrompido pelo usuário."));
            return fim(false);
        }
    }
    std::vector<TDadosAssinaturaArquivo> assinaturas;
    if (assinar) {
        // Every way the signing fails (refused, the signer gone or silent) is the signing's stage,
        // with the signer's reason as it gave it.
        bool assinou = false;
        try {
            assinou = m_arquivos.assinarArquivos(SiglaSistema, certificado);
        } catch (const TavirError &e) {
            estagio(1, false, e.message());
            return fim(false);
        }
        if (!assinou) {
            const TdmAssinador &assinador = TdmGerMidia::assinadorAtual(SiglaSistema);
            estagio(1, false, assinador.MensagemRetorno().isEmpty() ? assinador.MensagemFinal() : assinador.MensagemRetorno());
            return fim(false);
        }
        // The signer must leave the text files as they were exported; a difference from the stored
        // digests stops the run before any capsule is built.
        if (!textosInalterados(m_arquivos, checksum)) {
            estagio(1, false, QStringLiteral("Falha no processo de Assinatura. Arquivo corrompido"));
            return fim(false);
        }
        status(QStringLiteral("Arquivo assinado com sucesso."));
        // Building the capsules removes the information files: their data are taken now.
        for (int i = 0; i < m_arquivos.Count(); ++i)
            assinaturas.push_back(leDadosAssinatura(m_arquivos.getItem(i)->NomeArqInfInd()));
    }

    if (interrompido(1))
        return fim(false);
    espera(QStringLiteral("Gerando mídia..."));
    TFileVersionInformation versao;
    versao.GetInfo(QCoreApplication::applicationFilePath());
    const QStringList numeros = versao.FileVersion().split(QLatin1Char('.'));
    const QString versaoRegras = m_dm.Contexto() ? m_dm.Contexto()->VersaoXML : QString();
    const QString pasta = PastaMidia.isEmpty() ? pastaMidiaPadrao() : PastaMidia;
    try {
        QDir().mkpath(pasta);
        // Turning a false result into a TavirError sends both kinds of failure through the same
        // handler. They are reported as stage 2, so the window speaks of a document not generated
        // rather than not signed.
        if (!m_arquivos.gerarMidias(SiglaSistema, numeros.value(0), numeros.value(1), versaoRegras, certificado, pasta))
            throw TavirError(QStringLiteral("Erro na geração da mídia para transmissão"));
    } catch (const TavirError &e) {
        estagio(2, false, e.message());
        return fim(false);
    }
    // The delivery checks each capsule against the CRC-32 of its whole file (the media code
    // gives the inner document's).
    for (int i = 0; i < m_arquivos.Count(); ++i) {
        TArquivoGerado &a = *m_arquivos.getItem(i);
        a.setCrcZipGerado(calculaCRCArquivo(a.NomeArqCapsula()));
    }
    estagio(1, true, QStringLiteral("Mídia para transmissão gerada com sucesso."));

    QString erro;
    if (!gravaGeracoes(m_dm, m_arquivos, assinar ? &assinaturas : nullptr,
                       {SiglaSistema, versao.FileVersion(), versaoRegras}, erro)) {
        MessageBox(nullptr, erro, QString(), TIconeMensagem::Erro);
        estagio(2, false, QStringLiteral("Erro na atualização dos dados da geração."));
        return fim(false);
    }
    // One entry was read per file in list order, so back() is the last file's signature.
    if (assinar && !assinaturas.empty())
        m_assinadoEm = assinaturas.back().DataHoraAssinatura.trimmed();
    // The period's data held by the application context predate the recording and are reloaded
    // here.
    if (TContextoAplicacao *ctx = m_dm.ContextoAplicacao())
        ctx->DadosMovimento().atualizaDados(m_dm.MovimentoAberto());
    return fim(true);
}

} // namespace tavir
