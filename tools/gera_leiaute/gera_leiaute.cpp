// Builds the XML files of the test layout from its hand-written part (base/) and the tables of its
// blocks (blocos/*.tsv, one per block, read in name order), and writes the record table that
// gera_registros fills its files from.
//   gera_leiaute <pasta base> <pasta blocos> <pasta de saída> <arquivo .inc>
// A table line is one of
//   B  block  description  obligatory(S|N)
//   R  record base                      (its registro, campo and tabela XML come from base/)
//   R  record parent occurrence(1|N) obligatory(S|N) table-alias table-name key(a|b) description [rows [table-key(a|b)]]
//   C  field type(C|N|D) size decimals obligatory(S|N) valid-values description
//   A  field type(C|N|D) size decimals obligatory(S|N) valid-values description
//   V  field rule-name expression message [obligations]
//   D  field check-digit-kind(CNPJ|CPF|IE|CRC) [state expression]
//   G  field grouper-name key sum [condition [record-whose-break-clears-it]]
//   Q  rule-name expression message [obligations]          (checked when the record's group closes)
//   O  required-record rule-name expression message [obligations]   (the record then requires it)
// rows says how the rows of a new table are keyed: empty, a child of the nearest ancestor's table
// numbered by its increment (a table of its own when no ancestor has one); P, one row per period,
// a table of its own keyed by period and sequence whatever the ancestors; U, one row per row of
// the nearest ancestor's table, keyed by that row's key with no increment of its own. table-key
// names the fields that key the table's rows when they are not the record's key.
// valid-values "@TABLE" checks the value against the code column of that reference table.
// obligations are the obligation letters a rule runs under (DES when empty). In an expression,
// {LINHAS_DO_REGISTRO} stands for the number of lines read of the record type that 9900.LIN_BLC
// names, over every record type of the layout.
// An A line is a field of the application: a column of the record's table that the record's line
// does not carry; it follows the record's C lines.
// Blank lines and lines starting with # are skipped. A C or A line belongs to the R line above it,
// a V line to the C line of its field.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

namespace {

struct Falha
{
    QString texto;
};

[[noreturn]] void falha(const QString &pTexto)
{
    throw Falha{pTexto};
}

struct Regra
{
    QString nome, expressao, mensagem, obrigatoriedades, registroObrigatorio;
    //! The record and field a failure is reported on, when not the rule's own line.
    QString registroCritica, campoCritica;
};

struct Agrupador
{
    QString nome, chave, soma, condicao, registroQuebra;
};

struct Campo
{
    QString nome, tipo, descricao, valores;
    int tamanho = 0, decimais = 0;
    bool obrigatorio = false, daAplicacao = false;
    std::vector<Regra> regras;
    std::vector<Agrupador> agrupadores;
    QString digito, digitoUF, tabelaReferencia;
    //! The value must be one of the list kept by that record's field (registry records).
    QString checarRegistro, checarMensagem;
    int checarPosicao = 0;
};

struct Registro
{
    QString id, pai, bloco, ocorrencia, apelido, nomeTabela, descricao, linhas;
    QStringList chave, chaveTabela;
    bool obrigatorio = false, base = false;
    int nivel = 0;
    std::vector<Campo> campos;
    std::vector<Regra> quebra, obrigatorios;
    //! The taxpayer profiles whose entries and exits the record's fields concern (letters f, g, h, i).
    QString perfis;
};

struct Bloco
{
    QString id, descricao;
    bool obrigatorio = false;
};

QString leLatin1(const QString &pArquivo)
{
    QFile f(pArquivo);
    if (!f.open(QIODevice::ReadOnly))
        falha(QStringLiteral("Não foi possível ler %1.").arg(pArquivo));
    return QString::fromLatin1(f.readAll());
}

void grava(const QString &pArquivo, const QByteArray &pConteudo)
{
    QFile f(pArquivo);
    // An unchanged file keeps its time, so what depends on it is not rebuilt.
    if (f.open(QIODevice::ReadOnly) && f.readAll() == pConteudo)
        return;
    f.close();
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(pConteudo) != pConteudo.size() || !f.flush())
        falha(QStringLiteral("Não foi possível gravar %1.").arg(pArquivo));
}

QByteArray latin1(const QString &pTexto, const QString &pArquivo)
{
    for (QChar c : pTexto) {
        if (c.unicode() > 0xFF)
            falha(QStringLiteral("%1: o caractere %2 não cabe em ISO-8859-1.").arg(pArquivo, QString(c)));
    }
    return pTexto.toLatin1();
}

QString escapa(const QString &pTexto)
{
    QString s = pTexto;
    s.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    s.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    s.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    s.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return s;
}

// The elements between <prefixo id="X"> and its closing line, keyed by id, in file order.
std::map<QString, QString> pedacos(const QString &pTexto, const QString &pAbre, const QString &pFecha,
                                   QStringList *pOrdem)
{
    std::map<QString, QString> out;
    const QStringList linhas = pTexto.split(QLatin1Char('\n'));
    QString atual, id;
    bool dentro = false;
    for (const QString &l : linhas) {
        if (!dentro && l.startsWith(pAbre)) {
            dentro = true;
            id = l.mid(pAbre.size()).section(QLatin1Char('"'), 0, 0);
            atual.clear();
        }
        if (dentro) {
            atual += l;
            atual += QLatin1Char('\n');
            if (l.startsWith(pFecha)) {
                dentro = false;
                out[id] = atual;
                if (pOrdem)
                    pOrdem->append(id);
            }
        }
    }
    return out;
}

const char *const kMarcasCampo[] = {"Entrada_ICMS_P", "Entrada_ICMS_M", "Entrada_SN", "Entrada_ISS", "Saida_ICMS_P",
                                    "Saida_ICMS_M",   "Saida_SN",       "Saida_ISS",  "DocD_E_1Via", "DocD_E_Digitado",
                                    "DocD_E_Imagem",  "DocD_E_2Via",    "DocD_E_Ext", "DocD_S_1Via", "DocD_S_Digitado",
                                    "DocD_S_Imagem",  "DocD_S_2Via",    "DocD_S_Ext"};

//! The field marks of a taxpayer profile letter: its entries and its exits.
QStringList marcasDoPerfil(QChar pLetra)
{
    switch (pLetra.unicode()) {
    case u'f': return {QStringLiteral("Entrada_ICMS_P"), QStringLiteral("Saida_ICMS_P")};
    case u'g': return {QStringLiteral("Entrada_ICMS_M"), QStringLiteral("Saida_ICMS_M")};
    case u'h': return {QStringLiteral("Entrada_SN"), QStringLiteral("Saida_SN")};
    case u'i': return {QStringLiteral("Entrada_ISS"), QStringLiteral("Saida_ISS")};
    default: return {};
    }
}

