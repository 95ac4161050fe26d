/*
 * Turns stored declaration receipts into one-page summaries and previews them together as a single
 * composite report. Each receipt gets a form, whose map of label names to texts is filled from the
 * receipt and then drawn by a layout table of sections, rows and fields. The label names are the
 * only link between filling and drawing, so both sides must spell them alike. The forms, the
 * composite and the folders of a call are kept in globals, so one call must finish before another
 * starts. They are filled before the preview opens and released when it returns.
 */
#include "reports/books/ui/rpt_recibo_assinatura.h"

#include "forms/framework/frm_gen_form_pdf_prev.h"
#include "forms/framework/msg_espera.h"
#include "platform/dataset/client_data_set.h"
#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "platform/text/win1252.h"
#include "platform/ui/cursor_sobreposto.h"
#include "util/text_routines.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace tavir {

using R = TReciboCapsulaTAVIR;

namespace {

const QString kTituloResumo = QStringLiteral("Visualização do relatório: Resumo da Declaração");
// The pattern before the first ";" is 13 characters long, which is the width the layout gives to
// telephone and fax.
const QString kMascaraTelefone = QStringLiteral("(99)9999-9999;0; ");
// Applied to the signer's CPF only; the CPFs in the other sections print as the receipt holds
// them. Its 14 characters match the width of that field.
const QString kMascaraCPF = QStringLiteral("999.999.999-99;0; ");

// What one call of ExibirRelatorioRecibo shares: the composite, the two folders and its forms.
TRelatorioComposto *g_composite = nullptr;
QString g_pathDados, g_pathDados2;
std::vector<std::unique_ptr<TrptReciboAssinatura>> g_formularios;

// An empty value skips the mask, so a missing number stays empty.
QString mascara(const QString &pValor, const QString &pMascara)
{
    return pValor.isEmpty() ? pValor : aplicaMascaraExibicao(pValor, pMascara);
}

//! A caption and the label printed right of it; the caption is itself a label's text when it
//! starts with "lbl", "qrl" or "QRL".
struct TCampo
{
    const char16_t *Legenda;
    // Key of the value in the form's label map. A name missing from the map prints blank, without
    // an error.
    const char16_t *Rotulo;
    //! Characters the value has room for.
    int Largura;
};

// A titled block of the page; each inner vector is one printed line, its fields running from left
// to right.
struct TSecao
{
    const char16_t *Titulo;
    std::vector<std::vector<TCampo>> Linhas;
};

// The layout of the page body, built at the first call and shared by all forms. The order here is
// the printing order, and desenhaPagina compares some titles as text, so changing a title can also
// change the bold rows or drop the "DOCUMENTO DIGITAL" heading. A new field needs an entry here
// and a matching set() in AtribuirValores.
const std::vector<TSecao> &secoes()
{
    static const std::vector<TSecao> s = {
        {u"DOCUMENTO",
         {{{u"EXERCÍCIO:", u"lblDocExercicio", 5}, {u"PERÍODO:", u"lblDocPeriodo", 24}, {u"FINALIDADE:", u"lblDocFinalidade", 20},
           {u"CONTEÚDO:", u"lblDocMovimento", 7}}}},
        {u"CONTRIBUINTE",
         {{{u"NOME EMPRESARIAL:", u"lblConNomeEmp", 92}},
          {{u"INSCRIÇÃO ESTADUAL:", u"lblConIE", 20}, {u"QRLabel15", u"lblConCNPJ", 20}},
          {{u"INSCRIÇÃO MUNICIPAL:", u"lblConIM", 20}, {u"INSCRIÇÃO SUFRAMA:", u"lblConSUFRAMA", 20}},
          {{u"MUNICÍPIO:", u"lblConMunicipio", 50}, {u"UF:", u"lblConUF", 2}},
          {{u"ENDEREÇO:", u"lblConEndereco", 45}, {u"COMPLEMENTO:", u"lblConComplemento", 25}, {u"Nº:", u"lblConNum", 8}},
          {{u"BAIRRO:", u"lblConBairro", 25}, {u"CAIXA POSTAL:", u"lblConCP", 8}, {u"CEP:", u"lblConCEP", 9}, {u"TELEFONE:", u"lblConFone", 13}},
          {{u"E-MAIL:", u"lblConEmail", 60}, {u"FAX:", u"lblConFax", 13}}}},
        {u"RESPONSÁVEL", {{{u"NOME:", u"lblRespNome", 70}, {u"CPF:", u"lblRespCPF", 14}}}},
        {u"CONTABILISTA",
         {{{u"NOME:", u"lblContNome", 70}, {u"CRC:", u"lblContCRC", 20}},
          {{u"CPF:", u"lblContCPF", 14}, {u"CNPJ:", u"lblContCNPJ", 18}, {u"UF:", u"lblContUF", 2}},
          {{u"ENDEREÇO:", u"lblContEnd", 70}, {u"Nº:", u"lblContNum", 8}},
          {{u"BAIRRO:", u"lblContBairro", 25}, {u"COMPLEMENTO:", u"lblContComp", 20}, {u"MUNICÍPIO:", u"lblContMunicipio", 30}},
          {{u"TELEFONE:", u"lblContFone", 13}, {u"FAX:", u"lblContFax", 13}, {u"CAIXA POSTAL:", u"lblContCP", 8}, {u"CEP:", u"lblContCEP", 9}},
          {{u"E-MAIL:", u"lblContEmail", 70}}}},
        {u"PERFIL E MARCADORES",
         {{{u"DADOS:", u"lblPerfilDados", 20}, {u"REGIME DE PAGAMENTO:", u"lblPerfilEscrituracao", 25},
           {u"CONTABILIDADE:", u"lblPerfilContabilidade", 15}},
          {{u"OPERAÇÕES DO ISS:", u"lblPerfilAtivISS", 6}, {u"OPERAÇÕES DO ICMS:", u"lblPerfilAtivICMS", 6},
           {u"OPERAÇÕES DO IPI:", u"lblPerfilAtivIPI", 6}},
          {{u"RI:", u"lblPerfilRI", 6}, {u"RIDF:", u"lblPerfilRIDF", 6}, {u"LMC:", u"lblPerfilLMC", 6}, {u"RV:", u"lblPerfilRV", 6}}}},
        {u"CONTEÚDO",
         {{{u"RST:", u"lblConteudoRST", 4}, {u"RSP:", u"lblConteudoRSP", 4}, {u"RC:", u"lblConteudoRC", 4}, {u"RE:", u"lblConteudoRE", 4},
           {u"MR-ECF:", u"lblConteudoMRECFISS", 4}, {u"GISN:", u"lblConteudoGISN", 4}, {u"GIA:", u"lblConteudoGIA", 4}},
          {{u"LMC:", u"lblConteudoLMC", 4}, {u"RV:", u"lblConteudoRV", 4}, {u"RI:", u"lblConteudoRI", 4}, {u"CX:", u"lblConteudoCX", 4},
           {u"RIDF:", u"lblConteudoRIDF", 4}, {u"GIDC:", u"lblConteudoGIDCS", 4}, {u"DeSTDA:", u"lblConteudoDeSTDA", 4}}}},
        {u"GERAÇÃO",
         {{{u"LEIAUTE:", u"lblGeracaoLeiaute", 10}, {u"VERSÃO LEIAUTE:", u"lblGeracaoVersaoLeiaute", 8}, {u"BLOCOS:", u"lblArquivoBlocos", 20},
           {u"LINHAS DO ARQUIVO:", u"lblArquivoLivros", 10}},
          {{u"SOFTWARE:", u"lblGeracaoSoft", 20}, {u"VERSÃO DO SOFTWARE:", u"lblGeracaoVersao", 12},
           {u"VERSÃO DA REGRA:", u"lblGeracaoValidacao", 12}},
          {{u"RECIBO/PROTOCOLO:", u"lblGeracaoRecibo", 40}, {u"DATA:", u"lblGeracaoData", 10}, {u"HORA:", u"lblGeracaoHora", 8}}}},
    };
    return s;
}

//! The signature block: caption and value, one per line, values bold.
const TCampo kAssinatura[] = {{u"qrlContabilista", u"lblNomeContabilista", 80},
                              {u"CPF:", u"lblCPFContabilista", 14},
                              {u"ASSINADO EM:", u"lblAssContabilista", 30},
                              {u"CERTIFICADO DIGITAL:", u"lblCertificadoContabilista", 80}};

//! The value labels LimparCampos empties.
QStringList nomesValores()
{
    // Drawn in the heading and not listed in a section, so it is added by hand. The barcode
    // caption, the footer labels and the captions that are labels themselves are left out.
    QStringList n = {QStringLiteral("lblEstadoDestino")};
    for (const TSecao &s : secoes())
        for (const auto &linha : s.Linhas)
            for (const TCampo &c : linha)
                n.append(QString::fromUtf16(c.Rotulo));
    for (const TCampo &c : kAssinatura)
        n.append(QString::fromUtf16(c.Rotulo));
    return n;
}

// Courier New 8 pt: a character is 0.6 em wide.
constexpr double kCaractere = 8 * 0.6 * 25.4 / 72;
// Height of a text line in millimetres; 8 pt type is about 2.8 mm high, which leaves some space
// between lines.
constexpr double kLinha = 4.2;

// Draws the whole page from top to bottom, with y as the running position in millimetres. It reads
// only the map it is given, never the form, so it can run after the form has gone.
void desenhaPagina(TDesenhoBanda &d, const QMap<QString, QString> &v)
{
    const TFonte valor{TFace::Fixa, 8, false};
    const TFonte valorNegrito{TFace::Fixa, 8, true};
    const TFonte legenda{TFace::Fixa, 8, true};
    const TFonte secao{TFace::Fixa, 8, true};
    const TFonte grande{TFace::Fixa, 11, true};
    const TEstiloTexto umaLinha{false, true, 0};
    const double w = d.largura();
    // Tells a fixed caption from a label name by its prefix: "CPF:" prints as it is, while
    // "QRLabel15" is looked up and may print "CNPJ:".
    const auto texto = [&v](const char16_t *t) {
        const QString s = QString::fromUtf16(t);
        return s.startsWith(QLatin1String("lbl")) || s.startsWith(QLatin1String("qrl")) || s.startsWith(QLatin1String("QRL")) ? v.value(s) : s;
    };
    // Lays out one row, each field taking its caption, its value and a gap of one character. For
    // "EXERCÍCIO:" with 5 characters of value that is 11 + 6 + 1 = 18 characters, about 30.5 mm,
    // where the next field begins.
    const auto campos = [&](double y, const std::vector<TCampo> &linha, bool negrito) {
        double x = 0;
        for (const TCampo &c : linha) {
            const QString l = texto(c.Legenda);
            // At least 3 characters are counted, so a caption whose label is empty still keeps its
            // column, plus one character of space.
            const double lLegenda = (std::max<qsizetype>(l.size(), 3) + 1) * kCaractere;
            // The value stops at the right edge, and the inner maximum keeps the width from going
            // negative when the caption already reaches it. On a 190 mm page a row holds 112
            // characters; the accountant's BAIRRO row takes 35 + 35 + 42 = 112, so it has no room
            // for a wider field.
            const double lValor = std::min((c.Largura + 1) * kCaractere, std::max(0.0, w - x - lLegenda));
            d.texto(x, y, lLegenda, kLinha, l, Qt::AlignLeft | Qt::AlignVCenter, legenda, umaLinha);
            d.texto(x + lLegenda, y, lValor, kLinha, v.value(QString::fromUtf16(c.Rotulo)), Qt::AlignLeft | Qt::AlignVCenter,
                    negrito ? valorNegrito : valor, umaLinha);
            x += lLegenda + lValor + kCaractere;
        }
    };

    // Heading: the emblem, the state of destination and the fixed titles.
    d.retangulo(0, 0, w, 20);
    d.imagem(2, 1.5, 16, 17, TrptReciboAssinatura::Emblema());
    d.texto(22, 2, w - 24, 5, QStringLiteral("ESTADO: ") + v.value(QStringLiteral("lblEstadoDestino")), Qt::AlignLeft | Qt::AlignVCenter,
            TFonte{TFace::Fixa, 9, true}, umaLinha);
    d.texto(22, 7.5, w - 24, 5, QStringLiteral("VESMARQUE"), Qt::AlignLeft | Qt::AlignVCenter, TFonte{TFace::Fixa, 9, true}, umaLinha);
    d.texto(22, 13, w - 24, 5, QStringLiteral("DOCUMENTOS DIGITAIS"), Qt::AlignLeft | Qt::AlignVCenter, TFonte{TFace::Fixa, 9, true}, umaLinha);
    double y = 22;
    d.texto(0, y, w, 6, QStringLiteral("RESUMO DA DECLARAÇÃO"), Qt::AlignCenter, grande, umaLinha);
    y += 6;
    d.texto(0, y, w, kLinha, QStringLiteral("DADOS CADASTRAIS"), Qt::AlignCenter, secao, umaLinha);
    y += kLinha + 1;

    for (const TSecao &s : secoes()) {
        // The second half of the page opens with its own large heading just before this section,
        // which moves everything below it down by 6.5 mm.
        if (QStringView(s.Titulo) == u"CONTEÚDO") {
            d.linha(0, y, w, y);
            d.texto(0, y + 0.5, w, 6, QStringLiteral("DOCUMENTO DIGITAL"), Qt::AlignCenter, grande, umaLinha);
            y += 6.5;
        }
        d.linha(0, y, w, y);
        d.texto(0, y + 0.3, w, kLinha, QString::fromUtf16(s.Titulo), Qt::AlignLeft | Qt::AlignVCenter, secao, umaLinha);
        y += kLinha + 0.3;
        // Every value of this section prints bold, unlike the other sections, where bold depends
        // on the row.
        const bool negrito = QStringView(s.Titulo) == u"DOCUMENTO";
        for (std::size_t i = 0; i < s.Linhas.size(); ++i) {
            // The taxpayer's name, registration and document number print bold.
            const bool destaque = negrito || (QStringView(s.Titulo) == u"CONTRIBUINTE" && i < 2);
            campos(y, s.Linhas[i], destaque);
            y += kLinha;
        }
        y += 1;
    }

    // Signature.
    d.linha(0, y, w, y);
    d.texto(0, y + 0.5, w, 6, QStringLiteral("ASSINATURA"), Qt::AlignLeft | Qt::AlignVCenter, grande, umaLinha);
    y += 6.5;
    // Each field is passed as a row of its own, so the signature runs down the page with one
    // caption and value per line.
    for (const TCampo &c : kAssinatura) {
        campos(y, {c}, true);
        y += kLinha;
    }
    y += 2;

    // Footer: exercise, period, receipt and sheet at the left, the symbol at the right.
    const double altura = 36;
    // The box must hold both columns: the four lines at the left end 24.8 mm below its top, and
    // the caption under the symbol ends at 32.2 mm.
    d.retangulo(0, y, w, altura, 2);
    // The captions are padded to ten characters so that their colons line up in the fixed-width
    // font.
    const std::pair<const char16_t *, const char16_t *> rodape[] = {
        {u"EXERCÍCIO:", u"qrlExercicio"}, {u"PERÍODO  :", u"qrlPeriodoFiscal"}, {u"RECIBO   :", u"qrlRecibo"}, {u"FOLHA    :", u"qrlFolha"}};
    double yr = y + 4;
    for (const auto &[l, nome] : rodape) {
        d.texto(3, yr, 12 * kCaractere, kLinha, QString::fromUtf16(l), Qt::AlignLeft | Qt::AlignVCenter, valor, umaLinha);
        // The value starts after a caption column of 12 characters and ends at 73 mm, which leaves
        // 5 mm before the symbol.
        d.texto(3 + 12 * kCaractere, yr, 70 - 12 * kCaractere, kLinha, v.value(QString::fromUtf16(nome)), Qt::AlignLeft | Qt::AlignVCenter,
                valorNegrito, umaLinha);
        yr += kLinha + 1;
    }
    // The left edge of the symbol. This 78, the right margin of 3 and the height of 25 are
    // repeated in the constructor's CaixaSimbolo and must change together with it.
    const double xs = 78;
    d.simbolo(xs, y + 2, w - xs - 3, 25);
    d.texto(xs, y + 28, w - xs - 3, kLinha, v.value(QStringLiteral("lblCodBarra")), Qt::AlignLeft | Qt::AlignVCenter, valorNegrito, umaLinha);
}

} // namespace

