/*
 * Supplies the shared queries on periods, taxpayers and per-state transmissions, and decides
 * whether the open period can have GNRE guides. The constructor wires each trio as client dataset,
 * provider and SQL dataset over the main module's connection, and rows arrive only when a client
 * dataset is opened. Display formats are applied after opening, once the fields exist. The state
 * routines read the open period in their own transaction and ask MecanismoGNREUF about its states;
 * until that function is assigned they report no state without guides. HabilitaGerarGNRE also
 * rewrites UFsNaoGNRE and takes over the WorkPesquisa trio.
 */
#include "database/datamodules/dm_consultas_pesquisa.h"

#include "database/datamodules/trabalho_sql.h"

#include "platform/errors/errors.h"

namespace tavir {

TDMConsultasPesquisa *DMConsultasPesquisa = nullptr;

namespace {

// The latest time of a period's signatures, transmissions or generations: of every state for a
// taxpayer that is a substitute in other states, else of the identification state only.
QString ultimo(const char *pColuna, const char *pJuncao)
{
    // A null CONTRIBUINTE_SUBSTITUTO_NA_UF counts as 'N'. With own state SP and generations in SP
    // and RJ, 'N' looks at SP alone and 'S' at both. When nothing matches, max gives null and the
    // period is still listed.
    return QStringLiteral("(select max(%1) from GERACAO g %2 where g.MOVIMENTO = m.MOVIMENTO and "
                          "(coalesce(m.CONTRIBUINTE_SUBSTITUTO_NA_UF, 'N') = 'S' or g.UF = i.T101_UF))")
        .arg(QLatin1String(pColuna), QLatin1String(pJuncao));
}

// The final order by counts select columns: 7 is NOME_EMPR, 3 PERIODO_FISCAL, 8 CNPJ and 9 IE, so
// a column added before the ninth changes the sort. The left join keeps a period that has no
// identification row yet, and a code missing from a case list gives a null description.
QString comandoMovimento()
{
    return QStringLiteral(
               "select m.MOVIMENTO, m.CONTRIBUINTE, m.PERIODO_FISCAL, i.T101_CPF as CPF, i.T101_UF as UF, m.STATUS, "
               "i.T101_NOME_EMPR as NOME_EMPR, i.T101_CNPJ as CNPJ, i.T101_IE as IE, m.MOVIMENTO_BLOQUEADO, "
               "m.CONTRIBUINTE_SUBSTITUTO_NA_UF, m.PERIODO_FISCAL_ANTERIOR, m.CRED_ACUM_REMAN, m.SALDO_CREDOR_ANTERIOR_IPI, "
               "m.SALDO_CREDOR_ANTERIOR, m.OBRIGATORIEDADE, m.DOCUMENTO_SUBSTITUTO, m.COMMOVIMENTO, m.POSSUI_INFO_GIAM, "
               "trim(case trim(m.OBRIGATORIEDADE) when 'A' then 'Documentos digitais' when 'B' then 'Apuração do ISS' "
               "when 'D' then 'Apuração do ICMS/IPI' when 'E' then 'Guia de Informação e Apuração ICMS' "
               "when 'G' then 'Operações do ISS no SN' when 'I' then 'Operações do ICMS/IPI no SN' "
               "when 'K' then 'Lançamentos contábeis' when 'L' then 'Movimentacao Financeira Mensal' "
               "when 'M' then 'Livro de controle - combustíveis' when 'N' then 'Livro de controle - veículos' "
               "when 'O' then 'Livro de controle - gráficas' when 'P' then 'Livro de controle - inventário' "
               "when 'S' then 'DeSTDA' end) as DESC_OBRIGATORIEDADE, "
               "trim(case m.DOCUMENTO_SUBSTITUTO when '0' then 'Original' when '1' then 'Substituto' when '2' then 'Retificador' "
               "when '6' then 'Requerido por intimação específica (original)' "
               "when '7' then 'Requerido por intimação específica (substituto)' "
               "when '8' then 'Requerido por ato publicado no Diário Oficial (original)' "
               "when '9' then 'Requerido por ato publicado no Diário Oficial (substituto)' end) as DESC_DOCUMENTO_SUBSTITUTO, "
               "trim(case m.COMMOVIMENTO when '0' then 'Com dados informados' when '1' then 'Sem dados informados' end) as DESC_COMMOVIMENTO, "
               "trim(case m.COMMOVIMENTO when '0' then 'Com dados informados' when '1' then 'Sem dados informados' end) as DESC_COMMOVIMENTO_1, "
               "trim(case i.T101_IND_ED when 0 then 'Digitação de dados' when 1 then 'Importação de arquivo-texto' "
               "when 2 then 'Adição de documentos/arquivo-texto' when 3 then 'Exportação de arquivo-texto' end) as INDICADOR_ENTRADA, ") +
           ultimo("a.DATAHORA_ASSINATURA", "join ASSINATURA a on a.CODIGO_GERACAO = g.CODIGO_GERACAO") +
           QStringLiteral(" as DATAHORA_ASSINATURA, ") +
           ultimo("t.DATAHORA_TRANSMISSAO", "join TRANSMISSAO t on t.CODIGO_GERACAO = g.CODIGO_GERACAO") +
           QStringLiteral(" as DATAHORA_TRANSMISSAO, ") + ultimo("g.DATAHORA_GERACAO", "") +
           QStringLiteral(" as DATAHORA_GERACAO "
                          "from movimento m LEFT join t101_identificacao i on (m.movimento = i.t000_movimento ) "
                          "order by 7, 3, 8, 9");
}

// The first half gives the period's own registration with ORDEM 0, the second its substitutes with
// ORDEM 1, so "order by 1, 3" puts the own state first and the others by state. The dates come
// from scalar subqueries rather than joins, which keeps one row per registration even after
// several generations.
const char *const kMovimentoSubstituto =
    "select 0 as ORDEM, i.T000_MOVIMENTO, i.T101_UF as T121_UF, i.T101_IE as T121_IE_ST, "
    "cast('S' as char(1)) as CHECKASSINAR, cast('S' as char(1)) as UFORIGEM, "
    "(select max(g.DATAHORA_GERACAO) from GERACAO g where g.MOVIMENTO = i.T000_MOVIMENTO and g.UF = i.T101_UF) "
    "as DATAHORA_GERACAO, "
    "(select max(t.DATAHORA_TRANSMISSAO) from GERACAO g join TRANSMISSAO t on t.CODIGO_GERACAO = g.CODIGO_GERACAO "
    " where g.MOVIMENTO = i.T000_MOVIMENTO and g.UF = i.T101_UF) as DATAHORA_TRANSMISSAO "
    "from T101_IDENTIFICACAO i where i.T000_MOVIMENTO = :codMovimento "
    "union all "
    "select 1, s.T000_MOVIMENTO, s.T121_UF, s.T121_IE_ST, 'N', 'N', "
    "(select max(g.DATAHORA_GERACAO) from GERACAO g where g.MOVIMENTO = s.T000_MOVIMENTO and g.UF = s.T121_UF), "
    "(select max(t.DATAHORA_TRANSMISSAO) from GERACAO g join TRANSMISSAO t on t.CODIGO_GERACAO = g.CODIGO_GERACAO "
    " where g.MOVIMENTO = s.T000_MOVIMENTO and g.UF = s.T121_UF) "
    "from T121_INSCRICOESSUBSTITUTAS s where s.T000_MOVIMENTO = :codMovimento "
    "order by 1, 3";

// Here GERACAO is joined, so a state generated twice gives two rows, and one never generated gives
// a single row with null g.* columns and 'Não gerado.' as SITUACAO. The join on
// INSCRICOESSUBSTITUTAS is an inner one: a substitute state is listed only when the taxpayer also
// has a registration for it there. Both halves must keep the same columns in the same order for
// the union.
const char *const kTransmissao =
    "select 0 as ORDEM, cast('S' as char(1)) as UFORIGEM, i.T101_UF as UF, i.T101_IE as IE_ST, "
    "cast('' as varchar(25)) as LOGIN_UF, cast('' as varchar(1024)) as SENHA_UF, m.CONTRIBUINTE, g.*, "
    "cast(case when g.CODIGO_GERACAO is null then 'Não gerado.' else 'PENDENTE' end as char(200)) as SITUACAO, "
    "cast('' as char(200)) as OBSERVACAO "
    "from T101_IDENTIFICACAO i join MOVIMENTO m on m.MOVIMENTO = i.T000_MOVIMENTO "
    "left join GERACAO g on g.MOVIMENTO = i.T000_MOVIMENTO and g.UF = i.T101_UF "
    "where i.T000_MOVIMENTO = :codMovimento "
    "union all "
    "select 1, 'N', s.T121_UF, s.T121_IE_ST, x.LOGIN_UF, x.SENHA_UF, x.CONTRIBUINTE, g.*, "
    "cast(case when g.CODIGO_GERACAO is null then 'Não gerado.' else 'PENDENTE' end as char(200)), cast('' as char(200)) "
    "from T121_INSCRICOESSUBSTITUTAS s join MOVIMENTO m on m.MOVIMENTO = s.T000_MOVIMENTO "
    "join INSCRICOESSUBSTITUTAS x on x.CONTRIBUINTE = m.CONTRIBUINTE and x.UF = s.T121_UF "
    "left join GERACAO g on g.MOVIMENTO = s.T000_MOVIMENTO and g.UF = s.T121_UF "
    "where s.T000_MOVIMENTO = :codMovimento "
    "order by 1, 3";

// Runs as the AfterOpen of cdsMovimento, because the fields it changes belong to the open dataset.
void formataMovimento(TDataSet &ds)
{
    const auto mascara = [&ds](const char *campo, const char *m) {
        if (TField *f = ds.FindField(QLatin1String(campo)))
            f->setEditMask(QString::fromUtf8(m));
    };
    // The 0 between the semicolons keeps the mask's literals out of the value: a stored 012024
    // shows as 01/2024.
    mascara("PERIODO_FISCAL", "99\\/9999;0; ");
    mascara("CPF", "999.999.999\\-99;0; ");
    mascara("CNPJ", "99.999.999\\/9999-99;0; ");
    for (const char *c : {"DATAHORA_ASSINATURA", "DATAHORA_TRANSMISSAO", "DATAHORA_GERACAO"})
        if (TField *f = ds.FindField(QLatin1String(c)))
            f->setDisplayFormat(QStringLiteral("dd/mm/yyyy HH:nn:ss"));
    // The rows come from joins and computed texts, so the fields are locked against editing.
    for (int i = 0; i < ds.FieldCount(); ++i)
        ds.Fields(i).setReadOnly(true);
}

} // namespace

// Keeps a reference to pDM and hands its connection to the trios, so the main data module has to
// outlive this one.
TDMConsultasPesquisa::TDMConsultasPesquisa(TDM &pDM) : m_dm(pDM)
{
    DMConsultasPesquisa = this;
    configura(Movimento, comandoMovimento(), 0);
    Movimento.cds.AfterOpen = formataMovimento;
    configura(Contribuinte, QStringLiteral("select * from CONTRIBUINTE"));
    configura(MovimentoSubstituto, QLatin1String(kMovimentoSubstituto), 0);
    configura(Transmissao, QLatin1String(kTransmissao), 0);
    // FindField gives null for an absent column, so a changed command text does not break the
    // opening.
    Transmissao.cds.AfterOpen = [](TDataSet &ds) {
        if (TField *f = ds.FindField(QStringLiteral("IE_ST")))
            f->setDisplayLabel(QStringLiteral("IE Substituta"));
        if (TField *f = ds.FindField(QStringLiteral("CONTRIBUINTE")))
            f->setVisible(false);
    };
    // These three start without a command; one has to be set before they are opened, as
    // HabilitaGerarGNRE does with WorkPesquisa.
    configura(MovimentoSubstitutoGNRE, QString());
    configura(WorkPesquisa, QString());
    configura(WorkPesquisa2, QString());
}

TDMConsultasPesquisa::~TDMConsultasPesquisa()
{
    // The client side closes before the SQL dataset that feeds it. A trio added to the class must
    // be added here and in FindClientDataSet too.
    for (TTrioDataSet *t : {&Movimento, &Contribuinte, &MovimentoSubstituto, &Transmissao, &MovimentoSubstitutoGNRE,
                            &WorkPesquisa, &WorkPesquisa2}) {
        t->cds.Close();
        t->sqlds.Close();
    }
    // Cleared only if it still points here, so destroying an older instance leaves a newer one
    // registered.
    if (DMConsultasPesquisa == this)
        DMConsultasPesquisa = nullptr;
}

// Links the chain from the connection up: SQL dataset, provider, client dataset. Nothing is
// opened, so a wrong command shows up only at the first Open.
void TDMConsultasPesquisa::configura(TTrioDataSet &pTrio, const QString &pComando, TProviderOptions pOpcoes)
{
    pTrio.sqlds.setSQLConnection(&m_dm.sqlCon);
    pTrio.dsp.setDataSet(&pTrio.sqlds);
    // The flag is always added, so passing 0 and passing the default give the same options. It
    // lets the provider accept the command text held by the client dataset.
    pTrio.dsp.Options = pOpcoes | poAllowCommandText;
    pTrio.cds.setProvider(&pTrio.dsp);
    pTrio.cds.setCommandText(pComando);
}

// Compares with the client dataset's own name, ignoring case. The const_cast is needed because a
// const method sees its members as const while callers want to open and move the dataset.
TClientDataSet *TDMConsultasPesquisa::FindClientDataSet(const QString &pNome) const
{
    for (const TTrioDataSet *t : {&Movimento, &Contribuinte, &MovimentoSubstituto, &Transmissao, &MovimentoSubstitutoGNRE,
                                  &WorkPesquisa, &WorkPesquisa2})
        if (t->cds.Name().compare(pNome, Qt::CaseInsensitive) == 0)
            return const_cast<TClientDataSet *>(&t->cds);
    return nullptr;
}

QStringList TDMConsultasPesquisa::ufsSemGuia()
{
    // The period's states, own first, read on their own: the states list may be on a window's
    // grid (the conclusion form's), which a reopening here would strip of its captions.
    QStringList ufs;
    if (!MecanismoGNREUF)
        return ufs;
    // The states are collected first and the mechanism is asked after the transaction is
    // confirmed, so that outside function does not run in the middle of the read. "union all" may
    // repeat a state, which does no harm in the "not in" lists built from the result.
    QStringList todas;
    trabalho::TTransacao tr(m_dm.sqlCon);
    trabalho::TComando c(m_dm.sqlCon);
    c.linhas(QStringLiteral("select 0 as ORDEM, T101_UF as UF from T101_IDENTIFICACAO where T000_MOVIMENTO = :M "
                            "union all select 1, T121_UF from T121_INSCRICOESSUBSTITUTAS where T000_MOVIMENTO = :M "
                            "order by 1, 2"),
             {{"M", FbValue(m_dm.MovimentoAberto())}},
             [&todas](const TDataSet &d) { todas << d.FieldByName(QStringLiteral("UF")).AsString().trimmed(); });
    tr.confirma();
    for (const QString &uf : todas)
        if (MecanismoGNREUF(uf).trimmed() == QLatin1String("N"))
            ufs << uf;
    return ufs;
}

// Unlike ufsSemGuia, leaves out the period's own state and repeats no state, since the query reads
// distinct substitute registrations only.
QStringList TDMConsultasPesquisa::UFsSubstitutasSemGuia()
{
    QStringList ufs;
    if (!MecanismoGNREUF)
        return ufs;
    trabalho::TTransacao tr(m_dm.sqlCon);
    trabalho::TComando c(m_dm.sqlCon);
    c.linhas(QStringLiteral("select distinct T121_UF as UF from T121_INSCRICOESSUBSTITUTAS where T000_MOVIMENTO = :M order by 1"),
             {{"M", FbValue(m_dm.MovimentoAberto())}},
             [&](const TDataSet &d) {
                 const QString uf = d.FieldByName(QStringLiteral("UF")).AsString().trimmed();
                 // A row without a state is skipped before the mechanism is asked about it.
                 if (!uf.isEmpty() && MecanismoGNREUF(uf).trimmed() == QLatin1String("N"))
                     ufs << uf;
             });
    tr.confirma();
    return ufs;
}

void TDMConsultasPesquisa::ResgataUFNaoGeraGNRE()
{
    QStringList quotadas;
    // An apostrophe inside a value is doubled, as SQL literals require; AL and BA become
    // 'AL','BA'.
    for (QString uf : ufsSemGuia())
        quotadas << QLatin1Char('\'') + uf.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    UFsNaoGNRE = quotadas.join(QLatin1Char(','));
}

// Refreshes UFsNaoGNRE on the way, so the text and the answer come from the same list of states.
// Whatever WorkPesquisa held before is lost.
bool TDMConsultasPesquisa::HabilitaGerarGNRE()
{
    const QStringList semGuia = ufsSemGuia();
    QStringList quotadas;
    for (QString uf : semGuia)
        quotadas << QLatin1Char('\'') + uf.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    UFsNaoGNRE = quotadas.join(QLatin1Char(','));

    // The states left out go as parameters, one per state.
    QString fora;
    // Two states give ":UF0, :UF1"; the loop after the command is set binds the same names in the
    // same order.
    for (qsizetype i = 0; i < semGuia.size(); ++i)
        fora += (i ? QStringLiteral(", ") : QString()) + QStringLiteral(":UF%1").arg(i);
    cdsWorkPesquisa.Close();
    WorkPesquisa.sqlds.Close();
    // The "not in" clause is dropped when no state is left out, since an empty list is not valid
    // SQL. COMMOVIMENTO '0' is the period with data.
    cdsWorkPesquisa.setCommandText(
        QStringLiteral("select COUNT(*) AS QTD from t121_inscricoessubstitutas I "
                       "join MOVIMENTO M on (M.MOVIMENTO = I.T000_MOVIMENTO) "
                       "left join GERACAO G on (G.UF = I.T121_UF and G.MOVIMENTO = I.T000_MOVIMENTO) "
                       "where I.T000_MOVIMENTO = :MOVIMENTO ") +
        (fora.isEmpty() ? QString() : QStringLiteral("and I.T121_UF not in (") + fora + QStringLiteral(") ")) +
        QStringLiteral("and M.COMMOVIMENTO = '0'"));
    cdsWorkPesquisa.ParamByName(QStringLiteral("MOVIMENTO")).setValue(FbValue(m_dm.MovimentoAberto()));
    for (qsizetype i = 0; i < semGuia.size(); ++i)
        cdsWorkPesquisa.ParamByName(QStringLiteral("UF%1").arg(i)).setValue(FbValue(semGuia.at(i)));
    cdsWorkPesquisa.Open();
    // The left join may count one registration several times, for instance 2 after two
    // generations, so only zero or more than zero has a meaning. A count without grouping returns
    // one row even when nothing matches.
    const bool pode = cdsWorkPesquisa.FieldByName(QStringLiteral("QTD")).AsInteger() > 0;
    cdsWorkPesquisa.Close();
    return pode;
}

} // namespace tavir
