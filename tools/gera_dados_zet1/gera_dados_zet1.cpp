/*
 * Writes client-dataset files byte by byte, for tables whose columns are listed here. A TPastaZET1
 * method takes rows as name and value pairs, camposDaTabela supplies the columns, grava puts each
 * value at its column's position, and escrevePacote turns columns and records into the packet that
 * gravaPacote saves. The column descriptions drive the encoding of the values, so a field's type,
 * size and properties must agree with what poeValor expects. Unknown tables, fields or types raise
 * std::invalid_argument, and a failed write raises EInOutError.
 */
#include "tools/gera_dados_zet1/gera_dados_zet1.h"

#include "platform/errors/errors.h"
#include "platform/text/win1252.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTime>

#include <cstring>
#include <stdexcept>

namespace tavir::zet1 {

using namespace datapacket;

namespace {

// 24 * 60 * 60 * 1000, the milliseconds of a day.
constexpr qint64 kMsPorDia = 86400000;

// Appends the lowest bytes of v, least significant first: 0x0102 in two bytes gives 02 01. Higher
// bytes are dropped without notice, so the caller picks a width that holds the value. A negative
// number converted to quint64 keeps its two's complement form: -2 in two bytes gives FE FF. The
// width may not pass 8, the size of v.
void poe(QByteArray &out, quint64 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}
// Copies the bit pattern, not the numeric value, and stores it like an integer: 1.0 becomes six
// zero bytes, then F0 3F.
void poeDouble(QByteArray &out, double d)
{
    quint64 bits;
    std::memcpy(&bits, &d, sizeof bits);
    poe(out, bits, 8);
}
// The length takes one byte, so a name may have up to 255 bytes; no terminator follows.
void poeNome(QByteArray &out, const QByteArray &nome)
{
    poe(out, quint64(nome.size()), 1);
    out.append(nome);
}
// A two-byte count, then for each property its name, data length, type and data. The length comes
// before the type. An empty list still writes its count, as two zero bytes.
void poePropriedades(QByteArray &out, const std::vector<TDataPacketProperty> &props)
{
    poe(out, props.size(), 2);
    for (const TDataPacketProperty &p : props) {
        poeNome(out, p.Name);
        poe(out, quint64(p.Data.size()), 2);
        poe(out, p.Type, 2);
        out.append(p.Data);
    }
}
// The value is stored in two bytes, so it may not exceed 65535.
TDataPacketProperty propriedadeNumero(const char *nome, quint64 valor)
{
    TDataPacketProperty p{QByteArray(nome), kUInt, {}};
    poe(p.Data, valor, 2);
    return p;
}
// The closing zero belongs to the data and is counted in its length: "Money" takes six bytes.
TDataPacketProperty propriedadeTexto(const char *nome, const char *valor)
{
    return {QByteArray(nome), kZString, QByteArray(valor) + '\0'};
}
CampoPacote campo(const QString &nome, quint16 tipo, quint16 tamanho, std::vector<TDataPacketProperty> props = {})
{
    return {nome, tipo, tamanho, 0, std::move(props)};
}
// Numbers the days from 1 January of year 1, which is day 1; 1 January 2024 is day 738886.
qint64 diaDe(QDate d) { return d.toJulianDay() - QDate(1, 1, 1).toJulianDay() + 1; }

// Encodes one value that is present; escrevePacote marks null and unchanged fields in the state
// bits and does not call this for them. The type word carries a kind and a flag for varying
// length, and the flag is tested first because it changes what the size means.
void poeValor(QByteArray &out, const CampoPacote &c, const FbValue &v)
{
    const quint16 kind = c.tipo & kKindMask;
    // In a varying field the size is the width of the length prefix, not of the value: with size
    // 1, "abc" gives 03 61 62 63. The value is written whole, even beyond the field's WIDTH.
    if (c.tipo & kVarying) {
        // Text goes out in Windows-1252, also when the field's kind is bytes, as in a memo; other
        // values go out as their raw bytes.
        const QByteArray bytes = kind == kZString || v.type() == FbValue::Type::Text ? text::toWin1252(v.toText()) : v.toBytes();
        poe(out, quint64(bytes.size()), c.tamanho);
        out.append(bytes);
        return;
    }
    switch (kind) {
    // Signed and unsigned share this path, since the low bytes of the two's complement form are
    // the same for both.
    case kInt:
    case kUInt: poe(out, quint64(v.toInt64()), c.tamanho); return;
    case kBool: poe(out, v.toBool() ? 1 : 0, c.tamanho); return;
    case kFloat: poeDouble(out, v.toDouble()); return;
    case kBcd: {
        // Scale and precision are not in the field's size but in its properties; one that is
        // missing counts as 0.
        int casas = 0;
        int precisao = 0;
        for (const TDataPacketProperty &p : c.propriedades) {
            if (p.Name == "DECIMALS")
                casas = int(p.asUnsigned());
            if (p.Name == "WIDTH")
                precisao = int(p.asUnsigned());
        }
        // The value is brought to the field's scale as a whole number; one that rescale refuses is
        // an error, not something to round here.
        qint64 unscaled = 0;
        if (!v.toNumeric().rescale(casas, unscaled))
            throw std::invalid_argument("decimal fora da escala do campo");
        QByteArray digitos = QByteArray::number(unscaled < 0 ? -unscaled : unscaled);
        // The precision is a minimum: shorter numbers get leading zeros, longer ones keep all
        // their digits.
        if (digitos.size() < precisao)
            digitos = QByteArray(precisao - digitos.size(), '0') + digitos;
        QByteArray b(c.tamanho, '\0');
        // The first byte is the digit count, the second holds the sign in its top bit and the
        // decimals below it. With WIDTH 6, two decimals and unscaled 1234, the field starts 06 02
        // 00 12 34, and for -1234 the second byte is 82.
        b[0] = char(digitos.size());
        b[1] = char((unscaled < 0 ? 0x80 : 0) | casas);
        for (qsizetype i = 0; i < digitos.size(); ++i) {
            const int d = digitos[i] - '0';
            // Two digits share a byte, the even index in the high half. The OR relies on the
            // buffer being filled with zeros, which also leaves the unused tail at zero.
            b[2 + i / 2] = char(quint8(b[2 + i / 2]) | (i % 2 == 0 ? d << 4 : d));
        }
        out.append(b);
        return;
    }
    // Dates are the day number of diaDe and times the milliseconds since midnight, each in four
    // bytes.
    case kDate: poe(out, quint64(diaDe(v.toDate())), 4); return;
    case kTime: poe(out, quint64(v.toTime().msecsSinceStartOfDay()), 4); return;
    case kTimestamp: {
        const QDateTime dt = v.toDateTime();
        // One count of milliseconds, held as a double: 2 January of year 1 at 00:00:01 is 2 *
        // 86400000 + 1000 = 172801000. Such counts for present-day dates are far below 2^53, so
        // the double holds them exactly.
        poeDouble(out, double(diaDe(dt.date()) * kMsPorDia + dt.time().msecsSinceStartOfDay()));
        return;
    }
    case kZString: {
        // A fixed field has no length prefix, so it must fill its size exactly: "AB" in four bytes
        // is 41 42 00 00, and longer text is cut.
        QByteArray b = text::toWin1252(v.toText()).left(c.tamanho);
        b.append(QByteArray(c.tamanho - b.size(), '\0'));
        out.append(b);
        return;
    }
    case kBytes: {
        // Same rule as for fixed text, on raw bytes: cut to the size or filled with zeros.
        QByteArray b = v.toBytes().left(c.tamanho);
        b.append(QByteArray(c.tamanho - b.size(), '\0'));
        out.append(b);
        return;
    }
    default: break;
    }
    throw std::invalid_argument("tipo de campo que o escritor não conhece");
}

} // namespace

// The size given is that of the length prefix: one byte counts up to 255, so a width of 256 or
// more takes two. The width itself goes into the WIDTH property.
CampoPacote texto(const QString &nome, int largura)
{
    return campo(nome, kZString | kVarying, largura > 255 ? 2 : 1, {propriedadeNumero("WIDTH", quint64(largura))});
}
// Without the varying flag the size is the field's full length in bytes, which poeValor cuts or
// pads to.
CampoPacote textoFixo(const QString &nome, int tamanho) { return campo(nome, kZString, quint16(tamanho)); }
CampoPacote inteiro(const QString &nome, int bytes) { return campo(nome, kInt, quint16(bytes)); }
CampoPacote semSinal(const QString &nome, int bytes) { return campo(nome, kUInt, quint16(bytes)); }
// Takes two bytes, so true is written 01 00.
CampoPacote logico(const QString &nome) { return campo(nome, kBool, 2); }
CampoPacote real(const QString &nome) { return campo(nome, kFloat, 8); }
// The value is written exactly as for real; the SUBTYPE property alone tells the two apart.
CampoPacote moeda(const QString &nome) { return campo(nome, kFloat, 8, {propriedadeTexto("SUBTYPE", "Money")}); }
// The size is the same for each precision, and poeValor reads both properties back to lay out the
// digits, so they may not be left out.
CampoPacote bcd(const QString &nome, int precisao, int casas)
{
    return campo(nome, kBcd, kBcdSize,
                 {propriedadeNumero("WIDTH", quint64(precisao)), propriedadeNumero("DECIMALS", quint64(casas))});
}
CampoPacote data(const QString &nome) { return campo(nome, kDate, 4); }
CampoPacote hora(const QString &nome) { return campo(nome, kTime, 4); }
CampoPacote dataHora(const QString &nome) { return campo(nome, kTimestamp, 8); }
// Same storage as binario, with a four-byte length before the value; the subtype marks it as text.
CampoPacote memo(const QString &nome) { return campo(nome, kBytes | kVarying, 4, {propriedadeTexto("SUBTYPE", "Text")}); }
CampoPacote binario(const QString &nome)
{
    return campo(nome, kBytes | kVarying, 4, {propriedadeTexto("SUBTYPE", "Binary")});
}

// The packet is a header, the field descriptions with the packet's own properties, then the
// records. The descriptions are built first because the header states the length of both together.
QByteArray escrevePacote(const std::vector<CampoPacote> &campos, const std::vector<RegistroPacote> &registros,
                         const std::vector<TDataPacketProperty> &propriedades)
{
    QByteArray descricao;
    // Position in this list is the only link between a field and its values, since the records
    // carry no names.
    for (const CampoPacote &c : campos) {
        poeNome(descricao, text::toWin1252(c.nome));
        poe(descricao, c.tamanho, 2);
        poe(descricao, c.tipo, 2);
        poe(descricao, c.atributos, 2);
        poePropriedades(descricao, c.propriedades);
    }
    poePropriedades(descricao, propriedades);

    QByteArray out(kSignature, 4);
    poe(out, 1, 4);
    poe(out, kHeaderSize, 4);
    poe(out, campos.size(), 2);
    poe(out, registros.size(), 4);
    poe(out, 3, 4);
    // This total is stored in two bytes, so header and descriptions together must stay within
    // 65535.
    poe(out, quint64(kHeaderSize + descricao.size()), 2);
    out.append(descricao);
    // Each field has two state bits, rounded up to whole bytes: four fields give (8 + 7) / 8 = 1,
    // five give (10 + 7) / 8 = 2.
    const qsizetype bytesNulos = (qsizetype(campos.size()) * 2 + 7) / 8;
    for (const RegistroPacote &r : registros) {
        // The loop below indexes the values by field, so the counts must match. The exception
        // discards the packet built so far.
        if (r.valores.size() != campos.size())
            throw std::invalid_argument("registro com um número de valores diferente do de campos");
        poe(out, r.status, 1);
        QByteArray nulos(bytesNulos, '\0');
        // Values gather in a buffer of their own because the state bits, complete only after the
        // last field, come before them in the record.
        QByteArray valores;
        for (size_t i = 0; i < campos.size(); ++i) {
            // The list of unchanged marks may be shorter than the fields, or empty; a field
            // without a mark counts as changed. A mark wins over the value, even a null one.
            const bool inalterado = i < r.inalterados.size() && r.inalterados[i];
            const quint8 estado = inalterado ? kNotChanged : r.valores[i].isNull() ? kNull : kHasValue;
            // Four fields share a byte, the first in the lowest bits: field 5 goes to byte 1,
            // shifted by 2.
            nulos[qsizetype(i / 4)] = char(quint8(nulos[qsizetype(i / 4)]) | (estado << ((i % 4) * 2)));
            // Null and unchanged fields take no bytes among the values; a reader has to follow the
            // state bits to know which field comes next.
            if (estado == kHasValue)
                poeValor(valores, campos[i], r.valores[i]);
        }
        out.append(nulos);
        out.append(valores);
    }
    return out;
}

// Wraps plain rows as records of status 0 with no field marked unchanged.
std::vector<RegistroPacote> registros(const std::vector<std::vector<FbValue>> &linhas)
{
    std::vector<RegistroPacote> out;
    for (const auto &l : linhas)
        out.push_back({0, l, {}});
    return out;
}

void gravaPacote(const QString &arquivo, const std::vector<CampoPacote> &campos,
                 const std::vector<RegistroPacote> &registrosDoPacote)
{
    // Creates the missing folders, so a period's folder need not exist before its first table is
    // written.
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    QSaveFile f(arquivo);
    // QSaveFile writes to a temporary file and puts it in place at commit. A failed write, or an
    // exception while the packet is built, therefore leaves an earlier file of that name as it
    // was.
    if (!f.open(QIODevice::WriteOnly) || f.write(escrevePacote(campos, registrosDoPacote)) < 0 || !f.commit())
        throw EInOutError(QStringLiteral("Não foi possível gravar \"%1\": %2.").arg(arquivo, f.errorString()));
}

// Returns the columns in the order in which they are written to the packet, so moving one changes
// the files. Table names are compared with case, unlike the field names in grava.
std::vector<CampoPacote> camposDaTabela(const QString &tabela)
{
    const auto t = [](const char *nome, int largura) { return texto(QString::fromLatin1(nome), largura); };
    if (tabela == QLatin1String("Contribuintes"))
        return {t("Insc_Estadual", 14), t("CNPJ_MF", 14),      t("Nome_Contribuinte", 60), t("Municipio", 40),
                t("UF", 2),             t("Nome_Responsavel", 60), t("CPF_Responsavel", 11), t("CEP", 8),
                t("Logradouro", 60),    t("Numero", 10),       t("Complemento", 30),       t("Bairro", 40),
                t("CaixaPostal", 10),   t("Telefone", 15),     t("Fax", 15),               t("Email_Responsavel", 60),
                t("Caldrim", 1),        t("CFOP_PREP_ECF", 4)};
    // SALDO_CREDOR_ANTERIOR is the one column in these tables built with moeda; the other amounts
    // are plain doubles.
    if (tabela == QLatin1String("Movimento"))
        return {t("INSCRICAOESTADUAL", 14),
                data(QStringLiteral("DATA_INICIAL")),
                data(QStringLiteral("DATA_FINAL")),
                t("Periodo_Fiscal", 6),
                t("ARQUIVOMAG", 1),
                t("DOCUMENTOSUBSTITUTO", 1),
                t("COMMOVIMENTO", 1),
                t("CNPJ_MF", 14),
                moeda(QStringLiteral("SALDO_CREDOR_ANTERIOR")),
                t("PERIODO_FISCAL_ANTERIOR", 6)};
    if (tabela == QLatin1String("Identificacao"))
        return {t("NOME_CONTRIBUINTE", 60), t("CNPJ_MF", 14),     t("UF", 2),
                t("INSC_ESTADUAL", 14),     data(QStringLiteral("DATA_INICIAL")), data(QStringLiteral("DATA_FINAL")),
                t("DOCUMENTO_SUBSTITUTO", 1), t("NOME_RESP", 60), t("CPF_RESP", 11),
                t("CEP", 8),                t("LOGRADOURO", 60),  t("NUMERO", 10),
                t("COMPLEMENTO", 30),       t("BAIRRO", 40),      t("CAIXA_POSTAL", 10),
                t("TELEFONE", 15),          t("FAX", 15),         t("E_MAIL_RESP", 60),
                t("NOME_CONT", 60),         t("CPF_CONT", 11),    t("CRC_CONTADOR", 15),
                t("CAIXA_POSTAL_CONT", 10), t("TELEFONE1", 15),   t("FAX_CONT", 15),
                t("E_MAIL_CONT", 60),       data(QStringLiteral("Dt_Exercicio_Financeiro"))};
    if (tabela == QLatin1String("Inventario"))
        return {data(QStringLiteral("DATA_INVENTARIO")),
                inteiro(QStringLiteral("COD_POSSE_MERCADORIAS")),
                t("UF_POSSUIDOR_PROP", 2),
                t("CNPJ_POSSUIDOR_PROP", 14),
                t("INSC_ESTADUAL_POSSUIDOR_PROP", 14),
                t("CODIGOPRODSERVICO", 20),
                inteiro(QStringLiteral("COD_IDENTIFICA_TIPO_ITENS")),
                real(QStringLiteral("VALOR_UNITARIO")),
                real(QStringLiteral("QUANTIDADE")),
                real(QStringLiteral("VALOR_PRODUTO")),
                inteiro(QStringLiteral("OBSERVACAO"))};
    if (tabela == QLatin1String("InventarioTotal"))
        return {data(QStringLiteral("DATA_INVENTARIO")), real(QStringLiteral("VALOR_TOTAL"))};
    if (tabela == QLatin1String("Empresa"))
        return {t("CNPJ", 14), t("INSC_ESTADUAL", 14), t("Razao_Social", 60), t("UF", 2)};
    if (tabela == QLatin1String("Produto"))
        return {t("CodigoProdServico", 20), t("CodigoNCM", 10), t("DESCRICAO", 60), data(QStringLiteral("DATA_INICIAL")),
                data(QStringLiteral("DATA_FINAL"))};
    {
        // The ICMS apuração of the period.
        const auto v = [](std::initializer_list<const char *> nomes) {
            // Turns a list of names into double columns, for the tables below that consist of
            // amounts only.
            std::vector<CampoPacote> c;
            for (const char *n : nomes)
                c.push_back(real(QString::fromLatin1(n)));
            return c;
        };
        // These nine amounts are shared: the six tables by CFOP put three key columns before them,
        // and the two totals tables use them alone.
        const std::vector<CampoPacote> valores = v({"VALOR_CONTABIL", "BASE_CALCULO", "ICMS_NORMAL", "CS_FONTE", "CS_ENTRADA",
                                                    "CS_ESTADO", "CS_OUTROS_ESTADOS", "ISENTAS_NAO_TRIBUTADAS", "OUTRAS"});
        for (const char *porCFOP : {"EntradasInternas", "EntradasInterestaduais", "EntradasExterior", "SaidasInternas",
                                    "SaidasInterestaduais", "SaidasExterior"})
            if (tabela == QLatin1String(porCFOP)) {
                std::vector<CampoPacote> c = {inteiro(QStringLiteral("Qualifica")), inteiro(QStringLiteral("ORDEM")), t("CFOP", 4)};
                c.insert(c.end(), valores.begin(), valores.end());
                return c;
            }
        if (tabela == QLatin1String("EntradasTotais") || tabela == QLatin1String("SaidasTotais"))
            return valores;
        if (tabela == QLatin1String("ApuracaoCreditoImposto"))
            return v({"ENTRADAS_AQUIS_CREDITOIMPOSTO", "OUTROS_CREDITOS", "ESTORNO_DEBITOS", "SALDO_CREDOR_PF_ANTERIOR", "TOTAL_CREDITOS"});
        if (tabela == QLatin1String("ApuracaoDebitoImposto"))
            return v({"SAIDAS_PREST_DEBITOIMPOSTO", "OUTROS_DEBITOS", "ESTORNO_CREDITOS", "TOTAL_DEBITOS"});
        if (tabela == QLatin1String("ApuracaoDosSaldos"))
            return v({"SALDO_CRED_TRANSP_PER_SEG", "SALDO_DEVEDOR", "DEDUCOES"});
        if (tabela == QLatin1String("ApuracaoObrigacoesRecolher"))
            return v({"ICMS_RECOLHER", "ICMS_SUBST_ENTRADAS", "ICMS_DIFERENCA_ALIQUOTAS", "ICMS_SUBST_SAIDAS_ESTADO",
                      "ICMS_IMPORTACAO", "OUTRAS_OBRIGACOES", "TOTAL_OBRIG_RECOLHER"});
        if (tabela == QLatin1String("AjustesApuracao"))
            return {t("DESCRICAO", 10),
                    real(QStringLiteral("VALOR")),
                    t("NUMERO_PROCESSO", 40),
                    inteiro(QStringLiteral("ORIGEM_PROCESSO")),
                    inteiro(QStringLiteral("OBSERVACAO")),
                    inteiro(QStringLiteral("CODIGO_APURACAO"))};
        if (tabela == QLatin1String("ObrigacoesRecolher"))
            return {inteiro(QStringLiteral("CODIGO_RECEITA_DAE")),
                    t("PERIODO_FISCAL_REFERENCIA", 6),
                    real(QStringLiteral("VALOR_DAE")),
                    data(QStringLiteral("VENCIMENTO_OBRIGACAO")),
                    inteiro(QStringLiteral("OBSERVACAO"))};
    }
    // Short forms for double, date and integer columns, which keep the long lists below readable.
    const auto n = [](const char *nome) { return real(QString::fromLatin1(nome)); };
    const auto d = [](const char *nome) { return data(QString::fromLatin1(nome)); };
    const auto i = [](const char *nome) { return inteiro(QString::fromLatin1(nome)); };
    // DATA_EMISSAO is a date with time here and in Aliquota, so it takes eight bytes as a double,
    // against four for the plain dates of the other tables.
    if (tabela == QLatin1String("CupomFiscal"))
        return {i("Sequencial"),          n("ISSQN"),
                t("MODELO_DOC_FISCAL", 5), t("SERIE_FABRICACAO", 30),
                i("NUM_SEQ_EQUIPAMENTO"), i("NUM_CONT_REINICIO_OPERACAO"),
                i("NUM_CONT_REDUCAO_Z"),  i("NUM_CONT_INICIO_DIA"),
                i("NUM_CONT_FINAL_DIA"),  i("OBSERVACAO"),
                dataHora(QStringLiteral("DATA_EMISSAO")), n("GRANDE_TOTAL_INICIAL"),
                n("VALOR_TOTALIZADOR_GERAL"), n("VALOR_VENDA_BRUTA"),
                n("CANCELAMENTOS"),       n("DESCONTOS"),
                n("VENDA_LIQUIDA"),       n("ICMS_DEBITADO"),
                n("ISENTO"),              n("NAOINCIDENCIA"),
                n("SUBSTTRIBUTARIA")};
    if (tabela == QLatin1String("Aliquota"))
        return {dataHora(QStringLiteral("DATA_EMISSAO")), t("SERIE_FABRICACAO", 30), i("NUM_SEQ_EQUIPAMENTO"),
                t("MODELO_DOC_FISCAL", 5),  i("NUM_CONT_REDUCAO_Z"), n("ALIQUOTA"),
                n("VALOR_ACUM_TOTAL_PARCIAL"), t("SIT_TRIB_ALIQUOTA", 1)};
    if (tabela == QLatin1String("CFOPDiario"))
        return {d("Data"), i("CFOP_ECF")};
    if (tabela == QLatin1String("Entrada") || tabela == QLatin1String("Saida")) {
        std::vector<CampoPacote> c = {
            i("Sequencial"),         t("EMITENTE", 1),      t("SITUACAO", 1),
            t("MODELO", 5),          t("SERIE", 3),         t("SUBSERIE", 3),
            t("UF", 2),              t("CNPJ", 14),         t("INSC_ESTADUAL", 14),
            t("NUMERO_LANC_CONTAB", 10), d("DATA_EMISSAO_ENTRADA"), i("NUMERO"),
            i("OBSERVACAO"),         d("DATA"),             n("VALOR_TOTAL_NOTA"),
            n("SERV_NAO_TRIBUTADOS"), n("BASE_CALCULO_ICMS_NOTA"), n("VALOR_ICMS_NOTA"),
            n("ICMS_RETIDO"),        n("ISENTA_NAOTRIBUTADA_NOTA"), n("OUTRAS_NOTA"),
            n("BASE_CALCULO_IPI"),   n("VALOR_IPI"),        n("ISENTA_NTRIBUTADA_IPI"),
            n("OUTRAS_IPI")};
        // The two columns that only Saida has go at the end, so the shared ones keep the same
        // positions in both tables.
        if (tabela == QLatin1String("Saida")) {
            c.push_back(i("COD_CLASSE_CONS_ENERGIAELETRICA"));
            c.push_back(t("NUM_CONSUMIDORES", 6));
        }
        return c;
    }
    if (tabela == QLatin1String("ItemEntrada") || tabela == QLatin1String("ItemSaida"))
        return {i("SEQUENCIAL"),         i("NUMERO_ITEM"), t("CFOP", 4),         n("ALIQUOTA_ICMS"),
                n("VALOR_CONTABIL"),     n("BASE_CALCULO_ICMS"), n("ISENTA_NAOTRIBUTADA"), n("OUTRAS"),
                n("BASE_CALCULO_IPI"),   n("VALOR_IPI"),   n("ISENTA_NTRIBUTADA_IPI"), n("OUTRAS_IPI")};
    // NUMERO and OBSERVACAO are text of width 6 in these two tables but integers in Entrada and
    // Saida, so rows cannot be carried over unchanged.
    if (tabela == QLatin1String("ServicoTransporte") || tabela == QLatin1String("ServicoTransporteSai")) {
        std::vector<CampoPacote> c = {
            t("SITUACAO", 1),    t("MODELO", 5),       t("SERIE", 3),      t("SUBSERIE", 3),
            t("CFOP", 4),        t("UF", 2),           t("CNPJ", 14),      t("INSC_ESTADUAL", 14),
            t("NUMERO", 6),      t("NUMERO_LANC_CONTAB", 10), t("OBSERVACAO", 6), d("DATA"),
            n("VALOR_TOTAL"),    n("BASE_CALCULO_ICMS"), n("ALIQUOTA_ICMS"), n("VALOR_ICMS"),
            n("ISENTA_NAOTRIBUTADA"), n("OUTRAS")};
        // Only this table gets the entry date; ServicoTransporteSai ends with OUTRAS.
        if (tabela == QLatin1String("ServicoTransporte"))
            c.push_back(d("DATA_EMISSAO_ENTRADA"));
        return c;
    }
    if (tabela == QLatin1String("Observacao"))
        return {i("SEQUENCIAL"),          t("TEXTO_LIVRE", 250),       t("INSCR_ESTADUAL_REFERENCIA", 14),
                t("ATO_NORMATIVO", 30),   t("CAPITULACAO", 60),        t("MODELO_DOC_FISCAL", 5),
                t("NUMERO_DOC_FISCAL", 10), i("NUMERO_ATO_NORMATIVO"), i("ANO_ATO_NORMATIVO"),
                d("DATA_DOC_FISCAL")};
    // Also reached by a known name written in another case.
    throw std::invalid_argument("tabela que o construtor não conhece");
}

// Joins registration and period with an underscore: "240000048" and "032024" give the folder
// 240000048_032024 under the main one.
QString TPastaZET1::pastaDoPeriodo(const QString &ie, const QString &periodo) const
{
    return m_pasta + QLatin1Char('/') + ie + QLatin1Char('_') + periodo;
}

// The table's name serves twice, as the file's name and as the key to its columns, so it must be
// spelled as camposDaTabela has it.
void TPastaZET1::gravaTabela(const QString &tabela, const std::vector<LinhaNomeada> &linhas) const
{
    grava(m_pasta + QLatin1Char('/') + tabela + QStringLiteral(".cds"), tabela, linhas);
}

// Differs from gravaTabela only in the folder; the columns do not depend on the period.
void TPastaZET1::gravaTabelaDoPeriodo(const QString &ie, const QString &periodo, const QString &tabela,
                                      const std::vector<LinhaNomeada> &linhas) const
{
    grava(pastaDoPeriodo(ie, periodo) + QLatin1Char('/') + tabela + QStringLiteral(".cds"), tabela, linhas);
}

// Lets callers name just the fields they care about, in whatever order. Each line is matched
// before anything is written, so a wrong name leaves no file behind; no lines at all gives a file
// with columns and no records.
void TPastaZET1::grava(const QString &arquivo, const QString &tabela, const std::vector<LinhaNomeada> &linhas) const
{
    const std::vector<CampoPacote> campos = camposDaTabela(tabela);
    std::vector<RegistroPacote> regs;
    for (const LinhaNomeada &l : linhas) {
        RegistroPacote r;
        // Sized to the full column list, so a field the line does not name keeps a default FbValue
        // and the count matches what escrevePacote demands.
        r.valores.resize(campos.size());
        for (const auto &[nome, valor] : l) {
            size_t i = 0;
            // Names match without regard to case. If a line names a field twice, the later value
            // replaces the earlier one.
            while (i < campos.size() && campos[i].nome.compare(nome, Qt::CaseInsensitive) != 0)
                ++i;
            if (i == campos.size())
                throw std::invalid_argument("campo que a tabela não tem");
            r.valores[i] = valor;
        }
        regs.push_back(std::move(r));
    }
    gravaPacote(arquivo, campos, regs);
}

} // namespace tavir::zet1
