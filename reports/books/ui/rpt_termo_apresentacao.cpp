/*
 * Builds and draws a two-page landscape term that introduces the fiscal books of the open period.
 * The constructor does all the loading: it reads the identification and the accountant, has the
 * footer object work out the period's data, obtains the barcode symbol and copies the results into
 * members. The report then calls back into the window for each page, and the two drawing methods
 * read those members without going to the database again. The order inside the constructor
 * matters, since the footer must be processed before its values are copied and the captions are
 * chosen last, from the signer found there.
 */
#include "reports/books/ui/rpt_termo_apresentacao.h"

#include "database/datamodules/configuracao_uf.h"
#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/framework/colecao_forms.h"
#include "platform/errors/errors.h"
#include "platform/format/date_time.h"
#include "platform/format/mask_text.h"
#include "reports/books/gerador_cod_barras.h"
#include "reports/books/rodape_relatorio.h"
#include "reports/books/visao_linhas.h"
#include "util/text_routines.h"

#include <QAction>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <optional>

namespace tavir {

namespace {

// Page 1 and page 2 are the two rows of one band as tall as page 1.
constexpr double kAlturaPagina1 = 747;
// The width in which the headings of page 1 are centred, and so the line their middle falls on:
// 525.5.
constexpr double kLarguraBanda = 1051;
constexpr double kPasso = 16;

const TFonte kCorpo{TFace::Fixa, 10, false};
const TFonte kCorpoNegrito{TFace::Fixa, 10, true};
const TFonte kTitulo{TFace::Fixa, 12, true};
const TFonte kRodape{TFace::Fixa, 8, false};
const TFonte kRodapeNegrito{TFace::Fixa, 8, true};
const TFonte kLinhasRodape{TFace::Fixa, 7, true};
const TEstiloTexto kUmaLinha{false, false, 0};

} // namespace

// Built at the first call and shared afterwards. Each entry is drawn in a 16-pixel box of its own,
// so the sentences are broken across entries by hand and an edit has to rebreak them.
const QStringList &TrptTermoApresentacao::TextoAbertura()
{
    static const QStringList l = {
        QStringLiteral("A ESCRITURAÇÃO FISCAL A SEGUIR REGISTRADA, REGIDA PELA LEGISLAÇÃO TRIBUTÁRIA DO ESTADO DE DRAVONIA, CONTÉM:"),
        QStringLiteral("1 - OS LIVROS OU MAPAS QUE REGISTRAM LANÇAMENTOS DA APURAÇÃO DO ICMS: O REGISTRO DE ENTRADAS,  O  MAPA-RESUMO DE  EQUIPAMENTO"),
        QStringLiteral("EMISSOR DE CUPOM FISCAL-ICMS, O REGISTRO DE SAÍDAS, O MAPA-RESUMO DE OPERAÇÕES E O REGISTRO DA APURAÇÃO DO ICMS;"),
        QStringLiteral("2 - OS LIVROS OU MAPAS QUE REGISTRAM LANÇAMENTOS COMPLEMENTARES E DE CONTROLE: O REGISTRO DE IMPRESSÃO DE DOCUMENTOS FISCAIS,"),
        QStringLiteral("O REGISTRO DE INVENTÁRIO, O REGISTRO DE VEÍCULOS, O LIVRO DE MOVIMENTAÇÃO DE COMBUSTÍVEIS E O REGISTRO  DE OBSERVAÇÕES;"),
        QStringLiteral("3 - AS GUIAS DE INFORMAÇÃO ECONÔMICO-FISCAIS DO ICMS, DAS OPERAÇÕES  INTERESTADUAIS, DA  APURAÇÃO  DE  INCENTIVOS  FISCAIS  E"),
        QStringLiteral("FINANCEIROS E DAS DEMONSTRAÇÕES CONTÁBEIS."),
    };
    return l;
}

// The 22 entries, the blank one included, take 22 x 16 = 352 of the 400 pixels desenhaPagina2
// gives them. Three more lines would still print; a fourth would be dropped.
const QStringList &TrptTermoApresentacao::TextoTermoParte()
{
    static const QStringList l = {
        QStringLiteral("PARA A EFETIVA LEITURA DOS DOCUMENTOS DESTA ESCRITURAÇÃO FISCAL, OBSERVA-SE-Á QUE:"),
        QString(),
        QStringLiteral("1. O REGISTRO DE ENTRADAS EXIBE OS LANÇAMENTOS  DOS DOCUMENTOS FISCAIS DE ENTRADA DE  MERCADORIAS E DE AQUISIÇÃO DE SERVIÇOS"),
        QStringLiteral("ABRANGIDOS PELO ICMS;"),
        QStringLiteral("2. O MAPA-RESUMO ECF EXIBE O MOVIMENTO DIÁRIO DO EQUIPAMENTO EMISSOR DE CUPOM FISCAL (REDUÇÃO Z);"),
        QStringLiteral("2.1. TERMOS PARA A LEITURA DO MAPA-RESUMO ECF RELATIVO A OPERAÇÕES NO ÂMBITO DO ICMS:"),
        QStringLiteral("       MOVIMENTO DO DIA            = VENDA BRUTA"),
        QStringLiteral("       VENDA BRUTA                 = GRANDE TOTAL FINAL - GRANDE TOTAL INICIAL"),
        QStringLiteral("       VALOR CONTÁBIL              = VENDA LÍQUIDA"),
        QStringLiteral("       VENDA LÍQUIDA               = VENDA BRUTA - CANCELAMENTOS - DESCONTOS + ACRÉSCIMOS - ISS"),
        QStringLiteral("       BASE DE CÁLCULO             = VENDA LÍQUIDA - VENDAS ISENTAS - VENDAS NÃO-TRIBUTADAS - SUBSTITUIÇÃO TRIBUTÁRIA"),
        QStringLiteral("       ICMS                        = SOMATÓRIO DO ICMS POR ALÍQUOTA"),
        QStringLiteral("3. O REGISTRO DE SAÍDAS EXIBE OS LANÇAMENTOS DOS DOCUMENTOS FISCAIS DE SAÍDA DE MERCADORIAS E DE  PRESTAÇÃO DE  SERVIÇOS E O"),
        QStringLiteral("TRANSPORTE DOS VALORES DO MAPA-RESUMO ECF/ICMS;"),
        QStringLiteral("4. O MAPA-RESUMO DE OPERAÇÕES EXIBE A CONSOLIDAÇÃO DIÁRIA DOS VALORES POR OPERAÇÃO DE ENTRADAS/AQUISIÇÃO OU SAÍDA/PRESTAÇÃO;"),
        QStringLiteral("5. O REGISTRO DE APURAÇÃO EXIBE A CONSOLIDAÇÃO DOS VALORES ADVINDOS DOS  LIVROS REGISTRO DE ENTRADAS E REGISTRO DE SAÍDAS. O"),
        QStringLiteral("REGISTRO DE APURAÇÃO EXIBE AINDA OS CRÉDITOS FISCAIS, OS DÉBITOS FISCAIS, OS VALORES DE AJUSTE E AS OBRIGAÇÕES A RECOLHER;"),
        QStringLiteral("5.1 NA CONSOLIDAÇÃO POR ORIGEM OU DESTINO DAS  OPERAÇÕES, QUANDO HOUVER  MAIS DE 9 CÓDIGOS FISCAIS  LISTADOS,  A  NONA LINHA"),
        QStringLiteral("CONTERÁ O SOMATÓRIO DOS VALORES CORRESPONDENTES AOS DEMAIS CFOPS NÃO EXIBIDOS;"),
        QStringLiteral("6. O REGISTRO DE INVENTÁRIO EXIBE O LEVANTAMENTO DO ESTOQUE E A RELAÇÃO COMPOSTO X COMPONENTES;"),
        QStringLiteral("7. OS DEMAIS LIVROS REGISTRAM DADOS NECESSÁRIOS A CONTROLES ESPECÍFICOS: IMPRESSÃO DE DOCUMENTOS, VEÍCULOS E COMBUSTÍVEIS;"),
        QStringLiteral("8. O REGISTRO DE OBSERVAÇÕES EXIBE AS INFORMAÇÕES DE ESCLARECIMENTO E PARTICULARIDADES DO LANÇAMENTO EFETUADO."),
    };
    return l;
}

// Five lines in a box of 97 pixels, which holds six (6 x 16 = 96), so there is room for one more.
const QStringList &TrptTermoApresentacao::TextoCorpo2()
{
    static const QStringList l = {
        QStringLiteral("OS DOCUMENTOS, LIVROS, MAPAS E GUIAS FISCAIS IMPRESSOS EXTRAÍDOS DO ARQUIVO-ZET EXIBEM AINDA:"),
        QStringLiteral("A - OS DADOS DA IDENTIFICAÇÃO DO CONTRIBUINTE, DA ASSINATURA DIGITAL, DA GERAÇÃO E DA TRANSMISSÃO DA MÍDIA DIGITAL;"),
        QStringLiteral("B - A MENSAGEM \"VALORES DIVIDIDOS POR 1.000\" SE O VALOR DE UM DOS CAMPOS DO DOCUMENTO EXTRAPOLAR \"99.999.999,99\", FAZENDO COM"),
        QStringLiteral("QUE TODOS OS VALORES NUMÉRICOS SEJAM EXIBIDOS DIVIDIDOS POR MIL, SEM QUE OS VALORES REGISTRADOS DO ARQUIVO SEJAM ALTERADOS;"),
        QStringLiteral("C - O CÓDIGO DE BARRAS BIDIMENSIONAL, CUJA LEITURA REVELA AS INFORMAÇÕES CONTIDAS NA PÁGINA DO DOCUMENTO IMPRESSO."),
    };
    return l;
}

// Built on each call, unlike the other texts, because its last line is the address held in
// m_sitio. When that is empty the line is skipped in the drawing and the rest keeps its place.
QStringList TrptTermoApresentacao::TextoCorpo3() const
{
    return {QStringLiteral("OS IMPRESSOS SÃO UMA REPRODUÇÃO AUTÊNTICA DE PARTE DO CONTEÚDO DO ARQUIVO-ZET, GERADO PELO ZET."), QString(),
            QStringLiteral("OS APLICATIVOS DE RECONHECIMENTO E DE CARGA DO ARQUIVO-ZET PODEM SER OBTIDOS NO SÍTIO DA QUIRA/DV:"), QString(),
            m_sitio.toUpper()};
}

QString TrptTermoApresentacao::SitioAdministracaoTributaria(const TPastasPrograma &pPastas)
{
    // A missing or unreadable settings file only leaves the address out of the printed term.
    try {
        return sitioAdministracaoTributaria(pPastas);
    } catch (const TavirError &) {
        return QString();
    }
}

const QImage &TrptTermoApresentacao::Emblema()
{
    // An emblem of our own: an open book under a five-pointed star, in a round seal.
    static const QImage img = [] {
        // Twice the 80 by 85 box of page 1 in both directions, so the emblem is scaled down there
        // without being distorted.
        QImage i(160, 170, QImage::Format_RGB32);
        // A new QImage holds undefined pixels, so the background has to be painted before anything
        // else.
        i.fill(Qt::white);
        QPainter p(&i);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 4));
        p.drawEllipse(QPointF(80, 85), 72, 78);
        p.setPen(QPen(Qt::black, 2));
        p.drawEllipse(QPointF(80, 85), 62, 68);
        QPolygonF estrela;
        // Ten points, 36 degrees apart, alternate between the tips (radius 22) and the notches
        // (radius 9). The angle starts at -90 degrees, which is upwards because y grows downwards:
        // k = 0 gives (80, 36) and k = 1 about (85.3, 50.7).
        for (int k = 0; k < 10; ++k) {
            const double raio = k % 2 ? 9 : 22;
            const double angulo = -M_PI / 2 + k * M_PI / 5;
            estrela << QPointF(80 + raio * std::cos(angulo), 58 + raio * std::sin(angulo));
        }
        p.setBrush(Qt::black);
        p.drawPolygon(estrela);
        // The star is filled, but the book drawn next has to stay an outline.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, 3));
        // The outline leaves the top of the spine, goes round the left page to the foot of the
        // spine at (80, 132), returns round the right page, and ends by drawing the spine itself.
        QPainterPath livro;
        livro.moveTo(80, 104);
        livro.quadTo(58, 94, 36, 100);
        livro.lineTo(36, 128);
        livro.quadTo(58, 122, 80, 132);
        livro.quadTo(102, 122, 124, 128);
        livro.lineTo(124, 100);
        livro.quadTo(102, 94, 80, 104);
        livro.lineTo(80, 132);
        p.drawPath(livro);
        return i;
    }();
    return img;
}