// Prepares the page settings and gives every label a starting text, but reads no receipt.
// ExibirRelatorioRecibo fills the form afterwards.
TrptReciboAssinatura::TrptReciboAssinatura() : ReciboCapsulaZET(std::make_unique<TReciboCapsulaTAVIR>())
{
    qrpRelatorio.Titulo = kTituloResumo;
    qrpRelatorio.Orientacao = QPageLayout::Portrait;
    qrpRelatorio.Unidade = TUnidade::Milimetro;
    qrpRelatorio.MargensMm = QMarginsF(10, 8, 10, 8);
    // One detail row, and the detail band fills the page, so each receipt takes one page.
    qrpRelatorio.QuantidadeLinhas = 1;
    // The size of the symbol's box in the footer, 109 by 25 mm on a page 190 mm wide.
    qrpRelatorio.CaixaSimbolo = QSizeF(190 - 78 - 3, 25);
    // Every label beginning with "lbl" starts empty; the captions have their design texts.
    for (const QString &n : nomesValores())
        Rotulos.insert(n, QString());
    // Not among the names of nomesValores, so it is added here, and LimparCampos does not touch
    // it.
    Rotulos.insert(QStringLiteral("lblCodBarra"), QString());
    Rotulos.insert(QStringLiteral("QRLabel15"), QStringLiteral("CNPJ/CPF: "));
    Rotulos.insert(QStringLiteral("qrlContabilista"), QStringLiteral("CONTABILISTA:"));
    for (const char *n : {"qrlExercicio", "qrlPeriodoFiscal", "qrlRecibo"})
        Rotulos.insert(QLatin1String(n), QString());
    // The sheet: the page's number and the count of the composite's pages (one per receipt).
    Rotulos.insert(QStringLiteral("qrlFolha"), QStringLiteral("{pagina} / {paginas}"));
}

