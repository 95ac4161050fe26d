/*
 * Prints the opening and closing terms of a legal book, one landscape page each. The constructor
 * reads the open period's taxpayer and accountant, fills the footer and hooks two callbacks to the
 * report: one paints the page, the other hands over the symbol's payload. The book then fills the
 * public labels, and TitleBand1BeforePrint must run after that and before rendering, since it
 * resolves the names, line positions and payload that the callbacks use. The footer object links
 * the steps: the payload writers put their result in it, and the symbol callback takes it from
 * there. The two derived classes supply the statement and the payload writer.
 */
#include "reports/books/termo_livro_fiscal.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/format/date_time.h"
#include "platform/format/mask_text.h"
#include "reports/books/base_livro.h"
#include "reports/books/gerador_cod_barras.h"
#include "reports/books/visao_linhas.h"
#include "util/text_routines.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace tavir {

namespace {

//! The symbol's width in the term's footer: it stops before the authentication lines.
constexpr double kLarguraSimboloTermo = 510;

const TFonte kCorpo{TFace::Proporcional, 10, false};
const TFonte kNegrito{TFace::Proporcional, 10, true};
const TFonte kRodape{TFace::Proporcional, 8, false};

// The emblem at the head of both terms: a shield of our own, drawn once.
const QImage &brasao()
{
    // The lambda runs on the first call only; later calls return the same image, so the reference
    // stays valid for the rest of the run.
    static const QImage img = [] {
        QImage i(160, 170, QImage::Format_RGB32);
        // A new QImage holds undefined pixels, so the white ground has to be laid before painting.
        i.fill(Qt::white);
        QPainter p(&i);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath escudo;
        escudo.moveTo(12, 12);
        escudo.lineTo(148, 12);
        escudo.lineTo(148, 92);
        // The two curves meet at (80, 162), the shield's tip, each pulled outwards by a control
        // point at the lower corner.
        escudo.quadTo(148, 148, 80, 162);
        escudo.quadTo(12, 148, 12, 92);
        escudo.closeSubpath();
        p.setPen(QPen(Qt::black, 4));
        p.drawPath(escudo);
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(80, 12, 80, 160);
        p.drawLine(12, 72, 148, 72);
        // The brush comes after the outline and the dividing lines: set earlier, it would make
        // drawPath fill the whole shield black.
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(46, 42), 14, 14);
        const QPointF triangulo[] = {{114, 26}, {128, 58}, {100, 58}};
        p.drawPolygon(triangulo, 3);
        return i;
    }();
    return img;
}

QString semBrancos(const QString &s) { return tiraEspacos(s); }

} // namespace

QString TTermoLivroFiscal::formataInscricao(const QString &pIE)
{
    // Seven digits, a hyphen and two digits: 123456789 prints as 1234567-89. The backslash marks
    // the hyphen as a literal and is doubled for C++.
    return format::formatMaskText(u"!9999999\\-99;0;", pIE);
}

// Eleven digits in groups of three, three, three and two: 12345678901 prints as 123.456.789-01.
QString TTermoLivroFiscal::formataCpf(const QString &pCpf) { return format::formatMaskText(u"!000\\.000\\.000\\-00;0;", pCpf); }

