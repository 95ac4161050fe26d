// The GI-ICMS capsule of the add-documents form: its media archive unpacked safely, its index
// checked against the open period, and its generation, signature and transmission recorded.

#include "reading/entrega_giam.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "media/recibo_capsula.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/field.h"
#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace tavir {

namespace {

// Dots and blanks dropped, a comma made a dot.
QString semPontos(QString t)
{
    // The dots must go before the comma becomes one, or the decimal mark would be lost too:
    // "1.234,56" ends as "1234.56". Hyphens and slashes are kept.
    t.remove(QLatin1Char('.'));
    t.remove(QLatin1Char(' '));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t;
}

// "dd/mm/yyyy" and "hh:nn:ss" by their character positions; EConvertError when they do not decode.
QDateTime dataHoraPosicoes(const QString &data, const QString &hora, bool anoPrimeiro)
{
    // Only positions count; the separators are not looked at. "05/03/2024" and, with the year
    // first, "2024-03-05" both give 5 March 2024. Text that is no number converts to 0, which is
    // not a valid day or month.
    const QDate d = anoPrimeiro ? QDate(data.mid(0, 4).toInt(), data.mid(5, 2).toInt(), data.mid(8, 2).toInt())
                                : QDate(data.mid(6, 4).toInt(), data.mid(3, 2).toInt(), data.mid(0, 2).toInt());
    const QTime h(hora.mid(0, 2).toInt(), hora.mid(3, 2).toInt(), hora.mid(6, 2).toInt());
    // The length test is needed for the time: an empty hour converts to 00:00:00, which QTime
    // accepts as valid.
    if (!d.isValid() || !h.isValid() || hora.trimmed().size() < 8)
        throw EConvertError(QStringLiteral("'%1 %2' não é uma data e hora válida").arg(data, hora));
    return QDateTime(d, h);
}

} // namespace

// --- Media archive --------------------------------------------------------------------------------

QString NomeSeguro(const QString &pNome)
{
    // Characters outside the list are dropped, not replaced, so "05/03/2024" becomes "05032024"
    // and different names can come out equal. A name with no listed character comes out empty.
    QString out;
    for (const QChar c : pNome)
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') || c == QLatin1Char('.')
            || c == QLatin1Char('-'))
            out += c;
    // Done after the filter because dropping characters can bring dots to the front: "/../a" is
    // "..a" by now and ends as "a".
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    return out;
}

