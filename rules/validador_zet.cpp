#include "rules/validador_zet.h"
#include "platform/errors/errors.h"

#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/criticas_contexto.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/layout_error.h"
#include "layout/matriz_ordem_zet.h"
#include "layout/registro_zet.h"
#include "platform/paths/app_paths.h"
#include "rules/criticas_zet.h"
#include "rules/exp_fz_funcoes.h"
#include "rules/exp_fzs.h"
#include "rules/file_csv.h"
#include "rules/file_csv_contexto.h"
#include "rules/interface_registro.h"
#include "rules/lista_registros_obrigatorios.h"
#include "rules/modo_arredondamento.h"
#include "rules/releitura_linha.h"
#include "rules/rt_contexto.h"
#include "rules/tabela_virtual.h"
#include "rules/validador_zet_p.h"
#include "rules/validator_utils.h"
#include "util/file_routines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace tavir {

namespace {

// Field positions a validator's reader accepts (so 34 fields a line).
constexpr int kMaxCamposLeitor = 35;
// Files from this size on keep the run's tables in files.
constexpr quint64 kTamanhoValidacaoEmMemoria = 1000000000;
// Most critiques a run records, also when the context asks for none or for more.
constexpr int kMaxQtdErrPadrao = 100000;
// Least time between two progress reports.
constexpr qint64 kIntervaloJanelaMs = 1000;

const QString &textoNull()
{
    static const QString t = QStringLiteral("null");
    return t;
}

QString nomeArquivo(const QString &pCaminho) { return QFileInfo(pCaminho).fileName(); }

// Clears the in-loop flag on every way out of a loop.
struct FimLaco
{
    bool &emLaco;
    ~FimLaco() { emLaco = false; }
};

// For the loop's length, the field references of each record's list that read a field of that
// record take the text of a field other than 'C' only when a rule reads it (fTextoAdiado): the
// record's fields keep their texts from its line until its next one, whose first field clears the
// list's values, and break rules, run before the next line's fields are stored, read them too.
// So do all the field references of the grouping functions' lists: a feed clears its list's values
// before it returns, while every field it reads still holds its line's text.
class TextosAdiados
{
public:
    explicit TextosAdiados(TContextoZET &pContexto)
    {
        TRegistrosZET &regs = pContexto.Registros();
        TCamposZET &campos = pContexto.Campos();
        for (int r = 0; r < regs.Count(); ++r) {
            TRegistroZET *reg = regs.getRegistro(r);
            adia(reg->ExpressionFzs(), campos, &reg->Id());
            for (int c = 0; c < reg->Count(); ++c) {
                const TFuncaoCampoZET *f = reg->getCampoZET(c)->Funcao();
                const TFuncaoAgrupadores *ags = f ? f->Agrupadores() : nullptr;
                for (int i = 0; ags && i < ags->Count(); ++i)
                    adia(ags->getItem(i)->ExpressionFzs(), campos, nullptr);
            }
        }
    }
    ~TextosAdiados()
    {
        for (TExpFz_Fator_RegCmp *no : m_nos)
            no->fTextoAdiado = false;
    }
    TextosAdiados(const TextosAdiados &) = delete;
    TextosAdiados &operator=(const TextosAdiados &) = delete;

private:
    // The field references of the list, those of fields of record pIdRegistro when one is given.
    void adia(TExpFzs &pLista, TCamposZET &pCampos, const QString *pIdRegistro)
    {
        for (int i = 0; i < pLista.Count(); ++i) {
            TExpFz *no = pLista.getItem(i);
            if (no->codigo() != 24)
                continue;
            auto *ref = static_cast<TExpFz_Fator_RegCmp *>(no);
            if (ref->fCmp_Ind < 0 || ref->fCmp_Ind >= pCampos.Count())
                continue;
            if (pIdRegistro && pCampos.getCampoZET(ref->fCmp_Ind)->IdRegistro() != *pIdRegistro)
                continue;
            ref->fTextoAdiado = true;
            m_nos.push_back(ref);
        }
    }

    std::vector<TExpFz_Fator_RegCmp *> m_nos;
};

} // namespace

namespace internal {

EscopoChamador::EscopoChamador(const TValidadorZET &v)
{
    if (v.m_emLaco)
        m_escopo.emplace(v.m_modoChamador);
}

} // namespace internal

// What a run looks up on every line, built once per run: the run-time field of each position of
// each record type, the allowed record pairs, and which record types are on the stack.
struct TValidadorZET::IndiceRegistro
{
    int n = 0;
    std::vector<std::vector<TrtCampo *>> campos; // [Ordem][position]
    std::vector<std::vector<TCampoZET *>> camposZET; // [Ordem][index], the record's fields in order
    // What a break of the record type clears besides the sums its run-time twin noted: the
    // run-time fields of its fields that the twin does not note or whose lists go, in order, and
    // the accumulators of its fields' grouping functions that are cleared at a break of their own
    // record, in the order the fields and functions come.
    std::vector<std::vector<TrtCampo *>> camposQuebra;                    // [Ordem]
    std::vector<std::vector<const TFuncaoAgrupador *>> agrupadoresQuebra; // [Ordem]
    std::vector<bool> ordem;                     // [(previous Ordem + 1) * n + current Ordem]; row 0 is "null"
    std::vector<bool> fimPermitido;              // the record type may end the file
    std::vector<char> naPilha;
    std::vector<const TRegistroZET *> registros; // [Ordem]
    std::vector<int> primeiroComId;              // [Ordem] indexOfId of the record type's id

    //! The run-time field at pPosicao of record type pRegistro, or nullptr.
    TrtCampo *campo(const TRegistroZET *pRegistro, int pPosicao) const
    {
        const int o = pRegistro->Ordem();
        if (o < 0 || o >= n || pPosicao < 0)
            return nullptr;
        const std::vector<TrtCampo *> &v = campos[o];
        return pPosicao < static_cast<int>(v.size()) ? v[pPosicao] : nullptr;
    }
    //! pA and pB, both of the layout, have different ids: the layout's search of their ids ends at
    //! different record types. False when that does not tell (the ids then have to be compared).
    bool idsDiferentes(const TRegistroZET *pA, const TRegistroZET *pB) const
    {
        const int a = indiceDoId(pA), b = indiceDoId(pB);
        return a >= 0 && b >= 0 && a != b;
    }
    //! indexOfId of the id of pRegistro, a record type of the layout, as found when the run
    //! started; -1 when it was not.
    int indiceDoId(const TRegistroZET *pRegistro) const
    {
        const int o = pRegistro->Ordem();
        return o >= 0 && o < n && registros[o] == pRegistro ? primeiroComId[o] : -1;
    }

