/*
 * Computes the records that the generation rules describe for the open period and stores them
 * through the importers. A run cleans the earlier results, exports the period to a work file and
 * validates that file, which fills the accumulators of the generation context; the rules are then
 * walked and a record is built and imported for the keys found there. Nested rules use fNiveis as
 * a stack, with fNivelRecursao as the current level, and the record being built lives in the
 * shared fInterfaceRegistro, so the steps cannot be reordered or run side by side. The database
 * work of a run is committed or rolled back as one transaction.
 */
#include "generation/calculos/motor_geracao.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/datasets_leiaute.h"
#include "database/datamodules/dm.h"
#include "generation/calculos/condicao_exclusao.h"
#include "generation/gerador_arquivo.h"
#include "generation/generators/uv_bloco_8.h"
#include "generation/generators/uv_bloco_e.h"
#include "generation/generators/uv_bloco_h.h"
#include "generation/uv_bloco.h"
#include "import/contexto_importacao.h"
#include "import/controle_transacao.h"
#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_campo_zet.h"
#include "layout/regras_geracao.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "periods/matriz_obrigatoriedade.h"
#include "platform/dataset/sql_connection.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/paths/app_paths.h"
#include "rules/criticas_zet.h"
#include "rules/interface_registro.h"
#include "rules/modo_arredondamento.h"
#include "rules/rt_contexto.h"
#include "rules/rt_valores_agrupador.h"
#include "rules/tabela_virtual.h"
#include "rules/validador_zet.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <cmath>

