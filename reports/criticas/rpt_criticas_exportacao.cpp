/*
 * Prints the critiques of an export in the same page layout as TrptCriticas, but from rows kept in
 * m_linhas instead of a dataset. The rows come in through carrega, while the connection and the
 * header values are members to be set before Executa. Executa first looks up the taxpayer in the
 * database and then opens the window. The painters read all these members when a page is drawn.
 */
#include "reports/criticas/rpt_criticas_exportacao.h"

#include "media/recibo_capsula.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "reports/criticas/rpt_criticas.h"

#include <QAction>

#include <algorithm>

namespace tavir {

namespace {

struct ColunaExportacao
{
    const char *titulo;
    // Pointer to the row member printed in this column, so one loop can draw all columns without
    // naming the fields.
    QString TLinhaRelatorioCriticasExportacao::*campo;
    double largura;
};
// The widths repeat those of kColunas in the other report, 277 mm in total, so the two lists look
// alike; change both together.
const ColunaExportacao kColunasExportacao[] = {
    {"REGISTRO", &TLinhaRelatorioCriticasExportacao::Registros, 20},
    {"LINHA", &TLinhaRelatorioCriticasExportacao::Linha, 18},
    {"CAMPO", &TLinhaRelatorioCriticasExportacao::Campo, 40},
    {"CONTEÚDO LIDO", &TLinhaRelatorioCriticasExportacao::Conteudo, 55},
    {"MENSAGEM", &TLinhaRelatorioCriticasExportacao::Mensagem, 144},
};

} // namespace

TrptCriticasExportacao::TrptCriticasExportacao(QWidget *pPai) : TfrmGenRelatorioQR(pPai)
{
    setWindowTitle(QStringLiteral("Críticas da Exportação"));
    qrpRelatorio.Titulo = QStringLiteral("Críticas da Exportação");
    qrcRelatorio.Titulo = qrpRelatorio.Titulo;
    qrpRelatorio.Orientacao = QPageLayout::Landscape;
    montaRelatorio();
}

std::function<void(TrptCriticasExportacao &)> &TrptCriticasExportacao::Executa()
{
    // The header query is part of the replaceable function, so a replacement runs neither the
    // query nor the window unless it calls them itself.
    static std::function<void(TrptCriticasExportacao &)> f = [](TrptCriticasExportacao &r) {
        r.preparaCabecalho();
        r.exec();
    };
    return f;
}

void TrptCriticasExportacao::carrega(std::vector<TLinhaRelatorioCriticasExportacao> pLinhas)
{
    // By line number: a text order would put line 10 before line 9.
    std::stable_sort(pLinhas.begin(), pLinhas.end(),
                     [](const auto &a, const auto &b) { return a.Linha.toLongLong() < b.Linha.toLongLong(); });
    m_linhas = std::move(pLinhas);
    // Must follow every change of m_linhas, as it decides how many detail rows are drawn.
    qrpRelatorio.QuantidadeLinhas = int(m_linhas.size());
}

QString TrptCriticasExportacao::textoPeriodo() const
{
    // An invalid date converts to an empty text, leaving its place in the sentence blank.
    return QStringLiteral("PERÍODO: ") + DtIni.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" a ") +
           DtFin.toString(QStringLiteral("dd/MM/yyyy"));
}

// The mask groups 14 digits as 2, 3, 3, 4 and 2.
QString TrptCriticasExportacao::textoCnpj() const { return aplicaMascaraExibicao(CnpjMf, QStringLiteral("99.999.999/9999-99;0; ")); }

