#include "maintenance/copia_seguranca.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/layout_tables.h"
#include "generation/formata_nome_capsula.h"
#include "layout/contexto_zet.h"
#include "platform/dataset/data_set_file_writer.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/paths/app_paths.h"
#include "platform/processes/sinal_encerramento.h"
#include "platform/zip/zip_archive.h"
#include "util/ini_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace tavir {

namespace {

const QString kSecaoCopias = QStringLiteral("Backup");
const QString kChaveDiretorioCopias = QStringLiteral("DirDadosRestauraCopiaSeguranca");

const QString kParcial = QStringLiteral(".parcial");

//! The values the entries' queries take.
struct TValoresPeriodo
{
    int Movimento = -1;
    int Contribuinte = -1;
    QString PeriodoFiscal;
};

void ligaParametros(FbStatement &st, const TValoresPeriodo &v)
{
    if (st.hasParameter(QStringLiteral("M")))
        st.setParameter(QStringLiteral("M"), FbValue(v.Movimento));
    if (st.hasParameter(QStringLiteral("C")))
        st.setParameter(QStringLiteral("C"), FbValue(v.Contribuinte));
    if (st.hasParameter(QStringLiteral("P")))
        st.setParameter(QStringLiteral("P"), FbValue(trabalho::p7(v.Movimento)));
    if (st.hasParameter(QStringLiteral("PF")))
        st.setParameter(QStringLiteral("PF"), FbValue(v.PeriodoFiscal));
}

//! The rows of one entry as the program's dataset file, read in the backup's snapshot and
//! encoded as the archive asks for its bytes.
class TFluxoTabela : public zip::ZipStream
{
public:
    //! `pAoAbrir` runs as the entry starts, `pAoAvancar` every 1,024 rows, `pAoConcluir` once the
    //! entry's last byte was read.
    //! `pLinhas` is the entry's row count when the caller already took it in the same snapshot
    //! (negative: counted here).
    TFluxoTabela(FbTransaction &pTr, TEntradaCopia pEntrada, const TValoresPeriodo &pValores,
                 std::function<void()> pAoAbrir = {}, std::function<void()> pAoAvancar = {},
                 std::function<void()> pAoConcluir = {}, qint64 pLinhas = -1)
        : m_tr(pTr), m_entrada(std::move(pEntrada)), m_valores(pValores), m_aoAbrir(std::move(pAoAbrir)),
          m_aoAvancar(std::move(pAoAvancar)), m_aoConcluir(std::move(pAoConcluir)), m_linhasContadas(pLinhas)
    {
    }

    void open() override
    {
        if (m_aoAbrir)
            m_aoAbrir();
        // The row count comes first in the file; the snapshot gives the same rows to both queries.
        quint64 linhas = m_linhasContadas >= 0 ? quint64(m_linhasContadas) : 0;
        if (m_linhasContadas < 0) {
            FbStatement conta(m_tr, QStringLiteral("select count(*) from (") + m_entrada.Sql + QLatin1Char(')'));
            ligaParametros(conta, m_valores);
            FbResultSet rs = conta.openCursor(m_tr);
            if (rs.next())
                linhas = quint64(rs.value(0).toInt64());
        }
        m_consulta = std::make_unique<FbStatement>(m_tr, m_entrada.Sql);
        ligaParametros(*m_consulta, m_valores);
        m_cursor = m_consulta->openCursor(m_tr);
        std::vector<TFieldDef> campos;
        for (int i = 0; i < m_cursor.columnCount(); ++i)
            campos.push_back(fieldDefForColumn(m_cursor.columnInfo(i), m_entrada.Tabela));
        m_valoresLinha.assign(campos.size(), FbValue());
        m_escritor = std::make_unique<TDataSetFileWriter>(std::move(campos), linhas, m_entrada.Nome);
        m_lidos = 0;
    }

    qint64 read(char *data, qint64 max) override
    {
        QByteArray &pendente = m_escritor->pending();
        while (pendente.size() - m_lidos < max && !m_escritor->finished()) {
            if (m_lidos > 0) {
                // What was handed over leaves the buffer through the writer, which counts it in the
                // file's checksum.
                m_escritor->consume(m_lidos);
                m_lidos = 0;
            }
            if (!m_cursor.next()) {
                m_cursor.close();
                m_escritor->finish();
                break;
            }
            for (size_t i = 0; i < m_valoresLinha.size(); ++i)
                m_valoresLinha[i] = m_cursor.value(int(i));
            m_escritor->addRow(m_valoresLinha);
            if (m_aoAvancar && (m_escritor->rowsWritten() & 1023) == 0)
                m_aoAvancar();
        }
        const qint64 n = qMin<qint64>(max, pendente.size() - m_lidos);
        std::memcpy(data, pendente.constData() + m_lidos, size_t(n));
        m_lidos += n;
        return n;
    }

