/*
 * Provides what the sheets of the monthly form share: heading, footer, bar code data, amount texts
 * and the check for amounts too large to print. Each sheet owns one footer object, set up in the
 * constructor and filled further by GeracaoCdgBarra and defineComplemento. The symbol is produced
 * from that footer only when the report asks for it, so those calls must come before rendering.
 * The limit check reports through the run object, so a large amount in one sheet can be acted on
 * outside it.
 */
#include "reports/apuracao/sub_relatorio_giam.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/field.h"
#include "platform/format/mask_text.h"
#include "platform/format/money.h"
#include "reports/books/gerador_cod_barras.h"
#include "reports/books/visao_linhas.h"
#include "util/text_routines.h"

#include <QLoggingCategory>

namespace tavir {

namespace sub_relatorio_giam {
// Category for the warnings written by registraDescarte.
Q_LOGGING_CATEGORY(lcGiam, TAVIR_LOG_CATEGORY)

} // namespace sub_relatorio_giam
using namespace sub_relatorio_giam;
using namespace giam;

const QString TSubRelatorioGiam::kValoresDivididos = QStringLiteral("Valores divididos por mil");

// The outputs are cleared first, so a period without an identification row yields three empty
// texts. Otherwise the row with the lowest T001_SEQUENCIAL wins, and CNPJ and IE come back already
// masked for printing.
void PegaDadosIdentificacao(TDM &pDM, QString &Nome, QString &CNPJ, QString &IE)
{
    Nome.clear();
    CNPJ.clear();
    IE.clear();
    bool primeira = true;
    trabalho::TComando(pDM.sqlCon)
        .linhas(QStringLiteral("select T101_NOME_EMPR, T101_CNPJ, T101_IE from T101_IDENTIFICACAO where T000_MOVIMENTO = :M "
                               "order by T001_SEQUENCIAL"),
                {{"M", FbValue(pDM.MovimentoAberto())}}, [&](const TDataSet &ds) {
                    if (!primeira)
                        return;
                    primeira = false;
                    Nome = ds.FieldByName(QStringLiteral("T101_NOME_EMPR")).AsString();
                    CNPJ = format::formatMaskText(u"99.999.999/9999-99;0; ", ds.FieldByName(QStringLiteral("T101_CNPJ")).AsString());
                    IE = format::formatMaskText(u"9999999-99;0; ", ds.FieldByName(QStringLiteral("T101_IE")).AsString());
                });
}

TSubRelatorioGiam::TSubRelatorioGiam(TDM &pDM, TExecucaoGiam &pExecucao, QString pFolha)
    : m_dm(pDM), m_execucao(pExecucao), m_rodape(std::make_unique<TRodapeRelatorio>()), m_folha(std::move(pFolha))
{
    m_rodape->Limpar();
    m_rodape->setObrigatoriedade(QStringLiteral("E"));
    m_rodape->ProcessarDadosFixosRodape(m_dm);
    m_rodape->setCodBarraFicticio(false);
}

// Defined here, where the footer's type is complete, as unique_ptr needs in order to delete it.
TSubRelatorioGiam::~TSubRelatorioGiam() = default;

// Asks the data module on each call and keeps no copy, so a change of the open period shows in the
// next query.
int TSubRelatorioGiam::movimento() const { return m_dm.MovimentoAberto(); }

// Converts to cents first, so floating amounts meet the same limit as the others.
qint64 TSubRelatorioGiam::VerificaFloat(long double pValor) { return VerificaCentavos(format::centavosCortados(pValor)); }

// Returns the amount unchanged, so it can wrap an assignment. The flag is only ever raised here,
// the limit itself still passes, and negative amounts never raise it.
qint64 TSubRelatorioGiam::VerificaCentavos(qint64 pCentavos)
{
    if (pCentavos > kLimiteCentavos)
        m_execucao.FlagDividirGIAM = true;
    return pCentavos;
}

// Only the name is shortened, to 25 characters, which keeps both numbers on the line.
QString TSubRelatorioGiam::textoIdentificacao(const QString &pNome, const QString &pCNPJ, const QString &pIE)
{
    return pNome.left(25) + QStringLiteral(" - CNPJ:") + pCNPJ + QStringLiteral(" - IE:") + pIE;
}

// Writes an amount with no thousands separator and no trailing zeros: 123400 gives "1234", 123450
// gives "1234,5" and 5 gives "0,05".
QString TSubRelatorioGiam::textoValor(qint64 pCentavos)
{
    const bool negativo = pCentavos < 0;
    // Adding 1 before negating keeps the lowest qint64 from overflowing, and the 1 is put back as
    // unsigned: -150 becomes 149 + 1 = 150.
    const quint64 a = negativo ? quint64(-(pCentavos + 1)) + 1 : quint64(pCentavos);
    QString t = QString::number(a / 100);
    const int c = int(a % 100);
    if (c != 0) {
        t += QLatin1Char(',');
        // The tens digit is written even when it is zero, so that 5 cents do not read as 50.
        t += QLatin1Char(char('0' + c / 10));
        if (c % 10 != 0)
            t += QLatin1Char(char('0' + c % 10));
    }
    return negativo ? QLatin1Char('-') + t : t;
}

QString TSubRelatorioGiam::formataValor(qint64 pCentavos) { return format::formatCentavos(u"###,###,##0.00", pCentavos); }

// Has to run before the heading is drawn, which prints qrlIdContrib as it stands.
void TSubRelatorioGiam::defineIdentificacao()
{
    QString nome, cnpj, ie;
    PegaDadosIdentificacao(m_dm, nome, cnpj, ie);
    qrlIdContrib = textoIdentificacao(nome, cnpj, ie);
}

// Runs its own query because the bar code takes the stored, unmasked numbers. The appended values
// are positional: IE, CNPJ, name.
void TSubRelatorioGiam::GeracaoCdgBarra()
{
    TLinhasMemoria ident;
    bool primeira = true;
    trabalho::TComando(m_dm.sqlCon)
        .linhas(QStringLiteral("select T101_IE, T101_CNPJ, T101_NOME_EMPR from T101_IDENTIFICACAO where T000_MOVIMENTO = :M "
                               "order by T001_SEQUENCIAL"),
                {{"M", FbValue(movimento())}}, [&](const TDataSet &ds) {
                    if (!primeira)
                        return;
                    primeira = false;
                    ident.Append({ds.FieldByName(QStringLiteral("T101_IE")).AsString(), ds.FieldByName(QStringLiteral("T101_CNPJ")).AsString(),
                                  ds.FieldByName(QStringLiteral("T101_NOME_EMPR")).AsString()});
                });
    // Cleared so that a repeated call does not add to the records of the previous one.
    m_rodape->cdsCodBarDados().Clear();
    TGeradorCodBarras g;
    g.GeraCodigoDeBarrasRelGiam(28, ident, *m_rodape);
}

// Keeps the full text in the sheet, while the footer gets it filtered by somenteAlfanumericos.
void TSubRelatorioGiam::defineComplemento(const QString &pTexto)
{
    m_textoCodigoBarras = pTexto;
    m_rodape->setComplemento(somenteAlfanumericos(pTexto));
}

void TSubRelatorioGiam::atribuiSimbolo(TRelatorio &pRelatorio) const
{
    pRelatorio.CaixaSimbolo = QSizeF(kLarguraSimbolo, kAlturaSimbolo);
    // The callback holds a plain pointer to the footer owned by this sheet, so the report must not
    // ask for its symbol once the sheet is gone.
    const TRodapeRelatorio *r = m_rodape.get();
    pRelatorio.Simbolo = [r](int) {
        const std::optional<QString> s = r->ProcessaCodigoBarra(1);
        // No symbol text gives an empty array. Characters outside Latin-1 would be lost in this
        // conversion.
        return s ? s->toLatin1() : QByteArray();
    };
}

void TSubRelatorioGiam::registraDescarte(const QString &pTexto)
{
    m_descartes.append(pTexto);
    // Passed through "%s" so that a percent sign in the text is not read as a format.
    qCWarning(lcGiam, "%s", qPrintable(pTexto));
}

void TSubRelatorioGiam::desenhaCabecalho(TDesenhoBanda &d, double y, double pAltura) const
{
    const TRodapeRelatorio &r = *m_rodape;
    const double w = d.largura();
    d.retangulo(0, y, w, pAltura, 2);
    d.retangulo(2, y + 2, 16, 16);
    d.texto(21, y + 2, 90, 4, QStringLiteral("ESTADO DE DRAVONIA"), Qt::AlignLeft | Qt::AlignVCenter, kTexto, kUmaLinha);
    d.texto(21, y + 6, 90, 4, QStringLiteral("VESMARQUE"), Qt::AlignLeft | Qt::AlignVCenter, kTexto, kUmaLinha);
    d.texto(21, y + 10, 90, 4, QStringLiteral("INFORMAÇÕES ECONÔMICO-FISCAIS"), Qt::AlignLeft | Qt::AlignVCenter, kNegrito, kUmaLinha);
    // Starts at y + 15, just where the five small lines on the right end (1 + 5 * 2.8 = 15), so
    // the full-width text does not run into them.
    d.texto(21, y + 15, w - 23, 4, qrlIdContrib, Qt::AlignLeft | Qt::AlignVCenter, kNegrito, kUmaLinha);
    const QString *linhas[] = {&r.Linha01(), &r.Linha02(), &r.Linha03(), &r.Linha04(), &r.Linha05()};
    for (int i = 0; i < 5; ++i)
        d.texto(w - 72, y + 1 + i * 2.8, 70, 2.8, *linhas[i], Qt::AlignRight | Qt::AlignVCenter, TFonte{TFace::Fixa, 5, false}, kUmaLinha);
}

void TSubRelatorioGiam::desenhaRodape(TDesenhoBanda &d, double y) const
{
    const TRodapeRelatorio &r = *m_rodape;
    const double w = d.largura();
    d.retangulo(0, y, w, kAlturaRodape, 2);
    d.texto(2, y + 1, 60, 4, qrlValoresExpr, Qt::AlignLeft | Qt::AlignVCenter, kAviso, TEstiloTexto{false, false, 0});
    const auto campo = [&](double yy, const QString &rotulo, const QString &valor) {
        d.texto(2, y + yy, 20, 4, rotulo, Qt::AlignLeft | Qt::AlignVCenter, kTexto, kUmaLinha);
        d.texto(22, y + yy, 40, 4, valor, Qt::AlignLeft | Qt::AlignVCenter, kNegrito, kUmaLinha);
    };
    campo(6, QStringLiteral("EXERCÍCIO:"), r.Exercicio());
    campo(11, QStringLiteral("PERÍODO  :"), r.Periodo());
    campo(16, QStringLiteral("GUIA     :"), r.Livro());
    campo(21, QStringLiteral("FOLHA    :"), m_folha);
    // The symbol box is set against the right edge with a 2 mm gap. The notice and the hash below
    // use the same left edge.
    const double xs = w - kLarguraSimbolo - 2;
    if (r.ShowbcodRelatorio() || r.ShowqimPDF())
        d.simbolo(xs, y + 3, kLarguraSimbolo, kAlturaSimbolo);
    // Uses the same box as the symbol, so when both conditions hold the notice is drawn over it.
    if (r.ShowDocSemValorFiscal())
        d.texto(xs, y + 3, kLarguraSimbolo, kAlturaSimbolo, r.DocSemValorFiscal(), Qt::AlignCenter, kAviso);
    d.texto(xs, y + 21, kLarguraSimbolo, 4, r.Hash(), Qt::AlignLeft | Qt::AlignVCenter, kNegrito, kUmaLinha);
}

} // namespace tavir