void TrptCriticasExportacao::preparaCabecalho()
{
    // Without a connection or with a negative Movimento, Razao and IE stay as the caller set them;
    // 0 is still looked up.
    if (!fConexao || Movimento < 0)
        return;
    // The query has its own transaction, which ends before the window opens. An exception here
    // reaches the caller of Executa, and the window is not shown.
    FbTransaction tr(*fConexao, FbTransaction::Scope::Autonomous);
    FbStatement q(tr, QStringLiteral("Select c.NOME_EMPR, c.IE \r\nfrom CONTRIBUINTE c\r\nInner Join MOVIMENTO m on\r\n"
                                     "(m.CONTRIBUINTE  = c.CONTRIBUINTE)\r\nwhere m.MOVIMENTO = :Movimento"));
    q.setParameter(QStringLiteral("Movimento"), Movimento);
    FbResultSet rs = q.openCursor(tr);
    // At most the first row is used; when none is found the earlier values remain.
    if (rs.next()) {
        Razao = rs.asText(0);
        IE = rs.asText(1);
    }
    // The cursor is closed before its transaction is committed.
    rs.close();
    tr.commit();
}

void TrptCriticasExportacao::montaRelatorio()
{
    qrpRelatorio.CabecalhoPagina.Altura = 38;
    // The boxes and rules match TrptCriticas, but the title is fixed, and the period and the tax
    // number are formatted at each drawing.
    qrpRelatorio.CabecalhoPagina.Desenha = [this](TDesenhoBanda &d, int) {
        const double w = d.largura();
        d.retangulo(0, 0, w, 30);
        d.texto(2, 1, 120, 6, TituloModulo, Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(10, true));
        d.texto(w / 2 - 60, 1, 120, 6, QStringLiteral("RELATÓRIO DE CRÍTICAS"), Qt::AlignCenter, fonteCriticas(11, true));
        d.texto(w - 62, 1, 60, 6, QStringLiteral("{pagina}/{paginas}"), Qt::AlignRight | Qt::AlignVCenter, fonteCriticas(8));
        d.texto(2, 8, 22, 5, QStringLiteral("ARQUIVO:"), Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8, true));
        d.texto(24, 8, w - 26, 5, Arquivo, Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8));
        d.texto(2, 14, 30, 5, QStringLiteral("CONTRIBUINTE:"), Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8, true));
        d.texto(32, 14, 140, 5, Razao, Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8));
        d.texto(2, 19, 20, 5, QStringLiteral("CNPJ/MF:"), Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8, true));
        d.texto(22, 19, 60, 5, textoCnpj(), Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8));
        d.texto(142, 19, 24, 5, QStringLiteral("INSCRIÇÃO:"), Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8, true));
        d.texto(166, 19, 60, 5, IE, Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8));
        d.texto(2, 24, 120, 5, textoPeriodo(), Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8, true));
        d.texto(w - 92, 24, 18, 5, QStringLiteral("VERSÃO:"), Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8, true));
        d.texto(w - 74, 24, 72, 5, linhaVersaoCriticas(VersaoRegras), Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8));
        double x = 0;
        for (const ColunaExportacao &c : kColunasExportacao) {
            d.texto(x + 1, 32, c.largura - 2, 5, QString::fromUtf8(c.titulo), Qt::AlignLeft | Qt::AlignVCenter, fonteCriticas(8, true));
            x += c.largura;
        }
        d.linha(0, 37.5, w, 37.5);
    };
    qrpRelatorio.Detalhe.Altura = 9;
    qrpRelatorio.Detalhe.Desenha = [this](TDesenhoBanda &d, int pLinha) {
        // A row number outside the list draws nothing instead of reading past the vector.
        if (pLinha < 0 || pLinha >= int(m_linhas.size()))
            return;
        const TLinhaRelatorioCriticasExportacao &l = m_linhas[std::size_t(pLinha)];
        double x = 0;
        for (const ColunaExportacao &c : kColunasExportacao) {
            // Reads the member chosen by the column from the current row.
            d.texto(x + 1, 0.5, c.largura - 2, 8, l.*c.campo, Qt::AlignLeft | Qt::AlignTop, fonteCriticas(7));
            x += c.largura;
        }
    };
}

} // namespace tavir