// Both pointers may be null. Without pDM the queries, the period lookup and the footer processing
// are skipped and the term has one page; without pCombos the municipality and state names stay
// empty.
TrptTermoApresentacao::TrptTermoApresentacao(TDM *pDM, TDMCombos *pCombos, QWidget *pPai)
    : TfrmGenRelatorioQR(pPai), m_dm(pDM), m_combos(pCombos), m_rodape(std::make_unique<TRodapeRelatorio>())
{
    setWindowTitle(QStringLiteral("Termo de apresentação"));
    // The export entries show, with no action of their own here.
    for (QAction *a : {NavItemGerarPDF, NavItemGerarXLS, NavItemGerarTXT})
        a->setVisible(true);

    qrpRelatorio.Titulo = QStringLiteral("Termo de apresentação");
    qrpRelatorio.Orientacao = QPageLayout::Landscape;
    qrpRelatorio.Unidade = TUnidade::Pixel;
    qrpRelatorio.MargensMm = QMarginsF(10, 10, 9, 10);
    // The same 556 by 62 that desenhaPagina1 passes when it places the symbol; change the two
    // together.
    qrpRelatorio.CaixaSimbolo = QSizeF(556, 62);

    // Identification and accountant of the open period.
    if (m_dm) {
        const int movimento = m_dm->ContextoAplicacao()->DadosMovimento().Movimento;
        trabalho::TComando cmd(m_dm->sqlCon);
        cmd.linhas(QStringLiteral("select T101_NOME_EMPR, T101_NUM, T101_COMPL, T101_IE, T101_CNPJ, T101_CPF, T101_NIRE, T101_END, "
                                  "T101_BAIRRO, T101_COD_MUN, T101_UF, T101_NOME_RESP, T101_CPF_RESP from T101_IDENTIFICACAO "
                                  "where T000_MOVIMENTO = :MOVIMENTO"),
                   {{"MOVIMENTO", FbValue(movimento)}}, [this](const TDataSet &d) {
                       // The first row wins and later ones are ignored. The flag also decides,
                       // further down, whether the term has a second page.
                       if (m_temIdentificacao)
                           return;
                       m_temIdentificacao = true;
                       const auto t = [&d](const char *c) { return d.FieldByName(QLatin1String(c)).AsString(); };
                       // The values are assigned by position, in the order of the select. They are
                       // all strings, so a column moved in one place alone would put data under
                       // the wrong caption without a compile error.
                       m_ident = {t("T101_NOME_EMPR"), t("T101_NUM"), t("T101_COMPL"),   t("T101_IE"),     t("T101_CNPJ"),
                                  t("T101_CPF"),       t("T101_NIRE"), t("T101_END"),    t("T101_BAIRRO"), t("T101_COD_MUN"),
                                  t("T101_UF"),        t("T101_NOME_RESP"), t("T101_CPF_RESP")};
                   });
        bool temContabilista = false;
        cmd.linhas(QStringLiteral("select t108_nome, t108_cpf, t108_crc from T108_CONTABILISTA where T000_MOVIMENTO = :MOVIMENTO"),
                   {{"MOVIMENTO", FbValue(movimento)}}, [this, &temContabilista](const TDataSet &d) {
                       // A separate flag marks the first row, because the number itself may be
                       // empty and could not tell whether a row had been read.
                       if (!temContabilista)
                           m_cpfContabilista = d.FieldByName(QStringLiteral("t108_cpf")).AsString();
                       temContabilista = true;
                   });
    }

    // The document number: the CNPJ when there is one, else the CPF; with neither the CNPJ cell.
    if (!tiraEspacos(m_ident.CNPJ).isEmpty()) {
        // The mask expects bare digits and adds the punctuation; the backslash keeps the slash
        // literal. For example, 11222333000181 prints as 11.222.333/0001-81.
        m_documento = format::formatMaskText(u"99.999.999\\/9999-99;0; ", m_ident.CNPJ);
    } else if (!tiraEspacos(m_ident.CPF).isEmpty()) {
        m_rotuloDocumento = QStringLiteral("CPF:");
        m_documento = format::formatMaskText(u"999.999.999\\-99;0; ", m_ident.CPF);
    } else {
        // Blank at this point, so the caption prints with nothing readable beside it.
        m_documento = m_ident.CNPJ;
    }

    // The open period's row of the period dataset.
    if (m_dm) {
        TClientDataSet &mov = m_dm->cdsMovimento;
        if (!mov.Active())
            mov.Open();
        // The dataset belongs to the data module, so its cursor stays on the open period after
        // this constructor ends.
        mov.Locate(QStringLiteral("MOVIMENTO"), FbValue(m_dm->ContextoAplicacao()->DadosMovimento().Movimento));
    }

    // The footer of the period.
    m_rodape->Limpar();
    if (m_dm) {
        m_rodape->setObrigatoriedade(QString(m_dm->ContextoAplicacao()->DadosMovimento().Obrigatoriedade));
        // A false result marks the period as refused: no payload is generated below, and
        // Visualizar closes the window instead of previewing.
        m_recusado = !m_rodape->ProcessarDadosFixosRodape(*m_dm);
    }
    m_rodape->setCodBarraFicticio(false);

    // From here on the footer's results are copied into members. The drawing methods use these
    // copies, so a change made to the footer object later would not reach the page.
    m_exercicio = m_rodape->Exercicio();
    m_periodo = m_rodape->Periodo();
    m_livro = m_rodape->Livro();
    m_hash = m_rodape->Hash();
    if (m_rodape->ShowDocSemValorFiscal()) {
        m_aviso = m_rodape->DocSemValorFiscal();
        // Lines 1 to 3 move to the places of lines 3 to 5.
        m_topoLinhas[0] = 686;
        // 686, 704 and 720 are also the tops of the period, book and sheet rows at the left of the
        // footer, so the moved lines stay level with them.
        m_topoLinhas[1] = 704;
        m_topoLinhas[2] = 720;
    }
    // Either footer flag is enough to show the symbol; the text itself is fetched further down.
    m_mostraSimbolo = m_rodape->ShowbcodRelatorio() || m_rodape->ShowqimPDF();

    // The signer the footer found; the captions print also for an unsigned period.
    m_cpfAssinatura = m_rodape->cpfAssinatura();
    m_nomeAssinante = m_rodape->nomeAssinante();
    m_certificado = m_rodape->certificadoDigital();
    // Zero stands for no signature time. The text then stays empty and page 1 prints the caption
    // alone, rather than a date made from zero.
    if (m_rodape->datahoraAssinatura() != 0)
        m_datahoraAssinatura = format::toQDateTime(m_rodape->datahoraAssinatura()).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));

    const QString *linhas[] = {&m_rodape->Linha01(), &m_rodape->Linha02(), &m_rodape->Linha03(), &m_rodape->Linha04(), &m_rodape->Linha05()};
    // The addresses point at strings held by the footer object, which outlives this loop; the
    // array only lets five separately named accessors be copied by index.
    for (int i = 0; i < 5; ++i)
        m_linhas[i] = *linhas[i];

    // The term's payload, from the data module's identification, for a generated or transmitted
    // period; its symbol is drawn once, here.
    if (!m_recusado && (m_rodape->FlgMovimentoJaGerado() || m_rodape->FlgMovimentoJaTransmitido()) && m_dm) {
        // A data module without this dataset is accepted: no payload is generated and the
        // constructor goes on.
        if (TClientDataSet *ident = m_dm->FindClientDataSet(QStringLiteral("cdsIdentificacao"))) {
            const TVisaoDataSet visao(*ident, TGeradorCodBarras::CamposTermos());
            // The generator is a temporary and is handed the footer object, the same one that is
            // asked for the symbol just below, so this call has to come first.
            TGeradorCodBarras().GeraCodigoDeBarrasRelTermoApresentacao(0, visao, *m_rodape);
        }
    }
    // The footer is asked even when the symbol is not to be shown, because m_mostraSimbolo is
    // tested after the call. No value leaves m_simbolo as it was. The conversion gives one byte
    // per character, so characters outside Latin-1 would not survive it.
    if (const std::optional<QString> s = m_rodape->ProcessaCodigoBarra(1); s && m_mostraSimbolo)
        m_simbolo = s->toLatin1();

    m_sitio = m_dm ? SitioAdministracaoTributaria(m_dm->Pastas()) : QString();

    // Page 1 for the title band, page 2 once for the period's identification row.
    qrpRelatorio.Paginacao = TRelatorio::TPaginacao::Fluxo;
    // One row of the band is one page. Without an identification row only page 1 is produced.
    qrpRelatorio.QuantidadeLinhas = m_temIdentificacao ? 2 : 1;
    qrpRelatorio.Detalhe = {kAlturaPagina1, [this](TDesenhoBanda &d, int pLinha) {
                                if (pLinha == 0)
                                    desenhaPagina1(d);
                                else
                                    desenhaPagina2(d);
                            }};
    // Captured by value, so this callback does not depend on the window, unlike the one in
    // Detalhe, which the destructor has to clear. Pages are counted from 1 here, whereas the
    // band's rows start at 0.
    const QByteArray simbolo = m_simbolo;
    qrpRelatorio.Simbolo = [simbolo](int pPagina) { return pPagina == 1 ? simbolo : QByteArray(); };
    // Called last, because it compares tax numbers read from the identification, the accountant
    // and the footer above.
    TitleBand1BeforePrint();
}