TrptReciboAssinatura::~TrptReciboAssinatura() = default;

// Reads a receipt field through tiraEspacosNovo for the labels of the page body. The footer takes
// its values straight from the receipt instead.
QString TrptReciboAssinatura::r(R::Campo c) const { return tiraEspacosNovo(ReciboCapsulaZET->valor(c)); }

// Writing through the index adds a name that is not there yet, so a misspelt name raises no error:
// it only leaves the intended label unfilled.
void TrptReciboAssinatura::set(const char *pNome, const QString &pValor) { Rotulos[QLatin1String(pNome)] = pValor; }

// Chooses the caption from the number of digits, so it works with or without punctuation.
// 12.345.678/0001-99 has 14 digits and gives "CNPJ:", while 123.456.789-09 has 11 and gives
// "CPF:".
QString TrptReciboAssinatura::rotuloDocumento(const QString &pDocumento)
{
    qsizetype digitos = 0;
    for (const QChar c : pDocumento)
        digitos += c.isDigit() ? 1 : 0;
    if (digitos == 14)
        return QStringLiteral("CNPJ:");
    if (digitos == 11)
        return QStringLiteral("CPF:");
    // For any other count of digits the length decides: above 15 characters it is taken as a CNPJ.
    // An empty value has length 0 and gives "CPF:".
    return pDocumento.size() > 15 ? QStringLiteral("CNPJ:") : QStringLiteral("CPF:");
}

