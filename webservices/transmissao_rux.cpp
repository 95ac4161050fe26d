/*
 * Carries one state's generations through the RUX program, from signed capsule to recorded
 * delivery. TransmissaoRUX does the checks on the state, collects its generations and, for each,
 * has geraMidia build a media file, executaRUX send it and processaRecibo put the receipt's data
 * into capsule, media and database. Progress and failures go into the current row of the shared
 * transmission list, so that row must be the state's own for the whole call. A failure on one
 * generation usually sets ErroRUX and lets the loop go on with the next. The work depends on its
 * order: the receipt exists only after a sending, and the CRC is taken only after the media was
 * rebuilt.
 */
#include "webservices/transmissao_rux.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "media/ger_midia.h"
#include "media/geracao_midia_rux.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/dataset_routines.h"
#include "platform/dataset/sql_data_set.h"
#include "platform/errors/errors.h"
#include "platform/format/date_time.h"
#include "platform/outside/midia_rux.h"
#include "platform/paths/app_paths.h"
#include "platform/text/win1252.h"
#include "util/file_routines.h"
#include "util/file_version_information.h"
#include "util/ini_file.h"
#include "util/text_routines.h"
#include "util/trabalho_segundo_plano.h"
#include "webservices/transmissao.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace tavir {

namespace {

// The longest text, in characters, that situacao puts into SITUACAO or OBSERVACAO; longer texts,
// such as messages with long paths, are cut there.
constexpr int kColunaRux = 200;
// A column that is absent reads as empty text instead of failing, so a caller cannot tell it from
// an empty column, and toInt on the result gives 0.
QString campoRux(const TDataSet &ds, const char *nome)
{
    const TField *f = ds.FindField(QLatin1String(nome));
    return f ? f->AsString() : QString();
}

// A file that cannot be opened and an empty file both give an empty list, so callers read lines
// with value(i) or a bounded loop.
QStringList linhasWin1252(const QString &arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString texto = text::fromWin1252(f.readAll());
    // CRLF must be replaced before the lone CR; the other way round each CRLF would turn into two
    // breaks and put an empty line between the real ones.
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    texto.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList linhas = texto.split(QLatin1Char('\n'));
    // Only the one empty piece behind the final break is dropped: "OK\n/a/b.txt\n" gives two
    // lines, while empty lines further up keep their place.
    if (!linhas.isEmpty() && linhas.last().isEmpty())
        linhas.removeLast();
    return linhas;
}

//! The first word after the label on the line, or nothing when the label is not there.
bool palavraApos(const QString &linha, const QString &rotulo, QString &valor)
{
    // Without the label valor keeps what an earlier line gave it, which the receipt loop relies
    // on. With the label it is overwritten, even by empty text when nothing follows: "Data:
    // 05/04/2024 Hora: 10:20:30" gives "05/04/2024" for "Data:".
    const qsizetype p = linha.indexOf(rotulo);
    if (p < 0)
        return false;
    const QStringList palavras = linha.mid(p + rotulo.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    valor = palavras.value(0).trimmed();
    return true;
}

//! Four numbers of a version text compared with another; -1, 0 or 1.
int comparaVersao(const QList<int> &a, const QList<int> &b)
{
    for (int i = 0; i < 4; ++i)
        if (a.value(i) != b.value(i))
            return a.value(i) < b.value(i) ? -1 : 1;
    return 0;
}

} // namespace

// m_lista is a reference to the query module's own list, not a copy, so both modules must outlive
// this object and moving the list's cursor elsewhere changes the row written here.
TTransmissaoRUX::TTransmissaoRUX(TDM &pDM, TDMConsultasPesquisa &pConsultas)
    : m_dm(pDM), m_consultas(pConsultas), m_lista(pConsultas.cdsTransmissao)
{
}

QString TTransmissaoRUX::nomeMidia(const QString &pUF, const QString &pMesAno, const QString &pIE, const QDateTime &pMomento)
{
    // Short registrations are filled with zeros on the left and long ones keep their last 14
    // characters. With "SP", "032024", "123456789" and 5 April 2024 10:20:30 the name is
    // "DeSTDASP03202400000123456789-05-04-2024_10-20-30.RUX".
    QString ie = completaEsquerdaNovo(pIE.trimmed(), QStringLiteral("0"), 14);
    if (ie.size() > 14)
        ie = ie.right(14);
    return QStringLiteral("DeSTDA") + pUF + pMesAno + ie + QLatin1Char('-') +
           pMomento.toString(QStringLiteral("dd-MM-yyyy_HH-mm-ss")) + QStringLiteral(".RUX");
}

QString TTransmissaoRUX::pastaMidias(const TDM &pDM)
{
    // Trailing slashes are cut so that the joined path has a single one: "/d/" and "/d" both give
    // "/d/Dados/MidiaRUX/". The result ends in a slash because the caller appends month and state
    // directly.
    QString dados = pDM.Pastas().dados;
    while (dados.endsWith(QLatin1Char('/')))
        dados.chop(1);
    return dados + QStringLiteral("/Dados/MidiaRUX/");
}

QString TTransmissaoRUX::pastaMolvanet(const TDM &pDM)
{
    TIniFile ini(pDM.arquivoIni());
    // A missing entry and one of blanks only are treated alike; both fall back to the
    // configuration folder.
    const QString pasta = ini.ReadString(QStringLiteral("Parametros"), QStringLiteral("PastaMolvanet"), QString()).trimmed();
    return pasta.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) : pasta;
}

