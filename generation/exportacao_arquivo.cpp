/*
 * Exports the open period to text: the taxpayer's file, then one for each substitute inscription.
 * Executa() loads a layout context of its own, writes each file under a partial name, validates it
 * with the same context, and gives the final names just after the whole run has passed. Any
 * failure or request to end therefore leaves earlier files in place, and the partial ones are
 * removed, save a migration's file the user chooses to keep. gerarArquivoAutomatico() is the same
 * run with options made for it. The functions at the end turn the validator's critiques into
 * sorted rows and CSV, and may need to read the validated file while it still exists.
 */
#include "generation/exportacao_arquivo.h"

#include "platform/paths/app_paths.h"
#include "platform/processes/sinal_encerramento.h"

#include "database/datamodules/configuracao_uf.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consulta.h"
#include "generation/formata_nome_capsula.h"
#include "generation/gerador_arquivo.h"
#include "generation/gerador_periodo.h"
#include "generation/generators/uv_bloco_g.h"
#include "generation/uv_bloco.h"
#include "layout/contexto_zet.h"
#include "media/arquivo_gerado.h"
#include "periods/matriz_obrigatoriedade.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/format/numbers.h"
#include "platform/text/win1252.h"
#include "reading/arquivo_gerado.h"
#include "reading/validacao_importacao.h"
#include "rules/criticas_zet.h"
#include "rules/interface_registro.h"
#include "rules/validador_zet.h"

#include <QDir>
#include <QLocale>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

