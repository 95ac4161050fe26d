#include "import/importa_bloco_f.h"

#include "import/controle_transacao.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/params.h"
#include "platform/firebird/fb_error.h"
#include "records/base/campo_classe_zet.h"
#include "records/base/colecao_zet_reg.h"
#include "records/base/fabrica_registros.h"
#include "records/base/registro_declarado.h"
#include "rules/interface_registro.h"

namespace tavir {

namespace {

const QString kMovimento = QStringLiteral("T000_MOVIMENTO");

TRegistroDeclarado &declarado(TZetReg &r) { return static_cast<TRegistroDeclarado &>(r); }

QString idDe(const TZetReg &r)
{
    const auto *d = dynamic_cast<const TRegistroDeclarado *>(&r);
    return d ? d->Classe().Ids.front() : QString();
}

} // namespace

TImportaBlocoF::TImportaBlocoF() = default;

TImportaBlocoF::~TImportaBlocoF() = default;

void TImportaBlocoF::conecta()
{
    TSQLConnection *conexao = Conexao();
    if (!conexao)
        throw EImportacao(QStringLiteral("Conexão com a base de dados não definida para a importação."));
    for (Nivel &n : m_niveis)
        n.insert.setSQLConnection(conexao);
    m_work1.setSQLConnection(conexao);
    m_work2.setSQLConnection(conexao);
}

void TImportaBlocoF::iniciaTransacao()
{
    if (TControleTransacao *t = ControleTransacao()) {
        t->commitTransaction();
        t->startTransaction();
    }
}

void TImportaBlocoF::contaTransacao()
{
    if (TControleTransacao *t = ControleTransacao())
        t->executeTransaction();
}

void TImportaBlocoF::anota(const TZetReg &pObjeto) { m_linhas.insert(&pObjeto, LinhaArquivo()); }

void TImportaBlocoF::falhaObjeto(const TZetReg &pObjeto, const QString &pMotivo)
{
    setLinhaArquivo(m_linhas.value(&pObjeto, LinhaArquivo()));
    FalhaRegistro(idDe(pObjeto), pMotivo);
}

std::unique_ptr<TZetReg> TImportaBlocoF::novo(TZetReg *pPai, TInterfaceRegistro &pInterfaceRegistro)
{
    std::unique_ptr<TZetReg> r;
    try {
        r = TFabricaRegistros::instancia().cria(pPai, pInterfaceRegistro);
    } catch (const TavirError &e) {
        FalhaRegistro(pInterfaceRegistro, e.message());
    }
    if (!r || !dynamic_cast<TRegistroDeclarado *>(r.get()))
        FalhaRegistro(pInterfaceRegistro, QStringLiteral("O registro não tem classe que o guarde."));
    anota(*r);
    return r;
}

TZetReg &TImportaBlocoF::exigePai(TZetReg *pPai, const char *pPaiId, const TInterfaceRegistro &pInterfaceRegistro) const
{
    // A child out of order would hang from nothing, or from a tree already written.
    if (!pPai)
        FalhaRegistro(pInterfaceRegistro, QStringLiteral("O registro não está sob um registro %1 do bloco ainda não gravado.")
                                              .arg(QLatin1String(pPaiId)));
    return *pPai;
}

void TImportaBlocoF::adicionaFilho(TZetReg &pPai, const char16_t *pLista, std::unique_ptr<TZetReg> pFilho,
                                   const TInterfaceRegistro &pInterfaceRegistro)
{
    TColecaoZetReg *lista = declarado(pPai).Lista(pLista);
    if (!lista)
        FalhaRegistro(pInterfaceRegistro, QStringLiteral("O registro pai não tem a lista %1.").arg(QString::fromUtf16(pLista)));
    try {
        lista->Add(pFilho);
    } catch (const TavirError &e) {
        m_linhas.remove(pFilho.get());
        FalhaRegistro(pInterfaceRegistro, e.message());
    }
}

void TImportaBlocoF::TrataRegBlocoF(TInterfaceRegistro &pInterfaceRegistro)
{
    const QString &id = pInterfaceRegistro.IdRegistro();
    if (id == QLatin1String("F001")) {
        iniciaTransacao();
        // Each file's block merges into the identification object lent for that file only.
        FIdentificacao = nullptr;
        m_periodo.clear();
        return;
    }
    if (id == QLatin1String("F020") || id == QLatin1String("F200") || id == QLatin1String("F250")) {
        auto *identificacao = dynamic_cast<TRegistroDeclarado *>(FIdentificacaoPai);
        if (!identificacao || !identificacao->Completo())
            FalhaRegistro(pInterfaceRegistro, QStringLiteral("A identificação do período (registro 0000) não foi lida antes do bloco F."));
        FIdentificacao = identificacao;
        if (!identificacao->AtualizaLinha(pInterfaceRegistro))
            FalhaRegistro(pInterfaceRegistro, QStringLiteral("A identificação do período não recebe este registro."));
        return;
    }
    if (id == QLatin1String("F025")) {
        if (!FlstSolicitacaoImpressao.empty()) {
            PersisteSqlF025();
            contaTransacao();
        }
        FlstSolicitacaoImpressao.push_back(novo(nullptr, pInterfaceRegistro));
        FUltSolicitacaoImpressao = FlstSolicitacaoImpressao.back().get();
        FUltDocumentoSolicitado = nullptr;
        return;
    }
    if (id == QLatin1String("F030")) {
        TZetReg &pai = exigePai(FUltSolicitacaoImpressao, "F025", pInterfaceRegistro);
        auto r = novo(&pai, pInterfaceRegistro);
        TZetReg *feito = r.get();
        adicionaFilho(pai, u"DocumentoSolicitado", std::move(r), pInterfaceRegistro);
        FUltDocumentoSolicitado = feito;
        return;
    }
    if (id == QLatin1String("F035")) {
        TZetReg &pai = exigePai(FUltDocumentoSolicitado, "F030", pInterfaceRegistro);
        adicionaFilho(pai, u"DocumentoLiberado", novo(&pai, pInterfaceRegistro), pInterfaceRegistro);
        return;
    }
    if (id == QLatin1String("F205")) {
        if (!FlstSolicitacaoImpressao.empty()) {
            PersisteSqlF025();
            iniciaTransacao();
        }
        if (!FlstCadastroBomba.empty()) {
            PersisteSqlF205();
            contaTransacao();
        }
        FlstCadastroBomba.push_back(novo(nullptr, pInterfaceRegistro));
        return;
    }
    if (id == QLatin1String("F210")) {
        if (!FlstCadastroBomba.empty()) {
            PersisteSqlF205();
            iniciaTransacao();
        }
        if (!FlstCombustivel.empty()) {
            PersisteSqlF210();
            contaTransacao();
        }
        FlstCombustivel.push_back(novo(nullptr, pInterfaceRegistro));
        FUltCombustivel = FlstCombustivel.back().get();
        FUltCombustivelMovimentacao = nullptr;
        FUltTanqueMovimentacao = nullptr;
        return;
    }
    if (id == QLatin1String("F215")) {
        TZetReg &pai = exigePai(FUltCombustivel, "F210", pInterfaceRegistro);
        auto r = novo(&pai, pInterfaceRegistro);
        TZetReg *feito = r.get();
        adicionaFilho(pai, u"CombustivelMovimentacao", std::move(r), pInterfaceRegistro);
        FUltCombustivelMovimentacao = feito;
        FUltTanqueMovimentacao = nullptr;
        return;
    }
    if (id == QLatin1String("F220")) {
        TZetReg &pai = exigePai(FUltCombustivelMovimentacao, "F215", pInterfaceRegistro);
        auto r = novo(&pai, pInterfaceRegistro);
        TZetReg *feito = r.get();
        adicionaFilho(pai, u"TanqueMovimentacao", std::move(r), pInterfaceRegistro);
        FUltTanqueMovimentacao = feito;
        return;
    }
    if (id == QLatin1String("F225") || id == QLatin1String("F230")) {
        TZetReg &pai = exigePai(FUltTanqueMovimentacao, "F220", pInterfaceRegistro);
        adicionaFilho(pai, id == QLatin1String("F225") ? u"TanqueEntrada" : u"Encerrante", novo(&pai, pInterfaceRegistro),
                      pInterfaceRegistro);
        return;
    }
    if (id == QLatin1String("F255")) {
        if (!FlstCombustivel.empty()) {
            PersisteSqlF210();
            iniciaTransacao();
        }
        if (!FlstVeiculoMovimentacao.empty()) {
            PersisteSqlF255();
            contaTransacao();
        }
        FlstVeiculoMovimentacao.push_back(novo(nullptr, pInterfaceRegistro));
        return;
    }
    if (id == QLatin1String("F990")) {
        if (!FlstSolicitacaoImpressao.empty())
            PersisteSqlF025();
        if (!FlstCadastroBomba.empty())
            PersisteSqlF205();
        if (!FlstCombustivel.empty())
            PersisteSqlF210();
        if (!FlstVeiculoMovimentacao.empty())
            PersisteSqlF255();
        AtualizaIdentificacao();
        if (TControleTransacao *t = ControleTransacao())
            t->commitTransaction();
    }
}

TTabela &TImportaBlocoF::tabelaDe(const TRegistroDeclarado &pObjeto) const
{
    TTabela *t = Contexto() ? Contexto()->Tabelas().getTabelaByName(pObjeto.Classe().Tabela) : nullptr;
    if (!t)
        throw EImportacao(QStringLiteral("A tabela %1 não está no leiaute.").arg(pObjeto.Classe().Tabela));
    return *t;
}

const TParams *TImportaBlocoF::paramsPeriodo(const TTabela &pTabela)
{
    const TTabela *pai = pTabela.Relacionada();
    if (!pai)
        return nullptr;
    if (m_movimentoPeriodo != Movimento()) {
        m_periodo.clear();
        m_movimentoPeriodo = Movimento();
    }
    if (const auto achado = m_periodo.constFind(pai); achado != m_periodo.constEnd())
        return achado->get();
    // The block's top rows hang from the period's own row of their parent table.
    const QStringList &chaves = pai->KeyCompletoSl();
    if (pai->Relacionada() || chaves.isEmpty() || !nomeSQLValido(pai->NomeCompleto()))
        throw EImportacao(QStringLiteral("A tabela %1 não é uma tabela do período.").arg(pai->NomeCompleto()));
    for (const QString &c : chaves) {
        if (!nomeSQLValido(c))
            throw EImportacao(QStringLiteral("Nome inválido para a base de dados: \"%1\".").arg(c));
    }
    TSQLDataSet busca;
    busca.setSQLConnection(Conexao());
    busca.setCommandText(QStringLiteral("SELECT ") + chaves.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                         + pai->NomeCompleto() + QStringLiteral(" WHERE T000_MOVIMENTO = :T000_MOVIMENTO"));
    busca.ParamByName(kMovimento).setAsInteger(Movimento());
    busca.Open();
    if (busca.RecordCount() == 0)
        throw EImportacao(QStringLiteral("O período %1 não tem a linha da tabela %2 de que dependem os registros do bloco F.")
                              .arg(Movimento())
                              .arg(pai->NomeCompleto()));
    busca.First();
    auto params = std::make_shared<TParams>();
    for (const QString &c : chaves)
        params->CreateParam(c, TFieldType::ftInteger).setValue(busca.FieldByName(c).Value());
    busca.Close();
    m_periodo.insert(pai, params);
    return params.get();
}

void TImportaBlocoF::grava(TRegistroDeclarado &pObjeto, int pNivel, bool pPrimeiro, const TParams *pPai)
{
    Nivel &n = m_niveis[std::size_t(pNivel - 1)];
    try {
        TTabela &t = tabelaDe(pObjeto);
        if (pNivel == 1)
            pPai = paramsPeriodo(t);
        n.insert.Close();
        // The statement text is built for the first object of each loop only.
        if (pPrimeiro || !n.params) {
            n.params = pObjeto.ResgataSql(t, n.insert, pPai);
            if (!n.params)
                falhaObjeto(pObjeto, QStringLiteral("A tabela %1 não é gravada por este registro.").arg(t.NomeCompleto()));
        }
        pObjeto.ResgataParametroSql(t, n.insert, Movimento(), *n.params, pPai, &m_work2);
        try {
            n.insert.ExecSQL();
        } catch (const EDatabaseError &e) {
            // A row already stored under the alternate key is updated and its key taken.
            TZetReg::TratamentoRegDuplicado(t, e, e.message(), m_work2, m_work1, *n.params);
        }
    } catch (const EImportacaoRegistro &) {
        throw;
    } catch (const TavirError &e) {
        falhaObjeto(pObjeto, e.message());
    }
}

void TImportaBlocoF::gravaLista(TRegistroDeclarado &pPai, const char16_t *pLista, int pNivel,
                                const std::function<void(TRegistroDeclarado &)> &pDepois)
{
    TColecaoZetReg *lista = pPai.Lista(pLista);
    if (!lista || lista->Count() == 0)
        return;
    const TParams *pai = m_niveis[std::size_t(pNivel - 2)].params.get();
    for (int j = 0; j < lista->Count(); ++j) {
        TRegistroDeclarado &filho = declarado(*lista->getItem(j));
        grava(filho, pNivel, j == 0, pai);
        if (pDepois)
            pDepois(filho);
    }
    m_niveis[std::size_t(pNivel - 1)].params.reset();
}

void TImportaBlocoF::persiste(Lista &pLista, const std::function<void(TRegistroDeclarado &)> &pArvore)
{
    const auto libera = [this, &pLista] {
        pLista.clear();
        for (Nivel &n : m_niveis)
            n.params.reset();
        if (FlstSolicitacaoImpressao.empty() && FlstCadastroBomba.empty() && FlstCombustivel.empty()
            && FlstVeiculoMovimentacao.empty())
            m_linhas.clear();
    };
    try {
        conecta();
        for (std::size_t i = 0; i < pLista.size(); ++i) {
            TRegistroDeclarado &o = declarado(*pLista[i]);
            grava(o, 1, i == 0, nullptr);
            pArvore(o);
        }
    } catch (...) {
        libera();
        throw;
    }
    libera();
}

void TImportaBlocoF::PersisteSqlF025()
{
    FUltSolicitacaoImpressao = nullptr;
    FUltDocumentoSolicitado = nullptr;
    persiste(FlstSolicitacaoImpressao, [this](TRegistroDeclarado &f025) {
        gravaLista(f025, u"DocumentoSolicitado", 2,
                   [this](TRegistroDeclarado &f030) { gravaLista(f030, u"DocumentoLiberado", 3); });
    });
}

void TImportaBlocoF::PersisteSqlF205()
{
    persiste(FlstCadastroBomba, [](TRegistroDeclarado &) {});
}

void TImportaBlocoF::PersisteSqlF210()
{
    FUltCombustivel = nullptr;
    FUltCombustivelMovimentacao = nullptr;
    FUltTanqueMovimentacao = nullptr;
    persiste(FlstCombustivel, [this](TRegistroDeclarado &f210) {
        gravaLista(f210, u"CombustivelMovimentacao", 2, [this](TRegistroDeclarado &f215) {
            gravaLista(f215, u"TanqueMovimentacao", 3, [this](TRegistroDeclarado &f220) {
                // Receipts first, then the nozzle readings, whatever order they were read in.
                gravaLista(f220, u"TanqueEntrada", 4);
                gravaLista(f220, u"Encerrante", 4);
            });
        });
    });
}

void TImportaBlocoF::PersisteSqlF255()
{
    persiste(FlstVeiculoMovimentacao, [](TRegistroDeclarado &) {});
}

void TImportaBlocoF::AtualizaIdentificacao()
{
    auto *identificacao = dynamic_cast<TRegistroDeclarado *>(FIdentificacao);
    if (!identificacao)
        return;
    const QString f990 = QStringLiteral("F990");
    TTabela *tabela = Contexto() ? Contexto()->Tabelas().getTabelaByName(identificacao->Classe().Tabela) : nullptr;
    if (!tabela)
        FalhaRegistro(f990, QStringLiteral("A tabela %1 não está no leiaute.").arg(identificacao->Classe().Tabela));
    // Each column once, with the value of the last map that gives it one (a value, or a default);
    // a column no map gives a value keeps what the row holds.
    TParams valores;
    QStringList colunas;
    try {
        for (const char16_t *id : {u"F020", u"F200", u"F250"}) {
            const TColecaoCampos *mapa = identificacao->InfoCampos(id);
            if (!mapa)
                continue;
            TParams doMapa;
            identificacao->ResgataParametros(doMapa, *tabela, id);
            for (int i = 0; i < mapa->Count(); ++i) {
                const TCampoClasseZet &e = *mapa->getCampo(i);
                if (e.IsNull() && e.textoValorPadrao().isEmpty())
                    continue;
                const TParam *p = doMapa.FindParam(e.NomeCampoDS());
                if (!p)
                    continue;
                if (!nomeSQLValido(e.NomeCampoDS()))
                    FalhaRegistro(f990, QStringLiteral("Nome inválido para a base de dados: \"%1\".").arg(e.NomeCampoDS()));
                TParam *alvo = valores.FindParam(e.NomeCampoDS());
                if (!alvo) {
                    alvo = &valores.CreateParam(e.NomeCampoDS());
                    colunas.append(e.NomeCampoDS());
                }
                alvo->setDataType(p->DataType());
                alvo->setValue(p->Value());
            }
        }
        if (colunas.isEmpty() || !nomeSQLValido(tabela->NomeCompleto()))
            return;
        QStringList atribuicoes;
        for (const QString &c : colunas)
            atribuicoes.append(c + QStringLiteral(" = :") + c);
        conecta();
        // The row of the period being imported, whatever row a dataset stands on.
        m_work2.Close();
        m_work2.setCommandText(QStringLiteral("UPDATE ") + tabela->NomeCompleto() + QStringLiteral(" SET ")
                               + atribuicoes.join(QStringLiteral(", ")) + QStringLiteral(" WHERE T000_MOVIMENTO = :T000_MOVIMENTO"));
        for (const QString &c : colunas) {
            const TParam &p = *valores.FindParam(c);
            TParam &alvo = m_work2.ParamByName(c);
            alvo.setDataType(p.DataType());
            alvo.setValue(p.Value());
        }
        m_work2.ParamByName(kMovimento).setDataType(TFieldType::ftInteger);
        m_work2.ParamByName(kMovimento).setAsInteger(Movimento());
        if (m_work2.ExecSQL() == 0)
            FalhaRegistro(f990, QStringLiteral("O período %1 não tem a linha de identificação em que os indicadores do bloco F "
                                               "são gravados.")
                                    .arg(Movimento()));
    } catch (const EImportacaoRegistro &) {
        throw;
    } catch (const TavirError &e) {
        FalhaRegistro(f990, e.message());
    }
}

} // namespace tavir