QString TTransmissaoRUX::bibliotecaMidia(const TDM &pDM)
{
    return pDM.Pastas().instalacao + QStringLiteral("/RUX/libGerarMidiaRUX.so");
}

// Overwrites both texts of the current row and posts at once, so only the latest step of a
// delivery can be read there; the list is never repositioned here.
void TTransmissaoRUX::situacao(const QString &pSituacao, const QString &pObservacao)
{
    m_lista.Edit();
    m_lista.FieldByName(QStringLiteral("SITUACAO")).setAsString(pSituacao.left(kColunaRux));
    m_lista.FieldByName(QStringLiteral("OBSERVACAO")).setAsString(pObservacao.left(kColunaRux));
    m_lista.Post();
}

void TTransmissaoRUX::espera(bool pMostrar)
{
    if (OnMensagemEspera)
        OnMensagemEspera(pMostrar);
}

// Used twice per delivery: for the media to be sent, and by processaRecibo for the one that
// replaces it. On false pMensagem holds the reason, which callers append to their own text.
bool TTransmissaoRUX::geraMidia(const QString &pCapsula, const QString &pMidia, const QString &pUF, QString &pMensagem) const
{
    TBibliotecaMidiaRux biblioteca(bibliotecaMidia(m_dm));
    if (!biblioteca.carrega()) {
        pMensagem = QStringLiteral("A biblioteca de mídias RUX não está instalada: ") + biblioteca.erro();
        return false;
    }
    const QStringList versao = m_dm.FileInfo.FileVersion().split(QLatin1Char('.'));
    TArgumentosMidiaRux a;
    a.ListaEntrada = QDir::toNativeSeparators(pCapsula) + QStringLiteral(",zip,1;");
    a.ArquivoSaida = pMidia;
    a.Cliente = QStringLiteral("CL_PADRAO");
    a.Declaracao = QStringLiteral("STDA");
    a.DeclaracaoLeiaute = QStringLiteral("STDA v1");
    a.Senha = TGeracaoMidiaRUX::senhaMidia();
    a.Texto2 = QStringLiteral("00");
    a.VersaoMaior = versao.value(0);
    a.VersaoMenor = versao.value(1);
    a.Release = versao.value(2);
    a.UF = pUF;
    a.ChaveSoftware = TGeracaoMidiaRUX::chaveSoftware();
    // The media is the capsule's size: built on a worker thread while the window turns.
    int retorno = 1;
    executaEmSegundoPlano(QStringLiteral("Gerando a mídia RUX..."), [&](TAcompanhamento &) { retorno = biblioteca.GerarMidiaRuxEx(a, pMensagem); });
    // Only 1 means failure, and any other code counts as a built media. Since retorno starts at 1,
    // a job that ends without setting it is reported as not built.
    return retorno != 1;
}

