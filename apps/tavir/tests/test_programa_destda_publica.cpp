// DeSTDA record files in the public layout as the ERPs write them, built here line by line from the
// public layout (blocks 0, G and 9; G600, G610 and G620 under G020; G625 with UF before IND_TP_ST;
// counts without padding), never by the program's own generator: each imports through the installed
// program ("TAVIR --sem-janela --importar") and the export writes it back as it came, but for what the
// program itself recomputes; each mistake an ERP makes is refused with the installed layout's
// critique, exit code 1 and nothing imported; and NF-e notes whose CFOPs and municipalities a sample
// table would lack load into the period.

#include "apps/tavir/tests/consulta_banco_teste.h"
#include "apps/tavir/tests/programa_instalado.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/dm_consulta.h"
#include "generation/contexto_validacao.h"
#include "generation/exportacao_arquivo.h"
#include "periods/operacoes_movimento.h"
#include "reading/importacao_arquivo.h"
#include "rules/criticas_zet.h"
#include "rules/validador_zet.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace tavir::test {
namespace {

QString linha(const QStringList &pCampos) { return QLatin1Char('|') + pCampos.join(QLatin1Char('|')) + QLatin1Char('|'); }

// The taxpayer of every file: a legal entity of SP, May 2024.
const char *const kCnpj = "11222333000181";
const char *const kIeSP = "110042490114";

struct Arquivo
{
    //! 0002 lines (state, substitute registration).
    std::vector<std::pair<QString, QString>> substitutas;
    QString indDadG = s("0");
    //! The lines of block G between G001 and G990.
    QStringList blocoG;
    //! A record whose 9900 line is left out, and one whose 9900 line is written twice.
    QString sem9900, dois9900;
};

//! The whole file as an ERP writes it: block 0 with its own count, block G, and block 9 with one
//! 9900 line per record type in ascending code order and every count unpadded. pMuda may change the
//! lines of blocks 0 and G before block 9 is counted.
QByteArray monta(const Arquivo &a, const std::function<void(QStringList &)> &pMuda = {},
                 const std::function<void(QStringList &)> &pMudaNoFim = {})
{
    QStringList l;
    l << linha({s("0000"), s("LFPD"), s("01052024"), s("31052024"), s("COMERCIAL EXEMPLO LTDA"), s(kCnpj), s("SP"), s(kIeSP),
                s("3550308"), {}, {}, {}, s("2000"), s("0"), s("30"), s("Brasil"), {}, {}, {}, {}});
    l << linha({s("0001"), s("0")});
    for (const auto &[uf, ie] : a.substitutas)
        l << linha({s("0002"), uf, ie});
    l << linha({s("0005"), s("MARIA DA SILVA"), s("205"), s("52998224725"), s("01310100"), s("AV PAULISTA"), s("1000"), {},
                s("BELA VISTA"), {}, {}, s("1133334444"), {}, s("maria@exemplo.com.br")});
    l << linha({s("0030"), s("1"), s("7"), s("9"), s("0"), {}, {}, {}, {}, {}, {}, {}, {}, {}, s("1"), {}, {}, {}});
    l << linha({s("0100"), s("JOAO CONTADOR"), s("900"), {}, s("52998224725"), s("SP123456O5"), s("01310100"), s("AV PAULISTA"),
                s("1000"), {}, s("BELA VISTA"), s("SP"), s("3550308"), {}, {}, {}, {}, {}});
    l << linha({s("0990"), QString::number(l.size() + 1)});
    const qsizetype g = l.size();
    l << linha({s("G001"), a.indDadG});
    l << a.blocoG;
    l << linha({s("G990"), QString::number(l.size() - g + 1)});
    if (pMuda) {
        pMuda(l);
        // The blocks' own counts, of the lines the change left.
        const auto conta = [&l](QChar pBloco) { return std::count_if(l.begin(), l.end(), [&](const QString &x) { return x.at(1) == pBloco; }); };
        for (QString &x : l) {
            if (x.startsWith(s("|0990|")))
                x = linha({s("0990"), QString::number(conta(QLatin1Char('0')))});
            else if (x.startsWith(s("|G990|")))
                x = linha({s("G990"), QString::number(conta(QLatin1Char('G')))});
        }
    }
    std::map<QString, int> contagem;
    for (const QString &x : l)
        ++contagem[x.mid(1, 4)];
    for (const char *r : {"9001", "9900", "9990", "9999"})
        contagem[s(r)] = 1;
    QStringList b9{linha({s("9001"), s("0")})};
    const int linhas9900 = int(contagem.size()) - (a.sem9900.isEmpty() ? 0 : 1) + (a.dois9900.isEmpty() ? 0 : 1);
    for (const auto &[r, n] : contagem) {
        if (r == a.sem9900)
            continue;
        b9 << linha({s("9900"), r, QString::number(r == QLatin1String("9900") ? linhas9900 : n)});
        if (r == a.dois9900)
            b9 << b9.last();
    }
    b9 << linha({s("9990"), QString::number(b9.size() + 2)});
    b9 << linha({s("9999"), QString::number(l.size() + b9.size() + 1)});
    QStringList todas = l + b9;
    if (pMudaNoFim)
        pMudaNoFim(todas);
    return (todas.join(s("\r\n")) + s("\r\n")).toLatin1();
}

// The files of the table: the same taxpayer without movement, with ST, rate difference and
// anticipation for its own state, and as a tax substitute in two other states.
Arquivo semMovimento()
{
    Arquivo a;
    a.blocoG << linha({s("G020"), s("9"), s("01052024"), s("31052024")});
    return a;
}

Arquivo proprioEstado()
{
    Arquivo a;
    a.blocoG << linha({s("G020"), s("2"), s("01052024"), s("31052024")})
             << linha({s("G600"), s("1500,00"), s("100,00"), s("1400,00")})
             << linha({s("G605"), s("0"), s("500,00"), {}, s("500,00")})
             << linha({s("G605"), s("1"), s("1000,00"), s("100,00"), s("900,00")})
             << linha({s("G605"), s("2"), {}, {}, s("0,00")}) << linha({s("G605"), s("3"), {}, {}, s("0,00")})
             << linha({s("G620"), s("1"), s("0"), s("800,00"), s("50,00"), s("750,00"), s("120,00")})
             << linha({s("G625"), s("SP"), s("0"), s("800,00"), s("50,00"), s("750,00")})
             << linha({s("G625"), s("SP"), s("1"), {}, {}, s("0,00")}) << linha({s("G625"), s("SP"), s("2"), {}, {}, s("0,00")})
             << linha({s("G625"), s("SP"), s("3"), s("120,00"), {}, s("120,00")});
    return a;
}

Arquivo substitutoEmDuasUFs()
{
    Arquivo a;
    // Registrations valid under the state's own rule: MG (13 digits) and BA (9 digits).
    a.substitutas = {{s("BA"), s("123456748")}, {s("MG"), s("0623079040081")}};
    a.blocoG << linha({s("G020"), s("2"), s("01052024"), s("31052024")})
             << linha({s("G620"), s("1"), s("0"), s("1000,00"), {}, s("1000,00"), {}});
    for (const char *uf : {"BA", "MG", "SP"})
        for (const char *tipo : {"0", "1", "2", "3"}) {
            const bool valor = QLatin1String(tipo) == QLatin1String("0") && QLatin1String(uf) != QLatin1String("SP");
            a.blocoG << linha({s("G625"), s(uf), s(tipo), valor ? s("500,00") : QString(), {}, valor ? s("500,00") : s("0,00")});
        }
    return a;
}

// Entries and exits of ST in two G620 groups, each with its own G625 lines and totals to the cent.
Arquivo doisGruposG620()
{
    Arquivo a = proprioEstado();
    a.blocoG << linha({s("G620"), s("0"), s("1"), s("300,10"), s("0,20"), s("299,90"), {}})
             << linha({s("G625"), s("SP"), s("0"), s("100,10"), s("0,10"), s("100,00")})
             << linha({s("G625"), s("MG"), s("0"), s("200,00"), s("0,10"), s("199,90")});
    return a;
}

// ST totals that are sums of cents: 0,10 + 0,20 is 0,30.
Arquivo centavos()
{
    Arquivo a;
    a.blocoG << linha({s("G020"), s("2"), s("01052024"), s("31052024")})
             << linha({s("G620"), s("1"), s("0"), s("0,30"), {}, s("0,30"), {}})
             << linha({s("G625"), s("SP"), s("0"), s("0,10"), {}, s("0,10")})
             << linha({s("G625"), s("MG"), s("0"), s("0,20"), {}, s("0,20")});
    return a;
}

// The file as a writer in UTF-8 leaves it, and the same after the UTF-8 byte-order mark.
QByteArray emUtf8(const QByteArray &pLatin1) { return QString::fromLatin1(pLatin1).toUtf8(); }
QByteArray comMarcaUtf8(const QByteArray &pBytes) { return QByteArray("\xEF\xBB\xBF") + pBytes; }
// The taxpayer's name in Windows-1252 with its own printable characters: curly quotes and a dash.
QByteArray comAspasETravessao(const QByteArray &pBytes)
{
    QByteArray b = pBytes;
    b.replace("COMERCIAL EXEMPLO LTDA", "COM\xC9RCIO \x93" "EXEMPLO\x94 \x96 LTDA");
    return b;
}

QByteArray le(const QString &pArquivo)
{
    QFile f(pArquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool grava(const QString &pArquivo, const QByteArray &pConteudo)
{
    QDir().mkpath(QFileInfo(pArquivo).absolutePath());
    QFile f(pArquivo);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(pConteudo) == pConteudo.size();
}

Saida executa(const QString &programa, const QStringList &argumentos, const QString &dados)
{
    return executaPrograma(programa, argumentos, ambientePrograma(dados, dados + s("/tmp")));
}

QStringList linhasDe(const QByteArray &pConteudo)
{
    QStringList l = QString::fromLatin1(pConteudo).split(s("\r\n"));
    while (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

//! Imports the file through the installed program into a fresh data folder; the period, or 0.
int importa(const QString &pDados, const QString &pArquivo, Saida *pSaida = nullptr)
{
    QDir(pDados).removeRecursively();
    QDir().mkpath(pDados);
    const Saida r = executa(s(TAVIR_PROGRAMA), {s("--sem-janela"), s("--importar"), pArquivo}, pDados);
    if (pSaida)
        *pSaida = r;
    const QRegularExpressionMatch m = QRegularExpression(s("Processo de importação concluído: movimento (\\d+)\\.")).match(r.saida);
    return r.codigo == 0 && m.hasMatch() ? m.captured(1).toInt() : 0;
}

//! The period written back by the export form's run over the data folder and the installation
//! as built; the files it wrote, the taxpayer's first.
QStringList exporta(const QString &pDados, int pMovimento)
{
    TPastasPrograma pastas;
    pastas.instalacao = s(TAVIR_INSTALACAO);
    pastas.dados = pDados;
    pastas.nomePrograma = s("TAVIR");
    pastas.pastaTrava = pDados + s("/trava");
    QDir().mkpath(pastas.pastaTrava);
    TContextoValidacao::registraNoModulo();
    TDMControleBaseDados controle;
    TDM dm(controle, pastas);
    QStringList mensagens;
    dm.OnMensagem = [&mensagens](TTipoMensagem, const QString &t) { mensagens << t; };
    dm.OnPergunta = [](const QString &) { return false; };
    if (!dm.DataModuleCreate()) {
        ADD_FAILURE() << mensagens.join(QLatin1Char('\n')).toStdString();
        return {};
    }
    TDMConsulta consulta(dm);
    TDMCombos combos(&dm);
    combos.DataModuleCreate();
    if (!TOperacoesMovimento(dm).AbrirMovimento(pMovimento)) {
        ADD_FAILURE() << mensagens.join(QLatin1Char('\n')).toStdString();
        return {};
    }
    // The period list's "Abrir" derives G020's content indicator as it opens the period.
    {
        trabalho::TComando cmd(dm.sqlCon);
        const QString comMovimento = cmd.valor(s("select COMMOVIMENTO from MOVIMENTO where MOVIMENTO = :M"), {{"M", FbValue(pMovimento)}}).toText().trimmed();
        const QString obrigacao = cmd.valor(s("select OBRIGATORIEDADE from MOVIMENTO where MOVIMENTO = :M"), {{"M", FbValue(pMovimento)}}).toText().trimmed();
        dm.AtualizarIND_GEF(pMovimento, comMovimento, obrigacao.isEmpty() ? QChar() : obrigacao.front());
    }
    const QString pasta = pDados + s("/Txt");
    QDir().mkpath(pasta);
    TExportacaoArquivo e(dm);
    TOpcoesExportacao o;
    o.Arquivo = e.nomeArquivoPrincipal(pasta);
    o.EhUmaExportacao = true;
    o.Mensagem = [](const QString &, const QString &) {};
    const TResultadoExportacao r = e.Executa(o);
    QString criticas;
    if (const TValidadorZET *v = e.Validador(); v && v->Criticas())
        for (int i = 0; i < v->Criticas()->Count() && i < 20; ++i) {
            const TCritica *c = v->Criticas()->getItem(i);
            criticas += QStringLiteral("%1 %2 %3: %4\n").arg(c->NumLinhaArquivo()).arg(c->IdRegistro(), c->NomeCampo(), c->MensagemErro());
        }
    EXPECT_TRUE(r.Sucesso) << r.Erro.toStdString() << "\n" << criticas.toStdString();
    TOperacoesMovimento(dm).FecharMovimento();
    return r.Arquivos;
}

// The opening or closing record of a block the DeSTDA does not have.
bool molduraDeOutroBloco(const QString &pRegistro)
{
    return QStringView(u"CEH8").contains(pRegistro.at(0)) && (pRegistro.endsWith(s("001")) || pRegistro.endsWith(s("990")));
}

// What the export still writes in the stand-in's own forms, brought to the public form before the
// comparison: the layout version (0395), the country by its code (1058), counts padded to nine
// digits and the empty blocks C, E, H and 8 with their 9900 lines. Block 9 is the program's own:
// its 9900 lines, in the order of the file, are compared in ascending code order.
QStringList formaPublica(QStringList l)
{
    QStringList out;
    for (QString x : l) {
        const QString reg = x.mid(1, 4);
        if (molduraDeOutroBloco(reg))
            continue;
        QStringList c = x.split(QLatin1Char('|'));
        if (reg == QLatin1String("0000") && c.size() > 16) {
            if (c[13] == QLatin1String("0395"))
                c[13] = s("2000");
            if (c[16] == QLatin1String("1058"))
                c[16] = s("Brasil");
        }
        if (reg == QLatin1String("9900") && c.size() > 3) {
            if (molduraDeOutroBloco(c[2]))
                continue;
            c[3] = QString::number(c[3].toLongLong());
        }
        out << c.join(QLatin1Char('|'));
    }
    const auto primeiro9900 = std::find_if(out.begin(), out.end(), [](const QString &x) { return x.startsWith(s("|9900|")); });
    const auto fim9900 = std::find_if(primeiro9900, out.end(), [](const QString &x) { return !x.startsWith(s("|9900|")); });
    std::sort(primeiro9900, fim9900);
    // The counts of block 9 and of the file, once the empty blocks are gone.
    qsizetype b9 = 0;
    int registros9900 = 0;
    for (const QString &x : out) {
        b9 += x.startsWith(s("|9")) ? 1 : 0;
        registros9900 += x.startsWith(s("|9900|")) ? 1 : 0;
    }
    for (QString &x : out) {
        if (x.startsWith(s("|9900|9900|")))
            x = linha({s("9900"), s("9900"), QString::number(registros9900)});
        else if (x.startsWith(s("|9990|")))
            x = linha({s("9990"), QString::number(b9)});
        else if (x.startsWith(s("|9999|")))
            x = linha({s("9999"), QString::number(out.size())});
    }
    return out;
}

//! The lines of a, in b's order of record types where both sort the same record lines the same.
QString diferencas(const QStringList &pOriginal, const QStringList &pEscrito)
{
    QString out;
    for (qsizetype i = 0; i < std::max(pOriginal.size(), pEscrito.size()); ++i)
        if (pOriginal.value(i) != pEscrito.value(i))
            out += QStringLiteral("linha %1:\n  arquivo: %2\n  escrito: %3\n").arg(i + 1).arg(pOriginal.value(i), pEscrito.value(i));
    return out;
}

struct CasoIda
{
    const char *nome;
    Arquivo (*arquivo)();
    int ufs; //!< files of substitute states the export writes besides the taxpayer's
    //! The fields the program recomputes after the import, as it writes them.
    void (*recalculado)(QStringList &) = nullptr;
};

class DeSTDAPublica : public ::testing::TestWithParam<CasoIda>
{
};

void PrintTo(const CasoIda &c, std::ostream *os) { *os << c.nome; }

// The file imports through the installed program and the export writes the taxpayer's file back as
// it came.
TEST_P(DeSTDAPublica, ImportadaEEscritaDeVolta)
{
    const CasoIda &c = GetParam();
    const QString dados = tempDir() + s("/dados_") + s(c.nome);
    const QString arquivo = tempDir() + s("/destda_") + s(c.nome) + s(".txt");
    const QByteArray conteudo = monta(c.arquivo());
    ASSERT_TRUE(grava(arquivo, conteudo));
    Saida saida;
    const int m = importa(dados, arquivo, &saida);
    ASSERT_GT(m, 0) << saida.saida.toStdString() << saida.erros.toStdString();
    const QStringList escritos = exporta(dados, m);
    ASSERT_EQ(escritos.size(), 1 + c.ufs);
    QStringList esperado = linhasDe(conteudo);
    if (c.recalculado)
        c.recalculado(esperado);
    EXPECT_EQ(diferencas(esperado, formaPublica(linhasDe(le(escritos[0])))).toStdString(), std::string());
}

const CasoIda kCasosIda[] = {
    {"SemMovimento", &semMovimento, 0},
    {"STEDiferencialDoProprioEstado", &proprioEstado, 0},
    // G620's totals are recomputed from its G625 lines after the import: the fuel total, empty in
    // the file, is written as the sum of none.
    {"SubstitutoEmDuasUFs", &substitutoEmDuasUFs, 2,
     [](QStringList &l) {
         for (QString &x : l)
             if (x.startsWith(s("|G620|")))
                 x = s("|G620|1|0|1000,00||1000,00|0,00|");
     }},
};

INSTANTIATE_TEST_SUITE_P(Tabela, DeSTDAPublica, ::testing::ValuesIn(kCasosIda),
                         [](const ::testing::TestParamInfo<CasoIda> &i) { return std::string(i.param.nome); });

// --- Variants of valid files the public layout allows: each imports ------------------------------

//! Field n (REG is 1) of the first line of the record, changed.
void muda(QStringList &l, const char *pRegistro, int pCampo, const QString &pValor, int pOrdinal = 0);

struct CasoValido
{
    const char *nome;
    Arquivo (*arquivo)();
    std::function<void(QStringList &)> antes; //!< on blocks 0 and G, before block 9 is counted
    QByteArray (*bytes)(const QByteArray &) = nullptr;
};

void PrintTo(const CasoValido &c, std::ostream *os) { *os << c.nome; }

class VarianteValida : public ::testing::TestWithParam<CasoValido>
{
};

TEST_P(VarianteValida, Importada)
{
    const CasoValido &c = GetParam();
    const QString dados = tempDir() + s("/valido_") + s(c.nome);
    const QString arquivo = tempDir() + s("/valido_") + s(c.nome) + s(".txt");
    const QByteArray conteudo = monta(c.arquivo(), c.antes);
    ASSERT_TRUE(grava(arquivo, c.bytes ? c.bytes(conteudo) : conteudo));
    Saida r;
    EXPECT_GT(importa(dados, arquivo, &r), 0) << (r.saida + r.erros).toStdString();
    EXPECT_EQ(r.codigo, 0);
}

const CasoValido kValidos[] = {
    {"DoisGruposG620", &doisGruposG620, {}},
    {"CentavosSomados", &centavos, {}},
    // Every mobile number in Brazil has 11 digits (area code and 9 digits); the layout takes 12.
    {"FoneCelularOnzeDigitos", &proprioEstado,
     [](QStringList &l) {
         muda(l, "0005", 12, s("11987654321"));
         muda(l, "0005", 13, s("11987654322"));
         muda(l, "0100", 16, s("11987654321"));
         muda(l, "0100", 17, s("11987654322"));
     }},
    {"FoneDozeDigitos", &proprioEstado,
     [](QStringList &l) {
         muda(l, "0005", 12, s("551133334444"));
         muda(l, "0100", 16, s("551133334444"));
     }},
    {"Windows1252ComAspasETravessao", &proprioEstado, {}, &comAspasETravessao},
};

INSTANTIATE_TEST_SUITE_P(Tabela, VarianteValida, ::testing::ValuesIn(kValidos),
                         [](const ::testing::TestParamInfo<CasoValido> &i) { return std::string(i.param.nome); });

// --- The mistakes ERPs make: each refused with its critique, nothing imported -------------------

//! Field n (REG is 1) of the first line of the record, changed.
void muda(QStringList &l, const char *pRegistro, int pCampo, const QString &pValor, int pOrdinal)
{
    for (QString &x : l)
        if (x.mid(1, 4) == QLatin1String(pRegistro) && pOrdinal-- == 0) {
            QStringList c = x.split(QLatin1Char('|'));
            c[pCampo] = pValor;
            x = c.join(QLatin1Char('|'));
            return;
        }
    ADD_FAILURE() << "sem linha " << pRegistro;
}

void tira(QStringList &l, const char *pInicio)
{
    l.erase(std::remove_if(l.begin(), l.end(), [&](const QString &x) { return x.startsWith(QLatin1String(pInicio)); }), l.end());
}

struct Esperada
{
    const char *onde; //!< the line the critique names: a record's first line, or "9900:X" for X's count line
    const char *registro;
    const char *campo;
    const char *mensagem;
};

struct CasoErro
{
    const char *nome;
    Arquivo (*arquivo)();
    std::function<void(QStringList &)> antes; //!< on blocks 0 and G, before block 9 is counted
    std::function<void(QStringList &)> noFim; //!< on the whole file
    std::vector<Esperada> criticas;
    //! A refusal before any line is checked: its message instead of critiques.
    const char *recusa = nullptr;
    //! The bytes as another writer leaves them (another encoding).
    QByteArray (*bytes)(const QByteArray &) = nullptr;
};

void PrintTo(const CasoErro &c, std::ostream *os) { *os << c.nome; }

//! The line of pOnde: a record's first line, "9900:X" for X's count line; "+1" the line after it.
qsizetype linhaDe(const QStringList &l, QString pOnde)
{
    if (pOnde.endsWith(s("+1")))
        return linhaDe(l, pOnde.chopped(2)) + 1;
    if (const qsizetype h = pOnde.indexOf(QLatin1Char('#')); h > 0) {
        int ordinal = pOnde.mid(h + 1).toInt();
        for (qsizetype i = 0; i < l.size(); ++i)
            if (l[i].mid(1, 4) == pOnde.left(h) && --ordinal == 0)
                return i + 1;
        return -1;
    }
    for (qsizetype i = 0; i < l.size(); ++i) {
        if (pOnde.startsWith(s("9900:")) ? l[i].startsWith(s("|9900|") + pOnde.mid(5) + QLatin1Char('|'))
                                         : l[i].mid(1, 4) == pOnde)
            return i + 1;
    }
    return -1;
}

class ErroDeERP : public ::testing::TestWithParam<CasoErro>
{
};

TEST_P(ErroDeERP, RecusadoComACriticaENadaGravado)
{
    const CasoErro &c = GetParam();
    const QString dados = tempDir() + s("/erro_") + s(c.nome);
    const QString arquivo = tempDir() + s("/erro_") + s(c.nome) + s(".txt");
    const QByteArray conteudo = monta(c.arquivo(), c.antes, c.noFim);
    ASSERT_TRUE(grava(arquivo, c.bytes ? c.bytes(conteudo) : conteudo));
    Saida r;
    EXPECT_EQ(importa(dados, arquivo, &r), 0);
    EXPECT_EQ(r.codigo, 1);
    const QString texto = r.saida + r.erros;
    const QStringList l = linhasDe(conteudo);
    if (c.recusa) {
        EXPECT_TRUE(texto.contains(s(c.recusa))) << texto.toStdString();
        EXPECT_FALSE(texto.contains(s("Linha "))) << texto.toStdString();
        return;
    }
    QStringList esperadas;
    for (const Esperada &e : c.criticas)
        esperadas << QStringLiteral("Linha %1, registro %2, campo %3: %4")
                         .arg(linhaDe(l, s(e.onde)))
                         .arg(s(e.registro), s(e.campo), s(e.mensagem));
    QStringList achadas;
    for (const QString &x : texto.split(QLatin1Char('\n')))
        if (x.startsWith(s("Linha ")))
            achadas << x.trimmed();
    for (QString &x : esperadas)
        x = x.trimmed();
    EXPECT_EQ(achadas, esperadas) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Arquivo inválido: %1 crítica(s).").arg(c.criticas.size()))) << texto.toStdString();
    // Nothing of the file is kept: no period, no taxpayer.
    EXPECT_EQ(consulta(dados + s("/TAVIR.fdb"), s("select (select count(*) from MOVIMENTO) || '|' || (select count(*) from "
                                                  "CONTRIBUINTE) from RDB$DATABASE")),
              QStringList{s("0|0")});
}

const char *const kSoma9900 = "E- 9900: a soma das quantidades dos registros 9900 difere do total de linhas do arquivo "
                              "(9999.QTD_LIN): falta o registro 9900 de algum registro do arquivo ou há linha sem registro.";
const char *const kContagem9900 = "E- 9900.QTD_LIN_BLC: a quantidade difere do número de linhas do registro indicado em "
                                  "9900.LIN_BLC (ou o registro não está no arquivo).";

const char *const kUtf8 = "E- O arquivo está gravado em UTF-8; o leiaute pede texto em ISO-8859-1 (Windows-1252): "
                          "grave-o de novo nessa codificação.";
const char *const kSomaG625NF = "E- G620.VL_TOT_ST_NF: o valor difere da soma de VL_TOT_ST_NF dos registros G625 com IND_TP_ST diferente de 3.";
const char *const kIndGef = "E- G020.IND_GEF: na DeSTDA informe 2 quando o arquivo tiver registro G600, G610 ou G620 e 9 quando "
                           "não tiver.";

const CasoErro kErros[] = {
    {"G600DiferenteDaSomaDosG605", &proprioEstado, [](QStringList &l) { muda(l, "G600", 2, s("1400,00")); }, {},
     {{"G600", "G600", "", "E- G600.VL_TOT_NF: o valor difere da soma de VL_TOT_ANTC_NF dos registros G605."}}},
    {"G600DeclaradoDiferenteDaSomaDosG605", &proprioEstado, [](QStringList &l) { muda(l, "G600", 4, s("1300,00")); }, {},
     {{"G600", "G600", "", "E- G600.VL_TOT_DA: o valor difere da soma de VL_TOT_DA_ANTC dos registros G605."}}},
    {"G620DiferenteDaSomaDosG625", &proprioEstado, [](QStringList &l) { muda(l, "G620", 6, s("700,00")); }, {},
     {{"G620", "G620", "",
       "E- G620.VL_TOT_ST_DEC: o valor difere da soma de VL_TOT_DEC_ST dos registros G625 com IND_TP_ST diferente de 3."}}},
    {"G620CombustiveisDiferenteDoG625TipoTres", &proprioEstado, [](QStringList &l) { muda(l, "G620", 7, s("100,00")); }, {},
     {{"G620", "G620", "",
       "E- G620.VL_TOT_ST_COMB: o valor difere da soma de VL_TOT_DEC_ST dos registros G625 com IND_TP_ST 3 (combustíveis)."}}},
    {"DeclaradoNegativo", &proprioEstado,
     [](QStringList &l) {
         muda(l, "G625", 6, s("-10,00"), 1);
     },
     {},
     {{"G625+1", "G625", "VL_TOT_DEC_ST", "E- O formato deste campo não confere com o estabelecido no leiaute (numérico)."}}},
    {"SemG990", &proprioEstado, [](QStringList &l) { tira(l, "|G990|"); }, {},
     {{"G001", "G001", "", "E- G990: o bloco G aberto por G001 deve ser encerrado pelo registro G990."}}},
    {"Sem0030", &proprioEstado, [](QStringList &l) { tira(l, "|0030|"); }, {},
     {{"0000", "0000", "", "E- 0030: a DeSTDA requer o registro 0030 (perfil do contribuinte)."}}},
    {"SemBlocoG", &proprioEstado,
     [](QStringList &l) {
         tira(l, "|G");
     },
     {}, {}, "Erro: Não foi possível identificar o tipo de documento."},
    {"UFInexistenteNoG625", &proprioEstado, [](QStringList &l) { muda(l, "G625", 2, s("XX")); }, {},
     {{"G625", "G625", "UF", "E- G625.UF: código inexistente na tabela DV_UF."}}},
    {"ExteriorNoG625", &proprioEstado, [](QStringList &l) { muda(l, "G625", 2, s("EX")); }, {},
     {{"G625", "G625", "UF", "E- G625.UF: a UF deve ser um estado da tabela de UF."}}},
    {"UFInexistenteNo0002", &substitutoEmDuasUFs, [](QStringList &l) { muda(l, "0002", 2, s("ZZ")); }, {},
     {{"0002", "0002", "UF", "E- 0002.UF: código inexistente na tabela DV_UF."},
      {"0002", "0002", "IE_ST", "B- O conteúdo informado não atende a regra de formação deste campo."}}},
    {"InscricaoSubstitutaComDigitoErrado", &substitutoEmDuasUFs, [](QStringList &l) { muda(l, "0002", 3, s("123456749")); }, {},
     {{"0002", "0002", "IE_ST", "B- O conteúdo informado não atende a regra de formação deste campo."}}},
    {"InscricaoSubstitutaVazia", &substitutoEmDuasUFs, [](QStringList &l) { muda(l, "0002", 3, QString()); }, {},
     {{"0002", "0002", "IE_ST", "E- Este campo deve ser preenchido."}}},
    {"Contagem9900Errada", &proprioEstado, {},
     [](QStringList &l) {
         for (QString &x : l)
             if (x == QLatin1String("|9900|G605|4|"))
                 x = s("|9900|G605|3|");
     },
     {{"9900:G605", "9900", "QTD_LIN_BLC", kContagem9900}, {"9999", "9999", "QTD_LIN", kSoma9900}}},
    {"Sem9900DeUmRegistro", [] {
         Arquivo a = proprioEstado();
         a.sem9900 = s("G620");
         return a;
     },
     {}, {}, {{"9999", "9999", "QTD_LIN", kSoma9900}}},
    {"Dois9900DoMesmoRegistro", [] {
         Arquivo a = proprioEstado();
         a.dois9900 = s("G620");
         return a;
     },
     {}, {},
     {{"9900:G620+1", "9900", "", "E- Os dados de identificação do registro estão coincidentes (chave duplicada). Linha 9900:Registros do Arquivo"},
      {"9999", "9999", "QTD_LIN", kSoma9900}}},
    {"G001ComDadosMarcadoSemDados", &proprioEstado, [](QStringList &l) { muda(l, "G001", 2, s("1")); }, {},
     {{"G001", "G001", "IND_DAD",
       "E- G001.IND_DAD: informe 0 quando o bloco G tiver registros além de G001 e G990 e 1 quando não tiver."}}},
    {"Bloco0ComDadosMarcadoSemDados", &proprioEstado, [](QStringList &l) { muda(l, "0001", 2, s("1")); }, {},
     {{"0001", "0001", "IND_DAD",
       "E- 0001.IND_DAD: informe 0 quando o bloco 0 tiver registros além de 0000, 0001 e 0990 e 1 quando não tiver."}}},
    {"Bloco9ComDadosMarcadoSemDados", &proprioEstado, {}, [](QStringList &l) { muda(l, "9001", 2, s("1")); },
     {{"9001", "9001", "IND_DAD", "E- 9001.IND_DAD: informe 0 quando o bloco 9 tiver registros 9900 e 1 quando não tiver."}}},
    // G020.IND_GEF follows the totals: 2 with G600, G610 or G620, 9 without.
    {"IndGefSemDadosComTotais", &proprioEstado, [](QStringList &l) { muda(l, "G020", 2, s("9")); }, {},
     {{"G020", "G020", "IND_GEF", kIndGef}}},
    {"IndGefDoIcmsNaDeSTDA", &proprioEstado, [](QStringList &l) { muda(l, "G020", 2, s("1")); }, {},
     {{"G020", "G020", "IND_GEF", kIndGef}}},
    {"IndGefComDadosSemTotais", &proprioEstado, [](QStringList &l) { tira(l, "|G6"); }, {},
     {{"G020", "G020", "IND_GEF", kIndGef}}},
    {"DataInicialDoG020ForaDoArquivo", &proprioEstado, [](QStringList &l) { muda(l, "G020", 3, s("02052024")); }, {},
     {{"G020", "G020", "DT_INI", "E- G020.DT_INI: a data inicial deve ser igual à data inicial do arquivo (0000.DT_INI)."}}},
    // Whatever is wrong with G020's first date, the critique names DT_INI.
    {"DataInicialDoG020DeOutroMes", &proprioEstado, [](QStringList &l) { muda(l, "G020", 3, s("01042024")); }, {},
     {{"G020", "G020", "DT_INI", "E- G020.DT_INI: a data inicial deve ser igual à data inicial do arquivo (0000.DT_INI)."}}},
    {"DataInicialDoG020Inexistente", &proprioEstado, [](QStringList &l) { muda(l, "G020", 3, s("32052024")); }, {},
     {{"G020", "G020", "DT_INI", "E- O formato deste campo não confere com o estabelecido no leiaute (data)."}}},
    {"DataInicialDoG020Vazia", &proprioEstado, [](QStringList &l) { muda(l, "G020", 3, QString()); }, {},
     {{"G020", "G020", "DT_INI", "E- Este campo deve ser preenchido. "}}},
    {"DataFinalDoG020ForaDoArquivo", &proprioEstado, [](QStringList &l) { muda(l, "G020", 4, s("30052024")); }, {},
     {{"G020", "G020", "DT_FIN", "E- G020.DT_FIN: a data final deve ser igual à data final do arquivo (0000.DT_FIN)."}}},
    {"DataFinalAntesDoFimDoMes", &proprioEstado,
     [](QStringList &l) {
         muda(l, "0000", 4, s("30052024"));
         muda(l, "G020", 4, s("30052024"));
     },
     {}, {{"0000", "0000", "DT_FIN", "E- 0000.DT_FIN: a data final deve ser o último dia do mês."}}},
    {"UFInexistenteNoG615", &proprioEstado,
     [](QStringList &l) {
         l.insert(linhaDe(l, s("G620")) - 1, s("|G610|100,00||100,00|"));
         l.insert(linhaDe(l, s("G620")) - 1, s("|G615|YY|100,00||100,00|"));
     },
     {}, {{"G615", "G615", "UF", "E- G615.UF: código inexistente na tabela DV_UF."}}},
    {"G610DiferenteDaSomaDosG615", &proprioEstado,
     [](QStringList &l) {
         l.insert(linhaDe(l, s("G620")) - 1, s("|G610|300,00||300,00|"));
         l.insert(linhaDe(l, s("G620")) - 1, s("|G615|MG|100,00||100,00|"));
     },
     {},
     {{"G610", "G610", "", "E- G610.VL_TOT_PART_NF: o valor difere da soma do campo 03 dos registros G615."},
      {"G610", "G610", "", "E- G610.VL_TOT_PART_DEC: o valor difere da soma do campo 05 dos registros G615."}}},
    // Totals one cent off the sum of their lines, either way.
    {"G620UmCentavoAcimaDaSoma", &proprioEstado, [](QStringList &l) { muda(l, "G620", 4, s("800,01")); }, {},
     {{"G620", "G620", "", kSomaG625NF}}},
    {"G620UmCentavoAbaixoDaSoma", &proprioEstado, [](QStringList &l) { muda(l, "G620", 4, s("799,99")); }, {},
     {{"G620", "G620", "", kSomaG625NF}}},
    {"G620DeCentavosUmCentavoAcima", &centavos, [](QStringList &l) { muda(l, "G620", 4, s("0,31")); }, {},
     {{"G620", "G620", "", kSomaG625NF}}},
    {"G600UmCentavoAcimaDaSoma", &proprioEstado, [](QStringList &l) { muda(l, "G600", 2, s("1500,01")); }, {},
     {{"G600", "G600", "", "E- G600.VL_TOT_NF: o valor difere da soma de VL_TOT_ANTC_NF dos registros G605."}}},
    {"G610UmCentavoAcimaDaSoma", &proprioEstado,
     [](QStringList &l) {
         l.insert(linhaDe(l, s("G620")) - 1, s("|G610|100,01||100,00|"));
         l.insert(linhaDe(l, s("G620")) - 1, s("|G615|MG|100,00||100,00|"));
     },
     {}, {{"G610", "G610", "", "E- G610.VL_TOT_PART_NF: o valor difere da soma do campo 03 dos registros G615."}}},
    // Each G620 balances with its own G625 lines, not with those of the whole file.
    {"SegundoG620ComASomaDoArquivo", &doisGruposG620, [](QStringList &l) { muda(l, "G620", 4, s("1100,10"), 1); }, {},
     {{"G620#2", "G620", "", kSomaG625NF}}},
    {"PrimeiroG620UmCentavoAcima", &doisGruposG620,
     [](QStringList &l) { muda(l, "G620", 6, s("750,01")); }, {},
     {{"G620#1", "G620", "",
       "E- G620.VL_TOT_ST_DEC: o valor difere da soma de VL_TOT_DEC_ST dos registros G625 com IND_TP_ST diferente de 3."}}},
    // A number written with a thousands separator: its format, and nothing else.
    {"NumeroComSeparadorDeMilhar", &proprioEstado, [](QStringList &l) { muda(l, "G600", 2, s("1.500,00")); }, {},
     {{"G600", "G600", "VL_TOT_NF", "E- O formato deste campo não confere com o estabelecido no leiaute (numérico)."}}},
    // Twelve digits is the most a phone number holds.
    {"FoneComTrezeDigitos", &proprioEstado, [](QStringList &l) { muda(l, "0005", 12, s("5511987654321")); }, {},
     {{"0005", "0005", "FONE", "E- A quantidade de caracteres informada é superior à máxima permitida."}}},
    // A file written in UTF-8: one critique that says so, wherever its first accented letter is.
    {"GravadoEmUtf8", &proprioEstado, [](QStringList &l) { muda(l, "0005", 2, s("MARIA DA CONCEIÇÃO")); }, {},
     {{"0005", "0005", "", kUtf8}}, nullptr, &emUtf8},
    {"GravadoEmUtf8ComAByte81", &proprioEstado, [](QStringList &l) { muda(l, "0100", 2, s("JOÃO ÁVILA")); }, {},
     {{"0100", "0100", "", kUtf8}}, nullptr, &emUtf8},
    {"MarcaUtf8", &proprioEstado, {}, {}, {{"0000", "0000", "", kUtf8}}, nullptr, &comMarcaUtf8},
    {"UFInexistenteNoContabilista", &proprioEstado, [](QStringList &l) { muda(l, "0100", 12, s("QQ")); }, {},
     {{"0100", "0100", "UF", "E- 0100.UF: código inexistente na tabela DV_UF."}}},
    {"CNPJECPFDoContribuinte", &proprioEstado, [](QStringList &l) { muda(l, "0000", 19, s("52998224725")); }, {},
     {{"0000", "0000", "CPF", "E- 0000.CNPJ/0000.CPF: informe o CNPJ da pessoa jurídica ou o CPF da pessoa física, um dos dois e nunca ambos."}}},
    {"NemCNPJNemCPFDoContribuinte", &proprioEstado, [](QStringList &l) { muda(l, "0000", 6, QString()); }, {},
     {{"0000", "0000", "CPF", "E- 0000.CNPJ/0000.CPF: informe o CNPJ da pessoa jurídica ou o CPF da pessoa física, um dos dois e nunca ambos."}}},
    {"CPFDoContabilistaComDigitoErrado", &proprioEstado, [](QStringList &l) { muda(l, "0100", 5, s("52998224726")); }, {},
     {{"0100", "0100", "CPF", "B- O conteúdo informado não atende a regra de formação deste campo."}}},
    {"QualificacaoDoAssinanteInexistente", &proprioEstado, [](QStringList &l) { muda(l, "0005", 3, s("100")); }, {},
     {{"0005", "0005", "COD_ASSIN", "E- 0005.COD_ASSIN: código inexistente na tabela de qualificação dos assinantes."}}},
    {"QualificacaoDoContabilistaInexistente", &proprioEstado, [](QStringList &l) { muda(l, "0100", 3, s("901")); }, {},
     {{"0100", "0100", "COD_ASSIN", "E- 0100.COD_ASSIN: código inexistente na tabela DV_SPED_ECD_QUALIFICACAO_ASSINANTES."}}},
};

// A substitute registration of a state whose registration rule the system does not have (PE) is
// not refused for that; one of a state it has a rule for is checked.
TEST(DeSTDAPublicaInscricao, UFSemRegraDeInscricaoNaoRecusaAInscricao)
{
    Arquivo a = substitutoEmDuasUFs();
    a.substitutas = {{s("BA"), s("123456748")}, {s("PE"), s("032141840")}};
    for (QString &x : a.blocoG)
        x.replace(s("|G625|MG|"), s("|G625|PE|"));
    const QString arquivo = tempDir() + s("/destda_pe.txt");
    ASSERT_TRUE(grava(arquivo, monta(a)));
    Saida r;
    EXPECT_GT(importa(tempDir() + s("/dados_pe"), arquivo, &r), 0) << (r.saida + r.erros).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Tabela, ErroDeERP, ::testing::ValuesIn(kErros),
                         [](const ::testing::TestParamInfo<CasoErro> &i) { return std::string(i.param.nome); });

} // namespace
} // namespace tavir::test