//! The marks the profile letters give every field of a record.
QStringList marcasDosPerfis(const QString &pPerfis)
{
    QStringList m;
    for (QChar c : pPerfis)
        m += marcasDoPerfil(c);
    return m;
}

//! The hand-written fields of a record with the marks of its profiles set.
QString marcaCamposBase(QString pXml, const QString &pPerfis)
{
    for (const QString &m : marcasDosPerfis(pPerfis)) {
        const QRegularExpression re(QStringLiteral("<%1>N</%1(\\s*)>").arg(m));
        pXml.replace(re, QStringLiteral("<%1>Y</%1\\1>").arg(m));
    }
    return pXml;
}

//! The profile letters a rule of the layout carries.
constexpr const char *kPerfisRegra = "ABCfghi";

QString formato(const Campo &c)
{
    if (c.tipo == QLatin1String("D"))
        return QStringLiteral("DDMMYYYY");
    if (c.tipo == QLatin1String("N") && c.decimais > 0)
        return QStringLiteral("9,") + QString(c.decimais, QLatin1Char('9'));
    return QString();
}

QString xmlRegra(const Regra &g)
{
    QString s = QStringLiteral("  <regra>\n");
    s += QStringLiteral("     <nome>%1</nome>\n").arg(escapa(g.nome));
    // The profiles of every pass: A, B and C of the forms and the start-up, and the
    // resulting profiles (h, g, f, i) under which a period is imported and exported.
    s += QStringLiteral("     <tipovalidacao>VI</tipovalidacao>\n     <perfilvalidacao>%1</perfilvalidacao>\n")
             .arg(QLatin1String(kPerfisRegra));
    s += QStringLiteral("     <obrigatoriedade>%1</obrigatoriedade>\n")
             .arg(g.obrigatoriedades.isEmpty() ? QStringLiteral("DES") : g.obrigatoriedades);
    s += QStringLiteral("     <regrageral>%1</regrageral>\n").arg(escapa(g.expressao));
    s += QStringLiteral("     <mensagemgeral>%1</mensagemgeral>\n").arg(escapa(g.mensagem));
    s += QStringLiteral("     <documentacaogeral></documentacaogeral>\n     <idregistroobrigatorio>%1</idregistroobrigatorio>\n")
             .arg(g.registroObrigatorio);
    s += QStringLiteral("     <idregistrocritica>%1</idregistrocritica>\n     <idcampocritica>%2</idcampocritica>\n")
             .arg(g.registroCritica, g.campoCritica);
    s += QStringLiteral("     <idcamporegra></idcamporegra>\n  </regra>\n");
    return s;
}

QString xmlCampo(int pId, const Registro &r, const Campo &c)
{
    QString s;
    s += QStringLiteral("<campo id=\"%1\">\n").arg(pId);
    s += QStringLiteral("  <descricao>%1</descricao>\n").arg(escapa(c.descricao));
    s += QStringLiteral("  <DescricaoResumida>%1</DescricaoResumida>\n").arg(c.nome);
    s += QStringLiteral("  <nome>%1</nome>\n").arg(c.nome);
    if (c.valores.isEmpty()) {
        s += QStringLiteral("  <valorpadrao/>\n  <msgvalorpadrao></msgvalorpadrao>\n");
    } else {
        s += QStringLiteral("  <valorpadrao>%1</valorpadrao>\n").arg(escapa(c.valores));
        s += QStringLiteral("  <msgvalorpadrao>F- Informe um valor constante na lista. </msgvalorpadrao>\n");
    }
    s += QStringLiteral("  <formato>%1</formato>\n").arg(formato(c));
    s += QStringLiteral("  <obrigatorio>%1</obrigatorio>\n").arg(c.obrigatorio ? QLatin1Char('Y') : QLatin1Char('N'));
    const QStringList marcas = marcasDosPerfis(r.perfis);
    for (const char *m : kMarcasCampo)
        s += QStringLiteral("  <%1>%2</%1>\n").arg(QLatin1String(m), marcas.contains(QLatin1String(m)) ? QStringLiteral("Y") : QStringLiteral("N"));
    s += QStringLiteral("  <tipo>%1</tipo>\n  <tamanho>%2</tamanho>\n  <decimal>%3</decimal>\n")
             .arg(c.tipo)
             .arg(c.tamanho)
             .arg(c.decimais);
    if (c.daAplicacao)
        s += QStringLiteral("  <campodaaplicacao>Y</campodaaplicacao>\n");
    s += QStringLiteral("  <preenchido>0</preenchido>\n");
    if (c.tabelaReferencia.isEmpty())
        s += QStringLiteral("  <referencia/>\n");
    else
        s += QStringLiteral("  <referencia>%1.codigo=?%2|E- %3.%4: código inexistente na tabela %1. </referencia>\n")
                 .arg(c.tabelaReferencia)
                 .arg(pId)
                 .arg(r.id, c.nome);
    const bool funcao = !c.regras.empty() || !c.checarRegistro.isEmpty() || !c.digito.isEmpty() || !c.agrupadores.empty();
    if (funcao)
        s += QStringLiteral("<funcao>\n");
    if (!c.checarRegistro.isEmpty())
        s += QStringLiteral("  <checarlista>\n    <registro>%1</registro>\n    <posicao>%2</posicao>\n"
                            "    <resultado_erro>V</resultado_erro>\n    <mensagem>%3</mensagem>\n"
                            "    <verificar_vazio>N</verificar_vazio>\n  </checarlista>\n")
                 .arg(c.checarRegistro)
                 .arg(c.checarPosicao)
                 .arg(escapa(c.checarMensagem));
    if (!c.regras.empty()) {
        s += QStringLiteral("    <condicao>\n<regras>\n");
        for (const Regra &g : c.regras)
            s += xmlRegra(g);
        s += QStringLiteral("</regras>\n    </condicao>\n");
    }
    if (!c.agrupadores.empty()) {
        s += QStringLiteral("  <agrupadores>\n");
        for (const Agrupador &a : c.agrupadores) {
            s += QStringLiteral("    <agrupar>\n       <nome>%1</nome>\n       <chave>%2</chave>\n       <chavepai></chavepai>\n"
                                "       <soma>%3</soma>\n       <condicao>%4</condicao>\n")
                     .arg(a.nome, escapa(a.chave), escapa(a.soma), escapa(a.condicao));
            if (!a.registroQuebra.isEmpty())
                s += QStringLiteral("       <limpanaquebra>S</limpanaquebra>\n       <idregistroquebra>%1</idregistroquebra>\n")
                         .arg(a.registroQuebra);
            s += QStringLiteral("       <operacaoagrupador>I</operacaoagrupador>\n    </agrupar>\n");
        }
        s += QStringLiteral("  </agrupadores>\n");
    }
    if (!c.digito.isEmpty())
        s += QStringLiteral("  <digito>\n    <tipo>%1</tipo>\n    <tipoExpressaoUF>%2</tipoExpressaoUF>\n  </digito>\n")
                 .arg(c.digito, escapa(c.digitoUF));
    if (funcao)
        s += QStringLiteral("</funcao>\n");
    s += QStringLiteral("</campo>\n");
    return s;
}

