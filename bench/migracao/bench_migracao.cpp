// The migration of an older period of many entry documents (100,000 by default, three items each,
// in three CFOP and rate groups, against a register of 200 suppliers): the older folder is
// written with the fixture writer outside the timing, then a whole run migrates it into its
// temporary database and the document steps are timed through the run's step hook. Beside it,
// the same notas fiscais and partial values are inserted bare: one prepared statement a table
// through the engine's own interfaces, values written straight into the message buffer, one
// transaction. Prints documents per second of both, their ratio and the peak memory of the step.

#include "bench/comum/anexo_api.h"
#include "bench/comum/memoria.h"
#include "bench/comum/pasta_bench.h"

#include "database/database_schema.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/layout_tables.h"
#include "layout/contexto_zet.h"
#include "maintenance/migracao_zet.h"
#include "platform/firebird/fb_environment.h"
#include "tools/gera_dados_zet1/gera_dados_zet1.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <firebird/Interface.h>
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

using namespace tavir;
using zet1::CampoPacote;
using zet1::RegistroPacote;

namespace {

// Decodes as UTF-8, which accented literals such as "Comércio" need.
QString s(const char *p)
{
    return QString::fromUtf8(p);
}

// These two keys are repeated in Contribuintes, Movimento and Identificacao, so that the three
// tables speak of the same taxpayer.
const QString kIE = QStringLiteral("07300100012345");
const QString kCNPJ = QStringLiteral("11222333000181");
constexpr int kFornecedores = 200;

//! The three items of document i: CFOP, rate and value in cents.
struct ItemGerado
{
    const char *cfop;
    int aliquota;
    qint64 centavos;
};

// The values depend on i alone, so the older folder and the bare inserts get the same amounts
// without sharing any data. For i = 0 the base is 1000 and the items are 1000, 501 and 335 cents.
// The base stays between 1000 and 500999, so a document's total is never zero and can be divided
// by. The LL factor keeps the product from overflowing an int beyond about 271,000 documents.
void itensDe(int i, ItemGerado (&itens)[3])
{
    const qint64 base = 1000 + (i * 7919LL) % 500000;
    itens[0] = {"1102", 12, base};
    itens[1] = {"1102", 17, base / 2 + 1};
    itens[2] = {"2102", 7, base / 3 + 2};
}

// Zero padding keeps the length at 14 digits and each supplier distinct: f = 7 gives 99 000007
// 000166. The supplier register and the documents both call this function, so their keys match.
QString cnpjFornecedor(int f)
{
    return QStringLiteral("99") + QStringLiteral("%1").arg(f, 6, 10, QLatin1Char('0')) + QStringLiteral("000166");
}
// Also 14 digits: f = 7 gives 0730010 followed by 0000007.
QString ieFornecedor(int f)
{
    return QStringLiteral("0730010%1").arg(f, 7, 10, QLatin1Char('0'));
}

//! Writes a table of the catalogue from rows given in the order of the named fields.
void gravaLinhas(const QString &arquivo, const QString &tabela, const QStringList &nomes,
                 const std::function<void(int, std::vector<FbValue> &)> &linha, int quantas)
{
    // The file holds every field of the catalogue in its own order, while the caller names only
    // some. Each name is looked up once and its index kept in `posicao`, so filling a row needs no
    // search by name.
    const std::vector<CampoPacote> campos = zet1::camposDaTabela(tabela);
    std::vector<size_t> posicao;
    for (const QString &n : nomes) {
        size_t i = 0;
        while (i < campos.size() && campos[i].nome != n)
            ++i;
        // The comparison is exact, letter case included. A name not found stops the run here;
        // without this test the index would point past the end of the row's values.
        if (i == campos.size())
            throw std::invalid_argument((QStringLiteral("campo desconhecido: ") + n).toStdString());
        posicao.push_back(i);
    }
    // All the rows are held in memory until the file is written, which for the items means three
    // per document.
    std::vector<RegistroPacote> regs(static_cast<size_t>(quantas));
    // One vector serves all the rows. The callback must leave in it one value for each name, in
    // the order of `nomes`, because the copy below goes by position. Fields that were not named
    // keep a default FbValue.
    std::vector<FbValue> v(size_t(nomes.size()));
    for (int r = 0; r < quantas; ++r) {
        linha(r, v);
        regs[size_t(r)].valores.resize(campos.size());
        for (size_t k = 0; k < posicao.size(); ++k)
            regs[size_t(r)].valores[posicao[k]] = v[k];
    }
    zet1::gravaPacote(arquivo, campos, regs);
}

//! The older folder: one taxpayer, its period of March 2015 and pDocumentos entry documents.
void escrevePasta(const QString &raiz, int pDocumentos)
{
    // Builds the folder from the taxpayer down: the taxpayer and the list of periods first, then
    // the tables of the one period, and last the two large tables through gravaLinhas.
    zet1::TPastaZET1 zet(raiz);
    zet.gravaTabela(s("Contribuintes"), {{{s("Insc_Estadual"), kIE},
                                          {s("CNPJ_MF"), kCNPJ},
                                          {s("Nome_Contribuinte"), s("Comércio Exemplo Ltda")},
                                          {s("UF"), s("DV")},
                                          {s("CFOP_PREP_ECF"), s("5102")}}});
    // The fiscal period is written month first here (032015), while the period's own tables are
    // addressed year first (201503). The two forms must keep naming the same month.
    zet.gravaTabela(s("Movimento"), {{{s("INSCRICAOESTADUAL"), kIE},
                                      {s("DATA_INICIAL"), FbValue(QDate(2015, 3, 1))},
                                      {s("DATA_FINAL"), FbValue(QDate(2015, 3, 31))},
                                      {s("Periodo_Fiscal"), s("032015")},
                                      {s("COMMOVIMENTO"), s("S")},
                                      {s("CNPJ_MF"), kCNPJ}}});
    // Fixes the taxpayer and the period, so that each call below gives only the table and its
    // rows.
    const auto periodo = [&](const char *t, const std::vector<zet1::LinhaNomeada> &l) {
        zet.gravaTabelaDoPeriodo(kIE, s("201503"), s(t), l);
    };
    periodo("Identificacao", {{{s("NOME_CONTRIBUINTE"), s("Comércio Exemplo Ltda")},
                               {s("CNPJ_MF"), kCNPJ},
                               {s("UF"), s("DV")},
                               {s("INSC_ESTADUAL"), kIE},
                               {s("DATA_INICIAL"), FbValue(QDate(2015, 3, 1))},
                               {s("DATA_FINAL"), FbValue(QDate(2015, 3, 31))}}});
    // The register uses the same CNPJ and state registration functions as the documents, so each
    // document's supplier is found among these rows.
    std::vector<zet1::LinhaNomeada> empresas;
    for (int f = 0; f < kFornecedores; ++f)
        empresas.push_back({{s("CNPJ"), cnpjFornecedor(f)},
                            {s("INSC_ESTADUAL"), ieFornecedor(f)},
                            {s("Razao_Social"), QStringLiteral("FORNECEDOR %1 LTDA").arg(f)},
                            {s("UF"), s("SP")}});
    periodo("Empresa", empresas);
    // The other tables of the period are written too, with no rows, so the migration has only the
    // entry documents to carry.
    for (const char *t :
         {"Inventario", "Produto", "Saida", "CupomFiscal", "ServicoTransporte", "ItemSaida", "ServicoTransporteSai",
          "Observacao", "Aliquota", "CFOPDiario", "TelCom", "Bilhete", "ItemBilhete", "EntradasInternas", "EntradasInterestaduais",
                          "EntradasExterior", "EntradasTotais", "SaidasInternas", "SaidasInterestaduais", "SaidasExterior",
                          "SaidasTotais", "ApuracaoCreditoImposto", "ApuracaoDebitoImposto", "ApuracaoDosSaldos",
                          "ApuracaoObrigacoesRecolher", "AjustesApuracao", "ObrigacoesRecolher", "InventarioTotal"})
        periodo(t, {});

    const QString pasta = zet.pastaDoPeriodo(kIE, s("201503"));
    // These two tables grow with the number of documents, so they are written by position instead
    // of as rows of name and value pairs, which would repeat each name in each row.
    gravaLinhas(
        pasta + s("/Entrada.cds"), s("Entrada"),
        {s("Sequencial"),
         s("EMITENTE"),
         s("SITUACAO"),
         s("MODELO"),
         s("SERIE"),
         s("UF"),
         s("CNPJ"),
         s("INSC_ESTADUAL"),
         s("NUMERO_LANC_CONTAB"),
         s("DATA_EMISSAO_ENTRADA"),
         s("NUMERO"),
         s("OBSERVACAO"),
         s("DATA"),
         s("VALOR_TOTAL_NOTA"),
         s("SERV_NAO_TRIBUTADOS"),
         s("BASE_CALCULO_ICMS_NOTA"),
         s("VALOR_ICMS_NOTA"),
         s("ICMS_RETIDO"),
         s("ISENTA_NAOTRIBUTADA_NOTA"),
         s("OUTRAS_NOTA")},
        [](int i, std::vector<FbValue> &v) {
            ItemGerado it[3];
            itensDe(i, it);
            // The tax is truncated to whole cents item by item, not on the total. For i = 0 the
            // items give 120 + 85 + 23 = 228 cents on a total of 1836. The bare inserts repeat
            // this sum and must round the same way.
            qint64 total = 0, icms = 0;
            for (const ItemGerado &x : it) {
                total += x.centavos;
                icms += x.centavos * x.aliquota / 100;
            }
            // Suppliers repeat every 200 documents and dates every 31, so the dates cover the
            // whole of March and stay inside the period.
            const int f = i % kFornecedores;
            const QDate dia(2015, 3, 1 + i % 31);
            // The values follow the order of the field list above; adding or moving a name there
            // needs the same change here. The first one, i + 1, is the key that ItemEntrada
            // repeats to tie its items to the document.
            v = {FbValue(i + 1),
                 FbValue(s("T")),
                 FbValue(s("N")),
                 FbValue(s("NFE")),
                 FbValue(s("1")),
                 FbValue(s("SP")),
                 FbValue(cnpjFornecedor(f)),
                 FbValue(ieFornecedor(f)),
                 FbValue(QString::number(i + 1)),
                 FbValue(dia),
                 FbValue(i + 1),
                 FbValue(0),
                 FbValue(dia),
                 FbValue(double(total) / 100),
                 FbValue(0.0),
                 FbValue(double(total) / 100),
                 FbValue(double(icms) / 100),
                 FbValue(0.0),
                 FbValue(0.0),
                 FbValue(0.0)};
        },
        pDocumentos);
    gravaLinhas(
        pasta + s("/ItemEntrada.cds"), s("ItemEntrada"),
        {s("SEQUENCIAL"), s("NUMERO_ITEM"), s("CFOP"), s("ALIQUOTA_ICMS"), s("VALOR_CONTABIL"), s("BASE_CALCULO_ICMS")},
        [](int r, std::vector<FbValue> &v) {
            // Three rows in a run belong to one document: r = 7 gives i = 2 and k = 1, the second
            // item of document 3.
            const int i = r / 3, k = r % 3;
            ItemGerado it[3];
            itensDe(i, it);
            v = {FbValue(i + 1),
                 FbValue(k + 1),
                 FbValue(s(it[k].cfop)),
                 FbValue(double(it[k].aliquota)),
                 FbValue(double(it[k].centavos) / 100),
                 FbValue(double(it[k].centavos) / 100)};
        },
        3 * pDocumentos);
}

//! A CFOP list of the program's size (every code of the six kinds of operation).
std::unique_ptr<TMemData> listaCFOP()
{
    // Owned by the caller. The migration is given a plain pointer to it, so it has to live until
    // the run ends.
    auto cfop = std::make_unique<TMemData>(s("mdtCFOP"));
    for (const auto &[nome, tipo, tamanho] :
         {std::tuple{"CFOP", TFieldType::ftInteger, 0}, std::tuple{"COP", TFieldType::ftString, 4}}) {
        TFieldDef d;
        d.Name = s(nome);
        d.DataType = tipo;
        d.Size = tamanho;
        cfop->addField(d);
    }
    // The fields are all defined before the table is opened, and the rows come after.
    cfop->abre();
    // Six groups of 99 codes make 594 rows. Groups below 5000 get an E and the others an S before
    // the last three digits: 1102 becomes E102 and 5102 becomes S102.
    for (const int grupo : {1000, 2000, 3000, 5000, 6000, 7000})
        for (int c = 101; c <= 199; ++c)
            cfop->adiciona(
                {{&cfop->FieldByName(s("CFOP")), FbValue(grupo + c)},
                 {&cfop->FieldByName(s("COP")),
                  FbValue((grupo < 5000 ? QStringLiteral("E") : QStringLiteral("S")) + QString::number(c))}});
    return cfop;
}

//! A prepared insert written through the engine's own interfaces: values go straight into the
//! message buffer by position.
class InsercaoDireta
{
public:
    // The status and the transaction are borrowed and must outlive the object, since the
    // destructor still uses the status. The SQL is prepared once, and its parameters are addressed
    // from 0 in the order of the question marks.
    InsercaoDireta(Firebird::ThrowStatusWrapper &st, Firebird::IAttachment *att, Firebird::ITransaction *tr,
                   const char *sql)
        : m_st(st), m_tr(tr)
    {
        m_stmt = att->prepare(&st, tr, 0, sql, SQL_DIALECT_V6, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        // The input metadata says where each parameter's value and null flag lie in the message,
        // so no offset is written by hand.
        m_meta = m_stmt->getInputMetadata(&st);
        m_buffer.assign(m_meta->getMessageLength(&st), '\0');
    }
    // Frees the statement, so the object has to be destroyed while the attachment is still open.
    ~InsercaoDireta()
    {
        m_meta->release();
        m_stmt->free(&m_st);
    }
    void nulo(unsigned i)
    {
        // A null flag is a short, with -1 for null. The value's own bytes are left as they were,
        // as the engine does not read them for a null.
        const short n = -1;
        std::memcpy(&m_buffer[m_meta->getNullOffset(&m_st, i)], &n, sizeof n);
    }
    //! An integer, a date (days since 17/11/1858) or a scaled numeric, as the column takes it.
    void inteiro(unsigned i, qint64 v)
    {
        // The buffer keeps the previous row's contents, so the flag has to be cleared whenever a
        // value is written. Parameter 9 of the partial values relies on this: it is null for two
        // items and then zero for the third.
        const short n = 0;
        std::memcpy(&m_buffer[m_meta->getNullOffset(&m_st, i)], &n, sizeof n);
        char *at = &m_buffer[m_meta->getOffset(&m_st, i)];
        // The lowest bit of a Firebird type code only says that the column accepts null. Masking
        // it lets one case serve both forms.
        switch (m_meta->getType(&m_st, i) & ~1u) {
        case SQL_SHORT: {
            const short x = short(v);
            std::memcpy(at, &x, sizeof x);
            break;
        }
        case SQL_INT64:
            std::memcpy(at, &v, sizeof v);
            break;
        // Dates and 32-bit integers come here. A scaled numeric of any width takes its unscaled
        // integer: 18.36 with two decimals is given as 1836.
        default: {
            const int x = int(v);
            std::memcpy(at, &x, sizeof x);
        }
        }
    }
    // Lays the text out as a VARCHAR: a two-byte length and then the bytes, with no terminator.
    // The bytes are copied as they come, so the caller passes text already encoded and no longer
    // than the column.
    void texto(unsigned i, const QByteArray &t)
    {
        const short n = 0;
        std::memcpy(&m_buffer[m_meta->getNullOffset(&m_st, i)], &n, sizeof n);
        char *at = &m_buffer[m_meta->getOffset(&m_st, i)];
        const unsigned short len = static_cast<unsigned short>(t.size());
        std::memcpy(at, &len, sizeof len);
        std::memcpy(at + 2, t.constData(), len);
    }
    // Sends the whole message with no output. The buffer is not cleared afterwards, so each row
    // must set each parameter again unless the old value is meant to stay.
    void executa() { m_stmt->execute(&m_st, m_tr, m_meta, m_buffer.data(), nullptr, nullptr); }

private:
    Firebird::ThrowStatusWrapper &m_st;
    Firebird::ITransaction *m_tr;
    Firebird::IStatement *m_stmt = nullptr;
    Firebird::IMessageMetadata *m_meta = nullptr;
    std::string m_buffer;
};

//! The same notas fiscais and partial values inserted bare into pBanco (numbered after the
//! migrated ones); the seconds taken.
double insercaoDireta(const QString &pBanco, int pDocumentos, int pPrimeiro)
{
    using namespace Firebird;
    // With this wrapper a failed engine call throws, which is why no call below tests a status.
    ThrowStatusWrapper st(FbEnvironment::master()->getStatus());
    IProvider *provedor = nullptr;
    IAttachment *att = bench::anexaApi(st, pBanco, provedor);
    // Started after the attachment is made, so the time covers the transaction, the two prepares,
    // the inserts and the commit, but not the connection.
    QElapsedTimer t;
    t.start();
    ITransaction *tr = att->startTransaction(&st, 0, nullptr);
    {
        // The block around both statements makes them free themselves before the commit and before
        // the attachment is closed.
        InsercaoDireta nf(
            st, att, tr,
            "Insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_IND_OPER, T370_IND_EMIT, T370_COD_PART, "
            "T370_COD_MOD, T370_COD_SIT, T370_SER, T370_NUM_DOC, T370_DT_EMIS, T370_DT_DOC, T370_COD_NAT, T370_COP, "
            "T370_NUM_LCTO, T370_VL_CONT, T370_VL_OP_ISS, T370_VL_BC_ICMS, T370_VL_ICMS, T370_VL_ICMS_ST, "
            "T370_VL_ST_E, T370_VL_ISNT_ICMS, T370_VL_OUT_ICMS, T370_VL_BC_IPI, T370_VL_IPI, T370_VL_ISNT_IPI, "
            "T370_VL_OUT_IPI) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        InsercaoDireta parc(
            st, att, tr,
            "Insert into T371_LANCNFVALORPARCIAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
            "T371_VL_CONT_P, T371_VL_OP_ISS_P, T371_CFOP, T371_VL_BC_ICMS_P, T371_ALIQ_ICMS, T371_VL_ICMS_P, "
            "T371_VL_ICMS_ST_P, T371_VL_ISNT_ICMS_P, T371_VL_OUT_ICMS_P, T371_VL_BC_IPI_P, T371_VL_IPI_P, "
            "T371_VL_ISNT_IPI_P, T371_VL_OUT_IPI_P) Values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        // The codes begin at 4, so supplier 0 is participant 4 and supplier 199 is participant
        // 203.
        std::vector<QByteArray> participantes, numeros;
        for (int f = 0; f < kFornecedores; ++f)
            participantes.push_back(QByteArray::number(4 + f));
        const QByteArray modelo("55"), serie("1"), vazio, cop("E102");
        // The engine counts dates in days from 17/11/1858, so 1 March 2015 is 57082. Adding i % 31
        // gives the same day that the older folder has for document i.
        const qint64 diaZero = QDate(1858, 11, 17).daysTo(QDate(2015, 3, 1));
        for (int i = 0; i < pDocumentos; ++i) {
            ItemGerado it[3];
            itensDe(i, it);
            qint64 total = 0, icms = 0;
            for (const ItemGerado &x : it) {
                total += x.centavos;
                icms += x.centavos * x.aliquota / 100;
            }
            // Numbering starts at pPrimeiro because the migrated rows are still in these tables
            // under the same period; starting again at 1 would repeat their keys.
            const int seq = pPrimeiro + i;
            // From here on the positions follow the column list of the SQL: 0 is T000_MOVIMENTO,
            // 14 is T370_VL_CONT and 17 is T370_VL_ICMS. Money goes in as cents, without passing
            // through a double.
            nf.inteiro(0, 1);
            nf.inteiro(1, seq);
            nf.inteiro(2, 0);
            nf.inteiro(3, 1);
            nf.texto(4, participantes[size_t(i % kFornecedores)]);
            nf.texto(5, modelo);
            nf.inteiro(6, 0);
            nf.texto(7, serie);
            nf.inteiro(8, seq);
            nf.inteiro(9, diaZero + i % 31);
            nf.inteiro(10, diaZero + i % 31);
            nf.texto(11, vazio);
            nf.texto(12, cop);
            nf.texto(13, QByteArray::number(i + 1));
            nf.inteiro(14, total);
            nf.inteiro(15, 0);
            nf.inteiro(16, total);
            nf.inteiro(17, icms);
            nf.nulo(18);
            nf.nulo(19);
            nf.inteiro(20, 0);
            nf.inteiro(21, 0);
            for (unsigned k = 22; k < 26; ++k)
                nf.nulo(k);
            nf.executa();
            // The document's tax is shared among the items by value, with integer division, and
            // the last item takes what is left, so that the parts always add up to the whole. For
            // i = 0, 228 cents over 1000, 501 and 335 of 1836 give 124, 62 and 42; plain division
            // for the last would give 41 and lose a cent.
            qint64 restoICMS = icms;
            for (int k = 0; k < 3; ++k) {
                const qint64 parteICMS = k < 2 ? icms * it[k].centavos / total : restoICMS;
                restoICMS -= parteICMS;
                parc.inteiro(0, 1);
                parc.inteiro(1, seq);
                parc.inteiro(2, k + 1);
                parc.inteiro(3, it[k].centavos);
                parc.inteiro(4, 0);
                parc.inteiro(5, std::atoi(it[k].cfop));
                parc.inteiro(6, it[k].centavos);
                // The rate is scaled by a hundred, like the amounts: 12 goes in as 1200.
                parc.inteiro(7, it[k].aliquota * 100);
                parc.inteiro(8, parteICMS);
                if (k < 2)
                    parc.nulo(9);
                else
                    parc.inteiro(9, 0);
                parc.inteiro(10, 0);
                parc.inteiro(11, 0);
                for (unsigned c = 12; c < 16; ++c)
                    parc.nulo(c);
                parc.executa();
            }
        }
    }
    // The commit is part of the measured time, as it is what makes the rows permanent.
    tr->commit(&st);
    const double segundos = double(t.nsecsElapsed()) / 1e9;
    // The seconds are read before this, so closing the attachment is not counted.
    bench::encerraApi(st, att, provedor);
    return segundos;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bench::TOpcoesPasta opcoes = bench::leOpcoesPasta(argc, argv, "--documentos", 100000);
    const int documentos = opcoes.quantidade;
    try {
        QTemporaryDir pasta;
        bench::preparaPasta(pasta, opcoes.guarda);
        TContextoZET contexto;
        if (!contexto.carregarContextoTxt(QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO)))
            throw std::runtime_error("o leiaute de teste não carrega");
        // The same list of tables creates both the empty database of the installation and the
        // migration's temporary one, so the two have the same structure.
        const std::vector<LayoutTable> tabelas = layoutTables(contexto.Tabelas());
        TPastasPrograma pastas;
        pastas.instalacao = pasta.path() + s("/instalacao");
        pastas.dados = pasta.path() + s("/dados");
        QDir().mkpath(pastas.instalacao + s("/Dados"));
        QDir().mkpath(pastas.dados);
        DatabaseSchema::createEmptyDatabase(pastas.instalacao + s("/Dados/Banco_Vazio.fdb"), tabelas);
        QElapsedTimer t;
        t.start();
        escrevePasta(pasta.path() + s("/ZET1"), documentos);
        std::printf("pasta antiga de %d documentos e %d itens escrita em %.1f s\n", documentos, 3 * documentos,
                    double(t.elapsed()) / 1000.0);

        // The migration calls this function to create a database at the path it chooses. `tabelas`
        // is captured by reference and must outlive the run.
        TMigracaoZET migracao(pastas, [&](const QString &a) { DatabaseSchema::createEmptyDatabase(a, tabelas); });
        // The bare inserts open this same database after the run, so it must not be deleted at the
        // end of Migrar; it is removed by hand further down.
        migracao.ManterBancoTemporario = true;
        const auto cfop = listaCFOP();
        migracao.mdtCFOP = cfop.get();
        // The hooks answer yes to each question and say that no process is running, so the run
        // goes on with nobody at the screen.
        migracao.Ambiente.Pergunta = [](const QString &, const QString &) { return true; };
        migracao.Ambiente.ProcessoEmExecucao = [](const QString &) { return false; };
        // Messages are kept instead of shown, and are printed only if the migration fails.
        QStringList mensagens;
        migracao.Ambiente.Mensagem = [&](const QString &m) { mensagens << m; };
        // The step hook marks where each step begins: the entries' time runs to the next step.
        std::map<QString, double> inicio;
        long picoEntradas = 0, baseEntradas = 0;
        QString anterior;
        // While the hook runs, `anterior` still names the step that has just ended. The peak of
        // the entries is therefore read when the next step begins, before anything else can raise
        // it.
        migracao.Ambiente.AntesDoPasso = [&](const QString &p) {
            inicio[p] = double(t.nsecsElapsed()) / 1e9;
            if (anterior == QLatin1String("MigraEntradas"))
                picoEntradas = bench::picoKb();
            if (p == QLatin1String("MigraEntradas")) {
                // Memory freed by earlier steps is given back to the system before the peak is
                // reset and the base read. Otherwise it would count in the base and hide part of
                // what the entries use.
                malloc_trim(0);
                bench::zeraPico();
                baseEntradas = bench::picoKb();
            }
            // Updated last, since the test above needs the old value. After a failure it holds the
            // step that was running, which the error message prints.
            anterior = p;
        };
        if (!migracao.CarregaDados(pasta.path() + s("/ZET1")))
            throw std::runtime_error("a pasta antiga não carrega");
        // Restarted after the folder is loaded, so the total leaves out reading it. The hook holds
        // the same timer by reference, so its marks count from here too.
        t.restart();
        const bool ok = migracao.Migrar();
        const double total = double(t.nsecsElapsed()) / 1e9;
        if (!ok) {
            std::fprintf(stderr, "a migração falhou no passo %s: %s\n", qPrintable(anterior),
                         qPrintable(mensagens.join(QLatin1Char('\n'))));
            return 2;
        }
        // A step lasts until the next one begins, so both names must have reached the hook: a key
        // missing from the map would read as 0 and spoil the difference.
        const double entradas = inicio[s("MigraSaidas")] - inicio[s("MigraEntradas")];
        const double documentosTodos = inicio[s("MigraReducaoZ")] - inicio[s("MigraEntradas")];
        std::printf("migração inteira: %.2f s; linhas no registro de inconsistências: %lld\n", total,
                    static_cast<long long>(migracao.strProblemas.size()));
        // Each document makes four rows, one note and three partial values, hence the factor 4.
        std::printf("passo das entradas: %.2f s (%.0f documentos/s, %.0f linhas/s com os valores parciais); "
                    "passos de documentos até as reduções Z: %.2f s\n",
                    entradas, double(documentos) / entradas, 4.0 * documentos / entradas, documentosTodos);
        std::printf("pico de memória do passo das entradas: %.1f MB (%.1f MB acima do início)\n",
                    double(picoEntradas) / 1024.0, double(picoEntradas - baseEntradas) / 1024.0);

        // The bare inserts of the same rows, into the migrated database after its own rows.
        const double direta = insercaoDireta(migracao.ArquivoTemporario(), documentos, documentos + 1);
        // Both sides handle the same number of documents, so dividing the seconds gives the ratio
        // of the rates: 10 s bare against 12.5 s migrated is 0.80.
        std::printf("inserção direta das mesmas linhas: %.2f s (%.0f documentos/s); migração / direta: %.2f da taxa\n",
                    direta, double(documentos) / direta, direta / entradas);
        QFile::remove(migracao.ArquivoTemporario());
        // The exit code carries the verdict: 0 when the migration keeps at least half the bare
        // rate, 1 when it is slower, and 2 above and below for a run that failed.
        return direta / entradas >= 0.5 ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
