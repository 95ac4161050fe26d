/*
 * Turns a serialized delivery receipt into a one-page printable report and previews it, alone or
 * as part of a composite. The text is parsed into ReciboCapsulaZET first; AtribuirValores then
 * copies it into the Rotulos map under label names and gives QR two closures, one drawing the page
 * and one returning the barcode bytes. desenhaPagina reads the values back by the same names,
 * using the table in secoes() for the layout, so a name must match in both places. A receipt
 * counts as transmitted when it has a transmission date, and the preview entry points leave out
 * those that have none.
 */
#include "media/ui/rpt_recibo.h"

#include "forms/framework/frm_gen_form_pdf_prev.h"
#include "platform/dataset/client_data_set.h"
#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "platform/text/win1252.h"
#include "platform/ui/cursor_sobreposto.h"
#include "platform/ui/dialogos.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tavir {

using R = TReciboCapsulaTAVIR;

namespace {

// The widest a character of the page's 6.5-point values takes, in millimetres (digits and
// capitals of the proportional face).
constexpr double kLarguraCaractereMm = 1.45;

const QString kMascaraTelefone = QStringLiteral("(99)9999-9999;0; ");
const QString kMascaraCPF = QStringLiteral("999.999.999-99;0; ");

QString mascara(const QString &pValor, const QString &pMascara)
{
    // An empty value never reaches the mask, so a receipt without a telephone number leaves the
    // field blank.
    return pValor.isEmpty() ? pValor : aplicaMascaraExibicao(pValor, pMascara);
}

//! One caption and the label whose text follows it.
struct TCampoPagina
{
    // Both pointers refer to string literals, which live as long as the program, so the table can
    // hold them without owning them.
    const char16_t *Legenda; // fixed caption, or the label holding it when it starts with "lbl"
    const char16_t *Rotulo;
};

// A titled block of the page. Its fields fill Colunas equal columns from left to right and then
// downwards, in the order of Campos. Colunas must be at least 1: desenhaPagina divides the page
// width by it and uses it as the upper bound of a clamp whose lower bound is 1.
struct TSecaoPagina
{
    const char16_t *Titulo;
    int Colunas;
    std::vector<TCampoPagina> Campos;
};

// The table behind both the label names and the printed layout. Sections and fields print in the
// order given here. A field added here gets its blank label from LimparCampos through
// nomesRotulos, but prints a value only if AtribuirValores sets the same name. It is built on the
// first call and then shared.
const std::vector<TSecaoPagina> &secoes()
{
    static const std::vector<TSecaoPagina> s = {
        {u"DOCUMENTO",
         4,
         {{u"EXERCÍCIO:", u"lblExercicio"},
          {u"PERÍODO:", u"lblPeriodo"},
          {u"FINALIDADE:", u"lblFinalidade"},
          {u"CONTEÚDO:", u"lblConteudo"}}},
        {u"CONTRIBUINTE",
         2,
         {{u"NOME EMPRESARIAL:", u"lblNomeEmpresarial"},
          {u"INSCRIÇÃO ESTADUAL:", u"lblInscricaoEstadual"},
          {u"lblLegendaCnpjCpf", u"lblCnpjCpf"},
          {u"INSCRIÇÃO MUNICIPAL:", u"lblInscricaoMunicipal"},
          {u"INSCRIÇÃO SUFRAMA:", u"lblInscricaoSuframa"},
          {u"MUNICÍPIO:", u"lblMunicipio"},
          {u"UF:", u"lblUF"},
          {u"ENDEREÇO:", u"lblEndereco"},
          {u"Nº:", u"lblNumero"},
          {u"COMPLEMENTO:", u"lblComplemento"},
          {u"BAIRRO:", u"lblBairro"},
          {u"CAIXA POSTAL:", u"lblCaixaPostal"},
          {u"CEP:", u"lblCEP"},
          {u"TELEFONE:", u"lblTelefone"},
          {u"FAX:", u"lblFax"},
          {u"E-MAIL:", u"lblEmail"}}},
        {u"RESPONSÁVEL", 2, {{u"NOME:", u"lblResponsavelNome"}, {u"CPF:", u"lblResponsavelCPF"}}},
        {u"CONTABILISTA",
         2,
         {{u"NOME:", u"lblContabilistaNome"},
          {u"CRC:", u"lblContabilistaCRC"},
          {u"CPF:", u"lblContabilistaCPF"},
          {u"CNPJ:", u"lblContabilistaCNPJ"},
          {u"UF:", u"lblContabilistaUF"},
          {u"ENDEREÇO:", u"lblContabilistaEndereco"},
          {u"Nº:", u"lblContabilistaNumero"},
          {u"BAIRRO:", u"lblContabilistaBairro"},
          {u"COMPLEMENTO:", u"lblContabilistaComplemento"},
          {u"MUNICÍPIO:", u"lblContabilistaMunicipio"},
          {u"TELEFONE:", u"lblContabilistaTelefone"},
          {u"FAX:", u"lblContabilistaFax"},
          {u"CAIXA POSTAL:", u"lblContabilistaCaixaPostal"},
          {u"CEP:", u"lblContabilistaCEP"},
          {u"E-MAIL:", u"lblContabilistaEmail"}}},
        {u"PERFIL E MARCADORES",
         4,
         {{u"DADOS:", u"lblPerfilDados"},
          {u"REGIME DE PAGAMENTO:", u"lblPerfilRegime"},
          {u"CONTABILIDADE:", u"lblPerfilContabilidade"},
          {u"OPERAÇÕES DO ISS:", u"lblPerfilISS"},
          {u"OPERAÇÕES DO ICMS:", u"lblPerfilICMS"},
          {u"OPERAÇÕES DO IPI:", u"lblPerfilIPI"},
          {u"RI:", u"lblPerfilRI"},
          {u"RIDF:", u"lblPerfilRIDF"},
          {u"LMC:", u"lblPerfilLMC"},
          {u"RV:", u"lblPerfilRV"}}},
        {u"DOCUMENTO DIGITAL / CONTEÚDO",
         7,
         {{u"RST:", u"lblRST"},
          {u"RSP:", u"lblRSP"},
          {u"RC:", u"lblRC"},
          {u"RE:", u"lblRE"},
          {u"MR-ECF:", u"lblMRECF"},
          {u"GISN:", u"lblGISN"},
          {u"GIA:", u"lblGIA"},
          {u"LMC:", u"lblLMC"},
          {u"RV:", u"lblRV"},
          {u"RI:", u"lblRI"},
          {u"CX:", u"lblCX"},
          {u"RIDF:", u"lblRIDF"},
          {u"GIDC:", u"lblGIDC"},
          {u"DeSTDA:", u"lblDeSTDA"}}},
        {u"GERAÇÃO",
         4,
         {{u"LEIAUTE:", u"lblLeiaute"},
          {u"VERSÃO LEIAUTE:", u"lblVersaoLeiaute"},
          {u"BLOCOS:", u"lblBlocos"},
          {u"LINHAS DO ARQUIVO:", u"lblLinhas"},
          {u"SOFTWARE:", u"lblSoftware"},
          {u"VERSÃO DO SOFTWARE:", u"lblVersaoSoftware"},
          {u"VERSÃO DA REGRA:", u"lblVersaoRegra"},
          {u"RECIBO/PROTOCOLO:", u"lblReciboProtocolo"},
          {u"DATA:", u"lblGeracaoData"},
          {u"HORA:", u"lblGeracaoHora"}}},
        {u"TRANSMISSÃO",
         5,
         {{u"ENTREGA:", u"lblEntrega"},
          {u"PROTOCOLO:", u"lblTransmissaoProtocolo"},
          {u"DATA:", u"lblTransmissaoData"},
          {u"HORA:", u"lblTransmissaoHora"},
          {u"RECEPÇÃO:", u"lblRecepcao"}}},
        {u"ARQUIVOS ASSOCIADOS",
         3,
         {{u"SOFTWARE:", u"lblAssociadosSoftware"},
          {u"CONTEÚDO:", u"lblAssociadosConteudo"},
          {u"QUANTIDADE:", u"lblAssociadosQuantidade"}}},
        {u"ASSINATURA",
         2,
         {{u"lblLegendaAssinatura", u"lblAssinaturaNome"},
          {u"CPF:", u"lblAssinaturaCPF"},
          {u"ASSINADO EM:", u"lblAssinadoEm"},
          {u"CERTIFICADO DIGITAL:", u"lblCertificadoDigital"}}},
    };
    return s;
}

//! Every data label of the page.
QStringList nomesRotulos()
{
    // These are the labels that no section field names as its value. The two lblLegenda entries
    // belong here because the loop below takes only Rotulo, while they appear in the table as
    // Legenda.
    QStringList n = {QStringLiteral("lblEstado"),
                     QStringLiteral("lblRecibo"),
                     QStringLiteral("lblProtocolo"),
                     QStringLiteral("lblLegendaCnpjCpf"),
                     QStringLiteral("lblLegendaAssinatura"),
                     QStringLiteral("lblChancelaTitulo"),
                     QStringLiteral("lblChancelaSubtitulo"),
                     QStringLiteral("lblChancelaGeracao"),
                     QStringLiteral("lblChancelaTransmissao"),
                     QStringLiteral("lblChancelaRecibo"),
                     QStringLiteral("lblChancelaProtocolo"),
                     QStringLiteral("lblCodBarrasExercicio"),
                     QStringLiteral("lblCodBarrasPeriodo"),
                     QStringLiteral("lblCodBarrasRecibo"),
                     QStringLiteral("lblCodBarrasLinha")};
    for (const TSecaoPagina &s : secoes())
        for (const TCampoPagina &c : s.Campos)
            n.append(QString::fromUtf16(c.Rotulo));
    return n;
}

const QString kAvisoEntrega =
    QStringLiteral("RECIBO VÁLIDO SE APRESENTADO COM CHANCELA ELETRÔNICA OU CARIMBO E ASSINATURA.");
const QString kNotaEntrega = QStringLiteral(
    "Este documento apenas atesta o recebimento do arquivo contendo o(s) documento(s) acima relacionado(s), "
    "estando o  mesmo  sujeito  à posterior verificação. O contribuinte será notificado caso seja constatada "
    "alguma irregularidade quanto á aceitação do conteúdo como documento válido, de acordo com a legislação vigente.");

// What one page needs in order to be drawn, held by value so that drawing does not reach back into
// a TrptRecibo. QMap shares its data until one side changes, so the copy is cheap, and a later
// LimparCampos on the form leaves the page as it was.
struct TPaginaRecibo
{
    QMap<QString, QString> Rotulos;
    bool Chancela = false;
};

// Draws from the top down with y as a running position in millimetres; a row added by a long value
// moves everything below it down by 3.6. If each field fits one column, the ten sections take 30
// rows: they start at 29.5 and end at 29.5 + 30 x 3.6 + 10 x 4.7 = 184.5. The delivery notice then
// ends at 200.6 and the two boxes at 246.6.
void desenhaPagina(TDesenhoBanda &d, const TPaginaRecibo &p)
{
    // An unknown name gives an empty string, so a misspelt label prints as a blank field and
    // raises no error.
    const auto v = [&p](const char16_t *nome) { return p.Rotulos.value(QString::fromUtf16(nome)); };
    const TFonte normal{TFace::Proporcional, 6.5, false};
    const TFonte negrito{TFace::Proporcional, 6.5, true};
    const TFonte titulo{TFace::Proporcional, 9, true};
    const TEstiloTexto linha{false, true, 0};
    const double w = d.largura();
    const double h = 3.6;
    double y = 0;

    // Header: the picture, the state, the fixed titles and the receipt's numbers.
    d.retangulo(0, 0, w, 18);
    d.imagem(2, 1.5, 15, 15, TrptRecibo::imagemCabecalho());
    d.texto(20, 2, 100, 4.5, QStringLiteral("ESTADO: ") + v(u"lblEstado"), Qt::AlignLeft | Qt::AlignVCenter, titulo,
            linha);
    d.texto(20, 7, 100, 4, QStringLiteral("VESMARQUE"), Qt::AlignLeft | Qt::AlignVCenter, negrito, linha);
    d.texto(20, 11.5, 100, 4, QStringLiteral("DOCUMENTOS DIGITAIS"), Qt::AlignLeft | Qt::AlignVCenter, negrito, linha);
    d.texto(125, 4, 22, 4, QStringLiteral("RECIBO:"), Qt::AlignLeft | Qt::AlignVCenter, negrito, linha);
    d.texto(147, 4, w - 149, 4, v(u"lblRecibo"), Qt::AlignLeft | Qt::AlignVCenter, normal, linha);
    d.texto(125, 10, 22, 4, QStringLiteral("PROTOCOLO:"), Qt::AlignLeft | Qt::AlignVCenter, negrito, linha);
    d.texto(147, 10, w - 149, 4, v(u"lblProtocolo"), Qt::AlignLeft | Qt::AlignVCenter, normal, linha);
    // The header frame ends at 18. The two centred titles take 5 each from 19.5, so the first
    // section starts at 29.5.
    y = 19.5;
    d.texto(0, y, w, 5, QStringLiteral("RECIBO DE ENTREGA DE DOCUMENTOS DIGITAIS"), Qt::AlignCenter, titulo, linha);
    y += 5;
    d.texto(0, y, w, 4, QStringLiteral("DADOS CADASTRAIS"), Qt::AlignCenter, negrito, linha);
    y += 5;

    for (const TSecaoPagina &s : secoes()) {
        d.linha(0, y, w, y);
        d.texto(0, y + 0.3, w, 3.6, QString::fromUtf16(s.Titulo), Qt::AlignLeft | Qt::AlignVCenter, negrito, linha);
        y += 4;
        const double largura = w / s.Colunas;
        int coluna = 0;
        for (const TCampoPagina &c : s.Campos) {
            QString legenda = QString::fromUtf16(c.Legenda);
            // Two captions depend on the receipt: CPF or CNPJ for the taxpayer, and who signed.
            // The table gives a label name for these, and the text to print is looked up here.
            if (legenda.startsWith(QLatin1String("lbl")))
                legenda = p.Rotulos.value(legenda);
            const QString valor = v(c.Rotulo);
            // The caption's width is estimated from its length and held to 70% of one column, so
            // that some room is left for the value. "NOME EMPRESARIAL:" has 17 characters and gets
            // 2.5 + 17 x 1.45 = 27.15 mm.
            const double lLegenda = std::min(largura * 0.7, 2.5 + legenda.size() * 1.45);
            // A value longer than its column (a delivery's protocol) takes the next columns too,
            // on a row of its own when this one has no room left: it never runs into the next caption.
            const int colunas = std::clamp(int(std::ceil((lLegenda + 1 + valor.size() * kLarguraCaractereMm) / largura)), 1,
                                           s.Colunas);
            // In the same example the protocol starts in column 1 and 1 + 3 stays within 5, so it
            // remains on the row. A value of 100 characters needs 163 mm, thus 5 columns, and
            // moves to a new row. The test on coluna avoids leaving an empty row when the field
            // already stands at the start of one.
            if (coluna > 0 && coluna + colunas > s.Colunas) {
                coluna = 0;
                y += h;
            }
            const double x = coluna * largura;
            d.texto(x, y, lLegenda, h, legenda, Qt::AlignLeft | Qt::AlignVCenter, negrito, linha);
            // The 1 mm taken off is the gap before the next caption, the same one counted when the
            // columns were worked out.
            d.texto(x + lLegenda, y, colunas * largura - lLegenda - 1, h, valor, Qt::AlignLeft | Qt::AlignVCenter, normal,
                    linha);
            coluna += colunas;
            // A full row is closed at once, so the next field, or the end of the section, finds
            // coluna at 0.
            if (coluna >= s.Colunas) {
                coluna = 0;
                y += h;
            }
        }
        // Closes a row left partly filled. The 15 accountant fields in 2 columns end with one
        // alone on the eighth row when none of them is widened; the 4 document fields in 4 columns
        // fill their row and need nothing here.
        if (coluna != 0)
            y += h;
        y += 0.7;
    }

    // Delivery: the notice of validity.
    d.linha(0, y, w, y);
    d.texto(0, y + 0.3, w, 3.6, QStringLiteral("ENTREGA"), Qt::AlignLeft | Qt::AlignVCenter, negrito, linha);
    y += 4;
    d.texto(0, y, w, h, kAvisoEntrega, Qt::AlignLeft | Qt::AlignVCenter, negrito, linha);
    y += h;
    d.texto(0, y, w, 7.5, kNotaEntrega, Qt::AlignLeft | Qt::AlignTop, normal);
    y += 8.5;

    // The stamp, on the left, and the symbol's box, on the right.
    const double altura = 46;
    d.retangulo(0, y, 92, altura, 2);
    // The frame is drawn in either case. Without a transmission it stays empty, which leaves the
    // space for the stamp and signature that the notice above mentions.
    if (p.Chancela) {
        const TFonte chancela{TFace::Fixa, 7, true};
        d.texto(2, y + 2, 88, 4, v(u"lblChancelaTitulo"), Qt::AlignCenter, negrito, linha);
        d.texto(2, y + 7, 88, 8, v(u"lblChancelaSubtitulo"), Qt::AlignCenter, normal);
        // The four lines start at 17, 22, 27 and 32 mm below the top of the frame and end at 36,
        // inside its height of 46.
        double yc = y + 17;
        for (const char16_t *n :
             {u"lblChancelaGeracao", u"lblChancelaTransmissao", u"lblChancelaRecibo", u"lblChancelaProtocolo"}) {
            d.texto(2, yc, 88, 4, v(n), Qt::AlignCenter, chancela, linha);
            yc += 5;
        }
    }
    const double xb = 96;
    const double lb = w - xb;
    d.retangulo(xb, y, lb, altura);
    // The captions are padded to 10 characters each, so the colons line up in the fixed-width
    // face. The null label marks the sheet row, which has no entry in Rotulos.
    const std::pair<const char16_t *, const char16_t *> caixa[] = {{u"EXERCÍCIO:", u"lblCodBarrasExercicio"},
                                                                   {u"PERÍODO  :", u"lblCodBarrasPeriodo"},
                                                                   {u"RECIBO   :", u"lblCodBarrasRecibo"},
                                                                   {u"FOLHA    :", nullptr}};
    const TFonte fixa{TFace::Fixa, 6.5, false};
    double yb = y + 1.5;
    for (const auto &[legenda, rotulo] : caixa) {
        // The sheet number is not known while this runs, so the braces go to the drawing surface
        // as they stand.
        const QString valor = rotulo ? v(rotulo) : QStringLiteral("{pagina} / {paginas}");
        d.texto(xb + 2, yb, lb - 4, h, QString::fromUtf16(legenda) + QLatin1Char(' ') + valor,
                Qt::AlignLeft | Qt::AlignVCenter, fixa, linha);
        yb += h;
    }
    // Four rows of 3.6 from 1.5 put yb at 15.9 below the top of the box. The symbol then spans
    // 16.9 to 40.9, and the text line under it starts at 41. Changing the number of rows or the
    // symbol's height means working out altura again.
    d.simbolo(xb + 2, yb + 1, lb - 4, 24);
    d.texto(xb + 2, y + altura - 5, lb - 4, h, v(u"lblCodBarrasLinha"), Qt::AlignLeft | Qt::AlignVCenter, fixa, linha);
}

} // namespace