// Drawn once, at the first call, and then shared by reference. Its 120 by 128 pixels have nearly
// the proportions of the 16 by 17 mm box in the page heading.
const QImage &TrptReciboAssinatura::Emblema()
{
    // An emblem of our own: a folded sheet with a seal ribbon.
    static const QImage imagem = [] {
        QImage i(120, 128, QImage::Format_RGB32);
        // A new QImage has undefined contents, so the background must be painted before anything
        // else.
        i.fill(Qt::white);
        QPainter p(&i);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 4));
        QPainterPath folha;
        folha.moveTo(18, 8);
        folha.lineTo(84, 8);
        folha.lineTo(104, 28);
        folha.lineTo(104, 120);
        folha.lineTo(18, 120);
        folha.closeSubpath();
        p.drawPath(folha);
        // These two strokes close the triangle of the folded corner, whose slanted side is already
        // part of the outline.
        p.drawLine(84, 8, 84, 28);
        p.drawLine(84, 28, 104, 28);
        p.setPen(QPen(Qt::black, 3));
        // Three strokes, at heights 40, 52 and 64, stand for lines of text.
        for (int y = 40; y <= 64; y += 12)
            p.drawLine(30, y, 92, y);
        // The solid brush is set only now: set earlier, it would have filled the sheet's outline
        // with black.
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(61, 90), 13, 13);
        const QPointF fita1[] = {{52, 100}, {46, 118}, {56, 112}, {60, 120}};
        const QPointF fita2[] = {{70, 100}, {76, 118}, {66, 112}, {62, 120}};
        p.drawPolygon(fita1, 4);
        p.drawPolygon(fita2, 4);
        return i;
    }();
    return imagem;
}

