// The period engine: a period's creation, confirmation, opening and closing, and the rows every
// period needs. One command, one transaction; nothing is left half written.

#include "periods/operacoes_movimento.h"

#include "database/datamodules/dm.h"
#include "database/tabela_auto_incremento.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "periods/gravacao_p.h"
#include "periods/matriz_obrigatoriedade.h"
#include "periods/perfis_contribuinte.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_transaction.h"
#include "util/ao_sair.h"
#include "util/fiscal_codes.h"

#include <QDir>
#include <QFileInfo>

namespace tavir {

using internal::Colunas;
using internal::Gravacao;

namespace {

// Creates, confirms, opens and closes fiscal periods, and keeps the period tables' rows in step
// with the MOVIMENTO row. The public commands check their input with short autonomous reads, then
// do their writing through one Comando, whose transaction is rolled back unless commit is reached.
// Creation and confirmation meet in gravaLinhasConfirmacao, which writes the identification,
// accountant and inventory rows and ends in gravaLinhasPeriodo; a first opening reaches the same
// gravaLinhasPeriodo through completaPrimeiraAbertura. These helpers read MOVIMENTO again inside
// the transaction, so a command must write its changes to that row before calling them. The
// datasets and the snapshots of the open period are shared with the rest of the program and are
// refreshed or reset on success and on failure alike.
const QString kMovimento = QStringLiteral("T000_MOVIMENTO");
const QString kSequencial = QStringLiteral("T001_SEQUENCIAL");

// A column that is not in the row, and any column of an empty row, gives the same null value as a
// stored null. Callers rely on this to read a taxpayer or profile that was not found without a
// test of their own. The name is compared without regard to case and the first match wins.
FbValue campo(const Colunas &linha, const QString &nome)
{
    for (const auto &[c, v] : linha)
        if (c.compare(nome, Qt::CaseInsensitive) == 0)
            return v;
    return FbValue();
}

QString texto(const Colunas &linha, const QString &nome)
{
    return campo(linha, nome).toText();
}

// Blank text counts as empty, since fixed-width columns come back padded with spaces. A numeric
// zero is not empty.
bool vazio(const FbValue &v)
{
    return v.isNull() || (v.type() == FbValue::Type::Text && v.toText().trimmed().isEmpty());
}

// Blank or unreadable text falls back to the default as null does. Callers choose a default
// outside the real values, such as -1, when 0 has a meaning of its own.
int inteiroOu(const FbValue &v, int padrao)
{
    if (vazio(v))
        return padrao;
    try {
        return v.toInt();
    } catch (const TavirError &) {
        return padrao;
    }
}

FbValue dataValor(const FbValue &v)
{
    return v.isNull() ? FbValue() : FbValue(v.toDate());
}

// A text column of an integer value: the number when there is one, else null.
FbValue inteiroOuNulo(const FbValue &v)
{
    if (vazio(v))
        return FbValue();
    // Text that is not a number becomes null, so a badly typed register field does not stop the
    // whole command.
    try {
        return FbValue(v.toInt64());
    } catch (const TavirError &) {
        return FbValue();
    }
}

// The statements built here share the parameter name :M for the period's key; a statement run with
// this list must use that name.
std::vector<FbNamedValue> doMovimento(int m)
{
    return {{QStringLiteral("M"), m}};
}

// A table name cannot be a bound parameter, so it is put into the text. Pass only the fixed table
// names of this file, not input.
QString selectDoMovimento(const QString &tabela)
{
    return QStringLiteral("select T000_MOVIMENTO from %1 where T000_MOVIMENTO = :M").arg(tabela);
}

// A command's transaction on the main connection, rolled back unless committed.
class Comando
{
public:
    // Opens the transaction at once. The hook is handed on to Gravacao; it comes from the
    // environment's AntesDeGravar.
    Comando(TDM &dm, std::function<void(const QString &)> antes)
        : m_tr(dm.sqlCon.attachment(), FbTransaction::Scope::Connection), m_g(m_tr, std::move(antes))
    {
    }
    Gravacao &g() noexcept { return m_g; }
    FbTransaction &tr() noexcept { return m_tr; }
    void commit() { m_tr.commit(); }

private:
    // The order of these two members matters: m_g is built on m_tr, so the transaction must be
    // constructed first and destroyed last.
    FbTransaction m_tr;
    Gravacao m_g;
};

bool contemLetra(const QString &perfis, char letra)
{
    return perfis.contains(QLatin1Char(letra));
}

// Null and blank are not zero here: a profile or taxpayer field that was never filled in admits
// nothing, while "0" or " 0 " does.
bool ehZero(const FbValue &v)
{
    return !vazio(v) && v.toText().trimmed() == QLatin1String("0");
}

} // namespace

TOperacoesMovimento::TOperacoesMovimento(TDM &pDM, TAmbienteMovimento pAmbiente) : m_dm(pDM), m_ambiente(std::move(pAmbiente)) {}

const QStringList &TOperacoesMovimento::tabelasDoMotor()
{
    // Holds the period tables this engine writes itself. A helper that starts writing another
    // table needs its name here too. The list is built on the first call and handed out by
    // reference afterwards.
    static const QStringList tabelas{
        QStringLiteral("T101_IDENTIFICACAO"),       QStringLiteral("T108_CONTABILISTA"),
        QStringLiteral("T260_ISSPERIODOAPURACAO"),  QStringLiteral("T382_ICMSPERIODOAPURACAO"),
        QStringLiteral("T386_ICMSAJUSTEAPURACAO"),  QStringLiteral("T388_ICMSAPURACAO"),
        QStringLiteral("T390_IPIPERIODOAPURACAO"),  QStringLiteral("T396_IPIAPURACAO"),
        QStringLiteral("T551_INVENTARIO"),          QStringLiteral("T805_QCC"),
        QStringLiteral("T807_QCCCREDITOACUMULADO"), QStringLiteral("T811_QAF"),
    };
    return tabelas;
}

void TOperacoesMovimento::mensagem(TTipoMensagem pTipo, const QString &pTexto) const
{
    // The environment's handler comes before the data module's, which lets a caller redirect the
    // messages of one engine. With neither set the text is dropped, and the command's return value
    // is all that tells of a refusal.
    if (m_ambiente.Mensagem)
        m_ambiente.Mensagem(pTipo, pTexto);
    else if (m_dm.OnMensagem)
        m_dm.OnMensagem(pTipo, pTexto);
}

bool TOperacoesMovimento::pergunta(const QString &pTexto) const
{
    // With nobody to ask, the answer is no. In AbrirMovimento this means that an interrupted
    // exclusion is not resumed unattended.
    if (m_ambiente.Pergunta)
        return m_ambiente.Pergunta(pTexto);
    return m_dm.OnPergunta ? m_dm.OnPergunta(pTexto) : false;
}

QDate TOperacoesMovimento::hoje() const
{
    // The date can be supplied by the environment, which gives a fixed "today" for the defaults of
    // obtemDatasPeriodoFiscal.
    return m_ambiente.Hoje ? m_ambiente.Hoje() : QDate::currentDate();
}

// --- Dates ---------------------------------------------------------------------------------------

std::pair<QDate, QDate> TOperacoesMovimento::obtemDatasPeriodoFiscal(const QString &pPeriodo) const
{
    // The text is month then year: "022024" gives 1 to 29 February 2024. A part that is not a
    // number is taken from today, so an empty text gives the current month. criaMovimento does not
    // use this method for its input, because there a wrong period must be refused and not
    // replaced.
    const QDate d = hoje();
    bool okMes = false, okAno = false;
    int mes = pPeriodo.left(2).toInt(&okMes);
    int ano = pPeriodo.mid(2, 4).toInt(&okAno);
    if (!okMes)
        mes = d.month();
    if (!okAno)
        ano = d.year();
    const QDate inicio(ano, mes, 1);
    // A month such as 13 parses as a number but makes no date; both ends are then null and the
    // caller must be ready for that.
    if (!inicio.isValid())
        return {QDate(), QDate()};
    return {inicio, QDate(ano, mes, inicio.daysInMonth())};
}

// --- Profiles and obligations ----------------------------------------------------------------------

QString TOperacoesMovimento::calculaPerfilResultante(const QString &pPerfis, const QString &)
{
    // The order of the letters is the precedence, and the first one found is the result: "fg"
    // gives "g" and "hi" gives "h". The comparison is case-sensitive. A profile with none of the
    // four gives "f", so the result is not empty, which AbrirMovimento needs.
    for (const char letra : {'h', 'g', 'f', 'i'})
        if (contemLetra(pPerfis, letra))
            return QString(QLatin1Char(letra));
    return QStringLiteral("f");
}

std::vector<TObrigatoriedadeOferecida> TOperacoesMovimento::obrigatoriedadesDoPerfil(const QString &pPerfis, bool pImportacao,
                                                                                    const TAdmissaoPerfil &a)
{
    // One branch is taken, and the tests run h, f, g, i. This is not the precedence of
    // calculaPerfilResultante: "fg" gets the candidates of f here. With h, the presence of i
    // changes the list from S to GKNO. A profile without any of these letters leaves the list
    // empty and nothing is offered.
    QString candidatas;
    if (contemLetra(pPerfis, 'h'))
        candidatas = contemLetra(pPerfis, 'i') ? QStringLiteral("GKNO") : QStringLiteral("S");
    else if (contemLetra(pPerfis, 'f'))
        candidatas = pImportacao ? QStringLiteral("DEMOPN") : QStringLiteral("DMOPN");
    else if (contemLetra(pPerfis, 'g'))
        candidatas = QStringLiteral("DMOPQ");
    else if (contemLetra(pPerfis, 'i'))
        candidatas = QStringLiteral("BOPQ");
    // Zero is the value that admits. Some letters accept either of two sources: P is admitted by
    // the profile's PRF_RI or by the taxpayer's IND_RI. Candidates without a case of their own,
    // such as D, K and Q, fall to the default and are offered on import alone.
    const auto admite = [&a](QChar c) {
        switch (c.toLatin1()) {
        case 'O': return ehZero(a.PRF_RIDF);
        case 'M': return ehZero(a.PRF_LMC);
        case 'N': return ehZero(a.PRF_RV);
        case 'P': return ehZero(a.PRF_RI) || ehZero(a.IND_RI);
        case 'B': return ehZero(a.IND_ISS);
        case 'G': return ehZero(a.IND_ISS) || ehZero(a.PRF_ISS);
        case 'I': return ehZero(a.IND_ICMS) || ehZero(a.PRF_ICMS);
        case 'S': return true;
        default: return false;
        }
    };
    std::vector<TObrigatoriedadeOferecida> out;
    for (const QChar c : candidatas) {
        // An import takes the candidates as they are, since the admission fields are not consulted
        // for it. For example, "f" with PRF_LMC at 0 and the other fields null offers just M for a
        // new period, but D, E, M, O, P and N on import.
        if (!pImportacao && !admite(c))
            continue;
        const TObrigatoriedadeValidacao o = TMatrizObrigatoriedade::ConverteStringToObrigatoriedade(QString(c));
        out.push_back({QString(c), TMatrizObrigatoriedade::Descricao(o), TMatrizObrigatoriedade::Sigla(o)});
    }
    return out;
}

std::vector<TObrigatoriedadeOferecida> TOperacoesMovimento::carregaObrigatoriedades(const QString &pPerfis, bool pImportacao,
                                                                                   const QString &PeriodoFiscal, int pContribuinte)
{
    // The profile row is looked up by the exact first and last day of the month, so a profile
    // stored with other dates is not found. Its fields are then null and admit nothing; the
    // taxpayer's own indicators can still admit P, B or G.
    const auto [inicio, fim] = obtemDatasPeriodoFiscal(PeriodoFiscal);
    TAdmissaoPerfil a;
    FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous);
    Gravacao g(tr, {});
    const Colunas perfil = g.linha(QStringLiteral("select * from PERFIL where CONTRIBUINTE = :C and DATA_INICIAL = :I "
                                                  "and DATA_FINAL = :F order by CODIGO_PERFIL"),
                                   {{QStringLiteral("C"), pContribuinte}, {QStringLiteral("I"), inicio}, {QStringLiteral("F"), fim}});
    const Colunas contribuinte = g.linha(QStringLiteral("select * from CONTRIBUINTE where CONTRIBUINTE = :C"),
                                         {{QStringLiteral("C"), pContribuinte}});
    // The rows were copied into local values, so the read transaction can end before they are
    // evaluated.
    tr.commit();
    a.PRF_RIDF = campo(perfil, QStringLiteral("PRF_RIDF"));
    a.PRF_LMC = campo(perfil, QStringLiteral("PRF_LMC"));
    a.PRF_RV = campo(perfil, QStringLiteral("PRF_RV"));
    a.PRF_RI = campo(perfil, QStringLiteral("PRF_RI"));
    a.PRF_ISS = campo(perfil, QStringLiteral("PRF_ISS"));
    a.PRF_ICMS = campo(perfil, QStringLiteral("PRF_ICMS"));
    a.IND_RI = campo(contribuinte, QStringLiteral("IND_RI"));
    a.IND_ISS = campo(contribuinte, QStringLiteral("IND_ISS"));
    a.IND_ICMS = campo(contribuinte, QStringLiteral("IND_ICMS"));
    return obrigatoriedadesDoPerfil(pPerfis, pImportacao, a);
}