    void constroi(TContextoZET &ctx)
    {
        TRegistrosZET &regs = ctx.Registros();
        n = regs.Count();
        campos.assign(n, {});
        camposZET.assign(n, {});
        camposQuebra.assign(n, {});
        agrupadoresQuebra.assign(n, {});
        for (int i = 0; i < n; ++i) {
            TRegistroZET *r = regs.getRegistro(i);
            std::vector<TrtCampo *> &v = campos[i];
            camposZET[i].reserve(static_cast<size_t>(r->Count()));
            camposQuebra[i].reserve(static_cast<size_t>(r->Count()));
            for (int c = 0; c < r->Count(); ++c) {
                TCampoZET *campo = r->getCampoZET(c);
                camposZET[i].push_back(campo);
                // The record's own twin empties the sums it notes; the rest is cleared field by field.
                if (TrtCampo *rt = campo->RefCampoRunTime;
                    rt && (!rt->notaSomasEm(r->RefRegistroRunTime) || rt->DescartaListaNaQuebra()))
                    camposQuebra[i].push_back(rt);
                // As TrtContexto::limparValoresAgrupadorQuebraRegistro picks them.
                const TFuncaoCampoZET *f = campo->Funcao();
                if (const TFuncaoAgrupadores *ags = f ? f->Agrupadores() : nullptr)
                    for (int a = 0; a < ags->Count(); ++a) {
                        const TFuncaoAgrupador *g = ags->getItem(a);
                        if (g->LimpaNaQuebra && g->IdRegistroDaQuebra.isEmpty())
                            agrupadoresQuebra[i].push_back(g);
                    }
                const int pos = campo->Id();
                if (pos < 0 || pos > 4096)
                    continue;
                if (pos >= static_cast<int>(v.size()))
                    v.resize(pos + 1, nullptr);
                if (!v[pos])
                    v[pos] = campo->RefCampoRunTime;
            }
        }
        // Each allowed pair "previous@@current" of the layout's list marks the record types of
        // those ids (row 0 is "null"); a pair ending in "CTRL" or "null" lets the previous one end
        // the file. Every way of cutting the text at "@@" counts, as the pair's text is all the
        // layout compares.
        QHash<QString, std::vector<int>> porId;
        for (int i = 0; i < n; ++i)
            porId[regs.getRegistro(i)->Id()].push_back(i);
        static const std::vector<int> nenhum;
        auto indices = [&](const QString &pId) -> const std::vector<int> & {
            const auto it = porId.constFind(pId);
            return it == porId.constEnd() ? nenhum : *it;
        };
        ordem.assign(static_cast<size_t>(n + 1) * n, false);
        fimPermitido.assign(n, false);
        QString anterior, atual; // reused from pair to pair
        ctx.MatrizOrdemRegistros().LogMatriz([&](const QString &pPar) {
            for (qsizetype k = pPar.indexOf(u"@@"); k >= 0; k = pPar.indexOf(u"@@", k + 1)) {
                anterior.resize(0);
                anterior.append(QStringView(pPar).left(k));
                atual.resize(0);
                atual.append(QStringView(pPar).mid(k + 2));
                const std::vector<int> &linhas = indices(anterior);
                const std::vector<int> &colunas = indices(atual);
                for (int b : colunas) {
                    if (anterior == textoNull())
                        ordem[static_cast<size_t>(b)] = true;
                    for (int a : linhas)
                        ordem[static_cast<size_t>(a + 1) * n + b] = true;
                }
                if (atual == QLatin1String("CTRL") || atual == textoNull())
                    for (int a : linhas)
                        fimPermitido[static_cast<size_t>(a)] = true;
            }
        });
        naPilha.assign(n, 0);
        registros.assign(n, nullptr);
        primeiroComId.assign(n, -1);
        for (int i = 0; i < n; ++i) {
            registros[i] = regs.getRegistro(i);
            primeiroComId[i] = regs.indexOfId(registros[i]->Id());
        }
    }
};

// The record file of a run, read again when a key has the hash part of an earlier one: the key of
// the earlier line is built from that line's fields exactly as the validator builds the current
// line's key (maiusculasEm of chaveRegistro), for the record types whose key fields all take their
// values straight from the line.
struct TValidadorZET::ReleituraChaves final : TChavesConfirmadas::Confirmacao
{
    QString arquivo;
    QChar separador;
    // A reader that serves no events between its blocks (the run's reader does that).
    struct Leitor final : TFileTextCSV
    {
        using TFileTextCSV::TFileTextCSV;

    protected:
        void pontoAcompanhamento() override {}
    };
    std::unique_ptr<Leitor> leitor; // opened at the first confirmation
    std::vector<char> releivel;           // [Ordem]
    const TRegistroZET *registro = nullptr; // the record type of the key being confirmed
    QString chave, maiuscula;

    ReleituraChaves(const QString &pArquivo, QChar pSeparador) : arquivo(pArquivo), separador(pSeparador) {}

    // Every key field is empty (no run-time field) or holds what the line's reader stores in it:
    // the record id at position 1, the line's field at its position otherwise (a line whose key
    // is kept has as many fields as its record).
    void prepara(TContextoZET &ctx, const IndiceRegistro &pIndice)
    {
        TRegistrosZET &regs = ctx.Registros();
        releivel.assign(static_cast<size_t>(regs.Count()), 0);
        for (int i = 0; i < regs.Count() && i < pIndice.n; ++i) {
            const TRegistroZET *r = regs.getRegistro(i);
            const TrtRegistro *rt = r->RefRegistroRunTime;
            if (!rt || r->Ordem() != i)
                continue;
            const std::vector<TrtCampo *> &posicoes = pIndice.campos[static_cast<size_t>(i)];
            bool ok = true;
            for (const TCampoZET *c : rt->ListaCamposChave()) {
                if (!c->RefCampoRunTime)
                    continue;
                const int pos = c->Id();
                ok = ok && pos >= 1 && pos <= r->CamposCount() && pos < static_cast<int>(posicoes.size()) &&
                     posicoes[static_cast<size_t>(pos)] == c->RefCampoRunTime;
            }
            releivel[static_cast<size_t>(i)] = ok ? 1 : 0;
        }
    }

    bool mesmoTexto(quint64 pLocal, QStringView pTexto) override
    {
        return chaveDaLinha(pLocal) && QStringView(maiuscula) == pTexto;
    }

    bool mesmoTextoLatin1(quint64 pLocal, QLatin1StringView pTexto) override
    {
        return chaveDaLinha(pLocal) && QStringView(maiuscula) == pTexto;
    }

    // The key of the line that starts at pLocal into maiuscula; false when no line starts there.
    bool chaveDaLinha(quint64 pLocal)
    {
        if (!leitor)
            leitor = std::make_unique<Leitor>(arquivo, separador, kMaxCamposLeitor);
        if (!leLinhaEm(*leitor, pLocal))
            return false;
        chave.resize(0);
        for (const TCampoZET *c : registro->RefRegistroRunTime->ListaCamposChave()) {
            const QString v = !c->RefCampoRunTime ? QString() : c->Id() == 1 ? registro->Id() : leitor->FieldValue(c->Id());
            if (!chave.isEmpty())
                chave += QChar(kSeparadorChaveAgrupador);
            chave += QStringView(v).trimmed();
        }
        maiusculasEm(maiuscula, chave);
        return true;
    }
};

TChavesConfirmadas::Confirmacao *TValidadorZET::releituraDaChave()
{
    if (!m_releitura || !m_regAtu)
        return nullptr;
    const int ordem = m_regAtu->Ordem();
    if (ordem < 0 || static_cast<size_t>(ordem) >= m_releitura->releivel.size() || !m_releitura->releivel[static_cast<size_t>(ordem)])
        return nullptr;
    m_releitura->registro = m_regAtu;
    return m_releitura.get();
}

quint64 TValidadorZET::inicioLinhaAtual() const { return m_arqCSV ? inicioDaLinha(*m_arqCSV) : 0; }

TValidadorZET::TValidadorZET()
    : m_criticas(std::make_unique<TCriticasZET>(this)),
      m_listaRegistrosObrigatorios(std::make_unique<TListaRegistrosObrigatorios>(this)),
      m_indice(std::make_unique<IndiceRegistro>())
{
}