// Empties the values and leaves the captions, so "CNPJ/CPF: " and the sheet placeholders survive.
// The names must be those of the layout, which is why they come from the same list.
void TrptReciboAssinatura::LimparCampos()
{
    for (const QString &n : nomesValores())
        Rotulos[n].clear();
}

// Copies the receipt into the labels and then builds what the report prints. The receipt and its
// UFDestino must be loaded first, since the state registration depends on both: a taxpayer of SP
// with destination MG shows the substitute registration, and with destination SP its own. The
// labels must be complete before the page copy is taken near the end, because later changes to
// Rotulos do not reach the printed page.
void TrptReciboAssinatura::AtribuirValores()
{
    const TReciboCapsulaTAVIR &rc = *ReciboCapsulaZET;
    set("lblDocExercicio", r(R::Documento_EXERCICIO));
    set("lblDocPeriodo", r(R::Documento_PERIODO));
    set("lblDocFinalidade", r(R::Documento_DESCRICAO_FINALIDADE));
    set("lblConNomeEmp", r(R::Contribuinte_NOME_EMPRESARIAL));
    set("lblConMunicipio", r(R::Contribuinte_NOME_MUNICIPIO));
    set("lblConUF", r(R::Contribuinte_UF));
    // Another state than the taxpayer's shows the substitute registration for it.
    set("lblConIE", rc.valor(R::Contribuinte_UF) != rc.UFDestino ? r(R::InscricoesSubstitutas_IE) : r(R::Contribuinte_INSCRICAO_ESTADUAL_DV));
    set("lblConCNPJ", r(R::Contribuinte_CNPJ));
    set("QRLabel15", rotuloDocumento(r(R::Contribuinte_CNPJ)));
    set("lblConIM", r(R::Contribuinte_INSCRICAO_MUNICIPAL));
    set("lblConSUFRAMA", r(R::Contribuinte_INSCRICAO_SUFRAMA));
    set("lblConEndereco", r(R::Contribuinte_ENDERECO));
    set("lblConNum", r(R::Contribuinte_NO));
    set("lblConBairro", r(R::Contribuinte_BAIRRO));
    set("lblConComplemento", r(R::Contribuinte_COMPLEMENTO));
    set("lblConFone", mascara(r(R::Contribuinte_TELEFONE), kMascaraTelefone));
    set("lblConFax", mascara(r(R::Contribuinte_FAX), kMascaraTelefone));
    set("lblConCP", r(R::Contribuinte_CAIXA_POSTAL));
    set("lblConCEP", r(R::Contribuinte_CEP));
    set("lblConEmail", r(R::Contribuinte_E_MAIL));
    set("lblRespNome", r(R::Responsavel_NOME));
    set("lblRespCPF", r(R::Responsavel_CPF));
    set("lblContNome", r(R::Contabilista_NOME));
    set("lblContCRC", tiraEspacosNovo(rc.ContabilistaCRCRel));
    set("lblContCPF", r(R::Contabilista_CPF));
    set("lblContCNPJ", r(R::Contabilista_CNPJ));
    set("lblContUF", r(R::Contabilista_UF));
    set("lblContEnd", r(R::Contabilista_ENDERECO));
    set("lblContNum", r(R::Contabilista_NO));
    set("lblContBairro", r(R::Contabilista_BAIRRO));
    set("lblContComp", r(R::Contabilista_COMPLEMENTO));
    set("lblContMunicipio", r(R::Contabilista_NOME_MUNICIPIO));
    set("lblContFone", mascara(r(R::Contabilista_TELEFONE), kMascaraTelefone));
    set("lblContFax", mascara(r(R::Contabilista_FAX), kMascaraTelefone));
    set("lblContCP", r(R::Contabilista_CAIXA_POSTAL));
    set("lblContCEP", r(R::Contabilista_CEP));
    set("lblContEmail", r(R::Contabilista_E_MAIL));
    set("lblPerfilDados", r(R::Perfil_cadastral_DADOS));
    set("lblPerfilEscrituracao", r(R::Perfil_cadastral_ESCRITURACAO_FISCAL));
    set("lblPerfilContabilidade", r(R::Perfil_cadastral_CONTABILIDADE_DIGITAL));
    set("lblPerfilAtivISS", r(R::Perfil_cadastral_ATIVIDADES_ISS));
    set("lblPerfilAtivICMS", r(R::Perfil_cadastral_ATIVIDADES_ICMS));
    set("lblPerfilAtivIPI", r(R::Perfil_cadastral_ATIVIDADES_IPI));
    set("lblPerfilRI", r(R::Perfil_cadastral_RI));
    set("lblPerfilRIDF", r(R::Perfil_cadastral_RIDF));
    set("lblPerfilLMC", r(R::Perfil_cadastral_LMC));
    set("lblPerfilRV", r(R::Perfil_cadastral_RV));
    set("lblConteudoRST", r(R::Conteudo_RST));
    set("lblConteudoRSP", r(R::Conteudo_RSP));
    set("lblConteudoRC", r(R::Conteudo_RC));
    set("lblConteudoRE", r(R::Conteudo_RE));
    set("lblConteudoMRECFISS", r(R::Conteudo_MR_ECF));
    set("lblConteudoGIA", r(R::Conteudo_GIA));
    set("lblConteudoGISN", r(R::Conteudo_GISN));
    set("lblConteudoGIDCS", r(R::Conteudo_GIDCS));
    set("lblConteudoRIDF", r(R::Conteudo_RIDF));
    set("lblConteudoLMC", r(R::Conteudo_LMC));
    set("lblConteudoRV", r(R::Conteudo_RV));
    set("lblConteudoRI", r(R::Conteudo_RI));
    set("lblConteudoCX", r(R::Conteudo_CX));
    set("lblConteudoDeSTDA", r(R::Conteudo_DeSTDA));
    set("lblGeracaoLeiaute", r(R::Geracao_LEIAUTE));
    set("lblGeracaoVersaoLeiaute", r(R::Geracao_VERSAO_LEIAUTE));
    set("lblArquivoBlocos", r(R::Geracao_BLOCOS));
    set("lblArquivoLivros", r(R::Geracao_LINHAS));
    set("lblGeracaoSoft", r(R::Geracao_SOFTWARE));
    set("lblGeracaoVersao", r(R::Geracao_VERSAO_DO_SOFTWARE));
    set("lblGeracaoValidacao", r(R::Geracao_VERSAO_DA_REGRA));
    set("lblGeracaoRecibo", tiraEspacosNovo(rc.valor(R::Geracao_RECIBO) + QLatin1Char('/') + rc.valor(R::Geracao_PROTOCOLO)));
    set("lblGeracaoData", r(R::Geracao_DATA));
    set("lblGeracaoHora", r(R::Geracao_HORA));
    set("lblEstadoDestino", tiraEspacosNovo(rc.GetDescricaoUfDestino()).toUpper());

    // The signature: the responsible person's when its CPF is there, else the accountant's.
    if (!r(R::AssinaturaResponsavel_CPF).isEmpty()) {
        set("qrlContabilista", QStringLiteral("RESPONSÁVEL:"));
        set("lblNomeContabilista", r(R::AssinaturaResponsavel_RESPONSAVEL));
        set("lblAssContabilista", r(R::AssinaturaResponsavel_ASSINADO_EM));
        set("lblCPFContabilista", mascara(r(R::AssinaturaResponsavel_CPF), kMascaraCPF));
        set("lblCertificadoContabilista", r(R::AssinaturaResponsavel_CERTIFICADO_DIGITAL));
    } else {
        set("qrlContabilista", QStringLiteral("CONTABILISTA:"));
        set("lblNomeContabilista", r(R::AssinaturaContabilista_CONTABILISTA));
        set("lblAssContabilista", r(R::AssinaturaContabilista_ASSINADO_EM));
        set("lblCPFContabilista", mascara(r(R::AssinaturaContabilista_CPF), kMascaraCPF));
        set("lblCertificadoContabilista", r(R::AssinaturaContabilista_CERTIFICADO_DIGITAL));
    }

    // The footer, as stored.
    set("qrlExercicio", rc.valor(R::Documento_EXERCICIO));
    set("qrlPeriodoFiscal", rc.valor(R::Documento_PERIODO));
    set("qrlRecibo", rc.valor(R::Geracao_RECIBO) + QLatin1Char('/') + rc.valor(R::Geracao_PROTOCOLO));
    // Fills TextoCodigoBarras, which is converted further down for the symbol. If it throws, the
    // report gets neither its page nor its symbol, and the exception ends the whole preview call.
    GerarCodigoBarras();
    set("lblCodBarra", QStringLiteral("c2D PDF-417 vrB; MD5: ") + rc.valor(R::Arquivo_Hash));

    // The band prints from its own copy of the captions: the plan may outlive this form.
    QRBand3BeforePrint();
    // Taken after QRBand3BeforePrint, which still writes lblDocMovimento; copied any earlier, the
    // CONTEÚDO field at the top of the page would stay empty.
    const QMap<QString, QString> pagina = Rotulos;
    // The band is 281 mm high, the 297 mm of an A4 sheet less the two margins of 8 mm. The drawing
    // ends at about 236 mm: the body reaches 174.8, the signature 200.1, and the footer adds 36.
    // That leaves some 45 mm for further rows of 4.2 mm.
    qrpRelatorio.Detalhe = {281, [pagina](TDesenhoBanda &d, int) { desenhaPagina(d, pagina); }};
    // The symbol is given bytes in Windows-1252, converted once here. The function below holds its
    // own copy of them, so it does not depend on the form either.
    const QByteArray simbolo = text::toWin1252(TextoCodigoBarras);
    qrpRelatorio.Simbolo = [simbolo](int) { return simbolo; };
}

