/*
 * Derives the size, precision, display and edit formats of dataset fields from their names and
 * types, and keeps them in the Mascara table. The update routine walks a dataset's fields, looks
 * up each stored row by table and field name, passes it through the name rules unless it is marked
 * manual, and writes it back or inserts a new one. The rules depend on the class names produced
 * from the field types and on upper-case field names. A separate function builds the filter text
 * for selecting rows of that table.
 */
#include "database/datamodules/regras_mascara.h"

#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/data_set.h"

#include <array>
#include <optional>

namespace tavir {

namespace {

// Table order decides between overlapping names: CPF must stand before CP, which it contains, or a
// CPF field would get the five-digit mask. Whole-name rules exist for short names such as IM,
// which would otherwise also match inside LIMITE.
struct RegraTexto
{
    const char *nome;
    bool igual;           // the name equals it, else contains it
    const char *especial; // null: unchanged
    const char *mascara;
};

// Text fields: the first rule whose test holds sets ESPECIAL and the mask.
constexpr RegraTexto kTexto[] = {
    {"INSCR", false, "S", ""},
    {"PER_REF", false, "N", "99\\/9999;0; "},
    {"NIRE", false, "N", "99999999999;0; "},
    {"CNPJ", false, "S", "99.999.999\\/9999-99;0; "},
    {"CPF", false, "N", "999.999.999\\-99;0; "},
    {"CP", false, "N", "!99999;0; "},
    {"CEP", false, "N", "99999\\-999;0; "},
    {"IM", true, "S", ""},
    {"_IM", false, "S", ""},
    {"IE", true, nullptr, ""},
    {"_IE", false, nullptr, ""},
    {"CFOP", false, "N", "9999;0; "},
    {"FONE", false, "N", "!\\(99\\)9999-9999;0; "},
    {"FAX", false, "N", "!\\(99\\)9999-9999;0; "},
    {"CRC", false, "N", ">ll\\-999999\\/l9;0; "},
    {"NCM", false, "N", "9999.99.99;0; "},
    {"PERIODO_FISCAL", false, "N", "99\\/9999;0; "},
    {"VERSAO_GERACAO", false, "N", "9.9.99.99;0; "},
    {"ID_VEIC", false, "N", ">LLL-9999;0; "},
    {"PLACA", false, "N", ">LLL-9999;0; "},
    {"NUM_AUT", false, "N", "9.999.999.999;0; "},
};

// The first matching row wins, so NUM_DOC and NUM_AUT must precede NUM: a field containing NUM_DOC
// gets size 9, not 6.
struct RegraNumero
{
    const char *nome;
    int tamanho; // -1: unchanged
    int precisao;
    const char *exibicao;
    const char *edicao;
    const char *mascara;
};

// Integer fields after the table test: the first name contained applies (null: any other).
constexpr RegraNumero kInteiro[] = {
    {"SEQUENCIAL", 9, 0, "0", "0", ""},
    {"MOVIMENTO", 9, 0, "0", "0", ""},
    {"CEP", 8, 0, "", "", "99999\\-999;0; "},
    {"PER_REF", 6, 0, "00/0000", "", ""},
    {"CP", 5, 0, "00000", "", ""},
    {"NUM_DOC", 9, 0, ",0", "0", ""},
    {"NUM_AUT", 10, 0, ",0", "0", ""},
    {"NUM", 6, 0, ",0", "0", ""},
    {"_SUB", 2, 0, "", "", ""},
    {"_CONS", 9, 0, "0", "0", ""},
    {"CFOP", 4, 0, "0000", "0000", ""},
    {"T503_QTD_DOC", -1, 0, ",0", ",0", ""},
    {"DE_BF", 5, 0, "", "", ""},
    {"T309_COD_NCM", 9, 0, "0000'.'00'.'00", "00000000", ""},
    {nullptr, 9, 0, "", "", ""},
};

// There is no catch-all row here, so a small integer with another name keeps its incoming size and
// precision and gets no formats.
constexpr RegraNumero kPequeno[] = {
    {"CP", 5, 0, "00000", "", "00000;0; "},
    {"_SUB", 2, 0, "", "", ""},
    {"CFOP", 4, 0, "0000", "0000", ""},
};

// BCD fields: the precision of the other names, first match in this order.
constexpr std::pair<const char *, int> kPrecisaoBcd[] = {{"PER_ALT", 6}, {"_VOL", 3}, {"_PESO", 3}, {"_MED", 6}, {"_CONS", 6}};
// Matched against the start of what follows the five-character prefix, so T410_ESTQ_X fits but
// T410_X_ESTQ does not.
constexpr const char *kT410[] = {"ESTQ", "ENTRADAS", "SAIDAS", "PERDAS", "SOBRAS", "VL_UNIT", "VL_SAID"};
// Matched anywhere in the name and tested before the precision list; a hit gives size 16 with two
// decimals.
constexpr const char *kValoresBcd[] = {"VL_ESTQ", "VL_ICMS_REC", "VL_IPI_REC", "VL_PIS_REC", "VL_COFINS_REC", "VL_TRIB_NC", "VL_ESTQ_NC"};

// Replaces everything but Especial, and the size when the rule gives -1.
void aplica(const RegraNumero &r, TRegraMascara &pRegra)
{
    if (r.tamanho >= 0)
        pRegra.Tamanho = r.tamanho;
    pRegra.Precisao = r.precisao;
    pRegra.DisplayFormat = QLatin1String(r.exibicao);
    pRegra.EditFormat = QLatin1String(r.edicao);
    pRegra.EditMask = QLatin1String(r.mascara);
}

// Leaves EditMask alone; the caller has already emptied it.
void numero(TRegraMascara &pRegra, int pTamanho, int pPrecisao, const char *pExibicao, const char *pEdicao)
{
    pRegra.Tamanho = pTamanho;
    pRegra.Precisao = pPrecisao;
    pRegra.DisplayFormat = QLatin1String(pExibicao);
    pRegra.EditFormat = QLatin1String(pEdicao);
}

bool ehTexto(TFieldType t) { return t == TFieldType::ftString; }
bool ehDataHora(TFieldType t)
{
    return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime || t == TFieldType::ftTimeStamp;
}

} // namespace

// These names are both stored in CLASSTYPE and compared by AplicarRegrasMascara, so changing one
// here without the other silently turns its rules off.
QString classeDoCampo(TFieldType pTipo)
{
    switch (pTipo) {
    case TFieldType::ftString: return QStringLiteral("TStringField");
    case TFieldType::ftMemo: return QStringLiteral("TMemoField");
    case TFieldType::ftBlob: return QStringLiteral("TBlobField");
    case TFieldType::ftSmallint: return QStringLiteral("TSmallintField");
    case TFieldType::ftInteger: return QStringLiteral("TIntegerField");
    case TFieldType::ftWord: return QStringLiteral("TWordField");
    case TFieldType::ftLargeint: return QStringLiteral("TLargeintField");
    case TFieldType::ftBoolean: return QStringLiteral("TBooleanField");
    case TFieldType::ftFloat: return QStringLiteral("TFloatField");
    case TFieldType::ftCurrency: return QStringLiteral("TCurrencyField");
    case TFieldType::ftBCD: return QStringLiteral("TBCDField");
    case TFieldType::ftFMTBcd: return QStringLiteral("TFMTBCDField");
    case TFieldType::ftDate: return QStringLiteral("TDateField");
    case TFieldType::ftTime: return QStringLiteral("TTimeField");
    case TFieldType::ftDateTime: return QStringLiteral("TDateTimeField");
    case TFieldType::ftTimeStamp: return QStringLiteral("TSQLTimeStampField");
    case TFieldType::ftUnknown: break;
    }
    // An unknown type yields a name that no rule tests, so its formats stay empty.
    return QStringLiteral("TField");
}

// Takes the current settings in pRegra and rewrites them in place. The formats and mask always
// start empty, while size, precision and Especial survive unless a rule sets them. Name tests are
// case-sensitive, so both names must arrive in upper case. The result tells whether anything was
// set or changed, not whether a rule matched.
bool AplicarRegrasMascara(const QString &pTabela, const QString &pCampo, const QString &pClassType, TRegraMascara &pRegra)
{
    // Kept for the comparison at the end, which needs the values from before any rule ran.
    const TRegraMascara entrada = pRegra;
    pRegra.DisplayFormat.clear();
    pRegra.EditFormat.clear();
    pRegra.EditMask.clear();
    const auto tem = [&pCampo](const char *p) { return pCampo.contains(QLatin1String(p)); };
    const QString &c = pClassType;

    if (c == QLatin1String("TStringField")) {
        for (const RegraTexto &r : kTexto) {
            if (r.igual ? pCampo != QLatin1String(r.nome) : !tem(r.nome))
                continue;
            // The IE rules carry null here, so such a field keeps the Especial it came with.
            if (r.especial)
                pRegra.Especial = QLatin1String(r.especial);
            pRegra.EditMask = QLatin1String(r.mascara);
            break;
        }
    } else if (c == QLatin1String("TFMTBCDField")) {
        if (pCampo.startsWith(QLatin1String("T410"))) {
            // Drops the prefix with its underscore: T410_VL_SAID leaves VL_SAID, which gets two
            // decimals, while the other listed names get three. A T410 field outside the list does
            // not fall through to the general BCD rules and keeps its size and precision.
            const QString resto = pCampo.mid(5);
            for (const char *p : kT410) {
                if (!resto.startsWith(QLatin1String(p)))
                    continue;
                if (resto.startsWith(QLatin1String("VL_SAID")))
                    numero(pRegra, 13, 2, ",0.00", "0.00");
                else
                    numero(pRegra, 13, 3, ",0.000", "0.000");
                break;
            }
        } else if (std::any_of(std::begin(kValoresBcd), std::end(kValoresBcd), tem)) {
            numero(pRegra, 16, 2, ",0.00", "0.00");
        } else {
            // Two decimals unless a listed fragment occurs: a name containing _PESO gets precision
            // 3, one containing _MED gets 6.
            int precisao = 2;
            for (const auto &[nome, p] : kPrecisaoBcd)
                if (tem(nome)) {
                    precisao = p;
                    break;
                }
            numero(pRegra, 13, precisao, ",0.00", "0.00");
        }
    } else if (c == QLatin1String("TCurrencyField")) {
        // Other currency fields get nothing here and usually end up with the default formats
        // below.
        if (tem("VALOR"))
            numero(pRegra, 13, 2, ",0.00", "0.00");
    } else if (c == QLatin1String("TIntegerField")) {
        // For these tables the field name is not looked at, so even a CFOP field gets plain
        // nine-digit formatting.
        if (pTabela.startsWith(QLatin1String("REL"))) {
            numero(pRegra, 9, 0, "0", "0");
        } else {
            // The last row has a null name and matches any field, so every integer field outside
            // the REL tables leaves this loop with a rule applied.
            for (const RegraNumero &r : kInteiro)
                if (!r.nome || tem(r.nome)) {
                    aplica(r, pRegra);
                    break;
                }
        }
    } else if (c == QLatin1String("TSmallintField")) {
        for (const RegraNumero &r : kPequeno)
            if (tem(r.nome)) {
                aplica(r, pRegra);
                break;
            }
    } else if (c == QLatin1String("TDateField") || c == QLatin1String("TDateTimeField")) {
        pRegra.DisplayFormat = QStringLiteral("dd/MM/yyyy");
    }
    // Stands outside the chain above, which has no float branch; a float without ALIQ in its name
    // goes on to the defaults.
    if (c == QLatin1String("TFloatField") && tem("ALIQ")) {
        numero(pRegra, 4, 2, ",0.00", "0.00");
        pRegra.EditMask.clear();
    }

    // An integer field arriving with size 9 and precision 0 that only meets the catch-all row
    // comes out equal to its input with empty formats, so it counts as undefined and receives the
    // grouped defaults. Arriving with size 10 it would count as defined, and its formats would
    // stay empty.
    const bool definido = pRegra.Tamanho != entrada.Tamanho || pRegra.Precisao != entrada.Precisao ||
                          pRegra.Especial != entrada.Especial || !pRegra.DisplayFormat.isEmpty() ||
                          !pRegra.EditFormat.isEmpty() || !pRegra.EditMask.isEmpty();
    if (!definido) {
        if (c == QLatin1String("TCurrencyField") || c == QLatin1String("TFloatField")) {
            pRegra.DisplayFormat = QStringLiteral(",0.00");
            pRegra.EditFormat = QStringLiteral("0.00");
        } else if (c == QLatin1String("TIntegerField")) {
            pRegra.DisplayFormat = QStringLiteral(",0");
            pRegra.EditFormat = QStringLiteral("0");
        }
    }
    return definido;
}

// Drops the three-letter component prefix: cdsMovimento becomes MOVIMENTO. A name of three letters
// or fewer gives an empty table name.
QString tabelaMascaraDoDataSet(const QString &pNomeDataSet) { return pNomeDataSet.mid(3).toUpper(); }

// Builds a condition without the WHERE word. Tables T1 and T2 with field ie and pSoEspecial give,
// spacing aside, (TABELA = 'T1' OR TABELA = 'T2') AND (CAMPO = 'IE' AND ESPECIAL = 'S'). With no
// criteria the result is empty, so the caller must cope with an empty filter.
QString filtroMascaras(const QStringList &pTabelas, bool pTodas, const QString &pCampo, bool pSoEspecial, bool pSoManual)
{
    // Quotes inside a value are doubled, so A'B becomes 'A''B' and stays one SQL literal.
    const auto cita = [](QString s) { return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); };
    QString filtro;
    if (!pTodas && !pTabelas.isEmpty()) {
        for (qsizetype i = 0; i < pTabelas.size(); ++i)
            filtro += (i ? QStringLiteral(" OR ") : QStringLiteral("(")) + QStringLiteral("TABELA = ") + cita(pTabelas[i].toUpper());
        // The parentheses keep the OR list together; without them the AND conditions would bind to
        // the last table only.
        filtro += QStringLiteral(") ");
    }
    QStringList condicoes;
    if (!pCampo.trimmed().isEmpty())
        condicoes << QStringLiteral(" CAMPO = ") + cita(pCampo.trimmed().toUpper());
    if (pSoEspecial)
        condicoes << QStringLiteral(" ESPECIAL = 'S'");
    if (pSoManual)
        condicoes << QStringLiteral(" CADMANUAL = 'S'");
    if (!condicoes.isEmpty())
        filtro += (filtro.isEmpty() ? QStringLiteral("(") : QStringLiteral(" AND (")) + condicoes.join(QStringLiteral(" AND ")) +
                  QStringLiteral(") ");
    return filtro;
}