TValidadorZET::~TValidadorZET()
{
    m_interfaceRegistro.reset();
    m_listaRegistrosObrigatorios.reset();
    m_criticas.reset();
    m_contexto = nullptr;
    m_validadorOutroArquivo = nullptr;
}

QString TValidadorZET::tempoProcessamento() const
{
    if (!m_cronometro.Iniciado())
        return QStringLiteral("00:00:00");
    return m_cronometro.ObterParcial()->GetResultadoFormatado(frcHHMMSS);
}

void TValidadorZET::setArquivoCSV(TFileCSV *pArquivoCSV)
{
    if (m_emExecucao)
        throw TavirError(QStringLiteral("O leitor do arquivo não pode ser trocado durante a validação."));
    m_arqCSV = pArquivoCSV;
}

std::optional<qint64> TValidadorZET::RecNoLinhaAtual() const
{
    if (!m_arqCSV)
        return std::nullopt;
    return m_arqCSV->RecNo();
}

TContextoZET *TValidadorZET::ContextoOutroArquivo() const
{
    return m_validadorOutroArquivo ? m_validadorOutroArquivo->Contexto() : nullptr;
}

TValor TValidadorZET::obtemDadosAplicacao(const QString &pIdDado, const QString &pParametro)
{
    TValor valor;
    valor.Tipo = QLatin1Char('C');
    if (OnRecuperaDadosAplicacao) {
        internal::EscopoChamador escopo(*this);
        OnRecuperaDadosAplicacao(pIdDado, pParametro, valor);
    }
    return valor;
}

void TValidadorZET::executarExpressaoFator(const QString &, const QString &, TCampoZET *, bool)
{
    throw TavirError(QStringLiteral("executarExpressaoFator não deve ser mais utilizada"));
}

// --- runs ---------------------------------------------------------------------------------------

namespace {

// Points the context at the validator for the length of a run and gives back what it had.
class EscopoContexto
{
public:
    EscopoContexto(TContextoZET &ctx, TValidadorZET *v)
        : m_ctx(ctx), m_validador(ctx.Validador), m_servicos(ctx.ServicosValidador)
    {
        ctx.Validador = v;
        ctx.ServicosValidador = v;
    }
    ~EscopoContexto()
    {
        m_ctx.Validador = m_validador;
        m_ctx.ServicosValidador = m_servicos;
    }
    EscopoContexto(const EscopoContexto &) = delete;
    EscopoContexto &operator=(const EscopoContexto &) = delete;

private:
    TContextoZET &m_ctx;
    TValidadorZET *m_validador;
    TServicosValidador *m_servicos;
};

} // namespace

bool TValidadorZET::validarArquivo(TContextoZET *pContexto, const QStringList &pListaRegistros)
{
    if (!pContexto)
        throw TavirError(QStringLiteral("Contexto de validação não informado."));
    if (TContextoZET::ambienteDesenvolvimento()) {
        const QString pasta = AppPaths::privateScratchDir();
        QDir().mkpath(pasta);
        try {
            gravaArquivoTexto(pListaRegistros.join(QStringLiteral("\r\n")), pasta + QStringLiteral("/RegsDoc.txt"));
        } catch (const std::exception &) {
            // a development dump never stops a validation
        }
    }
    if (m_limpaCriticasCadaValidacao)
        m_criticas->Clear();
    m_contexto = pContexto;
    EscopoContexto escopo(*pContexto, this);
    pContexto->reconstroiContextoRunTime();

    TFileStringsCSVContextoEx leitor(pListaRegistros, separador(), kMaxCamposLeitor, this);
    m_arqCSV = &leitor;
    const bool r = executarValidacao(false);
    m_arqCSV = nullptr;
    return r;
}

bool TValidadorZET::validarArquivo(TContextoZET *pContexto, const QString &pArquivo, bool pLerArquivoJaValidado)
{
    if (!pContexto)
        throw TavirError(QStringLiteral("Contexto de validação não informado."));
    if (m_limpaCriticasCadaValidacao)
        m_criticas->Clear();
    m_contexto = pContexto;
    EscopoContexto escopo(*pContexto, this);
    pContexto->reconstroiContextoRunTime();
    m_ultimoArquivoValidado = pArquivo;

    std::unique_ptr<TFileCSV> leitor;
    try {
        if (pLerArquivoJaValidado)
            leitor = std::make_unique<TFileTextCSVContexto>(pArquivo, separador(), kMaxCamposLeitor, this);
        else
            leitor = std::make_unique<TFileTextCSVContextoEx>(pArquivo, separador(), kMaxCamposLeitor, this);
    } catch (const std::exception &e) {
        pContexto->Log(QStringLiteral("Erro na abertura do arquivo. Erro: ") + mensagemDe(e));
        throw;
    }
    m_arqCSV = leitor.get();
    auto *texto = static_cast<TFileTextCSV *>(leitor.get());
    m_bytesLidos = {0, 0};
    if (m_somaBytesLidos)
        texto->ligaSomaBytes();
    m_releitura = std::make_unique<ReleituraChaves>(pArquivo, separador());
    struct Fim
    {
        TValidadorZET &v;
        ~Fim() { v.m_releitura.reset(); }
    } fim{*this};
    const bool r = executarValidacao(pLerArquivoJaValidado);
    if (m_somaBytesLidos)
        m_bytesLidos = {texto->SomaBytes(), texto->BytesSomados()};
    m_arqCSV = nullptr;
    return r;
}

QChar TValidadorZET::separador() const
{
    const QString &s = m_contexto->SeparadorLayout;
    return s.isEmpty() ? QLatin1Char('|') : s.at(0);
}

bool TValidadorZET::executarValidacao(bool pLerArquivoValidado)
{
    TContextoZET &ctx = *m_contexto;
    ctx.traduzExpressoes_NomeParaCodigo(false);
    if (ctx.Erros().Count() > 0) {
        registraErrosContexto();
        return false;
    }

    m_emExecucao = true;
    m_cronometro.IniciarCronometro();
    m_interfaceRegistro = std::make_unique<TInterfaceRegistro>(static_cast<TFonteContextoValidacao *>(this));
    bool resultado = false;
    try {
        const QString nome = QLatin1Char('"') + nomeArquivo(ctx.ArquivoValidar) + QLatin1Char('"');
        mensagem(QStringLiteral("> Início do Processo de Validação"));
        mensagem(QStringLiteral("--> Validando o arquivo ") + nome);
        m_qtdErrosValidacao = 0;
        m_qtdErrosValidacaoRegistro = 0;
        if (pLerArquivoValidado)
            lerArquivoValidado();
        else
            validarLinhas();
        if (m_qtdErrosValidacao == 0) {
            mensagem(QStringLiteral("--> Arquivo ") + nome + QStringLiteral(" validado com sucesso"));
            resultado = true;
        } else {
            mensagem(QStringLiteral("--> Arquivo ") + nome + QStringLiteral(" validado SEM sucesso. ") +
                     QStringLiteral("Quantidade de ") + QString::number(m_qtdErrosValidacao) +
                     QStringLiteral(" erro(s) encontrado(s)"));
        }
        mensagem(QStringLiteral("> Fim do Processo de Validação"));
    } catch (const internal::EAbortoValidacao &) {
        resultado = false;
    } catch (const std::exception &e) {
        registraFalha(mensagemDe(e));
        resultado = false;
    } catch (...) {
        registraFalha(QStringLiteral("erro desconhecido"));
        resultado = false;
    }
    m_listaRegistrosObrigatorios = std::make_unique<TListaRegistrosObrigatorios>(this);
    m_pilhaReg.Clear();
    m_interfaceRegistro.reset();
    m_regAtu = nullptr;
    m_emExecucao = false;
    m_relogioJanela.invalidate();
    return resultado;
}