// Shared by the composite and the single preview, which show it in place of an empty report.
const QString TrptRecibo::kMsgNenhumTransmitido = QStringLiteral("Não há recibo de arquivo transmitido para exibir.");

// Sets what is the same for each receipt: title, paper orientation, unit, margins and a single
// detail row, hence one call of the page closure. The final LimparCampos leaves the blank labels
// in place but no drawing closure; the report has content only after AtribuirValores has run.
TrptRecibo::TrptRecibo()
{
    QR.Titulo = QStringLiteral("Recibo de Entrega de Documentos Digitais");
    QR.Orientacao = QPageLayout::Portrait;
    QR.Unidade = TUnidade::Milimetro;
    QR.MargensMm = QMarginsF(10, 10, 10, 10);
    QR.QuantidadeLinhas = 1;
    // The height of 24 mm matches the height desenhaPagina gives the symbol; the two have to
    // change together.
    QR.CaixaSimbolo = QSizeF(86, 24);
    LimparCampos();
}

// Reads one field of the parsed receipt without its surrounding blanks. Tests for emptiness made
// through it therefore treat a field of spaces as empty, including the transmission date that
// decides whether a receipt is shown.
QString TrptRecibo::r(R::Campo c) const
{
    return ReciboCapsulaZET.valor(c).trimmed();
}

