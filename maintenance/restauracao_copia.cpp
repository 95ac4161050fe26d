// Restoring a backup archive: its admission (entries read straight from the zip and checked,
// nothing unpacked), the upgrade of an archive of an older data version into a working copy, and
// the restore under new keys, written as an incomplete period that the completing transaction
// makes whole together with the taxpayer's rows and the removal of the period it replaces. The
// restore reads the archive once: the small tables whole, the layout's tables row by row.

#include "maintenance/copia_seguranca.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_controle_base_dados.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/layout_tables.h"
#include "database/tabela_auto_incremento.h"
#include "util/ini_file.h"
#include "layout/contexto_zet.h"
#include "periods/substituicao_movimento.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/data_set_file_reader.h"
#include "platform/dataset/sql_data_set.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_sql.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_store_loop.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/paths/app_paths.h"
#include "platform/processes/sinal_encerramento.h"
#include "platform/zip/zip_archive.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSettings>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <cxxabi.h>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <typeinfo>

namespace tavir {

namespace {

const QString kSecaoRestauracao = QStringLiteral("RestauracaoEmCurso");
const QString kChaveContribuinte = QStringLiteral("ContribuinteReservado");

// The taxpayer key a running restore reserved (0: none). A failure to note it costs at most a
// key left unused, never the restore.
void notaReservaContribuinte(TDM &pDM, int pChave)
{
    try {
        TIniFile ini(pDM.arquivoIni());
        if (pChave == 0 && ini.ReadString(kSecaoRestauracao, kChaveContribuinte, QString()).isEmpty())
            return;
        ini.WriteString(kSecaoRestauracao, kChaveContribuinte, pChave == 0 ? QString() : QString::number(pChave));
    } catch (const TavirError &e) {
        qWarning("%s", qPrintable(QStringLiteral("Reserva da chave do contribuinte: ") + e.message()));
    }
}

const QString kChaveReservas = QStringLiteral("ChavesReservadas");

//! The counters a restore draws besides the taxpayer's: the only names a note may bring back.
struct TContadorRestauracao
{
    const char *tabela, *campo;
};
constexpr TContadorRestauracao kContadoresRestauracao[] = {
    {"GERACAO", "CODIGO_GERACAO"}, {"ASSINATURA", "ASSINATURA"}, {"TRANSMISSAO", "CODIGO_TRANSMISSAO"}, {"PERFIL", "CODIGO_PERFIL"}};

//! One key range a running restore drew: "TABELA,CAMPO,first,count,new" in the note.
struct TReservaNotada
{
    QString tabela, campo;
    int primeiro = 0, quantos = 0;
    //! The counter's row was made by this reservation.
    bool novo = false;
};

// The key ranges (other than the taxpayer's) a running restore drew, all of them each time: a
// restore that never ends gives them back at the next start. A failure to note them costs at
// most keys left unused, never the restore.
void notaReservas(TDM &pDM, const std::vector<TReservaNotada> &pReservas)
{
    QStringList itens;
    for (const TReservaNotada &r : pReservas)
        itens << QStringLiteral("%1,%2,%3,%4,%5").arg(r.tabela, r.campo).arg(r.primeiro).arg(r.quantos).arg(r.novo ? 1 : 0);
    try {
        TIniFile ini(pDM.arquivoIni());
        if (itens.isEmpty() && ini.ReadString(kSecaoRestauracao, kChaveReservas, QString()).isEmpty())
            return;
        ini.WriteString(kSecaoRestauracao, kChaveReservas, itens.join(QLatin1Char(';')));
    } catch (const TavirError &e) {
        qWarning("%s", qPrintable(QStringLiteral("Reserva das chaves da restauração: ") + e.message()));
    }
}

// The ranges of the note that name a known counter; anything else in it is ignored.
std::vector<TReservaNotada> reservasNotadas(const QString &pNota)
{
    std::vector<TReservaNotada> reservas;
    for (const QString &item : pNota.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList partes = item.split(QLatin1Char(','));
        if (partes.size() != 5)
            continue;
        TReservaNotada r;
        bool conhecido = false;
        for (const TContadorRestauracao &c : kContadoresRestauracao)
            if (partes[0] == QLatin1String(c.tabela) && partes[1] == QLatin1String(c.campo)) {
                r.tabela = QLatin1String(c.tabela);
                r.campo = QLatin1String(c.campo);
                conhecido = true;
            }
        bool ok1 = false, ok2 = false;
        r.primeiro = partes[2].toInt(&ok1);
        r.quantos = partes[3].toInt(&ok2);
        r.novo = partes[4] == QLatin1String("1");
        if (conhecido && ok1 && ok2 && r.primeiro > 0 && r.quantos > 0)
            reservas.push_back(r);
    }
    return reservas;
}

// Gives a noted range back when no row holds one of its keys and nobody drew after it; a counter
// the reservation made goes with it. True when it was given back.
bool devolveReserva(TDM &pDM, const TReservaNotada &r)
{
    const int ultimo = r.primeiro + r.quantos - 1;
    {
        FbTransactionOptions op;
        op.readOnly = true;
        FbTransaction tr(pDM.sqlCon.attachment(), FbTransaction::Scope::Autonomous, op);
        // The names come from the fixed list above, never from the note's text.
        FbStatement st(tr, QStringLiteral("select count(*) from %1 where %2 between :P and :U").arg(r.tabela, r.campo));
        st.setParameter(QStringLiteral("P"), FbValue(r.primeiro));
        st.setParameter(QStringLiteral("U"), FbValue(ultimo));
        FbResultSet rs = st.openCursor(tr);
        const bool usada = rs.next() && rs.asInteger(0) > 0;
        rs.close();
        tr.commit();
        if (usada)
            return false;
    }
    TTabelaAutoIncremento &chaves = pDM.GeradorChaves();
    if (!chaves.DevolveIDs(r.tabela, r.campo, ultimo, r.primeiro - 1))
        return false;
    if (r.novo) {
        FbTransaction tr(pDM.sqlCon.attachment(), FbTransaction::Scope::Autonomous);
        FbStatement st(tr, QStringLiteral("delete from %1 where %2 = :T and %3 = :C and %4 = :V")
                               .arg(chaves.NomeTabela, chaves.NomeCampoTabela, chaves.NomeCampoCampo, chaves.NomeCampoValor));
        st.setParameter(QStringLiteral("T"), FbValue(r.tabela));
        st.setParameter(QStringLiteral("C"), FbValue(r.campo));
        st.setParameter(QStringLiteral("V"), FbValue(r.primeiro - 1));
        st.execute(tr);
        tr.commit();
    }
    return true;
}

} // namespace

bool TDMCopiaSeguranca::devolveReservaDeRestauracaoInterrompida(TDM &pDM)
{
    bool devolvidas = false;
    // The other ranges first, the last drawn first, each only while the counter still ends at it.
    {
        const std::vector<TReservaNotada> reservas =
            reservasNotadas(TIniFile(pDM.arquivoIni()).ReadString(kSecaoRestauracao, kChaveReservas, QString()));
        for (auto it = reservas.rbegin(); it != reservas.rend(); ++it)
            devolvidas = devolveReserva(pDM, *it) || devolvidas;
        notaReservas(pDM, {});
    }
    const int chave = TIniFile(pDM.arquivoIni()).ReadString(kSecaoRestauracao, kChaveContribuinte, QString()).toInt();
    if (chave <= 0)
        return devolvidas;
    bool devolvida = false;
    {
        FbTransactionOptions op;
        op.readOnly = true;
        FbTransaction tr(pDM.sqlCon.attachment(), FbTransaction::Scope::Autonomous, op);
        FbStatement st(tr, QStringLiteral("select count(*) from CONTRIBUINTE where CONTRIBUINTE = :C"));
        st.setParameter(QStringLiteral("C"), FbValue(chave));
        FbResultSet rs = st.openCursor(tr);
        const bool usada = rs.next() && rs.asInteger(0) > 0;
        rs.close();
        tr.commit();
        // Only when nobody drew a key after it: the counter still stands at it.
        if (!usada)
            devolvida = pDM.GeradorChaves().DevolveIDs(QStringLiteral("CONTRIBUINTE"), QStringLiteral("CONTRIBUINTE"), chave, chave - 1);
    }
    notaReservaContribuinte(pDM, 0);
    return devolvida || devolvidas;
}

namespace {

constexpr qint64 kTetoEntradaPadrao = qint64(2) << 30;

//! The error's class name without its namespace, as the messages show it.
QString nomeClasse(const std::exception &e)
{
    const char *bruto = typeid(e).name();
    int estado = 0;
    char *legivel = abi::__cxa_demangle(bruto, nullptr, nullptr, &estado);
    QString nome = QString::fromLatin1(estado == 0 && legivel ? legivel : bruto);
    std::free(legivel);
    const qsizetype p = nome.lastIndexOf(QStringLiteral("::"));
    return p >= 0 ? nome.mid(p + 2) : nome;
}


//! An entry's bytes handed to the archive writer.
class TFluxoBytes : public zip::ZipStream
{
public:
    explicit TFluxoBytes(QByteArray pBytes) : m_bytes(std::move(pBytes)) {}
    void open() override { m_pos = 0; }
    qint64 size() const override { return m_bytes.size(); }
    qint64 read(char *data, qint64 max) override
    {
        const qint64 n = qMin<qint64>(max, m_bytes.size() - m_pos);
        std::memcpy(data, m_bytes.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }

private:
    QByteArray m_bytes;
    qint64 m_pos = 0;
};

//! An entry of an open archive handed to the archive writer as it inflates, unread otherwise.
class TFluxoEntrada : public zip::ZipStream
{
public:
    TFluxoEntrada(zip::ZipReader &pLeitor, QString pNome) : m_leitor(pLeitor), m_nome(std::move(pNome)) {}
    void open() override { m_entrada = m_leitor.openEntry(m_nome); }
    qint64 size() const override { return m_leitor.entrySize(m_nome); }
    qint64 read(char *data, qint64 max) override { return m_entrada->read(data, max); }
    void close() override { m_entrada.reset(); }

private:
    zip::ZipReader &m_leitor;
    QString m_nome;
    std::unique_ptr<zip::ZipEntryReader> m_entrada;
};

//! The columns of a table as the database holds them.
QStringList colunasDe(FbTransaction &tr, const QString &pTabela)
{
    FbStatement st(tr, QStringLiteral("select * from %1 where 1 = 0").arg(pTabela));
    FbResultSet rs = st.openCursor(tr);
    QStringList out;
    for (int i = 0; i < rs.columnCount(); ++i)
        out << rs.columnInfo(i).name.toUpper();
    rs.close();
    return out;
}

//! The current row of a dataset as the log shows it.
QString linhaDoLog(const TDataSet &ds)
{
    QString l = QStringLiteral("Linha: |");
    for (int i = 0; i < ds.FieldCount(); ++i)
        l += QLatin1Char(' ') + ds.Fields(i).FieldName() + QStringLiteral(" : ") + ds.Fields(i).AsString() + QStringLiteral(" |");
    return l;
}

void defineCampo(TDataSet &ds, const char *pCampo, const FbValue &pValor)
{
    if (TField *f = ds.FindField(QString::fromLatin1(pCampo)))
        f->setValue(pValor);
}

void recalculaCheck(TDataSet &ds)
{
    if (TField *f = ds.FindField(QStringLiteral("CHECKREG")))
        f->setAsString(TDM::calcCheck(ds));
}

//! Writes the current row of `ds` into a table, column by column by name: inserts, or with
//! `pChaves` updates the row of those key columns or inserts it when absent.
class TGravadorTabela
{
public:
    //! `pColunaExigida`: a column of the table that the row lacks fails the row (else null).
    TGravadorTabela(FbTransaction &tr, const QString &pTabela, const QStringList &pChaves = {}, bool pColunaExigida = false)
        : m_tr(tr), m_exigida(pColunaExigida), m_colunas(colunasDe(tr, pTabela))
    {
        QStringList params;
        for (int i = 0; i < m_colunas.size(); ++i)
            params << QStringLiteral(":P%1").arg(i);
        QString sql = (pChaves.isEmpty() ? QStringLiteral("insert into ") : QStringLiteral("update or insert into ")) + pTabela +
                      QStringLiteral(" (") + m_colunas.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
                      params.join(QStringLiteral(", ")) + QLatin1Char(')');
        if (!pChaves.isEmpty())
            sql += QStringLiteral(" matching (") + pChaves.join(QStringLiteral(", ")) + QLatin1Char(')');
        m_st = std::make_unique<FbStatement>(tr, sql);
    }

