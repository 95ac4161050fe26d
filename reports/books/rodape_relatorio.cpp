/*
 * Collects what a printed page's footer says about the open period and decides which symbol text a
 * page carries. ProcessarDadosFixosRodape comes first: it empties the payload list, reads the
 * generation, transmission, signature and identification dates, and turns them into lines, flags
 * and notices. Payloads are therefore appended after it, and the two symbol lookups then read them
 * through textoSimbolo. The refusal flag links both halves: a period whose transmission protocol
 * is rejected yields no symbol on any page until the flag is reset.
 */
#include "reports/books/rodape_relatorio.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "layout/contexto_zet.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/field.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_error.h"
#include "platform/format/numbers.h"
#include "reports/books/gerador_cod_barras.h"
#include "util/text_routines.h"

#include <QRandomGenerator>

#include <algorithm>

namespace tavir {

const QString TRodapeRelatorio::kDocSemValorFiscalDemonstracao =
    QStringLiteral("MODO DE DEMONSTRAÇÃO - RASCUNHO SEM VALOR FISCAL");
const QString TRodapeRelatorio::kDocSemValorFiscal = QStringLiteral(
    "RASCUNHO SEM VALOR FISCAL:\r\neste impresso foi obtido a partir de um arquivo \r\nnão validado e sem a requerida "
    "assinatura digital");
const QString TRodapeRelatorio::kMensagemTransmissaoCorrompida = QStringLiteral(
    "Este movimento apresentou corrupção nos dados de transmissão.\rO relatório não pode ser impresso. Para imprimir "
    "este movimento\rsem informações de geração\re transmissão é preciso desbloqueá-lo");

QString textoSimboloFicticio(const std::function<int()> &pAleatorio)
{
    // Built once and reused: 48 characters taken four times, so 192 characters in each of the two
    // gaps between number groups.
    static const QString kTexto = QStringLiteral("TEXTO TEXTO TEXTO TEXTO TEXTO TEXTO TEXTO TEXTO ").repeated(4);
    QString t;
    for (int grupo = 0; grupo < 3; ++grupo) {
        // The numbers are not padded, so 7, 42 and 999 come out as "742999" and the length of the
        // text varies from call to call.
        for (int i = 0; i < 3; ++i)
            t += QString::number(pAleatorio());
        if (grupo < 2)
            t += kTexto;
    }
    return t;
}

TCodBarDados::TCodBarDados()
{
    // The first function writes a row into bytes and the second rebuilds it. Both must handle the
    // page number first and the text second; a field added to TLinha has to be added to both, at
    // the same place, or rows that left memory come back wrong.
    m_linhas.permiteDescarte(
        [](const void *, const TLinha &l, QByteArray &b) {
            codigo_linha::poeValor<qint32>(b, l.CODPAGINA);
            codigo_linha::poeTexto(b, l.DADOSCOMPACTADOS);
        },
        [](const void *, const char *p, TLinha &l) {
            l.CODPAGINA = codigo_linha::tiraValor<qint32>(p);
            codigo_linha::tiraTexto(p, l.DADOSCOMPACTADOS);
        },
        nullptr, kJanela);
}

const QString *TCodBarDados::Localiza(int CODPAGINA) const
{
    // The map keeps the position of the first append for a page: after pages 5, 6, 5 a search for
    // 5 reads row 0. The pointer refers to the row store itself, so copy the text before reading
    // other rows.
    const auto i = m_primeira.find(CODPAGINA);
    return i == m_primeira.end() ? nullptr : &m_linhas[i->second].DADOSCOMPACTADOS;
}

// The upper bound of bounded is exclusive, hence 0 to 999. Both functions are public members, so a
// caller can put in a fixed clock or number source to get repeatable output.
TRodapeRelatorio::TRodapeRelatorio()
    : Agora([] { return QDateTime::currentDateTime(); }),
      Aleatorio([] { return int(QRandomGenerator::global()->bounded(1000)); })
{
}

void TRodapeRelatorio::Limpar()
{
    // The payload list is not touched here. Clearing fObrigatoriedade makes the next
    // ProcessarDadosFixosRodape fall back to "D", and clearing fComplemento lets the pages' own
    // payloads through again.
    for (QString *t : {&fExercicio, &fPeriodo, &fLivro, &fModeloLivro, &fDataTrans, &fHoraTrans, &fProtTrans, &fHash,
                       &fDocSemValorFiscal, &fLinha01, &fLinha02, &fLinha03, &fLinha04, &fLinha05, &fcpfAssinatura,
                       &fNomeAssinante, &fCertificadoDigital, &fObrigatoriedade, &fComplemento})
        t->clear();
    fLivroInt = 0;
    fFolha = 0;
    fShowDocSemValorFiscal = fShowbcodRelatorio = fShowqimPDF = false;
    fFlgMovimentoJaGerado = fFlgMovimentoJaTransmitido = fFlgMovimentoJaAssinado = false;
    fPeriodoRecusado = false;
}

bool TRodapeRelatorio::InscricaoDemonstracao(const QString &pIE)
{
    // The whole registration must be one of the ten texts: an empty or short one is no match.
    const QString ie = tiraEspacos(pIE);
    // The length test comes first because at(0) needs a non-empty text. "111111111" matches; eight
    // ones or "111111112" do not.
    return ie.size() == 9 && ie.at(0) >= u'0' && ie.at(0) <= u'9' && ie == QString(9, ie.at(0));
}

QString TRodapeRelatorio::VersaoGeracaoFormatada(const QString &pVersao)
{
    const QString v = tiraEspacos(pVersao);
    // The empty test is needed because all_of is true for an empty range. A version that already
    // has dots, such as "1.0.1", fails the digit test and is returned unsplit.
    if (v.isEmpty() || !std::all_of(v.begin(), v.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return v;
    return QStringList{v.mid(0, 1), v.mid(1, 1), v.mid(2, 1), tiraEspacos(v.mid(3))}.join(QLatin1Char('.'));
}

namespace {
QString dataHora(format::TDateTime pValor, bool pHora)
{
    const QDateTime d = format::toQDateTime(pValor);
    return pHora ? d.toString(QStringLiteral("HH:mm:ss")) : d.toString(QStringLiteral("dd/MM/yyyy"));
}
//! Reads the first row of a query (the queries have no order); true when there was one.
bool primeiraLinha(trabalho::TComando &pComando, const QString &pSql, trabalho::Parametros pParametros,
                   const std::function<void(const TDataSet &)> &pLinha)
{
    // The row function runs for every row delivered, but the exchange lets just the first one
    // reach pLinha. The same variable then tells whether there was a row at all.
    bool primeira = true;
    pComando.linhas(pSql, pParametros, [&](const TDataSet &ds) {
        if (std::exchange(primeira, false))
            pLinha(ds);
    });
    return !primeira;
}
} // namespace

bool TRodapeRelatorio::ProcessarDadosFixosRodape(TDM &pDM)
{
    // The placeholder is switched on again at every call, so a caller wanting real payloads must
    // call setCodBarraFicticio(false) after this method, not before it.
    fCodBarraFicticio = true;
    fcpfAssinatura.clear();
    fFlgMovimentoJaGerado = fFlgMovimentoJaTransmitido = fFlgMovimentoJaAssinado = false;
    fPeriodoRecusado = false;
    // Payloads of an earlier run are dropped, so nothing may be appended before this call.
    fcdsCodBarDados.Clear();
    if (fObrigatoriedade.isEmpty())
        fObrigatoriedade = QStringLiteral("D");

    const TContextoAplicacao &contexto = *pDM.ContextoAplicacao();
    trabalho::TComando cmd(pDM.sqlCon);

    struct
    {
        format::TDateTime dataHora = 0;
        QString regras, versao, recibo, protocolo;
    } geracao;
    // Zero stands for "no generation" and skips the two queries below.
    qint64 codigoGeracao = 0;
    fFlgMovimentoJaGerado = primeiraLinha(
        cmd,
        QStringLiteral(
            "select CODIGO_GERACAO, DATAHORA_GERACAO, VERSAO_REGRAS_VALIDACAO, VERSAO_GERACAO, RECIBO_MIDIA, "
            "PROTOCOLO_MIDIA from GERACAO where OBRIGATORIEDADE = :O and MOVIMENTO = :M"),
        {{"O", FbValue(fObrigatoriedade)}, {"M", FbValue(contexto.DadosMovimento().Movimento)}},
        [&](const TDataSet &ds) {
            codigoGeracao = ds.FieldByName(QStringLiteral("CODIGO_GERACAO")).AsLargeInt();
            geracao.dataHora = ds.FieldByName(QStringLiteral("DATAHORA_GERACAO")).AsDateTime();
            geracao.regras = ds.FieldByName(QStringLiteral("VERSAO_REGRAS_VALIDACAO")).AsString();
            geracao.versao = ds.FieldByName(QStringLiteral("VERSAO_GERACAO")).AsString();
            geracao.recibo = ds.FieldByName(QStringLiteral("RECIBO_MIDIA")).AsString();
            geracao.protocolo = ds.FieldByName(QStringLiteral("PROTOCOLO_MIDIA")).AsString();
        });

    QString protocoloTransmissao;
    format::TDateTime dataHoraTransmissao = 0;
    QString hashAssinatura;
    // Transmission and signature are both looked up by the generation's code, so without one their
    // flags keep the false set above.
    if (codigoGeracao != 0) {
        fFlgMovimentoJaTransmitido = primeiraLinha(
            cmd,
            QStringLiteral(
                "select PROTOCOLO_TRANSMISSAO, DATAHORA_TRANSMISSAO from TRANSMISSAO where CODIGO_GERACAO = :C"),
            {{"C", FbValue(codigoGeracao)}}, [&](const TDataSet &ds) {
                protocoloTransmissao = ds.FieldByName(QStringLiteral("PROTOCOLO_TRANSMISSAO")).AsString();
                dataHoraTransmissao = ds.FieldByName(QStringLiteral("DATAHORA_TRANSMISSAO")).AsDateTime();
            });
        fFlgMovimentoJaAssinado = primeiraLinha(
            cmd,
            QStringLiteral(
                "select CPF, NOME_ASSINANTE, DATAHORA_ASSINATURA, CERTIFICADO_DIGITAL, HASH_ASSINATURA from ASSINATURA "
                "where CODIGO_GERACAO = :C"),
            {{"C", FbValue(codigoGeracao)}}, [&](const TDataSet &ds) {
                fcpfAssinatura = ds.FieldByName(QStringLiteral("CPF")).AsString();
                fNomeAssinante = ds.FieldByName(QStringLiteral("NOME_ASSINANTE")).AsString();
                fDatahoraAssinatura = ds.FieldByName(QStringLiteral("DATAHORA_ASSINATURA")).AsDateTime();
                fCertificadoDigital = ds.FieldByName(QStringLiteral("CERTIFICADO_DIGITAL")).AsString();
                hashAssinatura = ds.FieldByName(QStringLiteral("HASH_ASSINATURA")).AsString();
            });
    }

    // The period starts out as a draft with its notice showing; a generation or a transmission
    // found further down removes the notice and turns the symbol on.
    fDocSemValorFiscal =
        InscricaoDemonstracao(contexto.DadosIdentificacao().IE) ? kDocSemValorFiscalDemonstracao : kDocSemValorFiscal;
    fShowDocSemValorFiscal = true;
    fShowbcodRelatorio = fShowqimPDF = false;

    TClientDataSet *ident = pDM.FindClientDataSet(QStringLiteral("cdsIdentificacao"));
    if (!ident)
        throw EDatabaseError(QStringLiteral("Componente \"cdsIdentificacao\" não encontrado."));
    if (!ident->Active())
        ident->Open();
    // These stay empty when the start date is null, which makes the book number conversion below
    // fail.
    QString ano, mes, periodo;
    TField &inicio = ident->FieldByName(QStringLiteral("T101_DT_INI"));
    if (!inicio.IsNull()) {
        try {
            // Both dates are read before any text is assigned, so an error in either conversion
            // leaves year, month and period all empty.
            const QDate di = format::toQDate(inicio.AsDateTime());
            const QDate df = format::toQDate(ident->FieldByName(QStringLiteral("T101_DT_FIN")).AsDateTime());
            ano = di.toString(QStringLiteral("yyyy"));
            mes = di.toString(QStringLiteral("MM"));
            periodo =
                di.toString(QStringLiteral("dd/MM")) + QStringLiteral(" a ") + df.toString(QStringLiteral("dd/MM"));
        } catch (const TavirError &) {
            periodo.clear();
        }
    }
    fExercicio = ano;
    fPeriodo = periodo;
    fLivro = ano.isEmpty() ? QString() : mes + QLatin1Char('/') + ano;
    // Without identification dates the book number cannot be formed: the caller reports it.
    fLivroInt = format::strToInt(mes + ano);

    const QString versaoPrograma = pDM.FileInfo.FileVersion();
    // The clock is read once, so the date and the time on the "imp" line belong to the same
    // instant even around midnight.
    const format::TDateTime agora = format::fromQDateTime(Agora());
    if (fFlgMovimentoJaGerado) {
        fLinha01 = QStringLiteral("ger ") + dataHora(geracao.dataHora, false) + QStringLiteral(" * ") +
                   dataHora(geracao.dataHora, true) + QStringLiteral(" * rgr ") + tiraEspacos(geracao.regras);
        fLinha02 = QStringLiteral("rec/prt ") + geracao.recibo + QLatin1Char('-') + geracao.protocolo +
                   QStringLiteral(" * ZET v ") + VersaoGeracaoFormatada(geracao.versao);
        // This line carries the version of the running program, while the line above carries the
        // version that made the generation.
        fLinha03 = QStringLiteral("imp ") + dataHora(agora, false) + QStringLiteral(" * ") + dataHora(agora, true) +
                   QStringLiteral(" * ZET v ") + versaoPrograma;
        // The text is filled for any generated period; without a signature row nothing follows
        // "MD5: ".
        fHash = QStringLiteral("c2D PDF-417 vrB; arquivo: ") + QString::number(kTamanhoArquivoPadrao) +
                QStringLiteral("KB; MD5: ") + hashAssinatura;
        fDocSemValorFiscal.clear();
        fShowDocSemValorFiscal = false;
        fShowbcodRelatorio = fShowqimPDF = true;
    } else {
        // With no context object the rules version is left blank.
        fLinha01 = QStringLiteral("rgr ") + (pDM.Contexto() ? pDM.Contexto()->VersaoXML : QString());
        fLinha02 = QStringLiteral("ZET * vrS ") + versaoPrograma;
        fLinha03 = QStringLiteral("imp ") + dataHora(agora, false) + QStringLiteral(" * ") + dataHora(agora, true) +
                   QStringLiteral(" * rgV ") + versaoPrograma;
        fHash.clear();
    }

    if (fFlgMovimentoJaTransmitido) {
        fLinha04 = QStringLiteral("trm-prt ") + protocoloTransmissao;
        fProtTrans = protocoloTransmissao;
        fDataTrans = dataHora(dataHoraTransmissao, false);
        fHoraTrans = dataHora(dataHoraTransmissao, true);
        fLinha05 = QStringLiteral("trm ") + fDataTrans + QStringLiteral(" * ") + fHoraTrans;
        fDocSemValorFiscal.clear();
        fShowDocSemValorFiscal = false;
        fShowbcodRelatorio = fShowqimPDF = true;
        // A protocol of one character, or one the page header cannot read as its three groups of
        // digits, is refused here, before any page or payload is made.
        if (tiraEspacos(protocoloTransmissao).size() == 1 ||
            !TGeradorCodBarras::ProtocoloLegivel(protocoloTransmissao)) {
            // The message goes to one receiver at most. With neither hook set, the false result
            // and PeriodoRecusado are the remaining signs of the refusal.
            if (OnErro)
                OnErro(kMensagemTransmissaoCorrompida);
            else if (pDM.OnMensagem)
                pDM.OnMensagem(TTipoMensagem::Erro, kMensagemTransmissaoCorrompida);
            // The dataset is closed even if it was open on entry; the next call opens it again.
            ident->Close();
            // From here textoSimbolo answers nothing for any page.
            fPeriodoRecusado = true;
            return false;
        }
    }
    return true;
}

std::optional<QString> TRodapeRelatorio::ProcessaCodigoBarra(int p) const { return textoSimbolo(fcdsCodBarDados.Localiza(p)); }

std::optional<QString> TRodapeRelatorio::ProcessaCodigoBarraDaOrdem(int n) const
{
    const auto &l = fcdsCodBarDados.Linhas();
    // The position counts appends, not page numbers: with pages 3, 4 and 5 appended, position 0
    // gives the payload of page 3. A position outside the list becomes null, treated like a page
    // without payload.
    return textoSimbolo(n >= 0 && size_t(n) < l.size() ? &l[size_t(n)].DADOSCOMPACTADOS : nullptr);
}

std::optional<QString> TRodapeRelatorio::textoSimbolo(const QString *dados) const
{
    if (fPeriodoRecusado)
        return std::nullopt;
    // This test precedes the placeholder and the complement, so neither is shown on a page that
    // has no payload row.
    if (!dados)
        return std::nullopt;
    // New random numbers are drawn at each call, so asking twice for the same page can give two
    // different texts.
    if (fCodBarraFicticio)
        return textoSimboloFicticio(Aleatorio);
    // One complement replaces the payload of every page that has one.
    if (!fComplemento.isEmpty())
        return somenteAlfanumericos(fComplemento);
    // Returning a copy keeps the text valid after other rows are read.
    return *dados;
}

} // namespace tavir