// Puts the form back to a blank page, with each known label present and empty. ReciboCapsulaZET is
// left alone on purpose: AtribuirValores calls this first and then reads the receipt that was
// parsed before it.
void TrptRecibo::LimparCampos()
{
    Rotulos.clear();
    for (const QString &n : nomesRotulos())
        Rotulos.insert(n, QString());
    ChancelaHabilitada = false;
    TextoCodigoBarras.clear();
    QR.Simbolo = {};
    QR.Detalhe = {};
}

// The transmission date alone decides; the protocol and the time are not looked at. It needs the
// receipt already parsed into ReciboCapsulaZET, but not AtribuirValores.
bool TrptRecibo::Transmitido() const
{
    return !r(R::Transmissao_DATA).isEmpty();
}

QString TrptRecibo::subtituloChancela(const QString &pEstado)
{
    return QStringLiteral("Recebido eletronicamente pela administração tributária do Estado de ") + pEstado +
           QStringLiteral(" por transmissão digital");
}

// Painted on the first call and kept for the life of the program, so the reference stays valid and
// later pages reuse the same picture.
const QImage &TrptRecibo::imagemCabecalho()
{
    // A neutral emblem of our own: a document sheet with a check mark in a rounded frame.
    static const QImage imagem = [] {
        QImage i(120, 120, QImage::Format_ARGB32);
        i.fill(Qt::white);
        QPainter p(&i);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(60, 60, 60), 4));
        p.drawRoundedRect(QRectF(4, 4, 112, 112), 16, 16);
        p.setPen(QPen(QColor(90, 90, 90), 3));
        QPainterPath folha;
        folha.moveTo(34, 22);
        folha.lineTo(74, 22);
        folha.lineTo(88, 36);
        folha.lineTo(88, 98);
        folha.lineTo(34, 98);
        folha.closeSubpath();
        p.drawPath(folha);
        // Draws three lines, at y = 44, 52 and 60, above the check mark, whose highest point is at
        // 66.
        for (int y = 44; y <= 60; y += 8)
            p.drawLine(42, y, 80, y);
        p.setPen(QPen(QColor(40, 40, 40), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(46, 78), QPointF(56, 88), QPointF(78, 66)}));
        return i;
    }();
    return imagem;
}

