// The tables of the program that are not part of the layout. Each column says which feature of
// the program needs it; its type and size are those that feature reads and writes.

#include "database/database_schema.h"
#include "database/movimento_pendente.h"

namespace tavir {

namespace {

// The column helpers below all end here, so the member order of SchemaColumn matters in one place
// for this list. tamanho is the length of a text and the precision of a numeric, and types with
// neither get 0. Tables call it directly for required columns that are not integers, and for
// required integers outside the primary key.
SchemaColumn coluna(const char16_t *nome, ColumnType tipo, int tamanho, int escala, bool obrigatoria, const char16_t *uso)
{
    // Without a length argument, QString::fromUtf16 reads up to the terminating null and copies
    // the characters, so nome and uso must be null-terminated and need not outlive the call.
    return SchemaColumn{QString::fromUtf16(nome), tipo, tamanho, escala, obrigatoria, QString::fromUtf16(uso)};
}

// Makes the column NOT NULL, which a Firebird primary key demands, but does not put it in the key.
// The key is the separate list of names after the columns, so a new key column has to be added in
// both places.
SchemaColumn chave(const char16_t *nome, const char16_t *uso)
{
    return coluna(nome, ColumnType::Integer, 0, 0, true, uso);
}
// The column accepts null, which keeps "not informed" apart from 0. Nine digits fit in the 32 bits
// of an Integer. Leading zeros are not stored: a CEP of 01234567 comes back as 1234567 and has to
// be padded to 8 digits for display.
SchemaColumn inteiro(const char16_t *nome, const char16_t *uso)
{
    return coluna(nome, ColumnType::Integer, 0, 0, false, uso);
}
// Sixteen bits, from -32768 to 32767: enough for indicators and for short codes such as the 1 or 2
// of TIPO_ASSINATURA. Null stays possible, so readers have to tell an indicator that is not set
// from one that is 0.
SchemaColumn pequeno(const char16_t *nome, const char16_t *uso)
{
    return coluna(nome, ColumnType::SmallInt, 0, 0, false, uso);
}
// tamanho is the longest text the column takes. Firebird refuses a longer value with an error
// instead of cutting it, so reducing a size here can make a save fail that worked before.
SchemaColumn texto(const char16_t *nome, int tamanho, const char16_t *uso)
{
    return coluna(nome, ColumnType::VarChar, tamanho, 0, false, uso);
}
// Firebird pads CHAR values with blanks up to their length. The columns built here have length 1,
// so a letter is read back as stored, while an empty text comes back as one blank and should not
// be compared with an empty string.
SchemaColumn fixo(const char16_t *nome, int tamanho, const char16_t *uso)
{
    return coluna(nome, ColumnType::Char, tamanho, 0, false, uso);
}
// precisao counts the digits on both sides of the decimal point. With 18 and 6 there are 12 digits
// before it and 6 after; with 15 and 2 there are 13 and 2. A scale of 0 gives a whole number.
SchemaColumn numerico(const char16_t *nome, int precisao, int escala, const char16_t *uso)
{
    return coluna(nome, ColumnType::Numeric, precisao, escala, false, uso);
}
// For values where the day is enough, such as the ends of a validity range or of a period.
SchemaColumn data(const char16_t *nome, const char16_t *uso)
{
    return coluna(nome, ColumnType::Date, 0, 0, false, uso);
}
// For events whose time of day counts as well, such as a generation or a signing. The name of a
// column does not tell the two kinds apart: DATA_TRANSMISSAO of GUIA is declared with this helper,
// unlike its neighbours DATA_PAGAMENTO and DATA_VENCIMENTO.
SchemaColumn dataHora(const char16_t *nome, const char16_t *uso)
{
    return coluna(nome, ColumnType::Timestamp, 0, 0, false, uso);
}
// For texts with no length limit declared here, such as index records, serialized receipts and
// certificates. Firebird stores a blob apart from the row, so these columns suit reading by key
// better than searching or sorting.
SchemaColumn textoLongo(const char16_t *nome, const char16_t *uso)
{
    return coluna(nome, ColumnType::TextBlob, 0, 0, false, uso);
}
// Keeps the name and size of the checksum equal in the tables that carry it. CONTADOR,
// INSCRICOESSUBSTITUTAS, CFOPDIARIO and MASCARA have no such column, so code that stamps rows
// cannot assume it exists. It accepts null, so a row can be inserted before its checksum is known.
SchemaColumn checkreg()
{
    return texto(u"CHECKREG", 8, u"record checksum of the row");
}

// Uses the same list for the referencing and the referenced columns, so the child must name them
// exactly as the parent does: CODIGO_LOTE and MOVIMENTO of GUIA point to CODIGO_LOTE and MOVIMENTO
// of LOTE. Firebird accepts the reference only if those columns form a primary or unique key of
// the parent.
SchemaForeignKey referencia(const char16_t *nome, const QStringList &colunas, const char16_t *tabela)
{
    return SchemaForeignKey{QString::fromUtf16(nome), colunas, QString::fromUtf16(tabela), colunas, true};
}

// Each entry gives, in this order, the table name, its use, the columns, the name and columns of
// the primary key, the indexes and the foreign keys; the last two braces leave the remaining
// members empty. The tables written out here stand after those their foreign keys name, for
// example LOTE, then GUIA, then MOTIVOREJEICAO. Keep that order when adding one, so that a pass
// from first to last meets parents before children.
std::vector<SchemaTable> montaTabelas()
{
    std::vector<SchemaTable> t;

    // Root of the register: PERFIL, CONTADOR and INSCRICOESSUBSTITUTAS refer to its key. CNPJ with
    // 14 characters and CPF with 11 have room for the digits alone, without punctuation. No unique
    // index covers CNPJ, CPF or IE, so a look-up by one of them may return several rows. The CEP
    // columns, CP and COD_MUN are integers and follow the leading-zero rule of inteiro.
    t.push_back(SchemaTable{
        QStringLiteral("CONTRIBUINTE"),
        QStringLiteral("taxpayer register"),
        {
            chave(u"CONTRIBUINTE", u"taxpayer register (key from the counter CONTRIBUINTE)"),
            texto(u"NOME_EMPR", 100, u"taxpayer register, period identification"),
            texto(u"FANTASIA", 60, u"taxpayer register, period identification"),
            texto(u"CNPJ", 14, u"taxpayer register, period identification"),
            texto(u"CPF", 11, u"registration-data download, period identification"),
            texto(u"IE", 14, u"taxpayer register (taxpayers located by IE)"),
            texto(u"IM", 15, u"taxpayer register, period identification"),
            texto(u"NIRE", 20, u"taxpayer register, period identification"),
            texto(u"SUFRAMA", 9, u"taxpayer register, period identification"),
            texto(u"UF", 2, u"taxpayer register, generation and transmission by state"),
            inteiro(u"COD_MUN", u"taxpayer register (municipality code, up to 9 digits)"),
            texto(u"PAIS", 60, u"taxpayer register, period identification"),
            texto(u"ENDE", 60, u"taxpayer register, period identification"),
            texto(u"NUM", 10, u"taxpayer register, period identification"),
            texto(u"COMPL", 60, u"taxpayer register, period identification"),
            texto(u"BAIRRO", 60, u"taxpayer register, period identification"),
            inteiro(u"CEP", u"taxpayer register (8 digits)"),
            inteiro(u"CEP_CP", u"taxpayer register (8 digits)"),
            inteiro(u"CP", u"taxpayer register (up to 5 digits)"),
            texto(u"FONE", 20, u"taxpayer register, period identification"),
            texto(u"FAX", 20, u"taxpayer register, period identification"),
            texto(u"NOME_RESP", 100, u"taxpayer register (person responsible)"),
            texto(u"CPF_RESP", 11, u"taxpayer register (person responsible)"),
            texto(u"EMAIL", 100, u"taxpayer register (person responsible)"),
            inteiro(u"COD_ASSIN", u"taxpayer register (signatory function)"),
            pequeno(u"IND_EC", u"taxpayer profiles and indicator resets"),
            pequeno(u"IND_ISS", u"taxpayer profiles and indicator resets"),
            pequeno(u"IND_RT", u"taxpayer profiles and indicator resets"),
            pequeno(u"IND_ICMS", u"taxpayer profiles and indicator resets"),
            pequeno(u"IND_ST", u"taxpayer profiles and indicator resets"),
            pequeno(u"IND_AT", u"taxpayer profiles and indicator resets"),
            pequeno(u"IND_IPI", u"taxpayer profiles and indicator resets"),
            pequeno(u"IND_RI", u"taxpayer profiles and indicator resets"),
            pequeno(u"IND_PETR", u"taxpayer register, copied into the period"),
            pequeno(u"IND_IMUN", u"taxpayer register, copied into the period"),
            pequeno(u"IND_QAF", u"taxpayer register"),
            pequeno(u"IND_REC", u"taxpayer register"),
            inteiro(u"CFOP_PREP_ECF", u"daily prevailing CFOP"),
            inteiro(u"CFOP_PREP_NFVC", u"daily prevailing CFOP"),
            inteiro(u"CFOP_PREP_BILHETE", u"daily prevailing CFOP"),
            texto(u"UF_GR", 2, u"print shop data of the identification"),
            texto(u"CRED", 20, u"print shop data of the identification"),
            checkreg(),
        },
        QStringLiteral("PK_CONTRIBUINTE"),
        {QStringLiteral("CONTRIBUINTE")},
        {},
        {},
        {},
        {}});

    // A key of its own lets one taxpayer have several profiles, told apart by their validity
    // ranges. The table does not compare the ranges with each other; keeping them from overlapping
    // is up to the code that writes them. The PRF_ columns that are null in DeSTDA profiles must
    // stay nullable. The column PERFIL holds the profile letters and is not the key, which is
    // CODIGO_PERFIL.
    t.push_back(SchemaTable{
        QStringLiteral("PERFIL"),
        QStringLiteral("taxpayer profiles"),
        {
            chave(u"CODIGO_PERFIL", u"taxpayer profiles (key from the counter PERFIL)"),
            coluna(u"CONTRIBUINTE", ColumnType::Integer, 0, 0, true, u"taxpayer profiles"),
            texto(u"PERFIL", 4, u"taxpayer profiles, obligation matrix"),
            data(u"DATA_INICIAL", u"taxpayer profiles (validity range)"),
            data(u"DATA_FINAL", u"taxpayer profiles (validity range)"),
            inteiro(u"COD_BF_ICMS", u"taxpayer profiles, incentive indicator of the period"),
            inteiro(u"PRF_ICMS", u"taxpayer profiles, period identification"),
            inteiro(u"PRF_ISS", u"taxpayer profiles, period identification"),
            inteiro(u"PRF_RIDF", u"taxpayer profiles (null in DeSTDA profiles)"),
            inteiro(u"PRF_LMC", u"taxpayer profiles (null in DeSTDA profiles)"),
            inteiro(u"PRF_RV", u"taxpayer profiles (null in DeSTDA profiles)"),
            inteiro(u"PRF_RUDF", u"taxpayer profiles (null in DeSTDA profiles)"),
            inteiro(u"PRF_RI", u"taxpayer profiles (null in DeSTDA profiles)"),
            checkreg(),
        },
        QStringLiteral("PK_PERFIL"),
        {QStringLiteral("CODIGO_PERFIL")},
        {},
        {referencia(u"FK_CONTRIBUINTE_PERFIL", {QStringLiteral("CONTRIBUINTE")}, u"CONTRIBUINTE")},
        {},
        {}});

    // The primary key is also the foreign key, so a taxpayer has at most one accountant, and the
    // taxpayer row has to be saved first. No counter is involved: the key value is the taxpayer's
    // own. COD_MUN is text here but an integer in CONTRIBUINTE, so comparing or copying the code
    // between the two tables needs a conversion.
    t.push_back(SchemaTable{
        QStringLiteral("CONTADOR"),
        QStringLiteral("accountant of the taxpayer register"),
        {
            chave(u"CONTRIBUINTE", u"accountant register (one row per taxpayer)"),
            texto(u"NOME", 100, u"accountant register, period accountant"),
            texto(u"CPF", 11, u"accountant register, period accountant"),
            texto(u"CNPJ", 14, u"accountant register, period accountant"),
            texto(u"CRC", 15, u"accountant register (CRC mask of the mask dictionary)"),
            inteiro(u"COD_ASSIN", u"accountant register (signatory function 900)"),
            texto(u"EMAIL", 100, u"accountant register, period accountant"),
            texto(u"ENDERECO", 60, u"accountant register, period accountant"),
            texto(u"NUM", 10, u"accountant register, period accountant"),
            texto(u"COMPL", 60, u"accountant register, period accountant"),
            texto(u"BAIRRO", 60, u"accountant register, period accountant"),
            inteiro(u"CEP", u"accountant register (8 digits)"),
            inteiro(u"CEP_CP", u"accountant register (8 digits)"),
            inteiro(u"CP", u"accountant register (up to 5 digits)"),
            texto(u"FONE", 20, u"accountant register, period accountant"),
            texto(u"FAX", 20, u"accountant register, period accountant"),
            texto(u"UF", 2, u"accountant register, period accountant"),
            texto(u"UF_MUN", 2, u"accountant register (state of the municipality list)"),
            texto(u"COD_MUN", 9, u"accountant register (municipality code kept as text)"),
        },
        QStringLiteral("PK_CONTADOR"),
        {QStringLiteral("CONTRIBUINTE")},
        {},
        {referencia(u"FK_CONTRIBUINTE_CONTADOR", {QStringLiteral("CONTRIBUINTE")}, u"CONTRIBUINTE")},
        {},
        {}});

    // The key joins taxpayer and state: a second SP row for the same taxpayer is refused, while SP
    // and MG can stand side by side. UF is declared through coluna because texto would leave it
    // nullable, which a key column cannot be. The extra index is not unique, since a taxpayer has
    // one row for each state.
    t.push_back(SchemaTable{
        QStringLiteral("INSCRICOESSUBSTITUTAS"),
        QStringLiteral("registrations in other states"),
        {
            chave(u"CONTRIBUINTE", u"registrations in other states"),
            coluna(u"UF", ColumnType::VarChar, 2, 0, true, u"registrations in other states (one per state)"),
            texto(u"IE_ST", 14, u"registrations in other states, substitute-state generation"),
            texto(u"LOGIN_UF", 25, u"transmission by web service (state login)"),
            // The password is kept in its protected form, which may be longer than the 250
            // characters typed.
            texto(u"SENHA_UF", 1024, u"transmission by web service (protected state password)"),
        },
        QStringLiteral("PK_INSCRICOESSUBSTITUTAS"),
        {QStringLiteral("CONTRIBUINTE"), QStringLiteral("UF")},
        {SchemaIndex{QStringLiteral("FKI_CONTRIBUINTE_INSCSSUBST"), {QStringLiteral("CONTRIBUINTE")}, false}},
        {referencia(u"FK_CONTRIBUINTE_INSCSSUBST", {QStringLiteral("CONTRIBUINTE")}, u"CONTRIBUINTE")},
        {},
        {}});

    // One row per period; the period tables repeat its key in T000_MOVIMENTO. CONTRIBUINTE is
    // required, but no foreign key is declared for it, so the database does not check that the
    // taxpayer exists. PERIODO_FISCAL is MMYYYY text and does not sort by time: "012024" comes
    // before "122023" although it is the later month. Order periods by DATA_INICIAL instead.
    t.push_back(SchemaTable{
        QStringLiteral("MOVIMENTO"),
        QStringLiteral("period lifecycle"),
        {
            chave(u"MOVIMENTO", u"period lifecycle (key from the counter MOVIMENTO; T000_MOVIMENTO of every period table)"),
            coluna(u"CONTRIBUINTE", ColumnType::Integer, 0, 0, true, u"period lifecycle (the period's taxpayer)"),
            data(u"DATA_INICIAL", u"period lifecycle, profile look-up"),
            data(u"DATA_FINAL", u"period lifecycle, profile look-up"),
            texto(u"PERIODO_FISCAL", 6, u"period lifecycle (MMYYYY), backup names"),
            fixo(u"ARQUIVO_MAG", 1, u"period lifecycle (file type)"),
            fixo(u"STATUS", 1, u"period lifecycle (N, A, F, D)"),
            fixo(u"DOCUMENTO_SUBSTITUTO", 1, u"period lifecycle (purpose of the document)"),
            fixo(u"COMMOVIMENTO", 1, u"period lifecycle (content of the document)"),
            fixo(u"ALTERA_CADASTRO", 1, u"period lifecycle"),
            fixo(u"CODIGO_CONVENIO", 1, u"period lifecycle"),
            fixo(u"CODIGO_IDENTIFICACAO_PORTARIA", 1, u"period lifecycle"),
            texto(u"CNPJ_MF", 14, u"period lifecycle, backup identity"),
            numerico(u"SALDO_CREDOR_ANTERIOR", 18, 6, u"ICMS apuração (carried credit balance)"),
            numerico(u"SALDO_CREDOR_ANTERIOR_IPI", 18, 6, u"IPI apuração (carried credit balance)"),
            numerico(u"CRED_ACUM_REMAN", 18, 6, u"accumulated credit quadro (carried balance)"),
            texto(u"PERIODO_FISCAL_ANTERIOR", 6, u"carried balances (previous period)"),
            texto(u"PERFIL_ORIGINAL", 4, u"obligation matrix (profile letters)"),
            texto(u"PERFIL_RESULTANTE", 4, u"obligation matrix (resulting profile)"),
            texto(u"OBRIGATORIEDADE", 4, u"obligation matrix (obligation letter)"),
            fixo(u"POSSUI_INFO_GIAM", 1, u"GIAM media"),
            pequeno(u"IND_PETR", u"period profile (fuel operations)"),
            pequeno(u"IND_IMUN", u"period profile (immunity)"),
            pequeno(u"IND_QAF", u"period profile (incentive)"),
            fixo(u"EXEC_CA", 1, u"automatic calculations"),
            fixo(u"EXEC_RE", 1, u"item reclassification"),
            fixo(u"MOVIMENTO_BLOQUEADO", 1, u"period lock after signing or media loading"),
            checkreg(),
            fixo(u"CONTRIBUINTE_SUBSTITUTO_NA_UF", 1, u"substitute-state periods"),
        },
        QStringLiteral("PK_MOVIMENTO"),
        {QStringLiteral("MOVIMENTO")},
        {},
        {},
        {},
        {}});

    // Read and stamped by the main data module; no column of its own is read anywhere.
    t.push_back(SchemaTable{QStringLiteral("PARAMETROS"), QStringLiteral("program parameters"), {checkreg()}, {}, {}, {}, {}, {}, {}});

    // A period can have several generations, each with its own key. CODIGO_GERACAO_PAI accepts
    // null and has no foreign key, so a file without a parent is valid and the database does not
    // check the number given. The two CRC-32 columns cover different files, the text file and the
    // capsule, and must not be exchanged; 32 bits written in hexadecimal take 8 characters, hence
    // their size.
    t.push_back(SchemaTable{
        QStringLiteral("GERACAO"),
        QStringLiteral("file generation"),
        {
            chave(u"CODIGO_GERACAO", u"file generation (key from the counter GERACAO)"),
            coluna(u"MOVIMENTO", ColumnType::Integer, 0, 0, true, u"file generation (the period)"),
            inteiro(u"CODIGO_GERACAO_PAI", u"file generation (substitute-state files, media loading)"),
            texto(u"UF", 2, u"file generation (state of the file)"),
            dataHora(u"DATAHORA_GERACAO", u"file generation, period list, legal books"),
            texto(u"LOCAL_GERACAO", 255, u"file generation, transmission (capsule folder)"),
            texto(u"NOME_ARQUIVO", 255, u"file generation, transmission (capsule name)"),
            texto(u"HASH_GERACAO", 8, u"file generation (CRC-32 of the text file)"),
            texto(u"CRCZIPGERADO", 8, u"file generation, transmission (CRC-32 of the capsule)"),
            texto(u"OBRIGATORIEDADE", 4, u"file generation (obligation of the file)"),
            texto(u"PROTOCOLO_MIDIA", 50, u"file generation, period form (media protocol)"),
            texto(u"RECIBO_MIDIA", 50, u"file generation, period form (media receipt number)"),
            texto(u"NOME_SOFTWARE", 20, u"file generation"),
            texto(u"VERSAO_GERACAO", 20, u"file generation (program version)"),
            texto(u"VERSAO_REGRAS_VALIDACAO", 20, u"file generation (rules version)"),
            textoLongo(u"INDICE", u"file generation, media loading (index records)"),
            textoLongo(u"RECIBO", u"file generation, transmission (serialized receipt)"),
            checkreg(),
        },
        QStringLiteral("PK_GERACAO"),
        {QStringLiteral("CODIGO_GERACAO")},
        {},
        {referencia(u"FK_MOVIMENTO_GERACAO", {QStringLiteral("MOVIMENTO")}, u"MOVIMENTO")},
        {},
        {}});

    // A signature belongs to a generation, not directly to a period, so the period is reached
    // through GERACAO. Several rows may sign the same generation. CPF with 14 characters and CNPJ
    // with 18 have room for the punctuated forms, 000.000.000-00 and 00.000.000/0000-00. Comparing
    // them with the 11 and 14 characters of CONTRIBUINTE may therefore need the punctuation
    // removed first.
    t.push_back(SchemaTable{
        QStringLiteral("ASSINATURA"),
        QStringLiteral("signing of the generated files"),
        {
            chave(u"ASSINATURA", u"signing (key from the counter ASSINATURA)"),
            coluna(u"CODIGO_GERACAO", ColumnType::Integer, 0, 0, true, u"signing (the generation signed)"),
            texto(u"NOME_ASSINANTE", 255, u"signing, legal books"),
            dataHora(u"DATAHORA_ASSINATURA", u"signing, period list, legal books"),
            texto(u"CPF", 14, u"signing (signer's CPF as the signer gives it)"),
            texto(u"CNPJ", 18, u"signing (signer's CNPJ as the signer gives it)"),
            texto(u"CPF_RESPONSAVEL", 14, u"signing, media loading"),
            texto(u"CRC", 15, u"signing (accountant's CRC)"),
            texto(u"SERIE_CERTIFICADO_DIGITAL", 100, u"signing (certificate serial number)"),
            texto(u"HASH_ASSINATURA", 255, u"signing, legal books (signature hash)"),
            pequeno(u"TIPO_ASSINATURA", u"signing (1 person, 2 company)"),
            textoLongo(u"CERTIFICADO_DIGITAL", u"signing, legal books (certificate or its thumbprint)"),
            checkreg(),
        },
        QStringLiteral("PK_ASSINATURA"),
        {QStringLiteral("ASSINATURA")},
        {},
        {referencia(u"FK_GERACAO_ASSINATURA", {QStringLiteral("CODIGO_GERACAO")}, u"GERACAO")},
        {},
        {}});

    // Like a signature, a transmission hangs on a generation, and a generation may have more than
    // one. The two protocols come from different paths, the service and the media loading, and
    // both accept null, so readers have to cope with a row that has just one of them.
    t.push_back(SchemaTable{
        QStringLiteral("TRANSMISSAO"),
        QStringLiteral("transmission of the generated files"),
        {
            chave(u"CODIGO_TRANSMISSAO", u"transmission (key from the counter TRANSMISSAO)"),
            coluna(u"CODIGO_GERACAO", ColumnType::Integer, 0, 0, true, u"transmission (the generation sent)"),
            dataHora(u"DATAHORA_TRANSMISSAO", u"transmission, legal books"),
            texto(u"PROTOCOLO_TRANSMISSAO", 22, u"transmission, legal books (protocol of the service)"),
            texto(u"PROTOCOLO_NETROVA", 50, u"media loading"),
            checkreg(),
        },
        QStringLiteral("PK_TRANSMISSAO"),
        {QStringLiteral("CODIGO_TRANSMISSAO")},
        {},
        {referencia(u"FK_GERACAO_TRANSMISSAO", {QStringLiteral("CODIGO_GERACAO")}, u"GERACAO")},
        {},
        {}});

    // The counter of the batches belongs to one period, so batch 1 can exist in period 7 and again
    // in period 8. The key therefore needs MOVIMENTO too, and a query by CODIGO_LOTE alone may mix
    // periods. The receipt columns accept null, so a batch can be stored before its receipt.
    // NUMERO_RECIBO has 10 digits, up to 9999999999, more than an Integer can hold.
    t.push_back(SchemaTable{
        QStringLiteral("LOTE"),
        QStringLiteral("GNRE guides"),
        {
            chave(u"CODIGO_LOTE", u"GNRE guides (batch, key from the counter <period>LOTE)"),
            dataHora(u"DATAHORA_RECIBO", u"GNRE guides (receipt of the batch)"),
            numerico(u"NUMERO_RECIBO", 10, 0, u"GNRE guides (receipt of the batch)"),
            numerico(u"TEMPOESTIMADOPROC_RECIBO", 6, 0, u"GNRE guides (receipt of the batch)"),
            dataHora(u"DATAHORA_LOTE", u"GNRE guides"),
            numerico(u"CODIGO_SITUACAORECEPCAO", 3, 0, u"GNRE guides (reception code)"),
            texto(u"DESCRICAO_SITUACAORECEPCAO", 255, u"GNRE guides"),
            numerico(u"AMBIENTE_GNRE", 1, 0, u"GNRE guides (service environment)"),
            textoLongo(u"RESULTADO", u"GNRE guides (result text of the service)"),
            chave(u"MOVIMENTO", u"GNRE guides (the period)"),
            checkreg(),
        },
        QStringLiteral("PK_LOTE"),
        {QStringLiteral("CODIGO_LOTE"), QStringLiteral("MOVIMENTO")},
        {},
        {referencia(u"FK_LOTE_MOVIMENTO", {QStringLiteral("MOVIMENTO")}, u"MOVIMENTO")},
        {},
        {}});

    // A guide is identified by batch, number and period together. Its foreign key uses just the
    // batch and the period, which are the whole key of LOTE, so the batch has to be stored before
    // its guides. VALOR_PRINCIPAL keeps two decimals, unlike the six of the balances in MOVIMENTO,
    // so a value with more decimals is rounded when stored.
    t.push_back(SchemaTable{
        QStringLiteral("GUIA"),
        QStringLiteral("GNRE guides"),
        {
            chave(u"CODIGO_GUIA", u"GNRE guides (key from the counter <period>GUIA)"),
            numerico(u"CODIGO_SITUACAO", 1, 0, u"GNRE guides (state of the guide)"),
            texto(u"DESCRICAO_SITUACAO", 255, u"GNRE guides"),
            data(u"DATA_PAGAMENTO", u"GNRE guides"),
            data(u"DATA_VENCIMENTO", u"GNRE guides"),
            dataHora(u"DATA_TRANSMISSAO", u"GNRE guides"),
            numerico(u"VALOR_PRINCIPAL", 15, 2, u"GNRE guides"),
            chave(u"CODIGO_LOTE", u"GNRE guides (the batch)"),
            texto(u"UF_FAVORECIDA", 2, u"GNRE guides"),
            numerico(u"TIPO_IDENTIFICACAO_EMITENTE", 1, 0, u"GNRE guides"),
            numerico(u"RECEITA", 6, 0, u"GNRE guides"),
            chave(u"MOVIMENTO", u"GNRE guides (the period)"),
            checkreg(),
        },
        QStringLiteral("PK_GUIA"),
        {QStringLiteral("CODIGO_LOTE"), QStringLiteral("CODIGO_GUIA"), QStringLiteral("MOVIMENTO")},
        {},
        {referencia(u"FK_GUIA_LOTE", {QStringLiteral("CODIGO_LOTE"), QStringLiteral("MOVIMENTO")}, u"LOTE")},
        {},
        {}});

    // A guide can have several rejection reasons, but the key takes each reason code once per
    // guide. CAMPO is not part of the key, so the same code for a second field of that guide is
    // refused. The reason code is a required Numeric, a combination without a helper, hence the
    // direct call of coluna. The foreign key repeats the full key of GUIA.
    t.push_back(SchemaTable{
        QStringLiteral("MOTIVOREJEICAO"),
        QStringLiteral("GNRE guides"),
        {
            coluna(u"CODIGO_MOTIVOREJEICAO", ColumnType::Numeric, 3, 0, true, u"GNRE guides (rejection reason)"),
            chave(u"CODIGO_LOTE", u"GNRE guides (the batch)"),
            texto(u"DESCRICAO_MOTIVOREJEICAO", 355, u"GNRE guides"),
            texto(u"CAMPO", 30, u"GNRE guides"),
            chave(u"MOVIMENTO", u"GNRE guides (the period)"),
            chave(u"CODIGO_GUIA", u"GNRE guides (the guide)"),
            checkreg(),
        },
        QStringLiteral("PK_MOTIVOREJEICAO"),
        {QStringLiteral("CODIGO_MOTIVOREJEICAO"), QStringLiteral("CODIGO_LOTE"), QStringLiteral("CODIGO_GUIA"),
         QStringLiteral("MOVIMENTO")},
        {},
        {referencia(u"FK_MOTIVOREJEICAO_GUIA",
                    {QStringLiteral("CODIGO_LOTE"), QStringLiteral("CODIGO_GUIA"), QStringLiteral("MOVIMENTO")}, u"GUIA")},
        {},
        {}});

    // Holds at most one row for each day number of a period, with a separate CFOP for each of the
    // three kinds of document; a kind without a value stays null. The first two columns are named
    // in the style of the layout tables, yet the table is declared here. It has no foreign key to
    // MOVIMENTO, so the database does not remove or protect its rows when a period is deleted.
    t.push_back(SchemaTable{
        QStringLiteral("CFOPDIARIO"),
        QStringLiteral("daily prevailing CFOP"),
        {
            chave(u"T000_MOVIMENTO", u"daily prevailing CFOP (the period)"),
            chave(u"T001_SEQUENCIAL", u"daily prevailing CFOP (day number)"),
            data(u"DATA", u"daily prevailing CFOP, entry forms"),
            inteiro(u"CFOP_ECF", u"daily prevailing CFOP, Z-reduction entries"),
            inteiro(u"CFOP_NFVC", u"daily prevailing CFOP, consumer sale notes"),
            inteiro(u"CFOP_BILHETE", u"daily prevailing CFOP, tickets and transport"),
        },
        QStringLiteral("PK_CFOPDIARIO"),
        {QStringLiteral("T000_MOVIMENTO"), QStringLiteral("T001_SEQUENCIAL")},
        {},
        {},
        {},
        {}});

    // Both parts of the key are text, and both are needed because a field name such as CNPJ can
    // occur in several datasets. No column ties a row to a taxpayer or a period, so a change to a
    // mask applies to the whole program.
    t.push_back(SchemaTable{
        QStringLiteral("MASCARA"),
        QStringLiteral("field mask dictionary"),
        {
            coluna(u"TABELA", ColumnType::VarChar, 60, 0, true, u"field mask dictionary (dataset name)"),
            coluna(u"CAMPO", ColumnType::VarChar, 60, 0, true, u"field mask dictionary (field name)"),
            inteiro(u"ORDEM", u"field mask dictionary"),
            texto(u"CLASSTYPE", 30, u"field mask dictionary"),
            inteiro(u"TAMANHO", u"field mask dictionary"),
            inteiro(u"PRECISAO", u"field mask dictionary"),
            fixo(u"ESPECIAL", 1, u"field mask dictionary"),
            texto(u"DISPLAYFORMAT", 60, u"field mask dictionary"),
            texto(u"EDITFORMAT", 60, u"field mask dictionary"),
            texto(u"EDITMASK", 100, u"field mask dictionary"),
            fixo(u"CADMANUAL", 1, u"field mask dictionary"),
            fixo(u"ATUAL", 1, u"field mask dictionary"),
        },
        QStringLiteral("PK_MASCARA"),
        {QStringLiteral("TABELA"), QStringLiteral("CAMPO")},
        {},
        {},
        {},
        {}});

    // The definition of this table comes from a function of its own, so its columns are changed
    // there and not in this list.
    t.push_back(tabelaMovimentoPendente());

    return t;
}

} // namespace

// The reference stays valid until the program ends, so callers may keep it or pointers to its
// tables without copying the list.
const std::vector<SchemaTable> &DatabaseSchema::fixedTables()
{
    // Built at the first call and reused afterwards. C++ guarantees that a local static is
    // initialized once even if several threads arrive together; if building it throws, the next
    // call tries again.
    static const std::vector<SchemaTable> tabelas = montaTabelas();
    return tabelas;
}

} // namespace tavir