namespace tavir {

// Holds the final path from the start of each run, so it may name a file that was never produced.
// Success is told by TResultadoExportacao.
QString arquivoExportado;
// Read here just to keep the general critique message quiet while a migration runs.
bool migracaoEmCurso = false;
// This code only ever sets it to false, when a migrated file is not kept.
bool usarArquivoMigrado = false;

namespace {

const QString kTituloArquivo = QStringLiteral("Arquivo Gerado");

// The name a file is written and validated under until the whole run has succeeded.
QString nomeParcial(const QString &pArquivo) { return pArquivo + QStringLiteral(".parcial"); }

// The scaled value of a record field read as currency; 0 for an empty or unreadable one.
qint64 moeda(QStringView pTexto)
{
    long double v = 0;
    if (pTexto.trimmed().isEmpty() || !format::tryStrToFloat(pTexto, v))
        return 0;
    // Four decimals are kept as an integer, so 12.34 becomes 123400. Rounding and not truncating
    // matters, since a product such as 0.29 times 10000 may fall just under the whole number.
    return static_cast<qint64>(std::llround(v * 10000.0L));
}

// The taxpayer's UF in the period's identification.
QString ufIdentificacao(TDM &pDM, int pMovimento)
{
    FbTransaction tr(pDM.sqlCon.attachment(), FbTransaction::Scope::Autonomous);
    FbStatement stmt(tr, QStringLiteral("select T101_UF from T101_IDENTIFICACAO where T000_MOVIMENTO = :Movimento"));
    stmt.setParameter(QStringLiteral("Movimento"), pMovimento);
    FbResultSet rs = stmt.openCursor(tr);
    // A period without an identification row gives an empty UF, not an error.
    const QString uf = rs.next() ? rs.asText(0).trimmed() : QString();
    // The cursor belongs to the transaction, so it is closed before the commit.
    rs.close();
    tr.commit();
    return uf;
}

} // namespace

// The one text for each stop point of the export, in writing and in validation. It lives in the
// function, so it is built at the first call and the returned reference stays valid.
const QString &exportacaoInterrompida()
{
    static const QString texto = QStringLiteral("A exportação foi interrompida: o sistema pediu o encerramento do TAVIR.");
    return texto;
}

TExportacaoArquivo::TExportacaoArquivo(TDM &pDM) : m_dm(pDM) {}

TExportacaoArquivo::~TExportacaoArquivo() = default;

QString TExportacaoArquivo::nomeArquivoPrincipal(const QString &pPasta) const
{
    TFormataNomeCapsula &nomes = TFormataNomeCapsula::obtemInstancia(&m_dm, m_dm.Contexto());
    // cleanPath() drops a trailing slash, so "/dados" and "/dados/" both give a path with one
    // separator.
    return QDir::cleanPath(pPasta) + QLatin1Char('/') + nomes.getNomeArquivoTexto(m_dm.MovimentoAberto(), QString()) +
           QStringLiteral(".txt");
}

// Reads the period's substitute inscriptions in UF order, narrowed by the filter, and gives each
// the path of its own file in pPasta. The order matters to the caller: the position in this list
// is the index reported to OnEstadoUF.
std::vector<TUFSubstitutaExportacao> TExportacaoArquivo::ufsSubstitutas(const QString &pFiltro, const QString &pPasta) const
{
    const int m = m_dm.MovimentoAberto();
    TClientDataSet &cds = m_dm.Work1.cds;
    // The work dataset is left closed and unfiltered however the reading ends.
    struct Fecha
    {
        TClientDataSet &cds;
        ~Fecha()
        {
            // A destructor may run while another error is passing, and an exception that left it
            // then would end the program. Errors of this clean-up are dropped for that reason.
            try {
                cds.setFiltered(false);
                cds.setFilter(QString());
                cds.Close();
            } catch (...) {
            }
        }
    } fecha{cds};
    // Work1 is shared, so whatever query an earlier user left open is closed before the new
    // command text is set.
    cds.Close();
    cds.setCommandText(QStringLiteral("select T000_MOVIMENTO, T001_SEQUENCIAL, T121_IE_ST, T121_UF from T121_INSCRICOESSUBSTITUTAS "
                                      "where T000_MOVIMENTO = :T000_MOVIMENTO order by T121_UF"));
    cds.ParamByName(QStringLiteral("T000_MOVIMENTO")).setValue(FbValue(m));
    cds.Open();
    // A blank filter leaves all of the period's inscriptions in the list.
    if (!pFiltro.trimmed().isEmpty()) {
        cds.setFilter(pFiltro);
        cds.setFiltered(true);
    }
    std::vector<TUFSubstitutaExportacao> ufs;
    TFormataNomeCapsula &nomes = TFormataNomeCapsula::obtemInstancia(&m_dm, m_dm.Contexto());
    for (cds.First(); !cds.Eof(); cds.Next()) {
        TUFSubstitutaExportacao u;
        u.Sequencial = cds.FieldByName(QStringLiteral("T001_SEQUENCIAL")).AsInteger();
        u.IE = cds.FieldByName(QStringLiteral("T121_IE_ST")).AsString();
        u.UF = cds.FieldByName(QStringLiteral("T121_UF")).AsString();
        u.Arquivo = QDir::cleanPath(pPasta) + QLatin1Char('/') + nomes.getNomeArquivoTexto(m, QString(), u.UF, u.IE) +
                    QStringLiteral(".txt");
        ufs.push_back(std::move(u));
    }
    return ufs;
}

// Loads the rules into a new context for this run and doesn't use the data module's, so flags and
// validation values set here don't reach the forms. On failure it throws one error that names the
// folder, whatever went wrong underneath.
void TExportacaoArquivo::carregaContexto(const TOpcoesExportacao &pOpcoes)
{
    const auto progresso = [&](int p, const QString &t) {
        if (pOpcoes.Progresso)
            pOpcoes.Progresso(p, t);
    };
    // The validator worked on the old context, so it is released before that context is replaced.
    m_validador.reset();
    m_contexto = std::make_unique<TContextoZET>();
    progresso(0, QStringLiteral("Carregando contexto"));
    int posicao = 0;
    m_contexto->OnMensagemAcompanhamento = [&](const QString &pMensagem) {
        // The number of messages isn't known beforehand, so the bar goes round: 10, 20 and so on
        // to 90, then 10 again. 100 is left for the end of the load.
        posicao += 10;
        if (posicao >= 100)
            posicao = 10;
        progresso(posicao, pMensagem.contains(QLatin1String("sitio")) ? QStringLiteral("Carregando estruturas de validação")
                                                                      : pMensagem);
    };
    const QString pasta = pOpcoes.PastaRegras.isEmpty() ? m_dm.DiretorioRegras : pOpcoes.PastaRegras;
    bool carregado = false;
    // A load that throws and one that returns false are treated alike, and both end in the error
    // below.
    try {
        carregado = m_contexto->carregarContextoTxt(pasta);
    } catch (const std::exception &) {
        carregado = false;
    }
    // The callback refers to local variables of this method, while the context lives on after it,
    // so it is taken off before the method can return or throw.
    m_contexto->OnMensagemAcompanhamento = {};
    // Rules that loaded with errors are refused too, since a validation by incomplete rules would
    // prove nothing about the file.
    if (!carregado || m_contexto->Erros().Count(ccTodos) > 0)
        throw TavirError(QStringLiteral("As regras de validação não puderam ser carregadas de %1.").arg(pasta));
    progresso(100, QStringLiteral("Contexto carregado. Preparando Exportação"));
}

// Validates one written file and leaves the outcome in m_validador and m_contexto, where the
// caller reads it; there is no return value. With pEntrada it also collects that file's index
// records and receipt data during the same reading, which saves a second pass.
void TExportacaoArquivo::validaArquivo(const TOpcoesExportacao &pOpcoes, const QString &pArquivo, const QString &pTemporario,
                                       TArquivoGerado *pEntrada)
{
    Q_UNUSED(pArquivo);
    // The written file is validated as its import validates it: the same kind, letters and
    // options, whatever state the period is in, so that no file that its own import would
    // refuse is reported validated, signed or packed.
    const TDadosMovimento &movimento = m_dm.ContextoAplicacao()->DadosMovimento();
    // Comes from the matrix and not from the period's letter. When the matrix gives no text, the
    // new context's own value is used; otherwise the first character counts.
    const QString obrigatoriedade =
        TMatrizObrigatoriedade::ConverteObrigatoriedadeToString(TMatrizObrigatoriedade::obtemInstancia().ObrigatoriedadeValidacao());
    m_validador = std::make_unique<TValidadorZET>();
    preparaValidacaoImportacao(*m_contexto, *m_validador, pTemporario,
                               {.Obrigatoriedade = obrigatoriedade.isEmpty() ? m_contexto->DadosAplicacao().Obrigatoriedade
                                                                             : obrigatoriedade.front(),
                                .PerfilValidacao = movimento.PerfilValidacao,
                                .InicioPeriodo = movimento.Data_Inicial});
    // A migration's file is read back by the migration itself.
    m_contexto->DadosAplicacao().ExecutandoMigracao = pOpcoes.ExecutandoMigracao;
    if (pEntrada)
        m_validador->OnLeuRegistro = [pEntrada](TInterfaceRegistro *ir) {
            if (!ir)
                return;
            if (registroEhDoIndice(ir->IdRegistro()))
                pEntrada->RegistrosIndice().append(ir->AsString());
            pEntrada->ReciboCapsulaZET().carregadados(*ir);
            // Set again after each record, so the receipt names this program whatever
            // carregadados() has stored.
            pEntrada->ReciboCapsulaZET().Sistema = QStringLiteral("TAVIR");
        };
    // The validation of a long file moves the bar's second half, by the bytes read.
    const qint64 tamanho = QFileInfo(pTemporario).size();
    // A request to end stops the validation too: the file is still under its partial name.
    m_validador->OnAtualizaJanela = [&pOpcoes, tamanho](TInterfaceRegistro *, qint64 pLidos) {
        paraSeEncerramentoPedido(exportacaoInterrompida());
        // The bytes are capped at the file size, so the bar never passes 100. For a file of 200
        // bytes with 50 read it shows 50 + 50 * 50 / 200 = 62. An empty file is skipped, as it
        // would divide by zero.
        if (pOpcoes.Progresso && tamanho > 0)
            pOpcoes.Progresso(50 + int(std::min<qint64>(pLidos, tamanho) * 50 / tamanho), QStringLiteral("Validando o arquivo gravado..."));
    };
    m_contexto->limpaValoresUltimaValidacao();
    m_validador->validarArquivo(m_contexto.get(), pTemporario, false);
    // Both hooks hold references to the caller's options or entry, and the validator stays alive
    // as a member, so they are removed once the reading is over.
    m_validador->OnLeuRegistro = {};
    m_validador->OnAtualizaJanela = {};
    // The validator takes the stop it met for a failure of the file: a request to end is said as
    // such, never as a critique of the file.
    paraSeEncerramentoPedido(exportacaoInterrompida());
    if (pOpcoes.Progresso)
        pOpcoes.Progresso(100, QStringLiteral("Arquivo validado."));
}

// Runs the whole export and reports through the result: errors that pass inside the main block end
// up in r.Erro and are not thrown on. The steps are: list the states, load the rules, write and
// validate the taxpayer's file, do the same for each state, then rename everything and delete the
// associated rows. Names come last so that a late failure can still be undone.
TResultadoExportacao TExportacaoArquivo::Executa(const TOpcoesExportacao &pOpcoes)
{
    TResultadoExportacao r;
    // Each step of the progress is a safe point: a request to end stops the run there, before
    // any file has its final name.
    const auto progresso = [&](int p, const QString &t) {
        paraSeEncerramentoPedido(exportacaoInterrompida());
        if (pOpcoes.Progresso)
            pOpcoes.Progresso(p, t);
        // Asked again because the request may have come while the caller's progress function was
        // running.
        paraSeEncerramentoPedido(exportacaoInterrompida());
    };
    const auto mensagem = [&](const QString &t, const QString &titulo) {
        if (pOpcoes.Mensagem)
            pOpcoes.Mensagem(t, titulo);
    };
    // A list of entries to fill means the files will be packed. Together with the migration flag
    // this gives three kinds of run, and only the interactive one reports success to the user.
    const bool capsula = pOpcoes.ArquivosGerados != nullptr;
    const bool interativo = !capsula && !pOpcoes.ExecutandoMigracao;

    QString arquivo = pOpcoes.Arquivo;
    // Only a name without a suffix gets one: "dados" becomes "dados.txt", while "dados.2015" stays
    // as it is.
    if (QFileInfo(arquivo).suffix().isEmpty())
        arquivo += QStringLiteral(".txt");
    arquivoExportado = arquivo;
    // Unless told otherwise, the states' files go beside the taxpayer's.
    const QString pastaUFs = pOpcoes.PastaUFs.isEmpty() ? QFileInfo(arquivo).absolutePath() : pOpcoes.PastaUFs;

    // Every file of the run under its partial name, with the final one; the entries it made.
    std::vector<std::pair<QString, QString>> escritos;
    // The entries stay owned here until the run has succeeded, so a failed run adds nothing to the
    // caller's list.
    std::vector<std::unique_ptr<TArquivoGerado>> entradas;
    bool criticas = false;
    // A period that is written to loses its associated files with the export: its files list none.
    bool listaAssociados = true;

    const auto escreve = [&](const QString &pFinal, const QString &pUF) {
        const QString parcial = nomeParcial(pFinal);
        // Noted before anything is written, so a file left half done by an error is also found and
        // removed by the clean-up.
        escritos.emplace_back(parcial, pFinal);
        if (pOpcoes.AntesDeGravar)
            pOpcoes.AntesDeGravar(pFinal, pUF);
        // Each file starts with these datasets closed, so nothing left open by the file before it,
        // or by a form, is carried into the next.
        if (TDMConsulta *consulta = TUtilValidacao::Consulta())
            consulta->fecharDataSets();
        m_dm.fecharDataSetsAtoCotepe();
        progresso(0, QStringLiteral("Processando"));
        TOpcoesGeracaoArquivo o;
        o.UFSubstituto = pUF;
        o.Contexto = m_contexto.get();
        o.ArquivosAssociados = listaAssociados;
        // A long file moves the bar as it is written (the first half; its validation the second).
        o.Progresso = [&](int pBloco, int pBlocos, int pLinhas) {
            // Writing fills the first half of the bar: block 3 of 10 gives 15. The test for zero
            // blocks avoids a division by zero.
            progresso(pBlocos > 0 ? pBloco * 50 / pBlocos : 0,
                      QStringLiteral("Gravando o arquivo: %1 linhas").arg(QLocale().toString(pLinhas)));
        };
        // Every file of a DeSTDA period is the declaration of blocks 0, G and 9, the taxpayer's
        // and each substitute state's alike. For the other obligations the taxpayer's own file
        // holds every block the period's obligation has in the layout (a block the obligation
        // does not list is left out by its generator), and a substitute state's file the data of
        // blocks 0, G and 9 for that state with the other blocks its layout requires empty. No
        // file of blocks 0, G and 9 holds a registry that none of its records could name.
        const bool destda =
            TMatrizObrigatoriedade::obtemInstancia().ObrigatoriedadeValidacao() == TObrigatoriedadeValidacao::ovSTDA;
        const int linhas = gerarArquivoBlocos(m_dm, parcial,
                                              destda ? blocosDeSTDA(*m_contexto)
                                              : pUF.isEmpty() ? blocosPeriodoCompleto(*m_contexto)
                                                              : blocosUFSubstituta(*m_contexto),
                                              o);
        progresso(50, QStringLiteral("Arquivo gravado: %1 linhas. Validando...").arg(QLocale().toString(linhas)));
        return parcial;
    };
    // The validation of a written file: false, with its messages, when it has critiques.
    const auto valida = [&](const QString &pFinal, const QString &pParcial, TArquivoGerado *pEntrada) {
        validaArquivo(pOpcoes, pFinal, pParcial, pEntrada);
        const bool temCriticas = m_validador->Criticas()->Count() > 0;
        const bool errosContexto = m_contexto->Erros().Count(ccTodos) > 0;
        if (!temCriticas && !errosContexto)
            return true;
        // Also set when just the context has errors. It is what gives exit code 1 to a run that
        // ended without an exception.
        criticas = true;
        if (temCriticas) {
            // A migration and a capsule run don't get this general message; the capsule has its
            // own text below.
            if (!migracaoEmCurso && !capsula)
                mensagem(QStringLiteral("Erros na geração do arquivo."), QString());
            // The partial path is passed because the final file doesn't exist yet. The caller has
            // to read it inside this call, since a failed run removes it afterwards.
            if (pOpcoes.OnCriticas)
                pOpcoes.OnCriticas(*m_validador, pParcial);
            if (capsula)
                mensagem(QStringLiteral("Há críticas nos dados deste documento que impedem a sua assinatura.") +
                             QStringLiteral("\r\n") +
                             QStringLiteral("Utilize a funcionalidade 'Complementos\\Exportar' para detalhes sobre o erro."),
                         kTituloArquivo);
        } else {
            // Reached when there are no critiques but the context reports errors: the rules are at
            // fault and not the period's data, so the text speaks of the configuration.
            mensagem(QStringLiteral("Há erros na configuração das regras de validação.\r\nAtualize o aplicativo e tente novamente."),
                     QStringLiteral("Regras inconsistentes"));
        }
        return false;
    };

    bool sucesso = false;
    int ufsEscritas = 0;
    try {
        const int m = m_dm.MovimentoAberto();
        if (m < 0)
            throw TavirError(QStringLiteral("Nenhum movimento aberto para exportar."));
        m_ufs = ufsSubstitutas(pOpcoes.FiltroUFs, pastaUFs);
        // The letters reported for a state are "P" before the first file is begun, "E" when its
        // file is written and valid, and "F" when it failed. After a failure the states that
        // follow keep "P".
        for (int i = 0; i < int(m_ufs.size()); ++i)
            if (pOpcoes.OnEstadoUF)
                pOpcoes.OnEstadoUF(i, QLatin1Char('P'));
        try {
            carregaContexto(pOpcoes);
        } catch (const std::exception &) {
            // Marks a failure of the rules before it passes on. The handler at the end uses this
            // code to tell it from other errors and show the context's error list.
            r.CodigoSaida = 1;
            throw;
        }
        TDadosMovimento &movimento = m_dm.ContextoAplicacao()->DadosMovimento();
        const bool bloqueado = movimento.MovimentoBloqueado;
        // For a locked period the context works as in the reading of a capsule. The flag is put
        // back at the end, because the context outlives the run.
        m_contexto->DadosAplicacao().ExecutandoLeituraCapsula = bloqueado;
        if (TDMConsulta *consulta = TUtilValidacao::Consulta())
            consulta->fecharDataSets();
        m_dm.fecharDataSetsAtoCotepe();
        // A locked period is not written to; another one's associated-file rows go only once every
        // file of the run is written, validated and under its final name.
        listaAssociados = bloqueado;
        const QString letra = QString(movimento.Obrigatoriedade);
        TMatrizObrigatoriedade &matriz = TMatrizObrigatoriedade::obtemInstancia();
        // The matrix is a single shared object, so its state is set from the period before use and
        // again for each substitute state.
        matriz.setObrigatoriedadeValidacaoMovimento(letra);
        TFormataNomeCapsula &nomes = TFormataNomeCapsula::obtemInstancia(&m_dm, m_dm.Contexto());

        // The taxpayer's own file.
        TArquivoGerado *entrada = nullptr;
        if (capsula) {
            const QString uf = ufIdentificacao(m_dm, m);
            // Made before the file is written, because the validation fills it through the pointer
            // below. The vector holds pointers, so this object doesn't move when further entries
            // are added.
            entradas.push_back(std::make_unique<TArquivoGerado>(
                mecanismoIdentificacao(m_dm.Pastas(), uf, QString()), uf, QStringLiteral("N"), nomes.getNomeCapsula_zet(m, QString()),
                pOpcoes.ExtensaoCapsula, arquivo, QString(), QString(), matriz.ObrigatoriedadeValidacao()));
            entrada = entradas.back().get();
        }
        QString parcial = escreve(arquivo, QString());
        bool valido = valida(arquivo, parcial, entrada);

        // One file per substitute inscription, in UF order; the first failure ends the run.
        if (valido && !pOpcoes.GerarApenasOrigem) {
            // Entered just when the taxpayer's file is valid. An invalid state file ends the loop
            // and leaves valido false, so not even the good files before it get their final names.
            for (int i = 0; i < int(m_ufs.size()); ++i) {
                const TUFSubstitutaExportacao &u = m_ufs[std::size_t(i)];
                try {
                    matriz.setObrigatoriedadeValidacaoMovimento(letra);
                    entrada = nullptr;
                    if (capsula) {
                        entradas.push_back(std::make_unique<TArquivoGerado>(
                            mecanismoIdentificacao(m_dm.Pastas(), u.UF, QStringLiteral("S")), u.UF, QStringLiteral("S"),
                            nomes.getNomeCapsula_zet(m, QString(), u.UF, u.IE), pOpcoes.ExtensaoCapsula, u.Arquivo, QString(),
                            QString(), matriz.ObrigatoriedadeValidacao()));
                        entrada = entradas.back().get();
                    }
                    // Writing and validation share m_contexto. Its values are cleared before each
                    // of them, or the totals of the state before, or of the writing itself, would
                    // count in this file.
                    m_contexto->limpaValoresUltimaValidacao();
                    parcial = escreve(u.Arquivo, u.UF);
                    m_contexto->limpaValoresUltimaValidacao();
                    valido = valida(u.Arquivo, parcial, entrada);
                } catch (...) {
                    // The row is marked as failed here because the outer handler no longer knows
                    // which state was being exported.
                    if (pOpcoes.OnEstadoUF)
                        pOpcoes.OnEstadoUF(i, QLatin1Char('F'));
                    throw;
                }
                if (!valido) {
                    if (pOpcoes.OnEstadoUF)
                        pOpcoes.OnEstadoUF(i, QLatin1Char('F'));
                    break;
                }
                ++ufsEscritas;
                // Packed and migration runs skip this letter, though they do report "P" and "F".
                if (interativo && pOpcoes.OnEstadoUF)
                    pOpcoes.OnEstadoUF(i, QLatin1Char('E'));
            }
        }
        if (valido) {
            // Every file takes its final name (a file of that name from before waits aside until
            // all have), the period's associated-file rows go, then the caller's list its entries.
            // A failure on the way puts every file back where it was and leaves the rows.
            const auto renomeia = [](const QString &pDe, const QString &pPara) {
                // The error code form doesn't throw, so the restoring loops below can go on to the
                // next file even when one can't be moved back.
                std::error_code erro;
                std::filesystem::rename(QFile::encodeName(pDe).toStdString(), QFile::encodeName(pPara).toStdString(), erro);
                return erro;
            };
            // The undo lists. A pair is added just after its rename has worked, so restoring
            // touches nothing that wasn't moved.
            std::vector<std::pair<QString, QString>> renomeados, guardados;
            try {
                for (const auto &[p, f] : escritos) {
                    if (QFileInfo(f).isFile()) {
                        // For "a.txt" the file set aside is "a.txt.parcial.anterior". One left
                        // from an earlier run is removed first.
                        const QString anterior = p + QStringLiteral(".anterior");
                        QFile::remove(anterior);
                        if (const std::error_code erro = renomeia(f, anterior))
                            throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                                                  .arg(f, QString::fromLocal8Bit(erro.message().c_str())),
                                              f);
                        guardados.emplace_back(anterior, f);
                    }
                    if (const std::error_code erro = renomeia(p, f))
                        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                                              .arg(f, QString::fromLocal8Bit(erro.message().c_str())),
                                          f);
                    renomeados.emplace_back(p, f);
                }
                // The delete comes after the renames because a rename can be undone and a commit
                // can't. If the transaction fails, the handler below still puts the files back.
                if (!bloqueado) {
                    FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous);
                    FbStatement apaga(tr, QStringLiteral("delete from T901_ARQUIVOASSOCIADO where T000_MOVIMENTO = :Movimento"));
                    apaga.setParameter(QStringLiteral("Movimento"), m);
                    apaga.execute(tr);
                    tr.commit();
                }
            } catch (...) {
                // The new files leave the final names first, which frees those names for the old
                // files restored by the second loop.
                for (auto i = renomeados.rbegin(); i != renomeados.rend(); ++i)
                    renomeia(i->second, i->first);
                for (auto i = guardados.rbegin(); i != guardados.rend(); ++i)
                    renomeia(i->first, i->second);
                throw;
            }
            // The old files are dropped just now, when nothing remains that could call for them.
            for (const auto &[anterior, f] : guardados)
                QFile::remove(anterior);
            for (const auto &[p, f] : renomeados)
                r.Arquivos << f;
            // Emptied as soon as the files have their final names, so an error in handing over the
            // entries finds nothing to clean up.
            escritos.clear();
            if (capsula)
                for (auto &e : entradas)
                    pOpcoes.ArquivosGerados->addArquivoGerado(std::move(e));
            entradas.clear();
            sucesso = true;
        }
    } catch (const ETrabalhoInterrompido &e) {
        // The program is ending: said once by the caller, no box to hold it up.
        r.Erro = e.message();
        r.Interrompido = true;
    } catch (const std::exception &e) {
        r.Erro = mensagemDe(e);
        // Exit code 1 is set at this point only by a failed load of the rules. With errors to list
        // and a hook to show them, the list takes the place of the message; otherwise the error
        // text is shown.
        if (r.CodigoSaida == 1 && m_contexto && m_contexto->Erros().Count(ccTodos) > 0 && pOpcoes.OnErrosContexto)
            pOpcoes.OnErrosContexto(*m_contexto);
        else
            mensagem(QStringLiteral("Não foi possível exportar o arquivo.\r\n") + r.Erro, kTituloArquivo);
    }

    if (sucesso) {
        r.Sucesso = true;
        r.CodigoSaida = 0;
        if (interativo) {
            const auto sucessoDito = [&](const QString &t, const QString &titulo) {
                if (pOpcoes.MensagemSucesso)
                    pOpcoes.MensagemSucesso(t, titulo);
                else
                    mensagem(t, titulo);
            };
            // The plural needs at least one state's file actually written. Otherwise a message
            // appears only when the caller called this an export.
            if (!pOpcoes.GerarApenasOrigem && ufsEscritas > 0)
                sucessoDito(QStringLiteral("Arquivos Exportados com sucesso."), QStringLiteral("Arquivos Gerados"));
            else if (pOpcoes.EhUmaExportacao)
                sucessoDito(QStringLiteral("Arquivo Exportado com sucesso."), kTituloArquivo);
        }
    } else {
        // Critiques end a run without an exception, so the exit code is given here and not in a
        // handler.
        if (criticas)
            r.CodigoSaida = 1;
        // A migrated file with critiques may be kept for a correction by hand; nothing else stays.
        bool manterPrincipal = false;
        // Asked just for a migration that wasn't interrupted and whose main file was really
        // written. Without a question hook the answer counts as no.
        if (pOpcoes.ExecutandoMigracao && !r.Interrompido && !escritos.empty() && QFile::exists(escritos.front().first)) {
            manterPrincipal = pOpcoes.Pergunta &&
                              pOpcoes.Pergunta(QStringLiteral(
                                  "O arquivo gerado no processo de migração possui críticas em sua formatação.\r\nPara utilizar "
                                  "este arquivo no processo de importação você terá que corrigi-lo manualmente.\r\nVocê deseja "
                                  "utilizar este arquivo ?"));
            if (!manterPrincipal)
                usarArquivoMigrado = false;
        }
        for (std::size_t i = 0; i < escritos.size(); ++i) {
            const auto &[p, f] = escritos[i];
            if (i == 0 && manterPrincipal) {
                // QFile::rename() refuses an existing target, so the file with the final name has
                // to go first.
                QFile::remove(f);
                if (QFile::rename(p, f))
                    r.Arquivos << f;
                continue;
            }
            QFile::remove(p);
        }
    }
    // Null when the run failed before the rules were first loaded. Otherwise both flags go back to
    // false, so that later users of this context don't work in the mode of this run.
    if (m_contexto) {
        m_contexto->DadosAplicacao().ExecutandoMigracao = false;
        m_contexto->DadosAplicacao().ExecutandoLeituraCapsula = false;
    }
    return r;
}