TMidiaZip::TMidiaZip(const QString &pArquivo, const QString &pSenha, const zip::ZipLimits &pLimites)
{
    // A fresh folder of this reading alone: nothing of another reading or of the user is met there.
    QTemporaryDir pasta(AppPaths::privateScratchDir() + QStringLiteral("/midiazip-XXXXXX"));
    if (!pasta.isValid())
        throw TavirError(QStringLiteral("Erro extraindo o zip. Mensagem: não foi possível criar uma pasta temporária."));
    // The folder has to outlive this local object, whose destructor would otherwise delete it at
    // the end of the constructor. From here on m_pasta holds it, and the catch below or ~TMidiaZip
    // removes it.
    pasta.setAutoRemove(false);
    m_pasta = pasta.path();
    try {
        try {
            zip::ZipReader leitor(pArquivo, pLimites);
            leitor.setPassword(pSenha);
            QStringList vistos;
            // Names are compared without case before anything is extracted: on a file system that
            // ignores case, "A.txt" and "a.txt" would be one file and the second would overwrite
            // the first.
            for (const QString &n : leitor.entryNames()) {
                if (vistos.contains(n, Qt::CaseInsensitive))
                    throw TavirError(QStringLiteral("o arquivo compactado tem duas entradas de nome \"%1\".").arg(n));
                vistos << n;
            }
            leitor.extractTo(m_pasta);
        } catch (const std::exception &e) {
            throw TavirError(QStringLiteral("Erro extraindo o zip. Mensagem: ") + mensagemDe(e));
        }
        const QString indice = QDir(m_pasta).filePath(QStringLiteral("INDICE.xml"));
        QFile f(indice);
        // An archive without a readable INDICE.xml at its root is not a media of this kind.
        if (!f.open(QIODevice::ReadOnly))
            throw TavirError(QStringLiteral("Midia inválida para este processamento."));
        // The index is read with no document type: an entity of any kind makes it invalid.
        QXmlStreamReader xml(&f);
        // The names of the open elements from the root down, pushed at each start and popped at
        // each end. Entries are thus recognised by their place in the tree and not by name alone.
        QStringList caminho;
        QString data, protocolo, sequencial, sistema;
        bool achou = false;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType t = xml.readNext();
            if (t == QXmlStreamReader::DTD || t == QXmlStreamReader::EntityReference)
                throw TavirError(QStringLiteral("Arquivo Inválido."));
            if (t == QXmlStreamReader::StartElement) {
                caminho << xml.name().toString();
                // Each Arquivo entry starts with empty values, so one that lacks a field does not
                // inherit it from the entry before.
                if (caminho == QStringList{QStringLiteral("Indice"), QStringLiteral("Body"), QStringLiteral("Arquivos"), QStringLiteral("Arquivo")})
                    data.clear(), protocolo.clear(), sequencial.clear(), sistema.clear();
            } else if (t == QXmlStreamReader::Characters && caminho.size() == 5) {
                // Depth 5 is the level of an entry's fields, as in
                // Indice/Body/Arquivos/Arquivo/Data. Names other than these four are ignored.
                const QString &n = caminho.last();
                const QString v = xml.text().toString().trimmed();
                if (n == QLatin1String("Data"))
                    data = v;
                else if (n == QLatin1String("Protocolo"))
                    protocolo = v;
                else if (n == QLatin1String("Sequencial"))
                    sequencial = v;
                else if (n == QLatin1String("IndSistema"))
                    sistema = v;
            } else if (t == QXmlStreamReader::EndElement) {
                // The element that is ending is still the last name on the stack here; it is
                // popped only after this test.
                if (caminho.size() == 4 && caminho.last() == QLatin1String("Arquivo")) {
                    bool okP = false, okS = false;
                    const int p = protocolo.toInt(&okP);
                    const int q = sequencial.toInt(&okS);
                    // A missing Protocolo or Sequencial is still empty at this point, fails the
                    // conversion and makes the index invalid.
                    if (!okP || !okS)
                        throw TavirError(QStringLiteral("Arquivo Inválido."));
                    // Data "05032024", protocol 123 and sequence 1 give "05032024_000123_0001".
                    // The arg calls apply to the literal alone, so a percent sign in Data is not
                    // taken as a placeholder.
                    const QString nome = NomeSeguro(data + QStringLiteral("_%1_%2").arg(p, 6, 10, QLatin1Char('0')).arg(q, 4, 10, QLatin1Char('0')));
                    // With several Arquivo entries in the index, the last one decides the file and
                    // the system.
                    m_arquivo = QDir(m_pasta).filePath(nome);
                    m_sistema = sistema;
                    achou = true;
                }
                if (!caminho.isEmpty())
                    caminho.removeLast();
            }
        }
        // The loop also ends on malformed XML, since atEnd is true after an error, so the error
        // has to be asked for here. An index without a single entry is refused as well.
        if (xml.hasError() || !achou)
            throw TavirError(QStringLiteral("Arquivo Inválido."));
        // Closed before the removal because Windows does not delete a file that is open. The index
        // does not stay among the extracted files.
        f.close();
        QFile::remove(indice);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the folder has to
        // be removed here before the error goes on.
        QDir(m_pasta).removeRecursively();
        throw;
    }
}