// Makes sure that the barcode-data file is in the period's folder, then composes the text of the
// symbol. Both folder globals must be set before, which ExibirRelatorioRecibo does.
void TrptReciboAssinatura::GerarCodigoBarras()
{
    // The barcode-data file of the period's folder, from the clean copy when it is missing.
    const QString pasta = QDir::cleanPath(g_pathDados2);
    // mkpath also succeeds when the folder already exists, so only a real failure to create it
    // stops the receipt.
    if (!QDir().mkpath(pasta))
        throw EInOutError(QStringLiteral("Não foi possível criar a pasta ") + pasta + QLatin1Char('.'));
    const QString arquivo = pasta + QStringLiteral("/CodBarraDados.cds");
    // A file already in the period's folder is kept; a clean one is copied only when there is
    // none.
    if (!QFileInfo::exists(arquivo)) {
        // The data folder's clean copy (an update's) wins over the installation's.
        QString limpo = QDir::cleanPath(g_pathDados + QStringLiteral("/cdsLimpos/CodBarraDados.cds"));
        if (!QFileInfo::exists(limpo))
            limpo = AppPaths::installDir() + QStringLiteral("/Dados/cdsLimpos/CodBarraDados.cds");
        QFile::copy(limpo, arquivo);
    }
    TClientDataSet cdsCodBarDados(QStringLiteral("cdsCodBarDados"));
    cdsCodBarDados.LoadFromFile(arquivo);

    // The stamps as they are: blanks, "/", "*", "|" and lower-case letters all stay.
    const auto t = [this](R::Campo c) { return tiraEspacosNovo(ReciboCapsulaZET->valor(c)); };
    // Four parts separated by "|": the generation date and time, the transmission date and time
    // with " * " between them, the receipt with its protocol after "/", and the transmission
    // protocol. An empty field keeps its separators, so the parts stay in their places.
    TextoCodigoBarras = QStringLiteral("ger ") + t(R::Geracao_DATA) + QLatin1Char(' ') + t(R::Geracao_HORA) + QLatin1Char('|')
                        + QStringLiteral("trm ") + t(R::Transmissao_DATA) + QStringLiteral(" * ") + t(R::Transmissao_HORA) + QLatin1Char('|')
                        + QStringLiteral("Recibo ")
                        + tiraEspacosNovo(ReciboCapsulaZET->valor(R::Geracao_RECIBO) + QLatin1Char('/') + ReciboCapsulaZET->valor(R::Geracao_PROTOCOLO))
                        + QLatin1Char('|') + t(R::Transmissao_PROTOCOLO);
}

