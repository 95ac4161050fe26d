// The daily CFOP table of a period, from the taxpayer's default CFOPs and the period's tickets.

#include "reading/cfop_diario.h"

#include "database/datamodules/dm.h"
#include "periods/gravacao_p.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"

#include <optional>

namespace tavir {

using internal::Colunas;
using internal::Gravacao;

namespace {

// Column lookup by name that ignores case, needed because the taxpayer row comes from a "select *"
// and its columns have no fixed position here. The first match wins, and a column the row does not
// have yields a default FbValue instead of an error.
FbValue campo(const Colunas &linha, const QString &nome)
{
    for (const auto &[c, v] : linha)
        if (c.compare(nome, Qt::CaseInsensitive) == 0)
            return v;
    return FbValue();
}

// Null and blank text are sorted out before the conversion, so toInt64 only sees a value with some
// text in it; both count as 0.
int inteiroOuZero(const FbValue &v)
{
    if (v.isNull() || v.toText().trimmed().isEmpty())
        return 0;
    return int(v.toInt64());
}

// Any number below 1, such as the -1 that DefineCFOPs has as its default, stands for the period
// open in the data module.
int movimentoDe(TDM &dm, int pMovimento)
{
    return pMovimento >= 1 ? pMovimento : dm.MovimentoAberto();
}

} // namespace

// Both questions are read in one autonomous transaction that ends before the decision is taken.
// The answer rests on stored rows alone and nothing is written.
bool precisaDefinirCFOPs(TDM &pDM, int pMovimento)
{
    const int m = movimentoDe(pDM, pMovimento);
    FbTransaction tr(pDM.sqlCon.attachment(), FbTransaction::Scope::Autonomous);
    Gravacao g(tr, {});
    const int total = inteiroOuZero(g.valor(QStringLiteral("select count(*) as Total from CFOPDIARIO where T000_MOVIMENTO = :M"),
                                            {{QStringLiteral("M"), m}}));
    const Colunas c = g.linha(QStringLiteral("select c.CFOP_PREP_ECF, c.CFOP_PREP_NFVC, c.CFOP_PREP_BILHETE from MOVIMENTO m "
                                             "join CONTRIBUINTE c on c.CONTRIBUINTE = m.CONTRIBUINTE where m.MOVIMENTO = :M"),
                              {{QStringLiteral("M"), m}});
    tr.commit();
    // The join gives no row when the period or its taxpayer does not exist; such a period needs no
    // table, just like one that already has a row.
    if (total >= 1 || c.empty())
        return false;
    // Only null counts as a missing default. A stored 0 passes this test and lets the table be
    // filled.
    for (const auto &[nome, valor] : c)
        if (valor.isNull())
            return false;
    return true;
}

// Inserts without looking for rows the period already has; precisaDefinirCFOPs is the function
// that makes that test.
void DefineCFOPs(TDM &pDM, int pMovimento, const std::function<QDate()> &pHoje)
{
    const int m = movimentoDe(pDM, pMovimento);
    int contribuinte = 0;
    {
        // The inner block ends this transaction before the taxpayer dataset is reopened below.
        // Only the taxpayer code, declared outside it, is carried over.
        FbTransaction tr(pDM.sqlCon.attachment(), FbTransaction::Scope::Connection);
        Gravacao g(tr, {});
        const Colunas mov = g.linha(QStringLiteral(" Select m.MOVIMENTO, m.CONTRIBUINTE, m.DATA_INICIAL, m.DATA_FINAL, m.PERIODO_FISCAL "
                                                   " from Movimento m where m.Movimento = :Movimento "),
                                    {{QStringLiteral("Movimento"), m}});
        if (mov.empty())
            throw TavirError(QStringLiteral("O movimento %1 não existe.").arg(m));
        contribuinte = inteiroOuZero(campo(mov, QStringLiteral("CONTRIBUINTE")));
        const Colunas c = g.linha(QStringLiteral("select * from CONTRIBUINTE where CONTRIBUINTE = :C"), {{QStringLiteral("C"), contribuinte}});

        const QString periodo = campo(mov, QStringLiteral("PERIODO_FISCAL")).toText();
        const QDate hoje = pHoje ? pHoje() : QDate::currentDate();
        bool okMes = false, okAno = false;
        // The period text is month then year: "032024" gives month 3 and year 2024. Each part
        // falls back to today's on its own, so "002024" takes the current month but keeps 2024.
        int mes = periodo.left(2).toInt(&okMes);
        int ano = periodo.mid(2, 4).toInt(&okAno);
        if (!okMes || mes < 1 || mes > 12)
            mes = hoje.month();
        if (!okAno)
            ano = hoje.year();
        const QDate primeiro(ano, mes, 1);
        // Sets the number of rows: 29 for February 2024.
        const int dias = primeiro.daysInMonth();

        const int ecf = inteiroOuZero(campo(c, QStringLiteral("CFOP_PREP_ECF")));
        // Not const like the other two defaults, since the day loop may replace it.
        int nfvc = inteiroOuZero(campo(c, QStringLiteral("CFOP_PREP_NFVC")));
        const int bilhete = inteiroOuZero(campo(c, QStringLiteral("CFOP_PREP_BILHETE")));

        FbStatement insercao(tr, QStringLiteral(" Insert into CFOPDIARIO (T000_MOVIMENTO, T001_SEQUENCIAL, DATA, CFOP_ECF, CFOP_NFVC, "
                                                "CFOP_BILHETE) values (:T000_MOVIMENTO, :T001_SEQUENCIAL, :DATA, :CFOP_ECF, :CFOP_NFVC, "
                                                ":CFOP_BILHETE) "));
        // The period's own tickets only: another period's (another taxpayer's) must not decide.
        // A ticket without CFOP names none.
        std::optional<FbStatement> bilhetes;
        // The ticket table may be absent from the database. The query is then never prepared and
        // the loop only inserts the default CFOPs.
        if (g.temTabela(QStringLiteral("T381_LANCBILHETE")))
            bilhetes.emplace(tr, QStringLiteral(" Select first 1 b.t381_dt_doc, b.T381_CFOP, count(b.T381_CFOP) total "
                                                " from t381_lancbilhete b "
                                                " where (b.T000_MOVIMENTO = :MOVIMENTO) and (b.t381_dt_doc = :DATA) "
                                                "   and (b.T381_CFOP is not null) "
                                                " group by b.t381_dt_doc, b.T381_CFOP "
                                                " order by b.t381_dt_doc, count(b.T381_CFOP) desc "));
        for (int s = 1; s <= dias; ++s) {
            const QDate d = primeiro.addDays(s - 1);
            insercao.setParameter(QStringLiteral("T000_MOVIMENTO"), m);
            insercao.setParameter(QStringLiteral("T001_SEQUENCIAL"), s);
            insercao.setParameter(QStringLiteral("DATA"), d);
            insercao.setParameter(QStringLiteral("CFOP_ECF"), ecf);
            insercao.setParameter(QStringLiteral("CFOP_NFVC"), nfvc);
            insercao.setParameter(QStringLiteral("CFOP_BILHETE"), bilhete);
            // The row is inserted before the day's tickets are looked at, so a replaced CFOP
            // counts from the next day. With default 5909 and the first tickets on day 10, mostly
            // 5353, rows 1 to 10 hold 5909 and rows 11 onwards 5353.
            insercao.execute(tr);
            if (!bilhetes)
                continue;
            bilhetes->setParameter(QStringLiteral("MOVIMENTO"), m);
            bilhetes->setParameter(QStringLiteral("DATA"), d);
            FbResultSet rs = bilhetes->openCursor(tr);
            // Column 1 is T381_CFOP, counted from 0. Once nfvc is no longer 5909 later tickets
            // change nothing; if the day's most frequent CFOP is itself 5909, the next day with
            // tickets decides again.
            if (rs.next() && nfvc == 5909)
                nfvc = int(rs.asInt64(1));
            // The cursor is closed before the same statement is given the next day's parameters.
            rs.close();
        }
        // Takes the values left after the loop, so a replacement found on the last day reaches the
        // taxpayer though no daily row shows it. A default that was null goes back as 0.
        g.executa(QStringLiteral("CONTRIBUINTE"),
                  QStringLiteral(" Update CONTRIBUINTE set CFOP_PREP_ECF = :CFOP_PREP_ECF, CFOP_PREP_NFVC = :CFOP_PREP_NFVC, "
                                 "CFOP_PREP_BILHETE = :CFOP_PREP_BILHETE  Where CONTRIBUINTE = :CONTRIBUINTE "),
                  {{QStringLiteral("CFOP_PREP_ECF"), ecf},
                   {QStringLiteral("CFOP_PREP_NFVC"), nfvc},
                   {QStringLiteral("CFOP_PREP_BILHETE"), bilhete},
                   {QStringLiteral("CONTRIBUINTE"), contribuinte}});
        // The taxpayer row's checksum follows its new values in the same transaction.
        internal::carimbaCheckReg(pDM, tr, QStringLiteral("CONTRIBUINTE"), QStringLiteral("CONTRIBUINTE"), contribuinte);
        tr.commit();
    }
    // The taxpayer dataset reads the new defaults, on the same taxpayer.
    if (pDM.cdsContribuinte.Active()) {
        // Reopening rereads the rows and loses the position, which Locate then restores by the
        // taxpayer code.
        pDM.cdsContribuinte.Close();
        pDM.cdsContribuinte.Open();
        pDM.cdsContribuinte.Locate(QStringLiteral("CONTRIBUINTE"), FbValue(contribuinte));
    }
}

} // namespace tavir
