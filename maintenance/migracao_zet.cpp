/*
 * Moves one fiscal period of a ZET1 taxpayer from its .cds tables into a temporary Firebird
 * database, and from there into an exported file. CarregaDados fills the two lists and Migrar runs
 * the steps in a fixed order: taxpayer, movement, identification, generic participants, then
 * inventory or documents, final updates and export. The steps share the keys Contribuinte and
 * Movimento, the open source tables and the log strProblemas, so later steps rely on earlier ones.
 * Statements sent through executa commit one by one; a failed run is undone by limpeza discarding
 * the temporary database, not by a rollback.
 */
#include "maintenance/migracao_zet.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/dm_consulta.h"
#include "generation/exportacao_arquivo.h"
#include "generation/formata_nome_capsula.h"
#include "generation/util_validacao.h"
#include "layout/tabela.h"
#include "maintenance/banco_temporario_migracao.h"
#include "maintenance/migracao_comum.h"
#include "periods/matriz_obrigatoriedade.h"
#include "periods/operacoes_movimento.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/processes/processos.h"
#include "platform/processes/sinal_encerramento.h"
#include "util/text_routines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStringEncoder>
#include <QTime>

#include <optional>

#include <unistd.h>

namespace tavir {

using migracao::kDataZero;
using migracao::s;

namespace {

using Parametros = std::vector<std::pair<QString, FbValue>>;

// The source data uses zeros and "ISENTO" where there is no real number. They are kept as they
// come while the documents are migrated, because participants are looked up by them, and
// AtualizacoesFinais turns them into null at the end.
const QString kZeros14 = QStringLiteral("00000000000000");
const QString kZeros11 = QStringLiteral("00000000000");
const QString kIsento = QStringLiteral("ISENTO");

QString texto(const TClientDataSet &ds, const char *campo) { return ds.FieldByName(QString::fromLatin1(campo)).AsString(); }

//! A text read as an integer; null when blank or not a number.
FbValue inteiroOuNulo(const QString &t)
{
    // toInt accepts the whole text or nothing: " 123 " gives 123, while "12A", "12-3" and a blank
    // text give null, so a badly typed number is dropped rather than stored in part.
    bool ok = false;
    const int v = t.trimmed().toInt(&ok);
    return ok ? FbValue(v) : FbValue();
}

//! The number of a text or null: the older tables keep money values as numbers.
FbValue numero(const TClientDataSet &ds, const char *campo)
{
    const FbValue v = ds.FieldByName(QString::fromLatin1(campo)).Value();
    return v.isNull() ? FbValue() : FbValue(v.toDouble());
}

// Used for telephone and fax numbers: "6133334444" becomes "33334444". A text of two characters or
// fewer becomes empty.
QString semDoisPrimeiros(const QString &t) { return t.mid(2); }

// Milliseconds are cut, not rounded, and the hours are not wrapped at 24: 3725900 ms is 3725 s,
// shown as 01:02:05, and a run of 100 hours shows 100:00:00.
QString formataTempo(qint64 ms)
{
    const qint64 seg = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seg / 3600, 2, 10, QLatin1Char('0'))
        .arg((seg / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seg % 60, 2, 10, QLatin1Char('0'));
}

//! Runs the clean-up's function when the scope ends, whatever ended it.
struct AoSairDoEscopo
{
    // May be left empty, and then nothing runs: Migrar declares its guard early and gives it a
    // function once there is something to clean up. The function runs inside a destructor, so an
    // exception that leaves it there ends the program; catch inside it.
    std::function<void()> f;
    ~AoSairDoEscopo()
    {
        if (f)
            f();
    }
};

} // namespace

// Asks ExisteProcesso first, then reads the command lines under /proc. The second search finds a
// Windows program started through a loader, whose own process name may differ: for
// "C:\ZET\ZET.exe" the part after the last separator, "ZET.exe", is compared without regard to
// case.
bool ProcessoEmExecucao(const QString &pExecutavel)
{
    if (ExisteProcesso(pExecutavel))
        return true;
    // Processes of other users are passed over, so the same program open in another user's session
    // does not count in the /proc search.
    const uint eu = ::getuid();
    const QStringList entradas = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entrada : entradas) {
        bool numero = false;
        entrada.toInt(&numero);
        // Directories of /proc whose name is not a number are not processes.
        if (!numero)
            continue;
        const QString caminho = QStringLiteral("/proc/") + entrada + QStringLiteral("/cmdline");
        if (QFileInfo(caminho).ownerId() != eu)
            continue;
        QFile f(caminho);
        // A process may end between the listing and this point; its file then fails to open and is
        // simply skipped.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // The kernel separates the arguments with NUL bytes. The read is capped at 64 KiB, which
        // is ample since two arguments at most are looked at.
        const QList<QByteArray> argumentos = f.read(65536).split('\0');
        // The first argument is the program, or the loader with the program as the second. Later
        // arguments are left out, so an editor with other options before the file name is not
        // taken for the program itself.
        for (int i = 0; i < 2 && i < argumentos.size(); ++i) {
            QString arg = QString::fromLocal8Bit(argumentos.at(i));
            arg.replace(QLatin1Char('\\'), QLatin1Char('/'));
            // Without a separator lastIndexOf gives -1 and mid(0) keeps the whole argument. An
            // empty command line yields one empty argument, which the next test rejects.
            const QString nome = arg.mid(arg.lastIndexOf(QLatin1Char('/')) + 1);
            if (!nome.isEmpty() && nome.compare(pExecutavel, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

// Names the connection but does not open it: Migrar sets its database and opens it after the
// temporary file has been prepared. The model-creating function is kept for that same preparation.
TMigracaoZET::TMigracaoZET(const TPastasPrograma &pPastas, std::function<void(const QString &)> pCriaModelo)
    : SQLConnection(QStringLiteral("ConexaoMigracao")), m_pastas(pPastas), m_criaModelo(std::move(pCriaModelo))
{
}

TMigracaoZET::~TMigracaoZET()
{
    // Covers an object destroyed with the connection still open; after a normal run limpeza has
    // closed it already.
    if (SQLConnection.Connected())
        SQLConnection.Close();
}

// One fixed path, used by the preparation, the connection, the export module and the deletion in
// limpeza. All of them must agree on it, so change it here alone.
QString TMigracaoZET::ArquivoTemporario() const { return m_pastas.dados + QStringLiteral("/Migracao/ZET2_temp.FDB"); }

// Serves as the data folder of the export module in ExportaPeriodo and is removed whole by
// limpeza, so nothing that must outlive the run may be put in it.
QString TMigracaoZET::PastaTemporaria() const { return m_pastas.dados + QStringLiteral("/Migracao/ZET2_temp"); }

QString TMigracaoZET::PastaDoPeriodo() const
{
    // Built from the current row of cdsContribuintes and from PeriodoFiscal, so the list must stay
    // on the same taxpayer throughout the run. For the inscription 0712300100109 and the period
    // 200502 the folder is "0712300100109_200502" under the working folder.
    return DiretorioDeTrabalho + QLatin1Char('/') + texto(cdsContribuintes, "Insc_Estadual") + QLatin1Char('_') + PeriodoFiscal;
}

// Zero until Migrar has started the clock; calling elapsed on a timer that was never started gives
// no meaningful value.
QString TMigracaoZET::TempoGasto() const { return formataTempo(m_relogio.isValid() ? m_relogio.elapsed() : 0); }

// --- the lists ------------------------------------------------------------------------------------

QString TMigracaoZET::DiretorioGravado() const
{
    // Reads the key that CarregaDados writes after a successful load; on a first use, with nothing
    // saved, the user's home folder is offered.
    QSettings ini(m_pastas.dados + QLatin1Char('/') + m_pastas.nomePrograma + QStringLiteral(".ini"), QSettings::IniFormat);
    return ini.value(QStringLiteral("Migracao/DirDadosZET1"), QDir::homePath()).toString();
}

bool TMigracaoZET::CarregaDados(const QString &pPasta)
{
    // A folder that is blank, missing or without Contribuintes.cds gives false with no message, so
    // the caller may try any folder. Movimento.cds is not tested beforehand: its absence shows as
    // a failed load, which does give a message.
    const QString pasta = pPasta.trimmed();
    if (pasta.isEmpty() || !QFileInfo(pasta).isDir() || !QFileInfo::exists(pasta + QStringLiteral("/Contribuintes.cds")))
        return false;
    try {
        cdsContribuintes.LoadFromDataPacketFile(pasta + QStringLiteral("/Contribuintes.cds"));
        cdsMovimentos.LoadFromDataPacketFile(pasta + QStringLiteral("/Movimento.cds"));
        // Set after both lists have loaded, since PastaDoPeriodo builds the source paths of the
        // run from it.
        DiretorioDeTrabalho = pasta;
        // The movement list has just been loaded with the rows of all taxpayers; this narrows it
        // to the current one.
        SegueContribuinte();
        // The folder must exist before the settings file can be written into it.
        QDir().mkpath(m_pastas.dados);
        QSettings ini(m_pastas.dados + QLatin1Char('/') + m_pastas.nomePrograma + QStringLiteral(".ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Migracao/DirDadosZET1"), pasta);
        // QSettings holds changes in memory. Without sync the write would happen later, and status
        // could not yet report that it had failed.
        ini.sync();
        if (ini.status() != QSettings::NoError)
            throw EInOutError(QStringLiteral("Não foi possível gravar as configurações."));
    } catch (const std::exception &) {
        mensagem(s("Erro ao carregar clientdataset de contribuintes!"));
        return false;
    }
    return true;
}

void TMigracaoZET::SegueContribuinte()
{
    // Call it again whenever the current taxpayer changes: the filter holds the inscription read
    // at the time of the call and does not follow the list by itself.
    if (!cdsMovimentos.Active())
        return;
    if (!cdsContribuintes.Active() || cdsContribuintes.IsEmpty()) {
        // With no taxpayer to follow, the filter is lifted and the movements are shown
        // unrestricted.
        cdsMovimentos.setFiltered(false);
        return;
    }
    // The value is compared, never spliced into the filter's text.
    const QString ie = texto(cdsContribuintes, "Insc_Estadual");
    // The inscription is captured by copy because the dataset keeps the function long after this
    // method has returned.
    cdsMovimentos.OnFilterRecord = [ie](TDataSet &d, bool &aceita) {
        aceita = d.FieldByName(QStringLiteral("INSCRICAOESTADUAL")).AsString() == ie;
    };
    // Switched off and on again, so that the records are filtered anew with the new function even
    // when a filter was already active.
    cdsMovimentos.setFiltered(false);
    cdsMovimentos.setFiltered(true);
    // Migrar takes the period from the current row, so the cursor is put on a row that passes the
    // new filter.
    cdsMovimentos.First();
}

bool TMigracaoZET::PodeLimpar() const { return cdsMovimentos.Active() && !cdsMovimentos.IsEmpty(); }

void TMigracaoZET::Limpar()
{
    // Working folder and period go together with the lists; otherwise PastaDoPeriodo would still
    // be built from the values of the previous choice.
    cdsContribuintes.Close();
    cdsMovimentos.Close();
    DiretorioDeTrabalho.clear();
    PeriodoFiscal.clear();
}

// --- helpers --------------------------------------------------------------------------------------

void TMigracaoZET::executa(const QString &pSql, const Parametros &pParametros)
{
    // Each statement has its own transaction and is committed at once, so the next call to ultimo,
    // which opens another transaction, sees the new row. If the statement fails the exception
    // leaves before the commit.
    FbTransaction tr(SQLConnection.attachment(), FbTransaction::Scope::Autonomous);
    FbStatement st(tr, pSql);
    // Values travel as parameters, matched by name; the SQL text carries just the markers.
    for (const auto &[nome, valor] : pParametros)
        st.setParameter(nome, valor);
    st.execute(tr);
    tr.commit();
}

int TMigracaoZET::ultimo(const QString &pSql, const Parametros &pParametros)
{
    // Returns the first column of the first row, or 0 when there is no row or the value is null.
    // With "Select Max(...)" the callers add 1 for the next key: an empty table gives 0 and so key
    // 1, a highest key of 7 gives 8. It also serves for counts.
    FbTransaction tr(SQLConnection.attachment(), FbTransaction::Scope::Autonomous);
    FbStatement st(tr, pSql);
    for (const auto &[nome, valor] : pParametros)
        st.setParameter(nome, valor);
    FbResultSet rs = st.openCursor(tr);
    int v = 0;
    if (rs.next() && !rs.isNull(0))
        v = rs.asInteger(0);
    // The cursor is closed before the transaction that it reads from is committed.
    rs.close();
    tr.commit();
    return v;
}

void TMigracaoZET::progresso(const QString &pTexto, int pPosicao, int pMaximo)
{
    // The window turns its event loop in the progress: a request to end is read on both sides.
    if (m_pontosSeguros)
        paraSeEncerramentoPedido(migracaoInterrompida());
    // A run without a window leaves this function unset and goes on without showing progress.
    if (Ambiente.Progresso)
        Ambiente.Progresso(pTexto, pPosicao, pMaximo);
    if (m_pontosSeguros)
        paraSeEncerramentoPedido(migracaoInterrompida());
}

void TMigracaoZET::mensagem(const QString &pTexto)
{
    // The program is ending: no box may hold it up.
    if (encerramentoPedido()) {
        // The text is kept in the program's log instead, so it is not lost when no box is shown.
        qInfo("%s", qPrintable(pTexto));
        return;
    }
    if (Ambiente.EmiteAviso)
        Ambiente.EmiteAviso();
    if (Ambiente.Mensagem)
        Ambiente.Mensagem(pTexto);
}

bool TMigracaoZET::contemLinha(TClientDataSet &pTabela, const QString &pFiltro)
{
    // Tells whether at least one row meets the expression, such as "ISSQN > 0". The table stays
    // loaded, but whatever filter text it had before is gone and its cursor may have moved, so
    // call it before walking the rows.
    pTabela.setFilter(pFiltro);
    pTabela.setFiltered(true);
    // Must be read while the filter is still on; afterwards IsEmpty would speak of the whole
    // table.
    const bool tem = !pTabela.IsEmpty();
    pTabela.setFiltered(false);
    pTabela.setFilter(QString());
    return tem;
}

TTabelaMunicipioZET1 &TMigracaoZET::municipios()
{
    // Created at the first use and shared by all conversions of a run. fechaTabelasOrigem discards
    // it, so the next run builds it again from the file; do not keep the reference beyond that.
    if (!m_municipios)
        m_municipios = std::make_unique<TTabelaMunicipioZET1>(m_pastas.leitura(QStringLiteral("Dados/MunicipioZET1.cds")));
    return *m_municipios;
}

void TMigracaoZET::fechaTabelasOrigem()
{
    // Closes the tables read from the period's folder. The lists cdsContribuintes and
    // cdsMovimentos are left out on purpose of the loop: they stay loaded, so another period can
    // be migrated without choosing the folder again.
    for (TClientDataSet *t : {&cdsIdentificacao, &cdsEmpresa, &cdsInventario, &cdsEntrada, &cdsSaida, &cdsCupomFiscal, &cdsProduto,
                              &cdsItemEntrada, &cdsServicoTransporte, &cdsItemSaida, &cdsServicoTransporteSaida, &cdsObservacao, &cdsAliquota, &cdsCFOPDiario,
                              &cdsTelCom, &cdsBilhete, &cdsItemBilhete})
        t->Close();
    fechaTabelasApuracao();
    m_municipios.reset();
}

int TMigracaoZET::municipioConvertido(const QString &pInscricao, const QString &pRegistro)
{
    // Takes the inscription in its ZET1 form, before ConverteInscricaoEstadual, because the old
    // municipality code sits at fixed positions in it: in 0712300100109 the characters from the
    // fourth to the sixth give "230". Returns 0 when there is no match.
    const int codigo = ConverteMunicipio(pInscricao, municipios());
    const QString antigo = pInscricao.mid(3, 3);
    // A zero is logged when the inscription does carry something at those positions; an
    // inscription too short or blank there has no old code to complain about.
    if (codigo != 0 || tiraEspacos(antigo).isEmpty())
        return codigo;
    // The key joins the kind of record and the inscription: a participant used in many documents
    // is logged once, while the same inscription is logged again under another kind, such as
    // "Contribuinte".
    const QString chave = pRegistro + QLatin1Char('|') + pInscricao;
    if (m_municipiosZerados.contains(chave))
        return codigo;
    m_municipiosZerados.insert(chave);
    // One entry is five lines, the last one blank. The reason differs according to whether the
    // table lacks the code or the table itself was not found.
    strProblemas << s("Inconsistência no município - O código do município será gravado como 0!")
                 << (municipios().existe()
                         ? s("Motivo : O município de código \"%1\" do ZET1 não tem correspondente (não consta da tabela "
                             "MunicipioZET1.cds).")
                         : s("Motivo : O município de código \"%1\" do ZET1 não tem correspondente (a tabela MunicipioZET1.cds "
                             "não acompanha o programa)."))
                        .arg(antigo)
                 << s("Registro : ") + pRegistro << s("Inscrição Estadual : ") + pInscricao << QString();
    return codigo;
}

// --- steps ----------------------------------------------------------------------------------------

void TMigracaoZET::MigraContribuinte()
{
    // A failed load of Empresa.cds gives a message and the run goes on. The consequence comes
    // later: ObtemCodigoParticipante raises an error as soon as a document needs the register.
    try {
        municipios();
        cdsEmpresa.LoadFromDataPacketFile(PastaDoPeriodo() + QStringLiteral("/Empresa.cds"));
        cdsEmpresa.First();
    } catch (const std::exception &) {
        mensagem(s("Erro ao carregar tabela de Empresa!"));
    }
    progresso(s("Inserindo em Contribuinte..."), 0, 1);
    const TClientDataSet &c = cdsContribuintes;
    // The new key is kept in a member, since MigraMovimento and the accountant's row below refer
    // to it.
    Contribuinte = ultimo(QStringLiteral(" Select Max(CONTRIBUINTE) Ultimo from Contribuinte ")) + 1;
    const QString uf = texto(c, "UF");
    const QString ie = texto(c, "Insc_Estadual");
    // The inscription is converted to the new form for the state "DV" and kept as it is for
    // others. A postal code or box that is not a plain number becomes null, and the address
    // complement is cut to 15 characters.
    executa(QStringLiteral("Insert into Contribuinte (CONTRIBUINTE, NOME_EMPR, CNPJ, UF, IE, PAIS, NOME_RESP, CPF_RESP, CEP, "
                           "ENDE, NUM, COMPL, BAIRRO, CP, FONE, FAX, EMAIL) Values (:CONTRIBUINTE, :NOME_EMPR, :CNPJ, :UF, "
                           ":IE, :PAIS, :NOME_RESP, :CPF_RESP, :CEP, :ENDE, :NUM, :COMPL, :BAIRRO, :CP, :FONE, :FAX, :EMAIL)"),
            {{QStringLiteral("CONTRIBUINTE"), Contribuinte},
             {QStringLiteral("NOME_EMPR"), ValorOuAsterisco(texto(c, "Nome_Contribuinte"))},
             {QStringLiteral("CNPJ"), texto(c, "CNPJ_MF")},
             {QStringLiteral("UF"), ValorOuAsterisco(uf)},
             {QStringLiteral("IE"), uf == QLatin1String("DV") ? ConverteInscricaoEstadual(ie) : ie},
             {QStringLiteral("PAIS"), QStringLiteral("Brasil")},
             {QStringLiteral("NOME_RESP"), texto(c, "Nome_Responsavel")},
             {QStringLiteral("CPF_RESP"), texto(c, "CPF_Responsavel")},
             {QStringLiteral("CEP"), inteiroOuNulo(texto(c, "CEP"))},
             {QStringLiteral("ENDE"), texto(c, "Logradouro")},
             {QStringLiteral("NUM"), texto(c, "Numero")},
             {QStringLiteral("COMPL"), texto(c, "Complemento").left(15)},
             {QStringLiteral("BAIRRO"), texto(c, "Bairro")},
             {QStringLiteral("CP"), inteiroOuNulo(texto(c, "CaixaPostal"))},
             {QStringLiteral("FONE"), semDoisPrimeiros(texto(c, "Telefone"))},
             {QStringLiteral("FAX"), semDoisPrimeiros(texto(c, "Fax"))},
             {QStringLiteral("EMAIL"), texto(c, "Email_Responsavel")}});
    // Uses the old inscription, not the converted one just stored. The code is written by a
    // separate update, so an unmatched municipality leaves COD_MUN null instead of 0.
    const int municipio = municipioConvertido(ie, s("Contribuinte"));
    if (municipio != 0)
        executa(QStringLiteral(" Update Contribuinte set COD_MUN = :CodMunicipio where Contribuinte = :Contribuinte "),
                {{QStringLiteral("CodMunicipio"), municipio}, {QStringLiteral("Contribuinte"), Contribuinte}});

    // The accountant comes from cdsIdentificacao, which Migrar has loaded before the first step;
    // the taxpayer's row above comes from the list instead.
    progresso(s("Inserindo Contador..."), 0, 1);
    const TClientDataSet &i = cdsIdentificacao;
    executa(QStringLiteral("Insert into Contador (CONTRIBUINTE, NOME, COD_ASSIN, CPF, CRC, UF, COMPL, CEP_CP, CP, FONE, FAX, "
                           "EMAIL) Values (:CONTRIBUINTE, :NOME, :COD_ASSIN, :CPF, :CRC, :UF, :COMPL, :CEP_CP, :CP, :FONE, "
                           ":FAX, :EMAIL)"),
            {{QStringLiteral("CONTRIBUINTE"), Contribuinte},
             {QStringLiteral("NOME"), texto(i, "NOME_CONT")},
             {QStringLiteral("COD_ASSIN"), 900},
             {QStringLiteral("CPF"), texto(i, "CPF_CONT")},
             {QStringLiteral("CRC"), texto(i, "CRC_CONTADOR")},
             {QStringLiteral("UF"), QStringLiteral("DV")},
             {QStringLiteral("COMPL"), QStringLiteral(" ")},
             {QStringLiteral("CEP_CP"), inteiroOuNulo(texto(i, "CAIXA_POSTAL_CONT"))},
             {QStringLiteral("CP"), inteiroOuNulo(texto(i, "CAIXA_POSTAL_CONT"))},
             {QStringLiteral("FONE"), texto(i, "TELEFONE1")},
             {QStringLiteral("FAX"), texto(i, "FAX_CONT")},
             {QStringLiteral("EMAIL"), texto(i, "E_MAIL_CONT")}});
    progresso(s("Inserindo Contador..."), 1, 1);
}

void TMigracaoZET::MigraMovimento()
{
    // Creates the movement row and decides which half of the run follows: inventory or documents.
    // Inventario.cds is therefore needed even for a period without stock, where it is simply
    // empty.
    try {
        cdsInventario.LoadFromDataPacketFile(PastaDoPeriodo() + QStringLiteral("/Inventario.cds"));
    } catch (const std::exception &e) {
        mensagem(s("Erro ao carregar tabela de Inventário!\r\n") + mensagemDe(e));
    }
    // The catch above just shows the cause. This test is what stops the run, since without the
    // table the choice below cannot be made.
    if (!cdsInventario.Active())
        throw EDatabaseError(s("A tabela de inventário não foi carregada."));
    cdsInventario.First();
    const bool temInventario = !cdsInventario.IsEmpty();

    // This key marks the rows of the period in the steps that follow and is the movement the
    // export opens.
    Movimento = ultimo(QStringLiteral(" Select Max(MOVIMENTO) Ultimo from Movimento ")) + 1;
    progresso(s("Inserindo em Movimento..."), 0, 1);
    const TClientDataSet &m = cdsMovimentos;
    // By default the movement covers the period of the list; choosing the inventory replaces both
    // dates below.
    FbValue inicio = m.FieldByName(QStringLiteral("DATA_INICIAL")).Value();
    FbValue fim = m.FieldByName(QStringLiteral("DATA_FINAL")).Value();
    QString obrigatoriedade = QStringLiteral("D");
    EstaMigrandoInventario = false;
    if (temInventario) {
        // Asked when the inventory has rows, because a run carries either the stock or the ICMS
        // records, never both. Without a function to ask the user the answer is Cancelar, so
        // nothing is chosen on the user's behalf.
        const TEscolhaMigracao r =
            Ambiente.MensagemEscolha
                ? Ambiente.MensagemEscolha(
                      s("Este arquivo contém informações da apuração do ICMS e do estoque. \r\nClique em “Inventário” "
                        "para gerar o arquivo para o RI. \r\nClique em “ICMS” para gerar o arquivo para o RE, MR-ECF, RS "
                        "e RAICMS."),
                      s("Inventário"), s("ICMS"), s("Cancelar"))
                : TEscolhaMigracao::Cancelar;
        // The row is still inserted below, but Migrar tests the flag before each later step, and
        // limpeza deletes the temporary database with it.
        if (r == TEscolhaMigracao::Cancelar)
            CancelarMigracao = true;
        else if (r == TEscolhaMigracao::Sim) {
            obrigatoriedade = QStringLiteral("P");
            // An inventory is a picture of one day, so the movement starts and ends on the date of
            // the first inventory row: stock taken on 31/12/2004 gives both dates as 31/12/2004.
            inicio = fim = cdsInventario.FieldByName(QStringLiteral("DATA_INVENTARIO")).Value();
            EstaMigrandoInventario = true;
        }
    }
    // COMMOVIMENTO changes its coding on the way: "S" in the source is stored as "0" and anything
    // else as "1". The profile is written as "A" in both columns, whatever the source holds.
    executa(QStringLiteral("Insert into Movimento (MOVIMENTO, CONTRIBUINTE, DATA_INICIAL, DATA_FINAL, PERIODO_FISCAL, "
                           "ARQUIVO_MAG, STATUS, DOCUMENTO_SUBSTITUTO, COMMOVIMENTO, CNPJ_MF, SALDO_CREDOR_ANTERIOR, "
                           "PERIODO_FISCAL_ANTERIOR, PERFIL_ORIGINAL, PERFIL_RESULTANTE, OBRIGATORIEDADE) Values "
                           "(:MOVIMENTO, :CONTRIBUINTE, :DATA_INICIAL, :DATA_FINAL, :PERIODO_FISCAL, :ARQUIVO_MAG, "
                           ":STATUS, :DOCUMENTO_SUBSTITUTO, :COMMOVIMENTO, :CNPJ_MF, :SALDO_CREDOR_ANTERIOR, "
                           ":PERIODO_FISCAL_ANTERIOR, :PERFIL_ORIGINAL, :PERFIL_RESULTANTE, :OBRIGATORIEDADE)"),
            {{QStringLiteral("MOVIMENTO"), Movimento},
             {QStringLiteral("CONTRIBUINTE"), QString::number(Contribuinte)},
             {QStringLiteral("DATA_INICIAL"), inicio},
             {QStringLiteral("DATA_FINAL"), fim},
             {QStringLiteral("PERIODO_FISCAL"), texto(m, "Periodo_Fiscal")},
             {QStringLiteral("ARQUIVO_MAG"), texto(m, "ARQUIVOMAG")},
             {QStringLiteral("STATUS"), QStringLiteral("F")},
             {QStringLiteral("DOCUMENTO_SUBSTITUTO"), texto(m, "DOCUMENTOSUBSTITUTO")},
             {QStringLiteral("COMMOVIMENTO"), texto(m, "COMMOVIMENTO") == QLatin1String("S") ? QStringLiteral("0")
                                                                                             : QStringLiteral("1")},
             {QStringLiteral("CNPJ_MF"), texto(m, "CNPJ_MF")},
             {QStringLiteral("SALDO_CREDOR_ANTERIOR"), numero(m, "SALDO_CREDOR_ANTERIOR")},
             {QStringLiteral("PERIODO_FISCAL_ANTERIOR"), texto(m, "PERIODO_FISCAL_ANTERIOR")},
             {QStringLiteral("PERFIL_ORIGINAL"), QStringLiteral("A")},
             {QStringLiteral("PERFIL_RESULTANTE"), QStringLiteral("A")},
             {QStringLiteral("OBRIGATORIEDADE"), obrigatoriedade}});
    // A date equal to kDataZero means that none was given. It is replaced by null here, before the
    // export opens the movement and reads its dates.
    executa(QStringLiteral(" Update Movimento set DATA_INICIAL = null where DATA_INICIAL = :Data "), {{QStringLiteral("Data"), kDataZero}});
    executa(QStringLiteral(" Update Movimento set DATA_FINAL = null where DATA_FINAL = :Data "), {{QStringLiteral("Data"), kDataZero}});
    progresso(s("Inserindo em Movimento..."), 1, 1);
}

void TMigracaoZET::MigraIdentificacao()
{
    // Fills the identification record of the period and its dependants. It loads the document
    // tables first because the ISS and IPI indicators depend on what the documents contain.
    const QString pasta = PastaDoPeriodo();
    try {
        // The four loads share one try: the first that fails skips the ones after it, so the check
        // below may find several tables closed for a single cause, which the message tells.
        cdsProduto.LoadFromDataPacketFile(pasta + QStringLiteral("/Produto.cds"));
        cdsSaida.LoadFromDataPacketFile(pasta + QStringLiteral("/Saida.cds"));
        cdsCupomFiscal.LoadFromDataPacketFile(pasta + QStringLiteral("/CupomFiscal.cds"));
        cdsEntrada.LoadFromDataPacketFile(pasta + QStringLiteral("/Entrada.cds"));
    } catch (const std::exception &e) {
        mensagem(s("Erro ao carregar tabela de Saídas!\r\n") + mensagemDe(e));
    }
    // The three tables examined for the indicators must be open; an unloaded table must not be
    // read as a period without ISS or IPI.
    for (TClientDataSet *t : {&cdsSaida, &cdsCupomFiscal, &cdsEntrada})
        if (!t->Active())
            throw EDatabaseError(s("A tabela \"%1\" não foi carregada.").arg(t == &cdsSaida ? s("Saida.cds")
                                                                              : t == &cdsEntrada ? s("Entrada.cds")
                                                                                                 : s("CupomFiscal.cds")));
    // A single document with a positive amount in one of the three columns is enough, on either
    // the entry or the exit side. The result is stored inverted: T101_IND_IPI is 0 when such a
    // document exists and 1 when none does.
    const QString filtroIPI = QStringLiteral("VALOR_IPI > 0 or ISENTA_NTRIBUTADA_IPI > 0 or OUTRAS_IPI > 0");
    const bool ipi = contemLinha(cdsEntrada, filtroIPI) || contemLinha(cdsSaida, filtroIPI);
    // Services are looked for in entries and exits by one column and in the fiscal coupons by
    // another. As with IPI, T101_IND_ISS becomes 0 when something is found and 1 otherwise.
    const QString filtroISS = QStringLiteral("SERV_NAO_TRIBUTADOS > 0");
    const bool iss = contemLinha(cdsEntrada, filtroISS) || contemLinha(cdsSaida, filtroISS)
                     || contemLinha(cdsCupomFiscal, QStringLiteral("ISSQN > 0"));
    // The three stay loaded for the document steps.

    progresso(s("Inserindo em Identificação..."), 0, 1);
    // Also used by the benefit and accountant rows below, which must carry the same number to
    // belong to this identification.
    const int seq = ultimo(QStringLiteral(" Select Max(T001_SEQUENCIAL) Ultimo from T101_IDENTIFICACAO ")) + 1;
    const TClientDataSet &i = cdsIdentificacao;
    // The source has one column for both kinds of number; the length tells them apart. Eleven
    // characters are a CPF and leave T101_CNPJ empty, any other length goes to T101_CNPJ and
    // leaves the CPF empty.
    const QString cnpj = texto(i, "CNPJ_MF");
    const QString uf = texto(i, "UF");
    const QString ie = texto(i, "INSC_ESTADUAL");
    FbValue dtIni = i.FieldByName(QStringLiteral("DATA_INICIAL")).Value();
    FbValue dtFim = i.FieldByName(QStringLiteral("DATA_FINAL")).Value();
    // One list gives the columns, the markers and the values of the insert, so a column can be
    // added in a single place and present in just one of the two kinds of run. The inventory
    // choice made in MigraMovimento changes several of the codes.
    Parametros p = {
        {QStringLiteral("T000_MOVIMENTO"), Movimento},
        {QStringLiteral("T001_SEQUENCIAL"), seq},
        {QStringLiteral("T101_LFPD"), QStringLiteral("LFPD")},
        {QStringLiteral("T101_NOME_EMPR"), texto(i, "NOME_CONTRIBUINTE").toUpper()},
        {QStringLiteral("T101_CNPJ"), cnpj.size() == 11 ? QString() : cnpj},
        {QStringLiteral("T101_CPF"), cnpj.size() == 11 ? cnpj : QString()},
        {QStringLiteral("T101_UF"), uf},
        {QStringLiteral("T101_IE"), (uf == QLatin1String("DV") ? ConverteInscricaoEstadual(ie) : ie).trimmed()},
        {QStringLiteral("T101_COD_MUN"), municipioConvertido(ie, s("Identificação do período"))},
        {QStringLiteral("T101_VAZIO1"), QString()},
        {QStringLiteral("T101_VAZIO2"), QString()},
        {QStringLiteral("T101_COD_VER"), 2000},
        {QStringLiteral("T101_COD_FIN"), texto(i, "DOCUMENTO_SUBSTITUTO") == QLatin1String("S") ? 1 : 0},
        {QStringLiteral("T101_COD_CTD"), EstaMigrandoInventario ? 21 : 20},
        // The record's PAIS is the country code of the country table (1058, Brazil), as every other
        // export writes it; the country name stays in the taxpayer register.
        {QStringLiteral("T101_PAIS"), QStringLiteral("1058")},
        {QStringLiteral("T101_NOME_RESP"), texto(i, "NOME_RESP")},
        {QStringLiteral("T101_CPF_RESP"), texto(i, "CPF_RESP")},
        {QStringLiteral("T101_CEP"), inteiroOuNulo(texto(i, "CEP"))},
        {QStringLiteral("T101_CP"), inteiroOuNulo(texto(i, "CAIXA_POSTAL"))},
        {QStringLiteral("T101_END"), texto(i, "LOGRADOURO")},
        {QStringLiteral("T101_NUM"), texto(i, "NUMERO")},
        {QStringLiteral("T101_COMPL"), texto(i, "COMPLEMENTO").left(15)},
        {QStringLiteral("T101_BAIRRO"), texto(i, "BAIRRO")},
        {QStringLiteral("T101_FONE"), semDoisPrimeiros(texto(i, "TELEFONE"))},
        {QStringLiteral("T101_FAX"), semDoisPrimeiros(texto(i, "FAX"))},
        {QStringLiteral("T101_EMAIL"), texto(i, "E_MAIL_RESP")},
        {QStringLiteral("T101_IND_ARQ"), EstaMigrandoInventario ? 6 : 5},
        {QStringLiteral("T101_PRF_ISS"), 9},
        {QStringLiteral("T101_PRF_ICMS"), 2},
        {QStringLiteral("T101_IND_ISS"), iss ? 0 : 1},
        {QStringLiteral("T101_IND_ICMS"), 0},
        {QStringLiteral("T101_IND_IPI"), ipi ? 0 : 1},
        {QStringLiteral("T101_PRF_RI"), 0},
        {QStringLiteral("T101_IND_GEF"), EstaMigrandoInventario ? 9 : 1},
        {QStringLiteral("T101_COD_VER_LC"), QStringLiteral("1.00")},
    };
    // The identification must carry the inventory date, as the movement row does. T101_IND_RI is
    // added in this case alone: 1 when the day is 31 December ("3112"), 0 for another day such as
    // 30 June ("3006").
    if (EstaMigrandoInventario) {
        const QDate inventario = cdsInventario.FieldByName(QStringLiteral("DATA_INVENTARIO")).Value().toDate();
        dtIni = dtFim = FbValue(inventario);
        p.emplace_back(QStringLiteral("T101_IND_RI"), inventario.toString(QStringLiteral("ddMM")) == QLatin1String("3112") ? 1 : 0);
    }
    // Appended last, after the inventory case has had the chance to replace both dates.
    p.emplace_back(QStringLiteral("T101_DT_INI"), dtIni);
    p.emplace_back(QStringLiteral("T101_DT_FIN"), dtFim);
    QStringList colunas, marcas;
    // Each name gives a column and its marker, "T101_UF" and ":T101_UF". Both lists grow in the
    // same loop and so keep the same order.
    for (const auto &par : p) {
        colunas.append(par.first);
        marcas.append(QLatin1Char(':') + par.first);
    }
    executa(QStringLiteral("Insert into T101_IDENTIFICACAO (%1) Values (%2)").arg(colunas.join(QStringLiteral(", ")),
                                                                                marcas.join(QStringLiteral(", "))),
            p);

    if (texto(cdsContribuintes, "Caldrim") == QLatin1String("S")) {
        // The layout in use says whether the benefit rows are numbered under the identification.
        const bool comIncremento =
            ultimo(QStringLiteral("select count(*) from RDB$RELATION_FIELDS where RDB$RELATION_NAME = 'T107_BENEFICIOFISCAL' "
                                  "and RDB$FIELD_NAME = 'T002_1_INCREMENTO'"))
            > 0;
        // Like the identification above, the row is built as a list, because one of its columns
        // does not exist in every layout of the database.
        Parametros b = {{QStringLiteral("T000_MOVIMENTO"), Movimento},
                        {QStringLiteral("T001_SEQUENCIAL"), seq},
                        {QStringLiteral("T107_COD_BF_ICMS"), QStringLiteral("DV001")}};
        // The next number within this movement and identification: with no benefit row yet, ultimo
        // gives 0 and the first row is number 1. Naming the column in a layout without it would
        // make the insert fail.
        if (comIncremento)
            b.emplace_back(QStringLiteral("T002_1_INCREMENTO"),
                           ultimo(QStringLiteral(" Select Max(T002_1_INCREMENTO) Ultimo from T107_BENEFICIOFISCAL Where "
                                                 "T000_MOVIMENTO = :Movimento and T001_SEQUENCIAL = :SEQUENCIAL"),
                                  {{QStringLiteral("Movimento"), Movimento}, {QStringLiteral("SEQUENCIAL"), seq}})
                               + 1);
        QStringList colunasB, marcasB;
        for (const auto &par : b) {
            colunasB.append(par.first);
            marcasB.append(QLatin1Char(':') + par.first);
        }
        executa(QStringLiteral("Insert into T107_BENEFICIOFISCAL (%1) Values (%2)")
                    .arg(colunasB.join(QStringLiteral(", ")), marcasB.join(QStringLiteral(", "))),
                b);
    }

    progresso(s("Inserindo em Contabilista..."), 0, 1);
    // Tied to the identification by the same movement and sequence. The state is that of the
    // taxpayer's identification, since the same value uf is used for both.
    executa(QStringLiteral("Insert into T108_CONTABILISTA (T000_MOVIMENTO, T001_SEQUENCIAL, T108_NOME, T108_COD_ASSIN, "
                           "T108_CPF, T108_CRC, T108_UF, T108_CP, T108_FONE, T108_FAX, T108_EMAIL) Values (:T000_MOVIMENTO, "
                           ":T001_SEQUENCIAL, :T108_NOME, :T108_COD_ASSIN, :T108_CPF, :T108_CRC, :T108_UF, :T108_CP, "
                           ":T108_FONE, :T108_FAX, :T108_EMAIL)"),
            {{QStringLiteral("T000_MOVIMENTO"), Movimento},
             {QStringLiteral("T001_SEQUENCIAL"), seq},
             {QStringLiteral("T108_NOME"), texto(i, "NOME_CONT")},
             {QStringLiteral("T108_COD_ASSIN"), 900},
             {QStringLiteral("T108_CPF"), texto(i, "CPF_CONT")},
             {QStringLiteral("T108_CRC"), texto(i, "CRC_CONTADOR")},
             {QStringLiteral("T108_UF"), uf},
             {QStringLiteral("T108_CP"), inteiroOuNulo(texto(i, "CAIXA_POSTAL_CONT"))},
             {QStringLiteral("T108_FONE"), semDoisPrimeiros(texto(i, "TELEFONE1"))},
             {QStringLiteral("T108_FAX"), semDoisPrimeiros(texto(i, "FAX_CONT"))},
             {QStringLiteral("T108_EMAIL"), texto(i, "E_MAIL_CONT")}});

    // Treats the date columns one at a time, as each may be blank without the others. Both
    // occurrences of %1 receive the column name. No movement is named in the condition: the
    // temporary database holds this period alone.
    for (const char *coluna : {"T101_DT_INI", "T101_DT_FIN", "T101_DT_INI_RS", "T101_DT_FIN_RS", "T101_DT_INI_CRD",
                               "T101_DT_FIN_CRD", "T101_DT_INI_DED", "T101_DT_FIN_DED"})
        executa(QStringLiteral(" Update T101_IDENTIFICACAO set %1 = null where %1 = :Data ").arg(QLatin1String(coluna)),
                {{QStringLiteral("Data"), kDataZero}});
    progresso(s("Inserindo em Contabilista..."), 1, 1);
}

void TMigracaoZET::InsereParticipantesGenericos()
{
    const QString ie = texto(cdsIdentificacao, "INSC_ESTADUAL");
    const int municipio = municipioConvertido(ie, s("Participantes genéricos"));
    struct Generico
    {
        // Serves as both the row's sequence and, as text, the participant code that the documents
        // store.
        int seq;
        const char *nome;
        int pais;
        QString uf;
        int municipio;
    };
    // The codes stand for operations within the state, with another state, with abroad and
    // cancelled ones. The last takes the taxpayer's own state and municipality, falling back to
    // 9999999 when the municipality has no match.
    const Generico genericos[] = {
        {0, "PARTICIPANTE (OPERACÕES PARA O ESTADO)", 1058, QStringLiteral("DV"), 9999999},
        {1, "PARTICIPANTE (OPERACÕES PARA OUTRO ESTADO)", 1058, QStringLiteral("DF"), 9999999},
        {2, "PARTICIPANTE (OPERACÕES DO EXTERIOR)", 0, QStringLiteral("EX"), 9999999},
        {3, "PARTICIPANTE (OPERAÇÃO CANCELADA)", 1058, texto(cdsIdentificacao, "UF"), municipio != 0 ? municipio : 9999999},
    };
    for (const Generico &g : genericos)
        executa(QStringLiteral(" Insert into T110_PARTICIPANTE (  T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, "
                               "T110_COD_PAIS, T110_CNPJ, T110_CPF, T110_UF, T110_IE, T110_COD_MUN)  Values ( :T000_MOVIMENTO, "
                               ":T001_SEQUENCIAL, :T110_COD_PART, :T110_NOME, :T110_COD_PAIS, :T110_CNPJ, :T110_CPF, :T110_UF, "
                               ":T110_IE, :T110_COD_MUN) "),
                {{QStringLiteral("T000_MOVIMENTO"), Movimento},
                 {QStringLiteral("T001_SEQUENCIAL"), g.seq},
                 {QStringLiteral("T110_COD_PART"), QString::number(g.seq)},
                 {QStringLiteral("T110_NOME"), s(g.nome)},
                 {QStringLiteral("T110_COD_PAIS"), g.pais},
                 {QStringLiteral("T110_CNPJ"), QString()},
                 {QStringLiteral("T110_CPF"), QString()},
                 {QStringLiteral("T110_UF"), g.uf},
                 {QStringLiteral("T110_IE"), QString()},
                 {QStringLiteral("T110_COD_MUN"), g.municipio}});
}

QString TMigracaoZET::nomeParticipante(bool pEncontrado)
{
    // Reads the current row of cdsEmpresa, so call it right after a successful Locate, before the
    // cursor moves. With no register row, or one with a blank company name, the name comes from
    // the taxpayer list.
    QString nome;
    const QString razao = pEncontrado ? texto(cdsEmpresa, "Razao_Social") : QString();
    if (!razao.trimmed().isEmpty()) {
        // A register row with the taxpayer's own CNPJ takes the name given in the identification,
        // so the same company does not appear under two spellings. Both numbers are trimmed, since
        // padding would make them differ.
        if (texto(cdsEmpresa, "CNPJ").trimmed() != texto(cdsIdentificacao, "CNPJ_MF").trimmed())
            nome = razao;
        else
            nome = texto(cdsIdentificacao, "NOME_CONTRIBUINTE");
    } else
        nome = texto(cdsContribuintes, "Nome_Contribuinte");
    return RetiraCaractere(nome, QLatin1Char('|')).toUpper();
}

QString TMigracaoZET::ObtemCodigoParticipante(const QString &pInscricao, const QString &pCNPJ, const QString &pCFOP,
                                              const QString &pModelo, const QString &pTipoDocumento, const QString &pData,
                                              const QString &pNumero, const QString &pSituacao, const QString &pUF)
{
    // Returns the code to store in the document: a generic "0" to "3", or that of a participant
    // row, which is inserted if it does not exist yet. The situations "S" and "X" count as
    // cancelled; they are not logged as missing from the register.
    const bool cancelado = pSituacao == QLatin1String("S") || pSituacao == QLatin1String("X");
    // 1: the register.
    bool encontrado = false;
    // Fourteen zeros together with "ISENTO" identify nobody, so the register is not searched and
    // nothing is logged. With one of the two filled in, the search is made.
    const bool procura = !(pCNPJ == kZeros14 && pInscricao == kIsento);
    if (procura) {
        // MigraContribuinte lets the run continue when Empresa.cds fails to load; the first
        // document that really needs it ends the run here.
        if (!cdsEmpresa.Active())
            throw EDatabaseError(s("O cadastro de empresas (Empresa.cds) não foi carregado."));
        // Number and inscription must both match. On success the cursor stays on the row found,
        // and the state and the name are read from it further down.
        encontrado = cdsEmpresa.Locate(QStringLiteral("CNPJ;INSC_ESTADUAL"), TVariantArray{FbValue(pCNPJ), FbValue(pInscricao)});
    }
    // 2: the log.
    if (procura && !encontrado && !cancelado
        && !strProblemas.contains(s("Inscrição Estadual - ") + pInscricao)) {
        strProblemas << s("Inconsistência no cadastro de participante - O registro será ignorado!")
                     << s("Motivo : Participante não localizado na base de dados do ZET1.")
                     << s("Documento de ") + pTipoDocumento;
        // "#" is how a caller says that its document has no model or number; the corresponding
        // line is then left out of the entry.
        if (pModelo != QLatin1String("#"))
            strProblemas << s("Modelo : ") + pModelo;
        if (pNumero != QLatin1String("#"))
            strProblemas << s("Nota Fiscal nº : ") + pNumero;
        strProblemas << s("Data : ") + pData << s("CNPJ : ") + pCNPJ << s("Inscrição Estadual : ") + pInscricao << QString();
    }
    // 3 and 4.
    const bool identificavel = pCNPJ != kZeros14
                               || !(pInscricao == kIsento || pInscricao == kZeros11 || pInscricao.isEmpty());
    // Reached when the register has no row or the data identify nobody. Abroad is tested first,
    // then the first digit of the CFOP: "7101" gives "2", "6102" gives "1", "5102" gives "0". A
    // cancelled document gets "3" just when neither decided, so with CFOP "5102" it still gets
    // "0".
    if (!(encontrado && identificavel)) {
        if (pUF == QLatin1String("EX"))
            return QStringLiteral("2");
        // An empty CFOP gives a null character, which matches none of the digits; a document that
        // is not cancelled then goes on to a participant row of its own.
        const QChar c = pCFOP.isEmpty() ? QChar() : pCFOP.at(0);
        if (c == QLatin1Char('3') || c == QLatin1Char('7'))
            return QStringLiteral("2");
        if (c == QLatin1Char('2') || c == QLatin1Char('6'))
            return QStringLiteral("1");
        if (c == QLatin1Char('1') || c == QLatin1Char('5'))
            return QStringLiteral("0");
        if (cancelado)
            return QStringLiteral("3");
    }
    // 5: the participant. Without a register row only the caller's data count: its state, or
    // "DV" when it gives none.
    const QString ufRegistro = encontrado ? texto(cdsEmpresa, "UF").trimmed() : pUF.trimmed();
    // The stored inscription is the converted one, so the search must use the same form. Searching
    // with the old form would miss the existing row and insert the participant again.
    const QString ieGravada = ufRegistro == QLatin1String("DV") ? ConverteInscricaoEstadual(pInscricao) : pInscricao;
    // Fourteen characters or more are a CNPJ; a shorter number is treated as a CPF. This decides
    // the column searched, the prefix of the key and the column filled in the insert.
    const bool comCNPJ = pCNPJ.size() >= 14;
    const QString sqlProcura = comCNPJ ? QStringLiteral(" Select T110_COD_PART from T110_PARTICIPANTE Where (T110_CNPJ = :CNPJ) and (T110_IE = :Inscricao)")
                                    : QStringLiteral(" Select T110_COD_PART from T110_PARTICIPANTE Where (T110_CPF = :CNPJ) and (T110_IE = :Inscricao)");
    // Shared by both ways of searching below. No value means that there is no such participant.
    // The cursor is closed before returning, so a statement kept for the whole step can be run
    // again with other values.
    const auto consulta = [&](FbTransaction &tr, FbStatement &st) -> std::optional<QString> {
        st.setParameter(QStringLiteral("CNPJ"), pCNPJ);
        st.setParameter(QStringLiteral("Inscricao"), ieGravada);
        FbResultSet rs = st.openCursor(tr);
        std::optional<QString> codigo;
        if (rs.next())
            codigo = rs.asText(0);
        rs.close();
        return codigo;
    };
    int n = 0;
    // The separator, a character not expected in either number, keeps the two parts from running
    // together. The letter tells a CNPJ from a CPF.
    const QString chave = (comCNPJ ? QStringLiteral("J") : QStringLiteral("F")) + pCNPJ + QChar(0x1f) + ieGravada;
    // The rows that a document step has inserted are not committed yet, and Firebird hides them
    // from other transactions. Searching through the step's own transaction is what prevents a
    // participant from being inserted twice in one step.
    if (m_transacaoParticipantes) {
        // Inside a document step: its transaction, a lookup prepared once for the step and the
        // codes it already found.
        if (const auto achado = m_participantesDoPasso.constFind(chave); achado != m_participantesDoPasso.constEnd())
            return *achado;
        FbTransaction &tr = *m_transacaoParticipantes;
        // A reference to the member, not a copy: the statement prepared at the first use stays
        // there for the next documents. There is one for each column, since the SQL differs.
        std::unique_ptr<FbStatement> &st = comCNPJ ? m_procuraCNPJ : m_procuraCPF;
        if (!st)
            st = std::make_unique<FbStatement>(tr, sqlProcura);
        if (const auto codigo = consulta(tr, *st)) {
            // Remembered under the same key, so the next document with this participant returns
            // from the map without touching the database.
            m_participantesDoPasso.insert(chave, *codigo);
            return *codigo;
        }
        // Same query as in the other branch, but run in the step's transaction, so that it counts
        // the participants inserted since the step began.
        FbStatement maior(tr, QStringLiteral(" Select Max(T001_SEQUENCIAL) Ultimo from T110_PARTICIPANTE Where T000_MOVIMENTO = :Movimento "));
        maior.setParameter(QStringLiteral("Movimento"), Movimento);
        FbResultSet rs = maior.openCursor(tr);
        if (rs.next() && !rs.isNull(0))
            n = rs.asInteger(0);
        rs.close();
    } else {
        // Outside a document step nothing is pending, so a transaction of its own sees all the
        // committed rows. It is finished before ultimo and executa open theirs.
        FbTransaction tr(SQLConnection.attachment(), FbTransaction::Scope::Autonomous);
        {
            FbStatement st(tr, sqlProcura);
            if (const auto codigo = consulta(tr, st)) {
                tr.commit();
                return *codigo;
            }
        }
        tr.commit();
        n = ultimo(QStringLiteral(" Select Max(T001_SEQUENCIAL) Ultimo from T110_PARTICIPANTE Where T000_MOVIMENTO = :Movimento "),
                   {{QStringLiteral("Movimento"), Movimento}});
    }
    // The generic rows hold the sequences 0 to 3, so the first real participant of the period
    // becomes 4.
    ++n;
    // A blank state is stored as "DV", whether it was blank in the register or not given by the
    // caller.
    const QString uf = ufRegistro.isEmpty() ? QStringLiteral("DV") : (encontrado ? texto(cdsEmpresa, "UF") : pUF);
    FbValue municipio;
    // The municipality can be derived just from an inscription of the state "DV". "ISENTO" is kept
    // out because its letters "NTO" would be taken for a municipality code and logged as unknown.
    // Without a match the column stays null.
    if (uf.trimmed() == QLatin1String("DV") && pInscricao != kIsento) {
        const int m = municipioConvertido(pInscricao, s("Participante"));
        if (m != 0)
            municipio = m;
    }
    // The code is the sequence written as text. One of CNPJ and CPF is filled and the other left
    // empty, by the same test that chose the search, so that the row is found the next time.
    const Parametros valores = {{QStringLiteral("T000_MOVIMENTO"), Movimento},
                                {QStringLiteral("T001_SEQUENCIAL"), n},
                                {QStringLiteral("T110_COD_PART"), QString::number(n)},
                                {QStringLiteral("T110_NOME"), nomeParticipante(encontrado)},
                                {QStringLiteral("T110_COD_PAIS"), 1058},
                                {QStringLiteral("T110_CNPJ"), comCNPJ ? pCNPJ : QString()},
                                {QStringLiteral("T110_CPF"), comCNPJ ? QString() : pCNPJ},
                                {QStringLiteral("T110_UF"), uf},
                                {QStringLiteral("T110_COD_MUN"), municipio},
                                {QStringLiteral("T110_IE"), ieGravada}};
    const QString insercao =
        QStringLiteral(" Insert into T110_PARTICIPANTE (  T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, "
                       "T110_COD_PAIS, T110_CNPJ, T110_CPF, T110_UF, T110_COD_MUN, T110_IE) Values ( :T000_MOVIMENTO, "
                       ":T001_SEQUENCIAL, :T110_COD_PART, :T110_NOME, :T110_COD_PAIS, :T110_CNPJ, :T110_CPF, :T110_UF, "
                       ":T110_COD_MUN, :T110_IE)");
    // The insert must go where the search looked: in the step's transaction during a document
    // step, otherwise in one of its own, committed at once.
    if (m_transacaoParticipantes) {
        m_transacaoParticipantes->execute(insercao, valores);
        m_participantesDoPasso.insert(chave, QString::number(n));
    } else
        executa(insercao, valores);
    return QString::number(n);
}

void TMigracaoZET::AtualizacoesFinais()
{
    const Parametros isento = {{QStringLiteral("Valor"), kIsento}};
    executa(QStringLiteral("update Contribuinte set IE = null where IE = :Valor"), isento);
    // Limited to the migrated movement. Table and column are spliced into the text because SQL has
    // no parameters for names; here they are literals of this method, and the value itself stays a
    // parameter.
    const auto doPeriodo = [this](const char *tabela, const char *coluna, const QString &valor) {
        executa(QStringLiteral("update %1 set %2 = null where %2 = :Valor and T000_MOVIMENTO = :Movimento")
                    .arg(QLatin1String(tabela), QLatin1String(coluna)),
                {{QStringLiteral("Valor"), valor}, {QStringLiteral("Movimento"), Movimento}});
    };
    doPeriodo("T101_IDENTIFICACAO", "T101_IE", kIsento);
    doPeriodo("T110_PARTICIPANTE", "T110_IE", kIsento);
    doPeriodo("T110_PARTICIPANTE", "T110_IE", kZeros14);
    doPeriodo("T110_PARTICIPANTE", "T110_CNPJ", kZeros14);
    doPeriodo("T110_PARTICIPANTE", "T110_CPF", kZeros11);
    doPeriodo("T119_OBSERVACAODOCFISCAL", "T119_IE", kIsento);
}

void TMigracaoZET::RetiraParticipantesGenericosSemUso()
{
    // Searches and deletions share one transaction, so either all the unused generic rows go or,
    // after an error, none does.
    FbTransaction tr(SQLConnection.attachment(), FbTransaction::Scope::Autonomous);
    // Every column that refers to a participant by its code: COD_PART and the columns named after
    // it (COD_PART_CONSG, _RED, _EMB, _ENT, _SAI, _SUB, _NI); the temporary database holds the
    // migrated period alone.
    QStringList colunas;
    {
        // Asks the database's own catalogue, so a new table that refers to participants is covered
        // without a change here. In LIKE "_" matches any character, hence the escapes. The
        // participant table itself is left out, since each row would otherwise count as a use of
        // itself.
        FbStatement st(tr, QStringLiteral("select trim(rf.RDB$RELATION_NAME), trim(rf.RDB$FIELD_NAME) from RDB$RELATION_FIELDS rf "
                                          "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
                                          "where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 and r.RDB$VIEW_BLR is null "
                                          "and (trim(rf.RDB$FIELD_NAME) like '%\\_COD\\_PART' escape '\\' "
                                          "or trim(rf.RDB$FIELD_NAME) like '%\\_COD\\_PART\\_%' escape '\\') "
                                          "and rf.RDB$RELATION_NAME <> 'T110_PARTICIPANTE' order by 1, 2"));
        FbResultSet rs = st.openCursor(tr);
        while (rs.next()) {
            const QString tabela = rs.asText(0), coluna = rs.asText(1);
            // These names are spliced into the query below, so those that are not valid SQL names
            // are not taken.
            if (nomeSQLValido(tabela) && nomeSQLValido(coluna))
                colunas << tabela + QLatin1Char('.') + coluna;
        }
        rs.close();
    }
    // The range must match the rows written by InsereParticipantesGenericos; a fifth generic row
    // would need the limit changed too.
    for (int codigo = 0; codigo <= 3; ++codigo) {
        const QString cod = QString::number(codigo);
        bool usado = false;
        for (const QString &c : colunas) {
            const qsizetype ponto = c.indexOf(QLatin1Char('.'));
            // One row is enough to prove use, so the query stops at the first, and the loop stops
            // at the first column that has one.
            FbStatement st(tr, QStringLiteral("select first 1 1 from %1 where %2 = :Codigo").arg(c.left(ponto), c.mid(ponto + 1)));
            st.setParameter(QStringLiteral("Codigo"), cod);
            FbResultSet rs = st.openCursor(tr);
            usado = rs.next();
            rs.close();
            if (usado)
                break;
        }
        if (usado)
            continue;
        // Sequence and code are both required, which ties the deletion to the generic row, where
        // the two are equal.
        FbStatement apaga(tr, QStringLiteral("delete from T110_PARTICIPANTE where T000_MOVIMENTO = :Movimento and "
                                             "T001_SEQUENCIAL = :Sequencial and T110_COD_PART = :Codigo"));
        apaga.setParameter(QStringLiteral("Movimento"), Movimento);
        apaga.setParameter(QStringLiteral("Sequencial"), codigo);
        apaga.setParameter(QStringLiteral("Codigo"), cod);
        apaga.execute(tr);
    }
    // Committed before the export, which reads the database through a connection of its own and
    // would not see a pending deletion.
    tr.commit();
}

// Opens the temporary database with a second data module, exports the migrated movement through it
// and returns the path of the main file, or an empty text when there is none to keep. While it
// runs, the shared contexts used by the generators point to that module; they are put back however
// it ends.
QString TMigracaoZET::ExportaPeriodo()
{
    // The module is the only user of the temporary database from here on.
    if (SQLConnection.Connected())
        SQLConnection.Close();
    // With no folder set, the one that holds contexto.rgv is used.
    QString regras = PastaRegras;
    if (regras.isEmpty())
        regras = QFileInfo(m_pastas.leitura(QStringLiteral("RegrasValidacao/contexto.rgv"))).absolutePath();
    // A copy with the data folder changed: what the module writes there goes to the temporary
    // folder that limpeza removes, and the program's own folder is left alone.
    TPastasPrograma pastas = m_pastas;
    pastas.dados = PastaTemporaria();
    if (!QDir().mkpath(pastas.dados))
        throw EInOutError(s("Não foi possível criar a pasta \"%1\".").arg(pastas.dados));

    // Declared before the module that uses it, and so destroyed after it. The same rule of order
    // applies to the objects below.
    TDMControleBaseDados controle;
    TDM modulo(controle, pastas, TModuloAdicional{ArquivoTemporario(), regras});
    modulo.OnMensagem = [this](TTipoMensagem, const QString &t) { mensagem(t); };
    // With nobody to ask, the answer is no.
    modulo.OnPergunta = [this](const QString &p) { return Ambiente.Pergunta && Ambiente.Pergunta(p, s("Migração")); };
    TAmbienteMovimento ambiente;
    ambiente.Mensagem = [this](TTipoMensagem, const QString &t) { mensagem(t); };
    ambiente.Pergunta = [this](const QString &p) { return Ambiente.Pergunta && Ambiente.Pergunta(p, s("Migração")); };
    TOperacoesMovimento operacoes(modulo, ambiente);
    // What the generators read of the program's period and names is the module's while it
    // exports, and the program's again afterwards.
    TContextoAplicacao *aplicacao = TUtilValidacao::ContextoAplicacao();
    // Filled after the movement is open, but declared before the guard below: the guard runs first
    // at the end and unregisters the query object before it is destroyed.
    std::optional<TDMConsulta> consulta;
    // Tells the guard whether there is a movement to close; it stays false when opening fails.
    bool aberto = false;
    // Runs on success and on error alike. An error in closing is just logged, because an exception
    // leaving a destructor would end the program, and the shared contexts still have to be
    // restored after it.
    AoSairDoEscopo volta{[&] {
        if (aberto) {
            try {
                operacoes.FecharMovimento();
            } catch (const std::exception &e) {
                qWarning("%s", qPrintable(mensagemDe(e)));
            }
        }
        TUtilValidacao::RegistrarContextoAplicacao(aplicacao);
        TUtilValidacao::RegistrarConsulta(nullptr);
        TFormataNomeCapsula::obtemInstancia(DM, DM ? DM->Contexto() : nullptr);
        // When the program has no context of its own, Migrar's restoring step has nothing to
        // reload the lists from. The module's context is used then, while the module still exists.
        if (!Contexto && modulo.Contexto())
            TMatrizObrigatoriedade::obtemInstancia().carregaRegistrosObrigatoriedade(*modulo.Contexto());
    }};
    if (!modulo.DataModuleCreate())
        throw EDatabaseError(s("Não foi possível abrir a base de dados temporária \"%1\".").arg(ArquivoTemporario()));

    if (!operacoes.AbrirMovimento(Movimento))
        throw EDatabaseError(s("O movimento migrado não pôde ser aberto."));
    // From here on the guard closes the movement.
    aberto = true;
    consulta.emplace(modulo);
    TUtilValidacao::RegistrarContextoAplicacao(modulo.ContextoAplicacao());
    TUtilValidacao::RegistrarConsulta(&*consulta);

    TExportacaoArquivo exportacao(modulo);
    TOpcoesExportacao o;
    // The file is placed in the Migracao folder, beside the temporary folder and not within it, so
    // that it survives the removal in limpeza.
    o.Arquivo = exportacao.nomeArquivoPrincipal(m_pastas.dados + QStringLiteral("/Migracao"));
    o.PastaRegras = regras;
    o.ExecutandoMigracao = true;
    // An empty text gets a default one. This also passes through progresso, so a request to end
    // can stop the run during the export.
    o.Progresso = [this](int p, const QString &t) { progresso(t.isEmpty() ? s("Exportando o arquivo...") : t, p, 100); };
    o.Mensagem = [this](const QString &t, const QString &) { mensagem(t); };
    o.Pergunta = [this](const QString &p) { return Ambiente.Pergunta && Ambiente.Pergunta(p, s("Confirmação")); };
    const TResultadoExportacao r = exportacao.Executa(o);
    if (!modulo.Work1.cds.CommandText().isEmpty())
        modulo.Work1.cds.setCommandText(QString());
    // The export stopped for the system and left nothing: so does the run.
    if (r.Interrompido)
        throw ETrabalhoInterrompido(migracaoInterrompida());
    // value(0) gives an empty text when the list has no file, where a plain index would be out of
    // range.
    const QString arquivo = r.Arquivos.value(0);
    // The path is returned if the flag that Migrar turned on is still set and the file is really
    // on disk.
    return usarArquivoMigrado && !arquivo.isEmpty() && QFileInfo::exists(arquivo) ? arquivo : QString();
}

// --- the run --------------------------------------------------------------------------------------

const QString &migracaoInterrompida()
{
    // Static, so the reference returned stays valid. One text serves for the exception raised at a
    // stop and for the log.
    static const QString texto = QStringLiteral("A migração foi interrompida: o sistema pediu o encerramento do TAVIR.");
    return texto;
}

void TMigracaoZET::passo(const QString &pNome, const std::function<void()> &pPasso)
{
    // The wrapper around each step: announces it, gives a request to end the chance to stop the
    // run before the step begins, then updates the elapsed time. If the step raises an error the
    // time is not updated and the error goes on to Migrar.
    if (Ambiente.AntesDoPasso)
        Ambiente.AntesDoPasso(pNome);
    if (m_pontosSeguros)
        paraSeEncerramentoPedido(migracaoInterrompida());
    pPasso();
    if (Ambiente.Tempo)
        Ambiente.Tempo(m_inicio, TempoGasto(), QString());
}

// Runs the whole migration. Returns true when it reached the end without cancellation or error,
// and false otherwise, even when the reason was already shown. Errors raised inside the main block
// do not reach the caller; m_interrompida tells a stop requested by the system from a failure.
bool TMigracaoZET::Migrar()
{
    // Every CFOP is found, whatever filter a form left on the list.
    if (mdtCFOP) {
        // This kind of list has a programmed filter besides the ordinary one; both have to go, or
        // some codes would not be found.
        if (auto *lista = dynamic_cast<TMemData *>(mdtCFOP))
            lista->LimparFiltroProgramado();
        mdtCFOP->setFiltered(false);
        mdtCFOP->setFilter(QString());
    }
    // Cleared before the early returns, so a run that ends at once does not leave the result of
    // the previous one to be read.
    m_mensagemFinal.clear();
    m_arquivoInconsistencias.clear();
    ArquivoTextoGerado.clear();
    possueOperacaoInvalida = false;
    m_interrompida = false;
    CancelarMigracao = false;
    MensagemProcessamento = true;
    Movimento = 0;
    Contribuinte = 0;
    EstaMigrandoInventario = false;

    // Nothing to migrate: said before anything is read.
    if (!cdsContribuintes.Active() || cdsContribuintes.IsEmpty())
        return false;
    if (!cdsMovimentos.Active() || cdsMovimentos.IsEmpty()) {
        mensagem(s("Não existe movimento para este contribuinte!"));
        return false;
    }
    // Turns month and year round to match the folder names: "022005" becomes "2005" + "02",
    // "200502". PastaDoPeriodo needs it before the first table is loaded.
    const QString periodo = texto(cdsMovimentos, "Periodo_Fiscal");
    PeriodoFiscal = periodo.mid(2, 4) + periodo.left(2);

    // Tells the clean-up whether the connection was pointed at the temporary database. The
    // clean-up holds it by reference and so sees its last value.
    bool redirecionou = false;
    // From the run's start to the end of its clean-up a request to end waits for it to stop.
    std::optional<TTrabalhoEmCurso> trabalho;
    // Empty until the questions below are answered. It is declared after the mark of work in
    // progress and so destroyed before it: the mark lasts until the clean-up is over, even if the
    // function has to run from the destructor.
    AoSairDoEscopo fim;
    try {
        cdsIdentificacao.LoadFromDataPacketFile(PastaDoPeriodo() + QStringLiteral("/Identificacao.cds"));
        cdsIdentificacao.First();
        // Without this row there is no taxpayer data for the accountant and identification steps,
        // so the run is refused before anything is created.
        if (cdsIdentificacao.IsEmpty()) {
            MensagemProcessamento = false;
            mensagem(s("O procedimento de migração não será realizado porque está faltando informações de "
                       "identificação\r\ndo contribuinte, complete essas informações no ZET 1 e faça uma nova migração."));
            // The early exits close the source tables themselves, because the clean-up is not
            // armed yet.
            fechaTabelasOrigem();
            return false;
        }
        // The program's own movement is closed after the user agrees. With no function to ask, the
        // answer counts as no and the run does not start.
        if (Ambiente.MovimentoAberto && Ambiente.MovimentoAberto() > 0) {
            if (Ambiente.EmiteAviso)
                Ambiente.EmiteAviso();
            if (!(Ambiente.Pergunta && Ambiente.Pergunta(s("O movimento atual será fechado. Deseja continuar ?"), s("Migração")))) {
                fechaTabelasOrigem();
                return false;
            }
            if (Ambiente.FecharMovimento)
                Ambiente.FecharMovimento();
        }
        // The caller may supply its own check; otherwise the processes of the system are searched.
        const auto emExecucao = Ambiente.ProcessoEmExecucao ? Ambiente.ProcessoEmExecucao
                                                            : [](const QString &n) { return ProcessoEmExecucao(n); };
        if (emExecucao(QStringLiteral("ZET.exe"))) {
            if (Ambiente.EmiteAviso)
                Ambiente.EmiteAviso();
            if (!(Ambiente.Pergunta
                  && Ambiente.Pergunta(s("Para o perfeito funcionamento da migração, recomenda-se que o movimento \n\rdo "
                                         "ZET v.1 a ser migrado esteja fechado. \n\r\n\rConfirma a migração dos registros "
                                         "para ")
                                           + texto(cdsContribuintes, "Nome_Contribuinte") + QLatin1Char('?'),
                                       s("Migração")))) {
                fechaTabelasOrigem();
                return false;
            }
        }

        // From here on the clean-up runs whatever happens.
        fim.f = [this, &redirecionou] { limpeza(redirecionou); };
        trabalho.emplace();
        // Requests to end are obeyed from here on, now that the clean-up is armed and can undo
        // what a stop leaves behind.
        m_pontosSeguros = true;
        m_relogio.start();
        m_inicio = QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
        if (Ambiente.Tempo)
            Ambiente.Tempo(m_inicio, QStringLiteral("00:00:00"), QStringLiteral("00:00:00"));
        progresso(s("Criando estruturas de dados..."), 0, 3);
        if (!QDir().mkpath(m_pastas.dados + QStringLiteral("/Migracao")))
            throw EInOutError(s("Não foi possível criar a pasta \"%1\".").arg(m_pastas.dados + QStringLiteral("/Migracao")));
        // The flag is tested again before each stage, because the user can cancel while a progress
        // call lets the window work.
        if (!CancelarMigracao) {
            // Confined to this block, so the preparing object is gone before the connection below
            // opens the file. A refusal or failure to prepare counts as a cancellation.
            TBancoTemporarioMigracao banco(m_pastas, m_criaModelo);
            banco.Pergunta = [this](const QString &p) { return Ambiente.Pergunta && Ambiente.Pergunta(p, s("Migração")); };
            if (!banco.PreparaBancoTemporario())
                CancelarMigracao = true;
            progresso(s("Criando estruturas de dados..."), 1, 3);
        }
        if (!CancelarMigracao) {
            SQLConnection.Params.database = ArquivoTemporario();
            SQLConnection.Params.userName = QStringLiteral("SYSDBA");
            // Set before Open, so that the temporary file is removed even when opening it fails.
            redirecionou = true;
            SQLConnection.Open();
            progresso(s("Criando estruturas de dados..."), 3, 3);
        }
        DataInicial = cdsMovimentos.FieldByName(QStringLiteral("DATA_INICIAL")).Value().toDate().toString(QStringLiteral("dd/MM/yyyy"));
        DataFinal = cdsMovimentos.FieldByName(QStringLiteral("DATA_FINAL")).Value().toDate().toString(QStringLiteral("dd/MM/yyyy"));
        // Log and set are cleared together: a municipality remembered from an earlier run would
        // otherwise be missing from the new log.
        strProblemas.clear();
        m_municipiosZerados.clear();

        // The order is binding: the taxpayer's key is stored in the movement, the movement's key
        // in the identification and in the participants.
        if (!CancelarMigracao)
            passo(QStringLiteral("MigraContribuinte"), [this] { MigraContribuinte(); });
        if (!CancelarMigracao)
            passo(QStringLiteral("MigraMovimento"), [this] { MigraMovimento(); });
        // These two belong together: the documents need the generic codes as much as the
        // identification.
        if (!CancelarMigracao) {
            passo(QStringLiteral("MigraIdentificacao"), [this] { MigraIdentificacao(); });
            passo(QStringLiteral("InsereParticipantesGenericos"), [this] { InsereParticipantesGenericos(); });
        }
        // MigraMovimento has decided by now whether this is an inventory run. If so, the document
        // steps below are all skipped.
        if (!CancelarMigracao && EstaMigrandoInventario)
            passo(QStringLiteral("MigraInventario"), [this] { MigraInventario(); });
        // The document steps of the run, in their order.
        if (!CancelarMigracao && !EstaMigrandoInventario)
            passo(QStringLiteral("MigraEntradas"), [this] { MigraEntradas(); });
        if (!CancelarMigracao && !EstaMigrandoInventario)
            passo(QStringLiteral("MigraSaidas"), [this] { MigraSaidas(); });
        if (!CancelarMigracao && !EstaMigrandoInventario)
            passo(QStringLiteral("MigraTelecomunicacao"), [this] { MigraTelecomunicacao(); });
        if (!CancelarMigracao && !EstaMigrandoInventario)
            passo(QStringLiteral("MigraBilhete"), [this] { MigraBilhete(); });
        if (!CancelarMigracao && !EstaMigrandoInventario)
            passo(QStringLiteral("MigraNFVC"), [this] { MigraNFVC(); });
        if (!CancelarMigracao && !EstaMigrandoInventario)
            passo(QStringLiteral("MigraReducaoZ"), [this] { MigraReducaoZ(); });
        if (!CancelarMigracao && !EstaMigrandoInventario)
            passo(QStringLiteral("MigraApuracaoICMS"), [this] { MigraApuracaoICMS(); });
        if (!CancelarMigracao && !EstaMigrandoInventario)
            passo(QStringLiteral("MigraApuracaoICMSSaidas"), [this] { MigraApuracaoICMSSaidas(); });
        if (!CancelarMigracao && !EstaMigrandoInventario)
            passo(QStringLiteral("MigraObservacao"), [this] { MigraObservacao(); });

        if (!CancelarMigracao) {
            // Must follow all the steps that look up participants, as the lookups compare values
            // that this step sets to null.
            passo(QStringLiteral("AtualizacoesFinais"), [this] { AtualizacoesFinais(); });
            progresso(s("Preparando exportação do arquivo..."), 0, 2);
            passo(QStringLiteral("AnulaValoresZerados"), [this] { TBancoTemporarioMigracao::AnulaValoresZerados(SQLConnection); });
            progresso(s("Preparando exportação do arquivo..."), 1, 2);
        }
        // Stays false when no file is exported, and then no report of inconsistencies is written
        // either.
        bool arquivoMantido = false;
        // Without an export function the run still succeeds; the final message then says that no
        // file was kept.
        if (!CancelarMigracao && Ambiente.Exportacao) {
            // The file carries the GIAM records with the ICMS ones; the lists are rebuilt from the
            // layout however the export ends.
            TMatrizObrigatoriedade &matriz = TMatrizObrigatoriedade::obtemInstancia();
            AoSairDoEscopo refaz{[this, &matriz] {
                migracaoEmCurso = false;
                if (Contexto)
                    matriz.carregaRegistrosObrigatoriedade(*Contexto);
            }};
            matriz.mergeRegistrosObrigatoriedades(TObrigatoriedadeValidacao::ovICMS, TObrigatoriedadeValidacao::ovGIAM);
            // Seen by the code that runs during the export. The first flag is turned off by the
            // guard above at the end of this block, even after an error; ExportaPeriodo reads the
            // second before it returns the path.
            migracaoEmCurso = true;
            usarArquivoMigrado = true;
            passo(QStringLiteral("Exportacao"), [this] {
                // The file lists only the participants its documents use.
                RetiraParticipantesGenericosSemUso();
                ArquivoTextoGerado = Ambiente.Exportacao(SQLConnection, Movimento);
            });
            // "Cance&lar" pressed while the file was written: a cancelled run keeps no file.
            if (CancelarMigracao && !ArquivoTextoGerado.isEmpty())
                QFile::remove(ArquivoTextoGerado);
            // The name alone is not trusted: the file must exist for the final message to mention
            // it.
            arquivoMantido = !CancelarMigracao && !ArquivoTextoGerado.isEmpty() && QFileInfo::exists(ArquivoTextoGerado);
            if (!arquivoMantido)
                ArquivoTextoGerado.clear();
            progresso(s("Preparando exportação do arquivo..."), 2, 2);
        }
        // The last point at which a request to end stops the run; the exception leads to the catch
        // below, which deletes the exported file.
        if (m_pontosSeguros)
            paraSeEncerramentoPedido(migracaoInterrompida());
        // The report and the final message are what is left: no request to end stops them.
        m_pontosSeguros = false;
        // The report is named after the kept file, so it needs one: "LFPD_200502.txt" gives
        // "LFPD_200502-Inconsistências.txt". A single logged inconsistency already has several
        // lines and passes the size test.
        if (!CancelarMigracao && strProblemas.size() > 1 && arquivoMantido) {
            m_arquivoInconsistencias = m_pastas.dados + QStringLiteral("/Migracao/")
                                       + QFileInfo(ArquivoTextoGerado).completeBaseName() + s("-Inconsistências.txt");
            // QSaveFile writes to a temporary file and renames it at commit, so a failed write
            // does not leave a half-written report.
            QSaveFile f(m_arquivoInconsistencias);
            QStringEncoder latin(QStringConverter::Latin1);
            const QByteArray bytes = latin(strProblemas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
            // A report that cannot be written counts as a failure of the run: the catch below then
            // deletes the exported file too, rather than keep it without its list of problems.
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
                throw EInOutError(s("Não foi possível gravar \"%1\": %2.").arg(m_arquivoInconsistencias, f.errorString()));
            if (Ambiente.EmiteAviso)
                Ambiente.EmiteAviso();
            if (Ambiente.Relatorio)
                Ambiente.Relatorio(strProblemas, m_arquivoInconsistencias);
        }
    } catch (const std::exception &e) {
        // Must be off before the clean-up, which calls progresso: a pending request to end would
        // otherwise raise a second time and break the clean-up off.
        m_pontosSeguros = false;
        MensagemProcessamento = false;
        m_arquivoInconsistencias.clear();
        // The file is deleted while its name is still known. A partial or unexplained file must
        // not be taken for a good result.
        if (!ArquivoTextoGerado.isEmpty())
            QFile::remove(ArquivoTextoGerado);
        ArquivoTextoGerado.clear();
        // Stopped for the system: undone as a failure, told by the caller, in no box.
        m_interrompida = dynamic_cast<const ETrabalhoInterrompido *>(&e) != nullptr;
        if (m_interrompida)
            qInfo("%s", qPrintable(migracaoInterrompida()));
        else
            mensagem(s("Ocorreu um problema no processo de migração dos dados. O arquivo não foi gerado!\r\n\r\nA mensagem "
                       "retornada foi a seguinte: \r\n")
                     + mensagemDe(e));
    }
    // Read before the clean-up is disarmed: an empty function here means that the run failed
    // before it had created anything, and so did not reach the end.
    const bool chegouAoFim = fim.f && MensagemProcessamento && !CancelarMigracao;
    // Called here and not left to the destructor, so that the final message is shown before Migrar
    // returns. Emptying it afterwards keeps the destructor from doing it a second time.
    if (fim.f) {
        fim.f();
        fim.f = nullptr;
    }
    return chegouAoFim;
}

void TMigracaoZET::limpeza(bool pRedirecionou)
{
    // Undoes the temporary structures after success, cancellation or failure, and gives the final
    // message after success alone. Problems in deleting are logged and do not change the result of
    // the run.
    progresso(s("Reajustando estruturas de dados..."), 0, 4);
    if (pRedirecionou) {
        try {
            // The connection is closed before the file is deleted. A failure to close is caught so
            // that the remaining clean-up still takes place.
            if (SQLConnection.Connected())
                SQLConnection.Close();
        } catch (const std::exception &e) {
            qWarning("%s", qPrintable(mensagemDe(e)));
        }
        // ManterBancoTemporario keeps the database for inspection. It does not cover the temporary
        // folder, which is removed in either case.
        if (!ManterBancoTemporario && QFileInfo::exists(ArquivoTemporario()) && !QFile::remove(ArquivoTemporario()))
            qWarning("%s", qPrintable(s("Não foi possível apagar \"%1\".").arg(ArquivoTemporario())));
        if (QFileInfo(PastaTemporaria()).isDir() && !QDir(PastaTemporaria()).removeRecursively())
            qWarning("%s", qPrintable(s("Não foi possível apagar \"%1\".").arg(PastaTemporaria())));
    }
    // An empty text with a maximum of 0 tells the window that there is no progress left to show.
    progresso(QString(), 0, 0);
    fechaTabelasOrigem();
    // The third value, left empty by passo, now carries the time at which the run ended.
    if (Ambiente.Tempo)
        Ambiente.Tempo(m_inicio, TempoGasto(), QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
    if (MensagemProcessamento && !CancelarMigracao) {
        // Kept in a member as well as shown, so the text remains available after the box is
        // closed.
        m_mensagemFinal = ArquivoTextoGerado.isEmpty()
                              ? s("Migração concluída com sucesso.\r\nNenhum arquivo foi mantido.")
                              : s("Migração concluída com sucesso.\r\nO arquivo gerado foi ") + ArquivoTextoGerado;
        // Adds that some records were left out because their operation did not suit the document;
        // the run still counts as successful.
        if (possueOperacaoInvalida)
            m_mensagemFinal += s("\r\nExistem alguns registros que foram ignorados porque a operação informada não é "
                                 "compatível com o documento\r\n");
        mensagem(m_mensagemFinal);
    }
}

} // namespace tavir