    void close() override
    {
        const bool concluido = m_escritor && m_escritor->finished() && m_lidos == m_escritor->pending().size();
        m_cursor.close();
        m_consulta.reset();
        m_escritor.reset();
        if (concluido && m_aoConcluir)
            m_aoConcluir();
    }

private:
    FbTransaction &m_tr;
    TEntradaCopia m_entrada;
    TValoresPeriodo m_valores;
    std::function<void()> m_aoAbrir;
    std::function<void()> m_aoAvancar;
    std::function<void()> m_aoConcluir;
    std::unique_ptr<FbStatement> m_consulta;
    FbResultSet m_cursor;
    std::unique_ptr<TDataSetFileWriter> m_escritor;
    std::vector<FbValue> m_valoresLinha;
    qint64 m_linhasContadas;
    qsizetype m_lidos = 0;
};

QString textoErro()
{
    return motivoSistema();
}

//! An entry whose bytes are written whole into a file of the temporary area before the archive
//! takes them, so that its size is known as its headers are written: the archive then has the
//! plain 32-bit fields of every entry below 4 GiB. The file goes as soon as the entry is in.
class TFluxoMedido : public zip::ZipStream
{
public:
    TFluxoMedido(std::unique_ptr<zip::ZipStream> pOrigem, QString pPasta, QString pNome)
        : m_origem(std::move(pOrigem)), m_pasta(std::move(pPasta)), m_nome(std::move(pNome))
    {
    }

    qint64 size() const override
    {
        const_cast<TFluxoMedido *>(this)->grava();
        return m_tamanho;
    }

    void open() override
    {
        grava();
        if (!m_arquivo || !m_arquivo->seek(0))
            throw EInOutError(QStringLiteral("Não foi possível ler a cópia temporária de %1 em \"%2\": %3")
                                  .arg(m_nome, QDir::toNativeSeparators(m_pasta), textoErro()));
    }

    qint64 read(char *data, qint64 max) override
    {
        const qint64 n = m_arquivo ? m_arquivo->read(data, max) : -1;
        if (n < 0)
            throw EInOutError(QStringLiteral("Não foi possível ler a cópia temporária de %1 em \"%2\": %3")
                                  .arg(m_nome, QDir::toNativeSeparators(m_pasta), m_arquivo ? m_arquivo->errorString() : QString()));
        return n;
    }

    void close() override { m_arquivo.reset(); }

private:
    //! Writes the entry's bytes into the temporary file once; the size stays for the headers
    //! written after the entry. A failure stays too: the table is not read again.
    void grava()
    {
        if (m_tamanho >= 0)
            return;
        if (!m_falha.isEmpty())
            throw EInOutError(m_falha);
        try {
            escreve();
        } catch (const TavirError &e) {
            m_falha = e.message();
            throw;
        } catch (const std::exception &e) {
            m_falha = QString::fromLocal8Bit(e.what());
            throw;
        }
    }

    void escreve()
    {
        auto arquivo = std::make_unique<QTemporaryFile>(m_pasta + QStringLiteral("/entrada-XXXXXX"));
        const auto falha = [&](const QString &motivo) {
            return EInOutError(QStringLiteral("Não foi possível gravar a cópia temporária de %1 em \"%2\": %3")
                                   .arg(m_nome, QDir::toNativeSeparators(m_pasta), motivo));
        };
        if (!arquivo->open())
            throw falha(arquivo->errorString());
        struct Fecha
        {
            zip::ZipStream &s;
            bool aberto = false;
            ~Fecha()
            {
                if (aberto)
                    s.close();
            }
        } fecha{*m_origem};
        m_origem->open();
        fecha.aberto = true;
        QByteArray parte(1 << 16, Qt::Uninitialized);
        qint64 total = 0;
        // Qt reports the system's ENOSPC as a resource error.
        const auto semEspaco = [&] {
            if (arquivo->error() == QFileDevice::ResourceError)
                notaDiscoCheio();
        };
        for (qint64 n; (n = m_origem->read(parte.data(), parte.size())) > 0; total += n)
            if (arquivo->write(parte.constData(), n) != n) {
                semEspaco();
                throw falha(arquivo->errorString());
            }
        fecha.aberto = false;
        m_origem->close();
        if (!arquivo->flush()) {
            semEspaco();
            throw falha(arquivo->errorString());
        }
        m_arquivo = std::move(arquivo);
        m_tamanho = total;
    }