bool TOperacoesMovimento::validaObrigatoriedade(const QString &pPerfis, const QString &pObrigatoriedade,
                                                const QString &PeriodoFiscal, int pContribuinte)
{
    // Checks against the list for a new period, not the one for import, so a letter that is
    // offered on import alone is refused here. The comparison is exact: pass the letter trimmed
    // and in upper case.
    for (const TObrigatoriedadeOferecida &o : carregaObrigatoriedades(pPerfis, false, PeriodoFiscal, pContribuinte))
        if (o.codigo == pObrigatoriedade)
            return true;
    return false;
}

// --- Rows every period needs -----------------------------------------------------------------------

// The one row of a period table holding the apuração's dates, unless it is there.
void TOperacoesMovimento::incluiPeriodoApuracao(Gravacao &g, int pMovimento, const QString &pTabela, const QString &pPrefixo,
                                                QDate pDataIni, QDate pDataFim)
{
    // An existing row is left alone, dates included. Confirming a period whose dates have changed
    // therefore does not move the dates already stored in this table.
    if (g.existe(selectDoMovimento(pTabela), doMovimento(pMovimento)))
        return;
    // The date columns carry the table's own prefix: T382 gives T382_DT_INI and T382_DT_FIN.
    g.insere(pTabela, {{kMovimento, pMovimento}, {kSequencial, 1}, {pPrefixo + QStringLiteral("_DT_INI"), pDataIni},
                       {pPrefixo + QStringLiteral("_DT_FIN"), pDataFim}});
    // The row was numbered here and not by the key generator, so the generator is told that number
    // 1 of this table and period is in use.
    internal::garanteContador(m_dm.GeradorChaves(), pMovimento, pTabela, kSequencial, 1);
}

void TOperacoesMovimento::IncluirICMSPeriodoApuracao(Gravacao &g, int pMovimento, QDate DataIni, QDate DataFim)
{
    incluiPeriodoApuracao(g, pMovimento, QStringLiteral("T382_ICMSPERIODOAPURACAO"), QStringLiteral("T382"), DataIni, DataFim);
}

// The apuração row of a period: a new one has every value column zero but the balance carried from the
// period before; an existing one only takes the new balance.
void TOperacoesMovimento::incluiApuracao(Gravacao &g, int pMovimento, const QString &pTabela, const QString &pColunaSaldo,
                                         const QStringList &pColunasValor, const FbValue &pSaldoAnterior)
{
    // A null balance stays null, which keeps "not informed" apart from zero. Any other value
    // passes through the integer form used for the arithmetic on amounts, so it is stored in one
    // uniform shape.
    const FbValue saldo = pSaldoAnterior.isNull() ? FbValue() : internal::deMicro(internal::micro(pSaldoAnterior));
    if (g.existe(selectDoMovimento(pTabela), doMovimento(pMovimento))) {
        g.atualiza(pTabela, {{pColunaSaldo, saldo}}, kMovimento, pMovimento);
        return;
    }
    Colunas c{{kMovimento, pMovimento}, {kSequencial, 1}};
    // The balance is written only if pColunaSaldo is itself one of pColunasValor; both callers
    // include it. A balance column missing from the list would be lost on insert without an error.
    for (const QString &nome : pColunasValor)
        c.emplace_back(nome, nome == pColunaSaldo ? saldo : internal::deMicro(0));
    g.insere(pTabela, c);
    internal::garanteContador(m_dm.GeradorChaves(), pMovimento, pTabela, kSequencial, 1);
}

void TOperacoesMovimento::IncluirICMSApuracao(Gravacao &g, int pMovimento, const FbValue &pSaldoAnterior)
{
    QStringList colunas;
    // The number is padded to two digits, from T388_VL_01 to T388_VL_22; the seventh, T388_VL_07,
    // is the one that takes the balance.
    for (int i = 1; i <= 22; ++i)
        colunas << QStringLiteral("T388_VL_%1").arg(i, 2, 10, QLatin1Char('0'));
    incluiApuracao(g, pMovimento, QStringLiteral("T388_ICMSAPURACAO"), QStringLiteral("T388_VL_07"), colunas, pSaldoAnterior);
}

// Keeps one adjustment row with code 40 per period for the carried balance. It must run after
// IncluirICMSApuracao, because the sequence of the T388 row is the parent number of a new
// adjustment. Rows with other codes are not touched.
void TOperacoesMovimento::IncluirICMSAjusteApuracao(Gravacao &g, int pMovimento, const QString &pUF, const FbValue &pSaldoAnterior,
                                                    int pIncentivoFiscal)
{
    const QString t = QStringLiteral("T386_ICMSAJUSTEAPURACAO");
    const QString inc = QStringLiteral("T002_2_INCREMENTO");
    // max() over no rows is null, which becomes 0 here; the first adjustment of a period thus gets
    // increment 1.
    const auto maximo = [&g, pMovimento](const QString &sql) { return inteiroOu(g.valor(sql, doMovimento(pMovimento)), 0); };
    const int sequencia = maximo(QStringLiteral("select max(T001_SEQUENCIAL) from T388_ICMSAPURACAO where T000_MOVIMENTO = :M"));
    const int incremento = maximo(QStringLiteral("select max(T002_2_INCREMENTO) from T386_ICMSAJUSTEAPURACAO where T000_MOVIMENTO = :M"));
    // The caller passes IND_QAF as a number; any value but 0 sets the indicator to 1.
    const int indicador = pIncentivoFiscal != 0 ? 1 : 0;
    const FbValue valor = internal::deMicro(internal::micro(pSaldoAnterior));
    const bool existe = g.existe(QStringLiteral("select T000_MOVIMENTO from T386_ICMSAJUSTEAPURACAO where T000_MOVIMENTO = :M "
                                                "and T386_COD_AJ = 40"),
                                 doMovimento(pMovimento));
    if (existe) {
        // Written as its own statement because the key has two parts. Updating by the period's key
        // alone would overwrite every other adjustment of the period.
        g.executa(t,
                  QStringLiteral("update T386_ICMSAJUSTEAPURACAO set T386_UF_AJ = :UF, T386_VL_AJ = :VL, T386_IND_AP = :IND "
                                 "where T000_MOVIMENTO = :M and T386_COD_AJ = 40"),
                  {{QStringLiteral("UF"), pUF}, {QStringLiteral("VL"), valor}, {QStringLiteral("IND"), indicador},
                   {QStringLiteral("M"), pMovimento}});
        return;
    }
    // The increment goes on from the highest in use over all codes: with adjustments 1 to 3
    // stored, the new row is number 4.
    g.insere(t, {{kMovimento, pMovimento}, {kSequencial, sequencia}, {inc, incremento + 1}, {QStringLiteral("T386_UF_AJ"), pUF},
                 {QStringLiteral("T386_COD_AJ"), 40}, {QStringLiteral("T386_VL_AJ"), valor},
                 {QStringLiteral("T386_IND_AP"), indicador}});
    // The counter here is that of the increment column, unlike the other period tables, where
    // T001_SEQUENCIAL is the number given out.
    internal::garanteContador(m_dm.GeradorChaves(), pMovimento, t, inc, incremento + 1);
}

