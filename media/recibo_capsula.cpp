// The delivery receipt filled from the records of a file as they are read, and its line.

#include "media/recibo_capsula.h"

#include "platform/errors/errors.h"
#include "util/fiscal_codes.h"

#include "layout/bloco.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela_referencia.h"
#include "rules/interface_registro.h"

#include <QDate>

#include <set>

namespace tavir {

// The count is tied to the file format: serialize writes this many values and unserialize accepts
// this many or two fewer. Adding a field has to be a deliberate change to the line, the name table
// and the reader together.
static_assert(TReciboCapsulaTAVIR::kQtdCampos == 100, "the receipt line holds 100 fields");

namespace {

// The mark for a positive answer in the receipt; a negative one is written as an empty field, not
// as a word.
const QString kSim = QStringLiteral("Sim");

// Gives null when the record has no field of that name, so callers test the pointer before using
// it.
const TCampoZET *campoDe(const TInterfaceRegistro &ir, const char *pNome)
{
    return ir.FieldByName(QLatin1String(pNome));
}

// A field missing from the record reads as an empty text, which lets carregadados copy optional
// fields without checking them first.
QString texto(const TInterfaceRegistro &ir, const char *pNome)
{
    const TCampoZET *c = campoDe(ir, pNome);
    return c ? c->AsString() : QString();
}

// Tells a field that holds a value from one that is absent or null. The tests for zero need this,
// because zero is a meaningful answer in the indicators.
bool presente(const TInterfaceRegistro &ir, const char *pNome)
{
    const TCampoZET *c = campoDe(ir, pNome);
    return c && !c->IsNull();
}

// The field as an integer; pSemValor when it is absent or not a number.
int inteiro(const TInterfaceRegistro &ir, const char *pNome, int pSemValor = -1)
{
    bool ok = false;
    // An empty text fails the conversion, so a missing indicator becomes -1 by default and is not
    // mistaken for code 0; " 2 " still gives 2.
    const int v = texto(ir, pNome).trimmed().toInt(&ok);
    return ok ? v : pSemValor;
}

// "Sim" when the field is present and holds the number 0.
QString simQuandoZero(const TInterfaceRegistro &ir, const char *pNome)
{
    // The comparison is numeric, so a text of "00" counts as zero here, whereas simQuandoTextoZero
    // below accepts nothing but "0".
    return presente(ir, pNome) && inteiro(ir, pNome) == 0 ? kSim : QString();
}

// "Sim" when the field is present and its text is "0".
QString simQuandoTextoZero(const TInterfaceRegistro &ir, const char *pNome)
{
    return presente(ir, pNome) && texto(ir, pNome) == QLatin1String("0") ? kSim : QString();
}

// The text of a code by its value: the names in order from 0, else "(" + the value + ")".
//! The name of a profile code: the names of 0, 1, 2 … in order, then 9's (the public layout's
//! "not required") when given; another code in parentheses.
QString descricaoCodigo(const QString &pValor, std::initializer_list<const char16_t *> pNomes, const char16_t *pNove = nullptr)
{
    // A code the file leaves empty has no description: nothing is shown.
    if (pValor.trimmed().isEmpty())
        return QString();
    bool ok = false;
    // With the PRF_ICMS names, "2" gives "Normal integral", "9" gives the extra name and "7" gives
    // "(7)". Text that is not a number also ends up in parentheses, so an unexpected code stays
    // visible on the receipt.
    const int v = pValor.trimmed().toInt(&ok);
    if (ok && v >= 0 && v < int(pNomes.size()))
        return QString::fromUtf16(pNomes.begin()[v]);
    // The list is tried first, so 9 takes this name only while fewer than ten names are given.
    if (ok && v == 9 && pNove)
        return QString::fromUtf16(pNove);
    // The value goes in as it was read, blanks included, although the lookup used the trimmed
    // text.
    return QLatin1Char('(') + pValor + QLatin1Char(')');
}

// Looks a code up in a reference table of the validation context. Without a context the result is
// empty, so the receipt can still be filled, just without descriptions.
QString colunaReferencia(const TInterfaceRegistro &ir, const char *pTabela, const QString &pCodigo, int pColuna)
{
    const TContextoZET *ctx = ir.ContextoValidacao();
    return ctx ? ctx->TabelasReferencia().obtemColuna(QLatin1String(pTabela), pCodigo, pColuna) : QString();
}

// True once at least one record of that id has been counted as read. A missing context or an
// unknown id gives false, and since the counter grows during reading, the answer is final only at
// the end of the file.
bool temRegistros(const TInterfaceRegistro &ir, const char *pId)
{
    TContextoZET *ctx = ir.ContextoValidacao();
    const TRegistroZET *r = ctx ? ctx->Registros().getByIdRegistro(QLatin1String(pId)) : nullptr;
    return r && r->QtdRegLidos() > 0;
}

// The months as the receipt names them.
constexpr const char *kMeses[] = {"jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"};

// Masks have three parts split by semicolons: the pattern, a flag that aplicaMascaraExibicao does
// not look at, and the character that fills places without a value.
const QString kMascaraCNPJ = QStringLiteral("99.999.999/9999-99;0; ");
const QString kMascaraCPF = QStringLiteral("999.999.999-99;0; ");
const QString kMascaraCEP = QStringLiteral("99.999-999;0; ");
// Ten places for letters or digits: "SP123456O7" is shown as "SP-123456/O-7".
const QString kMascaraCRC = QStringLiteral("aa-aaaaaa/a-a;0; ");

// The kind of bookkeeping a content code names; null for the codes that name none.
QString escrituracaoDe(int pCodCtd)
{
    // Codes that share a kind are grouped, so 91 gives "EXTRATOS". A code outside the list,
    // including the -1 of a missing COD_CTD, gives a null text, which the caller uses as a sign to
    // leave the field alone.
    switch (pCodCtd) {
    case 0:
    case 1:
        return QStringLiteral("DOC.FISCAIS");
    case 20:
        return QStringLiteral("LIVRO APURAÇÃO");
    case 21:
        return QStringLiteral("LIVRO CONTROLE");
    case 30:
        return QStringLiteral("GUIAS DE INFORM.");
    case 40:
        return QStringLiteral("CONTABILIDADE");
    case 90:
    case 91:
    case 92:
    case 93:
    case 99:
        return QStringLiteral("EXTRATOS");
    default:
        return QString();
    }
}

} // namespace

// Walks the pattern and takes one character of the value for each placeholder, without checking
// whether it is a digit or a letter. With the CEP mask "12345678" becomes "12.345-678" and "123"
// becomes "12.3  -   ". Characters beyond the last placeholder are dropped, and an empty value
// still yields the punctuation with blanks between, not an empty text.
QString aplicaMascaraExibicao(const QString &pValor, const QString &pMascara)
{
    const QStringList partes = pMascara.split(QLatin1Char(';'));
    const QString mascara = partes.value(0);
    const QString branco = partes.value(2);
    // A mask without a third part, or with an empty one, fills with a space; a longer third part
    // counts by its first character.
    const QChar vazio = branco.isEmpty() ? QLatin1Char(' ') : branco.front();
    QString out;
    qsizetype v = 0;
    for (qsizetype i = 0; i < mascara.size(); ++i) {
        const QChar m = mascara.at(i);
        // A backslash makes the next character literal, even if it would otherwise be a
        // placeholder. One at the very end has nothing to escape and is copied as it is.
        if (m == QLatin1Char('\\') && i + 1 < mascara.size()) {
            out += mascara.at(++i);
            continue;
        }
        // Case directives show nothing.
        if (m == QLatin1Char('>') || m == QLatin1Char('<') || m == QLatin1Char('!'))
            continue;
        // These pattern characters are treated alike. Once the value runs out, v stays at its end
        // and the remaining places get the filler.
        if (QStringView(u"90#aAlLcC").contains(m)) {
            out += v < pValor.size() ? pValor.at(v++) : vazio;
            continue;
        }
        out += m;
    }
    return out;
}

// Clears what was gathered from the records of an earlier file. It has to run before the first
// record is evaluated, because the flags only ever turn on while reading.
void TReciboCapsulaTAVIR::reiniciaLeitura()
{
    m_0025CodBfIcms = false;
    m_B020Oper0 = m_B020Oper1 = m_E020Oper0 = m_E020Oper1 = false;
    m_E100Oper0 = m_E100Oper1 = m_E120Oper0 = m_E120Oper1 = false;
    // The value -1 means that no such record was seen. Zero would not do, because conteudos
    // compares some of these indicators with 0 and would then mark content the file does not have.
    m_F020IndRidf = m_G020IndGef = m_I001IndDad = m_J001IndDad = m_8500IndGiaf = -1;
    PeriodoParaInventario.clear();
}

// Receives one record at a time and copies the fields the receipt needs; ids without a branch are
// ignored. Record 0000 must come first, since it resets the state and sets the content code and
// the inventory period. Record 9999 must come last, since it evaluates what the others left in the
// flags and counters.
void TReciboCapsulaTAVIR::carregadados(const TInterfaceRegistro &ir)
{
    const QString &id = ir.IdRegistro();
    const auto f = [this](Campo c, const QString &v) { setValor(c, v); };
    if (id == QLatin1String("0000")) {
        reiniciaLeitura();
        // An invalid or missing start date leaves the year, the period and the inventory period
        // empty. A DT_INI of 01032009 gives "2009", "mar/2009" and "01/03/2009".
        const QDate ini = QDate::fromString(texto(ir, "DT_INI"), QStringLiteral("ddMMyyyy"));
        f(Documento_EXERCICIO, ini.isValid() ? QString::number(ini.year()) : QString());
        f(Documento_PERIODO,
          ini.isValid() ? QLatin1String(kMeses[ini.month() - 1]) + QLatin1Char('/') + QString::number(ini.year())
                        : QString());
        PeriodoParaInventario = ini.isValid() ? ini.toString(QStringLiteral("dd/MM/yyyy")) : QString();
        const QString codFin = texto(ir, "COD_FIN");
        // Both texts come from the same table row, found by the purpose code: column 1 for the
        // purpose and column 5 for its description.
        f(Documento_FINALIDADE, colunaReferencia(ir, "DV_FINALIDADE_ARQUIVO", codFin, 1));
        f(Documento_DESCRICAO_FINALIDADE, colunaReferencia(ir, "DV_FINALIDADE_ARQUIVO", codFin, 5));
        // Kept beyond this record because conteudos needs it when 9999 arrives.
        m_0000CodCtd = inteiro(ir, "COD_CTD");
        m_0000CodFin = inteiro(ir, "COD_FIN");
        const QString escrituracao = escrituracaoDe(m_0000CodCtd);
        // A code without a kind of bookkeeping does not overwrite the field with an empty text.
        if (!escrituracao.isNull())
            f(Documento_ESCRITURACAO, escrituracao);
        f(Contribuinte_NOME_EMPRESARIAL, texto(ir, "NOME_EMPR"));
        municipio(ir, Contribuinte_MUNICIPIO);
        const QString uf = texto(ir, "UF");
        f(Contribuinte_UF, uf);
        const QString ie = texto(ir, "IE");
        // The state registration is punctuated for the state code DV alone, 123456789 becoming
        // 1234567-89; for other states it is copied unchanged, since the mask would cut or split
        // numbers of another length.
        f(Contribuinte_INSCRICAO_ESTADUAL_DV,
          uf == QLatin1String("DV") ? aplicaMascaraExibicao(ie, QStringLiteral("9999999-99;0; ")) : ie);
        const QString cnpj = texto(ir, "CNPJ");
        // The CNPJ field doubles as the place for a CPF: when the record brings no CNPJ, the CPF
        // is shown there in its own format. The escaped hyphen gives the same result as the plain
        // one in kMascaraCPF.
        f(Contribuinte_CNPJ, cnpj.trimmed().isEmpty()
                                 ? aplicaMascaraExibicao(texto(ir, "CPF"), QStringLiteral("999.999.999\\-99;0; "))
                                 : aplicaMascaraExibicao(cnpj, kMascaraCNPJ));
        f(Contribuinte_INSCRICAO_MUNICIPAL, texto(ir, "IM"));
        f(Contribuinte_INSCRICAO_SUFRAMA, texto(ir, "SUFRAMA"));
        f(Geracao_LEIAUTE, texto(ir, "LFPD"));
        // A dot goes between the four characters of the version, so 1234 is shown as 1.2.3.4.
        f(Geracao_VERSAO_LEIAUTE, aplicaMascaraExibicao(texto(ir, "COD_VER"), QStringLiteral("9.9.9.9;0; ")));
    } else if (id == QLatin1String("0002")) {
        f(InscricoesSubstitutas_UF, texto(ir, "UF"));
        f(InscricoesSubstitutas_IE, texto(ir, "IE_ST"));
    } else if (id == QLatin1String("0005")) {
        endereco(ir, Contribuinte_ENDERECO);
        f(Responsavel_NOME, texto(ir, "NOME_RESP"));
        f(Responsavel_CPF, aplicaMascaraExibicao(texto(ir, "CPF_RESP"), kMascaraCPF));
    } else if (id == QLatin1String("0030")) {
        // Names stand in code order, so their position is their meaning: 0 is "Digitação" and 3 is
        // "Exportação". Inserting one in the middle would shift the descriptions after it.
        f(Perfil_cadastral_DADOS,
          descricaoCodigo(texto(ir, "IND_ED"), {u"Digitação", u"Importação", u"Adição", u"Exportação"}));
        f(Perfil_cadastral_ESCRITURACAO_FISCAL,
          descricaoCodigo(texto(ir, "PRF_ICMS"),
                          {u"Simples Nacional", u"Normal intermediário", u"Normal integral", u"Não obrigado"}, u"Não obrigado"));
        // Seven names cover codes 0 to 6; 9 gives the same answer as 6, and 7 or 8 appear in
        // parentheses.
        f(Perfil_cadastral_CONTABILIDADE_DIGITAL,
          presente(ir, "IND_EC") ? descricaoCodigo(texto(ir, "IND_EC"),
                                                   {u"Completa (Digital)", u"Completa (Papel)",
                                                    u"Simplificada (Digital)", u"Simplificada (Papel)",
                                                    u"Livro Caixa (Digital)", u"Livro Caixa (Papel)", u"Não Obrigado"},
                                                   u"Não Obrigado")
                                 : QString());
        // In these indicators zero is the affirmative answer, so 1 leaves the field empty, and so
        // does a missing value.
        f(Perfil_cadastral_ATIVIDADES_ISS, simQuandoZero(ir, "IND_ISS"));
        f(Perfil_cadastral_ATIVIDADES_ICMS, simQuandoZero(ir, "IND_ICMS"));
        f(Perfil_cadastral_ATIVIDADES_IPI, simQuandoZero(ir, "IND_IPI"));
        f(Perfil_cadastral_RI, simQuandoTextoZero(ir, "IND_RI"));
        f(Perfil_cadastral_RIDF, simQuandoTextoZero(ir, "PRF_RIDF"));
        f(Perfil_cadastral_LMC, simQuandoTextoZero(ir, "PRF_LMC"));
        f(Perfil_cadastral_RV, simQuandoTextoZero(ir, "PRF_RV"));
    } else if (id == QLatin1String("0100")) {
        f(Contabilista_NOME, texto(ir, "NOME"));
        f(Contabilista_CRC, aplicaMascaraExibicao(texto(ir, "CRC"), kMascaraCRC));
        // Keeps the formatted CRC in a member of its own as well; unserialize rebuilds the same
        // member when the receipt comes from a line.
        ContabilistaCRCRel = valor(Contabilista_CRC);
        f(Contabilista_CPF, aplicaMascaraExibicao(texto(ir, "CPF"), kMascaraCPF));
        f(Contabilista_CNPJ, aplicaMascaraExibicao(texto(ir, "CNPJ"), kMascaraCNPJ));
        municipio(ir, Contabilista_MUNICIPIO);
        f(Contabilista_UF, texto(ir, "UF"));
        endereco(ir, Contabilista_ENDERECO);
    } else if (id == QLatin1String("0025")) {
        if (presente(ir, "COD_BF_ICMS"))
            m_0025CodBfIcms = true;
    } else if (id == QLatin1String("B020") || id == QLatin1String("E020") || id == QLatin1String("E100") ||
               id == QLatin1String("E120")) {
        // A missing indicator gives -1 and so sets neither of the two flags.
        const int oper = inteiro(ir, "IND_OPER");
        // The references pick the pair of flags that belongs to the record. E120 is the final
        // alternative without a test of its own, so an id added to the condition above also needs
        // a branch in both chains, or it would write to the flags of E120.
        bool &zero = id == QLatin1String("B020")   ? m_B020Oper0
                     : id == QLatin1String("E020") ? m_E020Oper0
                     : id == QLatin1String("E100") ? m_E100Oper0
                                                   : m_E120Oper0;
        bool &um = id == QLatin1String("B020")   ? m_B020Oper1
                   : id == QLatin1String("E020") ? m_E020Oper1
                   : id == QLatin1String("E100") ? m_E100Oper1
                                                 : m_E120Oper1;
        // Earlier results are kept: after one record with 0 and another with 1 both flags are
        // true, whatever the order.
        zero = zero || oper == 0;
        um = um || oper == 1;
    } else if (id == QLatin1String("F020")) {
        // Unlike the flags above, this keeps the value of the last record read, and a record
        // without the field sets it back to -1.
        m_F020IndRidf = inteiro(ir, "IND_RIDF");
    } else if (id == QLatin1String("G020")) {
        m_G020IndGef = inteiro(ir, "IND_GEF");
    } else if (id == QLatin1String("I001")) {
        m_I001IndDad = inteiro(ir, "IND_DAD");
    } else if (id == QLatin1String("J001")) {
        m_J001IndDad = inteiro(ir, "IND_DAD");
    } else if (id == QLatin1String("8500")) {
        m_8500IndGiaf = inteiro(ir, "IND_GIAF");
    } else if (id == QLatin1String("H020")) {
        // An inventory record replaces the month and year set by 0000 with the full start date,
        // for example "mar/2009" with "01/03/2009".
        f(Documento_PERIODO, PeriodoParaInventario);
    } else if (id == QLatin1String("9020")) {
        f(ArquivosAssociados_SOFTWARE, QStringLiteral("TAVIR"));
        f(ArquivosAssociados_CONTEUDO, texto(ir, "ARQ_COD_CTD"));
        f(ArquivosAssociados_QUANTIDADE, texto(ir, "ARQ_QTD_LIN"));
    } else if (id == QLatin1String("9999")) {
        // Evaluated at the closing record, when the counters in the context cover the records
        // before it. Without a 9999 the content marks and the list of blocks are not filled in.
        conteudos(ir);
        f(Geracao_LINHAS, texto(ir, "QTD_LIN"));
    }
}

// Relies on nine consecutive values in Campo, beginning at pEndereco. The taxpayer and the
// accountant share this method because both groups have the same layout in the same order.
void TReciboCapsulaTAVIR::endereco(const TInterfaceRegistro &ir, Campo pEndereco)
{
    // Address, number, district, complement, phone, fax, post box, CEP and e-mail, in this order.
    int c = pEndereco;
    // The names of the record's fields follow the order of the receipt. With the taxpayer's
    // address at position 13, these seven fill 13 to 19, the CEP goes to 20 and the e-mail to 21.
    for (const char *nome : {"END", "NUM", "BAIRRO", "COMPL", "FONE", "FAX", "CP"})
        setValor(Campo(c++), texto(ir, nome));
    // A missing CEP does not leave this field empty: the mask still puts in its dot and hyphen.
    setValor(Campo(c++), aplicaMascaraExibicao(texto(ir, "CEP"), kMascaraCEP));
    setValor(Campo(c), texto(ir, "EMAIL"));
}

void TReciboCapsulaTAVIR::municipio(const TInterfaceRegistro &ir, Campo pMunicipio)
{
    // The code and the name the municipalities table gives COD_MUN.
    const QString codMun = texto(ir, "COD_MUN");
    // The name must directly follow the code in Campo, since it is written to the next position.
    // The code is taken from the table as well, so a COD_MUN the table cannot resolve is not
    // copied from the record.
    setValor(pMunicipio, colunaReferencia(ir, "DV_MUNICIPIOS", codMun, 1));
    setValor(Campo(pMunicipio + 1), colunaReferencia(ir, "DV_MUNICIPIOS", codMun, 2));
}

// Derives the content marks from three sources: the content code of 0000, the flags and indicators
// gathered by carregadados, and the record counters of the context. Marks that do not apply are
// written as empty, which also clears those of an earlier evaluation.
void TReciboCapsulaTAVIR::conteudos(const TInterfaceRegistro &ir)
{
    const auto sim = [](bool b) { return b ? kSim : QString(); };
    const int ctd = m_0000CodCtd;
    setValor(Conteudo_DeSTDA, sim(ctd == 30 && temRegistros(ir, "G620")));
    setValor(Conteudo_RST, sim(ctd == 20 && m_B020Oper0));
    // The content code restricts the B020 condition alone; B030, B050 or B350 set the mark under
    // any code.
    setValor(Conteudo_RSP, sim((ctd == 20 && m_B020Oper1) || temRegistros(ir, "B030") || temRegistros(ir, "B050") ||
                               temRegistros(ir, "B350")));
    setValor(Conteudo_RC, sim(ctd == 20 && temRegistros(ir, "B700")));
    // Looks at the records of operation 0 in any of three types, without regard to the content
    // code.
    setValor(Conteudo_RE, sim(m_E020Oper0 || m_E100Oper0 || m_E120Oper0));
    setValor(Conteudo_MR_ECF, sim(temRegistros(ir, "B050") || temRegistros(ir, "E080")));
    // IND_GEF separates two documents: 1 leads to this mark, and then needs code 30 and a G450
    // record too, while 2 is enough by itself for the next one.
    setValor(Conteudo_GIA, sim(ctd == 30 && m_G020IndGef == 1 && temRegistros(ir, "G450")));
    setValor(Conteudo_GISN, sim(m_G020IndGef == 2));
    // Depends on the -1 from reiniciaLeitura: a file without an F020 record must not pass for one
    // whose indicator is 0.
    setValor(Conteudo_RIDF, sim(m_F020IndRidf == 0));
    setValor(Conteudo_LMC, sim(ctd == 21 && temRegistros(ir, "F200")));
    setValor(Conteudo_RV, sim(temRegistros(ir, "F250")));
    setValor(Conteudo_RI, sim(temRegistros(ir, "H001")));
    setValor(Conteudo_CX, sim(ctd == 40 && m_I001IndDad == 0));

    // The blocks that had records, in the layout's order.
    QStringList blocos;
    if (TContextoZET *ctx = ir.ContextoValidacao()) {
        // Gathers the blocks of all records first, so a block with many record types is listed
        // once.
        std::set<QString> lidos;
        TRegistrosZET &registros = ctx->Registros();
        for (int i = 0; i < registros.Count(); ++i) {
            const TRegistroZET *r = registros.getRegistro(i);
            if (r->QtdRegLidos() > 0)
                lidos.insert(r->IdBloco);
        }
        TBlocos &b = ctx->Blocos();
        // The order comes from the context's list of blocks, because the set is sorted by text and
        // not by layout.
        for (int i = 0; i < b.Count(); ++i) {
            const TBloco *bloco = b.getItem(i);
            // A record may refer to its block by id or by name, so both are tried; the receipt
            // gets the id in either case.
            if (lidos.count(bloco->Id()) > 0 || lidos.count(bloco->Nome()) > 0)
                blocos << bloco->Id();
        }
    }
    // Blocks 0, B and E are written as "0;B;E". The separator cannot be the vertical bar, which
    // serialize refuses inside a value.
    setValor(Geracao_BLOCOS, blocos.join(QLatin1Char(';')));
    setValor(Geracao_SOFTWARE, Sistema);
}

// Gives the name under which a field is reported, as in the error message of serialize.
QString TReciboCapsulaTAVIR::nomeCampo(Campo pCampo)
{
    // Indexed by Campo, so the order has to match the enumeration exactly. A surplus name does not
    // compile, but a missing one does: the names after the gap move up and the last entry becomes
    // a null pointer.
    static const char16_t *const kNomes[kQtdCampos] = {u"fDocumento_EXERCICIO",
                                                       u"fDocumento_PERIODO",
                                                       u"fDocumento_FINALIDADE",
                                                       u"fDocumento_DESCRICAO_FINALIDADE",
                                                       u"fDocumento_ESCRITURACAO",
                                                       u"fContribuinte_NOME_EMPRESARIAL",
                                                       u"fContribuinte_MUNICÍPIO",
                                                       u"fContribuinte_NOME_MUNICÍPIO",
                                                       u"fContribuinte_UF",
                                                       u"fContribuinte_INSCRICAO_ESTADUAL_DV",
                                                       u"fContribuinte_CNPJ",
                                                       u"fContribuinte_INSCRICAO_MUNICIPAL",
                                                       u"fContribuinte_INSCRICAO_SUFRAMA",
                                                       u"fContribuinte_ENDERECO",
                                                       u"fContribuinte_NO",
                                                       u"fContribuinte_BAIRRO",
                                                       u"fContribuinte_COMPLEMENTO",
                                                       u"fContribuinte_TELEFONE",
                                                       u"fContribuinte_FAX",
                                                       u"fContribuinte_CAIXA_POSTAL",
                                                       u"fContribuinte_CEP",
                                                       u"fContribuinte_E_MAIL",
                                                       u"fResponsavel_NOME",
                                                       u"fResponsavel_CPF",
                                                       u"fContabilista_NOME",
                                                       u"fContabilista_CRC",
                                                       u"fContabilista_CPF",
                                                       u"fContabilista_CNPJ",
                                                       u"fContabilista_MUNICÍPIO",
                                                       u"fContabilista_NOME_MUNICÍPIO",
                                                       u"fContabilista_UF",
                                                       u"fContabilista_ENDERECO",
                                                       u"fContabilista_NO",
                                                       u"fContabilista_BAIRRO",
                                                       u"fContabilista_COMPLEMENTO",
                                                       u"fContabilista_TELEFONE",
                                                       u"fContabilista_FAX",
                                                       u"fContabilista_CAIXA_POSTAL",
                                                       u"fContabilista_CEP",
                                                       u"fContabilista_E_MAIL",
                                                       u"fPerfil_cadastral_DADOS",
                                                       u"fPerfil_cadastral_ESCRITURACAO_FISCAL",
                                                       u"fPerfil_cadastral_CONTABILIDADE_DIGITAL",
                                                       u"fPerfil_cadastral_ATIVIDADES_ISS",
                                                       u"fPerfil_cadastral_ATIVIDADES_ICMS",
                                                       u"fPerfil_cadastral_ATIVIDADES_IPI",
                                                       u"fPerfil_cadastral_RI",
                                                       u"fPerfil_cadastral_RIDF",
                                                       u"fPerfil_cadastral_LMC",
                                                       u"fPerfil_cadastral_RV",
                                                       u"fConteudo_RST",
                                                       u"fConteudo_RSP",
                                                       u"fConteudo_RC",
                                                       u"fConteudo_RE",
                                                       u"fConteudo_MR_ECF",
                                                       u"fConteudo_GIA",
                                                       u"fConteudo_GISN",
                                                       u"fConteudo_GIDCS",
                                                       u"fConteudo_RIDF",
                                                       u"fConteudo_LMC",
                                                       u"fConteudo_RV",
                                                       u"fConteudo_RI",
                                                       u"fConteudo_CX",
                                                       u"fConteudo_DeSTDA",
                                                       u"fGeracao_LEIAUTE",
                                                       u"fGeracao_VERSAO_LEIAUTE",
                                                       u"fGeracao_BLOCOS",
                                                       u"fGeracao_LINHAS",
                                                       u"fGeracao_SOFTWARE",
                                                       u"fGeracao_VERSAO_DO_SOFTWARE",
                                                       u"fGeracao_VERSAO_DA_REGRA",
                                                       u"fGeracao_RECIBO",
                                                       u"fGeracao_PROTOCOLO",
                                                       u"fGeracao_DATA",
                                                       u"fGeracao_HORA",
                                                       u"fTransmissao_ENTREGA",
                                                       u"fTransmissao_PROTOCOLO",
                                                       u"fTransmissao_DATA",
                                                       u"fTransmissao_HORA",
                                                       u"fTransmissao_RECEPCAO",
                                                       u"fArquivosAssociados_SOFTWARE",
                                                       u"fArquivosAssociados_CONTEUDO",
                                                       u"fArquivosAssociados_QUANTIDADE",
                                                       u"fAssinaturaContabilista_CONTABILISTA",
                                                       u"fAssinaturaContabilista_ASSINADO_EM",
                                                       u"fAssinaturaContabilista_CPF",
                                                       u"fAssinaturaContabilista_CRC",
                                                       u"fAssinaturaContabilista_CERTIFICADO_DIGITAL",
                                                       u"fAssinaturaContabilista_HASH",
                                                       u"fAssinaturaResponsavel_RESPONSÁVEL",
                                                       u"fAssinaturaResponsavel_ASSINADO_EM",
                                                       u"fAssinaturaResponsavel_CPF",
                                                       u"fAssinaturaResponsavel_CERTIFICADO_DIGITAL",
                                                       u"fAssinaturaResponsavel_HASH",
                                                       u"fAssinaturaResponsavel_CGC",
                                                       u"fInscricoesSubstitutas_UF",
                                                       u"fInscricoesSubstitutas_IE",
                                                       u"fArquivo_Hash",
                                                       u"fAssinaturaContabilista_SERIE_CERTIFICADO_DIGITAL",
                                                       u"fAssinaturaResponsavel_SERIE_CERTIFICADO_DIGITAL"};
    // Values outside the table give an empty text instead of reading past its end.
    return pCampo >= 0 && pCampo < kQtdCampos ? QString::fromUtf16(kNomes[pCampo]) : QString();
}

// Builds the line "|9995|" followed by the 100 values, a bar closing each one, so empty fields
// keep their place. It also changes the object: both version fields are stored first, and stay
// stored if a later value is refused.
QString TReciboCapsulaTAVIR::serialize(const QString &VSoftware, const QString &Vregras)
{
    setValor(Geracao_VERSAO_DO_SOFTWARE, VSoftware);
    setValor(Geracao_VERSAO_DA_REGRA, Vregras);
    QString linha = QStringLiteral("|9995|");
    for (int i = 0; i < kQtdCampos; ++i) {
        // Values are checked as they are appended, in field order, so the exception names the
        // first offending field and no partial line is returned.
        const QString &c = m_campos[std::size_t(i)];
        // The line has no escaping: such a value would move every later field.
        if (c.contains(QLatin1Char('|')) || c.contains(QLatin1Char('\r')) || c.contains(QLatin1Char('\n')))
            throw EConvertError(
                QStringLiteral("O campo %1 do recibo contém \"|\" ou quebra de linha: %2").arg(nomeCampo(Campo(i)), c));
        linha += c + QLatin1Char('|');
    }
    return linha;
}

// Reverses serialize and also takes lines that end before the two certificate serial numbers. The
// length is checked before anything is stored, so a line that is refused leaves the receipt as it
// was.
void TReciboCapsulaTAVIR::unserialize(const QString &pValue)
{
    // A line of 100 fields splits into 103 parts: the empty one before the first bar, the id, the
    // values, and the rest after the closing bar. That last part may hold a line break, which is
    // why it is trimmed before the test. At most one part is removed, so empty fields before the
    // closing bar survive.
    QStringList partes = pValue.split(QLatin1Char('|'));
    if (!partes.isEmpty() && partes.last().trimmed().isEmpty())
        partes.removeLast();
    // The text before the first "|" and the record id.
    partes = partes.mid(2);
    if (pValue.trimmed().isEmpty() || partes.size() < kQtdCampos - 2)
        throw EConvertError(QStringLiteral("Linha do recibo inválida: esperados ao menos %1 campos, lidos %2")
                                .arg(kQtdCampos - 2)
                                .arg(pValue.trimmed().isEmpty() ? 0 : partes.size()));
    // The first 98 fields are present in both forms of the line; the serial numbers stand last so
    // that they can be absent.
    for (int i = 0; i < kQtdCampos - 2; ++i)
        m_campos[std::size_t(i)] = partes[i];
    // Both serial numbers or neither: a line with 99 values is treated like one with 98. Values
    // beyond the hundredth are ignored.
    const bool comSeries = partes.size() >= kQtdCampos;
    // Emptied explicitly when the line lacks them, so that the numbers of a receipt loaded earlier
    // do not remain.
    setValor(AssinaturaContabilista_SERIE_CERTIFICADO_DIGITAL, comSeries ? partes[kQtdCampos - 2] : QString());
    setValor(AssinaturaResponsavel_SERIE_CERTIFICADO_DIGITAL, comSeries ? partes[kQtdCampos - 1] : QString());
    QString crc = valor(Contabilista_CRC);
    // The punctuation has to go before the mask is applied again, because the mask would put each
    // sign into a placeholder. "SP-123456/O-7" becomes "SP123456O7" and then regains its format,
    // and a CRC stored without punctuation ends up the same.
    crc.remove(QLatin1Char('/')).remove(QLatin1Char('-')).remove(QLatin1Char('.'));
    ContabilistaCRCRel = aplicaMascaraExibicao(crc, kMascaraCRC);
}

QString TReciboCapsulaTAVIR::GetDescricaoUfDestino() const
{
    // The code is raised to upper case for the lookup alone, so "sp" and "SP" give the same name
    // and UFDestino keeps its spelling.
    return nomeEstado(UFDestino.toUpper());
}

} // namespace tavir
