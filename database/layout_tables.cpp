#include "database/layout_tables.h"

#include "platform/firebird/fb_error.h"
#include "layout/campo_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"

#include <QHash>
#include <QSet>

#include <deque>

namespace tavir {

namespace {

// A column of a table as its description would list it once its control columns were attached:
// the field's name and key flag, the column's name and what the database needs of it.
struct Coluna
{
    QString nome;
    bool chave = false;
    LayoutColumn coluna;
};

Coluna controle(const QString &apelido, const QString &nome)
{
    return Coluna{nome, true, LayoutColumn{apelido + QLatin1Char('_') + nome, QLatin1Char('N'), 13, 0, true}};
}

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
        m_emCurso.insert(&t);
        std::vector<Coluna> out;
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
            for (const Coluna &c : colunas(*pai)) {
                if (c.chave && TTabela::campoEhChaveFisica(c.nome))
                    anexa(c);
            }
        }
        if (t.TemIncremento)
            anexa(controle(QStringLiteral("T002"), QString::number(t.Tipo - 2) + QStringLiteral("_INCREMENTO")));
        for (int i = 0; i < t.Count(); ++i) {
            const TCampoZET *campo = t.getCampo(i);
            const QString apelido = campo->Apelido.trimmed().isEmpty() ? t.Apelido : campo->Apelido;
            const bool fisica = campo->Key && TTabela::campoEhChaveFisica(campo->Nome());
            anexa(Coluna{campo->Nome(), campo->Key,
                         LayoutColumn{apelido + QLatin1Char('_') + campo->Nome(), campo->Tipo, campo->Tamanho, campo->Decimal,
                                      fisica || campo->IdRegistro() == QLatin1String("CTRL")}});
        }
        m_emCurso.remove(&t);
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
            bool entra = c.nome != QLatin1String("SEQUENCIAL") && !c.nome.endsWith(QLatin1String("INCREMENTO"));
            if (primeiro && primeiro->Ocorrencia() == QLatin1Char('1'))
                entra = false;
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
        return todasFisicas ? QStringList() : out;
    }

private:
    QHash<const TTabela *, int> m_colunas;
    QSet<const TTabela *> m_emCurso;
    // Lists stay where they are while later ones are added.
    std::deque<std::vector<Coluna>> m_lista;
};

} // namespace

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
            if (c.chave && TTabela::campoEhChaveFisica(c.nome))
                d.key.append(c.coluna.name);
        }
        d.alternateKey = conversor.chaveAlternativa(t);
        out.push_back(std::move(d));
    }
    return out;
}

} // namespace tavir
