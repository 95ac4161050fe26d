/*
 * Turns the table descriptions of a loaded layout into plain lists of columns and keys, and can
 * also change those descriptions to match what the database holds. layoutTables walks the tables
 * through one Conversor, which builds each column list from control columns, inherited parent
 * keys, fields and extra columns, then derives the alternate key from it. Both that path and
 * aplicaColunasDoBanco take their exceptions from the one list in colunasDoBanco, so a change
 * there reaches the schema and the descriptions alike. tabelasDocumentosCarregados works on the
 * result of layoutTables, copying two of its tables under new names before layoutSchema turns them
 * into schema tables.
 */
#include "database/layout_tables.h"

#include "platform/firebird/fb_error.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"

#include <QHash>
#include <QSet>

#include <deque>
#include <memory>

namespace tavir {

namespace {

// A column of a table as its description would list it once its control columns were attached:
// the field's name and key flag, the column's name and what the database needs of it.
struct Coluna
{
    // The name without its alias ("MOVIMENTO"), which is what the physical key test and the
    // comparison with a parent's keys work on.
    QString nome;
    bool chave = false;
    LayoutColumn coluna;
};

// The key flag is set on each column made here, so a child table can inherit it through the
// parent's list.
Coluna controle(const QString &apelido, const QString &nome)
{
    return Coluna{nome, true, LayoutColumn{apelido + QLatin1Char('_') + nome, QLatin1Char('N'), 13, 0, true}};
}

const QString kRegistroBanco = QStringLiteral("BANCO");

// A tipo of 0 becomes a null QChar, the mark that colunaAtual and aplicaColunasDoBanco test to
// tell "only make it required" from a real change of column.
ColunaDoBanco coluna(const char *tabela, const char *campo, const char *nome, char tipo, int tamanho, int decimais,
                     bool obrigatoria)
{
    return ColunaDoBanco{QString::fromLatin1(tabela), QString::fromLatin1(campo),
                         LayoutColumn{QString::fromLatin1(nome), tipo ? QChar::fromLatin1(tipo) : QChar(), tamanho, decimais,
                                      false, obrigatoria}};
}

// The rule of the table for a column of it: the one of the field it stores, or of its name.
const ColunaDoBanco *regraDaColuna(const QString &tabela, const QString &campo, const QString &nome)
{
    // Matching by column name as well finds the rule once aplicaColunasDoBanco has renamed the
    // field: EQP_CNPJ of T405 is found by its field name before, and by T405_COD_PART after. Rules
    // with an empty campo are passed over here, since colunas appends those columns itself. The
    // pointer stays valid because the list is a static that is not changed.
    for (const ColunaDoBanco &c : colunasDoBanco()) {
        if (c.tabela == tabela && !c.campo.isEmpty() && (c.campo == campo || c.coluna.name == nome))
            return &c;
    }
    return nullptr;
}

// The column of a field as the database holds it.
LayoutColumn colunaAtual(const QString &tabela, const QString &campo, LayoutColumn doCampo)
{
    const ColunaDoBanco *regra = regraDaColuna(tabela, campo, doCampo.name);
    if (!regra)
        return doCampo;
    // Without a type the rule can only add the requirement: T407_VOL_FECH keeps the type and size
    // of its field and becomes NOT NULL.
    if (regra->coluna.type.isNull()) {
        doCampo.notNull = doCampo.notNull || regra->coluna.notNull;
        return doCampo;
    }
    // With a type the rule replaces name, type, size, decimals and requirement together; only the
    // control flag still comes from the field.
    LayoutColumn c = regra->coluna;
    c.control = doCampo.control;
    return c;
}

// The tank register and the nozzles of each pump, which no record of the layout fills.
std::vector<LayoutTable> tabelasDoPosto()
{
    // Text columns made here are required, as the last value sets notNull; the key columns of the
    // next helper set only the control flag.
    const auto texto = [](const char *nome, int tamanho) {
        return LayoutColumn{QString::fromLatin1(nome), QLatin1Char('C'), tamanho, 0, false, true};
    };
    const auto chave = [](const char *nome) { return LayoutColumn{QString::fromLatin1(nome), QLatin1Char('N'), 13, 0, true}; };
    LayoutTable tanque;
    tanque.name = QStringLiteral("T412_CADASTROTANQUE");
    tanque.alias = QStringLiteral("T412");
    tanque.columns = {chave("T000_MOVIMENTO"), chave("T001_SEQUENCIAL"), texto("T412_TANQUE", 6), texto("T412_COD_ITEM", 28),
                      LayoutColumn{QStringLiteral("T412_CAPACIDADE"), QLatin1Char('N'), 13, 3, false, true}};
    tanque.key = QStringList{QStringLiteral("T000_MOVIMENTO"), QStringLiteral("T001_SEQUENCIAL")};
    tanque.alternateKey = QStringList{QStringLiteral("T000_MOVIMENTO"), QStringLiteral("T412_TANQUE"), QStringLiteral("T412_COD_ITEM")};
    LayoutTable bico;
    bico.name = QStringLiteral("T413_BICOBOMBA");
    bico.alias = QStringLiteral("T413");
    bico.parent = QStringLiteral("T405_CADASTROBOMBA");
    // The period and row columns carry the same names as in the parent T405, and the increment
    // tells apart the nozzles of one pump. The names have to agree with those that Conversor
    // generates for control columns.
    bico.columns = {chave("T000_MOVIMENTO"), chave("T001_SEQUENCIAL"), chave("T002_1_INCREMENTO"), texto("T413_BICO", 6),
                    texto("T413_COD_ITEM", 28), texto("T413_TANQUE", 6)};
    bico.key = QStringList{QStringLiteral("T000_MOVIMENTO"), QStringLiteral("T001_SEQUENCIAL"), QStringLiteral("T002_1_INCREMENTO")};
    bico.alternateKey = QStringList{QStringLiteral("T000_MOVIMENTO"), QStringLiteral("T001_SEQUENCIAL"), QStringLiteral("T413_BICO"),
                                    QStringLiteral("T413_COD_ITEM"), QStringLiteral("T413_TANQUE")};
    return {tanque, bico};
}

// Builds the column list of a table on first request and keeps it by the table's address, so the
// tables must stay alive and unchanged while a converter is in use. Lists are returned by
// reference, and chaveAlternativa holds one for a table while it asks for the parent's.
class Conversor
{
public:
    const std::vector<Coluna> &colunas(const TTabela &t)
    {
        const auto achado = m_colunas.constFind(&t);
        if (achado != m_colunas.constEnd())
            return m_lista[std::size_t(*achado)];
        // A parent chain that comes back to a table has no columns to give.
        if (m_emCurso.contains(&t))
            throw EDatabaseError(QStringLiteral("As tabelas do leiaute formam um ciclo na tabela %1.").arg(t.NomeCompleto()),
                                 QStringLiteral("tabelas do leiaute"));
        // Marked before the parent is visited, so that a recursive call for the same table meets
        // the mark and throws instead of recursing without end.
        m_emCurso.insert(&t);
        std::vector<Coluna> out;
        const QString nomeTabela = t.NomeCompleto().toUpper();
        // The first column of a name wins and later ones are dropped. A field that repeats a
        // control column therefore neither doubles it nor moves it from its place at the front.
        const auto anexa = [&out](const Coluna &c) {
            for (const Coluna &j : out) {
                if (j.coluna.name == c.coluna.name)
                    return;
            }
            out.push_back(c);
        };
        // The control columns in the order the description attaches them.
        if (t.Tipo == 1) {
            anexa(controle(QStringLiteral("T000"), QStringLiteral("MOVIMENTO")));
            anexa(controle(QStringLiteral("T001"), QStringLiteral("SEQUENCIAL")));
        }
        if (const TTabela *pai = t.Relacionada()) {
            // The recursion finishes the parent's list first. As that list already holds what the
            // parent inherited, the physical keys of all levels above arrive in order, from the
            // top down.
            for (const Coluna &c : colunas(*pai)) {
                if (c.chave && TTabela::campoEhChaveFisica(c.nome))
                    anexa(c);
            }
        }
        // The number follows the level: a table of Tipo 3 gets T002_1_INCREMENTO and one of Tipo 4
        // gets T002_2_INCREMENTO, so a child's own increment does not clash with the one it
        // inherits.
        if (t.TemIncremento)
            anexa(controle(QStringLiteral("T002"), QString::number(t.Tipo - 2) + QStringLiteral("_INCREMENTO")));
        for (int i = 0; i < t.Count(); ++i) {
            const TCampoZET *campo = t.getCampo(i);
            const QString apelido = campo->Apelido.trimmed().isEmpty() ? t.Apelido : campo->Apelido;
            // A field counts as control when it is a key with a physical key name, or when its
            // record id is "CTRL".
            const bool fisica = campo->Key && TTabela::campoEhChaveFisica(campo->Nome());
            anexa(Coluna{campo->Nome(), campo->Key,
                         colunaAtual(nomeTabela, campo->Nome(),
                                     LayoutColumn{apelido + QLatin1Char('_') + campo->Nome(), campo->Tipo, campo->Tamanho,
                                                  campo->Decimal, fisica || campo->IdRegistro() == QLatin1String("CTRL")})});
        }
        // Columns that no field supplies come last and outside the key. The name loses its alias
        // at the first underscore: T407_VOL_DISP_TANQUE gives VOL_DISP_TANQUE.
        for (const ColunaDoBanco &c : colunasDoBanco()) {
            if (c.tabela == nomeTabela && c.campo.isEmpty())
                anexa(Coluna{c.coluna.name.section(QLatin1Char('_'), 1), false, c.coluna});
        }
        m_emCurso.remove(&t);
        // The index is taken after the list is stored, so size minus one points at this table's
        // list; parents visited on the way have already stored theirs.
        m_lista.push_back(std::move(out));
        m_colunas.insert(&t, int(m_lista.size()) - 1);
        return m_lista.back();
    }