TrptTermoApresentacao::~TrptTermoApresentacao()
{
    // The plan keeps copies of the bands, which draw from this window.
    qrpRelatorio.Detalhe = {};
}

QString TrptTermoApresentacao::qdbInscEstadualEsq() const { return TTermoLivroFiscal::formataInscricao(m_ident.IE); }

QString TrptTermoApresentacao::QrCpf() const
{
    // An unsigned period prints the caption alone, without the mask's literals.
    return tiraEspacos(m_cpfAssinatura).isEmpty() ? QString() : TTermoLivroFiscal::formataCpf(m_cpfAssinatura);
}

// The comma and the space are added whatever the parts hold: END "RUA A", NUM "10" and COMPL
// "FUNDOS" give "RUA A, 10 FUNDOS".
QString TrptTermoApresentacao::qrdbtEndereco() const
{
    return m_ident.END + QStringLiteral(", ") + m_ident.NUM + QLatin1Char(' ') + tiraEspacos(m_ident.COMPL);
}

// Turns the municipality and state codes into names and chooses the caption for the signer. Both
// names are cleared first, so a code that is not found prints as an empty value and not as an
// earlier result.
void TrptTermoApresentacao::TitleBand1BeforePrint()
{
    m_municipio.clear();
    m_uf.clear();
    if (m_combos) {
        bool numero = false;
        // The code is compared as a number, so leading zeros do not matter: "0012" matches 12.
        // Empty or non-numeric text sets numero to false and the search is skipped.
        const int codigo = m_ident.COD_MUN.trimmed().toInt(&numero);
        if (TMemData *l = m_combos->Lista(QStringLiteral("mdtMunicipio")); l && numero) {
            // A linear search that moves the list's own cursor and leaves it on the match, or at
            // the end when there is none.
            for (l->First(); !l->Eof(); l->Next())
                if (l->FieldByName(QStringLiteral("CODMUNICIPIO")).AsInteger() == codigo) {
                    m_municipio = l->FieldByName(QStringLiteral("DESCRICAO")).AsString().toUpper();
                    break;
                }
        }
        if (TMemData *l = m_combos->Lista(QStringLiteral("mdtUF"))) {
            // The state is matched as text, not as a number, so case and spaces count.
            for (l->First(); !l->Eof(); l->Next())
                if (l->FieldByName(QStringLiteral("CODIGOALFA")).AsString() == m_ident.UF) {
                    m_uf = l->FieldByName(QStringLiteral("DESCRICAO")).AsString().toUpper();
                    break;
                }
        }
    }
    // The responsible person's caption when the accountant is that person, or when the period's
    // signer (the one the signer block prints) is.
    if (m_cpfContabilista == m_ident.CPF_RESP || m_cpfAssinatura == m_ident.CPF_RESP)
        m_rotuloAssinante = QStringLiteral("RESPONSÁVEL:");
    else
        m_rotuloAssinante = QStringLiteral("CONTABILISTA:");
}

