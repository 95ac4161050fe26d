// The upgrade items the main data module does in code, and the checksum and period upkeep
// routines they use.

#include "database/datamodules/dm.h"

#include "platform/errors/errors.h"
#include "platform/firebird/fb_error.h"
#include "util/ao_sair.h"
#include "util/record_checksum.h"

namespace tavir {

namespace {

// Closes the work datasets on every exit path.
class Fecha
{
public:
    // The pointers are copied into a vector because the array behind the braces is gone once the
    // declaration ends. The guard owns nothing, so the datasets must outlive it.
    explicit Fecha(std::initializer_list<TDataSet *> ds) : m_ds(ds) {}
    ~Fecha()
    {
        for (TDataSet *d : m_ds)
            d->Close();
    }
    Fecha(const Fecha &) = delete;
    Fecha &operator=(const Fecha &) = delete;

private:
    std::vector<TDataSet *> m_ds;
};

using Parametros = std::initializer_list<std::pair<const char *, FbValue>>;

// Closes the dataset and gives it the command and its parameters.
template <typename D>
void prepara(D &ds, const QString &sql, Parametros params)
{
    // The dataset is closed first so that no cursor from the previous command stays open under the
    // new text. The parameters follow the text because they are looked up by the names the command
    // uses.
    ds.Close();
    ds.setCommandText(sql);
    for (const auto &[nome, valor] : params)
        ds.ParamByName(QLatin1String(nome)).setValue(valor);
}

// Runs one statement with parameters through an SQL dataset.
void executa(TSQLDataSet &ds, const QString &sql, Parametros params = {})
{
    prepara(ds, sql, params);
    ds.ExecSQL();
}

// Opens a client dataset over a select with parameters.
void abre(TClientDataSet &cds, const QString &sql, Parametros params = {})
{
    prepara(cds, sql, params);
    cds.Open();
}

// Applies the pending changes; the first refused row raises.
void aplica(TClientDataSet &cds)
{
    // With a limit of zero errors, ApplyUpdates stops at the first refused row and returns a count
    // above zero. An empty change log skips the call. The message names the dataset, not the row.
    if (cds.ChangeCount() > 0 && cds.ApplyUpdates(0) > 0)
        throw EDatabaseError(QStringLiteral("Erro na atualização de \"%1\"").arg(cds.Name()));
}

// Runs the work and raises its error again as a plain error with the same message.
template <typename F>
void comoErroSimples(F &&f)
{
    try {
        f();
    } catch (const TavirError &e) {
        // Only the message survives: a more specific type derived from TavirError is lost to
        // callers further up. Exceptions outside that family pass through unchanged.
        throw TavirError(e.message());
    }
}

// The taxpayer's indicators and the profile's columns the STDA upgrade clears.
const char *const kIndicadores[] = {"IND_EC", "IND_ISS", "IND_RT", "IND_ICMS", "IND_ST", "IND_AT", "IND_IPI", "IND_RI"};
const char *const kColunasPerfil[] = {"PRF_RIDF", "PRF_RUDF", "PRF_LMC", "PRF_RV", "PRF_RI"};

// Clears the columns of the current row and stamps its new checksum.
template <std::size_t N>
void limpaColunas(TClientDataSet &cds, const char *const (&colunas)[N])
{
    // Works on the current row, so the caller must have positioned the dataset. The checksum is
    // taken after the clears and before Post, so it covers the nulls that will be stored. Nothing
    // reaches the database until the caller applies the changes.
    cds.Edit();
    for (const char *c : colunas)
        cds.FieldByName(QLatin1String(c)).Clear();
    cds.FieldByName(QStringLiteral("CHECKREG")).setAsString(TDM::calcCheck(cds));
    cds.Post();
}

// The periods not blocked: MOVIMENTO_BLOQUEADO exactly "N" (`exato`) or anything but "S".
std::vector<int> periodos(TSQLDataSet &ds, bool exato)
{
    // A null MOVIMENTO_BLOQUEADO is where the two selects differ. With periods marked 'N', null
    // and 'S', the exact form returns the first alone, while the other returns the first two.
    ds.Close();
    ds.setCommandText(exato ? QStringLiteral("select MOVIMENTO from MOVIMENTO where MOVIMENTO_BLOQUEADO = 'N' order by MOVIMENTO")
                            : QStringLiteral("select MOVIMENTO from MOVIMENTO where MOVIMENTO_BLOQUEADO is distinct from 'S' "
                                             "order by MOVIMENTO"));
    ds.Open();
    std::vector<int> out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out.push_back(ds.FieldByName(QStringLiteral("MOVIMENTO")).AsInteger());
    // The dataset is closed before returning, so callers can loop over the numbers and use the
    // same dataset for their own statements.
    ds.Close();
    return out;
}

} // namespace

// Turns the current row into a list of name, kind and value in field order and passes it on with
// the dataset's name. Column order, column names and the dataset name are therefore all part of
// the input, and changing one of them in a select changes what the checksum is taken from. No
// field is skipped here, CHECKREG included.
QString TDM::calcCheck(const TDataSet &DataSet)
{
    QList<CheckField> campos;
    campos.reserve(DataSet.FieldCount());
    for (int i = 0; i < DataSet.FieldCount(); ++i) {
        const TField &f = DataSet.Fields(i);
        CheckField c;
        c.name = f.FieldName();
        switch (f.DataType()) {
        case TFieldType::ftFloat:
            c.kind = CheckFieldKind::Float;
            // A null keeps its kind but leaves the value unset, so it is passed on differently
            // from a stored zero.
            if (!f.IsNull())
                c.value = f.AsFloat();
            break;
        case TFieldType::ftDate:
        case TFieldType::ftDateTime:
        case TFieldType::ftTimeStamp:
            c.kind = CheckFieldKind::Date;
            // The time of day is dropped: a timestamp of 5 March 13:45 and one of 5 March 00:00
            // give the same value.
            if (!f.IsNull())
                c.value = f.Value().toDate();
            break;
        default:
            // Whatever is neither ftFloat nor one of the three date types goes in as its text,
            // integers included.
            c.kind = CheckFieldKind::Text;
            if (!f.IsNull())
                c.value = f.AsString();
            break;
        }
        campos.append(c);
    }
    return CalcCheck(DataSet.Name(), campos);
}

// Nothing runs here: the method only returns callbacks for the upgrade to call. They capture this,
// so the data module must outlive the returned object, and they share its work datasets, so they
// must not overlap.
SchemaUpgradeWork TDM::trabalhoAtualizacoes()
{
    SchemaUpgradeWork w;
    w.excluiDadosG610 = [this](TScriptVersao &, bool &) {
        comoErroSimples([this] {
            // The list of periods is complete before the first deletion, which matters because
            // ExcluiDadosG610 uses the same sqldsWork for its own commands.
            for (const int m : periodos(sqldsWork, true))
                ExcluiDadosG610(m);
        });
    };
    w.limpaCPF = [this](TScriptVersao &, bool &) {
        // The work dataset saves only at the end, in one apply.
        const auto afterPost = cdsWork.AfterPost;
        cdsWork.AfterPost = nullptr;
        AoSair restaura{[&] { cdsWork.AfterPost = afterPost; }};
        // Declared after restaura and so destroyed before it: cdsWork is closed first, and its
        // AfterPost handler comes back afterwards, also when an error leaves the block.
        Fecha fecha{&cdsWork};
        abre(cdsWork, QStringLiteral("select * from CONTRIBUINTE"));
        for (cdsWork.First(); !cdsWork.Eof(); cdsWork.Next()) {
            cdsWork.Edit();
            cdsWork.FieldByName(QStringLiteral("CPF")).Clear();
            // Must follow the Clear of CPF, or the checksum would still describe the old number.
            cdsWork.FieldByName(QStringLiteral("CHECKREG")).setAsString(calcCheck(cdsWork));
            cdsWork.Post();
        }
        if (cdsWork.ChangeCount() > 0)
            cdsWork.ApplyUpdates(0);
        // Periods with a null MOVIMENTO_BLOQUEADO are included here, unlike in the G610 deletion,
        // which asks for an exact 'N'.
        for (const int m : periodos(sqldsWork, false))
            executa(sqldsWork, QStringLiteral("update T101_IDENTIFICACAO set T101_CPF = null where T000_MOVIMENTO = :MOVIMENTO"),
                    {{"MOVIMENTO", FbValue(m)}});
    };
    w.redefineSubstitutoNaUF = [this](TScriptVersao &, bool &) {
        executa(sqldsWork, QStringLiteral("update MOVIMENTO set CONTRIBUINTE_SUBSTITUTO_NA_UF = 'N' where exists (select 1 from "
                                          "T101_IDENTIFICACAO i where i.T000_MOVIMENTO = MOVIMENTO.MOVIMENTO and i.T101_IND_ED = 1)"));
        // The update above writes MOVIMENTO directly in SQL and leaves CHECKREG as it was, so the
        // checksums have to be rebuilt after it.
        update_CheckReg();
    };
    w.atualizaIndicadoresPerfil = [this](TScriptVersao &, bool &) {
        comoErroSimples([this] {
            Fecha fecha{&Work1.cds};
            abre(Work1.cds, QStringLiteral("select MOVIMENTO, COMMOVIMENTO, OBRIGATORIEDADE from MOVIMENTO "
                                           "where MOVIMENTO_BLOQUEADO = 'N' order by MOVIMENTO"));
            std::vector<std::tuple<int, QString, QChar>> lista;
            for (Work1.cds.First(); !Work1.cds.Eof(); Work1.cds.Next()) {
                const QString obrig = Work1.cds.FieldByName(QStringLiteral("OBRIGATORIEDADE")).AsString();
                // An empty OBRIGATORIEDADE becomes a null QChar, since front() must not be called
                // on an empty string. CalcularIND_GEF sends that value to its default branch.
                lista.emplace_back(Work1.cds.FieldByName(QStringLiteral("MOVIMENTO")).AsInteger(),
                                   Work1.cds.FieldByName(QStringLiteral("COMMOVIMENTO")).AsString(),
                                   obrig.isEmpty() ? QChar() : obrig.front());
            }
            for (const auto &[m, comMov, obrig] : lista) {
                AtualizarPerfilIndicadorSTDA(m);
                AtualizarIND_GEF(m, comMov, obrig);
            }
            // Handles the taxpayers with no row in MOVIMENTO, which the loop cannot reach. A
            // taxpayer whose periods are all blocked is touched by neither step.
            AtualizarPerfilIndicadorSTDASemMov();
        });
    };
    return w;
}

// Counts first so that the warning appears only when there is something to delete; a period with
// no rows ends without message or statement.
void TDM::ExcluiDadosG610(int m)
{
    Fecha fecha{&sqldsWork};
    sqldsWork.Close();
    sqldsWork.setCommandText(QStringLiteral("SELECT COUNT(*) AS QTD  FROM T542_GIEFSTDAAT  where T000_MOVIMENTO = :Movimento"));
    sqldsWork.ParamByName(QStringLiteral("Movimento")).setAsInteger(m);
    sqldsWork.Open();
    const int quantos = sqldsWork.FieldByName(QStringLiteral("QTD")).AsInteger();
    sqldsWork.Close();
    if (quantos <= 0)
        return;
    mensagem(TTipoMensagem::Aviso, QStringLiteral("Os Registros da G610 e G615 serão excluidos!"));
    executa(sqldsWork, QStringLiteral("DELETE FROM T542_GIEFSTDAAT WHERE T000_MOVIMENTO =:movimento"), {{"movimento", FbValue(m)}});
}

// Works in two passes: periods with their generations and the two child lists of each generation,
// then taxpayers with their profiles. The AfterPost handlers are set aside during each pass so
// that they do not run for each stamped row.
void TDM::update_CheckReg()
{
    // Every row gets the checksum of its stored values; the changes are saved table by table.
    const auto restamp = [](TClientDataSet &cds) {
        for (cds.First(); !cds.Eof(); cds.Next()) {
            cds.Edit();
            cds.FieldByName(QStringLiteral("CHECKREG")).setAsString(calcCheck(cds));
            cds.Post();
        }
    };
    struct Suspende
    {
        std::vector<std::pair<TClientDataSet *, TDataSet::TDataSetNotifyEvent>> guardados;
        void operator()(TClientDataSet &cds)
        {
            // A dataset may be passed once per guard. A second call would save the null handler,
            // and the destructor, restoring in order, would end with that null.
            guardados.emplace_back(&cds, cds.AfterPost);
            cds.AfterPost = nullptr;
        }
        ~Suspende()
        {
            for (auto &[cds, ev] : guardados)
                cds->AfterPost = ev;
        }
    };
    {
        Suspende suspende;
        for (TClientDataSet *cds : {&cdsMovimento, &cdsGerM, &cdsAssM, &cdsTraM, &cdsWork})
            suspende(*cds);
        // Reopening reads the stored rows again, so the checksums are not taken from a copy loaded
        // before the upgrade's SQL ran.
        reabre(cdsMovimento);
        // Each period's state comes from its taxpayer: a list opened earlier may not hold a
        // taxpayer added since, whose generations would then keep their old checksums.
        reabre(cdsContribuinte);
        for (cdsMovimento.First(); !cdsMovimento.Eof(); cdsMovimento.Next()) {
            cdsMovimento.Edit();
            cdsMovimento.FieldByName(QStringLiteral("CHECKREG")).setAsString(calcCheck(cdsMovimento));
            cdsMovimento.Post();
            const FbValue contribuinte = cdsMovimento.FieldByName(QStringLiteral("CONTRIBUINTE")).Value();
            FbValue uf;
            // If the taxpayer is not found, uf stays null and the generations are opened with a
            // null UF.
            if (cdsContribuinte.Locate(QStringLiteral("CONTRIBUINTE"), contribuinte))
                uf = cdsContribuinte.FieldByName(QStringLiteral("UF")).Value();
            cdsGerM.Close();
            cdsGerM.ParamByName(QStringLiteral("movimento")).setValue(cdsMovimento.FieldByName(QStringLiteral("MOVIMENTO")).Value());
            cdsGerM.ParamByName(QStringLiteral("UF")).setValue(uf);
            cdsGerM.Open();
            for (cdsGerM.First(); !cdsGerM.Eof(); cdsGerM.Next()) {
                cdsGerM.Edit();
                cdsGerM.FieldByName(QStringLiteral("CHECKREG")).setAsString(calcCheck(cdsGerM));
                cdsGerM.Post();
                for (TClientDataSet *filho : {&cdsAssM, &cdsTraM}) {
                    filho->Close();
                    filho->ParamByName(QStringLiteral("codigo_geracao"))
                        .setValue(cdsGerM.FieldByName(QStringLiteral("CODIGO_GERACAO")).Value());
                    filho->Open();
                    restamp(*filho);
                    // Has to happen before the next generation closes this dataset, because
                    // closing a client dataset discards changes that were not applied.
                    aplica(*filho);
                }
            }
            // Same rule one level up: the generations are saved before the next period closes
            // cdsGerM.
            aplica(cdsGerM);
        }
        aplica(cdsMovimento);
    }
    {
        Suspende suspende;
        // This second guard starts after the first has put its handlers back. The first pass only
        // read cdsContribuinte, so it did not need to suspend it there.
        suspende(cdsContribuinte);
        suspende(cdsPerfil);
        reabre(cdsContribuinte);
        for (cdsContribuinte.First(); !cdsContribuinte.Eof(); cdsContribuinte.Next()) {
            cdsContribuinte.Edit();
            cdsContribuinte.FieldByName(QStringLiteral("CHECKREG")).setAsString(calcCheck(cdsContribuinte));
            cdsContribuinte.Post();
            cdsPerfil.Close();
            cdsPerfil.ParamByName(QStringLiteral("CONTRIBUINTE"))
                .setValue(cdsContribuinte.FieldByName(QStringLiteral("CONTRIBUINTE")).Value());
            cdsPerfil.Open();
            restamp(cdsPerfil);
            aplica(cdsPerfil);
        }
        aplica(cdsContribuinte);
    }
}

// Open on a dataset that is already open does not run the select again, hence the Close.
void TDM::reabre(TClientDataSet &cds)
{
    cds.Close();
    cds.Open();
}

void TDM::AtualizarPerfilIndicadorSTDA(int m)
{
    Fecha fecha{&sqldsWork, &Aux.cds, &Aux2.cds};
    sqldsWork.Close();
    sqldsWork.setCommandText(QStringLiteral("select CONTRIBUINTE, DATA_INICIAL, DATA_FINAL from MOVIMENTO where MOVIMENTO = :M"));
    sqldsWork.ParamByName(QStringLiteral("M")).setAsInteger(m);
    sqldsWork.Open();
    if (sqldsWork.IsEmpty())
        return;
    // The three values are copied out because sqldsWork is closed next and later runs the update.
    const FbValue contribuinte = sqldsWork.FieldByName(QStringLiteral("CONTRIBUINTE")).Value();
    const FbValue inicio = sqldsWork.FieldByName(QStringLiteral("DATA_INICIAL")).Value();
    const FbValue fim = sqldsWork.FieldByName(QStringLiteral("DATA_FINAL")).Value();
    sqldsWork.Close();

    abre(Aux.cds, QStringLiteral("select * from CONTRIBUINTE where CONTRIBUINTE = :C"), {{"C", contribuinte}});
    if (!Aux.cds.IsEmpty()) {
        limpaColunas(Aux.cds, kIndicadores);
        aplica(Aux.cds);
    }
    // Only the profile with exactly the period's dates is cleared, and of several the one with the
    // lowest CODIGO_PERFIL. A null date matches no row in SQL, so the step is then skipped.
    abre(Aux2.cds, QStringLiteral("select * from PERFIL where CONTRIBUINTE = :C and DATA_INICIAL = :I and DATA_FINAL = :F "
                                  "order by CODIGO_PERFIL"),
         {{"C", contribuinte}, {"I", inicio}, {"F", fim}});
    if (!Aux2.cds.IsEmpty()) {
        Aux2.cds.First();
        limpaColunas(Aux2.cds, kColunasPerfil);
        aplica(Aux2.cds);
    }
    executa(sqldsWork,
            QStringLiteral("update T101_IDENTIFICACAO set T101_PRF_RIDF = null, T101_PRF_RUDF = null, T101_PRF_LMC = null, "
                           "T101_PRF_RV = null, T101_PRF_RI = null, T101_IND_EC = null, T101_IND_ISS = null, T101_IND_RT = null, "
                           "T101_IND_ICMS = null, T101_IND_ST = null, T101_IND_AT = null, T101_IND_IPI = null, T101_IND_RI = null "
                           "where T000_MOVIMENTO = :M"),
            {{"M", FbValue(m)}});
}

// Unlike the version for one period, this one clears all profiles of each taxpayer it finds,
// whatever their dates.
void TDM::AtualizarPerfilIndicadorSTDASemMov()
{
    comoErroSimples([&] {
        Fecha fecha{&Aux.cds, &Aux2.cds};
        abre(Aux.cds, QStringLiteral("select * from CONTRIBUINTE c where not exists (select 1 from MOVIMENTO m "
                                     "where m.CONTRIBUINTE = c.CONTRIBUINTE) order by c.CONTRIBUINTE"));
        for (Aux.cds.First(); !Aux.cds.Eof(); Aux.cds.Next()) {
            limpaColunas(Aux.cds, kIndicadores);
            abre(Aux2.cds, QStringLiteral("select * from PERFIL where CONTRIBUINTE = :C"),
                 {{"C", Aux.cds.FieldByName(QStringLiteral("CONTRIBUINTE")).Value()}});
            for (Aux2.cds.First(); !Aux2.cds.Eof(); Aux2.cds.Next()) {
                limpaColunas(Aux2.cds, kColunasPerfil);
            }
            // Profiles are saved inside the loop because the next abre closes Aux2.cds and would
            // drop them. The taxpayers stay in one open dataset and are saved together after the
            // loop.
            aplica(Aux2.cds);
        }
        aplica(Aux.cds);
    });
}

// The first test wins: "1" with 'S' gives 9, while "0" with 'S' gives 2. An empty pComMovimento is
// not "0" and so also gives 9. An unknown or null pObrigatoriedade gives 0.
int TDM::CalcularIND_GEF(const QString &pComMovimento, QChar pObrigatoriedade)
{
    if (pComMovimento != QLatin1String("0"))
        return 9;
    switch (pObrigatoriedade.unicode()) {
    case u'B':
        return 0;
    case u'D':
        return 1;
    case u'F':
        return 8;
    case u'G':
    case u'S':
        return 2;
    case u'N':
        return 9;
    default:
        return 0;
    }
}

void TDM::AtualizarIND_GEF(int m, const QString &pComMovimento, QChar pObrigatoriedade)
{
    Fecha fecha{&sqldsWork};
    int gef = CalcularIND_GEF(pComMovimento, pObrigatoriedade);
    // A DeSTDA's G020 says 2 only when G600, G610 or G620 follow it, 9 when none does: the file
    // written from the period must pass the same rule its import applies.
    if (pObrigatoriedade == u'S' && gef == 2) {
        bool temTotais = false;
        // One table with rows is enough, so the search stops at the first hit.
        for (const char *tabela : {"T540_GIEFSTDADA", "T542_GIEFSTDAAT", "T544_GIEFSTDAST"}) {
            sqldsWork.Close();
            sqldsWork.setCommandText(QStringLiteral("select count(*) as QTD from %1 where T000_MOVIMENTO = :M").arg(QLatin1String(tabela)));
            sqldsWork.ParamByName(QStringLiteral("M")).setAsInteger(m);
            sqldsWork.Open();
            temTotais = sqldsWork.FieldByName(QStringLiteral("QTD")).AsInteger() > 0;
            sqldsWork.Close();
            if (temTotais)
                break;
        }
        // Example: "0" with 'S' starts as 2 and becomes 9 when the three tables are empty for the
        // period. A 2 that came from 'G' skips this check and stays.
        if (!temTotais)
            gef = 9;
    }
    executa(sqldsWork, QStringLiteral("update T101_IDENTIFICACAO set T101_IND_GEF = :GEF where T000_MOVIMENTO = :M"),
            {{"GEF", FbValue(gef)}, {"M", FbValue(m)}});
}

} // namespace tavir
