// The evaluation by node kinds (TProgramaFz) and the flat plans of the logical roots against each
// node's own evaluation, the reference: every rule, field check and accumulator expression of the
// test layout evaluated on every line of generated, damaged and mutated record files (as lists of
// lines and, for the plans, as Windows-1252 files read in place) must give the same root value
// (type, text, number bits), the same factor messages and, in the end, the same critiques.

#include "rules/validador_zet.h"

#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "rules/criticas_zet.h"
#include "rules/exp_fzs.h"
#include "rules/file_csv.h"
#include "rules/tests/golden_criticas.h"
#include "tools/gera_registros/gera_registros.h"
#include "platform/text/win1252.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tavir::comparacao_programa {
namespace {

// One execute as the observer saw it.
struct Avaliacao
{
    qint64 linha = 0;
    QString lista; // the owner of the list: the record's id, or the list's address otherwise
    int raiz = -1;
    QString campo;
    QString regra;
    QChar tipo;
    QString texto;
    QByteArray bitsNumero;
    QStringList mensagens;
    QStringList regras;

    bool operator==(const Avaliacao &o) const
    {
        return linha == o.linha && lista == o.lista && raiz == o.raiz && campo == o.campo && regra == o.regra &&
               tipo == o.tipo && texto == o.texto && bitsNumero == o.bitsNumero && mensagens == o.mensagens &&
               regras == o.regras;
    }
};

QString descreve(const Avaliacao &a)
{
    return QStringLiteral("linha %1, lista %2, raiz %3, campo %4, regra %5: tipo '%6' texto \"%7\" número %8 "
                          "mensagens [%9] fatores [%10]")
        .arg(a.linha)
        .arg(a.lista)
        .arg(a.raiz)
        .arg(a.campo, a.regra, QString(a.tipo), a.texto, QString::fromLatin1(a.bitsNumero.toHex()),
             a.mensagens.join(QStringLiteral(" / ")), a.regras.join(QStringLiteral(" / ")));
}

struct Execucao
{
    std::vector<Avaliacao> avaliacoes;
    QStringList criticas;
    bool valido = false;
    int planos = 0; // roots the records' lists compiled into plans
};

// How execute evaluates: each node itself (the reference), by node kinds, or through the plans.
enum class Modo { nos, porTipos, porPlanos };

// Where the validator reads the lines: the list itself, or a Windows-1252 file it reads in blocks
// (whose fields the plans read as bytes).
enum class Fonte { lista, arquivo };

std::unique_ptr<TContextoZET> novoContexto() { return test::contextoDoLeiauteDeTeste(); }

// The record list's owner named by the record whose list it is.
QString nomeDaLista(const TContextoZET &ctx, const TExpFzs &lista)
{
    for (int i = 0; i < ctx.Registros().Count(); ++i) {
        const TRegistroZET *r = ctx.Registros().getRegistro(i);
        if (&r->ExpressionFzs() == &lista)
            return r->Id();
    }
    return QStringLiteral("outra lista");
}

QString gravaArquivo(const QStringList &pLinhas)
{
    const QString caminho = QDir(test::tempDir()).filePath(QStringLiteral("registros.txt"));
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "não foi possível gravar " << caminho.toStdString();
    for (const QString &l : pLinhas) {
        f.write(text::toWin1252(l));
        f.write("\r\n");
    }
    return caminho;
}

// Validates the lines in a fresh context, with the evaluation chosen, recording every execute.
Execucao valida(const QStringList &pLinhas, Modo pModo, Fonte pFonte = Fonte::lista)
{
    Execucao e;
    std::unique_ptr<TContextoZET> ctx = novoContexto();
    TValidadorZET v;
    const bool anterior = TExpFzs::avaliacaoPorPrograma();
    TExpFzs::defineAvaliacaoPorPrograma(pModo == Modo::porTipos);
    TExpFzs::defineAvaliacaoPorPlanos(pModo == Modo::porPlanos);
    TExpFzs::defineObservador([&](const TExpFzs &lista, int raiz, const TCampoZET *campo, const TRegra *regra,
                                  const TValor &valor, const QStringList &mensagens, const QStringList &regras) {
        Avaliacao a;
        a.linha = v.RecNoLinhaAtual().value_or(-1);
        a.lista = nomeDaLista(*ctx, lista);
        a.raiz = raiz;
        a.campo = campo ? campo->IdRegistro() + QLatin1Char('.') + campo->Nome() : QString();
        a.regra = regra ? regra->Nome : QString();
        a.tipo = valor.Tipo;
        a.texto = valor.ValueS.texto();
        // The 80 bits of the long double, without its padding.
        a.bitsNumero = QByteArray(reinterpret_cast<const char *>(&valor.ValueN), 10);
        a.mensagens = mensagens;
        a.regras = regras;
        e.avaliacoes.push_back(std::move(a));
    });
    if (pFonte == Fonte::arquivo) {
        const QString caminho = gravaArquivo(pLinhas);
        ctx->ArquivoValidar = caminho;
        e.valido = v.validarArquivo(ctx.get(), caminho, false);
    } else {
        ctx->ArquivoValidar = QStringLiteral("registros.txt");
        e.valido = v.validarArquivo(ctx.get(), pLinhas);
    }
    TExpFzs::defineObservador({});
    TExpFzs::defineAvaliacaoPorPrograma(anterior);
    TExpFzs::defineAvaliacaoPorPlanos(true);
    for (int i = 0; i < ctx->Registros().Count(); ++i)
        e.planos += ctx->Registros().getRegistro(i)->ExpressionFzs().planosCompilados();
    for (int i = 0; i < v.Criticas()->Count(); ++i) {
        const TCritica *c = v.Criticas()->getItem(i);
        e.criticas << QStringLiteral("%1 %2.%3: %4 | %5")
                          .arg(c->NumLinhaArquivo())
                          .arg(c->IdRegistro(), c->NomeCampo(), c->MensagemErro(), c->RegraErro());
    }
    return e;
}

// The nodes' own evaluation and the other one over the lines; returns the number of evaluations
// compared.
size_t confereAsDuas(const QStringList &pLinhas, const QString &pNome, Modo pOutro = Modo::porTipos,
                     Fonte pFonte = Fonte::lista)
{
    const Execucao arvore = valida(pLinhas, Modo::nos, pFonte);
    const Execucao programa = valida(pLinhas, pOutro, pFonte);
    EXPECT_EQ(arvore.planos, 0) << pNome.toStdString();
    if (pOutro == Modo::porPlanos) {
        EXPECT_GT(programa.planos, 0) << pNome.toStdString() << ": nenhuma raiz compilada";
    }
    EXPECT_EQ(arvore.avaliacoes.size(), programa.avaliacoes.size()) << pNome.toStdString();
    const size_t n = std::min(arvore.avaliacoes.size(), programa.avaliacoes.size());
    for (size_t i = 0; i < n; ++i)
        if (!(arvore.avaliacoes[i] == programa.avaliacoes[i])) {
            ADD_FAILURE() << pNome.toStdString() << ": avaliação " << i << " difere\n  nós:      "
                          << descreve(arvore.avaliacoes[i]).toStdString()
                          << "\n  programa: " << descreve(programa.avaliacoes[i]).toStdString();
            break;
        }
    EXPECT_EQ(arvore.valido, programa.valido) << pNome.toStdString();
    EXPECT_EQ(arvore.criticas, programa.criticas) << pNome.toStdString();
    return n;
}

// A field changed the way a rule notices: the same field of another line of the record, a number
// moved by a cent or scaled, zero, empty, or a neighbouring date. The format mostly still holds, so
// the line reaches its rules.
// pQtd fields of lines drawn at random (past the record id) changed by pMuda, which gets the
// generator, the lines as they are, the line's fields and the field's position.
using Mutacao = std::function<void(QRandomGenerator &, const QStringList &, QStringList &, qsizetype)>;

QStringList mutaCampos(QStringList pLinhas, quint64 pSemente, int pQtd, const Mutacao &pMuda)
{
    QRandomGenerator a(static_cast<quint32>(pSemente));
    for (int k = 0; k < pQtd; ++k) {
        const qsizetype i = a.bounded(static_cast<int>(pLinhas.size()));
        QStringList partes = pLinhas[i].split(QLatin1Char('|'));
        if (partes.size() < 4)
            continue;
        pMuda(a, pLinhas, partes, 2 + a.bounded(static_cast<int>(partes.size() - 3)));
        pLinhas[i] = partes.join(QLatin1Char('|'));
    }
    return pLinhas;
}

QStringList mutaLinhas(const QStringList &pLinhas, quint64 pSemente, int pQtd)
{
    return mutaCampos(pLinhas, pSemente, pQtd, [](QRandomGenerator &a, const QStringList &linhas, QStringList &partes,
                                                  qsizetype pos) {
        QString &c = partes[pos];
        switch (a.bounded(7)) {
        case 0: { // the same field of another line of that record
            for (int t = 0; t < 40; ++t) {
                const QStringList outra = linhas[a.bounded(static_cast<int>(linhas.size()))].split(QLatin1Char('|'));
                if (outra.size() == partes.size() && outra[1] == partes[1]) {
                    c = outra[pos];
                    break;
                }
            }
            break;
        }
        case 1:
        case 2: { // a number a cent or a factor away
            bool ok = false;
            QString t = c;
            const double n = t.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
            if (!ok)
                break;
            const double novo = a.bounded(2) ? n + (a.bounded(2) ? 0.01 : -0.01) : n * (a.bounded(2) ? 10 : 0.5);
            const int casas = c.contains(QLatin1Char(',')) ? static_cast<int>(c.size() - c.indexOf(QLatin1Char(',')) - 1) : 0;
            c = QString::number(novo, 'f', casas).replace(QLatin1Char('.'), QLatin1Char(','));
            break;
        }
        case 3: c = c.contains(QLatin1Char(',')) ? QStringLiteral("0,00") : QStringLiteral("0"); break;
        case 4: c.clear(); break;
        case 5: // a day or a month moved in a date DDMMYYYY
            if (c.size() == 8 && c.toLongLong() > 0)
                c = QStringLiteral("%1%2").arg(1 + a.bounded(31), 2, 10, QLatin1Char('0')).arg(c.mid(2));
            break;
        case 6: // a code of the line moved to a neighbour
            if (!c.isEmpty() && c.at(c.size() - 1).isDigit())
                c[c.size() - 1] = QChar(u'0' + (c.at(c.size() - 1).digitValue() + 1) % 10);
            break;
        }
    });
}

// A field's text changed the way the plans read texts in place: letter case, a letter outside
// ASCII (a byte of its own in the file), a sign, more decimals, a long text, a comma, blanks
// around it, or nothing.
QStringList mutaTextos(const QStringList &pLinhas, quint64 pSemente, int pQtd)
{
    return mutaCampos(pLinhas, pSemente, pQtd, [](QRandomGenerator &a, const QStringList &, QStringList &partes,
                                                  qsizetype pos) {
        static const char16_t kLetras[] = {u'é', u'É', u'ç', u'Ç', u'µ', u'ÿ', u'ã', u'ß', u'ª'};
        QString &c = partes[pos];
        switch (a.bounded(9)) {
        case 0: c = c == c.toUpper() ? c.toLower() : c.toUpper(); break;
        case 1: {
            const QChar letra(kLetras[a.bounded(static_cast<int>(std::size(kLetras)))]);
            if (c.isEmpty())
                c = letra;
            else
                c[a.bounded(static_cast<int>(c.size()))] = letra;
            break;
        }
        case 2: c.prepend(a.bounded(2) ? QLatin1Char('-') : QLatin1Char('+')); break;
        case 3: c += a.bounded(2) ? QStringLiteral(",5") : QStringLiteral("0001"); break;
        case 4: c = c.repeated(1 + 300 / std::max<qsizetype>(1, c.size())); break;
        case 5: c += QStringLiteral(",") + c; break;
        case 6: c = QLatin1Char(' ') + c + QLatin1Char(' '); break;
        case 7: c.clear(); break;
        case 8: c = c.left(std::max<qsizetype>(0, c.size() - 1)); break;
        }
    });
}

QStringList gera(qint64 pLinhas, quint64 pSemente, bool pTodos, TDocumentoRegistros pDocumento)
{
    TOpcoesGeracaoRegistros o;
    o.QtdLinhas = pLinhas;
    o.Semente = pSemente;
    o.TodosRegistros = pTodos;
    o.Documento = pDocumento;
    return geraListaRegistros(o);
}

// One comparison of the nodes' evaluation with another over the lines; returns the evaluations
// compared.
using Conferencia = size_t (*)(const QStringList &pLinhas, const QString &pNome);

size_t confereTipos(const QStringList &pLinhas, const QString &pNome) { return confereAsDuas(pLinhas, pNome); }

// The plans against the nodes, over the lines as a list (the fields' units) and as a file (the
// fields' bytes).
size_t conferePlanos(const QStringList &pLinhas, const QString &pNome)
{
    return confereAsDuas(pLinhas, pNome + QStringLiteral(" (lista)"), Modo::porPlanos, Fonte::lista) +
           confereAsDuas(pLinhas, pNome + QStringLiteral(" (arquivo)"), Modo::porPlanos, Fonte::arquivo);
}

// Generated files of both documents, every record in one of them.
size_t confereGerados(Conferencia pConfere)
{
    size_t n = 0;
    const TDocumentoRegistros documentos[] = {TDocumentoRegistros::DeSTDA, TDocumentoRegistros::ApuracaoICMS};
    for (quint64 s = 1; s <= 3; ++s)
        for (TDocumentoRegistros d : documentos)
            n += pConfere(gera(600 * static_cast<qint64>(s), s, s == 2, d),
                          QStringLiteral("gerado semente %1 documento %2").arg(s).arg(static_cast<int>(d)));
    return n;
}

// Generated files damaged line by line.
size_t confereDanificados(Conferencia pConfere, quint64 pSementes)
{
    size_t n = 0;
    for (quint64 s = 1; s <= pSementes; ++s) {
        QStringList linhas = gera(500, s, s % 3 == 0, TDocumentoRegistros::DeSTDA);
        test::danificaLinhas(linhas, s, 1 + static_cast<int>(s % 9), s % 2 == 0);
        n += pConfere(linhas, QStringLiteral("danificado semente %1").arg(s));
    }
    return n;
}

TEST(AvaliacaoPrograma, IgualANosEmArquivosGerados)
{
    EXPECT_GT(confereGerados(confereTipos), 1000u) << "poucas avaliações: as regras não rodaram";
}

TEST(AvaliacaoPrograma, IgualANosEmArquivosDanificados) { EXPECT_GT(confereDanificados(confereTipos, 12), 1000u); }

// Generated files with fields mutated (pTextos: most also in the ways the plans read texts in
// place); the evaluations compared and, of a validation of each in mode pModo, the evaluations
// with factor messages.
std::pair<size_t, size_t> confereMutados(Conferencia pConfere, Modo pModo, Fonte pFonte, bool pTextos)
{
    size_t n = 0;
    size_t comMensagens = 0;
    for (quint64 s = 1; s <= 16; ++s) {
        const TDocumentoRegistros d = s % 2 ? TDocumentoRegistros::DeSTDA : TDocumentoRegistros::ApuracaoICMS;
        QStringList linhas = gera(pTextos ? 400 : 500, (pTextos ? 200 : 100) + s, s % 4 == 0, d);
        linhas = !pTextos || s % 3 == 0 ? mutaLinhas(linhas, s, 10 + static_cast<int>(s * 3))
                                        : mutaTextos(linhas, s, 10 + static_cast<int>(s * 4));
        n += pConfere(linhas, QStringLiteral("mutado semente %1").arg(s));
        for (const Avaliacao &a : valida(linhas, pModo, pFonte).avaliacoes)
            comMensagens += a.mensagens.isEmpty() ? 0 : 1;
    }
    return {n, comMensagens};
}

TEST(AvaliacaoPrograma, IgualANosEmArquivosMutados)
{
    const auto [n, comMensagens] = confereMutados(confereTipos, Modo::porTipos, Fonte::lista, false);
    EXPECT_GT(n, 1000u);
    // The mutations reach the factors' messages, not only the true results.
    EXPECT_GT(comMensagens, 0u);
}

TEST(AvaliacaoPorPlanos, IgualANosEmArquivosGerados)
{
    EXPECT_GT(confereGerados(conferePlanos), 1000u) << "poucas avaliações: as regras não rodaram";
}

TEST(AvaliacaoPorPlanos, IgualANosEmArquivosDanificados) { EXPECT_GT(confereDanificados(conferePlanos, 8), 1000u); }

TEST(AvaliacaoPorPlanos, IgualANosEmArquivosMutados)
{
    const auto [n, comMensagens] = confereMutados(conferePlanos, Modo::porPlanos, Fonte::arquivo, true);
    EXPECT_GT(n, 1000u);
    // The mutations reach the factors' messages, which the plans record themselves.
    EXPECT_GT(comMensagens, 0u);
}

} // namespace
} // namespace tavir::comparacao_programa