namespace tavir {

namespace {

// Joins the parts of a grouper key. The same character splits the key into fields and marks where
// a parent's key begins inside a child's.
const QChar kSeparador(kSeparadorChaveAgrupador);

// Every column of the list that the layout's table has, "<column>=null" each.
QStringList colunasNulas(const TTabela *pTabela, const QString &pPrefixo, const QStringList &pSufixos)
{
    QStringList out;
    // An empty list tells the caller there is nothing to update, for a missing table as for
    // missing columns.
    if (!pTabela)
        return out;
    for (const QString &s : pSufixos) {
        const QString c = pPrefixo + s;
        if (pTabela->getCampoByName(c))
            out << c + QStringLiteral("=null");
    }
    return out;
}

// Finds a table by its short name without regard to case; null when the layout has none, which the
// callers must expect.
const TTabela *tabelaDoApelido(const TContextoZET &pContexto, const QString &pApelido)
{
    TTabelas &tabelas = pContexto.Tabelas();
    for (int i = 0; i < tabelas.Count(); ++i) {
        const TTabela *t = tabelas.getItem(i);
        if (t && t->Apelido.compare(pApelido, Qt::CaseInsensitive) == 0)
            return t;
    }
    return nullptr;
}

// Covers a null table too, so one call decides whether a query over the table can be written.
// "IND_AP" on T815 is looked up as T815_IND_AP.
bool temColunas(const TTabela *pTabela, std::initializer_list<const char *> pColunas)
{
    if (!pTabela)
        return false;
    for (const char *c : pColunas)
        if (!pTabela->getCampoByName(pTabela->Apelido + QLatin1Char('_') + QLatin1String(c)))
            return false;
    return true;
}

} // namespace

// Writes a number as a field holds it: comma, fixed decimals, cut and not rounded. 12.345 with 2
// decimals has 12 whole and 345000 millionths; divided by 10000 that leaves 34, so the text is
// "12,34".
QString textoNumeroCampo(long double pValor, int pDecimais, bool pMantemNegativo)
{
    // Below zero (and NaN) a computed value is 0; a kept negative value is cut as its magnitude.
    const bool negativo = pMantemNegativo && pValor < 0;
    if (negativo)
        pValor = -pValor;
    else if (!(pValor > 0))
        pValor = 0;
    // The cap keeps the conversion to quint64 within range, for infinity too. Six is the highest
    // number of decimals because the fraction is held in millionths.
    pValor = std::min(pValor, 1e18L);
    pDecimais = std::clamp(pDecimais, 0, 6);
    // The exact decimal nearest the binary value, to a millionth; then cut to the field.
    quint64 inteiro = static_cast<quint64>(std::floor(pValor));
    // Rounding to a millionth before the cut absorbs binary noise. A product stored as
    // 28.999999999999996 has 1000000 millionths after rounding, carries into the whole part and
    // gives 29; cutting it directly would give 28,99.
    qint64 milionesimos = std::llround((pValor - static_cast<long double>(inteiro)) * 1000000.0L);
    if (milionesimos >= 1000000) {
        ++inteiro;
        milionesimos -= 1000000;
    }
    // Ten to the power of the decimals dropped: 10000 for 2 decimals, 1 for 6, and 1000000 for
    // none.
    qint64 corte = 1;
    for (int i = pDecimais; i < 6; ++i)
        corte *= 10;
    QString texto = QString::number(inteiro);
    if (pDecimais > 0)
        texto += QLatin1Char(',') + QStringLiteral("%1").arg(milionesimos / corte, pDecimais, 10, QLatin1Char('0'));
    // The sign depends on what is left after the cut: -0.004 with 2 decimals is "0,00", without a
    // minus.
    if (negativo && (inteiro > 0 || milionesimos / corte > 0))
        texto.prepend(QLatin1Char('-'));
    return texto;
}

// Loads a layout and rules of its own, apart from the main context of the data module. executar
// looks at the errors gathered in this context before it does anything else.
TcaMotorGeracao::TcaMotorGeracao(TDM &pDM, TValidadorZET &pValidador, const QString &pDirRegras, bool pSomenteInventario)
    : fDM(pDM), fValidador(pValidador), fDirRegras(pDirRegras), fSomenteInventario(pSomenteInventario)
{
    fContextoGeracao = std::make_unique<TContextoZET>();
    fContextoGeracao->carregarContextoTxt(fDirRegras);
    verificaProfundidade();
    // The built records are written through the importers' statements, which need the control
    // columns the data module's layout has.
    leiaute::completaCamposControle(fContextoGeracao->Tabelas());
    fInterfaceRegistro = std::make_unique<TInterfaceRegistro>(fContextoGeracao.get());
    fContextoImportacao = std::make_unique<TContextoImportacao>();
    fContextoImportacao->DataModule = &fDM;
    fContextoImportacao->ControleBase = fDM.ControleBaseDados;
    // The importers take their tables from the records they are handed, the generation context's:
    // the key counters are read into and written back from the same tables.
    fContextoImportacao->setContexto(fContextoGeracao.get());
    fContextoImportacao->setExecutandoCalculosAutomaticos(true);
    // fArqTmp is the work file a run writes, validates and removes; fArqDep receives the trace of
    // diagnostico.
    fDirTmp = AppPaths::privateScratchDir();
    fArqTmp = fDirTmp + QStringLiteral("/caTmp.txt");
    fArqDep = fDirTmp + QStringLiteral("/caDep.txt");
}

// The pointers lent by the data module and by a run are cleared before the members are destroyed,
// so the import context does not hold them while it goes down.
TcaMotorGeracao::~TcaMotorGeracao()
{
    fContextoImportacao->setControleTransacao(nullptr);
    fContextoImportacao->DataModule = nullptr;
}

// Refuses rules nested deeper than fNiveis has levels for. A rule without a parent counts as level
// 1 and the deepest chain below it decides. constroiRegistro checks the same limit again during a
// run.
void TcaMotorGeracao::verificaProfundidade()
{
    TcaRegrasGeracao &regras = fContextoGeracao->RegrasGeracao();
    // A std::function and not a plain lambda, because it calls itself.
    const std::function<int(const TcaRegistro &, int)> profundidade = [&](const TcaRegistro &r, int nivel) -> int {
        if (nivel > kMaxNiveis + 1)
            return nivel; // a cycle or a deep chain: deep enough to refuse
        int maior = nivel;
        for (int i = 0; i < r.CountcaRegistrosFilhos(); ++i)
            if (const TcaRegistro *f = r.getcaRegistroFilho(i))
                maior = std::max(maior, profundidade(*f, nivel + 1));
        return maior;
    };
    for (int i = 0; i < regras.Count(); ++i) {
        const TcaRegistro *r = regras.getcaRegistro(i);
        // Rules with a parent are measured from the rule at the top of their chain.
        if (!r || r->caRegistroPai())
            continue;
        if (profundidade(*r, 1) > kMaxNiveis)
            fContextoGeracao->erroConfiguracao(
                ccArquivo,
                QStringLiteral("As regras de geração do registro %1 se aninham em mais de %2 níveis.").arg(r->IdRegistro()).arg(kMaxNiveis));
    }
}

void TcaMotorGeracao::fase(const QString &pTexto)
{
    if (Progresso)
        Progresso(pTexto);
}

// Compiled in with TAVIR_DIAGNOSTICO_CALCULOS and active in a development environment alone.
// pInicio starts the trace file anew, other calls append and also dump the accumulators. A file
// that does not open is passed over, so tracing does not stop a run.
void TcaMotorGeracao::diagnostico(const QString &pLinha, bool pInicio)
{
#ifdef TAVIR_DIAGNOSTICO_CALCULOS
    if (!TContextoZET::ambienteDesenvolvimento())
        return;
    QFile f(fArqDep);
    if (!f.open(pInicio ? (QIODevice::WriteOnly | QIODevice::Truncate) : (QIODevice::WriteOnly | QIODevice::Append)))
        return;
    f.write(pLinha.toUtf8() + "\r\n");
    if (!pInicio)
        fValidador.Contexto()->ContextoRunTime().ListaValoresAgrupador().imprimeAgrupadores(fDirTmp + QStringLiteral("/agrupadores.txt"));
#else
    Q_UNUSED(pLinha);
    Q_UNUSED(pInicio);
#endif
}

// Returns false, with the reasons in fErros, for errors in the rules, a refused deletion template
// or a work file that does not validate. Other failures come out as exceptions. True means the
// transaction was committed.
bool TcaMotorGeracao::executar()
{
    fProcessou8590 = false;
    fErros.clear();
    diagnostico(QStringLiteral("INICIO"), true);
    TCriticasContexto &erros = fContextoGeracao->Erros();
    if (erros.Count(ccTodos) > 0) {
        QStringList linhas;
        erros.recuperaCriticas(linhas);
        fErros = linhas;
        return false;
    }
    TContextoZET *principal = fDM.Contexto();
    TContextoAplicacao *app = fDM.ContextoAplicacao();
    if (!principal || !app)
        throw TavirError(QStringLiteral("Contexto de validação não carregado."));
    fMovimento = app->DadosMovimento().Movimento;
    // A negative number means that no period is open.
    if (fMovimento < 0)
        throw TavirError(QStringLiteral("Não há movimento aberto para os cálculos automáticos."));

    // Every deletion template is read before anything is cleaned: one that is refused is a
    // configuration error of the rules, and nothing changes.
    std::vector<TComandoExclusao> exclusoes;
    try {
        exclusoes = comandosExclusao();
    } catch (const ECondicaoExclusao &e) {
        // Nothing shared has been changed yet at this point, so the return needs no restoring.
        fErros << e.message();
        return false;
    }
    TMatrizObrigatoriedade &matriz = TMatrizObrigatoriedade::obtemInstancia();
    // The matrix is one instance shared with the rest of the program. The change made here is
    // undone by restaura, which loads it again from the main context.
    matriz.mergeRegistrosObrigatoriedades(TObrigatoriedadeValidacao::ovICMS, TObrigatoriedadeValidacao::ovGIAM);
    principal->DadosAplicacao().ExecutandoCalculosAutomaticos = true;
    // Puts back what the run changes outside this object. The validator's callback captures this
    // engine and would outlive it if left set. Called from the catch block and at the normal end.
    const auto restaura = [&] {
        matriz.carregaRegistrosObrigatoriedade(*principal);
        principal->DadosAplicacao().ExecutandoCalculosAutomaticos = false;
        principal->DadosAplicacao().ExportarCamposVirtuais = false;
        fValidador.OnRecuperaDadosAplicacao = {};
        fContextoImportacao->setControleTransacao(nullptr);
        QFile::remove(fArqTmp);
    };

    // One transaction for the whole run: the importers' commits are not theirs to make while it
    // is open, and nothing of a failed run stays.
    TSQLConnection &conexao = fDM.sqlCon;
    conexao.checkConnected();
    if (conexao.InTransaction())
        throw TavirError(QStringLiteral("Há uma transação aberta: os cálculos automáticos não podem começar."));
    std::unique_ptr<FbTransaction> tr = std::make_unique<FbTransaction>(conexao.attachment());
    // Stays false until the last step has passed, so a work file that does not validate leads to
    // the rollback below.
    bool ok = false;
    try {
        TControleTransacao controle(conexao);
        fContextoImportacao->setControleTransacao(&controle);
        // Set for each run, since the open period may differ from the one of the run before.
        fContextoImportacao->ParaCadaImportador([&](TImportaBlocoGenerico &i) {
            i.setDataModule(&fDM);
            i.setControleDB(fDM.ControleBaseDados);
            i.setMovimento(fMovimento);
        });
        // Must come before the cleaning: it reads T815, T821 and T822, and limpaTabelas deletes
        // rows of T815.
        carregaDadosAplicacao();
        // The cleaning precedes the export, so that results of an earlier run do not enter the new
        // totals.
        limpaTabelas(*tr, exclusoes);
        geraArquivoTrabalho();
        if (validaArquivoTrabalho()) {
            fContextoImportacao->NumMovimento = fMovimento;
            // The counters must be loaded before the first record is imported, since the keys of
            // new rows continue from them.
            fContextoImportacao->atualizaContadoresTabelasContexto();
            // These three go in ahead of the records built from the rules; an id the layout does
            // not have is passed over. In an inventory run importaRegistro drops E001 and 8001,
            // which leaves H001.
            for (const char *id : {"E001", "H001", "8001"}) {
                if (!fContextoGeracao->Registros().getByIdRegistro(QLatin1String(id)))
                    continue;
                fInterfaceRegistro->SetIDRegistroSemLimparValoresCampos(QLatin1String(id));
                importaRegistro();
            }
            geraRegistros();
            fase(QStringLiteral("Gravando registros na base"));
            // The same blocks that importaRegistro leaves out of an inventory run are left out
            // here.
            if (!fSomenteInventario) {
                fContextoImportacao->BlocoE().PersisteUltRegistros();
                fContextoImportacao->BlocoG().PersisteUltRegistros();
            }
            fContextoImportacao->BlocoH().PersisteUltRegistros();
            if (!fSomenteInventario)
                fContextoImportacao->Bloco8().PersisteUltRegistros();
            // The keys are closed first and the counters written back after, once no importer will
            // take another number.
            fContextoImportacao->ParaCadaImportador([](TImportaBlocoGenerico &i) { i.EncerraChaves(); });
            fContextoImportacao->sincronizaContadoresTabelasContexto();
            // Runs inside the transaction: an exception thrown by the callback undoes the whole
            // calculation.
            if (Conclusao)
                Conclusao();
            ok = true;
        }
        // Cleared while controle still exists; it is a local of this block and is gone after the
        // closing brace.
        fContextoImportacao->setControleTransacao(nullptr);
    } catch (...) {
        // The importers' keys are closed here too, so the next run does not start with state from
        // the failed one.
        fContextoImportacao->ParaCadaImportador([](TImportaBlocoGenerico &i) { i.EncerraChaves(); });
        tr->rollback();
        restaura();
        throw;
    }
    // The rollback also brings back the rows and values that limpaTabelas removed.
    if (ok)
        tr->commit();
    else
        tr->rollback();
    restaura();
    return ok;
}

// Answers the validator's questions about values stored before the cleaning. They are kept in
// fDadosApp as "key=value" lines, where the key is the name followed by its parameters. Without
// the tables or columns the list stays empty and the callback gives an empty value.
void TcaMotorGeracao::carregaDadosAplicacao()
{
    fDadosApp.clear();
    fValidador.OnRecuperaDadosAplicacao = [this](const QString &pNome, const QString &pParametros, TValor &pValor) {
        pValor = TValor{};
        try {
            // The "=" belongs to the prefix compared, so a key ending in "1" does not match the
            // line of a key ending in "10".
            const QString chave = pNome + pParametros + QLatin1Char('=');
            for (const QString &l : std::as_const(fDadosApp)) {
                if (!l.startsWith(chave))
                    continue;
                const QString v = l.mid(chave.size());
                bool numero = false;
                const double n = v.toDouble(&numero);
                pValor.ValueS = v;
                if (numero && n != -1) {
                    pValor.Tipo = QLatin1Char('N');
                    pValor.ValueN = n;
                } else {
                    pValor.Tipo = QLatin1Char('C');
                    pValor.ValueN = 0;
                }
                return;
            }
        } catch (const std::exception &) {
            pValor = TValor{};
        }
    };
    const TContextoZET &ctx = *fContextoGeracao;
    const TTabela *t815 = tabelaDoApelido(ctx, QStringLiteral("T815"));
    const TTabela *t821 = tabelaDoApelido(ctx, QStringLiteral("T821"));
    const TTabela *t822 = tabelaDoApelido(ctx, QStringLiteral("T822"));
    if (!temColunas(t815, {"IND_AP"}) || !temColunas(t821, {"G3_02"}))
        return;
    // The transaction executar has opened on this connection, so this method must run inside it.
    FbTransaction &tr = *fDM.sqlCon.attachment().currentTransaction();
    // Shared by both queries: a is T815, b is T821, joined on the control columns. The caller adds
    // its own filter.
    const QString junta821 = QStringLiteral(
        " from %1 a join %2 b on b.T000_MOVIMENTO = a.T000_MOVIMENTO and b.T001_SEQUENCIAL = a.T001_SEQUENCIAL "
        "and b.T002_1_INCREMENTO = a.T002_1_INCREMENTO")
                                 .arg(t815->NomeCompleto(), t821->NomeCompleto());
    {
        FbStatement st(tr, QStringLiteral("select distinct a.T815_IND_AP, b.T821_G3_02") + junta821
                               + QStringLiteral(" where a.T000_MOVIMENTO = :M"));
        st.setParameter(QStringLiteral("M"), fMovimento);
        FbResultSet rs = st.openCursor(tr);
        // The indicator is the parameter part of the key: for indicator 0 the line begins with
        // "8580_G3_02" followed by "0=".
        while (rs.next())
            fDadosApp << QStringLiteral("8580_G3_02") + rs.asText(0) + QLatin1Char('=') + rs.asText(1);
    }
    if (!temColunas(t822, {"IND_FX", "G3_11"}))
        return;
    // The arg call applies to the last literal alone, so its %1 is the name of T822; junta821 has
    // been filled in already.
    FbStatement st(tr, QStringLiteral("select distinct a.T815_IND_AP, c.T822_IND_FX, c.T822_G3_11") + junta821
                           + QStringLiteral(" join %1 c on c.T000_MOVIMENTO = b.T000_MOVIMENTO and c.T001_SEQUENCIAL = "
                                            "b.T001_SEQUENCIAL and c.T002_1_INCREMENTO = b.T002_1_INCREMENTO and "
                                            "c.T002_2_INCREMENTO = b.T002_2_INCREMENTO where a.T000_MOVIMENTO = :M")
                                 .arg(t822->NomeCompleto()));
    st.setParameter(QStringLiteral("M"), fMovimento);
    FbResultSet rs = st.openCursor(tr);
    // Two parameters joined without a separator: indicator 1 and range 2 give the line
    // "8585_G3_1112=...", which is found when the callback receives "12" as parameters.
    while (rs.next())
        fDadosApp << QStringLiteral("8585_G3_11") + rs.asText(0) + rs.asText(1) + QLatin1Char('=') + rs.asText(2);
}

// Builds the statements without running them, so that executar can refuse a bad template while the
// tables are untouched. They keep the order of the rules, which is the order limpaTabelas runs
// them in.
std::vector<TComandoExclusao> TcaMotorGeracao::comandosExclusao() const
{
    const TContextoZET &ctx = *fContextoGeracao;
    std::vector<TComandoExclusao> comandos;
    TcaRegrasGeracao &regras = ctx.RegrasGeracao();
    for (int i = 0; i < regras.Count(); ++i) {
        const TcaRegistro *r = regras.getcaRegistro(i);
        if (!r || r->CondicaoExclusao.trimmed().isEmpty())
            continue;
        // An inventory run takes the rules whose record id contains an H, the same test as in
        // geraRegistros, so what is cleaned matches what is rebuilt.
        if (fSomenteInventario && !r->IdRegistro().contains(QLatin1Char('H')))
            continue;
        const TRegistroZET *reg = r->RegistroZET();
        const TTabela *tabela = reg ? ctx.Tabelas().getTabelaByIdReg(reg->Id()) : nullptr;
        if (!tabela)
            throw ECondicaoExclusao(QStringLiteral("O registro %1 da regra de geração não tem tabela no leiaute.").arg(r->IdRegistro()));
        comandos.push_back(montaComandoExclusao(r->CondicaoExclusao, *reg, *tabela, fMovimento));
    }
    return comandos;
}

// Runs the rules' deletions first, then empties calculated columns, then deletes T815 rows. The
// statements use the caller's transaction and commit nothing.
void TcaMotorGeracao::limpaTabelas(FbTransaction &pTr, const std::vector<TComandoExclusao> &pComandos)
{
    fase(QStringLiteral("Limpando tabelas do calculo automático"));
    const TContextoZET &ctx = *fContextoGeracao;
    for (const TComandoExclusao &c : pComandos) {
        std::vector<FbNamedValue> params(c.Parametros.begin(), c.Parametros.end());
        pTr.execute(c.Sql, params);
    }
    // An inventory run rebuilds none of the values below, so they must stay.
    if (fSomenteInventario)
        return;
    const std::vector<FbNamedValue> periodo{{QStringLiteral("M"), FbValue(fMovimento)}};
    // Writes one update from the columns the layout has. When there are none the statement is
    // skipped, as an empty "set" would be invalid SQL; the test also covers a null table, whose
    // name is read just after.
    const auto anula = [&](const char *apelido, const QStringList &sufixos) {
        const TTabela *t = tabelaDoApelido(ctx, QLatin1String(apelido));
        const QStringList colunas = colunasNulas(t, QLatin1String(apelido) + QLatin1Char('_'), sufixos);
        if (!colunas.isEmpty())
            pTr.execute(QStringLiteral("update %1 set %2 where T000_MOVIMENTO = :M").arg(t->NomeCompleto(), colunas.join(QStringLiteral(", "))),
                        periodo);
    };
    // The apuração values the calculation gives; VL_07 (ICMS) and VL_007, VL_014, VL_015 (IPI)
    // are the user's and keep theirs.
    anula("T388", QStringList{QStringLiteral("VL_01"), QStringLiteral("VL_02"), QStringLiteral("VL_03"), QStringLiteral("VL_04"),
                              QStringLiteral("VL_05"), QStringLiteral("VL_06"), QStringLiteral("VL_08"), QStringLiteral("VL_09"),
                              QStringLiteral("VL_10"), QStringLiteral("VL_11"), QStringLiteral("VL_12"), QStringLiteral("VL_13"),
                              QStringLiteral("VL_14"), QStringLiteral("VL_15"), QStringLiteral("VL_16"), QStringLiteral("VL_17"),
                              QStringLiteral("VL_18"), QStringLiteral("VL_19"), QStringLiteral("VL_20"), QStringLiteral("VL_21"),
                              QStringLiteral("VL_22"), QStringLiteral("VL_99")});
    anula("T396", QStringList{QStringLiteral("VL_001"), QStringLiteral("VL_002"), QStringLiteral("VL_003"), QStringLiteral("VL_004"),
                              QStringLiteral("VL_005"), QStringLiteral("VL_006"), QStringLiteral("VL_008"), QStringLiteral("VL_009"),
                              QStringLiteral("VL_010"), QStringLiteral("VL_011"), QStringLiteral("VL_012"), QStringLiteral("VL_013"),
                              QStringLiteral("VL_016"), QStringLiteral("VL_017")});

    // The QAF apurações the calculation rebuilds: those with an incentive row not altered by
    // hand, then those whose indicator no incentivised item of the period has.
    const TTabela *t815 = tabelaDoApelido(ctx, QStringLiteral("T815"));
    if (!temColunas(t815, {"IND_AP"}))
        return;
    // One condition for each table that has the IND_ALT column; they are joined with "or", so one
    // unaltered row in either table is enough to delete the T815 row.
    QStringList existe;
    for (const char *apelido : {"T819", "T821"}) {
        const TTabela *t = tabelaDoApelido(ctx, QLatin1String(apelido));
        if (!temColunas(t, {"IND_ALT"}))
            continue;
        // A null IND_ALT counts as 'N', a row not altered by hand.
        existe << QStringLiteral("exists (select 1 from %1 b where b.T000_MOVIMENTO = a.T000_MOVIMENTO and b.T001_SEQUENCIAL = "
                                 "a.T001_SEQUENCIAL and b.T002_1_INCREMENTO = a.T002_1_INCREMENTO and coalesce(b.%2_IND_ALT, 'N') = 'N')")
                      .arg(t->NomeCompleto(), t->Apelido);
    }
    // With no condition the delete is skipped; "and ()" would not be valid SQL.
    if (!existe.isEmpty())
        pTr.execute(QStringLiteral("delete from %1 a where a.T000_MOVIMENTO = :M and (%2)").arg(t815->NomeCompleto(), existe.join(QStringLiteral(" or "))),
                    periodo);
    const TTabela *t832 = tabelaDoApelido(ctx, QStringLiteral("T832"));
    // No columns of its own are checked, because the query below joins it through the control
    // columns alone.
    const TTabela *t829 = tabelaDoApelido(ctx, QStringLiteral("T829"));
    if (!temColunas(t832, {"IND_AP"}) || !t829)
        return;
    // Matches by period and indicator, not by parent row. A T815 row with indicator 1 stays if
    // some T832 row of the period has indicator 1 and a T829 row under the same keys.
    pTr.execute(QStringLiteral("delete from %1 a where a.T000_MOVIMENTO = :M and not exists (select 1 from %2 s join %3 i on "
                               "i.T000_MOVIMENTO = s.T000_MOVIMENTO and i.T001_SEQUENCIAL = s.T001_SEQUENCIAL and "
                               "i.T002_1_INCREMENTO = s.T002_1_INCREMENTO and i.T002_2_INCREMENTO = s.T002_2_INCREMENTO "
                               "where s.T000_MOVIMENTO = a.T000_MOVIMENTO and s.T832_IND_AP = a.T815_IND_AP)")
                    .arg(t815->NomeCompleto(), t832->NomeCompleto(), t829->NomeCompleto()),
                periodo);
}

// Exports the period to fArqTmp, in the format validaArquivoTrabalho reads back. An inventory run
// exports blocks 0 and H with their own classes and the other required ones as frames.
void TcaMotorGeracao::geraArquivoTrabalho()
{
    fase(QStringLiteral("Lendo informações do movimento"));
    TContextoZET &principal = *fDM.Contexto();
    TMatrizObrigatoriedade &matriz = TMatrizObrigatoriedade::obtemInstancia();
    matriz.setObrigatoriedadeValidacaoMovimento(QString(principal.DadosAplicacao().Obrigatoriedade));
    // On for the length of the export. restaura clears it as well, for the case where the export
    // throws.
    principal.DadosAplicacao().ExportarCamposVirtuais = true;
    std::vector<const TClasseBloco *> proprios{&TuvBloco0::classe(), &TuvBlocoH::classe()};
    if (!fSomenteInventario) {
        proprios.push_back(&TuvBlocoE::classe());
        proprios.push_back(&TuvBloco8::classe());
    }
    // In the layout's block order; a block the layout requires that the calculations do not read
    // goes in as its empty frame (opening and closing records), so the file keeps the layout's
    // order. Block 9 stays out.
    std::vector<std::unique_ptr<TClasseBloco>> molduras;
    // Holds plain pointers, some of them into molduras. The frames are held by unique_ptr so that
    // their addresses survive the growth of the vector, and molduras must live until
    // gerarArquivoBlocos returns.
    std::vector<const TClasseBloco *> blocos;
    TBlocos &bs = principal.Blocos();
    for (int i = 0; i < bs.Count(); ++i) {
        const TBloco *b = bs.getItem(i);
        // The blocks are matched by a single letter, so an id of another length cannot be used.
        if (!b || b->Id().size() != 1)
            continue;
        const QChar letra = b->Id().at(0);
        const auto it = std::find_if(proprios.begin(), proprios.end(), [&](const TClasseBloco *c) { return c->letra == letra; });
        if (it != proprios.end()) {
            blocos.push_back(*it);
        } else if (letra != QLatin1Char('9') && b->Obrigatorio.startsWith(QLatin1Char('S'), Qt::CaseInsensitive)) {
            // letra is captured by value, since the function is called after this turn of the loop
            // has ended.
            molduras.push_back(std::make_unique<TClasseBloco>(TClasseBloco{
                QStringLiteral("TuvBloco") + letra, letra,
                [letra](TContextoZET *ctx, TRegistrosGerados *lista, const QString &uf) -> std::unique_ptr<TuvBloco> {
                    return std::make_unique<TuvBloco>(ctx, letra, lista, uf);
                }}));
            blocos.push_back(molduras.back().get());
        }
    }
    // The driver clears the main context's run-time counters first: the closing records count
    // this file alone.
    gerarArquivoBlocos(fDM, fArqTmp, blocos);
    principal.DadosAplicacao().ExportarCamposVirtuais = false;
}

// The validation is run for its side effect as much as for its result: while reading the file it
// fills the accumulators that geraRegistros takes its keys and totals from. False leaves the
// reason in fErros.
bool TcaMotorGeracao::validaArquivoTrabalho()
{
    fase(QStringLiteral("Calculando totais"));
    fValidador.Criticas()->Clear();
    // The generation context has application data of its own, so the profile and obligation of the
    // main context must be copied over before validating.
    TDadosAplicacao &dados = fContextoGeracao->DadosAplicacao();
    const TDadosAplicacao &principal = fDM.Contexto()->DadosAplicacao();
    dados.TipoValidacao = QLatin1Char('E');
    dados.ExecutandoCalculosAutomaticos = true;
    dados.PerfilValidacao = principal.PerfilValidacao;
    dados.Obrigatoriedade = principal.Obrigatoriedade;
    dados.ExportarCamposVirtuais = true;
    fValidador.setSoAgrupadoresLidos(false);
    // Validated against the generation context and not the main one, so that the totals end up
    // where the rules look for them.
    const bool valido = fValidador.validarArquivo(fContextoGeracao.get(), fArqTmp, false);
#ifdef TAVIR_DIAGNOSTICO_CALCULOS
    if (TContextoZET::ambienteDesenvolvimento())
        fContextoGeracao->ContextoRunTime().ListaValoresAgrupador().imprimeAgrupadores(fDirTmp + QStringLiteral("/agrupadores.txt"));
#endif
    // Removed before the result is looked at, so an invalid file does not stay behind either.
    QFile::remove(fArqTmp);
    if (!valido) {
        fErros << QStringLiteral("Houve erros de geração dos dados");
        return false;
    }
    return true;
}

// Starts the top-level rules one after the other, in the order of the rules; records built early
// feed the accumulators that later rules read.
void TcaMotorGeracao::geraRegistros()
{
    fase(QStringLiteral("Gerando registros"));
    // A scope object: the rounding mode holds until this method returns or throws, and so covers
    // the expressions evaluated in the nested calls.
    const TEscopoArredondamento truncamento(TModoArredondamento::maParaZero);
    // Levels count from 1, which lets the code for level n look at n - 1 for the parent.
    fNivelRecursao = 1;
    fNiveis[1] = Nivel{};
    TcaRegrasGeracao &regras = fContextoGeracao->RegrasGeracao();
    for (int i = 0; i < regras.Count(); ++i) {
        TcaRegistro *r = regras.getcaRegistro(i);
        if (!r || (fSomenteInventario && !r->IdRegistro().contains(QLatin1Char('H'))))
            continue;
        const TcaRegistro *pai = r->caRegistroPai();
        const TRegistroZET *regPai = pai && pai->RegistroZET() ? pai->RegistroZET() : nullptr;
        // A rule with a parent is started here when the parent's record has occurrence '1'.
        // Otherwise it is left to constroiRegistro, which runs it below the parent's key.
        if (pai && !(regPai && regPai->Ocorrencia() == QLatin1Char('1')))
            continue;
        fNiveis[1].Registro = r;
        processaInteracoes();
    }
}

// Runs the interactions of the rule at the current level. It is entered from geraRegistros for
// level 1 and from constroiRegistro for the levels below.
void TcaMotorGeracao::processaInteracoes()
{
    const int n = fNivelRecursao;
    TcaRegistro &regra = *fNiveis[n].Registro;
    for (int i = 0; i < regra.Count(); ++i) {
        TcaInteracao *it = regra.getInteracao(i);
        if (!it)
            continue;
        // Below the top, an interaction runs under the parent interaction whose code it names;
        // under the parent's other interactions it is skipped.
        if (n > 1 && (!fNiveis[n - 1].Interacao || it->codigoInteracaoPai != fNiveis[n - 1].Interacao->codigo))
            continue;
        try {
            // A negative index means there is no condition. The expression must give the text "T"
            // for the interaction to run; a result of another kind skips it. The values are
            // cleared on both sides, so none pass from one evaluation to another.
            if (it->condicaoExecucaoFz >= 0) {
                TExpFzs &exp = it->ExpressionFzs();
                exp.ClearValues();
                const bool executa = exp.execute(it->condicaoExecucaoFz, nullptr, nullptr).ValueS.texto() == QLatin1String("T");
                exp.ClearValues();
                if (!executa)
                    continue;
            }
            // Set before the call, because the child rules started inside it compare their
            // codigoInteracaoPai with this one.
            fNiveis[n].Interacao = it;
            processaInteracao(*it);
            // What this record type's lines left behind goes before the next interaction.
            if (TRegistroZET *reg = regra.RegistroZET()) {
                if (reg->RefRegistroRunTime)
                    reg->RefRegistroRunTime->limpaValores(true);
                for (int c = 0; c < reg->Count(); ++c)
                    if (TCampoZET *campo = reg->getCampoZET(c); campo && campo->RefCampoRunTime)
                        campo->RefCampoRunTime->limparValoresQuebraRegistro();
                // Groupers tied to this record's break are emptied as well, or the next
                // interaction would add to the totals of this one.
                for (const QString &nome : reg->QuebraArupadoresAssociados())
                    fContextoGeracao->ContextoRunTime().limparValoresAgrupador(nome);
            }
        } catch (const std::exception &e) {
            // Interactions are numbered from 1 in the message. In nested rules each level puts its
            // own line in front, so the text leads from the outer record to the one that failed.
            throw TavirError(QStringLiteral("Erro na interacao %1 do registro \"%2\":\r\n%3").arg(i + 1).arg(regra.IdRegistro(), mensagemDe(e)));
        }
        if (CedeVez)
            CedeVez();
    }
}

// Decides how many records an interaction gives: one without a key when it names no grouper, none
// when the grouper has no accumulator, otherwise one for each key that constroiRegistro accepts.
void TcaMotorGeracao::processaInteracao(TcaInteracao &pInteracao)
{
    const int n = fNivelRecursao;
    const QString nome = pInteracao.agrupadorChave.trimmed();
    if (nome.isEmpty()) {
        constroiRegistro(pInteracao, nullptr);
        return;
    }
    TrtValoresAgrupador *acumulador = fContextoGeracao->ContextoRunTime().ListaValoresAgrupador().getItem(nome);
    if (!acumulador)
        return;
    // A child key belongs to its parent's occurrence when it ends with the separator and the
    // parent's key.
    const QString sufixoPai = n > 1 ? kSeparador + fNiveis[n - 1].ChaveAgrupador : QString();
    fNiveis[n].ChaveUltimoRegistro.clear();
    // Each matching key overwrites the one before, so the last in the accumulator's order remains.
    // It must be known before the first record is built, as constroiRegistro compares every key
    // with it.
    if (pInteracao.temControleUltimoRegistro) {
        acumulador->processarOcorrenciasAgrupador([&](const QString &chave, const QString &, long double, bool &) {
            if (n == 1 || chave.endsWith(sufixoPai))
                fNiveis[n].ChaveUltimoRegistro = chave;
        });
    }
    // The keys are copied first: building a record feeds the accumulators again.
    QStringList chaves;
    acumulador->processarOcorrenciasAgrupador([&](const QString &chave, const QString &, long double, bool &) { chaves << chave; });
    for (const QString &chave : std::as_const(chaves))
        constroiRegistro(pInteracao, &chave);
}

// Builds and imports one record, then the records of its child rules. pChave is null for an
// interaction without a grouper; such a record gets no key parts and no children.
void TcaMotorGeracao::constroiRegistro(TcaInteracao &pInteracao, const QString *pChave)
{
    const int n = fNivelRecursao;
    Nivel &nivel = fNiveis[n];
    // Child keys that belong to other parents are dropped here; processaInteracao hands over the
    // whole list.
    if (pChave && n > 1 && !pChave->endsWith(kSeparador + fNiveis[n - 1].ChaveAgrupador))
        return;
    nivel.UltimoRegistro = pChave && pInteracao.temControleUltimoRegistro && *pChave == nivel.ChaveUltimoRegistro;
    TcaRegistro &regra = *nivel.Registro;
    TRegistroZET *reg = regra.RegistroZET();
    if (!reg)
        throw TavirError(QStringLiteral("O registro \"%1\" da regra de geração não está no leiaute.").arg(regra.IdRegistro()));
    // When the interaction has as many fields as the record, the id is emptied and set again for a
    // fresh start. With fewer fields the values are kept, since this interaction does not set the
    // others.
    if (reg->Count() == pInteracao.Count()) {
        fInterfaceRegistro->setIdRegistro(QString());
        fInterfaceRegistro->setIdRegistro(reg->Id());
    } else {
        fInterfaceRegistro->SetIDRegistroSemLimparValoresCampos(reg->Id());
    }
    fValoresChave = pChave ? pChave->split(kSeparador) : QStringList();
    preencheCampos(pInteracao, pChave);
    // The parent goes in before its children. Their own construction overwrites fValoresChave and
    // the fields of fInterfaceRegistro, so the parent's values are not available afterwards.
    importaRegistro();

    if (pChave && pInteracao.processaRegistrosFilhos && regra.TemcaRegistrosFilhos()) {
        // The child would need level n + 1, which fNiveis does not have at the limit.
        if (n >= kMaxNiveis)
            throw TavirError(QStringLiteral("As regras de geração do registro %1 se aninham em mais de %2 níveis.").arg(reg->Id()).arg(kMaxNiveis));
        // Must be set before going down: the children filter their keys by it.
        nivel.ChaveAgrupador = *pChave;
        for (int i = 0; i < regra.CountcaRegistrosFilhos(); ++i) {
            TcaRegistro *filho = regra.getcaRegistroFilho(i);
            if (!filho)
                continue;
            // A fresh level, so that the interaction and last key of the previous child are not
            // taken for this one's.
            fNiveis[n + 1] = Nivel{};
            fNiveis[n + 1].Registro = filho;
            ++fNivelRecursao;
            // Lowers the level in its destructor, which also runs when an exception passes
            // through. It holds a reference to fNivelRecursao itself, not a copy.
            struct Volta
            {
                int &nivel;
                ~Volta() { --nivel; }
            } volta{fNivelRecursao};
            processaInteracoes();
            // The interaction that ran last in the child, or null if none did. The break values of
            // its fields are cleared so that they do not carry over to the next key of the parent.
            if (TcaInteracao *atual = fNiveis[n + 1].Interacao)
                for (int c = 0; c < atual->Count(); ++c)
                    if (TcaCampo *campo = atual->getCampo(c); campo && campo->Campo && campo->Campo->RefCampoRunTime)
                        campo->Campo->RefCampoRunTime->limparValoresQuebraRegistro();
        }
    }
}

// Fills the record in three passes: constants, key parts and totals first, then the expressions
// that read them, and last the sums, virtual tables and groupers fed from the finished values.
// Joining the passes would let an expression read a field that is not set yet.
void TcaMotorGeracao::preencheCampos(TcaInteracao &pInteracao, const QString *pChave)
{
    // The key fields joined in the order of the interaction; the last pass uses it as the key in
    // the virtual tables.
    fChaveRegistro.clear();
    TrtListaValoresAgrupador &acumuladores = fContextoGeracao->ContextoRunTime().ListaValoresAgrupador();
    const bool ultimo = fNiveis[fNivelRecursao].UltimoRegistro;
    for (int i = 0; i < pInteracao.Count(); ++i) {
        TcaCampo *regra = pInteracao.getCampo(i);
        TCampoZET *campo = regra ? fInterfaceRegistro->FieldByName(regra->NomeCampo()) : nullptr;
        if (!campo)
            continue;
        switch (regra->TipoValor) {
        case regra_geracao::tvConstante: campo->setAsString(regra->Valor); break;
        case regra_geracao::tvChave: {
            try {
                const TcaAgrupadorCampoChave *parte = pInteracao.RelacaoAgrupadorCamposChave().getAgrupadorCampoChaveByName(campo->Nome());
                QString valor;
                // OrdemAgrupador counts from 1 and the list from 0: order 2 takes the second part
                // of the key. An order outside the key gives an empty text, which the fixed value
                // may then replace.
                if (parte && parte->OrdemAgrupador >= 1 && parte->OrdemAgrupador <= fValoresChave.size())
                    valor = fValoresChave.at(parte->OrdemAgrupador - 1);
                if (valor.trimmed().isEmpty() && parte && parte->TemValorFixo)
                    valor = parte->ValorFixo;
                campo->setAsString(valor);
                // Read back from the field, so the key is made of the value as the field returns
                // it and not of the raw part.
                fChaveRegistro += campo->AsString();
            } catch (const std::exception &e) {
                throw TavirError(QStringLiteral("Erro ao processar obtemValorCampoChaveInteracao Campo: %1 Agrupador: %2\r\n%3")
                                     .arg(campo->Nome(), regra->Valor, mensagemDe(e)));
            }
            break;
        }
        case regra_geracao::tvAgrupador: {
            TrtValoresAgrupador *a = acumuladores.getItem(regra->Valor.trimmed());
            // Without a key there is no total to look up, and the field is treated like one whose
            // total is missing.
            const TValor v = a && pChave ? a->getValor(*pChave) : TValor{};
            // A missing total becomes zero in a required field, "0,00" with 2 decimals, and stays
            // blank in another.
            if (!a || v.ValueS.isEmpty())
                campo->setAsString(campo->Obrigatorio ? textoNumeroCampo(0, campo->Decimal) : QString());
            else
                // A grouper's total is stored as it is, below zero too.
                campo->setAsString(textoNumeroCampo(v.ValueN, campo->Decimal, true));
            break;
        }
        case regra_geracao::tvFuncao: break;
        }
    }
    // The expressions, after every other field: they read the values set above.
    for (int i = 0; i < pInteracao.Count(); ++i) {
        TcaCampo *regra = pInteracao.getCampo(i);
        if (!regra || regra->TipoValor != regra_geracao::tvFuncao)
            continue;
        TCampoZET *campo = fInterfaceRegistro->FieldByName(regra->NomeCampo());
        if (!campo)
            continue;
        // The last record of a key list may have an expression of its own. If the rule has none
        // for it, the usual one is used; if that is missing too, the field keeps its value.
        const int fz = ultimo && regra->ValorUltimoRegistroFz >= 0 ? regra->ValorUltimoRegistroFz : regra->ValorFz;
        if (fz < 0)
            continue;
        TExpFzs &exp = regra->ExpressionFzs();
        exp.ClearValues();
        const TValor v = exp.execute(fz, nullptr, nullptr);
        exp.ClearValues();
        if (v.Tipo == QLatin1Char('N')) {
            // An empty result stays empty and does not become zero. A negative number is written
            // as 0 here, unlike a grouper's total above.
            campo->setAsString(v.ValueS.isEmpty() ? QString() : textoNumeroCampo(v.ValueN, campo->Decimal));
        } else {
            campo->setAsString(v.ValueS.texto());
        }
    }
    // Running sums, virtual tables and groupers: records built later see these.
    TRegistroZET *reg = fInterfaceRegistro->RegistroZET();
    // Goes over the fields of the record, not of the interaction, so values kept from before are
    // fed too.
    for (int i = 0; reg && i < reg->Count(); ++i) {
        TCampoZET *campo = reg->getCampoZET(i);
        const TFuncaoCampoZET *f = campo ? campo->Funcao() : nullptr;
        if (!f || !campo->RefCampoRunTime)
            continue;
        TrtCampo &rt = *campo->RefCampoRunTime;
        if (f->Soma && !rt.Valor().isEmpty())
            rt.fazerSoma(rt.NumeroDoValor());
        // Keyed by the joined key fields, so later expressions can find this record's value again.
        if (f->TemTabelaVirtual && rt.TabelaVirtual())
            rt.TabelaVirtual()->addS(fChaveRegistro, rt.Valor());
        // This can add keys to the accumulator being walked, which is why processaInteracao works
        // on a copy of them.
        if (f->Agrupadores())
            fValidador.processaAgrupadores(campo, rt.Valor());
    }
}

// Sends the current record to the importer of its block, chosen by the first character of the id.
// An empty id does nothing, and a block without a case here is ignored. In an inventory run block
// H alone is imported.
void TcaMotorGeracao::importaRegistro()
{
    TInterfaceRegistro &ir = *fInterfaceRegistro;
    const QString &id = ir.IdRegistro();
    if (id.isEmpty())
        return;
    diagnostico(ir.AsString() + QStringLiteral("  recursao : ") + QString::number(fNivelRecursao));
    try {
        // Called before the block is chosen, so it also sees records that an inventory run then
        // drops. An exception from it is reported like one from an importer.
        if (AntesDeImportar)
            AntesDeImportar(ir);
        switch (id.at(0).unicode()) {
        case u'E':
            if (!fSomenteInventario)
                fContextoImportacao->BlocoE().TrataRegBlocoE(ir);
            break;
        case u'G':
            if (!fSomenteInventario)
                fContextoImportacao->BlocoG().TrataRegBlocoG(ir);
            break;
        case u'H': fContextoImportacao->BlocoH().TrataRegBlocoH(ir); break;
        case u'8':
            if (!fSomenteInventario) {
                fContextoImportacao->Bloco8().TrataRegBloco8(ir);
                // Set after the import has succeeded; executar clears it at the start of a run.
                if (id == QLatin1String("8590"))
                    fProcessou8590 = true;
            }
            break;
        default: break;
        }
    } catch (const std::exception &e) {
        // The record's text is added to the message; processaInteracoes puts the interaction and
        // the record id in front of it when the record came from a rule.
        throw TavirError(mensagemDe(e) + QLatin1Char('\r') + ir.AsString());
    }
}

} // namespace tavir
