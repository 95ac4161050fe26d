#pragma once

// The bare engine inserts the import benchmarks compare against: one prepared statement written
// through Firebird's own interfaces, values converted once, as a program that had read the file
// would hold them, and a commit every so many rows.

#include "bench/comum/anexo_api.h"
#include "platform/firebird/fb_environment.h"
#include "platform/firebird/fb_statement.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>
#include <firebird/Interface.h>

#include <cstring>
#include <string>
#include <vector>

namespace tavir::bench {

//! One parameter of the bare insert: its name in the statement, where it goes and what it holds.
struct ColunaApi
{
    QString nome;
    unsigned tipo = 0;
    unsigned offset = 0;
    unsigned nulo = 0;
    int escala = 0;
    QByteArray texto;
    qint64 inteiro = 0;
    bool isNull = true;

    //! The value as a record line writes it: dates ddMMyyyy, numbers with a decimal comma.
    void defineTexto(const QString &pValor)
    {
        isNull = false;
        if (tipo == SQL_TYPE_DATE)
            inteiro = QDate(1858, 11, 17).daysTo(QDate::fromString(pValor, QStringLiteral("ddMMyyyy")));
        else if (tipo == SQL_VARYING || tipo == SQL_TEXT)
            texto = pValor.toLatin1();
        else {
            FbNumeric num;
            FbNumeric::fromText(pValor, num);
            num.rescale(-escala, inteiro);
        }
    }

    void defineInteiro(qint64 pValor)
    {
        isNull = false;
        inteiro = pValor;
    }
};

//! Runs `pSql` (parameters as ":NOME") once per benchmark iteration against the database file
//! `pBanco`, committing every `pCommitCada` rows. `prepara(colunas)` fills the values once;
//! `porLinha(colunas)` changes what differs from row to row.
template <typename Prepara, typename PorLinha>
void executaInsertApi(benchmark::State &state, const QString &pBanco, QString pSql, int pCommitCada, Prepara prepara,
                      PorLinha porLinha)
{
    using namespace Firebird;
    static const QRegularExpression marcador(QStringLiteral(":[A-Z0-9_]+"));
    QStringList nomes;
    for (auto it = marcador.globalMatch(pSql); it.hasNext();)
        nomes.append(it.next().captured(0).mid(1));
    pSql.replace(marcador, QStringLiteral("?"));
    IMaster *master = FbEnvironment::master();
    ThrowStatusWrapper st(master->getStatus());
    try {
        IProvider *prov = nullptr;
        IAttachment *att = bench::anexaApi(st, pBanco, prov);
        ITransaction *tra = att->startTransaction(&st, 0, nullptr);
        const QByteArray texto = pSql.toLatin1();
        IStatement *stmt = att->prepare(&st, tra, 0, texto.constData(), SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata *meta = stmt->getInputMetadata(&st);
        IMessageMetadata *saida = stmt->getOutputMetadata(&st);
        std::string buffer(meta->getMessageLength(&st), '\0');
        std::string retorno(saida->getMessageLength(&st), '\0');
        std::vector<ColunaApi> colunas(meta->getCount(&st));
        for (unsigned i = 0; i < colunas.size(); ++i) {
            ColunaApi &c = colunas[i];
            c.nome = nomes.value(int(i));
            c.tipo = meta->getType(&st, i) & ~1u;
            c.offset = meta->getOffset(&st, i);
            c.nulo = meta->getNullOffset(&st, i);
            c.escala = meta->getScale(&st, i);
        }
        prepara(colunas);
        int linhas = 0;
        for (auto _ : state) {
            porLinha(colunas);
            for (const ColunaApi &c : colunas) {
                const short nulo = c.isNull ? -1 : 0;
                std::memcpy(&buffer[c.nulo], &nulo, sizeof nulo);
                if (c.isNull)
                    continue;
                char *at = &buffer[c.offset];
                switch (c.tipo) {
                case SQL_SHORT: {
                    const short v = short(c.inteiro);
                    std::memcpy(at, &v, sizeof v);
                    break;
                }
                case SQL_LONG:
                case SQL_TYPE_DATE: {
                    const int v = int(c.inteiro);
                    std::memcpy(at, &v, sizeof v);
                    break;
                }
                case SQL_INT64: std::memcpy(at, &c.inteiro, sizeof c.inteiro); break;
                case SQL_VARYING: {
                    const unsigned short len = static_cast<unsigned short>(c.texto.size());
                    std::memcpy(at, &len, sizeof len);
                    std::memcpy(at + 2, c.texto.constData(), len);
                    break;
                }
                default: break;
                }
            }
            stmt->execute(&st, tra, meta, buffer.data(), saida, retorno.data());
            if (++linhas % pCommitCada == 0) {
                tra->commit(&st);
                tra = att->startTransaction(&st, 0, nullptr);
            }
        }
        tra->commit(&st);
        saida->release();
        meta->release();
        stmt->free(&st);
        att->detach(&st);
        prov->release();
    } catch (const FbException &e) {
        bench::falhaApi(state, e);
    }
    st.dispose();
    state.SetItemsProcessed(state.iterations());
}

} // namespace tavir::bench