// The refusal was recorded by the constructor and is acted on at this click; other periods go on
// to the base method.
void TrptTermoApresentacao::NavItemVisualizarClick(QObject *Sender)
{
    if (m_recusado) {
        // The footer refused the period and said why: nothing prints.
        close();
        return;
    }
    TfrmGenRelatorioQR::NavItemVisualizarClick(Sender);
}

// Draws from members alone, so it can run again for each preview or print. Positions are pixels
// from the top left of the band; the sheet row and the digest end at 720 + 14 = 734, inside the
// band's 747.
void TrptTermoApresentacao::desenhaPagina1(TDesenhoBanda &d) const
{
    const double w = kLarguraBanda;
    const auto titulo = [&](double x, double y, double largura, const QString &t) {
        d.texto(x, y, largura, 20, t, Qt::AlignCenter, kTitulo, kUmaLinha);
    };
    // The middle of the emblem is at 484 + 40 = 524, within two pixels of the middle of the
    // headings.
    d.imagem(484, 0, 80, 85, Emblema());
    titulo(0, 93, w, QStringLiteral("ESTADO DE DRAVONIA"));
    titulo(0, 112, w, QStringLiteral("VESMARQUE"));
    // Centred on the page as the lines above, in boxes that hold them whole.
    titulo(0, 139, w, QStringLiteral("TERMO DE APRESENTAÇÃO"));
    titulo(0, 164, w, QStringLiteral("ESCRITURAÇÃO FISCAL DO ICMS"));

    // The contents text, line by line, growing with its lines.
    double y = 208;
    // Seven lines starting at 208 end at 320. The fields below have fixed tops, the first at 399,
    // so eleven lines would still fit (384) and a twelfth would run into them.
    for (const QString &l : TextoAbertura()) {
        if (!l.isEmpty())
            d.texto(2, y, 1043, kPasso, l, Qt::AlignLeft | Qt::AlignVCenter, kCorpo, kUmaLinha);
        // Advances for an empty entry too, which is how a blank line gets its space.
        y += kPasso;
    }

    // The parameter esquerda is both the width of the caption's box and the left edge of the
    // value, which runs on to 1043. With 140, the company name gets 903 pixels. A longer caption
    // therefore needs a larger esquerda.
    const auto campo = [&](double top, const QString &rotulo, double esquerda, const QString &valor, bool negrito) {
        d.texto(0, top, esquerda, 17, rotulo, Qt::AlignLeft | Qt::AlignVCenter, kCorpo, kUmaLinha);
        d.texto(esquerda, top, 1043 - esquerda, 17, valor, Qt::AlignLeft | Qt::AlignVCenter, negrito ? kCorpoNegrito : kCorpo, kUmaLinha);
    };
    campo(399, QStringLiteral("NOME EMPRESARIAL:"), 140, m_ident.NOME_EMPR, true);
    campo(417, QStringLiteral("INSCRIÇÃO ESTADUAL: "), 162, qdbInscEstadualEsq(), true);
    campo(434, m_rotuloDocumento, 42, m_documento, true);
    campo(452, QStringLiteral("NIRE:"), 45, m_ident.NIRE, true);
    campo(477, QStringLiteral("ENDEREÇO:"), 76, qrdbtEndereco(), false);
    campo(494, QStringLiteral("BAIRRO:"), 61, m_ident.BAIRRO, false);
    campo(512, QStringLiteral("MUNICÍPIO:"), 84, m_municipio, false);
    campo(529, QStringLiteral("ESTADO:"), 64, m_uf, false);
    // The caption was chosen by TitleBand1BeforePrint from the tax numbers, while the name beside
    // it is the signer reported by the footer.
    campo(554, m_rotuloAssinante, 111, m_nomeAssinante, true);
    campo(572, QStringLiteral("CPF:"), 39, QrCpf(), true);
    campo(589, QStringLiteral("ASSINADO EM: "), 111, m_datahoraAssinatura, true);
    campo(606, QStringLiteral("CERTIFICADO DIGITAL:  "), 183, m_certificado, true);

    // The footer: exercise, period, book and sheet; the symbol and the digest; the five lines.
    const std::pair<const char16_t *, const QString *> rodape[] = {
        {u"EXERCÍCIO:", &m_exercicio}, {u"PERÍODO  :", &m_periodo}, {u"LIVRO    :", &m_livro}, {u"FOLHA    :", nullptr}};
    // Paired with the entries of rodape by index, so both arrays and the loop's count of four have
    // to change together.
    const double topos[] = {670, 686, 704, 720};
    for (int i = 0; i < 4; ++i) {
        d.texto(2, topos[i], 76, 14, QString::fromUtf16(rodape[i].first), Qt::AlignLeft | Qt::AlignVCenter, kRodape, kUmaLinha);
        // The sheet row has no member behind it: its null pointer selects the fixed "1/2".
        d.texto(78, topos[i], 115, 14, rodape[i].second ? *rodape[i].second : QStringLiteral("1/2"), Qt::AlignLeft | Qt::AlignVCenter,
                kRodapeNegrito, kUmaLinha);
    }
    // The symbol's box runs from 655 to 717, just above the digest at 720. Without a symbol the
    // space stays blank and nothing moves up.
    if (!m_simbolo.isEmpty())
        d.simbolo(195, 655, 556, 62);
    d.texto(195, 720, 557, 14, m_hash, Qt::AlignLeft | Qt::AlignVCenter, kRodapeNegrito, kUmaLinha);
    for (int i = 0; i < 5; ++i)
        if (!m_linhas[i].isEmpty())
            d.texto(760, m_topoLinhas[i], 262, 14, m_linhas[i], Qt::AlignRight | Qt::AlignVCenter, kLinhasRodape, kUmaLinha);
    // The notice's box, 344 to 609 across and 674 to 713 down, lies inside the symbol's box of 195
    // to 751 and 655 to 717, so the two share that space when both are present.
    if (!m_aviso.isEmpty())
        d.texto(344, 674, 265, 39, m_aviso, Qt::AlignCenter, TFonte{TFace::Fixa, 7, true}, TEstiloTexto{true, false, 0});
}

