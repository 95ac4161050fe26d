// Which ribbon controls a period's state enables, and the captions of the open/close buttons.

#include "periods/menu_movimento.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "platform/errors/errors.h"
#include "periods/gravacao_p.h"
#include "platform/firebird/fb_attachment.h"

#include <initializer_list>

namespace tavir {

// Turns what is known of the current period into the state of the ribbon, in two steps.
// fatosMenuMovimento does the reading: it asks the data module, the database and the search module
// and fills a TFatosMenuMovimento. AtualizarMenuPeloMovimento then works from those facts alone
// and writes entries into Botoes by control name, first the enabling and then, for a few buttons,
// the texts. With no period open the facts keep their defaults, and the same rules then yield the
// ribbon of a closed program.
TEstadoMenuMovimento AtualizarMenuPeloMovimento(const TFatosMenuMovimento &f)
{
    TEstadoMenuMovimento e;
    const bool aberto = f.MovAberto;
    const bool bloqueado = f.Bloqueado;
    const QString obrig = f.Obrigatoriedade.trimmed();
    // Obligation E cannot be transmitted, nor can D when POSSUI_INFO_GIAM is "N": D with "S" gives
    // true, D with "N" gives false. An empty obligation gives true, so the transmit buttons below
    // also test aberto.
    e.podeTransmitir = !(obrig == QLatin1String("E") || (obrig == QLatin1String("D") && f.PossuiInfoGiam == QLatin1String("N")));
    // Sets Enabled alone and creates the entry when the name is new; the texts of an entry are
    // left as they are.
    const auto define = [&e](std::initializer_list<const char *> nomes, bool habilitado) {
        for (const char *n : nomes)
            e.Botoes[QLatin1String(n)].Enabled = habilitado;
    };
    define({"btnAdicionarArquivo", "btnIdentificacao", "btnTabelasProprias", "btnEscrituracao", "btnSaidaPrestacao", "btnApuracaoICMS",
            "btnApuracaoIPI", "btnSaidasPrestacoes", "btnSTDA", "btnResultadosPeriodo", "btnInformacoesEconomicoFiscais",
            "btnRegistrosControle", "btnObservacoes", "btnRegistrosContabeis", "btnInformacoesComplementares", "btnLivrosMapasGuias",
            "btnGuias", "btnExportar"},
           aberto);
    define({"btnAtualizarTabelas", "btnCarregarArqDoc", "btnCarregarArqDocProd"}, aberto && !bloqueado);
    define({"btnNovaEscrituracao", "btnImportarArquivos", "btnImportarArquivo", "btnLerArquivoZET", "btnCopia", "btnMigracao"}, !aberto);
    // botao() would report these as disabled anyway, but being listed they are also found by a
    // caller that walks Botoes.
    define({"btnImpressos", "btnTabelasOutrosOrgaos", "btnTabelas", "btnRelatorio", "btnCriticasPreenchimento", "actAcoes_Validar"}, false);
    define({"actAcoes_Assinar"}, aberto && !bloqueado);
    // N, M, O and K count whether or not a period is open; P counts only with aberto.
    const bool livroControle = obrig == QLatin1String("N") || obrig == QLatin1String("M") || obrig == QLatin1String("O")
                               || obrig == QLatin1String("K") || (obrig == QLatin1String("P") && aberto);
    // There is no test of aberto here: with no period open, Bloqueado is false and the obligation
    // empty, so the button is enabled.
    define({"btnCarregarArqTXT"}, !bloqueado && !livroControle);
    define({"btnRecibo"}, aberto && f.Transmitido);
    define({"btnReciboAssinatura"}, aberto && (f.Transmitido || f.Gerado));
    define({"btnTransmitir"}, aberto && bloqueado && e.podeTransmitir);
    define({"btnGerarRUX"}, aberto && bloqueado && e.podeTransmitir && f.TransmiteRUX && f.MovimentoDaUFOrigem);
    define({"btnGerarGNRE"}, aberto && bloqueado && f.GnrePermitida);
    // A button left off by states whose guides are issued elsewhere says so.
    {
        QString hint = QStringLiteral("Gerar GNRE");
        if (aberto && !f.GnrePermitida && !f.UfsGuiaNoPortal.isEmpty()) {
            QString lista = f.UfsGuiaNoPortal.last();
            // The last state is joined with " e " and those before it with commas: A, B, C reads
            // "A, B e C", and a single state stands alone.
            if (f.UfsGuiaNoPortal.size() > 1)
                lista = QStringList(f.UfsGuiaNoPortal.mid(0, f.UfsGuiaNoPortal.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" e ")
                        + lista;
            hint = QStringLiteral("As guias de %1 não são geradas pelo TAVIR: emita-as no portal da Secretaria da Fazenda do Estado.")
                       .arg(lista);
        }
        e.Botoes[QStringLiteral("btnGerarGNRE")].Hint = hint;
    }
    define({"btninserirghcms"}, aberto && f.SelecionadoAssinado && f.SelecionadoPossuiInfoGiam != QLatin1String("S"));
    define({"btnCalculosAutomaticos"}, aberto && !bloqueado);

    // The open/close buttons are always enabled; their texts follow the state.
    for (const char *n : {"btnAbrirFecharArquivo", "btnAbrirMovimento"}) {
        // The reference points into the hash, so nothing may be inserted into Botoes while b is in
        // use.
        TEstadoBotao &b = e.Botoes[QLatin1String(n)];
        b.Enabled = true;
        b.Caption = aberto ? QStringLiteral("&Fechar Documento") : (QLatin1String(n) == QLatin1String("btnAbrirMovimento")
                                                                        ? QStringLiteral("&Abrir")
                                                                        : QStringLiteral("&Abrir Documento"));
        b.Hint = aberto ? QStringLiteral("Fechar documento") : QStringLiteral("Abrir documento");
        b.LargeImageIndex = aberto ? 2 : 0;
    }
    if (aberto)
        e.Botoes[QStringLiteral("btnAdicionarArquivo")].Hint = QStringLiteral("TXT/Prumo/NF-e/CT-e");
    else
        e.Botoes[QStringLiteral("btnImportarArquivos")].Hint = QStringLiteral("importar TXT/importar Prumo");
    return e;
}

TFatosMenuMovimento fatosMenuMovimento(TDM &pDM, bool pMovAberto)
{
    TFatosMenuMovimento f;
    const TContextoAplicacao *ctx = pDM.ContextoAplicacao();
    const int m = pDM.MovimentoAberto();
    // Both are needed: the caller's word that a period is open and a key above zero in the data
    // module.
    f.MovAberto = pMovAberto && m > 0;
    f.Bloqueado = f.MovAberto && ctx && ctx->DadosMovimento().MovimentoBloqueado;
    if (!f.MovAberto)
        return f;
    {
        FbTransaction tr(pDM.sqlCon.attachment(), FbTransaction::Scope::Autonomous);
        internal::Gravacao g(tr, {});
        // The columns are read by position below, so their order in the select matters. The left
        // join keeps the period's row when its taxpayer is not found.
        const internal::Colunas linha = g.linha(QStringLiteral("select m.OBRIGATORIEDADE, m.POSSUI_INFO_GIAM, c.UF from MOVIMENTO m "
                                                               "left join CONTRIBUINTE c on (c.CONTRIBUINTE = m.CONTRIBUINTE) "
                                                               "where m.MOVIMENTO = :M"),
                                                {{QStringLiteral("M"), m}});
        if (!linha.empty()) {
            f.Obrigatoriedade = linha[0].second.toText().trimmed();
            f.PossuiInfoGiam = linha[1].second.toText().trimmed();
            f.Gerado = g.existe(QStringLiteral("select CODIGO_GERACAO from GERACAO where MOVIMENTO = :M and UF = :U "
                                               "and DATAHORA_GERACAO is not null"),
                                {{QStringLiteral("M"), m}, {QStringLiteral("U"), linha[2].second.toText().trimmed()}});
        }
        tr.commit();
    }
    f.Transmitido = pDM.VerificarDadosTransmissao();
    f.TransmiteRUX = pDM.TemTransmViaWS(QStringLiteral("T"));
    // The GNRE guides' entry: states of the period to which a guide can go.
    try {
        // A TavirError from the search module turns the GNRE button off and leaves the rest of the
        // ribbon usable; other exceptions go on to the caller.
        f.GnrePermitida = DMConsultasPesquisa && DMConsultasPesquisa->HabilitaGerarGNRE();
        if (DMConsultasPesquisa)
            f.UfsGuiaNoPortal = DMConsultasPesquisa->UFsSubstitutasSemGuia();
    } catch (const TavirError &) {
        f.GnrePermitida = false;
    }
    return f;
}

} // namespace tavir