void TOperacoesMovimento::IncluirIPIPeriodoApuracao(Gravacao &g, int pMovimento, QDate pDataIni, QDate pDataFim)
{
    incluiPeriodoApuracao(g, pMovimento, QStringLiteral("T390_IPIPERIODOAPURACAO"), QStringLiteral("T390"), pDataIni, pDataFim);
}

void TOperacoesMovimento::IncluirIPIApuracao(Gravacao &g, int pMovimento, const FbValue &pSaldoAnterior)
{
    QStringList colunas;
    // The numbers are listed one by one because 14 and 15 are not among them. They are padded to
    // three digits, so 7 gives T396_VL_007, the column that takes the balance.
    for (const int i : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17})
        colunas << QStringLiteral("T396_VL_%1").arg(i, 3, 10, QLatin1Char('0'));
    incluiApuracao(g, pMovimento, QStringLiteral("T396_IPIAPURACAO"), QStringLiteral("T396_VL_007"), colunas, pSaldoAnterior);
}

void TOperacoesMovimento::IncluirQCC(Gravacao &g, int pMovimento, QDate pDataIni, QDate pDataFim)
{
    const QString t = QStringLiteral("T805_QCC");
    if (g.existe(selectDoMovimento(t), doMovimento(pMovimento))) {
        // For an existing row only the indicator goes back to 0; its dates stay as stored.
        g.atualiza(t, {{QStringLiteral("T805_IND_QCA"), 0}}, kMovimento, pMovimento);
        return;
    }
    g.insere(t, {{kMovimento, pMovimento}, {kSequencial, 1}, {QStringLiteral("T805_IND_QCA"), 0},
                 {QStringLiteral("T805_DT_INI"), pDataIni}, {QStringLiteral("T805_DT_FIN"), pDataFim}});
    internal::garanteContador(m_dm.GeradorChaves(), pMovimento, t, kSequencial, 1);
}

// Puts the credit remaining from the period before into the period's credit table. An existing row
// keeps what was accumulated and transferred in the period, and its totals are worked out again
// around the new opening amount.
void TOperacoesMovimento::IncluirQCCCreditoACumulado(Gravacao &g, int pMovimento, const FbValue &pSaldoAnterior)
{
    const QString t = QStringLiteral("T807_QCCCREDITOACUMULADO");
    const qint64 b = internal::micro(pSaldoAnterior);
    const Colunas linha = g.linha(QStringLiteral("select T000_MOVIMENTO, T807_VL_REM, T807_VL_ACUM, T807_VL_PU, T807_VL_TUT, "
                                                 "T807_VL_SLD from T807_QCCCREDITOACUMULADO where T000_MOVIMENTO = :M"),
                                  doMovimento(pMovimento));
    if (!linha.empty()) {
        const qint64 a = internal::micro(campo(linha, QStringLiteral("T807_VL_ACUM")));
        const qint64 transferido = internal::micro(campo(linha, QStringLiteral("T807_VL_TUT")));
        // The new balance is opening plus accumulated minus transferred. With 100 carried in, 50
        // accumulated and 30 transferred, T807_VL_PU becomes 150 and T807_VL_SLD 120. With 200
        // transferred the result would be -50, and 0 is stored.
        const qint64 saldo = b + a - transferido;
        g.atualiza(t,
                   {{QStringLiteral("T807_VL_REM"), internal::deMicro(b)}, {QStringLiteral("T807_VL_PU"), internal::deMicro(b + a)},
                    {QStringLiteral("T807_VL_SLD"), internal::deMicro(saldo < 0 ? 0 : saldo)}},
                   kMovimento, pMovimento);
        return;
    }
    // A new row has nothing accumulated or transferred yet, so its balance equals the amount
    // carried in.
    g.insere(t, {{kMovimento, pMovimento}, {kSequencial, 1}, {QStringLiteral("T807_VL_REM"), internal::deMicro(b)},
                 {QStringLiteral("T807_VL_SLD"), internal::deMicro(b)}, {QStringLiteral("T807_VL_ACUM"), internal::deMicro(0)},
                 {QStringLiteral("T807_VL_PU"), internal::deMicro(0)}, {QStringLiteral("T807_VL_TUT"), internal::deMicro(0)}});
    internal::garanteContador(m_dm.GeradorChaves(), pMovimento, t, kSequencial, 1);
}

void TOperacoesMovimento::AtualizarT101(Gravacao &g, int pMovimento, int pNovoValorCodFim)
{
    // Only updates: no identification row is made here. gravaLinhasConfirmacao has already created
    // it when it gets this far, while on a first opening it may be absent, and then the update
    // finds no row.
    if (!g.existe(QStringLiteral("select MOVIMENTO from MOVIMENTO where MOVIMENTO = :M"), doMovimento(pMovimento)))
        return;
    g.atualiza(QStringLiteral("T101_IDENTIFICACAO"), {{QStringLiteral("T101_COD_FIN"), pNovoValorCodFim}}, kMovimento, pMovimento);
}

void TOperacoesMovimento::IncluirQAF(Gravacao &g, int pMovimento, QDate pDataIni, QDate pDataFim, const QString &pIndQaf)
{
    const QString t = QStringLiteral("T811_QAF");
    // Only the value "2" gives 0; anything else, an empty IND_QAF included, gives 1.
    const int giaf = pIndQaf.trimmed() == QLatin1String("2") ? 0 : 1;
    if (g.existe(selectDoMovimento(t), doMovimento(pMovimento))) {
        g.atualiza(t, {{QStringLiteral("T811_IND_GIAF"), giaf}}, kMovimento, pMovimento);
        return;
    }
    g.insere(t, {{kMovimento, pMovimento}, {kSequencial, 1}, {QStringLiteral("T811_IND_GIAF"), giaf},
                 {QStringLiteral("T811_DT_INI"), pDataIni}, {QStringLiteral("T811_DT_FIN"), pDataFim}});
    internal::garanteContador(m_dm.GeradorChaves(), pMovimento, t, kSequencial, 1);
}

// Brings all the calculation rows of a period in line with its MOVIMENTO row. It may run any
// number of times: the helpers insert what is missing and otherwise refresh only the carried
// balances and indicators, so the other amounts of the period are kept.
void TOperacoesMovimento::gravaLinhasPeriodo(Gravacao &g, int pMovimento, const QString &pUF, bool pComQAF)
{
    // Read anew inside the caller's transaction. Dates, balances or IND_QAF changed by the same
    // command are seen here only if they were written before this call.
    const Colunas mov = g.linha(QStringLiteral("select * from MOVIMENTO where MOVIMENTO = :M"), doMovimento(pMovimento));
    // A null date is passed on as a null QDate, without attempting the conversion.
    const QDate ini = dataValor(campo(mov, QStringLiteral("DATA_INICIAL"))).isNull() ? QDate()
                                                                                    : campo(mov, QStringLiteral("DATA_INICIAL")).toDate();
    const QDate fim = dataValor(campo(mov, QStringLiteral("DATA_FINAL"))).isNull() ? QDate()
                                                                                  : campo(mov, QStringLiteral("DATA_FINAL")).toDate();
    const QString uf = pUF.trimmed();
    const FbValue saldo = campo(mov, QStringLiteral("SALDO_CREDOR_ANTERIOR"));
    const int indQaf = inteiroOu(campo(mov, QStringLiteral("IND_QAF")), 0);
    // The calculation row comes before its adjustment, whose parent number is read from it; the
    // other calls do not depend on each other.
    IncluirICMSPeriodoApuracao(g, pMovimento, ini, fim);
    IncluirICMSApuracao(g, pMovimento, saldo);
    IncluirICMSAjusteApuracao(g, pMovimento, uf, saldo, indQaf);
    IncluirIPIPeriodoApuracao(g, pMovimento, ini, fim);
    // IPI has its own carried balance column, apart from the one that feeds the ICMS calculation
    // and its adjustment.
    IncluirIPIApuracao(g, pMovimento, campo(mov, QStringLiteral("SALDO_CREDOR_ANTERIOR_IPI")));
    IncluirQCC(g, pMovimento, ini, fim);
    IncluirQCCCreditoACumulado(g, pMovimento, campo(mov, QStringLiteral("CRED_ACUM_REMAN")));
    AtualizarT101(g, pMovimento, inteiroOu(campo(mov, QStringLiteral("DOCUMENTO_SUBSTITUTO")), 0));
    if (pComQAF)
        IncluirQAF(g, pMovimento, ini, fim, texto(mov, QStringLiteral("IND_QAF")));
}

// --- Confirmation ------------------------------------------------------------------------------------

