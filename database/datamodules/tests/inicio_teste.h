#pragma once

// An installation folder and a data folder in the test's private folder, laid out as the build
// lays out the program's, and a main data module started over them with its messages recorded.

#include "database/tests/banco_vazio_teste.h"
#include "database/database_schema.h"
#include "database/datamodules/dm.h"
#include "database/layout_tables.h"
#include "layout/contexto_zet.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "tools/testsupport/bibliotecas_teste.h"
#include "tools/testsupport/test_support.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <functional>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tavir::test {

inline QStringList nomes(std::initializer_list<const char16_t *> lista)
{
    QStringList out;
    for (const char16_t *n : lista)
        out.append(QString::fromUtf16(n));
    return out;
}

class Inicio : public ::testing::Test
{
protected:
    void SetUp() override
    {
        raiz = tempDir();
        pastas.instalacao = raiz + QStringLiteral("/instalacao");
        pastas.dados = raiz + QStringLiteral("/dados");
        pastas.nomePrograma = QStringLiteral("TAVIR");
        pastas.pastaTrava = raiz + QStringLiteral("/trava");
        ASSERT_TRUE(QDir().mkpath(pastas.instalacao + QStringLiteral("/RegrasValidacao")));
        ASSERT_TRUE(QDir().mkpath(pastas.instalacao + QStringLiteral("/Dados")));
        ASSERT_TRUE(QDir().mkpath(pastas.pastaTrava));
        instalaContexto(QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO) + QStringLiteral("/contexto.rgv"));
        ASSERT_TRUE(test::instalaBibliotecas(pastas.instalacao));
        test::criaBancoVazioDasRegras(modelo(), pastas.instalacao + QStringLiteral("/RegrasValidacao"));
    }

    void TearDown() override { dm.reset(); }

    QString modelo() const { return pastas.instalacao + QStringLiteral("/Dados/Banco_Vazio.fdb"); }
    QString banco() const { return pastas.dados + QStringLiteral("/TAVIR.fdb"); }
    QString ini() const { return pastas.dados + QStringLiteral("/TAVIR.ini"); }

    void instalaContexto(const QString &origem)
    {
        const QString destino = pastas.instalacao + QStringLiteral("/RegrasValidacao/contexto.rgv");
        QFile::remove(destino);
        ASSERT_TRUE(QFile::copy(origem, destino));
    }

    void escreveArquivo(const QString &caminho, const QByteArray &conteudo)
    {
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(conteudo);
    }

    //! The outside libraries in the folder (the installation's by default) with these version
    //! notes: nullptr leaves the library out, "" gives it no note.
    void instalaBibliotecasVersoes(const char *pWs, const char *pGnre, const QString &pPasta = {})
    {
        const QString pasta = pPasta.isEmpty() ? pastas.instalacao : pPasta;
        const QStringList construidas = test::bibliotecasConstruidas();
        const char *versoes[] = {pWs, pGnre};
        for (int i = 0; i < 2; ++i) {
            const QString destino = pasta + QLatin1Char('/') + QFileInfo(construidas[i]).fileName();
            QFile::remove(destino);
            if (versoes[i]) {
                ASSERT_TRUE(test::bibliotecaComVersao(construidas[i], destino, QLatin1String(versoes[i])));
            }
        }
    }

    //! A contexto.rgv of the test layout with other values of its configuration parameters
    //! (id → value), built with the project's own tool; pAjuste may change the layout's XML files
    //! (in the folder it is given) before the build. The tool's output is made once per build for
    //! the same XML files and copied.
    QString contextoVariante(const std::vector<std::pair<int, QString>> &parametros,
                             const std::function<void(const QString &pPastaXml)> &pAjuste = {})
    {
        const QString base = raiz + QStringLiteral("/variante");
        QDir().mkpath(base + QStringLiteral("/xml"));
        const QDir fontes(QStringLiteral(TAVIR_LAYOUT_TESTE_XML));
        for (const QString &nome : fontes.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
            QFile::remove(base + QStringLiteral("/xml/") + nome);
            QFile::copy(fontes.filePath(nome), base + QStringLiteral("/xml/") + nome);
        }
        QFile f(base + QStringLiteral("/xml/configuracao.xml"));
        f.open(QIODevice::ReadOnly);
        QByteArray xml = f.readAll();
        f.close();
        for (const auto &[id, valor] : parametros) {
            const QByteArray inicio = "<parametro id=\"" + QByteArray::number(id) + "\" valor=\"";
            const qsizetype de = xml.indexOf(inicio) + inicio.size();
            const qsizetype ate = xml.indexOf('"', de);
            xml.replace(de, ate - de, valor.toLatin1());
        }
        escreveArquivo(base + QStringLiteral("/xml/configuracao.xml"), xml);
        if (pAjuste)
            pAjuste(base + QStringLiteral("/xml"));
        // One family for each set of XML files, so the variants of parallel tests don't remove each other's.
        try {
            compilaContextoGuardado(QStringLiteral("contexto_variante_"), base, QStringLiteral(TAVIR_GERA_CONTEXTO), true);
        } catch (const std::runtime_error &e) {
            ADD_FAILURE() << e.what();
            throw;
        }
        return base + QStringLiteral("/cifrado/contexto.rgv");
    }

    //! Leaves in the data folder what `faz` (a fixture's first start of the data module and the
    //! tables it adds) leaves there, with the messages and questions it recorded. It runs once
    //! per build of this test program for the same installation and `receita` (what `faz` runs);
    //! the other cases get a copy of its folder. For fixtures whose tests don't look at that start.
    void preparaDadosGuardados(const QString &familia, const QByteArray &receita, const std::function<void()> &faz)
    {
        const QString nomeNota = QStringLiteral("/.inicio_guardado.json");
        QCryptographicHash versao(QCryptographicHash::Sha256);
        const auto carimbo = [&versao](const QString &arquivo) {
            const QFileInfo i(arquivo);
            versao.addData(arquivo.toUtf8() + ' ' + QByteArray::number(i.lastModified().toMSecsSinceEpoch()) + ' ' +
                           QByteArray::number(i.size()) + '\n');
        };
        // The program that starts the module, the library that makes the template, the libraries
        // whose versions the start reads, the rules and the template it starts from.
        carimbo(QCoreApplication::applicationFilePath());
        carimbo(QStringLiteral(TAVIR_BIBLIOTECA_BANCO));
        for (const QString &b : test::bibliotecasConstruidas())
            carimbo(b);
        {
            QFile regras(pastas.instalacao + QStringLiteral("/RegrasValidacao/contexto.rgv"));
            if (!regras.open(QIODevice::ReadOnly))
                throw std::runtime_error("sem regras instaladas");
            versao.addData(regras.readAll());
        }
        versao.addData(QByteArray::number(QFileInfo(modelo()).size()) + '\n');
        versao.addData(receita);
        copiaPastaGuardada(QStringLiteral("dados_") + QCoreApplication::applicationName() + QLatin1Char('_') + familia,
                           QString::fromLatin1(versao.result().toHex().left(24)), pastas.dados, [&](const QString &destino) {
                               // Made in the folder it is kept in: the module is gone before it is copied.
                               const QString propria = pastas.dados;
                               pastas.dados = destino;
                               mensagens.clear();
                               perguntas.clear();
                               faz();
                               dm.reset();
                               pastas.dados = propria;
                               if (::testing::Test::HasFailure())
                                   throw std::runtime_error("o início guardado falhou");
                               QJsonArray ms, ps;
                               for (const auto &[t, texto] : mensagens)
                                   ms.append(QJsonArray{int(t), texto});
                               for (const QString &p : std::as_const(perguntas))
                                   ps.append(p);
                               QFile nota(destino + nomeNota);
                               if (!nota.open(QIODevice::WriteOnly))
                                   throw std::runtime_error("não foi possível gravar a nota do início guardado");
                               nota.write(QJsonDocument(QJsonObject{{QStringLiteral("origem"), destino},
                                                                    {QStringLiteral("mensagens"), ms},
                                                                    {QStringLiteral("perguntas"), ps}})
                                              .toJson());
                           });
        QFile nota(pastas.dados + nomeNota);
        if (!nota.open(QIODevice::ReadOnly))
            throw std::runtime_error("o início guardado não tem nota");
        const QJsonObject o = QJsonDocument::fromJson(nota.readAll()).object();
        nota.close();
        nota.remove();
        // The texts and the settings name the folder the copy was made in.
        const QString origem = o.value(QStringLiteral("origem")).toString();
        const auto aqui = [&](QString texto) { return texto.replace(origem, pastas.dados); };
        mensagens.clear();
        perguntas.clear();
        for (const QJsonValue v : o.value(QStringLiteral("mensagens")).toArray())
            mensagens.emplace_back(TTipoMensagem(v.toArray().at(0).toInt()), aqui(v.toArray().at(1).toString()));
        for (const QJsonValue v : o.value(QStringLiteral("perguntas")).toArray())
            perguntas.append(aqui(v.toString()));
        trocaPastaNasConfiguracoes(pastas.dados, origem.toUtf8(), pastas.dados.toUtf8());
    }

    //! Starts a main data module over the folders; its messages go to `mensagens`.
    bool inicia()
    {
        dm.reset();
        controle = std::make_unique<TDMControleBaseDados>();
        dm = std::make_unique<TDM>(*controle, pastas);
        dm->OnMensagem = [this](TTipoMensagem tipo, const QString &texto) { mensagens.emplace_back(tipo, texto); };
        dm->OnPergunta = [this](const QString &p) {
            perguntas.append(p);
            return true;
        };
        return dm->DataModuleCreate();
    }

    //! The texts of the recorded messages of a kind.
    QStringList textos(TTipoMensagem tipo) const
    {
        QStringList out;
        for (const auto &[t, texto] : mensagens)
            if (t == tipo)
                out.append(texto);
        return out;
    }

    //! An attachment to the database file, outside the data module.
    void anexa(FbAttachment &a) const
    {
        FbConnectParams p;
        p.database = banco();
        p.userName = QStringLiteral("SYSDBA");
        a.attach(p);
    }

    //! Runs the commands on the database file, each on its own.
    void executa(const QStringList &comandos) const
    {
        FbAttachment a;
        anexa(a);
        for (const QString &c : comandos)
            a.executeImmediate(c);
    }

    //! Runs table definitions a test needs on top of the layout's schema: a table the layout
    //! already has keeps its definition and only gets the columns it lacks, and an "alter table
    //! … add" adds only what is missing. Other statements run as they are.
    void completaEsquema(const QStringList &comandos)
    {
        // Splits at the commas outside parentheses.
        const auto partes = [](const QString &t) {
            QStringList out;
            int nivel = 0;
            qsizetype inicio = 0;
            for (qsizetype i = 0; i < t.size(); ++i) {
                const QChar c = t.at(i);
                if (c == QLatin1Char('('))
                    ++nivel;
                else if (c == QLatin1Char(')'))
                    --nivel;
                else if (c == QLatin1Char(',') && nivel == 0) {
                    out.append(t.mid(inicio, i - inicio).trimmed());
                    inicio = i + 1;
                }
            }
            out.append(t.mid(inicio).trimmed());
            return out;
        };
        // One attachment for the whole check and the commands: an attachment of its own for each
        // table's columns took most of the time of a fixture's start.
        FbAttachment conexao;
        anexa(conexao);
        const auto colunasDe = [&conexao](const QString &tabela) {
            QStringList out;
            for (const QString &c : colunaEm(conexao, QStringLiteral("select rdb$field_name from rdb$relation_fields where rdb$relation_name = '%1'")
                                                    .arg(tabela)))
                out.append(c.toUpper());
            return out;
        };
        static const QRegularExpression criacao(QStringLiteral("^\\s*create\\s+table\\s+(\\w+)\\s*\\((.*)\\)\\s*$"),
                                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression alteracao(QStringLiteral("^\\s*alter\\s+table\\s+(\\w+)\\s+(add\\s.*)$"),
                                                  QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression restricao(QStringLiteral("^(primary|unique|constraint|foreign|check)\\b"),
                                                  QRegularExpression::CaseInsensitiveOption);
        QStringList finais;
        for (const QString &c : comandos) {
            QString tabela;
            QStringList definicoes;
            if (const auto m = criacao.match(c); m.hasMatch()) {
                tabela = m.captured(1).toUpper();
                if (colunasDe(tabela).isEmpty()) {
                    finais.append(c);
                    continue;
                }
                definicoes = partes(m.captured(2));
            } else if (const auto a = alteracao.match(c); a.hasMatch()) {
                tabela = a.captured(1).toUpper();
                for (QString d : partes(a.captured(2)))
                    definicoes.append(d.remove(0, 3).trimmed());
            } else {
                finais.append(c);
                continue;
            }
            const QStringList existentes = colunasDe(tabela);
            for (const QString &d : definicoes) {
                if (d.isEmpty() || restricao.match(d).hasMatch())
                    continue;
                const QString nome = d.section(QLatin1Char(' '), 0, 0).toUpper();
                if (!existentes.contains(nome))
                    finais.append(QStringLiteral("alter table %1 add %2").arg(tabela, d));
            }
        }
        for (const QString &c : finais)
            conexao.executeImmediate(c);
    }

    //! The first column of a query on the database file, as texts ("nulo" for null), in order.
    QStringList coluna(const QString &sql)
    {
        FbAttachment a;
        anexa(a);
        return colunaEm(a, sql);
    }

    //! The same over an open attachment.
    static QStringList colunaEm(FbAttachment &a, const QString &sql)
    {
        FbTransaction tr(a, FbTransaction::Scope::Autonomous);
        FbStatement stmt(tr, sql);
        FbResultSet rs = stmt.openCursor(tr);
        QStringList out;
        while (rs.next())
            out.append(rs.isNull(0) ? QStringLiteral("nulo") : rs.asText(0).trimmed());
        return out;
    }

    //! The database's recorded version "V.RR [state]".
    QString versaoDoBanco()
    {
        const QStringList v = coluna(QStringLiteral("select Versao || '.' || lpad(ReleaseVersao, 2, '0') || ' [' || Situacao || ']' "
                                                    "from ControleVersao"));
        return v.isEmpty() ? QString() : v.front();
    }

    QString raiz;
    TPastasPrograma pastas;
    std::unique_ptr<TDMControleBaseDados> controle;
    std::unique_ptr<TDM> dm;
    std::vector<std::pair<TTipoMensagem, QString>> mensagens;
    QStringList perguntas;
};

} // namespace tavir::test