    std::unique_ptr<zip::ZipStream> m_origem;
    QString m_pasta;
    QString m_nome;
    std::unique_ptr<QTemporaryFile> m_arquivo;
    qint64 m_tamanho = -1;
    QString m_falha;
};

//! An entry of the backup as its free-space check sees it, in the backup's snapshot.
struct TMedidaEntrada
{
    qint64 Linhas = 0;
    //! Its fields, as its dataset file holds them.
    std::vector<TFieldDef> Campos;
    //! The most its dataset file can take by its columns' declared lengths; negative when a blob
    //! leaves it open.
    qint64 Limite = -1;
};

//! Counts an entry's rows and bounds its file by its columns.
TMedidaEntrada contaEntrada(FbTransaction &pTr, const TEntradaCopia &pEntrada, const TValoresPeriodo &pValores)
{
    TMedidaEntrada m;
    std::vector<FbColumnInfo> colunas;
    {
        FbStatement st(pTr, pEntrada.Sql);
        ligaParametros(st, pValores);
        FbResultSet rs = st.openCursor(pTr);
        for (int i = 0; i < rs.columnCount(); ++i) {
            colunas.push_back(rs.columnInfo(i));
            m.Campos.push_back(fieldDefForColumn(colunas.back(), pEntrada.Tabela));
        }
        rs.close();
    }
    FbStatement conta(pTr, QStringLiteral("select count(*) from (") + pEntrada.Sql + QLatin1Char(')'));
    ligaParametros(conta, pValores);
    FbResultSet rs = conta.openCursor(pTr);
    m.Linhas = rs.next() ? rs.value(0).toInt64() : 0;
    // A stored character takes four bytes of UTF-8 at the most.
    qint64 porLinha = 0;
    for (size_t i = 0; i < m.Campos.size(); ++i) {
        const TDataSetFileWriter::TValueSize t = TDataSetFileWriter::valueSize(m.Campos[i]);
        const FbColumnInfo::Kind k = colunas[i].kind;
        if (k == FbColumnInfo::Kind::TextBlob || k == FbColumnInfo::Kind::Blob)
            return m;
        porLinha +=
            t.fixedBytes + (t.variable == TDataSetFileWriter::TValueSize::None ? 0 : 4 * qint64(colunas[i].length));
    }
    m.Limite = TDataSetFileWriter::headBytes(m.Campos) + m.Linhas * porLinha;
    return m;
}

//! The bytes an entry's dataset file takes, by one query over its rows: each value as the file
//! writes it, a text by its bytes as stored.
qint64 medeEntrada(FbTransaction &pTr, const TEntradaCopia &pEntrada, const TValoresPeriodo &pValores,
                   const TMedidaEntrada &pMedida)
{
    // Per column the values that are not null and, of a text or blob, their bytes as stored.
    QStringList agregados;
    for (const TFieldDef &c : pMedida.Campos) {
        const QString coluna =
            QStringLiteral("q.\"%1\"").arg(QString(c.Name).replace(QLatin1Char('"'), QStringLiteral("\"\"")));
        agregados << QStringLiteral("count(%1)").arg(coluna);
        if (TDataSetFileWriter::valueSize(c).variable != TDataSetFileWriter::TValueSize::None)
            agregados << QStringLiteral("sum(octet_length(%1))").arg(coluna);
    }
    qint64 bytes = TDataSetFileWriter::headBytes(pMedida.Campos);
    if (agregados.isEmpty())
        return bytes;
    FbStatement st(pTr, QStringLiteral("select ") + agregados.join(QStringLiteral(", ")) + QStringLiteral(" from (") +
                            pEntrada.Sql + QStringLiteral(") q"));
    ligaParametros(st, pValores);
    FbResultSet rs = st.openCursor(pTr);
    if (!rs.next())
        return bytes;
    int k = 0;
    for (const TFieldDef &c : pMedida.Campos) {
        const TDataSetFileWriter::TValueSize t = TDataSetFileWriter::valueSize(c);
        const qint64 preenchidos = rs.value(k++).toInt64();
        // A null takes one byte.
        bytes += preenchidos * t.fixedBytes + (pMedida.Linhas - preenchidos);
        if (t.variable == TDataSetFileWriter::TValueSize::None)
            continue;
        const qint64 armazenados = rs.value(k).isNull() ? 0 : rs.value(k).toInt64();
        ++k;
        // The file keeps text in UTF-8: a stored Windows-1252 byte takes two bytes at the most,
        // but for the few signs of 0x80-0x9F (three), which the plain ASCII bytes beside them
        // make up for.
        bytes += t.variable == TDataSetFileWriter::TValueSize::Text ? 2 * armazenados : armazenados;
    }
    return bytes;
}

//! The disk of a folder as the system gives it: the same device, or the same mount of a device
//! that is no path (tmpfs, overlay), is the same disk.
TDMCopiaSeguranca::TDisco discoDoSistema(const QString &pPasta)
{
    const QStorageInfo disco(pPasta);
    TDMCopiaSeguranca::TDisco d;
    if (!disco.isValid() || !disco.isReady())
        return d;
    const QString dispositivo = QString::fromLocal8Bit(disco.device());
    d.Identidade =
        dispositivo.startsWith(QLatin1Char('/')) ? dispositivo : dispositivo + QLatin1Char('\n') + disco.rootPath();
    d.Livre = disco.bytesAvailable();
    return d;
}

//! Flushes a finished file to the disk.
void sincroniza(const QString &pArquivo)
{
    const int fd = ::open(QFile::encodeName(pArquivo).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const QString motivo = textoErro();
        if (fd >= 0)
            ::close(fd);
        throw EInOutError(QStringLiteral("Não foi possível gravar \"%1\" no disco: %2").arg(QDir::toNativeSeparators(pArquivo), motivo));
    }
    ::close(fd);
}

//! Removes what a backup that was stopped half way left in the folder.
void removeSobras(const QString &pPasta)
{
    const QDir pasta(pPasta);
    for (const QString &nome : pasta.entryList({QStringLiteral("*.bkp") + kParcial + QLatin1Char('*')}, QDir::Files | QDir::Hidden))
        QFile::remove(pasta.filePath(nome));
}

//! Removes the temporary areas a backup that was stopped half way left (one program runs on a
//! data folder at a time).
void removeAreasTemporarias(const QString &pArea)
{
    const QDir area(pArea);
    for (const QString &nome : area.entryList({QStringLiteral("copia-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        QDir(area.filePath(nome)).removeRecursively();
}

} // namespace

namespace {
TDMCopiaSeguranca *g_instancia = nullptr;
}

TDMCopiaSeguranca::TDMCopiaSeguranca(TDM &pDM) : m_dm(pDM) {}

TDMCopiaSeguranca::~TDMCopiaSeguranca()
{
    if (g_instancia == this)
        g_instancia = nullptr;
}

TDMCopiaSeguranca *TDMCopiaSeguranca::Instancia() { return g_instancia; }

void TDMCopiaSeguranca::defineInstancia(TDMCopiaSeguranca *pCopia) { g_instancia = pCopia; }

const QStringList &TDMCopiaSeguranca::EtapasInternas()
{
    static const QStringList etapas = {
        QStringLiteral("MOVIMENTO"),   QStringLiteral("CONTROLEVERSAO"), QStringLiteral("CONTROLEAUTOINCREMENTO"),
        QStringLiteral("GERACAO"),     QStringLiteral("LOTE"),           QStringLiteral("GUIA"),
        QStringLiteral("MOTIVOREJEICAO"), QStringLiteral("TRANSMISSAO"), QStringLiteral("ASSINATURA"),
        QStringLiteral("CFOPDIARIO"),  QStringLiteral("CONTRIBUINTE"),   QStringLiteral("PERFIL"),
        QStringLiteral("CONTADOR"),    QStringLiteral("Inscrições Substitutas"),
    };
    return etapas;
}

std::vector<TEntradaCopia> TDMCopiaSeguranca::Entradas() const
{
    const QString geracoes = QStringLiteral("(select g.CODIGO_GERACAO from GERACAO g where g.MOVIMENTO = :M)");
    std::vector<TEntradaCopia> e = {
        {QStringLiteral("Movimento.cds"), QStringLiteral("MOVIMENTO"), QStringLiteral("select * from MOVIMENTO where MOVIMENTO = :M")},
        {QStringLiteral("ControleVersao.cds"), QStringLiteral("CONTROLEVERSAO"), QStringLiteral("select * from CONTROLEVERSAO")},
        // The period's own counters: its seven digits followed by the table's name, so that
        // period 123 does not take those of period 10000123.
        {QStringLiteral("ControleAutoIncremento.cds"), QStringLiteral("CONTROLEAUTOINCREMENTO"),
         QStringLiteral("select * from CONTROLEAUTOINCREMENTO where TABELA starting with :P and "
                        "(char_length(TABELA) = 7 or substring(TABELA from 8 for 1) not between '0' and '9')")},
        {QStringLiteral("Geracao.cds"), QStringLiteral("GERACAO"), QStringLiteral("select * from GERACAO where MOVIMENTO = :M")},
        {QStringLiteral("Lote.cds"), QStringLiteral("LOTE"), QStringLiteral("select * from LOTE where MOVIMENTO = :M")},
        {QStringLiteral("Guia.cds"), QStringLiteral("GUIA"), QStringLiteral("select * from GUIA where MOVIMENTO = :M")},
        {QStringLiteral("MotivoRejeicao.cds"), QStringLiteral("MOTIVOREJEICAO"),
         QStringLiteral("select * from MOTIVOREJEICAO where MOVIMENTO = :M")},
        {QStringLiteral("Transmissao.cds"), QStringLiteral("TRANSMISSAO"),
         QStringLiteral("select * from TRANSMISSAO where CODIGO_GERACAO in ") + geracoes},
        {QStringLiteral("Assinatura.cds"), QStringLiteral("ASSINATURA"),
         QStringLiteral("select * from ASSINATURA where CODIGO_GERACAO in ") + geracoes},
        {QStringLiteral("CFOPDiario.cds"), QStringLiteral("CFOPDIARIO"), QStringLiteral("select * from CFOPDIARIO where T000_MOVIMENTO = :M")},
        {QStringLiteral("Contribuinte.cds"), QStringLiteral("CONTRIBUINTE"),
         QStringLiteral("select * from CONTRIBUINTE where CONTRIBUINTE = :C")},
        {QStringLiteral("Perfil.cds"), QStringLiteral("PERFIL"),
         QStringLiteral("select * from PERFIL where CONTRIBUINTE = :C and "
                        "lpad(extract(month from DATA_INICIAL), 2, '0') || extract(year from DATA_INICIAL) = :PF")},
        {QStringLiteral("Contador.cds"), QStringLiteral("CONTADOR"), QStringLiteral("select * from CONTADOR where CONTRIBUINTE = :C")},
        {QStringLiteral("InsSubstitutas.cds"), QStringLiteral("INSCRICOESSUBSTITUTAS"),
         QStringLiteral("select * from INSCRICOESSUBSTITUTAS where CONTRIBUINTE = :C")},
    };
    const TContextoZET *ctx = m_dm.Contexto();
    if (!ctx)
        throw EDatabaseError(QStringLiteral("As regras de validação não estão carregadas."), QStringLiteral("TDMCopiaSeguranca"));
    for (const LayoutTable &t : layoutTables(ctx->Tabelas())) {
        // Layout names passed the layout's name check before they became tables.
        const QString nome = t.name.mid(t.alias.size() + 1);
        // The item buffer of the notes being typed is scratch data: it is never backed up.
        if (nome == QLatin1String("ItemDocumento"))
            continue;
        e.push_back({nome + QStringLiteral(".cds"), t.name,
                     QStringLiteral("select * from %1 where T000_MOVIMENTO = :M").arg(t.name)});
    }
    return e;
}

QString TDMCopiaSeguranca::PastaModelos() const
{
    return QDir::cleanPath(m_dm.Pastas().dados + QStringLiteral("/Dados/cdsLimpos/AtoCotepe"));
}

void TDMCopiaSeguranca::DoAcompanhaBackup(const QString &etapa, int min, int max, int progresso)
{
    m_ultimoAcompanhamento = {etapa, min, max, progresso};
    m_desdeAcompanhamento.start();
    if (OnAcompanhaBackup)
        OnAcompanhaBackup(*this, etapa, min, max, progresso);
}

void TDMCopiaSeguranca::cedeVez()
{
    if (!m_interrupcao.isEmpty())
        paraSeEncerramentoPedido(m_interrupcao);
    if (!OnAcompanhaBackup || (m_desdeAcompanhamento.isValid() && m_desdeAcompanhamento.elapsed() < 50))
        return;
    const TUltimoAcompanhamento u = m_ultimoAcompanhamento;
    DoAcompanhaBackup(u.etapa, u.min, u.max, u.progresso);
}

QString TDMCopiaSeguranca::DiretorioCopias(TDM &pDM)
{
    QString pasta = pDM.Pastas().dados + QStringLiteral("/Backup");
    try {
        if (!QFileInfo::exists(pDM.arquivoIni()))
            pDM.ConstroiArquivoIni();
        pasta = TIniFile(pDM.arquivoIni()).ReadString(kSecaoCopias, kChaveDiretorioCopias, pasta);
    } catch (const TavirError &) {
        // The default serves.
    }
    return pasta.trimmed();
}

void TDMCopiaSeguranca::GravaDiretorioCopias(TDM &pDM, const QString &pPasta)
{
    if (!QFileInfo::exists(pDM.arquivoIni()))
        pDM.ConstroiArquivoIni();
    TIniFile(pDM.arquivoIni()).WriteString(kSecaoCopias, kChaveDiretorioCopias, QDir::fromNativeSeparators(pPasta));
}

bool TDMCopiaSeguranca::DiretorioTemConteudo(const QString &Path)
{
    const QDir pasta(Path);
    return pasta.exists() && !pasta.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

bool TDMCopiaSeguranca::pergunta(const QString &pTexto) const
{
    // Without anyone to answer, an archive is never replaced.
    if (Pergunta)
        return Pergunta(pTexto);
    return m_dm.OnPergunta ? m_dm.OnPergunta(pTexto) : false;
}

const QString &copiaInterrompida()
{
    static const QString texto = QStringLiteral("A cópia de segurança foi interrompida: o sistema pediu o encerramento do TAVIR.");
    return texto;
}

const QString &restauracaoInterrompida()
{
    static const QString texto = QStringLiteral("A restauração foi interrompida: o sistema pediu o encerramento do TAVIR.");
    return texto;
}

void TDMCopiaSeguranca::verificaParada()
{
    // Only a backup or a restore stops for the system; the templates' rebuild runs to its end.
    if (!m_interrupcao.isEmpty())
        paraSeEncerramentoPedido(m_interrupcao);
    if (!m_dm.parou)
        return;
    if (m_dm.OnMensagem)
        m_dm.OnMensagem(TTipoMensagem::Informacao, QStringLiteral("Após a realização desse registro o processo será parado."));
    m_dm.parou = false;
}

void TDMCopiaSeguranca::CriarCdsLimpos()
{
    // Run to its end even inside a restore a request to end stops: half a set of templates would
    // pass for a whole one at the next upgrade of an older archive.
    const QString interrupcao = std::exchange(m_interrupcao, QString());
    const auto restabelece = qScopeGuard([this, &interrupcao] { m_interrupcao = interrupcao; });
    const QString pasta = PastaModelos();
    if (!QDir().mkpath(pasta))
        throw EInOutError(QStringLiteral("Não foi possível criar a pasta \"%1\".").arg(QDir::toNativeSeparators(pasta)));
    FbTransactionOptions op;
    op.isolation = FbTransactionOptions::Isolation::Snapshot;
    op.readOnly = true;
    FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous, op);
    // No period has the number -1: every query gives its fields and no row, but the version's.
    const TValoresPeriodo nenhum;
    const std::vector<TEntradaCopia> entradas = Entradas();
    for (size_t i = 0; i < entradas.size(); ++i) {
        if (i >= size_t(EtapasInternas().size()))
            verificaParada();
        TFluxoTabela fluxo(tr, entradas[i], nenhum);
        QSaveFile arquivo(QDir(pasta).filePath(entradas[i].Nome));
        if (!arquivo.open(QIODevice::WriteOnly))
            throw EInOutError(QStringLiteral("Não foi possível gravar \"%1\": %2").arg(arquivo.fileName(), textoErro()), arquivo.errorString());
        fluxo.open();
        QByteArray parte(1 << 16, Qt::Uninitialized);
        for (qint64 n; (n = fluxo.read(parte.data(), parte.size())) > 0;)
            if (arquivo.write(parte.constData(), n) != n)
                throw EInOutError(QStringLiteral("Não foi possível gravar \"%1\": %2").arg(arquivo.fileName(), textoErro()), arquivo.errorString());
        fluxo.close();
        if (!arquivo.commit())
            throw EInOutError(QStringLiteral("Não foi possível gravar \"%1\": %2").arg(arquivo.fileName(), textoErro()), arquivo.errorString());
    }
    tr.commit();
}

bool TDMCopiaSeguranca::CriarCopia(int codMov, const QString &PeriodoMovimento, const QString &Path, QString &NomeArqBackup,
                                   QString &pMsg, bool sobrescrever)
{
    posicao = 0;
    m_interrupcao = copiaInterrompida();
    const auto restabelece = qScopeGuard([this] { m_interrupcao.clear(); });
    const TVigiaDiscoCheio vigiaDisco;
    // Stopped by a request to end: its own sentence, nothing of the archive left.
    const auto interrompida = [&] {
        if (!encerramentoPedido())
            return false;
        pMsg = copiaInterrompida();
        return true;
    };
    // A full disk is told by its cause: the user reads what to do, the failure's text goes to the log.
    const auto discoCheio = [&](const QString &pTexto) {
        if (!vigiaDisco.visto())
            return false;
        qWarning("%s", qPrintable(QStringLiteral("Cópia de segurança sem espaço em disco: ") + pTexto));
        pMsg = QStringLiteral("Não há espaço em disco para a cópia de segurança. Libere espaço no disco da pasta de destino ou da "
                              "pasta de dados e faça a cópia novamente.");
        return true;
    };
    DoAcompanhaBackup(QStringLiteral("Criando cópia de segurança das tabelas internas..."), 0, 14, 0);
    const QString pasta = QDir::cleanPath(Path);
    QString arquivoFinal;
    try {
        FbTransactionOptions op;
        op.isolation = FbTransactionOptions::Isolation::Snapshot;
        op.readOnly = true;
        FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous, op);

        // The period as stored: nothing is opened, so nothing of it changes.
        TValoresPeriodo valores;
        valores.Movimento = codMov;
        valores.PeriodoFiscal = PeriodoMovimento;
        QString obrigatoriedade;
        {
            FbStatement st(tr, QStringLiteral("select CONTRIBUINTE, OBRIGATORIEDADE from MOVIMENTO where MOVIMENTO = :M"));
            st.setParameter(QStringLiteral("M"), FbValue(codMov));
            FbResultSet rs = st.openCursor(tr);
            if (!rs.next())
                throw EDatabaseError(QStringLiteral("O movimento %1 não foi encontrado.").arg(codMov), QStringLiteral("TDMCopiaSeguranca"));
            valores.Contribuinte = int(rs.value(0).toInt64());
            obrigatoriedade = rs.value(1).toText();
        }
        const std::vector<TEntradaCopia> entradas = Entradas();

        TFormataNomeCapsula nomes(&m_dm, m_dm.Contexto());
        nomes.Relogio = Relogio;
        const QString nome = nomes.getNomeArquivoTexto(codMov, obrigatoriedade);
        arquivoFinal = pasta + QLatin1Char('/') + nome + QStringLiteral(".bkp");
        if (!sobrescrever && QFileInfo::exists(arquivoFinal) &&
            !pergunta(QStringLiteral("já existe uma arquivo com o mesmo nome em:\r") + QDir::toNativeSeparators(pasta) +
                           QLatin1Char('/') + nome + QStringLiteral("\r") + QStringLiteral("Deseja substituir?"))) {
            pMsg = QStringLiteral("Operação cancelada pelo usuário");
            return false;
        }

        // What a backup stopped half way left goes first: its room is free for this one.
        removeSobras(pasta);
        // Each entry is written whole into the data folder's temporary area before it goes into
        // the archive (its size known, one entry at a time); the area goes with the backup.
        const QString areaTemporaria = m_dm.Pastas().dados + QStringLiteral("/Temp");
        AppPaths::makeFolder(areaTemporaria);
        removeAreasTemporarias(areaTemporaria);

        // Room for the archive: rows of a period compress to a few dozen bytes each; and room in
        // the temporary area for the largest entry whole, the one file it holds at a time.
        // The snapshot gives these counts to the entries' own queries, which write them first.
        qint64 linhas = 0;
        std::vector<TMedidaEntrada> medidas;
        medidas.reserve(entradas.size());
        for (const TEntradaCopia &e : entradas) {
            medidas.push_back(contaEntrada(tr, e, valores));
            linhas += medidas.back().Linhas;
        }
        const qint64 paraArquivo = (qint64(1) << 20) + linhas * 64;
        const auto disco = [this](const QString &p) { return Disco ? Disco(p) : discoDoSistema(p); };
        const TDisco discoDestino = disco(pasta), discoTemporaria = disco(areaTemporaria);
        const auto falta = [&](const TDisco &d, qint64 necessario) { return d.Livre >= 0 && d.Livre < necessario; };
        const bool mesmoDisco =
            !discoDestino.Identidade.isEmpty() && discoDestino.Identidade == discoTemporaria.Identidade;
        // The temporary file holds the very bytes measured: a little room beside them serves.
        const qint64 folgaTemporaria = qint64(256) << 10;
        const auto faltaParaTemporaria = [&](qint64 pMaior) {
            const qint64 n = folgaTemporaria + pMaior;
            return mesmoDisco ? falta(discoDestino, paraArquivo + n) : falta(discoTemporaria, n);
        };
        // Each entry's file is bounded by its columns' declared lengths, and measured where a blob
        // leaves it open or where the largest bound does not fit, until the largest is a measure
        // or fits.
        std::vector<qint64> tamanhos(entradas.size());
        std::vector<bool> medidos(entradas.size(), false);
        for (size_t i = 0; i < entradas.size(); ++i)
            if (medidas[i].Limite < 0) {
                tamanhos[i] = medeEntrada(tr, entradas[i], valores, medidas[i]);
                medidos[i] = true;
            } else {
                tamanhos[i] = medidas[i].Limite;
            }
        qint64 maiorEntrada = 0;
        for (;;) {
            const size_t i = size_t(std::max_element(tamanhos.begin(), tamanhos.end()) - tamanhos.begin());
            maiorEntrada = tamanhos.empty() ? 0 : tamanhos[i];
            if (tamanhos.empty() || medidos[i] || !faltaParaTemporaria(maiorEntrada))
                break;
            tamanhos[i] = medeEntrada(tr, entradas[i], valores, medidas[i]);
            medidos[i] = true;
        }
        const qint64 paraTemporaria = folgaTemporaria + maiorEntrada;
        const auto mb = [](qint64 bytes) { return (bytes + (1 << 20) - 1) >> 20; };
        const auto recusa = [&](const QString &pEm, const QString &pPara, qint64 pNecessario, const QString &pCom,
                                qint64 pLivre) {
            pMsg =
                QStringLiteral(
                    "Não há espaço livre suficiente em %1 para %2: são necessários cerca de %3 MB%4 e há %5 MB livres.")
                    .arg(QDir::toNativeSeparators(pEm), pPara, QString::number(mb(pNecessario)), pCom,
                         QString::number(pLivre >> 20));
            return false;
        };
        const QString paraCopia = QStringLiteral("a cópia de segurança");
        if (mesmoDisco && falta(discoDestino, paraArquivo + paraTemporaria))
            return recusa(pasta, paraCopia, paraArquivo + paraTemporaria,
                          QStringLiteral(", com a cópia temporária de cada tabela em %1,")
                              .arg(QDir::toNativeSeparators(areaTemporaria)),
                          discoDestino.Livre);
        if (!mesmoDisco && falta(discoDestino, paraArquivo))
            return recusa(pasta, paraCopia, paraArquivo, QString(), discoDestino.Livre);
        if (!mesmoDisco && falta(discoTemporaria, paraTemporaria))
            return recusa(areaTemporaria, QStringLiteral("a cópia temporária de cada tabela da cópia de segurança"),
                          paraTemporaria, QString(), discoTemporaria.Livre);

        QTemporaryDir area(areaTemporaria + QStringLiteral("/copia-XXXXXX"));
        if (!area.isValid()) {
            pMsg = QStringLiteral("Não foi possível criar uma pasta temporária em \"%1\" para a cópia de segurança: %2")
                       .arg(QDir::toNativeSeparators(areaTemporaria), area.errorString());
            return false;
        }
        NomeArqBackup = pasta + QLatin1Char('/') + nome;
        const QString parcial = arquivoFinal + kParcial;
        zip::ZipWriter zip(parcial, Relogio);
        zip.setCompressionLevel(6);
        const int internas = int(EtapasInternas().size());
        const int tabelas = int(entradas.size()) - internas;
        QElapsedTimer relogioProgresso;
        relogioProgresso.start();
        for (int i = 0; i < int(entradas.size()); ++i) {
            const TEntradaCopia &e = entradas[size_t(i)];
            const auto inicia = [this, nome = e.Nome] {
                if (AoIniciarEntrada)
                    AoIniciarEntrada(nome);
            };
            if (i < internas) {
                const QString etapa = i + 1 < internas
                                          ? QStringLiteral("Criando cópia de ") + EtapasInternas()[i] + QStringLiteral("...")
                                          : QStringLiteral("Criando cópia de Inscrições Substitutas...");
                zip.addStream(e.Nome, std::make_unique<TFluxoMedido>(
                                          std::make_unique<TFluxoTabela>(tr, e, valores, inicia, std::function<void()>(),
                                                                         [this, etapa] {
                                                                             verificaParada();
                                                                             ++posicao;
                                                                             DoAcompanhaBackup(etapa, 0, 14, posicao);
                                                                         },
                                                                         medidas[size_t(i)].Linhas),
                                          area.path(), e.Nome));
                continue;
            }
            const int k = i - internas;
            const int maximo = qMax(0, tabelas - 1);
            const QString etapa = QStringLiteral("Criando cópia de ") + e.Tabela + QStringLiteral("...");
            const auto abre = [this, inicia, etapa, k, maximo, &relogioProgresso] {
                verificaParada();
                inicia();
                DoAcompanhaBackup(etapa, 0, maximo, k);
                relogioProgresso.restart();
            };
            // Long tables keep the window turning.
            const auto avanca = [this, etapa, k, maximo, &relogioProgresso] {
                if (relogioProgresso.elapsed() >= 100) {
                    verificaParada();
                    relogioProgresso.restart();
                    DoAcompanhaBackup(etapa, 0, maximo, k);
                }
            };
            zip.addStream(e.Nome, std::make_unique<TFluxoMedido>(std::make_unique<TFluxoTabela>(tr, e, valores, abre, avanca,
                                                                                                  std::function<void()>(),
                                                                                                  medidas[size_t(i)].Linhas),
                                                                 area.path(), e.Nome));
        }
        try {
            zip.close();
            // The archive holds the user's data: it is the user's alone, as the database is.
            if (!QFile::setPermissions(parcial, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                throw EInOutError(QStringLiteral("Não foi possível proteger o arquivo %1.").arg(QDir::toNativeSeparators(parcial)));
            sincroniza(parcial);
        } catch (const TavirError &erro) {
            QFile::remove(parcial);
            if (!interrompida() && !discoCheio(erro.message()))
                pMsg = QStringLiteral("Erro na compactação: \rArquivo (") + QDir::toNativeSeparators(arquivoFinal) + QStringLiteral(") \r") +
                       QStringLiteral("Mensagem (") + erro.message() + QLatin1Char(')');
            return false;
        }
        tr.commit();
        // rename() replaces an archive of the same name in one step.
        if (std::rename(QFile::encodeName(parcial).constData(), QFile::encodeName(arquivoFinal).constData()) != 0) {
            const QString motivo = textoErro();
            QFile::remove(parcial);
            pMsg = QStringLiteral("Erro na compactação: \rArquivo (") + QDir::toNativeSeparators(arquivoFinal) + QStringLiteral(") \r") +
                   QStringLiteral("Mensagem (") + motivo + QLatin1Char(')');
            return false;
        }
        sincroniza(pasta);
        return true;
    } catch (const TavirError &erro) {
        if (!interrompida() && !discoCheio(erro.message()) && pMsg.isEmpty())
            pMsg = erro.message();
        return false;
    } catch (const std::exception &erro) {
        if (!interrompida() && !discoCheio(QString::fromLocal8Bit(erro.what())) && pMsg.isEmpty())
            pMsg = QString::fromLocal8Bit(erro.what());
        return false;
    }
}

} // namespace tavir