// Both pointers may be null: without pDM the identification stays empty and the footer is only
// cleared, and without pCombos the municipality and state names stay blank. The document number
// and the decision to show the signer are settled here and not revisited before printing.
TTermoLivroFiscal::TTermoLivroFiscal(TDM *pDM, TDMCombos *pCombos, bool pAbertura)
    : m_dm(pDM), m_combos(pCombos), m_abertura(pAbertura), m_rodape(std::make_unique<TRodapeRelatorio>())
{
    qrpRelatorio.Titulo = pAbertura ? QStringLiteral("Termo de Abertura") : QStringLiteral("Termo de Encerramento");
    qrpRelatorio.Orientacao = QPageLayout::Landscape;
    qrpRelatorio.Unidade = TUnidade::Pixel;
    qrpRelatorio.MargensMm = QMarginsF(10, 10, 10, 10);
    // The same 510 by 62 box is drawn in desenha; the width is a shared constant but the height is
    // written in both places, so change them together.
    qrpRelatorio.CaixaSimbolo = QSizeF(kLarguraSimboloTermo, 62);
    // Top of the first authentication line, 4 pixels under the footer's y0 in desenha (615 or
    // 585). The closing term sits 30 pixels higher throughout.
    const int base = pAbertura ? 619 : 589;
    for (int i = 0; i < 5; ++i)
        m_topoLinhas[i] = base + 16 * i;

    // Identification and accountant of the open period.
    if (m_dm) {
        const int movimento = m_dm->ContextoAplicacao()->DadosMovimento().Movimento;
        trabalho::TComando cmd(m_dm->sqlCon);
        cmd.linhas(QStringLiteral(" SELECT I.T101_NOME_EMPR, I.T101_NUM, I.T101_COMPL, I.T101_IE, I.T101_CNPJ, I.T101_CPF, I.T101_NIRE, "
                                  "I.T101_END, I.T101_BAIRRO, T101_COD_MUN, I.T101_UF, I.T101_NOME_RESP, I.T101_CPF_RESP  FROM "
                                  "T101_IDENTIFICACAO AS I  WHERE I.T000_MOVIMENTO = :MOVIMENTO"),
                   {{"MOVIMENTO", FbValue(movimento)}}, [this](const TDataSet &d) {
                       const auto t = [&d](const char *c) { return d.FieldByName(QLatin1String(c)).AsString(); };
                       // Filled by position: the order must follow the fields of TIdentificacao.
                       // All are strings, so a swapped pair would still compile.
                       m_ident = {t("T101_NOME_EMPR"), t("T101_NUM"), t("T101_COMPL"), t("T101_IE"),   t("T101_CNPJ"),
                                  t("T101_CPF"),       t("T101_NIRE"), t("T101_END"),  t("T101_BAIRRO"), t("T101_COD_MUN"),
                                  t("T101_UF"),        t("T101_NOME_RESP"), t("T101_CPF_RESP")};
                   });
        // Of the three columns only the CPF is kept, to tell later whether the signer is the
        // accountant.
        cmd.linhas(QStringLiteral(" SELECT CT.t108_nome, CT.t108_cpf, CT.t108_crc   FROM T108_CONTABILISTA CT WHERE CT.T000_MOVIMENTO = :MOVIMENTO"),
                   {{"MOVIMENTO", FbValue(movimento)}},
                   [this](const TDataSet &d) { m_cpfContabilista = d.FieldByName(QStringLiteral("t108_cpf")).AsString(); });
    }
    // The document number: the CNPJ when there is one, else the CPF.
    if (!semBrancos(m_ident.CNPJ).isEmpty()) {
        // For example 11222333000181 becomes 11.222.333/0001-81. The caption keeps its default,
        // "CNPJ:".
        m_documento = format::formatMaskText(u"99.999.999\\/9999-99;0; ", m_ident.CNPJ);
    } else if (!semBrancos(m_ident.CPF).isEmpty()) {
        m_rotuloDocumento = QStringLiteral("CPF:");
        m_documento = format::formatMaskText(u"999.999.999\\-99;0; ", m_ident.CPF);
    } else {
        // Neither number is filled in: the line keeps the "CNPJ:" caption with a blank value.
        m_documento = m_ident.CNPJ;
    }
    // The footer of the period.
    m_rodape->Limpar();
    if (m_dm) {
        m_rodape->setObrigatoriedade(QString(m_dm->ContextoAplicacao()->DadosMovimento().Obrigatoriedade));
        m_rodape->ProcessarDadosFixosRodape(*m_dm);
    }
    m_rodape->setModeloLivro(pAbertura ? TrptAberturaLivroFiscal::ModeloImpresso() : qrlNomeLivro);
    m_mostraAssinante = m_rodape->FlgMovimentoJaAssinado();

    // Both callbacks capture this, so the term must outlive any rendering of its report. Painting
    // reaches the virtual Declaracao, which works only because it happens after construction is
    // complete.
    qrpRelatorio.CabecalhoPrimeiraPagina = {738, [this](TDesenhoBanda &d, int) { desenha(d); }};
    qrpRelatorio.Simbolo = [this](int) {
        // No payload gives an empty byte array. Latin-1 keeps one byte per character.
        const std::optional<QString> s = m_rodape->ProcessaCodigoBarra(1);
        return s ? s->toLatin1() : QByteArray();
    };
}