// Fills the labels, the stamp, the barcode text and the two report closures from ReciboCapsulaZET,
// which must be parsed beforehand, with UFDestino set if the destination state is to count.
// pPathDados is the data folder with the clean copies, pPathDados2 the working folder. The
// closures are made last because they copy what has been set so far. If the working folder cannot
// be created, EInOutError leaves the form with labels filled but no page to draw.
void TrptRecibo::AtribuirValores(const QString &pPathDados, const QString &pPathDados2)
{
    LimparCampos();
    auto &l = Rotulos;
    // Writes through operator[], which would also create a name missing from nomesRotulos, so a
    // typing error here goes unnoticed.
    const auto set = [&l](const char *nome, const QString &valor) { l[QLatin1String(nome)] = valor; };
    const TReciboCapsulaTAVIR &rc = ReciboCapsulaZET;

    set("lblEstado", rc.GetDescricaoUfDestino().toUpper());
    set("lblRecibo", r(R::Geracao_RECIBO));
    set("lblProtocolo", r(R::Geracao_PROTOCOLO));
    set("lblExercicio", r(R::Documento_EXERCICIO));
    set("lblPeriodo", r(R::Documento_PERIODO));
    set("lblFinalidade", r(R::Documento_DESCRICAO_FINALIDADE));

    set("lblNomeEmpresarial", r(R::Contribuinte_NOME_EMPRESARIAL));
    // In another state the file carries the substitute registration; a receipt previewed without
    // its destination state shows the taxpayer's own.
    const QString destino = rc.UFDestino.trimmed().toUpper();
    // Both sides are compared in upper case and without surrounding blanks: a taxpayer in "sp"
    // with destination "SP " is in the same state, and one with destination "RJ" is not.
    const bool outraUf = !destino.isEmpty() && r(R::Contribuinte_UF).toUpper() != destino;
    set("lblInscricaoEstadual", outraUf ? r(R::InscricoesSubstitutas_IE) : r(R::Contribuinte_INSCRICAO_ESTADUAL_DV));
    // The length tells the two documents apart only when they carry their punctuation: a CPF then
    // has 14 characters and a CNPJ 18. A CNPJ given as 14 bare digits would be captioned CPF, and
    // so is an empty value.
    const QString cnpj = r(R::Contribuinte_CNPJ);
    set("lblLegendaCnpjCpf", cnpj.size() < 16 ? QStringLiteral("CPF:") : QStringLiteral("CNPJ:"));
    set("lblCnpjCpf", cnpj);
    set("lblInscricaoMunicipal", r(R::Contribuinte_INSCRICAO_MUNICIPAL));
    set("lblInscricaoSuframa", r(R::Contribuinte_INSCRICAO_SUFRAMA));
    set("lblMunicipio", r(R::Contribuinte_NOME_MUNICIPIO));
    set("lblUF", r(R::Contribuinte_UF));
    set("lblEndereco", r(R::Contribuinte_ENDERECO));
    set("lblNumero", r(R::Contribuinte_NO));
    set("lblComplemento", r(R::Contribuinte_COMPLEMENTO));
    set("lblBairro", r(R::Contribuinte_BAIRRO));
    set("lblCaixaPostal", r(R::Contribuinte_CAIXA_POSTAL));
    set("lblCEP", r(R::Contribuinte_CEP));
    set("lblTelefone", mascara(r(R::Contribuinte_TELEFONE), kMascaraTelefone));
    set("lblFax", mascara(r(R::Contribuinte_FAX), kMascaraTelefone));
    set("lblEmail", r(R::Contribuinte_E_MAIL));

    set("lblResponsavelNome", r(R::Responsavel_NOME));
    set("lblResponsavelCPF", r(R::Responsavel_CPF));

    set("lblContabilistaNome", r(R::Contabilista_NOME));
    set("lblContabilistaCRC",
        rc.ContabilistaCRCRel.trimmed().isEmpty() ? r(R::Contabilista_CRC) : rc.ContabilistaCRCRel.trimmed());
    set("lblContabilistaCPF", r(R::Contabilista_CPF));
    set("lblContabilistaCNPJ", r(R::Contabilista_CNPJ));
    set("lblContabilistaUF", r(R::Contabilista_UF));
    set("lblContabilistaEndereco", r(R::Contabilista_ENDERECO));
    set("lblContabilistaNumero", r(R::Contabilista_NO));
    set("lblContabilistaBairro", r(R::Contabilista_BAIRRO));
    set("lblContabilistaComplemento", r(R::Contabilista_COMPLEMENTO));
    set("lblContabilistaMunicipio", r(R::Contabilista_NOME_MUNICIPIO));
    set("lblContabilistaTelefone", mascara(r(R::Contabilista_TELEFONE), kMascaraTelefone));
    set("lblContabilistaFax", mascara(r(R::Contabilista_FAX), kMascaraTelefone));
    set("lblContabilistaCaixaPostal", r(R::Contabilista_CAIXA_POSTAL));
    set("lblContabilistaCEP", r(R::Contabilista_CEP));
    set("lblContabilistaEmail", r(R::Contabilista_E_MAIL));

    set("lblPerfilDados", r(R::Perfil_cadastral_DADOS));
    set("lblPerfilRegime", r(R::Perfil_cadastral_ESCRITURACAO_FISCAL));
    set("lblPerfilContabilidade", r(R::Perfil_cadastral_CONTABILIDADE_DIGITAL));
    set("lblPerfilISS", r(R::Perfil_cadastral_ATIVIDADES_ISS));
    set("lblPerfilICMS", r(R::Perfil_cadastral_ATIVIDADES_ICMS));
    set("lblPerfilIPI", r(R::Perfil_cadastral_ATIVIDADES_IPI));
    set("lblPerfilRI", r(R::Perfil_cadastral_RI));
    set("lblPerfilRIDF", r(R::Perfil_cadastral_RIDF));
    set("lblPerfilLMC", r(R::Perfil_cadastral_LMC));
    set("lblPerfilRV", r(R::Perfil_cadastral_RV));

    set("lblRST", r(R::Conteudo_RST));
    set("lblRSP", r(R::Conteudo_RSP));
    set("lblRC", r(R::Conteudo_RC));
    set("lblRE", r(R::Conteudo_RE));
    set("lblMRECF", r(R::Conteudo_MR_ECF));
    set("lblGISN", r(R::Conteudo_GISN));
    set("lblGIA", r(R::Conteudo_GIA));
    set("lblLMC", r(R::Conteudo_LMC));
    set("lblRV", r(R::Conteudo_RV));
    set("lblRI", r(R::Conteudo_RI));
    set("lblCX", r(R::Conteudo_CX));
    set("lblRIDF", r(R::Conteudo_RIDF));
    set("lblGIDC", r(R::Conteudo_GIDCS));
    set("lblDeSTDA", r(R::Conteudo_DeSTDA));

    // Joined once and used by the generation section, the stamp and the barcode box, so the three
    // agree. Receipt 12 with protocol 34 gives "12/34"; the slash remains when both are empty.
    const QString reciboProtocolo = r(R::Geracao_RECIBO) + QLatin1Char('/') + r(R::Geracao_PROTOCOLO);
    set("lblLeiaute", r(R::Geracao_LEIAUTE));
    set("lblVersaoLeiaute", r(R::Geracao_VERSAO_LEIAUTE));
    set("lblBlocos", r(R::Geracao_BLOCOS));
    set("lblLinhas", r(R::Geracao_LINHAS));
    set("lblSoftware", r(R::Geracao_SOFTWARE));
    set("lblVersaoSoftware", r(R::Geracao_VERSAO_DO_SOFTWARE));
    set("lblVersaoRegra", r(R::Geracao_VERSAO_DA_REGRA));
    set("lblReciboProtocolo", reciboProtocolo);
    set("lblGeracaoData", r(R::Geracao_DATA));
    set("lblGeracaoHora", r(R::Geracao_HORA));

    set("lblEntrega", r(R::Transmissao_ENTREGA));
    set("lblTransmissaoProtocolo", r(R::Transmissao_PROTOCOLO));
    set("lblTransmissaoData", r(R::Transmissao_DATA));
    set("lblTransmissaoHora", r(R::Transmissao_HORA));
    set("lblRecepcao", r(R::Transmissao_RECEPCAO));

    set("lblAssociadosSoftware", r(R::ArquivosAssociados_SOFTWARE));
    set("lblAssociadosQuantidade", r(R::ArquivosAssociados_QUANTIDADE));

    // The signature: the responsible person's when its CPF is there, else the accountant's.
    if (!r(R::AssinaturaResponsavel_CPF).isEmpty()) {
        set("lblLegendaAssinatura", QStringLiteral("RESPONSÁVEL:"));
        set("lblAssinaturaNome", r(R::AssinaturaResponsavel_RESPONSAVEL));
        set("lblAssinadoEm", r(R::AssinaturaResponsavel_ASSINADO_EM));
        set("lblAssinaturaCPF", mascara(r(R::AssinaturaResponsavel_CPF), kMascaraCPF));
        set("lblCertificadoDigital", r(R::AssinaturaResponsavel_CERTIFICADO_DIGITAL));
    } else {
        set("lblLegendaAssinatura", QStringLiteral("CONTABILISTA:"));
        set("lblAssinaturaNome", r(R::AssinaturaContabilista_CONTABILISTA));
        set("lblAssinadoEm", r(R::AssinaturaContabilista_ASSINADO_EM));
        set("lblAssinaturaCPF", r(R::AssinaturaContabilista_CPF));
        set("lblCertificadoDigital", r(R::AssinaturaContabilista_CERTIFICADO_DIGITAL));
    }

    // This line and the next two serve both the stamp and the barcode text. They are built outside
    // the test below because the barcode text is set with or without a transmission.
    const QString ger = QStringLiteral("ger ") + r(R::Geracao_DATA) + QLatin1Char(' ') + r(R::Geracao_HORA);
    const QString trm =
        QStringLiteral("trm ") + r(R::Transmissao_DATA) + QStringLiteral(" * ") + r(R::Transmissao_HORA);
    const QString recibo = QStringLiteral("Recibo ") + reciboProtocolo;
    ChancelaHabilitada = Transmitido();
    // For an untransmitted receipt the stamp labels keep the blanks from LimparCampos, and the
    // flag makes desenhaPagina skip them.
    if (ChancelaHabilitada) {
        set("lblChancelaTitulo", QStringLiteral("CHANCELA/CARIMBO E ASSINATURA"));
        set("lblChancelaSubtitulo", subtituloChancela(rc.GetDescricaoUfDestino()));
        set("lblChancelaGeracao", ger);
        set("lblChancelaTransmissao", trm);
        set("lblChancelaRecibo", recibo);
        set("lblChancelaProtocolo", r(R::Transmissao_PROTOCOLO));
    }

    // The barcode-data file of the working folder, from its clean copy when missing.
    const QString pasta = QDir::cleanPath(pPathDados2);
    // mkpath also succeeds when the folder is already there, so only a real failure raises the
    // error.
    if (!QDir().mkpath(pasta))
        throw EInOutError(QStringLiteral("Não foi possível criar a pasta ") + pasta + QLatin1Char('.'));
    const QString arquivo = pasta + QStringLiteral("/CodBarraDados.cds");
    // A file already in the working folder is kept as it is; the clean copies are looked for only
    // when it is missing.
    if (!QFileInfo::exists(arquivo)) {
        // The clean copy of the data folder (an update's) wins over the installation's.
        QString limpo = QDir::cleanPath(pPathDados + QStringLiteral("/cdsLimpos/CodBarraDados.cds"));
        if (!QFileInfo::exists(limpo))
            limpo = AppPaths::installDir() + QStringLiteral("/Dados/cdsLimpos/CodBarraDados.cds");
        QFile::copy(limpo, arquivo);
    }
    TClientDataSet cdsCodBarDados(QStringLiteral("cdsCodBarDados"));
    cdsCodBarDados.LoadFromFile(arquivo);

    set("lblCodBarrasExercicio", r(R::Documento_EXERCICIO));
    set("lblCodBarrasPeriodo", r(R::Documento_PERIODO));
    set("lblCodBarrasRecibo", reciboProtocolo);
    // Four parts separated by bars: generation, transmission, receipt with protocol, and the
    // transmission protocol, as in "ger D H|trm D * H|Recibo 12/34|P". An empty field leaves its
    // part short but keeps the bars, so the number of parts does not change.
    TextoCodigoBarras =
        ger + QLatin1Char('|') + trm + QLatin1Char('|') + recibo + QLatin1Char('|') + r(R::Transmissao_PROTOCOLO);
    set("lblCodBarrasLinha", QStringLiteral("c2D PDF-417 vrB; MD5: ") + r(R::Arquivo_Hash));

    // The content, the last indicator set winning.
    QString conteudo;
    // The order of this list is the priority, lowest first: with both LMC and CX at "Sim" the
    // content is "CX". Only the exact text "Sim" counts, in that case. With none set, lblConteudo
    // stays blank and the associated files show their own content field.
    const std::pair<R::Campo, const char *> ordem[] = {
        {R::Conteudo_GISN, "GI-ISS"}, {R::Conteudo_RIDF, "RIDF"}, {R::Conteudo_LMC, "LMC"},      {R::Conteudo_RV, "RV"},
        {R::Conteudo_RI, "RI"},       {R::Conteudo_CX, "CX"},     {R::Conteudo_DeSTDA, "DeSTDA"}};
    for (const auto &[campo, texto] : ordem)
        if (r(campo) == QLatin1String("Sim"))
            conteudo = QLatin1String(texto);
    set("lblConteudo", conteudo);
    set("lblAssociadosConteudo", conteudo.isEmpty() ? r(R::ArquivosAssociados_CONTEUDO) : conteudo);

    // The page keeps its own copy: the plan may outlive this form.
    const TPaginaRecibo pagina{Rotulos, ChancelaHabilitada};
    QR.Detalhe = {277, [pagina](TDesenhoBanda &d, int) { desenhaPagina(d, pagina); }};
    // Encoded once, here, and captured by value like the page, so the symbol closure does not
    // refer to the form either.
    const QByteArray simbolo = text::toWin1252(TextoCodigoBarras);
    QR.Simbolo = [simbolo](int) { return simbolo; };
}