// Names the kind of content shown at the top of the page, from the "Sim" marks of the content
// section. It reads labels, not the receipt, so AtribuirValores must have set them first.
void TrptReciboAssinatura::QRBand3BeforePrint()
{
    QString tipo;
    const std::pair<const char *, const char *> ordem[] = {{"lblConteudoGISN", "GI-ISS"}, {"lblConteudoRIDF", "RIDF"},
                                                           {"lblConteudoLMC", "LMC"},     {"lblConteudoRV", "RV"},
                                                           {"lblConteudoRI", "RI"},       {"lblConteudoCX", "CX"},
                                                           {"lblConteudoDeSTDA", "DeSTDA"}};
    // The loop does not stop at the first mark, so the last one in the list wins: with both GISN
    // and LMC at "Sim" the result is "LMC". With no mark it is empty. The comparison is exact, so
    // "SIM" does not count.
    for (const auto &[rotulo, texto] : ordem)
        if (tiraEspacosNovo(Rotulos.value(QLatin1String(rotulo))) == QLatin1String("Sim"))
            tipo = QLatin1String(texto);
    set("lblDocMovimento", tipo);
}

const std::vector<std::unique_ptr<TrptReciboAssinatura>> &TrptReciboAssinatura::Formularios() { return g_formularios; }

