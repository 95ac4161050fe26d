// Unlocking a generated period, in one command, and the status bar's description of a period.

#include "database/datamodules/dm.h"
#include "platform/format/mask_text.h"
#include "periods/gravacao_p.h"
#include "periods/matriz_obrigatoriedade.h"
#include "periods/operacoes_movimento.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_transaction.h"

namespace tavir {

using internal::Colunas;
using internal::Gravacao;

namespace {

// Compares names without regard to case and takes the first match. A name the row lacks gives the
// same null as a stored null, so a misspelt column shows up as an absent value, not as an error.
FbValue campo(const Colunas &linha, const char *nome)
{
    for (const auto &[c, v] : linha)
        if (c.compare(QLatin1String(nome), Qt::CaseInsensitive) == 0)
            return v;
    return FbValue();
}

// Null becomes an empty string, so callers can trim and compare without testing for null first.
QString texto(const Colunas &linha, const char *nome)
{
    const FbValue v = campo(linha, nome);
    return v.isNull() ? QString() : v.toText();
}

} // namespace

// Returns false only when the period has no row; any later failure leaves as an exception. The
// commit is the last step of the try block, so it is reached only once every delete, update and
// data module call has succeeded.
bool TOperacoesMovimento::desbloquearMovimento(int pMovimento, bool pMarcarSubstituto)
{
    const std::vector<FbNamedValue> chave{{QStringLiteral("M"), pMovimento}};
    // The data module's routines do not write through Gravacao, so their tables have to be
    // announced here, just before each call. The hook is optional, and calling an empty
    // std::function would throw, hence the test.
    const auto antes = [this](const QString &tabela) {
        if (m_ambiente.AntesDeGravar)
            m_ambiente.AntesDeGravar(tabela);
    };
    try {
        // The data module's operations join this transaction: all of them are kept, or none.
        FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Connection);
        // Given the same hook, so the GERACAO and MOVIMENTO writes below announce themselves and
        // need no call to antes().
        Gravacao g(tr, m_ambiente.AntesDeGravar);
        // Everything later steps need from the row is read here, before anything changes. The left
        // join keeps a period whose taxpayer row is absent, so an empty result can only mean that
        // the period itself does not exist.
        const Colunas mov = g.linha(QStringLiteral("select m.CONTRIBUINTE, m.COMMOVIMENTO, m.OBRIGATORIEDADE, c.UF from MOVIMENTO m "
                                                   "left join CONTRIBUINTE c on (c.CONTRIBUINTE = m.CONTRIBUINTE) where m.MOVIMENTO = :M"),
                                    chave);
        // Nothing has been written or announced yet, so leaving without a commit loses nothing.
        if (mov.empty())
            return false;
        antes(QStringLiteral("T542_GIEFSTDAAT"));
        m_dm.ExcluiDadosG610(pMovimento);

        // A transmitted generation keeps the other states' generations; else all of them go.
        const qint64 transmitidas = g.valor(QStringLiteral("select count(*) as QTD from GERACAO g join TRANSMISSAO t on "
                                                           "(t.CODIGO_GERACAO = g.CODIGO_GERACAO) where g.MOVIMENTO = :M"),
                                            chave)
                                        .toInt64();
        // The count covers the period's generations of every state: with home state SP and
        // generations for SP and RJ, one transmission of either leaves RJ's row and deletes SP's.
        // It has to be taken before the delete, because the join runs through the GERACAO rows
        // being removed.
        if (transmitidas > 0)
            g.executa(QStringLiteral("GERACAO"), QStringLiteral("delete from GERACAO where MOVIMENTO = :M and UF = :UF"),
                      {{QStringLiteral("M"), pMovimento}, {QStringLiteral("UF"), texto(mov, "UF").trimmed()}});
        else
            g.executa(QStringLiteral("GERACAO"), QStringLiteral("delete from GERACAO where MOVIMENTO = :M"), chave);

        // DOCUMENTO_SUBSTITUTO joins the list only on request; otherwise the update does not name
        // it and its stored value stays.
        Colunas mudancas{{QStringLiteral("MOVIMENTO_BLOQUEADO"), QStringLiteral("N")}};
        if (pMarcarSubstituto)
            mudancas.emplace_back(QStringLiteral("DOCUMENTO_SUBSTITUTO"), QStringLiteral("1"));
        g.atualiza(QStringLiteral("MOVIMENTO"), mudancas, QStringLiteral("MOVIMENTO"), pMovimento);
        // Must follow the update: the checksum is computed from the row as stored, so stamping
        // first would record the locked state.
        internal::carimbaCheckReg(m_dm, tr, QStringLiteral("MOVIMENTO"), QStringLiteral("MOVIMENTO"), pMovimento);

        antes(QStringLiteral("T544_GIEFSTDAST"));
        m_dm.AtualizarDadosG620(pMovimento);
        antes(QStringLiteral("T101_IDENTIFICACAO"));
        const QString obrigatoriedade = texto(mov, "OBRIGATORIEDADE").trimmed();
        // front() may not be called on an empty string, so a blank obligation is passed on as a
        // null QChar.
        m_dm.AtualizarIND_GEF(pMovimento, texto(mov, "COMMOVIMENTO"), obrigatoriedade.isEmpty() ? QChar() : obrigatoriedade.front());
        antes(QStringLiteral("PERFIL"));
        m_dm.AtualizarPerfilIndicadorSTDA(pMovimento);
        m_dm.AtualizarPerfilIndicadorSTDASemMov();
        antes(QStringLiteral("CONTRIBUINTE"));
        // The register reads the taxpayer anew, so that the CPF it clears is the stored one.
        m_dm.cdsContribuinte.Close();
        m_dm.update_CPF_TAVIR(pMovimento, campo(mov, "CONTRIBUINTE").toInt(), false);
        tr.commit();
    } catch (...) {
        // Unwinding has already destroyed the transaction when this handler runs, so the refresh
        // happens outside it. The datasets may have been read during the abandoned work and are
        // closed so that they load again; cdsContribuinte is included because it was closed, and
        // may have been reopened, inside the try.
        for (TClientDataSet *cds : {&m_dm.cdsContribuinte, &m_dm.cdsGerM, &m_dm.cdsAssM, &m_dm.cdsTraM})
            cds->Close();
        atualizaDatasets();
        throw;
    }
    // Done after the commit, so that reopening these datasets shows the generations that really
    // remain.
    for (TClientDataSet *cds : {&m_dm.cdsGerM, &m_dm.cdsAssM, &m_dm.cdsTraM})
        cds->Close();
    atualizaDatasets();
    // The open period's snapshot reads its lock anew; the next generation builds block 0 again.
    if (TContextoAplicacao *ctx = m_dm.ContextoAplicacao(); ctx && ctx->DadosMovimento().Movimento == pMovimento)
        ctx->DadosMovimento().atualizaDados(pMovimento);
    // Runs whichever period is open; only the snapshot above depends on pMovimento being the
    // current one.
    marcaBloco0();
    // The ribbon and the period list's buttons follow the period's new state.
    m_dm.avisaMudancaMovimentoAberto();
    return true;
}