void TValidadorZET::registraFalha(const QString &pMensagem)
{
    // A failure is always recorded, also past the critique limit: the run ends on it.
    const qint64 linha = m_arqCSV ? m_arqCSV->RecNo() : 0;
    const qint64 offset = m_arqCSV ? static_cast<qint64>(m_arqCSV->Offset()) : 0;
    ++m_qtdErrosValidacao;
    const int i = m_criticas->addCritica(QStringLiteral("Falha no processo de validação.\r\n     Mensagem: ") + pMensagem,
                                         QString(), QString(), QString(), QString(), QString(),
                                         static_cast<quint64>(linha), static_cast<quint64>(offset));
    if (OnErroValidacao) {
        try {
            internal::EscopoChamador escopo(*this);
            OnErroValidacao(m_arqCSV, nullptr, nullptr, m_criticas->getItem(i), nullptr);
        } catch (...) {
            // the run is already over
        }
    }
}

void TValidadorZET::registraErrosContexto()
{
    // No line is read: each configuration error of the layout becomes a critique, so the refused
    // run says why.
    const TCriticasContexto &erros = m_contexto->Erros();
    m_qtdErrosValidacao = 0;
    m_qtdErrosValidacaoRegistro = 0;
    for (int e = 0; e < erros.Count(); ++e) {
        const TCriticaContexto *erro = erros.getItem(e);
        QString texto = QStringLiteral("Erro na configuração do leiaute");
        if (!erro->Arquivo.isEmpty())
            texto += QStringLiteral(" (") + erro->Arquivo + QLatin1Char(')');
        texto += QStringLiteral(": ") + erro->Mensagem;
        ++m_qtdErrosValidacao;
        const int i = m_criticas->addCritica(texto, QString(), QString(), QString(), QString(), QString(), 0, 0);
        if (OnErroValidacao) {
            try {
                OnErroValidacao(nullptr, nullptr, nullptr, m_criticas->getItem(i), nullptr);
            } catch (...) {
                // the run is refused whatever the handler does
            }
        }
    }
}

void TValidadorZET::mensagem(const QString &pMensagem)
{
    if (m_contexto && m_contexto->FlagLog == QLatin1String("Y"))
        m_contexto->Log(pMensagem);
    if (OnMensagemAcompanhamento) {
        internal::EscopoChamador escopo(*this);
        OnMensagemAcompanhamento(pMensagem);
    }
}

bool TValidadorZET::tipoValidacaoDefinido() const { return !m_contexto->DadosAplicacao().TipoValidacao.isNull(); }

QString TValidadorZET::idAnterior() const { return m_regAntZET ? m_regAntZET->Id() : textoNull(); }

qint64 TValidadorZET::linhaAtual() const { return m_linhaAtual; }

qint64 TValidadorZET::offsetAtual() const { return m_arqCSV ? static_cast<qint64>(m_arqCSV->Offset()) : 0; }

TrtCampo *TValidadorZET::campoRunTimeAtual(int pPosicao) const
{
    return m_regAtu ? m_indice->campo(m_regAtu, pPosicao) : nullptr;
}

const std::vector<TrtCampo *> *TValidadorZET::camposRunTime(const TRegistroZET *pRegistro) const
{
    const int ordem = pRegistro->Ordem();
    return ordem >= 0 && ordem < m_indice->n ? &m_indice->campos[ordem] : nullptr;
}

const std::vector<TrtCampo *> *TValidadorZET::camposRunTimeAtuais() const
{
    return m_regAtu ? camposRunTime(m_regAtu) : nullptr;
}

const std::vector<TCampoZET *> &TValidadorZET::camposDoRegistro(const TRegistroZET *pRegistro) const
{
    return m_indice->camposZET[pRegistro->Ordem()];
}

void TValidadorZET::preparaIndices()
{
    m_indice->constroi(*m_contexto);
    // Made again by the loop that validates, for the run's accumulators.
    m_planosAgrupadores.clear();
    m_planoAtual = nullptr;
    if (m_releitura)
        m_releitura->prepara(*m_contexto, *m_indice);
    preparaVerificacoesCampos();
}