// Builds a filled form for each transmitted receipt, in the order of pRecibos; the others are
// dropped before AtribuirValores touches the working folder. The result may therefore be shorter
// than the input, or empty. Each form has its own allocation, so the address of its QR stays the
// same while the vector grows and moves, which exibeComposto depends on.
std::vector<std::unique_ptr<TrptRecibo>> TrptRecibo::preparaRecibos(const std::vector<std::unique_ptr<TItem>> &pRecibos,
                                                                    const QString &pPathDados,
                                                                    const QString &pPathDados2)
{
    std::vector<std::unique_ptr<TrptRecibo>> formularios;
    for (const auto &item : pRecibos) {
        auto f = std::make_unique<TrptRecibo>();
        // The item's key is the destination state that AtribuirValores compares with the
        // taxpayer's own when it picks the state registration.
        f->ReciboCapsulaZET.UFDestino = item->Chave;
        f->ReciboCapsulaZET.unserialize(item->Texto);
        if (!f->Transmitido())
            continue;
        f->AtribuirValores(pPathDados, pPathDados2);
        formularios.push_back(std::move(f));
    }
    return formularios;
}

namespace {

// Shows the prepared forms as one composite report under the title of the first. pComposite
// belongs to the caller, while the reports it lists belong to pFormularios, so the pointers are
// valid only while those forms exist.
void exibeComposto(TRelatorioComposto &pComposite, std::vector<std::unique_ptr<TrptRecibo>> &pFormularios)
{
    if (pFormularios.empty()) {
        MessageBox(nullptr, TrptRecibo::kMsgNenhumTransmitido, QString(), TIconeMensagem::Informacao);
        return;
    }
    // Created after the check for an empty list, so the message box above is shown without it.
    const TCursorSobreposto cursor;
    pComposite.Titulo = pFormularios.front()->QR.Titulo;
    // Entries left from an earlier use go first, so that only these receipts are shown.
    pComposite.Relatorios.clear();
    for (auto &f : pFormularios) {
        // The link goes both ways: each report knows its composite, and the composite lists the
        // reports in printing order.
        f->QR.Composto = &pComposite;
        pComposite.Relatorios.push_back(&f->QR);
    }
    try {
        TfrmGenFormPDFPrev::ShowQRPreview(pComposite);
    } catch (...) {
        // The list is emptied on failure as well as on success, since the caller destroys the
        // forms next and the composite would be left with dangling pointers.
        pComposite.Relatorios.clear();
        throw;
    }
    pComposite.Relatorios.clear();
}

} // namespace