// Tells two kinds of failure apart for TransmissaoRUX: false with pMensagem when the program is
// not installed, too old, cancelled or refuses the media, and a TavirError when the process could
// not be started. pRecibo is meaningful only on true.
bool TTransmissaoRUX::executaRUX(const QString &pMidia, QString &pMensagem, QString &pRecibo) const
{
    const QString naoInstalado = QStringLiteral("RUX não instalado.");
    const QString molvanet = pastaMolvanet(m_dm) + QStringLiteral("/molvanet.ini");
    if (!QFile::exists(molvanet)) {
        pMensagem = naoInstalado;
        return false;
    }
    TIniFile ini(molvanet);
    QString pasta = ini.ReadString(QStringLiteral("Instalacao"), QStringLiteral("Diretorio"), QString()).trimmed();
    while (pasta.endsWith(QLatin1Char('/')))
        pasta.chop(1);
    const QString resultado = pasta + QStringLiteral("/ResultadoRUX.txt");
    // The presence of this file is later taken as the answer of the present run, so one left by an
    // earlier run must go before the program starts.
    QFile::remove(resultado);
    const QString programa = pasta + QStringLiteral("/RUX");
    // The empty folder is tested on its own because programa would then be "/RUX", a path in the
    // root directory.
    if (pasta.isEmpty() || !QFileInfo(programa).isFile()) {
        pMensagem = naoInstalado;
        return false;
    }
    TFileVersionInformation info;
    info.GetInfo(programa);
    const QStringList partes = info.FileVersion().split(QLatin1Char('.'));
    QList<int> numeros;
    // Every part must be a whole number. An empty version text also ends here, since splitting it
    // gives one empty part that toInt rejects.
    for (const QString &p : partes) {
        bool ok = false;
        numeros.append(p.toInt(&ok));
        if (!ok) {
            pMensagem = QStringLiteral("Erro ao verificar versão do RUX");
            return false;
        }
    }
    if (numeros.size() != 4) {
        pMensagem = QStringLiteral("Erro ao verificar versão do RUX");
        return false;
    }
    // The same minimum stands in kVersaoMinima and in the texts of this method, so a change of
    // version has to be made in all of them.
    if (comparaVersao(numeros, {5, 4, 0, 0}) < 0) {
        pMensagem = QStringLiteral("Versão do RUX é ") + partes.join(QLatin1Char('.')) +
                    QStringLiteral(" e está desatualizada, precisa ser 5.4.0.0 ou superior.");
        return false;
    }

    // The program and its arguments as they are: no shell reads them.
    // Waited for on a worker thread under the modal progress: "Cancelar" ends the program, which
    // then leaves no result file, as a transmission that did not happen.
    QString naoIniciou;
    executaEmSegundoPlano(QStringLiteral("Transmitindo pelo RUX..."), [&](TAcompanhamento &pAcompanhamento) {
        QProcess rux;
        rux.setProgram(programa);
        rux.setArguments({QStringLiteral("-R"), pMidia});
        rux.setWorkingDirectory(pasta);
        rux.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        rux.setStandardOutputFile(QProcess::nullDevice());
        rux.start();
        // A start failure leaves the worker as text in naoIniciou and is thrown below, once the
        // background call has returned, on the thread that called executaRUX.
        if (!rux.waitForStarted(30000)) {
            naoIniciou = rux.errorString();
            return;
        }
        // Waiting in slices of 100 ms lets a cancellation be noticed soon; there is no limit on
        // how long the program itself may take.
        while (!rux.waitForFinished(100))
            if (pAcompanhamento.cancelado()) {
                rux.kill();
                rux.waitForFinished(5000);
                // Removed after the kill, in case the program had already written it; the test
                // below then reports the cancelled run as not transmitted.
                QFile::remove(resultado);
                return;
            }
    });
    if (!naoIniciou.isEmpty())
        throw TavirError(QStringLiteral("Não foi possível executar o RUX: ") + naoIniciou);

    // The result file alone decides the outcome; the program's exit code is not looked at.
    if (!QFile::exists(resultado)) {
        pMensagem = QStringLiteral("Não transmitido pelo contribuinte ou deu erro ao criar o arquivo de controle. "
                                   "Verifique se a versão do RUX é a 5.4.0 ou superior.");
        return false;
    }
    const QStringList linhas = linhasWin1252(resultado);
    if (linhas.value(0).trimmed().compare(QLatin1String("OK"), Qt::CaseInsensitive) != 0) {
        pMensagem.clear();
        // Everything after the first line is the reason for the refusal: "ERRO", "Sem conexão",
        // "Tente de novo" becomes "Sem conexão \rTente de novo \r".
        for (int i = 1; i < linhas.size(); ++i)
            pMensagem += linhas.at(i) + QStringLiteral(" \r");
        return false;
    }
    // After "OK" the second line is the path of the receipt; value(1) gives empty text when that
    // line is missing, which the next test turns into a failure.
    pRecibo = linhas.value(1).trimmed();
    if (pRecibo.isEmpty() || !QFile::exists(pRecibo)) {
        pMensagem = QStringLiteral("Não foi possível localizar o arquivo de comprovante desencriptado do RUX.");
        return false;
    }
    return true;
}