TTermoLivroFiscal::~TTermoLivroFiscal() = default;

// Can be run again: names, line tops and payload rows are all reset before being worked out anew.
void TTermoLivroFiscal::TitleBand1BeforePrint()
{
    if (m_abertura) {
        // Kept outside the object, so the name and model remain available after this term is
        // destroyed.
        TrptAberturaLivroFiscal::NomeLivroImpresso() = semBrancos(qrlNomeLivro);
        TrptAberturaLivroFiscal::ModeloImpresso() = semBrancos(qrlModelo);
    }
    // Names of the municipality and the state from the lookups.
    m_municipio.clear();
    m_uf.clear();
    if (m_combos) {
        if (TMemData *l = m_combos->Lista(QStringLiteral("mdtMunicipio"))) {
            // The search moves the lookup's own cursor and leaves it on the match, or at the end.
            // A blank code matches nothing, even if the lookup has a blank row.
            for (l->First(); !l->Eof(); l->Next())
                if (l->FieldByName(QStringLiteral("CODMUNICIPIO")).AsString().trimmed() == m_ident.COD_MUN.trimmed()
                    && !m_ident.COD_MUN.trimmed().isEmpty()) {
                    m_municipio = l->FieldByName(QStringLiteral("DESCRICAO")).AsString().toUpper();
                    break;
                }
        }
        if (TMemData *l = m_combos->Lista(QStringLiteral("mdtUF"))) {
            for (l->First(); !l->Eof(); l->Next())
                if (l->FieldByName(QStringLiteral("CODIGOALFA")).AsString().trimmed() == m_ident.UF.trimmed() && !m_ident.UF.trimmed().isEmpty()) {
                    m_uf = l->FieldByName(QStringLiteral("DESCRICAO")).AsString().toUpper();
                    break;
                }
        }
    }
    // The CPFs are compared as plain text, so the same number with different punctuation counts as
    // another person.
    m_rotuloAssinante = m_rodape->cpfAssinatura() != m_cpfContabilista ? QStringLiteral("RESPONSÁVEL:") : QStringLiteral("CONTABILISTA:");
    // Lines 1 to 3 take the place of the missing ones.
    const int base = m_abertura ? 619 : 589;
    for (int i = 0; i < 5; ++i)
        m_topoLinhas[i] = base + 16 * i;
    if (m_rodape->ShowDocSemValorFiscal())
        for (int i = 0; i < 3; ++i)
            m_topoLinhas[i] = m_topoLinhas[i + 2];
    if (m_rodape->Linha04().isEmpty()) {
        const int movidas[2][3] = {{650, 664, 679}, {622, 636, 651}};
        for (int i = 0; i < 3; ++i)
            m_topoLinhas[i] = movidas[m_abertura ? 0 : 1][i];
    }
    // Cleared even when nothing is generated, so a payload from an earlier run cannot stay behind.
    m_rodape->cdsCodBarDados().Clear();
    if (m_rodape->FlgMovimentoJaGerado() || m_rodape->FlgMovimentoJaTransmitido())
        geraCodigoBarra();
    m_rodape->setCodBarraFicticio(false);
}