void TOperacoesMovimento::gravaLinhasConfirmacao(Gravacao &g, int m, bool pInseriu, const TInventarioMovimento *pInventario)
{
    // The automatic calculations run again, unless the period is locked.
    g.executa(QStringLiteral("MOVIMENTO"),
              QStringLiteral("update MOVIMENTO set EXEC_CA = 'S' where MOVIMENTO = :M and MOVIMENTO_BLOQUEADO is distinct from 'S'"),
              doMovimento(m));
    // Read after the update above and after whatever the calling command wrote, so everything
    // below works from the period's current dates and obligation.
    const Colunas mov = g.linha(QStringLiteral("select * from MOVIMENTO where MOVIMENTO = :M"), doMovimento(m));
    const FbValue codContribuinte = campo(mov, QStringLiteral("CONTRIBUINTE"));
    const Colunas c = g.linha(QStringLiteral("select * from CONTRIBUINTE where CONTRIBUINTE = :C"), {{QStringLiteral("C"), codContribuinte}});
    const QDate ini = campo(mov, QStringLiteral("DATA_INICIAL")).isNull() ? QDate() : campo(mov, QStringLiteral("DATA_INICIAL")).toDate();
    const QDate fim = campo(mov, QStringLiteral("DATA_FINAL")).isNull() ? QDate() : campo(mov, QStringLiteral("DATA_FINAL")).toDate();
    const QString obrigatoriedade = texto(mov, QStringLiteral("OBRIGATORIEDADE")).trimmed();
    // The profile is searched with adjusted copies of the dates. The period's own dates stay in
    // ini and fim, and it is these that go into the rows.
    QDate pIni = ini, pFim = fim;
    TDM::AjustaDataPerfil(pIni, pFim);
    const std::vector<FbNamedValue> chavePerfil{{QStringLiteral("C"), codContribuinte}, {QStringLiteral("I"), pIni},
                                                {QStringLiteral("F"), pFim}};
    const Colunas perfil = g.linha(QStringLiteral("select * from PERFIL where CONTRIBUINTE = :C and DATA_INICIAL = :I "
                                                  "and DATA_FINAL = :F order by CODIGO_PERFIL"),
                                   chavePerfil);

    const QString t101 = QStringLiteral("T101_IDENTIFICACAO");
    // The identification is filled only when it does not exist. A later confirmation leaves it as
    // the user has edited it, except for T101_COD_FIN, and also skips the accountant and the T260
    // row, which are handled inside this branch.
    if (!g.existe(selectDoMovimento(t101), doMovimento(m))) {
        const QString comMovimento = texto(mov, QStringLiteral("COMMOVIMENTO"));
        // The control-book indicators take the document only when the taxpayer has the period's profile.
        const QString letra = perfil.empty() ? QString() : obrigatoriedade.left(1);
        // "0" is the value of COMMOVIMENTO that means the period has data.
        const bool comDados = comMovimento.trimmed() == QLatin1String("0");
        // 0 marks the book as present and 1 as absent. A period with data, a profile and
        // obligation M gets T101_IND_LMC 0, while T101_IND_RIDF and T101_IND_RV get 1. Without a
        // profile letra is empty and all three are 1.
        const auto livro = [&](char doc) { return comDados && letra == QString(QLatin1Char(doc)) ? 0 : 1; };
        // Reads the taxpayer's register; a taxpayer that was not found gives nulls and not an
        // error.
        const auto tc = [&c](const char *nome) { return campo(c, QLatin1String(nome)); };
        Colunas l{
            {kMovimento, m},
            {kSequencial, 1},
            {QStringLiteral("T101_NOME_EMPR"), tc("NOME_EMPR")},
            {QStringLiteral("T101_CNPJ"), tc("CNPJ")},
            {QStringLiteral("T101_CPF"), tc("CPF")},
            {QStringLiteral("T101_UF"), tc("UF")},
            {QStringLiteral("T101_IE"), tc("IE")},
            {QStringLiteral("T101_COD_MUN"), inteiroOuNulo(tc("COD_MUN"))},
            {QStringLiteral("T101_IM"), tc("IM")},
            {QStringLiteral("T101_SUFRAMA"), tc("SUFRAMA")},
            {QStringLiteral("T101_PAIS"), tc("PAIS")},
            {QStringLiteral("T101_FANTASIA"), tc("FANTASIA")},
            {QStringLiteral("T101_NIRE"), tc("NIRE")},
            {QStringLiteral("T101_NOME_RESP"), tc("NOME_RESP")},
            {QStringLiteral("T101_CPF_RESP"), tc("CPF_RESP")},
            {QStringLiteral("T101_END"), tc("ENDE")},
            {QStringLiteral("T101_NUM"), tc("NUM")},
            {QStringLiteral("T101_COMPL"), tc("COMPL")},
            {QStringLiteral("T101_BAIRRO"), tc("BAIRRO")},
            {QStringLiteral("T101_FONE"), tc("FONE")},
            {QStringLiteral("T101_FAX"), tc("FAX")},
            {QStringLiteral("T101_EMAIL"), tc("EMAIL")},
            {QStringLiteral("T101_LFPD"), QStringLiteral("LFPD")},
            {QStringLiteral("T101_DT_INI"), ini},
            {QStringLiteral("T101_DT_FIN"), fim},
            {QStringLiteral("T101_COD_VER"), 2000},
            {QStringLiteral("T101_COD_FIN"), inteiroOu(campo(mov, QStringLiteral("DOCUMENTO_SUBSTITUTO")), 0)},
            {QStringLiteral("T101_COD_CTD"), obtemCodCtd(obrigatoriedade)},
            {QStringLiteral("T101_IND_ED"), 0},
            {QStringLiteral("T101_IND_ARQ"), obtemIndArq(obrigatoriedade)},
            {QStringLiteral("T101_IND_ANX_RS"), 3},
            {QStringLiteral("T101_ALIQ_RS"), 0},
            {QStringLiteral("T101_DT_INI_RS"), ini},
            {QStringLiteral("T101_DT_FIN_RS"), fim},
            {QStringLiteral("T101_IND_CRD"), 0},
            {QStringLiteral("T101_IND_ANX_CRD"), 1},
            {QStringLiteral("T101_ALIQ_CRD"), 0},
            {QStringLiteral("T101_DT_INI_CRD"), ini},
            {QStringLiteral("T101_DT_FIN_CRD"), fim},
            {QStringLiteral("T101_ALIQ_DED"), 7},
            {QStringLiteral("T101_DT_INI_DED"), ini},
            {QStringLiteral("T101_DT_FIN_DED"), fim},
            {QStringLiteral("T101_IND_GEF"), TDM::CalcularIND_GEF(comMovimento, letra.isEmpty() ? QChar() : letra.front())},
            {QStringLiteral("T101_IND_ESC"), QStringLiteral("G")},
            {QStringLiteral("T101_IND_RIDF"), livro('O')},
            {QStringLiteral("T101_IND_LMC"), livro('M')},
            {QStringLiteral("T101_IND_RV"), livro('N')},
            {QStringLiteral("T101_TXT_SN"), QStringLiteral("Documento emitido por ME/EPP optante pelo Simples Nacional")},
            {QStringLiteral("T101_TXT_RS"),
             QStringLiteral("ISS retido pelo tomador, nos termos do art. 21 da LC 123/06, correspondente à aplicação da alíquota "
                            "de %ALIQ_RT% % sobre a base de cálculo destacada.")},
            {QStringLiteral("T101_TXT_NEG"),
             QStringLiteral("Não gera direito a crédito fiscal, de acordo com o § 4º do art. 23 da LC 123/06.")},
            {QStringLiteral("T101_TXT_CRD1"), QStringLiteral("Não gera direito a crédito fiscal de ISS e IPI.")},
            {QStringLiteral("T101_TXT_CRD2"),
             QStringLiteral("Nos termos do art. 23 da LC 123/06 é permitido o aproveitamento do crédito de ICMS destacado neste "
                            "documento, correspondente à aplicação da alíquota de 0(zero) sobre a base de cálculo destacada")},
            {QStringLiteral("T101_TXT_DED"),
             QStringLiteral("ICMS-ST retido pela ME/EPP, responsável pelo imposto devido pelo adquirente, relativo à aplicação da "
                            "alíquota interna sobre a base de cálculo específica, com a dedução permitida sobre a operação própria, "
                            "conforme §§ 9º e 10 do art 3º da Res CGSN 51/08.")},
            {QStringLiteral("T101_COD_VER_LC"), QStringLiteral("1.00")},
        };
        // A column whose register field is null is left out of the insert altogether, so it gets
        // whatever the table gives an omitted column. A field that holds text which is not a
        // number is still written, as null.
        for (const char *opcional : {"COD_ASSIN", "CEP", "CEP_CP", "CP"})
            if (!tc(opcional).isNull())
                l.emplace_back(QStringLiteral("T101_") + QLatin1String(opcional), inteiroOuNulo(tc(opcional)));
        g.insere(t101, l);
        internal::garanteContador(m_dm.GeradorChaves(), m, t101, kSequencial, 1);

        // The T382 and T390 rows made here are found again by gravaLinhasPeriodo at the end, which
        // then leaves them alone. T260 has no helper there, so this is where its row comes from.
        for (const char *apelido : {"T382_ICMSPERIODOAPURACAO", "T390_IPIPERIODOAPURACAO", "T260_ISSPERIODOAPURACAO"}) {
            const QString t = QLatin1String(apelido);
            if (g.existe(selectDoMovimento(t), doMovimento(m)))
                continue;
            // The first four characters of the table name are the prefix of its columns:
            // T260_ISSPERIODOAPURACAO gives T260.
            const QString prefixo = t.left(4);
            g.insere(t, {{kMovimento, m}, {kSequencial, 1}, {prefixo + QStringLiteral("_DT_INI"), ini},
                         {prefixo + QStringLiteral("_DT_FIN"), fim}});
            internal::garanteContador(m_dm.GeradorChaves(), m, t, kSequencial, 1);
        }

        const QString t108 = QStringLiteral("T108_CONTABILISTA");
        const Colunas contador = g.linha(QStringLiteral("select * from CONTADOR where CONTRIBUINTE = :C"),
                                         {{QStringLiteral("C"), codContribuinte}});
        // An accountant register that is absent or has nothing filled in makes no T108 row. Text
        // fields count when they are not blank; the code fields of the second loop count when they
        // are not null, so a stored 0 is enough there.
        bool preenchido = false;
        for (const char *nome : {"NOME", "CNPJ", "CPF", "CRC", "UF", "UF_MUN", "ENDERECO", "NUM", "COMPL", "BAIRRO", "FONE", "FAX",
                                 "EMAIL"})
            preenchido = preenchido || !vazio(campo(contador, QLatin1String(nome)));
        for (const char *nome : {"COD_ASSIN", "COD_MUN", "CEP", "CEP_CP", "CP"})
            preenchido = preenchido || !campo(contador, QLatin1String(nome)).isNull();
        if (preenchido && !g.existe(selectDoMovimento(t108), doMovimento(m))) {
            const auto cc = [&contador](const char *nome) { return campo(contador, QLatin1String(nome)); };
            Colunas a{{kMovimento, m},
                      {kSequencial, 1},
                      {QStringLiteral("T108_NOME"), cc("NOME")},
                      {QStringLiteral("T108_CNPJ"), cc("CNPJ")},
                      {QStringLiteral("T108_CPF"), cc("CPF")},
                      {QStringLiteral("T108_CRC"), cc("CRC")},
                      {QStringLiteral("T108_UF"), cc("UF")},
                      {QStringLiteral("T108_END"), cc("ENDERECO")},
                      {QStringLiteral("T108_NUM"), cc("NUM")},
                      {QStringLiteral("T108_COMPL"), cc("COMPL")},
                      {QStringLiteral("T108_BAIRRO"), cc("BAIRRO")},
                      {QStringLiteral("T108_FONE"), cc("FONE")},
                      {QStringLiteral("T108_FAX"), cc("FAX")},
                      {QStringLiteral("T108_EMAIL"), cc("EMAIL")}};
            // As with the identification, null codes are left out of the insert.
            for (const char *opcional : {"COD_MUN", "COD_ASSIN", "CEP", "CEP_CP", "CP"})
                if (!cc(opcional).isNull())
                    a.emplace_back(QStringLiteral("T108_") + QLatin1String(opcional), inteiroOuNulo(cc(opcional)));
            g.insere(t108, a);
            internal::garanteContador(m_dm.GeradorChaves(), m, t108, kSequencial, 1);
        }
    }

    // The inventory row of an inventory period.
    const QString t551 = QStringLiteral("T551_INVENTARIO");
    // Only obligation P has this row; for the other obligations pInventario is ignored.
    if (obrigatoriedade.startsWith(QLatin1Char('P'))) {
        const std::vector<FbNamedValue> chave{{QStringLiteral("M"), m}};
        // A period that was just inserted has no inventory row yet, so the query is skipped for
        // it.
        const bool existe = !pInseriu && g.existe(QStringLiteral("select T000_MOVIMENTO from T551_INVENTARIO where T000_MOVIMENTO = :M "
                                                                 "and T001_SEQUENCIAL = 1"),
                                                  chave);
        // An existing row is rewritten only when the caller brings inventory data. Confirming with
        // a null pInventario keeps what is stored, and creates a row of defaults if there is none.
        if (!existe || pInventario) {
            const TInventarioMovimento inv = pInventario ? *pInventario : TInventarioMovimento{};
            // Missing data is stored as 0, 30 December 1899 and an empty text, so that the columns
            // are not null. The order of the three entries matters, because the update below takes
            // them by position.
            const Colunas valores{
                {QStringLiteral("T551_IND_DT"), inv.IND_DT.isNull() ? FbValue(0) : inteiroOuNulo(inv.IND_DT)},
                {QStringLiteral("T551_DT_INV"), inv.DT_INV.isNull() ? FbValue(QDate(1899, 12, 30)) : FbValue(inv.DT_INV.toDate())},
                {QStringLiteral("T551_NUM_LCTO"), inv.NUM_LCTO.isNull() ? FbValue(QString()) : FbValue(inv.NUM_LCTO.toText())}};
            if (existe) {
                g.executa(t551,
                          QStringLiteral("update T551_INVENTARIO set T551_IND_DT = :D, T551_DT_INV = :I, T551_NUM_LCTO = :N "
                                         "where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 1"),
                          {{QStringLiteral("D"), valores[0].second}, {QStringLiteral("I"), valores[1].second},
                           {QStringLiteral("N"), valores[2].second}, {QStringLiteral("M"), m}});
            } else {
                Colunas l{{kMovimento, m}, {kSequencial, 1}};
                l.insert(l.end(), valores.begin(), valores.end());
                g.insere(t551, l);
                internal::garanteContador(m_dm.GeradorChaves(), m, t551, kSequencial, 1);
            }
        }
    }

    // The carried balance's adjustment takes the taxpayer's UF.
    const bool comQAF = !perfil.empty() && inteiroOu(campo(perfil, QStringLiteral("COD_BF_ICMS")), -1) == 0;
    // Runs on every confirmation, also when the identification already existed, so a balance
    // changed in MOVIMENTO reaches the calculation rows. The QAF row is asked for only when the
    // profile's COD_BF_ICMS is 0; the default of -1 keeps a null from passing as 0.
    gravaLinhasPeriodo(g, m, texto(c, QStringLiteral("UF")), comQAF);
}