// The extracted files live only as long as this object; whoever needs m_arquivo afterwards must
// copy it first.
TMidiaZip::~TMidiaZip()
{
    if (!m_pasta.isEmpty())
        QDir(m_pasta).removeRecursively();
}

// Compares the system exactly as the index gave it, case included; any other value gives no
// extension.
QString TMidiaZip::Extensao() const
{
    if (m_sistema == QLatin1String("ZET2"))
        return QStringLiteral(".ZET");
    if (m_sistema == QLatin1String("PRUMO"))
        return QStringLiteral(".PRUMO");
    return QString();
}

// --- Capsule check --------------------------------------------------------------------------------

bool ConfereIndiceGiam(const QStringList &pIndice, const QString &pCNPJ, const QString &pIE, const QString &pNome,
                       const QString &pDataIni, const QString &pDataFim, const QString &pHashGeracao)
{
    // Turns "01032024" into "01/03/2024", the form in which the caller's period dates are
    // compared.
    const auto data = [](const QString &ddmmyyyy) {
        return ddmmyyyy.mid(0, 2) + QLatin1Char('/') + ddmmyyyy.mid(2, 2) + QLatin1Char('/') + ddmmyyyy.mid(4, 4);
    };
    // The line at position 0 is not examined; the check starts at position 1.
    for (qsizetype i = 1; i < pIndice.size(); ++i) {
        // A line starts with a bar, so part 0 is empty and the record id is part 1.
        // QStringList::value gives an empty string past the end, so a short line compares as empty
        // fields.
        const QStringList c = pIndice.at(i).split(QLatin1Char('|'));
        const QString reg = c.value(1);
        // The first examined line may be a 0000 or carry LFPD in its second field; either is
        // enough. Content that is neither raises an error, while a capsule of another taxpayer or
        // period only returns false.
        if (i == 1 && reg != QLatin1String("0000") && c.value(2) != QLatin1String("LFPD"))
            throw TavirError(QStringLiteral("Conteúdo desconhecido. Verifique arquivo informado."));
        if (reg == QLatin1String("0000")) {
            // The name is compared without case, everything else exactly. One difference ends the
            // check, whatever lines follow.
            if (c.value(6) != pCNPJ || c.value(8) != pIE || c.value(5).toUpper() != pNome.toUpper() || data(c.value(3)) != pDataIni
                || data(c.value(4)) != pDataFim)
                return false;
        } else if (reg == QLatin1String("9020")) {
            // An empty hash never matches, so a 9020 whose field 21 is blank does not pass for a
            // generation that has none. A 9020 with another hash does not end the search.
            if (!pHashGeracao.isEmpty() && c.value(21) == pHashGeracao)
                return true;
        }
    }
    return false;
}

// Takes the lowest code among the period's generations without a parent. When there is none it
// returns 0, and pHash, if given, receives an empty string.
int GeracaoPrincipal(TDM &pDM, int pMovimento, QString *pHash)
{
    trabalho::TComando cmd(pDM.sqlCon);
    int codigo = 0;
    QString hash;
    cmd.linhas(QStringLiteral("select CODIGO_GERACAO, HASH_GERACAO from GERACAO where MOVIMENTO = :M and CODIGO_GERACAO_PAI = 0 "
                              "order by CODIGO_GERACAO"),
               {{"M", FbValue(pMovimento)}}, [&](const TDataSet &ds) {
                   // The callback runs for each row of the ordered result; a code already taken
                   // makes it ignore the rest.
                   if (codigo != 0)
                       return;
                   codigo = ds.Fields(0).AsInteger();
                   hash = ds.Fields(1).AsString().trimmed();
               });
    if (pHash)
        *pHash = hash;
    return codigo;
}

// --- Delivery rows --------------------------------------------------------------------------------