// Lists the reports of the current forms in the composite, in the order of the receipts. It is
// called directly before the preview and is also installed as the composite's OnAddReports.
void TrptReciboAssinatura::AtribuirRelatorio2(TRelatorioComposto &pComposite)
{
    // Clearing first lets it run more than once without listing a receipt twice.
    pComposite.Relatorios.clear();
    for (const auto &f : g_formularios)
        pComposite.Relatorios.push_back(&f->qrpRelatorio);
}

// Builds one form per receipt, links them all to the composite and shows the preview. The
// composite receives plain pointers to the reports inside the forms, so the forms must live until
// the preview returns and its list must be emptied before they are destroyed.
void TrptReciboAssinatura::ExibirRelatorioRecibo(TRelatorioComposto &pComposite, const std::vector<std::unique_ptr<TItem>> &pRecibos,
                                                 const QString &pPathDados, const QString &pPathDados2)
{
    // With no receipts nothing is touched: the globals and the composite stay as they were.
    if (pRecibos.empty())
        return;
    const TCursorSobreposto cursor;
    // Set before the first form is filled, because GerarCodigoBarras reads both folders from here.
    g_composite = &pComposite;
    g_pathDados = pPathDados;
    g_pathDados2 = pPathDados2;
    // Whatever happens, the forms of the call go with their receipts.
    struct Limpeza
    {
        // Runs on a normal return and on an exception alike, for example when a receipt cannot be
        // loaded.
        ~Limpeza()
        {
            // The list goes first, because it points into the forms destroyed on the next line.
            if (g_composite)
                g_composite->Relatorios.clear();
            g_formularios.clear();
        }
    } limpeza;
    g_formularios.clear();
    for (const auto &item : pRecibos) {
        auto f = std::make_unique<TrptReciboAssinatura>();
        // The item's key is the state of destination, which AtribuirValores compares with the
        // taxpayer's state.
        f->ReciboCapsulaZET->UFDestino = item->Chave;
        // The reference is taken before the move, which empties f. The form itself stays at the
        // same address, even when the vector grows.
        TrptReciboAssinatura &form = *f;
        g_formularios.push_back(std::move(f));
        // The receipt must be read before its values are copied to the labels; clearing in between
        // removes whatever the value labels held.
        form.ReciboCapsulaZET->unserialize(item->Texto);
        form.LimparCampos();
        form.AtribuirValores();
    }
    pComposite.OnAddReports = &TrptReciboAssinatura::AtribuirRelatorio2;
    pComposite.Titulo = kTituloResumo;
    for (const auto &f : g_formularios)
        f->qrpRelatorio.Composto = &pComposite;
    // All the forms exist by now, so the composite lists every receipt before the preview opens.
    AtribuirRelatorio2(pComposite);
    // The cleanup follows as soon as this returns, so the preview can use the forms only until
    // then.
    TfrmGenFormPDFPrev::ShowQRPreview(pComposite);
}

} // namespace tavir