// --- Commands ------------------------------------------------------------------------------------

void TOperacoesMovimento::atualizaDatasets()
{
    // The period dataset reads the rows anew when it is next opened.
    m_dm.cdsMovimento.Close();
    // The client dataset and the query behind it are both closed; with the query left open, the
    // next opening could show rows read before the change.
    m_dm.Movimento.sqlds.Close();
}

// The key is located after the reopening, since closing the dataset loses its position.
void TOperacoesMovimento::posicionaMovimento(int pMovimento)
{
    atualizaDatasets();
    m_dm.cdsMovimento.Open();
    m_dm.cdsMovimento.Locate(QStringLiteral("MOVIMENTO"), FbValue(pMovimento));
}

// Asks for block 0 of the validation to be brought up to date, under the name of the
// identification dataset. Without a validation context there is nothing to mark.
void TOperacoesMovimento::marcaBloco0()
{
    if (m_dm.ContextoValidacao)
        m_dm.ContextoValidacao->marcaAtualizacaoBloco0(QStringLiteral("cdsIdentificacao"));
}

int TOperacoesMovimento::criarMovimento(const TNovoMovimento &d)
{
    // 0 means that no period is replaced: the duplicate check then leaves none out, and the
    // exclusion step is skipped.
    return criaMovimento(d, 0);
}

int TOperacoesMovimento::substituirPorMovimentoVazio(int pMovimentoAntigo, const TNovoMovimento &d)
{
    // The old period is excluded in the same transaction that stores the new one, so a failure
    // leaves the old one in place.
    return criaMovimento(d, pMovimentoAntigo);
}