void TTermoLivroFiscal::desenha(TDesenhoBanda &d) const
{
    // The y values below are the opening term's; dy lifts them for the closing one.
    const int dy = m_abertura ? 0 : -30;
    const double w = d.largura();
    const auto centro = [&](double y, const QString &t) { d.texto(0, y + dy, w, 20, t, Qt::AlignCenter, kNegrito); };
    // Half the bitmap's 160 by 170 size, so the proportions hold.
    d.imagem((w - 80) / 2, 30 + dy, 80, 85, brasao());
    centro(121, QStringLiteral("ESTADO DE DRAVONIA"));
    centro(146, QStringLiteral("VESMARQUE"));
    centro(177, !qrlTitulo.isEmpty() ? qrlTitulo
                : m_abertura ? QStringLiteral("TERMO DE ABERTURA DE LIVRO FISCAL")
                             : QStringLiteral("TERMO DE ENCERRAMENTO DE LIVRO FISCAL"));
    d.texto((w - 945) / 2, 228 + dy, 945, 58, Declaracao(), Qt::AlignCenter, kNegrito);
    const auto linha = [&](double y, const QString &rotulo, const QString &valor, bool negrito = false) {
        d.texto(60, y + dy, 210, 17, rotulo, Qt::AlignLeft | Qt::AlignVCenter, kCorpo);
        d.texto(274, y + dy, 736, 17, valor, Qt::AlignLeft | Qt::AlignVCenter, negrito ? kNegrito : kCorpo);
    };
    linha(343, QStringLiteral("NOME EMPRESARIAL:"), m_ident.NOME_EMPR, true);
    linha(361, QStringLiteral("INSCRIÇÃO ESTADUAL: "), formataInscricao(m_ident.IE), true);
    linha(378, m_rotuloDocumento, m_documento);
    linha(396, QStringLiteral("NIRE:"), m_ident.NIRE);
    // The comma and space are fixed: "RUA A", "10" and no complement give "RUA A, 10 ".
    linha(419, QStringLiteral("ENDEREÇO:"), m_ident.END + QStringLiteral(", ") + m_ident.NUM + QLatin1Char(' ') + semBrancos(m_ident.COMPL));
    linha(436, QStringLiteral("BAIRRO:"), m_ident.BAIRRO);
    linha(454, QStringLiteral("MUNICÍPIO:"), m_municipio);
    linha(471, QStringLiteral("ESTADO:"), m_uf);
    if (m_mostraAssinante) {
        linha(498, m_rotuloAssinante, m_rodape->nomeAssinante());
        linha(514, QStringLiteral("CPF:"), formataCpf(m_rodape->cpfAssinatura()));
        const QDateTime quando = format::toQDateTime(m_rodape->datahoraAssinatura());
        linha(532, QStringLiteral("ASSINADO EM: "), quando.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
        linha(548, QStringLiteral("CERTIFICADO DIGITAL:  "), m_rodape->certificadoDigital());
    }
    // The footer area.
    const double y0 = 615 + dy;
    d.retangulo(30, y0 - 4, w - 60, 92, 6);
    d.texto(40, y0, 190, 13, qrlValoresExpr, Qt::AlignLeft | Qt::AlignVCenter, TFonte{TFace::Proporcional, 8, true});
    const auto campo = [&](double y, const QString &rotulo, const QString &valor) {
        d.texto(40, y, 80, 13, rotulo, Qt::AlignLeft | Qt::AlignVCenter, kRodape);
        d.texto(120, y, 110, 13, valor, Qt::AlignLeft | Qt::AlignVCenter, kRodape);
    };
    campo(y0 + 15, QStringLiteral("EXERCÍCIO:"), m_rodape->Exercicio());
    campo(y0 + 29, QStringLiteral("PERÍODO  :"), m_rodape->Periodo());
    campo(y0 + 43, qrlLivroLbl, m_rodape->Livro());
    campo(y0 + 57, QStringLiteral("FOLHA    :"), qrFolha);
    // The symbol ends at y0 + 66 and the digest starts at y0 + 68, which leaves only 2 pixels
    // between them.
    if (m_rodape->ShowqimPDF() || m_rodape->ShowbcodRelatorio())
        d.simbolo(240, y0 + 4, kLarguraSimboloTermo, 62);
    d.texto(240, y0 + 68, 559, 13, m_rodape->Hash(), Qt::AlignLeft | Qt::AlignVCenter, TFonte{TFace::Proporcional, 7, false});
    if (m_rodape->ShowDocSemValorFiscal())
        // Its three lines whole, centred under the symbol's place.
        d.texto(520 - kAvisoSemValorLargura / 2, y0 + 18, kAvisoSemValorLargura, kAvisoSemValorAltura, m_rodape->DocSemValorFiscal(),
                Qt::AlignCenter, TFonte{TFace::Proporcional, 8, true});
    const QString *linhas[] = {&m_rodape->Linha01(), &m_rodape->Linha02(), &m_rodape->Linha03(), &m_rodape->Linha04(), &m_rodape->Linha05()};
    // No dy here: m_topoLinhas already holds the positions of this kind of term.
    for (int i = 0; i < 5; ++i)
        d.texto(600, m_topoLinhas[i], 407, 13, *linhas[i], Qt::AlignRight | Qt::AlignVCenter, TFonte{TFace::Proporcional, 7, true});
}

// ------------------------------------------------------------------------------------------------

TrptAberturaLivroFiscal::TrptAberturaLivroFiscal(TDM *pDM, TDMCombos *pCombos) : TTermoLivroFiscal(pDM, pCombos, true)
{
    m_rodape->setCodBarraFicticio(false);
}

QString &TrptAberturaLivroFiscal::NomeLivroImpresso()
{
    static QString s;
    return s;
}

QString &TrptAberturaLivroFiscal::ModeloImpresso()
{
    static QString s;
    return s;
}

QString TrptAberturaLivroFiscal::Declaracao() const { return semBrancos(qrlNomeLivro); }

namespace {
//! The identification row as the term writers read it.
TLinhasMemoria identificacaoTermo(const TTermoLivroFiscal::TIdentificacao &i)
{
    TLinhasMemoria l;
    // The values go in without column names, so their order matters to both payload writers. The
    // CNPJ is passed as stored, without the mask.
    l.Append({i.IE, i.UF, i.NOME_EMPR, i.CNPJ, i.NIRE, i.END, i.BAIRRO, i.COD_MUN});
    return l;
}
} // namespace

// Reached through geraCodigoBarra when the period is generated or transmitted; a direct call skips
// that check and the clearing of earlier rows.
void TrptAberturaLivroFiscal::GeraCodigoBarraAbertura()
{
    TGeradorCodBarras g;
    g.GeraCodigoDeBarrasRelRegTermoAbertura(0, identificacaoTermo(m_ident), qrlNomeLivro, QString(), *m_rodape);
}

TrptEncerramentoLivroFiscal::TrptEncerramentoLivroFiscal(TDM *pDM, TDMCombos *pCombos) : TTermoLivroFiscal(pDM, pCombos, false) {}

int TrptEncerramentoLivroFiscal::FolhasDeclaradas() const
{
    const int contador = m_dm ? m_dm->RelTotPag : 0;
    // With NumFolhas at 10, a counter of 0 declares 12 sheets and a counter of 3 declares 13.
    return contador > 0 ? NumFolhas + contador : NumFolhas + 2;
}

QString TrptEncerramentoLivroFiscal::Declaracao() const
{
    const QString nome = semBrancos(qrlNomeLivro), modelo = semBrancos(qrlModelo);
    // Zero counts as set and declares at least 2 sheets; only a negative NumFolhas leaves the
    // placeholder.
    const QString folhas = NumFolhas >= 0 ? QString::number(FolhasDeclaradas()) : QStringLiteral("{folhas}");
    // The multi-argument arg replaces all markers in one pass, so a "%1" inside a book name is
    // printed as it is.
    if (!modelo.isEmpty())
        return QStringLiteral("ESTE %1, %2, CONTÉM %3 FOLHAS NUMERADAS AUTOMATICAMENTE.").arg(nome, modelo, folhas);
    return QStringLiteral("ESTE %1 CONTÉM %2 FOLHAS NUMERADAS AUTOMATICAMENTE.").arg(nome, folhas);
}

void TrptEncerramentoLivroFiscal::GeraCodigoBarraEncerramento()
{
    TGeradorCodBarras g;
    g.GeraCodigoDeBarrasRelRegTermoEncerramento(0, identificacaoTermo(m_ident), qrlNomeLivro, QString(), *m_rodape);
}

} // namespace tavir
