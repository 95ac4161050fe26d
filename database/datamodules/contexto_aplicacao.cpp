/*
 * Keeps copies in memory of the open period's row and of the taxpayer's identification row. The
 * copies are refreshed by atualizaDados and do not follow later changes to the datasets. Both
 * classes share the cursor of cdsMovimento and move it to the wanted period before reading. In the
 * other direction, the two calculation flags are written back to the period row when they change.
 * TDadosMovimento tells the data module each time a period is opened or closed.
 */
#include "database/datamodules/contexto_aplicacao.h"

#include "database/datamodules/dm.h"

namespace tavir {

namespace {

// The first character of the column's text, or `padrao` when the text is blank.
QChar primeiroOu(const TDataSet &ds, const char *coluna, QChar padrao)
{
    const QString texto = ds.FieldByName(QLatin1String(coluna)).AsString();
    return texto.trimmed().isEmpty() ? padrao : texto.front();
}

// The first character of the column's text, or the character with code 0 when it is empty.
QChar primeiroOuNulo(const TDataSet &ds, const QString &coluna)
{
    const QString texto = ds.FieldByName(coluna).AsString();
    return texto.isEmpty() ? QChar() : texto.front();
}

QDate data(const TDataSet &ds, const char *coluna)
{
    const TField &f = ds.FieldByName(QLatin1String(coluna));
    // A null column gives an invalid QDate, which callers can tell apart with isValid.
    return f.IsNull() ? QDate() : f.Value().toDate();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TDadosMovimento

TDadosMovimento::TDadosMovimento(TDM &pDM) : m_dm(pDM) {}

// Opens cdsMovimento if needed and searches only when the cursor is not already on the row of
// Movimento, which saves a needless move of the shared cursor.
void TDadosMovimento::posicionaMovimento()
{
    TClientDataSet &cds = m_dm.cdsMovimento;
    if (!cds.Active())
        cds.Open();
    if (cds.IsEmpty() || cds.FieldByName(QStringLiteral("MOVIMENTO")).AsInteger() != Movimento)
        cds.Locate(QStringLiteral("MOVIMENTO"), FbValue(Movimento));
}

void TDadosMovimento::atualizaDados(int pMovimento)
{
    // Must be set first, since posicionaMovimento searches for this member.
    Movimento = pMovimento;
    posicionaMovimento();
    const TDataSet &ds = m_dm.cdsMovimento;
    Data_Inicial = data(ds, "DATA_INICIAL");
    Data_Final = data(ds, "DATA_FINAL");
    CNPJ_MF = ds.FieldByName(QStringLiteral("CNPJ_MF")).AsString();
    Obrigatoriedade = primeiroOu(ds, "OBRIGATORIEDADE", QLatin1Char('A'));
    PerfilValidacao = primeiroOu(ds, "PERFIL_RESULTANTE", QLatin1Char('A'));
    ComMovimento = primeiroOu(ds, "COMMOVIMENTO", QLatin1Char('0'));
    m_execCA = primeiroOu(ds, "EXEC_CA", QLatin1Char('S'));
    m_execRE = primeiroOu(ds, "EXEC_RE", QLatin1Char('S'));
    const QString bloqueado = ds.FieldByName(QStringLiteral("MOVIMENTO_BLOQUEADO")).AsString();
    if (!bloqueado.trimmed().isEmpty())
        MovimentoBloqueado = bloqueado.front() == QLatin1Char('S');
    // With -1 no period is open, so the lock is cleared whatever row the cursor stands on.
    if (pMovimento == -1)
        MovimentoBloqueado = false;
    // Comes last, so whoever is told of the change reads a complete snapshot.
    m_dm.avisaMudancaMovimentoAberto();
}

// Resets only the period number and the lock. Dates, CNPJ_MF and the flags keep the last period's
// values, so a reader has to check Movimento first.
void TDadosMovimento::fecha()
{
    Movimento = -1;
    MovimentoBloqueado = false;
    m_dm.avisaMudancaMovimentoAberto();
}

// Writes one character to the open period's row. With no rows, or on a blocked period, it returns
// silently, while the setter that called it has already changed the value in memory.
void TDadosMovimento::gravaIndicador(const QString &coluna, QChar valor)
{
    posicionaMovimento();
    TClientDataSet &cds = m_dm.cdsMovimento;
    if (cds.IsEmpty() || cds.FieldByName(QStringLiteral("MOVIMENTO_BLOQUEADO")).AsString() == QLatin1String("S"))
        return;
    cds.Edit();
    cds.FieldByName(coluna).setAsString(QString(valor));
    cds.Post();
}

void TDadosMovimento::setExecutaCalculoAutomatico(QChar pValor)
{
    // An unchanged value ends here, so setting the same flag repeatedly posts nothing.
    if (pValor == m_execCA)
        return;
    m_execCA = pValor;
    gravaIndicador(QStringLiteral("EXEC_CA"), pValor);
}

void TDadosMovimento::setExecutaReclassificacao(QChar pValor)
{
    if (pValor == m_execRE)
        return;
    m_execRE = pValor;
    gravaIndicador(QStringLiteral("EXEC_RE"), pValor);
}

void TDadosMovimento::AtualizaCalculoAutomatico(TDM &pDM, int pMovimento, QChar pValue)
{
    TClientDataSet &cds = pDM.cdsMovimento;
    if (!cds.Active())
        cds.Open();
    // A missing or blocked period ends the method, and the open period's flag is then left alone
    // too.
    if (!cds.Locate(QStringLiteral("MOVIMENTO"), FbValue(pMovimento)))
        return;
    if (cds.FieldByName(QStringLiteral("MOVIMENTO_BLOQUEADO")).AsString() == QLatin1String("S"))
        return;
    cds.Edit();
    cds.FieldByName(QStringLiteral("EXEC_CA")).setAsString(QString(pValue));
    cds.Post();
    // The context can be null, in which case only the row is changed.
    if (pDM.ContextoAplicacao())
        pDM.ContextoAplicacao()->DadosMovimento().setExecutaCalculoAutomatico(QLatin1Char('S'));
}

// ---------------------------------------------------------------------------------------------
// TDadosIdentificacao

TDadosIdentificacao::TDadosIdentificacao(TDM &pDM) : m_dm(pDM) {}

// Combines two rows: cdsMovimento is moved to pMovimento, while cdsIdentificacao is read at its
// current row without a search, so its own selection has to yield that period.
void TDadosIdentificacao::atualizaDados(int pMovimento)
{
    TClientDataSet &mov = m_dm.cdsMovimento;
    if (!mov.Active())
        mov.Open();
    if (mov.IsEmpty() || mov.FieldByName(QStringLiteral("MOVIMENTO")).AsInteger() != pMovimento)
        mov.Locate(QStringLiteral("MOVIMENTO"), FbValue(pMovimento));
    Movimento = pMovimento;
    TClientDataSet *ident = m_dm.FindClientDataSet(QStringLiteral("cdsIdentificacao"));
    if (!ident)
        throw EDatabaseError(QStringLiteral("Componente \"cdsIdentificacao\" não encontrado."));
    const bool abriu = !ident->Active();
    if (abriu)
        ident->Open();
    // Closes the dataset on every way out, exceptions included, but only if it was opened here;
    // one that was already open stays open.
    struct Fecha
    {
        TClientDataSet *ds;
        bool fechar;
        ~Fecha()
        {
            if (fechar)
                ds->Close();
        }
    } fecha{ident, abriu};

    const auto inteiro = [](const TDataSet &ds, const char *coluna) {
        return ds.FieldByName(QLatin1String(coluna)).AsInteger();
    };
    // The Sem bits are set by a 0, the other two by anything but 0. With T101_IND_IPI 0, IND_PETR
    // 1, IND_IMUN 0 and the ICMS and ISS indicators 1, the sum is 1 + 4 = 5.
    Marcadores = 0;
    if (inteiro(*ident, "T101_IND_IPI") == 0)
        Marcadores += SemIPI;
    if (inteiro(mov, "IND_IMUN") != 0)
        Marcadores += Imune;
    if (inteiro(mov, "IND_PETR") != 0)
        Marcadores += Petroleo;
    if (inteiro(*ident, "T101_IND_ICMS") == 0)
        Marcadores += SemICMS;
    if (inteiro(*ident, "T101_IND_ISS") == 0)
        Marcadores += SemISS;

    IE = ident->FieldByName(QStringLiteral("T101_IE")).AsString();
    // Targets and names are paired by position: index 2 fills IND_ICMS from T101_IND_ICMS. A new
    // indicator has to go into both arrays at the same place.
    QChar *const indicadores[] = {&IND_EC, &IND_ISS, &IND_ICMS, &IND_IPI, &IND_ST, &IND_RI, &IND_AT, &IND_RT};
    const char *const nomes[] = {"EC", "ISS", "ICMS", "IPI", "ST", "RI", "AT", "RT"};
    for (size_t i = 0; i < std::size(indicadores); ++i)
        *indicadores[i] = primeiroOuNulo(*ident, QStringLiteral("T101_IND_") + QLatin1String(nomes[i]));
    IND_PETR = primeiroOuNulo(mov, QStringLiteral("IND_PETR"));
    IND_IMUN = primeiroOuNulo(mov, QStringLiteral("IND_IMUN"));
    IND_QAF = primeiroOuNulo(mov, QStringLiteral("IND_QAF"));
    QChar *const perfis[] = {&PRF_ISS, &PRF_ICMS, &PRF_RIDF, &PRF_RUDF, &PRF_LMC, &PRF_RV, &PRF_RI};
    const char *const nomesPerfil[] = {"ISS", "ICMS", "RIDF", "RUDF", "LMC", "RV", "RI"};
    for (size_t i = 0; i < std::size(perfis); ++i)
        *perfis[i] = primeiroOuNulo(*ident, QStringLiteral("T101_PRF_") + QLatin1String(nomesPerfil[i]));
}

// ---------------------------------------------------------------------------------------------
// TContextoAplicacao

TContextoAplicacao::TContextoAplicacao(TDM &pDM)
    : m_movimento(std::make_unique<TDadosMovimento>(pDM)), m_identificacao(std::make_unique<TDadosIdentificacao>(pDM))
{
}

// Ends the period part first; implicit destruction would run in reverse order of declaration and
// end the identification part first.
TContextoAplicacao::~TContextoAplicacao()
{
    m_movimento.reset();
    m_identificacao.reset();
}

} // namespace tavir