    //! `pValor` may replace a column's value (T000_MOVIMENTO...).
    void grava(const TDataSet &ds, const std::function<bool(const QString &, FbValue &)> &pValor = {})
    {
        for (int i = 0; i < m_colunas.size(); ++i) {
            const QString &c = m_colunas[i];
            FbValue v;
            const TField *f = ds.FindField(c);
            if (!f && m_exigida && !(pValor && pValor(c, v)))
                throw TavirError(QStringLiteral("A coluna %1 não está na cópia de segurança.").arg(c));
            if (f && !f->IsNull())
                v = f->Value();
            if (pValor)
                pValor(c, v);
            m_st->setParameter(i, v);
        }
        m_st->execute(m_tr);
    }

private:
    FbTransaction &m_tr;
    bool m_exigida;
    QStringList m_colunas;
    std::unique_ptr<FbStatement> m_st;
};

//! The columns of a table's primary key, in order.
QStringList chavePrimaria(FbTransaction &tr, const QString &pTabela)
{
    FbStatement st(tr, QStringLiteral("select trim(S.RDB$FIELD_NAME) from RDB$RELATION_CONSTRAINTS C join RDB$INDEX_SEGMENTS S on "
                                      "S.RDB$INDEX_NAME = C.RDB$INDEX_NAME where C.RDB$RELATION_NAME = :T and "
                                      "C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' order by S.RDB$FIELD_POSITION"));
    st.setParameter(QStringLiteral("T"), FbValue(pTabela));
    FbResultSet rs = st.openCursor(tr);
    QStringList out;
    while (rs.next())
        out << rs.value(0).toText().trimmed();
    rs.close();
    return out;
}

//! Stamps CHECKREG on the rows of pTabela where pOnde holds (its parameter ":V" is pValor), each
//! computed over the row as the database holds it, the columns in the database's order, as the
//! program verifies it: an archive's columns may come in another order.
void carimbaLinhas(TDM &dm, FbTransaction &tr, const QString &pTabela, const QString &pOnde, const FbValue &pValor)
{
    if (!colunasDe(tr, pTabela).contains(QStringLiteral("CHECKREG")))
        return;
    const QStringList chave = chavePrimaria(tr, pTabela);
    if (chave.isEmpty())
        throw EDatabaseError(QStringLiteral("A tabela %1 não tem chave primária.").arg(pTabela), QStringLiteral("TDMCopiaSeguranca"));
    std::vector<std::pair<QString, std::vector<FbValue>>> linhas;
    {
        // Read on the main connection, inside the restore's transaction.
        TSQLDataSet ds(QStringLiteral("cds") + pTabela);
        ds.setSQLConnection(&dm.sqlCon);
        ds.setCommandText(QStringLiteral("select * from %1 where %2").arg(pTabela, pOnde));
        ds.ParamByName(QStringLiteral("V")).setValue(pValor);
        ds.Open();
        for (ds.First(); !ds.Eof(); ds.Next()) {
            std::vector<FbValue> k;
            for (const QString &c : chave)
                k.push_back(ds.FieldByName(c).Value());
            linhas.emplace_back(TDM::calcCheck(ds), std::move(k));
        }
        ds.Close();
    }
    QStringList onde;
    for (int i = 0; i < chave.size(); ++i)
        onde << QStringLiteral("%1 = :K%2").arg(chave[i]).arg(i);
    FbStatement st(tr, QStringLiteral("update %1 set CHECKREG = :C where %2").arg(pTabela, onde.join(QStringLiteral(" and "))));
    for (const auto &[check, k] : linhas) {
        st.setParameter(QStringLiteral("C"), FbValue(check));
        for (int i = 0; i < chave.size(); ++i)
            st.setParameter(QStringLiteral("K%1").arg(i), k[size_t(i)]);
        st.execute(tr);
    }
}

//! A part of one table read from the archive: its fields with its first part, then runs of rows
//! in order, the last part marked; or the failure that ended the reading.
struct TParteTabela
{
    int tabela = 0;
    bool inicio = false, fim = false;
    std::vector<TFieldDef> campos;
    //! The index in the table of the first row of the part.
    qint64 base = 0;
    std::vector<std::vector<FbValue>> linhas;
    std::exception_ptr erro;
};

//! Reads the named entries of an open archive on a thread of its own, inflating and parsing
//! their rows a few parts ahead of the one who writes them, so that memory holds a few parts and
//! not the tables. The archive is its own while it lives. A damaged entry ends the reading with
//! an EZipError naming it.
class TLeitorTabelas
{
public:
    static constexpr size_t kLinhasParte = 1024;
    static constexpr size_t kPartesAFrente = 4;
    static constexpr size_t kPartesLivres = 2;

    TLeitorTabelas(zip::ZipReader &pLeitor, QStringList pNomes) : m_leitor(pLeitor), m_nomes(std::move(pNomes))
    {
        m_trabalho = std::thread([this] { trabalha(); });
    }
    ~TLeitorTabelas()
    {
        {
            std::lock_guard l(m_mx);
            m_parar = true;
        }
        m_cv.notify_all();
        m_trabalho.join();
    }
    TLeitorTabelas(const TLeitorTabelas &) = delete;
    TLeitorTabelas &operator=(const TLeitorTabelas &) = delete;

    const QStringList &nomes() const noexcept { return m_nomes; }

    //! A part read and written, given back so that its rows and their texts take the values of
    //! rows to come: the reading allocates nothing for them.
    void devolve(TParteTabela &&pParte)
    {
        std::lock_guard l(m_mx);
        if (m_livres.size() < kPartesLivres && pParte.linhas.capacity() > 0)
            m_livres.push_back(std::move(pParte));
    }

    //! The next part into pParte, waiting at most pEsperaMs; false when none came in that time.
    //! Raises the failure that ended the reading.
    bool proxima(TParteTabela &pParte, int pEsperaMs)
    {
        std::unique_lock l(m_mx);
        if (!m_cv.wait_for(l, std::chrono::milliseconds(pEsperaMs), [&] { return !m_fila.empty() || m_terminou; }))
            return false;
        // Asked past the last table: nothing more will come.
        if (m_fila.empty())
            throw zip::EZipError(QStringLiteral("A cópia de segurança não tem mais tabelas a ler."));
        pParte = std::move(m_fila.front());
        m_fila.pop_front();
        l.unlock();
        m_cv.notify_all();
        if (pParte.erro)
            std::rethrow_exception(pParte.erro);
        return true;
    }

private:
    struct TParada
    {
    };

    //! A new part of table pTabela whose first row is row pBase: a part given back when there is
    //! one, its rows kept aside for the rows to come.
    TParteTabela novaParte(int pTabela, qint64 pBase)
    {
        TParteTabela p;
        {
            std::lock_guard l(m_mx);
            if (!m_livres.empty()) {
                p = std::move(m_livres.back());
                m_livres.pop_back();
            }
        }
        for (std::vector<FbValue> &linha : p.linhas)
            m_sobras.push_back(std::move(linha));
        p.linhas.clear();
        p.linhas.reserve(kLinhasParte);
        p.tabela = pTabela;
        p.inicio = p.fim = false;
        p.campos.clear();
        p.base = pBase;
        p.erro = nullptr;
        return p;
    }

    void poe(TParteTabela &&pParte, bool pSemLimite = false)
    {
        std::unique_lock l(m_mx);
        m_cv.wait(l, [&] { return m_parar || pSemLimite || m_fila.size() < kPartesAFrente; });
        if (m_parar)
            throw TParada{};
        m_fila.push_back(std::move(pParte));
        l.unlock();
        m_cv.notify_all();
    }

    void trabalha()
    {
        QString atual;
        const auto falha = [&](std::exception_ptr pErro) {
            TParteTabela p;
            p.erro = std::move(pErro);
            try {
                poe(std::move(p), true);
            } catch (const TParada &) {
            }
        };
        try {
            for (int i = 0; i < int(m_nomes.size()); ++i) {
                atual = m_nomes[i];
                const std::unique_ptr<zip::ZipEntryReader> entrada = m_leitor.openEntry(atual);
                TDataSetFileReader arquivo([&entrada](char *pDados, qint64 pMax) { return entrada->read(pDados, pMax); },
                                           QStringLiteral("cds") + QFileInfo(atual).completeBaseName(), entrada->size());
                TParteTabela parte = novaParte(i, 0);
                parte.inicio = true;
                parte.campos = arquivo.fields();
                qint64 lidas = 0;
                // Each row read into a row of a part given back, when there is one.
                const auto proximaLinha = [&] {
                    std::vector<FbValue> linha;
                    if (!m_sobras.empty()) {
                        linha = std::move(m_sobras.back());
                        m_sobras.pop_back();
                    }
                    return linha;
                };
                std::vector<FbValue> linha = proximaLinha();
                while (arquivo.next(linha)) {
                    parte.linhas.push_back(std::move(linha));
                    linha = proximaLinha();
                    ++lidas;
                    if (parte.linhas.size() >= kLinhasParte) {
                        poe(std::move(parte));
                        parte = novaParte(i, lidas);
                    }
                }
                m_sobras.push_back(std::move(linha));
                parte.fim = true;
                poe(std::move(parte));
            }
        } catch (const TParada &) {
        } catch (const zip::EZipError &) {
            falha(std::current_exception());
        } catch (const TavirError &e) {
            falha(std::make_exception_ptr(
                zip::EZipError(QStringLiteral("A entrada \"%1\" da cópia de segurança está danificada: %2").arg(atual, e.message()))));
        } catch (...) {
            falha(std::current_exception());
        }
        {
            std::lock_guard l(m_mx);
            m_terminou = true;
        }
        m_cv.notify_all();
    }

