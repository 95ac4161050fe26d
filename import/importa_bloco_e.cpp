#include "import/importa_bloco_e.h"

#include "import/controle_transacao.h"
#include "import/valores_cadastro.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/params.h"
#include "platform/firebird/fb_error.h"
#include "records/base/colecao_zet_reg.h"
#include "records/base/fabrica_registros.h"
#include "records/base/registro_declarado.h"
#include "rules/interface_registro.h"

namespace tavir {

namespace {

// The number of a record id of the block ("E310" gives 310), -1 for another id.
int numeroRegistro(const QString &id)
{
    if (id.size() != 4 || id[0] != QLatin1Char('E'))
        return -1;
    int n = 0;
    for (int i = 1; i < 4; ++i) {
        const char16_t c = id[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + int(c - u'0');
    }
    return n;
}

// The column of the table's alias and a field name, or -1 when its statement has none.
int posicaoColuna(const TExtTabelaImp &e, const char *campo)
{
    return e.IndiceParametro(e.Tabela().Apelido + QLatin1Char('_') + QLatin1String(campo));
}

} // namespace

TImportaBlocoE::TImportaBlocoE() = default;

TImportaBlocoE::~TImportaBlocoE()
{
    esqueceICMS();
    esqueceIPI();
    FLstICMSPeriodoApuracao.clear();
    FLstIPIPeriodoApuracao.clear();
    // The lookups belong to block 0.
    LstBinariaObservacoes = nullptr;
    LstBinariaCodParticipantes = nullptr;
}

TControleTransacao &TImportaBlocoE::transacao() const
{
    if (!ControleTransacao())
        throw EImportacao(QStringLiteral("A importação do bloco E não tem controle de transação."));
    return *ControleTransacao();
}

TTabela &TImportaBlocoE::tabela(const char16_t *pNome) const
{
    TTabela *t = Contexto() ? Contexto()->Tabelas().getTabelaByName(QString::fromUtf16(pNome)) : nullptr;
    if (!t)
        throw EImportacao(QStringLiteral("O leiaute não tem a tabela %1.").arg(QString::fromUtf16(pNome)));
    return *t;
}

void TImportaBlocoE::esqueceICMS() noexcept
{
    FUltDocICMSPeriodoApuracao = nullptr;
    FUltICMSApuracao = nullptr;
}

void TImportaBlocoE::esqueceIPI() noexcept
{
    FUltDocIPIPeriodoApuracao = nullptr;
    FultIPIApuracao = nullptr;
}

void TImportaBlocoE::PreparaTabelasImportacao(TInterfaceRegistro &pInterfaceRegistro)
{
    TImportaBlocoGenerico::PreparaTabelasImportacao(pInterfaceRegistro);
    if (ExecutandoAdicionar) {
        TTabelas &tabelas = pInterfaceRegistro.ContextoValidacao()->Tabelas();
        const std::pair<const char *, TProcessaRegistroImportacao> callbacks[] = {
            {"LANCNF", [this](TTabela &t, TInterfaceRegistro &ir) { AdicionaLancNF(t, ir); }},
            {"LANCNFVC", [this](TTabela &t, TInterfaceRegistro &ir) { AdicionaLancNFVC(t, ir); }},
            {"LANCCFREDUCAOZ", [this](TTabela &t, TInterfaceRegistro &ir) { AdicionaLancCFReducaoZ(t, ir); }},
            {"LANCNFFORNECIMENTO", [this](TTabela &t, TInterfaceRegistro &ir) { AdicionaLancNFFornecimento(t, ir); }},
            {"LANCSERVTRANSP", [this](TTabela &t, TInterfaceRegistro &ir) { AdicionaLancServTransp(t, ir); }},
            {"LANCBILHETE", [this](TTabela &t, TInterfaceRegistro &ir) { AdicionaLancBilhete(t, ir); }},
        };
        for (const auto &[nome, callback] : callbacks) {
            TTabela *t = tabelas.getTabelaByName(QString::fromLatin1(nome));
            if (!t)
                continue;
            TExtTabelaImp &e = Entrada(*t);
            MontaSqlInsercao(*t, e, true, nullptr);
            e.EvPrRe = callback;
        }
    }
    m_correntes.prepara(ListaTabelas());
}

void TImportaBlocoE::TrataRegBlocoE(TInterfaceRegistro &pInterfaceRegistro)
{
    const int numero = numeroRegistro(pInterfaceRegistro.IdRegistro());
    if (numero < 0)
        return;
    try {
        trata(pInterfaceRegistro, numero);
    } catch (const EImportacaoRegistro &) {
        throw;
    } catch (const EDatabaseError &e) {
        FalhaRegistro(pInterfaceRegistro, e.message());
    }
}

void TImportaBlocoE::trata(TInterfaceRegistro &pInterfaceRegistro, int pNumero)
{
    TInterfaceRegistro &ir = pInterfaceRegistro;
    switch (pNumero) {
    case 1:
        PreparaTabelasImportacao(ir);
        transacao().commitTransaction();
        transacao().startTransaction();
        return;
    case 20:
    case 50:
    case 60:
    case 80:
    case 100:
    case 120:
    case 140:
        transacao().executeTransaction();
        entrada(ir, true);
        return;
    case 25:
    case 55:
    case 65:
    case 85:
    case 105: entrada(ir, false); return;
    case 300:
        if (!FLstICMSPeriodoApuracao.empty()) {
            PersisteSqlE300();
            transacao().executeTransaction();
        }
        FUltDocICMSPeriodoApuracao = &periodo(ir, FLstICMSPeriodoApuracao);
        FUltICMSApuracao = nullptr;
        return;
    case 305: filho(ir, FUltDocICMSPeriodoApuracao, "E300", u"MapasResumo"); return;
    case 310: filho(ir, FUltDocICMSPeriodoApuracao, "E300", u"ValoresCFOP"); return;
    case 330: filho(ir, FUltDocICMSPeriodoApuracao, "E300", u"ValoresEntradaSaida"); return;
    case 340: FUltICMSApuracao = &filho(ir, FUltDocICMSPeriodoApuracao, "E300", u"Apuracoes"); return;
    case 350: filho(ir, FUltICMSApuracao, "E340", u"ICMSAjusteApuracao"); return;
    case 360: filho(ir, FUltICMSApuracao, "E340", u"ICMSObrigacaoRecolher"); return;
    case 500:
        if (!ExecutandoCalculosAutomaticos && !FLstICMSPeriodoApuracao.empty()) {
            PersisteSqlE300();
            transacao().commitTransaction();
            transacao().startTransaction();
        }
        // The ICMS children come before E500: one after it has no current period.
        esqueceICMS();
        if (!FLstIPIPeriodoApuracao.empty()) {
            PersisteSqlE500();
            transacao().executeTransaction();
        }
        FUltDocIPIPeriodoApuracao = &periodo(ir, FLstIPIPeriodoApuracao);
        FultIPIApuracao = nullptr;
        return;
    case 520: filho(ir, FUltDocIPIPeriodoApuracao, "E500", u"ValoresCFOP"); return;
    case 525: filho(ir, FUltDocIPIPeriodoApuracao, "E500", u"TotalEntradasSaidas"); return;
    case 540: FultIPIApuracao = &filho(ir, FUltDocIPIPeriodoApuracao, "E500", u"Apuracoes"); return;
    case 550: filho(ir, FultIPIApuracao, "E540", u"IPIApuracaoAjuste"); return;
    case 560: filho(ir, FultIPIApuracao, "E540", u"IPIObrigacoesRecolher"); return;
    case 990:
        if (!FLstICMSPeriodoApuracao.empty())
            PersisteSqlE300();
        if (!FLstIPIPeriodoApuracao.empty())
            PersisteSqlE500();
        transacao().commitTransaction();
        return;
    default: return;
    }
}

void TImportaBlocoE::entrada(TInterfaceRegistro &pInterfaceRegistro, bool pCabecalho)
{
    const int pos = TLinhasCorrentes::posicao(pInterfaceRegistro);
    if (pos < 0)
        return;
    const int pai = m_correntes.pai(pos);
    if (!pCabecalho && pai >= 0 && !m_correntes.corrente(pai)) {
        const TRegistroZET *registroPai = ListaTabelas().getItem(pai).Tabela().getRegistro(0);
        FalhaRegistro(pInterfaceRegistro, QStringLiteral("falta antes dele o registro %1 a que ele pertence.")
                                              .arg(registroPai ? registroPai->Id() : ListaTabelas().getItem(pai).Tabela().Nome));
    }
    ProcessaRegistro(pInterfaceRegistro);
    m_correntes.preenchida(pos);
}

TRegistroDeclarado &TImportaBlocoE::periodo(TInterfaceRegistro &pInterfaceRegistro, TListaPendente &pLista)
{
    std::unique_ptr<TZetReg> objeto = getClasseZet(nullptr, pInterfaceRegistro);
    auto *declarado = dynamic_cast<TRegistroDeclarado *>(objeto.get());
    if (!declarado || !declarado->Completo())
        FalhaRegistro(pInterfaceRegistro, QStringLiteral("o registro não tem classe de registro."));
    declarado->setNumLinha(int(LinhaArquivo()));
    pLista.push_back(std::move(objeto));
    return *declarado;
}

TRegistroDeclarado &TImportaBlocoE::filho(TInterfaceRegistro &pInterfaceRegistro, TRegistroDeclarado *pPai,
                                          const char *pIdPai, const char16_t *pLista)
{
    if (!pPai)
        FalhaRegistro(pInterfaceRegistro,
                      QStringLiteral("falta antes dele o registro %1 a que ele pertence.").arg(QLatin1String(pIdPai)));
    std::unique_ptr<TZetReg> objeto = getClasseZet(pPai, pInterfaceRegistro);
    auto *declarado = dynamic_cast<TRegistroDeclarado *>(objeto.get());
    if (!declarado || !declarado->Completo())
        FalhaRegistro(pInterfaceRegistro, QStringLiteral("o registro não tem classe de registro."));
    declarado->setNumLinha(int(LinhaArquivo()));
    TColecaoZetReg *lista = pPai->Lista(pLista);
    if (!lista) {
        pPai->setLista(pLista, std::make_unique<TColecaoZetReg>());
        lista = pPai->Lista(pLista);
    }
    try {
        lista->Add(objeto);
    } catch (const EOperacaoInvalida &e) {
        FalhaRegistro(pInterfaceRegistro, e.message());
    }
    return *declarado;
}

void TImportaBlocoE::PersisteSqlE300()
{
    static const std::vector<TNivel> niveis{
        {u"MapasResumo", u"ICMSMAPARESUMO", {}},
        {u"ValoresCFOP", u"ICMSVALORCFOP", {}},
        {u"ValoresEntradaSaida", u"ICMSVALORENTRADASAIDA", {}},
        {u"Apuracoes",
         u"ICMSAPURACAO",
         {{u"ICMSAjusteApuracao", u"ICMSAJUSTEAPURACAO", {}}, {u"ICMSObrigacaoRecolher", u"ICMSOBRIGACAORECOLHER", {}}}},
    };
    // The objects go with their tree, written or not.
    esqueceICMS();
    persiste(FLstICMSPeriodoApuracao, u"ICMSPERIODOAPURACAO", niveis);
}

void TImportaBlocoE::PersisteSqlE500()
{
    static const std::vector<TNivel> niveis{
        {u"ValoresCFOP", u"IPIVALORCFOP", {}},
        {u"TotalEntradasSaidas", u"IPITOTALENTRADASAIDA", {}},
        {u"Apuracoes",
         u"IPIAPURACAO",
         {{u"IPIApuracaoAjuste", u"IPIAPURACAOAJUSTE", {}}, {u"IPIObrigacoesRecolher", u"IPIOBRIGACOESRECOLHER", {}}}},
    };
    esqueceIPI();
    persiste(FLstIPIPeriodoApuracao, u"IPIPERIODOAPURACAO", niveis);
}

void TImportaBlocoE::PersisteUltRegistros()
{
    if (!FLstICMSPeriodoApuracao.empty())
        PersisteSqlE300();
    if (!FLstIPIPeriodoApuracao.empty())
        PersisteSqlE500();
}

void TImportaBlocoE::persiste(TListaPendente &pLista, const char16_t *pTabela, const std::vector<TNivel> &pNiveis)
{
    if (pLista.empty())
        return;
    TSQLConnection *conexao = Conexao();
    try {
        if (!conexao)
            throw EImportacao(QStringLiteral("Conexão com a base de dados não definida para a importação."));
        for (TSQLDataSet *ds : {&m_nivel[0], &m_nivel[1], &m_nivel[2], &m_work1, &m_work2})
            if (ds->SQLConnection() != conexao)
                ds->setSQLConnection(conexao);
        TTabela &t = tabela(pTabela);
        std::unique_ptr<TParams> params;
        for (std::size_t i = 0; i < pLista.size(); ++i) {
            const auto &objeto = static_cast<const TRegistroDeclarado &>(*pLista[i]);
            // The text of a level is built for the first object of its loop; the others only
            // bind their values.
            if (i == 0 && !(params = objeto.ResgataSql(t, m_nivel[0], nullptr)))
                throw EImportacao(QStringLiteral("A tabela %1 não se grava pela classe %2.")
                                      .arg(t.NomeCompleto(), objeto.Classe().Nome));
            objeto.ResgataParametroSql(t, m_nivel[0], Movimento(), *params, nullptr, &m_work2);
            gravaLinha(objeto, t, m_nivel[0], *params);
            persisteFilhos(objeto, *params, pNiveis, 1);
        }
    } catch (const EDatabaseError &e) {
        const qint64 linha = m_gravando ? m_gravando->NumLinha() : LinhaArquivo();
        const QString id = m_gravando && !m_gravando->Classe().Ids.isEmpty() ? m_gravando->Classe().Ids.front() : QString();
        m_gravando = nullptr;
        pLista.clear();
        throw EImportacaoRegistro(linha, id, e.message());
    } catch (...) {
        m_gravando = nullptr;
        pLista.clear();
        throw;
    }
    m_gravando = nullptr;
    pLista.clear();
}

void TImportaBlocoE::persisteFilhos(const TRegistroDeclarado &pPai, const TParams &pParamsPai,
                                    const std::vector<TNivel> &pNiveis, std::size_t pProfundidade)
{
    TSQLDataSet &nivel = m_nivel[pProfundidade];
    for (const TNivel &n : pNiveis) {
        const TColecaoZetReg *lista = pPai.Lista(n.lista);
        if (!lista || lista->Count() == 0)
            continue;
        TTabela &t = tabela(n.tabela);
        std::unique_ptr<TParams> params;
        // In the list's key order, not the file's.
        for (int j = 0; j < lista->Count(); ++j) {
            const auto &objeto = static_cast<const TRegistroDeclarado &>(*lista->getItem(j));
            if (j == 0 && !(params = objeto.ResgataSql(t, nivel, &pParamsPai)))
                throw EImportacao(QStringLiteral("A tabela %1 não se grava pela classe %2.")
                                      .arg(t.NomeCompleto(), objeto.Classe().Nome));
            objeto.ResgataParametroSql(t, nivel, Movimento(), *params, &pParamsPai, &m_work2);
            gravaLinha(objeto, t, nivel, *params);
            if (!n.filhos.empty())
                persisteFilhos(objeto, *params, n.filhos, pProfundidade + 1);
        }
    }
}

void TImportaBlocoE::gravaLinha(const TRegistroDeclarado &pObjeto, TTabela &pTabela, TSQLDataSet &pNivel, TParams &pParams)
{
    m_gravando = &pObjeto;
    try {
        pNivel.ExecSQL();
    } catch (const EDatabaseError &e) {
        // A row stored already is updated instead, and its children attach to it.
        TZetReg::TratamentoRegDuplicado(pTabela, e, e.message(), m_work2, m_work1, pParams);
    }
}

void TImportaBlocoE::adicionaLancamento(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro, const char *pParticipante)
{
    TExtTabelaImp &e = Entrada(pTabela);
    PreencheParametrosTabela(pTabela, pInterfaceRegistro, nullptr, e);
    if (LstBinariaObservacoes) {
        const int pos = posicaoColuna(e, "COD_INF_OBS");
        const QString codigo = pos >= 0 ? e.Valor(pos).toText() : QString();
        if (!codigo.isEmpty())
            e.setValor(pos, FbValue(LstBinariaObservacoes->getValor(codigo)));
    }
    if (pParticipante && LstBinariaCodParticipantes) {
        const int pos = posicaoColuna(e, pParticipante);
        if (pos >= 0) {
            const QString codigo = LstBinariaCodParticipantes->getValor(e.Valor(pos).toText());
            if (!codigo.trimmed().isEmpty())
                e.setValor(pos, FbValue(codigo));
        }
    }
    // A stored entry keeps its key, which its partial values then take.
    ExecutaTabela(pTabela);
}

void TImportaBlocoE::AdicionaLancNF(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    adicionaLancamento(pTabela, pInterfaceRegistro, "COD_PART");
}

void TImportaBlocoE::AdicionaLancNFVC(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    adicionaLancamento(pTabela, pInterfaceRegistro, nullptr);
}

void TImportaBlocoE::AdicionaLancCFReducaoZ(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    adicionaLancamento(pTabela, pInterfaceRegistro, nullptr);
}

void TImportaBlocoE::AdicionaLancNFFornecimento(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    adicionaLancamento(pTabela, pInterfaceRegistro, "COD_PART");
}

void TImportaBlocoE::AdicionaLancServTransp(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    adicionaLancamento(pTabela, pInterfaceRegistro, "COD_PART");
}

void TImportaBlocoE::AdicionaLancBilhete(TTabela &pTabela, TInterfaceRegistro &pInterfaceRegistro)
{
    adicionaLancamento(pTabela, pInterfaceRegistro, nullptr);
}

} // namespace tavir