// Returns the new period's key, or 0 after a message when the input is refused; nothing has been
// written by then. A failure during the writing undoes the rows, removes a folder made here and
// goes on to the caller as an exception.
int TOperacoesMovimento::criaMovimento(const TNovoMovimento &d, int pSubstituido)
{
    if (m_dm.MovimentoAberto() > 0) {
        mensagem(TTipoMensagem::Aviso, QStringLiteral("Existe um arquivo aberto. Feche o arquivo antes de criar um novo."));
        return 0;
    }
    const QString periodo = d.PeriodoFiscal.trimmed();
    bool okMes = false, okAno = false;
    const int mes = periodo.left(2).toInt(&okMes);
    const int ano = periodo.mid(2, 4).toInt(&okAno);
    // Stricter than obtemDatasPeriodoFiscal: both parts must be numbers and the text exactly six
    // characters long. "022024" gives 1 February 2024, while "132024" and "22024" are refused.
    const QDate primeiro = okMes && okAno && periodo.size() == 6 ? QDate(ano, mes, 1) : QDate();
    if (!primeiro.isValid()) {
        mensagem(TTipoMensagem::Erro, QStringLiteral("O Período fiscal informado é inválido."));
        return 0;
    }
    const QString obrigatoriedade = d.Obrigatoriedade.trimmed();
    const QDate ultimo(ano, mes, primeiro.daysInMonth());
    QDate ini = primeiro, fim = ultimo;
    // An inventory period covers a single day. With IND_DT 2 or 3 and an inventory date of 15 June
    // 2024, both ends are 15 June; in the other cases both are the last day of the month.
    // confirmarMovimento applies the same rule, so the two must change together.
    if (obrigatoriedade == QLatin1String("P")) {
        const int indDt = inteiroOu(d.Inventario.IND_DT, -1);
        if ((indDt == 2 || indDt == 3) && !d.Inventario.DT_INV.isNull())
            ini = fim = d.Inventario.DT_INV.toDate();
        else
            ini = fim = ultimo;
    }

    FbValue cnpj, ie;
    bool achou = false;
    {
        // The checks have their own short transaction, apart from the one that writes later.
        FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous);
        Gravacao g(tr, {});
        const Colunas c = g.linha(QStringLiteral("select CNPJ, IE from CONTRIBUINTE where CONTRIBUINTE = :C"),
                                  {{QStringLiteral("C"), d.Contribuinte}});
        achou = !c.empty();
        cnpj = campo(c, QStringLiteral("CNPJ"));
        ie = campo(c, QStringLiteral("IE"));
        // Periods are compared by the taxpayer's IE and not by its key, so two register entries
        // with the same IE count as one taxpayer. Obligation P is exempt, and the period being
        // replaced is left out because it would otherwise block its own replacement.
        if (achou && obrigatoriedade != QLatin1String("P")
            && g.existe(QStringLiteral("select m.MOVIMENTO from MOVIMENTO m join CONTRIBUINTE c on (c.CONTRIBUINTE = m.CONTRIBUINTE) "
                                       "where m.PERIODO_FISCAL = :P and c.IE = :IE and m.OBRIGATORIEDADE = :O and m.MOVIMENTO <> :S"),
                        {{QStringLiteral("P"), periodo}, {QStringLiteral("IE"), ie}, {QStringLiteral("O"), obrigatoriedade},
                         {QStringLiteral("S"), pSubstituido}})) {
            // The transaction ends before the message is shown, so none stays open while the user
            // reads it.
            tr.commit();
            mensagem(TTipoMensagem::Erro, QStringLiteral("Já existe na base do TAVIR um movimento com os mesmos dados fiscais."));
            return 0;
        }
        tr.commit();
    }
    if (!achou) {
        mensagem(TTipoMensagem::Erro, QStringLiteral("Selecione o contribuinte desejado!"));
        return 0;
    }

    // The key is drawn on its own (a failed creation leaves a gap, never a shared number).
    const int m = m_dm.GeradorChaves().NextID(QStringLiteral("MOVIMENTO"), QStringLiteral("MOVIMENTO"));
    // The folder's path depends on the key, which is why the number must be drawn before the
    // command begins.
    const QString pasta = m_dm.PastaDoMovimento(m, periodo, fim);
    // Tells a folder made by this call from one that was already there; only the former may be
    // removed after a failure.
    bool pastaCriada = false;
    QString pastaSubstituida;
    try {
        // The command lives inside the try block, so it has already been destroyed, and its
        // transaction rolled back, when the handler below closes the datasets.
        Comando cmd(m_dm, m_ambiente.AntesDeGravar);
        Gravacao &g = cmd.g();
        // The period is stored closed (STATUS "F"), unlocked and with its automatic calculations
        // due. Creating it does not open it; that takes a call of AbrirMovimento. POSSUI_INFO_GIAM
        // is "S" for obligation D alone, a value the ribbon later uses to decide on transmission.
        g.insere(QStringLiteral("MOVIMENTO"),
                 {{QStringLiteral("MOVIMENTO"), m},
                  {QStringLiteral("CONTRIBUINTE"), d.Contribuinte},
                  {QStringLiteral("DATA_INICIAL"), ini},
                  {QStringLiteral("DATA_FINAL"), fim},
                  {QStringLiteral("PERIODO_FISCAL"), periodo},
                  {QStringLiteral("ARQUIVO_MAG"), QStringLiteral("1")},
                  {QStringLiteral("STATUS"), QStringLiteral("F")},
                  {QStringLiteral("DOCUMENTO_SUBSTITUTO"), d.DocumentoSubstituto},
                  {QStringLiteral("COMMOVIMENTO"), d.ComMovimento},
                  {QStringLiteral("ALTERA_CADASTRO"), QStringLiteral("0")},
                  {QStringLiteral("CODIGO_CONVENIO"), QStringLiteral("2")},
                  {QStringLiteral("CODIGO_IDENTIFICACAO_PORTARIA"), QStringLiteral("1")},
                  {QStringLiteral("CNPJ_MF"), cnpj},
                  {QStringLiteral("SALDO_CREDOR_ANTERIOR"), d.SaldoCredorAnterior},
                  {QStringLiteral("SALDO_CREDOR_ANTERIOR_IPI"), d.SaldoCredorAnteriorIPI},
                  {QStringLiteral("CRED_ACUM_REMAN"), d.CredAcumReman},
                  {QStringLiteral("PERFIL_ORIGINAL"), d.PerfilOriginal},
                  {QStringLiteral("PERFIL_RESULTANTE"), calculaPerfilResultante(d.PerfilOriginal, obrigatoriedade)},
                  {QStringLiteral("OBRIGATORIEDADE"), obrigatoriedade},
                  {QStringLiteral("POSSUI_INFO_GIAM"), obrigatoriedade == QLatin1String("D") ? QStringLiteral("S") : QStringLiteral("N")},
                  {QStringLiteral("IND_QAF"), d.IndQaf},
                  {QStringLiteral("EXEC_CA"), QStringLiteral("S")},
                  {QStringLiteral("MOVIMENTO_BLOQUEADO"), QStringLiteral("N")},
                  {QStringLiteral("CONTRIBUINTE_SUBSTITUTO_NA_UF"), QStringLiteral("N")}});
        gravaLinhasConfirmacao(g, m, true, &d.Inventario);
        // gravaLinhasConfirmacao still updates MOVIMENTO, so the row is stamped after it.
        internal::carimbaCheckReg(m_dm, cmd.tr(), QStringLiteral("MOVIMENTO"), QStringLiteral("MOVIMENTO"), m);
        // The month's profile is written here, once the period is confirmed.
        if (d.GravarPerfilSTDA) {
            TOperacoesPerfil perfis(m_dm);
            perfis.gravaPerfilSTDA(g, d.Contribuinte, primeiro, ultimo, d.PerfilOriginal);
        }
        if (pSubstituido > 0) {
            // The old period's folder is worked out while its row still exists, since the
            // exclusion below takes away the data the path is made from. Here the path is only
            // remembered.
            const Colunas antigo = g.linha(QStringLiteral("select PERIODO_FISCAL, DATA_FINAL from MOVIMENTO where MOVIMENTO = :M"),
                                           doMovimento(pSubstituido));
            if (!antigo.empty())
                pastaSubstituida = m_dm.PastaDoMovimento(pSubstituido, antigo[0].second.toText().trimmed(),
                                                         antigo[1].second.isNull() ? QDate() : antigo[1].second.toDate());
            excluiNoComando(g, pSubstituido);
        }
        // The folder is made before the period is stored: a name taken by a file, or a folder
        // that cannot be made, stores nothing.
        if (!QFileInfo(pasta).isDir()) {
            // mkpath also creates missing parent folders; the removal after a failure takes away
            // the last one only.
            if (!QDir().mkpath(pasta))
                throw EInOutError(QStringLiteral("Não foi possível criar a pasta \"%1\".").arg(pasta), pasta);
            pastaCriada = true;
        }
        // The last step that can fail. What comes after it cannot undo the new period.
        cmd.commit();
    } catch (...) {
        // The rollback does not reach the file system, so the new folder has to be removed by
        // hand.
        if (pastaCriada)
            QDir(pasta).removeRecursively();
        atualizaDatasets();
        throw;
    }
    // The profiles are reopened after the commit, when the row written by gravaPerfilSTDA is
    // visible to other transactions.
    if (d.GravarPerfilSTDA)
        TOperacoesPerfil(m_dm).reabrePerfis();
    // The old folder goes only after the commit: had it been removed earlier, a rollback would
    // bring back a period without its files. If the removal fails, the new period stands all the
    // same.
    if (!pastaSubstituida.isEmpty() && QFileInfo::exists(pastaSubstituida))
        QDir(pastaSubstituida).removeRecursively();
    atualizaDatasets();
    return m;
}

// Applies the user's confirmation to a stored period: its dates when it is an inventory period,
// then the rows it needs. Returns false only when the period does not exist; other failures are
// thrown after the rollback.
bool TOperacoesMovimento::confirmarMovimento(int pMovimento, const TInventarioMovimento *pInventario)
{
    try {
        Comando cmd(m_dm, m_ambiente.AntesDeGravar);
        Gravacao &g = cmd.g();
        const Colunas mov = g.linha(QStringLiteral("select * from MOVIMENTO where MOVIMENTO = :M"), doMovimento(pMovimento));
        if (mov.empty())
            return false;
        Colunas mudancas{{QStringLiteral("CONTRIBUINTE_SUBSTITUTO_NA_UF"), QStringLiteral("N")}};
        // An inventory period's dates follow its inventory date.
        if (texto(mov, QStringLiteral("OBRIGATORIEDADE")).trimmed() == QLatin1String("P") && pInventario) {
            // The month is taken from PERIODO_FISCAL and not from the stored dates, which may hold
            // the day of an earlier inventory date. Period "062024" with IND_DT 1 thus goes back
            // to 30 June.
            const auto [primeiro, ultimo] = obtemDatasPeriodoFiscal(texto(mov, QStringLiteral("PERIODO_FISCAL")));
            const int indDt = inteiroOu(pInventario->IND_DT, -1);
            const QDate data = (indDt == 2 || indDt == 3) && !pInventario->DT_INV.isNull() ? pInventario->DT_INV.toDate() : ultimo;
            mudancas.emplace_back(QStringLiteral("DATA_INICIAL"), data);
            mudancas.emplace_back(QStringLiteral("DATA_FINAL"), data);
        }
        // Must come before gravaLinhasConfirmacao, which reads the dates from the stored row.
        g.atualiza(QStringLiteral("MOVIMENTO"), mudancas, QStringLiteral("MOVIMENTO"), pMovimento);
        gravaLinhasConfirmacao(g, pMovimento, false, pInventario);
        internal::carimbaCheckReg(m_dm, cmd.tr(), QStringLiteral("MOVIMENTO"), QStringLiteral("MOVIMENTO"), pMovimento);
        cmd.commit();
    } catch (...) {
        atualizaDatasets();
        throw;
    }
    atualizaDatasets();
    return true;
}