    zip::ZipReader &m_leitor;
    const QStringList m_nomes;
    std::mutex m_mx;
    std::condition_variable m_cv;
    std::deque<TParteTabela> m_fila;
    //! Parts given back, at most kPartesLivres.
    std::vector<TParteTabela> m_livres;
    //! The reading thread's rows of parts given back, to be read into again.
    std::vector<std::vector<FbValue>> m_sobras;
    bool m_parar = false;
    bool m_terminou = false;
    std::thread m_trabalho;
};

//! The rows of one layout table written one by one: every column of the table by name from the
//! archive's fields, T000_MOVIMENTO the restored period's. A column the archive lacks fails the
//! table at its first row.
//! The rows go to one looping store request of the table (FbStoreLoop), each as a message: run
//! as one prepared INSERT a row, a fifth of each row's instructions went to the engine starting
//! the statement and reading its parameters' descriptions one by one, and a restore is nearly all
//! the engine's work (inside an EXECUTE BLOCK of many rows it spent about a third more on each
//! row). Each value goes from the archive's row straight into the request's parameter, copied once.
class TInsercaoTabela
{
public:
    TInsercaoTabela(FbTransaction &tr, const QString &pTabela, const std::vector<TFieldDef> &pCampos, int pMovimento) : m_tr(tr)
    {
        const QStringList colunas = colunasDe(tr, pTabela);
        for (int j = 0; j < colunas.size(); ++j) {
            const QString &c = colunas[j];
            checkSqlIdentifier(c);
            int origem = -1;
            if (c == QLatin1String("T000_MOVIMENTO"))
                origem = kMovimento;
            else
                for (size_t i = 0; i < pCampos.size(); ++i)
                    if (pCampos[i].Name.compare(c, Qt::CaseInsensitive) == 0)
                        origem = int(i);
            if (origem == -1 && m_faltando.isEmpty())
                m_faltando = c;
            m_origem.push_back(origem);
            if (c == QLatin1String("T829_UNID"))
                m_unidade = j;
            else if (c == QLatin1String("T814_IND_AP"))
                m_indicador = j;
        }
        m_gravacao = std::make_unique<FbStoreLoop>(tr, pTabela, colunas);
        FbStatement &parametros = m_gravacao->parameters();
        // The period's number is the same at every row.
        for (size_t j = 0; j < m_origem.size(); ++j)
            if (m_origem[j] == kMovimento)
                parametros.setParameter(int(j), FbValue(pMovimento));
        // The key columns whose greatest value the counters take afterwards.
        for (int j = 0; j < colunas.size(); ++j)
            if (colunas[j] == QLatin1String("T001_SEQUENCIAL") || colunas[j].startsWith(QLatin1String("T002_")))
                m_chaves.push_back({j, colunas[j].toUpper(), parametros.parameterIsWholeNumber(j)});
    }

    //! Writes row pIndice of the table.
    void grava(const std::vector<FbValue> &pLinha, qint64 pIndice)
    {
        if (!m_faltando.isEmpty())
            throw TavirError(QStringLiteral("A coluna %1 não está na cópia de segurança.").arg(m_faltando));
        static const FbValue nulo;
        FbStatement &parametros = m_gravacao->parameters();
        for (size_t j = 0; j < m_origem.size(); ++j) {
            const int o = m_origem[j];
            if (o == kMovimento)
                continue;
            const FbValue &v = o >= 0 && o < int(pLinha.size()) ? pLinha[size_t(o)] : nulo;
            if (int(j) == m_unidade && !v.isNull() && v.toText().trimmed().isEmpty())
                parametros.setParameter(int(j), FbValue(QStringLiteral("0")));
            else if (int(j) == m_indicador && !v.isNull() && v.toText() == QLatin1String("-1"))
                parametros.setParameter(int(j), FbValue(1));
            else
                parametros.setParameter(int(j), v);
        }
        try {
            m_gravacao->store(m_tr);
        } catch (const EDatabaseError &) {
            m_linhaRecusada = pIndice;
            throw;
        }
        for (TChave &k : m_chaves) {
            if (!k.sabida)
                continue;
            const int o = m_origem[size_t(k.coluna)];
            const FbValue &v = o >= 0 && o < int(pLinha.size()) ? pLinha[size_t(o)] : nulo;
            // A key left empty (or not an integer) is asked of the database afterwards.
            if (v.type() == FbValue::Type::Integer)
                k.maior = std::max(k.maior, v.toInt64());
            else
                k.sabida = false;
        }
    }
    //! Adds the greatest key of each key column of the rows written to pMaiores (a column of
    //! another type than a whole number, or given another value than an integer, has none).
    void maioresChaves(std::map<QString, std::optional<qint64>> &pMaiores) const
    {
        for (const TChave &k : m_chaves) {
            const auto [c, novo] = pMaiores.try_emplace(k.nome, std::numeric_limits<qint64>::min());
            if (!k.sabida || !c->second)
                c->second.reset();
            else
                c->second = std::max(*c->second, k.maior);
        }
    }
    //! Ends the table's rows: the store request leaves its loop.
    void conclui() { m_gravacao->finish(); }
    //! The row the engine refused (negative: none).
    qint64 linhaRecusada() const noexcept { return m_linhaRecusada; }

private:
    static constexpr int kMovimento = -2;
    FbTransaction &m_tr;
    std::vector<int> m_origem;
    QString m_faltando;
    int m_unidade = -1, m_indicador = -1;
    std::unique_ptr<FbStoreLoop> m_gravacao;
    qint64 m_linhaRecusada = -1;
    struct TChave
    {
        int coluna;
        QString nome;
        //! Every value so far an integer for a whole-number column: maior is the greatest.
        bool sabida;
        qint64 maior = std::numeric_limits<qint64>::min();
    };
    std::vector<TChave> m_chaves;
};

//! A row of an archive's table as the log shows it.
QString linhaDoLog(const std::vector<TFieldDef> &pCampos, const std::vector<FbValue> &pLinha)
{
    try {
        TClientDataSet ds(QStringLiteral("cdsLinha"));
        for (const TFieldDef &d : pCampos)
            ds.FieldDefs().Add(d.Name, d.DataType, d.Size, false).Precision = d.Precision;
        ds.CreateDataSet();
        ds.Append();
        for (size_t i = 0; i < pCampos.size() && i < pLinha.size(); ++i)
            ds.Fields(int(i)).setValue(pLinha[i]);
        ds.Post();
        return linhaDoLog(ds);
    } catch (const std::exception &) {
        return QStringLiteral("Linha: |");
    }
}

const QString kSemVersao = QString::fromUtf8("A cópia de segurança não tem a versão dos dados (ControleVersao.cds sem linha).");

} // namespace

// --- The archive opened, its small tables loaded ----------------------------------------------

struct TDMCopiaSeguranca::TConteudo
{
    //! The tables in archive order, under the names as stored.
    std::vector<std::pair<QString, std::unique_ptr<TClientDataSet>>> tabelas;
    //! The archive, open: the entries not loaded are read from it as they are restored.
    std::unique_ptr<zip::ZipReader> leitor;