QString xmlCampos(const Registro &r)
{
    QString s = QStringLiteral("<idregistro id=\"%1\">\n").arg(r.id);
    Campo lin;
    lin.nome = QStringLiteral("LIN");
    lin.tipo = QStringLiteral("C");
    lin.tamanho = 4;
    lin.obrigatorio = true;
    lin.valores = QLatin1Char('|') + r.id + QLatin1Char('|');
    lin.descricao = QStringLiteral("Texto fixo contendo \"%1\"").arg(r.id);
    s += xmlCampo(1, r, lin);
    int id = 2;
    for (const Campo &c : r.campos)
        s += xmlCampo(id++, r, c);
    s += QStringLiteral("</idregistro>\n");
    return s;
}

int camposDaLinha(const Registro &r)
{
    int n = 0;
    for (const Campo &c : r.campos)
        n += c.daAplicacao ? 0 : 1;
    return n;
}

QString xmlRegistro(const Registro &r)
{
    QString s = QStringLiteral("  <registro id=\"%1\">\n").arg(r.id);
    s += QStringLiteral("    <descricao>%1</descricao>\n").arg(escapa(r.descricao));
    s += QStringLiteral("    <descricaoresumida>%1</descricaoresumida>\n").arg(escapa(r.descricao.left(60)));
    s += QStringLiteral("    <nivel>%1</nivel>\n").arg(r.nivel);
    s += QStringLiteral("    <ocorrencia>%1</ocorrencia>\n").arg(r.ocorrencia);
    s += QStringLiteral("    <obrigatorio>%1</obrigatorio>\n").arg(r.obrigatorio ? QLatin1Char('Y') : QLatin1Char('N'));
    s += QStringLiteral("    <IdPai>%1</IdPai>\n").arg(r.pai);
    s += QStringLiteral("    <IdBloco>%1</IdBloco>\n").arg(r.bloco);
    s += QStringLiteral("    <obrigatoriedades>DES</obrigatoriedades>\n");
    s += QStringLiteral("    <campos>%1</campos>\n").arg(camposDaLinha(r) + 1);
    if (!r.chave.isEmpty())
        s += QStringLiteral("    <chave>%1</chave>\n").arg(r.chave.join(QLatin1Char('|')));
    if (!r.quebra.empty()) {
        s += QStringLiteral("    <quebra>\n<regras>\n");
        for (const Regra &g : r.quebra)
            s += xmlRegra(g);
        s += QStringLiteral("</regras>\n    </quebra>\n");
    }
    if (!r.obrigatorios.empty()) {
        s += QStringLiteral("    <registro_obrigatorio>\n<regras>\n");
        for (const Regra &g : r.obrigatorios)
            s += xmlRegra(g);
        s += QStringLiteral("</regras>\n    </registro_obrigatorio>\n");
    }
    s += QStringLiteral("  </registro>\n");
    return s;
}

struct Tabela
{
    int id = 0, tipo = 1, idMae = 0;
    bool temIncremento = true;
    QString apelido, nome;
    QStringList colunas;
    QString campos, registros; // the XML of the fields and records added here
    QString base;              // the hand-written XML, when the table comes from base/
};

QString xmlCampoTabela(int pId, const QString &pRegistro, const QString &pNome, const QString &pApelido, bool pChave)
{
    return QStringLiteral("  <campo id=\"%1\">\n    <registro>%2</registro>\n    <nome>%3</nome>\n"
                          "    <apelido>%4</apelido>\n    <key>%5</key>\n  </campo>\n")
        .arg(pId)
        .arg(pRegistro, pNome, pApelido, pChave ? QStringLiteral("S") : QStringLiteral("N"));
}

QString xmlTabela(const Tabela &t)
{
    if (!t.base.isEmpty()) {
        QString s = t.base;
        if (!t.campos.isEmpty())
            s.insert(s.lastIndexOf(QLatin1String("  </campos>")), t.campos);
        if (!t.registros.isEmpty())
            s.insert(s.lastIndexOf(QLatin1String("  </registros>")), t.registros);
        return s;
    }
    QString s = QStringLiteral("  <tabela id=\"%1\">\n    <nome>%2</nome>\n    <apelido>%3</apelido>\n")
                    .arg(t.id)
                    .arg(t.nome, t.apelido);
    if (t.tipo == 1 || !t.temIncremento)
        s += QStringLiteral("    <key>MOVIMENTO, SEQUENCIAL</key>\n    <temincremento>N</temincremento>\n");
    else
        s += QStringLiteral(
                 "    <key>MOVIMENTO, SEQUENCIAL, %1_INCREMENTO</key>\n    <temincremento>S</temincremento>\n")
                 .arg(t.tipo - 2);
    s += QStringLiteral("    <tipo>%1</tipo>\n").arg(t.tipo);
    if (t.idMae > 0)
        s += QStringLiteral("    <relacionadaId>%1</relacionadaId>\n").arg(t.idMae);
    s += QStringLiteral("  <campos>\n") + t.campos + QStringLiteral("  </campos>\n  <registros>\n") + t.registros;
    s += QStringLiteral("  </registros>\n  </tabela>\n");
    return s;
}

QString cTexto(const QString &pTexto)
{
    return QLatin1Char('"') + pTexto + QLatin1Char('"');
}

// The fields of one CSV line: comma-separated, a field in double quotes may hold commas and "".
QStringList camposCsv(const QString &pLinha)
{
    QStringList out;
    QString atual;
    bool aspas = false;
    for (qsizetype i = 0; i < pLinha.size(); ++i) {
        const QChar c = pLinha.at(i);
        if (aspas) {
            if (c == QLatin1Char('"') && i + 1 < pLinha.size() && pLinha.at(i + 1) == QLatin1Char('"')) {
                atual += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                aspas = false;
            } else {
                atual += c;
            }
        } else if (c == QLatin1Char('"')) {
            aspas = true;
        } else if (c == QLatin1Char(',')) {
            out.append(atual);
            atual.clear();
        } else {
            atual += c;
        }
    }
    out.append(atual);
    return out;
}