// Builds one line of " - " separated parts. Apart from the CPF/CNPJ part, a missing value keeps
// its label with nothing after it, so the order of the parts is fixed.
QString TOperacoesMovimento::descricaoMovimento(int pMovimento)
{
    FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous);
    Gravacao g(tr, {});
    // The inner join means a period without its T101_IDENTIFICACAO row is treated like one that
    // does not exist: the description is empty.
    const Colunas l = g.linha(QStringLiteral("select i.T101_NOME_EMPR, i.T101_CPF, i.T101_CNPJ, i.T101_IE, i.T101_UF, m.PERIODO_FISCAL, "
                                             "m.OBRIGATORIEDADE, m.DOCUMENTO_SUBSTITUTO, m.COMMOVIMENTO from MOVIMENTO m join "
                                             "T101_IDENTIFICACAO i on (i.T000_MOVIMENTO = m.MOVIMENTO) where m.MOVIMENTO = :M"),
                              {{QStringLiteral("M"), pMovimento}});
    // The row is already held in l, so the formatting below needs no open transaction.
    tr.commit();
    if (l.empty())
        return {};
    // The length alone picks the picture: "12345678901" becomes "123.456.789-01" and
    // "12345678000199" becomes "12.345.678/0001-99". Any other length is shown as stored.
    const auto cpfCnpj = [](const QString &v) {
        return v.size() == 11 ? QStringLiteral("%1.%2.%3-%4").arg(v.mid(0, 3), v.mid(3, 3), v.mid(6, 3), v.mid(9, 2))
               : v.size() == 14
                   ? QStringLiteral("%1.%2.%3/%4-%5").arg(v.mid(0, 2), v.mid(2, 3), v.mid(5, 3), v.mid(8, 4), v.mid(12, 2))
                   : v;
    };
    QString s = texto(l, "T101_NOME_EMPR");
    const QString cpf = texto(l, "T101_CPF").trimmed(), cnpj = texto(l, "T101_CNPJ").trimmed();
    // A CPF takes precedence when both are filled; with neither, no label is added.
    if (!cpf.isEmpty())
        s += QStringLiteral(" - CPF: ") + cpfCnpj(cpf);
    else if (!cnpj.isEmpty())
        s += QStringLiteral(" - CNPJ: ") + cpfCnpj(cnpj);
    const QString ie = texto(l, "T101_IE");
    // Each state's registration as forms and reports show it, not cut into the home state's picture.
    s += QStringLiteral(" - IE: ") + format::inscricaoEstadualExibida(texto(l, "T101_UF"), ie);
    s += QStringLiteral(" - UF Origem: ") + texto(l, "T101_UF");
    const QString periodo = texto(l, "PERIODO_FISCAL");
    // The month comes first: "032024" gives "03/2024". mid() past the end yields an empty string,
    // so a short value does not fail.
    s += QStringLiteral(" - Período: ") + periodo.mid(0, 2) + QLatin1Char('/') + periodo.mid(2, 4);
    // Every obligation of the matrix has its description, not only DeSTDA's.
    const QString obrigatoriedade = texto(l, "OBRIGATORIEDADE").trimmed();
    s += QStringLiteral(" - ");
    // An empty string must not reach the conversion, which answers ovICMS for whatever it does not
    // recognise and would describe a blank obligation as ICMS.
    if (!obrigatoriedade.isEmpty())
        s += TMatrizObrigatoriedade::Descricao(TMatrizObrigatoriedade::ConverteStringToObrigatoriedade(obrigatoriedade));
    const QString finalidade = texto(l, "DOCUMENTO_SUBSTITUTO").trimmed();
    s += QStringLiteral(" - Finalidade: ")
         + (finalidade == QLatin1String("0")   ? QStringLiteral("Original")
            : finalidade == QLatin1String("1") ? QStringLiteral("Substituto")
                                               : QString());
    // Despite the column's name, "0" is the code for a period with data and "1" for one without.
    const QString conteudo = texto(l, "COMMOVIMENTO").trimmed();
    s += QStringLiteral(" - Conteúdo: ")
         + (conteudo == QLatin1String("0")   ? QStringLiteral("Com dados informados")
            : conteudo == QLatin1String("1") ? QStringLiteral("Sem dados informados")
                                             : QString());
    return s;
}

} // namespace tavir