    TClientDataSet *tabela(const QString &pNome) const
    {
        for (const auto &[n, cds] : tabelas)
            if (n.compare(pNome, Qt::CaseInsensitive) == 0)
                return cds.get();
        return nullptr;
    }
    TClientDataSet &exige(const QString &pNome) const
    {
        if (TClientDataSet *c = tabela(pNome))
            return *c;
        throw TavirError(QStringLiteral("A cópia de segurança não contém a entrada \"%1\".").arg(pNome));
    }
    void substitui(const QString &pNome, std::unique_ptr<TClientDataSet> pNovo)
    {
        for (auto &[n, cds] : tabelas)
            if (n.compare(pNome, Qt::CaseInsensitive) == 0) {
                cds = std::move(pNovo);
                return;
            }
        tabelas.emplace_back(pNome, std::move(pNovo));
    }
};

QStringList TDMCopiaSeguranca::NomesAceitos() const
{
    QStringList out;
    for (const TEntradaCopia &e : Entradas())
        out << e.Nome;
    return out;
}

QString TDMCopiaSeguranca::ArquivoLogErros() const
{
    return QDir::cleanPath(m_dm.Pastas().dados + QStringLiteral("/Backup/Erros.log"));
}

QString TDMCopiaSeguranca::ArquivoTrabalho() const
{
    return AppPaths::privateScratchDir() + QStringLiteral("/Restauracao/BackupTemp.bkp");
}

std::unique_ptr<TDMCopiaSeguranca::TConteudo> TDMCopiaSeguranca::leArquivo(const QString &pArquivo, const QStringList &pSomente)
{
    // Backups come from outside: the entry cap holds (counted as each entry inflates), but the
    // program's own tables compress far beyond any fixed ratio, so the ratio is not asked.
    zip::ZipLimits limites;
    {
        QSettings ini(m_dm.arquivoIni(), QSettings::IniFormat);
        const qint64 teto = ini.value(QStringLiteral("Backup/TamanhoMaximoEntrada"), kTetoEntradaPadrao).toLongLong();
        limites.maxEntrySize = teto > 0 ? teto : kTetoEntradaPadrao;
    }
    // Only the small tables are held in memory, the others read row by row: the whole archive
    // may hold more than one entry may.
    limites.maxTotalSize = qMax(limites.maxEntrySize, zip::ZipLimits().maxTotalSize);
    limites.maxRatio = std::numeric_limits<qint64>::max();
    std::unique_ptr<zip::ZipReader> aberto;
    try {
        aberto = std::make_unique<zip::ZipReader>(pArquivo, limites);
    } catch (const zip::EZipError &e) {
        // Backups are always written as zip archives: one that does not read as one is damaged,
        // not a medium of an older format.
        if (e.message().contains(QLatin1String("formato compactado antigo")))
            throw zip::EZipError(QStringLiteral("O arquivo %1 não é uma cópia de segurança válida: está danificado ou incompleto.")
                                     .arg(QDir::toNativeSeparators(pArquivo)));
        throw;
    }
    zip::ZipReader &leitor = *aberto;
    for (const QString &p : leitor.entryPaths())
        if (p.contains(QLatin1Char('/')))
            throw zip::EZipError(QStringLiteral("A cópia de segurança contém a entrada \"%1\" dentro de uma pasta.").arg(p));
    const QStringList aceitos = NomesAceitos();
    auto conteudo = std::make_unique<TConteudo>();
    const QStringList nomes = leitor.entryNames();
    for (const QString &n : nomes)
        if (!aceitos.contains(n, Qt::CaseInsensitive))
            throw zip::EZipError(QStringLiteral("A cópia de segurança contém a entrada \"%1\", que não é uma tabela desta versão do programa.").arg(n));
    static const QStringList kObrigatorias = {QStringLiteral("Movimento.cds"), QStringLiteral("ControleVersao.cds"),
                                              QStringLiteral("Contribuinte.cds")};
    for (const QString &n : nomes) {
        if (!pSomente.isEmpty() && !pSomente.contains(n, Qt::CaseInsensitive) && !kObrigatorias.contains(n, Qt::CaseInsensitive))
            continue;
        QBuffer b;
        b.setData(leitor.readEntry(n));
        b.open(QIODevice::ReadOnly);
        auto cds = std::make_unique<TClientDataSet>(QStringLiteral("cds") + QFileInfo(n).completeBaseName());
        try {
            cds->LoadFromStream(b);
        } catch (const TavirError &e) {
            throw zip::EZipError(QStringLiteral("A entrada \"%1\" da cópia de segurança está danificada: %2").arg(n, e.message()));
        }
        conteudo->tabelas.emplace_back(n, std::move(cds));
    }
    for (const char *n : {"Movimento.cds", "ControleVersao.cds", "Contribuinte.cds"})
        conteudo->exige(QString::fromLatin1(n));
    conteudo->leitor = std::move(aberto);
    return conteudo;
}

// --- Versions ----------------------------------------------------------------------------------

int TDMCopiaSeguranca::VersaoAtual(int *pVersao, int *pRelease)
{
    FbTransactionOptions op;
    op.readOnly = true;
    FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous, op);
    FbStatement st(tr, QStringLiteral("select VERSAO, RELEASEVERSAO from CONTROLEVERSAO order by ID"));
    FbResultSet rs = st.openCursor(tr);
    if (!rs.next())
        throw EDatabaseError(QStringLiteral("A base de dados não tem a versão dos dados."), QStringLiteral("TDMCopiaSeguranca"));
    const int v = int(rs.value(0).toInt64()), r = int(rs.value(1).toInt64());
    rs.close();
    tr.commit();
    if (pVersao)
        *pVersao = v;
    if (pRelease)
        *pRelease = r;
    return v * 1000 + r;
}

namespace {
int versaoDe(TClientDataSet &cv, int *pVersao, int *pRelease)
{
    cv.First();
    if (cv.Eof() || !cv.FindField(QStringLiteral("VERSAO")) || !cv.FindField(QStringLiteral("RELEASEVERSAO")) ||
        cv.FieldByName(QStringLiteral("VERSAO")).IsNull() || cv.FieldByName(QStringLiteral("RELEASEVERSAO")).IsNull())
        throw TavirError(kSemVersao);
    const int v = cv.FieldByName(QStringLiteral("VERSAO")).AsInteger();
    const int r = cv.FieldByName(QStringLiteral("RELEASEVERSAO")).AsInteger();
    if (pVersao)
        *pVersao = v;
    if (pRelease)
        *pRelease = r;
    return v * 1000 + r;
}
} // namespace

int TDMCopiaSeguranca::VersaoDoArquivo(const QString &arqBkp, int *pVersao, int *pRelease)
{
    // The version is in a small entry: the period's tables are not inflated for it.
    const std::unique_ptr<TConteudo> c = leArquivo(arqBkp, {QStringLiteral("ControleVersao.cds")});
    return versaoDe(c->exige(QStringLiteral("ControleVersao.cds")), pVersao, pRelease);
}

TIdentificacaoCopia TDMCopiaSeguranca::IdentificacaoDoArquivo(const QString &arqBkp)
{
    // Told from its small entries: listing a folder of backups inflates no period's tables.
    const std::unique_ptr<TConteudo> c = leArquivo(arqBkp, {QStringLiteral("ControleVersao.cds"), QStringLiteral("IDENTIFICACAO.cds")});
    TIdentificacaoCopia id;
    versaoDe(c->exige(QStringLiteral("ControleVersao.cds")), &id.Versao, &id.Release);
    TClientDataSet &mov = c->exige(QStringLiteral("Movimento.cds"));
    TClientDataSet &ident = c->exige(QStringLiteral("IDENTIFICACAO.cds"));
    mov.First();
    ident.First();
    if (mov.Eof() || ident.Eof())
        throw TavirError(QStringLiteral("A cópia de segurança não contém o movimento e sua identificação."));
    const auto texto = [](TDataSet &ds, const char *campo) {
        const TField *f = ds.FindField(QString::fromLatin1(campo));
        return f ? f->AsString() : QString();
    };
    const auto data = [](TDataSet &ds, const char *campo) {
        const TField *f = ds.FindField(QString::fromLatin1(campo));
        return f && !f->IsNull() ? f->Value().toDate() : QDate();
    };
    id.CNPJ = texto(mov, "CNPJ_MF");
    id.DataInicial = data(mov, "DATA_INICIAL");
    id.DataFinal = data(mov, "DATA_FINAL");
    id.NomeEmpresarial = texto(ident, "T101_NOME_EMPR");
    id.InscEstadual = texto(ident, "T101_IE");
    id.InscMunicipal = texto(ident, "T101_IM");
    return id;
}

bool TDMCopiaSeguranca::verificaCheckRegBkp(const QString &arqBkp, QString *pMotivo)
{
    // An archive whose checked tables cannot be read is no archive whose rows are intact; the
    // period's other tables are checked as the restore reads them.
    static const QStringList kVerificadas = {QStringLiteral("Movimento.cds"), QStringLiteral("Contribuinte.cds"),
                                             QStringLiteral("Geracao.cds"),   QStringLiteral("Lote.cds"),
                                             QStringLiteral("Guia.cds"),      QStringLiteral("MotivoRejeicao.cds"),
                                             QStringLiteral("Transmissao.cds"), QStringLiteral("Assinatura.cds"),
                                             QStringLiteral("Perfil.cds")};
    std::unique_ptr<TConteudo> c;
    try {
        c = leArquivo(arqBkp, kVerificadas);
    } catch (const TavirError &e) {
        if (pMotivo)
            *pMotivo = e.message();
        return false;
    }
    for (const QString &nome : kVerificadas) {
        const QByteArray bruto = nome.toLatin1();
        const char *n = bruto.constData();
        TClientDataSet *cds = c->tabela(QString::fromLatin1(n));
        if (!cds || !cds->FindField(QStringLiteral("CHECKREG")))
            continue;
        for (cds->First(); !cds->Eof(); cds->Next())
            if (cds->FieldByName(QStringLiteral("CHECKREG")).AsString() != TDM::calcCheck(*cds)) {
                if (pMotivo)
                    *pMotivo = QStringLiteral("A linha %1 de %2 não confere com seu CHECKREG.").arg(cds->RecNo()).arg(QString::fromLatin1(n));
                return false;
            }
    }
    return true;
}

namespace {

//! One re-cast of an older table into the current template: by name, then the pairs of the
//! mapping (source, target; an empty source: no source), then the defaults (target, value).
void transfereDados(TClientDataSet &pAntigo, TClientDataSet &pNovo, const QString &pMapeamento, const QString &pPadroes)
{
    const QStringList mapa = pMapeamento.trimmed().isEmpty() ? QStringList() : pMapeamento.split(QLatin1Char('|'));
    const QStringList padroes = pPadroes.isEmpty() ? QStringList() : pPadroes.split(QLatin1Char('|'));
    for (pAntigo.First(); !pAntigo.Eof(); pAntigo.Next()) {
        pNovo.Append();
        for (int i = 0; i < pAntigo.FieldCount(); ++i)
            if (TField *f = pNovo.FindField(pAntigo.Fields(i).FieldName()))
                f->setValue(pAntigo.Fields(i).IsNull() ? FbValue() : pAntigo.Fields(i).Value());
        for (int i = 0; i + 1 < mapa.size(); i += 2) {
            const QString origem = mapa[i], destino = mapa[i + 1];
            TField *alvo = pNovo.FindField(destino);
            if (!alvo)
                continue;
            try {
                const TField *fonte = origem.isEmpty() ? nullptr : pAntigo.FindField(origem);
                // A blank text is no value either: the default stands in for it.
                if (fonte && !fonte->IsNull() && !fonte->AsString().trimmed().isEmpty()) {
                    alvo->setValue(fonte->Value());
                    continue;
                }
                alvo->setValue(FbValue());
                for (int k = 0; k + 1 < padroes.size(); k += 2)
                    if (padroes[k] == destino) {
                        // Taken as text ("Nulo" too): the tank entry's participant is required.
                        alvo->setAsString(padroes[k + 1]);
                        break;
                    }
            } catch (const TavirError &) {
                // A value the current column cannot take leaves it as it stands.
            }
        }
        try {
            pNovo.Post();
        } catch (...) {
            pNovo.Cancel();
            throw;
        }
    }
}

struct TRecast
{
    const char *tabela, *mapeamento, *padroes;
};

const TRecast kRecasts1006[] = {
    {"CadastroBomba", "T405_EQP_CNPJ|T405_COD_PART", ""},
    {"CombustivelMovimentacao", "T410_DT_MOV|T410_DT_MOV|T410_VL_UNIT|T410_VL_UNIT||T410_VOL_DISP_TOT||T410_VL_ACUM_MES",
     "T410_DT_MOV|0|T410_VL_UNIT|0|T410_VOL_DISP_TOT|0|T410_VL_ACUM_MES|0"},
    {"TanqueMovimentacao", "T407_VOL_FECH|T407_VOL_FECH||T407_VOL_DISP_TANQUE||T407_ESTQ_FIN_TANQUE",
     "T407_VOL_FECH|0|T407_VOL_DISP_TANQUE|0|T407_ESTQ_FIN_TANQUE|0"},
    {"TanqueEntrada", "T411_CNPJ|T411_COD_PART|T411_UF|T411_VAZIO1|T411_IE|T411_VAZIO2|T411_DT_DOC|T411_DT_EMIS", "T411_COD_PART|Nulo"},
    {"Encerrante", "|T408_VOL_BICO", "T408_VOL_BICO|0"},
    {"CombustivelMovimentacao", "|T410_COD_INF_OBS", ""},
    {"Combustivel", "T406_COD_INF_OBS|T406_VAZIO1", ""},
};

const TRecast kRecasts1009[] = {{"Lote", "", ""}, {"Guia", "", ""}, {"MOTIVOREJEICAO", "", ""}};

} // namespace

QString TDMCopiaSeguranca::AjustaBackupVersaoAtual(int versaoBackup, int releaseBackup, const QString &Caminho)
{
    // The upgrade of an older archive is the restore's first step: a request to end stops it too.
    m_interrupcao = restauracaoInterrompida();
    const auto restabelece = qScopeGuard([this] { m_interrupcao.clear(); });
    FlagControleAutoIncremento = false;
    int cv = 0, cr = 0;
    const int cur = VersaoAtual(&cv, &cr);
    const TControleCriacaoDados &criacao = m_dm.DMControleBaseDados().ControleBaseDados.ControleCriacao();
    const int min = criacao.VersaoMinima * 1000 + criacao.ReleaseVersaoMinima;
    const int c = versaoBackup * 1000 + releaseBackup;
    FlagControleAutoIncremento = c >= 1000 && c <= 1015;
    const QString foraDaFaixa = QStringLiteral("Erro nos ajustes de versão: \rArquivo fora da faixa de atualização \rVersão Backup: ") +
                                QString::number(versaoBackup) + QLatin1Char('.') + QString::number(releaseBackup) + QStringLiteral("\r") +
                                QStringLiteral(" Versão Mínima: ") + QString::number(criacao.VersaoMinima) + QLatin1Char('.') +
                                QString::number(criacao.ReleaseVersaoMinima) + QStringLiteral("\r") + QStringLiteral(" Versão Máxima: ") +
                                QString::number(cv) + QLatin1Char('.') + QString::number(cr);

    if (m_dm.SiglaSistema.toUpper() == QLatin1String("TAVIR") && c >= 1015 && !verificaCheckRegBkp(Caminho))
        throw TavirError(QStringLiteral("Erro ao tentar restaurar backup, os dados estão corrompidos,\rentre em contato com o administrador do sistema."));
    if (cur == c)
        return Caminho;
    DoAcompanhaBackup(QStringLiteral("Ajustando cópia de versões anteriores..."), 0, qMax(0, cur - c), 0);
    if (c < min || cur < c)
        throw TavirError(foraDaFaixa);

    // Only the tables a step changes are loaded; the others go into the working copy as they
    // are stored, inflated on their way, and are checked when the copy is restored.
    std::unique_ptr<TConteudo> conteudo;
    try {
        QStringList alteradas = {QStringLiteral("ControleVersao.cds")};
        for (const TRecast &r : kRecasts1006)
            alteradas << QString::fromLatin1(r.tabela) + QStringLiteral(".cds");
        for (const TRecast &r : kRecasts1009)
            alteradas << QString::fromLatin1(r.tabela) + QStringLiteral(".cds");
        conteudo = leArquivo(Caminho, alteradas);
    } catch (const TavirError &e) {
        throw TavirError(QStringLiteral("Erro na Descompactação do Arquivo: \rArquivo (") + QDir::toNativeSeparators(Caminho) +
                         QStringLiteral(") \r") + QStringLiteral("Mensagem (") + e.message() + QLatin1Char(')'));
    }
    if (versaoDe(conteudo->exige(QStringLiteral("ControleVersao.cds")), nullptr, nullptr) != c)
        throw TavirError(QStringLiteral("A versão da cópia de segurança não confere com a informada."));

    // The templates of the current tables.
    if (!QFileInfo::exists(QDir(PastaModelos()).filePath(QStringLiteral("ControleVersao.cds"))))
        CriarCdsLimpos();
    const QDir modelos(PastaModelos());
    const auto modelo = [&](const QString &pNome) {
        TClientDataSet vazio(QStringLiteral("cds") + pNome);
        vazio.LoadFromFile(modelos.filePath(pNome + QStringLiteral(".cds")));
        // The copy only carries the rows: what the database requires, the restore checks there.
        auto cds = std::make_unique<TClientDataSet>(QStringLiteral("cds") + pNome);
        for (int i = 0; i < vazio.FieldCount(); ++i) {
            const TFieldDef &d = vazio.Fields(i).Def();
            cds->FieldDefs().Add(d.Name, d.DataType, d.Size, false).Precision = d.Precision;
        }
        cds->CreateDataSet();
        return cds;
    };
    const QStringList nomesModelo = NomesAceitos();
    QStringList deFora;
    for (const QString &n : conteudo->leitor->entryNames())
        if (!conteudo->tabela(n))
            deFora << n;
    const auto alinha = [&] {
        std::erase_if(conteudo->tabelas, [&](const auto &t) { return !nomesModelo.contains(t.first, Qt::CaseInsensitive); });
        deFora.removeIf([&](const QString &n) { return !nomesModelo.contains(n, Qt::CaseInsensitive); });
        for (const QString &n : nomesModelo)
            if (!conteudo->tabela(n) && !deFora.contains(n, Qt::CaseInsensitive))
                conteudo->substitui(n, modelo(QFileInfo(n).completeBaseName()));
    };
    const auto recast = [&](const TRecast &r) {
        const QString nome = QString::fromLatin1(r.tabela) + QStringLiteral(".cds");
        TClientDataSet *antigo = conteudo->tabela(nome);
        if (!antigo)
            return;
        QString nomeModelo;
        for (const QString &n : nomesModelo)
            if (n.compare(nome, Qt::CaseInsensitive) == 0)
                nomeModelo = QFileInfo(n).completeBaseName();
        if (nomeModelo.isEmpty())
            return;
        std::unique_ptr<TClientDataSet> novo = modelo(nomeModelo);
        transfereDados(*antigo, *novo, QString::fromLatin1(r.mapeamento), QString::fromLatin1(r.padroes));
        conteudo->substitui(nome, std::move(novo));
    };

    int rodando = c, conta = 0;
    for (int i = min; i <= cur; ++i) {
        verificaParada();
        if (i != rodando)
            continue;
        const QString primeiro = QString::number(c).left(1);
        DoAcompanhaBackup(i == cur ? QStringLiteral("Finalizando ajustes da versão da cópia de segurança...")
                                   : QStringLiteral("Ajustando cópia de segurança da versão ") + primeiro + QLatin1Char('.') +
                                         QString::number(i).mid(1) + QStringLiteral(" para a versão ") + primeiro + QLatin1Char('.') +
                                         QString::number(cur).mid(1) + QStringLiteral("..."),
                          0, cur - c, conta);
        ++conta;
        // Steps versao1000 to versao1012; 1010 to 1012 moved no column of an archive's tables.
        if (i < 1000 || i > 1012)
            continue;
        try {
            alinha();
            if (i == 1006)
                for (const TRecast &r : kRecasts1006)
                    recast(r);
            if (i == 1009)
                for (const TRecast &r : kRecasts1009)
                    recast(r);
            TClientDataSet &versao = conteudo->exige(QStringLiteral("ControleVersao.cds"));
            versao.First();
            versao.Edit();
            versao.FieldByName(QStringLiteral("VERSAO")).setAsInteger((i + 1) / 1000);
            versao.FieldByName(QStringLiteral("RELEASEVERSAO")).setAsInteger((i + 1) % 1000);
            versao.Post();
        } catch (const TavirError &e) {
            throw TavirError(QStringLiteral("Erro nos ajustes de versão: \rArquivo (versao%1) \r").arg(i) + QStringLiteral("Mensagem (") +
                             e.message() + QLatin1Char(')'));
        }
        ++rodando;
    }
    // A copy that does not reach this version is not restored as if it did.
    if (rodando != cur)
        throw TavirError(foraDaFaixa);

    const QString destino = ArquivoTrabalho();
    QDir().mkpath(QFileInfo(destino).path());
    try {
        zip::ZipWriter escritor(destino, Relogio);
        const auto grava = [&](const QString &n, TClientDataSet &cds) {
            QBuffer b;
            b.open(QIODevice::WriteOnly);
            cds.SaveToStream(b);
            escritor.addStream(n, std::make_unique<TFluxoBytes>(b.data()));
        };
        // In the archive's order, the tables the current version added at the end.
        QStringList gravadas;
        for (const QString &n : conteudo->leitor->entryNames()) {
            if (TClientDataSet *cds = conteudo->tabela(n)) {
                grava(n, *cds);
                gravadas << n;
            } else if (deFora.contains(n))
                escritor.addStream(n, std::make_unique<TFluxoEntrada>(*conteudo->leitor, n));
        }
        for (const auto &[n, cds] : conteudo->tabelas)
            if (!gravadas.contains(n, Qt::CaseInsensitive))
                grava(n, *cds);
        escritor.close();
    } catch (const TavirError &e) {
        throw TavirError(QStringLiteral("Erro na compactação: \rArquivo (") + QDir::toNativeSeparators(destino) + QStringLiteral(") \r") +
                         QStringLiteral("Mensagem (") + e.message() + QLatin1Char(')'));
    }
    return destino;
}

// --- The restore -------------------------------------------------------------------------------

void TDMCopiaSeguranca::registraErro(const QString &pCds, const QString &pLinha, const QString &pErro)
{
    const QString arquivo = ArquivoLogErros();
    QDir().mkpath(QFileInfo(arquivo).path());
    QFile f(arquivo);
    // Rows carry the taxpayer's CPF: the log is the user's alone.
    const bool novo = !f.exists();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    if (novo)
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString t = QStringLiteral("Data / Hora: ") + QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) +
                QStringLiteral("\r\n");
    if (!pCds.isEmpty())
        t += QStringLiteral("Nome do CDS: ") + pCds + QStringLiteral("\r\n") + pLinha + QStringLiteral("\r\n");
    else
        t += QStringLiteral("Nome do CDS de Origem: ") + pLinha + QStringLiteral("\r\nNome do CDS de Destino não identificado!\r\n");
    t += QStringLiteral("Erro: ") + pErro + QStringLiteral("\r\n\r\n");
    f.write(t.toUtf8());
}