// The transmission list must stand on the row of pUF before the call. ErroRUX starts false each
// time and stays false when the state was already sent or has a training registration, since those
// endings only leave a text in the row.
void TTransmissaoRUX::TransmissaoRUX(const QString &pUF, bool OriginalRUX)
{
    ErroRUX = false;
    // The open period comes first; without one the period is read from the list row itself.
    const int movimento = m_dm.MovimentoAberto() > 0 ? m_dm.MovimentoAberto() : campoRux(m_lista, "MOVIMENTO").toInt();

    // 2: sent before.
    {
        // Looks for the rows that GravaEntrega inserts at the end of a delivery, so running the
        // list again does not send a recorded state twice.
        TSQLDataSet q;
        q.setSQLConnection(&m_dm.sqlCon);
        q.setCommandText(QStringLiteral("select count(*) as QTD from TRANSMISSAO t join GERACAO g on g.CODIGO_GERACAO = t.CODIGO_GERACAO "
                                        "where g.MOVIMENTO = :movimento and g.UF = :uf"));
        q.ParamByName(QStringLiteral("movimento")).setAsInteger(movimento);
        q.ParamByName(QStringLiteral("uf")).setAsString(pUF);
        q.Open();
        const bool transmitida = q.FieldByName(QStringLiteral("QTD")).AsInteger() > 0;
        q.Close();
        if (transmitida) {
            situacao(QStringLiteral("Já transmitida via RUX."), QString());
            return;
        }
    }

    // 3: a training registration.
    espera(false);
    TClientDataSet &ident = m_dm.cdsIdentificacaoDM;
    // The dataset is reopened when it is closed or does not hold this period, as it may have been
    // loaded before the period existed.
    if (!ident.Active() || !ident.Locate(QStringLiteral("T000_MOVIMENTO"), {FbValue(movimento)})) {
        ident.Close();
        ident.Open();
    }
    // Locate is repeated because it also places the cursor on the period's row, from which the
    // registration and state are then read. If the period is still not found, IEFake is not called
    // and the delivery goes on.
    if (ident.Locate(QStringLiteral("T000_MOVIMENTO"), {FbValue(movimento)}) &&
        TDM::IEFake(campoRux(ident, "T101_IE").trimmed(), campoRux(ident, "T101_UF").trimmed())) {
        situacao(QStringLiteral("Não foi possível gerar e transmitir cápsulas RUX."),
                 QStringLiteral("Inscrição de Treinamento/Teste não permite geração de Capsulas RUX para transmissão"));
        if (OnInformacao)
            OnInformacao(QStringLiteral("Inscrição de Treinamento/Teste não permite geração de Capsulas RUX para transmissão."));
        return;
    }

    // 4: the generations to send, each with its own code.
    struct Linha
    {
        int geracao;
        QString ie, uf, local, nome;
    };
    QList<Linha> linhas;
    {
        TSQLDataSet q;
        q.setSQLConnection(&m_dm.sqlCon);
        const QString origem = QStringLiteral(
            "select g.CODIGO_GERACAO as COD_GER, i.T101_IE as IE, g.UF, g.LOCAL_GERACAO, g.NOME_ARQUIVO from GERACAO g "
            "join T101_IDENTIFICACAO i on i.T000_MOVIMENTO = g.MOVIMENTO and i.T101_UF = g.UF "
            "where g.MOVIMENTO = :mov and i.T101_UF = :uf");
        // Adds the generations matched through the substitute registrations of the state, with
        // T121_IE_ST as the registration. A plain union, not "union all", drops rows that come out
        // identical.
        const QString substitutas = QStringLiteral(
            " union select g.CODIGO_GERACAO, s.T121_IE_ST, g.UF, g.LOCAL_GERACAO, g.NOME_ARQUIVO from GERACAO g "
            "join T121_INSCRICOESSUBSTITUTAS s on s.T000_MOVIMENTO = g.MOVIMENTO and s.T121_UF = g.UF "
            "where g.MOVIMENTO = :mov and g.UF = :uf");
        q.setCommandText(OriginalRUX ? origem : origem + substitutas);
        // The names :mov and :uf occur twice in the joined text, so each parameter is bound by
        // walking the list. Whatever is not "mov" receives the state, so a further parameter would
        // need its own branch.
        for (int i = 0; i < q.Params().Count(); ++i) {
            TParam &p = q.Params().Items(i);
            if (p.Name().compare(QLatin1String("mov"), Qt::CaseInsensitive) == 0)
                p.setAsInteger(movimento);
            else
                p.setAsString(pUF);
        }
        q.Open();
        // The rows are copied out and the query closed before anything is sent, so no cursor stays
        // open during the long RUX runs and the database writes that follow them.
        for (q.First(); !q.Eof(); q.Next())
            linhas.append({q.FieldByName(QStringLiteral("COD_GER")).AsInteger(), campoRux(q, "IE").trimmed(),
                           campoRux(q, "UF").trimmed(), campoRux(q, "LOCAL_GERACAO"), campoRux(q, "NOME_ARQUIVO")});
        q.Close();
    }
    // Without a generation the list row keeps its earlier text and ErroRUX stays false.
    if (linhas.isEmpty())
        return;

    // 5: the media folder.
    const QString base = pastaMidias(m_dm);
    const auto semPasta = [this, &base] {
        const QString texto = QStringLiteral("Não foi possível criar o diretório em: \r\n") + base +
                              QStringLiteral("\r\nVerifique se existe permissão para executar este procedimento.");
        if (OnInformacao)
            OnInformacao(texto);
    };
    if (!QDir().mkpath(base)) {
        semPasta();
        return;
    }
    // The month of the media folder and file name comes from the period's start, not from today: a
    // DATA_INICIAL of 1 March 2024 gives "032024" even when sent in April.
    const QDate inicio = [this, movimento] {
        TSQLDataSet q;
        q.setSQLConnection(&m_dm.sqlCon);
        q.setCommandText(QStringLiteral("select DATA_INICIAL from MOVIMENTO where MOVIMENTO = :m"));
        q.ParamByName(QStringLiteral("m")).setAsInteger(movimento);
        q.Open();
        const QDate d = q.Eof() || q.FieldByName(QStringLiteral("DATA_INICIAL")).IsNull()
                            ? QDate()
                            : format::toQDate(q.FieldByName(QStringLiteral("DATA_INICIAL")).AsDateTime());
        q.Close();
        return d;
    }();
    const QString mesAno = inicio.toString(QStringLiteral("MMyyyy"));
    // At least one digit and nothing else, so an empty registration, "ISENTO" and "123.456" are
    // all refused before a file name is made from them.
    static const QRegularExpression digitos(QStringLiteral("^[0-9]+$"));

    // 6
    for (const Linha &l : linhas) {
        // All generations of the state report into the same list row, so the text of the last one
        // remains, while ErroRUX keeps a failure of an earlier one.
        situacao(QStringLiteral("Gerando Cápsula RUX..."), QStringLiteral("Validando cápsula TAVIR da UF : ") + l.uf);
        // Joined without a separator, so LOCAL_GERACAO has to end in its slash.
        const QString capsula = l.local + l.nome;
        if (!QFile::exists(capsula)) {
            situacao(QStringLiteral("Mídia TAVIR Não encontrada."), QStringLiteral("Midia não gerada."));
            ErroRUX = true;
            continue;
        }
        QString mensagem;
        if (!TdmGerMidia::validarCapsulaExterno(capsula, mensagem)) {
            situacao(QStringLiteral("Midia não gerada."), QStringLiteral("Mídia Inválida. Detalhe: ") + mensagem);
            ErroRUX = true;
            continue;
        }
        // The registration names a file: digits only.
        if (!digitos.match(l.ie).hasMatch()) {
            situacao(QStringLiteral("Midia não gerada."), QStringLiteral("Inscrição estadual inválida para o nome da mídia RUX: ") + l.ie);
            ErroRUX = true;
            continue;
        }
        // Read once per generation; setting Relogio fixes the time in the file name and makes the
        // name predictable.
        const QDateTime momento = Relogio ? Relogio() : QDateTime::currentDateTime();
        const QString pasta = base + mesAno + QLatin1Char('/') + l.uf + QLatin1Char('/');
        if (!QDir().mkpath(pasta)) {
            semPasta();
            return;
        }
        // For state SP and March 2024 the file lies in "032024/SP/" under the media folder.
        const QString midia = pasta + nomeMidia(l.uf, mesAno, l.ie, momento);
        if (!geraMidia(capsula, midia, l.uf, mensagem)) {
            situacao(QStringLiteral("Erro gerando Cápsula RUX..."), QStringLiteral("Arquivo não gerado.") + mensagem);
            ErroRUX = true;
            continue;
        }
        situacao(QStringLiteral("Midia gerada com sucesso."), QStringLiteral("Arquivo gerado: ") + midia);
        // The wait message must be away before executaRUX, which shows its own modal progress.
        espera(false);
        QString recibo;
        try {
            if (!executaRUX(midia, mensagem, recibo)) {
                situacao(QStringLiteral("Erro transmitindo Cápsula RUX."), mensagem);
                ErroRUX = true;
            } else {
                // By now the program has answered "OK", so an error here concerns the handling of
                // the receipt and not the sending; the inner catch gives it a text of its own.
                try {
                    processaRecibo(recibo, midia, l.uf, l.geracao);
                } catch (const TavirError &e) {
                    situacao(QStringLiteral("Erro resgatando dados do recibo Cápsula RUX."), e.message());
                    ErroRUX = true;
                }
            }
        } catch (const TavirError &e) {
            situacao(QStringLiteral("Erro no processo de executar RUX."), e.message());
            ErroRUX = true;
        }
        // Reached after success, after a refusal and after a caught TavirError alike, so the
        // message hidden before the run comes back for the next generation.
        espera(true);
    }
}