// The rows of a code table of tabelas/, without its header line; every row has the header's field count.
std::vector<QStringList> leCsv(const QDir &pPasta, const QString &pNome)
{
    const QString caminho = pPasta.filePath(pNome);
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        falha(QStringLiteral("Não foi possível ler %1.").arg(caminho));
    const QStringList linhas = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    std::vector<QStringList> out;
    qsizetype colunas = -1;
    for (int n = 0; n < linhas.size(); ++n) {
        QString l = linhas[n];
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        if (l.isEmpty())
            continue;
        const QStringList c = camposCsv(l);
        if (colunas < 0) {
            colunas = c.size();
            continue;
        }
        if (c.size() != colunas)
            falha(QStringLiteral("%1, linha %2: %3 campos, o cabeçalho tem %4.").arg(caminho).arg(n + 1).arg(c.size()).arg(colunas));
        out.push_back(c);
    }
    return out;
}

QString linhaTabela(const QString &pTabela, int pId, const QString &pTipo, const QString &pCodigo,
                    const QString &pDescricao, const QString &pComplemento)
{
    return QStringLiteral("   <%1 id=\"%2\" tipo=\"%3\" codigo=\"%4\" descricao=\"%5\" complemento=\"%6\"/>\n")
        .arg(pTabela)
        .arg(pId)
        .arg(pTipo, escapa(pCodigo), escapa(pDescricao), escapa(pComplemento));
}

//! The complement position of the COP column the layout reads (its column 33, after code and description).
constexpr int kColunaCOP = 30;
//! Parts of a CFOP's complement: the 27 document models, the classes of older layouts, the COP and
//! the two parts after it, so that the COP is also the fourth part from the end, where the lookup
//! lists read it.
constexpr int kPartesComplementoCFOP = kColunaCOP + 3;

// The hand-written tabelas.xml with the public code tables of tabelas/ in place of its samples:
// the states, the IBGE municipalities, the CFOPs, the operation classes, the countries and the
// signers' qualifications, each followed by the system's own codes of proprias.csv.
QString tabelasPublicas(QString pXml, const QDir &pPasta)
{
    // Worked on with LF line ends, given back with the file's own.
    const bool crlf = pXml.contains(QLatin1String("\r\n"));
    pXml.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    static const QRegularExpression reLinha(
        QStringLiteral("<(\\w+) id=\"\\d+\" tipo=\"[^\"]*\" codigo=\"([^\"]*)\" descricao=\"[^\"]*\" complemento=\"([^\"]*)\"/>"));
    const auto trecho = [&](const QString &pTabela) {
        const QString abre = QStringLiteral("<tabela_%1>\n").arg(pTabela);
        const QString fecha = QStringLiteral("</tabela_%1>\n").arg(pTabela);
        const qsizetype a = pXml.indexOf(abre);
        const qsizetype b = a < 0 ? -1 : pXml.indexOf(fecha, a);
        return std::pair<qsizetype, qsizetype>{a < 0 ? -1 : a + abre.size(), b};
    };
    const auto troca = [&](const QString &pTabela, const QString &pLinhas) {
        const auto [a, b] = trecho(pTabela);
        if (a < 0 || b < 0) {
            const qsizetype fim = pXml.lastIndexOf(QLatin1String("</tabelas>"));
            if (fim < 0)
                falha(QStringLiteral("tabelas.xml sem </tabelas>."));
            pXml.insert(fim, QStringLiteral("<tabela_%1>\n%2</tabela_%1>\n").arg(pTabela, pLinhas));
            return;
        }
        pXml.replace(a, b - a, pLinhas);
    };
    // The complement of each code the hand-written table has.
    const auto complementos = [&](const QString &pTabela) {
        std::map<QString, QString> out;
        const auto [a, b] = trecho(pTabela);
        if (a < 0 || b < 0)
            return out;
        for (auto it = reLinha.globalMatch(pXml.mid(a, b - a)); it.hasNext();) {
            const auto m = it.next();
            out[m.captured(2)] = m.captured(3);
        }
        return out;
    };
    std::map<QString, std::vector<QStringList>> proprias;
    for (const QStringList &p : leCsv(pPasta, QStringLiteral("proprias.csv")))
        proprias[p[0]].push_back(p);
    const auto acrescenta = [&](const QString &pTabela, const QString &pTipo, QString &pLinhas, int &pId) {
        for (const QStringList &p : proprias[pTabela])
            pLinhas += linhaTabela(pTabela, ++pId, pTipo, p[1], p[2], p[3]);
    };

    QString linhas;
    int id = 0;
    for (const QStringList &u : leCsv(pPasta, QStringLiteral("ufs.csv")))
        linhas += linhaTabela(QStringLiteral("DV_UF"), ++id, QStringLiteral("UF"), u[1], u[2], u[0] + QLatin1Char(';') + u[3]);
    acrescenta(QStringLiteral("DV_UF"), QStringLiteral("UF"), linhas, id);
    troca(QStringLiteral("DV_UF"), linhas);

    linhas.clear();
    id = 0;
    for (const QStringList &m : leCsv(pPasta, QStringLiteral("municipios.csv")))
        linhas += linhaTabela(QStringLiteral("DV_MUNICIPIOS"), ++id, QStringLiteral("M"), m[0], m[1], m[2]);
    acrescenta(QStringLiteral("DV_MUNICIPIOS"), QStringLiteral("M"), linhas, id);
    troca(QStringLiteral("DV_MUNICIPIOS"), linhas);

    // A CFOP keeps the complement it had (its document models and its operation class, COP); a new
    // one takes that of the nearest code below it with the same first digit (the same kind and reach
    // of operation) among those an NF-e may carry, else the nearest above.
    const std::map<QString, QString> antigos = complementos(QStringLiteral("DV_CFOP"));
    if (antigos.empty())
        falha(QStringLiteral("base/tabelas.xml sem a tabela DV_CFOP."));
    const auto comNfe = [](const QString &pComplemento) { return pComplemento.section(QLatin1Char(';'), 1, 1) == QLatin1String("X"); };
    std::map<QString, QString> classesCfop;
    for (const QStringList &c : leCsv(pPasta, QStringLiteral("classes_cfop.csv")))
        classesCfop[c[0]] = c[1].trimmed();
    linhas.clear();
    id = 0;
    for (const QStringList &c : leCsv(pPasta, QStringLiteral("cfop.csv"))) {
        QString complemento;
        if (const auto proprio = antigos.find(c[0]); proprio != antigos.end())
            complemento = proprio->second;
        for (auto it = antigos.upper_bound(c[0]); complemento.isEmpty() && it != antigos.begin();) {
            --it;
            if (it->first.at(0) == c[0].at(0) && comNfe(it->second))
                complemento = it->second;
        }
        for (auto it = antigos.lower_bound(c[0]); complemento.isEmpty() && it != antigos.end(); ++it) {
            if (it->first.at(0) == c[0].at(0) && comNfe(it->second))
                complemento = it->second;
        }
        // An operation abroad with no code of its own reach takes the interstate one of its kind.
        const QChar alcance = c[0].at(0) == QLatin1Char('3') ? QLatin1Char('2') : c[0].at(0) == QLatin1Char('7') ? QLatin1Char('6') : QChar();
        for (auto it = antigos.rbegin(); complemento.isEmpty() && !alcance.isNull() && it != antigos.rend(); ++it) {
            if (it->first.at(0) == alcance && comNfe(it->second))
                complemento = it->second;
        }
        if (complemento.isEmpty())
            falha(QStringLiteral("Nenhum CFOP de base/tabelas.xml que começa com %1 serve a NF-e.").arg(c[0].at(0)));
        QStringList partes = complemento.split(QLatin1Char(';'));
        if (!antigos.count(c[0])) {
            // A new code serves the general documents only (NF and NF-e, and the producer's note on
            // entries): the special models keep the codes the hand-written table gives them.
            const bool entrada = c[0].at(0) < QLatin1Char('5');
            for (int i = 0; i < 27 && i < partes.size(); ++i)
                partes[i] = i < 2 || (i == 2 && entrada) ? QStringLiteral("X") : QStringLiteral("N");
        }
        // The operation class is the one classes_cfop.csv gives the code: the class under which
        // the summary map of operations reads its documents.
        const auto classe = classesCfop.find(c[0]);
        if (classe == classesCfop.end())
            falha(QStringLiteral("O CFOP %1 não tem classe de operação em classes_cfop.csv.").arg(c[0]));
        while (partes.size() < kPartesComplementoCFOP)
            partes << QString();
        partes[kColunaCOP] = classe->second;
        linhas += linhaTabela(QStringLiteral("DV_CFOP"), ++id, QStringLiteral("C"), c[0], c[1], partes.join(QLatin1Char(';')));
    }
    troca(QStringLiteral("DV_CFOP"), linhas);

    // The operation classes: the public ones, then the system's own that the CFOPs name; every
    // class the layout's COP column of a CFOP gives must have its row.
    linhas.clear();
    id = 0;
    QStringList classes;
    // A class's complement carries, after an empty first part, the class's text that the books
    // print in their operation column (the lists' CLASSE, the reference item's column 4).
    for (const QStringList &c : leCsv(pPasta, QStringLiteral("classes_operacao.csv"))) {
        linhas += linhaTabela(QStringLiteral("DV_CLASSE_OPERACAO_PRESTACAO_ICMS"), ++id, QStringLiteral("O"), c[0], c[1],
                              QLatin1Char(';') + c[2]);
        classes << c[0];
    }
    for (const QStringList &p : proprias[QStringLiteral("DV_CLASSE_OPERACAO_PRESTACAO_ICMS")])
        classes << p[1];
    acrescenta(QStringLiteral("DV_CLASSE_OPERACAO_PRESTACAO_ICMS"), QStringLiteral("O"), linhas, id);
    const std::map<QString, QString> cfops = complementos(QStringLiteral("DV_CFOP"));
    for (const auto &[cfop, complemento] : cfops) {
        const QString cop = complemento.section(QLatin1Char(';'), kColunaCOP, kColunaCOP).trimmed();
        if (!cop.isEmpty() && !classes.contains(cop))
            falha(QStringLiteral("O CFOP %1 tem a classe de operação %2, que nenhuma linha de classes_operacao.csv ou "
                                 "proprias.csv descreve.")
                      .arg(cfop, cop));
    }
    troca(QStringLiteral("DV_CLASSE_OPERACAO_PRESTACAO_ICMS"), linhas);

    linhas.clear();
    id = 0;
    for (const QStringList &p : leCsv(pPasta, QStringLiteral("paises.csv")))
        linhas += linhaTabela(QStringLiteral("DV_PAISES"), ++id, QStringLiteral("P"), p[0], p[1], QString());
    troca(QStringLiteral("DV_PAISES"), linhas);

    // The document situations and the item genres of the national digital bookkeeping's tables.
    for (const auto &[tabela, arquivo, tipo] :
         {std::tuple{QStringLiteral("DV_SITUACAO_DOCUMENTO_LANCAMENTO"), QStringLiteral("situacoes_documento.csv"), QStringLiteral("S")},
          std::tuple{QStringLiteral("DV_GENERO_ITEM_MERCADORIA_SERVICO"), QStringLiteral("generos_item.csv"), QStringLiteral("G")}}) {
        linhas.clear();
        id = 0;
        for (const QStringList &g : leCsv(pPasta, arquivo))
            linhas += linhaTabela(tabela, ++id, tipo, g[0], g[1], QString());
        troca(tabela, linhas);
    }

    linhas.clear();
    id = 0;
    for (const QStringList &q : leCsv(pPasta, QStringLiteral("qualificacao_assinantes.csv")))
        linhas += linhaTabela(QStringLiteral("DV_SPED_ECD_QUALIFICACAO_ASSINANTES"), ++id, QStringLiteral("Q"), q[0], q[1], QString());
    troca(QStringLiteral("DV_SPED_ECD_QUALIFICACAO_ASSINANTES"), linhas);
    if (crlf)
        pXml.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return pXml;
}