void TrptRecibo::ExibirRelatorioRecibo(TRelatorioComposto &pComposite,
                                       const std::vector<std::unique_ptr<TItem>> &pRecibos, const QString &pPathDados,
                                       const QString &pPathDados2)
{
    // The local vector owns the forms and keeps them alive until the preview call returns.
    auto formularios = preparaRecibos(pRecibos, pPathDados, pPathDados2);
    exibeComposto(pComposite, formularios);
}

// Wraps one or two receipt texts as items without a destination state, so the taxpayer's own state
// registration is printed. The first text is used whatever pQtdRecibos says, and a count above 2
// still gives two.
void TrptRecibo::ExibirRelatorioRecibo(TRelatorioComposto &pComposite, int pQtdRecibos, const QString &pRecibo01,
                                       const QString &pRecibo02, const QString &pPathDados, const QString &pPathDados2)
{
    std::vector<std::unique_ptr<TItem>> itens;
    itens.push_back(std::make_unique<TItem>(QString(), pRecibo01));
    if (pQtdRecibos > 1)
        itens.push_back(std::make_unique<TItem>(QString(), pRecibo02));
    ExibirRelatorioRecibo(pComposite, itens, pPathDados, pPathDados2);
}

// Previews a single receipt directly, with no composite. The steps must keep this order: parse,
// test for a transmission, fill, show. The untransmitted case returns before the working folder is
// touched.
void TrptRecibo::ExibirRelatorio(const QString &pDados, const QString &pPathDados, const QString &pPathDados2)
{
    TrptRecibo f;
    f.ReciboCapsulaZET.unserialize(pDados);
    if (!f.Transmitido()) {
        MessageBox(nullptr, kMsgNenhumTransmitido, QString(), TIconeMensagem::Informacao);
        return;
    }
    f.AtribuirValores(pPathDados, pPathDados2);
    const TCursorSobreposto cursor;
    TfrmGenFormPDFPrev::ShowQRPreview(f.QR);
}

} // namespace tavir