// Runs only after a successful executaRUX. It reads the receipt, writes its data into the capsule,
// rebuilds and swaps the media, and records the delivery last, because the record needs the CRC of
// the final file. Failures are either written to the list row with ErroRUX set, or thrown to
// TransmissaoRUX.
void TTransmissaoRUX::processaRecibo(const QString &pRecibo, const QString &pMidia, const QString &pUF, int pGeracao)
{
    // 1: a receipt that is gone fails the state like the other failures.
    if (!QFile::exists(pRecibo)) {
        situacao(QStringLiteral("Impossível localizar o recibo."), QStringLiteral("Arquivo comprovante não encontrado."));
        ErroRUX = true;
        return;
    }
    // 2: the labels up to the line of "Criação:", the last of each kept.
    QString protocolo, data, hora;
    for (const QString &linha : linhasWin1252(pRecibo)) {
        palavraApos(linha, QStringLiteral("Protocolo RUX:"), protocolo);
        palavraApos(linha, QStringLiteral("Data:"), data);
        palavraApos(linha, QStringLiteral("Hora:"), hora);
        // The line with "Criação:" is itself still searched, but nothing after it, so a later
        // "Data:" or "Hora:" cannot replace the values already found.
        if (linha.contains(QStringLiteral("Criação:")))
            break;
    }
    // 4 before 3: nothing is unpacked for a receipt without a date.
    if (data.isEmpty()) {
        situacao(QStringLiteral("Erro."), QStringLiteral("Erro resgatando dados do recibo RUX.."));
        ErroRUX = true;
        return;
    }
    // 3, 5: the capsule inside the media takes the transmission data.
    QString pastaCapsula = AppPaths::tempDir() + QStringLiteral("/CapRUX_") + QString::number(pGeracao) + QLatin1Char('/');
    QString capsula;
    // The capsule is taken out of the media that was sent, into a temporary folder named after the
    // generation; capsula is the path that the following steps work on.
    m_dm.ExtrairCapsulaTAVIR(pMidia, pastaCapsula, capsula, true);
    // The last four characters of the date are its year: "05/04/2024" gives "2024", and the full
    // moment is passed as "05/04/2024 10:20:30".
    const QString sessao = data.right(4);
    TdmGerMidia::adicionarInformacoesTransmissao(capsula, protocolo, sessao, data + QLatin1Char(' ') + hora);

    // 6: the new media beside the sent one, put in its place only once built.
    const QFileInfo info(pMidia);
    const QString nova = info.absolutePath() + QStringLiteral("/novo_") + info.fileName();
    QFile::remove(nova);
    QString mensagem;
    if (!geraMidia(capsula, nova, pUF, mensagem)) {
        // A failed build leaves the sent media as it was; only the unfinished new file and the
        // temporary folder are cleared away.
        QFile::remove(nova);
        QDir(pastaCapsula).removeRecursively();
        situacao(QStringLiteral("Erro regerando Cápsula RUX..."),
                 QStringLiteral("Cápsula RUX não atualizada com dados de transmissão.") + mensagem);
        ErroRUX = true;
        return;
    }
    // QFile::rename does not overwrite an existing file, so the old media has to be removed first.
    QFile::remove(pMidia);
    if (!QFile::rename(nova, pMidia))
        throw EInOutError(QStringLiteral("Não foi possível substituir a mídia RUX ") + pMidia);
    situacao(QStringLiteral("Midia atualizada com sucesso."), QStringLiteral("Cápsula RUX regerada: ") + pMidia);
    QDir(pastaCapsula).removeRecursively();

    // 8: the receipt and the transmission of the generation.
    const QDateTime quando = QDateTime::fromString(data + QLatin1Char(' ') + hora, QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    // Date and time must fit the pattern exactly, two digits for day and month included:
    // "5/4/2024" is refused. The error comes before GravaEntrega, so no transmission is recorded
    // with an invalid moment.
    if (!quando.isValid())
        throw EConvertError(QStringLiteral("'%1 %2' não é uma data e hora válida").arg(data, hora));
    TTransmissao::TEntrega e;
    e.geracao = pGeracao;
    e.entrega = QStringLiteral("RUX");
    e.protocolo = protocolo;
    e.dataHora = format::fromQDateTime(quando);
    e.data = data;
    e.hora = hora;
    // Computed after the swap, so it belongs to the rebuilt media now at pMidia; taken earlier, it
    // would not match the file on disk.
    e.crc = calculaCRCArquivo(pMidia);
    // False means that the generation row no longer exists and nothing was written, so the state
    // is marked as failed although the media has been updated.
    if (!TTransmissao::GravaEntrega(m_dm, e)) {
        situacao(QStringLiteral("Erro."), QStringLiteral("A geração da cápsula enviada pelo RUX não foi encontrada."));
        ErroRUX = true;
        return;
    }
    // Set only once the database has the delivery; from then on the count at the start of
    // TransmissaoRUX finds it.
    situacao(QStringLiteral("Enviada via RUX"), QStringLiteral("Transmisão pelo RUX Realizada com sucesso."));
}

} // namespace tavir