void TDMCopiaSeguranca::PreencheAutoIncremento(int pMovimento, const TMaioresChaves *pConhecidas)
{
    trabalho::TTransacao transacao(m_dm.sqlCon);
    trabalho::TComando cmd(m_dm.sqlCon);
    const TContextoZET *ctx = m_dm.Contexto();
    if (!ctx)
        return;
    for (const LayoutTable &t : layoutTables(ctx->Tabelas())) {
        verificaParada();
        cedeVez();
        QStringList chaves;
        if (t.parent.isEmpty() && t.key.contains(QStringLiteral("T001_SEQUENCIAL")))
            chaves << QStringLiteral("T001_SEQUENCIAL");
        if (!t.key.isEmpty() && t.key.last().startsWith(QStringLiteral("T002_")))
            chaves << t.key.last();
        const std::map<QString, std::optional<qint64>> *conhecida = nullptr;
        if (pConhecidas)
            if (const auto achada = pConhecidas->find(t.name.toUpper()); achada != pConhecidas->end())
                conhecida = &achada->second;
        for (const QString &k : chaves) {
            // A table just written whole: its greatest key without reading its rows again.
            std::optional<qint64> sabida;
            if (conhecida)
                if (const auto c = conhecida->find(k.toUpper()); c != conhecida->end())
                    sabida = c->second;
            const FbValue maior = sabida ? FbValue(*sabida)
                                         : cmd.valor(QStringLiteral("select max(%1) from %2 where T000_MOVIMENTO = :M").arg(k, t.name),
                                                     {{"M", FbValue(pMovimento)}});
            if (maior.isNull() || maior.toInt64() <= 0)
                continue;
            const QString contador = trabalho::p7(pMovimento) + t.name;
            cmd.executa(QStringLiteral("update or insert into CONTROLEAUTOINCREMENTO (TABELA, CAMPO, VALOR) values (:T, :C, "
                                       "maxvalue(:V, coalesce((select VALOR from CONTROLEAUTOINCREMENTO where TABELA = :T2 "
                                       "and CAMPO = :C2), 0))) matching (TABELA, CAMPO)"),
                        {{"T", FbValue(contador)}, {"C", FbValue(k)}, {"V", FbValue(maior.toInt64())},
                         {"T2", FbValue(contador)}, {"C2", FbValue(k)}});
        }
    }
    transacao.confirma();
}

int TDMCopiaSeguranca::RestaurarCopia(const QString &Path, QString &pMsg, bool SobrescreverMovimento, bool AtualizarContribuinte,
                                      bool NaoSobrescreverMovimento, bool NaoAtualizarContribuinte)
{
    CodMovimentoNovo = 0;
    posicao = 1;
    m_interrupcao = restauracaoInterrompida();
    const auto restabelece = qScopeGuard([this] { m_interrupcao.clear(); });
    DoAcompanhaBackup(QStringLiteral("Descompactando arquivos..."), 0, 1, 0);
    std::unique_ptr<TConteudo> c;
    try {
        // The small tables first, whole: the period, its taxpayer and its identification decide
        // what happens; the layout's tables are read as they are written.
        QStringList pequenas;
        const std::vector<TEntradaCopia> entradas = Entradas();
        for (size_t i = 0; i < size_t(EtapasInternas().size()) && i < entradas.size(); ++i)
            pequenas << entradas[i].Nome;
        pequenas << QStringLiteral("IDENTIFICACAO.cds");
        c = leArquivo(Path, pequenas);
    } catch (const TavirError &e) {
        pMsg = QStringLiteral("Erro na Descompactação do Arquivo: \rArquivo (") + QDir::toNativeSeparators(Path) + QStringLiteral(") \r") +
               QStringLiteral("Mensagem (") + e.message() + QLatin1Char(')');
        // A refused archive leaves nothing behind: its message is its status.
        return rrFalha;
    }
    return restaura(*c, Path, pMsg, SobrescreverMovimento, AtualizarContribuinte, NaoSobrescreverMovimento, NaoAtualizarContribuinte);
}