// Prepares an export without a window in the data folder. The entries it makes are moved into the
// caller's list, so they outlive the local exporter. No hooks are set here, so the caller learns
// the outcome only from the returned value.
bool TExportacaoArquivo::gerarArquivoAutomatico(TDM &pDM, TArquivosGerados *pArquivosGerados, bool pGerarCalculoAutomatico,
                                                bool pGIAM, const QString &pPasta, const QString &pFiltroUFs)
{
    Q_UNUSED(pGIAM);
    Q_UNUSED(pGerarCalculoAutomatico);
    TExportacaoArquivo exportacao(pDM);
    // A migration is recognised by two signs together: no automatic calculation asked for and the
    // folder name "Migracao". Either alone gives an ordinary run.
    const bool migracao = !pGerarCalculoAutomatico && pPasta == QLatin1String("Migracao");
    const QString pasta = pDM.Pastas().dados + QLatin1Char('/') + (pPasta.isEmpty() ? QStringLiteral("Temp") : pPasta);
    // The period's files pass through it: the user's alone.
    AppPaths::ensurePrivateDir(pasta);
    TOpcoesExportacao o;
    o.Arquivo = exportacao.nomeArquivoPrincipal(pasta);
    o.ExecutandoMigracao = migracao;
    // A migration passes no list, so Executa() doesn't treat it as a capsule run.
    o.ArquivosGerados = migracao ? nullptr : pArquivosGerados;
    // The states' files of a capsule run go to "Temp" even when pPasta names another folder for
    // the main one.
    if (o.ArquivosGerados)
        o.PastaUFs = pDM.Pastas().dados + QStringLiteral("/Temp");
    o.FiltroUFs = pFiltroUFs;
    o.ExtensaoCapsula = pDM.ExtensaoCapsula;
    return exportacao.Executa(o).Sucesso;
}