// Called on every opening, but does its work once: it copies the accountant, taxpayer and profile
// into the period, and the values it writes make the check below fail the next time. It runs in
// the opening's transaction and is undone with it.
void TOperacoesMovimento::completaPrimeiraAbertura(Gravacao &g, int m)
{
    const Colunas mov = g.linha(QStringLiteral("select * from MOVIMENTO where MOVIMENTO = :M"), doMovimento(m));
    const FbValue codContribuinte = campo(mov, QStringLiteral("CONTRIBUINTE"));
    const Colunas c = g.linha(QStringLiteral("select * from CONTRIBUINTE where CONTRIBUINTE = :C"), {{QStringLiteral("C"), codContribuinte}});
    const QDate ini = campo(mov, QStringLiteral("DATA_INICIAL")).isNull() ? QDate() : campo(mov, QStringLiteral("DATA_INICIAL")).toDate();
    const QDate fim = campo(mov, QStringLiteral("DATA_FINAL")).isNull() ? QDate() : campo(mov, QStringLiteral("DATA_FINAL")).toDate();
    QDate pIni = ini, pFim = fim;
    TDM::AjustaDataPerfil(pIni, pFim);
    const Colunas perfil = g.linha(QStringLiteral("select * from PERFIL where CONTRIBUINTE = :C and DATA_INICIAL = :I "
                                                  "and DATA_FINAL = :F order by CODIGO_PERFIL"),
                                   {{QStringLiteral("C"), codContribuinte}, {QStringLiteral("I"), pIni}, {QStringLiteral("F"), pFim}});
    const QString t101 = QStringLiteral("T101_IDENTIFICACAO");
    const Colunas id = g.linha(QStringLiteral("select * from T101_IDENTIFICACAO where T000_MOVIMENTO = :M"), doMovimento(m));
    // The registers must be complete enough to copy: a profile for the period's dates with both
    // PRF_ISS and PRF_ICMS, and a taxpayer with IND_PETR and IND_IMUN. Until then the period opens
    // without this step, and a later opening tries again.
    const bool registroCompleto = !perfil.empty() && !campo(perfil, QStringLiteral("PRF_ISS")).isNull()
                                  && !campo(perfil, QStringLiteral("PRF_ICMS")).isNull()
                                  && !campo(c, QStringLiteral("IND_PETR")).isNull() && !campo(c, QStringLiteral("IND_IMUN")).isNull();
    // One of these five fields being filled is enough to leave the period as it is, even an
    // IND_QAF given at creation. A missing identification row reads as null and does not prevent
    // the step.
    const bool semPerfil = campo(id, QStringLiteral("T101_PRF_ISS")).isNull() && campo(id, QStringLiteral("T101_PRF_ICMS")).isNull()
                           && campo(mov, QStringLiteral("IND_PETR")).isNull() && campo(mov, QStringLiteral("IND_QAF")).isNull()
                           && campo(mov, QStringLiteral("IND_IMUN")).isNull();
    if (!registroCompleto || !semPerfil)
        return;

    // a. The accountant.
    const QString t108 = QStringLiteral("T108_CONTABILISTA");
    const Colunas contador = g.linha(QStringLiteral("select * from CONTADOR where CONTRIBUINTE = :C"), {{QStringLiteral("C"), codContribuinte}});
    const auto cc = [&contador](const char *nome) { return campo(contador, QLatin1String(nome)); };
    // An existing accountant row is brought up to the register. Its text columns are all
    // overwritten, while the numeric ones change only when the register has a value, so an older
    // code can remain.
    if (g.existe(selectDoMovimento(t108), doMovimento(m))) {
        const auto textoOuVazio = [&](const char *nome) { return FbValue(cc(nome).toText()); };
        Colunas a{{QStringLiteral("T108_NOME"), textoOuVazio("NOME")},     {QStringLiteral("T108_CNPJ"), textoOuVazio("CNPJ")},
                  {QStringLiteral("T108_CPF"), textoOuVazio("CPF")},       {QStringLiteral("T108_CRC"), textoOuVazio("CRC")},
                  {QStringLiteral("T108_UF"), textoOuVazio("UF")},         {QStringLiteral("T108_END"), textoOuVazio("ENDERECO")},
                  {QStringLiteral("T108_NUM"), textoOuVazio("NUM")},       {QStringLiteral("T108_COMPL"), textoOuVazio("COMPL")},
                  {QStringLiteral("T108_BAIRRO"), textoOuVazio("BAIRRO")}, {QStringLiteral("T108_FONE"), textoOuVazio("FONE")},
                  {QStringLiteral("T108_FAX"), textoOuVazio("FAX")},       {QStringLiteral("T108_EMAIL"), textoOuVazio("EMAIL")}};
        if (!vazio(cc("COD_MUN")))
            a.emplace_back(QStringLiteral("T108_COD_MUN"), inteiroOuNulo(cc("COD_MUN")));
        for (const char *opcional : {"COD_ASSIN", "CEP", "CEP_CP", "CP"})
            if (!cc(opcional).isNull())
                a.emplace_back(QStringLiteral("T108_") + QLatin1String(opcional), inteiroOuNulo(cc(opcional)));
        g.atualiza(t108, a, kMovimento, m);
    } else {
        bool preenchido = false;
        // All the fields are tested with vazio here, so blanks do not count as filled; a numeric 0
        // does.
        for (const char *nome : {"NOME", "COD_ASSIN", "CNPJ", "CPF", "CRC", "UF", "UF_MUN", "COD_MUN", "CEP", "ENDERECO", "NUM",
                                 "COMPL", "BAIRRO", "CEP_CP", "CP", "FONE", "FAX", "EMAIL"})
            preenchido = preenchido || !vazio(cc(nome));
        if (preenchido) {
            // Turns a 0 into null for the municipality and the two postal codes. COD_ASSIN and CP
            // do not pass through it and keep a 0.
            const auto nuloSeZero = [&](const char *nome) {
                const FbValue v = inteiroOuNulo(cc(nome));
                return !v.isNull() && v.toInt64() == 0 ? FbValue() : v;
            };
            g.insere(t108, {{kMovimento, m},
                            {kSequencial, 1},
                            {QStringLiteral("T108_NOME"), cc("NOME")},
                            {QStringLiteral("T108_COD_ASSIN"), inteiroOuNulo(cc("COD_ASSIN"))},
                            {QStringLiteral("T108_CNPJ"), cc("CNPJ")},
                            {QStringLiteral("T108_CPF"), cc("CPF")},
                            {QStringLiteral("T108_CRC"), cc("CRC")},
                            {QStringLiteral("T108_UF"), cc("UF")},
                            {QStringLiteral("T108_COD_MUN"), nuloSeZero("COD_MUN")},
                            {QStringLiteral("T108_CEP"), nuloSeZero("CEP")},
                            {QStringLiteral("T108_END"), cc("ENDERECO")},
                            {QStringLiteral("T108_NUM"), cc("NUM")},
                            {QStringLiteral("T108_COMPL"), cc("COMPL")},
                            {QStringLiteral("T108_BAIRRO"), cc("BAIRRO")},
                            {QStringLiteral("T108_CEP_CP"), nuloSeZero("CEP_CP")},
                            {QStringLiteral("T108_CP"), inteiroOuNulo(cc("CP"))},
                            {QStringLiteral("T108_FONE"), cc("FONE")},
                            {QStringLiteral("T108_FAX"), cc("FAX")},
                            {QStringLiteral("T108_EMAIL"), cc("EMAIL")}});
            internal::garanteContador(m_dm.GeradorChaves(), m, t108, kSequencial, 1);
        }
    }

    // b. The identification takes the taxpayer register.
    if (!id.empty()) {
        const auto tc = [&c](const char *nome) { return campo(c, QLatin1String(nome)); };
        Colunas l;
        // Pairs of target and source column. The names match after the prefix except for T101_END,
        // which comes from ENDE. Values are copied as they are, so a null in the register clears
        // what the identification held.
        const std::pair<const char *, const char *> copia[] = {
            {"T101_NOME_EMPR", "NOME_EMPR"}, {"T101_CNPJ", "CNPJ"},       {"T101_CPF", "CPF"},         {"T101_UF", "UF"},
            {"T101_IE", "IE"},               {"T101_IM", "IM"},           {"T101_SUFRAMA", "SUFRAMA"}, {"T101_PAIS", "PAIS"},
            {"T101_FANTASIA", "FANTASIA"},   {"T101_NIRE", "NIRE"},       {"T101_CPF_RESP", "CPF_RESP"}, {"T101_CEP", "CEP"},
            {"T101_END", "ENDE"},            {"T101_NUM", "NUM"},         {"T101_COMPL", "COMPL"},     {"T101_BAIRRO", "BAIRRO"},
            {"T101_CEP_CP", "CEP_CP"},       {"T101_CP", "CP"},           {"T101_FONE", "FONE"},       {"T101_FAX", "FAX"},
            {"T101_EMAIL", "EMAIL"},         {"T101_CRED", "CRED"},       {"T101_NOME_RESP", "NOME_RESP"},
            {"T101_COD_ASSIN", "COD_ASSIN"}, {"T101_COD_MUN", "COD_MUN"},
        };
        for (const auto &[destino, origem] : copia)
            l.emplace_back(QLatin1String(destino), tc(origem));
        l.emplace_back(QStringLiteral("T101_LFPD"), QStringLiteral("LFPD"));
        // The text is trimmed, but a null stays null and does not become an empty text.
        l.emplace_back(QStringLiteral("T101_UF_GR"), tc("UF_GR").isNull() ? FbValue() : FbValue(tc("UF_GR").toText().trimmed()));
        l.emplace_back(QStringLiteral("T101_PRF_ISS"), campo(perfil, QStringLiteral("PRF_ISS")));
        l.emplace_back(QStringLiteral("T101_PRF_ICMS"), campo(perfil, QStringLiteral("PRF_ICMS")));
        // Only the ISS and ICMS profiles are taken over; the remaining profile and activity
        // columns are cleared, so no older answer stays beside the new profile.
        for (const char *nulo : {"T101_PRF_RIDF", "T101_PRF_RUDF", "T101_PRF_LMC", "T101_PRF_RV", "T101_PRF_RI", "T101_IND_ISS",
                                 "T101_IND_RT", "T101_IND_ICMS", "T101_IND_ST", "T101_IND_AT", "T101_IND_IPI", "T101_IND_RI",
                                 "T101_IND_EC"})
            l.emplace_back(QLatin1String(nulo), FbValue());
        g.atualiza(t101, l, kMovimento, m);
    }

    // c. The period row takes the taxpayer's indicators.
    Colunas p{{QStringLiteral("IND_PETR"), campo(c, QStringLiteral("IND_PETR"))},
              {QStringLiteral("IND_IMUN"), campo(c, QStringLiteral("IND_IMUN"))}};
    // With COD_BF_ICMS at 1, IND_QAF is set to 0; otherwise the column is left out of the update
    // and keeps its value.
    if (inteiroOu(campo(perfil, QStringLiteral("COD_BF_ICMS")), -1) == 1)
        p.emplace_back(QStringLiteral("IND_QAF"), 0);
    // Must precede gravaLinhasPeriodo, which reads IND_QAF from this row for the adjustment's
    // indicator.
    g.atualiza(QStringLiteral("MOVIMENTO"), p, QStringLiteral("MOVIMENTO"), m);

    // d. The rows every period needs; the carried balance's adjustment takes the identification's UF.
    const FbValue ufIdentificacao = g.valor(QStringLiteral("select T101_UF from T101_IDENTIFICACAO where T000_MOVIMENTO = :M"), doMovimento(m));
    // The UF is read back after step b, so it is already the one copied from the taxpayer. No QAF
    // row is made on opening; that belongs to the confirmation.
    gravaLinhasPeriodo(g, m, ufIdentificacao.toText(), false);
}