    // The alternate key as the table description derives it: the key fields other than the row
    // numbers, none for a table whose rows occur once, the parent's key fields for a deeper table
    // of repeated rows; empty when only physical key fields were chosen.
    QStringList chaveAlternativa(const TTabela &t)
    {
        const TRegistroZET *primeiro = t.getRegistro(0);
        const TTabela *pai = t.Relacionada();
        QStringList out;
        bool todasFisicas = true;
        for (const Coluna &c : colunas(t)) {
            if (!c.chave)
                continue;
            // Row numbers say nothing about the content of a row, so they start out excluded. In a
            // top-level table with the keys MOVIMENTO, SEQUENCIAL and COD, this leaves MOVIMENTO
            // and COD.
            bool entra = c.nome != QLatin1String("SEQUENCIAL") && !c.nome.endsWith(QLatin1String("INCREMENTO"));
            if (primeiro && primeiro->Ocorrencia() == QLatin1Char('1'))
                entra = false;
            // Below level 2, repeated rows are distinct only within their parent row, so the
            // parent's keys come back in, row numbers included. At Tipo 4, SEQUENCIAL and
            // 1_INCREMENTO enter again, while the table's own 2_INCREMENTO stays out because the
            // parent lacks it.
            if (t.Tipo > 2 && primeiro && primeiro->Ocorrencia() == QLatin1Char('N') && pai) {
                for (const Coluna &p : colunas(*pai)) {
                    if (p.chave && p.nome == c.nome)
                        entra = true;
                }
            }
            if (!entra)
                continue;
            out.append(c.coluna.name);
            todasFisicas = todasFisicas && TTabela::campoEhChaveFisica(c.nome);
        }
        // The flag starts as true, so a table from which no column was chosen also ends here with
        // an empty list.
        return todasFisicas ? QStringList() : out;
    }

private:
    QHash<const TTabela *, int> m_colunas;
    QSet<const TTabela *> m_emCurso;
    // Lists stay where they are while later ones are added.
    std::deque<std::vector<Coluna>> m_lista;
};

} // namespace

// Tables come out in layout order, with the station tables at the end. One converter serves the
// whole loop, so a parent's columns are worked out once however many children it has.
std::vector<LayoutTable> layoutTables(const TTabelas &tabelas)
{
    Conversor conversor;
    std::vector<LayoutTable> out;
    for (int i = 0; i < tabelas.Count(); ++i) {
        const TTabela &t = *tabelas.getItem(i);
        LayoutTable d;
        d.name = t.NomeCompleto();
        d.alias = t.Apelido;
        if (const TTabela *pai = t.Relacionada())
            d.parent = pai->NomeCompleto();
        for (const Coluna &c : conversor.colunas(t)) {
            d.columns.push_back(c.coluna);
            // Both tests are needed: a business key field has the key flag but belongs to the
            // alternate key, not to the primary one.
            if (c.chave && TTabela::campoEhChaveFisica(c.nome))
                d.key.append(c.coluna.name);
        }
        d.alternateKey = conversor.chaveAlternativa(t);
        out.push_back(std::move(d));
    }
    // Only the stored name is upper-cased, so the name asked for must already be in upper case.
    // The list is captured by reference and the search sees tables added meanwhile.
    const auto tem = [&out](const QString &nome) {
        for (const LayoutTable &t : out) {
            if (t.name.toUpper() == nome)
                return true;
        }
        return false;
    };
    // T413 names the pump table as its parent, so the two station tables are added only when that
    // table is present. One that the layout already describes is left as it is.
    if (tem(QStringLiteral("T405_CADASTROBOMBA"))) {
        for (LayoutTable &t : tabelasDoPosto()) {
            if (!tem(t.name))
                out.push_back(std::move(t));
        }
    }
    return out;
}

// A source table that is absent is simply passed over, so the result may hold fewer than two
// tables. Parent and alternate key are not copied, which leaves the copies without a foreign key
// or unique index.
std::vector<SchemaTable> tabelasDocumentosCarregados(const std::vector<LayoutTable> &tabelas)
{
    std::vector<LayoutTable> out;
    const struct
    {
        const char *origem, *nome, *apelido;
    } pares[] = {{"T110_PARTICIPANTE", "TA02_PARTICIPANTE_PRUMO", "TA02"}, {"T115_NATUREZAOPERACAO", "TA03_NATUREZAOPERACAO_PRUMO", "TA03"}};
    for (const auto &par : pares) {
        for (const LayoutTable &t : tabelas) {
            if (t.name.toUpper() != QLatin1String(par.origem))
                continue;
            LayoutTable d;
            d.name = QLatin1String(par.nome);
            d.alias = QLatin1String(par.apelido);
            const QString prefixo = t.alias.toUpper() + QLatin1Char('_');
            for (LayoutColumn c : t.columns) {
                // Cutting one character less than the prefix keeps the underscore: for
                // T110_COD_PART the prefix has 5 characters, mid(4) gives _COD_PART, and the new
                // name is TA02_COD_PART. Columns under T000 and T001 do not match and keep their
                // names, which is why the key can be copied unchanged below.
                if (c.name.toUpper().startsWith(prefixo))
                    c.name = d.alias + c.name.mid(prefixo.size() - 1);
                if (!t.key.contains(c.name))
                    c.notNull = false;
                d.columns.push_back(std::move(c));
            }
            d.key = t.key;
            out.push_back(std::move(d));
        }
    }
    std::vector<SchemaTable> esquema = layoutSchema(out);
    // layoutSchema names the key after the alias, and TA02 is also the alias of
    // TA02_GIEFSTDASTTOTALUF, so PK_TA02 could meet an existing constraint. The full table name
    // keeps them apart.
    for (SchemaTable &t : esquema)
        t.primaryKeyName = QStringLiteral("PK_") + t.name;
    return esquema;
}

// Built on the first call and kept, so pointers to its entries remain valid. Table names must be
// written in upper case here, because they are compared with upper-cased names.
const std::vector<ColunaDoBanco> &colunasDoBanco()
{
    // The fuel-station tables as the schema upgrade left them, and the columns the program itself
    // keeps: the declared ST total per state and the hand-change mark of the incentive calculations.
    static const std::vector<ColunaDoBanco> colunas{
        coluna("T405_CADASTROBOMBA", "EQP_CNPJ", "T405_COD_PART", 'C', 28, 0, false),
        coluna("T405_CADASTROBOMBA", "EQP_FAB", "T405_EQP_FAB", 0, 0, 0, true),
        coluna("T406_COMBUSTIVEL", "COD_INF_OBS", "T406_VAZIO1", 'C', 256, 0, false),
        coluna("T407_TANQUEMOVIMENTACAO", "VOL_FECH", "T407_VOL_FECH", 0, 0, 0, true),
        coluna("T407_TANQUEMOVIMENTACAO", "", "T407_VOL_DISP_TANQUE", 'N', 13, 3, true),
        coluna("T407_TANQUEMOVIMENTACAO", "", "T407_ESTQ_FIN_TANQUE", 'N', 13, 3, true),
        coluna("T408_ENCERRANTE", "", "T408_VOL_BICO", 'N', 13, 3, true),
        coluna("T410_COMBUSTIVELMOVIMENTACAO", "DT_MOV", "T410_DT_MOV", 0, 0, 0, true),
        coluna("T410_COMBUSTIVELMOVIMENTACAO", "VL_UNIT", "T410_VL_UNIT", 0, 0, 0, true),
        coluna("T410_COMBUSTIVELMOVIMENTACAO", "", "T410_VOL_DISP_TOT", 'N', 13, 3, true),
        coluna("T410_COMBUSTIVELMOVIMENTACAO", "", "T410_VL_ACUM_MES", 'N', 13, 2, true),
        coluna("T410_COMBUSTIVELMOVIMENTACAO", "", "T410_COD_INF_OBS", 'C', 9, 0, false),
        coluna("T411_TANQUEENTRADA", "CNPJ", "T411_COD_PART", 'C', 28, 0, true),
        coluna("T411_TANQUEENTRADA", "UF", "T411_VAZIO1", 'C', 256, 0, false),
        coluna("T411_TANQUEENTRADA", "IE", "T411_VAZIO2", 'C', 256, 0, false),
        coluna("T411_TANQUEENTRADA", "DT_DOC", "T411_DT_EMIS", 'D', 8, 0, false),
        coluna("TA02_GIEFSTDASTTOTALUF", "", "TA02_VL_TOT_ST_DEC", 'N', 18, 2, false),
        coluna("T819_QAFAPURACAOCALDRIMINDCP", "", "T819_IND_ALT", 'C', 1, 0, false),
        coluna("T820_QAFAPURACAOCALDRIMIMPCP", "", "T820_IND_ALT", 'C', 1, 0, false),
        coluna("T821_QAFAPURACAOCALDRIMIMPDECP", "", "T821_IND_ALT", 'C', 1, 0, false),
        coluna("T822_QAFAPURACAOCALDRIMIMPFA", "", "T822_IND_ALT", 'C', 1, 0, false),
    };
    return colunas;
}

void aplicaColunasDoBanco(const TTabelas &tabelas)
{
    for (int i = 0; i < tabelas.Count(); ++i) {
        TTabela &t = *tabelas.getItem(i);
        const QString nomeTabela = t.NomeCompleto().toUpper();
        for (const ColunaDoBanco &c : colunasDoBanco()) {
            // A rule without a type changes neither name nor type, so there is no field to
            // replace; layoutTables applies its requirement to the schema.
            if (c.tabela != nomeTabela || c.coluna.type.isNull())
                continue;
            // Splits at the first underscore only: T407_VOL_DISP_TANQUE gives the alias T407 and
            // the name VOL_DISP_TANQUE.
            const QString nome = c.coluna.name.section(QLatin1Char('_'), 1);
            const QString apelido = c.coluna.name.section(QLatin1Char('_'), 0, 0);
            if (c.campo.isEmpty()) {
                // Finds the column added by an earlier run, which keeps a second run from
                // appending it twice.
                if (t.getCampoByName(c.coluna.name))
                    continue;
                auto novo = std::make_unique<TCampoZET>(t.Owner() ? &t.Owner()->ContextoZET()->Campos() : nullptr,
                                                        kRegistroBanco, 0, nome, nome, nome, QString(), QString(), QString(),
                                                        c.coluna.notNull, c.coluna.type, c.coluna.size, c.coluna.decimals, 0,
                                                        QString());
                novo->Apelido = apelido;
                novo->DaAplicacao = true;
                t.addCampo(novo.release(), true);
                continue;
            }
            // Searches under the field's old name, such as T405_EQP_CNPJ. After a replacement the
            // field is called T405_COD_PART, so a later run gets a negative index and leaves it
            // alone.
            const int indice = t.getIndexCampoByName(apelido + QLatin1Char('_') + c.campo);
            if (indice < 0)
                continue;
            const TCampoZET &velho = *t.getCampo(indice);
            if (velho.IdRegistro() == QLatin1String("CTRL"))
                continue;
            // The new field takes record, id, descriptions and key flag from the old one. All of
            // that must be read before substituiCampo, since velho refers to the very field that
            // gives up its place.
            auto novo = std::make_unique<TCampoZET>(velho.Owner(), velho.IdRegistro(), velho.Id(), velho.Descricao,
                                                    velho.DescricaoResumida, nome, QString(), QString(), QString(),
                                                    velho.Obrigatorio || c.coluna.notNull, c.coluna.type, c.coluna.size,
                                                    c.coluna.decimals, 0, QString());
            novo->Apelido = apelido;
            novo->Key = velho.Key;
            t.substituiCampo(indice, std::move(novo));
        }
    }
}

} // namespace tavir