void GravaDadosEntregaGiam(TDM &pDM, const TDadosEntregaGiam &d, int pCodigoGeracao)
{
    TReciboCapsulaTAVIR recibo;
    recibo.unserialize(d.Linha9995);
    using C = TReciboCapsulaTAVIR::Campo;
    const auto r = [&](C c) { return recibo.valor(c); };
    const int m = pDM.MovimentoAberto();

    // Every value first: a date that does not decode writes nothing.
    const QDateTime geracao = dataHoraPosicoes(r(C::Geracao_DATA), r(C::Geracao_HORA), false);
    QString nome, cpf, assinadoEm;
    // The responsible person's signature takes precedence over the accountant's. With neither, the
    // name and the signing time stay empty and the signature row is written without them.
    if (!r(C::AssinaturaResponsavel_RESPONSAVEL).trimmed().isEmpty()) {
        nome = r(C::AssinaturaResponsavel_RESPONSAVEL);
        cpf = r(C::AssinaturaResponsavel_CPF);
        assinadoEm = r(C::AssinaturaResponsavel_ASSINADO_EM);
    } else if (!r(C::AssinaturaContabilista_CONTABILISTA).trimmed().isEmpty()) {
        nome = r(C::AssinaturaContabilista_CONTABILISTA);
        cpf = semPontos(r(C::AssinaturaContabilista_CPF));
        assinadoEm = r(C::AssinaturaContabilista_ASSINADO_EM);
    }
    QDateTime assinatura;
    // The text is a date, one separator and a time: "05/03/2024 14:30:00" is cut at 10 characters
    // and resumed at position 11.
    if (!assinadoEm.isEmpty())
        assinatura = dataHoraPosicoes(assinadoEm.left(10), assinadoEm.mid(11, 8), false);
    // The protocol in the receipt line decides whether there is a transmission at all, both for
    // the date here and for the last row below.
    const bool transmitida = !r(C::Transmissao_PROTOCOLO).trimmed().isEmpty();
    QDateTime transmissao;
    if (transmitida) {
        try {
            transmissao = dataHoraPosicoes(r(C::Transmissao_DATA), r(C::Transmissao_HORA), true);
        } catch (const EConvertError &) {
            // Unlike the generation and signature dates, a transmission date that does not decode
            // does not stop the recording: the caller's clock, or the system's, takes its place.
            transmissao = d.Agora ? d.Agora() : QDateTime::currentDateTime();
        }
    }

    // The common path of the three rows: open if needed, append, fill, compute the checksum, post,
    // and send to the database before the next row is begun.
    const auto grava = [&](TClientDataSet &ds, const std::function<void()> &preenche) {
        if (!ds.Active())
            ds.Open();
        ds.Append();
        try {
            preenche();
            // Computed once every column holds its value.
            ds.FieldByName(QStringLiteral("CHECKREG")).setAsString(TDM::calcCheck(ds));
            ds.Post();
        } catch (...) {
            // Cancelled only while the new row is still being inserted, so that a failed fill does
            // not leave it pending in the dataset.
            if (ds.State() == TDataSetState::dsInsert)
                ds.Cancel();
            throw;
        }
        // Errors met while applying come back as a count; any above 0 is raised as an exception
        // with the message the data module kept.
        if (ds.ChangeCount() > 0 && ds.ApplyUpdates(0) > 0)
            throw EDatabaseError(QStringLiteral("Erro na atualização de \"%1\": %2").arg(ds.Name(), pDM.UpdateErrorRecord().MessageError));
    };
    const auto texto = [](TClientDataSet &ds, const char *campo, const QString &valor) {
        ds.FieldByName(QLatin1String(campo)).setAsString(valor);
    };

    TClientDataSet &ger = pDM.cdsGerM;
    grava(ger, [&] {
        ger.FieldByName(QStringLiteral("MOVIMENTO")).setAsInteger(m);
        // The new row hangs from the generation passed in. GeracaoPrincipal looks for parent 0, so
        // it does not take this row when that code is not 0.
        ger.FieldByName(QStringLiteral("CODIGO_GERACAO_PAI")).setAsInteger(pCodigoGeracao);
        ger.FieldByName(QStringLiteral("DATAHORA_GERACAO")).setValue(FbValue::timestamp(geracao.date(), geracao.time()));
        texto(ger, "LOCAL_GERACAO", d.LocalGeracao + QStringLiteral("\\REMESSA\\"));
        texto(ger, "HASH_GERACAO", d.CRCArquivoTxt);
        texto(ger, "OBRIGATORIEDADE", d.Obrigatoriedade);
        texto(ger, "PROTOCOLO_MIDIA", r(C::Geracao_PROTOCOLO));
        texto(ger, "RECIBO_MIDIA", r(C::Geracao_RECIBO));
        texto(ger, "NOME_SOFTWARE", QStringLiteral("ZET2"));
        texto(ger, "VERSAO_GERACAO", r(C::Geracao_VERSAO_DO_SOFTWARE));
        texto(ger, "VERSAO_REGRAS_VALIDACAO", r(C::Geracao_VERSAO_DA_REGRA));
        // Joined with nothing between the lines, so the stored text has only the line ends the
        // lines themselves carry.
        texto(ger, "INDICE", d.Indice.join(QString()));
        texto(ger, "RECIBO", d.Linha9995);
        texto(ger, "CRCZIPGERADO", d.CRCCapsula);
        texto(ger, "NOME_ARQUIVO", d.NomeCapsula);
    });
    // Nothing here sets this code; it is read from the row once grava has posted and applied it.
    // The signature and transmission rows refer to it, so the generation must be written first.
    const int codigo = ger.FieldByName(QStringLiteral("CODIGO_GERACAO")).AsInteger();

    TClientDataSet &ass = pDM.cdsAssM;
    grava(ass, [&] {
        ass.FieldByName(QStringLiteral("CODIGO_GERACAO")).setAsInteger(codigo);
        if (!nome.isEmpty()) {
            texto(ass, "NOME_ASSINANTE", nome);
            texto(ass, "CPF", cpf);
            ass.FieldByName(QStringLiteral("DATAHORA_ASSINATURA")).setValue(FbValue::timestamp(assinatura.date(), assinatura.time()));
        }
        texto(ass, "CNPJ", semPontos(r(C::Contabilista_CNPJ)));
        // Taken from the responsible person's fields even when the signer above is the accountant.
        texto(ass, "CPF_RESPONSAVEL", semPontos(r(C::AssinaturaResponsavel_CPF)));
        texto(ass, "CRC", semPontos(r(C::AssinaturaContabilista_CRC)));
        texto(ass, "SERIE_CERTIFICADO_DIGITAL", d.SerieCertificadoDigital);
        texto(ass, "HASH_ASSINATURA", d.HashAssinatura);
        ass.FieldByName(QStringLiteral("TIPO_ASSINATURA")).setAsInteger(1);
        texto(ass, "CERTIFICADO_DIGITAL", r(C::AssinaturaResponsavel_CERTIFICADO_DIGITAL));
    });
    // A capsule not yet transmitted keeps its generation and signature rows and gets no
    // transmission row.
    if (!transmitida)
        return;
    TClientDataSet &tra = pDM.cdsTraM;
    grava(tra, [&] {
        tra.FieldByName(QStringLiteral("CODIGO_GERACAO")).setAsInteger(codigo);
        tra.FieldByName(QStringLiteral("DATAHORA_TRANSMISSAO")).setValue(FbValue::timestamp(transmissao.date(), transmissao.time()));
        // The value stored is the caller's protocol, cut to 20 characters, not the one in the
        // receipt line, which only decided that this row exists.
        texto(tra, "PROTOCOLO_TRANSMISSAO", d.ProtocoloTransmissao.left(20));
        texto(tra, "PROTOCOLO_NETROVA", QString());
    });
}

} // namespace tavir
