// The obligation matrix: the record and block lists of each obligation, built from the layout.

#include "periods/matriz_obrigatoriedade.h"

#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"

namespace tavir {

namespace {

// The strings are literals, so the pointers stay valid for the whole run and nothing has to free
// them.
struct Obrigatoriedade
{
    // Not unique: slots 0 and 4 both hold 'D', which is why the search by letter starts at slot 1.
    char16_t letra;
    const char16_t *descricao;
    const char16_t *sigla;
};

// In enumeration order; ovAll has no letter of its own.
constexpr Obrigatoriedade kTabela[TMatrizObrigatoriedade::kQuantidade] = {
    {u'D', u"", u""},
    {u'A', u"Documentos digitais", u""},
    {u'B', u"Apuração do ISS", u"LA-ISS"},
    {u'C', u"", u""},
    {u'D', u"Apuração do ICMS/IPI", u"LA-ICMS"},
    {u'E', u"Guia de Informação e Apuração ICMS", u"GIAM"},
    {u'F', u"", u""},
    {u'G', u"Operações do ISS no SN", u"SN-ISS"},
    {u'H', u"", u""},
    {u'I', u"Operações do ICMS/IPI no SN", u""},
    {u'J', u"", u""},
    {u'K', u"Lançamentos contábeis", u"CX"},
    {u'L', u"Movimentacao Financeira Mensal", u""},
    {u'M', u"Livro de controle - combustíveis", u"LMC"},
    {u'N', u"Livro de controle - veículos", u"RV"},
    {u'O', u"Livro de controle - gráficas", u"RIDF"},
    {u'P', u"Livro de controle - inventário", u"RI"},
    {u'Q', u"Informações do resultado contábil", u"GIDC"},
    {u'R', u"", u""},
    {u'X', u"", u""},
    {u'S', u"DeSTDA", u"SN DeSTDA"},
};

// The enumeration value is the index into kTabela and into the record and block lists, so a new
// member must be added at the same position in the table.
int indice(TObrigatoriedadeValidacao o)
{
    return int(o);
}

// Guards the array accesses, since an enumeration value made by a cast can lie outside the table.
bool valida(TObrigatoriedadeValidacao o)
{
    return indice(o) >= 0 && indice(o) < TMatrizObrigatoriedade::kQuantidade;
}

} // namespace

// Built on the first call and shared by all callers, so a load or a merge made through one
// reference is seen through the others.
TMatrizObrigatoriedade &TMatrizObrigatoriedade::obtemInstancia()
{
    static TMatrizObrigatoriedade instancia;
    return instancia;
}

// Not fully reversible: slot 0 and out-of-range values both give "D", which converts back to slot
// 4.
QString TMatrizObrigatoriedade::ConverteObrigatoriedadeToString(TObrigatoriedadeValidacao pObrigatoriedade)
{
    if (!valida(pObrigatoriedade))
        return QStringLiteral("D");
    return QString(QChar(kTabela[indice(pObrigatoriedade)].letra));
}

// Case matters and the text must be exactly one character long, so stored values have to be
// trimmed before they come here.
TObrigatoriedadeValidacao TMatrizObrigatoriedade::ConverteStringToObrigatoriedade(const QString &pObrigatoriedade)
{
    if (pObrigatoriedade.size() == 1)
        for (int i = 1; i < kQuantidade; ++i)
            if (pObrigatoriedade.front() == QChar(kTabela[i].letra))
                return TObrigatoriedadeValidacao(i);
    // The fallback is an obligation, not an error: "", "d" and "DS" all end here, so callers that
    // must tell a blank apart have to test for it first.
    return TObrigatoriedadeValidacao::ovICMS;
}

// An empty result can mean an out-of-range value or an obligation without a description in the
// table.
QString TMatrizObrigatoriedade::Descricao(TObrigatoriedadeValidacao pObrigatoriedade)
{
    return valida(pObrigatoriedade) ? QString::fromUtf16(kTabela[indice(pObrigatoriedade)].descricao) : QString();
}

// May be empty where the description is not, as for letter 'A'.
QString TMatrizObrigatoriedade::Sigla(TObrigatoriedadeValidacao pObrigatoriedade)
{
    return valida(pObrigatoriedade) ? QString::fromUtf16(kTabela[indice(pObrigatoriedade)].sigla) : QString();
}

// Reduces the layout to pairs of record id and obligation letters and leaves the list building to
// the overload below.
void TMatrizObrigatoriedade::carregaRegistrosObrigatoriedade(const TContextoZET &pContexto)
{
    std::vector<std::pair<QString, QString>> registros;
    TRegistrosZET &lista = pContexto.Registros();
    registros.reserve(size_t(lista.Count()));
    for (int i = 0; i < lista.Count(); ++i) {
        const TRegistroZET *r = lista.getRegistro(i);
        registros.emplace_back(r->Id(), r->Obrigatoriedades);
    }
    carregaRegistrosObrigatoriedade(registros);
}

// Starts over each time, so earlier merges are lost. For id "G610" with letters "DS", slots 4 and
// 20 each get the record list ",G610," and the block list ",,G,". A letter the table does not know
// is counted under ovICMS.
void TMatrizObrigatoriedade::carregaRegistrosObrigatoriedade(const std::vector<std::pair<QString, QString>> &pRegistros)
{
    // The opening comma matters: lookups accept an id only right after a comma, and without it the
    // first id would never be found.
    m_registros.fill(QStringLiteral(","));
    m_blocos.fill(QStringLiteral(","));
    for (const auto &[id, letras] : pRegistros) {
        for (const QChar letra : letras) {
            const int o = indice(ConverteStringToObrigatoriedade(QString(letra)));
            m_registros[o] += id + QLatin1Char(',');
            // The first character of the id is its block. The test keeps it listed once: after
            // "G610", a "G620" finds ",G" already there.
            const QString bloco = QLatin1Char(',') + id.left(1);
            if (!m_blocos[o].contains(bloco))
                m_blocos[o] += bloco + QLatin1Char(',');
        }
    }
    // Copied before any merge can happen; RegistroValidoSemMerge answers from this copy of the
    // records.
    m_registrosSemMerge = m_registros;
    m_blocosSemMerge = m_blocos;
    // Rises on both loads and merges, the two operations that change the record lists.
    ++m_versaoRegistros;
}

// Works one way: pObr1 gains the records and blocks of pObr2, which is left unchanged. Repeated
// merges lengthen the lists until the next load, but the lookups only ask for presence, so
// duplicates do not alter the answers.
void TMatrizObrigatoriedade::mergeRegistrosObrigatoriedades(TObrigatoriedadeValidacao pObr1, TObrigatoriedadeValidacao pObr2)
{
    if (!valida(pObr1) || !valida(pObr2))
        return;
    const QString registros = m_registros[indice(pObr2)];
    const QString blocos = m_blocos[indice(pObr2)];
    // Joining ",A," and ",B," gives ",A,,,B,"; the empty entries are harmless because empty ids
    // are refused before the search.
    m_registros[indice(pObr1)] += QLatin1Char(',') + registros;
    m_blocos[indice(pObr1)] += QLatin1Char(',') + blocos;
    ++m_versaoRegistros;
}

// Answers from the merged lists. ovAll has no shortcut here, unlike in RegistroValido.
bool TMatrizObrigatoriedade::BlocoValido(TObrigatoriedadeValidacao pObrigatoriedadeValidacao, QChar pBloco) const
{
    if (!valida(pObrigatoriedadeValidacao))
        return false;
    return m_blocos[indice(pObrigatoriedadeValidacao)].contains(QLatin1Char(',') + pBloco);
}

namespace {

// The list holds "," followed by the id (as its text search for ",<id>" finds it), without that
// text being built for every line asked about.
bool listaTem(const QString &pLista, const QString &pRegistro)
{
    // Starts at 1 so that de - 1 is always a valid index. In ",G610,G620,", "G620" is found at 6
    // after a comma and accepted, while "610" at 2 follows a 'G' and is passed over. The character
    // after the match is not looked at, so "G6" also matches.
    for (qsizetype de = pLista.indexOf(pRegistro, 1); de > 0; de = pLista.indexOf(pRegistro, de + 1))
        if (pLista[de - 1] == QLatin1Char(','))
            return true;
    return false;
}

} // namespace

// ovAll is answered first and accepts even an empty id.
bool TMatrizObrigatoriedade::RegistroValido(TObrigatoriedadeValidacao pObrigatoriedadeValidacao, const QString &pRegistro) const
{
    if (pObrigatoriedadeValidacao == TObrigatoriedadeValidacao::ovAll)
        return true;
    // An empty id would match right after the opening comma and count as valid, so it is refused
    // before the search.
    if (!valida(pObrigatoriedadeValidacao) || pRegistro.isEmpty())
        return false;
    return listaTem(m_registros[indice(pObrigatoriedadeValidacao)], pRegistro);
}

// Gives the same answers as RegistroValido until a merge; afterwards it still knows only what the
// layout itself assigned.
bool TMatrizObrigatoriedade::RegistroValidoSemMerge(TObrigatoriedadeValidacao pObrigatoriedadeValidacao,
                                                    const QString &pRegistro) const
{
    if (pObrigatoriedadeValidacao == TObrigatoriedadeValidacao::ovAll)
        return true;
    if (!valida(pObrigatoriedadeValidacao) || pRegistro.isEmpty())
        return false;
    return listaTem(m_registrosSemMerge[indice(pObrigatoriedadeValidacao)], pRegistro);
}

// No letters give an empty set, but an unknown letter adds ovICMS through the conversion's
// fallback.
TObrigatoriedadesValidacao TMatrizObrigatoriedade::documentosDasLetras(const QString &pLetras)
{
    TObrigatoriedadesValidacao s;
    for (const QChar letra : pLetras)
        s.incluir(ConverteStringToObrigatoriedade(QString(letra)));
    return s;
}

// Reads the given layout and not the loaded lists, so it needs no prior load and ignores merges.
// An unknown record gives an empty set.
TObrigatoriedadesValidacao TMatrizObrigatoriedade::obtemDocumentosRegistro(const QString &pRegistro,
                                                                          const TContextoZET &pContexto)
{
    const TRegistroZET *r = pContexto.Registros().getByIdRegistro(pRegistro);
    return r ? documentosDasLetras(r->Obrigatoriedades) : TObrigatoriedadesValidacao();
}

} // namespace tavir