// Brings the Mascara rows of one dataset in line with its present fields. Rows of fields the
// dataset no longer has are not touched here.
void AtualizarMascarasDataSet(TSQLConnection &pConexao, TDataSet &pDataSet)
{
    const QString tabela = tabelaMascaraDoDataSet(pDataSet.Name());
    // A dataset that was closed is opened only to reach its fields, and closed again at the end.
    const bool estavaAberto = pDataSet.Active();
    if (!estavaAberto)
        pDataSet.Open();
    trabalho::TComando comando(pConexao);
    for (int i = 0; i < pDataSet.FieldCount(); ++i) {
        const TField &f = pDataSet.Fields(i);
        // Upper case serves both the lookup key in Mascara and the case-sensitive name rules.
        const QString campo = f.FieldName().toUpper();
        const QString classe = classeDoCampo(f.DataType());
        std::optional<TRegraMascara> guardada;
        bool manual = false;
        comando.linhas(QStringLiteral(" Select * from Mascara where (TABELA = :TABELA) and (CAMPO = :CAMPO)"),
                       {{"TABELA", tabela}, {"CAMPO", campo}}, [&](const TDataSet &l) {
                           TRegraMascara r;
                           r.Especial = l.FieldByName(QStringLiteral("ESPECIAL")).AsString().trimmed();
                           r.Tamanho = l.FieldByName(QStringLiteral("TAMANHO")).AsInteger();
                           r.Precisao = l.FieldByName(QStringLiteral("PRECISAO")).AsInteger();
                           r.DisplayFormat = l.FieldByName(QStringLiteral("DISPLAYFORMAT")).AsString();
                           r.EditFormat = l.FieldByName(QStringLiteral("EDITFORMAT")).AsString();
                           r.EditMask = l.FieldByName(QStringLiteral("EDITMASK")).AsString();
                           // Anything other than N counts as manual, a blank included, so such
                           // rows are shielded from the rules.
                           manual = l.FieldByName(QStringLiteral("CADMANUAL")).AsString().trimmed() != QLatin1String("N");
                           guardada = r;
                       });
        TRegraMascara r;
        if (guardada) {
            r = *guardada;
            // Text and date fields take their size from the dataset; other sizes stay as stored.
            if (ehTexto(f.DataType()) || ehDataHora(f.DataType())) {
                // This applies to manual rows as well: their size follows the dataset even though
                // their formats are kept.
                r.Tamanho = f.Size();
                r.Precisao = 0;
            }
            // The stored values are the input of the rules, so a size no rule sets is carried over
            // from the row.
            if (!manual)
                AplicarRegrasMascara(tabela, campo, classe, r);
            // CADMANUAL is not among the updated columns, so a row keeps its manual mark from run
            // to run.
            comando.executa(QStringLiteral(" Update Mascara set  ORDEM = :ORDEM,  CLASSTYPE = :CLASSTYPE,  TAMANHO = :TAMANHO,  "
                                           "PRECISAO = :PRECISAO,  ATUAL = :ATUAL,  ESPECIAL = :ESPECIAL,  DISPLAYFORMAT = "
                                           ":DISPLAYFORMAT,  EDITFORMAT = :EDITFORMAT,  EDITMASK = :EDITMASK  Where  (TABELA = "
                                           ":TABELA) and   (CAMPO = :CAMPO) "),
                            {{"ORDEM", f.Index()},
                             {"CLASSTYPE", classe},
                             {"TAMANHO", r.Tamanho},
                             {"PRECISAO", r.Precisao},
                             {"ATUAL", QStringLiteral("S")},
                             {"ESPECIAL", r.Especial},
                             {"DISPLAYFORMAT", r.DisplayFormat},
                             {"EDITFORMAT", r.EditFormat},
                             {"EDITMASK", r.EditMask},
                             {"TABELA", tabela},
                             {"CAMPO", campo}});
            continue;
        }
        // Starting values for a field without a row; the rules may replace them. A float named
        // with ALIQ starts at 13 and 2 and ends at 4 and 2.
        r.Especial = QStringLiteral("N");
        const TFieldType t = f.DataType();
        if (ehTexto(t) || ehDataHora(t)) {
            r.Tamanho = f.Size();
        } else if (t == TFieldType::ftCurrency || t == TFieldType::ftFloat) {
            r.Tamanho = 13;
            r.Precisao = 2;
        } else if (t == TFieldType::ftInteger || t == TFieldType::ftSmallint || t == TFieldType::ftWord) {
            // Size 9 equals the integer catch-all rule, which is what lets an ordinary integer
            // field reach the grouped default formats.
            r.Tamanho = 9;
        }
        AplicarRegrasMascara(tabela, campo, classe, r);
        // New rows are marked as not manual, so later runs apply the rules to them again.
        comando.executa(QStringLiteral(" Insert Into Mascara (  TABELA,  CAMPO,  ORDEM,  CLASSTYPE,  TAMANHO,  PRECISAO, ESPECIAL,  "
                                       "DISPLAYFORMAT,  EDITFORMAT,  EDITMASK,  CADMANUAL,  ATUAL)  Values ( :TABELA,  :CAMPO,  "
                                       ":ORDEM,  :CLASSTYPE,  :TAMANHO,  :PRECISAO,  :ESPECIAL,  :DISPLAYFORMAT,  :EDITFORMAT,  "
                                       ":EDITMASK,  :CADMANUAL,  :ATUAL) "),
                        {{"TABELA", tabela},
                         {"CAMPO", campo},
                         {"ORDEM", f.Index()},
                         {"CLASSTYPE", classe},
                         {"TAMANHO", r.Tamanho},
                         {"PRECISAO", r.Precisao},
                         {"ESPECIAL", r.Especial},
                         {"DISPLAYFORMAT", r.DisplayFormat},
                         {"EDITFORMAT", r.EditFormat},
                         {"EDITMASK", r.EditMask},
                         {"CADMANUAL", QStringLiteral("N")},
                         {"ATUAL", QStringLiteral("S")}});
    }
    if (!estavaAberto)
        pDataSet.Close();
}

} // namespace tavir
