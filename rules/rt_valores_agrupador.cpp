#include "rules/rt_valores_agrupador.h"

#include "platform/errors/errors.h"
#include "platform/format/numbers.h"
#include "platform/text/win1252.h"
#include "rules/rt_contexto.h"
#include "rules/validator_utils.h"

#include <QFile>

#include <atomic>

namespace tavir {

namespace {

TValor valorVazio() { return TValor{QLatin1Char('C'), QString(), 0}; }

// The text of the number is written only when it is read.
TValor valorNumerico(long double n)
{
    TValor v{QLatin1Char('N'), TTextoValor(), n};
    v.ValueS.defineNumero(n, 2);
    return v;
}

TValor valorTexto(const QString &s) { return TValor{QLatin1Char('C'), s, format::strToFloatDef(s, 0)}; }

} // namespace

// --- TrtValoresAgrupador -----------------------------------------------------------------------

TrtValoresAgrupador::TrtValoresAgrupador(TrtListaValoresAgrupador *AOwner, const QString &pNome, TTipoValor pTipo)
    : m_owner(AOwner), m_nome(QStringLiteral("agrp_") + pNome), m_tipo(pTipo),
      m_valores(m_nome, AOwner ? AOwner->memoria() : true, pTipo, AOwner ? AOwner->pasta() : nullptr)
{
}

void TrtValoresAgrupador::add(const QString &pChave, long double pValor) { m_valores.addN(pChave, pValor); }

void TrtValoresAgrupador::addString(const QString &pChave, const QString &pValor) { m_valores.addS(pChave, pValor); }

void TrtValoresAgrupador::Clear() { m_valores.clear(); }

void TrtValoresAgrupador::assign(const TrtValoresAgrupador &Source)
{
    if (&Source != this)
        Clear();
}

void TrtValoresAgrupador::processarOcorrenciasAgrupador(const TrtOnProcessaValorAgrupador &pFuncao)
{
    if (m_iteracoes >= TAbstractTabelaVirtual::kMaxIteracoesAninhadas)
        throw ERangeError(QStringLiteral("O agrupador \"%1\" já está sendo percorrido em %2 níveis.")
                              .arg(m_nome)
                              .arg(TAbstractTabelaVirtual::kMaxIteracoesAninhadas),
                          QStringLiteral("agrupador"));
    ++m_iteracoes;
    struct Sai
    {
        int &n;
        ~Sai() { --n; }
    } sai{m_iteracoes};
    if (m_tipo == tvExtended) {
        m_valores.processaElementoN([&](const QString &chave, long double valor, bool &pare) {
            pFuncao(chave, QString(), valor, pare);
        });
    } else {
        m_valores.processaElementoS(
            [&](const QString &chave, const QString &valor, bool &pare) { pFuncao(chave, valor, -1, pare); });
    }
}

TValor TrtValoresAgrupador::getValor(const QString &pChave)
{
    if (m_tipo == tvExtended) {
        long double soma = 0;
        return m_valores.localizarN(pChave, soma) ? valorNumerico(soma) : valorVazio();
    }
    QString texto;
    m_valores.localizarS(pChave, texto);
    return valorTexto(texto);
}

TValor TrtValoresAgrupador::getValor(const QString &pChave, int pPosicao, int pQtdcaracter)
{
    // A selection is known by a flag of its own, so one whose sums total 0 still reads as 0.
    bool selecionou = false;
    long double total = 0;
    QString texto;
    const qsizetype inicio = std::max(pPosicao - 1, 0);
    processarOcorrenciasAgrupador([&](const QString &chave, const QString &valorS, long double valorN, bool &) {
        if (chave.mid(inicio, pQtdcaracter) != pChave)
            return;
        selecionou = true;
        if (m_tipo == tvExtended)
            total += valorN;
        else
            texto = valorS;
    });
    if (selecionou && m_tipo == tvExtended)
        return valorNumerico(total);
    if (!texto.isEmpty())
        return valorTexto(texto);
    return valorVazio();
}

QString TrtValoresAgrupador::grupoExtremo(const QString &pChave, bool pMaior)
{
    bool achou = false;
    long double melhorN = 0;
    QString melhorS;
    QString resultado;
    processarOcorrenciasAgrupador([&](const QString &chave, const QString &valorS, long double valorN, bool &) {
        if (!chave.startsWith(pChave))
            return;
        bool troca = !achou;
        if (!troca) {
            if (m_tipo == tvExtended)
                troca = pMaior ? valorN >= melhorN : valorN <= melhorN;
            else
                troca = pMaior ? valorS.compare(melhorS) >= 0 : valorS.compare(melhorS) <= 0;
        }
        if (troca) {
            achou = true;
            melhorN = valorN;
            melhorS = valorS;
            resultado = chave.mid(pChave.size(), 100);
        }
    });
    return resultado;
}

QString TrtValoresAgrupador::getGrupoMaior(const QString &pChave) { return grupoExtremo(pChave, true); }

QString TrtValoresAgrupador::getGrupoMenor(const QString &pChave) { return grupoExtremo(pChave, false); }

// --- TrtListaValoresAgrupador ------------------------------------------------------------------

TrtListaValoresAgrupador::TrtListaValoresAgrupador(TrtContexto *AOwner) : m_owner(AOwner) { mudou(); }

void TrtListaValoresAgrupador::mudou()
{
    // One count for every list of the process: a list built where a freed one was is not taken for it.
    static std::atomic<quint64> s_geracoes{0};
    m_geracao = s_geracoes.fetch_add(1, std::memory_order_relaxed) + 1;
}

TrtListaValoresAgrupador::~TrtListaValoresAgrupador() { Clear(); }

bool TrtListaValoresAgrupador::memoria() const { return m_owner ? m_owner->Memoria() : true; }

std::shared_ptr<TPastaTabelasVirtuais> TrtListaValoresAgrupador::pasta() const
{
    return m_owner ? m_owner->Pasta() : nullptr;
}

TrtValoresAgrupador *TrtListaValoresAgrupador::getItem(const QString &pNome) const
{
    const auto it = m_agrupadores.find(pNome);
    return it == m_agrupadores.end() ? nullptr : it->second.get();
}

TrtValoresAgrupador &TrtListaValoresAgrupador::obtem(const QString &pNome, TTipoValor pTipo)
{
    auto it = m_agrupadores.find(pNome);
    if (it == m_agrupadores.end()) {
        it = m_agrupadores.emplace(pNome, std::make_unique<TrtValoresAgrupador>(this, pNome, pTipo)).first;
        mudou();
    }
    return *it->second;
}

void TrtListaValoresAgrupador::addValor(const QString &pNome, const QString &pChave, long double pValor)
{
    obtem(pNome, tvExtended).add(pChave, pValor);
}

void TrtListaValoresAgrupador::addValorString(const QString &pNome, const QString &pChave, const QString &pValor)
{
    obtem(pNome, tvString).addString(pChave, pValor);
}

void TrtListaValoresAgrupador::Clear()
{
    m_agrupadores.clear();
    mudou();
}

void TrtListaValoresAgrupador::assign(const TrtListaValoresAgrupador &Source)
{
    if (&Source == this)
        return;
    Clear();
    for (const auto &[nome, agrupador] : Source.m_agrupadores)
        obtem(nome, agrupador->Tipo());
}

// --- TRefAgrupador ------------------------------------------------------------------------------

bool TRefAgrupador::valida(const TrtListaValoresAgrupador &pLista, const QString &pNome) const
{
    return m_lista == &pLista && m_geracao == pLista.m_geracao && m_nome.constData() == pNome.constData() &&
           m_nome.size() == pNome.size();
}

void TRefAgrupador::guarda(const TrtListaValoresAgrupador &pLista, const QString &pNome,
                           TrtValoresAgrupador *pAgrupador)
{
    m_lista = &pLista;
    m_geracao = pLista.m_geracao;
    m_nome = pNome;
    m_agrupador = pAgrupador;
}

TrtValoresAgrupador *TRefAgrupador::procura(const TrtListaValoresAgrupador &pLista, const QString &pNome)
{
    if (!valida(pLista, pNome))
        guarda(pLista, pNome, pLista.getItem(pNome));
    return m_agrupador;
}

TrtValoresAgrupador &TRefAgrupador::obtem(TrtListaValoresAgrupador &pLista, const QString &pNome, TTipoValor pTipo)
{
    if (!valida(pLista, pNome) || !m_agrupador) {
        TrtValoresAgrupador &a = pLista.obtem(pNome, pTipo);
        guarda(pLista, pNome, &a);
    }
    return *m_agrupador;
}

void TrtListaValoresAgrupador::imprimeAgrupadores(const QString &pFileName)
{
    QString texto;
    for (const auto &[nome, agrupador] : m_agrupadores) {
        texto += QStringLiteral("Agrupador: ") + nome + QStringLiteral("\r\n");
        const bool numerico = agrupador->Tipo() == tvExtended;
        agrupador->processarOcorrenciasAgrupador(
            [&](const QString &chave, const QString &valorS, long double valorN, bool &) {
                texto += QStringLiteral("           ") + chave + QLatin1Char('=') +
                         (numerico ? floatParaTextoDecimal(0, 2, valorN) : valorS) + QStringLiteral("\r\n");
            });
    }
    QFile arquivo(pFileName);
    if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate) || arquivo.write(text::toWin1252(texto)) < 0)
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(pFileName, arquivo.errorString()));
}

} // namespace tavir