int TDMCopiaSeguranca::restaura(TConteudo &c, const QString &Path, QString &pMsg, bool SobrescreverMovimento, bool AtualizarContribuinte,
                                bool NaoSobrescreverMovimento, bool NaoAtualizarContribuinte)
{
    const FbDiskFullWatch vigiaDisco;
    const auto erroAcesso = [&](const std::exception &e) {
        QString texto = mensagemDe(e);
        if (texto.contains(QStringLiteral("Insufficient memory for this operation.")))
            texto = QStringLiteral("Memória insuficiente para esta operação.");
        pMsg = QStringLiteral("Erro no Acesso dos dados de Backup: \rMensagem (") + texto + QStringLiteral(") ") + nomeClasse(e);
    };

    // The period and taxpayer of the archive.
    QString periodo, obrigatoriedade, ie, comMovimento;
    int existente = 0, contribuinteExistente = 0, movimentoArquivo = 0;
    bool bloqueado = false, atualiza = true;
    TClientDataSet *mov = nullptr, *contrib = nullptr;
    try {
        mov = &c.exige(QStringLiteral("Movimento.cds"));
        contrib = &c.exige(QStringLiteral("Contribuinte.cds"));
        mov->First();
        contrib->First();
        if (mov->Eof() || contrib->Eof())
            throw TavirError(QStringLiteral("A cópia de segurança não contém o movimento e seu contribuinte."));
        if (mov->FieldByName(QStringLiteral("OBRIGATORIEDADE")).AsString().trimmed() != QLatin1String("S")) {
            pMsg = QStringLiteral("Esse backup não pertence ao TAVIR (não restaurado)");
            return rrOutraObrigatoriedade;
        }
        periodo = mov->FieldByName(QStringLiteral("PERIODO_FISCAL")).AsString();
        obrigatoriedade = mov->FieldByName(QStringLiteral("OBRIGATORIEDADE")).AsString();
        comMovimento = mov->FindField(QStringLiteral("COMMOVIMENTO")) ? mov->FieldByName(QStringLiteral("COMMOVIMENTO")).AsString() : QString();
        bloqueado = mov->FieldByName(QStringLiteral("MOVIMENTO_BLOQUEADO")).AsString() == QLatin1String("S");
        if (const TField *f = mov->FindField(QStringLiteral("MOVIMENTO")); f && !f->IsNull())
            movimentoArquivo = f->AsInteger();
        TClientDataSet *ident = c.tabela(QStringLiteral("IDENTIFICACAO.cds"));
        if (!ident || (ident->First(), ident->Eof()))
            throw TavirError(QStringLiteral("A cópia de segurança não contém a identificação do movimento."));
        ie = ident->FieldByName(QStringLiteral("T101_IE")).AsString();

        trabalho::TComando cmd(m_dm.sqlCon);
        QString nomeEmpr;
        cmd.linhas(QStringLiteral("select CONTRIBUINTE, NOME_EMPR from CONTRIBUINTE where upper(IE) = upper(:IE) order by CONTRIBUINTE"),
                   {{"IE", FbValue(ie)}}, [&](const TDataSet &ds) {
                       if (contribuinteExistente == 0) {
                           contribuinteExistente = ds.Fields(0).AsInteger();
                           nomeEmpr = ds.Fields(1).AsString();
                       }
                   });
        if (contribuinteExistente > 0)
            atualiza = AtualizarContribuinte ? true
                       : NaoAtualizarContribuinte
                           ? false
                           : pergunta(QStringLiteral("O Contribuinte: \"") + nomeEmpr +
                                      QStringLiteral("\" já existe na tabela de Contribuintes cadastrados do aplicativo.") +
                                      QStringLiteral("\r") + QStringLiteral("Deseja atualizar seus dados?"));
        const FbValue e = cmd.valor(QStringLiteral("select MV.MOVIMENTO from MOVIMENTO MV inner join T101_IDENTIFICACAO IDEN on "
                                                   "IDEN.T000_MOVIMENTO = MV.MOVIMENTO where MV.PERIODO_FISCAL = :Periodo and "
                                                   "IDEN.T101_IE = :Inscricao and MV.OBRIGATORIEDADE = :Obrigatoriedade and "
                                                   "not exists (select 1 from MOVIMENTOPENDENTE P where P.MOVIMENTO = MV.MOVIMENTO)"),
                                    {{"Periodo", FbValue(periodo)}, {"Inscricao", FbValue(ie)}, {"Obrigatoriedade", FbValue(obrigatoriedade)}});
        existente = e.isNull() ? 0 : int(e.toInt64());
    } catch (const std::exception &e) {
        erroAcesso(e);
        registraErro(QString(), QFileInfo(Path).fileName(), pMsg);
        return rrFalha;
    }
    // The archive's taxpayer rows under the taxpayer's number: the taxpayer (its state offered as
    // the origin state), its accountant and its registrations in other states.
    const auto gravaContribuinte = [&](FbTransaction &tr, int pC, const std::function<void(const QString &, TDataSet *)> &pEtapa,
                                       QString &pUF) {
        pEtapa(QStringLiteral("CONTRIBUINTE"), contrib);
        TGravadorTabela g(tr, QStringLiteral("CONTRIBUINTE"), {QStringLiteral("CONTRIBUINTE")});
        for (contrib->First(); !contrib->Eof(); contrib->Next()) {
            contrib->Edit();
            defineCampo(*contrib, "CONTRIBUINTE", pC);
            recalculaCheck(*contrib);
            contrib->Post();
            if (TField *uf = contrib->FindField(QStringLiteral("UF")); uf && pUF.isEmpty())
                pUF = uf->AsString();
            g.grava(*contrib);
        }
        if (TClientDataSet *ds = c.tabela(QStringLiteral("Contador.cds"))) {
            pEtapa(QStringLiteral("CONTADOR"), ds);
            TGravadorTabela gc(tr, QStringLiteral("CONTADOR"), {QStringLiteral("CONTRIBUINTE")});
            for (ds->First(); !ds->Eof(); ds->Next()) {
                ds->Edit();
                defineCampo(*ds, "CONTRIBUINTE", pC);
                ds->Post();
                gc.grava(*ds);
            }
        }
        if (TClientDataSet *ds = c.tabela(QStringLiteral("InsSubstitutas.cds"))) {
            pEtapa(QStringLiteral("Inscrições Substitutas"), ds);
            TGravadorTabela gi(tr, QStringLiteral("INSCRICOESSUBSTITUTAS"), {QStringLiteral("CONTRIBUINTE"), QStringLiteral("UF")});
            for (ds->First(); !ds->Eof(); ds->Next()) {
                ds->Edit();
                defineCampo(*ds, "CONTRIBUINTE", pC);
                ds->Post();
                gi.grava(*ds);
            }
        }
        carimbaLinhas(m_dm, tr, QStringLiteral("CONTRIBUINTE"), QStringLiteral("CONTRIBUINTE = :V"), FbValue(pC));
    };
    const QString q = QStringLiteral("\"");
    if (existente > 0 && (NaoSobrescreverMovimento ||
                          (!SobrescreverMovimento &&
                           !pergunta(QStringLiteral("A T E N Ç Ã O\r\rJá existe na base do TAVIR um movimento  deste mesmo período para\r"
                                                    "este contribuinte, o processo de ") +
                                     q + QStringLiteral("Restaurar cópia de segurança") + q +
                                     QStringLiteral("\rsubstitui   as  informações  deste   movimento,   caso   queira\rresguardar "
                                                    "estas informações para posterior recuperação cancele\r") +
                                     q + QStringLiteral("Restaurar cópia de segurança") + q +
                                     QStringLiteral(", faça  uma cópia de segurança do\rmovimento  em  questão  e  retorne  para a "
                                                    "função de ") +
                                     q + QStringLiteral("Restaurar\rcópia de segurança") + q +
                                     QStringLiteral(".\r\rDeseja substituir o movimento atual?\r"))))) {
        if (contribuinteExistente > 0 && atualiza) {
            // The update the user chose is made, so that the answer says what happened.
            TDataSet *atual = contrib;
            QString uf;
            try {
                CodContribuinteNovo = contribuinteExistente;
                FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Connection);
                gravaContribuinte(tr, contribuinteExistente,
                                  [&](const QString &pTabela, TDataSet *pCds) {
                                      atual = pCds;
                                      if (AoGravarTabela)
                                          AoGravarTabela(pTabela);
                                  },
                                  uf);
                tr.commit();
            } catch (const std::exception &e) {
                erroAcesso(e);
                registraErro(atual->Name(), atual->Eof() ? QStringLiteral("Linha: |") : linhaDoLog(*atual), mensagemDe(e));
                return rrFalha;
            }
            if (!uf.isEmpty()) {
                try {
                    m_dm.AtualizarUFOrigemTavirIni(uf);
                } catch (const std::exception &e) {
                    qWarning("%s", qPrintable(mensagemDe(e)));
                }
            }
            pMsg = QStringLiteral("Dados do contribuinte atualizados");
            return rrContribuinteAtualizado;
        }
        pMsg = QStringLiteral("Operação cancelada pelo usuário.");
        return rrCancelado;
    }

    TSubstituicaoMovimento substituicao(m_dm);
    // Over the period of the archive's own number the number is kept: the old period cannot make
    // way before the new one is whole, so the whole restore is then one transaction that deletes
    // it first and writes the new period in its place. Over another one the new period takes a
    // new number, marked incomplete until the completing transaction takes the old one away.
    const bool mesmoNumero = existente > 0 && existente == movimentoArquivo;
    std::optional<FbTransaction> unica;
    int m = 0;
    try {
        if (mesmoNumero) {
            unica.emplace(m_dm.sqlCon.attachment(), FbTransaction::Scope::Connection);
            substituicao.substituiNoComando(*unica, existente);
            m = existente;
        } else
            m = substituicao.iniciaMovimentoNovo(existente);
    } catch (const std::exception &e) {
        unica.reset();
        erroAcesso(e);
        registraErro(QString(), QFileInfo(Path).fileName(), pMsg);
        return rrFalha;
    }
    CodMovimentoNovo = m;

    TTabelaAutoIncremento &chaves = m_dm.GeradorChaves();
    std::vector<TReservaNotada> reservas;
    // The counters' rows, read and removed beside the restore's transaction.
    const auto noContador = [&](const QString &pSql, const QString &pTabela, const QString &pCampo, const FbValue &pValor) {
        FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous);
        QString sql = pSql;
        sql.replace(QLatin1String("%1"), chaves.NomeTabela)
            .replace(QLatin1String("%2"), chaves.NomeCampoTabela)
            .replace(QLatin1String("%3"), chaves.NomeCampoCampo)
            .replace(QLatin1String("%4"), chaves.NomeCampoValor);
        FbStatement st(tr, sql);
        st.setParameter(QStringLiteral("T"), FbValue(pTabela));
        st.setParameter(QStringLiteral("C"), FbValue(pCampo));
        bool achou = false;
        if (pValor.isNull()) {
            FbResultSet rs = st.openCursor(tr);
            achou = rs.next();
        } else {
            st.setParameter(QStringLiteral("V"), pValor);
            st.execute(tr);
        }
        tr.commit();
        return achou;
    };
    const auto reserva = [&](const QString &pTabela, const QString &pCampo, int pQuantos) {
        if (pQuantos <= 0)
            return 0;
        bool novo = false;
        try {
            novo = !noContador(QStringLiteral("select 1 from %1 where %2 = :T and %3 = :C"), pTabela, pCampo, FbValue());
        } catch (const EDatabaseError &) {
            // No counters' table yet: the reservation makes it and the row.
            novo = true;
        }
        const int p = chaves.ReservaIDs(pTabela, pCampo, pQuantos);
        reservas.push_back({pTabela, pCampo, p, pQuantos, novo});
        // Noted beside the database, as the taxpayer's key is: a restore that never ends gives
        // them back at the next start.
        if (pTabela != QLatin1String("CONTRIBUINTE")) {
            std::vector<TReservaNotada> outras;
            for (const TReservaNotada &r : reservas)
                if (r.tabela != QLatin1String("CONTRIBUINTE"))
                    outras.push_back(r);
            notaReservas(m_dm, outras);
        }
        return p;
    };
    QString falhaTabela, pastaNova;
    TDataSet *emGravacao = nullptr;
    bool falhouTabela = false;
    try {
        const bool novoContribuinte = contribuinteExistente == 0;
        CodContribuinteNovo = novoContribuinte ? reserva(QStringLiteral("CONTRIBUINTE"), QStringLiteral("CONTRIBUINTE"), 1)
                                               : contribuinteExistente;
        // Noted in the settings, beside the database: a restore that never ends gives the key back
        // at the next start.
        if (novoContribuinte)
            notaReservaContribuinte(m_dm, CodContribuinteNovo);
        const int C = CodContribuinteNovo;
        posicao = 0;
        const auto etapa = [&](const QString &pTabela, TDataSet *pCds) {
            emGravacao = pCds;
            ++posicao;
            DoAcompanhaBackup(QStringLiteral("Restaurando dados de ") + pTabela + QStringLiteral("..."), 0, 13, posicao);
            if (AoGravarTabela)
                AoGravarTabela(pTabela);
        };
        DoAcompanhaBackup(QStringLiteral("Restaurando cópia de segurança das tabelas internas..."), 0, 10, 0);
        // The layout's tables not read yet, read on a worker while the internal ones are written.
        const std::vector<TEntradaCopia> entradas = Entradas();
        const int internas = int(EtapasInternas().size());
        const int nTabelas = int(entradas.size()) - internas;
        const QStringList guardados = c.leitor ? c.leitor->entryNames() : QStringList();
        const auto armazenado = [&](const QString &pNome) {
            for (const QString &g : guardados)
                if (g.compare(pNome, Qt::CaseInsensitive) == 0)
                    return g;
            return QString();
        };
        std::optional<TLeitorTabelas> leitura;
        {
            QStringList fluxo;
            for (int i = internas; i < int(entradas.size()); ++i) {
                const QString &n = entradas[size_t(i)].Nome;
                if (QFileInfo(n).completeBaseName() != QLatin1String("ItemDocumento") && !c.tabela(n) && !armazenado(n).isEmpty())
                    fluxo << armazenado(n);
            }
            if (!fluxo.isEmpty())
                leitura.emplace(*c.leitor, fluxo);
        }
        {
            std::optional<FbTransaction> propria;
            FbTransaction &tr = unica ? *unica : propria.emplace(m_dm.sqlCon.attachment(), FbTransaction::Scope::Connection);
            const auto linhas = [&](TClientDataSet &ds, const std::function<void()> &pLinha) {
                for (ds.First(); !ds.Eof(); ds.Next()) {
                    verificaParada();
                    ds.Edit();
                    pLinha();
                    recalculaCheck(ds);
                    ds.Post();
                }
            };

            // The period's own counters, under its new number.
            if (TClientDataSet *ca = c.tabela(QStringLiteral("ControleAutoIncremento.cds"))) {
                etapa(QStringLiteral("CONTROLEAUTOINCREMENTO"), ca);
                TGravadorTabela g(tr, QStringLiteral("CONTROLEAUTOINCREMENTO"), {QStringLiteral("TABELA"), QStringLiteral("CAMPO")});
                for (ca->First(); !ca->Eof(); ca->Next()) {
                    // Only a period's counter (seven digits and a table's name) is the period's.
                    const QString antiga = ca->FieldByName(QStringLiteral("TABELA")).AsString();
                    const auto digito = [](QChar x) { return x >= QLatin1Char('0') && x <= QLatin1Char('9'); };
                    if (antiga.size() <= 7 || !std::all_of(antiga.begin(), antiga.begin() + 7, digito) || digito(antiga.at(7)))
                        continue;
                    ca->Edit();
                    TField &t = ca->FieldByName(QStringLiteral("TABELA"));
                    t.setAsString(trabalho::p7(m) + t.AsString().mid(7));
                    ca->Post();
                    g.grava(*ca);
                }
            }

            etapa(QStringLiteral("MOVIMENTO"), mov);
            bool possuiGIAM = false;
            for (mov->First(); !mov->Eof(); mov->Next()) {
                if (bloqueado ? mov->FieldByName(QStringLiteral("OBRIGATORIEDADE")).AsString() == QLatin1String("E")
                              : (mov->FindField(QStringLiteral("POSSUI_INFO_GIAM")) &&
                                 mov->FieldByName(QStringLiteral("POSSUI_INFO_GIAM")).AsString() == QLatin1String("S")))
                    possuiGIAM = true;
            }
            {
                TGravadorTabela g(tr, QStringLiteral("MOVIMENTO"));
                linhas(*mov, [&] {
                    defineCampo(*mov, "MOVIMENTO", m);
                    defineCampo(*mov, "STATUS", QStringLiteral("F"));
                    defineCampo(*mov, "POSSUI_INFO_GIAM", possuiGIAM ? QStringLiteral("S") : QStringLiteral("N"));
                    if (mov->FieldByName(QStringLiteral("MOVIMENTO_BLOQUEADO")).AsString() == QLatin1String("N"))
                        defineCampo(*mov, "EXEC_CA", QStringLiteral("S"));
                    defineCampo(*mov, "CONTRIBUINTE", C);
                });
                mov->First();
                g.grava(*mov);
            }

            // Generations: every old code mapped to its new one, the parents included.
            QHash<qint64, int> geracoes;
            if (TClientDataSet *ge = c.tabela(QStringLiteral("Geracao.cds"))) {
                etapa(QStringLiteral("GERACAO"), ge);
                int proximo = reserva(QStringLiteral("GERACAO"), QStringLiteral("CODIGO_GERACAO"), ge->RecordCount());
                for (ge->First(); !ge->Eof(); ge->Next())
                    geracoes.insert(ge->FieldByName(QStringLiteral("CODIGO_GERACAO")).AsLargeInt(), proximo++);
                TGravadorTabela g(tr, QStringLiteral("GERACAO"));
                linhas(*ge, [&] {
                    TField &cod = ge->FieldByName(QStringLiteral("CODIGO_GERACAO"));
                    cod.setValue(geracoes.value(cod.AsLargeInt()));
                    defineCampo(*ge, "MOVIMENTO", m);
                    if (TField *pai = ge->FindField(QStringLiteral("CODIGO_GERACAO_PAI")); pai && !pai->IsNull()) {
                        const auto it = geracoes.constFind(pai->AsLargeInt());
                        pai->setValue(it == geracoes.cend() ? FbValue() : FbValue(*it));
                    }
                });
                for (ge->First(); !ge->Eof(); ge->Next())
                    g.grava(*ge);
            }
            for (const char *t : {"Lote", "Guia", "MotivoRejeicao"}) {
                TClientDataSet *ds = c.tabela(QString::fromLatin1(t) + QStringLiteral(".cds"));
                if (!ds)
                    continue;
                const QString tabela = QString::fromLatin1(t).toUpper();
                etapa(tabela, ds);
                TGravadorTabela g(tr, tabela);
                linhas(*ds, [&] { defineCampo(*ds, "MOVIMENTO", m); });
                for (ds->First(); !ds->Eof(); ds->Next())
                    g.grava(*ds);
            }
            for (const auto &[t, chave] : {std::pair{"Assinatura", "ASSINATURA"}, std::pair{"Transmissao", "CODIGO_TRANSMISSAO"}}) {
                TClientDataSet *ds = c.tabela(QString::fromLatin1(t) + QStringLiteral(".cds"));
                if (!ds || ds->RecordCount() == 0)
                    continue;
                const QString tabela = QString::fromLatin1(t).toUpper();
                etapa(tabela, ds);
                int proximo = reserva(tabela, QString::fromLatin1(chave), ds->RecordCount());
                TGravadorTabela g(tr, tabela);
                linhas(*ds, [&] {
                    ds->FieldByName(QString::fromLatin1(chave)).setValue(proximo++);
                    TField &ger = ds->FieldByName(QStringLiteral("CODIGO_GERACAO"));
                    const auto it = geracoes.constFind(ger.AsLargeInt());
                    if (it == geracoes.cend())
                        throw TavirError(QStringLiteral("A linha de %1 refere-se à geração %2, que não está na cópia de segurança.")
                                             .arg(tabela, ger.AsString()));
                    ger.setValue(*it);
                });
                for (ds->First(); !ds->Eof(); ds->Next())
                    g.grava(*ds);
            }
            if (TClientDataSet *ds = c.tabela(QStringLiteral("CFOPDiario.cds"))) {
                etapa(QStringLiteral("CFOPDIARIO"), ds);
                TGravadorTabela g(tr, QStringLiteral("CFOPDIARIO"));
                for (ds->First(); !ds->Eof(); ds->Next())
                    g.grava(*ds, [&](const QString &col, FbValue &v) {
                        if (col != QLatin1String("T000_MOVIMENTO"))
                            return false;
                        v = FbValue(m);
                        return true;
                    });
            }

            // The layout's tables; a table that fails is logged and the others still tried. The
            // rows come from the worker that reads the archive, a few parts ahead; the window
            // turns between runs of rows and while it waits for them.
            emGravacao = nullptr;
            posicao = 0;
            QElapsedTimer relogio;
            relogio.start();
            TMaioresChaves maiores;
            for (int i = internas; i < int(entradas.size()); ++i) {
                const TEntradaCopia &e = entradas[size_t(i)];
                const QString nome = QFileInfo(e.Nome).completeBaseName();
                if (nome == QLatin1String("ItemDocumento"))
                    continue;
                TClientDataSet *ds = c.tabela(e.Nome);
                const int noFluxo = ds || !leitura ? -1 : int(leitura->nomes().indexOf(armazenado(e.Nome)));
                ++posicao;
                const QString texto = QStringLiteral("Restaurando dados de ") + e.Tabela + QStringLiteral("...");
                DoAcompanhaBackup(texto, 0, nTabelas, posicao);
                relogio.restart();
                const auto cede = [&] {
                    if (relogio.elapsed() >= 50) {
                        relogio.restart();
                        DoAcompanhaBackup(texto, 0, nTabelas, posicao);
                    }
                };
                TParteTabela parte, anterior;
                bool fimDaTabela = noFluxo < 0;
                const auto proximaParte = [&] {
                    // The part before the one kept for the log goes back to the reader.
                    leitura->devolve(std::move(anterior));
                    anterior = std::move(parte);
                    while (!leitura->proxima(parte, 20))
                        cede();
                    if (parte.tabela != noFluxo)
                        throw zip::EZipError(QStringLiteral("A entrada \"%1\" da cópia de segurança não foi lida em ordem.").arg(e.Nome));
                    fimDaTabela = parte.fim;
                };
                std::vector<TFieldDef> campos;
                std::vector<FbValue> daMemoria;
                qint64 indice = -1;
                std::unique_ptr<TInsercaoTabela> insercao;
                try {
                    if (AoGravarTabela)
                        AoGravarTabela(e.Tabela);
                    if (!ds && noFluxo < 0)
                        continue;
                    if (ds) {
                        for (int k = 0; k < ds->FieldCount(); ++k)
                            campos.push_back(ds->Fields(k).Def());
                    } else {
                        proximaParte();
                        campos = parte.campos;
                    }
                    const auto linha = [&](const std::vector<FbValue> &pLinha) {
                        verificaParada();
                        if (!insercao)
                            insercao = std::make_unique<TInsercaoTabela>(tr, e.Tabela, campos, m);
                        insercao->grava(pLinha, ++indice);
                        if ((indice & 63) == 0)
                            cede();
                    };
                    if (ds) {
                        for (ds->First(); !ds->Eof(); ds->Next()) {
                            daMemoria.resize(size_t(ds->FieldCount()));
                            for (int k = 0; k < ds->FieldCount(); ++k)
                                daMemoria[size_t(k)] = ds->Fields(k).Value();
                            linha(daMemoria);
                        }
                    } else
                        for (;;) {
                            for (const std::vector<FbValue> &l : parte.linhas)
                                linha(l);
                            if (fimDaTabela)
                                break;
                            proximaParte();
                        }
                    if (insercao) {
                        insercao->conclui();
                        insercao->maioresChaves(maiores[e.Tabela.toUpper()]);
                    }
                } catch (const zip::EZipError &) {
                    throw;
                } catch (const ETrabalhoInterrompido &) {
                    throw;
                } catch (const std::exception &erro) {
                    falhouTabela = true;
                    // The row refused, or the one being written.
                    const qint64 n = insercao && insercao->linhaRecusada() >= 0 ? insercao->linhaRecusada() : indice;
                    const std::vector<FbValue> *achada = nullptr;
                    if (n >= 0 && ds) {
                        ds->setRecNo(int(n) + 1);
                        daMemoria.resize(size_t(ds->FieldCount()));
                        for (int k = 0; k < ds->FieldCount(); ++k)
                            daMemoria[size_t(k)] = ds->Fields(k).Value();
                        achada = &daMemoria;
                    }
                    for (const TParteTabela *p : {&parte, &anterior})
                        if (!achada && n >= p->base && n < p->base + qint64(p->linhas.size()))
                            achada = &p->linhas[size_t(n - p->base)];
                    registraErro(QStringLiteral("cds") + nome, achada ? linhaDoLog(campos, *achada) : QStringLiteral("Linha: |"),
                                 mensagemDe(erro));
                    // The rest of the table is read and left.
                    insercao.reset();
                    while (noFluxo >= 0 && !fimDaTabela)
                        proximaParte();
                }
                if (leitura) {
                    leitura->devolve(std::move(anterior));
                    leitura->devolve(std::move(parte));
                }
            }
            if (falhouTabela)
                throw TavirError(falhaTabela = QStringLiteral("Erro na restauração de dados; mais detalhes no log de erros: ") +
                                               QDir::toNativeSeparators(ArquivoLogErros()));
            // The checksums of the period's own rows, as stored.
            for (const char *t : {"MOVIMENTO", "GERACAO", "LOTE", "GUIA", "MOTIVOREJEICAO"}) {
                cedeVez();
                carimbaLinhas(m_dm, tr, QString::fromLatin1(t), QStringLiteral("MOVIMENTO = :V"), FbValue(m));
            }
            for (const char *t : {"ASSINATURA", "TRANSMISSAO"})
                carimbaLinhas(m_dm, tr, QString::fromLatin1(t),
                              QStringLiteral("CODIGO_GERACAO in (select CODIGO_GERACAO from GERACAO where MOVIMENTO = :V)"), FbValue(m));
            // Every counter at least the greatest key, whether the archive brought counters or not.
            PreencheAutoIncremento(m, &maiores);
            if (propria)
                propria->commit();
        }
        cedeVez();
        if (!bloqueado) {
            m_dm.ExcluiDadosG610(m);
            m_dm.AtualizarDadosG620(m);
        }
        cedeVez();
        // Under the kept number the old period's folder stays until the commit: the new one is
        // made in the private scratch folder and takes its place after.
        const QString pastaMovimento = m_dm.PastaDoMovimento(m, periodo);
        pastaNova = mesmoNumero ? AppPaths::privateScratchDir() + QStringLiteral("/Restauracao/PastaMovimento") : pastaMovimento;
        if (mesmoNumero && QFileInfo::exists(pastaNova))
            QDir(pastaNova).removeRecursively();
        if (!QDir().mkpath(pastaNova))
            throw EInOutError(QStringLiteral("Não foi possível criar a pasta \"%1\".").arg(QDir::toNativeSeparators(pastaNova)), pastaNova);
        if (PreparaPastaMovimento)
            PreparaPastaMovimento(pastaNova);

        // The taxpayer's rows, its profile and the swap: all in the completing transaction.
        QString ufOrigem;
        const auto ultimasGravacoes = [&](FbTransaction &tr) {
            if (atualiza)
                gravaContribuinte(tr, C, etapa, ufOrigem);
            if (TClientDataSet *ds = c.tabela(QStringLiteral("Perfil.cds"))) {
                etapa(QStringLiteral("PERFIL"), ds);
                TGravadorTabela gp(tr, QStringLiteral("PERFIL"), {QStringLiteral("CODIGO_PERFIL")});
                // The month's profiles of the taxpayer take the archive's rows in order; the rest
                // are added.
                std::vector<int> existentes;
                if (!novoContribuinte) {
                    FbStatement st(tr, QStringLiteral("select CODIGO_PERFIL from PERFIL where CONTRIBUINTE = :C and "
                                                      "lpad(extract(month from DATA_INICIAL), 2, '0') || extract(year from DATA_INICIAL) = :PF "
                                                      "order by CODIGO_PERFIL"));
                    st.setParameter(QStringLiteral("C"), FbValue(C));
                    st.setParameter(QStringLiteral("PF"), FbValue(periodo));
                    FbResultSet rs = st.openCursor(tr);
                    while (rs.next())
                        existentes.push_back(int(rs.value(0).toInt64()));
                    rs.close();
                }
                size_t k = 0;
                for (ds->First(); !ds->Eof(); ds->Next()) {
                    int codigo = k < existentes.size() ? existentes[k] : 0;
                    ++k;
                    if (codigo == 0)
                        codigo = reserva(QStringLiteral("PERFIL"), QStringLiteral("CODIGO_PERFIL"), 1);
                    ds->Edit();
                    defineCampo(*ds, "CODIGO_PERFIL", codigo);
                    defineCampo(*ds, "CONTRIBUINTE", C);
                    recalculaCheck(*ds);
                    ds->Post();
                    gp.grava(*ds);
                    carimbaLinhas(m_dm, tr, QStringLiteral("PERFIL"), QStringLiteral("CODIGO_PERFIL = :V"), FbValue(codigo));
                }
            }
            if (!bloqueado) {
                DoAcompanhaBackup(QStringLiteral("Finalizando Processamento..."), 0, 1, 1);
                m_dm.AtualizarIND_GEF(m, comMovimento, obrigatoriedade.isEmpty() ? QChar() : obrigatoriedade.front());
                m_dm.AtualizarPerfilIndicadorSTDA(m);
            }
            // The period's and taxpayer's CPF go, in this same transaction, read afresh.
            m_dm.cdsMovimento.Close();
            m_dm.cdsContribuinte.Close();
            m_dm.update_CPF_TAVIR(m, C, bloqueado);
            m_dm.cdsMovimento.Close();
            m_dm.cdsContribuinte.Close();
        };
        if (unica) {
            ultimasGravacoes(*unica);
            unica->commit();
            unica.reset();
            if (QFileInfo::exists(pastaMovimento))
                QDir(pastaMovimento).removeRecursively();
            // The period is restored: a folder that cannot be moved (another disk) is copied.
            if (!QDir().rename(pastaNova, pastaMovimento)) {
                QDir().mkpath(pastaMovimento);
                QDirIterator it(pastaNova, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
                while (it.hasNext()) {
                    const QString origem = it.next();
                    const QString alvo = pastaMovimento + origem.mid(pastaNova.size());
                    QDir().mkpath(QFileInfo(alvo).path());
                    if (!QFile::copy(origem, alvo))
                        qWarning("%s", qPrintable(QStringLiteral("Arquivo %1 da pasta do movimento não copiado.").arg(alvo)));
                }
                QDir(pastaNova).removeRecursively();
            }
            m_dm.cdsMovimento.Close();
            m_dm.Movimento.sqlds.Close();
        } else
            substituicao.concluiMovimentoNovo(m, ultimasGravacoes);
        // The period is restored: a setting that cannot be written does not undo it.
        if (!ufOrigem.isEmpty()) {
            try {
                m_dm.AtualizarUFOrigemTavirIni(ufOrigem);
            } catch (const std::exception &e) {
                qWarning("%s", qPrintable(mensagemDe(e)));
            }
        }
    } catch (const std::exception &e) {
        if (dynamic_cast<const ETrabalhoInterrompido *>(&e)) {
            // Stopped at a row by a request to end: undone as a failure, said by its own sentence.
            pMsg = restauracaoInterrompida();
        } else if (dynamic_cast<const zip::EZipError *>(&e)) {
            // An entry found damaged as it was read: the archive is refused as at its opening.
            pMsg = QStringLiteral("Erro na Descompactação do Arquivo: \rArquivo (") + QDir::toNativeSeparators(Path) + QStringLiteral(") \r") +
                   QStringLiteral("Mensagem (") + mensagemDe(e) + QLatin1Char(')');
        } else if (falhaTabela.isEmpty()) {
            erroAcesso(e);
            registraErro(emGravacao ? emGravacao->Name() : QString(),
                         emGravacao ? (emGravacao->Eof() ? QStringLiteral("Linha: |") : linhaDoLog(*emGravacao)) : QFileInfo(Path).fileName(),
                         mensagemDe(e));
        } else
            pMsg = falhaTabela;
        // A full disk by its cause: the user is told what to do, the engine's text goes to the log.
        const bool discoCheio = isDiskFullError(e) || vigiaDisco.seen();
        if (discoCheio) {
            qWarning("%s", qPrintable(QStringLiteral("Restauração sem espaço em disco: ") + mensagemDe(e)));
            pMsg = QStringLiteral("Não há espaço em disco para restaurar a cópia de segurança. Libere espaço no disco da pasta de "
                                  "dados e restaure a cópia novamente.");
        }
        try {
            if (unica) {
                // Nothing of the restore was committed: the old period is as it was.
                unica.reset();
                if (!pastaNova.isEmpty() && QFileInfo::exists(pastaNova))
                    QDir(pastaNova).removeRecursively();
                m_dm.cdsMovimento.Close();
                m_dm.cdsContribuinte.Close();
            } else {
                try {
                    substituicao.descartaMovimentoNovo(m);
                } catch (const std::exception &) {
                    if (!discoCheio)
                        throw;
                    // The engine keeps the pages it could not write and tries them again at every
                    // write: a new attachment starts without them, and the removal frees the space.
                    m_dm.sqlCon.Close();
                    m_dm.sqlCon.Open();
                    substituicao.descartaMovimentoNovo(m);
                }
            }
            for (auto it = reservas.rbegin(); it != reservas.rend(); ++it) {
                chaves.DevolveIDs(it->tabela, it->campo, it->primeiro + it->quantos - 1, it->primeiro - 1);
                // A counter this restore brought into being goes with it, unless a later draw moved it.
                if (it->novo)
                    noContador(QStringLiteral("delete from %1 where %2 = :T and %3 = :C and %4 = :V"), it->tabela, it->campo,
                               FbValue(it->primeiro - 1));
            }
            // Given back: the notes of the drawn keys go only now.
            notaReservaContribuinte(m_dm, 0);
            notaReservas(m_dm, {});
        } catch (const std::exception &) {
            // The mark and the notes stay: the next start removes the period, then gives the keys back.
        }
        CodMovimentoNovo = 0;
        return rrFalha;
    }
    notaReservaContribuinte(m_dm, 0);
    notaReservas(m_dm, {});
    m_dm.avisaMudancaMovimentoAberto();
    pMsg = QStringLiteral("Restaurado com sucesso");
    return atualiza ? rrRestaurado : rrRestauradoSemContribuinte;
}

} // namespace tavir