// Adds up, with four decimals held in the integer, one amount from each G600 and G620 line. It
// reads line by line, so a long file isn't held in memory, and throws when the file can't be
// opened.
qint64 somaG600G620(const QString &pArquivo)
{
    QFile f(pArquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Não foi possível abrir o arquivo %1.").arg(pArquivo), pArquivo);
    qint64 soma = 0;
    while (!f.atEnd()) {
        const QByteArray linha = f.readLine();
        // The bar after the id is part of the comparison, so a longer id that begins the same way
        // doesn't match.
        const bool g600 = linha.startsWith("|G600|");
        if (!g600 && !linha.startsWith("|G620|"))
            continue;
        // Split fields: [0] is empty before the first "|", [1] the record id.
        const QList<QByteArray> campos = linha.split('|');
        // Counted with the empty first element: "|G600|a|b|10|" splits into "", "G600", "a", "b",
        // "10", "", and element 4 is the amount, which adds 100000. In G620 it is element 6.
        // Shorter lines add nothing.
        const int n = g600 ? 4 : 6;
        if (campos.size() > n)
            soma += moeda(QString::fromLatin1(campos[n]));
    }
    return soma;
}

QString formataMoedaExportacao(qint64 pValor)
{
    // Undoes the scale of moeda(): 123400 is shown as 12.34, always with two decimals.
    return format::formatFloat(u"#,##0.00", static_cast<long double>(pValor) / 10000.0L);
}

std::vector<TLinhaCriticaExportacao> linhasCriticasExportacao(const TValidadorZET &pValidador, const QString &pArquivo,
                                                              int pMaximo)
{
    std::vector<TLinhaCriticaExportacao> linhas;
    const TCriticasZET *criticas = pValidador.Criticas();
    if (!criticas)
        return linhas;
    // Limits the rows to pMaximo. A limit of zero or less gives an empty list, and the reserve
    // below guards against a negative size.
    const int n = std::min(criticas->Count(), pMaximo);
    linhas.reserve(std::size_t(std::max(n, 0)));
    // Filled at the first critique that needs it, so the file is read at most once and not at all
    // when no such critique is present.
    std::optional<QString> soma;
    for (int i = 0; i < n; ++i) {
        const TCritica *c = criticas->getItem(i);
        TLinhaCriticaExportacao l;
        l.linha = qint64(c->NumLinhaArquivo());
        l.mensagem = c->MensagemErro();
        l.registro = c->IdRegistro();
        // The position in the validator's list is kept because the sort below changes the order of
        // the rows.
        l.indiceCritica = i;
        // This rule compares a sum over several lines, which one field can't show. The row
        // therefore names both parts of the sum and gives the total computed from the file.
        if (c->RegraErro().startsWith(QLatin1String("G600.VL_TOT_DA.02"))) {
            if (!soma)
                soma = formataMoedaExportacao(somaG600G620(pArquivo));
            l.campo = QStringLiteral("LIN(G600,VL_TOT_DA)+LIN(G620,VL_TOT_ST_DEC)");
            l.ConteudoCampo = *soma;
        } else {
            l.campo = c->NomeCampo();
            l.ConteudoCampo = c->ConteudoCampo();
        }
        // A critique whose object is of another kind, or that has none, leaves the key empty.
        if (const auto *doc = dynamic_cast<const TObjetoCriticaDocumento *>(c->Objeto()))
            l.chave = doc->Chave;
        linhas.push_back(std::move(l));
    }
    // The list is shown by line.
    std::stable_sort(linhas.begin(), linhas.end(), [](const auto &a, const auto &b) { return a.linha < b.linha; });
    return linhas;
}

// The first row is the header. The key column is added to header and rows by the same flag, so
// each row has as many cells as the header: four, or five with the key.
std::vector<QStringList> tabelaCsvCriticas(const std::vector<TLinhaCriticaExportacao> &pLinhas, bool pComChave)
{
    std::vector<QStringList> tabela;
    tabela.reserve(pLinhas.size() + 1);
    QStringList cabecalho{QStringLiteral("Linha"), QStringLiteral("Campo"), QStringLiteral("Conteúdo lido"), QStringLiteral("Mensagem")};
    if (pComChave)
        cabecalho << QStringLiteral("Chave do Documento");
    tabela.push_back(cabecalho);
    for (const TLinhaCriticaExportacao &l : pLinhas) {
        QStringList linha{QString::number(l.linha), l.campo, l.ConteudoCampo, l.mensagem};
        if (pComChave)
            linha << l.chave;
        tabela.push_back(linha);
    }
    return tabela;
}

void gravaCsv(const QString &pArquivo, const std::vector<QStringList> &pLinhas)
{
    QByteArray bytes;
    for (const QStringList &linha : pLinhas) {
        for (const QString &celula : linha) {
            bytes += text::toWin1252(celula);
            // Follows each cell, the last one too, so a row ends in a semicolon before its line
            // break.
            bytes += ';';
        }
        bytes += "\r\n";
    }
    // QSaveFile writes to a temporary file and replaces the target at commit(), so a failure at
    // any of the three steps leaves an earlier CSV as it was.
    QSaveFile f(pArquivo);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(pArquivo, f.errorString()), pArquivo);
}

} // namespace tavir