namespace {

// Whether the expressions from pRaizes are made only of nodes that cannot fail once the fields
// they read exist and hold numbers where numbers are read: field reads, keys of several fields,
// constants, joins and arithmetic, equality and lists, NOT, AND, OR. The fields go to pCampos.
bool semFalha(const TExpFzs &pLista, const TContextoZET &pContexto, std::initializer_list<int> pRaizes,
              std::vector<std::pair<const TCampoZET *, bool>> &pCampos)
{
    if (pLista.Contexto() != &pContexto)
        return false;
    const TCamposZET &campos = pContexto.Campos();
    auto campo = [&](int pIndice, bool pNumero) {
        if (pIndice < 0 || pIndice >= campos.Count())
            return false;
        const TCampoZET *c = campos.getCampoZET(pIndice);
        if (!c)
            return false;
        pCampos.emplace_back(c, pNumero);
        return true;
    };
    std::vector<char> visto(static_cast<size_t>(pLista.Count()), 0);
    std::vector<int> pendentes;
    for (int r : pRaizes)
        if (r != -1)
            pendentes.push_back(r);
    QList<int> operandos;
    while (!pendentes.empty()) {
        const int i = pendentes.back();
        pendentes.pop_back();
        if (i < 0 || i >= pLista.Count())
            return false;
        if (visto[static_cast<size_t>(i)])
            continue;
        visto[static_cast<size_t>(i)] = 1;
        const TExpFz *no = pLista.getItem(i);
        switch (no->codigo()) {
        case 24: { // a field: a number is read from any but a text field
            const int c = static_cast<const TExpFz_Fator_RegCmp *>(no)->fCmp_Ind;
            if (!campo(c, true))
                return false;
            if (pCampos.back().first->Tipo == QLatin1Char('C'))
                pCampos.back().second = false;
            break;
        }
        case 61: { // a key of several fields: a number is read from a numeric field
            const TExpFzListInteger &lista = static_cast<const TExpFz_Fator_RegMulti *>(no)->fCmpsInd;
            if (lista.Count() == 0)
                return false;
            for (int k = 0; k < lista.Count(); ++k) {
                if (!campo(lista.getItem(k), true))
                    return false;
                if (pCampos.back().first->Tipo != QLatin1Char('N'))
                    pCampos.back().second = false;
            }
            break;
        }
        case 37: case 38: // constants
            break;
        case 3: case 5: case 6: case 8: case 13: case 14: case 15: case 17: case 18: case 19: case 21: case 22:
            operandos.clear();
            no->coletaOperandos(operandos);
            for (int o : operandos)
                pendentes.push_back(o); // -1 fails the check above
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

void TValidadorZET::preparaAgrupadoresLidos()
{
    m_agrupadoresNaoLidos.clear();
    TContextoZET &ctx = *m_contexto;
    // The development dump after the run lists every accumulator.
    if (!m_soAgrupadoresLidos || (ctx.DadosAplicacao().ExecutandoCalculosAutomaticos && !m_soLidosNosCalculos) ||
        TContextoZET::ambienteDesenvolvimento())
        return;
    // The accumulators the layout's rules read (GET, GETMAX, GETMIN in any compiled list).
    QSet<QString> lidos;
    auto coleta = [&lidos](const TExpFzs &lista) {
        for (int i = 0; i < lista.Count(); ++i)
            if (const auto *g = dynamic_cast<const TExpFz_Fator_Grupo *>(lista.getItem(i)))
                lidos.insert(g->fNomeAgrupador.toUpper());
    };
    std::vector<const TFuncaoAgrupador *> agrupadores;
    TRegistrosZET &regs = ctx.Registros();
    for (int r = 0; r < regs.Count(); ++r) {
        TRegistroZET *reg = regs.getRegistro(r);
        coleta(reg->ExpressionFzs());
        for (int c = 0; c < reg->Count(); ++c) {
            const TFuncaoCampoZET *f = reg->getCampoZET(c)->Funcao();
            const TFuncaoAgrupadores *ags = f ? f->Agrupadores() : nullptr;
            for (int i = 0; ags && i < ags->Count(); ++i) {
                coleta(ags->getItem(i)->ExpressionFzs());
                agrupadores.push_back(ags->getItem(i));
            }
        }
    }
    // With a second file the fields may be read from its context: every expression runs.
    const bool outroArquivo = ContextoOutroArquivo() != nullptr;
    for (const TFuncaoAgrupador *g : agrupadores) {
        if (lidos.contains(g->Nome.toUpper()))
            continue;
        TAgrupadorNaoLido n;
        n.Agrupador = g;
        n.SemFalha = !outroArquivo && semFalha(g->ExpressionFzs(), ctx,
                                               {g->CondicaoFz, g->ChaveFz, g->ChavePaiFz, g->SomaFz}, n.Campos);
        for (size_t i = 0; n.SemFalha && i < n.Campos.size(); ++i) {
            const auto &[campo, numero] = n.Campos[i];
            const TrtCampo *rt = campo->RefCampoRunTime;
            if (!rt)
                n.SemFalha = false; // a field without its twin: the expressions run and fail
            else if (numero && std::find(n.Numeros.begin(), n.Numeros.end(), rt) == n.Numeros.end())
                n.Numeros.push_back(rt);
        }
        if (!n.SemFalha) {
            n.Campos.clear();
            n.Numeros.clear();
        }
        m_agrupadoresNaoLidos.push_back(std::move(n));
    }
    std::sort(m_agrupadoresNaoLidos.begin(), m_agrupadoresNaoLidos.end(),
              [](const TAgrupadorNaoLido &a, const TAgrupadorNaoLido &b) { return a.Agrupador < b.Agrupador; });
    preparaPlanosAgrupadores();
}

void TValidadorZET::preparaPlanosAgrupadores()
{
    // For each record's fields, as the validation visits them: the grouping functions and the
    // entry of each among those nothing reads.
    m_planosAgrupadores.clear();
    TRegistrosZET &regs = m_contexto->Registros();
    for (int r = 0; r < regs.Count(); ++r) {
        TRegistroZET *reg = regs.getRegistro(r);
        const size_t ordem = static_cast<size_t>(reg->Ordem());
        if (ordem >= m_planosAgrupadores.size())
            m_planosAgrupadores.resize(ordem + 1);
        const std::vector<TCampoZET *> &campos = camposDoRegistro(reg);
        std::vector<std::vector<PlanoAgrupador>> &planos = m_planosAgrupadores[ordem];
        planos.assign(campos.size(), {});
        for (size_t i = 0; i < campos.size(); ++i) {
            const TFuncaoCampoZET *f = campos[i] ? campos[i]->Funcao() : nullptr;
            TFuncaoAgrupadores *ags = f ? f->Agrupadores() : nullptr;
            for (int k = 0; ags && k < ags->Count(); ++k) {
                TFuncaoAgrupador *g = ags->getItem(k);
                planos[i].push_back({g, naoLido(m_agrupadoresNaoLidos, g)});
            }
        }
    }
}

bool TValidadorZET::ordemPermitida(const TRegistroZET *pAnterior, const TRegistroZET *pAtual) const
{
    const int a = pAnterior ? pAnterior->Ordem() + 1 : 0;
    return m_indice->ordem[static_cast<size_t>(a) * m_indice->n + pAtual->Ordem()];
}

bool TValidadorZET::podeFecharArquivo(const TRegistroZET *pRegistro) const
{
    return m_indice->fimPermitido[pRegistro->Ordem()];
}

void TValidadorZET::verificaAtualizacaoJanela()
{
    if (!m_emExecucao || !m_relogioJanela.isValid() || m_relogioJanela.elapsed() < kIntervaloJanelaMs)
        return;
    m_relogioJanela.restart();
    if (OnAtualizaJanela && m_arqCSV) {
        internal::EscopoChamador escopo(*this);
        OnAtualizaJanela(m_interfaceRegistro.get(), static_cast<qint64>(m_arqCSV->Offset()));
    }
}

void TValidadorZET::atualizaJanela(qint64 pBytes)
{
    if (OnAtualizaJanela) {
        internal::EscopoChamador escopo(*this);
        OnAtualizaJanela(m_interfaceRegistro.get(), pBytes);
    }
}

// --- the validation loop --------------------------------------------------------------------------

void TValidadorZET::validarLinhas()
{
    TContextoZET &ctx = *m_contexto;
    m_modoChamador = modoArredondamentoAtual();
    TEscopoArredondamento arredondamento(TModoArredondamento::maParaZero);
    m_emLaco = true;
    FimLaco fimLaco{m_emLaco};
    TTabelaVirtual::initializarValidacao();
    ctx.ValidacaoEmMemoria = m_arqCSV->Size() < kTamanhoValidacaoEmMemoria;
    ctx.limpaValoresUltimaValidacao();
    preparaIndices();
    preparaAgrupadoresLidos();
    const TextosAdiados textosAdiados(ctx);
    m_listaRegistrosObrigatorios->inicializaLista();
    if (ctx.MaxQtdErr <= 0 || ctx.MaxQtdErr > kMaxQtdErrPadrao)
        ctx.MaxQtdErr = kMaxQtdErrPadrao;

    m_regAntZET = nullptr;
    m_regForaDeOrdem = nullptr;
    m_regAtu = nullptr;
    m_qtdErrosValidacao = 0;
    m_qtdErrosValidacaoRegistro = 0;
    m_algumRegistro = false;
    m_linhaAtual = 0;
    atualizaJanela(0);
    m_pilhaReg.Clear();
    m_relogioJanela.start();
    m_houveErroEstrutural = false;

    bool semFalha = false;
    try {
        bool limiteAtingido = false;
        while (!m_arqCSV->Eof()) {
            bool continua = true;
            eventoAntesLerRegistro(continua);
            if (!continua)
                break;
            if (!processaLinha()) {
                limiteAtingido = true;
                break;
            }
        }
        if (!limiteAtingido)
            verificacoesFimArquivo();
        semFalha = true;
    } catch (...) {
        finalizaLinhas(false, false);
        throw;
    }
    finalizaLinhas(semFalha, true);
}

// Reads, splits and checks one line; false when the critique limit stops the run.
bool TValidadorZET::processaLinha()
{
    TContextoZET &ctx = *m_contexto;
    m_idNaLinha = false;
    m_linhaAtual = m_arqCSV->RecNo() + 1;
    bool excesso = false;
    QString msgExcesso, longa;
    try {
        m_arqCSV->ReadLn();
    } catch (const EQuantidadeMaximaCampos &e) {
        excesso = true;
        msgExcesso = e.message();
    } catch (const ELinhaMuitoLonga &e) {
        longa = e.message();
    }
    m_linhaAtual = m_arqCSV->RecNo();
    if (m_arqCSV->LinhaTextoUtf8()) [[unlikely]]
        erroTextoUtf8();

    m_qtdErrosValidacao += m_qtdErrosValidacaoRegistro;
    if (m_qtdErrosValidacao >= ctx.MaxQtdErr)
        return false;
    m_qtdErrosValidacaoRegistro = 0;
    m_chaveConstruida = false;

    const qint64 linha = m_linhaAtual;
    const qint64 offset = offsetAtual();
    if (!longa.isEmpty()) {
        // No record is that long: a critique of the line, whatever its id.
        erroValidacao(QStringLiteral("E- ") + longa, QString(), nullptr, nullptr, linha, offset);
        return true;
    }
    if (const int b = m_arqCSV->ByteProibido(); b >= 0) [[unlikely]]
        erroByteProibido(b, m_arqCSV->CampoByteProibido(), m_idNaLinha ? m_regAtu : nullptr, linha, offset);
    if (!m_idNaLinha) {
        // A line without any field: a critique of its own, the current record type stays.
        if (m_regAtu)
            erroValidacao(QStringLiteral("E- Cada linha no leiaute devem iniciar e finalizar com o símbolo \"|\". Linha ") +
                              m_regAtu->Id() + QStringLiteral(": ") + m_regAtu->Descricao,
                          QString(), nullptr, nullptr, linha, offset);
        return true;
    }
    TRegistroZET *r = m_regAtu;
    if (!r) {
        if (excesso)
            erroValidacao(msgExcesso, QString(), nullptr, nullptr, linha, offset);
        return true;
    }
    TrtRegistro *rt = r->RefRegistroRunTime;
    const TDadosAplicacao &dados = ctx.DadosAplicacao();
    // Built only for a critique: most lines have none.
    auto sufixo = [r] { return QStringLiteral(" Linha ") + r->Id() + QStringLiteral(": ") + r->Descricao; };
    bool erroForma = true;
    const QChar pipe = QLatin1Char('|');
    if (excesso) {
        erroValidacao(QStringLiteral("E- Esta linha não tem a quantidade de campos estabelecida pelo leiaute.") + sufixo(),
                      QString(), nullptr, r, linha, offset);
    } else if (m_arqCSV->FirstCharLine() == pipe && m_arqCSV->LastCharLine() == pipe) {
        if (m_arqCSV->FieldCount() != r->CamposCount()) {
            if (dados.ExecutandoMigracao)
                erroValidacao(QStringLiteral("E- O símbolo \"|\" não é permitido no conteudo dos campos do arquivo. "
                                             "Corrija os dados e realize novamente a migração.") + sufixo(),
                              QString(), nullptr, r, linha, offset);
            else
                erroValidacao(QStringLiteral("E- Esta linha não tem a quantidade de campos estabelecida pelo leiaute.") +
                                  sufixo(),
                              QString(), nullptr, r, linha, offset);
        } else {
            erroForma = false;
        }
    } else {
        erroValidacao(QStringLiteral("E- Cada linha no leiaute devem iniciar e finalizar com o símbolo \"|\".") + sufixo(),
                      QString(), nullptr, r, linha, offset);
    }
    if (erroForma) {
        rt->setErroLayout(true);
    } else if (tipoValidacaoDefinido()) {
        rt->setUltRegLidoRecNo(static_cast<quint64>(linha));
        rt->setUltRegLidoOffset(static_cast<quint64>(offset));
        validarCampos();
        if (!dados.ExecutandoCalculosAutomaticos) {
            m_listaRegistrosObrigatorios->verificarRegistroObrigatorio(r);
            m_listaRegistrosObrigatorios->avaliarCondicaoObrigatorio(r);
            if (chaveDuplicada())
                erroValidacao(QStringLiteral("E- Os dados de identificação do registro estão coincidentes (chave "
                                             "duplicada). Linha ") +
                                  r->Id() + QStringLiteral(":") + r->Descricao,
                              QString(), nullptr, r, linha, offset);
        }
    }
    eventoLeuRegistro();
    if (m_regAntZET != r) {
        m_regAntZET = r;
        // What getByIdRegistro(r->Id(), true) marks, found when the run started.
        if (const int k = m_indice->indiceDoId(r); k >= 0)
            ctx.Registros().marcaUltRegLido(k);
        else
            ctx.Registros().getByIdRegistro(r->Id(), true);
    }
    return true;
}

void TValidadorZET::erroTextoUtf8()
{
    // Read as Windows-1252, every accented letter of the file would be two wrong characters: the
    // file is refused by this one critique, on the line where it shows, and read no further.
    erroValidacao(QStringLiteral("E- O arquivo está gravado em UTF-8; o leiaute pede texto em ISO-8859-1 (Windows-1252): "
                                 "grave-o de novo nessa codificação."),
                  QString(), nullptr, m_idNaLinha ? m_regAtu : nullptr, m_linhaAtual, offsetAtual());
    m_qtdErrosValidacao += m_qtdErrosValidacaoRegistro;
    m_qtdErrosValidacaoRegistro = 0;
    throw internal::EAbortoValidacao();
}

void TValidadorZET::erroByteProibido(int pByte, int pPosicao, TRegistroZET *pRegistro, qint64 pLinha, qint64 pOffset)
{
    // A NUL or a control byte would be stored as it is and make the value differ from its equal.
    TCampoZET *campo = nullptr;
    if (pRegistro && pPosicao >= 1) {
        const std::vector<TCampoZET *> &campos = camposDoRegistro(pRegistro);
        if (static_cast<size_t>(pPosicao) <= campos.size())
            campo = campos[static_cast<size_t>(pPosicao - 1)];
    }
    QString texto = QStringLiteral("E- Este campo contém um caractere que não é permitido no arquivo (byte 0x%1")
                        .arg(QString::number(pByte, 16).rightJustified(2, QLatin1Char('0')).toUpper());
    texto += campo ? QStringLiteral(", campo %1 - %2).").arg(campo->Id()).arg(campo->Nome())
                   : QStringLiteral(", campo %1).").arg(pPosicao);
    if (pRegistro)
        texto += QStringLiteral(" Linha ") + pRegistro->Id() + QStringLiteral(": ") + pRegistro->Descricao;
    erroValidacao(texto, QString(), campo, pRegistro, pLinha, pOffset);
}

void TValidadorZET::verificacoesFimArquivo()
{
    TContextoZET &ctx = *m_contexto;
    m_qtdErrosValidacao += m_qtdErrosValidacaoRegistro;
    m_qtdErrosValidacaoRegistro = 0;
    const qint64 linha = m_arqCSV->RecNo();
    const qint64 offset = offsetAtual();
    if (!m_algumRegistro)
        erroValidacao(QStringLiteral("E- O arquivo não contém nenhum registro."), QString(), nullptr, nullptr, 0, 0);
    if (!ctx.DadosAplicacao().ExecutandoCalculosAutomaticos) {
        if (m_regAtu && !podeFecharArquivo(m_regAtu)) {
            const TRegistroZET *ultimo = ctx.Registros().getUltRegLido();
            erroValidacao(QStringLiteral("E- Esta linha está fora da ordem estabelecida pelo leiaute ou o documento não "
                                         "requer este tipo de informação. (anterior) Linha ") +
                              idAnterior() + QStringLiteral(" - ") + (ultimo ? ultimo->Descricao.trimmed() : QString()),
                          QString(), nullptr, m_regAtu, linha, offset);
        }
        TCamposZET &campos = ctx.Campos();
        for (int i = 0; i < campos.Count(); ++i) {
            TCampoZET *c = campos.getCampoZET(i);
            TrtCampo *rt = c->RefCampoRunTime;
            TListaValor *lv = rt ? rt->ListaValor() : nullptr;
            if (!lv || !c->Funcao() || !c->Funcao()->AvaliarLista || !lv->existeOcorrenciaSemUtilizacao())
                continue;
            const TRegistroZET *reg = ctx.Registros().getByIdRegistro(c->IdRegistro());
            erroValidacao(QStringLiteral("E- Este código da tabela deve constar em algum registro documental, e vice-versa. "
                                         " Linha: ") +
                              c->IdRegistro() + QStringLiteral(": ") + (reg ? reg->Descricao : QString()) +
                              QStringLiteral("; campo ") + QString::number(c->Id()) + QStringLiteral(": ") +
                              c->Descricao + QStringLiteral(";´primeira ocorrência: ") + lv->ocorrenciaSemUtilizacao(),
                          QString(), nullptr, nullptr, linha, offset);
        }
    }
    m_qtdErrosValidacao += m_qtdErrosValidacaoRegistro;
    m_qtdErrosValidacaoRegistro = 0;
}

void TValidadorZET::finalizaLinhas(bool pSemFalha, bool pDespejaAgrupadores)
{
    TContextoZET &ctx = *m_contexto;
    {
        internal::EscopoChamador escopo(*this);
        ctx.ContextoRunTime().Registros().limpaValores(true);
        if (!pSemFalha)
            return;
        atualizaJanela(static_cast<qint64>(m_arqCSV->Size()));
    }
    if (pDespejaAgrupadores && TContextoZET::ambienteDesenvolvimento()) {
        const QString pasta = AppPaths::privateScratchDir();
        QDir().mkpath(pasta);
        try {
            ctx.ContextoRunTime().ListaValoresAgrupador().imprimeAgrupadores(pasta + QStringLiteral("/agrupadores.txt"));
        } catch (const std::exception &) {
            // a development dump never fails a validation
        }
    }
}

// --- splitting callbacks ---------------------------------------------------------------------------

void TValidadorZET::registroIdentificado(const QString &pIdRegistro)
{
    m_idNaLinha = true;
    m_algumRegistro = true;
    TContextoZET &ctx = *m_contexto;
    TRegistroZET *r = m_regAtu && m_regAtu->Id() == pIdRegistro ? m_regAtu : ctx.Registros().getByIdRegistro(pIdRegistro);
    m_regAtu = r;
    if (!r) {
        erroValidacao(pIdRegistro.isEmpty() ? QStringLiteral("E- Esta linha não existe no leiaute. ")
                                            : QStringLiteral("E- Esta linha não existe no leiaute. Linha ") + pIdRegistro,
                      QString(), nullptr, nullptr, m_linhaAtual, offsetAtual());
        return;
    }
    registroEncontrado(r);
}

const std::vector<TrtCampo *> *TValidadorZET::registroIdentificado(TRegistroZET *pRegistro)
{
    m_idNaLinha = true;
    m_algumRegistro = true;
    // The current record type wins over another of the same id, as the search by text does.
    if (m_regAtu && m_regAtu != pRegistro && !m_indice->idsDiferentes(m_regAtu, pRegistro) &&
        m_regAtu->Id() == pRegistro->Id())
        pRegistro = m_regAtu;
    m_regAtu = pRegistro;
    registroEncontrado(pRegistro);
    return camposRunTime(m_regAtu);
}

void TValidadorZET::registroEncontrado(TRegistroZET *r)
{
    if (TrtCampo *lin = m_indice->campo(r, 1))
        lin->setValor(r->Id());
    if (m_regForaDeOrdem && m_regForaDeOrdem != r) [[unlikely]] {
        // Lines refused by the order check opened no group, so no break clears what they counted
        // and read; left behind, the next proper group of that type would find false duplicates.
        if (!m_indice->naPilha[m_regForaDeOrdem->Ordem()])
            m_regForaDeOrdem->RefRegistroRunTime->limpaValores(true);
        m_regForaDeOrdem = nullptr;
    }
    TrtRegistro *rt = r->RefRegistroRunTime;
    if (r->Ocorrencia() == QLatin1Char('1') && rt->QtdRegDoc() > 0) [[unlikely]]
        erroValidacao(QStringLiteral("F- A quantidade de registros desta linha não confere com o estabelecido no "
                                     "leiaute. Linha: ") +
                          r->Id() + QStringLiteral(" - ") + r->Descricao,
                      QString(), nullptr, r, m_linhaAtual, offsetAtual());
    if (tipoValidacaoDefinido()) {
        rt->addRegLidos(1);
        if (r != m_regAntZET)
            verificarOrdemRegistro();
        r->ExpressionFzs().ClearValues();
    }
}

void TValidadorZET::registroIdentificadoLeitura(const QString &pIdRegistro)
{
    m_idNaLinha = true;
    TRegistroZET *r = m_regAtu && m_regAtu->Id() == pIdRegistro ? m_regAtu
                                                                 : m_contexto->Registros().getByIdRegistro(pIdRegistro);
    m_regAtu = r;
    if (!r)
        throw ELayoutError::registroInexistente(pIdRegistro);
    if (OnAntesCarregarCamposRegistro) {
        internal::EscopoChamador escopo(*this);
        OnAntesCarregarCamposRegistro(pIdRegistro);
    }
    if (TrtCampo *lin = campoRunTimeAtual(1))
        lin->setValor(r->Id());
}

void TValidadorZET::verificarOrdemRegistro()
{
    TRegistroZET *atual = m_regAtu;
    if (ordemPermitida(m_regAntZET, atual)) {
        if (m_regAntZET) {
            if (m_regAntZET->Nivel >= atual->Nivel)
                fecharNiveis(atual);
            atual->RecNoQuebra = m_linhaAtual - 1;
            atual->OffsetQuebra = offsetAtual();
            empilha(atual);
        }
        return;
    }
    m_regForaDeOrdem = atual;
    if (m_contexto->DadosAplicacao().TipoValidacao == QLatin1Char('D'))
        return;
    const QString anterior = m_regAntZET ? m_regAntZET->Descricao.trimmed() : QStringLiteral("início do arquivo");
    erroValidacao(QStringLiteral("E- Esta linha está fora da ordem estabelecida pelo leiaute ou o documento não requer "
                                 "este tipo de informação. (anterior) Linha ") +
                      idAnterior() + QStringLiteral(" - ") + anterior + QStringLiteral(" ") +
                      QStringLiteral("(atual) Linha ") + atual->Id() + QStringLiteral(" - ") + atual->Descricao,
                  QString(), nullptr, atual, m_linhaAtual, offsetAtual());
}

void TValidadorZET::empilha(TRegistroZET *pRegistro)
{
    char &marca = m_indice->naPilha[pRegistro->Ordem()];
    if (marca)
        return;
    marca = 1;
    m_pilhaReg.Push(pRegistro);
}

void TValidadorZET::fecharNiveis(TRegistroZET *pAtual)
{
    bool fechouFilhos = false;
    while (TRegistroZET *t = m_pilhaReg.Peek()) {
        if (t->Nivel > pAtual->Nivel) {
            fecharRegistro(t);
            fechouFilhos = true;
            continue;
        }
        if (t->Nivel == pAtual->Nivel && pAtual->Nivel != 1 && t != pAtual)
            fecharRegistro(t);
        else if (t == pAtual && fechouFilhos)
            // A record that repeats after lines of its own children stays open (its count and keys
            // go on), but the group of its previous line ends: its totals balance by themselves.
            fecharOcorrencia(t);
        break;
    }
}

void TValidadorZET::fecharRegistro(TRegistroZET *pRegistro)
{
    fecharOcorrencia(pRegistro);
    pRegistro->RefRegistroRunTime->limpaValores(true);
    m_indice->naPilha[pRegistro->Ordem()] = 0;
    m_pilhaReg.Pop();
}

void TValidadorZET::fecharOcorrencia(TRegistroZET *pRegistro)
{
    TContextoZET &ctx = *m_contexto;
    const TDadosAplicacao &dados = ctx.DadosAplicacao();
    TrtRegistro *rt = pRegistro->RefRegistroRunTime;
    if (!dados.ExecutandoLeituraCapsula && !dados.ExecutandoCalculosAutomaticos && !m_houveErroEstrutural &&
        pRegistro->CondicaoQuebra() && !rt->ErroLayout())
        executarRegras(pRegistro, nullptr, pRegistro->CondicaoQuebra());
    rt->setErroLayout(false);
    TrtContexto &rtc = ctx.ContextoRunTime();
    // What each field's break clears, gathered when the run started: the sums and discarded lists
    // of the fields, and the accumulators their grouping functions clear (independent of each
    // other, so cleared one kind after the other).
    const size_t ordem = static_cast<size_t>(pRegistro->Ordem());
    rt->limpaSomasDaQuebra();
    for (TrtCampo *c : m_indice->camposQuebra[ordem])
        c->limparValoresQuebraRegistro();
    for (const TFuncaoAgrupador *g : m_indice->agrupadoresQuebra[ordem])
        rtc.limparValoresAgrupador(g->Nome);
    for (const QString &nome : pRegistro->QuebraArupadoresAssociados())
        rtc.limparValoresAgrupador(nome);
}

// --- events ----------------------------------------------------------------------------------------

void TValidadorZET::eventoAntesLerRegistro(bool &pContinua)
{
    pContinua = true;
    if (!OnAnterLerRegistro || !m_regAtu)
        return;
    m_interfaceRegistro->SetIDRegistroSemLimparValoresCampos(m_regAtu->Id());
    try {
        internal::EscopoChamador escopo(*this);
        OnAnterLerRegistro(m_interfaceRegistro.get(), pContinua);
    } catch (const std::exception &e) {
        throw TavirError(QStringLiteral("Falha no processamento do evento de leitura do registro\r\n") + mensagemDe(e));
    }
}

void TValidadorZET::eventoLeuRegistro()
{
    if (!OnLeuRegistro)
        return;
    m_interfaceRegistro->setRegistroZET(m_regAtu);
    try {
        internal::EscopoChamador escopo(*this);
        OnLeuRegistro(m_interfaceRegistro.get());
    } catch (const std::exception &e) {
        if (m_regAtu)
            throw TavirError(QStringLiteral("Falha no processamento do evento de leitura do registro (") + m_regAtu->Id() +
                             QStringLiteral(")\r\n") + mensagemDe(e));
        throw TavirError(QStringLiteral("Falha no processamento do evento de leitura do registro\r\n") + mensagemDe(e));
    }
}

// --- the read of an already validated file ---------------------------------------------------------

void TValidadorZET::lerArquivoValidado()
{
    m_modoChamador = modoArredondamentoAtual();
    TEscopoArredondamento arredondamento(TModoArredondamento::maParaZero);
    m_emLaco = true;
    FimLaco fimLaco{m_emLaco};
    TTabelaVirtual::initializarValidacao();
    preparaIndices();
    // A handler may feed accumulators (processaAgrupadores): those this run leaves unstored are
    // told by its own flags, from the run-time fields built for it, not by the run before.
    preparaAgrupadoresLidos();
    m_regAtu = nullptr;
    m_linhaAtual = 0;
    atualizaJanela(0);
    m_relogioJanela.start();
    bool semFalha = false;
    try {
        while (!m_arqCSV->Eof()) {
            bool continua = true;
            eventoAntesLerRegistro(continua);
            if (!continua)
                break;
            try {
                m_idNaLinha = false;
                m_linhaAtual = m_arqCSV->RecNo() + 1;
                m_arqCSV->ReadLn();
                m_linhaAtual = m_arqCSV->RecNo();
                // A line without fields delivers nothing (never the previous record again).
                if (m_idNaLinha)
                    eventoLeuRegistro();
            } catch (const std::exception &e) {
                bool prossegue = false;
                if (OnErroLeitura) {
                    internal::EscopoChamador escopo(*this);
                    OnErroLeitura(e, m_arqCSV, m_regAtu, prossegue);
                }
                if (!prossegue)
                    throw;
            }
        }
        semFalha = true;
    } catch (...) {
        finalizaLinhas(false, false);
        throw;
    }
    finalizaLinhas(semFalha, false);
}

// --- critiques -------------------------------------------------------------------------------------

void TValidadorZET::erroValidacao(const QString &pMsg, const QString &pRegra, TCampoZET *pCampo, TRegistroZET *pReg,
                                  qint64 pNumReg, qint64 pOffset)
{
    ++m_qtdErrosValidacaoRegistro;
    const int limite = m_contexto && m_contexto->MaxQtdErr > 0 ? m_contexto->MaxQtdErr : kMaxQtdErrPadrao;
    if (m_qtdErrosValidacao >= limite)
        return;
    const int i = m_criticas->addCritica(pMsg, pRegra, pReg ? pReg->Id() : QString(), pCampo ? pCampo->Nome() : QString(),
                                         pCampo ? pCampo->DescricaoResumida : QString(),
                                         pCampo && pCampo->RefCampoRunTime ? pCampo->AsString() : QString(),
                                         static_cast<quint64>(std::max<qint64>(pNumReg, 0)),
                                         static_cast<quint64>(std::max<qint64>(pOffset, 0)));
    if (!OnErroValidacao)
        return;
    TCritica *critica = m_criticas->getItem(i);
    TRegistroZET *r = pReg ? pReg : m_regAtu;
    internal::EscopoChamador escopo(*this);
    if (r && m_interfaceRegistro) {
        m_interfaceRegistro->SetIDRegistroSemLimparValoresCampos(r->Id());
        OnErroValidacao(m_arqCSV, pCampo, r, critica, m_interfaceRegistro.get());
    } else {
        OnErroValidacao(m_arqCSV, pCampo, nullptr, critica, nullptr);
    }
}

void TValidadorZET::erroValidacao(const QString &pMsg, const QString &pRegra, TCampoZET *pCampo, TRegistroZET *pReg)
{
    const TrtRegistro *rt = pReg ? pReg->RefRegistroRunTime : nullptr;
    if (!rt) {
        erroValidacao(pMsg, pRegra, pCampo, pReg, m_linhaAtual, offsetAtual());
        return;
    }
    erroValidacao(pMsg, pRegra, pCampo, pReg, static_cast<qint64>(rt->UltRegLidoRecNo()),
                  static_cast<qint64>(rt->UltRegLidoOffset()));
}

} // namespace tavir