int executa(const QStringList &pArgs)
{
    if (pArgs.size() != 5)
        falha(QStringLiteral("Uso: gera_leiaute <pasta base> <pasta blocos> <pasta de saída> <arquivo .inc>"));
    const QDir base(pArgs[1]), blocos(pArgs[2]), saida(pArgs[3]);
    if (!QDir().mkpath(saida.absolutePath()))
        falha(QStringLiteral("Não foi possível criar a pasta %1.").arg(saida.absolutePath()));

    const QString baseRegistro = leLatin1(base.filePath(QStringLiteral("registro.xml")));
    const QString baseCampo = leLatin1(base.filePath(QStringLiteral("campo.xml")));
    const QString baseTabela = leLatin1(base.filePath(QStringLiteral("tabela.xml")));
    const auto pedRegistro =
        pedacos(baseRegistro, QStringLiteral("  <registro id=\""), QStringLiteral("  </registro>"), nullptr);
    const auto pedCampo =
        pedacos(baseCampo, QStringLiteral("<idregistro id=\""), QStringLiteral("</idregistro>"), nullptr);
    QStringList ordemTabelas;
    const auto pedTabela =
        pedacos(baseTabela, QStringLiteral("  <tabela id=\""), QStringLiteral("  </tabela>"), &ordemTabelas);

    // The tables of base/, by alias, and the records each one already holds.
    std::vector<Tabela> tabelas;
    QHash<QString, int> porApelido;
    static const QRegularExpression reApelido(QStringLiteral("<apelido>(\\w+)</apelido>"));
    static const QRegularExpression reTipo(QStringLiteral("<tipo>(\\d+)</tipo>"));
    static const QRegularExpression reCampo(
        QStringLiteral("<campo id=\"(\\d+)\">\\s*<registro>\\w+</registro>\\s*<nome>(\\w+)</nome>"));
    for (const QString &id : ordemTabelas) {
        Tabela t;
        t.id = id.toInt();
        t.base = pedTabela.at(id);
        t.apelido = reApelido.match(t.base).captured(1);
        t.tipo = reTipo.match(t.base).captured(1).toInt();
        for (auto it = reCampo.globalMatch(t.base); it.hasNext();) {
            const auto m = it.next();
            t.colunas.append(m.captured(2));
        }
        porApelido.insert(t.apelido, int(tabelas.size()));
        tabelas.push_back(t);
    }

    // The block tables.
    std::vector<Bloco> listaBlocos;
    std::vector<Registro> registros;
    QHash<QString, int> porId;
    static const QRegularExpression reNivel(QStringLiteral("<nivel>(\\d+)</nivel>"));
    static const QRegularExpression reId(QStringLiteral("^[0-9A-Z]{4}$"));
    const QStringList arquivos = blocos.entryList({QStringLiteral("*.tsv")}, QDir::Files, QDir::Name);
    if (arquivos.isEmpty())
        falha(QStringLiteral("Nenhuma tabela de bloco em %1.").arg(blocos.absolutePath()));
    for (const QString &nome : arquivos) {
        const QString caminho = blocos.filePath(nome);
        QFile f(caminho);
        if (!f.open(QIODevice::ReadOnly))
            falha(QStringLiteral("Não foi possível ler %1.").arg(caminho));
        const QStringList linhas = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        QString blocoAtual;
        for (int n = 0; n < linhas.size(); ++n) {
            QString l = linhas[n];
            if (l.endsWith(QLatin1Char('\r')))
                l.chop(1);
            if (l.trimmed().isEmpty() || l.startsWith(QLatin1Char('#')))
                continue;
            const QStringList c = l.split(QLatin1Char('\t'));
            const QString onde = QStringLiteral("%1, linha %2").arg(nome).arg(n + 1);
            const auto col = [&](int i) { return i < c.size() ? c[i].trimmed() : QString(); };
            const QString tipo = col(0);
            if (tipo == QLatin1String("B")) {
                listaBlocos.push_back(Bloco{col(1), col(2), col(3) == QLatin1String("S")});
                blocoAtual = col(1);
            } else if (tipo == QLatin1String("R")) {
                Registro r;
                r.id = col(1);
                if (!reId.match(r.id).hasMatch() || porId.contains(r.id))
                    falha(QStringLiteral("%1: registro %2 inválido ou repetido.").arg(onde, r.id));
                if (blocoAtual.isEmpty())
                    falha(QStringLiteral("%1: registro antes da linha B do bloco.").arg(onde));
                r.bloco = blocoAtual;
                if (col(2) == QLatin1String("base")) {
                    if (!pedRegistro.count(r.id) || !pedCampo.count(r.id))
                        falha(QStringLiteral("%1: o registro %2 não está em base/.").arg(onde, r.id));
                    r.base = true;
                    r.nivel = reNivel.match(pedRegistro.at(r.id)).captured(1).toInt();
                } else {
                    r.pai = col(2);
                    r.ocorrencia = col(3);
                    r.obrigatorio = col(4) == QLatin1String("S");
                    r.apelido = col(5);
                    r.nomeTabela = col(6);
                    if (!col(7).isEmpty())
                        r.chave = col(7).split(QLatin1Char('|'));
                    r.descricao = col(8);
                    r.linhas = col(9);
                    if (!col(10).isEmpty())
                        r.chaveTabela = col(10).split(QLatin1Char('|'));
                    if (r.ocorrencia != QLatin1String("1") && r.ocorrencia != QLatin1String("N"))
                        falha(QStringLiteral("%1: ocorrência %2 inválida.").arg(onde, r.ocorrencia));
                    if (!r.linhas.isEmpty() && r.linhas != QLatin1String("P") && r.linhas != QLatin1String("U"))
                        falha(QStringLiteral("%1: linhas da tabela \"%2\" inválidas (P ou U).").arg(onde, r.linhas));
                    if (!r.linhas.isEmpty() && r.apelido.isEmpty())
                        falha(QStringLiteral("%1: o registro %2 diz as linhas de uma tabela que não tem.").arg(onde, r.id));
                    if (!porId.contains(r.pai))
                        falha(QStringLiteral("%1: o registro-pai %2 de %3 não vem antes dele.").arg(onde, r.pai, r.id));
                    r.nivel = registros[porId.value(r.pai)].nivel + 1;
                }
                porId.insert(r.id, int(registros.size()));
                registros.push_back(r);
            } else if (tipo == QLatin1String("P")) {
                if (registros.empty())
                    falha(QStringLiteral("%1: perfis fora de um registro do bloco.").arg(onde));
                static const QRegularExpression rePerfis(QStringLiteral("^[fghi]+$"));
                if (!rePerfis.match(col(1)).hasMatch() || !registros.back().perfis.isEmpty())
                    falha(QStringLiteral("%1: perfis \"%2\" inválidos ou repetidos (letras f, g, h, i).").arg(onde, col(1)));
                registros.back().perfis = col(1);
            } else if (tipo == QLatin1String("Q") || tipo == QLatin1String("O")) {
                if (registros.empty() || registros.back().base)
                    falha(QStringLiteral("%1: regra fora de um registro do bloco.").arg(onde));
                Registro &r = registros.back();
                if (tipo == QLatin1String("Q")) {
                    r.quebra.push_back(Regra{col(1), col(2), col(3), col(4), QString()});
                } else {
                    if (!reId.match(col(1)).hasMatch())
                        falha(QStringLiteral("%1: registro requerido %2 inválido.").arg(onde, col(1)));
                    r.obrigatorios.push_back(Regra{col(2), col(3), col(4), col(5), col(1)});
                }
            } else if (tipo == QLatin1String("C") || tipo == QLatin1String("A") || tipo == QLatin1String("V") ||
                       tipo == QLatin1String("L") || tipo == QLatin1String("D") || tipo == QLatin1String("G")) {
                if (registros.empty() || registros.back().base)
                    falha(QStringLiteral("%1: campo fora de um registro do bloco.").arg(onde));
                Registro &r = registros.back();
                if (tipo == QLatin1String("C") || tipo == QLatin1String("A")) {
                    Campo campo;
                    campo.daAplicacao = tipo == QLatin1String("A");
                    if (!campo.daAplicacao && !r.campos.empty() && r.campos.back().daAplicacao)
                        falha(QStringLiteral("%1: campo da linha depois de um campo da aplicação em %2.").arg(onde, r.id));
                    campo.nome = col(1);
                    campo.tipo = col(2);
                    bool ok1 = false, ok2 = false;
                    campo.tamanho = col(3).toInt(&ok1);
                    campo.decimais = col(4).toInt(&ok2);
                    campo.obrigatorio = col(5) == QLatin1String("S");
                    campo.valores = col(6);
                    if (campo.valores.startsWith(QLatin1Char('@'))) {
                        campo.tabelaReferencia = campo.valores.mid(1);
                        campo.valores.clear();
                    }
                    campo.descricao = col(7);
                    if (!ok1 || !ok2 ||
                        (campo.tipo != QLatin1String("C") && campo.tipo != QLatin1String("N") &&
                         campo.tipo != QLatin1String("D")))
                        falha(QStringLiteral("%1: campo %2 com tipo ou tamanho inválido.").arg(onde, campo.nome));
                    for (const Campo &outro : r.campos) {
                        if (outro.nome == campo.nome)
                            falha(QStringLiteral("%1: campo %2 repetido em %3.").arg(onde, campo.nome, r.id));
                    }
                    r.campos.push_back(campo);
                } else {
                    Campo *alvo = nullptr;
                    for (Campo &cc : r.campos) {
                        if (cc.nome == col(1))
                            alvo = &cc;
                    }
                    if (!alvo)
                        falha(QStringLiteral("%1: regra de um campo %2 que %3 não tem.").arg(onde, col(1), r.id));
                    if (tipo == QLatin1String("L")) {
                        bool ok = false;
                        alvo->checarRegistro = col(2);
                        alvo->checarPosicao = col(3).toInt(&ok);
                        alvo->checarMensagem = col(4);
                        if (!ok || alvo->checarRegistro.size() != 4)
                            falha(QStringLiteral("%1: lista de %2 com registro ou posição inválidos.").arg(onde, col(1)));
                    } else if (tipo == QLatin1String("D")) {
                        alvo->digito = col(2);
                        alvo->digitoUF = col(3);
                    } else if (tipo == QLatin1String("G")) {
                        alvo->agrupadores.push_back(Agrupador{col(2), col(3), col(4), col(5), col(6)});
                    } else {
                        Regra regra{col(2), col(3), col(4), col(5), QString()};
                        // A rule that can only be judged further on names the line it is about.
                        if (const QString critica = col(6); !critica.isEmpty()) {
                            const qsizetype ponto = critica.indexOf(QLatin1Char('.'));
                            regra.registroCritica = critica.left(ponto);
                            regra.campoCritica = ponto < 0 ? QString() : critica.mid(ponto + 1);
                            if (!reId.match(regra.registroCritica).hasMatch() || regra.campoCritica.isEmpty())
                                falha(QStringLiteral("%1: campo da crítica %2 inválido (REGISTRO.CAMPO).").arg(onde, critica));
                        }
                        alvo->regras.push_back(regra);
                    }
                }
            } else {
                falha(QStringLiteral("%1: linha de tipo \"%2\" desconhecido.").arg(onde, tipo));
            }
        }
    }
    for (const auto &[id, texto] : pedRegistro) {
        (void)texto;
        if (!porId.contains(id))
            falha(QStringLiteral("O registro %1 de base/ não está em nenhuma tabela de bloco.").arg(id));
    }
    for (const Registro &r : registros) {
        for (const QString &k : r.chave + r.chaveTabela) {
            bool achou = false;
            for (const Campo &c : r.campos)
                achou = achou || c.nome == k;
            if (!achou)
                falha(QStringLiteral("A chave de %1 cita o campo %2, que ele não tem.").arg(r.id, k));
        }
    }

    // The database tables of the new records: the alias's table, under the table of the nearest
    // ancestor that has one.
    for (const Registro &r : registros) {
        if (r.base || r.apelido.isEmpty())
            continue;
        int mae = -1;
        for (QString p = r.pai; !p.isEmpty() && porId.contains(p);) {
            const Registro &ancestral = registros[porId.value(p)];
            QString apelido = ancestral.apelido;
            if (ancestral.base) {
                for (const Tabela &t : tabelas) {
                    if (t.base.contains(QStringLiteral("<registro id=\"%1\">").arg(ancestral.id)))
                        apelido = t.apelido;
                }
            }
            if (!apelido.isEmpty() && apelido != r.apelido) {
                mae = porApelido.value(apelido, -1);
                break;
            }
            p = ancestral.pai;
        }
        int indice = porApelido.value(r.apelido, -1);
        if (indice >= 0 && !r.linhas.isEmpty())
            falha(QStringLiteral("O registro %1 diz as linhas da tabela %2, que outro registro já criou.").arg(r.id, r.apelido));
        if (indice < 0) {
            Tabela t;
            t.id = int(tabelas.size()) + 1;
            t.apelido = r.apelido;
            t.nome = r.nomeTabela;
            if ((t.apelido + QLatin1Char('_') + t.nome).size() > 31)
                falha(QStringLiteral("O nome da tabela %1_%2 passa de 31 caracteres.").arg(t.apelido, t.nome));
            if (r.linhas == QLatin1String("U") && mae < 0)
                falha(QStringLiteral("A tabela %1 de %2 tem uma linha por linha da mãe, mas nenhum ancestral tem tabela.")
                          .arg(t.apelido, r.id));
            if (mae >= 0 && r.linhas != QLatin1String("P")) {
                t.idMae = tabelas[std::size_t(mae)].id;
                t.tipo = tabelas[std::size_t(mae)].tipo == 1 ? 3 : tabelas[std::size_t(mae)].tipo + 1;
                t.temIncremento = r.linhas != QLatin1String("U");
            }
            indice = int(tabelas.size());
            porApelido.insert(t.apelido, indice);
            tabelas.push_back(t);
        }
        Tabela &t = tabelas[std::size_t(indice)];
        // A table's field is named by its record and its position in that record (LIN is 1).
        for (std::size_t i = 0; i < r.campos.size(); ++i) {
            const Campo &c = r.campos[i];
            // A field that a record sharing the table already brought keeps its column.
            if (t.colunas.contains(c.nome))
                continue;
            t.colunas.append(c.nome);
            const QStringList &chave = r.chaveTabela.isEmpty() ? r.chave : r.chaveTabela;
            t.campos += xmlCampoTabela(int(i) + 2, r.id, c.nome, t.apelido, chave.contains(c.nome));
        }
        t.registros += QStringLiteral("  <registro id=\"%1\">\n  </registro>\n").arg(r.id);
    }

    // A record's children follow it, before the next record of its level: the layout's order, from
    // which the validator takes which record may follow which, walks the hierarchy in depth. A
    // record of the block tables written after a record that ends its parent's group moves, with
    // its own children, to the end of that group. The tables above keep the block tables' order.
    for (std::size_t i = 0; i < registros.size(); ++i) {
        const Registro &r = registros[i];
        if (r.base || r.pai.isEmpty())
            continue;
        std::size_t p = 0;
        while (p < i && registros[p].id != r.pai)
            ++p;
        if (p == i)
            continue;
        std::size_t fimPai = p + 1; // the end of the parent's group as it stands
        while (fimPai < i && registros[fimPai].nivel > registros[p].nivel)
            ++fimPai;
        if (fimPai == i)
            continue;
        std::size_t fim = i + 1; // the record and its children
        while (fim < registros.size() && registros[fim].nivel > r.nivel)
            ++fim;
        std::rotate(registros.begin() + long(fimPai), registros.begin() + long(i), registros.begin() + long(fim));
        if (std::getenv("GERA_LEIAUTE_ORDEM"))
            std::fprintf(stderr, "%s depois do grupo de %s\n", qPrintable(registros[fimPai].id), qPrintable(registros[p].id));
    }

    // The number of lines read of the record type 9900.LIN_BLC names, spelt out over the layout.
    QString caso = QStringLiteral("CASE(");
    const QString marca = QStringLiteral("{LINHAS_DO_REGISTRO}");
    {
        for (const Registro &r : registros)
            caso += QStringLiteral("9900.LIN_BLC = \"%1\": LINREG(%1), ").arg(r.id);
        caso += QStringLiteral("-1)");
        for (Registro &r : registros) {
            for (Campo &c : r.campos)
                for (Regra &g : c.regras)
                    g.expressao.replace(marca, caso);
            for (Regra &g : r.quebra)
                g.expressao.replace(marca, caso);
        }
    }

    // The XML files.
    QString registroXml = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<registros>\n");
    QString campoXml = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<campos>\n");
    for (const Registro &r : registros) {
        registroXml += r.base ? pedRegistro.at(r.id) : xmlRegistro(r);
        campoXml += r.base ? marcaCamposBase(QString(pedCampo.at(r.id)).replace(marca, escapa(caso)), r.perfis) : xmlCampos(r);
    }
    registroXml += QStringLiteral("</registros>\n");
    campoXml += QStringLiteral("</campos>\n");
    QString tabelaXml = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tabelas>\n");
    for (const Tabela &t : tabelas)
        tabelaXml += xmlTabela(t);
    tabelaXml += QStringLiteral("</tabelas>\n");
    QString blocoXml = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<blocos>\n");
    for (const Bloco &b : listaBlocos) {
        blocoXml += QStringLiteral("  <bloco id=\"%1\">\n    <nome>%1</nome>\n    <descricao>%2</descricao>\n"
                                   "    <IdLayout>LFPD</IdLayout>\n    <obrigatorio>%3</obrigatorio>\n  </bloco>\n")
                        .arg(b.id, escapa(b.descricao), b.obrigatorio ? QStringLiteral("S") : QStringLiteral("N"));
    }
    blocoXml += QStringLiteral("</blocos>\n");

    grava(saida.filePath(QStringLiteral("registro.xml")), latin1(registroXml, QStringLiteral("registro.xml")));
    grava(saida.filePath(QStringLiteral("campo.xml")), latin1(campoXml, QStringLiteral("campo.xml")));
    grava(saida.filePath(QStringLiteral("tabela.xml")), latin1(tabelaXml, QStringLiteral("tabela.xml")));
    grava(saida.filePath(QStringLiteral("bloco.xml")), latin1(blocoXml, QStringLiteral("bloco.xml")));
    for (const QString &copia : base.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        if (copia == QLatin1String("registro.xml") || copia == QLatin1String("campo.xml") ||
            copia == QLatin1String("tabela.xml") || copia == QLatin1String("bloco.xml"))
            continue;
        QFile f(base.filePath(copia));
        if (!f.open(QIODevice::ReadOnly))
            falha(QStringLiteral("Não foi possível ler %1.").arg(copia));
        QByteArray conteudo = f.readAll();
        if (copia == QLatin1String("tabelas.xml"))
            conteudo = latin1(tabelasPublicas(QString::fromLatin1(conteudo), QDir(base.filePath(QStringLiteral("../tabelas")))),
                              copia);
        grava(saida.filePath(copia), conteudo);
    }

    // The records of the tables for the record generator, in file order.
    const QHash<QString, QString> codigoRepresentativo{
        {QStringLiteral("DV_SPED_ECD_QUALIFICACAO_ASSINANTES"), QStringLiteral("900")},
    };
    QString inc =
        QStringLiteral("// Made by tools/gera_leiaute from testdata/layout/blocos: the records that the block\n"
                       "// tables add to the hand-written test layout, in file order.\n");
    QString campos, regs;
    int primeiro = 0;
    for (const Registro &r : registros) {
        if (r.base)
            continue;
        for (const Campo &c : r.campos) {
            if (c.daAplicacao)
                continue;
            // A field checked against a code table: the record generator writes a code of it (the
            // states and municipalities it picks by the field's name).
            QString valores = c.valores;
            if (valores.isEmpty() && !c.tabelaReferencia.isEmpty() && c.tabelaReferencia != QLatin1String("DV_UF") &&
                c.tabelaReferencia != QLatin1String("DV_MUNICIPIOS"))
                valores = QLatin1Char('|') + codigoRepresentativo.value(c.tabelaReferencia) + QLatin1Char('|');
            campos += QStringLiteral("    {%1, '%2', %3, %4, %5, %6},\n")
                          .arg(cTexto(c.nome), c.tipo)
                          .arg(c.tamanho)
                          .arg(c.decimais)
                          .arg(cTexto(valores),
                               r.chave.contains(c.nome) ? QStringLiteral("true") : QStringLiteral("false"));
        }
        regs += QStringLiteral("    {%1, %2, '%3', '%4', %5, %6, %7},\n")
                    .arg(cTexto(r.id), cTexto(r.pai), r.bloco, r.ocorrencia)
                    .arg(r.nivel)
                    .arg(primeiro)
                    .arg(camposDaLinha(r));
        primeiro += camposDaLinha(r);
    }
    // Every record id of the layout, the hand-written ones included, in file order.
    QString ordem;
    for (const Registro &r : registros)
        ordem += QStringLiteral("    %1,\n").arg(cTexto(r.id));
    inc += QStringLiteral("constexpr CampoTabela kCamposTabela[] = {\n") + campos + QStringLiteral("};\n");
    inc += QStringLiteral("constexpr const char *kOrdemRegistros[] = {\n") + ordem + QStringLiteral("};\n");
    inc += QStringLiteral("constexpr RegistroTabela kRegistrosTabela[] = {\n") + regs + QStringLiteral("};\n");
    grava(pArgs[4], latin1(inc, pArgs[4]));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    try {
        return executa(app.arguments());
    } catch (const Falha &f) {
        std::fprintf(stderr, "gera_leiaute: %s\n", f.texto.toLocal8Bit().constData());
        return 1;
    }
}