// Opens one period: checks, then first-opening rows, status and snapshots in one command, then the
// validation contexts, the dataset's position and the data folder. The notice goes out last, when
// listeners can already read the new state. Returns false for a refusal, and throws when the
// writing fails.
bool TOperacoesMovimento::AbrirMovimento(int pMovimento)
{
    if (m_dm.MovimentoAberto() >= 1) {
        mensagem(TTipoMensagem::Aviso, QStringLiteral("Existe um arquivo aberto.\r\nPara abrir um arquivo todos os outros precisam estar fechados"));
        return false;
    }
    Colunas mov;
    {
        FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous);
        Gravacao g(tr, {});
        mov = g.linha(QStringLiteral("select * from MOVIMENTO where MOVIMENTO = :M"), doMovimento(pMovimento));
        tr.commit();
    }
    if (mov.empty())
        return false;
    // Status "D" marks an exclusion that was begun but not finished. On yes it is carried on and
    // nothing is opened; on no the period opens like any other.
    if (texto(mov, QStringLiteral("STATUS")).trimmed().toUpper() == QLatin1String("D")
        && pergunta(QStringLiteral("Este arquivo está sendo excluido. Deseja continuar a exclusão?"))) {
        excluirMovimento(pMovimento);
        marcaBloco0();
        return false;
    }
    const QString perfil = texto(mov, QStringLiteral("PERFIL_RESULTANTE")).trimmed();
    // The profile's first letter goes into the validation context further down, and taking it from
    // an empty text is not allowed.
    if (perfil.isEmpty()) {
        mensagem(TTipoMensagem::Informacao, QStringLiteral("Este arquivo não tem perfil"));
        marcaBloco0();
        return false;
    }
    // Nothing read before stays open: every period table's dataset opens for this period.
    m_dm.fechaDataSetsDoPeriodo();
    try {
        Comando cmd(m_dm, m_ambiente.AntesDeGravar);
        Gravacao &g = cmd.g();
        // In the same transaction as the status change: if the period cannot be opened, the rows
        // completed here are rolled back too.
        completaPrimeiraAbertura(g, pMovimento);
        try {
            internal::mudaSituacao(m_dm, g, pMovimento, QLatin1Char('A'));
        } catch (const EDatabaseError &e) {
            // Another program has a period open: the database holds one open period at a time.
            if (!e.isUniqueViolation())
                throw;
            // Leaving from here destroys the command without a commit. This is an ordinary
            // refusal, with a message and false; any other database error is rethrown to the outer
            // handler.
            atualizaDatasets();
            mensagem(TTipoMensagem::Aviso,
                     QStringLiteral("Existe um arquivo aberto.\r\nPara abrir um arquivo todos os outros precisam estar fechados"));
            return false;
        }
        // The snapshots are read inside the command, so the period is open in both or in neither.
        if (TContextoAplicacao *ctx = m_dm.ContextoAplicacao()) {
            // The datasets are closed first so that the snapshots do not read the row as it was
            // before the status change.
            atualizaDatasets();
            ctx->DadosMovimento().atualizaDados(pMovimento);
            ctx->DadosIdentificacao().atualizaDados(pMovimento);
        }
        cmd.commit();
    } catch (...) {
        // The snapshots may already name the new period when the commit fails, so they are reset;
        // otherwise the program would take a period as open that the database has closed.
        if (TContextoAplicacao *ctx = m_dm.ContextoAplicacao()) {
            ctx->DadosMovimento().fecha();
            ctx->DadosIdentificacao().Movimento = -1;
        }
        atualizaDatasets();
        throw;
    }
    atualizaDatasets();
    if (TContextoZET *contexto = m_dm.Contexto()) {
        // The validation takes single letters: the resulting profile, and the obligation or a null
        // character when there is none.
        contexto->DadosAplicacao().PerfilValidacao = perfil.front();
        const QString obrigatoriedade = texto(mov, QStringLiteral("OBRIGATORIEDADE")).trimmed();
        contexto->DadosAplicacao().Obrigatoriedade = obrigatoriedade.isEmpty() ? QChar() : obrigatoriedade.front();
    }
    // Block 0 of the validation is made anew for the opened period.
    if (m_dm.ContextoValidacao)
        m_dm.ContextoValidacao->gerarBloco0(true);
    // The period dataset stays on the opened period, whose data folder the program then uses.
    posicionaMovimento(pMovimento);
    // Called after the dataset has been placed on the period, because the folder is that of the
    // current one.
    m_dm.PathDados2 = m_dm.DefinirCaminhoDadosDoMovimento();
    marcaBloco0();
    // The ribbon follows the opened period.
    m_dm.avisaMudancaMovimentoAberto();
    return true;
}

// Returns true when a period was open and its status was changed. With none open it still clears
// the shared state and returns false.
bool TOperacoesMovimento::FecharMovimento()
{
    TContextoAplicacao *ctx = m_dm.ContextoAplicacao();
    // The key is taken before the snapshots are reset; afterwards the open period could no longer
    // be told.
    const int m = m_dm.MovimentoAberto();
    // No period is open from here on, even when its row cannot be written.
    if (ctx) {
        ctx->DadosMovimento().fecha();
        ctx->DadosIdentificacao().Movimento = -1;
    }
    m_dm.PathDados2.clear();
    bool fechou = false;
    if (m >= 1) {
        try {
            Comando cmd(m_dm, m_ambiente.AntesDeGravar);
            // A result above zero means that the status was changed; if the row is gone, the
            // method goes on and returns false.
            fechou = internal::mudaSituacao(m_dm, cmd.g(), m, QLatin1Char('F')) > 0;
            cmd.commit();
        } catch (...) {
            atualizaDatasets();
            throw;
        }
    }
    // The period tables' datasets of every module open again for the next period.
    m_dm.fechaDataSetsDoPeriodo();
    // The period dataset reads the closed row anew and stays on it.
    if (fechou)
        posicionaMovimento(m);
    else if (m >= 1)
        atualizaDatasets();
    return fechou;
}

// Copies the carried balances from the calculation rows back into MOVIMENTO, the reverse of
// gravaLinhasPeriodo. Without this step, a balance edited in T388 or T396 would be overwritten by
// the old one at the next confirmation.
void TOperacoesMovimento::AtualizaSaldoCredorPeriodoAnterior(int pMovimento)
{
    try {
        Comando cmd(m_dm, m_ambiente.AntesDeGravar);
        Gravacao &g = cmd.g();
        // Each query is paired with the MOVIMENTO column that feeds the same field in
        // gravaLinhasPeriodo; a pair that does not match would mix the ICMS and IPI balances.
        const std::pair<const char *, const char *> saldos[] = {
            {"select T388_VL_07 from T388_ICMSAPURACAO where T000_MOVIMENTO = :M", "SALDO_CREDOR_ANTERIOR"},
            {"select T396_VL_007 from T396_IPIAPURACAO where T000_MOVIMENTO = :M", "SALDO_CREDOR_ANTERIOR_IPI"},
        };
        for (const auto &[sql, coluna] : saldos) {
            const QString consulta = QLatin1String(sql);
            bool achou = false;
            const FbValue v = g.valor(consulta, doMovimento(pMovimento), &achou);
            // A missing calculation row or a null balance leaves the stored value alone; zero is a
            // value and is copied.
            if (achou && !v.isNull())
                g.atualiza(QStringLiteral("MOVIMENTO"), {{QLatin1String(coluna), v}}, QStringLiteral("MOVIMENTO"), pMovimento);
        }
        // Stamped once, after both balances have been written, so the stamp belongs to the row's
        // final state.
        internal::carimbaCheckReg(m_dm, cmd.tr(), QStringLiteral("MOVIMENTO"), QStringLiteral("MOVIMENTO"), pMovimento);
        cmd.commit();
    } catch (...) {
        atualizaDatasets();
        throw;
    }
    atualizaDatasets();
}

} // namespace tavir