// The three text boxes follow one another without overlapping, at 82 to 482, 488 to 585 and 591 to
// 691, all within the band. A taller box has to push the ones below it down.
void TrptTermoApresentacao::desenhaPagina2(TDesenhoBanda &d) const
{
    d.texto(241, 6, 495, 20, QStringLiteral("VESMARQUE"), Qt::AlignCenter, kTitulo, kUmaLinha);
    d.texto(284, 24, 406, 20, QStringLiteral("TERMO DE ORIENTAÇÃO"), Qt::AlignCenter, kTitulo, kUmaLinha);
    // The three texts keep their boxes: a line beyond the box's height does not print.
    const auto texto = [&](double top, double largura, double altura, const QStringList &linhas, const TFonte &fonte, Qt::Alignment a) {
        double y = top;
        for (const QString &l : linhas) {
            if (y + kPasso > top + altura + 0.5)
                break;
            if (!l.isEmpty())
                d.texto(2, y, largura, kPasso, l, a | Qt::AlignVCenter, fonte, TEstiloTexto{false, true, 0});
            y += kPasso;
        }
    };
    texto(82, 1033, 400, TextoTermoParte(), kCorpo, Qt::AlignLeft);
    texto(488, 1033, 97, TextoCorpo2(), kCorpoNegrito, Qt::AlignLeft);
    // Five entries, two of them blank, take 80 of the 100 pixels. This is the one text of the page
    // that is centred.
    texto(591, 1032, 100, TextoCorpo3(), kCorpoNegrito, Qt::AlignHCenter);
}

void registraTermoApresentacao(TColecaoForms &pColecao)
{
    pColecao.registraClasse(QStringLiteral("TrptTermoApresentacao"), [&pColecao](TConfigForm &) -> QWidget * {
        // The data module is passed as a pointer and may be null, which the constructor allows
        // for, so this factory returns a window in either case. The window has no parent, which
        // leaves its lifetime to the caller.
        return new TrptTermoApresentacao(pColecao.GetDM(), pColecao.DMFiltro());
    });
}

} // namespace tavir
